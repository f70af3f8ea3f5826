// Fax decoding of hand-made bit strings: the code words are those of ITU-T T.4 and T.6, the
// expected rows follow from the runs they code.
#include "codecs/CCITTFaxStream.h"
#include "pdf/ByteString.h"
#include "support/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bits written as '0' and '1' (other characters ignored), packed most significant bit
// first, the last byte padded with 0.
std::string bits(const std::string &text) {
  std::string out;
  int n = 0, byte = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    byte = (byte << 1) | (c - '0');
    if (++n == 8) {
      out.push_back(static_cast<char>(byte));
      n = byte = 0;
    }
  }
  if (n) out.push_back(static_cast<char>(byte << (8 - n)));
  return out;
}

std::string hex(const std::string &data) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : data) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

const std::string kEol = "000000000001";

struct FaxCase {
  const char *name;
  std::string params;
  std::string input;    // bit text
  std::string expected; // hex
  std::vector<std::string> messages;
};

TEST(CCITTFaxStream, DecodesHandMadeRows) {
  const std::vector<FaxCase> cases = {
      // one-dimensional make-up 1728 and terminating 0: a white row of 1728 pixels
      {"white row", "-", "010011011 00110101", repeat("FF", 216), {}},
      // white 3, black 2, white 5: two bytes, the last six bits 0 (1 with BlackIs1)
      {"columns 10", "{Columns 10}", "1000 11 1100", "E7C0", {}},
      {"columns 10 BlackIs1", "{Columns 10 BlackIs1 true}", "1000 11 1100", "183F", {}},
      // columns below 1 behave as 1: white 1
      {"columns 0", "{Columns 0}", "000111", "80", {}},
      {"columns -5", "{Columns -5}", "000111", "80", {}},
      // T.6: horizontal (white 3, black 2) and V0; V0 V0 V0; VR1 V0 V0; then EOFB
      {"two-dimensional rows with EOFB",
       "{K -1 Columns 16}",
       "001 1000 11 1  111  011 1 1" + kEol + kEol + "1111",
       "E7FFE7FFF7FF",
       {}},
      // EndOfBlock false stops after Rows rows although more rows follow
      {"rows 2 without end of block",
       "{K -1 Columns 16 EndOfBlock false Rows 2}",
       "11111",
       "FFFFFFFF",
       {}},
      // a white run of 1728 + 2: cut back to 1728 columns
      {"wrong length",
       "-",
       "010011011 0111",
       repeat("FF", 216),
       {"CCITTFax row is wrong length (1730)"}},
      // rows aligned to bytes, no end-of-line codes
      {"byte aligned",
       "{Columns 4 EncodedByteAlign true EndOfBlock false Rows 2}",
       "1011 0000 0111 11 00",
       "F0C0",
       {}},
      // a row, then a code no mode has: the image ends after the first row
      {"bad two-dimensional code",
       "{K -1 Columns 16}",
       "1 0000001",
       "FFFF",
       {"Bad two dim code (0001) in CCITTFax stream"}},
      // twelve bits that are no white code: one bit is dropped and the run is 1
      {"bad white code",
       "{Columns 1 EndOfBlock false Rows 1}",
       "000000001111",
       "80",
       {"Bad white code (000f) in CCITTFax stream"}},
      {"bad black code",
       "{Columns 2}",
       "000111 0000000000000",
       "80",
       {"Bad black code (0000) in CCITTFax stream"}},
      {"bad black code, growing lengths",
       "{Columns 2 EndOfBlock false Rows 1}",
       "000111 0000000000000",
       "80",
       {"Bad black code (0000) in CCITTFax stream"}},
      // six end-of-line codes end the image; the row after them is not read
      {"RTC", "{Columns 4}", "1011" + repeat(kEol, 6) + "1011", "F0", {}},
      {"bad RTC", "{Columns 4}", "1011" + repeat(kEol, 2) + repeat("111111111111", 4), "F0",
       std::vector<std::string>(4, "Bad RTC code in CCITTFax stream")},
      // mixed mode: each end-of-line is followed by a tag bit (1: one-dimensional row)
      {"RTC with tag bits", "{K 2 Columns 4}", kEol + "1 1011" + repeat(kEol + "1", 6), "F0", {}},
      // T.4 two-dimensional row after a one-dimensional one (tag bit 0): VR1 V0
      {"mixed rows",
       "{K 2 Columns 8 EndOfLine true}",
       kEol + "1 0111 11 1011" + kEol + "0 011 1 1" + repeat(kEol + "1", 6),
       "CFEF",
       {}},
      // a damaged row (white 2, black 3 in 4 columns), garbage, then the next end-of-line
      {"resynchronisation",
       "{Columns 4 EndOfLine true}",
       kEol + "1011" + kEol + "0111 10 1111" + kEol + "1011",
       "F0C0F0",
       {"CCITTFax row is wrong length (5)"}},
  };
  for (const FaxCase &c : cases) {
    SCOPED_TRACE(c.name);
    DecodeResult r = decodeWithFilters(bits(c.input), "CCITTFaxDecode", c.params);
    EXPECT_EQ(hex(r.data), c.expected);
    EXPECT_EQ(r.messages, c.messages);
  }
}

TEST(CCITTFaxStream, PeekGivesTheNextByteUntilItIsRead) {
  std::string data = bits("001 1000 11 1  111  011 1 1" + kEol + kEol);
  PdfObject dict;
  dict.initNull();
  CCITTFaxStream fax(new MemStream(data.data(), 0, static_cast<unsigned>(data.size()), &dict), -1,
                     false, false, 16, 0, true, false);
  fax.rewind();
  std::string out;
  for (;;) {
    int first = fax.peekByte();
    EXPECT_EQ(fax.peekByte(), first);
    int c = fax.readByte();
    ASSERT_EQ(c, first);
    if (c < 0) break;
    out.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(hex(out), "E7FFE7FFF7FF");
  EXPECT_EQ(fax.readByte(), -1);
  // a rewind starts over
  fax.rewind();
  EXPECT_EQ(fax.readByte(), 0xE7);
}

TEST(CCITTFaxStream, BitInput) {
  std::string data = "\xA5\x0F";
  PdfObject dict;
  dict.initNull();
  CCITTFaxStream fax(new MemStream(data.data(), 0, 2, &dict), 0, false, false, 8, 0, true, false);
  EXPECT_EQ(fax.peekBits(4), 0xA);
  EXPECT_EQ(fax.peekBits(12), 0xA50);
  EXPECT_EQ(fax.peekBits(16), 0xA50F);
  fax.dropBits(12);
  // past the end the missing low bits are 0
  EXPECT_EQ(fax.peekBits(8), 0xF0);
  fax.dropBits(20); // never below zero
  EXPECT_EQ(fax.peekBits(1), -1);
}

TEST(CCITTFaxStream, PostScriptFilterText) {
  struct Case {
    int k;
    bool eol, align;
    int columns, rows;
    bool eob, black;
    int level;
    const char *expected; // null: no text
  };
  const Case cases[] = {
      {-1, false, false, 2560, 0, true, false, 2,
       "  << /K -1 /Columns 2560 >> /CCITTFaxDecode filter\n"},
      {0, false, false, 1728, 0, true, false, 4, "  << /Columns 1728 >> /CCITTFaxDecode filter\n"},
      {4, true, true, 100, 7, false, true, 5,
       "  << /K 4 /EndOfLine true /EncodedByteAlign true /Columns 100 /Rows 7 /EndOfBlock false "
       "/BlackIs1 true >> /CCITTFaxDecode filter\n"},
      {-1, false, false, 2560, 0, true, false, 0, nullptr}, // PostScript level 1
      {-1, false, false, 2560, 0, true, false, 1, nullptr}, // level 1 separable
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    char byte = 0;
    PdfObject dict;
    dict.initNull();
    CCITTFaxStream fax(new MemStream(&byte, 0, 0, &dict), c.k, c.eol, c.align, c.columns, c.rows,
                       c.eob, c.black);
    ByteString *text = fax.psFilterText(c.level, "  ");
    if (!c.expected) {
      EXPECT_EQ(text, nullptr);
      continue;
    }
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->chars(), static_cast<size_t>(text->length())), c.expected);
    delete text;
  }
}

} // namespace
