// The colour spaces built on other spaces: ICCBased, Indexed, Separation, DeviceN, Pattern.
#include "gfx/GfxColorSpace.h"

#include <cstring>
#include <vector>

#include "base/ErrorReport.h"
#include "gfx/Function.h"
#include "pdf/ByteString.h"
#include "pdf/PdfObject.h"

namespace {

// Gives mapToBase a colour whose components beyond those of the base space are zero.
GfxColorValue zeroColor() {
  GfxColorValue color;
  std::memset(&color, 0, sizeof(color));
  return color;
}

// The alternate colour of a tint: the components divided by 65536 are the function's inputs,
// its outputs times 65536 the alternate's components.
GfxColorValue evaluateTint(const Function *tint, const GfxColorValue &color, int inputs) {
  // Both arrays start zeroed, so an output the function does not write becomes a zero component.
  // The copy loop below reads kGfxMaxColorComponents outputs, so kFunctionMaxOutputs must not be
  // smaller than that.
  double in[kFunctionMaxOutputs] = {};
  double out[kFunctionMaxOutputs] = {};
  for (int i = 0; i < inputs; ++i) {
    in[i] = color.c[i] / 65536.0;
  }
  tint->evaluate(in, out);
  GfxColorValue result;
  for (int k = 0; k < kGfxMaxColorComponents; ++k) {
    // An output of 0.25 becomes 16384. The conversion saturates, so an extreme function result
    // cannot overflow the component.
    result.c[k] = gfxFixedFromDouble(out[k]);
  }
  return result;
}

// A tint transform must produce every component of its alternate space.
bool tintFits(const Function *tint, const GfxColorSpace *alternate) {
  // Surplus results are accepted: a DeviceCMYK alternate needs at least four, so a function with
  // three is refused and one with five passes.
  return tint->resultCount() >= alternate->componentCount();
}

// The device space of an ICC profile with n components, or null.
GfxColorSpace *defaultIccAlternate(int n) {
  // Other counts, such as 2, have no device space to stand in, and the caller must then give up.
  switch (n) {
  case 1:
    return new GfxDeviceGrayColorSpace();
  case 3:
    return new GfxDeviceRGBColorSpace();
  case 4:
    return new GfxDeviceCMYKColorSpace();
  default:
    return nullptr;
  }
}

} // namespace

//------------------------------------------------------------------------
// ICCBased

GfxICCBasedColorSpace::GfxICCBasedColorSpace(int nComponentsA, GfxColorSpace *alternateA,
                                             int profileNumA, int profileGenA)
    : nComponents(nComponentsA), alternate(alternateA), rangeMin{0, 0, 0, 0}, rangeMax{1, 1, 1, 1},
      profileNum(profileNumA), profileGen(profileGenA) {}

// The alternate belongs to this object, which is why clone copies it instead of sharing the
// pointer.
GfxICCBasedColorSpace::~GfxICCBasedColorSpace() {
  delete alternate;
}

GfxColorSpace *GfxICCBasedColorSpace::clone() const {
  GfxICCBasedColorSpace *copy =
      new GfxICCBasedColorSpace(nComponents, alternate->clone(), profileNum, profileGen);
  // The ranges are not constructor arguments; without these copies the clone would fall back to
  // 0..1.
  std::memcpy(copy->rangeMin, rangeMin, sizeof(rangeMin));
  std::memcpy(copy->rangeMax, rangeMax, sizeof(rangeMax));
  return copy;
}

// This and the other conversions pass the components unchanged to the alternate, which works
// because parse ensures that it has exactly N components. The profile data takes no part in the
// conversion.
int GfxICCBasedColorSpace::toGray(const GfxColorValue &color) const {
  return alternate->toGray(color);
}

GfxRgbValue GfxICCBasedColorSpace::toRgb(const GfxColorValue &color) const {
  return alternate->toRgb(color);
}

GfxCmykValue GfxICCBasedColorSpace::toCmyk(const GfxColorValue &color) const {
  return alternate->toCmyk(color);
}

void GfxICCBasedColorSpace::rowToPackedRgb(const unsigned char *in, unsigned int *out,
                                           int count) const {
  // Delegating the whole row lets the alternate use its own faster loop instead of converting
  // pixel by pixel through toRgb.
  alternate->rowToPackedRgb(in, out, count);
}

void GfxICCBasedColorSpace::defaultDecodeRanges(double *decodeLow, double *decodeRange,
                                                int maxPixel) const {
  // The alternate interprets the components, so it also decides their span; a Lab alternate, for
  // instance, gives 0 to 100 for the first one.
  alternate->defaultDecodeRanges(decodeLow, decodeRange, maxPixel);
}

// Builds the space from the stream's dictionary: N first, then an alternate that fits N, and last
// the optional Range. The alternate is settled before the object is created, so the failure paths
// have nothing half-built to free.
GfxColorSpace *GfxICCBasedColorSpace::parse(PdfObject *array) {
  int profileNum = 0, profileGen = 0;
  PdfObject obj;
  // The element is fetched raw first because the resolved fetch below yields the stream itself,
  // without its reference number. A direct stream leaves 0 0.
  if (array->arrayGetRaw(1, &obj)->isRef()) {
    profileNum = obj.refNumber();
    profileGen = obj.refGeneration();
  }
  if (!array->arrayGetResolved(1, &obj)->isStream()) {
    reportError(-1, "Bad ICCBased color space (stream)");
    return nullptr;
  }
  PdfDict *dict = obj.streamDict();
  PdfObject item;
  if (!dict || !dict->getResolved("N", &item)->isInt()) {
    reportError(-1, "Bad ICCBased color space (N)");
    return nullptr;
  }
  int n = item.intValue();
  if (n > kGfxMaxColorComponents) {
    reportError(-1, "ICCBased color space with too many (%d > %d) components", n,
                kGfxMaxColorComponents);
    // After this cut there is no device fallback for 32 components, so such a space survives only
    // with an Alternate that has 32 itself.
    n = kGfxMaxColorComponents;
  }
  // A space without components has no colours to convert, whatever its alternate.
  if (n < 1) {
    reportError(-1, "Bad ICCBased color space - invalid N");
    return nullptr;
  }
  GfxColorSpace *alternate = nullptr;
  // An Alternate that fails to parse or has the wrong number of components does not reject the
  // space; it is dropped and the device space for N is tried.
  if (!dict->getResolved("Alternate", &item)->isNull()) {
    alternate = GfxColorSpace::fromObject(&item);
    // Rows of N components are handed to the alternate as they are, so it must have N.
    if (alternate && alternate->componentCount() != n) {
      delete alternate;
      alternate = nullptr;
    }
  }
  if (!alternate) {
    alternate = defaultIccAlternate(n);
    if (!alternate) {
      reportError(-1, "Bad ICCBased color space - invalid N");
      return nullptr;
    }
  }
  GfxICCBasedColorSpace *cs = new GfxICCBasedColorSpace(n, alternate, profileNum, profileGen);
  // Range counts only when it holds exactly one pair per component, measured against N after any
  // cut.
  if (dict->getResolved("Range", &item)->isArray() && item.arrayCount() == 2 * n) {
    // rangeMin and rangeMax have four slots, so pairs beyond the fourth component are not stored.
    // A pair with a non-number in it keeps its default of 0..1.
    for (int i = 0; i < n && i < 4; ++i) {
      PdfObject low, high;
      item.arrayGetResolved(2 * i, &low);
      item.arrayGetResolved(2 * i + 1, &high);
      if (low.isNumber() && high.isNumber()) {
        cs->rangeMin[i] = low.numberValue();
        cs->rangeMax[i] = high.numberValue();
      }
    }
  }
  return cs;
}

//------------------------------------------------------------------------
// Indexed

GfxIndexedColorSpace::GfxIndexedColorSpace(GfxColorSpace *baseA, int indexHighA)
    : base(baseA), indexHigh(indexHighA), lookup(nullptr) {
  // One row per index from 0 to indexHigh: 255 with an RGB base gives 256 * 3 = 768 bytes. The
  // base must not be null. A Pattern base has no components, and one byte is then allocated in
  // place of none.
  size_t size = static_cast<size_t>(indexHigh + 1) * static_cast<size_t>(base->componentCount());
  lookup = new unsigned char[size > 0 ? size : 1]();
}

GfxIndexedColorSpace::~GfxIndexedColorSpace() {
  delete base;
  delete[] lookup;
}

// The constructor allocates a table of the same size, because the cloned base has the same
// component count; the bytes are then copied over.
GfxColorSpace *GfxIndexedColorSpace::clone() const {
  GfxIndexedColorSpace *copy = new GfxIndexedColorSpace(base->clone(), indexHigh);
  std::memcpy(copy->lookup, lookup,
              static_cast<size_t>(indexHigh + 1) * static_cast<size_t>(base->componentCount()));
  return copy;
}

// Turns a palette index into a base colour by scaling the entry's bytes to the base's decode
// ranges. The toGray, toRgb and toCmyk methods of this class all go through it.
GfxColorValue GfxIndexedColorSpace::mapToBase(const GfxColorValue &color) const {
  const int n = base->componentCount();
  double low[kGfxMaxColorComponents], range[kGfxMaxColorComponents];
  base->defaultDecodeRanges(low, range, indexHigh);
  // The index is held as 16.16, so index 3 is 196608. Adding 0.5 rounds to the nearest entry: 2.6
  // becomes 3.1 and selects entry 3. The limits are checked on the double before the cast, so
  // negative indices land on 0 and large ones on indexHigh.
  double pos = color.c[0] / 65536.0 + 0.5;
  int index = pos >= indexHigh ? indexHigh : pos > 0 ? static_cast<int>(pos) : 0;
  GfxColorValue result = zeroColor();
  for (int k = 0; k < n; ++k) {
    // For an RGB base, byte 128 gives 128 / 255, or 32896. For a Lab base, byte 255 of the first
    // component gives 100, or 6553600.
    result.c[k] = gfxFixedFromDouble(low[k] + lookup[index * n + k] / 255.0 * range[k]);
  }
  return result;
}

int GfxIndexedColorSpace::toGray(const GfxColorValue &color) const {
  return base->toGray(mapToBase(color));
}

GfxRgbValue GfxIndexedColorSpace::toRgb(const GfxColorValue &color) const {
  return base->toRgb(mapToBase(color));
}

GfxCmykValue GfxIndexedColorSpace::toCmyk(const GfxColorValue &color) const {
  return base->toCmyk(mapToBase(color));
}

// A row of palette indices as a row of base components.
std::vector<unsigned char> GfxIndexedColorSpace::baseRow(const unsigned char *in, int count) const {
  const int n = base->componentCount();
  // A negative count gives an empty row. With a base that has no components the row is empty as
  // well and the copy loop is skipped.
  std::vector<unsigned char> row(static_cast<size_t>(count > 0 ? count : 0) *
                                 static_cast<size_t>(n));
  for (int i = 0; i < count && n > 0; ++i) {
    // Indices past the palette use its last entry: 200 with indexHigh 15 reads entry 15. Being
    // unsigned bytes, they need no lower check.
    int index = in[i] > indexHigh ? indexHigh : in[i];
    std::memcpy(row.data() + static_cast<size_t>(i) * static_cast<size_t>(n), lookup + index * n,
                static_cast<size_t>(n));
  }
  return row;
}

void GfxIndexedColorSpace::rowToPackedRgb(const unsigned char *in, unsigned int *out,
                                          int count) const {
  // The temporary vector lives until the end of this statement, so its data stays valid throughout
  // the call.
  base->rowToPackedRgb(baseRow(in, count).data(), out, count);
}

// The generic form would read each index byte as a fraction (b * 256 / 65536), which lands
// every index on entry 0; the palette is looked up as for packed RGB instead.
void GfxIndexedColorSpace::rowToGray(const unsigned char *in, unsigned char *out, int count) const {
  base->rowToGray(baseRow(in, count).data(), out, count);
}

void GfxIndexedColorSpace::defaultDecodeRanges(double *decodeLow, double *decodeRange,
                                               int maxPixel) const {
  decodeLow[0] = 0;
  // With a range equal to the maximum pixel value, a sample decodes to itself: in a 4-bit image, 7
  // / 15 * 15 gives index 7.
  decodeRange[0] = maxPixel;
}

// Ownership moves once: until the object is built, a failure deletes the base; afterwards it
// deletes cs, whose destructor frees base and table together.
GfxColorSpace *GfxIndexedColorSpace::parse(PdfObject *array) {
  if (array->arrayCount() != 4) {
    reportError(-1, "Bad Indexed color space");
    return nullptr;
  }
  PdfObject obj;
  array->arrayGetResolved(1, &obj);
  GfxColorSpace *base = GfxColorSpace::fromObject(&obj);
  if (!base) {
    reportError(-1, "Bad Indexed color space (base color space)");
    return nullptr;
  }
  if (!array->arrayGetResolved(2, &obj)->isInt()) {
    reportError(-1, "Bad Indexed color space (hival)");
    delete base;
    return nullptr;
  }
  int indexHigh = obj.intValue();
  // The limit keeps palette indices within one byte and bounds the size of the table.
  if (indexHigh < 0 || indexHigh > 255) {
    reportError(-1, "Bad Indexed color space (invalid indexHigh value)");
    delete base;
    return nullptr;
  }
  // The base pointer is still used for the size below, but it now belongs to cs and must not be
  // deleted separately.
  GfxIndexedColorSpace *cs = new GfxIndexedColorSpace(base, indexHigh);
  const int size = (indexHigh + 1) * base->componentCount();
  array->arrayGetResolved(3, &obj);
  if (obj.isString()) {
    // The string has to cover the whole table; extra bytes at its end are ignored.
    if (obj.stringValue()->length() < size) {
      reportError(-1, "Bad Indexed color space (lookup table string too short)");
      delete cs;
      return nullptr;
    }
    if (size > 0) {
      std::memcpy(cs->lookup, obj.stringValue()->chars(), static_cast<size_t>(size));
    }
  } else if (obj.isStream()) {
    obj.streamRewind();
    for (int i = 0; i < size; ++i) {
      int c = obj.streamReadByte();
      // A negative result means that no byte was available. The value is kept in an int until this
      // test, since an unsigned char could not show it. The stream is finished on this path as
      // well as after a full read.
      if (c < 0) {
        obj.streamFinish();
        reportError(-1, "Bad Indexed color space (lookup table stream too short)");
        delete cs;
        return nullptr;
      }
      cs->lookup[i] = static_cast<unsigned char>(c);
    }
    obj.streamFinish();
  } else {
    reportError(-1, "Bad Indexed color space (lookup table)");
    delete cs;
    return nullptr;
  }
  return cs;
}

//------------------------------------------------------------------------
// Separation

GfxSeparationColorSpace::GfxSeparationColorSpace(ByteString *colorantNameA,
                                                 GfxColorSpace *alternateA,
                                                 Function *tintTransformA)
    : colorantName(colorantNameA), alternate(alternateA), tintTransform(tintTransformA) {}

// All three objects are owned here, so clone duplicates each of them.
GfxSeparationColorSpace::~GfxSeparationColorSpace() {
  delete colorantName;
  delete alternate;
  delete tintTransform;
}

GfxColorSpace *GfxSeparationColorSpace::clone() const {
  return new GfxSeparationColorSpace(colorantName->clone(), alternate->clone(),
                                     tintTransform->clone());
}

GfxColorValue GfxSeparationColorSpace::toAlternate(const GfxColorValue &color) const {
  // A Separation colour has a single tint, so one input is passed; the conversions below hand the
  // resulting colour to the alternate.
  return evaluateTint(tintTransform, color, 1);
}

int GfxSeparationColorSpace::toGray(const GfxColorValue &color) const {
  return alternate->toGray(toAlternate(color));
}

GfxRgbValue GfxSeparationColorSpace::toRgb(const GfxColorValue &color) const {
  return alternate->toRgb(toAlternate(color));
}

GfxCmykValue GfxSeparationColorSpace::toCmyk(const GfxColorValue &color) const {
  return alternate->toCmyk(toAlternate(color));
}

GfxColorSpace *GfxSeparationColorSpace::parse(PdfObject *array) {
  if (array->arrayCount() != 4) {
    reportError(-1, "Bad Separation color space");
    return nullptr;
  }
  PdfObject obj;
  if (!array->arrayGetResolved(1, &obj)->isName()) {
    reportError(-1, "Bad Separation color space (name)");
    return nullptr;
  }
  // The name is taken now because obj is reused for the next elements. From here until the
  // constructor takes it over, each failure path has to delete it.
  ByteString *name = new ByteString(obj.nameValue());
  array->arrayGetResolved(2, &obj);
  GfxColorSpace *alternate = GfxColorSpace::fromObject(&obj);
  if (!alternate) {
    reportError(-1, "Bad Separation color space (alternate color space)");
    delete name;
    return nullptr;
  }
  array->arrayGetResolved(3, &obj);
  Function *tint = Function::fromObject(&obj);
  // An unsuitable function is deleted and treated like one that failed to parse, so both cases
  // share the cleanup below.
  if (tint && !tintFits(tint, alternate)) {
    reportError(-1, "Bad Separation color space (function)");
    delete tint;
    tint = nullptr;
  }
  if (!tint) {
    delete alternate;
    delete name;
    return nullptr;
  }
  return new GfxSeparationColorSpace(name, alternate, tint);
}

//------------------------------------------------------------------------
// DeviceN

GfxDeviceNColorSpace::GfxDeviceNColorSpace(int nColorantsA, ByteString **namesA,
                                           GfxColorSpace *alternateA, Function *tintTransformA)
    : nColorants(nColorantsA), alternate(alternateA), tintTransform(tintTransformA) {
  // The strings are taken over but not the array that holds them, so callers can pass a local
  // array. Unused slots are set to null.
  for (int i = 0; i < kGfxMaxColorComponents; ++i) {
    colorantNames[i] = i < nColorants ? namesA[i] : nullptr;
  }
}

GfxDeviceNColorSpace::~GfxDeviceNColorSpace() {
  for (int i = 0; i < nColorants; ++i) {
    delete colorantNames[i];
  }
  delete alternate;
  delete tintTransform;
}

GfxColorSpace *GfxDeviceNColorSpace::clone() const {
  // This array merely carries the cloned strings to the constructor, which copies the pointers
  // into the new object.
  ByteString *names[kGfxMaxColorComponents];
  for (int i = 0; i < nColorants; ++i) {
    names[i] = colorantNames[i]->clone();
  }
  return new GfxDeviceNColorSpace(nColorants, names, alternate->clone(), tintTransform->clone());
}

GfxColorValue GfxDeviceNColorSpace::toAlternate(const GfxColorValue &color) const {
  return evaluateTint(tintTransform, color, nColorants);
}

int GfxDeviceNColorSpace::toGray(const GfxColorValue &color) const {
  return alternate->toGray(toAlternate(color));
}

GfxRgbValue GfxDeviceNColorSpace::toRgb(const GfxColorValue &color) const {
  return alternate->toRgb(toAlternate(color));
}

GfxCmykValue GfxDeviceNColorSpace::toCmyk(const GfxColorValue &color) const {
  return alternate->toCmyk(toAlternate(color));
}

GfxColorSpace *GfxDeviceNColorSpace::parse(PdfObject *array) {
  // The fifth element is optional, and it is accepted without being read.
  if (array->arrayCount() != 4 && array->arrayCount() != 5) {
    reportError(-1, "Bad DeviceN color space");
    return nullptr;
  }
  PdfObject namesObj;
  if (!array->arrayGetResolved(1, &namesObj)->isArray()) {
    reportError(-1, "Bad DeviceN color space (names)");
    return nullptr;
  }
  int n = namesObj.arrayCount();
  if (n > kGfxMaxColorComponents) {
    reportError(-1, "DeviceN color space with too many (%d > %d) components", n,
                kGfxMaxColorComponents);
    // Names beyond the limit are dropped, and the tint function then receives 32 inputs.
    n = kGfxMaxColorComponents;
  }
  ByteString *names[kGfxMaxColorComponents];
  for (int i = 0; i < n; ++i) {
    PdfObject item;
    if (!namesObj.arrayGetResolved(i, &item)->isName()) {
      reportError(-1, "Bad DeviceN color space (names)");
      // Only the names before i exist at this point; the later slots are uninitialised and must
      // not be deleted.
      for (int j = 0; j < i; ++j) {
        delete names[j];
      }
      return nullptr;
    }
    names[i] = new ByteString(item.nameValue());
  }
  PdfObject obj;
  array->arrayGetResolved(2, &obj);
  GfxColorSpace *alternate = GfxColorSpace::fromObject(&obj);
  Function *tint = nullptr;
  if (!alternate) {
    reportError(-1, "Bad DeviceN color space (alternate color space)");
  } else {
    array->arrayGetResolved(3, &obj);
    tint = Function::fromObject(&obj);
    if (tint && !tintFits(tint, alternate)) {
      reportError(-1, "Bad DeviceN color space (function)");
      delete tint;
      tint = nullptr;
    }
  }
  // Every failure after the names are complete ends here. The alternate may be null, which delete
  // accepts.
  if (!tint) {
    delete alternate;
    for (int i = 0; i < n; ++i) {
      delete names[i];
    }
    return nullptr;
  }
  return new GfxDeviceNColorSpace(n, names, alternate, tint);
}

//------------------------------------------------------------------------
// Pattern

GfxPatternColorSpace::GfxPatternColorSpace(GfxColorSpace *underlyingA) : underlying(underlyingA) {}

GfxPatternColorSpace::~GfxPatternColorSpace() {
  delete underlying;
}

GfxColorSpace *GfxPatternColorSpace::clone() const {
  // The underlying space is optional, so its absence is carried over to the copy.
  return new GfxPatternColorSpace(underlying ? underlying->clone() : nullptr);
}

// A pattern has no components of its own to convert, so the three conversions ignore their
// argument and agree on black: gray 0, RGB 0, 0, 0 and full K.
int GfxPatternColorSpace::toGray(const GfxColorValue &) const {
  return 0;
}

GfxRgbValue GfxPatternColorSpace::toRgb(const GfxColorValue &) const {
  return GfxRgbValue{0, 0, 0};
}

GfxCmykValue GfxPatternColorSpace::toCmyk(const GfxColorValue &) const {
  return GfxCmykValue{0, 0, 0, 65536};
}

GfxColorSpace *GfxPatternColorSpace::parse(PdfObject *array) {
  if (array->arrayCount() != 1 && array->arrayCount() != 2) {
    reportError(-1, "Bad Pattern color space");
    return nullptr;
  }
  GfxColorSpace *underlying = nullptr;
  if (array->arrayCount() == 2) {
    PdfObject obj;
    array->arrayGetResolved(1, &obj);
    underlying = GfxColorSpace::fromObject(&obj);
    // A missing underlying space is allowed, but one that is given and cannot be parsed rejects
    // the whole Pattern space.
    if (!underlying) {
      reportError(-1, "Bad Pattern color space (underlying color space)");
      return nullptr;
    }
  }
  return new GfxPatternColorSpace(underlying);
}
