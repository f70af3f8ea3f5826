// The eleven colour spaces of PDF. A colour holds up to 32 components in 16.16 fixed point
// (65536 = 1.0); each space converts its colours to gray, RGB and CMYK.
#ifndef QUENDRA_GFX_GFXCOLORSPACE_H
#define QUENDRA_GFX_GFXCOLORSPACE_H

#include <vector>

class ByteString;
class Function;
class PdfObject;

constexpr int kGfxMaxColorComponents = 32;

struct GfxColorValue {
  int c[kGfxMaxColorComponents];
};

struct GfxRgbValue {
  int red, green, blue;
};

struct GfxCmykValue {
  int cyan, magenta, yellow, black;
};

// A 16.16 component from a double: d * 65536 truncated toward zero. Values beyond the int
// range saturate and a value that is not a number gives 0.
int gfxFixedFromDouble(double d);

// A 16.16 component as a byte: (v * 255 + 0x8000) >> 16, low 8 bits.
inline unsigned char gfxFixedToByte(int v) {
  return static_cast<unsigned char>((static_cast<unsigned int>(v) * 255u + 0x8000u) >> 16);
}

enum GfxColorSpaceKind {
  kColorSpaceDeviceGray = 0,
  kColorSpaceCalGray = 1,
  kColorSpaceDeviceRGB = 2,
  kColorSpaceCalRGB = 3,
  kColorSpaceDeviceCMYK = 4,
  kColorSpaceLab = 5,
  kColorSpaceICCBased = 6,
  kColorSpaceIndexed = 7,
  kColorSpaceSeparation = 8,
  kColorSpaceDeviceN = 9,
  kColorSpacePattern = 10
};

class GfxColorSpace {
public:
  GfxColorSpace() {}
  virtual ~GfxColorSpace();
  GfxColorSpace &operator=(const GfxColorSpace &) = delete;

  // A deep copy.
  virtual GfxColorSpace *clone() const = 0;
  virtual GfxColorSpaceKind kind() const = 0;
  virtual int toGray(const GfxColorValue &color) const = 0;
  virtual GfxRgbValue toRgb(const GfxColorValue &color) const = 0;
  virtual GfxCmykValue toCmyk(const GfxColorValue &color) const = 0;
  // Rows of 8-bit components, `count` pixels: to 0x00RRGGBB ints, or to gray bytes.
  virtual void rowToPackedRgb(const unsigned char *in, unsigned int *out, int count) const;
  virtual void rowToGray(const unsigned char *in, unsigned char *out, int count) const;
  virtual int componentCount() const = 0;
  // One decode low value and range per component for an image of the given maximum pixel
  // value.
  virtual void defaultDecodeRanges(double *decodeLow, double *decodeRange, int maxPixel) const;

  // A new colour space from a name or an array, or null (reported).
  static GfxColorSpace *fromObject(PdfObject *obj);
  static int kindCount() { return 11; }
  static const char *kindName(int kind);

protected:
  // For the clones of spaces that own nothing; spaces that own other objects delete theirs.
  GfxColorSpace(const GfxColorSpace &) = default;
};

class GfxDeviceGrayColorSpace : public GfxColorSpace {
public:
  GfxColorSpace *clone() const override { return new GfxDeviceGrayColorSpace(); }
  GfxColorSpaceKind kind() const override { return kColorSpaceDeviceGray; }
  int toGray(const GfxColorValue &color) const override;
  GfxRgbValue toRgb(const GfxColorValue &color) const override;
  GfxCmykValue toCmyk(const GfxColorValue &color) const override;
  void rowToPackedRgb(const unsigned char *in, unsigned int *out, int count) const override;
  void rowToGray(const unsigned char *in, unsigned char *out, int count) const override;
  int componentCount() const override { return 1; }
};

class GfxCalGrayColorSpace : public GfxDeviceGrayColorSpace {
public:
  GfxCalGrayColorSpace();
  GfxColorSpace *clone() const override { return new GfxCalGrayColorSpace(*this); }
  GfxColorSpaceKind kind() const override { return kColorSpaceCalGray; }
  // From the array [/CalGray dict], or null (reported).
  static GfxColorSpace *parse(PdfObject *array);

  double whitePoint[3];
  double blackPoint[3];
  double gamma;

private:
  GfxCalGrayColorSpace(const GfxCalGrayColorSpace &) = default;
};

class GfxDeviceRGBColorSpace : public GfxColorSpace {
public:
  GfxColorSpace *clone() const override { return new GfxDeviceRGBColorSpace(); }
  GfxColorSpaceKind kind() const override { return kColorSpaceDeviceRGB; }
  int toGray(const GfxColorValue &color) const override;
  GfxRgbValue toRgb(const GfxColorValue &color) const override;
  GfxCmykValue toCmyk(const GfxColorValue &color) const override;
  void rowToPackedRgb(const unsigned char *in, unsigned int *out, int count) const override;
  void rowToGray(const unsigned char *in, unsigned char *out, int count) const override;
  int componentCount() const override { return 3; }
};

class GfxCalRGBColorSpace : public GfxDeviceRGBColorSpace {
public:
  GfxCalRGBColorSpace();
  GfxColorSpace *clone() const override { return new GfxCalRGBColorSpace(*this); }
  GfxColorSpaceKind kind() const override { return kColorSpaceCalRGB; }
  int toGray(const GfxColorValue &color) const override;
  static GfxColorSpace *parse(PdfObject *array);

  double whitePoint[3];
  double blackPoint[3];
  double gamma[3];
  double matrix[9];

private:
  GfxCalRGBColorSpace(const GfxCalRGBColorSpace &) = default;
};

class GfxDeviceCMYKColorSpace : public GfxColorSpace {
public:
  GfxColorSpace *clone() const override { return new GfxDeviceCMYKColorSpace(); }
  GfxColorSpaceKind kind() const override { return kColorSpaceDeviceCMYK; }
  int toGray(const GfxColorValue &color) const override;
  GfxRgbValue toRgb(const GfxColorValue &color) const override;
  GfxCmykValue toCmyk(const GfxColorValue &color) const override;
  int componentCount() const override { return 4; }
};

class GfxLabColorSpace : public GfxColorSpace {
public:
  GfxLabColorSpace();
  GfxColorSpace *clone() const override { return new GfxLabColorSpace(*this); }
  GfxColorSpaceKind kind() const override { return kColorSpaceLab; }
  int toGray(const GfxColorValue &color) const override;
  GfxRgbValue toRgb(const GfxColorValue &color) const override;
  GfxCmykValue toCmyk(const GfxColorValue &color) const override;
  int componentCount() const override { return 3; }
  void defaultDecodeRanges(double *decodeLow, double *decodeRange, int maxPixel) const override;
  static GfxColorSpace *parse(PdfObject *array);

  double whitePoint[3];
  double blackPoint[3];
  double aMin, aMax, bMin, bMax;
  double kr, kg, kb; // scale the white point to full intensity

private:
  GfxLabColorSpace(const GfxLabColorSpace &) = default;
};

class GfxICCBasedColorSpace : public GfxColorSpace {
public:
  // Takes over the alternate space.
  GfxICCBasedColorSpace(int nComponentsA, GfxColorSpace *alternateA, int profileNumA,
                        int profileGenA);
  ~GfxICCBasedColorSpace() override;
  GfxICCBasedColorSpace(const GfxICCBasedColorSpace &) = delete;
  GfxColorSpace *clone() const override;
  GfxColorSpaceKind kind() const override { return kColorSpaceICCBased; }
  int toGray(const GfxColorValue &color) const override;
  GfxRgbValue toRgb(const GfxColorValue &color) const override;
  GfxCmykValue toCmyk(const GfxColorValue &color) const override;
  void rowToPackedRgb(const unsigned char *in, unsigned int *out, int count) const override;
  int componentCount() const override { return nComponents; }
  void defaultDecodeRanges(double *decodeLow, double *decodeRange, int maxPixel) const override;
  static GfxColorSpace *parse(PdfObject *array);

  int nComponents; // N, 1 to 32
  GfxColorSpace *alternate;
  double rangeMin[4];
  double rangeMax[4];
  int profileNum, profileGen; // the profile stream's reference; 0 0 when it was direct
};

class GfxIndexedColorSpace : public GfxColorSpace {
public:
  // Takes over the base space; the lookup table starts zeroed.
  GfxIndexedColorSpace(GfxColorSpace *baseA, int indexHighA);
  ~GfxIndexedColorSpace() override;
  GfxIndexedColorSpace(const GfxIndexedColorSpace &) = delete;
  GfxColorSpace *clone() const override;
  GfxColorSpaceKind kind() const override { return kColorSpaceIndexed; }
  int toGray(const GfxColorValue &color) const override;
  GfxRgbValue toRgb(const GfxColorValue &color) const override;
  GfxCmykValue toCmyk(const GfxColorValue &color) const override;
  void rowToPackedRgb(const unsigned char *in, unsigned int *out, int count) const override;
  void rowToGray(const unsigned char *in, unsigned char *out, int count) const override;
  int componentCount() const override { return 1; }
  void defaultDecodeRanges(double *decodeLow, double *decodeRange, int maxPixel) const override;
  static GfxColorSpace *parse(PdfObject *array);

  // The base colour of a palette index (c[0], nearest valid entry).
  GfxColorValue mapToBase(const GfxColorValue &color) const;

  GfxColorSpace *base;
  int indexHigh;         // 0 to 255
  unsigned char *lookup; // (indexHigh + 1) rows of the base's component bytes

private:
  std::vector<unsigned char> baseRow(const unsigned char *in, int count) const;
};

class GfxSeparationColorSpace : public GfxColorSpace {
public:
  // Takes over the name, the alternate space and the function.
  GfxSeparationColorSpace(ByteString *colorantNameA, GfxColorSpace *alternateA,
                          Function *tintTransformA);
  ~GfxSeparationColorSpace() override;
  GfxSeparationColorSpace(const GfxSeparationColorSpace &) = delete;
  GfxColorSpace *clone() const override;
  GfxColorSpaceKind kind() const override { return kColorSpaceSeparation; }
  int toGray(const GfxColorValue &color) const override;
  GfxRgbValue toRgb(const GfxColorValue &color) const override;
  GfxCmykValue toCmyk(const GfxColorValue &color) const override;
  int componentCount() const override { return 1; }
  static GfxColorSpace *parse(PdfObject *array);

  // The colour in the alternate space.
  GfxColorValue toAlternate(const GfxColorValue &color) const;

  ByteString *colorantName;
  GfxColorSpace *alternate;
  Function *tintTransform;
};

class GfxDeviceNColorSpace : public GfxColorSpace {
public:
  // Takes over the names, the alternate space and the function.
  GfxDeviceNColorSpace(int nColorantsA, ByteString **namesA, GfxColorSpace *alternateA,
                       Function *tintTransformA);
  ~GfxDeviceNColorSpace() override;
  GfxDeviceNColorSpace(const GfxDeviceNColorSpace &) = delete;
  GfxColorSpace *clone() const override;
  GfxColorSpaceKind kind() const override { return kColorSpaceDeviceN; }
  int toGray(const GfxColorValue &color) const override;
  GfxRgbValue toRgb(const GfxColorValue &color) const override;
  GfxCmykValue toCmyk(const GfxColorValue &color) const override;
  int componentCount() const override { return nColorants; }
  static GfxColorSpace *parse(PdfObject *array);

  GfxColorValue toAlternate(const GfxColorValue &color) const;

  int nColorants; // at most 32
  ByteString *colorantNames[kGfxMaxColorComponents];
  GfxColorSpace *alternate;
  Function *tintTransform;
};

class GfxPatternColorSpace : public GfxColorSpace {
public:
  // Takes over the underlying space (may be null).
  explicit GfxPatternColorSpace(GfxColorSpace *underlyingA);
  ~GfxPatternColorSpace() override;
  GfxPatternColorSpace(const GfxPatternColorSpace &) = delete;
  GfxColorSpace *clone() const override;
  GfxColorSpaceKind kind() const override { return kColorSpacePattern; }
  int toGray(const GfxColorValue &color) const override;
  GfxRgbValue toRgb(const GfxColorValue &color) const override;
  GfxCmykValue toCmyk(const GfxColorValue &color) const override;
  int componentCount() const override { return 0; }
  static GfxColorSpace *parse(PdfObject *array);

  GfxColorSpace *underlying;
};

#endif
