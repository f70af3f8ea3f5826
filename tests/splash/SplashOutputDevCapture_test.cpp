// Path capture of the raster device in the graphics pass: segments in points with their
// numbers and colours, record colour, paint kind and source, the thick-polyline veto, rulings
// with their classes, colours and duplicates, pagePainted and the capture scale.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "gfx/GfxDrawPath.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/support/GfxTestSupport.h"
#include "gfx/support/InterpreterFixture.h"
#include "model/PathCaptureRecord.h"
#include "model/RulingRecord.h"
#include "pdf/support/InlineImagePayloads.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"
#include "splash/SplashVectorPath.h"

namespace {

const unsigned char kWhite[4] = {255, 255, 255, 0};
const double kTol = 1e-9;

struct Pass {
  std::vector<PathCaptureRecord> records;
  std::vector<RulingRecord> rulings;
  int pagePainted = 0;
  double scale = 0;
  std::vector<std::string> messages;
  std::size_t regions = 0; // image regions captured
};

// One graphics pass of content at 100 dpi on a 612 x 792 page (or the options' box and
// rotation), with the capture lists emptied and the counter reset first.
class CaptureTest : public testing::Test {
protected:
  Pass run(const std::string &content, RunOptions options = RunOptions(),
           const std::string &resources = "", const std::map<int, std::string> &objects = {}) {
    InterpreterFixture fx(resources, objects);
    config->pathList.clear();
    config->rulingList.clear();
    config->maskedImageList.clear();
    config->paintSequence = 0;
    config->deviceToPointScale = -1;
    dev = std::make_unique<SplashOutputDev>(pixelFormat, 1, false, kWhite, true, true);
    dev->beginDocument(fx.xref());
    dev->pagePainted = 0;
    if (options.dpi == 72) {
      options.dpi = 100;
    }
    if (options.captureGraphics == 0 && !noCapture) {
      options.captureGraphics = 1;
    }
    ContentRun r = fx.run(content, dev.get(), options);
    Pass out;
    out.records = config->pathList;
    out.rulings = config->rulingList;
    out.pagePainted = dev->pagePainted;
    out.scale = config->deviceToPointScale;
    out.messages = r.messages;
    out.regions = config->maskedImageList.size();
    return out;
  }

  CaptureConfig config;
  std::unique_ptr<SplashOutputDev> dev;
  bool noCapture = false;
  SplashPixelFormat pixelFormat = kPixelRgb8;
};

void expectLine(const PathCaptureSegment &s, double x0, double y0, double x1, double y1,
                const std::string &what) {
  EXPECT_EQ(s.kind, kSegmentLine) << what;
  EXPECT_NEAR(s.x0, x0, kTol) << what;
  EXPECT_NEAR(s.y0, y0, kTol) << what;
  EXPECT_NEAR(s.x1, x1, kTol) << what;
  EXPECT_NEAR(s.y1, y1, kTol) << what;
}

void expectRuling(const RulingRecord &r, int kind, double x, double y, double w, double h,
                  const std::string &what, double tolerance = kTol) {
  EXPECT_EQ(r.kind, kind) << what;
  EXPECT_NEAR(r.x, x, tolerance) << what;
  EXPECT_NEAR(r.y, y, tolerance) << what;
  EXPECT_NEAR(r.width, w, tolerance) << what;
  EXPECT_NEAR(r.height, h, tolerance) << what;
  for (double v : r.work) {
    EXPECT_EQ(v, 0.0) << what;
  }
}

TEST_F(CaptureTest, StrokedRectangle) {
  Pass p = run("10 10 200 100 re S");
  ASSERT_EQ(p.rulings.size(), 1u);
  expectRuling(p.rulings[0], kRulingBox, 10, 782, 200, -100, "box");
  EXPECT_EQ(p.rulings[0].borderRed, 0);
  EXPECT_EQ(p.rulings[0].fillRed, 0);
  ASSERT_EQ(p.records.size(), 1u);
  const PathCaptureRecord &r = p.records[0];
  EXPECT_EQ(r.paintKind, kPaintStroke);
  EXPECT_EQ(r.source, kSourcePaint);
  EXPECT_NEAR(r.lineWidth, 1.0, kTol);
  EXPECT_EQ(r.sequence, 0);
  EXPECT_EQ((std::array<int, 4>{r.red, r.green, r.blue, r.colourExtra}),
            (std::array<int, 4>{0, 0, 0, 0}));
  ASSERT_EQ(r.segments.size(), 4u);
  expectLine(r.segments[0], 10, 782, 210, 782, "segment 1");
  expectLine(r.segments[1], 210, 782, 210, 682, "segment 2");
  expectLine(r.segments[2], 210, 682, 10, 682, "segment 3");
  expectLine(r.segments[3], 10, 682, 10, 782, "segment 4");
  ASSERT_EQ(r.segmentGroups.size(), 1u);
  EXPECT_EQ(r.segmentGroups[0], (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(p.pagePainted, 1);
  EXPECT_NEAR(p.scale, 0.72, 1e-15);
  // The fields the device never sets keep their defaults.
  EXPECT_EQ(r.closedFlag, 0);
  EXPECT_EQ(r.auxFlag, 0);
  EXPECT_EQ(r.reserved, 0);
}

struct RulingCase {
  const char *content;
  // kind, x, y, width, height of each ruling in order
  std::vector<std::array<double, 5>> rulings;
  int records;
};

// Each case's content, given to `run`, captures its rulings in order (within `tolerance`) and
// its number of path records.
template <typename Run, std::size_t N>
void expectRulingCases(Run run, const RulingCase (&cases)[N], double tolerance = kTol) {
  for (const RulingCase &c : cases) {
    Pass p = run(c.content);
    ASSERT_EQ(p.rulings.size(), c.rulings.size()) << c.content;
    for (size_t i = 0; i < c.rulings.size(); ++i) {
      const std::array<double, 5> &w = c.rulings[i];
      expectRuling(p.rulings[i], static_cast<int>(w[0]), w[1], w[2], w[3], w[4],
                   std::string(c.content) + " #" + std::to_string(i), tolerance);
    }
    EXPECT_EQ(static_cast<int>(p.records.size()), c.records) << c.content;
  }
}

TEST_F(CaptureTest, RulingClassesAndDuplicates) {
  const RulingCase cases[] = {
      {"10 10 200 100 re S 10 10 200 100 re S", {{1, 10, 782, 200, -100}}, 2},
      {"10 10 200 100 re f 10 10 200 100 re f",
       {{3, 10, 782, 200, -100}, {3, 10, 782, 200, -100}},
       2},
      // A filled box is listed without the duplicate search; a box outline is a duplicate of
      // a box outline only, so that one stroked over a filled box stays.
      {"10 10 200 100 re S 10 10 200 100 re f",
       {{1, 10, 782, 200, -100}, {3, 10, 782, 200, -100}},
       2},
      {"10 10 200 100 re f 10 10 200 100 re S",
       {{3, 10, 782, 200, -100}, {1, 10, 782, 200, -100}},
       2},
      {"10 10 200 100 re f 10 10 200 100 re S 10 10 200 100 re S 10 10 200 100 re f",
       {{3, 10, 782, 200, -100}, {1, 10, 782, 200, -100}, {3, 10, 782, 200, -100}},
       4},
      // A bar filled and then stroked is one bar.
      {"10 10 200 3 re f 10 10 200 3 re S", {{2, 10, 782, 200, -3}}, 2},
      // Equal up to the sign of the height is not a duplicate.
      {"10 10 200 100 re S 10 110 200 -100 re S",
       {{1, 10, 782, 200, -100}, {1, 10, 682, 200, 100}},
       2},
      {"10 10 200 3.5 re f", {{2, 10, 782, 200, -3.5}}, 1},
      {"10 10 3.5 200 re S", {{2, 10, 782, 3.5, -200}}, 1},
      // A side of 3.99 truncates to 3; -4.5 to 4.
      {"10 10 3.99 50 re f 10 10 50 -4.5 re f",
       {{2, 10, 782, 3.99, -50}, {3, 10, 782, 50, 4.5}},
       2},
      {"10 10 3 3 re f", {}, 1},
      {"10 10 0 50 re S", {}, 1},
      // Several rectangles in one path: one test per subpath.
      {"10 10 100 100 re 200 10 100 100 re 400 10 100 2 re f",
       {{3, 10, 782, 100, -100}, {3, 200, 782, 100, -100}, {2, 400, 782, 100, -2}},
       1},
      // Painted and clipped by one operator: a filled box twice, a box outline once.
      {"10 10 200 100 re W f", {{3, 10, 782, 200, -100}, {3, 10, 782, 200, -100}}, 1},
      {"10 10 200 100 re W S", {{1, 10, 782, 200, -100}}, 1},
      // B: the fill's filled box and the stroke's outline; a bar once.
      {"10 10 200 100 re B", {{3, 10, 782, 200, -100}, {1, 10, 782, 200, -100}}, 2},
      {"10 10 200 100 re B* 10 10 200 100 re b",
       {{3, 10, 782, 200, -100}, {1, 10, 782, 200, -100}, {3, 10, 782, 200, -100}},
       4},
      {"10 10 200 3 re B", {{2, 10, 782, 200, -3}}, 2},
      // Clipped after it is painted.
      {"10 10 200 100 re W B",
       {{3, 10, 782, 200, -100}, {1, 10, 782, 200, -100}, {3, 10, 782, 200, -100}},
       2},
      // A clip alone captures nothing.
      {"10 10 200 100 re W n", {}, 0},
  };
  expectRulingCases([this](const char *content) { return run(content); }, cases);
}

// Rectangles drawn without "re": four corners joined along the device axes in turn, closed,
// under any transformation that keeps them so, are rulings as "re" makes them (x and y the
// first corner, the sides signed to the opposite corner); anything else is none.
TEST_F(CaptureTest, RectanglesOfFourCornersAreRulings) {
  const RulingCase cases[] = {
      {"10 10 m 210 10 l 210 110 l 10 110 l h S", {{1, 10, 782, 200, -100}}, 1},
      {"10 10 m 210 10 l 210 12 l 10 12 l h f", {{2, 10, 782, 200, -2}}, 1},
      // Back on the first corner without "h"; left open, which only a fill closes.
      {"10 10 m 210 10 l 210 110 l 10 110 l 10 10 l S", {{1, 10, 782, 200, -100}}, 1},
      {"10 10 m 210 10 l 210 12 l 10 12 l f", {{2, 10, 782, 200, -2}}, 1},
      // Left open, a stroke's three sides: the thin bars they paint, a point wide.
      {"10 10 m 210 10 l 210 110 l 10 110 l S",
       {{2, 10, 781.5, 200, 1}, {2, 209.5, 682, 1, 100}, {2, 10, 681.5, 200, 1}},
       1},
      // The first side up the page instead of across it.
      {"10 10 m 10 110 l 210 110 l 210 10 l h S", {{1, 10, 782, 200, -100}}, 1},
      // A unit square scaled into a bar, a flipped bar and a filled box.
      {"q 50 0 0 0.5 10 10 cm 0 0 m 4 0 l 4 4 l 0 4 l h f Q", {{2, 10, 782, 200, -2}}, 1},
      {"q 50 0 0 -0.5 10 12 cm 0 0 m 4 0 l 4 4 l 0 4 l h f Q", {{2, 10, 780, 200, 2}}, 1},
      {"q 25 0 0 12.5 100 100 cm 0 0 m 4 0 l 4 4 l 0 4 l h f Q", {{3, 100, 692, 100, -50}}, 1},
      // Turned a quarter: still along the axes.
      {"q 0 1 -1 0 300 100 cm 0 0 m 200 0 l 200 2 l 0 2 l h f Q", {{2, 300, 692, -2, -200}}, 1},
      // Several in one path, and one beside "re" (whose own test looks at every subpath when
      // "re" comes last).
      {"10 10 m 110 10 l 110 110 l 10 110 l h 200 10 m 300 10 l 300 12 l 200 12 l h f",
       {{3, 10, 782, 100, -100}, {2, 200, 782, 100, -2}},
       1},
      {"10 10 100 100 re 200 10 m 300 10 l 300 12 l 200 12 l h f",
       {{3, 10, 782, 100, -100}, {2, 200, 782, 100, -2}},
       1},
      // Corners within a hundredth of a point of the axis; a twentieth is off it.
      {"10 10 m 210 10.005 l 210 110 l 10 110 l h S", {{1, 10, 782, 200, -100}}, 1},
      // Off the axis: its stroke's sides along the axes are bars.
      {"10 10 m 210 10.05 l 210 110 l 10 110 l h S",
       {{2, 209.5, 682, 1, 99.95}, {2, 10, 681.5, 200, 1}, {2, 9.5, 682, 1, 100}},
       1},
      // Not rectangles: a trapezoid, a square turned 45 degrees, five corners, a zero side.
      {"10 10 m 210 10 l 200 110 l 20 110 l h f", {}, 1},
      {"q 0.7071 0.7071 -0.7071 0.7071 300 300 cm 0 0 m 100 0 l 100 100 l 0 100 l h f Q", {}, 1},
      {"10 10 m 110 10 l 210 10 l 210 110 l 10 110 l h f", {}, 1},
      {"10 10 m 210 10 l 210 10 l 10 10 l h f", {}, 1},
      // A clip alone captures nothing; painted and clipped as "re" is.
      {"10 10 m 210 10 l 210 110 l 10 110 l h W n", {}, 0},
      {"10 10 m 210 10 l 210 110 l 10 110 l h W f",
       {{3, 10, 782, 200, -100}, {3, 10, 782, 200, -100}},
       1},
  };
  expectRulingCases([this](const char *content) { return run(content); }, cases, 1e-6);
  // Every segment is captured, and the colours are those of "re".
  Pass p = run("0 0 1 rg 1 0 0 RG 10 10 m 210 10 l 210 12 l 10 12 l h f "
               "300 10 m 500 10 l 500 110 l 300 110 l h S");
  ASSERT_EQ(p.rulings.size(), 2u);
  EXPECT_EQ((std::array<int, 3>{p.rulings[0].borderRed, p.rulings[0].borderGreen,
                                p.rulings[0].borderBlue}),
            (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ((std::array<int, 3>{p.rulings[1].borderRed, p.rulings[1].borderGreen,
                                p.rulings[1].borderBlue}),
            (std::array<int, 3>{255, 0, 0}));
  ASSERT_EQ(p.records.size(), 2u);
  EXPECT_EQ(p.records[0].segments.size(), 4u);
  EXPECT_EQ(p.records[1].segments.size(), 4u);
}

// A filled thin bar whose ends are cut at a slant (the sides of a browser's inset and outset
// borders, mitred where they meet a side of another colour) is the bar of its box; shapes whose
// ends reach further along than the bar is thick, or that are not bars, are none.
TEST_F(CaptureTest, BevelledBarsAreThinBars) {
  const RulingCase cases[] = {
      // Chromium's left side of a cell of "<table border=1>" (CSS pixels of 0.75 points),
      // mitred at its foot.
      {"q 0.75 0 0 -0.75 0 792 cm 23 23 m 23 41 l 24 40 l 24 23 l f Q",
       {{2, 17.25, 17.25, 0.75, 13.5}},
       1},
      // Mitred at both ends; closed by "h", or by a fifth point on the first.
      {"100 100 m 300 100 l 299 101 l 101 101 l f", {{2, 100, 691, 200, 1}}, 1},
      {"100 100 m 300 100 l 299 101 l 101 101 l h f", {{2, 100, 691, 200, 1}}, 1},
      {"100 100 m 300 100 l 299 101 l 101 101 l 100 100 l f*", {{2, 100, 691, 200, 1}}, 1},
      // A vertical one, and a bar slanted by its thickness.
      {"100 100 m 100 300 l 102 298 l 102 102 l f", {{2, 100, 492, 2, 200}}, 1},
      {"100 100 m 300 100 l 301 101 l 101 101 l f", {{2, 100, 691, 201, 1}}, 1},
      // Ends reaching further than the bar is thick, a bar 5 points thick, crossing corners,
      // a wedge, a corner off both edges.
      {"100 100 m 300 100 l 297 101 l 101 101 l f", {}, 1},
      {"100 100 m 300 100 l 295 105 l 105 105 l f", {}, 1},
      {"100 100 m 300 101 l 300 100 l 100 101 l f", {}, 1},
      {"100 100 m 300 100 l 300 101 l 250 101 l f", {}, 1},
      {"100 100 m 300 100 l 299 100.5 l 101 101 l f", {}, 1},
  };
  expectRulingCases([this](const char *content) { return run(content); }, cases, 1e-6);
  // In the fill's colour, and a stroke of the same shape paints only the bars of its straight
  // sides along the axes.
  Pass p = run("0 0 1 rg 1 0 0 RG 100 100 m 300 100 l 299 101 l 101 101 l f");
  ASSERT_EQ(p.rulings.size(), 1u);
  EXPECT_EQ((std::array<int, 3>{p.rulings[0].borderRed, p.rulings[0].borderGreen,
                                p.rulings[0].borderBlue}),
            (std::array<int, 3>{0, 0, 255}));
  p = run("100 100 m 300 100 l 299 110 l 101 110 l h S");
  ASSERT_EQ(p.rulings.size(), 2u);
  for (const RulingRecord &r : p.rulings) {
    EXPECT_EQ(r.kind, kRulingBar);
    EXPECT_NEAR(r.height, 1, 1e-6);
  }
}

// A solid stroke's straight segments along the device axes are the thin bars they paint: as
// wide as the line after the CTM (a device pixel at least, 0.72 points at 100 dpi), reaching
// half of that past the ends under round and projecting caps. Dashed, diagonal, curved, wide
// and short strokes are none.
TEST_F(CaptureTest, StrokedSegmentsAreThinBars) {
  const RulingCase cases[] = {
      // pdfTeX's rule of a tabular; groff's, with round caps.
      {"q 1 0 0 1 148.712 703.992 cm 0.398 w 0 0 m 137.623 0 l S Q",
       {{2, 148.712, 87.648, 137.623, 0.72}},
       1},
      {"1 J 0.4 w 72 747.5 m 215.74 747.5 l S", {{2, 71.64, 44.14, 144.46, 0.72}}, 1},
      {"2 J 2 w 100 100 m 100 300 l S", {{2, 99, 491, 2, 202}}, 1},
      {"0 w 100 100 m 300 100 l S", {{2, 100, 691.64, 200, 0.72}}, 1},
      {"3.9 w 100 100 m 300 100 l S", {{2, 100, 690.05, 200, 3.9}}, 1},
      // A polyline, one bar per piece; the same line drawn back is the same bar.
      {"100 100 m 300 100 l 300 200 l S", {{2, 100, 691.5, 200, 1}, {2, 299.5, 592, 1, 100}}, 1},
      {"100 100 m 300 100 l S 300 100 m 100 100 l S", {{2, 100, 691.5, 200, 1}}, 2},
      // Chromium's pixels of 0.75 points; an uneven scale, across each direction.
      {"0.75 0 0 0.75 0 0 cm 2 w 100 100 m 300 100 l S", {{2, 75, 716.25, 150, 1.5}}, 1},
      {"1 0 0 3 0 0 cm 1 w 100 10 m 300 10 l S", {{2, 100, 760.5, 200, 3}}, 1},
      {"1 0 0 3 0 0 cm 1 w 100 10 m 100 60 l S", {{2, 99.5, 612, 1, 150}}, 1},
      // A dash without gaps is solid.
      {"[3 0] 0 d 100 100 m 300 100 l S", {{2, 100, 691.5, 200, 1}}, 1},
      // Beside "re", whose rectangle is a box outline.
      {"100 100 m 300 100 l 10 10 50 50 re S", {{2, 100, 691.5, 200, 1}, {1, 10, 782, 50, -50}}, 1},
      {"[3 2] 0 d 100 100 m 300 100 l S", {}, 1},
      {"[3] 0 d 100 100 m 300 100 l S", {}, 1},
      {"100 100 m 300 110 l S", {}, 1},
      {"100 100 m 150 100 250 100 300 100 c S", {}, 1},
      {"4 w 100 100 m 300 100 l S", {}, 1},
      {"100 100 m 103 100 l S", {}, 1},
      // Fills paint no bars of their lines.
      {"100 100 m 300 100 l 300 200 l f", {}, 1},
  };
  expectRulingCases([this](const char *content) { return run(content); }, cases);
  // Filled and stroked: the stroke's bars, in the stroke's colour.
  Pass p = run("0 0 1 rg 1 0 0 RG 100 100 m 300 100 l 300 200 l B");
  ASSERT_EQ(p.rulings.size(), 2u);
  for (const RulingRecord &r : p.rulings) {
    EXPECT_EQ(r.kind, kRulingBar);
    EXPECT_EQ((std::array<int, 6>{r.borderRed, r.borderGreen, r.borderBlue, r.fillRed, r.fillGreen,
                                  r.fillBlue}),
              (std::array<int, 6>{255, 0, 0, 0, 0, 0}));
  }
}

TEST_F(CaptureTest, FillAndStrokeColours) {
  // The filled box in the fill's colour, the outline in the stroke's.
  Pass p = run("0 0 1 rg 1 0 0 RG 10 10 200 100 re B");
  ASSERT_EQ(p.rulings.size(), 2u);
  const std::array<int, 6> expected[] = {{0, 0, 255, 0, 0, 0}, {0, 0, 0, 255, 0, 0}};
  for (size_t i = 0; i < 2; ++i) {
    const RulingRecord &r = p.rulings[i];
    EXPECT_EQ((std::array<int, 6>{r.fillRed, r.fillGreen, r.fillBlue, r.borderRed, r.borderGreen,
                                  r.borderBlue}),
              expected[i]);
  }
  ASSERT_EQ(p.records.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const PathCaptureRecord &r = p.records[i];
    EXPECT_EQ(r.sequence, i);
    EXPECT_EQ(r.paintKind, kPaintFillStroke);
    // The fill record has the fill colour, the stroke record (marked) the stroke colour; the
    // segments carry the stroke's.
    EXPECT_EQ(r.stroked, i == 1);
    EXPECT_EQ((std::array<int, 3>{r.red, r.green, r.blue}),
              (i == 0 ? std::array<int, 3>{0, 0, 255} : std::array<int, 3>{255, 0, 0}));
    ASSERT_EQ(r.segments.size(), 4u);
    for (const PathCaptureSegment &s : r.segments) {
      EXPECT_EQ((std::array<int, 4>{s.red, s.green, s.blue, s.colourExtra}),
                (std::array<int, 4>{255, 0, 0, 0}));
    }
  }
  // Box outlines and bars carry the stroke colour as border colour.
  p = run("0 0 1 rg 1 0 0 RG 10 10 200 100 re S 10 300 200 2 re f");
  ASSERT_EQ(p.rulings.size(), 2u);
  EXPECT_EQ((std::array<int, 3>{p.rulings[0].borderRed, p.rulings[0].borderGreen,
                                p.rulings[0].borderBlue}),
            (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ((std::array<int, 3>{p.rulings[1].borderRed, p.rulings[1].borderGreen,
                                p.rulings[1].borderBlue}),
            (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(p.rulings[1].fillBlue, 0);
  ASSERT_EQ(p.records.size(), 2u);
  EXPECT_EQ(p.records[0].red, 255);
  EXPECT_EQ(p.records[1].blue, 255);
}

// Every stroke is captured with its width in points as the page shows it (the CTM's scale
// and the resolution applied, to a millionth of a point), however wide; a hairline stays 0.
TEST_F(CaptureTest, LineWidthsInPoints) {
  const struct {
    const char *content;
    double width;
  } cases[] = {
      {"5 w 0 0 m 100 0 l 100 100 l S", 5},
      {"4.01 w 0 0 m 100 0 l 100 100 l s", 4.01},
      {"12 w 10 10 200 100 re S", 12},
      {"2 0 0 2 0 0 cm 1.5 w 0 0 m 10 10 l S", 3},
      {"0.75 0 0 0.75 0 0 cm 16 w 0 0 m 100 100 l 200 0 l S", 12},
      {"0 w 0 0 m 100 0 l S", 0},
      // Turned a quarter, and scaled unevenly: the mean of the two scales, as the page image
      // strokes it.
      {"0 2 -2 0 300 0 cm 3 w 0 0 m 100 0 l S", 6},
      {"1 0 0 3 0 0 cm 1 w 0 0 m 100 0 l S", std::sqrt((1 + 9) / 2.0)},
  };
  for (const auto &c : cases) {
    Pass p = run(c.content);
    ASSERT_EQ(p.records.size(), 1u) << c.content;
    EXPECT_NEAR(p.records[0].lineWidth, c.width, 1e-6) << c.content;
  }
  // To a millionth of a point: half a point stays half a point through the pixels.
  EXPECT_EQ(run("0.5 w 0 0 m 100 0 l S").records[0].lineWidth, 0.5);
  // A rectangle stroked thick keeps its ruling as well.
  EXPECT_EQ(run("12 w 10 10 200 100 re S").rulings.size(), 1u);
}

TEST_F(CaptureTest, CurvesAndSubpaths) {
  Pass p = run("0 0 m 10 20 30 40 50 60 c 70 60 l 100 100 m 110 100 l S");
  ASSERT_EQ(p.records.size(), 1u);
  const PathCaptureRecord &r = p.records[0];
  ASSERT_EQ(r.segments.size(), 3u);
  const PathCaptureSegment &c = r.segments[0];
  EXPECT_EQ(c.kind, kSegmentCurve);
  EXPECT_NEAR(c.p0x, 0, kTol);
  EXPECT_NEAR(c.p0y, 792, kTol);
  EXPECT_NEAR(c.c1x, 10, kTol);
  EXPECT_NEAR(c.c1y, 772, kTol);
  EXPECT_NEAR(c.c2x, 30, kTol);
  EXPECT_NEAR(c.c2y, 752, kTol);
  EXPECT_NEAR(c.p3x, 50, kTol);
  EXPECT_NEAR(c.p3y, 732, kTol);
  EXPECT_EQ(c.x0, 0.0);
  expectLine(r.segments[1], 50, 732, 70, 732, "after the curve");
  // A new subpath starts from its own first point.
  expectLine(r.segments[2], 100, 692, 110, 692, "second subpath");
  EXPECT_EQ(r.segmentGroups, (std::vector<SegmentSet>{{1, 2, 3}}));
}

TEST_F(CaptureTest, RotationsCaptureInDisplayedPoints) {
  // Page 612 x 792; user (10, 20) and (100, 20) through each rotation's page matrix, in
  // points from the top-left corner of the page as displayed.
  // A rectangle's first side turns vertical at 90 and 270 degrees: a zero width, so no ruling
  // and no first segment there. The stroked line is a thin bar in every rotation.
  struct Case {
    int rotation;
    double x0, y0, x1, y1;
    size_t rulings, rectangleSegments;
  } cases[] = {
      {0, 10, 772, 100, 772, 2, 4},
      {90, 20, 10, 20, 100, 1, 3},
      {180, 602, 20, 512, 20, 2, 4},
      {270, 772, 602, 772, 512, 1, 3},
  };
  for (const Case &c : cases) {
    RunOptions options;
    options.rotation = c.rotation;
    Pass p = run("10 20 m 100 20 l S 10 20 100 50 re S", options);
    EXPECT_NEAR(p.scale, 0.72, 1e-12) << c.rotation;
    ASSERT_EQ(p.records.size(), 2u) << c.rotation;
    expectLine(p.records[0].segments[0], c.x0, c.y0, c.x1, c.y1,
               "rotation " + std::to_string(c.rotation));
    EXPECT_EQ(p.rulings.size(), c.rulings) << c.rotation;
    EXPECT_EQ(p.records[1].segments.size(), c.rectangleSegments) << c.rotation;
  }
}

TEST_F(CaptureTest, ZeroSideDropsTheFirstSegment) {
  Pass p = run("10 10 0 50 re S");
  ASSERT_EQ(p.records.size(), 1u);
  const PathCaptureRecord &r = p.records[0];
  ASSERT_EQ(r.segments.size(), 3u);
  expectLine(r.segments[0], 10, 782, 10, 732, "from the start");
  EXPECT_EQ(r.segmentGroups, (std::vector<SegmentSet>{{1, 2, 3}}));
  // Without the rectangle look-ahead the same points keep all four segments.
  p = run("10 10 m 10 10 l 10 60 l 10 60 l h S");
  ASSERT_EQ(p.records.size(), 1u);
  EXPECT_EQ(p.records[0].segments.size(), 4u);
}

TEST_F(CaptureTest, CaptureOffPaintsButCapturesNothing) {
  noCapture = true;
  Pass p = run("10 10 200 100 re S 0 0 m 5 5 l S");
  EXPECT_TRUE(p.records.empty());
  EXPECT_TRUE(p.rulings.empty());
  EXPECT_EQ(p.pagePainted, 1);
  EXPECT_NEAR(p.scale, 0.72, 1e-15);
  unsigned char c[4] = {0, 0, 0, 0};
  dev->currentPixmap()->pixelAt(14, static_cast<int>(1100 - 10 * 100.0 / 72), c);
  EXPECT_EQ(c[0], 0);
}

void expectBox(const CaptureClip &clip, double left, double top, double right, double bottom,
               const std::string &what) {
  EXPECT_NEAR(clip.left, left, kTol) << what;
  EXPECT_NEAR(clip.top, top, kTol) << what;
  EXPECT_NEAR(clip.right, right, kTol) << what;
  EXPECT_NEAR(clip.bottom, bottom, kTol) << what;
}

// Each captured path records the clip it was painted under, in points: a clip narrows the one
// before it, takes its rule, ends with the saved state, and is not recorded without capture.
TEST_F(CaptureTest, PathsRecordTheirClip) {
  Pass p = run("0 0 5 5 re f 10 10 100 50 re W n 0 0 5 5 re f "
               "q 20 20 m 80 20 l 50 50 l h W* n 0 0 5 5 re f Q 0 0 5 5 re f");
  ASSERT_EQ(p.records.size(), 4u);
  const CaptureClip *page = p.records[0].clip.get();
  const CaptureClip *rect = p.records[1].clip.get();
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->outer.get(), page);
  EXPECT_FALSE(rect->evenOdd);
  expectBox(*rect, 10, 732, 110, 782, "rectangle");
  ASSERT_GE(rect->elements.size(), 5u);
  EXPECT_EQ(rect->elements.front().kind, ClipPathElement::kMove);
  EXPECT_EQ(rect->elements.back().kind, ClipPathElement::kClose);
  const CaptureClip *triangle = p.records[2].clip.get();
  ASSERT_NE(triangle, nullptr);
  EXPECT_EQ(triangle->outer.get(), rect);
  EXPECT_TRUE(triangle->evenOdd);
  expectBox(*triangle, 20, 742, 80, 772, "triangle");
  EXPECT_EQ(p.records[3].clip.get(), rect);

  // A curved clip keeps its curves.
  p = run("100 100 m 200 100 200 200 100 200 c h W n 0 0 5 5 re f");
  ASSERT_EQ(p.records.size(), 1u);
  ASSERT_NE(p.records[0].clip, nullptr);
  int curves = 0;
  for (const ClipPathElement &e : p.records[0].clip->elements) {
    curves += e.kind == ClipPathElement::kCurve ? 1 : 0;
  }
  EXPECT_EQ(curves, 1);

  // Clips nested past 64 in one state (a damaged file's thousands of "W n") are not recorded.
  std::string nested;
  for (int i = 0; i < 200; ++i) {
    nested += "0 0 500 500 re W n ";
  }
  p = run(nested + "0 0 5 5 re f");
  ASSERT_EQ(p.records.size(), 1u);
  int depth = 0;
  for (const CaptureClip *c = p.records[0].clip.get(); c; c = c->outer.get()) {
    ++depth;
  }
  EXPECT_EQ(depth, 64);

  noCapture = true;
  run("10 10 100 50 re W n");
  EXPECT_EQ(dev->captureClip(), nullptr);
}

// A stroke with a pattern is captured as the pattern filling the stroke's outline: the
// pattern's records, under a clip that is the outline (its box the stroke's), and no stroke
// record. Its rulings are those the same stroke lists in a colour (a box for "re"), none of the
// outline's pieces.
TEST_F(CaptureTest, PatternStrokesAreCapturedAsTheirPatternFillsTheOutline) {
  const std::string resources =
      "<< /Pattern << /P1 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
      "/Coords [0 0 400 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] "
      "/N 1 >> >> >> /P2 1 0 R >> >>";
  const std::map<int, std::string> objects = {
      {1, streamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                     "/YStep 10 /Resources << >>",
                     "0 1 0 rg 0 0 5 10 re f")}};
  struct Case {
    const char *name;
    const char *content;
    double box[4];  // the clip's box in points, y down
    bool boxRuling; // the rulings are the one box of the rectangle; else none (shading only)
  } cases[] = {
      // A line 10 wide with butt caps: x 100 to 300, y 95 to 105.
      {"shading pattern",
       "/Pattern CS /P1 SCN 10 w 100 100 m 300 100 l S",
       {100, 687, 300, 697},
       false},
      // The cells' own "re f" list their rulings, as in any tiling fill: not looked at.
      {"tiling pattern",
       "/Pattern CS /P2 SCN 10 w 100 100 m 300 100 l S",
       {100, 687, 300, 697},
       false},
      // The rectangle's outline reaches 5 beyond it.
      {"rectangle", "/Pattern CS /P1 SCN 10 w 100 100 200 50 re S", {95, 637, 305, 697}, true},
  };
  for (const Case &c : cases) {
    Pass p = run(c.content, RunOptions(), resources, objects);
    ASSERT_FALSE(p.records.empty()) << c.name;
    // Every record is painted under the outline's clip (a tiling cell under its cell's too).
    const CaptureClip *outline = nullptr;
    for (const PathCaptureRecord &r : p.records) {
      EXPECT_GT(r.paintKind, kPaintCloseStroke) << c.name << ": a fill of the pattern";
      const CaptureClip *found = nullptr;
      for (const CaptureClip *k = r.clip.get(); k && !found; k = k->outer.get()) {
        if (std::fabs(k->left - c.box[0]) < 1e-6 && std::fabs(k->top - c.box[1]) < 1e-6 &&
            std::fabs(k->right - c.box[2]) < 1e-6 && std::fabs(k->bottom - c.box[3]) < 1e-6) {
          found = k;
        }
      }
      ASSERT_NE(found, nullptr) << c.name << ": no clip of the stroke's box";
      EXPECT_TRUE(outline == nullptr || outline == found) << c.name;
      outline = found;
    }
    EXPECT_FALSE(outline->evenOdd) << c.name;
    if (c.boxRuling) {
      ASSERT_EQ(p.rulings.size(), 1u) << c.name;
      expectRuling(p.rulings[0], kRulingBox, 100, 692, 200, -50, c.name);
    } else if (std::string(c.name) == "shading pattern") {
      EXPECT_TRUE(p.rulings.empty()) << c.name;
    }
    EXPECT_EQ(p.pagePainted, 1) << c.name;
  }
}

// A rectangle filled with a pattern lists one filled box, whose colour the rendered page gives
// (the pattern's is not known before it is painted); the rectangles a tiling pattern's cells
// draw are no rulings of the page. So does a fill that shows mixed with what lies beneath it,
// at an opacity below 1 or in a blend mode. A plain fill's box keeps its colour, as does one a
// form without a group at an opacity paints opaquely.
TEST_F(CaptureTest, PatternFilledBoxesTakeThePageColour) {
  const std::string resources =
      "<< /Pattern << /P1 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
      "/Coords [0 0 400 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] "
      "/N 1 >> >> >> /P2 1 0 R /P3 2 0 R >> /ColorSpace << /Cs [/Pattern /DeviceRGB] >> "
      "/ExtGState << /H << /ca 0.3 >> /M << /BM /Multiply >> >> /XObject << /F 3 0 R >> >>";
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 600 800] /Resources << "
                           "/ExtGState << /O << /ca 1 >> >> >>";
  const std::string tiling = "/PatternType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                             "/YStep 10 /Resources << >>";
  const std::map<int, std::string> objects = {
      {1, streamText("/PaintType 1 " + tiling, "0 1 0 rg 0 0 5 10 re f 0 0 m 9 0 l 9 9 l 0 9 l f")},
      {2, streamText("/PaintType 2 " + tiling, "0 0 5 5 re f")},
      {3, streamText(form, "/O gs 0 1 0 rg 100 100 200 50 re f")}};
  const struct {
    const char *name;
    const char *content;
    bool fromPage;
  } cases[] = {
      {"shading pattern", "/Pattern cs /P1 scn 100 100 200 50 re f", true},
      {"coloured tiling pattern", "/Pattern cs /P2 scn 100 100 200 50 re f", true},
      {"uncoloured tiling pattern", "/Cs cs 1 0 0 /P3 scn 100 100 200 50 re f", true},
      {"plain colour", "0 1 0 rg 100 100 200 50 re f", false},
      {"plain colour at opacity 0.3", "/H gs 0 1 0 rg 100 100 200 50 re f", true},
      {"plain colour in multiply", "/M gs 0 1 0 rg 100 100 200 50 re f", true},
      {"in a form at opacity 0.3 that paints opaquely", "/H gs /F Do", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Pass p = run(c.content, RunOptions(), resources, objects);
    ASSERT_EQ(p.rulings.size(), 1u);
    expectRuling(p.rulings[0], kRulingFilledBox, 100, 692, 200, -50, c.name);
    EXPECT_EQ(p.rulings[0].fillFromPage, c.fromPage);
  }
}

// Paintings that show mixed with what lies beneath them are marked: in a blend mode other than
// Normal, under a soft mask, or inside a transparency group laid on the page in a blend mode or
// at an opacity below 1, until the state or the group ends, whatever state the group's content
// sets. A form that is no group, or a group laid on normally, marks nothing. A device that
// composes groups and soft masks (RGB) captures what they show as an image region instead,
// and none of their paintings, but for an isolated group laid on normally, whose paintings
// show as painted but for its own blend modes; one that draws them as they stand (monochrome)
// captures the paintings, marked.
TEST_F(CaptureTest, PaintingsMixedWithWhatLiesBeneathAreMarked) {
  const std::string resources =
      "<< /ExtGState << /M << /BM /Multiply >> /N << /BM /Normal /ca 1 >> /H << /ca 0.5 >> "
      "/S << /SMask << /S /Luminosity /G 1 0 R >> >> /X << /SMask /None >> >> "
      "/XObject << /G 2 0 R /F 3 0 R /I 4 0 R >> >>";
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 600 600]";
  const std::map<int, std::string> objects = {
      {1, streamText(form + " /Group << /S /Transparency >>", "1 g 0 0 600 600 re f")},
      {2, streamText(form + " /Group << /S /Transparency >> /Resources << /ExtGState << /N << "
                            "/BM /Normal /ca 1 >> >> >>",
                     "/N gs 0 0 1 rg 10 10 50 50 re f")},
      {3, streamText(form, "0 0 1 rg 10 10 50 50 re f")},
      {4, streamText(form + " /Group << /S /Transparency /I true >> /Resources << /ExtGState << "
                            "/M << /BM /Multiply >> /N << /BM /Normal >> >> >>",
                     "/M gs 1 0 1 rg 10 10 50 50 re f /N gs 0 0 1 rg 100 100 50 50 re f")}};
  const struct {
    const char *name;
    const char *content;
    std::vector<bool> composed; // the records' marks where groups and masks are composed
    std::size_t regions;
    std::vector<bool> drawn; // where they are drawn as they stand
  } cases[] = {
      {"normal", "0 0 1 rg 10 10 50 50 re f", {false}, 0, {false}},
      {"multiply", "q /M gs 10 10 50 50 re f Q 10 10 50 50 re f", {true, false}, 0, {true, false}},
      {"soft mask", "/S gs 10 10 50 50 re f /X gs 10 10 50 50 re f", {false}, 1, {true, false}},
      {"group in multiply", "q /M gs /G Do Q /G Do", {false}, 1, {true, false}},
      {"group at half opacity", "q /H gs /G Do Q", {}, 1, {true}},
      {"form in multiply", "q /M gs /F Do Q", {true}, 0, {true}},
      {"half opacity alone", "/H gs 10 10 50 50 re f", {false}, 0, {false}},
      // Composed for the blend mode inside it, and painted as it stands.
      {"isolated group in normal, multiply inside", "/I Do", {true, false}, 0, {true, false}},
      {"isolated group at half opacity, multiply inside", "/H gs /I Do", {}, 1, {true, true}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (SplashPixelFormat format : {kPixelRgb8, kPixelMono1}) {
      pixelFormat = format;
      Pass p = run(c.content, RunOptions(), resources, objects);
      std::vector<bool> blended;
      for (const PathCaptureRecord &r : p.records) {
        blended.push_back(r.blended);
      }
      if (format == kPixelRgb8) {
        EXPECT_EQ(blended, c.composed);
        EXPECT_EQ(p.regions, c.regions);
      } else {
        EXPECT_EQ(blended, c.drawn);
      }
    }
  }
}

TEST_F(CaptureTest, PagePainted) {
  struct Case {
    const char *content;
    int painted;
  } cases[] = {
      {"", 0}, {"10 10 200 100 re W n", 0}, {"0 0 m S", 0}, {"0 0 m 5 5 l S", 1},
      {"1 1 1 rg 0 0 5 5 re f", 1}, {"q 0 0 5 5 re f Q", 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(run(c.content).pagePainted, c.painted) << c.content;
  }
}

const char kRadialResources[] =
    "<< /Shading << /Sh0 << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [300 400 0 300 400 100]"
    " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >>";

TEST_F(CaptureTest, RadialShadingRings) {
  Pass p = run("/Sh0 sh", RunOptions(), kRadialResources);
  if (p.records.empty() && p.pagePainted == 0) {
    GTEST_SKIP() << "the interpreter's shading operator does not paint yet (shading fills not "
                    "merged)";
  }
  ASSERT_EQ(p.records.size(), 1u);
  const PathCaptureRecord &r = p.records[0];
  EXPECT_EQ(r.source, kSourceShading);
  EXPECT_EQ(r.paintKind, kPaintEvenOddFill);
  ASSERT_GE(r.segmentGroups.size(), 2u);
  // One group per ring, numbering on; every ring's segments in one colour, the ring's fill.
  // A ring is two closed circles of one step count; the first circle has radius 0, so its
  // closing line (back onto the same point) is not added and the first ring has one segment
  // less than the others.
  const size_t ringSize = r.segmentGroups[1].size();
  EXPECT_EQ(ringSize % 2, 0u);
  int next = 1;
  for (const std::set<int> group : r.segmentGroups) {
    ASSERT_FALSE(group.empty());
    EXPECT_EQ(*group.begin(), next);
    EXPECT_EQ(*group.rbegin(), next + static_cast<int>(group.size()) - 1);
    EXPECT_EQ(group.size(), next == 1 ? ringSize - 1 : ringSize) << "ring from " << next;
    const PathCaptureSegment &first = r.segments[static_cast<size_t>(next - 1)];
    for (int i : group) {
      const PathCaptureSegment &seg = r.segments[static_cast<size_t>(i - 1)];
      EXPECT_EQ(seg.kind, kSegmentLine);
      EXPECT_EQ((std::array<int, 3>{seg.red, seg.green, seg.blue}),
                (std::array<int, 3>{first.red, first.green, first.blue}));
    }
    next += static_cast<int>(group.size());
  }
  EXPECT_EQ(next - 1, static_cast<int>(r.segments.size()));
  // The record's colour is the last ring's fill; the rings run from red towards blue.
  const PathCaptureSegment &last = r.segments.back();
  EXPECT_EQ((std::array<int, 3>{r.red, r.green, r.blue}),
            (std::array<int, 3>{last.red, last.green, last.blue}));
  EXPECT_GT(r.segments.front().red, r.segments.front().blue);
  EXPECT_GT(last.blue, last.red);

  noCapture = true;
  p = run("/Sh0 sh", RunOptions(), kRadialResources);
  EXPECT_TRUE(p.records.empty());
  EXPECT_EQ(p.pagePainted, 1);
  EXPECT_NEAR(p.scale, 0.72, 1e-15);
}

// The area one segment set of lines encloses, in square points: the polygon through the
// segments' ends, closed back to the first start.
double setArea(const PathCaptureRecord &r, const std::set<int> &set) {
  double twice = 0;
  double firstX = 0, firstY = 0, lastX = 0, lastY = 0;
  bool first = true;
  for (int n : set) {
    const PathCaptureSegment &s = r.segments[static_cast<size_t>(n - 1)];
    if (first) {
      firstX = s.x0, firstY = s.y0;
      first = false;
    }
    twice += s.x0 * s.y1 - s.x1 * s.y0;
    lastX = s.x1, lastY = s.y1;
  }
  twice += lastX * firstY - firstX * lastY;
  return std::fabs(twice) / 2;
}

std::string bytesOf(const std::vector<int> &values) {
  return std::string(values.begin(), values.end());
}

// The pieces of a shading painted piece by piece keep all their sides when a rectangle path
// came before the shading ("re f" then "sh", or a shading pattern filling "re"): their areas
// add up to the shading's, while the rectangle tests still run for them.
TEST_F(CaptureTest, ShadingPiecesAfterARectangleKeepTheirSides) {
  const std::string resources =
      "<< /Shading << /L 1 0 R /T 2 0 R /F 3 0 R >> /Pattern << /P 4 0 R >> >>";
  const std::map<int, std::string> objects = {
      // A lattice of two rows of two vertices over (100, 100)-(200, 200), one grey: two
      // triangles, the second starting with the diagonal and then a level side.
      {1, streamText("/ShadingType 5 /ColorSpace /DeviceGray /VerticesPerRow 2"
                     " /BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 255 0 255 0 1]",
                     bytesOf({100, 100, 128, 200, 100, 128, 100, 200, 128, 200, 200, 128}))},
      // One triangle whose first side is upright.
      {2, streamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8"
                     " /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                     bytesOf({0, 100, 100, 128, 0, 100, 200, 128, 0, 200, 100, 128}))},
      // A function-based shading turned by a quarter turn over (100, 100)-(200, 200): four
      // squares, each starting with an upright side.
      {3, "<< /ShadingType 1 /ColorSpace /DeviceGray /Matrix [0 100 -100 0 200 100]"
          " /Function << /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N 1 >> >>"},
      {4, "<< /PatternType 2 /Shading 1 0 R >>"},
  };
  const struct {
    const char *content;
    size_t pieces;
    double area;
  } cases[] = {
      {"0 0 5 5 re f /L sh", 2, 10000},
      {"0 0 5 5 re f /T sh", 1, 5000},
      {"0 0 5 5 re f /F sh", 4, 10000},
      {"/Pattern cs /P scn 0 0 612 792 re f", 2, 10000},
  };
  for (const auto &c : cases) {
    Pass p = run(c.content, RunOptions(), resources, objects);
    const PathCaptureRecord *pieces = nullptr;
    for (const PathCaptureRecord &r : p.records) {
      if (r.shadingPieces) {
        pieces = &r;
      }
    }
    ASSERT_NE(pieces, nullptr) << c.content;
    ASSERT_EQ(pieces->segmentGroups.size(), c.pieces) << c.content;
    double area = 0;
    for (const std::set<int> set : pieces->segmentGroups) {
      const double a = setArea(*pieces, set);
      EXPECT_GT(a, 100) << c.content;
      area += a;
    }
    EXPECT_NEAR(area, c.area, 1e-6) << c.content;
  }
}

// Direct calls with a state and path of our own: the cases the interpreter does not produce.
class DirectCaptureTest : public testing::Test {
protected:
  void SetUp() override {
    const PageRect box = {0, 0, 612, 792};
    state = std::make_unique<GfxGraphicsState>(100, 100, &box, 0, true);
    dev = std::make_unique<SplashOutputDev>(kPixelRgb8, 1, false, kWhite, true, true);
    dev->openPage(1, state.get());
    dev->setBaseMatrix(state->ctm);
    dev->captureGraphics = 1;
    state->capturePaint = 1;
    config->lastPathWasRect = 1;
    // Fill blue, stroke red.
    state->replaceFillSpace(new GfxDeviceRGBColorSpace());
    state->replaceStrokeSpace(new GfxDeviceRGBColorSpace());
    state->fillColor.c[2] = 65536;
    state->strokeColor.c[0] = 65536;
    dev->syncAllState(state.get());
  }

  void rectangle(double x, double y, double w, double h) {
    state->moveTo(x, y);
    state->lineTo(x + w, y);
    state->lineTo(x + w, y + h);
    state->lineTo(x, y + h);
    state->closePath();
  }

  CaptureConfig config;
  std::unique_ptr<GfxGraphicsState> state;
  std::unique_ptr<SplashOutputDev> dev;
};

TEST_F(DirectCaptureTest, NoPaintKindIsStrokeForTheRecordButFillForTheRulingColour) {
  state->paintKind = kPaintNone;
  rectangle(10, 10, 200, 100);
  PathCaptureRecord record;
  dev->strokePathCapture(state.get(), &record);
  ASSERT_EQ(config->rulingList.size(), 1u);
  const RulingRecord &r = config->rulingList[0];
  EXPECT_EQ(r.kind, kRulingBox);
  EXPECT_EQ((std::array<int, 3>{r.borderRed, r.borderGreen, r.borderBlue}),
            (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ((std::array<int, 3>{record.red, record.green, record.blue}),
            (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(record.paintKind, kPaintNone);
  EXPECT_EQ(record.source, kSourcePaint);
}

TEST_F(DirectCaptureTest, ShadingColoursAndSource) {
  state->paintKind = kPaintEvenOddFill;
  state->inShading = 1;
  config->lastPathWasRect = 0;
  PathCaptureRecord record;
  state->moveTo(0, 0);
  state->lineTo(72, 0);
  state->lineTo(72, 72);
  state->closePath();
  dev->fillPathEvenOddCapture(state.get(), &record);
  state->resetPath();
  state->moveTo(100, 100);
  state->lineTo(172, 100);
  state->closePath();
  dev->fillPathEvenOddCapture(state.get(), &record);
  EXPECT_EQ(record.source, kSourceShading);
  EXPECT_EQ(record.paintKind, kPaintEvenOddFill);
  ASSERT_EQ(record.segments.size(), 5u);
  for (const PathCaptureSegment &s : record.segments) {
    EXPECT_EQ((std::array<int, 3>{s.red, s.green, s.blue}), (std::array<int, 3>{0, 0, 255}));
  }
  // One group per call, numbering on.
  EXPECT_EQ(record.segmentGroups, (std::vector<SegmentSet>{{1, 2, 3}, {4, 5}}));
  EXPECT_EQ(state->capturePaint, 1);
}

TEST_F(DirectCaptureTest, InterpreterSegmentsSourceAddsNothing) {
  state->paintKind = kPaintEvenOddFill;
  state->inShading = 1;
  config->lastPathWasRect = 0;
  PathCaptureRecord record;
  record.source = kSourceInterpreterSegments;
  rectangle(0, 0, 72, 72);
  dev->fillPathCapture(state.get(), &record);
  EXPECT_TRUE(record.segments.empty());
  EXPECT_TRUE(record.segmentGroups.empty());
  EXPECT_EQ(record.source, kSourceInterpreterSegments);
  EXPECT_EQ(record.paintKind, kPaintEvenOddFill);
  EXPECT_EQ(record.blue, 255);
  EXPECT_EQ(record.red, 0);
  // The stripes of a shading are rectangles, but no rulings.
  EXPECT_TRUE(config->rulingList.empty());
  state->inShading = 0;
  PathCaptureRecord painted;
  dev->fillPathCapture(state.get(), &painted);
  EXPECT_EQ(config->rulingList.size(), 1u);
}

TEST_F(DirectCaptureTest, EmptyPathStillFinishesTheRecord) {
  state->paintKind = kPaintFill;
  state->lineWidth = 2.5;
  PathCaptureRecord record;
  dev->fillPathCapture(state.get(), &record);
  EXPECT_EQ(record.segmentGroups, (std::vector<SegmentSet>{{}}));
  EXPECT_EQ(record.lineWidth, 2.5);
  EXPECT_EQ(record.paintKind, kPaintFill);
  EXPECT_EQ(record.source, kSourcePaint);
  EXPECT_EQ(record.blue, 255);
  EXPECT_EQ(dev->pagePainted, 1);
}

TEST_F(DirectCaptureTest, NonFiniteCoordinatesAreNeitherPaintedNorCaptured) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *what;
    double ctm[6];
    double x;
  } cases[] = {
      {"overflow", {1e10, 0, 0, 1e10, 0, 0}, 1e300},
      {"infinite translation", {1, 0, 0, 1, inf, 0}, 10},
      {"not a number", {1, 0, 0, 1, nan, 0}, 10},
  };
  for (const Case &c : cases) {
    config->rulingList.clear();
    for (int i = 0; i < 6; ++i) {
      state->ctm[i] = c.ctm[i];
    }
    state->resetPath();
    state->paintKind = kPaintFill;
    state->capturePaint = 1;
    rectangle(c.x, 10, 200, 100);
    PathCaptureRecord record;
    dev->currentRaster()->resetChangedRegion();
    dev->fillPathCapture(state.get(), &record);
    EXPECT_EQ(state->capturePaint, 0) << c.what;
    EXPECT_TRUE(config->rulingList.empty()) << c.what;
    EXPECT_TRUE(record.segments.empty()) << c.what;
    EXPECT_EQ(record.source, kSourceUnset) << c.what;
    int x0, y0, x1, y1;
    dev->changedRegion(&x0, &y0, &x1, &y1);
    EXPECT_LT(x1, x0) << c.what;
    // A clip with such a path leaves the clip alone and keeps capturePaint.
    state->capturePaint = 1;
    dev->clipPath(state.get());
    EXPECT_EQ(state->capturePaint, 1) << c.what;
    std::unique_ptr<SplashVectorPath> none(dev->buildDevicePath(state.get(), state->path));
    EXPECT_EQ(none, nullptr) << c.what;
  }
}

TEST_F(DirectCaptureTest, WithoutConfigurationNothingIsCaptured) {
  GlobalConfig *saved = globalConfig;
  globalConfig = nullptr;
  state->paintKind = kPaintStroke;
  rectangle(10, 10, 200, 100);
  PathCaptureRecord record;
  dev->strokePathCapture(state.get(), &record);
  globalConfig = saved;
  EXPECT_TRUE(record.segments.empty());
  EXPECT_EQ(record.source, kSourceUnset);
  EXPECT_EQ(record.red, 255);
  EXPECT_TRUE(config->rulingList.empty());
  EXPECT_EQ(dev->pagePainted, 1);
  unsigned char c[4] = {9, 9, 9, 9};
  dev->currentPixmap()->pixelAt(100, static_cast<int>(1100 - 10 * 100.0 / 72), c);
  EXPECT_EQ(c[0], 255);
  EXPECT_EQ(c[1], 0);
}

TEST_F(DirectCaptureTest, DevicePathKeepsCapturePaintAndTheRecordUntouched) {
  state->paintKind = kPaintStroke;
  state->lineWidth = 10;
  state->moveTo(0, 0);
  state->lineTo(100, 0);
  std::unique_ptr<SplashVectorPath> path(dev->buildDevicePath(state.get(), state->path));
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->length(), 2);
  EXPECT_NEAR(path->pointAt(1).x, 100 * 100.0 / 72, 1e-9);
  EXPECT_NEAR(path->pointAt(1).y, 1100, 1e-9);
  EXPECT_EQ(state->capturePaint, 1);
  PathCaptureRecord record;
  std::unique_ptr<SplashVectorPath> captured(
      dev->buildCapturedPath(state.get(), state->path, &record));
  EXPECT_EQ(state->capturePaint, 1);
  EXPECT_EQ(record.paintKind, kPaintStroke);
  EXPECT_EQ(record.source, kSourcePaint);
  EXPECT_EQ(record.segments.size(), 1u);
}

// The path after two inline images is captured, whatever filter they use and however much white
// space stands before their "EI" (their decoders may read beyond their data).
TEST_F(CaptureTest, PathAfterInlineImagesOfEveryFilter) {
  std::vector<std::string> lost = inlineImageCasesLost([this](const std::string &image) {
    Pass p = run("q 50 0 0 30 0 0 cm " + image + " " + image + " Q 10 10 m 200 100 l S");
    return p.records.size() == 1 && p.messages.empty();
  });
  EXPECT_EQ(lost, std::vector<std::string>{});
}

} // namespace
