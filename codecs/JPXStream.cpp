#include "codecs/JPXStream.h"

JPXStream::JPXStream(Stream *sourceA) : FilterStream(sourceA) {}

JPXStream::~JPXStream() {
  delete source;
}

void JPXStream::rewind() {
  source->rewind();
}

ByteString *JPXStream::psFilterText(int, const char *) {
  return nullptr;
}

bool JPXStream::isBinaryData(bool) {
  return source->isBinaryData(true);
}
