// Character intake of the text layout: painted characters become words in per-rotation pools
// (or the raw list), with the glyphs left out for having no Unicode value, combining marks and
// spacing accents joined to their letters, and runs of space glyphs tying words together.
#include "text/LayoutPage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include "fonts/CharProperties.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalConfig.h"
#include "fonts/GlyphUnicodes.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxPattern.h"
#include "gfx/PatternColour.h"
#include "gfx/TextDirection.h"
#include "text/GlyphOutlineBoxes.h"
#include "text/LayoutGeometry.h"
#include "text/SpacingAccents.h"

namespace {

// The median glyph width of a font whose text space is in ems lies in this range (a typical
// glyph is half an em wide; punctuation and wide CJK glyphs keep well inside).
constexpr double kMinMedianEmWidth = 0.1;
constexpr double kMaxMedianEmWidth = 2;
constexpr double kTypicalEmWidth = 0.5;

// The em of a Type 3 font's letters, in text-space units, lies in this range where its text
// space is in ems (letters of the x-height alone, and boxes drawn loosely, keep inside).
constexpr double kMinTextSpaceEm = 0.5;
constexpr double kMaxTextSpaceEm = 3;

// A word whose advance leaves the axis of its rotation by more than this tangent (about 6
// degrees) is slanted.
constexpr double kSlantRatio = kTextSlantRatio;

// A glyph whose origin lies this far across from a word's baseline (in parts of its font size)
// may be the glyph of one of its letters.
constexpr double kBaselineReach = 0.5;

// Glyphs left out for having no Unicode value make one run when they lie this near each other,
// and join a word where their ink lies this near its letters or their advance (in parts of the
// font size); the run stands on a word's baseline when it lies this near it (in points, as a
// word's own letters do).
constexpr double kLeftOutReach = 0.2;
constexpr double kLeftOutBaseShift = 0.5;

// A space glyph drawn this near (in parts of the font size) to where the glyph before it ends
// follows it in a run of spaces, and so does the letter after the run.
constexpr double kSpaceRunReach = 0.1;
// A run of more spaces than a line of any listing holds is no run.
constexpr int kMaxSpaceRun = 256;

// A glyph drawn after words parted by glyphs without a value begins inside them where its origin
// lies this near their baseline and this far behind their far end (in parts of the font size).
constexpr double kOverrunBase = 0.2;
constexpr double kOverrunReach = 0.1;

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

// Each value of a glyph gives its text at most this many characters (a ligature its letters).
constexpr int kMaxLettersPerValue = 3;

bool latinLigature(Unicode u) {
  return u >= 0xFB00 && u <= 0xFB06;
}

// The letters of a Latin ligature, U+FB00 to U+FB06, are its compatibility decomposition ("ffi",
// "st"); written to `out` (room for kMaxLettersPerValue), with their number; 0 for any other
// character.
int ligatureLetters(Unicode u, Unicode *out) {
  if (!latinLigature(u)) {
    return 0;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2 *nfkd = icu::Normalizer2::getNFKDInstance(status);
  icu::UnicodeString letters;
  if (U_FAILURE(status) || !nfkd->getDecomposition(static_cast<UChar32>(u), letters)) {
    return 0;
  }
  int n = 0;
  for (int32_t i = 0; i < letters.length() && n < kMaxLettersPerValue;
       i = letters.moveIndex32(i, 1)) {
    out[n++] = static_cast<Unicode>(letters.char32At(i));
  }
  return n;
}

// Whether the values are the page's text as they are: none stands for no character or is a
// Latin ligature.
bool textAsGiven(const Unicode *unicode, int count) {
  for (int i = 0; i < count; ++i) {
    if (noCharacterValue(unicode[i]) || latinLigature(unicode[i])) {
      return false;
    }
  }
  return true;
}

// The text of a glyph's Unicode values into `out` (room for kMaxLettersPerValue a value):
// those that stand for no character left out, the Latin ligatures as their letters, so that a
// search finds "office" however the font gave the value of its "ffi". Returns their number.
int glyphText(const Unicode *unicode, int count, Unicode *out) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const Unicode u = unicode[i];
    if (noCharacterValue(u)) {
      continue;
    }
    const int letters = ligatureLetters(u, out + n);
    if (letters == 0) {
      out[n++] = u;
    } else {
      n += letters;
    }
  }
  return n;
}

// The median of a Type 3 font's glyph widths, in text-space units; 0 without widths.
double medianGlyphWidth(const Gfx8BitFont &type3) {
  double widths[256];
  int count = 0;
  for (int code = 0; code < 256; ++code) {
    const double w = type3.width(code);
    if (type3.glyphName(code) && w > 0 && std::isfinite(w)) {
      widths[count++] = w;
    }
  }
  if (count == 0) {
    return 0;
  }
  std::nth_element(widths, widths + count / 2, widths + count);
  return widths[count / 2];
}

// An advance (device space) too short to be a letter's in the word: that of a mark drawn on a
// letter, or of the second part of a ligature drawn at the place of the first.
bool withoutAdvance(const LayoutWord &word, double w1, double h1) {
  const double reach = kMarkAdvance * std::fabs(word.fontSize);
  return std::fabs(w1) < reach && std::fabs(h1) < reach;
}

// A word of vertical writing starts at the top middle of its first glyph's cell: it stands
// across its column as wide as its font size (the em of the upright glyphs), centred on the
// column's middle, which is its baseline.
void standAcrossColumn(LayoutWord *word) {
  const double half = 0.5 * std::fabs(word->fontSize);
  if (onXAxis(word->rotation)) {
    word->yMin = word->base - half;
    word->yMax = word->base + half;
  } else {
    word->xMin = word->base - half;
    word->xMax = word->base + half;
  }
  word->verticalWriting = true;
}

} // namespace

//------------------------------------------------------------------------ character intake

void LayoutPage::selectFont(const GfxGraphicsState &state) {
  currentFont = nullptr;
  for (LayoutFontInfo *record : fonts) {
    if (record->isFontOf(state)) {
      // The record's font object may be gone; the state's is alive.
      record->font = state.font;
      currentFont = record;
      break;
    }
  }
  if (!currentFont) {
    std::unique_ptr<LayoutFontInfo> record(new LayoutFontInfo(state));
    fonts.push_back(record.get());
    currentFont = record.release(); // the list's
  }
  currentFontSize = state.deviceFontSize();

  // A Type 3 font is shown at the size of its em. Where its text space is in ems, as in any
  // font (TeX's bitmap fonts draw in pixels under a small font matrix), that is the size of the
  // text state. Where the boxes of its letters tell an em of another size (bitmap fonts drawn in
  // pixels of the printed page at a large size, or in glyph units under an identity font
  // matrix at a tiny size), the size is that em's; the boxes may be the font's whole cell
  // rather than the ink, so the em is at most twice the median advance. Without such boxes the
  // advances alone tell the em where their median is not that of glyphs measured in ems. A font
  // matrix taller than wide makes the glyphs as much taller.
  const GfxFont *font = state.font;
  const Gfx8BitFont *type3 =
      font && font->kind() == kFontKindType3 ? dynamic_cast<const Gfx8BitFont *>(font) : nullptr;
  if (!type3) {
    return;
  }
  const double median = medianGlyphWidth(*type3);
  const double letterEm = currentFont->letterEm;
  if (letterEm > 0) {
    const double em = median > 0 ? std::min(letterEm, median / kTypicalEmWidth) : letterEm;
    if (em < kMinTextSpaceEm || em > kMaxTextSpaceEm) {
      currentFontSize *= em;
    }
  } else if (median > 0 && (median < kMinMedianEmWidth || median > kMaxMedianEmWidth)) {
    currentFontSize *= median / kTypicalEmWidth;
  }
  const double *fm = font->fontMatrix();
  if (fm[0] != 0) {
    currentFontSize *= std::fabs(fm[3] / fm[0]);
  }
}

void LayoutPage::openWord(const GfxGraphicsState &state, double x, double y) {
  if (currentWord) {
    ++nesting;
    return;
  }
  double m[4];
  state.textToDeviceMatrix(m);
  // The rotation follows the direction in which the glyphs advance on the page, whichever way
  // the glyphs' vertical axis points.
  double advanceX, advanceY;
  advanceDirection(state, m, &advanceX, &advanceY);
  int rotation;
  if (std::fabs(advanceX) > std::fabs(advanceY)) {
    rotation = advanceX > 0 ? 0 : 2;
  } else if (std::fabs(advanceY) > std::fabs(advanceX)) {
    rotation = advanceY > 0 ? 1 : 3;
  } else if (std::fabs(m[0] * m[3]) > std::fabs(m[1] * m[2])) {
    // No direction (a diagonal or no advance): by the matrix's axes.
    rotation = m[3] < 0 ? 0 : 2;
  } else {
    rotation = m[2] > 0 ? 1 : 3;
  }
  currentWord = new LayoutWord(state, rotation, x, y, streamPos, currentFont, currentFontSize);
  currentWord->overrun = currentFont && currentFont->wordsOverrun;
  currentWord->type3 = state.font && state.font->kind() == kFontKindType3;
  wordPattern.reset();
  if (patternsPlaced) {
    takeWordPattern(state);
  }
  const double along = std::max(std::fabs(advanceX), std::fabs(advanceY));
  const double across = std::min(std::fabs(advanceX), std::fabs(advanceY));
  currentWord->slanted = across > kSlantRatio * along;
  if (currentFont && currentFont->verticalWriting) {
    standAcrossColumn(currentWord);
  }
}

void LayoutPage::placeTextPatterns(const double *patternBase) {
  patternsPlaced = patternBase != nullptr;
  for (int i = 0; patternBase && i < 6; ++i) {
    placedBase[i] = patternBase[i];
  }
}

void LayoutPage::takeWordPattern(const GfxGraphicsState &state) {
  const bool strokeOnly = (state.renderMode & 3) == 1;
  const GfxColorSpace *space = strokeOnly ? state.strokeSpace : state.fillSpace;
  const GfxPattern *pattern = strokeOnly ? state.strokePattern : state.fillPattern;
  if (!space || space->kind() != kColorSpacePattern || !pattern) {
    return;
  }
  if (pattern->patternType == 2) {
    // Its colour where the word stands is known once the word is.
    wordPattern.reset(pattern->clone());
    std::copy(placedBase, placedBase + 6, wordPatternBase);
    return;
  }
  GfxRgbValue rgb;
  if (patternColourAt(*pattern, space, strokeOnly ? state.strokeColor : state.fillColor,
                      placedBase, 0, 0, &rgb)) {
    currentWord->setColour(rgb);
  }
}

void LayoutPage::advanceDirection(const GfxGraphicsState &state, const double m[4], double *ax,
                                  double *ay) const {
  const bool vertical = currentFont && currentFont->verticalWriting;
  double x = vertical ? 0 : state.horizontalScaling < 0 ? -1 : 1;
  double y = vertical ? -1 : 0;
  if (state.font && state.font->kind() == kFontKindType3) {
    const double *f = state.font->fontMatrix();
    y = x * f[1];
    x *= f[0];
  }
  *ax = x * m[0] + y * m[2];
  *ay = x * m[1] + y * m[3];
}

void LayoutPage::advanceWithoutSpacing(const GfxGraphicsState &state, unsigned int code, double dx,
                                       double dy, double *w1, double *h1) const {
  double sp = state.charSpacing;
  if (code == 32) {
    sp += state.wordSpacing;
  }
  if (currentFont && currentFont->verticalWriting) {
    // Vertical writing spaces the glyphs along text space's y axis, unscaled.
    dx -= state.textMatrix[2] * sp;
    dy -= state.textMatrix[3] * sp;
  } else {
    const double shift = sp * state.horizontalScaling;
    dx -= state.textMatrix[0] * shift;
    dy -= state.textMatrix[1] * shift;
  }
  state.transformDelta(dx, dy, w1, h1);
}

void LayoutPage::addStreamBytes(LayoutWord *word, int n) {
  word->streamBytes = layoutAddCount(word->streamBytes, n);
}

bool LayoutPage::takeText(const GfxGraphicsState &state, double x, double y, double dx,
                          double dy, unsigned int code, int byteCount, const unsigned int *unicode,
                          int unicodeCount) {
  if (byteCount < 0) {
    byteCount = 0;
  }
  if (!unicode || unicodeCount < 0) {
    unicodeCount = 0;
  }

  // Only the origin is tested against the page (a NaN origin lies nowhere on it).
  double x1, y1;
  state.transform(x, y, &x1, &y1);
  if (!(x1 >= 0 && x1 <= pageWidth && y1 >= 0 && y1 <= pageHeight)) {
    streamPos = layoutAddCount(streamPos, byteCount);
    return false;
  }

  double w1, h1;
  advanceWithoutSpacing(state, code, dx, dy, &w1, &h1);

  const bool tiny = std::fabs(w1) < 3 && std::fabs(h1) < 3;
  if (!(globalConfig && globalConfig->textKeepTinyChars()) && tiny) {
    if (tinyCount < INT_MAX) {
      ++tinyCount;
    }
    if (tinyCount > kMaxTinyChars) {
      streamPos = layoutAddCount(streamPos, byteCount);
      return false;
    }
  }

  // A space ends the word and belongs to it; so does the space glyph of a font that gives it
  // a tab or a no-break space as its value.
  const Unicode standIn = currentFont ? currentFont->spaceStandIn : 0;
  if (unicodeCount == 1 && (unicode[0] == 32 || (standIn != 0 && unicode[0] == standIn))) {
    spaceGlyphs.add(x1, y1, w1, h1);
    leftOut.held = false;
    extendSpaceRun(state, x1, y1, dx, dy, byteCount);
    if (currentWord) {
      addStreamBytes(currentWord, 1);
      currentWord->spaceEnded = nesting == 0;
    }
    streamPos = layoutAddCount(streamPos, byteCount);
    finishWord();
    return false;
  }

  if (silentChain.pending) {
    settleChain(x1, y1);
  }

  bool silent = false;         // a glyph of no value and no known ink: a gap
  bool continuesChain = false; // a letter after such glyphs, which parted the word before it
  if (unicodeCount == 0) {
    GlyphInk ink;
    if (leftOutInk(state, code, x1, y1, &ink) && takeLeftOut(ink, x1, y1, w1, h1, byteCount)) {
      return true;
    }
    // A glyph that draws nothing (a space its font gives no value), or whose ink is not known
    // (no program, one that cannot be read, .notdef): its advance stays a gap.
    leftOut.held = false;
    silent = true;
  }

  // A combining mark joins the word of the letter it is drawn on, in whatever font.
  MarkIntake intake = MarkIntake::Unchanged;
  bool leftSign = false;
  if (unicodeCount > 0 && (unicode[0] >= kFirstMark || !currentMarks.empty())) {
    if (allCombiningMarks(unicode, unicodeCount)) {
      intake = takeMark(state, x, y, x1, y1, w1, h1, code, unicode, unicodeCount, byteCount);
      if (intake == MarkIntake::Taken) {
        return false;
      }
      leftSign = unicodeCount == 1 && isLeftMark(unicode[0]);
    } else {
      recordGlyph(state, code, unicodeCount, x1, y1);
      if (currentWord && currentWord->charCount == 0 && !currentMarks.empty()) {
        takeLetterUnderMarks(state, x, y, x1, y1, w1, h1);
      }
    }
  }
  const bool asLetter = intake == MarkIntake::AsLetter;
  if (tiny && intake == MarkIntake::Unchanged && unicodeCount > 0 && currentWord &&
      currentWord->charCount > 0 && withoutAdvance(*currentWord, w1, h1) &&
      takeLetterWithoutAdvance(x1, y1, w1, h1, unicode, unicodeCount, byteCount)) {
    return false;
  }

  // A spacing accent and the letter it is painted over or under, which would end the word (the
  // glyphs overlap; the accent may be raised, or in another font), make one character.
  if (currentWord && !asLetter && currentWord->fontChangesTo(currentFont) &&
      !(takingReplacement || wordHoldsReplacement)) {
    if (unicodeCount == 1 && joinAccent(state, x, y, x1, y1, w1, h1, code, unicode[0], byteCount)) {
      return false;
    }
    addStreamBytes(currentWord, 1);
    streamPos = layoutAddCount(streamPos, byteCount);
    currentWord->fontBreak = true;
    if (currentMarks.empty()) {
      finishWord();
    } else {
      // Marks painted just before a letter in another font may be drawn on it.
      finishWordBeforeLetter(state, x, y, x1, y1, w1, h1, code, unicodeCount > 0);
    }
  }

  if (asLetter) {
    // A mark standing beside its letter neither ends the word nor is an overlap.
  } else if (currentWord && currentWord->charCount > 0) {
    bool overlap = false;
    if (currentWord->endsBefore(x1, y1, lastCharOverlapped, &overlap)) {
      const bool afterSilent = unicodeCount > 0 && afterSilentGap(x1, y1);
      if (afterSilent && currentWord->font && currentWord->font->wordsOverrun) {
        // Glyphs without a value part no word of a font whose words overrun each other.
      } else {
        if (unicodeCount == 1 &&
            joinAccent(state, x, y, x1, y1, w1, h1, code, unicode[0], byteCount)) {
          return false;
        }
        silentChain.parting = afterSilent;
        if (currentMarks.empty()) {
          finishWord();
        } else {
          finishWordBeforeLetter(state, x, y, x1, y1, w1, h1, code, unicodeCount > 0);
        }
        silentChain.parting = false;
        continuesChain = afterSilent;
      }
    }
    lastCharOverlapped = overlap;
  } else {
    lastCharOverlapped = false;
  }

  if (unicodeCount > 0) {
    if (!currentWord) {
      openWord(state, x, y);
    }
    if (continuesChain) {
      silentChain.follower = currentWord;
    }
    const int r = currentWord->rotation;
    const double originX = x1, originY = y1;
    if ((r == 0 && w1 < 0) || (r == 1 && h1 < 0) || (r == 2 && w1 > 0) || (r == 3 && h1 > 0)) {
      // Drawn against the word's direction: a word of its own, from its far end.
      finishWord();
      openWord(state, x + dx, y + dy);
      x1 += w1;
      y1 += h1;
      w1 = -w1;
      h1 = -h1;
    }
    if (spaceRun.after && currentWord->charCount == 0) {
      tieSpaceRun(originX, originY);
    }
    if (leftSign) {
      leftSigns.push_back(currentWord->charCount);
    }
    const int first = currentWord->charCount;
    const double n = unicodeCount;
    for (int i = 0; i < unicodeCount; ++i) {
      currentWord->appendChar(x1 + i * w1 / n, y1 + i * h1 / n, w1 / n, h1 / n,
                              unicode[i]);
    }
    if (leftOut.held) {
      attachLeftOut(first);
    }
    if (!currentWord->inkMissing) {
      measureInk(state, code, unicode[0], originX, originY);
    }
    if (takingReplacement) {
      wordHoldsReplacement = true;
    }
    if (inkedMarks) {
      measureLetters(state);
    }
  }

  if (currentWord) {
    addStreamBytes(currentWord, byteCount);
  }
  streamPos = layoutAddCount(streamPos, byteCount);
  if (silent && currentWord && currentWord->charCount > 0) {
    silentGap.word = currentWord;
    silentGap.endX = x1 + w1;
    silentGap.endY = y1 + h1;
    silentGap.streamEnd = streamPos;
  }
  return unicodeCount == 0;
}

bool LayoutPage::afterSilentGap(double x1, double y1) const {
  if (!currentWord || silentGap.word != currentWord || silentGap.streamEnd != streamPos) {
    return false;
  }
  const double reach = kSpaceRunReach * std::fabs(currentWord->fontSize);
  return std::fabs(x1 - silentGap.endX) <= reach && std::fabs(y1 - silentGap.endY) <= reach;
}

bool LayoutPage::takeChar(const GfxGraphicsState &state, double x, double y, double dx,
                          double dy, unsigned int code, int byteCount, const unsigned int *unicode,
                          int unicodeCount) {
  // One printable ASCII character, the common case, is the page's text as it is.
  if (unicodeCount == 1 && unicode && unicode[0] - 0x20u < 0x5Fu) {
    return takeText(state, x, y, dx, dy, code, byteCount, unicode, 1);
  }
  return takeCharText(state, x, y, dx, dy, code, byteCount, unicode, unicodeCount);
}

bool LayoutPage::takeCharText(const GfxGraphicsState &state, double x, double y, double dx,
                              double dy, unsigned int code, int byteCount,
                              const unsigned int *unicode, int unicodeCount) {
  if (!unicode || unicodeCount <= 0 || textAsGiven(unicode, unicodeCount)) {
    return takeText(state, x, y, dx, dy, code, byteCount, unicode, unicodeCount);
  }
  // A glyph's few values stay on the stack; a span's replacement text may be long.
  Unicode shortText[kMaxLettersPerValue * kMaxUnicodePerCode];
  std::vector<Unicode> longText;
  Unicode *text = shortText;
  if (unicodeCount > kMaxUnicodePerCode) {
    longText.resize(kMaxLettersPerValue * static_cast<size_t>(unicodeCount));
    text = longText.data();
  }
  const int count = glyphText(unicode, unicodeCount, text);
  return takeText(state, x, y, dx, dy, code, byteCount, text, count);
}

void LayoutPage::extendSpaceRun(const GfxGraphicsState &state, double x1, double y1, double dx,
                                double dy, int byteCount) {
  const double reach = kSpaceRunReach * std::fabs(currentFontSize);
  LayoutWord *after = nullptr;
  int count = 0;
  if (currentWord) {
    // Drawn on the open word's baseline where its last letter ends, give or take the character
    // spacing: the run begins.
    const LayoutWord *w = currentWord;
    if (w->charCount > 0 && nesting == 0 && !w->verticalWriting) {
      double sx = 0, sy = 0;
      if (state.charSpacing != 0) {
        const double shift = state.charSpacing * state.horizontalScaling;
        state.transformDelta(state.textMatrix[0] * shift, state.textMatrix[1] * shift, &sx, &sy);
      }
      const double end = w->edges[static_cast<size_t>(w->charCount)];
      const bool onX = onXAxis(w->rotation);
      const double along = onX ? x1 - (end + sx) : y1 - (end + sy);
      const double across = (onX ? y1 : x1) - w->base;
      if (std::fabs(along) <= reach && std::fabs(across) <= reach) {
        after = currentWord;
      }
    }
  } else if (spaceRun.after && spaceRun.count < kMaxSpaceRun && streamPos == spaceRun.streamEnd &&
             std::fabs(x1 - spaceRun.nextX) <= reach && std::fabs(y1 - spaceRun.nextY) <= reach) {
    after = spaceRun.after;
    count = spaceRun.count;
  }
  spaceRun.after = after;
  if (after) {
    double fx, fy;
    state.transformDelta(dx, dy, &fx, &fy);
    spaceRun.count = layoutAddCount(count, 1);
    spaceRun.nextX = x1 + fx;
    spaceRun.nextY = y1 + fy;
    spaceRun.streamEnd = layoutAddCount(streamPos, byteCount);
  }
}

void LayoutPage::tieSpaceRun(double x1, double y1) {
  LayoutWord *v = currentWord;
  LayoutWord *w = spaceRun.after;
  const SpaceRun &run = spaceRun;
  const double reach = kSpaceRunReach * std::fabs(v->fontSize);
  // The letter ends the run whether it ties the words or not.
  spaceRun.after = nullptr;
  if (run.count < 2 || streamPos != run.streamEnd || v->charCount != 0 ||
      v->rotation != w->rotation || w->charCount <= 0 || !(std::fabs(x1 - run.nextX) <= reach) ||
      !(std::fabs(y1 - run.nextY) <= reach)) {
    return;
  }
  const bool onX = onXAxis(v->rotation);
  w->spacesAfter = run.count;
  w->spaceRunEnd = onX ? run.nextX : run.nextY;
  w->spaceRunStreamEnd = streamPos;
  v->spacesBefore = run.count;
  v->spaceRunStart = w->edges[static_cast<size_t>(w->charCount)];
}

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

void LayoutPage::finishWord() {
  if (nesting > 0) {
    --nesting;
    return;
  }
  if (currentWord) {
    std::unique_ptr<LayoutWord> word(currentWord);
    currentWord = nullptr;
    leftOutTail.word = nullptr;
    silentGap.word = nullptr;
    wordHoldsReplacement = false;
    if (wordPattern) {
      // The shading's colour at the middle of the word's box.
      GfxRgbValue rgb;
      if (patternColourAt(*wordPattern, nullptr, GfxColorValue{}, wordPatternBase,
                          (word->xMin + word->xMax) / 2, (word->yMin + word->yMax) / 2, &rgb)) {
        word->setColour(rgb);
      }
      wordPattern.reset();
    }
    std::vector<int> letters;
    if (!currentMarks.empty()) {
      if (inkedMarks) {
        letterInks.resize(std::max(letterInks.size(), static_cast<size_t>(word->charCount)));
      }
      placeMarks(word.get(), currentMarks, leftSigns.empty() ? nullptr : &letters,
                 inkedMarks ? &letterInks : nullptr);
      currentMarks.clear();
    }
    if (inkedMarks) {
      letterInks.clear();
      inkedMarks = false;
    }
    if (!leftSigns.empty()) {
      if (!letters.empty()) {
        for (int &i : leftSigns) {
          i = letters[static_cast<size_t>(i)];
        }
      }
      followLetters(word.get(), leftSigns);
      leftSigns.clear();
    }
    if (!std::isnan(leadingLeftOut)) {
      word->stretchTo(leadingLeftOut);
      leadingLeftOut = NAN;
    }
    storeWord(word.release());
  }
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

void LayoutPage::storeWord(LayoutWord *word) {
  std::unique_ptr<LayoutWord> held(word);
  const bool follows = word == silentChain.follower;
  if (follows) {
    silentChain.follower = nullptr;
  }
  if (word->charCount > 0 && (silentChain.parting || follows)) {
    silentChain.words.push_back(word);
    held.release(); // the chain's
    silentChain.pending = !silentChain.parting;
    return;
  }
  if (follows && !silentChain.words.empty()) {
    silentChain.pending = true; // the word that would follow them has no letters
  } else if (!silentChain.words.empty()) {
    storeChain(false); // drawn before this word
  }
  insertWord(held.release());
}

void LayoutPage::settleChain(double x1, double y1) {
  silentChain.pending = false;
  const std::vector<LayoutWord *> &words = silentChain.words;
  bool whole = words.size() > 1;
  const LayoutWord *first = whole ? words.front() : nullptr;
  for (size_t i = 1; whole && i < words.size(); ++i) {
    whole = words[i]->rotation == first->rotation && words[i]->font == first->font;
  }
  if (whole) {
    // Along the words' advance, as coordinates that grow with it.
    const int r = first->rotation;
    const bool onX = onXAxis(r);
    const double sign = r == 0 || r == 1 ? 1 : -1;
    auto farEdge = [r](const LayoutWord *w) {
      return r == 0 ? w->xMax : r == 1 ? w->yMax : r == 2 ? -w->xMin : -w->yMin;
    };
    const double size = std::fabs(first->fontSize);
    const double along = sign * (onX ? x1 : y1);
    whole = std::fabs((onX ? y1 : x1) - first->base) <= kOverrunBase * size &&
            along > farEdge(first) && along < farEdge(words.back()) - kOverrunReach * size;
  }
  if (whole && first->font) {
    first->font->wordsOverrun = true;
  }
  storeChain(whole);
}

void LayoutPage::storeChain(bool whole) {
  std::vector<std::unique_ptr<LayoutWord>> words;
  words.reserve(silentChain.words.size());
  for (LayoutWord *w : silentChain.words) {
    words.emplace_back(w);
  }
  silentChain.words.clear();
  silentChain.follower = nullptr;
  silentChain.pending = false;
  if (whole && !words.empty()) {
    LayoutWord *first = words.front().get();
    for (size_t i = 1; i < words.size(); ++i) {
      first->absorb(words[i].get());
      if (spaceRun.after == words[i].get()) {
        spaceRun.after = first;
      }
      words[i].reset();
    }
    first->overrun = true;
    insertWord(words.front().release());
    return;
  }
  for (std::unique_ptr<LayoutWord> &w : words) {
    insertWord(w.release());
  }
}

void LayoutPage::insertWord(LayoutWord *word) {
  // A run of spaces after the word goes on only once the word is stored.
  const bool runAfter = spaceRun.after == word;
  if (runAfter) {
    spaceRun.after = nullptr;
  }
  if (word->charCount == 0) {
    delete word;
    return;
  }
  word->next = nullptr;
  if (rawOrder) {
    if (rawLastWord) {
      rawLastWord->next = word;
    } else {
      rawWords = word;
    }
    rawLastWord = word;
    if (runAfter) {
      spaceRun.after = word;
    }
    return;
  }
  // A word the pool refuses (a coordinate that is not finite, or a baseline a million points
  // off) cannot be laid out.
  LayoutWordPool *pool = pools[word->rotation & 3];
  std::unique_ptr<LayoutWord> held(word); // deleted when refused or when memory runs out
  if (pool && pool->insert(word)) {
    held.release(); // the pool's
    if (runAfter) {
      spaceRun.after = word;
    }
  }
}

void LayoutPage::endPage() {
  // A word left open inside a nested one is finished too.
  nesting = 0;
  finishWord();
  storeChain(false);
  // Layout may merge or drop the word a run of spaces follows.
  spaceRun.after = nullptr;
}
