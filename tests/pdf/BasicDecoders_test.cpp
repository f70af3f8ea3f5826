/*
 * Runs small encoded inputs through the ASCIIHex, ASCII85, LZW and RunLength decoders and compares
 * both the decoded bytes and the error messages. Most tests are tables handed to runCases, which
 * builds the decoder from a filter name, full or abbreviated. LZW input is made in two steps:
 * literalRun chooses the code widths a decoder will expect, and packCodes turns codes and widths
 * into bytes. The last test constructs the stream classes directly to check the filter text and
 * the binary flag they report.
 */
#include "pdf/BasicDecoders.h"

#include "pdf/ByteString.h"
#include "support/DecoderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Messages = std::vector<std::string>;
using namespace std::string_literals;

// An empty messages list is a check too: runCases compares the whole list, so such a case fails if
// the decoder reports anything. Input and expected are std::string because both may hold NUL
// bytes.
struct Case {
  const char *what;
  const char *filter;
  std::string input;
  std::string expected;
  Messages messages;
};

void runCases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DecodeResult r = decodeWithFilters(c.input, c.filter);
    EXPECT_EQ(r.data, c.expected);
    EXPECT_EQ(r.messages, c.messages);
  }
}

// A lone digit before the end marker is the high half of its byte, so "4>" gives 0x40. An illegal
// character is reported and counts as 0 in its place: "4G" gives 0x40 and "z1" gives 0x01.
TEST(ASCIIHexStream, Cases) {
  runCases({
      {"digit then end marker", "ASCIIHexDecode", "4>", "\x40", {}},
      {"pairs with spaces", "AHx", "41 42\t43\n>", "ABC", {}},
      {"lower case", "AHx", "6a6B>", "jk", {}},
      {"illegal low digit", "AHx", "4G>", "\x40", {"Illegal character <47> in ASCIIHex stream"}},
      {"illegal high digit", "AHx", "z1>", "\x01", {"Illegal character <7a> in ASCIIHex stream"}},
      {"no end marker", "AHx", "4142", "AB", {}},
      {"ends after one digit", "AHx", "41 4", std::string("A\0", 2), {}},
      {"data after the marker", "AHx", "41>42", "A", {}},
  });
}

// Five characters give four bytes, and a shorter final group gives one byte fewer than it has
// characters. So "+T" adds the single byte "!", while the lone "/" after "87cUR" adds nothing.
TEST(ASCII85Stream, Cases) {
  runCases({
      {"z group", "ASCII85Decode", "z~>", std::string(4, '\0'), {}},
      {"full groups", "A85", "87cURD_*#4DfTZ)~>", "Hello, World", {}},
      {"two-character final group", "A85", "87cURD_*#4DfTZ)+T~>", "Hello, World!", {}},
      {"one-character final group", "A85", "87cUR/~>", "Hell", {}},
      {"white space inside groups", "A85", "87c\nUR\r\n D_*#4\tDfTZ)~>", "Hello, World", {}},
      {"end of data without marker", "A85", "87cURD]", "Hello", {}},
      {"tilde needs no >", "A85", "87cUR~", "Hell", {}},
  });
}

// Packs codes of the given widths, most significant bit first.
std::string packCodes(const std::vector<std::pair<int, int>> &codes) {
  std::string out;
  unsigned long long acc = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    // Codes are not masked, so each must fit its width or it would overwrite bits of the code
    // before it. Bits already written stay in acc above the pending ones; the 0xFF mask drops
    // them.
    acc = (acc << width) | static_cast<unsigned>(code);
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<char>((acc >> (bits - 8)) & 0xFF));
      bits -= 8;
    }
  }
  // The last byte is filled up with zero bits. Codes 256 and 67 at 9 bits make 18 bits, written as
  // 80 10 C0: the final two bits 11 are followed by six zeros.
  if (bits > 0) out.push_back(static_cast<char>((acc << (8 - bits)) & 0xFF));
  return out;
}

// Code 256 clears the table, 257 ends the data and 258 is the first entry built while decoding. A
// code equal to the next free entry means the previous string plus its own first byte, so 65, 258
// gives "A" and then "AA". After a bad code decoding stops: the 67 following 300 produces nothing.
TEST(LZWStream, Cases) {
  runCases({
      {"258 stands for AB",
       "LZWDecode",
       packCodes({{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}}),
       "ABAB",
       {}},
      {"code equal to the next code",
       "LZW",
       packCodes({{256, 9}, {65, 9}, {258, 9}, {257, 9}}),
       "AAA",
       {}},
      {"end of source ends the data", "LZW", packCodes({{256, 9}, {67, 9}}), "C", {}},
      {"258 right after a clear code",
       "LZW",
       packCodes({{256, 9}, {258, 9}, {65, 9}}),
       "",
       {"Bad LZW stream - unexpected code"}},
      {"code above the next code",
       "LZW",
       packCodes({{256, 9}, {65, 9}, {66, 9}, {300, 9}, {67, 9}}),
       "AB",
       {"Bad LZW stream - unexpected code"}},
  });
}

// Codes with the widths a decoder with the given early change expects: a clear code, then
// `count` literal codes of byte b, each after the first adding one table entry.
std::vector<std::pair<int, int>> literalRun(int count, int b, int earlyChange) {
  std::vector<std::pair<int, int>> codes{{256, 9}};
  int next = 258;
  for (int i = 0; i < count; ++i) {
    // The width depends on the next free entry plus the early change. With early change 1, next is
    // 511 at the 255th literal, the sum reaches 512 and that code gets 10 bits; with 0 this
    // happens one literal later.
    int limit = next + earlyChange;
    int width = limit >= 2048 ? 12 : limit >= 1024 ? 11 : limit >= 512 ? 10 : 9;
    codes.push_back({b, width});
    // The first literal after a clear code has no predecessor to extend, so it adds no entry. The
    // cap keeps next from growing past 4097.
    if (i > 0 && next < 4097) ++next;
  }
  return codes;
}

TEST(LZWStream, EarlyChangeSwitchesWidthOneCodeLater) {
  // After 254 codes the table holds entries up to 510; the next code is 10 bits wide with
  // EarlyChange 1 but still 9 bits with EarlyChange 0.
  for (int early : {1, 0}) {
    SCOPED_TRACE(early);
    std::vector<std::pair<int, int>> codes = literalRun(256, 'a', early);
    // Both extra codes can reuse the last width: the run already ended on 10 bits, far from the
    // next change at 1024.
    codes.push_back({'b', codes.back().second});
    codes.push_back({257, codes.back().second});
    std::string params = early == 0 ? "{EarlyChange 0}" : "-";
    DecodeResult r = decodeWithFilters(packCodes(codes), "LZWDecode", params);
    EXPECT_EQ(r.data, std::string(256, 'a') + "b");
    EXPECT_TRUE(r.messages.empty());
  }
  // These lines check literalRun itself, on both sides of each switch, so that a wrong helper
  // cannot hide behind a decoder result.
  EXPECT_EQ(literalRun(254, 'a', 1).back().second, 9);
  EXPECT_EQ(literalRun(255, 'a', 1).back().second, 10);
  EXPECT_EQ(literalRun(256, 'a', 0).back().second, 10);
  EXPECT_EQ(literalRun(255, 'a', 0).back().second, 9);
}

TEST(LZWStream, ExtremeEarlyChangeValues) {
  // An EarlyChange near the int limits switches to 12-bit codes at once, or never leaves
  // 9 bits; neither may overflow.
  std::string nine = packCodes({{256, 9}, {65, 9}, {66, 9}, {257, 9}});
  DecodeResult low = decodeWithFilters(nine, "LZWDecode", "{EarlyChange -2147483647}");
  EXPECT_EQ(low.data, "AB");
  std::string wide = packCodes({{256, 9}, {65, 9}, {66, 9}, {257, 12}});
  DecodeResult high = decodeWithFilters(wide, "LZWDecode", "{EarlyChange 2147483647}");
  EXPECT_EQ(high.data, "AB");
  EXPECT_TRUE(high.messages.empty());
}

TEST(LZWStream, FullTableWithoutClearCode) {
  // 3840 codes fill the table to 4096; the next code is read with 12 bits, reported, and
  // decoded in a fresh table.
  std::vector<std::pair<int, int>> codes = literalRun(3840, 'A', 1);
  // The table is full, so this code still has 12 bits. It is a literal, so it keeps its meaning in
  // the fresh table, and the codes after it are back to 9 bits.
  codes.push_back({'B', 12});
  codes.push_back({'C', 9});
  codes.push_back({257, 9});
  DecodeResult r = decodeWithFilters(packCodes(codes), "LZWDecode");
  EXPECT_EQ(r.data, std::string(3840, 'A') + "BC");
  EXPECT_EQ(r.messages, Messages{"Bad LZW stream - expected clear-table code"});
}

// A length byte n below 128 copies the next n + 1 bytes, one above 128 repeats the next byte 257 -
// n times (0xFE gives three), and 128 ends the data. Bytes missing at the end of the source come
// out as 0xFF. The literals are split because a hex escape would otherwise swallow a following "a"
// or "b", and the s suffix keeps their NUL bytes.
TEST(RunLengthStream, Cases) {
  runCases({
      {"literal and repeat runs",
       "RunLengthDecode",
       "\x02"
       "abc\xfex\x80"s,
       "abcxxx",
       {}},
      {"end marker stops",
       "RL",
       "\x00"
       "a\x80\x00"
       "b"s,
       "a",
       {}},
      {"end of source",
       "RL",
       "\x01"
       "ab"s,
       "ab",
       {}},
      {"missing bytes inside a run",
       "RL",
       "\x03"
       "ab"s,
       "ab\xff\xff",
       {}},
      {"missing repeated byte", "RL", "\xfd"s, "\xff\xff\xff\xff", {}},
  });
}

TEST(BasicDecoders, FilterTextsAndBinaryData) {
  std::string empty;
  // Every filter gets a new, empty source. The test deletes only the filters, never the sources.
  auto source = [&] {
    PdfObject none;
    none.initNull();
    return new MemStream(empty.data(), 0, 0, &none);
  };
  struct Row {
    Stream *stream;
    const char *text;
    bool binary;
  } rows[] = {
      {new ASCIIHexStream(source()), "/ASCIIHexDecode filter\n", false},
      {new ASCII85Stream(source()), "/ASCII85Decode filter\n", false},
      {new LZWStream(source(), 1, 1, 1, 8, 1), "<< >> /LZWDecode filter\n", true},
      {new LZWStream(source(), 1, 1, 1, 8, 0), "<< /EarlyChange 0 >> /LZWDecode filter\n", true},
      {new RunLengthStream(source()), "/RunLengthDecode filter\n", true},
  };
  for (Row &row : rows) {
    SCOPED_TRACE(row.text);
    // Level 1 has no text for these filters; level 2 returns a new string, starting with the given
    // indent, that the caller must delete.
    EXPECT_EQ(row.stream->psFilterText(1, "  "), nullptr);
    ByteString *text = row.stream->psFilterText(2, "  ");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->chars()), std::string("  ") + row.text);
    delete text;
    EXPECT_EQ(row.stream->isBinaryData(false), row.binary);
    delete row.stream;
  }
  // With a row predictor (12) the LZW filter gives no text even at level 2.
  LZWStream predicted(source(), 12, 4, 1, 8, 1);
  EXPECT_EQ(predicted.psFilterText(2, ""), nullptr);
}

} // namespace
