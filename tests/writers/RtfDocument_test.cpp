/*
 * Checks the in-memory model of an RTF document before anything is written out. Items are added
 * through the document, which stores them in one list per kind and also records index and kind in
 * a shared body list; the tests read them back from there or through the last-item pointers.
 * Others cover what the model computes itself: saturating number conversion, the prefix of a
 * section break and the extremes of a shape.
 */
#include "writers/RtfDocument.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <utility>
#include <vector>

// Zero and empty stand for "not set" here: the header writer later puts in its own values, such as
// 11906 for a paper width of 0.
TEST(RtfDocument, NewDocumentIsEmpty) {
  RtfDocument doc;
  EXPECT_TRUE(doc.paragraphs.empty() && doc.pictures.empty() && doc.textBoxes.empty() &&
              doc.shapes.empty() && doc.body.empty() && doc.textFrames.empty());
  EXPECT_EQ(doc.getFontList(), "");
  EXPECT_EQ(doc.getColorTable(), "");
  EXPECT_EQ(doc.paperWidth, 0);
  EXPECT_EQ(doc.paperHeight, 0);
  EXPECT_EQ(doc.marginLeft + doc.marginRight + doc.marginTop + doc.marginBottom, 0);
  EXPECT_EQ(doc.gutter, 0);
  EXPECT_EQ(doc.defaultTab, 0);
  EXPECT_EQ(doc.verticalSections, 0);
  EXPECT_TRUE(doc.windowCaption.empty());
}

TEST(RtfDocument, LastOperationsOnEmptyListsGiveNull) {
  RtfDocument doc;
  EXPECT_EQ(doc.lastParagraph(), nullptr);
  EXPECT_EQ(doc.lastShape(), nullptr);
  EXPECT_EQ(doc.lastTextBox(), nullptr);
  RtfParagraph paragraph;
  EXPECT_EQ(paragraph.lastRun(), nullptr);
  RtfTextBox box;
  EXPECT_EQ(box.lastRow(), nullptr);
  RtfTableRow row;
  EXPECT_EQ(row.lastCell(), nullptr);
  RtfTableCell cell;
  EXPECT_EQ(cell.lastRun(), nullptr);
}

TEST(RtfDocument, BodyKeepsCreationOrderAcrossKinds) {
  RtfDocument doc;
  EXPECT_EQ(doc.addParagraph(), 1);
  EXPECT_EQ(doc.addPicture("a.png", 0, 0, 1, 1), 1);
  EXPECT_EQ(doc.addPicture("b.png", 0, 0, 1, 1), 2);
  EXPECT_EQ(doc.addParagraph(), 2);
  EXPECT_EQ(doc.addShape(), 1);
  EXPECT_EQ(doc.addTextBox(1, 2, 3, 4), 1);
  EXPECT_EQ(doc.addTextFrame(0, 0, 1, 1, std::make_unique<RtfRun>()), 1);
  EXPECT_EQ(doc.addTextFrame(0, 0, 1, 1, nullptr), 2);
  // Pairs of index and kind. Indexes count from 1 within a kind, so the second paragraph, added
  // after two pictures, is {2, 1}; the kinds are paragraph 1, picture 2, shape 3, text box 4 and
  // text frame 5.
  std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 2}, {2, 2}, {2, 1},
                                               {1, 3}, {1, 4}, {1, 5}, {2, 5}};
  ASSERT_EQ(doc.body.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(doc.body[i].index, expected[i].first) << i;
    EXPECT_EQ(doc.body[i].kind, expected[i].second) << i;
  }
  EXPECT_EQ(doc.lastParagraph(), doc.paragraphs[1].get());
  EXPECT_EQ(doc.pictures[1]->path, "b.png");
  EXPECT_EQ(doc.lastShape(), doc.shapes[0].get());
  RtfTextBox *box = doc.lastTextBox();
  ASSERT_NE(box, nullptr);
  // Each side gets its own decimal place, so one comparison shows a swapped argument: 1 + 2 * 10 +
  // 3 * 100 + 4 * 1000 = 4321.
  EXPECT_EQ(box->left + box->top * 10 + box->right * 100 + box->bottom * 1000, 4321);
}

TEST(RtfDocument, AddedItemsKeepTheirArguments) {
  RtfDocument doc;
  doc.addPicture("p.png", 1.5, 2.5, 3.5, 4.5);
  const RtfPicture &p = *doc.pictures[0];
  EXPECT_EQ(p.path, "p.png");
  EXPECT_EQ(p.x, 1.5);
  EXPECT_EQ(p.y, 2.5);
  EXPECT_EQ(p.width, 3.5);
  EXPECT_EQ(p.height, 4.5);
  auto run = std::make_unique<RtfRun>();
  // Taken before the move, since run is null afterwards; an equal address shows that the frame
  // owns the very object passed in, not a copy.
  RtfRun *raw = run.get();
  doc.addTextFrame(0.5, 0.25, 2, 1, std::move(run));
  EXPECT_EQ(doc.textFrames[0]->run.get(), raw);
  EXPECT_EQ(doc.textFrames[0]->x, 0.5);
  EXPECT_EQ(doc.textFrames[0]->height, 1);
}

TEST(RtfDocument, RunDefaultsAndAddRun) {
  RtfRun fresh;
  EXPECT_EQ(fresh.fontIndex + fresh.halfPoints + fresh.colorIndex, 0);
  EXPECT_FALSE(fresh.bold || fresh.italic || fresh.inTable || fresh.paragraphEnd ||
               fresh.columnBreak || fresh.newParagraph || fresh.hyperlink || fresh.blankLine);
  EXPECT_EQ(fresh.lineSpacing, 0);
  EXPECT_EQ(fresh.leftIndent, 0);
  EXPECT_TRUE(fresh.prefix.empty() && fresh.url.empty() && fresh.text.empty());

  RtfParagraph paragraph;
  EXPECT_EQ(paragraph.addRun(L"ab", 2, 24, true, false, 3, true, true), 1);
  EXPECT_EQ(paragraph.addRun(L"c", 0, 0, false, true, 0, false, false), 2);
  const RtfRun *first = paragraph.runs[0].get();
  EXPECT_EQ(first->text, L"ab");
  EXPECT_EQ(first->fontIndex, 2);
  EXPECT_EQ(first->halfPoints, 24);
  EXPECT_TRUE(first->bold);
  EXPECT_FALSE(first->italic);
  EXPECT_EQ(first->colorIndex, 3);
  EXPECT_TRUE(first->inTable);
  EXPECT_TRUE(first->hyperlink);
  EXPECT_FALSE(first->newParagraph || first->paragraphEnd || first->blankLine);
  EXPECT_EQ(paragraph.lastRun(), paragraph.runs[1].get());
  EXPECT_TRUE(paragraph.lastRun()->italic);
  paragraph.lastRun()->setInTable(true);
  EXPECT_TRUE(paragraph.lastRun()->inTable);

  // A blank line is stored as a run and so shares the paragraph's count: after two runs it is the
  // third.
  EXPECT_EQ(paragraph.addBlankLine(-0.5, true), 3);
  const RtfRun *blank = paragraph.lastRun();
  EXPECT_EQ(blank->text, L"\\par ");
  EXPECT_TRUE(blank->blankLine);
  EXPECT_TRUE(blank->inTable);
  EXPECT_EQ(blank->lineSpacing, -0.5);
  EXPECT_EQ(blank->fontIndex + blank->halfPoints + blank->colorIndex, 0);
}

// Cell edges arrive as floats and are cut towards zero, so -0.5 becomes 0 and not -1. Values
// outside int saturate and NaN becomes 0, where a plain cast would be undefined behaviour.
TEST(RtfDocument, AddCellTruncatesGeometry) {
  struct Case {
    float rightEdge, width;
    int expectedRight, expectedWidth;
  } cases[] = {
      {1234.9f, 99.99f, 1234, 99},
      {-10.7f, -0.5f, -10, 0},
      {3e9f, -3e9f, INT_MAX, INT_MIN},
      {std::numeric_limits<float>::quiet_NaN(), INFINITY, 0, INT_MAX},
  };
  RtfTextBox box;
  EXPECT_EQ(box.addRow(), 1);
  EXPECT_EQ(box.addRow(), 2);
  RtfTableRow *row = box.lastRow();
  ASSERT_EQ(row, box.rows[1].get());
  int n = 0;
  for (const Case &c : cases) {
    // Alternates so that both merge flags are seen true and false; the pre-incremented n in the
    // next check is the count of cells that addCell has to return.
    bool first = n % 2 == 0;
    EXPECT_EQ(row->addCell(first, !first, c.rightEdge, 3, c.width), ++n);
    const RtfTableCell *cell = row->lastCell();
    EXPECT_EQ(cell->rightEdge, c.expectedRight) << c.rightEdge;
    EXPECT_EQ(cell->width, c.expectedWidth) << c.width;
    EXPECT_EQ(cell->widthType, 3);
    EXPECT_EQ(cell->mergeFirst, first);
    EXPECT_EQ(cell->mergeContinue, !first);
    EXPECT_TRUE(cell->runs.empty() && cell->prefix.empty());
  }
}

TEST(RtfDocument, TruncationSaturates) {
  // Sits on both edges of the int range: 2147483646.9 still loses only its fraction, while
  // 2147483647.0 and the larger values give INT_MAX.
  struct Case {
    double value;
    int expected;
  } cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {-0.5, 0},
      {2147483646.9, 2147483646},
      {2147483647.0, INT_MAX},
      {1e300, INT_MAX},
      {INFINITY, INT_MAX},
      {-2147483648.0, INT_MIN},
      {-1e300, INT_MIN},
      {-INFINITY, INT_MIN},
      {std::nan(""), 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(truncateToInt(c.value), c.expected) << c.value;
  }
  // appendNumber adds to the end without a separator, so x, -280, -2147483648 and 0 run together.
  // INT_MIN matters because it has no positive counterpart in int.
  std::string s = "x";
  appendNumber(s, -280);
  appendNumber(s, INT_MIN);
  appendNumber(s, 0);
  EXPECT_EQ(s, "x-280-21474836480");
}

TEST(RtfDocument, SectionBreakPrefix) {
  // Sizes are centimetres times 567, cut to whole twips: 21.0 gives 11907 and 29.7 gives 16839
  // from 16839.9.
  struct Case {
    float width, height, top, bottom, left, right;
    const char *expected;
  } cases[] = {
      {21.0f, 29.7f, 0, 0, 0, 0,
       "\\sect\\sbkpage\\sectd\\pard\\plain\\pgwsxn11907\\pghsxn16839\\margl0\\margr0\\margt0"
       "\\margb0"},
      // Margins in argument order top, bottom, left, right; written left, right, top, bottom.
      {10, 20, 1, 2, 3, 4,
       "\\sect\\sbkpage\\sectd\\pard\\plain\\pgwsxn5670\\pghsxn11340\\margl1701\\margr2268"
       "\\margt567\\margb1134"},
  };
  for (const Case &c : cases) {
    RtfParagraph p;
    p.setSectionBreak(c.width, c.height, c.top, c.bottom, c.left, c.right);
    EXPECT_EQ(p.prefix, c.expected);
  }
  // 595 x 842 points: the page size of a later A4 page.
  RtfParagraph p;
  // 28.346 points make a centimetre, and the way through centimetres costs a little: 595 / 28.346
  // * 567 is about 11901.7, so 11901 and not the exact 595 * 20 = 11900.
  p.setSectionBreak(static_cast<float>(595 / 28.346), static_cast<float>(842 / 28.346), 0, 0, 0,
                    0);
  EXPECT_EQ(p.prefix,
            "\\sect\\sbkpage\\sectd\\pard\\plain\\pgwsxn11901\\pghsxn16842\\margl0\\margr0\\margt0"
            "\\margb0");
}

TEST(RtfDocument, ShapeExtremes) {
  RtfShape shape;
  EXPECT_TRUE(shape.isStraight());
  EXPECT_EQ(shape.minX() + shape.minY() + shape.maxX() + shape.maxY(), 0);
  // The extremes come from start and end points alike: -5 is the end of a, 2 the start of b, 30
  // and 50 the end of b.
  RtfShapeSegment a;
  a.x0 = 10, a.y0 = 40, a.x1 = -5, a.y1 = 7;
  RtfShapeSegment b;
  b.x0 = 3, b.y0 = 2, b.x1 = 30, b.y1 = 50;
  shape.segments = {a, b};
  EXPECT_EQ(shape.minX(), -5);
  EXPECT_EQ(shape.minY(), 2);
  EXPECT_EQ(shape.maxX(), 30);
  EXPECT_EQ(shape.maxY(), 50);
  EXPECT_TRUE(shape.isStraight());
  shape.segments[1].type = 1;
  EXPECT_FALSE(shape.isStraight());
}
