// Decoder of the "JPXDecode" filter (placeholder: yields no data yet).
#ifndef QUENDRA_CODECS_JPXSTREAM_H
#define QUENDRA_CODECS_JPXSTREAM_H

#include "pdf/Stream.h"

class JPXStream : public FilterStream {
public:
  explicit JPXStream(Stream *source);
  ~JPXStream() override;

  StreamKind streamKind() override { return kStreamJpx; }
  void rewind() override;
  int readByte() override { return -1; }
  int peekByte() override { return -1; }
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;
};

#endif
