// Decoder of the "DCTDecode" filter (placeholder: yields no data yet).
#ifndef QUENDRA_CODECS_DCTSTREAM_H
#define QUENDRA_CODECS_DCTSTREAM_H

#include "pdf/Stream.h"

class DCTStream : public FilterStream {
public:
  explicit DCTStream(Stream *source);
  ~DCTStream() override;

  StreamKind streamKind() override { return kStreamDct; }
  void rewind() override;
  int readByte() override { return -1; }
  int peekByte() override { return -1; }
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;
};

#endif
