// The hand-made streams of tools/make_jbig2_fixtures.py against the pictures they were made
// from (and against jbig2dec where it supports them), and the stream's edge cases built
// here byte by byte.
#include "codecs/DecoderLimits.h"
#include "codecs/JBIG2Segments.h"
#include "codecs/JBIG2Stream.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "support/Jbig2TestSupport.h"
#include "pdf/support/DecoderTestSupport.h"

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

// The pixels where two pictures of the same size differ, padding left out.
int differingPixels(const std::string &a, const std::string &b, int width, int height) {
  std::string ma = maskPadding(a, width, height), mb = maskPadding(b, width, height);
  if (ma.size() != mb.size()) return width * height;
  int n = 0;
  for (size_t i = 0; i < ma.size(); ++i)
    n += __builtin_popcount(static_cast<unsigned char>(ma[i] ^ mb[i]));
  return n;
}

TEST(JBIG2Stream, RefinementWithTypicalPredictionGivesThePlainPicture) {
  // One refinement of a page per template (template 0 also with other AT pixels), coded
  // without and with typical prediction: both give the picture it was made from.
  for (const char *name : {"refine-typical-t0", "refine-typical-t0-at", "refine-typical-t1"}) {
    std::string plain = name, typical = plain + "-tpgron";
    Picture expected;
    ASSERT_TRUE(readPbmInverted(bytesOf(plain + ".pbm"), &expected));
    ASSERT_TRUE(bytesOf(typical + ".pbm") == bytesOf(plain + ".pbm"));
    for (const std::string &stream : {plain, typical}) {
      SCOPED_TRACE(stream);
      Jbig2Result r = decodeJbig2(bytesOf(stream + ".jb2"));
      EXPECT_TRUE(r.messages.empty());
      EXPECT_EQ(differingPixels(r.data, expected.rows, expected.width, expected.height), 0);
    }
  }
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

// Halftones and text regions whose headers ask for far more work than the region shows. The
// expected pictures follow from the halftone and text-region procedures; the work counters
// show that what is made, decoded and composed follows the region, not the header.

std::string be16(uint32_t v) {
  return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

struct Decoded {
  std::string data;
  JBIG2Stream::Work work;
  std::vector<std::string> messages;
};

// Decodes page data (and globals, "" for none) with a JBIG2Stream of our own, for its counters.
Decoded decodeCounting(const std::string &pageBytes, const std::string &globalBytes) {
  Decoded out;
  std::string pageCopy = pageBytes, globalCopy = globalBytes;
  out.messages = capturedMessages([&] {
    PdfObject none;
    none.initNull();
    PdfObject globals;
    if (!globalCopy.empty())
      globals.becomeStream(new MemStream(globalCopy.data(), 0,
                                         static_cast<unsigned>(globalCopy.size()), &none));
    else
      globals.initNull();
    JBIG2Stream stream(
        new MemStream(pageCopy.data(), 0, static_cast<unsigned>(pageCopy.size()), &none),
        &globals);
    stream.rewind();
    for (int c; (c = stream.readByte()) >= 0;)
      out.data.push_back(static_cast<char>(c));
    out.work = stream.work();
  });
  return out;
}

// A pattern dictionary of two 4 x 4 patterns, white (gray 0) and black (gray 1), MMR-coded:
// the 8 x 4 collective bitmap is a white run of 4 and a black run of 4 (horizontal mode), then
// three rows like the one above (V0 V0).
std::string twoPatterns() {
  MsbBitWriter w;
  w.bitText("001" "1011" "011");
  w.bitText("11" "11" "11");
  w.align();
  return std::string("\x01\x04\x04", 3) + be32(1) + w.bytes();
}

// MMR rows of a 2-cell-wide gray plane (one bit per cell, the pattern number): `whiteRows`
// rows of 0 (V0 against a white row), then one row with cell 0 black and cell 1 white
// (horizontal: white 0, black 1; then V0 to the end). Nothing follows: the data end there.
std::string planeRows(int whiteRows) {
  MsbBitWriter w;
  for (int i = 0; i < whiteRows; ++i)
    w.bitText("1");
  w.bitText("001" "00110101" "010" "1");
  w.align();
  return w.bytes();
}

TEST(JBIG2Stream, HalftoneGridsLargerThanTheRegionKeepOnlyItsCells) {
  // An 8 x 4 halftone region (MMR, OR, no skipping) over a grid 2 cells wide, step (4, 0)
  // pixels: cell (n, m) lies at (4n, 4m + grid y). Only the row of cells at y = 0 reaches the
  // region; its cell 0 is black, so pixels 0-3 of every row are black (0 in the output).
  struct Case {
    const char *name;
    uint32_t gridHeight;
    int32_t gridY; // in 1/256 pixel
    int whiteRows; // plane rows before the row of the region
    int64_t maxPixels; // decoder limit for one bitmap (0: the default)
  };
  const Case cases[] = {
      {"grid of 1 row", 1, 0, 0, 0},
      {"grid of 2^24 rows, the region's row first", 1u << 24, 0, 0, 0},
      {"grid of 2^24 rows, the region's row the 600th", 1u << 24, -600 * 4 * 256, 600, 0},
      {"grid of 2^26 rows, larger than a bitmap may be", 1u << 26, 0, 0, int64_t(1) << 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.maxPixels) DecoderLimits::setMaxBitmapPixels(c.maxPixels);
    std::string halftone = regionInfo(8, 4, 0, 0, 0) + "\x01" + be32(2) + be32(c.gridHeight) +
                           be32(0) + be32(static_cast<uint32_t>(c.gridY)) + be16(4 * 256) +
                           be16(0) + planeRows(c.whiteRows);
    std::string page = segment(0, 48, pageInfo(8, 4, 0)) + segment(1, 16, twoPatterns()) +
                       segment(2, 22, halftone, {1});
    Decoded d = decodeCounting(page, std::string());
    DecoderLimits::setMaxBitmapPixels(DecoderLimits::kDefaultMaxBitmapPixels);
    EXPECT_EQ(d.data, std::string(4, '\x0F'));
    // The planes keep a window of the cells over the region and decode no further than the
    // data reach: a few rows past them at most.
    EXPECT_LE(d.work.pixelsMade, int64_t(1) << 21);
    EXPECT_LE(d.work.pixelsDecoded, 2 * (int64_t(c.whiteRows) + 1000));
  }
}

// Huffman-coded symbol dictionary (globals) of one blank symbol of width x 64, read from an
// uncompressed collective bitmap of 0 bytes.
std::string blankSymbolDict(uint32_t width) {
  MsbBitWriter w;
  w.bitText("11110");  // delta height, table D: 12 + 6 bits
  w.bits(64 - 12, 6);
  w.bitText("111110"); // delta width, table B: upper range, 75 + 32 bits
  w.bits(width - 75, 32);
  w.bitText("111111"); // out of band: the height class ends
  w.bitText("00000");  // collective bitmap size 0 (table A): uncompressed
  w.align();
  std::string data = w.bytes() + std::string(size_t(width / 8) * 64, '\0');
  MsbBitWriter e;
  e.bitText("00000" "00001"); // export runs: skip none, export one
  e.align();
  return segment(1, 0, std::string("\x00\x01", 2) + be32(1) + be32(1) + data + e.bytes());
}

// A Huffman-coded text region of `count` instances of symbol 0, all placed at (0, 0).
std::string textRegionOfBlanks(uint32_t width, uint32_t count, int op, int defaultPixel) {
  // Huffman; strip size 1; top-left corner; combination operator; default pixel.
  uint32_t flags = 1u | (1u << 4) | (uint32_t(op) << 7) | (uint32_t(defaultPixel) << 9);
  MsbBitWriter w;
  // Symbol-ID table: run-code line 1 has length 1 (code 0), the other 34 none.
  w.bits(0, 4);
  w.bits(1, 4);
  for (int i = 2; i < 35; ++i)
    w.bits(0, 4);
  w.bitText("0"); // symbol 0 has code length 1 (code 0)
  w.align();
  w.bitText("0");         // first delta T (table K): 1, so T starts at -1
  w.bitText("0");         // strip delta T: 1, T = 0
  w.bitText("00" "0000000"); // first S (table F): 0
  w.bitText("0");         // symbol 0
  for (uint32_t i = 1; i < count; ++i) {
    // delta S (table H lower range: -16 - 32 bits) back to S = 0, then symbol 0
    w.bitText("111111110");
    w.bits(width - 1 - 16, 32);
    w.bitText("0");
  }
  w.bitText("01"); // delta S out of band: the strip ends
  w.align();
  return segment(2, 6,
                 regionInfo(width, 64, 0, 0, 4) + be16(flags) + be16(0) + be32(count) + w.bytes(),
                 {1});
}

TEST(JBIG2Stream, TextRegionsOfBlankSymbols) {
  // A region of `width` x 64 (replacing a black page) filled with its default pixel, then
  // 1000 placements of a blank symbol as large as the region: OR leaves it, AND clears it.
  const uint32_t width = 4096, count = 1000;
  const int64_t symbolPixels = int64_t(width) * 64;
  struct Case {
    const char *name;
    int op;
    int defaultPixel;
    char expected; // every output byte (1 white)
    int64_t maxComposed;
  };
  const Case cases[] = {
      {"OR over white", 0, 0, '\xFF', int64_t(count) * 64},
      {"OR over black", 0, 1, '\x00', int64_t(count) * 64},
      {"AND over black", 1, 1, '\xFF', int64_t(count) * (symbolPixels + 64)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string page = segment(0, 48, pageInfo(width, 64, 1)) +
                       textRegionOfBlanks(width, count, c.op, c.defaultPixel);
    Decoded d = decodeCounting(page, blankSymbolDict(width));
    EXPECT_TRUE(d.messages.empty()) << d.messages.front();
    EXPECT_EQ(d.data, std::string(size_t(width / 8) * 64, c.expected));
    // The symbol takes no storage and is never copied: page, region and collective bitmap.
    EXPECT_LE(d.work.pixelsMade, 3 * symbolPixels);
    EXPECT_LE(d.work.pixelsComposed, c.maxComposed);
  }
}

} // namespace
