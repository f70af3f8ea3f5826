#include "text/CombiningMarks.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "fonts/CharProperties.h"

namespace {

// A mark is looked for on the letters this far from the one painted before it, and at most
// this many marks go with the letter that begins the next word: marks lie on letters near
// them, and a file of many letters and marks in one word costs no more than a few words.
constexpr int kLetterWindow = 256;
constexpr size_t kMaxCarried = 64;

// Tolerances in parts of the font size.
constexpr double kLetterReach = 1.0; // how far past the letters the next letter may reach
constexpr double kBackReach = 0.2;   // how far before the letters a mark may start
constexpr double kAcross = 0.5;      // how far a mark's origin may lie off the baseline
constexpr double kOnLetter = 0.05;   // how far outside a letter's extent a mark is still on it
constexpr double kBaseline = 0.2;    // how far off the baseline a letter of no advance may lie

// The letter under this many times as much of a mark's ink as any other is the one it is
// drawn on.
constexpr double kDecisiveShare = 2;
// How far from a letter's ink, in parts of the font size, a mark drawn at its edge may lie.
constexpr double kAtEdge = 0.15;

// A device point along the word's axis, growing in the direction its characters advance.
double along(int rotation, double x, double y) {
  switch (rotation) {
  case 0:
    return x;
  case 1:
    return y;
  case 2:
    return -x;
  default:
    return -y;
  }
}

double across(int rotation, double x, double y) {
  return rotation == 0 || rotation == 2 ? y : x;
}

// Where a mark is drawn, along the word's axis: the middle of its ink, else of its advance.
double markAlong(int rotation, const DrawnMark &m) {
  return m.ink.known ? along(rotation, (m.ink.xMin + m.ink.xMax) / 2, (m.ink.yMin + m.ink.yMax) / 2)
                     : along(rotation, m.x + m.dx / 2, m.y + m.dy / 2);
}

// Extent of the letters along the axis, from the word's box.
void lettersExtent(const LayoutWord &w, double *lo, double *hi) {
  switch (w.rotation) {
  case 0:
    *lo = w.xMin;
    *hi = w.xMax;
    break;
  case 1:
    *lo = w.yMin;
    *hi = w.yMax;
    break;
  case 2:
    *lo = -w.xMax;
    *hi = -w.xMin;
    break;
  default:
    *lo = -w.yMax;
    *hi = -w.yMin;
    break;
  }
}

// Extent of letter i along the axis.
void letterExtent(const LayoutWord &w, int i, double *lo, double *hi) {
  const double a = w.rotation >= 2 ? -w.edges[i] : w.edges[i];
  const double b = w.rotation >= 2 ? -w.edges[i + 1] : w.edges[i + 1];
  *lo = std::min(a, b);
  *hi = std::max(a, b);
}

// Extent of a glyph's known ink along the axis.
void inkExtent(int rotation, const GlyphInk &ink, double *lo, double *hi) {
  const double a = along(rotation, ink.xMin, ink.yMin);
  const double b = along(rotation, ink.xMax, ink.yMax);
  *lo = std::min(a, b);
  *hi = std::max(a, b);
}

// Extent of a glyph's known ink across the axis.
void inkAcross(int rotation, const GlyphInk &ink, double *lo, double *hi) {
  const bool onX = rotation == 0 || rotation == 2;
  *lo = onX ? ink.yMin : ink.xMin;
  *hi = onX ? ink.yMax : ink.xMax;
}

// Whether the boxes of two known inks share some area.
bool inksMeet(const GlyphInk &p, const GlyphInk &q) {
  return p.xMin < q.xMax && q.xMin < p.xMax && p.yMin < q.yMax && q.yMin < p.yMax;
}

// Whether the extent [a, b] along the axis lies at most kAtEdge font sizes from a letter's ink
// (false where it is not known).
bool atInkEdge(int rotation, double fontSize, double a, double b, const GlyphInk &letter) {
  if (!letter.known) {
    return false;
  }
  double lo, hi;
  inkExtent(rotation, letter, &lo, &hi);
  return std::max({0.0, lo - b, a - hi}) <= kAtEdge * std::fabs(fontSize);
}

// Whether a mark's ink lies level with a letter's, beside it: its middle across the axis within
// the letter's ink, and at its edge along the axis (a holam at the top of a lamed's ascender,
// over the gap to the letter before).
bool besideInk(int rotation, double fontSize, const GlyphInk &mark, const GlyphInk &letter) {
  if (!mark.known || !letter.known) {
    return false;
  }
  double lo, hi, a, b;
  inkAcross(rotation, letter, &lo, &hi);
  inkAcross(rotation, mark, &a, &b);
  const double middle = (a + b) / 2;
  if (!(middle >= lo && middle <= hi)) {
    return false;
  }
  inkExtent(rotation, mark, &a, &b);
  return atInkEdge(rotation, fontSize, a, b, letter);
}

// Extent along the axis that a mark's ink is judged against for letter i: its ink where
// `inks` tells it, else its advance.
void judgedExtent(const LayoutWord &w, const std::vector<GlyphInk> *inks, int i, double *lo,
                  double *hi) {
  if (inks && static_cast<size_t>(i) < inks->size() && (*inks)[static_cast<size_t>(i)].known) {
    inkExtent(w.rotation, (*inks)[static_cast<size_t>(i)], lo, hi);
    return;
  }
  letterExtent(w, i, lo, hi);
}

// How much of the ink extent [a, b] lies over letter i (over its ink, where `inks` tells it).
double inkOver(const LayoutWord &w, const std::vector<GlyphInk> *inks, int i, double a, double b) {
  double lo, hi;
  judgedExtent(w, inks, i, &lo, &hi);
  return std::max(0.0, std::min(b, hi) - std::max(a, lo));
}

// The letter of first .. last - 1 under most of the ink extent [a, b], if any, and whether
// it is under at least kDecisiveShare times as much as any other.
struct InkShare {
  int best = -1;
  bool decisive = false;
};

InkShare shareOf(const LayoutWord &w, const std::vector<GlyphInk> *inks, int first, int last,
                 double a, double b) {
  InkShare share;
  double most = 0, second = 0;
  for (int i = first; i < last; ++i) {
    const double under = inkOver(w, inks, i, a, b);
    if (under > most) {
      second = most;
      most = under;
      share.best = i;
    } else if (under > second) {
      second = under;
    }
  }
  share.decisive = share.best >= 0 && most >= kDecisiveShare * second;
  return share;
}

// Whether `inks` tells the ink of every letter of first .. last - 1 whose advance lies under
// the ink extent [a, b]: only then are the letters judged by their ink, so that no letter's ink
// is set against another's advance.
bool inksKnownUnder(const LayoutWord &w, const std::vector<GlyphInk> &inks, int first, int last,
                    double a, double b) {
  for (int i = first; i < last; ++i) {
    const bool known = static_cast<size_t>(i) < inks.size() && inks[static_cast<size_t>(i)].known;
    if (!known && inkOver(w, nullptr, i, a, b) > 0) {
      return false;
    }
  }
  return true;
}

// Whether the mark is drawn beside letter p, at its edge: level with its ink and at most
// kAtEdge font sizes from it (besideInk), and within the ink box of no other letter of first ..
// last - 1, whose ink `inks` tells where it lies under the mark.
bool drawnBeside(const LayoutWord &w, const std::vector<GlyphInk> &inks, int first, int last, int p,
                 const GlyphInk &ink) {
  if (!besideInk(w.rotation, w.fontSize, ink, inks[static_cast<size_t>(p)])) {
    return false;
  }
  for (int i = first; i < last; ++i) {
    if (i != p && static_cast<size_t>(i) < inks.size() && inks[static_cast<size_t>(i)].known &&
        inksMeet(ink, inks[static_cast<size_t>(i)])) {
      return false;
    }
  }
  return true;
}

// The letter of `w` the mark lies on (w has letters).
int letterOf(const LayoutWord &w, const DrawnMark &m, const std::vector<GlyphInk> *inks) {
  const double p = markAlong(w.rotation, m);
  const double tol = kOnLetter * w.fontSize;
  double lo, hi;
  const int before = std::min(m.after, w.charCount) - 1;
  const int first = std::max(0, before - kLetterWindow);
  const int last = std::min(w.charCount, before + 1 + kLetterWindow);
  if (m.ink.known) {
    // The letter under most of the ink decides where the letters' advances and, where it is
    // known, their own ink tell the same letter, the ink (else the advances) putting at least
    // twice as much over it as over any other (ink leans over a neighbour's advance, and a
    // cursive letter's box takes in the stroke that joins the next). Else it is shared, and
    // the mark goes with its neighbour in the stream under it: a producer paints a mark next to
    // its letter, after it in reading order, so right-to-left letters painted in the order of
    // the page come just after their marks.
    double a, b;
    inkExtent(w.rotation, m.ink, &a, &b);
    const std::vector<GlyphInk> *judged =
        inks && inksKnownUnder(w, *inks, first, last, a, b) ? inks : nullptr;
    const int after = m.after < w.charCount ? m.after : -1;
    const bool turned = after >= 0 && isRightToLeftChar(w.chars[after]);
    // A font draws some marks beside their letter, at its edge, where they may lie over the
    // letter before (a holam at the top of a lamed's ascender): drawn so beside the neighbour in
    // the stream that a mark follows, the mark is that letter's.
    const int neighbour = turned ? after : before;
    if (judged && neighbour >= 0 && static_cast<size_t>(neighbour) < judged->size() &&
        drawnBeside(w, *judged, first, last, neighbour, m.ink)) {
      return neighbour;
    }
    const InkShare byAdvance = shareOf(w, nullptr, first, last, a, b);
    const InkShare byInk = judged ? shareOf(w, judged, first, last, a, b) : byAdvance;
    if ((judged ? byInk.decisive : byAdvance.decisive) && byAdvance.best == byInk.best) {
      return byAdvance.best;
    }
    // Over the gap between the letters' ink, the neighbour at whose edge it is drawn.
    const bool inGap = judged && byInk.best < 0;
    for (int i : {turned ? after : before, turned ? before : after}) {
      if (i < 0) {
        continue;
      }
      if (inkOver(w, judged, i, a, b) > 0 ||
          (inGap && static_cast<size_t>(i) < judged->size() &&
           atInkEdge(w.rotation, w.fontSize, a, b, (*judged)[static_cast<size_t>(i)]))) {
        return i;
      }
    }
    if (byAdvance.best >= 0) {
      return byAdvance.best;
    }
  } else if (before >= 0) {
    letterExtent(w, before, &lo, &hi);
    if (p >= lo - tol && p <= hi + tol) {
      return before;
    }
  }
  int best = -1;
  double bestDistance = 0;
  bool bestInside = false;
  for (int i = first; i < last; ++i) {
    letterExtent(w, i, &lo, &hi);
    const bool inside = p >= lo - tol && p <= hi + tol;
    // Inside letters by the distance to their middle, else by the distance to the extent.
    const double distance = inside ? std::fabs(p - (lo + hi) / 2) : std::max(lo - p, p - hi);
    if (best < 0 || (inside && !bestInside) || (inside == bestInside && distance < bestDistance)) {
      best = i;
      bestDistance = distance;
      bestInside = inside;
    }
  }
  return best;
}

} // namespace

bool isCombiningMark(Unicode u) {
  if (u < kFirstMark || u > 0x10FFFF) {
    return false;
  }
  const int8_t type = u_charType(static_cast<UChar32>(u));
  return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

bool isLeftMark(Unicode u) {
  return isCombiningMark(u) &&
         u_getIntPropertyValue(static_cast<UChar32>(u), UCHAR_INDIC_POSITIONAL_CATEGORY) ==
             U_INPC_LEFT;
}

bool allCombiningMarks(const unsigned int *unicode, int n) {
  if (!unicode || n <= 0) {
    return false;
  }
  for (int i = 0; i < n; ++i) {
    if (!isCombiningMark(unicode[i])) {
      return false;
    }
  }
  return true;
}

double advanceAlong(const LayoutWord &word, double dx, double dy) {
  return along(word.rotation, dx, dy);
}

bool drawnWithinLetters(const LayoutWord &word, double x, double y) {
  const double fs = std::fabs(word.fontSize);
  if (word.charCount <= 0 ||
      !(std::fabs(across(word.rotation, x, y) - word.base) <= kBaseline * fs)) {
    return false;
  }
  double lo, hi;
  lettersExtent(word, &lo, &hi);
  const double p = along(word.rotation, x, y);
  return p >= lo - kOnLetter * fs && p < hi - kOnLetter * fs;
}

bool markLiesOn(const LayoutWord &word, const std::vector<DrawnMark> &marks,
                const DrawnMark &mark) {
  const double fs = word.fontSize;
  if (!(std::fabs(across(word.rotation, mark.x, mark.y) - word.base) <= kAcross * fs)) {
    return false;
  }
  const double p = markAlong(word.rotation, mark);
  if (word.charCount > 0) {
    double lo, hi;
    lettersExtent(word, &lo, &hi);
    return p >= lo - kBackReach * fs && p <= hi + kLetterReach * fs;
  }
  return !marks.empty() &&
         std::fabs(p - markAlong(word.rotation, marks.back())) <= kLetterReach * fs;
}

bool letterUnderMarks(const LayoutWord &word, const std::vector<DrawnMark> &marks, double x,
                      double y, double dx, double dy) {
  const double fs = word.fontSize;
  if (marks.empty() || !(std::fabs(across(word.rotation, x, y) - word.base) <= kAcross * fs)) {
    return false;
  }
  const double a = along(word.rotation, x, y);
  const double b = along(word.rotation, x + dx, y + dy);
  const double lo = std::min(a, b) - kBackReach * fs;
  const double hi = std::max(a, b) + kBackReach * fs;
  const double p = markAlong(word.rotation, marks.front());
  return p >= lo && p <= hi;
}

size_t marksOfNextLetter(const LayoutWord &word, const std::vector<DrawnMark> &marks, double x,
                         double y, double dx, double dy, const std::vector<GlyphInk> *inks,
                         const GlyphInk &letterInk) {
  const double tol = kOnLetter * word.fontSize;
  const double a = along(word.rotation, x, y);
  const double b = along(word.rotation, x + dx, y + dy);
  const double lo = std::min(a, b) - tol;
  const double hi = std::max(a, b) + tol;
  const int last = word.charCount - 1;
  const bool lastKnown = inks && last >= 0 && static_cast<size_t>(last) < inks->size() &&
                         (*inks)[static_cast<size_t>(last)].known;
  size_t n = 0;
  for (auto m = marks.rbegin(); m != marks.rend() && m->after >= word.charCount && n < kMaxCarried;
       ++m, ++n) {
    const double p = markAlong(word.rotation, *m);
    if (p < lo || p > hi) {
      break;
    }
    // Drawn beside the letter painted before it, at its edge, and not within the ink box of
    // the next letter: it is that letter's.
    if (lastKnown && letterInk.known &&
        besideInk(word.rotation, word.fontSize, m->ink, (*inks)[static_cast<size_t>(last)]) &&
        !inksMeet(m->ink, letterInk)) {
      return n;
    }
    for (int i = std::max(0, word.charCount - kLetterWindow); i < word.charCount; ++i) {
      double letterLo, letterHi;
      letterExtent(word, i, &letterLo, &letterHi);
      if (p >= letterLo - tol && p <= letterHi + tol) {
        return n;
      }
    }
  }
  return n;
}

void placeMarks(LayoutWord *word, const std::vector<DrawnMark> &marks, std::vector<int> *places,
                const std::vector<GlyphInk> *inks) {
  if (places) {
    places->clear();
  }
  if (marks.empty()) {
    return;
  }
  if (word->charCount == 0) {
    for (const DrawnMark &m : marks) {
      word->appendChar(m.x, m.y, m.dx, m.dy, m.u);
    }
    return;
  }
  const int letters = word->charCount;
  // The marks of each letter, in the order they were painted; the letters of no advance drawn
  // on it, before it (right to left) and after it.
  std::vector<std::vector<Unicode>> on(static_cast<size_t>(letters));
  std::vector<std::vector<Unicode>> lead, trail;
  for (const DrawnMark &m : marks) {
    const size_t i = static_cast<size_t>(letterOf(*word, m, inks));
    if (!m.letter) {
      on[i].push_back(m.u);
      continue;
    }
    std::vector<std::vector<Unicode>> &side = isRightToLeftChar(m.u) ? lead : trail;
    side.resize(static_cast<size_t>(letters));
    side[i].push_back(m.u);
  }
  const int total = letters + static_cast<int>(marks.size());
  const int capacity = (total + 15) / 16 * 16;
  std::vector<Unicode> chars(static_cast<size_t>(capacity), 0);
  std::vector<double> edges(static_cast<size_t>(capacity) + 1, 0.0);
  size_t k = 0;
  for (int i = 0; i < letters; ++i) {
    if (!lead.empty()) {
      for (Unicode u : lead[static_cast<size_t>(i)]) {
        chars[k] = u;
        edges[k] = word->edges[i];
        ++k;
      }
    }
    if (places) {
      places->push_back(static_cast<int>(k));
    }
    chars[k] = word->chars[i];
    edges[k] = word->edges[i];
    ++k;
    std::vector<Unicode> &list = on[static_cast<size_t>(i)];
    // Canonical order: runs of marks of a non-zero class sorted by class, stably.
    for (size_t s = 0; s < list.size();) {
      size_t e = s;
      while (e < list.size() && u_getCombiningClass(static_cast<UChar32>(list[e])) != 0) {
        ++e;
      }
      std::stable_sort(list.begin() + static_cast<std::ptrdiff_t>(s),
                       list.begin() + static_cast<std::ptrdiff_t>(e), [](Unicode a, Unicode b) {
                         return u_getCombiningClass(static_cast<UChar32>(a)) <
                                u_getCombiningClass(static_cast<UChar32>(b));
                       });
      s = e + 1;
    }
    for (Unicode u : list) {
      chars[k] = u;
      edges[k] = word->edges[i + 1];
      ++k;
    }
    if (!trail.empty()) {
      for (Unicode u : trail[static_cast<size_t>(i)]) {
        chars[k] = u;
        edges[k] = word->edges[i + 1];
        ++k;
      }
    }
  }
  edges[k] = word->edges[letters];
  word->chars = std::move(chars);
  word->edges = std::move(edges);
  word->charCount = total;
  word->capacity = capacity;
}

namespace {

int syllabicCategory(Unicode u) {
  return u_getIntPropertyValue(static_cast<UChar32>(u), UCHAR_INDIC_SYLLABIC_CATEGORY);
}

// A consonant that a vowel sign is written after.
bool isClusterBase(Unicode u) {
  switch (syllabicCategory(u)) {
  case U_INSC_CONSONANT:
  case U_INSC_CONSONANT_DEAD:
  case U_INSC_CONSONANT_PLACEHOLDER:
    return true;
  default:
    return false;
  }
}

// The end of the consonant cluster that begins at `i`: the consonant with its nuktas and
// medials, and the consonants a virama (or an invisible stacker, with joiners) joins to it.
int clusterEnd(const LayoutWord &word, int i) {
  const int n = word.charCount;
  int end = i + 1;
  while (end < n) {
    const int category = syllabicCategory(word.chars[end]);
    if (category == U_INSC_NUKTA || category == U_INSC_CONSONANT_MEDIAL ||
        category == U_INSC_CONSONANT_SUBJOINED) {
      ++end;
      continue;
    }
    if (category != U_INSC_VIRAMA && category != U_INSC_INVISIBLE_STACKER) {
      break;
    }
    int next = end + 1;
    while (next < n && (syllabicCategory(word.chars[next]) == U_INSC_JOINER ||
                        syllabicCategory(word.chars[next]) == U_INSC_NON_JOINER)) {
      ++next;
    }
    if (next >= n || !isClusterBase(word.chars[next])) {
      break;
    }
    end = next + 1;
  }
  return end;
}

// Merges character i + 1 into character i, which becomes `u`; character i keeps its near edge
// and reaches to the far edge of the one taken.
void mergeNext(LayoutWord *word, int i, Unicode u) {
  word->chars[i] = u;
  word->chars.erase(word->chars.begin() + i + 1);
  word->chars.push_back(0);
  word->edges.erase(word->edges.begin() + i + 1);
  word->edges.push_back(0);
  --word->charCount;
}

} // namespace

void followLetters(LayoutWord *word, const std::vector<int> &signs) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
  int merged = 0; // characters merged into the one before them so far
  for (int place : signs) {
    const int i = place - merged;
    if (i < 0 || i + 1 >= word->charCount || !isLeftMark(word->chars[i]) ||
        !isClusterBase(word->chars[i + 1])) {
      continue;
    }
    const int end = clusterEnd(*word, i + 1);
    const Unicode sign = word->chars[i];
    std::rotate(word->chars.begin() + i, word->chars.begin() + i + 1, word->chars.begin() + end);
    // The right part of a vowel drawn on both sides follows the sign.
    const int at = end - 1;
    if (U_SUCCESS(status) && at + 1 < word->charCount) {
      const UChar32 both =
          nfc->composePair(static_cast<UChar32>(sign), static_cast<UChar32>(word->chars[at + 1]));
      if (both >= 0) {
        mergeNext(word, at, static_cast<Unicode>(both));
        ++merged;
      }
    }
  }
}
