// `quendra --to word` on the generated documents: the rich-text frame of the output, unique
// names with identical bytes, passwords and refused encryption; and on fixtures of its own, the
// document as AbiWord lays it out: a PDF page gives one Word page, and a page with nothing on it
// gives a document AbiWord opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/support/ProgramTest.h"
#include "convert/support/ConversionFixtures.h"
#include "pdf/support/PdfTestFiles.h"

namespace {

// Occurrences of `needle` in `text`.
std::size_t count(const std::string &text, const std::string &needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

// Braces of groups (escaped "\{", "\}" and "\\" are text) close in order and all close.
bool bracesBalanced(const std::string &rtf) {
  long depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
    } else if (rtf[i] == '{') {
      ++depth;
    } else if (rtf[i] == '}' && --depth < 0) {
      return false;
    }
  }
  return depth == 0;
}

// A one-page PDF drawing `content`, with Helvetica as /F1, Helvetica-Bold as /F2 and `images`
// pictures of 16 x 12 RGB samples as /Im1, /Im2, ...
std::string onePagePdf(double width, double height, const std::string &content, int images = 0) {
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  std::string xobjects;
  for (int i = 1; i <= images; ++i) {
    std::string samples;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 16; ++x) {
        char rgb[16];
        std::snprintf(rgb, sizeof rgb, "%02x%02x%02x", (x * 16) & 255, (y * 20) & 255,
                      (i * 100) & 255);
        samples += rgb;
      }
    }
    samples += ">\n";
    objects[9 + i] = "<< /Type /XObject /Subtype /Image /Width 16 /Height 12 /ColorSpace "
                     "/DeviceRGB /BitsPerComponent 8 /Filter /ASCIIHexDecode /Length " +
                     std::to_string(samples.size()) + " >>\nstream\n" + samples + "endstream";
    xobjects += "/Im" + std::to_string(i) + " " + std::to_string(9 + i) + " 0 R ";
  }
  char box[64];
  std::snprintf(box, sizeof box, "[0 0 %g %g]", width, height);
  objects[3] = std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + box +
               " /Resources << /Font << /F1 5 0 R /F2 6 0 R >> /XObject << " + xobjects +
               ">> >> /Contents 4 0 R >>";
  objects[4] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream";
  objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  objects[6] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>";
  return buildClassicPdf(objects);
}

// A chart page of 1,247 x 1,984 points: a title, four charts each with a heading, an axis and
// 40 axis labels set at 45 degrees, and two pictures.
std::string chartPagePdf() {
  std::string content = "BT /F2 24 Tf 60 1924 Td (Quarterly figures by region) Tj ET\n";
  for (int chart = 0; chart < 4; ++chart) {
    const int top = 1864 - chart * 460;
    const int base = top - 330;
    content += "BT /F1 11 Tf 60 " + std::to_string(top) + " Td (Chart " +
               std::to_string(chart + 1) + ": sales per category) Tj ET\n";
    content += "80 " + std::to_string(base) + " m 1180 " + std::to_string(base) + " l S\n";
    for (int i = 0; i < 40; ++i) {
      const int x = 95 + i * 27;
      content += "BT /F1 9 Tf 0.7071 0.7071 -0.7071 0.7071 " + std::to_string(x - 39) + " " +
                 std::to_string(base - 47) + " Tm (Category " + std::to_string(chart + 1) + "-" +
                 std::to_string(i + 1) + ") Tj ET\n";
    }
  }
  content += "q 200 0 0 80 900 1874 cm /Im1 Do Q\nq 300 0 0 150 60 60 cm /Im2 Do Q\n";
  return onePagePdf(1247, 1984, content, 2);
}

// A US Letter page of 58 single lines, 13 points apart.
std::string linesPagePdf() {
  std::string content;
  for (int i = 0; i < 58; ++i) {
    content += "BT /F1 11 Tf 72 " + std::to_string(762 - 13 * i) + " Td (Line " +
               std::to_string(i + 1) + " of a page filled with single lines of text) Tj ET\n";
  }
  return onePagePdf(612, 792, content);
}

// Heights in points of the blank lines of the document's flow (exact-height empty paragraphs
// outside tables).
double blankLinePoints(const std::string &rtf) {
  static const std::regex blank(R"(\\plain\\sl-(\d+)\\slmult0 \\ql\{\\f0\\fs18\\par\})");
  double points = 0;
  for (auto it = std::sregex_iterator(rtf.begin(), rtf.end(), blank); it != std::sregex_iterator();
       ++it) {
    const std::size_t line = rtf.rfind('\n', static_cast<std::size_t>(it->position()));
    const std::string run = rtf.substr(line == std::string::npos ? 0 : line,
                                       static_cast<std::size_t>(it->position()) - line);
    if (run.find("\\intbl") == std::string::npos) {
      points += std::stod((*it)[1].str()) / 20;
    }
  }
  return points;
}

class WordProgram : public ProgramTest {
protected:
  // AbiWord's PDF drawing of the document; its exit status.
  int drawWithAbiWord(const std::string &doc, const std::string &pdf, std::string *output) {
    return runProgram({programOnPath("abiword"), "--to=pdf", "-o", pdf, doc}, output,
                      kChildSeconds);
  }

  // The page of each picture of a PDF, as MuPDF lists them.
  std::vector<int> picturePages(const std::string &pdf) {
    std::string text;
    runProgram({programOnPath("mutool"), "info", "-I", pdf}, &text, kChildSeconds);
    std::vector<int> pages;
    static const std::regex image(R"(\n\t(\d+)\t\(\d+ 0 R\):)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), image);
         it != std::sregex_iterator(); ++it) {
      pages.push_back(std::stoi((*it)[1].str()));
    }
    return pages;
  }

  int pageCount(const std::string &pdf) {
    std::string text;
    if (runProgram({programOnPath("qpdf"), "--show-npages", pdf}, &text, kChildSeconds) != 0) {
      return -1;
    }
    return std::atoi(text.c_str());
  }
};

TEST_F(WordProgram, HelpNamesTheWordTarget) {
  std::string text;
  EXPECT_EQ(run({"--help"}, &text), 0);
  EXPECT_NE(text.find("word"), std::string::npos);
  EXPECT_NE(text.find(".doc"), std::string::npos);
}

TEST_F(WordProgram, BaseDocumentAndItsSecondCopy) {
  const std::string pdf = generated("h00_base.pdf");
  SKIP_WITHOUT(pdf);
  std::string text;
  ASSERT_EQ(run({"--to", "word", "--output-dir", out, pdf}, &text), 0) << text;
  const std::string doc = readFile(out + "/h00_base.doc");
  ASSERT_FALSE(doc.empty());
  EXPECT_EQ(doc.rfind("{\\rtf1\\ansi\\ansicpg936", 0), 0u);
  EXPECT_EQ(doc.back(), '}');
  for (unsigned char c : doc) {
    ASSERT_LT(c, 128u) << "not ASCII";
  }
  EXPECT_TRUE(bracesBalanced(doc));
  EXPECT_EQ(count(doc, "\\sect\\sbkpage"), 2u) << "three pages";

  ASSERT_EQ(run({"-t", "word", "-o", out, pdf}, &text), 0) << text;
  EXPECT_NE(text.find("h00_base(1).doc"), std::string::npos) << text;
  EXPECT_TRUE(readFile(out + "/h00_base(1).doc") == doc);
}

TEST_F(WordProgram, PasswordsAndRefusedEncryption) {
  const std::string locked = generated("h05_rc4_40.pdf");
  SKIP_WITHOUT(locked);
  const std::string wrong = dir.write("wrong.txt", "nope\n");
  const std::string user = dir.write("user.txt", "userpw\n");
  std::string text;
  EXPECT_NE(run({"-t", "word", "-o", out, "--user-password-file", wrong, locked}, &text), 0);
  EXPECT_TRUE(entries(out).empty()) << text;
  EXPECT_EQ(run({"-t", "word", "-o", out, "--user-password-file", user, locked}, &text), 0)
      << text;
  EXPECT_EQ(entries(out), std::vector<std::string>{"h05_rc4_40.doc"});
  EXPECT_EQ(readFile(out + "/h05_rc4_40.doc").rfind("{\\rtf1", 0), 0u);

  for (const char *name : {"h10_aes_128.pdf", "h11_aes_256.pdf"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(run({"-t", "word", "-o", out, "--user-password-file", user, generated(name)},
                  &text),
              0)
        << text;
  }
  EXPECT_EQ(entries(out), std::vector<std::string>{"h05_rc4_40.doc"});
}

// A PDF page gives one Word page as AbiWord lays the document out, with its pictures on it: axis
// labels set at 45 degrees are placed in frames, out of the flow; a page of single lines takes
// no empty line per line for section breaks; and the page's blank lines never sum past its
// height.
TEST_F(WordProgram, OnePdfPageGivesOneWordPage) {
  for (const char *tool : {"abiword", "qpdf", "mutool"}) {
    if (programOnPath(tool).empty()) {
      GTEST_SKIP() << tool << " is not installed (tools/setup.sh installs it)";
    }
  }
  struct Case {
    const char *name;
    std::string pdf;
    double height;
    std::size_t pictures;
  } cases[] = {
      {"chart", chartPagePdf(), 1984, 2},
      {"lines", linesPagePdf(), 792, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = dir.write(std::string(c.name) + ".pdf", c.pdf);
    std::string text;
    ASSERT_EQ(run({"--to", "word", "-o", out, pdf}, &text), 0) << text;
    const std::string doc = out + "/" + c.name + ".doc";
    const std::string rtf = readFile(doc);
    EXPECT_LE(blankLinePoints(rtf), c.height);
    const std::string drawn = dir.path + "/" + c.name + "-abiword.pdf";
    ASSERT_EQ(drawWithAbiWord(doc, drawn, &text), 0) << text;
    EXPECT_EQ(pageCount(drawn), 1);
    EXPECT_EQ(picturePages(drawn), std::vector<int>(c.pictures, 1));
  }
}

// A page with nothing on it, or with only a picture, gives a document with a body that AbiWord
// opens.
TEST_F(WordProgram, PageWithoutTextOpensInAbiWord) {
  if (programOnPath("abiword").empty()) {
    GTEST_SKIP() << "abiword is not installed (tools/setup.sh installs it)";
  }
  struct Case {
    const char *name;
    std::string pdf;
  } cases[] = {
      {"blank", mediaBoxPagesPdf({"[0 0 612 792]"})},
      {"picture", onePagePdf(612, 792, "q 300 0 0 200 100 400 cm /Im1 Do Q\n", 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = dir.write(std::string(c.name) + ".pdf", c.pdf);
    std::string text;
    ASSERT_EQ(run({"--to", "word", "-o", out, pdf}, &text), 0) << text;
    const std::string doc = out + "/" + c.name + ".doc";
    const std::string txt = dir.path + "/" + c.name + ".txt";
    EXPECT_EQ(
        runProgram({programOnPath("abiword"), "--to=txt", "-o", txt, doc}, &text, kChildSeconds), 0)
        << text;
    EXPECT_TRUE(std::filesystem::exists(txt));
  }
}

} // namespace
