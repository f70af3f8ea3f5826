// Colour and graphics-state operators: the device calls they make, the state they leave, their
// messages and the standard-output lines of "SCN" with a Pattern space.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxInterpreter.h"
#include "gfx/GfxPattern.h"
#include "gfx/support/InterpreterFixture.h"
#include "gfx/support/RecordingOutputDev.h"

namespace {

using Lines = std::vector<std::string>;

const char *const kResources =
    "<< /ColorSpace << /CS0 /DeviceCMYK /CS1 [/Pattern /DeviceRGB] /P0 /Pattern"
    "     /Bad [/Nope] /Ref 9 0 R >>"
    "   /Pattern << /P1 10 0 R /P2 5 >>"
    "   /ExtGState << /G1 << /OP true >> /G2 << /op false /OP true >>"
    "     /G3 << /BM /Screen /ca 0.5 /CA 0.25 >> /G4 << /BM /Nope >>"
    "     /G5 << /BM [/Nope /Multiply] >> /G6 5 /G7 << /ca (x) /op 1 /OP null /BM null >>"
    "     /G8 << /LW 5 /D [[1] 0] /Font [1 0 R 12] >> /G9 11 0 R /G10 << /op true >>"
    "     /G11 << /BM [1 /Screen] >>"
    "     /G12 << /LW 2.5 /LC 1 /LJ 2 /ML 3 /D [[4 2] 1] >> /G13 << /Font [13 0 R 14] >>"
    "     /G14 << /LC 1.5 /LJ /Round /ML (x) /LW null /D [[1 2]] /Font [13 0 R] >>"
    "     /G15 << /D [3 0] /Font [(F) 12] >> /G16 << /D [[] 0] >> >>"
    "   /Font << /F1 14 0 R >> >>";

std::map<int, std::string> resourceObjects() {
  return {{9, "[/ICCBased 12 0 R]"},
          {10, streamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1]"
                          " /XStep 1 /YStep 1 /Resources << >>",
                          "")},
          {11, "<< /CA 0.5 >>"},
          {12, streamText("/N 3", "")},
          {13, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
          {14, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"}};
}

struct Case {
  const char *content;
  Lines calls;
  Lines messages;
  const char *stdoutText;
};

void runCases(const std::vector<Case> &cases) {
  InterpreterFixture fx(kResources, resourceObjects());
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    // Fills show the space they were painted in.
    dev.onCapture = [&dev](GfxGraphicsState *state, PathCaptureRecord *) {
      dev.log.back() += " space=" + std::string(GfxColorSpace::kindName(state->fillSpace->kind()));
    };
    ContentRun run = fx.run(c.content, &dev);
    EXPECT_EQ(run.calls, c.calls) << c.content;
    // The colour-space parser reports its own details ("Bad color space ..."); only the
    // operators' messages are compared.
    Lines messages;
    for (const std::string &m : run.messages) {
      bool parserDetail = m.compare(0, 15, "Bad color space") == 0 &&
                          m != "Bad color space (fill)" && m != "Bad color space (stroke)";
      if (!parserDetail) {
        messages.push_back(m);
      }
    }
    EXPECT_EQ(messages, c.messages) << c.content;
    EXPECT_EQ(run.stdoutText, c.stdoutText) << c.content;
  }
}

} // namespace

TEST(GfxInterpreterState, DeviceSpaceColours) {
  runCases({
      {"0.5 g", {"onFillSpaceChanged DeviceGray", "onFillColorChanged 32768"}, {}, ""},
      {"0.5 G", {"onStrokeSpaceChanged DeviceGray", "onStrokeColorChanged 32768"}, {}, ""},
      {"1 0 0.25 rg", {"onFillSpaceChanged DeviceRGB", "onFillColorChanged 65536 0 16384"}, {}, ""},
      {"0 1 0 RG", {"onStrokeSpaceChanged DeviceRGB", "onStrokeColorChanged 0 65536"}, {}, ""},
      {"0 0 0 1 k", {"onFillSpaceChanged DeviceCMYK", "onFillColorChanged 0 0 0 65536"}, {}, ""},
      {"0.1 0 0 0 K", {"onStrokeSpaceChanged DeviceCMYK", "onStrokeColorChanged 6553"}, {}, ""},
      // Components are truncated toward zero.
      {"-0.5 g 0.00001 g",
       {"onFillSpaceChanged DeviceGray", "onFillColorChanged -32768",
        "onFillSpaceChanged DeviceGray", "onFillColorChanged 0"},
       {},
       ""},
  });
}

TEST(GfxInterpreterState, ColourSpaces) {
  runCases({
      {"/DeviceRGB cs", {"onFillSpaceChanged DeviceRGB", "onFillColorChanged 0"}, {}, ""},
      {"/CS0 CS", {"onStrokeSpaceChanged DeviceCMYK", "onStrokeColorChanged 0"}, {}, ""},
      {"/Ref cs", {"onFillSpaceChanged ICCBased", "onFillColorChanged 0"}, {}, ""},
      {"/Pattern cs", {"onFillSpaceChanged Pattern", "onFillColorChanged 0"}, {}, ""},
      // A bad space keeps the old one and still resets the colour.
      {"1 0 0 rg /Nope cs 0 0 m 1 1 l f",
       {"onFillSpaceChanged DeviceRGB", "onFillColorChanged 65536", "onFillColorChanged 0",
        "fillPathCapture kind=2 M 0 0 L 1 1 space=DeviceRGB"},
       {"Bad color space (fill)"},
       ""},
      {"/Bad CS", {"onStrokeColorChanged 0"}, {"Bad color space (stroke)"}, ""},
  });
}

TEST(GfxInterpreterState, ColourComponents) {
  runCases({
      {"1 0.5 sc", {"onFillColorChanged 65536 32768"}, {}, ""},
      {"0.5 SC", {"onStrokeColorChanged 32768"}, {}, ""},
      {"sc", {"onFillColorChanged 0"}, {}, ""},
      // The operand count is not compared with the space's components.
      {"/DeviceRGB cs 1 sc",
       {"onFillSpaceChanged DeviceRGB", "onFillColorChanged 0", "onFillColorChanged 65536"},
       {},
       ""},
      // At most four components; names are no components.
      {"1 1 1 1 1 scn", {"onFillColorChanged 65536 65536 65536 65536"}, {}, ""},
      {"0 0 0 0 1 scn", {"onFillColorChanged 0"}, {}, ""},
      {"1 /X 1 SCN", {"onStrokeColorChanged 65536 0 65536"}, {}, ""},
  });
}

TEST(GfxInterpreterState, PatternColours) {
  runCases({
      // The pattern name alone sets the pattern without a colour call; the next colour shows it.
      {"/Pattern cs /P1 scn 0.2 0.3 /P1 scn",
       {"onFillSpaceChanged Pattern", "onFillColorChanged 0",
        "onFillColorChanged 13107 19660 pattern"},
       {},
       ""},
      {"/P0 CS 0.5 0.2 0.1 /P1 SCN",
       {"onStrokeSpaceChanged Pattern", "onStrokeColorChanged 0",
        "onStrokeColorChanged 32768 13107 6553"},
       {},
       ""},
      {"/CS1 CS /P1 SCN 1 SC",
       {"onStrokeSpaceChanged Pattern", "onStrokeColorChanged 0", "onStrokeColorChanged 65536"},
       {},
       ""},
      // Pattern components wrap as the low byte of an unsigned value.
      {"/Pattern CS -1 2 /P1 SCN",
       {"onStrokeSpaceChanged Pattern", "onStrokeColorChanged 0",
        "onStrokeColorChanged -65536 131072"},
       {},
       ""},
      {"/Pattern CS /Missing SCN",
       {"onStrokeSpaceChanged Pattern", "onStrokeColorChanged 0"},
       {"Unknown pattern 'Missing'"},
       ""},
      // One number is not enough for a component.
      {"/Pattern cs 0.5 scn", {"onFillSpaceChanged Pattern", "onFillColorChanged 0"}, {}, ""},
      // A non-pattern side drops its pattern.
      {"/Pattern cs /P1 scn 0.5 g 0 0 m 1 1 l f",
       {"onFillSpaceChanged Pattern", "onFillColorChanged 0", "onFillSpaceChanged DeviceGray",
        "onFillColorChanged 32768", "fillPathCapture kind=2 M 0 0 L 1 1 space=DeviceGray"},
       {},
       ""},
  });
}

TEST(GfxInterpreterState, LineParametersAndMatrix) {
  runCases({
      {"2.5 w 1 J 2 j 4 M", {"onLineWidthChanged 2.5", "onCapChanged 1", "onJoinChanged 2",
                              "onMiterChanged 4"},
       {}, ""},
      {"[3 1] 0.5 d", {"onDashChanged [3 1] 0.5"}, {}, ""},
      {"[] 0 d", {"onDashChanged [] 0"}, {}, ""},
      {"[3 /x (y) 2.5] 2 d", {"onDashChanged [3 0 0 2.5] 2"}, {}, ""},
      {"1.9 i -1.9 i 2147483647.5 i", {"onFlatnessChanged 1", "onFlatnessChanged -1",
                                "onFlatnessChanged 2147483647"},
       {}, ""},
      {"/Perceptual ri", {}, {}, ""},
      {"2 0 0 2 10 20 cm", {"onCtmChanged 2 0 0 2 10 20"}, {}, ""},
  });

  // The CTM is concatenated in front of the old one.
  InterpreterFixture fx;
  RecordingOutputDev dev;
  std::unique_ptr<GfxInterpreter> gfx = fx.makeInterpreter(&dev);
  PdfObject content = contentStream("2 0 0 2 10 20 cm 0 1 -1 0 5 0 cm [4 2] 1 d");
  gfx->runContentStream(&content, true);
  GfxGraphicsState *state = gfx->graphicsState();
  // (1 0 0 -1 0 792) then (2 0 0 2 10 20): (2 0 0 -2 10 772); then (0 1 -1 0 5 0).
  EXPECT_EQ(std::vector<double>(state->ctm, state->ctm + 6),
            (std::vector<double>{0, -2, -2, 0, 20, 772}));
  ASSERT_EQ(state->dashCount, 2);
  EXPECT_EQ(state->dashArray[0], 4);
  EXPECT_EQ(state->dashArray[1], 2);
  EXPECT_EQ(state->dashPhase, 1);
}

TEST(GfxInterpreterState, ExtendedGraphicsStates) {
  runCases({
      {"/G1 gs", {"onStrokeOverprintChanged 1", "onFillOverprintChanged 1"}, {}, ""},
      {"/G2 gs", {"onFillOverprintChanged 0", "onStrokeOverprintChanged 1"}, {}, ""},
      {"/G10 gs", {"onFillOverprintChanged 1"}, {}, ""},
      {"/G3 gs",
       {"onBlendChanged 2", "onFillAlphaChanged 0.5", "onStrokeAlphaChanged 0.25"},
       {},
       ""},
      {"/G4 gs", {}, {"Invalid blend mode in ExtGState"}, ""},
      {"/G5 gs", {"onBlendChanged 1"}, {}, ""},
      {"/G11 gs", {}, {"Invalid blend mode in ExtGState"}, ""},
      {"/G6 gs", {}, {"ExtGState 'G6' is wrong type"}, ""},
      {"/G7 gs", {}, {}, ""},
      {"/G8 gs",
       {"onLineWidthChanged 5", "onDashChanged [1] 0"},
       {"font resource is not a dictionary", "Bad font in ExtGState"},
       ""},
      {"/G9 gs", {"onStrokeAlphaChanged 0.5"}, {}, ""},
      {"/Missing gs", {}, {"ExtGState 'Missing' is unknown"}, ""},
  });
}

// LW, LC, LJ, ML, D and Font set what "w", "J", "j", "M", "d" and "Tf" set, each change told to
// the device as those operators tell it; entries of the wrong kind are passed over.
TEST(GfxInterpreterState, ExtendedGraphicsStateLinesAndFont) {
  runCases({
      {"/G12 gs",
       {"onLineWidthChanged 2.5", "onCapChanged 1", "onJoinChanged 2", "onMiterChanged 3",
        "onDashChanged [4 2] 1"},
       {},
       ""},
      {"/G16 gs", {"onDashChanged [] 0"}, {}, ""},
      {"/G14 gs", {}, {"Bad dash pattern in ExtGState", "Bad font in ExtGState"}, ""},
      {"/G15 gs", {}, {"Bad dash pattern in ExtGState", "Bad font in ExtGState"}, ""},
      // The font and size reach the text as those of "Tf" do (a font the resources do not
      // name goes by the name of its extended graphics state), and a later "Tf" replaces them.
      {"BT /G13 gs (A) Tj /F1 9 Tf (B) Tj ET",
       {"onTextMatrixChanged 1 0 0 1 0 0", "onTextPosChanged 0 0", "onFontChanged G13 14",
        "enterShowText", "beginTextRun (A)", "paintGlyph 0 0 0 0 0 0 code=65 n=1 u=", "endTextRun",
        "leaveShowText", "onFontChanged F1 9", "enterShowText", "beginTextRun (B)",
        "paintGlyph 0 0 0 0 0 0 code=66 n=1 u=", "endTextRun", "leaveShowText", "closeTextObject"},
       {},
       ""},
  });
}
