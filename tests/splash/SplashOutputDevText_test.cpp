// Text of the raster device: font resolution and its reports, glyphs of a font handed to the
// font manager in the render modes with the text clip, and the Type 3 glyph cache (hits,
// d0 and d1 glyphs, eviction, nesting, hostile boxes, nothing captured from cached glyphs).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/support/GfxTestSupport.h"
#include "gfx/support/InterpreterFixture.h"
#include "model/TargetFormat.h"
#include "pdf/ByteString.h"
#include "pdf/Memory.h"
#include "pdf/PdfDocument.h"
#include "splash/SplashFont.h"
#include "splash/SplashFontFile.h"
#include "splash/SplashFontManager.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashVectorPath.h"
#include "splash/Type3GlyphCache.h"
#include "splash/support/GraphicsPass.h"

namespace {

const unsigned char kWhite[4] = {255, 255, 255, 0};
const PageRect kSmallPage = {0, 0, 200, 200};

// A font whose every glyph is a 10 x 10 pixel square standing on the origin.
class SquareFont : public SplashFont {
public:
  SquareFont(SplashFontFile *file, const double *mat) : SplashFont(file, mat, true) {
    xMin = 0, yMin = -10, xMax = 10, yMax = 0;
    initGlyphCache();
  }
  bool renderGlyph(int, int, int, SplashGlyphImage *glyph) override {
    glyph->x = 0;
    glyph->y = 10;
    glyph->w = 10;
    glyph->h = 10;
    glyph->aa = true;
    glyph->data = static_cast<unsigned char *>(memAlloc(100));
    std::memset(glyph->data, 255, 100);
    glyph->freeData = true;
    return true;
  }
  SplashVectorPath *glyphOutline(int) override {
    SplashVectorPath *path = new SplashVectorPath();
    path->startSubpath(0, 0);
    path->appendLine(10, 0);
    path->appendLine(10, -10);
    path->appendLine(0, -10);
    path->closeSubpath();
    return path;
  }
};

class SquareFontFile : public SplashFontFile {
public:
  explicit SquareFontFile(SplashFontFileID *id)
      : SplashFontFile(id, new ByteString("square"), false) {}
  SplashFont *makeFont(const double *matrix) override { return new SquareFont(this, matrix); }
};

SplashFontFile *loadSquares(SplashFontFileID *id, const char *, SplashFontManager::LoadKind,
                            void *data) {
  ++*static_cast<int *>(data);
  return new SquareFontFile(id);
}

// Counts glyph procedures and keeps the origins of the Type 3 glyphs.
class CountingDevice : public SplashOutputDev {
public:
  CountingDevice() : SplashOutputDev(kPixelRgb8, 1, false, kWhite, true, true) {}
  bool enterType3Glyph(GfxGraphicsState *state, double x, double y, double dx, double dy,
                       unsigned int code, const unsigned int *unicode, int count) override {
    ++entered;
    originX.push_back(state->ctm[4]);
    originY.push_back(state->ctm[5]);
    const bool cached = SplashOutputDev::enterType3Glyph(state, x, y, dx, dy, code, unicode, count);
    procedures += cached ? 0 : 1;
    return cached;
  }
  int entered = 0, procedures = 0;
  std::vector<double> originX, originY;
};

class TextTest : public testing::Test {
protected:
  ContentRun run(const std::string &content, const std::string &resources,
                 const std::map<int, std::string> &objects = {}) {
    fx = std::make_unique<InterpreterFixture>(resources, objects);
    config->pathList.clear();
    config->rulingList.clear();
    config->maskedImageList.clear();
    config->glyphOutlineList.clear();
    config->glyphOutlineSteps = 0;
    config->glyphOutlinesCut = false;
    config->glyphPixels.clear();
    config->paintSequence = 0;
    dev = std::make_unique<CountingDevice>();
    dev->setTextClipsOnly(clipsOnly);
    dev->beginDocument(fx->xref());
    if (squares) {
      dev->fontManagerInUse()->setFileLoader(loadSquares, &loads);
    }
    RunOptions options;
    options.dpi = 100;
    options.box = kSmallPage;
    options.captureGraphics = 1;
    return fx->run(content, dev.get(), options);
  }

  std::array<int, 3> rgb(int x, int y) const {
    unsigned char c[4];
    dev->currentPixmap()->pixelAt(x, y, c);
    return {c[0], c[1], c[2]};
  }
  int red(int x, int y) const { return rgb(x, y)[0]; }

  int nonWhite() const {
    const SplashPixmap *p = dev->currentPixmap();
    int n = 0;
    for (int y = 0; y < p->height(); ++y) {
      for (int x = 0; x < p->width(); ++x) {
        n += red(x, y) != 255 ? 1 : 0;
      }
    }
    return n;
  }

  void configureHelvetica() {
    DisplayFontEntry *entry = new DisplayFontEntry(new ByteString("Helvetica"), kDisplayFontT1);
    entry->fileName = new ByteString("/nonexistent/quendra-test/Helvetica.pfb");
    config->putDisplayFont(entry);
  }

  CaptureConfig config;
  std::unique_ptr<InterpreterFixture> fx;
  std::unique_ptr<CountingDevice> dev;
  bool squares = false;
  bool clipsOnly = false; // as the conversion's graphics pass, which draws no text
  int loads = 0;
};

const char *const kHelvetica =
    "<< /Font << /F1 1 0 R >> >>";
const std::map<int, std::string> kHelveticaObjects = {
    {1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
const char *const kTwoTextObjects = "BT /F1 12 Tf 72 72 Td (A) Tj ET q Q BT 72 90 Td (B) Tj ET";

std::vector<std::string> withText(const std::vector<std::string> &messages,
                                  const std::string &text) {
  std::vector<std::string> out;
  for (const std::string &m : messages) {
    if (m.find(text) != std::string::npos) {
      out.push_back(m);
    }
  }
  return out;
}

TEST_F(TextTest, FontReports) {
  ASSERT_EQ(config->displayFontFor(std::unique_ptr<ByteString>(new ByteString("Helvetica")).get()),
            nullptr)
      << "a display font for Helvetica is configured for this user";
  ContentRun r = run(kTwoTextObjects, kHelvetica, kHelveticaObjects);
  EXPECT_NE(r.stderrText.find("Error: Couldn't find a font for 'Helvetica'\n"), std::string::npos);
  EXPECT_EQ(withText(r.messages, "font for"),
            std::vector<std::string>(2, "Couldn't find a font for 'Helvetica'"))
      << "reported again after Q";
  EXPECT_EQ(nonWhite(), 0);

  configureHelvetica();
  r = run(kTwoTextObjects, kHelvetica, kHelveticaObjects);
  EXPECT_EQ(withText(r.messages, "font for"),
            std::vector<std::string>(2, "Couldn't create a font for 'Helvetica'"));
  EXPECT_EQ(dev->currentFontInUse(), nullptr);

  // A font without a name is reported with an empty one.
  r = run("BT /F1 12 Tf 72 72 Td (A) Tj ET", kHelvetica,
          {{1, "<< /Type /Font /Subtype /Type1 >>"}});
  EXPECT_EQ(withText(r.messages, "font for"),
            std::vector<std::string>(1, "Couldn't find a font for ''"));
}

TEST_F(TextTest, RenderModesWithAFontFile) {
  configureHelvetica();
  squares = true;
  // The glyph square: columns 100..109, rows 167..176 for the origin (100.5, 177.28).
  const std::string show = " /F1 12 Tf 72.36 72.36 Td (A) Tj ET";
  run("BT 0 Tr" + show, kHelvetica, kHelveticaObjects);
  ASSERT_NE(dev->currentFontInUse(), nullptr);
  EXPECT_EQ(red(105, 172), 0);
  EXPECT_EQ(red(100, 167), 0);
  EXPECT_EQ(red(109, 176), 0);
  EXPECT_EQ(red(110, 172), 255);
  EXPECT_EQ(red(105, 166), 255);
  EXPECT_EQ(nonWhite(), 100);

  run("BT 1 Tr" + show, kHelvetica, kHelveticaObjects);
  EXPECT_EQ(red(105, 172), 255) << "stroked, not filled";
  EXPECT_LT(red(100, 172), 128);
  EXPECT_LT(red(105, 167), 128);

  run("BT 3 Tr" + show, kHelvetica, kHelveticaObjects);
  EXPECT_EQ(nonWhite(), 0);

  run("BT 7 Tr" + show + " 0 0 200 200 re f", kHelvetica, kHelveticaObjects);
  EXPECT_EQ(red(105, 172), 0) << "the fill after ET is clipped to the glyph";
  EXPECT_EQ(red(150, 100), 255);
  EXPECT_EQ(red(112, 172), 255);

  // The file is loaded once; later text objects find it in the font manager.
  loads = 0;
  run("BT 0 Tr" + show + " q Q BT /F1 12 Tf 20 20 Td (B) Tj ET", kHelvetica, kHelveticaObjects);
  EXPECT_EQ(loads, 1);
}

TEST_F(TextTest, UnloadedFontsLeaveTheClip) {
  run("BT 7 Tr /F1 12 Tf 72 72 Td (A) Tj ET 0 0 200 200 re f", kHelvetica, kHelveticaObjects);
  EXPECT_EQ(red(150, 100), 0) << "no glyph outline joined the clip";
}

// While graphics are captured for the deck or the site, a glyph filled in a plain colour that
// the text leaves out (no Unicode value, U+FFFD, control characters alone) lists its outline in
// points in its colour and opacity, and is drawn into the capture's glyph pixels, also on a
// device that draws no text; glyphs with a character, glyphs not filled, glyphs whose span
// gives replacement text, and every glyph of another target are not. The squares font's glyph
// at the origin (100.5, 177.28) px covers the 10 x 10 pixels 100..109, 167..176.
TEST_F(TextTest, GlyphsLeftOutOfTheTextListTheirOutlinesAndPixels) {
  configureHelvetica();
  squares = true;
  config->targetFormat = kTargetHtml;
  const std::string toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                "3 beginbfchar <41> <FFFD> <42> <0042> <43> <0001> endbfchar\n"
                                "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  const std::map<int, std::string> objects = {
      {1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 2 0 R >>"},
      {2, "<< /Length " + std::to_string(toUnicode.size()) + " >>\nstream\n" + toUnicode +
              "\nendstream"},
      {3, "<< /Type /ExtGState /ca 0.25 >>"}};
  const std::string resources = "<< /Font << /F1 1 0 R >> /ExtGState << /G 3 0 R >> >>";
  const std::string at = " /F1 12 Tf 72.36 72.36 Td ";
  struct Case {
    std::string content;
    size_t listed;
  } cases[] = {
      {"0 0.5 1 rg BT 0 Tr" + at + "(A) Tj ET", 1},
      {"BT 0 Tr" + at + "(C) Tj ET", 1},
      {"BT 0 Tr" + at + "(B) Tj ET", 0},
      {"BT 2 Tr" + at + "(AC) Tj ET", 2},
      {"BT 1 Tr" + at + "(A) Tj ET", 0},
      {"BT 3 Tr" + at + "(A) Tj ET", 0},
      {"/Span << /ActualText (x) >> BDC BT 0 Tr" + at + "(A) Tj ET EMC BT" + at + "(A) Tj ET", 1},
      {"/Span << /ActualText () >> BDC BT 0 Tr" + at + "(A) Tj ET EMC", 1},
  };
  for (bool textOff : {false, true}) {
    clipsOnly = textOff;
    for (const Case &c : cases) {
      SCOPED_TRACE(c.content + (textOff ? " (no text drawn)" : ""));
      run(c.content, resources, objects);
      ASSERT_EQ(config->glyphOutlineList.size(), c.listed);
      EXPECT_EQ(config->glyphPixels.drawn(), c.listed > 0);
      if (textOff) {
        EXPECT_EQ(nonWhite(), 0);
      }
    }
  }
  config->targetFormat = kTargetWord;
  run("BT 0 Tr" + at + "(A) Tj ET", resources, objects);
  EXPECT_TRUE(config->glyphOutlineList.empty());
  EXPECT_FALSE(config->glyphPixels.drawn());

  // The outline in points, at 0.72 points per pixel, and the pixels in the fill's colour and
  // opacity.
  config->targetFormat = kTargetPowerPoint;
  run("0 0.5 1 rg /G gs BT 0 Tr" + at + "(A) Tj ET", resources, objects);
  ASSERT_EQ(config->glyphOutlineList.size(), 1u);
  const KvPdfGlyphOutline &glyph = config->glyphOutlineList[0];
  EXPECT_EQ(glyph.red, 0);
  EXPECT_NEAR(glyph.green, 127.5, 1);
  EXPECT_EQ(glyph.blue, 255);
  EXPECT_DOUBLE_EQ(glyph.opacity, 0.25);
  using G = KvPdfGlyphOutline;
  EXPECT_EQ(glyph.steps, (std::vector<unsigned char>{G::kMove, G::kLine, G::kLine, G::kLine,
                                                      G::kLine, G::kClose}));
  const double left = 100.5 * 0.72, base = 177.28 * 0.72, side = 10 * 0.72;
  const double corners[5][2] = {{left, base},
                                {left + side, base},
                                {left + side, base - side},
                                {left, base - side},
                                {left, base}};
  ASSERT_EQ(glyph.points.size(), 10u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(glyph.points[2 * i], corners[i][0], 0.01) << i;
    EXPECT_NEAR(glyph.points[2 * i + 1], corners[i][1], 0.01) << i;
  }
  const GlyphPixels &pixels = config->glyphPixels;
  EXPECT_EQ(pixels.width, dev->currentPixmap()->width());
  EXPECT_EQ(pixels.x0, 100);
  EXPECT_EQ(pixels.y0, 167);
  EXPECT_EQ(pixels.x1, 109);
  EXPECT_EQ(pixels.y1, 176);
  ASSERT_EQ(pixels.colours.size(), 1u);
  EXPECT_EQ(pixels.colours[0][0], glyph.red);
  EXPECT_EQ(pixels.colours[0][1], glyph.green);
  EXPECT_EQ(pixels.colours[0][2], glyph.blue);
  EXPECT_EQ(pixels.alpha[static_cast<size_t>(170 * pixels.width + 105)], 64);
  EXPECT_TRUE(pixels.colour.empty()) << "one colour";
  EXPECT_EQ(nonWhite(), 0) << "the page's own pixels hold no text";

  // Glyphs of a second colour take their index; over a glyph they compose.
  run("BT 0 Tr" + at + "(A) Tj ET 1 0 0 rg BT 0 Tr /F1 12 Tf 76 72.36 Td (A) Tj ET",
      resources, objects);
  ASSERT_EQ(pixels.colours.size(), 2u);
  ASSERT_FALSE(pixels.colour.empty());
  EXPECT_EQ(pixels.colour[static_cast<size_t>(170 * pixels.width + 101)], 0);
  EXPECT_EQ(pixels.colour[static_cast<size_t>(170 * pixels.width + 110)], 1);
  EXPECT_EQ(pixels.alpha[static_cast<size_t>(170 * pixels.width + 108)], 255);
}

// Past a page's few glyphs the outlines are given up, and the pixels hold them all.
TEST_F(TextTest, ManyGlyphsLeftOutKeepTheirPixelsAlone) {
  configureHelvetica();
  squares = true;
  clipsOnly = true;
  config->targetFormat = kTargetHtml;
  const std::map<int, std::string> objects = {
      {1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 "
          "/zqaab] >> /FirstChar 65 /LastChar 65 /Widths [800] >>"}};
  for (size_t count : {GlobalConfig::kFewGlyphOutlines, GlobalConfig::kFewGlyphOutlines + 1}) {
    SCOPED_TRACE(count);
    // Rows of 16 glyphs, 12 pixels apart.
    std::string content = "BT /F1 12 Tf 14 TL 10 190 Td";
    for (size_t i = 0; i < count; i += 16) {
      content += " T* (" + std::string(std::min<size_t>(16, count - i), 'A') + ") Tj";
    }
    run(content + " ET", "<< /Font << /F1 1 0 R >> >>", objects);
    const bool few = count <= GlobalConfig::kFewGlyphOutlines;
    EXPECT_EQ(config->glyphOutlineList.size(), few ? count : 0u);
    EXPECT_EQ(config->glyphOutlinesCut, !few);
    size_t inked = 0;
    for (unsigned char a : config->glyphPixels.alpha) {
      inked += a != 0 ? 1 : 0;
    }
    EXPECT_EQ(inked, 100 * count) << "every glyph's 10 x 10 pixels";
  }
}

//------------------------------------------------------------------------ Type 3

// A Type 3 font of glyphs a (d1 square), b (d0 square), c (d1 box far outside the font box)
// and d (a d1 glyph setting its own colour), FontBBox and extra resources as given.
std::string type3Font(int procs, const std::string &bbox, const std::string &resources = "") {
  const std::string p = std::to_string(procs);
  return "<< /Type /Font /Subtype /Type3 /FontBBox " + bbox +
         " /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a " + p + " 0 R /b " +
         std::to_string(procs + 1) + " 0 R /c " + std::to_string(procs + 2) + " 0 R /d " +
         std::to_string(procs + 3) +
         " 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b /c /d] >> /FirstChar 97 "
         "/LastChar 100 /Widths [1000 1000 1000 1000]" +
         (resources.empty() ? "" : " /Resources " + resources) + " >>";
}

void addGlyphs(std::map<int, std::string> *objects, int first, const std::string &extra = "") {
  (*objects)[first] = streamText("", "1000 0 0 0 1000 1000 d1 " + extra + "0 0 1000 1000 re f");
  (*objects)[first + 1] = streamText("", "1000 0 d0 0 0 1000 1000 re f");
  (*objects)[first + 2] = streamText("", "1000 0 -5000 -5000 5000 5000 d1 0 0 1000 1000 re f");
  (*objects)[first + 3] = streamText("", "1000 0 0 0 1000 1000 d1 0 1 0 rg 0 0 1000 1000 re f");
}

class Type3Test : public TextTest {
protected:
  // Font /T0 (object 1, glyphs 10..13) with the bounding box.
  ContentRun runFont(const std::string &content, const std::string &bbox = "[0 0 1000 1000]") {
    std::map<int, std::string> objects = {{1, type3Font(10, bbox)}};
    addGlyphs(&objects, 10);
    return run(content, "<< /Font << /T0 1 0 R >> >>", objects);
  }
};

TEST_F(Type3Test, CachedGlyphsRunOnceAndCaptureNothing) {
  // 10-point squares at x 50 and 60 in red.
  ContentRun r = runFont("1 0 0 rg BT /T0 10 Tf 50 50 Td (aad) Tj ET");
  EXPECT_EQ(dev->entered, 3);
  EXPECT_EQ(dev->procedures, 2);
  EXPECT_TRUE(config->pathList.empty());
  EXPECT_TRUE(config->rulingList.empty());
  EXPECT_TRUE(r.messages.empty());
  // Inside each square: the page's fill colour at full coverage ((255 * 255) >> 8 by the blend
  // arithmetic), also for d's own green.
  const std::array<int, 3> red3 = {(255 * 255) >> 8, 0, 0};
  EXPECT_EQ(rgb(76, 200), red3);
  EXPECT_EQ(rgb(90, 200), red3);
  EXPECT_EQ(rgb(104, 200), red3);
  // The two a are equal pixel blocks.
  const int x0 = static_cast<int>(std::floor(dev->originX[0]));
  const int x1 = static_cast<int>(std::floor(dev->originX[1]));
  const int y0 = static_cast<int>(std::floor(dev->originY[0]));
  ASSERT_EQ(std::floor(dev->originY[1]), y0);
  for (int dy = -14; dy <= 0; ++dy) {
    for (int dx = 0; dx <= 12; ++dx) {
      ASSERT_EQ(rgb(x0 + dx, y0 + dy), rgb(x1 + dx, y0 + dy)) << dx << ", " << dy;
    }
  }
}

TEST_F(Type3Test, UncachedGlyphsAreCapturedInPlace) {
  // d0 glyphs run every time; a d1 box outside the cache box is reported and drawn uncached.
  ContentRun r = runFont("BT /T0 10 Tf 50 50 Td (bbcc) Tj ET");
  EXPECT_EQ(dev->procedures, 4);
  EXPECT_EQ(withText(r.messages, "Bad bounding box"),
            std::vector<std::string>(2, "Bad bounding box in Type 3 glyph"));
  ASSERT_EQ(config->pathList.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const PathCaptureRecord &rec = config->pathList[static_cast<size_t>(i)];
    ASSERT_FALSE(rec.segments.empty());
    EXPECT_NEAR(rec.segments[0].x0, 50 + 10 * i, 1e-6) << i;
    EXPECT_NEAR(rec.segments[0].y0, 150, 1e-6) << i;
  }
  // A box too large for a cache: the procedure draws on the page each time.
  runFont("BT /T0 10 Tf 50 50 Td (aa) Tj ET", "[0 0 1000000000 1000000000]");
  EXPECT_EQ(dev->procedures, 2);
  EXPECT_EQ(config->pathList.size(), 2u);
  EXPECT_EQ(dev->type3CachesInUse(), 0);
}

// The deck and the site write a Type 3 glyph that gives a character as text where it reads
// rightwards along the page: their pass does not draw it. Turned or slanted, without a value,
// or for another target, it is drawn as ever.
TEST_F(Type3Test, GlyphsTheTextWritesUprightAreNotDrawn) {
  std::map<int, std::string> objects = {{1, type3Font(10, "[0 0 1000 1000]")}};
  addGlyphs(&objects, 10);
  // The same procedures under a name no glyph list holds.
  objects[2] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 "
               "0.001 0 0] /CharProcs << /zqaab 10 0 R >> /Encoding << /Differences [97 /zqaab] "
               ">> /FirstChar 97 /LastChar 97 /Widths [1000] >>";
  struct Case {
    int target;
    const char *font, *matrix;
    bool drawn;
  } cases[] = {
      {kTargetHtml, "/T0", "1 0 0 1 50 50", false},
      {kTargetPowerPoint, "/T0", "2 0 0 2 50 50", false},
      {kTargetWord, "/T0", "1 0 0 1 50 50", true},
      {kTargetHtml, "/T0", "0 1 -1 0 100 50", true},  // reads up the page
      {kTargetHtml, "/T0", "1 0.3 0 1 50 50", true},  // slanted
      {kTargetHtml, "/T0", "-1 0 0 1 100 50", true},  // reads leftwards
      {kTargetHtml, "/T1", "1 0 0 1 50 50", true},    // no Unicode value
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.font) + " " + c.matrix + " for " + std::to_string(c.target));
    config->targetFormat = c.target;
    run(std::string("BT ") + c.font + " 10 Tf " + c.matrix + " Tm (aa) Tj ET",
        "<< /Font << /T0 1 0 R /T1 2 0 R >> >>", objects);
    EXPECT_EQ(nonWhite() > 0, c.drawn);
    EXPECT_EQ(dev->entered, 2);
  }
}

TEST_F(Type3Test, DefaultBoxForAZeroFontBBox) {
  runFont("BT /T0 10 Tf 50 50 Td (a) Tj ET", "[0 0 0 0]");
  ASSERT_EQ(dev->type3CachesInUse(), 1);
  const Type3GlyphCache *cache = dev->type3Cache(0);
  // 30 x 45 pixels around the origin, plus 3, and one more where the origin is fractional.
  EXPECT_GE(cache->boxWidth, 33);
  EXPECT_LE(cache->boxWidth, 34);
  EXPECT_GE(cache->boxHeight, 48);
  EXPECT_LE(cache->boxHeight, 49);
  EXPECT_EQ(cache->bytesPerGlyph, cache->boxWidth * cache->boxHeight);
  EXPECT_EQ(cache->setCount, 1);
}

TEST_F(Type3Test, NinthFontDropsTheLeastRecentlyUsed) {
  std::map<int, std::string> objects;
  std::string fonts, content = "BT ";
  for (int i = 0; i < 9; ++i) {
    objects[i + 1] = type3Font(100 + 10 * i, "[0 0 1000 1000]");
    addGlyphs(&objects, 100 + 10 * i);
    fonts += " /T" + std::to_string(i) + " " + std::to_string(i + 1) + " 0 R";
    content += "/T" + std::to_string(i) + " 10 Tf (a) Tj ";
  }
  content += "/T0 10 Tf (a) Tj /T8 10 Tf (a) Tj ET";
  run(content, "<< /Font <<" + fonts + " >> >>", objects);
  // The first font's cache went with the ninth; its glyph runs again and evicts the second.
  EXPECT_EQ(dev->procedures, 10);
  ASSERT_EQ(dev->type3CachesInUse(), 8);
  EXPECT_EQ(dev->type3Cache(0)->fontNumber, 9);
  EXPECT_EQ(dev->type3Cache(1)->fontNumber, 1);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NE(dev->type3Cache(i)->fontNumber, 2) << i;
  }
}

TEST_F(Type3Test, HostileUsesEndCleanly) {
  // d0 and d1 outside any glyph do nothing.
  ContentRun r = runFont("1000 0 0 0 1000 1000 d1 1000 0 d0 0 0 10 10 re f");
  EXPECT_EQ(red(5, 275), 0);

  // Glyphs nested through nine fonts: every frame keeps its cache.
  std::map<int, std::string> objects;
  std::string fonts;
  for (int i = 0; i < 9; ++i) {
    const std::string next = "<< /Font << /N" + std::to_string(i + 1) + " " +
                             std::to_string(i + 2) + " 0 R >> >>";
    objects[i + 1] = type3Font(100 + 10 * i, "[0 0 1000 1000]", next);
    addGlyphs(&objects, 100 + 10 * i,
              "BT /N" + std::to_string(i + 1) + " 1 Tf (a) Tj ET ");
    fonts += " /N" + std::to_string(i) + " " + std::to_string(i + 1) + " 0 R";
  }
  objects[10] = type3Font(200, "[0 0 1000 1000]");
  addGlyphs(&objects, 200);
  r = run("BT /N0 10 Tf 50 50 Td (aa) Tj ET", "<< /Font <<" + fonts + " >> >>", objects);
  EXPECT_LE(dev->type3CachesInUse(), 8);
  EXPECT_GT(nonWhite(), 0);

  // A second d1 in one glyph is ignored; a glyph that never calls d1 stays uncached.
  objects = {{1, type3Font(10, "[0 0 1000 1000]")}};
  addGlyphs(&objects, 10);
  objects[10] = streamText("", "1000 0 0 0 1000 1000 d1 1000 0 -900000000 -900000000 900000000 900000000 d1 "
                               "0 0 1000 1000 re f");
  objects[11] = streamText("", "0 0 1000 1000 re f");
  r = run("BT /T0 10 Tf 50 50 Td (aabb) Tj ET", "<< /Font << /T0 1 0 R >> >>", objects);
  EXPECT_EQ(dev->procedures, 3);
  EXPECT_TRUE(withText(r.messages, "Bad bounding box").empty());
}

//------------------------------------------------------------------------ generated documents

const std::string kGenerated = QUENDRA_SHARED_DIR "/corpus/generated/";

TEST(TextDocumentsTest, Type3FontsThroughTheCache) {
  PdfDocument doc(new ByteString((kGenerated + "g3_type3_fonts.pdf").c_str()), nullptr, nullptr);
  if (!doc.ok()) {
    GTEST_SKIP() << "no g3_type3_fonts.pdf";
  }
  CaptureConfig config;
  CountingDevice dev;
  dev.beginDocument(doc.xref());
  splashtest::runGraphicsPass(&doc, &dev, 1);
  // "ABBA CAED" and "bead face": 13 distinct glyphs, 5 drawn from the cache.
  EXPECT_EQ(dev.entered, 18);
  EXPECT_EQ(dev.procedures, 13);
  EXPECT_TRUE(config->pathList.empty());
  EXPECT_TRUE(config->rulingList.empty());
  EXPECT_TRUE(config->maskedImageList.empty());
  // The two A of "ABBA": equal pixel blocks with ink in them.
  ASSERT_GE(dev.originX.size(), 4u);
  const SplashPixmap *p = dev.currentPixmap();
  const int ax = static_cast<int>(std::floor(dev.originX[0]));
  const int bx = static_cast<int>(std::floor(dev.originX[3]));
  const int y = static_cast<int>(std::floor(dev.originY[0]));
  int ink = 0;
  unsigned char c1[4], c2[4];
  for (int dy = -36; dy <= 2; ++dy) {
    for (int dx = 0; dx <= 19; ++dx) {
      p->pixelAt(ax + dx, y + dy, c1);
      p->pixelAt(bx + dx, y + dy, c2);
      ASSERT_EQ(std::memcmp(c1, c2, 3), 0) << dx << ", " << dy;
      ink += c1[0] == 0 ? 1 : 0;
    }
  }
  EXPECT_GT(ink, 100);
}

TEST(TextDocumentsTest, EmbeddedFontsAreNotReported) {
  PdfDocument doc(new ByteString((kGenerated + "g1_truetype_embedded.pdf").c_str()), nullptr,
                  nullptr);
  if (!doc.ok()) {
    GTEST_SKIP() << "no g1_truetype_embedded.pdf";
  }
  CaptureConfig config;
  std::unique_ptr<SplashOutputDev> dev = splashtest::conversionDevice();
  dev->beginDocument(doc.xref());
  const std::vector<std::string> messages =
      capturedMessages([&] { splashtest::runGraphicsPass(&doc, dev.get(), 1); });
  EXPECT_TRUE(withText(messages, "font for").empty());
}

} // namespace
