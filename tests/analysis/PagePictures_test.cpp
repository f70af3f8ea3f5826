/*
 * Checks how the paths, fills and image regions captured for a page turn into line shapes and PNG
 * pictures in the model. A test fills the lists in the shared config, runs the path step and then
 * the fill step (or makePagePictures for the whole job), and compares the page's shapes and
 * pictures, the file names and single pixels. The picture context hands out file names and holds
 * the rendered page from beginPage to endPage, so a test that cuts pieces from the page needs
 * beginPage first. Further tests cover the parts beneath: fitting boxes to clips, grouping
 * touching boxes, dropping pictures with equal sequences, saving, and the life of the picture
 * folder.
 */
#include "analysis/PagePictures.h"

#include "analysis/support/PictureFixtures.h"
#include "base/WqStringFunctions.h"
#include "fonts/GlobalConfig.h"
#include "model/CaptureClip.h"
#include "model/KvPdf.h"
#include "platform/Canvas.h"
#include "platform/PngImage.h"
#include "platform/support/PlatformTestSupport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Rgba = PngPixels::Rgba;
constexpr Rgba kClear{0, 0, 0, 0};

// What a test expects of one picture: place and size in page points, the paint sequence, and a
// bare file name that inFolder completes.
struct Picture {
  double x, y, width, height;
  int sequence;
  std::string file; // name in the picture folder
};

class PagePicturesTest : public ::testing::Test {
protected:
  PagePicturesTest() : config(nullptr), context(scratch.path()) {
    // One pixel of the rendered page at 100 dpi is 72 / 100 = 0.72 points, so a region at pixel
    // 100 is expected at point 72, and the 612 x 792 page corresponds to 850 x 1100 pixels.
    config.deviceToPointScale = 0.72;
    addPage();
    context.beginPage(testPage());
  }

  void addPage() {
    auto *page = new KvPdfPage;
    page->owner = &model;
    page->width = 612;
    page->height = 792;
    model.pages.push_back(page);
  }

  // The index is not checked. The pages are separate heap objects, so a reference stays valid when
  // addPage appends another one.
  KvPdfPage &page(int index = 0) { return *model.pages[index]; }

  // Drops the first page's pictures.
  void clearPictures() {
    // The list holds raw pointers, so the pictures are deleted before it is cleared; clearing
    // alone would leak them. Shapes and the files on disk stay.
    for (KvPdfImage *image : page().images) {
      delete image;
    }
    page().images.clear();
  }

  // Drops the first page's pictures and empties the picture folder.
  void startOver() {
    // Shapes are left alone, so a test that counts them clears them itself. The fixture's context
    // also keeps the numbers it has handed out; tests that expect names to start afresh build a
    // new PictureContext after this call.
    clearPictures();
    // remove_all takes away the folder as well as its contents, so it has to be created again for
    // the contexts that use the same path.
    std::filesystem::remove_all(scratch.path());
    std::filesystem::create_directory(scratch.path());
  }

  // Names of the files in the picture folder, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(scratch.path())) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order. In the sorted list "x_(1).png" comes before
    // "x_.png", because '(' sorts before '.', and the expected lists are written that way.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Plain joining works because folder() ends in a slash. Contexts that tests build on the same
  // scratch path yield the same prefix, so their pictures can be checked with this too.
  std::string inFolder(const std::string &name) const { return context.folder() + name; }

  void expectPictures(const std::vector<Picture> &expected, int pageIndex = 0) {
    const auto &images = page(pageIndex).images;
    // A wrong count ends this function before the loop could index past either list, but the
    // calling test goes on. Coordinates are compared exactly, so expected values that are not
    // whole are written as the same product, such as 840 * 0.72.
    ASSERT_EQ(images.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE("picture " + std::to_string(k));
      EXPECT_EQ(images[k]->x, expected[k].x);
      EXPECT_EQ(images[k]->y, expected[k].y);
      EXPECT_EQ(images[k]->width, expected[k].width);
      EXPECT_EQ(images[k]->height, expected[k].height);
      EXPECT_EQ(images[k]->sequence, expected[k].sequence);
      EXPECT_EQ(images[k]->path, inFolder(expected[k].file));
    }
  }

  // Reads a picture of the folder back (Cairo's reader) and checks its size.
  PngPixels png(const std::string &name, int width, int height) {
    // Failures are reported with EXPECT because the ASSERT macros cannot be used in a function
    // that returns a value. The caller gets the pixels even when the size is wrong.
    PngPixels p = readPng(inFolder(name));
    EXPECT_TRUE(p.ok) << name;
    EXPECT_EQ(p.width, width) << name;
    EXPECT_EQ(p.height, height) << name;
    return p;
  }

  // Both helpers work on page 0 with the fixture's own context. Tests that need another page or a
  // fresh context call the two functions directly.
  void runPaths(int targetFormat = 1) { processPagePaths(context, config, model, 0, targetFormat); }
  void runFills(int targetFormat = 1) {
    rasterizeFillsAndMasks(context, config, model, 0, targetFormat);
  }

  // Members are built in this order whatever the initializer list says: the folder must exist
  // before the context takes its path, and being destroyed last it outlives the context.
  ScratchDir scratch;
  GlobalConfig config;
  KvPdf model;
  PictureContext context;
};

// A clip of one closed polygon through the points, or of a curved path with `curve`.
CaptureClipRef clipThrough(std::initializer_list<std::pair<double, double>> points,
                           CaptureClipRef outer = nullptr, bool curve = false) {
  auto clip = std::make_shared<CaptureClip>();
  clip->outer = std::move(outer);
  for (const auto &p : points) {
    ClipPathElement e;
    // The list is empty for the first point alone, so that one starts the outline and the others
    // draw lines from it.
    e.kind = clip->elements.empty() ? ClipPathElement::kMove : ClipPathElement::kLine;
    e.x[0] = p.first;
    e.y[0] = p.second;
    clip->elements.push_back(e);
  }
  // The curve runs from the last point back to the first, so the outline has the same corners but
  // one side that is not straight. For a first point of (100, 100) its control points are (100,
  // 150) and (150, 150).
  if (curve && !clip->elements.empty()) {
    ClipPathElement c;
    c.kind = ClipPathElement::kCurve;
    // This reference points into the vector and would dangle after the push_back below, so the
    // values are copied into the new element first.
    const ClipPathElement &first = clip->elements.front();
    c.x[0] = first.x[0], c.y[0] = first.y[0] + 50;
    c.x[1] = first.x[0] + 50, c.y[1] = first.y[0] + 50;
    c.x[2] = first.x[0], c.y[2] = first.y[0];
    clip->elements.push_back(c);
  }
  ClipPathElement close;
  close.kind = ClipPathElement::kClose;
  clip->elements.push_back(close);
  // The box depends on the elements, so it is computed after the last one has been added.
  clip->computeBox();
  return clip;
}

TEST(CaptureClipFit, WhereABoxLiesAgainstItsClip) {
  // The plain case: a convex outline along the axes, which fills its own bounding box, so box and
  // outline give the same answer.
  const CaptureClipRef square = clipThrough({{100, 100}, {200, 100}, {200, 200}, {100, 200}});
  // A square of side 100 turned by 45 degrees about (150, 150).
  const CaptureClipRef diamond = clipThrough({{150, 80}, {220, 150}, {150, 220}, {80, 150}});
  // The point (150, 150) bites into the right side. The box tested against it, 110 to 120 both
  // ways, lies wholly within the outline and is still expected as cut: a clip that is not convex
  // never counts as containing a box here.
  const CaptureClipRef notch =
      clipThrough({{100, 100}, {200, 100}, {150, 150}, {200, 200}, {100, 200}});
  const CaptureClipRef curved = clipThrough({{100, 100}, {200, 100}, {200, 200}}, nullptr, true);
  // A clip without elements hides everything, unlike a null clip, which means that nothing is
  // clipped. It must therefore report kOutside and leave nothing when a box is narrowed to it.
  auto empty = std::make_shared<CaptureClip>();
  const CaptureClipRef squareInDiamond = clipThrough(
      {{100, 100}, {200, 100}, {200, 200}, {100, 200}}, diamond);
  // kCut is the careful answer, not proof of a partial overlap. The box 85 to 110 misses the
  // turned square, since even its nearest corner (110, 110) has 40 + 40 = 80 against the limit of
  // 70, yet it is expected as cut because the bounding boxes overlap. With two nested clips both
  // must contain the box: the corner (105, 105) lies in the square, but 45 + 45 = 90 puts it
  // beyond the diamond.
  const struct {
    const char *name;
    const CaptureClip *clip;
    double left, top, right, bottom;
    ClipFit fit;
  } cases[] = {
      {"no clip", nullptr, -1e6, -1e6, 1e6, 1e6, ClipFit::kInside},
      {"within the square", square.get(), 120, 120, 180, 180, ClipFit::kInside},
      {"on its edges", square.get(), 100, 100, 200, 200, ClipFit::kInside},
      {"across an edge", square.get(), 150, 150, 250, 180, ClipFit::kCut},
      {"beside it", square.get(), 201, 100, 300, 200, ClipFit::kOutside},
      {"a line within", square.get(), 110, 150, 190, 150, ClipFit::kInside},
      {"within the turned square", diamond.get(), 130, 130, 170, 170, ClipFit::kInside},
      {"in its box, past its corner", diamond.get(), 85, 85, 110, 110, ClipFit::kCut},
      {"not convex", notch.get(), 110, 110, 120, 120, ClipFit::kCut},
      {"curved", curved.get(), 120, 120, 130, 130, ClipFit::kCut},
      {"empty", empty.get(), 120, 120, 180, 180, ClipFit::kOutside},
      {"both of two", squareInDiamond.get(), 140, 140, 160, 160, ClipFit::kInside},
      {"the outer one cuts", squareInDiamond.get(), 105, 105, 195, 195, ClipFit::kCut},
      {"outside the outer one", squareInDiamond.get(), 80, 80, 85, 85, ClipFit::kOutside},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(clipFit(c.clip, c.left, c.top, c.right, c.bottom), c.fit) << c.name;
  }
  // The four values are both input and result, so they are set anew before each call. Here the
  // square leaves 100 to 200 across and 100 to 150 down; the diamond's box, 80 to 220, takes away
  // nothing more.
  double l = 0, t = 0, r = 1000, b = 150;
  EXPECT_TRUE(narrowToClip(squareInDiamond.get(), &l, &t, &r, &b));
  EXPECT_EQ(std::vector<double>({l, t, r, b}), std::vector<double>({100, 100, 200, 150}));
  l = 0, t = 0, r = 50, b = 50;
  EXPECT_FALSE(narrowToClip(square.get(), &l, &t, &r, &b));
  // The box has no height, but that alone must not count as empty, or level strokes under a clip
  // would vanish.
  l = 0, t = 150, r = 300, b = 150;
  EXPECT_TRUE(narrowToClip(square.get(), &l, &t, &r, &b)) << "a line keeps its piece";
  l = 0, t = 0, r = 1000, b = 1000;
  EXPECT_FALSE(narrowToClip(empty.get(), &l, &t, &r, &b));
}

// A path is drawn within the clip it was painted under: a straight stroke or a bar the clip
// cuts becomes a picture of the piece the clip leaves instead of a line shape, a fill's picture
// keeps only its clip's box and is transparent outside the clip, and a path its clip hides
// makes nothing.
TEST_F(PagePicturesTest, PathsAreDrawnWithinTheirClip) {
  const CaptureClipRef square = clipThrough({{100, 100}, {200, 100}, {200, 200}, {100, 200}});
  const CaptureClipRef triangle = clipThrough({{300, 300}, {400, 300}, {300, 400}});
  const CaptureClipRef elsewhere = clipThrough({{500, 500}, {600, 500}, {600, 600}});
  const CaptureClipRef wholePage = clipThrough({{0, 0}, {612, 0}, {612, 792}, {0, 792}});

  // Two points wide around y = 150, the stroke covers 149 to 151, and the clip leaves x from 100
  // to 200. That gives the picture expected below: (100, 149), 100 wide and 2 high.
  PathCaptureRecord line = captureRecord(kPaintStroke, {lineSegment(0, 150, 300, 150)}, 255, 0, 0,
                                         2, 1);
  line.clip = square;
  // The clip holds this stroke entirely, so it has no effect and the stroke stays a line shape.
  PathCaptureRecord inside = captureRecord(kPaintStroke, {lineSegment(20, 30, 80, 30)}, 0, 0, 0,
                                           1, 2);
  inside.clip = wholePage;
  // The rectangle shrinks to the triangle's box, 300 to 400 both ways. Picture pixel (10, 10) lies
  // within the triangle because 10 + 10 is under 100, while (90, 90) lies past the long side.
  PathCaptureRecord fill = filledRect(250, 250, 450, 450, 0, 0, 255, 3);
  fill.clip = triangle;
  PathCaptureRecord hidden = filledRect(10, 600, 60, 650, 0, 255, 0, 4);
  hidden.clip = elsewhere;
  // Its nearest corner (360, 370) is 60 + 70 = 130 from the right angle, past the long side at
  // 100, although the boxes overlap. No picture with sequence 5 may appear, so overlapping boxes
  // are not reason enough to make one.
  PathCaptureRecord bar = filledRect(360, 370, 450, 372, 0, 0, 0, 5);
  bar.clip = triangle; // it crosses the triangle's box, but misses the triangle
  // A thin bar would normally become a line shape. Cut by the clip it becomes a picture instead,
  // of the piece from x = 100 to 200.
  PathCaptureRecord cutBar = filledRect(50, 120, 300, 122, 0, 0, 0, 6);
  cutBar.clip = square;
  for (PathCaptureRecord *r : {&line, &inside, &fill, &hidden, &bar, &cutBar}) {
    config.pathList.push_back(*r);
  }
  // The path step adds its pictures before the fill step does, so sequence 3 would come last.
  // dedupeImages puts the list in paint order, which the positions used below rely on.
  runPaths();
  runFills();
  dedupeImages(model, 0);

  // Only the stroke inside its clip stays a line shape.
  ASSERT_EQ(page().shapes.size(), 1u);
  EXPECT_EQ(page().shapes[0].sequence, 2);
  std::vector<int> sequences;
  for (const KvPdfImage *image : page().images) {
    sequences.push_back(image->sequence);
  }
  EXPECT_EQ(sequences, std::vector<int>({1, 3, 6}));
  const KvPdfImage &stroke = *page().images[0];
  EXPECT_EQ(std::vector<double>({stroke.x, stroke.y, stroke.width, stroke.height}),
            std::vector<double>({100, 149, 100, 2}))
      << "the piece of the line, as wide as the line";
  const KvPdfImage &filled = *page().images[1];
  EXPECT_EQ(std::vector<double>({filled.x, filled.y, filled.width, filled.height}),
            std::vector<double>({300, 300, 100, 100}));
  PngPixels p = readPng(filled.path);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.at(10, 10), (Rgba{0, 0, 255, 255})) << "near the triangle's right angle";
  EXPECT_EQ(p.at(90, 90).a, 0) << "beyond its long side";
  const KvPdfImage &piece = *page().images[2];
  EXPECT_EQ(std::vector<double>({piece.x, piece.width}), std::vector<double>({100, 100}));
}

// ---------------------------------------------------------------- path sorting

TEST_F(PagePicturesTest, StraightStrokesBecomeShapesWithEveryFieldCopied) {
  PathCaptureSegment a = lineSegment(10.5, 20.25, 110.5, 20.25, 1, 2, 3);
  // A line has no use for these points, but they must be carried over. The values all differ, so
  // two swapped fields would show.
  a.p0x = 1, a.p0y = 2, a.c1x = 3, a.c1y = 4, a.c2x = 5, a.c2y = 6, a.p3x = 7, a.p3y = 8;
  PathCaptureSegment b = lineSegment(110.5, 20.25, 110.5, 90, 4, 5, 6);
  // The colour of the record differs from the colours of its segments, so the test can tell which
  // one ends up in the shape and which in its segments.
  config.pathList.push_back(captureRecord(kPaintStroke, {a, b}, 200, 100, 50, 2.5, 4));
  config.pathList.push_back(
      captureRecord(kPaintCloseStroke, polygon({{300, 300}, {400, 300}, {350, 380}}), 9, 8, 7, 0));
  runPaths();

  ASSERT_EQ(page().shapes.size(), 2u);
  const KvPdfPathShape &s = page().shapes[0];
  EXPECT_EQ(s.paintKind, kPaintStroke);
  EXPECT_EQ(s.red, 200);
  EXPECT_EQ(s.green, 100);
  EXPECT_EQ(s.blue, 50);
  EXPECT_EQ(s.lineWidth, 2.5);
  ASSERT_EQ(s.segments.size(), 2u);
  const KvPdfPathSegment &c = s.segments[0];
  EXPECT_EQ(std::vector<double>(
                {c.x0, c.y0, c.x1, c.y1, c.p0x, c.p0y, c.c1x, c.c1y, c.c2x, c.c2y, c.p3x, c.p3y}),
            std::vector<double>({10.5, 20.25, 110.5, 20.25, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(std::vector<int>({c.red, c.green, c.blue, c.type}),
            std::vector<int>({1, 2, 3, kSegmentLine}));
  EXPECT_EQ(s.segments[1].y1, 90);
  EXPECT_EQ(page().shapes[1].paintKind, kPaintCloseStroke);
  // A width of zero is passed on as it is, not raised to a visible minimum.
  EXPECT_EQ(page().shapes[1].lineWidth, 0);
  EXPECT_EQ(page().shapes[1].segments.size(), 3u);
  EXPECT_TRUE(page().images.empty());
  EXPECT_TRUE(files().empty());
}

// Only the path step runs here. No shape and no picture for a straight fill therefore means that
// the record is left to the fill step, not that it is lost.
TEST_F(PagePicturesTest, WhatEachRecordBecomes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The same outline as a plain fill apart from its source. That alone makes the path step draw it
  // as a picture.
  auto shading = [] {
    PathCaptureRecord r = filledRect(10, 10, 60, 40, 0, 200, 0);
    r.source = kSourceShading;
    return r;
  };
  auto withCurve = [](PathCaptureRecord r) {
    r.segments.push_back(curveSegment(10, 10, 20, 60, 40, 60, 50, 10));
    return r;
  };
  // One curve anywhere in a record makes the whole record a picture, wherever it stands among the
  // lines. Coordinates that are not finite or do not fit an int drop the record: 3e9 exceeds
  // 2147483647, while a stroke that reaches exactly both int limits is still kept.
  struct Case {
    const char *name;
    PathCaptureRecord record;
    std::size_t shapes, pictures;
  } cases[] = {
      {"three lines and a curve",
       withCurve(captureRecord(kPaintStroke, polygon({{10, 10}, {50, 10}, {30, 40}}))), 0, 1},
      {"curve first, then lines",
       captureRecord(kPaintStroke,
                     {curveSegment(10, 10, 20, 60, 40, 60, 50, 10), lineSegment(50, 10, 60, 20)}),
       0, 1},
      {"fill of lines", filledRect(10, 10, 60, 40), 0, 0},
      {"fill of lines and a curve", withCurve(filledRect(10, 10, 60, 40)), 0, 1},
      {"even-odd fill and stroke of lines",
       captureRecord(kPaintEvenOddFillStroke, polygon({{1, 1}, {9, 1}, {5, 9}})), 0, 0},
      {"shading of lines", shading(), 0, 1},
      {"no segments", captureRecord(kPaintStroke, {}), 0, 0},
      {"stroke with NaN", captureRecord(kPaintStroke, {lineSegment(1, nan, 5, 5)}), 0, 0},
      {"stroke beyond int", captureRecord(kPaintStroke, {lineSegment(1, 1, 3e9, 5)}), 0, 0},
      {"curve with infinity", captureRecord(kPaintStroke, {curveSegment(1, 1, 2, 2, inf, 3, 4, 4)}),
       0, 0},
      {"stroke at the int limit",
       captureRecord(kPaintStroke, {lineSegment(-2147483648.0, 0, 2147483647.0, 0)}), 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A model, folder and context of its own for each record keeps the counts free of earlier
    // cases; from the fixture only the config is used, with its path list replaced.
    KvPdf fresh;
    auto *p = new KvPdfPage;
    fresh.pages.push_back(p);
    ScratchDir folder;
    PictureContext ctx(folder.path());
    ctx.beginPage(testPage());
    config.pathList = {c.record};
    processPagePaths(ctx, config, fresh, 0, 1);
    EXPECT_EQ(p->shapes.size(), c.shapes);
    EXPECT_EQ(p->images.size(), c.pictures);
  }
}

TEST_F(PagePicturesTest, StrokeWithCurveIsOnePictureDrawnUpright) {
  const int blue[3] = {0, 0, 255};
  config.pathList.push_back(captureRecord(
      kPaintStroke,
      {lineSegment(20, 20, 80, 80, 0, 0, 255), curveSegment(80, 80, 80, 100, 20, 100, 20, 80)},
      blue[0], blue[1], blue[2], 3, 7));
  runPaths();

  EXPECT_TRUE(page().shapes.empty());
  // The box takes in the curve's control points, not just its outline: the curve reaches y = 80 +
  // 0.75 * 20 = 95, but its control points lie at 100, hence a height of 80. The line width of 3
  // is not added either.
  expectPictures({{20, 20, 60, 80, 7, "GraphicCurveImg_.png"}});
  EXPECT_EQ(files(), std::vector<std::string>({"GraphicCurveImg_.png"}));
  PngPixels p = png("GraphicCurveImg_.png", 60, 80);
  EXPECT_TRUE(p.hasAlpha);
  // (column, row): the line at page (50, 50), the curve's middle at page (50, 95).
  EXPECT_EQ(p.at(30, 30), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(p.at(30, 75), (Rgba{0, 0, 255, 255}));
  // These two pixels catch a picture drawn the wrong way round. Flipped top to bottom, the curve's
  // middle would move from row 75 to row 79 - 75 = 4; mirrored left to right, the line would pass
  // through column 55 in row 5.
  EXPECT_EQ(p.at(30, 4).a, 0);
  EXPECT_EQ(p.at(55, 5).a, 0);
  // Width 3: pixel centres 1.4 points from the line are drawn, 2.8 points away are not.
  EXPECT_GT(p.at(30, 32).a, 0);
  EXPECT_EQ(p.at(30, 34).a, 0);
}

TEST_F(PagePicturesTest, TouchingBoxesShareOnePicture) {
  // Boxes join when the gap is at most 2 points on both axes, and joining carries on through
  // neighbours, so A and C share a picture through B. A group is named GraphicCrossImg_ and a lone
  // path GraphicCurveImg_, each name with its own numbering. The group's picture covers the union
  // of its boxes and takes the sequence of its first member, which in these cases is also the
  // lowest.
  struct Case {
    const char *name;
    std::vector<std::vector<double>> boxes; // left, top, right, bottom
    std::vector<Picture> pictures;
  } cases[] = {
      {"2 points apart",
       {{10, 10, 30, 30}, {32, 10, 52, 30}},
       {{10, 10, 42, 20, 0, "GraphicCrossImg_.png"}}},
      {"3 points apart",
       {{10, 10, 30, 30}, {33, 10, 53, 30}},
       {{10, 10, 20, 20, 0, "GraphicCurveImg_.png"},
        {33, 10, 20, 20, 1, "GraphicCurveImg_(1).png"}}},
      {"2 points apart vertically",
       {{10, 10, 30, 30}, {10, 32, 30, 40}},
       {{10, 10, 20, 30, 0, "GraphicCrossImg_.png"}}},
      {"chain A-B-C, A apart from C",
       {{0, 0, 20, 20}, {22, 0, 42, 20}, {44, 0, 64, 20}},
       {{0, 0, 64, 20, 0, "GraphicCrossImg_.png"}}},
      {"chain found from its last member",
       {{44, 0, 64, 20}, {100, 100, 120, 120}, {0, 0, 20, 20}, {22, 0, 42, 20}},
       {{0, 0, 64, 20, 0, "GraphicCrossImg_.png"}, {100, 100, 20, 20, 1, "GraphicCurveImg_.png"}}},
      {"single, group, single",
       {{200, 200, 210, 210}, {0, 0, 20, 20}, {300, 300, 310, 310}, {21, 21, 30, 30}},
       {{200, 200, 10, 10, 0, "GraphicCurveImg_.png"},
        {0, 0, 30, 30, 1, "GraphicCrossImg_.png"},
        {300, 300, 10, 10, 2, "GraphicCurveImg_(1).png"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    // A new context starts the file numbers again, as the expected names require. It has no
    // rendered page, and drawing these paths in their own colours needs none.
    PictureContext ctx(scratch.path());
    config.pathList.clear();
    int sequence = 0;
    for (const auto &b : c.boxes) {
      // The sequence equals the position in the list, which makes the expected numbers easy to
      // follow.
      config.pathList.push_back(curvedBox(b[0], b[1], b[2], b[3], sequence++));
    }
    processPagePaths(ctx, config, model, 0, 1);
    expectPictures(c.pictures);
    for (const Picture &p : c.pictures) {
      png(p.file, static_cast<int>(p.width), static_cast<int>(p.height));
    }
  }
}

// The grouping as written: recursive, over the whole list for every entry.
void referenceCollect(PathBounds e, std::vector<PathBounds> &list, std::set<int> &group, int p) {
  // Members are gathered depth first. Each newly found box is marked before the walk goes into it,
  // and that is what ends the recursion. On the first call the box at p is not marked yet and
  // touches itself, so it is entered once more; the set absorbs the repeated index.
  for (std::size_t c = 0; c < list.size(); ++c) {
    if (!list[c].grouped && boundsTouch(list[c], e)) {
      list[c].grouped = true;
      group.insert(e.recordIndex);
      referenceCollect(list[c], list, group, static_cast<int>(c));
    }
  }
  list[p].grouped = true;
  group.insert(e.recordIndex);
}

std::vector<std::set<int>> referenceGroups(std::vector<PathBounds> &list) {
  std::vector<std::set<int>> groups;
  // Opens one set for each entry that no earlier set has taken in. The set stays empty if nothing
  // touches the entry, so lone paths hold a place in the result too.
  for (std::size_t a = 0; a < list.size(); ++a) {
    if (list[a].grouped) {
      continue;
    }
    std::set<int> group;
    // Starting at a is enough: touching works both ways, so an earlier entry that touched this one
    // would already have drawn it into its group.
    for (std::size_t b = a; b < list.size(); ++b) {
      if (list[b].recordIndex == list[a].recordIndex || list[b].grouped) {
        continue;
      }
      if (boundsTouch(list[b], list[a])) {
        // Marked before the walk begins, so that the walk from the neighbour does not come back
        // into this entry. Further neighbours of it that the walk did not reach are picked up by
        // this loop.
        list[a].grouped = true;
        group.insert(list[a].recordIndex);
        referenceCollect(list[b], list, group, static_cast<int>(b));
      }
    }
    groups.push_back(group);
  }
  return groups;
}

TEST(PathGrouping, SameGroupsAsTheRecursiveWalk) {
  // Coordinates are drawn below spread and sides below maxSide. A wideEvery other than zero gives
  // each such box a width of 2500, far beyond its neighbours; with 150 boxes and a wideEvery of 10
  // that makes 15 wide ones.
  struct Layout {
    const char *name;
    int count, spread, maxSide, wideEvery;
  } layouts[] = {
      {"sparse small boxes", 150, 2000, 20, 0},    {"dense small boxes", 200, 300, 15, 0},
      {"boxes across cells", 120, 1500, 200, 0},   {"with wide boxes", 150, 3000, 30, 10},
      {"negative coordinates", 150, 1000, 40, 25},
  };
  // The fixed seed makes a failure repeatable. The numbers are reduced with % because the standard
  // fixes the output of mt19937 but not that of its distributions, which differ between libraries.
  std::mt19937 rng(23);
  for (const Layout &l : layouts) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(std::string(l.name) + " round " + std::to_string(round));
      PathBoundsList list;
      // For a spread of 1000 the shift is -500, so coordinates run from -500 to 499 and boxes lie
      // on both sides of zero.
      const int shift = std::string(l.name) == "negative coordinates" ? -l.spread / 2 : 0;
      for (int k = 0; k < l.count; ++k) {
        PathBounds b;
        // The entry at position 2 has record index 7, so a group filled with positions instead of
        // record indices fails the comparison.
        b.recordIndex = k * 3 + 1; // not equal to the position
        b.left = static_cast<int>(rng() % l.spread) + shift;
        b.top = static_cast<int>(rng() % l.spread) + shift;
        int side = l.wideEvery && k % l.wideEvery == 0 ? 2500 : static_cast<int>(rng() % l.maxSide);
        b.right = b.left + side;
        b.bottom = b.top + static_cast<int>(rng() % l.maxSide);
        list.entries.push_back(b);
      }
      // Both walks set the grouped flags in their input, so the reference works on a copy taken
      // before groupOverlapping runs. The flags of the two lists are compared at the end.
      std::vector<PathBounds> reference = list.entries;
      const std::vector<std::set<int>> expected = referenceGroups(reference);
      // Lone entries leave empty sets, so the number of sets says nothing about whether anything
      // was grouped. groupOverlapping is expected to return true just when some set has members.
      bool anyMembers = std::any_of(expected.begin(), expected.end(),
                                    [](const std::set<int> &g) { return !g.empty(); });
      EXPECT_EQ(groupOverlapping(list), anyMembers);
      EXPECT_EQ(list.groups, expected);
      for (std::size_t k = 0; k < reference.size(); ++k) {
        EXPECT_EQ(list.entries[k].grouped, reference[k].grouped) << k;
      }
    }
  }
}

TEST(PathGrouping, TouchAtTheEndsOfTheIntRange) {
  const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  // A gap of 2 touches and one of 3 does not, and both axes must agree: (12, 12) touches a box
  // ending at (10, 10), (12, 13) does not. Near the limits the sum must not be formed in int: the
  // largest int plus 2 overflows, and if it wrapped round, the box at the top end would seem to
  // touch the one at the bottom end. Each pair is asked both ways because grouping relies on the
  // answer being the same.
  struct Case {
    PathBounds a, b;
    bool touch;
  } cases[] = {
      {{0, lo, lo, lo + 5, lo + 5}, {1, lo + 7, lo, lo + 9, lo + 5}, true},
      {{0, lo, lo, lo + 5, lo + 5}, {1, lo + 8, lo, lo + 9, lo + 5}, false},
      {{0, hi - 5, hi - 5, hi, hi}, {1, lo, lo, lo + 1, lo + 1}, false},
      {{0, lo, lo, hi, hi}, {1, hi, hi, hi, hi}, true},
      {{0, 0, 0, 10, 10}, {1, 12, 12, 20, 20}, true},
      {{0, 0, 0, 10, 10}, {1, 12, 13, 20, 20}, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(boundsTouch(c.a, c.b), c.touch) << c.b.left << "," << c.b.top;
    EXPECT_EQ(boundsTouch(c.b, c.a), c.touch);
  }
}

TEST(PathGrouping, LongChainNeedsNoDeepRecursion) {
  // 200,000 boxes in one chain: recursion one level per box would exhaust the stack.
  PathBoundsList list;
  // Box k spans 10k to 10k + 9 and the next one starts at 10k + 10, a gap of 1. Each box therefore
  // touches its direct neighbours alone, which makes the chain as deep as it can be for this
  // number of boxes.
  for (int k = 0; k < 200000; ++k) {
    list.entries.push_back({k, k * 10, 0, k * 10 + 9, 5, false});
  }
  EXPECT_TRUE(groupOverlapping(list));
  ASSERT_EQ(list.groups.size(), 1u);
  EXPECT_EQ(list.groups[0].size(), 200000u);
}

// A shading record of ten sets over (0, 0)-(100, 100): set k covers rows 10k to 10k + 10
// (stripes), or everything from row 10k down (nested, each set painted over by the next).
PathCaptureRecord tenSetShading(bool nested, std::vector<Rgba> &colours) {
  // The colours are appended to the caller's vector, which has to start out empty for colours[k]
  // to be the colour of set k.
  PathCaptureRecord shading;
  shading.paintKind = kPaintEvenOddFill;
  shading.source = kSourceShading;
  shading.sequence = 1;
  for (int k = 0; k < 10; ++k) {
    // The colour changes with each step, from (0, 255, 100) for set 0 to (180, 75, 109) for set 9,
    // so a set painted in the wrong place or order shows up in the pixels.
    const int r = 20 * k, g = 255 - 20 * k, b = 100 + k;
    colours.push_back({r, g, b, 255});
    const double top = 10.0 * k, bottom = nested ? 100 : top + 10;
    std::set<int> set;
    for (const PathCaptureSegment &s :
         polygon({{0, top}, {100, top}, {100, bottom}, {0, bottom}})) {
      PathCaptureSegment coloured = s;
      coloured.red = r, coloured.green = g, coloured.blue = b;
      shading.segments.push_back(coloured);
      // Taking the size after the push makes the segment numbers start at 1: set 0 holds 1 to 4,
      // set 1 holds 5 to 8, and so on.
      set.insert(static_cast<int>(shading.segments.size()));
    }
    set.insert(9999); // beyond the record: ignored
    shading.segmentGroups.push_back(set);
  }
  return shading;
}

// A shading is drawn whole, every set in paint order, alone and in a group alike: stripes
// side by side, and nested sets each lying over the last (a radial shading's rings).
TEST_F(PagePicturesTest, ShadingSetsAloneAndInAGroup) {
  for (const bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "nested" : "stripes");
    startOver();
    PictureContext ctx(scratch.path());
    std::vector<Rgba> colours;
    config.pathList = {tenSetShading(nested, colours)};
    processPagePaths(ctx, config, model, 0, 1);
    expectPictures({{0, 0, 100, 100, 1, "GraphicCurveImg_.png"}});
    // Every set in order, without anti-aliasing, so row 10k + 5 has set k's colour.
    PngPixels alone = png("GraphicCurveImg_.png", 100, 100);
    // In the nested record, row 10k + 5 is covered by sets 0 to k and set k was painted last.
    // Painted in reverse, the rows would all end up in the colour of set 0.
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(alone.at(50, 10 * k + 5), colours[k]) << "set " << k;
    }

    // With a curve touching it.
    config.pathList.push_back(curvedBox(101, 0, 120, 100, 2));
    processPagePaths(ctx, config, model, 0, 1);
    ASSERT_EQ(page().images.size(), 2u);
    EXPECT_EQ(page().images[1]->path, inFolder("GraphicCrossImg_.png"));
    EXPECT_EQ(page().images[1]->sequence, 1);
    PngPixels grouped = png("GraphicCrossImg_.png", 120, 100);
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(grouped.at(50, 10 * k + 5), colours[k]) << "set " << k;
    }
  }
}

// Paintings that show mixed with what lies beneath (a blend mode, a soft mask, a group laid on
// the page so) take the rendered page's colours within their shape, opaque, whatever their
// opacity: a straight fill, a filled curve, a thin bar and a straight stroke (no line shape
// then), and a member of a group beside a plain one. Without the rendered page (the
// spreadsheet target) they keep their own colour.
TEST_F(PagePicturesTest, BlendedPaintingsShowThePage) {
  // The opacity of one half must have no effect while the rendered page is available. It shows
  // only in the last block of this test, where the page is not used.
  auto blended = [](PathCaptureRecord r) {
    r.blended = true;
    r.opacity = 0.5;
    return r;
  };
  // The test page's colour at the picture pixel (i, j) of a picture drawn from (x, y), a pixel
  // per point: its middle at 100 dpi.
  auto pageColour = [](double x, double y, int i, int j) {
    // Adding 0.5 takes the middle of the pixel, and dividing by 0.72 turns points into page
    // pixels, whose red and green count their column and row. For the fill at (20, 20), pixel (20,
    // 15) gives 40.5 / 0.72 = 56.25 and 35.5 / 0.72 = 49.3, so red 56 and green 49.
    return Rgba{static_cast<int>((x + i + 0.5) / 0.72) % 256,
                static_cast<int>((y + j + 0.5) / 0.72) % 256, 7, 255};
  };
  auto near = [](Rgba a, Rgba b) {
    // Fitting the page to one pixel per point may shift the colours slightly, so 2 steps are
    // allowed per channel, but alpha must match exactly. The paintings' own blue values of 0 and
    // 255 are too far from the page's 7 to pass by accident.
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2 &&
           a.a == b.a;
  };
  const PathCaptureRecord fill = blended(filledRect(20, 20, 60, 50, 255, 0, 255, 1));
  const PathCaptureRecord curve = blended(captureRecord(
      kPaintFill, {lineSegment(100, 20, 140, 20), curveSegment(140, 20, 140, 60, 100, 60, 100, 20)},
      0, 255, 255, 1, 2));
  const PathCaptureRecord bar = blended(filledRect(20, 80, 90, 82, 255, 0, 0, 3));
  PathCaptureRecord stroke =
      blended(captureRecord(kPaintStroke, {lineSegment(20, 120, 90, 120)}, 0, 0, 255, 3, 4));
  config.pathList = {fill, curve, bar, stroke};
  runPaths();
  runFills();
  // Neither the thin bar nor the straight stroke may become a line shape, because a shape carries
  // a colour of its own and could not show the page's pixels.
  EXPECT_TRUE(page().shapes.empty());
  ASSERT_EQ(page().images.size(), 4u);
  for (const KvPdfImage *image : page().images) {
    SCOPED_TRACE(image->path);
    const PngPixels p = readPng(image->path);
    ASSERT_TRUE(p.ok);
    // The middle of each picture lies on its painting.
    const int i = p.width / 2, j = p.height / 2;
    EXPECT_PRED2(near, p.at(i, j), pageColour(image->x, image->y, i, j))
        << p.at(i, j).r << "," << p.at(i, j).g << "," << p.at(i, j).b << "," << p.at(i, j).a;
  }
  // The filled curve keeps its shape: below its bottom its picture stays clear.
  const KvPdfImage *curved = page().images[0];
  // The curve has sequence 2 but comes first, because the path step runs before the fill step and
  // nothing has put the list in order here.
  ASSERT_EQ(curved->sequence, 2);
  // The picture is 40 high because of the control points, but the curve itself reaches only y = 20
  // + 0.75 * 40 = 50. Row 38 is at y = 58.5, below it.
  EXPECT_EQ(readPng(curved->path).at(1, 38).a, 0);

  // A group: the plain curve keeps its colour, the blended fill beside it shows the page.
  startOver();
  {
    PictureContext ctx(scratch.path());
    ctx.beginPage(testPage());
    // The two boxes lie 1 point apart, so they share a picture 80 wide. Pixel (62, 20) is page
    // point (82.5, 40.5), within the blended member.
    config.pathList = {curvedBox(20, 20, 60, 60, 1),
                       blended(captureRecord(kPaintFill,
                                             {lineSegment(61, 20, 100, 20),
                                              curveSegment(100, 20, 100, 60, 61, 60, 61, 20)},
                                             0, 255, 0, 1, 2))};
    processPagePaths(ctx, config, model, 0, 1);
    expectPictures({{20, 20, 80, 40, 1, "GraphicCrossImg_.png"}});
    PngPixels grouped = png("GraphicCrossImg_.png", 80, 40);
    EXPECT_PRED2(near, grouped.at(62, 20), pageColour(20, 20, 62, 20));
  }

  // Under a clip of a triangle whose long side runs across them: beyond that side the pictures
  // (narrowed to the clip's box) stay clear, as a straight fill and as a filled curve.
  startOver();
  {
    PictureContext ctx(scratch.path());
    ctx.beginPage(testPage());
    PathCaptureRecord clippedFill = fill;
    PathCaptureRecord clippedCurve = curve;
    // Within the fill, the triangle's box leaves (20, 20) to (40, 50), a picture 20 wide. Pixel
    // (6, 15) is page point (26.5, 35.5), and 6.5 / 20 + 25.5 / 50 = 0.835 is under 1, so it lies
    // within the triangle. Pixel (17, 15) gives 1.385 and lies beyond the long side.
    clippedFill.clip = clipThrough({{20, 10}, {40, 10}, {20, 60}});
    clippedCurve.clip = clipThrough({{100, 10}, {120, 10}, {100, 70}});
    config.pathList = {clippedFill, clippedCurve};
    processPagePaths(ctx, config, model, 0, 1);
    rasterizeFillsAndMasks(ctx, config, model, 0, 1);
    ASSERT_EQ(page().images.size(), 2u);
    // The curve's picture first: (100, 20)-(120, 60); then the fill's: (20, 20)-(40, 50).
    const int inside[2] = {6, 4};
    for (int k = 0; k < 2; ++k) {
      const KvPdfImage *image = page().images[k];
      SCOPED_TRACE(image->path);
      const PngPixels p = readPng(image->path);
      ASSERT_TRUE(p.ok);
      EXPECT_EQ(p.width, 20);
      EXPECT_PRED2(near, p.at(inside[k], 15), pageColour(image->x, image->y, inside[k], 15));
      EXPECT_EQ(p.at(17, 15).a, 0);
    }
  }

  // No rendered page: the fill is drawn in its colour and opacity.
  startOver();
  config.pathList = {fill};
  {
    PictureContext ctx(scratch.path());
    rasterizeFillsAndMasks(ctx, config, model, 0, kPictureTargetSpreadsheet);
    expectPictures({{20, 20, 40, 30, 1, "GraphicFillImg_.png"}});
    const Rgba drawn = png("GraphicFillImg_.png", 40, 30).at(20, 15);
    // An opacity of 0.5 gives an alpha of 127.5, which may be rounded either way. The green of 0
    // shows that the page was not used: at this spot it would give about 49.
    EXPECT_NEAR(drawn.a, 128, 1);
    EXPECT_EQ(drawn.g, 0);
  }
}

TEST_F(PagePicturesTest, ZeroWidthStrokesAreHairlines) {
  // A flat curve along y = 10.5 (the middle of picture row 0 of a group from y 10 to 11).
  PathCaptureRecord flat = captureRecord(
      kPaintStroke, {curveSegment(10, 10.5, 20, 10.5, 40, 10.5, 50, 10.5)}, 0, 0, 0, 0, 1);
  // The flat stroke and this box are close enough to be grouped, so the hairline is drawn into a
  // group's picture, 40 wide and 10 high.
  PathCaptureRecord near = curvedBox(10, 12, 50, 20, 2);
  config.pathList = {flat, near};
  runPaths();
  ASSERT_EQ(page().images.size(), 1u);
  PngPixels grouped = png("GraphicCrossImg_.png", 40, 10);
  // The stroke covers one pixel row, anti-aliased or not: something is drawn on it.
  int covered = 0;
  for (int x = 0; x < 40; ++x) {
    covered += grouped.at(x, 0).a > 0 ? 1 : 0;
  }
  // The stroke spans the full 40 columns; 35 leaves room for how its ends are drawn. A width of
  // zero taken literally would leave the row empty.
  EXPECT_GE(covered, 35);
}

// ---------------------------------------------------------------- fills

TEST_F(PagePicturesTest, StraightFillsBecomePictures) {
  // Only the fill step runs here, so an empty list means that this step passes the record over.
  // Both sides must be from 3 to 1300 points, limits included; curves, strokes and coordinates
  // that are not finite are not its business.
  struct Case {
    const char *name;
    PathCaptureRecord record;
    std::vector<Picture> pictures;
  } cases[] = {
      {"3 x 3",
       filledRect(10, 20, 13, 23, 255, 0, 0, 4),
       {{10, 20, 3, 3, 4, "GraphicFillImg_.png"}}},
      {"2 x 50", filledRect(10, 20, 12, 70), {}},
      {"50 x 2", filledRect(10, 20, 60, 22), {}},
      {"1400 x 20", filledRect(0, 0, 1400, 20), {}},
      {"1300 x 1300",
       filledRect(0, 0, 1300, 1300, 1, 2, 3, 6),
       {{0, 0, 1300, 1300, 6, "GraphicFillImg_.png"}}},
      {"triangle",
       captureRecord(kPaintFill, polygon({{10, 10}, {70, 10}, {40, 50}}), 0, 255, 0, 1, 5),
       {{10, 10, 60, 40, 5, "GraphicFillImg_.png"}}},
      {"with a curve",
       captureRecord(kPaintFill,
                     {lineSegment(0, 0, 40, 0), curveSegment(40, 0, 40, 40, 0, 40, 0, 0)}),
       {}},
      {"stroke", captureRecord(kPaintStroke, polygon({{10, 10}, {70, 10}, {40, 50}})), {}},
      {"NaN", filledRect(0, 0, std::nan(""), 20), {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    PictureContext ctx(scratch.path());
    config.pathList = {c.record};
    rasterizeFillsAndMasks(ctx, config, model, 0, 1);
    expectPictures(c.pictures);
  }
  // Pixels of two of them, made in one run.
  startOver();
  PictureContext ctx(scratch.path());
  // Positions 0 and 5 are the 3 x 3 square and the triangle, so a case inserted before them
  // changes what is picked here.
  config.pathList = {cases[0].record, cases[5].record};
  rasterizeFillsAndMasks(ctx, config, model, 0, 1);
  expectPictures(
      {{10, 20, 3, 3, 4, "GraphicFillImg_.png"}, {10, 10, 60, 40, 5, "GraphicFillImg_(1).png"}});
  PngPixels square = png("GraphicFillImg_.png", 3, 3);
  // The edges fall on whole points, so even the corner pixels must be solid, without a softened
  // rim.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(square.at(x, y), (Rgba{255, 0, 0, 255})) << x << "," << y;
    }
  }
  PngPixels triangle = png("GraphicFillImg_(1).png", 60, 40);
  // The triangle points downwards, with its tip at (40, 50). Pixel (5, 35) lies beside the tip and
  // stays clear; in a picture drawn upside down it would fall within the wide end and be filled.
  EXPECT_EQ(triangle.at(30, 5), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(triangle.at(5, 35), kClear);
  EXPECT_EQ(triangle.at(30, 30), (Rgba{0, 255, 0, 255}));
}

// Plain fills of lines, through both steps as the driver runs them: thin bars (every subpath
// a rectangle along the axes with one side under 4 points) become line shapes; what a fill
// picture cannot hold (a side under 3 or over 1300 points) is drawn as curved paths are; the
// rest stays a fill picture. Nothing with an area is left out.
TEST_F(PagePicturesTest, FilledBarsAreLinesAndNoFillIsLost) {
  // The line expected in place of a bar: along the middle of the rectangle and as wide as its
  // short side. A bar from y = 100 to 100.6 gives a line at 100.3 with width 0.6.
  struct Line {
    double x0, y0, x1, y1, width;
  };
  auto withOpacity = [](PathCaptureRecord r, double opacity) {
    r.opacity = opacity;
    return r;
  };
  auto open = [](PathCaptureRecord r) {
    r.segments.pop_back(); // the fill closes it
    return r;
  };
  // Only the segments of the second record are taken over; colour and sequence stay those of the
  // first.
  auto joined = [](PathCaptureRecord a, const PathCaptureRecord &b) {
    a.segments.insert(a.segments.end(), b.segments.begin(), b.segments.end());
    return a;
  };
  // A line always runs from the lower to the higher coordinate, even for a bar drawn upward. The
  // limit of 4 is exclusive: 3.99 is still a bar, 4 x 50 a picture. 3.9 x 3.9 is small on both
  // sides and no bar; its box, cut to whole points, is 10 to 13, and the 3 points left are just
  // enough for a fill picture, while 2 x 2 falls to the path step.
  struct Case {
    const char *name;
    PathCaptureRecord record;
    std::vector<Line> lines;
    std::vector<Picture> pictures;
  } cases[] = {
      {"across", filledRect(10, 100, 210, 100.6, 1, 2, 3, 7), {{10, 100.3, 210, 100.3, 0.6}}, {}},
      {"down, drawn upward",
       captureRecord(kPaintEvenOddFill, polygon({{50, 300}, {50, 250}, {50.75, 250}, {50.75, 300}}),
                     1, 2, 3, 1, 7),
       {{50.375, 250, 50.375, 300, 0.75}},
       {}},
      {"left open",
       open(filledRect(10, 100, 210, 103.99, 1, 2, 3, 7)),
       {{10, 101.995, 210, 101.995, 3.99}},
       {}},
      {"two bars in one path",
       joined(filledRect(10, 100, 210, 101, 1, 2, 3, 7), filledRect(10, 200, 11, 300)),
       {{10, 100.5, 210, 100.5, 1}, {10.5, 200, 10.5, 300, 1}},
       {}},
      // Not only bars: a fill picture holds the whole path.
      {"a bar and a box",
       joined(filledRect(10, 100, 210, 101, 1, 2, 3, 7), filledRect(10, 200, 60, 250)),
       {},
       {{10, 100, 200, 150, 7, "GraphicFillImg_.png"}}},
      // A translucent bar is drawn, one point high, as curved paths are.
      {"translucent bar",
       withOpacity(filledRect(10, 100.2, 210, 100.8, 1, 2, 3, 7), 0.5),
       {},
       {{10, 100, 200, 1, 7, "GraphicCurveImg_.png"}}},
      {"fill and stroke of a bar",
       captureRecord(kPaintFillStroke, polygon({{10, 100}, {210, 100}, {210, 101}, {10, 101}}), 1,
                     2, 3, 1, 7),
       {},
       {{10, 100, 200, 1, 7, "GraphicCurveImg_.png"}}},
      {"2 x 2",
       filledRect(10, 20, 12, 22, 1, 2, 3, 7),
       {},
       {{10, 20, 2, 2, 7, "GraphicCurveImg_.png"}}},
      {"1400 x 20",
       filledRect(0, 0, 1400, 20, 1, 2, 3, 7),
       {},
       {{0, 0, 1400, 20, 7, "GraphicCurveImg_.png"}}},
      {"sliver",
       captureRecord(kPaintFill, polygon({{10, 10}, {210, 12}, {10, 11}}), 1, 2, 3, 1, 7),
       {},
       {{10, 10, 200, 2, 7, "GraphicCurveImg_.png"}}},
      {"3.9 x 3.9",
       filledRect(10, 20, 13.9, 23.9, 1, 2, 3, 7),
       {},
       {{10, 20, 3, 3, 7, "GraphicFillImg_.png"}}},
      {"4 x 50",
       filledRect(10, 20, 14, 70, 1, 2, 3, 7),
       {},
       {{10, 20, 4, 50, 7, "GraphicFillImg_.png"}}},
      {"no area", captureRecord(kPaintFill, polygon({{10, 10}, {210, 10}})), {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    // startOver leaves the shapes in place, and without this the lines of earlier cases would be
    // counted again.
    page().shapes.clear();
    PictureContext ctx(scratch.path());
    ctx.beginPage(testPage());
    config.pathList = {c.record};
    processPagePaths(ctx, config, model, 0, 1);
    rasterizeFillsAndMasks(ctx, config, model, 0, 1);
    dedupeImages(model, 0);
    ASSERT_EQ(page().shapes.size(), c.lines.size());
    for (std::size_t k = 0; k < c.lines.size(); ++k) {
      const KvPdfPathShape &shape = page().shapes[k];
      EXPECT_EQ(shape.paintKind, kPaintStroke);
      EXPECT_EQ((std::vector<int>{shape.red, shape.green, shape.blue, shape.sequence}),
                (std::vector<int>{1, 2, 3, 7}));
      // Widths and centres come from differences of decimal fractions, and 100.6 - 100 is not
      // exactly 0.6 in binary, hence the small tolerance.
      EXPECT_NEAR(shape.lineWidth, c.lines[k].width, 1e-9);
      ASSERT_EQ(shape.segments.size(), 1u);
      const KvPdfPathSegment &s = shape.segments[0];
      EXPECT_EQ(s.type, kSegmentLine);
      EXPECT_EQ((std::vector<int>{s.red, s.green, s.blue}), (std::vector<int>{1, 2, 3}));
      const Line &w = c.lines[k];
      EXPECT_NEAR(s.x0, w.x0, 1e-9);
      EXPECT_NEAR(s.y0, w.y0, 1e-9);
      EXPECT_NEAR(s.x1, w.x1, 1e-9);
      EXPECT_NEAR(s.y1, w.y1, 1e-9);
    }
    expectPictures(c.pictures);
  }
  // The thin pictures show their fill.
  startOver();
  page().shapes.clear();
  PictureContext ctx(scratch.path());
  ctx.beginPage(testPage());
  config.pathList = {withOpacity(filledRect(10, 100, 210, 101, 255, 0, 0, 7), 0.5)};
  processPagePaths(ctx, config, model, 0, 1);
  PngPixels bar = png("GraphicCurveImg_.png", 200, 1);
  // Cairo's reader gives premultiplied pixels: half-covered red.
  const Rgba half = bar.at(100, 0);
  // Half of 255 is 127.5, and the range allows for rounding and edge smoothing. In premultiplied
  // pixels pure red has its red value equal to its alpha, which the next check uses.
  EXPECT_GE(half.a, 120);
  EXPECT_LE(half.a, 135);
  EXPECT_EQ((std::vector<int>{half.r, half.g, half.b}), (std::vector<int>{half.a, 0, 0}));
}

// Pictures equal pixel for pixel share one encoded file (hard links), on a page and across pages.
TEST_F(PagePicturesTest, EqualPicturesAreEncodedOnce) {
  // Two names with the same inode number are hard links to one file. The result is 0 when the file
  // cannot be read, so one name is first checked against 0; otherwise two absent files would look
  // shared.
  auto inode = [this](const std::string &name) {
    struct stat st;
    return ::stat(inFolder(name).c_str(), &st) == 0 ? st.st_ino : 0;
  };
  // The first two boxes are both 40 x 20 and start on whole points, so they give the same pixels
  // in different places. The third has another size and must get a file of its own.
  config.pathList = {curvedBox(10, 10, 50, 30, 1), curvedBox(300, 300, 340, 320, 2),
                     curvedBox(10, 400, 60, 430, 3)};
  runPaths();
  expectPictures({{10, 10, 40, 20, 1, "GraphicCurveImg_.png"},
                  {300, 300, 40, 20, 2, "GraphicCurveImg_(1).png"},
                  {10, 400, 50, 30, 3, "GraphicCurveImg_(2).png"}});
  ASSERT_NE(inode("GraphicCurveImg_.png"), 0u);
  EXPECT_EQ(inode("GraphicCurveImg_.png"), inode("GraphicCurveImg_(1).png"));
  EXPECT_NE(inode("GraphicCurveImg_.png"), inode("GraphicCurveImg_(2).png"));
  png("GraphicCurveImg_(1).png", 40, 20);

  // The same curve on the next page, and two equal cuts of it (the test page repeats every 256
  // pixels).
  clearPictures();
  context.endPage();
  context.beginPage(testPage());
  config.pathList = {curvedBox(10, 10, 50, 30, 4)};
  runPaths();
  config.pathList.clear();
  // 356 is 100 + 256, so both regions show the same colours although they lie in different places.
  config.maskedImageList = {imageRegion(100, 200, 50, 50, 5), imageRegion(356, 200, 50, 50, 6)};
  runFills();
  ASSERT_EQ(page().images.size(), 3u);
  EXPECT_EQ(inode("GraphicCurveImg_.png"), inode("GraphicCurveImg_(3).png"));
  EXPECT_EQ(inode("PageImgMasksub_.png"), inode("PageImgMasksub_(1).png"));
  PngPixels cut = png("PageImgMasksub_(1).png", 50, 50);
  EXPECT_EQ(cut.at(0, 0), (Rgba{100, 200, 7, 255}));
}

TEST_F(PagePicturesTest, LargePlainFillsAreCutFromThePage) {
  // 499 segments are drawn, 500 cut from the rendered page (box (72, 72)-(144, 108): pixels
  // 100..200 x 100..150 at 100 dpi).
  config.pathList = {manySegmentFill(498, 72, 72, 144, 108, 1)};
  runPaths();
  expectPictures({{72, 72, 72, 36, 1, "GraphicCurveImg_.png"}});
  // The path stays empty until a PNG of the whole page has been written, so this shows that none
  // was made for a fill that is simply drawn.
  EXPECT_EQ(context.pageImagePath(), "");

  clearPictures();
  config.pathList = {manySegmentFill(499, 72, 72, 144, 108, 2),
                     manySegmentFill(499, 300, 400, 372, 436, 3)};
  runPaths();
  expectPictures(
      {{72, 72, 72, 36, 2, "PageImgsub_.png"}, {300, 400, 72, 36, 3, "PageImgsub_(1).png"}});
  // Pieces need no PNG of the whole page.
  EXPECT_EQ(context.pageImagePath(), "");
  EXPECT_EQ(files(), std::vector<std::string>(
                         {"GraphicCurveImg_.png", "PageImgsub_(1).png", "PageImgsub_.png"}));
  PngPixels piece = png("PageImgsub_.png", 100, 50);
  // A piece cut from the page is opaque and is stored without an alpha channel, unlike a drawn
  // picture, which needs one for its clear parts.
  EXPECT_FALSE(piece.hasAlpha);
  for (int j : {0, 17, 49}) {
    for (int i : {0, 33, 99}) {
      EXPECT_EQ(piece.at(i, j), (Rgba{(100 + i) % 256, (100 + j) % 256, 7, 255})) << i << "," << j;
    }
  }
  // (300, 400)-(372, 436) is pixels (416.7, 555.6)-(516.7, 605.6), made whole outward.
  PngPixels second = png("PageImgsub_(1).png", 101, 51);
  // Rounding outward takes the columns from 416 up to but not including 517, which makes 101, and
  // the rows from 555 to 606, which makes 51. The model still gives the place as exactly (300,
  // 400), 72 x 36 points.
  EXPECT_EQ(second.at(0, 0), (Rgba{416 % 256, 555 % 256, 7, 255}));
  EXPECT_EQ(second.at(100, 50), (Rgba{516 % 256, 605 % 256, 7, 255}));

  // The next page cuts from its own pixels; when it turns out busy, its PNG is written whole,
  // under the name of its first cut.
  context.endPage();
  context.beginPage(testPage());
  addPage();
  config.pathList = {manySegmentFill(499, 72, 72, 144, 108, 4)};
  processPagePaths(context, config, model, 1, 1);
  // File numbers belong to the context, not to the page, so the third piece continues with (2)
  // although it lies on another page.
  expectPictures({{72, 72, 72, 36, 4, "PageImgsub_(2).png"}}, 1);
  EXPECT_EQ(context.pageImagePath(), "");
  // 101 regions exceed the limit of 100, so the page becomes one picture. This page has index 1
  // and its file is still PageImg_0.png, so the number in the name is not the page's index.
  config.maskedImageList.assign(101, imageRegion(0, 0, 10, 10, 4));
  rasterizeFillsAndMasks(context, config, model, 1, 1);
  EXPECT_EQ(context.pageImagePath(), inFolder("PageImg_0.png"));
  EXPECT_EQ(model.pages[1]->images.back()->path, inFolder("PageImg_0.png"));
  PngPixels whole = png("PageImg_0.png", kTestPixmapWidth, kTestPixmapHeight);
  EXPECT_EQ(whole.at(300, 1000), (Rgba{300 % 256, 1000 % 256, 7, 255}));
  EXPECT_EQ(whole.at(kTestPixmapWidth - 1, kTestPixmapHeight - 1),
            (Rgba{(kTestPixmapWidth - 1) % 256, (kTestPixmapHeight - 1) % 256, 7, 255}));
}

TEST_F(PagePicturesTest, SpreadsheetTargetMakesNoPagePicture) {
  // The fixture has already given the context a rendered page, so it is the target alone that
  // prevents the pictures here.
  config.pathList = {manySegmentFill(499, 72, 72, 144, 108, 2)};
  config.maskedImageList = {imageRegion(100, 200, 50, 50, 3)};
  runPaths(kPictureTargetSpreadsheet);
  runFills(kPictureTargetSpreadsheet);
  EXPECT_TRUE(page().images.empty());
  EXPECT_TRUE(files().empty());

  // A busy page: no whole-page picture either.
  config.maskedImageList.assign(101, imageRegion(0, 0, 10, 10, 5));
  runFills(kPictureTargetSpreadsheet);
  EXPECT_TRUE(page().images.empty());
  EXPECT_TRUE(files().empty());
}

TEST_F(PagePicturesTest, PageWithoutRenderingGivesNoPiece) {
  // Four ways for the page's pixels to be unavailable: no source at all, a source that reports
  // failure, a pixmap that is null, and a source that reports success but hands over an empty
  // image. The last shows that the return value alone must not be relied on.
  struct Case {
    const char *name;
    PagePixelSource source;
  } cases[] = {
      {"no rendered page", nullptr},
      {"source fails", [](PngImage &) { return false; }},
      {"no pixmap", pixmapSource([] { return static_cast<const SplashPixmap *>(nullptr); })},
      {"empty pixels", [](PngImage &page) {
         page = PngImage();
         return true;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the source the fixture set up, so that no pixels from an earlier one are used.
    context.beginPage(c.source);
    config.pathList = {manySegmentFill(499, 72, 72, 144, 108, 2)};
    config.maskedImageList = {imageRegion(100, 200, 50, 50, 3)};
    runPaths();
    runFills();
    EXPECT_TRUE(page().images.empty());
    EXPECT_TRUE(files().empty());
    // With too many regions the page would become one picture, but that needs the same pixels, so
    // the list stays empty here too.
    config.maskedImageList.assign(101, imageRegion(0, 0, 10, 10, 5));
    runFills();
    EXPECT_TRUE(page().images.empty());
  }
}

// ---------------------------------------------------------------- image regions

TEST_F(PagePicturesTest, ImageRegionsAreCutFromThePage) {
  // Regions are given in page pixels and pictures in points, so 100, 200 becomes 72, 144. The
  // second region would end at column 870 and row 1120; the page ends at 850 and 1100, which
  // leaves a file of 10 x 10 pixels.
  config.maskedImageList = {imageRegion(100, 200, 50, 50, 3), imageRegion(840, 1090, 30, 30, 8),
                            imageRegion(2000, 2000, 10, 10, 9)};
  runFills();
  // The second is clipped to the page; the third lies outside it.
  expectPictures({{72, 144, 36, 36, 3, "PageImgMasksub_.png"},
                  {840 * 0.72, 1090 * 0.72, 30 * 0.72, 30 * 0.72, 8, "PageImgMasksub_(1).png"}});
  EXPECT_EQ(context.pageImagePath(), "");
  EXPECT_EQ(files(), std::vector<std::string>({"PageImgMasksub_(1).png", "PageImgMasksub_.png"}));
  PngPixels piece = png("PageImgMasksub_.png", 50, 50);
  for (int j : {0, 25, 49}) {
    for (int i : {0, 10, 49}) {
      EXPECT_EQ(piece.at(i, j), (Rgba{100 + i, (200 + j) % 256, 7, 255})) << i << "," << j;
    }
  }
  PngPixels clipped = png("PageImgMasksub_(1).png", 10, 10);
  EXPECT_EQ(clipped.at(9, 9), (Rgba{849 % 256, 1099 % 256, 7, 255}));
}

// Every region shows the finished page: one that lies within a later one is hidden by the same
// pixels and left out (Chromium paints a masked box twice); one within an earlier one is kept
// above it.
TEST_F(PagePicturesTest, RegionsWithinLaterOnesAreLeftOut) {
  // Sequences 3 and 5 cover the same square, which lies within the region of sequence 9 (90 to 170
  // by 190 to 270), so both go. Sequence 10 lies within that region too but comes after it, so it
  // stays. Equal regions count as lying within each other.
  config.maskedImageList = {imageRegion(100, 200, 50, 50, 3), imageRegion(100, 200, 50, 50, 5),
                            imageRegion(300, 300, 10, 10, 6), imageRegion(90, 190, 80, 80, 9),
                            imageRegion(100, 200, 20, 20, 10)};
  runFills();
  expectPictures({{300 * 0.72, 300 * 0.72, 10 * 0.72, 10 * 0.72, 6, "PageImgMasksub_.png"},
                  {90 * 0.72, 190 * 0.72, 80 * 0.72, 80 * 0.72, 9, "PageImgMasksub_(1).png"},
                  {72, 144, 20 * 0.72, 20 * 0.72, 10, "PageImgMasksub_(2).png"}});
}

TEST_F(PagePicturesTest, BusyPagesBecomeOnePicture) {
  // More than 100 regions or more than 1000 paths is enough on its own; exactly 100 and 1000 are
  // still handled piece by piece. The whole-page picture takes the sequence of the first region,
  // here 11, or 0 when there are no regions.
  struct Case {
    const char *name;
    std::size_t regions, paths;
    std::size_t pictures; // in region mode: one per region
    bool wholePage;
    int sequence;
  } cases[] = {
      {"100 regions and 1000 paths", 100, 1000, 100, false, 0},
      {"101 regions", 101, 0, 1, true, 11},
      {"1001 paths", 0, 1001, 1, true, 0},
      {"101 regions and 1001 paths", 101, 1001, 1, true, 11},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    PictureContext ctx(scratch.path());
    ctx.beginPage(testPage());
    config.maskedImageList.clear();
    for (std::size_t k = 0; k < c.regions; ++k) {
      // Squares of 40 pixels set 50 apart in rows of ten: none lies within another, since a region
      // within a later one would be left out and upset the count.
      config.maskedImageList.push_back(imageRegion(static_cast<int>(k % 10) * 50,
                                                   static_cast<int>(k / 10) * 50, 40, 40,
                                                   static_cast<int>(k) + 11));
    }
    // Straight strokes give the fill step nothing to draw, so here they matter only by their
    // number.
    config.pathList.assign(c.paths, captureRecord(kPaintStroke, {lineSegment(1, 1, 5, 1)}));
    rasterizeFillsAndMasks(ctx, config, model, 0, 1);
    ASSERT_EQ(page().images.size(), c.pictures);
    if (c.wholePage) {
      // The fill step runs without the path step, and the file name starts with an underscore.
      // When the path step has already cut a piece from the page, the other tests expect the name
      // without it.
      expectPictures({{0, 0, 612, 792, c.sequence, "_PageImg_0.png"}});
      EXPECT_TRUE(page().images[0]->wholePage);
      EXPECT_EQ(files(), std::vector<std::string>({"_PageImg_0.png"}));
    } else {
      EXPECT_FALSE(page().images.back()->wholePage);
      // The first file has no number, so the hundredth is (99).
      EXPECT_EQ(page().images.back()->path, ctx.folder() + "PageImgMasksub_(99).png");
    }
  }
}

TEST_F(PagePicturesTest, BusyPageKeepsItsWholePagePicture) {
  // Path processing made the page PNG for a large fill of sequence 0; the whole-page picture
  // uses it and wins over that piece.
  config.pathList.assign(1001, captureRecord(kPaintStroke, {lineSegment(1, 1, 5, 1)}));
  // There are no regions, so the whole-page picture gets sequence 0, the same as this fill's
  // piece. Just one of the two may remain.
  config.pathList[0] = manySegmentFill(499, 72, 72, 144, 108, 0);
  makePagePictures(context, config, model, 0, 1);
  ASSERT_EQ(page().images.size(), 1u);
  EXPECT_TRUE(page().images[0]->wholePage);
  expectPictures({{0, 0, 612, 792, 0, "PageImg_0.png"}});
  // The other 1000 strokes still become line shapes: many paths alone do not stop the path step.
  EXPECT_EQ(page().shapes.size(), 1000u);
}

TEST_F(PagePicturesTest, PathProcessingIsSkippedOnlyWhenBothLimitsArePassed) {
  struct Case {
    // The number of shapes shows whether the path step ran: the strokes are straight, so it makes
    // one shape of each. 101 regions with 1001 paths give none, while passing just one of the
    // limits leaves the step running.
    std::size_t regions, paths, shapes;
  } cases[] = {{101, 1001, 0}, {101, 1000, 1000}, {100, 1001, 1001}};
  for (const Case &c : cases) {
    page().shapes.clear();
    config.maskedImageList.assign(c.regions, imageRegion(0, 0, 10, 10, 1));
    config.pathList.assign(c.paths, captureRecord(kPaintStroke, {lineSegment(1, 1, 5, 1)}));
    makePagePictures(context, config, model, 0, 1);
    EXPECT_EQ(page().shapes.size(), c.shapes) << c.regions << " regions, " << c.paths << " paths";
    // Ends the page and empties the lists, so the context has to be given its page again before
    // the next case. The pictures made so far stay in the model, but only shapes are counted here.
    finishPageGraphics(context, config);
    context.beginPage(testPage());
  }
}

// ---------------------------------------------------------------- picture list and files

TEST_F(PagePicturesTest, DedupeKeepsOnePicturePerSequenceInOrder) {
  // The result is in order of sequence: 5, 2, 5, 9 becomes 2, 5, 9. Of two pictures with equal
  // sequence the earlier one stays, unless a whole-page picture is among them; that one wins
  // wherever it stands, and of two such the first.
  struct Case {
    std::vector<int> sequences;
    std::vector<bool> wholePage;
    std::vector<int> kept; // positions in the input
  } cases[] = {
      {{5, 2, 5, 9}, {false, false, false, false}, {1, 0, 3}},
      {{5, 2, 5, 9}, {false, false, true, false}, {1, 2, 3}},
      {{0, 0, 0}, {false, true, true}, {1}},
      {{3}, {false}, {0}},
      {{}, {}, {}},
  };
  for (const Case &c : cases) {
    clearPictures();
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < c.sequences.size(); ++k) {
      auto *image = new KvPdfImage;
      image->sequence = c.sequences[k];
      image->wholePage = c.wholePage[k];
      image->x = static_cast<double>(k);
      // The path records the position in the input, so the result shows which of several equal
      // sequences was kept.
      image->path = "p" + std::to_string(k);
      page().images.push_back(image);
    }
    dedupeImages(model, 0);
    std::vector<std::string> kept;
    for (const KvPdfImage *image : page().images) {
      kept.push_back(image->path);
    }
    std::vector<std::string> expected;
    for (int k : c.kept) {
      expected.push_back("p" + std::to_string(k));
    }
    EXPECT_EQ(kept, expected);
  }
  // The model has a single page, so the index lies past the end, and the call must do nothing
  // instead of reading beyond the list.
  dedupeImages(model, 5); // no such page
}

TEST_F(PagePicturesTest, SaversReportFailure) {
  Canvas canvas(4, 4);
  // There is no such file, so this image holds no pixels. Saving it must fail and must not leave
  // an empty file behind, which is checked at the end.
  PngImage image = PngImage(scratch / "missing.png");
  ASSERT_TRUE(saveImage(canvas, scratch / "canvas.png"));
  PngImage written(scratch / "canvas.png");
  ASSERT_TRUE(written.ok());
  struct Case {
    const char *name;
    std::function<bool(const std::string &)> save;
  } cases[] = {
      {"canvas", [&](const std::string &p) { return saveImage(canvas, p); }},
      {"image", [&](const std::string &p) { return saveImageRef(written, p); }},
  };
  for (const Case &c : cases) {
    // A saver does not create the folder it is asked to write to; it reports failure. The same
    // saver then succeeds in the existing folder, so the folder is what made the difference.
    EXPECT_FALSE(c.save(scratch / "no-such-folder/x.png")) << c.name;
    EXPECT_TRUE(c.save(scratch / (std::string(c.name) + ".png"))) << c.name;
  }
  EXPECT_FALSE(saveImageRef(image, scratch / "empty.png"));
  EXPECT_FALSE(entryExists(scratch / "empty.png"));
  EXPECT_FALSE(entryExists(scratch / "no-such-folder"));
}

TEST_F(PagePicturesTest, ClearAndFinishEndThePage) {
  config.pathList = {filledRect(0, 0, 10, 10)};
  config.rulingList.resize(3);
  config.maskedImageList = {imageRegion(100, 200, 50, 50, 3)};
  // Stands for a page that is partly captured. Clearing the lists must keep this count, while
  // finishing the page sets it back to 0.
  config.paintSequence = 12;
  runFills();
  ASSERT_NE(context.pageImage(), nullptr);
  // Writing the page's PNG gives the context a path, so that the later checks can tell clearing,
  // which keeps it, from finishing, which drops it.
  ASSERT_FALSE(context.writePagePng().empty());
  clearPageGraphics(config);
  EXPECT_TRUE(config.pathList.empty());
  EXPECT_TRUE(config.rulingList.empty());
  EXPECT_TRUE(config.maskedImageList.empty());
  EXPECT_EQ(config.paintSequence, 12);
  EXPECT_FALSE(context.pageImagePath().empty());
  finishPageGraphics(context, config);
  EXPECT_EQ(config.paintSequence, 0);
  EXPECT_TRUE(context.pageImagePath().empty());
  EXPECT_EQ(context.pageImage(), nullptr);
}

TEST(PictureContextTest, UniqueNamesResumeFromTheirLastNumber) {
  ScratchDir scratch;
  PictureContext context(scratch.path() + "/pictures");
  // The context is given a folder that does not exist yet. Creating it must leave it open to its
  // owner alone, which is mode 0700.
  ASSERT_TRUE(context.ensureFolder());
  struct stat st;
  ASSERT_EQ(::stat((scratch / "pictures").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(context.folder(), scratch / "pictures/");
  std::vector<std::string> names;
  for (const char *name : {"a.png", "a.png", "b.png", "a.png"}) {
    std::optional<std::string> path = context.uniquePath(name);
    ASSERT_TRUE(path);
    // uniquePath hands out a name without creating the file, so the file is written here;
    // otherwise the next request would find the plain name still free.
    ASSERT_TRUE(writeFile(*path, "x"));
    names.push_back(GetFileNameFromFullPath(*path));
  }
  EXPECT_EQ(names, std::vector<std::string>({"a.png", "a(1).png", "b.png", "a(2).png"}));
  // A freed number is not searched again; a freed plain name is used again.
  std::filesystem::remove(scratch / "pictures/a(1).png");
  // The last number given for this name was 2, so the search goes on at 3 even though (1) is free
  // again. The plain name is looked at each time, which is why b.png can be handed out twice.
  EXPECT_EQ(context.uniquePath("a.png"), scratch / "pictures/a(3).png");
  std::filesystem::remove(scratch / "pictures/b.png");
  EXPECT_EQ(context.uniquePath("b.png"), scratch / "pictures/b.png");
  // A name too long to be used yields no path, so callers have to check the result before they
  // write.
  EXPECT_FALSE(context.uniquePath(std::string(1100, 'n') + ".png"));
}

TEST(PictureContextTest, PrivateFolderLastsForOneFile) {
  ScratchDir scratch;
  // Points the user's data directory at the scratch folder, so that the test does not write into
  // the real one.
  ScopedEnv data("XDG_DATA_HOME", scratch.path().c_str());
  std::string folder;
  {
    // The context removes its folder when it is destroyed at the end of this block, so the
    // folder's name is copied out to be checked afterwards.
    std::unique_ptr<PictureContext> context = PictureContext::forFile();
    ASSERT_TRUE(context);
    folder = context->folder();
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Removed on the way out, also when it holds pictures and a link.
    ASSERT_TRUE(writeFile(folder + "p.png", "x"));
    ASSERT_TRUE(writeFile(scratch / "outside", "keep"));
    // The link leads out of the folder. Removal must delete the link itself and not what it points
    // to, so the file outside must still hold the 4 bytes of "keep" afterwards.
    ASSERT_EQ(::symlink((scratch / "outside").c_str(), (folder + "link").c_str()), 0);
  }
  EXPECT_FALSE(entryExists(folder));
  EXPECT_EQ(std::filesystem::file_size(scratch / "outside"), 4u) << "the link was followed";
}

} // namespace
