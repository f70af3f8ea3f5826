#include "pdf/Memory.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>

TEST(Memory, ZeroOrNegativeSizesGiveNull) {
  EXPECT_EQ(memAlloc(0), nullptr);
  EXPECT_EQ(memAlloc(-5), nullptr);
  EXPECT_EQ(memAllocArray(0, 4), nullptr);
  void *p = memAlloc(16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(memRealloc(p, 0), nullptr); // frees the block (ASan would report a leak otherwise)
  p = memAllocArray(3, 8);
  EXPECT_EQ(memReallocArray(p, 0, 8), nullptr);
  memFree(nullptr);
}

TEST(Memory, ReallocKeepsContents) {
  char *p = static_cast<char *>(memRealloc(nullptr, 4));
  std::memcpy(p, "abc", 4);
  p = static_cast<char *>(memReallocArray(p, 100, 2));
  EXPECT_STREQ(p, "abc");
  char *d = memDupString("hello");
  EXPECT_STREQ(d, "hello");
  memFree(d);
  memFree(p);
}

using MemoryDeathTest = ::testing::Test;

TEST(MemoryDeathTest, ImpossibleArraySizesExit) {
  struct Case {
    int count, itemSize;
  } cases[] = {{-1, 4}, {536870911, 4}, {1, 0}, {1, -3}, {INT_MAX, 1}};
  for (const Case &c : cases) {
    EXPECT_EXIT(memAllocArray(c.count, c.itemSize), ::testing::ExitedWithCode(1),
                "^Bogus memory allocation size\n$")
        << c.count << " x " << c.itemSize;
  }
  EXPECT_EXIT(memReallocArray(nullptr, -2, 8), ::testing::ExitedWithCode(1),
              "^Bogus memory allocation size\n$");
}
