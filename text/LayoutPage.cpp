// Page layout: at the end of the page the stored words are grown into blocks, the primary
// rotation and direction are chosen, blocks get their character-cell columns and are chained
// into reading-order flows. The character intake that fills the pools is LayoutPageIntake.cpp.
#include "text/LayoutPage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <unicode/uchar.h>

#include "fonts/CharProperties.h"
#include "fonts/GlobalConfig.h"
#include "fonts/UnicodeOutputMap.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxPattern.h"
#include "gfx/SaturatedTrunc.h"
#include "text/LayoutGeometry.h"
#include "text/LayoutSort.h"
#include "text/VerticalColumns.h"

namespace {

// Words on one baseline (within this part of the smaller font size) in another size than the
// word of a block they stand beside join its line where they are no further apart than a wide
// word space (this part of the larger size); a list mark in another font or size, where it is no
// further from its item than the gap after a bullet (this part of the smaller size, as far as a
// line reaches from its first word). They may overlap by as much as a word's letters do.
constexpr double kSameBaseline = 0.1;
constexpr double kSameSize = 0.05;
constexpr double kSideSize = 0.2; // the size of the words a block takes in beside it
constexpr double kBaselineWordGap = 0.6;
constexpr double kListMarkGap = 1.5;
constexpr double kBaselineOverlap = 0.2;

// A bullet, dash or other sign that opens an item of a list: a word of one character, a symbol
// (a private-use character of a symbol font too) or one of the punctuation marks that serve so.
bool listMark(const LayoutWord *w) {
  if (w->charCount != 1 || w->chars[0] > 0x10FFFF) {
    return false;
  }
  const Unicode u = w->chars[0];
  switch (u_charType(static_cast<UChar32>(u))) {
  case U_OTHER_SYMBOL:
  case U_PRIVATE_USE_CHAR:
    return true;
  default:
    return u == 0x2022 || u == 0x2023 || u == 0x2043 || u == 0x2219 || u == 0x00B7 ||
           u == '*' || u == '-' || u == 0x2013 || u == 0x2014 || u == '>';
  }
}

// Font size of the block's first word (first word of its first line).
double firstWordSize(const LayoutBlock *block) {
  return block->lines && block->lines->firstWord ? block->lines->firstWord->fontSize : 0;
}

// Gives each block of the group its first character-cell column from the blocks before it in
// left-top order of rotation p, and shifts its lines' columns by it.
void numberBlockColumns(std::vector<LayoutBlock *> &group, int p) {
  layoutMergeSort(group, [p](const LayoutBlock *a, const LayoutBlock *b) {
    return compareBlocksLeftTop(a, b, p);
  });
  for (size_t i = 0; i < group.size(); ++i) {
    LayoutBlock *b = group[i];
    int col = 0;
    for (size_t j = 0; j < i; ++j) {
      const LayoutBlock *a = group[j];
      // Along rotation p's axis: a's extent from lo to hi in reading direction, and where b
      // starts.
      double aLo, aHi, bStart;
      bool beyond;
      switch (p) {
      case 1:
        aLo = a->yMin, aHi = a->yMax, bStart = b->yMin;
        beyond = b->yMin > a->yMax;
        break;
      case 2:
        aLo = a->xMax, aHi = a->xMin, bStart = b->xMax;
        beyond = b->xMax < a->xMin;
        break;
      case 3:
        aLo = a->yMax, aHi = a->yMin, bStart = b->yMax;
        beyond = b->yMax < a->yMin;
        break;
      default:
        aLo = a->xMin, aHi = a->xMax, bStart = b->xMin;
        beyond = b->xMin > a->xMax;
        break;
      }
      int c;
      if (beyond) {
        c = layoutAddCount(layoutAddCount(a->column, a->columnCount), 3);
      } else if (aHi == aLo) {
        c = a->column;
      } else {
        c = layoutAddCount(a->column,
                           saturatedTrunc((bStart - aLo) / (aHi - aLo) * a->columnCount));
      }
      if (c > col) {
        col = c;
      }
    }
    b->column = col;
    for (LayoutLine *line = b->lines; line; line = line->next) {
      for (int &entry : line->columns) {
        entry = layoutAddCount(entry, col);
      }
    }
  }
}

} // namespace

LayoutPage::LayoutPage(bool rawOrderA)
    : modelPage(nullptr), pageWidth(0), pageHeight(0), rawOrder(rawOrderA), currentWord(nullptr),
      streamPos(0), currentFont(nullptr), currentFontSize(0), nesting(0), tinyCount(0),
      lastCharOverlapped(false), pools{}, flows(nullptr), blockCount(0), primaryRotation(-1),
      leftToRight(true), rawWords(nullptr), rawLastWord(nullptr), lastFoundX(0), lastFoundY(0),
      haveLastFound(false) {
  try {
    makeEmpty();
  } catch (...) {
    release();
    throw;
  }
}

LayoutPage::~LayoutPage() {
  release();
}

void LayoutPage::reset() {
  release();
  makeEmpty();
}

void LayoutPage::release() {
  delete currentWord;
  currentWord = nullptr;
  ocrLayer.clear();
  wordPattern.reset();
  patternsPlaced = false;
  currentMarks.clear();
  leftSigns.clear();
  letterInks.clear();
  inkedMarks = false;
  takingReplacement = wordHoldsReplacement = false;
  recentCount = 0; // the font records go
  leftOut.held = false;
  leadingLeftOut = NAN;
  spaceGlyphs.clear();
  spaceRun = SpaceRun();
  leftOutTail = LeftOutTail();
  while (rawWords) {
    LayoutWord *next = rawWords->next;
    delete rawWords;
    rawWords = next;
  }
  rawLastWord = nullptr;
  for (LayoutWordPool *&pool : pools) {
    delete pool;
    pool = nullptr;
  }
  // Blocks a failed allocation kept from their flow.
  for (LayoutBlock *block : blocks) {
    if (!block->inFlow) {
      delete block;
    }
  }
  while (flows) {
    LayoutFlow *next = flows->next;
    delete flows;
    flows = next;
  }
  blocks.clear();
  for (LayoutFontInfo *font : fonts) {
    delete font;
  }
  fonts.clear();
}

void LayoutPage::makeEmpty() {
  streamPos = 0;
  nesting = 0;
  tinyCount = 0;
  currentFont = nullptr;
  currentFontSize = 0;
  blockCount = 0;
  primaryRotation = -1;
  if (!rawOrder) {
    for (LayoutWordPool *&pool : pools) {
      pool = new LayoutWordPool();
    }
  }
}

void LayoutPage::beginPage(const GfxGraphicsState *state) {
  reset();
  pageWidth = state ? state->devicePageWidth : 0;
  pageHeight = state ? state->devicePageHeight : 0;
}

//------------------------------------------------------------------------ layout

void LayoutPage::buildLayout() {
  if (rawOrder) {
    primaryRotation = 0;
    leftToRight = true;
    return;
  }
  if (flows || !blocks.empty()) {
    return; // already laid out
  }
  UnicodeOutputMap *map = globalConfig ? globalConfig->textEncodingMap() : nullptr;
  const UnicodeOutputMapHold mapHold(map);
  blockCount = 0;
  primaryRotation = -1;
  long long rotationChars[4] = {0, 0, 0, 0};
  for (int r = 0; r < 4; ++r) {
    LayoutWordPool *pool = pools[r];
    if (!pool) {
      continue;
    }
    int scan = pool->minBucket;
    while (LayoutBlock *grown = growBlock(pool, r, &scan)) {
      std::unique_ptr<LayoutBlock> held(grown);
      held->formLines(map);
      blocks.push_back(grown);
      LayoutBlock *block = held.release(); // the list's, then its flow's
      rotationChars[r] += block->charCount;
      if (primaryRotation < 0 || rotationChars[r] > rotationChars[primaryRotation]) {
        primaryRotation = r;
      }
      ++blockCount;
    }
  }

  countDirection();
  assignBlockColumns();

  const int p = primaryRotation;
  layoutMergeSort(blocks, [p](const LayoutBlock *a, const LayoutBlock *b) {
    return compareBlocksTopLeft(a, b, p);
  });
  for (LayoutBlock *b : blocks) {
    for (const LayoutBlock *o : blocks) {
      if (b != o) {
        b->narrowSides(o);
      }
    }
  }
  buildFlows();
}

// Takes the first word of the pool (the earliest along the axis among the first non-empty
// bucket and the three after it) into a new block and grows the block with the words of
// neighbouring lines and of the same lines; null when the pool is empty.
LayoutBlock *LayoutPage::growBlock(LayoutWordPool *pool, int r, int *scan) {
  // Deleted with its words when a failed allocation ends the growth.
  std::unique_ptr<LayoutBlock> block;
  LayoutWord *w0 = nullptr;
  while (!block) {
    while (*scan <= pool->maxBucket && !pool->first(*scan)) {
      ++*scan;
    }
    if (*scan > pool->maxBucket) {
      return nullptr;
    }
    int start = *scan;
    for (int b = *scan + 1; b <= *scan + 3 && b <= pool->maxBucket; ++b) {
      LayoutWord *w = pool->first(b);
      if (w && w->orderAlong(pool->first(start)) < 0) {
        start = b;
      }
    }
    w0 = pool->first(start);
    block.reset(new LayoutBlock(this, r));
    pool->unlink(start, nullptr, w0);
    if (!block->addWord(w0)) {
      delete w0;
      block.reset();
    }
  }

  const double fs = w0->fontSize;
  double minBase = w0->base, maxBase = w0->base;
  const double colSpace1 = 0.3 * fs;
  const double colSpace2 = 1.0 * fs;
  const double lineSpace = 1.5 * fs;
  const double intraLine = 0.5 * fs;
  const bool alongX = onXAxis(r);

  auto overlapsAlong = [&](const LayoutWord *w, double widen) {
    if (alongX) {
      return w->xMin < block->xMax + widen && w->xMax > block->xMin - widen;
    }
    return w->yMin < block->yMax + widen && w->yMax > block->yMin - widen;
  };
  auto sizeWithin = [fs](const LayoutWord *w, double part) {
    return std::fabs(w->fontSize - fs) < part * fs;
  };
  // A word tied to a word of the block by a run of spaces drawn between them (a listing's
  // columns) belongs to its line however wide the run: the run's far end lies on the block.
  auto spacedOnto = [&](const LayoutWord *w) {
    const double lo = (alongX ? block->xMin : block->yMin) - colSpace1;
    const double hi = (alongX ? block->xMax : block->yMax) + colSpace1;
    return (w->spacesBefore > 0 && w->spaceRunStart >= lo && w->spaceRunStart <= hi) ||
           (w->spacesAfter > 0 && w->spaceRunEnd >= lo && w->spaceRunEnd <= hi);
  };
  // Moves the word (after prev in bucket b) into the block.
  auto take = [&](int b, LayoutWord *prev, LayoutWord *w) {
    pool->unlink(b, prev, w);
    if (!block->addWord(w)) {
      delete w;
    }
  };
  // Walks bucket b and takes every word `joins` accepts; returns how many it took and the
  // base of the last one.
  auto takeAll = [&](int b, auto joins, double *lastBase) {
    int taken = 0;
    LayoutWord *prev = nullptr;
    LayoutWord *w = pool->first(b);
    while (w) {
      if (joins(w)) {
        LayoutWord *next = w->next;
        *lastBase = w->base;
        take(b, prev, w);
        ++taken;
        w = next;
      } else {
        prev = w;
        w = w->next;
      }
    }
    return taken;
  };
  // The first word of bucket b beside the block (before it when `before`, else after it),
  // within the base range and the size limit; null when there is none.
  auto beside = [&](int b, bool before, double lo, double hi, LayoutWord **prevOut) {
    LayoutWord *prev = nullptr;
    for (LayoutWord *w = pool->first(b); w; prev = w, w = w->next) {
      if (w->base < lo || w->base > hi || !sizeWithin(w, 0.2)) {
        continue;
      }
      const double near = alongX ? (before ? w->xMax : w->xMin) : (before ? w->yMax : w->yMin);
      const double edge = alongX ? (before ? block->xMin : block->xMax)
                                 : (before ? block->yMin : block->yMax);
      const bool fits = before ? near <= edge && near > edge - colSpace2
                               : near >= edge && near < edge + colSpace2;
      if (fits) {
        *prevOut = prev;
        return w;
      }
    }
    return static_cast<LayoutWord *>(nullptr);
  };

  for (;;) {
    bool added = false;

    // The line above and the line below.
    double lastBase = 0;
    int taken = 0;
    const double above = minBase - lineSpace;
    for (int b = pool->bucketOf(minBase); b >= pool->bucketOf(above); --b) {
      const double limit = minBase;
      taken += takeAll(
          b,
          [&](const LayoutWord *w) {
            return w->base >= above && w->base < limit && overlapsAlong(w, 0) &&
                   sizeWithin(w, 0.05);
          },
          &lastBase);
    }
    if (taken > 0) {
      minBase = lastBase;
      added = true;
    }
    taken = 0;
    const double below = maxBase + lineSpace;
    for (int b = pool->bucketOf(maxBase); b <= pool->bucketOf(below); ++b) {
      const double limit = maxBase;
      taken += takeAll(
          b,
          [&](const LayoutWord *w) {
            return w->base > limit && w->base <= below && overlapsAlong(w, 0) &&
                   sizeWithin(w, 0.05);
          },
          &lastBase);
    }
    if (taken > 0) {
      maxBase = lastBase;
      added = true;
    }

    // The same lines, a little beyond the block's ends.
    const double lo = minBase - intraLine;
    const double hi = maxBase + intraLine;
    for (int b = pool->bucketOf(lo); b <= pool->bucketOf(hi); ++b) {
      taken = takeAll(
          b,
          [&](const LayoutWord *w) {
            return w->base >= lo && w->base <= hi &&
                   (overlapsAlong(w, colSpace1) || spacedOnto(w)) && sizeWithin(w, 0.6);
          },
          &lastBase);
      if (taken > 0) {
        added = true;
      }
    }
    if (added) {
      continue;
    }

    // Words just beside the block on one to three of its lines.
    bool sideAdded = false;
    for (int side = 0; side < 2; ++side) {
      const bool before = side == 0;
      struct Candidate {
        int bucket;
        LayoutWord *prev;
        LayoutWord *word;
      };
      std::vector<Candidate> found;
      const double sLo = minBase - intraLine;
      const double sHi = maxBase + intraLine;
      for (int b = pool->bucketOf(sLo); b <= pool->bucketOf(sHi); ++b) {
        LayoutWord *prev = nullptr;
        if (LayoutWord *w = beside(b, before, sLo, sHi, &prev)) {
          found.push_back({b, prev, w});
        }
      }
      if (found.empty() || found.size() > 3) {
        continue;
      }
      for (const Candidate &c : found) {
        const double base = c.word->base;
        take(c.bucket, c.prev, c.word);
        if (base < minBase) {
          minBase = base;
        }
        if (base > maxBase) {
          maxBase = base;
        }
      }
      sideAdded = true;
    }
    if (!sideAdded && !takeBaselineNeighbours(pool, block.get(), fs, &minBase, &maxBase)) {
      break;
    }
  }
  return block.release();
}

bool LayoutPage::takeBaselineNeighbours(LayoutWordPool *pool, LayoutBlock *block, double fs,
                                        double *minBase, double *maxBase) {
  const LayoutWordPool *own = block->pool;
  const double lo = *minBase - 0.5 * fs;
  const double hi = *maxBase + 0.5 * fs;
  // A word of the block on w's baseline that w stands beside, in another size than the other or
  // than the block's words beside it are taken in; or a list mark and its item in another font.
  auto neighbour = [own, fs](const LayoutWord *w) {
    if (w->verticalWriting) {
      return false;
    }
    const double wSize = std::fabs(w->fontSize);
    const bool blockSize = std::fabs(wSize - std::fabs(fs)) < kSideSize * std::fabs(fs);
    for (int b = own->bucketOf(w->base - wSize); b <= own->bucketOf(w->base + wSize); ++b) {
      for (const LayoutWord *v = own->first(b); v; v = v->next) {
        const double vSize = std::fabs(v->fontSize);
        const double small = std::min(vSize, wSize);
        const double large = std::max(vSize, wSize);
        if (v->verticalWriting || !(std::fabs(v->base - w->base) <= kSameBaseline * small) ||
            !sizesShareLine(vSize, wSize)) {
          continue;
        }
        const bool otherSize = !blockSize || std::fabs(vSize - wSize) > kSameSize * large;
        const bool mark = (listMark(v) || listMark(w)) && (otherSize || v->font != w->font);
        if (!otherSize && !mark) {
          continue;
        }
        const double gap = v->orderAlong(w) <= 0 ? v->gapTo(w) : w->gapTo(v);
        const double reach = mark ? kListMarkGap * small : kBaselineWordGap * large;
        if (gap >= -kBaselineOverlap * small && gap <= reach) {
          return true;
        }
      }
    }
    return false;
  };
  bool taken = false;
  for (int b = pool->bucketOf(lo); b <= pool->bucketOf(hi); ++b) {
    LayoutWord *prev = nullptr;
    LayoutWord *w = pool->first(b);
    while (w) {
      LayoutWord *next = w->next;
      if (w->base >= lo && w->base <= hi && neighbour(w)) {
        const double base = w->base;
        pool->unlink(b, prev, w);
        if (!block->addWord(w)) {
          delete w;
        }
        *minBase = std::min(*minBase, base);
        *maxBase = std::max(*maxBase, base);
        taken = true;
      } else {
        prev = w;
      }
      w = next;
    }
  }
  return taken;
}

void LayoutPage::countDirection() {
  long long sum = 0;
  for (const LayoutBlock *block : blocks) {
    for (const LayoutLine *line = block->lines; line; line = line->next) {
      for (const LayoutWord *w = line->firstWord; w; w = w->next) {
        for (int i = 0; i < w->charCount; ++i) {
          if (isLeftToRightChar(w->chars[i])) {
            ++sum;
          } else if (isRightToLeftChar(w->chars[i])) {
            --sum;
          }
        }
      }
    }
  }
  leftToRight = sum >= 0;
}

void LayoutPage::assignBlockColumns() {
  std::vector<LayoutBlock *> columns, others;
  for (LayoutBlock *b : blocks) {
    (holdsUprightColumn(b) ? columns : others).push_back(b);
  }
  if (columns.empty() || others.empty()) {
    numberBlockColumns(blocks, primaryRotation);
    return;
  }
  // Columns of vertical writing and the text beside them are numbered apart, each group in its
  // own rotation.
  numberBlockColumns(columns, 1);
  numberBlockColumns(others, rotationBesideColumns(blocks, primaryRotation));
}

void LayoutPage::buildFlows() {
  std::vector<LayoutBlock *> remaining(blocks);
  std::vector<LayoutBlock *> stack;
  LayoutFlow *lastFlow = nullptr;
  while (!remaining.empty()) {
    // The first block of the top line of blocks in order along.
    size_t choice = 0;
    for (size_t i = 1; i < remaining.size(); ++i) {
      if (remaining[choice]->gapAcross(remaining[i]) > 0) {
        break;
      }
      if (remaining[i]->orderAlong(remaining[choice]) < 0) {
        choice = i;
      }
    }
    LayoutBlock *block = remaining[choice];
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(choice));
    LayoutFlow *flow = new LayoutFlow(this, block);
    if (lastFlow) {
      lastFlow->next = flow;
    } else {
      flows = flow;
    }
    lastFlow = flow;
    stack.assign(1, block);

    while (!stack.empty()) {
      const LayoutBlock *top = stack.back();
      const double blockSpace = 2.5 * firstWordSize(top);
      long candidate = -1;
      for (size_t i = 0; i < remaining.size(); ++i) {
        const LayoutBlock *b = remaining[i];
        if (top->gapAcross(b) > blockSpace) {
          break;
        }
        if (candidate >= 0 && remaining[static_cast<size_t>(candidate)]->gapAcross(b) > 0) {
          break;
        }
        if (b->liesUnder(top) &&
            (candidate < 0 || b->orderAlong(remaining[static_cast<size_t>(candidate)]) < 0)) {
          candidate = static_cast<long>(i);
        }
      }
      if (candidate >= 0 && flow->accepts(remaining[static_cast<size_t>(candidate)])) {
        block = remaining[static_cast<size_t>(candidate)];
        remaining.erase(remaining.begin() + candidate);
        flow->append(block);
        stack.push_back(block);
      } else {
        stack.pop_back();
      }
    }
  }
}
