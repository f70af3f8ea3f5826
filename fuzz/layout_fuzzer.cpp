// Text layout: the input is a list of words (rotation, start point, advance, size, stream
// position, characters), some with coordinates that are not finite or lie far off. Each
// rotation's words become one block whose lines are formed; every line is cut into fragments
// and placed; the blocks are set side by side, chained into flows and listed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "fonts/UnicodeOutputMap.h"
#include "pdf/ByteString.h"
#include "text/LayoutPage.h"
#include "text/LayoutSort.h"

#include "fuzz/FuzzReader.h"
#include "fuzz/FuzzScratch.h"

namespace {

// A coordinate: usually a small number, sometimes NaN, an infinity or a huge value.
double coord(FuzzReader &in) {
  return in.number(4.0, -4.0 * LayoutWordPool::kMaxBucket);
}

constexpr int kMaxWords = 1500;
constexpr int kMaxChars = 24;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  globalConfig = fuzzScratchConfig("textEncoding UTF-8");
  FuzzReader in(data, size);
  const int primary = static_cast<int>(in.byte() % 4);
  const int mapKind = static_cast<int>(in.byte() % 3);
  LayoutPage page(false);
  page.pageWidth = 612;
  page.pageHeight = 792;
  page.primaryRotation = primary;

  LayoutBlock *blocks[4];
  for (int r = 0; r < 4; ++r) {
    blocks[r] = new LayoutBlock(&page, r);
  }
  for (int n = 0; n < kMaxWords && in.more(); ++n) {
    int rotation = static_cast<int>(in.byte() % 4);
    double x = coord(in);
    double y = coord(in);
    double advance = coord(in) / 8;
    double fontSize = in.byte() / 8.0;
    int streamPos = static_cast<int>(in.byte());
    int count = static_cast<int>(in.byte() % kMaxChars);
    LayoutWord *w = new LayoutWord(rotation, x, y, streamPos, nullptr, fontSize);
    for (int i = 0; i < count; ++i) {
      Unicode u = in.byte();
      if (u >= 0xF0) {
        u = 0x4E00 + u; // a few characters beyond Latin-1
      }
      bool upright = rotation == 0 || rotation == 2;
      double d = (rotation < 2 ? advance : -advance) * i;
      w->appendChar(upright ? x + d : x, upright ? y : y + d, upright ? advance : 0,
                    upright ? 0 : advance, u);
    }
    w->streamBytes = count;
    if (!blocks[rotation]->addWord(w)) {
      delete w;
    }
  }

  UnicodeOutputMap *map = nullptr;
  if (mapKind > 0) {
    ByteString name(mapKind == 1 ? "UTF-8" : "ASCII7");
    map = globalConfig->unicodeOutputMap(&name);
  }
  std::vector<LayoutLineFragment> fragments;
  for (LayoutBlock *block : blocks) {
    block->formLines(map);
    for (LayoutLine *line = block->lines; line; line = line->next) {
      for (int start = 0; start < line->charCount; start += 3) {
        LayoutLineFragment f;
        f.init(line, start, line->charCount - start < 3 ? line->charCount - start : 3);
        f.place((start / 3) % 2 == 0);
        fragments.push_back(f);
      }
    }
  }
  if (map) {
    map->release();
  }
  layoutMergeSort(fragments, [primary](const LayoutLineFragment &a, const LayoutLineFragment &b) {
    return compareFragmentsTopLeft(a, b, primary);
  });
  layoutMergeSort(fragments, compareFragmentsLeftTop);

  for (LayoutBlock *a : blocks) {
    for (LayoutBlock *b : blocks) {
      if (a != b) {
        a->narrowSides(b);
        a->liesUnder(b);
        a->gapAcross(b);
        a->orderAlong(b);
      }
    }
  }
  // Blocks with lines go into flows, the others are deleted.
  LayoutFlow *lastFlow = nullptr;
  for (LayoutBlock *block : blocks) {
    if (!block->lines) {
      delete block;
      continue;
    }
    if (lastFlow && lastFlow->accepts(block)) {
      lastFlow->append(block);
      continue;
    }
    LayoutFlow *flow = new LayoutFlow(&page, block);
    if (lastFlow) {
      lastFlow->next = flow;
    } else {
      page.flows = flow;
    }
    lastFlow = flow;
  }
  LayoutWordList physical(&page, true);
  LayoutWordList reading(&page, false);
  volatile int total = physical.count() + reading.count();
  (void)total;
  return 0;
}
