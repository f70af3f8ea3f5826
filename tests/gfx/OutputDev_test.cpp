// The base behaviour of the output-device interface.
#include "gfx/OutputDev.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/GfxColorSpace.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxPixelColorMap.h"
#include "gfx/support/RecordingOutputDev.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

namespace {

// A device that overrides nothing but the three questions without a base answer.
class PlainDevice : public OutputDev {
public:
  bool isTopDown() override { return true; }
  bool wantsCharCalls() override { return true; }
  bool wantsType3Procs() override { return false; }
};

// A device that overrides only paintImage, as the text device does.
class ImageOnlyDevice : public PlainDevice {
public:
  // Notes its arguments and leaves the stream unread, so a test can tell what reached it. The
  // colorMap is dereferenced and must not be null; key is 1 when mask colours were given.
  void paintImage(GfxGraphicsState *, PdfObject *, Stream *, int width, int height,
                  GfxPixelColorMap *colorMap, const int *maskColors, bool inlineImage) override {
    calls.push_back(std::to_string(width) + "x" + std::to_string(height) +
                    " comps=" + std::to_string(colorMap->componentCount) +
                    " key=" + std::to_string(maskColors != nullptr) +
                    " inline=" + std::to_string(inlineImage));
  }
  std::vector<std::string> calls;
};

// A memory stream over 100 bytes 0, 1, 2, ...
class ByteSource {
public:
  // Each byte holds its own offset, so the next byte read tells how many were consumed. A length
  // of 100 keeps the values below 128, clear of the sign of char.
  ByteSource() : bytes(100, 0) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<char>(i);
    }
    PdfObject dict;
    dict.initNull();
    stream.reset(new MemStream(bytes.data(), 0, static_cast<unsigned>(bytes.size()), &dict));
  }
  Stream *get() { return stream.get(); }
  // The byte that follows what was consumed.
  int next() { return stream->readByte(); }

private:
  // Declared before the stream so that it is destroyed after it: the stream is built on this
  // buffer's address.
  std::vector<char> bytes;
  std::unique_ptr<MemStream> stream;
};

// Builds a map with a null Decode object. The caller owns the result and hands the new colour
// space over with it.
GfxPixelColorMap *colorMap(int bits, GfxColorSpace *space) {
  PdfObject decode;
  decode.initNull();
  return new GfxPixelColorMap(bits, &decode, space);
}

const PageRect kBox = {0, 0, 612, 792};

} // namespace

TEST(OutputDev, BasePartAfterConstruction) {
  PlainDevice dev;
  EXPECT_EQ(dev.captureGraphics, 0);
  EXPECT_TRUE(dev.contentModel.pages.empty());
  EXPECT_EQ(dev.contentModel.colors, std::set<int>{0});
  EXPECT_FALSE(dev.fillsTilingPatterns());
  EXPECT_FALSE(dev.fillsShadings());
  EXPECT_TRUE(dev.wantsNonText());
  GfxGraphicsState state(72, 72, &kBox, 0, true);
  EXPECT_FALSE(dev.enterType3Glyph(&state, 0, 0, 1, 0, 65, nullptr, 0));
  // Destroyed through the base pointer: the model goes with the device.
  std::unique_ptr<OutputDev> owned(new PlainDevice());
  owned->contentModel.pages.push_back(new KvPdfPage());
}

TEST(OutputDev, BaseMatrixAndItsInverse) {
  struct Case {
    // Six numbers a b c d e f take (x, y) to (a x + c y + e, b x + d y + f). With {2, 0, 0, -2,
    // 10, 20}, X = 2x + 10 and Y = 20 - 2y, hence x = 0.5X - 5 and y = 10 - 0.5Y, which is the
    // inverse listed.
    std::vector<double> m, inverse;
  } cases[] = {
      {{1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0}},
      // 144 dpi, top-down, page height 792: device (10, 20) is user (5, 782).
      {{2, 0, 0, -2, 0, 1584}, {0.5, 0, 0, -0.5, 0, 792}},
      {{2, 0, 0, -2, 10, 20}, {0.5, 0, 0, -0.5, -5, 10}},
      // A quarter turn: (x, y) -> (y, x) + (3, 4).
      {{0, 1, 1, 0, 3, 4}, {0, 1, 1, 0, -4, -3}},
  };
  for (const Case &c : cases) {
    PlainDevice dev;
    dev.setBaseMatrix(c.m.data());
    EXPECT_EQ(std::vector<double>(dev.baseMatrix, dev.baseMatrix + 6), c.m);
    for (int i = 0; i < 6; ++i) {
      // Inverting a zero entry can leave -0.0; adding 0.0 turns it into plain zero.
      EXPECT_DOUBLE_EQ(dev.baseMatrixInverse[i] + 0.0, c.inverse[i]) << i;
    }
  }
  PlainDevice dev;
  const double m[6] = {2, 0, 0, -2, 0, 1584};
  dev.setBaseMatrix(m);
  double ux, uy;
  dev.deviceToUser(10, 20, &ux, &uy);
  EXPECT_DOUBLE_EQ(ux, 5);
  EXPECT_DOUBLE_EQ(uy, 782);
}

// Half is added and the fraction then cut toward zero, so negative values do not round as floor
// would: -0.7 becomes -0.2 and then 0. Values beyond the range of int are expected at INT_MAX or
// INT_MIN, which a bare cast would not guarantee, as it is undefined there.
TEST(OutputDev, UserToDeviceRoundsByTruncatingHalfUp) {
  struct Case {
    double ux, uy;
    int dx, dy;
  } cases[] = {
      {-0.7, 0, 0, 0},   // -0.2 truncates toward zero
      {-1.6, 0.49, -1, 0}, // -1.1 -> -1; 0.99 -> 0
      {2.4, 2.5, 2, 3},
      {1e300, -1e300, INT_MAX, INT_MIN},
  };
  PlainDevice dev;
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  dev.setBaseMatrix(identity);
  for (const Case &c : cases) {
    int dx = 7, dy = 7;
    dev.userToDevice(c.ux, c.uy, &dx, &dy);
    EXPECT_EQ(dx, c.dx) << c.ux;
    EXPECT_EQ(dy, c.dy) << c.uy;
  }
  const double scaled[6] = {2, 0, 0, -2, 0, 100};
  dev.setBaseMatrix(scaled);
  int dx, dy;
  dev.userToDevice(10.3, 10, &dx, &dy);
  EXPECT_EQ(dx, 21); // 20.6 + 0.5
  EXPECT_EQ(dy, 80);
}

// The log is reduced to callback names and compared as one list, so a missing, repeated or
// reordered call fails. A colour space is announced before the colour that belongs to it, for fill
// and for stroke.
TEST(OutputDev, SyncAllStateOrder) {
  RecordingOutputDev dev;
  GfxGraphicsState state(72, 72, &kBox, 0, true);
  dev.syncAllState(&state);
  std::vector<std::string> names;
  for (const std::string &line : dev.log) {
    names.push_back(line.substr(0, line.find(' ')));
  }
  const std::vector<std::string> expected = {
      "syncAllState",           "onDashChanged",        "onFlatnessChanged",
      "onJoinChanged",          "onCapChanged",         "onMiterChanged",
      "onLineWidthChanged",     "onFillSpaceChanged",   "onFillColorChanged",
      "onStrokeSpaceChanged",   "onStrokeColorChanged", "onBlendChanged",
      "onFillAlphaChanged",     "onStrokeAlphaChanged", "onFillOverprintChanged",
      "onStrokeOverprintChanged", "onFontChanged"};
  EXPECT_EQ(names, expected);
}

// A row is padded to whole bytes before it is multiplied by the height: 9 gray pixels of 1 bit
// take 2 bytes, so 2 rows take 4, and 3 CMYK pixels of 4 bits take 6 bytes, so 3 rows take 18. A
// size too large for the data, or for 64-bit arithmetic, runs to the end of the stream; a zero or
// negative one consumes nothing. Images that are not inline leave the stream untouched.
TEST(OutputDev, InlineImageDataIsSkipped) {
  struct Case {
    const char *what;
    bool stencil;
    int width, height, bits;
    int components; // 1 gray, 3 RGB, 4 CMYK
    bool inlineImage;
    int nextByte; // first byte left in the stream: the count consumed, -1 at the end
  } cases[] = {
      {"10 x 3 stencil mask", true, 10, 3, 1, 1, true, 6},
      {"5 x 2 RGB at 8 bits", false, 5, 2, 8, 3, true, 30},
      {"9 x 2 gray at 1 bit", false, 9, 2, 1, 1, true, 4},
      {"3 x 3 CMYK at 4 bits", false, 3, 3, 4, 4, true, 18},
      {"image XObject", false, 5, 2, 8, 3, false, 0},
      {"stencil XObject", true, 10, 3, 1, 1, false, 0},
      {"more than the data", false, 50, 50, 8, 3, true, -1},
      {"a size beyond 64 bits", false, INT_MAX, INT_MAX, 16, 4, true, -1},
      {"a huge stencil", true, INT_MAX, INT_MAX, 1, 1, true, -1},
      {"no rows", false, 5, 0, 8, 3, true, 0},
      {"negative width", true, -8, 3, 1, 1, true, 0},
  };
  for (const Case &c : cases) {
    PlainDevice dev;
    GfxGraphicsState state(72, 72, &kBox, 0, true);
    ByteSource source;
    if (c.stencil) {
      dev.paintStencilMask(&state, nullptr, source.get(), c.width, c.height, false, c.inlineImage);
    } else {
      // The casts give the branches the common type that the conditional operator needs. A count
      // other than 1 or 3 is taken as CMYK.
      GfxColorSpace *space = c.components == 1   ? static_cast<GfxColorSpace *>(new GfxDeviceGrayColorSpace())
                             : c.components == 3 ? static_cast<GfxColorSpace *>(new GfxDeviceRGBColorSpace())
                                                 : static_cast<GfxColorSpace *>(new GfxDeviceCMYKColorSpace());
      std::unique_ptr<GfxPixelColorMap> map(colorMap(c.bits, space));
      ASSERT_TRUE(map->isOk()) << c.what;
      dev.paintImage(&state, nullptr, source.get(), c.width, c.height, map.get(), nullptr,
                     c.inlineImage);
    }
    EXPECT_EQ(source.next(), c.nextByte) << c.what;
  }
}

TEST(OutputDev, MaskedImagesFallBackToThePlainImage) {
  ImageOnlyDevice dev;
  GfxGraphicsState state(72, 72, &kBox, 0, true);
  ByteSource image, mask;
  std::unique_ptr<GfxPixelColorMap> map(colorMap(8, new GfxDeviceRGBColorSpace()));
  std::unique_ptr<GfxPixelColorMap> maskMap(colorMap(8, new GfxDeviceGrayColorSpace()));
  // The mask is 8 x 4 here and the image 4 x 2, so the log shows that the image's size is passed
  // on. The closing true does not arrive as inlineImage, which is logged as 0.
  dev.paintMaskedImage(&state, nullptr, image.get(), 4, 2, map.get(), mask.get(), 8, 4, true);
  dev.paintSoftMaskedImage(&state, nullptr, image.get(), 6, 3, map.get(), mask.get(), 6, 3,
                           maskMap.get());
  EXPECT_EQ(dev.calls, (std::vector<std::string>{"4x2 comps=3 key=0 inline=0",
                                                 "6x3 comps=3 key=0 inline=0"}));
  // Neither the image nor the mask was read.
  EXPECT_EQ(image.next(), 0);
  EXPECT_EQ(mask.next(), 0);
}
