// Functions and colour spaces built from arbitrary objects (references resolve through the
// input's own table, so objects may refer to themselves), then evaluated and converted, also
// through clones and image colour maps.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "gfx/Function.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxPixelColorMap.h"

#include "fuzz/FuzzObjects.h"

namespace {

// Besides points inside 0..1 and on its ends there are values outside it, one far beyond the int
// range, and NAN, which fails every ordered comparison and so slips through a clamp built only
// from them.
const double kInputs[] = {0, 0.25, 0.5, 1, -1, 3.5, 1e30, NAN};

// Fills all kFunctionMaxOutputs inputs whatever the function's own arity, so no slot is read
// uninitialised. Inputs alternate: x = 0.25 gives 0.75, 0.25, 0.75 and so on.
void exerciseFunction(const Function &f) {
  for (double x : kInputs) {
    double in[kFunctionMaxOutputs], out[kFunctionMaxOutputs];
    for (int i = 0; i < kFunctionMaxOutputs; ++i) {
      in[i] = i % 2 ? x : 1 - x;
    }
    f.evaluate(in, out);
  }
}

void exerciseSpace(const GfxColorSpace &cs, const uint8_t *data, size_t size) {
  // Four pixels of the largest component count, one byte each; zeroed so that a shorter input
  // still gives defined samples.
  unsigned char row[4 * kGfxMaxColorComponents] = {};
  std::memcpy(row, data, size < sizeof(row) ? size : sizeof(row));
  for (int v : {0, 32768, 65536, -70000, 1 << 30}) {
    GfxColorValue color;
    for (int k = 0; k < kGfxMaxColorComponents; ++k) {
      // For v = -70000 the even components become 135536 and the odd ones -70000, so one colour
      // goes out of 0..65536 on both sides.
      color.c[k] = k % 2 ? v : 65536 - v;
    }
    cs.toGray(color);
    cs.toRgb(color);
    cs.toCmyk(color);
  }
  unsigned int packed[4];
  unsigned char gray[4];
  cs.rowToPackedRgb(row, packed, 4);
  cs.rowToGray(row, gray, 4);
  double low[kGfxMaxColorComponents], range[kGfxMaxColorComponents];
  cs.defaultDecodeRanges(low, range, 255);
  if (cs.kind() == kColorSpaceIndexed) {
    static_cast<const GfxIndexedColorSpace &>(cs).mapToBase(GfxColorValue{{1 << 20}});
  }
  PdfObject nullDecode;
  nullDecode.initNull();
  for (int bits : {1, 4, 8}) {
    GfxPixelColorMap map(bits, &nullDecode, cs.clone());
    if (!map.isOk()) {
      continue;
    }
    map.pixelToGray(row);
    map.pixelToRgb(row);
    map.pixelToCmyk(row);
    map.pixelToColorValue(row);
    // Each row converter gets a freshly filled copy, so both start from the same bytes even if a
    // call changes its buffer.
    unsigned char copy[sizeof(row)];
    std::memcpy(copy, row, sizeof(row));
    map.rowToGray(copy, gray, 4);
    std::memcpy(copy, row, sizeof(row));
    map.rowToPackedRgb(copy, packed, 4);
    std::unique_ptr<GfxPixelColorMap> clone(map.clone());
    clone->pixelToRgb(row);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzQuietConfig();
  if (size > (1u << 16)) {
    return 0;
  }
  forEachFuzzObject(data, size, 64, [&](PdfObject *obj) {
    if (std::unique_ptr<Function> f{Function::fromObject(obj)}) {
      exerciseFunction(*f);
      std::unique_ptr<Function> copy(f->clone());
      // The original goes first, so a clone that still pointed into it would be used after the
      // free.
      f.reset();
      exerciseFunction(*copy);
    }
    if (std::unique_ptr<GfxColorSpace> cs{GfxColorSpace::fromObject(obj)}) {
      exerciseSpace(*cs, data, size);
      std::unique_ptr<GfxColorSpace> copy(cs->clone());
      cs.reset();
      exerciseSpace(*copy, data, size);
    }
  });
  return 0;
}
