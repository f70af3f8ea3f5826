// Decoder of the "JBIG2Decode" filter: the embedded JBIG2 organisation of PDF (no file header,
// the segments of one page, optional global segments in a separate stream). Every rewind
// reads all segments of the source and builds the page bitmap; the page is then handed out
// byte by byte, inverted so that 0 is black.
#ifndef QUENDRA_CODECS_JBIG2STREAM_H
#define QUENDRA_CODECS_JBIG2STREAM_H

#include "codecs/ArithDecoder.h"
#include "codecs/JBIG2Readers.h"
#include "pdf/Stream.h"

#include <cstdint>
#include <vector>

class JBIG2Bitmap;
class JBIG2Segment;
class PtrList;

class JBIG2Stream : public FilterStream {
public:
  // globals: the "JBIG2Globals" value; when it is a stream its segments are read at once.
  // No reference to it is kept.
  JBIG2Stream(Stream *source, PdfObject *globals);
  ~JBIG2Stream() override;

  StreamKind streamKind() override { return kStreamJbig2; }
  void rewind() override;
  int readByte() override { return readPtr < readEnd ? (*readPtr++ ^ 0xFF) : -1; }
  int peekByte() override { return readPtr < readEnd ? (*readPtr ^ 0xFF) : -1; }
  ByteString *psFilterText(int psLevel, const char *indent) override;
  bool isBinaryData(bool last = true) override;

  // The page of the last rewind (null when there is none), for tests and tools.
  const JBIG2Bitmap *pageBitmap() const { return page; }

  // The work of the last rewind, for tests: pixels of the bitmaps made, pixels decoded by the
  // generic procedure (rows decoded times their width), and pixels taken from the composition
  // budget by symbol instances and halftone cells.
  struct Work {
    int64_t pixelsMade = 0;
    int64_t pixelsDecoded = 0;
    int64_t pixelsComposed = 0;
  };
  Work work() const { return {pixelsMade, pixelsDecoded, pixelsComposed}; }

private:
  struct RegionInfo {
    uint32_t width;
    uint32_t height;
    uint32_t x;
    uint32_t y;
    int op;
  };

  // Parameters of the text-region procedure.
  struct TextRegionParams {
    bool huffman = false;
    bool refine = false;
    int width = 0;
    int height = 0;
    uint32_t instances = 0;
    int logStrips = 0;
    int symbolCount = 0;
    const JBIG2HuffmanCode *symbolCodes = nullptr; // symbol-ID Huffman table, or none
    int symbolCodeLength = 0;
    JBIG2Bitmap *const *symbols = nullptr;
    int defaultPixel = 0;
    int op = 0;
    bool transposed = false;
    int corner = 0;
    int sOffset = 0;
    const JBIG2HuffmanCode *fsTable = nullptr;
    const JBIG2HuffmanCode *dsTable = nullptr;
    const JBIG2HuffmanCode *dtTable = nullptr;
    const JBIG2HuffmanCode *rdwTable = nullptr;
    const JBIG2HuffmanCode *rdhTable = nullptr;
    const JBIG2HuffmanCode *rdxTable = nullptr;
    const JBIG2HuffmanCode *rdyTable = nullptr;
    const JBIG2HuffmanCode *rsizeTable = nullptr;
    int refTemplate = 0;
    int8_t refAt[4] = {0, 0, 0, 0};
  };

  // Integer contexts of the T.88 procedures IADH ... IARI.
  enum IntContext {
    kIADH,
    kIADW,
    kIAEX,
    kIAAI,
    kIADT,
    kIAIT,
    kIAFS,
    kIADS,
    kIARDX,
    kIARDY,
    kIARDW,
    kIARDH,
    kIARI,
    kIntContextCount
  };

  bool loadData(Stream *from);
  void parseSegments();
  JBIG2Segment *lookupSegment(uint32_t number);
  void dropSegment(uint32_t number);
  void keepSegment(JBIG2Segment *segment);

  // Fixed fields of the current segment; false (after "Unexpected EOF in JBIG2 stream") at
  // the end of its data.
  bool readU8(uint32_t *v);
  bool readU16(uint32_t *v);
  bool readU32(uint32_t *v);
  bool readS8(int *v);
  bool readS32(int *v);
  bool readRegionInfo(RegionInfo *info);
  void reportEof();
  void error(const char *message);

  void readPageInfo();
  void readGenericRegion(uint32_t number, bool immediate, uint32_t length);
  void readRefinementRegion(uint32_t number, bool immediate, const std::vector<uint32_t> &refs);
  void readCodeTable(uint32_t number);
  bool readSymbolDict(uint32_t number, const std::vector<uint32_t> &refs);
  void readTextRegion(uint32_t number, bool immediate, const std::vector<uint32_t> &refs);
  void readPatternDict(uint32_t number, uint32_t length);
  void readHalftoneRegion(uint32_t number, bool immediate, const std::vector<uint32_t> &refs);

  // Puts an immediate region into the page (or stores an intermediate one) and takes it over.
  void placeRegion(JBIG2Bitmap *bitmap, const RegionInfo &info, bool immediate);
  // Grows a page of unknown height to cover the region.
  void extendPageFor(const RegionInfo &info);

  // A new cleared bitmap within the size limits and the decoding budget, else null.
  JBIG2Bitmap *newBitmap(int64_t width, int64_t height);
  // A copy of a bitmap, its storage taken from the decoding budget; null beyond it.
  JBIG2Bitmap *copyBitmap(const JBIG2Bitmap &bitmap);
  // Composes src into dst when the composition budget holds the pixels it works on (and a
  // little for the call); false, composing nothing, once it does not.
  bool composeWithin(JBIG2Bitmap *dst, const JBIG2Bitmap &src, int64_t x, int64_t y, int op);
  JBIG2Bitmap *decodeGenericBitmap(bool mmr, int width, int height, int templ, bool tpgdon,
                                   const JBIG2Bitmap *skip, const int *at, int mmrDataLength);
  // Decodes into a cleared bitmap.
  void decodeGenericInto(JBIG2Bitmap *bitmap, bool mmr, int templ, bool tpgdon,
                         const JBIG2Bitmap *skip, const int *at, int mmrDataLength);
  void decodeGenericMmr(JBIG2Bitmap *bitmap, int mmrDataLength);
  // The changing elements of the MMR coding line carried from row to row.
  struct MmrLines {
    explicit MmrLines(int width);
    int width;
    std::vector<int> coding;
    std::vector<int> reference;
    int codingCount = 0;
  };
  // Decodes one MMR row into a cleared row; false after an illegal code.
  bool decodeMmrRow(MmrLines *lines, uint8_t *row);
  // True when the MMR data ran out so far that the rest of a bitmap cannot be in them.
  bool mmrStarved() const;
  void decodeGenericArith(JBIG2Bitmap *bitmap, int templ, bool tpgdon, const JBIG2Bitmap *skip,
                          const int *at);
  // The cells of a halftone grid whose pattern lies wholly outside the region.
  struct HalftoneSkip {
    int64_t gx, gy, sx, sy, pw, ph, width, height;
    bool skipped(int64_t n, int64_t m) const {
      int64_t x = gx + m * sy + n * sx;
      int64_t y = gy + m * sx - n * sy;
      return (x >> 8) + pw <= 0 || (x >> 8) >= width || (y >> 8) + ph <= 0 || (y >> 8) >= height;
    }
  };
  // Decodes the rows firstRow to rows - 1 of a plane of gridWidth x gridHeight pixels a band
  // of rows at a time, keeping in `out` only its window: out's pixel (i, j) is the plane's
  // pixel (x0 + i, y0 + j). The whole plane is never made. With arithmetic coding the rows
  // above firstRow count as 0 (a caller starts there only when they hold no decision), the
  // pixels of skipRule (or none) are 0 without a decision, and no more than planeDecisions
  // decisions are taken (the rows past them stay 0). MMR planes start at row 0. AT pixels
  // within the two rows above (those of halftone planes). False when a band cannot be made.
  bool decodePlaneWindow(JBIG2Bitmap *out, int64_t gridWidth, int64_t gridHeight,
                         int64_t firstRow, int64_t rows, int64_t x0, int64_t y0, bool mmr,
                         int templ, const int *at, const HalftoneSkip *skipRule);
  JBIG2Bitmap *decodeRefinementBitmap(int width, int height, int templ, bool tpgron,
                                      const JBIG2Bitmap *reference, int dx, int dy,
                                      const int8_t *at);
  JBIG2Bitmap *decodeTextRegion(const TextRegionParams &p);
  // Symbol instances the current segment may still decode, from the size of its data.
  void startInstanceBudget();
  // Refined pixels the segments being read may still decode, from the size of their data.
  void startRefinementBudget();
  // Takes a refinement of width x height from the budget; false when it does not fit.
  bool takeRefinementPixels(int64_t width, int64_t height);

  void resetGenericContexts(int templ, const ArithContextTable *retained);
  void resetRefinementContexts(int templ, const ArithContextTable *retained);
  void resetIntegerContexts(int codeLength);
  // Starts the arithmetic decoder on the current segment's data from the read position, or
  // on at most `length` bytes of it.
  void startArith(int length = -1);
  // True when Huffman-coded data has run out: codes now come from filler bits. (Arithmetic
  // data may legitimately end early: an encoder may drop a tail that decodes like filler.)
  bool huffmanExhausted() const { return huffman.overrun() > 4; }
  bool integer(IntContext cx, int *value) { return arith.decodeInteger(value, intContexts[cx]); }

  // Data of the stream being read (the globals during construction, then the source).
  uint8_t *data = nullptr;
  int dataSize = 0;
  // The current segment: read position and end of its data.
  JBIG2Cursor cursor;

  uint32_t pageWidth = 0;
  uint32_t pageHeight = 0;
  uint32_t curPageHeight = 0;
  int pageDefPixel = 0;
  int pageDefOp = 0;
  JBIG2Bitmap *page = nullptr;
  // The page holds only its default pixels (nothing composed into it yet).
  bool pageUntouched = false;

  PtrList *pageSegments;
  PtrList *globalSegments;
  PtrList *currentList;

  const uint8_t *readPtr = nullptr;
  const uint8_t *readEnd = nullptr;

  ArithDecoder arith;
  ArithContextTable *genericContexts;
  ArithContextTable *refinementContexts;
  ArithContextTable *intContexts[kIntContextCount];
  ArithContextTable *symbolIdContexts;
  JBIG2HuffmanReader huffman;
  JBIG2MmrReader mmr;

  // Pixels of the bitmaps made since the last rewind: all of them together stay within a
  // few times the limit of one bitmap, so a stream of many large regions or symbols cannot
  // exhaust memory or time.
  int64_t pixelsMade = 0;
  int64_t pixelsDecoded = 0;
  int64_t pixelsComposed = 0;
  int64_t instanceBudget = 0;
  int64_t refinementBudget = 0;
  // Pixels that symbol instances and halftone cells may still compose since the last rewind:
  // each placement works on the pixels it covers, and a few bytes of data may place a large
  // symbol or pattern many times over.
  int64_t composeBudget = 0;
  // Arithmetic decisions the gray-value planes of a halftone region may still take: no more
  // than the rest of the data can hold.
  int64_t planeDecisions = 0;
  void startPlaneDecisions();
};

#endif
