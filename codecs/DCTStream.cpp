#include "codecs/DCTStream.h"

DCTStream::DCTStream(Stream *sourceA) : FilterStream(sourceA) {}

DCTStream::~DCTStream() {
  delete source;
}

void DCTStream::rewind() {
  source->rewind();
}

ByteString *DCTStream::psFilterText(int, const char *) {
  return nullptr;
}

bool DCTStream::isBinaryData(bool) {
  return source->isBinaryData(true);
}
