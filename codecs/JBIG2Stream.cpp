#include "codecs/JBIG2Stream.h"

JBIG2Stream::JBIG2Stream(Stream *sourceA, PdfObject *) : FilterStream(sourceA) {}

JBIG2Stream::~JBIG2Stream() {
  delete source;
}

void JBIG2Stream::rewind() {
  source->rewind();
}

ByteString *JBIG2Stream::psFilterText(int, const char *) {
  return nullptr;
}

bool JBIG2Stream::isBinaryData(bool) {
  return source->isBinaryData(true);
}
