// File-system helpers of the configuration and character-map readers.
#ifndef QUENDRA_PDF_FILEHELPERS_H
#define QUENDRA_PDF_FILEHELPERS_H

#include <cstdio>

class ByteString;

// New string: $HOME, else the password-database home of $USER (or of the current user id),
// else ".".
ByteString *userHomeDirectory();

// Appends one path component in place and returns the path: "." changes nothing, ".." drops
// the last component, anything else is joined with a single '/'.
ByteString *joinPathComponent(ByteString *path, const char *component);

// Reads one line (its line end included) into buffer, at most size - 1 bytes, NUL-terminated.
// A longer line comes in pieces. Null at end of file.
char *readTextLine(char *buffer, int size, FILE *file);

#endif
