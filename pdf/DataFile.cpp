/*
 * Opens a path as a read-only stdio stream, testing the opened descriptor rather than the path so
 * that the file examined is the one later read, and checks whether a name can serve as one path
 * component.
 */
#include "pdf/DataFile.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE *openDataFile(const char *path, long maxSize) {
  if (!path || !*path) {
    return nullptr;
  }
  // O_NONBLOCK keeps a named pipe from stalling the open; it is cleared again below.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxSize) {
    close(fd);
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) {
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  FILE *f = fdopen(fd, "r");
  if (!f) {
    // A successful fdopen hands the descriptor to the FILE, so it is closed here only on failure.
    close(fd);
  }
  return f;
}

bool isSafeFileName(const char *name, size_t length) {
  if (!name || length == 0) {
    return false;
  }
  if (memchr(name, '/', length) || memchr(name, '\0', length)) {
    return false;
  }
  if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) {
    return false;
  }
  return true;
}
