#include "writers/HtmlBackground.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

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

// The pixels of a segment, truncated to whole points and then scaled; false for a segment
// that is no line or has a coordinate out of range.
bool segmentPixels(const KvPdfPathSegment &s, double *x0, double *y0, double *x1, double *y1) {
  return s.type == kSegmentLine && segmentPixel(s.x0, x0) && segmentPixel(s.y0, y0) &&
         segmentPixel(s.x1, x1) && segmentPixel(s.y1, y1);
}

// Strokes the page's shapes of layer `layer` on a canvas whose top-left corner is pixel
// (left, top) of the page.
void drawShapes(Canvas &canvas, const KvPdfPage &page, const std::vector<std::size_t> &layers,
                std::size_t layer, double left, double top) {
  const double height = canvas.height();
  for (std::size_t k = 0; k < page.shapes.size(); ++k) {
    const KvPdfPathShape &shape = page.shapes[k];
    if (layers[k] != layer) {
      continue;
    }
    canvas.setStrokeColor(component(shape.red), component(shape.green), component(shape.blue), 1);
    // The width in points, in the pixels of the page; 0 strokes one pixel.
    canvas.setLineWidth(shape.lineWidth * 4.0 / 3.0);
    for (const KvPdfPathSegment &s : shape.segments) {
      double x0, y0, x1, y1;
      if (!segmentPixels(s, &x0, &y0, &x1, &y1)) {
        continue;
      }
      // The canvas counts y upward from its bottom edge.
      canvas.beginPath();
      canvas.moveTo(x0 - left, height - (y0 - top));
      canvas.lineTo(x1 - left, height - (y1 - top));
      canvas.strokePath();
    }
  }
}

// The pixel box of the shapes of one layer, with room for their widths, on a page of w x h
// pixels; false when nothing of them lies on the page.
bool layerBox(const KvPdfPage &page, const std::vector<std::size_t> &layers, std::size_t layer,
              long w, long h, long *left, long *top, long *right, long *bottom) {
  bool any = false;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (std::size_t k = 0; k < page.shapes.size(); ++k) {
    const KvPdfPathShape &shape = page.shapes[k];
    if (layers[k] != layer) {
      continue;
    }
    const double pixels = shape.lineWidth * 4.0 / 3.0;
    const double width =
        std::isfinite(pixels) && pixels > 1 ? std::fmin(pixels, static_cast<double>(w + h)) : 1;
    const double margin = std::ceil(width / 2) + 1;
    for (const KvPdfPathSegment &s : shape.segments) {
      double x0, y0, x1, y1;
      if (!segmentPixels(s, &x0, &y0, &x1, &y1)) {
        continue;
      }
      const double l = std::fmin(x0, x1) - margin, r = std::fmax(x0, x1) + margin;
      const double t = std::fmin(y0, y1) - margin, b = std::fmax(y0, y1) + margin;
      minX = any ? std::fmin(minX, l) : l;
      minY = any ? std::fmin(minY, t) : t;
      maxX = any ? std::fmax(maxX, r) : r;
      maxY = any ? std::fmax(maxY, b) : b;
      any = true;
    }
  }
  if (!any) {
    return false;
  }
  *left = static_cast<long>(std::fmax(0, minX));
  *top = static_cast<long>(std::fmax(0, minY));
  *right = static_cast<long>(std::fmin(static_cast<double>(w), maxX));
  *bottom = static_cast<long>(std::fmin(static_cast<double>(h), maxY));
  return *right > *left && *bottom > *top;
}

// Writes the overlays of the page's later layers, appending them to `overlays`.
void saveOverlays(const KvPdfPage &page, int number, long w, long h,
                  const std::vector<std::size_t> &layers, const std::string &imagesFolder,
                  std::vector<HtmlOverlay> *overlays) {
  const std::set<std::size_t> used(layers.begin(), layers.end());
  for (std::size_t layer : used) {
    if (layer == 0) {
      continue;
    }
    HtmlOverlay overlay;
    overlay.afterPicture = layer;
    long right, bottom;
    if (!layerBox(page, layers, layer, w, h, &overlay.x, &overlay.y, &right, &bottom)) {
      continue;
    }
    overlay.width = right - overlay.x;
    overlay.height = bottom - overlay.y;
    Canvas canvas(static_cast<int>(overlay.width), static_cast<int>(overlay.height));
    if (!canvas.ok()) {
      reportError(-1, "Page %d: no memory for a picture of its lines", number);
      continue;
    }
    drawShapes(canvas, page, layers, layer, static_cast<double>(overlay.x),
               static_cast<double>(overlay.y));
    std::optional<std::string> path = RenameFileNameIfExist(
        imagesFolder + "bg" + std::to_string(number) + "_" + std::to_string(layer) + ".png");
    if (!path || !saveImagehtml(canvas, *path)) {
      reportError(-1, "Page %d: cannot write a picture of its lines", number);
      continue;
    }
    overlay.name = GetFileNameFromFullPath(*path);
    overlays->push_back(std::move(overlay));
  }
}

} // namespace

std::vector<std::size_t> htmlShapeLayers(const KvPdfPage &page) {
  // Each shape may go anywhere from after the last picture painted before it that it meets
  // (lowest) to before the first picture painted after it that it meets (highest).
  const std::size_t shapes = page.shapes.size(), pictures = page.images.size();
  std::vector<std::size_t> lowest(shapes, 0), highest(shapes, pictures);
  for (std::size_t k = 0; k < shapes; ++k) {
    const KvPdfPathShape &shape = page.shapes[k];
    // The shape's box in points, with room for its width and a point more.
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const KvPdfPathSegment &s : shape.segments) {
      if (s.type != kSegmentLine) {
        continue;
      }
      const double l = std::fmin(s.x0, s.x1), r = std::fmax(s.x0, s.x1);
      const double t = std::fmin(s.y0, s.y1), b = std::fmax(s.y0, s.y1);
      left = any ? std::fmin(left, l) : l;
      top = any ? std::fmin(top, t) : t;
      right = any ? std::fmax(right, r) : r;
      bottom = any ? std::fmax(bottom, b) : b;
      any = true;
    }
    if (!any) {
      continue;
    }
    const double width = std::isfinite(shape.lineWidth) ? std::fmax(shape.lineWidth, 1.0) : 1.0;
    const double margin = width / 2 + 1;
    for (std::size_t i = 0; i < pictures; ++i) {
      const KvPdfImage *image = page.images[i];
      // NaN boxes meet nothing.
      if (!image || !(image->x <= right + margin && left - margin <= image->x + image->width &&
                      image->y <= bottom + margin && top - margin <= image->y + image->height)) {
        continue;
      }
      if (image->sequence < shape.sequence) {
        lowest[k] = i + 1;
      } else if (highest[k] == pictures) {
        highest[k] = i;
      }
    }
    highest[k] = std::max(highest[k], lowest[k]);
  }
  // As few pictures of lines as will do: every shape that must rise goes to the highest place
  // of the first-ending range it falls in.
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < shapes; ++k) {
    if (lowest[k] > 0) {
      order.push_back(k);
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return highest[a] < highest[b]; });
  std::vector<std::size_t> layers(shapes, 0);
  std::size_t place = 0;
  for (std::size_t k : order) {
    if (place < lowest[k]) {
      place = highest[k];
    }
    layers[k] = place;
  }
  return layers;
}

bool saveImagehtml(const Canvas &canvas, const std::string &path) {
  return canvas.ok() && canvas.writePng(path);
}

int saveHtmlBackgrounds(const KvPdf &model, const std::string &imagesFolder,
                        std::vector<std::vector<HtmlOverlay>> *overlays) {
  int written = 0;
  if (overlays) {
    overlays->assign(model.pages.size(), std::vector<HtmlOverlay>());
  }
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
    const std::vector<std::size_t> layers = htmlShapeLayers(*page);
    drawShapes(canvas, *page, layers, 0, 0, 0);
    std::optional<std::string> path =
        RenameFileNameIfExist(imagesFolder + "bg" + std::to_string(number) + ".png");
    if (!path || !saveImagehtml(canvas, *path)) {
      reportError(-1, "Page %d: cannot write its background image", number);
    } else {
      ++written;
    }
    if (overlays) {
      saveOverlays(*page, number, w, h, layers, imagesFolder, &(*overlays)[n]);
    }
  }
  return written;
}
