// Shadings and pattern fills: "sh", the pattern fill of the painting operators, tiling and
// shading patterns, and the five decompositions of a shading into filled pieces.
//
// Every fill runs in its own saved state. Each decomposition captures one record for the
// whole shading and pushes it once at the end: the axial one adds its stripe outlines itself,
// the others let the device add their rings or pieces.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "base/ErrorReport.h"
#include "fonts/GlobalConfig.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxDrawPath.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxInterpreter.h"
#include "gfx/GfxPattern.h"
#include "gfx/GfxShading.h"
#include "gfx/OutputDev.h"
#include "gfx/SaturatedTrunc.h"
#include "gfx/ShadingTurns.h"
#include "model/PathCaptureRecord.h"

namespace {

const double kPi = 3.14159265358979323846;

// Colours whose components (16.16) all differ by at most this much count as the same.
const long long kCloseColorDelta = 256;

// Entries of the axial split table: the stripe edges lie on a 256-step grid of the axis.
const int kAxialSplits = 256;
// Steps of the radial decomposition between its first and last circle.
const int kRadialSplits = 256;
// How far an extended radial shading may run beyond its circles, in units of the axis.
const double kRadialMaxExtension = 20;

// A piece, stripe or ring is split only while its halves span this many device pieces (see
// OutputDev::shadingPieceSize): a piece ends between one and two device pieces wide, and a
// shading holds no more pieces than the device pieces it covers.
const double kSplitSpan = 2;

// Recursion limits of the subdividing decompositions.
const int kFunctionMaxDepth = 6;
// The depth a piece of a function-based shading that holds a turn of its colour may reach.
const int kFunctionMaxTurnDepth = 24;
// The turns of a function-based shading are looked for on a grid of a point every this many
// device pieces, of at most this many points a side.
const double kTurnMapPitch = 4;
const int kTurnMapMaxPoints = 256;
const int kGouraudMaxDepth = 4;
const int kPatchMaxDepth = 6;

// Device units the window of a decomposition reaches beyond the clip box: the pixels a clip's
// edge touches, and a pixel of the pictures drawn from the capture.
const double kWindowMargin = 4;

// Intervals of a radial shading's range tested for the part of it that reaches the window.
const int kRadialRangeSamples = 1024;
const int kRadialCoarseSamples = 32;
// The finest grid of the radial decomposition: its steps over the range it paints.
const int kRadialMaxSplits = 1 << 14;
// Steps of that grid a device piece spans at least, where the grid is fine enough.
const double kRadialStepsPerPiece = 8;

// Where stripes or rings are cut apart at a turn of the colour, the colour of each side is
// taken this part of the painted range within it: a stitching bound's pieces lie on either
// side of it.
const double kCutInset = 1e-6;

// a x b for matrices applied to row vectors: a point goes through a first, then b.
void concatMatrices(const double *a, const double *b, double *out) {
  double r[6];
  r[0] = a[0] * b[0] + a[1] * b[2];
  r[1] = a[0] * b[1] + a[1] * b[3];
  r[2] = a[2] * b[0] + a[3] * b[2];
  r[3] = a[2] * b[1] + a[3] * b[3];
  r[4] = a[4] * b[0] + a[5] * b[2] + b[4];
  r[5] = a[4] * b[1] + a[5] * b[3] + b[5];
  for (int i = 0; i < 6; ++i) {
    out[i] = r[i];
  }
}

// False when the matrix cannot be inverted (or its inverse is not finite).
bool invertMatrix(const double *m, double *out) {
  const double det = m[0] * m[3] - m[1] * m[2];
  if (det == 0 || !std::isfinite(det)) {
    return false;
  }
  const double inv = 1 / det;
  double r[6] = {m[3] * inv,
                 -m[1] * inv,
                 -m[2] * inv,
                 m[0] * inv,
                 (m[2] * m[5] - m[3] * m[4]) * inv,
                 (m[1] * m[4] - m[0] * m[5]) * inv};
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(r[i])) {
      return false;
    }
    out[i] = r[i];
  }
  return true;
}

// The most a matrix stretches a length: its largest singular value.
double matrixStretch(const double *m) {
  const double f = m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3];
  const double det = m[0] * m[3] - m[1] * m[2];
  return std::sqrt((f + std::sqrt(std::fmax(0.0, f * f - 4 * det * det))) / 2);
}

void transformPoint(const double *m, double x, double y, double *tx, double *ty) {
  *tx = m[0] * x + m[2] * y + m[4];
  *ty = m[1] * x + m[3] * y + m[5];
}

// The matrix m of a pattern space, moved to the cell whose origin lies at (dx, dy) in it.
void cellMatrix(const double *m, double dx, double dy, double *cell) {
  cell[0] = m[0];
  cell[1] = m[1];
  cell[2] = m[2];
  cell[3] = m[3];
  transformPoint(m, dx, dy, &cell[4], &cell[5]);
}

// Every one of the first `count` components differs by at most the close delta.
bool colorsClose(const GfxColorValue &a, const GfxColorValue &b, int count) {
  for (int i = 0; i < count && i < kGfxMaxColorComponents; ++i) {
    if (std::llabs(static_cast<long long>(a.c[i]) - b.c[i]) > kCloseColorDelta) {
      return false;
    }
  }
  return true;
}

// Every component of `c` lies within those of the four colours, give or take what counts as
// close.
bool withinColors(const GfxColorValue &c, const GfxColorValue *four, int count) {
  for (int i = 0; i < count && i < kGfxMaxColorComponents; ++i) {
    long long low = four[0].c[i], high = four[0].c[i];
    for (int k = 1; k < 4; ++k) {
      low = std::min<long long>(low, four[k].c[i]);
      high = std::max<long long>(high, four[k].c[i]);
    }
    if (c.c[i] < low - kCloseColorDelta || c.c[i] > high + kCloseColorDelta) {
      return false;
    }
  }
  return true;
}

// The per-component mean, divided as integers (toward zero).
GfxColorValue averageColor(const GfxColorValue &a, const GfxColorValue &b) {
  GfxColorValue out;
  for (int i = 0; i < kGfxMaxColorComponents; ++i) {
    out.c[i] = static_cast<int>((static_cast<long long>(a.c[i]) + b.c[i]) / 2);
  }
  return out;
}

// The current path and point of a state, kept across a fill that runs in a saved state of
// its own, and put back afterwards (the point too, so that "v" and the text operators go on
// from where the content left them rather than from the last piece the fill drew).
class KeptPath {
public:
  explicit KeptPath(const GfxGraphicsState *state)
      : path(state->path->clone()), currentX(state->currentX), currentY(state->currentY),
        lineStartX(state->lineStartX), lineStartY(state->lineStartY) {}
  ~KeptPath() { delete path; }
  KeptPath(const KeptPath &) = delete;
  KeptPath &operator=(const KeptPath &) = delete;

  GfxDrawPath *copy() const { return path->clone(); }
  void putBack(GfxGraphicsState *state) {
    state->replacePath(path);
    path = nullptr;
    state->currentX = currentX;
    state->currentY = currentY;
    state->lineStartX = lineStartX;
    state->lineStartY = lineStartY;
  }

private:
  GfxDrawPath *path;
  double currentX, currentY, lineStartX, lineStartY;
};

// The closed rectangle of a box (xMin, yMin, xMax, yMax), each corner mapped by m, as the
// state's only path.
void setBoxPath(GfxGraphicsState *state, const double *box, const double *m) {
  const double corners[4][2] = {
      {box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}};
  state->resetPath();
  for (int i = 0; i < 4; ++i) {
    double x, y;
    transformPoint(m, corners[i][0], corners[i][1], &x, &y);
    if (i == 0) {
      state->moveTo(x, y);
    } else {
      state->lineTo(x, y);
    }
  }
  state->closePath();
}

// A captured line segment from (x0, y0) to (x1, y1) in user space: through the CTM into
// device space, then into points.
PathCaptureSegment capturedLine(const GfxGraphicsState *state, double scale, double x0, double y0,
                                double x1, double y1, const PathCaptureRecord &record) {
  PathCaptureSegment segment;
  state->transform(x0, y0, &segment.x0, &segment.y0);
  state->transform(x1, y1, &segment.x1, &segment.y1);
  segment.x0 *= scale;
  segment.y0 *= scale;
  segment.x1 *= scale;
  segment.y1 *= scale;
  segment.colourExtra = record.colourExtra;
  segment.red = record.red;
  segment.green = record.green;
  segment.blue = record.blue;
  segment.kind = kSegmentLine;
  return segment;
}

// The device-space box (xMin, yMin, xMax, yMax) of user-space points through the CTM.
void deviceBox(const GfxGraphicsState *state, const double *x, const double *y, int count,
               double *box) {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  for (int i = 0; i < count; ++i) {
    double dx, dy;
    state->transform(x[i], y[i], &dx, &dy);
    xMin = (i == 0 || dx < xMin) ? dx : xMin;
    xMax = (i == 0 || dx > xMax) ? dx : xMax;
    yMin = (i == 0 || dy < yMin) ? dy : yMin;
    yMax = (i == 0 || dy > yMax) ? dy : yMax;
  }
  box[0] = xMin;
  box[1] = yMin;
  box[2] = xMax;
  box[3] = yMax;
}

// The larger side of a device box; infinity when it is not finite.
double boxExtent(const double *box) {
  const double extent = std::fmax(box[2] - box[0], box[3] - box[1]);
  return std::isfinite(extent) ? extent : HUGE_VAL;
}

// The device box of the box (xa, ya, xb, yb) of a function-based shading's domain, mapped by
// the shading's matrix.
void functionPieceBox(const GfxGraphicsState *state, const double *piece, const double *m,
                      double *box) {
  double x[4], y[4];
  const double corners[4][2] = {
      {piece[0], piece[1]}, {piece[2], piece[1]}, {piece[2], piece[3]}, {piece[0], piece[3]}};
  for (int i = 0; i < 4; ++i) {
    transformPoint(m, corners[i][0], corners[i][1], &x[i], &y[i]);
  }
  deviceBox(state, x, y, 4, box);
}

// The box (xMin, yMin, xMax, yMax) of the four corners of a box mapped by m.
void mappedBox(const double *m, const double *in, double *out) {
  const double corners[4][2] = {{in[0], in[1]}, {in[0], in[3]}, {in[2], in[1]}, {in[2], in[3]}};
  double x[4], y[4];
  for (int i = 0; i < 4; ++i) {
    transformPoint(m, corners[i][0], corners[i][1], &x[i], &y[i]);
  }
  out[0] = std::fmin(std::fmin(x[0], x[1]), std::fmin(x[2], x[3]));
  out[1] = std::fmin(std::fmin(y[0], y[1]), std::fmin(y[2], y[3]));
  out[2] = std::fmax(std::fmax(x[0], x[1]), std::fmax(x[2], x[3]));
  out[3] = std::fmax(std::fmax(y[0], y[1]), std::fmax(y[2], y[3]));
}

struct Point {
  double x, y;
};

// The part of a convex polygon inside the box (xMin, yMin, xMax, yMax), clipped edge by edge
// (Sutherland-Hodgman): a convex polygon again, possibly empty.
void clipPolygonToBox(const std::vector<Point> &in, const double *box, std::vector<Point> *out,
                      std::vector<Point> *scratch) {
  *out = in;
  for (int edge = 0; edge < 4 && !out->empty(); ++edge) {
    // Edges 0 and 1 bound x (below, above), 2 and 3 bound y.
    const bool onX = edge < 2;
    const bool below = edge % 2 == 0;
    const double limit = box[onX ? (below ? 0 : 2) : (below ? 1 : 3)];
    auto inside = [&](const Point &p) {
      const double v = onX ? p.x : p.y;
      return below ? v >= limit : v <= limit;
    };
    scratch->swap(*out);
    out->clear();
    const std::size_t n = scratch->size();
    for (std::size_t i = 0; i < n; ++i) {
      const Point &a = (*scratch)[i];
      const Point &b = (*scratch)[(i + 1) % n];
      const bool aIn = inside(a), bIn = inside(b);
      if (aIn) {
        out->push_back(a);
      }
      if (aIn != bIn) {
        const double av = onX ? a.x : a.y, bv = onX ? b.x : b.y;
        const double f = (limit - av) / (bv - av);
        Point p{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
        (onX ? p.x : p.y) = limit;
        out->push_back(p);
      }
    }
  }
}

} // namespace

//------------------------------------------------------------------------
// "sh" and the pattern fills

void GfxInterpreter::opShFill(PdfObject *args, int) {
  const std::shared_ptr<GfxShading> held = sharedShading(args[0].nameValue());
  GfxShading *shading = held.get();
  if (!shading) {
    return;
  }
  KeptPath keptPath(state);
  pushGraphicsState();
  if (shading->hasBBox) {
    static const double identity[6] = {1, 0, 0, 1, 0, 0};
    setBoxPath(state, shading->bbox, identity);
    state->narrowClipToPath();
    device->clipPath(state);
    state->resetPath();
  }
  const bool grouped = beginShadingGroup();
  state->inShading = 1;
  state->replaceFillSpace(shading->colorSpace->clone());
  device->onFillSpaceChanged(state);
  runShading(shading);
  if (grouped) {
    device->endTransparencyGroup(state);
  }
  popGraphicsState();
  if (grouped) {
    device->paintTransparencyGroup(state);
  }
  keptPath.putBack(state);
  state->inShading = 0;
}

void GfxInterpreter::runShading(GfxShading *shading) {
  const double size = device->shadingPieceSize();
  pieceSize = size > 0 && std::isfinite(size) ? size : 1e30;
  // The pieces of a shading are no rectangle of "re", though one may have come before the
  // shading (a pattern filling "re"): they list no rulings.
  const int wasRect = globalConfig ? globalConfig->lastPathWasRect : 0;
  if (globalConfig) {
    globalConfig->lastPathWasRect = 0;
  }
  // The window: the clip box widened by the margin, or everything when the box is not known
  // (inside a glyph procedure) or not a number.
  const double clip[4] = {state->clipMinX, state->clipMinY, state->clipMaxX, state->clipMaxY};
  const bool known = type3Glyphs == 0 && !std::isnan(clip[0]) && !std::isnan(clip[1]) &&
                     !std::isnan(clip[2]) && !std::isnan(clip[3]);
  windowEmpty = known && (clip[2] < clip[0] || clip[3] < clip[1]);
  for (int i = 0; i < 4; ++i) {
    window[i] = !known ? (i < 2 ? -HUGE_VAL : HUGE_VAL)
                       : clip[i] + (i < 2 ? -kWindowMargin : kWindowMargin);
  }
  switch (shading->shadingType) {
  case 1:
    doFunctionShFill(static_cast<GfxFunctionShading *>(shading));
    break;
  case 2:
    doAxialShFill(static_cast<GfxAxialShading *>(shading));
    break;
  case 3:
    doRadialShFill(static_cast<GfxRadialShading *>(shading));
    break;
  case 4:
  case 5:
    doGouraudTriangleShFill(static_cast<GfxGouraudTriangleShading *>(shading));
    break;
  case 6:
  case 7:
    doPatchMeshShShFill(static_cast<GfxPatchMeshShading *>(shading));
    break;
  default:
    break;
  }
  if (globalConfig) {
    globalConfig->lastPathWasRect = wasRect;
  }
}

void GfxInterpreter::patternFillPath(bool evenOdd) {
  if (!device->wantsNonText() || !state->fillPattern) {
    return;
  }
  switch (state->fillPattern->patternType) {
  case 1:
    paintTilingPattern(static_cast<GfxTilingPattern *>(state->fillPattern), evenOdd);
    break;
  case 2:
    paintShadingPattern(static_cast<GfxShadingPattern *>(state->fillPattern), evenOdd);
    break;
  default:
    reportError(currentPosition(), "Unimplemented pattern type (%d) in fill",
                state->fillPattern->patternType);
    break;
  }
}

void GfxInterpreter::patternFillQuad(const double (*corners)[2]) {
  KeptPath kept(state);
  state->resetPath();
  state->moveTo(corners[0][0], corners[0][1]);
  for (int i = 1; i < 4; ++i) {
    state->lineTo(corners[i][0], corners[i][1]);
  }
  state->closePath();
  patternFillPath(false);
  kept.putBack(state);
}

bool GfxInterpreter::patternStrokePath() {
  if (!state->strokePattern || !state->strokeSpace ||
      state->strokeSpace->kind() != kColorSpacePattern) {
    return false;
  }
  GfxDrawPath *outline = device->strokeOutline(state);
  if (!outline) {
    return false;
  }
  patternFillArea(outline, true);
  return true;
}

void GfxInterpreter::patternFillArea(GfxDrawPath *area, bool strokePaint) {
  KeptPath kept(state);
  pushGraphicsState();
  state->replacePath(area);
  if (strokePaint) {
    state->replaceFillSpace(state->strokeSpace->clone());
    device->onFillSpaceChanged(state);
    state->fillColor = state->strokeColor;
    state->replaceFillPattern(state->strokePattern->clone());
    device->onFillColorChanged(state);
    state->fillOpacity = state->strokeOpacity;
    device->onFillAlphaChanged(state);
    state->fillOverprint = state->strokeOverprint;
    device->onFillOverprintChanged(state);
  }
  // The pieces of an outline are no rectangles of the page, whatever made the path.
  state->outlineFill = 1;
  const int wasRect = globalConfig ? globalConfig->lastPathWasRect : 0;
  if (globalConfig) {
    globalConfig->lastPathWasRect = 0;
  }
  patternFillPath(false);
  if (globalConfig) {
    globalConfig->lastPathWasRect = wasRect;
  }
  popGraphicsState();
  kept.putBack(state);
}

void GfxInterpreter::paintPatternGlyphs(GfxDrawPath *glyphs) {
  std::unique_ptr<GfxDrawPath> held(glyphs);
  const int mode = state->renderMode & 3;
  const bool fillPattern =
      state->fillPattern && state->fillSpace && state->fillSpace->kind() == kColorSpacePattern;
  // A plain fill the device painted with the glyphs.
  bool filled = !fillPattern;
  if ((mode == 0 || mode == 2) && fillPattern) {
    double box[4];
    if (device->beginPatternGlyphFill(state, box)) {
      // The box of the glyphs' coverage, brought into user space.
      const double deviceCorners[4][2] = {
          {box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}};
      double corners[4][2];
      bool inverted = true;
      for (int i = 0; i < 4 && inverted; ++i) {
        inverted = state->inverseTransform(deviceCorners[i][0], deviceCorners[i][1], &corners[i][0],
                                           &corners[i][1]);
      }
      if (inverted) {
        patternFillQuad(corners);
      }
      device->endPatternGlyphFill(state);
      filled = true;
    }
  }
  if (!held) {
    return;
  }
  KeptPath kept(state);
  state->replacePath(held.release());
  if ((mode == 0 || mode == 2) && !filled) {
    patternFillArea(state->path->clone(), false);
  }
  if ((mode == 1 || mode == 2) && !patternStrokePath()) {
    device->strokePath(state);
  }
  kept.putBack(state);
}

// The pattern matrix followed by the base matrix maps pattern space to device space; then the
// inverse CTM brings it into the current user space. False when the CTM cannot be inverted
// (nothing of the pattern could be seen).
bool GfxInterpreter::patternMatrices(const double *patternMatrix, double *toDevice,
                                     double *toUser) {
  double ctmInverse[6];
  if (!invertMatrix(state->ctm, ctmInverse)) {
    return false;
  }
  concatMatrices(patternMatrix, baseMatrix, toDevice);
  concatMatrices(toDevice, ctmInverse, toUser);
  return true;
}

void GfxInterpreter::paintTilingPattern(GfxTilingPattern *pattern, bool evenOdd) {
  double toDevice[6], toUser[6], fromDevice[6];
  if (!patternMatrices(pattern->matrix, toDevice, toUser) || !invertMatrix(toDevice, fromDevice)) {
    return;
  }

  KeptPath kept(state);
  pushGraphicsState();
  // The area filled, clipped to while the fill's colour is still the pattern.
  state->narrowClipToPath();
  if (evenOdd) {
    device->clipPathEvenOdd(state);
  } else {
    device->clipPath(state);
  }
  state->resetPath();
  state->inTilingCell = 1;

  // An uncoloured pattern paints in the colour given with it, in the underlying space.
  GfxColorSpace *underlying = nullptr;
  if (pattern->paintType == 2 && state->fillSpace &&
      state->fillSpace->kind() == kColorSpacePattern) {
    underlying = static_cast<GfxPatternColorSpace *>(state->fillSpace)->underlying;
  }
  if (underlying) {
    GfxColorSpace *fillCopy = underlying->clone();
    GfxColorSpace *strokeCopy = underlying->clone();
    state->replaceFillSpace(fillCopy);
    state->replaceStrokeSpace(strokeCopy);
    device->onFillSpaceChanged(state);
    device->onStrokeSpaceChanged(state);
    state->strokeColor = state->fillColor;
  } else {
    state->replaceFillSpace(new GfxDeviceGrayColorSpace());
    state->replaceStrokeSpace(new GfxDeviceGrayColorSpace());
    device->onFillSpaceChanged(state);
    device->onStrokeSpaceChanged(state);
  }
  state->replaceFillPattern(nullptr);
  device->onFillColorChanged(state);
  state->replaceStrokePattern(nullptr);
  device->onStrokeColorChanged(state);
  // The cells stroke from the default line width, as a page starts, in the cell's space.
  state->lineWidth = 1;
  device->onLineWidthChanged(state);

  if (state->clipMaxX >= state->clipMinX && state->clipMaxY >= state->clipMinY) {
    paintTilingCells(pattern, toDevice, toUser, fromDevice);
  }

  popGraphicsState();
  kept.putBack(state);
}

void GfxInterpreter::paintTilingCells(GfxTilingPattern *pattern, const double *toDevice,
                                      const double *toUser, const double *fromDevice) {
  // The clip box in pattern space.
  const double corners[4][2] = {{state->clipMinX, state->clipMinY},
                                {state->clipMinX, state->clipMaxY},
                                {state->clipMaxX, state->clipMinY},
                                {state->clipMaxX, state->clipMaxY}};
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  for (int i = 0; i < 4; ++i) {
    double x, y;
    transformPoint(fromDevice, corners[i][0], corners[i][1], &x, &y);
    xMin = (i == 0 || x < xMin) ? x : xMin;
    xMax = (i == 0 || x > xMax) ? x : xMax;
    yMin = (i == 0 || y < yMin) ? y : yMin;
    yMax = (i == 0 || y > yMax) ? y : yMax;
  }
  const double xStep = std::fabs(pattern->xStep);
  const double yStep = std::fabs(pattern->yStep);
  const double *box = pattern->bbox;
  const double xi0 = std::floor((xMin - box[0]) / xStep);
  const double xi1 = std::ceil((xMax - box[0]) / xStep);
  const double yi0 = std::floor((yMin - box[1]) / yStep);
  const double yi1 = std::ceil((yMax - box[1]) / yStep);
  const double columns = xi1 - xi0;
  const double rows = yi1 - yi0;
  if (columns == 0 || rows == 0) {
    return;
  }

  // One budget covers a fill and every tiling fill nested in its cells, so that patterns
  // painting with themselves cannot multiply their cells level by level.
  const bool outermost = tilingCellsLeft < 0;
  if (outermost) {
    tilingCellsLeft = kMaxTilingCells;
    tilingLimitReported = false;
  }
  auto runCell = [&](double xi, double yi) {
    double cell[6];
    cellMatrix(toUser, xi * xStep, yi * yStep, cell);
    runForm(&pattern->contentStream, pattern->resourceDict(), cell, box);
  };
  double cells = columns * rows;
  bool done = false, firstRun = false;
  if (!device->fillsTilingPatterns()) {
    if (!device->wantsEveryTilingCell()) {
      // The first cell tells whether the cells show text: without, the others are not needed.
      if (takeTilingCells(1)) {
        const long shown = textShown;
        runCell(xi0, yi0);
        firstRun = true;
        cells -= 1;
        done = textShown == shown || cells == 0;
      } else {
        done = true;
      }
    } else {
      TilingTile tile;
      tile.pattern = pattern;
      for (int i = 0; i < 6; ++i) {
        tile.toDevice[i] = toDevice[i];
      }
      tile.cellCount = cells;
      constexpr double kLimit = 1e9;
      if (std::fabs(xi0) < kLimit && std::fabs(xi1) < kLimit && std::fabs(yi0) < kLimit &&
          std::fabs(yi1) < kLimit) {
        tile.cellX0 = static_cast<int>(xi0);
        tile.cellX1 = static_cast<int>(xi1);
        tile.cellY0 = static_cast<int>(yi0);
        tile.cellY1 = static_cast<int>(yi1);
      }
      const int answer = device->beginTilingFill(state, &tile);
      if (answer == kTilingDrawTile) {
        drawTilingTile(pattern, tile);
        device->endTilingFill(state);
      }
      done = answer == kTilingDrawn || answer == kTilingDrawTile;
    }
  }
  if (!done && takeTilingCells(cells)) {
    if (device->fillsTilingPatterns()) {
      // The device runs the cell one level deeper, as runForm would.
      if (enterNestedContent()) {
        device->fillTilingPattern(state, &pattern->contentStream, pattern->paintType,
                                  pattern->resourceDict(), toDevice, box, saturatedTrunc(xi0),
                                  saturatedTrunc(yi0), saturatedTrunc(xi1), saturatedTrunc(yi1),
                                  xStep, yStep, formDepth);
        leaveNestedContent();
      }
    } else {
      const int columnCount = static_cast<int>(columns);
      const int rowCount = static_cast<int>(rows);
      for (int row = 0; row < rowCount; ++row) {
        for (int column = firstRun && row == 0 ? 1 : 0; column < columnCount; ++column) {
          runCell(xi0 + column, yi0 + row);
        }
      }
    }
  }
  if (outermost) {
    tilingCellsLeft = -1;
  }
}

bool GfxInterpreter::takeTilingCells(double cells) {
  if (!(cells <= tilingCellsLeft)) {
    if (!tilingLimitReported) {
      reportError(currentPosition(), "Too many tiling pattern cells: %.0f asked, %d of %d left",
                  cells, tilingCellsLeft, kMaxTilingCells);
      tilingLimitReported = true;
    }
    return false;
  }
  tilingCellsLeft -= static_cast<int>(cells);
  return true;
}

void GfxInterpreter::drawTilingTile(GfxTilingPattern *pattern, const TilingTile &tile) {
  double ctmInverse[6];
  if (tile.passes <= 0 || !invertMatrix(state->ctm, ctmInverse)) {
    return;
  }
  auto cellsOf = [&tile] {
    return tile.x1 > tile.x0 && tile.y1 > tile.y0
               ? (static_cast<double>(tile.x1) - tile.x0) * (static_cast<double>(tile.y1) - tile.y0)
               : 0.0;
  };
  // The budget is taken for every pass at once; a pass whose cells are not drawn leaves its
  // tile as cleared.
  const double perPass = cellsOf();
  const bool drawn = perPass > 0 && takeTilingCells(perPass * tile.passes);
  const double xStep = std::fabs(pattern->xStep);
  const double yStep = std::fabs(pattern->yStep);
  for (int pass = 0; pass < tile.passes; ++pass) {
    device->beginTilePass(state, pass);
    // The device may have changed the tile for this pass, to no more cells than the first.
    const double cells = cellsOf();
    if (drawn && cells > 0 && cells <= perPass) {
      pushGraphicsState();
      state->clipMinX = 0;
      state->clipMinY = 0;
      state->clipMaxX = tile.width;
      state->clipMaxY = tile.height;
      for (int yi = tile.y0; yi < tile.y1; ++yi) {
        for (int xi = tile.x0; xi < tile.x1; ++xi) {
          // The cell in tile space, brought into the current user space for runForm.
          double cell[6];
          cellMatrix(tile.toTile, xi * xStep, yi * yStep, cell);
          concatMatrices(cell, ctmInverse, cell);
          runForm(&pattern->contentStream, pattern->resourceDict(), cell, pattern->bbox);
        }
      }
      popGraphicsState();
    }
    device->endTilePass(state);
  }
}

bool GfxInterpreter::takeShadingPiece() {
  if (tilingCellsLeft < 0) {
    return true;
  }
  if (tilingCellsLeft == 0) {
    if (!tilingLimitReported) {
      reportError(currentPosition(), "Too many shading pieces in tiling pattern cells");
      tilingLimitReported = true;
    }
    return false;
  }
  --tilingCellsLeft;
  return true;
}

void GfxInterpreter::paintShadingPattern(GfxShadingPattern *pattern, bool evenOdd) {
  double toDevice[6], toUser[6];
  if (!patternMatrices(pattern->matrix, toDevice, toUser)) {
    return;
  }
  GfxShading *shading = pattern->shading.get();

  KeptPath kept(state);
  pushGraphicsState();
  if (shading->hasBBox) {
    // The box is in the shading's space, which is pattern space here.
    setBoxPath(state, shading->bbox, toUser);
    state->narrowClipToPath();
    device->clipPath(state);
    state->replacePath(kept.copy());
  }
  state->narrowClipToPath();
  state->inShading = 1;
  if (evenOdd) {
    device->clipPathEvenOdd(state);
  } else {
    device->clipPath(state);
  }
  const bool grouped = beginShadingGroup();
  state->replaceFillSpace(shading->colorSpace->clone());
  device->onFillSpaceChanged(state);
  if (shading->hasBackground) {
    state->fillColor = shading->background;
    device->onFillColorChanged(state);
    device->fillPath(state);
  }
  state->resetPath();
  state->multiplyCtm(toUser[0], toUser[1], toUser[2], toUser[3], toUser[4], toUser[5]);
  device->onCtmChanged(state, toUser[0], toUser[1], toUser[2], toUser[3], toUser[4], toUser[5]);
  runShading(shading);
  state->inShading = 0;
  if (grouped) {
    device->endTransparencyGroup(state);
  }
  popGraphicsState();
  if (grouped) {
    device->paintTransparencyGroup(state);
  }
  kept.putBack(state);
}

//------------------------------------------------------------------------
// Shadings painted piece by piece

bool GfxInterpreter::meetsWindow(const double *box) const {
  if (windowEmpty) {
    return false;
  }
  // A box that is not a number cannot be placed: it is kept.
  if (std::isnan(box[0]) || std::isnan(box[1]) || std::isnan(box[2]) || std::isnan(box[3])) {
    return true;
  }
  return box[0] <= window[2] && box[2] >= window[0] && box[1] <= window[3] &&
         box[3] >= window[1];
}

template <typename Paint> void GfxInterpreter::paintShadingPieces(Paint paint) {
  if (!device->captureGraphics || shadingPieces) {
    paint();
    return;
  }
  // The pieces grow in lists kept for the page, so that they keep their room from one shading
  // to the next; the page's capture gets exact copies of them.
  PathCaptureRecord record;
  record.segments.swap(pieceSegments);
  record.segmentGroups.swap(pieceGroups);
  record.shadingPieces = true;
  shadingPieces = &record;
  shadingPieceCount = 0;
  state->paintKind = kPaintFill;
  paint();
  shadingPieces = nullptr;
  if (shadingPieceCount > 0) {
    PathCaptureRecord captured = std::move(record);
    record.segments.swap(captured.segments);
    record.segmentGroups.swap(captured.segmentGroups);
    captured.segments.assign(record.segments.begin(), record.segments.end());
    captured.segmentGroups.assign(std::make_move_iterator(record.segmentGroups.begin()),
                                  std::make_move_iterator(record.segmentGroups.end()));
    pushCaptureRecord(&captured);
  }
  // Room past this is given back: one huge shading does not hold it for the rest of the page.
  if (record.segments.capacity() <= kMaxKeptPieceSegments) {
    record.segments.clear();
    record.segmentGroups.clear();
    pieceSegments.swap(record.segments);
    pieceGroups.swap(record.segmentGroups);
  }
  state->paintKind = kPaintNone;
}

void GfxInterpreter::fillShadingPiece() {
  if (shadingPieces && capturePiece()) {
    device->fillPathCapture(state, shadingPieces);
    ++shadingPieceCount;
  } else {
    device->fillPath(state);
  }
}

void GfxInterpreter::pushShadingRecord(PathCaptureRecord *record) {
  // A shading's record grew piece by piece; the page keeps it without the room left over.
  record->segments.shrink_to_fit();
  record->segmentGroups.shrink_to_fit();
  pushCaptureRecord(record);
}

bool GfxInterpreter::capturePiece() {
  if (!device->captureGraphics) {
    return false;
  }
  if (capturedPieces >= kMaxCapturedPieces) {
    if (!pieceLimitReported) {
      reportError(currentPosition(),
                  "Too many shading pieces on the page: those after the first %ld are not "
                  "captured",
                  kMaxCapturedPieces);
      pieceLimitReported = true;
    }
    return false;
  }
  ++capturedPieces;
  return true;
}

//------------------------------------------------------------------------
// Function-based shadings

void GfxInterpreter::doFunctionShFill(GfxFunctionShading *shading) {
  if (device->fillsShadings()) {
    device->fillFunctionShading(state, shading);
    return;
  }
  const double xa = shading->x0, ya = shading->y0, xb = shading->x1, yb = shading->y1;
  const GfxColorValue corners[4] = {shading->colorAt(xa, ya), shading->colorAt(xa, yb),
                                    shading->colorAt(xb, ya), shading->colorAt(xb, yb)};
  const std::unique_ptr<ColorTurnMap> turns = functionTurnMap(shading);
  paintShadingPieces(
      [&] { subdivideFunctionShading(shading, xa, ya, xb, yb, corners, 0, turns.get()); });
}

std::unique_ptr<ColorTurnMap> GfxInterpreter::functionTurnMap(GfxFunctionShading *shading) {
  // The domain to the device, and the part of the domain the window shows.
  double toDevice[6];
  concatMatrices(shading->matrix, state->ctm, toDevice);
  double box[4] = {std::fmin(shading->x0, shading->x1), std::fmin(shading->y0, shading->y1),
                   std::fmax(shading->x0, shading->x1), std::fmax(shading->y0, shading->y1)};
  double fromDevice[6], shown[4];
  if (std::isfinite(window[0]) && std::isfinite(window[1]) && std::isfinite(window[2]) &&
      std::isfinite(window[3]) && invertMatrix(toDevice, fromDevice)) {
    mappedBox(fromDevice, window, shown);
    box[0] = std::fmax(box[0], shown[0]);
    box[1] = std::fmax(box[1], shown[1]);
    box[2] = std::fmin(box[2], shown[2]);
    box[3] = std::fmin(box[3], shown[3]);
  }
  if (!(box[0] < box[2] && box[1] < box[3]) || !std::isfinite(box[2] - box[0]) ||
      !std::isfinite(box[3] - box[1])) {
    return nullptr;
  }
  // A grid point every kTurnMapPitch device pieces along each side of the domain.
  auto points = [&](double dx, double dy, double length) {
    const double n = std::hypot(dx, dy) * length / (kTurnMapPitch * pieceSize);
    return !(n >= 1) ? 2 : n >= kTurnMapMaxPoints ? kTurnMapMaxPoints : static_cast<int>(n) + 2;
  };
  const int nx = points(toDevice[0], toDevice[1], box[2] - box[0]);
  const int ny = points(toDevice[2], toDevice[3], box[3] - box[1]);
  std::unique_ptr<ColorTurnMap> map(new ColorTurnMap(shading->functions, shading->functionCount,
                                                     shading->colorSpace->componentCount(), box,
                                                     nx, ny));
  if (map->empty()) {
    map.reset();
  }
  return map;
}

// corners: the colours at (xa, ya), (xa, yb), (xb, ya), (xb, yb).
void GfxInterpreter::subdivideFunctionShading(GfxFunctionShading *shading, double xa, double ya,
                                              double xb, double yb, const GfxColorValue *corners,
                                              int depth, const ColorTurnMap *turns) {
  const double box[4] = {xa, ya, xb, yb};
  double onDevice[4];
  functionPieceBox(state, box, shading->matrix, onDevice);
  if (!meetsWindow(onDevice) || !takeShadingPiece()) {
    return;
  }
  const int count = shading->colorSpace->componentCount();
  const double xM = (xa + xb) / 2;
  const double yM = (ya + yb) / 2;
  const bool small = depth > 0 && boxExtent(onDevice) < kSplitSpan * pieceSize;
  // A piece that may hold a turn of the colour is split past the depth limit, until it is as
  // small as the device shows.
  const bool turning = turns && depth < kFunctionMaxTurnDepth && turns->turnsWithin(xa, ya, xb, yb);
  if ((depth >= kFunctionMaxDepth && !turning) || small) {
    fillFunctionPiece(shading->colorAt(xM, yM), box, shading->matrix);
    return;
  }
  const bool close =
      colorsClose(corners[0], corners[1], count) && colorsClose(corners[1], corners[2], count) &&
      colorsClose(corners[2], corners[3], count) && colorsClose(corners[3], corners[0], count);
  const GfxColorValue left = shading->colorAt(xa, yM);
  const GfxColorValue right = shading->colorAt(xb, yM);
  const GfxColorValue bottom = shading->colorAt(xM, ya);
  const GfxColorValue top = shading->colorAt(xM, yb);
  const GfxColorValue centre = shading->colorAt(xM, yM);
  // Close corners alone can hide a pattern whose cells line up with the pieces (a checkerboard
  // sampled only at its cells' corners): a midpoint beyond the corners' colours splits the
  // piece as well.
  const bool flat = close && withinColors(left, corners, count) &&
                    withinColors(right, corners, count) && withinColors(bottom, corners, count) &&
                    withinColors(top, corners, count) && withinColors(centre, corners, count);
  if (flat && depth > 0 && !turning) {
    fillFunctionPiece(centre, box, shading->matrix);
    return;
  }
  const GfxColorValue q0[4] = {corners[0], left, bottom, centre};
  const GfxColorValue q1[4] = {left, corners[1], centre, top};
  const GfxColorValue q2[4] = {bottom, centre, corners[2], right};
  const GfxColorValue q3[4] = {centre, top, right, corners[3]};
  subdivideFunctionShading(shading, xa, ya, xM, yM, q0, depth + 1, turns);
  subdivideFunctionShading(shading, xa, yM, xM, yb, q1, depth + 1, turns);
  subdivideFunctionShading(shading, xM, ya, xb, yM, q2, depth + 1, turns);
  subdivideFunctionShading(shading, xM, yM, xb, yb, q3, depth + 1, turns);
}

// One piece of a function-based shading: the box (xa, ya, xb, yb) of its domain, mapped by the
// shading's matrix, filled in `color`.
void GfxInterpreter::fillFunctionPiece(const GfxColorValue &color, const double *box,
                                       const double *matrix) {
  state->fillColor = color;
  device->onFillColorChanged(state);
  setBoxPath(state, box, matrix);
  fillShadingPiece();
  state->resetPath();
}

//------------------------------------------------------------------------
// Axial shadings

void GfxInterpreter::doAxialShFill(GfxAxialShading *shading) {
  if (device->fillsShadings()) {
    device->fillAxialShading(state, shading);
    return;
  }
  double xMin, yMin, xMax, yMax;
  state->clipBoxInUserSpace(&xMin, &yMin, &xMax, &yMax);
  const double x0 = shading->x0, y0 = shading->y0;
  const double dx = shading->x1 - x0, dy = shading->y1 - y0;
  // An axis without length gives no direction to shade along.
  if (std::fabs(dx) < 0.001 && std::fabs(dy) < 0.001) {
    return;
  }

  // The range of the axis parameter over the clip box: at the box's corners on the device,
  // each brought into user space (the box of those points in user space reaches further under
  // a turned or skewed matrix), or at the user-space box's when the CTM cannot be inverted.
  const double length2 = dx * dx + dy * dy;
  double corners[4][2] = {{xMin, yMin}, {xMin, yMax}, {xMax, yMin}, {xMax, yMax}};
  double ctmInverse[6];
  if (invertMatrix(state->ctm, ctmInverse)) {
    const double onDevice[4][2] = {{state->clipMinX, state->clipMinY},
                                   {state->clipMinX, state->clipMaxY},
                                   {state->clipMaxX, state->clipMinY},
                                   {state->clipMaxX, state->clipMaxY}};
    for (int i = 0; i < 4; ++i) {
      transformPoint(ctmInverse, onDevice[i][0], onDevice[i][1], &corners[i][0], &corners[i][1]);
    }
  }
  double tMin = 0, tMax = 0;
  for (int i = 0; i < 4; ++i) {
    const double t = ((corners[i][0] - x0) * dx + (corners[i][1] - y0) * dy) / length2;
    tMin = (i == 0 || t < tMin) ? t : tMin;
    tMax = (i == 0 || t > tMax) ? t : tMax;
  }
  if (tMin < 0 && !shading->extendStart) {
    tMin = 0;
  }
  if (tMax > 1 && !shading->extendEnd) {
    tMax = 1;
  }
  // The clip lies wholly beyond an end that is not extended: nothing of the shading shows.
  if (!(tMin <= tMax)) {
    return;
  }

  const double t0 = shading->t0, t1 = shading->t1;
  auto colorAt = [&](double s) {
    return shading->colorAt(s < 0 ? t0 : s > 1 ? t1 : t0 + (t1 - t0) * s);
  };
  // The stripe edge across the clip box at parameter s, from (px, py) to (qx, qy).
  auto edgeAt = [&](double s, double *px, double *py, double *qx, double *qy) {
    const double tx = x0 + s * dx, ty = y0 + s * dy;
    double sMin, sMax;
    if (std::fabs(dx) < 0.001) {
      sMin = (xMin - tx) / -dy;
      sMax = (xMax - tx) / -dy;
    } else if (std::fabs(dy) < 0.001) {
      sMin = (yMin - ty) / dx;
      sMax = (yMax - ty) / dx;
    } else {
      double v[4] = {(yMin - ty) / dx, (yMax - ty) / dx, (xMin - tx) / -dy, (xMax - tx) / -dy};
      for (int a = 1; a < 4; ++a) {
        for (int b = a; b > 0 && v[b] < v[b - 1]; --b) {
          std::swap(v[b], v[b - 1]);
        }
      }
      sMin = v[1];
      sMax = v[2];
    }
    if (sMin > sMax) {
      std::swap(sMin, sMax);
    }
    *px = tx - sMin * dy;
    *py = ty + sMin * dx;
    *qx = tx - sMax * dy;
    *qy = ty + sMax * dx;
  };

  const int count = shading->colorSpace->componentCount();
  const double scale = globalConfig ? globalConfig->deviceToPointScale : 1;
  // Device length of a unit of the axis parameter: there are no more stripes than the device
  // pieces the axis spans.
  const double *ctm = state->ctm;
  const double axisLength = std::hypot(ctm[0] * dx + ctm[2] * dy, ctm[1] * dx + ctm[3] * dy);

  // The stripes are cut apart where the colour turns back, each run between two turns on a
  // split table of its own: halving a stripe until its ends' colours are close finds what
  // lies between them only where the colour runs one way. The extensions (of one colour) are
  // then cut off too, so that the first and last runs keep their tables however far the
  // extensions reach; one narrower than a device piece (an end of the axis on the clip's edge,
  // give or take a rounding) stays with its run.
  std::vector<double> cuts;
  const double sLow = std::fmax(tMin, 0.0), sHigh = std::fmin(tMax, 1.0);
  if (sLow < sHigh && t1 != t0 && std::isfinite(t1 - t0)) {
    const double ta = t0 + (t1 - t0) * sLow, tb = t0 + (t1 - t0) * sHigh;
    for (double t : colorTurns(shading->functions, shading->functionCount, count,
                               std::fmin(ta, tb), std::fmax(ta, tb),
                               pieceSize / axisLength * std::fabs(t1 - t0))) {
      cuts.push_back((t - t0) / (t1 - t0));
    }
  }
  if (!cuts.empty()) {
    for (double end : {0.0, 1.0}) {
      const double beyond = end == 0 ? end - tMin : tMax - end;
      if (tMin < end && end < tMax && beyond * axisLength >= pieceSize) {
        cuts.push_back(end);
      }
    }
  }
  std::sort(cuts.begin(), cuts.end());

  PathCaptureRecord record;
  state->paintKind = kPaintEvenOddFill;
  record.source = kSourceInterpreterSegments;
  // A tiling fill's budget, or the page's capture, may be spent before the first stripe: then
  // nothing is captured.
  bool captured = false;
  bool more = true;
  double ta[kAxialSplits + 1];
  int next[kAxialSplits + 1];
  // The stripes from sa to sb; the colour at an end that is a cut is taken just within.
  auto paintStripes = [&](double sa, double sb, bool cutBefore, bool cutAfter) {
    const double inset = (tMax - tMin) * kCutInset;
    auto colorWithin = [&](double s) {
      return colorAt(cutBefore && s <= sa ? sa + inset : cutAfter && s >= sb ? sb - inset : s);
    };
    ta[0] = sa;
    ta[kAxialSplits / 2] = (sa + sb) / 2;
    ta[kAxialSplits] = sb;
    // A run between cuts too thin to split is one stripe.
    const bool thin = !cuts.empty() && (sb - sa) * axisLength < kSplitSpan * pieceSize;
    next[0] = thin ? kAxialSplits : kAxialSplits / 2;
    next[kAxialSplits / 2] = kAxialSplits;
    GfxColorValue c0 = colorWithin(sa);
    double p0x, p0y, q0x, q0y;
    edgeAt(sa, &p0x, &p0y, &q0x, &q0y);
    int i = 0;
    while (i < kAxialSplits && (more = takeShadingPiece())) {
      // Halve the stripe until its far colour is close to its near one.
      int j = next[i];
      GfxColorValue c1;
      for (;;) {
        c1 = colorWithin(ta[j]);
        if (j <= i + 1 || colorsClose(c1, c0, count) ||
            (ta[j] - ta[i]) * axisLength < kSplitSpan * pieceSize) {
          break;
        }
        const int k = (i + j) / 2;
        ta[k] = (ta[i] + ta[j]) / 2;
        next[i] = k;
        next[k] = j;
        j = k;
      }
      state->fillColor = averageColor(c0, c1);
      device->onFillColorChanged(state);
      double p1x, p1y, q1x, q1y;
      edgeAt(ta[j], &p1x, &p1y, &q1x, &q1y);
      state->moveTo(p0x, p0y);
      state->lineTo(q0x, q0y);
      state->lineTo(q1x, q1y);
      state->lineTo(p1x, p1y);
      state->closePath();
      if (!device->captureGraphics || capturePiece()) {
        captured = true;
        device->fillPathCapture(state, &record);
        const int n = static_cast<int>(record.segments.size());
        record.segmentGroups.push_back({n + 1, n + 2, n + 3, n + 4});
        record.segments.push_back(capturedLine(state, scale, p0x, p0y, q0x, q0y, record));
        record.segments.push_back(capturedLine(state, scale, q0x, q0y, q1x, q1y, record));
        record.segments.push_back(capturedLine(state, scale, q1x, q1y, p1x, p1y, record));
        record.segments.push_back(capturedLine(state, scale, p1x, p1y, p0x, p0y, record));
      } else {
        device->fillPath(state);
      }

      state->resetPath();
      p0x = p1x;
      p0y = p1y;
      q0x = q1x;
      q0y = q1y;
      c0 = c1;
      i = next[i];
    }
  };
  double from = tMin;
  for (std::size_t k = 0; k <= cuts.size() && more; ++k) {
    const double to = k < cuts.size() ? cuts[k] : tMax;
    paintStripes(from, to, k > 0, k < cuts.size());
    from = to;
  }
  if (captured) {
    pushShadingRecord(&record);
  }
  state->paintKind = kPaintNone;
}

//------------------------------------------------------------------------
// Radial shadings

void GfxInterpreter::doRadialShFill(GfxRadialShading *shading) {
  if (device->fillsShadings()) {
    device->fillRadialShading(state, shading);
    return;
  }
  const double x0 = shading->x0, y0 = shading->y0, r0 = shading->r0;
  const double x1 = shading->x1, y1 = shading->y1, r1 = shading->r1;
  const double t0 = shading->t0, t1 = shading->t1;

  // Distance from a point to the farthest corner of the clip box.
  double xMin, yMin, xMax, yMax;
  state->clipBoxInUserSpace(&xMin, &yMin, &xMax, &yMax);
  auto farthest = [&](double x, double y) {
    const double ddx = std::fmax((xMin - x) * (xMin - x), (xMax - x) * (xMax - x));
    const double ddy = std::fmax((yMin - y) * (yMin - y), (yMax - y) * (yMax - y));
    return std::sqrt(ddx + ddy);
  };

  // The range of s, where s = 0 is the first circle and 1 the second. With equal radii an
  // extension would run along a tube and is left out, at either end. A growing extension runs
  // until its circle holds the clip box: a circle s steps beyond an end lies within the
  // distance from that end's centre plus s times the centres' shift, so it holds the box once
  // its radius grows past that (never when the radius grows no faster than the centre moves).
  const double shift = std::hypot(x1 - x0, y1 - y0);
  double sMin = 0, sMax = 1;
  if (shading->extendStart) {
    if (r0 < r1) {
      sMin = -r0 / (r1 - r0);
    } else if (r0 > r1) {
      const double grow = r0 - r1;
      sMin = grow > shift ? -(farthest(x0, y0) - r0) / (grow - shift) : -kRadialMaxExtension;
      sMin = sMin > 0 ? 0 : sMin < -kRadialMaxExtension ? -kRadialMaxExtension : sMin;
    }
  }
  if (shading->extendEnd) {
    if (r1 < r0) {
      sMax = -r0 / (r1 - r0);
    } else if (r1 > r0) {
      const double grow = r1 - r0;
      sMax = grow > shift ? (farthest(x1, y1) - r0 - shift) / (grow - shift) : kRadialMaxExtension;
      sMax = sMax < 1 ? 1 : sMax > kRadialMaxExtension ? kRadialMaxExtension : sMax;
    }
  }
  if (!std::isfinite(sMin) || !std::isfinite(sMax)) {
    return;
  }

  if (windowEmpty) {
    return;
  }

  // Points per circle, enough for the circle's size on the device.
  const double *ctm = state->ctm;
  const double ctmScale = std::fmax(std::fmax(std::fabs(ctm[0]), std::fabs(ctm[1])),
                                    std::fmax(std::fabs(ctm[2]), std::fabs(ctm[3])));
  const double size = ctmScale * std::fmax(r0, r1);
  int steps = 3;
  if (size >= 1) {
    const double v = kPi / std::acos(1 - 0.1 / size);
    steps = v >= 200 ? 200 : v >= 3 ? static_cast<int>(v) : 3;
  }
  std::vector<double> cosines(static_cast<std::size_t>(steps)), sines(cosines.size());
  for (int q = 0; q < steps; ++q) {
    const double angle = 2 * kPi * q / steps;
    cosines[q] = q == 0 ? 1 : std::cos(angle);
    sines[q] = q == 0 ? 0 : std::sin(angle);
  }
  // A circle's polygon holds the circle of this part of its radius.
  const double inner = std::cos(kPi / steps);

  const double tLow = std::fmin(t0, t1), tHigh = std::fmax(t0, t1);
  struct Circle {
    double x, y, r;
    GfxColorValue color;
  };
  // The circle at s, with the colour at s, or at colorS when that is a number.
  auto circleAt = [&](double s, bool colored = true, double colorS = NAN) {
    Circle c{x0 + s * (x1 - x0), y0 + s * (y1 - y0), r0 + s * (r1 - r0), GfxColorValue()};
    if (colored) {
      double t = t0 + (std::isnan(colorS) ? s : colorS) * (t1 - t0);
      t = t < tLow ? tLow : t > tHigh ? tHigh : t;
      c.color = shading->colorAt(t);
    }
    return c;
  };

  // The window in the shading's space, when it is known: only the rings that reach it are
  // painted, each circle cut to it.
  double box[4] = {-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
  double ctmInverse[6];
  if (invertMatrix(ctm, ctmInverse)) {
    mappedBox(ctmInverse, window, box);
  }
  const bool boxed = std::isfinite(box[0]) && std::isfinite(box[1]) && std::isfinite(box[2]) &&
                     std::isfinite(box[3]);
  // How a circle lies to the box: 0 apart from it (by more than `gap`), 1 across it, 2 around
  // it (its polygon holds the whole box).
  auto placeOf = [&](const Circle &c, double gap) {
    const double r = std::fabs(c.r);
    const double dx = std::fmax(std::fmax(box[0] - c.x, c.x - box[2]), 0.0);
    const double dy = std::fmax(std::fmax(box[1] - c.y, c.y - box[3]), 0.0);
    if (dx * dx + dy * dy > (r + gap) * (r + gap)) {
      return 0;
    }
    const double fx = std::fmax(std::fabs(box[0] - c.x), std::fabs(box[2] - c.x));
    const double fy = std::fmax(std::fabs(box[1] - c.y), std::fabs(box[3] - c.y));
    return fx * fx + fy * fy <= r * inner * r * inner ? 2 : 1;
  };
  // A ring's width is at most the change of radius plus the shift of its centre.
  auto ringWidth = [](const Circle &a, const Circle &b) {
    return std::fabs(b.r - a.r) + std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
  };

  // The part of the range whose rings reach the box, on a grid of kRadialRangeSamples steps.
  // Every circle between two others lies within the width of the ring they bound from either,
  // and holds what both their polygons hold; so a ring whose first circle is farther from the
  // box than its width, or whose circles both hold it, has no circle across the box. The grid
  // is searched coarsely first, then step by step within the first and the last coarse ring
  // that may reach the box.
  double sLow = sMin, sHigh = sMax;
  if (boxed) {
    auto sAt = [&](int k) {
      return k <= 0 ? sMin
                    : k >= kRadialRangeSamples
                          ? sMax
                          : sMin + (sMax - sMin) * k / static_cast<double>(kRadialRangeSamples);
    };
    auto mayReach = [&](int from, int to) {
      const Circle a = circleAt(sAt(from), false), b = circleAt(sAt(to), false);
      const double width = ringWidth(a, b);
      const int pa = placeOf(a, width), pb = placeOf(b, width);
      return !(pa == 0 || pb == 0 || (pa == 2 && pb == 2));
    };
    const int coarse = kRadialRangeSamples / kRadialCoarseSamples;
    int first = -1, last = -1;
    for (int k = 0; k < kRadialRangeSamples; k += coarse) {
      if (mayReach(k, k + coarse)) {
        first = first < 0 ? k : first;
        last = k;
      }
    }
    if (first < 0) {
      return;
    }
    int low = first, high = last + coarse;
    for (int k = first; k < first + coarse && !mayReach(k, k + 1); ++k) {
      low = k + 1;
    }
    for (int k = last + coarse; k > last && !mayReach(k - 1, k); --k) {
      high = k - 1;
    }
    if (low >= high) {
      // The fine steps of one coarse ring can all miss what the coarse test could not rule out.
      low = first;
      high = last + coarse;
    }
    sLow = sAt(low);
    sHigh = sAt(high);
  }

  // The grid of steps over that range, and the widest ring taken whatever its colours, in
  // steps. The pictures drawn from the capture take rings of one to two of their pixels on a
  // grid of 256 steps. A page image takes rings of at most a pixel where the colour changes:
  // the grid is made fine enough that such a ring ends within an eighth of a pixel short of one.
  //
  // Circles nest (each holds the one before it) when the centre moves no further than the
  // radius grows, and a ring is the area between its two circles. Otherwise the area between
  // two circles apart is not what the circles between them sweep (the region of a cone, or of
  // a focus outside the circles, would show only their two discs): rings are then cut thin
  // whatever their colours, on a grid fine enough for the capture's too.
  const bool nested = shift <= std::fabs(r1 - r0);
  const bool fine = !device->captureGraphics;
  // Device width of a unit of s at most.
  const double unitWidth = matrixStretch(ctm) * (std::fabs(r1 - r0) + shift);
  const double finestStep = fine ? pieceSize / kRadialStepsPerPiece : nested ? HUGE_VAL : pieceSize;
  int splits = kRadialSplits;
  int widestThin = 0;
  // The grid of the rings from sa to sb. The capture's nested rings keep the steps of one
  // grid of 256 over the part of the range where the colour changes (the extensions beyond the
  // circles have one colour), each run between two turns its part of them.
  const double changing = std::fmin(sHigh, 1.0) - std::fmax(sLow, 0.0);
  auto setGrid = [&](double sa, double sb) {
    const double rangeWidth = unitWidth * (sb - sa);
    const double share = std::ceil(kRadialSplits * (sb - sa) / changing);
    splits = fine || !nested || !(share < kRadialSplits) ? kRadialSplits
             : share >= 1                                 ? static_cast<int>(share)
                                                          : 1;
    while (splits < kRadialMaxSplits && std::isfinite(rangeWidth) &&
           rangeWidth / splits > finestStep) {
      splits *= 2;
    }
    if (fine) {
      const double fit = std::floor(pieceSize / (rangeWidth / splits));
      widestThin = !(fit >= 1) ? 1 : fit >= splits ? splits : static_cast<int>(fit);
    }
  };
  auto thinRing = [&](const Circle &a, const Circle &b, int ringSteps) {
    return fine ? ringSteps <= widestThin : ringWidth(a, b) * ctmScale < kSplitSpan * pieceSize;
  };

  // The circle's polygon, cut to the box when it reaches beyond it, as a closed subpath of
  // the current path; nothing when it keeps no area.
  std::vector<Point> polygon, cut, scratch;
  const double step = 2 * kPi / steps;
  auto addCircle = [&](const Circle &c) {
    polygon.clear();
    const double r = std::fabs(c.r);
    const bool within =
        !boxed || (c.x - r >= box[0] && c.x + r <= box[2] && c.y - r >= box[1] &&
                   c.y + r <= box[3]);
    // A box seen from outside the circle's centre within a quarter turn lies in the wedge
    // of the polygon's points around it: the polygon within that wedge (its points there and
    // the centre) meets the box where the whole polygon does, at a few points' cost.
    int first = 0, last = -1;
    if (!within && c.r > 0 &&
        (c.x < box[0] || c.x > box[2] || c.y < box[1] || c.y > box[3])) {
      const double towards = std::atan2((box[1] + box[3]) / 2 - c.y, (box[0] + box[2]) / 2 - c.x);
      double low = 0, high = 0;
      for (int k = 0; k < 4; ++k) {
        double d = std::atan2(box[k < 2 ? 1 : 3] - c.y, box[k % 2 == 0 ? 0 : 2] - c.x) - towards;
        d = d > kPi ? d - 2 * kPi : d < -kPi ? d + 2 * kPi : d;
        low = std::fmin(low, d);
        high = std::fmax(high, d);
      }
      if (high - low <= kPi / 2) {
        first = static_cast<int>(std::floor((towards + low) / step));
        last = static_cast<int>(std::ceil((towards + high) / step));
      }
    }
    if (last >= first) {
      polygon.push_back({c.x, c.y});
      for (int q = first; q <= last; ++q) {
        const int k = ((q % steps) + steps) % steps;
        polygon.push_back({c.x + c.r * cosines[k], c.y + c.r * sines[k]});
      }
    } else {
      for (int q = 0; q < steps; ++q) {
        polygon.push_back({c.x + c.r * cosines[q], c.y + c.r * sines[q]});
      }
    }
    const std::vector<Point> *shape = &polygon;
    if (!within) {
      clipPolygonToBox(polygon, box, &cut, &scratch);
      if (cut.size() < 3) {
        return;
      }
      shape = &cut;
    }
    state->moveTo((*shape)[0].x, (*shape)[0].y);
    for (std::size_t q = 1; q < shape->size(); ++q) {
      state->lineTo((*shape)[q].x, (*shape)[q].y);
    }
    state->closePath();
  };

  // The rings are cut apart where the colour turns back, each run between two turns on a grid
  // of its own (see doAxialShFill).
  const int count = shading->colorSpace->componentCount();
  std::vector<double> cuts;
  if (t1 != t0 && std::isfinite(t1 - t0)) {
    const double ta = std::fmin(std::fmax(t0 + (t1 - t0) * sLow, tLow), tHigh);
    const double tb = std::fmin(std::fmax(t0 + (t1 - t0) * sHigh, tLow), tHigh);
    for (double t : colorTurns(shading->functions, shading->functionCount, count,
                               std::fmin(ta, tb), std::fmax(ta, tb),
                               pieceSize / unitWidth * std::fabs(t1 - t0))) {
      const double cutAt = (t - t0) / (t1 - t0);
      if (cutAt > sLow && cutAt < sHigh) {
        cuts.push_back(cutAt);
      }
    }
    std::sort(cuts.begin(), cuts.end());
  }

  PathCaptureRecord record;
  state->paintKind = kPaintEvenOddFill;
  bool captured = false;
  bool more = true;
  // The rings from sa to sb; the colour at an end that is a cut is taken just within.
  auto paintRings = [&](double sa, double sb, bool cutBefore, bool cutAfter) {
    setGrid(sa, sb);
    const double inset = (sHigh - sLow) * kCutInset;
    auto stepCircle = [&](int k) {
      if (k >= splits) {
        return circleAt(sb, true, cutAfter ? sb - inset : NAN);
      }
      return circleAt(sa + (static_cast<double>(k) / splits) * (sb - sa));
    };
    int ia = 0;
    Circle a = circleAt(sa, true, cutBefore ? sa + inset : NAN);
    while (ia < splits && (more = takeShadingPiece())) {
      // From the last circle down, the ring is halved until its colours are close (the ring
      // to the last circle is always halved once) or it is thin; a page image's ring is not
      // cut thinner than its widest thin ring. Colours close at both circles must be close in
      // the middle too, or a colour that comes back (bands repeated) would fill the rings
      // between.
      int ib = splits;
      Circle b = stepCircle(splits);
      while (ib - ia > 1) {
        if (thinRing(a, b, ib - ia)) {
          break;
        }
        const int mid = (ia + ib) / 2;
        const Circle m = stepCircle(mid);
        if (ib < splits && nested && colorsClose(b.color, a.color, count) &&
            colorsClose(m.color, a.color, count)) {
          break;
        }
        ib = fine ? std::max(mid, ia + widestThin) : mid;
        b = ib == mid ? m : stepCircle(ib);
      }
      // A ring whose circles both lie apart from the box, or both around it, paints nothing
      // there.
      const int pa = boxed ? placeOf(a, 0) : 1, pb = boxed ? placeOf(b, 0) : 1;
      if (!((pa == 0 && pb == 0) || (pa == 2 && pb == 2))) {
        state->fillColor = averageColor(a.color, b.color);
        device->onFillColorChanged(state);
        addCircle(a);
        addCircle(b);
        if (state->path->subpathCount() > 0) {
          if (!device->captureGraphics || capturePiece()) {
            captured = true;
            device->fillPathEvenOddCapture(state, &record);
          } else {
            device->fillPathEvenOdd(state);
          }
        }
        state->resetPath();
      }
      a = b;
      ia = ib;
    }
  };
  double from = sLow;
  for (std::size_t k = 0; k <= cuts.size() && more; ++k) {
    const double to = k < cuts.size() ? cuts[k] : sHigh;
    paintRings(from, to, k > 0, k < cuts.size());
    from = to;
  }
  if (captured) {
    pushShadingRecord(&record);
  }
  state->paintKind = kPaintNone;
}

//------------------------------------------------------------------------
// Gouraud triangle meshes

void GfxInterpreter::doGouraudTriangleShFill(GfxGouraudTriangleShading *shading) {
  paintShadingPieces([&] {
    for (int i = 0; i < shading->triangleCount; ++i) {
      double x[3], y[3];
      GfxColorValue color[3];
      shading->triangleAt(i, x, y, color);
      subdivideTriangle(shading, x, y, color, 0);
    }
  });
}

void GfxInterpreter::subdivideTriangle(GfxGouraudTriangleShading *shading, const double *x,
                                       const double *y, const GfxColorValue *color, int depth) {
  double onDevice[4];
  deviceBox(state, x, y, 3, onDevice);
  if (!meetsWindow(onDevice) || !takeShadingPiece()) {
    return;
  }
  const int count = shading->colorSpace->componentCount();
  if ((colorsClose(color[0], color[1], count) && colorsClose(color[1], color[2], count)) ||
      depth >= kGouraudMaxDepth || boxExtent(onDevice) < kSplitSpan * pieceSize) {
    state->fillColor = color[0];
    device->onFillColorChanged(state);
    state->moveTo(x[0], y[0]);
    state->lineTo(x[1], y[1]);
    state->lineTo(x[2], y[2]);
    state->closePath();
    fillShadingPiece();
    state->resetPath();
    return;
  }
  // Vertices A, B, C and the edge midpoints AB, BC, CA.
  const double mx[3] = {(x[0] + x[1]) / 2, (x[1] + x[2]) / 2, (x[2] + x[0]) / 2};
  const double my[3] = {(y[0] + y[1]) / 2, (y[1] + y[2]) / 2, (y[2] + y[0]) / 2};
  const GfxColorValue mc[3] = {averageColor(color[0], color[1]), averageColor(color[1], color[2]),
                               averageColor(color[2], color[0])};
  const double ax[3] = {x[0], mx[0], mx[2]}, ay[3] = {y[0], my[0], my[2]};
  const GfxColorValue ac[3] = {color[0], mc[0], mc[2]};
  const double bx[3] = {mx[0], x[1], mx[1]}, by[3] = {my[0], y[1], my[1]};
  const GfxColorValue bc[3] = {mc[0], color[1], mc[1]};
  const double cx[3] = {mx[0], mx[1], mx[2]}, cy[3] = {my[0], my[1], my[2]};
  const GfxColorValue cc[3] = {mc[0], mc[1], mc[2]};
  const double dx[3] = {mx[2], mx[1], x[2]}, dy[3] = {my[2], my[1], y[2]};
  const GfxColorValue dc[3] = {mc[2], mc[1], color[2]};
  subdivideTriangle(shading, ax, ay, ac, depth + 1);
  subdivideTriangle(shading, bx, by, bc, depth + 1);
  subdivideTriangle(shading, cx, cy, cc, depth + 1);
  subdivideTriangle(shading, dx, dy, dc, depth + 1);
}

//------------------------------------------------------------------------
// Patch meshes

void GfxInterpreter::doPatchMeshShShFill(GfxPatchMeshShading *shading) {
  const int n = shading->patchCount;
  const int depth = n > 128 ? 3 : n > 64 ? 2 : n > 16 ? 1 : 0;
  paintShadingPieces([&] {
    for (int i = 0; i < n; ++i) {
      subdividePatch(shading, shading->patches[i], depth);
    }
  });
}

namespace {

// The halves of the cubic a0..a3 at 0.5: l0..l3 and r0..r3 (l3 = r0).
void splitCubic(const double *a, double *l, double *r) {
  const double ab = (a[0] + a[1]) / 2, bc = (a[1] + a[2]) / 2, cd = (a[2] + a[3]) / 2;
  const double abc = (ab + bc) / 2, bcd = (bc + cd) / 2;
  const double mid = (abc + bcd) / 2;
  l[0] = a[0];
  l[1] = ab;
  l[2] = abc;
  l[3] = mid;
  r[0] = mid;
  r[1] = bcd;
  r[2] = cd;
  r[3] = a[3];
}

// Splits the patch's points into four quarters: q[0] rows 0-1.5 and columns 0-1.5, q[1] rows
// 1.5-3 and columns 0-1.5, q[2] rows 0-1.5 and columns 1.5-3, q[3] rows 1.5-3 and columns
// 1.5-3.
void splitPatchPoints(const double (&p)[4][4], double (&q)[4][4][4]) {
  // Rows first: each row into a left half (columns 0-1.5) and a right one.
  double left[4][4], right[4][4];
  for (int i = 0; i < 4; ++i) {
    splitCubic(p[i], left[i], right[i]);
  }
  // Then every column of each half into the upper rows (0-1.5) and the lower ones.
  for (int j = 0; j < 4; ++j) {
    const double leftColumn[4] = {left[0][j], left[1][j], left[2][j], left[3][j]};
    const double rightColumn[4] = {right[0][j], right[1][j], right[2][j], right[3][j]};
    double upper[4], lower[4];
    splitCubic(leftColumn, upper, lower);
    for (int i = 0; i < 4; ++i) {
      q[0][i][j] = upper[i];
      q[1][i][j] = lower[i];
    }
    splitCubic(rightColumn, upper, lower);
    for (int i = 0; i < 4; ++i) {
      q[2][i][j] = upper[i];
      q[3][i][j] = lower[i];
    }
  }
}

} // namespace

void GfxInterpreter::subdividePatch(GfxPatchMeshShading *shading, const MeshPatch &patch,
                                    int depth) {
  // The patch lies within the box of its control points.
  double onDevice[4];
  deviceBox(state, &patch.x[0][0], &patch.y[0][0], 16, onDevice);
  if (!meetsWindow(onDevice) || !takeShadingPiece()) {
    return;
  }
  const int count = shading->colorSpace->componentCount();
  const GfxColorValue &c00 = patch.color[0][0], &c01 = patch.color[0][1];
  const GfxColorValue &c10 = patch.color[1][0], &c11 = patch.color[1][1];
  if ((colorsClose(c00, c01, count) && colorsClose(c01, c11, count) &&
       colorsClose(c11, c10, count) && colorsClose(c10, c00, count)) ||
      depth >= kPatchMaxDepth || boxExtent(onDevice) < kSplitSpan * pieceSize) {
    // With functions the corners hold the parameter; the functions give the colour.
    if (shading->functionCount > 0) {
      const double in[2] = {c00.c[0] / 65536.0, 0};
      state->fillColor =
          GfxShading::evaluateFunctions(shading->functions, shading->functionCount, in);
    } else {
      state->fillColor = c00;
    }
    device->onFillColorChanged(state);
    const double(&x)[4][4] = patch.x;
    const double(&y)[4][4] = patch.y;
    state->moveTo(x[0][0], y[0][0]);
    state->curveTo(x[0][1], y[0][1], x[0][2], y[0][2], x[0][3], y[0][3]);
    state->curveTo(x[1][3], y[1][3], x[2][3], y[2][3], x[3][3], y[3][3]);
    state->curveTo(x[3][2], y[3][2], x[3][1], y[3][1], x[3][0], y[3][0]);
    state->curveTo(x[2][0], y[2][0], x[1][0], y[1][0], x[0][0], y[0][0]);
    state->closePath();
    fillShadingPiece();
    state->resetPath();
    return;
  }

  double qx[4][4][4], qy[4][4][4];
  splitPatchPoints(patch.x, qx);
  splitPatchPoints(patch.y, qy);
  // Corner colours of the new corners: edge midpoints, and the centre between the midpoints
  // of the c00-c10 and c01-c11 edges.
  const GfxColorValue top = averageColor(c00, c01);    // p(0, 1.5)
  const GfxColorValue bottom = averageColor(c10, c11); // p(3, 1.5)
  const GfxColorValue left = averageColor(c00, c10);   // p(1.5, 0)
  const GfxColorValue right = averageColor(c01, c11);  // p(1.5, 3)
  const GfxColorValue centre = averageColor(left, right);
  const GfxColorValue colors[4][2][2] = {{{c00, top}, {left, centre}},
                                         {{left, centre}, {c10, bottom}},
                                         {{top, c01}, {centre, right}},
                                         {{centre, right}, {bottom, c11}}};
  for (int k = 0; k < 4; ++k) {
    MeshPatch quarter;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        quarter.x[i][j] = qx[k][i][j];
        quarter.y[i][j] = qy[k][i][j];
      }
    }
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        quarter.color[a][b] = colors[k][a][b];
      }
    }
    subdividePatch(shading, quarter, depth + 1);
  }
}
