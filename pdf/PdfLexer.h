// Turns the bytes of one stream, or of a sequence of content streams read one after the
// other, into PDF tokens delivered as PdfObjects.
#ifndef QUENDRA_PDF_PDFLEXER_H
#define QUENDRA_PDF_PDFLEXER_H

#include "pdf/PdfObject.h"

#include <memory>
#include <string>

class PdfArray;
class Stream;
class XrefTable;

class PdfLexer {
public:
  // Reads one stream; takes over the caller's reference to it and rewinds it.
  PdfLexer(XrefTable *xref, std::unique_ptr<Stream> stream);
  // Reads a content object: a stream (the caller keeps its reference) or an array of
  // streams, which the caller keeps alive while the lexer exists.
  PdfLexer(XrefTable *xref, PdfObject *content);
  // Finishes and releases the current stream.
  ~PdfLexer();
  PdfLexer(const PdfLexer &) = delete;
  PdfLexer &operator=(const PdfLexer &) = delete;

  // The next token into dst; returns dst.
  PdfObject *readToken(PdfObject *dst);
  // Next byte of the input, moving on to the next stream at the end of one; -1 at the end.
  int readByte();
  // Next byte of the current stream (never of the next one), or -1.
  int peekByte();
  // Next byte of the current stream, consumed; -1 at its end (never moves to the next one).
  int readStreamByte();
  // Bytes just read from the current stream that are to be read again before its next ones
  // (what a decoder read beyond the end of an inline image's data).
  void unreadBytes(const unsigned char *bytes, int count);
  // Consumes bytes up to and including the next LF, CR or CR LF.
  void skipToNextLine();
  // Byte position in the current stream, -1 when there is none.
  int position();
  // Moves the current stream to an absolute offset.
  void setPosition(unsigned int offset);
  // The current stream, or null.
  Stream *currentStream();
  // A reference of the caller's own to the current stream object (kPdfNone when there is
  // none): it stays valid when reading moves on to the next stream and releases this one.
  PdfObject *shareCurrentStream(PdfObject *dst);

  static bool isWhiteSpace(int c);
  // Neither white space nor a delimiter: a byte that continues a keyword, name or number.
  static bool isRegular(int c);

private:
  PdfObject *readNumber(int c, PdfObject *dst);
  PdfObject *readLiteralString(PdfObject *dst);
  PdfObject *readHexString(PdfObject *dst);
  PdfObject *readName(PdfObject *dst);
  PdfObject *readCommand(int c, PdfObject *dst);

  PdfArray *streams;
  int streamIndex;
  PdfObject current;
  bool ownsStreams;
  char tokenBuffer[128];
  // Bytes given back by unreadBytes, read before the current stream's next ones.
  std::string unread;
  size_t unreadPos = 0;
};

#endif
