// Images of the raster device in the graphics pass: the recorded regions of stencil masks and
// images, explicit masks, soft masks, colour keys, decode arrays, capture gating and hostile
// sizes, and the regions of the generated image documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "gfx/support/GfxTestSupport.h"
#include "gfx/support/InterpreterFixture.h"
#include "model/ImageRegionRecord.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPixmap.h"
#include "splash/support/GraphicsPass.h"

namespace {

const unsigned char kWhite[4] = {255, 255, 255, 0};
// A 200 x 200 point page: 278 x 278 pixels at 100 dpi.
const PageRect kSmallPage = {0, 0, 200, 200};
// The image square 36..108 points: device columns 50..149, rows 128..227.
const char *const kDraw = "q 72 0 0 72 36 36 cm /Im0 Do Q";

std::string image(const std::string &entries, const std::string &data) {
  return streamText("/Type /XObject /Subtype /Image " + entries, data);
}

struct Region {
  int x0, y0, width, height, sequence;
  size_t pixels;
  bool operator==(const Region &o) const {
    return x0 == o.x0 && y0 == o.y0 && width == o.width && height == o.height &&
           sequence == o.sequence && pixels == o.pixels;
  }
};

std::ostream &operator<<(std::ostream &os, const Region &r) {
  return os << "(" << r.x0 << ", " << r.y0 << ", " << r.width << ", " << r.height << ", "
            << r.sequence << "; " << r.pixels << " pixels)";
}

std::vector<Region> regions() {
  std::vector<Region> out;
  for (const ImageRegionRecord &r : globalConfig->maskedImageList) {
    out.push_back({r.x0, r.y0, r.width, r.height, r.sequence, r.pixels.size()});
  }
  return out;
}

// Counts the passes of the tiles and stamps it draws.
class PassCountingDevice : public SplashOutputDev {
public:
  PassCountingDevice() : SplashOutputDev(kPixelRgb8, 1, false, kWhite, true, true) {}
  void beginTilePass(GfxGraphicsState *state, int pass) override {
    ++passes;
    SplashOutputDev::beginTilePass(state, pass);
  }
  int passes = 0;
};

class ImageTest : public testing::Test {
protected:
  // Runs the content on a 200 x 200 point page at 100 dpi with the resources' image objects
  // and the further resource entries given.
  ContentRun run(const std::string &content, const std::map<int, std::string> &objects,
                 int captureGraphics = 1, const std::string &moreResources = "") {
    std::string xobjects;
    for (const auto &entry : objects) {
      if (entry.second.find("/Subtype /Image") != std::string::npos) {
        xobjects += " /Im" + std::to_string(entry.first - 1) + " " +
                    std::to_string(entry.first) + " 0 R";
      }
    }
    fx = std::make_unique<InterpreterFixture>(
        "<< /XObject <<" + xobjects + " >> " + moreResources + " >>", objects);
    config->maskedImageList.clear();
    config->pathList.clear();
    config->paintSequence = 0;
    auto counting = std::make_unique<PassCountingDevice>();
    passCounter = counting.get();
    dev = std::move(counting);
    dev->beginDocument(fx->xref());
    dev->pagePainted = 0;
    RunOptions options;
    options.dpi = dpi;
    options.box = kSmallPage;
    options.captureGraphics = captureGraphics;
    return fx->run(content, dev.get(), options);
  }

  int red(int x, int y) const {
    unsigned char c[4];
    dev->currentPixmap()->pixelAt(x, y, c);
    return c[0];
  }

  bool allWhite() const {
    const SplashPixmap *p = dev->currentPixmap();
    unsigned char c[4];
    for (int y = 0; y < p->height(); ++y) {
      for (int x = 0; x < p->width(); ++x) {
        p->pixelAt(x, y, c);
        if (c[0] != 255 || c[1] != 255 || c[2] != 255) {
          return false;
        }
      }
    }
    return true;
  }

  // The passes of tiles and stamps the last run drew.
  int tilePasses() const { return passCounter->passes; }

  std::vector<std::array<unsigned char, 4>> pixels() const {
    const SplashPixmap *p = dev->currentPixmap();
    std::vector<std::array<unsigned char, 4>> out;
    for (int y = 0; y < p->height(); ++y) {
      for (int x = 0; x < p->width(); ++x) {
        std::array<unsigned char, 4> px{};
        p->pixelAt(x, y, px.data());
        out.push_back(px);
      }
    }
    return out;
  }

  CaptureConfig config;
  std::unique_ptr<InterpreterFixture> fx;
  std::unique_ptr<SplashOutputDev> dev;
  PassCountingDevice *passCounter = nullptr;
  double dpi = 100;
};

// 1 x 1 black gray image.
const std::string kBlackPixel = image("/Width 1 /Height 1 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8",
                                      std::string(1, '\0'));

TEST_F(ImageTest, ImageRegionInDevicePixels) {
  run(kDraw, {{1, kBlackPixel}});
  const std::vector<Region> expected = {{50, 128, 99, 99, 0, 99 * 99}};
  EXPECT_EQ(regions(), expected);
  EXPECT_EQ(red(100, 170), 0);
  EXPECT_EQ(red(20, 170), 255);
  EXPECT_EQ(dev->pagePainted, 1);
}

// A region is what can show of its image: the part within the page and the clip. An image
// drawn past the page's edges, or cut by a clip (a browser's object-fit: cover), is recorded
// over the pixels it painted, give or take the pixel the box of a whole image leaves out at
// its right and bottom edges.
TEST_F(ImageTest, ImageRegionIsThePartThatShows) {
  const char *const cases[] = {
      "q 200 0 0 72 100 36 cm /Im0 Do Q",                         // past the right edge
      "q 150 0 0 150 -50 100 cm /Im0 Do Q",                       // past the left and top edges
      "q 50 50 60 60 re W n 144 0 0 144 20 20 cm /Im0 Do Q",      // cut by a rectangle
      "q 40 40 m 160 40 l 100 160 l h W n 200 0 0 200 0 0 cm /Im0 Do Q", // by a triangle
      "q -10 -10 400 400 re W n 300 0 0 300 -50 -50 cm /Im0 Do Q", // the clip past the page too
  };
  for (const char *content : cases) {
    SCOPED_TRACE(content);
    run(content, {{1, kBlackPixel}});
    const SplashPixmap *p = dev->currentPixmap();
    int x0 = p->width(), y0 = p->height(), x1 = -1, y1 = -1;
    for (int y = 0; y < p->height(); ++y) {
      for (int x = 0; x < p->width(); ++x) {
        if (red(x, y) != 255) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
      }
    }
    ASSERT_EQ(regions().size(), 1u);
    const Region r = regions()[0];
    EXPECT_EQ(r.x0, x0);
    EXPECT_EQ(r.y0, y0);
    EXPECT_NEAR(r.x0 + r.width, x1 + 1, 1);
    EXPECT_NEAR(r.y0 + r.height, y1 + 1, 1);
    EXPECT_LE(r.x0 + r.width, p->width());
    EXPECT_LE(r.y0 + r.height, p->height());
    EXPECT_EQ(r.pixels, static_cast<size_t>(r.width) * r.height);
  }
  // A clip that leaves a sliver of the image, too small for a region, records nothing.
  run("q 36 36 2 2 re W n 72 0 0 72 36 36 cm /Im0 Do Q", {{1, kBlackPixel}});
  EXPECT_TRUE(regions().empty());
}

// An image with an explicit mask paints where the mask's decoded sample is 0 (as MuPDF renders
// tests/data/pictures/explicit_mask_lost.pdf), whatever the mask's size, and is recorded as an
// image region like any other image.
TEST_F(ImageTest, ExplicitMaskPaintsThroughTheMaskAndIsRecorded) {
  const std::string blackImage = image("/Width 1 /Height 1 /ColorSpace /DeviceGray "
                                       "/BitsPerComponent 8 /Mask 3 0 R",
                                       std::string(1, '\0'));
  const struct {
    const char *name;
    std::string mask;
    bool left, right; // black at a pixel of the left and of the right half of the image square
  } cases[] = {
      {"samples 0 then 1",
       streamText("/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true",
                  std::string(1, '\x0f')),
       true, false},
      {"Decode [1 0]",
       streamText("/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true "
                  "/Decode [1 0]",
                  std::string(1, '\x0f')),
       false, true},
      {"another size: 2 x 2, right column 1",
       streamText("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true "
                  "/BitsPerComponent 1",
                  std::string("\x40\x40", 2)),
       true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    run(kDraw, {{1, blackImage}, {3, c.mask}});
    // A masked-out pixel is blended at opacity 0, which leaves the white paper at 254.
    EXPECT_EQ(red(75, 170), c.left ? 0 : 254);
    EXPECT_EQ(red(125, 170), c.right ? 0 : 254);
    EXPECT_EQ(red(20, 170), 255);
    const std::vector<Region> expected = {{50, 128, 99, 99, 0, 99 * 99}};
    EXPECT_EQ(regions(), expected);
    EXPECT_EQ(dev->pagePainted, 1);
  }
  // Without capture the pass draws and records nothing of it, as of other images.
  run(kDraw, {{1, blackImage}, {3, cases[0].mask}}, 0);
  EXPECT_TRUE(allWhite());
  EXPECT_TRUE(regions().empty());
}

TEST_F(ImageTest, SoftMaskScalesOpacity) {
  // Black through a gray-128 soft mask over white; only the image is recorded.
  run(kDraw, {{1, image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                        "/SMask 3 0 R",
                        std::string(1, '\0'))},
              {3, image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                        std::string(1, '\x80'))}});
  EXPECT_EQ(red(100, 170), 126);
  EXPECT_EQ(red(20, 170), 255) << "outside the mask's image";
  const std::vector<Region> expected = {{50, 128, 99, 99, 0, 99 * 99}};
  EXPECT_EQ(regions(), expected);
  // The soft mask is gone after the image: a plain fill is opaque.
  run(std::string(kDraw) + " 0 g 0 0 10 10 re f", {{1, kBlackPixel}});
  EXPECT_EQ(red(5, 275), 0);
}

TEST_F(ImageTest, ColorKeyAndDecode) {
  // Two RGB pixels: (200, 200, 200) outside the key [5 20] per component, (10, 10, 10) inside.
  run(kDraw, {{1, image("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                        "/Mask [5 20 5 20 5 20]",
                        std::string("\xc8\xc8\xc8\x0a\x0a\x0a", 6))}});
  EXPECT_EQ(red(75, 170), 199);
  EXPECT_EQ(red(125, 170), 255);

  // Decode [1 0] on gray: bytes 0 and 100 read as 255 and 155.
  run(kDraw, {{1, image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                        "/Decode [1 0]",
                        std::string("\x00\x64", 2))}});
  EXPECT_EQ(red(75, 170), 255);
  EXPECT_EQ(red(125, 170), 155);

  // A 4-bit indexed image reads its colours through the table of sample values.
  run(kDraw, {{1, image("/Width 2 /Height 1 /BitsPerComponent 4 "
                        "/ColorSpace [/Indexed /DeviceRGB 1 <00000040FF80>]",
                        std::string(1, '\x01'))}});
  EXPECT_EQ(red(75, 170), 0);
  EXPECT_EQ(red(125, 170), 64);
}

TEST_F(ImageTest, CaptureOffGatesStencilsAndImages) {
  const std::map<int, std::string> objects = {
      {1, kBlackPixel},
      {2, streamText("/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true",
                     std::string(1, '\0'))},
      {3, image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 5 0 R",
                std::string(1, '\0'))},
      {5, image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                std::string(1, '\xff'))}};
  ContentRun r = run("q 72 0 0 72 36 36 cm /Im0 Do /Im1 Do Q "
                     "q 8 0 0 8 0 0 cm BI /IM true /W 8 /H 1 ID " +
                         std::string(1, '\0') + " EI Q",
                     objects, 0);
  EXPECT_TRUE(allWhite());
  EXPECT_TRUE(regions().empty());
  EXPECT_TRUE(r.messages.empty());

  run("q 72 0 0 72 36 36 cm /Im2 Do Q", objects, 0);
  EXPECT_EQ(red(100, 170), 0) << "soft-masked images are drawn";
  EXPECT_TRUE(regions().empty()) << "but not recorded";
  EXPECT_EQ(dev->pagePainted, 1);
}

TEST_F(ImageTest, StencilsAndImagesShareThePaintOrder) {
  run("0 0 1 rg 0 0 10 10 re f " + std::string(kDraw) +
          " q 72 0 0 72 100 36 cm BI /IM true /W 8 /H 2 ID \x0f\x0f EI Q 0 0 5 5 re f",
      {{1, kBlackPixel}});
  ASSERT_EQ(config->pathList.size(), 2u);
  EXPECT_EQ(config->pathList[0].sequence, 0);
  EXPECT_EQ(config->pathList[1].sequence, 3);
  const std::vector<Region> got = regions();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].sequence, 1);
  EXPECT_EQ(got[1].sequence, 2);
  // The stencil paints where its samples are 0: the left half of each row.
  EXPECT_EQ(red(150, 170), 0);
  EXPECT_EQ(red(200, 170), 255);
}

// A stencil mask painted with a pattern shows the pattern through its set samples, as a fill
// with the pattern would paint them: an axial shading from yellow through magenta (x = 72) to
// cyan, a coloured tiling pattern of red squares and an uncoloured one given blue. The 2 x 1
// stencil paints its left half (columns 50 to 99 of the image square); the graphics pass
// records the painted square as one image region and nothing of the pattern's own shapes and
// images.
TEST_F(ImageTest, StencilMaskPaintedWithAPattern) {
  const std::string stitched =
      "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
      "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [1 0 1] /N 1 >> "
      "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 1] /C1 [0 1 1] /N 1 >>] >>";
  const std::map<int, std::string> objects = {
      {1, streamText("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask true",
                     std::string(1, '\x40'))},
      {10, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
           "/Coords [36 0 108 0] /Function " +
               stitched + " >> >>"},
      {11, streamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                      "/YStep 10 /Resources << >>",
                      "1 0 0 rg 0 0 5 5 re f")},
      {12, streamText("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                      "/YStep 10 /Resources << >>",
                      "0 0 5 5 re f")},
      // The red squares as a soft-masked image, whose mask works within the stencil's.
      {13, streamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                      "/YStep 10 /Resources << /XObject << /R 14 0 R >> >>",
                      "q 5 0 0 5 0 0 cm /R Do Q")},
      {14, image("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 15 0 R",
                 std::string("\xff\0\0", 3))},
      {15, image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                 std::string(1, '\xff'))}};
  const std::string patterns =
      "/Pattern << /P0 10 0 R /P1 11 0 R /P2 12 0 R /P3 13 0 R >> /ColorSpace << /CS0 "
      "[/Pattern /DeviceRGB] >>";
  // The colour of a pixel: 'y'ellow, 'm'agenta, 'c'yan, 'r'ed, 'b'lue, 'w'hite, or '?'.
  auto tint = [&](int x, int y) {
    unsigned char c[4];
    dev->currentPixmap()->pixelAt(x, y, c);
    // Each channel high (H), low (L) or neither.
    std::string levels;
    for (int i = 0; i < 3; ++i) {
      levels += c[i] > 200 ? 'H' : c[i] < 60 ? 'L' : '-';
    }
    const std::map<std::string, char> tints = {{"HHH", 'w'}, {"HHL", 'y'}, {"HLH", 'm'},
                                               {"LHH", 'c'}, {"HLL", 'r'}, {"LLH", 'b'}};
    const auto it = tints.find(levels);
    return it == tints.end() ? '?' : it->second;
  };
  // Tints met in the stencil's left half (columns 50..99) and right half (100..149) on row 177
  // (y = 72.6 points, inside the tiling patterns' squares of rows 70 to 75).
  auto tintsIn = [&](int x0, int x1) {
    std::string out;
    for (int x = x0; x <= x1; ++x) {
      const char t = tint(x, 177);
      if (out.find(t) == std::string::npos) {
        out += t;
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  struct Case {
    const char *colour;
    const char *draw;
    const char *left; // the tints of the left half, sorted
    char at58;        // the tint of column 58 (x = 41.8 points)
  } cases[] = {
      {"/Pattern cs /P0 scn", kDraw, "?my", 'y'},
      {"/Pattern cs /P1 scn", kDraw, "rw", 'r'},
      {"/CS0 cs 0 0 1 /P2 scn", kDraw, "bw", 'b'},
      {"/Pattern cs /P3 scn", kDraw, "rw", 'r'},
      // Inline, and inverted (Decode [1 0]) with its data's bits flipped.
      {"/Pattern cs /P0 scn",
       "q 72 0 0 72 36 36 cm BI /IM true /W 2 /H 1 /D [1 0] ID \xbf EI Q", "?my", 'y'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.colour) + " " + c.draw);
    ContentRun r = run(std::string(c.colour) + " " + c.draw, objects, 1, patterns);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(tintsIn(50, 99), c.left);
    EXPECT_EQ(tint(58, 177), c.at58);
    EXPECT_EQ(tintsIn(100, 149), "w");
    const std::vector<Region> expected = {{50, 128, 99, 99, 0, 99 * 99}};
    EXPECT_EQ(regions(), expected);
    EXPECT_TRUE(config->pathList.empty());
    EXPECT_TRUE(config->rulingList.empty());
    // The region holds the page as painted.
    ASSERT_EQ(config->maskedImageList.size(), 1u);
    const RegionPixel &px = config->maskedImageList[0].pixels[49 * 99 + 8];
    unsigned char page[4];
    dev->currentPixmap()->pixelAt(58, 177, page);
    EXPECT_EQ(std::vector<int>({px.c0, px.c1, px.c2}),
              std::vector<int>({page[0], page[1], page[2]}));
    EXPECT_EQ(dev->pagePainted, 1);

    // Without capture it is drawn as a stencil mask is: not at all.
    run(std::string(c.colour) + " " + c.draw, objects, 0, patterns);
    EXPECT_TRUE(allWhite());
  }
}

// A tiling fill of many small cells is drawn from a tile of the pattern, repeated: pixel for
// pixel what its cells drawn one by one, each clipped to its box, give. At 72 dpi the pattern
// space has a unit per pixel and the steps are whole, so every cell falls on the same place
// within its pixels. The graphics pass records the fill as one image region of the box it
// painted, and nothing of its cells.
TEST_F(ImageTest, TilingFillOfSmallCellsIsItsCellsRepeated) {
  dpi = 72;
  struct Case {
    const char *name;
    const char *cell;
    int paintType;
    double box[4];
    int xStep, yStep;
    const char *before; // drawn first, in both
    const char *colour; // the fill's colour, after "/Pattern cs" or "/CS0 cs"
    const char *clip;   // the fill's clip, also around the cells
    int tolerance;
  } cases[] = {
      {"checker", "1 0 0 rg 0 0 4 4 re f 0 0 1 rg 0 0 2 2 re f", 1, {0, 0, 4, 4}, 4, 4, "",
       "/Pattern cs /P scn", "36 36 72 72 re", 0},
      // The cells leave gaps, where the green drawn before shows.
      {"gaps", "1 0 0 rg 0 0 3 3 re f", 1, {0, 0, 3, 3}, 5, 4, "0 1 0 rg 0 0 200 200 re f",
       "/Pattern cs /P scn", "36 36 72 72 re", 0},
      // Each cell overlaps the next; the later lies on top.
      {"overlaps", "1 0 0 rg 0 0 6 6 re f 0 0 1 rg 1 1 4 4 re f", 1, {0, 0, 6, 6}, 4, 4, "",
       "/Pattern cs /P scn", "36 36 72 72 re", 0},
      {"uncoloured", "0 0 2 2 re f", 2, {0, 0, 3, 3}, 3, 3, "0 1 0 rg 0 0 200 200 re f",
       "/CS0 cs 1 0.5 0 /P scn", "36 36 72 72 re", 0},
      {"through a triangle", "1 0 0 rg 0 0 4 4 re f 0 0 1 rg 0 0 2 2 re f", 1, {0, 0, 4, 4}, 4,
       4, "", "/Pattern cs /P scn", "20 20 m 180 40 l 90 170 l h", 0},
      // Half opaque: the cell's second square over its first, both over the green.
      {"half opaque", "1 0 0 rg 0 0 4 4 re f 0 0 1 rg 0 0 2 2 re f", 1, {0, 0, 4, 4}, 4, 4,
       "0 1 0 rg 0 0 200 200 re f /Half gs", "/Pattern cs /P scn", "36 36 72 72 re", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    char entries[200];
    std::snprintf(entries, sizeof(entries),
                  "/PatternType 1 /TilingType 1 /PaintType %d /BBox [%g %g %g %g] /XStep %d "
                  "/YStep %d /Resources << >>",
                  c.paintType, c.box[0], c.box[1], c.box[2], c.box[3], c.xStep, c.yStep);
    const std::map<int, std::string> objects = {{1, kBlackPixel},
                                                {10, streamText(entries, c.cell)}};
    const std::string resources = "/Pattern << /P 10 0 R >> /ColorSpace << /CS0 [/Pattern "
                                  "/DeviceRGB] >> /ExtGState << /Half << /ca 0.5 >> >>";
    ContentRun r = run(std::string(c.before) + " q " + c.colour + " " + c.clip + " f Q", objects,
                       1, resources);
    EXPECT_TRUE(r.messages.empty());
    const int width = dev->currentPixmap()->width(), height = dev->currentPixmap()->height();
    std::vector<std::array<unsigned char, 4>> tiledPixels;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::array<unsigned char, 4> px{};
        dev->currentPixmap()->pixelAt(x, y, px.data());
        tiledPixels.push_back(px);
      }
    }
    // The fill's box is the one region; no cell was captured (only what was drawn before).
    const std::vector<Region> got = regions();
    ASSERT_EQ(got.size(), 1u);
    const size_t before = std::string(c.before).empty() ? 0 : 1;
    EXPECT_EQ(config->pathList.size(), before);
    int painted = 0, x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::array<unsigned char, 4> &px = tiledPixels[y * width + x];
        if (std::string(c.before).empty() ? px[0] != 255 || px[1] != 255 || px[2] != 255
                                          : px[0] != 0 || px[1] != 255 || px[2] != 0) {
          ++painted;
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
      }
    }
    EXPECT_GT(painted, 0);
    if (std::string(c.name) != "gaps" && std::string(c.name) != "uncoloured") {
      EXPECT_EQ(got[0], (Region{x0, y0, x1 - x0 + 1, y1 - y0 + 1, static_cast<int>(before),
                                static_cast<size_t>((x1 - x0 + 1) * (y1 - y0 + 1))}));
    }

    // The same cells drawn one by one (as paths, in pattern space) within the same clip.
    std::string cells = std::string(c.before) + " q " + c.clip + " W n ";
    if (c.paintType == 2) {
      cells += "1 0.5 0 rg 1 0.5 0 RG ";
    }
    // The cells around the clip: from 16 to 184 points (the triangle), 32 to 112 (the square).
    const bool square = std::string(c.clip).find(" re") != std::string::npos;
    const int from = square ? 32 : 16, to = square ? 112 : 184;
    for (int j = from / c.yStep; j * c.yStep < to; ++j) {
      for (int i = from / c.xStep; i * c.xStep < to; ++i) {
        char cell[120];
        std::snprintf(cell, sizeof(cell), "q 1 0 0 1 %d %d cm %g %g %g %g re W n ", i * c.xStep,
                      j * c.yStep, c.box[0], c.box[1], c.box[2] - c.box[0], c.box[3] - c.box[1]);
        cells += std::string(cell) + c.cell + " Q ";
      }
    }
    run(cells + " Q", objects, 1, resources);
    int differing = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        unsigned char px[4];
        dev->currentPixmap()->pixelAt(x, y, px);
        const std::array<unsigned char, 4> &t = tiledPixels[y * width + x];
        for (int k = 0; k < 3; ++k) {
          differing += std::abs(px[k] - t[k]) > c.tolerance ? 1 : 0;
        }
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

// Twenty small fills of one pattern (9 to 16 cells each): once its fills have asked for more
// than 64 cells, each further fill is painted from stamps of its cells, drawn once for the
// page, one per place of a cell within its pixels. The page shows what the same fills show
// with a pattern object of their own each, drawn cell by cell: the cells of each fill and none
// beyond it, also where the edges of the fill fall on those of its cells (a tile of the period
// would show the next cell's dot in the pixel the clip takes there). The graphics pass records
// the stamped fills as image regions and the cells drawn one by one as paths.
TEST_F(ImageTest, SmallFillsOfASharedPatternShowTheirCells) {
  dpi = 72;
  struct Case {
    const char *name;
    const char *entries; // of the pattern, but its type
    const char *cell;
    const char *colour; // before each fill; %d: the pattern's number
    bool triangles;     // the fills are triangles, else squares
    const char *before;
    int cellsPerFill;
    int stampPasses;
    int tolerance;
  } cases[] = {
      {"dots at the cells' edges", "/PaintType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4",
       "0 0 1 rg 0 0 2 2 re f", "/Pattern cs /P%d scn", false, "", 9, 2, 0},
      {"overlapping cells", "/PaintType 1 /BBox [0 0 6 6] /XStep 4 /YStep 4",
       "1 0 0 rg 0 0 6 6 re f 0 0 1 rg 1 1 4 4 re f", "/Pattern cs /P%d scn", false, "", 9, 2, 0},
      // Two places within the pixels across and two up, every 5 pixels.
      {"steps of 2.5 pixels", "/PaintType 1 /BBox [0 0 2.5 2.5] /XStep 2.5 /YStep 2.5",
       "1 0 0 rg 0 0 1.5 1.5 re f", "/Pattern cs /P%d scn", false, "", 25, 8, 0},
      {"scaled pattern space", "/PaintType 1 /BBox [0 0 2 2] /XStep 2 /YStep 2 /Matrix [1.5 0 "
       "0 1.5 0.5 0.5]",
       "0 0.6 0 rg 0 0 1 1 re f", "/Pattern cs /P%d scn", false, "", 25, 2, 0},
      {"uncoloured", "/PaintType 2 /BBox [0 0 4 4] /XStep 4 /YStep 4", "0 1 m 3 1 l 3 2 l 0 2 l f",
       "/CS0 cs 1 0.5 0 /P%d scn", false, "", 9, 2, 0},
      {"triangles", "/PaintType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4",
       "1 0 0 rg 0 0 4 4 re f 0 0 1 rg 0 0 2 2 re f", "/Pattern cs /P%d scn", true, "", 9, 2, 0},
      // Half opaque over green: compositing the stamp rounds differently.
      {"half opaque", "/PaintType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4",
       "1 0 0 rg 0 0 4 4 re f 0 0 1 rg 0 0 2 2 re f", "/Pattern cs /P%d scn", false,
       "0 1 0 rg 0 0 200 200 re f /Half gs", 9, 2, 2},
      // Each cell fills itself with Q, dots of 1 point, drawn cell by cell into the stamp.
      {"cells filled with a pattern", "/PaintType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4",
       "/Pattern cs /Q scn 0 0 3 3 re f", "/Pattern cs /P%d scn", false, "", 9, 2, 0},
  };
  constexpr int kFills = 20;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int, std::string> objects = {
        {1, kBlackPixel},
        {9, streamText("/PatternType 1 /TilingType 1 /PaintType 1 /BBox [0 0 1 1] /XStep 1 "
                       "/YStep 1 /Resources << >>",
                       "0 0 0.5 0.5 re f")}};
    std::string patterns;
    for (int i = 0; i < kFills; ++i) {
      objects[10 + i] = streamText(std::string("/PatternType 1 /TilingType 1 ") + c.entries +
                                       " /Resources << /Pattern << /Q 9 0 R >> >>",
                                   c.cell);
      patterns += " /P" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R";
    }
    const std::string resources = "/Pattern <<" + patterns +
                                  " >> /ColorSpace << /CS0 [/Pattern /DeviceRGB] >> "
                                  "/ExtGState << /Half << /ca 0.5 >> >>";
    // Fill i with pattern P0, or with its own.
    auto page = [&](bool shared) {
      std::string content = c.before;
      for (int i = 0; i < kFills; ++i) {
        const int x = 8 + (i % 5) * 36, y = 8 + (i / 5) * 40;
        char colour[64], shape[120];
        std::snprintf(colour, sizeof(colour), c.colour, shared ? 0 : i);
        if (c.triangles) {
          std::snprintf(shape, sizeof(shape), "%d %d m %d %d l %d %d l h f", x, y, x + 12, y + 2,
                        x + 3, y + 12);
        } else {
          std::snprintf(shape, sizeof(shape), "%d %d 12 12 re f", x, y);
        }
        content += std::string(" ") + colour + " " + shape;
      }
      return content;
    };
    ContentRun r = run(page(false), objects, 1, resources);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(tilePasses(), 0);
    EXPECT_TRUE(regions().empty());
    const std::vector<std::array<unsigned char, 4>> byCells = pixels();

    r = run(page(true), objects, 1, resources);
    EXPECT_TRUE(r.messages.empty());
    // Each stamp drawn once, over black and over white.
    EXPECT_EQ(tilePasses(), c.stampPasses);
    // The fills before the count passed 64 are drawn cell by cell, the others stamped.
    const int byCell = 64 / c.cellsPerFill;
    EXPECT_EQ(regions().size(), static_cast<size_t>(kFills - byCell));
    const std::vector<std::array<unsigned char, 4>> stamped = pixels();
    ASSERT_EQ(stamped.size(), byCells.size());
    int differing = 0;
    for (size_t i = 0; i < stamped.size(); ++i) {
      for (int k = 0; k < 3; ++k) {
        differing += std::abs(stamped[i][k] - byCells[i][k]) > c.tolerance ? 1 : 0;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(ImageTest, HostileSizesEnd) {
  // Far more rows and columns than data.
  ContentRun r = run("q 200 0 0 200 0 0 cm /Im0 Do Q",
                     {{1, image("/Width 100000 /Height 100000 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 8",
                                std::string(10, '\0'))}});
  EXPECT_EQ(regions().size(), 1u);
  // One pixel blown up far beyond the page (1e8 0 0 1e8 0 0 cm).
  run("q 100000000 0 0 100000000 0 0 cm /Im0 Do Q", {{1, kBlackPixel}});
  EXPECT_EQ(red(100, 100), 0);
  for (const ImageRegionRecord &rec : config->maskedImageList) {
    EXPECT_TRUE(rec.pixels.empty() ||
                rec.pixels.size() == static_cast<size_t>(rec.width) * rec.height);
  }
  // An inline image declaring 10^9 rows: its data ends with the content.
  run("q 100 0 0 100 0 0 cm BI /W 4 /H 1000000000 /BPC 8 /CS /G ID \x10\x20\x30\x40 EI Q "
      "0 0 5 5 re f",
      {});
  EXPECT_LE(regions().size(), 1u);
  // Rows wider than the reader allows are reported and not drawn.
  r = run("q 100 0 0 100 0 0 cm /Im0 Do Q",
          {{1, image("/Width 20000000 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                     "")}});
  EXPECT_TRUE(allWhite());
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_NE(r.messages[0].find("Image rows too wide"), std::string::npos) << r.messages[0];
}

//------------------------------------------------------------------------ generated documents

const std::string kGenerated = QUENDRA_SHARED_DIR "/corpus/generated/";

// Counts the characters that reach the device.
class GlyphCountingDevice : public SplashOutputDev {
public:
  GlyphCountingDevice() : SplashOutputDev(kPixelRgb8, 1, false, kWhite, true, true) {}
  void paintGlyph(GfxGraphicsState *state, double x, double y, double dx, double dy,
                  double originX, double originY, unsigned int code, int byteCount,
                  const unsigned int *unicode, int unicodeCount) override {
    ++glyphs;
    SplashOutputDev::paintGlyph(state, x, y, dx, dy, originX, originY, code, byteCount, unicode,
                                unicodeCount);
  }
  int glyphs = 0;
};

std::vector<Region> passRegions(const std::string &name, int *glyphs = nullptr) {
  PdfDocument doc(new ByteString((kGenerated + name).c_str()), nullptr, nullptr);
  if (!doc.ok()) {
    return {};
  }
  GlyphCountingDevice dev;
  dev.beginDocument(doc.xref());
  splashtest::runGraphicsPass(&doc, &dev, 1);
  if (glyphs) {
    *glyphs = dev.glyphs;
  }
  return regions();
}

TEST(ImageDocumentsTest, StencilMaskRegions) {
  CaptureConfig config;
  int glyphs = 0;
  const std::vector<Region> got = passRegions("e5_stencil_mask.pdf", &glyphs);
  if (got.empty()) {
    GTEST_SKIP() << "no e5_stencil_mask.pdf";
  }
  const std::vector<Region> expected = {{100, 217, 199, 199, 0, 39601},
                                        {361, 217, 199, 199, 1, 39601},
                                        {625, 283, 132, 133, 2, 17556}};
  EXPECT_EQ(got, expected);
  // "Stencil masks" and the 63 characters after the inline image's "EI".
  EXPECT_EQ(glyphs, 13 + 63);
  EXPECT_EQ(splashtest::captureProblem(), "");
}

TEST(ImageDocumentsTest, FlateImageRegions) {
  CaptureConfig config;
  const std::vector<Region> got = passRegions("e2_flate_images.pdf");
  if (got.empty()) {
    GTEST_SKIP() << "no e2_flate_images.pdf";
  }
  const std::vector<Region> expected = {{100, 139, 266, 199, 0, 266 * 199},
                                        {100, 372, 266, 199, 1, 266 * 199},
                                        {100, 606, 266, 199, 2, 266 * 199}};
  EXPECT_EQ(got, expected);
}

} // namespace
