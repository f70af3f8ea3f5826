/*
 * Finds the home directory, edits paths in place and reads text lines ending in LF, CR or CR LF.
 */
#include "pdf/FileHelpers.h"

#include "pdf/ByteString.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

ByteString *userHomeDirectory() {
  if (const char *home = std::getenv("HOME")) {
    return new ByteString(home);
  }
  struct passwd *pw;
  if (const char *user = std::getenv("USER")) {
    pw = getpwnam(user);
  } else {
    pw = getpwuid(getuid());
  }
  if (pw && pw->pw_dir) {
    return new ByteString(pw->pw_dir);
  }
  return new ByteString(".");
}

ByteString *joinPathComponent(ByteString *path, const char *component) {
  if (std::strcmp(component, ".") == 0) {
    return path;
  }
  if (std::strcmp(component, "..") == 0) {
    // Starting at the last but one character steps over a trailing slash: for "/a/b/" i goes from
    // 3 to 2, and erasing from there leaves "/a".
    int i = path->length() - 2;
    while (i >= 0 && path->charAt(i) != '/') {
      --i;
    }
    if (i > 0) {
      path->eraseRange(i, path->length() - i);
    } else if (path->length() > 0 && path->charAt(0) == '/') {
      // An absolute path does not climb above its root: "/a" becomes "/", and "/" stays.
      path->clear()->appendChar('/');
    } else {
      path->clear()->appendCString("..");
    }
    return path;
  }
  if (path->length() > 0 && path->charAt(path->length() - 1) != '/') {
    path->appendChar('/');
  }
  return path->appendCString(component);
}

char *readTextLine(char *buffer, int size, FILE *file) {
  if (size <= 0) {
    return nullptr;
  }
  int n = 0;
  while (n < size - 1) {
    int c = std::fgetc(file);
    if (c == EOF) {
      break;
    }
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') {
      break;
    }
    // A lone CR ends the line too, so the next byte is read ahead and pushed back unless it is an
    // LF that still fits.
    if (c == '\r') {
      c = std::fgetc(file);
      if (c == '\n' && n < size - 1) {
        buffer[n++] = static_cast<char>(c);
      } else if (c != EOF) {
        std::ungetc(c, file);
      }
      break;
    }
  }
  buffer[n] = '\0';
  return n == 0 ? nullptr : buffer;
}
