/*
 * Builds patterns from PDF objects and copies them. GfxPattern::fromObject picks the tiling or the
 * shading reader by PatternType and returns null for other types. The tiling reader falls back to
 * defaults for most unusable entries and keeps the stream object as the cell's content, while the
 * shading reader needs a usable shading and asks the cache for it first. The caller owns each
 * pattern returned. A tiling clone gets its own fields, whereas a shading clone shares the
 * GfxShading.
 */
#include "gfx/GfxPattern.h"

#include <cstring>
#include <utility>

#include "base/ErrorReport.h"
#include "gfx/DictEntries.h"
#include "gfx/GfxShading.h"
#include "gfx/GfxShadingCache.h"
#include "pdf/Stream.h"

GfxPattern::~GfxPattern() {}

GfxPattern *GfxPattern::fromObject(PdfObject *obj, GfxShadingCache *cache) {
  PdfDict *dict = dictOfObject(obj);
  if (!dict) {
    return nullptr;
  }
  PdfObject typeObj;
  if (!dict->getResolved("PatternType", &typeObj)->isInt()) {
    return nullptr;
  }
  switch (typeObj.intValue()) {
  case 1:
    return GfxTilingPattern::fromStream(obj);
  case 2:
    return GfxShadingPattern::fromDict(obj, cache);
  default:
    return nullptr;
  }
}

//------------------------------------------------------------------------
// GfxTilingPattern

GfxTilingPattern *GfxTilingPattern::fromStream(PdfObject *obj) {
  if (!obj->isStream() || !obj->streamDict()) {
    return nullptr;
  }
  PdfDict *dict = obj->streamDict();
  PdfObject item;
  int paintType = 1, tilingType = 1;
  if (dict->getResolved("PaintType", &item)->isInt()) {
    paintType = item.intValue();
  } else {
    reportError(-1, "Invalid or missing PaintType in pattern");
  }
  if (dict->getResolved("TilingType", &item)->isInt()) {
    tilingType = item.intValue();
  } else {
    reportError(-1, "Invalid or missing TilingType in pattern");
  }
  double bbox[4] = {0, 0, 1, 1};
  if (!readNumberArray(dict, "BBox", 4, bbox)) {
    reportError(-1, "Invalid or missing BBox in pattern");
  }
  // A step of 0 would put every cell on the same place, endlessly.
  double steps[2] = {1, 1};
  const char *const stepKeys[2] = {"XStep", "YStep"};
  const char *const stepMessages[2] = {"Invalid or missing XStep in pattern",
                                       "Invalid or missing YStep in pattern"};
  for (int i = 0; i < 2; ++i) {
    // A missing step is reported and stays 1, but a step of 0 ends the read. Returning before the
    // pattern is allocated leaves nothing to free.
    if (!dict->getResolved(stepKeys[i], &item)->isNumber()) {
      reportError(-1, "%s", stepMessages[i]);
    } else if (item.numberValue() == 0) {
      reportError(-1, "%s", stepMessages[i]);
      return nullptr;
    } else {
      steps[i] = item.numberValue();
    }
  }

  GfxTilingPattern *pattern = new GfxTilingPattern();
  pattern->paintType = paintType;
  pattern->tilingType = tilingType;
  std::memcpy(pattern->bbox, bbox, sizeof(bbox));
  pattern->xStep = steps[0];
  pattern->yStep = steps[1];
  if (!dict->getResolved("Resources", &pattern->resources)->isDict()) {
    // The lookup may have left a value of another type in resources, so it is reset to keep the
    // member a dictionary or null.
    pattern->resources.initNull();
    reportError(-1, "Invalid or missing Resources in pattern");
  }
  readMatrixEntry(dict, pattern->matrix);
  obj->copyTo(&pattern->contentStream);
  return pattern;
}

GfxPattern *GfxTilingPattern::clone() const {
  // The constructor leaves the numeric fields unset, so a field added to the class must be copied
  // here and set in fromStream.
  GfxTilingPattern *copy = new GfxTilingPattern();
  copy->paintType = paintType;
  copy->tilingType = tilingType;
  std::memcpy(copy->bbox, bbox, sizeof(bbox));
  copy->xStep = xStep;
  copy->yStep = yStep;
  resources.copyTo(&copy->resources);
  std::memcpy(copy->matrix, matrix, sizeof(matrix));
  contentStream.copyTo(&copy->contentStream);
  // The clone keeps the object number, so it still counts as the same pattern.
  copy->objectNumber = objectNumber;
  copy->objectGeneration = objectGeneration;
  return copy;
}

//------------------------------------------------------------------------
// GfxShadingPattern

GfxShadingPattern::GfxShadingPattern(std::shared_ptr<GfxShading> shadingA, const double *matrixA)
    : GfxPattern(2), shading(std::move(shadingA)) {
  // The size is that of the member array; matrixA is only a pointer and must lead to six doubles.
  std::memcpy(matrix, matrixA, sizeof(matrix));
}

GfxShadingPattern *GfxShadingPattern::fromDict(PdfObject *obj, GfxShadingCache *cache) {
  if (!obj->isDict()) {
    return nullptr;
  }
  PdfDict *dict = obj->dictValue();
  PdfObject raw, shadingObj;
  dict->getRaw("Shading", &raw);
  // The cache is asked with the unresolved entry, so a hit saves resolving the shading. Only a
  // miss, or having no cache, needs the resolved object.
  std::shared_ptr<GfxShading> shading = cache ? cache->find(raw) : nullptr;
  if (!shading) {
    dict->getResolved("Shading", &shadingObj);
    shading = cache ? cache->shading(raw, &shadingObj)
                    : std::shared_ptr<GfxShading>(GfxShading::fromObject(&shadingObj));
  }
  if (!shading) {
    return nullptr;
  }
  double matrix[6];
  readMatrixEntry(dict, matrix);
  return new GfxShadingPattern(std::move(shading), matrix);
}

GfxPattern *GfxShadingPattern::clone() const {
  return new GfxShadingPattern(shading, matrix);
}
