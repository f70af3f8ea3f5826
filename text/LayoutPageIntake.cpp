// Character intake of the text layout: painted characters become words in per-rotation pools
// (or the raw list), runs of space glyphs tie words together, and the words of a scan's OCR
// layer go through it (OcrLayer). Glyphs left out for having no Unicode value, combining marks
// and spacing accents have files of their own (LayoutPageLeftOut, LayoutPageMarks).
#include "text/LayoutPage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include <unicode/normalizer2.h>

#include "fonts/CharProperties.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalConfig.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxPattern.h"
#include "gfx/PatternColour.h"
#include "gfx/TextDirection.h"
#include "text/LayoutGeometry.h"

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

// A space glyph drawn this near (in parts of the font size) to where the glyph before it ends
// follows it in a run of spaces, and so does the letter after the run.
constexpr double kSpaceRunReach = 0.1;
// A run of more spaces than a line of any listing holds is no run.
constexpr int kMaxSpaceRun = 256;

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
  if (glyphFrame != 0) {
    // Upright in the frame of its angle.
    double x1, y1, u, v;
    state.transform(x, y, &x1, &y1);
    frames[static_cast<size_t>(glyphFrame)].toFrame(x1, y1, &u, &v);
    currentWord = new LayoutWord(0, u, v, streamPos, currentFont, currentFontSize);
    currentWord->takeStateColour(state);
    currentWord->frame = glyphFrame;
  } else {
    double m[4];
    state.textToDeviceMatrix(m);
    // The rotation follows the direction in which the glyphs advance on the page, whichever
    // way the glyphs' vertical axis points.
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
    const double along = std::max(std::fabs(advanceX), std::fabs(advanceY));
    const double across = std::min(std::fabs(advanceX), std::fabs(advanceY));
    currentWord->slanted = across > kSlantRatio * along;
  }
  currentWord->overrun = currentFont && currentFont->wordsOverrun;
  currentWord->type3 = state.font && state.font->kind() == kFontKindType3;
  wordPattern.reset();
  if (patternsPlaced) {
    takeWordPattern(state);
  }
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
  TakenGlyph g{x, y, dx, dy, 0, 0, 0, 0, code, std::max(byteCount, 0), unicode,
               unicode && unicodeCount > 0 ? unicodeCount : 0};

  // Only the origin is tested against the page (a NaN origin lies nowhere on it).
  state.transform(x, y, &g.x1, &g.y1);
  if (!(g.x1 >= 0 && g.x1 <= pageWidth && g.y1 >= 0 && g.y1 <= pageHeight)) {
    streamPos = layoutAddCount(streamPos, g.byteCount);
    return false;
  }
  advanceWithoutSpacing(state, code, dx, dy, &g.w1, &g.h1);

  const bool tiny = std::fabs(g.w1) < 3 && std::fabs(g.h1) < 3;
  if (!(globalConfig && globalConfig->textKeepTinyChars()) && tiny) {
    if (tinyCount < INT_MAX) {
      ++tinyCount;
    }
    if (tinyCount > kMaxTinyChars) {
      streamPos = layoutAddCount(streamPos, g.byteCount);
      return false;
    }
  }

  placeInFrame(state, &g);

  // A space ends the word and belongs to it; so does the space glyph of a font that gives it
  // a tab or a no-break space as its value.
  const Unicode standIn = currentFont ? currentFont->spaceStandIn : 0;
  if (g.unicodeCount == 1 && (unicode[0] == 32 || (standIn != 0 && unicode[0] == standIn))) {
    takeSpaceGlyph(state, g);
    return false;
  }

  if (ocrLayer.pending()) {
    ocrLayer.settle(g.x1, g.y1, glyphFrame, &spaceRun.after, storeInPool());
  }

  bool silent = false; // a glyph of no value and no known ink: a gap
  if (g.unicodeCount == 0) {
    GlyphInk ink;
    if (leftOutInk(state, code, g.x1, g.y1, &ink) &&
        takeLeftOut(ink, g.x1, g.y1, g.w1, g.h1, g.byteCount)) {
      return true;
    }
    // A glyph that draws nothing (a space its font gives no value), or whose ink is not known
    // (no program, one that cannot be read, .notdef): its advance stays a gap.
    leftOut.held = false;
    silent = true;
  }

  // A combining mark joins the word of the letter it is drawn on, in whatever font.
  bool leftSign = false;
  const MarkIntake intake = takeMarkGlyph(state, g, &leftSign);
  if (intake == MarkIntake::Taken) {
    return false;
  }
  if (tiny && intake == MarkIntake::Unchanged && g.unicodeCount > 0 && currentWord &&
      currentWord->charCount > 0 && withoutAdvance(*currentWord, g.w1, g.h1) &&
      takeLetterWithoutAdvance(g.x1, g.y1, g.w1, g.h1, unicode, g.unicodeCount, g.byteCount)) {
    return false;
  }
  const bool asLetter = intake == MarkIntake::AsLetter;
  if (!asLetter && endWordAtFontChange(state, g)) {
    return false;
  }
  bool continuesLayer = false; // a letter after such gaps, which parted the word before it
  if (asLetter) {
    // A mark standing beside its letter neither ends the word nor is an overlap.
  } else if (endWordBeforeGlyph(state, g, &continuesLayer)) {
    return false;
  }

  if (g.unicodeCount > 0) {
    appendGlyph(state, g, continuesLayer, leftSign);
  }
  if (currentWord) {
    addStreamBytes(currentWord, g.byteCount);
  }
  streamPos = layoutAddCount(streamPos, g.byteCount);
  if (silent && currentWord && currentWord->charCount > 0) {
    ocrLayer.noteGap(currentWord, g.x1 + g.w1, g.y1 + g.h1, streamPos);
  }
  return g.unicodeCount == 0;
}

void LayoutPage::takeSpaceGlyph(const GfxGraphicsState &state, const TakenGlyph &g) {
  if (glyphFrame == 0) {
    spaceGlyphs.add(g.x1, g.y1, g.w1, g.h1);
  }
  leftOut.held = false;
  extendSpaceRun(state, g.x1, g.y1, g.dx, g.dy, g.byteCount);
  if (currentWord) {
    addStreamBytes(currentWord, 1);
    currentWord->spaceEnded = nesting == 0;
  }
  streamPos = layoutAddCount(streamPos, g.byteCount);
  finishWord();
}

LayoutPage::MarkIntake LayoutPage::takeMarkGlyph(const GfxGraphicsState &state,
                                                 const TakenGlyph &g, bool *leftSign) {
  if (g.unicodeCount == 0 || (g.unicode[0] < kFirstMark && currentMarks.empty())) {
    return MarkIntake::Unchanged;
  }
  if (allCombiningMarks(g.unicode, g.unicodeCount)) {
    const MarkIntake intake = takeMark(state, g.x, g.y, g.x1, g.y1, g.w1, g.h1, g.code,
                                       g.unicode, g.unicodeCount, g.byteCount);
    *leftSign = intake != MarkIntake::Taken && g.unicodeCount == 1 && isLeftMark(g.unicode[0]);
    return intake;
  }
  recordGlyph(state, g.code, g.unicodeCount, g.x1, g.y1);
  if (currentWord && currentWord->charCount == 0 && !currentMarks.empty()) {
    takeLetterUnderMarks(state, g.x, g.y, g.x1, g.y1, g.w1, g.h1);
  }
  return MarkIntake::Unchanged;
}

bool LayoutPage::endWordAtFontChange(const GfxGraphicsState &state, const TakenGlyph &g) {
  if (!currentWord || !currentWord->fontChangesTo(currentFont) || takingReplacement ||
      wordHoldsReplacement) {
    return false;
  }
  // A spacing accent and the letter it is painted over or under, which would end the word (the
  // glyphs overlap; the accent may be raised, or in another font), make one character.
  if (g.unicodeCount == 1 &&
      joinAccent(state, g.x, g.y, g.x1, g.y1, g.w1, g.h1, g.code, g.unicode[0], g.byteCount)) {
    return true;
  }
  addStreamBytes(currentWord, 1);
  streamPos = layoutAddCount(streamPos, g.byteCount);
  currentWord->fontBreak = true;
  if (currentMarks.empty()) {
    finishWord();
  } else {
    // Marks painted just before a letter in another font may be drawn on it.
    finishWordBeforeLetter(state, g.x, g.y, g.x1, g.y1, g.w1, g.h1, g.code, g.unicodeCount > 0);
  }
  return false;
}

bool LayoutPage::endWordBeforeGlyph(const GfxGraphicsState &state, const TakenGlyph &g,
                                    bool *continuesLayer) {
  if (!currentWord || currentWord->charCount <= 0) {
    lastCharOverlapped = false;
    return false;
  }
  bool overlap = false;
  // A glyph of no value that draws nothing lies on no letter (a scan's text layer draws one
  // before each of its letters, however narrow the letter).
  if (currentWord->endsBefore(g.x1, g.y1, lastCharOverlapped, &overlap, g.unicodeCount == 0)) {
    const bool afterGap =
        g.unicodeCount > 0 && ocrLayer.followsGap(currentWord, g.x1, g.y1, streamPos);
    if (afterGap && currentWord->font && currentWord->font->wordsOverrun) {
      // Glyphs without a value part no word of a font whose words overrun each other.
    } else {
      if (g.unicodeCount == 1 && joinAccent(state, g.x, g.y, g.x1, g.y1, g.w1, g.h1, g.code,
                                            g.unicode[0], g.byteCount)) {
        return true;
      }
      if (afterGap) {
        ocrLayer.beginParting();
      }
      if (currentMarks.empty()) {
        finishWord();
      } else {
        finishWordBeforeLetter(state, g.x, g.y, g.x1, g.y1, g.w1, g.h1, g.code,
                               g.unicodeCount > 0);
      }
      ocrLayer.endParting();
      *continuesLayer = afterGap;
    }
  }
  lastCharOverlapped = overlap;
  return false;
}

void LayoutPage::appendGlyph(const GfxGraphicsState &state, TakenGlyph g, bool continuesLayer,
                             bool leftSign) {
  if (!currentWord) {
    openWord(state, g.x, g.y);
  }
  if (continuesLayer) {
    ocrLayer.follow(currentWord);
  }
  const int r = currentWord->rotation;
  const double originX = g.x1, originY = g.y1;
  if ((r == 0 && g.w1 < 0) || (r == 1 && g.h1 < 0) || (r == 2 && g.w1 > 0) ||
      (r == 3 && g.h1 > 0)) {
    // Drawn against the word's direction: a word of its own, from its far end.
    finishWord();
    openWord(state, g.x + g.dx, g.y + g.dy);
    g.x1 += g.w1;
    g.y1 += g.h1;
    g.w1 = -g.w1;
    g.h1 = -g.h1;
  }
  if (spaceRun.after && currentWord->charCount == 0) {
    tieSpaceRun(originX, originY);
  }
  if (leftSign) {
    leftSigns.push_back(currentWord->charCount);
  }
  const int first = currentWord->charCount;
  const double n = g.unicodeCount;
  for (int i = 0; i < g.unicodeCount; ++i) {
    currentWord->appendChar(g.x1 + i * g.w1 / n, g.y1 + i * g.h1 / n, g.w1 / n, g.h1 / n,
                            g.unicode[i]);
  }
  if (leftOut.held) {
    attachLeftOut(first);
  }
  if (!currentWord->inkMissing) {
    measureInk(state, g.code, g.unicode[0], originX, originY);
  }
  if (takingReplacement) {
    wordHoldsReplacement = true;
  }
  if (inkedMarks) {
    measureLetters(state);
  }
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
        frames[static_cast<size_t>(glyphFrame)].toFrame(sx, sy, &sx, &sy);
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
    frames[static_cast<size_t>(glyphFrame)].toFrame(fx, fy, &fx, &fy);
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
      v->rotation != w->rotation || v->frame != w->frame || w->charCount <= 0 ||
      !(std::fabs(x1 - run.nextX) <= reach) || !(std::fabs(y1 - run.nextY) <= reach)) {
    return;
  }
  const bool onX = onXAxis(v->rotation);
  w->spacesAfter = run.count;
  w->spaceRunEnd = onX ? run.nextX : run.nextY;
  w->spaceRunStreamEnd = streamPos;
  v->spacesBefore = run.count;
  v->spaceRunStart = w->edges[static_cast<size_t>(w->charCount)];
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
    ocrLayer.forgetGap();
    wordHoldsReplacement = false;
    if (wordPattern) {
      // The shading's colour at the middle of the word's box.
      GfxRgbValue rgb;
      double xMin, yMin, xMax, yMax;
      deviceBox(word.get(), &xMin, &yMin, &xMax, &yMax);
      if (patternColourAt(*wordPattern, nullptr, GfxColorValue{}, wordPatternBase,
                          (xMin + xMax) / 2, (yMin + yMax) / 2, &rgb)) {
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

void LayoutPage::storeWord(LayoutWord *word) {
  std::unique_ptr<LayoutWord> held(word);
  if (ocrLayer.hold(word, storeInPool())) {
    held.release(); // the layer's
    return;
  }
  insertWord(held.release());
}

OcrLayer::Store LayoutPage::storeInPool() {
  return [this](LayoutWord *word) { insertWord(word); };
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
  if (word->frame != 0 && rawOrder) {
    // Raw order lays nothing out: the word stands upright from its first character's origin.
    double x, y;
    frames[static_cast<size_t>(word->frame)].toDevice(word->edges[0], word->base, &x, &y);
    word->translate(x - word->edges[0], y - word->base);
    word->frame = 0;
  }
  if (word->frame != 0 && !word->isFinite()) {
    delete word; // cannot be laid out
    return;
  }
  if (rawOrder || word->frame != 0) {
    // Stream order: the raw list, or the words of frames until layout.
    LayoutWord *&first = rawOrder ? rawWords : frameWords;
    LayoutWord *&last = rawOrder ? rawLastWord : frameLastWord;
    (last ? last->next : first) = word;
    last = word;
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
  ocrLayer.release(storeInPool());
  // Layout may merge or drop the word a run of spaces follows.
  spaceRun.after = nullptr;
}
