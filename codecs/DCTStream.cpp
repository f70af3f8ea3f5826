/*
 * Decodes a JPEG image from a source stream into bytes, one image row at a time. rewind must run
 * before the first read: it parses marker segments up to the first scan, sizes the buffers and
 * picks one of two paths. A sequential image whose first scan holds all its components is decoded
 * straight from the source, one MCU row per refill of planes; otherwise the scans are gathered in
 * coefs first and an MCU row is transformed when output reaches it. Either way fillLine converts
 * the samples in planes into line, which nextByte hands out. Bit reading and marker reading share
 * the source, so a marker met among entropy-coded bits is parked in pendingMarker for readMarker.
 */
#include "codecs/DCTStream.h"

#include "base/ErrorReport.h"
#include "codecs/DecoderLimits.h"
#include "pdf/ByteString.h"
#include "pdf/Memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// PostScript level codes 0 and 1 are language level 1, which has no DCTDecode filter.
constexpr int kFirstLevel2Code = 2;

// The kind of JPEG image a marker announces that this decoder does not read (T.81 table B.1),
// or null: arithmetic coding (SOF9 to SOF11, SOF13 to SOF15 and its conditioning table DAC),
// lossless frames (SOF3) and hierarchical ones (SOF5 to SOF7, DHP, EXP).
const char *unsupportedFrameKind(int marker) {
  switch (marker) {
  case 0xC9:
  case 0xCA:
  case 0xCB:
  case 0xCC:
  case 0xCD:
  case 0xCE:
  case 0xCF:
    return "JPEG image with arithmetic coding";
  case 0xC3:
    return "Lossless JPEG image";
  case 0xC5:
  case 0xC6:
  case 0xC7:
  case 0xDE:
  case 0xDF:
    return "Hierarchical JPEG image";
  default:
    return nullptr;
  }
}

// Natural (row-major) index of each coefficient in zigzag order (ITU-T T.81 figure A.6).
constexpr uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Coefficients of 8-bit data fit in 16 bits (T.81 F.1.1.4); damaged data saturate there.
constexpr int kMaxCoefficient = 32767;
// DC predictions are kept within this range (valid 8-bit data stays far inside it).
constexpr int kMaxPrediction = 1 << 16;
// Dequantised inputs up to this magnitude keep every value of the transform within an int.
constexpr int kIntTransformRange = 4096;
// Dequantised coefficients beyond this come only from damaged data.
constexpr int64_t kMaxDequantized = 1 << 20;

// 256 zeros, 0..255, 256 times 255: clipping v is entry v + 256.
struct ClipTable {
  uint8_t values[768];
  ClipTable() {
    for (int i = 0; i < 768; ++i)
      values[i] = static_cast<uint8_t>(i < 256 ? 0 : i < 512 ? i - 256 : 255);
  }
};

// The pointer returned is to the entry for 0, so indexes from -256 to 511 are valid without any
// test. The table is built on the first call.
const uint8_t *clipTable() {
  static const ClipTable table;
  return table.values + 256;
}

// The chroma terms of the YCbCr conversion in 16.16 fixed point, rounding included, per
// sample value (the products of the conversion, looked up instead of multiplied).
struct ColorTables {
  // Green is the sum of two terms, so the rounding half (32768) sits in crToG alone; adding it to
  // cbToG too would round twice. Example for red: y 100 and cr 228 give (100 << 16) + 91881 * 100
  // + 32768 = 15774468, and shifting right by 16 yields 240.
  int crToR[256], cbToG[256], crToG[256], cbToB[256];
  ColorTables() {
    for (int i = 0; i < 256; ++i) {
      crToR[i] = 91881 * (i - 128) + 32768;
      cbToG[i] = -22553 * (i - 128);
      crToG[i] = -46802 * (i - 128) + 32768;
      cbToB[i] = 116130 * (i - 128) + 32768;
    }
  }
};

const ColorTables &colorTables() {
  static const ColorTables tables;
  return tables;
}

// The two tests bound the index before the lookup, so damaged data with huge transform results
// still land inside the 768 entries.
inline uint8_t clip(const uint8_t *table, int64_t v) {
  if (v < -256) return 0;
  if (v > 511) return 255;
  return table[v];
}

// The limits are symmetric: -32768 is not produced, so a magnitude is bounded alike for both
// signs.
inline int16_t clampCoefficient(int64_t v) {
  if (v > kMaxCoefficient) return kMaxCoefficient;
  if (v < -kMaxCoefficient) return -kMaxCoefficient;
  return static_cast<int16_t>(v);
}

// The integer inverse transform in Loeffler, Ligtenberg and Moschytz's flow graph: rows with
// constants scaled by 4096 and 8 fraction bits, then columns with 12 fraction bits. T is
// int when every input is small enough for int arithmetic, else int64_t.
template <typename T> void transformRowsAndColumns(T t[64], uint8_t *out, int stride = 8) {
  // Rows go first and overwrite t; the column pass reads those results and writes only to out.
  // Swapping the passes would break the scaling, since the rows leave 4 extra fraction bits that
  // the last shift of the column pass removes.
  for (int r = 0; r < 8; ++r) {
    T *p = t + r * 8;
    // A row with only its first coefficient is flat. The shift by 10 stands for the shift by 8
    // below plus the two halvings that s0 goes through, so the shortcut has the same scale as the
    // full path.
    if (!(p[1] | p[2] | p[3] | p[4] | p[5] | p[6] | p[7])) {
      T v = (5793 * p[0] + 512) >> 10;
      for (int i = 0; i < 8; ++i)
        p[i] = v;
      continue;
    }
    T s0 = (5793 * p[0] + 128) >> 8;
    T s1 = (5793 * p[4] + 128) >> 8;
    T s2 = p[2];
    T s3 = p[6];
    // 2896 is 4096 divided by the square root of 2. Shifting by 8 rather than 12 keeps 4 fraction
    // bits, which is why p[3] and p[5], needing no factor, are multiplied by 16 to match.
    T s4 = (2896 * (p[1] - p[7]) + 128) >> 8;
    T s7 = (2896 * (p[1] + p[7]) + 128) >> 8;
    T s5 = p[3] * 16;
    T s6 = p[5] * 16;
    // Each butterfly replaces a pair by its halved sum and halved difference. The sum waits in x
    // because the difference still needs the old value of the first operand.
    T x = (s0 + s1 + 1) >> 1;
    s1 = (s0 - s1 + 1) >> 1;
    s0 = x;
    // A rotation: 1567 and 3784 are a sine and cosine scaled by 4096, their squares adding up to
    // about 4096 squared. s2 and s3 were taken unscaled, so the shift by 8 brings them to the same
    // 4 fraction bits as the rest.
    x = (1567 * s2 - 3784 * s3 + 128) >> 8;
    s3 = (3784 * s2 + 1567 * s3 + 128) >> 8;
    s2 = x;
    x = (s4 + s6 + 1) >> 1;
    s6 = (s4 - s6 + 1) >> 1;
    s4 = x;
    x = (s7 + s5 + 1) >> 1;
    s5 = (s7 - s5 + 1) >> 1;
    s7 = x;
    x = (s0 + s3 + 1) >> 1;
    s3 = (s0 - s3 + 1) >> 1;
    s0 = x;
    x = (s1 + s2 + 1) >> 1;
    s2 = (s1 - s2 + 1) >> 1;
    s1 = x;
    // The remaining rotations act on values that already carry the fraction bits, so they shift by
    // the full 12.
    x = (3406 * s4 - 2276 * s7 + 2048) >> 12;
    s7 = (2276 * s4 + 3406 * s7 + 2048) >> 12;
    s4 = x;
    x = (4017 * s5 - 799 * s6 + 2048) >> 12;
    s6 = (799 * s5 + 4017 * s6 + 2048) >> 12;
    s5 = x;
    // The last stage joins the even half (s0 to s3) with the odd half (s4 to s7) and does not
    // halve; the mirrored outputs i and 7 - i differ only in the sign of the odd part.
    p[0] = s0 + s7;
    p[7] = s0 - s7;
    p[1] = s1 + s6;
    p[6] = s1 - s6;
    p[2] = s2 + s5;
    p[5] = s2 - s5;
    p[3] = s3 + s4;
    p[4] = s3 - s4;
  }
  const uint8_t *table = clipTable();
  for (int c = 0; c < 8; ++c) {
    T *p = t + c;
    T r[8];
    // The flat-column shortcut shifts by 14: 12 for the constant plus the two halvings. Example
    // with a lone coefficient of 80: the row pass gives 453, this line's branch gives 160, and
    // (160 + 8) >> 4 is 10, so the sample is 138.
    if (!(p[8] | p[16] | p[24] | p[32] | p[40] | p[48] | p[56])) {
      T v = (5793 * p[0] + 8192) >> 14;
      for (int i = 0; i < 8; ++i)
        r[i] = v;
    } else {
      // The inputs already carry the 4 fraction bits of the row pass, so the products shift by 12
      // here, and p[24] and p[40] are taken as they are.
      T s0 = (5793 * p[0] + 2048) >> 12;
      T s1 = (5793 * p[32] + 2048) >> 12;
      T s2 = p[16];
      T s3 = p[48];
      T s4 = (2896 * (p[8] - p[56]) + 2048) >> 12;
      T s7 = (2896 * (p[8] + p[56]) + 2048) >> 12;
      T s5 = p[24];
      T s6 = p[40];
      T x = (s0 + s1 + 1) >> 1;
      s1 = (s0 - s1 + 1) >> 1;
      s0 = x;
      x = (1567 * s2 - 3784 * s3 + 2048) >> 12;
      s3 = (3784 * s2 + 1567 * s3 + 2048) >> 12;
      s2 = x;
      x = (s4 + s6 + 1) >> 1;
      s6 = (s4 - s6 + 1) >> 1;
      s4 = x;
      x = (s7 + s5 + 1) >> 1;
      s5 = (s7 - s5 + 1) >> 1;
      s7 = x;
      x = (s0 + s3 + 1) >> 1;
      s3 = (s0 - s3 + 1) >> 1;
      s0 = x;
      x = (s1 + s2 + 1) >> 1;
      s2 = (s1 - s2 + 1) >> 1;
      s1 = x;
      x = (3406 * s4 - 2276 * s7 + 2048) >> 12;
      s7 = (2276 * s4 + 3406 * s7 + 2048) >> 12;
      s4 = x;
      x = (4017 * s5 - 799 * s6 + 2048) >> 12;
      s6 = (799 * s5 + 4017 * s6 + 2048) >> 12;
      s5 = x;
      r[0] = s0 + s7;
      r[7] = s0 - s7;
      r[1] = s1 + s6;
      r[6] = s1 - s6;
      r[2] = s2 + s5;
      r[5] = s2 - s5;
      r[3] = s3 + s4;
      r[4] = s3 - s4;
    }
    // Adds the 128 level shift after rounding away the 4 fraction bits. Stride separates output
    // rows, so the block can be written directly into a plane.
    for (int i = 0; i < 8; ++i)
      out[i * stride + c] = clip(table, 128 + ((r[i] + 8) >> 4));
  }
}

// Dequantises a block and transforms it into samples.
template <typename C>
void inverseTransform(const C *coef, const uint16_t quant[64], uint8_t out[64], bool acZero) {
  if (acZero) {
    // Every row but the first and every column take the all-zero shortcut: one value.
    int64_t dc = static_cast<int64_t>(coef[0]) * quant[0];
    // Clamping bounds the 64-bit products below; the full path clamps wide inputs to the same
    // limit.
    dc = dc > kMaxDequantized ? kMaxDequantized : dc < -kMaxDequantized ? -kMaxDequantized : dc;
    int64_t row = (5793 * dc + 512) >> 10;
    int64_t column = (5793 * row + 8192) >> 14;
    std::memset(out, clip(clipTable(), 128 + ((column + 8) >> 4)), 64);
    return;
  }
  constexpr int kIntRange = kIntTransformRange;
  int small[64];
  bool fits = true;
  for (int i = 0; i < 64; ++i) {
    int64_t v = static_cast<int64_t>(coef[i]) * quant[i];
    // A product out of range is stored as a value just past the limit so that the cast to int
    // keeps its meaning. It also clears fits, so small is then abandoned and the block is
    // dequantised again in 64 bits.
    small[i] = static_cast<int>(v > kIntRange    ? kIntRange + 1
                                : v < -kIntRange ? -kIntRange - 1
                                                 : v);
    fits = fits && v <= kIntRange && v >= -kIntRange;
  }
  if (fits) {
    transformRowsAndColumns(small, out);
    return;
  }
  int64_t wide[64];
  for (int i = 0; i < 64; ++i) {
    int64_t v = static_cast<int64_t>(coef[i]) * quant[i];
    wide[i] = v > kMaxDequantized ? kMaxDequantized : v < -kMaxDequantized ? -kMaxDequantized : v;
  }
  transformRowsAndColumns(wide, out);
}

// The transform of a block already dequantised (and clamped) into 8 rows of out, stride
// bytes apart; wide: some input is beyond kIntTransformRange. The block is used as scratch.
void transformDequantized(int block[64], bool acZero, bool wide, uint8_t *out, int stride) {
  if (acZero) {
    // 64 bits are needed because a clamped coefficient can be 1 << 20, and 5793 times that exceeds
    // an int. The arithmetic matches the two flat shortcuts of the full transform.
    int64_t row = (5793 * static_cast<int64_t>(block[0]) + 512) >> 10;
    int64_t column = (5793 * row + 8192) >> 14;
    uint8_t value = clip(clipTable(), 128 + ((column + 8) >> 4));
    for (int i = 0; i < 8; ++i)
      std::memset(out + i * stride, value, 8);
  } else if (!wide) {
    transformRowsAndColumns(block, out, stride);
  } else {
    int64_t t[64];
    for (int i = 0; i < 64; ++i)
      t[i] = block[i];
    transformRowsAndColumns(t, out, stride);
  }
}

// Places an 8 x 8 block of samples at dst, each sample repeated over rx x ry pixels.
template <typename T>
void placeBlock(const uint8_t samples[64], T *dst, int stride, int rx, int ry) {
  // The first two cases are faster forms of the general loop with the same result. The destination
  // needs room for 8 * rx by 8 * ry pixels; a chroma block with rx = ry = 2 fills 16 by 16.
  if (rx == 1 && ry == 1) {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        dst[y * stride + x] = samples[y * 8 + x];
  } else if (rx == 2 && ry == 2) {
    for (int y = 0; y < 8; ++y) {
      T *row0 = dst + 2 * y * stride;
      T *row1 = row0 + stride;
      for (int x = 0; x < 8; ++x) {
        T v = samples[y * 8 + x];
        row0[2 * x] = row0[2 * x + 1] = row1[2 * x] = row1[2 * x + 1] = v;
      }
    }
  } else {
    for (int y = 0; y < 8; ++y)
      for (int dy = 0; dy < ry; ++dy) {
        T *row = dst + (y * ry + dy) * stride;
        for (int x = 0; x < 8; ++x) {
          T v = samples[y * 8 + x];
          for (int dx = 0; dx < rx; ++dx)
            row[x * rx + dx] = v;
        }
      }
  }
}

// Zeroed coefficient storage. calloc leaves fresh pages to the system's zero pages instead of
// writing every byte; a failure throws std::bad_alloc as memAlloc does.
int16_t *zeroedBlocks(size_t bytes) {
  // The caller owns the block; freeBuffers releases it with memFree. Zeroing matters because
  // progressive scans add to and test the coefficients already stored, and blocks that no scan
  // reaches must transform as zeros.
  void *p = memFailureInjected(bytes) ? nullptr : std::calloc(bytes, 1);
  if (!p) {
    throw std::bad_alloc();
  }
  return static_cast<int16_t *>(p);
}

} // namespace

// Takes ownership of the source, which the destructor deletes. Both lookup tables are built here,
// ahead of the decoding loops. With imageHeight at 0, reads report the end until rewind has parsed
// a header.
DCTStream::DCTStream(Stream *sourceA) : FilterStream(sourceA) {
  (void)clipTable();
  (void)colorTables();
  resetAll();
}

DCTStream::~DCTStream() {
  freeBuffers();
  delete source;
}

// Pointers are nulled after freeing because this runs repeatedly: from resetAll, after a failed
// header and in the destructor. A null line also tells fillLine that there is nothing to deliver.
void DCTStream::freeBuffers() {
  for (int c = 0; c < 4; ++c) {
    memFree(planes[c]);
    memFree(coefs[c]);
    planes[c] = nullptr;
    coefs[c] = nullptr;
    blocksPerLine[c] = blockLines[c] = 0;
  }
  memFree(line);
  line = nullptr;
}

// Forgets everything learnt from the previous pass, tables and markers included, since rewind
// parses the headers again from the first byte.
void DCTStream::resetAll() {
  freeBuffers();
  progressive = interleaved = frameSeen = false;
  imageWidth = imageHeight = 0;
  mcuWidth = mcuHeight = bufWidth = bufHeight = 0;
  for (Component &c : comps)
    c = Component();
  numComps = 0;
  colorXform = 0;
  gotJfif = gotAdobe = false;
  adobeTransform = 0;
  restartInterval = 0;
  std::memset(quantTables, 0, sizeof quantTables);
  std::memset(dcTables, 0, sizeof dcTables);
  std::memset(acTables, 0, sizeof acTables);
  numQuantTables = numDCTables = numACTables = 0;
  scanCompCount = 0;
  specStart = 0;
  specEnd = 63;
  approxHigh = approxLow = 0;
  frameMode = false;
  mcuRowsDecoded = rowInMcu = outRow = 0;
  outPos = outEnd = nullptr;
  restartCtr = 0;
  nextRestartMarker = 0xD0;
  eobRun = 0;
  resetBits();
}

// The source goes back first, then the state is cleared, then headers are read. In the direct path
// this stops right at the first scan's data, which fillLine decodes on demand.
void DCTStream::rewind() {
  source->rewind();
  resetAll();
  if (readHeader() != kHeaderScan || !setUpImage()) {
    // A failed header leaves the stream at its end.
    freeBuffers();
    outRow = imageHeight;
    return;
  }
  if (frameMode) {
    // Every scan goes into the coefficients; each MCU row is transformed when it is read.
    // A scan can walk every block with a few bytes, so their number is bounded.
    int scans = 0;
    // The first scan header has already been read above, so each turn decodes a scan and then
    // looks for the next header. An end marker, a bad header or the scan limit leaves the loop,
    // and the coefficients gathered so far are still output.
    do {
      if (++scans > DecoderLimits::kMaxJpegScans) {
        reportError(source->position(), "Bad DCT scan info block");
        break;
      }
      decodeScan();
    } while (readHeader() == kHeaderScan);
  }
}

// ---------------------------------------------------------------------------------------------
// Headers

int DCTStream::read8() {
  return source->readByte();
}

// Big-endian: bytes 01 2C give 300. The result is -1 if either byte is missing, which no valid
// value can equal, so callers test for a negative number.
int DCTStream::read16() {
  int hi = source->readByte();
  if (hi < 0) return -1;
  int lo = source->readByte();
  if (lo < 0) return -1;
  return (hi << 8) | lo;
}

// The next marker code: the one met inside entropy-coded data, or the byte after the next
// run of 0xFF bytes that is not a stuffed 0x00; -1 at the end of the data.
int DCTStream::readMarker() {
  // fillBits has already consumed this marker from the source; searching again would skip past it.
  // It is handed out once.
  if (pendingMarker >= 0) {
    int marker = pendingMarker;
    pendingMarker = -1;
    return marker;
  }
  // Whatever entropy-coded bits are still held lie before the marker searched for.
  bitBuf = 0;
  bitCount = 0;
  for (;;) {
    int c;
    // Bytes before an FF are dropped, and so are repeated FF bytes. From 12 FF 00 34 FF FF D9 the
    // pair FF 00 is passed over as data and D9 is returned.
    do {
      c = source->readByte();
    } while (c >= 0 && c != 0xFF);
    if (c < 0) return -1;
    do {
      c = source->readByte();
    } while (c == 0xFF);
    if (c < 0) return -1;
    if (c != 0x00) return c;
  }
}

// Consumes segments, storing tables and parameters in the members, until a scan header, the end of
// the image or a failure. On kHeaderScan the source stands at the first entropy-coded byte, so the
// caller must decode before reading anything else.
DCTStream::HeaderResult DCTStream::readHeader() {
  for (;;) {
    int marker = readMarker();
    bool ok = true;
    switch (marker) {
    case -1:
      reportError(source->position(), "Bad DCT header");
      return kHeaderFailed;
    case 0xD8: // SOI
      break;
    case 0xC0: // baseline and extended sequential
    case 0xC1:
      ok = readFrame(false);
      break;
    case 0xC2: // progressive
      ok = readFrame(true);
      break;
    case 0xC4:
      ok = readHuffmanTables();
      break;
    case 0xDB:
      ok = readQuantTables();
      break;
    case 0xDD:
      ok = readRestartInterval();
      break;
    case 0xE0:
      ok = readJfifMarker();
      break;
    case 0xEE:
      ok = readAdobeMarker();
      break;
    case 0xDA:
      return readScanInfo() ? kHeaderScan : kHeaderFailed;
    case 0xD9: // EOI
      return kHeaderEnd;
    default:
      // Codes from E0 up other than the two handled above carry nothing the decoder uses. Other
      // codes fail the header, including a restart marker met outside a scan.
      if (marker >= 0xE0) {
        ok = skipSegment();
      } else if (const char *kind = unsupportedFrameKind(marker)) {
        reportError(source->position(), "%s is not supported; the image is left out", kind);
        return kHeaderFailed;
      } else {
        reportError(source->position(), "Unknown DCT marker <%02x>", marker);
        return kHeaderFailed;
      }
      break;
    }
    if (!ok) return kHeaderFailed;
  }
}

// The length counts its own two bytes, hence the start at 2: a length of 16 skips 14 bytes, and
// one below 2 skips none.
bool DCTStream::skipSegment() {
  int length = read16();
  if (length < 0) return true; // the next marker read reports the end of the data
  for (int i = 2; i < length; ++i)
    if (source->readByte() < 0) break;
  return true;
}

bool DCTStream::readFrame(bool progressiveFrame) {
  // One frame per image: a second one would change the component layout that the buffers and
  // earlier scans depend on.
  if (frameSeen) {
    reportError(source->position(), "Bad DCT header");
    return false;
  }
  int length = read16();
  int precision = read8();
  int height = read16();
  int width = read16();
  int count = read8();
  if (count < 0) {
    reportError(source->position(), "Bad DCT header");
    return false;
  }
  if (count < 1 || count > 4) {
    reportError(source->position(), "Bad number of components in DCT stream");
    return false;
  }
  if (precision == 12 || precision == 16) {
    reportError(source->position(),
                "JPEG image with %d-bit samples is not supported; the image is left out",
                precision);
    return false;
  }
  if (precision != 8) {
    reportError(source->position(), "Bad DCT precision %d", precision);
    return false;
  }
  // comps is filled as the bytes arrive, but numComps, the size and frameSeen are set only at the
  // end, so a rejected frame does not count as seen.
  for (int i = 0; i < count; ++i) {
    int id = read8();
    int sampling = read8();
    int quant = read8();
    // quant is the last of the three bytes, so testing it catches data that ends within this
    // component.
    if (quant < 0) {
      reportError(source->position(), "Bad DCT header");
      return false;
    }
    comps[i].id = id;
    // High nibble horizontal, low nibble vertical: 21 hex means 2 across and 1 down. The range
    // check below also keeps zero out of the later divisions by these factors.
    comps[i].hSample = sampling >> 4;
    comps[i].vSample = sampling & 0x0F;
    comps[i].quantTable = quant;
    if (comps[i].hSample < 1 || comps[i].hSample > 4 || comps[i].vSample < 1 ||
        comps[i].vSample > 4 || quant > 3) {
      reportError(source->position(), "Bad DCT header");
      return false;
    }
  }
  if (width <= 0 || height <= 0) {
    reportError(source->position(), "Bad DCT header");
    return false;
  }
  // The fields read so far take 8 bytes plus 3 per component, 17 for three components; a longer
  // segment is skipped to its stated end.
  for (int i = 8 + 3 * count; i < length; ++i)
    if (source->readByte() < 0) break;
  numComps = count;
  imageWidth = width;
  imageHeight = height;
  progressive = progressiveFrame;
  frameSeen = true;
  return true;
}

// One segment may define several tables, each taking 17 + total bytes. A missing length makes the
// loop count negative, so nothing is read and the next marker search reports the end.
bool DCTStream::readHuffmanTables() {
  int length = read16() - 2;
  while (length > 0) {
    int index = read8();
    if (index < 0 || (index & 0x0F) > 3) {
      reportError(source->position(), "Bad DCT Huffman table");
      return false;
    }
    bool ac = (index & 0x10) != 0;
    index &= 0x0F;
    HuffmanTable &table = ac ? acTables[index] : dcTables[index];
    int counts[17] = {0};
    int total = 0;
    for (int len = 1; len <= 16; ++len) {
      counts[len] = read8();
      if (counts[len] < 0) {
        reportError(source->position(), "Bad DCT Huffman table");
        return false;
      }
      total += counts[len];
    }
    // Symbol positions are kept to 8 bits when decoding, so 256 is the most a table can hold. The
    // check comes before the symbols are stored.
    if (total > 256) {
      reportError(source->position(), "Bad DCT Huffman table");
      return false;
    }
    std::memset(&table, 0, sizeof table);
    for (int i = 0; i < total; ++i) {
      int symbol = read8();
      if (symbol < 0) {
        reportError(source->position(), "Bad DCT Huffman table");
        return false;
      }
      table.symbols[i] = static_cast<uint8_t>(symbol);
    }
    // Canonical codes: each length continues from the last code of the shorter ones.
    unsigned code = 0;
    int symbol = 0;
    // Example: one code of length 2 and two of length 3. Length 2 starts at 0, giving 00; then
    // code becomes (0 + 1) << 1 = 2, giving 010 and 011. firstSymbol, firstCode and codeCount let
    // decodeSymbol turn a code into a symbol position by subtraction.
    for (int len = 1; len <= 16; ++len) {
      table.firstSymbol[len] = static_cast<uint16_t>(symbol);
      table.firstCode[len] = static_cast<uint16_t>(code);
      table.codeCount[len] = static_cast<uint16_t>(counts[len]);
      if (len <= kLookupBits) {
        for (int i = 0; i < counts[len]; ++i) {
          unsigned c = code + static_cast<unsigned>(i);
          // A code that does not fit in len bits would index past the end of lookup.
          if (c >= (1u << len)) break;
          // A short code owns every lookup index that begins with it, so it fills 1 <<
          // (kLookupBits - len) entries. An entry packs length and symbol; as the length is at
          // least 1, zero is free to mean that no short code matches.
          unsigned first = c << (kLookupBits - len);
          for (unsigned j = 0; j < (1u << (kLookupBits - len)); ++j) {
            if (table.lookup[first + j] == 0)
              table.lookup[first + j] =
                  static_cast<uint16_t>((len << 8) | table.symbols[symbol + i]);
          }
        }
      }
      code = (code + static_cast<unsigned>(counts[len])) << 1;
      if (code > 0x1FFFF) code = 0x1FFFF; // an over-full table: later codes match nothing
      symbol += counts[len];
    }
    if (ac) {
      if (index >= numACTables) numACTables = index + 1;
    } else if (index >= numDCTables) {
      numDCTables = index + 1;
    }
    length -= 17 + total;
  }
  return true;
}

// Values arrive in zigzag order and are stored in natural order, so quant[i] lines up with coef[i]
// in the transforms. A table takes 65 bytes, or 129 with 16-bit values: a segment of length 132
// holds two 8-bit tables.
bool DCTStream::readQuantTables() {
  int length = read16();
  if (length < 3) return true;
  length -= 2;
  while (length > 0) {
    int index = read8();
    // At the end of the data index is -1 and so is precision, which the check below rejects before
    // the table is indexed.
    int precision = index >> 4;
    index &= 0x0F;
    if (precision > 1 || precision < 0 || index > 3) {
      reportError(source->position(), "Bad DCT quantization table");
      return false;
    }
    for (int i = 0; i < 64; ++i) {
      int v = precision ? read16() : read8();
      if (v < 0) {
        reportError(source->position(), "Bad DCT quantization table");
        return false;
      }
      quantTables[index][kZigzag[i]] = static_cast<uint16_t>(v);
    }
    // A later segment may redefine a table. Buffered images look tables up only when rows are
    // transformed, so they use the values in force after the last scan.
    if (index >= numQuantTables) numQuantTables = index + 1;
    length -= precision ? 129 : 65;
  }
  return true;
}

bool DCTStream::readRestartInterval() {
  if (read16() != 4) {
    reportError(source->position(), "Bad DCT restart interval");
    return false;
  }
  // Zero switches restarts off, as startMcu shows. A new interval takes effect when the next scan
  // copies it into restartCtr.
  int interval = read16();
  if (interval < 0) {
    reportError(source->position(), "Bad DCT restart interval");
    return false;
  }
  restartInterval = interval;
  return true;
}

bool DCTStream::readJfifMarker() {
  int length = read16();
  if (length < 0) {
    reportError(source->position(), "Bad DCT APP0 marker");
    return false;
  }
  length -= 2;
  // The identifier is compared with its terminating zero, all 5 bytes. Shorter segments are simply
  // read through. gotJfif matters only in setUpImage, where it overrules component ids that would
  // otherwise suggest RGB.
  if (length >= 5) {
    char id[5];
    for (char &c : id) {
      int v = read8();
      if (v < 0) {
        reportError(source->position(), "Bad DCT APP0 marker");
        return false;
      }
      c = static_cast<char>(v);
    }
    length -= 5;
    if (std::memcmp(id, "JFIF\0", 5) == 0) gotJfif = true;
  }
  for (; length > 0; --length) {
    if (read8() < 0) {
      reportError(source->position(), "Bad DCT APP0 marker");
      return false;
    }
  }
  return true;
}

bool DCTStream::readAdobeMarker() {
  int length = read16();
  // 14 is the two length bytes plus the 12 bytes read into id, whose last byte is the colour
  // transform code. Any further bytes are skipped after it is stored.
  if (length < 14) {
    reportError(source->position(), "Bad DCT Adobe APP14 marker");
    return false;
  }
  char id[12];
  for (char &c : id) {
    int v = read8();
    if (v < 0) {
      reportError(source->position(), "Bad DCT Adobe APP14 marker");
      return false;
    }
    c = static_cast<char>(v);
  }
  if (std::memcmp(id, "Adobe", 5) != 0) {
    reportError(source->position(), "Bad DCT Adobe APP14 marker");
    return false;
  }
  adobeTransform = static_cast<uint8_t>(id[11]);
  gotAdobe = true;
  for (int i = 14; i < length; ++i) {
    if (read8() < 0) {
      reportError(source->position(), "Bad DCT Adobe APP14 marker");
      return false;
    }
  }
  return true;
}

bool DCTStream::readScanInfo() {
  int length = read16();
  int count = read8();
  if (count < 1 || count > 4) {
    reportError(source->position(), "Bad number of components in DCT stream");
    return false;
  }
  // Two length bytes, the count, two bytes per component and three parameters: 12 for three
  // components.
  if (length != 6 + 2 * count) {
    reportError(source->position(), "Bad DCT scan info block");
    return false;
  }
  if (!frameSeen) {
    reportError(source->position(), "Bad DCT header");
    return false;
  }
  // Clears the flags of the previous scan; decodeScan relies on inScan marking only the components
  // of this one.
  for (int c = 0; c < numComps; ++c)
    comps[c].inScan = false;
  for (int i = 0; i < count; ++i) {
    int id = read8();
    int tables = read8();
    int match = -1;
    // The component at the same position is preferred to the first one with that id. If all three
    // components of a frame have id 1, the entries still select components 0, 1 and 2 instead of 0
    // three times.
    if (i < numComps && comps[i].id == id) {
      match = i;
    } else {
      for (int c = 0; c < numComps; ++c)
        if (comps[c].id == id) {
          match = c;
          break;
        }
    }
    if (id < 0 || match < 0) {
      reportError(source->position(), "Bad DCT component ID in scan info block");
      return false;
    }
    if (tables < 0 || (tables >> 4) > 3 || (tables & 0x0F) > 3) {
      reportError(source->position(), "Bad DCT scan info block");
      return false;
    }
    comps[match].inScan = true;
    comps[match].dcTable = tables >> 4;
    comps[match].acTable = tables & 0x0F;
  }
  int start = read8();
  int end = read8();
  int approx = read8();
  // Spectral selection within the 64 coefficients, approximation shifts that keep the
  // coefficients in an int, and a DC scan that holds only the DC coefficient.
  if (approx < 0 || start > 63 || end > 63 || (approx >> 4) > 13 || (approx & 0x0F) > 13 ||
      (progressive && (start > end || (start == 0 && end != 0)))) {
    reportError(source->position(), "Bad DCT scan info block");
    return false;
  }
  // Stored only after the checks: specStart and specEnd index kZigzag, and the approximation
  // values become shift counts in decodeProgressiveBlock.
  specStart = start;
  specEnd = end;
  approxHigh = approx >> 4;
  approxLow = approx & 0x0F;
  // Counted from the flags rather than taken from count, so a component listed twice counts once.
  // decodeScan needs this number to match the flags.
  scanCompCount = 0;
  for (int c = 0; c < numComps; ++c)
    if (comps[c].inScan) ++scanCompCount;
  interleaved = scanCompCount == numComps;
  return true;
}

// Derives the geometry from the frame and its first scan header, then allocates. Only rewind calls
// it, after resetAll has released the old buffers.
bool DCTStream::setUpImage() {
  // With a single component the MCU is one 8 by 8 block whatever factors the frame states; keeping
  // them would misplace the blocks.
  if (numComps == 1) comps[0].hSample = comps[0].vSample = 1;
  int hMax = 1, vMax = 1;
  for (int c = 0; c < numComps; ++c) {
    if (comps[c].hSample > hMax) hMax = comps[c].hSample;
    if (comps[c].vSample > vMax) vMax = comps[c].vSample;
  }
  mcuWidth = 8 * hMax;
  mcuHeight = 8 * vMax;
  // Rounds up to whole MCUs, since blocks are written in full. With an MCU of 16, a width of 100
  // gives 115 / 16 = 7 MCUs, or 112 pixels.
  int64_t wideBuf = (static_cast<int64_t>(imageWidth) + mcuWidth - 1) / mcuWidth * mcuWidth;
  int64_t highBuf = (static_cast<int64_t>(imageHeight) + mcuHeight - 1) / mcuHeight * mcuHeight;

  // An Adobe marker decides by its transform code. Without one, three components count as YCbCr
  // unless there is no JFIF marker and the ids are 82, 71, 66, the letters R, G, B; other
  // component counts are left unconverted.
  if (!gotAdobe) {
    colorXform =
        numComps == 3 && !(!gotJfif && comps[0].id == 82 && comps[1].id == 71 && comps[2].id == 66);
  } else {
    colorXform = adobeTransform != 0;
  }

  // Progressive images refine coefficients over several scans, and a scan lacking a component
  // cannot complete an MCU row, so both need storage for the whole frame. The choice is made once,
  // from the first scan, though interleaved changes with later ones.
  frameMode = progressive || !interleaved;
  // A plane holds one MCU row at the padded image width, for subsampled components too, because
  // their samples are repeated up to full size.
  int64_t planeBytes = wideBuf * mcuHeight;
  int64_t total = planeBytes * numComps + static_cast<int64_t>(imageWidth) * numComps;
  int64_t coefBytes[4] = {0, 0, 0, 0};
  if (frameMode) {
    for (int c = 0; c < numComps; ++c) {
      coefBytes[c] = (wideBuf / mcuWidth * comps[c].hSample) *
                     (highBuf / mcuHeight * comps[c].vSample) * 64 *
                     static_cast<int64_t>(sizeof(int));
      total += coefBytes[c];
    }
  }
  // Tested in 64 bits before the casts to int and before any allocation, so a huge stated size
  // fails here.
  if (total > DecoderLimits::maxSampleBytes() || total > INT_MAX) {
    reportError(source->position(), "Bad DCT header");
    return false;
  }
  bufWidth = static_cast<int>(wideBuf);
  bufHeight = static_cast<int>(highBuf);
  // Sampling factors that do not divide the largest ones leave samples no block covers.
  bool gaps = false;
  // Example: with a largest factor of 3 and a component factor of 2, the repeat count is 3 / 2 =
  // 1, so two blocks cover 16 of the MCU's 24 pixels. The plane is zeroed to give the other 8 a
  // defined value.
  for (int c = 0; c < numComps; ++c)
    gaps = gaps || hMax % comps[c].hSample != 0 || vMax % comps[c].vSample != 0;
  for (int c = 0; c < numComps; ++c) {
    planes[c] = static_cast<uint8_t *>(memAlloc(static_cast<int>(planeBytes)));
    if (gaps) std::memset(planes[c], 0, static_cast<size_t>(planeBytes));
    if (frameMode) {
      // Counts whole MCUs, padding included: a padded width of 112 with MCUs of 16 and a factor of
      // 2 gives 14 blocks.
      blocksPerLine[c] = bufWidth / mcuWidth * comps[c].hSample;
      blockLines[c] = bufHeight / mcuHeight * comps[c].vSample;
      coefs[c] = zeroedBlocks(static_cast<size_t>(coefBytes[c]));
    }
  }
  int64_t lineBytes = static_cast<int64_t>(imageWidth) * numComps;
  line = static_cast<uint8_t *>(memAlloc(static_cast<int>(lineBytes)));
  rowInMcu = mcuHeight; // the first read decodes the first MCU row
  resetBits();
  restartCtr = restartInterval;
  nextRestartMarker = 0xD0;
  eobRun = 0;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Entropy-coded data

void DCTStream::resetBits() {
  // Also forgets a parked marker, so a caller must have taken it with readMarker first. This is
  // the one place that lets decoding resume after inputFailed was set, apart from the
  // constructor's and rewind's use of it.
  bitBuf = 0;
  bitCount = 0;
  dataEnded = false;
  pendingMarker = -1;
  inputFailed = false;
}

// Loads whole bytes until 57 or more bits are held. A marker ends the data: it is kept for
// the next marker read.
void DCTStream::fillBits() {
  // The held bits sit at the top of bitBuf with zeros below them. Up to 56 bits leave room for one
  // more byte, and the decoders rely on the zeros when they peek past the end.
  while (bitCount <= 56 && !dataEnded) {
    int c = source->readByte();
    if (c < 0) {
      dataEnded = true;
      break;
    }
    if (c == 0xFF) {
      // FF followed by 00 is a data byte of FF: c still holds FF and falls through to be stored,
      // while the 00 is dropped.
      int next;
      do {
        next = source->readByte();
      } while (next == 0xFF);
      if (next != 0x00) {
        dataEnded = true;
        if (next >= 0) pendingMarker = next;
        break;
      }
    }
    // Places the byte just below the held bits: with 12 held, it is shifted left by 44.
    bitBuf |= static_cast<uint64_t>(c) << (56 - bitCount);
    bitCount += 8;
  }
}

// A read needed bits beyond the data: the data unit being read fails. A marker found there
// is reported and dropped.
bool DCTStream::inputEnded() {
  // Returns false so that bit readers can pass the result straight on. The failure is sticky:
  // later reads fail at once and the marker is reported a single time.
  if (!inputFailed && pendingMarker >= 0) {
    reportError(source->position(), "Bad DCT data: missing 00 after ff");
    pendingMarker = -1;
  }
  inputFailed = true;
  return false;
}

int DCTStream::decodeSymbol(const HuffmanTable &table) {
  if (inputFailed) return -1;
  // 16 is the longest code, so one refill is enough for a symbol. Near the end fewer bits may be
  // held, which is why each match compares its length with bitCount before consuming.
  if (bitCount < 16) fillBits();
  unsigned entry = table.lookup[bitBuf >> (64 - kLookupBits)];
  if (entry) {
    int length = static_cast<int>(entry >> 8);
    if (length > bitCount) {
      inputEnded();
      return -1;
    }
    bitBuf <<= length;
    bitCount -= length;
    return static_cast<int>(entry & 0xFF);
  }
  unsigned bits16 = static_cast<unsigned>(bitBuf >> 48);
  // Codes longer than the lookup width are tried by increasing length. The offset from the first
  // code of that length is also the offset from its first symbol: with first code 2, the code 3
  // picks the second symbol.
  for (int length = kLookupBits + 1; length <= 16; ++length) {
    unsigned code = bits16 >> (16 - length);
    unsigned offset = code - table.firstCode[length];
    if (code >= table.firstCode[length] && offset < table.codeCount[length]) {
      if (length > bitCount) {
        inputEnded();
        return -1;
      }
      bitBuf <<= length;
      bitCount -= length;
      return table.symbols[(table.firstSymbol[length] + offset) & 0xFF];
    }
  }
  // With fewer than 16 real bits the mismatch may come from the zeros below them, so this counts
  // as the end of the data and not as a bad code.
  if (bitCount < 16) {
    inputEnded();
    return -1;
  }
  reportError(source->position(), "Bad Huffman code in DCT stream");
  inputFailed = true;
  return -1;
}

// Reads a size-bit amplitude and extends its sign (T.81 F.2.2.1).
bool DCTStream::receiveExtend(int size, int *value) {
  // Size 0 consumes no bits and must return early, because the shift by 64 - size would be
  // undefined.
  if (size == 0) {
    *value = 0;
    return true;
  }
  if (inputFailed) return false;
  if (bitCount < size) {
    fillBits();
    if (bitCount < size) return inputEnded();
  }
  int v = static_cast<int>(bitBuf >> (64 - size));
  bitBuf <<= size;
  bitCount -= size;
  // A leading 0 bit means a negative value. For size 3, bits 101 stay 5, while 010 is 2, below 4,
  // and becomes 2 - 7 = -5.
  if (v < (1 << (size - 1))) v -= (1 << size) - 1;
  *value = v;
  return true;
}

bool DCTStream::readBit(int *bit) {
  if (inputFailed) return false;
  if (bitCount < 1) {
    fillBits();
    if (bitCount < 1) return inputEnded();
  }
  *bit = static_cast<int>(bitBuf >> 63);
  bitBuf <<= 1;
  --bitCount;
  return true;
}

// Handles a due restart marker before an MCU; false ends the scan.
bool DCTStream::startMcu() {
  if (restartInterval == 0) return true;
  // restartCtr counts the MCUs left in the interval. With an interval of 2 the third call finds 0
  // and expects a marker; a wrong or missing one ends the scan.
  if (restartCtr == 0) {
    int marker = readMarker();
    if (marker != nextRestartMarker) {
      reportError(source->position(), "Bad DCT data: incorrect restart marker");
      return false;
    }
    // Restart markers cycle through D0 to D7, so a lost interval shows up as the wrong number.
    nextRestartMarker = nextRestartMarker == 0xD7 ? 0xD0 : nextRestartMarker + 1;
    // Intervals are coded independently: leftover bits, DC predictions and a pending end-of-band
    // run must not carry over. readMarker has already taken the marker, so the reset loses
    // nothing.
    resetBits();
    restartCtr = restartInterval;
    for (Component &c : comps)
      c.prevDC = 0;
    eobRun = 0;
  }
  --restartCtr;
  return true;
}

bool DCTStream::decodeSequentialBlock(Component &comp, int coef[64], bool *acZero,
                                      const uint16_t *quant, bool *wide) {
  *acZero = true;
  std::memset(coef, 0, 64 * sizeof(int));
  // With a table the coefficients are stored dequantised; wide tells that one of them is
  // too large for the int transform.
  auto put = [&](int pos, int value) {
    if (!quant) {
      coef[pos] = value;
      return;
    }
    // 64 bits because a prediction of 65536 times a quantiser of 65535 does not fit in an int.
    int64_t v = static_cast<int64_t>(value) * quant[pos];
    if (v > kIntTransformRange || v < -kIntTransformRange) {
      *wide = true;
      v = v > kMaxDequantized ? kMaxDequantized : v < -kMaxDequantized ? -kMaxDequantized : v;
    }
    coef[pos] = static_cast<int>(v);
  };
  if (quant) *wide = false;
  int size = decodeSymbol(dcTables[comp.dcTable]);
  if (size < 0) return false;
  // receiveExtend handles amplitudes of at most 16 bits, while a table in the data may name any
  // symbol up to 255.
  if (size > 16) {
    reportError(source->position(), "Bad Huffman code in DCT stream");
    inputFailed = true;
    return false;
  }
  int diff;
  if (!receiveExtend(size, &diff)) return false;
  // DC values are coded as differences from the previous block of the same component, so prevDC
  // must be updated in decoding order. Clamping it stops damaged data from growing the sum without
  // limit.
  int dc = comp.prevDC + diff;
  comp.prevDC = dc > kMaxPrediction ? kMaxPrediction : dc < -kMaxPrediction ? -kMaxPrediction : dc;
  put(0, comp.prevDC);
  const HuffmanTable &ac = acTables[comp.acTable];
  for (int k = 1; k < 64;) {
    int symbol = decodeSymbol(ac);
    if (symbol < 0) return false;
    // High nibble: zeros to skip; low nibble: amplitude bits. At k = 1, symbol 23 hex skips two,
    // reads 3 bits, stores the value at k = 3 and continues at 4. Symbol F0 skips sixteen and 00
    // ends the block.
    int run = symbol >> 4, bits = symbol & 0x0F;
    if (bits == 0) {
      if (run == 15) {
        k += 16;
        continue;
      }
      if (run == 0) break;
    }
    k += run;
    int value;
    if (!receiveExtend(bits, &value)) return false;
    // A run can carry k past 63. The amplitude bits have been consumed by then, but the value is
    // dropped, since kZigzag has 64 entries.
    if (k < 64 && value) {
      put(kZigzag[k], value);
      *acZero = false;
    }
    ++k;
  }
  return true;
}

// One data unit of a progressive scan (T.81 annex G), refining the coefficients in coef.
bool DCTStream::decodeProgressiveBlock(Component &comp, int16_t coef[64]) {
  int bit;
  if (specStart == 0) {
    if (approxHigh == 0) {
      int size = decodeSymbol(dcTables[comp.dcTable]);
      if (size < 0) return false;
      if (size > 16) {
        reportError(source->position(), "Bad Huffman code in DCT stream");
        inputFailed = true;
        return false;
      }
      int diff;
      if (!receiveExtend(size, &diff)) return false;
      int dc = comp.prevDC + diff;
      comp.prevDC = dc > kMaxPrediction    ? kMaxPrediction
                    : dc < -kMaxPrediction ? -kMaxPrediction
                                           : dc;
      // Multiplies instead of shifting because the prediction may be negative. With approxLow 1, a
      // prediction of 25 is stored as 50.
      coef[0] = clampCoefficient(coef[0] + static_cast<int64_t>(comp.prevDC) * (1 << approxLow));
    } else {
      if (!readBit(&bit)) return false;
      // Adding is right for negative values too: -3 is first sent as -2, stored as -4 with
      // approxLow 1, and the bit then brings it to -3.
      if (bit) coef[0] = clampCoefficient(coef[0] + static_cast<int64_t>(1 << approxLow));
    }
    return true;
  }

  const int step = 1 << approxLow;
  // A correction bit makes a non-zero coefficient one step larger in magnitude.
  auto correct = [&](int16_t &c) -> bool {
    if (!readBit(&bit)) return false;
    if (bit)
      c = clampCoefficient(c >= 0 ? static_cast<int64_t>(c) + step
                                  : static_cast<int64_t>(c) - step);
    return true;
  };

  int k = specStart;
  // An earlier block announced that this one has no new coefficients. Those already non-zero still
  // have a correction bit each in the data, which must be read to stay in step; zero ones have
  // none.
  if (eobRun > 0) {
    for (; k <= specEnd; ++k)
      if (coef[kZigzag[k]] != 0 && !correct(coef[kZigzag[k]])) return false;
    --eobRun;
    return true;
  }
  const HuffmanTable &ac = acTables[comp.acTable];
  while (k <= specEnd) {
    int symbol = decodeSymbol(ac);
    if (symbol < 0) return false;
    int run = symbol >> 4, bits = symbol & 0x0F;
    if (bits == 0 && run < 15) {
      // end of band: this block and 2^run - 1 plus the extra bits more
      eobRun = 1 << run;
      // With run 3 and extra bits 101 the count is 8 + 5 = 13 blocks including this one, so 12
      // remain after the decrement. Run 0 has no extra bits and would make the shift below
      // undefined.
      if (run > 0) {
        int extra;
        if (inputFailed) return false;
        if (bitCount < run) fillBits();
        if (bitCount < run) return inputEnded();
        extra = static_cast<int>(bitBuf >> (64 - run));
        bitBuf <<= run;
        bitCount -= run;
        eobRun += extra;
      }
      for (; k <= specEnd; ++k)
        if (coef[kZigzag[k]] != 0 && !correct(coef[kZigzag[k]])) return false;
      --eobRun;
      return true;
    }
    if (bits == 0) {
      // ZRL: sixteen zero coefficients pass
      int zeros = 16;
      // Only coefficients that are still zero count towards the sixteen; non-zero ones on the way
      // take their correction bits.
      for (; k <= specEnd && zeros > 0; ++k) {
        int16_t &c = coef[kZigzag[k]];
        if (c != 0) {
          if (!correct(c)) return false;
        } else {
          --zeros;
        }
      }
      continue;
    }
    // The amplitude is read before the walk because it precedes the correction bits in the data.
    int value;
    if (!receiveExtend(bits, &value)) return false;
    // Example with run 1 over the coefficients 5, 0, 0: the 5 is corrected, the first zero uses up
    // the run and the second takes the new value. k then moves past it for the next symbol.
    for (; k <= specEnd; ++k) {
      int16_t &c = coef[kZigzag[k]];
      if (c != 0) {
        if (!correct(c)) return false;
      } else if (run == 0) {
        c = clampCoefficient(static_cast<int64_t>(value) * step);
        ++k;
        break;
      } else {
        --run;
      }
    }
  }
  return true;
}

// Decodes one MCU row of an interleaved sequential scan into the row buffers.
bool DCTStream::decodeMcuRow() {
  int coef[64];
  uint8_t samples[64];
  int hMax = mcuWidth / 8, vMax = mcuHeight / 8;
  for (int x0 = 0; x0 < bufWidth; x0 += mcuWidth) {
    if (!startMcu()) return false;
    for (int c = 0; c < numComps; ++c) {
      Component &comp = comps[c];
      // Repeat counts that bring a subsampled component to full size: with a largest factor of 2,
      // a component of factor 1 has each sample doubled.
      int rx = hMax / comp.hSample, ry = vMax / comp.vSample;
      for (int v = 0; v < comp.vSample; ++v) {
        for (int h = 0; h < comp.hSample; ++h) {
          bool acZero, wide;
          if (!decodeSequentialBlock(comp, coef, &acZero, quantTables[comp.quantTable], &wide))
            return false;
          // Block (h, v) of the MCU starts 8 * ry rows down per v and 8 * rx pixels right per h.
          // Planes hold a single MCU row, so the vertical offset ignores how far down the image
          // this is.
          uint8_t *dst = planes[c] + v * 8 * ry * bufWidth + x0 + h * 8 * rx;
          if (rx == 1 && ry == 1) {
            transformDequantized(coef, acZero, wide, dst, bufWidth);
          } else {
            transformDequantized(coef, acZero, wide, samples, 8);
            placeBlock(samples, dst, bufWidth, rx, ry);
          }
        }
      }
    }
  }
  // Reached only if every MCU was decoded; a failure leaves the count alone, and fillLine then
  // ends the image.
  ++mcuRowsDecoded;
  return true;
}

void DCTStream::readTrailer() {
  // A missing end marker is reported but changes nothing, as all rows are decoded by now.
  if (readMarker() != 0xD9) reportError(source->position(), "Bad DCT trailer");
}

// Reads one scan into the frame buffers; a failure stops the scan.
void DCTStream::decodeScan() {
  // Each scan starts with fresh bits, predictions and restart count. The scan header has just been
  // read, so no parked marker is lost.
  resetBits();
  restartCtr = restartInterval;
  nextRestartMarker = 0xD0;
  eobRun = 0;
  for (Component &c : comps)
    c.prevDC = 0;
  int hMax = mcuWidth / 8, vMax = mcuHeight / 8;
  // A scan of one component has one block per MCU and omits the padding blocks. For a width of 100
  // with factor 2 of 2, it codes 107 / 8 = 13 blocks per line while 14 are stored, so the stored
  // grid must not drive this loop.
  if (scanCompCount == 1) {
    int c = 0;
    while (!comps[c].inScan)
      ++c;
    const Component &comp = comps[c];
    // The component's own block grid (T.81 A.2.2).
    int64_t compWidth = (static_cast<int64_t>(imageWidth) * comp.hSample + hMax - 1) / hMax;
    int64_t compHeight = (static_cast<int64_t>(imageHeight) * comp.vSample + vMax - 1) / vMax;
    int blocksWide = static_cast<int>((compWidth + 7) / 8);
    int blocksHigh = static_cast<int>((compHeight + 7) / 8);
    for (int by = 0; by < blocksHigh; ++by)
      for (int bx = 0; bx < blocksWide; ++bx)
        if (!startMcu() || !decodeFrameBlock(c, bx, by)) return;
    return;
  }
  // With several components the blocks come MCU by MCU, padding included, even when the scan
  // covers only some of the components.
  for (int my = 0; my < bufHeight / mcuHeight; ++my) {
    for (int mx = 0; mx < bufWidth / mcuWidth; ++mx) {
      if (!startMcu()) return;
      for (int c = 0; c < numComps; ++c) {
        const Component &comp = comps[c];
        if (!comp.inScan) continue;
        for (int v = 0; v < comp.vSample; ++v)
          for (int h = 0; h < comp.hSample; ++h)
            if (!decodeFrameBlock(c, mx * comp.hSample + h, my * comp.vSample + v)) return;
      }
    }
  }
}

// Decodes the data unit at block (bx, by) of component c into its coefficients.
bool DCTStream::decodeFrameBlock(int c, int bx, int by) {
  Component &comp = comps[c];
  int16_t scratch[64];
  int16_t *coef = scratch;
  // A block outside the stored grid is still decoded, into scratch, so that the bits after it are
  // read from the right place.
  if (bx < blocksPerLine[c] && by < blockLines[c]) {
    coef = coefs[c] + (static_cast<int64_t>(by) * blocksPerLine[c] + bx) * 64;
  } else {
    std::memset(scratch, 0, sizeof scratch);
  }
  if (progressive) return decodeProgressiveBlock(comp, coef);
  int values[64];
  bool acZero;
  // No quantiser is passed, so raw values are stored and transformMcuRow dequantises them. After a
  // failure the part decoded so far is kept and the scan ends.
  bool ok = decodeSequentialBlock(comp, values, &acZero);
  for (int i = 0; i < 64; ++i)
    coef[i] = clampCoefficient(values[i]);
  return ok;
}

// Turns the coefficients of one MCU row of every component into samples in the planes.
void DCTStream::transformMcuRow(int mcuRow) {
  int hMax = mcuWidth / 8, vMax = mcuHeight / 8;
  uint8_t samples[64];
  for (int c = 0; c < numComps; ++c) {
    const Component &comp = comps[c];
    int rx = hMax / comp.hSample, ry = vMax / comp.vSample;
    for (int v = 0; v < comp.vSample; ++v) {
      int by = mcuRow * comp.vSample + v;
      const int16_t *block = coefs[c] + static_cast<int64_t>(by) * blocksPerLine[c] * 64;
      uint8_t *rows = planes[c] + static_cast<int64_t>(v) * 8 * ry * bufWidth;
      for (int bx = 0; bx < blocksPerLine[c]; ++bx, block += 64) {
        // Converts a block column to pixels. With a factor of 2, an MCU width of 16 and rx 1,
        // block 5 starts at 2 * 16 + 1 * 8 = 40.
        int x0 = (bx / comp.hSample) * mcuWidth + (bx % comp.hSample) * 8 * rx;
        // The OR of the coefficients after the first is zero only if all of them are, which allows
        // the flat-block shortcut.
        int ac = 0;
        for (int i = 1; i < 64; ++i)
          ac |= block[i];
        inverseTransform(block, quantTables[comp.quantTable], samples, ac == 0);
        placeBlock(samples, rows + x0, bufWidth, rx, ry);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Output

bool DCTStream::fillLine() {
  // A null line or an exhausted row count means the end. Failures elsewhere set outRow to
  // imageHeight to arrive here.
  if (outRow >= imageHeight || !line) return false;
  // The planes are used up, so the next MCU row replaces them. setUpImage starts rowInMcu at
  // mcuHeight, which makes the first call come through here as well.
  if (rowInMcu >= mcuHeight) {
    if (frameMode) {
      transformMcuRow(mcuRowsDecoded++);
    } else {
      if (!decodeMcuRow()) {
        outRow = imageHeight;
        return false;
      }
      // The rows decoded now cover the image height, so what follows in the source should be the
      // end marker.
      if (static_cast<int64_t>(mcuRowsDecoded) * mcuHeight >= imageHeight) readTrailer();
    }
    rowInMcu = 0;
  }
  int64_t rowIndex = rowInMcu++;
  const uint8_t *p[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int c = 0; c < numComps; ++c)
    p[c] = planes[c] + rowIndex * bufWidth;
  uint8_t *dst = line;
  const int w = imageWidth;
  if (colorXform && (numComps == 3 || numComps == 4)) {
    // YCbCr to RGB; YCCK to CMYK (RGB inverted) with K unchanged
    const uint8_t *table = clipTable();
    const ColorTables &ct = colorTables();
    const uint8_t *y = p[0], *cb = p[1], *cr = p[2];
    if (numComps == 3) {
      for (int x = 0; x < w; ++x, dst += 3) {
        int yy = y[x] << 16;
        // No explicit clipping is needed: 8-bit samples give indexes between about -227 and 480,
        // within the -256 to 511 that the table covers.
        dst[0] = table[(yy + ct.crToR[cr[x]]) >> 16];
        dst[1] = table[(yy + ct.cbToG[cb[x]] + ct.crToG[cr[x]]) >> 16];
        dst[2] = table[(yy + ct.cbToB[cb[x]]) >> 16];
      }
    } else {
      for (int x = 0; x < w; ++x, dst += 4) {
        int yy = y[x] << 16;
        // The inks are the complement of the converted colour: a red of 240 gives 15 here.
        dst[0] = static_cast<uint8_t>(255 - table[(yy + ct.crToR[cr[x]]) >> 16]);
        dst[1] = static_cast<uint8_t>(255 - table[(yy + ct.cbToG[cb[x]] + ct.crToG[cr[x]]) >> 16]);
        dst[2] = static_cast<uint8_t>(255 - table[(yy + ct.cbToB[cb[x]]) >> 16]);
        dst[3] = p[3][x];
      }
    }
  } else if (numComps == 1) {
    std::memcpy(dst, p[0], static_cast<size_t>(w));
  } else {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < numComps; ++c)
        *dst++ = p[c][x];
  }
  ++outRow;
  outPos = line;
  // Only imageWidth pixels are exposed; the padding columns of the planes are not copied into
  // line.
  outEnd = line + static_cast<int64_t>(w) * numComps;
  return true;
}

// Refills when the line is used up, so a peek (consume false) may decode a whole MCU row. It
// leaves outPos in place, and the next call returns the same byte; -1 marks the end.
int DCTStream::nextByte(bool consume) {
  if (outPos >= outEnd && !fillLine()) return -1;
  return consume ? *outPos++ : *outPos;
}

ByteString *DCTStream::psFilterText(int psLevel, const char *indent) {
  if (psLevel < kFirstLevel2Code) return nullptr;
  // The source's text comes first, so the filters appear in the order the data pass through them.
  // A null from the source means the chain cannot be expressed, and it is passed on.
  ByteString *text = source->psFilterText(psLevel, indent);
  if (!text) return nullptr;
  text->appendCString(indent);
  text->appendCString("<< >> /DCTDecode filter\n");
  return text;
}

bool DCTStream::isBinaryData(bool) {
  return source->isBinaryData(true);
}
