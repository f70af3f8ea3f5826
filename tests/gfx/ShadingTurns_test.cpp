// Where the colour functions of a shading turn back: the places worked out from the functions'
// definitions (bounds, knots, the extrema of a sine).
#include "gfx/ShadingTurns.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/Function.h"
#include "gfx/support/GfxTestSupport.h"

namespace {

std::unique_ptr<Function> build(const std::string &text) {
  PdfObject obj = parseObject(text);
  std::unique_ptr<Function> f(Function::fromObject(&obj));
  EXPECT_TRUE(f) << text;
  return f;
}

const char *const kBlue = "0.1 0.3 0.9";
const char *const kOrange = "1 0.6 0.1";

// k / n for k = first .. last.
std::vector<double> steps(int first, int last, int n) {
  std::vector<double> out;
  for (int k = first; k <= last; ++k) {
    out.push_back(k / static_cast<double>(n));
  }
  return out;
}

} // namespace

TEST(ShadingTurns, TurnsOfFunctionsOfOneInput) {
  std::string zigzag;
  for (int i = 0; i < 21; ++i) {
    zigzag += i % 2 == 0 ? "\x10" : "\xf0";
  }
  const struct {
    const char *name;
    std::string function;
    int components;
    double a, b;
    std::vector<double> turns;
  } cases[] = {
      // One way all along: no turn, the bounds of a stitching function that runs on included.
      {"ramp", rampFunction(kBlue, kOrange), 3, 0, 1, {}},
      {"rising pieces", stitchingFunction(4, [](int i) {
         return rampFunction(std::to_string(i / 4.0), std::to_string((i + 1) / 4.0));
       }), 1, 0, 1, {}},
      // A jump the same way as the pieces around it is a turn of nothing, but parts colours.
      {"rising steps", stitchingFunction(4, [](int i) {
         return rampFunction(std::to_string(i / 4.0), std::to_string(i / 4.0));
       }), 1, 0, 1, steps(1, 3, 4)},
      // Blue and orange in turn: every inner bound, flat pieces or ramps.
      {"flat bands", stitchingFunction(20, [](int i) {
         return i % 2 == 0 ? rampFunction(kBlue, kBlue) : rampFunction(kOrange, kOrange);
       }), 3, 0, 1, steps(1, 19, 20)},
      {"ramps", stitchingFunction(20, [](int i) {
         return i % 2 == 0 ? rampFunction(kBlue, kOrange) : rampFunction(kOrange, kBlue);
       }), 3, 0, 1, steps(1, 19, 20)},
      // Only the turns inside the range asked for.
      {"ramps in part", stitchingFunction(20, [](int i) {
         return i % 2 == 0 ? rampFunction(kBlue, kOrange) : rampFunction(kOrange, kBlue);
       }), 3, 0.12, 0.3, steps(3, 5, 20)},
      // A piece run backwards by its encoding, within a stitching function.
      {"encoded backwards",
       "<< /FunctionType 3 /Domain [0 1] /Functions [" + rampFunction("0", "1") + " " +
           rampFunction("0", "1") + "] /Bounds [0.5] /Encode [0 1 1 0] >>",
       1, 0, 1, {0.5}},
      // Samples 16 and 240 in turn, linear between: every inner knot.
      {"sampled zigzag",
       streamText("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [21] /BitsPerSample 8",
                  zigzag),
       1, 0, 1, steps(1, 19, 20)},
      // x^2 falls to 0 and rises again.
      {"square", "<< /FunctionType 2 /Domain [-1 1] /C0 [0] /C1 [1] /N 2 >>", 1, -1, 1, {0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Function> f = build(c.function);
    ASSERT_TRUE(f);
    Function *functions[1] = {f.get()};
    const std::vector<double> turns = colorTurns(functions, 1, c.components, c.a, c.b, 0.001);
    ASSERT_EQ(turns.size(), c.turns.size()) << testing::PrintToString(turns);
    for (std::size_t i = 0; i < turns.size(); ++i) {
      EXPECT_NEAR(turns[i], c.turns[i], 1e-9) << i;
    }
  }
}

// A calculator is sampled: its turns are found within a sample step of the sine's extrema.
TEST(ShadingTurns, TurnsOfACalculatorWithinItsSampling) {
  // sin(360 * 4 x): 8 extrema at (2k + 1) / 16.
  const std::unique_ptr<Function> f = build(streamText(
      "/FunctionType 4 /Domain [0 1] /Range [-1 1]", "{ 1440 mul sin }"));
  ASSERT_TRUE(f);
  Function *functions[1] = {f.get()};
  for (double pitch : {0.01, 0.001}) {
    SCOPED_TRACE(pitch);
    const std::vector<double> turns = colorTurns(functions, 1, 1, 0, 1, pitch);
    ASSERT_EQ(turns.size(), 8u) << testing::PrintToString(turns);
    for (int k = 0; k < 8; ++k) {
      EXPECT_NEAR(turns[k], (2 * k + 1) / 16.0, pitch) << k;
    }
  }
  // A turn finer than the sampling is not looked for: 200 periods sampled every 0.25.
  const std::unique_ptr<Function> fine = build(streamText(
      "/FunctionType 4 /Domain [0 1] /Range [-1 1]", "{ 72000 mul sin }"));
  Function *fineFunctions[1] = {fine.get()};
  EXPECT_TRUE(colorTurns(fineFunctions, 1, 1, 0, 1, 0.25).empty());
}

// Functions of two inputs sampled on a grid: pieces holding a turn are told from those
// between turns.
TEST(ShadingTurns, TurnMapOfFunctionsOfTwoInputs) {
  const double unit[4] = {0, 0, 1, 1};
  // r = x, g = y, b = x y: one way along every row and column.
  const std::unique_ptr<Function> smooth = build(streamText(
      "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy mul }"));
  Function *smoothFunctions[1] = {smooth.get()};
  EXPECT_TRUE(ColorTurnMap(smoothFunctions, 1, 3, unit, 101, 101).empty());

  // sin(360 * 3 x): turns along x at (2k + 1) / 12, none along y.
  const std::unique_ptr<Function> stripes = build(streamText(
      "/FunctionType 4 /Domain [0 1 0 1] /Range [-1 1]", "{ pop 1080 mul sin }"));
  Function *stripeFunctions[1] = {stripes.get()};
  const ColorTurnMap map(stripeFunctions, 1, 1, unit, 101, 101);
  EXPECT_FALSE(map.empty());
  for (int k = 0; k < 6; ++k) {
    const double turn = (2 * k + 1) / 12.0;
    EXPECT_TRUE(map.turnsWithin(turn - 0.05, 0.2, turn + 0.05, 0.3)) << k;
    EXPECT_TRUE(map.turnsWithin(turn - 0.05, 0, turn + 0.05, 1)) << k;
  }
  for (int k = 0; k < 5; ++k) {
    // Between two turns, farther than a grid step from either.
    const double from = (2 * k + 1) / 12.0 + 0.03, to = (2 * k + 3) / 12.0 - 0.03;
    EXPECT_FALSE(map.turnsWithin(from, 0, to, 1)) << k;
  }
  // Outside the grid nothing is known to turn.
  EXPECT_FALSE(map.turnsWithin(2, 2, 3, 3));
}
