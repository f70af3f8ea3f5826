#include "platform/CairoLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

constexpr const char *kLibraryName = "libcairo.so.2";

[[noreturn]] void cannotLoad(const char *what) {
  std::fprintf(stderr, "Cairo (%s) cannot be loaded: %s\n", kLibraryName, what ? what : "");
  std::fflush(stderr);
  std::_Exit(127);
}

CairoLibrary load() {
  // Never unloaded: surfaces and fonts live until the process ends.
  void *library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    cannotLoad(::dlerror());
  }
  CairoLibrary api;
#define QUENDRA_CAIRO_RESOLVE(name)                                                                \
  api.name = reinterpret_cast<decltype(api.name)>(::dlsym(library, #name));                        \
  if (!api.name) {                                                                                 \
    cannotLoad("no function " #name);                                                              \
  }
  QUENDRA_CAIRO_FUNCTIONS(QUENDRA_CAIRO_RESOLVE)
#undef QUENDRA_CAIRO_RESOLVE
  return api;
}

} // namespace

void throwIfCairoOutOfMemory(cairo_status_t status) {
  if (status == CAIRO_STATUS_NO_MEMORY) {
    throw std::bad_alloc();
  }
}

const CairoLibrary &cairoLibrary() {
  static const CairoLibrary api = load();
  return api;
}
