// The segment sets of capture records: ascending numbers without repeats, held in one array,
// equal to the std::set<int> of the same numbers.
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "model/PathCaptureRecord.h"

TEST(SegmentSet, HoldsNumbersAscendingOnce) {
  struct Case {
    std::vector<int> inserted;
    std::set<int> expected;
  } cases[] = {
      {{}, {}},
      {{3}, {3}},
      {{1, 2, 3, 4}, {1, 2, 3, 4}},
      {{4, 2, 3, 1}, {1, 2, 3, 4}},
      {{5, 5, 1, 5, 1}, {1, 5}},
      {{-2, 7, 0}, {-2, 0, 7}},
  };
  for (const Case &c : cases) {
    SegmentSet set;
    for (int n : c.inserted) {
      set.insert(n);
    }
    EXPECT_EQ(set, c.expected) << ::testing::PrintToString(c.inserted);
    EXPECT_EQ(static_cast<std::set<int>>(set), c.expected);
    EXPECT_EQ(set.size(), c.expected.size());
    EXPECT_EQ(set.empty(), c.expected.empty());
    EXPECT_EQ(SegmentSet(c.expected), set);
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()),
              std::vector<int>(c.expected.begin(), c.expected.end()));
    for (int n = -3; n <= 8; ++n) {
      EXPECT_EQ(set.count(n), c.expected.count(n)) << n;
    }
  }
}

TEST(SegmentSet, ConsecutiveNumbersAndComparisons) {
  EXPECT_EQ(SegmentSet::consecutive(5, 4), (std::set<int>{5, 6, 7, 8}));
  EXPECT_EQ(SegmentSet::consecutive(1, 0), std::set<int>());
  EXPECT_EQ(SegmentSet::consecutive(1, -3), SegmentSet());
  EXPECT_EQ((SegmentSet{1, 2, 3}), (SegmentSet{3, 2, 1}));
  EXPECT_NE((SegmentSet{1, 2, 3}), (SegmentSet{1, 2}));
  EXPECT_FALSE((SegmentSet{1, 2, 3}) == (std::set<int>{1, 2, 4}));
  EXPECT_FALSE((std::set<int>{1, 2}) == (SegmentSet{1, 2, 3}));

  // A record's copy is deep: its sets do not change with the original's.
  PathCaptureRecord record;
  record.segmentGroups.push_back({1, 2});
  PathCaptureRecord copy = record;
  record.segmentGroups[0].insert(3);
  EXPECT_EQ(copy.segmentGroups[0], (std::set<int>{1, 2}));
}
