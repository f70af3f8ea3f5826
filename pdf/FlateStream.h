// Decoder of the FlateDecode filter: a zlib header followed by DEFLATE data.
#ifndef QUENDRA_PDF_FLATESTREAM_H
#define QUENDRA_PDF_FLATESTREAM_H

#include "pdf/Stream.h"

#include <cstdint>

class RowPredictor;

// A canonical Huffman code as a lookup table indexed by the next input bits (least
// significant first). A direct entry holds the code length in its low byte and the value in
// its high 16 bits; length 0 marks a bit pattern no code uses. Codes longer than rootBits are
// reached through a link entry (flag kFlateLink, the number of further index bits in the
// low nibble, the subtable's offset in the high 16 bits), so the first lookup stays in a
// table small enough for the processor's first-level cache.
struct FlateCodeTable {
  const uint32_t *entries = nullptr;
  int maxLength = 0;
  int rootBits = 0;
};

class FlateStream : public FilterStream {
public:
  FlateStream(Stream *source, int predictor, int columns, int colors, int bitsPerComponent);
  ~FlateStream() override;

  StreamKind streamKind() override { return kStreamFlate; }
  void rewind() override;
  // Most bytes come from the current run of decoded bytes, [segmentPos, segmentEnd).
  int readByte() override { return segmentPos < segmentEnd ? *segmentPos++ : readByteSlow(); }
  int peekByte() override;
  // Copies up to count decoded bytes to buffer, what count calls of readByte would give; fewer
  // only at the end of the data.
  int readBytes(uint8_t *buffer, int count);
  int getRawChar() override;
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;
  int bufferedInputBytes() override { return bitCount / 8; }

private:
  static constexpr int kWindowSize = 32768;
  static constexpr int kWindowMask = kWindowSize - 1;

  int readByteSlow();
  int nextWindowByte();
  void syncSegment();
  void openSegment();
  bool fillWindow();
  bool startBlock();
  bool readDynamicTables();
  void readStoredBlock();
  void decodeCodedBlock();
  int readBits(int n);
  int decodeSymbol(const FlateCodeTable &table);
  bool needBits(int n);
  static void buildTable(FlateCodeTable &table, uint32_t *storage, const int *lengths, int count);

  RowPredictor *predictor = nullptr;
  uint8_t window[kWindowSize];
  int readPos = 0;   // next byte to hand out, not counting the segment's progress
  int available = 0; // decoded bytes from readPos on
  // A contiguous part of the available bytes starting at readPos, handed out without the
  // window arithmetic; never used with a predictor.
  const uint8_t *segmentPos = nullptr;
  const uint8_t *segmentEnd = nullptr;
  uint32_t bitBuffer = 0;
  int bitCount = 0;
  int codeLengths[288 + 30];
  FlateCodeTable literalTable;
  FlateCodeTable distanceTable;
  uint32_t *literalStorage = nullptr; // dynamic tables, allocated on the first dynamic block
  uint32_t *distanceStorage = nullptr;
  bool codedBlock = false;
  int storedLength = 0;
  bool blockDone = true;
  bool endOfData = true;
};

#endif
