// The outlines of glyphs the text leaves out: their steps with their points, and the box of
// their ink, curves' extremes included.
#include "writers/GlyphOutlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using G = KvPdfGlyphOutline;

G outlineOf(std::vector<unsigned char> steps, std::vector<float> points) {
  G o;
  o.steps = std::move(steps);
  o.points = std::move(points);
  return o;
}

std::string stepsOf(const G &outline) {
  std::string out;
  for (const OutlineStep &step : outlineSteps(outline)) {
    const char *names = "MLCZ";
    out += names[step.kind];
    const int points = step.kind == OutlineStep::kCurve ? 3 : step.kind == OutlineStep::kClose ? 0 : 1;
    for (int i = 0; i < points; ++i) {
      out += std::to_string(static_cast<int>(step.x[i])) + "," +
             std::to_string(static_cast<int>(step.y[i])) + " ";
    }
  }
  return out;
}

// Each step takes its points in order; steps whose points run short, or of no known kind, end
// the outline.
TEST(GlyphOutlines, StepsTakeTheirPoints) {
  const G two = outlineOf({G::kMove, G::kLine, G::kLine, G::kClose, G::kMove, G::kCurve, G::kClose},
                          {0, 0, 10, 0, 10, 10, 20, 0, 20, 5, 25, 10, 30, 10});
  EXPECT_EQ(stepsOf(two), "M0,0 L10,0 L10,10 ZM20,0 C20,5 25,10 30,10 Z");
  EXPECT_EQ(stepsOf(G()), "");
  EXPECT_EQ(stepsOf(outlineOf({G::kMove, G::kCurve, G::kClose}, {0, 0, 1, 1, 2, 2})), "M0,0 ");
  EXPECT_EQ(stepsOf(outlineOf({G::kMove, 9, G::kLine}, {0, 0, 1, 1})), "M0,0 ");
}

// The box holds a curve's extremes, not its control points: the cubic (0,0) (0,10) (10,10)
// (10,0) reaches y = 30 t (1 - t), 7.5 at its middle.
TEST(GlyphOutlines, BoxHoldsTheCurvesExtremes) {
  OutlineBox box;
  ASSERT_TRUE(outlineBox(
      outlineOf({G::kMove, G::kCurve, G::kLine, G::kClose}, {0, 0, 0, 10, 10, 10, 10, 0, 0, 0}),
      &box));
  EXPECT_DOUBLE_EQ(box.xMin, 0);
  EXPECT_DOUBLE_EQ(box.xMax, 10);
  EXPECT_DOUBLE_EQ(box.yMin, 0);
  EXPECT_NEAR(box.yMax, 7.5, 1e-6);
  // An S-shaped cubic overshoots both ends along x: through (0,0) (10,0) (-10,10) (0,10),
  // x(t) = 30 t (1 - t)(1 - 2 t), whose extremes are at t = (3 ± sqrt 3) / 6.
  ASSERT_TRUE(outlineBox(outlineOf({G::kMove, G::kCurve}, {0, 0, 10, 0, -10, 10, 0, 10}), &box));
  const double t = (3 - std::sqrt(3.0)) / 6, u = 1 - t;
  const double extreme = 3 * u * u * t * 10 + 3 * u * t * t * -10;
  EXPECT_NEAR(box.xMax, extreme, 1e-6);
  EXPECT_NEAR(box.xMin, -extreme, 1e-6);
  EXPECT_DOUBLE_EQ(box.yMin, 0);
  EXPECT_DOUBLE_EQ(box.yMax, 10);

  // A move alone draws nothing; a point that is not finite gives no box.
  EXPECT_FALSE(outlineBox(G(), &box));
  EXPECT_FALSE(outlineBox(outlineOf({G::kMove, G::kClose}, {3, 4}), &box));
  EXPECT_FALSE(outlineBox(
      outlineOf({G::kMove, G::kLine}, {0, 0, std::numeric_limits<float>::infinity(), 0}), &box));
}

} // namespace
