// The columns of running text on a page and the notes in its margins, found from where its text
// lines stand. A section of columns is a stretch of the page down which gutters run: gaps
// between lines that go on line after line, at least three lines on each of their sides and no
// line across them, every column holding lines of running text (a column of a table, a list of
// labels or a margin's notes is none). Such a section reads a column to its end,
// then the next (from the right where most of its lines read right to left).
#ifndef QUENDRA_MODEL_PAGECOLUMNS_H
#define QUENDRA_MODEL_PAGECOLUMNS_H

#include <cstddef>
#include <vector>

#include "model/KvPdf.h"

struct PageColumnSection {
  // The columns' bounds (their lines' smallest xMin and largest xMax), left to right on the
  // page.
  std::vector<double> left, right;
  // Its columns read from the right.
  bool rightToLeft = false;
};

struct PageColumnLayout {
  std::vector<PageColumnSection> sections; // top down
  // Per text given: its section (-1 for none) and its column there (0: the leftmost).
  std::vector<int> section, column;
  // Per text given: a note standing in the margin beside a paragraph, apart from its lines.
  std::vector<char> marginNote;
};

// The sections of columns and the margin notes among the page's texts (text lines). Texts of
// vertical writing, turned or slanted words, and boxes that are not numbers belong to none.
PageColumnLayout findPageColumns(const std::vector<const KvPdfText *> &texts);

// The positions of `texts` (in the order they are given) in reading order: the given order, but
// the texts of a section column after column in the place of its first text, each column's
// texts in the given order.
std::vector<size_t> columnReadingOrder(const std::vector<const KvPdfText *> &texts,
                                       const PageColumnLayout &layout);

#endif
