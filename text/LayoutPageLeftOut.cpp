// Character intake of the text layout, glyphs left out for having no Unicode value: those that
// draw ink join the letters they are drawn on or beside, so that they part no word.
#include "text/LayoutPage.h"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>

#include "fonts/GfxFont.h"
#include "fonts/GlyphUnicodes.h"
#include "gfx/GfxGraphicsState.h"
#include "text/GlyphOutlineBoxes.h"
#include "text/LayoutGeometry.h"

namespace {

// Glyphs left out for having no Unicode value make one run when they lie this near each other,
// and join a word where their ink lies this near its letters or their advance (in parts of the
// font size); the run stands on a word's baseline when it lies this near it (in points, as a
// word's own letters do).
constexpr double kLeftOutReach = 0.2;
constexpr double kLeftOutBaseShift = 0.5;

} // namespace

bool LayoutPage::leftOutInk(const GfxGraphicsState &state, unsigned int code, double x1,
                            double y1, GlyphInk *ink) const {
  // Text neither filled nor stroked draws nothing; code 0 selects no letter (.notdef).
  if ((state.renderMode & 3) == 3 || code == 0 || !state.font || !outlineBoxes) {
    return false;
  }
  if (glyphInk(state, code, x1, y1, ink)) {
    return ink->xMin < ink->xMax || ink->yMin < ink->yMax;
  }
  if (state.font->isCidKeyed() || outlineBoxes->hasProgram(state.font)) {
    return false; // the program draws nothing for it, or the font tells nothing of it
  }
  // A Type 3 glyph whose procedure declares a box of some area draws there (TeX's bitmap fonts
  // name theirs /a27 ...).
  if (state.font->kind() == kFontKindType3 && currentFont && currentFont->font == state.font &&
      currentFont->type3GlyphInked(code)) {
    return true;
  }
  // A simple font drawn without a program of its own (not embedded, one that cannot be read, a
  // Type 3 font): a glyph whose name stands for a character other than white space draws that
  // character, its ink where its advance is.
  const char *name =
      static_cast<const Gfx8BitFont *>(state.font)->glyphName(static_cast<int>(code));
  const Unicode u = name ? unicodeOfGlyphName(name) : 0;
  return u > 0x20 && !(u >= 0x7F && u <= 0xA0) && !u_isUWhiteSpace(static_cast<UChar32>(u));
}

bool LayoutPage::takeLeftOut(const GlyphInk &ink, double x1, double y1, double w1, double h1,
                             int byteCount) {
  if (currentWord && currentWord->charCount > 0) {
    bool overlap = false;
    const bool ends = currentWord->endsBefore(x1, y1, lastCharOverlapped, &overlap);
    if (!ends || overlap || drawnWithinLetters(*currentWord, x1, y1)) {
      // Drawn on the word's letters or just after them: one of its glyphs, where its ink lies
      // there too.
      const bool onX = currentWord->rotation == 0 || currentWord->rotation == 2;
      const double a = onX ? x1 : y1, b = onX ? x1 + w1 : y1 + h1;
      const double reach = kLeftOutReach * std::fabs(currentWord->fontSize);
      const double lo = std::min({a, b, onX ? currentWord->xMin : currentWord->yMin}) - reach;
      const double hi = std::max({a, b, onX ? currentWord->xMax : currentWord->yMax}) + reach;
      if (ink.known && !((onX ? ink.xMax : ink.yMax) >= lo && (onX ? ink.xMin : ink.yMin) <= hi)) {
        return false;
      }
      const LayoutWord *w = currentWord;
      leftOutTail = {w,
                     w->xMin,
                     w->xMax,
                     w->yMin,
                     w->yMax,
                     w->edges[static_cast<size_t>(w->charCount)],
                     std::min(a, b),
                     std::max(a, b),
                     layoutAddCount(streamPos, byteCount)};
      currentWord->stretchTo(a);
      currentWord->stretchTo(b);
      widenInk(currentWord, ink);
      addStreamBytes(currentWord, byteCount);
      streamPos = layoutAddCount(streamPos, byteCount);
      return true;
    }
    finishWord();
  }
  if (currentWord) {
    // A word of marks waiting for their letter, or one a nested word keeps open.
    addStreamBytes(currentWord, byteCount);
    streamPos = layoutAddCount(streamPos, byteCount);
    return true;
  }
  const double x2 = x1 + w1, y2 = y1 + h1;
  const double reach = kLeftOutReach * std::fabs(currentFontSize);
  if (leftOut.held && std::min(x1, x2) <= leftOut.xMax + reach &&
      std::max(x1, x2) >= leftOut.xMin - reach && std::min(y1, y2) <= leftOut.yMax + reach &&
      std::max(y1, y2) >= leftOut.yMin - reach) {
    // Beside the run: it goes on.
    leftOut.xMin = std::min(leftOut.xMin, std::min(x1, x2));
    leftOut.xMax = std::max(leftOut.xMax, std::max(x1, x2));
    leftOut.yMin = std::min(leftOut.yMin, std::min(y1, y2));
    leftOut.yMax = std::max(leftOut.yMax, std::max(y1, y2));
    leftOut.bytes = layoutAddCount(leftOut.bytes, byteCount);
  } else {
    leftOut = {true, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2),
               streamPos, byteCount};
  }
  streamPos = layoutAddCount(streamPos, byteCount);
  return true;
}

int LayoutPage::leftOutBeside(int rotation, double base, double size, double a, double b) const {
  const bool onX = rotation == 0 || rotation == 2;
  const double lo = onX ? leftOut.xMin : leftOut.yMin;
  const double hi = onX ? leftOut.xMax : leftOut.yMax;
  const double acrossLo = onX ? leftOut.yMin : leftOut.xMin;
  const double acrossHi = onX ? leftOut.yMax : leftOut.xMax;
  if (!leftOut.held || !(std::fabs(acrossLo - base) <= kLeftOutBaseShift) ||
      !(std::fabs(acrossHi - base) <= kLeftOutBaseShift)) {
    return 0;
  }
  // As a letter beside a word's last one: from a fifth of the size over it to a tenth beyond.
  auto beside = [size](double gap) {
    return gap >= -0.2 * std::fabs(size) && gap <= 0.1 * std::fabs(size);
  };
  if (beside(std::min(a, b) - hi)) {
    return -1;
  }
  return beside(lo - std::max(a, b)) ? 1 : 0;
}

void LayoutPage::attachLeftOut(int first) {
  LayoutWord *w = currentWord;
  const int side = first == 0 && w && w->charCount > 0
                       ? leftOutBeside(w->rotation, w->base, w->fontSize, w->edges[0],
                                       w->edges[w->charCount])
                       : 0;
  leftOut.held = false;
  if (side == 0) {
    return;
  }
  const bool onX = w->rotation == 0 || w->rotation == 2;
  const double lo = onX ? leftOut.xMin : leftOut.yMin;
  const double hi = onX ? leftOut.xMax : leftOut.yMax;
  // Rotations 0 and 1 advance toward larger coordinates.
  const bool ascending = w->rotation == 0 || w->rotation == 1;
  if ((side < 0) == ascending) {
    // Drawn before the word's first letter: the word begins where the run does.
    leadingLeftOut = ascending ? lo : hi;
  } else {
    // Drawn after it on the page but painted first (glyphs laid from right to left).
    w->stretchTo(ascending ? hi : lo);
  }
  w->streamPos = leftOut.streamPos;
  addStreamBytes(w, leftOut.bytes);
  // The run's ink is not measured.
  w->inkMissing = true;
}
