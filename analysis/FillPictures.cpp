// Straight-edged fills and painted image regions to pictures, or a busy page to one picture.
#include "analysis/PagePictures.h"

#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"
#include "model/PathCaptureRecord.h"
#include "platform/Canvas.h"
#include "platform/PngImage.h"

#include <cmath>
#include <string>

namespace {

// Fill pictures have both sides within these bounds, in points.
constexpr double kMinFillSide = 3;
constexpr double kMaxFillSide = 1300;

void wholePagePicture(PictureContext &context, const GlobalConfig &config, KvPdfPage *page,
                      int pageIndex, int targetFormat) {
  const std::string n = std::to_string(pageIndex);
  // A page PNG made earlier on the page serves as well.
  context.makePagePng("_PageImg_" + n + ".ppm", "_PageImg_" + n + ".png", targetFormat);
  if (context.pageImagePath().empty()) {
    return;
  }
  const int sequence = config.maskedImageList.empty() ? 0 : config.maskedImageList[0].sequence;
  appendPicture(page, 0, 0, page->width, page->height, context.pageImagePath(), sequence)
      ->wholePage = true;
}

void regionPictures(PictureContext &context, const GlobalConfig &config, KvPdfPage *page,
                    int targetFormat) {
  const double scale = pagePointsPerPixel(config);
  for (std::size_t k = 0; k < config.maskedImageList.size(); ++k) {
    const ImageRegionRecord &region = config.maskedImageList[k];
    const std::string n = std::to_string(k);
    context.makePagePng("_PageImg_" + n + ".ppm", "PageMaskImg_" + n + ".png", targetFormat);
    const PngImage *pageImage = context.pageImage();
    if (!pageImage) {
      continue;
    }
    const PngImage piece = pageImage->crop(region.x0, region.y0, region.width, region.height);
    std::optional<std::string> path = context.uniquePath("PageImgMasksub_.png");
    if (path && context.savePng(piece, *path)) {
      appendPicture(page, region.x0 * scale, region.y0 * scale, region.width * scale,
                    region.height * scale, *path, region.sequence);
    }
  }
}

// A fill made only of lines, drawn at one pixel per point.
void fillPicture(PictureContext &context, const PathCaptureRecord &record, KvPdfPage *page) {
  if (!recordCoordinatesUsable(record)) {
    return;
  }
  // The box of the path with its points truncated to whole points.
  PathBox box;
  bool first = true;
  for (const PathCaptureSegment &s : record.segments) {
    if (s.kind != kSegmentLine) {
      return; // path processing drew it
    }
    const double x0 = std::trunc(s.x0), y0 = std::trunc(s.y0);
    first ? box.moveTo(x0, y0) : box.lineTo(x0, y0);
    box.lineTo(std::trunc(s.x1), std::trunc(s.y1));
    first = false;
  }
  if (box.isEmpty()) {
    return;
  }
  const double w = std::trunc(box.width()), h = std::trunc(box.height());
  if (!(w >= kMinFillSide && w <= kMaxFillSide && h >= kMinFillSide && h <= kMaxFillSide)) {
    return;
  }
  Canvas canvas(static_cast<int>(w), static_cast<int>(h));
  if (!canvas.ok()) {
    return;
  }
  const double bx = std::trunc(box.x()), by = std::trunc(box.y());
  // Drawn again without truncating, lower-left origin.
  first = true;
  for (const PathCaptureSegment &s : record.segments) {
    const double x0 = s.x0 - bx, y0 = h - (s.y0 - by);
    first ? canvas.moveTo(x0, y0) : canvas.lineTo(x0, y0);
    canvas.lineTo(s.x1 - bx, h - (s.y1 - by));
    first = false;
  }
  canvas.closePath();
  canvas.setFillColor(record.red / 255.0, record.green / 255.0, record.blue / 255.0, 1.0);
  canvas.fillPath();
  std::optional<std::string> path = context.uniquePath("GraphicFillImg_.png");
  if (path && context.savePng(canvas, *path)) {
    appendPicture(page, bx, by, w, h, *path, record.sequence);
  }
}

} // namespace

void rasterizeFillsAndMasks(PictureContext &context, const GlobalConfig &config, KvPdf &model,
                            int pageIndex, int targetFormat) {
  KvPdfPage *page = modelPageAt(model, pageIndex);
  if (!page) {
    return;
  }
  context.ensureFolder();
  if (config.maskedImageList.size() > kBusyPageRegions || config.pathList.size() > kBusyPagePaths) {
    wholePagePicture(context, config, page, pageIndex, targetFormat);
    return;
  }
  regionPictures(context, config, page, targetFormat);
  for (const PathCaptureRecord &record : config.pathList) {
    if (record.paintKind >= kPaintFill) {
      fillPicture(context, record, page);
    }
  }
}
