#include "codecs/CCITTFaxStream.h"

CCITTFaxStream::CCITTFaxStream(Stream *sourceA, int kA, bool endOfLineA, bool encodedByteAlignA,
                               int columnsA, int rowsA, bool endOfBlockA, bool blackIs1A)
    : FilterStream(sourceA), encoding(kA), eol(endOfLineA), byteAlign(encodedByteAlignA),
      cols(columnsA), rowCount(rowsA), eob(endOfBlockA), black(blackIs1A) {}

CCITTFaxStream::~CCITTFaxStream() {
  delete source;
}

void CCITTFaxStream::rewind() {
  source->rewind();
}

ByteString *CCITTFaxStream::psFilterText(int, const char *) {
  return nullptr;
}

bool CCITTFaxStream::isBinaryData(bool) {
  return source->isBinaryData(true);
}
