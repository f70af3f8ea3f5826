// The hand-made streams of tools/make_jbig2_fixtures.py against the pictures they were made
// from (and against jbig2dec where it supports them), and the stream's edge cases built
// here byte by byte.
#include "codecs/DecoderLimits.h"
#include "codecs/JBIG2Segments.h"
#include "codecs/JBIG2Stream.h"
#include "support/Jbig2TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kData = QUENDRA_TEST_DATA "/jbig2/";

struct Fixture {
  std::string name, page, globals, picture, oracle, messages;
};

std::vector<Fixture> manifest() {
  std::string text;
  readFileBytes(kData + "MANIFEST.tsv", &text);
  std::vector<Fixture> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');)
      f.push_back(field);
    if (f.size() == 6) out.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
  }
  return out;
}

std::vector<std::string> splitBar(const std::string &s) {
  std::vector<std::string> out;
  if (s == "-") return out;
  std::istringstream in(s);
  for (std::string part; std::getline(in, part, '|');)
    out.push_back(part);
  return out;
}

std::string bytesOf(const std::string &file) {
  std::string s;
  if (file != "-") {
    EXPECT_TRUE(readFileBytes(kData + file, &s)) << file;
  }
  return s;
}

TEST(JBIG2Stream, HandMadeStreamsGiveTheirPictures) {
  std::vector<Fixture> fixtures = manifest();
  ASSERT_GE(fixtures.size(), 30u);
  for (const Fixture &f : fixtures) {
    SCOPED_TRACE(f.name);
    Jbig2Result r = decodeJbig2(bytesOf(f.page), bytesOf(f.globals), 2);
    EXPECT_EQ(r.messages.size() % 2, 0u);
    // Two rewinds report everything twice; the first half belongs to the first pass.
    std::vector<std::string> firstPass(r.messages.begin(),
                                       r.messages.begin() + long(r.messages.size() / 2));
    EXPECT_EQ(firstPass, splitBar(f.messages));
    Picture expected;
    ASSERT_TRUE(readPbmInverted(bytesOf(f.picture), &expected));
    ASSERT_EQ(r.data.size(), expected.rows.size());
    EXPECT_TRUE(maskPadding(r.data, expected.width, expected.height) ==
                maskPadding(expected.rows, expected.width, expected.height));
  }
}

TEST(JBIG2Stream, Jbig2decAgreesWithTheHandMadePictures) {
  std::string jbig2dec = findProgram("jbig2dec");
  if (jbig2dec.empty()) GTEST_SKIP() << "jbig2dec missing";
  int checked = 0;
  for (const Fixture &f : manifest()) {
    if (f.oracle != "yes") continue;
    SCOPED_TRACE(f.name);
    std::string out = jbig2ScratchDir() + "/" + f.name + ".pbm";
    std::vector<std::string> argv = {jbig2dec, "-e", "-t", "pbm", "-o", out};
    if (f.globals != "-") argv.push_back(kData + f.globals);
    argv.push_back(kData + f.page);
    ASSERT_TRUE(runQuietly(argv));
    Picture theirs, expected;
    ASSERT_TRUE(readPbmInverted(bytesOf(f.picture), &expected));
    std::string pbm;
    ASSERT_TRUE(readFileBytes(out, &pbm));
    ASSERT_TRUE(readPbmInverted(pbm, &theirs));
    ASSERT_EQ(theirs.width, expected.width);
    ASSERT_EQ(theirs.height, expected.height);
    EXPECT_TRUE(maskPadding(theirs.rows, theirs.width, theirs.height) ==
                maskPadding(expected.rows, expected.width, expected.height));
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(JBIG2Stream, FixtureScriptReproducesTheCommittedFiles) {
  if (findProgram("python3").empty() || findProgram("tiffcp").empty())
    GTEST_SKIP() << "python3 or tiffcp missing";
  std::string out = jbig2ScratchDir() + "/fixtures", seeds = jbig2ScratchDir() + "/seeds";
  ASSERT_TRUE(
      runQuietly({"/usr/bin/python3",
                  std::string(QUENDRA_SOURCE_DIR) + "/tools/make_jbig2_fixtures.py", out, seeds}));
  for (const auto &entry : std::filesystem::directory_iterator(out)) {
    std::string name = entry.path().filename().string(), made, committed;
    SCOPED_TRACE(name);
    ASSERT_TRUE(readFileBytes(entry.path().string(), &made));
    ASSERT_TRUE(readFileBytes(kData + name, &committed));
    EXPECT_TRUE(made == committed);
  }
  for (const auto &entry : std::filesystem::directory_iterator(seeds)) {
    std::string name = entry.path().filename().string(), made, committed;
    SCOPED_TRACE(name);
    ASSERT_TRUE(readFileBytes(entry.path().string(), &made));
    ASSERT_TRUE(
        readFileBytes(std::string(QUENDRA_SOURCE_DIR) + "/fuzz/corpus/jbig2/" + name, &committed));
    EXPECT_TRUE(made == committed);
  }
}

TEST(JBIG2Stream, HandMadeStreamsCutAndCorruptedRunClean) {
  DecoderLimits::setMaxBitmapPixels(int64_t(1) << 20);
  uint32_t seed = 0x9E3779B9;
  for (const Fixture &f : manifest()) {
    SCOPED_TRACE(f.name);
    decodeCutsAndCorruptions(bytesOf(f.page), bytesOf(f.globals), &seed);
  }
  DecoderLimits::setMaxBitmapPixels(DecoderLimits::kDefaultMaxBitmapPixels);
}

// Segments built here.

std::string be32(uint32_t v) {
  std::string s;
  for (int i = 3; i >= 0; --i)
    s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

std::string segment(uint32_t number, int type, const std::string &data,
                    const std::vector<uint32_t> &refs = {}) {
  std::string s = be32(number);
  s.push_back(static_cast<char>(type));
  s.push_back(static_cast<char>(refs.size() << 5));
  for (uint32_t r : refs)
    s.push_back(static_cast<char>(r));
  s.push_back(1);
  return s + be32(static_cast<uint32_t>(data.size())) + data;
}

std::string pageInfo(uint32_t w, uint32_t h, int defaultPixel) {
  return be32(w) + be32(h) + be32(0) + be32(0) + std::string(1, char(defaultPixel << 2)) +
         std::string(2, '\0');
}

std::string regionInfo(uint32_t w, uint32_t h, uint32_t x, uint32_t y, int op) {
  return be32(w) + be32(h) + be32(x) + be32(y) + std::string(1, char(op));
}

TEST(JBIG2Stream, PagesWithoutRegions) {
  struct Case {
    const char *name;
    std::string stream;
    std::string data;
  } cases[] = {
      {"16 x 2, default 0", segment(0, 48, pageInfo(16, 2, 0)), std::string(4, '\xff')},
      {"9 x 1, default 1", segment(0, 48, pageInfo(9, 1, 1)), std::string(2, '\0')},
      {"no page information", segment(0, 38, regionInfo(8, 1, 0, 0, 0) + "\x01"), ""},
      {"empty stream", "", ""},
      {"page of width 0", segment(0, 48, pageInfo(0, 5, 0)), ""},
      {"page beyond the pixel limit", segment(0, 48, pageInfo(100000, 100000, 0)), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Jbig2Result r = decodeJbig2(c.stream);
    EXPECT_EQ(r.data, c.data);
    EXPECT_TRUE(r.messages.empty());
  }
}

TEST(JBIG2Stream, PagesComeFromTheDecodingBudget) {
  // With bitmaps of at most 2^16 pixels, a decoding pass may make four times that: four
  // pages of 256 x 256 (each replacing the one before), and no fifth.
  DecoderLimits::setMaxBitmapPixels(int64_t(1) << 16);
  std::string pages;
  for (uint32_t n = 0; n < 5; ++n) {
    pages += segment(n, 48, pageInfo(256, 256, 1));
    Jbig2Result r = decodeJbig2(pages);
    EXPECT_EQ(r.data.size(), n < 4 ? 256u * 256u / 8u : 0u) << n + 1 << " pages";
  }
  DecoderLimits::setMaxBitmapPixels(DecoderLimits::kDefaultMaxBitmapPixels);
}

TEST(JBIG2Stream, DamagedHeadersAndSegments) {
  std::string page = segment(0, 48, pageInfo(16, 2, 0));
  struct Case {
    const char *name;
    std::string stream;
    std::vector<std::string> messages;
    size_t dataSize;
  } cases[] = {
      {"header cut after its number",
       page + std::string("\0\0\0\1\x26", 5),
       {"Unexpected EOF in JBIG2 stream"},
       4},
      {"page information cut",
       segment(0, 48, pageInfo(16, 2, 0).substr(0, 10)),
       {"Unexpected EOF in JBIG2 stream"},
       0},
      {"unknown type skipped by its length",
       page + segment(1, 33, "abc") + segment(2, 62, "x"),
       {"Unknown segment type in JBIG2 stream"},
       4},
      {"unknown type longer than the data",
       page + segment(1, 33, "abc").substr(0, 13),
       {"Unknown segment type in JBIG2 stream", "Unexpected EOF in JBIG2 stream"},
       4},
      {"refinement with two references",
       page + segment(2, 42, regionInfo(4, 1, 0, 0, 0) + "\x01", {0, 1}),
       {"Bad reference in JBIG2 generic refinement segment"},
       4},
      {"refinement of the page information",
       page + segment(2, 42, regionInfo(4, 1, 0, 0, 0) + "\x01", {0}),
       {"Bad bitmap reference in JBIG2 generic refinement segment"},
       4},
      {"long-form count beyond the data",
       page + be32(5) + std::string("\x06\xff\xff\xff\xff", 5) + std::string(40, '\0'),
       {"Unexpected EOF in JBIG2 stream"},
       4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Jbig2Result r = decodeJbig2(c.stream);
    EXPECT_EQ(r.messages, c.messages);
    EXPECT_EQ(r.data.size(), c.dataSize);
  }
}

TEST(JBIG2Stream, HalftoneHeaderFaults) {
  // Pattern dictionary 1: one 1 x 1 pattern, MMR with no data.
  std::string patterns = segment(1, 16, std::string("\x01\x01\x01", 3) + be32(0));
  auto halftone = [](uint32_t w, uint32_t h, uint32_t gw, uint32_t gh,
                     const std::vector<uint32_t> &refs) {
    std::string data = regionInfo(w, h, 0, 0, 0) + std::string(1, '\x01') + be32(gw) + be32(gh) +
                       be32(0) + be32(0) + std::string("\x01\x00\x00\x00", 4);
    return segment(2, 22, data, refs);
  };
  std::string page = segment(0, 48, pageInfo(16, 2, 0)) + patterns;
  struct Case {
    const char *name;
    std::string stream;
    const char *message;
  } cases[] = {
      {"region of width 0", page + halftone(0, 4, 2, 2, {1}),
       "Bad bitmap size in JBIG2 halftone segment"},
      {"region too large", page + halftone(0x10000, 0x8000, 2, 2, {1}),
       "Bad bitmap size in JBIG2 halftone segment"},
      {"grid height 0", page + halftone(4, 4, 2, 0, {1}),
       "Bad grid size in JBIG2 halftone segment"},
      {"grid of 65535 x 65535", page + halftone(4, 4, 65535, 65535, {1}),
       "Bad grid size in JBIG2 halftone segment"},
      {"no pattern dictionary", page + halftone(4, 4, 2, 2, {}),
       "Bad symbol dictionary reference in JBIG2 halftone segment"},
      {"the page is no pattern dictionary", page + halftone(4, 4, 2, 2, {0}),
       "Bad symbol dictionary reference in JBIG2 halftone segment"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Jbig2Result r = decodeJbig2(c.stream);
    EXPECT_EQ(r.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(r.data, std::string(4, '\xff'));
  }
}

TEST(JBIG2Stream, RegionBeforeThePageIsDropped) {
  // An MMR region of 8 x 1 (one vertical-0 code: all white), then the page.
  std::string region = segment(1, 38, regionInfo(8, 1, 0, 0, 0) + "\x01" + "\x80");
  Jbig2Result r = decodeJbig2(region + segment(0, 48, pageInfo(8, 1, 0)));
  EXPECT_EQ(r.data, std::string(1, '\xff'));
}

TEST(JBIG2Stream, RefinedGlobalBitmapSurvivesRewinds) {
  std::string page = bytesOf("refine-global.jb2"), globals = bytesOf("refine-global.globals.jb2");
  Jbig2Result once = decodeJbig2(page, globals, 1);
  Jbig2Result thrice = decodeJbig2(page, globals, 3);
  EXPECT_FALSE(once.data.empty());
  EXPECT_EQ(once.data, thrice.data);
}

TEST(JBIG2Stream, CorpusDictionaryMovedIntoGlobals) {
  // bitmap-symbol-symhuff-texthuff: page information, symbol dictionary 1, text region 2.
  std::string path = QUENDRA_SHARED_DIR "/corpus/pdfjs/bitmap-symbol-symhuff-texthuff.pdf";
  if (findProgram("qpdf").empty() || !std::filesystem::exists(path))
    GTEST_SKIP() << "corpus or qpdf missing";
  std::string raw;
  ASSERT_TRUE(
      runProgram({findProgram("qpdf"), "--show-object=5", "--raw-stream-data", path}, &raw));
  // Split the short-form segments (no references but in the text region's).
  std::vector<std::pair<int, std::string>> segments;
  size_t pos = 0;
  while (pos + 11 <= raw.size()) {
    size_t refs = uint8_t(raw[pos + 5]) >> 5;
    size_t header = 11 + refs;
    uint32_t len = (uint32_t(uint8_t(raw[pos + header - 4])) << 24) |
                   (uint32_t(uint8_t(raw[pos + header - 3])) << 16) |
                   (uint32_t(uint8_t(raw[pos + header - 2])) << 8) | uint8_t(raw[pos + header - 1]);
    segments.push_back({uint8_t(raw[pos + 4]) & 0x3F, raw.substr(pos, header + len)});
    pos += header + len;
  }
  std::string page, globals;
  for (auto &s : segments)
    (s.first == 0 ? globals : page) += s.second;
  ASSERT_FALSE(globals.empty());
  Jbig2Result whole = decodeJbig2(raw);
  Jbig2Result split = decodeJbig2(page, globals, 2);
  EXPECT_EQ(whole.data.size(), size_t(50 * 400));
  EXPECT_EQ(split.data, whole.data);
  EXPECT_TRUE(split.messages.empty());
}

} // namespace
