/*
 * Binds Cairo at run time: the first call of cairoLibrary() opens the shared library and looks up
 * each function of the header's list, and later calls return the same filled table. Running out of
 * memory while mapping the library becomes std::bad_alloc, while an absent library or function
 * ends the process. Cairo's own out-of-memory status is turned into the same exception.
 */
#include "platform/CairoLibrary.h"

#include <dlfcn.h>

#include "platform/OutOfMemory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

constexpr const char *kLibraryName = "libcairo.so.2";

// std::_Exit() skips exit handlers and the flushing of streams, hence the explicit fflush().
// dlerror() may give null, which is printed as an empty reason.
[[noreturn]] void cannotLoad(const char *what) {
  std::fprintf(stderr, "Cairo (%s) cannot be loaded: %s\n", kLibraryName, what ? what : "");
  std::fflush(stderr);
  std::_Exit(127);
}

CairoLibrary load() {
  // Never unloaded: surfaces and fonts live until the process ends.
  errno = 0;
  // RTLD_NOW resolves the library's own symbols here, so a broken installation shows up at this
  // point and not in the middle of a drawing.
  void *library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char *why = ::dlerror();
    // No memory to map it: the file's conversion fails, and the next one loads it again.
    if (dlopenRanOutOfMemory(errno, why)) {
      throw std::bad_alloc();
    }
    cannotLoad(why);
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
  // If load() throws, the static stays uninitialised and the next call runs load() again. Once it
  // succeeds, initialisation is over for good, also when threads race for the first call.
  static const CairoLibrary api = load();
  return api;
}
