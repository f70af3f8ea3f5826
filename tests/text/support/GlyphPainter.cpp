/*
 * Turns byte strings into positioned characters for a layout page, using one graphics state that
 * the page also reads. Font and matrix calls set up that state; showing text then decodes codes,
 * computes advances and moves textX along the baseline.
 */
#include "text/support/GlyphPainter.h"

#include "fonts/GfxFont.h"

// box must be declared before state, which is built from its address.
GlyphPainter::GlyphPainter(LayoutPage *pageA, double width, double height)
    : page(pageA), pageHeight(height), box{0, 0, width, height}, state(72, 72, &box, 0, true) {
  page->beginPage(&state);
}

void GlyphPainter::setFont(GfxFont *font, double size) {
  state.font = font;
  state.fontSize = size;
  page->selectFont(state);
}

void GlyphPainter::setTextMatrix(double a, double b, double c, double d, double e, double f) {
  const double m[6] = {a, b, c, d, e, f};
  for (int i = 0; i < 6; ++i) {
    state.textMatrix[i] = m[i];
  }
  // The matrix now holds the new origin, so an old offset would shift the text twice.
  textX = 0;
}

// Replaces the whole matrix, dropping any earlier scale or rotation.
void GlyphPainter::moveTo(double x, double y) {
  setTextMatrix(1, 0, 0, 1, x, y);
}

void GlyphPainter::show(const std::string &bytes) {
  const char *p = bytes.data();
  int remaining = static_cast<int>(bytes.size());
  while (remaining > 0) {
    CharCode code = 0;
    Unicode u[kMaxUnicodePerCode];
    int count = 0;
    double dx = 0, dy = 0, ox = 0, oy = 0;
    int n = state.font ? state.font->decodeNextChar(p, remaining, &code, u, kMaxUnicodePerCode,
                                                    &count, &dx, &dy, &ox, &oy)
                       : 1;
    if (!state.font) {
      code = static_cast<unsigned char>(*p);
      u[0] = code;
      count = 1;
      dx = 0.5;
    }
    // Consumes at least one byte, so the loop ends, and never more than remain.
    n = n < 1 ? 1 : n > remaining ? remaining : n;
    double adv = dx * state.fontSize + state.charSpacing;
    if (n == 1 && code == 32) {
      adv += state.wordSpacing;
    }
    // With no font, size 12, spacing 1 and scaling 1, adv is 0.5 * 12 + 1 = 7.
    adv *= state.horizontalScaling;
    double x, y, ax, ay;
    state.textTransform(textX, state.rise, &x, &y);
    ax = state.textMatrix[0] * adv;
    ay = state.textMatrix[1] * adv;
    page->takeChar(state, x, y, ax, ay, code, n, u, count);
    textX += adv;
    p += n;
    remaining -= n;
  }
}

// Bypasses font and matrix, and leaves textX unchanged.
void GlyphPainter::paint(double x, double y, double dx, double dy,
                         const std::vector<unsigned int> &unicode, unsigned int code,
                         int byteCount) {
  page->takeChar(state, x, y, dx, dy, code, byteCount, unicode.data(),
                 static_cast<int>(unicode.size()));
}
