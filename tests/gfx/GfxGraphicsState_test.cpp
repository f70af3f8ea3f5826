/*
 * Checks the graphics state: the matrix built from page box, rotation and resolution, its start
 * values, saving and restoring, path building, clipping, text metrics and blend mode lookup.
 * saveCopy() puts a new state on top of the old one and restoreSaved() goes back to it. The levels
 * share one path until one of them replaces it, and that sharing decides who may free what.
 * Matrices are six numbers a b c d e f, with x' = a x + c y + e and y' = b x + d y + f.
 */
#include "gfx/GfxGraphicsState.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/GfxDrawPath.h"
#include "gfx/support/GfxTestSupport.h"
#include "pdf/Memory.h"

namespace {

// The corner is off the origin and the sides differ (600 by 800), so a missing offset or swapped
// axis changes the result.
const PageRect kBox = {10, 20, 610, 820};

std::vector<double> ctmOf(const GfxGraphicsState &s) {
  return std::vector<double>(s.ctm, s.ctm + 6);
}

} // namespace

// At 72 dpi one user unit is one device unit, and 144 dpi doubles each entry. A quarter turn swaps
// width and height. An angle of 45 gives the matrix of 0, though rotation keeps the 45.
TEST(GfxGraphicsState, CtmFromThePageRotation) {
  struct Case {
    int rotation;
    bool topDown;
    double dpi;
    std::vector<double> ctm;
    double width, height;
  } cases[] = {
      {0, true, 72, {1, 0, 0, -1, -10, 820}, 600, 800},
      {0, false, 72, {1, 0, 0, 1, -10, -20}, 600, 800},
      {90, true, 72, {0, 1, 1, 0, -20, -10}, 800, 600},
      {90, false, 72, {0, -1, 1, 0, -20, 610}, 800, 600},
      {180, true, 72, {-1, 0, 0, 1, 610, -20}, 600, 800},
      {180, false, 72, {-1, 0, 0, -1, 610, 820}, 600, 800},
      {270, true, 72, {0, -1, -1, 0, 820, 610}, 800, 600},
      {270, false, 72, {0, 1, -1, 0, 820, -10}, 800, 600},
      {45, true, 72, {1, 0, 0, -1, -10, 820}, 600, 800},
      {0, true, 144, {2, 0, 0, -2, -20, 1640}, 1200, 1600},
      {90, true, 144, {0, 2, 2, 0, -40, -20}, 1600, 1200},
  };
  for (const Case &c : cases) {
    GfxGraphicsState state(c.dpi, c.dpi, &kBox, c.rotation, c.topDown);
    std::string what =
        std::to_string(c.rotation) + (c.topDown ? " top-down " : " ") + std::to_string(c.dpi);
    EXPECT_EQ(ctmOf(state), c.ctm) << what;
    EXPECT_EQ(state.devicePageWidth, c.width) << what;
    EXPECT_EQ(state.devicePageHeight, c.height) << what;
    EXPECT_EQ(state.clipMaxX, c.width) << what;
    EXPECT_EQ(state.clipMaxY, c.height) << what;
    EXPECT_EQ(state.rotation, c.rotation);
    if (c.topDown) {
      // The page's top-left corner lands on the device origin.
      double x, y;
      // The corner shown at the top left for 0, 90, 180 and 270 degrees. With 90 the matrix gives
      // x' = y - 20 and y' = x - 10, so (10, 20) lands on (0, 0).
      const double corners[4][2] = {{10, 820}, {10, 20}, {610, 20}, {610, 820}};
      const double *corner = corners[c.rotation == 45 ? 0 : c.rotation / 90];
      state.transform(corner[0], corner[1], &x, &y);
      EXPECT_EQ(x, 0) << what;
      EXPECT_EQ(y, 0) << what;
    }
  }
  // Different resolutions per axis.
  GfxGraphicsState state(100, 50, &kBox, 0, true);
  // EXPECT_EQ compares doubles exactly, so the values are written as unrounded expressions such as
  // 100.0 / 72.
  EXPECT_EQ(ctmOf(state), (std::vector<double>{100.0 / 72, 0, 0, -50.0 / 72, -(100.0 / 72) * 10,
                                               (50.0 / 72) * 820}));
}

TEST(GfxGraphicsState, InitialValues) {
  GfxGraphicsState s(72, 72, &kBox, 0, false);
  EXPECT_EQ(s.fillSpace->kind(), kColorSpaceDeviceGray);
  EXPECT_EQ(s.strokeSpace->kind(), kColorSpaceDeviceGray);
  EXPECT_EQ(s.fillColor.c[0], 0);
  EXPECT_EQ(s.fillPattern, nullptr);
  EXPECT_EQ(s.blendMode, kBlendNormal);
  EXPECT_EQ(s.fillOpacity, 1);
  EXPECT_EQ(s.strokeOverprint, 0);
  EXPECT_EQ(s.lineWidth, 1);
  EXPECT_EQ(s.dashArray, nullptr);
  EXPECT_EQ(s.dashCount, 0);
  EXPECT_EQ(s.flatness, 1);
  EXPECT_EQ(s.miterLimit, 10);
  EXPECT_EQ(s.font, nullptr);
  EXPECT_EQ(std::vector<double>(s.textMatrix, s.textMatrix + 6),
            (std::vector<double>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(s.horizontalScaling, 1);
  EXPECT_EQ(s.renderMode, 0);
  // The path object exists from the start, though empty; the next line dereferences it.
  ASSERT_NE(s.path, nullptr);
  EXPECT_FALSE(s.path->hasCurrentPoint());
  EXPECT_EQ(s.clipMinX, 0);
  EXPECT_EQ(s.clipMinY, 0);
  EXPECT_EQ(s.savedState, nullptr);
  EXPECT_EQ(s.capturePaint, 0);
  EXPECT_EQ(s.paintKind, -1);
  EXPECT_EQ(s.inShading, 0);
  EXPECT_EQ(s.pageBox.x2, 610);
}

TEST(GfxGraphicsState, CtmIsClamped) {
  GfxGraphicsState s(72, 72, &kBox, 0, false);
  // Entries are limited to -1e10..1e10, while NaN passes through unchanged.
  s.replaceCtm(3e10, -2e10, 1e10, -1e10, 5, NAN);
  EXPECT_EQ(s.ctm[0], 1e10);
  EXPECT_EQ(s.ctm[1], -1e10);
  EXPECT_EQ(s.ctm[2], 1e10);
  EXPECT_EQ(s.ctm[3], -1e10);
  EXPECT_EQ(s.ctm[4], 5);
  EXPECT_TRUE(std::isnan(s.ctm[5]));

  s.replaceCtm(2, 0, 0, 3, 10, 20);
  // The new matrix applies before the current one: a' = 1 * 2 + 2 * 0 = 2, b' = 1 * 0 + 2 * 3 = 6,
  // and e' = 5 * 2 + 6 * 0 + 10 = 20.
  s.multiplyCtm(1, 2, 3, 4, 5, 6);
  // a' = a m0 + b m2, b' = a m1 + b m3, ..., e' = e m0 + f m2 + m4, f' = e m1 + f m3 + m5
  EXPECT_EQ(ctmOf(s), (std::vector<double>{2, 6, 6, 12, 20, 38}));
  s.multiplyCtm(1e6, 0, 0, 1e6, 0, 0);
  // Products are limited as well: a is 2e6 after the first call and would be 2e12 after this one.
  s.multiplyCtm(1e6, 0, 0, 1e6, 0, 0);
  EXPECT_EQ(s.ctm[0], 1e10);
  EXPECT_EQ(s.ctm[1], 1e10);
}

TEST(GfxGraphicsState, SaveAndRestoreKeepThePathAndCurrentPoint) {
  // q 1 0 0 rg 5 w 0 0 m 10 10 l Q: the path survives Q, the rest reverts.
  GfxGraphicsState *s = new GfxGraphicsState(72, 72, &kBox, 0, false);
  GfxGraphicsState *inner = s->saveCopy();
  EXPECT_EQ(inner->savedState, s);
  EXPECT_TRUE(inner->hasSaved());
  // Each level has its own colour space object, so replacing the inner one leaves the saved one
  // alone.
  EXPECT_NE(inner->fillSpace, s->fillSpace);
  inner->replaceFillSpace(new GfxDeviceRGBColorSpace());
  inner->fillColor.c[0] = 65536;
  inner->lineWidth = 5;
  inner->moveTo(0, 0);
  inner->lineTo(10, 10);
  inner->lineStartX = 3;
  // Besides the path, the current point and the line start carry over to the outer state. inner is
  // neither used nor deleted after this call.
  GfxGraphicsState *outer = inner->restoreSaved();
  ASSERT_EQ(outer, s);
  EXPECT_EQ(outer->lineWidth, 1);
  EXPECT_EQ(outer->fillSpace->kind(), kColorSpaceDeviceGray);
  EXPECT_EQ(outer->fillColor.c[0], 0);
  ASSERT_EQ(outer->path->subpathCount(), 1);
  EXPECT_EQ(outer->path->subpath(0)->pointCount(), 2);
  EXPECT_EQ(outer->path->lastX(), 10);
  EXPECT_EQ(outer->currentX, 10);
  EXPECT_EQ(outer->currentY, 10);
  EXPECT_EQ(outer->lineStartX, 3);
  // An unbalanced Q keeps the state.
  EXPECT_EQ(outer->restoreSaved(), outer);
  delete outer;
}

TEST(GfxGraphicsState, CloneCopiesWhatItOwns) {
  GfxGraphicsState s(72, 72, &kBox, 0, false);
  // The state takes over this array, so the test does not free it. The clone must then have its
  // own copy, or both states would free the same block.
  double *dash = static_cast<double *>(memAllocArray(2, sizeof(double)));
  dash[0] = 3;
  dash[1] = 4;
  s.replaceDash(dash, 2, 1.5);
  s.capturePaint = 1;
  s.paintKind = 4;
  s.inShading = 1;
  GfxGraphicsState *copy = s.clone();
  EXPECT_NE(copy->dashArray, s.dashArray);
  EXPECT_EQ(copy->dashArray[1], 4);
  EXPECT_EQ(copy->dashPhase, 1.5);
  EXPECT_EQ(copy->capturePaint, 1);
  EXPECT_EQ(copy->paintKind, 4);
  EXPECT_EQ(copy->inShading, 1);
  EXPECT_NE(copy->strokeSpace, s.strokeSpace);
  EXPECT_EQ(copy->path, s.path);
  EXPECT_EQ(copy->savedState, nullptr);
  // Without this, both destructors would free the one path.
  copy->path = nullptr; // shared with s
  delete copy;
}

TEST(GfxGraphicsState, DeletingAChainWithSavedLevelsFreesEachPathOnce) {
  // q, a new path in the inner level, then the chain deleted without Q.
  GfxGraphicsState *s = new GfxGraphicsState(72, 72, &kBox, 0, false);
  s->moveTo(1, 1);
  s->lineTo(2, 2);
  // inner starts with the path of s, then resetPath() gives it a new one without freeing the path
  // that s still holds. deeper in turn shares inner's path before replacing it.
  GfxGraphicsState *inner = s->saveCopy();
  inner->resetPath();
  inner->moveTo(5, 5);
  inner->lineTo(6, 6);
  GfxGraphicsState *deeper = inner->saveCopy();
  deeper->replacePath(new GfxDrawPath());
  // One delete takes down all three levels, so s and inner must not be deleted separately.
  delete deeper;

  // A long chain is deleted without deep recursion.
  GfxGraphicsState *top = new GfxGraphicsState(72, 72, &kBox, 0, false);
  // All these levels share one path, which must still be freed just once.
  for (int i = 0; i < 100000; ++i) {
    top = top->saveCopy();
  }
  delete top;
}

TEST(GfxGraphicsState, PathBuildingMovesTheCurrentPoint) {
  GfxGraphicsState s(72, 72, &kBox, 0, false);
  s.moveTo(0, 0);
  EXPECT_TRUE(s.path->hasCurrentPoint());
  s.lineTo(100, 0);
  s.curveTo(100, 50, 50, 100, 100, 100);
  EXPECT_EQ(s.currentX, 100);
  EXPECT_EQ(s.currentY, 100);
  s.closePath();
  EXPECT_EQ(s.currentX, 0);
  EXPECT_EQ(s.currentY, 0);
  // One start point, one for the line, three for the curve and one added by closing.
  EXPECT_EQ(s.path->subpath(0)->pointCount(), 6);
  EXPECT_TRUE(s.path->subpath(0)->isClosed());

  s.advanceTextPoint(2, 3);
  EXPECT_EQ(s.currentX, 2);
  s.textMatrix[0] = 2;
  s.textMatrix[2] = 1;
  s.textMatrix[1] = 0.5;
  // The step goes through the text matrix without its translation: x grows by 2 * 2 + 1 * 3 = 7 to
  // 9, y by 0.5 * 2 + 1 * 3 = 4 to 7.
  s.advanceTextPoint(2, 3);
  EXPECT_EQ(s.currentX, 2 + 2 * 2 + 1 * 3);
  EXPECT_EQ(s.currentY, 3 + 0.5 * 2 + 1 * 3);
  // This shift is added as it is, without the text matrix, so (9, 7) becomes (8, 8).
  s.shiftCurrentPoint(-1, 1);
  EXPECT_EQ(s.currentX, 8);
  EXPECT_EQ(s.currentY, 8);
}

TEST(GfxGraphicsState, NarrowClipToPath) {
  struct Case {
    std::vector<double> points; // moveto, then lines; empty: a pending moveto only
    std::vector<double> clip;   // before
    // The overlap of the old clip with the path's bounding box. A path without subpaths gives 0 0
    // 0 0, not the old clip.
    std::vector<double> narrowed;
  } cases[] = {
      {{100, 100, 200, 100, 200, 300}, {0, 0, 612, 792}, {100, 100, 200, 300}},
      {{-50, -50, 700, 900}, {0, 0, 612, 792}, {0, 0, 612, 792}},
      {{100, 500, 700, 900}, {0, 0, 612, 792}, {100, 500, 612, 792}},
      {{}, {0, 0, 612, 792}, {0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    // With this box at 72 dpi, bottom-up, the matrix is the identity, so path points are device
    // points.
    const PageRect box = {0, 0, 612, 792};
    GfxGraphicsState s(72, 72, &box, 0, false);
    s.clipMinX = c.clip[0];
    s.clipMinY = c.clip[1];
    s.clipMaxX = c.clip[2];
    s.clipMaxY = c.clip[3];
    if (c.points.empty()) {
      s.moveTo(10, 10);
    } else {
      s.moveTo(c.points[0], c.points[1]);
      for (size_t i = 2; i < c.points.size(); i += 2) {
        s.lineTo(c.points[i], c.points[i + 1]);
      }
    }
    s.narrowClipToPath();
    EXPECT_EQ((std::vector<double>{s.clipMinX, s.clipMinY, s.clipMaxX, s.clipMaxY}), c.narrowed)
        << testing::PrintToString(c.points);
  }
  // Points are mapped to device space first; control points count.
  GfxGraphicsState s(144, 144, &kBox, 0, true);
  s.moveTo(10, 820);
  // With x' = 2x - 20 and y' = 1640 - 2y, the control points map to (200, 200) and (100, 600).
  // They set the maxima, although the curve itself does not reach that far.
  s.curveTo(110, 720, 60, 520, 10, 820);
  s.narrowClipToPath();
  EXPECT_EQ((std::vector<double>{s.clipMinX, s.clipMinY, s.clipMaxX, s.clipMaxY}),
            (std::vector<double>{0, 0, 200, 600}));
}

TEST(GfxGraphicsState, ClipBoxInUserSpace) {
  GfxGraphicsState s(144, 144, &kBox, 90, true);
  double box[4];
  ASSERT_TRUE(s.clipBoxInUserSpace(&box[0], &box[1], &box[2], &box[3]));
  EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double>{10, 20, 610, 820}));
  // Here x' = 2y - 40, so narrowing device x to 200..400 narrows user y to 120..220 and leaves
  // user x alone.
  s.clipMinX = 200;
  s.clipMaxX = 400;
  ASSERT_TRUE(s.clipBoxInUserSpace(&box[0], &box[1], &box[2], &box[3]));
  EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double>{10, 120, 610, 220}));
  // A CTM that cannot be inverted gives no box.
  s.replaceCtm(1, 2, 2, 4, 0, 0);
  EXPECT_FALSE(s.clipBoxInUserSpace(&box[0], &box[1], &box[2], &box[3]));
  EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double>{0, 0, 0, 0}));
}

TEST(GfxGraphicsState, TextAndLineMetrics) {
  struct Case {
    std::vector<double> ctm;
    std::vector<double> textMatrix;
    double fontSize;
    // Font size times text matrix times CTM, without translations. In the second row the first
    // pair is 10 * (2 * 0, 2 * 1) = (0, 20), the other (-10, 5).
    std::vector<double> textToDevice;
    // The length of the second pair, so (-10, 5) gives sqrt(125). Horizontal stretching does not
    // count: scales 3 and 1 give 1.
    double deviceFontSize;
    // Scales 3 and 1 give sqrt((9 + 1) / 2) = sqrt(5), a value between the two.
    double deviceLineWidth; // of width 1
  } cases[] = {
      {{2, 0, 0, 2, 0, 0}, {1, 0, 0, 1, 0, 0}, 12, {24, 0, 0, 24}, 24, 2},
      {{0, 1, -1, 0, 5, 5}, {2, 0, 0.5, 1, 7, 7}, 10, {0, 20, -10, 5}, std::sqrt(125.0), 1},
      {{1, 0, 0, -1, 0, 792}, {1, 0, 0, 1, 0, 0}, 9, {9, 0, 0, -9}, 9, 1},
      {{3, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0}, 1, {3, 0, 0, 1}, 1, std::sqrt(5.0)},
  };
  for (const Case &c : cases) {
    GfxGraphicsState s(72, 72, &kBox, 0, false);
    s.replaceCtm(c.ctm[0], c.ctm[1], c.ctm[2], c.ctm[3], c.ctm[4], c.ctm[5]);
    std::copy(c.textMatrix.begin(), c.textMatrix.end(), s.textMatrix);
    s.fontSize = c.fontSize;
    double m[4];
    s.textToDeviceMatrix(m);
    EXPECT_EQ(std::vector<double>(m, m + 4), c.textToDevice);
    EXPECT_DOUBLE_EQ(s.deviceFontSize(), c.deviceFontSize);
    EXPECT_DOUBLE_EQ(s.deviceLineWidth(1), c.deviceLineWidth);
    double x, y;
    s.textTransform(1, 1, &x, &y);
    EXPECT_EQ(x, c.textMatrix[0] + c.textMatrix[2] + c.textMatrix[4]);
    // A delta leaves out the translation: in the second row x is 0 even though e is 5.
    s.transformDelta(1, 0, &x, &y);
    EXPECT_EQ(x, c.ctm[0]);
    EXPECT_EQ(y, c.ctm[1]);
  }
}

// In an array the first known name wins, and if none is known the result is Normal and still
// counts as found. An element that is not a name ends the search with false, unless a known name
// came before it. Names are case-sensitive.
TEST(GfxGraphicsState, LookupBlendMode) {
  struct Case {
    std::string object;
    bool found;
    int mode; // the value left in out (starts at Hue)
  } cases[] = {
      {"/Normal", true, kBlendNormal},
      {"/Compatible", true, kBlendNormal},
      {"/Multiply", true, kBlendMultiply},
      {"/Screen", true, kBlendScreen},
      {"/ColorBurn", true, kBlendColorBurn},
      {"/Luminosity", true, kBlendLuminosity},
      {"/Unknown", false, kBlendHue},
      {"/screen", false, kBlendHue},
      {"[/Unknown /Screen]", true, kBlendScreen},
      {"[/Darken /Screen]", true, kBlendDarken},
      {"[/Unknown]", true, kBlendNormal},
      {"[]", true, kBlendNormal},
      {"[1 /Screen]", false, kBlendHue},
      {"[/Unknown 1 /Screen]", false, kBlendHue},
      {"1", false, kBlendHue},
      {"(Screen)", false, kBlendHue},
  };
  for (const Case &c : cases) {
    PdfObject obj = parseObject(c.object);
    // No successful row expects Hue, so finding it afterwards shows that a failed lookup left the
    // output alone.
    GfxBlendMode mode = kBlendHue;
    EXPECT_EQ(GfxGraphicsState::lookupBlendMode(&obj, &mode), c.found) << c.object;
    EXPECT_EQ(static_cast<int>(mode), c.mode) << c.object;
  }
}
