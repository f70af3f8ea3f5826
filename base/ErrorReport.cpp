#include "base/ErrorReport.h"

#include <cstdarg>
#include <cstdio>

namespace {

bool (*quietCheck)() = nullptr;

} // namespace

void setErrorQuietCheck(bool (*quiet)()) {
  quietCheck = quiet;
}

void reportError(int position, const char *format, ...) {
  if (quietCheck && quietCheck()) {
    return;
  }
  if (position < 0) {
    std::fputs("Error: ", stderr);
  } else {
    std::fprintf(stderr, "Error (%d): ", position);
  }
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
