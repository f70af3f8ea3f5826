// Decoder of the "FlateDecode" filter (placeholder: yields no data yet).
#ifndef QUENDRA_PDF_FLATESTREAM_H
#define QUENDRA_PDF_FLATESTREAM_H

#include "pdf/Stream.h"

class RowPredictor;

class FlateStream : public FilterStream {
public:
  FlateStream(Stream *source, int predictor, int columns, int colors, int bitsPerComponent);
  ~FlateStream() override;

  StreamKind streamKind() override { return kStreamFlate; }
  void rewind() override;
  int readByte() override { return -1; }
  int peekByte() override { return -1; }
  int getRawChar() override { return -1; }
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;
};

#endif
