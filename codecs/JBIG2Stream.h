// Decoder of the "JBIG2Decode" filter (placeholder: yields no data yet).
#ifndef QUENDRA_CODECS_JBIG2STREAM_H
#define QUENDRA_CODECS_JBIG2STREAM_H

#include "pdf/Stream.h"

class JBIG2Stream : public FilterStream {
public:
  // globals: the "JBIG2Globals" value; no reference to it is kept.
  JBIG2Stream(Stream *source, PdfObject *globals);
  ~JBIG2Stream() override;

  StreamKind streamKind() override { return kStreamJbig2; }
  void rewind() override;
  int readByte() override { return -1; }
  int peekByte() override { return -1; }
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;
};

#endif
