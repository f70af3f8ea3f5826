/*
 * Checks a byte string that keeps its length apart from its closing NUL: how its buffer grows, how
 * edits, copies and number conversion behave, and how strings compare. The buffer tests pin down
 * exact sizes and when the buffer pointer stays the same, so a change of the growth rule shows up
 * here first. Contents are compared through text(), which copies by length.
 */
#include "pdf/ByteString.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using Str = std::unique_ptr<ByteString>;

// Passing the length keeps bytes after an inner NUL, which a plain C string conversion would cut
// off.
static std::string text(const ByteString &s) {
  return std::string(s.chars(), s.length());
}

// The sizes are length + 1, for the closing NUL, rounded up to a multiple of 8 up to 256 and to a
// multiple of 256 beyond. Length 255 needs 256 bytes and fits; length 256 needs 257 and gets 512.
TEST(ByteString, BufferSizeFollowsRounding) {
  struct Case {
    int length, size;
  } cases[] = {{0, 8},     {7, 8},     {8, 16},    {15, 16},   {16, 24},
               {255, 256}, {256, 512}, {511, 512}, {512, 768}, {1000, 1024}};
  for (const Case &c : cases) {
    std::string bytes(c.length, 'x');
    ByteString s(bytes.data(), c.length);
    EXPECT_EQ(s.bufferSize(), c.size) << c.length;
    EXPECT_EQ(s.chars()[c.length], '\0');
  }
}

TEST(ByteString, AppendReallocatesOnlyWhenRoundedSizeChanges) {
  ByteString s;
  EXPECT_EQ(s.bufferSize(), 8);
  for (int i = 0; i < 7; ++i) {
    s.appendChar('a');
  }
  EXPECT_EQ(s.bufferSize(), 8);
  s.appendChar('b'); // length 7 -> 8
  EXPECT_EQ(s.bufferSize(), 16);
  EXPECT_EQ(text(s), "aaaaaaab");

  std::string big(255, 'y');
  ByteString t(big.data(), 255);
  EXPECT_EQ(t.bufferSize(), 256);
  t.appendChar('z');
  EXPECT_EQ(t.bufferSize(), 512);
  EXPECT_EQ(t.length(), 256);
}

// Whether to reallocate is decided from the rounded sizes of the old and new lengths, not from the
// buffer's real size. A cleared string therefore keeps its 512 bytes while it stays below 8
// characters, and moves to a smaller buffer once it grows past that.
TEST(ByteString, ClearAndEraseKeepTheBuffer) {
  std::string big(300, 'q');
  ByteString s(big.data(), 300);
  const char *buf = s.chars();
  s.clear();
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(s.chars(), buf);
  EXPECT_EQ(s.bufferSize(), 512);
  s.appendCString("abc"); // rounded size 8 both before and after: no reallocation
  EXPECT_EQ(s.chars(), buf);
  EXPECT_EQ(text(s), "abc");
  for (int i = 0; i < 20; ++i) {
    s.appendChar('0' + i % 10); // crosses 8, 16 and 24: a fresh, correctly sized buffer
  }
  EXPECT_EQ(s.length(), 23);
  EXPECT_EQ(s.bufferSize(), 24);

  ByteString e(big.data(), 300);
  buf = e.chars();
  // The count is cut to the 290 bytes that follow position 10, and the closing NUL moves there.
  e.eraseRange(10, 1000);
  EXPECT_EQ(e.length(), 10);
  EXPECT_EQ(e.chars(), buf);
  EXPECT_EQ(e.chars()[10], '\0');
}

// The edits return a pointer to the string they changed, so calls can be made on a temporary: it
// lives until the end of the full expression, and text() has copied the bytes by then. A zero or
// negative erase count changes nothing, and case conversion touches ASCII letters only.
TEST(ByteString, EditOperations) {
  struct Case {
    const char *name;
    std::string (*run)();
    std::string expected;
  } cases[] = {
      {"erase middle", [] { return text(*ByteString("abcdef").eraseRange(1, 2)); }, "adef"},
      {"erase past end", [] { return text(*ByteString("abcdef").eraseRange(3, 99)); }, "abc"},
      {"erase zero", [] { return text(*ByteString("abcdef").eraseRange(2, 0)); }, "abcdef"},
      {"erase negative", [] { return text(*ByteString("abcdef").eraseRange(2, -4)); }, "abcdef"},
      {"insert char", [] { return text(*ByteString("ac").insertChar(1, 'b')); }, "abc"},
      {"insert at end", [] { return text(*ByteString("ab").insertChar(2, 'c')); }, "abc"},
      {"insert text", [] { return text(*ByteString("ad").insertCString(1, "bc")); }, "abcd"},
      {"insert string",
       [] {
         ByteString mid("XY");
         return text(*ByteString("ab").insertString(0, &mid));
       },
       "XYab"},
      {"append bytes with NUL", [] { return text(*ByteString("a").appendBytes("b\0c", 3)); },
       std::string("ab\0c", 4)},
      {"upper", [] { return text(*ByteString("aZ\xe9z1").toUpperCase()); }, "AZ\xe9Z1"},
      {"lower keeps UTF-8", [] { return text(*ByteString("A\xc3\x89Z").toLowerCase()); },
       "a\xc3\x89z"},
      {"concat",
       [] {
         ByteString a("foo"), b("bar");
         return text(ByteString(&a, &b));
       },
       "foobar"},
      {"substring",
       [] {
         ByteString a("foobar");
         return text(ByteString(&a, 2, 3));
       },
       "oba"},
      {"append self",
       [] {
         ByteString a("abcd");
         // The source lies in the string's own buffer, and growing from 4 to 8 characters moves
         // from 8 to 16 bytes. The old bytes must be copied before that buffer is released.
         a.appendBytes(a.chars(), a.length());
         return text(a);
       },
       "abcdabcd"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.run(), c.expected) << c.name;
  }
}

// One insert jumps over several block sizes: 1002 characters and the NUL need 1003 bytes, rounded
// up to 1024. The ">" after the gap must move with it.
TEST(ByteString, LongInsertGrowsAcrossBlocks) {
  ByteString s("<>");
  std::string mid(1000, 'm');
  s.insertBytes(1, mid.data(), 1000);
  EXPECT_EQ(s.length(), 1002);
  EXPECT_EQ(s.bufferSize(), 1024);
  EXPECT_EQ(text(s), "<" + mid + ">");
}

// INT_MIN is the edge case, since its positive value does not fit in an int.
TEST(ByteString, FromInt) {
  struct Case {
    int value;
    const char *expected;
  } cases[] = {{0, "0"}, {-45, "-45"}, {7, "7"}, {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}};
  for (const Case &c : cases) {
    Str s(ByteString::fromInt(c.value));
    EXPECT_EQ(text(*s), c.expected);
  }
}

// Reduces a comparison result to its sign, for checks that should not depend on its size.
static int sign(int v) {
  return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// The first differing bytes decide, and the result is their difference as signed values: -23 - 97
// = -120 for 0xE9 against "a". If one string is a prefix of the other, the result is -1 or 1 by
// length.
TEST(ByteString, ComparisonsUseSignedBytes) {
  ByteString e9("\xe9"), a("a"), abc("abc"), abcd("abcd"), abce("abce"), empty("");
  EXPECT_LT(e9.compare(&a), 0); // 0xE9 counts as -23
  EXPECT_EQ(e9.compare(&a), -23 - 'a');
  EXPECT_EQ(abc.compare(&abcd), -1);
  EXPECT_EQ(abcd.compare(&abc), 1);
  EXPECT_EQ(abcd.compareN(&abce, 3), 0);
  EXPECT_EQ(abcd.compareN(&abce, 4), 'd' - 'e');
  EXPECT_EQ(abc.compareN(&abcd, 10), -1);
  EXPECT_EQ(abc.compareN(&abcd, 0), 0);
  // A negative limit gives the same result as comparing the whole strings, unlike 0, which makes
  // any two equal.
  EXPECT_EQ(abc.compareN(&abcd, -1), -1);
  EXPECT_EQ(empty.compare(&empty), 0);

  EXPECT_EQ(abc.compareCString("abcd"), -1);
  EXPECT_EQ(abcd.compareCString("abc"), 1);
  EXPECT_EQ(abc.compareCString("abc"), 0);
  EXPECT_EQ(sign(e9.compareCString("a")), -1);
  EXPECT_EQ(abcd.compareCStringN("abcX", 3), 0);
  EXPECT_EQ(abc.compareCStringN("abcd", 4), -1);
  ByteString withNul("ab\0", 3);
  EXPECT_EQ(withNul.compareCString("ab"), 1); // the inner NUL is a byte like any other
  EXPECT_TRUE(ByteString("x") == ByteString("x"));
  EXPECT_TRUE(ByteString("\xff") < ByteString("a"));
}

// Each copy is changed after it is made, so a shared buffer would show in the string it was copied
// from.
TEST(ByteString, CopiesAreIndependent) {
  ByteString a("hello");
  Str b(a.clone());
  b->appendChar('!');
  ByteString c(*b);
  c.setCharAt(0, 'j');
  EXPECT_EQ(text(a), "hello");
  EXPECT_EQ(text(*b), "hello!");
  EXPECT_EQ(text(c), "jello!");
}
