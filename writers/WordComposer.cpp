#include "writers/WordComposer.h"

#include "base/Utf8Codec.h"
#include "model/ColumnBands.h"
#include "model/PageColumns.h"
#include "writers/RtfWriter.h"
#include "writers/WebLink.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace {

constexpr double kPointsPerCm = 28.346;
// A band holds at most this many boxes.
constexpr size_t kMaxBandBoxes = 61;
// No gap is taken as longer than the largest page: at most 1,440 blank lines of 10 points.
constexpr double kMaxGap = 14400;
// Link action kind of a URI link.
constexpr int kUriLinkAction = 3;

// A font size in points as the nearest half-point count of a run (9.96 points: 20, not 19).
int nearestHalfPoints(double points) {
  return truncateToInt(std::floor(points * 2 + 0.5));
}

// One text of a band, matched back to its text by (x0, y0).
struct ColumnBandBox {
  double x0, x1, y0, y1;
  double baseline;
};

// Column bounds of one band.
struct ColumnSet {
  int count = 0;
  double left[kKvPdfMaxColumns] = {};
  double right[kKvPdfMaxColumns] = {};
};

ColumnBandBox boxOf(const KvPdfText *t) { return {t->xMin, t->xMax, t->yMin, t->yMax, t->baseline}; }

// Tall narrow or vertical text. A ratio that is NaN or infinite is not narrow; a box with a
// coordinate that is not finite cannot be placed in a column and counts as narrow.
bool isNarrow(const KvPdfText *t) {
  if (!std::isfinite(t->xMin) || !std::isfinite(t->xMax) || !std::isfinite(t->yMin) ||
      !std::isfinite(t->yMax)) {
    return true;
  }
  double ratio = (t->xMax - t->xMin) / (t->yMax - t->yMin);
  return std::isfinite(ratio) && ratio < 0.5;
}

// A text placed apart from the flow, as a positioned frame per word: tall narrow text, or a
// line holding a word that is turned or slanted (its box says nothing of the lines it would take
// in the flow).
bool standsApart(const KvPdfText *t) {
  return isNarrow(t) || std::any_of(t->words.begin(), t->words.end(),
                                    [](const KvPdfSubText &w) { return !w.horizontal; });
}

// A line at an angle other than a quarter turn: its box is its own, upright about its middle.
bool atAnAngle(const KvPdfText *t) {
  const double a = std::fabs(t->angle);
  return a != 0 && a != 90 && a != 180 && std::isfinite(a) && !standsApart(t);
}

// Whether the boxes of the two texts overlap by more than half the lower one's height across
// and a quarter of it down (boxes that touch do not).
bool boxesOverlap(const KvPdfText *a, const KvPdfText *b) {
  const double across = std::min(a->xMax, b->xMax) - std::max(a->xMin, b->xMin);
  const double down = std::min(a->yMax, b->yMax) - std::max(a->yMin, b->yMin);
  const double height = std::min(a->yMax - a->yMin, b->yMax - b->yMin);
  return across > 0.5 * height && down > 0.25 * height;
}

// Marks the lines at an angle of each group of at least kCrowdedLines whose boxes overlap one
// another, one to the next (a chart's axis labels): in the flow each would take a line of its
// own that the page does not have. Past kMaxAngledLinesCompared lines at an angle on a page,
// all are marked.
constexpr size_t kCrowdedLines = 5;
constexpr size_t kMaxAngledLinesCompared = 2000;
void markCrowdedLines(const std::vector<KvPdfText *> &texts) {
  std::vector<KvPdfText *> angled;
  for (KvPdfText *t : texts) {
    t->crowdedAtAngle = false;
    if (atAnAngle(t)) {
      angled.push_back(t);
    }
  }
  const size_t n = angled.size();
  if (n > kMaxAngledLinesCompared) {
    for (KvPdfText *t : angled) {
      t->crowdedAtAngle = true;
    }
    return;
  }
  std::vector<size_t> parent(n);
  for (size_t i = 0; i < n; ++i) {
    parent[i] = i;
  }
  auto root = [&parent](size_t i) {
    while (parent[i] != i) {
      i = parent[i] = parent[parent[i]];
    }
    return i;
  };
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (boxesOverlap(angled[i], angled[j])) {
        parent[root(j)] = root(i);
      }
    }
  }
  std::vector<size_t> size(n, 0);
  for (size_t i = 0; i < n; ++i) {
    ++size[root(i)];
  }
  for (size_t i = 0; i < n; ++i) {
    angled[i]->crowdedAtAngle = size[root(i)] >= kCrowdedLines;
  }
}

bool isBoxOf(const ColumnBandBox &box, const KvPdfText *t) {
  return t->xMin == box.x0 && t->yMin == box.y0;
}

// The text joins the band when its top or bottom lies within a box's vertical extent.
bool joinsBand(const std::vector<ColumnBandBox> &band, const KvPdfText *t) {
  for (const ColumnBandBox &b : band) {
    if ((t->yMin >= b.y0 && t->yMin <= b.y1) || (t->yMax >= b.y0 && t->yMax <= b.y1)) {
      return true;
    }
  }
  return false;
}

// The first text from position start on whose (xMin, yMin) is the box's.
KvPdfText *matchText(const std::vector<KvPdfText *> &texts, size_t start,
                     const ColumnBandBox &box) {
  for (size_t i = start; i < texts.size(); ++i) {
    if (isBoxOf(box, texts[i])) {
      return texts[i];
    }
  }
  return nullptr;
}

// The first of n columns that holds the text's xMin, else the first that holds its xMax; -1
// for none.
int findColumn(const double *left, const double *right, int n, const KvPdfText *t) {
  for (double x : {t->xMin, t->xMax}) {
    for (int k = 0; k < n; ++k) {
      if (left[k] <= x && x <= right[k]) {
        return k;
      }
    }
  }
  return -1;
}

// Columns of a band whose boxes are in x0 order: a right edge closes a column unless a remaining
// box straddles it. Boxes of columns past the last one a grid can hold are marked in overflow.
ColumnSet bandColumns(const std::vector<ColumnBandBox> &boxes, std::vector<bool> &overflow) {
  std::set<double> rightEdges;
  for (const ColumnBandBox &b : boxes) {
    rightEdges.insert(b.x1);
  }
  ColumnSet g;
  std::vector<bool> removed(boxes.size(), false);
  overflow.assign(boxes.size(), false);
  for (double x : rightEdges) {
    bool straddled = false;
    for (size_t i = 0; i < boxes.size() && !straddled; ++i) {
      straddled = !removed[i] && boxes[i].x0 < x && x < boxes[i].x1;
    }
    if (straddled) {
      continue;
    }
    bool first = true;
    double left = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (removed[i] || boxes[i].x1 > x) {
        continue;
      }
      removed[i] = true;
      overflow[i] = g.count == kKvPdfMaxColumns;
      left = first ? boxes[i].x0 : std::min(left, boxes[i].x0);
      first = false;
    }
    if (g.count < kKvPdfMaxColumns) {
      g.left[g.count] = left;
      g.right[g.count] = x;
      ++g.count;
    }
  }
  return g;
}

// Whether the band's columns g continue the page's last grid last.
bool joinsGrid(const ColumnSet &g, const KvPdfColumnGrid &last) {
  int n = g.count;
  for (int k = 1; k < n; ++k) {
    if (k < last.columnCount && !(g.right[k - 1] < last.left[k])) {
      return false;
    }
    if (!(last.right[k - 1] < g.left[k])) {
      return false;
    }
  }
  for (int k = 0; k < n; ++k) {
    if (!(last.left[k] <= g.right[k] && g.left[k] <= last.right[k])) {
      return false;
    }
  }
  return true;
}

// A band of one box: a one-column grid of its own.
void makeSingleGrid(KvPdfPage &page, KvPdfText *t, ColumnSet &current) {
  t->inGrid = true;
  t->placed = true;
  t->gridColumn = 0;
  t->gridIndex = ++page.gridCount;
  page.columnLeft[0] = t->xMin;
  page.columnRight[0] = t->xMax;
  KvPdfColumnGrid grid;
  grid.columnCount = 1;
  grid.left[0] = t->xMin;
  grid.right[0] = t->xMax;
  page.grids.push_back(grid);
  current = ColumnSet();
  current.count = 1;
  current.left[0] = t->xMin;
  current.right[0] = t->xMax;
}

// A band of two or more boxes: its columns either join the last grid or make a new one.
void placeBand(KvPdfPage &page, size_t start, std::vector<ColumnBandBox> boxes,
               bool hasPreviousBand, ColumnSet &current) {
  std::stable_sort(boxes.begin(), boxes.end(),
                   [](const ColumnBandBox &a, const ColumnBandBox &b) { return a.x0 < b.x0; });
  std::vector<KvPdfText *> owners;
  for (const ColumnBandBox &box : boxes) {
    KvPdfText *t = matchText(page.texts, start, box);
    if (t) {
      t->placed = true;
    }
    owners.push_back(t);
  }
  std::vector<bool> overflow;
  ColumnSet g = bandColumns(boxes, overflow);
  int n = g.count;
  KvPdfColumnGrid *last = page.grids.empty() ? nullptr : &page.grids.back();
  bool join = last && n == current.count && hasPreviousBand && joinsGrid(g, *last);
  bool created = false;
  for (size_t i = 0; i < boxes.size(); ++i) {
    KvPdfText *t = owners[i];
    if (!t) {
      continue;
    }
    if (overflow[i]) {
      t->outsideGrid = true;
      continue;
    }
    int kg = findColumn(g.left, g.right, n, t);
    int column;
    double left, right;
    if (join) {
      int kl = findColumn(last->left, last->right, n, t);
      if (kg >= 0 && kl >= 0) {
        column = kg;
        left = std::min(last->left[kl], g.left[kg]);
        right = std::max(last->right[kl], g.right[kg]);
      } else if (kl >= 0) {
        column = kl;
        left = last->left[kl];
        right = last->right[kl];
      } else if (kg >= 0) {
        column = kg;
        left = g.left[kg];
        right = g.right[kg];
      } else {
        t->outsideGrid = true;
        continue;
      }
      last->left[column] = left;
      last->right[column] = right;
    } else {
      if (kg < 0) {
        t->outsideGrid = true;
        continue;
      }
      column = kg;
      left = g.left[kg];
      right = g.right[kg];
      t->inGrid = true;
      if (!created) {
        // Every column of the band has its bounds, also one in which no text is found (its
        // text lay on the previous column's right edge): its section width stays right.
        ++page.gridCount;
        KvPdfColumnGrid grid;
        grid.columnCount = n;
        std::copy(g.left, g.left + n, grid.left);
        std::copy(g.right, g.right + n, grid.right);
        page.grids.push_back(grid);
        created = true;
      }
      page.grids.back().left[column] = left;
      page.grids.back().right[column] = right;
    }
    page.columnLeft[column] = left;
    page.columnRight[column] = right;
    t->gridColumn = column;
    t->gridIndex = page.gridCount;
  }
  current = g;
}

// A section of columns of running text: one grid, its columns in reading order, each text in
// its column. A piece of a line that follows another in its column on the same baseline (a line
// parted at a wide space) goes on in that line's paragraph.
void makeSectionGrid(KvPdfPage &page, const PageColumnLayout &layout, int number) {
  const PageColumnSection &section = layout.sections[static_cast<size_t>(number)];
  const int n = static_cast<int>(section.left.size());
  KvPdfColumnGrid grid;
  grid.columnCount = n;
  grid.rightToLeft = section.rightToLeft;
  for (int k = 0; k < n; ++k) {
    const size_t c = static_cast<size_t>(section.rightToLeft ? n - 1 - k : k);
    grid.left[k] = section.left[c];
    grid.right[k] = section.right[c];
  }
  page.grids.push_back(grid);
  const int index = ++page.gridCount;
  std::vector<const KvPdfText *> lastOfColumn(static_cast<size_t>(n), nullptr);
  for (size_t i = 0; i < page.texts.size(); ++i) {
    if (layout.section[i] != number) {
      continue;
    }
    KvPdfText *t = page.texts[i];
    const int c = layout.column[i];
    t->gridIndex = index;
    t->gridColumn = section.rightToLeft ? n - 1 - c : c;
    t->inGrid = true;
    const KvPdfText *before = lastOfColumn[static_cast<size_t>(c)];
    t->placed = !(before && std::fabs(t->baseline - before->baseline) < 0.5 * (t->yMax - t->yMin) &&
                  t->xMin >= before->xMax);
    lastOfColumn[static_cast<size_t>(c)] = t;
  }
}

} // namespace

namespace {

// Scripts of Chinese, Japanese and Korean text, with the character set a font table names for
// each and the font a run of the script takes when its PDF font is no family of such text.
enum class CjkScript { kNone, kChinese, kJapanese, kKorean };

struct CjkScriptFont {
  CjkScript script;
  int charset;
  const char *font;
};

const CjkScriptFont kCjkScriptFonts[] = {{CjkScript::kChinese, 134, "SimSun"},
                                         {CjkScript::kJapanese, 128, "MS Mincho"},
                                         {CjkScript::kKorean, 129, "Malgun Gothic"}};

bool isKana(wchar_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
         (c >= 0xFF65 && c <= 0xFF9F);
}

bool isHangul(wchar_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
         (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF);
}

// Han ideographs with their radicals, strokes and compatibility forms, and the punctuation,
// symbols and full-width forms of CJK text.
bool isHan(wchar_t c) {
  return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x303F) ||
         (c >= 0x31C0 && c <= 0x31EF) || (c >= 0x3200 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF64) || (c >= 0xFFE0 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

// The script of the text's CJK characters: Japanese when it holds kana, else Korean when it
// holds Hangul, else Chinese when it holds Han characters.
CjkScript cjkScriptOf(std::wstring_view text) {
  bool han = false, kana = false, hangul = false;
  for (wchar_t c : text) {
    kana = kana || isKana(c);
    hangul = hangul || isHangul(c);
    han = han || isHan(c);
  }
  return kana ? CjkScript::kJapanese
         : hangul ? CjkScript::kKorean
         : han ? CjkScript::kChinese
               : CjkScript::kNone;
}

// Lower-case parts of the names of Chinese, Japanese and Korean font families.
const struct {
  const char *key;
  CjkScript script;
} kCjkFamilyKeys[] = {
    {"simsun", CjkScript::kChinese},   {"simhei", CjkScript::kChinese},
    {"simkai", CjkScript::kChinese},   {"fangsong", CjkScript::kChinese},
    {"kaiti", CjkScript::kChinese},    {"yahei", CjkScript::kChinese},
    {"stsong", CjkScript::kChinese},   {"stheiti", CjkScript::kChinese},
    {"mingliu", CjkScript::kChinese},  {"songti", CjkScript::kChinese},
    {"mincho", CjkScript::kJapanese},  {"ms gothic", CjkScript::kJapanese},
    {"ms pgothic", CjkScript::kJapanese}, {"meiryo", CjkScript::kJapanese},
    {"heisei", CjkScript::kJapanese},  {"hiragino", CjkScript::kJapanese},
    {"kozuka", CjkScript::kJapanese},  {"malgun", CjkScript::kKorean},
    {"batang", CjkScript::kKorean},    {"gulim", CjkScript::kKorean},
    {"dotum", CjkScript::kKorean},     {"gungsuh", CjkScript::kKorean},
    {"myeongjo", CjkScript::kKorean},  {"hygothic", CjkScript::kKorean},
};

// The script of a Chinese, Japanese or Korean font family by its name (a name written in
// those scripts counts by its characters); kNone for any other font.
CjkScript cjkFamilyScript(const std::string &name) {
  std::string lower = name;
  for (char &c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const auto &k : kCjkFamilyKeys) {
    if (lower.find(k.key) != std::string::npos) {
      return k.script;
    }
  }
  return cjkScriptOf(utf8ToWide(name));
}

const CjkScriptFont &scriptFont(CjkScript script) {
  for (const CjkScriptFont &f : kCjkScriptFonts) {
    if (f.script == script) {
      return f;
    }
  }
  return kCjkScriptFonts[0];
}

// A run's font and, for a run of CJK text, its East Asian font (-1 for none).
struct RunFont {
  int font = 0;
  int eastAsian = -1;
};

// The font table of a Word document: the model's fonts in set order, a CJK family among them
// with its character set, then the fonts of the CJK scripts the document's text needs that
// the model does not hold. Every number it gives out is one of its entries.
class WordFontTable {
public:
  explicit WordFontTable(const KvPdf &model) {
    for (const std::string &name : model.fontNames) {
      add(name, cjkFamilyScript(name));
    }
    bool needed[3] = {false, false, false};
    for (const KvPdfPage *page : model.pages) {
      if (!page) {
        continue;
      }
      for (const auto *list : {&page->texts, &page->tableTexts, &page->freeTexts}) {
        for (const KvPdfText *t : *list) {
          for (const KvPdfSubText &w : t->words) {
            const CjkScript script = cjkScriptOf(w.wideText);
            if (script != CjkScript::kNone && cjkFamilyScript(w.fontName) == CjkScript::kNone) {
              needed[static_cast<int>(script) - 1] = true;
            }
          }
        }
      }
    }
    for (const CjkScriptFont &f : kCjkScriptFonts) {
      if (needed[static_cast<int>(f.script) - 1] && indexOf(f.font) < 0) {
        add(f.font, f.script);
      }
    }
  }

  // The entries, each followed by ";".
  const std::string &list() const { return list_; }
  // The East Asian font of the style sheet: the first CJK font of the table, else 0.
  int eastAsianDefault() const { return firstCjk_ < 0 ? 0 : firstCjk_; }

  RunFont fontOf(const KvPdfSubText &w) const {
    RunFont r;
    const int own = indexOf(w.fontName);
    r.font = own < 0 ? 0 : own;
    const CjkScript script = cjkScriptOf(w.wideText);
    if (script == CjkScript::kNone) {
      return r;
    }
    const int cjk = cjkFamilyScript(w.fontName) != CjkScript::kNone && own >= 0
                        ? own
                        : indexOf(scriptFont(script).font);
    if (cjk >= 0) {
      r.font = r.eastAsian = cjk;
    }
    return r;
  }

private:
  int indexOf(const std::string &name) const {
    auto it = index_.find(name);
    return it == index_.end() ? -1 : it->second;
  }

  void add(const std::string &name, CjkScript script) {
    const int n = static_cast<int>(index_.size());
    index_.emplace(name, n);
    if (script != CjkScript::kNone) {
      list_ += "\\fnil\\fcharset" + std::to_string(scriptFont(script).charset) + " ";
      if (firstCjk_ < 0) {
        firstCjk_ = n;
      }
    }
    list_ += name;
    list_ += ';';
  }

  std::map<std::string, int, std::less<>> index_;
  std::string list_;
  int firstCjk_ = -1;
};

} // namespace

std::string buildFontList(const KvPdf &model) {
  return WordFontTable(model).list();
}

std::string buildColorTable(const KvPdf &model) {
  std::string table;
  for (int c : model.colors) {
    appendNumber(table += "\\red", c & 255);
    appendNumber(table += "\\green", (c >> 8) & 255);
    appendNumber(table += "\\blue", (c >> 16) & 255);
    table += ';';
  }
  table += "\\red0\\green0\\blue255;";
  return table;
}

void analyseColumnGrids(KvPdfPage &page) {
  std::vector<KvPdfText *> &texts = page.texts;
  markCrowdedLines(texts);
  // Sections of columns of running text are read a column to its end, then the next; notes in
  // the margin stand apart. The other texts make bands of lines.
  const PageColumnLayout layout =
      findPageColumns(std::vector<const KvPdfText *>(texts.begin(), texts.end()));
  std::vector<char> sectionMade(layout.sections.size(), 0);
  auto inSection = [&layout](size_t i) {
    const int s = layout.section[i];
    return s >= 0 && layout.sections[static_cast<size_t>(s)].left.size() <=
                         static_cast<size_t>(kKvPdfMaxColumns);
  };
  std::vector<ColumnBandBox> previousBand;
  ColumnSet current;
  for (size_t i = 0; i < texts.size(); ++i) {
    KvPdfText *s = texts[i];
    if (layout.marginNote[i] && !standsApart(s)) {
      s->marginNote = true;
      s->outsideGrid = true;
      continue;
    }
    if (inSection(i)) {
      const size_t number = static_cast<size_t>(layout.section[i]);
      if (!sectionMade[number]) {
        sectionMade[number] = 1;
        makeSectionGrid(page, layout, static_cast<int>(number));
        // No band goes on in a section's grid.
        previousBand.clear();
        current = ColumnSet();
      }
      continue;
    }
    bool inPrevious = std::any_of(previousBand.begin(), previousBand.end(),
                                  [s](const ColumnBandBox &b) { return isBoxOf(b, s); });
    if (inPrevious) {
      continue;
    }
    if (standsApart(s) || s->crowdedAtAngle) {
      s->outsideGrid = true;
      continue;
    }
    std::vector<ColumnBandBox> band{boxOf(s)};
    for (size_t j = i + 1; j < texts.size() && band.size() < kMaxBandBoxes; ++j) {
      KvPdfText *t = texts[j];
      if (inSection(j) || layout.marginNote[j]) {
        continue;
      }
      if (standsApart(t) || t->crowdedAtAngle) {
        t->outsideGrid = true;
        continue;
      }
      if (!joinsBand(band, t)) {
        break;
      }
      band.push_back(boxOf(t));
    }
    if (band.size() == 1) {
      makeSingleGrid(page, s, current);
    } else {
      placeBand(page, i, band, !previousBand.empty(), current);
    }
    previousBand = std::move(band);
  }

  // A text left without a grid (it shares its box corner with another) is kept as a free text.
  for (KvPdfText *t : texts) {
    if (t->gridIndex < 1 || t->gridIndex > static_cast<int>(page.grids.size())) {
      t->outsideGrid = true;
    }
  }
  for (size_t i = texts.size(); i-- > 0;) {
    if (texts[i]->outsideGrid) {
      page.freeTexts.push_back(texts[i]);
      texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  std::stable_sort(texts.begin(), texts.end(), [](const KvPdfText *a, const KvPdfText *b) {
    return a->gridIndex != b->gridIndex ? a->gridIndex < b->gridIndex
                                        : a->gridColumn < b->gridColumn;
  });

  int previousColumn = 0;
  int previousGrid = 0;
  for (KvPdfText *t : texts) {
    KvPdfColumnGrid &grid = page.grids[t->gridIndex - 1];
    if (grid.columnCount >= 2 && t->gridColumn > previousColumn) {
      t->columnBreak = true;
    }
    grid.minX = t->gridIndex != previousGrid ? t->xMin : std::min(grid.minX, t->xMin);
    previousColumn = t->gridColumn;
    previousGrid = t->gridIndex;
  }

  // The gap above a grid is measured to the highest start of its columns.
  size_t start = 0;
  while (start < texts.size()) {
    size_t end = start;
    while (end < texts.size() && texts[end]->gridIndex == texts[start]->gridIndex) {
      ++end;
    }
    KvPdfText *firstOfColumn0 = nullptr;
    double top = 0;
    bool haveTop = false;
    for (size_t i = start; i < end; ++i) {
      bool firstOfColumn = i == start || texts[i]->gridColumn != texts[i - 1]->gridColumn;
      if (!firstOfColumn) {
        continue;
      }
      if (texts[i]->gridColumn == 0 && !firstOfColumn0) {
        firstOfColumn0 = texts[i];
      }
      top = haveTop ? std::min(top, texts[i]->yMin) : texts[i]->yMin;
      haveTop = true;
    }
    if (firstOfColumn0) {
      firstOfColumn0->yMin = top;
    }
    start = end;
  }
}

namespace {

// Emission state of the whole document; the per-page parts are reset at each page.
class Emitter {
public:
  Emitter(const KvPdf &model, RtfDocument &document, const WordFontTable &fonts)
      : model_(model), doc_(document), fonts_(fonts) {}

  void emitPage(const KvPdfPage &page, bool firstPage);

private:
  void emitText(const KvPdfPage &page, RtfParagraph &paragraph, const KvPdfText &t);
  // Texts apart from the flow, each a paragraph in a frame where it stands on the page, in the
  // order given: columns of vertical writing, their text flowing down and their lines right to
  // left, and notes in the margin.
  void emitFramedTexts(const KvPdfPage &page, RtfParagraph &paragraph,
                       const std::vector<const KvPdfText *> &texts);
  // The part of a gap above a text of the given line height that the page has room for: the
  // gap never carries the flow past the page's bottom, less the lines still to come below the
  // text (stillToCome_).
  double roomForGap(double gap, double lineHeight) const;
  // The section break before a text of the grid, or "" when the grid needs none.
  std::string sectionBreak(const KvPdfPage &page, const KvPdfColumnGrid &grid);
  // Runs of the words; returns the first run, or null for a text without words.
  RtfRun *addWords(const KvPdfPage &page, RtfParagraph &paragraph, const KvPdfText &t,
                   double spacing, float indent, bool newParagraph, bool columnBreak,
                   bool inTable);
  void emitTable(const KvPdfPage &page, const KvPdfTable &table);
  void emitCell(const KvPdfPage &page, RtfTableCell &cell, const KvPdfTableCell &c);
  std::string sectionPrefix(const KvPdfPage &page, const KvPdfColumnGrid &grid) const;

  const KvPdf &model_;
  RtfDocument &doc_;
  const WordFontTable &fonts_;
  const KvPdfText *previous_ = nullptr; // kept across pages
  RtfRun *first_ = nullptr;             // F
  double bottom_ = 0;                   // D
  int sections_ = 0;
  std::string pendingPrefix_; // a section break whose grid's first text had no words
  // The page's flow as a reader lays it out, in points from the page top: the top of the
  // current section, the bottom of its finished columns, the position in its current column;
  // and the section's column count.
  double pageHeight_ = 0;
  double sectionTop_ = 0, sectionBottom_ = 0, flowY_ = 0;
  int sectionColumns_ = 1;
  double stillToCome_ = 0;
  int paperWidth_ = 0, paperHeight_ = 0;
  std::string pageSize_; // restated by every section of a page not of page 1's size
};

float toCm(double points) { return static_cast<float>(points / kPointsPerCm); }

// Appends the control word with a length in points as whole twips (0 for a length below 0 or
// not finite).
void appendTwips(std::string &out, const char *word, double points) {
  const double twips = points * 20;
  int value = 0;
  if (std::isfinite(twips) && twips > 0) {
    value = twips < INT_MAX ? static_cast<int>(twips) : INT_MAX;
  }
  out += word;
  out += std::to_string(value);
}

// Page size in twips as the section words write it.
int pageTwips(double points) { return truncateSingleToInt(toCm(points) * 567.0f); }

// One empty paragraph: the flow of a page without flowing text (readers refuse a document
// without any paragraph, and the page's pictures and frames stand in it).
void addEmptyParagraph(RtfParagraph &p) {
  p.addBlankLine(-10 / kPointsPerCm, false);
  p.lastRun()->newParagraph = true;
}

// Blank lines of exactly 10 points while at least 20 points of the gap remain; returns the rest.
double addTenPointLines(RtfParagraph &p, double gap, bool inTable) {
  gap = std::min(gap, kMaxGap);
  while (gap >= 20) {
    p.addBlankLine(-10 / kPointsPerCm, inTable);
    gap -= 10;
  }
  return gap;
}

// Height in points of the blank lines among the paragraph's runs from position `from` on.
double blankLinesHeight(const RtfParagraph &p, size_t from) {
  double h = 0;
  for (size_t i = from; i < p.runs.size(); ++i) {
    if (p.runs[i]->blankLine) {
      h -= p.runs[i]->lineSpacing * kPointsPerCm;
    }
  }
  return h;
}

// Whether a run added now starts a paragraph of its own: nothing of the page's flow comes before
// it, or the run before it ended its paragraph.
bool atParagraphStart(const RtfParagraph &p) {
  const RtfRun *last = p.lastRun();
  return !last || last->blankLine || last->paragraphEnd;
}

// Blank lines for the gap above a paragraph; returns the rest r that goes into its line height.
double addGapLines(RtfParagraph &p, double gap, bool inTable) {
  if (!(gap >= 0)) {
    return 0;
  }
  gap = addTenPointLines(p, gap, inTable);
  if (gap >= 10) {
    p.addBlankLine(-gap / kPointsPerCm, inTable);
    return 0;
  }
  return gap;
}

} // namespace

double Emitter::roomForGap(double gap, double lineHeight) const {
  double room = pageHeight_ - flowY_ - lineHeight;
  // The lines still to come keep their room while they fit at all; a page whose lines alone
  // pass its bottom keeps its gaps down to the bottom.
  if (room >= stillToCome_) {
    room -= stillToCome_;
  }
  return std::min(gap, std::max(0.0, room));
}

namespace {

// A word set at most this part of the size of the word it stands beside counts as smaller: a
// browser sets its scripts at five sixths of their line's size, TeX at about seven tenths; a
// bullet a little smaller than its line and a little raised is none.
constexpr double kScriptSizeRatio = 0.85;
// A smaller word whose baseline stands at least this part of that size above or below the
// line's baseline, and no more than the whole size, is raised or lowered.
constexpr double kScriptShift = 0.1;
// Words within this part of the line's largest size of one baseline stand on it.
constexpr double kBaselineTolerance = 0.05;
// Beside a raised or lowered word, a gap narrower than this part of the larger of the two sizes
// is no word space (TeX leaves half a point after a script, a browser nothing).
constexpr double kScriptWordSpace = 0.15;

// How each word of a line is written: raised, lowered or on the baseline, and in which size.
struct WordPlacement {
  RtfScript script = RtfScript::kBaseline;
  double size = 0; // points
};

// The words of a line, placed against the line's baseline: the baseline under most characters
// of its largest words. A smaller word above or below it is raised or lowered, and takes the
// size of the word on the baseline it follows (else of the one it comes before), since readers
// shrink such a run themselves.
std::vector<WordPlacement> placeWords(const KvPdfText &t) {
  const std::vector<KvPdfSubText> &words = t.words;
  std::vector<WordPlacement> out(words.size());
  auto counts = [](const KvPdfSubText &w) {
    return w.horizontal && std::isfinite(w.fontSize) && std::isfinite(w.baseline);
  };
  double largest = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    out[i].size = words[i].fontSize;
    if (counts(words[i])) {
      largest = std::max(largest, std::fabs(words[i].fontSize));
    }
  }
  auto smaller = [](const KvPdfSubText &w, double size) {
    return std::fabs(w.fontSize) <= kScriptSizeRatio * size;
  };
  if (!(largest > 0) || std::none_of(words.begin(), words.end(), [&](const KvPdfSubText &w) {
        return counts(w) && smaller(w, largest);
      })) {
    return out;
  }
  // The largest words by baseline; the run of them within the tolerance of one another that
  // holds the most characters gives the line's baseline, at its word of the most characters.
  std::vector<const KvPdfSubText *> large;
  for (const KvPdfSubText &w : words) {
    if (counts(w) && !smaller(w, largest)) {
      large.push_back(&w);
    }
  }
  std::sort(large.begin(), large.end(), [](const KvPdfSubText *a, const KvPdfSubText *b) {
    return a->baseline < b->baseline;
  });
  const double tolerance = kBaselineTolerance * largest;
  size_t bestWeight = 0;
  const KvPdfSubText *reference = nullptr;
  size_t weight = 0;
  for (size_t first = 0, last = 0; last < large.size(); ++last) {
    weight += std::max<size_t>(1, large[last]->wideText.size());
    while (large[last]->baseline - large[first]->baseline > tolerance) {
      weight -= std::max<size_t>(1, large[first]->wideText.size());
      ++first;
    }
    if (weight > bestWeight) {
      bestWeight = weight;
      reference = large[first];
      for (size_t k = first; k <= last; ++k) {
        if (large[k]->wideText.size() > reference->wideText.size()) {
          reference = large[k];
        }
      }
    }
  }
  if (!reference) {
    return out;
  }
  const double baseline = reference->baseline;
  // An upright line has more of its words' boxes above the baseline than below it; upside
  // down, raised words stand lower on the page.
  const bool upright = baseline - reference->yMin >= reference->yMax - baseline;
  std::vector<bool> onBaseline(words.size(), false);
  for (size_t i = 0; i < words.size(); ++i) {
    onBaseline[i] = counts(words[i]) && std::fabs(words[i].baseline - baseline) <= tolerance;
  }
  // The word on the baseline before each word, else the one after it.
  std::vector<long> beside(words.size(), -1);
  long before = -1;
  for (size_t i = 0; i < words.size(); ++i) {
    beside[i] = before;
    if (onBaseline[i]) {
      before = static_cast<long>(i);
    }
  }
  long after = -1;
  for (size_t i = words.size(); i-- > 0;) {
    if (beside[i] < 0) {
      beside[i] = after;
    }
    if (onBaseline[i]) {
      after = static_cast<long>(i);
    }
  }
  for (size_t i = 0; i < words.size(); ++i) {
    const KvPdfSubText &w = words[i];
    if (onBaseline[i] || beside[i] < 0 || !counts(w)) {
      continue;
    }
    const double size = std::fabs(words[static_cast<size_t>(beside[i])].fontSize);
    const double rise = upright ? baseline - w.baseline : w.baseline - baseline;
    if (!smaller(w, size) || std::fabs(rise) < kScriptShift * size || std::fabs(rise) > size) {
      continue;
    }
    out[i].script = rise > 0 ? RtfScript::kRaised : RtfScript::kLowered;
    out[i].size = size;
  }
  return out;
}

// Whether a word space follows the word before the next one: none where the line has none (a
// change of font without a space), nor beside a raised or lowered word unless its gap is as wide
// as a word space.
bool spaceFollows(const KvPdfSubText &w, const WordPlacement &placement,
                  const KvPdfSubText *next, const WordPlacement *nextPlacement) {
  if (w.fontBreak) {
    return false;
  }
  if (!next || placement.script == nextPlacement->script) {
    return true;
  }
  const double gap = w.rightToLeft ? w.xMin - next->xMax : next->xMin - w.xMax;
  return !(gap < kScriptWordSpace * std::max(std::fabs(w.fontSize), std::fabs(next->fontSize)));
}

// For each text of the page's flow, in order, the height of the lines the flow still takes
// below it: those of the later texts of its own column, then the tallest column of each later
// grid. A text that starts no line of its own takes none.
std::vector<double> linesStillToCome(const KvPdfPage &page) {
  const std::vector<KvPdfText *> &texts = page.texts;
  std::vector<double> height(texts.size(), 0);
  for (size_t i = 0; i < texts.size(); ++i) {
    const double h = texts[i]->yMax - texts[i]->yMin;
    height[i] = texts[i]->placed && h > 0 ? h : 0;
  }
  // Walking back: the rest of the current column, and the grids after the current one.
  std::vector<double> out(texts.size(), 0);
  std::map<int, double> columnRest; // of the current grid, by column
  double laterGrids = 0;
  double gridHeight = 0; // tallest column of the current grid so far
  for (size_t i = texts.size(); i-- > 0;) {
    if (i + 1 < texts.size() && texts[i + 1]->gridIndex != texts[i]->gridIndex) {
      laterGrids += gridHeight;
      gridHeight = 0;
      columnRest.clear();
    }
    double &rest = columnRest[texts[i]->gridColumn];
    out[i] = rest + laterGrids;
    rest += height[i];
    gridHeight = std::max(gridHeight, rest);
  }
  return out;
}

} // namespace

std::string Emitter::sectionBreak(const KvPdfPage &page, const KvPdfColumnGrid &grid) {
  // A grid of one column after a section of one column goes on in that section: a break
  // between two sections of the same layout would only add the empty line it stands in.
  if (grid.columnCount < 2 && sectionColumns_ < 2) {
    return std::string();
  }
  sectionColumns_ = std::max(1, grid.columnCount);
  sectionBottom_ = std::max(sectionBottom_, flowY_);
  sectionTop_ = sectionBottom_;
  flowY_ = sectionTop_;
  return sectionPrefix(page, grid);
}

std::string Emitter::sectionPrefix(const KvPdfPage &page, const KvPdfColumnGrid &grid) const {
  std::string s = "\\sect\\sectd\\sbknone" + pageSize_;
  int n = grid.columnCount;
  if (n >= 2 && grid.rightToLeft) {
    // The columns from the right, each as wide as from its right edge to the next one's; the
    // section's right margin is the page's beside the first column, the last column reaches the
    // page's left edge.
    s += "\\rtlsect ";
    appendNumber(s += "\\cols", n);
    appendNumber(s += "\\margrsxn", truncateToInt((page.width - grid.right[0]) * 20));
    for (int k = 1; k <= n - 1; ++k) {
      appendNumber(s += "\\colno", k);
      appendNumber(s += "\\colw", truncateToInt((grid.right[k - 1] - grid.right[k]) * 20));
    }
    appendNumber(s += "\\colno", n);
    appendNumber(s += "\\colw", truncateToInt(grid.right[n - 1] * 20));
    return s;
  }
  s += " ";
  if (n >= 2) {
    appendNumber(s += "\\cols", n);
    appendNumber(s += "\\marglsxn", truncateToInt(grid.minX * 20));
    s += "\\colno1";
    appendNumber(s += "\\colw", truncateToInt((grid.left[1] - grid.minX) * 20));
    for (int k = 2; k <= n - 1; ++k) {
      appendNumber(s += "\\colno", k);
      appendNumber(s += "\\colw", truncateToInt((grid.left[k] - grid.left[k - 1]) * 20));
    }
    appendNumber(s += "\\colno", n);
    appendNumber(s += "\\colw", truncateToInt((page.width - grid.left[n - 1]) * 20));
  }
  return s;
}

RtfRun *Emitter::addWords(const KvPdfPage &page, RtfParagraph &paragraph, const KvPdfText &t,
                          double spacing, float indent, bool newParagraph, bool columnBreak,
                          bool inTable) {
  RtfRun *firstRun = nullptr;
  RtfRun *previous = nullptr; // this text's last run
  const std::vector<WordPlacement> placements = placeWords(t);
  // The word space after a raised or lowered word, written here: its spaces (a run drawn as
  // glyphs keeps its count).
  size_t spacesBefore = 0;
  // The web address a word links to, or null.
  auto urlOf = [&page](const KvPdfSubText &w) -> const std::string * {
    if (w.linkIndex < 0 || static_cast<size_t>(w.linkIndex) >= page.links.size()) {
      return nullptr;
    }
    const KvPdfLink &link = page.links[static_cast<size_t>(w.linkIndex)];
    return link.actionKind == kUriLinkAction && isHyperlinkTarget(link.uri) ? &link.uri
                                                                             : nullptr;
  };
  for (size_t i = 0; i < t.words.size(); ++i) {
    const KvPdfSubText &w = t.words[i];
    const WordPlacement &placement = placements[i];
    const bool last = i + 1 == t.words.size();
    const size_t spaces = static_cast<size_t>(std::max(w.spacesAfter, 1));
    const std::string *url = urlOf(w);
    // The space after a link's last word is no part of the link.
    const std::string *nextUrl = last ? nullptr : urlOf(t.words[i + 1]);
    const bool linkEnds = url && !(nextUrl && *nextUrl == *url);
    std::wstring text;
    text.reserve(spacesBefore + w.wideText.size() + spaces);
    text.append(spacesBefore, L' ');
    text += w.wideText;
    spacesBefore = 0;
    size_t spacesAfterLink = 0;
    if (spaceFollows(w, placement, last ? nullptr : &t.words[i + 1],
                     last ? nullptr : &placements[i + 1])) {
      // The space after a raised or lowered word stands on the baseline, before the next word.
      if (placement.script != RtfScript::kBaseline && !last &&
          placements[i + 1].script == RtfScript::kBaseline) {
        spacesBefore = spaces;
      } else if (linkEnds) {
        (last ? spacesAfterLink : spacesBefore) = spaces;
      } else {
        text.append(spaces, L' ');
      }
    }
    const RunFont font = fonts_.fontOf(w);
    const int fontIndex = font.font;
    const int halfPoints = nearestHalfPoints(placement.size);
    const int colorIndex = model_.colorIndex(w.color);
    // The words of one link in one format make one hyperlink.
    if (url && previous && previous->hyperlink && previous->url == *url &&
        previous->fontIndex == fontIndex && previous->halfPoints == halfPoints &&
        previous->bold == w.bold && previous->italic == w.italic &&
        previous->colorIndex == colorIndex && previous->rightToLeft == w.rightToLeft &&
        previous->script == placement.script) {
      previous->text += text;
    } else {
      paragraph.addRun(text, fontIndex, halfPoints, w.bold, w.italic, colorIndex, inTable,
                       false);
      RtfRun *run = paragraph.lastRun();
      run->script = placement.script;
      run->eastAsianFontIndex = font.eastAsian;
      run->lineSpacing = spacing;
      run->rightToLeftParagraph = t.rightToLeft;
      run->rightToLeft = w.rightToLeft;
      if (url) {
        run->hyperlink = true;
        run->url = *url;
      }
      if (!firstRun) {
        firstRun = run;
        run->leftIndent = indent;
        run->newParagraph = newParagraph;
        run->columnBreak = columnBreak;
      }
      previous = run;
    }
    if (spacesAfterLink > 0) {
      paragraph.addRun(std::wstring(spacesAfterLink, L' '), fontIndex, halfPoints, w.bold,
                       w.italic, colorIndex, inTable, false);
      RtfRun *run = paragraph.lastRun();
      run->lineSpacing = spacing;
      run->rightToLeftParagraph = t.rightToLeft;
      run->rightToLeft = w.rightToLeft;
      previous = run;
    }
  }
  return firstRun;
}

void Emitter::emitFramedTexts(const KvPdfPage &page, RtfParagraph &paragraph,
                              const std::vector<const KvPdfText *> &texts) {
  for (const KvPdfText *t : texts) {
    RtfRun *last = paragraph.lastRun();
    if (last && !last->blankLine) {
      last->paragraphEnd = true;
    }
    RtfRun *first = addWords(page, paragraph, *t, 0, 0, true, false, false);
    if (!first) {
      continue;
    }
    paragraph.lastRun()->paragraphEnd = true;
    const double size = std::fabs(t->words.front().fontSize);
    std::string words = "\\pvpg\\phpg";
    if (!t->verticalWriting) {
      // A note's line from where it starts, with an em of room for a reader's wider glyphs,
      // at least as high as its box.
      appendTwips(words, "\\posx", t->xMin);
      appendTwips(words, "\\posy", t->yMin);
      appendTwips(words, "\\absw", t->xMax - t->xMin + size);
      appendTwips(words, "\\absh", t->yMax - t->yMin);
      first->paragraphWords = words;
      continue;
    }
    // The frame keeps the column's right edge, where its first line stands; it is at least a
    // line and a half of the first word's size wide, and a glyph longer than the column, so that
    // a reader's line height and rounding do not push the last glyph to a line of its own.
    const double width = std::max(t->xMax - t->xMin, 1.5 * size);
    const double height = t->yMax - t->yMin + size;
    appendTwips(words, "\\posx", t->xMax - width);
    appendTwips(words, "\\posy", t->yMin);
    appendTwips(words, "\\absw", width);
    appendTwips(words, "\\absh-", height);
    words += "\\frmtxtbrl";
    first->paragraphWords = words;
  }
}

void Emitter::emitText(const KvPdfPage &page, RtfParagraph &paragraph, const KvPdfText &t) {
  const KvPdfColumnGrid &grid = page.grids[static_cast<size_t>(t.gridIndex - 1)];
  const size_t runsBefore = paragraph.runs.size();
  const double lineHeight = t.yMax - t.yMin;
  double spacing;
  float indent;
  double b; // B
  bool startsLine = true;
  if (!previous_) {
    double top = addTenPointLines(paragraph, roomForGap(t.yMin, lineHeight), false);
    if (top > 0) {
      paragraph.addBlankLine(-top / kPointsPerCm, false);
      top = 0;
    }
    double m = grid.rightToLeft ? grid.left[t.gridColumn] : grid.columnCount >= 2 ? grid.minX : 0;
    indent = std::max(0.0f, static_cast<float>((t.xMin - m) / kPointsPerCm));
    float h = static_cast<float>(lineHeight);
    spacing = static_cast<float>(-(top + h) / kPointsPerCm);
    b = t.yMax;
  } else {
    if (t.gridIndex == previous_->gridIndex) {
      b = std::max(t.yMax, bottom_);
      bottom_ = previous_->yMax;
    } else {
      b = t.yMax;
    }
    if (t.placed) {
      if (RtfRun *last = paragraph.lastRun()) {
        last->paragraphEnd = true;
      }
      double rest = addGapLines(paragraph, roomForGap(t.yMin - bottom_, lineHeight), false);
      double from = t.gridColumn > 0 || grid.rightToLeft ? grid.left[t.gridColumn]
                    : grid.columnCount >= 2              ? grid.minX
                                                         : 0;
      indent = static_cast<float>((t.xMin - from) / kPointsPerCm);
      spacing = -(rest + lineHeight) / kPointsPerCm;
    } else {
      spacing = first_ ? first_->lineSpacing : -(b - t.yMin) / kPointsPerCm;
      indent = 0;
      startsLine = false;
    }
  }
  // The blank lines above the text end the current column; a section break or a column break
  // on the text's first run follows them.
  flowY_ += blankLinesHeight(paragraph, runsBefore);
  const bool breakStandsAlone = atParagraphStart(paragraph);
  RtfRun *firstRun = addWords(page, paragraph, t, spacing, indent, true, t.columnBreak, false);
  std::string prefix;
  if (t.inGrid && t.gridIndex > sections_) {
    prefix = sectionBreak(page, grid);
    ++sections_;
  } else if (t.columnBreak && firstRun) {
    sectionBottom_ = std::max(sectionBottom_, flowY_);
    flowY_ = sectionTop_;
  }
  if (firstRun) {
    first_ = firstRun;
    if (startsLine) {
      flowY_ -= spacing * kPointsPerCm;
    }
    if (!pendingPrefix_.empty() && prefix.empty()) {
      prefix = std::move(pendingPrefix_);
    }
    pendingPrefix_.clear();
    if (!prefix.empty()) {
      // A section break ends the paragraph it stands in. After a paragraph already ended, its
      // own paragraph is empty: it is made one twip high, so that the break adds no line.
      if (breakStandsAlone) {
        prefix.insert(0, "\\pard\\plain\\sl-1\\slmult0");
      }
      firstRun->prefix = std::move(prefix);
    }
  } else if (!prefix.empty()) {
    pendingPrefix_ = std::move(prefix);
  }
  bottom_ = b;
  previous_ = &t;
}

void Emitter::emitCell(const KvPdfPage &page, RtfTableCell &cell, const KvPdfTableCell &c) {
  const KvPdfText *previous = nullptr;
  const RtfRun *previousFirst = nullptr;
  double bottom = 0; // D
  for (const KvPdfText *t : c.texts) {
    if (!t) {
      continue;
    }
    double spacing;
    float indent = 0;
    bool newParagraph = true;
    double b;
    if (!previous) {
      double gap = addTenPointLines(cell, t->yMin - c.y0, true);
      indent = std::max(0.0f, static_cast<float>((t->xMin - c.x0) / kPointsPerCm));
      float h = static_cast<float>(t->yMax - t->yMin);
      spacing = static_cast<float>(-(gap + h) / kPointsPerCm);
      b = t->yMax;
    } else {
      b = std::max(t->yMax, bottom);
      bottom = previous->yMax;
      if (std::abs(std::trunc(previous->baseline - t->baseline)) < 2) {
        newParagraph = false;
        spacing = previousFirst ? previousFirst->lineSpacing : 0;
      } else {
        if (RtfRun *last = cell.lastRun()) {
          last->paragraphEnd = true;
        }
        double rest = addGapLines(cell, t->yMin - bottom, true);
        float cellIndent = static_cast<float>((t->xMin - c.x0) / kPointsPerCm);
        indent = cellIndent > 0 ? cellIndent : 0;
        spacing = -(t->yMax - t->yMin + rest) / kPointsPerCm;
      }
    }
    previousFirst = addWords(page, cell, *t, spacing, indent, newParagraph, false, true);
    bottom = b;
    previous = t;
  }
}

void Emitter::emitTable(const KvPdfPage &page, const KvPdfTable &table) {
  int left = truncateToInt(table.x * 20);
  doc_.addTextBox(left, truncateToInt(table.y * 20), truncateToInt((table.x + table.width) * 20),
                  truncateToInt((table.y + table.height) * 20));
  RtfTextBox &box = *doc_.lastTextBox();
  int row = 0;
  for (const KvPdfTableCell &c : table.cells) {
    // A cell before any row (row number 0 or below) opens one instead of being lost.
    if (c.row > row || !box.lastRow()) {
      box.addRow();
      row = std::max(row, c.row);
    }
    RtfTableRow &r = *box.lastRow();
    r.addCell(c.mergeFirst, c.mergeContinue,
              static_cast<float>(truncateToInt(c.x1 * 20 - left)), 3,
              static_cast<float>(c.width * 20));
    emitCell(page, *r.lastCell(), c);
  }
}

void Emitter::emitPage(const KvPdfPage &page, bool firstPage) {
  doc_.addParagraph();
  RtfParagraph &paragraph = *doc_.lastParagraph();
  first_ = nullptr;
  bottom_ = 0;
  sections_ = 0;
  pendingPrefix_.clear();
  pageHeight_ = std::isfinite(page.height) && page.height > 0 ? page.height : HUGE_VAL;
  sectionTop_ = sectionBottom_ = flowY_ = 0;
  sectionColumns_ = 1;
  if (firstPage) {
    doc_.setPaperWidth(toCm(page.width));
    doc_.setPaperHeight(toCm(page.height));
    doc_.setMarginLeft(0);
    doc_.setMarginRight(0);
    doc_.setMarginTop(0);
    doc_.setMarginBottom(0);
    paperWidth_ = pageTwips(page.width);
    paperHeight_ = pageTwips(page.height);
    pageSize_.clear();
  } else {
    paragraph.setSectionBreak(toCm(page.width), toCm(page.height), 0, 0, 0, 0);
    int w = pageTwips(page.width), h = pageTwips(page.height);
    pageSize_.clear();
    if (w != paperWidth_ || h != paperHeight_) {
      appendNumber(pageSize_ += "\\pgwsxn", w);
      appendNumber(pageSize_ += "\\pghsxn", h);
    }
  }
  for (const KvPdfImage *image : page.images) {
    doc_.addPicture(image->path, image->x / kPointsPerCm, image->y / kPointsPerCm,
                    image->width / kPointsPerCm, image->height / kPointsPerCm);
  }
  for (const KvPdfPathShape &s : page.shapes) {
    doc_.addShape();
    RtfShape &shape = *doc_.lastShape();
    shape.paintKind = s.paintKind;
    shape.red = s.red;
    shape.green = s.green;
    shape.blue = s.blue;
    shape.lineWidth = s.lineWidth;
    for (const KvPdfPathSegment &seg : s.segments) {
      RtfShapeSegment r;
      r.x0 = seg.x0, r.y0 = seg.y0, r.x1 = seg.x1, r.y1 = seg.y1;
      r.curveStartX = seg.p0x, r.curveStartY = seg.p0y;
      r.control1X = seg.c1x, r.control1Y = seg.c1y;
      r.control2X = seg.c2x, r.control2Y = seg.c2y;
      r.curveEndX = seg.p3x, r.curveEndY = seg.p3y;
      r.type = seg.type;
      r.red = seg.red, r.green = seg.green, r.blue = seg.blue;
      shape.segments.push_back(r);
    }
  }
  // The page's columns of vertical writing, right to left in bands, each band in the flow before
  // the first paragraph that starts below its top.
  std::vector<const KvPdfText *> columns;
  for (const KvPdfText *t : page.freeTexts) {
    if (t->verticalWriting && !t->words.empty()) {
      columns.push_back(t);
    }
  }
  std::stable_sort(columns.begin(), columns.end(), columnReadsBefore);
  const std::vector<const KvPdfText *> order = placeColumnBands(
      std::vector<const KvPdfText *>(page.texts.begin(), page.texts.end()), columns, readingBoxOf);
  // The notes in the margin, each in the flow before the first paragraph that starts below its
  // baseline: after the line it stands beside.
  std::vector<const KvPdfText *> notes;
  for (const KvPdfText *t : page.freeTexts) {
    if (t->marginNote && !t->words.empty()) {
      notes.push_back(t);
    }
  }
  std::stable_sort(notes.begin(), notes.end(), [](const KvPdfText *a, const KvPdfText *b) {
    return lessOrNan(a->baseline, b->baseline);
  });
  size_t nextNote = 0;
  std::vector<const KvPdfText *> pending;
  size_t at = 0; // in order
  const std::vector<double> stillToCome = linesStillToCome(page);
  for (size_t i = 0; i < page.texts.size(); ++i) {
    for (; at < order.size() && order[at] != page.texts[i]; ++at) {
      pending.push_back(order[at]);
    }
    ++at;
    for (; nextNote < notes.size() && notes[nextNote]->baseline < page.texts[i]->yMin;
         ++nextNote) {
      pending.push_back(notes[nextNote]);
    }
    size_t afterFrames = SIZE_MAX;
    if (!pending.empty() && page.texts[i]->placed) {
      emitFramedTexts(page, paragraph, pending);
      pending.clear();
      afterFrames = paragraph.runs.size();
    }
    stillToCome_ = stillToCome[i];
    emitText(page, paragraph, *page.texts[i]);
    // The paragraph after the frames (a blank line or the text) has none of their position.
    if (afterFrames < paragraph.runs.size()) {
      paragraph.runs[afterFrames]->newParagraph = true;
    }
  }
  pending.insert(pending.end(),
                 order.begin() + static_cast<std::ptrdiff_t>(std::min(at, order.size())),
                 order.end());
  pending.insert(pending.end(), notes.begin() + static_cast<std::ptrdiff_t>(nextNote),
                 notes.end());
  if (paragraph.runs.empty()) {
    addEmptyParagraph(paragraph);
  }
  emitFramedTexts(page, paragraph, pending);
  for (const KvPdfText *t : page.freeTexts) {
    if (t->verticalWriting || t->marginNote) {
      continue;
    }
    // A line at an angle among others stands whole in one text box; other free texts a text
    // box per word.
    const bool wholeLine = t->crowdedAtAngle;
    std::unique_ptr<RtfRun> lineRun;
    std::vector<std::unique_ptr<RtfRun>> lineRuns;
    for (size_t i = 0; i < t->words.size(); ++i) {
      const KvPdfSubText &w = t->words[i];
      auto run = std::make_unique<RtfRun>();
      run->text = w.wideText;
      if (wholeLine && i + 1 < t->words.size()) {
        run->text += L' ';
      }
      const RunFont font = fonts_.fontOf(w);
      run->fontIndex = font.font;
      run->eastAsianFontIndex = font.eastAsian;
      run->halfPoints = nearestHalfPoints(w.fontSize);
      run->bold = w.bold;
      run->italic = w.italic;
      run->rightToLeftParagraph = t->rightToLeft;
      run->rightToLeft = w.rightToLeft;
      run->colorIndex = model_.colorIndex(t->color);
      if (!wholeLine) {
        doc_.addTextFrame(w.xMin / kPointsPerCm, w.yMin / kPointsPerCm,
                          (w.xMax - w.xMin) / kPointsPerCm, (w.yMax - w.yMin) / kPointsPerCm,
                          std::move(run));
      } else if (!lineRun) {
        lineRun = std::move(run);
      } else {
        lineRuns.push_back(std::move(run));
      }
    }
    if (lineRun) {
      // The line's upright box, with an em of room for a reader's wider glyphs.
      const double room = std::fabs(t->words.front().fontSize);
      doc_.addTextFrame(t->xMin / kPointsPerCm, t->yMin / kPointsPerCm,
                        (t->xMax - t->xMin + room) / kPointsPerCm,
                        (t->yMax - t->yMin) / kPointsPerCm, std::move(lineRun),
                        std::move(lineRuns));
    }
  }
  for (const KvPdfTable &table : page.tables) {
    // A ruled box that is no table has no cells: no empty text box stands for it.
    if (!table.cells.empty()) {
      emitTable(page, table);
    }
  }
}

void dropInvisibleWords(KvPdfPage &page) {
  auto strip = [](KvPdfText *t) {
    std::vector<KvPdfSubText> &words = t->words;
    size_t before = words.size();
    words.erase(std::remove_if(words.begin(), words.end(),
                               [](const KvPdfSubText &w) { return w.invisible; }),
                words.end());
    if (words.size() == before || words.empty()) {
      return;
    }
    // The line's box shrinks to its shown words.
    t->xMin = words[0].xMin, t->xMax = words[0].xMax;
    t->yMin = words[0].yMin, t->yMax = words[0].yMax;
    for (const KvPdfSubText &w : words) {
      t->xMin = std::min(t->xMin, w.xMin), t->xMax = std::max(t->xMax, w.xMax);
      t->yMin = std::min(t->yMin, w.yMin), t->yMax = std::max(t->yMax, w.yMax);
    }
  };
  for (KvPdfText *t : page.tableTexts) {
    strip(t);
  }
  std::vector<KvPdfText *> kept;
  for (KvPdfText *t : page.texts) {
    bool hadWords = !t->words.empty();
    strip(t);
    if (hadWords && t->words.empty()) {
      delete t;
    } else {
      kept.push_back(t);
    }
  }
  page.texts = std::move(kept);
}

void releaseUnwrittenText(KvPdfPage &page) {
  for (std::vector<KvPdfText *> *list : {&page.texts, &page.freeTexts, &page.tableTexts}) {
    for (KvPdfText *t : *list) {
      std::string().swap(t->text);
      std::wstring().swap(t->wideText);
      std::vector<KvPdfLinkRun>().swap(t->linkRuns);
      for (KvPdfSubText &w : t->words) {
        std::string().swap(w.text);
      }
    }
  }
}

void releaseComposedPage(KvPdfPage &page) {
  // The emitter keeps a pointer to the last text it placed, so the texts stay, emptied.
  auto empty = [](KvPdfText *t) {
    std::vector<KvPdfSubText>().swap(t->words);
    std::string().swap(t->text);
    std::wstring().swap(t->wideText);
    std::vector<KvPdfLinkRun>().swap(t->linkRuns);
  };
  for (std::vector<KvPdfText *> *list : {&page.texts, &page.freeTexts, &page.tableTexts}) {
    for (KvPdfText *t : *list) {
      empty(t);
    }
  }
  std::vector<KvPdfColumnGrid>().swap(page.grids);
  std::vector<KvPdfPathShape>().swap(page.shapes);
}

void composeWordDocument(KvPdf &model, RtfDocument &document,
                         const std::function<void(KvPdfPage &)> &pageAdded) {
  const WordFontTable fonts(model);
  document.setFontList(fonts.list());
  document.eastAsianFont = fonts.eastAsianDefault();
  document.setColorTable(buildColorTable(model));
  Emitter emitter(model, document, fonts);
  if (model.pages.empty()) {
    document.addParagraph();
    addEmptyParagraph(*document.lastParagraph());
  }
  bool firstPage = true;
  // Each page's analysis reads only that page, so it runs just before the page is emitted.
  for (KvPdfPage *page : model.pages) {
    dropInvisibleWords(*page);
    analyseColumnGrids(*page);
    emitter.emitPage(*page, firstPage);
    firstPage = false;
    if (pageAdded) {
      pageAdded(*page);
    }
  }
}

int KvPdf::writeWordDocument() {
  // The model is written once: each page goes to the file as soon as it is composed, and what
  // the page held goes with it.
  RtfDocument document;
  RtfFileWriter writer(outputPath);
  composeWordDocument(*this, document, [&](KvPdfPage &page) {
    releaseComposedPage(page);
    writer.writeNew(document);
  });
  return writer.finish(document) ? 0 : -1;
}
