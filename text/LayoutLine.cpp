#include "text/LayoutLine.h"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>

#include "fonts/CharProperties.h"
#include "fonts/UnicodeOutputMap.h"
#include "text/CombiningMarks.h"
#include "text/LayoutBlock.h"
#include "text/LayoutGeometry.h"
#include "text/LayoutPage.h"

namespace {

// Advance of the last character of a word (first of all, with `last` clear) along its axis.
double charAdvance(const LayoutWord *w, bool last) {
  const int i = last ? w->charCount - 1 : 0;
  return i < 0 ? 0 : std::fabs(w->edges[i + 1] - w->edges[i]);
}

// Where the font's space is not known: the part of the font size that a gap between
// right-to-left letters must reach to be a word space, and in a line that draws its word spaces
// as space glyphs, where a gap without one is a word space only when wide.
constexpr double kRightToLeftWordGap = 0.15;
constexpr double kRightToLeftDrawnGap = 0.25;
// The same in parts of the font's space: the kerning of shaped Arabic reaches 0.4 of a space,
// a word space of justified text no less than two thirds of it.
constexpr double kRightToLeftSpacePart = 0.5;
constexpr double kRightToLeftDrawnSpacePart = 0.8;
// Joining letters of one word overlap their ink; across a word space their ink lies at least
// this part of the font size apart, and their advances do not touch (a zero-width non-joiner
// leaves them touching).
constexpr double kApartInk = 0.1;
constexpr double kApartAdvance = 0.01;

// The first or last character of a word that is not a combining mark: a mark takes the side
// of its letter.
Unicode baseAtEnd(const LayoutWord *w, bool last) {
  if (w->charCount <= 0) {
    return 0;
  }
  if (last) {
    int i = w->charCount - 1;
    while (i > 0 && w->chars[i] >= kFirstMark && isCombiningMark(w->chars[i])) {
      --i;
    }
    return w->chars[i];
  }
  int i = 0;
  while (i + 1 < w->charCount && w->chars[i] >= kFirstMark && isCombiningMark(w->chars[i])) {
    ++i;
  }
  return w->chars[i];
}

// The neighbours w and v of a line meet between right-to-left letters: one side is a
// right-to-left character and neither is a left-to-right one.
bool rightToLeftLetters(const LayoutWord *w, const LayoutWord *v) {
  const Unicode a = baseAtEnd(w, true);
  const Unicode b = baseAtEnd(v, false);
  return (isRightToLeftChar(a) || isRightToLeftChar(b)) && !isLeftToRightChar(a) &&
         !isLeftToRightChar(b);
}

inline bool rightToLeftBoundary(const LayoutWord *w, const LayoutWord *v) {
  // Right-to-left letters and all marks come after the first mark.
  return !(w->charCount > 0 && v->charCount > 0 && w->chars[w->charCount - 1] < kFirstMark &&
           v->chars[0] < kFirstMark) &&
         rightToLeftLetters(w, v);
}

// The neighbours w and v meet between digits or punctuation: neither side is a letter of
// either direction.
bool neutralBoundary(const LayoutWord *w, const LayoutWord *v) {
  // Most neighbours meet at an ASCII letter, which is its side's base character.
  const auto asciiLetter = [](Unicode u) { return ((u | 0x20) - 'a') < 26u; };
  if (w->charCount <= 0 || v->charCount <= 0 || asciiLetter(w->chars[w->charCount - 1]) ||
      asciiLetter(v->chars[0])) {
    return false;
  }
  const Unicode a = baseAtEnd(w, true);
  const Unicode b = baseAtEnd(v, false);
  return a != 0 && b != 0 && !isLeftToRightChar(a) && !isRightToLeftChar(a) &&
         !isLeftToRightChar(b) && !isRightToLeftChar(b);
}

// A space character of the content stream stands between the neighbours w and v: it ended the
// one of them painted first (v, where the glyphs run from right to left).
bool spaceCharBetween(const LayoutWord *w, const LayoutWord *v) {
  return v->streamPos < w->streamPos ? v->spaceEnded : w->spaceEnded;
}

// Cursive letters that join when they meet in a word: v's letter at the gap, which a right-to-left
// reading takes before w's, joins the letter after it, and w's the letter before it. The page
// shows such letters apart only across a word space (or a zero-width non-joiner).
bool joiningLetters(const LayoutWord *w, const LayoutWord *v) {
  const auto joining = [](Unicode u) {
    return u <= 0x10FFFF ? u_getIntPropertyValue(static_cast<UChar32>(u), UCHAR_JOINING_TYPE)
                         : static_cast<int>(U_JT_NON_JOINING);
  };
  const int before = joining(baseAtEnd(v, false));
  const int after = joining(baseAtEnd(w, true));
  return (before == U_JT_DUAL_JOINING || before == U_JT_JOIN_CAUSING) &&
         (after == U_JT_DUAL_JOINING || after == U_JT_RIGHT_JOINING ||
          after == U_JT_JOIN_CAUSING);
}

// The smallest gap after w, between right-to-left letters, that is a word space; `drawn`: the
// line draws its word spaces as glyphs.
double rightToLeftWordSpace(const LayoutWord *w, bool drawn) {
  const double size = std::fabs(w->fontSize);
  const double space = w->font ? w->font->spaceWidth : 0;
  if (space > 0) {
    return (drawn ? kRightToLeftDrawnSpacePart : kRightToLeftSpacePart) * space * size;
  }
  return (drawn ? kRightToLeftDrawnGap : kRightToLeftWordGap) * size;
}

// Position of num within an extent; 0 when the extent is empty (no division by zero).
double relative(double num, double extent) {
  return extent != 0 ? num / extent : 0;
}

} // namespace

//------------------------------------------------------------------------ LayoutLine

LayoutLine::LayoutLine(LayoutBlock *blockA, int rotationA, double baseA)
    : block(blockA), rotation(rotationA & 3), xMin(0), xMax(-1), yMin(0), yMax(-1), base(baseA),
      firstWord(nullptr), lastWord(nullptr), charCount(0), encodedLength(0), hyphenated(false),
      next(nullptr) {}

void LayoutLine::translate(double along, double across) {
  const bool onX = rotation == 0 || rotation == 2;
  xMin += onX ? along : across;
  xMax += onX ? along : across;
  yMin += onX ? across : along;
  yMax += onX ? across : along;
  base += across;
  for (double &edge : edges) {
    edge += along;
  }
  for (LayoutWord *w = firstWord; w; w = w->next) {
    w->translate(along, across);
  }
}

LayoutLine::~LayoutLine() {
  LayoutWord *w = firstWord;
  while (w) {
    LayoutWord *n = w->next;
    delete w;
    w = n;
  }
}

void LayoutLine::append(LayoutWord *word) {
  word->next = nullptr;
  if (lastWord) {
    lastWord->next = word;
  } else {
    firstWord = word;
  }
  lastWord = word;
  uniteOrTakeBox(this, *word);
}

double LayoutLine::gapTo(const LayoutLine *other) const {
  return gapAlong(*this, *other, rotation);
}

void LayoutLine::joinWords(const UnicodeOutputMap *map) {
  if (firstWord && firstWord->next) {
    // Space threshold: the smallest gap of a run of one-character words, else a fixed part of
    // the font size.
    const double firstSize = firstWord->fontSize;
    double minGap = 0;
    LayoutWord *second = firstWord->next;
    if (firstWord->charCount <= 1 && second->charCount <= 1) {
      minGap = firstWord->gapTo(second);
      for (LayoutWord *w = second; w->next && minGap > 0; w = w->next) {
        LayoutWord *v = w->next;
        double g = w->gapTo(v);
        double limit = v->charCount > 1 ? 0 : minGap;
        minGap = g < limit ? g : limit;
      }
    }
    const double threshold = minGap <= 0 ? 0.03 * firstSize : 1.3 * minGap;
    // A space character written between two words is kept even where the words are spaced
    // as evenly as letters (single characters separated by spaces).
    const double spaceCharThreshold = 0.03 * firstSize;
    // Among one-character words spaced evenly, a gap as wide as a word space of the font (0.8
    // of its space, or 0.2 x the size without one) is a word space; letter spacing of tracked
    // headings (up to 0.15 x the size) never is. Characters without an advance (a font that
    // gives no widths) tell nothing of the gap between the glyphs.
    auto wordSpaceApart = [minGap](const LayoutWord *w, const LayoutWord *v, double gap) {
      const double size = w->fontSize;
      if (minGap <= 0 || gap <= 0.15 * size || charAdvance(w, true) < 0.1 * size ||
          charAdvance(v, false) < 0.1 * size) {
        return false;
      }
      const double space = w->font ? w->font->spaceWidth : 0;
      return gap >= (space > 0 ? 0.8 * space : 0.2) * size;
    };

    // Whether a space character or glyph stands between v and its neighbour w.
    const SpaceGlyphs *spaces = block && block->page ? &block->page->spaceGlyphs : nullptr;
    auto spaceBetween = [spaces](const LayoutWord *w, const LayoutWord *v) {
      return spaceCharBetween(w, v) || (spaces && spaces->between(*w, *v));
    };
    // The line draws its word spaces: one stands between right-to-left letters (found when
    // the first such pair of neighbours is met).
    int spacesDrawn = -1;
    auto drawsSpaces = [&]() {
      if (spacesDrawn < 0) {
        spacesDrawn = 0;
        // A space of no width (that a producer draws for a zero-width non-joiner) is none.
        for (const LayoutWord *w = firstWord; w->next && spacesDrawn == 0; w = w->next) {
          spacesDrawn = rightToLeftBoundary(w, w->next) && spaceBetween(w, w->next) &&
                                w->gapTo(w->next) >= spaceCharThreshold
                            ? 1
                            : 0;
        }
      }
      return spacesDrawn == 1;
    };

    // The line holds a right-to-left letter: its digits and punctuation are laid out with the
    // right-to-left glyphs around them, and part as they do (found when first asked).
    int rightToLeftLine = -1;
    auto holdsRightToLeft = [&]() {
      if (rightToLeftLine < 0) {
        rightToLeftLine = 0;
        for (const LayoutWord *u = firstWord; u && rightToLeftLine == 0; u = u->next) {
          for (int i = 0; i < u->charCount && rightToLeftLine == 0; ++i) {
            rightToLeftLine = isRightToLeftChar(u->chars[i]) ? 1 : 0;
          }
        }
      }
      return rightToLeftLine == 1;
    };

    // Cursive letters that would join, drawn with their ink apart and their advances not
    // touching, stand across a word space, however narrow (a font's kerning may take most of
    // it): where the line draws its spaces, one must be drawn there.
    auto lettersApart = [&](const LayoutWord *w, const LayoutWord *v, double gap) {
      const double size = std::fabs(w->fontSize);
      if (gap < kApartAdvance * size || !(w->inkGapTo(v) >= kApartInk * size) ||
          !joiningLetters(w, v)) {
        return false;
      }
      return spaceBetween(w, v) || !drawsSpaces();
    };

    LayoutWord *w = firstWord;
    while (w->next) {
      LayoutWord *v = w->next;
      // 64-bit sums: stream positions are counts of file bytes.
      const long long end = static_cast<long long>(w->streamPos) + w->streamBytes;
      const double gap = w->gapTo(v);
      // Between right-to-left letters the glyphs may run either way, one word to a glyph, and
      // their gaps are those of shaping (kerning, cursive joins, positions rounded by the
      // producer): only a space character or a gap as wide as a word space parts them.
      const bool rightToLeft = rightToLeftBoundary(w, v) ||
                               (neutralBoundary(w, v) && holdsRightToLeft());
      // A run of spaces drawn between the two is written as drawn, one space each.
      const int drawn = w->drawnSpacesTo(v);
      bool space;
      if (drawn > 0) {
        space = true;
      } else if (rightToLeft) {
        space = (spaceBetween(w, v) && gap >= spaceCharThreshold) ||
                gap >= rightToLeftWordSpace(w, drawsSpaces()) ||
                lettersApart(w, v, gap);
      } else {
        // Words that overrun each other are parted by the spaces drawn between them.
        space = gap >= threshold || (w->spaceEnded && gap >= spaceCharThreshold) ||
                wordSpaceApart(w, v, gap) || (w->spaceEnded && w->overrun && v->overrun);
      }
      const bool mergeable =
          w->font == v->font && std::fabs(w->fontSize - v->fontSize) < 0.05 * firstSize;
      if (space) {
        w->spaceFollows = true;
        w->followingSpaces = drawn > 0 ? drawn : 1;
        w = v;
      } else if (mergeable && v->streamPos == end) {
        w->absorb(v);
        w->next = v->next;
        if (lastWord == v) {
          lastWord = w;
        }
        delete v;
      } else if (mergeable && rightToLeft &&
                 w->streamPos == static_cast<long long>(v->streamPos) + v->streamBytes) {
        // Glyphs laid from right to left: v came just before w in the stream. The word keeps
        // its characters in page order and now begins where v began; it ends where w ended.
        const bool ended = w->spaceEnded;
        w->absorb(v);
        w->streamPos = v->streamPos;
        w->spaceEnded = ended;
        w->next = v->next;
        if (lastWord == v) {
          lastWord = w;
        }
        delete v;
      } else {
        w = v;
      }
    }
  }

  charCount = 0;
  for (const LayoutWord *w = firstWord; w; w = w->next) {
    charCount += w->charCount + (w->spaceFollows ? w->followingSpaces : 0);
  }
  chars.assign(charCount, 0);
  edges.assign(charCount + 1, 0.0);
  int k = 0;
  for (const LayoutWord *w = firstWord; w; w = w->next) {
    for (int i = 0; i < w->charCount; ++i) {
      chars[k] = w->chars[i];
      edges[k] = w->edges[i];
      ++k;
    }
    // The far edge goes to the next entry: the first space's, or the next word's first
    // (overwritten). The spaces of a run share the gap.
    edges[k] = w->edges[w->charCount];
    if (w->spaceFollows) {
      const int n = w->followingSpaces;
      const double from = w->edges[w->charCount];
      const double to = w->next ? w->next->edges[0] : from;
      for (int i = 0; i < n; ++i) {
        chars[k] = 0x20;
        edges[k] = from + (to - from) * i / n;
        ++k;
      }
    }
  }

  columns.assign(charCount + 1, 0);
  int cells = 0;
  const bool oneCellPerChar = map && map->isUnicodeOutput();
  char buf[8];
  for (int i = 0; i < charCount; ++i) {
    columns[i] = cells;
    if (oneCellPerChar) {
      ++cells;
    } else if (map) {
      cells += map->encode(chars[i], buf, sizeof(buf));
    }
  }
  columns[charCount] = cells;
  encodedLength = cells;
  hyphenated = charCount > 0 && chars[charCount - 1] == 0x2D;
}

int compareLinesAcross(const LayoutLine *a, const LayoutLine *b) {
  if (a->rotation == 0 || a->rotation == 3) {
    return layoutSign(a->base - b->base);
  }
  return layoutSign(b->base - a->base);
}

int compareLinesAlong(const LayoutLine *a, const LayoutLine *b) {
  return orderAlong(*a, *b, a->rotation);
}

int compareLinesTopLeft(const LayoutLine *a, const LayoutLine *b) {
  int c = compareLinesAcross(a, b);
  return c != 0 ? c : compareLinesAlong(a, b);
}

int compareLinesLeftTop(const LayoutLine *a, const LayoutLine *b) {
  int c = compareLinesAlong(a, b);
  return c != 0 ? c : compareLinesAcross(a, b);
}

//------------------------------------------------------------------------ LayoutLineFragment

void LayoutLineFragment::init(LayoutLine *lineA, int startA, int lengthA) {
  line = lineA;
  start = startA;
  length = lengthA;
  column = line->columns.empty() ? 0 : line->columns[start];
}

void LayoutLineFragment::place(bool singleRotation) {
  const double e0 = line->edges[start];
  const double e1 = line->edges[start + length];
  const LayoutBlock *blk = line->block;
  const int primary = blk && blk->page ? blk->page->primaryRotation : 0;
  if (singleRotation || (line->rotation == 0 && primary == 0)) {
    switch (line->rotation) {
    case 0:
      xMin = e0;
      xMax = e1;
      yMin = line->yMin;
      yMax = line->yMax;
      break;
    case 1:
      xMin = line->xMin;
      xMax = line->xMax;
      yMin = e0;
      yMax = e1;
      break;
    case 2:
      xMin = e1;
      xMax = e0;
      yMin = line->yMin;
      yMax = line->yMax;
      break;
    default:
      xMin = line->xMin;
      xMax = line->xMax;
      yMin = e1;
      yMax = e0;
      break;
    }
    base = line->base;
    return;
  }

  // Carried through the block's box: positions relative to the box in the line's own
  // orientation (d0, d1 along; d2, d3 the extent across; d4 the baseline), then laid into the
  // page's primary orientation.
  const double bxMin = blk ? blk->xMin : line->xMin;
  const double bxMax = blk ? blk->xMax : line->xMax;
  const double byMin = blk ? blk->yMin : line->yMin;
  const double byMax = blk ? blk->yMax : line->yMax;
  const double w = bxMax - bxMin;
  const double h = byMax - byMin;
  double d0, d1, d2, d3, d4;
  switch (line->rotation) {
  case 0:
    d0 = relative(e0 - bxMin, w);
    d1 = relative(e1 - bxMin, w);
    d2 = relative(line->yMin - byMin, h);
    d3 = relative(line->yMax - byMin, h);
    d4 = relative(line->base - byMin, h);
    break;
  case 1:
    d0 = relative(e0 - byMin, h);
    d1 = relative(e1 - byMin, h);
    d2 = relative(bxMax - line->xMax, w);
    d3 = relative(bxMax - line->xMin, w);
    d4 = relative(bxMax - line->base, w);
    break;
  case 2:
    d0 = relative(bxMax - e0, w);
    d1 = relative(bxMax - e1, w);
    d2 = relative(byMax - line->yMax, h);
    d3 = relative(byMax - line->yMin, h);
    d4 = relative(byMax - line->base, h);
    break;
  default:
    d0 = relative(byMax - e0, h);
    d1 = relative(byMax - e1, h);
    d2 = relative(line->xMin - bxMin, w);
    d3 = relative(line->xMax - bxMin, w);
    d4 = relative(line->base - bxMin, w);
    break;
  }
  switch (primary) {
  case 1:
    xMin = bxMax - d3 * w;
    xMax = bxMax - d2 * w;
    yMin = byMin + d0 * h;
    yMax = byMin + d1 * h;
    base = bxMax - d4 * w;
    break;
  case 2:
    xMin = bxMax - d1 * w;
    xMax = bxMax - d0 * w;
    yMin = byMax - d3 * h;
    yMax = byMax - d2 * h;
    base = byMax - d4 * h;
    break;
  case 3:
    xMin = bxMin + d2 * w;
    xMax = bxMin + d3 * w;
    yMin = byMax - d1 * h;
    yMax = byMax - d0 * h;
    base = bxMin + d4 * w;
    break;
  default:
    xMin = bxMin + d0 * w;
    xMax = bxMin + d1 * w;
    yMin = byMin + d2 * h;
    yMax = byMin + d3 * h;
    base = byMin + d4 * h;
    break;
  }
}

int compareFragmentsTopLeft(const LayoutLineFragment &a, const LayoutLineFragment &b,
                            int primaryRotation) {
  return compareTopLeft(a, b, primaryRotation, 0.01);
}

int compareFragmentsTopLeftOwn(const LayoutLineFragment &a, const LayoutLineFragment &b) {
  return compareTopLeft(a, b, a.line ? a.line->rotation : 0, 0);
}

int compareFragmentsLeftTop(const LayoutLineFragment &a, const LayoutLineFragment &b) {
  return compareLeftTop(a, b, a.line ? a.line->rotation : 0);
}
