// Calligra reads the PowerPoint output, and tools/check_ooxml.py checks it as a strict reader
// would (Calligra accepts dangling relationships and short table rows). Fails when a reader is
// missing: tools/setup.sh installs them.
#include "analysis/PageAnalysis.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"
#include "platform/PngImage.h"
#include "writers/PptxWriter.h"

#include "writers/support/OfficeTestSupport.h"
#include "pdf/support/ChildProcess.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string kBundle = std::string(QUENDRA_SOURCE_DIR) + "/resources/pptRes.bundle";

// Output of the checker; empty when it passed.
std::string checkPackage(const std::string &pptx) {
  std::string out;
  const int status = runProgram(
      {"/usr/bin/python3", std::string(QUENDRA_SOURCE_DIR) + "/tools/check_ooxml.py", "--pptx", pptx},
      &out, 60);
  // The status goes in front of the output, so a checker that fails without printing still gives a
  // non-empty string.
  return status == 0 ? std::string() : "status " + std::to_string(status) + ": " + out;
}

// Calligra's reading of the deck: its exit status, and the ODF content and styles it wrote.
struct CalligraReading {
  // Starts at -1 so that a reading that never ran cannot pass for exit status 0.
  int status = -1;
  std::string content, styles;
};

// Converts the deck to an ODP file beside it, then has Python's zipfile print two members of that
// archive. When the conversion fails, both strings stay empty, so callers assert the status before
// they search the content.
CalligraReading readWithCalligra(const std::string &pptx) {
  CalligraReading reading;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string odp = pptx + ".odp";
  std::string out;
  reading.status =
      runProgram({"/usr/bin/calligraconverter", "--batch", pptx, odp}, &out, 120);
  if (reading.status != 0) {
    return reading;
  }
  static const char kScript[] =
      "import sys,zipfile\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "sys.stdout.write(z.read(sys.argv[2]).decode('utf-8'))\n";
  runProgram({"/usr/bin/python3", "-c", kScript, odp, "content.xml"}, &reading.content, 60);
  runProgram({"/usr/bin/python3", "-c", kScript, odp, "styles.xml"}, &reading.styles, 60);
  return reading;
}

// Derives the box from the baseline, 10 points above it and 2 below, and allows 8 points a
// character: the 11 characters of "second page" at x 72 end at 160.
KvPdfText *addText(KvPdfPage &page, const std::wstring &text, double x, double baseline) {
  auto *t = new KvPdfText;
  t->wideText = text;
  t->xMin = x;
  t->xMax = x + 8 * text.size();
  t->yMin = baseline - 10;
  t->yMax = baseline + 2;
  t->baseline = baseline;
  t->fontName = "DejaVu Sans";
  t->fontSize = 10;
  page.texts.push_back(t);
  return t;
}

// Places a cell on a grid of 100 by 20 points whose corner is at (72, 300); rows and columns count
// from 1. Row 4, column 3 with a 2 x 2 span gives x from 272 to 472 and y from 360 to 400.
KvPdfTableCell tableCell(KvPdfPage &page, int row, int column, int rowSpan, int columnSpan,
                         const std::wstring &text) {
  KvPdfTableCell c;
  c.row = row;
  c.column = column;
  c.rowSpan = rowSpan;
  c.columnSpan = columnSpan;
  c.x0 = 72 + 100 * (column - 1);
  c.x1 = c.x0 + 100 * columnSpan;
  c.y0 = 300 + 20 * (row - 1);
  c.y1 = c.y0 + 20 * rowSpan;
  c.width = c.x1 - c.x0;
  // Stays at one row's height whatever the row span; y1 is what covers the spanned rows.
  c.height = 20;
  if (!text.empty()) {
    KvPdfText *t = addText(page, text, c.x0 + 4, c.y0 + 14);
    // addText has just put the text last in the page's free texts. It is taken out again so that
    // it belongs to the table alone and is not listed twice.
    page.texts.pop_back();
    page.tableTexts.push_back(t);
    c.texts.push_back(t);
  }
  return c;
}

TEST(PptxReaders, CalligraReadsAHandMadeDeck) {
  ScratchDir scratch;
  // Four rows of four RGB pixels; the 12 passed to writePngPixels is the bytes in a row, 4 x 3.
  const unsigned char blue[3 * 4 * 4] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255,
                                         0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255,
                                         0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255,
                                         0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255};
  ASSERT_TRUE(writePngPixels(scratch.file("blue.png"), 4, 4, false, blue, 12));
  KvPdf model;
  KvPdfPage *one = addPage(model, 612, 792);
  addImage(*one, scratch.file("blue.png"), 72, 100, 144, 72);
  KvPdfPathShape line;
  KvPdfPathSegment s;
  s.type = kSegmentLine;
  s.x0 = 72;
  s.y0 = 250;
  s.x1 = 540;
  s.y1 = 250;
  line.segments.push_back(s);
  line.red = line.green = line.blue = 0;
  one->shapes.push_back(line);
  // Four columns: a header over two rows, one over three columns, and a 2 x 2 block.
  KvPdfTable table;
  table.x = 72;
  table.y = 300;
  table.width = 400;
  table.height = 100;
  // A merge over rows takes two cells: the upper one has the row span, mergeFirst and the text,
  // and the one below has mergeContinue and no text. A merge over columns is a single cell with a
  // column span, as for "Quarters".
  KvPdfTableCell region = tableCell(*one, 1, 1, 2, 1, L"Region");
  region.mergeFirst = true;
  KvPdfTableCell regionBelow = tableCell(*one, 2, 1, 1, 1, L"");
  regionBelow.mergeContinue = true;
  KvPdfTableCell block = tableCell(*one, 4, 3, 2, 2, L"blocked");
  block.mergeFirst = true;
  // Repeats the column span of the block above it, so that row 5 still adds up to four columns: 1
  // + 1 + 2.
  KvPdfTableCell blockBelow = tableCell(*one, 5, 3, 1, 2, L"");
  blockBelow.mergeContinue = true;
  // Cells are listed row by row, from left to right, with the continuing cells at their own
  // places.
  table.cells = {region,
                 tableCell(*one, 1, 2, 1, 3, L"Quarters"),
                 regionBelow,
                 tableCell(*one, 2, 2, 1, 1, L"Q1"),
                 tableCell(*one, 2, 3, 1, 1, L"Q2"),
                 tableCell(*one, 2, 4, 1, 1, L"Q3"),
                 tableCell(*one, 3, 1, 1, 1, L"north"),
                 tableCell(*one, 3, 2, 1, 1, L"1"),
                 tableCell(*one, 3, 3, 1, 1, L"2"),
                 tableCell(*one, 3, 4, 1, 1, L"3"),
                 tableCell(*one, 4, 1, 1, 1, L"south"),
                 tableCell(*one, 4, 2, 1, 1, L"4"),
                 block,
                 tableCell(*one, 5, 1, 1, 1, L"west"),
                 tableCell(*one, 5, 2, 1, 1, L"5"),
                 blockBelow};
  table.rowCount = 5;
  table.columnCount = 4;
  one->tables.push_back(table);
  KvPdfText *linked = addText(*one, L"visit example site", 72, 500);
  linked->hasLinks = true;
  // The runs joined together spell the whole text, and only the middle one is a link. The
  // ampersand in its address makes the test cover escaping: the ODF content must show it as &amp;.
  linked->linkRuns = {{false, L"visit ", ""}, {true, L"example", "https://example.org/?a=1&b=2"},
                      {false, L" site", ""}};
  KvPdfLink link;
  link.actionKind = 3;
  link.uri = "https://example.org/?a=1&b=2";
  one->links.push_back(link);
  // The last character is a control character that XML 1.0 cannot hold; the package must still
  // pass the checker and the words must still be found.
  addText(*one, std::wstring(L"caf\x00E9 \x4E2D\x6587") + wchar_t(1), 72, 540);
  KvPdfPage *two = addPage(model, 612, 792);
  addText(*two, L"second page", 72, 72);

  const std::string pptx = scratch.file("deck.pptx");
  std::string report;
  ASSERT_TRUE(writePptx(model, pptx, &report, PptxFolders{kBundle, scratch.path(), ""}))
      << report;
  EXPECT_EQ(checkPackage(pptx), "");
  const CalligraReading reading = readWithCalligra(pptx);
  // Stops here on failure, since the content would be empty and each search below would only
  // repeat the same fault.
  ASSERT_EQ(reading.status, 0);
  const std::string &c = reading.content;
  // The blank after the name keeps longer element names that begin the same way out of the count.
  EXPECT_EQ(countOf(c, "<draw:page "), 2);
  // The closing quote is left out, so further decimals and the unit may follow.
  EXPECT_NE(reading.styles.find("fo:page-height=\"792.0"), std::string::npos);
  EXPECT_NE(reading.styles.find("fo:page-width=\"612.0"), std::string::npos);
  // 72 pt = 2.540 cm, 100 pt = 3.528 cm.
  const std::size_t picture = c.find("svg:x=\"2.540cm\" svg:y=\"3.528cm\"");
  ASSERT_NE(picture, std::string::npos);
  EXPECT_NE(c.find("<draw:image", picture), std::string::npos);
  // The line is the one item expected as a custom shape; the picture, the texts and the table must
  // not add to the count.
  EXPECT_EQ(countOf(c, "<draw:custom-shape"), 1);
  // "Region" and "blocked" each span two rows.
  EXPECT_EQ(countOf(c, "number-rows-spanned=\"2\""), 2);
  EXPECT_EQ(countOf(c, "number-columns-spanned=\"3\""), 1);
  // Only "blocked" counts. The cell that continues it has a column span of 2 in the model too, but
  // must not come out as a second spanning cell.
  EXPECT_EQ(countOf(c, "number-columns-spanned=\"2\""), 1);
  EXPECT_NE(c.find("<text:a xlink:type=\"simple\" xlink:href=\"https://example.org/?a=1&amp;b=2\">"),
            std::string::npos);
  // The words of the linked line are searched one by one, because the link element divides that
  // line.
  for (const char *word : {"Region", "Quarters", "Q1", "Q2", "Q3", "north", "south", "west",
                           "blocked", "visit", "example", "site", "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87",
                           "second page"}) {
    EXPECT_NE(c.find(word), std::string::npos) << word;
  }
}

// The merged table of the generated document c2 as page analysis finds it (skipped without the
// corpus): a header over two rows, one over three columns, and a 2 x 2 block.
TEST(PptxReaders, CalligraReadsTheAnalysedMergedTable) {
  const std::string pdf = std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/c2_table_merged.pdf";
  if (!std::ifstream(pdf).good()) {
    GTEST_SKIP() << "no " << pdf;
  }
  GlobalConfig config(
      (std::string(QUENDRA_SOURCE_DIR) + "/resources/textencode.bundle/charset.config").c_str());
  config.assignTextEncoding("UTF-8");
  config.assignErrQuiet(true);
  globalConfig = &config;
  KvPdf model;
  std::string message;
  const DocumentAnalysis result = analyseDocument(pdf, "", "", &model, &message);
  ASSERT_EQ(result, DocumentAnalysis::kDone) << message;
  ScratchDir scratch;
  const std::string pptx = scratch.file("c2.pptx");
  std::string report;
  // The analysis removed its picture files: the writer reports them (quietly here) and goes on.
  const bool written = writePptx(model, pptx, &report, PptxFolders{kBundle, scratch.path(), ""});
  // Cleared before the assertion below, which can leave the test and so end the life of the local
  // config.
  globalConfig = nullptr;
  ASSERT_TRUE(written) << report;
  EXPECT_EQ(checkPackage(pptx), "");
  const CalligraReading reading = readWithCalligra(pptx);
  ASSERT_EQ(reading.status, 0);
  const std::string &c = reading.content;
  EXPECT_EQ(countOf(c, "<draw:page "), 1);
  // The same counts as for the hand-made deck, whose table has the same merges; here the spans
  // were found by analyseDocument instead of being set field by field.
  EXPECT_EQ(countOf(c, "number-rows-spanned=\"2\""), 2);
  EXPECT_EQ(countOf(c, "number-columns-spanned=\"3\""), 1);
  EXPECT_EQ(countOf(c, "number-columns-spanned=\"2\""), 1);
  for (const char *text : {"Regional results", "Region", "Sales by quarter", "Q1", "Q3",
                           "55,327", "579.66", "not reported", "Account careful",
                           "Library curious light extract plain winter."}) {
    EXPECT_NE(c.find(text), std::string::npos) << text;
  }
}

} // namespace
