/*
 * Feeds PDF pattern objects written as text to GfxPattern::fromObject and checks the fields, the
 * refusals and the exact messages that come back. build() parses the text and collects the
 * messages, tiling() wraps dictionary entries into a type 1 pattern stream, and the tests cast the
 * result to the tiling or shading class that they expect. The parsed object is gone once build()
 * returns, so the later checks also require that a pattern holds what it needs by itself.
 */
#include "gfx/GfxPattern.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/GfxShading.h"
#include "gfx/support/GfxTestSupport.h"
#include "pdf/Stream.h"

namespace {

using Strings = std::vector<std::string>;

// A null pattern means the object was refused. Messages may be present either way, since an entry
// replaced by its default is reported too.
struct Built {
  std::unique_ptr<GfxPattern> pattern;
  Strings messages;
};

Built build(const std::string &text) {
  Built b;
  PdfObject obj = parseObject(text);
  // fromObject returns a raw pointer that reset() takes over. Only this call runs inside the
  // capture, so anything parseObject reports stays out of the list.
  b.messages = capturedMessages([&] { b.pattern.reset(GfxPattern::fromObject(&obj)); });
  return b;
}

std::string tiling(const std::string &entries) {
  return streamText("/PatternType 1 " + entries, "0 0 1 1 re f");
}

// These numbers differ from the fallbacks (types 1, box 0 0 1 1, steps 1), so a value that was
// read can be told from a default.
const std::string kGoodEntries =
    "/PaintType 2 /TilingType 3 /BBox [0 0 10 20] /XStep 10 /YStep 20 /Resources << /X 1 >>";

// Without C0 and C1 the function runs from 0 to 1, and N 1 makes it linear, so the gray level
// equals the position along the axis.
const std::string kAxial = "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
                           "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>";

std::string readAll(const PdfObject &streamObj) {
  std::string out;
  streamObj.streamRewind();
  for (int c; (c = streamObj.streamReadByte()) >= 0;) {
    out.push_back(static_cast<char>(c));
  }
  streamObj.streamFinish();
  return out;
}

} // namespace

// A bad entry gets its default and a message, and the pattern is still made. In a box of four
// items a non-number alone becomes 1, silently, while a box of three items is dropped whole.
// PaintType 7 and YStep -3 are kept as read, but TilingType 1.5 falls back to 1.
TEST(GfxPattern, TilingPatternEntriesAndDefaults) {
  struct Case {
    std::string entries;
    std::vector<double> bbox;
    double xStep, yStep;
    int paintType, tilingType;
    Strings messages;
  } cases[] = {
      {kGoodEntries, {0, 0, 10, 20}, 10, 20, 2, 3, {}},
      {"/PaintType 1 /TilingType 1 /BBox [0 0 (a) 10] /XStep 12.5 /YStep 1 /Resources << >>",
       {0, 0, 1, 10},
       12.5,
       1,
       1,
       1,
       {}},
      {"/PaintType 1 /TilingType 1 /BBox [0 0 10] /XStep 1 /YStep 1 /Resources << >>",
       {0, 0, 1, 1},
       1,
       1,
       1,
       1,
       {"Invalid or missing BBox in pattern"}},
      {"/XStep /a /YStep -3",
       {0, 0, 1, 1},
       1,
       -3,
       1,
       1,
       {"Invalid or missing PaintType in pattern", "Invalid or missing TilingType in pattern",
        "Invalid or missing BBox in pattern", "Invalid or missing XStep in pattern",
        "Invalid or missing Resources in pattern"}},
      {"/PaintType 7 /TilingType 1.5 /BBox 5 /XStep 1 /Resources 5",
       {0, 0, 1, 1},
       1,
       1,
       7,
       1,
       {"Invalid or missing TilingType in pattern", "Invalid or missing BBox in pattern",
        "Invalid or missing YStep in pattern", "Invalid or missing Resources in pattern"}},
  };
  for (const Case &c : cases) {
    Built b = build(tiling(c.entries));
    EXPECT_EQ(b.messages, c.messages) << c.entries;
    ASSERT_NE(b.pattern, nullptr) << c.entries;
    // The cast below is valid only for a type 1 pattern, so a mismatch has to leave the test here.
    ASSERT_EQ(b.pattern->patternType, 1);
    const GfxTilingPattern *tp = static_cast<const GfxTilingPattern *>(b.pattern.get());
    EXPECT_EQ(std::vector<double>(tp->bbox, tp->bbox + 4), c.bbox) << c.entries;
    EXPECT_EQ(tp->xStep, c.xStep) << c.entries;
    EXPECT_EQ(tp->yStep, c.yStep) << c.entries;
    EXPECT_EQ(tp->paintType, c.paintType) << c.entries;
    EXPECT_EQ(tp->tilingType, c.tilingType) << c.entries;
    EXPECT_TRUE(tp->contentStream.isStream());
  }
}

// A type 1 pattern must be a stream and a type 2 pattern a plain dictionary; the wrong form is
// refused silently. A step of 0 refuses the pattern, unlike a non-numeric step, which becomes 1.
// The zero-step cases also lack Resources, yet expect no message about it, so reading must stop at
// the step.
TEST(GfxPattern, RefusedObjects) {
  struct Case {
    std::string text;
    Strings messages;
  } cases[] = {
      {"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 >>", {}},
      {streamText("/PatternType 2 /Shading " + kAxial, ""), {}},
      {streamText("/PatternType 3", "0 0 1 1 re f"), {}},
      {"<< /PatternType 3 >>", {}},
      {"<< /PatternType 1.0 >>", {}},
      {"<< /Type /Pattern >>", {}},
      {"/P1", {}},
      {"5", {}},
      // A step of 0 would place every cell on the same spot.
      {tiling("/PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 0 /YStep 1"),
       {"Invalid or missing XStep in pattern"}},
      {tiling("/PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 0.0"),
       {"Invalid or missing YStep in pattern"}},
      {"<< /PatternType 2 /Shading << /ShadingType 9 >> >>", {"Unimplemented shading type 9"}},
      {"<< /PatternType 2 >>", {}},
  };
  for (const Case &c : cases) {
    Built b = build(c.text);
    EXPECT_EQ(b.pattern, nullptr) << c.text;
    EXPECT_EQ(b.messages, c.messages) << c.text;
  }
}

TEST(GfxPattern, MatrixAndResources) {
  Built b = build(tiling(kGoodEntries + " /Matrix [2 0 0 2 (x) 5]"));
  ASSERT_NE(b.pattern, nullptr);
  const GfxTilingPattern *tp = static_cast<const GfxTilingPattern *>(b.pattern.get());
  EXPECT_EQ(std::vector<double>(tp->matrix, tp->matrix + 6),
            (std::vector<double>{2, 0, 0, 2, 0, 5}));
  ASSERT_NE(tp->resourceDict(), nullptr);

  b = build(tiling(kGoodEntries + " /Matrix [2 0 0 2]"));
  // Assigning to b freed the previous pattern, so tp has to be fetched again after each build.
  tp = static_cast<const GfxTilingPattern *>(b.pattern.get());
  EXPECT_EQ(std::vector<double>(tp->matrix, tp->matrix + 6),
            (std::vector<double>{1, 0, 0, 1, 0, 0}));

  b = build(tiling("/PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1"));
  tp = static_cast<const GfxTilingPattern *>(b.pattern.get());
  EXPECT_EQ(tp->resourceDict(), nullptr);
  EXPECT_TRUE(tp->resources.isNull());

  b = build("<< /PatternType 2 /Shading " + kAxial + " /Matrix [1 0 0 1 30 40] >>");
  ASSERT_NE(b.pattern, nullptr);
  EXPECT_EQ(b.messages, Strings{});
  const GfxShadingPattern *sp = static_cast<const GfxShadingPattern *>(b.pattern.get());
  EXPECT_EQ(sp->patternType, 2);
  ASSERT_NE(sp->shading, nullptr);
  EXPECT_EQ(sp->shading->shadingType, 2);
  EXPECT_EQ(sp->matrix[5], 40);
}

TEST(GfxPattern, ClonesOutliveTheirOriginals) {
  Built b = build(tiling(kGoodEntries));
  ASSERT_NE(b.pattern, nullptr);
  std::unique_ptr<GfxPattern> copy(b.pattern->clone());
  // The original goes before the copy is read, so content or resources merely borrowed from it
  // would fail here.
  b.pattern.reset();
  const GfxTilingPattern *tp = static_cast<const GfxTilingPattern *>(copy.get());
  EXPECT_EQ(readAll(tp->contentStream), "0 0 1 1 re f");
  ASSERT_NE(tp->resourceDict(), nullptr);
  PdfObject x;
  EXPECT_EQ(tp->resourceDict()->getResolved("X", &x)->intValue(), 1);
  EXPECT_EQ(tp->yStep, 20);

  b = build("<< /PatternType 2 /Shading " + kAxial + " >>");
  ASSERT_NE(b.pattern, nullptr);
  copy.reset(b.pattern->clone());
  b.pattern.reset();
  const GfxShadingPattern *sp = static_cast<const GfxShadingPattern *>(copy.get());
  const GfxAxialShading *axial = static_cast<const GfxAxialShading *>(sp->shading.get());
  // Halfway along the axis the gray is 0.5, which is 0.5 * 65536 = 32768 in fixed point.
  EXPECT_EQ(axial->colorAt(0.5).c[0], 32768);
}
