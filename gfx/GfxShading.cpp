// The shading base, the dispatch on "ShadingType" and the function-based, axial and radial
// kinds.
#include "gfx/GfxShading.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/ErrorReport.h"
#include "gfx/DictEntries.h"
#include "gfx/Function.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

namespace {

// Element i of an array as a number; elements of other kinds read as 0.
double numberAt(const PdfObject &array, int i) {
  PdfObject item;
  array.arrayGetResolved(i, &item);
  return item.isNumber() ? item.numberValue() : 0;
}

// Both flags are cleared first, so a missing "Extend", a value that is no array or an array of
// another length leaves the shading without extension at either end. In an array of two, an
// element that is not a boolean counts as false, and the other element is still used.
void readExtend(PdfDict *dict, bool *extendStart, bool *extendEnd) {
  *extendStart = *extendEnd = false;
  PdfObject obj;
  if (dict->getResolved("Extend", &obj)->isArray() && obj.arrayCount() == 2) {
    PdfObject item;
    *extendStart = obj.arrayGetResolved(0, &item)->isBool() && item.boolValue();
    *extendEnd = obj.arrayGetResolved(1, &item)->isBool() && item.boolValue();
  }
}

// What axial and radial shadings read after their coordinates: "Domain", "Function",
// "Extend" and the common entries. The shading is deleted when it fails (or throws).
template <typename Shading>
Shading *readAxialOrRadialTail(std::unique_ptr<Shading> shading, PdfDict *dict) {
  // The default range is set beforehand because the result of readNumberArray is not checked:
  // unlike "Coords", a missing "Domain" does not reject the shading.
  double domain[2] = {0, 1};
  readNumberArray(dict, "Domain", 2, domain);
  shading->t0 = domain[0];
  shading->t1 = domain[1];
  // The functions go straight into the shading's own array and count. Whatever has been built when
  // a later step fails is therefore deleted by the shading's destructor, through the unique_ptr.
  if (!GfxShading::readFunctions(dict, false, shading->functions, &shading->functionCount)) {
    return nullptr;
  }
  readExtend(dict, &shading->extendStart, &shading->extendEnd);
  if (!shading->readCommonEntries(dict)) {
    return nullptr;
  }
  // From here on the caller owns the shading.
  return shading.release();
}

} // namespace

//------------------------------------------------------------------------
// GfxShading

GfxShading::GfxShading(int shadingTypeA)
    : shadingType(shadingTypeA), colorSpace(nullptr), background{},
      hasBackground(false), bbox{0, 0, 0, 0}, hasBBox(false) {}

// The colour space is cloned, not shared, because every shading deletes its own in the destructor;
// copying the pointer would delete it twice.
GfxShading::GfxShading(const GfxShading &other)
    : shadingType(other.shadingType),
      colorSpace(other.colorSpace ? other.colorSpace->clone() : nullptr),
      background(other.background),
      hasBackground(other.hasBackground), bbox{other.bbox[0], other.bbox[1], other.bbox[2],
                                               other.bbox[3]},
      hasBBox(other.hasBBox) {}

GfxShading::~GfxShading() {
  delete colorSpace;
}

// Types 1 to 3 are described by the dictionary alone. Types 4 to 7 carry their vertices or patches
// as packed stream data, so a plain dictionary of such a type is reported and refused. The caller
// owns the result.
GfxShading *GfxShading::fromObject(PdfObject *obj) {
  PdfDict *dict = dictOfObject(obj);
  if (!dict) {
    return nullptr;
  }
  PdfObject typeObj;
  if (!dict->getResolved("ShadingType", &typeObj)->isInt()) {
    reportError(-1, "Invalid ShadingType in shading dictionary");
    return nullptr;
  }
  const int type = typeObj.intValue();
  switch (type) {
  case 1:
    return GfxFunctionShading::fromDict(dict);
  case 2:
    return GfxAxialShading::fromDict(dict);
  case 3:
    return GfxRadialShading::fromDict(dict);
  case 4:
  case 5:
  case 6:
  case 7:
    if (!obj->isStream()) {
      reportError(-1, "Invalid Type %d shading object", type);
      return nullptr;
    }
    if (type <= 5) {
      return GfxGouraudTriangleShading::fromStream(type, dict, obj->streamValue());
    }
    return GfxPatchMeshShading::fromStream(type, dict, obj->streamValue());
  default:
    reportError(-1, "Unimplemented shading type %d", type);
    return nullptr;
  }
}

// Only the colour space decides the result. A "Background" or "BBox" array of the wrong length is
// reported and ignored, and the shading is still used. Call it once, on a newly made shading:
// colorSpace is overwritten without deleting an earlier one.
bool GfxShading::readCommonEntries(PdfDict *dict) {
  PdfObject obj;
  dict->getResolved("ColorSpace", &obj);
  colorSpace = GfxColorSpace::fromObject(&obj);
  if (!colorSpace) {
    reportError(-1, "Bad color space in shading dictionary");
    return false;
  }
  // Clearing the whole colour keeps the components beyond the colour space's count at 0.
  std::memset(&background, 0, sizeof(background));
  hasBackground = false;
  if (dict->getResolved("Background", &obj)->isArray()) {
    // The colour space has to be built before this point, since its component count decides which
    // array length is valid. With three components, [1 0 0.5] is stored as 65536, 0 and 32768 in
    // 16.16 fixed point.
    if (obj.arrayCount() == colorSpace->componentCount()) {
      hasBackground = true;
      for (int i = 0; i < obj.arrayCount(); ++i) {
        background.c[i] = gfxFixedFromDouble(numberAt(obj, i));
      }
    } else {
      reportError(-1, "Bad Background in shading dictionary");
    }
  }
  bbox[0] = bbox[1] = bbox[2] = bbox[3] = 0;
  hasBBox = false;
  if (dict->getResolved("BBox", &obj)->isArray()) {
    if (obj.arrayCount() == 4) {
      hasBBox = true;
      for (int i = 0; i < 4; ++i) {
        bbox[i] = numberAt(obj, i);
      }
    } else {
      reportError(-1, "Bad BBox in shading dictionary");
    }
  }
  return true;
}

// *count is raised only after a function has been built, so on failure it still tells the owner
// how many to delete: if the third of three functions fails, the result is false and *count is 2.
// An empty array succeeds with a count of 0.
bool GfxShading::readFunctions(PdfDict *dict, bool optional, Function **functions, int *count) {
  *count = 0;
  PdfObject obj;
  dict->getResolved("Function", &obj);
  if (obj.isArray()) {
    // Checked before anything is built, because the callers' arrays have exactly
    // kShadingMaxFunctions slots.
    if (obj.arrayCount() > kShadingMaxFunctions) {
      reportError(-1, "Invalid Function array in shading dictionary");
      return false;
    }
    for (int i = 0; i < obj.arrayCount(); ++i) {
      PdfObject item;
      obj.arrayGetResolved(i, &item);
      functions[i] = Function::fromObject(&item);
      if (!functions[i]) {
        return false;
      }
      *count = i + 1;
    }
    return true;
  }
  // Without `optional`, an absent entry goes on to Function::fromObject like any other value that
  // is not an array.
  if (optional && obj.isNull()) {
    return true;
  }
  functions[0] = Function::fromObject(&obj);
  if (!functions[0]) {
    return false;
  }
  *count = 1;
  return true;
}

// All slots of the target are written, with null beyond `count`. The copy constructors depend on
// this, as they do not initialise their arrays themselves. Each function is cloned because each
// shading deletes its own.
void GfxShading::copyFunctions(Function *const *from, int count, Function **to) {
  for (int i = 0; i < kShadingMaxFunctions; ++i) {
    to[i] = i < count ? from[i]->clone() : nullptr;
  }
}

// The pointers are not reset, so the array must not be used afterwards; the destructors call this
// as their last use of it.
void GfxShading::deleteFunctions(Function **functions, int count) {
  for (int i = 0; i < count; ++i) {
    delete functions[i];
  }
}

std::size_t GfxShading::functionBytes(Function *const *functions, int count) {
  std::size_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    bytes += functions[i] ? functions[i]->memoryBytes() : 0;
  }
  return bytes;
}

// Three functions with one output each fill out[0], out[1] and out[2]; one function with three
// outputs fills the same positions, and both return 3. Where outputs overlap, the later function
// wins: of two functions with two outputs each, the second overwrites out[1] and adds out[2].
int GfxShading::evaluateOutputs(Function *const *functions, int count, const double *inputs,
                                double *out) {
  for (int k = 0; k < kGfxMaxColorComponents; ++k) {
    out[k] = 0;
  }
  // The buffer is zeroed and longer than the two inputs copied into it, so further inputs would
  // read as 0.
  double in[kFunctionMaxOutputs] = {};
  // Two numbers are copied whatever the functions take, so `inputs` must point to at least two.
  // This is why the one-parameter callers pass {t, 0}.
  std::memcpy(in, inputs, 2 * sizeof(double));
  int written = 0;
  for (int i = 0; i < count; ++i) {
    double result[kFunctionMaxOutputs] = {};
    functions[i]->evaluate(in, result);
    const int results = functions[i]->resultCount();
    for (int k = 0; k < results && i + k < kGfxMaxColorComponents; ++k) {
      out[i + k] = result[k];
      // The maximum is needed because a later function can end earlier than a previous one: after
      // four outputs from function 0, a single output from function 1 ends at 2, and the count
      // stays 4.
      written = std::max(written, i + k + 1);
    }
  }
  return written;
}

GfxColorValue GfxShading::evaluateFunctions(Function *const *functions, int count,
                                            const double *inputs) {
  double out[kGfxMaxColorComponents];
  const int written = evaluateOutputs(functions, count, inputs, out);
  GfxColorValue color;
  for (int k = 0; k < kGfxMaxColorComponents; ++k) {
    color.c[k] = k < written ? gfxFixedFromDouble(out[k]) : 0;
  }
  return color;
}

//------------------------------------------------------------------------
// GfxFunctionShading

GfxFunctionShading::GfxFunctionShading()
    : GfxShading(1), x0(0), y0(0), x1(1), y1(1), matrix{1, 0, 0, 1, 0, 0}, functions{},
      functionCount(0) {}

// The functions array is missing from the initialiser list on purpose of order: copyFunctions
// below fills every slot once functionCount is known.
GfxFunctionShading::GfxFunctionShading(const GfxFunctionShading &other)
    : GfxShading(other), x0(other.x0), y0(other.y0), x1(other.x1), y1(other.y1),
      functionCount(other.functionCount) {
  std::memcpy(matrix, other.matrix, sizeof(matrix));
  copyFunctions(other.functions, functionCount, functions);
}

GfxFunctionShading::~GfxFunctionShading() {
  deleteFunctions(functions, functionCount);
}

GfxFunctionShading *GfxFunctionShading::fromDict(PdfDict *dict) {
  std::unique_ptr<GfxFunctionShading> shading(new GfxFunctionShading());
  // The domain lists both x limits before the y limits, unlike the order of the fields: [0 2 0 1]
  // gives x0 = 0, x1 = 2, y0 = 0 and y1 = 1.
  double domain[4] = {0, 1, 0, 1};
  readNumberArray(dict, "Domain", 4, domain);
  shading->x0 = domain[0];
  shading->x1 = domain[1];
  shading->y0 = domain[2];
  shading->y1 = domain[3];
  // The constructor has already set the identity, and nothing is checked after this call, so the
  // matrix entry cannot reject the shading.
  readMatrixEntry(dict, shading->matrix);
  if (!readFunctions(dict, false, shading->functions, &shading->functionCount) ||
      !shading->readCommonEntries(dict)) {
    return nullptr;
  }
  return shading.release();
}

// The point goes to the functions as given. Neither `matrix` nor the domain rectangle is applied
// here, so callers pass domain coordinates.
GfxColorValue GfxFunctionShading::colorAt(double x, double y) const {
  const double in[2] = {x, y};
  return evaluateFunctions(functions, functionCount, in);
}

//------------------------------------------------------------------------
// GfxAxialShading

GfxAxialShading::GfxAxialShading()
    : GfxShading(2), x0(0), y0(0), x1(0), y1(0), t0(0), t1(1), functions{}, functionCount(0),
      extendStart(false), extendEnd(false) {}

GfxAxialShading::GfxAxialShading(const GfxAxialShading &other)
    : GfxShading(other), x0(other.x0), y0(other.y0), x1(other.x1), y1(other.y1), t0(other.t0),
      t1(other.t1), functionCount(other.functionCount), extendStart(other.extendStart),
      extendEnd(other.extendEnd) {
  copyFunctions(other.functions, functionCount, functions);
}

GfxAxialShading::~GfxAxialShading() {
  deleteFunctions(functions, functionCount);
}

GfxAxialShading *GfxAxialShading::fromDict(PdfDict *dict) {
  double coords[4] = {};
  // The coordinates have no usable default, so the shading is refused before an object is made.
  if (!readNumberArray(dict, "Coords", 4, coords)) {
    reportError(-1, "Missing or invalid Coords in shading dictionary");
    return nullptr;
  }
  std::unique_ptr<GfxAxialShading> shading(new GfxAxialShading());
  shading->x0 = coords[0];
  shading->y0 = coords[1];
  shading->x1 = coords[2];
  shading->y1 = coords[3];
  return readAxialOrRadialTail(std::move(shading), dict);
}

// t0 and t1 are not applied here, so t must already be a value of the domain: with a domain of [0
// 2], halfway along the axis is t = 1, not 0.5.
GfxColorValue GfxAxialShading::colorAt(double t) const {
  const double in[2] = {t, 0};
  return evaluateFunctions(functions, functionCount, in);
}

//------------------------------------------------------------------------
// GfxRadialShading

GfxRadialShading::GfxRadialShading()
    : GfxShading(3), x0(0), y0(0), r0(0), x1(0), y1(0), r1(0), t0(0), t1(1), functions{},
      functionCount(0), extendStart(false), extendEnd(false) {}

GfxRadialShading::GfxRadialShading(const GfxRadialShading &other)
    : GfxShading(other), x0(other.x0), y0(other.y0), r0(other.r0), x1(other.x1), y1(other.y1),
      r1(other.r1), t0(other.t0), t1(other.t1), functionCount(other.functionCount),
      extendStart(other.extendStart), extendEnd(other.extendEnd) {
  copyFunctions(other.functions, functionCount, functions);
}

GfxRadialShading::~GfxRadialShading() {
  deleteFunctions(functions, functionCount);
}

GfxRadialShading *GfxRadialShading::fromDict(PdfDict *dict) {
  double coords[6] = {};
  if (!readNumberArray(dict, "Coords", 6, coords)) {
    reportError(-1, "Missing or invalid Coords in shading dictionary");
    return nullptr;
  }
  std::unique_ptr<GfxRadialShading> shading(new GfxRadialShading());
  // The six numbers are two circles, each as centre and radius: [0 0 10 50 0 20] gives radius 10
  // around (0, 0) and radius 20 around (50, 0).
  shading->x0 = coords[0];
  shading->y0 = coords[1];
  shading->r0 = coords[2];
  shading->x1 = coords[3];
  shading->y1 = coords[4];
  shading->r1 = coords[5];
  return readAxialOrRadialTail(std::move(shading), dict);
}

// As for the axial kind, t is a domain value; the 0 beside it fills the second input that
// evaluateOutputs copies.
GfxColorValue GfxRadialShading::colorAt(double t) const {
  const double in[2] = {t, 0};
  return evaluateFunctions(functions, functionCount, in);
}
