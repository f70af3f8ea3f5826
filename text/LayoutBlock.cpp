#include "text/LayoutBlock.h"

#include <algorithm>
#include <cmath>

#include "text/LayoutGeometry.h"
#include "text/LayoutPage.h"
#include "text/LayoutSort.h"

namespace {

int primaryRotationOf(const LayoutPage *page) {
  return page ? page->primaryRotation : 0;
}

// The primary axis of the page is y (rotations 1 and 3).
bool primaryIsY(const LayoutPage *page) {
  int p = primaryRotationOf(page);
  return p == 1 || p == 3;
}

bool sameChars(const LayoutWord *a, const LayoutWord *b) {
  if (a->charCount != b->charCount) {
    return false;
  }
  for (int i = 0; i < a->charCount; ++i) {
    if (a->chars[i] != b->chars[i]) {
      return false;
    }
  }
  return true;
}

// Words within this part of the smaller font size of a line's baseline stand on it; words of
// one size differ by less than this part of the larger one (as small capitals and a list's
// marks do not).
constexpr double kOnBaseline = 0.1;
constexpr double kOtherSize = 0.2;
// Neighbours on a line stand at most this far apart (in parts of their font size), as the
// words of a line are gathered.
constexpr double kLineReach = 1.5;
constexpr double kLineOverlap = 0.2;

double firstWordSize(const LayoutBlock *block) {
  return block->lines && block->lines->firstWord ? block->lines->firstWord->fontSize : 0;
}

} // namespace

//------------------------------------------------------------------------ LayoutBlock

LayoutBlock::LayoutBlock(LayoutPage *pageA, int rotationA)
    : page(pageA), rotation(rotationA & 3), xMin(0), xMax(-1), yMin(0), yMax(-1), sideMin(0),
      sideMax(pageA ? pageA->pageWidth : 0), pool(new LayoutWordPool()), lines(nullptr),
      currentLine(nullptr), lineCount(0), charCount(0), column(0), columnCount(0), next(nullptr),
      stackNext(nullptr) {}

LayoutBlock::~LayoutBlock() {
  delete pool;
  while (lines) {
    LayoutLine *n = lines->next;
    delete lines;
    lines = n;
  }
}

bool LayoutBlock::addWord(LayoutWord *word) {
  bool inserted;
  try {
    inserted = pool->insert(word);
  } catch (...) {
    delete word; // the block's once given, also when memory runs out
    throw;
  }
  if (!inserted) {
    return false;
  }
  uniteOrTakeBox(this, *word);
  return true;
}

void LayoutBlock::formLines(const UnicodeOutputMap *map) {
  removeDuplicates();
  buildLines(map);
  assignColumns();
}

void LayoutBlock::removeDuplicates() {
  const bool upright = rotation == 0 || rotation == 2;
  for (int b = pool->minBucket; b <= pool->maxBucket; ++b) {
    for (LayoutWord *w0 = pool->first(b); w0; w0 = w0->next) {
      const double pri = 0.1 * w0->fontSize;
      const double sec = 0.2 * w0->fontSize;
      const double xTol = upright ? pri : sec;
      const double yTol = upright ? sec : pri;
      // Buckets are searched upward from w0's own, so the reach is base + sec in every
      // rotation (earlier buckets were searched when their words were w0).
      const int last = pool->bucketOf(w0->base + sec);
      bool found = true;
      while (found) {
        found = false;
        for (int b2 = b; b2 <= last && !found; ++b2) {
          LayoutWord *prev = b2 == b ? w0 : nullptr;
          LayoutWord *w2 = b2 == b ? w0->next : pool->first(b2);
          for (; w2; prev = w2, w2 = w2->next) {
            if (std::fabs(w2->xMin - w0->xMin) < xTol && std::fabs(w2->xMax - w0->xMax) < xTol &&
                std::fabs(w2->yMin - w0->yMin) < yTol && std::fabs(w2->yMax - w0->yMax) < yTol &&
                sameChars(w0, w2)) {
              pool->unlink(b2, prev, w2);
              delete w2;
              found = true;
              break;
            }
          }
        }
      }
    }
  }
}

void LayoutBlock::buildLines(const UnicodeOutputMap *map) {
  lineCount = 0;
  charCount = 0;
  currentLine = nullptr;
  int scan = pool->minBucket;
  for (;;) {
    // The first word of the nearest non-empty buckets that comes first along the axis; a word
    // raised a little above the line may sit up to three buckets before it.
    while (scan <= pool->maxBucket && !pool->first(scan)) {
      ++scan;
    }
    if (scan > pool->maxBucket) {
      break;
    }
    int startBucket = scan;
    for (int b = scan + 1; b <= scan + 3 && b <= pool->maxBucket; ++b) {
      LayoutWord *w = pool->first(b);
      if (w && w->orderAlong(pool->first(startBucket)) < 0) {
        startBucket = b;
      }
    }
    LayoutWord *w = pool->first(startBucket);
    // The line is made before the word leaves the pool: a failed allocation leaves it there.
    LayoutLine *line = new LayoutLine(this, w->rotation, w->base);
    pool->unlink(startBucket, nullptr, w);
    line->append(w);

    const double fs = w->fontSize;
    const double lo = line->base - 0.5 * fs;
    const double hi = line->base + 0.5 * fs;
    const int firstBucket = pool->bucketOf(lo);
    const int lastBucket = pool->bucketOf(hi);
    for (;;) {
      LayoutWord *best = nullptr;
      LayoutWord *bestPrev = nullptr;
      int bestBucket = 0;
      for (int b = firstBucket; b <= lastBucket; ++b) {
        LayoutWord *prev = nullptr;
        for (LayoutWord *v = pool->first(b); v; prev = v, v = v->next) {
          if (v->base < lo || v->base > hi) {
            continue;
          }
          if (!sizesShareLine(fs, v->fontSize) || keepsOwnLine(line, v, fs)) {
            continue;
          }
          const LayoutWord *last = line->lastWord;
          // Words that overrun each other follow one another as drawn, however far back the
          // later one begins.
          const bool drawnNext =
              v->overrun && last->overrun &&
              static_cast<long long>(last->streamPos) + last->streamBytes <= v->streamPos;
          double gap = last->gapTo(v);
          if (gap < -0.2 * fs && !drawnNext) {
            continue;
          }
          // The first reachable word of the bucket is its only candidate; one a run of spaces
          // drawn after the line's last word leads to is reached however far, and so is one
          // beyond a tall glyph that stands apart between them.
          if ((gap < 1.5 * fs || drawnNext || last->drawnSpacesTo(v) > 0 ||
               afterTallGlyph(last, v, line->base, fs)) &&
              (!best || v->orderAlong(best) < 0)) {
            best = v;
            bestPrev = prev;
            bestBucket = b;
          }
          break;
        }
      }
      if (!best) {
        break;
      }
      pool->unlink(bestBucket, bestPrev, best);
      line->append(best);
    }

    insertLine(line);
    line->joinWords(map);
    charCount += line->charCount;
    ++lineCount;
  }
}

bool LayoutBlock::afterTallGlyph(const LayoutWord *last, const LayoutWord *v, double base,
                                 double fs) const {
  double lastNear, lastFar, vNear, vFar;
  extentAlong(*last, last->rotation, &lastNear, &lastFar);
  extentAlong(*v, last->rotation, &vNear, &vFar);
  return page && page->tallGlyphBetween(last->rotation, lastFar, vNear, base, fs);
}

bool LayoutBlock::keepsOwnLine(const LayoutLine *line, const LayoutWord *v, double fs) const {
  const double vSize = std::fabs(v->fontSize);
  const double lineSize = std::fabs(fs);
  const double small = std::min(vSize, lineSize);
  if (std::fabs(vSize - lineSize) <= kOtherSize * std::max(vSize, lineSize) ||
      std::fabs(v->base - line->base) <= kOnBaseline * small) {
    return false;
  }
  const double reach = kOnBaseline * vSize;
  auto ofSize = [vSize](const LayoutWord *u) {
    return std::fabs(std::fabs(u->fontSize) - vSize) <= kOtherSize * vSize;
  };
  // Words of v's size on the line's baseline: the line holds a line of that size already.
  bool sizeOnLine = false;
  for (const LayoutWord *u = line->firstWord; u && !sizeOnLine; u = u->next) {
    sizeOnLine = ofSize(u) && std::fabs(u->base - line->base) <= reach;
  }
  for (int b = pool->bucketOf(line->base - reach);
       !sizeOnLine && b <= pool->bucketOf(line->base + reach); ++b) {
    for (const LayoutWord *u = pool->first(b); u && !sizeOnLine; u = u->next) {
      sizeOnLine = u != v && ofSize(u) && std::fabs(u->base - line->base) <= reach;
    }
  }
  if (!sizeOnLine) {
    return false;
  }
  // A word of v's size beside it on its own baseline.
  for (int b = pool->bucketOf(v->base - reach); b <= pool->bucketOf(v->base + reach); ++b) {
    for (const LayoutWord *u = pool->first(b); u; u = u->next) {
      if (u == v || !(std::fabs(u->base - v->base) <= reach) || !ofSize(u)) {
        continue;
      }
      const double gap = v->orderAlong(u) <= 0 ? v->gapTo(u) : u->gapTo(v);
      if (gap >= -kLineOverlap * vSize && gap < kLineReach * vSize) {
        return true;
      }
    }
  }
  return false;
}

void LayoutBlock::insertLine(LayoutLine *line) {
  LayoutLine *prev = nullptr;
  LayoutLine *cur = lines;
  if (currentLine && compareLinesTopLeft(line, currentLine) > 0) {
    prev = currentLine;
    cur = currentLine->next;
  }
  while (cur && compareLinesTopLeft(line, cur) > 0) {
    prev = cur;
    cur = cur->next;
  }
  line->next = cur;
  if (prev) {
    prev->next = line;
  } else {
    lines = line;
  }
  currentLine = line;
}

void LayoutBlock::assignColumns() {
  std::vector<LayoutLine *> order;
  for (LayoutLine *l = lines; l; l = l->next) {
    order.push_back(l);
  }
  layoutMergeSort(order, compareLinesLeftTop);
  columnCount = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    LayoutLine *line = order[i];
    int col = 0;
    for (size_t j = 0; j < i; ++j) {
      const LayoutLine *m = order[j];
      int c;
      if (m->gapTo(line) >= 0) {
        c = m->columns[m->charCount] + 1;
      } else {
        // Characters of m whose midpoint the near side of the line has reached.
        int k = 0;
        while (k < m->charCount) {
          double mid = (m->edges[k] + m->edges[k + 1]) / 2;
          bool reached;
          switch (rotation) {
          case 0:
            reached = line->xMin >= mid;
            break;
          case 1:
            reached = line->yMin >= mid;
            break;
          case 2:
            reached = line->xMax <= mid;
            break;
          default:
            reached = line->yMax <= mid;
            break;
          }
          if (!reached) {
            break;
          }
          ++k;
        }
        c = m->columns[k];
      }
      if (c > col) {
        col = c;
      }
    }
    for (int &entry : line->columns) {
      entry += col;
    }
    if (line->columns[line->charCount] > columnCount) {
      columnCount = line->columns[line->charCount];
    }
  }
}

void LayoutBlock::narrowSides(const LayoutBlock *other) {
  // Along the page's primary axis: the block's extent lo .. hi, the other's olo .. ohi; across:
  // the two must overlap.
  const bool onY = primaryIsY(page);
  const double lo = onY ? yMin : xMin;
  const double hi = onY ? yMax : xMax;
  const double olo = onY ? other->yMin : other->xMin;
  const double ohi = onY ? other->yMax : other->xMax;
  const bool overlapAcross =
      onY ? other->xMin < xMax && other->xMax > xMin : other->yMin < yMax && other->yMax > yMin;
  if (!overlapAcross) {
    return;
  }
  if (olo < lo) {
    double candidate = ohi > lo ? lo : ohi;
    if (candidate > sideMin) {
      sideMin = candidate;
    }
  }
  if (ohi > hi) {
    double candidate = olo < hi ? hi : olo;
    if (candidate < sideMax) {
      sideMax = candidate;
    }
  }
}

int LayoutBlock::orderAlong(const LayoutBlock *other) const {
  return ::orderAlong(*this, *other, rotation);
}

double LayoutBlock::gapAcross(const LayoutBlock *other) const {
  switch (rotation) {
  case 0:
    return other->yMin - yMax;
  case 1:
    return xMin - other->xMax;
  case 2:
    return yMin - other->yMax;
  default:
    return other->xMin - xMax;
  }
}

bool LayoutBlock::liesUnder(const LayoutBlock *other) const {
  switch (primaryRotationOf(page)) {
  case 1:
    return yMin >= other->sideMin && yMax <= other->sideMax && xMax < other->xMax;
  case 2:
    return xMin >= other->sideMin && xMax <= other->sideMax && yMax < other->yMax;
  case 3:
    return yMin >= other->sideMin && yMax <= other->sideMax && xMin > other->xMin;
  default:
    return xMin >= other->sideMin && xMax <= other->sideMax && yMin > other->yMin;
  }
}

int compareBlocksLeftTop(const LayoutBlock *a, const LayoutBlock *b, int primaryRotation) {
  return compareLeftTop(*a, *b, primaryRotation);
}

int compareBlocksTopLeft(const LayoutBlock *a, const LayoutBlock *b, int primaryRotation) {
  return compareTopLeft(*a, *b, primaryRotation, 0);
}

//------------------------------------------------------------------------ LayoutFlow

LayoutFlow::LayoutFlow(LayoutPage *pageA, LayoutBlock *block)
    : page(pageA), xMin(block->xMin), xMax(block->xMax), yMin(block->yMin), yMax(block->yMax),
      sideMin(block->sideMin), sideMax(block->sideMax), firstBlock(block), lastBlock(block),
      next(nullptr) {
  block->next = nullptr;
  block->inFlow = true;
}

LayoutFlow::~LayoutFlow() {
  while (firstBlock) {
    LayoutBlock *n = firstBlock->next;
    delete firstBlock;
    firstBlock = n;
  }
}

void LayoutFlow::append(LayoutBlock *block) {
  block->next = nullptr;
  block->inFlow = true;
  lastBlock->next = block;
  lastBlock = block;
  uniteBox(this, *block);
}

bool LayoutFlow::accepts(const LayoutBlock *block) const {
  if (firstWordSize(block) > firstWordSize(lastBlock)) {
    return false;
  }
  if (primaryIsY(page)) {
    return block->yMin >= sideMin && block->yMax <= sideMax;
  }
  return block->xMin >= sideMin && block->xMax <= sideMax;
}

//------------------------------------------------------------------------ LayoutWordList

LayoutWordList::LayoutWordList(const LayoutPage *page, bool physicalLayout) {
  if (page->rawOrder) {
    for (LayoutWord *w = page->rawWords; w; w = w->next) {
      words.push_back(w);
    }
    return;
  }
  for (const LayoutFlow *flow = page->flows; flow; flow = flow->next) {
    for (const LayoutBlock *block = flow->firstBlock; block; block = block->next) {
      for (const LayoutLine *line = block->lines; line; line = line->next) {
        for (LayoutWord *w = line->firstWord; w; w = w->next) {
          words.push_back(w);
        }
      }
    }
  }
  if (physicalLayout) {
    layoutMergeSort(words, compareWordsTopLeft);
  }
}
