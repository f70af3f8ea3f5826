/*
 * Checks how character codes become Unicode values: from ToUnicode CMap text, from CMaps merged
 * into an existing map, through usecmap references to files, from collection and remap files, and
 * by way of a small cache. Table-driven tests mostly pass a CMap to parse(), which also collects
 * what was written to stderr, then probe single codes with lookup() and compare the exact values.
 * Maps are reference counted, so a test releases what it is given, and tests that read files first
 * write them to a temporary folder.
 */
#include "fonts/CodeToUnicodeMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/ByteString.h"

namespace {

// Comparing whole vectors checks the number of values too, so a surplus trailing value fails a
// test.
typedef std::vector<Unicode> Values;

// Copies out just the n values that unicodeFor reports, so a code without a mapping gives an empty
// vector. The buffer has eight slots, hence capacity must stay within 0 to 8; a smaller one tests
// truncation.
Values lookup(const CodeToUnicodeMap *map, CharCode code, int capacity = 8) {
  Unicode out[8] = {0};
  int n = map->unicodeFor(code, out, capacity);
  return Values(out, out + n);
}

// One CMap text with the results wanted from it. Only the codes listed in expected are probed,
// while messages must equal the complete stderr output, so an empty string asserts that parsing
// was silent.
struct ToUnicodeCase {
  const char *name;
  int bits;
  std::string cmap;
  // An empty Values asserts that the code has no mapping, which differs from leaving the code out
  // of the list.
  std::vector<std::pair<CharCode, Values>> expected;
  std::string messages;
};

// Hands over the map with a reference the caller must release. The ByteString is gone when this
// returns, so later lookups run without the source text.
CodeToUnicodeMap *parse(const std::string &text, int bits, std::string *messages) {
  ByteString s(text.data(), static_cast<int>(text.size()));
  // Capturing spans the parse alone; googletest allows one stderr capture at a time, so it has to
  // end before the caller starts another.
  testing::internal::CaptureStderr();
  CodeToUnicodeMap *map = CodeToUnicodeMap::fromToUnicodeCMap(&s, bits);
  *messages = testing::internal::GetCapturedStderr();
  return map;
}

// Covers both block kinds: bfchar maps single codes, bfrange maps consecutive codes to consecutive
// values or to the items of an array. An illegal entry must cost only itself, as in bfrangeBadLow,
// where <01> is too narrow for 16-bit codes but code 5 still gets 0x45.
TEST(CodeToUnicodeMapTest, ToUnicodeCMapBlocks) {
  const std::string bfcharError = "Error: Illegal entry in bfchar block in ToUnicode CMap\n";
  const std::string bfrangeError = "Error: Illegal entry in bfrange block in ToUnicode CMap\n";
  // In a range with one destination the offset is added to the last value: <0041> <0043>
  // <00660069> gives 0x43 the values 0x66 and 0x69 + 2 = 0x6b. Surrogates are combined before
  // that, so <D807DC00> is 0x11C00 and the code two further on gets 0x11C02. The offset can also
  // run into the surrogates: D7FF + 1 is D800, which comes out as U+FFFD.
  const ToUnicodeCase cases[] = {
      {"bfchar8", 8, "1 beginbfchar <20> <0041> endbfchar", {{0x20, {0x41}}}, ""},
      {"bfcharNarrowerThanCodes", 16, "1 beginbfchar <20> <0041> endbfchar", {{0x20, {}}},
       bfcharError},
      // Codes wider than the font's (groff's driver declares <0000> <FFFF> for one-byte fonts)
      // stand for the codes of their values; a value no code of the font has is an illegal
      // entry, and a range reaching beyond the codes ends at the last one.
      {"bfcharWiderThanCodes",
       8,
       "2 beginbfchar <0020> <0041> <00000021> <0042> endbfchar",
       {{0x20, {0x41}}, {0x21, {0x42}}},
       ""},
      {"bfcharWiderBeyondCodes", 8, "1 beginbfchar <0120> <0041> endbfchar", {{0x20, {}}},
       bfcharError},
      {"groffLigatures",
       8,
       "1 begincodespacerange <0000> <FFFF> endcodespacerange 2 beginbfrange "
       "<008b> <008f> [<00660066> <00660069> <0066006c> <006600660069> <00660066006C>] "
       "<00ad> <00ad> <002d> endbfrange",
       {{0x8b, {0x66, 0x66}},
        {0x8c, {0x66, 0x69}},
        {0x8f, {0x66, 0x66, 0x6c}},
        {0x90, {}},
        {0xad, {0x2d}}},
       ""},
      {"bfrangeWiderReachingBeyondCodes",
       8,
       "2 beginbfrange <00fe> <0101> <0041> <00fc> <0100> [<0061> <0062> <0063> <0064> <0065>] "
       "endbfrange 1 beginbfrange <0100> <0101> <0041> endbfrange",
       {{0xfc, {0x61}}, {0xfd, {0x62}}, {0xfe, {0x63}}, {0xff, {0x64}}},
       bfrangeError},
      {"bfcharBadDestinationThenGood",
       16,
       "2 beginbfchar <0020> 0041 <0021> <0042> endbfchar",
       {{0x20, {}}, {0x21, {0x42}}},
       bfcharError},
      {"bfcharMissingDestination", 16, "1 beginbfchar <0020> endbfchar", {}, bfcharError},
      {"bfrangeSingle",
       16,
       "1 beginbfrange <0041> <0043> <0061> endbfrange",
       {{0x41, {0x61}}, {0x42, {0x62}}, {0x43, {0x63}}, {0x44, {}}},
       ""},
      {"bfrangeOffsetOnLastValue",
       16,
       "1 beginbfrange <0041> <0043> <00660069> endbfrange",
       {{0x41, {0x66, 0x69}}, {0x42, {0x66, 0x6a}}, {0x43, {0x66, 0x6b}}},
       ""},
      {"bfrangeArrayEndsAtBracket",
       16,
       "1 beginbfrange <0001> <0003> [<0041> <00420043>] endbfrange",
       {{1, {0x41}}, {2, {0x42, 0x43}}, {3, {}}},
       ""},
      {"bfrangeArrayBadItem",
       16,
       "1 beginbfrange <0001> <0002> [x <0042>] endbfrange",
       {{1, {}}, {2, {0x42}}},
       bfrangeError},
      {"bfrangeBadDestination",
       16,
       "1 beginbfrange <0001> <0002> dest endbfrange",
       {{1, {}}},
       bfrangeError},
      {"bfrangeMissingEntries", 16, "1 beginbfrange <0001> <0002> endbfrange", {}, bfrangeError},
      {"bfrangeBadLow",
       16,
       "1 beginbfrange <01> <0002> <0041> <0005> <0005> <0045> endbfrange",
       {{1, {}}, {5, {0x45}}},
       bfrangeError},
      {"fortyDigitsGiveEightValues",
       16,
       "1 beginbfchar <0001> <0041004200430044004500460047004800490050> endbfchar",
       {{1, {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}}},
       ""},
      // A destination with anything but digits cannot be read: reported, and the code gets
      // no value.
      {"badGroupReported",
       16,
       "1 beginbfchar <0001> <0041zzzz> endbfchar",
       {{1, {}}},
       "Error: Illegal entry in ToUnicode CMap\n"},
      {"unreadableValues",
       16,
       "2 beginbfchar <0001> <00G1> <0002> <0066 006x> endbfchar "
       "2 beginbfrange <0003> <0004> [<0041> <0x42>] <0010> <01ff> <0066 00i9> endbfrange",
       {{1, {}}, {2, {}}, {3, {0x41}}, {4, {}}, {0x10, {}}, {0x1ff, {}}},
       "Error: Illegal entry in ToUnicode CMap\nError: Illegal entry in ToUnicode CMap\n"
       "Error: Illegal entry in ToUnicode CMap\nError: Illegal entry in ToUnicode CMap\n"},
      {"unreadableCodes",
       16,
       "1 beginbfchar <00G1> <0041> endbfchar 1 beginbfrange <0x01> <0x02> <0041> endbfrange",
       {{0, {}}, {1, {}}, {2, {}}},
       bfcharError + bfrangeError},
      // pdfkit and pdfmake part the digits of a value of several characters with spaces; any
      // white space inside a hexadecimal string is no part of it, in codes as in values.
      {"spacedValues",
       16,
       "2 beginbfchar <0001> <0066 0069> <00 02> <0915 094d\n0937> endbfchar "
       "2 beginbfrange <0003> <0005> [<0066 0066\t006c> <05d9 05b4> <d83d de00>] "
       "<00\r\n10> <0012> <0066 0069> endbfrange",
       {{1, {0x66, 0x69}},
        {2, {0x915, 0x94d, 0x937}},
        {3, {0x66, 0x66, 0x6c}},
        {4, {0x5d9, 0x5b4}},
        {5, {0x1f600}},
        {0x10, {0x66, 0x69}},
        {0x11, {0x66, 0x6a}},
        {0x12, {0x66, 0x6b}}},
       ""},
      {"spacedCodes8",
       8,
       "1 beginbfchar < 4 1 > <00 41> endbfchar 1 beginbfrange <6 1> <6\n2> <0 0 6 1> endbfrange",
       {{0x41, {0x41}}, {0x61, {0x61}}, {0x62, {0x62}}},
       ""},
      {"otherContentPassedOver",
       16,
       "/CIDInit /ProcSet findresource begin 1 begincodespacerange <0000> <FFFF> "
       "endcodespacerange (beginbfchar) % beginbfchar\n1 beginbfchar <0005> <0035> endbfchar",
       {{5, {0x35}}, {0, {}}},
       ""},
      // UTF-16 destinations: a surrogate pair is one character beyond U+FFFF; a lone
      // surrogate stands for nothing and becomes U+FFFD.
      {"surrogatePairs",
       16,
       "3 beginbfchar <0003> <D807DC00> <0004> <0041D83DDE00> <0005> <D83DDE00D807DC01> "
       "endbfchar",
       {{3, {0x11C00}}, {4, {0x41, 0x1F600}}, {5, {0x1F600, 0x11C01}}},
       ""},
      {"surrogatePairInRangeArray",
       16,
       "1 beginbfrange <0003> <0003> [<D807DC00>] endbfrange",
       {{3, {0x11C00}}},
       ""},
      {"surrogatePairRangeOffset",
       16,
       "1 beginbfrange <0010> <0012> <D807DC00> endbfrange",
       {{0x10, {0x11C00}}, {0x11, {0x11C01}}, {0x12, {0x11C02}}},
       ""},
      {"loneSurrogates",
       16,
       "4 beginbfchar <0001> <D807> <0002> <DC00> <0003> <DC00D807> <0004> <D8070041> endbfchar",
       {{1, {0xFFFD}}, {2, {0xFFFD}}, {3, {0xFFFD, 0xFFFD}}, {4, {0xFFFD, 0x41}}},
       ""},
      {"rangeIntoSurrogates",
       16,
       "1 beginbfrange <0001> <0002> <D7FF> endbfrange",
       {{1, {0xD7FF}}, {2, {0xFFFD}}},
       ""},
      {"codeBeyondLengthGrows",
       16,
       "1 beginbfchar <ff01> <0021> endbfchar",
       {{0xff01, {0x21}}, {0xff02, {}}},
       ""},
  };
  for (const ToUnicodeCase &c : cases) {
    std::string messages;
    CodeToUnicodeMap *map = parse(c.cmap, c.bits, &messages);
    // The whole text is compared, so the number of messages counts: unreadableValues wants the
    // same line four times.
    EXPECT_EQ(messages, c.messages) << c.name;
    for (const auto &e : c.expected) {
      EXPECT_EQ(lookup(map, e.first), e.second) << c.name << " code " << e.first;
    }
    map->release();
  }
}

// Source codes of the lengths a font's code space gives, one to four bytes (UTF-8's here);
// codes of three and four bytes are held beside the arrays, and only so many of them.
TEST(CodeToUnicodeMapTest, CodesOfSeveralLengths) {
  const std::string bfcharError = "Error: Illegal entry in bfchar block in ToUnicode CMap\n";
  struct Case {
    const char *name;
    // Bit mask of the code lengths in bytes, with bit n - 1 standing for n: 0xf allows one to
    // four, 0x3 one and two, 0x8 only four.
    unsigned int lengths;
    std::string cmap;
    std::vector<std::pair<CharCode, Values>> expected;
    std::string messages;
  };
  // The last range asks for 0x1000000 codes, yet the wanted result stops after 0x40000 of them:
  // 0xe003ffff is offset 0x3ffff and gets 0x41 + 0x3ffff, while 0xe0040000 gets nothing.
  const Case cases[] = {
      {"one to four bytes",
       0xf,
       "2 beginbfchar <41> <0041> <c3a9> <00e9> endbfchar\n"
       "2 beginbfrange <e282ac> <e282ae> <20ac> <f09f9880> <f09f9880> <d83dde00> endbfrange",
       {{0x41, {0x41}},
        {0xc3a9, {0xe9}},
        {0xe282ac, {0x20ac}},
        {0xe282ae, {0x20ae}},
        {0xe282af, {}},
        {0xf09f9880, {0x1f600}}},
       ""},
      {"a length the code space does not have",
       0x3,
       "2 beginbfchar <e282ac> <20ac> <41> <0061> endbfchar",
       {{0xe282ac, {}}, {0x41, {0x61}}},
       bfcharError},
      {"a range of more wide codes than a map holds",
       0x8,
       "1 beginbfrange <e0000000> <e0ffffff> <0041> endbfrange",
       {{0xe0000000, {0x41}}, {0xe003ffff, {0x41 + 0x3ffff}}, {0xe0040000, {}}},
       "Error: Too many entries in ToUnicode CMap; the rest is ignored\n"},
  };
  for (const Case &c : cases) {
    // Adds the case name to a failure of the stderr check too, whose own output does not identify
    // the row.
    SCOPED_TRACE(c.name);
    ByteString text(c.cmap.data(), static_cast<int>(c.cmap.size()));
    testing::internal::CaptureStderr();
    CodeToUnicodeMap *map = CodeToUnicodeMap::fromToUnicodeCMapOfLengths(&text, c.lengths);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages);
    for (const auto &e : c.expected) {
      EXPECT_EQ(lookup(map, e.first), e.second) << std::hex << e.first;
    }
    map->release();
  }
}

// The code array has exactly 256 entries for 8-bit codes. For 16-bit codes it covers the highest
// one, rounded up to a multiple of 256, so 0x1234 leads to 0x1300.
TEST(CodeToUnicodeMapTest, LengthStaysAtTwoFiftySixForEightBitCodes) {
  std::string messages;
  CodeToUnicodeMap *map = parse("1 beginbfrange <00> <ff> <0041> endbfrange", 8, &messages);
  EXPECT_EQ(map->length(), 256);
  // The last code of the range gets 0x41 + 0xff = 0x140, so a value may exceed one byte although
  // the codes do not.
  EXPECT_EQ(lookup(map, 0xff), Values({0x140}));
  // The pointer is reused for the next map, so the first must be released here.
  map->release();
  map = parse("1 beginbfchar <1234> <0041> endbfchar", 16, &messages);
  EXPECT_EQ(map->length(), 0x1300);
  map->release();
}

// Takes one map through a sequence of changes to code 0x41. Each expectation depends on the merges
// before it, so the steps cannot be reordered.
TEST(CodeToUnicodeMapTest, MergeOrderAndCapacity) {
  Unicode codes[256] = {0};
  codes[0x41] = 0x41;
  CodeToUnicodeMap *map = CodeToUnicodeMap::fromCodeArray(codes);
  EXPECT_EQ(map->tag(), nullptr);
  EXPECT_EQ(lookup(map, 0x41), Values({0x41}));
  ByteString first("1 beginbfchar <41> <004200430044> endbfchar");
  map->mergeToUnicodeCMap(&first, 8);
  EXPECT_EQ(lookup(map, 0x41), Values({0x42, 0x43, 0x44}));
  // With room for one value the lookup returns the first of three and reports 1, not the full
  // number.
  EXPECT_EQ(lookup(map, 0x41, 1), Values({0x42}));
  // A later multi-value entry of the same code does not win over the first one...
  ByteString second("1 beginbfchar <41> <00450046> endbfchar");
  map->mergeToUnicodeCMap(&second, 8);
  EXPECT_EQ(lookup(map, 0x41), Values({0x42, 0x43, 0x44}));
  // ...while a single value hides it.
  ByteString third("1 beginbfchar <41> <0047> endbfchar");
  map->mergeToUnicodeCMap(&third, 8);
  EXPECT_EQ(lookup(map, 0x41), Values({0x47}));
  // setMapping replaces the first multi-value entry.
  Unicode two[2] = {0x31, 0x32};
  map->setMapping(0x41, two, 2);
  EXPECT_EQ(lookup(map, 0x41), Values({0x31, 0x32}));
  map->setMapping(0x1000, two, 2); // beyond the length: ignored
  EXPECT_EQ(lookup(map, 0x1000), Values());
  // Zero capacity must give a count of zero even though the code has two values.
  EXPECT_EQ(lookup(map, 0x41, 0), Values());
  map->release();
}

// Entries of a file named by usecmap join those of the text that names it. A reference that fails
// is reported, and a map is still returned.
TEST(CodeToUnicodeMapTest, UseCMapChains) {
  TempDir dir;
  dir.write("tu/Base", "1 beginbfchar <0001> <0061> endbfchar");
  // The file names itself, so following it without a check would not end; its own code 2 must
  // still be mapped.
  dir.write("tu/Self", "/Self usecmap 1 beginbfchar <0002> <0062> endbfchar");
  // File Li refers on to L(i+1) and maps one code. The decimal number is read as hexadecimal
  // digits: i = 0 writes <0010>, i = 9 writes <0019> and i = 10 writes <0020>.
  for (int i = 0; i < 12; ++i) {
    dir.write("tu/L" + std::to_string(i), "/L" + std::to_string(i + 1) +
                                              " usecmap 1 beginbfchar <00" +
                                              std::to_string(10 + i) + "> <0041> endbfchar");
  }
  ScopedConfig scoped(dir, "toUnicodeDir " + dir.path + "/tu\n");
  struct Case {
    std::string cmap;
    std::vector<std::pair<CharCode, Values>> expected;
    std::string messages;
  };
  // L0 to L9 are read, so codes 0x10 and 0x19 have values; L10, the eleventh file of the chain, is
  // named in the message and leaves 0x20 empty. A name of two dots is reported as not found, like
  // one without a file.
  const Case cases[] = {
      {"/Base usecmap 1 beginbfchar <0003> <0063> endbfchar", {{1, {0x61}}, {3, {0x63}}}, ""},
      {"/Self usecmap", {{2, {0x62}}}, "Error: ToUnicode CMap 'Self' uses itself\n"},
      {"/Nope usecmap", {}, "Error: Couldn't find ToUnicode CMap file for 'Nope'\n"},
      {"/.. usecmap", {}, "Error: Couldn't find ToUnicode CMap file for '..'\n"},
      {"/L0 usecmap",
       {{0x10, {0x41}}, {0x19, {0x41}}, {0x20, {}}},
       "Error: Too many nested 'usecmap' in ToUnicode CMap 'L10'\n"},
  };
  for (const Case &c : cases) {
    std::string messages;
    CodeToUnicodeMap *map = parse(c.cmap, 16, &messages);
    EXPECT_EQ(messages, c.messages) << c.cmap;
    for (const auto &e : c.expected) {
      EXPECT_EQ(lookup(map, e.first), e.second) << c.cmap << " code " << e.first;
    }
    map->release();
  }
}

TEST(CodeToUnicodeMapTest, RangeExpansionIsBounded) {
  // 300 full 16-bit ranges ask for 19.6 million assignments; the reader stops at its budget.
  std::string text = "300 beginbfrange\n";
  for (int i = 0; i < 300; ++i) {
    text += "<0000> <ffff> <0041>\n";
  }
  // This bfchar follows the ranges that use up the budget and shows that a later block is still
  // read.
  text += "endbfrange\n1 beginbfchar <0001> <0062> endbfchar";
  std::string messages;
  CodeToUnicodeMap *map = parse(text, 16, &messages);
  // The limit is reported once, not for each range left out.
  EXPECT_EQ(messages, "Error: Too many entries in ToUnicode CMap; the rest is ignored\n");
  // The ranges alone would give code 1 the value 0x41 + 1 = 0x42, so 0x62 can only come from the
  // bfchar.
  EXPECT_EQ(lookup(map, 0x1), Values({0x62}));
  EXPECT_EQ(lookup(map, 0x2), Values({0x43}));
  map->release();
}

// Each two-byte code its own value (a ToUnicode named Identity-H): no value for code 0 or for
// codes beyond two bytes, U+FFFD for a surrogate; a change keeps every other code's value.
TEST(CodeToUnicodeMapTest, Ucs2Identity) {
  CodeToUnicodeMap *map = CodeToUnicodeMap::ucs2Identity();
  EXPECT_EQ(map->length(), 0x10000);
  EXPECT_TRUE(map->mapsAnyCode());
  const std::vector<std::pair<CharCode, Values>> expected = {{0, {}},
                                                             {0x20, {0x20}},
                                                             {0x41, {0x41}},
                                                             {0x4e2d, {0x4e2d}},
                                                             {0xd800, {0xfffd}},
                                                             {0xdfff, {0xfffd}},
                                                             {0xffff, {0xffff}},
                                                             {0x10000, {}},
                                                             {0xe28082, {}}};
  for (const auto &e : expected) {
    EXPECT_EQ(lookup(map, e.first), e.second) << e.first;
  }
  const Unicode fi[2] = {'f', 'i'};
  map->setMapping(0x41, fi, 2);
  map->setMapping(0x42, fi, 1);
  EXPECT_EQ(lookup(map, 0x41), (Values{'f', 'i'}));
  EXPECT_EQ(lookup(map, 0x42), Values{'f'});
  EXPECT_EQ(map->length(), 0x10000);
  // Checks the first table again. Code 0x41 is skipped because it now has two values, and the
  // other changed code, 0x42, is not in the table.
  for (const auto &e : expected) {
    if (e.first != 0x41) {
      EXPECT_EQ(lookup(map, e.first), e.second) << e.first;
    }
  }
  map->release();
}

// The position of a line gives the code, with the first line belonging to code 0. A bad line is
// reported but keeps its place, so 43 on the third line belongs to code 2 and the length is 3.
TEST(CodeToUnicodeMapTest, CollectionFile) {
  TempDir dir;
  dir.write("c.txt", "41\nzz\n  43 trailing\n");
  std::string big;
  // Five lines more than the 0x10000 that fit, so the file has to be cut short and reported.
  for (int i = 0; i < 0x10000 + 5; ++i) {
    big += "20\n";
  }
  dir.write("big.txt", big);
  ScopedConfig scoped(dir, "");
  ByteString name("c.txt"), collection("Adobe-Test");
  testing::internal::CaptureStderr();
  CodeToUnicodeMap *map = CodeToUnicodeMap::loadCollectionFile(&name, &collection);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Bad line (2) in cidToUnicode file 'c.txt'\n");
  // Stops the test on null, since the calls below go through the pointer.
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->length(), 3);
  EXPECT_TRUE(map->hasTag(&collection));
  EXPECT_EQ(lookup(map, 0), Values({0x41}));
  EXPECT_EQ(lookup(map, 1), Values());
  EXPECT_EQ(lookup(map, 2), Values({0x43}));
  map->release();

  ByteString bigName("big.txt");
  testing::internal::CaptureStderr();
  map = CodeToUnicodeMap::loadCollectionFile(&bigName, &collection);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: cidToUnicode file 'big.txt' has more than 65536 lines; the rest is "
            "ignored\n");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->length(), 0x10000);
  map->release();

  ByteString missing("missing.txt");
  testing::internal::CaptureStderr();
  // Null is returned, so this call leaves nothing to release.
  EXPECT_EQ(CodeToUnicodeMap::loadCollectionFile(&missing, &collection), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Couldn't open cidToUnicode file 'missing.txt'\n");
}

TEST(CodeToUnicodeMapTest, RemapFile) {
  TempDir dir;
  std::string path = dir.write("r.txt", "41 61 62\n41\n42 zz\n43 63 zz 64\n110000 41\n"
                                        "2000 1 2 3 4 5 6 7 8 9\n");
  ByteString name(path.c_str());
  testing::internal::CaptureStderr();
  CodeToUnicodeMap *map = CodeToUnicodeMap::loadUnicodeRemapFile(&name);
  std::string line = "Error: Bad line (%) in unicodeToUnicode file '" + path + "'\n";
  // Works on a copy, so the template can serve the next number. The first % stands before the
  // path, so one inside the path would be left alone.
  auto bad = [&](int n) {
    std::string s = line;
    return s.replace(s.find('%'), 1, std::to_string(n));
  };
  EXPECT_EQ(testing::internal::GetCapturedStderr(), bad(2) + bad(3) + bad(3) + bad(4) + bad(5));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(lookup(map, 0x41), Values({0x61, 0x62}));
  EXPECT_EQ(lookup(map, 0x42), Values());
  EXPECT_EQ(lookup(map, 0x43), Values({0x63}));
  // Nine values are given; the first eight are kept and the ninth is dropped without a message.
  EXPECT_EQ(lookup(map, 0x2000), Values({1, 2, 3, 4, 5, 6, 7, 8}));
  // The length is the highest code plus one, 0x2000 + 1, with no rounding to 256 as for a CMap.
  EXPECT_EQ(map->length(), 0x2001);
  map->release();
}

// Both an insert and a successful find make a map the most recently used one, so the probes
// themselves change the order in which later maps are evicted.
TEST(CodeToUnicodeMapTest, CacheEvictsTheLeastRecentlyUsed) {
  CodeToUnicodeMapCache cache(4);
  std::vector<ByteString *> tags;
  for (int i = 0; i < 6; ++i) {
    tags.push_back(new ByteString(("tag" + std::to_string(i)).c_str()));
  }
  auto add = [&](int i) {
    // The map takes over the string it is given; it gets a copy because the test deletes its own
    // tags at the end.
    CodeToUnicodeMap *map = new CodeToUnicodeMap(new ByteString(*tags[static_cast<size_t>(i)]));
    cache.insert(map);
    map->release(); // only the cache holds it now
  };
  // A hit comes with a reference, which is dropped at once; after that only the null test on the
  // pointer follows.
  auto has = [&](int i) {
    CodeToUnicodeMap *map = cache.find(tags[static_cast<size_t>(i)]);
    if (map) {
      map->release();
    }
    return map != nullptr;
  };
  for (int i = 0; i < 4; ++i) {
    add(i);
  }
  EXPECT_TRUE(has(0)); // tag0 becomes the most recently used
  add(4);              // evicts tag1
  EXPECT_TRUE(has(0));
  EXPECT_FALSE(has(1));
  EXPECT_TRUE(has(2));
  EXPECT_TRUE(has(3));
  EXPECT_TRUE(has(4));
  // A map held by a caller survives its eviction.
  CodeToUnicodeMap *held = cache.find(tags[0]);
  ASSERT_NE(held, nullptr);
  // The probes left the order 4, 3, 2, 0 and the find above moved 0 to the front, so these four
  // inserts evict 2, 3, 4 and finally 0.
  add(5);
  add(1);
  add(2);
  add(3);
  EXPECT_FALSE(has(0));
  EXPECT_TRUE(held->hasTag(tags[0]));
  held->release();
  for (ByteString *t : tags) {
    delete t;
  }
}

} // namespace
