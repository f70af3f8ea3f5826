/*
 * Prints formatted error messages to standard error and flushes each one; while globalConfig is
 * still null there is no quiet setting to consult, so messages are printed.
 */
#include "pdf/ErrorReport.h"

#include "pdf/GlobalConfig.h"

#include <cstdarg>
#include <cstdio>

void reportError(int position, const char *format, ...) {
  if (globalConfig && globalConfig->errQuiet()) {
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
