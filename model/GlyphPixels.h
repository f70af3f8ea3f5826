// The glyphs the text leaves out of a page as the graphics pass draws them: a picture of the
// page in which nothing else is painted.
#ifndef QUENDRA_MODEL_GLYPHPIXELS_H
#define QUENDRA_MODEL_GLYPHPIXELS_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

struct GlyphPixels {
  // Fill colours told apart at most; a glyph of another colour takes the nearest of them.
  static constexpr std::size_t kMaxColours = 256;

  int width = 0, height = 0; // the pixels' page; 0 until a glyph was drawn
  // Opacity of each pixel (0: nothing drawn), rows top-down.
  std::vector<unsigned char> alpha;
  // The colour of each pixel, as its index in `colours`; empty while every glyph drawn had the
  // first colour.
  std::vector<unsigned char> colour;
  // The fill colours of the glyphs drawn, in the order first drawn.
  std::vector<std::array<unsigned char, 3>> colours;
  // The box of the pixels drawn, inclusive; x1 < x0 while none was.
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;

  bool drawn() const { return x1 >= x0 && y1 >= y0; }
  // Nothing drawn: the pixels drawn are cleared, and kept for the next page of the same size.
  void clear() {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (drawn() && alpha.size() == size) {
      for (int y = y0; y <= y1; ++y) {
        std::fill_n(alpha.begin() + static_cast<std::ptrdiff_t>(y) * width + x0, x1 - x0 + 1, 0);
      }
    }
    colour.clear();
    colours.clear();
    x0 = y0 = 0;
    x1 = y1 = -1;
  }
};

#endif
