#include "pdf/BasicDecoders.h"

ASCIIHexStream::ASCIIHexStream(Stream *sourceA) : FilterStream(sourceA) {}
ASCIIHexStream::~ASCIIHexStream() {
  delete source;
}
void ASCIIHexStream::rewind() {
  source->rewind();
}
ByteString *ASCIIHexStream::psFilterText(int, const char *) {
  return nullptr;
}
bool ASCIIHexStream::isBinaryData(bool) {
  return source->isBinaryData(false);
}

ASCII85Stream::ASCII85Stream(Stream *sourceA) : FilterStream(sourceA) {}
ASCII85Stream::~ASCII85Stream() {
  delete source;
}
void ASCII85Stream::rewind() {
  source->rewind();
}
ByteString *ASCII85Stream::psFilterText(int, const char *) {
  return nullptr;
}
bool ASCII85Stream::isBinaryData(bool) {
  return source->isBinaryData(false);
}

LZWStream::LZWStream(Stream *sourceA, int, int, int, int, int) : FilterStream(sourceA) {}
LZWStream::~LZWStream() {
  delete source;
}
void LZWStream::rewind() {
  source->rewind();
}
ByteString *LZWStream::psFilterText(int, const char *) {
  return nullptr;
}
bool LZWStream::isBinaryData(bool) {
  return source->isBinaryData(true);
}

RunLengthStream::RunLengthStream(Stream *sourceA) : FilterStream(sourceA) {}
RunLengthStream::~RunLengthStream() {
  delete source;
}
void RunLengthStream::rewind() {
  source->rewind();
}
ByteString *RunLengthStream::psFilterText(int, const char *) {
  return nullptr;
}
bool RunLengthStream::isBinaryData(bool) {
  return source->isBinaryData(true);
}
