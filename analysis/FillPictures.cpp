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
  // Pixels taken earlier on the page serve as well, under the name they were taken with.
  context.takePagePixels("_PageImg_" + n + ".png", targetFormat);
  const std::string &png = context.writePagePng();
  if (png.empty()) {
    return;
  }
  const int sequence = config.maskedImageList.empty() ? 0 : config.maskedImageList[0].sequence;
  appendPicture(page, 0, 0, page->width, page->height, png, sequence)->wholePage = true;
}

void regionPictures(PictureContext &context, const GlobalConfig &config, KvPdfPage *page,
                    int targetFormat) {
  const double scale = pagePointsPerPixel(config);
  for (std::size_t k = 0; k < config.maskedImageList.size(); ++k) {
    const ImageRegionRecord &region = config.maskedImageList[k];
    const std::string n = std::to_string(k);
    context.takePagePixels("PageMaskImg_" + n + ".png", targetFormat);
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

// Adds the lines of a record, from (bx, by) of the page into a picture of height h with its
// origin at the lower-left corner, without truncating. A line that does not start where the
// last one ended begins a new subpath.
void addLines(Canvas &canvas, const PathCaptureRecord &record, double bx, double by, double h) {
  bool first = true;
  double endX = 0, endY = 0;
  for (const PathCaptureSegment &s : record.segments) {
    const double x0 = s.x0 - bx, y0 = h - (s.y0 - by);
    if (first || x0 != endX || y0 != endY) {
      canvas.moveTo(x0, y0);
    }
    endX = s.x1 - bx;
    endY = h - (s.y1 - by);
    canvas.lineTo(endX, endY);
    first = false;
  }
}

// `stroke` is the outline record that "B", "b", "B*" or "b*" pushed right after `fill`.
bool isOutlineOf(const PathCaptureRecord &stroke, const PathCaptureRecord &fill) {
  return stroke.stroked && !fill.stroked && stroke.paintKind == fill.paintKind &&
         stroke.sequence == fill.sequence + 1;
}

// A fill made only of lines, drawn at one pixel per point with its outline when it has one.
// A record that is itself the outline of a fill-and-stroke whose fill made no record (a
// pattern fill) is drawn as an outline alone.
void fillPicture(PictureContext &context, const PathCaptureRecord &record,
                 const PathCaptureRecord *outline, KvPdfPage *page) {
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
  if (strokesPath(record)) {
    outline = &record;
  } else {
    addLines(canvas, record, bx, by, h);
    canvas.closePath();
    canvas.setFillColor(record.red / 255.0, record.green / 255.0, record.blue / 255.0,
                        record.opacity);
    canvas.fillPath(fillsEvenOdd(record));
  }
  if (outline && recordCoordinatesUsable(*outline)) {
    canvas.beginPath();
    addLines(canvas, *outline, bx, by, h);
    canvas.setStrokeColor(outline->red / 255.0, outline->green / 255.0, outline->blue / 255.0,
                          outline->opacity);
    canvas.setLineWidth(outline->lineWidth);
    canvas.strokePath();
  }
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
  const std::vector<PathCaptureRecord> &records = config.pathList;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const PathCaptureRecord &record = records[i];
    if (record.paintKind < kPaintFill) {
      continue;
    }
    if (strokesPath(record)) {
      // The outline of the fill before it is drawn into that fill's picture.
      if (i == 0 || !isOutlineOf(record, records[i - 1])) {
        fillPicture(context, record, nullptr, page);
      }
      continue;
    }
    const bool outlined = i + 1 < records.size() && isOutlineOf(records[i + 1], record);
    fillPicture(context, record, outlined ? &records[i + 1] : nullptr, page);
  }
}
