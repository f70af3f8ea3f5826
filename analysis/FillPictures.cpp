// Straight-edged fills and painted image regions to pictures, or a busy page to one picture.
#include "analysis/PagePictures.h"

#include "fonts/GlobalConfig.h"
#include "model/CaptureClip.h"
#include "model/KvPdf.h"
#include "model/PathCaptureRecord.h"
#include "platform/Canvas.h"
#include "platform/PngImage.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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

// Whether region a lies within region b.
bool within(const ImageRegionRecord &a, const ImageRegionRecord &b) {
  return a.x0 >= b.x0 && a.y0 >= b.y0 &&
         static_cast<long long>(a.x0) + a.width <= static_cast<long long>(b.x0) + b.width &&
         static_cast<long long>(a.y0) + a.height <= static_cast<long long>(b.y0) + b.height;
}

void regionPictures(PictureContext &context, const GlobalConfig &config, KvPdfPage *page,
                    int targetFormat) {
  const double scale = pagePointsPerPixel(config);
  const std::vector<ImageRegionRecord> &regions = config.maskedImageList;
  for (std::size_t k = 0; k < regions.size(); ++k) {
    const ImageRegionRecord &region = regions[k];
    // Every region shows the finished page: one within a later one is hidden by the same
    // pixels (a paint drawn twice through two masks, as Chromium draws mask-image).
    if (std::any_of(regions.begin() + static_cast<long>(k) + 1, regions.end(),
                    [&](const ImageRegionRecord &later) { return within(region, later); })) {
      continue;
    }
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

// Box of a fill picture: the box of the record's lines with their points truncated to whole
// points, at (x, y) with whole sides w and h between the limits. False when it has no area
// or a side is outside the limits.
bool fillPictureBox(const PathCaptureRecord &record, double *x, double *y, double *w, double *h) {
  PathBox box;
  bool first = true;
  for (const PathCaptureSegment &s : record.segments) {
    const double x0 = std::trunc(s.x0), y0 = std::trunc(s.y0);
    first ? box.moveTo(x0, y0) : box.lineTo(x0, y0);
    box.lineTo(std::trunc(s.x1), std::trunc(s.y1));
    first = false;
  }
  if (box.isEmpty()) {
    return false;
  }
  *w = std::trunc(box.width());
  *h = std::trunc(box.height());
  *x = std::trunc(box.x());
  *y = std::trunc(box.y());
  return *w >= kMinFillSide && *w <= kMaxFillSide && *h >= kMinFillSide && *h <= kMaxFillSide;
}

// Corners closer than this, in points, are one; a side closer than this to an axis is on it.
constexpr double kCornerTolerance = 0.01;

bool near(double a, double b) {
  return std::fabs(a - b) <= kCornerTolerance;
}

// The rectangle of corners c[0..3] whose sides run along the axes in turn; false otherwise or
// when it has no area.
bool rectangleOf(const double (*c)[2], CapturedRectangle *r) {
  auto side = [&](int k, int axis) { return near(c[k][axis], c[(k + 1) % 4][axis]); };
  // Across first: sides 0 and 2 keep y, sides 1 and 3 keep x; down first the other way.
  const bool across = side(0, 1) && side(1, 0) && side(2, 1) && side(3, 0);
  const bool down = side(0, 0) && side(1, 1) && side(2, 0) && side(3, 1);
  if (!across && !down) {
    return false;
  }
  r->left = std::min(c[0][0], c[2][0]);
  r->right = std::max(c[0][0], c[2][0]);
  r->top = std::min(c[0][1], c[2][1]);
  r->bottom = std::max(c[0][1], c[2][1]);
  return r->right - r->left > kCornerTolerance && r->bottom - r->top > kCornerTolerance;
}

// `stroke` is the outline record that "B", "b", "B*" or "b*" pushed right after `fill`.
bool isOutlineOf(const PathCaptureRecord &stroke, const PathCaptureRecord &fill) {
  return stroke.stroked && !fill.stroked && stroke.paintKind == fill.paintKind &&
         stroke.sequence == fill.sequence + 1;
}

// Draws a fill made only of lines (unless it is itself an outline) and its outline, if any,
// at the given opacities, each within its clip.
void drawFill(Canvas &canvas, const PathCaptureRecord &record, const PathCaptureRecord *outline,
              double bx, double by, double h, double fillOpacity, double outlineOpacity) {
  if (!strokesPath(record)) {
    applyCaptureClip(canvas, record.clip.get(), bx, by + h);
    addLines(canvas, record, bx, by, h);
    canvas.closePath();
    canvas.setFillColor(record.red / 255.0, record.green / 255.0, record.blue / 255.0,
                        fillOpacity);
    canvas.fillPath(fillsEvenOdd(record));
  }
  if (outline) {
    canvas.resetClip();
    applyCaptureClip(canvas, outline->clip.get(), bx, by + h);
    canvas.beginPath();
    addLines(canvas, *outline, bx, by, h);
    canvas.setStrokeColor(outline->red / 255.0, outline->green / 255.0, outline->blue / 255.0,
                          outlineOpacity);
    canvas.setLineWidth(outline->lineWidth);
    canvas.strokePath();
  }
}

// A fill made only of lines, drawn at one pixel per point with its outline when it has one.
// A record that is itself the outline of a fill-and-stroke whose fill made no record (a
// pattern fill) is drawn as an outline alone. A painting that shows mixed with what lies
// beneath takes its colours from the rendered page.
void fillPicture(PictureContext &context, const GlobalConfig &config,
                 const PathCaptureRecord &record, const PathCaptureRecord *outline,
                 KvPdfPage *page, int targetFormat) {
  if (!recordCoordinatesUsable(record)) {
    return;
  }
  for (const PathCaptureSegment &s : record.segments) {
    if (s.kind != kSegmentLine) {
      return; // path processing drew it
    }
  }
  double bx, by, w, h;
  if (!fillPictureBox(record, &bx, &by, &w, &h)) {
    return;
  }
  // The picture keeps what its clip leaves of the box, in whole points.
  if (record.clip) {
    double left = bx, top = by, right = bx + w, bottom = by + h;
    if (!narrowToClip(record.clip.get(), &left, &top, &right, &bottom)) {
      return;
    }
    left = std::floor(left), top = std::floor(top);
    right = std::ceil(right), bottom = std::ceil(bottom);
    bx = left, by = top, w = right - left, h = bottom - top;
  }
  Canvas canvas(static_cast<int>(w), static_cast<int>(h));
  if (!canvas.ok()) {
    return;
  }
  if (strokesPath(record)) {
    outline = &record;
  }
  if (outline && !recordCoordinatesUsable(*outline)) {
    outline = nullptr;
  }
  const PngImage *pageImage = nullptr;
  if (record.blended || (outline && outline->blended)) {
    context.takePagePixels("PageImg_.png", targetFormat);
    pageImage = context.pageImage();
  }
  if (pageImage) {
    // The mask is the picture's size: the fill's lines lie as they do on the picture.
    drawAsPageShows(canvas, *pageImage, pagePointsPerPixel(config), bx, by + h, bx, by, bx + w,
                    by + h, [&](Canvas &mask, double, double) {
                      drawFill(mask, record, outline, bx, by, h, 1, 1);
                    });
  } else {
    drawFill(canvas, record, outline, bx, by, h, record.opacity,
             outline ? outline->opacity : 1);
  }
  if ((record.clip || (outline && outline->clip)) && clippedAway(canvas)) {
    return;
  }
  std::optional<std::string> path = context.uniquePath("GraphicFillImg_.png");
  if (path && context.savePng(canvas, *path)) {
    appendPicture(page, bx, by, w, h, *path, record.sequence);
  }
}

} // namespace

bool capturedRectangles(const PathCaptureRecord &record, std::vector<CapturedRectangle> *out) {
  out->clear();
  const std::vector<PathCaptureSegment> &segments = record.segments;
  for (const PathCaptureSegment &s : segments) {
    if (s.kind != kSegmentLine) {
      return false;
    }
  }
  std::size_t i = 0;
  while (i < segments.size()) {
    // One subpath: lines that each start where the last ended, at most four.
    double corners[4][2];
    std::size_t count = 0;
    while (i < segments.size() && count < 4) {
      const PathCaptureSegment &s = segments[i];
      if (count > 0 && (s.x0 != segments[i - 1].x1 || s.y0 != segments[i - 1].y1)) {
        break;
      }
      corners[count][0] = s.x0;
      corners[count][1] = s.y0;
      ++count;
      ++i;
    }
    const PathCaptureSegment &last = segments[i - 1];
    if (count == 3) {
      // Left open: the fill closes it from the fourth corner.
      corners[3][0] = last.x1;
      corners[3][1] = last.y1;
    } else if (count != 4 || !near(last.x1, corners[0][0]) || !near(last.y1, corners[0][1])) {
      return false;
    }
    CapturedRectangle r;
    if (!rectangleOf(corners, &r)) {
      return false;
    }
    out->push_back(r);
  }
  return !out->empty();
}

bool isBar(const CapturedRectangle &r) {
  const double across = std::trunc(r.right - r.left), down = std::trunc(r.bottom - r.top);
  return (across >= 4) != (down >= 4);
}

KvPdfPathShape barShape(const CapturedRectangle &bar, const PathCaptureRecord &record) {
  KvPdfPathShape shape;
  shape.paintKind = kPaintStroke;
  shape.red = record.red;
  shape.green = record.green;
  shape.blue = record.blue;
  shape.sequence = record.sequence;
  KvPdfPathSegment segment;
  segment.type = kSegmentLine;
  segment.red = record.red;
  segment.green = record.green;
  segment.blue = record.blue;
  if (bar.right - bar.left >= bar.bottom - bar.top) {
    shape.lineWidth = bar.bottom - bar.top;
    segment.x0 = bar.left;
    segment.x1 = bar.right;
    segment.y0 = segment.y1 = (bar.top + bar.bottom) / 2;
  } else {
    shape.lineWidth = bar.right - bar.left;
    segment.y0 = bar.top;
    segment.y1 = bar.bottom;
    segment.x0 = segment.x1 = (bar.left + bar.right) / 2;
  }
  shape.segments.push_back(segment);
  return shape;
}

FillRoute fillRoute(const PathCaptureRecord &record) {
  if (record.paintKind < kPaintFill || record.source != kSourcePaint || record.segments.empty() ||
      !recordCoordinatesUsable(record)) {
    return FillRoute::kOwnPicture;
  }
  PathBox exact;
  for (const PathCaptureSegment &s : record.segments) {
    if (s.kind != kSegmentLine) {
      return FillRoute::kOwnPicture; // path processing draws it with its curves
    }
    exact.moveTo(s.x0, s.y0);
    exact.lineTo(s.x1, s.y1);
  }
  if (exact.isEmpty()) {
    return FillRoute::kOwnPicture; // no area: nothing to draw
  }
  // Plain opaque fills of bars alone; an outline, or a translucent or blended fill, stays a
  // picture.
  std::vector<CapturedRectangle> rectangles;
  if (!record.stroked && !record.blended && recordClipFit(record) == ClipFit::kInside &&
      (record.paintKind == kPaintFill || record.paintKind == kPaintEvenOddFill) &&
      record.opacity >= 1 && capturedRectangles(record, &rectangles) &&
      std::all_of(rectangles.begin(), rectangles.end(), isBar)) {
    return FillRoute::kBars;
  }
  double x, y, w, h;
  return fillPictureBox(record, &x, &y, &w, &h) ? FillRoute::kOwnPicture : FillRoute::kLikeCurve;
}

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
    if (record.paintKind < kPaintFill || record.source > kSourcePaint ||
        fillRoute(record) != FillRoute::kOwnPicture) {
      continue; // path processing drew it (shadings always, alone or with what they touch)
    }
    if (recordClipFit(record) == ClipFit::kOutside) {
      continue; // its clip hides it
    }
    if (strokesPath(record)) {
      // The outline of the fill before it is drawn into that fill's picture.
      if (i == 0 || !isOutlineOf(record, records[i - 1])) {
        fillPicture(context, config, record, nullptr, page, targetFormat);
      }
      continue;
    }
    const bool outlined = i + 1 < records.size() && isOutlineOf(records[i + 1], record);
    fillPicture(context, config, record, outlined ? &records[i + 1] : nullptr, page,
                targetFormat);
  }
}
