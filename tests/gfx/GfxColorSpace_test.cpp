/*
 * Checks which PDF object texts make a colour space, with which messages, and that the spaces
 * convert colours to exact integers. The tests mostly go through build(), which parses a text,
 * hands the object to GfxColorSpace::fromObject() and keeps the messages reported meanwhile. The
 * resulting space is then asked for parameters, single conversions or whole rows. Colour
 * components are fixed-point integers in which 65536 stands for 1.
 */
#include "gfx/GfxColorSpace.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/Function.h"
#include "gfx/support/GfxTestSupport.h"
#include "pdf/ByteString.h"

namespace {

using Strings = std::vector<std::string>;

// Owns the outcome of one fromObject() call. cs is null when the text was refused, so check it
// before use.
struct Built {
  std::unique_ptr<GfxColorSpace> cs;
  Strings messages;
};

// The text is parsed outside the capture, so messages holds just what fromObject() reports. obj is
// destroyed on return, so the tests use the colour space after its source object has gone.
Built build(const std::string &text) {
  Built b;
  PdfObject obj = parseObject(text);
  b.messages = capturedMessages([&] { b.cs.reset(GfxColorSpace::fromObject(&obj)); });
  return b;
}

// Takes raw fixed-point integers, so 32768 is one half, and passes out-of-range values on
// unchanged. Components not listed stay 0 through the {} initialiser. A list must fit the c array;
// the longest used here has four entries.
GfxColorValue color(const std::vector<int> &components) {
  GfxColorValue c = {};
  for (size_t i = 0; i < components.size(); ++i) {
    c.c[i] = components[i];
  }
  return c;
}

std::string rgbText(const GfxRgbValue &v) {
  return std::to_string(v.red) + " " + std::to_string(v.green) + " " + std::to_string(v.blue);
}

std::string cmykText(const GfxCmykValue &v) {
  return std::to_string(v.cyan) + " " + std::to_string(v.magenta) + " " + std::to_string(v.yellow) +
         " " + std::to_string(v.black);
}

// Indexed by the kind value, so the order has to follow GfxColorSpaceKind; a kind added or moved
// there needs the same change here.
const char *const kKindNames[] = {"DeviceGray", "CalGray", "DeviceRGB", "CalRGB",
                                  "DeviceCMYK", "Lab",     "ICCBased",  "Indexed",
                                  "Separation", "DeviceN", "Pattern"};

// Index 0 is red (ff0000) and index 1 is green (00ff00). The short name /I works as the first
// element of an array, whereas a bare /I is refused.
const char *const kTwoEntryRgbPalette = "[/I /DeviceRGB 1 <ff000000ff00>]";

// Tint t -> CMYK (t, t / 2, 0, 0).
const std::string kSpotToCmyk =
    "[/Separation /Spot /DeviceCMYK " +
    streamText("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", "{ dup 0.5 mul 0 0 }") +
    "]";

// (a, b) -> RGB (a, b, (a + b) / 2).
const std::string kTwoInkToRgb =
    "[/DeviceN [/A /B] /DeviceRGB " +
    streamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy add 2 div }") +
    "]";

// The stream data is just the word "profile", so the colours expected from these spaces are those
// of the alternate or of the device space for N.
std::string iccText(const std::string &entries) {
  return "[/ICCBased " + streamText(entries, "profile") + "]";
}

} // namespace

TEST(GfxColorSpace, BuildsEveryKindAndReportsBadOnes) {
  const std::string sub = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
  // Three outputs fit a DeviceRGB alternate but not DeviceCMYK with its four, hence the
  // "(function)" refusals. The single input is not held against the names: the DeviceN rows with 0
  // and 32 components accept this function too.
  const std::string threeOut = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>";
  // 33 names are one over the limit. DeviceN reports this and keeps 32 components, while an
  // ICCBased space with N 40 is refused.
  std::string manyNames = "[";
  for (int i = 0; i < 33; ++i) {
    manyNames += "/N" + std::to_string(i) + " ";
  }
  manyNames += "]";
  struct Case {
    std::string text;
    int kind; // -1: refused
    int components;
    // In the order reported: a nested space fails first and the space around it reports
    // afterwards, so "Bad color space 'Foo'" comes before the Separation message.
    Strings messages;
  } cases[] = {
      {"/DeviceGray", kColorSpaceDeviceGray, 1, {}},
      {"/G", kColorSpaceDeviceGray, 1, {}},
      {"/DeviceRGB", kColorSpaceDeviceRGB, 3, {}},
      {"/RGB", kColorSpaceDeviceRGB, 3, {}},
      {"/DeviceCMYK", kColorSpaceDeviceCMYK, 4, {}},
      {"/CMYK", kColorSpaceDeviceCMYK, 4, {}},
      {"/Pattern", kColorSpacePattern, 0, {}},
      {"/I", -1, 0, {"Bad color space 'I'"}},
      {"/CalRGB", -1, 0, {"Bad color space 'CalRGB'"}},
      {"5", -1, 0, {"Bad color space - expected name or array"}},
      {"(DeviceRGB)", -1, 0, {"Bad color space - expected name or array"}},
      {"[1]", -1, 0, {"Bad color space"}},
      {"[]", -1, 0, {"Bad color space"}},
      {"[/Foo]", -1, 0, {"Bad color space"}},
      {"[/DeviceRGB 5 6]", kColorSpaceDeviceRGB, 3, {}},
      {"[/G]", kColorSpaceDeviceGray, 1, {}},
      {"[/CMYK]", kColorSpaceDeviceCMYK, 4, {}},
      {"[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]", kColorSpaceCalGray, 1, {}},
      {"[/CalGray]", -1, 0, {"Bad CalGray color space"}},
      {"[/CalRGB << >>]", kColorSpaceCalRGB, 3, {}},
      {"[/CalRGB 5]", -1, 0, {"Bad CalRGB color space"}},
      {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", kColorSpaceLab, 3, {}},
      {"[/Lab]", -1, 0, {"Bad Lab color space"}},
      {iccText("/N 3"), kColorSpaceICCBased, 3, {}},
      {iccText("/N 4 /Alternate /DeviceCMYK"), kColorSpaceICCBased, 4, {}},
      {"[/ICCBased << /N 3 >>]", -1, 0, {"Bad ICCBased color space (stream)"}},
      {iccText("/N 3.0"), -1, 0, {"Bad ICCBased color space (N)"}},
      {iccText("/N 2"), -1, 0, {"Bad ICCBased color space - invalid N"}},
      {iccText("/N 0 /Alternate /DeviceGray"), -1, 0, {"Bad ICCBased color space - invalid N"}},
      {iccText("/N 40"),
       -1,
       0,
       {"ICCBased color space with too many (40 > 32) components",
        "Bad ICCBased color space - invalid N"}},
      // An alternate that fails to build, or has another component count, gives way to the
      // device space of N.
      {iccText("/N 3 /Alternate /Foo"), kColorSpaceICCBased, 3, {"Bad color space 'Foo'"}},
      {iccText("/N 1 /Alternate /DeviceRGB"), kColorSpaceICCBased, 1, {}},
      {kTwoEntryRgbPalette, kColorSpaceIndexed, 1, {}},
      {"[/Indexed /DeviceRGB 1 <ff000000ff00ffff>]", kColorSpaceIndexed, 1, {}},
      {"[/Indexed /DeviceRGB 0 " + streamText("", std::string("\x01\x02\x03", 3)) + "]",
       kColorSpaceIndexed,
       1,
       {}},
      {"[/Indexed /DeviceRGB 1]", -1, 0, {"Bad Indexed color space"}},
      {"[/Indexed /Foo 1 <00>]",
       -1,
       0,
       {"Bad color space 'Foo'", "Bad Indexed color space (base color space)"}},
      {"[/Indexed /DeviceRGB 1.0 <ff000000ff00>]", -1, 0, {"Bad Indexed color space (hival)"}},
      {"[/Indexed /DeviceRGB 256 <00>]",
       -1,
       0,
       {"Bad Indexed color space (invalid indexHigh value)"}},
      {"[/Indexed /DeviceRGB -1 <00>]",
       -1,
       0,
       {"Bad Indexed color space (invalid indexHigh value)"}},
      {"[/Indexed /DeviceRGB 1 5]", -1, 0, {"Bad Indexed color space (lookup table)"}},
      {"[/Indexed /DeviceRGB 1 <ff000000ff>]",
       -1,
       0,
       {"Bad Indexed color space (lookup table string too short)"}},
      {"[/Indexed /DeviceRGB 1 " + streamText("", "abcde") + "]",
       -1,
       0,
       {"Bad Indexed color space (lookup table stream too short)"}},
      {kSpotToCmyk, kColorSpaceSeparation, 1, {}},
      {"[/Separation /Spot /DeviceGray]", -1, 0, {"Bad Separation color space"}},
      {"[/Separation (Spot) /DeviceGray " + sub + "]",
       -1,
       0,
       {"Bad Separation color space (name)"}},
      {"[/Separation /Spot /Foo " + sub + "]",
       -1,
       0,
       {"Bad color space 'Foo'", "Bad Separation color space (alternate color space)"}},
      {"[/Separation /Spot /DeviceGray 5]", -1, 0, {"Expected function dictionary or stream"}},
      {"[/Separation /Spot /DeviceCMYK " + threeOut + "]",
       -1,
       0,
       {"Bad Separation color space (function)"}},
      {"[/Separation /All /DeviceGray /Identity]", kColorSpaceSeparation, 1, {}},
      {kTwoInkToRgb, kColorSpaceDeviceN, 2, {}},
      {"[/DeviceN [] /DeviceRGB " + threeOut + "]", kColorSpaceDeviceN, 0, {}},
      {"[/DeviceN [/A] /DeviceRGB " + threeOut + " << >>]", kColorSpaceDeviceN, 1, {}},
      {"[/DeviceN [/A] /DeviceRGB]", -1, 0, {"Bad DeviceN color space"}},
      {"[/DeviceN /A /DeviceRGB " + threeOut + "]", -1, 0, {"Bad DeviceN color space (names)"}},
      {"[/DeviceN [/A 5] /DeviceRGB " + threeOut + "]", -1, 0, {"Bad DeviceN color space (names)"}},
      {"[/DeviceN [/A] /Foo " + threeOut + "]",
       -1,
       0,
       {"Bad color space 'Foo'", "Bad DeviceN color space (alternate color space)"}},
      {"[/DeviceN [/A] /DeviceCMYK " + threeOut + "]",
       -1,
       0,
       {"Bad DeviceN color space (function)"}},
      {"[/DeviceN " + manyNames + " /DeviceRGB " + threeOut + "]",
       kColorSpaceDeviceN,
       32,
       {"DeviceN color space with too many (33 > 32) components"}},
      {"[/Pattern]", kColorSpacePattern, 0, {}},
      {"[/Pattern /DeviceRGB]", kColorSpacePattern, 0, {}},
      {"[/Pattern /DeviceRGB 1]", -1, 0, {"Bad Pattern color space"}},
      {"[/Pattern /Foo]",
       -1,
       0,
       {"Bad color space 'Foo'", "Bad Pattern color space (underlying color space)"}},
  };
  for (const Case &c : cases) {
    Built b = build(c.text);
    // Compared for accepted texts too: an empty list demands silence, and /N 3 /Alternate /Foo
    // must build and still report the bad alternate.
    EXPECT_EQ(b.messages, c.messages) << c.text;
    if (c.kind < 0) {
      EXPECT_EQ(b.cs, nullptr) << c.text;
      continue;
    }
    // An ASSERT, because the next lines dereference cs. It leaves the whole test, so later rows do
    // not run.
    ASSERT_NE(b.cs, nullptr) << c.text;
    EXPECT_EQ(b.cs->kind(), c.kind) << c.text;
    EXPECT_EQ(b.cs->componentCount(), c.components) << c.text;
    EXPECT_STREQ(GfxColorSpace::kindName(b.cs->kind()), kKindNames[c.kind]);
  }
  EXPECT_EQ(GfxColorSpace::kindCount(), 11);
}

TEST(GfxColorSpace, ParametersOfCalibratedSpaces) {
  Built b = build("[/CalRGB << /WhitePoint [0.9505 1 1.089] /BlackPoint [0 /x] /Gamma [1.8 2 2.2] "
                  "/Matrix [1 2 3 4 5 6 7 8 9] >>]");
  ASSERT_NE(b.cs, nullptr);
  const GfxCalRGBColorSpace *cal = static_cast<const GfxCalRGBColorSpace *>(b.cs.get());
  EXPECT_EQ(cal->whitePoint[0], 0.9505);
  EXPECT_EQ(cal->blackPoint[0], 0); // an array of another length keeps the default
  EXPECT_EQ(cal->gamma[1], 2);
  EXPECT_EQ(cal->matrix[8], 9);

  b = build("[/Lab << /Range [-50 50 -20 30] >>]");
  ASSERT_NE(b.cs, nullptr);
  double low[32], range[32];
  // range receives the width of the interval, not its upper end: -50 to 50 gives low -50 and range
  // 100, and -20 to 30 gives -20 and 50. L has no entry in /Range and runs from 0 to 100.
  b.cs->defaultDecodeRanges(low, range, 255);
  EXPECT_EQ((std::vector<double>{low[0], range[0], low[1], range[1], low[2], range[2]}),
            (std::vector<double>{0, 100, -50, 100, -20, 50}));

  b = build(iccText("/N 3 /Range [0 1 -1 1 0 2]"));
  ASSERT_NE(b.cs, nullptr);
  const GfxICCBasedColorSpace *icc = static_cast<const GfxICCBasedColorSpace *>(b.cs.get());
  EXPECT_EQ(icc->rangeMin[1], -1);
  EXPECT_EQ(icc->rangeMax[2], 2);
  EXPECT_EQ(icc->profileNum, 0);
  // The decode defaults do not follow /Range here: component 2 was given 0 to 2 and still decodes
  // from 0 over a width of 1.
  b.cs->defaultDecodeRanges(low, range, 255);
  EXPECT_EQ((std::vector<double>{low[0], range[0], low[2], range[2]}),
            (std::vector<double>{0, 1, 0, 1}));

  b = build(kTwoEntryRgbPalette);
  ASSERT_NE(b.cs, nullptr);
  // For Indexed the width is the third argument, so an 8-bit sample from 0 to 255 decodes to
  // itself as a palette index.
  b.cs->defaultDecodeRanges(low, range, 255);
  EXPECT_EQ(low[0], 0);
  EXPECT_EQ(range[0], 255);
}

// The gray weights depend on the space: DeviceRGB uses 0.3, 0.59 and 0.11, CalRGB 0.299, 0.587 and
// 0.114. The components 16384 32768 49152 therefore give 29655 in one and 29737 in the other.
TEST(GfxColorSpace, Conversions) {
  struct Case {
    std::string space;
    std::vector<int> components;
    // The weighted sum is formed before limiting: DeviceRGB (-100, 70000, 0) gives -30 + 41300 +
    // 0.5, cut to 41270, where components limited first would give 38666.
    int gray;
    std::string rgb;
    // From RGB, black is the smallest of the three complements and is taken out of the others:
    // 16384 32768 49152 has complements 49152 32768 16384, so black is 16384 and the rest 32768
    // 16384 0.
    std::string cmyk;
  } cases[] = {
      {"/DeviceGray", {32768}, 32768, "32768 32768 32768", "0 0 0 32768"},
      {"/DeviceGray", {70000}, 65536, "65536 65536 65536", "0 0 0 0"},
      {"/DeviceGray", {-5}, 0, "0 0 0", "0 0 0 65536"},
      {"[/CalGray << >>]", {16384}, 16384, "16384 16384 16384", "0 0 0 49152"},
      {"/DeviceRGB", {65536, 65536, 65536}, 65536, "65536 65536 65536", "0 0 0 0"},
      // 0.3 * 65536 + 0.5 = 19661.3
      {"/DeviceRGB", {65536, 0, 0}, 19661, "65536 0 0", "0 65536 65536 0"},
      // 4915.2 + 19333.12 + 5406.72 + 0.5
      {"/DeviceRGB", {16384, 32768, 49152}, 29655, "16384 32768 49152", "32768 16384 0 16384"},
      {"/DeviceRGB", {-100, 70000, 0}, 41270, "0 65536 0", "65536 0 65536 0"},
      // 4898.816 + 19234.816 + 5603.328 + 0.5
      {"[/CalRGB << >>]", {16384, 32768, 49152}, 29737, "16384 32768 49152", "32768 16384 0 16384"},
      {"/DeviceCMYK", {0, 0, 0, 0}, 65536, "65536 65536 65536", "0 0 0 0"},
      {"/DeviceCMYK", {0, 0, 0, 65536}, 0, "8998 7969 8224", "0 0 0 65536"},
      {"/DeviceCMYK",
       {32768, 32768, 32768, 32768},
       0,
       "19532 16995 16431",
       "32768 32768 32768 32768"},
      // (65536 - 0) - 0.3 * 65536 - 0.59 * 32768 + 0.5 = 26542.58
      {"/DeviceCMYK", {65536, 32768, 0, 0}, 26542, "5911 28527 49473", "65536 32768 0 0"},
      {"/DeviceCMYK", {-5, 70000, 0, 0}, 24238, "60324 0 33965", "0 65536 0 0"},
      {"[/Lab << >>]", {100 * 65536, 0, 0}, 65536, "65536 65536 65536", "0 0 0 0"},
      {"[/Lab << >>]", {0, 0, 0}, 0, "0 0 0", "0 0 0 65536"},
      {"[/Lab << >>]", {50 * 65536, 0, 0}, 28126, "28126 28126 28126", "0 0 0 37410"},
      // 0.299 * 37578 + 0.587 * 31827 + 0.114 * 49246 + 0.5
      {"[/Lab << >>]",
       {60 * 65536, 20 * 65536, -30 * 65536},
       35532,
       "37578 31827 49246",
       "11668 17419 0 16290"},
      {iccText("/N 3"), {65536, 0, 0}, 19661, "65536 0 0", "0 65536 65536 0"},
      {iccText("/N 1 /Alternate /DeviceRGB"), {16384}, 16384, "16384 16384 16384", "0 0 0 49152"},
      {kTwoEntryRgbPalette, {0}, 19661, "65536 0 0", "0 65536 65536 0"},
      {kTwoEntryRgbPalette, {65536}, 38666, "0 65536 0", "65536 0 65536 0"},
      // The index is rounded and limited to 0..indexHigh.
      {kTwoEntryRgbPalette, {fixed(0.6)}, 38666, "0 65536 0", "65536 0 65536 0"},
      {kTwoEntryRgbPalette, {fixed(0.4)}, 19661, "65536 0 0", "0 65536 65536 0"},
      {kTwoEntryRgbPalette, {5 * 65536}, 38666, "0 65536 0", "65536 0 65536 0"},
      {kTwoEntryRgbPalette, {-3 * 65536}, 19661, "65536 0 0", "0 65536 65536 0"},
      // Tint 1 -> CMYK (1, 0.5, 0, 0); tint 0.5 -> (0.5, 0.25, 0, 0).
      {kSpotToCmyk, {65536}, 26542, "5911 28527 49473", "65536 32768 0 0"},
      {kSpotToCmyk, {32768}, 46039, "33635 42822 56798", "32768 16384 0 0"},
      {"[/Separation /All /DeviceGray /Identity]",
       {16384},
       16384,
       "16384 16384 16384",
       "0 0 0 49152"},
      {kTwoInkToRgb, {32768, 65536}, 53903, "32768 65536 49152", "32768 0 16384 0"},
      {"/Pattern", {65536}, 0, "0 0 0", "0 0 0 65536"},
      {"[/Pattern /DeviceRGB]", {65536, 65536, 65536}, 0, "0 0 0", "0 0 0 65536"},
  };
  for (const Case &c : cases) {
    Built b = build(c.space);
    ASSERT_NE(b.cs, nullptr) << c.space;
    GfxColorValue v = color(c.components);
    std::string what = c.space + " " + testing::PrintToString(c.components);
    EXPECT_EQ(b.cs->toGray(v), c.gray) << what;
    EXPECT_EQ(rgbText(b.cs->toRgb(v)), c.rgb) << what;
    EXPECT_EQ(cmykText(b.cs->toCmyk(v)), c.cmyk) << what;
  }
}

// At a corner one table entry has the full weight. Between corners the entries mix: in the
// Conversions test CMYK (1, 0.5, 0, 0) has red 5911, half way between 0 at corner 8 and 11822 at
// corner 12.
TEST(GfxColorSpace, CmykCornersMatchTheCornerTable) {
  // Each corner of the CMYK cube gives the table's colour times 65536, truncated.
  const char *const expected[16] = {
      "65536 65536 65536", "8998 7969 8224", "65536 62193 0",     "7195 6684 0",
      "60653 0 35979",     "9253 0 0",       "60909 7195 9253",   "8735 0 0",
      "0 44459 61426",     "0 3853 9253",    "0 42663 20558",     "0 4882 0",
      "11822 12596 37519", "0 0 511",        "13880 13887 14647", "0 0 0"};
  GfxDeviceCMYKColorSpace cmyk;
  // The bits of corner are cyan, magenta, yellow and black from high to low. Corner 5 is binary
  // 0101, magenta with black, and expects 9253 0 0.
  for (int corner = 0; corner < 16; ++corner) {
    GfxColorValue v = color({(corner >> 3 & 1) * 65536, (corner >> 2 & 1) * 65536,
                             (corner >> 1 & 1) * 65536, (corner & 1) * 65536});
    EXPECT_EQ(rgbText(cmyk.toRgb(v)), expected[corner]) << "corner " << corner;
  }
}

// Each palette byte is stretched over the base space's default decode range, here Lab with a and b
// from -100 to 100. The 0 as hival leaves a single entry of three bytes.
TEST(GfxColorSpace, IndexedMapsToItsBase) {
  Built b = build("[/Indexed [/Lab << >>] 0 <ff80ff>]");
  ASSERT_NE(b.cs, nullptr);
  const GfxIndexedColorSpace *indexed = static_cast<const GfxIndexedColorSpace *>(b.cs.get());
  GfxColorValue base = indexed->mapToBase(color({0}));
  // L = 0 + 1 * 100, a = -100 + 128 / 255 * 200, b = -100 + 1 * 200.
  EXPECT_EQ(base.c[0], 6553600);
  EXPECT_EQ(base.c[1], fixed(-100 + 128.0 / 255 * 200));
  EXPECT_EQ(base.c[2], 6553600);
  EXPECT_EQ(base.c[3], 0);
}

// Row forms need not round alike: the bytes 1 2 3 have a weighted gray of about 1.8, which becomes
// 1 for DeviceRGB and 2 for ICCBased.
TEST(GfxColorSpace, RowConverters) {
  struct Case {
    std::string space;
    // The components of a pixel lie side by side, so two DeviceRGB pixels take six bytes.
    std::vector<unsigned char> row;
    // One 0xRRGGBB value per pixel. Palette index 7 is beyond hival 1 and takes the last entry,
    // green.
    std::vector<unsigned int> packed;
    // Lab bytes are not stretched over the decode range: 100 becomes 100 * 256 = 25600, an L of
    // about 0.39, so the pixel is nearly black and its gray is 5.
    std::vector<unsigned char> gray;
  } cases[] = {
      {"/DeviceGray", {0x80, 0x00, 0xff}, {0x808080, 0, 0xffffff}, {0x80, 0, 0xff}},
      {"/DeviceRGB", {1, 2, 3, 255, 0, 0}, {0x010203, 0xff0000}, {1, 76}},
      {"[/CalRGB << >>]", {255, 255, 255}, {0xffffff}, {255}},
      // Generic forms: each byte becomes b * 256, so 255 is not quite 1.
      {"/DeviceCMYK", {0, 0, 0, 0, 0, 0, 0, 255}, {0xffffff, 0x242021}, {255, 1}},
      {kTwoEntryRgbPalette, {0, 1, 7}, {0xff0000, 0x00ff00, 0x00ff00}, {76, 149, 149}},
      {iccText("/N 3"), {1, 2, 3}, {0x010203}, {2}},
      {"[/Lab << >>]", {100, 128, 128}, {0x080402}, {5}},
  };
  for (const Case &c : cases) {
    Built b = build(c.space);
    ASSERT_NE(b.cs, nullptr) << c.space;
    // Sized up front, since the converter writes through a raw pointer. The size is also the pixel
    // count passed on, which is not the number of bytes in the row.
    std::vector<unsigned int> packed(c.packed.size());
    b.cs->rowToPackedRgb(c.row.data(), packed.data(), static_cast<int>(packed.size()));
    EXPECT_EQ(packed, c.packed) << c.space;
    std::vector<unsigned char> gray(c.gray.size());
    b.cs->rowToGray(c.row.data(), gray.data(), static_cast<int>(gray.size()));
    EXPECT_EQ(gray, c.gray) << c.space;
  }
}

TEST(GfxColorSpace, ClonesConvertLikeTheirOriginals) {
  const std::string spaces[] = {
      "/DeviceGray",
      "[/CalGray << /Gamma 2 >>]",
      "/DeviceRGB",
      "[/CalRGB << /Gamma [2 2 2] >>]",
      "/DeviceCMYK",
      "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-50 50 -50 50] >>]",
      iccText("/N 4"),
      "[/Indexed /DeviceCMYK 1 <00ff00ff80808080>]",
      kSpotToCmyk,
      kTwoInkToRgb,
      "[/Pattern /DeviceGray]",
  };
  for (const std::string &space : spaces) {
    Built b = build(space);
    ASSERT_NE(b.cs, nullptr) << space;
    std::unique_ptr<GfxColorSpace> copy(b.cs->clone());
    GfxColorValue v = color({30000, 40000, 50000, 20000});
    int gray = b.cs->toGray(v);
    std::string rgb = rgbText(b.cs->toRgb(v));
    std::string cmyk = cmykText(b.cs->toCmyk(v));
    GfxColorSpaceKind kind = b.cs->kind();
    int count = b.cs->componentCount();
    // The original goes before the clone is asked, so a clone that shared a base space, palette or
    // function with it would read freed memory. The expected results are stored above for the same
    // reason.
    b.cs.reset();
    EXPECT_EQ(copy->kind(), kind) << space;
    EXPECT_EQ(copy->componentCount(), count) << space;
    EXPECT_EQ(copy->toGray(v), gray) << space;
    EXPECT_EQ(rgbText(copy->toRgb(v)), rgb) << space;
    EXPECT_EQ(cmykText(copy->toCmyk(v)), cmyk) << space;
  }
}

TEST(GfxColorSpace, SelfReferenceEndsWithAReport) {
  // Objects 2, 3 and 6 name themselves as their base, underlying or alternate space. Object 4 does
  // so through the /Alternate of its stream, object 5. Without a depth limit, building them would
  // not end.
  XrefFixture file({{1, "<< /Type /Catalog >>"},
                    {2, "[/Indexed 2 0 R 1 <0000>]"},
                    {3, "[/Pattern 3 0 R]"},
                    {4, "[/ICCBased 5 0 R]"},
                    {5, streamText("/N 1 /Alternate 4 0 R", "p")},
                    {6, "[/Separation /S 6 0 R /Identity]"}});
  for (int num : {2, 3, 4, 6}) {
    Strings messages;
    {
      PdfObject obj = file.load(num);
      std::unique_ptr<GfxColorSpace> cs;
      messages = capturedMessages([&] { cs.reset(GfxColorSpace::fromObject(&obj)); });
      // An ICCBased alternate that fails gives way to the device space of N.
      EXPECT_EQ(cs != nullptr, num == 4) << num;
    }
    // Searched for rather than compared as a whole list, since the levels around the failing one
    // can add messages of their own.
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Color spaces nested too deeply"),
              messages.end())
        << num;
  }
}
