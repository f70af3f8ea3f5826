// Path processing: straight strokes to line shapes, curved and shaded paths to pictures drawn
// alone or with the paths their boxes touch.
#include "analysis/PagePictures.h"

#include "fonts/GlobalConfig.h"
#include "model/CaptureClip.h"
#include "model/KvPdf.h"
#include "model/PathCaptureRecord.h"
#include "platform/Canvas.h"
#include "platform/PngImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Truncating such a value toward zero gives an int.
bool fitsInt(double v) {
  return v > -2147483649.0 && v < 2147483648.0;
}

int truncated(double v) {
  return static_cast<int>(std::trunc(v));
}

bool canvasFits(long long width, long long height) {
  return width >= 1 && height >= 1 && width <= Canvas::kMaxSide && height <= Canvas::kMaxSide &&
         width * height <= Canvas::kMaxPixels;
}

// Maps page points into a picture whose lower-left corner is (originX, baseY) of the page, y up.
// Points keep their fractions: whole points would bend curves and shift edges by a pixel.
struct PictureMapping {
  double originX, baseY;
  double x(double v) const { return v - originX; }
  double y(double v) const { return baseY - v; }
};

// The record has no curve.
bool straight(const PathCaptureRecord &record) {
  return std::none_of(record.segments.begin(), record.segments.end(),
                      [](const PathCaptureSegment &s) { return s.kind == kSegmentCurve; });
}

// The current point of a canvas path, in picture pixels.
struct Pen {
  bool started = false;
  double x = 0, y = 0;
};

// Adds one line or curve to the canvas path. A segment that does not start at the current
// point begins a new subpath there: a subpath of the page is never joined to the next one.
void addSegment(Canvas &canvas, const PictureMapping &m, const PathCaptureSegment &s, Pen &pen) {
  if (s.kind != kSegmentLine && s.kind != kSegmentCurve) {
    return;
  }
  const bool line = s.kind == kSegmentLine;
  const double startX = m.x(line ? s.x0 : s.p0x), startY = m.y(line ? s.y0 : s.p0y);
  if (!pen.started || startX != pen.x || startY != pen.y) {
    canvas.moveTo(startX, startY);
  }
  if (line) {
    pen.x = m.x(s.x1);
    pen.y = m.y(s.y1);
    canvas.lineTo(pen.x, pen.y);
  } else {
    pen.x = m.x(s.p3x);
    pen.y = m.y(s.p3y);
    canvas.curveTo(m.x(s.c1x), m.y(s.c1y), m.x(s.c2x), m.y(s.c2y), pen.x, pen.y);
  }
  pen.started = true;
}

void setFill(Canvas &canvas, int red, int green, int blue, double opacity) {
  canvas.setFillColor(red / 255.0, green / 255.0, blue / 255.0, opacity);
}

// Adds the segments of one set of a shading record to the path in ascending number (only its
// lines with linesOnly); numbers outside the record are left out. Returns the set's last
// segment, whose colour fills it, or null when none is left.
const PathCaptureSegment *addSegmentSet(Canvas &canvas, const PictureMapping &m,
                                        const PathCaptureRecord &record, const SegmentSet &set,
                                        bool linesOnly) {
  const PathCaptureSegment *last = nullptr;
  Pen pen;
  for (int number : set) {
    if (number < 1 || static_cast<std::size_t>(number) > record.segments.size()) {
      continue;
    }
    const PathCaptureSegment &s = record.segments[number - 1];
    last = &s;
    if (!linesOnly || s.kind == kSegmentLine) {
      addSegment(canvas, m, s, pen);
    }
  }
  return last;
}

// Fills the segment sets of a shading in the given order, each in the colour of its last
// segment. Without anti-aliasing neighbouring stripes leave no seam; an opaque shading is then
// filled once more with it, which smooths its outer edge over the seamless stripes.
void drawShadingSets(Canvas &canvas, const PictureMapping &m, const PathCaptureRecord &record,
                     const std::vector<const SegmentSet *> &order, bool linesOnly,
                     double opacity) {
  for (const bool smooth : {false, true}) {
    if (smooth && opacity < 1) {
      break;
    }
    canvas.setAntialias(smooth);
    for (const SegmentSet *set : order) {
      canvas.beginPath();
      if (const PathCaptureSegment *last = addSegmentSet(canvas, m, record, *set, linesOnly)) {
        canvas.closePath();
        setFill(canvas, last->red, last->green, last->blue, opacity);
        canvas.fillPath(fillsEvenOdd(record));
      }
    }
  }
  canvas.beginPath();
  canvas.setAntialias(true);
}

// The sets of a shading painted piece by piece, in paint order.
std::vector<const SegmentSet *> allSets(const PathCaptureRecord &record) {
  std::vector<const SegmentSet *> order;
  for (const SegmentSet &set : record.segmentGroups) {
    order.push_back(&set);
  }
  return order;
}

// The clip laid on a canvas by the last record drawn into it.
struct AppliedClip {
  const CaptureClip *clip = nullptr;
  bool set = false;
};

// A stroke or plain fill, whose clip drawRecord lays on the canvas; else a shading, drawn
// within its clip.
bool paintedUnderClip(const PathCaptureRecord &record) {
  return strokesPath(record) || record.source == kSourcePaint;
}

// Lays the record's clip on the canvas unless it is there already: members of a group often
// share their clip (one of many text outlines costs much to lay), laid once for them.
void layClip(Canvas &canvas, const PictureMapping &m, const PathCaptureRecord &record,
             AppliedClip &applied) {
  if (!applied.set || applied.clip != record.clip.get()) {
    canvas.resetClip();
    applyCaptureClip(canvas, record.clip.get(), m.originX, m.baseY);
    applied = {record.clip.get(), true};
  }
}

// The record's painting without its clip, at the given opacity: strokes with the given width;
// plain fills closed; shadings by every segment set in order (their lines only, unless painted
// piece by piece). Fills keep the record's rule (a ring of a radial shading is two circles
// filled even-odd).
void drawShape(Canvas &canvas, const PictureMapping &m, const PathCaptureRecord &record,
               double lineWidth, double opacity) {
  if (!paintedUnderClip(record)) {
    drawShadingSets(canvas, m, record, allSets(record), !record.shadingPieces, opacity);
    return;
  }
  canvas.beginPath();
  Pen pen;
  for (const PathCaptureSegment &s : record.segments) {
    addSegment(canvas, m, s, pen);
  }
  if (strokesPath(record)) {
    canvas.setStrokeColor(record.red / 255.0, record.green / 255.0, record.blue / 255.0,
                          opacity);
    canvas.setLineWidth(lineWidth);
    canvas.strokePath();
  } else {
    canvas.closePath();
    setFill(canvas, record.red, record.green, record.blue, opacity);
    canvas.fillPath(fillsEvenOdd(record));
  }
}

// Draws a record into a picture as drawShape does, within the clip it was painted under: laid
// on the canvas for strokes and plain fills, a shading's drawn by drawWithinClip.
void drawRecord(Canvas &canvas, const PictureMapping &m, const PathCaptureRecord &record,
                double lineWidth, AppliedClip &applied, double opacity) {
  if (paintedUnderClip(record)) {
    layClip(canvas, m, record, applied);
    drawShape(canvas, m, record, lineWidth, opacity);
    return;
  }
  applied = {};
  drawWithinClip(canvas, record.clip.get(), m.originX, m.baseY,
                 [&] { drawShape(canvas, m, record, lineWidth, opacity); });
}

} // namespace

void drawAsPageShows(Canvas &canvas, const PngImage &page, double pointsPerPixel,
                     double originX, double baseY, double left, double top, double right,
                     double bottom,
                     const std::function<void(Canvas &mask, double originX, double baseY)>
                         &drawShape) {
  // The box on the canvas, in whole pixels (y up), within it.
  const double x0 = std::fmax(0.0, std::floor(left - originX));
  const double x1 = std::fmin(canvas.width(), std::ceil(right - originX));
  const double y0 = std::fmax(0.0, std::floor(baseY - bottom));
  const double y1 = std::fmin(canvas.height(), std::ceil(baseY - top));
  if (!(x1 > x0 && y1 > y0)) {
    return;
  }
  // The page's pixels under it, whole pixels outward, within the page: off the page nothing
  // shows.
  const double px0 = std::floor((originX + x0) / pointsPerPixel);
  const double px1 = std::fmin(page.width(), std::ceil((originX + x1) / pointsPerPixel));
  const double py0 = std::fmax(0.0, std::floor((baseY - y1) / pointsPerPixel));
  const double py1 = std::fmin(page.height(), std::ceil((baseY - y0) / pointsPerPixel));
  if (!(px1 > std::fmax(px0, 0.0) && py1 > py0)) {
    return;
  }
  // The shape is drawn on a mask of the box alone, without the canvas's clip, which stays laid
  // on the canvas for the painting (and for the next paintings under it).
  Canvas mask(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
  if (!mask.ok()) {
    return;
  }
  drawShape(mask, originX + x0, baseY - y0);
  canvas.paintImageThroughMask(mask, x0, y0,
                               page.crop(px0, py0, px1 - px0, py1 - py0),
                               std::fmax(px0, 0.0) * pointsPerPixel - originX,
                               baseY - py1 * pointsPerPixel,
                               (px1 - std::fmax(px0, 0.0)) * pointsPerPixel,
                               (py1 - py0) * pointsPerPixel);
}

bool clippedAway(const Canvas &canvas) {
  int stride = 0;
  const unsigned char *pixels = canvas.pixels(&stride);
  if (!pixels) {
    return true;
  }
  // Premultiplied words: a transparent pixel is all zero.
  const std::size_t rowBytes = static_cast<std::size_t>(canvas.width()) * 4;
  for (int y = 0; y < canvas.height(); ++y) {
    const unsigned char *row = pixels + static_cast<std::size_t>(y) * stride;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      if (row[i] != 0) {
        return false;
      }
    }
  }
  return true;
}

namespace {

// Saves a picture under a unique form of `name` and appends it to the page when it was written.
template <typename Picture>
void savePicture(PictureContext &context, KvPdfPage *page, const Picture &picture,
                 const std::string &name, double x, double y, double width, double height,
                 int sequence) {
  std::optional<std::string> path = context.uniquePath(name);
  if (path && context.savePng(picture, *path)) {
    appendPicture(page, x, y, width, height, *path, sequence);
  }
}

// Everything rasterizePathGroups works with.
struct GroupDrawing {
  PictureContext &context;
  const GlobalConfig &config;
  PathBoundsList &list;
  KvPdfPage *page;
  int targetFormat;
  std::vector<int> entryOf; // record index -> position of its (last) entry, or -1
  std::vector<char> drawn;  // record indexes drawn as members of a group
  int pictureCounter = 0;

  void drawGroup(const std::set<int> &group, int first);
  void drawAlone(int record);
  void cutFromPage(int record, const PathBounds &e);
  // Draws record `recordIndex` (one of the list's) as drawRecord does; one that shows mixed
  // with what lies beneath, as the rendered page shows it.
  void drawMember(Canvas &canvas, const PictureMapping &m, int recordIndex, double lineWidth,
                  AppliedClip &applied);
};

void GroupDrawing::drawMember(Canvas &canvas, const PictureMapping &m, int recordIndex,
                              double lineWidth, AppliedClip &applied) {
  const PathCaptureRecord &record = config.pathList[recordIndex];
  const PngImage *pageImage = nullptr;
  if (record.blended) {
    context.takePagePixels("PageImg_" + std::to_string(pictureCounter) + ".png", targetFormat);
    pageImage = context.pageImage();
  }
  if (!pageImage) {
    drawRecord(canvas, m, record, lineWidth, applied, record.opacity);
    return;
  }
  // The clip is laid on the canvas, where the next members sharing it find it; the shape is
  // drawn without it.
  layClip(canvas, m, record, applied);
  // Its box, a point wider on each side for the edges' anti-aliasing and a stroke's width.
  const PathBounds &box = list.entries[entryOf[recordIndex]];
  const double margin = 1 + (strokesPath(record) && std::isfinite(lineWidth)
                                 ? std::fabs(lineWidth) / 2
                                 : 0);
  drawAsPageShows(canvas, *pageImage, pagePointsPerPixel(config), m.originX, m.baseY,
                  box.left - margin, box.top - margin, box.right + margin, box.bottom + margin,
                  [&](Canvas &mask, double originX, double baseY) {
                    drawShape(mask, PictureMapping{originX, baseY}, record, lineWidth, 1.0);
                  });
}

void GroupDrawing::drawGroup(const std::set<int> &group, int first) {
  std::vector<int> members;
  long long minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int member : group) {
    if (member < 0 || static_cast<std::size_t>(member) >= entryOf.size() || entryOf[member] < 0) {
      continue;
    }
    drawn[member] = 1;
    const PathBounds &b = list.entries[entryOf[member]];
    const bool any = !members.empty();
    minX = any ? std::min<long long>(minX, b.left) : b.left;
    minY = any ? std::min<long long>(minY, b.top) : b.top;
    maxX = any ? std::max<long long>(maxX, b.right) : b.right;
    maxY = any ? std::max<long long>(maxY, b.bottom) : b.bottom;
    members.push_back(member);
  }
  const long long width = maxX - minX, height = maxY - minY;
  if (members.empty() || !canvasFits(width, height)) {
    return;
  }
  Canvas canvas(static_cast<int>(width), static_cast<int>(height));
  if (!canvas.ok()) {
    return;
  }
  const PictureMapping m{static_cast<double>(minX), static_cast<double>(maxY)};
  bool clipped = false;
  AppliedClip applied;
  for (int member : members) {
    const PathCaptureRecord &record = config.pathList[member];
    drawMember(canvas, m, member, record.lineWidth, applied);
    clipped = clipped || record.clip;
  }
  ++pictureCounter;
  if (clipped && clippedAway(canvas)) {
    return;
  }
  savePicture(context, page, canvas, "GraphicCrossImg_.png", minX, minY, width, height,
              config.pathList[first].sequence);
}

void GroupDrawing::drawAlone(int recordIndex) {
  const PathBounds e = list.entries[entryOf[recordIndex]];
  const PathCaptureRecord &record = config.pathList[recordIndex];
  const long long width = static_cast<long long>(e.right) - e.left;
  const long long height = static_cast<long long>(e.bottom) - e.top;
  if (!canvasFits(width, height)) {
    ++pictureCounter;
    return;
  }
  // Large plain fills are taken from the rendered page; no bitmap is drawn for them.
  if (!strokesPath(record) && record.source == kSourcePaint &&
      record.segments.size() > kMaxDrawnFillSegments) {
    cutFromPage(recordIndex, e);
    return;
  }
  Canvas canvas(static_cast<int>(width), static_cast<int>(height));
  if (!canvas.ok()) {
    ++pictureCounter;
    return;
  }
  const PictureMapping m{static_cast<double>(e.left), static_cast<double>(e.bottom)};
  AppliedClip applied;
  drawMember(canvas, m, recordIndex,
             strokesPath(record) && record.lineWidth == 0 ? 1.0 : record.lineWidth, applied);
  ++pictureCounter;
  if (record.clip && clippedAway(canvas)) {
    return;
  }
  savePicture(context, page, canvas, "GraphicCurveImg_.png", e.left, e.top, width,
              height, record.sequence);
}

void GroupDrawing::cutFromPage(int recordIndex, const PathBounds &e) {
  const std::string n = std::to_string(pictureCounter);
  context.takePagePixels("PageImg_" + n + ".png", targetFormat);
  const double scale = pagePointsPerPixel(config);
  const PngImage *pageImage = context.pageImage();
  if (!pageImage) {
    return;
  }
  const double width = static_cast<double>(e.right) - e.left;
  const double height = static_cast<double>(e.bottom) - e.top;
  const PngImage piece =
      pageImage->crop(e.left / scale, e.top / scale, width / scale, height / scale);
  savePicture(context, page, piece, "PageImgsub_.png", e.left, e.top, width, height,
              config.pathList[recordIndex].sequence);
  ++pictureCounter;
}

//----- grid of boxes for the grouping

// Cells are kCellSide points square; a box over more than kMaxCells cells is kept in one list
// that every search looks through.
constexpr long long kCellSide = 32;
constexpr long long kMaxCells = 64;

long long cellOf(long long v) {
  return v >= 0 ? v / kCellSide : -((-v + kCellSide - 1) / kCellSide);
}

uint64_t cellKey(long long cx, long long cy) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy);
}

struct CellRange {
  long long x0, y0, x1, y1;
  long long count() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
};

CellRange cellsOf(long long left, long long top, long long right, long long bottom) {
  return {cellOf(left), cellOf(top), cellOf(right), cellOf(bottom)};
}

} // namespace

class PathBoundsList::Grid {
public:
  explicit Grid(const std::vector<PathBounds> &entries) : indexed(entries.size()) {
    for (std::size_t p = 0; p < entries.size(); ++p) {
      const PathBounds &b = entries[p];
      live.push_back(static_cast<int>(p));
      const CellRange r = cellsOf(b.left, b.top, b.right, b.bottom);
      if (r.count() > kMaxCells) {
        wide.push_back(static_cast<int>(p));
        continue;
      }
      for (long long cx = r.x0; cx <= r.x1; ++cx) {
        for (long long cy = r.y0; cy <= r.y1; ++cy) {
          cells[cellKey(cx, cy)].push_back(static_cast<int>(p));
        }
      }
    }
  }

  // Takes the entries of `bucket` that touch `entry`; grouped entries leave the bucket.
  void take(std::vector<int> &bucket, std::vector<PathBounds> &entries, const PathBounds &entry,
            std::vector<int> &found) {
    std::size_t kept = 0;
    for (int p : bucket) {
      PathBounds &c = entries[p];
      if (c.grouped) {
        continue;
      }
      bucket[kept++] = p;
      if (boundsTouch(c, entry)) {
        c.grouped = true;
        found.push_back(p);
      }
    }
    bucket.resize(kept);
  }

  std::size_t indexed;
  std::unordered_map<uint64_t, std::vector<int>> cells;
  std::vector<int> wide; // boxes over too many cells
  std::vector<int> live; // every entry not grouped yet (searched for wide boxes)
};

PathBoundsList::PathBoundsList() = default;
PathBoundsList::~PathBoundsList() = default;

std::vector<int> PathBoundsList::takeTouching(const PathBounds &entry) {
  if (!grid || grid->indexed != entries.size()) {
    grid = std::make_unique<Grid>(entries);
  }
  std::vector<int> found;
  // Everything that touches the entry overlaps its box grown by 2 points on each side.
  const CellRange r =
      cellsOf(static_cast<long long>(entry.left) - 2, static_cast<long long>(entry.top) - 2,
              static_cast<long long>(entry.right) + 2, static_cast<long long>(entry.bottom) + 2);
  if (r.count() > kMaxCells) {
    grid->take(grid->live, entries, entry, found);
    return found;
  }
  grid->take(grid->wide, entries, entry, found);
  for (long long cx = r.x0; cx <= r.x1; ++cx) {
    for (long long cy = r.y0; cy <= r.y1; ++cy) {
      auto it = grid->cells.find(cellKey(cx, cy));
      if (it != grid->cells.end()) {
        grid->take(it->second, entries, entry, found);
      }
    }
  }
  return found;
}

bool boundsTouch(const PathBounds &a, const PathBounds &b) {
  // In 64 bits: the 2-point allowance must not overflow at the ends of the int range.
  const long long tolerance = 2;
  return b.top - tolerance <= a.bottom && a.top - tolerance <= b.bottom &&
         b.left - tolerance <= a.right && a.left - tolerance <= b.right;
}

double pagePointsPerPixel(const GlobalConfig &config) {
  const double scale = config.deviceToPointScale;
  return scale >= 0.1 && scale <= 1.0 ? scale : 0.72;
}

bool recordCoordinatesUsable(const PathCaptureRecord &record) {
  for (const PathCaptureSegment &s : record.segments) {
    bool ok = true;
    if (s.kind == kSegmentLine) {
      ok = fitsInt(s.x0) && fitsInt(s.y0) && fitsInt(s.x1) && fitsInt(s.y1);
    } else if (s.kind == kSegmentCurve) {
      ok = fitsInt(s.p0x) && fitsInt(s.p0y) && fitsInt(s.c1x) && fitsInt(s.c1y) && fitsInt(s.c2x) &&
           fitsInt(s.c2y) && fitsInt(s.p3x) && fitsInt(s.p3y);
    }
    if (!ok) {
      return false;
    }
  }
  return true;
}

KvPdfImage *appendPicture(KvPdfPage *page, double x, double y, double width, double height,
                          const std::string &path, int sequence) {
  std::unique_ptr<KvPdfImage> image(new KvPdfImage);
  image->x = x;
  image->y = y;
  image->width = width;
  image->height = height;
  image->path = path;
  image->sequence = sequence;
  page->images.push_back(image.get());
  return image.release(); // the page's
}

KvPdfPage *modelPageAt(KvPdf &model, int pageIndex) {
  if (pageIndex < 0 || static_cast<std::size_t>(pageIndex) >= model.pages.size()) {
    return nullptr;
  }
  return model.pages[pageIndex];
}

void processPagePaths(PictureContext &context, const GlobalConfig &config, KvPdf &model,
                      int pageIndex, int targetFormat) {
  KvPdfPage *page = modelPageAt(model, pageIndex);
  if (config.pathList.empty() || !page) {
    return;
  }
  PathBoundsList list;
  bool picturesWanted = false;
  std::vector<CapturedRectangle> rectangles;
  for (std::size_t i = 0; i < config.pathList.size(); ++i) {
    const PathCaptureRecord &record = config.pathList[i];
    if (record.segments.empty() || !recordCoordinatesUsable(record)) {
      continue;
    }
    const ClipFit fit = recordClipFit(record);
    if (fit == ClipFit::kOutside) {
      continue; // its clip hides it
    }
    // A straight stroke its clip cuts is drawn with the clip, as curves are; one that shows
    // mixed with what lies beneath, as the page shows it.
    const bool cutStroke =
        (fit == ClipFit::kCut || record.blended) && record.paintKind <= kPaintCloseStroke;
    KvPdfPathShape shape;
    bool picture = false, fill = false;
    for (const PathCaptureSegment &s : record.segments) {
      if (s.kind == kSegmentCurve || record.source > 0 || cutStroke) {
        picturesWanted = addPathBounds(config, static_cast<int>(i), list) || picturesWanted;
        picture = true;
        break;
      }
      if (record.paintKind > kPaintCloseStroke) {
        // Fills, and the outlines of fill-and-stroke paintings, are left to the fill
        // pictures; a later curve still sends the record to a picture here.
        fill = true;
        continue;
      }
      KvPdfPathSegment segment;
      segment.x0 = s.x0;
      segment.y0 = s.y0;
      segment.x1 = s.x1;
      segment.y1 = s.y1;
      segment.p0x = s.p0x;
      segment.p0y = s.p0y;
      segment.c1x = s.c1x;
      segment.c1y = s.c1y;
      segment.c2x = s.c2x;
      segment.c2y = s.c2y;
      segment.p3x = s.p3x;
      segment.p3y = s.p3y;
      segment.red = s.red;
      segment.green = s.green;
      segment.blue = s.blue;
      segment.type = s.kind;
      shape.segments.push_back(segment);
    }
    if (!picture && !fill) {
      shape.paintKind = record.paintKind;
      shape.red = record.red;
      shape.green = record.green;
      shape.blue = record.blue;
      shape.lineWidth = record.lineWidth;
      shape.sequence = record.sequence;
      page->shapes.push_back(std::move(shape));
    } else if (!picture) {
      // A straight-edged fill: thin bars become lines, as their rulings; what a fill picture
      // cannot hold is drawn as curved paths are.
      switch (fillRoute(record)) {
      case FillRoute::kBars:
        if (capturedRectangles(record, &rectangles)) {
          for (const CapturedRectangle &bar : rectangles) {
            page->shapes.push_back(barShape(bar, record));
          }
        }
        break;
      case FillRoute::kLikeCurve:
        picturesWanted = addPathBounds(config, static_cast<int>(i), list) || picturesWanted;
        break;
      case FillRoute::kOwnPicture:
        break;
      }
    }
  }
  if (picturesWanted) {
    groupOverlapping(list);
    rasterizePathGroups(context, config, list, model, pageIndex, targetFormat);
  }
}

bool addPathBounds(const GlobalConfig &config, int recordIndex, PathBoundsList &list) {
  if (recordIndex < 0 || static_cast<std::size_t>(recordIndex) >= config.pathList.size()) {
    return false;
  }
  PathBox box;
  for (const PathCaptureSegment &s : config.pathList[recordIndex].segments) {
    if (s.kind == kSegmentLine) {
      box.moveTo(s.x0, s.y0);
      box.lineTo(s.x1, s.y1);
    } else if (s.kind == kSegmentCurve) {
      box.moveTo(s.p0x, s.p0y);
      box.curveTo(s.c1x, s.c1y, s.c2x, s.c2y, s.p3x, s.p3y);
    }
  }
  double left = box.x(), top = box.y();
  double right = left + box.width(), bottom = top + box.height();
  if (box.isNull() || !box.allFinite()) {
    return false;
  }
  const PathCaptureRecord &record = config.pathList[recordIndex];
  if (strokesPath(record) && straight(record) &&
      (record.blended || recordClipFit(record) == ClipFit::kCut)) {
    // A straight stroke that would have been a line shape keeps its width.
    const double half = std::isfinite(record.lineWidth) ? std::fabs(record.lineWidth) / 2 : 0;
    left -= half, top -= half, right += half, bottom += half;
  }
  if (record.clip) {
    if (!narrowToClip(record.clip.get(), &left, &top, &right, &bottom)) {
      return false;
    }
  }
  if (!fitsInt(left) || !fitsInt(top) || !fitsInt(right) || !fitsInt(bottom)) {
    return false;
  }
  PathBounds bounds;
  bounds.recordIndex = recordIndex;
  bounds.left = truncated(left);
  bounds.top = truncated(top);
  bounds.right = truncated(right);
  bounds.bottom = truncated(bottom);
  // A path thinner than a point keeps a picture one point wide or high, so that it shows.
  if (bounds.right == bounds.left && box.width() > 0 && bounds.right < INT32_MAX) {
    ++bounds.right;
  }
  if (bounds.bottom == bounds.top && box.height() > 0 && bounds.bottom < INT32_MAX) {
    ++bounds.bottom;
  }
  list.entries.push_back(bounds);
  return true;
}

bool groupOverlapping(PathBoundsList &list) {
  bool anyMembers = false;
  for (std::size_t a = 0; a < list.entries.size(); ++a) {
    if (list.entries[a].grouped) {
      continue;
    }
    const PathBounds first = list.entries[a];
    list.entries[a].grouped = true;
    const std::vector<int> near = list.takeTouching(first);
    if (near.empty()) {
      // Touches nothing: an empty group, and the entry stays free.
      list.entries[a].grouped = false;
      list.groups.emplace_back();
      continue;
    }
    std::set<int> group{first.recordIndex};
    for (int p : near) {
      collectOverlapping(list.entries[p], list, group, p);
    }
    list.groups.push_back(std::move(group));
    anyMembers = true;
  }
  return anyMembers;
}

void collectOverlapping(PathBounds entry, PathBoundsList &list, std::set<int> &group,
                        int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= list.entries.size()) {
    return;
  }
  // Depth-first over the chain of touching boxes, on a stack of our own.
  list.entries[position].grouped = true;
  group.insert(entry.recordIndex);
  std::vector<PathBounds> pending{entry};
  while (!pending.empty()) {
    const PathBounds e = pending.back();
    pending.pop_back();
    for (int p : list.takeTouching(e)) {
      group.insert(list.entries[p].recordIndex);
      pending.push_back(list.entries[p]);
    }
  }
}

void rasterizePathGroups(PictureContext &context, const GlobalConfig &config, PathBoundsList &list,
                         KvPdf &model, int pageIndex, int targetFormat) {
  KvPdfPage *page = modelPageAt(model, pageIndex);
  if (!page) {
    return;
  }
  context.ensureFolder();
  const std::size_t records = config.pathList.size();
  GroupDrawing d{context,
                 config,
                 list,
                 page,
                 targetFormat,
                 std::vector<int>(records, -1),
                 std::vector<char>(records, 0)};
  for (std::size_t p = 0; p < list.entries.size(); ++p) {
    const int r = list.entries[p].recordIndex;
    if (r >= 0 && static_cast<std::size_t>(r) < records) {
      d.entryOf[r] = static_cast<int>(p);
    }
  }
  bool groupDrawn = false;
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < records; ++i) {
    if (d.entryOf[i] < 0) {
      continue;
    }
    if (groupDrawn) {
      if (d.drawn[i]) {
        continue;
      }
      d.drawn[i] = 1;
    }
    // The groups line up with the records that start them; past the last, records stand alone.
    if (cursor < list.groups.size()) {
      const std::set<int> &group = list.groups[cursor++];
      if (group.count(static_cast<int>(i)) != 0) {
        groupDrawn = true;
        d.drawGroup(group, static_cast<int>(i));
        continue;
      }
    }
    d.drawAlone(static_cast<int>(i));
  }
}
