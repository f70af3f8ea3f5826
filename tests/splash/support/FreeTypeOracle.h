// FreeType opened on its own: the oracle of the glyph back end's tests.
#pragma once

#include <string>
#include <vector>

typedef struct FT_LibraryRec_ *FT_Library;
typedef struct FT_FaceRec_ *FT_Face;

namespace splashtest {

class FreeTypeOracle {
public:
  // Face 0 of the file; face() is null when it does not open.
  explicit FreeTypeOracle(const std::string &path);
  ~FreeTypeOracle();
  FreeTypeOracle(const FreeTypeOracle &) = delete;
  FreeTypeOracle &operator=(const FreeTypeOracle &) = delete;

  FT_Face face() const { return ftFace; }
  // Glyph numbers through the Unicode map and by name (0 when absent).
  unsigned int unicodeGlyph(unsigned long u) const;
  unsigned int namedGlyph(const char *name) const;
  // The glyph's advance width in ems.
  double advance(unsigned int glyph) const;
  // The glyph's outline points in font units through the matrix (4 doubles, 1 = the em, y
  // upward): their box in device pixels with y downward, x0, y0, x1, y1.
  std::vector<double> deviceBox(unsigned int glyph, const double *m) const;
  // FreeType's unhinted anti-aliased image of the glyph at a pixel size, as coverage bytes of
  // a width x height grid with the glyph origin at (ox, oy).
  std::vector<int> render(unsigned int glyph, int pixels, int width, int height, int ox,
                          int oy) const;

private:
  FT_Library lib = nullptr;
  FT_Face ftFace = nullptr;
};

// The pixels that FreeType's glyph box touches, at the glyph origin (ox, oy), give or take one
// pixel each way: the first and last column and row of `ink` (x0, y0, x1, y1, inclusive).
void expectInkBox(const std::vector<int> &ink, const std::vector<double> &box, double ox = 0,
                  double oy = 0);

} // namespace splashtest
