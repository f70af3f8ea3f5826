// Encoders that turn a stream's bytes into a form a PostScript filter reads back.
#ifndef QUENDRA_PDF_STREAMENCODERS_H
#define QUENDRA_PDF_STREAMENCODERS_H

#include "pdf/Stream.h"

#include <cstdint>

// Common part: an encoder is a stream kind of its own and deletes its source only when that
// is an encoder too, so the stream being encoded survives the chain.
class StreamEncoder : public FilterStream {
public:
  explicit StreamEncoder(Stream *source);
  ~StreamEncoder() override;

  StreamKind streamKind() override { return kStreamOther; }
  ByteString *psFilterText(int, const char *) override { return nullptr; }
  bool isEncoding() override { return true; }
};

class FixedLengthEncoder : public StreamEncoder {
public:
  FixedLengthEncoder(Stream *source, int limit);

  void rewind() override;
  int readByte() override;
  int peekByte() override;
  bool isBinaryData(bool last = true) override;

private:
  int limit;
  int passed = 0;
};

class ASCIIHexEncoder : public StreamEncoder {
public:
  explicit ASCIIHexEncoder(Stream *source);

  void rewind() override;
  int readByte() override;
  int peekByte() override;
  bool isBinaryData(bool) override { return false; }

private:
  bool fill();

  char buffer[4];
  int current = 0;
  int end = 0;
  int lineLength = 0;
  bool atEnd = false;
};

class ASCII85Encoder : public StreamEncoder {
public:
  explicit ASCII85Encoder(Stream *source);

  void rewind() override;
  int readByte() override;
  int peekByte() override;
  bool isBinaryData(bool) override { return false; }

private:
  bool fill();
  void put(char c);

  char buffer[8];
  int current = 0;
  int end = 0;
  int lineLength = 0;
  bool atEnd = false;
};

class RunLengthEncoder : public StreamEncoder {
public:
  explicit RunLengthEncoder(Stream *source);

  void rewind() override;
  int readByte() override;
  int peekByte() override;
  bool isBinaryData(bool) override { return true; }

private:
  bool fill();
  int next();

  uint8_t buffer[129]; // length byte and up to 128 bytes of one run
  int current = 0;
  int end = 0;
  int carried[2];
  int carriedCount = 0;
  bool atEnd = false;
};

#endif
