// Ruled tables: rulings to lines, junction points and the key grid; tables, cells, spans, merges,
// colours, cell texts, text removal and shape pruning.
#include "analysis/TableDetect.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analysis/PageLinks.h"
#include "analysis/PagePictures.h"
#include "analysis/support/GeneratedTables.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

RulingRecord ruling(int kind, double x, double y, double w, double h, int r = 0, int g = 0,
                    int b = 0) {
  RulingRecord rec;
  rec.x = x;
  rec.y = y;
  rec.width = w;
  rec.height = h;
  rec.kind = kind;
  if (kind == kRulingFilledBox) {
    rec.fillRed = r, rec.fillGreen = g, rec.fillBlue = b;
  } else {
    rec.borderRed = r, rec.borderGreen = g, rec.borderBlue = b;
  }
  return rec;
}
RulingRecord bar(double x, double y, double w, double h, int r = 0, int g = 0, int b = 0) {
  return ruling(kRulingBar, x, y, w, h, r, g, b);
}
RulingRecord box(double x, double y, double w, double h, int r = 0, int g = 0, int b = 0) {
  return ruling(kRulingBox, x, y, w, h, r, g, b);
}
RulingRecord filledBox(double x, double y, double w, double h, int r, int g, int b) {
  return ruling(kRulingFilledBox, x, y, w, h, r, g, b);
}

// A horizontal bar from x0 to x1 at y, and a vertical one from y0 to y1 at x, as the raster
// pass records "re f" drawn upward: one point thick, negative height.
RulingRecord hBar(double y, double x0 = 100, double x1 = 220, int r = 0, int g = 0, int b = 0) {
  return bar(x0, y + 1, x1 - x0, -1, r, g, b);
}
RulingRecord vBar(double x, double y0 = 200, double y1 = 260, int r = 0, int g = 0, int b = 0) {
  return bar(x - 1, y1, 1, -(y1 - y0), r, g, b);
}

KvPdfText *makeText(const std::string &s, double x, double top) {
  KvPdfText *t = new KvPdfText;
  t->text = s;
  t->wideText.assign(s.begin(), s.end());
  t->xMin = x;
  t->xMax = x + 4.0 * static_cast<double>(s.size());
  t->yMin = top;
  t->yMax = top + 10;
  t->baseline = top + 8;
  return t;
}

KvPdfPathShape lineShape(const std::vector<std::vector<double>> &segments) {
  KvPdfPathShape shape;
  shape.paintKind = 0;
  for (const std::vector<double> &s : segments) {
    KvPdfPathSegment seg;
    seg.x0 = s[0], seg.y0 = s[1], seg.x1 = s[2], seg.y1 = s[3];
    seg.type = kSegmentLine;
    shape.segments.push_back(seg);
  }
  return shape;
}

// One page and the process-wide configuration holding its captured rulings.
class TablePage : public ::testing::Test {
protected:
  TablePage() : config("/nonexistent/quendra.conf") {
    globalConfig = &config;
    page = new KvPdfPage;
    page->owner = &model;
    model.pages.push_back(page);
  }
  ~TablePage() override { globalConfig = nullptr; }

  void add(const RulingRecord &r) { config.rulingList.push_back(r); }
  // The bars of the 3 x 3 grid: rows 200, 220, 240, 260, columns 100, 140, 180, 220.
  void addGridBars(int r = 0, int g = 0, int b = 0) {
    for (double y : {200, 220, 240, 260}) {
      add(hBar(y, 100, 220, r, g, b));
    }
    for (double x : {100, 140, 180, 220}) {
      add(vBar(x, 200, 260, r, g, b));
    }
  }
  // 8-character texts 32 points wide, top-left (104 + 40c, 204 + 20r); the middle one
  // "abcdefgh".
  void addCellTexts() {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        std::string s = r == 1 && c == 1
                            ? "abcdefgh"
                            : "cellR" + std::to_string(r + 1) + "C" + std::to_string(c + 1);
        page->texts.push_back(makeText(s, 104 + 40 * c, 204 + 20 * r));
      }
    }
  }
  // Link splitting, table detection, then the capture lists emptied as after every page.
  void analyse() {
    attachUriLinks(&model, 0);
    detectTables(&model, 0);
    clearPageGraphics(config);
  }
  std::vector<std::string> pageTexts() const {
    std::vector<std::string> out;
    for (const KvPdfText *t : page->texts) {
      out.push_back(t->text);
    }
    return out;
  }

  GlobalConfig config;
  KvPdf model;
  KvPdfPage *page;
};

struct CellSpec {
  double x0, y0, x1, y1;
  int row, column, rowSpan, columnSpan;
  std::vector<std::string> texts;
  char merge; // ' ' none, 'F' first, 'C' continuation
};

void expectCells(const KvPdfTable &table, const std::vector<CellSpec> &expected) {
  ASSERT_EQ(table.cells.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const KvPdfTableCell &c = table.cells[i];
    const CellSpec &e = expected[i];
    SCOPED_TRACE("cell " + std::to_string(i));
    EXPECT_EQ(c.x0, e.x0);
    EXPECT_EQ(c.y0, e.y0);
    EXPECT_EQ(c.x1, e.x1);
    EXPECT_EQ(c.y1, e.y1);
    EXPECT_EQ(c.width, e.x1 - e.x0);
    EXPECT_EQ(c.height, e.y1 - e.y0);
    EXPECT_EQ(c.row, e.row);
    EXPECT_EQ(c.column, e.column);
    EXPECT_EQ(c.rowSpan, e.rowSpan);
    EXPECT_EQ(c.columnSpan, e.columnSpan);
    EXPECT_EQ(c.mergeFirst, e.merge == 'F');
    EXPECT_EQ(c.mergeContinue, e.merge == 'C');
    std::vector<std::string> texts;
    for (const KvPdfText *t : c.texts) {
      texts.push_back(t->text);
      EXPECT_TRUE(t->inTable);
    }
    EXPECT_EQ(texts, e.texts);
  }
}

// The nine cells of the 3 x 3 grid with their texts.
std::vector<CellSpec> gridCells() {
  std::vector<CellSpec> cells;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      std::string s = r == 1 && c == 1
                          ? "abcdefgh"
                          : "cellR" + std::to_string(r + 1) + "C" + std::to_string(c + 1);
      cells.push_back({100.0 + 40 * c,
                       200.0 + 20 * r,
                       140.0 + 40 * c,
                       220.0 + 20 * r,
                       r + 1,
                       c + 1,
                       1,
                       1,
                       {s},
                       ' '});
    }
  }
  return cells;
}

TEST_F(TablePage, BarRuledGrid) {
  addGridBars();
  addCellTexts();
  page->texts.push_back(makeText("Caption", 100, 150));
  page->texts.push_back(makeText("OnAnEdge", 140, 244)); // top-left on a cell's left edge
  KvPdfLink link;
  link.x0 = 152, link.x1 = 168, link.top = 226, link.bottom = 236;
  link.actionKind = 3;
  link.uri = "https://example.org/";
  page->links.push_back(link);
  analyse();

  ASSERT_EQ(page->tables.size(), 1u);
  const KvPdfTable &t = page->tables[0];
  EXPECT_TRUE(t.valid);
  EXPECT_EQ(t.x, 100);
  EXPECT_EQ(t.y, 200);
  EXPECT_EQ(t.width, 120);
  EXPECT_EQ(t.height, 60);
  EXPECT_EQ(t.corners.size(), 4u);
  for (const KvPdfGridPoint &c : t.corners) {
    EXPECT_FALSE(c.isCorner);
  }
  EXPECT_EQ(t.rowCount, 3);
  EXPECT_EQ(t.columnCount, 3);
  expectCells(t, gridCells());

  // "abcdefgh" (144 to 176, 4 points a character) under the link from 152 to 168.
  const KvPdfText *middle = t.cells[4].texts[0];
  ASSERT_EQ(middle->linkRuns.size(), 3u);
  EXPECT_EQ(middle->linkRuns[0].text, L"ab");
  EXPECT_FALSE(middle->linkRuns[0].isLink);
  EXPECT_EQ(middle->linkRuns[1].text, L"cdef");
  EXPECT_TRUE(middle->linkRuns[1].isLink);
  EXPECT_EQ(middle->linkRuns[2].text, L"gh");
  EXPECT_FALSE(middle->linkRuns[2].isLink);

  EXPECT_EQ(pageTexts(), (std::vector<std::string>{"Caption", "OnAnEdge"}));
  EXPECT_EQ(page->tableTexts.size(), 9u);
  EXPECT_TRUE(config.rulingList.empty());
  EXPECT_TRUE(config.pathList.empty());
}

// The bar at 220 starts at x = 140 and the bar at 180 ends at y = 240: cell (1, 1) spans two
// rows, cell (3, 2) two columns.
TEST_F(TablePage, SpansAndVerticalMerge) {
  add(hBar(200));
  add(hBar(220, 140, 220));
  add(hBar(240));
  add(hBar(260));
  add(vBar(100));
  add(vBar(140));
  add(vBar(180, 200, 240));
  add(vBar(220));
  addCellTexts();
  analyse();

  ASSERT_EQ(page->tables.size(), 1u);
  const KvPdfTable &t = page->tables[0];
  EXPECT_TRUE(t.valid);
  EXPECT_EQ(t.rowCount, 3);
  EXPECT_EQ(t.columnCount, 3);
  // The merged cell's texts are in its first piece only.
  const std::vector<std::string> merged = {"cellR1C1", "cellR2C1"};
  expectCells(t, {
                     {100, 200, 140, 220, 1, 1, 2, 1, merged, 'F'},
                     {140, 200, 180, 220, 1, 2, 1, 1, {"cellR1C2"}, ' '},
                     {180, 200, 220, 220, 1, 3, 1, 1, {"cellR1C3"}, ' '},
                     {100, 220, 140, 240, 2, 1, 2, 1, {}, 'C'},
                     {140, 220, 180, 240, 2, 2, 1, 1, {"abcdefgh"}, ' '},
                     {180, 220, 220, 240, 2, 3, 1, 1, {"cellR2C3"}, ' '},
                     {100, 240, 140, 260, 3, 1, 1, 1, {"cellR3C1"}, ' '},
                     {140, 240, 220, 260, 3, 2, 1, 2, {"cellR3C2", "cellR3C3"}, ' '},
                 });
  EXPECT_TRUE(page->texts.empty());
  EXPECT_EQ(page->tableTexts.size(), 9u);
}

TEST_F(TablePage, NineBoxOutlinesGiveTheSameCells) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      add(box(100 + 40 * c, 220 + 20 * r, 40, -20, 0, 128, 0));
    }
  }
  addCellTexts();
  analyse();
  ASSERT_EQ(page->tables.size(), 1u);
  EXPECT_TRUE(page->tables[0].valid);
  EXPECT_EQ(page->tables[0].rowCount, 3);
  EXPECT_EQ(page->tables[0].columnCount, 3);
  expectCells(page->tables[0], gridCells());
  for (const KvPdfTableCell &c : page->tables[0].cells) {
    EXPECT_EQ(c.borderColor, 0x008000);
    EXPECT_FALSE(c.hasFill);
  }
}

// A grid whose outline is one box and whose inner rules are bars meeting its sides: the box's
// sides rule the grid as bars would, all 3 x 3 cells.
TEST_F(TablePage, BoxOutlineRuledInside) {
  add(box(100, 260, 120, -60));
  for (double y : {220, 240}) {
    add(hBar(y, 100, 220));
  }
  for (double x : {140, 180}) {
    add(vBar(x, 200, 260));
  }
  addCellTexts();
  analyse();
  ASSERT_EQ(page->tables.size(), 1u);
  EXPECT_TRUE(page->tables[0].valid);
  expectCells(page->tables[0], gridCells());
  EXPECT_TRUE(page->texts.empty());
}

// The texts of the cells of a table, as the test sees them, table by table.
std::vector<std::vector<std::string>> cellTexts(const KvPdfPage &page) {
  std::vector<std::vector<std::string>> out;
  for (const KvPdfTable &t : page.tables) {
    if (t.cells.empty()) {
      continue;
    }
    out.emplace_back();
    for (const KvPdfTableCell &c : t.cells) {
      std::string text;
      for (const KvPdfText *piece : c.texts) {
        text += (text.empty() ? "" : " ") + piece->text;
      }
      out.back().push_back(text);
    }
  }
  return out;
}

// A drawing's border (a box) with a block of 3 x 2 ruled cells in its corner, the block's
// right and bottom sides on the border's: the border is no cell around what it frames. The
// block is a table of its own, in its own box, numbered from its first row and column; the
// drawing's labels and the box of its part stay free text and shapes.
TEST_F(TablePage, BorderAroundADrawingIsNoCell) {
  add(box(20, 420, 560, -400));   // the border: 20 to 580 across, 20 to 420 down
  add(box(100, 220, 200, -120));  // a part of the drawing
  for (double y : {360, 380, 400, 420}) {
    add(hBar(y, 460, 580));
  }
  for (double x : {460, 500, 540, 580}) {
    add(vBar(x, 360, 420));
  }
  page->texts.push_back(makeText("VIEW A", 100, 60));
  page->texts.push_back(makeText("plate", 110, 110));
  const char *block[3][3] = {
      {"Title", "Bracket", "Sheet1"}, {"Drawn", "JO", "0311"}, {"Scale", "1:2", "4471"}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      page->texts.push_back(makeText(block[r][c], 463 + 40 * c, 364 + 20 * r));
    }
  }
  analyse();
  EXPECT_EQ(cellTexts(*page), (std::vector<std::vector<std::string>>{
                                  {"Title", "Bracket", "Sheet1", "Drawn", "JO", "0311", "Scale",
                                   "1:2", "4471"}}));
  const KvPdfTable *block3 = nullptr;
  for (const KvPdfTable &t : page->tables) {
    block3 = t.cells.empty() ? block3 : &t;
  }
  ASSERT_NE(block3, nullptr);
  EXPECT_TRUE(block3->valid);
  EXPECT_EQ(block3->x, 460);
  EXPECT_EQ(block3->y, 360);
  EXPECT_EQ(block3->width, 120);
  EXPECT_EQ(block3->height, 60);
  EXPECT_EQ(block3->rowCount, 3);
  EXPECT_EQ(block3->columnCount, 3);
  EXPECT_EQ(block3->cells.front().row, 1);
  EXPECT_EQ(block3->cells.front().column, 1);
  EXPECT_EQ(pageTexts(), (std::vector<std::string>{"VIEW A", "plate"}));
}

// A cell over two columns and three rows holding a label in a box of its own: the label is
// the merged cell's, the box no cell of the table (nor a text's second cell).
TEST_F(TablePage, BoxInsideAMergedCellIsTheMergedCells) {
  add(hBar(200, 100, 260));
  for (double y : {220, 240}) {
    add(hBar(y, 180, 260));
  }
  for (double y : {260, 280}) {
    add(hBar(y, 100, 260));
  }
  add(vBar(100, 200, 280));
  add(vBar(140, 260, 280));
  for (double x : {180, 220, 260}) {
    add(vBar(x, 200, 280));
  }
  add(box(104, 250, 60, -46)); // 104 to 164 across, 204 to 250 down
  page->texts.push_back(makeText("Site", 108, 208));
  page->texts.push_back(makeText("season", 108, 222));
  for (double y : {204, 224, 244, 264}) {
    page->texts.push_back(makeText("v" + std::to_string(int(y)), 184, y));
  }
  analyse();
  ASSERT_EQ(cellTexts(*page).size(), 1u);
  const KvPdfTable *table = nullptr;
  for (const KvPdfTable &t : page->tables) {
    table = t.cells.empty() ? table : &t;
  }
  ASSERT_NE(table, nullptr);
  const KvPdfTableCell &merged = table->cells.front();
  EXPECT_EQ(merged.x0, 100);
  EXPECT_EQ(merged.y0, 200);
  EXPECT_EQ(merged.columnSpan, 2);
  EXPECT_EQ(merged.rowSpan, 3);
  ASSERT_EQ(merged.texts.size(), 2u);
  EXPECT_EQ(merged.texts[0]->text, "Site");
  EXPECT_EQ(merged.texts[1]->text, "season");
  for (const KvPdfTableCell &c : table->cells) {
    EXPECT_NE(c.x0, 104) << c.row << "," << c.column;
  }
  EXPECT_TRUE(page->texts.empty());
}

// A single box outline: four corners but no border junctions and too few points.
TEST_F(TablePage, SingleBoxIsAnInvalidTable) {
  add(box(100, 250, 100, -50));
  page->texts.push_back(makeText("inside", 110, 210));
  page->shapes.push_back(lineShape({{100, 200, 200, 200}}));
  page->shapes.push_back(lineShape(
      {{100, 200, 200, 200}, {200, 200, 200, 250}, {200, 250, 100, 250}, {100, 250, 100, 200}}));
  analyse();
  ASSERT_EQ(page->tables.size(), 1u);
  const KvPdfTable &t = page->tables[0];
  EXPECT_FALSE(t.valid);
  EXPECT_EQ(t.corners.size(), 4u);
  EXPECT_EQ(t.x, 100);
  EXPECT_EQ(t.y, 200);
  EXPECT_EQ(t.width, 100);
  EXPECT_EQ(t.height, 50);
  EXPECT_TRUE(t.cells.empty());
  EXPECT_EQ(pageTexts(), (std::vector<std::string>{"inside"}));
  EXPECT_FALSE(page->texts[0]->inTable);
  EXPECT_EQ(page->shapes.size(), 2u);
}

TEST_F(TablePage, TooNarrowGridIsInvalid) {
  // Rows 200, 220, 240, 260; columns 100, 110, 120 and 129: 29 points wide.
  for (double y : {200, 220, 240, 260}) {
    add(hBar(y, 100, 129));
  }
  for (double x : {100, 110, 120, 129}) {
    add(vBar(x));
  }
  page->texts.push_back(makeText("x", 102, 204));
  analyse();
  ASSERT_EQ(page->tables.size(), 1u);
  EXPECT_FALSE(page->tables[0].valid);
  EXPECT_EQ(page->tables[0].width, 29);
  EXPECT_TRUE(page->tables[0].cells.empty());
  EXPECT_EQ(page->texts.size(), 1u);
}

TEST_F(TablePage, NoRulingsNoTables) {
  page->texts.push_back(makeText("alone", 100, 100));
  page->shapes.push_back(lineShape({{100, 200, 220, 200}}));
  analyse();
  EXPECT_TRUE(page->tables.empty());
  EXPECT_EQ(page->texts.size(), 1u);
  EXPECT_EQ(page->shapes.size(), 1u);
}

// A red filled box in cell (1, 1), listed before navy bars: that cell takes the fill, the others
// the bars' border colour; the colour a walk does not set is carried from the previous cell.
TEST_F(TablePage, FillAndBorderColours) {
  add(filledBox(101, 219, 38, -18, 255, 0, 0));
  addGridBars(0, 0, 128);
  addCellTexts();
  analyse();
  ASSERT_EQ(page->tables.size(), 1u);
  const std::vector<KvPdfTableCell> &cells = page->tables[0].cells;
  ASSERT_EQ(cells.size(), 9u);
  EXPECT_TRUE(cells[0].hasFill);
  EXPECT_EQ(cells[0].fillColor, 0x0000FF);
  EXPECT_EQ(cells[0].borderColor, 0);
  for (size_t i = 1; i < cells.size(); ++i) {
    EXPECT_FALSE(cells[i].hasFill) << i;
    EXPECT_EQ(cells[i].borderColor, 0x800000) << i;
    EXPECT_EQ(cells[i].fillColor, 0x0000FF) << i;
  }
}

// Cells filled and outlined in turn, as producers draw them cell by cell (a filled box, then the
// same rectangle stroked, or both by one operator): every shaded cell takes its fill, however
// many outlines come before its box, and the first outline's colour as its border; a box as wide
// as its cell listed after all the lines fills it too, a narrower one (a form's field inside a
// cell) does not.
TEST_F(TablePage, FillsListedAmongTheLines) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (r == 0) {
        add(filledBox(100 + 40 * c, 200, 40, 20, 204, 221, 238));
      }
      add(box(100 + 40 * c, 200 + 20 * r, 40, 20, 0, 0, 128));
    }
  }
  add(filledBox(141, 221, 38, 18, 255, 0, 0));
  add(filledBox(185, 241, 30, 18, 0, 255, 0));
  addCellTexts();
  analyse();
  ASSERT_EQ(page->tables.size(), 1u);
  const std::vector<KvPdfTableCell> &cells = page->tables[0].cells;
  ASSERT_EQ(cells.size(), 9u);
  for (size_t i = 0; i < cells.size(); ++i) {
    const bool header = i < 3, centre = i == 4;
    EXPECT_EQ(cells[i].hasFill, header || centre) << i;
    if (header || centre) {
      EXPECT_EQ(cells[i].fillColor, header ? (204 | 221 << 8 | 238 << 16) : 0x0000FF) << i;
    }
    // The first header cell's fill comes before any outline: its border stays as it was.
    EXPECT_EQ(cells[i].borderColor, i == 0 ? 0 : 0x800000) << i;
  }
}

// A filled box gives its colour to the cells whose middle it covers, lying across within them
// (2 points beyond a side at most), whichever corner it was drawn from: a box over the top half
// of a cell leaves it unfilled, one down two rows fills both.
TEST_F(TablePage, FillsCoverTheCellsMiddle) {
  const struct {
    const char *name;
    RulingRecord box;
    std::vector<size_t> filled;
  } cases[] = {
      {"drawn upward", filledBox(101, 219, 38, -18, 255, 0, 0), {0}},
      {"drawn downward", filledBox(101, 201, 38, 18, 255, 0, 0), {0}},
      {"top half", filledBox(101, 201, 38, 7, 255, 0, 0), {}},
      {"two rows", filledBox(101, 201, 38, 38, 255, 0, 0), {0, 3}},
      {"two columns", filledBox(101, 201, 78, 18, 255, 0, 0), {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    add(c.box);
    addGridBars();
    addCellTexts();
    analyse();
    ASSERT_EQ(page->tables.size(), 1u);
    const std::vector<KvPdfTableCell> &cells = page->tables[0].cells;
    ASSERT_EQ(cells.size(), 9u);
    std::vector<size_t> filled;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].hasFill) {
        filled.push_back(i);
        EXPECT_EQ(cells[i].fillColor, 0x0000FF) << i;
      }
    }
    EXPECT_EQ(filled, c.filled);
    page->tables.clear();
    for (KvPdfText *t : page->tableTexts) {
      delete t;
    }
    page->tableTexts.clear();
  }
}

// Filled boxes leave the lines where their bars are: a shaded header row whose cells are filled
// from the top rule down (as browsers draw a header's background inside collapsed borders)
// keeps its row, and the header cells take the fill.
TEST_F(TablePage, FilledHeaderCellsKeepTheTopRule) {
  for (double x : {100, 140, 180}) {
    add(filledBox(x, 200, 40, 20, 204, 221, 238));
  }
  addGridBars();
  addCellTexts();
  TableWork work;
  prepareRulings(work);
  snapRulings(work);
  buildTableLines(work);
  std::vector<double> ys;
  for (const TableLine &l : work.horizontalLines) {
    ys.push_back(l.y0);
    EXPECT_EQ(l.y0, l.y1);
  }
  EXPECT_EQ(ys, (std::vector<double>{200, 220, 240, 260}));
  analyse();
  ASSERT_EQ(page->tables.size(), 1u);
  const KvPdfTable &t = page->tables[0];
  expectCells(t, gridCells());
  for (const KvPdfTableCell &c : t.cells) {
    EXPECT_EQ(c.hasFill, c.row == 1) << c.row << " " << c.column;
    if (c.row == 1) {
      EXPECT_EQ(c.fillColor, 204 | 221 << 8 | 238 << 16);
    }
  }
}

// Rows 200, 220, 225, 245: the 5-point row yields no cell, and its rejected right edges leave
// the spans of the next cells alone.
TEST_F(TablePage, ThinRowIsSkipped) {
  for (double y : {200, 220, 225, 245}) {
    add(hBar(y));
  }
  for (double x : {100, 140, 180, 220}) {
    add(vBar(x, 200, 245));
  }
  page->texts.push_back(makeText("a", 144, 204));
  page->texts.push_back(makeText("b", 104, 229));
  analyse();
  ASSERT_EQ(page->tables.size(), 1u);
  const KvPdfTable &t = page->tables[0];
  EXPECT_TRUE(t.valid);
  expectCells(t, {
                     {100, 200, 140, 220, 1, 1, 1, 1, {}, ' '},
                     {140, 200, 180, 220, 1, 2, 1, 1, {"a"}, ' '},
                     {180, 200, 220, 220, 1, 3, 1, 1, {}, ' '},
                     {100, 225, 140, 245, 3, 1, 1, 1, {"b"}, ' '},
                     {140, 225, 180, 245, 3, 2, 1, 1, {}, ' '},
                     {180, 225, 220, 245, 3, 3, 1, 1, {}, ' '},
                 });
  EXPECT_EQ(t.rowCount, 3);
  EXPECT_EQ(t.columnCount, 3);
}

// Shapes that repeat a valid table's rulings go; others stay in order.
TEST_F(TablePage, TableShapesAreDropped) {
  addGridBars();
  page->shapes.push_back(lineShape({{100, 200, 220, 200}})); // top border
  page->shapes.push_back(lineShape({{100, 300, 220, 300}})); // below it
  page->shapes.push_back(lineShape({{100, 200, 220, 200},
                                    {220, 200, 220, 260},
                                    {220, 260, 100, 260},
                                    {100, 260, 100, 200}}));                       // outline
  page->shapes.push_back(lineShape({{100, 200, 220, 200}, {220, 200, 220, 260}})); // two lines
  page->shapes.push_back(lineShape({{98, 198, 222, 198}}));                        // 2 outside
  page->shapes.push_back(lineShape({{97, 198, 222, 198}}));                        // 3 outside
  addCellTexts();
  analyse();
  ASSERT_EQ(page->tables.size(), 1u);
  ASSERT_EQ(page->shapes.size(), 3u);
  EXPECT_EQ(page->shapes[0].segments[0].y0, 300);
  EXPECT_EQ(page->shapes[1].segments.size(), 2u);
  EXPECT_EQ(page->shapes[2].segments[0].x0, 97);
}

// Texts are placed when their top-left corner lies strictly inside a cell.
TEST_F(TablePage, TextPlacement) {
  addGridBars();
  const struct {
    const char *name;
    double x, top;
    int cell; // -1: stays free
  } cases[] = {
      {"inside", 101, 201, 0},
      {"on the left edge", 100, 205, -1},
      {"on the top edge", 105, 200, -1},
      {"on the right edge", 140, 205, -1},
      {"near the bottom", 105, 219.9, 0},
      {"in the last cell", 219, 259, 8},
      {"outside", 221, 205, -1},
      {"broken", kNaN, 205, -1},
  };
  for (const auto &c : cases) {
    page->texts.push_back(makeText(c.name, c.x, c.top));
  }
  analyse();
  ASSERT_EQ(page->tables.size(), 1u);
  const std::vector<KvPdfTableCell> &cells = page->tables[0].cells;
  ASSERT_EQ(cells.size(), 9u);
  for (const auto &c : cases) {
    bool placed = false;
    for (size_t i = 0; i < cells.size(); ++i) {
      for (const KvPdfText *t : cells[i].texts) {
        if (t->text == c.name) {
          placed = true;
          EXPECT_EQ(static_cast<int>(i), c.cell) << c.name;
        }
      }
    }
    EXPECT_EQ(placed, c.cell >= 0) << c.name;
  }
  EXPECT_EQ(page->texts.size() + page->tableTexts.size(), 8u);
}

// Lines of a tall font whose box reaches past their row: a line across the page goes to the
// cell that holds its glyphs' body, a quarter of its font size from the baseline toward its
// font's ascent (above the baseline of upright text, below that of text upside down); a line of
// turned glyphs, and one without words, by the top of its box.
TEST_F(TablePage, TextsGoToTheCellOfTheirGlyphBody) {
  addGridBars(); // rows 200, 220, 240, 260; columns 100, 140, 180, 220
  const struct {
    const char *name;
    double x, top, baseline, bottom;
    bool across; // its words run across the page
    int cell;    // -1: stays free
  } cases[] = {
      {"box above the table", 104, 198, 214, 224, true, 0},
      {"box reaching up a row", 144, 218, 234, 244, true, 4},
      {"upside down", 184, 238, 240.5, 256, true, 8},
      {"box reaching into the last row from below", 104, 255, 271, 281, true, -1},
      {"turned", 144, 202, 150, 250, false, 1},
      {"body under the box top's row", 184, 219, 236, 240, true, 5},
  };
  for (const auto &c : cases) {
    KvPdfText *t = makeText(c.name, c.x, c.top);
    t->yMax = c.bottom;
    t->baseline = c.baseline;
    KvPdfSubText word;
    word.fontSize = 16;
    word.horizontal = c.across;
    t->words.push_back(word);
    page->texts.push_back(t);
  }
  analyse();
  ASSERT_EQ(page->tables.size(), 1u);
  const std::vector<KvPdfTableCell> &cells = page->tables[0].cells;
  ASSERT_EQ(cells.size(), 9u);
  for (const auto &c : cases) {
    int found = -1, times = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
      for (const KvPdfText *t : cells[i].texts) {
        if (t->text == c.name) {
          found = static_cast<int>(i);
          ++times;
        }
      }
    }
    EXPECT_EQ(found, c.cell) << c.name;
    EXPECT_LE(times, 1) << c.name;
  }
}

// A line of words, each set 4 points a character from its x, with its glyphs' bounds unless
// `bounds` is false; 10 points high from `top`, its glyph body 5.5 points below it.
KvPdfText *makeLine(const std::vector<std::pair<std::string, double>> &words, double top,
                    bool bounds = true) {
  KvPdfText *t = makeText("", words.front().second, top);
  for (const auto &[text, x] : words) {
    KvPdfSubText w;
    w.text = text;
    w.wideText.assign(text.begin(), text.end());
    w.xMin = x;
    w.xMax = x + 4.0 * static_cast<double>(text.size());
    w.yMin = top;
    w.yMax = top + 10;
    w.fontSize = 10;
    for (size_t i = 0; bounds && i < text.size(); ++i) {
      w.charBounds.push_back(static_cast<float>(x + 4.0 * double(i)));
      w.charBounds.push_back(static_cast<float>(x + 4.0 * double(i + 1)));
    }
    t->text += (t->text.empty() ? "" : " ") + text;
    t->xMax = w.xMax;
    t->words.push_back(w);
  }
  t->wideText.assign(t->text.begin(), t->text.end());
  return t;
}

std::vector<std::string> cellTexts(const KvPdfTableCell &cell) {
  std::vector<std::string> out;
  for (const KvPdfText *t : cell.texts) {
    out.push_back(t->text);
  }
  return out;
}

// Lines across the cells of a row, as a browser prints right-aligned figures a word space from
// the text of the cell before: each word goes to the cell that holds it, a word across a border
// in parts, each part to the cell that holds the middles of its glyphs (a word without them by
// its own middle); a line within one cell stays as it is.
TEST_F(TablePage, RowTextPartedAtBorders) {
  addGridBars(); // rows 200, 220, 240, 260; columns 100, 140, 180, 220
  // "Name" of "CodeName" (124 to 156) starts on the border at 140; "Q4" (198 to 206) ends
  // past the table; "abcdefgh" (164 to 196) has no glyph bounds: its middle is in the last cell.
  page->texts.push_back(makeLine({{"North", 104}, {"1,200", 160}, {"1,350", 196}}, 204));
  page->texts.push_back(makeLine({{"CodeName", 124}, {"12", 190}}, 224));
  page->texts.push_back(makeLine({{"cellR3C1", 104}}, 244));
  page->texts.push_back(makeLine({{"abcdefgh", 164}}, 244, false));
  page->texts.push_back(makeLine({{"Q4", 198}}, 204));
  // A link over "North".
  KvPdfLink link;
  link.x0 = 100, link.x1 = 136, link.top = 202, link.bottom = 216;
  link.actionKind = 3;
  link.uri = "https://example.org/";
  page->links.push_back(link);
  analyse();

  ASSERT_EQ(page->tables.size(), 1u);
  const std::vector<KvPdfTableCell> &cells = page->tables[0].cells;
  ASSERT_EQ(cells.size(), 9u);
  const std::vector<std::vector<std::string>> expected = {
      {"North"}, {"1,200"}, {"1,350", "Q4"}, {"Code"}, {"Name"}, {"12"}, {"cellR3C1"}, {},
      {"abcdefgh"}};
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cellTexts(cells[i]), expected[i]) << "cell " << i;
  }
  EXPECT_TRUE(page->texts.empty());
  // The pieces after a line's first are the page's too: 5 lines and 4 more pieces.
  EXPECT_EQ(page->tableTexts.size(), 9u);
  EXPECT_EQ(cells[6].texts[0]->words.size(), 1u);

  // Each piece has its words' box, and the parts of a word their glyphs'.
  const KvPdfText *name = cells[4].texts[0];
  ASSERT_EQ(name->words.size(), 1u);
  EXPECT_EQ(name->words[0].wideText, L"Name");
  EXPECT_EQ(name->xMin, 140);
  EXPECT_EQ(name->xMax, 156);
  EXPECT_EQ(name->words[0].charBounds.size(), 8u);
  const KvPdfText *code = cells[3].texts[0];
  EXPECT_EQ(code->xMin, 124);
  EXPECT_EQ(code->xMax, 140);
  EXPECT_EQ(code->baseline, 232);

  // The link pieces are cut with the text: each piece's hold its text, the name's a link.
  for (size_t i : {0, 1, 2}) {
    const KvPdfText *piece = cells[i].texts[0];
    ASSERT_TRUE(piece->hasLinks) << i;
    std::wstring runs;
    bool linked = false;
    for (const KvPdfLinkRun &run : piece->linkRuns) {
      runs += run.text;
      linked = linked || run.isLink;
    }
    EXPECT_EQ(runs, piece->wideText) << i;
    EXPECT_EQ(linked, i == 0) << i;
  }
}

// A line in the second row of a cell spanning two rows runs into the cells beside it in that row.
TEST_F(TablePage, RowTextPartedBesideAMergedCell) {
  add(hBar(200));
  add(hBar(220, 140, 220));
  add(hBar(240));
  add(hBar(260));
  add(vBar(100));
  add(vBar(140));
  add(vBar(180));
  add(vBar(220));
  page->texts.push_back(makeLine({{"Merged", 104}, {"2.5", 150}, {"7.25", 190}}, 224));
  analyse();
  ASSERT_EQ(page->tables.size(), 1u);
  const std::vector<KvPdfTableCell> &cells = page->tables[0].cells;
  ASSERT_EQ(cells.size(), 9u);
  // Cells in row order: the merged cell's first piece, (1, 2), (1, 3), its second piece, ...
  EXPECT_TRUE(cells[0].mergeFirst);
  EXPECT_EQ(cellTexts(cells[0]), (std::vector<std::string>{"Merged"}));
  EXPECT_EQ(cellTexts(cells[4]), (std::vector<std::string>{"2.5"}));
  EXPECT_EQ(cellTexts(cells[5]), (std::vector<std::string>{"7.25"}));
  EXPECT_TRUE(page->texts.empty());
}

// The parts of one line among cells with left edges 100, 140 and 180.
TEST(PartTextAtBorders, WordsAndGlyphsGoToTheirCells) {
  const std::vector<double> lefts = {100, 140, 180};
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, double>> words;
    bool bounds;
    std::vector<std::pair<size_t, std::string>> pieces; // cell, text
  } cases[] = {
      {"within one cell", {{"ab", 104}, {"cd", 120}}, true, {{0, "ab cd"}}},
      {"a word to a cell", {{"ab", 104}, {"cd", 150}, {"ef", 190}}, true,
       {{0, "ab"}, {1, "cd"}, {2, "ef"}}},
      {"two words in the second cell", {{"ab", 104}, {"cd", 150}, {"ef", 162}}, true,
       {{0, "ab"}, {1, "cd ef"}}},
      // Glyphs from 132: "ab" before the border, "cd" after it.
      {"a word across a border", {{"abcd", 132}}, true, {{0, "ab"}, {1, "cd"}}},
      // Glyphs from 138: the middle of "a" lies on the border.
      {"a glyph's middle on a border", {{"abc", 138}}, true, {{1, "abc"}}},
      {"a word's middle without glyphs", {{"abcd", 126}, {"ef", 150}}, false,
       {{0, "abcd"}, {1, "ef"}}},
      {"before the first cell", {{"ab", 90}, {"cd", 150}}, true, {{0, "ab"}, {1, "cd"}}},
      {"past the last cell", {{"ab", 170}, {"cd", 230}}, true, {{1, "ab"}, {2, "cd"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<KvPdfText> line(makeLine(c.words, 204, c.bounds));
    const std::vector<std::pair<size_t, KvPdfText>> pieces = partTextAtBorders(*line, lefts);
    ASSERT_EQ(pieces.size(), c.pieces.size());
    std::wstring letters;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].first, c.pieces[i].first) << i;
      EXPECT_EQ(pieces[i].second.text, c.pieces[i].second) << i;
      for (const KvPdfSubText &w : pieces[i].second.words) {
        letters += w.wideText;
        EXPECT_GE(w.xMin, pieces[i].second.xMin);
        EXPECT_LE(w.xMax, pieces[i].second.xMax);
      }
    }
    // Nothing lost, nothing doubled.
    std::wstring all;
    for (const KvPdfSubText &w : line->words) {
      all += w.wideText;
    }
    EXPECT_EQ(letters, all);
  }
}

// A piece takes its line's font from its first word, and its stretch of the line's text in the
// directional embeddings open around it; where its words do not follow one another in the
// line, its text is its words, glued where no space followed.
TEST(PartTextAtBorders, PieceFontsAndTexts) {
  std::unique_ptr<KvPdfText> line(makeLine({{"x", 104}, {"ab", 150}, {"cd", 158}}, 204));
  line->words[1].fontSize = 9.6;
  line->words[1].color = 0xFF;
  line->words[1].bold = true;
  // A right-to-left line ("x" the Hebrew letter's place) with a left-to-right run in it.
  line->wideText = L"\x202Bx \x202A" L"ab cd\x202C\x202C";
  std::vector<std::pair<size_t, KvPdfText>> pieces = partTextAtBorders(*line, {100, 140});
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].second.wideText, L"\x202Bx\x202C");
  EXPECT_EQ(pieces[1].second.wideText, L"\x202B\x202A" L"ab cd\x202C\x202C");
  EXPECT_EQ(pieces[1].second.fontSize, 10);
  EXPECT_EQ(pieces[1].second.color, 0xFF);
  EXPECT_TRUE(pieces[1].second.bold);
  EXPECT_FALSE(pieces[0].second.bold);

  std::unique_ptr<KvPdfText> mixed(makeLine({{"ab", 150}, {"x", 104}, {"cd", 158}}, 204));
  mixed->words[0].fontBreak = true;
  pieces = partTextAtBorders(*mixed, {100, 140});
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].first, 1u);
  EXPECT_EQ(pieces[0].second.wideText, L"abcd");
  EXPECT_EQ(pieces[0].second.text, "abcd");
  EXPECT_EQ(pieces[1].second.wideText, L"x");
}

// Broken coordinates: the rulings are discarded and such texts stay free.
TEST_F(TablePage, BrokenCoordinates) {
  addGridBars();
  add(bar(kNaN, 230, 120, -1));
  add(bar(100, 3e9, 120, -1));
  add(box(2147483000, 100, 1000, 50));
  add(filledBox(100, 220, kNaN, -20, 1, 2, 3));
  page->texts.push_back(makeText("nan", 110, 205));
  page->texts.back()->yMin = kNaN;
  page->texts.push_back(makeText("huge", 1e300, 205));
  page->texts.push_back(makeText("kept", 144, 224));
  page->texts.push_back(makeText("also", 184, 244));
  analyse();
  ASSERT_EQ(page->tables.size(), 1u);
  EXPECT_EQ(page->tables[0].cells.size(), 9u);
  EXPECT_EQ(page->texts.size(), 2u);
}

// A grid none of whose cells holds a text, or only one of them (a panel's caption in a bar
// across its outline), is no table: it stays invalid, without cells; the shapes of its rules
// and its text stay the page's.
TEST_F(TablePage, GridWithoutTextIsNoTable) {
  for (bool caption : {false, true}) {
    SCOPED_TRACE(caption ? "a caption in the panel's bar" : "no text in the grid");
    config.rulingList.clear();
    page->tables.clear();
    page->shapes.clear();
    for (KvPdfText *t : page->texts) {
      delete t;
    }
    page->texts.clear();
    if (caption) {
      add(box(100, 260, 120, -60));
      add(hBar(215, 100, 220));
      page->texts.push_back(makeText("caption", 104, 203));
    } else {
      addGridBars();
      page->texts.push_back(makeText("caption", 100, 280));
    }
    page->shapes.push_back(lineShape({{100, 200, 220, 200}}));
    analyse();
    for (const KvPdfTable &t : page->tables) {
      EXPECT_FALSE(t.valid);
      EXPECT_TRUE(t.cells.empty());
    }
    EXPECT_EQ(page->shapes.size(), 1u);
    ASSERT_EQ(page->texts.size(), 1u);
    EXPECT_FALSE(page->texts[0]->inTable);
  }
}

// Rules stroked in pieces give the grid of rules drawn whole: pieces a point longer than their
// cell (overlapping the next), pieces just touching, a rule stroked twice, a border doubled
// around cells framed apart (the frame 1.5 points thick, 0.75 points outside the cells' own
// sides); each grid gives the 3 x 3 cells of 40 x 20 points and their texts.
TEST_F(TablePage, RulesInPiecesMakeOneGrid) {
  const struct {
    const char *name;
    std::vector<RulingRecord> rulings;
  } cases[] = {
      {"overlapping pieces",
       [] {
         std::vector<RulingRecord> r;
         for (double y : {200, 220, 240, 260}) {
           for (double x : {100, 140, 180}) {
             r.push_back(hBar(y, x, x + 41));
           }
         }
         for (double x : {100, 140, 180, 220}) {
           for (double y : {200, 220, 240}) {
             r.push_back(vBar(x, y + 0.5, y + 19.5));
           }
         }
         return r;
       }()},
      {"stroked twice",
       [] {
         std::vector<RulingRecord> r;
         for (int twice = 0; twice < 2; ++twice) {
           for (double y : {200, 220, 240, 260}) {
             r.push_back(hBar(y + 0.2 * twice));
           }
           for (double x : {100, 140, 180, 220}) {
             r.push_back(vBar(x - 0.2 * twice));
           }
         }
         return r;
       }()},
      {"doubled frame",
       [] {
         std::vector<RulingRecord> r;
         // The frame: 1.5 points thick, its inner edge 0.75 points outside the cells'.
         r.push_back(bar(97.75, 197.75, 124.5, 1.5));
         r.push_back(bar(97.75, 260.75, 124.5, 1.5));
         r.push_back(bar(97.75, 197.75, 1.5, 64.5));
         r.push_back(bar(220.75, 197.75, 1.5, 64.5));
         // Each cell framed on its own, 0.75 points inside its grid lines.
         for (int row = 0; row < 3; ++row) {
           for (int column = 0; column < 3; ++column) {
             const double x = 100 + 40 * column + 0.75, y = 200 + 20 * row + 0.75;
             r.push_back(bar(x, y, 38.5, 0.75));
             r.push_back(bar(x, y + 17.75, 38.5, 0.75));
             r.push_back(bar(x, y, 0.75, 18.5));
             r.push_back(bar(x + 37.75, y, 0.75, 18.5));
           }
         }
         return r;
       }()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (KvPdfText *t : page->tableTexts) {
      delete t;
    }
    page->tableTexts.clear();
    page->tables.clear();
    for (const RulingRecord &r : c.rulings) {
      add(r);
    }
    addCellTexts();
    analyse();
    size_t valid = 0;
    for (const KvPdfTable &t : page->tables) {
      if (!t.valid) {
        continue;
      }
      ++valid;
      ASSERT_EQ(t.cells.size(), 9u);
      EXPECT_EQ(t.rowCount, 3);
      EXPECT_EQ(t.columnCount, 3);
      for (size_t i = 0; i < t.cells.size(); ++i) {
        ASSERT_EQ(t.cells[i].texts.size(), 1u) << i;
        EXPECT_EQ(t.cells[i].texts[0]->text,
                  i == 4 ? "abcdefgh" : "cellR" + std::to_string(i / 3 + 1) + "C" +
                                            std::to_string(i % 3 + 1));
      }
    }
    EXPECT_EQ(valid, 1u);
    EXPECT_TRUE(page->texts.empty());
  }
}

// A frame that lacks the sides of one cell is still the grid: the top-left cell without its top
// and left rules, or the top row (one cell over the width) without its right side.
TEST_F(TablePage, FrameMissingOneCellsSides) {
  const struct {
    const char *name;
    std::vector<RulingRecord> rulings;
    size_t texts; // cells with a text
  } cases[] = {
      {"blank corner cell",
       {hBar(200, 140, 220), hBar(220), hBar(240), hBar(260), vBar(100, 220, 260),
        vBar(140), vBar(180), vBar(220)},
       8},
      {"open title row",
       {hBar(180), hBar(200), hBar(220), hBar(240), hBar(260), vBar(100, 180, 260),
        vBar(140, 200, 260), vBar(180, 200, 260), vBar(220, 200, 260)},
       9},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (KvPdfText *t : page->texts) {
      delete t;
    }
    page->texts.clear();
    page->tables.clear();
    for (const RulingRecord &r : c.rulings) {
      add(r);
    }
    addCellTexts();
    if (c.texts == 8) {
      delete page->texts[0];
      page->texts.erase(page->texts.begin());
    }
    analyse();
    std::vector<const KvPdfTable *> valid;
    for (const KvPdfTable &t : page->tables) {
      if (t.valid) {
        valid.push_back(&t);
      }
    }
    ASSERT_EQ(valid.size(), 1u);
    size_t withText = 0;
    for (const KvPdfTableCell &cell : valid[0]->cells) {
      withText += cell.texts.empty() ? 0 : 1;
      EXPECT_LE(cell.texts.size(), 1u);
    }
    EXPECT_EQ(withText, c.texts);
    EXPECT_TRUE(page->texts.empty());
  }
}

//----- the grid steps

TEST_F(TablePage, PrepareRulingsDiscards) {
  const struct {
    const char *name;
    RulingRecord record;
    bool kept;
  } cases[] = {
      {"box 4.9 high", box(300, 100, 50, 4.9), false},
      {"box 5 x 5", box(400, 100, 5, -5), true},
      {"filled box 4 wide", filledBox(500, 100, 4, 50, 1, 1, 1), false},
      {"filled box 5 x 5", filledBox(600, 100, 5, 5, 1, 1, 1), true},
      {"bar 0.5 x 200", bar(0, 500, 200, 0.5), true},
      {"tiny bar", bar(0, 600, 1, 1), true},
      {"bar at a box corner", bar(350.9, 100.9, 1, 50), false},
      {"bar 2 from a box corner", bar(352, 100, 1, 100), true},
      {"bar at a lower box corner", bar(299, 106, 60, 1), false},
      // A bar from a corner reaching more than 4 points past every box it starts on is a rule
      // of the grid around the box, not a side of it.
      {"bar 4 past the box", bar(400, 100.5, 1, 54), false},
      {"bar running on past the box", bar(400, 100.5, 1, 54.5), true},
  };
  add(box(350, 100, 50, 50)); // corners (350, 100), (400, 100), (350, 150), (400, 150)
  add(box(300, 105, 60, 1));  // too thin, but its corners count
  for (const auto &c : cases) {
    add(c.record);
  }
  TableWork work;
  prepareRulings(work);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(config.rulingList[i + 2].kind != kRulingDiscarded, cases[i].kept) << cases[i].name;
  }
  EXPECT_EQ(config.rulingList[1].kind, kRulingDiscarded);
  size_t kept = 1; // the first box
  for (const auto &c : cases) {
    kept += c.kept ? 1 : 0;
  }
  EXPECT_EQ(work.rulings.size(), kept);
  // A bar's segment is normalised: ends within 2 collapse, then each pair ascends.
  const TableRuling &b = work.rulings[3];
  EXPECT_EQ(b.record.work[4], 0);
  EXPECT_EQ(b.record.work[5], 500.5);
  EXPECT_EQ(b.record.work[6], 200);
  EXPECT_EQ(b.record.work[7], 500.5);
  // A box outline keeps its edges in ascending order; a filled box has none.
  const TableRuling &square = work.rulings[1];
  EXPECT_EQ(square.record.work[0], 400);
  EXPECT_EQ(square.record.work[1], 405);
  EXPECT_EQ(square.record.work[2], 95);
  EXPECT_EQ(square.record.work[3], 100);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(work.rulings[2].record.work[i], 0);
  }
}

TEST_F(TablePage, SnapRulings) {
  const struct {
    const char *name;
    std::vector<RulingRecord> records;
    std::vector<std::vector<double>> edges; // left, right, top, bottom of each box copy
    std::vector<int> kinds;
  } cases[] = {
      {"left edges 3 apart",
       {box(100, 100, 100, 50), box(103, 120, 97, 50)},
       {{100, 200, 100, 150}, {100, 200, 120, 170}},
       {1, 1}},
      {"left edges 4 apart",
       {box(100, 100, 100, 50), box(104, 120, 96, 50)},
       {{100, 200, 100, 150}, {104, 200, 120, 170}},
       {1, 1}},
      {"apart vertically: left edge kept, top onto the bottom",
       {box(100, 100, 100, 50), box(102, 151, 98, 50)},
       {{100, 200, 100, 150}, {102, 200, 150, 201}},
       {1, 1}},
      {"top onto the other's bottom",
       {box(100, 100, 100, 50), box(100, 152, 100, 40)},
       {{100, 200, 100, 150}, {100, 200, 150, 192}},
       {1, 1}},
      {"vertical bar 2 inside the left side",
       {box(100, 100, 100, 50), bar(101, 110, 1, 30)},
       {{100, 200, 100, 150}, {0, 0, 0, 0}},
       {1, 0}},
      {"vertical bar reaching past the box",
       {box(100, 100, 100, 50), bar(101, 90, 1, 30)},
       {{100, 200, 100, 150}, {0, 0, 0, 0}},
       {1, 2}},
      {"horizontal bar on the bottom",
       {box(100, 100, 100, 50), bar(110, 151, 80, 1)},
       {{100, 200, 100, 150}, {0, 0, 0, 0}},
       {1, 0}},
      {"horizontal bar 4 below the bottom",
       {box(100, 100, 100, 50), bar(110, 153, 80, 1)},
       {{100, 200, 100, 150}, {0, 0, 0, 0}},
       {1, 2}},
  };
  for (const auto &c : cases) {
    config.rulingList = c.records;
    TableWork work;
    prepareRulings(work);
    snapRulings(work);
    ASSERT_EQ(work.rulings.size(), c.edges.size()) << c.name;
    for (size_t i = 0; i < c.edges.size(); ++i) {
      EXPECT_EQ(work.rulings[i].record.kind, c.kinds[i]) << c.name << " " << i;
      if (work.rulings[i].record.kind == kRulingBox) {
        std::vector<double> edges(work.rulings[i].record.work, work.rulings[i].record.work + 4);
        EXPECT_EQ(edges, c.edges[i]) << c.name << " " << i;
      }
    }
  }
}

TEST_F(TablePage, FilterTableLines) {
  const struct {
    const char *name;
    std::vector<RulingRecord> records;
    std::vector<int> horizontalKinds;
  } cases[] = {
      {"meets one vertical only", {hBar(200, 100, 200), vBar(100, 180, 260)}, {0}},
      {"crosses two verticals",
       {hBar(200, 100, 200), vBar(120, 180, 260), vBar(180, 180, 260)},
       {2}},
      // One vertical: the neighbour counts once, so only the line the vertical meets stays.
      {"one vertical and an end-to-end neighbour",
       {hBar(200, 100, 200), hBar(200, 200.5, 300), vBar(150, 180, 260)},
       {2, 0}},
      // The neighbour counts once for every vertical: two make the first line connected.
      {"no vertical met but a neighbour, two verticals",
       {hBar(200, 100, 200), hBar(200, 200.5, 300), vBar(250, 180, 260), vBar(280, 180, 260)},
       {2, 2}},
      {"collinear, the second shorter and starting before the first's end",
       {hBar(200, 100, 200), hBar(200, 10, 50), vBar(120, 180, 260), vBar(150, 180, 260),
        vBar(20, 180, 260), vBar(40, 180, 260)},
       {2, 0}},
      {"collinear overlapping, the first shorter",
       {hBar(200, 100, 150), hBar(200, 120, 300), vBar(130, 180, 260), vBar(140, 180, 260)},
       {0, 2}},
      {"collinear, the second after the first's end",
       {hBar(200, 100, 200), hBar(200, 250, 300), vBar(120, 180, 260), vBar(150, 180, 260),
        vBar(260, 180, 260), vBar(280, 180, 260)},
       {2, 2}},
      {"parallel 3 apart",
       {hBar(200, 100, 200), hBar(203, 10, 50), vBar(120, 180, 260), vBar(150, 180, 260),
        vBar(20, 180, 260), vBar(40, 180, 260)},
       {2, 2}},
  };
  for (const auto &c : cases) {
    config.rulingList = c.records;
    TableWork work;
    prepareRulings(work);
    buildTableLines(work);
    filterTableLines(work);
    std::vector<int> kinds;
    for (const TableLine &l : work.horizontalLines) {
      kinds.push_back(l.kind);
    }
    EXPECT_EQ(kinds, c.horizontalKinds) << c.name;
  }
}

std::string arms(const KvPdfGridPoint &p) {
  std::string s;
  s += p.leftArm ? "L" : "";
  s += p.rightArm ? "R" : "";
  s += p.upArm ? "U" : "";
  s += p.downArm ? "D" : "";
  return s;
}

// Junction points of one horizontal and one vertical line: (x, y, arms) of each point.
TEST_F(TablePage, LineJunctions) {
  struct Point {
    double x, y;
    std::string arms;
  };
  const struct {
    const char *name;
    TableLine h, v;
    std::vector<Point> points;
  } cases[] = {
      {"full crossing", {2, 100, 200, 200, 200}, {2, 150, 150, 150, 250}, {{150, 200, "LRUD"}}},
      {"crossing 4.5 from H's end",
       {2, 100, 200, 154.5, 200},
       {2, 150, 150, 150, 250},
       {{150, 200, "LRUD"}}},
      {"V 2 before H's end", {2, 100, 200, 152, 200}, {2, 150, 150, 150, 250}, {{150, 200, "LUD"}}},
      {"V's top on H", {2, 100, 200, 200, 200}, {2, 150, 201, 150, 250}, {{150, 200, "LRD"}}},
      {"V's bottom on H", {2, 100, 200, 200, 200}, {2, 150, 150, 150, 198.5}, {{150, 200, "LRU"}}},
      {"V at H's left end", {2, 101, 200, 200, 200}, {2, 100, 150, 100, 250}, {{100, 200, "RUD"}}},
      {"top-left corner", {2, 100, 200, 200, 200}, {2, 101, 201, 101, 250}, {{100.5, 200.5, "RD"}}},
      {"bottom-right corner",
       {2, 100, 250, 200, 250},
       {2, 199, 150, 199, 249},
       {{199.5, 249.5, "LU"}}},
      {"5-point lines meeting at their ends", {2, 100, 200, 105, 200}, {2, 100, 200, 100, 205}, {}},
      {"apart", {2, 100, 200, 200, 200}, {2, 300, 150, 300, 250}, {}},
  };
  for (const auto &c : cases) {
    TableWork work;
    work.horizontalLines = {c.h};
    work.verticalLines = {c.v};
    ASSERT_TRUE(addLineJunctions(work));
    ASSERT_EQ(work.rawPoints.size(), c.points.size()) << c.name;
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ(work.rawPoints[i].x, c.points[i].x) << c.name;
      EXPECT_EQ(work.rawPoints[i].y, c.points[i].y) << c.name;
      EXPECT_EQ(arms(work.rawPoints[i]), c.points[i].arms) << c.name;
    }
  }
}

KvPdfGridPoint point(double x, double y, const std::string &arms) {
  KvPdfGridPoint p;
  p.x = x;
  p.y = y;
  p.leftArm = arms.find('L') != std::string::npos;
  p.rightArm = arms.find('R') != std::string::npos;
  p.upArm = arms.find('U') != std::string::npos;
  p.downArm = arms.find('D') != std::string::npos;
  return p;
}

std::string describePoints(const std::vector<KvPdfGridPoint> &points) {
  std::string s;
  for (const KvPdfGridPoint &p : points) {
    s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + arms(p) + ") ";
  }
  return s;
}

// Points within 3 of an earlier point merge into it; an arm a point had survives only when a
// point in that direction has the opposite arm, arms gained from merged points stay.
TEST_F(TablePage, MergeGridPoints) {
  const struct {
    const char *name;
    std::vector<KvPdfGridPoint> raw, merged;
  } cases[] = {
      {"3 apart: one point",
       {point(100, 100, "RD"), point(103, 100, "LU")},
       {point(100, 100, "LRU")}},
      {"4 apart: two points",
       {point(100, 100, "RD"), point(104, 100, "LU")},
       {point(100, 100, "R"), point(104, 100, "L")}},
      {"3 apart diagonally",
       {point(100, 100, "R"), point(103.9, 103.9, "D")},
       {point(100, 100, "D")}},
      {"an arm nothing confirms goes", {point(100, 100, "LRUD")}, {point(100, 100, "")}},
      {"a square confirms itself",
       {point(100, 100, "RD"), point(140, 100, "LD"), point(100, 120, "RU"), point(140, 120, "LU")},
       {point(100, 100, "RD"), point(140, 100, "LD"), point(100, 120, "RU"),
        point(140, 120, "LU")}},
      {"confirmation needs the row within 1",
       {point(100, 100, "R"), point(140, 101.9, "L"), point(200, 102, "L")},
       {point(100, 100, "R"), point(140, 101.9, "L"), point(200, 102, "")}},
      {"confirmation needs the right side",
       {point(100, 100, "R"), point(60, 100, "L")},
       {point(100, 100, ""), point(60, 100, "")}},
      // A merged point is compared again by later points and gives its arms to them as well.
      {"a merged point gives its arms twice",
       {point(100, 100, "R"), point(102, 100, "D"), point(104, 100, "L")},
       {point(100, 100, "RD"), point(104, 100, "LD")}},
  };
  for (const auto &c : cases) {
    TableWork work;
    work.rawPoints = c.raw;
    mergeGridPoints(work);
    EXPECT_EQ(describePoints(work.points), describePoints(c.merged)) << c.name;
  }
}

TEST_F(TablePage, GridKeysAndPoints) {
  TableWork work;
  work.points = {point(100, 50, "R"), point(101.7, 50.5, "L"), point(102.5, 52, "U"),
                 point(99, 10, "D")};
  collectGridKeys(work);
  EXPECT_EQ(work.columnKeys, (std::set<int>{100, 102}));
  EXPECT_EQ(work.rowKeys, (std::set<int>{10, 50, 52}));
  collectGridPointsAndCorners(work);
  // Row 10, then row 50 (points 0 and 1 at column 100, point 1 also at 102), then row 52.
  EXPECT_EQ(describePoints(work.gridPoints),
            describePoints({point(100, 10, "D"), point(100, 50, "R"), point(100, 50, "L"),
                            point(102, 50, "L"), point(102, 52, "U")}));
  EXPECT_TRUE(work.corners.empty());
}

TEST_F(TablePage, TwoArmCorners) {
  const struct {
    std::string arms;
    bool corner;
  } cases[] = {{"RD", true}, {"LD", true}, {"LU", true},   {"RU", true},    {"LR", true},
               {"UD", true}, {"R", false}, {"LRD", false}, {"LRUD", false}, {"", false}};
  for (const auto &c : cases) {
    KvPdfGridPoint p = point(0, 0, c.arms);
    EXPECT_EQ(isTwoArmCorner(p), c.corner) << c.arms;
    EXPECT_EQ(p.isCorner, c.corner) << c.arms;
  }
}

// Tables from corner lists: (corners in list order, expected tables as x, y, width, height and
// corner count).
TEST_F(TablePage, TablesFromCorners) {
  struct Box {
    double x, y, width, height;
    size_t corners;
  };
  const struct {
    const char *name;
    std::vector<KvPdfGridPoint> corners;
    std::vector<Box> tables;
  } cases[] = {
      {"top-left first",
       {point(100, 100, "RD"), point(200, 100, "LD"), point(100, 160, "RU"), point(200, 160, "LU")},
       {{100, 100, 100, 60, 4}}},
      {"top-right first: whole-number size",
       {point(200.5, 100, "LD"), point(100, 100, "RD"), point(200, 160.7, "LU"),
        point(100, 160, "RU")},
       {{100, 100, 100, 60, 4}}},
      {"bottom-right first",
       {point(200, 160, "LU"), point(100, 160, "RU"), point(200, 100, "LD"), point(100, 100, "RD")},
       {{100, 100, 100, 60, 4}}},
      {"bottom-left first",
       {point(100, 160, "RU"), point(200, 160, "LU"), point(200, 100, "LD"), point(100, 100, "RD")},
       {{100, 100, 100, 60, 4}}},
      // The opposite corner comes before any other and does not line up with S.
      {"bottom-left first, opposite too early",
       {point(100, 160, "RU"), point(200, 100, "LD"), point(200, 160, "LU"), point(100, 100, "RD")},
       {}},
      // A bottom-left S takes the opposite kind only once it holds another corner.
      {"bottom-left first, opposite lined up too early",
       {point(100, 160, "RU"), point(100.5, 100, "LD"), point(200, 160, "LU"),
        point(100, 100, "RD")},
       {}},
      {"a missing corner",
       {point(100, 100, "RD"), point(200, 100, "LD"), point(200, 160, "LU")},
       {}},
      {"a fifth corner ends the walk",
       {point(100, 100, "RD"), point(200, 100, "LD"), point(150, 100, "LD"), point(100, 160, "RU"),
        point(200, 160, "LU")},
       {{100, 100, 100, 60, 5}}},
      {"two boxes",
       {point(100, 100, "RD"), point(200, 100, "LD"), point(100, 160, "RU"), point(200, 160, "LU"),
        point(300, 100, "RD"), point(400, 100, "LD"), point(300, 160, "RU"), point(400, 160, "LU")},
       {{100, 100, 100, 60, 4}, {300, 100, 100, 60, 4}}},
      {"points that are no corner kind",
       {point(100, 100, "LR"), point(200, 100, "UD"), point(100, 160, "RU")},
       {}},
  };
  for (const auto &c : cases) {
    KvPdf m;
    KvPdfPage *p = new KvPdfPage;
    m.pages.push_back(p);
    TableWork work;
    work.corners = c.corners;
    for (KvPdfGridPoint &corner : work.corners) {
      corner.isCorner = true;
    }
    buildTablesFromCorners(work, &m, 0);
    ASSERT_EQ(p->tables.size(), c.tables.size()) << c.name;
    for (size_t i = 0; i < c.tables.size(); ++i) {
      const KvPdfTable &t = p->tables[i];
      EXPECT_EQ(t.x, c.tables[i].x) << c.name;
      EXPECT_EQ(t.y, c.tables[i].y) << c.name;
      EXPECT_EQ(t.width, c.tables[i].width) << c.name;
      EXPECT_EQ(t.height, c.tables[i].height) << c.name;
      EXPECT_EQ(t.corners.size(), c.tables[i].corners) << c.name;
      EXPECT_TRUE(t.valid);
    }
    for (const KvPdfGridPoint &corner : work.corners) {
      EXPECT_FALSE(corner.isCorner) << c.name;
    }
  }
}

// No detection beyond 5,000 rulings after discarding, or beyond 10,000 junction points; the
// page's texts and shapes then stay as they are.
TEST_F(TablePage, Limits) {
  const struct {
    const char *name;
    int filledBoxes; // 5 x 5 filled boxes after the grid
    int boxes;       // 10 x 10 box outlines after the grid, 4 corners each
    bool detected;
  } cases[] = {
      {"5,000 rulings", 5000 - 8, 0, true},
      {"5,001 rulings", 5001 - 8, 0, false},
      {"5,000 rulings with one discarded", 5000 - 8, 0, true},
      {"10,000 junction points", 0, (10000 - 16) / 4, true},
      {"10,004 junction points", 0, (10000 - 16) / 4 + 1, false},
  };
  for (const auto &c : cases) {
    KvPdf m;
    KvPdfPage *p = new KvPdfPage;
    m.pages.push_back(p);
    config.rulingList.clear();
    addGridBars();
    for (int i = 0; i < c.filledBoxes; ++i) {
      add(filledBox(1000 + (i % 100) * 10, 1000 + (i / 100) * 10, 5, 5, 1, 2, 3));
    }
    if (std::string(c.name).find("one discarded") != std::string::npos) {
      add(filledBox(2000, 2000, 4, 5, 1, 2, 3)); // 4 wide: discarded
    }
    for (int i = 0; i < c.boxes; ++i) {
      add(box(1000 + (i % 50) * 20, 1000 + (i / 50) * 20, 10, 10));
    }
    // Two cells hold text: a grid with one text only is no table.
    p->texts.push_back(makeText("inside", 104, 204));
    p->texts.push_back(makeText("second", 144, 204));
    p->shapes.push_back(lineShape({{100, 200, 220, 200}}));
    detectTables(&m, 0);
    size_t valid = 0;
    for (const KvPdfTable &t : p->tables) {
      valid += t.valid ? 1 : 0;
    }
    EXPECT_EQ(valid, c.detected ? 1u : 0u) << c.name;
    EXPECT_EQ(p->texts.size(), c.detected ? 0u : 2u) << c.name;
    EXPECT_EQ(p->shapes.size(), c.detected ? 0u : 1u) << c.name;
  }
}

// The rulings the graphics pass records for c2_table_merged.pdf, derived by hand from its
// content stream: five "re f*" header fills in grey 0.94902 (242), then 0.8-point black rules
// drawn as "re f*". A rectangle x y w h becomes the record (x, 792 - y, w, -h) at 100 dpi;
// a side under 4 points makes it a bar with the fill colour as its border colour. Texts from
// the sidecar's lines (9-point Helvetica; tops 7 points above the baseline). The expected
// cells come from the sidecar.
TEST_F(TablePage, GeneratedMergedTableFromItsRulings) {
  const double fills[][4] = {{72, 648.8, 120, 43.2},
                             {192, 670.4, 300, 21.6},
                             {192, 648.8, 100, 21.6},
                             {292, 648.8, 100, 21.6},
                             {392, 648.8, 100, 21.6}};
  for (const auto &f : fills) {
    add(filledBox(f[0], 792 - f[1], f[2], -f[3], 242, 242, 242));
  }
  const double rules[][4] = {
      {71.6, 691.6, 420.8, .8}, {191.6, 670, 300.8, .8},   {71.6, 648.4, 420.8, .8},
      {71.6, 626.8, 420.8, .8}, {71.6, 605.2, 220.8, .8},  {71.6, 583.6, 420.8, .8},
      {71.6, 583.6, .8, 108.8}, {191.6, 583.6, .8, 108.8}, {291.6, 583.6, .8, 87.2},
      {391.6, 626.8, .8, 44},   {491.6, 583.6, .8, 108.8},
  };
  for (const auto &r : rules) {
    add(bar(r[0], 792 - r[1], r[2], -r[3]));
  }
  const struct {
    const char *text;
    double x, baseline, size;
  } lines[] = {
      {"Regional results", 72, 80, 14},
      {"Region", 76, 111.65, 9},
      {"Sales by quarter", 196, 111.65, 9},
      {"Q1", 196, 133.25, 9},
      {"Q2", 296, 133.25, 9},
      {"Q3", 396, 133.25, 9},
      {"Report report castle", 76, 154.85, 9},
      {"55,327", 196, 154.85, 9},
      {"72,089", 296, 154.85, 9},
      {"579.66", 396, 154.85, 9},
      {"Gallery planet summary", 76, 176.45, 9},
      {"45,940", 196, 176.45, 9},
      {"not reported", 296, 176.45, 9},
      {"Account careful", 76, 198.05, 9},
      {"52,669", 196, 198.05, 9},
      {"Describe curious window", 72, 232, 10},
      {"Library curious light extract plain winter.", 72, 245, 10},
  };
  for (const auto &l : lines) {
    KvPdfText *t = makeText(l.text, l.x, l.baseline - l.size * 7 / 9);
    t->baseline = l.baseline;
    t->xMax = l.x + 0.5 * l.size * static_cast<double>(t->text.size());
    page->texts.push_back(t);
  }
  analyse();

  size_t valid = 0;
  for (const KvPdfTable &t : page->tables) {
    valid += t.valid ? 1 : 0;
  }
  ASSERT_EQ(valid, 1u);
  const KvPdfTable &t = page->tables[0];
  ASSERT_TRUE(t.valid);
  EXPECT_NEAR(t.x, 72, 2);
  EXPECT_NEAR(t.y, 100, 2);
  EXPECT_NEAR(t.x + t.width, 492, 2);
  EXPECT_NEAR(t.y + t.height, 208, 2);
  EXPECT_EQ(t.rowCount, 5);
  EXPECT_EQ(t.columnCount, 4);
  expectTableMatchesTruth(t, mergedTableTruth());
  EXPECT_EQ(pageTexts(), (std::vector<std::string>{"Regional results", "Describe curious window",
                                                   "Library curious light extract plain winter."}));
}

} // namespace
