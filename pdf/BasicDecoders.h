// Decoders of the ASCIIHexDecode, ASCII85Decode, LZWDecode and RunLengthDecode filters.
#ifndef QUENDRA_PDF_BASICDECODERS_H
#define QUENDRA_PDF_BASICDECODERS_H

#include "pdf/Stream.h"

#include <cstdint>

// Decodes four filter encodings: each class wraps a source Stream and offers the same rewind,
// readByte and peekByte calls, keeping its position in private fields between them. The hex
// decoder holds one look-ahead value, while the other three hold a run of decoded bytes with an
// index into it. These fields and the atEnd flag describe one position together, so a rewind has
// to reset them as a set.
class RowPredictor;

class ASCIIHexStream : public FilterStream {
public:
  explicit ASCIIHexStream(Stream *source);
  ~ASCIIHexStream() override;

  StreamKind streamKind() override { return kStreamAsciiHex; }
  void rewind() override;
  int readByte() override;
  int peekByte() override;
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;

private:
  // -1 lies outside the byte range 0 to 255, so it cannot be mistaken for a decoded byte.
  int lookAhead = -1;
  bool atEnd = false;
};

class ASCII85Stream : public FilterStream {
public:
  explicit ASCII85Stream(Stream *source);
  ~ASCII85Stream() override;

  StreamKind streamKind() override { return kStreamAscii85; }
  void rewind() override;
  int readByte() override;
  int peekByte() override;
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;

private:
  bool fillGroup();

  int input[5] = {};
  int output[4] = {};
  int index = 0;
  int count = 0;
  bool atEnd = false;
};

class LZWStream : public FilterStream {
public:
  LZWStream(Stream *source, int predictor, int columns, int colors, int bitsPerComponent,
            int earlyChange);
  ~LZWStream() override;

  StreamKind streamKind() override { return kStreamLzw; }
  void rewind() override;
  int readByte() override;
  int peekByte() override;
  int getRawChar() override;
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;
  // Whole bytes still waiting in the bit buffer; 13 pending bits count as 1.
  int bufferedInputBytes() override { return inputBits / 8; }

private:
  struct Entry {
    int length;
    int prefix;
    uint8_t last;
  };
  static constexpr int kTableSize = 4097;

  bool decodeNextCode();
  int readCode();
  void clearTable();

  RowPredictor *predictor = nullptr;
  int earlyChange;
  bool atEnd = false;
  uint32_t inputBuffer = 0;
  int inputBits = 0;
  Entry table[kTableSize];
  // Codes 0 to 255 stand for single bytes, 256 clears the table and 257 ends the data, so 258 is
  // the first free entry.
  int nextCode = 258;
  int codeWidth = 9;
  int previousCode = 0;
  uint8_t sequence[kTableSize];
  int sequenceLength = 0;
  int sequenceIndex = 0;
  bool firstCode = true;
};

class RunLengthStream : public FilterStream {
public:
  explicit RunLengthStream(Stream *source);
  ~RunLengthStream() override;

  StreamKind streamKind() override { return kStreamRunLength; }
  void rewind() override;
  int readByte() override;
  int peekByte() override;
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;

private:
  bool fillBuffer();

  // One run-length code yields at most 128 bytes, so a whole run fits.
  uint8_t buffer[128];
  int current = 0;
  int end = 0;
  bool atEnd = false;
};

#endif
