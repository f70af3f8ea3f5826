/*
 * Builds path and image capture records by hand, so that the picture tests can run without a PDF.
 * The shapes are put together from line and curve segments, which captureRecord wraps into one
 * painted record. The page rendering that goes with them encodes each pixel's position in its
 * colour, so a test can tell from a pixel where it was taken.
 */
#include "analysis/support/PictureFixtures.h"

#include "splash/SplashPixmap.h"

#include <vector>

// The pixmap is made at the first call and never freed, and all sources handed out share it. Pixel
// (300, 260), for example, is (44, 4, 7).
PagePixelSource testPage() {
  // The raster device's kind of pixmap: RGB bytes, rows top-down, served by the device's source.
  static const SplashPixmap *const page = [] {
    auto *pixmap = new SplashPixmap(kTestPixmapWidth, kTestPixmapHeight, 1, kPixelRgb8, true);
    for (int y = 0; y < kTestPixmapHeight; ++y) {
      for (int x = 0; x < kTestPixmapWidth; ++x) {
        unsigned char *p = pixmap->pixelAddress(x, y);
        p[0] = static_cast<unsigned char>(x % 256);
        p[1] = static_cast<unsigned char>(y % 256);
        p[2] = 7;
      }
    }
    return pixmap;
  }();
  return pixmapSource([] { return page; });
}

// Sets the end points x0 to y1 and leaves the curve's fields as the struct makes them;
// curveSegment does the reverse. The kind tells which set to read.
PathCaptureSegment lineSegment(double x0, double y0, double x1, double y1, int red, int green,
                               int blue) {
  PathCaptureSegment s;
  s.x0 = x0;
  s.y0 = y0;
  s.x1 = x1;
  s.y1 = y1;
  s.red = red;
  s.green = green;
  s.blue = blue;
  s.kind = kSegmentLine;
  return s;
}

PathCaptureSegment curveSegment(double p0x, double p0y, double c1x, double c1y, double c2x,
                                double c2y, double p3x, double p3y, int red, int green, int blue) {
  PathCaptureSegment s;
  s.p0x = p0x;
  s.p0y = p0y;
  s.c1x = c1x;
  s.c1y = c1y;
  s.c2x = c2x;
  s.c2y = c2y;
  s.p3x = p3x;
  s.p3y = p3y;
  s.red = red;
  s.green = green;
  s.blue = blue;
  s.kind = kSegmentCurve;
  return s;
}

PathCaptureRecord captureRecord(int paintKind, std::vector<PathCaptureSegment> segments, int red,
                                int green, int blue, double lineWidth, int sequence) {
  PathCaptureRecord r;
  r.paintKind = paintKind;
  r.red = red;
  r.green = green;
  r.blue = blue;
  r.lineWidth = lineWidth;
  r.sequence = sequence;
  r.source = kSourcePaint;
  std::set<int> all;
  // Segments are numbered from 1 here, so three of them give the single group {1, 2, 3}. The count
  // has to be taken before the segments are moved into the record.
  for (std::size_t k = 1; k <= segments.size(); ++k) {
    all.insert(static_cast<int>(k));
  }
  r.segmentGroups.push_back(all);
  r.segments = std::move(segments);
  return r;
}

std::vector<PathCaptureSegment> polygon(std::initializer_list<std::pair<double, double>> points) {
  std::vector<std::pair<double, double>> p(points);
  std::vector<PathCaptureSegment> out;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const auto &a = p[k];
    // The modulo closes the outline: with four points the last segment runs from point 3 back to
    // point 0.
    const auto &b = p[(k + 1) % p.size()];
    out.push_back(lineSegment(a.first, a.second, b.first, b.second));
  }
  return out;
}

// The curve itself stays inside the box: with top 0 and bottom 100 it rises only to y 25, while
// its control points reach 0.
PathCaptureRecord curvedBox(double left, double top, double right, double bottom, int sequence) {
  // From the lower-left to the lower-right corner through control points at the top corners.
  return captureRecord(kPaintStroke,
                       {curveSegment(left, bottom, left, top, right, top, right, bottom)}, 0, 0, 0,
                       1.0, sequence);
}

// The colour goes into the record; the segments keep lineSegment's default black.
PathCaptureRecord filledRect(double left, double top, double right, double bottom, int red,
                             int green, int blue, int sequence) {
  return captureRecord(kPaintFill,
                       polygon({{left, top}, {right, top}, {right, bottom}, {left, bottom}}), red,
                       green, blue, 1.0, sequence);
}

PathCaptureRecord manySegmentFill(int lines, double left, double top, double right, double bottom,
                                  int sequence) {
  // A zigzag along the top edge between the left and right sides, closed by a curve through
  // the bottom corners.
  std::vector<PathCaptureSegment> segments;
  // Needs at least one line, for the division and for segments.back() below. Four lines from 0 to
  // 100 give steps of 25, with y going top, top + 1, top, top + 1, top.
  const double step = (right - left) / lines;
  for (int k = 0; k < lines; ++k) {
    const double y0 = k % 2 == 0 ? top : top + 1, y1 = k % 2 == 0 ? top + 1 : top;
    segments.push_back(lineSegment(left + k * step, y0, left + (k + 1) * step, y1));
  }
  const PathCaptureSegment &last = segments.back();
  // The curve is built from last before push_back can move the vector's storage; last must not be
  // used after this.
  segments.push_back(curveSegment(last.x1, last.y1, right, bottom, left, bottom, left, top));
  return captureRecord(kPaintFill, std::move(segments), 0, 0, 0, 1.0, sequence);
}

ImageRegionRecord imageRegion(int x0, int y0, int width, int height, int sequence) {
  ImageRegionRecord r;
  r.x0 = x0;
  r.y0 = y0;
  r.width = width;
  r.height = height;
  r.sequence = sequence;
  return r;
}
