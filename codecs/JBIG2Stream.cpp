#include "codecs/JBIG2Stream.h"

#include "base/ErrorReport.h"
#include "codecs/DecoderLimits.h"
#include "codecs/JBIG2Segments.h"
#include "pdf/ByteString.h"
#include "pdf/Memory.h"
#include "pdf/PtrList.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Decisions that toggle typical prediction, in the context layout of the generic templates.
constexpr int kGenericSltp[4] = {0x3953, 0x079A, 0x0E3, 0x18B};
// A refinement row's decision takes the context of a pixel whose template holds a single 1,
// the reference pixel at the pixel's own place (R(x, y) in decodeRefinementBitmap's layout).
constexpr int kRefinementSltp[2] = {1 << 6, 1 << 3};
constexpr int kGenericContextBits[4] = {16, 13, 10, 10};
constexpr int kRefinementContextBits[2] = {13, 10};

// The data of a stream is read whole; beyond this size the rest is dropped (the memory
// helpers work in int sizes).
constexpr int kMaxDataSize = 1 << 30;

// The bitmaps made during one rewind may add up to this many times the one-bitmap limit, and
// symbol instances and halftone cells may compose as many pixels.
constexpr int64_t kPixelBudgetFactor = 4;

// What one composition costs beside the pixels it works on, in pixels of the budget.
constexpr int64_t kComposeCallPixels = 64;

// MMR data read this far past their end cannot hold any more rows: a bitmap's last code and
// its end-of-block take three bytes at most.
constexpr int kMaxMmrOverrun = 32;

// Rows of a plane decoded at a time when only a window of it is kept: about this many pixels.
constexpr int64_t kBandPixels = int64_t(1) << 20;

// Decisions the arithmetic decoder can give per byte of its data: one renormalisation shift
// comes at least every 2^15 decisions (the smallest probability estimate), one byte every 8
// shifts. Planes decoded for a window stop there, with a margin for the bytes read past the
// data.
constexpr int64_t kDecisionsPerByte = int64_t(1) << 18;
constexpr int64_t kDecisionMarginBytes = 64;

} // namespace

void JBIG2Stream::startPlaneDecisions() {
  planeDecisions = kDecisionsPerByte * (int64_t(cursor.left()) + kDecisionMarginBytes);
}

namespace {

enum SegmentType {
  kSymbolDict = 0,
  kIntermediateText = 4,
  kImmediateText = 6,
  kImmediateLosslessText = 7,
  kPatternDict = 16,
  kIntermediateHalftone = 20,
  kImmediateHalftone = 22,
  kImmediateLosslessHalftone = 23,
  kIntermediateGeneric = 36,
  kImmediateGeneric = 38,
  kImmediateLosslessGeneric = 39,
  kIntermediateRefinement = 40,
  kImmediateRefinement = 42,
  kImmediateLosslessRefinement = 43,
  kPageInfo = 48,
  kEndOfPage = 49,
  kEndOfStripe = 50,
  kEndOfFile = 51,
  kProfiles = 52,
  kCodeTable = 53,
  kExtension = 62,
};

constexpr uint32_t kUnknownLength = 0xFFFFFFFFu;

} // namespace

JBIG2Stream::JBIG2Stream(Stream *sourceA, PdfObject *globals) : FilterStream(sourceA) {
  pageSegments = new PtrList();
  globalSegments = new PtrList();
  currentList = pageSegments;
  genericContexts = new ArithContextTable(2);
  refinementContexts = new ArithContextTable(2);
  for (ArithContextTable *&t : intContexts)
    t = new ArithContextTable(512);
  symbolIdContexts = new ArithContextTable(2);
  huffman.setSource(&cursor);
  mmr.setSource(&cursor);

  composeBudget = kPixelBudgetFactor * DecoderLimits::maxBitmapPixels();
  if (globals && globals->isStream()) {
    Stream *g = globals->streamValue();
    g->rewind();
    currentList = globalSegments;
    if (loadData(g)) parseSegments();
    g->finish();
    currentList = pageSegments;
    // A page made by the globals is not kept: every rewind builds its own.
    delete page;
    page = nullptr;
    memFree(data);
    data = nullptr;
    dataSize = 0;
  }
}

JBIG2Stream::~JBIG2Stream() {
  delete page;
  for (PtrList *list : {pageSegments, globalSegments}) {
    for (int i = 0; i < list->count(); ++i)
      delete static_cast<JBIG2Segment *>(list->itemAt(i));
    delete list;
  }
  delete genericContexts;
  delete refinementContexts;
  for (ArithContextTable *t : intContexts)
    delete t;
  delete symbolIdContexts;
  memFree(data);
  delete source;
}

void JBIG2Stream::rewind() {
  delete page;
  page = nullptr;
  for (int i = 0; i < pageSegments->count(); ++i)
    delete static_cast<JBIG2Segment *>(pageSegments->itemAt(i));
  PtrList *const replacement = new PtrList();
  delete pageSegments;
  pageSegments = replacement;
  currentList = pageSegments;
  pageWidth = pageHeight = curPageHeight = 0;
  pageDefPixel = pageDefOp = 0;
  pixelsMade = pixelsDecoded = pixelsComposed = 0;
  composeBudget = kPixelBudgetFactor * DecoderLimits::maxBitmapPixels();
  readPtr = readEnd = nullptr;

  source->rewind();
  if (loadData(source)) parseSegments();
  memFree(data);
  data = nullptr;
  dataSize = 0;
  cursor = JBIG2Cursor();

  if (page && page->hasStorage()) {
    readPtr = page->data;
    readEnd = page->data + int64_t(page->height) * page->rowBytes;
  }
}

ByteString *JBIG2Stream::psFilterText(int, const char *) {
  return nullptr;
}

bool JBIG2Stream::isBinaryData(bool) {
  return source->isBinaryData(true);
}

bool JBIG2Stream::loadData(Stream *from) {
  memFree(data);
  data = nullptr;
  dataSize = 0;
  int capacity = 0;
  for (int c; dataSize < kMaxDataSize && (c = from->readByte()) >= 0;) {
    if (dataSize == capacity) {
      capacity = capacity ? (capacity > kMaxDataSize / 2 ? kMaxDataSize : capacity * 2) : 4096;
      data = static_cast<uint8_t *>(memRealloc(data, capacity));
    }
    data[dataSize++] = static_cast<uint8_t>(c);
  }
  cursor.data = data;
  cursor.pos = 0;
  cursor.end = dataSize;
  return dataSize > 0;
}

// Segment list

JBIG2Segment *JBIG2Stream::lookupSegment(uint32_t number) {
  for (PtrList *list : {globalSegments, pageSegments}) {
    for (int i = 0; i < list->count(); ++i) {
      JBIG2Segment *seg = static_cast<JBIG2Segment *>(list->itemAt(i));
      if (seg->number == number) return seg;
    }
  }
  return nullptr;
}

void JBIG2Stream::dropSegment(uint32_t number) {
  // Global segments stay for the next rewind; only segments of the page go.
  if (currentList == globalSegments) {
    for (int i = 0; i < globalSegments->count(); ++i) {
      JBIG2Segment *seg = static_cast<JBIG2Segment *>(globalSegments->itemAt(i));
      if (seg->number == number) {
        delete static_cast<JBIG2Segment *>(globalSegments->removeAt(i));
        return;
      }
    }
    return;
  }
  for (int i = 0; i < globalSegments->count(); ++i)
    if (static_cast<JBIG2Segment *>(globalSegments->itemAt(i))->number == number) return;
  for (int i = 0; i < pageSegments->count(); ++i) {
    JBIG2Segment *seg = static_cast<JBIG2Segment *>(pageSegments->itemAt(i));
    if (seg->number == number) {
      delete static_cast<JBIG2Segment *>(pageSegments->removeAt(i));
      return;
    }
  }
}

void JBIG2Stream::keepSegment(JBIG2Segment *segment) {
  currentList->add(segment);
}

// Fixed fields

void JBIG2Stream::error(const char *message) {
  reportError(cursor.pos, "%s", message);
}

void JBIG2Stream::reportEof() {
  error("Unexpected EOF in JBIG2 stream");
}

bool JBIG2Stream::readU8(uint32_t *v) {
  if (cursor.left() < 1) {
    reportEof();
    return false;
  }
  *v = cursor.data[cursor.pos++];
  return true;
}

bool JBIG2Stream::readU16(uint32_t *v) {
  if (cursor.left() < 2) {
    cursor.pos = cursor.end;
    reportEof();
    return false;
  }
  const uint8_t *p = cursor.data + cursor.pos;
  *v = (uint32_t(p[0]) << 8) | p[1];
  cursor.pos += 2;
  return true;
}

bool JBIG2Stream::readU32(uint32_t *v) {
  if (cursor.left() < 4) {
    cursor.pos = cursor.end;
    reportEof();
    return false;
  }
  const uint8_t *p = cursor.data + cursor.pos;
  *v = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  cursor.pos += 4;
  return true;
}

bool JBIG2Stream::readS8(int *v) {
  uint32_t u;
  if (!readU8(&u)) return false;
  *v = u >= 0x80 ? int(u) - 0x100 : int(u);
  return true;
}

bool JBIG2Stream::readS32(int *v) {
  uint32_t u;
  if (!readU32(&u)) return false;
  *v = u >= 0x80000000u ? static_cast<int>(int64_t(u) - (int64_t(1) << 32)) : static_cast<int>(u);
  return true;
}

bool JBIG2Stream::readRegionInfo(RegionInfo *info) {
  uint32_t flags;
  if (!readU32(&info->width) || !readU32(&info->height) || !readU32(&info->x) ||
      !readU32(&info->y) || !readU8(&flags))
    return false;
  info->op = static_cast<int>(flags & 7);
  return true;
}

// Segment loop

void JBIG2Stream::parseSegments() {
  const int total = dataSize;
  int pos = 0;
  startRefinementBudget();
  while (pos < total) {
    cursor.data = data;
    cursor.pos = pos;
    cursor.end = total;
    uint32_t number, flags, refByte, pageAssoc, length;
    if (!readU32(&number) || !readU8(&flags) || !readU8(&refByte)) return;
    int type = static_cast<int>(flags & 0x3F);
    uint32_t refCount = refByte >> 5;
    if (refCount == 7) {
      uint32_t rest;
      cursor.pos -= 1;
      if (!readU32(&rest)) return;
      refCount = rest & 0x1FFFFFFF;
      // Retention flags: one bit for this segment and one per referred segment.
      uint32_t retention = (refCount + 8) / 8;
      if (retention > uint32_t(cursor.left())) {
        cursor.pos = cursor.end;
        reportEof();
        return;
      }
      cursor.pos += static_cast<int>(retention);
    }
    int refSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
    // A count the data cannot hold ends here, before anything is allocated for it.
    if (refCount > uint32_t(cursor.left() / refSize)) {
      cursor.pos = cursor.end;
      reportEof();
      return;
    }
    std::vector<uint32_t> refs(refCount);
    for (uint32_t i = 0; i < refCount; ++i) {
      bool ok = refSize == 1   ? readU8(&refs[i])
                : refSize == 2 ? readU16(&refs[i])
                               : readU32(&refs[i]);
      if (!ok) return;
    }
    bool ok = (flags & 0x40) ? readU32(&pageAssoc) : readU8(&pageAssoc);
    if (!ok || !readU32(&length)) return;

    // The segment's data: up to its length, or to the end of the data when it is unknown.
    const int dataStart = cursor.pos;
    int dataEnd = total;
    if (length != kUnknownLength && int64_t(dataStart) + length < total)
      dataEnd = dataStart + static_cast<int>(length);
    cursor.end = dataEnd;

    bool skipped = false;
    switch (type) {
    case kSymbolDict:
      if (!readSymbolDict(number, refs)) return;
      break;
    case kIntermediateText:
    case kImmediateText:
    case kImmediateLosslessText:
      readTextRegion(number, type != kIntermediateText, refs);
      break;
    case kPatternDict:
      readPatternDict(number, length);
      break;
    case kIntermediateHalftone:
    case kImmediateHalftone:
    case kImmediateLosslessHalftone:
      readHalftoneRegion(number, type != kIntermediateHalftone, refs);
      break;
    case kIntermediateGeneric:
    case kImmediateGeneric:
    case kImmediateLosslessGeneric:
      readGenericRegion(number, type != kIntermediateGeneric, length);
      break;
    case kIntermediateRefinement:
    case kImmediateRefinement:
    case kImmediateLosslessRefinement:
      readRefinementRegion(number, type != kIntermediateRefinement, refs);
      break;
    case kPageInfo:
      readPageInfo();
      break;
    case kCodeTable:
      readCodeTable(number);
      break;
    // The ends of a page and of a file mark what a stream of its own needs; here the page is
    // done by the end of the data, and any segment after them still counts.
    case kEndOfPage:
    case kEndOfFile:
    case kEndOfStripe:
    case kProfiles:
    case kExtension:
      skipped = true;
      break;
    default:
      error("Unknown segment type in JBIG2 stream");
      skipped = true;
      break;
    }

    if (length == kUnknownLength) {
      if (skipped) {
        // Skipping an unknown length runs to the end of the data.
        cursor.pos = total;
        reportEof();
        return;
      }
      // The next header follows the bytes the segment's reader consumed.
      pos = cursor.pos;
    } else {
      if (skipped && int64_t(dataStart) + length > total) {
        cursor.pos = total;
        reportEof();
        return;
      }
      if (int64_t(dataStart) + length >= total) return;
      pos = dataStart + static_cast<int>(length);
    }
  }
}

// Page

void JBIG2Stream::readPageInfo() {
  uint32_t xres, yres, flags, striping;
  if (!readU32(&pageWidth) || !readU32(&pageHeight) || !readU32(&xres) || !readU32(&yres) ||
      !readU8(&flags) || !readU16(&striping))
    return;
  pageDefPixel = static_cast<int>((flags >> 2) & 1);
  pageDefOp = static_cast<int>((flags >> 3) & 3);
  curPageHeight = pageHeight == 0xFFFFFFFFu ? (striping & 0x7FFF) : pageHeight;
  delete page;
  page = nullptr;
  // Pages come from the decoding budget too: a stream of page information segments alone
  // would otherwise clear a page of the largest size for each of them.
  if (JBIG2Bitmap::sizeOk(pageWidth, curPageHeight)) {
    page = newBitmap(pageWidth, curPageHeight);
  }
  if (page) {
    page->fill(pageDefPixel);
    pageUntouched = true;
  }
}

void JBIG2Stream::extendPageFor(const RegionInfo &info) {
  if (!page || pageHeight != 0xFFFFFFFFu) return;
  int64_t bottom = int64_t(info.y) + info.height;
  if (bottom > curPageHeight && bottom <= INT_MAX) {
    page->extendRows(static_cast<int>(bottom), pageDefPixel);
    curPageHeight = static_cast<uint32_t>(page->height);
  }
}

void JBIG2Stream::placeRegion(JBIG2Bitmap *bitmap, const RegionInfo &info, bool immediate) {
  if (!bitmap) return;
  if (!immediate) {
    keepSegment(bitmap);
    return;
  }
  // A region before the page information segment has no page to go into.
  if (page) {
    extendPageFor(info);
    page->compose(*bitmap, info.x, info.y, info.op);
    pageUntouched = false;
  }
  delete bitmap;
}

JBIG2Bitmap *JBIG2Stream::newBitmap(int64_t width, int64_t height) {
  if (width < 0 || height < 0 || width > INT_MAX || height > INT_MAX) return nullptr;
  if ((width == 0 || height == 0) || JBIG2Bitmap::sizeOk(width, height)) {
    int64_t pixels = width * height;
    if (pixelsMade + pixels > kPixelBudgetFactor * DecoderLimits::maxBitmapPixels()) return nullptr;
    pixelsMade += pixels;
    return new JBIG2Bitmap(0, static_cast<int>(width), static_cast<int>(height));
  }
  return nullptr;
}

JBIG2Bitmap *JBIG2Stream::copyBitmap(const JBIG2Bitmap &bitmap) {
  if (bitmap.hasStorage()) {
    int64_t pixels = int64_t(bitmap.width) * bitmap.height;
    if (pixelsMade + pixels > kPixelBudgetFactor * DecoderLimits::maxBitmapPixels()) return nullptr;
    pixelsMade += pixels;
  }
  return new JBIG2Bitmap(0, bitmap);
}

bool JBIG2Stream::composeWithin(JBIG2Bitmap *dst, const JBIG2Bitmap &src, int64_t x, int64_t y,
                                int op) {
  // A blank source changes nothing under OR and XOR: only the call is paid.
  const bool noChange = src.isBlank() && op != kJBIG2OpAnd && op != kJBIG2OpXnor &&
                        op != kJBIG2OpReplace;
  int64_t cost = (noChange ? 0 : dst->composeArea(src, x, y)) + kComposeCallPixels;
  if (cost > composeBudget) {
    composeBudget = 0;
    return false;
  }
  composeBudget -= cost;
  pixelsComposed += cost;
  dst->compose(src, x, y, op);
  return true;
}

// Context tables

void JBIG2Stream::resetGenericContexts(int templ, const ArithContextTable *retained) {
  int size = 1 << kGenericContextBits[templ & 3];
  if (retained && retained->size() == size) {
    if (genericContexts->size() == size) {
      genericContexts->assign(*retained);
    } else {
      auto *const replacement = retained->clone();
      delete genericContexts;
      genericContexts = replacement;
    }
  } else if (genericContexts->size() == size) {
    genericContexts->clear();
  } else {
    ArithContextTable *const replacement = new ArithContextTable(size);
    delete genericContexts;
    genericContexts = replacement;
  }
}

void JBIG2Stream::resetRefinementContexts(int templ, const ArithContextTable *retained) {
  int size = 1 << kRefinementContextBits[templ & 1];
  if (retained && retained->size() == size) {
    if (refinementContexts->size() == size) {
      refinementContexts->assign(*retained);
    } else {
      auto *const replacement = retained->clone();
      delete refinementContexts;
      refinementContexts = replacement;
    }
  } else if (refinementContexts->size() == size) {
    refinementContexts->clear();
  } else {
    ArithContextTable *const replacement = new ArithContextTable(size);
    delete refinementContexts;
    refinementContexts = replacement;
  }
}

void JBIG2Stream::resetIntegerContexts(int codeLength) {
  for (ArithContextTable *t : intContexts)
    t->clear();
  ArithContextTable *const replacement = new ArithContextTable(1 << (codeLength + 1));
  delete symbolIdContexts;
  symbolIdContexts = replacement;
}

void JBIG2Stream::startArith(int length) {
  int avail = cursor.left();
  if (length >= 0 && length < avail) avail = length;
  arith.setBuffer(cursor.data + cursor.pos, avail);
  arith.start();
}

// Generic region

void JBIG2Stream::readGenericRegion(uint32_t number, bool immediate, uint32_t length) {
  RegionInfo info;
  uint32_t flags;
  if (!readRegionInfo(&info) || !readU8(&flags)) return;
  bool mmrCoded = flags & 1;
  int templ = static_cast<int>((flags >> 1) & 3);
  bool tpgdon = (flags >> 3) & 1;
  int at[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  if (!mmrCoded) {
    int n = templ == 0 ? 8 : 2;
    for (int i = 0; i < n; ++i)
      if (!readS8(&at[i])) return;
  }
  if (info.width > INT_MAX || info.height > INT_MAX) return;
  if (!mmrCoded) {
    resetGenericContexts(templ, nullptr);
    startArith();
  }
  int mmrLength = length == kUnknownLength ? -1 : static_cast<int>(int64_t(length) - 18);
  if (mmrLength < 0 && length != kUnknownLength) mmrLength = 0;
  // A region that covers a page still all 0 gives the page itself: it is decoded in place.
  bool intoPage = immediate && page && page->hasStorage() && pageUntouched && pageDefPixel == 0 &&
                  info.x == 0 && info.y == 0 && int64_t(info.width) == page->width &&
                  int64_t(info.height) == page->height &&
                  (info.op == kJBIG2OpOr || info.op == kJBIG2OpXor || info.op == kJBIG2OpReplace);
  JBIG2Bitmap *bitmap = nullptr;
  if (intoPage) {
    decodeGenericInto(page, mmrCoded, templ, tpgdon, nullptr, at, mmrLength);
    pageUntouched = false;
  } else {
    bitmap =
        decodeGenericBitmap(mmrCoded, static_cast<int>(info.width), static_cast<int>(info.height),
                            templ, tpgdon, nullptr, at, mmrLength);
  }
  if (!mmrCoded) {
    // An arithmetic code word of unknown length ends where the decoder stopped reading.
    cursor.pos += arith.bufferBytesUsed();
    if (cursor.pos > cursor.end) cursor.pos = cursor.end;
  }
  if (!bitmap) return;
  bitmap->number = number;
  placeRegion(bitmap, info, immediate);
}

void JBIG2Stream::decodeGenericInto(JBIG2Bitmap *bitmap, bool mmrCoded, int templ, bool tpgdon,
                                    const JBIG2Bitmap *skip, const int *at, int mmrDataLength) {
  if (mmrCoded)
    decodeGenericMmr(bitmap, mmrDataLength);
  else
    decodeGenericArith(bitmap, templ & 3, tpgdon, skip, at);
}

JBIG2Bitmap *JBIG2Stream::decodeGenericBitmap(bool mmrCoded, int width, int height, int templ,
                                              bool tpgdon, const JBIG2Bitmap *skip, const int *at,
                                              int mmrDataLength) {
  JBIG2Bitmap *bitmap = newBitmap(width, height);
  if (!bitmap) return nullptr;
  if (bitmap->hasStorage())
    decodeGenericInto(bitmap, mmrCoded, templ, tpgdon, skip, at, mmrDataLength);
  return bitmap;
}

namespace {

// Sets pixels [x0, x1) of a row.
void setRun(uint8_t *row, int x0, int x1) {
  if (x0 >= x1) return;
  int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  uint8_t m0 = static_cast<uint8_t>(0xFF >> (x0 & 7));
  uint8_t m1 = static_cast<uint8_t>(0xFF << (7 - ((x1 - 1) & 7)));
  if (b0 == b1) {
    row[b0] |= m0 & m1;
    return;
  }
  row[b0] |= m0;
  if (b1 > b0 + 1) std::memset(row + b0 + 1, 0xFF, static_cast<size_t>(b1 - b0 - 1));
  row[b1] |= m1;
}

} // namespace

// Changing elements: even entries start a black run, odd entries end it. The reference line
// ends with three entries at the width so that b1 and b2 always exist. A row holds at most
// w + 3 elements (w + 2 coded, repeats allowed, and the closing one), so the reference line
// needs w + 6 entries. The lists start small and grow with the elements the data code (each
// takes a code word), up to that size: a wide bitmap of little data needs little.
JBIG2Stream::MmrLines::MmrLines(int widthA)
    : width(widthA), coding(std::min<size_t>(size_t(widthA) + 6, 1024)),
      reference(coding.size() + 3) {}

bool JBIG2Stream::mmrStarved() const {
  return mmr.overrun() > kMaxMmrOverrun;
}

bool JBIG2Stream::decodeMmrRow(MmrLines *lines, uint8_t *row) {
  const int w = lines->width;
  std::vector<int> &coding = lines->coding;
  std::vector<int> &reference = lines->reference;
  int &codingCount = lines->codingCount;
  if (reference.size() < coding.size() + 3) reference.resize(coding.size() + 3);
  int refCount = 0;
  for (int i = 0; i < codingCount && coding[i] < w; ++i)
    reference[refCount++] = coding[i];
  reference[refCount] = reference[refCount + 1] = reference[refCount + 2] = w;
  codingCount = 0;

  bool failed = false;
  int a0 = -1; // before the first pixel
  int bi = 0;
  auto addElement = [&](int a) {
    if (a > w) a = w;
    if (codingCount > 0 && a < coding[codingCount - 1]) a = coding[codingCount - 1];
    if (codingCount >= w + 2) return false;
    // Room for this element and the closing one.
    if (size_t(codingCount) + 2 > coding.size())
      coding.resize(std::min<size_t>(size_t(w) + 6, 2 * coding.size()));
    coding[codingCount++] = a;
    return true;
  };
  while (a0 < w) {
    int code = mmr.readTwoDimCode();
    if (code == kMmrBad) {
      error("Illegal code in JBIG2 MMR bitmap data");
      failed = true;
      break;
    }
    // b1: the first changing element of the reference line right of a0 whose colour
    // change is the opposite of a0's colour; b2 the next one.
    while (bi > 0 && reference[bi - 1] > a0)
      --bi;
    while (reference[bi] <= a0 && bi < refCount)
      ++bi;
    if ((bi & 1) != (codingCount & 1)) ++bi;
    int b1 = reference[bi];
    int b2 = reference[bi + 1];
    int start = a0 < 0 ? 0 : a0;
    if (code == kMmrPass) {
      a0 = b2;
    } else if (code == kMmrHorizontal) {
      bool white = (codingCount & 1) == 0;
      int runs[2] = {0, 0};
      for (int k = 0; k < 2; ++k) {
        bool whiteRun = (k == 0) == white;
        for (;;) {
          int c = whiteRun ? mmr.readWhiteRun() : mmr.readBlackRun();
          if (runs[k] <= w) runs[k] += c;
          if (c < 64) break;
        }
      }
      int a1 = start + (runs[0] < w ? runs[0] : w);
      int a2 = a1 + (runs[1] < w ? runs[1] : w);
      if (runs[0] + runs[1] > 0) {
        if (!addElement(a1) || !addElement(a2)) break;
      }
      a0 = a2 > w ? w : a2;
    } else {
      static const int kOffsets[9] = {0, 0, 0, 1, -1, 2, -2, 3, -3};
      int a1 = b1 + kOffsets[code];
      if (a1 < start) a1 = start;
      if (!addElement(a1)) break;
      a0 = a1 > w ? w : a1;
    }
    if (a0 < 0) a0 = 0;
  }
  for (int i = 0; i < codingCount; i += 2) {
    int x0 = coding[i];
    int x1 = i + 1 < codingCount ? coding[i + 1] : w;
    setRun(row, x0 < w ? x0 : w, x1 < w ? x1 : w);
  }
  if (codingCount & 1) coding[codingCount++] = w;
  return !failed;
}

void JBIG2Stream::decodeGenericMmr(JBIG2Bitmap *bitmap, int mmrDataLength) {
  mmr.reset();
  MmrLines lines(bitmap->width);
  // Rows past the data would be made of filler bits: they stay 0.
  for (int y = 0; y < bitmap->height && !mmrStarved(); ++y) {
    pixelsDecoded += bitmap->width;
    if (!decodeMmrRow(&lines, bitmap->row(y))) break;
  }
  if (mmrDataLength >= 0) {
    mmr.skipToByte(mmrDataLength);
  } else {
    if (mmr.peek24() == 0x001001) {
      mmr.skipBits(24);
    } else {
      error("Missing EOFB in JBIG2 MMR bitmap data");
    }
    mmr.alignToByte();
  }
}

namespace {

// Where an AT pixel is found in the windows: the views of rows y-2 and y-1 hold pixel x + 3
// in bit 0 and x + 3 - i in bit i; row y holds pixel x - 1 in bit 0.
struct AtTap {
  int rowSel; // 0: row y, 1: row y-1, 2: row y-2
  int shift;
};

bool atInWindow(int ax, int ay, AtTap *tap) {
  if (ay == 0 && ax < 0 && ax >= -32) {
    *tap = {0, -ax - 1};
    return true;
  }
  if ((ay == -1 || ay == -2) && ax <= 3 && ax >= -40) {
    *tap = {-ay, 3 - ax};
    return true;
  }
  return false;
}

// Byte k of a row, 0 past its end or for a missing row. The bits after the last pixel of a
// decoded row are 0, so they read as pixels outside the bitmap.
inline uint64_t rowByte(const uint8_t *row, int k, int rowBytes) {
  return row && k < rowBytes ? row[k] : 0;
}

// Decodes the first `rows` rows of a bitmap; above its first row lie the rows above1 and
// above2 (none: pixels of 0). Returns the rows decoded.
template <int T, bool FastAt>
int decodeGenericRows(JBIG2Bitmap *bm, int rows, ArithDecoder &arith, ArithContextTable *cx,
                      bool tpgdon, const JBIG2Bitmap *skip, const int *at, const AtTap *taps,
                      const uint8_t *above1, const uint8_t *above2) {
  const int w = bm->width, rb = bm->rowBytes;
  const int atCount = T == 0 ? 4 : 1;
  int ltp = 0;
  for (int y = 0; y < rows; ++y) {
    uint8_t *row = bm->row(y);
    const uint8_t *r1 = y >= 1 ? row - rb : above1;
    const uint8_t *r2 = y >= 2 ? row - 2 * rb : y == 1 ? above1 : above2;
    if (tpgdon) {
      ltp ^= arith.nextDecision(kGenericSltp[T], cx);
      if (ltp) {
        if (r1)
          std::memcpy(row, r1, static_cast<size_t>(rb));
        else
          std::memset(row, 0, static_cast<size_t>(rb));
        continue;
      }
    }
    // Rows above: pixel 8k + 15 sits in bit 0 while the pixels of byte k are decoded.
    uint64_t w1 = rowByte(r1, 0, rb);
    uint64_t w2 = rowByte(r2, 0, rb);
    uint32_t w0 = 0;
    uint32_t out = 0;
    for (int x = 0; x < w; ++x) {
      int j = x & 7;
      if (j == 0) {
        int k = (x >> 3) + 1;
        w1 = (w1 << 8) | rowByte(r1, k, rb);
        w2 = (w2 << 8) | rowByte(r2, k, rb);
      }
      uint32_t v1 = static_cast<uint32_t>(w1 >> (12 - j));
      uint32_t v2 = static_cast<uint32_t>(w2 >> (12 - j));
      uint32_t ctx;
      if (T == 0)
        ctx = ((v2 >> 2) & 7) << 13 | ((v1 >> 1) & 0x1F) << 8 | (w0 & 0xF) << 4;
      else if (T == 1)
        ctx = ((v2 >> 1) & 0xF) << 9 | ((v1 >> 1) & 0x1F) << 4 | (w0 & 7) << 1;
      else if (T == 2)
        ctx = ((v2 >> 2) & 7) << 7 | ((v1 >> 2) & 0xF) << 3 | (w0 & 3) << 1;
      else
        ctx = ((v1 >> 2) & 0x1F) << 5 | (w0 & 0xF) << 1;
      for (int i = 0; i < atCount; ++i) {
        uint32_t bit;
        if (FastAt) {
          uint64_t win = taps[i].rowSel == 0   ? w0
                         : taps[i].rowSel == 1 ? (w1 >> (12 - j))
                                               : (w2 >> (12 - j));
          bit = static_cast<uint32_t>(win >> taps[i].shift) & 1;
        } else {
          bit = static_cast<uint32_t>(bm->pixel(x + at[2 * i], y + at[2 * i + 1]));
        }
        ctx |= bit << (atCount - 1 - i);
      }
      uint32_t pix;
      if (skip && skip->pixel(x, y))
        pix = 0;
      else
        pix = static_cast<uint32_t>(arith.nextDecision(static_cast<int>(ctx), cx));
      w0 = (w0 << 1) | pix;
      out = (out << 1) | pix;
      if (j == 7) {
        row[x >> 3] = static_cast<uint8_t>(out);
        out = 0;
      } else if (!FastAt && pix) {
        // AT pixels in the current row are read from the bitmap.
        bm->setPixel(x, y);
      }
    }
    if (w & 7) row[(w - 1) >> 3] = static_cast<uint8_t>(out << (8 - (w & 7)));
  }
  return rows;
}

template <int T>
int decodeGenericTemplate(JBIG2Bitmap *bm, int rows, ArithDecoder &arith, ArithContextTable *cx,
                          bool tpgdon, const JBIG2Bitmap *skip, const int *at,
                          const uint8_t *above1, const uint8_t *above2) {
  AtTap taps[4];
  bool fast = true;
  for (int i = 0; i < (T == 0 ? 4 : 1); ++i)
    fast = fast && atInWindow(at[2 * i], at[2 * i + 1], &taps[i]);
  if (fast)
    return decodeGenericRows<T, true>(bm, rows, arith, cx, tpgdon, skip, at, taps, above1, above2);
  // AT pixels are then read from the bitmap itself, which holds every row above.
  return decodeGenericRows<T, false>(bm, rows, arith, cx, tpgdon, skip, at, taps, nullptr,
                                     nullptr);
}

// Decodes the first `rows` rows of a bitmap with a generic template; returns the rows decoded.
int decodeGenericArithRows(JBIG2Bitmap *bm, int rows, int templ, ArithDecoder &arith,
                           ArithContextTable *cx, bool tpgdon, const JBIG2Bitmap *skip,
                           const int *at, const uint8_t *above1 = nullptr,
                           const uint8_t *above2 = nullptr) {
  switch (templ) {
  case 0:
    return decodeGenericTemplate<0>(bm, rows, arith, cx, tpgdon, skip, at, above1, above2);
  case 1:
    return decodeGenericTemplate<1>(bm, rows, arith, cx, tpgdon, skip, at, above1, above2);
  case 2:
    return decodeGenericTemplate<2>(bm, rows, arith, cx, tpgdon, skip, at, above1, above2);
  default:
    return decodeGenericTemplate<3>(bm, rows, arith, cx, tpgdon, skip, at, above1, above2);
  }
}

} // namespace

void JBIG2Stream::decodeGenericArith(JBIG2Bitmap *bitmap, int templ, bool tpgdon,
                                     const JBIG2Bitmap *skip, const int *at) {
  int rows = decodeGenericArithRows(bitmap, bitmap->height, templ, arith, genericContexts, tpgdon,
                                    skip, at);
  pixelsDecoded += int64_t(rows) * bitmap->width;
}

bool JBIG2Stream::decodePlaneWindow(JBIG2Bitmap *out, int64_t gridWidth, int64_t gridHeight,
                                    int64_t firstRow, int64_t rows, int64_t x0, int64_t y0,
                                    bool mmrCoded, int templ, const int *at,
                                    const HalftoneSkip *skipRule) {
  if (rows > gridHeight) rows = gridHeight;
  if (mmrCoded || firstRow < 0) firstRow = 0;
  int64_t bandRows = kBandPixels / gridWidth;
  if (bandRows < 1) bandRows = 1;
  if (bandRows > gridHeight) bandRows = gridHeight;
  std::unique_ptr<JBIG2Bitmap> band(newBitmap(gridWidth, bandRows));
  if (!band || !band->hasStorage()) return false;
  std::unique_ptr<JBIG2Bitmap> skip;
  if (skipRule && !mmrCoded) {
    skip.reset(newBitmap(gridWidth, bandRows));
    if (!skip || !skip->hasStorage()) return false;
  }
  const size_t rb = static_cast<size_t>(band->rowBytes);
  // The two rows above a band, for the templates of the next one (none: rows of 0).
  std::vector<uint8_t> above;
  std::unique_ptr<MmrLines> lines;
  if (mmrCoded) {
    mmr.reset();
    lines.reset(new MmrLines(band->width));
  }
  bool stopped = false;
  for (int64_t top = firstRow; top < rows && !stopped; top += bandRows) {
    int count = static_cast<int>(rows - top < bandRows ? rows - top : bandRows);
    int done = 0;
    if (mmrCoded) {
      while (done < count && !mmrStarved()) {
        uint8_t *row = band->row(done);
        std::memset(row, 0, rb);
        ++done;
        if (!decodeMmrRow(lines.get(), row)) break;
      }
      pixelsDecoded += int64_t(done) * gridWidth;
    } else {
      // The rows whose decisions the rest of the data can hold (planeDecisions, shared by the
      // planes of a region); skipped pixels take none.
      if (skip) skip->fill(0);
      int fit = 0;
      int64_t decisions = 0;
      for (; fit < count; ++fit) {
        int64_t rowDecisions = gridWidth;
        if (skip) {
          for (int64_t x = 0; x < gridWidth; ++x) {
            if (skipRule->skipped(x, top + fit)) {
              skip->setPixel(static_cast<int>(x), fit);
              --rowDecisions;
            }
          }
        }
        if (decisions + rowDecisions > planeDecisions) break;
        decisions += rowDecisions;
      }
      if (fit < count) {
        count = fit;
        stopped = true;
      }
      const uint8_t *above1 = above.empty() ? nullptr : above.data() + rb;
      const uint8_t *above2 = above.empty() ? nullptr : above.data();
      done = decodeGenericArithRows(band.get(), count, templ, arith, genericContexts, false,
                                    skip.get(), at, above1, above2);
      planeDecisions -= decisions;
      pixelsDecoded += decisions;
    }
    if (done < count || stopped) {
      // The data ended: the rest of the plane is 0.
      std::memset(band->row(done), 0, rb * static_cast<size_t>(bandRows - done));
      stopped = true;
    }
    // Rows of the band past `count` map past the plane's last row, outside the window.
    out->compose(*band, -x0, top - y0, kJBIG2OpReplace);
    if (!mmrCoded && !stopped) {
      above.resize(2 * rb);
      if (count >= 2) {
        std::memcpy(above.data(), band->row(count - 2), 2 * rb);
      } else {
        std::memmove(above.data(), above.data() + rb, rb);
        std::memcpy(above.data() + rb, band->row(0), rb);
      }
    }
  }
  if (mmrCoded) {
    if (mmr.peek24() == 0x001001) {
      mmr.skipBits(24);
    } else {
      error("Missing EOFB in JBIG2 MMR bitmap data");
    }
    mmr.alignToByte();
  }
  return true;
}

// Refinement region

void JBIG2Stream::readRefinementRegion(uint32_t number, bool immediate,
                                       const std::vector<uint32_t> &refs) {
  RegionInfo info;
  uint32_t flags;
  if (!readRegionInfo(&info) || !readU8(&flags)) return;
  int templ = static_cast<int>(flags & 1);
  bool tpgron = (flags >> 1) & 1;
  int8_t at[4] = {0, 0, 0, 0};
  if (templ == 0) {
    for (int i = 0; i < 4; ++i) {
      int v;
      if (!readS8(&v)) return;
      at[i] = static_cast<int8_t>(v);
    }
  }
  if (immediate || refs.empty()) extendPageFor(info);
  if (refs.size() > 1) {
    error("Bad reference in JBIG2 generic refinement segment");
    return;
  }
  if (info.width > INT_MAX || info.height > INT_MAX) return;
  JBIG2Bitmap *reference = nullptr;
  JBIG2Bitmap *pageSlice = nullptr;
  if (refs.size() == 1) {
    JBIG2Segment *seg = lookupSegment(refs[0]);
    if (!seg || seg->kind() != kJBIG2KindBitmap) {
      error("Bad bitmap reference in JBIG2 generic refinement segment");
      return;
    }
    reference = static_cast<JBIG2Bitmap *>(seg);
  } else {
    if (!page || info.x > INT_MAX || info.y > INT_MAX) return;
    pageSlice = page->slice(static_cast<int>(info.x), static_cast<int>(info.y),
                            static_cast<int>(info.width), static_cast<int>(info.height));
    reference = pageSlice;
  }
  resetRefinementContexts(templ, nullptr);
  startArith();
  JBIG2Bitmap *bitmap =
      decodeRefinementBitmap(static_cast<int>(info.width), static_cast<int>(info.height), templ,
                             tpgron, reference, 0, 0, at);
  if (bitmap) {
    bitmap->number = number;
    placeRegion(bitmap, info, immediate);
  }
  if (pageSlice)
    delete pageSlice;
  else
    dropSegment(refs[0]);
}

JBIG2Bitmap *JBIG2Stream::decodeRefinementBitmap(int width, int height, int templ, bool tpgron,
                                                 const JBIG2Bitmap *ref, int dx, int dy,
                                                 const int8_t *at) {
  JBIG2Bitmap *bm = newBitmap(width, height);
  if (!bm || !bm->hasStorage()) return bm;
  ArithContextTable *cx = refinementContexts;
  // Reference pixel of (x, y) is (x - dx, y - dy).
  auto R = [&](int x, int y) { return static_cast<uint32_t>(ref->pixel(x - dx, y - dy)); };
  auto N = [&](int x, int y) { return static_cast<uint32_t>(bm->pixel(x, y)); };
  int ltp = 0;
  for (int y = 0; y < height; ++y) {
    if (tpgron) ltp ^= arith.nextDecision(kRefinementSltp[templ], cx);
    for (int x = 0; x < width; ++x) {
      if (ltp) {
        uint32_t sum = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i)
            sum += R(x + i, y + j);
        if (sum == 0) continue;
        if (sum == 9) {
          bm->setPixel(x, y);
          continue;
        }
      }
      uint32_t ctx;
      if (templ == 0) {
        ctx = N(x, y - 1) << 12 | N(x + 1, y - 1) << 11 | N(x - 1, y) << 10 | R(x, y - 1) << 9 |
              R(x + 1, y - 1) << 8 | R(x - 1, y) << 7 | R(x, y) << 6 | R(x + 1, y) << 5 |
              R(x - 1, y + 1) << 4 | R(x, y + 1) << 3 | R(x + 1, y + 1) << 2 |
              N(x + at[0], y + at[1]) << 1 | R(x + at[2], y + at[3]);
      } else {
        ctx = N(x - 1, y - 1) << 9 | N(x, y - 1) << 8 | N(x + 1, y - 1) << 7 | N(x - 1, y) << 6 |
              R(x, y - 1) << 5 | R(x - 1, y) << 4 | R(x, y) << 3 | R(x + 1, y) << 2 |
              R(x, y + 1) << 1 | R(x + 1, y + 1);
      }
      if (arith.nextDecision(static_cast<int>(ctx), cx)) bm->setPixel(x, y);
    }
  }
  return bm;
}

// Code table

void JBIG2Stream::readCodeTable(uint32_t number) {
  uint32_t flags, lowU, highU;
  if (!readU8(&flags) || !readU32(&lowU) || !readU32(&highU)) return;
  int64_t low = lowU >= 0x80000000u ? int64_t(lowU) - (int64_t(1) << 32) : int64_t(lowU);
  int64_t high = highU >= 0x80000000u ? int64_t(highU) - (int64_t(1) << 32) : int64_t(highU);
  bool oob = flags & 1;
  int prefixBits = static_cast<int>((flags >> 1) & 7) + 1;
  int rangeBits = static_cast<int>((flags >> 4) & 7) + 1;
  if (low > high) return;
  huffman.reset();
  // Each line takes at least prefixBits + rangeBits bits of the segment's data.
  int64_t maxLines = int64_t(cursor.left()) * 8 / (prefixBits + rangeBits) + 4;
  int capacity = 8;
  int count = 0;
  JBIG2HuffmanCode *table =
      static_cast<JBIG2HuffmanCode *>(memAllocArray(capacity, sizeof(JBIG2HuffmanCode)));
  auto add = [&](int64_t value, unsigned int prefixLength, int rangeLength) {
    if (count + 1 >= capacity) {
      capacity *= 2;
      table = static_cast<JBIG2HuffmanCode *>(
          memReallocArray(table, capacity, sizeof(JBIG2HuffmanCode)));
    }
    table[count].value = static_cast<int>(value);
    table[count].prefixLength = prefixLength;
    table[count].rangeLength = rangeLength;
    table[count].prefix = 0;
    ++count;
  };
  bool ok = true;
  int64_t value = low;
  while (value < high) {
    if (count >= maxLines) {
      ok = false;
      break;
    }
    unsigned int prefixLength = huffman.nextBits(prefixBits);
    int rangeLength = static_cast<int>(huffman.nextBits(rangeBits));
    if (rangeLength > 32) rangeLength = 32;
    add(value, prefixLength, rangeLength);
    value += int64_t(1) << rangeLength;
  }
  if (ok) {
    add(low - 1, huffman.nextBits(prefixBits), kJBIG2RangeLower);
    add(high, huffman.nextBits(prefixBits), kJBIG2RangeUpper);
    if (oob) add(0, huffman.nextBits(prefixBits), kJBIG2RangeOob);
    table[count] = {0, 0, kJBIG2RangeEnd, 0};
    for (int i = 0; i < count; ++i)
      if (table[i].prefixLength > 32) ok = false;
  }
  huffman.reset();
  if (!ok || low - 1 < INT_MIN) {
    memFree(table);
    return;
  }
  JBIG2HuffmanReader::assignPrefixes(table, count);
  keepSegment(new JBIG2CodeTable(number, table));
}
