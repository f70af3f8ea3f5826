// JPEG 2000 decoding through Stream::applyFilters: the fixtures of tools/make_jpx_fixtures.py
// (opj_compress encodings, opj_decompress samples), the byte layout of the output, the JP2
// boxes with their messages and image parameters, and the codestream messages.
#include "codecs/JPXStream.h"
#include "codecs/support/JPXTestSupport.h"
#include "pdf/Memory.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "pdf/support/DecoderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Expected as the first message whenever a codestream is decoded without JP2 boxes around it.
// Fixtures whose bare() is true get it, the boxed ones must not.
const char *const kNaked = "Naked JPEG 2000 codestream, missing JP2/JPX wrapper";

DecodeResult decodeJpx(const std::string &bytes) {
  return decodeWithFilters(bytes, "JPXDecode");
}

// Takes the list by value, so the caller's expected messages stay as they were. The report goes to
// the front because the wrapper is missed before any marker segment is looked at.
std::vector<std::string> withNaked(std::vector<std::string> rest) {
  rest.insert(rest.begin(), kNaked);
  return rest;
}

// The features named when a refused fixture is reported.
std::string refusedFeature(const std::string &name) {
  // rfind with position 0 can match at the start of the name alone, which makes it a prefix test:
  // "precincts" followed by any suffix gives the same feature. A refused fixture without a rule
  // here ends at "?", and the message comparison then fails, so a new one needs its line.
  if (name.rfind("precincts", 0) == 0) return "precinct partitions";
  if (name == "sop") return "SOP markers";
  if (name == "eph") return "EPH markers";
  if (name == "poc") return kPocFeature;
  if (name.rfind("mode_", 0) == 0) return "code-block style options";
  return "?";
}

// Whether the filter chain's top stream says its image was refused, after a rewind.
bool refusedThroughFilters(const std::string &bytes) {
  // MemStream is given a pointer into this copy, so the copy has to live until after top is
  // deleted. It also supplies the mutable pointer that the const input can't.
  std::string buffer = bytes;
  PdfObject dict;
  dict.becomeDict(nullptr);
  PdfObject filter;
  filter.initName(memDupString("JPXDecode"));
  dict.dictAdd(memDupString("Filter"), &filter);
  // The stream gets its own dictionary object, since dict is still needed afterwards to tell
  // applyFilters which filter to put on top.
  PdfObject streamDict;
  dict.copyTo(&streamDict);
  bool refused = false;
  // The returned messages are dropped: DecodeAsTheOracleDoes compares them in its own decode, and
  // here they would just clutter the test output.
  capturedMessages([&] {
    Stream *base =
        new MemStream(buffer.data(), 0, static_cast<unsigned>(buffer.size()), &streamDict);
    Stream *top = base->applyFilters(&dict);
    top->rewind();
    // Has to be read between the rewind and the delete. Just the top of the chain is deleted, and
    // base is not used again once applyFilters has returned.
    refused = top->refusedImage();
    delete top;
  });
  return refused;
}

class JpxFixtures : public testing::Test {
protected:
  // A failed ASSERT in SetUp makes gtest skip the test body. This is what lets fixture() fall back
  // on all.front() without asking whether the list is empty.
  void SetUp() override {
    all = loadJpxFixtures();
    ASSERT_FALSE(all.empty()) << "tests/data/jpx/MANIFEST.tsv is missing";
  }
  // An unknown name is a non-fatal failure, because ASSERT macros need a function returning void.
  // The first fixture stands in so that the caller still has a valid reference. The result points
  // into `all`, which must not be resized while it is in use.
  const JpxFixture &fixture(const std::string &name) {
    const JpxFixture *f = findJpxFixture(all, name);
    EXPECT_NE(f, nullptr) << name;
    return f ? *f : all.front();
  }
  std::vector<JpxFixture> all;
};

// The manifest's check column picks the path: "nocrash" looks at the size alone, "refused" at the
// messages and the mark, "exact" at identical bytes, and any other value at the lossy limits. The
// ASSERTs end the whole loop, so fixtures after a failing one are then not tried.
TEST_F(JpxFixtures, DecodeAsTheOracleDoes) {
  for (const JpxFixture &f : all) {
    SCOPED_TRACE(f.name);
    const std::string input = jpxFixtureFile(f.file);
    ASSERT_FALSE(input.empty());
    DecodeResult r = decodeJpx(input);
    if (f.check == "nocrash") {
      // Outside what the decoder supports: it only has to end, with the whole image or
      // nothing.
      EXPECT_TRUE(r.data.empty() || r.data.size() == f.rowBytes() * static_cast<size_t>(f.height))
          << r.data.size();
      continue;
    }
    if (f.check == "refused") {
      // A coding the decoder does not follow: reported, no data, and the image marked as
      // refused for the devices to leave out.
      EXPECT_TRUE(r.data.empty()) << r.data.size();
      // The refusal is the last message of the decode. A bare codestream has the wrapper report
      // ahead of it, a boxed one has the refusal alone.
      const std::vector<std::string> refusal = {jpxRefusal(refusedFeature(f.name))};
      EXPECT_EQ(r.messages, f.bare() ? withNaked(refusal) : refusal);
      EXPECT_TRUE(refusedThroughFilters(input));
      continue;
    }
    // Runs a second, separate decode. It makes sure that the refusal mark is not set on images
    // that do decode.
    EXPECT_FALSE(refusedThroughFilters(input));
    EXPECT_EQ(r.messages, f.bare() ? std::vector<std::string>{kNaked} : std::vector<std::string>{});
    const std::string expected = jpxFixtureFile(f.expected);
    // Checks the fixture itself before the decoder: a stale sample file or a wrong size in the
    // manifest shows up here and not as a decoding difference.
    ASSERT_EQ(expected.size(), f.rowBytes() * static_cast<size_t>(f.height));
    // Must be fatal. The std::mismatch below gets no end for its second range, so it would run
    // past the expected bytes if the output were longer.
    ASSERT_EQ(r.data.size(), expected.size());
    if (f.check == "exact") {
      EXPECT_TRUE(r.data == expected)
          << "first difference at "
          << std::mismatch(r.data.begin(), r.data.end(), expected.begin()).first - r.data.begin();
    } else {
      // Lossy output may differ by small rounding, so whole samples are compared, not bytes: in a
      // packed or 16-bit sample a difference of one can change several bytes. The first
      // component's depth is passed for the comparison as a whole.
      SampleComparison c = compareSamples(
          unpackSamples(expected, f.width, f.height, f.depths, f.isSigned),
          unpackSamples(r.data, f.width, f.height, f.depths, f.isSigned), f.depths[0]);
      EXPECT_LE(c.worst, kLossyWorst);
      EXPECT_GE(c.psnr, kLossyPsnr);
    }
  }
}

// Checks the packing against bytes written out by hand, so that a mistake shared by the decoder
// and the expected files would still be noticed.
TEST_F(JpxFixtures, PackedSampleBytes) {
  struct Case {
    const char *name;
    std::string bytes; // the whole output, or its first row
  };
  // The lengths are explicit because a zero byte would otherwise end the literal. In the 1-bit
  // case B0 is 1011 and four padding bits, 20 is 0010 and four padding bits: each row starts on a
  // new byte.
  const Case cases[] = {
      // A 1-bit image 4 wide and 2 high: each row's four bits, then four 0 bits.
      {"raw_1bit", std::string("\xB0\x20", 2)},
      // Signed samples -1, -128, 127, 0 / 1, -2, 64, -65 as two's complement bytes.
      {"raw_signed", std::string("\xFF\x80\x7F\x00\x01\xFE\x40\xBF", 8)},
      // Five 12-bit samples take 8 bytes: ABC 123 FFF 000 800 and 4 bits of padding.
      {"raw_12bit", std::string("\xAB\xC1\x23\xFF\xF0\x00\x80\x00", 8)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const JpxFixture &f = fixture(c.name);
    DecodeResult r = decodeJpx(jpxFixtureFile(f.file));
    EXPECT_EQ(r.data.size(), f.rowBytes() * static_cast<size_t>(f.height));
    EXPECT_EQ(r.data.substr(0, c.bytes.size()), c.bytes);
  }
  // The size checks above rely on rowBytes(), so one of its results is pinned to a number: 5
  // samples of 12 bits are 60 bits, rounded up to 8 bytes.
  EXPECT_EQ(fixture("raw_12bit").rowBytes(), 8u);
}

// A fixture's codestream with an edit, decoded; compared with the fixture's expected output.
struct EditCase {
  const char *name;
  // A plain function pointer, so the lambdas in the table can't capture anything. What they share,
  // such as kCoc and the insert helpers, has to be at namespace scope.
  std::string (*edit)(const std::string &cs);
  std::vector<std::string> messages; // after the naked-codestream report
  bool data;                         // true: the unchanged image, false: nothing
};

// `marker` is the second byte of the code, after 0xFF, and the result is the offset of that 0xFF.
// Callers add field offsets to it directly, so the marker has to be present in the fixture's main
// header.
size_t markerOffset(const std::string &cs, int marker) {
  for (const MarkerSpan &m : mainHeaderMarkers(cs))
    if (m.marker == marker) return m.offset;
  return std::string::npos;
}

// The insertion point is the end of the main header, so the new segment comes after the fixture's
// own SIZ, COD and QCD. Cases that need a segment ahead of those use markerOffset instead.
std::string insertBeforeFirstTilePart(const std::string &cs, const std::string &bytes) {
  std::string out = cs;
  out.insert(firstTilePart(cs), bytes);
  return out;
}

// Big-endian, as codestream fields are: 00 00 01 2C gives 1 * 256 + 44 = 300. The cast to uint8_t
// keeps bytes from 0x80 up from being sign-extended into the higher bits. Four bytes must be there
// from `at` on.
uint32_t read32(const std::string &s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// Grows the Psot of the tile-part at `sot`.
void growPsot(std::string &cs, size_t sot, size_t delta) {
  // Psot follows the marker, the segment length and the tile index, two bytes each, hence 6. It
  // counts from the SOT marker to the end of the tile-part, so bytes inserted without this would
  // push the tail of the data outside it. A Psot of 0 has a meaning of its own and must not be
  // grown.
  cs.replace(sot + 6, 4, be32(read32(cs, sot + 6) + static_cast<uint32_t>(delta)));
}

// Inserts header bytes into the first tile-part (before its SOD).
std::string insertInTilePart(const std::string &cs, const std::string &bytes) {
  std::string out = cs;
  const size_t sot = firstTilePart(cs);
  // Overwrites four bytes in place, so `sot` is still right for the search for SOD on the next
  // line.
  growPsot(out, sot, bytes.size());
  out.insert(findSod(out, sot), bytes);
  return out;
}

// Two layers, the first of them an empty packet (one byte 0x00): the original packet
// becomes layer 1 and decodes as before.
std::string emptyPacketFirst(const std::string &cs) {
  std::string out = cs;
  const size_t cod = markerOffset(cs, 0x52);
  // The two-byte layer count lies after the marker, the segment length, the style byte and the
  // progression order: 2 + 2 + 1 + 1 = 6. Together the two bytes make it 2.
  out[cod + 6] = 0;
  out[cod + 7] = 2;
  const size_t sot = firstTilePart(out);
  growPsot(out, sot, 1);
  // The 2 steps over the SOD marker, so the zero becomes the first byte of packet data. A packet
  // header whose first bit is 0 says that the packet is empty. Psot has already been grown by this
  // one byte.
  out.insert(findSod(out, sot) + 2, 1, '\0');
  return out;
}

// Removes the first match and returns at once, so the offsets taken from cs are still right for
// out. Without a match the codestream comes back unchanged.
std::string removeMarker(const std::string &cs, int marker) {
  std::string out = cs;
  for (const MarkerSpan &m : mainHeaderMarkers(cs))
    if (m.marker == marker) return out.erase(m.offset, m.size);
  return out;
}

// The first payload byte is the component index. 0 is the one component of the gray fixture, while
// the failing cases below use 5 for COC and 3 for QCC. The explicit length keeps the zero bytes.
const std::string kCoc = markerSegment(0x53, std::string("\x00\x00\x00\x04\x04\x00\x01", 7));
// The same coding and quantisation as the main header has, given per component.
const std::string kQcc = markerSegment(0x5D, std::string("\x00\x40\x40", 3));

// The expected lists are complete and ordered, so an extra message fails a case as surely as a
// missing one. Cases with data compare against the unedited image, which shows that the added
// segment was stepped over correctly.
TEST_F(JpxFixtures, CodestreamEditsAndTheirMessages) {
  // j2k_one_level: a gray 64 x 48 image without decomposition, one tile, one layer.
  const EditCase cases[] = {
      {"unchanged", [](const std::string &cs) { return cs; }, {}, true},
      {"RGN in the main header is noted and skipped",
       [](const std::string &cs) {
         return insertBeforeFirstTilePart(cs, markerSegment(0x5E, std::string("\x00\x00\x00", 3)));
       },
       {kNoteRgn},
       true},
      {"POC in the main header leaves the image out",
       [](const std::string &cs) {
         return insertBeforeFirstTilePart(
             cs, markerSegment(0x5F, std::string("\x00\x00\x00\x01\x01\x01\x00", 7)));
       },
       {jpxRefusal(kPocFeature)},
       false},
      {"PPM in the main header leaves the image out",
       [](const std::string &cs) {
         return insertBeforeFirstTilePart(cs, markerSegment(0x60, std::string("\x00\x00", 2)));
       },
       {jpxRefusal(kPackedFeature)},
       false},
      {"PPT, RGN and POC in a tile-part header",
       [](const std::string &cs) {
         // The header order is PPT, RGN, POC, yet the RGN note is expected first and then a single
         // refusal naming both features, POC before the packed headers. The refusal is thus
         // gathered over the header and not given marker by marker.
         return insertInTilePart(
             cs, markerSegment(0x61, std::string("\x00", 1)) +
                     markerSegment(0x5E, std::string("\x00\x00\x00", 3)) +
                     markerSegment(0x5F, std::string("\x00\x00\x00\x01\x01\x01\x00", 7)));
       },
       {kNoteRgn, jpxRefusal(kPocFeature + " and " + kPackedFeature)},
       false},
      {"COC and QCC in a tile-part header",
       [](const std::string &cs) { return insertInTilePart(cs, kCoc + kQcc); },
       {},
       true},
      {"unknown main header marker",
       [](const std::string &cs) {
         // The segment carries its own length, which lets the decoder pass over an unknown one and
         // still find the first tile-part after it.
         return insertBeforeFirstTilePart(cs, markerSegment(0x6F, "ab"));
       },
       {"Unknown marker segment 6f in JPX stream"},
       true},
      {"unknown tile-part marker",
       [](const std::string &cs) { return insertInTilePart(cs, markerSegment(0x6F, "ab")); },
       {"Unknown marker segment 6f in JPX tile-part stream"},
       true},
      {"no SIZ",
       [](const std::string &cs) { return removeMarker(cs, 0x51); },
       {"Missing SIZ marker segment in JPX stream"},
       false},
      {"no COD",
       [](const std::string &cs) { return removeMarker(cs, 0x52); },
       {"Missing COD marker segment in JPX stream"},
       false},
      {"no QCD",
       [](const std::string &cs) { return removeMarker(cs, 0x5C); },
       {"Missing QCD marker segment in JPX stream"},
       false},
      {"COC before COD",
       [](const std::string &cs) {
         // Inserting at the offset of COD puts the COC directly ahead of it. The segment itself is
         // the one that is accepted in a tile-part header, so the order alone is at fault.
         std::string out = cs;
         return out.insert(markerOffset(cs, 0x52), kCoc);
       },
       {"JPX COC marker segment before COD segment"},
       false},
      {"QCC before QCD",
       [](const std::string &cs) {
         std::string out = cs;
         return out.insert(markerOffset(cs, 0x5C), kQcc);
       },
       {"JPX QCC marker segment before QCD segment"},
       false},
      {"COC of a component the image lacks",
       [](const std::string &cs) {
         return insertBeforeFirstTilePart(
             cs, markerSegment(0x53, std::string("\x05\x00\x00\x04\x04\x00\x01", 7)));
       },
       {"Error in JPX COC marker segment"},
       false},
      {"QCC of a component the image lacks",
       [](const std::string &cs) {
         return insertBeforeFirstTilePart(cs, markerSegment(0x5D, std::string("\x03\x40\x48", 3)));
       },
       {"Error in JPX QCC marker segment"},
       false},
      {"quantisation style 3",
       [](const std::string &cs) {
         // The style is in the low five bits, and 0x43 has 3 there. This is a second QCD after the
         // fixture's good one, so an earlier valid segment does not excuse a bad one.
         return insertBeforeFirstTilePart(cs, markerSegment(0x5C, std::string("\x43\x00\x00", 3)));
       },
       {"Error in JPX QCD marker segment"},
       false},
      {"short COD",
       [](const std::string &cs) {
         return insertBeforeFirstTilePart(cs, markerSegment(0x52, std::string("\x00\x00\x00", 3)));
       },
       {"Error in JPX COD marker segment"},
       false},
      {"tile index past the tiles",
       [](const std::string &cs) {
         // The tile index is at offset 4, after the marker and the segment length. The image has
         // one tile, so 0 is the sole valid index.
         std::string out = cs;
         return out.replace(firstTilePart(cs) + 4, 2, be16(3));
       },
       {"Weird tile index in JPX stream"},
       false},
      {"short SOT",
       [](const std::string &cs) {
         // A whole SOT takes 12 bytes: marker 2, length 2, tile index 2, Psot 4, and one each for
         // the part number and count. The replacement has three payload bytes, and everything from
         // offset 12 on is kept.
         std::string out = cs;
         const size_t sot = firstTilePart(cs);
         return out.substr(0, sot) + markerSegment(0x90, std::string("\x00\x00\x00", 3)) +
                out.substr(sot + 12);
       },
       {"Error in JPX SOT marker segment"},
       false},
      {"Psot 0: the tile-part runs to the end and the data runs out",
       [](const std::string &cs) {
         std::string out = cs;
         return out.replace(firstTilePart(cs) + 6, 4, be32(0));
       },
       {"Error in JPX stream"},
       false},
      {"no EOC",
       [](const std::string &cs) { return cs.substr(0, cs.size() - 2); },
       {"Missing EOC marker in JPX codestream"},
       false},
      {"a COM cut short",
       [](const std::string &cs) { return cs.substr(0, markerOffset(cs, 0x64) + 6); },
       {"Error in JPX COM marker segment"},
       false},
      {"cut inside the main header",
       [](const std::string &cs) { return cs.substr(0, markerOffset(cs, 0x52) + 2); },
       {"Error in JPX COD marker segment"},
       false},
      {"an empty packet first: one header byte, nothing included", emptyPacketFirst, {}, true},
  };
  const JpxFixture &f = fixture("j2k_one_level");
  const std::string cs = jpxFixtureFile(f.file);
  const std::string expected = jpxFixtureFile(f.expected);
  for (const EditCase &c : cases) {
    SCOPED_TRACE(c.name);
    DecodeResult r = decodeJpx(c.edit(cs));
    EXPECT_EQ(r.messages, withNaked(c.messages));
    // The gtest macros are written to be usable in an if/else without braces. Comparing inside
    // EXPECT_TRUE keeps a failure from printing the whole image.
    if (c.data)
      EXPECT_TRUE(r.data == expected);
    else
      EXPECT_TRUE(r.data.empty()) << r.data.size();
  }
}

TEST_F(JpxFixtures, ComponentTransformNeedsThreeEqualComponents) {
  // raw_16bit has two components; with the transform flag set the stream is empty, silently.
  const JpxFixture &f = fixture("raw_16bit");
  std::string cs = jpxFixtureFile(f.file);
  // Makes sure the fixture normally has output, so that the empty result below can be put down to
  // the flag.
  ASSERT_FALSE(jpxFixtureFile(f.expected).empty());
  // The transform flag follows the two-byte layer count: marker 2, length 2, style 1, progression
  // 1, layers 2, which makes 8.
  cs[markerOffset(cs, 0x52) + 8] = 1;
  DecodeResult r = decodeJpx(cs);
  EXPECT_EQ(r.messages, std::vector<std::string>{kNaked});
  EXPECT_TRUE(r.data.empty());
}

// JP2 boxes around the codestream of j2k_one_level (gray, 8 bits, 64 x 48).
struct BoxCase {
  const char *name;
  std::string file;
  std::vector<std::string> messages;
  bool data;
};

// No case expects the wrapper report, since the codestream sits inside a box. A missing image
// header or colour specification is reported and the image still decoded, while a malformed one
// leaves no data.
TEST_F(JpxFixtures, BoxesAndTheirMessages) {
  const JpxFixture &f = fixture("j2k_one_level");
  const std::string cs = jpxFixtureFile(f.file);
  const std::string expected = jpxFixtureFile(f.expected);
  // Height comes before width. The last argument is the depth less one, so 7 stands for 8 bits.
  const std::string ihdr = imageHeaderBox(48, 64, 1, 7);
  const std::string gray = colorBox(0, 17);
  const std::string jp2c = box("jp2c", cs);
  // A box header is 8 bytes, or 16 with the long length form, hence cs.size() + 16. Seven CIELab
  // values of 4 bytes are the 28 bytes that pass, against the 4 of the wrong length. Cutting the
  // image header box at 15 leaves 8 bytes of header and 7 of its 14 bytes of content. Several
  // cases put the header boxes at the top level, without a jp2h around them, and they are read all
  // the same.
  const BoxCase cases[] = {
      {"header box and codestream", jp2File(box("jp2h", ihdr + gray) + jp2c), {}, true},
      {"codestream box of length 0 runs to the end",
       jp2File(box("jp2h", ihdr + gray) + be32(0) + "jp2c" + cs),
       {},
       true},
      {"length 1 with an 8-byte length",
       jp2File(box("jp2h", ihdr + gray) + be32(1) + "jp2c" + be32(0) +
               be32(static_cast<uint32_t>(cs.size() + 16)) + cs),
       {},
       true},
      {"8-byte length with a high word",
       jp2File(box("jp2h", ihdr + gray) + be32(1) + "jp2c" + be32(1) + be32(16) + cs),
       {"JPX stream contains a box larger than 2^32 bytes"},
       false},
      {"no image header",
       jp2File(gray + jp2c),
       {"JPX stream is missing the image header box"},
       true},
      {"no colour box",
       jp2File(ihdr + jp2c),
       {"JPX stream has no supported color spec"},
       true},
      {"ICC colour box only",
       jp2File(ihdr + colorBox(0, 0, 2) + jp2c),
       {"JPX stream has no supported color spec"},
       true},
      {"enumerated space 19",
       jp2File(ihdr + colorBox(0, 19) + jp2c),
       {"Error in JPX color spec"},
       false},
      {"CIELab with default ranges", jp2File(ihdr + colorBox(0, 14) + jp2c), {}, true},
      {"CIELab with seven values",
       jp2File(ihdr +
               box("colr", std::string("\x01\x00\x00", 3) + be32(14) + std::string(28, '\x01')) +
               jp2c),
       {},
       true},
      {"CIELab with a wrong length",
       jp2File(ihdr + box("colr", std::string("\x01\x00\x00", 3) + be32(14) + "xxxx") + jp2c),
       {"Error in JPX color spec"},
       false},
      {"compression type 6",
       jp2File(imageHeaderBox(48, 64, 1, 7, 6) + gray + jp2c),
       {"Unknown compression type in JPX stream"},
       false},
      {"bits per component before the image header",
       jp2File(box("bpcc", "\x07") + ihdr + gray + jp2c),
       {"Found bits per component box before image header box in JPX stream"},
       false},
      {"bits per component of the wrong length",
       jp2File(ihdr + box("bpcc", "\x07\x07") + gray + jp2c),
       {"Invalid bits per component box in JPX stream"},
       false},
      {"bits per component", jp2File(ihdr + box("bpcc", "\x07") + gray + jp2c), {}, true},
      {"image header of three components",
       jp2File(imageHeaderBox(48, 64, 3, 7) + gray + jp2c),
       {"Different number of components in JPX SIZ marker segment"},
       false},
      {"cut inside the image header",
       jp2File(ihdr.substr(0, 15)),
       {"Unexpected EOF in JPX stream"},
       false},
      {"unknown boxes are skipped",
       jp2File(box("xml ", "<a/>") + box("jp2h", ihdr + gray + box("res ", "12345")) + jp2c),
       {},
       true},
  };
  for (const BoxCase &c : cases) {
    SCOPED_TRACE(c.name);
    DecodeResult r = decodeJpx(c.file);
    EXPECT_EQ(r.messages, c.messages);
    if (c.data)
      EXPECT_TRUE(r.data == expected);
    else
      EXPECT_TRUE(r.data.empty()) << r.data.size();
  }
}

// Builds the decoder directly, without the filter chain, so tests can reach boxInfo() and
// imageParams(). The non-const reference refuses temporaries: the string has to outlive the
// returned stream.
std::unique_ptr<JPXStream> jpxOver(std::string &bytes) {
  PdfObject none;
  none.initNull();
  return std::make_unique<JPXStream>(
      new MemStream(bytes.data(), 0, static_cast<unsigned>(bytes.size()), &none));
}

TEST_F(JpxFixtures, PaletteMappingAndChannelsAreKeptNotApplied) {
  const JpxFixture &f = fixture("j2k_one_level");
  const std::string cs = jpxFixtureFile(f.file);
  // Two columns: 8-bit unsigned and 12-bit signed (two bytes per entry, sign-extended).
  const std::string pclr =
      box("pclr", be16(2) + std::string("\x02\x07\x8B", 3) + std::string("\x10\x0F\xFF", 3) +
                      std::string("\x20\x00\x05", 3));
  // Both entries take component 0 through the palette, the first to column 0 and the second to
  // column 1.
  const std::string cmap =
      box("cmap", be16(0) + std::string("\x01\x00", 2) + be16(0) + std::string("\x01\x01", 2));
  const std::string cdef = box("cdef", be16(1) + be16(0) + be16(0) + be16(1));
  std::string file =
      jp2File(box("jp2h", imageHeaderBox(48, 64, 1, 7) + colorBox(0, 17) + pclr + cmap + cdef) +
              box("jp2c", cs));
  std::unique_ptr<JPXStream> s = jpxOver(file);
  std::string data;
  std::vector<std::string> messages = capturedMessages([&] {
    s->rewind();
    data = readToEnd(s.get());
  });
  EXPECT_TRUE(messages.empty());
  // The same bytes as without a palette: still one sample per pixel, the raw index, and not the
  // two columns it maps to.
  EXPECT_TRUE(data == jpxFixtureFile(f.expected));
  const JPXBoxInfo &info = s->boxInfo();
  ASSERT_TRUE(info.havePalette);
  EXPECT_EQ(info.palette.entries, 2);
  EXPECT_EQ(info.palette.columns, 2);
  // Values run entry by entry, with the columns inside. The second column's 0F FF is 4095 in 12
  // bits with the sign bit set, so 4095 - 4096 = -1, while 00 05 stays 5.
  EXPECT_EQ(info.palette.values, (std::vector<int>{0x10, -1, 0x20, 5}));
  ASSERT_TRUE(info.haveComponentMap);
  // Fatal, because the lines below index into the vector.
  ASSERT_EQ(info.componentMap.size(), 2u);
  EXPECT_EQ(info.componentMap[1].type, 1);
  EXPECT_EQ(info.componentMap[1].column, 1);
  ASSERT_TRUE(info.haveChannelDefs);
  ASSERT_EQ(info.channelDefs.size(), 1u);
  EXPECT_EQ(info.channelDefs[0].association, 1);
  EXPECT_EQ(info.colorSpec.enumerated, 17u);
}

struct ParamsCase {
  const char *name;
  std::string file;
  int bits;             // -1: left as it was
  StreamColorMode mode; // kStreamColorNone: left as it was
};

TEST_F(JpxFixtures, ImageParameters) {
  const std::string gray = jpxFixtureFile(fixture("j2k_one_level").file);
  const std::string rgb = jpxFixtureFile(fixture("j2k_rgb").file);
  const std::string cmyk = jpxFixtureFile(fixture("chroma_2x2").file); // four components
  const std::string two = jpxFixtureFile(fixture("raw_16bit").file);   // two 16-bit ones
  // Where the header box gives a depth or a known colour space, it wins over the codestream: the
  // gray 8-bit fixture is reported as 12-bit CMYK. Otherwise the component count decides: 1 is
  // gray, 3 RGB, 4 CMYK, and 2 has no mode. The last input ends after a box length, so there is
  // nothing to report.
  const ParamsCase cases[] = {
      {"8 bits and sRGB",
       jp2File(box("jp2h", imageHeaderBox(48, 64, 1, 7) + colorBox(0, 16)) + box("jp2c", gray)), 8,
       kStreamColorRgb},
      {"higher precedence wins",
       jp2File(box("jp2h", imageHeaderBox(48, 64, 1, 7) + colorBox(0, 17) + colorBox(1, 16)) +
               box("jp2c", gray)),
       8, kStreamColorRgb},
      {"equal precedence keeps the first",
       jp2File(box("jp2h", imageHeaderBox(48, 64, 1, 7) + colorBox(0, 17) + colorBox(0, 16)) +
               box("jp2c", gray)),
       8, kStreamColorGray},
      {"CMYK and 12 bits",
       jp2File(box("jp2h", imageHeaderBox(48, 64, 1, 11) + colorBox(0, 12)) + box("jp2c", gray)),
       12, kStreamColorCmyk},
      {"unmapped space: the codestream decides",
       jp2File(box("jp2h", imageHeaderBox(48, 64, 3, 7) + colorBox(0, 18)) + box("jp2c", rgb)), 8,
       kStreamColorRgb},
      {"no header box", jp2File(box("jp2c", rgb)), 8, kStreamColorRgb},
      {"bare gray", gray, 8, kStreamColorGray},
      {"bare RGB", rgb, 8, kStreamColorRgb},
      {"bare four components", cmyk, 8, kStreamColorCmyk},
      {"bare two components of 16 bits", two, 16, kStreamColorNone},
      {"no codestream", std::string("\x00\x00\x00\x0C", 4), -1, kStreamColorNone},
  };
  for (const ParamsCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = c.file;
    std::unique_ptr<JPXStream> s = jpxOver(bytes);
    // No image has a depth of -1, so a call that sets nothing can be told from one that does.
    int bits = -1;
    StreamColorMode mode = kStreamColorNone;
    s->imageParams(&bits, &mode);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(mode, c.mode);
  }
  // The stream still decodes afterwards.
  std::string bytes = gray;
  std::unique_ptr<JPXStream> s = jpxOver(bytes);
  int bits = 0;
  StreamColorMode mode = kStreamColorNone;
  s->imageParams(&bits, &mode);
  std::string data;
  capturedMessages([&] {
    // imageParams() has already read from the input, so this rewind has to bring the stream back
    // to its very start.
    s->rewind();
    data = readToEnd(s.get());
  });
  EXPECT_TRUE(data == jpxFixtureFile(fixture("j2k_one_level").expected));
}

TEST_F(JpxFixtures, RewindGivesTheSameBytesAndPeekMatchesRead) {
  const JpxFixture &f = fixture("tiles_offsets");
  std::string bytes = jpxFixtureFile(f.file);
  std::unique_ptr<JPXStream> s = jpxOver(bytes);
  std::string first, second;
  capturedMessages([&] {
    s->rewind();
    first = readToEnd(s.get());
    s->rewind();
    for (int c; (c = s->peekByte()) >= 0;) {
      // The read must consume the byte that was just peeked, or the loop would never move on. A
      // failing ASSERT leaves just the lambda, and `second` then stays short and fails the
      // comparison below.
      ASSERT_EQ(s->readByte(), c);
      second.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(s->readByte(), -1);
  });
  EXPECT_TRUE(first == jpxFixtureFile(f.expected));
  EXPECT_TRUE(second == first);
  EXPECT_EQ(s->streamKind(), kStreamJpx);
  // PostScript has no filter that decodes JPEG 2000, so there is no text to give.
  EXPECT_EQ(s->psFilterText(2, ""), nullptr);
}

} // namespace
