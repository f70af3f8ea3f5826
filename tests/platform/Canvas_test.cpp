#include "platform/Canvas.h"

#include "platform/PngImage.h"

#include "platform/support/PlatformTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using Rgba = PngPixels::Rgba;

// Alpha of each pixel: '#' opaque, '.' transparent, '+' in between; rows top-down.
std::vector<std::string> alphaMap(const PngPixels &png) {
  std::vector<std::string> rows;
  for (int y = 0; y < png.height; ++y) {
    std::string row;
    for (int x = 0; x < png.width; ++x) {
      int a = png.at(x, y).a;
      row += a == 255 ? '#' : a == 0 ? '.' : '+';
    }
    rows.push_back(row);
  }
  return rows;
}

// Moves to the first point and adds lines to the others (on a Canvas or a PathBox).
template <typename Path>
void polyline(Path &path, std::initializer_list<std::pair<double, double>> points) {
  bool first = true;
  for (const auto &p : points) {
    first ? path.moveTo(p.first, p.second) : path.lineTo(p.first, p.second);
    first = false;
  }
}

class CanvasTest : public ::testing::Test {
protected:
  // Writes the canvas and reads the file back with Cairo's reader.
  PngPixels written(const Canvas &canvas) {
    std::string path = scratch / ("c" + std::to_string(count++) + ".png");
    EXPECT_TRUE(canvas.writePng(path));
    PngPixels png = readPng(path);
    EXPECT_TRUE(png.ok);
    EXPECT_TRUE(png.hasAlpha) << "an RGBA file is expected";
    EXPECT_EQ(png.width, canvas.width());
    EXPECT_EQ(png.height, canvas.height());
    return png;
  }

  ScratchDir scratch;
  int count = 0;
};

TEST_F(CanvasTest, Sizes) {
  struct Case {
    int width, height;
    bool ok;
  } cases[] = {
      {1, 1, true},      {60, 80, true},      {14400, 1, true},      {1, 14400, true},
      {0, 5, false},     {5, 0, false},       {-1, 3, false},        {14401, 1, false},
      {1, 14401, false}, {8193, 8192, false}, {14400, 14400, false},
  };
  for (const Case &c : cases) {
    Canvas canvas(c.width, c.height);
    EXPECT_EQ(canvas.ok(), c.ok) << c.width << " x " << c.height;
    if (!c.ok) {
      // Calls on a canvas that was not made do nothing.
      canvas.moveTo(0, 0);
      canvas.lineTo(1, 1);
      canvas.strokePath();
      EXPECT_FALSE(canvas.writePng(scratch / "never.png"));
      EXPECT_FALSE(entryExists(scratch / "never.png"));
    }
  }
}

TEST_F(CanvasTest, StartsTransparent) {
  Canvas canvas(5, 4);
  PngPixels png = written(canvas);
  for (uint32_t v : png.argb) {
    EXPECT_EQ(v, 0u);
  }
}

TEST_F(CanvasTest, OriginAtTheLowerLeft) {
  Canvas canvas(4, 4);
  canvas.setAntialias(false);
  canvas.setFillColor(1, 0, 0, 1);
  // A path dropped by beginPath is not filled.
  polyline(canvas, {{0, 3}, {4, 3}, {4, 4}});
  canvas.beginPath();
  polyline(canvas, {{1, 1}, {3, 1}, {3, 2}, {1, 2}});
  canvas.closePath();
  canvas.fillPath();
  PngPixels png = written(canvas);
  EXPECT_EQ(alphaMap(png), (std::vector<std::string>{"....", "....", ".##.", "...."}));
  EXPECT_EQ(png.at(1, 2), (Rgba{255, 0, 0, 255}));
}

// A blue stroke of width 3 from (20, 20) to (80, 80) with a curve via (80, 100) and
// (20, 100) to (20, 80), page coordinates, drawn into its 60 x 80 box with y flipped.
TEST_F(CanvasTest, StrokedLineAndCurve) {
  Canvas canvas(60, 80);
  auto map = [](double x, double y) { return std::make_pair(x - 20, 100 - y); };
  canvas.setStrokeColor(0, 0, 1, 1);
  canvas.setLineWidth(3);
  auto p0 = map(20, 20), p1 = map(80, 80), c1 = map(80, 100), c2 = map(20, 100), p2 = map(20, 80);
  canvas.moveTo(p0.first, p0.second);
  canvas.lineTo(p1.first, p1.second);
  canvas.curveTo(c1.first, c1.second, c2.first, c2.second, p2.first, p2.second);
  canvas.strokePath();
  PngPixels png = written(canvas);
  EXPECT_EQ(png.at(30, 30), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(png.at(30, 75), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(png.at(30, 4).a, 0);
  EXPECT_EQ(png.at(55, 5).a, 0);
}

// A green triangle (10, 10), (70, 10), (40, 50) of the page in its 60 x 40 box.
TEST_F(CanvasTest, FilledTriangle) {
  Canvas canvas(60, 40);
  canvas.setFillColor(0, 1, 0, 1);
  polyline(canvas, {{0, 40}, {60, 40}, {60, 40}, {30, 0}, {30, 0}, {0, 40}});
  canvas.closePath();
  canvas.fillPath();
  PngPixels png = written(canvas);
  EXPECT_EQ(png.at(30, 5), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(png.at(5, 35).a, 0);
}

TEST_F(CanvasTest, NonZeroWinding) {
  // A five-pointed star drawn in one stroke: its centre is wound twice and filled by the
  // non-zero rule, left empty by the even-odd rule.
  for (bool evenOdd : {false, true}) {
    Canvas star(41, 41);
    star.setAntialias(false);
    star.setFillColor(0, 0, 0, 1);
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 5; ++i) {
      double angle = pi / 2 + (i * 2 % 5) * 2 * pi / 5;
      double x = 20.5 + 19 * std::cos(angle), y = 20.5 + 19 * std::sin(angle);
      i == 0 ? star.moveTo(x, y) : star.lineTo(x, y);
    }
    star.closePath();
    star.fillPath(evenOdd);
    PngPixels png = written(star);
    EXPECT_EQ(png.at(20, 20).a, evenOdd ? 0 : 255);
    EXPECT_EQ(png.at(20, 3).a, 255); // the top point
    EXPECT_EQ(png.at(2, 2).a, 0);
  }
  // The rule is chosen per fill: a later non-zero fill is not even-odd.

  // Squares inside squares: the same direction fills the inner one, the opposite leaves a hole.
  for (bool sameDirection : {true, false}) {
    Canvas canvas(20, 20);
    canvas.setAntialias(false);
    canvas.setFillColor(0, 0, 0, 1);
    polyline(canvas, {{2, 2}, {18, 2}, {18, 18}, {2, 18}});
    canvas.closePath();
    double inner[4][2] = {{7, 7}, {13, 7}, {13, 13}, {7, 13}};
    for (int k = 0; k < 4; ++k) {
      const double *p = inner[sameDirection ? k : (4 - k) % 4];
      k == 0 ? canvas.moveTo(p[0], p[1]) : canvas.lineTo(p[0], p[1]);
    }
    canvas.closePath();
    canvas.fillPath();
    PngPixels squares = written(canvas);
    EXPECT_EQ(squares.at(10, 10).a, sameDirection ? 255 : 0);
    EXPECT_EQ(squares.at(4, 10).a, 255);
  }
}

TEST_F(CanvasTest, ButtCaps) {
  Canvas canvas(30, 20);
  canvas.setAntialias(false);
  canvas.setLineWidth(4);
  canvas.moveTo(10, 10);
  canvas.lineTo(20, 10);
  canvas.strokePath();
  std::vector<std::string> expected(20, std::string(30, '.'));
  for (int row = 8; row <= 11; ++row) {
    expected[row] = std::string(10, '.') + std::string(10, '#') + std::string(10, '.');
  }
  PngPixels png = written(canvas);
  EXPECT_EQ(alphaMap(png), expected);
  EXPECT_EQ(png.at(15, 9), (Rgba{0, 0, 0, 255})); // black until set
}

TEST_F(CanvasTest, MiterJoins) {
  // A right angle: the outer corner is square (neither round nor bevelled).
  Canvas corner(30, 30);
  corner.setAntialias(false);
  corner.setLineWidth(4);
  polyline(corner, {{10, 10}, {20, 10}, {20, 20}});
  corner.strokePath();
  PngPixels png = written(corner);
  EXPECT_EQ(png.at(21, 21).a, 255);
  EXPECT_EQ(png.at(22, 22).a, 0);

  // The miter limit is 10: a turn of 20 degrees (miter 5.76 line widths long) is mitered, one
  // of 10 degrees (11.47) is bevelled. Pixels right of x = 42 exist only with a miter.
  const double pi = std::acos(-1.0);
  for (double degrees : {20.0, 10.0}) {
    double t = degrees * pi / 180;
    Canvas canvas(60, 30);
    canvas.setLineWidth(2);
    polyline(canvas, {{0, 15}, {40, 15}, {40 - 40 * std::cos(t), 15 + 40 * std::sin(t)}});
    canvas.strokePath();
    PngPixels sharp = written(canvas);
    int beyond = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 42; x < 60; ++x) {
        beyond += sharp.at(x, y).a > 0;
      }
    }
    if (degrees == 20.0) {
      EXPECT_GT(beyond, 0);
    } else {
      EXPECT_EQ(beyond, 0);
    }
  }
}

TEST_F(CanvasTest, ZeroWidthIsAHairline) {
  const double widths[] = {0, -2, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};
  for (double width : widths) {
    Canvas canvas(10, 10);
    canvas.setLineWidth(width);
    canvas.moveTo(2, 5.5);
    canvas.lineTo(8, 5.5);
    canvas.strokePath();
    std::vector<std::string> expected(10, "..........");
    expected[4] = "..######..";
    EXPECT_EQ(alphaMap(written(canvas)), expected) << width;
  }
}

TEST_F(CanvasTest, AntialiasSwitch) {
  auto drawTriangle = [](Canvas &canvas) {
    polyline(canvas, {{0, 0}, {20, 0}, {0, 17}});
    canvas.closePath();
    canvas.fillPath();
  };
  auto partial = [](const PngPixels &png) {
    int n = 0;
    for (uint32_t v : png.argb) {
      n += (v >> 24) != 0 && (v >> 24) != 255;
    }
    return n;
  };
  Canvas smooth(20, 20);
  drawTriangle(smooth);
  EXPECT_GT(partial(written(smooth)), 0);
  Canvas hard(20, 20);
  hard.setAntialias(false);
  drawTriangle(hard);
  EXPECT_EQ(partial(written(hard)), 0);
  // Back on for later drawing.
  hard.setAntialias(true);
  polyline(hard, {{0, 20}, {20, 20}, {20, 3}});
  hard.closePath();
  hard.fillPath();
  EXPECT_GT(partial(written(hard)), 0);
}

TEST_F(CanvasTest, StraightAlphaInTheFile) {
  Canvas canvas(3, 2);
  canvas.setFillColor(1, 0, 0, 0.5);
  polyline(canvas, {{0, 0}, {3, 0}, {3, 2}, {0, 2}});
  canvas.fillPath();
  std::string path = scratch / "half.png";
  ASSERT_TRUE(canvas.writePng(path));
  // Read by PIL: the mode and the stored values, not premultiplied.
  std::string out;
  ASSERT_EQ(runProgram({"/usr/bin/python3", "-c",
                        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                        "print(im.mode, im.size)\nfor p in im.getdata(): print(*p)",
                        path},
                       &out, 60),
            0)
      << out;
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 7u) << out;
  EXPECT_EQ(lines[0], "RGBA (3, 2)");
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i] == "255 0 0 127" || lines[i] == "255 0 0 128") << lines[i];
  }
}

TEST_F(CanvasTest, WriteFailures) {
  Canvas canvas(4, 4);
  EXPECT_FALSE(canvas.writePng(scratch / "missing/x.png"));
  EXPECT_FALSE(entryExists(scratch / "missing"));
  EXPECT_FALSE(canvas.writePng(scratch.path()));
  // A full device: the failure is reported and no partial file stays.
  if (entryExists("/dev/full")) {
    EXPECT_FALSE(canvas.writePng("/dev/full"));
    EXPECT_TRUE(entryExists("/dev/full"));
  }
}

TEST_F(CanvasTest, PointsThatAreNotFiniteAreLeftOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Canvas canvas(10, 10);
  canvas.setAntialias(false);
  canvas.moveTo(0, 0);
  canvas.lineTo(nan, 5);
  canvas.lineTo(10, 0);
  canvas.curveTo(inf, 0, 5, 5, 3, 3);
  canvas.lineTo(10, 10);
  canvas.closePath();
  canvas.fillPath();
  PngPixels png = written(canvas);
  EXPECT_EQ(png.at(8, 7).a, 255); // inside (0, 0), (10, 0), (10, 10)
  EXPECT_EQ(png.at(1, 2).a, 0);
}

TEST(PathBox, BoundsOfAllPoints) {
  PathBox empty;
  EXPECT_TRUE(empty.isNull());
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_TRUE(empty.allFinite());

  struct Case {
    std::vector<std::vector<double>> elements; // 2 values: a point; 6: a curve
    double x, y, width, height;
    bool empty;
  } cases[] = {
      {{{10, 20}, {30, 25}}, 10, 20, 20, 5, false},
      {{{30, 25}, {10, 20}}, 10, 20, 20, 5, false},
      // Control points count.
      {{{0, 0}, {10, 50, 20, -30, 30, 0}}, 0, -30, 30, 80, false},
      {{{5, 5}}, 5, 5, 0, 0, true},
      {{{5, 1}, {5, 9}}, 5, 1, 0, 8, true},
      {{{-3, -4}, {2, 6}, {1, 1}}, -3, -4, 5, 10, false},
  };
  for (const Case &c : cases) {
    PathBox box;
    for (size_t i = 0; i < c.elements.size(); ++i) {
      const std::vector<double> &e = c.elements[i];
      if (e.size() == 6) {
        box.curveTo(e[0], e[1], e[2], e[3], e[4], e[5]);
      } else if (i == 0) {
        box.moveTo(e[0], e[1]);
      } else {
        box.lineTo(e[0], e[1]);
      }
    }
    EXPECT_FALSE(box.isNull());
    EXPECT_EQ(box.isEmpty(), c.empty);
    EXPECT_EQ(box.x(), c.x);
    EXPECT_EQ(box.y(), c.y);
    EXPECT_EQ(box.width(), c.width);
    EXPECT_EQ(box.height(), c.height);
  }
}

TEST(PathBox, SinglePrecision) {
  PathBox box;
  box.moveTo(0.1, 100.3);
  box.lineTo(16777217.0, 0.7);
  EXPECT_EQ(box.x(), static_cast<double>(0.1f));
  EXPECT_NE(box.x(), 0.1);
  EXPECT_EQ(box.y(), static_cast<double>(0.7f));
  // 2^24 + 1 is not a float: it rounds to 2^24.
  EXPECT_EQ(box.x() + box.width(), 16777216.0);
  EXPECT_EQ(box.y() + box.height(), static_cast<double>(100.3f));
}

TEST(PathBox, PointsThatAreNotFinite) {
  const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), -1e39, 1e300};
  for (double v : values) {
    PathBox box;
    polyline(box, {{1, 2}, {v, 3}, {4, v}, {5, 6}});
    EXPECT_FALSE(box.allFinite()) << v;
    EXPECT_EQ(box.x(), 1);
    EXPECT_EQ(box.y(), 2);
    EXPECT_EQ(box.width(), 4);
    EXPECT_EQ(box.height(), 4);
  }
}

} // namespace

namespace {

void rectangle(Canvas &canvas, double x0, double y0, double x1, double y1) {
  canvas.moveTo(x0, y0);
  canvas.lineTo(x1, y0);
  canvas.lineTo(x1, y1);
  canvas.lineTo(x0, y1);
  canvas.closePath();
}

// Fills the whole 40 x 20 canvas in the colour, within the clip in force.
void fillAll(Canvas &canvas, double red, double green, double blue) {
  canvas.setFillColor(red, green, blue, 1);
  rectangle(canvas, 0, 0, 40, 20);
  canvas.fillPath();
}

// A clip narrows later painting, by its rule, until reset; a layer is drawn without the clip and
// laid on the canvas through the clip in force when it is painted.
TEST_F(CanvasTest, ClipsAndLayers) {
  Canvas canvas(40, 20);
  // Two nested squares clipped even-odd: a frame from x 5 to 15 with a hole from 8 to 12.
  rectangle(canvas, 5, 5, 15, 15);
  rectangle(canvas, 8, 8, 12, 12);
  canvas.clip(true);
  fillAll(canvas, 1, 0, 0);
  canvas.resetClip();
  // The layer: blue over the whole canvas, laid through the square 25..35.
  canvas.pushLayer();
  fillAll(canvas, 0, 0, 1);
  canvas.popLayer();
  rectangle(canvas, 25, 5, 35, 15);
  canvas.clip();
  canvas.paintLayer();
  canvas.resetClip();
  // An empty clip path clips everything away.
  canvas.beginPath();
  canvas.clip();
  fillAll(canvas, 0, 1, 0);

  PngPixels png = written(canvas);
  // (column, row), rows from the top: canvas y 13 is row 6.
  EXPECT_EQ(png.at(6, 6), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(png.at(10, 10).a, 0) << "the hole";
  EXPECT_EQ(png.at(2, 10).a, 0) << "outside the frame";
  EXPECT_EQ(png.at(30, 10), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(png.at(20, 10).a, 0) << "the layer outside its clip";
  EXPECT_EQ(png.at(38, 2).a, 0);
}

// A layer of a box keeps what is drawn within the box; the box clips until the clip is reset.
TEST_F(CanvasTest, LayersOfABox) {
  Canvas canvas(40, 20);
  canvas.pushLayer(10, 0, 30, 20);
  fillAll(canvas, 0, 0, 1);
  canvas.popLayer();
  // Laid through a clip reaching past the box on the right: the box still clips.
  rectangle(canvas, 20, 5, 38, 15);
  canvas.clip();
  canvas.paintLayer();
  canvas.resetClip();
  // After the reset nothing clips.
  canvas.setFillColor(0, 1, 0, 1);
  rectangle(canvas, 0, 0, 5, 20);
  canvas.fillPath();

  PngPixels png = written(canvas);
  EXPECT_EQ(png.at(25, 10), (Rgba{0, 0, 255, 255})) << "in the box and the clip";
  EXPECT_EQ(png.at(35, 10).a, 0) << "in the clip, past the box";
  EXPECT_EQ(png.at(15, 10).a, 0) << "in the box, outside the clip";
  EXPECT_EQ(png.at(2, 10), (Rgba{0, 255, 0, 255})) << "painted after the reset";
}

} // namespace

// An image scaled over a box is painted through a mask laid on the canvas, within the clip in
// force: where the mask is drawn, at its coverage (not its colour); nowhere else, nor beyond the
// mask, nor outside the clip.
TEST_F(CanvasTest, ImageThroughAMask) {
  Canvas canvas(40, 20);
  fillAll(canvas, 0, 0, 1);
  // The mask covers x 5 to 35 of the canvas; its rectangle is half opaque, in yellow.
  Canvas mask(30, 20);
  mask.setFillColor(1, 1, 0, 0.5);
  rectangle(mask, 0, 5, 30, 15);
  mask.fillPath();
  // The clip leaves out x 30 to 40.
  rectangle(canvas, 0, 0, 30, 20);
  canvas.clip();
  // An image of 4 x 1 pixels, red, red, green, green, over x 10 to 30.
  const PngImage image(4, 1, {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0});
  canvas.paintImageThroughMask(mask, 5, 0, image, 10, 0, 20, 20);
  // Not an image: nothing changes.
  canvas.paintImageThroughMask(mask, 5, 0, PngImage(), 0, 0, 40, 20);

  PngPixels png = written(canvas);
  EXPECT_EQ(png.at(2, 10), (Rgba{0, 0, 255, 255})) << "beyond the mask";
  EXPECT_EQ(png.at(10, 2), (Rgba{0, 0, 255, 255})) << "where the mask is clear";
  EXPECT_EQ(png.at(33, 10), (Rgba{0, 0, 255, 255})) << "outside the clip";
  // Half the image's colour over half the blue; beyond the image's box, its edge pixels'.
  for (int x : {6, 12, 28}) {
    const Rgba p = png.at(x, 10);
    EXPECT_EQ(p.a, 255) << x;
    EXPECT_NEAR(p.r, x < 20 ? 128 : 0, 2) << x;
    EXPECT_NEAR(p.g, x < 20 ? 0 : 128, 2) << x;
    EXPECT_NEAR(p.b, 128, 2) << x;
  }
}
