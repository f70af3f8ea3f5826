// Shadings and patterns built from arbitrary dictionaries and streams (references resolve
// through the input's own table), then sampled: colours along and across their domains, where
// the colours turn back, every triangle and patch of a mesh, and the same through clones.
#include <cmath>
#include <cstdint>
#include <memory>

#include "gfx/GfxPattern.h"
#include "gfx/GfxShading.h"
#include "gfx/ShadingTurns.h"

#include "fuzz/FuzzObjects.h"

namespace {

// Mesh elements visited per shading, to keep each input quick.
const int kMaxElements = 4096;

// The shadingType value alone decides which class the reference is cast to, so the two must agree.
void sample(const GfxShading &shading) {
  // Values below 0 and above 1 reach outside the domain. Case 1 scales them to its box: with x0 =
  // 10 and x1 = 20, -1 gives x = 0 and 2 gives x = 30. Cases 2 and 3 pass them on unscaled.
  const double params[] = {-1, 0, 0.25, 0.5, 1, 2};
  const int components = shading.colorSpace->componentCount();
  switch (shading.shadingType) {
  case 1: {
    const GfxFunctionShading &s = static_cast<const GfxFunctionShading &>(shading);
    for (double t : params) {
      s.colorAt(s.x0 + t * (s.x1 - s.x0), s.y0 + t * (s.y1 - s.y0));
    }
    const double box[4] = {s.x0, s.y0, s.x1, s.y1};
    const ColorTurnMap turns(s.functions, s.functionCount, components, box, 17, 17);
    turns.turnsWithin(s.x0, s.y0, (s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2);
    turns.turnsWithin(s.x0, s.y0, s.x1, s.y1);
    break;
  }
  case 2: {
    const GfxAxialShading &s = static_cast<const GfxAxialShading &>(shading);
    for (double t : params) {
      s.colorAt(t);
    }
    // The ends may come in either order, so fmin and fmax sort them. With t0 = 1 and t1 = 0 the
    // range is -1 to 2, one unit wider on each side, and the last argument is 1/64.
    colorTurns(s.functions, s.functionCount, components, std::fmin(s.t0, s.t1) - 1,
               std::fmax(s.t0, s.t1) + 1, std::fabs(s.t1 - s.t0) / 64);
    break;
  }
  case 3: {
    const GfxRadialShading &s = static_cast<const GfxRadialShading &>(shading);
    for (double t : params) {
      s.colorAt(t);
    }
    colorTurns(s.functions, s.functionCount, components, std::fmin(s.t0, s.t1),
               std::fmax(s.t0, s.t1), std::fabs(s.t1 - s.t0) / 1000);
    break;
  }
  case 4:
  case 5: {
    const GfxGouraudTriangleShading &s = static_cast<const GfxGouraudTriangleShading &>(shading);
    for (int i = 0; i < s.triangleCount && i < kMaxElements; ++i) {
      double x[3], y[3];
      GfxColorValue colors[3];
      s.triangleAt(i, x, y, colors);
      shading.colorSpace->toRgb(colors[0]);
    }
    break;
  }
  case 6:
  case 7: {
    const GfxPatchMeshShading &s = static_cast<const GfxPatchMeshShading &>(shading);
    for (int i = 0; i < s.patchCount && i < kMaxElements; ++i) {
      shading.colorSpace->toGray(s.patches[i].color[1][1]);
    }
    break;
  }
  }
  if (shading.hasBackground) {
    shading.colorSpace->toRgb(shading.background);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzQuietConfig();
  // An input of exactly 65536 bytes still runs; one byte more is skipped.
  if (size > (1u << 16)) {
    return 0;
  }
  forEachFuzzObject(data, size, 64, [](PdfObject *obj) {
    if (std::unique_ptr<GfxShading> shading{GfxShading::fromObject(obj)}) {
      sample(*shading);
      std::unique_ptr<GfxShading> copy(shading->clone());
      // The original is destroyed before its clone is sampled, so a clone still pointing into the
      // original's memory would read freed data here.
      shading.reset();
      sample(*copy);
    }
    // Tried whether or not the object also made a shading, since the two tests are independent.
    if (std::unique_ptr<GfxPattern> pattern{GfxPattern::fromObject(obj)}) {
      std::unique_ptr<GfxPattern> copy(pattern->clone());
      pattern.reset();
      // Type 2 is the shading pattern, the one kind for which the cast below holds; other patterns
      // are just cloned and destroyed. The shading is borrowed from the copy, which must outlive
      // the call.
      if (copy->patternType == 2) {
        sample(*static_cast<GfxShadingPattern *>(copy.get())->shading);
      }
    }
  });
  return 0;
}
