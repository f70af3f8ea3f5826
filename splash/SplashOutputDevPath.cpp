// Path conversion of the raster device: the interpreter's user-space path becomes a device
// path for the rasteriser, and in the graphics pass the walk also captures the path's segments
// in points and lists rectangle paths as rulings.
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxDrawPath.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/SaturatedTrunc.h"
#include "model/PathCaptureRecord.h"
#include "splash/RulingIndex.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPattern.h"
#include "splash/SplashRaster.h"
#include "splash/SplashVectorPath.h"

namespace {

typedef SplashPathPoint DevicePoint;

constexpr int kMaxCaptureClipDepth = 64;

// The capture scale: the length of the inverse base matrix's first column, so that every
// rotation captures in points.
double captureScale(const double *inverse) {
  return std::sqrt(inverse[0] * inverse[0] + inverse[1] * inverse[1]);
}

// The paint source's colour at a device position, as its four bytes.
void readColor(const SplashPattern *pattern, int x, int y, int *extra, int *red, int *green,
               int *blue) {
  unsigned char c[4] = {0, 0, 0, 0};
  pattern->colorAt(x, y, c);
  *red = c[0];
  *green = c[1];
  *blue = c[2];
  *extra = c[3];
}

// Maps every point of the path through the CTM into `out`, subpath after subpath; false when a
// coordinate, in device space or in points at scale s, is not finite.
bool mapPath(const GfxGraphicsState *state, const GfxDrawPath *path, double s,
             std::vector<DevicePoint> *out) {
  const double *m = state->ctm;
  out->clear();
  for (int i = 0; i < path->subpathCount(); ++i) {
    const GfxDrawSubpath *sub = path->subpath(i);
    for (int j = 0; j < sub->pointCount(); ++j) {
      const double x = sub->pointX(j), y = sub->pointY(j);
      DevicePoint p;
      p.x = m[0] * x + m[2] * y + m[4];
      p.y = m[1] * x + m[3] * y + m[5];
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.x * s) ||
          !std::isfinite(p.y * s)) {
        return false;
      }
      out->push_back(p);
    }
  }
  return true;
}

// How a conversion paints the rectangles it lists: their kind and the source of their colour.
struct RulingPaint {
  bool outline;     // a box outline when both sides are long enough, else a filled box
  bool strokeColor; // the stroke's colour, else the fill's
};

// The stroke paint kinds and none (-1) paint outlines, in the stroke's colour (none in the
// fill's); so does the stroke of a filled and stroked painting ("B"), whose fill lists the
// filled box.
RulingPaint rulingPaint(const GfxGraphicsState *state, bool stroked) {
  const bool strokeKind = state->paintKind == kPaintStroke || state->paintKind == kPaintCloseStroke;
  const bool fillAndStroke = stroked && state->paintKind > kPaintCloseStroke;
  return {state->paintKind <= kPaintCloseStroke || fillAndStroke, strokeKind || fillAndStroke};
}

// Classifies a rectangle in points (x, y of its first corner, signed sides) and lists it as a
// ruling, unless it is too small or repeats a box outline or bar of the same kind and place
// already listed. Filled boxes are listed every time.
void listRuling(SplashRaster *raster, RulingIndex *index, RulingRecord record,
                const GfxGraphicsState *state, RulingPaint paint) {
  if (!std::isfinite(record.width) || !std::isfinite(record.height)) {
    return;
  }
  int extra, red, green, blue;
  readColor(paint.strokeColor ? raster->strokePattern() : raster->fillPattern(), 0, 0, &extra, &red,
            &green, &blue);
  const bool wideOk = std::fabs(std::trunc(record.width)) >= 4;
  const bool highOk = std::fabs(std::trunc(record.height)) >= 4;
  bool checkDuplicate = true;
  if (wideOk && highOk) {
    if (paint.outline) {
      record.kind = kRulingBox;
    } else {
      record.kind = kRulingFilledBox;
      checkDuplicate = false;
    }
  } else if (wideOk || highOk) {
    record.kind = kRulingBar;
  } else {
    return;
  }
  if (record.kind == kRulingFilledBox) {
    record.fillRed = red, record.fillGreen = green, record.fillBlue = blue;
    // A pattern's colour is known only once it is painted, and a fill that shows mixed with
    // what lies beneath (at an opacity, in a blend mode, in a group laid on the page so) shows
    // another than its own: the page tells it.
    record.fillFromPage = (state->fillSpace && state->fillSpace->kind() == kColorSpacePattern) ||
                          state->mixing().any();
  } else {
    record.borderRed = red, record.borderGreen = green, record.borderBlue = blue;
  }
  // The number the interpreter gives the path's record once the device is done with it.
  record.sequence = globalConfig->paintSequence;
  std::vector<RulingRecord> &list = globalConfig->rulingList;
  if (checkDuplicate && index->contains(list, record)) {
    return;
  }
  index->append(list, record);
}

// Lists the rectangle of an "re" path (device points p0, p1, p2 of its subpath) as a ruling,
// when `list` is set; false when a side is zero, which drops the first segment.
bool testRuling(const GfxGraphicsState *state, SplashRaster *raster, RulingIndex *index,
                RulingPaint paint, const DevicePoint *p, double s, bool list) {
  RulingRecord record;
  record.kind = kRulingUnclassified;
  record.x = p[0].x * s;
  record.y = p[0].y * s;
  record.width = p[1].x * s - p[0].x * s;
  record.height = p[2].y * s - p[1].y * s;
  if (record.width == 0.0 || record.height == 0.0) {
    return false;
  }
  if (list) {
    listRuling(raster, index, record, state, paint);
  }
  return true;
}

// Corners closer than this, in points, are one corner; sides closer than this to an axis lie
// on it.
constexpr double kCornerTolerance = 0.01;

bool samePlace(double a, double b, double s) {
  return std::fabs(a * s - b * s) <= kCornerTolerance;
}

// A subpath of four corners joined by straight lines: closed by "h", by a fifth point back on
// the first, or (for a fill, which closes every subpath) left open after the fourth.
bool fourCorners(const GfxDrawSubpath *sub, const DevicePoint *p, double s, bool fill) {
  const int n = sub->pointCount();
  for (int j = 1; j < n; ++j) {
    if (sub->isCurvePoint(j)) {
      return false;
    }
  }
  if (n == 5) {
    return samePlace(p[4].x, p[0].x, s) && samePlace(p[4].y, p[0].y, s);
  }
  return n == 4 && (fill || sub->isClosed());
}

// A subpath drawn without "re" that is a rectangle all the same: four corners (fourCorners)
// joined by lines that run along the device axes in turn. Lists it as a ruling, its (x, y) the
// first corner and its sides signed, as "re" would under the same transformation; a rectangle
// without area lists nothing. True when it was listed so.
bool testFourCorners(const GfxGraphicsState *state, SplashRaster *raster, RulingIndex *index,
                     RulingPaint paint, const DevicePoint *p, double s) {
  // Side k runs from corner k to corner k + 1 (the fourth back to the first).
  auto along = [&](int k, bool horizontal) {
    const DevicePoint &a = p[k], &b = p[(k + 1) % 4];
    return horizontal ? samePlace(a.y, b.y, s) : samePlace(a.x, b.x, s);
  };
  const bool acrossFirst = along(0, true) && along(1, false) && along(2, true) && along(3, false);
  const bool downFirst = along(0, false) && along(1, true) && along(2, false) && along(3, true);
  if (!acrossFirst && !downFirst) {
    return false;
  }
  RulingRecord record;
  record.kind = kRulingUnclassified;
  record.x = p[0].x * s;
  record.y = p[0].y * s;
  record.width = p[2].x * s - p[0].x * s;
  record.height = p[2].y * s - p[0].y * s;
  if (std::fabs(record.width) <= kCornerTolerance || std::fabs(record.height) <= kCornerTolerance) {
    return false;
  }
  listRuling(raster, index, record, state, paint);
  return true;
}

// Rulings are bars thinner than this, in points.
constexpr double kBarLimit = 4;

// A filled thin bar whose ends are cut at a slant, as browsers draw a side of a border where it
// meets a side of another colour (the inset and outset borders of "<table border>"): four
// corners (fourCorners), two on each long edge of their box and joined along it, each end
// reaching no further along the bar than the bar is thick, and each edge at least half the
// bar's length. Lists its box as the thin bar it paints; true when it did.
bool testBevelledBar(const GfxGraphicsState *state, SplashRaster *raster, RulingIndex *index,
                     RulingPaint paint, const DevicePoint *p, double s) {
  double left = p[0].x, right = p[0].x, top = p[0].y, bottom = p[0].y;
  for (int k = 1; k < 4; ++k) {
    left = std::fmin(left, p[k].x), right = std::fmax(right, p[k].x);
    top = std::fmin(top, p[k].y), bottom = std::fmax(bottom, p[k].y);
  }
  const bool horizontal = right - left >= bottom - top;
  const double thickness = (horizontal ? bottom - top : right - left) * s;
  const double length = (horizontal ? right - left : bottom - top) * s;
  if (!(thickness < kBarLimit) || thickness <= kCornerTolerance) {
    return false;
  }
  auto across = [&](const DevicePoint &q) { return horizontal ? q.y : q.x; };
  auto along = [&](const DevicePoint &q) { return horizontal ? q.x : q.y; };
  // Each corner on the near edge (false) or the far one (true), two on each.
  bool far[4];
  int onFar = 0;
  for (int k = 0; k < 4; ++k) {
    if (samePlace(across(p[k]), horizontal ? top : left, s)) {
      far[k] = false;
    } else if (samePlace(across(p[k]), horizontal ? bottom : right, s)) {
      far[k] = true;
      ++onFar;
    } else {
      return false;
    }
  }
  if (onFar != 2) {
    return false;
  }
  int ends = 0;
  for (int k = 0; k < 4; ++k) {
    const DevicePoint &a = p[k], &b = p[(k + 1) % 4];
    const double reach = std::fabs(along(a) - along(b)) * s;
    if (far[k] != far[(k + 1) % 4]) {
      ++ends;
      if (reach > thickness + kCornerTolerance) {
        return false;
      }
    } else if (reach < length / 2) {
      return false;
    }
  }
  if (ends != 2) {
    return false; // the corners cross from edge to edge in turn
  }
  RulingRecord record;
  record.kind = kRulingUnclassified;
  record.x = left * s;
  record.y = top * s;
  record.width = right * s - left * s;
  record.height = bottom * s - top * s;
  listRuling(raster, index, record, state, paint);
  return true;
}

// A dash pattern with gaps: the stroke paints pieces, not a bar.
bool dashed(const GfxGraphicsState *state) {
  const int count = state->dashCount;
  // An odd count repeats, so that every length is a gap in turn.
  for (int i = count % 2 == 0 ? 1 : 0; i < count; i += count % 2 == 0 ? 2 : 1) {
    if (state->dashArray[i] > 0) {
      return true;
    }
  }
  return false;
}

// The thin bar a stroke paints along the straight segment from user point (ux0, uy0) to
// (ux1, uy1), device points a to b, when the segment runs along a device axis: its width is
// the line width across the segment after the CTM (a device pixel at least, as the rasteriser
// draws it), its ends reach past the segment's by half of it under round and projecting caps.
// Listed as a ruling in the stroke's colour, in points at scale s.
void testStrokedSegment(const GfxGraphicsState *state, SplashRaster *raster, RulingIndex *index,
                        double ux0, double uy0, double ux1, double uy1, const DevicePoint &a,
                        const DevicePoint &b, double s) {
  const bool horizontal = samePlace(a.y, b.y, s);
  const bool vertical = samePlace(a.x, b.x, s);
  if (horizontal == vertical) {
    return; // diagonal, or a dot
  }
  const double *m = state->ctm;
  const double userLength = std::hypot(ux1 - ux0, uy1 - uy0);
  const double deviceLength = std::hypot(b.x - a.x, b.y - a.y);
  if (!(deviceLength > 0) || !std::isfinite(userLength)) {
    return;
  }
  // A band of width w across a user-space segment of length L covers w * L * |det| device
  // pixels along a device segment of length L': its device width is their quotient.
  double width = std::fabs(state->lineWidth) * std::fabs(m[0] * m[3] - m[1] * m[2]) * userLength /
                 deviceLength;
  width = std::isfinite(width) ? std::fmax(width, 1.0) : HUGE_VAL;
  if (!(width * s < kBarLimit)) {
    return;
  }
  const double reach = state->lineCap == kCapButt ? 0 : width / 2;
  RulingRecord record;
  record.kind = kRulingUnclassified;
  if (horizontal) {
    record.x = (std::fmin(a.x, b.x) - reach) * s;
    record.width = (std::fabs(b.x - a.x) + 2 * reach) * s;
    record.y = ((a.y + b.y) / 2 - width / 2) * s;
    record.height = width * s;
  } else {
    record.y = (std::fmin(a.y, b.y) - reach) * s;
    record.height = (std::fabs(b.y - a.y) + 2 * reach) * s;
    record.x = ((a.x + b.x) / 2 - width / 2) * s;
    record.width = width * s;
  }
  listRuling(raster, index, record, state, {true, true});
}

} // namespace

SplashVectorPath *SplashOutputDev::buildCapturedPath(GfxGraphicsState *state, GfxDrawPath *path,
                                                     PathCaptureRecord *record) {
  return convertPath(state, path, record, true);
}

double SplashOutputDev::shadingPieceSize() {
  if (!captureGraphics) {
    return 1;
  }
  const double s = captureScale(baseMatrixInverse);
  return s > 0 && s < 1 && std::isfinite(s) ? 1 / s : 1;
}

SplashVectorPath *SplashOutputDev::buildDevicePath(GfxGraphicsState *state, GfxDrawPath *path) {
  PathCaptureRecord scratch;
  return convertPath(state, path, &scratch, false);
}

SplashVectorPath *SplashOutputDev::convertPath(GfxGraphicsState *state, GfxDrawPath *path,
                                               PathCaptureRecord *record, bool ownRecord) {
  const double s = captureScale(baseMatrixInverse);
  if (captureHeld() || (captureGraphics && raster->softMaskLayer())) {
    // A glyph drawn into a cache slot lies near the page origin, a pattern painting a stencil
    // mask is recorded with the mask, and a group or a paint under a soft mask as the region
    // it changed: nothing of them is captured.
    state->capturePaint = 0;
  }
  if (globalConfig) {
    globalConfig->deviceToPointScale = s;
  }
  const bool capturing = globalConfig && captureGraphics && state->capturePaint;
  // The path is filled (or clipped for a fill), which closes every subpath.
  const bool fillConversion = !record->stroked && state->paintKind > kPaintCloseStroke;
  // A solid stroke's straight segments along the axes paint thin bars, which are rulings as
  // the bars of rectangles are.
  // The rectangles and strokes of a tiling pattern's cells are the pattern's drawing, no
  // rulings of the page: the area the pattern fills is listed by its own clip.
  const bool rulings = !state->inTilingCell;
  const bool strokeBars = capturing && rulings && record->stroked && !state->inShading &&
                          !state->outlineFill && !dashed(state);
  const RulingPaint paint = rulingPaint(state, record->stroked);

  // Every point is mapped before anything is drawn or captured, so that a path reaching
  // infinity (or NaN) is dropped whole.
  if (!mapPath(state, path, s, &devicePoints)) {
    if (ownRecord && capturing) {
      state->capturePaint = 0;
    }
    return nullptr;
  }

  const bool appendSegments = record->source != kSourceInterpreterSegments;
  int segmentCount = static_cast<int>(record->segments.size());
  // This call's segments are numbered on from those already in the record.
  const int firstSegment = segmentCount + 1;
  // Every captured segment starts as this one: the colour of the fill source while a shading
  // paints, else of the stroke source.
  PathCaptureSegment blank;
  if (capturing) {
    int extra, red, green, blue;
    readColor(state->inShading ? raster->fillPattern() : raster->strokePattern(), 0, 0, &extra,
              &red, &green, &blue);
    blank.colourExtra = static_cast<unsigned char>(extra);
    blank.red = static_cast<unsigned char>(red);
    blank.green = static_cast<unsigned char>(green);
    blank.blue = static_cast<unsigned char>(blue);
  }
  // Points: the previous captured end (haveEnd: set in this subpath) and the subpath start.
  double endX = 0, endY = 0, startX = 0, startY = 0;
  bool haveEnd = false;
  auto addSegment = [&](const PathCaptureSegment &segment, double x, double y) {
    ++segmentCount;
    if (appendSegments) {
      record->segments.push_back(segment);
    }
    endX = x, endY = y;
    haveEnd = true;
  };

  std::unique_ptr<SplashVectorPath> out(new SplashVectorPath());
  const DevicePoint *p = devicePoints.data();
  for (int i = 0; i < path->subpathCount(); ++i) {
    const GfxDrawSubpath *sub = path->subpath(i);
    const int n = sub->pointCount();
    if (i > 0) {
      p += path->subpath(i - 1)->pointCount();
    }
    if (n < 1) {
      continue;
    }
    out->startSubpath(p[0].x, p[0].y);
    startX = p[0].x * s;
    startY = p[0].y * s;
    haveEnd = false;
    // The subpath was listed as a rectangle: its sides are no bars of their own.
    bool rectangle = capturing && n >= 3 && globalConfig->lastPathWasRect;
    int j = 1;
    while (j < n) {
      if (sub->isCurvePoint(j)) {
        if (j + 2 >= n) {
          break; // a curve always stores three points; anything shorter is not drawn
        }
        out->appendCurve(p[j].x, p[j].y, p[j + 1].x, p[j + 1].y, p[j + 2].x, p[j + 2].y);
        if (capturing) {
          PathCaptureSegment segment = blank;
          segment.kind = kSegmentCurve;
          segment.p0x = haveEnd ? endX : startX;
          segment.p0y = haveEnd ? endY : startY;
          segment.c1x = p[j].x * s;
          segment.c1y = p[j].y * s;
          segment.c2x = p[j + 1].x * s;
          segment.c2y = p[j + 1].y * s;
          segment.p3x = p[j + 2].x * s;
          segment.p3y = p[j + 2].y * s;
          addSegment(segment, segment.p3x, segment.p3y);
        }
        j += 3;
        continue;
      }
      out->appendLine(p[j].x, p[j].y);
      bool keep = true;
      if (capturing && j == 1 && n >= 3 && globalConfig->lastPathWasRect) {
        // A piece of a shading is no rectangle of "re", though one may have come before the
        // shading: it keeps every side, or it would lose its area and leave a gap.
        keep =
            testRuling(state, raster, &rulingIndex, paint, p, s, rulings) || record->shadingPieces;
      } else if (capturing && rulings && j == 1 && !globalConfig->lastPathWasRect &&
                 !state->inShading && !state->outlineFill) {
        if (fourCorners(sub, p, s, fillConversion)) {
          rectangle = testFourCorners(state, raster, &rulingIndex, paint, p, s) ||
                      (fillConversion && testBevelledBar(state, raster, &rulingIndex, paint, p, s));
        }
      }
      if (strokeBars && !rectangle) {
        testStrokedSegment(state, raster, &rulingIndex, sub->pointX(j - 1), sub->pointY(j - 1),
                           sub->pointX(j), sub->pointY(j), p[j - 1], p[j], s);
      }
      if (capturing && keep) {
        PathCaptureSegment segment = blank;
        segment.kind = kSegmentLine;
        segment.x0 = haveEnd ? endX : startX;
        segment.y0 = haveEnd ? endY : startY;
        segment.x1 = p[j].x * s;
        segment.y1 = p[j].y * s;
        addSegment(segment, segment.x1, segment.y1);
      }
      ++j;
    }
    if (sub->isClosed()) {
      out->closeSubpath();
    }
  }
  if (!capturing) {
    return out.release();
  }

  // The record's colour and opacity: stroke for strokes and the paint kind none, fill otherwise;
  // the fill colour is read where the path ended.
  const bool strokeColour = record->stroked || state->paintKind <= kPaintCloseStroke;
  const double opacity = strokeColour ? state->strokeOpacity : state->fillOpacity;
  record->opacity = std::isfinite(opacity) ? std::fmin(1.0, std::fmax(0.0, opacity)) : 1.0;
  if (strokeColour) {
    readColor(raster->strokePattern(), 0, 0, &record->colourExtra, &record->red, &record->green,
              &record->blue);
  } else {
    readColor(raster->fillPattern(), saturatedTrunc((endX + startX) / 2),
              saturatedTrunc((endY + startY) / 2), &record->colourExtra, &record->red,
              &record->green, &record->blue);
  }
  if (appendSegments) {
    record->segmentGroups.push_back(
        SegmentSet::consecutive(firstSegment, segmentCount - firstSegment + 1));
  }
  // The line width in points, as the page shows it, to a millionth of a point: the way
  // through the device's pixels leaves no trace.
  const double width = std::round(state->deviceLineWidth(state->lineWidth) * s * 1e6) / 1e6;
  record->lineWidth = std::isfinite(width) ? std::fabs(width) : 0;
  if (appendSegments) {
    record->source = state->inShading ? kSourceShading : kSourcePaint;
  }
  record->paintKind = state->paintKind;
  record->clip = currentCaptureClip;
  return out.release();
}

//------------------------------------------------------------------------ path slots

void SplashOutputDev::rasterize(SplashVectorPath *devicePath, PathOperation operation) {
  const std::unique_ptr<SplashVectorPath> held(devicePath);
  // What a paint under a soft mask shows is cut from the page as an image region.
  const bool maskedPaint = devicePath && operation != kClipNonZero && operation != kClipEvenOdd &&
                           raster->softMaskLayer() && capturingImages();
  int before[4];
  if (maskedPaint) {
    raster->changedRegion(&before[0], &before[1], &before[2], &before[3]);
    raster->resetChangedRegion();
  }
  if (devicePath) {
    switch (operation) {
    case kStroke:
      raster->strokeVectorPath(devicePath);
      break;
    case kFillNonZero:
    case kFillEvenOdd:
      raster->fillVectorPath(devicePath, operation == kFillEvenOdd);
      break;
    case kClipNonZero:
    case kClipEvenOdd:
      raster->intersectClipPath(devicePath, operation == kClipEvenOdd);
      break;
    }
  }
  if (maskedPaint) {
    captureMaskedPaint(before);
  }
  if (operation != kClipNonZero && operation != kClipEvenOdd) {
    pagePainted = 1;
  }
}

void SplashOutputDev::strokePath(GfxGraphicsState *state) {
  rasterize(buildDevicePath(state, state->path), kStroke);
}

void SplashOutputDev::fillPath(GfxGraphicsState *state) {
  rasterize(buildDevicePath(state, state->path), kFillNonZero);
}

void SplashOutputDev::fillPathEvenOdd(GfxGraphicsState *state) {
  rasterize(buildDevicePath(state, state->path), kFillEvenOdd);
}

void SplashOutputDev::strokePathCapture(GfxGraphicsState *state, PathCaptureRecord *record) {
  record->stroked = true;
  rasterize(buildCapturedPath(state, state->path, record), kStroke);
}

void SplashOutputDev::fillPathCapture(GfxGraphicsState *state, PathCaptureRecord *record) {
  rasterize(buildCapturedPath(state, state->path, record), kFillNonZero);
}

void SplashOutputDev::fillPathEvenOddCapture(GfxGraphicsState *state, PathCaptureRecord *record) {
  rasterize(buildCapturedPath(state, state->path, record), kFillEvenOdd);
}

GfxDrawPath *SplashOutputDev::strokeOutline(GfxGraphicsState *state) {
  PathCaptureRecord scratch;
  scratch.stroked = true;
  const std::unique_ptr<SplashVectorPath> devicePath(
      convertPath(state, state->path, &scratch, false));
  pagePainted = 1;
  if (!devicePath) {
    return new GfxDrawPath();
  }
  // At least a pixel wide, and while capturing a point, the pixel of the pictures.
  const std::unique_ptr<SplashVectorPath> outline(
      raster->strokeOutlinePath(devicePath.get(), shadingPieceSize()));
  return outline ? userSpacePath(outline.get(), state) : nullptr;
}

GfxDrawPath *SplashOutputDev::userSpacePath(const SplashVectorPath *path,
                                            const GfxGraphicsState *state) {
  std::unique_ptr<GfxDrawPath> out(new GfxDrawPath());
  double x, y;
  if (!state->inverseTransform(0, 0, &x, &y)) {
    return out.release();
  }
  auto point = [&](int i, double *ux, double *uy) {
    state->inverseTransform(path->pointAt(i).x, path->pointAt(i).y, ux, uy);
  };
  const int n = path->length();
  for (int i = 0; i < n; ++i) {
    const unsigned char flags = path->flagsAt(i);
    if ((flags & kPointFirst) || !out->hasCurrentPoint()) {
      point(i, &x, &y);
      out->beginSubpath(x, y);
    } else if ((flags & kPointCurve) && i + 2 < n) {
      double x1, y1, x2, y2;
      point(i, &x1, &y1);
      point(i + 1, &x2, &y2);
      point(i + 2, &x, &y);
      out->addCurve(x1, y1, x2, y2, x, y);
      i += 2;
    } else {
      // A line, or the end point of an arc (i + 1 after its centre).
      if ((flags & kPointArcCW) && i + 1 < n) {
        ++i;
      }
      point(i, &x, &y);
      out->addLine(x, y);
    }
    if ((path->flagsAt(i) & kPointLast) && (path->flagsAt(i) & kPointClosed) &&
        out->hasSubpaths()) {
      out->closeSubpath();
    }
  }
  return out.release();
}

void SplashOutputDev::clipPath(GfxGraphicsState *state) {
  std::unique_ptr<SplashVectorPath> devicePath(buildDevicePath(state, state->path));
  recordCaptureClip(devicePath.get(), false);
  rasterize(devicePath.release(), kClipNonZero);
}

void SplashOutputDev::clipPathEvenOdd(GfxGraphicsState *state) {
  std::unique_ptr<SplashVectorPath> devicePath(buildDevicePath(state, state->path));
  recordCaptureClip(devicePath.get(), true);
  rasterize(devicePath.release(), kClipEvenOdd);
}

void SplashOutputDev::recordCaptureClip(const SplashVectorPath *devicePath, bool evenOdd) {
  // A glyph drawn into a cache slot clips its slot, a tile's cells their tile, not the page.
  if (!devicePath || !captureGraphics || drawingOffPage()) {
    return;
  }
  // Clips nested deeper than this are not recorded: every capture's clip is walked when its
  // picture is drawn, and so many clips in one state come only from damaged or hostile files.
  int depth = 0;
  for (const CaptureClip *c = currentCaptureClip.get(); c; c = c->outer.get()) {
    if (++depth >= kMaxCaptureClipDepth) {
      return;
    }
  }
  const double s = captureScale(baseMatrixInverse);
  auto clip = std::make_shared<CaptureClip>();
  clip->outer = currentCaptureClip;
  clip->evenOdd = evenOdd;
  const int n = devicePath->length();
  clip->elements.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i < n; ++i) {
    const unsigned char flags = devicePath->flagsAt(i);
    const SplashPathPoint &p = devicePath->pointAt(i);
    ClipPathElement e;
    e.x[0] = p.x * s;
    e.y[0] = p.y * s;
    if (flags & kPointFirst) {
      e.kind = ClipPathElement::kMove;
    } else if ((flags & kPointCurve) && i + 2 < n) {
      // Two control points, then the end.
      e.kind = ClipPathElement::kCurve;
      for (int k = 1; k <= 2; ++k) {
        e.x[k] = devicePath->pointAt(i + k).x * s;
        e.y[k] = devicePath->pointAt(i + k).y * s;
      }
      i += 2;
    } else {
      // A line, or the end of an arc taken as a line (the rasteriser's paths have none here).
      e.kind = ClipPathElement::kLine;
    }
    clip->elements.push_back(e);
    if ((devicePath->flagsAt(i) & kPointLast) && (devicePath->flagsAt(i) & kPointClosed)) {
      ClipPathElement close;
      close.kind = ClipPathElement::kClose;
      clip->elements.push_back(close);
    }
  }
  clip->computeBox();
  currentCaptureClip = std::move(clip);
}
