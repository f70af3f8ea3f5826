// Character intake of the text layout, marks and accents: combining marks placed on their
// letters by their ink where the outline boxes tell it, letters drawn under spacing accents and
// under glyphs left out, and the second letter of a ligature drawn at the place of the first.
#include "text/LayoutPage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <unicode/uchar.h>

#include "fonts/CharProperties.h"
#include "gfx/GfxGraphicsState.h"
#include "text/GlyphOutlineBoxes.h"
#include "text/LayoutGeometry.h"
#include "text/SpacingAccents.h"

namespace {

// A glyph whose origin lies this far across from a word's baseline (in parts of its font size)
// may be the glyph of one of its letters.
constexpr double kBaselineReach = 0.5;

// A spacing accent over a capital is raised, one under a letter lowered, by at most this part of
// the font size from the letter's baseline; the middle of an accent painted before its letter
// lies within the letter's advance or this part of the font size beyond it.
constexpr double kAccentRaise = 0.5;
constexpr double kAccentOverhang = 0.05;

// A glyph drawn at (x1, y1) stands near enough the word's baseline to be the letter of an accent
// or the accent of a letter.
bool nearBaseline(const LayoutWord &w, double x1, double y1) {
  return std::fabs((onXAxis(w.rotation) ? y1 : x1) - w.base) <=
         kAccentRaise * std::fabs(w.fontSize);
}

// A glyph drawn at (x1, y1) with the advance (w1, h1) is the letter under what the word shows at
// `middle` along its axis: the middle lies over the glyph's advance, give or take
// kAccentOverhang, and the glyph stands near the word's baseline.
bool letterUnder(const LayoutWord &w, double middle, double x1, double y1, double w1, double h1) {
  const bool onX = onXAxis(w.rotation);
  const double a = onX ? x1 : y1;
  const double b = onX ? x1 + w1 : y1 + h1;
  const double reach = kAccentOverhang * std::fabs(w.fontSize);
  return middle >= std::min(a, b) - reach && middle <= std::max(a, b) + reach &&
         nearBaseline(w, x1, y1);
}

} // namespace

void LayoutPage::measureInk(const GfxGraphicsState &state, unsigned int code, Unicode u,
                            double x1, double y1) {
  LayoutWord *w = currentWord;
  if (u < kFirstMark || !isRightToLeftChar(u)) {
    // A mark's ink lies over its letter's.
    w->inkMissing = u < kFirstMark || !isCombiningMark(u);
    return;
  }
  GlyphInk ink;
  // Code 0 draws no letter (CID 0 is .notdef), and comes with text given in place of glyphs.
  if (code != 0) {
    glyphInk(state, code, x1, y1, &ink);
  }
  widenInk(w, ink);
}

void LayoutPage::widenInk(LayoutWord *w, const GlyphInk &ink) {
  if (!ink.known) {
    w->inkMissing = true;
    return;
  }
  const bool onX = w->rotation == 0 || w->rotation == 2;
  w->inkLo = std::min(w->inkLo, onX ? ink.xMin : ink.yMin);
  w->inkHi = std::max(w->inkHi, onX ? ink.xMax : ink.yMax);
}

LayoutPage::MarkIntake LayoutPage::takeMark(const GfxGraphicsState &state, double x, double y,
                                            double x1, double y1, double w1, double h1,
                                            unsigned int code, const unsigned int *unicode,
                                            int unicodeCount, int byteCount) {
  const double size = currentWord ? currentWord->fontSize : currentFontSize;
  const bool spacing = currentWord ? std::fabs(advanceAlong(*currentWord, w1, h1)) >=
                                         kMarkAdvance * size
                                   : std::max(std::fabs(w1), std::fabs(h1)) >= kMarkAdvance * size;
  const double n = unicodeCount;
  // The glyph's whole advance places it on a word.
  DrawnMark mark{unicode[0], x1, y1, w1, h1, 0, streamPos};
  if (!spacing) {
    glyphInk(state, code, x1, y1, &mark.ink);
  }
  const bool onWord = currentWord && markLiesOn(*currentWord, currentMarks, mark);
  if (spacing) {
    // Laid out as a letter; on a word's letters it stays in that word. A sign drawn on the left
    // of its letter is one: it begins a word after a word's gap, like the letter it is drawn
    // before.
    return onWord && currentWord->charCount > 0 && !isLeftMark(unicode[0]) ? MarkIntake::AsLetter
                                                                          : MarkIntake::Unchanged;
  }
  if (!onWord) {
    finishWord();
    if (currentWord) {
      return MarkIntake::Unchanged;
    }
  }
  if (!currentWord) {
    // The letter it is drawn on may come next.
    openWord(state, x, y);
  }
  if (mark.ink.known && !inkedMarks) {
    // From now on the word's letters are judged by their ink too: those painted so far in
    // the mark's font and size are measured now, the others stay unknown.
    inkedMarks = true;
    if (currentWord->fontSize == currentFontSize) {
      measureLetters(state);
    } else {
      letterInks.resize(static_cast<size_t>(currentWord->charCount));
    }
  }
  for (int i = 0; i < unicodeCount; ++i) {
    DrawnMark m = mark;
    m.u = unicode[i];
    m.x = x1 + i * w1 / n;
    m.y = y1 + i * h1 / n;
    m.dx = w1 / n;
    m.dy = h1 / n;
    m.after = currentWord->charCount;
    currentMarks.push_back(m);
  }
  addStreamBytes(currentWord, byteCount);
  streamPos = layoutAddCount(streamPos, byteCount);
  return MarkIntake::Taken;
}

bool LayoutPage::inkCorners(const GfxGraphicsState &state, unsigned int code, double x1, double y1,
                            double px[4], double py[4]) const {
  double box[4];
  if (!outlineBoxes || !state.font || !outlineBoxes->box(state.font, code, box)) {
    return false;
  }
  double m[4];
  state.textToDeviceMatrix(m);
  const double h = state.horizontalScaling;
  for (int corner = 0; corner < 4; ++corner) {
    const double gx = box[corner & 1 ? 2 : 0] * h;
    const double gy = box[corner & 2 ? 3 : 1];
    px[corner] = x1 + m[0] * gx + m[2] * gy;
    py[corner] = y1 + m[1] * gx + m[3] * gy;
  }
  return true;
}

bool LayoutPage::glyphInk(const GfxGraphicsState &state, unsigned int code, double x1, double y1,
                          GlyphInk *ink) const {
  double px[4], py[4];
  if ((currentFont && currentFont->verticalWriting) || !inkCorners(state, code, x1, y1, px, py)) {
    return false;
  }
  ink->xMin = ink->yMin = HUGE_VAL;
  ink->xMax = ink->yMax = -HUGE_VAL;
  for (int corner = 0; corner < 4; ++corner) {
    ink->xMin = std::min(ink->xMin, px[corner]);
    ink->xMax = std::max(ink->xMax, px[corner]);
    ink->yMin = std::min(ink->yMin, py[corner]);
    ink->yMax = std::max(ink->yMax, py[corner]);
  }
  ink->known = std::isfinite(ink->xMin) && std::isfinite(ink->xMax) && std::isfinite(ink->yMin) &&
               std::isfinite(ink->yMax);
  return ink->known;
}

void LayoutPage::recordGlyph(const GfxGraphicsState &state, unsigned int code, int count, double x1,
                             double y1) {
  // The ink of a glyph of one value tells where its letter lies.
  recentGlyphs[recentCount++ % kRecentGlyphs] = {x1, y1, code,
                                                 count == 1 && state.font ? currentFont : nullptr};
}

void LayoutPage::measureLetters(const GfxGraphicsState &state) {
  const LayoutWord *w = currentWord;
  const size_t n = w ? static_cast<size_t>(w->charCount) : 0;
  const bool onX = w && (w->rotation == 0 || w->rotation == 2);
  while (letterInks.size() < n) {
    const size_t i = letterInks.size();
    GlyphInk ink;
    // The latest glyph drawn from the letter's near edge on its baseline.
    const unsigned int kept = std::min(recentCount, kRecentGlyphs);
    for (unsigned int k = 1; k <= kept; ++k) {
      const RecentGlyph &g = recentGlyphs[(recentCount - k) % kRecentGlyphs];
      if ((onX ? g.x : g.y) == w->edges[i] &&
          std::fabs((onX ? g.y : g.x) - w->base) <= kBaselineReach * w->fontSize) {
        if (g.font && g.font == currentFont) {
          glyphInk(state, g.code, g.x, g.y, &ink);
        }
        break;
      }
    }
    letterInks.push_back(ink);
  }
}

bool LayoutPage::takeLetterWithoutAdvance(double x1, double y1, double w1, double h1,
                                          const unsigned int *unicode, int unicodeCount,
                                          int byteCount) {
  if (nesting > 0) {
    return false;
  }
  // The letter painted last drawn again is an overprint, not a part of a ligature.
  if (unicode[0] > 0x10FFFF || !u_isalpha(static_cast<UChar32>(unicode[0])) ||
      unicode[0] == currentWord->chars[currentWord->charCount - 1] ||
      !drawnWithinLetters(*currentWord, x1, y1)) {
    return false;
  }
  // A letter of a ligature drawn apart, at the place of the letter it follows: it joins the word
  // as a mark does.
  const double n = unicodeCount;
  for (int i = 0; i < unicodeCount; ++i) {
    DrawnMark m{unicode[i], x1 + i * w1 / n, y1 + i * h1 / n, w1 / n, h1 / n,
                currentWord->charCount, streamPos};
    m.letter = !isCombiningMark(m.u);
    currentMarks.push_back(m);
  }
  addStreamBytes(currentWord, byteCount);
  streamPos = layoutAddCount(streamPos, byteCount);
  return true;
}

void LayoutPage::finishWordBeforeLetter(const GfxGraphicsState &state, double x, double y,
                                        double x1, double y1, double w1, double h1,
                                        unsigned int code, bool letter) {
  size_t carried = 0;
  if (nesting == 0 && letter) {
    // Where the marks' ink is known, the letter's tells whether they are drawn on it.
    GlyphInk ink;
    if (inkedMarks && currentMarks.back().ink.known) {
      glyphInk(state, code, x1, y1, &ink);
    }
    carried = marksOfNextLetter(*currentWord, currentMarks, x1, y1, w1, h1,
                                inkedMarks ? &letterInks : nullptr, ink);
  }
  if (carried == 0) {
    finishWord();
    return;
  }
  // Marks painted before the letter that begins the next word go with it, with their bytes.
  std::vector<DrawnMark> marks(currentMarks.end() - static_cast<std::ptrdiff_t>(carried),
                               currentMarks.end());
  currentMarks.resize(currentMarks.size() - carried);
  const int from = marks.front().streamPos;
  const int bytes = std::min(streamPos - from, currentWord->streamBytes);
  currentWord->streamBytes -= bytes;
  finishWord();
  openWord(state, x, y);
  currentWord->streamPos = from;
  currentWord->streamBytes = bytes;
  for (DrawnMark &m : marks) {
    m.after = 0;
    inkedMarks = inkedMarks || m.ink.known;
  }
  currentMarks = std::move(marks);
}

void LayoutPage::takeLetterUnderMarks(const GfxGraphicsState &state, double x, double y,
                                      double x1, double y1, double w1, double h1) {
  bool under = letterUnderMarks(*currentWord, currentMarks, x1, y1, w1, h1);
  const LayoutWord &marks = *currentWord;
  const bool onX = marks.rotation == 0 || marks.rotation == 2;
  const double a = onX ? x1 : y1;
  const double b = onX ? x1 + w1 : y1 + h1;
  if (!under && leftOutBeside(marks.rotation, onX ? y1 : x1, marks.fontSize, a, b) != 0) {
    // The marks may be drawn on glyphs left out beside the letter, which its word takes.
    const double lo = std::min({a, b, onX ? leftOut.xMin : leftOut.yMin});
    const double hi = std::max({a, b, onX ? leftOut.xMax : leftOut.yMax});
    under = letterUnderMarks(marks, currentMarks, onX ? lo : x1, onX ? y1 : lo,
                             onX ? hi - lo : 0, onX ? 0 : hi - lo);
  }
  if (!under) {
    finishWord();
    return;
  }
  // The word begins with the marks' bytes but takes its place and font from the letter.
  const int pos = currentWord->streamPos;
  const int bytes = currentWord->streamBytes;
  delete currentWord;
  currentWord = nullptr;
  openWord(state, x, y);
  currentWord->streamPos = pos;
  currentWord->streamBytes = bytes;
}

double LayoutPage::glyphMiddle(const GfxGraphicsState &state, unsigned int code, double x1,
                               double y1, double w1, double h1, bool onX) const {
  GlyphInk ink;
  // Code 0 comes with text given in place of glyphs.
  if (code != 0 && glyphInk(state, code, x1, y1, &ink)) {
    return onX ? (ink.xMin + ink.xMax) / 2 : (ink.yMin + ink.yMax) / 2;
  }
  return onX ? x1 + w1 / 2 : y1 + h1 / 2;
}

bool LayoutPage::joinAccent(const GfxGraphicsState &state, double x, double y, double x1,
                            double y1, double w1, double h1, unsigned int code, Unicode u,
                            int byteCount) {
  if (nesting > 0 || takingReplacement || !currentWord || currentWord->charCount <= 0 ||
      !currentMarks.empty()) {
    return false;
  }
  return takeLetterUnderLeftOut(x1, y1, w1, h1, u, byteCount) ||
         takeLetterUnderAccent(state, x, y, x1, y1, w1, h1, u, byteCount) ||
         (combiningAccent(u) != 0 &&
          takeAccentOverLetter(state, code, u, x1, y1, w1, h1, byteCount));
}

bool LayoutPage::takeLetterUnderLeftOut(double x1, double y1, double w1, double h1, Unicode u,
                                        int byteCount) {
  LayoutWord *w = currentWord;
  const LeftOutTail &tail = leftOutTail;
  if (tail.word != w || tail.streamEnd != streamPos || combiningAccent(u) != 0 ||
      !(advanceAlong(*w, w1, h1) > 0)) {
    return false;
  }
  // The middle of the glyph left out lies over the letter's advance.
  if (!letterUnder(*w, (tail.lo + tail.hi) / 2, x1, y1, w1, h1)) {
    return false;
  }
  w->xMin = tail.xMin;
  w->xMax = tail.xMax;
  w->yMin = tail.yMin;
  w->yMax = tail.yMax;
  w->edges[static_cast<size_t>(w->charCount)] = tail.farEdge;
  w->appendChar(x1, y1, w1, h1, u);
  leftOutTail.word = nullptr;
  addStreamBytes(w, byteCount);
  streamPos = layoutAddCount(streamPos, byteCount);
  lastCharOverlapped = false;
  leftOut.held = false;
  return true;
}

bool LayoutPage::takeAccentOverLetter(const GfxGraphicsState &state, unsigned int code, Unicode u,
                                      double x1, double y1, double w1, double h1,
                                      int byteCount) {
  LayoutWord *w = currentWord;
  const int last = w->charCount - 1;
  Unicode composed[2];
  const int n = last < 0 ? 0 : composeAccent(w->chars[last], u, composed);
  if (n == 0 || !nearBaseline(*w, x1, y1)) {
    return false;
  }
  // Its ink (or advance) centred over the letter's advance.
  const double middle = glyphMiddle(state, code, x1, y1, w1, h1, onXAxis(w->rotation));
  const double lo = std::min(w->edges[last], w->edges[last + 1]);
  const double hi = std::max(w->edges[last], w->edges[last + 1]);
  if (!(middle > lo && middle < hi)) {
    return false;
  }
  w->chars[last] = composed[0];
  if (n == 2) {
    // The mark takes no room, at the letter's far edge.
    const double far = w->edges[last + 1];
    w->appendChar(far, far, 0, 0, composed[1]);
  }
  addStreamBytes(w, byteCount);
  streamPos = layoutAddCount(streamPos, byteCount);
  leftOut.held = false;
  return true;
}

bool LayoutPage::takeLetterUnderAccent(const GfxGraphicsState &state, double x, double y,
                                       double x1, double y1, double w1, double h1, Unicode u,
                                       int byteCount) {
  LayoutWord *w = currentWord;
  // The word's last character is the accent (or a glyph of no known character), and this
  // another glyph (not the accent painted again) advancing along the word.
  const int index = w->charCount - 1;
  const Unicode accent = w->chars[index];
  if ((accent != kReplacementChar && combiningAccent(accent) == 0) || combiningAccent(u) != 0 ||
      u == accent || !(advanceAlong(*w, w1, h1) > 0)) {
    return false;
  }
  // The middle of the accent's advance lies over the letter's.
  if (!letterUnder(*w, (w->edges[index] + w->edges[index + 1]) / 2, x1, y1, w1, h1)) {
    return false;
  }
  Unicode chars[3];
  int n = composeAccent(u, accent, chars);
  // An accent of no known character stays before the letter drawn under it.
  const bool keepAccent = n == 0;
  if (keepAccent) {
    chars[0] = accent;
    chars[1] = u;
    n = 2;
  }
  if (index == 0) {
    // A word of the accent alone (raised over a capital): it takes the letter's place and
    // baseline, and keeps its stream position and bytes.
    const int pos = w->streamPos;
    const int bytes = w->streamBytes;
    delete currentWord;
    currentWord = nullptr;
    wordHoldsReplacement = false;
    openWord(state, x, y);
    w = currentWord;
    w->streamPos = pos;
    w->streamBytes = bytes;
  } else {
    --w->charCount;
    if (letterInks.size() > static_cast<size_t>(w->charCount)) {
      letterInks.resize(static_cast<size_t>(w->charCount));
    }
  }
  // The letter with its advance; what goes with it (the accent kept before it, the accent's
  // mark after it) takes no room.
  int i = 0;
  if (keepAccent) {
    w->appendChar(x1, y1, 0, 0, chars[i++]);
  }
  w->appendChar(x1, y1, w1, h1, chars[i++]);
  if (i < n) {
    w->appendChar(x1 + w1, y1 + h1, 0, 0, chars[i]);
  }
  addStreamBytes(w, byteCount);
  streamPos = layoutAddCount(streamPos, byteCount);
  lastCharOverlapped = false;
  leftOut.held = false;
  return true;
}
