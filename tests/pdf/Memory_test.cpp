#include "pdf/Memory.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <new>
#include <string>

#include "pdf/ByteString.h"

namespace {

// Fails every allocation of the helpers while set.
bool failAll(std::size_t) {
  return true;
}

class FailingAllocations {
public:
  FailingAllocations() { setMemFailureHook(failAll); }
  ~FailingAllocations() { setMemFailureHook(nullptr); }
};

} // namespace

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

// An impossible size is reported as the helpers always did, and then fails like exhausted
// memory: std::bad_array_new_length is a std::bad_alloc, which the file's conversion catches.
TEST(Memory, ImpossibleArraySizesReportAndThrow) {
  struct Case {
    int count, itemSize;
  } cases[] = {{-1, 4}, {536870911, 4}, {1, 0}, {1, -3}, {INT_MAX, 1}};
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_THROW(memAllocArray(c.count, c.itemSize), std::bad_array_new_length)
        << c.count << " x " << c.itemSize;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bogus memory allocation size\n");
  }
  testing::internal::CaptureStderr();
  EXPECT_THROW(memReallocArray(nullptr, -2, 8), std::bad_alloc);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bogus memory allocation size\n");
}

// Exhausted memory throws std::bad_alloc and writes nothing; a block that cannot grow stays as
// it was, still its owner's to use and free.
TEST(Memory, FailedAllocationsThrowAndKeepTheBlock) {
  char *block = static_cast<char *>(memAlloc(8));
  std::memcpy(block, "kept", 5);
  {
    FailingAllocations failing;
    testing::internal::CaptureStderr();
    EXPECT_THROW(memAlloc(16), std::bad_alloc);
    EXPECT_THROW(memAllocArray(4, 4), std::bad_alloc);
    EXPECT_THROW(memDupString("text"), std::bad_alloc);
    EXPECT_THROW(block = static_cast<char *>(memRealloc(block, 4096)), std::bad_alloc);
    EXPECT_THROW(block = static_cast<char *>(memReallocArray(block, 512, 8)), std::bad_alloc);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  EXPECT_STREQ(block, "kept");
  memFree(block);
}

// Byte strings fail the same way, and a string whose buffer cannot grow keeps its bytes.
TEST(Memory, ByteStringsThrowAndKeepTheirBytes) {
  ByteString text("short");
  {
    FailingAllocations failing;
    EXPECT_THROW(ByteString("another"), std::bad_alloc);
    EXPECT_THROW(text.appendCString(" and now a good deal longer"), std::bad_alloc);
  }
  EXPECT_EQ(std::string(text.chars(), static_cast<size_t>(text.length())), "short");
  testing::internal::CaptureStderr();
  EXPECT_THROW(ByteString("x", -1), std::bad_array_new_length);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bogus memory allocation size\n");
}
