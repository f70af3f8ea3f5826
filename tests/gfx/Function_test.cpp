/*
 * Checks PDF function objects from parsing to numeric output: dictionary or stream text goes
 * through Function::fromObject, and the test compares the reported messages, the object's fields
 * and the values it computes. build turns text into a Function plus the messages raised while
 * building, run evaluates it on zero-filled buffers, and expectNear compares the outputs. Build
 * messages and evaluation messages are captured separately, because a program can build silently
 * and still report faults when it runs. The tables of cases cover refusals, sampled, exponential,
 * stitching and calculator functions; later tests cover stack limits, range clipping, locale,
 * cloning and recursion.
 */
#include "gfx/Function.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/support/GfxTestSupport.h"
#include "pdf/ByteString.h"
#include "pdf/support/CommaLocale.h"

namespace {

using Strings = std::vector<std::string>;

// Result of one build. func is null when the object was refused; messages holds what was reported
// during construction, not what evaluation reports later.
struct Built {
  std::unique_ptr<Function> func;
  Strings messages;
};

// Parses the text and constructs the function while messages are captured. The PdfObject is local,
// so it is gone by the time a test evaluates the function: whatever evaluation needs must be kept
// by the Function itself.
Built build(const std::string &text) {
  Built b;
  PdfObject obj = parseObject(text);
  // fromObject hands back a raw pointer and reset takes ownership of it inside the capture, so
  // construction messages land in b.messages even when the result is null.
  b.messages = capturedMessages([&] { b.func.reset(Function::fromObject(&obj)); });
  return b;
}

// Wraps a PostScript program in a type 4 stream. The default range is one pair spanning the 32-bit
// int values, which gives a single output and leaves int results unclipped.
std::string calculator(const std::string &program, const std::string &domain = "[0 1]",
                       const std::string &range = "[-2147483648 2147483647]") {
  return streamText("/FunctionType 4 /Domain " + domain + " /Range " + range, program);
}

// Wraps raw sample bytes in a type 0 stream. The caller supplies every entry except FunctionType,
// so a case can leave one out. Data with zero bytes needs a std::string built with an explicit
// length, since a plain literal would stop at the first zero.
std::string sampled(const std::string &entries, const std::string &data) {
  return streamText("/FunctionType 0 " + entries, data);
}

// Builds a type 2 dictionary with a fixed single input over [0 1]. Cases that need another domain,
// or none, spell out the dictionary themselves.
std::string exponential(const std::string &entries) {
  return "<< /FunctionType 2 /Domain [0 1] " + entries + " >>";
}

// Outputs of a function for the given inputs (the rest of the 32 inputs are 0).
std::vector<double> run(const Function &f, const std::vector<double> &inputs, int outputs,
                        Strings *messages = nullptr) {
  // Both buffers have 32 slots, matching the largest output count the functions accept, so
  // inputs.size() and outputs must not exceed 32. Output slots the function doesn't write read
  // back as 0.
  double in[32] = {}, out[32] = {};
  for (size_t i = 0; i < inputs.size(); ++i) {
    in[i] = inputs[i];
  }
  // Messages are captured even if the caller passed no pointer; in that case they are dropped, so
  // a test that cares about evaluation faults has to pass one.
  Strings m = capturedMessages([&] { f.evaluate(in, out); });
  if (messages) {
    *messages = m;
  }
  return std::vector<double>(out, out + outputs);
}

void expectNear(const std::vector<double> &actual, const std::vector<double> &expected,
                const std::string &what) {
  // The size check must be fatal, because the loop indexes actual by the length of expected. A
  // fatal failure leaves just this helper; the calling test carries on.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    // The tolerance absorbs floating-point rounding in interpolation and powers, and is far
    // smaller than one step of an 8-bit sample, 1/255.
    EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " output " << i;
  }
}

} // namespace

// Each case must give a null function and exactly one message. Some texts lack several entries, so
// the expected message also fixes the order of checks: a stitching function with two inputs and no
// Functions entry is refused for its inputs. The oversized table asks for 4096 * 4096 * 4096 grid
// points with two outputs, 2^37 samples, more than a 32-bit count can hold, though the stream has
// two bytes.
TEST(Function, RefusedObjectsReportTheirReason) {
  // Nine pairs, one input more than the limit of 8.
  const std::string domain18 = "[0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1]";
  // 33 pairs make 33 outputs, one past the limit of 32.
  std::string range66 = "[";
  for (int i = 0; i < 33; ++i) {
    range66 += "0 1 ";
  }
  range66 += "]";
  // C0 takes one number per output rather than a pair, so 33 numbers are enough to exceed the
  // output limit without any Range.
  std::string c0of33 = "[";
  for (int i = 0; i < 33; ++i) {
    c0of33 += "0 ";
  }
  c0of33 += "]";
  // A valid subfunction with one output, so the stitching cases that use it fail over the
  // stitching entries. Paired with a two-output subfunction it triggers the incompatibility
  // message.
  const std::string sub = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"/Foo", "Expected function dictionary or stream"},
      {"5", "Expected function dictionary or stream"},
      {"<< /Domain [0 1] >>", "Function type is missing or wrong type"},
      {"<< /FunctionType 2.0 /Domain [0 1] >>", "Function type is missing or wrong type"},
      {"<< /FunctionType 1 /Domain [0 1] >>", "Unimplemented function type (1)"},
      {"<< /FunctionType 5 /Domain [0 1] >>", "Unimplemented function type (5)"},
      {"<< /FunctionType -1 /Domain [0 1] >>", "Unimplemented function type (-1)"},
      {"<< /FunctionType 2 /N 1 >>", "Function is missing domain"},
      {"<< /FunctionType 2 /Domain " + domain18 + " /N 1 >>",
       "Functions with more than 8 inputs are unsupported"},
      {"<< /FunctionType 2 /Domain [0 /x] /N 1 >>", "Illegal value in function domain array"},
      {"<< /FunctionType 2 /Domain [0 1] /Range " + range66 + " /N 1 >>",
       "Functions with more than 32 outputs are unsupported"},
      {"<< /FunctionType 2 /Domain [0 1] /Range [0 (a)] /N 1 >>",
       "Illegal value in function range array"},
      // Sampled
      {sampled("/Domain [0 1] /Size [2] /BitsPerSample 8", "ab"),
       "Type 0 function is missing range"},
      {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
       "Type 0 function isn't a stream"},
      {sampled("/Domain [0 1] /Range [0 1] /BitsPerSample 8", "ab"),
       "Function has missing or invalid size array"},
      {sampled("/Domain [0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8", "ab"),
       "Function has missing or invalid size array"},
      {sampled("/Domain [0 1] /Range [0 1] /Size [2.5] /BitsPerSample 8", "ab"),
       "Illegal value in function size array"},
      {sampled("/Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8", "ab"),
       "Illegal value in function size array"},
      {sampled("/Domain [0 1] /Range [0 1] /Size [2]", "ab"),
       "Function has missing or invalid BitsPerSample"},
      {sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 3", "ab"),
       "Function has missing or invalid BitsPerSample"},
      {sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 64", "ab"),
       "Function has missing or invalid BitsPerSample"},
      {sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [0 /a]", "ab"),
       "Illegal value in function encode array"},
      {sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Decode [/a 1]", "ab"),
       "Illegal value in function decode array"},
      {sampled("/Domain [0 1 0 1 0 1] /Range [0 1 0 1] /Size [4096 4096 4096] /BitsPerSample 8",
               "ab"),
       "Sampled function table is too large"},
      // Exponential
      {"<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>",
       "Exponential function with more than one input"},
      {exponential("/Range [0 1 0 1] /C0 [0] /N 1"), "Function's C0 array is wrong length"},
      {exponential("/Range [0 1 0 1] /N 1"), "Function's C0 array is wrong length"},
      {exponential("/C0 " + c0of33 + " /N 1"),
       "Functions with more than 32 outputs are unsupported"},
      {exponential("/C0 [0 /a] /C1 [1 1] /N 1"), "Illegal value in function C0 array"},
      {exponential("/C0 [0 0] /C1 [1] /N 1"), "Function's C1 array is wrong length"},
      {exponential("/C0 [0 0] /N 1"), "Function's C1 array is wrong length"},
      {exponential("/C0 [0] /C1 [(x)] /N 1"), "Illegal value in function C1 array"},
      {exponential("/C0 [0] /C1 [1]"), "Function has missing or invalid N"},
      // Stitching
      {"<< /FunctionType 3 /Domain [0 1 0 1] >>", "Stitching function with more than one input"},
      {"<< /FunctionType 3 /Domain [0 1] >>", "Missing 'Functions' entry in stitching function"},
      {"<< /FunctionType 3 /Domain [0 1] /Functions [" + sub +
           " << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>] /Bounds [0.5] "
           "/Encode [0 1 0 1] >>",
       "Incompatible subfunctions in stitching function"},
      {"<< /FunctionType 3 /Domain [0 1] /Functions [" + sub + " " + sub + "] /Encode [0 1 0 1] >>",
       "Missing or invalid 'Bounds' entry in stitching function"},
      {"<< /FunctionType 3 /Domain [0 1] /Functions [" + sub + " " + sub +
           "] /Bounds [/a] /Encode [0 1 0 1] >>",
       "Invalid type in 'Bounds' array in stitching function"},
      {"<< /FunctionType 3 /Domain [0 1] /Functions [" + sub + " " + sub +
           "] /Bounds [0.5] /Encode [0 1 0] >>",
       "Missing or invalid 'Encode' entry in stitching function"},
      {"<< /FunctionType 3 /Domain [0 1] /Functions [" + sub + " " + sub +
           "] /Bounds [0.5] /Encode [0 1 0 true] >>",
       "Invalid type in 'Encode' array in stitching function"},
      {"<< /FunctionType 3 /Domain [0 1] /Functions [] /Bounds [] /Encode [] >>",
       "Missing or invalid 'Bounds' entry in stitching function"},
      // Calculator
      {streamText("/FunctionType 4 /Domain [0 1]", "{ }"), "Type 4 function is missing range"},
      {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "Type 4 function isn't a stream"},
      {calculator("2 3 add }"), "Expected '{' at start of PostScript function"},
      {calculator(""), "Expected '{' at start of PostScript function"},
      {calculator("{ 2 3 add"), "Unexpected end of PostScript function stream"},
      {calculator("{ 1 { 2 }"), "Unexpected end of PostScript function stream"},
      {calculator("{ 1 foo }"), "Unknown operator 'foo' in PostScript function"},
      {calculator("{ 1 +2 }"), "Unknown operator '+2' in PostScript function"},
      {calculator("{ true { 1 } { 2 } if }"),
       "Got 'if' operator with two blocks in PostScript function"},
      {calculator("{ true { 1 } ifelse }"),
       "Got 'ifelse' operator with one blocks in PostScript function"},
      {calculator("{ true { 1 } add }"), "Expected if/ifelse operator in PostScript function"},
      {calculator("{ " + std::string(65, '{') + std::string(65, '}') + " }"),
       "Blocks nested too deeply in PostScript function"},
  };
  for (const Case &c : cases) {
    Built b = build(c.text);
    EXPECT_EQ(b.func, nullptr) << c.text;
    // Comparing the whole list also catches a second message. The checks are non-fatal, so one
    // failing case doesn't hide the ones after it, and the printed text identifies it.
    EXPECT_EQ(b.messages, Strings{c.message}) << c.text;
  }
}

// Checks how array lengths become input and output counts: 17 domain numbers give 17 / 2 = 8
// inputs, which is still within the limit. The seven pops would leave one of those eight values
// for the single output, but the program isn't run here.
TEST(Function, DomainAndRangeSizes) {
  // 17 numbers: the odd last one is ignored.
  Built b = build(calculator("{ pop pop pop pop pop pop pop }",
                             "[0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0]", "[0 1]"));
  ASSERT_NE(b.func, nullptr);
  EXPECT_EQ(b.func->inputCount, 8);
  EXPECT_EQ(b.func->outputCount, 1);
  EXPECT_EQ(b.func->rangeGiven, 1);
  EXPECT_EQ(b.messages, Strings{});

  // The name /Identity is accepted where other names are refused. It reports type -1, although a
  // dictionary with /FunctionType -1 is rejected as unimplemented.
  Built identity = build("/Identity");
  ASSERT_NE(identity.func, nullptr);
  EXPECT_EQ(identity.func->functionType(), -1);
  EXPECT_EQ(identity.func->inputCount, 8);
  EXPECT_EQ(identity.func->outputCount, 32);
  // More values than inputCount states: identity is expected to pass through all 32 slots, not
  // just the first 8.
  std::vector<double> in(32);
  for (int i = 0; i < 32; ++i) {
    // Distinct values, 0 to 15.5 in steps of 0.5, so a swapped or shifted slot shows up.
    in[static_cast<size_t>(i)] = i * 0.5;
  }
  expectNear(run(*identity.func, in, 32), in, "identity");
}

// Checks lookup and linear interpolation. With five samples, input 0.625 lands at 0.625 * 4 = 2.5,
// halfway between 128 and 192, giving 160 / 255. With Encode [4 0], input 0.25 lands at 4 - 1 = 3;
// sample 192 decodes to 192 / 255 * 2 = 1.506 and the range cuts it to 1.5. Inputs outside the
// domain are clamped to it first, so 2 acts as 1 and -1 as 0.
TEST(Function, SampledInterpolation) {
  // In the two-input tables the first input varies fastest and the outputs of a grid point lie
  // side by side. At (0.5, 0.5) the first output is the mean of 0, 255, 51 and 102, which is 102,
  // or 0.4. Samples narrower than a byte are packed from the high bits down: 0f a5 at 4 bits reads
  // 0, 15, 10, 5, so position 2 gives 10 / 15.
  struct Case {
    std::string text;
    std::vector<double> inputs;
    // Its length also tells run how many outputs to return, so it must match the number of outputs
    // the text defines.
    std::vector<double> expected;
  } cases[] = {
      // Two samples 0 and 255.
      {sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", std::string("\x00\xff", 2)),
       {0.25},
       {0.25}},
      {sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", std::string("\x00\xff", 2)),
       {1},
       {1}},
      {sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", std::string("\x00\xff", 2)),
       {2},
       {1}},
      {sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", std::string("\x00\xff", 2)),
       {-1},
       {0}},
      // Without Encode the domain spans sample positions 0 to 4.
      {sampled("/Domain [0 1] /Range [0 1] /Size [5] /BitsPerSample 8",
               std::string("\x00\x40\x80\xc0\xff", 5)),
       {0.5},
       {128.0 / 255}},
      {sampled("/Domain [0 1] /Range [0 1] /Size [5] /BitsPerSample 8",
               std::string("\x00\x40\x80\xc0\xff", 5)),
       {0.625},
       {160.0 / 255}},
      // Encode reverses the table; Decode maps onto 0..2 and the range clips at 1.5.
      {sampled("/Domain [0 1] /Range [0 1.5] /Size [5] /BitsPerSample 8 /Encode [4 0] "
               "/Decode [0 2]",
               std::string("\x00\x40\x80\xc0\xff", 5)),
       {0.25},
       {1.5}},
      {sampled("/Domain [0 1] /Range [0 1.5] /Size [5] /BitsPerSample 8 /Encode [4 0] "
               "/Decode [0 2]",
               std::string("\x00\x40\x80\xc0\xff", 5)),
       {1},
       {0}},
      // Two inputs, two outputs: grid points (in0, in1) -> (out0, out1):
      // (0,0) -> (0,255), (1,0) -> (255,0), (0,1) -> (51,51), (1,1) -> (102,204).
      {sampled("/Domain [0 1 0 1] /Range [0 1 0 1] /Size [2 2] /BitsPerSample 8",
               std::string("\x00\xff\xff\x00\x33\x33\x66\xcc", 8)),
       {0.5, 0.5},
       {0.4, 0.5}},
      {sampled("/Domain [0 1 0 1] /Range [0 1 0 1] /Size [2 2] /BitsPerSample 8",
               std::string("\x00\xff\xff\x00\x33\x33\x66\xcc", 8)),
       {1, 0.5},
       {0.7, 102.0 / 255}},
      {sampled("/Domain [0 1 0 1] /Range [0 1 0 1] /Size [2 2] /BitsPerSample 8",
               std::string("\x00\xff\xff\x00\x33\x33\x66\xcc", 8)),
       {0.5, 1},
       {0.3, 0.5}},
      {sampled("/Domain [0 1 0 1] /Range [0 1 0 1] /Size [2 2] /BitsPerSample 8",
               std::string("\x00\xff\xff\x00\x33\x33\x66\xcc", 8)),
       {0.25, 0.75},
       {0.25, (0.75 * 0.25 * 255 + 0.25 * 0.25 * 0 + 0.75 * 0.75 * 51 + 0.25 * 0.75 * 204) / 255}},
      // Sample widths: each case reads the sample at input position 1.
      {sampled("/Domain [0 3] /Range [0 1] /Size [4] /BitsPerSample 4", "\x0f\xa5"), {1}, {1}},
      {sampled("/Domain [0 3] /Range [0 1] /Size [4] /BitsPerSample 4", "\x0f\xa5"),
       {2},
       {10.0 / 15}},
      {sampled("/Domain [0 3] /Range [0 1] /Size [4] /BitsPerSample 1", "\xa0"), {2}, {1}},
      {sampled("/Domain [0 3] /Range [0 1] /Size [4] /BitsPerSample 1", "\xa0"), {1}, {0}},
      {sampled("/Domain [0 3] /Range [0 1] /Size [4] /BitsPerSample 2", "\x1b"), {1}, {1.0 / 3}},
      {sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 12",
               std::string("\x00\x0f\xff", 3)),
       {1},
       {1}},
      {sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 16",
               std::string("\x00\x00\x80\x00", 4)),
       {1},
       {32768.0 / 65535}},
      {sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 24",
               std::string("\x00\x00\x00\x80\x00\x00", 6)),
       {1},
       {8388608.0 / 16777215}},
      {sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 32",
               std::string("\x00\x00\x00\x00\xff\xff\xff\xff", 8)),
       {1},
       {1}},
      // Data that ends early leaves the missing samples 0.
      {sampled("/Domain [0 3] /Range [0 1] /Size [4] /BitsPerSample 8", "\xff"), {0}, {1}},
      {sampled("/Domain [0 3] /Range [0 1] /Size [4] /BitsPerSample 8", "\xff"), {3}, {0}},
  };
  for (const Case &c : cases) {
    Built b = build(c.text);
    ASSERT_NE(b.func, nullptr) << c.text;
    // Holds for the one-byte stream with four samples as well: a short table is accepted without a
    // report.
    EXPECT_EQ(b.messages, Strings{}) << c.text;
    EXPECT_EQ(b.func->functionType(), 0);
    expectNear(run(*b.func, c.inputs, static_cast<int>(c.expected.size())), c.expected, c.text);
  }
}

// A position that isn't a number can't be used as a table index, and comparisons with it are
// false, so ordinary clamping can let it through. These inputs check that evaluation still yields
// a value from within the table.
TEST(Function, SampledInputThatIsNotANumberStaysInsideTheTable) {
  Built b = build(sampled("/Domain [0 0] /Range [0 1] /Size [3] /BitsPerSample 8", "\x10\x20\x30"));
  ASSERT_NE(b.func, nullptr);
  // The zero-width domain makes the position 0/0 for the low end.
  std::vector<double> out = run(*b.func, {0}, 1);
  // The first sample is 0x10, so the low end of the table gives 16 / 255.
  EXPECT_NEAR(out[0], 16.0 / 255, 1e-12);
  out = run(*b.func, {std::nan("")}, 1);
  // The exact value is left open, but both bounds together also reject an output that is itself
  // not a number, since it would fail either comparison.
  EXPECT_GE(out[0], 0);
  EXPECT_LE(out[0], 1);
}

// The exponential cases follow C0 + x^N * (C1 - C0), with C0 and C1 defaulting to 0 and 1: for C0
// 2, C1 4, N 0.5 and x 0.25 that is 2 + 0.5 * 2 = 3. The stitching cases pick a subfunction by
// Bounds, then map that part of the domain through Encode.
TEST(Function, ExponentialAndStitching) {
  // The two subfunctions have separate output ranges, 0 to 1 and 10 to 20, so the result reveals
  // which one was chosen.
  const std::string lowSub = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
  const std::string highSub = "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>";
  // Input 0.75 lies halfway through the upper part, so it encodes to 0.5 and gives 10 + 0.5 * 10 =
  // 15. An input equal to the bound belongs to the upper part: 0.5 gives 10, not 1.
  const std::string stitching = "<< /FunctionType 3 /Domain [0 1] /Functions [" + lowSub + " " +
                                highSub + "] /Bounds [0.5] /Encode [0 1 0 1] >>";
  struct Case {
    std::string text;
    double input;
    std::vector<double> expected;
  } cases[] = {
      {exponential("/C0 [0] /C1 [1] /N 2"), 0.5, {0.25}},
      {exponential("/N 3"), 0.5, {0.125}},
      {exponential("/N 3"), 2, {1}},
      {exponential("/N 3"), -1, {0}},
      {exponential("/C0 [0 1] /C1 [1 0] /N 1"), 0.25, {0.25, 0.75}},
      {exponential("/Range [0 0.5] /C0 [0] /C1 [1] /N 1"), 0.75, {0.5}},
      {exponential("/C0 [2] /C1 [4] /N 0.5"), 0.25, {3}},
      {stitching, 0.75, {15}},
      {stitching, 0.5, {10}},
      {stitching, 0.25, {0.5}},
      {stitching, 1.5, {20}},
      {stitching, -1, {0}},
  };
  for (const Case &c : cases) {
    Built b = build(c.text);
    ASSERT_NE(b.func, nullptr) << c.text;
    EXPECT_EQ(b.messages, Strings{}) << c.text;
    expectNear(run(*b.func, {c.input}, static_cast<int>(c.expected.size())), c.expected, c.text);
  }
  Built b = build(stitching);
  ASSERT_NE(b.func, nullptr);
  // Without its own Range a stitching function has no outputs of its own; its subfunctions
  // write one.
  EXPECT_EQ(b.func->outputCount, 0);
  // Code that needs the number of values written must use resultCount here, as outputCount is 0
  // without a Range.
  EXPECT_EQ(b.func->resultCount(), 1);
}

// Runs small programs on the operand stack. Inputs are pushed in order before the program starts,
// and outputs come off the top, the last one first: "{ 1 2 3 copy }" with one output yields 2. Int
// arithmetic wraps, so 2147483647 1 add gives -2147483648, while a real result such as 1 0 div is
// cut to the range limit. A right bitshift fills with zeros: -1 shifted by -28 leaves 15.
TEST(Function, CalculatorPrograms) {
  struct Case {
    std::string program;
    std::vector<double> inputs;
    std::vector<double> expected;
    // Messages expected from evaluation, in order. Reading the outputs can add one: "{ pop }"
    // underflows once in the operator and again when its single output is fetched, which then
    // reads 0. In "{ 7 true idiv }" both operand pops meet the boolean and yield 0, hence two
    // mismatches and then a division by zero.
    Strings messages;
  } cases[] = {
      {"{ 2 3 add }", {}, {5}, {}},
      {"{ 7 2 idiv }", {}, {3}, {}},
      {"{ -7 2 mod }", {}, {-1}, {}},
      {"{ 7 -2 mod }", {}, {1}, {}},
      {"{ 1 -1 bitshift }", {}, {0}, {}},
      {"{ 8 -2 bitshift }", {}, {2}, {}},
      {"{ 3 2 bitshift }", {}, {12}, {}},
      {"{ -1 -28 bitshift }", {}, {15}, {}},
      {"{ 1 32 bitshift }", {}, {0}, {}},
      {"{ 1 -32 bitshift }", {}, {0}, {}},
      {"{ 2.5 round }", {}, {3}, {}},
      {"{ -2.5 round }", {}, {-3}, {}},
      {"{ 2.4 round }", {}, {2}, {}},
      {"{ .5 }", {}, {0.5}, {}},
      {"{ -.5 }", {}, {-0.5}, {}},
      {"{ 1.2.3 }", {}, {1.2}, {}},
      {"{ 0 1 atan }", {}, {0}, {}},
      {"{ 1 0 atan }", {}, {90}, {}},
      {"{ 0 -1 atan }", {}, {180}, {}},
      {"{ -1 0 atan }", {}, {270}, {}},
      {"{ -1 1 atan }", {}, {315}, {}},
      {"{ 90 sin }", {}, {1}, {}},
      {"{ 0 cos }", {}, {1}, {}},
      {"{ 1 2 3 3 1 roll }", {}, {3, 1, 2}, {}},
      {"{ 1 2 3 3 -1 roll }", {}, {2, 3, 1}, {}},
      {"{ 1 2 3 3 4 roll }", {}, {3, 1, 2}, {}},
      {"{ 1 2 3 3 0 roll }", {}, {1, 2, 3}, {}},
      {"{ 1 2 3 0 1 roll }", {}, {1, 2, 3}, {}},
      {"{ 1 2 2 copy }", {}, {1, 2, 1, 2}, {}},
      {"{ 1 2 exch }", {}, {2, 1}, {}},
      {"{ 1 2 dup }", {}, {1, 2, 2}, {}},
      {"{ 1 2 3 1 index }", {}, {1, 2, 3, 2}, {}},
      {"{ 1 2 3 0 index }", {}, {1, 2, 3, 3}, {}},
      {"{ }", {0.25, 0.75}, {0.25, 0.75}, {}},
      {"{ sub }", {0.25, 0.75}, {-0.5}, {}},
      {"{ 2147483647 1 add }", {}, {-2147483648.0}, {}},
      {"{ -2147483648 1 sub }", {}, {2147483647}, {}},
      {"{ 65536 65536 mul }", {}, {0}, {}},
      {"{ 1.5 2 mul }", {}, {3}, {}},
      {"{ 3 2 div }", {}, {1.5}, {}},
      {"{ 4 2 div }", {}, {2}, {}},
      {"{ 1 0 div }", {}, {2147483647}, {}},
      {"{ -3 abs }", {}, {3}, {}},
      {"{ -3.5 abs }", {}, {3.5}, {}},
      {"{ -2147483648 abs }", {}, {-2147483648.0}, {}},
      {"{ 3 neg }", {}, {-3}, {}},
      {"{ 2.7 cvi }", {}, {2}, {}},
      {"{ -2.7 cvi }", {}, {-2}, {}},
      {"{ 1 0 div cvi }", {}, {2147483647}, {}},
      {"{ 2 cvr }", {}, {2}, {}},
      {"{ 2.7 floor }", {}, {2}, {}},
      {"{ -2.2 floor }", {}, {-3}, {}},
      {"{ 2.2 ceiling }", {}, {3}, {}},
      {"{ -2.7 truncate }", {}, {-2}, {}},
      {"{ 5 floor }", {}, {5}, {}},
      {"{ 9 sqrt }", {}, {3}, {}},
      {"{ 100 log }", {}, {2}, {}},
      {"{ 1 ln }", {}, {0}, {}},
      {"{ 2 10 exp }", {}, {1024}, {}},
      {"{ 12 10 and }", {}, {8}, {}},
      {"{ 12 10 or }", {}, {14}, {}},
      {"{ 12 10 xor }", {}, {6}, {}},
      {"{ 3 not }", {}, {-4}, {}},
      {"{ true { 1 } { 2 } ifelse }", {}, {1}, {}},
      {"{ false { 1 } { 2 } ifelse }", {}, {2}, {}},
      {"{ 1 true { pop 5 } if }", {}, {5}, {}},
      {"{ 1 false { pop 5 } if }", {}, {1}, {}},
      {"{ 1 2 lt { 10 } { 20 } ifelse }", {}, {10}, {}},
      {"{ 2 2 le { 10 } { 20 } ifelse }", {}, {10}, {}},
      {"{ 2.5 2 gt { 10 } { 20 } ifelse }", {}, {10}, {}},
      {"{ 2 2.5 ge { 10 } { 20 } ifelse }", {}, {20}, {}},
      {"{ 1 1.0 eq { 10 } { 20 } ifelse }", {}, {10}, {}},
      {"{ 1 2 ne { 10 } { 20 } ifelse }", {}, {10}, {}},
      {"{ true false eq { 10 } { 20 } ifelse }", {}, {20}, {}},
      {"{ true not { 10 } { 20 } ifelse }", {}, {20}, {}},
      {"{ true false or true xor { 10 } { 20 } ifelse }", {}, {20}, {}},
      {"{ 1 true { false { 2 } { 3 } ifelse } if }", {}, {1, 3}, {}},
      {"{ 5 }", {}, {5}, {}},
      // Faults: reported, the stack stays in bounds.
      {"{ pop }",
       {},
       {0},
       {"Stack underflow in PostScript function", "Stack underflow in PostScript function"}},
      {"{ 1 5 index }", {}, {1}, {"Stack underflow in PostScript function"}},
      {"{ 1 -1 index }", {}, {1}, {"Stack underflow in PostScript function"}},
      {"{ 1 -1 copy }", {}, {1}, {"Stack underflow in PostScript function"}},
      {"{ 1 2 3 copy }", {}, {2}, {"Stack underflow in PostScript function"}},
      {"{ 1 2 5 1 roll }", {}, {2}, {"Stack underflow in PostScript function"}},
      {"{ 7 0 idiv }", {}, {0}, {"Division by zero in PostScript function"}},
      {"{ 7 0 mod }", {}, {0}, {"Division by zero in PostScript function"}},
      {"{ -2147483648 -1 idiv }", {}, {-2147483648.0}, {}},
      {"{ -2147483648 -1 mod }", {}, {0}, {}},
      // Integer operators take a real by its integer part ("floor" keeps a real a real).
      {"{ 7 2.0 idiv }", {}, {3}, {}},
      {"{ 7.9 2 mod }", {}, {1}, {}},
      {"{ -7.5 2.0 mod }", {}, {-1}, {}},
      {"{ 7 0.5 idiv }", {}, {0}, {"Division by zero in PostScript function"}},
      {"{ 1.9 2 bitshift }", {}, {4}, {}},
      {"{ 8 -2.5 bitshift }", {}, {2}, {}},
      {"{ 12.7 10 and }", {}, {8}, {}},
      {"{ 12 10.2 or }", {}, {14}, {}},
      {"{ 12.0 10.0 xor }", {}, {6}, {}},
      {"{ 3.5 not }", {}, {-4}, {}},
      {"{ 3000000000.0 2 mod }", {}, {1}, {}}, // beyond the int range: the largest int
      {"{ 4 mul floor exch 4 mul floor add 2 mod }", {0.3, 0.1}, {1}, {}},
      {"{ 4 mul floor exch 4 mul floor add 2 mod }", {0.3, 0.3}, {0}, {}},
      {"{ 4 mul floor exch 4 mul floor add 2 mod }", {0.99, 0.5}, {1}, {}},
      // A pop of the wrong kind leaves the item in place, so the next pop meets it again.
      {"{ 7 true idiv }",
       {},
       {0},
       {"Type mismatch in PostScript function", "Type mismatch in PostScript function",
        "Division by zero in PostScript function"}},
      {"{ true 2 bitshift }", {}, {0}, {"Type mismatch in PostScript function"}},
      {"{ 5 true add }",
       {},
       {0},
       {"Type mismatch in PostScript function", "Type mismatch in PostScript function"}},
      {"{ 1 { 2 } if }", {}, {1}, {"Type mismatch in PostScript function"}},
      {"{ true }", {}, {0}, {"Type mismatch in PostScript function"}},
  };
  for (const Case &c : cases) {
    // One [0 1] pair per input. With no inputs this is an empty array, which counts as a domain
    // with zero inputs rather than a missing one.
    std::string domain = "[";
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      domain += "0 1 ";
    }
    domain += "]";
    // One pair per expected value, because Range sets how many results are taken from the stack.
    // The limits are those of a 32-bit int, so clipping leaves int results alone.
    std::string range = "[";
    for (size_t i = 0; i < c.expected.size(); ++i) {
      range += "-2147483648 2147483647 ";
    }
    range += "]";
    Built b = build(calculator(c.program, domain, range));
    ASSERT_NE(b.func, nullptr) << c.program;
    // Even the faulty programs must build without a message; underflow, type mismatch and division
    // by zero are found when the program runs.
    EXPECT_EQ(b.messages, Strings{}) << c.program;
    Strings messages;
    std::vector<double> out =
        run(*b.func, c.inputs, static_cast<int>(c.expected.size()), &messages);
    expectNear(out, c.expected, c.program);
    EXPECT_EQ(messages, c.messages) << c.program;
  }
}

// Pins the operand stack at 100 entries. The empty domain keeps inputs from taking up slots, and
// the upper range limit of 1000 lets 100 be told from 101.
TEST(Function, CalculatorStackLimits) {
  // 101 pushes: the last is dropped, so the top is the 100th value.
  std::string program = "{";
  for (int i = 1; i <= 101; ++i) {
    program += " " + std::to_string(i);
  }
  program += " }";
  Built b = build(calculator(program, "[]", "[0 1000]"));
  ASSERT_NE(b.func, nullptr);
  Strings messages;
  EXPECT_EQ(run(*b.func, {}, 1, &messages), std::vector<double>{100});
  EXPECT_EQ(messages, Strings{"Stack overflow in PostScript function"});

  // Copying more than the free room is refused whole.
  program = "{";
  for (int i = 1; i <= 60; ++i) {
    program += " 1";
  }
  // When copy runs, its count is already popped and 61 items remain; 50 more would make 111.
  // Copying just the 39 that fit, in order, would leave a 1 on top, so finding the 2 there shows
  // that nothing was copied.
  program += " 2 50 copy }";
  b = build(calculator(program, "[]", "[0 1000]"));
  ASSERT_NE(b.func, nullptr);
  EXPECT_EQ(run(*b.func, {}, 1, &messages), std::vector<double>{2});
  EXPECT_EQ(messages, Strings{"Stack overflow in PostScript function"});
}

// Results are clipped per output: 5 falls to 1 and -5 rises to -2. The value 0 that stands in for
// a missing result is clipped too, so an empty stack gives 0.25 for a range starting there.
TEST(Function, CalculatorOutputsAreLimitedToTheRange) {
  Built b = build(calculator("{ 5 -5 }", "[]", "[0 1 -2 2]"));
  ASSERT_NE(b.func, nullptr);
  EXPECT_EQ(run(*b.func, {}, 2), (std::vector<double>{1, -2}));
  b = build(calculator("{ pop }", "[]", "[0.25 1]"));
  ASSERT_NE(b.func, nullptr);
  EXPECT_EQ(run(*b.func, {}, 1), std::vector<double>{0.25});
}

// The kept text runs from the opening brace through the matching closing one, with the tab
// unchanged and the trailing comment left out.
TEST(Function, CalculatorKeepsTheTextItRead) {
  Built b = build(calculator("{ 2\t3 add }  % not read"));
  ASSERT_NE(b.func, nullptr);
  // The cast relies on FunctionType 4 producing a PostScriptFunction, whose text and program
  // fields aren't reachable through the base class.
  const PostScriptFunction *ps = static_cast<const PostScriptFunction *>(b.func.get());
  EXPECT_EQ(std::string(ps->codeText->chars(), static_cast<size_t>(ps->codeText->length())),
            "{ 2\t3 add }");
  // Capacity is expected in multiples of 64 and must cover the instructions stored.
  EXPECT_EQ(ps->programCapacity % 64, 0);
  EXPECT_GE(ps->programCapacity, static_cast<int>(ps->program.size()));
}

// PDF numbers use a point whatever the process locale says. A locale-dependent conversion under a
// decimal comma would stop at the point and turn 0.75 into 0.
TEST(Function, CalculatorNumbersIgnoreTheProcessLocale) {
  Built b;
  {
    const CommaLocale comma;
    // Without the locale the test would prove nothing, so it is skipped instead of passing.
    if (!comma.active()) {
      GTEST_SKIP() << "localedef could not build de_DE.UTF-8 (package locales)";
    }
    // Confirms that the comma is really in force while the program is parsed.
    EXPECT_STREQ(localeconv()->decimal_point, ",");
    b = build(calculator("{ 0.75 -.5 }", "[]", "[0 1 -1 0]"));
  }
  // Evaluation happens after the locale scope has closed, so the values checked are those fixed
  // during the build.
  ASSERT_NE(b.func, nullptr);
  EXPECT_EQ(run(*b.func, {}, 2), (std::vector<double>{0.75, -0.5}));
}

// One text per kind of function. The clone is evaluated after its original has been destroyed, so
// it has to own or share ownership of its tables, subfunctions and program.
TEST(Function, ClonesEvaluateLikeTheirOriginals) {
  const std::string texts[] = {
      "/Identity",
      sampled("/Domain [0 1 0 1] /Range [0 1 0 1] /Size [2 2] /BitsPerSample 8",
              std::string("\x00\xff\xff\x00\x33\x33\x66\xcc", 8)),
      exponential("/C0 [0 1] /C1 [1 0] /N 2"),
      "<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /N 1 >> "
      "<< /FunctionType 2 /Domain [0 1] /N 2 >>] /Bounds [0.5] /Encode [0 1 1 0] >>",
      calculator("{ dup mul 1 exch sub }", "[0 1]", "[0 1]"),
  };
  for (const std::string &text : texts) {
    Built b = build(text);
    ASSERT_NE(b.func, nullptr) << text;
    std::unique_ptr<Function> copy(b.func->clone());
    // Two inputs and four outputs are used for every kind: a function with fewer inputs ignores
    // the extra one, and unwritten outputs are 0 in both runs, so they compare equal.
    std::vector<double> before = run(*b.func, {0.3, 0.6}, 4);
    b.func.reset();
    // The original is gone by now, so a freshly built function supplies the expected type.
    EXPECT_EQ(copy->functionType(), build(text).func->functionType());
    expectNear(run(*copy, {0.3, 0.6}, 4), before, text);
  }
}

// Object 2 lists itself as its only subfunction, so building it would recurse without end if
// nesting weren't limited. The other entries fit a single subfunction, no bounds and one Encode
// pair, which leaves the recursion as the reason for refusal.
TEST(Function, SelfReferenceEndsWithAReport) {
  XrefFixture file({{1, "<< /Type /Catalog >>"},
                    {2, "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R] /Bounds [] "
                        "/Encode [0 1] >>"}});
  Strings messages;
  {
    PdfObject obj = file.load(2);
    std::unique_ptr<Function> f;
    messages = capturedMessages([&] { f.reset(Function::fromObject(&obj)); });
    EXPECT_EQ(f, nullptr);
  }
  // Must be fatal, since back() on an empty vector is undefined. The last message alone is
  // compared, so others may come before it.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Functions nested too deeply");
}
