// Path construction, painting and clipping, and the capture records the painting operators push.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/GfxDrawPath.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxInterpreter.h"
#include "gfx/support/InterpreterFixture.h"
#include "gfx/support/RecordingOutputDev.h"

namespace {

using Lines = std::vector<std::string>;

// Fills the record the way a capturing device does: the paint kind of the state, the line
// width, and one marker segment, so that pushed copies can be told apart.
void fillLikeADevice(GfxGraphicsState *state, PathCaptureRecord *record) {
  record->paintKind = state->paintKind;
  record->lineWidth = state->lineWidth;
  PathCaptureSegment segment;
  segment.kind = kSegmentLine;
  segment.x1 = state->lineWidth;
  record->segments.push_back(segment);
  record->segmentGroups.push_back({1});
}

} // namespace

TEST(GfxInterpreterPath, ConstructionAndPainting) {
  struct Case {
    const char *content;
    Lines calls;
    Lines messages;
  } cases[] = {
      {"0 0 m 10 0 l 10 5 l S", {"strokePathCapture kind=0 M 0 0 L 10 0 L 10 5"}, {}},
      {"0 0 m 1 2 3 4 5 6 c S", {"strokePathCapture kind=0 M 0 0 C 1 2 3 4 5 6"}, {}},
      {"0 0 m 3 4 5 6 v S", {"strokePathCapture kind=0 M 0 0 C 0 0 3 4 5 6"}, {}},
      {"0 0 m 1 2 5 6 y S", {"strokePathCapture kind=0 M 0 0 C 1 2 5 6 5 6"}, {}},
      {"1 2 3 4 re S", {"strokePathCapture kind=0 M 1 2 L 4 2 L 4 6 L 1 6 L 1 2 Z"}, {}},
      // A second moveto replaces the pending one.
      {"0 0 m 5 5 m 6 6 l S", {"strokePathCapture kind=0 M 5 5 L 6 6"}, {}},
      // A closed rectangle closes again without a new point.
      {"0 0 100 100 re h S",
       {"strokePathCapture kind=0 M 0 0 L 100 0 L 100 100 L 0 100 L 0 0 Z"},
       {}},
      {"0 0 m 100 0 l 100 100 l s",
       {"strokePathCapture kind=1 M 0 0 L 100 0 L 100 100 L 0 0 Z"},
       {}},
      {"0 0 m 5 0 l 5 5 l f", {"fillPathCapture kind=2 M 0 0 L 5 0 L 5 5"}, {}},
      {"0 0 m 5 0 l 5 5 l F", {"fillPathCapture kind=2 M 0 0 L 5 0 L 5 5"}, {}},
      {"0 0 m 5 0 l 5 5 l f*", {"fillPathEvenOddCapture kind=3 M 0 0 L 5 0 L 5 5"}, {}},
      {"0 0 m 5 0 l 5 5 l B",
       {"fillPathCapture kind=4 M 0 0 L 5 0 L 5 5", "strokePathCapture kind=4 M 0 0 L 5 0 L 5 5"},
       {}},
      {"0 0 m 5 0 l 5 5 l b",
       {"fillPathCapture kind=5 M 0 0 L 5 0 L 5 5 L 0 0 Z",
        "strokePathCapture kind=5 M 0 0 L 5 0 L 5 5 L 0 0 Z"},
       {}},
      {"0 0 m 5 0 l 5 5 l B*",
       {"fillPathEvenOddCapture kind=6 M 0 0 L 5 0 L 5 5",
        "strokePathCapture kind=6 M 0 0 L 5 0 L 5 5"},
       {}},
      {"0 0 m 5 0 l 5 5 l b*",
       {"fillPathEvenOddCapture kind=7 M 0 0 L 5 0 L 5 5 L 0 0 Z",
        "strokePathCapture kind=7 M 0 0 L 5 0 L 5 5 L 0 0 Z"},
       {}},
      // A lone moveto paints nothing and is ended.
      {"10 10 m S 5 5 l S", {}, {"No current point in lineto"}},
      {"5 5 l S", {}, {"No current point in lineto"}},
      {"1 2 3 4 5 6 c", {}, {"No current point in curveto"}},
      {"1 2 3 4 v", {}, {"No current point in curveto1"}},
      {"1 2 3 4 y", {}, {"No current point in curveto2"}},
      {"h", {}, {"No current point in closepath"}},
      // "n" leaves the current-point coordinates but the path has no current point.
      {"0 0 m 1 1 l n 3 4 5 6 v", {}, {"No current point in curveto1"}},
      // Painting ends the path.
      {"0 0 m 1 1 l S S f", {"strokePathCapture kind=0 M 0 0 L 1 1"}, {}},
  };
  InterpreterFixture fx;
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    ContentRun run = fx.run(c.content, &dev);
    EXPECT_EQ(run.calls, c.calls) << c.content;
    EXPECT_EQ(run.messages, c.messages) << c.content;
  }
}

TEST(GfxInterpreterPath, CurrentPointAfterClosing) {
  InterpreterFixture fx;
  RecordingOutputDev dev;
  std::vector<double> points;
  dev.onCapture = [&points](GfxGraphicsState *state, PathCaptureRecord *) {
    points.push_back(state->currentX);
    points.push_back(state->currentY);
  };
  fx.run("0 0 100 100 re h S 10 20 m 30 40 l 50 60 70 80 90 100 c S", &dev);
  EXPECT_EQ(points, (std::vector<double>{0, 0, 90, 100}));
}

TEST(GfxInterpreterPath, Clipping) {
  struct Case {
    const char *content;
    Lines calls;
  } cases[] = {
      // The clip applies when the path ends, after the painting.
      {"0 0 100 100 re W f",
       {"fillPathCapture kind=2 M 0 0 L 100 0 L 100 100 L 0 100 L 0 0 Z",
        "clipPath M 0 0 L 100 0 L 100 100 L 0 100 L 0 0 Z clip=0 692 100 792"}},
      // "S" without a path leaves the clip pending for the next path.
      {"W S 0 0 100 100 re f",
       {"fillPathCapture kind=2 M 0 0 L 100 0 L 100 100 L 0 100 L 0 0 Z",
        "clipPath M 0 0 L 100 0 L 100 100 L 0 100 L 0 0 Z clip=0 692 100 792"}},
      // "n" ends the pending clip even without a path.
      {"W n 0 0 100 100 re f", {"fillPathCapture kind=2 M 0 0 L 100 0 L 100 100 L 0 100 L 0 0 Z"}},
      {"10 10 50 50 re W* n",
       {"clipPathEvenOdd M 10 10 L 60 10 L 60 60 L 10 60 L 10 10 Z clip=10 732 60 782"}},
      // A pending moveto alone narrows the clip box to nothing.
      {"5 5 m W n", {"clipPath m 5 5 clip=0 0 0 0"}},
      // Clip boxes only shrink.
      {"0 0 100 100 re W n 50 50 500 500 re W n",
       {"clipPath M 0 0 L 100 0 L 100 100 L 0 100 L 0 0 Z clip=0 692 100 792",
        "clipPath M 50 50 L 550 50 L 550 550 L 50 550 L 50 50 Z clip=50 692 100 742"}},
      // The later request wins.
      {"0 0 1 1 re W W* n", {"clipPathEvenOdd M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z clip=0 791 1 792"}},
  };
  InterpreterFixture fx;
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    ContentRun run = fx.run(c.content, &dev);
    EXPECT_EQ(run.calls, c.calls) << c.content;
    EXPECT_TRUE(run.messages.empty()) << c.content;
  }
}

TEST(GfxInterpreterPath, CaptureRecords) {
  struct Case {
    const char *content;
    int captureGraphics;
    bool vetoStroke; // the device clears capturePaint in its stroke call
    bool vetoFill;
    std::vector<int> kinds;     // of the pushed records, in order
    std::vector<double> widths; // line width each record was painted with
  } cases[] = {
      {"0 0 1 rg 10 10 100 50 re B 0 0 m 5 5 l S", 1, false, false, {4, 4, 0}, {1, 1, 1}},
      {"0 0 100 100 re b* 2 w 0 0 m 1 1 l s", 1, false, false, {7, 7, 1}, {1, 1, 2}},
      {"0 0 m 5 5 l f 0 0 m 5 5 l f* 0 0 m 5 5 l F", 1, false, false, {2, 3, 2}, {1, 1, 1}},
      // The text pass: the device is still called, nothing is pushed.
      {"0 0 100 100 re B", 0, false, false, {}, {}},
      // The device drops the stroke record.
      {"0 0 100 100 re B", 1, true, false, {4}, {1}},
      // A flag cleared in the fill call stays cleared for the stroke of the same operator...
      {"0 0 100 100 re B", 1, false, true, {}, {}},
      // ... but the next painting operator sets it again.
      {"0 0 100 100 re f 3 w 0 0 m 1 1 l S", 1, false, true, {0}, {3}},
      // Nothing painted, nothing pushed.
      {"10 10 m S", 1, false, false, {}, {}},
      // Painting a Pattern fill space fills through the pattern and pushes only the stroke.
      {"/Pattern cs 0 0 100 100 re B", 1, false, false, {4}, {1}},
      {"/Pattern cs 0 0 100 100 re f", 1, false, false, {}, {}},
  };
  InterpreterFixture fx;
  for (const Case &c : cases) {
    CaptureConfig config;
    config->paintSequence = 5;
    RecordingOutputDev dev;
    dev.onCapture = [&c, &dev](GfxGraphicsState *state, PathCaptureRecord *record) {
      fillLikeADevice(state, record);
      bool stroke = dev.log.back().compare(0, 6, "stroke") == 0;
      if ((stroke && c.vetoStroke) || (!stroke && c.vetoFill)) {
        state->capturePaint = 0;
      }
    };
    RunOptions options;
    options.captureGraphics = c.captureGraphics;
    ContentRun run = fx.run(c.content, &dev, options);
    std::vector<int> kinds, sequences, expectedSequences;
    std::vector<double> widths;
    for (size_t i = 0; i < run.records.size(); ++i) {
      kinds.push_back(run.records[i].paintKind);
      widths.push_back(run.records[i].segments.at(0).x1);
      sequences.push_back(run.records[i].sequence);
      expectedSequences.push_back(5 + static_cast<int>(i));
    }
    EXPECT_EQ(kinds, c.kinds) << c.content;
    EXPECT_EQ(widths, c.widths) << c.content;
    EXPECT_EQ(sequences, expectedSequences) << c.content;
    EXPECT_EQ(config->paintSequence, 5 + static_cast<int>(c.kinds.size())) << c.content;
  }
}

TEST(GfxInterpreterPath, IssueExampleRecords) {
  CaptureConfig config;
  InterpreterFixture fx;
  RecordingOutputDev dev;
  dev.onCapture = fillLikeADevice;
  RunOptions options;
  options.captureGraphics = 1;
  ContentRun run = fx.run("0 0 1 rg 10 10 100 50 re B 0 0 m 5 5 l S", &dev, options);
  ASSERT_EQ(run.records.size(), 3u);
  EXPECT_EQ(run.records[0].sequence, 0);
  EXPECT_EQ(run.records[1].sequence, 1);
  EXPECT_EQ(run.records[2].sequence, 2);
  EXPECT_EQ(run.records[0].paintKind, 4);
  EXPECT_EQ(run.records[1].paintKind, 4);
  EXPECT_EQ(run.records[2].paintKind, 0);
  EXPECT_EQ(run.calls, (Lines{"onFillSpaceChanged DeviceRGB", "onFillColorChanged 0 0 65536",
                              "fillPathCapture kind=4 M 10 10 L 110 10 L 110 60 L 10 60 L 10 10 Z",
                              "strokePathCapture kind=4 M 10 10 L 110 10 L 110 60 L 10 60 L 10 10 Z",
                              "strokePathCapture kind=0 M 0 0 L 5 5"}));
}

TEST(GfxInterpreterPath, RecordsTheDeviceLeavesAloneArePushedAsConstructed) {
  CaptureConfig config;
  InterpreterFixture fx;
  RecordingOutputDev dev;
  RunOptions options;
  options.captureGraphics = 1;
  ContentRun run = fx.run("0 0 m 5 5 l S", &dev, options);
  ASSERT_EQ(run.records.size(), 1u);
  const PathCaptureRecord &r = run.records[0];
  EXPECT_EQ(r.paintKind, -1);
  EXPECT_EQ(r.red, 255);
  EXPECT_EQ(r.green, 255);
  EXPECT_EQ(r.blue, 255);
  EXPECT_EQ(r.colourExtra, 255);
  EXPECT_EQ(r.lineWidth, 1.0);
  EXPECT_EQ(r.source, -1);
  EXPECT_EQ(r.sequence, 0);
  EXPECT_TRUE(r.segments.empty());
  EXPECT_TRUE(r.segmentGroups.empty());
}

TEST(GfxInterpreterPath, PaintKindStaysOnTheState) {
  InterpreterFixture fx;
  RecordingOutputDev dev;
  std::unique_ptr<GfxInterpreter> gfx = fx.makeInterpreter(&dev);
  EXPECT_EQ(gfx->graphicsState()->paintKind, -1);
  PdfObject content = contentStream("0 0 m 1 1 l b* 2 w");
  gfx->runContentStream(&content, true);
  EXPECT_EQ(gfx->graphicsState()->paintKind, 7);
  EXPECT_EQ(RecordingOutputDev::describePath(gfx->graphicsState()->path), "empty");
}
