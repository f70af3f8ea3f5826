// Hand-made DEFLATE data for the cases a compressor does not produce: damaged headers,
// unusual codes, cut data. Python's zlib output is covered by decoder_fixtures_test.
#include "pdf/FlateStream.h"

#include "pdf/ByteString.h"
#include "pdf/PdfObject.h"
#include "support/DecoderTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Writes DEFLATE bits, least significant first.
struct BitWriter {
  std::string bytes;
  int used = 8;

  void bits(unsigned value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((value >> i) & 1) bytes.back() = static_cast<char>(bytes.back() | (1 << used));
      ++used;
    }
  }
  // A Huffman code, most significant bit first.
  void code(unsigned value, int length) {
    for (int i = length - 1; i >= 0; --i)
      bits((value >> i) & 1, 1);
  }
  void fixedLiteral(int v) {
    if (v < 144)
      code(0x30 + v, 8);
    else if (v < 256)
      code(0x190 + v - 144, 9);
    else if (v < 280)
      code(v - 256, 7);
    else
      code(0xC0 + v - 280, 8);
  }
  void fixedDistance(int d) { code(d, 5); }
  void align() { used = 8; }
};

const std::string kZlibHeader("\x78\x9c", 2);

std::string fixedBlock(const std::string &text, bool last = true) {
  BitWriter w;
  w.bits(last ? 1 : 0, 1);
  w.bits(1, 2);
  for (unsigned char c : text)
    w.fixedLiteral(c);
  w.fixedLiteral(256);
  return w.bytes;
}

DecodeResult flate(const std::string &data) {
  return decodeWithFilters(data, "FlateDecode");
}

using Messages = std::vector<std::string>;

TEST(FlateStream, FixedBlockAndIgnoredChecksum) {
  DecodeResult r = flate(kZlibHeader + fixedBlock("abc") + std::string("\xde\xad\xbe\xef", 4));
  EXPECT_EQ(r.data, "abc");
  EXPECT_TRUE(r.messages.empty());
}

TEST(FlateStream, HeaderFaultsGiveAnEmptyStream) {
  struct Case {
    std::string header;
    const char *message;
  } cases[] = {
      {std::string("\x78\x9d", 2), "Bad FCHECK in flate stream"},
      {std::string("\x79\x9c", 2), "Unknown compression method in flate stream"},
      {std::string("\x78\xbb", 2), "FDICT bit set in flate stream"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    DecodeResult r = flate(c.header + fixedBlock("abc"));
    EXPECT_EQ(r.data, "");
    EXPECT_EQ(r.messages, Messages{c.message});
  }
  // No header at all: empty, and nothing to report.
  DecodeResult r = flate(std::string("\x78", 1));
  EXPECT_EQ(r.data, "");
  EXPECT_TRUE(r.messages.empty());
}

TEST(FlateStream, StoredBlocks) {
  // NLEN that is not the complement of LEN is reported, and LEN bytes still come.
  std::string bad = kZlibHeader + std::string("\x01\x05\x00\x00\x00", 5) + "hello!";
  DecodeResult r = flate(bad);
  EXPECT_EQ(r.data, "hello");
  EXPECT_EQ(r.messages, Messages{"Bad uncompressed block length in flate stream"});

  // 40000 bytes pass through the 32 KB window in two fills.
  std::string payload;
  for (int i = 0; i < 40000; ++i)
    payload.push_back(static_cast<char>((i * 7919) >> 3));
  std::string block = std::string("\x01\x40\x9c\xbf\x63", 5) + payload;
  r = flate(kZlibHeader + block);
  EXPECT_EQ(r.data, payload);
  EXPECT_TRUE(r.messages.empty());

  // Cut short: what came is delivered, without a message.
  r = flate(kZlibHeader + block.substr(0, 1000));
  EXPECT_EQ(r.data, payload.substr(0, 995));
  EXPECT_TRUE(r.messages.empty());

  // A header cut short is a bad block header.
  r = flate(kZlibHeader + std::string("\x01\x05\x00", 3));
  EXPECT_EQ(r.data, "");
  EXPECT_EQ(r.messages, Messages{"Bad block header in flate stream"});
}

TEST(FlateStream, StoredBlockAfterCodedBlockStartsAtTheByteBoundary) {
  // A dynamic block whose longest code has 15 bits and whose end code has 1: decoding the
  // end code tops the bit buffer up to 15 bits, so whole bytes of the following stored
  // block's LEN may already sit in it. Each count of 'x' shifts the byte alignment.
  for (int count = 0; count < 8; ++count) {
    SCOPED_TRACE(count);
    BitWriter w;
    w.bits(0, 1);
    w.bits(2, 2);
    w.bits(0, 5);  // 257 literal/length codes
    w.bits(0, 5);  // 1 distance code
    w.bits(15, 4); // all 19 code-length lengths, in the order 16 17 18 0 8 7 9 6 10 5 11 4 12 3
                   // 13 2 14 1 15
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int sym : order)
      w.bits(sym == 0 || sym == 1 || sym == 15 || sym == 18 ? 2 : 0, 3);
    // Codes: 0 -> 00, 1 -> 01, 15 -> 10, 18 -> 11.
    w.code(3, 2); // 18: 11 + 109 = 120 zeros (0..119)
    w.bits(109, 7);
    w.code(2, 2); // 'x' (120): 15 bits
    w.code(3, 2); // 18: 11 + 124 = 135 zeros (121..255)
    w.bits(124, 7);
    w.code(1, 2); // 256: 1 bit
    w.code(0, 2); // the one distance code: unused
    for (int i = 0; i < count; ++i)
      w.code(0x4000, 15); // 'x'
    w.code(0, 1);         // end of block
    w.bits(1, 1);         // last block, stored
    w.bits(0, 2);
    std::string data = kZlibHeader + w.bytes + std::string("\x03\x00\xfc\xff", 4) + "yzw";
    DecodeResult r = flate(data);
    EXPECT_EQ(r.data, std::string(count, 'x') + "yzw");
    EXPECT_TRUE(r.messages.empty());
  }
}

TEST(FlateStream, MatchesInFixedBlocks) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  w.fixedLiteral('q');
  w.fixedLiteral(285); // length 258
  w.fixedDistance(0);  // distance 1
  w.fixedLiteral(286); // like 285: 258 bytes, no extra bits
  w.fixedDistance(0);
  w.fixedLiteral(256);
  DecodeResult r = flate(kZlibHeader + w.bytes);
  EXPECT_EQ(r.data, std::string(1 + 258 + 258, 'q'));
  EXPECT_TRUE(r.messages.empty());
}

TEST(FlateStream, MatchWhoseSourceLiesAheadInTheWindow) {
  // After 32778 bytes the window position is 10; distance 32760 reads from position 18,
  // ahead of the output and, for lengths above 8, overlapping it.
  std::string payload;
  for (int i = 0; i < 32778; ++i)
    payload.push_back(static_cast<char>(i * 31 + (i >> 8)));
  std::string stored = std::string("\x00\x0a\x80\xf5\x7f", 5) + payload;
  struct Length {
    int code, extraBits, extra, length;
  } lengths[] = {{257, 0, 0, 3}, {259, 0, 0, 5}, {263, 0, 0, 9}, {267, 1, 1, 16}, {269, 2, 1, 20}};
  for (const Length &l : lengths) {
    SCOPED_TRACE(l.length);
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixedLiteral(l.code);
    w.bits(l.extra, l.extraBits);
    w.fixedDistance(29); // distance 24577 + 8183 = 32760
    w.bits(8183, 13);
    w.fixedLiteral(256);
    std::string expected = payload;
    for (int k = 0; k < l.length; ++k)
      expected.push_back(expected[expected.size() - 32760]);
    DecodeResult r = flate(kZlibHeader + stored + w.bytes);
    EXPECT_EQ(r.data, expected);
    EXPECT_TRUE(r.messages.empty());
  }
}

TEST(FlateStream, DistanceBeforeTheFirstByteGivesZeros) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  w.fixedLiteral('a');
  w.fixedLiteral(257); // length 3
  w.fixedDistance(4);  // distance 5 + 1 extra bit
  w.bits(0, 1);
  w.fixedLiteral(256);
  DecodeResult r = flate(kZlibHeader + w.bytes);
  EXPECT_EQ(r.data, std::string("a\0\0\0", 4));
}

// A dynamic block header with the given fields; lengths are 3-bit code-length lengths in the
// stored order.
std::string dynamicHeader(int hlit, int hdist, std::vector<int> clLengths) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(2, 2);
  w.bits(hlit, 5);
  w.bits(hdist, 5);
  w.bits(static_cast<unsigned>(clLengths.size() - 4), 4);
  for (int l : clLengths)
    w.bits(l, 3);
  return w.bytes;
}

TEST(FlateStream, DynamicTablesRefused) {
  for (int hdist : {30, 31}) {
    SCOPED_TRACE(hdist);
    DecodeResult r = flate(kZlibHeader + dynamicHeader(0, hdist, {2, 2, 2, 2}) + "\xff\xff");
    EXPECT_EQ(r.data, "");
    EXPECT_EQ(r.messages, (Messages{"Bad dynamic code table in flate stream",
                                    "Bad block header in flate stream"}));
  }
  // A repeat past the 258 lengths: 138 zeros twice. Code-length codes of 2 bits for 16, 17,
  // 18 and 0: 0 -> 00, 16 -> 01, 17 -> 10, 18 -> 11.
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(0, 4);
    for (int i = 0; i < 4; ++i)
      w.bits(2, 3);
    for (int i = 0; i < 2; ++i) {
      w.code(3, 2);
      w.bits(127, 7);
    }
    DecodeResult r = flate(kZlibHeader + w.bytes + std::string(8, '\0'));
    EXPECT_EQ(r.data, "");
    EXPECT_EQ(r.messages, (Messages{"Bad dynamic code table in flate stream",
                                    "Bad block header in flate stream"}));
  }
  // Ends inside the code lengths.
  DecodeResult r = flate(kZlibHeader + dynamicHeader(0, 0, {2, 2, 2, 2}));
  EXPECT_EQ(r.messages, (Messages{"Bad dynamic code table in flate stream",
                                  "Bad block header in flate stream"}));
  // Block type 3.
  BitWriter w;
  w.bits(1, 1);
  w.bits(3, 2);
  r = flate(kZlibHeader + w.bytes + "\0\0");
  EXPECT_EQ(r.messages, Messages{"Bad block header in flate stream"});
}

TEST(FlateStream, DynamicBlockWithRepeatCodes) {
  // Code-length code: symbols 16, 17, 18, 0 and 8 of length... all five get 3 bits; the
  // stored order is 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1 15.
  // Canonical codes (length 3, value order): 0->000, 8->001, 16->010, 17->011, 18->100.
  BitWriter w;
  w.bits(1, 1);
  w.bits(2, 2);
  w.bits(0, 5); // 257 literal/length codes
  w.bits(0, 5); // 1 distance code
  w.bits(1, 4); // 5 code-length lengths
  for (int i = 0; i < 5; ++i)
    w.bits(3, 3); // 16, 17, 18, 0, 8
  w.code(2, 3);   // 16 at the very start: repeats the length 0
  w.bits(0, 2);   // 3 times
  w.code(4, 3);   // 18: 11 + 86 = 97 zeros (values 3..99)
  w.bits(86, 7);
  w.code(1, 3); // 'd' (100) has length 8
  w.code(1, 3); // 'e' (101) length 8
  w.code(2, 3); // 16: 3 more of length 8 (102..104)
  w.bits(0, 2);
  w.code(4, 3); // 18: 11 + 127 = 138 zeros (105..242)
  w.bits(127, 7);
  w.code(3, 3); // 17: 3 + 7 = 10 zeros (243..252)
  w.bits(7, 3);
  w.code(0, 3); // 253, 254, 255: length 0
  w.code(0, 3);
  w.code(0, 3);
  w.code(1, 3); // 256 (end of block): length 8
  w.code(0, 3); // the distance code: length 0
  // Literal codes, all of length 8 in value order: d=0, e=1, f=2, g=3, h=4, end=5.
  for (int v : {0, 1, 4, 2, 3})
    w.code(v, 8);
  w.code(5, 8);
  DecodeResult r = flate(kZlibHeader + w.bytes);
  EXPECT_EQ(r.data, "dehfg");
  EXPECT_TRUE(r.messages.empty());
}

TEST(FlateStream, CutInsideACodedBlock) {
  std::string block = fixedBlock("The quick brown fox jumps over the lazy dog");
  DecodeResult r = flate(kZlibHeader + block.substr(0, 20));
  EXPECT_EQ(r.messages, Messages{"Unexpected end of file in flate stream"});
  EXPECT_EQ(r.data,
            std::string("The quick brown fox jumps over the lazy dog").substr(0, r.data.size()));
  EXPECT_GE(r.data.size(), 15u);
  // A cut between blocks, right after a block that is not the last.
  r = flate(kZlibHeader + fixedBlock("ab", false));
  EXPECT_EQ(r.data, "ab");
  EXPECT_EQ(r.messages, Messages{"Bad block header in flate stream"});
}

TEST(FlateStream, PredictorBytesAndRawBytes) {
  // PNG Up rows of 2 bytes: row types 2 (Up) with deltas.
  std::string raw("\x02\x01\x02\x02\x01\x01", 6);
  std::string stored = kZlibHeader + std::string("\x01\x06\x00\xf9\xff", 5) + raw;
  DecodeResult r = decodeWithFilters(stored, "FlateDecode", "{Predictor 12 Columns 2}");
  EXPECT_EQ(r.data, std::string("\x01\x02\x02\x03", 4));

  std::string buffer = stored;
  PdfObject none;
  none.initNull();
  FlateStream s(new MemStream(buffer.data(), 0, static_cast<unsigned>(buffer.size()), &none), 12, 2,
                1, 8);
  s.rewind();
  EXPECT_EQ(s.getRawChar(), 2); // the type byte as it is
  EXPECT_EQ(s.getRawChar(), 1);
  s.rewind();
  EXPECT_EQ(s.peekByte(), 1);
  EXPECT_EQ(s.readByte(), 1);
  EXPECT_EQ(s.readByte(), 2);
  EXPECT_EQ(readToEnd(&s), std::string("\x02\x03", 2));
  EXPECT_EQ(s.readByte(), -1);
}

TEST(FlateStream, FilterTextAndKind) {
  std::string empty;
  PdfObject none;
  none.initNull();
  FlateStream plain(new MemStream(empty.data(), 0, 0, &none), 1, 1, 1, 8);
  EXPECT_EQ(plain.streamKind(), kStreamFlate);
  EXPECT_EQ(plain.psFilterText(3, "  "), nullptr); // level 2 has no FlateDecode
  ByteString *text = plain.psFilterText(4, "  ");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->chars(), "  << >> /FlateDecode filter\n");
  delete text;
  PdfObject none2;
  none2.initNull();
  FlateStream predicted(new MemStream(empty.data(), 0, 0, &none2), 12, 1, 1, 8);
  EXPECT_EQ(predicted.psFilterText(4, ""), nullptr);
}

} // namespace
