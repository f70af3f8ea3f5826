#include "splash/SplashFTFont.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include "pdf/Memory.h"
#include "splash/SplashFTFontFile.h"
#include "splash/SplashMath.h"
#include "splash/SplashVectorPath.h"

namespace {

// Glyph images are rendered up to this many pixels to the em; larger text is filled from
// outlines (its boxes are far over the image limit anyway).
constexpr double kMaxImageEm = 16384;
// Largest value of a 16.16 transform entry.
constexpr double kMaxFixed = 32767;

// Outline decomposition into a device path: points in 26.6 at the outline size, through the
// font matrix (y upward) into device space (y downward).
struct OutlineSink {
  SplashVectorPath *path;
  // A point could not be added: the callbacks let no exception through FreeType; the
  // decomposition stops and its caller throws again.
  bool outOfMemory = false;
  double m[4];
  double scale;        // 26.6 units at the outline size to the em
  double lastX, lastY; // current point in 26.6 units

  void device(double x, double y, double *dx, double *dy) const {
    const double u = x * scale, v = y * scale;
    *dx = u * m[0] + v * m[2];
    *dy = -(u * m[1] + v * m[3]);
  }
};

// Runs one outline step for FreeType: 0, or FreeType's out-of-memory error when a point could
// not be added (no exception may pass through FreeType).
template <typename Step> int guardedStep(void *user, Step step) {
  OutlineSink *s = static_cast<OutlineSink *>(user);
  try {
    step(s);
    return 0;
  } catch (const std::bad_alloc &) {
    s->outOfMemory = true;
    return FT_Err_Out_Of_Memory;
  }
}

int moveTo(const FT_Vector *to, void *user) {
  return guardedStep(user, [to](OutlineSink *s) {
    if (s->path->hasCurrentPoint()) {
      s->path->closeSubpath();
    }
    double x, y;
    s->device(to->x, to->y, &x, &y);
    s->path->startSubpath(x, y);
    s->lastX = to->x;
    s->lastY = to->y;
  });
}

int lineTo(const FT_Vector *to, void *user) {
  return guardedStep(user, [to](OutlineSink *s) {
    double x, y;
    s->device(to->x, to->y, &x, &y);
    s->path->appendLine(x, y);
    s->lastX = to->x;
    s->lastY = to->y;
  });
}

int cubicTo(const FT_Vector *c1, const FT_Vector *c2, const FT_Vector *to, void *user) {
  return guardedStep(user, [c1, c2, to](OutlineSink *s) {
    double x1, y1, x2, y2, x3, y3;
    s->device(c1->x, c1->y, &x1, &y1);
    s->device(c2->x, c2->y, &x2, &y2);
    s->device(to->x, to->y, &x3, &y3);
    s->path->appendCurve(x1, y1, x2, y2, x3, y3);
    s->lastX = to->x;
    s->lastY = to->y;
  });
}

// A quadratic segment raised to the cubic with the same curve.
int conicTo(const FT_Vector *control, const FT_Vector *to, void *user) {
  return guardedStep(user, [control, to](OutlineSink *s) {
    const double qx = control->x, qy = control->y;
    const double x1 = s->lastX + 2.0 / 3.0 * (qx - s->lastX);
    const double y1 = s->lastY + 2.0 / 3.0 * (qy - s->lastY);
    const double x2 = to->x + 2.0 / 3.0 * (qx - to->x);
    const double y2 = to->y + 2.0 / 3.0 * (qy - to->y);
    double dx1, dy1, dx2, dy2, dx3, dy3;
    s->device(x1, y1, &dx1, &dy1);
    s->device(x2, y2, &dx2, &dy2);
    s->device(to->x, to->y, &dx3, &dy3);
    s->path->appendCurve(dx1, dy1, dx2, dy2, dx3, dy3);
    s->lastX = to->x;
    s->lastY = to->y;
  });
}

// FreeType's result, given back unless it is running out of memory, which throws
// std::bad_alloc (the file's conversion fails, as for any other allocation).
FT_Error throwIfOutOfMemory(FT_Error error) {
  if (error == FT_Err_Out_Of_Memory) {
    throw std::bad_alloc();
  }
  return error;
}

} // namespace

SplashFTFont::SplashFTFont(SplashFTFontFile *fileA, const double *matrixA, bool aaA)
    : SplashFont(fileA, matrixA, aaA), ftFile(fileA), size(nullptr), transform{0, 0, 0, 0} {
  FT_Face face = ftFile->ftFace();
  const double *m = matrix();

  // The glyph box: the font's box through the matrix; an empty or absurd box gives way to
  // the em square with room below and above.
  const double em = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  double bx0 = face->bbox.xMin / em, by0 = face->bbox.yMin / em;
  double bx1 = face->bbox.xMax / em, by1 = face->bbox.yMax / em;
  if (!(bx0 < bx1 && by0 < by1) || bx1 - bx0 > 64 || by1 - by0 > 64) {
    bx0 = -0.25, by0 = -0.5, bx1 = 1.25, by1 = 1.25;
  }
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  const double us[4] = {bx0, bx0, bx1, bx1}, vs[4] = {by0, by1, by0, by1};
  for (int i = 0; i < 4; ++i) {
    const double x = us[i] * m[0] + vs[i] * m[2];
    const double y = -(us[i] * m[1] + vs[i] * m[3]);
    x0 = std::fmin(x0, x);
    x1 = std::fmax(x1, x);
    y0 = std::fmin(y0, y);
    y1 = std::fmax(y1, y);
  }
  xMin = splashFloor(x0);
  yMin = splashFloor(y0);
  xMax = -splashFloor(-x1);
  yMax = -splashFloor(-y1);

  // Images at the pixel size of the em's vertical extent (at least 1), the rest of the
  // matrix in the transform.
  double pixels = std::hypot(m[2], m[3]);
  if (!(pixels >= 1e-3)) {
    pixels = std::hypot(m[0], m[1]);
  }
  outlineOnly = !(pixels <= kMaxImageEm) || fillsFromOutline();
  if (!outlineOnly) {
    const long size64 = std::lround(std::fmax(pixels, 1.0) * 64);
    const double ppem = size64 / 64.0;
    for (int i = 0; i < 4; ++i) {
      const double t = m[i] / ppem;
      if (!(std::fabs(t) <= kMaxFixed)) {
        outlineOnly = true;
      }
    }
    if (!outlineOnly) {
      transform[0] = std::lround(m[0] / ppem * 65536); // xx
      transform[1] = std::lround(m[2] / ppem * 65536); // xy
      transform[2] = std::lround(m[1] / ppem * 65536); // yx
      transform[3] = std::lround(m[3] / ppem * 65536); // yy
      if (FT_New_Size(face, &size) != 0) {
        size = nullptr;
      } else if (FT_Activate_Size(size) != 0 || FT_Set_Char_Size(face, 0, size64, 72, 72) != 0) {
        FT_Done_Size(size);
        size = nullptr;
      }
      outlineOnly = size == nullptr;
    }
  }
  if (!outlineOnly) {
    initGlyphCache();
  }
}

SplashFTFont::~SplashFTFont() {
  if (size) {
    FT_Done_Size(size);
  }
}

bool SplashFTFont::renderGlyph(int code, int xFrac, int yFrac, SplashGlyphImage *glyph) {
  if (!size) {
    return false;
  }
  FT_Face face = ftFile->ftFace();
  if (FT_Activate_Size(size) != 0) {
    return false;
  }
  FT_Matrix mat;
  mat.xx = transform[0];
  mat.xy = transform[1];
  mat.yx = transform[2];
  mat.yy = transform[3];
  const double across = ftFile->widthScale(code); // before the glyph is loaded: it loads one
  if (across != 1) {
    const double xx = transform[0] * across, yx = transform[2] * across;
    if (!(std::fabs(xx) <= kMaxFixed * 65536 && std::fabs(yx) <= kMaxFixed * 65536)) {
      return false;
    }
    mat.xx = std::lround(xx);
    mat.yx = std::lround(yx);
  }
  FT_Vector offset;
  offset.x = xFrac * 16; // quarter pixels in 26.6
  offset.y = -yFrac * 16;
  FT_Set_Transform(face, &mat, &offset);
  const FT_Error error =
      FT_Load_Glyph(face, ftFile->glyphIndex(code), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
  FT_Set_Transform(face, nullptr, nullptr);
  throwIfOutOfMemory(error);
  if (error != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    return false;
  }
  // A glyph drawn far outside the font's box must still fit the image limit.
  FT_BBox cbox;
  FT_Outline_Get_CBox(&face->glyph->outline, &cbox);
  const double w = std::ceil(cbox.xMax / 64.0) - std::floor(cbox.xMin / 64.0);
  const double h = std::ceil(cbox.yMax / 64.0) - std::floor(cbox.yMin / 64.0);
  if (w * h > static_cast<double>(kMaxGlyphPixels)) {
    return false;
  }
  if (throwIfOutOfMemory(FT_Render_Glyph(face->glyph, antialiased() ? FT_RENDER_MODE_NORMAL
                                                                    : FT_RENDER_MODE_MONO)) != 0) {
    return false;
  }
  const FT_Bitmap &bitmap = face->glyph->bitmap;
  const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
  if ((!gray && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) || gray != antialiased() ||
      bitmap.pitch < 0) {
    return false;
  }
  glyph->x = -face->glyph->bitmap_left;
  glyph->y = face->glyph->bitmap_top;
  glyph->w = static_cast<int>(bitmap.width);
  glyph->h = static_cast<int>(bitmap.rows);
  glyph->aa = gray;
  glyph->data = nullptr;
  glyph->freeData = false;
  if (glyph->w <= 0 || glyph->h <= 0) {
    glyph->w = glyph->h = 0;
    return true; // nothing to paint (a space)
  }
  const int rowBytes = gray ? glyph->w : (glyph->w + 7) / 8;
  glyph->data = static_cast<unsigned char *>(memAllocArray(glyph->h, rowBytes));
  for (int y = 0; y < glyph->h; ++y) {
    std::memcpy(glyph->data + static_cast<size_t>(y) * rowBytes,
                bitmap.buffer + static_cast<size_t>(y) * static_cast<size_t>(bitmap.pitch),
                static_cast<size_t>(rowBytes));
  }
  glyph->freeData = true;
  return true;
}

SplashVectorPath *SplashFTFont::glyphOutline(int code) {
  FT_Face face = ftFile->ftFace();
  const double across = ftFile->widthScale(code); // before the glyph is loaded: it loads one
  FT_Size reference = ftFile->outlineSize();
  if (!reference || FT_Activate_Size(reference) != 0) {
    return nullptr;
  }
  FT_Set_Transform(face, nullptr, nullptr);
  if (throwIfOutOfMemory(FT_Load_Glyph(face, ftFile->glyphIndex(code),
                                       FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    return nullptr;
  }
  std::unique_ptr<SplashVectorPath> path(new SplashVectorPath());
  OutlineSink sink;
  sink.path = path.get();
  std::memcpy(sink.m, matrix(), sizeof sink.m);
  sink.m[0] *= across;
  sink.m[1] *= across;
  sink.scale = 1.0 / (64.0 * SplashFTFontFile::kOutlineEm);
  sink.lastX = sink.lastY = 0;
  FT_Outline_Funcs funcs;
  funcs.move_to = moveTo;
  funcs.line_to = lineTo;
  funcs.conic_to = conicTo;
  funcs.cubic_to = cubicTo;
  funcs.shift = 0;
  funcs.delta = 0;
  const FT_Error error = FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink);
  if (sink.outOfMemory) {
    throw std::bad_alloc();
  }
  if (error != 0) {
    return nullptr;
  }
  if (sink.path->hasCurrentPoint()) {
    sink.path->closeSubpath();
  }
  return path.release();
}
