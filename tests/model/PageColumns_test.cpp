// Sections of columns of running text, found by the gutters that run down them, read a column
// after the other; notes in a margin beside a paragraph stand apart.
#include "model/PageColumns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A line of 10-point text from x0 to x1 on baseline y (its box from y - 8 to y + 2), named by
// its text.
struct LineSpec {
  const char *name;
  double x0, x1, y;
  bool rightToLeft = false;
  double size = 10;
};

struct Page {
  explicit Page(const std::vector<LineSpec> &specs) {
    for (const LineSpec &s : specs) {
      auto t = std::make_unique<KvPdfText>();
      t->text = s.name;
      t->xMin = s.x0, t->xMax = s.x1;
      t->yMin = s.y - 0.8 * s.size, t->yMax = s.y + 0.2 * s.size;
      t->baseline = s.y;
      t->fontSize = static_cast<int>(s.size);
      t->rightToLeft = s.rightToLeft;
      KvPdfSubText w;
      w.fontSize = s.size;
      t->words.push_back(w);
      view.push_back(t.get());
      owned.push_back(std::move(t));
    }
    layout = findPageColumns(view);
  }
  // The names in reading order.
  std::string order() const {
    std::string out;
    for (size_t i : columnReadingOrder(view, layout)) {
      out += (out.empty() ? "" : " ") + view[i]->text;
    }
    return out;
  }
  std::string notes() const {
    std::string out;
    for (size_t i = 0; i < view.size(); ++i) {
      if (layout.marginNote[i]) {
        out += (out.empty() ? "" : " ") + view[i]->text;
      }
    }
    return out;
  }
  std::vector<std::unique_ptr<KvPdfText>> owned;
  std::vector<const KvPdfText *> view;
  PageColumnLayout layout;
};

// Lines of a column from x0 to x1, one every 12 points from y, named prefix1, prefix2, ...;
// each `shortEvery`-th line ends a paragraph halfway.
std::vector<LineSpec> column(const char *prefix, double x0, double x1, double y, int count,
                             std::vector<std::string> *names, bool rightToLeft = false) {
  std::vector<LineSpec> out;
  for (int k = 0; k < count; ++k) {
    names->push_back(prefix + std::to_string(k + 1));
    out.push_back({nullptr, x0, k % 4 == 3 ? (x0 + x1) / 2 : x1, y + 12 * k, rightToLeft});
  }
  return out;
}

// A page in the given order of parts (page order: baseline, then left edge).
std::vector<LineSpec> sorted(std::vector<LineSpec> lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const LineSpec &a, const LineSpec &b) {
    return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
  });
  return lines;
}

// Names the unnamed lines from `names`, in the order they were made.
struct Builder {
  std::vector<std::string> names;
  std::vector<LineSpec> lines;
  void add(const std::vector<LineSpec> &more) {
    const size_t first = lines.size();
    lines.insert(lines.end(), more.begin(), more.end());
    for (size_t i = first; i < lines.size(); ++i) {
      if (!lines[i].name) {
        lines[i].name = names[i].c_str();
      }
    }
  }
  void add(const LineSpec &one) {
    names.push_back(one.name);
    add(std::vector<LineSpec>{one});
  }
};

TEST(PageColumns, SectionsReadAColumnAfterTheOther) {
  struct Case {
    const char *what;
    std::function<void(Builder &)> build;
    const char *order;
    size_t sections;
  };
  const Case cases[] = {
      {"two columns under a line across and over another",
       [](Builder &b) {
         b.add({"top", 72, 540, 80});
         b.add(column("L", 72, 300, 100, 6, &b.names));
         b.add(column("R", 312, 540, 100, 6, &b.names));
         b.add({"end", 72, 540, 190});
       },
       "top L1 L2 L3 L4 L5 L6 R1 R2 R3 R4 R5 R6 end", 1},
      {"columns whose lines stand half a line apart",
       [](Builder &b) {
         b.add(column("L", 72, 300, 100, 6, &b.names));
         b.add(column("R", 312, 540, 106, 6, &b.names));
       },
       "L1 L2 L3 L4 L5 L6 R1 R2 R3 R4 R5 R6", 1},
      {"a line of a column parted at a wide space",
       [](Builder &b) {
         b.add(column("L", 72, 300, 100, 3, &b.names));
         b.add({"Lx", 72, 150, 136});
         b.add({"Ly", 180, 300, 136});
         b.add(column("R", 312, 540, 100, 5, &b.names));
       },
       "L1 L2 L3 Lx Ly R1 R2 R3 R4 R5", 1},
      {"the left column running on below the right",
       [](Builder &b) {
         b.add(column("L", 72, 300, 100, 8, &b.names));
         b.add(column("R", 312, 540, 100, 4, &b.names));
         b.add({"end", 72, 540, 220});
       },
       "L1 L2 L3 L4 L5 L6 L7 L8 R1 R2 R3 R4 end", 1},
      {"a short line after a gap under the columns",
       [](Builder &b) {
         b.add(column("L", 72, 300, 100, 5, &b.names));
         b.add(column("R", 312, 540, 100, 5, &b.names));
         b.add({"signed", 72, 150, 190});
       },
       "L1 L2 L3 L4 L5 R1 R2 R3 R4 R5 signed", 1},
      {"the right column's first line short",
       [](Builder &b) {
         b.add({"Rshort", 312, 380, 100});
         b.add(column("L", 72, 300, 100, 6, &b.names));
         b.add(column("R", 312, 540, 124, 4, &b.names));
       },
       "L1 L2 L3 L4 L5 L6 Rshort R1 R2 R3 R4", 1},
      {"right to left: the right column first",
       [](Builder &b) {
         b.add(column("L", 72, 300, 100, 5, &b.names, true));
         b.add(column("R", 312, 540, 100, 5, &b.names, true));
       },
       "R1 R2 R3 R4 R5 L1 L2 L3 L4 L5", 1},
      {"a table of labels and figures",
       [](Builder &b) {
         b.add(column("name", 72, 110, 100, 6, &b.names));
         b.add(column("value", 200, 240, 100, 6, &b.names));
       },
       "name1 value1 name2 value2 name3 value3 name4 value4 name5 value5 name6 value6", 0},
      {"a hole in the middle of a paragraph",
       [](Builder &b) {
         b.add({"p1", 72, 540, 100});
         b.add({"p2", 72, 540, 112});
         b.add(column("L", 72, 280, 124, 3, &b.names));
         b.add(column("R", 330, 540, 124, 3, &b.names));
         b.add({"p3", 72, 540, 160});
         b.add({"p4", 72, 540, 172});
       },
       "p1 p2 L1 R1 L2 R2 L3 R3 p3 p4", 0},
      {"lines side by side only twice",
       [](Builder &b) {
         b.add(column("L", 72, 300, 100, 2, &b.names));
         b.add(column("R", 312, 540, 100, 2, &b.names));
         b.add({"end", 72, 540, 130});
       },
       "L1 R1 L2 R2 end", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Builder b;
    b.names.reserve(64);
    c.build(b);
    Page page(sorted(b.lines));
    EXPECT_EQ(page.layout.sections.size(), c.sections);
    EXPECT_EQ(page.order(), c.order);
    EXPECT_EQ(page.notes(), "");
  }
}

TEST(PageColumns, SectionBoundsAndDirection) {
  Builder b;
  b.names.reserve(32);
  b.add(column("L", 72, 300, 100, 5, &b.names, true));
  b.add(column("R", 312, 540, 100, 5, &b.names, true));
  Page page(sorted(b.lines));
  ASSERT_EQ(page.layout.sections.size(), 1u);
  const PageColumnSection &s = page.layout.sections[0];
  EXPECT_EQ(s.left, (std::vector<double>{72, 312}));
  EXPECT_EQ(s.right, (std::vector<double>{300, 540}));
  EXPECT_TRUE(s.rightToLeft);
  for (size_t i = 0; i < page.view.size(); ++i) {
    EXPECT_EQ(page.layout.section[i], 0);
    EXPECT_EQ(page.layout.column[i], page.view[i]->text[0] == 'L' ? 0 : 1);
  }
}

// A note in the margin, beside a paragraph whose lines end 7 points before it, in a smaller
// size; a second note of two lines. The margin's notes are narrow: a column as wide as the
// paragraph beside a paragraph is none (the sections' cases above), and so are lines of a
// margin narrower than three ems on the whole (a listing's numbers).
TEST(PageColumns, NotesInTheMargin) {
  Builder b;
  b.names.reserve(32);
  b.add(column("P", 72, 360, 100, 8, &b.names));
  b.add({"note1", 367, 440, 112, false, 9});
  b.add({"note2a", 367, 446, 172, false, 9});
  b.add({"note2b", 367, 390, 183, false, 9});
  Page page(sorted(b.lines));
  EXPECT_EQ(page.notes(), "note1 note2a note2b");
  EXPECT_TRUE(page.layout.sections.empty());
  // Text beyond it, or a line reaching into the gap before it, makes it none.
  Builder beyond;
  beyond.names.reserve(32);
  beyond.add(column("P", 72, 360, 100, 8, &beyond.names));
  beyond.add({"note1", 367, 440, 112, false, 9});
  beyond.add({"more", 450, 612, 112, false, 9});
  EXPECT_EQ(Page(sorted(beyond.lines)).notes(), "");
  Builder reaching;
  reaching.names.reserve(32);
  reaching.add(column("P", 72, 360, 100, 8, &reaching.names));
  reaching.add({"note1", 367, 440, 112, false, 9});
  reaching.add({"long", 72, 366, 124});
  EXPECT_EQ(Page(sorted(reaching.lines)).notes(), "");
  // The numbers of a listing's lines, in the left margin, are none.
  Builder numbered;
  numbered.names.reserve(32);
  numbered.add(column("P", 72, 360, 100, 8, &numbered.names));
  numbered.add(column("n", 50, 60, 100, 8, &numbered.names));
  EXPECT_EQ(Page(sorted(numbered.lines)).notes(), "");
}

TEST(PageColumns, TextsThatStandInNoColumn) {
  Builder b;
  b.names.reserve(32);
  b.add(column("L", 72, 300, 100, 5, &b.names));
  b.add(column("R", 312, 540, 100, 5, &b.names));
  Page plain(sorted(b.lines));
  ASSERT_EQ(plain.layout.sections.size(), 1u);
  // Vertical writing, boxes that are not numbers: in no section, read where they stand.
  std::vector<LineSpec> lines = sorted(b.lines);
  lines.push_back({"nan", std::nan(""), 300, 300});
  Page page(lines);
  EXPECT_EQ(page.layout.section.back(), -1);
  EXPECT_EQ(page.order(), "L1 L2 L3 L4 L5 R1 R2 R3 R4 R5 nan");
  EXPECT_EQ(Page({}).order(), "");
}

} // namespace
