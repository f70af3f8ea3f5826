/*
 * Draws paths, text, layers and PNG pictures through Cairo, onto either an image in memory or a
 * PDF file, in a space whose origin is the lower-left corner with y upward. Both constructors
 * check the size and hand a new surface to setUp(), which stores surface and context only when
 * both work; without a context the drawing methods do nothing. Path calls build up Cairo's current
 * path, which a fill, stroke or clip then consumes. Colours are kept in the canvas and given to
 * Cairo at each use. textPath() and PathBox work without a canvas, on outlines and bounds.
 */
#include "platform/Canvas.h"

#include "platform/CairoLibrary.h"
#include "platform/CairoPixels.h"
#include "platform/PngImage.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

Canvas::Canvas(int width, int height) {
  // The product is formed as long, so that two sides which are each acceptable are not multiplied
  // in int.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      static_cast<long>(width) * height > kMaxPixels) {
    return;
  }
  // Image surfaces start zero-filled: every pixel transparent.
  setUp(cairoLibrary().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), width,
        height);
}

Canvas::Canvas(const std::string &pdfPath, double width, double height) {
  // The finiteness tests are needed besides the ranges: a NaN compares false with everything and
  // would pass the four comparisons.
  if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 ||
      width > kMaxSide || height > kMaxSide) {
    return;
  }
  // Recorded for writePng(), which refuses such a canvas because it has no pixels to read.
  isPdf = true;
  setUp(cairoLibrary().cairo_pdf_surface_create(pdfPath.c_str(), width, height),
        static_cast<int>(width), static_cast<int>(height));
}

// Takes over the surface: it is either stored for the destructor or destroyed here. The members
// are assigned last, so a failure half-way leaves no context for the other methods to use.
void Canvas::setUp(cairo_surface_t *s, int width, int height) {
  const cairo_status_t surfaceStatus = cairoLibrary().cairo_surface_status(s);
  // Cairo reports a failed creation through the status of the object it returns, not through a
  // null pointer. That object is destroyed before the throw, which would otherwise skip it.
  if (surfaceStatus != CAIRO_STATUS_SUCCESS) {
    cairoLibrary().cairo_surface_destroy(s);
    throwIfCairoOutOfMemory(surfaceStatus);
    return;
  }
  cairo_t *c = cairoLibrary().cairo_create(s);
  const cairo_status_t status = cairoLibrary().cairo_status(c);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairoLibrary().cairo_destroy(c);
    cairoLibrary().cairo_surface_destroy(s);
    throwIfCairoOutOfMemory(status);
    return;
  }
  // Origin at the lower-left corner, y upward.
  cairoLibrary().cairo_translate(c, 0, height);
  // Together with the translation this maps y to height - y: at height 100, y = 30 lands on row
  // 70. The translation has to come first; after the flip it would move the drawing off the
  // surface.
  cairoLibrary().cairo_scale(c, 1, -1);
  // This and the next four settings match the initial graphics state of a PDF page.
  cairoLibrary().cairo_set_fill_rule(c, CAIRO_FILL_RULE_WINDING);
  cairoLibrary().cairo_set_line_cap(c, CAIRO_LINE_CAP_BUTT);
  cairoLibrary().cairo_set_line_join(c, CAIRO_LINE_JOIN_MITER);
  cairoLibrary().cairo_set_miter_limit(c, 10.0);
  cairoLibrary().cairo_set_line_width(c, 1.0);
  cairoLibrary().cairo_set_antialias(c, CAIRO_ANTIALIAS_DEFAULT);
  w = width;
  h = height;
  surface = s;
  cr = c;
}

// Dropping the last reference to a PDF surface also completes its file, so the output is whole
// only after the canvas is gone.
Canvas::~Canvas() {
  if (cr) {
    cairoLibrary().cairo_destroy(cr);
    cairoLibrary().cairo_surface_destroy(surface);
  }
}

namespace {

void setColor(double *dst, double red, double green, double blue, double alpha) {
  dst[0] = red;
  dst[1] = green;
  dst[2] = blue;
  dst[3] = alpha;
}

} // namespace

// Only stored, since a Cairo context has one source for fills and strokes alike. fillPath() and
// showText() apply it.
void Canvas::setFillColor(double red, double green, double blue, double alpha) {
  setColor(fill, red, green, blue, alpha);
}

void Canvas::setStrokeColor(double red, double green, double blue, double alpha) {
  setColor(stroke, red, green, blue, alpha);
}

// Zero, negative, infinite and NaN widths become 1; the comparison with 0 is already false for
// NaN.
void Canvas::setLineWidth(double width) {
  if (cr) {
    cairoLibrary().cairo_set_line_width(cr, width > 0 && std::isfinite(width) ? width : 1.0);
  }
}

void Canvas::setAntialias(bool on) {
  if (cr) {
    cairoLibrary().cairo_set_antialias(cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  }
}

// Also tests for a context, so callers that use it need no check of their own.
bool Canvas::finite(double x, double y) const {
  return cr && std::isfinite(x) && std::isfinite(y);
}

void Canvas::beginPath() {
  if (cr) {
    cairoLibrary().cairo_new_path(cr);
  }
}

// A point that is not finite is dropped, and the path goes on from wherever it was.
void Canvas::moveTo(double x, double y) {
  if (finite(x, y)) {
    cairoLibrary().cairo_move_to(cr, x, y);
  }
}

// With no current point, as after a dropped moveTo(), Cairo treats the line as a move to (x, y).
void Canvas::lineTo(double x, double y) {
  if (finite(x, y)) {
    cairoLibrary().cairo_line_to(cr, x, y);
  }
}

// One bad coordinate drops the whole curve, so no segment is drawn with only some of its control
// points.
void Canvas::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (finite(x1, y1) && finite(x2, y2) && finite(x3, y3)) {
    cairoLibrary().cairo_curve_to(cr, x1, y1, x2, y2, x3, y3);
  }
}

void Canvas::closePath() {
  if (cr) {
    cairoLibrary().cairo_close_path(cr);
  }
}

// The rule is set on each call because clip() changes the same setting. With two nested squares
// drawn in the same direction, the inner one counts 2: winding fills it, even-odd leaves a hole.
// Cairo clears the path afterwards, so stroking the same shape needs it built again.
void Canvas::fillPath(bool evenOdd) {
  if (cr) {
    cairoLibrary().cairo_set_source_rgba(cr, fill[0], fill[1], fill[2], fill[3]);
    cairoLibrary().cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                   : CAIRO_FILL_RULE_WINDING);
    cairoLibrary().cairo_fill(cr);
  }
}

// Intersects with the clip in force, so repeated calls can only shrink it; resetClip() is the way
// to widen it. The path is consumed.
void Canvas::clip(bool evenOdd) {
  if (cr) {
    cairoLibrary().cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                   : CAIRO_FILL_RULE_WINDING);
    cairoLibrary().cairo_clip(cr);
  }
}

void Canvas::resetClip() {
  if (cr) {
    cairoLibrary().cairo_reset_clip(cr);
  }
}

// The clip is dropped first because a group is only as large as the clip's extents. Pushing also
// saves the graphics state and popLayer() restores it, so the clip that comes back is the reset
// one: a clip meant for compositing has to be set between popLayer() and paintLayer().
void Canvas::pushLayer() {
  if (cr) {
    cairoLibrary().cairo_reset_clip(cr);
    cairoLibrary().cairo_push_group(cr);
  }
}

// Limits the layer to a box, which saves memory and time for small content. The box remains the
// clip after popLayer(), so paintLayer() is confined to it as well.
void Canvas::pushLayer(double x0, double y0, double x1, double y1) {
  if (cr) {
    cairoLibrary().cairo_reset_clip(cr);
    // Without this, path segments left from before would become part of the box's clip.
    cairoLibrary().cairo_new_path(cr);
    cairoLibrary().cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairoLibrary().cairo_clip(cr);
    // The layer takes the size of the clip's extents.
    cairoLibrary().cairo_push_group(cr);
  }
}

// Needs a matching pushLayer(): popping without one puts the context into an error state, after
// which Cairo ignores further drawing.
void Canvas::popLayer() {
  if (cr) {
    cairoLibrary().cairo_pop_group_to_source(cr);
  }
}

// Composites what popLayer() left as the source, within the current clip. fillPath(), strokePath()
// and paintImageThroughMask() replace that source, so none of them may come in between.
void Canvas::paintLayer() {
  if (cr) {
    // The layer stays the source until the next fill or stroke sets its colour.
    cairoLibrary().cairo_paint(cr);
  }
}

// Consumes the path, as fillPath() does.
void Canvas::strokePath() {
  if (cr) {
    cairoLibrary().cairo_set_source_rgba(cr, stroke[0], stroke[1], stroke[2], stroke[3]);
    cairoLibrary().cairo_stroke(cr);
  }
}

// Returns null, with *stride untouched, when there is no context. The rows start at the top and
// hold premultiplied words. The memory belongs to the surface, so the pointer must not outlive the
// canvas.
const unsigned char *Canvas::pixels(int *stride) const {
  if (!cr) {
    return nullptr;
  }
  // A drawing that ran out of memory left the canvas unfinished.
  throwIfCairoOutOfMemory(cairoLibrary().cairo_status(cr));
  // Completes pending drawing before the pixels are read directly.
  cairoLibrary().cairo_surface_flush(surface);
  *stride = cairoLibrary().cairo_image_surface_get_stride(surface);
  return cairoLibrary().cairo_image_surface_get_data(surface);
}

bool Canvas::writePng(const std::string &path) const {
  if (!cr || isPdf) {
    return false;
  }
  // A context keeps its first error, so one test here covers all the drawing done before.
  throwIfCairoOutOfMemory(cairoLibrary().cairo_status(cr));
  cairoLibrary().cairo_surface_flush(surface);
  std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
  // Cairo stores colours multiplied by alpha, PNG stores them straight. Half-transparent red is
  // held as alpha 128, red 128 and comes out as red (128 * 255 + 64) / 128 = 255.
  straightPixels(cairoLibrary().cairo_image_surface_get_data(surface),
                 cairoLibrary().cairo_image_surface_get_stride(surface), w, h, true, 4,
                 rgba.data());
  return writePngPixels(path, w, h, true, rgba.data(), static_cast<size_t>(w) * 4);
}

// Extends the box by one point. A point that is not finite or does not fit a float only clears
// finitePoints; the bounds and the count stay as they were. The range test precedes the casts
// because converting a double beyond float's range is undefined.
void PathBox::add(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > FLT_MAX || std::fabs(y) > FLT_MAX) {
    finitePoints = false;
    return;
  }
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  // The first point sets both ends, so the bounds need no starting value: (3, 4) then (1, 9) gives
  // x 1 to 3 and y 4 to 9.
  if (count++ == 0) {
    minX = maxX = fx;
    minY = maxY = fy;
    return;
  }
  minX = fx < minX ? fx : minX;
  maxX = fx > maxX ? fx : maxX;
  minY = fy < minY ? fy : minY;
  maxY = fy > maxY ? fy : maxY;
}

void Canvas::paintAll(double red, double green, double blue, double alpha) {
  if (!cr) {
    return;
  }
  cairoLibrary().cairo_save(cr);
  cairoLibrary().cairo_set_source_rgba(cr, red, green, blue, alpha);
  // Replaces the pixels, alpha included, where the default operator would blend: an alpha of 0
  // erases. The clip still applies, and the restore brings back the former operator and source.
  cairoLibrary().cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairoLibrary().cairo_paint(cr);
  cairoLibrary().cairo_restore(cr);
}

// Draws the image scaled into the box, each pixel weighted by the alpha of the mask canvas. The
// mask is laid unscaled with its lower-left corner at (maskX, maskY).
void Canvas::paintImageThroughMask(const Canvas &mask, double maskX, double maskY,
                                   const PngImage &image, double x, double y, double width,
                                   double height) {
  if (!cr || !mask.cr || !image.ok() || !finite(x, y) || !finite(maskX, maskY) ||
      !std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) {
    return;
  }
  cairo_surface_t *picture = cairoLibrary().cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, image.width(), image.height());
  const cairo_status_t status = cairoLibrary().cairo_surface_status(picture);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairoLibrary().cairo_surface_destroy(picture);
    throwIfCairoOutOfMemory(status);
    return;
  }
  cairoLibrary().cairo_surface_flush(picture);
  unsigned char *data = cairoLibrary().cairo_image_surface_get_data(picture);
  const int stride = cairoLibrary().cairo_image_surface_get_stride(picture);
  for (int row = 0; row < image.height(); ++row) {
    uint32_t *out = reinterpret_cast<uint32_t *>(data + static_cast<std::size_t>(row) * stride);
    for (int column = 0; column < image.width(); ++column) {
      const unsigned char *p = image.pixel(column, row);
      // RGB24 pixels are native-endian words with the top byte unused: red 255, green 128, blue 0
      // gives 0x00FF8000.
      out[column] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
  }
  // Tells Cairo that the pixels were changed behind its back, the counterpart of the flush before
  // the loop.
  cairoLibrary().cairo_surface_mark_dirty(picture);
  // The image as the source, placed in the box (its first row at the top): the pattern's
  // matrix takes a point of the canvas to the image's pixels.
  cairo_pattern_t *source = cairoLibrary().cairo_pattern_create_for_surface(picture);
  cairo_matrix_t place;
  // For a 200 x 100 image in a 50 x 25 box at (10, 20), xx = 4, yy = -4, x0 = -40 and y0 = 180.
  // The box's top left (10, 45) goes to pixel (0, 0) and its bottom right (60, 20) to (200, 100).
  place.xx = image.width() / width;
  place.yx = 0;
  place.xy = 0;
  place.yy = -image.height() / height;
  place.x0 = -x * place.xx;
  place.y0 = (y + height) * image.height() / height;
  cairoLibrary().cairo_pattern_set_matrix(source, &place);
  // Its edge pixels stay whole where the scaling samples beyond them.
  cairoLibrary().cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
  cairoLibrary().cairo_set_source(cr, source);
  // The mask's first row is its top.
  cairoLibrary().cairo_surface_flush(mask.surface);
  cairo_pattern_t *coverage = cairoLibrary().cairo_pattern_create_for_surface(mask.surface);
  cairo_matrix_t laid;
  // With a mask 100 high at (10, 20), y0 is 120: canvas point (10, 120) reads the mask's first row
  // and (10, 20) its bottom edge.
  laid.xx = 1;
  laid.yx = 0;
  laid.xy = 0;
  laid.yy = -1;
  laid.x0 = -maskX;
  laid.y0 = mask.h + maskY;
  cairoLibrary().cairo_pattern_set_matrix(coverage, &laid);
  // Beyond its edges the mask pattern is transparent, so nothing is painted there.
  cairoLibrary().cairo_mask(cr, coverage);
  // The context holds its own reference to the source, so these calls only give up the ones held
  // here.
  cairoLibrary().cairo_pattern_destroy(coverage);
  cairoLibrary().cairo_pattern_destroy(source);
  cairoLibrary().cairo_surface_destroy(picture);
}

// Returns false for unusable arguments or a picture that cannot be read; running out of memory
// throws instead.
bool Canvas::drawPngFile(const std::string &path, double x, double y, double width,
                         double height) {
  if (!cr || !finite(x, y) || !std::isfinite(width) || !std::isfinite(height) || width <= 0 ||
      height <= 0) {
    return false;
  }
  cairo_surface_t *picture = cairoLibrary().cairo_image_surface_create_from_png(path.c_str());
  const cairo_status_t status = cairoLibrary().cairo_surface_status(picture);
  if (status != CAIRO_STATUS_SUCCESS) {
    // Released before the next call, which may throw.
    cairoLibrary().cairo_surface_destroy(picture);
    throwIfPngReadOutOfMemory(status, path);
    return false;
  }
  const int pw = cairoLibrary().cairo_image_surface_get_width(picture);
  const int ph = cairoLibrary().cairo_image_surface_get_height(picture);
  if (pw > 0 && ph > 0) {
    cairoLibrary().cairo_save(cr);
    // The picture's first row is its top: flip it back into the y-up space.
    cairoLibrary().cairo_translate(cr, x, y + height);
    // One unit is now one picture pixel: (0, 0) is the box's top left and (pw, ph) its bottom
    // right. A picture 200 wide in a box 50 wide is scaled by 0.25.
    cairoLibrary().cairo_scale(cr, width / pw, -height / ph);
    cairoLibrary().cairo_set_source_surface(cr, picture, 0, 0);
    cairoLibrary().cairo_rectangle(cr, 0, 0, pw, ph);
    cairoLibrary().cairo_fill(cr);
    cairoLibrary().cairo_restore(cr);
  }
  cairoLibrary().cairo_surface_destroy(picture);
  return true;
}

// Draws in the fill colour with the baseline starting at (x, y).
void Canvas::showText(double x, double y, const std::string &text, const std::string &family,
                      double size) {
  if (!cr || text.empty() || !finite(x, y) || !std::isfinite(size) || size <= 0) {
    return;
  }
  cairoLibrary().cairo_save(cr);
  // Moves the origin to the start of the baseline, so that the flip turns the text about its own
  // baseline and not about the bottom of the canvas.
  cairoLibrary().cairo_translate(cr, x, y);
  // Glyphs stand upright in the y-up space.
  cairoLibrary().cairo_scale(cr, 1, -1);
  cairoLibrary().cairo_select_font_face(cr, family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                                        CAIRO_FONT_WEIGHT_NORMAL);
  cairoLibrary().cairo_set_font_size(cr, size);
  cairoLibrary().cairo_set_source_rgba(cr, fill[0], fill[1], fill[2], fill[3]);
  cairoLibrary().cairo_move_to(cr, 0, 0);
  cairoLibrary().cairo_show_text(cr, text.c_str());
  // Undoes the flip, the font and the source together.
  cairoLibrary().cairo_restore(cr);
}

// Returns the outlines of the text as path elements in y-up coordinates, with the baseline
// starting at (x, y). The list is empty for unusable input or when Cairo fails for a reason other
// than memory.
std::vector<PathElement> textPath(const std::string &text, const std::string &family,
                                  double size, double x, double y) {
  std::vector<PathElement> elements;
  if (text.empty() || !std::isfinite(size) || size <= 0 || !std::isfinite(x) ||
      !std::isfinite(y)) {
    return elements;
  }
  // Destroyed however the function ends.
  struct Held {
    cairo_surface_t *s = nullptr;
    cairo_t *c = nullptr;
    cairo_path_t *path = nullptr;
    // Covers exceptions too, since growing the element list can throw while all three objects are
    // held.
    ~Held() {
      if (path) {
        cairoLibrary().cairo_path_destroy(path);
      }
      if (c) {
        cairoLibrary().cairo_destroy(c);
      }
      if (s) {
        cairoLibrary().cairo_surface_destroy(s);
      }
    }
  } held;
  // The surface only provides a context for the font; nothing is drawn on it, so one pixel is
  // enough. An error here or below carries over into the context and then into the copied path,
  // whose status is the only one tested.
  cairo_surface_t *s = held.s = cairoLibrary().cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t *c = held.c = cairoLibrary().cairo_create(s);
  cairoLibrary().cairo_select_font_face(c, family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                                        CAIRO_FONT_WEIGHT_NORMAL);
  cairoLibrary().cairo_set_font_size(c, size);
  cairoLibrary().cairo_move_to(c, 0, 0);
  cairoLibrary().cairo_text_path(c, text.c_str());
  cairo_path_t *path = held.path = cairoLibrary().cairo_copy_path(c);
  const cairo_status_t status = path->status;
  if (status == CAIRO_STATUS_SUCCESS) {
    // Cairo's glyphs grow downward: flip them about the baseline.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
      // Each element is a header followed by its points, and header.length counts both: a curve
      // takes 4 slots, with its points at d[1] to d[3].
      const cairo_path_data_t *d = &path->data[i];
      PathElement element;
      int points = 0;
      switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        element.kind = PathElement::kMove;
        points = 1;
        break;
      case CAIRO_PATH_LINE_TO:
        element.kind = PathElement::kLine;
        points = 1;
        break;
      case CAIRO_PATH_CURVE_TO:
        element.kind = PathElement::kCurve;
        points = 3;
        break;
      case CAIRO_PATH_CLOSE_PATH:
        // Closing carries no points, so the coordinate loop below does not run for it.
        element.kind = PathElement::kClose;
        break;
      }
      for (int p = 0; p < points; ++p) {
        // With (x, y) = (10, 20), a glyph point at (3, -7), which is above Cairo's baseline,
        // becomes (13, 27).
        element.x[p] = x + d[p + 1].point.x;
        element.y[p] = y - d[p + 1].point.y;
      }
      elements.push_back(element);
    }
  }
  throwIfCairoOutOfMemory(status);
  return elements;
}
