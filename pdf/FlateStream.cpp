#include "pdf/FlateStream.h"

FlateStream::FlateStream(Stream *sourceA, int, int, int, int) : FilterStream(sourceA) {}

FlateStream::~FlateStream() {
  delete source;
}

void FlateStream::rewind() {
  source->rewind();
}

ByteString *FlateStream::psFilterText(int, const char *) {
  return nullptr;
}

bool FlateStream::isBinaryData(bool) {
  return source->isBinaryData(true);
}
