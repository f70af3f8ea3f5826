/*
 * Checks a hash table from strings to integers or pointers, with chained buckets. New entries go
 * to the head of their chain, which decides which duplicate is found and in what order iteration
 * delivers entries. A table built with true deletes its keys, so the tests hand it fresh strings
 * from K or fromInt; keys made just for a lookup stay with the test.
 */
#include "pdf/StringHash.h"

#include "pdf/ByteString.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

static ByteString *K(const char *s) {
  return new ByteString(s);
}

TEST(StringHash, HashFunction) {
  ByteString empty;
  EXPECT_EQ(StringHash::hashOf(&empty), 0u);
  ByteString ab("ab");
  // The hash is multiplied by 17 before the next byte is added: 97 * 17 + 98 = 1747.
  EXPECT_EQ(StringHash::hashOf(&ab), 97u * 17 + 98);
  ByteString hi("\xff");
  EXPECT_EQ(StringHash::hashOf(&hi), 255u); // bytes are unsigned here
  EXPECT_EQ(StringHash::hashOfCString("ab"), 97u * 17 + 98);
}

TEST(StringHash, GrowsAtSeven15And31) {
  StringHash h(true);
  EXPECT_EQ(h.bucketCount(), 7);
  for (int i = 1; i <= 16; ++i) {
    h.insertInt(ByteString::fromInt(i), i * 10);
    // The table grows when an insertion finds as many entries as buckets, so entries 8 and 16
    // trigger it. Each new size is twice the old one plus 1: 7, 15, 31.
    int expected = i <= 7 ? 7 : i <= 15 ? 15 : 31;
    EXPECT_EQ(h.bucketCount(), expected) << "after entry " << i;
  }
  EXPECT_EQ(h.entryCount(), 16);
  for (int i = 1; i <= 16; ++i) {
    ByteString *k = ByteString::fromInt(i);
    EXPECT_EQ(h.findInt(k), i * 10);
    delete k;
  }
  // A missing key gives 0, which looks the same as a stored 0.
  EXPECT_EQ(h.findIntByCString("17"), 0);
}

TEST(StringHash, DuplicateKeysStayAndNewerWins) {
  int first = 1, second = 2;
  StringHash h(true);
  h.insertPtr(K("dup"), &first);
  h.insertPtr(K("dup"), &second);
  EXPECT_EQ(h.entryCount(), 2);
  EXPECT_EQ(h.findPtrByCString("dup"), &second);
  // Erasing takes out just the newest entry of that name, and the older one becomes visible again.
  EXPECT_EQ(h.erasePtrByCString("dup"), &second);
  EXPECT_EQ(h.findPtrByCString("dup"), &first);
  ByteString key("dup");
  EXPECT_EQ(h.erasePtr(&key), &first);
  EXPECT_EQ(h.findPtr(&key), nullptr);
  EXPECT_EQ(h.erasePtr(&key), nullptr);
}

TEST(StringHash, GrowthReversesOrderWithinAChain) {
  // Keys whose hashes differ by 105 = 7 * 15 share a chain before and after the growth.
  ByteString *k1 = new ByteString("\x01", 1);     // hash 1
  ByteString *k2 = new ByteString("\x06\x04", 2); // hash 6 * 17 + 4 = 106 = 1 + 105
  ASSERT_EQ(StringHash::hashOf(k2) - StringHash::hashOf(k1), 105u);
  StringHash h(true);
  h.insertInt(k1, 1);
  h.insertInt(k2, 2);
  auto order = [&h] {
    std::vector<int> values;
    StringHashCursor *c;
    h.startIteration(&c);
    ByteString *key;
    int v;
    while (h.nextInt(&c, &key, &v)) {
      // Skips the filler entries, whose values start at 100 and which serve only to make the table
      // grow.
      if (v <= 2) {
        values.push_back(v);
      }
    }
    EXPECT_EQ(c, nullptr);
    return values;
  };
  EXPECT_EQ(order(), (std::vector<int>{2, 1})); // newest at the head
  for (int i = 0; i < 6; ++i) {
    h.insertInt(ByteString::fromInt(1000 + i), 100 + i); // the 8th insertion grows the table
  }
  EXPECT_EQ(h.bucketCount(), 15);
  // The old chain is walked from its head: 2 is moved first, then 1 is placed in front of it.
  EXPECT_EQ(order(), (std::vector<int>{1, 2})); // moved one by one to the new heads
}

TEST(StringHash, IterationIsBucketByBucket) {
  StringHash h(true);
  StringHashCursor *c;
  h.startIteration(&c);
  ByteString *key;
  void *value;
  EXPECT_FALSE(h.nextPtr(&c, &key, &value));
  EXPECT_EQ(c, nullptr);

  const char *keys[] = {"b", "a", "c", ""}; // hashes 98 % 7 = 0, 97 % 7 = 6, 99 % 7 = 1, 0
  for (const char *k : keys) {
    h.insertPtr(K(k), const_cast<char *>(k));
  }
  std::vector<std::string> seen;
  h.startIteration(&c);
  while (h.nextPtr(&c, &key, &value)) {
    seen.push_back(key->chars());
  }
  // Bucket order decides, not insertion order: "c" in bucket 1 comes before "a" in bucket 6,
  // although "a" was inserted earlier.
  EXPECT_EQ(seen, (std::vector<std::string>{"", "b", "c", "a"}));

  h.startIteration(&c);
  ASSERT_TRUE(h.nextPtr(&c, &key, &value));
  // Needed when a loop is left early; one that runs to its end already leaves the cursor null.
  h.stopIteration(&c);
  EXPECT_EQ(c, nullptr);
}

TEST(StringHash, ReplaceAndKeyOwnership) {
  ByteString borrowed("name");
  {
    // The key is a local variable, so a table that deleted its keys would break here. It must
    // still be readable after the table is gone.
    StringHash h(false); // does not delete its keys
    h.insertInt(&borrowed, 5);
    EXPECT_EQ(h.findIntByCString("name"), 5);
    EXPECT_EQ(h.eraseIntByCString("name"), 5);
    h.insertInt(&borrowed, 6);
  }
  EXPECT_EQ(std::string(borrowed.chars()), "name");

  StringHash h(true);
  h.insertInt(K("x"), 1);
  // The entry keeps its old key and takes the new value.
  h.replaceInt(K("x"), 2); // the new key is deleted
  h.replaceInt(K("y"), 3);
  EXPECT_EQ(h.entryCount(), 2);
  EXPECT_EQ(h.findIntByCString("x"), 2);
  int z;
  h.replacePtr(K("p"), &z);
  // Null is stored like another value, so the lookup cannot tell it from a missing key.
  h.replacePtr(K("p"), nullptr);
  EXPECT_EQ(h.findPtrByCString("p"), nullptr);
  ByteString y("y");
  EXPECT_EQ(h.eraseInt(&y), 3);
}
