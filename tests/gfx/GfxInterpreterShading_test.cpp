// Shadings and pattern fills: the "sh" operator, the five decompositions, the axial and radial
// capture records, tiling patterns with their cells and shading patterns.
//
// Expected geometry is worked out by hand from the shading definitions: user space at 72 dpi on
// a 612 x 792 page maps (x, y) to device (x, 792 - y), at 100 dpi to (x, 792 - y) * 100 / 72.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/GfxColorSpace.h"
#include "gfx/GfxDrawPath.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxInterpreter.h"
#include "gfx/GfxPattern.h"
#include "gfx/support/InterpreterFixture.h"
#include "gfx/support/RecordingOutputDev.h"

namespace {

using Lines = std::vector<std::string>;
using Groups = std::vector<SegmentSet>;

std::string callName(const std::string &line) {
  return line.substr(0, line.find(' '));
}

// The logged lines of the given calls.
Lines callsNamed(const Lines &log, const std::set<std::string> &names) {
  Lines out;
  for (const std::string &line : log) {
    if (names.count(callName(line))) {
      out.push_back(line);
    }
  }
  return out;
}

// The path part of a painting line ("fillPath M 0 0 ..." gives "M 0 0 ...").
std::string pathOf(const std::string &line) {
  std::string rest = line.substr(line.find(' ') + 1);
  if (rest.compare(0, 5, "kind=") == 0) {
    rest = rest.substr(rest.find(' ') + 1);
  }
  return rest;
}

// One painted piece: its path and the fill colour it was painted with (components up to the
// last non-zero one, as the device log writes them).
struct Piece {
  std::string call;
  std::string path;
  std::string color;
  int inShading;
};

std::string colorText(const GfxColorValue &c) {
  int last = 0;
  for (int i = 0; i < kGfxMaxColorComponents; ++i) {
    if (c.c[i] != 0) {
      last = i;
    }
  }
  std::string out;
  for (int i = 0; i <= last; ++i) {
    out += (i ? " " : "") + std::to_string(c.c[i]);
  }
  return out;
}

// Collects the pieces of every fill call the device receives.
void collectPieces(RecordingOutputDev *dev, std::vector<Piece> *pieces) {
  dev->observe = [pieces](const std::string &line, GfxGraphicsState *state) {
    const std::string name = callName(line);
    if (name == "fillPath" || name == "fillPathCapture" || name == "fillPathEvenOddCapture") {
      pieces->push_back({name, pathOf(line), colorText(state->fillColor), state->inShading});
    }
  };
}

std::vector<std::string> pathsOf(const std::vector<Piece> &pieces) {
  std::vector<std::string> out;
  for (const Piece &p : pieces) {
    out.push_back(p.path);
  }
  return out;
}

// Fills records the way the raster device does for shadings: the colour of the fill, the paint
// kind, and (for the radial rings, whose source is not the interpreter's) one group per call.
void captureLikeTheRasterDevice(RecordingOutputDev *dev) {
  dev->onCapture = [](GfxGraphicsState *state, PathCaptureRecord *record) {
    const GfxRgbValue rgb = state->fillSpace->toRgb(state->fillColor);
    record->red = gfxFixedToByte(rgb.red);
    record->green = gfxFixedToByte(rgb.green);
    record->blue = gfxFixedToByte(rgb.blue);
    record->colourExtra = 0;
    record->paintKind = state->paintKind;
    if (record->source != kSourceInterpreterSegments) {
      record->source = state->inShading ? kSourceShading : kSourcePaint;
      const int n = static_cast<int>(record->segments.size());
      record->segments.push_back(PathCaptureSegment());
      record->segmentGroups.push_back({n + 1});
    }
  };
}

// A device piece fine enough for every ring of the radial decomposition's 256 steps: the rings
// follow the colours alone.
const double kEveryRing = 1e-3;

std::string resourcesWithShading(const std::string &shading) {
  return "<< /Shading << /Sh " + shading + " >> >>";
}

// Functions of one input.
const std::string kConstantRgb =
    "<< /FunctionType 2 /Domain [0 1] /C0 [1 0.5 0] /C1 [1 0.5 0] /N 1 >>";
const std::string kGrayRamp = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
const std::string kConstantGray = "<< /FunctionType 2 /Domain [0 1] /C0 [0.25] /C1 [0.25] /N 1 >>";

std::string axial(const std::string &coords, const std::string &more = "",
                  const std::string &function = kConstantGray) {
  return "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [" + coords + "] /Function " +
         function + " " + more + " >>";
}

std::string radial(const std::string &coords, const std::string &more = "",
                   const std::string &function = kConstantGray) {
  return "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [" + coords + "] /Function " +
         function + " " + more + " >>";
}

std::string bytes(const std::vector<int> &values) {
  std::string out;
  for (int v : values) {
    out.push_back(static_cast<char>(v));
  }
  return out;
}

// A patch over the square (x0, y0)-(x0 + 3u, y0 + 3u) with evenly spaced control points:
// flag 0, twelve boundary points (16 bits each coordinate; a tensor patch then its four
// interior ones), four corner colours (16 bits, decoded to [0 1]) for p00, p03, p33, p30.
std::vector<int> squarePatch(int x0, int y0, int u, int c00, int c03, int c33, int c30,
                             bool tensor = false) {
  const int grid[16][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {2, 3},
                           {1, 3}, {0, 3}, {0, 2}, {0, 1}, {1, 1}, {2, 1}, {2, 2}, {1, 2}};
  const int points = tensor ? 16 : 12;
  std::vector<int> out = {0};
  auto push16 = [&out](int v) {
    out.push_back((v >> 8) & 255);
    out.push_back(v & 255);
  };
  // Point p(i)(j) lies at column j, row i: x grows with j, y with i.
  for (int i = 0; i < points; ++i) {
    push16(x0 + grid[i][0] * u);
    push16(y0 + grid[i][1] * u);
  }
  for (int c : {c00, c03, c33, c30}) {
    push16(c);
  }
  return out;
}

std::string patchMesh(const std::vector<std::vector<int>> &patches, const std::string &more = "",
                      int type = 6) {
  std::vector<int> data;
  for (const auto &p : patches) {
    data.insert(data.end(), p.begin(), p.end());
  }
  return streamText("/ShadingType " + std::to_string(type) +
                        " /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 16"
                        " /BitsPerFlag 8 /Decode [0 65535 0 65535 0 1] " +
                        more,
                    bytes(data));
}

// Counts fills and CTM changes without logging: for runs of many thousands of pieces or cells.
class CountingOutputDev : public OutputDev {
public:
  bool isTopDown() override { return true; }
  bool wantsCharCalls() override { return true; }
  bool wantsType3Procs() override { return false; }
  void fillPath(GfxGraphicsState *) override { ++fills; }
  void onCtmChanged(GfxGraphicsState *, double, double, double, double, double, double) override {
    ++ctmChanges;
  }
  size_t fills = 0;
  size_t ctmChanges = 0;
};

// Runs content on a page interpreter at 72 dpi; the reported messages.
Lines runCounting(InterpreterFixture &fx, const std::string &content, OutputDev *dev) {
  PdfObject stream = contentStream(content);
  return capturedMessages([&] {
    std::unique_ptr<GfxInterpreter> gfx = fx.makeInterpreter(dev);
    testing::internal::CaptureStdout();
    gfx->runContentStream(&stream, true);
    testing::internal::GetCapturedStdout();
  });
}

} // namespace

//------------------------------------------------------------------------
// "sh" with an axial shading: the issue's example

TEST(GfxInterpreterShading, AxialCaptureAtOneHundredDpi) {
  CaptureConfig config;
  config->deviceToPointScale = 0.72; // what the raster device stores at 100 dpi
  // A constant shading along a vertical axis, clipped by its box to user x 72..216,
  // y 576..648 (device x 100..300, y 200..300).
  InterpreterFixture fx(resourcesWithShading(
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [144 648 144 576] /BBox [72 576 216 648]"
      " /Function " +
      kConstantRgb + " >>"));
  RecordingOutputDev dev;
  captureLikeTheRasterDevice(&dev);
  RunOptions options;
  options.captureGraphics = 1;
  options.dpi = 100;
  ContentRun run = fx.run("/Sh sh", &dev, options);

  EXPECT_EQ(run.calls, (Lines{"onSaveState",
                              "clipPath M 72 576 L 216 576 L 216 648 L 72 648 L 72 576 Z "
                              "clip=100 200 300 300",
                              "onFillSpaceChanged DeviceRGB", "onFillColorChanged 65536 32768",
                              "fillPathCapture kind=3 M 72 648 L 216 648 L 216 612 L 72 612 "
                              "L 72 648 Z",
                              "onFillColorChanged 65536 32768",
                              "fillPathCapture kind=3 M 72 612 L 216 612 L 216 576 L 72 576 "
                              "L 72 612 Z",
                              "onRestoreState"}));
  EXPECT_EQ(run.stdoutText, "");
  EXPECT_TRUE(run.messages.empty());

  ASSERT_EQ(run.records.size(), 1u);
  const PathCaptureRecord &record = run.records[0];
  EXPECT_EQ(record.source, kSourceInterpreterSegments);
  EXPECT_EQ(record.paintKind, kPaintEvenOddFill);
  EXPECT_EQ(record.segmentGroups, (Groups{{1, 2, 3, 4}, {5, 6, 7, 8}}));
  // The stripes in points: the first edge is the device edge (100, 200)-(300, 200).
  const double expected[8][4] = {{72, 144, 216, 144}, {216, 144, 216, 180}, {216, 180, 72, 180},
                                 {72, 180, 72, 144},  {72, 180, 216, 180},  {216, 180, 216, 216},
                                 {216, 216, 72, 216}, {72, 216, 72, 180}};
  ASSERT_EQ(record.segments.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    const PathCaptureSegment &s = record.segments[i];
    EXPECT_EQ(s.kind, kSegmentLine) << i;
    EXPECT_NEAR(s.x0, expected[i][0], 1e-9) << i;
    EXPECT_NEAR(s.y0, expected[i][1], 1e-9) << i;
    EXPECT_NEAR(s.x1, expected[i][2], 1e-9) << i;
    EXPECT_NEAR(s.y1, expected[i][3], 1e-9) << i;
    // The record's colour at the time of the stripe.
    EXPECT_EQ(s.red, 255) << i;
    EXPECT_EQ(s.green, 128) << i;
    EXPECT_EQ(s.blue, 0) << i;
    EXPECT_EQ(s.colourExtra, 0) << i;
  }
}

TEST(GfxInterpreterShading, AxialStripes) {
  struct Case {
    const char *name;
    std::string shading;
    const char *clip; // content before "sh"
    size_t stripes;
    std::string first, last;           // paths of the first and last stripes
    std::string firstColor, lastColor; // their fill colours
  } cases[] = {
      {"constant colour: the initial split only", axial("100 0 200 0"), "0 0 612 10 re W n", 2,
       "M 100 0 L 100 10 L 150 10 L 150 0 L 100 0 Z", "M 150 0 L 150 10 L 200 10 L 200 0 L 150 0 Z",
       "16384", "16384"},
      {"a ramp splits down to single steps", axial("0 0 256 0", "", kGrayRamp), "0 0 256 10 re W n",
       256, "M 0 0 L 0 10 L 1 10 L 1 0 L 0 0 Z", "M 255 0 L 255 10 L 256 10 L 256 0 L 255 0 Z",
       "128", "65408"},
      {"both ends extended to the clip", axial("100 0 200 0", "/Extend [true true]"),
       "0 0 612 10 re W n", 2, "M 0 0 L 0 10 L 306 10 L 306 0 L 0 0 Z",
       "M 306 0 L 306 10 L 612 10 L 612 0 L 306 0 Z", "16384", "16384"},
      {"only the start extended", axial("100 0 200 0", "/Extend [true false]"), "0 0 612 10 re W n",
       2, "M 0 0 L 0 10 L 100 10 L 100 0 L 0 0 Z", "M 100 0 L 100 10 L 200 10 L 200 0 L 100 0 Z",
       "16384", "16384"},
      {"vertical axis", axial("0 0 0 100"), "0 0 50 100 re W n", 2,
       "M 50 0 L 0 0 L 0 50 L 50 50 L 50 0 Z", "M 50 50 L 0 50 L 0 100 L 50 100 L 50 50 Z", "16384",
       "16384"},
      {"diagonal axis", axial("0 0 100 100"), "0 0 100 100 re W n", 2,
       "M 0 0 L 0 0 L 0 100 L 100 0 L 0 0 Z", "M 100 0 L 0 100 L 100 100 L 100 100 L 100 0 Z",
       "16384", "16384"},
      // The shading's box starts below 0, so the current point after the box clip is negative:
      // the shading still paints (over the part of the box inside the page).
      {"box below the origin", axial("-50 0 50 0", "/BBox [-50 -50 50 50]"), "", 2,
       "M 0 0 L 0 50 L 25 50 L 25 0 L 0 0 Z", "M 25 0 L 25 50 L 50 50 L 50 0 L 25 0 Z", "16384",
       "16384"},
      {"negative current point from an earlier path", axial("100 0 200 0"),
       "0 0 612 10 re W n -10 -10 m", 2, "M 100 0 L 100 10 L 150 10 L 150 0 L 100 0 Z",
       "M 150 0 L 150 10 L 200 10 L 200 0 L 150 0 Z", "16384", "16384"},
      // Nothing of an unextended shading lies in a clip beyond its end.
      {"clip beyond the end", axial("100 0 200 0"), "300 0 100 10 re W n", 0, "", "", "", ""},
      {"clip before the start", axial("100 0 200 0"), "0 0 50 10 re W n", 0, "", "", "", ""},
      {"axis without length", axial("5 5 5 5"), "", 0, "", "", "", ""},
      {"axis shorter than the threshold", axial("5 5 5.0005 5.0005"), "", 0, "", "", "", ""},
  };
  for (const Case &c : cases) {
    InterpreterFixture fx(resourcesWithShading(c.shading));
    RecordingOutputDev dev;
    std::vector<Piece> pieces;
    collectPieces(&dev, &pieces);
    ContentRun run = fx.run(std::string(c.clip) + " /Sh sh", &dev);
    EXPECT_EQ(run.stdoutText, "") << c.name;
    EXPECT_TRUE(run.messages.empty()) << c.name;
    ASSERT_EQ(pieces.size(), c.stripes) << c.name;
    for (const Piece &p : pieces) {
      EXPECT_EQ(p.call, "fillPathCapture") << c.name;
      EXPECT_EQ(p.inShading, 1) << c.name;
    }
    if (c.stripes > 0) {
      EXPECT_EQ(pieces.front().path, c.first) << c.name;
      EXPECT_EQ(pieces.back().path, c.last) << c.name;
      EXPECT_EQ(pieces.front().color, c.firstColor) << c.name;
      EXPECT_EQ(pieces.back().color, c.lastColor) << c.name;
    }
  }
}

TEST(GfxInterpreterShading, AxialRampStripesFollowTheParameter) {
  // A ramp from 0 to 1 over 256 units changes by 256 (16.16) per unit: every stripe is one
  // unit wide, painted with the mean of its two edge colours.
  CaptureConfig config;
  config->deviceToPointScale = 1;
  InterpreterFixture fx(resourcesWithShading(axial("0 0 256 0", "", kGrayRamp)));
  RecordingOutputDev dev;
  std::vector<Piece> pieces;
  collectPieces(&dev, &pieces);
  captureLikeTheRasterDevice(&dev);
  RunOptions options;
  options.captureGraphics = 1;
  ContentRun run = fx.run("0 0 256 10 re W n /Sh sh", &dev, options);
  ASSERT_EQ(pieces.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    const std::string x0 = std::to_string(i), x1 = std::to_string(i + 1);
    EXPECT_EQ(pieces[i].path,
              "M " + x0 + " 0 L " + x0 + " 10 L " + x1 + " 10 L " + x1 + " 0 L " + x0 + " 0 Z");
    EXPECT_EQ(pieces[i].color, std::to_string(256 * i + 128));
  }
  ASSERT_EQ(run.records.size(), 1u);
  const PathCaptureRecord &record = run.records[0];
  ASSERT_EQ(record.segmentGroups.size(), 256u);
  ASSERT_EQ(record.segments.size(), 1024u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(record.segmentGroups[i], (std::set<int>{4 * i + 1, 4 * i + 2, 4 * i + 3, 4 * i + 4}));
    // The first side of each stripe is its lower edge, in device space (y from the top).
    const PathCaptureSegment &s = record.segments[4 * i];
    EXPECT_DOUBLE_EQ(s.x0, i);
    EXPECT_DOUBLE_EQ(s.y0, 792);
    EXPECT_DOUBLE_EQ(s.x1, i);
    EXPECT_DOUBLE_EQ(s.y1, 782);
  }
}

//------------------------------------------------------------------------
// Capture switches and the state around "sh"

TEST(GfxInterpreterShading, AxialAndRadialPushOneRecordOnlyWhileCapturing) {
  struct Case {
    std::string shading;
    int captureGraphics;
    bool withConfig;
    size_t records;
    int paintCalls;
  } cases[] = {
      {axial("100 0 200 0"), 1, true, 1, 2},
      {axial("100 0 200 0"), 0, true, 0, 2},
      {axial("100 0 200 0"), 1, false, 0, 2},
      // A constant colour: the first ring goes to the middle, then each ring halves what is
      // left, on the 256 steps of a capture (nine rings) or, where a page image's pieces are
      // this fine, on the finest grid of 16384 steps (15 rings).
      {radial("300 400 0 300 400 100"), 1, true, 1, 9},
      {radial("300 400 0 300 400 100"), 0, true, 0, 15},
  };
  for (const Case &c : cases) {
    std::unique_ptr<CaptureConfig> config;
    if (c.withConfig) {
      config = std::make_unique<CaptureConfig>();
    }
    InterpreterFixture fx(resourcesWithShading(c.shading));
    RecordingOutputDev dev;
    dev.pieceSize = kEveryRing;
    dev.logCaptureFlags = true;
    RunOptions options;
    options.captureGraphics = c.captureGraphics;
    const int sequenceBefore = globalConfig ? globalConfig->paintSequence : 0;
    ContentRun run = fx.run("0 0 612 792 re W n /Sh sh", &dev, options);
    EXPECT_EQ(run.records.size(), c.records) << c.shading;
    Lines paints = callsNamed(run.calls, {"fillPathCapture", "fillPathEvenOddCapture"});
    EXPECT_EQ(static_cast<int>(paints.size()), c.paintCalls) << c.shading;
    // The look-ahead has marked "sh" as painting while its pieces are filled.
    for (const std::string &line : paints) {
      EXPECT_NE(line.find("[cp=1 "), std::string::npos) << line;
    }
    if (globalConfig) {
      EXPECT_EQ(globalConfig->paintSequence - sequenceBefore, static_cast<int>(c.records));
    }
  }
}

TEST(GfxInterpreterShading, ShKeepsThePathAndCurrentPoint) {
  struct Case {
    const char *content;
    Lines strokes;
  } cases[] = {
      {"0 0 m 5 5 l /Sh sh S", {"strokePathCapture kind=0 M 0 0 L 5 5"}},
      // "v" starts from the current point the content left, not from the last stripe.
      {"10 10 m /Sh sh 30 30 40 40 v S", {"strokePathCapture kind=0 M 10 10 C 10 10 30 30 40 40"}},
      {"/Sh sh 0 0 m 1 1 l S", {"strokePathCapture kind=0 M 0 0 L 1 1"}},
  };
  for (const Case &c : cases) {
    InterpreterFixture fx(resourcesWithShading(axial("100 0 200 0", "/BBox [100 0 200 10]")));
    RecordingOutputDev dev;
    int strokeInShading = -1;
    int strokePaintKind = -2;
    dev.onCapture = [&](GfxGraphicsState *state, PathCaptureRecord *) {
      if (state->paintKind == kPaintStroke) {
        strokeInShading = state->inShading;
        strokePaintKind = state->paintKind;
      }
    };
    ContentRun run = fx.run(c.content, &dev);
    EXPECT_EQ(callsNamed(run.calls, {"strokePathCapture"}), c.strokes) << c.content;
    EXPECT_EQ(strokeInShading, 0) << c.content;
    EXPECT_EQ(strokePaintKind, kPaintStroke) << c.content;
    EXPECT_TRUE(run.messages.empty()) << c.content;
  }
}

// Every kind of shading paints without a line on standard output: a fill is no report.
TEST(GfxInterpreterShading, ShPaintsWithoutALineOnStandardOutput) {
  const std::string gouraud =
      streamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8"
                 " /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                 bytes({0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 100, 0}));
  const std::string lattice =
      streamText("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8"
                 " /VerticesPerRow 2 /Decode [0 255 0 255 0 1]",
                 bytes({0, 0, 0, 100, 0, 0, 0, 100, 0, 100, 100, 0}));
  const std::string coons = patchMesh({squarePatch(0, 0, 1, 0, 0, 0, 0)});
  const std::string tensor = patchMesh({squarePatch(0, 0, 1, 0, 0, 0, 0, true)}, "", 7);
  const std::map<int, std::string> objects = {
      {1, gouraud},
      {2, lattice},
      {3, coons},
      {4, tensor},
      {5, streamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{pop}")}};
  InterpreterFixture fx(
      "<< /Shading << /F << /ShadingType 1 /ColorSpace /DeviceGray /Function 5 0 R >>"
      " /A " +
          axial("0 0 1 0") + " /R " + radial("0 0 0 0 0 1") +
          " /G4 1 0 R /G5 2 0 R /P6 3 0 R /P7 4 0 R"
          " /T8 << /ShadingType 8 /ColorSpace /DeviceGray >> >> >>",
      objects);
  struct Case {
    const char *content;
    const char *message;
  } cases[] = {
      {"/F sh", nullptr},
      {"/A sh", nullptr},
      {"/R sh", nullptr},
      {"/G4 sh", nullptr},
      {"/G5 sh", nullptr},
      {"/P6 sh", nullptr},
      {"/P7 sh", nullptr},
      {"/A sh /A sh", nullptr},
      // A shading that does not parse paints nothing and is reported.
      {"/T8 sh", "Unimplemented shading type 8"},
      {"/Missing sh", "Unknown shading 'Missing'"},
  };
  for (const Case &c : cases) {
    for (bool deviceFills : {false, true}) {
      RecordingOutputDev dev;
      dev.shadings = deviceFills;
      ContentRun run = fx.run(c.content, &dev);
      EXPECT_EQ(run.stdoutText, "") << c.content;
      EXPECT_EQ(run.messages, c.message ? Lines{c.message} : Lines{}) << c.content;
      EXPECT_EQ(run.calls.empty(), c.message != nullptr) << c.content;
    }
  }
}

TEST(GfxInterpreterShading, DevicesThatFillShadingsGetOneCall) {
  const std::map<int, std::string> objects = {
      {1, streamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8"
                     " /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                     bytes({0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 100, 0}))},
      {2, streamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{pop}")}};
  InterpreterFixture fx(
      "<< /Shading << /F << /ShadingType 1 /ColorSpace /DeviceGray /Function 2 0 R >>"
      " /A " +
          axial("0 0 1 0") + " /R " + radial("0 0 0 0 0 1") + " /G 1 0 R >> >>",
      objects);
  struct Case {
    const char *content;
    Lines calls;
    size_t records;
  } cases[] = {
      {"/F sh", {"fillFunctionShading"}, 0},
      {"/A sh", {"fillAxialShading"}, 0},
      {"/R sh", {"fillRadialShading"}, 0},
      // Meshes have no device call: they are decomposed as always, into one record.
      {"/G sh", {"fillPathCapture kind=2 M 0 0 L 100 0 L 0 100 L 0 0 Z"}, 1},
  };
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    dev.shadings = true;
    CaptureConfig config;
    RunOptions options;
    options.captureGraphics = 1;
    ContentRun run = fx.run(c.content, &dev, options);
    Lines paints =
        callsNamed(run.calls, {"fillFunctionShading", "fillAxialShading", "fillRadialShading",
                               "fillPath", "fillPathCapture", "fillPathEvenOddCapture"});
    EXPECT_EQ(paints, c.calls) << c.content;
    // The device painted the other shadings itself: no record.
    EXPECT_EQ(run.records.size(), c.records) << c.content;
  }
}

//------------------------------------------------------------------------
// Radial shadings

TEST(GfxInterpreterShading, RadialRingsReachTheDevice) {
  CaptureConfig config;
  InterpreterFixture fx(resourcesWithShading(radial("300 400 0 300 400 100")));
  RecordingOutputDev dev;
  dev.pieceSize = kEveryRing;
  captureLikeTheRasterDevice(&dev);
  std::vector<int> subpaths, firstPoints, secondPoints;
  std::vector<bool> closed;
  dev.observe = [&](const std::string &line, GfxGraphicsState *state) {
    if (callName(line) == "fillPathEvenOddCapture") {
      subpaths.push_back(state->path->subpathCount());
      firstPoints.push_back(state->path->subpath(0)->pointCount());
      secondPoints.push_back(state->path->subpath(1)->pointCount());
      closed.push_back(state->path->subpath(0)->isClosed() && state->path->subpath(1)->isClosed());
    }
  };
  RunOptions options;
  options.captureGraphics = 1;
  ContentRun run = fx.run("/Sh sh", &dev, options);
  EXPECT_EQ(run.stdoutText, "");

  // A constant colour: the first ring goes to the middle, then each ring halves what is left
  // (128, 64, ..., 1 of 256 steps): nine rings.
  ASSERT_EQ(subpaths.size(), 9u);
  for (size_t i = 0; i < subpaths.size(); ++i) {
    EXPECT_EQ(subpaths[i], 2) << i;
    EXPECT_TRUE(closed[i]) << i;
    // 70 points per circle at a radius of 100 at 72 dpi; a circle of radius 0 needs no
    // closing line, any other gets one back to its start.
    EXPECT_EQ(firstPoints[i], i == 0 ? 70 : 71) << i;
    EXPECT_EQ(secondPoints[i], 71) << i;
  }
  Lines rings = callsNamed(run.calls, {"fillPathEvenOddCapture"});
  // Outer radii 50, 75, 87.5, ... 100.
  const char *outer[] = {"M 350 400",     "M 375 400",     "M 387.5 400",
                         "M 393.75 400",  "M 396.875 400", "M 398.438 400",
                         "M 399.219 400", "M 399.609 400", "M 400 400"};
  for (size_t i = 0; i < rings.size(); ++i) {
    const std::string &line = rings[i];
    const size_t second = line.find(" Z M ");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(line.compare(second + 3, std::string(outer[i]).size(), outer[i]), 0) << line;
    EXPECT_NE(line.find("kind=3 "), std::string::npos) << line;
  }
  // One record for the whole shading, with the device's group of every ring.
  ASSERT_EQ(run.records.size(), 1u);
  EXPECT_EQ(run.records[0].segmentGroups.size(), 9u);
  EXPECT_EQ(run.records[0].source, kSourceShading);
  EXPECT_EQ(run.records[0].paintKind, kPaintEvenOddFill);
}

TEST(GfxInterpreterShading, RadialPointsPerCircle) {
  struct Case {
    const char *coords;
    double dpi;
    int points;
  } cases[] = {
      {"300 400 0 300 400 0.5", 72, 3},
      {"300 400 0 300 400 1", 72, 6},
      {"300 400 0 300 400 10", 72, 22},
      {"300 400 0 300 400 100", 72, 70},
      {"300 400 0 300 400 100", 100, 82},
      {"300 400 0 300 400 10000", 72, 200},
      // The larger radius counts, at either end.
      {"300 400 100 300 400 0", 72, 70},
  };
  for (const Case &c : cases) {
    InterpreterFixture fx(resourcesWithShading(radial(c.coords)));
    RecordingOutputDev dev;
    int points = -1;
    dev.observe = [&](const std::string &line, GfxGraphicsState *state) {
      if (points < 0 && callName(line) == "fillPathEvenOddCapture") {
        // The second circle of the first ring has a radius: its closing line adds a point.
        points = state->path->subpath(1)->pointCount() - 1;
      }
    };
    RunOptions options;
    options.dpi = c.dpi;
    fx.run("/Sh sh", &dev, options);
    EXPECT_EQ(points, c.points) << c.coords << " at " << c.dpi;
  }
}

namespace {

using Polygon = std::vector<std::pair<double, double>>;

// The subpaths of the state's path, as polygons in user space.
std::vector<Polygon> subpathsOf(const GfxGraphicsState *state) {
  std::vector<Polygon> out;
  for (int i = 0; i < state->path->subpathCount(); ++i) {
    const GfxDrawSubpath *sub = state->path->subpath(i);
    Polygon polygon;
    for (int j = 0; j < sub->pointCount(); ++j) {
      polygon.emplace_back(sub->pointX(j), sub->pointY(j));
    }
    out.push_back(polygon);
  }
  return out;
}

// Whether the point lies in the convex polygon (its edges included).
bool holds(const Polygon &polygon, double x, double y) {
  int sign = 0;
  for (std::size_t i = 0; i + 1 < polygon.size(); ++i) {
    const double ax = polygon[i].first, ay = polygon[i].second;
    const double bx = polygon[i + 1].first, by = polygon[i + 1].second;
    const double cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
    if (std::fabs(cross) < 1e-6) {
      continue;
    }
    const int s = cross > 0 ? 1 : -1;
    if (sign != 0 && s != sign) {
      return false;
    }
    sign = s;
  }
  return true;
}

// Whether a point lies inside polygons filled by the even-odd rule.
bool insideEvenOdd(const std::vector<Polygon> &polygons, double x, double y) {
  bool inside = false;
  for (const Polygon &p : polygons) {
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
      const double xi = p[i].first, yi = p[i].second, xj = p[j].first, yj = p[j].second;
      if ((yi > y) != (yj > y) && x < xi + (y - yi) * (xj - xi) / (yj - yi)) {
        inside = !inside;
      }
    }
  }
  return inside;
}

} // namespace

TEST(GfxInterpreterShading, RadialExtensions) {
  // The first circle drawn is the one at sMin, the last one at sMax; each starts at (x + r, y).
  // The clip is the page (user box 0..612 x 0..792): the farthest corner from (300, 400) is
  // (612, 0), at 507.29. Circles are cut to the clip box widened by 4 units (-4..616 x
  // -4..796), and rings whose circles both hold that box paint nothing there. A circle cut to
  // the box keeps the points of its polygon inside it (at its radius) and adds points on the
  // polygon's sides (within r (1 - cos(pi / 70)), 0.51, of it): its farthest point from the
  // centre tells its radius.
  struct Case {
    const char *coords;
    const char *extend;
    const char *firstCircle; // first point of the first circle
    const char *lastCircle;  // first point of the last circle
  } cases[] = {
      {"300 400 10 300 400 20", "false false", "M 310 400", "M 320 400"},
      // Growing radii: the start runs back to radius 0.
      {"300 400 10 300 400 20", "true false", "M 300 400", "M 320 400"},
      {"100 400 10 200 400 20", "true false", "M 0 400", "M 220 400"},
      // Shrinking radii: the start grows until it covers the clip, at most 20 axis lengths.
      {"300 400 100 300 400 10", "true false", "r 507.291 at 300 400", "M 310 400"},
      {"300 400 20 300 400 10", "true false", "M 520 400", "M 310 400"},
      // Growing radii: the end grows until it covers the clip, at most 20 axis lengths, and
      // never stops short of the second circle (unless the circles hold the clip before).
      {"300 400 10 300 400 20", "false true", "M 310 400", "M 510 400"},
      {"300 400 10 300 400 600", "false true", "M 310 400", "holds the clip"},
      // Shrinking radii: the end runs on to radius 0.
      {"300 400 20 300 400 10", "false true", "M 320 400", "M 300 400"},
      // Equal radii are not extended at either end.
      {"100 400 50 200 400 50", "false true", "M 150 400", "M 250 400"},
      {"100 400 50 200 400 50", "true false", "M 150 400", "M 250 400"},
      // Moving centres: the extension runs on until its circle holds the clip; at the distance
      // of the farthest corner from the centre it would leave the corner (0, 0) out.
      {"300 400 10 310 400 110", "false true", "M 310 400", "holds the clip"},
      {"310 400 110 300 400 10", "true false", "holds the clip", "M 310 400"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.coords) + " " + c.extend);
    InterpreterFixture fx(
        resourcesWithShading(radial(c.coords, std::string("/Extend [") + c.extend + "]")));
    RecordingOutputDev dev;
    std::vector<std::vector<Polygon>> ringPolygons;
    dev.observe = [&](const std::string &line, GfxGraphicsState *state) {
      if (callName(line) == "fillPathEvenOddCapture") {
        ringPolygons.push_back(subpathsOf(state));
      }
    };
    ContentRun run = fx.run("/Sh sh", &dev);
    Lines rings = callsNamed(run.calls, {"fillPathEvenOddCapture"});
    ASSERT_FALSE(rings.empty());
    auto check = [&](const std::string &expected, const std::string &path,
                     const Polygon &polygon) {
      double r, cx, cy;
      if (expected == "holds the clip") {
        for (const auto &corner : Polygon{{0, 0}, {612, 0}, {612, 792}, {0, 792}}) {
          EXPECT_TRUE(holds(polygon, corner.first, corner.second))
              << corner.first << " " << corner.second;
        }
      } else if (std::sscanf(expected.c_str(), "r %lf at %lf %lf", &r, &cx, &cy) == 3) {
        double farthest = 0;
        for (const auto &p : polygon) {
          farthest = std::max(farthest, std::hypot(p.first - cx, p.second - cy));
        }
        EXPECT_GE(farthest, r - 0.52);
        EXPECT_LE(farthest, r + 1e-6);
      } else {
        EXPECT_EQ(path.compare(0, expected.size(), expected), 0) << path.substr(0, 20);
      }
    };
    ASSERT_FALSE(ringPolygons.front().empty());
    check(c.firstCircle, pathOf(rings.front()), ringPolygons.front().front());
    const std::string &lastLine = rings.back();
    check(c.lastCircle, lastLine.substr(lastLine.find(" Z M ") + 3), ringPolygons.back().back());
    EXPECT_TRUE(run.messages.empty());
  }
}

TEST(GfxInterpreterShading, RadialRingsOfAPageImageAreAtMostAPixelWide) {
  // A radial shading in a pattern scaled 50 times: radius 2, so 50 device units at 36 dpi and
  // 100 at 72; four bands red, blue, red, blue, red, so that the colour at every other band's
  // end comes back. In a page image a ring whose colour changes is at most a device unit wide.
  // The colour turns back at each band's end, so each band has rings of its own, on a grid of
  // steps fine enough that a unit spans at least 8: 128 steps of 0.098 at 36 dpi (a band is
  // 12.5 units), 256 of 0.098 at 72 (25 units); a ring takes 10 steps (0.98 units), the last
  // of a band what is left: 12 rings of 10 and one of 8, or 25 of 10 and one of 6, a band.
  const std::string bands =
      "<< /FunctionType 3 /Domain [0 1] /Bounds [0.25 0.5 0.75] /Encode [0 1 0 1 0 1 0 1]"
      " /Functions [<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"
      " << /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 0 0] /N 1 >>"
      " << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"
      " << /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 0 0] /N 1 >>] >>";
  InterpreterFixture fx("<< /Pattern << /S << /PatternType 2 /Matrix [50 0 0 50 0 0] /Shading"
                        " << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [3 3 0 3 3 2]"
                        " /Function " +
                        bands + " >> >> >> >>");
  struct Case {
    double dpi;
    std::size_t rings;
  } cases[] = {{36, 4 * 13}, {72, 4 * 26}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dpi);
    RecordingOutputDev dev;
    // The outer radius of each ring: its second circle starts at (3 + r, 3).
    std::vector<double> radii;
    dev.observe = [&](const std::string &line, GfxGraphicsState *state) {
      if (callName(line) == "fillPathEvenOddCapture") {
        ASSERT_EQ(state->path->subpathCount(), 2);
        radii.push_back(state->path->subpath(1)->pointX(0) - 3);
      }
    };
    RunOptions options;
    options.dpi = c.dpi;
    fx.run("/Pattern cs /S scn 0 0 612 792 re f", &dev, options);
    EXPECT_EQ(radii.size(), c.rings);
    double inner = 0;
    for (double r : radii) {
      EXPECT_LE((r - inner) * 50 * c.dpi / 72, 1 + 1e-9) << "ring from " << inner << " to " << r;
      inner = r;
    }
    ASSERT_FALSE(radii.empty());
    EXPECT_NEAR(radii.back(), 2, 1e-9);
  }
}

TEST(GfxInterpreterShading, RadialRingsOfACircleMovingFasterThanItGrows) {
  // A cone: the focus (300, 400) with radius 0 and the circle (210, 400) of radius 60, the end
  // extended, a ramp from black to white. The circles do not nest (each moves 90 and grows 60
  // per unit), so the area between two of them is not what the circles between sweep. A point
  // takes the colour of the largest s whose circle passes through it: with dx, dy its offset
  // from the focus, 4500 s^2 + 180 dx s + dx^2 + dy^2 = 0; the colour is s, 1 past s = 1.
  // The last ring painted over each point must carry that colour (within 1000 of 65536; -1
  // when none is).
  InterpreterFixture fx(resourcesWithShading(
      radial("300 400 0 210 400 60", "/Extend [false true]", kGrayRamp)));
  RecordingOutputDev dev;
  std::vector<std::pair<std::vector<Polygon>, int>> rings;
  dev.observe = [&](const std::string &line, GfxGraphicsState *state) {
    if (callName(line) == "fillPathEvenOddCapture") {
      rings.emplace_back(subpathsOf(state), state->fillColor.c[0]);
    }
  };
  fx.run("/Sh sh", &dev);
  ASSERT_FALSE(rings.empty());
  // Points near the focus, inside the circle of s = 1, and on the cone's sides between the
  // circles (200, 480 and 190, 330 lie outside both the circle of s = 1 and those far out).
  const double points[][2] = {{290, 402}, {280, 390}, {250, 420}, {170, 400}, {150, 400},
                              {120, 440}, {60, 300},  {20, 450},  {200, 480}, {190, 330}};
  for (const auto &p : points) {
    const double dx = p[0] - 300, dy = p[1] - 400;
    const double b = 180 * dx, c = dx * dx + dy * dy;
    const double s = (-b + std::sqrt(b * b - 4 * 4500 * c)) / (2 * 4500);
    const double expected = 65536 * std::min(s, 1.0);
    int color = -1;
    for (const auto &ring : rings) {
      if (insideEvenOdd(ring.first, p[0], p[1])) {
        color = ring.second;
      }
    }
    EXPECT_NEAR(color, expected, 1000) << p[0] << " " << p[1] << " (s " << s << ")";
  }
  // Outside the cone no circle passes.
  for (const auto &ring : rings) {
    EXPECT_FALSE(insideEvenOdd(ring.first, 300, 300));
    EXPECT_FALSE(insideEvenOdd(ring.first, 350, 400));
  }
}

TEST(GfxInterpreterShading, RadialColoursAreClampedToTheDomain) {
  // A ramp on growing radii, extended at the start: s runs from -1 (radius 0) to 1, and the
  // circles before s = 0 take the colour at t0.
  InterpreterFixture fx(
      resourcesWithShading(radial("300 400 10 300 400 20", "/Extend [true false]", kGrayRamp)));
  RecordingOutputDev dev;
  dev.pieceSize = kEveryRing;
  std::vector<Piece> pieces;
  collectPieces(&dev, &pieces);
  fx.run("/Sh sh", &dev);
  ASSERT_GE(pieces.size(), 2u);
  // The first ring reaches from s = -1 to s = 0, all at t0.
  EXPECT_EQ(pieces.front().color, "0");
  EXPECT_EQ(pieces.front().path.compare(0, 10, "M 300 400 "), 0);
  // The ring to the last circle is halved down to one step of the finest grid (16384 steps
  // over s from -1 to 1): from s = 8191/8192 (65528) to 1 (65536), it takes their mean.
  EXPECT_EQ(pieces.back().color, "65532");
  for (const Piece &p : pieces) {
    const int value = std::atoi(p.color.c_str());
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 65536);
  }
}

//------------------------------------------------------------------------
// Function-based shadings

TEST(GfxInterpreterShading, FunctionShadingSubdivision) {
  struct Case {
    const char *name;
    const char *program;
    const char *more;
    size_t pieces;
    Lines firstPaths;
    Lines firstColors;
  } cases[] = {
      // A constant colour still splits once: the four quarters, in their order.
      {"constant",
       "{pop pop 0.25}",
       "/Matrix [100 0 0 100 0 0]",
       4,
       {"M 0 0 L 50 0 L 50 50 L 0 50 L 0 0 Z", "M 0 50 L 50 50 L 50 100 L 0 100 L 0 50 Z",
        "M 50 0 L 100 0 L 100 50 L 50 50 L 50 0 Z",
        "M 50 50 L 100 50 L 100 100 L 50 100 L 50 50 Z"},
       {"16384", "16384", "16384", "16384"}},
      {"domain and matrix",
       "{pop pop 0.25}",
       "/Domain [0 2 0 3] /Matrix [1 0 0 1 10 20]",
       4,
       {"M 10 20 L 11 20 L 11 21.5 L 10 21.5 L 10 20 Z",
        "M 10 21.5 L 11 21.5 L 11 23 L 10 23 L 10 21.5 Z",
        "M 11 20 L 12 20 L 12 21.5 L 11 21.5 L 11 20 Z",
        "M 11 21.5 L 12 21.5 L 12 23 L 11 23 L 11 21.5 Z"},
       {"16384", "16384", "16384", "16384"}},
      // Colour along x: the ring of corners never closes up within the depth limit, so every
      // piece is a 64th of each side; each takes the colour of its centre.
      {"ramp along x",
       "{pop}",
       "/Matrix [64 0 0 64 0 0]",
       4096,
       {"M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z", "M 0 1 L 1 1 L 1 2 L 0 2 L 0 1 Z"},
       {"512", "512"}},
  };
  for (const Case &c : cases) {
    InterpreterFixture fx(
        "<< /Shading << /Sh << /ShadingType 1 /ColorSpace /DeviceGray /Function 1 0 R " +
            std::string(c.more) + " >> >> >>",
        {{1, streamText("/FunctionType 4 /Domain [0 2 0 3] /Range [0 1]", c.program)}});
    RecordingOutputDev dev;
    std::vector<Piece> pieces;
    collectPieces(&dev, &pieces);
    CaptureConfig config;
    RunOptions options;
    options.captureGraphics = 1;
    ContentRun run = fx.run("/Sh sh", &dev, options);
    ASSERT_EQ(pieces.size(), c.pieces) << c.name;
    for (size_t i = 0; i < c.firstPaths.size(); ++i) {
      EXPECT_EQ(pieces[i].path, c.firstPaths[i]) << c.name;
      EXPECT_EQ(pieces[i].color, c.firstColors[i]) << c.name;
    }
    for (const Piece &p : pieces) {
      EXPECT_EQ(p.call, "fillPathCapture") << c.name;
      EXPECT_EQ(p.inShading, 1) << c.name;
    }
    // Every piece goes into one record of the shading, pushed at the end.
    ASSERT_EQ(run.records.size(), 1u) << c.name;
    EXPECT_TRUE(run.records[0].shadingPieces) << c.name;
  }
}

// A calculator checkerboard of 4 x 4 cells whose edges fall on the corners of the first pieces:
// every corner and centre of the quarters is black, yet the pieces must show the white cells.
// Each piece (a box of the 64-point square) lies in one cell and takes its colour; the pieces
// cover the square, half of it white.
TEST(GfxInterpreterShading, FunctionShadingFindsCellsBetweenItsSamples) {
  InterpreterFixture fx(
      "<< /Shading << /Sh << /ShadingType 1 /ColorSpace /DeviceGray /Function 1 0 R "
      "/Matrix [64 0 0 64 0 0] >> >> >>",
      {{1, streamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]",
                      "{ 4 mul floor exch 4 mul floor add 2 mod }")}});
  RecordingOutputDev dev;
  std::vector<Piece> pieces;
  collectPieces(&dev, &pieces);
  RunOptions options;
  options.captureGraphics = 1;
  fx.run("/Sh sh", &dev, options);
  ASSERT_FALSE(pieces.empty());
  double area = 0, white = 0;
  for (const Piece &p : pieces) {
    double xs[5], ys[5];
    ASSERT_EQ(std::sscanf(p.path.c_str(), "M %lf %lf L %lf %lf L %lf %lf L %lf %lf L %lf %lf Z",
                          &xs[0], &ys[0], &xs[1], &ys[1], &xs[2], &ys[2], &xs[3], &ys[3], &xs[4],
                          &ys[4]),
              10)
        << p.path;
    const double x0 = std::min(xs[0], xs[2]), x1 = std::max(xs[0], xs[2]);
    const double y0 = std::min(ys[0], ys[2]), y1 = std::max(ys[0], ys[2]);
    const int column = static_cast<int>(x0 / 16), row = static_cast<int>(y0 / 16);
    EXPECT_LE(x1, (column + 1) * 16.0) << p.path;
    EXPECT_LE(y1, (row + 1) * 16.0) << p.path;
    const bool cellWhite = (column + row) % 2 == 1;
    EXPECT_EQ(p.color, cellWhite ? "65536" : "0") << p.path;
    area += (x1 - x0) * (y1 - y0);
    white += cellWhite ? (x1 - x0) * (y1 - y0) : 0;
  }
  EXPECT_DOUBLE_EQ(area, 64.0 * 64.0);
  EXPECT_DOUBLE_EQ(white, 64.0 * 64.0 / 2);
}

// Without capture (the text pass, page images) the pieces of function-based, triangle and
// patch shadings are plain fills and nothing is recorded; with it each shading gives one record
// of its pieces, painted with the fill kind 2.
TEST(GfxInterpreterShading, PieceByPieceShadingsCaptureOneRecord) {
  const std::map<int, std::string> objects = {
      {1, streamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8"
                     " /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                     bytes({0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 100, 0}))},
      {2, streamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{pop pop 0.5}")},
      {3, patchMesh({squarePatch(0, 0, 100, 300, 300, 300, 300)})}};
  InterpreterFixture fx("<< /Shading << /F << /ShadingType 1 /ColorSpace /DeviceGray "
                        "/Function 2 0 R /Matrix [8 0 0 8 0 0] >> /G 1 0 R /P 3 0 R >> >>",
                        objects);
  struct Case {
    const char *content;
    size_t pieces;
    size_t shadings;
  } cases[] = {{"/F sh", 4, 1}, {"/G sh", 1, 1}, {"/P sh", 1, 1}, {"/F sh /G sh /P sh", 6, 3}};
  for (const Case &c : cases) {
    for (int capture : {0, 1}) {
      RecordingOutputDev dev;
      std::vector<Piece> pieces;
      collectPieces(&dev, &pieces);
      dev.observe = [&](const std::string &line, GfxGraphicsState *state) {
        const std::string name = callName(line);
        if (name == "fillPath" || name == "fillPathCapture") {
          pieces.push_back({name, pathOf(line), colorText(state->fillColor), state->inShading});
          EXPECT_EQ(state->paintKind, capture ? kPaintFill : kPaintNone) << c.content;
        }
      };
      CaptureConfig config;
      RunOptions options;
      options.captureGraphics = capture;
      ContentRun run = fx.run(c.content, &dev, options);
      ASSERT_EQ(pieces.size(), c.pieces) << c.content;
      for (const Piece &p : pieces) {
        EXPECT_EQ(p.call, capture ? "fillPathCapture" : "fillPath") << c.content;
      }
      EXPECT_EQ(run.records.size(), capture ? c.shadings : 0u) << c.content;
      for (const PathCaptureRecord &r : run.records) {
        EXPECT_TRUE(r.shadingPieces) << c.content;
      }
    }
  }
}

//------------------------------------------------------------------------
// Gouraud triangle meshes

TEST(GfxInterpreterShading, GouraudTriangles) {
  // Vertices: flag, x, y (8 bits), gray (16 bits, decoded to [0 1]: raw 400 is 400 in 16.16).
  auto vertex = [](int flag, int x, int y, int gray) {
    return std::vector<int>{flag, x, y, gray >> 8, gray & 255};
  };
  auto mesh = [&](const std::vector<std::vector<int>> &vertices) {
    std::vector<int> data;
    for (const auto &v : vertices) {
      data.insert(data.end(), v.begin(), v.end());
    }
    return streamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8"
                      " /BitsPerComponent 16 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                      bytes(data));
  };
  struct Case {
    const char *name;
    std::string stream;
    Lines paths;
    Lines colors;
    size_t pieces;
  } cases[] = {
      {"one flat triangle",
       mesh({vertex(0, 0, 0, 200), vertex(0, 100, 0, 300), vertex(0, 0, 100, 400)}),
       {"M 0 0 L 100 0 L 0 100 L 0 0 Z"},
       {"200"},
       1},
      // A and B differ by 400: one split into four, in the order (A, AB, CA), (AB, B, BC),
      // (AB, BC, CA), (CA, BC, C), each with its first vertex's colour.
      {"one split",
       mesh({vertex(0, 0, 0, 0), vertex(0, 100, 0, 400), vertex(0, 0, 100, 400)}),
       {"M 0 0 L 50 0 L 0 50 L 0 0 Z", "M 50 0 L 100 0 L 50 50 L 50 0 Z",
        "M 50 0 L 50 50 L 0 50 L 50 0 Z", "M 0 50 L 50 50 L 0 100 L 0 50 Z"},
       {"0", "200", "200", "200"},
       4},
      // Black to white never closes up: four levels of splits give 256 pieces.
      {"depth limit",
       mesh({vertex(0, 0, 0, 0), vertex(0, 160, 0, 65535), vertex(0, 0, 160, 0)}),
       {"M 0 0 L 10 0 L 0 10 L 0 0 Z"},
       {"0"},
       256},
      // Two triangles of one strip are painted one after the other.
      {"two triangles",
       mesh({vertex(0, 0, 0, 7), vertex(0, 10, 0, 7), vertex(0, 0, 10, 7), vertex(1, 10, 10, 7)}),
       {"M 0 0 L 10 0 L 0 10 L 0 0 Z", "M 10 0 L 0 10 L 10 10 L 10 0 Z"},
       {"7", "7"},
       2},
      {"no data", mesh({}), {}, {}, 0},
  };
  for (const Case &c : cases) {
    InterpreterFixture fx("<< /Shading << /Sh 1 0 R >> >>", {{1, c.stream}});
    RecordingOutputDev dev;
    std::vector<Piece> pieces;
    collectPieces(&dev, &pieces);
    ContentRun run = fx.run("/Sh sh", &dev);
    EXPECT_EQ(run.stdoutText, "") << c.name;
    ASSERT_EQ(pieces.size(), c.pieces) << c.name;
    for (size_t i = 0; i < c.paths.size(); ++i) {
      EXPECT_EQ(pieces[i].path, c.paths[i]) << c.name << " " << i;
      EXPECT_EQ(pieces[i].color, c.colors[i]) << c.name << " " << i;
      EXPECT_EQ(pieces[i].call, "fillPath") << c.name;
    }
  }
}

//------------------------------------------------------------------------
// Patch meshes

TEST(GfxInterpreterShading, PatchMeshSubdivision) {
  struct Case {
    const char *name;
    std::string stream;
    Lines paths;
    Lines colors;
    size_t pieces;
  } cases[] = {
      {"one flat patch",
       patchMesh({squarePatch(0, 0, 100, 300, 300, 300, 300)}),
       {"M 0 0 C 100 0 200 0 300 0 C 300 100 300 200 300 300 C 200 300 100 300 0 300 "
        "C 0 200 0 100 0 0 Z"},
       {"300"},
       1},
      // c00 and c01 differ by 400: one split; the quarters in the order c00, c10, c01, c11,
      // each with the colour of its first corner.
      {"one split",
       patchMesh({squarePatch(0, 0, 100, 0, 400, 400, 0)}),
       {"M 0 0 C 50 0 100 0 150 0 C 150 50 150 100 150 150 C 100 150 50 150 0 150 "
        "C 0 100 0 50 0 0 Z",
        "M 0 150 C 50 150 100 150 150 150 C 150 200 150 250 150 300 C 100 300 50 300 0 300 "
        "C 0 250 0 200 0 150 Z",
        "M 150 0 C 200 0 250 0 300 0 C 300 50 300 100 300 150 C 250 150 200 150 150 150 "
        "C 150 100 150 50 150 0 Z",
        "M 150 150 C 200 150 250 150 300 150 C 300 200 300 250 300 300 C 250 300 200 300 "
        "150 300 C 150 250 150 200 150 150 Z"},
       {"0", "0", "200", "200"},
       4},
      // With a function the corners hold the parameter: t = 0.5 gives 0.5.
      {"function",
       patchMesh({squarePatch(0, 0, 100, 32768, 32768, 32768, 32768)},
                 "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] "
                 "/N 1 >>"),
       {"M 0 0 C 100 0 200 0 300 0 C 300 100 300 200 300 300 C 200 300 100 300 0 300 "
        "C 0 200 0 100 0 0 Z"},
       {"32768"},
       1},
      {"no patches", patchMesh({}), {}, {}, 0},
  };
  for (const Case &c : cases) {
    InterpreterFixture fx("<< /Shading << /Sh 1 0 R >> >>", {{1, c.stream}});
    RecordingOutputDev dev;
    std::vector<Piece> pieces;
    collectPieces(&dev, &pieces);
    ContentRun run = fx.run("/Sh sh", &dev);
    EXPECT_EQ(run.stdoutText, "") << c.name;
    ASSERT_EQ(pieces.size(), c.pieces) << c.name;
    EXPECT_EQ(pathsOf(pieces), c.paths) << c.name;
    for (size_t i = 0; i < c.colors.size(); ++i) {
      EXPECT_EQ(pieces[i].color, c.colors[i]) << c.name << " " << i;
      EXPECT_EQ(pieces[i].call, "fillPath") << c.name;
    }
  }
}

TEST(GfxInterpreterShading, PatchMeshDepthDependsOnThePatchCount) {
  // Black to white across a patch of 300 points never closes up: it is split down to the
  // depth limit of 6 (pieces of 4.7 points, larger than a pixel), from a starting depth of 0
  // (up to 16 patches), 1 (17 to 64), 2 (65 to 128) or 3 (more), giving 4096, 1024, 256 or 64
  // pieces. The other patches of the mesh are flat: one piece.
  struct Case {
    int patches;
    size_t pieces;
  } cases[] = {{1, 4096},      {16, 4096 + 15},  {17, 1024 + 16}, {64, 1024 + 63},
               {65, 256 + 64}, {128, 256 + 127}, {129, 64 + 128}};
  for (const Case &c : cases) {
    std::vector<std::vector<int>> patches = {squarePatch(0, 0, 100, 0, 65535, 65535, 0)};
    for (int i = 1; i < c.patches; ++i) {
      patches.push_back(squarePatch(0, 0, 1, 7, 7, 7, 7));
    }
    InterpreterFixture fx("<< /Shading << /Sh 1 0 R >> >>", {{1, patchMesh(patches)}});
    CountingOutputDev dev;
    EXPECT_TRUE(runCounting(fx, "/Sh sh", &dev).empty());
    EXPECT_EQ(dev.fills, c.pieces) << c.patches << " patches";
  }
}

//------------------------------------------------------------------------
// Pieces no finer than the device shows

namespace {

// Counts every fill of a decomposition, captured or not, on a device whose smallest piece
// worth a split is `pieceSize` device units.
class PieceCountingOutputDev : public CountingOutputDev {
public:
  explicit PieceCountingOutputDev(double size) : pieceSize(size) {}
  double shadingPieceSize() override { return pieceSize; }
  void fillPathCapture(GfxGraphicsState *, PathCaptureRecord *) override { ++fills; }
  void fillPathEvenOddCapture(GfxGraphicsState *, PathCaptureRecord *) override { ++fills; }
  double pieceSize;
};

// The shadings of the size tests, each `side` points across from the origin and changing
// colour everywhere (black to white), so that only the size and the depth limits stop them.
std::map<int, std::string> sizedShadings(int side) {
  std::vector<int> triangle = {0, 0, 0, 0, 0, 0, side, 0, 255, 255, 0, 0, side, 0, 0};
  return {{1, streamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{pop}")},
          {2, streamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8"
                         " /BitsPerComponent 16 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                         bytes(triangle))},
          // Control points every side / 3 points.
          {3, patchMesh({squarePatch(0, 0, side / 3, 0, 65535, 65535, 0)})}};
}

std::string sizedResources(int side) {
  const std::string s = std::to_string(side);
  const std::string function = "<< /ShadingType 1 /ColorSpace /DeviceGray /Function 1 0 R"
                               " /Matrix [" +
                               s + " 0 0 " + s + " 0 0] >>";
  const std::string axialRamp = axial("0 0 " + s + " 0", "", kGrayRamp);
  const std::string radialRamp = radial("0 0 0 0 0 " + s, "", kGrayRamp);
  return "<< /Shading << /F " + function + " /G 2 0 R /P 3 0 R /A " + axialRamp + " /R " +
         radialRamp + " >> >>";
}

} // namespace

TEST(GfxInterpreterShading, PiecesFollowTheSizeOnTheDevice) {
  // At 72 dpi a point is a device unit. A piece is split only while its halves would span
  // the device's piece size: a square of side a cut d times has pieces of a / 2^d, so a
  // 12-point function shading or patch stops at 1.5 (4^3 = 64 pieces) where the depth limit
  // of 6 alone gave 4096, a 6-point triangle at 1.5 (4^2 = 16) where depth 4 gave 256. A
  // stripe is halved alike: 12 points give 8 of 1.5, 100 points 64 of 1.56, where 256 were cut
  // before. A ring whose colour changes is at most a unit wide: on a grid of 256 steps (for 12
  // points, 21 steps make 0.98 units) or finer, so that a unit spans at least 8 steps (for 100
  // points 1024 steps, of which 10 make 0.98 units). So 12 points give 12 rings of 21 steps and
  // one of 4, 100 points 102 of 10 steps and one of 4. A device that shows nothing finer than
  // the whole shading (the text device) gets the pieces of the first split: a stripe of each
  // half, and a single ring.
  struct Case {
    const char *content;
    int side;
    double pieceSize;
    size_t pieces;
  } cases[] = {
      {"/F sh", 6, 1, 16},
      {"/F sh", 12, 1, 64},
      {"/F sh", 24, 1, 256},
      {"/F sh", 12, 2, 16},
      {"/F sh", 12, 1e30, 4},
      {"/G sh", 3, 1, 4},
      {"/G sh", 6, 1, 16},
      {"/G sh", 12, 1, 64},
      {"/G sh", 12, 1e30, 1},
      {"/P sh", 12, 1, 64},
      {"/P sh", 24, 1, 256},
      {"/P sh", 12, 1e30, 1},
      {"0 0 12 10 re W n /A sh", 12, 1, 8},
      {"0 0 100 10 re W n /A sh", 100, 1, 64},
      {"0 0 256 10 re W n /A sh", 256, 1, 256},
      {"0 0 12 10 re W n /A sh", 12, 1e30, 2},
      {"/R sh", 12, 1, 13},
      {"/R sh", 100, 1, 103},
      {"/R sh", 12, 1e30, 1},
  };
  for (const Case &c : cases) {
    InterpreterFixture fx(sizedResources(c.side), sizedShadings(c.side));
    PieceCountingOutputDev dev(c.pieceSize);
    EXPECT_TRUE(runCounting(fx, c.content, &dev).empty()) << c.content;
    EXPECT_EQ(dev.fills, c.pieces) << c.content << " side " << c.side << " piece " << c.pieceSize;
  }
}

TEST(GfxInterpreterShading, CapturedPiecesHaveAPageLimit) {
  // A 64-point ramp is cut into 4096 pieces. 63 of them are 258048 pieces: the first 250000
  // are captured, in 62 records; the rest, and the 64 stripes of a 64-point axial shading
  // after them, are painted without capture, with one report. The next page captures again.
  CaptureConfig config;
  InterpreterFixture fx(sizedResources(64), sizedShadings(64));
  std::string content;
  for (int i = 0; i < 63; ++i) {
    content += "/F sh\n";
  }
  content += "0 0 64 10 re W n /A sh";
  struct CaptureCounter : PieceCountingOutputDev {
    CaptureCounter() : PieceCountingOutputDev(1) {}
    void fillPathCapture(GfxGraphicsState *, PathCaptureRecord *) override { ++captured; }
    size_t captured = 0;
  };
  RunOptions options;
  options.captureGraphics = 1;
  CaptureCounter dev;
  ContentRun run = fx.run(content, &dev, options);
  EXPECT_EQ(run.messages,
            (Lines{"Too many shading pieces on the page: those after the first 250000 are not "
                   "captured"}));
  EXPECT_EQ(dev.captured, 250000u);
  EXPECT_EQ(dev.fills, 63u * 4096u - 250000u + 64u);
  EXPECT_EQ(run.records.size(), 62u);

  CaptureCounter next;
  ContentRun nextRun = fx.run("/F sh", &next, options);
  EXPECT_TRUE(nextRun.messages.empty());
  EXPECT_EQ(next.captured, 4096u);
  EXPECT_EQ(nextRun.records.size(), 1u);
}

//------------------------------------------------------------------------
// One page-sized shading painted into many small areas

namespace {

// A page-sized shading of each kind (gray, changing colour everywhere), in PDF syntax, with the
// objects they refer to.
std::string pageSizedResources() {
  const std::string function = "<< /ShadingType 1 /ColorSpace /DeviceGray /Function 1 0 R"
                               " /Matrix [612 0 0 792 0 0] >>";
  const std::string axialRamp = axial("0 0 612 792", "/Extend [true true]", kGrayRamp);
  const std::string radialRamp = radial("306 396 0 306 396 500", "/Extend [true true]", kGrayRamp);
  const std::string shadings =
      "/F " + function + " /A " + axialRamp + " /R " + radialRamp + " /G 2 0 R /P 3 0 R";
  // The same shadings as patterns of the same names.
  const std::string patterns = "/F << /PatternType 2 /Shading " + function +
                               " >> /A << /PatternType 2 /Shading " + axialRamp +
                               " >> /R << /PatternType 2 /Shading " + radialRamp +
                               " >> /G << /PatternType 2 /Shading 2 0 R >>"
                               " /P << /PatternType 2 /Shading 3 0 R >>";
  return "<< /Shading << " + shadings + " >> /Pattern << " + patterns +
         " >> /XObject << /Fm 4 0 R >> >>";
}

std::map<int, std::string> pageSizedObjects() {
  // Four triangles from the page's corners to its centre (16-bit coordinates in points, 16-bit
  // gray), flag 0 for each vertex.
  std::vector<int> triangles;
  auto vertex = [&triangles](int x, int y, int gray) {
    for (int v : {0, x >> 8, x & 255, y >> 8, y & 255, gray >> 8, gray & 255}) {
      triangles.push_back(v);
    }
  };
  const int corners[4][3] = {{0, 0, 0}, {612, 0, 65535}, {612, 792, 0}, {0, 792, 65535}};
  for (int i = 0; i < 4; ++i) {
    vertex(corners[i][0], corners[i][1], corners[i][2]);
    vertex(corners[(i + 1) % 4][0], corners[(i + 1) % 4][1], corners[(i + 1) % 4][2]);
    vertex(306, 396, 32768);
  }
  return {{1, streamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{mul}")},
          {2, streamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 16"
                         " /BitsPerComponent 16 /BitsPerFlag 8 /Decode [0 65535 0 65535 0 1]",
                         bytes(triangles))},
          // One patch over the page (and beyond it on the right: a square of 792).
          {3, patchMesh({squarePatch(0, 0, 264, 0, 65535, 65535, 0)})},
          // A form of a 12-point box painting the radial shading.
          {4, streamText("/Type /XObject /Subtype /Form /BBox [0 0 12 12]", "/R sh")}};
}

// A grid of n x n squares of 12 points, 14 points apart, each painted with `paint` % (x, y).
std::string gridContent(const char *paint, int n) {
  std::string out;
  for (int row = 0; row < n; ++row) {
    for (int column = 0; column < n; ++column) {
      char line[128];
      std::snprintf(line, sizeof line, paint, 26 + 14 * column, 116 + 14 * row);
      out += line;
      out += "\n";
    }
  }
  return out;
}

// A painted piece: its path (user space) and its subpaths and box in device space.
struct SeenPiece {
  std::string path;
  std::vector<Polygon> onDevice;
  double box[4];
};

// The clip each square is painted in (its device box) and the pieces painted in it.
struct SeenSquare {
  double box[4];
  std::vector<SeenPiece> pieces;
};

std::vector<Polygon> devicePolygons(const GfxGraphicsState *state) {
  std::vector<Polygon> out;
  for (const Polygon &p : subpathsOf(state)) {
    Polygon mapped;
    for (const auto &point : p) {
      double x, y;
      state->transform(point.first, point.second, &x, &y);
      mapped.emplace_back(x, y);
    }
    out.push_back(mapped);
  }
  return out;
}

void boxOf(const std::vector<Polygon> &polygons, double *box) {
  box[0] = box[1] = HUGE_VAL;
  box[2] = box[3] = -HUGE_VAL;
  for (const Polygon &p : polygons) {
    for (const auto &point : p) {
      box[0] = std::min(box[0], point.first);
      box[1] = std::min(box[1], point.second);
      box[2] = std::max(box[2], point.first);
      box[3] = std::max(box[3], point.second);
    }
  }
}

// Runs content at 100 dpi with capture on; every clip starts a square, every piece painted in
// a shading goes to the last square. The records pushed and the messages come back in `run`.
std::vector<SeenSquare> paintSquares(const std::string &content, ContentRun *run) {
  InterpreterFixture fx(pageSizedResources(), pageSizedObjects());
  RecordingOutputDev dev;
  std::vector<SeenSquare> squares;
  dev.observe = [&](const std::string &line, GfxGraphicsState *state) {
    const std::string name = callName(line);
    if (name == "clipPath" || name == "clipPathEvenOdd") {
      SeenSquare square;
      boxOf(devicePolygons(state), square.box);
      squares.push_back(square);
    } else if ((name == "fillPath" || name == "fillPathCapture" ||
                name == "fillPathEvenOddCapture") &&
               state->inShading && !squares.empty()) {
      SeenPiece piece;
      piece.path = pathOf(line);
      piece.onDevice = devicePolygons(state);
      boxOf(piece.onDevice, piece.box);
      squares.back().pieces.push_back(piece);
    }
  };
  RunOptions options;
  options.dpi = 100;
  options.captureGraphics = 1;
  *run = fx.run(content, &dev, options);
  return squares;
}

} // namespace

TEST(GfxInterpreterShading, OneShadingInManySquaresIsPaintedOnlyWhereTheSquaresShowIt) {
  // 100 squares of one page-sized shading, at 100 dpi with capture: every square gets its own
  // record, none is lost to the page's piece limit (100 whole decompositions of a function or
  // a patch would take 409600 pieces), and every piece painted comes near its square (its box
  // within 8 device units of the square's: the pieces outside the clip box are left out).
  struct Case {
    const char *name;
    const char *paint;
  } cases[] = {
      {"function pattern", "/Pattern cs /F scn %d %d 12 12 re f"},
      {"axial pattern", "/Pattern cs /A scn %d %d 12 12 re f"},
      {"radial pattern", "/Pattern cs /R scn %d %d 12 12 re f"},
      {"triangle pattern", "/Pattern cs /G scn %d %d 12 12 re f"},
      {"patch pattern", "/Pattern cs /P scn %d %d 12 12 re f"},
      {"radial clipped", "q %d %d 12 12 re W n /R sh Q"},
      {"radial form", "q 1 0 0 1 %d %d cm /Fm Do Q"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CaptureConfig config;
    ContentRun run;
    const std::vector<SeenSquare> squares = paintSquares(gridContent(c.paint, 10), &run);
    EXPECT_EQ(run.messages, Lines());
    EXPECT_EQ(run.records.size(), 100u);
    ASSERT_EQ(squares.size(), 100u);
    for (std::size_t i = 0; i < squares.size(); ++i) {
      const SeenSquare &square = squares[i];
      EXPECT_FALSE(square.pieces.empty()) << "square " << i;
      for (const SeenPiece &piece : square.pieces) {
        EXPECT_TRUE(piece.box[0] <= square.box[2] + 8 && piece.box[2] >= square.box[0] - 8 &&
                    piece.box[1] <= square.box[3] + 8 && piece.box[3] >= square.box[1] - 8)
            << "square " << i << ": " << piece.path.substr(0, 60);
      }
    }
  }
}

TEST(GfxInterpreterShading, PiecesOfASquareAreThoseOfTheWholeShadingThere) {
  // A shading painted piece by piece is cut as a whole and only the pieces that reach the clip
  // are painted: those of a square are pieces of the whole decomposition (painted over the
  // page), and every piece of the whole that lies in the square is among them.
  for (const char *name : {"F", "G", "P"}) {
    SCOPED_TRACE(name);
    CaptureConfig config;
    ContentRun run;
    const std::string pattern = std::string("/Pattern cs /") + name + " scn ";
    const std::vector<SeenSquare> whole = paintSquares(pattern + "0 0 612 792 re f", &run);
    ASSERT_EQ(whole.size(), 1u);
    std::set<std::string> wholePaths;
    for (const SeenPiece &piece : whole[0].pieces) {
      wholePaths.insert(piece.path);
    }
    const std::vector<SeenSquare> squares =
        paintSquares(gridContent((pattern + "%d %d 12 12 re f").c_str(), 5), &run);
    ASSERT_EQ(squares.size(), 25u);
    for (std::size_t i = 0; i < squares.size(); ++i) {
      const SeenSquare &square = squares[i];
      std::set<std::string> paths;
      for (const SeenPiece &piece : square.pieces) {
        EXPECT_EQ(wholePaths.count(piece.path), 1u) << "square " << i << ": " << piece.path;
        paths.insert(piece.path);
      }
      for (const SeenPiece &piece : whole[0].pieces) {
        if (piece.box[0] >= square.box[0] && piece.box[2] <= square.box[2] &&
            piece.box[1] >= square.box[1] && piece.box[3] <= square.box[3]) {
          EXPECT_EQ(paths.count(piece.path), 1u) << "square " << i << ": " << piece.path;
        }
      }
    }
  }
}

TEST(GfxInterpreterShading, RingsOfASquareCoverItAndFollowItsSize) {
  // The rings of a radial shading painted into a square are cut to the square's box (widened
  // by 4 device units) and cover the square: nine points of it each lie in one ring. They run
  // over the radii that reach the box: at least a device unit wide where the colour changes
  // (the capture's rings are one to two units), so no more than the box's diagonal spans,
  // (16.7 + 8) * sqrt(2) = 34.9 units, and two more: 37 rings at most, where the whole shading
  // has 256.
  for (const char *paint : {"/Pattern cs /R scn %d %d 12 12 re f", "q %d %d 12 12 re W n /R sh Q",
                            "q 1 0 0 1 %d %d cm /Fm Do Q"}) {
    SCOPED_TRACE(paint);
    CaptureConfig config;
    ContentRun run;
    const std::vector<SeenSquare> squares = paintSquares(gridContent(paint, 5), &run);
    ASSERT_EQ(squares.size(), 25u);
    for (std::size_t i = 0; i < squares.size(); ++i) {
      const SeenSquare &square = squares[i];
      EXPECT_LE(square.pieces.size(), 37u) << "square " << i;
      for (const SeenPiece &piece : square.pieces) {
        EXPECT_TRUE(piece.box[0] >= square.box[0] - 4 - 1e-6 &&
                    piece.box[2] <= square.box[2] + 4 + 1e-6 &&
                    piece.box[1] >= square.box[1] - 4 - 1e-6 &&
                    piece.box[3] <= square.box[3] + 4 + 1e-6)
            << "square " << i << ": " << piece.path.substr(0, 60);
      }
      for (double fx : {0.2, 0.5, 0.8}) {
        for (double fy : {0.2, 0.5, 0.8}) {
          const double x = square.box[0] + fx * (square.box[2] - square.box[0]);
          const double y = square.box[1] + fy * (square.box[3] - square.box[1]);
          int rings = 0;
          for (const SeenPiece &piece : square.pieces) {
            rings += insideEvenOdd(piece.onDevice, x, y) ? 1 : 0;
          }
          EXPECT_EQ(rings, 1) << "square " << i << " at " << fx << ", " << fy;
        }
      }
    }
  }
}

//------------------------------------------------------------------------
// Clips under any matrix, and colours that turn back

namespace {

using Rgb = std::vector<double>;

// A stitching function over [0 1] of n even ramps, ramp i from colours[i % size] to
// colours[(i + 1) % size] (or, with `flat`, the colour colours[i % size] alone).
std::string bandFunction(int n, const std::vector<std::string> &colours, bool flat = false) {
  return stitchingFunction(n, [&](int i) {
    const std::string &c0 = colours[i % colours.size()];
    return rampFunction(c0, flat ? c0 : colours[(i + 1) % colours.size()]);
  });
}

// Keeps, for each of a list of device points, the colour of the last shading piece that holds
// it (by the even-odd rule): a device without a log, for decompositions of many pieces.
class ColourProbeDev : public OutputDev {
public:
  explicit ColourProbeDev(const std::vector<std::pair<double, double>> &pointsA)
      : points(pointsA), colours(pointsA.size()) {}
  bool isTopDown() override { return true; }
  bool wantsCharCalls() override { return true; }
  bool wantsType3Procs() override { return false; }
  void fillPath(GfxGraphicsState *state) override { probe(state); }
  void fillPathEvenOdd(GfxGraphicsState *state) override { probe(state); }
  void fillPathCapture(GfxGraphicsState *state, PathCaptureRecord *) override { probe(state); }
  void fillPathEvenOddCapture(GfxGraphicsState *state, PathCaptureRecord *) override {
    probe(state);
  }

  const std::vector<std::pair<double, double>> &points;
  std::vector<Rgb> colours;

private:
  void probe(GfxGraphicsState *state) {
    if (!state->inShading) {
      return;
    }
    const std::vector<Polygon> polygons = devicePolygons(state);
    double box[4];
    boxOf(polygons, box);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double x = points[i].first, y = points[i].second;
      if (x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3] &&
          insideEvenOdd(polygons, x, y)) {
        colours[i] = {state->fillColor.c[0] / 65536.0, state->fillColor.c[1] / 65536.0,
                      state->fillColor.c[2] / 65536.0};
      }
    }
  }
};

// The colour the pieces of the shadings painted by `content` leave at each device point, or
// none where no piece holds it.
std::vector<Rgb> paintedAt(InterpreterFixture &fx, const std::string &content,
                           const std::vector<std::pair<double, double>> &points,
                           const RunOptions &options) {
  ColourProbeDev dev(points);
  fx.run(content, &dev, options);
  return dev.colours;
}

// Device points of a page of the box at `dpi` for user points through the matrix m (a b c d
// e f).
std::vector<std::pair<double, double>> devicePoints(const double *m,
                                                    const std::vector<std::pair<double, double>> &user,
                                                    const RunOptions &options) {
  std::vector<std::pair<double, double>> out;
  const double scale = options.dpi / 72;
  for (const auto &p : user) {
    const double x = m[0] * p.first + m[2] * p.second + m[4];
    const double y = m[1] * p.first + m[3] * p.second + m[5];
    out.emplace_back((x - options.box.x1) * scale, (options.box.y2 - y) * scale);
  }
  return out;
}

// Whether every component of a differs from b's by at most `tolerance`.
bool near(const Rgb &a, const Rgb &b, double tolerance) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::fabs(a[k] - b[k]) > tolerance) {
      return false;
    }
  }
  return true;
}

} // namespace

TEST(GfxInterpreterShading, ClippedShadingsMatchTheWholeUnderAnyMatrix) {
  // Each shading painted under a clip of the rectangle -100 -50 200 300 in a space turned,
  // skewed or mirrored on the page ("q M cm ... re W n /S sh Q") is painted all over the clip,
  // as the whole shading painted without the clip ("q M cm /S sh Q") is there: at 5 x 5 points
  // of the clip (3 % of its sides from its edges, off the bands' bounds), on the device at 100
  // dpi, a piece holds the point and its colour is that of the whole shading's piece there,
  // give or take what the pieces change: the bands change by 0.064 a point at most, 0.046 a
  // device unit at 100 dpi, and each piece takes the colour of its middle, so two pieces of a
  // unit differ by 0.046 at most, of two units (the capture's) by 0.092. In the page image and
  // in the capture (of the axial and radial ones).
  const std::vector<std::string> five = {"1 0 0", "1 0.8 0", "0 0.6 0.2", "0 0.3 1", "0.6 0 0.8"};
  const std::string shadings =
      // A radial shading of 20 bands out from (0, 100), beyond the clip's corners.
      "/R << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 100 0 0 100 250] /Function " +
      bandFunction(20, five) + " /Extend [true true] >>" +
      // An axial one of 20 bands across the clip.
      " /A << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [-100 0 100 0] /Function " +
      bandFunction(20, five) + " /Extend [true true] >>" +
      // A function-based one over the clip: r = x, g = y (sampled at the corners).
      " /F << /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [200 0 0 300 -100 -50] /Function " +
      "1 0 R >>" +
      // Two triangles over the clip, each corner its own colour.
      " /G 2 0 R";
  std::vector<int> triangles;
  auto vertex = [&triangles](int x, int y, int r, int g, int b) {
    for (int v : {0, x >> 8, x & 255, y >> 8, y & 255, r, g, b}) {
      triangles.push_back(v);
    }
  };
  vertex(0, 0, 255, 0, 0), vertex(200, 0, 0, 255, 0), vertex(0, 300, 0, 0, 255);
  vertex(200, 0, 0, 255, 0), vertex(200, 300, 255, 255, 0), vertex(0, 300, 0, 0, 255);
  InterpreterFixture fx(
      "<< /Shading << " + shadings + " >> >>",
      {{1, streamText("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [2 2]"
                      " /BitsPerSample 8",
                      bytes({0, 0, 128, 255, 0, 128, 0, 255, 128, 255, 255, 128}))},
       {2, streamText("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16"
                      " /BitsPerComponent 8 /BitsPerFlag 8 /Decode [-100 65435 -50 65485 0 1 0 1"
                      " 0 1]",
                      bytes(triangles))}});
  const struct {
    const char *name;
    double m[6];
  } matrices[] = {{"turned", {0.866, 0.5, -0.3, 0.9, 306, 200}},
                  {"skewed", {1, 0, 0.7, 1, 250, 300}},
                  {"mirrored", {-0.8, 0.45, 0.5, 0.85, 306, 250}}};
  std::vector<std::pair<double, double>> user;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      user.emplace_back(-100 + 200 * (0.03 + 0.2375 * i), -50 + 300 * (0.03 + 0.2375 * j));
    }
  }
  // A page of the part of the letter page that holds the clips.
  RunOptions options;
  options.dpi = 100;
  options.box = {100, 100, 540, 560};
  for (const auto &matrix : matrices) {
    const double *m = matrix.m;
    char cm[128];
    std::snprintf(cm, sizeof cm, "q %g %g %g %g %g %g cm ", m[0], m[1], m[2], m[3], m[4], m[5]);
    const std::vector<std::pair<double, double>> points = devicePoints(m, user, options);
    for (const char *name : {"R", "A", "F", "G"}) {
      // The capture's pieces differ from the page image's only in the rings.
      for (int capture : {0, 1}) {
        if (capture && (*name == 'F' || *name == 'G')) {
          continue;
        }
        SCOPED_TRACE(std::string(matrix.name) + " " + name + (capture ? " captured" : ""));
        CaptureConfig config;
        options.captureGraphics = capture;
        const std::vector<Rgb> clipped = paintedAt(
            fx, std::string(cm) + "-100 -50 200 300 re W n /" + name + " sh Q", points, options);
        const std::vector<Rgb> whole =
            paintedAt(fx, std::string(cm) + "/" + name + " sh Q", points, options);
        for (std::size_t i = 0; i < points.size(); ++i) {
          ASSERT_EQ(whole[i].size(), 3u) << "point " << i;
          EXPECT_TRUE(near(clipped[i], whole[i], capture ? 0.13 : 0.08))
              << "at " << user[i].first << ", " << user[i].second << ": "
              << testing::PrintToString(clipped[i]) << " where the whole shading has "
              << testing::PrintToString(whole[i]);
        }
      }
    }
  }
}

TEST(GfxInterpreterShading, ColoursThatTurnBackAreAllPainted) {
  // Shadings whose colour goes back and forth, painted at 72 dpi, in the page image and in the
  // capture: at points across each, the colour painted is the function's colour there, give or
  // take what a device piece changes (the stripes and rings are at most two device units where
  // the colour changes). The expected colours come from the functions' definitions: blue (0.1 0.3 0.9) and orange (1 0.6 0.1) in turn over 20 bands, as flat
  // bands (read in their middles) or as ramps to and from orange; the zigzag of a sampled
  // function; the calculator's sin(360 * 8 u) / 2 + 1/2 in red.
  const Rgb blue = {0.1, 0.3, 0.9}, orange = {1, 0.6, 0.1};
  const std::vector<std::string> turns = {"0.1 0.3 0.9", "1 0.6 0.1"};
  std::string zigzag;
  for (int i = 0; i < 21; ++i) {
    zigzag += i % 2 == 0 ? std::string("\x1a\x4d\xe6") : std::string("\xff\x99\x1a");
  }
  const std::string resources =
      "<< /Function << >> /Shading << /AxialBands << /ShadingType 2 /ColorSpace /DeviceRGB"
      " /Coords [56 0 556 0] /Function " + bandFunction(20, turns, true) + " >>"
      " /RadialBands << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [306 396 0 306 396 250]"
      " /Function " + bandFunction(20, turns, true) + " >>"
      " /AxialRamps << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [56 0 556 0] /Function " +
      bandFunction(20, turns) + " >>"
      " /RadialRamps << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [306 396 0 306 396 250]"
      " /Function " + bandFunction(20, turns) + " >>"
      " /AxialSamples << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [56 0 556 0] /Function"
      " 1 0 R >>"
      " /RadialWave << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [306 396 0 306 396 250]"
      " /Function 2 0 R >>"
      " /FunctionWave << /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [500 0 0 500 56 146]"
      " /Function 3 0 R >> >> >>";
  InterpreterFixture fx(
      resources,
      {{1, streamText("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [21]"
                      " /BitsPerSample 8",
                      zigzag)},
       {2, streamText("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]",
                      "{ 2880 mul sin 2 div 0.5 add 0 0 }")},
       {3, streamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                      "{ pop 2880 mul sin 2 div 0.5 add 0 0 }")}});
  // The colour at u of the 20 bands (flat or ramps), the zigzag, the wave.
  auto mix = [](const Rgb &a, const Rgb &b, double f) {
    return Rgb{a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
  };
  auto bands = [&](double u) { return static_cast<int>(u * 20) % 2 == 0 ? blue : orange; };
  auto ramps = [&](double u) {
    const double f = u * 20 - std::floor(u * 20);
    return static_cast<int>(u * 20) % 2 == 0 ? mix(blue, orange, f) : mix(orange, blue, f);
  };
  auto wave = [](double u) { return Rgb{std::sin(2 * 3.14159265358979 * 8 * u) / 2 + 0.5, 0, 0}; };
  // The samples are bytes: 26 77 230 and 255 153 26.
  const Rgb sampledBlue = {26 / 255.0, 77 / 255.0, 230 / 255.0};
  const Rgb sampledOrange = {1, 153 / 255.0, 26 / 255.0};
  auto samples = [&](double u) {
    const double f = u * 20 - std::floor(u * 20);
    return static_cast<int>(u * 20) % 2 == 0 ? mix(sampledBlue, sampledOrange, f)
                                             : mix(sampledOrange, sampledBlue, f);
  };
  struct Case {
    const char *name;
    bool radial;
    std::function<Rgb(double)> colour;
    double tolerance;
  } cases[] = {
      {"AxialBands", false, bands, 1e-3},    {"RadialBands", true, bands, 1e-3},
      {"AxialRamps", false, ramps, 0.1},     {"RadialRamps", true, ramps, 0.1},
      {"AxialSamples", false, samples, 0.1}, {"RadialWave", true, wave, 0.15},
      {"FunctionWave", false, wave, 0.15},
  };
  for (const Case &c : cases) {
    for (int capture : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (capture ? " captured" : ""));
      // Points at u = (k + 0.5) / 80 along the axis (from x 56 to 556), or out from the centre
      // (306, 396) to 250 points, 2 points above the horizontal; the shading is painted in a
      // strip of 8 points around them.
      std::vector<std::pair<double, double>> user;
      std::vector<double> at;
      for (int k = 0; k < 80; ++k) {
        const double u = (k + 0.5) / 80;
        at.push_back(u);
        user.emplace_back(c.radial ? 306 + 250 * u : 56 + 500 * u, 398);
      }
      const double identity[6] = {1, 0, 0, 1, 0, 0};
      CaptureConfig config;
      RunOptions options;
      options.captureGraphics = capture;
      const std::string strip = c.radial ? "306 394 250 8 re W n " : "56 394 500 8 re W n ";
      const std::vector<Rgb> painted =
          paintedAt(fx, "q " + strip + "/" + c.name + " sh Q", devicePoints(identity, user, options),
                    options);
      for (std::size_t i = 0; i < at.size(); ++i) {
        EXPECT_TRUE(near(painted[i], c.colour(at[i]), c.tolerance))
            << "at " << at[i] << ": " << testing::PrintToString(painted[i]) << " where "
            << testing::PrintToString(c.colour(at[i]));
      }
    }
  }
}

//------------------------------------------------------------------------
// Tiling patterns

namespace {

std::string tilingPattern(const std::string &entries, const std::string &content = "0 0 5 5 re f") {
  return streamText("/PatternType 1 /TilingType 1 " + entries + " /Resources << >>", content);
}

const std::string kColouredCell = "/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10";

} // namespace

TEST(GfxInterpreterShading, TilingPatternCellRange) {
  // Reported through a device that fills tiling patterns itself: the cell range over the clip.
  struct Case {
    const char *name;
    std::string pattern;
    const char *content;
    Lines calls;
    Lines messages;
  } cases[] = {
      {"cells over a rectangle",
       tilingPattern(kColouredCell),
       "0 0 100 50 re f",
       {"fillTilingPattern type=1 cells=0 0 10 5 step=10 10"},
       {}},
      // Within one period: one cell.
      {"within one cell",
       tilingPattern(kColouredCell),
       "2 2 5 5 re f",
       {"fillTilingPattern type=1 cells=0 0 1 1 step=10 10"},
       {}},
      {"across cell borders",
       tilingPattern(kColouredCell),
       "5 15 10 10 re f",
       {"fillTilingPattern type=1 cells=0 1 2 3 step=10 10"},
       {}},
      {"negative coordinates",
       tilingPattern(kColouredCell + " /Matrix [1 0 0 1 100 100]"),
       "85 95 10 10 re f",
       {"fillTilingPattern type=1 cells=-2 -1 0 1 step=10 10"},
       {}},
      // The pattern matrix moves the cells.
      {"pattern matrix",
       tilingPattern(kColouredCell + " /Matrix [1 0 0 1 5 5]"),
       "0 0 100 50 re f",
       {"fillTilingPattern type=1 cells=-1 -1 10 5 step=10 10"},
       {}},
      {"scaled cells",
       tilingPattern(kColouredCell + " /Matrix [2 0 0 2 0 0]"),
       "0 0 100 50 re f",
       {"fillTilingPattern type=1 cells=0 0 5 3 step=10 10"},
       {}},
      // Steps count by their size.
      {"negative steps",
       tilingPattern("/PaintType 1 /BBox [0 0 10 10] /XStep -10 /YStep -20"),
       "0 0 100 50 re f",
       {"fillTilingPattern type=1 cells=0 0 10 3 step=10 20"},
       {}},
      // The cell box's corner is the origin of the grid.
      {"offset box",
       tilingPattern("/PaintType 1 /BBox [3 3 13 13] /XStep 10 /YStep 10"),
       "0 0 100 50 re f",
       {"fillTilingPattern type=1 cells=-1 -1 10 5 step=10 10"},
       {}},
      // The user-space CTM does not move the cells: they hang from the page's base matrix.
      {"transformed user space",
       tilingPattern(kColouredCell),
       "2 0 0 2 0 0 cm 0 0 50 25 re f",
       {"fillTilingPattern type=1 cells=0 0 10 5 step=10 10"},
       {}},
      {"uncoloured",
       tilingPattern("/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10"),
       "0 0 100 50 re f",
       {"fillTilingPattern type=2 cells=0 0 10 5 step=10 10"},
       {}},
      // Nothing of a pattern shows through a user space without area.
      {"singular CTM", tilingPattern(kColouredCell), "1 0 0 0 0 0 cm 0 0 10 10 re f", {}, {}},
      {"singular pattern matrix", tilingPattern(kColouredCell + " /Matrix [0 0 0 0 0 0]"),
       "0 0 10 10 re f", {}, {}},
      // An empty clip paints nothing.
      {"empty clip", tilingPattern(kColouredCell), "0 0 10 10 re W n 50 50 10 10 re f", {}, {}},
      // A tiny step would mean billions of cells: the fill is refused with a report.
      {"too many cells",
       tilingPattern("/PaintType 1 /BBox [0 0 1 1] /XStep 0.0009765625 /YStep 0.0009765625"),
       "0 0 612 792 re f",
       {},
       {"Too many tiling pattern cells: 508248981504 asked, 100000 of 100000 left"}},
      {"at the limit",
       tilingPattern("/PaintType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1"),
       "0 0 500 200 re f",
       {"fillTilingPattern type=1 cells=0 0 500 200 step=1 1"},
       {}},
      {"just over the limit",
       tilingPattern("/PaintType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1"),
       "0 0 500 200.5 re f",
       {},
       {"Too many tiling pattern cells: 100500 asked, 100000 of 100000 left"}},
  };
  for (const Case &c : cases) {
    InterpreterFixture fx("<< /Pattern << /P 1 0 R >> >>", {{1, c.pattern}});
    RecordingOutputDev dev;
    dev.tilingPatterns = true;
    ContentRun run = fx.run(std::string("/Pattern cs /P scn ") + c.content, &dev);
    EXPECT_EQ(callsNamed(run.calls, {"fillTilingPattern", "fillPathCapture", "fillPath"}), c.calls)
        << c.name;
    EXPECT_EQ(run.messages, c.messages) << c.name;
  }
}

TEST(GfxInterpreterShading, TilingPatternStateAroundTheCells) {
  struct Case {
    const char *name;
    const char *content;
    Lines calls;
  } cases[] = {
      // A coloured pattern paints in gray spaces with the default line width, clipped to the
      // path, in a saved state; the clip comes first, while the fill is still the pattern.
      {"coloured",
       "/Pattern cs /P1 scn 0 0 20 10 re f",
       {"onFillSpaceChanged Pattern", "onFillColorChanged 0", "onSaveState",
        "clipPath M 0 0 L 20 0 L 20 10 L 0 10 L 0 0 Z clip=0 782 20 792",
        "onFillSpaceChanged DeviceGray", "onStrokeSpaceChanged DeviceGray", "onFillColorChanged 0",
        "onStrokeColorChanged 0", "onLineWidthChanged 1",
        "fillTilingPattern type=1 cells=0 0 2 1 step=10 10", "onRestoreState"}},
      {"even-odd",
       "/Pattern cs /P1 scn 0 0 20 10 re f*",
       {"onFillSpaceChanged Pattern", "onFillColorChanged 0", "onSaveState",
        "clipPathEvenOdd M 0 0 L 20 0 L 20 10 L 0 10 L 0 0 Z clip=0 782 20 792",
        "onFillSpaceChanged DeviceGray", "onStrokeSpaceChanged DeviceGray", "onFillColorChanged 0",
        "onStrokeColorChanged 0", "onLineWidthChanged 1",
        "fillTilingPattern type=1 cells=0 0 2 1 step=10 10", "onRestoreState"}},
      // An uncoloured pattern paints in the underlying space with the colour given with it,
      // for fills and strokes alike.
      {"uncoloured",
       "/CS0 cs 1 0.5 0 /P2 scn 0 0 20 10 re f",
       {"onFillSpaceChanged Pattern", "onFillColorChanged 0", "onFillColorChanged 65536 32768",
        "onSaveState", "clipPath M 0 0 L 20 0 L 20 10 L 0 10 L 0 0 Z clip=0 782 20 792",
        "onFillSpaceChanged DeviceRGB", "onStrokeSpaceChanged DeviceRGB",
        "onFillColorChanged 65536 32768", "onStrokeColorChanged 65536 32768",
        "onLineWidthChanged 1",
        "fillTilingPattern type=2 cells=0 0 2 1 step=10 10", "onRestoreState"}},
      // Without an underlying space an uncoloured pattern paints in gray.
      {"uncoloured without a space",
       "/Pattern cs /P2 scn 0 0 20 10 re f",
       {"onFillSpaceChanged Pattern", "onFillColorChanged 0", "onSaveState",
        "clipPath M 0 0 L 20 0 L 20 10 L 0 10 L 0 0 Z clip=0 782 20 792",
        "onFillSpaceChanged DeviceGray", "onStrokeSpaceChanged DeviceGray", "onFillColorChanged 0",
        "onStrokeColorChanged 0", "onLineWidthChanged 1",
        "fillTilingPattern type=2 cells=0 0 2 1 step=10 10", "onRestoreState"}},
      // Fill and stroke: the pattern fill, then the stroke of the same path in the outer state.
      {"fill and stroke",
       "/Pattern cs /P1 scn 0 0 20 10 re B",
       {"onFillSpaceChanged Pattern", "onFillColorChanged 0", "onSaveState",
        "clipPath M 0 0 L 20 0 L 20 10 L 0 10 L 0 0 Z clip=0 782 20 792",
        "onFillSpaceChanged DeviceGray", "onStrokeSpaceChanged DeviceGray", "onFillColorChanged 0",
        "onStrokeColorChanged 0", "onLineWidthChanged 1",
        "fillTilingPattern type=1 cells=0 0 2 1 step=10 10", "onRestoreState",
        "strokePathCapture kind=4 M 0 0 L 20 0 L 20 10 L 0 10 L 0 0 Z"}},
  };
  InterpreterFixture fx("<< /ColorSpace << /CS0 [/Pattern /DeviceRGB] >>"
                        " /Pattern << /P1 1 0 R /P2 2 0 R >> >>",
                        {{1, tilingPattern(kColouredCell)},
                         {2, tilingPattern("/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10")}});
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    dev.tilingPatterns = true;
    ContentRun run = fx.run(c.content, &dev);
    EXPECT_EQ(run.calls, c.calls) << c.name;
    EXPECT_TRUE(run.messages.empty()) << c.name;
  }

  // A device that takes no non-text content gets nothing of the pattern.
  RecordingOutputDev dev;
  dev.tilingPatterns = true;
  dev.nonText = false;
  ContentRun run = fx.run("/Pattern cs /P1 scn 0 0 20 10 re f", &dev);
  EXPECT_EQ(run.calls, (Lines{"onFillSpaceChanged Pattern", "onFillColorChanged 0"}));
}

TEST(GfxInterpreterShading, TilingPatternRunsItsCells) {
  // Each cell runs the pattern's content with the cell matrix: the pattern matrix on the base
  // matrix, moved by the cell's steps, in the current user space.
  struct Case {
    const char *name;
    std::string pattern;
    const char *content;
    Lines cellMatrices;
  } cases[] = {
      {"rows of cells",
       tilingPattern(kColouredCell),
       "0 0 20 20 re f",
       {"onCtmChanged 1 0 0 1 0 0", "onCtmChanged 1 0 0 1 10 0", "onCtmChanged 1 0 0 1 0 10",
        "onCtmChanged 1 0 0 1 10 10"}},
      {"one cell", tilingPattern(kColouredCell), "2 2 5 5 re f", {"onCtmChanged 1 0 0 1 0 0"}},
      {"pattern matrix",
       tilingPattern(kColouredCell + " /Matrix [2 0 0 2 5 0]"),
       "5 0 10 10 re f",
       {"onCtmChanged 2 0 0 2 5 0"}},
      // In a scaled user space the cells stay where the page puts them.
      {"scaled user space",
       tilingPattern(kColouredCell),
       "2 0 0 2 0 0 cm 0 0 10 5 re f",
       {"onCtmChanged 2 0 0 2 0 0", "onCtmChanged 0.5 0 0 0.5 0 0",
        "onCtmChanged 0.5 0 0 0.5 5 0"}},
  };
  for (const Case &c : cases) {
    InterpreterFixture fx("<< /Pattern << /P 1 0 R >> >>", {{1, c.pattern}});
    RecordingOutputDev dev;
    CaptureConfig config;
    RunOptions options;
    options.captureGraphics = 1;
    ContentRun run = fx.run(std::string("/Pattern cs /P scn ") + c.content, &dev, options);
    EXPECT_EQ(callsNamed(run.calls, {"onCtmChanged"}), c.cellMatrices) << c.name;
    // Each cell fills its own square and captures it as usual.
    const size_t cells =
        c.cellMatrices.size() - (std::string(c.name) == "scaled user space" ? 1 : 0);
    EXPECT_EQ(callsNamed(run.calls, {"fillPathCapture"}).size(), cells) << c.name;
    EXPECT_EQ(run.records.size(), cells) << c.name;
    EXPECT_TRUE(run.messages.empty()) << c.name;
  }
}

TEST(GfxInterpreterShading, NestedTilingFillsShareOneCellBudget) {
  // P has two cells; each fills its cell with Q, whose steps of 1/16 by 1/32 give 160 x 320 =
  // 51200 cells per fill. P's own two cells leave 99998; the first Q fill takes 51200, and
  // the second, needing more than the 48798 left, is refused with a report.
  InterpreterFixture fx(
      "<< /Pattern << /P 1 0 R >> >>",
      {{1, streamText("/PatternType 1 /TilingType 1 /PaintType 1 /BBox [0 0 10 10] /XStep 10"
                      " /YStep 10 /Resources << /Pattern << /Q 2 0 R >> >>",
                      "/Pattern cs /Q scn 0 0 10 10 re f")},
       {2, tilingPattern("/PaintType 1 /BBox [0 0 1 1] /XStep 0.0625 /YStep 0.03125", "")}});
  CountingOutputDev dev;
  EXPECT_EQ(runCounting(fx, "/Pattern cs /P scn 0 0 20 10 re f", &dev),
            (Lines{"Too many tiling pattern cells: 51200 asked, 48798 of 100000 left"}));
  // Every cell run concatenates its matrix: P's two cells and the first fill's cells of Q.
  EXPECT_EQ(dev.ctmChanges, 2u + 51200u);
}

TEST(GfxInterpreterShading, ShadingsInTilingCellsShareTheCellBudget) {
  // 20 cells (5 by 4), each painting a function shading of 64 points over its box (its pieces
  // stay larger than a pixel down to the depth limit) whose colour changes at every depth:
  // 5461 pieces (4096 filled) apiece. After the cells, 99980 pieces are left: 18 whole
  // shadings (98298 pieces), then the first 1682 pieces of the 19th in depth-first order, of
  // which 1024 + 192 + 32 + 12 are filled; the 20th paints nothing.
  InterpreterFixture fx(
      "<< /Pattern << /P 1 0 R >> >>",
      {{1, streamText("/PatternType 1 /TilingType 1 /PaintType 1 /BBox [0 0 64 64] /XStep 64"
                      " /YStep 64 /Resources << /Shading << /F << /ShadingType 1"
                      " /ColorSpace /DeviceGray /Function 2 0 R /Matrix [64 0 0 64 0 0] >> >> >>",
                      "/F sh")},
       {2, streamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{pop}")}});
  CountingOutputDev dev;
  EXPECT_EQ(runCounting(fx, "/Pattern cs /P scn 0 0 320 256 re f", &dev),
            (Lines{"Too many shading pieces in tiling pattern cells"}));
  EXPECT_EQ(dev.ctmChanges, 20u);
  EXPECT_EQ(dev.fills, 18u * 4096u + 1024u + 192u + 32u + 12u);
}

// A tiling pattern selected for each of many fills is read once: its repaired entry is
// reported once, and every fill paints its cells with it, the pattern knowing its object.
TEST(GfxInterpreterShading, ATilingPatternSelectedAgainIsReadOnce) {
  InterpreterFixture fx(
      "<< /Pattern << /P 1 0 R /Q 1 0 R >> >>",
      {{1, streamText("/PatternType 1 /PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                      "/Resources << >>",
                      "0 0 5 5 re f")}});
  class Objects : public RecordingOutputDev {
  public:
    int beginTilingFill(GfxGraphicsState *, TilingTile *tile) override {
      numbers.push_back(tile->pattern->objectNumber);
      return kTilingCells;
    }
    std::vector<int> numbers;
  } dev;
  ContentRun run = fx.run("/Pattern cs /P scn 0 0 20 10 re f /P scn 30 0 20 10 re f "
                          "/Q scn 60 0 20 10 re f",
                          &dev);
  EXPECT_EQ(run.messages, (Lines{"Invalid or missing TilingType in pattern"}));
  EXPECT_EQ(dev.numbers, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(callsNamed(run.calls, {"fillPathCapture"}).size(), 6u);
}

// A cell that fills itself with its own pattern, then paints a square: each level of cells
// runs whole, down to the nesting limit, the pattern read anew within its cells.
TEST(GfxInterpreterShading, APatternFillingItsOwnCellsRunsEachLevelWhole) {
  InterpreterFixture fx(
      "<< /Pattern << /P 1 0 R >> >>",
      {{1, streamText("/PatternType 1 /TilingType 1 /PaintType 1 /BBox [0 0 10 10] /XStep 10 "
                      "/YStep 10 /Resources << /Pattern << /P 1 0 R >> >>",
                      "/Pattern cs /P scn 0 0 10 10 re f 0 0 1 rg 0 0 2 2 re f")}});
  RecordingOutputDev dev;
  ContentRun run = fx.run("/Pattern cs /P scn 0 0 10 10 re f", &dev);
  EXPECT_EQ(run.messages, (Lines{"Content nested too deeply"}));
  // A square per level of cells.
  EXPECT_EQ(callsNamed(run.calls, {"fillPathCapture"}).size(),
            static_cast<size_t>(GfxInterpreter::kMaxNestingDepth));
}

TEST(GfxInterpreterShading, EachFillHasTheWholeCellBudget) {
  InterpreterFixture fx("<< /Pattern << /P 1 0 R >> >>",
                        {{1, tilingPattern("/PaintType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1")}});
  RecordingOutputDev dev;
  dev.tilingPatterns = true;
  ContentRun run = fx.run("/Pattern cs /P scn 0 0 500 200 re f 0 0 500 200 re f", &dev);
  EXPECT_EQ(callsNamed(run.calls, {"fillTilingPattern"}),
            (Lines{"fillTilingPattern type=1 cells=0 0 500 200 step=1 1",
                   "fillTilingPattern type=1 cells=0 0 500 200 step=1 1"}));
  EXPECT_TRUE(run.messages.empty());
}

//------------------------------------------------------------------------
// Tiling fills a device draws from a tile, and devices that keep only the cells' text

namespace {

std::string numbers(const double *v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%s%g", i ? " " : "", v[i]);
    out += buf;
  }
  return out;
}

// A recording device with the tiling answers of a device that draws fills from tiles, or that
// keeps only the text of cells. Its lines: "beginTilingFill cells=N at x0 y0 x1 y1 toDevice=a b
// c d e f", "beginTilePass N", "endTilePass", "endTilingFill clip=x0 y0 x1 y1"; a CTM change
// also logs the CTM it gives ("ctm a b c d e f"). With `perPass`, each pass turns the tile to
// the one of its number.
class TilingDevice : public RecordingOutputDev {
public:
  TilingDevice() {
    observe = [this](const std::string &line, GfxGraphicsState *state) {
      if (state && line.compare(0, 12, "onCtmChanged") == 0) {
        log.push_back("ctm " + numbers(state->ctm, 6));
      }
    };
  }
  bool everyCell = true;
  int answer = kTilingCells;
  TilingTile tile; // its tile part is handed to the interpreter
  std::vector<TilingTile> perPass;

  bool wantsEveryTilingCell() override { return everyCell; }
  int beginTilingFill(GfxGraphicsState *, TilingTile *asked) override {
    const double cover[4] = {static_cast<double>(asked->cellX0), static_cast<double>(asked->cellY0),
                             static_cast<double>(asked->cellX1),
                             static_cast<double>(asked->cellY1)};
    log.push_back("beginTilingFill cells=" + numbers(&asked->cellCount, 1) + " at " +
                  numbers(cover, 4) + " toDevice=" + numbers(asked->toDevice, 6));
    request = asked;
    give(tile);
    request->passes = tile.passes;
    return answer;
  }
  void beginTilePass(GfxGraphicsState *, int pass) override {
    log.push_back("beginTilePass " + std::to_string(pass));
    if (pass < static_cast<int>(perPass.size())) {
      give(perPass[pass]);
    }
  }
  void endTilePass(GfxGraphicsState *) override { log.push_back("endTilePass"); }
  void endTilingFill(GfxGraphicsState *state) override {
    const double clip[4] = {state->clipMinX, state->clipMinY, state->clipMaxX, state->clipMaxY};
    log.push_back("endTilingFill clip=" + numbers(clip, 4));
  }

private:
  // The interpreter's tile, whose tile part the device sets.
  TilingTile *request = nullptr;
  void give(const TilingTile &t) {
    for (int i = 0; i < 6; ++i) {
      request->toTile[i] = t.toTile[i];
    }
    request->width = t.width;
    request->height = t.height;
    request->x0 = t.x0;
    request->y0 = t.y0;
    request->x1 = t.x1;
    request->y1 = t.y1;
  }
};

// A Helvetica font for cells that show text.
const std::string kCellFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

} // namespace

// A device that keeps only text gets the first cell of a fill; the others only when it showed
// text. Without text, no number of cells is too many.
TEST(GfxInterpreterShading, TilingCellsOfADeviceKeepingText) {
  struct Case {
    const char *name;
    std::string cell;
    const char *content;
    size_t cellRuns, glyphs;
    Lines messages;
  } cases[] = {
      {"cells without text", "0 0 5 5 re f", "0 0 100 50 re f", 1, 0, {}},
      {"cells with text", "BT /F 5 Tf 1 1 Td (a) Tj ET", "0 0 100 50 re f", 50, 50, {}},
      {"text after a fill", "0 0 5 5 re f BT /F 5 Tf 1 1 Td (ab) Tj ET", "0 0 20 10 re f", 2, 4,
       {}},
      {"many cells without text over the page", "0 0 5 5 re f", "0 0 612 792 re f", 1, 0, {}},
      // The first cell is taken from the budget; the rest of 200000 are too many.
      {"too many cells with text", "BT /F 5 Tf 1 1 Td (a) Tj ET", "0 0 100 20 re f", 1, 1,
       {"Too many tiling pattern cells: 199999 asked, 99999 of 100000 left"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string steps =
        std::string(c.name).find("many") != std::string::npos ? "/XStep 0.1 /YStep 0.1"
                                                               : "/XStep 10 /YStep 10";
    InterpreterFixture fx(
        "<< /Pattern << /P 1 0 R >> >>",
        {{1, streamText("/PatternType 1 /TilingType 1 /PaintType 1 /BBox [0 0 10 10] " + steps +
                            " /Resources << /Font << /F 2 0 R >> >>",
                        c.cell)},
         {2, kCellFont}});
    TilingDevice dev;
    dev.everyCell = false;
    ContentRun run = fx.run(std::string("/Pattern cs /P scn ") + c.content, &dev);
    // Each cell run saves the state and concatenates its matrix.
    EXPECT_EQ(callsNamed(run.calls, {"onCtmChanged"}).size(), c.cellRuns);
    EXPECT_EQ(callsNamed(run.calls, {"paintGlyph"}).size(), c.glyphs);
    EXPECT_EQ(callsNamed(run.calls, {"beginTilingFill"}).size(), 0u);
    EXPECT_EQ(run.messages, c.messages);
  }
}

// A device asked whether it draws the fill from a tile: drawn already, cells one by one, or the
// tile's cells drawn by the interpreter pass by pass, each cell in tile space within the tile's
// clip box, before the device paints the fill within the filled path's clip.
TEST(GfxInterpreterShading, TilingFillFromADevicesTile) {
  InterpreterFixture fx("<< /Pattern << /P 1 0 R >> >>",
                        {{1, tilingPattern(kColouredCell + " /Matrix [1 0 0 1 5 0]")}});
  const std::string content = "/Pattern cs /P scn 5 0 100 50 re f";
  const Lines asked = {"beginTilingFill cells=50 at 0 0 10 5 toDevice=1 0 0 -1 5 792"};

  TilingDevice drawn;
  drawn.answer = kTilingDrawn;
  ContentRun run = fx.run(content, &drawn);
  EXPECT_EQ(callsNamed(run.calls, {"beginTilingFill", "beginTilePass", "endTilingFill",
                                   "onCtmChanged", "fillPathCapture"}),
            asked);

  TilingDevice cells;
  run = fx.run(content, &cells);
  EXPECT_EQ(callsNamed(run.calls, {"beginTilingFill"}), asked);
  EXPECT_EQ(callsNamed(run.calls, {"fillPathCapture"}).size(), 50u);

  // A tile of 20 x 10 whose pattern space lies upright at (7, -4); cells -1 and 0 of row 0
  // reach it, each drawn in each of the two passes.
  TilingDevice tiled;
  tiled.answer = kTilingDrawTile;
  tiled.tile = TilingTile();
  const double toTile[6] = {1, 0, 0, 1, 7, -4};
  for (int i = 0; i < 6; ++i) {
    tiled.tile.toTile[i] = toTile[i];
  }
  tiled.tile.width = 20;
  tiled.tile.height = 10;
  tiled.tile.x0 = -1;
  tiled.tile.x1 = 1;
  tiled.tile.y0 = 0;
  tiled.tile.y1 = 1;
  tiled.tile.passes = 2;
  run = fx.run(content, &tiled);
  const Lines pass = {"ctm 1 0 0 1 -3 -4",
                      "clipPath M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z clip=0 0 7 6",
                      "fillPathCapture kind=2 M 0 0 L 5 0 L 5 5 L 0 5 L 0 0 Z",
                      "ctm 1 0 0 1 7 -4",
                      "clipPath M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z clip=7 0 17 6",
                      "fillPathCapture kind=2 M 0 0 L 5 0 L 5 5 L 0 5 L 0 0 Z"};
  Lines expected = {"clipPath M 5 0 L 105 0 L 105 50 L 5 50 L 5 0 Z clip=5 742 105 792"};
  expected.insert(expected.end(), asked.begin(), asked.end());
  for (const char *n : {"0", "1"}) {
    expected.push_back(std::string("beginTilePass ") + n);
    expected.insert(expected.end(), pass.begin(), pass.end());
    expected.push_back("endTilePass");
  }
  expected.push_back("endTilingFill clip=5 742 105 792");
  EXPECT_EQ(callsNamed(run.calls, {"beginTilingFill", "beginTilePass", "endTilePass",
                                   "endTilingFill", "ctm", "clipPath", "fillPathCapture"}),
            expected);
  EXPECT_TRUE(run.messages.empty());

  // A device that turns the tile in each pass, to one cell each: cell -1 in a tile of 10 x 10
  // at (7, -4), then cell 0 at (0, 0); a third pass asks for two cells, more than the first
  // pass drew, and draws none.
  TilingDevice stamped;
  stamped.answer = kTilingDrawTile;
  stamped.tile = tiled.tile;
  stamped.tile.x1 = 0;
  stamped.tile.passes = 3;
  stamped.perPass = {stamped.tile, stamped.tile, tiled.tile};
  stamped.perPass[0].width = stamped.perPass[0].height = 10;
  stamped.perPass[1].x0 = 0;
  stamped.perPass[1].x1 = 1;
  stamped.perPass[1].toTile[4] = stamped.perPass[1].toTile[5] = 0;
  run = fx.run(content, &stamped);
  EXPECT_EQ(callsNamed(run.calls, {"beginTilePass", "ctm", "clipPath"}),
            (Lines{"clipPath M 5 0 L 105 0 L 105 50 L 5 50 L 5 0 Z clip=5 742 105 792",
                   "beginTilePass 0", "ctm 1 0 0 1 -3 -4",
                   "clipPath M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z clip=0 0 7 6",
                   "beginTilePass 1", "ctm 1 0 0 1 0 0",
                   "clipPath M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z clip=0 0 10 10",
                   "beginTilePass 2"}));
  EXPECT_TRUE(run.messages.empty());

  // A tile whose passes would take more cells than the budget: each pass still begins (the
  // device clears its pixmap) and ends, with no cell drawn, and the fill is reported.
  TilingDevice over;
  over.answer = kTilingDrawTile;
  over.tile = tiled.tile;
  over.tile.x0 = 0;
  over.tile.x1 = 60000;
  run = fx.run(content, &over);
  EXPECT_EQ(callsNamed(run.calls, {"beginTilePass", "endTilePass", "endTilingFill", "ctm"}),
            (Lines{"beginTilePass 0", "endTilePass", "beginTilePass 1", "endTilePass",
                   "endTilingFill clip=5 742 105 792"}));
  EXPECT_EQ(run.messages,
            (Lines{"Too many tiling pattern cells: 120000 asked, 100000 of 100000 left"}));
}

//------------------------------------------------------------------------
// Shading patterns

TEST(GfxInterpreterShading, ShadingPatternFill) {
  const std::string shading =
      "/Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 20 0] /Function " +
      kConstantGray;
  struct Case {
    const char *name;
    std::string pattern;
    const char *content;
    Lines calls;
  } cases[] = {
      // The fill pattern stays set on the state while the decomposition paints in the
      // shading's colour space.
      {"axial",
       "<< /PatternType 2 " + shading + " >> >>",
       "0 0 20 10 re f",
       {"onSaveState", "clipPath M 0 0 L 20 0 L 20 10 L 0 10 L 0 0 Z clip=0 782 20 792",
        "onFillSpaceChanged DeviceGray", "onCtmChanged 1 0 0 1 0 0",
        "onFillColorChanged 16384 pattern",
        "fillPathCapture kind=3 M 0 0 L 0 10 L 10 10 L 10 0 L 0 0 Z",
        "onFillColorChanged 16384 pattern",
        "fillPathCapture kind=3 M 10 0 L 10 10 L 20 10 L 20 0 L 10 0 Z", "onRestoreState"}},
      // The background fills the clipped path before the decomposition.
      {"background",
       "<< /PatternType 2 " + shading + " /Background [0.5] >> >>",
       "0 0 20 10 re f*",
       {"onSaveState", "clipPathEvenOdd M 0 0 L 20 0 L 20 10 L 0 10 L 0 0 Z clip=0 782 20 792",
        "onFillSpaceChanged DeviceGray", "onFillColorChanged 32768 pattern",
        "fillPath M 0 0 L 20 0 L 20 10 L 0 10 L 0 0 Z", "onCtmChanged 1 0 0 1 0 0",
        "onFillColorChanged 16384 pattern",
        "fillPathCapture kind=3 M 0 0 L 0 10 L 10 10 L 10 0 L 0 0 Z",
        "onFillColorChanged 16384 pattern",
        "fillPathCapture kind=3 M 10 0 L 10 10 L 20 10 L 20 0 L 10 0 Z", "onRestoreState"}},
      // The pattern matrix places the shading; the decomposition runs in pattern space.
      {"pattern matrix",
       "<< /PatternType 2 " + shading + " >> /Matrix [2 0 0 2 0 0] >>",
       "0 0 20 10 re f",
       {"onSaveState", "clipPath M 0 0 L 20 0 L 20 10 L 0 10 L 0 0 Z clip=0 782 20 792",
        "onFillSpaceChanged DeviceGray", "onCtmChanged 2 0 0 2 0 0",
        "onFillColorChanged 16384 pattern",
        "fillPathCapture kind=3 M 0 0 L 0 5 L 5 5 L 5 0 L 0 0 Z",
        "onFillColorChanged 16384 pattern",
        "fillPathCapture kind=3 M 5 0 L 5 5 L 10 5 L 10 0 L 5 0 Z", "onRestoreState"}},
      // The shading's box is in pattern space: with the pattern scaled by 2, the box
      // [0 0 5 10] covers user x 0..10.
      {"box in pattern space",
       "<< /PatternType 2 " + shading + " /BBox [0 0 5 10] >> /Matrix [2 0 0 2 0 0] >>",
       "0 0 20 10 re f",
       {"onSaveState", "clipPath M 0 0 L 10 0 L 10 20 L 0 20 L 0 0 Z clip=0 772 10 792",
        "clipPath M 0 0 L 20 0 L 20 10 L 0 10 L 0 0 Z clip=0 782 10 792",
        "onFillSpaceChanged DeviceGray", "onCtmChanged 2 0 0 2 0 0",
        "onFillColorChanged 16384 pattern",
        "fillPathCapture kind=3 M 0 0 L 0 5 L 2.5 5 L 2.5 0 L 0 0 Z",
        "onFillColorChanged 16384 pattern",
        "fillPathCapture kind=3 M 2.5 0 L 2.5 5 L 5 5 L 5 0 L 2.5 0 Z", "onRestoreState"}},
  };
  for (const Case &c : cases) {
    CaptureConfig config;
    InterpreterFixture fx("<< /Pattern << /P " + c.pattern + " >> >>");
    RecordingOutputDev dev;
    std::vector<Piece> pieces;
    collectPieces(&dev, &pieces);
    RunOptions options;
    options.captureGraphics = 1;
    ContentRun run = fx.run(std::string("/Pattern cs /P scn ") + c.content, &dev, options);
    Lines calls(run.calls.begin() + 2, run.calls.end()); // after cs
    EXPECT_EQ(calls, c.calls) << c.name;
    // No name on standard output for a pattern fill.
    EXPECT_EQ(run.stdoutText, "") << c.name;
    for (const Piece &p : pieces) {
      EXPECT_EQ(p.inShading, 1) << c.name;
    }
    // The axial decomposition captures its stripes in one record.
    ASSERT_EQ(run.records.size(), 1u) << c.name;
    EXPECT_EQ(run.records[0].segments.size(), 8u) << c.name;
  }
}

TEST(GfxInterpreterShading, ShadingPatternKeepsThePathForTheStroke) {
  InterpreterFixture fx("<< /Pattern << /P << /PatternType 2 /Shading " + radial("10 5 0 10 5 10") +
                        " >> >> >>");
  RecordingOutputDev dev;
  dev.pieceSize = kEveryRing;
  int strokeInShading = -1;
  dev.onCapture = [&](GfxGraphicsState *state, PathCaptureRecord *) {
    if (state->paintKind == kPaintFillStroke) {
      strokeInShading = state->inShading;
    }
  };
  ContentRun run = fx.run("/Pattern cs /P scn 0 0 20 10 re B", &dev);
  Lines strokes = callsNamed(run.calls, {"strokePathCapture"});
  EXPECT_EQ(strokes, (Lines{"strokePathCapture kind=4 M 0 0 L 20 0 L 20 10 L 0 10 L 0 0 Z"}));
  EXPECT_EQ(strokeInShading, 0);
  // A constant colour on the finest grid, 16384 steps: 15 rings.
  EXPECT_EQ(callsNamed(run.calls, {"fillPathEvenOddCapture"}).size(), 15u);
}

//------------------------------------------------------------------------
// Patterns as stroke colour and as text colour

namespace {

// P1 an axial shading pattern of one gray (0.25), P2 an uncoloured tiling pattern painted in
// CS0's RGB, G1 a stroke opacity of 0.5; F1 a font whose "A" is 500 and "B" 600 wide.
InterpreterFixture patternPaintFixture() {
  return InterpreterFixture(
      "<< /Pattern << /P1 << /PatternType 2 /Shading " + axial("0 0 20 0") +
          " >> /P2 1 0 R >> /ColorSpace << /CS0 [/Pattern /DeviceRGB] >>"
          " /ExtGState << /G1 << /CA 0.5 >> >>"
          " /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65"
          " /LastChar 66 /Widths [500 600] >> >> >>",
      {{1, tilingPattern("/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10")}});
}

} // namespace

TEST(GfxInterpreterShading, PatternStrokesFillTheStrokesOutline) {
  // The device outlines "0 0 m 20 0 l" stroked 4 wide as the box from (-2, -2) to (22, 2),
  // which the stroke's pattern fills; the clip box is that box on the page (y down, cut at
  // the page's edge), so the shading's two stripes (over 0 to 20, not extended) reach y 2.
  const std::string outline = "M -2 -2 L 22 -2 L 22 2 L -2 2 L -2 -2 Z clip=0 790 22 792";
  struct Case {
    const char *name;
    const char *content;
    bool outlines;
    bool tilingDevice;
    Lines calls; // strokeOutline, clipPath, fillTilingPattern and the capture calls
    size_t records;
  } cases[] = {
      // The stripes of the shading fill the outline in one record; no stroke is painted.
      {"shading pattern",
       "/Pattern CS /P1 SCN 4 w 0 0 m 20 0 l S",
       true,
       false,
       {"strokeOutline M 0 0 L 20 0", "clipPath " + outline,
        "fillPathCapture kind=3 M 0 0 L 0 2 L 10 2 L 10 0 L 0 0 Z",
        "fillPathCapture kind=3 M 10 0 L 10 2 L 20 2 L 20 0 L 10 0 Z"},
       1},
      // An uncoloured pattern's cells paint in the stroke's colour, over the cells of the box.
      {"uncoloured tiling pattern",
       "/CS0 CS 1 0.5 0 /P2 SCN 4 w 0 0 m 20 0 l S",
       true,
       true,
       {"strokeOutline M 0 0 L 20 0", "clipPath " + outline,
        "fillTilingPattern type=2 cells=0 0 3 1 step=10 10"},
       0},
      // Fill and stroke: the solid fill first, then the outline with the pattern.
      {"fill and stroke",
       "/Pattern CS /P1 SCN 0.5 g 4 w 0 -2 20 2 re B",
       true,
       false,
       {"fillPathCapture kind=4 M 0 -2 L 20 -2 L 20 0 L 0 0 L 0 -2 Z",
        "strokeOutline M 0 -2 L 20 -2 L 20 0 L 0 0 L 0 -2 Z",
        "clipPath M -2 -4 L 22 -4 L 22 2 L -2 2 L -2 -4 Z clip=0 790 22 792",
        "fillPathCapture kind=3 M 0 0 L 0 2 L 10 2 L 10 0 L 0 0 Z",
        "fillPathCapture kind=3 M 10 0 L 10 2 L 20 2 L 20 0 L 10 0 Z"},
       2},
      // A device that outlines no stroke strokes as before.
      {"device without outlines",
       "/Pattern CS /P1 SCN 4 w 0 0 m 20 0 l S",
       false,
       false,
       {"strokeOutline M 0 0 L 20 0", "strokePathCapture kind=0 M 0 0 L 20 0"},
       1},
      // A Pattern space without a pattern: a plain stroke, the device not asked.
      {"no pattern",
       "/Pattern CS 4 w 0 0 m 20 0 l S",
       true,
       false,
       {"strokePathCapture kind=0 M 0 0 L 20 0"},
       1},
  };
  for (const Case &c : cases) {
    CaptureConfig config;
    InterpreterFixture fx = patternPaintFixture();
    RecordingOutputDev dev;
    dev.outlinesStrokes = c.outlines;
    dev.tilingPatterns = c.tilingDevice;
    dev.pieceSize = 10; // two stripes
    RunOptions options;
    options.captureGraphics = 1;
    ContentRun run = fx.run(c.content, &dev, options);
    EXPECT_EQ(callsNamed(run.calls, {"strokeOutline", "clipPath", "fillTilingPattern",
                                     "strokePathCapture", "fillPathCapture"}),
              c.calls)
        << c.name;
    EXPECT_EQ(run.records.size(), c.records) << c.name;
    EXPECT_TRUE(run.messages.empty()) << c.name;
  }
}

TEST(GfxInterpreterShading, PatternStrokesPaintWithTheStrokesSideAndLeaveTheFillAlone) {
  CaptureConfig config;
  InterpreterFixture fx = patternPaintFixture();
  RecordingOutputDev dev;
  dev.outlinesStrokes = true;
  dev.tilingPatterns = true;
  // What the fill side holds at each tiling fill and at the last fill.
  std::vector<std::string> fills;
  dev.observe = [&](const std::string &line, GfxGraphicsState *state) {
    const std::string name = callName(line);
    if (name == "fillTilingPattern" || name == "fillPath" || name == "fillPathCapture") {
      fills.push_back(name + " " + GfxColorSpace::kindName(state->fillSpace->kind()) + " " +
                      colorText(state->fillColor) + " alpha=" + fmtNumber(state->fillOpacity) +
                      " outline=" + std::to_string(state->outlineFill));
    }
  };
  RunOptions options;
  options.captureGraphics = 1;
  ContentRun run = fx.run("0.5 g /G1 gs /CS0 CS 1 0.5 0 /P2 SCN 4 w 0 0 m 20 0 l S "
                          "0 0 5 5 re f",
                          &dev, options);
  EXPECT_EQ(fills, (Lines{"fillTilingPattern DeviceRGB 65536 32768 alpha=0.5 outline=1",
                          "fillPathCapture DeviceGray 32768 alpha=1 outline=0"}));
}

TEST(GfxInterpreterShading, PatternTextIsPaintedFromItsGlyphs) {
  // The device keeps a box one unit high for each glyph: "A" from 0 to 5, "B" from 5 to 11.
  const std::string glyphs = "M 0 0 L 5 0 L 5 1 L 0 1 L 0 0 Z M 5 0 L 11 0 L 11 1 L 5 1 L 5 0 Z";
  const std::string kept = "beginPatternGlyphs|paintGlyph|paintGlyph|endPatternGlyphs";
  struct Case {
    const char *name;
    const char *state;
    bool keeps;
    std::string calls;
  } cases[] = {
      {"fill", "/Pattern cs /P1 scn", true,
       kept + "|clipPath " + glyphs + " clip=0 791 11 792|fillPathCapture|fillPathCapture"},
      // The stroke of the glyphs is outlined, widened by half the line width of 2.
      {"stroke", "1 Tr /Pattern CS /P1 SCN", true,
       kept + "|strokeOutline " + glyphs +
           "|clipPath M -1 -1 L 12 -1 L 12 2 L -1 2 L -1 -1 Z clip=0 790 12 792|fillPathCapture|"
           "fillPathCapture"},
      // Fill and stroke: the whole fill, then the whole stroke, each with its own paint.
      {"pattern fill, black stroke", "2 Tr /Pattern cs /P1 scn", true,
       kept + "|clipPath " + glyphs +
           " clip=0 791 11 792|fillPathCapture|fillPathCapture|"
           "strokePath " +
           glyphs},
      // The device paints a plain fill with the glyphs.
      {"black fill, pattern stroke", "2 Tr /Pattern CS /P1 SCN", true,
       kept + "|strokeOutline " + glyphs +
           "|clipPath M -1 -1 L 12 -1 L 12 2 L -1 2 L -1 -1 Z clip=0 790 12 792|fillPathCapture|"
           "fillPathCapture"},
      // A clipping mode that fills paints as mode 0 (and clips at "ET", as ever).
      {"fill and clip", "4 Tr /Pattern cs /P1 scn", true,
       kept + "|clipPath " + glyphs + " clip=0 791 11 792|fillPathCapture|fillPathCapture"},
      // Modes that paint neither side, or paint without a pattern, keep nothing.
      {"invisible", "3 Tr /Pattern cs /P1 scn", true, "paintGlyph|paintGlyph"},
      {"clip only", "7 Tr /Pattern cs /P1 scn /Pattern CS /P1 SCN", true, "paintGlyph|paintGlyph"},
      {"stroke of a pattern-filled text", "1 Tr /Pattern cs /P1 scn", true,
       "paintGlyph|paintGlyph"},
      // A device that keeps no glyphs paints them as it always does.
      {"device keeping nothing", "/Pattern cs /P1 scn", false,
       "beginPatternGlyphs|paintGlyph|paintGlyph"},
  };
  for (const Case &c : cases) {
    InterpreterFixture fx = patternPaintFixture();
    RecordingOutputDev dev;
    dev.outlinesStrokes = true;
    dev.keepsPatternGlyphs = c.keeps;
    dev.pieceSize = 10;
    ContentRun run = fx.run(std::string("2 w BT /F1 10 Tf ") + c.state + " (AB) Tj ET", &dev);
    std::string calls;
    for (const std::string &line :
         callsNamed(run.calls,
                    {"beginPatternGlyphs", "paintGlyph", "endPatternGlyphs", "strokeOutline",
                     "clipPath", "fillPath", "strokePath", "fillPathCapture", "closeTextObject"})) {
      const std::string name = callName(line);
      calls += (calls.empty() ? "" : "|") +
               (name == "paintGlyph" || name == "fillPathCapture" ? name : line);
    }
    EXPECT_EQ(calls, c.calls + "|closeTextObject") << c.name;
    EXPECT_TRUE(run.messages.empty()) << c.name;
  }
}
