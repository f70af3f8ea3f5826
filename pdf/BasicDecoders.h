// Decoders of the "ASCIIHexDecode", "ASCII85Decode", "LZWDecode" and "RunLengthDecode"
// filters (placeholders: they yield no data yet).
#ifndef QUENDRA_PDF_BASICDECODERS_H
#define QUENDRA_PDF_BASICDECODERS_H

#include "pdf/Stream.h"

class ASCIIHexStream : public FilterStream {
public:
  explicit ASCIIHexStream(Stream *source);
  ~ASCIIHexStream() override;
  StreamKind streamKind() override { return kStreamAsciiHex; }
  void rewind() override;
  int readByte() override { return -1; }
  int peekByte() override { return -1; }
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;
};

class ASCII85Stream : public FilterStream {
public:
  explicit ASCII85Stream(Stream *source);
  ~ASCII85Stream() override;
  StreamKind streamKind() override { return kStreamAscii85; }
  void rewind() override;
  int readByte() override { return -1; }
  int peekByte() override { return -1; }
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;
};

class LZWStream : public FilterStream {
public:
  LZWStream(Stream *source, int predictor, int columns, int colors, int bitsPerComponent,
            int earlyChange);
  ~LZWStream() override;
  StreamKind streamKind() override { return kStreamLzw; }
  void rewind() override;
  int readByte() override { return -1; }
  int peekByte() override { return -1; }
  int getRawChar() override { return -1; }
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;
};

class RunLengthStream : public FilterStream {
public:
  explicit RunLengthStream(Stream *source);
  ~RunLengthStream() override;
  StreamKind streamKind() override { return kStreamRunLength; }
  void rewind() override;
  int readByte() override { return -1; }
  int peekByte() override { return -1; }
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;
};

#endif
