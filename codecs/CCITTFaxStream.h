// Decoder of the "CCITTFaxDecode" filter (placeholder: yields no data yet).
#ifndef QUENDRA_CODECS_CCITTFAXSTREAM_H
#define QUENDRA_CODECS_CCITTFAXSTREAM_H

#include "pdf/Stream.h"

class CCITTFaxStream : public FilterStream {
public:
  CCITTFaxStream(Stream *source, int k, bool endOfLine, bool encodedByteAlign, int columns,
                 int rows, bool endOfBlock, bool blackIs1);
  ~CCITTFaxStream() override;

  StreamKind streamKind() override { return kStreamCcittFax; }
  void rewind() override;
  int readByte() override { return -1; }
  int peekByte() override { return -1; }
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;

  int k() const { return encoding; }
  bool endOfLine() const { return eol; }
  bool encodedByteAlign() const { return byteAlign; }
  int columns() const { return cols; }
  int rows() const { return rowCount; }
  bool endOfBlock() const { return eob; }
  bool blackIs1() const { return black; }

private:
  int encoding;
  bool eol;
  bool byteAlign;
  int cols;
  int rowCount;
  bool eob;
  bool black;
};

#endif
