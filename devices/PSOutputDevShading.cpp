// Smooth shadings on the PostScript device (levels 2 and 3): the parameters of the prolog's
// subdividing procedures and the shading's function(s) as "func".
#include <algorithm>
#include <cmath>

#include "devices/PSOutputDev.h"
#include "fonts/GlobalConfig.h"
#include "fonts/PsText.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxShading.h"

namespace {

// Writes function, axial and radial shadings as a set of definitions followed by a call of funcSH,
// axialSH or radialSH. Each fill method asks colourAllowed first, so an uncoloured cell gets no
// shading. The axial and radial ones then derive from the clip box how far the shading has to run,
// and may return if the geometry gives no usable range. putShadingFunctions adds the colour
// functions as "func". The text goes out in a single emitPiece after the last early return, so a
// shading is written whole or not at all.
void putDef(PsText &t, const char *name, double v) {
  t.put("/").put(name).put(" ").putReal(v).put(" def\n");
}

} // namespace

// These are the levels at which emitSpaceChange selects colour spaces; the fill methods do not
// test the level themselves.
bool PSOutputDev::fillsShadings() { return psLevel == kPsLevel2 || psLevel == kPsLevel3; }

// One function: "/func {...} def". Several, one per component: each run on a copy of the
// inputs (one input, or two for a function shading) with its output moved below them.
void PSOutputDev::putShadingFunctions(PsText &t, Function *const *functions, int count,
                                      bool twoInputs) {
  if (count == 1) {
    t.put("/func ");
    putFunction(t, functions[0]);
    t.put("def\n");
    return;
  }
  t.put("/func {\n");
  for (int i = 0; i < count; ++i) {
    // The last function uses up the original input, so it gets no copy. With one input t and
    // single-output functions, the stack goes t t, t c0, c0 t and ends as c0 c1 c2.
    if (i < count - 1) t.put(twoInputs ? "2 copy\n" : "dup\n");
    putFunction(t, functions[i]);
    t.put("exec\n");
    if (i < count - 1) t.put(twoInputs ? "3 1 roll\n" : "exch\n");
  }
  t.put("} def\n");
}

void PSOutputDev::fillFunctionShading(GfxGraphicsState *, GfxFunctionShading *shading) {
  if (!colourAllowed()) return;
  PsText t;
  t.put("/mat [");
  for (int i = 0; i < 6; ++i)
    t.putReal(shading->matrix[i]).put(i < 5 ? " " : "] def\n");
  t.put("/n ").putInt(shading->colorSpace->componentCount()).put(" def\n");
  putShadingFunctions(t, shading->functions, shading->functionCount, true);
  t.putReal(shading->x0).put(" ").putReal(shading->y0).put(" ").putReal(shading->x1);
  t.put(" ").putReal(shading->y1).put(" 0 funcSH\n");
  emitPiece(t);
}

void PSOutputDev::fillAxialShading(GfxGraphicsState *state, GfxAxialShading *shading) {
  if (!colourAllowed()) return;
  double xMin, yMin, xMax, yMax;
  state->clipBoxInUserSpace(&xMin, &yMin, &xMax, &yMax);
  const double x0 = shading->x0, y0 = shading->y0, x1 = shading->x1, y1 = shading->y1;
  const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  // An axis without length gives no direction to shade along.
  if (!(len2 > 0) || !std::isfinite(len2)) return;
  const double corners[4][2] = {{xMin, yMin}, {xMin, yMax}, {xMax, yMin}, {xMax, yMax}};
  double tMin = 0, tMax = 0;
  for (int i = 0; i < 4; ++i) {
    // Projects the corner on the axis, 0 at the start and 1 at the end: for an axis from (0,0) to
    // (100,0), x = -50 gives -0.5 and x = 200 gives 2.
    double tc = ((corners[i][0] - x0) * dx + (corners[i][1] - y0) * dy) / len2;
    tMin = i == 0 ? tc : std::min(tMin, tc);
    tMax = i == 0 ? tc : std::max(tMax, tc);
  }
  // Only an overshoot is cut back, so a clip box covering 0.2 to 0.6 of the axis keeps that
  // narrower range.
  if (tMin < 0 && !shading->extendStart) tMin = 0;
  if (tMax > 1 && !shading->extendEnd) tMax = 1;
  PsText t;
  putDef(t, "t0", shading->t0);
  putDef(t, "t1", shading->t1);
  putDef(t, "dt", shading->t1 - shading->t0);
  putDef(t, "x0", x0);
  putDef(t, "y0", y0);
  putDef(t, "dx", dx);
  putDef(t, "x1", x1);
  putDef(t, "y1", y1);
  putDef(t, "dy", dy);
  putDef(t, "xMin", xMin);
  putDef(t, "yMin", yMin);
  putDef(t, "xMax", xMax);
  putDef(t, "yMax", yMax);
  t.put("/n ").putInt(shading->colorSpace->componentCount()).put(" def\n");
  putShadingFunctions(t, shading->functions, shading->functionCount, false);
  t.putReal(tMin).put(" ").putReal(tMax).put(" 0 axialSH\n");
  emitPiece(t);
}

void PSOutputDev::fillRadialShading(GfxGraphicsState *state, GfxRadialShading *shading) {
  if (!colourAllowed()) return;
  double xMin, yMin, xMax, yMax;
  state->clipBoxInUserSpace(&xMin, &yMin, &xMax, &yMax);
  const double x0 = shading->x0, y0 = shading->y0, r0 = shading->r0;
  const double x1 = shading->x1, y1 = shading->y1, r1 = shading->r1;
  const double dr = r1 - r0;
  // Distance from a centre to the farthest corner of the clip box.
  auto reach = [&](double x, double y) {
    // The farther side is chosen per axis: from (0,0) to a box spanning -3 to 2 and 1 to 4, this
    // is the root of 9 + 16, or 5.
    return std::sqrt(std::max((x - xMin) * (x - xMin), (x - xMax) * (x - xMax)) +
                     std::max((y - yMin) * (y - yMin), (y - yMax) * (y - yMax)));
  };
  double sMin = 0, sMax = 1;
  if (shading->extendStart) {
    // Equal radii leave the start formula without a divisor: nothing is written.
    if (dr == 0) return;
    // Growing circles go back to radius 0: radii 10 and 30 give -0.5. Shrinking ones go back until
    // the radius equals the reach: radii 30 and 10 with reach 100 give 70 / -20 = -3.5.
    sMin = r1 > r0 ? -r0 / dr : (reach(x0, y0) - r0) / dr;
    sMin = std::min(0.0, std::max(-20.0, sMin));
  }
  if (shading->extendEnd) {
    // Shrinking circles end at radius 0, so radii 30 and 10 give 1.5. Growing ones stop once the
    // radius equals the reach, held between 1 and 20; equal radii keep 1.
    if (r1 < r0)
      sMax = -r0 / dr;
    else if (r1 > r0)
      sMax = std::min(20.0, std::max(1.0, (reach(x1, y1) - r0) / dr));
  }
  if (!std::isfinite(sMin) || !std::isfinite(sMax)) return;
  PsText t;
  putDef(t, "x0", x0);
  putDef(t, "x1", x1);
  putDef(t, "dx", x1 - x0);
  putDef(t, "y0", y0);
  putDef(t, "y1", y1);
  putDef(t, "dy", y1 - y0);
  putDef(t, "r0", r0);
  putDef(t, "r1", r1);
  putDef(t, "dr", dr);
  putDef(t, "t0", shading->t0);
  putDef(t, "t1", shading->t1);
  putDef(t, "dt", shading->t1 - shading->t0);
  t.put("/n ").putInt(shading->colorSpace->componentCount()).put(" def\n");
  putShadingFunctions(t, shading->functions, shading->functionCount, false);
  t.putReal(sMin).put(" ").putReal(sMax).put(" 0 radialSH\n");
  emitPiece(t);
}
