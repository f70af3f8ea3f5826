// The colour-space base, the parser entry and the device, calibrated and Lab spaces.
#include "gfx/GfxColorSpace.h"

#include <cmath>
#include <cstring>

#include "base/ErrorReport.h"
#include "gfx/DictEntries.h"
#include "gfx/NestingGuard.h"
#include "gfx/SaturatedTrunc.h"
#include "pdf/PdfObject.h"

namespace {

// Indexed bases, alternates and underlying spaces nest; a colour space that refers to itself
// through indirect objects ends here.
constexpr int kMaxColorSpaceNesting = 16;

// Depth of the fromObject calls now open on this thread. Being per thread, parses running side by
// side do not use up each other's nesting limit.
thread_local int colorSpaceNesting = 0;

// Indexed by GfxColorSpaceKind, so the order must follow the enum values and the length must match
// kindCount().
const char *const kKindNames[] = {"DeviceGray", "CalGray", "DeviceRGB", "CalRGB",
                                  "DeviceCMYK", "Lab",     "ICCBased",  "Indexed",
                                  "Separation", "DeviceN", "Pattern"};

int clampComponent(int v) {
  return v < 0 ? 0 : v > 65536 ? 65536 : v;
}

// The gray and RGB formulas: truncated toward zero, then clamped to 0..65536.
int clampTruncated(double v) {
  // Written as a negated test so that a value that is not a number also gives 0. Both ends are
  // handled before the cast, because converting a double outside the int range is undefined.
  if (!(v > 0)) {
    return 0;
  }
  if (v >= 65536) {
    return 65536;
  }
  return static_cast<int>(v);
}

GfxCmykValue rgbToCmyk(const GfxRgbValue &rgb) {
  // Each component is clamped before the subtraction, which keeps 65536 - x from overflowing. The
  // smallest of the three inks then moves into black: RGB 49152, 32768, 16384 gives C, M, Y of
  // 16384, 32768, 49152 and ends as 0, 16384, 32768 with K 16384.
  int c = clampComponent(65536 - clampComponent(rgb.red));
  int m = clampComponent(65536 - clampComponent(rgb.green));
  int y = clampComponent(65536 - clampComponent(rgb.blue));
  int k = c < m ? c : m;
  k = k < y ? k : y;
  return GfxCmykValue{c - k, m - k, y - k, k};
}

// RGB of the 16 corners of the CMYK cube, indexed by C * 8 + M * 4 + Y * 2 + K.
const double kCmykCorners[16][3] = {{1, 1, 1},
                                    {0.1373, 0.1216, 0.1255},
                                    {1, 0.949, 0},
                                    {0.1098, 0.102, 0},
                                    {0.9255, 0, 0.549},
                                    {0.1412, 0, 0},
                                    {0.9294, 0.1098, 0.1412},
                                    {0.1333, 0, 0},
                                    {0, 0.6784, 0.9373},
                                    {0, 0.0588, 0.1412},
                                    {0, 0.651, 0.3137},
                                    {0, 0.0745, 0},
                                    {0.1804, 0.1922, 0.5725},
                                    {0, 0, 0.0078},
                                    {0.2118, 0.2119, 0.2235},
                                    {0, 0, 0}};

// XYZ to linear RGB.
const double kXyzToRgb[3][3] = {{3.240449, -1.537136, -0.498531},
                                {-0.969265, 1.876011, 0.041556},
                                {0.055643, -0.204026, 1.057229}};

// The device space of a name, or null.
GfxColorSpace *deviceSpaceNamed(const PdfObject &name) {
  // The short names G, RGB and CMYK are the inline image abbreviations. Pattern is not matched
  // here because fromObject also passes the first element of an array, and a Pattern array may
  // carry an underlying space that has to be parsed. The caller owns the result.
  if (name.isNameEqual("DeviceGray") || name.isNameEqual("G")) {
    return new GfxDeviceGrayColorSpace();
  }
  if (name.isNameEqual("DeviceRGB") || name.isNameEqual("RGB")) {
    return new GfxDeviceRGBColorSpace();
  }
  if (name.isNameEqual("DeviceCMYK") || name.isNameEqual("CMYK")) {
    return new GfxDeviceCMYKColorSpace();
  }
  return nullptr;
}

// The parsers of the array forms, in the order the names are compared.
struct ArrayParser {
  const char *name;
  const char *alias;
  GfxColorSpace *(*parse)(PdfObject *array);
};

// The device names are absent because fromObject tries deviceSpaceNamed first. A space with no
// short name has a null alias, which the lookup tests before comparing. Each parser receives the
// whole array, its own name included.
const ArrayParser kArrayParsers[] = {
    {"CalGray", nullptr, GfxCalGrayColorSpace::parse},
    {"CalRGB", nullptr, GfxCalRGBColorSpace::parse},
    {"Lab", nullptr, GfxLabColorSpace::parse},
    {"ICCBased", nullptr, GfxICCBasedColorSpace::parse},
    {"Indexed", "I", GfxIndexedColorSpace::parse},
    {"Separation", nullptr, GfxSeparationColorSpace::parse},
    {"DeviceN", nullptr, GfxDeviceNColorSpace::parse},
    {"Pattern", nullptr, GfxPatternColorSpace::parse},
};

} // namespace

int gfxFixedFromDouble(double d) {
  return saturatedTrunc(d * 65536);
}

//------------------------------------------------------------------------
// GfxColorSpace

GfxColorSpace::~GfxColorSpace() {}

// Generic form for spaces without a faster one: each pixel is widened to 16.16, converted by the
// virtual toRgb and packed. It consumes componentCount() bytes per pixel, so a space with no
// components reads no input and repeats one colour.
void GfxColorSpace::rowToPackedRgb(const unsigned char *in, unsigned int *out, int count) const {
  const int n = componentCount();
  GfxColorValue color;
  // Cleared once, since the loop rewrites just the first n components; a conversion that looks
  // beyond them finds zeros instead of indeterminate values.
  std::memset(&color, 0, sizeof(color));
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < n; ++k) {
      // A byte becomes a 16.16 fraction by a shift of 8: 128 gives 32768, which is one half.
      color.c[k] = *in++ << 8;
    }
    GfxRgbValue rgb = toRgb(color);
    out[i] = (static_cast<unsigned int>(gfxFixedToByte(rgb.red)) << 16) |
             (static_cast<unsigned int>(gfxFixedToByte(rgb.green)) << 8) | gfxFixedToByte(rgb.blue);
  }
}

void GfxColorSpace::rowToGray(const unsigned char *in, unsigned char *out, int count) const {
  const int n = componentCount();
  GfxColorValue color;
  std::memset(&color, 0, sizeof(color));
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < n; ++k) {
      color.c[k] = *in++ << 8;
    }
    out[i] = gfxFixedToByte(toGray(color));
  }
}

// A sample, taken as a fraction of its maximum, decodes to low + fraction * range. Both arrays
// need room for componentCount() entries. The maximum pixel value plays no part here, unlike in
// the Indexed override.
void GfxColorSpace::defaultDecodeRanges(double *decodeLow, double *decodeRange, int) const {
  for (int i = 0; i < componentCount(); ++i) {
    decodeLow[i] = 0;
    decodeRange[i] = 1;
  }
}

const char *GfxColorSpace::kindName(int kind) {
  return kind >= 0 && kind < kindCount() ? kKindNames[kind] : nullptr;
}

// Dispatches on a name or on the first element of an array. The parsers of composite spaces call
// back into this method for their base, alternate or underlying space, so the guard counts the
// length of that chain. The caller owns the returned space.
GfxColorSpace *GfxColorSpace::fromObject(PdfObject *obj) {
  NestingGuard guard(&colorSpaceNesting);
  if (guard.tooDeep(kMaxColorSpaceNesting)) {
    reportError(-1, "Color spaces nested too deeply");
    return nullptr;
  }
  if (obj->isName()) {
    if (GfxColorSpace *cs = deviceSpaceNamed(*obj)) {
      return cs;
    }
    // A bare Pattern name has no underlying space, hence the null; the array form goes through
    // GfxPatternColorSpace::parse.
    if (obj->isNameEqual("Pattern")) {
      return new GfxPatternColorSpace(nullptr);
    }
    reportError(-1, "Bad color space '%s'", obj->nameValue());
    return nullptr;
  }
  if (!obj->isArray()) {
    reportError(-1, "Bad color space - expected name or array");
    return nullptr;
  }
  PdfObject first;
  if (!obj->arrayGetResolved(0, &first)->isName()) {
    reportError(-1, "Bad color space");
    return nullptr;
  }
  // A device name wrapped in an array, such as [/DeviceRGB], is accepted too, and further elements
  // are ignored.
  if (GfxColorSpace *cs = deviceSpaceNamed(first)) {
    return cs;
  }
  for (const ArrayParser &p : kArrayParsers) {
    if (first.isNameEqual(p.name) || (p.alias && first.isNameEqual(p.alias))) {
      return p.parse(obj);
    }
  }
  reportError(-1, "Bad color space");
  return nullptr;
}

//------------------------------------------------------------------------
// DeviceGray, CalGray

int GfxDeviceGrayColorSpace::toGray(const GfxColorValue &color) const {
  return clampComponent(color.c[0]);
}

GfxRgbValue GfxDeviceGrayColorSpace::toRgb(const GfxColorValue &color) const {
  int v = clampComponent(color.c[0]);
  return GfxRgbValue{v, v, v};
}

GfxCmykValue GfxDeviceGrayColorSpace::toCmyk(const GfxColorValue &color) const {
  // Gray is expressed with black ink alone: a gray of 16384 gives K 49152 and no C, M or Y.
  return GfxCmykValue{0, 0, 0, clampComponent(65536 - clampComponent(color.c[0]))};
}

void GfxDeviceGrayColorSpace::rowToPackedRgb(const unsigned char *in, unsigned int *out,
                                             int count) const {
  for (int i = 0; i < count; ++i) {
    // 65793 is 0x010101, so the multiplication copies the byte into the red, green and blue
    // positions: 0x80 gives 0x808080.
    out[i] = in[i] * 65793u;
  }
}

void GfxDeviceGrayColorSpace::rowToGray(const unsigned char *in, unsigned char *out,
                                        int count) const {
  // A negative count would turn into a huge size_t, so it is filtered out before the copy.
  if (count > 0) {
    std::memcpy(out, in, static_cast<size_t>(count));
  }
}

// These are the starting values that parse overwrites. The conversions inherited from DeviceGray
// do not consult them.
GfxCalGrayColorSpace::GfxCalGrayColorSpace() : whitePoint{1, 1, 1}, blackPoint{0, 0, 0}, gamma(1) {}

GfxColorSpace *GfxCalGrayColorSpace::parse(PdfObject *array) {
  PdfObject holder;
  PdfDict *dict = parameterDict(array, &holder, "Bad CalGray color space");
  if (!dict) {
    return nullptr;
  }
  GfxCalGrayColorSpace *cs = new GfxCalGrayColorSpace();
  readNumberArray(dict, "WhitePoint", 3, cs->whitePoint);
  readNumberArray(dict, "BlackPoint", 3, cs->blackPoint);
  PdfObject obj;
  // Gamma keeps its starting value of 1 when the entry is not a number.
  if (dict->getResolved("Gamma", &obj)->isNumber()) {
    cs->gamma = obj.numberValue();
  }
  return cs;
}

//------------------------------------------------------------------------
// DeviceRGB, CalRGB

int GfxDeviceRGBColorSpace::toGray(const GfxColorValue &color) const {
  // The weights add up to 1, so full white stays 65536, and the added 0.5 turns truncation into
  // rounding: pure red gives 19660.8 + 0.5, hence 19661. Working in double avoids integer overflow
  // for large components.
  return clampTruncated(0.3 * color.c[0] + 0.59 * color.c[1] + 0.11 * color.c[2] + 0.5);
}

GfxRgbValue GfxDeviceRGBColorSpace::toRgb(const GfxColorValue &color) const {
  return GfxRgbValue{clampComponent(color.c[0]), clampComponent(color.c[1]),
                     clampComponent(color.c[2])};
}

GfxCmykValue GfxDeviceRGBColorSpace::toCmyk(const GfxColorValue &color) const {
  return rgbToCmyk(toRgb(color));
}

void GfxDeviceRGBColorSpace::rowToPackedRgb(const unsigned char *in, unsigned int *out,
                                            int count) const {
  for (int i = 0; i < count; ++i, in += 3) {
    out[i] =
        (static_cast<unsigned int>(in[0]) << 16) | (static_cast<unsigned int>(in[1]) << 8) | in[2];
  }
}

void GfxDeviceRGBColorSpace::rowToGray(const unsigned char *in, unsigned char *out,
                                       int count) const {
  for (int i = 0; i < count; ++i, in += 3) {
    // The weights are 0.299, 0.587 and 0.114 in 16.16 and sum to exactly 65536, so white (255,
    // 255, 255) gives 255 and the sum fits in 32 bits.
    out[i] = static_cast<unsigned char>((19595u * in[0] + 38469u * in[1] + 7472u * in[2]) >> 16);
  }
}

GfxCalRGBColorSpace::GfxCalRGBColorSpace()
    : whitePoint{1, 1, 1}, blackPoint{0, 0, 0}, gamma{1, 1, 1}, matrix{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

int GfxCalRGBColorSpace::toGray(const GfxColorValue &color) const {
  // Overrides the device weights with the ones that the inherited rowToGray uses in integer form:
  // pure red gives 19595 here, matching its factor.
  return clampTruncated(0.299 * color.c[0] + 0.587 * color.c[1] + 0.114 * color.c[2] + 0.5);
}

GfxColorSpace *GfxCalRGBColorSpace::parse(PdfObject *array) {
  PdfObject holder;
  PdfDict *dict = parameterDict(array, &holder, "Bad CalRGB color space");
  if (!dict) {
    return nullptr;
  }
  // The constructor's values (white 1, gamma 1, identity matrix) are in place before the
  // dictionary is read, and each array is read straight into its field.
  GfxCalRGBColorSpace *cs = new GfxCalRGBColorSpace();
  readNumberArray(dict, "WhitePoint", 3, cs->whitePoint);
  readNumberArray(dict, "BlackPoint", 3, cs->blackPoint);
  readNumberArray(dict, "Gamma", 3, cs->gamma);
  readNumberArray(dict, "Matrix", 9, cs->matrix);
  return cs;
}

//------------------------------------------------------------------------
// DeviceCMYK

int GfxDeviceCMYKColorSpace::toGray(const GfxColorValue &color) const {
  // Starts from white less black and subtracts the weighted inks. K 16384 alone gives 49152; full
  // ink in all four goes negative and is clamped to 0. The double constant keeps the arithmetic
  // out of int range problems.
  return clampTruncated((65536.0 - color.c[3]) - 0.3 * color.c[0] - 0.59 * color.c[1] -
                        0.11 * color.c[2] + 0.5);
}

// Interpolates linearly in all four inks between the 16 corner colours. The weights of the corners
// add up to 1. With K at 32768 and no other ink, corners 0 and 1 weigh one half each, so red is
// 0.5 * 1 + 0.5 * 0.1373 = 0.56865, or 37267.
GfxRgbValue GfxDeviceCMYKColorSpace::toRgb(const GfxColorValue &color) const {
  double v[4], inv[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = color.c[i] / 65536.0;
    inv[i] = 1 - v[i];
  }
  double sum[3] = {0, 0, 0};
  for (int corner = 0; corner < 16; ++corner) {
    double weight = 1;
    for (int i = 0; i < 4; ++i) {
      // Bit 3 - i of the corner number tells whether ink i is full there, which ties this loop to
      // the table's C, M, Y, K order. Corner 5 (binary 0101) is weighted by (1 - C) * M * (1 - Y)
      // * K.
      weight *= ((corner >> (3 - i)) & 1) ? v[i] : inv[i];
    }
    for (int ch = 0; ch < 3; ++ch) {
      sum[ch] += weight * kCmykCorners[corner][ch];
    }
  }
  // The inputs are not clamped, so components outside 0..65536 can push a sum out of range; the
  // clamp here brings it back.
  return GfxRgbValue{clampTruncated(sum[0] * 65536), clampTruncated(sum[1] * 65536),
                     clampTruncated(sum[2] * 65536)};
}

GfxCmykValue GfxDeviceCMYKColorSpace::toCmyk(const GfxColorValue &color) const {
  return GfxCmykValue{clampComponent(color.c[0]), clampComponent(color.c[1]),
                      clampComponent(color.c[2]), clampComponent(color.c[3])};
}

//------------------------------------------------------------------------
// Lab

GfxLabColorSpace::GfxLabColorSpace()
    : whitePoint{1, 1, 1}, blackPoint{0, 0, 0}, aMin(-100), aMax(100), bMin(-100), bMax(100), kr(1),
      kg(1), kb(1) {}

GfxColorSpace *GfxLabColorSpace::parse(PdfObject *array) {
  PdfObject holder;
  PdfDict *dict = parameterDict(array, &holder, "Bad Lab color space");
  if (!dict) {
    return nullptr;
  }
  GfxLabColorSpace *cs = new GfxLabColorSpace();
  readNumberArray(dict, "WhitePoint", 3, cs->whitePoint);
  readNumberArray(dict, "BlackPoint", 3, cs->blackPoint);
  // The four limits are separate fields, so they pass through an array that is first filled with
  // the defaults.
  double ranges[4] = {cs->aMin, cs->aMax, cs->bMin, cs->bMax};
  readNumberArray(dict, "Range", 4, ranges);
  cs->aMin = ranges[0];
  cs->aMax = ranges[1];
  cs->bMin = ranges[2];
  cs->bMax = ranges[3];
  double *k[3] = {&cs->kr, &cs->kg, &cs->kb};
  // Must run after WhitePoint has been read: each factor is the reciprocal of that RGB channel for
  // the white point. With a white point of 1, 1, 1 the red sum is 1.204782 and kr is about 0.83.
  for (int row = 0; row < 3; ++row) {
    *k[row] = 1 / (kXyzToRgb[row][0] * cs->whitePoint[0] + kXyzToRgb[row][1] * cs->whitePoint[1] +
                   kXyzToRgb[row][2] * cs->whitePoint[2]);
  }
  return cs;
}

// Goes from Lab to XYZ, to linear RGB and then to gamma-coded RGB. Components carry real Lab units
// in 16.16, so L = 100 is 6553600. With a = b = 0 that makes t1 equal to 1 and XYZ equal to the
// white point; the scale factors bring each channel to 1, or 65536.
GfxRgbValue GfxLabColorSpace::toRgb(const GfxColorValue &color) const {
  double l = color.c[0] / 65536.0;
  double a = color.c[1] / 65536.0;
  double b = color.c[2] / 65536.0;
  double t1 = (l + 16) / 116;
  auto f = [](double t) {
    // Cube above the threshold and a straight line below it; both give 216/24389 at 6/29, so the
    // curve has no jump.
    return t >= 6.0 / 29.0 ? t * t * t : (108.0 / 841.0) * (t - 4.0 / 29.0);
  };
  double xyz[3] = {f(t1 + a / 500) * whitePoint[0], f(t1) * whitePoint[1],
                   f(t1 - b / 200) * whitePoint[2]};
  const double scale[3] = {kr, kg, kb};
  int out[3];
  for (int ch = 0; ch < 3; ++ch) {
    double v = (kXyzToRgb[ch][0] * xyz[0] + kXyzToRgb[ch][1] * xyz[1] + kXyzToRgb[ch][2] * xyz[2]) *
               scale[ch];
    // Colours outside the RGB range are clipped per channel. The negated test also catches a value
    // that is not a number, and the square root below needs a non-negative argument.
    if (!(v > 0)) {
      v = 0;
    } else if (v > 1) {
      v = 1;
    }
    // The square root serves as a gamma of 2: a linear 0.25 becomes 0.5, or 32768.
    out[ch] = gfxFixedFromDouble(std::sqrt(v));
  }
  return GfxRgbValue{out[0], out[1], out[2]};
}

int GfxLabColorSpace::toGray(const GfxColorValue &color) const {
  GfxRgbValue rgb = toRgb(color);
  return clampTruncated(0.299 * rgb.red + 0.587 * rgb.green + 0.114 * rgb.blue + 0.5);
}

GfxCmykValue GfxLabColorSpace::toCmyk(const GfxColorValue &color) const {
  return rgbToCmyk(toRgb(color));
}

// Gives L a span of 0 to 100 and a and b their parsed limits, in the units toRgb expects. With the
// default limits, a half-scale sample of a decodes to -100 + 0.5 * 200 = 0.
void GfxLabColorSpace::defaultDecodeRanges(double *decodeLow, double *decodeRange, int) const {
  decodeLow[0] = 0;
  decodeRange[0] = 100;
  decodeLow[1] = aMin;
  decodeRange[1] = aMax - aMin;
  decodeLow[2] = bMin;
  decodeRange[2] = bMax - bMin;
}
