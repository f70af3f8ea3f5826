// The data of an inline image, read from the content right after "ID" through the content's
// lexer, and the end of the image: the content goes on right after the image's own "EI",
// whatever its decoders read ahead.
#ifndef QUENDRA_PDF_INLINEIMAGESTREAM_H
#define QUENDRA_PDF_INLINEIMAGESTREAM_H

#include "pdf/Stream.h"

class PdfLexer;

class InlineImageStream : public EmbedStream {
public:
  // Reads `lexer`'s current stream `content` (not owned); takes over the dictionary object.
  InlineImageStream(PdfLexer *lexer, Stream *content, PdfObject *dict);

  void rewind() override { rewound = true; }
  int readByte() override;
  int peekByte() override;
  int position() override;

  // Whether a decoder chain over this stream was rewound (started reading).
  bool wasRewound() const { return rewound; }

  // Ends the image whose decoder chain `chain` was built over this stream: the bytes that the
  // chain's first decoder read but did not use go back to the content, then everything up to
  // and including the next "EI" (the end of the content ends the search) is skipped.
  void skipToEnd(Stream *chain);

private:
  // More than any decoder holds ahead (a 64-bit buffer).
  static const int kRecent = 16;

  PdfLexer *lexer;
  bool rewound = false;
  // The last bytes read, in a ring: byte i of the data at recent[i % kRecent].
  unsigned char recent[kRecent] = {};
  long long bytesRead = 0;
};

#endif
