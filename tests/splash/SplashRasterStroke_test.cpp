// Strokes: hairlines, outlines with caps and joins, dashes, and hostile sizes. Expected pixels
// come from the geometry of the pieces each stroke is made of.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "splash/SplashRaster.h"
#include "splash/SplashVectorPath.h"
#include "splash/support/SplashTestSupport.h"

using splashtest::blackOver;
using splashtest::Canvas;
using splashtest::coverageCounts;
using splashtest::polyline;
using splashtest::Pt;

namespace {

// Strokes paths on small white canvases and compares the pixels read back with expectations worked
// out apart from the rasteriser. One table of wide strokes serves two tests: the first strokes the
// path and counts how many pieces cover a pixel, the second asks for the outline as a path, checks
// how its subpaths turn and fills it once. Thin and dashed lines are compared as runs of columns,
// and extreme sizes mostly by result code. State is set on the raster before the stroke call, and
// a fresh canvas for each table case keeps cases from affecting one another.
constexpr int kW = 64, kH = 64;

std::vector<Pt> rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// One stroke and the polygons it should be made of. An opacity below 1 makes overlaps visible,
// because a pixel under two pieces gets two coats and ends darker than under one. At opacity 1
// both look the same, so the join cases use 0.5.
struct StrokeCase {
  const char *name;
  std::vector<Pt> pts;
  bool closed;
  double width;
  int cap, join;
  double miterLimit;
  double alpha;
  std::vector<std::vector<Pt>> pieces; // each painted once
  // An empty dash list means a solid line. Both dash members have defaults so that table rows
  // without dashes can stop at the pieces.
  std::vector<double> dash = {};
  double phase = 0;
};

// Wide strokes and the pieces they are made of.
const std::vector<StrokeCase> &wideStrokes() {
  // The pieces follow from half the width. Width 2.8 about y = 20.5 spans 20.5 - 1.4 = 19.1 to
  // 21.9, and projecting caps move the ends out by the same 1.4, from 10.25 to 8.85 and from 50.75
  // to 52.15. At a right angle the miter is 1.414 times the line width, so a limit of 10 keeps it
  // while 1.4 falls just short and gives the bevel triangle. The table is static, so the reference
  // returned stays valid for both tests.
  static const std::vector<StrokeCase> cases = {
      {"width 1.01 takes the outline",
       {{10.5, 20.5}, {30.5, 20.5}},
       false,
       1.01,
       kCapButt,
       kJoinMiter,
       10,
       1.0,
       {rect(10.5, 19.995, 30.5, 21.005)}},
      {"butt caps",
       {{10.25, 20.5}, {50.75, 20.5}},
       false,
       2.8,
       kCapButt,
       kJoinMiter,
       10,
       1.0,
       {rect(10.25, 19.1, 50.75, 21.9)}},
      {"projecting caps",
       {{10.25, 20.5}, {50.75, 20.5}},
       false,
       2.8,
       kCapProjecting,
       kJoinMiter,
       10,
       1.0,
       {rect(8.85, 19.1, 52.15, 21.9)}},
      {"round caps on a zero-length edge: the flattened disc",
       {{20.5, 20.5}, {20.5, 20.5}},
       false,
       4,
       kCapRound,
       kJoinMiter,
       10,
       1.0,
       {{{18.5, 20.5}, {20.5, 18.5}, {22.5, 20.5}, {20.5, 22.5}}}},
      {"miter join at a right angle",
       {{10.5, 40.5}, {40.5, 40.5}, {40.5, 10.5}},
       false,
       6,
       kCapButt,
       kJoinMiter,
       10,
       0.5,
       {rect(10.5, 37.5, 40.5, 43.5),
        rect(37.5, 10.5, 43.5, 40.5),
        {{40.5, 40.5}, {40.5, 43.5}, {43.5, 43.5}, {43.5, 40.5}}}},
      {"miter over its limit draws the bevel",
       {{10.5, 40.5}, {40.5, 40.5}, {40.5, 10.5}},
       false,
       6,
       kCapButt,
       kJoinMiter,
       1.4,
       0.5,
       {rect(10.5, 37.5, 40.5, 43.5),
        rect(37.5, 10.5, 43.5, 40.5),
        {{40.5, 40.5}, {40.5, 43.5}, {43.5, 40.5}}}},
      {"bevel join",
       {{10.5, 40.5}, {40.5, 40.5}, {40.5, 10.5}},
       false,
       6,
       kCapButt,
       kJoinBevel,
       10,
       0.5,
       {rect(10.5, 37.5, 40.5, 43.5),
        rect(37.5, 10.5, 43.5, 40.5),
        {{40.5, 40.5}, {40.5, 43.5}, {43.5, 40.5}}}},
      {"round join",
       {{10.5, 40.5}, {40.5, 40.5}, {40.5, 10.5}},
       false,
       6,
       kCapButt,
       kJoinRound,
       10,
       0.5,
       {rect(10.5, 37.5, 40.5, 43.5),
        rect(37.5, 10.5, 43.5, 40.5),
        {{37.5, 40.5}, {40.5, 37.5}, {43.5, 40.5}, {40.5, 43.5}}}},
      {"collinear edges draw no join",
       {{10.5, 20.5}, {30.5, 20.5}, {50.5, 20.5}},
       false,
       3,
       kCapButt,
       kJoinMiter,
       10,
       0.5,
       {rect(10.5, 19, 30.5, 22), rect(30.5, 19, 50.5, 22)}},
      {"closed square: every corner joined, the first with the last edge",
       {{10.5, 10.5}, {30.5, 10.5}, {30.5, 30.5}, {10.5, 30.5}},
       true,
       4,
       kCapButt,
       kJoinMiter,
       10,
       0.5,
       {rect(10.5, 8.5, 30.5, 12.5), rect(28.5, 10.5, 32.5, 30.5), rect(10.5, 28.5, 30.5, 32.5),
        rect(8.5, 10.5, 12.5, 30.5), rect(8.5, 8.5, 10.5, 10.5), rect(30.5, 8.5, 32.5, 10.5),
        rect(30.5, 30.5, 32.5, 32.5), rect(8.5, 30.5, 10.5, 32.5)}},
      // Dash 35 10 around the same square (perimeter 80): on 0..35, off, on 45..80. The last
      // piece runs into the start point, which lies on a dash, so the wrap is joined: the
      // first piece gets no cap, the last no cap, and the corner its outer miter.
      {"closed dashed square joined where it wraps",
       {{10.5, 10.5}, {30.5, 10.5}, {30.5, 30.5}, {10.5, 30.5}},
       true,
       4,
       kCapProjecting,
       kJoinMiter,
       10,
       0.5,
       {rect(10.5, 8.5, 30.5, 12.5), rect(8.5, 8.5, 10.5, 10.5), rect(28.5, 10.5, 32.5, 27.5),
        rect(30.5, 8.5, 32.5, 10.5), rect(10.5, 28.5, 27.5, 32.5), rect(8.5, 10.5, 12.5, 30.5),
        rect(8.5, 30.5, 10.5, 32.5)},
       {35, 10},
       0},
      // Dash 20 10 from phase 25: off 0..5, on 5..25, 35..55, 65..80. The start point lies in
      // a gap, so the first and the last piece keep their caps.
      {"closed dashed square starting in a gap keeps its caps",
       {{10.5, 10.5}, {30.5, 10.5}, {30.5, 30.5}, {10.5, 30.5}},
       true,
       4,
       kCapProjecting,
       kJoinMiter,
       10,
       0.5,
       {rect(13.5, 8.5, 30.5, 12.5), rect(28.5, 10.5, 32.5, 17.5), rect(30.5, 8.5, 32.5, 10.5),
        rect(28.5, 23.5, 32.5, 30.5), rect(13.5, 28.5, 30.5, 32.5), rect(30.5, 30.5, 32.5, 32.5),
        rect(8.5, 8.5, 12.5, 27.5)},
       {20, 10},
       25},
  };
  return cases;
}

// Puts the stroke settings of a case on the raster; it must run before stroking or asking for the
// outline. For a solid case the dash count is 0 and the data pointer may be null.
void setStrokeState(SplashRaster *raster, const StrokeCase &k) {
  raster->setLineWidth(k.width);
  raster->setLineCap(k.cap);
  raster->setLineJoin(k.join);
  raster->setMiterLimit(k.miterLimit);
  raster->setStrokeAlpha(k.alpha);
  raster->setLineDash(k.dash.data(), static_cast<int>(k.dash.size()), k.phase);
}

// Strokes the path directly and expects a pixel under n pieces to carry n coats of black. At
// opacity 0.5 one coat takes white from 255 to 127 and a second goes darker still, so a piece that
// is missing, doubled or merged with its neighbour changes the value.
TEST(SplashRasterStrokeTest, OutlinePiecesAreFilledOneByOne) {
  for (const StrokeCase &k : wideStrokes()) {
    Canvas c(kW, kH);
    setStrokeState(c.raster.get(), k);
    std::unique_ptr<SplashVectorPath> path(polyline(k.pts, k.closed));
    // A failed ASSERT leaves the whole test, so the remaining cases do not run; the case name
    // tells which one stopped it.
    ASSERT_EQ(c.raster->strokeVectorPath(path.get()), kSplashOk) << k.name;
    std::vector<int> counts = coverageCounts(k.pieces, kW, kH);
    int mismatches = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // The counts are stored row by row, hence y * kW + x. Black on white keeps the three
        // channels equal, so reading one of them is enough.
        const int want = blackOver(255, counts[y * kW + x], k.alpha);
        const int got = c.rgb(x, y)[0];
        // The counter goes up only when the values differ, because && stops early. The first four
        // bad pixels are reported one by one and the check after the loops gives the total, which
        // keeps a badly wrong stroke from flooding the log.
        if (got != want && ++mismatches < 5) {
          ADD_FAILURE() << k.name << ": pixel " << x << "," << y << " is " << got << ", want "
                        << want;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << k.name;
  }
}

// Twice the signed area of each subpath of a path of lines; false when the path holds a curve
// or an arc, or a subpath that is not closed.
bool subpathAreas(const SplashVectorPath *path, std::vector<double> *areas) {
  areas->clear();
  // x0, y0 hold the start of the current subpath and px, py the point before the current one,
  // which is what the sum of cross products needs.
  double area = 0, x0 = 0, y0 = 0, px = 0, py = 0;
  for (int i = 0; i < path->length(); ++i) {
    const unsigned char f = path->flagsAt(i);
    const SplashPathPoint &p = path->pointAt(i);
    // Control points are not corners, so the polygon formula would give a meaningless area. The
    // list may be partly filled on a false return and should not be used then.
    if (f & (kPointCurve | kPointArcCW)) {
      return false;
    }
    if (f & kPointFirst) {
      area = 0;
      x0 = px = p.x;
      y0 = py = p.y;
    } else {
      // Adds the cross product of the previous and the current point. For (0,0), (2,0), (2,2),
      // (0,2) the terms are 0, 4 and 4 and the closing term is 0: 8, twice the area of 4, and
      // positive for this direction of turning.
      area += px * p.y - p.x * py;
      px = p.x;
      py = p.y;
    }
    // This is not an else branch: a subpath of one point is first and last at once and must still
    // be recorded, with area 0.
    if (f & kPointLast) {
      if (!(f & kPointClosed)) {
        return false;
      }
      // Adds the edge back to the start. When the last point already repeats the first, this term
      // is 0, so both ways of closing give the same area.
      areas->push_back(area + px * y0 - x0 * py);
    }
  }
  return true;
}

// Needs one common direction because under the non-zero rule two overlapping pieces turned
// opposite ways would sum to 1 - 1 = 0 and leave a hole where they meet.
TEST(SplashRasterStrokeTest, OutlinePathIsTheUnionOfThePieces) {
  // Filled once with the non-zero rule, the outline paints every pixel a piece paints, once,
  // and nothing else: its pieces are closed polygons all turned the same way.
  for (const StrokeCase &k : wideStrokes()) {
    Canvas c(kW, kH);
    setStrokeState(c.raster.get(), k);
    std::unique_ptr<SplashVectorPath> path(polyline(k.pts, k.closed));
    std::unique_ptr<SplashVectorPath> outline(c.raster->strokeOutlinePath(path.get()));
    ASSERT_TRUE(outline) << k.name;
    std::vector<double> areas;
    ASSERT_TRUE(subpathAreas(outline.get(), &areas)) << k.name;
    // Without this check an outline with no subpaths would pass the loop below without testing
    // anything.
    ASSERT_FALSE(areas.empty()) << k.name;
    for (double a : areas) {
      // A strict comparison, so pieces of no area are rejected along with those turned the other
      // way.
      EXPECT_GT(a, 0) << k.name;
    }
    c.setFill(0, 0, 0);
    // The false argument selects the non-zero rule. The opacity of the case was set for strokes
    // only, so this fill paints solid black.
    ASSERT_EQ(c.raster->fillVectorPath(outline.get(), false), kSplashOk) << k.name;
    std::vector<int> counts = coverageCounts(k.pieces, kW, kH);
    int mismatches = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // However many pieces overlap, one fill gives one coat, so a count of 1 and a count of 3
        // both expect 0.
        const int want = counts[y * kW + x] > 0 ? 0 : 255;
        const int got = c.rgb(x, y)[0];
        if (got != want && ++mismatches < 5) {
          ADD_FAILURE() << k.name << ": pixel " << x << "," << y << " is " << got << ", want "
                        << want;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << k.name;
  }
}

TEST(SplashRasterStrokeTest, OutlinePathOfThinAndHostileStrokes) {
  // A stroke narrower than a pixel is outlined a pixel wide.
  {
    Canvas c(kW, kH);
    c.raster->setLineWidth(0);
    std::unique_ptr<SplashVectorPath> path(polyline({{10.5, 20.5}, {30.5, 20.5}}, false));
    std::unique_ptr<SplashVectorPath> outline(c.raster->strokeOutlinePath(path.get()));
    ASSERT_TRUE(outline);
    c.setFill(0, 0, 0);
    ASSERT_EQ(c.raster->fillVectorPath(outline.get(), false), kSplashOk);
    // Width 0 becomes 1, half a pixel to each side of y = 20.5, which gives the strip from 20 to
    // 21.
    std::vector<int> counts = coverageCounts({rect(10.5, 20, 30.5, 21)}, kW, kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        EXPECT_EQ(c.rgb(x, y)[0], counts[y * kW + x] > 0 ? 0 : 255) << x << "," << y;
      }
    }
  }
  // An empty path has an empty outline.
  {
    Canvas c(kW, kH);
    SplashVectorPath empty;
    std::unique_ptr<SplashVectorPath> outline(c.raster->strokeOutlinePath(&empty));
    ASSERT_TRUE(outline);
    // An empty outline is a real path of length 0, whereas a refused one is a null pointer.
    // Callers can tell the two apart.
    EXPECT_EQ(outline->length(), 0);
  }
  // An outline of more points than the limit is refused: 300,000 edges of a zigzag in the
  // picture, five points each.
  {
    Canvas c(kW, kH);
    c.raster->setLineWidth(3);
    std::vector<Pt> zigzag;
    // The loop includes 300000, giving 300,001 points and so 300,000 edges, or 1,500,000 outline
    // points. x switches between 10.5 and 30.5 at each step, so no two neighbouring points
    // coincide and no edge has zero length.
    for (int i = 0; i <= 300000; ++i) {
      zigzag.push_back({10.5 + (i % 2) * 20, 10.5 + (i % 3)});
    }
    std::unique_ptr<SplashVectorPath> path(polyline(zigzag, false));
    std::unique_ptr<SplashVectorPath> outline(c.raster->strokeOutlinePath(path.get()));
    EXPECT_FALSE(outline);
  }
}

// An open line and the columns it paints. Both ends of a run are included, so {10, 30} stands for
// 31 columns.
struct PixelRowCase {
  const char *name;
  std::vector<Pt> pts;
  double width;
  std::vector<double> dash;
  double phase;
  int row;
  std::vector<std::pair<int, int>> runs; // painted column runs of that row; nothing else
};

TEST(SplashRasterStrokeTest, HairlinesAndDashes) {
  // The runs follow from the phase taken modulo the period. Dash 3 2 has period 5, and phase 7
  // leaves 2, so one unit of the first dash remains: on from 10.5 to 11.5, off to 13.5, on to
  // 16.5. A pixel that is merely touched counts, which gives columns 10 to 11 and 13 to 16 and a
  // single blank column for a gap of 2. Phase -3 wraps to the same 2.
  const PixelRowCase cases[] = {
      {"shallow hairline", {{0.2, 0.2}, {10.7, 0.9}}, 0.5, {}, 0, 0, {{0, 10}}},
      {"width 1.0 is a hairline", {{10.5, 20.5}, {30.5, 20.5}}, 1.0, {}, 0, 20, {{10, 30}}},
      // 4/3 in single precision under a scale of 0.75: its edges a hair past the row's.
      {"a pixel up to rounding is a hairline",
       {{10.5, 20.5}, {30.5, 20.5}},
       1.33333337 * 0.75,
       {},
       0,
       20,
       {{10, 30}}},
      {"a thousandth over a pixel is outlined", {{10.5, 20.5}, {30.5, 20.5}}, 1.001, {}, 0, 20,
       {{10, 30}}},
      {"dash 3 2 from phase 7",
       {{10.5, 5.5}, {30.5, 5.5}},
       0,
       {3, 2},
       7,
       5,
       {{10, 11}, {13, 16}, {18, 21}, {23, 26}, {28, 30}}},
      {"negative phase wraps",
       {{10.5, 5.5}, {30.5, 5.5}},
       0,
       {3, 2},
       -3,
       5,
       {{10, 11}, {13, 16}, {18, 21}, {23, 26}, {28, 30}}},
      {"phase of a whole period",
       {{10.5, 5.5}, {20.5, 5.5}},
       0,
       {3, 2},
       5,
       5,
       {{10, 13}, {15, 18}}},
      {"phase at a dash boundary",
       {{10.5, 5.5}, {20.5, 5.5}},
       0,
       {3, 2},
       3,
       5,
       {{12, 15}, {17, 20}}},
      {"odd element count alternates",
       {{10.5, 5.5}, {24.5, 5.5}},
       0,
       {2},
       0,
       5,
       {{10, 12}, {14, 16}, {18, 20}, {22, 24}}},
      {"zero total strokes solid", {{10.5, 5.5}, {20.5, 5.5}}, 0, {0, 0}, 0, 5, {{10, 20}}},
      {"negative element strokes solid", {{10.5, 5.5}, {20.5, 5.5}}, 0, {3, -1}, 0, 5, {{10, 20}}},
      {"infinite element strokes solid",
       {{10.5, 5.5}, {20.5, 5.5}},
       0,
       {3, std::numeric_limits<double>::infinity()},
       0,
       5,
       {{10, 20}}},
      {"NaN phase counts as 0",
       {{10.5, 5.5}, {20.5, 5.5}},
       0,
       {3, 2},
       std::numeric_limits<double>::quiet_NaN(),
       5,
       {{10, 13}, {15, 18}}},
      {"dashes finer than pixels stroke solid",
       {{10.5, 5.5}, {40.5, 5.5}},
       0,
       {1e-9, 1e-9},
       0,
       5,
       {{10, 40}}},
      {"dashed outline",
       {{10.5, 20.5}, {60.5, 20.5}},
       3,
       {6, 4},
       0,
       20,
       {{10, 16}, {20, 26}, {30, 36}, {40, 46}, {50, 56}}},
      {"long dashed line mostly outside keeps its phase",
       {{-5000.5, 30.5}, {5000.5, 30.5}},
       0,
       {3, 2},
       0,
       30,
       // On from -5000.5 + 5k to -5000.5 + 5k + 3: from -0.5 + 5j to 2.5 + 5j.
       {{0, 2},
        {4, 7},
        {9, 12},
        {14, 17},
        {19, 22},
        {24, 27},
        {29, 32},
        {34, 37},
        {39, 42},
        {44, 47},
        {49, 52},
        {54, 57},
        {59, 62}}},
  };
  for (const PixelRowCase &k : cases) {
    Canvas c(kW, kH);
    c.raster->setLineWidth(k.width);
    c.raster->setLineDash(k.dash.data(), static_cast<int>(k.dash.size()), k.phase);
    std::unique_ptr<SplashVectorPath> path(polyline(k.pts, false));
    ASSERT_EQ(c.raster->strokeVectorPath(path.get()), kSplashOk) << k.name;
    std::vector<char> want(kW, 0);
    for (const auto &run : k.runs) {
      for (int x = run.first; x <= run.second; ++x) {
        want[x] = 1;
      }
    }
    // Rows of the stroke: the row itself for hairlines (up to a ten-thousandth of a pixel
    // over 1), else the strips the outline touches.
    int rowTop = k.row, rowBottom = k.row;
    // Width 3 at row 20 runs from 19.0 to 22.0 and touches rows 19 to 22. Width 1.001 runs from
    // 19.9995 to 21.0005, so even that sliver brings in rows 19 and 21. The case of 4/3 times 0.75
    // is about 1.00000003 and stays on one row.
    if (k.width > 1.0001) {
      rowTop = static_cast<int>(std::floor(k.row + 0.5 - k.width / 2));
      rowBottom = static_cast<int>(std::floor(k.row + 0.5 + k.width / 2));
    }
    for (int y = 0; y < kH; ++y) {
      // The rows are built as text so that a failure shows the whole painted pattern beside the
      // expected one. Rows outside the stroke are compared too, which catches stray paint.
      std::string got, exp;
      for (int x = 0; x < kW; ++x) {
        // Only full black counts as painted; a grey pixel would show as a dot and fail where paint
        // is expected.
        got += c.rgb(x, y)[0] == 0 ? '#' : '.';
        exp += (y >= rowTop && y <= rowBottom && want[x]) ? '#' : '.';
      }
      EXPECT_EQ(got, exp) << k.name << ", row " << y;
    }
  }
}

TEST(SplashRasterStrokeTest, HostileSizesStayBounded) {
  {
    Canvas c(100, 20);
    // The line climbs 0.2 over 2e9 pixels, so across the canvas it sits at about y = 5.6 and must
    // stay in row 5.
    std::unique_ptr<SplashVectorPath> line(polyline({{-1e9, 5.5}, {1e9, 5.7}}, false));
    EXPECT_EQ(c.raster->strokeVectorPath(line.get()), kSplashOk);
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 100; ++x) {
        ASSERT_EQ(c.rgb(x, y)[0], y == 5 ? 0 : 255) << x << "," << y;
      }
    }
  }
  for (double width : {0.0, 3.0}) {
    // A dashed line 2e9 pixels long: only its visible part costs work.
    Canvas c(100, 20);
    c.raster->setLineWidth(width);
    const double dash[2] = {1, 3};
    c.raster->setLineDash(dash, 2, 0);
    std::unique_ptr<SplashVectorPath> line(polyline({{-1e9, 10.5}, {1e9, 10.5}}, false));
    EXPECT_EQ(c.raster->strokeVectorPath(line.get()), kSplashOk);
    int painted = 0;
    for (int x = 0; x < 100; ++x) {
      painted += c.rgb(x, 10)[0] == 0;
      if (x >= 4) {
        // One on and three off repeat every 4 pixels, so a pixel must match the one 4 columns
        // before it. This checks the rhythm without fixing where in the period the canvas begins.
        ASSERT_EQ(c.rgb(x, 10)[0], c.rgb(x - 4, 10)[0]) << "period 4 at " << x;
      }
      ASSERT_EQ(c.rgb(x, 0)[0], 255);
    }
    // The 100 columns hold 25 periods. At least one pixel painted and at least one blank in each
    // gives 25 to 75, which rules out both an empty and a solid line.
    EXPECT_GE(painted, 25);
    EXPECT_LE(painted, 75);
  }
  {
    Canvas c(50, 50);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::unique_ptr<SplashVectorPath> bad(polyline({{1, 1}, {nan, 5}, {9, 9}}, false));
    // One NaN coordinate makes the stroke report an empty path although the other points are
    // finite.
    EXPECT_EQ(c.raster->strokeVectorPath(bad.get()), kSplashEmptyPath);
    for (double width : {1e300, std::numeric_limits<double>::infinity(), nan, -5.0, 1e7}) {
      c.raster->setLineWidth(width);
      for (int join : {kJoinMiter, kJoinRound, kJoinBevel}) {
        c.raster->setLineJoin(join);
        // The cap takes the same number as the join, so three pairs of settings run for each
        // width, not all combinations.
        c.raster->setLineCap(join);
        // Products of coordinates near 1e300 overflow a double to infinity. What is asked here is
        // that the call returns with kSplashOk; no pixels are compared.
        std::unique_ptr<SplashVectorPath> p(
            polyline({{-1e300, 3}, {20, 20}, {1e300, 1e300}, {20.5, -7}}, true));
        EXPECT_EQ(c.raster->strokeVectorPath(p.get()), kSplashOk);
      }
    }
    c.raster->setMiterLimit(1e300);
    c.raster->setLineWidth(20);
    // In double precision these elements add up to just 1e300, the two small ones being lost in
    // rounding, and the phase is as large as that sum. The odd count also makes dashes and gaps
    // swap roles on each pass through the list.
    const double dash[3] = {1e-300, 2, 1e300};
    c.raster->setLineDash(dash, 3, 1e300);
    std::unique_ptr<SplashVectorPath> zig(
        polyline({{0, 0}, {49, 1}, {0, 2}, {49, 3}, {0, 4}, {1e8, 5}}, false));
    EXPECT_EQ(c.raster->strokeVectorPath(zig.get()), kSplashOk);
  }
}

} // namespace
