/*
 * Turns image samples into colours through tables built once per map. The constructor checks the
 * bit depth and Decode ranges, then buildTables fills two forms: fixed-point tables per component,
 * used for single pixels, and interleaved bytes, used for rows. For Indexed and Separation spaces
 * the tables already hold colours of the base or alternate space, so a pixel is one sample. A map
 * whose ok is 0 has no tables, so ok must be checked before converting. The map owns its colour
 * space and tables, while baseSpace is only borrowed from that space.
 */
#include "gfx/GfxPixelColorMap.h"

#include <cstring>
#include <vector>

#include "gfx/Function.h"
#include "gfx/SaturatedTrunc.h"
#include "pdf/PdfObject.h"

namespace {

unsigned char lowByte(double v) {
  return static_cast<unsigned char>(saturatedTrunc(v) & 0xff);
}

// A row of samples as 8-bit components of the converting space: with a base space a new row
// of base components in `row`, otherwise the input rewritten in place.
const unsigned char *mapRow(const GfxPixelColorMap &map, unsigned char *in, int count,
                            std::vector<unsigned char> *row) {
  const int maxPixel = (1 << map.bitsPerComponent) - 1;
  if (map.baseSpace) {
    const int n = map.baseComponentCount;
    // A count below 0 gives an empty row, where a plain cast to size_t would ask for a huge one.
    row->resize(static_cast<size_t>(count > 0 ? count : 0) * static_cast<size_t>(n));
    for (int i = 0; i < count && n > 0; ++i) {
      int v = in[i] > maxPixel ? maxPixel : in[i];
      // Entry v takes n consecutive bytes, so one sample expands to a whole base colour. With n =
      // 3, sample 5 copies bytes 15 to 17.
      std::memcpy(row->data() + static_cast<size_t>(i) * static_cast<size_t>(n),
                  map.byteLookup + v * n, static_cast<size_t>(n));
    }
    return row->data();
  }
  const int n = map.componentCount;
  // Samples are interleaved, so i % n is the component. With n = 3, position 4 is component 1 of
  // the second pixel and reads byte v * 3 + 1.
  for (int i = 0; i < count * n; ++i) {
    int v = in[i] > maxPixel ? maxPixel : in[i];
    in[i] = map.byteLookup[v * n + i % n];
  }
  return in;
}

} // namespace

GfxPixelColorMap::GfxPixelColorMap()
    : colorSpace(nullptr), bitsPerComponent(0), componentCount(0), baseSpace(nullptr),
      baseComponentCount(0), lookupTables{}, byteLookup(nullptr), decodeMin{}, decodeSpan{}, ok(0) {
}

GfxPixelColorMap::GfxPixelColorMap(int bitsPerComponentA, PdfObject *decode,
                                   GfxColorSpace *colorSpaceA)
    : GfxPixelColorMap() {
  colorSpace = colorSpaceA;
  bitsPerComponent = bitsPerComponentA;
  // The colour space is stored before the checks, so the destructor frees it for a refused map
  // too.
  ok = 1;
  // The tables hold 2^bits entries and decoding divides by 2^bits - 1.
  const int spaceCount = colorSpace->componentCount();
  if (bitsPerComponent < 1 || bitsPerComponent > 16 || spaceCount < 1) {
    ok = 0;
    return;
  }
  const int maxPixel = (1 << bitsPerComponent) - 1;
  if (decode->isArray()) {
    // The count must match the space before decodeMin and decodeSpan are filled. The division
    // ignores an unpaired last entry, so seven entries count as three components.
    componentCount = decode->arrayCount() / 2;
    if (componentCount != spaceCount) {
      ok = 0;
      return;
    }
    for (int i = 0; i < componentCount; ++i) {
      PdfObject low, high;
      decode->arrayGetResolved(2 * i, &low);
      decode->arrayGetResolved(2 * i + 1, &high);
      if (!low.isNumber() || !high.isNumber()) {
        ok = 0;
        return;
      }
      decodeMin[i] = low.numberValue();
      // The span is negative for an inverted range. A Decode of 1 0 gives minimum 1 and span -1,
      // so at 1 bit sample 0 decodes to 1 and sample 1 to 0.
      decodeSpan[i] = high.numberValue() - low.numberValue();
    }
  } else if (decode->isNull()) {
    componentCount = spaceCount;
    colorSpace->defaultDecodeRanges(decodeMin, decodeSpan, maxPixel);
  } else {
    ok = 0;
    return;
  }
  buildTables();
}

void GfxPixelColorMap::buildTables() {
  const int entries = 1 << bitsPerComponent;
  const double maxPixel = entries - 1;
  if (colorSpace->kind() == kColorSpaceIndexed) {
    const GfxIndexedColorSpace *indexed = static_cast<const GfxIndexedColorSpace *>(colorSpace);
    baseSpace = indexed->base;
    baseComponentCount = baseSpace->componentCount();
    double low[kGfxMaxColorComponents], range[kGfxMaxColorComponents];
    baseSpace->defaultDecodeRanges(low, range, indexed->indexHigh);
    // The byte past the entries is part of the size that clone copies, so both places must change
    // together.
    byteLookup = new unsigned char[static_cast<size_t>(baseComponentCount * entries) + 1]();
    for (int k = 0; k < baseComponentCount; ++k) {
      lookupTables[k] = new int[static_cast<size_t>(entries)];
      for (int i = 0; i < entries; ++i) {
        // Adding 0.5 rounds to the nearest index, which is then held within 0 to indexHigh. At 4
        // bits with Decode 0 15 and an indexHigh of 9, sample 7 gives 7.5 and index 7, while
        // sample 12 gives 12.5 and index 9.
        double pos = (decodeSpan[0] * i) / maxPixel + decodeMin[0] + 0.5;
        int index = pos >= indexed->indexHigh ? indexed->indexHigh
                    : pos > 0                 ? static_cast<int>(pos)
                                              : 0;
        // The palette stores bytes, which are stretched over the base space's own component range.
        double value = indexed->lookup[index * baseComponentCount + k] / 255.0 * range[k] + low[k];
        lookupTables[k][i] = gfxFixedFromDouble(value);
        byteLookup[i * baseComponentCount + k] = lowByte(value * 255);
      }
    }
  } else if (colorSpace->kind() == kColorSpaceSeparation) {
    const GfxSeparationColorSpace *separation =
        static_cast<const GfxSeparationColorSpace *>(colorSpace);
    baseSpace = separation->alternate;
    baseComponentCount = baseSpace->componentCount();
    byteLookup = new unsigned char[static_cast<size_t>(baseComponentCount * entries) + 1]();
    for (int k = 0; k < baseComponentCount; ++k) {
      lookupTables[k] = new int[static_cast<size_t>(entries)];
    }
    // Entries form the outer loop, so the tint function runs once per sample value and its outputs
    // fill all components. The tables must therefore be allocated beforehand.
    for (int i = 0; i < entries; ++i) {
      double in[kFunctionMaxOutputs] = {};
      double out[kFunctionMaxOutputs] = {};
      in[0] = (i * decodeSpan[0]) / maxPixel + decodeMin[0];
      separation->tintTransform->evaluate(in, out);
      for (int k = 0; k < baseComponentCount; ++k) {
        lookupTables[k][i] = gfxFixedFromDouble(out[k]);
        byteLookup[i * baseComponentCount + k] = lowByte(out[k] * 255);
      }
    }
  } else {
    byteLookup = new unsigned char[static_cast<size_t>(componentCount * entries)]();
    for (int k = 0; k < componentCount; ++k) {
      lookupTables[k] = new int[static_cast<size_t>(entries)];
      for (int i = 0; i < entries; ++i) {
        double x = (i * decodeSpan[k]) / maxPixel + decodeMin[k];
        lookupTables[k][i] = gfxFixedFromDouble(x);
        // Rounds to the nearest byte and clamps: 0.5 gives 128, -0.2 gives 0 and 1 gives 255.
        // Writing the test as !(b > 0) also sends a NaN to 0 before it could reach the integer
        // cast.
        double b = x * 255 + 0.5;
        byteLookup[i * componentCount + k] =
            static_cast<unsigned char>(!(b > 0)   ? 0
                                       : b >= 255 ? 255
                                                  : static_cast<int>(b));
      }
    }
  }
}

GfxPixelColorMap::~GfxPixelColorMap() {
  // baseSpace is not deleted here, since it was taken from colorSpace.
  delete colorSpace;
  for (int *table : lookupTables) {
    delete[] table;
  }
  delete[] byteLookup;
}

GfxPixelColorMap *GfxPixelColorMap::clone() const {
  GfxPixelColorMap *copy = new GfxPixelColorMap();
  copy->colorSpace = colorSpace->clone();
  copy->bitsPerComponent = bitsPerComponent;
  copy->componentCount = componentCount;
  copy->baseComponentCount = baseComponentCount;
  std::memcpy(copy->decodeMin, decodeMin, sizeof(decodeMin));
  std::memcpy(copy->decodeSpan, decodeSpan, sizeof(decodeSpan));
  copy->ok = ok;
  // A refused map has no tables to copy.
  if (!ok) {
    return copy;
  }
  if (colorSpace->kind() == kColorSpaceIndexed) {
    // Must point into the cloned colour space. The original's base would dangle once the original
    // map is deleted.
    copy->baseSpace = static_cast<GfxIndexedColorSpace *>(copy->colorSpace)->base;
  } else if (colorSpace->kind() == kColorSpaceSeparation) {
    copy->baseSpace = static_cast<GfxSeparationColorSpace *>(copy->colorSpace)->alternate;
  }
  const size_t entries = static_cast<size_t>(1) << bitsPerComponent;
  // With a base space there is one table per base component, not per sample component. An Indexed
  // map over a three-component base has one sample per pixel but three tables.
  const int tables = baseSpace ? baseComponentCount : componentCount;
  for (int k = 0; k < tables; ++k) {
    copy->lookupTables[k] = new int[entries];
    std::memcpy(copy->lookupTables[k], lookupTables[k], entries * sizeof(int));
  }
  const size_t bytes = entries * static_cast<size_t>(tables) + (baseSpace ? 1 : 0);
  copy->byteLookup = new unsigned char[bytes];
  std::memcpy(copy->byteLookup, byteLookup, bytes);
  return copy;
}

GfxColorValue GfxPixelColorMap::tableColor(const unsigned char *pixel) const {
  GfxColorValue color;
  std::memset(&color, 0, sizeof(color));
  // Samples beyond the largest value of the bit depth index the last entry.
  const int maxPixel = (1 << bitsPerComponent) - 1;
  // The result belongs to the base space when there is one, so the callers must convert it with
  // convertingSpace() and not with colorSpace.
  if (baseSpace) {
    const int v = pixel[0] > maxPixel ? maxPixel : pixel[0];
    for (int k = 0; k < baseComponentCount; ++k) {
      color.c[k] = lookupTables[k][v];
    }
  } else {
    for (int k = 0; k < componentCount; ++k) {
      color.c[k] = lookupTables[k][pixel[k] > maxPixel ? maxPixel : pixel[k]];
    }
  }
  return color;
}

int GfxPixelColorMap::pixelToGray(const unsigned char *pixel) const {
  return convertingSpace()->toGray(tableColor(pixel));
}

GfxRgbValue GfxPixelColorMap::pixelToRgb(const unsigned char *pixel) const {
  return convertingSpace()->toRgb(tableColor(pixel));
}

GfxCmykValue GfxPixelColorMap::pixelToCmyk(const unsigned char *pixel) const {
  return convertingSpace()->toCmyk(tableColor(pixel));
}

GfxColorValue GfxPixelColorMap::pixelToColorValue(const unsigned char *pixel) const {
  GfxColorValue color;
  std::memset(&color, 0, sizeof(color));
  const double maxPixel = (1 << bitsPerComponent) - 1;
  for (int k = 0; k < componentCount; ++k) {
    // Decodes directly, without the tables, so the result stays in the map's own space. For an
    // Indexed space that is the index, not the base colour.
    color.c[k] = gfxFixedFromDouble(pixel[k] * decodeSpan[k] / maxPixel + decodeMin[k]);
  }
  return color;
}

void GfxPixelColorMap::rowToGray(unsigned char *in, unsigned char *out, int count) const {
  // The vector lives here because mapRow may return a pointer into it, which must last through the
  // conversion. Without a base space, in is overwritten, so the same buffer must not be passed a
  // second time.
  std::vector<unsigned char> row;
  convertingSpace()->rowToGray(mapRow(*this, in, count, &row), out, count);
}

void GfxPixelColorMap::rowToPackedRgb(unsigned char *in, unsigned int *out, int count) const {
  std::vector<unsigned char> row;
  // The same rules hold as in rowToGray: in may be rewritten, and row must outlive the call.
  convertingSpace()->rowToPackedRgb(mapRow(*this, in, count, &row), out, count);
}
