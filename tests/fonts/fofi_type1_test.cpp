/*
 * Checks how FoFiType1 reads the clear-text header of a Type 1 font: the font name, the built-in
 * encoding, the stepping from line to line and the rewriting of the encoding. Fixture files are
 * compared with expected tables, while the other tests pass short header texts, most of them
 * through parse. Names are compared through nameOf, which gives a missing entry a printable form.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fonts/FoFiType1.h"
#include "fonts/FontEncodings.h"
#include "fonts/support/FontTestUtil.h"

using namespace fonttest;

namespace {

Parsed<FoFiType1> parse(const Bytes &bytes) {
  return parseWith<FoFiType1>(bytes);
}

// A null table and a null entry both give "(null)", so a test that must tell them apart asserts
// the table first.
std::string nameOf(const char *const *enc, int code) {
  return enc && enc[code] ? enc[code] : "(null)";
}

std::string withLineEnds(const std::string &text, const std::string &eol) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += eol;
    } else {
      out += c;
    }
  }
  return out;
}

// Each line must bring its own '\n'; nothing is added between the copies.
void appendLines(std::string *out, int n, const char *line) {
  for (int i = 0; i < n; ++i) {
    *out += line;
  }
}

} // namespace

TEST(FoFiType1, FixturesMatchFontTools) {
  for (const char *file : {"nimbussans-header.pfa", "d050000l-header.pfa"}) {
    SCOPED_TRACE(file);
    std::unique_ptr<FoFiType1> ff(FoFiType1::fromFile(fixturePath(file).c_str()));
    ASSERT_TRUE(ff);
    const char *const *enc = ff->builtinEncoding();
    ASSERT_NE(enc, nullptr);
    // Codes without an "enc" row stay empty here, and the loop below then demands a null entry for
    // them.
    std::string expectedNames[256];
    for (const auto &row : expectedFor("t1", file)) {
      if (row[0] == "name") {
        ASSERT_NE(ff->fontName(), nullptr);
        EXPECT_STREQ(ff->fontName(), row[1].c_str());
      } else if (row[0] == "enc") {
        expectedNames[std::stoi(row[1])] = row[2];
      }
    }
    int named = 0;
    for (int code = 0; code < 256; ++code) {
      const std::string want = expectedNames[code].empty() ? "(null)" : expectedNames[code];
      EXPECT_EQ(nameOf(enc, code), want) << code;
      named += enc[code] != nullptr;
    }
    // Without this floor, a table without "enc" rows would agree with an encoding that names
    // nothing.
    EXPECT_GT(named, 140);
  }
  // The Standard encoding is the shared table.
  std::unique_ptr<FoFiType1> ff(FoFiType1::fromFile(fixturePath("nimbussans-header.pfa").c_str()));
  ASSERT_TRUE(ff);
  // Compares pointers, not contents: a copy of the table would fail.
  EXPECT_EQ(ff->builtinEncoding(), standardEncoding);
  EXPECT_EQ(FoFiType1::fromFile(fixturePath("no-such-file.pfa").c_str()), nullptr);
}

// The keyword counts only at the start of a line, and the first line that gives a name wins. The
// name ends at white space or at the end of the data, and a line without one does not borrow from
// the next line.
TEST(FoFiType1, FontNameLines) {
  struct Case {
    const char *text;
    const char *name;
  } cases[] = {
      {"/FontName /Times-Roman def\n", "Times-Roman"},
      {"/FontName/Foo def\n", "Foo"},
      {"/FontName\t/Tabbed\tdef\n", "Tabbed"},
      {"/FontName /AtEnd", "AtEnd"},
      {"%!PS-AdobeFont-1.0: X\n/FontName /Second def\n", "Second"},
      {"/FontName def\n/NotThis def\n", nullptr},
      {"/FontName /First def\n/FontName /Later def\n", "First"},
      {" /FontName /Indented def\n", nullptr},
      {"", nullptr},
  };
  for (const Case &c : cases) {
    auto ff = parse(c.text);
    ASSERT_TRUE(ff);
    if (c.name) {
      ASSERT_NE(ff->fontName(), nullptr) << c.text;
      EXPECT_STREQ(ff->fontName(), c.name);
    } else {
      EXPECT_EQ(ff->fontName(), nullptr) << c.text;
    }
  }
}

TEST(FoFiType1, CustomEncodingLines) {
  // "dup /zero put" has no number and lands on code 0. The "for" line names nothing, so codes
  // without an entry stay null instead of becoming ".notdef".
  const std::string text = "%!FontType1\n"
                           "/FontName /Test def\n"
                           "/Encoding 256 array\n"
                           "0 1 255 {1 index exch /.notdef put} for\n"
                           "dup 32 /space put\n"
                           "  dup\t65 /A put\n"
                           "dup 300 /x put\n"
                           "dup /zero put\n"
                           "dup 66 put\n"
                           "dup 67\n"
                           "dup 99999999999999999999999 /huge put\n"
                           "dup 255 /ydieresis put\n"
                           "dup 65 /B put\n"
                           "readonly def\n"
                           "dup 70 /F put\n"
                           "currentdict end\n";
  for (const char *eol : {"\n", "\r", "\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(eol)));
    auto ff = parse(withLineEnds(text, eol));
    const char *const *enc = ff->builtinEncoding();
    ASSERT_NE(enc, nullptr);
    EXPECT_STREQ(ff->fontName(), "Test");
    EXPECT_EQ(nameOf(enc, 32), "space");
    EXPECT_EQ(nameOf(enc, 65), "B"); // a later entry replaces an earlier one
    EXPECT_EQ(nameOf(enc, 0), "zero");
    EXPECT_EQ(nameOf(enc, 255), "ydieresis");
    // The four names are at codes 0, 32, 65 and 255; code 65 counts once although two entries set
    // it.
    int named = 0;
    for (int code = 0; code < 256; ++code) {
      named += enc[code] != nullptr;
    }
    EXPECT_EQ(named, 4); // 300, the huge code, 66 and 67 and the entry after "def" are not
  }
}

TEST(FoFiType1, StandardEncodingAndLimits) {
  {
    // The name comes after the encoding here, so the scan must go on once the encoding is found.
    auto ff = parse("/Encoding StandardEncoding def\n/FontName /After def\n");
    EXPECT_EQ(ff->builtinEncoding(), standardEncoding);
    EXPECT_STREQ(ff->fontName(), "After");
  }
  // Lines 1 to 100 are examined: the 100th line is found, the 101st is not.
  for (int before : {99, 100}) {
    std::string text;
    appendLines(&text, before, "% comment\n");
    text += "/FontName /Late def\n";
    auto ff = parse(text);
    if (before == 99) {
      EXPECT_STREQ(ff->fontName(), "Late");
    } else {
      EXPECT_EQ(ff->fontName(), nullptr);
    }
  }
  // An encoding without a closing "def" stops after 300 lines.
  {
    std::string text = "/Encoding 256 array\n";
    // With 299 fillers, the entry for 65 is the 300th line after the "array" line and is still
    // read; the entry for 66 is the 301st.
    appendLines(&text, 299, "% filler\n");
    text += "dup 65 /A put\n";
    text += "dup 66 /B put\n";
    // Keeps the entry for 66 from being the last line, which would be left out whatever the limit.
    text += "% end\n";
    auto ff = parse(text);
    const char *const *enc = ff->builtinEncoding();
    ASSERT_NE(enc, nullptr);
    EXPECT_EQ(nameOf(enc, 65), "A");
    EXPECT_EQ(nameOf(enc, 66), "(null)");
  }
  // The last line of the data is not read as an entry.
  {
    auto ff = parse("/Encoding 256 array\ndup 65 /A put\ndup 66 /B put");
    EXPECT_EQ(nameOf(ff->builtinEncoding(), 65), "A");
    EXPECT_EQ(nameOf(ff->builtinEncoding(), 66), "(null)");
  }
  // Keywords cut by the end of the data do not match.
  {
    auto ff = parse("/Encoding Standard");
    EXPECT_EQ(ff->builtinEncoding(), nullptr);
    EXPECT_EQ(ff->fontName(), nullptr);
  }
}

TEST(FoFiType1, HeaderIsScannedOnce) {
  std::string text = "/FontName /Once def\n/Encoding 256 array\ndup 65 /A put\nreadonly def\n";
  // Declared before the font, so the bytes outlive it.
  std::vector<unsigned char> bytes(text.begin(), text.end());
  std::unique_ptr<FoFiType1> ff(
      FoFiType1::fromBuffer(bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_STREQ(ff->fontName(), "Once");
  // Changing the data after the first request shows that the encoding was read then.
  const size_t at = text.find("/A put");
  // Turns "/A put" into "/Z put"; an encoding read from these bytes only now would give "Z".
  bytes[at + 1] = 'Z';
  EXPECT_EQ(nameOf(ff->builtinEncoding(), 65), "A");
  EXPECT_STREQ(ff->fontName(), "Once");
}

// The lines start at 0, 4, 7, 10 and 11: "\r\n" is one break, a lone "\r" or "\n" is one too, and
// the empty line at 10 counts. The last line has no successor and gives -1, which can be passed
// back in.
TEST(FoFiType1, NextLine) {
  auto ff = parse("ab\r\ncd\ref\n\ngh");
  EXPECT_EQ(ff->nextLine(0), 4);
  EXPECT_EQ(ff->nextLine(4), 7);
  EXPECT_EQ(ff->nextLine(7), 10);
  EXPECT_EQ(ff->nextLine(10), 11);
  EXPECT_EQ(ff->nextLine(11), -1);
  EXPECT_EQ(ff->nextLine(-1), -1);
}

namespace {
// Output callback for writeWithEncoding; the stream is the std::string to fill. It appends by
// length, so the output may come in several pieces.
void collect(void *stream, const char *data, int len) {
  static_cast<std::string *>(stream)->append(data, static_cast<size_t>(len));
}
} // namespace

TEST(FoFiType1, WriteWithEncoding) {
  // The other codes stay null and get no "dup" line in the output.
  const char *newEnc[256] = {};
  newEnc[65] = "B";
  newEnc[200] = "Zcaron";
  const std::string written = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                              "dup 65 /B put\ndup 200 /Zcaron put\nreadonly def\n";
  // The new array replaces a StandardEncoding line or an old array up to its "def" line, and the
  // text around it is kept. An array without "def" is replaced to the end of the data, and a
  // header without an encoding is copied unchanged.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/FontName /X def\n/Encoding StandardEncoding def\nrest\n",
       "/FontName /X def\n" + written + "rest\n"},
      {"head\n/Encoding 256 array\ndup 1 /a put\nreadonly def\ntail\n",
       "head\n" + written + "tail\n"},
      {"head\n/Encoding 256 array\ndup 1 /a put\n", "head\n" + written},
      {"no encoding\n", "no encoding\n"},
  };
  for (const Case &c : cases) {
    auto ff = parse(c.in);
    std::string out;
    ff->writeWithEncoding(newEnc, collect, &out);
    EXPECT_EQ(out, c.out) << c.in;
  }
}
