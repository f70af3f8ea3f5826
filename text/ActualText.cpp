#include "text/ActualText.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include "fonts/GfxFont.h"
#include "gfx/GfxGraphicsState.h"
#include "pdf/PdfObject.h"
#include "pdf/TextString.h"
#include "text/CombiningMarks.h"
#include "text/LayoutGeometry.h"
#include "text/LayoutPage.h"

namespace {

// The least part of the font size a white-space character of the text is given along the line,
// where the extent allows: a gap the line keeps as a word space.
constexpr double kMinSpaceSlot = 0.1;

struct BidiCloser {
  void operator()(UBiDi *bidi) const { ubidi_close(bidi); }
};

bool isWhiteSpace(Unicode u) {
  return u <= 0x10FFFF && u_isUWhiteSpace(static_cast<UChar32>(u));
}

// Format characters (soft hyphens, zero-width spaces and joiners, directional formatting):
// they part no word, and the reading order of the page is the layout's own.
bool isFormat(Unicode u) {
  return u >= 0xAD && u_charType(static_cast<UChar32>(u)) == U_FORMAT_CHAR;
}

bool isControl(Unicode u) {
  return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// A character of a span's text that is read: not U+FFFD, a surrogate, a format character or a
// control character other than white space.
bool isRead(Unicode u) {
  return !(u == kReplacementChar || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF) || isFormat(u) ||
           (isControl(u) && !isWhiteSpace(u)));
}

bool isRightToLeft(Unicode u) {
  const UCharDirection d = u_charDirection(static_cast<UChar32>(u));
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
}

} // namespace

bool actualTextOf(PdfDict *properties, std::vector<Unicode> *text) {
  if (!properties) {
    return false;
  }
  PdfObject value;
  if (!properties->getResolved("ActualText", &value)->isString()) {
    return false;
  }
  text->clear();
  decodeTextString(*value.stringValue(), text);
  return !text->empty();
}

std::vector<Unicode> actualTextPageOrder(const std::vector<Unicode> &text) {
  std::vector<Unicode> kept;
  kept.reserve(text.size());
  bool rightToLeft = false;
  for (Unicode u : text) {
    if (!isRead(u)) {
      continue;
    }
    rightToLeft = rightToLeft || isRightToLeft(u);
    kept.push_back(u);
  }
  if (!rightToLeft) {
    return kept;
  }

  std::vector<UChar> units;
  units.reserve(kept.size());
  for (Unicode u : kept) {
    if (u > 0xFFFF) {
      units.push_back(static_cast<UChar>(0xD7C0 + (u >> 10)));
      units.push_back(static_cast<UChar>(0xDC00 | (u & 0x3FF)));
    } else {
      units.push_back(static_cast<UChar>(u));
    }
  }
  std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_open());
  if (!bidi) {
    return kept;
  }
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = static_cast<int32_t>(units.size());
  ubidi_setPara(bidi.get(), units.data(), length, UBIDI_DEFAULT_LTR, nullptr, &status);
  // Mirroring and keeping marks after their letters change no length.
  std::vector<UChar> visual(units.size() + 1);
  const int32_t written =
      ubidi_writeReordered(bidi.get(), visual.data(), static_cast<int32_t>(visual.size()),
                           UBIDI_DO_MIRRORING | UBIDI_KEEP_BASE_COMBINING, &status);
  if (U_FAILURE(status) || written < 0 || written > length) {
    return kept;
  }
  std::vector<Unicode> order;
  order.reserve(kept.size());
  for (int32_t i = 0; i < written; ++i) {
    const Unicode u = visual[static_cast<size_t>(i)];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < written &&
        visual[static_cast<size_t>(i) + 1] >= 0xDC00 &&
        visual[static_cast<size_t>(i) + 1] <= 0xDFFF) {
      order.push_back(0x10000 + ((u - 0xD800) << 10) +
                      (visual[static_cast<size_t>(i) + 1] - 0xDC00));
      ++i;
    } else {
      order.push_back(u);
    }
  }
  return order;
}

//------------------------------------------------------------------------ ActualTextSpan

ActualTextSpan::~ActualTextSpan() {
  clear();
}

void ActualTextSpan::clear() {
  level = 0;
  ended = false;
  reversed = false;
  text.clear();
  delete state;
  state = nullptr;
  font = nullptr;
  fontSize = 0;
  lo = hi = 0;
  inkLo = 1;
  inkHi = 0;
  inkKnown = true;
  widest = 0;
  bytes = 0;
  paintMark = 0;
}

void ActualTextSpan::open(int levelA, std::vector<Unicode> textA, bool inReversed) {
  clear();
  level = levelA > 0 ? levelA : 1;
  // A text with nothing to read (a soft hyphen, a zero-width space) keeps its glyphs silent.
  reversed = inReversed && std::any_of(textA.begin(), textA.end(), isRead);
  text = std::move(textA);
}

void ActualTextSpan::addGlyph(const GfxGraphicsState &glyphState, const LayoutPage &page, double x,
                              double y, double dx, double dy, unsigned int code, int byteCount,
                              int paintMarkA) {
  if (!isOpen()) {
    return;
  }
  bytes = layoutAddCount(bytes, byteCount > 0 ? byteCount : 0);
  double x1, y1;
  glyphState.transform(x, y, &x1, &y1);
  if (!(x1 >= 0 && x1 <= page.pageWidth && y1 >= 0 && y1 <= page.pageHeight)) {
    return;
  }
  // The advance without character and word spacing, in device space, as the page takes a
  // character's.
  double w1, h1;
  page.advanceWithoutSpacing(glyphState, code, dx, dy, &w1, &h1);

  if (!state) {
    // The direction the glyphs advance in on the page, as the page finds a word's.
    const GfxFont *glyphFont = glyphState.font;
    const double *f =
        glyphFont && glyphFont->kind() == kFontKindType3 ? glyphFont->fontMatrix() : nullptr;
    double m[4];
    glyphState.textToDeviceMatrix(m);
    double ux, uy;
    page.advanceDirection(glyphState, m, &ux, &uy);
    const double length = std::hypot(ux, uy);
    if (length > 0 && std::isfinite(length)) {
      alongX = ux / length;
      alongY = uy / length;
    } else {
      alongX = 1;
      alongY = 0;
    }
    originX = x1;
    originY = y1;
    lo = hi = 0;
    font = page.currentFont;
    fontSize = page.currentFontSize;
    // The page lays the text out with this copy: it keeps no font (whose object may be gone
    // when the span ends) and no path, and adds no spacing; a Type 3 font's matrix goes into
    // the text matrix, where the page looks for the words' direction.
    state = glyphState.clone();
    state->path = nullptr;
    state->font = nullptr;
    state->charSpacing = 0;
    state->wordSpacing = 0;
    if (f) {
      double *t = state->textMatrix;
      const double t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3];
      t[0] = f[0] * t0 + f[1] * t2;
      t[1] = f[0] * t1 + f[1] * t3;
      t[2] = f[2] * t0 + f[3] * t2;
      t[3] = f[2] * t1 + f[3] * t3;
    }
  }
  const double start = (x1 - originX) * alongX + (y1 - originY) * alongY;
  const double end = start + w1 * alongX + h1 * alongY;
  if (std::isfinite(start) && std::isfinite(end)) {
    lo = std::min(lo, std::min(start, end));
    hi = std::max(hi, std::max(start, end));
    widest = std::max(widest, std::fabs(end - start));
  }
  double ink[2];
  if (inkKnown && inkAlong(glyphState, page, x1, y1, code, ink)) {
    inkLo = std::min(inkLo <= inkHi ? inkLo : ink[0], ink[0]);
    inkHi = std::max(inkLo <= inkHi ? inkHi : ink[1], ink[1]);
  } else {
    inkKnown = false;
  }
  paintMark = paintMarkA;
}

bool ActualTextSpan::inkAlong(const GfxGraphicsState &glyphState, const LayoutPage &page, double x1,
                              double y1, unsigned int code, double *ink) const {
  double px[4], py[4];
  if ((font && font->verticalWriting) || !page.inkCorners(glyphState, code, x1, y1, px, py)) {
    return false;
  }
  ink[0] = HUGE_VAL;
  ink[1] = -HUGE_VAL;
  for (int corner = 0; corner < 4; ++corner) {
    const double at = (px[corner] - originX) * alongX + (py[corner] - originY) * alongY;
    ink[0] = std::min(ink[0], at);
    ink[1] = std::max(ink[1], at);
  }
  return std::isfinite(ink[0]) && std::isfinite(ink[1]);
}

void ActualTextSpan::end() {
  if (isOpen()) {
    level = 0;
    ended = true;
  }
}

bool ActualTextSpan::takeMark(const GfxGraphicsState &glyphState, const LayoutPage &page, double x,
                              double y, double dx, double dy, unsigned int code, int byteCount,
                              const Unicode *unicode, int unicodeCount, int paintMarkA) {
  if (!ended || !state || !unicode || unicodeCount <= 0 ||
      !allCombiningMarks(unicode, unicodeCount)) {
    return false;
  }
  const double size = std::fabs(fontSize);
  double x1, y1, w1, h1;
  glyphState.transform(x, y, &x1, &y1);
  glyphState.transformDelta(dx, dy, &w1, &h1);
  // A mark drawn over a letter advances little, if at all.
  if (!(std::fabs(w1 * alongX + h1 * alongY) < kMarkAdvance * size)) {
    return false;
  }
  // Where it lies along the line (its ink's middle, else its origin), and how far its origin
  // is off the first glyph's baseline.
  double ink[2];
  const bool inked = inkAlong(glyphState, page, x1, y1, code, ink);
  const double at =
      inked ? (ink[0] + ink[1]) / 2 : (x1 - originX) * alongX + (y1 - originY) * alongY;
  const double tolerance = (inked ? 0.1 : 0.5) * size;
  const double off = (y1 - originY) * alongX - (x1 - originX) * alongY;
  if (!(at >= lo - tolerance && at <= hi + tolerance && std::fabs(off) <= size)) {
    return false;
  }
  text.insert(text.end(), unicode, unicode + unicodeCount);
  bytes = layoutAddCount(bytes, byteCount > 0 ? byteCount : 0);
  paintMark = paintMarkA;
  return true;
}

void ActualTextSpan::give(LayoutPage *page) {
  if (!isHeld()) {
    return;
  }
  if (!page) {
    clear();
    return;
  }
  const std::vector<Unicode> chars = state ? actualTextPageOrder(text) : std::vector<Unicode>();
  const double *c = state ? state->ctm : nullptr;
  const double det = c ? c[0] * c[3] - c[1] * c[2] : 0;
  if (chars.empty() || det == 0 || !std::isfinite(det)) {
    // Nothing to read (format characters alone): the glyphs part no word, and their bytes go
    // to the word they stand in.
    if (page->currentWord) {
      page->currentWord->streamBytes = layoutAddCount(page->currentWord->streamBytes, bytes);
    }
    page->streamPos = layoutAddCount(page->streamPos, bytes);
    clear();
    return;
  }
  // Device space back to the copy's user space.
  auto toUser = [c, det](double px, double py, double *ux, double *uy) {
    *ux = (c[3] * px - c[2] * py) / det;
    *uy = (c[0] * py - c[1] * px) / det;
  };

  LayoutFontInfo *pageFont = page->currentFont;
  const double pageFontSize = page->currentFontSize;
  page->currentFont = font;
  page->currentFontSize = fontSize;
  page->takingReplacement = true;
  const double size = std::fabs(fontSize);
  if (allCombiningMarks(chars.data(), static_cast<int>(chars.size())) &&
      widest < kMarkAdvance * size) {
    // A drawn mark: no advance, where the ink is.
    const double at = inkKnown && inkLo <= inkHi ? (inkLo + inkHi) / 2 : (lo + hi) / 2;
    double x, y;
    toUser(originX + at * alongX - c[4], originY + at * alongY - c[5], &x, &y);
    page->takeChar(*state, x, y, 0, 0, 0, bytes, chars.data(), static_cast<int>(chars.size()));
    page->takingReplacement = false;
    page->currentFont = pageFont;
    page->currentFontSize = pageFontSize;
    if (page->currentWord) {
      page->currentWord->paintMark = paintMark;
    }
    clear();
    return;
  }
  // Each character takes an equal part of the extent, white space at least kMinSpaceSlot of
  // the font size (a gap the line keeps as a word space) while the white space takes no more
  // than half the extent; letters share the rest. Where the extent is too short for that, the
  // text is one word holding its spaces.
  const double extent = hi - lo;
  const double minSlot = kMinSpaceSlot * size;
  size_t spaces = 0;
  for (Unicode u : chars) {
    spaces += isWhiteSpace(u) ? 1 : 0;
  }
  const double n = static_cast<double>(chars.size());
  double spaceSlot = extent / n, letterSlot = extent / n;
  bool oneWord = false;
  if (spaces > 0 && spaces < chars.size() && spaceSlot < minSlot) {
    if (static_cast<double>(spaces) * minSlot <= extent / 2) {
      spaceSlot = minSlot;
      letterSlot = (extent - static_cast<double>(spaces) * minSlot) /
                   static_cast<double>(chars.size() - spaces);
    } else {
      oneWord = true;
    }
  }
  const Unicode space = 32;
  std::vector<Unicode> piece;
  int pieceBytes = bytes;
  double at = lo;
  size_t i = 0;
  while (i < chars.size()) {
    size_t j = i + 1;
    const bool separator = !oneWord && isWhiteSpace(chars[i]);
    double along = separator ? spaceSlot : letterSlot;
    piece.assign(1, separator || isWhiteSpace(chars[i]) ? space : chars[i]);
    if (!separator) {
      for (; j < chars.size() && (oneWord || !isWhiteSpace(chars[j])); ++j) {
        piece.push_back(isWhiteSpace(chars[j]) ? space : chars[j]);
        along += oneWord && isWhiteSpace(chars[j]) ? spaceSlot : letterSlot;
      }
    }
    double x, y, dx, dy;
    toUser(originX + at * alongX - c[4], originY + at * alongY - c[5], &x, &y);
    toUser(along * alongX, along * alongY, &dx, &dy);
    page->takeChar(*state, x, y, dx, dy, 0, pieceBytes, piece.data(),
                   static_cast<int>(piece.size()));
    pieceBytes = 0;
    at += along;
    i = j;
  }
  page->takingReplacement = false;
  page->currentFont = pageFont;
  page->currentFontSize = pageFontSize;
  if (page->currentWord) {
    page->currentWord->paintMark = paintMark;
  }
  clear();
}
