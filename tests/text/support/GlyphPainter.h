// Feeding characters into a layout page as the text operators do, without an interpreter: a
// page-sized graphics state (72 dpi, y downward), a font change that selects the layout font,
// and strings shown through the font's codes and widths.
#ifndef QUENDRA_TESTS_TEXT_GLYPHPAINTER_H
#define QUENDRA_TESTS_TEXT_GLYPHPAINTER_H

#include <string>
#include <vector>

#include "gfx/GfxGraphicsState.h"
#include "text/LayoutPage.h"

class GfxFont;

class GlyphPainter {
public:
  // A page of width x height points; the layout page gets the size of the state.
  explicit GlyphPainter(LayoutPage *pageA, double width = 612, double height = 792);
  GlyphPainter(const GlyphPainter &) = delete;
  GlyphPainter &operator=(const GlyphPainter &) = delete;

  // "Tf" with the given font (may be null).
  void setFont(GfxFont *font, double size);
  // "Tm": the text matrix, and the text position at its origin.
  void setTextMatrix(double a, double b, double c, double d, double e, double f);
  // "x y Td" from the current line start in PDF user space (y upward).
  void moveTo(double x, double y);
  // "Tj": each character through the font: origin at the text position, advance
  // (width * size + character spacing + word spacing for code 32) * horizontal scaling.
  void show(const std::string &bytes);
  // One character at the user-space point with the given advance and Unicode values.
  void paint(double x, double y, double dx, double dy, const std::vector<unsigned int> &unicode,
             unsigned int code = 'x', int byteCount = 1);
  // The user-space point of device point (x, y) on this page.
  double userY(double deviceY) const { return pageHeight - deviceY; }

  LayoutPage *page;
  double pageHeight;
  PageRect box;
  GfxGraphicsState state;
  double textX = 0; // the text position along the text matrix's x axis
};

#endif
