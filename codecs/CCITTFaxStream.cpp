#include "codecs/CCITTFaxStream.h"

#include "base/ErrorReport.h"
#include "codecs/DecoderLimits.h"
#include "pdf/ByteString.h"
#include "pdf/Memory.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// PostScript level codes 0 and 1 are language level 1, which has no CCITTFaxDecode filter.
constexpr int kFirstLevel2Code = 2;

// A run is summed from make-up codes; past this it only grows further by saturating, so a
// stream of make-up codes cannot overflow the positions.
constexpr int kMaxRun = 1 << 20;

enum TwoDimMode {
  kPass,
  kHorizontal,
  kVertical0,
  kVerticalR1,
  kVerticalR2,
  kVerticalR3,
  kVerticalL1,
  kVerticalL2,
  kVerticalL3
};

struct Code {
  uint16_t bits;  // the code, right-aligned
  uint8_t length; // in bits
  int16_t value;  // run length or mode
};

// ITU-T T.4 two-dimensional mode codes.
constexpr Code kTwoDimCodes[] = {
    {0x1, 4, kPass},       {0x1, 3, kHorizontal}, {0x1, 1, kVertical0},
    {0x3, 3, kVerticalR1}, {0x3, 6, kVerticalR2}, {0x3, 7, kVerticalR3},
    {0x2, 3, kVerticalL1}, {0x2, 6, kVerticalL2}, {0x2, 7, kVerticalL3},
};

// ITU-T T.4 white terminating and make-up codes.
constexpr Code kWhiteCodes[] = {
    {0x35, 8, 0},    {0x07, 6, 1},    {0x07, 4, 2},    {0x08, 4, 3},    {0x0b, 4, 4},
    {0x0c, 4, 5},    {0x0e, 4, 6},    {0x0f, 4, 7},    {0x13, 5, 8},    {0x14, 5, 9},
    {0x07, 5, 10},   {0x08, 5, 11},   {0x08, 6, 12},   {0x03, 6, 13},   {0x34, 6, 14},
    {0x35, 6, 15},   {0x2a, 6, 16},   {0x2b, 6, 17},   {0x27, 7, 18},   {0x0c, 7, 19},
    {0x08, 7, 20},   {0x17, 7, 21},   {0x03, 7, 22},   {0x04, 7, 23},   {0x28, 7, 24},
    {0x2b, 7, 25},   {0x13, 7, 26},   {0x24, 7, 27},   {0x18, 7, 28},   {0x02, 8, 29},
    {0x03, 8, 30},   {0x1a, 8, 31},   {0x1b, 8, 32},   {0x12, 8, 33},   {0x13, 8, 34},
    {0x14, 8, 35},   {0x15, 8, 36},   {0x16, 8, 37},   {0x17, 8, 38},   {0x28, 8, 39},
    {0x29, 8, 40},   {0x2a, 8, 41},   {0x2b, 8, 42},   {0x2c, 8, 43},   {0x2d, 8, 44},
    {0x04, 8, 45},   {0x05, 8, 46},   {0x0a, 8, 47},   {0x0b, 8, 48},   {0x52, 8, 49},
    {0x53, 8, 50},   {0x54, 8, 51},   {0x55, 8, 52},   {0x24, 8, 53},   {0x25, 8, 54},
    {0x58, 8, 55},   {0x59, 8, 56},   {0x5a, 8, 57},   {0x5b, 8, 58},   {0x4a, 8, 59},
    {0x4b, 8, 60},   {0x32, 8, 61},   {0x33, 8, 62},   {0x34, 8, 63},   {0x1b, 5, 64},
    {0x12, 5, 128},  {0x17, 6, 192},  {0x37, 7, 256},  {0x36, 8, 320},  {0x37, 8, 384},
    {0x64, 8, 448},  {0x65, 8, 512},  {0x68, 8, 576},  {0x67, 8, 640},  {0xcc, 9, 704},
    {0xcd, 9, 768},  {0xd2, 9, 832},  {0xd3, 9, 896},  {0xd4, 9, 960},  {0xd5, 9, 1024},
    {0xd6, 9, 1088}, {0xd7, 9, 1152}, {0xd8, 9, 1216}, {0xd9, 9, 1280}, {0xda, 9, 1344},
    {0xdb, 9, 1408}, {0x98, 9, 1472}, {0x99, 9, 1536}, {0x9a, 9, 1600}, {0x18, 6, 1664},
    {0x9b, 9, 1728},
};

// ITU-T T.4 black terminating and make-up codes.
constexpr Code kBlackCodes[] = {
    {0x37, 10, 0},    {0x02, 3, 1},     {0x03, 2, 2},     {0x02, 2, 3},     {0x03, 3, 4},
    {0x03, 4, 5},     {0x02, 4, 6},     {0x03, 5, 7},     {0x05, 6, 8},     {0x04, 6, 9},
    {0x04, 7, 10},    {0x05, 7, 11},    {0x07, 7, 12},    {0x04, 8, 13},    {0x07, 8, 14},
    {0x18, 9, 15},    {0x17, 10, 16},   {0x18, 10, 17},   {0x08, 10, 18},   {0x67, 11, 19},
    {0x68, 11, 20},   {0x6c, 11, 21},   {0x37, 11, 22},   {0x28, 11, 23},   {0x17, 11, 24},
    {0x18, 11, 25},   {0xca, 12, 26},   {0xcb, 12, 27},   {0xcc, 12, 28},   {0xcd, 12, 29},
    {0x68, 12, 30},   {0x69, 12, 31},   {0x6a, 12, 32},   {0x6b, 12, 33},   {0xd2, 12, 34},
    {0xd3, 12, 35},   {0xd4, 12, 36},   {0xd5, 12, 37},   {0xd6, 12, 38},   {0xd7, 12, 39},
    {0x6c, 12, 40},   {0x6d, 12, 41},   {0xda, 12, 42},   {0xdb, 12, 43},   {0x54, 12, 44},
    {0x55, 12, 45},   {0x56, 12, 46},   {0x57, 12, 47},   {0x64, 12, 48},   {0x65, 12, 49},
    {0x52, 12, 50},   {0x53, 12, 51},   {0x24, 12, 52},   {0x37, 12, 53},   {0x38, 12, 54},
    {0x27, 12, 55},   {0x28, 12, 56},   {0x58, 12, 57},   {0x59, 12, 58},   {0x2b, 12, 59},
    {0x2c, 12, 60},   {0x5a, 12, 61},   {0x66, 12, 62},   {0x67, 12, 63},   {0x0f, 10, 64},
    {0xc8, 12, 128},  {0xc9, 12, 192},  {0x5b, 12, 256},  {0x33, 12, 320},  {0x34, 12, 384},
    {0x35, 12, 448},  {0x6c, 13, 512},  {0x6d, 13, 576},  {0x4a, 13, 640},  {0x4b, 13, 704},
    {0x4c, 13, 768},  {0x4d, 13, 832},  {0x72, 13, 896},  {0x73, 13, 960},  {0x74, 13, 1024},
    {0x75, 13, 1088}, {0x76, 13, 1152}, {0x77, 13, 1216}, {0x52, 13, 1280}, {0x53, 13, 1344},
    {0x54, 13, 1408}, {0x55, 13, 1472}, {0x5a, 13, 1536}, {0x5b, 13, 1600}, {0x64, 13, 1664},
    {0x65, 13, 1728},
};

// ITU-T T.4 extended make-up codes, shared by both colours.
constexpr Code kExtendedCodes[] = {
    {0x08, 11, 1792}, {0x0c, 11, 1856}, {0x0d, 11, 1920}, {0x12, 12, 1984}, {0x13, 12, 2048},
    {0x14, 12, 2112}, {0x15, 12, 2176}, {0x16, 12, 2240}, {0x17, 12, 2304}, {0x1c, 12, 2368},
    {0x1d, 12, 2432}, {0x1e, 12, 2496}, {0x1f, 12, 2560},
};

constexpr int kTwoDimWindow = 7;
constexpr int kWhiteWindow = 12;
constexpr int kBlackWindow = 13;
constexpr int kEndOfLine = 0x001; // twelve bits

struct Entry {
  uint8_t length = 0; // 0: no code starts with these bits
  int16_t value = 0;
};

// Tables indexed by a whole window of bits: each code fills every entry it prefixes.
struct CodeTables {
  Entry twoDim[1 << kTwoDimWindow];
  Entry white[1 << kWhiteWindow];
  Entry black[1 << kBlackWindow];

  CodeTables() {
    fill(twoDim, kTwoDimWindow, kTwoDimCodes, std::size(kTwoDimCodes));
    fill(white, kWhiteWindow, kWhiteCodes, std::size(kWhiteCodes));
    fill(white, kWhiteWindow, kExtendedCodes, std::size(kExtendedCodes));
    fill(black, kBlackWindow, kBlackCodes, std::size(kBlackCodes));
    fill(black, kBlackWindow, kExtendedCodes, std::size(kExtendedCodes));
  }

  static void fill(Entry *table, int window, const Code *codes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      int shift = window - codes[i].length;
      int first = codes[i].bits << shift;
      for (int j = 0; j < (1 << shift); ++j) {
        table[first + j].length = codes[i].length;
        table[first + j].value = codes[i].value;
      }
    }
  }
};

// Built by the first fax decoder, not at program start.
const CodeTables &codeTables() {
  static const CodeTables tables;
  return tables;
}

// The lengths tried, in order, when codes are looked up by growing length.
constexpr uint8_t kTwoDimLengths[] = {1, 2, 3, 4, 5, 6, 7};
constexpr uint8_t kWhiteLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};
// Black codes of 7 to 12 bits that do not begin with six zeros, then those that do.
constexpr uint8_t kBlackLengths[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 10, 11, 12, 13};
constexpr int kBlackLongFrom = 11; // index in kBlackLengths of the first six-zero try
constexpr int kBlackShortFrom = 5; // index of the first 7-bit try

void appendNumber(ByteString *text, const char *before, int value) {
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  text->appendCString(before);
  text->appendBytes(digits, static_cast<int>(result.ptr - digits));
  text->appendChar(' ');
}

} // namespace

CCITTFaxStream::CCITTFaxStream(Stream *sourceA, int kA, bool endOfLineA, bool encodedByteAlignA,
                               int columnsA, int rowsA, bool endOfBlockA, bool blackIs1A)
    : FilterStream(sourceA), encoding(kA), eol(endOfLineA), byteAlign(encodedByteAlignA),
      cols(columnsA), rowCount(rowsA), eob(endOfBlockA), black(blackIs1A) {
  if (cols < 1) cols = 1;
  if (cols > 0x7FFFFFFB) cols = 0x7FFFFFFB;
  if (cols > DecoderLimits::kMaxFaxColumns) {
    reportError(source->position(), "CCITTFax columns too large (%d)", cols);
    refused = true;
  } else {
    // A valid row has at most columns + 1 changing elements; room for the closing column
    // count and the two entries that follow a reference line.
    lineCapacity = cols + 4;
    refLine = static_cast<int *>(memAllocArray(lineCapacity, sizeof(int)));
    codingLine = static_cast<int *>(memAllocArray(lineCapacity, sizeof(int)));
    rowByteCount = (cols + 7) / 8;
    rowBytes = static_cast<uint8_t *>(memAlloc(rowByteCount));
  }
  (void)codeTables();
  resetState();
}

CCITTFaxStream::~CCITTFaxStream() {
  memFree(refLine);
  memFree(codingLine);
  memFree(rowBytes);
  delete source;
}

void CCITTFaxStream::resetState() {
  endOfData = refused;
  headerPending = !refused;
  row = 0;
  nextTwoDim = encoding < 0;
  bitBuffer = 0;
  bitCount = 0;
  sourceDone = false;
  outPos = outEnd = nullptr;
  if (codingLine) {
    codingLine[0] = cols;
    codingCount = 1;
  }
}

void CCITTFaxStream::rewind() {
  source->rewind();
  resetState();
  if (headerPending) readLeadingCodes();
}

// Fill bits, an optional end-of-line and, in mixed mode, the first row's tag bit.
void CCITTFaxStream::readLeadingCodes() {
  headerPending = false;
  int code;
  while ((code = peekBits(12)) == 0)
    dropBits(1);
  if (code == kEndOfLine) dropBits(12);
  if (encoding > 0 && (code = peekBits(1)) >= 0) {
    nextTwoDim = code == 0;
    dropBits(1);
  }
}

void CCITTFaxStream::fillBits() {
  while (bitCount <= 56 && !sourceDone) {
    int c = source->readByte();
    if (c < 0) {
      sourceDone = true;
      break;
    }
    bitBuffer = (bitBuffer << 8) | static_cast<uint64_t>(c);
    bitCount += 8;
  }
}

int CCITTFaxStream::peekBitsSlow(int n) {
  fillBits();
  uint32_t mask = (1u << n) - 1;
  if (bitCount >= n) return static_cast<int>((bitBuffer >> (bitCount - n)) & mask);
  if (bitCount == 0) return -1;
  return static_cast<int>((bitBuffer << (n - bitCount)) & mask);
}

int CCITTFaxStream::nextByte(bool consume) {
  if (outPos >= outEnd) {
    if (!decodeRow()) return -1;
  }
  return consume ? *outPos++ : *outPos;
}

// Two-dimensional mode code, or -1 at the end of the data or on a code that is not one.
int CCITTFaxStream::readTwoDimCode() {
  const Entry *table = codeTables().twoDim;
  if (eob && bitCount >= kTwoDimWindow) {
    const Entry &e = table[(bitBuffer >> (bitCount - kTwoDimWindow)) & 0x7F];
    if (e.length > 0) {
      bitCount -= e.length;
      return e.value;
    }
  }
  int window = 0;
  if (eob) {
    window = peekBits(kTwoDimWindow);
    if (window < 0) return -1;
    const Entry &e = table[window];
    if (e.length > 0) {
      dropBits(e.length);
      return e.value;
    }
  } else {
    for (int n : kTwoDimLengths) {
      window = peekBits(n);
      if (window < 0) return -1;
      const Entry &e = table[window << (kTwoDimWindow - n)];
      if (e.length == n) {
        dropBits(n);
        return e.value;
      }
    }
  }
  reportError(source->position(), "Bad two dim code (%04x) in CCITTFax stream", window);
  return -1;
}

// One white or black code: its run, 1 after a bad code (one bit dropped), -1 at the end.
int CCITTFaxStream::readCode(bool white) {
  const CodeTables &tables = codeTables();
  const Entry *table = white ? tables.white : tables.black;
  int windowBits = white ? kWhiteWindow : kBlackWindow;
  int window = 0;
  if (eob) {
    window = peekBits(windowBits);
    if (window < 0) return -1;
    const Entry &e = table[window];
    if (e.length > 0) {
      dropBits(e.length);
      return e.value;
    }
  } else {
    const uint8_t *lengths = white ? kWhiteLengths : kBlackLengths;
    int count = white ? static_cast<int>(std::size(kWhiteLengths))
                      : static_cast<int>(std::size(kBlackLengths));
    for (int i = 0; i < count; ++i) {
      int n = lengths[i];
      window = peekBits(n);
      if (window < 0) return -1;
      const Entry &e = table[window << (windowBits - n)];
      if (e.length != n) continue;
      if (!white && i >= kBlackShortFrom) {
        // Codes beginning with six zeros are taken only by the last tries.
        bool sixZeros = (window >> (n - 6)) == 0;
        if (sixZeros != (i >= kBlackLongFrom)) continue;
      }
      dropBits(n);
      return e.value;
    }
  }
  reportError(source->position(),
              white ? "Bad white code (%04x) in CCITTFax stream"
                    : "Bad black code (%04x) in CCITTFax stream",
              window);
  rowDamaged = true;
  dropBits(1);
  return 1;
}

int CCITTFaxStream::readWhiteRun() {
  int run = 0, code;
  do {
    if ((code = readCode(true)) < 0) return -1;
    run = run + code > kMaxRun ? kMaxRun : run + code;
  } while (code >= 64);
  return run;
}

int CCITTFaxStream::readBlackRun() {
  int run = 0, code;
  do {
    if ((code = readCode(false)) < 0) return -1;
    run = run + code > kMaxRun ? kMaxRun : run + code;
  } while (code >= 64);
  return run;
}

// Appends a changing element; false (the row is damaged) when the line is full.
bool CCITTFaxStream::append(int position) {
  if (codingCount > cols) {
    rowDamaged = true;
    return false;
  }
  codingLine[codingCount++] = position;
  return true;
}

bool CCITTFaxStream::decodeOneDimRow() {
  codingCount = 0;
  int a0 = 0;
  bool white = true;
  while (a0 < cols) {
    int run = white ? readWhiteRun() : readBlackRun();
    if (run < 0) return false;
    a0 += run;
    if (!append(a0)) break;
    white = !white;
  }
  return true;
}

bool CCITTFaxStream::decodeTwoDimRow() {
  std::swap(refLine, codingLine);
  refCount = codingCount;
  refLine[refCount] = cols;
  refLine[refCount + 1] = cols;
  const int *ref = refLine;
  codingCount = 0;
  int a0 = 0;
  int b1 = 0;
  auto advanceB1 = [&] {
    while (ref[b1] <= a0 && ref[b1] < cols)
      b1 += 2;
  };
  while (codingCount == 0 || codingLine[codingCount - 1] < cols) {
    int mode = readTwoDimCode();
    if (mode < 0) return false;
    switch (mode) {
    case kPass:
      if (ref[b1] < cols) {
        a0 = ref[b1 + 1];
        b1 += 2;
      }
      break;
    case kHorizontal: {
      bool whiteFirst = (codingCount & 1) == 0;
      int run1 = whiteFirst ? readWhiteRun() : readBlackRun();
      if (run1 < 0) return false;
      int run2 = whiteFirst ? readBlackRun() : readWhiteRun();
      if (run2 < 0) return false;
      if (run1 > 0 || run2 > 0) {
        if (!append(a0 + run1) || !append(a0 + run1 + run2)) return true;
        a0 += run1 + run2;
        advanceB1();
      }
      break;
    }
    case kVertical0:
    case kVerticalR1:
    case kVerticalR2:
    case kVerticalR3: {
      int position = ref[b1] + (mode - kVertical0);
      if (!append(position)) return true;
      a0 = position;
      if (ref[b1] < cols) {
        ++b1;
        advanceB1();
      }
      break;
    }
    default: { // vertical left 1 to 3
      int position = ref[b1] - (mode - kVerticalR3);
      if (position < 0 || (codingCount > 0 && position <= a0)) break;
      if (!append(position)) return true;
      a0 = position;
      b1 = b1 > 0 ? b1 - 1 : b1 + 1;
      advanceB1();
      break;
    }
    }
  }
  return true;
}

bool CCITTFaxStream::decodeRow() {
  if (endOfData) return false;
  if (headerPending) readLeadingCodes();
  rowDamaged = false;
  bool decoded = nextTwoDim ? decodeTwoDimRow() : decodeOneDimRow();
  if (!decoded) {
    endOfData = true;
    return false;
  }
  finishRow();
  renderRow();
  ++row;
  return true;
}

// Repairs a row of the wrong length, then reads what follows the row: alignment, fill,
// end-of-line codes with their tag bits, the end-of-block codes, and after a damaged row
// the next end-of-line.
void CCITTFaxStream::finishRow() {
  int last = codingCount > 0 ? codingLine[codingCount - 1] : 0;
  if (codingCount == 0 || last != cols) {
    reportError(source->position(), "CCITTFax row is wrong length (%d)", last);
    while (codingCount > 0 && codingLine[codingCount - 1] > cols)
      --codingCount;
    if (codingCount == 0 || codingLine[codingCount - 1] != cols) codingLine[codingCount++] = cols;
    rowDamaged = true;
  }

  // Rows start on byte boundaries. Where each row follows an end-of-line, the fill bits
  // stand before the end-of-line (ITU-T T.4 4.1.3) and are dropped with it; cutting the bits
  // here could cut into the end-of-line itself.
  if (byteAlign && !(eol && encoding >= 0)) dropBits(bitCount & 7);

  bool gotEndOfLine = false;
  int code = 0;
  if (!eob && row == rowCount - 1) {
    endOfData = true;
  } else {
    while ((code = peekBits(12)) == 0)
      dropBits(1);
    if (code == kEndOfLine) {
      dropBits(12);
      gotEndOfLine = true;
    } else if (code < 0) {
      endOfData = true;
    }
  }
  if (!endOfData && encoding > 0 && (code = peekBits(1)) >= 0) {
    nextTwoDim = code == 0;
    dropBits(1);
  }

  if (eob && gotEndOfLine) {
    if (peekBits(12) == kEndOfLine) {
      dropBits(12);
      if (encoding > 0) dropBits(1);
      if (encoding >= 0) {
        for (int i = 0; i < 4; ++i) {
          if (peekBits(12) != kEndOfLine)
            reportError(source->position(), "Bad RTC code in CCITTFax stream");
          dropBits(12);
          if (encoding > 0) dropBits(1);
        }
      }
      endOfData = true;
    }
  } else if (rowDamaged && eol && !endOfData) {
    for (;;) {
      code = peekBits(13);
      if (code < 0) {
        endOfData = true;
        return;
      }
      if ((code >> 1) == kEndOfLine) break;
      dropBits(1);
    }
    dropBits(12);
    if (encoding > 0) {
      nextTwoDim = (code & 1) == 0;
      dropBits(1);
    }
  }
}

// Pixels of white runs are 1, of black runs 0, the bits after the last column 0; all
// inverted with BlackIs1. The row starts white and the bits of each black run are toggled.
void CCITTFaxStream::renderRow() {
  const uint8_t flip = black ? 0xFF : 0x00;
  const uint8_t whiteByte = static_cast<uint8_t>(0xFF ^ flip);
  const uint8_t blackByte = flip;
  std::memset(rowBytes, whiteByte, static_cast<size_t>(rowByteCount));
  for (int i = 0; i < codingCount; i += 2) {
    int start = codingLine[i];
    if (start >= cols) break;
    int end = i + 1 < codingCount && codingLine[i + 1] < cols ? codingLine[i + 1] : cols;
    if (end <= start) continue;
    int first = start >> 3, last = (end - 1) >> 3;
    uint8_t head = static_cast<uint8_t>(0xFF >> (start & 7));
    uint8_t tail = static_cast<uint8_t>(0xFF << (7 - ((end - 1) & 7)));
    if (first == last) {
      rowBytes[first] ^= head & tail;
    } else {
      rowBytes[first] ^= head;
      for (int k = first + 1; k < last; ++k)
        rowBytes[k] = blackByte;
      rowBytes[last] ^= tail;
    }
  }
  if (cols & 7) {
    // the bits after the last column
    uint8_t pad = static_cast<uint8_t>(0xFF >> (cols & 7));
    rowBytes[rowByteCount - 1] =
        static_cast<uint8_t>((rowBytes[rowByteCount - 1] & ~pad) | (pad & flip));
  }
  outPos = rowBytes;
  outEnd = rowBytes + rowByteCount;
}

ByteString *CCITTFaxStream::psFilterText(int psLevel, const char *indent) {
  if (psLevel < kFirstLevel2Code) return nullptr;
  ByteString *text = source->psFilterText(psLevel, indent);
  if (!text) return nullptr;
  text->appendCString(indent);
  text->appendCString("<< ");
  if (encoding != 0) appendNumber(text, "/K ", encoding);
  if (eol) text->appendCString("/EndOfLine true ");
  if (byteAlign) text->appendCString("/EncodedByteAlign true ");
  appendNumber(text, "/Columns ", cols);
  if (rowCount != 0) appendNumber(text, "/Rows ", rowCount);
  if (!eob) text->appendCString("/EndOfBlock false ");
  if (black) text->appendCString("/BlackIs1 true ");
  text->appendCString(">> /CCITTFaxDecode filter\n");
  return text;
}

bool CCITTFaxStream::isBinaryData(bool) {
  return source->isBinaryData(true);
}
