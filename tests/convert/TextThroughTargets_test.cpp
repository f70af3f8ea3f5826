// Text that the text layer once lost or garbled, converted to the plain-text and Word targets:
// spaces between single characters, a Type 0 font whose CMap is embedded, characters beyond
// U+FFFF, CJK text through the shipped CMaps, Type 0 fonts whose Unicode values come from
// one-byte or UTF-8 codes or from the font program, Type 0 fonts whose ToUnicode names an
// identity CMap (in every target), Type 0 fonts whose encoding CMap maps Unicode codes with
// bfchar entries (in every target), Type 3 glyphs drawn y-down, letters set apart by
// positioning alone, codes that fonts map to control characters (in every target); and the
// plain-text file's single byte-order mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/ErrorReport.h"
#include "base/Utf8Codec.h"
#include "convert/ExportWord.h"
#include "convert/support/ConversionFixtures.h"
#include "fonts/support/MapTestSupport.h"
#include "fonts/support/UnicodeCodedArial.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/PdfTestFiles.h"
#include "platform/UserDefaults.h"
#include "platform/support/PlatformTestSupport.h"

namespace {

class Delegate : public Quendra_AppDelegate {
public:
  void UpDateTabView(int) override {}
};

// The text of an RTF file, roughly: control words and braces dropped, \uN values (signed or
// not, each followed by its one-character fallback) decoded, surrogate pairs joined.
std::string rtfText(const std::string &rtf) {
  std::wstring out;
  unsigned pendingHigh = 0;
  for (size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    if (c == '{' || c == '}' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      out += static_cast<wchar_t>(static_cast<unsigned char>(c));
      ++i;
      continue;
    }
    if (i + 1 < rtf.size() && std::strchr("\\{}", rtf[i + 1])) {
      out += static_cast<wchar_t>(rtf[i + 1]);
      i += 2;
      continue;
    }
    size_t j = i + 1;
    while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) {
      ++j;
    }
    const std::string word = rtf.substr(i + 1, j - i - 1);
    size_t k = j;
    if (k < rtf.size() && rtf[k] == '-') {
      ++k;
    }
    while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k]))) {
      ++k;
    }
    const std::string number = rtf.substr(j, k - j);
    if (k < rtf.size() && rtf[k] == ' ') {
      ++k;
    }
    if (word == "u" && !number.empty()) {
      const unsigned unit = static_cast<unsigned>(std::atoi(number.c_str())) & 0xFFFF;
      if (k < rtf.size() && rtf[k] == '?') {
        ++k; // the fallback character
      }
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        pendingHigh = unit;
      } else if (unit >= 0xDC00 && unit <= 0xDFFF && pendingHigh) {
        out += static_cast<wchar_t>(0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
        pendingHigh = 0;
      } else {
        out += static_cast<wchar_t>(unit);
      }
    } else if (word == "par" || word == "line") {
      out += L'\n';
    }
    i = k;
  }
  return wideToUtf8(out);
}

class TextThroughTargetsTest : public testing::Test {
protected:
  TextThroughTargetsTest() {
    const char *old = std::getenv("XDG_DATA_HOME");
    hadData = old != nullptr;
    savedData = old ? old : "";
    ::setenv("XDG_DATA_HOME", (scratch.path + "/data").c_str(), 1);
    setCancelRequested(false);
  }
  ~TextThroughTargetsTest() override {
    if (hadData) {
      ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  // The output of `pdfBytes` in `target`, as written (for the HTML target, its first page; for
  // PowerPoint, its first slide; for Excel, one sheet per page, its shared strings and styles).
  std::string convert(const std::string &pdfBytes, int target) {
    const std::string source = scratch.write("in.pdf", pdfBytes);
    const std::string output = scratch.path + (target == kTargetText         ? "/out.txt"
                                               : target == kTargetHtml       ? "/out.html"
                                               : target == kTargetPowerPoint ? "/out.pptx"
                                               : target == kTargetExcel      ? "/out.xlsx"
                                                                             : "/out.doc");
    std::filesystem::remove(output); // an output left by an earlier case is not taken again
    EXP_WORD_PARAM param;
    std::memset(&param, 0, sizeof param);
    EXPECT_TRUE(setRequestPath(param.srcPath, source.c_str()));
    EXPECT_TRUE(setRequestPath(param.dstPath, output.c_str()));
    param.pageRange = "";
    param.targetFormat = target;
    param.excelMode = kExcelSheetPerPage;
    Delegate delegate;
    EXPECT_EQ(delegate.DllExportWord(&param), kExportOk) << delegate.failureReason();
    if (target == kTargetHtml) {
      const std::string page = readFile(scratch.path + "/out_html/page1.html");
      std::filesystem::remove_all(scratch.path + "/out_html");
      return page;
    }
    if (target == kTargetPowerPoint) {
      return zipMember(output, "ppt/slides/slide1.xml");
    }
    if (target == kTargetExcel) {
      return zipMember(output, "xl/sharedStrings.xml") + zipMember(output, "xl/styles.xml");
    }
    return readFile(output);
  }

  // A member of a zip archive as Python's zipfile reads it ("" when it cannot).
  static std::string zipMember(const std::string &archive, const std::string &name) {
    std::string text;
    runProgram({"/usr/bin/python3", "-c",
                "import sys, zipfile\n"
                "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())",
                archive, name},
               &text, 300);
    return text;
  }

  // The output of `pdfBytes` in `target` as text to look for words in: the plain-text file
  // decoded, the Word file's text, the markup of the others.
  std::string convertedText(const std::string &pdfBytes, int target) {
    const std::string out = convert(pdfBytes, target);
    return target == kTargetText   ? decodeUtf16Chunks(out)
           : target == kTargetWord ? rtfText(out)
                                   : out;
  }

  // Page 1 of `pdfBytes` as the image target draws it, at 72 dpi.
  PngPixels pageImage(const std::string &pdfBytes) {
    const std::string source = scratch.write("image.pdf", pdfBytes);
    std::filesystem::remove_all(scratch.path + "/page_image");
    EXP_WORD_PARAM param;
    std::memset(&param, 0, sizeof param);
    EXPECT_TRUE(setRequestPath(param.srcPath, source.c_str()));
    EXPECT_TRUE(setRequestPath(param.dstPath, (scratch.path + "/page.png").c_str()));
    param.pageRange = "";
    param.targetFormat = kTargetImage;
    param.exportDpi = 72;
    param.imageType = kImagePng;
    Delegate delegate;
    EXPECT_EQ(delegate.DllExportWord(&param), kExportOk) << delegate.failureReason();
    return readPng(scratch.path + "/page_image/page.png");
  }

  // The text of both targets: the plain-text file decoded, and the Word file's text.
  void both(const std::string &pdfBytes, std::string *text, std::string *word) {
    *text = decodeUtf16Chunks(convert(pdfBytes, kTargetText));
    *word = rtfText(convert(pdfBytes, kTargetWord));
  }

  TempDir scratch;
  std::string savedData;
  bool hadData = false;
};

// One page showing `content` with font F1 = object 4; `more` adds objects from 5 on.
std::string pageWithFont(const std::string &content, const PdfObjects &more) {
  PdfObjects objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /Font << /F1 4 0 R "
          ">> >> /Contents 9 0 R >>"},
      {9, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
              "\nendstream"}};
  for (const auto &entry : more) {
    objects[entry.first] = entry.second;
  }
  return buildClassicPdf(objects);
}

std::string streamObject(const std::string &data, const std::string &entries = "") {
  return "<< /Length " + std::to_string(data.size()) + " " + entries + " >>\nstream\n" + data +
         "\nendstream";
}

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// Single characters separated by spaces (a subset TrueType font) keep their spaces.
TEST_F(TextThroughTargetsTest, SpacesBetweenSingleCharacters) {
  const std::string dir = std::string(QUENDRA_TEST_DATA) + "/text/";
  const std::string pdf = readFile(dir + "spaced_single_characters.pdf");
  const std::string lines = readFile(dir + "spaced_single_characters.txt");
  ASSERT_FALSE(pdf.empty());
  std::string text, word;
  both(pdf, &text, &word);
  size_t start = 0;
  for (size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = lines.substr(start, end - start);
    SCOPED_TRACE(line);
    EXPECT_TRUE(contains(text, line)) << text;
    EXPECT_TRUE(contains(word, line)) << word;
  }
}

// A Type 0 font whose Encoding is a CMap stream: "usecmap" (in the stream or as its UseCMap
// entry) takes Adobe's UniJIS-UCS2-H, and the stream's own entry maps 'X' to CID 843 (U+3042
// in Adobe-Japan1).
TEST_F(TextThroughTargetsTest, TypeZeroFontWithAnEmbeddedCMap) {
  const std::string descendant =
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /EmbeddedCMapTest /CIDSystemInfo "
      "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> /DW 1000 >>";
  const std::string ownEntry = "1 begincidchar <0058> 843 endcidchar\n";
  const std::string cmapEntries =
      "/Type /CMap /CMapName /Embedded-Test /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Japan1) /Supplement 6 >>";
  struct Case {
    const char *what;
    std::string cmap;
  };
  const Case cases[] = {
      {"usecmap in the stream",
       streamObject("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                    "/UniJIS-UCS2-H usecmap\n" + ownEntry +
                        "endcmap CMapName currentdict /CMap defineresource pop end end",
                    cmapEntries)},
      {"UseCMap entry", streamObject(ownEntry, cmapEntries + " /UseCMap /UniJIS-UCS2-H")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pdf = pageWithFont(
        "BT /F1 12 Tf 50 200 Td <004100420058> Tj ET",
        {{4, "<< /Type /Font /Subtype /Type0 /BaseFont /EmbeddedCMapTest /Encoding 5 0 R "
             "/DescendantFonts [6 0 R] >>"},
         {5, c.cmap},
         {6, descendant}});
    std::string text, word;
    both(pdf, &text, &word);
    EXPECT_TRUE(contains(text, "AB\u3042")) << text;
    EXPECT_TRUE(contains(word, "AB\u3042")) << word;
  }
}

// A ToUnicode map whose destinations are UTF-16 surrogate pairs (plane 1); a lone surrogate
// stands for no character: the glyph has no Unicode value and is left out.
TEST_F(TextThroughTargetsTest, CharactersBeyondTheBasicPlane) {
  const std::string toUnicode = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                "2 beginbfrange <0003> <0003> [<D807DC00>]\n"
                                "<0004> <0005> <D807DC01> endbfrange\n"
                                "1 beginbfchar <0006> <D807> endbfchar\n";
  const std::string pdf = pageWithFont(
      "BT /F1 12 Tf 50 200 Td <0003000400050006> Tj ET",
      {{4, "<< /Type /Font /Subtype /Type0 /BaseFont /PlaneOne /Encoding /Identity-H "
           "/DescendantFonts [5 0 R] /ToUnicode 6 0 R >>"},
       {5, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /PlaneOne /CIDSystemInfo "
           "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >>"},
       {6, streamObject(toUnicode)}});
  const std::string expected = "\U00011C00\U00011C01\U00011C02";
  const std::string raw = convert(pdf, kTargetText);
  EXPECT_TRUE(contains(raw, std::string("\xD8\x07\xDC\x00\xD8\x07\xDC\x01", 8)));
  const std::string text = decodeUtf16Chunks(raw);
  EXPECT_TRUE(contains(text, expected)) << text;
  EXPECT_FALSE(contains(text, "\uFFFD")) << text;
  const std::string word = rtfText(convert(pdf, kTargetWord));
  EXPECT_TRUE(contains(word, expected)) << word;
  EXPECT_FALSE(contains(word, "\uFFFD")) << word;
}

// Simplified Chinese through the shipped UniGB-UCS2-H CMap and Adobe-GB1 collection file.
TEST_F(TextThroughTargetsTest, ChineseThroughTheShippedCMaps) {
  const std::string pdf = pageWithFont(
      "BT /F1 12 Tf 50 200 Td <4E2D6587> Tj ET",
      {{4, "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
           "/DescendantFonts [5 0 R] >>"},
       {5, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo "
           "<< /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /DW 1000 >>"}});
  std::string text, word;
  both(pdf, &text, &word);
  EXPECT_TRUE(contains(text, "\u4E2D\u6587")) << text;
  EXPECT_TRUE(contains(word, "\u4E2D\u6587")) << word;
}

// Chinese, Japanese and Korean pages in Type 0 fonts without a program or ToUnicode map, set
// through the legacy CMaps, whose one-byte codes select the collections' Roman CIDs: the
// Latin letters, digits and punctuation among the ideographs reach the text and Word targets,
// and the page image is the same page set through the collection's UCS-2 CMap.
TEST_F(TextThroughTargetsTest, LatinOfTheLegacyCjkCMaps) {
  const std::string line = "Page 12 of 30: \u4E2D\u6587 (ABC)";
  // The line in UTF-16BE, for the UCS-2 CMaps.
  const std::string ucs2 =
      "00500061006700650020003100320020006F0066002000330030003A00204E2D6587002000280041004200430029";
  const struct {
    const char *cmap, *ordering, *codes, *ucs2Cmap, *widths;
  } cases[] = {
      {"GB-EUC-H", "GB1", "50616765203132206F662033303A20D6D0CEC4202841424329", "UniGB-UCS2-H",
       "[1 95 500 814 907 500 7716 7716 500]"},
      {"GBK-EUC-H", "GB1", "50616765203132206F662033303A20D6D0CEC4202841424329", "UniGB-UCS2-H",
       "[1 95 500 814 907 500 7716 7716 500]"},
      {"90ms-RKSJ-H", "Japan1", "50616765203132206F662033303A20928695B6202841424329",
       "UniJIS-UCS2-H", "[1 95 500 231 325 500 631 631 500]"},
      {"ETen-B5-H", "CNS1", "50616765203132206F662033303A20A4A4A4E5202841424329",
       "UniCNS-UCS2-H", "[1 95 500 13648 13742 500]"},
      {"KSC-EUC-H", "Korea1", "50616765203132206F662033303A20F1E9D9FE202841424329",
       "UniKS-UCS2-H", "[1 95 500 8094 8188 500]"},
  };
  auto page = [](const std::string &cmap, const std::string &ordering, const std::string &codes,
                 const std::string &widths) {
    return pageWithFont(
        "BT /F1 14 Tf 30 150 Td <" + codes + "> Tj ET",
        {{4, "<< /Type /Font /Subtype /Type0 /BaseFont /Legacy /Encoding /" + cmap +
                 " /DescendantFonts [5 0 R] >>"},
         {5, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Legacy /CIDSystemInfo << "
             "/Registry (Adobe) /Ordering (" +
                 ordering + ") /Supplement 2 >> /DW 1000 /W " + widths + " >>"}});
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cmap);
    const std::string legacy = page(c.cmap, c.ordering, c.codes, c.widths);
    std::string text, word;
    both(legacy, &text, &word);
    EXPECT_TRUE(contains(text, line)) << text;
    EXPECT_TRUE(contains(word, line)) << word;
    const PngPixels ours = pageImage(legacy);
    const PngPixels unicode = pageImage(page(c.ucs2Cmap, c.ordering, ucs2, c.widths));
    ASSERT_TRUE(ours.ok && unicode.ok);
    ASSERT_EQ(ours.width, unicode.width);
    ASSERT_EQ(ours.height, unicode.height);
    long long differing = 0, inked = 0;
    for (int y = 0; y < ours.height; ++y) {
      for (int x = 0; x < ours.width; ++x) {
        differing += ours.at(x, y) == unicode.at(x, y) ? 0 : 1;
        inked += unicode.at(x, y).r < 128 ? 1 : 0;
      }
    }
    EXPECT_GT(inked, 200) << "the line is drawn";
    EXPECT_EQ(differing, 0);
  }
}

// Type 0 fonts with an embedded encoding CMap and an Identity collection: one-byte codes whose
// ToUnicode CMap writes two-digit sources, UTF-8 codes of one to four bytes, and no ToUnicode
// at all, where the embedded TrueType program's Unicode cmap tells the characters.
TEST_F(TextThroughTargetsTest, TypeZeroFontsOfEmbeddedEncodings) {
  const std::string utf8CodeSpace = "4 begincodespacerange <00> <7f> <c280> <dfbf> <e0a080> "
                                    "<efbfbf> <f0908080> <f48fbfbf> endcodespacerange\n";
  const std::string dejavu =
      readFile(std::string(QUENDRA_TEST_DATA) + "/fonts/dejavu-subset.ttf");
  ASSERT_FALSE(dejavu.empty());
  struct Case {
    const char *what;
    std::string content;
    std::string encoding; // a name or "5 0 R"
    std::string descendant;
    PdfObjects more;
    std::string expected;
  };
  const Case cases[] = {
      {"one-byte codes",
       "BT /F1 12 Tf 50 200 Td <0102030405> Tj ET",
       "5 0 R",
       "",
       {{5, streamObject("1 begincodespacerange <00> <5c> endcodespacerange\n"
                         "1 begincidrange <00> <5c> 0 endcidrange\n")},
        {7, streamObject("1 begincodespacerange <00> <ff> endcodespacerange\n"
                         "1 beginbfrange <01> <05> [<0057> <006f> <0072> <0064> <0073>] "
                         "endbfrange\n")}},
       "Words"},
      {"UTF-8 codes",
       "BT /F1 12 Tf 50 200 Td (Caf\xc3\xa9 \xe2\x82\xac) Tj ET",
       "5 0 R",
       "",
       {{5, streamObject(utf8CodeSpace + "3 begincidrange <20> <7e> 1 <c380> <c3bf> 100 "
                                         "<e282ac> <e282ac> 200 endcidrange\n")},
        {7, streamObject(utf8CodeSpace + "2 beginbfrange <20> <7e> <0020> <c380> <c3bf> <00c0> "
                                         "endbfrange\n1 beginbfchar <e282ac> <20ac> endbfchar\n")}},
       "Caf\u00e9 \u20ac"},
      {"no ToUnicode: the program's Unicode cmap",
       // Glyphs 9 Z, 10 a, 13 n, 12 e, 1 space, 21 uni0410 (fontTools).
       "BT /F1 12 Tf 50 200 Td <0009000a000d000c00010015> Tj ET",
       "/Identity-H",
       "/FontDescriptor 8 0 R",
       {{8, "<< /Type /FontDescriptor /FontName /DejaVu /Flags 4 /FontBBox [0 -300 1600 1600] "
            "/Ascent 900 /Descent -200 /CapHeight 700 /ItalicAngle 0 /StemV 80 "
            "/FontFile2 10 0 R >>"},
        {10, streamObject(dejavu)}},
       "Zane \u0410"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PdfObjects objects = c.more;
    objects[4] = "<< /Type /Font /Subtype /Type0 /BaseFont /EmbeddedEncoding /Encoding " +
                 c.encoding + " /DescendantFonts [6 0 R]" +
                 (objects.count(7) ? " /ToUnicode 7 0 R" : "") + " >>";
    objects[6] = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /EmbeddedEncoding "
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                 "/DW 600 " +
                 c.descendant + " >>";
    const std::string pdf = pageWithFont(c.content, objects);
    std::string text, word;
    both(pdf, &text, &word);
    EXPECT_TRUE(contains(text, c.expected)) << text;
    EXPECT_TRUE(contains(word, c.expected)) << word;
  }
}

// Type 0 fonts whose ToUnicode is the name of an identity CMap: each two-byte code is its own
// Unicode value, in every target. The fonts are not embedded; one's encoding CMap maps Unicode
// codes to CIDs of its own.
TEST_F(TextThroughTargetsTest, IdentityToUnicodeNamesInEveryTarget) {
  struct Case {
    const char *what;
    std::string encoding; // a name or "5 0 R"
    std::string content;
    std::vector<std::string> words;
  } cases[] = {
      {"Identity-H",
       "/Identity-H",
       "BT /F1 12 Tf 50 200 Td <0043006100660065002000500061007200690073> Tj ET",
       {"Cafe", "Paris"}},
      {"an encoding CMap from Unicode codes to CIDs",
       "5 0 R",
       "BT /F1 12 Tf 50 200 Td <0057006F0072006400730020006C006F00730074> Tj ET",
       {"Words", "lost"}},
  };
  const int targets[] = {kTargetText, kTargetWord, kTargetExcel, kTargetPowerPoint, kTargetHtml};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pdf = pageWithFont(
        c.content,
        {{4, "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding " + c.encoding +
                 " /ToUnicode /Identity-H /DescendantFonts [6 0 R] >>"},
         {5, streamObject("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                          "/CMapName /Arial-Unicode def /CMapType 1 def\n"
                          "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                          "1 begincidrange <0020> <007E> 3 endcidrange\n"
                          "endcmap CMapName currentdict /CMap defineresource pop end end",
                          "/Type /CMap /CMapName /Arial-Unicode /CIDSystemInfo << /Registry "
                          "(Adobe) /Ordering (Identity) /Supplement 0 >>")},
         {6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << "
             "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R "
             "/DW 600 >>"},
         {8, "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [-665 -325 2000 "
             "1040] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >>"}});
    for (int target : targets) {
      SCOPED_TRACE(target);
      const std::string out = convertedText(pdf, target);
      for (const std::string &word : c.words) {
        EXPECT_TRUE(contains(out, word)) << word << " in " << out;
      }
    }
  }
}

// A Type 0 font without a program whose encoding CMap maps Unicode codes to the CIDs of Arial's
// glyph order with bfchar or bfrange entries (its ToUnicode Identity-H): the line, which would
// run past the page's right edge at CID 0's width, reaches every target whole.
TEST_F(TextThroughTargetsTest, UnicodeCodesOfABfcharEncodingInEveryTarget) {
  using unicodecoded::CMapForm;
  const int targets[] = {kTargetText, kTargetWord, kTargetExcel, kTargetPowerPoint, kTargetHtml};
  for (CMapForm form : {CMapForm::kBfChar, CMapForm::kBfRange}) {
    SCOPED_TRACE(form == CMapForm::kBfChar ? "bfchar" : "bfrange");
    const std::string pdf = unicodecoded::pagePdf(form);
    for (int target : targets) {
      SCOPED_TRACE(target);
      const std::string out = convertedText(pdf, target);
      EXPECT_TRUE(contains(out, unicodecoded::kText)) << out;
    }
  }
}

// A simple TrueType font without a program named "SongTi,Bold" in GBK bytes, with WinAnsi
// encoding, whose strings hold GBK codes: its text is read as GBK in every target, Chinese and
// ASCII alike.
TEST_F(TextThroughTargetsTest, SimpleFontNamedInGbkInEveryTarget) {
  std::string widths = "[";
  for (int code = 0; code < 256; ++code) {
    widths += " 500";
  }
  widths += "]";
  // "中文 GBK 2011" and, on a line of its own, "宋体".
  const std::string pdf = pageWithFont(
      "BT /F1 12 Tf 50 200 Td <D6D0CEC42047424B2032303131> Tj 0 -30 Td <CBCECCE5> Tj ET",
      {{4, "<< /Type /Font /Subtype /TrueType /BaseFont /#CB#CE#CC#E5,Bold /Encoding "
           "/WinAnsiEncoding /FirstChar 0 /LastChar 255 /Widths 5 0 R /FontDescriptor 6 0 R >>"},
       {5, widths},
       {6, "<< /Type /FontDescriptor /FontName /#CB#CE#CC#E5,Bold /Flags 32 /FontBBox [0 -140 "
           "1000 860] /ItalicAngle 0 /Ascent 860 /Descent -140 /StemV 80 >>"}});
  const int targets[] = {kTargetText, kTargetWord, kTargetExcel, kTargetPowerPoint, kTargetHtml};
  for (int target : targets) {
    SCOPED_TRACE(target);
    const std::string out = convertedText(pdf, target);
    for (const char *words : {"\u4E2D\u6587", "GBK", "2011", "\u5B8B\u4F53"}) {
      EXPECT_TRUE(contains(out, words)) << words << " in " << out;
    }
    EXPECT_FALSE(contains(out, "\u00D6\u00D0")) << out; // "ÖÐ": the codes read one byte each
  }
}

// A Type 1 font without ToUnicode whose Differences name old-style figures ("zero.os" to
// "nine.os"), ligatures joined by underscores ("f_f", "T_h") and small capitals ("a.sc"): the
// glyph-naming rules give their text in every target.
TEST_F(TextThroughTargetsTest, SuffixedAndJoinedGlyphNamesInEveryTarget) {
  const std::string pdf = pageWithFont(
      "BT /F1 12 Tf 50 250 Td (Version 1.1) Tj 0 -20 Td (November 3, 2011) Tj 0 -20 Td "
      "(\\201e stu\\200 \\202nd) Tj ET",
      {{4, "<< /Type /Font /Subtype /Type1 /BaseFont /Minion-Manual /FirstChar 32 /LastChar 130 "
           "/Widths 5 0 R /Encoding << /Type /Encoding /Differences [48 /zero.os /one.os /two.os "
           "/three.os /four.os /five.os /six.os /seven.os /eight.os /nine.os 128 /f_f /T_h "
           "/a.sc] >> >>"},
       {5, "[" + [] {
          std::string widths;
          for (int code = 32; code <= 130; ++code) {
            widths += code == 32 ? " 250" : " 500";
          }
          return widths;
        }() + "]"}});
  const int targets[] = {kTargetText, kTargetWord, kTargetExcel, kTargetPowerPoint, kTargetHtml};
  for (int target : targets) {
    SCOPED_TRACE(target);
    const std::string out = convertedText(pdf, target);
    for (const char *words : {"Version 1.1", "November 3, 2011", "The", "stuff", "and"}) {
      EXPECT_TRUE(contains(out, words)) << words << " in " << out;
    }
  }
}

// A Type 3 font whose glyphs are drawn y-down under a FontMatrix with a negative d: upright on
// the page, so read left to right, under an ordinary text matrix or under a flipped CTM and
// text matrix that cancel out.
TEST_F(TextThroughTargetsTest, UprightTypeThreeTextDrawnYDown) {
  std::string procs, differences = "[32 /space 66 /B 68 /D 69 /E 77 /M 79 /O 83 /S 84 /T 88 /X "
                                   "89 /Y]";
  PdfObjects objects;
  int number = 20;
  for (const char *name : {"B", "D", "E", "M", "O", "S", "T", "X", "Y"}) {
    procs += std::string(" /") + name + " " + std::to_string(number) + " 0 R";
    objects[number++] = streamObject("600 0 50 -700 550 0 d1 50 -700 500 700 re f");
  }
  procs += " /space " + std::to_string(number) + " 0 R";
  objects[number] = streamObject("250 0 d0");
  std::string widths;
  for (int code = 32; code <= 89; ++code) {
    widths += std::string(code == 32 ? "250" : std::strchr("BDEMOSTXY", code) ? "600" : "0") +
              " ";
  }
  objects[4] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 -700 600 0] /FontMatrix "
               "[0.001 0 0 -0.001 0 0] /CharProcs <<" + procs + " >> /Encoding << /Type "
               "/Encoding /Differences " + differences + " >> /FirstChar 32 /LastChar 89 "
               "/Widths [" + widths + "] /Resources << >> >>";
  const std::string contents[] = {
      "BT /F1 12 Tf 50 200 Td (BOTTOM TEXT DYS) Tj ET",
      "1 0 0 -1 0 300 cm BT /F1 12 Tf 1 0 0 -1 50 100 Tm (BOTTOM TEXT DYS) Tj ET",
  };
  for (const std::string &content : contents) {
    SCOPED_TRACE(content);
    const std::string pdf = pageWithFont(content, objects);
    std::string text, word;
    both(pdf, &text, &word);
    EXPECT_TRUE(contains(text, "BOTTOM TEXT DYS")) << text;
    EXPECT_TRUE(contains(word, "BOTTOM TEXT DYS")) << word;
    const std::string html = convert(pdf, kTargetHtml);
    EXPECT_TRUE(contains(html, "BOTTOM")) << html;
    EXPECT_TRUE(contains(html, "DYS")) << html;
    EXPECT_FALSE(contains(html, "MOTTOB")) << html;
  }
}

// One-character words set apart only by TJ positioning (no space glyph) are words; a heading
// tracked by a character spacing of an eighth of the size stays one word.
TEST_F(TextThroughTargetsTest, SingleLettersSetApartByPositioning) {
  const std::string pdf = pageWithFont(
      "BT /F1 12 Tf 50 200 Td [(a)-331(b)-332(c)-331(d)] TJ ET\n"
      "BT /F1 12 Tf 1.5 Tc 50 150 Td (HEADING) Tj ET",
      {{4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}});
  std::string text, word;
  both(pdf, &text, &word);
  for (const char *expected : {"a b c d", "HEADING"}) {
    EXPECT_TRUE(contains(text, expected)) << text;
    EXPECT_TRUE(contains(word, expected)) << word;
  }
}

// The plain-text file is one big-endian UTF-16 text: FE FF once at its start, lines ending in
// CR LF, no byte-order mark anywhere else (alignment spaces and line ends included).
TEST_F(TextThroughTargetsTest, OneByteOrderMarkPerTextFile) {
  const std::string pdf = pageWithFont(
      "BT /F1 12 Tf 50 250 Td (left column) Tj 200 0 Td (right column) Tj ET\n"
      "BT /F1 12 Tf 50 236 Td (second line) Tj 200 0 Td (and more) Tj ET",
      {{4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}});
  const std::string raw = convert(pdf, kTargetText);
  ASSERT_GE(raw.size(), 2u);
  EXPECT_EQ(raw.substr(0, 2), "\xFE\xFF");
  ASSERT_EQ(raw.size() % 2, 0u);
  int marks = 0;
  std::string ascii; // the low bytes of the units after the mark
  for (size_t i = 2; i + 1 < raw.size(); i += 2) {
    marks += raw[i] == '\xFE' && raw[i + 1] == '\xFF';
    ascii += raw[i] == 0 ? raw[i + 1] : '?';
  }
  EXPECT_EQ(marks, 0);
  EXPECT_TRUE(contains(ascii, "left column")) << ascii;
  EXPECT_TRUE(contains(ascii, "right column\r\nsecond line")) << ascii;
  EXPECT_EQ(ascii.substr(ascii.size() - 2), "\r\n");
}

// A document without any text gives a plain-text file holding the byte-order mark alone.
TEST_F(TextThroughTargetsTest, TextFileWithoutTextIsTheByteOrderMarkAlone) {
  const std::string pdf = pageWithFont(
      "0 0 1 rg 50 50 100 100 re f",
      {{4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}});
  EXPECT_EQ(convert(pdf, kTargetText), "\xFE\xFF");
}

//----- control characters

// A Type 3 font of square glyphs (glyph procedure object `proc`): for the codes 10 to 159 named
// a<code> as TeX names the glyphs of its bitmap fonts, so that the names give the codes as
// Unicode values (without the one-digit names, which would mark a font of hexadecimal names),
// or for the codes 1 to 159 with names that tell nothing and a ToUnicode CMap (object
// `toUnicode`) that maps every code to itself.
std::string controlFont(bool numericNames, int proc, int toUnicode) {
  const int first = numericNames ? 10 : 1;
  std::string differences = std::to_string(first), procs, widths;
  for (int code = first; code <= 159; ++code) {
    const std::string name = numericNames ? "a" + std::to_string(code)
                                          : std::string("ctl") + static_cast<char>('a' + code / 26) +
                                                static_cast<char>('a' + code % 26);
    differences += " /" + name;
    procs += " /" + name + " " + std::to_string(proc) + " 0 R";
    widths += "600 ";
  }
  return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 "
         "0] /CharProcs <<" + procs + " >> /Encoding << /Type /Encoding /Differences [" +
         differences + "] >> /FirstChar " + std::to_string(first) + " /LastChar 159 /Widths [" + widths +
         "] /Resources << >>" +
         (numericNames ? std::string() : " /ToUnicode " + std::to_string(toUnicode) + " 0 R") +
         " >>";
}

// How CR and LF may stand in an output: anywhere, as the line breaks of its markup, or only as
// CR LF pairs, the line ends of the text file.
enum class LineEnds { markup, crLfPairs };

// The characters of an output (UTF-8; a byte that is not is taken as Latin-1) that no target
// may hold, as "U+XXXX " entries: C0 controls but tab, DEL, C1 controls, and CR and LF where
// `lineEnds` does not let them stand. With `references`, also what character references (&#N;
// and &#xN;) stand for.
std::string controlsIn(const std::string &text, LineEnds lineEnds, bool references) {
  std::vector<char32_t> chars;
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const size_t n = utf8_detail::decodeOne(text, i, &c);
    chars.push_back(n ? c : static_cast<unsigned char>(text[i]));
    i += n ? n : 1;
  }
  if (references) {
    const std::regex reference("&#(x[0-9A-Fa-f]+|[0-9]+);");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), reference);
         it != std::sregex_iterator(); ++it) {
      const std::string value = (*it)[1];
      chars.push_back(static_cast<char32_t>(value[0] == 'x'
                                                ? std::stoul(value.substr(1), nullptr, 16)
                                                : std::stoul(value)));
    }
  }
  std::string found;
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == '\r' || c == '\n') {
      if (lineEnds == LineEnds::markup ||
          (c == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') ||
          (c == '\n' && i > 0 && chars[i - 1] == '\r')) {
        continue;
      }
    } else if (!((c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F))) {
      continue;
    }
    char entry[16];
    std::snprintf(entry, sizeof entry, "U+%04X ", static_cast<unsigned>(c));
    found += entry;
  }
  return found;
}

size_t countOf(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

std::vector<std::string> collectedReports;
void collectReport(ReportKind, const char *text) {
  collectedReports.push_back(text);
}

// Codes that fonts map to control characters, shown inside lines of ordinary text: every
// target leaves each control but tab out (counted with the characters without a Unicode value,
// never written as U+FFFD), keeps the tab and the ordinary text, and holds no control
// character, raw or as a reference (the text file's CR LF line ends aside).
TEST_F(TextThroughTargetsTest, ControlCharactersInEveryTarget) {
  auto range = [](int first, int last) {
    std::string codes;
    for (int code = first; code <= last; ++code) {
      codes += static_cast<char>(code);
    }
    return codes;
  };
  struct Case {
    const char *what;
    const char *font; // F1: numeric glyph names; F2: a ToUnicode CMap
    std::string codes;
    const char *written; // the codes in every target; null: left out
  };
  const Case cases[] = {
      {"C0 through ToUnicode", "F2", range(0x01, 0x08) + range(0x0B, 0x0C) + range(0x0E, 0x1F),
       nullptr},
      {"tab through ToUnicode", "F2", "\t", "\t"},
      {"CR and LF inside a line through ToUnicode", "F2", "\r\n\r", nullptr},
      {"DEL and C1 through ToUnicode", "F2", range(0x7F, 0x9F), nullptr},
      {"C0 from numeric glyph names", "F1", range(0x0A, 0x1F), nullptr},
      {"DEL and C1 from numeric glyph names", "F1", range(0x7F, 0x9F), nullptr},
  };
  std::string content;
  std::vector<std::string> lines;
  std::map<std::string, size_t> leftOut; // per font
  int y = 750;
  for (const Case &c : cases) {
    const std::string marker = "row" + std::string(1, static_cast<char>('A' + lines.size()));
    std::string hex;
    for (char byte : marker + c.codes + "end") {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
      hex += digits;
    }
    content += std::string("BT /") + c.font + " 10 Tf 20 " + std::to_string(y) + " Td <" + hex +
               "> Tj ET\n";
    y -= 30;
    if (!c.written) {
      leftOut[c.font] += c.codes.size();
    }
    lines.push_back(marker + (c.written ? c.written : "") + "end");
  }
  const std::string pdf = buildClassicPdf(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 "
           "0 R /F2 5 0 R >> >> /Contents 9 0 R >>"},
       {4, controlFont(true, 6, 0)},
       {5, controlFont(false, 6, 7)},
       {6, streamObject("600 0 50 0 550 700 d1 50 0 500 700 re f")},
       {7, streamObject("1 begincodespacerange <00> <ff> endcodespacerange\n"
                        "1 beginbfrange <01> <9f> <0001> endbfrange\n")},
       {9, streamObject(content)}});

  const struct {
    const char *what;
    int target;
  } targets[] = {{"text", kTargetText},
                 {"Word", kTargetWord},
                 {"HTML", kTargetHtml},
                 {"PowerPoint", kTargetPowerPoint},
                 {"Excel", kTargetExcel}};
  for (const auto &t : targets) {
    SCOPED_TRACE(t.what);
    collectedReports.clear();
    setReportSink(collectReport);
    const std::string raw = convert(pdf, t.target);
    setReportSink(nullptr);
    for (const auto &[font, count] : leftOut) {
      const std::string report = "Error: No Unicode value for " + std::to_string(count) +
                                 " characters of font '" + font + "': they are left out";
      EXPECT_EQ(std::count(collectedReports.begin(), collectedReports.end(), report), 1)
          << report;
    }
    std::string text;
    if (t.target == kTargetText) {
      text = decodeUtf16Chunks(raw);
      EXPECT_EQ(controlsIn(text, LineEnds::crLfPairs, false), "") << text;
      EXPECT_EQ(countOf(text, "\uFFFD"), 0u) << text;
    } else if (t.target == kTargetWord) {
      EXPECT_EQ(controlsIn(raw, LineEnds::markup, false), "") << raw;
      text = rtfText(raw);
      EXPECT_EQ(controlsIn(text, LineEnds::markup, false), "") << raw;
    } else {
      text = raw;
      EXPECT_EQ(controlsIn(text, LineEnds::markup, true), "") << text;
    }
    for (const std::string &line : lines) {
      EXPECT_TRUE(contains(text, line)) << line << " in " << text;
    }
  }
}

//----- pages whose crop box is of no use


// One page with `boxes` showing a line of text at (50, 200) in Helvetica.
std::string pageWithBoxes(const std::string &boxes) {
  const std::string content = "BT /F1 12 Tf 50 200 Td (Words under the crop box) Tj ET";
  return buildClassicPdf(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       {3, "<< /Type /Page /Parent 2 0 R " + boxes +
               " /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>"},
       {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
       {5, streamObject(content)}});
}

// A crop box without area, or one wholly outside the media box, shows the media box, as page
// images do: the page's text reaches every target, with one report of the crop box. A crop box
// partly outside the media box shows the part inside, without a report.
TEST_F(TextThroughTargetsTest, TextOfPagesWithAnUnusableCropBox) {
  const struct {
    const char *what;
    const char *boxes;
    bool reported;
  } cases[] = {
      {"crop box 0 0 0 0", "/MediaBox [0 0 400 300] /CropBox [0 0 0 0]", true},
      {"crop box outside the media box", "/MediaBox [0 0 400 300] /CropBox [500 400 700 600]",
       true},
      {"crop box of no width", "/MediaBox [0 0 400 300] /CropBox [100 0 100 300]", true},
      {"crop box partly outside", "/MediaBox [0 0 400 300] /CropBox [40 -100 500 500]", false},
  };
  const int targets[] = {kTargetText, kTargetWord, kTargetHtml, kTargetPowerPoint, kTargetExcel};
  setReportSink(collectReport);
  for (const auto &c : cases) {
    const std::string pdf = pageWithBoxes(c.boxes);
    for (int target : targets) {
      SCOPED_TRACE(std::string(c.what) + ", target " + std::to_string(target));
      collectedReports.clear();
      std::string output = convert(pdf, target);
      if (target == kTargetText) {
        output = decodeUtf16Chunks(output);
      } else if (target == kTargetWord) {
        output = rtfText(output);
      }
      EXPECT_TRUE(contains(output, "under the crop")) << output;
      int cropReports = 0;
      for (const std::string &report : collectedReports) {
        if (contains(report, "crop box")) {
          ++cropReports;
          EXPECT_EQ(report, "Error: Page 1 has a crop box with no area inside its media box; "
                            "the media box is shown");
        }
      }
      EXPECT_EQ(cropReports, c.reported ? 1 : 0);
    }
  }
  setReportSink(nullptr);
}

//----- a paper set in bitmap Type 3 fonts

// Widths of a few glyphs of a roman font, in ems.
double emWidth(char c) {
  switch (c) {
  case '-':
    return 0.333;
  case 'i':
  case 'l':
    return 0.278;
  case 't':
    return 0.389;
  case 'm':
    return 0.833;
  default:
    return c >= 'A' && c <= 'Z' ? 0.75 : 0.5;
  }
}

// The ink of a glyph of a roman font, from its bottom to its top, in ems.
void inkExtent(char c, double *bottom, double *top) {
  *bottom = std::strchr("gjpqy", c) ? -0.2 : c == '-' ? 0.2 : 0;
  *top = c == '-' ? 0.26
         : std::islower(static_cast<unsigned char>(c)) && !std::strchr("bdfhijklt", c) ? 0.45
         : c == 't' ? 0.58 : 0.68;
}

// A Type 3 font `name` as TeX writes bitmap fonts: glyphs named a<code> that draw one image mask each,
// in glyph units of `unit` text-space units (its FontMatrix), for the characters of `text` and
// the hyphen; glyph procedures from object `firstObject` on, into `objects`. TeX's text space is
// in ems and its glyphs stand on the baseline, 0.68 em high, under a FontBBox an em wide. With
// `glyphUnitsPerEm`, the glyphs are drawn that many units to the em instead, each as high as its
// letter's ink, under a FontBBox of zeros (the em of the text then differs from text space's).
std::string bitmapType3Font(const std::string &name, const std::string &text, double unit,
                            int firstObject, PdfObjects *objects, double glyphUnitsPerEm = 0) {
  const double em = glyphUnitsPerEm > 0 ? glyphUnitsPerEm : 1 / unit;
  std::set<int> codes = {'-'};
  for (char c : text) {
    if (c != ' ') {
      codes.insert(static_cast<unsigned char>(c));
    }
  }
  const int first = *codes.begin(), last = *codes.rbegin();
  std::string widths, differences, procs;
  int number = firstObject;
  for (int code = first; code <= last; ++code) {
    if (!codes.count(code)) {
      widths += "0 ";
      continue;
    }
    const char c = static_cast<char>(code);
    double bottom = 0, top = 0.68;
    if (glyphUnitsPerEm > 0) {
      inkExtent(c, &bottom, &top);
    }
    const int width = static_cast<int>(std::lround(emWidth(c) * em));
    const int y = static_cast<int>(std::lround(bottom * em));
    const int w = std::max(1, width - 4), h = static_cast<int>(std::lround(top * em)) - y;
    const std::string mask(static_cast<size_t>((w + 7) / 8 * h), '\0');
    (*objects)[number] = streamObject(
        std::to_string(width) + " 0 0 " + std::to_string(y) + " " + std::to_string(w) + " " +
        std::to_string(y + h) + " d1\nq " + std::to_string(w) + " 0 0 " + std::to_string(h) +
        " 0 " + std::to_string(y) + " cm\nBI /W " + std::to_string(w) + " /H " +
        std::to_string(h) + " /IM true /BPC 1 ID\n" + mask + "\nEI Q");
    widths += std::to_string(width) + " ";
    differences += std::to_string(code) + "/a" + std::to_string(code) + " ";
    procs += "/a" + std::to_string(code) + " " + std::to_string(number++) + " 0 R ";
  }
  char matrix[64], box[64];
  std::snprintf(matrix, sizeof matrix, "[%.5f 0 0 %.5f 0 0]", unit, unit);
  // An em wide, from 0.2 em below the baseline to an em above it.
  std::snprintf(box, sizeof box, "[0 %ld %ld %ld]", std::lround(-0.2 / unit), std::lround(1 / unit),
                std::lround(1 / unit));
  return "<< /Type /Font /Subtype /Type3 /Name /" + name + " /FontMatrix " + std::string(matrix) +
         " /FontBBox " + (glyphUnitsPerEm > 0 ? std::string("[0 0 0 0]") : std::string(box)) +
         " /Resources << /ProcSet [/PDF /ImageB] >> /FirstChar " +
         std::to_string(first) + " /LastChar " + std::to_string(last) + " /Widths [" + widths +
         "] /Encoding << /Type /Encoding /Differences [" + differences + "] >> /CharProcs << " +
         procs + ">> >>";
}

// The font sizes of `mutool draw -F stext` by font name; empty when mutool fails.
std::map<std::string, double> stextSizes(const std::string &path) {
  std::string xml;
  std::map<std::string, double> sizes;
  if (runProgram({"/usr/bin/mutool", "draw", "-q", "-F", "stext", "-o", "-", path}, &xml, 300) !=
      0) {
    return sizes;
  }
  const std::regex font("<font name=\"([^\"]*)\" size=\"([0-9.]+)\"");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), font); it != std::sregex_iterator();
       ++it) {
    sizes[(*it)[1]] = std::stod((*it)[2]);
  }
  return sizes;
}

// The last size that `pattern` (its first group a number, times `scale` points) gives before
// `word` in `output`; -1 when there is none.
double sizeBefore(const std::string &output, const std::string &word, const std::regex &pattern,
                  double scale) {
  const size_t at = output.find(word);
  if (at == std::string::npos) {
    return -1;
  }
  const std::string before = output.substr(0, at);
  double size = -1;
  for (auto it = std::sregex_iterator(before.begin(), before.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    size = std::stod((*it)[1]) * scale;
  }
  return size;
}

// A writer whose runs tell their size: `size` finds a size before a run's text (its first
// group a number), `scale` gives the points per unit of that number.
struct SizedWriter {
  const char *what;
  int target;
  std::regex size;
  double scale;
};

const std::vector<SizedWriter> &sizedWriters() {
  static const std::vector<SizedWriter> writers = {
      {"Word", kTargetWord, std::regex("\\\\fs([0-9]+)"), 0.5},
      {"HTML", kTargetHtml, std::regex("font-size: *([0-9.]+)pt", std::regex::icase), 1},
      {"PowerPoint", kTargetPowerPoint, std::regex("sz=\"([0-9]+)\""), 0.01},
  };
  return writers;
}

// TeX's way of setting words apart: TJ offsets of `gap` thousandths of text space.
std::string shownWithGaps(const std::string &text, int gap) {
  std::string out = "[(";
  for (char c : text) {
    out += c == ' ' ? ")-" + std::to_string(gap) + "(" : std::string(1, c);
  }
  return out + ")]TJ";
}

// A paper set in bitmap Type 3 fonts (FontMatrix of 0.01204 for its 9.9626-point body text,
// glyphs drawn as image masks, an identity text matrix): each writer gives its runs the size
// the text is shown at, the size MuPDF's structured text tells (within half a point, the
// precision of a Word run).
TEST_F(TextThroughTargetsTest, BitmapTypeThreeTextAtTheSizeItIsShownAt) {
  const std::string title = "Bitmap Fonts", body = "the quick brown fox jumps over the lazy dog";
  PdfObjects objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F15 4 "
          "0 R /F8 5 0 R >> >> /Contents 6 0 R >>"}};
  objects[4] = bitmapType3Font("F15", body, 0.01204, 20, &objects);
  objects[5] = bitmapType3Font("F8", title, 0.00697, 60, &objects);
  objects[6] = streamObject("BT /F8 17.2154 Tf 100 700 Td " + shownWithGaps(title, 333) +
                            " ET\n" + "BT /F15 9.9626 Tf 72 650 Td " + shownWithGaps(body, 333) +
                            " ET\n" + "BT /F15 9.9626 Tf 72 638 Td " + shownWithGaps(body, 333) +
                            " ET");
  const std::string pdf = buildClassicPdf(objects);
  const std::map<std::string, double> stext = stextSizes(scratch.write("paper.pdf", pdf));
  ASSERT_EQ(stext.size(), 2u) << "mutool (mupdf-tools) is installed by tools/setup.sh";
  const double titleSize = stext.at("F8"), bodySize = stext.at("F15");
  EXPECT_NEAR(titleSize, 17.2154, 1e-3);
  EXPECT_NEAR(bodySize, 9.9626, 1e-3);

  for (const SizedWriter &w : sizedWriters()) {
    SCOPED_TRACE(w.what);
    const std::string output = convert(pdf, w.target);
    EXPECT_NEAR(sizeBefore(output, "Bitmap", w.size, w.scale), titleSize, 0.5) << output;
    for (const char *word : {"quick", "jumps", "lazy"}) {
      SCOPED_TRACE(word);
      EXPECT_NEAR(sizeBefore(output, word, w.size, w.scale), bodySize, 0.5) << output;
    }
  }
  // The workbook's cell fonts (the template has fonts of its own, in another face): one per
  // size shown.
  const std::string book = convert(pdf, kTargetExcel);
  EXPECT_TRUE(contains(book, "quick")) << book;
  std::vector<double> cellSizes;
  const std::regex cellFont("<font><sz val=\"([0-9.]+)\"/><color rgb=\"[0-9A-F]+\"/><name "
                            "val=\"Times New Roman\"/>");
  for (auto it = std::sregex_iterator(book.begin(), book.end(), cellFont);
       it != std::sregex_iterator(); ++it) {
    cellSizes.push_back(std::stod((*it)[1]));
  }
  std::sort(cellSizes.begin(), cellSizes.end());
  ASSERT_EQ(cellSizes.size(), 2u) << book;
  EXPECT_NEAR(cellSizes[0], bodySize, 0.5) << book;
  EXPECT_NEAR(cellSizes[1], titleSize, 0.5) << book;
}

// A statement set in bitmap Type 3 fonts as some printers write them: every font under a
// FontMatrix of 0.0042 and a FontBBox of zeros, shown at 58 Tf, its glyphs drawn as image masks
// in pixels at about 300 dpi, so that the em of a 14-point heading is 57.5 glyph units and that
// of 10-point body text 41 (its text space is no em). Beside them, fonts whose text space is in
// ems: a heading brought down to 14 points by its text matrix, body text at 10 Tf. Each writer
// gives every line the size it is shown at, the em its glyphs are drawn to.
TEST_F(TextThroughTargetsTest, BitmapTypeThreeStatementAtTheSizeItIsShownAt) {
  const double unit = 0.0042;
  const struct Line {
    const char *font;
    std::string text;
    double shownSize;  // of the em the glyphs are drawn to
    bool emTextSpace;  // text space in ems, the size given by Tf and the text matrix
    double tfSize;
    double scale;      // of the text matrix
    double y;
  } lines[] = {
      {"F1", "Account Summary", 14, false, 58, 1, 720},
      {"F2", "opening balance carried forward", 10, false, 58, 1, 690},
      {"F2", "deposits and other credits", 10, false, 58, 1, 676},
      {"F3", "Payment Details", 14, true, 58, 14.0 / 58, 640},
      {"F4", "interest charged this period", 10, true, 10, 1, 610},
  };
  std::map<std::string, std::string> fontText;
  for (const Line &line : lines) {
    fontText[line.font] += line.text;
  }
  PdfObjects objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 11 "
          "0 R /F2 12 0 R /F3 13 0 R /F4 14 0 R >> >> /Contents 6 0 R >>"}};
  std::string content;
  int fontObject = 11, firstProc = 100;
  for (const auto &font : fontText) {
    const Line &first = *std::find_if(std::begin(lines), std::end(lines), [&](const Line &l) {
      return font.first == l.font;
    });
    objects[fontObject++] =
        bitmapType3Font(font.first, font.second, unit, firstProc, &objects,
                        first.emTextSpace ? 0 : first.shownSize / (first.tfSize * unit));
    firstProc += 100;
  }
  for (const Line &line : lines) {
    // Words a third of an em apart.
    const int gap = static_cast<int>(std::lround(333 * line.shownSize / (line.tfSize * line.scale)));
    char place[96];
    std::snprintf(place, sizeof place, "%g Tf %.5f 0 0 %.5f 72 %g Tm ", line.tfSize, line.scale,
                  line.scale, line.y);
    content += std::string("BT /") + line.font + " " + place + shownWithGaps(line.text, gap) +
               " ET\n";
  }
  objects[6] = streamObject(content);
  const std::string pdf = buildClassicPdf(objects);

  // Within a point and a half: glyphs tell their em only as closely as the heights of letters
  // and their advances do.
  for (const SizedWriter &w : sizedWriters()) {
    SCOPED_TRACE(w.what);
    const std::string output = convert(pdf, w.target);
    for (const Line &line : lines) {
      const std::string word = line.text.substr(line.text.rfind(' ') + 1);
      SCOPED_TRACE(word);
      EXPECT_NEAR(sizeBefore(output, word, w.size, w.scale), line.shownSize, 1.5) << output;
    }
  }
  // Words a third of the shown em apart are words (a third of 14 points is no word space at 58).
  const std::string text = convertedText(pdf, kTargetText);
  for (const Line &line : lines) {
    EXPECT_TRUE(contains(text, line.text)) << text;
  }
}

} // namespace
