// Splits PostScript-like CMap text into tokens.
#ifndef QUENDRA_FONTS_CMAPTOKENIZER_H
#define QUENDRA_FONTS_CMAPTOKENIZER_H

#include <cstddef>
#include <cstdio>

class CMapTokenizer {
public:
  // Returns the next byte (0-255) of the source data, or -1 at the end.
  typedef int (*CharSource)(void *data);

  CMapTokenizer(CharSource source, void *data);

  // Reads one token into buf (NUL-terminated, at most size - 1 bytes stored; the rest of a
  // longer token is consumed and dropped). A token from "<" to ">" is stored without its white
  // space. Returns false at the end of the source.
  bool nextToken(char *buf, int size, int *length);

  int readChar();
  int peekChar();

private:
  CharSource source;
  void *data;
  int pushedBack; // -1 = none
};

// Character source over text in memory: ends at the first NUL byte or at `end`.
struct CMapTextSource {
  const char *pos;
  const char *end;
  static int next(void *data);
};

// Character source over an open file that stops after `remaining` bytes.
struct CMapFileSource {
  FILE *file;
  long remaining;
  bool truncated; // set when the byte limit cut the file short
  static int next(void *data);
};

#endif
