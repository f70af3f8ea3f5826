/*
 * Checks how CMaps are found, parsed and looked up. The first fixture writes small CMap files into
 * a temporary directory and points a configuration at them; its tests obtain a map by name, or
 * parse one from text, then compare the CIDs and byte counts of given codes and the exact messages
 * on stderr. The second fixture makes the same kind of requests against Adobe's published
 * resources and checks the answers against their tables. A test releases the maps it obtained once
 * it has finished with them.
 */
#include "fonts/CMyMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fonts/CodeToUnicodeMap.h"
#include "fonts/GlobalConfig.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/ByteString.h"

namespace {

// One expected lookup. The bytes may hold more than one code or only part of one, and the used
// count tells how far the lookup advanced. CID 0 is expected for codes without a mapping. Codes
// with a zero byte are built with an explicit length, since a plain literal would end at the zero.
struct Lookup {
  std::string bytes;
  CID cid;
  int used;
};

void expectLookups(const CMyMap *map, const std::vector<Lookup> &lookups) {
  for (const Lookup &l : lookups) {
    // No case expects -1, so a lookup that leaves the count unset fails.
    int used = -1;
    CID cid = map->lookupCID(l.bytes.data(), static_cast<int>(l.bytes.size()), &used);
    EXPECT_EQ(cid, l.cid) << testing::PrintToString(l.bytes);
    EXPECT_EQ(used, l.used) << testing::PrintToString(l.bytes);
  }
}

// One-byte codes 00 to 80 and two-byte codes 8140 to 9FFC share this map, so the first byte
// decides the length of a code. The CID range starts at 633 for 8140 and therefore ends at 633 +
// 0x3E = 695 for 817E.
const char *const kTestCMap = "%!PS-Adobe-3.0 Resource-CMap\n"
                              "/CIDInit /ProcSet findresource begin\n"
                              "12 dict begin begincmap\n"
                              "/CMapName /Test-H def\n"
                              "2 begincodespacerange\n<00> <80>\n<8140> <9FFC>\nendcodespacerange\n"
                              "1 begincidrange <8140> <817E> 633 endcidrange\n"
                              "2 begincidchar <41> 34 <9FFC> 7000 endcidchar\n"
                              "endcmap\n";

class CMyMapTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir.write("cmap/Test-H", kTestCMap);
    dir.write("cmap/Test-V", "/Test-H usecmap /WMode 1 def\n");
    dir.write("cmap/Self", "/Self usecmap\n");
    // L0 uses L1 and so on up to L12, which names an L13 that is not written. The chain is long
    // enough for the nesting limit to be reported, at L11, before the missing file could matter.
    for (int i = 0; i < 13; ++i) {
      dir.write("cmap/L" + std::to_string(i), "/L" + std::to_string(i + 1) + " usecmap\n");
    }
    // After a sound code space come four blocks with one fault each: a two-byte code outside the
    // one-byte code space, then three entries cut short by the keyword that ends their block.
    dir.write("cmap/Bad", "1 begincodespacerange <00> <7f> endcodespacerange\n"
                          "1 begincidchar <8140> 5 endcidchar\n"
                          "1 begincidchar <8140> endcidchar\n"
                          "1 begincidrange <20> endcidrange\n"
                          "1 begincodespacerange <20> endcodespacerange\n");
    // Declares a one-byte code space of its own before it uses the two-byte identity map, so a
    // lookup shows which of the two prevails.
    dir.write("cmap/UsesIdentity", "1 begincodespacerange <00> <ff> endcodespacerange\n"
                                   "/Identity-H usecmap\n");
    // One code space for each length from one to four bytes, all in a single block.
    dir.write("cmap/UTF8-H",
              "4 begincodespacerange <00> <7f> <c280> <dfbf> <e0a080> <efbfbf>\n"
              "<f0908080> <f48fbfbf> endcodespacerange\n"
              "3 begincidrange <41> <5a> 1 <c380> <c3bf> 100 <e282ac> <e282ae> 200 endcidrange\n"
              "1 begincidchar <f09f9880> 300 endcidchar\n");
    dir.write("cmap/Span-H", "1 begincodespacerange <0000> <ffff> endcodespacerange\n"
                             "1 begincidrange <00fe> <0201> 10 endcidrange\n");
    // A well-formed CMap one level above the cmap directory. It would load if a name with "../"
    // were followed, so a null result comes from the name and not from the content of the file.
    dir.write("secret", kTestCMap);
    // Adobe-Test is the one collection given a directory here; the request for Adobe-Other in a
    // later test relies on that.
    scoped.reset(new ScopedConfig(dir, "cMapDir Adobe-Test " + dir.path + "/cmap\n"));
  }
  // The configuration goes before the directory its paths point into. The order of the members
  // below gives the same sequence on destruction, so keep dir declared first.
  void TearDown() override { scoped.reset(); }

  // Requests a map of the Adobe-Test collection by name and hands back what was written to stderr
  // meanwhile, if the caller wants it. The result is null when no CMap is found; otherwise the
  // caller has to release it.
  CMyMap *obtain(const char *name, std::string *messages = nullptr) {
    ByteString collection("Adobe-Test"), cmap(name);
    testing::internal::CaptureStderr();
    CMyMap *map = scoped->config->cidCMap(&collection, &cmap);
    std::string err = testing::internal::GetCapturedStderr();
    if (messages) {
      *messages = err;
    }
    return map;
  }

  TempDir dir;
  std::unique_ptr<ScopedConfig> scoped;
};

// The fixture writes no files with these names, so the identity maps must be available without
// any. They differ in writing mode alone: "Identity-V" is vertical, "Identity-H" and plain
// "Identity" are horizontal.
TEST_F(CMyMapTest, IdentityMaps) {
  CMyMap *h = obtain("Identity-H");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->writingMode(), 0);
  // A code is two bytes and is its own CID. A lone byte gives CID 0 but still counts as two, so
  // the used count can exceed the length passed in. With three bytes only the first two are taken.
  expectLookups(h, {{"\x12\x34", 0x1234, 2}, {"\x12", 0, 2}, {"\xff\xfe\x01", 0xfffe, 2}});
  CMyMap *v = obtain("Identity-V");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->writingMode(), 1);
  CMyMap *plain = obtain("Identity");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->writingMode(), 0);
  h->release();
  v->release();
  plain->release();
}

TEST_F(CMyMapTest, CodeSpaceAndRanges) {
  std::string messages;
  CMyMap *map = obtain("Test-H", &messages);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(messages, "");
  EXPECT_EQ(map->writingMode(), 0);
  // "B" and 817F lie in the code space without a CID, so they give 0 but use their full length. A
  // lone 81 is the first half of a two-byte code and uses the one byte there is. A0 starts no
  // code, so one byte is skipped and the next code would begin at 40.
  expectLookups(map, {{"A", 34, 1},
                      {"B", 0, 1},
                      {"\x81\x40", 633, 2},
                      {"\x81\x7e", 695, 2},
                      {"\x81\x7f", 0, 2},
                      {"\x9f\xfc", 7000, 2},
                      {"\x81", 0, 1},
                      {"\xa0\x40", 0, 1}});
  map->release();
}

// Code spaces of several lengths (UTF-8 as an encoding): each code is matched against the
// ranges of its own length, from one to four bytes, whatever its middle bytes.
TEST_F(CMyMapTest, CodeSpacesOfSeveralLengths) {
  std::string messages;
  CMyMap *map = obtain("UTF8-H", &messages);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(messages, "");
  // C3A9 is 0x29 past C380, which has CID 100, hence 141. E282AE is the last code of its range at
  // 200 + 2; E282AF, one further, has no CID but is still a three-byte code.
  expectLookups(map, {{"A", 1, 1},
                      {"Z", 26, 1},
                      {"\x7f", 0, 1},
                      {"\xc3\xa9", 141, 2},
                      {"\xe2\x82\xac", 200, 3},
                      {"\xe2\x82\xae", 202, 3},
                      {"\xe2\x82\xaf", 0, 3},
                      {"\xf0\x9f\x98\x80", 300, 4},
                      {"\xf0\x9f\x98\x81", 0, 4},
                      // A code cut short takes what is left; a byte no range starts with, one.
                      {"\xe2\x82", 0, 2},
                      {"\xff\x41", 0, 1}});
  map->release();
}

// A range whose low and high codes differ before their last byte covers every code between them.
TEST_F(CMyMapTest, RangeAcrossLeadBytes) {
  std::string messages;
  CMyMap *map = obtain("Span-H", &messages);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(messages, "");
  // The range counts codes as whole numbers: 00FE has CID 10, 00FF has 11, and 0100 follows with
  // 12. From there 0141 is 0x41 further and the last code, 0201, is 0x101 further. Counting the
  // last byte alone would go wrong at 0100, where it falls from FF to 00.
  expectLookups(map, {{std::string("\x00\xfe", 2), 10, 2},
                      {std::string("\x00\xff", 2), 11, 2},
                      {std::string("\x01\x00", 2), 12, 2},
                      {"\x01\x41", 12 + 0x41, 2},
                      {"\x02\x01", 12 + 0x101, 2},
                      {"\x02\x02", 0, 2}});
  map->release();
}

TEST_F(CMyMapTest, UseCMapCopiesTheTreeAndKeepsItsOwnMode) {
  CMyMap *map = obtain("Test-V");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->writingMode(), 1);
  // Test-V defines no codes itself, so both CIDs come from Test-H, 8141 being one past 8140 at
  // 633. The writing mode checked above is its own, as Test-H is horizontal.
  expectLookups(map, {{"A", 34, 1}, {"\x81\x41", 634, 2}});
  map->release();

  map = obtain("UsesIdentity");
  ASSERT_NE(map, nullptr);
  // Both codes are read as two bytes, although the file first declared a one-byte code space: the
  // identity map it uses afterwards prevails.
  expectLookups(map, {{"\x12\x34", 0x1234, 2}, {"\xff\xff", 0xffff, 2}});
  map->release();
}

TEST_F(CMyMapTest, ReportsBadEntries) {
  std::string messages;
  CMyMap *map = obtain("Bad", &messages);
  ASSERT_NE(map, nullptr);
  // Bad entries don't cost the caller the map; each is reported in the order of the file. The
  // single code of a cidchar entry is printed in the form of a range, as 8140 - 8140.
  EXPECT_EQ(messages, "Error: Invalid CID (8140 - 8140) in CMap\n"
                      "Error: Illegal entry in cidchar block in CMap\n"
                      "Error: Illegal entry in cidrange block in CMap\n"
                      "Error: Illegal entry in codespacerange block in CMap\n");
  map->release();
}

// Encoding CMaps written with bfchar and bfrange blocks: a hexadecimal destination is the CID
// of the code (a bfrange's the CID of its low code, the codes after it taking the CIDs after
// it), an array gives each code of the range its CID in turn. Entries that give no CID are
// skipped, with one report per map; the block's end still ends the block.
TEST_F(CMyMapTest, BfcharAndBfrangeEntriesGiveCids) {
  const std::string twoBytes = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
  // The text is parsed as a whole CMap, and its stderr output must equal the messages exactly, so
  // an empty string there demands silence. The description appears in the failure output and tells
  // which case failed.
  struct Case {
    const char *what;
    std::string text;
    std::vector<Lookup> lookups;
    std::string messages;
  };
  // Codes are written as "\0C" with length 2, meaning the bytes 00 43. The character after \0 must
  // not be an octal digit, which would become part of the escape. As an example of the arithmetic,
  // <0061> <007A> <0044> gives 'z' the CID 0x44 + 25, while the array [<0044> <0045>] for 0061 to
  // 0064 gives 0062 the CID 0x45 and leaves 0063 at 0.
  const Case cases[] = {
      {"bfchar: Unicode codes to the CIDs of a glyph order",
       twoBytes + "2 beginbfchar <0043> <0026> <0068> <004B> endbfchar\n"
                  "1 beginbfchar <0020> <0003> endbfchar\n",
       {{std::string("\0C", 2), 0x26, 2},
        {std::string("\0h", 2), 0x4B, 2},
        {std::string("\0 ", 2), 3, 2},
        {std::string("\0D", 2), 0, 2}},
       ""},
      {"bfrange with a hexadecimal start: consecutive CIDs",
       twoBytes + "1 beginbfrange <0061> <007A> <0044> endbfrange\n",
       {{std::string("\0a", 2), 0x44, 2},
        {std::string("\0z", 2), 0x44 + 25, 2},
        {std::string("\0{", 2), 0, 2},
        {std::string("\0`", 2), 0, 2}},
       ""},
      {"bfrange with an array: a CID per code, a short array leaving the rest",
       twoBytes + "2 beginbfrange <0041> <0043> [<0024> <0025> <0030>]\n"
                  "<0061> <0064> [<0044> <0045>] endbfrange\n",
       {{std::string("\0A", 2), 0x24, 2},
        {std::string("\0B", 2), 0x25, 2},
        {std::string("\0C", 2), 0x30, 2},
        {std::string("\0b", 2), 0x45, 2},
        {std::string("\0c", 2), 0, 2}},
       ""},
      {"one-byte codes and destinations of one byte, or of four written as eight digits",
       "1 begincodespacerange <00> <FF> endcodespacerange\n"
       "2 beginbfchar <41> <26> <42> <00000027> endbfchar\n",
       {{"A", 0x26, 1}, {"B", 0x27, 1}, {"C", 0, 1}},
       ""},
      {"bfchar and cidrange together: the later entry wins",
       twoBytes + "1 begincidrange <0041> <0043> 1 endcidrange\n"
                  "1 beginbfchar <0042> <0009> endbfchar\n",
       {{std::string("\0A", 2), 1, 2},
        {std::string("\0B", 2), 9, 2},
        {std::string("\0C", 2), 3, 2}},
       ""},
      {"destinations that are no CID: a name, several characters, nothing, not hexadecimal",
       twoBytes + "6 beginbfchar <0041> /A <0042> <00660069> <0043> <> <0044> <00zz>\n"
                  "<0045> (E) <0046> <0007> endbfchar\n"
                  "2 beginbfrange <0061> <0062> /a <0063> <0064> <0010> endbfrange\n",
       {{std::string("\0A", 2), 0, 2},
        {std::string("\0B", 2), 0, 2},
        {std::string("\0C", 2), 0, 2},
        {std::string("\0D", 2), 0, 2},
        {std::string("\0E", 2), 0, 2},
        {std::string("\0F", 2), 7, 2},
        {std::string("\0a", 2), 0, 2},
        {std::string("\0c", 2), 0x10, 2},
        {std::string("\0d", 2), 0x11, 2}},
       "Error: Illegal entry in bfchar block in CMap\n"},
      {"codes that are no codes: skipped with the report, once",
       twoBytes + "2 beginbfrange <41> <0042> <0001> <0043> <0044> <0005> endbfrange\n"
                  "2 beginbfchar 0045 <0002> <0046> <0003> endbfchar\n",
       {{std::string("\0A", 2), 0, 2},
        {std::string("\0C", 2), 5, 2},
        {std::string("\0D", 2), 6, 2},
        {std::string("\0E", 2), 0, 2},
        {std::string("\0F", 2), 3, 2}},
       "Error: Illegal entry in bfrange block in CMap\n"},
      {"an array longer than its range: the extra element skipped, the entries after it read",
       twoBytes + "2 beginbfrange <0041> <0042> [<0024> <0025> <0026>]\n"
                  "<0050> <0050> <0030> endbfrange\n",
       {{std::string("\0A", 2), 0x24, 2},
        {std::string("\0B", 2), 0x25, 2},
        {std::string("\0C", 2), 0, 2},
        {std::string("\0P", 2), 0x30, 2}},
       "Error: Illegal entry in bfrange block in CMap\n"},
      {"an array of bad codes is read whole, not taken for entries",
       twoBytes + "2 beginbfrange <41> <0042> [<0041> <0042> <0043>]\n"
                  "<0050> <0050> <0030> endbfrange\n",
       {{std::string("\0A", 2), 0, 2}, {std::string("\0P", 2), 0x30, 2}},
       "Error: Illegal entry in bfrange block in CMap\n"},
      {"a bfchar block cut short ends there; the next block is read",
       twoBytes + "2 beginbfchar <0041> <0024> <0042> endbfchar\n"
                  "1 begincidchar <0043> 7 endcidchar\n",
       {{std::string("\0A", 2), 0x24, 2},
        {std::string("\0B", 2), 0, 2},
        {std::string("\0C", 2), 7, 2}},
       "Error: Illegal entry in bfchar block in CMap\n"},
      {"a bfrange block cut short, an array without its end",
       twoBytes + "1 beginbfrange <0041> <0042> endbfrange\n"
                  "1 beginbfrange <0061> <0062> [<0024> endbfrange\n"
                  "1 beginbfchar <0043> <0009> endbfchar\n",
       {{std::string("\0A", 2), 0, 2},
        {std::string("\0a", 2), 0x24, 2},
        {std::string("\0b", 2), 0, 2},
        {std::string("\0C", 2), 9, 2}},
       "Error: Illegal entry in bfrange block in CMap\n"},
      {"text that ends inside a block",
       twoBytes + "1 beginbfchar <0041> <0024> <0042>",
       {{std::string("\0A", 2), 0x24, 2}, {std::string("\0B", 2), 0, 2}},
       "Error: Illegal entry in bfchar block in CMap\n"},
      {"text that ends inside an array",
       twoBytes + "1 beginbfrange <0041> <0043> [<0024> <0025>",
       {{std::string("\0A", 2), 0x24, 2}, {std::string("\0B", 2), 0x25, 2}},
       "Error: Illegal entry in bfrange block in CMap\n"},
      {"white space among the digits of codes and CIDs is no part of them",
       "1 begincodespacerange <00 00> <FF\nFF> endcodespacerange\n"
       "1 begincidrange <00 41> <00\t43> 1 endcidrange 1 begincidchar < 0061> 7 endcidchar\n"
       "1 beginbfchar <00 62> <00 09> endbfchar\n"
       "1 beginbfrange <00 70> <00 71> [<00 20> <0 0 2 1>] endbfrange\n",
       {{std::string("\0A", 2), 1, 2},
        {std::string("\0C", 2), 3, 2},
        {std::string("\0a", 2), 7, 2},
        {std::string("\0b", 2), 9, 2},
        {std::string("\0p", 2), 0x20, 2},
        {std::string("\0q", 2), 0x21, 2}},
       ""},
      {"a code with a letter that is no digit is no code",
       twoBytes + "2 begincidchar <00G1> 5 <0042> 6 endcidchar\n",
       {{std::string("\0\0", 2), 0, 2}, {std::string("\0B", 2), 6, 2}},
       "Error: Illegal entry in cidchar block in CMap\n"},
      {"a code outside the code space: the CMap's report",
       "1 begincodespacerange <00> <7F> endcodespacerange\n"
       "2 beginbfchar <8140> <0005> <41> <0006> endbfchar\n",
       {{"A", 6, 1}},
       "Error: Invalid CID (8140 - 8140) in CMap\n"},
      {"a range of four billion codes ends at the map's size limit",
       "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
       "1 beginbfrange <00000000> <FFFFFFFF> <0000> endbfrange\n"
       "1 beginbfrange <FFFFFF00> <FFFFFFFF> [<0001>] endbfrange\n",
       {{std::string("\0\0\0\x10", 4), 0x10, 4}, {"\xff\xff\xff\xfe", 0, 4}},
       "Error: Code space of CMap 'Embedded' is too large\n"},
  };
  // No file has this name; the maps are parsed from memory. The report about the code space being
  // too large quotes it, so the name and that expected message must change together.
  ByteString collection("Adobe-Test"), name("Embedded");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    CMyMap *map = scoped->config->cidCMapFromText(&collection, &name, nullptr, c.text.data(),
                                                  static_cast<int>(c.text.size()));
    // The exact comparison also proves that reports aren't repeated. The case of destinations that
    // are no CID has five bad bfchar entries and a bad bfrange entry, yet expects one line, naming
    // the block that came first. The capture ends before the ASSERT below, which would otherwise
    // return from the test with stderr still redirected.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages);
    ASSERT_NE(map, nullptr);
    expectLookups(map, c.lookups);
    map->release();
  }
}

TEST_F(CMyMapTest, MissingAndUnsafeNames) {
  std::string messages;
  EXPECT_EQ(obtain("Nope", &messages), nullptr);
  EXPECT_EQ(messages, "Error: Couldn't find 'Nope' CMap file for 'Adobe-Test' collection\n");
  // A document's "/..#2Fsecret" reads as "../secret"; the file is there but never opened.
  EXPECT_EQ(obtain("../secret", &messages), nullptr);
  EXPECT_EQ(messages, "Error: Couldn't find '../secret' CMap file for 'Adobe-Test' collection\n");
  ByteString collection("Adobe-Other"), name("Test-H");
  testing::internal::CaptureStderr();
  // Test-H exists, but in the directory of Adobe-Test. The collection is part of the request, so
  // the same name under another collection is not found.
  EXPECT_EQ(scoped->config->cidCMap(&collection, &name), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Couldn't find 'Test-H' CMap file for 'Adobe-Other' collection\n");
}

TEST_F(CMyMapTest, UseCMapLoopsEnd) {
  std::string messages;
  CMyMap *map = obtain("Self", &messages);
  ASSERT_NE(map, nullptr);
  // A map that names itself is reported once and still returned; the loop neither hangs nor makes
  // the request fail. The chain of different names below is ended by the depth limit instead,
  // again with a usable map.
  EXPECT_EQ(messages, "Error: CMap 'Self' uses itself\n");
  map->release();
  map = obtain("L0", &messages);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(messages, "Error: Too many nested 'usecmap' in CMap 'L11'\n");
  map->release();
}

TEST_F(CMyMapTest, CacheKeepsFourMapsMostRecentFirst) {
  // Which version of a rewritten file a request sees tells whether it came from the cache.
  auto cidOfA = [&](const char *name) {
    CMyMap *map = obtain(name);
    int used;
    // A missing map counts as CID 0, which no expectation below has, so it shows up as a failed
    // comparison and not as a null dereference.
    CID cid = map ? map->lookupCID("A", 1, &used) : 0;
    if (map) {
      map->release();
    }
    return cid;
  };
  auto writeMap = [&](const std::string &name, int cid) {
    dir.write("cmap/" + name, "1 begincodespacerange <00> <ff> endcodespacerange "
                              "1 begincidchar <41> " +
                                  std::to_string(cid) + " endcidchar");
  };
  // M4 is written with the others but first requested after the cache has been filled with M0 to
  // M3.
  for (const char *name : {"M0", "M1", "M2", "M3", "M4"}) {
    writeMap(name, 1);
  }
  EXPECT_EQ(cidOfA("M0"), 1u);
  EXPECT_EQ(cidOfA("M1"), 1u);
  EXPECT_EQ(cidOfA("M2"), 1u);
  EXPECT_EQ(cidOfA("M3"), 1u);
  // From here a CID of 1 means the cached map and 2 means the file was read again. Most recent
  // first, the cache holds M3 M2 M1 M0, then M0 M3 M2 M1 after the hit on M0, then M4 M0 M3 M2. If
  // a hit did not move its map to the front, M4 would push out M0 and the next request for it
  // would give 2.
  writeMap("M0", 2);
  writeMap("M1", 2);
  EXPECT_EQ(cidOfA("M0"), 1u); // cached; now the most recent
  EXPECT_EQ(cidOfA("M4"), 1u); // evicts M1, the least recently used
  EXPECT_EQ(cidOfA("M0"), 1u);
  EXPECT_EQ(cidOfA("M1"), 2u); // read again
}

//------------------------------------------------------------------------
// Adobe's published resources (skipped when the shared copy is absent)

class AdobeResourcesTest : public ::testing::Test {
protected:
  // A skip in SetUp keeps the test body from running, so the tests can build paths from resources
  // without checking it for being empty.
  void SetUp() override {
    resources = cmapResourcesDir();
    if (resources.empty()) {
      GTEST_SKIP() << "no shared CMap resources";
    }
  }
  std::string resources;
};

TEST_F(AdobeResourcesTest, UniGbUcs2MapsCodesToTheCidsOfItsTable) {
  TempDir dir;
  ScopedConfig scoped(dir, "cMapDir Adobe-GB1 " + resources + "/Adobe-GB1-6/CMap\n");
  ByteString collection("Adobe-GB1"), h("UniGB-UCS2-H"), v("UniGB-UCS2-V");
  testing::internal::CaptureStderr();
  CMyMap *map = scoped.config->cidCMap(&collection, &h);
  CMyMap *vertical = scoped.config->cidCMap(&collection, &v);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(map, nullptr);
  ASSERT_NE(vertical, nullptr);
  EXPECT_EQ(map->writingMode(), 0);
  EXPECT_EQ(vertical->writingMode(), 1);

  // Maps each code of the column to its CID, the direction in which the CMap is asked below.
  std::map<unsigned int, unsigned int> table =
      cid2codeColumn(resources + "/Adobe-GB1-6/cid2code.txt", "UniGB-UCS2");
  // Guards the loop, which would pass without checking anything if the table came back empty or
  // cut short.
  ASSERT_GT(table.size(), 20000u);
  for (const auto &entry : table) {
    // Codes are passed high byte first: 4E00 becomes the bytes 4E 00.
    char bytes[2] = {static_cast<char>(entry.first >> 8), static_cast<char>(entry.first & 0xff)};
    int used;
    // Fatal on purpose in effect: the first wrong CID ends the test instead of printing thousands
    // of similar failures.
    ASSERT_EQ(map->lookupCID(bytes, 2, &used), entry.second) << std::hex << entry.first;
    EXPECT_EQ(used, 2);
  }
  // U+4E00 and 'A' in the horizontal map, and through the vertical one that uses it.
  int used;
  EXPECT_EQ(map->lookupCID("\x4e\x00", 2, &used), table.at(0x4e00));
  EXPECT_EQ(vertical->lookupCID("\x00\x41", 2, &used), table.at(0x41));
  map->release();
  vertical->release();
}

TEST_F(AdobeResourcesTest, Japan1CollectionMapsCidsToUnicode) {
  TempDir dir;
  int lines = writeCidToUnicodeFile(resources + "/Adobe-Japan1-7/cid2code.txt",
                                    dir.path + "/cidToUnicode/Adobe-Japan1");
  ASSERT_GT(lines, 23000);
  // The cidToUnicode path is relative and has to lead to the file just written under dir, while
  // the cMapDir path is built from the location of the shared resources.
  ScopedConfig scoped(dir, "cidToUnicode Adobe-Japan1 cidToUnicode/Adobe-Japan1\n"
                           "cMapDir Adobe-Japan1 " +
                               resources + "/Adobe-Japan1-7/CMap\n");
  ByteString collection("Adobe-Japan1");
  CodeToUnicodeMap *map = scoped.config->cidToUnicodeMap(&collection);
  ASSERT_NE(map, nullptr);
  // The map has one entry per line of the generated file, so its length must equal the count the
  // writer returned.
  EXPECT_EQ(map->length(), lines);
  Unicode u[8];
  // Values as listed in cid2code.txt: CID 1 space, 34 'A', 843 HIRAGANA LETTER A.
  const std::pair<CharCode, Unicode> samples[] = {{1, 0x20}, {34, 0x41}, {843, 0x3042}};
  for (const auto &s : samples) {
    // The result is the number of characters stored. It is checked fatally because u has no
    // initial value and u[0] means something only after a character was stored.
    ASSERT_EQ(map->unicodeFor(s.first, u, 8), 1);
    EXPECT_EQ(u[0], s.second);
  }
  // And back through a CMap of the collection: U+3042 -> CID 843 -> U+3042.
  ByteString name("UniJIS-UCS2-H");
  CMyMap *cmap = scoped.config->cidCMap(&collection, &name);
  ASSERT_NE(cmap, nullptr);
  int used;
  EXPECT_EQ(cmap->lookupCID("\x30\x42", 2, &used), 843u);
  cmap->release();
  map->release();
}

TEST_F(AdobeResourcesTest, ShippedConfigurationFindsResourcesPlacedInTheBundle) {
  TempDir bundle;
  std::filesystem::copy_file(std::string(QUENDRA_SOURCE_DIR) +
                                 "/resources/textencode.bundle/charset.config",
                             bundle.path + "/charset.config");
  std::filesystem::create_directories(bundle.path + "/cmap");
  // A link is enough, since the CMaps are used as published. The cidToUnicode file has to be
  // generated, because the resources give that mapping as a column of cid2code.txt.
  std::filesystem::create_directory_symlink(resources + "/Adobe-Japan1-7/CMap",
                                            bundle.path + "/cmap/Adobe-Japan1");
  ASSERT_GT(writeCidToUnicodeFile(resources + "/Adobe-Japan1-7/cid2code.txt",
                                  bundle.path + "/cidToUnicode/Adobe-Japan1"),
            0);
  testing::internal::CaptureStderr();
  GlobalConfig config((bundle.path + "/charset.config").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Set after the configuration has been read and before the first lookup; the two requests below
  // have to find their files under this directory.
  config.encodingBundleDir = bundle.path + "/";
  globalConfig = &config;
  ByteString collection("Adobe-Japan1"), name("UniJIS-UCS2-H");
  CMyMap *cmap = config.cidCMap(&collection, &name);
  CodeToUnicodeMap *map = config.cidToUnicodeMap(&collection);
  ASSERT_NE(cmap, nullptr);
  ASSERT_NE(map, nullptr);
  int used;
  Unicode u[8];
  // Goes through both resources in one step: the code 3042 to a CID by the CMap, and that CID back
  // to U+3042 by the collection's map.
  ASSERT_EQ(map->unicodeFor(cmap->lookupCID("\x30\x42", 2, &used), u, 8), 1);
  EXPECT_EQ(u[0], 0x3042u);
  map->release();
  cmap->release();
  // config is a local object, so the global pointer is cleared before it goes out of scope and
  // would dangle.
  globalConfig = nullptr;
}

TEST_F(AdobeResourcesTest, EncodedSlashInNameIsRefused) {
  TempDir dir;
  ScopedConfig scoped(dir, "cMapDir Adobe-GB1 " + resources + "/Adobe-GB1-6/CMap\n");
  ByteString collection("Adobe-GB1");
  // "/UniGB-UCS2-H#2F..#2FCMap#2FUniGB-UCS2-H" in a document: a path that would reach the file.
  ByteString name("UniGB-UCS2-H/../CMap/UniGB-UCS2-H");
  testing::internal::CaptureStderr();
  // The refusal looks like a missing file to the caller: a null map and the usual message, quoting
  // the name as it was given.
  EXPECT_EQ(scoped.config->cidCMap(&collection, &name), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Couldn't find 'UniGB-UCS2-H/../CMap/UniGB-UCS2-H' CMap file for "
            "'Adobe-GB1' collection\n");
}

} // namespace
