// Workbooks written from hand-made models, read back with Gnumeric's ssconvert: every cell in its
// place, the merges, the fonts and colours; and the package's failures.
#include "writers/XlsxWriter.h"

#include "pdf/support/ChildProcess.h"
#include "writers/support/OfficeTestSupport.h"
#include "writers/support/RtfTestSupport.h"
#include "writers/support/XlsxModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const std::string kTemplate = std::string(QUENDRA_SOURCE_DIR) + "/resources/excelRes.bundle";

class XlsxReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    support = scratch.file("support");
    ::mkdir(support.c_str(), 0700);
  }

  bool write(const KvPdf &model, bool perPage, const std::string &destination,
             const std::string &templateFolder = kTemplate) {
    XlsxFolders folders;
    folders.templateFolder = templateFolder;
    folders.workParent = support;
    report.clear();
    return perPage ? writeXlsxByPage(model, destination, &report, folders)
                   : writeXlsxByTable(model, destination, &report, folders);
  }

  // What ssconvert reads: "cell SHEET REF TEXT|FONT|UNIT|FORE" and "merge SHEET RANGE" lines,
  // or "error ..." lines.
  Lines readBack(const std::string &book) {
    const std::string out = scratch.file("read" + std::to_string(++reads));
    ::mkdir(out.c_str(), 0700);
    std::string text;
    runProgram({"/usr/bin/python3",
                std::string(QUENDRA_SOURCE_DIR) + "/tests/writers/support/read_xlsx.py", book, out},
               &text, 300);
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  // The package's check of parts, relationships, indices, rows and merges: its output, empty
  // when the package passes.
  std::string checkPackage(const std::string &book) {
    std::string out;
    int status = runProgram({"/usr/bin/python3",
                             std::string(QUENDRA_SOURCE_DIR) + "/tools/check_ooxml.py", "--xlsx", book},
                            &out, 120);
    return status == 0 ? std::string() : "status " + std::to_string(status) + ": " + out;
  }

  std::string part(const std::string &book, const std::string &name) {
    std::string out;
    runProgram({"/usr/bin/python3", "-c",
                "import sys, zipfile\n"
                "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())",
                book, name},
               &out, 60);
    return out;
  }

  bool haveReader() { return !findProgram("ssconvert").empty(); }

  ScratchDir scratch;
  std::string support;
  std::string report;
  int reads = 0;
};

bool contains(const Lines &lines, const std::string &line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string joined(const Lines &lines) {
  std::string out;
  for (const std::string &l : lines) {
    out += l + "\n";
  }
  return out;
}

} // namespace

TEST_F(XlsxReaderTest, SheetPerTable) {
  if (!haveReader()) {
    GTEST_SKIP() << "ssconvert is not installed (tools/setup.sh installs gnumeric)";
  }
  XlsxModel m;
  KvPdfPage *page = m.addPage();
  KvPdfTable t;
  // Row 1: a red Arial 12 heading and two plain cells; row 2: A2 starts a run down to A3, B2
  // spans B2:C2; row 3: the run's end and two cells.
  m.addCell(page, t, 1, 1, L"Name", 0, 0, 100, 20, "Arial", 12, 0x0000FF);
  m.addCell(page, t, 1, 2, L"caf\x00E9 \x4E2D\x6587", 100, 0, 150, 20);
  m.addCell(page, t, 1, 3, L"A & B <c>", 150, 0, 250, 20);
  KvPdfTableCell &runStart = m.addCell(page, t, 2, 1, L"tall", 0, 20, 100, 40);
  runStart.mergeFirst = true;
  runStart.rowSpan = 2;
  KvPdfTableCell &span = m.addCell(page, t, 2, 2, L"span", 100, 20, 250, 40);
  span.columnSpan = 2;
  KvPdfTableCell &runEnd = m.addCell(page, t, 3, 1, L"tall", 0, 40, 100, 60);
  runEnd.mergeContinue = true;
  runEnd.rowSpan = 2;
  m.addCell(page, t, 3, 2, L"x\x0001y", 100, 40, 150, 60);
  m.addCell(page, t, 3, 3, L"", 150, 40, 250, 60);
  page->tables.push_back(t);
  KvPdfPage *second = m.addPage();
  KvPdfTable t2;
  m.addCell(second, t2, 1, 1, L"second", 0, 0, 100, 20, "Courier", 9, 0x00FF00);
  second->tables.push_back(t2);

  const std::string book = scratch.file("tables.xlsx");
  ASSERT_TRUE(write(m.model, false, book)) << report;
  EXPECT_EQ(checkPackage(book), "");
  const Lines lines = readBack(book);
  const Lines expected = {
      "cell 1 A1 Name|Arial|12|FFFF:0:0",
      "cell 1 B1 caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87|Arial|10|0:0:0",
      "cell 1 C1 A & B <c>|Arial|10|0:0:0",
      "cell 1 A2 tall|Arial|10|0:0:0",
      "cell 1 B2 span|Arial|10|0:0:0",
      "cell 1 A3 tall|Arial|10|0:0:0",
      "cell 1 B3 xy|Arial|10|0:0:0",
      "merge 1 B2:C2",
      "merge 1 A2:A3",
      "cell 2 A1 second|Courier|9|0:FFFF:0",
  };
  for (const std::string &line : expected) {
    EXPECT_TRUE(contains(lines, line)) << line << "\nread:\n" << joined(lines);
  }
  // Every piece of a run carries the run's text; the empty cell is not written.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string &l) { return l.rfind("cell ", 0) == 0; }),
            8);
}

TEST_F(XlsxReaderTest, SheetPerPage) {
  if (!haveReader()) {
    GTEST_SKIP() << "ssconvert is not installed (tools/setup.sh installs gnumeric)";
  }
  XlsxModel m;
  KvPdfPage *page = m.addPage(400, 500);
  m.addText(page, L"Title", 10, 20, 60, 34, "Arial", 12, 0x0000FF);
  m.addText(page, L"left", 10, 50, 40, 60);
  m.addText(page, L"mid", 100, 50, 130, 60);
  m.addText(page, L"right", 200, 50, 230, 60);
  m.addText(page, L"across the middle", 100, 70, 230, 80); // columns 2 and 3
  m.addText(page, L"x", 20, 70, 25, 80);                    // joins column 1 of that row
  m.addPage(400, 500);                                      // an empty sheet
  KvPdfPage *third = m.addPage(400, 500);
  m.addText(third, L"left", 10, 50, 40, 60);

  const std::string book = scratch.file("pages.xlsx");
  ASSERT_TRUE(write(m.model, true, book)) << report;
  EXPECT_EQ(checkPackage(book), "");
  const Lines lines = readBack(book);
  const Lines expected = {
      "cell 1 A1 Title|Arial|12|FFFF:0:0", "cell 1 A2 left|Arial|10|0:0:0",
      "cell 1 B2 mid|Arial|10|0:0:0",      "cell 1 C2 right|Arial|10|0:0:0",
      "cell 1 A3 x|Arial|10|0:0:0",        "cell 1 B3 across the middle|Arial|10|0:0:0",
      "merge 1 B3:C3",                     "cell 3 A1 left|Arial|10|0:0:0",
  };
  EXPECT_EQ(lines, expected) << joined(lines);
  const std::string workbook = part(book, "xl/workbook.xml");
  EXPECT_NE(workbook.find("<sheet name=\"Sheet3\" sheetId=\"3\" r:id=\"rId3\"/></sheets>"),
            std::string::npos);
}

// A header the page shows in white on a green fill: the cell has no fill of its own, so the
// reader would show white on white. Both layouts write the light colour as black; darker
// colours stay.
TEST_F(XlsxReaderTest, LightTextOnTheSheetReadsBlack) {
  if (!haveReader()) {
    GTEST_SKIP() << "ssconvert is not installed (tools/setup.sh installs gnumeric)";
  }
  // The table's cells, and a page of the same texts outside any table.
  XlsxModel m;
  KvPdfPage *page = m.addPage();
  KvPdfTable t;
  KvPdfTableCell &header = m.addCell(page, t, 1, 1, L"Region", 0, 0, 100, 20, "Helvetica", 9,
                                     0xFFFFFF);
  header.hasFill = true;
  header.fillColor = 0x008000; // green, 0x00BBGGRR
  m.addCell(page, t, 1, 2, L"Total", 100, 0, 200, 20, "Helvetica", 9, 0xEEEEEE);
  m.addCell(page, t, 2, 1, L"North", 0, 20, 100, 40, "Helvetica", 9, 0x0000FF);
  page->tables.push_back(t);
  XlsxModel free;
  KvPdfPage *texts = free.addPage();
  free.addText(texts, L"Region", 10, 100, 60, 110, "Helvetica", 9, 0xFFFFFF);
  free.addText(texts, L"North", 10, 120, 60, 130, "Helvetica", 9, 0x0000FF);
  for (bool perPage : {false, true}) {
    SCOPED_TRACE(perPage ? "page" : "table");
    const std::string book = scratch.file(perPage ? "light-page.xlsx" : "light-table.xlsx");
    ASSERT_TRUE(write(perPage ? free.model : m.model, perPage, book)) << report;
    EXPECT_EQ(checkPackage(book), "");
    const Lines lines = readBack(book);
    const Lines expected =
        perPage ? Lines{"cell 1 A1 Region|Helvetica|9|0:0:0", "cell 1 A2 North|Helvetica|9|FFFF:0:0"}
                : Lines{"cell 1 A1 Region|Helvetica|9|0:0:0", "cell 1 B1 Total|Helvetica|9|0:0:0",
                        "cell 1 A2 North|Helvetica|9|FFFF:0:0"};
    EXPECT_EQ(lines, expected) << joined(lines);
  }
}

// The reader shows a table cell made of two lines in reading order, its lower line first in
// the cell's list, in both layouts. The page sheet keeps each line of a centred title in a row
// of its own, the figure set between them in the first (its left edge 2024 a column of its
// own, the title's at 110 and 125 one column, the table cell's at 0 another).
TEST_F(XlsxReaderTest, CellTextsReadInReadingOrder) {
  if (!haveReader()) {
    GTEST_SKIP() << "ssconvert is not installed (tools/setup.sh installs gnumeric)";
  }
  XlsxModel m;
  KvPdfPage *page = m.addPage(612, 792);
  m.addText(page, L"FIRST LINE", 125, 90, 210, 104);
  m.addText(page, L"SECOND LONGER LINE", 110, 103, 260, 117);
  m.addText(page, L"2024", 400, 96, 450, 114);
  KvPdfTable table;
  KvPdfTableCell &cell = m.addCell(page, table, 1, 1, L"second line", 5, 322, 90, 334);
  KvPdfText *first = m.addText(page, L"first line", 5, 305, 80, 317);
  page->texts.pop_back(); // owned as a table text
  page->tableTexts.push_back(first);
  cell.texts.push_back(first);
  cell.x0 = 0, cell.y0 = 300, cell.x1 = 100, cell.y1 = 340;
  page->tables.push_back(table);
  for (bool perPage : {true, false}) {
    SCOPED_TRACE(perPage ? "page" : "table");
    const std::string book = scratch.file(perPage ? "order-page.xlsx" : "order-table.xlsx");
    ASSERT_TRUE(write(m.model, perPage, book)) << report;
    const Lines lines = readBack(book);
    const Lines expected = perPage ? Lines{"cell 1 B1 FIRST LINE|Arial|10|0:0:0",
                                           "cell 1 C1 2024|Arial|10|0:0:0",
                                           "cell 1 B2 SECOND LONGER LINE|Arial|10|0:0:0",
                                           "cell 1 A3 first line second line|Arial|10|0:0:0"}
                                   : Lines{"cell 1 A1 first line second line|Arial|10|0:0:0"};
    EXPECT_EQ(lines, expected) << joined(lines);
  }
}

TEST_F(XlsxReaderTest, NoTablesGiveOneEmptySheet) {
  if (!haveReader()) {
    GTEST_SKIP() << "ssconvert is not installed (tools/setup.sh installs gnumeric)";
  }
  XlsxModel m;
  m.addText(m.addPage(), L"free", 10, 10, 40, 20);
  const std::string book = scratch.file("none.xlsx");
  ASSERT_TRUE(write(m.model, false, book)) << report;
  EXPECT_EQ(checkPackage(book), "");
  EXPECT_EQ(readBack(book), Lines{});
}

TEST_F(XlsxReaderTest, FailedExportLeavesNothingBehind) {
  XlsxModel first;
  KvPdfPage *page = first.addPage();
  KvPdfTable t;
  first.addCell(page, t, 1, 1, L"first only");
  page->tables.push_back(t);
  const std::string destination = scratch.file("book.xlsx");
  writeTextFile(destination, "old");

  // Templates without "xl", without "xl/theme", and no template at all.
  const std::string noXl = scratch.file("noxl.bundle");
  writeTextFile(noXl + "/docProps/core.xml", "<x/>");
  const std::string noTheme = scratch.file("notheme.bundle");
  writeTextFile(noTheme + "/docProps/core.xml", "<x/>");
  ::mkdir((noTheme + "/xl").c_str(), 0700);
  struct Case {
    std::string folder, reason;
  } cases[] = {
      {noXl, "no folder \"xl\""},
      {noTheme, "no folder \"xl/theme\""},
      {scratch.file("missing.bundle"), "missing"},
  };
  for (const Case &c : cases) {
    EXPECT_FALSE(write(first.model, false, destination, c.folder)) << c.folder;
    EXPECT_NE(report.find(c.reason), std::string::npos) << report;
    EXPECT_EQ(readWholeFile(destination), "old");
    EXPECT_EQ(folderEntries(support), std::vector<std::string>{});
  }

  // The next export holds only its own strings and fonts.
  XlsxModel next;
  KvPdfPage *nextPage = next.addPage();
  KvPdfTable t2;
  next.addCell(nextPage, t2, 1, 1, L"second", 0, 0, 72, 12, "Arial", 10, 0);
  nextPage->tables.push_back(t2);
  ASSERT_TRUE(write(next.model, false, destination)) << report;
  const std::string strings = part(destination, "xl/sharedStrings.xml");
  EXPECT_NE(strings.find("count=\"1\" uniqueCount=\"1\"><si><t>second</t>"), std::string::npos)
      << strings;
  EXPECT_NE(part(destination, "xl/styles.xml").find("<fonts count=\"3\">"), std::string::npos);
  EXPECT_EQ(folderEntries(support), std::vector<std::string>{});
}
