// The compact font converters: Type 1 number encoding, eexec, charstring translation (read back
// with t1utils' t1disasm), and the Type 1, CIDFontType 0 and Type 0 layouts.
// check_font_conversions.py compares the outlines of the same outputs with fontTools'.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/EexecWriter.h"
#include "fonts/FoFiType1C.h"
#include "fonts/support/FontTestUtil.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/CommaLocale.h"

namespace {

using namespace fonttest;

// Used by disassembled(), which reports a failure if the program can't be run.
const char kT1disasm[] = "/usr/bin/t1disasm";
// The trailer of a Type 1 font: 8 lines of 64 zeros, then cleartomark, 8 * 65 + 12 = 532 bytes.
// privatePart relies on this exact size to find the end of the encrypted part.
const std::string kZeroLines = [] {
  std::string s;
  for (int i = 0; i < 8; ++i) {
    s += std::string(64, '0') + "\n";
  }
  return s + "cleartomark\n";
}();

// An empty result means that the value has no encoding in the requested form.
Bytes numberBytes(double v, bool real) {
  std::string out;
  FoFiType1C::encodeType1Number(v, real, &out);
  return out;
}

Bytes bytes(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) {
    b += static_cast<char>(v);
  }
  return b;
}

// Everything but hex digits is skipped, so line breaks and a closing ">" do no harm. An odd last
// digit is dropped.
Bytes fromHex(const std::string &text) {
  std::string digits;
  for (char c : text) {
    // The cast is needed because isxdigit is undefined for negative char values.
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += c;
    }
  }
  Bytes out;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  }
  return out;
}

// The decrypted private part of a Type 1 font (without the four lead bytes), hex or raw.
Bytes privatePart(const Bytes &font) {
  const std::string marker = "currentfile eexec\n";
  const size_t start = font.find(marker);
  // An empty result tells the caller that there is no encrypted part, or that the text is too
  // short to hold the trailer.
  if (start == std::string::npos || font.size() < kZeroLines.size()) {
    return Bytes();
  }
  // The body lies between the marker and the trailer, so the font passed in must end exactly with
  // kZeroLines.
  Bytes body =
      font.substr(start + marker.size(), font.size() - kZeroLines.size() - start - marker.size());
  // Tells the two forms apart by content: the hex form has only capital hex digits and line
  // breaks, which encrypted raw bytes of this length will hardly match.
  if (body.find_first_not_of("0123456789ABCDEF\n") == std::string::npos) {
    body = fromHex(body);
  }
  // 55665 is the starting key of the Type 1 format for eexec; charstrings use 4330.
  return type1Decrypt(body, 55665).substr(4);
}

// The decrypted charstrings of a private part, by glyph name (lead bytes kept).
std::map<std::string, Bytes> charstrings(const Bytes &priv) {
  std::map<std::string, Bytes> out;
  // Starts behind the header of the dictionary, so "/CharStrings" itself isn't read as a glyph
  // name. If it is missing, the position becomes npos and the map stays empty.
  size_t pos = priv.find("dict dup begin\n", priv.find("/CharStrings"));
  while (pos != std::string::npos && (pos = priv.find('/', pos)) != std::string::npos) {
    const size_t blank = priv.find(' ', pos);
    const size_t rd = priv.find(" RD ", blank);
    // The way the loop normally ends: after the last glyph comes "/FontName get", which no " RD "
    // follows.
    if (blank == std::string::npos || rd == std::string::npos) {
      break;
    }
    // An entry reads "/hmove 11 RD ", followed by 11 encrypted bytes.
    const size_t len = std::stoul(priv.substr(blank + 1, rd - blank - 1));
    out[priv.substr(pos + 1, blank - pos - 1)] = type1Decrypt(priv.substr(rd + 4, len), 4330);
    // Jumps over the data by its length, because binary bytes may happen to contain "/" or " RD ".
    pos = rd + 4 + len;
  }
  return out;
}

// t1disasm's lines for each glyph of a Type 1 font, without the tab that starts them.
std::map<std::string, std::vector<std::string>> disassembled(const Bytes &font) {
  TempDir dir;
  const std::string path = dir.write("font.pfa", font);
  std::string text;
  // A non-fatal check, since gtest's fatal ones can't be used in a function that returns a value.
  EXPECT_EQ(runProgram({kT1disasm, path}, &text, 60), 0) << "t1disasm (package t1utils)";
  std::map<std::string, std::vector<std::string>> glyphs;
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> *current = nullptr;
  while (std::getline(in, line)) {
    if (line.size() > 3 && line[0] == '/' && line.compare(line.size() - 2, 2, " {") == 0) {
      // "/hmove {" has 8 characters, so taking 5 from position 1 gives "hmove". The pointer stays
      // valid as glyphs are added, because a std::map doesn't move its elements.
      current = &glyphs[line.substr(1, line.size() - 3)];
    } else if (current && line.rfind("\t} ", 0) == 0) {
      // The closing line starts with a tab too, so it has to be tested before the branch that
      // collects instructions.
      current = nullptr;
    } else if (current && !line.empty() && line[0] == '\t') {
      current->push_back(line.substr(1));
    }
  }
  return glyphs;
}

Bytes type1Of(FoFiType1C *font, bool hex, const char *const *encoding = nullptr) {
  // The writer delivers its output in pieces through the callback; written() joins them into one
  // byte string.
  return written([&](FoFiOutputFunc f, void *s) { font->writeType1Font(encoding, hex, f, s); });
}

// A CID-keyed font of `cids` glyphs, glyph g having CID g.
Bytes cidFont(int cids) {
  CffBuilder b;
  b.cidKeyed = true;
  b.glyphs = cids;
  if (cids > 1) {
    // A charset of format 2 with a single range: it starts at CID 1 and has cids - 2 more after
    // it, so 5 glyphs give CIDs 1 to 4. Glyph 0 is implied, and a font with only that glyph needs
    // no range.
    b.charset = u8(2) + u16(1) + u16(cids - 2);
  }
  return b.build();
}

TEST(EncodeType1Number, IntegersAndRealsInTheirShortestForms) {
  const double inf = std::numeric_limits<double>::infinity();
  // Small integers take one byte, v + 139. Up to 1131 they take two: 1131 - 108 = 1023 gives 247 +
  // 3 and 255. Larger ones are 255 and four bytes. A real is written as a division by 256, so 0.5
  // becomes 128 256 div, with 12 12 as the operator. Reals outside the 16-bit range, such as
  // 40000, give no bytes.
  const struct {
    double value;
    bool real;
    Bytes expected;
  } cases[] = {
      {0, false, bytes({139})},
      {107, false, bytes({246})},
      {-107, false, bytes({32})},
      {108, false, bytes({247, 0})},
      {1131, false, bytes({250, 255})},
      {-108, false, bytes({251, 0})},
      {-1131, false, bytes({254, 255})},
      {1132, false, bytes({255, 0, 0, 4, 108})},
      {-1132, false, bytes({255, 255, 255, 251, 148})},
      {12.9, false, bytes({151})},                         // truncated
      {1e12, false, bytes({255, 0x7f, 0xff, 0xff, 0xff})}, // clamped to the int range
      {0.5, true, bytes({255, 0, 0, 0, 128, 255, 0, 0, 1, 0, 12, 12})},
      {-0.75, true, bytes({255, 255, 255, 255, 64, 255, 0, 0, 1, 0, 12, 12})},
      {40000, true, Bytes()},
      {-32769, true, Bytes()},
      {inf, true, bytes({139})}, // not finite: 0
      {std::nan(""), false, bytes({139})},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(numberBytes(c.value, c.real), c.expected) << c.value << (c.real ? " real" : "");
  }
}

TEST(EexecWriter, EncryptsInHexLinesOrRawBytes) {
  // The four lead bytes that precede the private text. With the starting key they encrypt to
  // 5AA4F712, which is also how the encrypted part of the fonts below begins.
  const Bytes lead = bytes({0x83, 0xca, 0x73, 0xd5});
  std::string hex;
  EexecWriter h(appendOutput, &hex, true);
  h.writeBytes(lead.data(), lead.size());
  EXPECT_EQ(hex, "5AA4F712");
  // Eight digits leave the line unfinished, so a caller would still have to end it.
  EXPECT_TRUE(h.lineOpen());
  // 28 characters make 56 digits, which with the first 8 fill a line of 64. The line break follows
  // at once, without waiting for more data.
  h.write("0123456789012345678901234567");
  EXPECT_EQ(hex.size(), 64u + 1);
  EXPECT_EQ(hex.back(), '\n');
  EXPECT_FALSE(h.lineOpen());

  std::string raw;
  EexecWriter r(appendOutput, &raw, false);
  r.writeBytes(lead.data(), lead.size());
  r.write("0123456789012345678901234567");
  // The cipher is the same in both forms; only the notation differs.
  EXPECT_EQ(raw, fromHex(hex));
  // Decrypting in one run works only if the cipher state carries over from one write call to the
  // next.
  EXPECT_EQ(type1Decrypt(raw, 55665), lead + "0123456789012345678901234567");
}

class CharstringCases : public testing::Test {
protected:
  void SetUp() override {
    font = parseWith<FoFiType1C>(readFile(fixturePath("charstring-cases.cff")));
    // A fatal failure in SetUp keeps the test body from running with a null font.
    ASSERT_TRUE(font);
  }
  Parsed<FoFiType1C> font;
};

TEST_F(CharstringCases, WidthAndMoveDecryptToTheExpectedBytes) {
  // "100 50 hmoveto endchar" with nominalWidthX 500.
  const auto glyphs = charstrings(privatePart(type1Of(font.get(), false)));
  // Fatal, because at() below would throw for a missing glyph.
  ASSERT_EQ(glyphs.count("hmove"), 1u);
  // After four lead bytes come 139 for side bearing 0, then 248 236 for the width: 256 + 236 + 108
  // = 600, the 100 in the glyph plus the nominal 500. 13 is hsbw, 189 is 50, 22 is hmoveto and 14
  // is endchar.
  EXPECT_EQ(glyphs.at("hmove"), bytes({73, 58, 147, 134, 139, 248, 236, 13, 189, 22, 14}));
}

TEST_F(CharstringCases, TranslationsReadBackWithT1disasm) {
  // The time is taken before t1disasm runs, so only the conversion counts.
  const auto start = std::chrono::steady_clock::now();
  const Bytes out = type1Of(font.get(), true);
  // The self-calling subroutine and the one hundred calling each other twenty times end at once.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  const auto glyphs = disassembled(out);
  using Lines = std::vector<std::string>;
  // The whole map is compared, so an extra or missing glyph fails as well. In seac the first 0 is
  // added by the translation as the side bearing; 10 20 65 194 are the four operands of endchar.
  // The width of ghost is 600 plus the nominal 500.
  const std::map<std::string, Lines> expected = {
      {".notdef", {"0 250 hsbw", "endchar"}},
      {"hmove", {"0 600 hsbw", "50 hmoveto", "endchar"}},
      // endchar with four operands is seac.
      {"seac", {"0 250 hsbw", "0 10 20 65 194 seac"}},
      // An open path is closed before a move and before endchar.
      {"open",
       {"0 250 hsbw", "10 10 rmoveto", "100 0 rlineto", "0 100 rlineto", "closepath",
        "50 50 rmoveto", "10 0 rlineto", "closepath", "endchar"}},
      // hintmask after three stem pairs skips one byte, after nine two.
      {"mask3",
       {"0 250 hsbw", "0 10 hstem", "30 10 hstem", "80 10 hstem", "10 20 rmoveto", "30 0 rlineto",
        "closepath", "endchar"}},
      {"mask9", {"0 250 hsbw", "10 20 rmoveto", "30 0 rlineto", "closepath", "endchar"}},
      // A width before the stems, and a negative stem written from its other edge.
      {"ghost", {"0 1100 hsbw", "30 20 hstem", "10 10 rmoveto", "endchar"}},
      // Seven operands to rrcurveto give one curve, eleven to flex nothing.
      {"short", {"0 250 hsbw", "0 0 rmoveto", "1 2 3 4 5 6 rrcurveto", "closepath", "endchar"}},
      {"selfcall", {"0 250 hsbw", "10 20 rmoveto", "30 0 rlineto", "closepath", "endchar"}},
  };
  EXPECT_EQ(glyphs, expected);
}

TEST_F(CharstringCases, Type1LayoutAndTrailer) {
  const Bytes hex = type1Of(font.get(), true);
  // rfind with position 0 can match only at the very start, so this is a prefix test; later tests
  // use it in the same way.
  EXPECT_EQ(hex.rfind("%!FontType1-1.0: CharstringCases\n"
                      "12 dict begin\n"
                      "/FontInfo 10 dict dup begin\n"
                      "/Notice (Test \\(fixture\\) \\\\ font) readonly def\n"
                      "/FullName (CharstringCases Regular) readonly def\n"
                      "/isFixedPitch false def\n"
                      "/ItalicAngle 0 def\n"
                      "/UnderlinePosition -100 def\n"
                      "/UnderlineThickness 50 def\n"
                      "end readonly def\n"
                      "/FontName /CharstringCases def\n"
                      "/PaintType 0 def\n"
                      "/FontType 1 def\n"
                      "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n",
                      0),
            0u);
  EXPECT_NE(hex.find("/StrokeWidth 0 def\n/Encoding StandardEncoding def\ncurrentdict end\n"
                     "currentfile eexec\n5AA4F712"),
            std::string::npos);
  // The hexadecimal part ends its last line before the zeros.
  ASSERT_GT(hex.size(), kZeroLines.size() + 1);
  // Takes one byte more than the trailer, to include the line break in front of it.
  EXPECT_EQ(hex.substr(hex.size() - kZeroLines.size() - 1), "\n" + kZeroLines);

  const Bytes priv = privatePart(hex);
  EXPECT_EQ(priv.rfind("dup /Private 32 dict dup begin\n"
                       "/RD {string currentfile exch readstring pop} executeonly def\n"
                       "/ND {noaccess def} executeonly def\n"
                       "/NP {noaccess put} executeonly def\n"
                       "/MinFeature {16 16} def\n"
                       "/password 5839 def\n"
                       "2 index /CharStrings 10 dict dup begin\n",
                       0),
            0u);
  // Begins with the " ND" that ends the last charstring, so nothing can stand between the glyphs
  // and the closing lines.
  const std::string closing = " ND\nend\nend\nreadonly put\nnoaccess put\n"
                              "dup /FontName get exch definefont pop\nmark currentfile closefile\n";
  ASSERT_GT(priv.size(), closing.size());
  EXPECT_EQ(priv.substr(priv.size() - closing.size()), closing);
  // The raw form carries the same private part.
  EXPECT_EQ(privatePart(type1Of(font.get(), false)), priv);
}

TEST_F(CharstringCases, NewEncodingNamesAreEscaped) {
  // One slot for each code from 0 to 255. Null slots get no line of their own in the output, as
  // the loop written first has already set them to .notdef.
  std::vector<const char *> names(256, nullptr);
  names[65] = "hmove";
  names[66] = "a b";
  const Bytes out = type1Of(font.get(), false, names.data());
  EXPECT_NE(out.find("/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                     "dup 65 /hmove put\ndup 66 /a#20b put\nreadonly def\n"),
            std::string::npos);
}

TEST(CffWriter, FontTextNeverBecomesCode) {
  CffBuilder b;
  b.name = "1 x";
  // version "1.0\n(", Notice "a) pop (" and a control byte.
  b.strings = {"1.0\n(", "a) pop (\x01"};
  // Strings of the font itself are numbered from 391, after the standard ones. So 391 is the first
  // entry of b.strings, used as the version (operator 0), and 392 the second, used as the Notice
  // (operator 1).
  b.topDictPrefix = cffInt(391) + cffOp(0) + cffInt(392) + cffOp(1);
  b.predefinedEncoding = 0;
  Parsed<FoFiType1C> font = parseWith<FoFiType1C>(b.build());
  ASSERT_TRUE(font);
  const Bytes out = type1Of(font.get(), true);
  // The line break in the version becomes a blank; otherwise it would end the comment line, and
  // the rest would be read as PostScript. The name gets an "f" in front of its digit, and its
  // blank becomes #20.
  EXPECT_EQ(out.rfind("%!FontType1-1.0: f1#20x1.0 (\n", 0), 0u);
  // Inside a string, the line break turns into \012 and the parenthesis gets a backslash, so the
  // string can't end early.
  EXPECT_NE(out.find("/version (1.0\\012\\() readonly def\n"), std::string::npos);
  EXPECT_NE(out.find("/Notice (a\\) pop \\(\\001) readonly def\n"), std::string::npos);
  EXPECT_NE(out.find("/FontName /f1#20x def\n"), std::string::npos);
}

TEST(CffWriter, SyntheticFontGetsAnEmptyEncodingArray) {
  CffBuilder b;
  b.synthetic = true;
  Parsed<FoFiType1C> font = parseWith<FoFiType1C>(b.build());
  ASSERT_TRUE(font);
  // Without an encoding in the font and with none passed in, the writer has to produce an array
  // that is .notdef throughout.
  ASSERT_EQ(font->builtinEncoding(), nullptr);
  EXPECT_NE(type1Of(font.get(), true)
                .find("/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                      "readonly def\ncurrentdict end\n"),
            std::string::npos);
}

TEST(CffWriter, PrivateEntriesWhateverTheLocale) {
  Parsed<FoFiType1C> font = parseWith<FoFiType1C>(readFile(fixturePath("operators.cff")));
  ASSERT_TRUE(font);
  // Set after parsing, so that only the writing runs under it. Fractions such as 0.05 and 45.5
  // must keep their point, since a comma isn't valid in a PostScript number.
  const CommaLocale comma;
  const Bytes priv = privatePart(type1Of(font.get(), true));
  EXPECT_NE(priv.find("/password 5839 def\n"
                      "/BlueValues [-12 0 500 512] def\n"
                      "/BlueScale 0.05 def\n"
                      "/StdHW [40] def\n"
                      "/StemSnapH [40 45.5] def\n"
                      "/ForceBold true def\n"
                      "/LanguageGroup 1 def\n"
                      "2 index /CharStrings 16 dict dup begin\n"),
            std::string::npos);
}

TEST(CffWriter, CidFontMapAndStartData) {
  Parsed<FoFiType1C> font = parseWith<FoFiType1C>(cidFont(5));
  ASSERT_TRUE(font);
  const Bytes out =
      written([&](FoFiOutputFunc f, void *s) { font->writeCidType0Font("C F", f, s); });
  // A map entry has one byte for the font dictionary and one for the offset. Six entries take 12
  // bytes, so the first charstring starts at 0x0c and each next one 8 further on. The sixth entry,
  // 0x34 = 52, marks the end of the last charstring and equals the length given to StartData.
  EXPECT_EQ(out.rfind("/CIDInit /ProcSet findresource begin\n"
                      "20 dict begin\n"
                      "/CIDFontName /C#20F def\n"
                      "/CIDFontType 0 def\n"
                      "/CIDSystemInfo 3 dict dup begin\n"
                      "  /Registry (Adobe) def\n"
                      "  /Ordering (Identity) def\n"
                      "  /Supplement 0 def\n"
                      "end def\n"
                      "/FontMatrix [0.001 0 0 0.001 0 0] def\n"
                      "/FontBBox [0 0 0 0] def\n"
                      "/FontInfo 1 dict dup begin\n"
                      "  /FSType 8 def\n"
                      "end def\n"
                      "/CIDCount 5 def\n"
                      "/FDBytes 1 def\n"
                      "/GDBytes 1 def\n"
                      "/CIDMapOffset 0 def\n"
                      "/FDArray 1 array\n"
                      "dup 0 10 dict begin\n"
                      "/FontType 1 def\n"
                      "/FontMatrix [1 0 0 1 0 0] def\n"
                      "/PaintType 0 def\n"
                      "/Private 32 dict begin\n"
                      "currentdict end def\n"
                      "currentdict end put\n"
                      "def\n"
                      // Six map entries of 2 bytes and five charstrings of 8 bytes.
                      "(Hex) 52 StartData\n"
                      "000c0014001c0024002c0034\n",
                      0),
            0u);
  // Skips the last map entry and its line break, 5 characters.
  const size_t data = out.find("0034\n") + 5;
  const Bytes charstringHex = out.substr(data);
  // 5 charstrings of 8 bytes make 80 digits: a full line of 64 and its break, then 16 digits, ">"
  // and a line break.
  ASSERT_EQ(charstringHex.size(), 64u + 1 + 16 + 2);
  EXPECT_EQ(charstringHex[64], '\n');
  EXPECT_EQ(charstringHex.substr(charstringHex.size() - 2), ">\n");
  const Bytes cs = fromHex(charstringHex);
  // Each charstring is encrypted on its own from the starting key, so every slice of 8 bytes
  // decrypts separately.
  for (int i = 0; i < 5; ++i) {
    // "endchar" with the default width 0.
    EXPECT_EQ(type1Decrypt(cs.substr(8 * i, 8), 4330), bytes({73, 58, 147, 134, 139, 139, 13, 14}));
  }
}

// The size that decides counts 5 bytes for each map entry, though the entries may be written
// shorter, and 8 for each charstring. The totals are 70, 525 and 117005, which need offsets of 1,
// 2 and 3 bytes.
TEST(CffWriter, GlyphDataBytesFollowTheSizeOfMapAndCharstrings) {
  const struct {
    int cids;
    const char *gdBytes;
  } cases[] = {
      {5, "/GDBytes 1 def\n"},    // (5 + 1) * 5 + 40 < 256
      {40, "/GDBytes 2 def\n"},   // 41 * 5 + 320
      {9000, "/GDBytes 3 def\n"}, // 9001 * 5 + 72000 >= 65536
  };
  for (const auto &c : cases) {
    Parsed<FoFiType1C> font = parseWith<FoFiType1C>(cidFont(c.cids));
    ASSERT_TRUE(font);
    const Bytes out =
        written([&](FoFiOutputFunc f, void *s) { font->writeCidType0Font("C", f, s); });
    EXPECT_NE(out.find(c.gdBytes), std::string::npos) << c.cids;
  }
}

TEST(CffWriter, CidFontOfTwoFontDictionaries) {
  Parsed<FoFiType1C> font = parseWith<FoFiType1C>(readFile(fixturePath("cid-two-fds.cff")));
  ASSERT_TRUE(font);
  const Bytes out = written([&](FoFiOutputFunc f, void *s) { font->writeCidType0Font("C", f, s); });
  // These differ from the Adobe, Identity and 0 of the small test font, so fixed text in the
  // writer would not pass.
  EXPECT_NE(out.find("  /Registry (Quendra) def\n  /Ordering (Test) def\n  /Supplement 3 def\n"),
            std::string::npos);
  EXPECT_NE(out.find("/CIDCount 598 def\n"), std::string::npos);
  EXPECT_NE(out.find("/FDArray 2 array\ndup 0 10 dict begin\n"), std::string::npos);
  EXPECT_NE(out.find("/Private 32 dict begin\n/BlueValues [-10 0 510 520] def\n"),
            std::string::npos);
}

TEST(CffWriter, Type0OfThreeHundredCids) {
  // A base font holds 256 codes, so 300 CIDs need two: N_00 for 0 to 255 and N_01 for the
  // remaining 44, codes 0 to 0x2b.
  Parsed<FoFiType1C> font = parseWith<FoFiType1C>(cidFont(300));
  ASSERT_TRUE(font);
  const Bytes out = written([&](FoFiOutputFunc f, void *s) { font->writeType0Font("N", f, s); });
  EXPECT_EQ(out.rfind("16 dict begin\n/FontName /N_00 def\n/FontType 1 def\n"
                      "/FontMatrix [0.001 0 0 0.001 0 0] def\n/FontBBox [0 0 0 0] def\n"
                      "/PaintType 0 def\n/Encoding 256 array\ndup 0 /c00 put\n",
                      0),
            0u);
  const size_t second = out.find("16 dict begin\n/FontName /N_01 def\n");
  ASSERT_NE(second, std::string::npos);
  // Searching from the second font on keeps text of the first from matching.
  EXPECT_NE(out.find("dup 43 /c2b put\n44 1 255 { 1 index exch /.notdef put } for\n"
                     "readonly def\ncurrentdict end\ncurrentfile eexec\n",
                     second),
            std::string::npos);
  // The added 12 is the length of "cleartomark" and its line break. The slice must stop right
  // there, because privatePart measures the trailer from the end of its input.
  const size_t end = out.find("cleartomark\n", second) + 12;
  const auto glyphs = charstrings(privatePart(out.substr(second, end - second)));
  EXPECT_EQ(glyphs.size(), 45u); // .notdef and c00 to c2b
  EXPECT_EQ(glyphs.count("c2b"), 1u);
  // The Type 0 font comes last, since it fetches the base fonts by name and they must be defined
  // by then. The high byte of a code selects the base font and the low byte the glyph: CID 299 is
  // 0x012b, so it is c2b in N_01.
  EXPECT_EQ(out.substr(end), "16 dict begin\n/FontName /N def\n/FontType 0 def\n"
                             "/FontMatrix [1 0 0 1 0 0] def\n/FMapType 2 def\n"
                             "/Encoding [\n0\n1\n] def\n"
                             "/FDepVector [\n/N_00 findfont\n/N_01 findfont\n] def\n"
                             "FontName currentdict end definefont pop\n");
}

} // namespace
