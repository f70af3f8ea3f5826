// Reader of the clear-text header of a PostScript Type 1 font program: its /FontName and its
// built-in /Encoding. The eexec part is never decrypted.
#pragma once

#include "fonts/FoFiBase.h"

class FoFiType1 : public FoFiBase {
public:
  // Reader over a caller-owned buffer that must outlive it; never null (nothing is read yet).
  static FoFiType1 *fromBuffer(const unsigned char *fileData, int fileLength);
  // Reader owning the file's bytes; null when the file cannot be read.
  static FoFiType1 *fromFile(const char *path);
  ~FoFiType1() override;

  // The font name, or null. The header is scanned once, on the first request.
  const char *fontName();
  // 256 glyph names (null = code not encoded), or null when the program has no encoding.
  const char *const *builtinEncoding();

  // Writes the program with its encoding replaced by `newEncoding` (256 names, null entries
  // left out).
  void writeWithEncoding(const char *const *newEncoding, FoFiOutputFunc out, void *stream);

  // Start of the line after the one at pos (CR, LF and CR LF end a line), or -1 at the end.
  int nextLine(int pos) const;

private:
  FoFiType1(const unsigned char *fileData, int fileLength, bool owns);
  void scanHeader();
  // Reads the "dup" lines of a 256-entry encoding that starts after the line at pos; returns
  // the line where the encoding ended.
  int readCustomEncoding(int pos);
  bool lineStartsWith(int pos, const char *text) const;
  // The line at pos without its line end, at most 255 bytes.
  int lineLength(int pos) const;

  char *name = nullptr;
  char **ownedEncoding = nullptr; // 256 owned names, or null
  const char *const *encoding = nullptr;
  bool parsed = false;
};
