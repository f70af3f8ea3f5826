// Bit-level readers of JBIG2 data: the Huffman-coded integers (standard and custom tables)
// and the MMR (T.6) codes of generic regions and collective symbol bitmaps. Both read from a
// JBIG2Cursor shared with the arithmetic decoder; segment decoders switch between them at
// byte boundaries.
#ifndef QUENDRA_CODECS_JBIG2READERS_H
#define QUENDRA_CODECS_JBIG2READERS_H

#include "codecs/JBIG2HuffmanTables.h"

#include <cstdint>

// The data being decoded, with a read position. Reading stops at `end` (a segment's end, or
// the end of the data); a read there gives -1.
struct JBIG2Cursor {
  const uint8_t *data = nullptr;
  int pos = 0;
  int end = 0;

  int readByte() { return pos < end ? data[pos++] : -1; }
  int left() const { return end - pos; }
};

class JBIG2HuffmanReader {
public:
  void setSource(JBIG2Cursor *cursorA) {
    cursor = cursorA;
    reset();
  }
  // Empties the bit buffer: the next bit comes from the next byte.
  void reset() { bitsLeft = 0; }
  // Past the end of the data every bit is 1.
  int nextBit();
  unsigned int nextBits(int n);
  // True with the value; false for the out-of-band line or when no line matches.
  bool decodeValue(const JBIG2HuffmanCode *table, int *value);
  // Sorts the count lines of a table built at run time (the line after them a terminator)
  // by prefix length, drops the lines of length 0 and assigns the canonical prefixes.
  static void assignPrefixes(JBIG2HuffmanCode *table, int count);

  // Bytes asked for past the end of the data since the source was set.
  int overrun() const { return overrunBytes; }

private:
  int nextByte();

  JBIG2Cursor *cursor = nullptr;
  unsigned int buffer = 0;
  int bitsLeft = 0;
  int overrunBytes = 0;
};

// Mode codes of readTwoDimCode.
enum JBIG2MmrMode {
  kMmrBad = -1,
  kMmrPass = 0,
  kMmrHorizontal = 1,
  kMmrVertical0 = 2,
  kMmrVerticalR1 = 3,
  kMmrVerticalL1 = 4,
  kMmrVerticalR2 = 5,
  kMmrVerticalL2 = 6,
  kMmrVerticalR3 = 7,
  kMmrVerticalL3 = 8,
};

class JBIG2MmrReader {
public:
  void setSource(JBIG2Cursor *cursorA) {
    cursor = cursorA;
    reset();
  }
  // Empties the buffer and starts counting bytes at the current position.
  void reset();
  // One mode code (JBIG2MmrMode); kMmrBad leaves the bits unread.
  int readTwoDimCode();
  // One run-length code word; the caller adds code words while they are 64 or more.
  int readWhiteRun();
  int readBlackRun();
  uint32_t peek24();
  void skipBits(int n);
  // Moves to n bytes after the reset point.
  void skipToByte(int n);
  // Drops the bits left of a partly read byte; whole unread bytes go back to the data.
  void alignToByte();
  // Bytes taken from the data since the reset.
  int bytesConsumed() const { return consumed; }
  // Bytes asked for past the end of the data since the reset.
  int overrun() const { return overrunBytes; }

private:
  void readByte();
  // The next n bits (n <= 16), zeros below the bits held.
  unsigned int window(int n) const;

  JBIG2Cursor *cursor = nullptr;
  int start = 0;
  uint32_t buffer = 0;
  int bits = 0;
  int consumed = 0;
  int overrunBytes = 0;
};

#endif
