#include "writers/HtmlBackground.h"

#include <climits>
#include <cmath>

#include "base/ErrorReport.h"
#include "base/WqStringFunctions.h"
#include "model/KvPdf.h"
#include "platform/Canvas.h"
#include "platform/UserDefaults.h"

namespace {

// Points to pixels at 96 per inch, as the page files place pictures and tables; a side under
// one pixel (or NaN) gives 1.
long pixelSide(double points) {
  double pixels = points * 4.0 / 3.0;
  if (!(pixels >= 1)) {
    return 1;
  }
  return pixels >= static_cast<double>(LONG_MAX / 2) ? LONG_MAX / 2 : static_cast<long>(pixels);
}

// A segment coordinate in pixels: truncated to whole points, then * 4 / 3 in integers.
bool segmentPixel(double v, double *pixel) {
  if (!std::isfinite(v) || v <= static_cast<double>(INT_MIN) - 1 ||
      v >= static_cast<double>(INT_MAX) + 1) {
    return false;
  }
  long long whole = static_cast<long long>(v);
  *pixel = static_cast<double>(whole * 4 / 3);
  return true;
}

double component(int value) {
  return (value < 0 ? 0 : value > 255 ? 255 : value) / 255.0;
}

void drawShapes(Canvas &canvas, const KvPdfPage &page) {
  const double height = canvas.height();
  for (const KvPdfPathShape &shape : page.shapes) {
    canvas.setStrokeColor(component(shape.red), component(shape.green), component(shape.blue), 1);
    // The width in points is used as pixels; 0 strokes one pixel.
    canvas.setLineWidth(shape.lineWidth);
    for (const KvPdfPathSegment &s : shape.segments) {
      double x0, y0, x1, y1;
      if (s.type != kSegmentLine || !segmentPixel(s.x0, &x0) || !segmentPixel(s.y0, &y0) ||
          !segmentPixel(s.x1, &x1) || !segmentPixel(s.y1, &y1)) {
        continue;
      }
      // The canvas counts y upward from its bottom edge.
      canvas.beginPath();
      canvas.moveTo(x0, height - y0);
      canvas.lineTo(x1, height - y1);
      canvas.strokePath();
    }
  }
}

} // namespace

bool saveImagehtml(const Canvas &canvas, const std::string &path) {
  return canvas.ok() && canvas.writePng(path);
}

int saveHtmlBackgrounds(const KvPdf &model, const std::string &imagesFolder) {
  int written = 0;
  for (size_t n = 0; n < model.pages.size(); ++n) {
    if (cancelRequested()) {
      break;
    }
    const KvPdfPage *page = model.pages[n];
    const int number = static_cast<int>(n + 1);
    if (!page) {
      continue;
    }
    const long w = pixelSide(page->width), h = pixelSide(page->height);
    if (w > Canvas::kMaxSide || h > Canvas::kMaxSide || w * h > Canvas::kMaxPixels) {
      reportError(-1, "Page %d: background image of %ld x %ld pixels is too large, not made",
                  number, w, h);
      continue;
    }
    // One bitmap at a time: it ends with this iteration.
    Canvas canvas(static_cast<int>(w), static_cast<int>(h));
    if (!canvas.ok()) {
      reportError(-1, "Page %d: no memory for its background image", number);
      continue;
    }
    canvas.setFillColor(1, 1, 1, 1);
    canvas.beginPath();
    canvas.moveTo(0, 0);
    canvas.lineTo(w, 0);
    canvas.lineTo(w, h);
    canvas.lineTo(0, h);
    canvas.closePath();
    canvas.fillPath();
    drawShapes(canvas, *page);
    std::optional<std::string> path =
        RenameFileNameIfExist(imagesFolder + "bg" + std::to_string(number) + ".png");
    if (!path || !saveImagehtml(canvas, *path)) {
      reportError(-1, "Page %d: cannot write its background image", number);
      continue;
    }
    ++written;
  }
  return written;
}
