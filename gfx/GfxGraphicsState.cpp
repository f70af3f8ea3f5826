/*
 * Holds the settings a page is drawn with: device matrix, clip box, colours, line and text values,
 * and the path under construction. The constructor derives matrix and page size from resolution,
 * page box and rotation; later calls multiply the matrix, shrink the clip box and extend the path,
 * moving the current point along. States form a chain through savedState: saveCopy returns a new
 * top that takes over the path, and restoreSaved deletes that top and hands path and current point
 * back. The last functions tell whether a state, or a dictionary of states, calls for opacity,
 * blending or a soft mask.
 */
#include "gfx/GfxGraphicsState.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "gfx/GfxDrawPath.h"
#include "gfx/GfxPattern.h"
#include "pdf/Memory.h"
#include "pdf/PdfObject.h"

namespace {

// Keeps later arithmetic on the matrix finite.
constexpr double kCtmLimit = 1e10;

struct BlendModeName {
  const char *name;
  GfxBlendMode mode;
};

const BlendModeName kBlendModeNames[] = {
    {"Normal", kBlendNormal},         {"Compatible", kBlendNormal},
    {"Multiply", kBlendMultiply},     {"Screen", kBlendScreen},
    {"Overlay", kBlendOverlay},       {"Darken", kBlendDarken},
    {"Lighten", kBlendLighten},       {"ColorDodge", kBlendColorDodge},
    {"ColorBurn", kBlendColorBurn},   {"HardLight", kBlendHardLight},
    {"SoftLight", kBlendSoftLight},   {"Difference", kBlendDifference},
    {"Exclusion", kBlendExclusion},   {"Hue", kBlendHue},
    {"Saturation", kBlendSaturation}, {"Color", kBlendColor},
    {"Luminosity", kBlendLuminosity}};

bool blendModeNamed(const PdfObject &name, GfxBlendMode *out) {
  for (const BlendModeName &entry : kBlendModeNames) {
    if (name.isNameEqual(entry.name)) {
      *out = entry.mode;
      return true;
    }
  }
  return false;
}

} // namespace

// Maps the page box, in points of 1/72 inch, to device pixels with one corner at the origin. At 72
// dpi, top-down and unrotated, the box 0 0 612 792 gives the matrix 1 0 0 -1 0 792, so y = 792
// lands on row 0. A rotation other than 90, 180 or 270 is treated as 0.
GfxGraphicsState::GfxGraphicsState(double hDpi, double vDpi, const PageRect *pageBoxA,
                                   int rotationA, bool topDown)
    : pageBox(*pageBoxA), rotation(rotationA) {
  const double kx = hDpi / 72, ky = vDpi / 72;
  const double x1 = pageBox.x1, y1 = pageBox.y1, x2 = pageBox.x2, y2 = pageBox.y2;
  const double flip = topDown ? -1 : 1;
  double *m = ctm;
  switch (rotation) {
  case 90:
    m[0] = 0, m[1] = -flip * ky, m[2] = kx, m[3] = 0, m[4] = -kx * y1;
    m[5] = topDown ? -ky * x1 : ky * x2;
    break;
  case 180:
    m[0] = -kx, m[1] = 0, m[2] = 0, m[3] = -flip * ky, m[4] = kx * x2;
    m[5] = topDown ? -ky * y1 : ky * y2;
    break;
  case 270:
    m[0] = 0, m[1] = flip * ky, m[2] = -kx, m[3] = 0, m[4] = kx * y2;
    m[5] = topDown ? ky * x2 : -ky * x1;
    break;
  default:
    m[0] = kx, m[1] = 0, m[2] = 0, m[3] = flip * ky, m[4] = -kx * x1;
    m[5] = topDown ? ky * y2 : -ky * y1;
    break;
  }
  if (rotation == 90 || rotation == 270) {
    devicePageWidth = kx * (y2 - y1);
    devicePageHeight = ky * (x2 - x1);
  } else {
    devicePageWidth = kx * (x2 - x1);
    devicePageHeight = ky * (y2 - y1);
  }

  // The owned objects: a failed allocation frees those made before it.
  fillSpace = nullptr;
  strokeSpace = nullptr;
  path = nullptr;
  try {
    fillSpace = new GfxDeviceGrayColorSpace();
    strokeSpace = new GfxDeviceGrayColorSpace();
    path = new GfxDrawPath();
  } catch (...) {
    // The path is made last, so when anything throws there is none to free.
    delete fillSpace;
    delete strokeSpace;
    throw;
  }
  std::memset(&fillColor, 0, sizeof(fillColor));
  std::memset(&strokeColor, 0, sizeof(strokeColor));
  fillPattern = nullptr;
  strokePattern = nullptr;
  blendMode = kBlendNormal;
  softMasked = false;
  fillOpacity = 1;
  strokeOpacity = 1;
  fillOverprint = 0;
  strokeOverprint = 0;
  lineWidth = 1;
  dashArray = nullptr;
  dashCount = 0;
  dashPhase = 0;
  flatness = 1;
  lineJoin = 0;
  lineCap = 0;
  miterLimit = 10;
  font = nullptr;
  fontSize = 0;
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  std::memcpy(textMatrix, identity, sizeof(textMatrix));
  charSpacing = 0;
  wordSpacing = 0;
  horizontalScaling = 1;
  leading = 0;
  rise = 0;
  renderMode = 0;
  currentX = 0;
  currentY = 0;
  lineStartX = 0;
  lineStartY = 0;
  clipMinX = 0;
  clipMinY = 0;
  clipMaxX = devicePageWidth;
  clipMaxY = devicePageHeight;
  savedState = nullptr;
  capturePaint = 0;
  paintKind = -1;
  inShading = 0;
  inTilingCell = 0;
  inBlendedGroup = 0;
  outlineFill = 0;
}

// Makes device row top the new row 0: with top 100 and rows 50, y 120 becomes 20. The vertical
// clip is set anew, so narrowing done earlier in y is lost.
void GfxGraphicsState::keepDeviceRows(int top, int rows) {
  ctm[5] -= top;
  devicePageHeight = rows;
  clipMinY = 0;
  clipMaxY = rows;
}

GfxGraphicsState::~GfxGraphicsState() {
  delete fillSpace;
  delete strokeSpace;
  delete fillPattern;
  delete strokePattern;
  memFree(dashArray);
  delete path;
  // The saved chain is taken apart level by level, so that a long chain does not recurse.
  GfxGraphicsState *saved = savedState;
  while (saved) {
    GfxGraphicsState *next = saved->savedState;
    // Cut first, or deleting this level would free the next ones too while the loop still needs
    // them.
    saved->savedState = nullptr;
    delete saved;
    saved = next;
  }
}

GfxGraphicsState *GfxGraphicsState::clone() const {
  // A flat copy, then copies of what the state owns, but the path. Until they are made the
  // copy owns nothing, so that a failed allocation deletes it alone.
  std::unique_ptr<GfxGraphicsState> copy(new GfxGraphicsState(*this));
  copy->fillSpace = nullptr;
  copy->strokeSpace = nullptr;
  copy->fillPattern = nullptr;
  copy->strokePattern = nullptr;
  copy->dashArray = nullptr;
  copy->path = nullptr;
  copy->savedState = nullptr;
  copy->fillSpace = fillSpace ? fillSpace->clone() : nullptr;
  copy->strokeSpace = strokeSpace ? strokeSpace->clone() : nullptr;
  copy->fillPattern = fillPattern ? fillPattern->clone() : nullptr;
  copy->strokePattern = strokePattern ? strokePattern->clone() : nullptr;
  if (dashCount > 0) {
    copy->dashArray = static_cast<double *>(memAllocArray(dashCount, sizeof(double)));
    std::memcpy(copy->dashArray, dashArray, static_cast<size_t>(dashCount) * sizeof(double));
  }
  // Both states now point to one path, and each destructor deletes its own, so one side must let
  // go, as saveCopy does.
  copy->path = path;
  return copy.release();
}

GfxGraphicsState *GfxGraphicsState::saveCopy() {
  GfxGraphicsState *copy = clone();
  copy->savedState = this;
  // restoreSaved hands the path back; until then the saved state holds none, so that no path
  // is owned twice (deleting the chain before every level is restored stays safe).
  path = nullptr;
  return copy;
}

// Callers must go on with the returned pointer, since this object is deleted. Without a saved
// state it returns itself unchanged, so a surplus restore has no effect.
GfxGraphicsState *GfxGraphicsState::restoreSaved() {
  if (!savedState) {
    return this;
  }
  GfxGraphicsState *saved = savedState;
  delete saved->path;
  // The path and the points are not undone by a restore: they carry on from the state being
  // dropped.
  saved->path = path;
  saved->currentX = currentX;
  saved->currentY = currentY;
  saved->lineStartX = lineStartX;
  saved->lineStartY = lineStartY;
  // Both are detached before the delete, as the destructor would otherwise free the path just
  // handed over and the state being returned.
  path = nullptr;
  savedState = nullptr;
  delete this;
  return saved;
}

void GfxGraphicsState::clampCtm() {
  for (double &v : ctm) {
    if (v > kCtmLimit) {
      v = kCtmLimit;
    } else if (v < -kCtmLimit) {
      v = -kCtmLimit;
    }
  }
}

void GfxGraphicsState::replaceCtm(double a, double b, double c, double d, double e, double f) {
  ctm[0] = a;
  ctm[1] = b;
  ctm[2] = c;
  ctm[3] = d;
  ctm[4] = e;
  ctm[5] = f;
  clampCtm();
}

// The new matrix is applied before the old one: with a scale of 2 in place, a translation by (10,
// 0) adds 20 to ctm[4]. The old entries are copied first because the assignments overwrite values
// that later ones still need.
void GfxGraphicsState::multiplyCtm(double a, double b, double c, double d, double e, double f) {
  const double m0 = ctm[0], m1 = ctm[1], m2 = ctm[2], m3 = ctm[3], m4 = ctm[4], m5 = ctm[5];
  ctm[0] = a * m0 + b * m2;
  ctm[1] = a * m1 + b * m3;
  ctm[2] = c * m0 + d * m2;
  ctm[3] = c * m1 + d * m3;
  ctm[4] = e * m0 + f * m2 + m4;
  ctm[5] = e * m1 + f * m3 + m5;
  clampCtm();
}

void GfxGraphicsState::transform(double x, double y, double *tx, double *ty) const {
  *tx = ctm[0] * x + ctm[2] * y + ctm[4];
  *ty = ctm[1] * x + ctm[3] * y + ctm[5];
}

void GfxGraphicsState::transformDelta(double x, double y, double *tx, double *ty) const {
  *tx = ctm[0] * x + ctm[2] * y;
  *ty = ctm[1] * x + ctm[3] * y;
}

void GfxGraphicsState::textTransform(double x, double y, double *tx, double *ty) const {
  *tx = textMatrix[0] * x + textMatrix[2] * y + textMatrix[4];
  *ty = textMatrix[1] * x + textMatrix[3] * y + textMatrix[5];
}

// Scales by the length of the transformed diagonal (1, 1) over the square root of 2: a uniform
// scale of 2 gives sqrt((4 + 4) / 2) = 2, and unequal scales of 3 and 1 give about 2.24.
double GfxGraphicsState::deviceLineWidth(double w) const {
  const double x = ctm[0] + ctm[2], y = ctm[1] + ctm[3];
  return w * std::sqrt((x * x + y * y) / 2);
}

// The device length of the text-space vector (0, fontSize), so rotated text is measured along its
// own up direction. A size of 12 under a scale of 2 gives 24.
double GfxGraphicsState::deviceFontSize() const {
  const double x1 = textMatrix[2] * fontSize, y1 = textMatrix[3] * fontSize;
  const double x2 = ctm[0] * x1 + ctm[2] * y1, y2 = ctm[1] * x1 + ctm[3] * y1;
  return std::sqrt(x2 * x2 + y2 * y2);
}

void GfxGraphicsState::textToDeviceMatrix(double *m) const {
  const double *t = textMatrix;
  m[0] = (t[0] * ctm[0] + t[1] * ctm[2]) * fontSize;
  m[1] = (t[0] * ctm[1] + t[1] * ctm[3]) * fontSize;
  m[2] = (t[2] * ctm[0] + t[3] * ctm[2]) * fontSize;
  m[3] = (t[2] * ctm[1] + t[3] * ctm[3]) * fontSize;
}

bool GfxGraphicsState::inverseTransform(double x, double y, double *ux, double *uy) const {
  const double det = ctm[0] * ctm[3] - ctm[1] * ctm[2];
  // A flattened matrix (det 0) or one with a NaN has no usable inverse; ux and uy are then left
  // unwritten.
  if (det == 0 || !std::isfinite(det)) {
    return false;
  }
  const double inv = 1 / det;
  const double dx = x - ctm[4], dy = y - ctm[5];
  *ux = (dx * ctm[3] - dy * ctm[2]) * inv;
  *uy = (dy * ctm[0] - dx * ctm[1]) * inv;
  return true;
}

bool GfxGraphicsState::clipBoxInUserSpace(double *xMin, double *yMin, double *xMax,
                                          double *yMax) const {
  // Under rotation or skew any corner may hold an extreme, so all four are mapped back.
  const double corners[4][2] = {
      {clipMinX, clipMinY}, {clipMinX, clipMaxY}, {clipMaxX, clipMinY}, {clipMaxX, clipMaxY}};
  for (int i = 0; i < 4; ++i) {
    double x, y;
    if (!inverseTransform(corners[i][0], corners[i][1], &x, &y)) {
      *xMin = *yMin = *xMax = *yMax = 0;
      return false;
    }
    if (i == 0 || x < *xMin) {
      *xMin = x;
    }
    if (i == 0 || x > *xMax) {
      *xMax = x;
    }
    if (i == 0 || y < *yMin) {
      *yMin = y;
    }
    if (i == 0 || y > *yMax) {
      *yMax = y;
    }
  }
  return true;
}

// Control points count as well: a Bezier curve stays inside the hull of its points, so the box may
// be larger than the curve but does not cut it. Without any point the box is 0 0 0 0, which pulls
// clipMaxX and clipMaxY down to 0 at most.
void GfxGraphicsState::narrowClipToPath() {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool first = true;
  for (int i = 0; i < path->subpathCount(); ++i) {
    const GfxDrawSubpath *sub = path->subpath(i);
    for (int j = 0; j < sub->pointCount(); ++j) {
      double x, y;
      transform(sub->pointX(j), sub->pointY(j), &x, &y);
      if (first) {
        xMin = xMax = x;
        yMin = yMax = y;
        first = false;
        continue;
      }
      xMin = x < xMin ? x : xMin;
      xMax = x > xMax ? x : xMax;
      yMin = y < yMin ? y : yMin;
      yMax = y > yMax ? y : yMax;
    }
  }
  if (xMin > clipMinX) {
    clipMinX = xMin;
  }
  if (yMin > clipMinY) {
    clipMinY = yMin;
  }
  if (xMax < clipMaxX) {
    clipMaxX = xMax;
  }
  if (yMax < clipMaxY) {
    clipMaxY = yMax;
  }
}

void GfxGraphicsState::advanceTextPoint(double tx, double ty) {
  currentX += textMatrix[0] * tx + textMatrix[2] * ty;
  currentY += textMatrix[1] * tx + textMatrix[3] * ty;
}

void GfxGraphicsState::shiftCurrentPoint(double dx, double dy) {
  currentX += dx;
  currentY += dy;
}

void GfxGraphicsState::moveTo(double x, double y) {
  path->beginSubpath(x, y);
  currentX = x;
  currentY = y;
}

void GfxGraphicsState::lineTo(double x, double y) {
  path->addLine(x, y);
  currentX = x;
  currentY = y;
}

void GfxGraphicsState::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  path->addCurve(x1, y1, x2, y2, x3, y3);
  currentX = x3;
  currentY = y3;
}

// After closing, the last point equals the subpath's first one, so the current point goes back to
// the start. A current point must exist beforehand.
void GfxGraphicsState::closePath() {
  path->closeSubpath();
  currentX = path->lastX();
  currentY = path->lastY();
}

// Takes ownership of space; passing the object already held would leave a deleted pointer here.
// The same holds for the other replace methods below.
void GfxGraphicsState::replaceFillSpace(GfxColorSpace *space) {
  delete fillSpace;
  fillSpace = space;
}

void GfxGraphicsState::replaceStrokeSpace(GfxColorSpace *space) {
  delete strokeSpace;
  strokeSpace = space;
}

void GfxGraphicsState::replaceFillPattern(GfxPattern *pattern) {
  delete fillPattern;
  fillPattern = pattern;
}

void GfxGraphicsState::replaceStrokePattern(GfxPattern *pattern) {
  delete strokePattern;
  strokePattern = pattern;
}

// The array must come from the allocator in pdf/Memory.h, because memFree releases it.
void GfxGraphicsState::replaceDash(double *array, int count, double phase) {
  memFree(dashArray);
  dashArray = array;
  dashCount = count;
  dashPhase = phase;
}

void GfxGraphicsState::replacePath(GfxDrawPath *newPath) {
  delete path;
  path = newPath;
}

// The new path is allocated before the old one is deleted, so a failure keeps the old path.
void GfxGraphicsState::resetPath() {
  replacePath(new GfxDrawPath());
}

// In an array the first known name wins: [/Foo /Multiply] gives Multiply, while [/Foo] or an empty
// array gives Normal. An item that is not a name, met before a match, makes the lookup fail with
// out unwritten.
bool GfxGraphicsState::lookupBlendMode(PdfObject *obj, GfxBlendMode *out) {
  if (obj->isName()) {
    return blendModeNamed(*obj, out);
  }
  if (!obj->isArray()) {
    return false;
  }
  for (int i = 0; i < obj->arrayCount(); ++i) {
    PdfObject item;
    if (!obj->arrayGetResolved(i, &item)->isName()) {
      return false;
    }
    if (blendModeNamed(item, out)) {
      return true;
    }
  }
  *out = kBlendNormal;
  return true;
}

GfxMixing GfxGraphicsState::mixing(bool stroke) const {
  GfxMixing m;
  // Negated so that a NaN opacity counts as mixing.
  m.opacity = !((stroke ? strokeOpacity : fillOpacity) >= 1);
  m.blend = blendMode != kBlendNormal;
  m.softMask = softMasked;
  m.group = inBlendedGroup != 0;
  return m;
}

bool GfxGraphicsState::resourceStatesMix(PdfDict *resources) {
  PdfObject states;
  if (!resources || !resources->getResolved("ExtGState", &states)->isDict()) {
    return false;
  }
  return statesMix(states.dictValue());
}

// An entry counts by being listed, whether or not any content selects it.
bool GfxGraphicsState::statesMix(PdfDict *entries) {
  for (int i = 0; i < entries->count(); ++i) {
    PdfObject entry;
    if (entries->valueResolvedAt(i, &entry)->isDict() && extGStateMixes(entry.dictValue())) {
      return true;
    }
  }
  return false;
}

// An SMask that is a name, such as None, does not count. A BM value that cannot be looked up
// counts as no mixing.
bool GfxGraphicsState::extGStateMixes(PdfDict *extGState) {
  PdfObject value;
  if (extGState->getResolved("SMask", &value)->isDict()) {
    return true;
  }
  for (const char *alpha : {"ca", "CA"}) {
    if (extGState->getResolved(alpha, &value)->isNumber() && !(value.numberValue() >= 1)) {
      return true;
    }
  }
  GfxBlendMode mode = kBlendNormal;
  return !extGState->getResolved("BM", &value)->isNull() && lookupBlendMode(&value, &mode) &&
         mode != kBlendNormal;
}
