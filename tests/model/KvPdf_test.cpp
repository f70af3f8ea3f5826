// The page-content model: registries, text order (columns of vertical writing among the other
// texts), record defaults, ownership and copying.
#include "model/ColumnBands.h"
#include "model/KvPdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// A new model already knows colour 0 but no font. Looking up a name in the empty registry gives 0,
// which here is the registry's size and not a hit.
TEST(KvPdfModel, FreshModel) {
  KvPdf model;
  EXPECT_TRUE(model.textFilePath.empty());
  EXPECT_TRUE(model.outputPath.empty());
  EXPECT_TRUE(model.fontNames.empty());
  EXPECT_EQ(model.colors, (std::set<int>{0}));
  EXPECT_TRUE(model.pages.empty());
  EXPECT_EQ(model.colorIndex(0), 0);
  EXPECT_EQ(model.fontIndex("Arial"), 0);
  EXPECT_EQ(model.fontIndex(""), 0);
}

// Each step registers a font name or a colour and then checks the positions of a few values.
TEST(KvPdfModel, FontRegistryPositions) {
  struct Step {
    const char *add;
    std::vector<std::pair<const char *, int>> positions;
  };
  // A registered name's position is its place in sorted order; an unregistered one gets the
  // registry's size. With only "Times New Roman" stored, "Arial" therefore gets 1, although it
  // would sort first; once added it gets 0 and pushes "Times New Roman" to 1. A position looked up
  // before a later registration may thus be stale.
  const Step steps[] = {
      {"Times New Roman", {{"Times New Roman", 0}, {"Arial", 1}}},
      {"Times New Roman", {{"Times New Roman", 0}, {"Arial", 1}}},
      // A name sorting first moves every later name up by one.
      {"Arial", {{"Arial", 0}, {"Times New Roman", 1}, {"Courier New", 2}}},
      {"Courier New", {{"Arial", 0}, {"Courier New", 1}, {"Times New Roman", 2}}},
      // Byte order: upper case before lower case, bytes above 0x7F after ASCII.
      {"arial", {{"Times New Roman", 2}, {"arial", 3}}},
      {"\xC3\x89lan", {{"arial", 3}, {"\xC3\x89lan", 4}, {"zzz", 5}}},
      {"", {{"", 0}, {"Arial", 1}, {"\xC3\x89lan", 5}}},
      // Only the whole name matches.
      {"Arial", {{"Aria", 6}, {"Arial ", 6}, {"Arial", 1}}},
  };
  KvPdf model;
  for (const Step &step : steps) {
    EXPECT_EQ(model.addFontName(step.add), 0);
    for (const auto &p : step.positions) {
      EXPECT_EQ(model.fontIndex(p.first), p.second) << "after adding '" << step.add << "': '"
                                                     << p.first << "'";
    }
  }
  EXPECT_EQ(model.fontNames.size(), 6u);
  EXPECT_EQ(model.addFontName(nullptr), 0);
  EXPECT_EQ(model.fontNames.size(), 6u);
  // A null name is neither stored nor taken for "": the empty name is registered at 0, yet null
  // gets 6, the answer for an unknown name.
  EXPECT_EQ(model.fontIndex(nullptr), 6);
}

// A document hands out one string per font name; words hold it, a value set by hand is their own.
TEST(KvPdfModel, SharedFontNamesAreKeptOnce) {
  KvPdf model;
  KvPdfSubText a, b, c;
  a.fontName = model.sharedFontName("Arial");
  // The temporary string puts the same letters at another address, so the match below has to come
  // from comparing contents.
  b.fontName = model.sharedFontName(std::string("Arial").c_str());
  c.fontName = model.sharedFontName("Courier");
  // Comparing c_str() results compares addresses, which shows that the two words share one stored
  // string and not just equal letters.
  EXPECT_EQ(a.fontName.c_str(), b.fontName.c_str());
  EXPECT_NE(a.fontName.c_str(), c.fontName.c_str());
  EXPECT_EQ(a.fontName, "Arial");
  EXPECT_EQ(c.fontName, std::string("Courier"));
  EXPECT_TRUE(model.fontNames.empty()); // registering stays addFontName's
  // A copied word keeps pointing at the shared string, while assigning a name to the copy replaces
  // only the copy's own.
  KvPdfSubText copy = a;
  EXPECT_EQ(copy.fontName.c_str(), a.fontName.c_str());
  copy.fontName = "Symbol"; // the others keep theirs
  EXPECT_EQ(a.fontName, "Arial");
  EXPECT_EQ(model.sharedFontName("Arial"), "Arial");
  EXPECT_EQ(copy.fontName, "Symbol");
  EXPECT_NE(copy.fontName, a.fontName);
  copy.fontName.clear();
  EXPECT_TRUE(copy.fontName.empty());
  EXPECT_EQ(copy.fontName, "");
  EXPECT_TRUE(model.sharedFontName(nullptr).empty());
  EXPECT_EQ(model.sharedFontName(""), KvPdfSharedName());
  const std::string &asString = a.fontName;
  EXPECT_EQ(asString, "Arial");
}

TEST(KvPdfModel, ColorRegistryPositions) {
  struct Step {
    int add;
    std::vector<std::pair<int, int>> positions;
  };
  // The same rule as for fonts, with 0 present from the start: known colours get their rank by
  // value, unknown ones the size of the set. After the first step the set is {0, 0x0000FF}, so
  // 0xFF0000, not added yet, gets 2. Adding 0x000001 at the end moves 0x0000FF from 1 to 2.
  const Step steps[] = {
      {0x0000FF, {{0, 0}, {0x0000FF, 1}, {0xFF0000, 2}}},
      {0xFF0000, {{0, 0}, {0x0000FF, 1}, {0xFF0000, 2}}},
      {0x00FF00, {{0x0000FF, 1}, {0x00FF00, 2}, {0xFF0000, 3}}},
      {0, {{0, 0}, {0x00FF00, 2}, {0x123456, 4}}},
      {0x00FF00, {{0x00FF00, 2}, {0xFFFFFF, 4}}},
      {0x000001, {{0, 0}, {0x000001, 1}, {0x0000FF, 2}, {0xFF0000, 4}, {0xFFFFFF, 5}}},
  };
  KvPdf model;
  for (const Step &step : steps) {
    EXPECT_EQ(model.addColor(step.add), 0);
    for (const auto &p : step.positions) {
      EXPECT_EQ(model.colorIndex(p.first), p.second) << "after adding " << step.add;
    }
  }
  EXPECT_EQ(model.colors, (std::set<int>{0, 1, 0xFF, 0xFF00, 0xFF0000}));
}

KvPdfText textAt(double baseline, double xMin) {
  KvPdfText t;
  t.baseline = baseline;
  t.xMin = xMin;
  return t;
}

// Baselines are compared with their fraction cut off, and xMin settles ties. Take -1.5 against
// -0.9: they become -1 and 0, so the first is less although its xMin of 10 is larger than 5.
TEST(KvPdfModel, TextOrder) {
  struct Case {
    double baseA, xA, baseB, xB;
    bool aLess, bLess;
  };
  const Case cases[] = {
      // Same truncated baseline: xMin decides.
      {100.2, 50, 100.9, 10, false, true},
      {100.9, 10, 100.2, 50, true, false},
      // Different truncated baselines: the baseline decides whatever xMin says.
      {100.9, 50, 101.0, 10, true, false},
      {99.99, 500, 100.0, 0, true, false},
      // Truncation goes toward zero: -0.5 and 0.5 both give 0.
      {-0.5, 10, 0.5, 5, false, true},
      {-1.5, 10, -0.9, 5, true, false},
      // Equivalent: same truncated baseline and xMin.
      {100.2, 7, 100.8, 7, false, false},
      // Beyond the int range the truncation still orders.
      {3e10, 0, 3e10 + 1, 0, true, false},
  };
  // Both directions are checked, because a sorted set needs an order in which a < b and b < a
  // never hold together; where both are false, the two count as equivalent.
  for (const Case &c : cases) {
    KvPdfText a = textAt(c.baseA, c.xA);
    KvPdfText b = textAt(c.baseB, c.xB);
    EXPECT_EQ(a < b, c.aLess) << c.baseA << "," << c.xA << " vs " << c.baseB << "," << c.xB;
    EXPECT_EQ(b < a, c.bLess) << c.baseB << "," << c.xB << " vs " << c.baseA << "," << c.xA;
  }
}

TEST(KvPdfModel, SetOfTextsKeepsFirstOfEquivalent) {
  std::set<KvPdfText> texts;
  KvPdfText first = textAt(200.3, 72);
  first.text = "first";
  // 200.3 and 200.7 both cut to 200 and xMin is the same, so the set takes the second text as
  // already present and refuses it, although its wording differs.
  KvPdfText second = textAt(200.7, 72);
  second.text = "second";
  KvPdfText above = textAt(12.0, 300);
  above.text = "above";
  EXPECT_TRUE(texts.insert(first).second);
  EXPECT_FALSE(texts.insert(second).second);
  EXPECT_TRUE(texts.insert(above).second);
  std::vector<std::string> order;
  for (const KvPdfText &t : texts) {
    order.push_back(t.text);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"above", "first"}));

  // The cut baselines are 30, 30, 0, 0 and 29. Since -0.7 becomes 0 rather than -1, it ties with
  // 0.2 and follows it because its xMin of 4 is larger than 3.
  std::vector<KvPdfText> sorted = {textAt(30.5, 9), textAt(30.1, 2), textAt(-0.7, 4),
                                   textAt(0.2, 3), textAt(29.9, 100)};
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::pair<double, double>> keys;
  for (const KvPdfText &t : sorted) {
    keys.emplace_back(t.baseline, t.xMin);
  }
  EXPECT_EQ(keys, (std::vector<std::pair<double, double>>{
                      {0.2, 3}, {-0.7, 4}, {29.9, 100}, {30.1, 2}, {30.5, 9}}));
}

// The records are declared without braces, so nothing zeroes their plain members beforehand: the
// values found here have to be set by the types themselves. A number or flag that lost its initial
// value would be indeterminate.
TEST(KvPdfModel, RecordDefaults) {
  KvPdfPathSegment segment;
  EXPECT_EQ(segment.type, -1);
  // Unset is kept apart from a line, which is 0, so a segment nobody filled in can't pass for one.
  EXPECT_EQ(segment.type, kSegmentUnset);
  EXPECT_EQ(kSegmentLine, 0);
  EXPECT_EQ(kSegmentCurve, 1);
  EXPECT_EQ((std::vector<int>{segment.red, segment.green, segment.blue}),
            (std::vector<int>{255, 255, 255}));
  for (double v : {segment.x0, segment.y0, segment.x1, segment.y1, segment.p0x, segment.p0y,
                   segment.c1x, segment.c1y, segment.c2x, segment.c2y, segment.p3x, segment.p3y}) {
    EXPECT_EQ(v, 0.0);
  }

  KvPdfPathShape shape;
  EXPECT_EQ(shape.paintKind, -1);
  EXPECT_EQ(shape.lineWidth, 1.0);
  EXPECT_EQ((std::vector<int>{shape.red, shape.green, shape.blue}),
            (std::vector<int>{255, 255, 255}));
  EXPECT_TRUE(shape.segments.empty());

  KvPdfLink link;
  EXPECT_EQ(link.actionKind, -1);
  EXPECT_EQ(link.x0 + link.top + link.x1 + link.bottom + link.destX + link.destY, 0.0);
  EXPECT_EQ(link.destPage, 0);
  EXPECT_TRUE(link.target.empty());
  EXPECT_TRUE(link.uri.empty());

  KvPdfTable table;
  EXPECT_TRUE(table.valid);
  EXPECT_TRUE(table.cells.empty());
  EXPECT_TRUE(table.corners.empty());
  EXPECT_EQ(table.width + table.height + table.x + table.y, 0.0);
  EXPECT_EQ(table.rowCount + table.columnCount, 0);

  // A fresh cell stands at row 1, column 1 and spans one of each, whereas the table's own row and
  // column counts start at 0.
  KvPdfTableCell cell;
  EXPECT_EQ(cell.row, 1);
  EXPECT_EQ(cell.column, 1);
  EXPECT_EQ(cell.columnSpan, 1);
  EXPECT_EQ(cell.rowSpan, 1);
  EXPECT_EQ(cell.x0 + cell.y0 + cell.x1 + cell.y1 + cell.width + cell.height, 0.0);
  EXPECT_EQ(cell.fillColor + cell.borderColor, 0);
  EXPECT_FALSE(cell.hasFill || cell.mergeFirst || cell.mergeContinue);
  EXPECT_TRUE(cell.texts.empty());

  KvPdfGridPoint point;
  EXPECT_EQ(point.x + point.y, 0.0);
  EXPECT_FALSE(point.leftArm || point.rightArm || point.upArm || point.downArm ||
               point.absorbed || point.isCorner);

  KvPdfColumnGrid grid;
  EXPECT_EQ(grid.columnCount, 0);
  EXPECT_EQ(grid.minX, 0.0);
  // Both arrays have a fixed length, and the whole of each starts at zero, not just the columns
  // that columnCount covers.
  for (int i = 0; i < kKvPdfMaxColumns; ++i) {
    EXPECT_EQ(grid.left[i] + grid.right[i], 0.0);
  }
  EXPECT_EQ(kKvPdfMaxColumns, 50);

  KvPdfSubText word;
  EXPECT_EQ(word.linkIndex, -1);
  EXPECT_EQ(word.fontSize, 0.0);
  EXPECT_FALSE(word.bold || word.italic || word.fontBreak);

  KvPdfText text;
  EXPECT_EQ(text.fontSize, 0);
  EXPECT_EQ(text.column + text.color + text.gridColumn + text.gridIndex, 0);
  EXPECT_FALSE(text.bold || text.italic || text.inGrid || text.outsideGrid || text.columnBreak ||
               text.inTable || text.placed || text.hasLinks);
  EXPECT_TRUE(text.words.empty() && text.linkRuns.empty());

  KvPdfImage image;
  EXPECT_EQ(image.x + image.y + image.width + image.height, 0.0);
  EXPECT_EQ(image.sequence, 0);
  EXPECT_TRUE(image.path.empty());

  KvPdfPage page;
  EXPECT_EQ(page.owner, nullptr);
  EXPECT_EQ(page.width + page.height, 0.0);
  EXPECT_EQ(page.gridCount, 0);
  for (int i = 0; i < kKvPdfMaxColumns; ++i) {
    EXPECT_EQ(page.columnLeft[i] + page.columnRight[i], 0.0);
  }
  EXPECT_TRUE(page.texts.empty() && page.freeTexts.empty() && page.images.empty() &&
              page.shapes.empty() && page.tables.empty() && page.links.empty() &&
              page.grids.empty() && page.tableTexts.empty());
}

TEST(KvPdfModel, RecordsCopyMemberByMember) {
  KvPdfGridPoint point;
  point.x = 3.5;
  point.y = -2;
  point.leftArm = point.downArm = point.isCorner = true;
  KvPdfGridPoint pointCopy = point;
  EXPECT_EQ(pointCopy.x, 3.5);
  EXPECT_EQ(pointCopy.y, -2.0);
  EXPECT_EQ((std::vector<bool>{pointCopy.leftArm, pointCopy.rightArm, pointCopy.upArm,
                               pointCopy.downArm, pointCopy.absorbed, pointCopy.isCorner}),
            (std::vector<bool>{true, false, false, true, false, true}));

  // The shared text lives on the stack and is listed in two cells. Cells and tables must therefore
  // only point at texts: deleting them would free a stack object, and twice.
  KvPdfText shared;
  KvPdfTable table;
  table.cells.resize(2);
  table.cells[0].texts.push_back(&shared);
  table.cells[1].texts.push_back(&shared);
  table.corners.push_back(point);
  table.valid = false;
  KvPdfTable tableCopy = table;
  // Changing the original after the copy shows how deep the copy goes: the vectors of cells, texts
  // and corners are separate, while the text pointers inside still lead to the same object.
  table.cells[0].texts.clear();
  table.corners[0].x = 99;
  ASSERT_EQ(tableCopy.cells.size(), 2u);
  EXPECT_EQ(tableCopy.cells[0].texts, (std::vector<KvPdfText *>{&shared}));
  EXPECT_EQ(tableCopy.corners[0].x, 3.5);
  EXPECT_FALSE(tableCopy.valid);

  KvPdfPathShape shape;
  KvPdfPathSegment segment;
  segment.type = kSegmentLine;
  segment.x1 = 10;
  shape.segments.push_back(segment);
  KvPdfPathShape shapeCopy = shape;
  shape.segments[0].x1 = 20;
  EXPECT_EQ(shapeCopy.segments[0].x1, 10.0);
  EXPECT_EQ(shapeCopy.segments[0].type, kSegmentLine);
}

// Subclasses that record their destruction.
struct Counters {
  // The counted objects reach this through a pointer, so it must outlive the model that destroys
  // them.
  int texts = 0, images = 0, pages = 0;
};

// The count goes up only if deleting a text through its base type runs this destructor. The
// override also stops the build should the base destructor no longer be virtual.
struct CountedText : KvPdfText {
  explicit CountedText(Counters *c) : counters(c) {}
  ~CountedText() override { ++counters->texts; }
  Counters *counters;
};

struct CountedImage : KvPdfImage {
  explicit CountedImage(Counters *c) : counters(c) {}
  ~CountedImage() override { ++counters->images; }
  Counters *counters;
};

struct CountedPage : KvPdfPage {
  explicit CountedPage(Counters *c) : counters(c) {}
  ~CountedPage() override { ++counters->pages; }
  Counters *counters;
};

TEST(KvPdfModel, PageOwnsItsTextsAndImages) {
  Counters counters;
  {
    // The inner block ends the model's life before the counts are read, while the counters
    // declared outside it are still there.
    KvPdf model;
    // Nothing here is deleted by hand: the model deletes its pages, and a page deletes the texts
    // and images in its own lists. The objects must come from new for that.
    auto *page = new CountedPage(&counters);
    page->owner = &model;
    model.pages.push_back(page);
    page->texts.push_back(new CountedText(&counters));
    page->texts.push_back(new CountedText(&counters));
    page->freeTexts.push_back(new CountedText(&counters));
    page->images.push_back(new CountedImage(&counters));
    // A text in two cells of one table and one cell of another is owned by the page alone.
    auto *inCells = new CountedText(&counters);
    page->tableTexts.push_back(inCells);
    KvPdfTable first;
    first.cells.resize(2);
    first.cells[0].texts.push_back(inCells);
    first.cells[1].texts.push_back(inCells);
    KvPdfTable second;
    second.cells.resize(1);
    second.cells[0].texts.push_back(inCells);
    page->tables.push_back(first);
    page->tables.push_back(second);
    KvPdfLink link;
    link.uri = "https://example.org/";
    page->links.push_back(link);
    model.pages.push_back(new CountedPage(&counters));
  }
  EXPECT_EQ(counters.pages, 2);
  // Two from texts, one from freeTexts and one from tableTexts. Had the three cell entries been
  // owning as well, the shared text would have been deleted four times.
  EXPECT_EQ(counters.texts, 4);
  EXPECT_EQ(counters.images, 1);
}

// Fills every member of a text with values that differ from the defaults and from `seed`'s
// other values.
KvPdfText filledText(int seed) {
  KvPdfText t;
  t.xMin = seed + 0.25;
  t.xMax = seed + 10.5;
  t.yMin = seed + 1.75;
  t.yMax = seed + 12.0;
  t.column = seed + 3;
  t.text = "text" + std::to_string(seed);
  t.wideText = L"wide" + std::to_wstring(seed);
  KvPdfSubText w;
  w.xMin = seed;
  w.text = "w" + std::to_string(seed);
  w.wideText = L"w" + std::to_wstring(seed);
  w.fontName = "Arial";
  w.fontSize = 11.9;
  w.color = 0xFF;
  w.bold = true;
  w.fontBreak = true;
  w.linkIndex = seed;
  t.words = {w, w};
  t.fontName = "Font" + std::to_string(seed);
  t.fontSize = seed + 8;
  t.color = seed + 0x10;
  // Parity drives bold, italic and hasLinks: the first and last are true for odd seeds, italic for
  // even ones. Seeds 1 and 2 thus disagree on all three, which shows whether a flag was copied or
  // left alone.
  t.bold = seed % 2 == 1;
  t.italic = seed % 2 == 0;
  t.baseline = seed + 11.0;
  t.inGrid = true;
  t.gridColumn = seed + 2;
  t.gridIndex = seed + 4;
  t.outsideGrid = true;
  t.columnBreak = true;
  t.inTable = true;
  t.placed = true;
  t.hasLinks = seed % 2 == 1;
  KvPdfLinkRun run;
  run.isLink = true;
  run.text = L"run" + std::to_wstring(seed);
  run.url = "https://example.org/" + std::to_string(seed);
  t.linkRuns = {run};
  return t;
}

TEST(KvPdfModel, CopyTextFieldsKeepsTargetLinks) {
  KvPdfText source = filledText(1);
  KvPdfText target = filledText(2);
  const std::vector<KvPdfLinkRun> targetRuns = target.linkRuns;
  const bool targetHasLinks = target.hasLinks;
  copyTextFields(&source, &target);

  EXPECT_EQ(target.xMin, source.xMin);
  EXPECT_EQ(target.xMax, source.xMax);
  EXPECT_EQ(target.yMin, source.yMin);
  EXPECT_EQ(target.yMax, source.yMax);
  EXPECT_EQ(target.column, source.column);
  EXPECT_EQ(target.text, source.text);
  EXPECT_EQ(target.wideText, source.wideText);
  EXPECT_EQ(target.fontName, source.fontName);
  EXPECT_EQ(target.fontSize, source.fontSize);
  EXPECT_EQ(target.color, source.color);
  EXPECT_EQ(target.bold, source.bold);
  EXPECT_EQ(target.italic, source.italic);
  EXPECT_EQ(target.baseline, source.baseline);
  EXPECT_EQ(target.inGrid, source.inGrid);
  EXPECT_EQ(target.gridColumn, source.gridColumn);
  EXPECT_EQ(target.gridIndex, source.gridIndex);
  EXPECT_EQ(target.outsideGrid, source.outsideGrid);
  EXPECT_EQ(target.columnBreak, source.columnBreak);
  EXPECT_EQ(target.inTable, source.inTable);
  EXPECT_EQ(target.placed, source.placed);
  // Both texts started with two words, so 2 means the source's words replaced the target's;
  // appending would give 4.
  ASSERT_EQ(target.words.size(), 2u);
  EXPECT_EQ(target.words[1].text, "w1");
  EXPECT_EQ(target.words[1].wideText, L"w1");
  EXPECT_EQ(target.words[1].fontSize, 11.9);
  EXPECT_EQ(target.words[1].linkIndex, 1);
  EXPECT_TRUE(target.words[1].fontBreak);

  // Links stay the target's, even though the source has pieces of its own.
  EXPECT_EQ(target.hasLinks, targetHasLinks);
  // Seed 1 gives true and seed 2 false, so the check above can't pass merely because both were
  // equal.
  EXPECT_NE(target.hasLinks, source.hasLinks);
  ASSERT_EQ(target.linkRuns.size(), 1u);
  EXPECT_EQ(target.linkRuns[0].text, targetRuns[0].text);
  EXPECT_EQ(target.linkRuns[0].url, targetRuns[0].url);

  // The words are copies: changing the source afterwards leaves the target alone.
  source.words[0].text = "changed";
  source.words.clear();
  EXPECT_EQ(target.words[0].text, "w1");

  // Copying a text onto itself changes nothing.
  KvPdfText self = filledText(3);
  copyTextFields(&self, &self);
  EXPECT_EQ(self.text, "text3");
  EXPECT_EQ(self.linkRuns.size(), 1u);
  EXPECT_TRUE(self.hasLinks);
}

// Columns of vertical writing in the reading order: bands of columns whose heights overlap,
// each before the first other text that starts below its top (or as high, further right).
TEST(KvPdfModel, ColumnBandsStandWhereTheyStand) {
  // y grows downwards: a smaller yMin is higher on the page, and yMin is the top that the
  // placement goes by.
  struct Box {
    const char *name;
    double xMin, xMax, yMin, yMax;
  };
  struct Case {
    const char *what;
    std::vector<Box> others;  // in their reading order
    std::vector<Box> columns; // in column reading order
    std::vector<std::string> expected;
  };
  // Ordering comparisons with NaN are false either way, so such a box has no natural place in an
  // order; the last case fixes one for it, after everything else.
  const double nan = std::nan("");
  // In the first case the columns overlap in height and form one band with its top at 75: the
  // heading at 30 stays ahead, the folio at 370 follows. In the tier case 30-200 and 220-390 don't
  // overlap, so the columns, given as a1, b1, a2, b2, split into bands at 30 and 220 with the rule
  // text at 205 between them. Beside the band, "level left" starts at 75 like c1 but at x 20, left
  // of 260, and so comes first.
  const Case cases[] = {
      {"a heading above, a page number below",
       {{"heading", 60, 260, 30, 45}, {"folio", 150, 160, 370, 380}},
       {{"c1", 260, 275, 75, 345}, {"c2", 236, 251, 75, 350}, {"c3", 212, 227, 75, 200}},
       {"heading", "c1", "c2", "c3", "folio"}},
      {"columns at the left under a heading whose baseline lies further right",
       {{"heading", 60, 260, 30, 45}, {"folio", 150, 160, 370, 380}},
       {{"c1", 80, 95, 75, 345}, {"c2", 56, 71, 75, 350}},
       {"heading", "c1", "c2", "folio"}},
      {"two tiers with a line between: tier by tier",
       {{"rule text", 30, 270, 205, 215}},
       {{"a1", 250, 265, 30, 200},
        {"b1", 250, 265, 220, 390},
        {"a2", 226, 241, 30, 190},
        {"b2", 226, 241, 220, 380}},
       {"a1", "a2", "rule text", "b1", "b2"}},
      {"beside the band: by where each starts",
       {{"above", 20, 100, 60, 74}, {"level left", 20, 100, 75, 89}, {"below", 20, 100, 90, 104}},
       {{"c1", 260, 275, 75, 345}},
       {"above", "level left", "c1", "below"}},
      {"columns alone", {}, {{"c1", 260, 275, 75, 345}, {"c2", 236, 251, 80, 345}}, {"c1", "c2"}},
      {"no columns", {{"one", 0, 10, 0, 10}, {"two", 0, 10, 20, 30}}, {}, {"one", "two"}},
      {"a column not a number goes last",
       {{"heading", 60, 260, 30, 45}},
       {{"broken", nan, nan, nan, nan}, {"c1", 260, 275, 75, 345}},
       {"heading", "c1", "broken"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const Box *> others, columns;
    for (const Box &b : c.others) {
      others.push_back(&b);
    }
    for (const Box &b : c.columns) {
      columns.push_back(&b);
    }
    std::vector<std::string> got;
    // placeColumnBands learns a box's bounds only through this function; ReadingBox takes both x
    // values before the y values.
    for (const Box *b : placeColumnBands(others, columns, [](const Box *b) {
           return ReadingBox{b->xMin, b->xMax, b->yMin, b->yMax};
         })) {
      got.push_back(b->name);
    }
    // Comparing whole lists also catches a text lost or placed twice.
    EXPECT_EQ(got, c.expected);
  }
}

} // namespace
