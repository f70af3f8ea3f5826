#include "writers/XlsxPageSheets.h"
#include "writers/XlsxTableSheets.h"

#include "writers/support/XlsxModel.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// "宋体"
const char *const kSongti = "\xE5\xAE\x8B\xE4\xBD\x93";

// Every text that follows `open` up to the next `close` character.
std::vector<std::string> all(const std::string &s, const std::string &open, char close = '"') {
  std::vector<std::string> out;
  for (std::size_t at = s.find(open); at != std::string::npos; at = s.find(open, at)) {
    at += open.size();
    std::size_t end = s.find(close, at);
    out.push_back(s.substr(at, end - at));
  }
  return out;
}

std::vector<std::string> mergeRanges(const std::string &sheet) {
  return all(sheet, "<mergeCell ref=\"");
}

std::vector<std::string> cellRefs(const std::string &sheet) {
  return all(sheet, "<c r=\"");
}

std::string dimension(const std::string &sheet) {
  auto d = all(sheet, "<dimension ref=\"");
  return d.empty() ? std::string() : d.front();
}

using Strings = std::vector<std::string>;

// Shared strings of a book as written, in index order.
Strings sharedTexts(const XlsxBook &book) {
  return all(book.sharedStrings, "<t>", '<');
}

} // namespace

// ---- One sheet per table ----

TEST(XlsxTableSheetTest, OneCellTable) {
  XlsxModel m;
  KvPdfPage *page = m.addPage();
  KvPdfTable table;
  m.addCell(page, table, 1, 1, L"only");
  page->tables.push_back(table);
  XlsxBook book = tableBook(m.model);
  ASSERT_EQ(book.worksheets.size(), 1u);
  const std::string &sheet = book.worksheets[0];
  EXPECT_EQ(dimension(sheet), "A1");
  EXPECT_NE(sheet.find("<sheetData><row r=\"1\" spans=\"1:1\"><c r=\"A1\" s=\"1\" t=\"s\">"
                       "<v>0</v></c></row></sheetData>"),
            std::string::npos)
      << sheet;
  EXPECT_EQ(sheet.find("mergeCells"), std::string::npos);
  EXPECT_NE(sheet.find("<sheetView tabSelected=\"1\" workbookViewId=\"0\"/>"),
            std::string::npos);
  EXPECT_NE(sheet.find("<pageSetup paperSize=\"9\" orientation=\"portrait\" "
                       "horizontalDpi=\"200\" verticalDpi=\"200\"/></worksheet>"),
            std::string::npos);
  EXPECT_EQ(sheet.find("r:id=\"rId1\""), std::string::npos);
  EXPECT_EQ(sharedTexts(book), Strings{"only"});
}

TEST(XlsxTableSheetTest, WidthsHeightsStylesAndCounts) {
  XlsxModel m;
  KvPdfPage *page = m.addPage();
  KvPdfTable table;
  // First row: 100 and 50 points wide, 20.5 points high; second row 13.75 high.
  m.addCell(page, table, 1, 1, L"a b", 0, 0, 100, 20.5, kSongti, 11, 0);
  m.addCell(page, table, 1, 2, L"b", 100, 0, 150, 20.5, "Arial", 12, 0x0000FF);
  m.addCell(page, table, 2, 1, L"a  b", 0, 20.5, 100, 34.25);
  m.addCell(page, table, 2, 2, L"", 100, 20.5, 150, 34.25);
  page->tables.push_back(table);
  XlsxBook book = tableBook(m.model);
  const std::string &sheet = book.worksheets[0];
  EXPECT_EQ(dimension(sheet), "A1:B2");
  EXPECT_NE(sheet.find("<cols><col min=\"1\" max=\"1\" width=\"11\" customWidth=\"1\"/>"
                       "<col min=\"2\" max=\"2\" width=\"8\" customWidth=\"1\"/></cols>"),
            std::string::npos)
      << sheet;
  EXPECT_NE(sheet.find("<row r=\"1\" spans=\"1:2\" ht=\"20\" customHeight=\"1\">"),
            std::string::npos);
  EXPECT_NE(sheet.find("<row r=\"2\" spans=\"1:2\">"), std::string::npos);
  // "宋体" 11 black has no style; "a b" and "a  b" differ only in spaces and stay two strings;
  // the empty cell writes nothing.
  EXPECT_NE(sheet.find("<c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" s=\"2\" t=\"s\">"
                       "<v>2</v></c>"),
            std::string::npos)
      << sheet;
  EXPECT_NE(sheet.find("<c r=\"A2\" s=\"1\" t=\"s\"><v>0</v></c></row>"), std::string::npos);
  EXPECT_EQ(cellRefs(sheet), (Strings{"A1", "B1", "A2"}));
  EXPECT_EQ(sharedTexts(book), (Strings{"a  b", "a b", "b"}));
  EXPECT_NE(book.sharedStrings.find("count=\"3\" uniqueCount=\"3\""), std::string::npos);
  EXPECT_NE(book.styles.find("<fonts count=\"4\">"), std::string::npos);
}

TEST(XlsxTableSheetTest, CellTextsJoinWithOneSpace) {
  XlsxModel m;
  KvPdfPage *page = m.addPage();
  KvPdfTable table;
  KvPdfTableCell &two = m.addCell(page, table, 1, 1, L"Total over", 0, 0, 100, 40);
  KvPdfText *second = m.addText(page, L"three columns ", 1, 20, 99, 39);
  page->texts.pop_back(); // owned as a table text
  page->tableTexts.push_back(second);
  two.texts.push_back(second);
  m.addCell(page, table, 1, 2, L"  ", 100, 0, 150, 40); // only spaces: an empty cell
  m.addCell(page, table, 2, 1, L"Total overthree columns", 0, 40, 100, 60);
  page->tables.push_back(table);
  XlsxBook book = tableBook(m.model);
  EXPECT_EQ(sharedTexts(book), (Strings{"Total over three columns", "Total overthree columns"}));
  EXPECT_EQ(cellRefs(book.worksheets[0]), (Strings{"A1", "A2"}));
  EXPECT_NE(book.sharedStrings.find("count=\"2\" uniqueCount=\"2\""), std::string::npos)
      << book.sharedStrings;
}

// A cell's texts join in reading order, line by line from the top, whatever their order in
// the cell's list.
TEST(XlsxTableSheetTest, CellTextsJoinInReadingOrder) {
  XlsxModel m;
  KvPdfPage *page = m.addPage();
  KvPdfTable table;
  KvPdfTableCell &cell = m.addCell(page, table, 1, 1, L"second line", 5, 22, 90, 34);
  KvPdfText *first = m.addText(page, L"first line", 5, 5, 80, 17);
  page->texts.pop_back(); // owned as a table text
  page->tableTexts.push_back(first);
  cell.texts.push_back(first);
  cell.x0 = 0, cell.y0 = 0, cell.x1 = 100, cell.y1 = 40;
  page->tables.push_back(table);
  EXPECT_EQ(joinCellText(cell), "first line second line");
  EXPECT_EQ(sharedTexts(tableBook(m.model)), Strings{"first line second line"});
}

TEST(XlsxTableSheetTest, ValuesStayWithinTheFormatsRanges) {
  XlsxModel m;
  KvPdfPage *page = m.addPage();
  KvPdfTable table;
  // 3000 points wide and 500 high; fonts of size 0 and 1000.
  m.addCell(page, table, 1, 1, L"big", 0, 0, 3000, 500, "Arial", 0);
  m.addCell(page, table, 1, 2, L"huge", 3000, 0, 3100, 500, "Arial", 1000);
  page->tables.push_back(table);
  XlsxBook book = tableBook(m.model);
  EXPECT_NE(book.worksheets[0].find("<col min=\"1\" max=\"1\" width=\"255\""),
            std::string::npos);
  EXPECT_NE(book.worksheets[0].find("ht=\"409\""), std::string::npos);
  EXPECT_EQ(all(book.styles, "<sz val=\""), (Strings{"11", "9", "1", "409"}));
  KvPdfPage *wide = m.addPage(20000, 100);
  m.addText(wide, L"a", 10, 10, 20, 20);
  m.addText(wide, L"b", 30, 10, 40, 20);
  XlsxBook pages = pageBook(m.model);
  EXPECT_EQ(all(pages.worksheets[1], "width=\""), (Strings{"8.680000", "255.000000"}));
}

TEST(XlsxTableSheetTest, MergedRanges) {
  struct Cell {
    int row, column, columnSpan, rowSpan;
    bool first, cont;
  };
  struct Case {
    const char *name;
    std::vector<Cell> cells;
    Strings ranges;
  } cases[] = {
      {"columns 2 to 4 in row 3", {{3, 2, 3, 1, false, false}}, {"B3:D3"}},
      {"vertical run made at row 4",
       {{2, 3, 1, 3, true, false}, {3, 3, 1, 3, false, true}, {4, 3, 1, 3, false, true}},
       {"C2:C4"}},
      {"runs in two columns, one restarting",
       {{2, 1, 1, 3, true, false},
        {3, 1, 1, 3, false, true},
        {3, 3, 1, 4, true, false},
        {4, 1, 1, 3, false, true},
        {4, 3, 1, 4, false, true},
        {5, 1, 1, 2, true, false},
        {5, 3, 1, 4, false, true},
        {6, 1, 1, 2, false, true},
        {6, 3, 1, 4, false, true}},
       {"A2:A4", "A5:A6", "C3:C6"}},
      {"continuation without a start", {{2, 1, 1, 2, false, true}}, {}},
      {"a run longer than its span closes once",
       {{1, 1, 1, 2, true, false}, {2, 1, 1, 2, false, true}, {3, 1, 1, 2, false, true}},
       {"A1:A2"}},
      {"a block two wide", {{1, 2, 2, 2, true, false}, {2, 2, 2, 2, false, true}}, {"B1:C2"}},
      // Cells of a damaged grid that claim one place: the later overlapping range is dropped.
      {"a run inside a block two wide",
       {{2, 2, 2, 2, true, false},
        {2, 3, 1, 2, true, false},
        {3, 2, 2, 2, false, true},
        {3, 3, 1, 2, false, true}},
       {"B2:C3"}},
      {"a row span over a column span", {{1, 1, 3, 1, false, false}, {1, 2, 2, 1, false, false}},
       {"A1:C1"}},
  };
  for (const Case &c : cases) {
    XlsxModel m;
    KvPdfPage *page = m.addPage();
    KvPdfTable table;
    for (const Cell &cell : c.cells) {
      KvPdfTableCell &added = m.addCell(page, table, cell.row, cell.column, L"x");
      added.columnSpan = cell.columnSpan;
      added.rowSpan = cell.rowSpan;
      added.mergeFirst = cell.first;
      added.mergeContinue = cell.cont;
    }
    page->tables.push_back(table);
    XlsxBook book = tableBook(m.model);
    EXPECT_EQ(mergeRanges(book.worksheets[0]), c.ranges) << c.name;
    if (!c.ranges.empty()) {
      EXPECT_NE(book.worksheets[0].find("<mergeCells count=\"" +
                                        std::to_string(c.ranges.size()) + "\">"),
                std::string::npos);
    }
  }
}

TEST(XlsxTableSheetTest, RunsDoNotCrossSheetsAndMergedTextsCountHalf) {
  XlsxModel m;
  KvPdfPage *page = m.addPage();
  KvPdfTable first;
  KvPdfTableCell &start = m.addCell(page, first, 1, 1, L"top");
  start.mergeFirst = true;
  start.rowSpan = 2;
  KvPdfTable second;
  KvPdfTableCell &cont = m.addCell(page, second, 2, 1, L"top");
  cont.mergeContinue = true;
  cont.rowSpan = 2;
  m.addCell(page, second, 2, 2, L"");
  page->tables.push_back(first);
  page->tables.push_back(KvPdfTable()); // no cells: no sheet
  page->tables.push_back(second);
  XlsxBook book = tableBook(m.model);
  ASSERT_EQ(book.worksheets.size(), 2u);
  EXPECT_TRUE(mergeRanges(book.worksheets[1]).empty());
  // Per table: one cell with one merged text (1 - 0 - 0), then two cells, one empty, one
  // merged text (2 - 1 - 0).
  EXPECT_NE(book.sharedStrings.find("count=\"2\" uniqueCount=\"1\""), std::string::npos);
}

TEST(XlsxTableSheetTest, NoTablesGiveOneEmptySheet) {
  XlsxModel m;
  KvPdfPage *page = m.addPage();
  m.addText(page, L"free text", 10, 10, 80, 22);
  XlsxBook book = tableBook(m.model);
  ASSERT_EQ(book.worksheets.size(), 1u);
  EXPECT_EQ(dimension(book.worksheets[0]), "A1");
  EXPECT_NE(book.worksheets[0].find("<sheetData/>"), std::string::npos);
  EXPECT_EQ(book.worksheets[0].find("<cols>"), std::string::npos);
  EXPECT_NE(book.sharedStrings.find("count=\"0\" uniqueCount=\"0\"></sst>"), std::string::npos);
}

// ---- One sheet per page ----

TEST(XlsxPageSheetTest, PageWithoutTexts) {
  XlsxModel m;
  m.addPage();
  XlsxBook book = pageBook(m.model);
  ASSERT_EQ(book.worksheets.size(), 1u);
  EXPECT_EQ(dimension(book.worksheets[0]), "A1");
  EXPECT_EQ(book.worksheets[0].find("<cols>"), std::string::npos);
  EXPECT_NE(book.worksheets[0].find("<sheetData></sheetData>"), std::string::npos);
}

TEST(XlsxPageSheetTest, ColumnsFromLeftEdges) {
  struct Case {
    double secondLeft;
    Strings cells;
    Strings texts;
  } cases[] = {
      {110, {"A1"}, {"a b"}},       // 10 points apart: one column, one cell in xMin order
      {120, {"A1", "B1"}, {"a", "b"}}, // 20 points apart: two cells
  };
  for (const Case &c : cases) {
    XlsxModel m;
    KvPdfPage *page = m.addPage(612, 792);
    m.addText(page, L"b", c.secondLeft, 100, c.secondLeft + 5, 110);
    m.addText(page, L"a", 100, 100, 105, 110);
    XlsxBook book = pageBook(m.model);
    EXPECT_EQ(cellRefs(book.worksheets[0]), c.cells) << c.secondLeft;
    EXPECT_EQ(sharedTexts(book), c.texts) << c.secondLeft;
  }
}

TEST(XlsxPageSheetTest, RowsByBaselineTopAndOverlap) {
  struct Case {
    const char *name;
    double top2, bottom2;
    int rows;
  } cases[] = {
      // First text: top 100.4, height 10 (bottom 110.4, baseline 108.4).
      {"equal integer tops", 100.9, 115, 1},
      {"top within half the height plus 2", 106.8, 118, 1},
      {"top at half the height plus 2", 107.4, 118, 2},
  };
  for (const Case &c : cases) {
    XlsxModel m;
    KvPdfPage *page = m.addPage();
    m.addText(page, L"a", 100, 100.4, 110, 110.4);
    m.addText(page, L"b", 300, c.top2, 310, c.bottom2);
    XlsxPageGrid grid = layoutPage(*page);
    EXPECT_EQ(grid.rowCount, c.rows) << c.name;
  }
  // Equal baselines join even far apart.
  XlsxModel m;
  KvPdfPage *page = m.addPage();
  KvPdfText *a = m.addText(page, L"a", 100, 100, 110, 110);
  KvPdfText *b = m.addText(page, L"b", 300, 80, 310, 140);
  b->baseline = a->baseline;
  EXPECT_EQ(layoutPage(*page).rowCount, 1);
}

// A section of two columns of running text takes the rows of its left column, then those of
// its right one; lines of narrow columns (labels and their figures) stay in rows across.
TEST(XlsxPageSheetTest, ColumnsOfRunningTextGoDownAColumnAfterTheOther) {
  for (bool running : {true, false}) {
    XlsxModel m;
    KvPdfPage *page = m.addPage(612, 792);
    const double leftEnd = running ? 300 : 110, rightEnd = running ? 540 : 350;
    for (int k = 0; k < 4; ++k) {
      const double y = 100 + 12 * k;
      m.addText(page, L"L" + std::to_wstring(k + 1), 72, y, leftEnd, y + 10);
      m.addText(page, L"R" + std::to_wstring(k + 1), 312, y, rightEnd, y + 10);
    }
    const XlsxPageGrid grid = layoutPage(*page);
    std::vector<std::pair<std::string, int>> rows;
    for (const XlsxPageCell &c : grid.cells) {
      rows.push_back({c.text, c.row});
    }
    using Rows = std::vector<std::pair<std::string, int>>;
    const Rows down = {{"L1", 1}, {"L2", 2}, {"L3", 3}, {"L4", 4},
                       {"R1", 5}, {"R2", 6}, {"R3", 7}, {"R4", 8}};
    const Rows across = {{"L1", 1}, {"R1", 1}, {"L2", 2}, {"R2", 2},
                         {"L3", 3}, {"R3", 3}, {"L4", 4}, {"R4", 4}};
    EXPECT_EQ(rows, running ? down : across) << running;
  }
}

// A column of vertical writing stands in the rows by its top, not by its baseline, which runs
// down its middle: columns at the left of a page, under a heading whose baseline lies further
// down than theirs, get a row of their own between the heading's and the page number's. Two
// columns whose baselines are equal stay in their rows.
TEST(XlsxPageSheetTest, ColumnsOfVerticalWritingStandInRowsByTheirTop) {
  XlsxModel m;
  KvPdfPage *page = m.addPage(320, 420);
  m.addText(page, L"heading", 60, 30, 260, 48);
  m.addText(page, L"folio", 150, 370, 156, 382);
  auto column = [&](const wchar_t *text, double x0, double y0, double y1) {
    KvPdfText *t = m.addText(page, text, x0, y0, x0 + 16, y1);
    t->verticalWriting = true;
    t->baseline = x0 + 8;
  };
  column(L"first", 64, 75, 345);
  column(L"second", 40, 75, 300);
  column(L"lower", 64, 250, 340);
  const XlsxPageGrid grid = layoutPage(*page);
  std::vector<std::pair<std::string, int>> rows;
  for (const XlsxPageCell &c : grid.cells) {
    rows.push_back({c.text, c.row});
  }
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, int>>{
                      {"heading", 1}, {"second", 2}, {"first", 2}, {"lower", 3}, {"folio", 4}}));
}

TEST(XlsxPageSheetTest, MergedCellWidthsAndStyles) {
  XlsxModel m;
  KvPdfPage *page = m.addPage(400, 792);
  // Left edges 10, 50, 90, 130, 300 and the right bound 400: columns of 40, 40, 40, 170 and 100
  // points.
  m.addText(page, L"r1", 10, 100, 20, 110, kSongti, 11, 0);
  m.addText(page, L"r2", 10, 120, 20, 130);
  m.addText(page, L"c2", 50, 140, 60, 150, "Arial", 12, 0x0000FF);
  m.addText(page, L"x", 130, 140, 140, 150);
  m.addText(page, L"wide", 50, 160, 135, 170, "Arial", 12, 0x0000FF); // columns 2 to 4
  m.addText(page, L"far", 300, 180, 310, 190);
  m.addText(page, L"c3", 90, 180, 100, 190);
  XlsxBook book = pageBook(m.model);
  const std::string &sheet = book.worksheets[0];
  EXPECT_EQ(dimension(sheet), "A1:E5");
  EXPECT_EQ(all(sheet, "width=\""),
            (Strings{"8.680000", "8.680000", "8.680000", "24.000000", "14.000000"}));
  EXPECT_EQ(cellRefs(sheet), (Strings{"A1", "A2", "B3", "D3", "B4", "C5", "E5"}));
  EXPECT_EQ(mergeRanges(sheet), Strings{"B4:D4"});
  EXPECT_NE(sheet.find("<row r=\"4\" spans=\"1:5\"><c r=\"B4\" s=\"2\" t=\"s\">"),
            std::string::npos);
  // `s` is always written, "0" for the default font.
  EXPECT_NE(sheet.find("<c r=\"A1\" s=\"0\" t=\"s\">"), std::string::npos);
  EXPECT_NE(sheet.find("<c r=\"A2\" s=\"1\" t=\"s\">"), std::string::npos);
}

TEST(XlsxPageSheetTest, RightBoundFallbackAndSingleColumn) {
  XlsxModel m;
  // Left edges 10 and 590; the right bound 600 lies within 20 points of 590 and is no
  // boundary, so "late" lies in no column and takes column 1 as the row's first text.
  KvPdfPage *page = m.addPage(600, 792);
  m.addText(page, L"early", 10, 100, 50, 110);
  m.addText(page, L"late", 590, 200, 595, 210);
  XlsxPageGrid grid = layoutPage(*page);
  EXPECT_EQ(grid.boundaries, (std::vector<double>{10, 590}));
  ASSERT_EQ(grid.cells.size(), 2u);
  EXPECT_EQ(grid.cells[1].firstColumn, 1);
  EXPECT_EQ(grid.cells[1].lastColumn, 1);
  // A text reaching past the page width moves the bound to its right edge + 0.1.
  KvPdfPage *wide = m.addPage(600, 792);
  m.addText(wide, L"x", 10, 100, 700, 110);
  EXPECT_EQ(layoutPage(*wide).boundaries, (std::vector<double>{10, 700.1}));
  // Every edge within 20 points of the first: one column to the right bound, texts kept.
  KvPdfPage *narrow = m.addPage(30, 40);
  m.addText(narrow, L"n", 15, 10, 20, 20);
  XlsxPageGrid single = layoutPage(*narrow);
  EXPECT_EQ(single.columnCount(), 1);
  ASSERT_EQ(single.cells.size(), 1u);
  XlsxBook book = pageBook(m.model);
  ASSERT_EQ(book.worksheets.size(), 3u);
  EXPECT_EQ(dimension(book.worksheets[2]), "A1");
  EXPECT_EQ(cellRefs(book.worksheets[2]), Strings{"A1"});
}

// Every line of the page stays in a row of its own: a text set between two lines (a label
// beside its two-line value, a cell over two rows of a table without upright rules) joins the
// row of the line above it and draws the line below it into no row of its own. The texts of a
// row that fall into one cell join in reading order.
TEST(XlsxPageSheetTest, EachLineInARowOfItsOwn) {
  struct Line {
    const wchar_t *text;
    double x0, y0, x1, y1; // baseline y1 - 2
  };
  using Rows = std::vector<Strings>;
  struct Case {
    const char *name;
    std::vector<Line> lines;
    Rows rows; // the cells' texts, row by row
  } cases[] = {
      {"a centred title whose second line is the longer, beside a figure",
       {{L"FIRST LINE", 125, 90, 210, 104},
        {L"SECOND LONGER LINE", 110, 103, 260, 117},
        {L"2024", 400, 96, 450, 114}},
       {{"FIRST LINE", "2024"}, {"SECOND LONGER LINE"}}},
      {"a paragraph whose first line is indented",
       {{L"Indented start of a", 115, 290, 200, 302},
        {L"paragraph that goes on", 100, 301, 210, 313},
        {L"12.5", 400, 293, 440, 311}},
       {{"Indented start of a", "12.5"}, {"paragraph that goes on"}}},
      {"a region over two rows of quarters",
       {{L"Q1", 160, 100, 172, 110},
        {L"120", 250, 100, 265, 110},
        {L"North", 100, 106, 130, 116},
        {L"Q2", 160, 112, 172, 122},
        {L"125", 250, 112, 265, 122}},
       {{"North", "Q1", "120"}, {"Q2", "125"}}},
      {"words of one line, the right one a little higher",
       {{L"left", 100, 700, 110, 712}, {L"right", 112, 699.5, 150, 711.5}},
       {{"left right"}}},
  };
  for (const Case &c : cases) {
    XlsxModel m;
    KvPdfPage *page = m.addPage(612, 792);
    for (const Line &l : c.lines) {
      m.addText(page, l.text, l.x0, l.y0, l.x1, l.y1);
    }
    const XlsxPageGrid grid = layoutPage(*page);
    Rows rows(static_cast<size_t>(grid.rowCount));
    for (const XlsxPageCell &cell : grid.cells) {
      rows[static_cast<size_t>(cell.row - 1)].push_back(cell.text);
    }
    EXPECT_EQ(rows, c.rows) << c.name;
  }
}

// Values set flush right start for the columns where the widest of them starts: under a
// header set flush left a little before them, each value is in the header's column, however
// narrow. Lines of a paragraph that end together stay where they start.
TEST(XlsxPageSheetTest, RightAlignedValuesUnderTheirHeader) {
  XlsxModel m;
  KvPdfPage *page = m.addPage(400, 792);
  m.addText(page, L"Item", 50, 100, 70, 110);
  m.addText(page, L"Amount", 200, 100, 235, 110);
  const std::vector<std::pair<const wchar_t *, double>> values = {
      {L"5", 254}, {L"1,250,000.00", 205}, {L"38,400.50", 218}, {L"712.00", 232}};
  double top = 120;
  for (const auto &[text, left] : values) {
    m.addText(page, L"name", 50, top, 70, top + 10);
    m.addText(page, text, left, top, 260, top + 10);
    top += 20;
  }
  // Justified lines of a paragraph below: one text to a row.
  m.addText(page, L"A paragraph line that ends at the margin", 50, 300, 260, 310);
  m.addText(page, L"and one that starts further in", 150, 312, 260, 322);
  const XlsxPageGrid grid = layoutPage(*page);
  EXPECT_EQ(grid.boundaries, (std::vector<double>{50, 150, 200, 400}));
  std::vector<std::pair<std::string, int>> cells;
  for (const XlsxPageCell &c : grid.cells) {
    cells.push_back({c.text, c.firstColumn});
  }
  EXPECT_EQ(cells, (std::vector<std::pair<std::string, int>>{
                       {"Item", 1}, {"Amount", 3}, {"name", 1}, {"5", 3}, {"name", 1},
                       {"1,250,000.00", 3}, {"name", 1}, {"38,400.50", 3}, {"name", 1},
                       {"712.00", 3}, {"A paragraph line that ends at the margin", 1},
                       {"and one that starts further in", 2}}));
}

// The cells of a ruled table are laid out cell for cell: each in the column of its left edge,
// the edges of cells closer than a column's gap each a column of their own, a cell over two
// rows in the first of them, the page's texts around the table in rows of their own.
TEST(XlsxPageSheetTest, RuledTableCellForCell) {
  XlsxModel m;
  KvPdfPage *page = m.addPage(400, 792);
  m.addText(page, L"Orders by day", 40, 80, 120, 92);
  KvPdfTable table;
  const double xs[] = {40, 70, 130, 145, 200};
  const std::vector<std::vector<const wchar_t *>> rows = {
      {L"ID", L"Date", L"Item", L"Qty"},
      {L"R001", L"2024-02-02", L"Item number 1", L"42"},
      {L"R002", L"2024-02-03", L"", L"79"}};
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < 4; ++c) {
      const double y0 = 100 + 14 * static_cast<double>(r);
      if (r == 2 && c == 2) {
        continue; // covered by the cell above
      }
      KvPdfTableCell &cell = m.addCell(page, table, static_cast<int>(r + 1),
                                       static_cast<int>(c + 1), rows[r][c], xs[c], y0,
                                       xs[c + 1], y0 + 14);
      if (r == 1 && c == 2) {
        cell.rowSpan = 2;
        cell.mergeFirst = true;
      }
    }
  }
  // The continuation of the cell over two rows: no text of its own.
  KvPdfTableCell &below = m.addCell(page, table, 3, 3, L"", 130, 128, 145, 142);
  below.rowSpan = 2;
  below.mergeContinue = true;
  page->tables.push_back(table);
  m.addText(page, L"Totals follow.", 40, 150, 110, 162);
  const XlsxPageGrid grid = layoutPage(*page);
  std::vector<std::tuple<std::string, int, int>> cells;
  for (const XlsxPageCell &c : grid.cells) {
    cells.push_back({c.text, c.row, c.firstColumn});
  }
  EXPECT_EQ(cells, (std::vector<std::tuple<std::string, int, int>>{
                       {"Orders by day", 1, 1},
                       {"ID", 2, 1},
                       {"Date", 2, 2},
                       {"Item", 2, 3},
                       {"Qty", 2, 4},
                       {"R001", 3, 1},
                       {"2024-02-02", 3, 2},
                       {"Item number 1", 3, 3},
                       {"42", 3, 4},
                       {"R002", 4, 1},
                       {"2024-02-03", 4, 2},
                       {"79", 4, 4},
                       {"Totals follow.", 5, 1}}));
}

TEST(XlsxPageSheetTest, CountAgainstUniqueCount) {
  XlsxModel m;
  for (int p = 0; p < 2; ++p) {
    KvPdfPage *page = m.addPage();
    m.addText(page, L"same", 10, 100, 50, 110);
    m.addText(page, L"a & b", 10, 200, 50, 210);
  }
  XlsxBook book = pageBook(m.model);
  ASSERT_EQ(book.worksheets.size(), 2u);
  EXPECT_NE(book.sharedStrings.find("count=\"4\" uniqueCount=\"2\""), std::string::npos);
  EXPECT_EQ(sharedTexts(book), (Strings{"a &amp; b", "same"}));
  EXPECT_NE(book.worksheets[1].find("<c r=\"A2\" s=\"1\" t=\"s\"><v>0</v></c>"),
            std::string::npos);
}
