/*
 * Exercises PdfObject as a value that changes kind, owns or shares its contents, and prints
 * itself. The tests refill the same few objects again and again, which works because each init or
 * become call replaces the former contents. Adding an object to a container hands its contents
 * over and leaves it empty for the next use. Arrays and dictionaries are shared between holders,
 * while strings are copied, and the tests check both by releasing one holder and reading through
 * another.
 */
#include "pdf/PdfObject.h"

#include "pdf/ByteString.h"
#include "pdf/Memory.h"
#include "pdf/Stream.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

static std::string printed(const PdfObject &obj) {
  char *data = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&data, &size);
  obj.writeTo(f);
  // With open_memstream the buffer pointer and size are reliable only after a flush or close, so
  // the stream is closed before they are read. The buffer is then the caller's to free.
  std::fclose(f);
  std::string out(data, size);
  std::free(data);
  return out;
}

// Gives the object a heap copy of the literal and returns the object, so that the call can be
// nested in printed() or arrayAdd().
static PdfObject *name(PdfObject *o, const char *n) {
  return o->initName(memDupString(n));
}

TEST(PdfObject, WriteToEveryKind) {
  PdfObject o;
  EXPECT_EQ(printed(o), "<none>");
  EXPECT_EQ(printed(*o.initBool(true)), "true");
  EXPECT_EQ(printed(*o.initBool(false)), "false");
  EXPECT_EQ(printed(*o.initInt(-42)), "-42");
  EXPECT_EQ(printed(*o.initReal(0.5)), "0.5");
  EXPECT_EQ(printed(*o.initReal(1e20)), "1e+20");
  // The length 5 carries the NUL into the string. The output is 7 bytes, the 5 plus two
  // parentheses, and the inner ')' is written without an escape.
  EXPECT_EQ(printed(*o.initString(new ByteString("a)b\0c", 5))), std::string("(a)b\0c)", 7));
  EXPECT_EQ(printed(*name(&o, "Type")), "/Type");
  EXPECT_EQ(printed(*o.initNull()), "null");
  EXPECT_EQ(printed(*o.initRef(12, 3)), "12 3 R");
  EXPECT_EQ(printed(*o.initCmd(memDupString("BT"))), "BT");
  EXPECT_EQ(printed(*o.initError()), "<error>");
  EXPECT_EQ(printed(*o.initEof()), "<EOF>");

  PdfObject arr, item;
  arr.becomeArray(nullptr);
  EXPECT_EQ(printed(arr), "[]");
  arr.arrayAdd(item.initInt(1));
  arr.arrayAdd(item.initRef(4, 0));
  arr.arrayAdd(name(&item, "N"));
  EXPECT_EQ(printed(arr), "[1 4 0 R /N]");

  PdfObject dict;
  dict.becomeDict(nullptr);
  EXPECT_EQ(printed(dict), "<< >>");
  dict.dictAdd(memDupString("A"), &arr);
  dict.dictAdd(memDupString("B"), item.initString(new ByteString("x")));
  EXPECT_TRUE(arr.isNone()); // taken over by the dictionary
  EXPECT_EQ(printed(dict), "<< /A [1 4 0 R /N] /B (x) >>");

  PdfObject stream;
  PdfObject d2;
  d2.becomeDict(nullptr);
  // The literal has static storage, so the bytes stay valid for as long as the stream may need
  // them.
  stream.becomeStream(new MemStream(const_cast<char *>("abc"), 0, 3, &d2));
  EXPECT_EQ(printed(stream), "<stream>");
}

TEST(PdfObject, KindNamesAndTests) {
  PdfObject o;
  // Indexed by the kind constants, so the entries must follow their order: expected[kPdfInt] has
  // to be "integer".
  const char *expected[] = {"boolean",    "integer", "real", "string", "name",  "null", "array",
                            "dictionary", "stream",  "ref",  "cmd",    "error", "eof",  "none"};
  o.initInt(3);
  EXPECT_STREQ(o.kindName(), expected[kPdfInt]);
  EXPECT_TRUE(o.isNumber());
  EXPECT_EQ(o.numberValue(), 3.0);
  o.initReal(2.5);
  EXPECT_TRUE(o.isNumber());
  EXPECT_EQ(o.numberValue(), 2.5);
  name(&o, "Page");
  EXPECT_TRUE(o.isNameEqual("Page"));
  EXPECT_FALSE(o.isNameEqual("Pages"));
  EXPECT_FALSE(o.isCmdEqual("Page"));
  o.becomeDict(nullptr);
  EXPECT_STREQ(o.kindName(), "dictionary");
  o.release();
  EXPECT_STREQ(o.kindName(), "none");
  o.release(); // idempotent
  EXPECT_TRUE(o.isNone());
}

TEST(PdfObject, SharedContainersOutliveTheirFirstHolder) {
  PdfObject a, copy, item, got;
  a.becomeArray(nullptr);
  a.arrayAdd(item.initString(new ByteString("kept")));
  a.copyTo(&copy);
  // Copying an array object copies the reference, so both objects point to the same array.
  EXPECT_EQ(copy.arrayValue(), a.arrayValue());
  a.release();
  copy.arrayGetRaw(0, &got);
  ASSERT_TRUE(got.isString());
  EXPECT_STREQ(got.stringValue()->chars(), "kept");
  // The copy of a string is independent of the element.
  got.stringValue()->appendChar('!');
  PdfObject again;
  copy.arrayGetRaw(0, &again);
  EXPECT_STREQ(again.stringValue()->chars(), "kept");
  copy.release(); // deletes the array and its element; ASan checks the rest
  EXPECT_STREQ(got.stringValue()->chars(), "kept!");
}

TEST(PdfObject, LookupIntoTheObjectHoldingTheContainer) {
  PdfObject o, item;
  o.becomeArray(nullptr);
  o.arrayAdd(item.initString(new ByteString("inner")));
  // Storing the result in o gives up the last reference to the array. The element therefore has to
  // be taken out first, or it would be freed together with its array.
  o.arrayGetRaw(0, &o); // o held the only reference to the array
  ASSERT_TRUE(o.isString());
  EXPECT_STREQ(o.stringValue()->chars(), "inner");
}

TEST(PdfObject, ArrayBoundsGiveNull) {
  PdfObject a, item, got;
  a.becomeArray(nullptr);
  for (int i = 0; i < 20; ++i) {
    a.arrayAdd(item.initInt(i)); // grows past 8 and 16
  }
  EXPECT_EQ(a.arrayCount(), 20);
  // The limits on both sides: the last valid index is 19, and 20 is the first one past the end. An
  // index outside the array gives a null object, not a failure.
  struct Case {
    int index;
    bool isNull;
  } cases[] = {{-1, true}, {0, false}, {19, false}, {20, true}, {1000, true}};
  for (const Case &c : cases) {
    EXPECT_EQ(a.arrayGetResolved(c.index, &got)->isNull(), c.isNull) << c.index;
    EXPECT_EQ(a.arrayGetRaw(c.index, &got)->isNull(), c.isNull) << c.index;
  }
  EXPECT_EQ(a.arrayGetRaw(19, &got)->intValue(), 19);
}

TEST(PdfObject, DictionaryLookups) {
  PdfObject d, v, got;
  d.becomeDict(nullptr);
  d.dictAdd(memDupString("Type"), v.initRef(3, 0));
  d.dictAdd(memDupString("K"), v.initInt(1));
  d.dictAdd(memDupString("K"), v.initInt(2));
  EXPECT_EQ(d.dictGetResolved("K", &got)->intValue(), 1); // first in file order
  EXPECT_TRUE(d.dictGetRaw("Missing", &got)->isNull());
  EXPECT_TRUE(d.dictGetResolved("Missing", &got)->isNull());
  EXPECT_FALSE(d.isDictOfType("Page")); // an indirect "Type" is not resolved
  EXPECT_TRUE(d.dictGetRaw("Type", &got)->isRef());
  // Duplicate keys are all stored and counted: "Type", "K" and "K" make 3. A lookup by key stops
  // at the first "K", and only access by index reaches the second, with value 2.
  EXPECT_EQ(d.dictCount(), 3);
  EXPECT_STREQ(d.dictKeyAt(2), "K");
  EXPECT_EQ(d.dictValueRawAt(2, &got)->intValue(), 2);
  EXPECT_EQ(d.dictValueResolvedAt(1, &got)->intValue(), 1);

  PdfObject page;
  page.becomeDict(nullptr);
  page.dictAdd(memDupString("Type"), name(&v, "Page"));
  page.dictAdd(memDupString("Type"), name(&v, "Pages"));
  EXPECT_TRUE(page.isDictOfType("Page"));
  EXPECT_FALSE(page.isDictOfType("Pages"));

  PdfObject shared;
  // shareDict takes a further reference, so the dictionary survives the release of the object it
  // was built in.
  shared.shareDict(page.dictValue());
  page.release();
  EXPECT_TRUE(shared.isDictOfType("Page"));
}

TEST(PdfObject, MovingTransfersOwnership) {
  PdfObject a;
  a.initName(memDupString("Moved"));
  PdfObject b(std::move(a));
  EXPECT_TRUE(a.isNone());
  EXPECT_TRUE(b.isNameEqual("Moved"));
  PdfObject c;
  c.initString(new ByteString("old"));
  c = std::move(b); // the old string is freed
  EXPECT_TRUE(c.isNameEqual("Moved"));
  // Source and destination are the same object here, so freeing the old contents before copying
  // would destroy the name.
  c.copyTo(&c); // copying onto itself changes nothing
  EXPECT_TRUE(c.isNameEqual("Moved"));
}
