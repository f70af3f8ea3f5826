// Decoder of the "DCTDecode" filter: ITU-T T.81 JPEG with Huffman coding and 8-bit samples,
// sequential and progressive. Delivers the samples of each row component-interleaved; YCbCr
// becomes RGB and YCCK becomes CMYK.
#ifndef QUENDRA_CODECS_DCTSTREAM_H
#define QUENDRA_CODECS_DCTSTREAM_H

#include "pdf/Stream.h"

#include <cstdint>

class DCTStream : public FilterStream {
public:
  explicit DCTStream(Stream *source);
  ~DCTStream() override;

  StreamKind streamKind() override { return kStreamDct; }
  void rewind() override;
  int readByte() override { return outPos < outEnd ? *outPos++ : nextByte(true); }
  int peekByte() override { return outPos < outEnd ? *outPos : nextByte(false); }
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;
  // Entropy-coded bytes loaded ahead; none once a marker was met or read (the bytes held then
  // lie before it).
  int bufferedInputBytes() override { return dataEnded ? 0 : bitCount / 8; }

  // Image size and component count read by the last rewind (0 before it or after a failed
  // header).
  int width() const { return imageWidth; }
  int height() const { return imageHeight; }
  int componentCount() const { return numComps; }

private:
  struct Component {
    int id = 0;
    int hSample = 1, vSample = 1;
    int quantTable = 0;
    int prevDC = 0;
    bool inScan = false;
    int dcTable = 0, acTable = 0;
  };

  // A canonical code: per length the first code, the index of its first symbol and the
  // number of codes; codes up to kLookupBits long are also found in one step.
  static constexpr int kLookupBits = 9;
  struct HuffmanTable {
    uint16_t firstSymbol[17];
    uint16_t firstCode[17];
    uint16_t codeCount[17];
    uint8_t symbols[256];
    uint16_t lookup[1 << kLookupBits]; // (length << 8) | symbol; 0 for none
  };

  enum HeaderResult { kHeaderScan, kHeaderEnd, kHeaderFailed };

  void resetAll();
  void freeBuffers();
  HeaderResult readHeader();
  bool readFrame(bool progressiveFrame);
  bool readHuffmanTables();
  bool readQuantTables();
  bool readRestartInterval();
  bool readJfifMarker();
  bool readAdobeMarker();
  bool readScanInfo();
  bool skipSegment();
  bool setUpImage();
  int readMarker();
  int read8();
  int read16();

  // entropy-coded data
  void resetBits();
  void fillBits();
  bool inputEnded();
  int decodeSymbol(const HuffmanTable &table);
  bool receiveExtend(int size, int *value);
  bool readBit(int *bit);
  bool startMcu();

  bool decodeSequentialBlock(Component &comp, int coef[64], bool *acZero,
                             const uint16_t *quant = nullptr, bool *wide = nullptr);
  bool decodeProgressiveBlock(Component &comp, int16_t coef[64]);
  bool decodeMcuRow();
  void decodeScan();
  bool decodeFrameBlock(int c, int bx, int by);
  void transformMcuRow(int mcuRow);
  void readTrailer();
  int nextByte(bool consume);
  bool fillLine();

  // image
  bool progressive = false;
  bool interleaved = false;
  bool frameSeen = false;
  int imageWidth = 0, imageHeight = 0;
  int mcuWidth = 0, mcuHeight = 0;
  int bufWidth = 0, bufHeight = 0;
  Component comps[4];
  int numComps = 0;
  int colorXform = 0;
  bool gotJfif = false;
  bool gotAdobe = false;
  int adobeTransform = 0;
  int restartInterval = 0;
  uint16_t quantTables[4][64];
  int numQuantTables = 0;
  HuffmanTable dcTables[4];
  HuffmanTable acTables[4];
  int numDCTables = 0, numACTables = 0;

  // current scan
  int scanCompCount = 0;
  int specStart = 0, specEnd = 63;
  int approxHigh = 0, approxLow = 0;

  // Sample planes of bufWidth bytes per row holding one MCU row per component. In frame
  // mode (progressive or multi-scan images) each component also keeps the coefficients of
  // all its blocks, 64 in a row per block, blocks in raster order: every scan is read into
  // them at rewind, and each MCU row is transformed when its rows are read.
  bool frameMode = false;
  uint8_t *planes[4] = {nullptr, nullptr, nullptr, nullptr};
  int16_t *coefs[4] = {nullptr, nullptr, nullptr, nullptr};
  int blocksPerLine[4] = {0, 0, 0, 0};
  int blockLines[4] = {0, 0, 0, 0};
  int mcuRowsDecoded = 0;
  int rowInMcu = 0;
  int outRow = 0; // rows delivered
  uint8_t *line = nullptr;
  const uint8_t *outPos = nullptr;
  const uint8_t *outEnd = nullptr;

  // restart state
  int restartCtr = 0;
  int nextRestartMarker = 0xD0;
  int eobRun = 0;

  // entropy input: bits left-aligned in bitBuf; bitCount of them are data
  uint64_t bitBuf = 0;
  int bitCount = 0;
  bool dataEnded = false; // the source ended or a marker was met
  int pendingMarker = -1; // marker met inside entropy-coded data, not consumed yet
  bool inputFailed = false;
};

#endif
