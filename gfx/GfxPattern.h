// Pattern resources: tiling patterns, whose cell is a content stream run repeatedly, and
// shading patterns, which wrap a smooth shading.
#ifndef QUENDRA_GFX_GFXPATTERN_H
#define QUENDRA_GFX_GFXPATTERN_H

#include <memory>

#include "pdf/PdfObject.h"

class GfxShading;
class GfxShadingCache;
class PdfDict;

class GfxPattern {
public:
  explicit GfxPattern(int patternTypeA) : patternType(patternTypeA) {}
  virtual ~GfxPattern();
  GfxPattern(const GfxPattern &) = delete;
  GfxPattern &operator=(const GfxPattern &) = delete;

  // A new independent pattern of the same kind.
  virtual GfxPattern *clone() const = 0;

  // A pattern from the resolved value of a "Pattern" resource entry, or null. A shading
  // pattern takes its shading from the document's cache when one is given.
  static GfxPattern *fromObject(PdfObject *obj, GfxShadingCache *cache = nullptr);

  int patternType; // 1 tiling, 2 shading
};

class GfxTilingPattern : public GfxPattern {
public:
  // A tiling pattern from its stream; null for anything else. Unusable entries are
  // reported and replaced by their defaults; a step of 0 is refused.
  static GfxTilingPattern *fromStream(PdfObject *obj);
  GfxPattern *clone() const override;

  // The "Resources" dictionary, or null.
  PdfDict *resourceDict() const { return resources.isDict() ? resources.dictValue() : nullptr; }

  int paintType;
  int tilingType;
  double bbox[4]; // xMin, yMin, xMax, yMax in pattern space
  double xStep, yStep;
  PdfObject resources; // a dictionary or null
  double matrix[6];    // pattern space to the default space of the parent
  PdfObject contentStream;
  // The pattern's object, when it was found through a reference (number -1 otherwise): what
  // tells one pattern from another across its lookups.
  int objectNumber = -1, objectGeneration = 0;

private:
  GfxTilingPattern() : GfxPattern(1) {}
};

class GfxShadingPattern : public GfxPattern {
public:
  GfxShadingPattern(std::shared_ptr<GfxShading> shadingA, const double *matrixA);
  // A shading pattern from its dictionary; null for anything else or a shading that fails.
  static GfxShadingPattern *fromDict(PdfObject *obj, GfxShadingCache *cache = nullptr);
  // A copy sharing the shading, which is never changed once read.
  GfxPattern *clone() const override;

  std::shared_ptr<GfxShading> shading; // shared with the copies and the document's cache
  double matrix[6];
};

#endif
