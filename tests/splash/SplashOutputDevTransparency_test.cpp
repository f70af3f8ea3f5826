// Transparency in the raster device: soft masks of ExtGStates (luminosity and alpha, backdrop,
// transfer function, their reach through the state), transparency groups (isolated and not,
// at an opacity, in a blend mode, under a soft mask), shadings at half opacity, what the
// graphics pass captures of them, malformed masks and groups, and a raster drawing into a
// pixmap placed away from the device's origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "gfx/support/GfxTestSupport.h"
#include "gfx/support/InterpreterFixture.h"
#include "model/ImageRegionRecord.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPattern.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"
#include "splash/SplashVectorPath.h"

namespace {

const unsigned char kWhite[4] = {255, 255, 255, 0};
// A 100 x 100 point page at 72 dpi: pixel (x, 100 - y) holds the point (x, y).
const PageRect kPage = {0, 0, 100, 100};

std::string form(const std::string &box, const std::string &content,
                 const std::string &resources = "", const std::string &group = "") {
  return streamText("/Type /XObject /Subtype /Form /BBox [" + box + "] /Resources << " + resources +
                        " >>" + (group.empty() ? "" : " /Group " + group),
                    content);
}

const std::string kIsolated = "<< /S /Transparency /I true >>";
const std::string kGray = "<< /S /Transparency /CS /DeviceGray >>";
const std::string kPlain = "<< /S /Transparency >>";

// The objects the cases name through the page's resources (see kResources).
std::map<int, std::string> objects() {
  return {
      {1, form("0 0 100 100", "0.5 g 0 0 100 100 re f", "", kGray)},
      {2, form("0 0 100 100", "/Q gs 0 0 50 100 re f", "/ExtGState << /Q << /ca 0.25 >> >>",
               kIsolated)},
      {3, form("0 0 50 100", "0 g 0 0 50 100 re f", "", kGray)},
      {4, streamText("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                     "/BitsPerComponent 8",
                     std::string(1, '\0'))},
      {5, form("0 0 100 100", "0 g 0 0 100 100 re f")},
      {6, form("0 0 100 100", "1 0 0 rg 0 0 60 100 re f 0 0 1 rg 40 0 60 100 re f", "", kIsolated)},
      {7, form("0 0 100 100", "/M gs 1 0 1 rg 0 0 100 100 re f",
               "/ExtGState << /M << /BM /Multiply >> >>", kPlain)},
      {8, form("0 0 100 100", "/M gs 1 0 1 rg 0 0 100 100 re f",
               "/ExtGState << /M << /BM /Multiply >> >>", kIsolated)},
      {9, form("0 0 100 100", "1 0 0 rg 0 0 100 100 re f", "", kIsolated)},
      // A mask group that sets its own mask, and a group form that draws itself.
      {10, form("0 0 100 100", "/Self gs 0 0 50 100 re f",
                "/ExtGState << /Self << /SMask << /S /Alpha /G 10 0 R >> >> >>", kIsolated)},
      {11, form("0 0 100 100", "/H gs 0 0 1 rg 0 0 100 100 re f /Me Do",
                "/ExtGState << /H << /ca 0.5 >> >> /XObject << /Me 11 0 R >>", kIsolated)},
      {12, form("-1000000000000000000000 -1000000000000000000000 1000000000000000000000 "
                "1000000000000000000000",
                "0 g 0 0 100 100 re f", "", kGray)},
      // A black page with a white square from (30, 30) to (50, 50).
      {13, form("0 0 100 100", "0 g 0 0 100 100 re f 1 g 30 30 20 20 re f", "", kGray)},
      // An image of two red pixels whose own soft mask shows the left one only.
      {14, streamText("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                      "/BitsPerComponent 8",
                      std::string("\xff\x00", 2))},
      {15, streamText("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                      "/BitsPerComponent 8 /SMask 14 0 R",
                      std::string("\xff\x00\x00\xff\x00\x00", 6))},
      // A mask group that paints nothing: black throughout.
      {16, form("0 0 100 100", "q Q", "", kGray)},
      // A mask group whose content takes the colour in force where the mask is set.
      {17, form("0 0 100 100", "0 0 50 100 re f", "", kGray)},
      // A Type 3 font of one glyph (the text space's unit square) that fills its box under a
      // soft mask of 0.5.
      {18, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 "
           "0.001 0 0] /CharProcs << /a 19 0 R >> /Encoding << /Type /Encoding /Differences [97 "
           "/a] >> /FirstChar 97 /LastChar 97 /Widths [1000] /Resources << /ExtGState << /G << "
           "/SMask << /S /Luminosity /G 20 0 R >> >> >> >> >>"},
      {19, streamText("", "1000 0 0 0 1000 1000 d1 /G gs 0 0 1000 1000 re f")},
      {20, form("0 0 1000 1000", "0.5 g 0 0 1000 1000 re f", "", kGray)},
      // A group not isolated that paints red along its left and right sides.
      {21, form("0 0 100 100", "1 0 0 rg 0 0 20 100 re f 80 0 20 100 re f", "", kPlain)},
      // A mask group not isolated whose content multiplies 0.5 gray on its left half.
      {22, form("0 0 100 100", "/Mu gs 0.5 g 0 0 50 100 re f",
                "/ExtGState << /Mu << /BM /Multiply >> >>",
                "<< /S /Transparency /CS /DeviceGray /I false >>")},
      // Font 18 without resources of its own: its procedure's /G is the page's.
      {23, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 "
           "0.001 0 0] /CharProcs << /a 19 0 R >> /Encoding << /Type /Encoding /Differences [97 "
           "/a] >> /FirstChar 97 /LastChar 97 /Widths [1000] >>"},
  };
}

// An axial shading of one colour, black, over the page.
const std::string kBlackShading =
    "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function << /FunctionType 2 "
    "/Domain [0 1] /C0 [0] /C1 [0] /N 1 >> /Extend [true true] >>";
const std::string kInvert = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";
const std::string kResources =
    "<< /ExtGState << "
    "/L << /SMask << /S /Luminosity /G 1 0 R >> >> "
    "/A << /SMask << /S /Alpha /G 2 0 R >> >> "
    "/B << /SMask << /S /Luminosity /G 3 0 R /BC [1] >> >> "
    "/T << /SMask << /S /Luminosity /G 3 0 R /BC [1] /TR " +
    kInvert +
    " >> >> "
    "/N << /SMask /None >> /H << /ca 0.5 >> /S << /BM /Screen >> "
    "/NoG << /SMask << /S /Luminosity >> >> "
    "/ImG << /SMask << /S /Luminosity /G 4 0 R >> >> "
    "/Self << /SMask << /S /Alpha /G 10 0 R >> >> "
    "/Huge << /SMask << /S /Luminosity /G 12 0 R /BC [1] >> >> "
    "/Sq << /SMask << /S /Luminosity /G 13 0 R >> >> /Dark << /SMask << /S /Luminosity /G 5 0 R "
    ">> >> /E << /SMask << /S /Luminosity /G 16 0 R >> >> "
    "/Inh << /SMask << /S /Luminosity /G 17 0 R >> >> /Mu << /BM /Multiply >> "
    "/NB << /SMask << /S /Luminosity /G 22 0 R /BC [0.6] >> >> "
    "/G << /SMask << /S /Luminosity /G 20 0 R >> >> >> "
    "/XObject << /Im 4 0 R /Fm 5 0 R /Two 6 0 R /Mul 7 0 R /IsoMul 8 0 R /Red 9 0 R "
    "/Me 11 0 R /SmIm 15 0 R /Sides 21 0 R >> /Font << /T3 18 0 R /T3i 23 0 R >> "
    "/Shading << /Sh " +
    kBlackShading +
    " >> "
    "/Pattern << /P << /PatternType 2 /Shading " +
    kBlackShading + " >> >> >>";

class TransparencyTest : public testing::Test {
protected:
  ContentRun run(const std::string &content, int captureGraphics = 0) {
    fx = std::make_unique<InterpreterFixture>(kResources, objects());
    config->maskedImageList.clear();
    config->pathList.clear();
    config->rulingList.clear();
    config->paintSequence = 0;
    dev = std::make_unique<SplashOutputDev>(kPixelRgb8, 1, false, kWhite, true, true);
    // As for page images; the graphics pass draws images only while it captures.
    dev->setDrawAllImages(captureGraphics == 0);
    dev->beginDocument(fx->xref());
    RunOptions options;
    options.box = kPage;
    options.captureGraphics = captureGraphics;
    return fx->run(content, dev.get(), options);
  }

  // The pixel at the point (x, y) of the page.
  bool runNested(int depth, const std::string &opacity, const std::string &inner,
                 const std::string &innerResources, long long limit, const char *message);

  std::array<int, 3> at(double x, double y) const {
    unsigned char c[4] = {0, 0, 0, 0};
    dev->currentPixmap()->pixelAt(static_cast<int>(x), static_cast<int>(100 - y), c);
    return {c[0], c[1], c[2]};
  }

  CaptureConfig config;
  std::unique_ptr<InterpreterFixture> fx;
  std::unique_ptr<SplashOutputDev> dev;
};

// Every component within 3 of the expected.
::testing::AssertionResult near(const std::array<int, 3> &got, const std::array<int, 3> &want) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(got[i] - want[i]) > 3) {
      return ::testing::AssertionFailure()
             << "(" << got[0] << ", " << got[1] << ", " << got[2] << ") is not near (" << want[0]
             << ", " << want[1] << ", " << want[2] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

struct Case {
  const char *what;
  std::string content;
  // Points and the colours there.
  std::vector<std::pair<std::array<double, 2>, std::array<int, 3>>> expected;
};

const std::array<int, 3> kWhiteRgb = {255, 255, 255};
const std::array<int, 3> kBlackRgb = {0, 0, 0};
const std::array<int, 3> kHalfGray = {128, 128, 128};
const std::string kBlackPage = " 0 g 0 0 100 100 re f";

TEST_F(TransparencyTest, SoftMasks) {
  const Case cases[] = {
      {"luminosity of a gray 0.5 group", "/L gs" + kBlackPage, {{{50, 50}, kHalfGray}}},
      {"alpha of a group at 0.25 on its left half",
       "/A gs" + kBlackPage,
       {{{25, 50}, {191, 191, 191}}, {{75, 50}, kWhiteRgb}}},
      {"the backdrop outside the group's box",
       "/B gs" + kBlackPage,
       {{{25, 50}, kWhiteRgb}, {{75, 50}, kBlackRgb}}},
      {"through an inverting transfer function",
       "/T gs" + kBlackPage,
       {{{25, 50}, kBlackRgb}, {{75, 50}, kWhiteRgb}}},
      {"ended by /SMask /None", "/L gs /N gs" + kBlackPage, {{{50, 50}, kBlackRgb}}},
      {"ended by Q", "q /L gs Q" + kBlackPage, {{{50, 50}, kBlackRgb}}},
      {"kept through q and Q", "/L gs q Q" + kBlackPage, {{{50, 50}, kHalfGray}}},
      {"on an image", "/L gs q 100 0 0 100 0 0 cm /Im Do Q", {{{50, 50}, kHalfGray}}},
      {"on a shading", "/L gs /Sh sh", {{{50, 50}, kHalfGray}, {{5, 95}, kHalfGray}}},
      {"on a stroke", "/L gs 0 G 20 w 0 50 m 100 50 l S", {{{50, 50}, kHalfGray}}},
      {"on a form", "/L gs /Fm Do", {{{50, 50}, kHalfGray}}},
  };
  for (const Case &c : cases) {
    run(c.content);
    for (const auto &[point, colour] : c.expected) {
      EXPECT_TRUE(near(at(point[0], point[1]), colour))
          << c.what << " at (" << point[0] << ", " << point[1] << ")";
    }
  }
}

TEST_F(TransparencyTest, Groups) {
  const std::string green = "0 1 0 rg 0 0 100 100 re f ";
  const Case cases[] = {
      // The overlap shows the blue square alone at half opacity, not both.
      {"an isolated group at 0.5",
       "/H gs /Two Do",
       {{{20, 50}, {255, 128, 128}}, {{50, 50}, {128, 128, 255}}, {{80, 50}, {128, 128, 255}}}},
      // Magenta multiplied with the green beneath is black, laid at half opacity.
      {"a non-isolated group at 0.5", green + "/H gs /Mul Do", {{{50, 50}, {0, 128, 0}}}},
      // With nothing beneath it inside its group, the multiply leaves magenta.
      {"an isolated group's blend mode", green + "/IsoMul Do", {{{50, 50}, {255, 0, 255}}}},
      {"a group in Screen blending", green + "/S gs /Red Do", {{{50, 50}, {255, 255, 0}}}},
      {"a group under a soft mask", "/L gs /Red Do", {{{50, 50}, {255, 128, 128}}}},
      {"a group at full opacity", "/Red Do", {{{50, 50}, {255, 0, 0}}}},
  };
  for (const Case &c : cases) {
    run(c.content);
    for (const auto &[point, colour] : c.expected) {
      EXPECT_TRUE(near(at(point[0], point[1]), colour))
          << c.what << " at (" << point[0] << ", " << point[1] << ")";
    }
  }
}

// A shading's pieces overlap; at half opacity it is painted whole first, so a shading of one
// colour gives one colour, not stripes where its pieces meet.
TEST_F(TransparencyTest, ShadingAtHalfOpacityIsEven) {
  for (const std::string content : {"/H gs /Sh sh", "/H gs /Pattern cs /P scn 0 0 100 100 re f"}) {
    run(content);
    std::array<int, 3> lo = {255, 255, 255}, hi = {0, 0, 0};
    for (int y = 1; y < 99; ++y) {
      for (int x = 1; x < 99; ++x) {
        const std::array<int, 3> p = at(x, y);
        for (int i = 0; i < 3; ++i) {
          lo[i] = std::min(lo[i], p[i]);
          hi[i] = std::max(hi[i], p[i]);
        }
      }
    }
    EXPECT_EQ(lo, hi) << content;
    EXPECT_TRUE(near(lo, kHalfGray)) << content;
  }
}

// In the graphics pass what a soft mask or group shows is cut from the page as an image
// region, and none of its paths is captured; a soft mask's group captures nothing; a shading
// at half opacity keeps its record as before.
TEST_F(TransparencyTest, GraphicsPassCaptures) {
  ContentRun masked = run("/L gs 0 g 10 10 80 40 re f", 1);
  EXPECT_TRUE(masked.records.empty());
  EXPECT_TRUE(config->rulingList.empty()) << "the mask group's rectangle or the fill";
  ASSERT_EQ(config->maskedImageList.size(), 1u);
  const ImageRegionRecord &r = config->maskedImageList[0];
  // The pixels the fill painted, 10 .. 90 and 50 .. 90.
  EXPECT_EQ(r.x0, 10);
  EXPECT_EQ(r.y0, 50);
  EXPECT_EQ(r.width, 81);
  EXPECT_EQ(r.height, 41);

  ContentRun group = run("/H gs /Two Do", 1);
  EXPECT_TRUE(group.records.empty());
  ASSERT_EQ(config->maskedImageList.size(), 1u);
  EXPECT_EQ(config->maskedImageList[0].width, 100);

  ContentRun shading = run("q /H gs 0 0 100 50 re W n /Sh sh Q", 1);
  ASSERT_FALSE(shading.records.empty());
  EXPECT_DOUBLE_EQ(shading.records[0].opacity, 0.5);
  EXPECT_TRUE(config->maskedImageList.empty());
}

// A paint under a soft mask is cut from the page only where the mask lets it show: a mask
// whose group paints its whole box black but for a square keeps the square's box, a mask black
// throughout cuts nothing, a mask whose backdrop shows everything outside its group's box keeps
// the whole paint.
TEST_F(TransparencyTest, MaskedPaintsAreCutWhereTheMaskShows) {
  run("/Sq gs 1 0 0 rg 0 0 100 100 re f", 1);
  ASSERT_EQ(config->maskedImageList.size(), 1u);
  const ImageRegionRecord &square = config->maskedImageList[0];
  // The square's pixels are x 30 .. 49 and y 50 .. 69, give or take its anti-aliased edges.
  EXPECT_GE(square.x0, 29);
  EXPECT_LE(square.x0, 30);
  EXPECT_GE(square.y0, 49);
  EXPECT_LE(square.y0, 50);
  EXPECT_GE(square.width, 20);
  EXPECT_LE(square.width, 22);
  EXPECT_GE(square.height, 20);
  EXPECT_LE(square.height, 22);
  EXPECT_TRUE(near(at(40, 40), {255, 0, 0}));
  EXPECT_TRUE(near(at(70, 70), kWhiteRgb));

  // A group painted through the mask is cut so too.
  run("/Sq gs /Two Do", 1);
  ASSERT_EQ(config->maskedImageList.size(), 1u);
  EXPECT_LE(config->maskedImageList[0].width, 22);
  EXPECT_LE(config->maskedImageList[0].height, 22);

  run("/Dark gs 1 0 0 rg 0 0 100 100 re f", 1);
  EXPECT_TRUE(config->maskedImageList.empty());
  EXPECT_TRUE(near(at(40, 40), kWhiteRgb));

  run("/B gs 1 0 0 rg 0 0 100 100 re f", 1);
  ASSERT_EQ(config->maskedImageList.size(), 1u);
  EXPECT_EQ(config->maskedImageList[0].width, 100);
  EXPECT_EQ(config->maskedImageList[0].height, 100);
}

// An image's own soft mask stands in for the graphics state's (here one that hides
// everything); the opacity and blend mode stay.
TEST_F(TransparencyTest, AnImagesOwnSoftMaskStandsInForTheStates) {
  const std::string image = " q 100 0 0 100 0 0 cm /SmIm Do Q";
  const std::string green = "0 1 0 rg 0 0 100 100 re f ";
  const Case cases[] = {
      {"alone", "/E gs" + image, {{{20, 50}, {255, 0, 0}}, {{80, 50}, kWhiteRgb}}},
      {"at opacity 0.5", "/E gs /H gs" + image, {{{20, 50}, {255, 128, 128}}}},
      {"in Screen blending", green + "/E gs /S gs" + image,
       {{{20, 50}, {255, 255, 0}}, {{80, 50}, {0, 255, 0}}}},
      {"an image without one stays hidden", "/E gs q 100 0 0 100 0 0 cm /Im Do Q",
       {{{50, 50}, kWhiteRgb}}},
  };
  for (const Case &c : cases) {
    run(c.content);
    for (const auto &[point, colour] : c.expected) {
      EXPECT_TRUE(near(at(point[0], point[1]), colour))
          << c.what << " at (" << point[0] << ", " << point[1] << ")";
    }
  }
}

// A group not isolated starts from a copy of what lies beneath it, which is taken out again
// when it is laid back: laid in Multiply blending over 0.5 gray, the middle it left unpainted
// stays 0.5 gray (not the gray multiplied by itself), its red sides are red times gray.
TEST_F(TransparencyTest, AGroupNotIsolatedGivesBackItsBackdrop) {
  run("0.5 g 0 0 100 100 re f /Mu gs /Sides Do");
  EXPECT_TRUE(near(at(50, 50), kHalfGray));
  EXPECT_TRUE(near(at(10, 50), {128, 0, 0}));
  EXPECT_TRUE(near(at(90, 50), {128, 0, 0}));
}

// A mask group not isolated starts from its backdrop colour (0.6): 0.5 gray multiplied into it
// gives a mask of 0.3 on the left half, the backdrop 0.6 on the right; started transparent it
// would give 0.5. Black painted through the mask over white.
TEST_F(TransparencyTest, AMaskGroupNotIsolatedStartsFromItsBackdropColour) {
  run("/NB gs 0 g 0 0 100 100 re f");
  EXPECT_TRUE(near(at(25, 50), {179, 179, 179}));
  EXPECT_TRUE(near(at(75, 50), {102, 102, 102}));
}

// A soft mask set again is reused only where its group draws alike: not under another clip,
// CTM or inherited colour.
TEST_F(TransparencyTest, SoftMasksSetAgain) {
  const std::string red = " 1 0 0 rg 0 0 100 100 re f";
  const Case cases[] = {
      {"the same mask twice", "q /Sq gs Q /Sq gs" + red,
       {{{40, 40}, {255, 0, 0}}, {{70, 70}, kWhiteRgb}}},
      {"first under a clip that cuts its square", "q 0 0 25 100 re W n /Sq gs Q /Sq gs" + red,
       {{{40, 40}, {255, 0, 0}}, {{70, 70}, kWhiteRgb}}},
      {"then moved", "q /Sq gs Q q 1 0 0 1 40 0 cm /Sq gs 1 0 0 rg -40 0 100 100 re f Q",
       {{{80, 40}, {255, 0, 0}}, {{40, 40}, kWhiteRgb}}},
      {"then in another colour", "q 1 g /Inh gs Q q 0 g /Inh gs" + red + " Q",
       {{{25, 50}, kWhiteRgb}}},
      {"the colour the other way", "q 0 g /Inh gs Q q 1 g /Inh gs" + red + " Q",
       {{{25, 50}, {255, 0, 0}}, {{75, 50}, kWhiteRgb}}},
  };
  for (const Case &c : cases) {
    run(c.content);
    for (const auto &[point, colour] : c.expected) {
      EXPECT_TRUE(near(at(point[0], point[1]), colour))
          << c.what << " at (" << point[0] << ", " << point[1] << ")";
    }
  }
}

// A Type 3 glyph whose procedure paints under a soft mask is drawn masked, shown once or
// again (where a glyph cache would serve it), whether the mask's graphics state is the font's
// or, the font having no resources, the page's.
TEST_F(TransparencyTest, Type3GlyphsPaintThroughTheirSoftMasks) {
  for (const char *font : {"T3", "T3i"}) {
    SCOPED_TRACE(font);
    run(std::string("BT 1 0 0 rg /") + font + " 50 Tf 0 0 Td (aa) Tj ET");
    EXPECT_TRUE(near(at(25, 25), {255, 128, 128}));
    EXPECT_TRUE(near(at(75, 25), {255, 128, 128}));
    EXPECT_TRUE(near(at(50, 75), kWhiteRgb));
  }
}

TEST_F(TransparencyTest, MalformedMasksAndGroupsEnd) {
  struct Bad {
    const char *what;
    std::string content;
    const char *message;
    std::array<int, 3> at50;
  } cases[] = {
      {"a mask without /G", "/NoG gs" + kBlackPage,
       "Soft mask without a form group: nothing is masked", kBlackRgb},
      {"an image as /G", "/ImG gs" + kBlackPage,
       "Soft mask without a form group: nothing is masked", kBlackRgb},
      // Its own mask is refused inside it: the mask is the group's left half, unmasked.
      {"a mask group masking itself", "/Self gs" + kBlackPage,
       "Soft mask drawn inside its own group: nothing is masked", kBlackRgb},
      {"a group form drawing itself", "/H gs /Me Do", "Content nested too deeply", {0, 0, 255}},
      {"a mask of a huge box", "/Huge gs 1 0 0 rg 0 0 100 100 re f", "", kWhiteRgb},
  };
  for (const Bad &c : cases) {
    ContentRun r = run(c.content);
    if (*c.message) {
      EXPECT_NE(std::find(r.messages.begin(), r.messages.end(), c.message), r.messages.end())
          << c.what;
    }
    if (c.at50 == std::array<int, 3>{0, 0, 255}) {
      // Blue at some opacity over white.
      const std::array<int, 3> p = at(50, 50);
      EXPECT_TRUE(p[2] > 240 && p[0] < 200 && p[0] == p[1]) << c.what;
    } else {
      EXPECT_TRUE(near(at(50, 50), c.at50)) << c.what;
    }
  }
}

// Runs `depth` page-sized isolated groups nested at opacity `opacity`, the innermost drawing
// `inner` (with the resources `innerResources`), on a device whose groups may hold `limit`
// pixels at once (0: its own limit); true when the run reported `message`.
bool TransparencyTest::runNested(int depth, const std::string &opacity, const std::string &inner,
                                 const std::string &innerResources, long long limit,
                                 const char *message) {
  std::map<int, std::string> nested = objects();
  const int first = 100;
  nested[99] = form("0 0 100 100", "0 g 0 0 100 100 re f", "", kGray); // a black mask group
  nested[first] = form("0 0 100 100", inner, innerResources, kIsolated);
  const std::string state = "/ExtGState << /Op << /ca " + opacity + " >> >>";
  for (int i = 1; i < depth; ++i) {
    nested[first + i] =
        form("0 0 100 100", "/Op gs /In Do",
             state + " /XObject << /In " + std::to_string(first + i - 1) + " 0 R >>", kIsolated);
  }
  fx = std::make_unique<InterpreterFixture>(
      "<< " + state + " /XObject << /Top " + std::to_string(first + depth - 1) + " 0 R >> >>",
      nested);
  dev = std::make_unique<SplashOutputDev>(kPixelRgb8, 1, false, kWhite, true, true);
  dev->limitLiveGroupPixels(limit);
  dev->beginDocument(fx->xref());
  RunOptions options;
  options.box = kPage;
  ContentRun r = fx->run("/Op gs /Top Do", dev.get(), options);
  return std::find(r.messages.begin(), r.messages.end(), message) != r.messages.end();
}

// Groups nested as deep as producers nest them (a group per layer or per object with an
// opacity) are each composed: blue at opacity 0.9, 19 levels deep, shows at 0.9^19 = 0.135
// over white (red and green 255 (1 - 0.135) = 220.5, within the rounding of the levels).
// Where the pixels the groups hold at once are held to five of them, the deeper ones are drawn
// as their content stands, with a report.
TEST_F(TransparencyTest, DeeplyNestedGroupsAreComposed) {
  for (const long long limit : {0LL, 5LL * 100 * 100}) {
    SCOPED_TRACE(limit);
    const bool refused =
        runNested(19, "0.9", "0 0 1 rg 0 0 100 100 re f", "", limit,
                  "Transparency groups take too many pixels on this page: the rest are drawn as "
                  "their content stands");
    EXPECT_EQ(refused, limit > 0);
    const std::array<int, 3> p = at(50, 50);
    EXPECT_GE(p[2], 253);
    EXPECT_EQ(p[0], p[1]);
    if (limit == 0) {
      EXPECT_NEAR(p[0], 220.5, 4);
    } else {
      // Five levels composed at 0.9, the fill painted at the 0.9 of the last state within
      // them: 0.9^6 = 0.531, red and green 119.6.
      EXPECT_NEAR(p[0], 119.6, 4);
    }
  }
}

// A soft mask under 18 nested groups at opacity 0.99, whose group paints black, hides the red
// painted under it: composed as the formulas give, and also where its group cannot be composed
// (the pixels the groups hold at once held to five of them), when what it masks is left out,
// with a report, rather than shown unmasked.
TEST_F(TransparencyTest, WhatAMaskHidesNeverShows) {
  for (const long long limit : {0LL, 5LL * 100 * 100}) {
    SCOPED_TRACE(limit);
    const bool reported =
        runNested(18, "0.99", "q /Mk gs 1 0 0 rg 0 0 50 100 re f Q",
                  "/ExtGState << /Mk << /SMask << /S /Luminosity /G 99 0 R >> >> >>", limit,
                  "Soft mask group could not be composed: what it masks is left out");
    EXPECT_EQ(reported, limit > 0);
    EXPECT_TRUE(near(at(25, 50), kWhiteRgb));
    EXPECT_TRUE(near(at(75, 50), kWhiteRgb));
  }
}

// A raster whose pixmap's pixel (0, 0) is the device pixel (50, 60) paints in device
// coordinates, nothing outside its pixels, and reports its changes there.
TEST(TransparencyRaster, PixmapAwayFromTheOrigin) {
  SplashPixmap pixmap(10, 10, 1, kPixelRgb8, true);
  SplashRaster raster(&pixmap, 50, 60);
  const unsigned char white[4] = {255, 255, 255, 0}, black[4] = {0, 0, 0, 0};
  raster.clearTo(white);
  raster.resetChangedRegion();
  raster.useFillPattern(new SplashSolidColor(black));
  SplashVectorPath path;
  path.startSubpath(55.5, 0);
  path.appendLine(200, 0);
  path.appendLine(200, 64.5);
  path.appendLine(55.5, 64.5);
  path.closeSubpath();
  raster.fillVectorPath(&path, false);
  const struct {
    int x, y, value;
  } pixels[] = {{4, 4, 255}, {5, 4, 0}, {5, 5, 255}, {9, 0, 0}, {9, 9, 255}, {0, 0, 255}};
  for (const auto &p : pixels) {
    unsigned char c[4];
    pixmap.pixelAt(p.x, p.y, c);
    EXPECT_EQ(c[0], p.value) << "device (" << 50 + p.x << ", " << 60 + p.y << ")";
  }
  int x0, y0, x1, y1;
  raster.changedRegion(&x0, &y0, &x1, &y1);
  EXPECT_EQ(x0, 55);
  EXPECT_EQ(y0, 60);
  EXPECT_EQ(x1, 59);
  EXPECT_EQ(y1, 64);
}

} // namespace
