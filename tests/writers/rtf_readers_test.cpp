// Real readers on a written document: AbiWord's text export and Pandoc's reader.
#include "writers/RtfWriter.h"

#include "writers/support/RtfTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const char kInjectionUrl[] = "http://x.org/\"}}}{\\b INJECTED}{";
const char kEncodedUrl[] = "http://x.org/%22%7D%7D%7D%7B%5Cb%20INJECTED%7D%7B";

// A 2 x 2 red PNG, made with Python's zlib and struct modules.
const char kPngHex[] = "89504e470d0a1a0a0000000d4948445200000002000000020802000000fdd49a7300000010"
                       "49444154789c63f8cfc000440c100a001fee03fd8b5f14d40000000049454e44ae426082";

std::string fromHex(const char *hex) {
  std::string out;
  for (const char *p = hex; p[0] && p[1]; p += 2) {
    out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
  }
  return out;
}

// Words of the fixture in reading order, as UTF-8.
const std::vector<std::string> kWords = {
    "Alpha", "left", "column", "Beta", "right", "column", "Visit", "here", "now", "caf\xc3\xa9",
    "\xe4\xb8\xad\xe6\x96\x87", "\xea\xb0\x80", "smile\xf0\x9f\x98\x80", "Framed",
    "\xc3\xa9t\xc3\xa9", "Sales", "figures", "Region", "Sales", "North", "Q1",
    "\xc3\xa9t\xc3\xa9", "55,327"};

const double kPointsPerCm = 28.346;

RtfRun *addWord(RtfParagraph &p, const std::wstring &text, bool newParagraph, bool inTable) {
  p.addRun(text, 0, 24, false, false, 0, inTable, false);
  RtfRun *run = p.lastRun();
  run->newParagraph = newParagraph;
  run->lineSpacing = -14 / kPointsPerCm;
  return run;
}

// Page 1: a two-column section, a link, non-ASCII text, a picture, a line, a polyline and a
// frame. Page 2: a table box with a vertical merge, last because AbiWord reads only the first
// two shapes that carry text. The frame and a cell of the box hold words of several characters
// beyond ASCII.
void buildFixture(RtfDocument &doc, const std::string &pngPath) {
  doc.setFontList("Arial;Symbol;");
  doc.setColorTable("\\red0\\green0\\blue0;\\red0\\green0\\blue255;");
  doc.setPaperWidth(static_cast<float>(612 / kPointsPerCm));
  doc.setPaperHeight(static_cast<float>(792 / kPointsPerCm));
  doc.setMarginLeft(0);

  doc.addParagraph();
  RtfParagraph &page1 = *doc.lastParagraph();
  page1.addBlankLine(-10 / kPointsPerCm, false);
  page1.addBlankLine(-10 / kPointsPerCm, false);
  RtfRun *first = addWord(page1, L"Alpha ", true, false);
  first->prefix = "\\sect\\sectd\\sbknone \\cols2\\marglsxn1000\\colno1\\colw5000\\colno2\\colw5900";
  first->leftIndent = 0.5f;
  addWord(page1, L"left ", false, false);
  addWord(page1, L"column ", false, false)->paragraphEnd = true;
  addWord(page1, L"Beta ", true, false)->columnBreak = true;
  addWord(page1, L"right ", false, false);
  addWord(page1, L"column ", false, false)->paragraphEnd = true;
  addWord(page1, L"Visit ", true, false)->prefix = "\\sect\\sectd\\sbknone ";
  RtfRun *link = addWord(page1, L"here ", false, false);
  link->hyperlink = true;
  link->url = kInjectionUrl;
  link->colorIndex = 1;
  addWord(page1, L"now ", false, false)->paragraphEnd = true;
  page1.addBlankLine(-10 / kPointsPerCm, false);
  addWord(page1, L"caf\u00e9 ", true, false)->bold = true;
  addWord(page1, L"\u4e2d\u6587 ", false, false)->italic = true;
  addWord(page1, L"\uac00 ", false, false);
  addWord(page1, L"smile" + std::wstring(1, static_cast<wchar_t>(0x1F600)) + L" ", false, false)
      ->paragraphEnd = true;

  doc.addPicture(pngPath, 2, 12, 3, 3);
  doc.addPicture(pngPath + ".missing", 2, 16, 3, 3); // writes nothing
  doc.addShape();
  RtfShape *line = doc.lastShape();
  line->paintKind = 0;
  line->lineWidth = 1;
  RtfShapeSegment s;
  s.x0 = 72, s.y0 = 500, s.x1 = 300, s.y1 = 500, s.red = 255;
  line->segments.push_back(s);
  doc.addShape();
  RtfShape *poly = doc.lastShape();
  poly->paintKind = 1;
  poly->lineWidth = 2;
  const double points[][2] = {{72, 550}, {200, 550}, {200, 650}, {72, 650}, {72, 550}};
  for (int i = 1; i < 5; ++i) {
    RtfShapeSegment seg;
    seg.x0 = points[i - 1][0], seg.y0 = points[i - 1][1];
    seg.x1 = points[i][0], seg.y1 = points[i][1];
    seg.blue = 255;
    poly->segments.push_back(seg);
  }
  auto frameRun = std::make_unique<RtfRun>();
  frameRun->text = L"Framed \u00e9t\u00e9";
  frameRun->halfPoints = 24;
  doc.addTextFrame(400 / kPointsPerCm, 700 / kPointsPerCm, 60 / kPointsPerCm, 14 / kPointsPerCm,
                   std::move(frameRun));

  doc.addParagraph();
  RtfParagraph &page2 = *doc.lastParagraph();
  page2.setSectionBreak(static_cast<float>(595 / kPointsPerCm),
                        static_cast<float>(842 / kPointsPerCm), 0, 0, 0, 0);
  addWord(page2, L"Sales ", true, false);
  addWord(page2, L"figures ", false, false)->paragraphEnd = true;

  doc.addTextBox(1440, 2000, 5440, 3500);
  RtfTextBox &box = *doc.lastTextBox();
  const struct {
    const wchar_t *left, *right;
    bool mergeFirst, mergeContinue;
  } rows[] = {{L"Region", L"Sales", false, false},
              {L"North", L"Q1 \u00e9t\u00e9", true, false},
              {L"", L"55,327", false, true}};
  for (const auto &r : rows) {
    box.addRow();
    RtfTableRow &row = *box.lastRow();
    row.addCell(r.mergeFirst, r.mergeContinue, 2000, 3, 2000);
    if (*r.left) {
      addWord(*row.lastCell(), r.left, true, true);
    }
    row.addCell(false, false, 4000, 3, 2000);
    addWord(*row.lastCell(), r.right, true, true);
  }
}

class RtfReaders : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(writeWholeFile(dir.file("pic.png"), fromHex(kPngHex)));
    RtfDocument doc;
    buildFixture(doc, dir.file("pic.png"));
    docPath = dir.file("fixture.doc");
    ASSERT_TRUE(writeRtfDocument(doc, docPath));
  }

  ScratchDir dir;
  std::string docPath;
};

// Position of each word after the previous one; npos for a word that is missing.
void expectWordsInOrder(const std::string &text, const std::vector<std::string> &words) {
  size_t at = 0;
  for (const std::string &w : words) {
    size_t found = text.find(w, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << w << "\n" << text;
    at = found + w.size();
  }
}

} // namespace

TEST_F(RtfReaders, AbiWordText) {
  std::string abiword = findProgram("abiword");
  if (abiword.empty()) {
    GTEST_SKIP() << "abiword is not installed (tools/setup.sh installs it)";
  }
  std::string txt = dir.file("fixture.txt");
  // AbiWord exits 0 even on garbage: the text it writes is what counts.
  ASSERT_EQ(runProgram({abiword, "--to=txt", docPath, "-o", txt}, nullptr, 120), 0);
  std::string text = readWholeFile(txt);
  EXPECT_EQ(text.find("\\rtf"), std::string::npos) << text;
  EXPECT_EQ(text.find("INJECTED"), std::string::npos) << text;
  EXPECT_EQ(text.find("Symbol"), std::string::npos) << text; // font names stay in the table
  expectWordsInOrder(text, kWords);
}

TEST_F(RtfReaders, PandocStructure) {
  std::string pandoc = findProgram("pandoc");
  if (pandoc.empty()) {
    GTEST_SKIP() << "pandoc is not installed (tools/setup.sh installs it)";
  }
  std::string raw;
  ASSERT_EQ(runProgram({pandoc, "-f", "rtf", "-t", "native", docPath}, &raw, 120), 0);
  // Pandoc's native form with every run of white space made one blank.
  std::string native;
  for (char c : raw) {
    bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (!blank || (!native.empty() && native.back() != ' ')) {
      native += blank ? ' ' : c;
    }
  }
  size_t link = native.find("Link");
  ASSERT_NE(link, std::string::npos) << raw;
  EXPECT_NE(native.find(std::string("( \"") + kEncodedUrl + "\"", link), std::string::npos)
      << raw;
  EXPECT_EQ(native.find("INJECTED\""), std::string::npos) << raw;
  // The words after the link survive it. (Pandoc reads the text box's shape properties as
  // text glued to the first cell's word, so words are matched by their end.)
  size_t at = link;
  for (const char *w : {"here", "now", "Sales", "figures", "Region", "Sales", "North", "Q1",
                        "55,327"}) {
    at = native.find(std::string(w) + "\"", at);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << w << "\n" << raw;
  }
  // One table of three rows with cells (Pandoc adds an empty table of one empty row inside the
  // first cell).
  size_t table = native.find("Table");
  ASSERT_NE(table, std::string::npos) << raw;
  EXPECT_LT(table, native.find("Region"));
  int rows = 0;
  const std::string rowWithCells = "Row ( \"\" , [] , [] ) [ Cell";
  for (size_t r = native.find(rowWithCells, table); r != std::string::npos;
       r = native.find(rowWithCells, r + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 3) << raw;
}
