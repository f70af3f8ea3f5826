// Drawing of pictures: an RGBA canvas with paths, fills and strokes, written as PNG, and the
// single-precision bounding box of a path.
#ifndef QUENDRA_PLATFORM_CANVAS_H
#define QUENDRA_PLATFORM_CANVAS_H

#include <string>
#include <vector>

class PngImage;
struct _cairo;
struct _cairo_surface;

// A canvas of width x height pixels, 8 bits per channel, transparent at the start.
//
// Coordinates are in pixels with the origin at the lower-left corner and y growing upward;
// the written PNG is upright (its first row is the top of the canvas). Colours are red,
// green, blue and alpha from 0 to 1. The path is built with moveTo / lineTo / curveTo /
// closePath and used up by fillPath or strokePath (or dropped by beginPath). Points with a
// coordinate that is not finite are left out.
class Canvas {
public:
  // Sides above kMaxSide or more than kMaxPixels pixels are refused, like sides below 1.
  static constexpr int kMaxSide = 14400;
  static constexpr long kMaxPixels = 1L << 26;

  Canvas(int width, int height);
  // A one-page PDF document of width x height points written to `pdfPath` when the canvas is
  // destroyed (same coordinates; writePng does nothing on it).
  Canvas(const std::string &pdfPath, double width, double height);
  ~Canvas();
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;

  // False when the canvas could not be made; every other call then does nothing.
  bool ok() const { return cr != nullptr; }
  int width() const { return w; }
  int height() const { return h; }

  void setFillColor(double red, double green, double blue, double alpha);
  void setStrokeColor(double red, double green, double blue, double alpha);
  // A width that is not above 0 (or not finite) strokes a one-pixel hairline.
  void setLineWidth(double width);
  // Anti-aliasing of later fills and strokes (on at the start).
  void setAntialias(bool on);

  // Drops the current path.
  void beginPath();
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void closePath();

  // Fills the path by the non-zero winding rule, or the even-odd rule with evenOdd, then
  // clears it.
  void fillPath(bool evenOdd = false);
  // Strokes the path with butt caps, miter joins and a miter limit of 10, then clears it.
  void strokePath();
  // Narrows the clip of later fills and strokes to the path, by the non-zero winding rule or
  // the even-odd rule with evenOdd, then clears the path. resetClip lifts every clip.
  void clip(bool evenOdd = false);
  void resetClip();
  // Later fills and strokes go to a transparent layer of the canvas's size, without the clip in
  // force, until popLayer takes the layer off; paintLayer then lays it on the canvas within the
  // clip in force at that time.
  void pushLayer();
  // A layer of the box from (x0, y0) to (x1, y1) alone: the box stays a clip of later painting,
  // the layer's too, until resetClip.
  void pushLayer(double x0, double y0, double x1, double y1);
  void popLayer();
  void paintLayer();

  // The drawn pixels (premultiplied, native-endian ARGB words), rows `*stride` bytes apart;
  // null when the canvas could not be made.
  const unsigned char *pixels(int *stride) const;

  // Paints every pixel in the colour.
  void paintAll(double red, double green, double blue, double alpha);
  // Paints `image`, scaled into the box whose lower-left corner is (x, y) (beyond the box, the
  // colour of its nearest edge), through `mask` laid with its lower-left corner at (maskX,
  // maskY), within the clip in force: each pixel the image's colour at the coverage of what the
  // mask has drawn there (nothing beyond the mask).
  void paintImageThroughMask(const Canvas &mask, double maskX, double maskY,
                             const PngImage &image, double x, double y, double width,
                             double height);
  // Paints the PNG file at `path` scaled into the box whose lower-left corner is (x, y); false
  // when the file does not read as PNG.
  bool drawPngFile(const std::string &path, double x, double y, double width, double height);
  // Draws UTF-8 `text` in the fill colour with its baseline starting at (x, y), in the font
  // family `family` (the system's default face when it has none of that name) at `size` pixels.
  void showText(double x, double y, const std::string &text, const std::string &family,
                double size);
  // Writes the canvas as an RGBA PNG (not premultiplied); as writePngPixels.
  bool writePng(const std::string &path) const;

private:
  void setUp(_cairo_surface *s, int width, int height);
  bool finite(double x, double y) const;

  bool isPdf = false;
  int w = 0, h = 0;
  _cairo_surface *surface = nullptr;
  _cairo *cr = nullptr;
  double fill[4] = {0, 0, 0, 1};
  double stroke[4] = {0, 0, 0, 1};
};

// One element of a path: a move, a line, a cubic curve (three points) or a close.
struct PathElement {
  enum Kind { kMove, kLine, kCurve, kClose } kind = kMove;
  double x[3] = {}, y[3] = {};
};

// The outlines of UTF-8 `text`'s glyphs in the font family `family` at `size` units, the
// baseline starting at (x, y), y upward.
std::vector<PathElement> textPath(const std::string &text, const std::string &family,
                                  double size, double x, double y);

// The bounding box of a path's points, control points included, each point rounded to single
// precision first. Null until a point is added.
class PathBox {
public:
  void moveTo(double x, double y) { add(x, y); }
  void lineTo(double x, double y) { add(x, y); }
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    add(x1, y1);
    add(x2, y2);
    add(x3, y3);
  }

  // No point was added.
  bool isNull() const { return count == 0; }
  // Null, or no width or no height.
  bool isEmpty() const { return isNull() || width() == 0 || height() == 0; }
  // False once a point was added that is not finite in single precision; such points are
  // not in the box.
  bool allFinite() const { return finitePoints; }

  double x() const { return minX; }
  double y() const { return minY; }
  double width() const { return static_cast<double>(maxX) - minX; }
  double height() const { return static_cast<double>(maxY) - minY; }

private:
  void add(double x, double y);

  long count = 0;
  bool finitePoints = true;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

#endif
