// Decoder of the "CCITTFaxDecode" filter: ITU-T T.4 one- and two-dimensional and T.6 fax
// data, decoded one row at a time into 1-bit pixels (1 white, 0 black unless BlackIs1).
#ifndef QUENDRA_CODECS_CCITTFAXSTREAM_H
#define QUENDRA_CODECS_CCITTFAXSTREAM_H

#include "pdf/Stream.h"

#include <cstdint>

class CCITTFaxStream : public FilterStream {
public:
  CCITTFaxStream(Stream *source, int k, bool endOfLine, bool encodedByteAlign, int columns,
                 int rows, bool endOfBlock, bool blackIs1);
  ~CCITTFaxStream() override;

  StreamKind streamKind() override { return kStreamCcittFax; }
  void rewind() override;
  int readByte() override { return outPos < outEnd ? *outPos++ : nextByte(true); }
  int peekByte() override { return outPos < outEnd ? *outPos : nextByte(false); }
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;
  int bufferedInputBytes() override { return bitCount / 8; }

  int k() const { return encoding; }
  bool endOfLine() const { return eol; }
  bool encodedByteAlign() const { return byteAlign; }
  int columns() const { return cols; }
  int rows() const { return rowCount; }
  bool endOfBlock() const { return eob; }
  bool blackIs1() const { return black; }

  // Bit input, most significant bit first: the next n (1..16) bits; when the data end with
  // some bits left, the missing low bits are 0; -1 when no bit is left.
  int peekBits(int n) {
    if (bitCount >= n) return static_cast<int>((bitBuffer >> (bitCount - n)) & ((1u << n) - 1));
    return peekBitsSlow(n);
  }
  void dropBits(int n) { bitCount = n > bitCount ? 0 : bitCount - n; }

private:
  int nextByte(bool consume);
  int peekBitsSlow(int n);
  void fillBits();
  void resetState();
  void readLeadingCodes();
  bool decodeRow();
  bool decodeOneDimRow();
  bool decodeTwoDimRow();
  void finishRow();
  void renderRow();
  int readTwoDimCode();
  int readWhiteRun();
  int readBlackRun();
  int readCode(bool white);
  bool append(int position);

  int encoding;
  bool eol;
  bool byteAlign;
  int cols;
  int rowCount;
  bool eob;
  bool black;
  bool refused = false; // Columns beyond what the changing-element lines can hold

  // Changing elements: rising positions where the colour changes, starting white; a full
  // row ends with the column count. lineCapacity entries each.
  int *refLine = nullptr;
  int *codingLine = nullptr;
  int lineCapacity = 0;
  int codingCount = 0;
  int refCount = 0;

  bool endOfData = false;
  bool headerPending = true; // leading fill and end-of-line not read yet
  int row = 0;
  bool nextTwoDim = false;
  bool rowDamaged = false; // a bad code, a wrong length or a full line in the current row

  uint64_t bitBuffer = 0; // the low bitCount bits are the next input bits
  int bitCount = 0;
  bool sourceDone = false;

  // The decoded bytes of the current row, handed out from outPos to outEnd.
  uint8_t *rowBytes = nullptr;
  int rowByteCount = 0;
  const uint8_t *outPos = nullptr;
  const uint8_t *outEnd = nullptr;
};

#endif
