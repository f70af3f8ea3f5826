/*
 * Passes an inline image's bytes from the lexer to the decoders while a 16-byte ring remembers the
 * latest ones. When the image is finished, skipToEnd uses the ring to recover what the first
 * decoder buffered but did not consume, searches on from there for "EI" and hands whatever is left
 * of those bytes back to the lexer.
 */
#include "pdf/InlineImageStream.h"

#include "pdf/PdfLexer.h"

#include <algorithm>

InlineImageStream::InlineImageStream(PdfLexer *lexerA, Stream *content, PdfObject *dict)
    : EmbedStream(content, dict, false, 0), lexer(lexerA) {}

int InlineImageStream::readByte() {
  int c = lexer->readStreamByte();
  if (c >= 0) {
    recent[bytesRead % kRecent] = static_cast<unsigned char>(c);
    ++bytesRead;
  }
  return c;
}

int InlineImageStream::peekByte() {
  return lexer->peekByte();
}

int InlineImageStream::position() {
  return lexer->position();
}

void InlineImageStream::skipToEnd(Stream *chain) {
  int unused = 0;
  for (Stream *s = chain; s != this;) {
    FilterStream *filter = dynamic_cast<FilterStream *>(s);
    if (!filter) {
      break;
    }
    if (filter->sourceStream() == this) {
      unused = filter->bufferedInputBytes();
      break;
    }
    s = filter->sourceStream();
  }
  unused = static_cast<int>(
      std::max<long long>(0, std::min<long long>({unused, kRecent, bytesRead})));
  unsigned char ahead[kRecent];
  // With bytesRead 20 and unused 3, bytes 17, 18 and 19 come from slots 1, 2 and 3.
  for (int i = 0; i < unused; ++i) {
    ahead[i] = recent[(bytesRead - unused + i) % kRecent];
  }
  // The bytes read ahead come first, then the content.
  int taken = 0;
  auto next = [&]() { return taken < unused ? ahead[taken++] : lexer->readStreamByte(); };
  int c1 = next();
  int c2 = c1 < 0 ? -1 : next();
  while (!(c1 == 'E' && c2 == 'I') && c2 >= 0) {
    c1 = c2;
    c2 = next();
  }
  lexer->unreadBytes(ahead + taken, unused - taken);
}
