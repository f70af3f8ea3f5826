// The capture records and the capture members of the configuration object.
#include <gtest/gtest.h>

#include "fonts/GlobalConfig.h"
#include "model/ImageRegionRecord.h"
#include "model/PathCaptureRecord.h"
#include "model/RulingRecord.h"

namespace {

// Pins the number behind each enumerator, so inserting or reordering one fails here even where
// code using the names would still compile. The source codes go from 1 to 3; nothing in the list
// has the value 2.
TEST(CaptureStateTest, KindCodes) {
  const std::pair<int, int> codes[] = {
      {kPaintNone, -1},
      {kPaintStroke, 0},
      {kPaintCloseStroke, 1},
      {kPaintFill, 2},
      {kPaintEvenOddFill, 3},
      {kPaintFillStroke, 4},
      {kPaintCloseFillStroke, 5},
      {kPaintEvenOddFillStroke, 6},
      {kPaintCloseEvenOddFillStroke, 7},
      {kSourceUnset, -1},
      {kSourcePaint, 0},
      {kSourceShading, 1},
      {kSourceInterpreterSegments, 3},
      {kSegmentUnset, -1},
      {kSegmentLine, 0},
      {kSegmentCurve, 1},
      {kRulingBox, 1},
      {kRulingBar, 2},
      {kRulingFilledBox, 3},
  };
  for (const auto &c : codes) {
    EXPECT_EQ(c.first, c.second);
  }
}

TEST(CaptureStateTest, RecordDefaults) {
  PathCaptureRecord path;
  // The same value as kPaintNone, and the source of -1 below equals kSourceUnset: a new record
  // claims no operator and no origin. Its colour starts at 255 in each component, whereas a new
  // segment starts at 0.
  EXPECT_EQ(path.paintKind, -1);
  EXPECT_EQ(path.closedFlag, 0);
  EXPECT_EQ(path.colourExtra, 255);
  EXPECT_EQ(path.red, 255);
  EXPECT_EQ(path.green, 255);
  EXPECT_EQ(path.blue, 255);
  EXPECT_EQ(path.lineWidth, 1.0);
  EXPECT_EQ(path.source, -1);
  EXPECT_EQ(path.sequence, 0);
  EXPECT_EQ(path.auxFlag, 0);
  EXPECT_TRUE(path.segments.empty());
  EXPECT_TRUE(path.segmentGroups.empty());

  PathCaptureSegment segment;
  EXPECT_EQ(segment.kind, -1);
  EXPECT_EQ(segment.x0 + segment.y1 + segment.p3y + segment.c2x, 0.0);
  EXPECT_EQ(segment.colourExtra + segment.red + segment.green + segment.blue, 0);

  RulingRecord ruling;
  // Zero is none of the three ruling codes, 1 to 3, so a record whose kind was not set can be told
  // from a real one.
  EXPECT_EQ(ruling.kind, 0);
  for (double w : ruling.work) {
    EXPECT_EQ(w, 0.0);
  }
  EXPECT_EQ(ruling.fillRed + ruling.borderBlue, 0);

  ImageRegionRecord region;
  EXPECT_EQ(region.kind, 1);
  EXPECT_TRUE(region.pixels.empty());
}

TEST(CaptureStateTest, PushedRecordsAreIndependentCopiesInPaintOrder) {
  GlobalConfig config("/nonexistent/quendra.conf");
  PathCaptureRecord record;
  record.paintKind = kPaintFillStroke;
  PathCaptureSegment line;
  line.kind = kSegmentLine;
  line.x1 = 10;
  record.segments.push_back(line);
  record.segmentGroups.push_back({1});
  // Fill record, then stroke record of one "B" operator, then an image region.
  for (int i = 0; i < 2; ++i) {
    // Paths and images are kept in separate lists but take their numbers from one counter. The two
    // paths get 0 and 1 and the image 2, which preserves the paint order across the lists.
    record.sequence = config.paintSequence++;
    config.pathList.push_back(record);
  }
  ImageRegionRecord region;
  region.sequence = config.paintSequence++;
  config.maskedImageList.push_back(region);
  // Emptying the local record after the pushes shows that the list holds copies: its second entry
  // must still have its segment and its group.
  record.segments.clear();
  record.segmentGroups.clear();

  ASSERT_EQ(config.pathList.size(), 2u);
  EXPECT_EQ(config.pathList[0].sequence, 0);
  EXPECT_EQ(config.pathList[1].sequence, 1);
  EXPECT_EQ(config.maskedImageList[0].sequence, 2);
  ASSERT_EQ(config.pathList[1].segments.size(), 1u);
  EXPECT_EQ(config.pathList[1].segments[0].x1, 10);
  EXPECT_EQ(config.pathList[1].segmentGroups[0].count(1), 1u);
}

} // namespace
