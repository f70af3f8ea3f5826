/*
 * Recognises a shortage of memory from the wording of library messages, and for dlopen also from
 * the errno value.
 */
#include "platform/OutOfMemory.h"

#include <cctype>
#include <cerrno>
#include <cstring>

bool messageTellsOutOfMemory(const char *message) {
  if (!message) {
    return false;
  }
  // The phrases of libpng, libjpeg and libtiff for a failed allocation.
  static const char *const kPhrases[] = {
      "out of memory",      "not enough memory",  "insufficient memory", "no memory",
      "failed to allocate", "unable to allocate", "cannot allocate",     "no space for",
  };
  char lower[256];
  std::size_t n = 0;
  // Stops at 255 characters to leave room for the terminator, so only phrases within that part of
  // a longer message are found.
  for (; message[n] && n + 1 < sizeof lower; ++n) {
    lower[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[n])));
  }
  lower[n] = '\0';
  for (const char *phrase : kPhrases) {
    if (std::strstr(lower, phrase)) {
      return true;
    }
  }
  return false;
}

// ENOMEM is enough without a message; the phrases are matched with their case, unlike above.
bool dlopenRanOutOfMemory(int error, const char *message) {
  return error == ENOMEM || (message && (std::strstr(message, "failed to map segment") ||
                                         std::strstr(message, "Cannot allocate memory")));
}
