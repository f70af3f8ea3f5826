/*
 * Checks how a list of untyped pointers grows, shrinks, inserts, removes, joins and sorts. The
 * items are small integers that P casts to pointers and contents casts back, so no item is
 * dereferenced, and 0, a null pointer, counts as an ordinary item.
 */
#include "pdf/PtrList.h"

#include <gtest/gtest.h>
#include <vector>

static std::vector<long> contents(const PtrList &l) {
  std::vector<long> v;
  for (int i = 0; i < l.count(); ++i) {
    v.push_back(reinterpret_cast<long>(l.itemAt(i)));
  }
  return v;
}

static void *P(long v) {
  return reinterpret_cast<void *>(v);
}

TEST(PtrList, GrowsByDoublingOrStep) {
  PtrList l;
  EXPECT_EQ(l.capacity(), 8);
  for (long i = 1; i <= 9; ++i) {
    l.add(P(i));
  }
  EXPECT_EQ(l.capacity(), 16);
  EXPECT_EQ(l.count(), 9);

  // A growth step replaces doubling: 3 full slots plus 5 give 8, where doubling would give 6.
  PtrList s(3);
  s.setGrowthStep(5);
  for (long i = 0; i < 4; ++i) {
    s.add(P(i));
  }
  EXPECT_EQ(s.capacity(), 8);

  PtrList tiny(0);
  EXPECT_EQ(tiny.capacity(), 1);
  tiny.add(P(1));
  tiny.add(P(2));
  EXPECT_EQ(tiny.capacity(), 2);
}

TEST(PtrList, InsertAndRemove) {
  PtrList l;
  l.add(P(1));
  l.add(P(3));
  l.insertAt(1, P(2));
  l.insertAt(0, P(0));
  l.insertAt(l.count(), P(4)); // like add
  EXPECT_EQ(contents(l), (std::vector<long>{0, 1, 2, 3, 4}));
  EXPECT_EQ(reinterpret_cast<long>(l.removeAt(2)), 2);
  EXPECT_EQ(contents(l), (std::vector<long>{0, 1, 3, 4}));
  // capacity 8 holding 4 after a removal shrinks to 4
  EXPECT_EQ(l.capacity(), 4);
}

TEST(PtrList, ShrinksAfterRemoval) {
  PtrList l;
  l.add(P(7));
  EXPECT_EQ(l.removeAt(0), P(7));
  EXPECT_EQ(l.count(), 0);
  // One removal halves the capacity once, from 8 to 4, even though the list is now empty.
  EXPECT_EQ(l.capacity(), 4);

  PtrList one(1);
  one.add(P(1));
  one.removeAt(0);
  EXPECT_EQ(one.capacity(), 1); // the shrink amount is 0
}

TEST(PtrList, AddAllAndSort) {
  PtrList a, b;
  for (long i = 20; i > 0; --i) {
    b.add(P(i));
  }
  a.add(P(100));
  a.addAll(&b);
  EXPECT_EQ(a.count(), 21);
  EXPECT_GE(a.capacity(), 21);
  // The comparator receives the addresses of two slots, as with qsort, so it reads each item
  // through its pointer.
  a.sort([](const void *x, const void *y) {
    long u = *static_cast<const long *>(x), v = *static_cast<const long *>(y);
    return u < v ? -1 : u > v ? 1 : 0;
  });
  EXPECT_EQ(reinterpret_cast<long>(a.itemAt(0)), 1);
  EXPECT_EQ(reinterpret_cast<long>(a.itemAt(20)), 100);
}
