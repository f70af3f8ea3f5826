/*
 * Builds shadings from PDF dictionary text and checks the results: the message given when one is
 * refused, the entries kept, the colours computed and the independence of a clone. A test passes
 * its text to build, which parses it, runs GfxShading::fromObject under a message capture and
 * returns both outcomes. The test then casts the shading to the class that its ShadingType calls
 * for. Colours are compared as raw integers in which 65536 stands for 1.0, so 0.5 is expected as
 * 32768.
 */
#include "gfx/GfxShading.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/Function.h"
#include "gfx/support/GfxTestSupport.h"

namespace {

using Strings = std::vector<std::string>;

// The shading is null when the text was refused. Messages can come with a usable shading too,
// because a bad optional entry is reported without refusing it.
struct Built {
  std::unique_ptr<GfxShading> shading;
  Strings messages;
};

// The parsed object goes out of scope on return, so whatever the tests read afterwards has to be
// held by the shading itself.
Built build(const std::string &text) {
  Built b;
  PdfObject obj = parseObject(text);
  b.messages = capturedMessages([&] { b.shading.reset(GfxShading::fromObject(&obj)); });
  return b;
}

// x -> (x, x / 2, x / 4)
const std::string kRgbRamp =
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0.25] /N 1 >>";
// C0 and C1 are left to their defaults, 0 and 1, so this maps x to x and has a single output.
const std::string kRamp = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
const std::string kSquare = "<< /FunctionType 2 /Domain [0 1] /N 2 >>";

std::string axial(const std::string &entries) {
  return "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function " + kRgbRamp +
         " " + entries + " >>";
}

std::vector<int> components(const GfxColorValue &v, int n) {
  return std::vector<int>(v.c, v.c + n);
}

} // namespace

// The whole message list is compared, so an additional message or another order fails too. Objects
// that are not dictionaries, such as 5 or /Shading, are refused without a message, and a bad
// colour space yields two: its own and the shading's.
TEST(GfxShading, RefusedShadingsReportTheirReason) {
  // Each entry is a valid function by itself, so it is the length of the array that gets this
  // shading refused.
  std::string functions33 = "[";
  for (int i = 0; i < 33; ++i) {
    functions33 += kRamp + " ";
  }
  functions33 += "]";
  struct Case {
    std::string text;
    Strings messages;
  } cases[] = {
      {"5", {}},
      {"/Shading", {}},
      {"<< /ColorSpace /DeviceGray >>", {"Invalid ShadingType in shading dictionary"}},
      {"<< /ShadingType 2.0 >>", {"Invalid ShadingType in shading dictionary"}},
      {"<< /ShadingType 8 >>", {"Unimplemented shading type 8"}},
      {"<< /ShadingType 0 >>", {"Unimplemented shading type 0"}},
      {"<< /ShadingType 4 >>", {"Invalid Type 4 shading object"}},
      {"<< /ShadingType 5 >>", {"Invalid Type 5 shading object"}},
      {"<< /ShadingType 6 >>", {"Invalid Type 6 shading object"}},
      {"<< /ShadingType 7 >>", {"Invalid Type 7 shading object"}},
      {"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0 1] /Function " + kRamp + " >>",
       {"Missing or invalid Coords in shading dictionary"}},
      {"<< /ShadingType 2 /ColorSpace /DeviceGray /Function " + kRamp + " >>",
       {"Missing or invalid Coords in shading dictionary"}},
      {"<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 1 0 1] /Function " + kRamp + " >>",
       {"Missing or invalid Coords in shading dictionary"}},
      {"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function " + functions33 +
           " >>",
       {"Invalid Function array in shading dictionary"}},
      {"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] >>",
       {"Expected function dictionary or stream"}},
      {"<< /ShadingType 1 /ColorSpace /DeviceGray /Function [" + kRamp + " 5] >>",
       {"Expected function dictionary or stream"}},
      {"<< /ShadingType 3 /ColorSpace /Foo /Coords [0 0 1 0 0 2] /Function " + kRamp + " >>",
       {"Bad color space 'Foo'", "Bad color space in shading dictionary"}},
      {"<< /ShadingType 1 /Function " + kRamp + " >>",
       {"Bad color space - expected name or array", "Bad color space in shading dictionary"}},
  };
  for (const Case &c : cases) {
    Built b = build(c.text);
    EXPECT_EQ(b.shading, nullptr) << c.text;
    EXPECT_EQ(b.messages, c.messages) << c.text;
  }
}

// A bad Background or BBox does not refuse the shading. An array of the wrong length is reported
// and dropped, whereas a value that is not an array, as in /Background 1, is dropped silently.
// Background components are scaled without clamping: -0.5 becomes -32768 and 2 becomes 131072.
TEST(GfxShading, CommonEntries) {
  struct Case {
    std::string entries;
    bool hasBackground;
    std::vector<int> background;
    bool hasBBox;
    std::vector<double> bbox;
    Strings messages;
  } cases[] = {
      {"", false, {0, 0, 0}, false, {0, 0, 0, 0}, {}},
      {"/Background [1 0 0.5] /BBox [0 0 10 20]",
       true,
       {65536, 0, 32768},
       true,
       {0, 0, 10, 20},
       {}},
      {"/Background [1 0]",
       false,
       {0, 0, 0},
       false,
       {0, 0, 0, 0},
       {"Bad Background in shading dictionary"}},
      {"/Background 1 /BBox /B", false, {0, 0, 0}, false, {0, 0, 0, 0}, {}},
      {"/BBox [0 0 10]", false, {0, 0, 0}, false, {0, 0, 0, 0}, {"Bad BBox in shading dictionary"}},
      {"/Background [-0.5 2 0] /BBox [-1 -2.5 3 4]",
       true,
       {-32768, 131072, 0},
       true,
       {-1, -2.5, 3, 4},
       {}},
  };
  for (const Case &c : cases) {
    Built b = build(axial(c.entries));
    ASSERT_NE(b.shading, nullptr) << c.entries;
    EXPECT_EQ(b.messages, c.messages) << c.entries;
    EXPECT_EQ(b.shading->colorSpace->kind(), kColorSpaceDeviceRGB);
    EXPECT_EQ(b.shading->hasBackground, c.hasBackground) << c.entries;
    // Compared even when hasBackground is false: the first three components must then be zero, not
    // left unset.
    EXPECT_EQ(components(b.shading->background, 3), c.background) << c.entries;
    EXPECT_EQ(b.shading->hasBBox, c.hasBBox) << c.entries;
    EXPECT_EQ(std::vector<double>(b.shading->bbox, b.shading->bbox + 4), c.bbox) << c.entries;
  }
}

// A Domain of three numbers or a Matrix of four is ignored without a message, and the defaults
// stay: the unit square and the identity.
TEST(GfxShading, FunctionShading) {
  struct Case {
    std::string entries;
    std::vector<double> domain; // x0, x1, y0, y1
    std::vector<double> matrix;
  } cases[] = {
      {"", {0, 1, 0, 1}, {1, 0, 0, 1, 0, 0}},
      {"/Domain [0 2 0 3] /Matrix [2 0 0 2 5 6]", {0, 2, 0, 3}, {2, 0, 0, 2, 5, 6}},
      {"/Domain [0 1 0] /Matrix [2 0 0 2]", {0, 1, 0, 1}, {1, 0, 0, 1, 0, 0}},
  };
  // For x = 0.5 and y = 1 the stack is 0.5 1 1 after dup, 1 0.5 1 after the roll, 1 1.5 after add,
  // 1 0.75 after the division and 0.75 1 after exch. There are two outputs, so the third and
  // fourth colour components are expected to be 0.
  const std::string average = streamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1]",
                                         "{ dup 3 1 roll add 2 div exch }");
  for (const Case &c : cases) {
    Built b = build("<< /ShadingType 1 /ColorSpace /DeviceRGB /Function " + average + " " +
                    c.entries + " >>");
    ASSERT_NE(b.shading, nullptr) << c.entries;
    EXPECT_EQ(b.messages, Strings{});
    const GfxFunctionShading *fs = static_cast<const GfxFunctionShading *>(b.shading.get());
    EXPECT_EQ((std::vector<double>{fs->x0, fs->x1, fs->y0, fs->y1}), c.domain) << c.entries;
    EXPECT_EQ(std::vector<double>(fs->matrix, fs->matrix + 6), c.matrix) << c.entries;
    // (x, y) -> ((x + y) / 2, y)
    EXPECT_EQ(components(fs->colorAt(0.5, 1), 4), (std::vector<int>{49152, 65536, 0, 0}));
  }
}

TEST(GfxShading, AxialAndRadialColours) {
  struct Case {
    std::string text;
    double t;
    std::vector<int> color; // the first four components
  } cases[] = {
      {axial(""), 0.5, {32768, 16384, 8192, 0}},
      {axial(""), 1, {65536, 32768, 16384, 0}},
      // The parameter is not limited to the domain here.
      {axial("/Domain [0 2]"), 2, {65536, 32768, 16384, 0}},
      // One function per component: component i from function i.
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [" + kRamp + " " +
           kSquare + " " + kRamp + "] >>",
       0.5,
       {32768, 16384, 32768, 0}},
      // Outputs start at the function's own position and later functions write over them.
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [" + kRgbRamp + " " +
           kSquare + "] >>",
       0.8,
       {52428, 41943, 13107, 0}},
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [] >>",
       0.5,
       {0, 0, 0, 0}},
      {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 1 0 0 2] /Function " + kRgbRamp +
           " >>",
       0.25,
       {16384, 8192, 4096, 0}},
  };
  for (const Case &c : cases) {
    Built b = build(c.text);
    ASSERT_NE(b.shading, nullptr) << c.text;
    EXPECT_EQ(b.messages, Strings{}) << c.text;
    // The casts are unchecked and anything but type 2 is taken as radial, so the table may hold
    // only types 2 and 3.
    GfxColorValue v = b.shading->shadingType == 2
                          ? static_cast<const GfxAxialShading *>(b.shading.get())->colorAt(c.t)
                          : static_cast<const GfxRadialShading *>(b.shading.get())->colorAt(c.t);
    EXPECT_EQ(components(v, 4), c.color) << c.text;
  }
}

// For each class the original is destroyed before its clone is read, so a clone that merely
// pointed at the original's colour space or functions would be reading freed memory.
TEST(GfxShading, GeometryAndClones) {
  Built b = build(axial("/Domain [1 3] /Extend [true false]"));
  ASSERT_NE(b.shading, nullptr);
  const GfxAxialShading *ax = static_cast<const GfxAxialShading *>(b.shading.get());
  EXPECT_EQ((std::vector<double>{ax->x0, ax->y0, ax->x1, ax->y1, ax->t0, ax->t1}),
            (std::vector<double>{0, 0, 100, 0, 1, 3}));
  EXPECT_TRUE(ax->extendStart);
  EXPECT_FALSE(ax->extendEnd);
  EXPECT_EQ(ax->functionCount, 1);
  std::unique_ptr<GfxShading> copy(b.shading->clone());
  b.shading.reset();
  const GfxAxialShading *axCopy = static_cast<const GfxAxialShading *>(copy.get());
  EXPECT_EQ(axCopy->y1, 0);
  EXPECT_EQ(axCopy->x1, 100);
  EXPECT_EQ(axCopy->t1, 3);
  EXPECT_TRUE(axCopy->extendStart);
  EXPECT_EQ(axCopy->colorSpace->kind(), kColorSpaceDeviceRGB);
  // The parameter 1 is the start of the domain [1 3], yet the ramp's end colour is expected:
  // colorAt does not rescale the domain to 0..1 first.
  EXPECT_EQ(components(axCopy->colorAt(1), 3), (std::vector<int>{65536, 32768, 16384}));

  b = build("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [1 2 3 4 5 6] /Domain [2 4] "
            "/Extend [false true] /Background [0.5] /BBox [0 0 1 1] /Function " +
            kRamp + " >>");
  ASSERT_NE(b.shading, nullptr);
  copy.reset(b.shading->clone());
  b.shading.reset();
  const GfxRadialShading *rad = static_cast<const GfxRadialShading *>(copy.get());
  EXPECT_EQ(
      (std::vector<double>{rad->x0, rad->y0, rad->r0, rad->x1, rad->y1, rad->r1, rad->t0, rad->t1}),
      (std::vector<double>{1, 2, 3, 4, 5, 6, 2, 4}));
  EXPECT_FALSE(rad->extendStart);
  EXPECT_TRUE(rad->extendEnd);
  EXPECT_TRUE(rad->hasBackground);
  EXPECT_EQ(rad->background.c[0], 32768);
  EXPECT_TRUE(rad->hasBBox);
  EXPECT_EQ(rad->colorAt(0.5).c[0], 32768);

  b = build("<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 2 0 3] /Function " + kRamp +
            " >>");
  ASSERT_NE(b.shading, nullptr);
  copy.reset(b.shading->clone());
  b.shading.reset();
  const GfxFunctionShading *fs = static_cast<const GfxFunctionShading *>(copy.get());
  EXPECT_EQ(fs->y1, 3);
  EXPECT_EQ(fs->colorAt(0.25, 0).c[0], 16384);
}
