// Text that the text layer once lost or garbled, converted to the plain-text and Word targets:
// spaces between single characters, a Type 0 font whose CMap is embedded, characters beyond
// U+FFFF, and CJK text through the shipped CMaps.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Utf8Codec.h"
#include "convert/ExportWord.h"
#include "convert/support/ConversionFixtures.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/support/PdfTestFiles.h"
#include "platform/UserDefaults.h"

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

  // The output of `pdfBytes` in `target`, as written.
  std::string convert(const std::string &pdfBytes, int target) {
    const std::string source = scratch.write("in.pdf", pdfBytes);
    const std::string output = scratch.path + (target == kTargetText ? "/out.txt" : "/out.doc");
    EXP_WORD_PARAM param;
    std::memset(&param, 0, sizeof param);
    EXPECT_TRUE(setRequestPath(param.srcPath, source.c_str()));
    EXPECT_TRUE(setRequestPath(param.dstPath, output.c_str()));
    param.pageRange = "";
    param.targetFormat = target;
    Delegate delegate;
    EXPECT_EQ(delegate.DllExportWord(&param), kExportOk);
    return readFile(output);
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
// becomes U+FFFD.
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
  const std::string expected = "\U00011C00\U00011C01\U00011C02\uFFFD";
  const std::string raw = convert(pdf, kTargetText);
  EXPECT_TRUE(contains(raw, std::string("\xD8\x07\xDC\x00\xD8\x07\xDC\x01", 8)));
  EXPECT_TRUE(contains(decodeUtf16Chunks(raw), expected));
  EXPECT_TRUE(contains(rtfText(convert(pdf, kTargetWord)), expected));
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

} // namespace
