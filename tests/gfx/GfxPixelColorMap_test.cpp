/*
 * Builds pixel colour maps from a bit depth, a decode array and a colour space, and checks the
 * tables they precompute and the colours read through them. makeMap() parses the two texts and
 * constructs the map; a test then asks isOk() before it uses tables or conversions. Colour values
 * are fixed point with 65536 as 1.0, while byteLookup holds the same components as bytes from 0 to
 * 255. Plain spaces are tabulated per component, whereas Indexed and Separation samples are
 * tabulated as components of their base space.
 */
#include "gfx/GfxPixelColorMap.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/support/GfxTestSupport.h"

namespace {

using Strings = std::vector<std::string>;

// A map over the colour space of `spaceText` with the decode object of `decodeText`.
// Messages reported by the map's constructor are added to *messages.
std::unique_ptr<GfxPixelColorMap> makeMap(int bits, const std::string &decodeText,
                                          const std::string &spaceText,
                                          Strings *messages = nullptr) {
  // Both parsed objects end with this function, so the map can rely on them only while it is being
  // constructed.
  PdfObject spaceObj = parseObject(spaceText);
  PdfObject decode = parseObject(decodeText);
  GfxColorSpace *cs = nullptr;
  Strings spaceMessages = capturedMessages([&] { cs = GfxColorSpace::fromObject(&spaceObj); });
  EXPECT_NE(cs, nullptr) << spaceText << testing::PrintToString(spaceMessages);
  // EXPECT_NE records the failure but does not return, and ASSERT_NE cannot be used in a function
  // that returns a value. Callers therefore have to test the pointer as well as isOk().
  if (!cs) {
    return nullptr;
  }
  std::unique_ptr<GfxPixelColorMap> map;
  Strings mapMessages =
      capturedMessages([&] { map = std::make_unique<GfxPixelColorMap>(bits, &decode, cs); });
  if (messages) {
    messages->insert(messages->end(), mapMessages.begin(), mapMessages.end());
  }
  return map;
}

std::string rgbText(const GfxRgbValue &v) {
  return std::to_string(v.red) + " " + std::to_string(v.green) + " " + std::to_string(v.blue);
}

// The highest index is 3, so there are four entries of three bytes each: red, green, blue and a
// mid gray of 128.
const char *const kPalette = "[/I /DeviceRGB 3 <ff0000 00ff00 0000ff 808080>]";

// Tint t -> CMYK (t, t / 2, 0, 0).
const std::string kSpotToCmyk =
    "[/Separation /Spot /DeviceCMYK " +
    streamText("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", "{ dup 0.5 mul 0 0 }") +
    "]";

} // namespace

// Construction still yields an object, and the refusal shows only in isOk(), with no message. A
// decode array needs two numbers per component, so DeviceRGB takes exactly 6 and both 4 and 8
// fail. Bit depths 0, -1 and 17 are refused, as are a Pattern space and a DeviceN space with no
// colorants. makeMap() expects even those spaces to parse, so it is the map that turns them down.
TEST(GfxPixelColorMap, RefusesUnusableParameters) {
  struct Case {
    int bits;
    std::string decode;
    std::string space;
  } cases[] = {
      {8, "[0 1 0 1]", "/DeviceRGB"},
      {8, "[0 1 0 1 0 1 0 1]", "/DeviceRGB"},
      {8, "[0 1 0 /x 0 1]", "/DeviceRGB"},
      {8, "/Decode", "/DeviceGray"},
      {8, "5", "/DeviceGray"},
      {0, "null", "/DeviceGray"},
      {17, "null", "/DeviceGray"},
      {-1, "null", "/DeviceGray"},
      {8, "null", "/Pattern"},
      {8, "null",
       "[/DeviceN [] /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] "
       "/C1 [1 1 1] /N 1 >>]"},
  };
  for (const Case &c : cases) {
    Strings messages;
    std::unique_ptr<GfxPixelColorMap> map = makeMap(c.bits, c.decode, c.space, &messages);
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->isOk()) << c.bits << " " << c.decode << " " << c.space;
    EXPECT_EQ(messages, Strings{});
  }
}

// A table value is the decoded sample times 65536, cut to an integer: with [1 0] and 8 bits,
// sample 1 gives 254 / 255 * 65536 = 65278.99, stored as 65278. Tables keep values outside 0 to 1,
// such as -65536 for a decode minimum of -1, but the bytes are clamped to 0 and 255. Lab lightness
// runs to 100, so 4-bit sample 1 is already 6.67 and its byte is 255.
TEST(GfxPixelColorMap, PlainSpaceTables) {
  struct Entry {
    int sample;
    int value;          // lookupTables[component][sample]
    unsigned char byte; // byteLookup[sample * count + component]
  };
  struct Case {
    int bits;
    std::string decode;
    std::string space;
    int component;
    std::vector<Entry> entries;
  } cases[] = {
      {8, "null", "/DeviceGray", 0, {{0, 0, 0}, {1, 257, 1}, {255, 65536, 255}}},
      {8, "[1 0]", "/DeviceGray", 0, {{0, 65536, 255}, {1, 65278, 254}, {255, 0, 0}}},
      {1, "null", "/DeviceGray", 0, {{0, 0, 0}, {1, 65536, 255}}},
      {2, "null", "/DeviceGray", 0, {{1, 21845, 85}, {2, 43690, 170}, {3, 65536, 255}}},
      // Plain tables round the byte: 0.5 * 255 + 0.5 = 128.
      {1, "[0 0.5]", "/DeviceGray", 0, {{1, 32768, 128}}},
      {1, "[0 0 -1 2 0 1]", "/DeviceRGB", 1, {{0, -65536, 0}, {1, 131072, 255}}},
      {4, "null", "[/Lab << >>]", 0, {{0, 0, 0}, {1, 436906, 255}, {2, 873813, 255}}},
      {4, "null", "[/Lab << >>]", 1, {{0, -6553600, 0}, {15, 6553600, 255}}},
  };
  for (const Case &c : cases) {
    std::unique_ptr<GfxPixelColorMap> map = makeMap(c.bits, c.decode, c.space);
    ASSERT_TRUE(map && map->isOk()) << c.space << " " << c.decode;
    EXPECT_EQ(map->baseSpace, nullptr);
    for (const Entry &e : c.entries) {
      std::string what = c.space + " " + c.decode + " sample " + std::to_string(e.sample);
      EXPECT_EQ(map->lookupTables[c.component][e.sample], e.value) << what;
      // The bytes are interleaved by sample, unlike lookupTables, which has a separate table for
      // each component.
      EXPECT_EQ(map->byteLookup[e.sample * map->componentCount + c.component], e.byte) << what;
    }
  }
}

// Decode maps a sample to a palette index, not to a colour. With [1 0] on 8 bits, sample 0 gives
// index 1 (green) and sample 255 gives 1 - 255 / 255 = 0 (red). Gray 128 becomes 128 * 65536 / 255
// = 32896.5, cut to 32896.
TEST(GfxPixelColorMap, IndexedImages) {
  struct Case {
    int bits;
    std::string decode;
    int sample;
    std::string rgb;
  } cases[] = {
      {8, "null", 0, "65536 0 0"},
      {8, "null", 2, "0 0 65536"},
      {8, "null", 3, "32896 32896 32896"},
      // Samples beyond indexHigh use the last entry.
      {8, "null", 4, "32896 32896 32896"},
      {8, "null", 255, "32896 32896 32896"},
      {8, "[0 255]", 1, "0 65536 0"},
      // Decode [1 0] on 1-bit samples swaps entries 0 and 1.
      {1, "[1 0]", 0, "0 65536 0"},
      {1, "[1 0]", 1, "65536 0 0"},
      {8, "[1 0]", 0, "0 65536 0"},
      {8, "[1 0]", 255, "65536 0 0"},
      {2, "null", 1, "0 65536 0"},
  };
  for (const Case &c : cases) {
    std::unique_ptr<GfxPixelColorMap> map = makeMap(c.bits, c.decode, kPalette);
    ASSERT_TRUE(map && map->isOk()) << c.decode;
    EXPECT_EQ(map->baseComponentCount, 3);
    unsigned char pixel[1] = {static_cast<unsigned char>(c.sample)};
    EXPECT_EQ(rgbText(map->pixelToRgb(pixel)), c.rgb)
        << c.bits << " " << c.decode << " " << c.sample;
  }
  // The palette index of a sample whose Decode is the default stays the sample.
  std::unique_ptr<GfxPixelColorMap> map = makeMap(8, "null", kPalette);
  unsigned char pixel[1] = {1};
  // Pure green counts with a weight of 0.59 here: 0.59 * 65536 = 38666.2.
  EXPECT_EQ(map->pixelToGray(pixel), 38666);
  GfxColorValue raw = map->pixelToColorValue(pixel);
  // The raw colour holds the index itself, 1 in fixed point. The red part of entry 1 would be 0.
  EXPECT_EQ(raw.c[0], 65536);
  // Palette bytes are truncated: 128 / 255 * 255.
  EXPECT_EQ(map->byteLookup[3 * 3], 128);
}

TEST(GfxPixelColorMap, SeparationImagesEvaluateTheTintOncePerSample) {
  std::unique_ptr<GfxPixelColorMap> map = makeMap(8, "null", kSpotToCmyk);
  ASSERT_TRUE(map && map->isOk());
  EXPECT_EQ(map->baseComponentCount, 4);
  // Each sample has one byte, but the tables are indexed by CMYK component. Sample 255 is tint 1,
  // which the function turns into (1, 0.5, 0, 0).
  EXPECT_EQ(map->lookupTables[0][255], 65536);
  EXPECT_EQ(map->lookupTables[1][255], 32768);
  EXPECT_EQ(map->lookupTables[2][255], 0);
  // Separation bytes are truncated, not rounded: 0.5 * 255 = 127.5 gives 127.
  EXPECT_EQ(map->byteLookup[255 * 4 + 0], 255);
  EXPECT_EQ(map->byteLookup[255 * 4 + 1], 127);
  unsigned char full[1] = {255};
  // The gray is 1 - (0.3 * 1 + 0.59 * 0.5) = 0.405, and 0.405 * 65536 = 26542.
  EXPECT_EQ(map->pixelToGray(full), 26542);
  EXPECT_EQ(rgbText(map->pixelToRgb(full)), "5911 28527 49473");
  GfxCmykValue cmyk = map->pixelToCmyk(full);
  EXPECT_EQ(cmyk.cyan, 65536);
  EXPECT_EQ(cmyk.magenta, 32768);
}

TEST(GfxPixelColorMap, PixelsAndRows) {
  // Each component has its own decode pair: green is halved, so 255 gives 0.5, and blue is
  // inverted, so 0 gives 1.
  std::unique_ptr<GfxPixelColorMap> map = makeMap(8, "[0 1 0 0.5 1 0]", "/DeviceRGB");
  ASSERT_TRUE(map && map->isOk());
  unsigned char pixel[3] = {255, 255, 0};
  GfxColorValue v = map->pixelToColorValue(pixel);
  EXPECT_EQ((std::vector<int>{v.c[0], v.c[1], v.c[2]}), (std::vector<int>{65536, 32768, 65536}));
  EXPECT_EQ(rgbText(map->pixelToRgb(pixel)), "65536 32768 65536");

  map = makeMap(8, "[1 0]", "/DeviceGray");
  ASSERT_TRUE(map && map->isOk());
  std::vector<unsigned char> row = {0, 255, 64};
  std::vector<unsigned int> packed(3);
  map->rowToPackedRgb(row.data(), packed.data(), 3);
  // Packed pixels are 0xRRGGBB. Inverting 64 gives 255 - 64 = 191, or 0xbf, in all three places.
  EXPECT_EQ(packed, (std::vector<unsigned int>{0xffffff, 0, 0xbfbfbf}));
  row = {0, 255, 64};
  std::vector<unsigned char> gray(3);
  map->rowToGray(row.data(), gray.data(), 3);
  EXPECT_EQ(gray, (std::vector<unsigned char>{255, 0, 191}));

  map = makeMap(2, "null", kPalette);
  ASSERT_TRUE(map && map->isOk());
  // Rows hold one sample per byte even at 2 bits, so the caller unpacks them first.
  row = {0, 1, 3};
  map->rowToPackedRgb(row.data(), packed.data(), 3);
  EXPECT_EQ(packed, (std::vector<unsigned int>{0xff0000, 0x00ff00, 0x808080}));
  map->rowToGray(row.data(), gray.data(), 3);
  // Row gray is not pixelToGray scaled down: a green weight of 0.59 would give 150, while 149 is
  // expected here.
  EXPECT_EQ(gray, (std::vector<unsigned char>{76, 149, 128}));
}

// Covers an Indexed, a Separation and a plain four-component space. The expected colours are taken
// before the original is destroyed, so the copy must answer from tables and spaces that outlive
// it.
TEST(GfxPixelColorMap, CloneIsIndependent) {
  for (const std::string &space :
       {std::string(kPalette), kSpotToCmyk, std::string("/DeviceCMYK")}) {
    std::unique_ptr<GfxPixelColorMap> map = makeMap(4, "null", space);
    ASSERT_TRUE(map && map->isOk()) << space;
    std::unique_ptr<GfxPixelColorMap> copy(map->clone());
    // Four samples are enough for one CMYK pixel, and the one-component spaces read just the
    // first. All stay below 16, the number of values a 4-bit sample can have.
    unsigned char pixel[4] = {3, 7, 9, 15};
    std::string rgb = rgbText(map->pixelToRgb(pixel));
    int gray = map->pixelToGray(pixel);
    map.reset();
    ASSERT_TRUE(copy->isOk());
    EXPECT_EQ(rgbText(copy->pixelToRgb(pixel)), rgb) << space;
    EXPECT_EQ(copy->pixelToGray(pixel), gray) << space;
    std::vector<unsigned char> row(pixel, pixel + 4);
    std::vector<unsigned int> packed(1);
    copy->rowToPackedRgb(row.data(), packed.data(), 1);
  }
}
