// The JBIG2 segments that build pages from shapes: symbol dictionaries, text regions,
// pattern dictionaries and halftone regions, with the text-region procedure that symbol
// dictionaries also use for aggregate symbols.
#include "codecs/JBIG2Segments.h"
#include "codecs/JBIG2Stream.h"

#include "codecs/DecoderLimits.h"
#include "pdf/Memory.h"

#include <climits>
#include <cstring>
#include <memory>

namespace {

// The smallest n with 2^n >= count.
int codeLengthFor(int64_t count) {
  int n = 0;
  while ((int64_t(1) << n) < count)
    ++n;
  return n;
}

// A count that a segment announces may be at most this many per byte of its data (plus a
// little): every symbol or instance costs some coded bits, and no allocation or loop may be
// sized by a count the data cannot carry.
constexpr int64_t kMaxSymbolsPerByte = 64;

// Text-region instances allowed whatever the data size.
constexpr int64_t kMinInstanceAllowance = 65536;

// Refined pixels of the text regions and symbol dictionaries of one stream (its refined
// instances and symbols together) per byte of its data, and allowed whatever the data size.
// Every refined pixel is one arithmetic decision; damaged data can make each decision cost
// almost nothing, so a few kilobytes could otherwise ask for billions of them. Real refinement
// data spend more than a bit per 32 pixels (a refined glyph of a thousand pixels costs
// some ten bytes or more), and the allowance alone covers 250 refined 64 x 64 symbols. The
// budget is the stream's, not each segment's, so that many small segments cannot each claim
// the allowance.
constexpr int64_t kRefinedPixelsPerByte = 256;
constexpr int64_t kMinRefinedPixelAllowance = int64_t(1) << 20;

// Patterns of one dictionary; gray values of real halftones stay far below.
constexpr int64_t kMaxPatterns = int64_t(1) << 20;

// Floor division by 2 for RDW / 2 and RDH / 2.
int64_t halfDown(int64_t v) {
  return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// True when the columns x to x + w - 1 of a bitmap (with storage) hold no 1 pixel.
bool blankColumns(const JBIG2Bitmap &b, int64_t x, int64_t w) {
  if (w <= 0 || x >= b.width) return true;
  int64_t last = x + w - 1 < b.width ? x + w - 1 : b.width - 1;
  const int64_t firstByte = x >> 3, lastByte = last >> 3;
  const uint8_t firstMask = static_cast<uint8_t>(0xFF >> (x & 7));
  const uint8_t lastMask = static_cast<uint8_t>(0xFF << (7 - (last & 7)));
  for (int y = 0; y < b.height; ++y) {
    const uint8_t *row = b.row(y);
    for (int64_t k = firstByte; k <= lastByte; ++k) {
      uint8_t mask = 0xFF;
      if (k == firstByte) mask &= firstMask;
      if (k == lastByte) mask &= lastMask;
      if (row[k] & mask) return false;
    }
  }
  return true;
}

// Reference offsets of a refinement stay far inside the int range of the pixel arithmetic.
bool offsetOk(int64_t d) {
  return d >= -(int64_t(1) << 30) && d <= (int64_t(1) << 30);
}

} // namespace

void JBIG2Stream::startInstanceBudget() {
  instanceBudget = kMaxSymbolsPerByte * cursor.left();
  if (instanceBudget < kMinInstanceAllowance) instanceBudget = kMinInstanceAllowance;
}

void JBIG2Stream::startRefinementBudget() {
  refinementBudget = kRefinedPixelsPerByte * dataSize;
  if (refinementBudget < kMinRefinedPixelAllowance) refinementBudget = kMinRefinedPixelAllowance;
}

bool JBIG2Stream::takeRefinementPixels(int64_t width, int64_t height) {
  // Both sides are at most INT_MAX here, so the product fits.
  const int64_t pixels = width * height;
  if (pixels > refinementBudget) return false;
  refinementBudget -= pixels;
  return true;
}

// Text-region procedure

JBIG2Bitmap *JBIG2Stream::decodeTextRegion(const TextRegionParams &p) {
  JBIG2Bitmap *region = newBitmap(p.width, p.height);
  if (!region) return nullptr;
  region->fill(p.defaultPixel);
  const int strips = 1 << p.logStrips;
  auto exhausted = [&] { return p.huffman && huffmanExhausted(); };
  // The instance count is a header value: it drives no more work than the segment's data
  // can carry (instanceBudget, shared by the aggregates of a dictionary). A strip ends with
  // an out-of-band delta S; damaged data that never gives one is cut by the same budget.
  // Reads one value with the Huffman table or the arithmetic integer procedure.
  auto value = [&](const JBIG2HuffmanCode *table, IntContext cx, int *v) {
    return p.huffman ? huffman.decodeValue(table, v) : integer(cx, v);
  };

  int v;
  if (!value(p.dtTable, kIADT, &v)) v = 0;
  int64_t stripT = -int64_t(v) * strips;
  int64_t firstS = 0;
  int64_t instances = 0;
  while (instances < p.instances && instanceBudget > 0 && !exhausted()) {
    // Every strip takes from the budget, even one that ends before its first instance.
    --instanceBudget;
    if (!value(p.dtTable, kIADT, &v)) break;
    stripT += int64_t(v) * strips;
    int64_t curS = 0;
    bool first = true;
    for (;;) {
      if (exhausted() || instanceBudget <= 0) break;
      if (first) {
        if (!value(p.fsTable, kIAFS, &v)) break;
        firstS += v;
        curS = firstS;
        first = false;
      } else {
        if (!value(p.dsTable, kIADS, &v)) break; // out of band ends the strip
        curS += int64_t(v) + p.sOffset;
      }
      int64_t curT = 0;
      if (strips > 1) {
        if (p.huffman) {
          curT = huffman.nextBits(p.logStrips);
        } else if (integer(kIAIT, &v)) {
          curT = v;
        }
      }
      int64_t t = stripT + curT;
      uint32_t id;
      if (p.huffman) {
        if (p.symbolCodes) {
          int code = 0;
          id = huffman.decodeValue(p.symbolCodes, &code) ? static_cast<uint32_t>(code) : UINT32_MAX;
        } else {
          id = huffman.nextBits(p.symbolCodeLength);
        }
      } else {
        id = arith.decodeSymbolId(p.symbolCodeLength, symbolIdContexts);
      }
      ++instances;
      --instanceBudget;
      if (id >= static_cast<uint32_t>(p.symbolCount)) {
        error("Invalid symbol number in JBIG2 text region");
        continue;
      }
      JBIG2Bitmap *symbol = p.symbols[id];
      JBIG2Bitmap *refined = nullptr;
      int ri = 0;
      if (p.refine) {
        if (p.huffman) {
          ri = huffman.nextBit();
        } else if (integer(kIARI, &v)) {
          ri = v;
        }
      }
      if (ri && symbol) {
        int rdw = 0, rdh = 0, rdx = 0, rdy = 0, rsize = 0;
        // All four are read, whatever each gives.
        bool ok = value(p.rdwTable, kIARDW, &rdw);
        ok = value(p.rdhTable, kIARDH, &rdh) && ok;
        ok = value(p.rdxTable, kIARDX, &rdx) && ok;
        ok = value(p.rdyTable, kIARDY, &rdy) && ok;
        int64_t resume = -1;
        if (p.huffman) {
          if (!huffman.decodeValue(p.rsizeTable, &rsize)) rsize = 0;
          huffman.reset();
          resume = int64_t(cursor.pos) + (rsize > 0 ? rsize : 0);
          startArith(rsize);
        }
        int64_t rw = int64_t(symbol->width) + rdw;
        int64_t rh = int64_t(symbol->height) + rdh;
        int64_t dx = halfDown(rdw) + rdx;
        int64_t dy = halfDown(rdh) + rdy;
        if (ok && rw >= 0 && rh >= 0 && rw <= INT_MAX && rh <= INT_MAX && offsetOk(dx) &&
            offsetOk(dy)) {
          if (!takeRefinementPixels(rw, rh)) {
            // The data cannot carry more refinement: the region (and a dictionary that
            // aggregates with it) ends here.
            instanceBudget = 0;
            break;
          }
          refined = decodeRefinementBitmap(static_cast<int>(rw), static_cast<int>(rh),
                                           p.refTemplate, false, symbol, static_cast<int>(dx),
                                           static_cast<int>(dy), p.refAt);
        }
        if (p.huffman) {
          // The Huffman data go on after the refinement's RSIZE bytes.
          cursor.pos = resume < cursor.end ? static_cast<int>(resume) : cursor.end;
          huffman.reset();
        }
        if (!refined) continue;
        symbol = refined;
      }
      if (symbol) {
        int64_t x, y;
        if (!p.transposed) {
          x = curS;
          y = (p.corner == 0 || p.corner == 2) ? t - (symbol->height - 1) : t;
          curS += symbol->width - 1;
        } else {
          y = curS;
          x = (p.corner == 2 || p.corner == 3) ? t - (symbol->width - 1) : t;
          curS += symbol->height - 1;
        }
        if (!composeWithin(region, *symbol, x, y, p.op)) {
          // The stream has placed all the pixels it may: the region ends here.
          delete refined;
          instanceBudget = 0;
          break;
        }
      }
      delete refined;
    }
  }
  return region;
}

// Text region segment

void JBIG2Stream::readTextRegion(uint32_t number, bool immediate,
                                 const std::vector<uint32_t> &refs) {
  RegionInfo info;
  uint32_t flags, huffFlags = 0, count;
  if (!readRegionInfo(&info) || !readU16(&flags)) return;
  TextRegionParams p;
  p.huffman = flags & 1;
  p.refine = (flags >> 1) & 1;
  p.logStrips = static_cast<int>((flags >> 2) & 3);
  p.corner = static_cast<int>((flags >> 4) & 3);
  p.transposed = (flags >> 6) & 1;
  p.op = static_cast<int>((flags >> 7) & 3);
  p.defaultPixel = static_cast<int>((flags >> 9) & 1);
  int so = static_cast<int>((flags >> 10) & 0x1F);
  p.sOffset = so >= 16 ? so - 32 : so;
  p.refTemplate = static_cast<int>((flags >> 15) & 1);
  if (p.huffman && !readU16(&huffFlags)) return;
  if (p.refine && p.refTemplate == 0) {
    for (int i = 0; i < 4; ++i) {
      int at;
      if (!readS8(&at)) return;
      p.refAt[i] = static_cast<int8_t>(at);
    }
  }
  if (!readU32(&count)) return;
  p.instances = count;
  if (info.width > INT_MAX || info.height > INT_MAX) return;
  startInstanceBudget();
  p.width = static_cast<int>(info.width);
  p.height = static_cast<int>(info.height);

  std::vector<JBIG2Bitmap *> symbols;
  std::vector<const JBIG2HuffmanCode *> codeTables;
  for (uint32_t r : refs) {
    JBIG2Segment *seg = lookupSegment(r);
    if (!seg) {
      error("Invalid segment reference in JBIG2 text region");
      continue;
    }
    if (seg->kind() == kJBIG2KindSymbolDict) {
      JBIG2SymbolDict *dict = static_cast<JBIG2SymbolDict *>(seg);
      symbols.insert(symbols.end(), dict->symbols, dict->symbols + dict->count);
    } else if (seg->kind() == kJBIG2KindCodeTable) {
      codeTables.push_back(static_cast<JBIG2CodeTable *>(seg)->table);
    }
  }
  p.symbolCount = static_cast<int>(symbols.size());
  p.symbols = symbols.data();
  p.symbolCodeLength = codeLengthFor(p.symbolCount);

  if (p.huffman) {
    size_t nextTable = 0;
    bool tablesOk = true;
    auto pick = [&](uint32_t sel, std::initializer_list<const JBIG2HuffmanCode *> standard) {
      if (sel < standard.size()) return *(standard.begin() + sel);
      if (nextTable < codeTables.size()) return codeTables[nextTable++];
      tablesOk = false;
      return static_cast<const JBIG2HuffmanCode *>(nullptr);
    };
    p.fsTable = pick(huffFlags & 3, {kJBIG2TableF, kJBIG2TableG});
    p.dsTable = pick((huffFlags >> 2) & 3, {kJBIG2TableH, kJBIG2TableI, kJBIG2TableJ});
    p.dtTable = pick((huffFlags >> 4) & 3, {kJBIG2TableK, kJBIG2TableL, kJBIG2TableM});
    p.rdwTable = pick((huffFlags >> 6) & 3, {kJBIG2TableN, kJBIG2TableO});
    p.rdhTable = pick((huffFlags >> 8) & 3, {kJBIG2TableN, kJBIG2TableO});
    p.rdxTable = pick((huffFlags >> 10) & 3, {kJBIG2TableN, kJBIG2TableO});
    p.rdyTable = pick((huffFlags >> 12) & 3, {kJBIG2TableN, kJBIG2TableO});
    p.rsizeTable = pick((huffFlags >> 14) & 1, {kJBIG2TableA});
    // A custom table must have been referred to.
    if (!tablesOk) return;

    // The symbol-ID code: run-code lengths, then the code length of every symbol.
    huffman.reset();
    JBIG2HuffmanCode runCodes[36];
    for (int i = 0; i < 35; ++i) {
      runCodes[i].value = i < 32 ? i : i == 32 ? 259 : i == 33 ? 515 : 523;
      runCodes[i].prefixLength = huffman.nextBits(4);
      runCodes[i].rangeLength = i < 32 ? 0 : i == 32 ? 2 : i == 33 ? 3 : 7;
      runCodes[i].prefix = 0;
    }
    runCodes[35] = {0, 0, kJBIG2RangeEnd, 0};
    JBIG2HuffmanReader::assignPrefixes(runCodes, 35);
    std::unique_ptr<JBIG2HuffmanCode[]> symCodes(new JBIG2HuffmanCode[size_t(p.symbolCount) + 1]);
    int i = 0;
    while (i < p.symbolCount) {
      int v;
      if (huffmanExhausted() || !huffman.decodeValue(runCodes, &v)) return;
      if (v > 512) {
        for (int k = 0; k < v - 512 && i < p.symbolCount; ++k, ++i)
          symCodes[size_t(i)] = {i, 0, 0, 0};
      } else if (v > 256) {
        if (i == 0) return; // no previous length to repeat
        unsigned int len = symCodes[size_t(i) - 1].prefixLength;
        for (int k = 0; k < v - 256 && i < p.symbolCount; ++k, ++i)
          symCodes[size_t(i)] = {i, len, 0, 0};
      } else {
        symCodes[size_t(i)] = {i, static_cast<unsigned int>(v), 0, 0};
        ++i;
      }
    }
    symCodes[size_t(p.symbolCount)] = {0, 0, kJBIG2RangeEnd, 0};
    JBIG2HuffmanReader::assignPrefixes(symCodes.get(), p.symbolCount);
    huffman.reset();
    p.symbolCodes = symCodes.get();
    if (p.refine) resetRefinementContexts(p.refTemplate, nullptr);
    JBIG2Bitmap *bitmap = decodeTextRegion(p);
    if (bitmap) bitmap->number = number;
    placeRegion(bitmap, info, immediate);
    return;
  }

  resetIntegerContexts(p.symbolCodeLength);
  startArith();
  if (p.refine) resetRefinementContexts(p.refTemplate, nullptr);
  JBIG2Bitmap *bitmap = decodeTextRegion(p);
  if (bitmap) bitmap->number = number;
  placeRegion(bitmap, info, immediate);
}

// Symbol dictionary

bool JBIG2Stream::readSymbolDict(uint32_t number, const std::vector<uint32_t> &refs) {
  uint32_t flags, numExported, numNew;
  if (!readU16(&flags)) return false;
  const bool huff = flags & 1;
  const bool refAgg = (flags >> 1) & 1;
  const int dhSel = static_cast<int>((flags >> 2) & 3);
  const int dwSel = static_cast<int>((flags >> 4) & 3);
  const int bmSizeSel = static_cast<int>((flags >> 6) & 1);
  const int aggInstSel = static_cast<int>((flags >> 7) & 1);
  const bool contextUsed = (flags >> 8) & 1;
  const bool contextRetained = (flags >> 9) & 1;
  const int templ = static_cast<int>((flags >> 10) & 3);
  const int refTemplate = static_cast<int>((flags >> 12) & 1);
  int at[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int8_t refAt[4] = {0, 0, 0, 0};
  if (!huff) {
    for (int i = 0; i < (templ == 0 ? 8 : 2); ++i)
      if (!readS8(&at[i])) return false;
  }
  if (refAgg && refTemplate == 0) {
    for (int i = 0; i < 4; ++i) {
      int v;
      if (!readS8(&v)) return false;
      refAt[i] = static_cast<int8_t>(v);
    }
  }
  if (!readU32(&numExported) || !readU32(&numNew)) return false;

  std::vector<JBIG2Bitmap *> input;
  std::vector<const JBIG2HuffmanCode *> codeTables;
  JBIG2SymbolDict *inputDict = nullptr;
  for (uint32_t r : refs) {
    JBIG2Segment *seg = lookupSegment(r);
    if (!seg) continue;
    if (seg->kind() == kJBIG2KindSymbolDict) {
      inputDict = static_cast<JBIG2SymbolDict *>(seg);
      input.insert(input.end(), inputDict->symbols, inputDict->symbols + inputDict->count);
    } else if (seg->kind() == kJBIG2KindCodeTable) {
      codeTables.push_back(static_cast<JBIG2CodeTable *>(seg)->table);
    }
  }
  startInstanceBudget();
  // A new-symbol count beyond what the data can carry makes the dictionary unusable.
  if (int64_t(numNew) > kMaxSymbolsPerByte * cursor.left() + 64) return true;
  const int numInput = static_cast<int>(input.size());
  const int64_t totalDeclared = int64_t(numInput) + numNew;
  const int codeLength = codeLengthFor(totalDeclared);

  size_t nextTable = 0;
  bool tablesOk = true;
  auto pick = [&](int sel, std::initializer_list<const JBIG2HuffmanCode *> standard) {
    if (sel < static_cast<int>(standard.size())) return *(standard.begin() + sel);
    if (nextTable < codeTables.size()) return codeTables[nextTable++];
    tablesOk = false;
    return static_cast<const JBIG2HuffmanCode *>(nullptr);
  };
  const JBIG2HuffmanCode *dhTable = nullptr, *dwTable = nullptr, *bmSizeTable = nullptr,
                         *aggInstTable = nullptr;
  if (huff) {
    dhTable = pick(dhSel, {kJBIG2TableD, kJBIG2TableE});
    dwTable = pick(dwSel, {kJBIG2TableB, kJBIG2TableC});
    bmSizeTable = pick(bmSizeSel, {kJBIG2TableA});
    aggInstTable = pick(aggInstSel, {kJBIG2TableA});
    if (!tablesOk) return true;
    huffman.reset();
  } else {
    resetGenericContexts(templ, contextUsed && inputDict ? inputDict->genericContexts : nullptr);
    resetIntegerContexts(codeLength);
    startArith();
  }
  if (refAgg) {
    resetRefinementContexts(refTemplate,
                            contextUsed && inputDict ? inputDict->refinementContexts : nullptr);
  }

  // All symbols so far: the input symbols, then the new ones as they are decoded.
  std::vector<JBIG2Bitmap *> all(input);
  std::vector<JBIG2Bitmap *> fresh;
  auto releaseNew = [&] {
    for (JBIG2Bitmap *b : fresh)
      delete b;
  };
  auto exhausted = [&] { return huff && huffmanExhausted(); };
  auto value = [&](const JBIG2HuffmanCode *table, IntContext cx, int *v) {
    return huff ? huffman.decodeValue(table, v) : integer(cx, v);
  };

  int64_t height = 0;
  bool complete = true;
  while (fresh.size() < numNew) {
    // Height classes and symbols take from the segment's budget too: damaged data may give
    // empty classes without end.
    if (exhausted() || --instanceBudget < 0) {
      complete = false;
      break;
    }
    int dh;
    if (!value(dhTable, kIADH, &dh)) {
      complete = false;
      break;
    }
    if (dh < 0 && -int64_t(dh) >= height) {
      error("Bad delta-height value in JBIG2 symbol dictionary");
      releaseNew();
      return false;
    }
    height += dh;
    int64_t width = 0, totalWidth = 0;
    size_t classFirst = fresh.size();
    std::vector<int> classWidths;
    for (;;) {
      int dw;
      if (exhausted() || --instanceBudget < 0) {
        complete = false;
        break;
      }
      if (!value(dwTable, kIADW, &dw)) break; // out of band ends the height class
      if (fresh.size() + classWidths.size() >= numNew) {
        complete = false;
        break;
      }
      if (dw < 0 && -int64_t(dw) >= width) {
        error("Bad delta-height value in JBIG2 symbol dictionary");
        releaseNew();
        return false;
      }
      width += dw;
      totalWidth += width;
      if (width > INT_MAX || height > INT_MAX || totalWidth > INT_MAX) {
        complete = false;
        break;
      }
      if (huff && !refAgg) {
        classWidths.push_back(static_cast<int>(width));
        continue;
      }
      JBIG2Bitmap *symbol = nullptr;
      if (!refAgg) {
        symbol = decodeGenericBitmap(false, static_cast<int>(width), static_cast<int>(height),
                                     templ, false, nullptr, at, 0);
      } else {
        int instances = 0;
        if (!value(aggInstTable, kIAAI, &instances)) instances = 0;
        if (instances == 1) {
          uint32_t id;
          int rdx = 0, rdy = 0, bmSize = 0;
          int64_t resume = -1;
          if (huff) {
            id = huffman.nextBits(codeLength);
            if (!huffman.decodeValue(kJBIG2TableO, &rdx)) rdx = 0;
            if (!huffman.decodeValue(kJBIG2TableO, &rdy)) rdy = 0;
            if (!huffman.decodeValue(kJBIG2TableA, &bmSize)) bmSize = 0;
            huffman.reset();
            resume = int64_t(cursor.pos) + (bmSize > 0 ? bmSize : 0);
            startArith(bmSize);
          } else {
            id = arith.decodeSymbolId(codeLength, symbolIdContexts);
            if (!integer(kIARDX, &rdx)) rdx = 0;
            if (!integer(kIARDY, &rdy)) rdy = 0;
          }
          if (id < all.size() && all[id] && offsetOk(rdx) && offsetOk(rdy)) {
            // Beyond the refinement budget the symbol stays empty and the dictionary ends.
            if (!takeRefinementPixels(width, height)) {
              instanceBudget = 0;
            } else {
              symbol = decodeRefinementBitmap(static_cast<int>(width), static_cast<int>(height),
                                              refTemplate, false, all[id], rdx, rdy, refAt);
            }
          }
          if (huff) {
            // The Huffman data go on after the refinement's BMSIZE bytes.
            cursor.pos = resume < cursor.end ? static_cast<int>(resume) : cursor.end;
            huffman.reset();
          }
        } else {
          TextRegionParams tp;
          tp.huffman = huff;
          tp.refine = true;
          tp.width = static_cast<int>(width);
          tp.height = static_cast<int>(height);
          tp.instances = static_cast<uint32_t>(instances);
          tp.logStrips = 0;
          tp.symbolCount = static_cast<int>(all.size());
          tp.symbols = all.data();
          tp.symbolCodeLength = codeLength;
          tp.defaultPixel = 0;
          tp.op = kJBIG2OpOr;
          tp.transposed = false;
          tp.corner = 1;
          tp.sOffset = 0;
          tp.fsTable = kJBIG2TableF;
          tp.dsTable = kJBIG2TableH;
          tp.dtTable = kJBIG2TableK;
          tp.rdwTable = tp.rdhTable = tp.rdxTable = tp.rdyTable = kJBIG2TableO;
          tp.rsizeTable = kJBIG2TableA;
          tp.refTemplate = refTemplate;
          std::memcpy(tp.refAt, refAt, 4);
          symbol = decodeTextRegion(tp);
        }
      }
      if (!symbol) symbol = new JBIG2Bitmap(0, 0, 0);
      fresh.push_back(symbol);
      all.push_back(symbol);
    }
    if (huff && !refAgg && !classWidths.empty()) {
      // The collective bitmap of the height class, cut into its symbols.
      int bmSize = 0;
      if (!huffman.decodeValue(bmSizeTable, &bmSize)) bmSize = 0;
      huffman.reset();
      JBIG2Bitmap *collective = nullptr;
      if (bmSize == 0) {
        // Rows past the data stay 0: only the rows the data reach are made.
        const int64_t rowBytes = (totalWidth + 7) / 8;
        const int64_t rowsWithData = rowBytes > 0 ? (cursor.left() + rowBytes - 1) / rowBytes : 0;
        if (rowsWithData > 0 && JBIG2Bitmap::sizeOk(totalWidth, height))
          collective = newBitmap(totalWidth, rowsWithData < height ? rowsWithData : height);
        if (collective && collective->hasStorage()) {
          int rowBytes = collective->rowBytes;
          for (int y = 0; y < collective->height; ++y) {
            int n = cursor.left() < rowBytes ? cursor.left() : rowBytes;
            std::memcpy(collective->row(y), cursor.data + cursor.pos, static_cast<size_t>(n));
            cursor.pos += n;
          }
          // The bits past the last pixel stay 0.
          if (collective->width & 7) {
            uint8_t mask = static_cast<uint8_t>(0xFF00 >> (collective->width & 7));
            for (int y = 0; y < collective->height; ++y)
              collective->row(y)[rowBytes - 1] &= mask;
          }
        }
      } else {
        collective = decodeGenericBitmap(true, static_cast<int>(totalWidth),
                                         static_cast<int>(height), 0, false, nullptr, at, bmSize);
      }
      int64_t x = 0;
      for (int w : classWidths) {
        // Symbols without a 1 pixel (also without the collective bitmap) are blank; the others
        // come from the decoding budget (each may be as large as a page).
        JBIG2Bitmap *symbol = nullptr;
        if (collective && collective->hasStorage() && !blankColumns(*collective, x, w)) {
          symbol = newBitmap(w, height);
          if (symbol) symbol->compose(*collective, -x, 0, kJBIG2OpReplace);
        } else {
          symbol = JBIG2Bitmap::sizeOk(w, height)
                       ? JBIG2Bitmap::makeBlank(0, w, static_cast<int>(height))
                       : newBitmap(w, height);
        }
        if (!symbol) symbol = new JBIG2Bitmap(0, 0, 0);
        x += w;
        fresh.push_back(symbol);
        all.push_back(symbol);
      }
      delete collective;
    }
    (void)classFirst;
    if (!complete) break;
  }

  // Export flags: runs alternate between skipped and exported symbols, skipped first.
  const int total = static_cast<int>(all.size());
  const int exportCount = static_cast<int>(numExported < uint32_t(total) ? numExported : total);
  JBIG2SymbolDict *dict = new JBIG2SymbolDict(number, exportCount);
  int index = 0, exported = 0, flag = 0;
  for (int runs = 0; index < total && runs <= 2 * total + 2; ++runs) {
    int run;
    if (exhausted() || !value(kJBIG2TableA, kIAEX, &run) || run < 0) break;
    if (run > total - index) run = total - index;
    if (flag) {
      for (int k = 0; k < run && exported < exportCount; ++k) {
        JBIG2Bitmap *s = all[size_t(index + k)];
        dict->symbols[exported++] = s ? copyBitmap(*s) : nullptr;
      }
    }
    index += run;
    flag ^= 1;
  }
  if (!huff && contextRetained) {
    dict->genericContexts = genericContexts->clone();
    if (refAgg) dict->refinementContexts = refinementContexts->clone();
  }
  releaseNew();
  keepSegment(dict);
  return true;
}

// Pattern dictionary

void JBIG2Stream::readPatternDict(uint32_t number, uint32_t length) {
  uint32_t flags, pw, ph, grayMax;
  if (!readU8(&flags) || !readU8(&pw) || !readU8(&ph) || !readU32(&grayMax)) return;
  bool mmrCoded = flags & 1;
  int templ = static_cast<int>((flags >> 1) & 3);
  int64_t count = int64_t(grayMax) + 1;
  if (count > kMaxPatterns || pw == 0 || ph == 0) return;
  int64_t width = count * pw;
  if (!JBIG2Bitmap::sizeOk(width, ph)) return;
  int at[8] = {-static_cast<int>(pw), 0, -3, -1, 2, -2, -2, -2};
  if (!mmrCoded) {
    resetGenericContexts(templ, nullptr);
    startArith();
  }
  int mmrLength = length == 0xFFFFFFFFu ? -1 : static_cast<int>(int64_t(length) - 7);
  if (mmrLength < 0 && length != 0xFFFFFFFFu) mmrLength = 0;
  JBIG2Bitmap *collective =
      decodeGenericBitmap(mmrCoded, static_cast<int>(width), static_cast<int>(ph), templ, false,
                          nullptr, at, mmrLength);
  if (!collective) return;
  JBIG2PatternDict *dict = new JBIG2PatternDict(number, static_cast<int>(count));
  for (int i = 0; i < dict->count; ++i)
    dict->patterns[i] =
        collective->slice(i * static_cast<int>(pw), 0, static_cast<int>(pw), static_cast<int>(ph));
  delete collective;
  keepSegment(dict);
}

// Halftone region

void JBIG2Stream::readHalftoneRegion(uint32_t number, bool immediate,
                                     const std::vector<uint32_t> &refs) {
  RegionInfo info;
  uint32_t flags, gw, gh, sx, sy;
  int gx, gy;
  if (!readRegionInfo(&info) || !readU8(&flags) || !readU32(&gw) || !readU32(&gh) ||
      !readS32(&gx) || !readS32(&gy) || !readU16(&sx) || !readU16(&sy))
    return;
  bool mmrCoded = flags & 1;
  int templ = static_cast<int>((flags >> 1) & 3);
  bool enableSkip = (flags >> 3) & 1;
  int op = static_cast<int>((flags >> 4) & 7);
  int defPixel = static_cast<int>((flags >> 7) & 1);
  if (info.width == 0 || info.height == 0 || info.width >= 0x7FFFFFFFu / info.height) {
    error("Bad bitmap size in JBIG2 halftone segment");
    return;
  }
  // Only a window of the gray-value planes is kept, so the grid may be larger than a bitmap.
  if (gh == 0 || gw >= 0x7FFFFFFFu / gh) {
    error("Bad grid size in JBIG2 halftone segment");
    return;
  }
  JBIG2Segment *seg = refs.size() == 1 ? lookupSegment(refs[0]) : nullptr;
  if (!seg || seg->kind() != kJBIG2KindPatternDict) {
    error("Bad symbol dictionary reference in JBIG2 halftone segment");
    return;
  }
  JBIG2PatternDict *patterns = static_cast<JBIG2PatternDict *>(seg);
  if (patterns->count < 1 || !patterns->patterns[0]) return;
  const int bpp = codeLengthFor(patterns->count);
  const int pw = patterns->patterns[0]->width;
  const int ph = patterns->patterns[0]->height;

  if (!mmrCoded) {
    resetGenericContexts(templ, nullptr);
    startArith();
  }
  JBIG2Bitmap *region = newBitmap(info.width, info.height);
  if (!region) return;
  region->fill(defPixel);

  const int64_t gridW = gw, gridH = gh;
  // Cell (n, m) puts its pattern at x = gx + m * sy + n * sx, y = gy + m * sx - n * sy (in
  // 1/256 pixel); only cells whose pattern reaches into the region change it. Their bounding
  // window in the grid: rows first (every n of a row considered), then columns over those rows.
  const int64_t xLo = (1 - int64_t(pw)) * 256, xHi = int64_t(info.width) * 256 - 1;
  const int64_t yLo = (1 - int64_t(ph)) * 256, yHi = int64_t(info.height) * 256 - 1;
  int64_t mLo = 0, mHi = gridH - 1, nLo = 0, nHi = gridW - 1;
  // Narrows [lo, hi] to the v with k * v within [a, b] (k >= 0).
  auto narrow = [](int64_t k, int64_t a, int64_t b, int64_t *lo, int64_t *hi) {
    if (k == 0) {
      if (a > 0 || b < 0) *hi = *lo - 1;
      return;
    }
    int64_t first = a >= 0 ? (a + k - 1) / k : -(-a / k);
    int64_t last = b >= 0 ? b / k : -((-b + k - 1) / k);
    if (first > *lo) *lo = first;
    if (last < *hi) *hi = last;
  };
  narrow(sy, xLo - gx - (gridW - 1) * sx, xHi - gx, &mLo, &mHi);
  narrow(sx, yLo - gy, yHi - gy + (gridW - 1) * sy, &mLo, &mHi);
  if (mLo <= mHi) {
    narrow(sx, xLo - gx - mHi * sy, xHi - gx - mLo * sy, &nLo, &nHi);
    narrow(sy, gy + mLo * sx - yHi, gy + mHi * sx - yLo, &nLo, &nHi);
  }
  if (mLo > mHi || nLo > nHi) {
    // No pattern reaches the region: the planes would change nothing.
    region->number = number;
    placeRegion(region, info, immediate);
    return;
  }
  const int64_t winW = nHi - nLo + 1, winH = mHi - mLo + 1;
  const HalftoneSkip skipRule{gx, gy, sx, sy, pw, ph, int64_t(info.width), int64_t(info.height)};

  // Gray-code bit planes from the most significant, each decoded a band at a time with only
  // the window kept; each plane becomes the binary plane by XOR with the one above. Every
  // plane but the last is decoded to its end, where the next one's data begin; the last one
  // only down to the window.
  int at[8] = {templ <= 1 ? 3 : 2, -1, -3, -1, 2, -2, -2, -2};
  // With skipping on, the rows outside the window hold only skipped cells: they take no
  // decision and read as 0, so no plane needs them.
  const int64_t firstRow = enableSkip ? mLo : 0;
  const int64_t lastRow = enableSkip ? mHi + 1 : gridH;
  std::vector<std::unique_ptr<JBIG2Bitmap>> planes(static_cast<size_t>(bpp));
  startPlaneDecisions();
  for (int j = bpp - 1; j >= 0; --j) {
    std::unique_ptr<JBIG2Bitmap> plane(newBitmap(winW, winH));
    if (!plane || !plane->hasStorage() ||
        !decodePlaneWindow(plane.get(), gridW, gridH, firstRow, j == 0 ? mHi + 1 : lastRow, nLo,
                           mLo, mmrCoded, templ, at, enableSkip ? &skipRule : nullptr)) {
      delete region;
      return;
    }
    if (j < bpp - 1) {
      const uint8_t *above = planes[size_t(j) + 1]->data;
      int64_t count = int64_t(plane->height) * plane->rowBytes;
      for (int64_t i = 0; i < count; ++i)
        plane->data[i] ^= above[i];
    }
    planes[size_t(j)] = std::move(plane);
  }

  bool budgetLeft = true;
  for (int64_t m = mLo; m <= mHi && budgetLeft; ++m) {
    for (int64_t n = nLo; n <= nHi && budgetLeft; ++n) {
      if (enableSkip && skipRule.skipped(n, m)) continue;
      uint32_t gray = 0;
      for (int j = bpp - 1; j >= 0; --j)
        gray = (gray << 1) | static_cast<uint32_t>(planes[size_t(j)]->pixel(
                                 static_cast<int>(n - nLo), static_cast<int>(m - mLo)));
      if (gray >= static_cast<uint32_t>(patterns->count) || !patterns->patterns[gray]) continue;
      int64_t x = (int64_t(gx) + m * sy + n * sx) >> 8;
      int64_t y = (int64_t(gy) + m * sx - n * sy) >> 8;
      budgetLeft = composeWithin(region, *patterns->patterns[gray], x, y, op);
    }
  }
  region->number = number;
  placeRegion(region, info, immediate);
}
