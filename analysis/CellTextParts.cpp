// A text line parted at the borders of the table cells it runs across.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/TableDetect.h"
#include "base/Utf8Codec.h"
#include "model/KvPdf.h"

namespace {

// The characters [from, to) of a word that go to one cell.
struct Unit {
  size_t word;
  size_t from, to;
  size_t cell;
};

// The cell of a glyph centred at x: the last whose left edge lies at or before it, else the
// first.
size_t cellAt(const std::vector<double> &lefts, double x) {
  const auto it = std::upper_bound(lefts.begin(), lefts.end(), x);
  return it == lefts.begin() ? 0 : static_cast<size_t>(it - lefts.begin()) - 1;
}

// The word's characters as units, a new one wherever the cell of a glyph changes. A word
// without glyph bounds goes whole by its middle.
void appendUnits(const KvPdfSubText &w, size_t index, const std::vector<double> &lefts,
                 std::vector<Unit> *units) {
  const size_t n = w.wideText.size();
  if (w.charBounds.size() != 2 * n || n == 0) {
    units->push_back({index, 0, n, cellAt(lefts, (w.xMin + w.xMax) * 0.5)});
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    const double middle = (double(w.charBounds[2 * i]) + double(w.charBounds[2 * i + 1])) * 0.5;
    const size_t cell = cellAt(lefts, middle);
    if (i == 0 || units->back().cell != cell) {
      units->push_back({index, i, i + 1, cell});
    } else {
      units->back().to = i + 1;
    }
  }
}

// The model word of a unit: the word itself, or the part of it the unit holds with the bounds
// of its glyphs.
KvPdfSubText unitWord(const KvPdfSubText &w, const Unit &u) {
  KvPdfSubText part = w;
  const size_t n = w.wideText.size();
  if (u.from == 0 && u.to == n) {
    return part;
  }
  part.wideText = w.wideText.substr(u.from, u.to - u.from);
  part.text = wideToUtf8(part.wideText);
  part.charBounds.assign(w.charBounds.begin() + static_cast<long>(2 * u.from),
                         w.charBounds.begin() + static_cast<long>(2 * u.to));
  const auto [lo, hi] = std::minmax_element(part.charBounds.begin(), part.charBounds.end());
  part.xMin = *lo;
  part.xMax = *hi;
  // Only the word's last part keeps what followed the word; the others end their cell's text.
  if (u.to != n) {
    part.fontBreak = false;
  }
  return part;
}

// Directional embeddings and overrides end at U+202C, isolates at U+2069.
bool opensEmbedding(wchar_t c) {
  return (c >= 0x202A && c <= 0x202E && c != 0x202C) || (c >= 0x2066 && c <= 0x2068);
}

wchar_t closerOf(wchar_t opener) {
  return opener >= 0x2066 ? wchar_t(0x2069) : wchar_t(0x202C);
}

// Follows the embeddings opened and closed by `text` on the stack of those open.
void followEmbeddings(std::wstring_view text, std::wstring *open) {
  for (wchar_t c : text) {
    if (opensEmbedding(c)) {
      open->push_back(c);
    } else if (!open->empty() && c == closerOf(open->back())) {
      open->pop_back();
    }
  }
}

// The characters [from, to) of a line's text in the embeddings open around them: those open
// at `from` are opened before them, those still open at `to` closed after them.
std::wstring balancedStretch(const std::wstring &line, size_t from, size_t to,
                             std::wstring *prefix, std::wstring *suffix) {
  std::wstring open;
  followEmbeddings(std::wstring_view(line).substr(0, from), &open);
  *prefix = open;
  const std::wstring_view body = std::wstring_view(line).substr(from, to - from);
  followEmbeddings(body, &open);
  suffix->clear();
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    suffix->push_back(closerOf(*it));
  }
  return *prefix + std::wstring(body) + *suffix;
}

// Where each word's wide text lies in the line's, in order; empty when a word is not found
// there.
std::vector<size_t> wordStarts(const KvPdfText &text) {
  std::vector<size_t> starts;
  size_t pos = 0;
  for (const KvPdfSubText &w : text.words) {
    const size_t at = text.wideText.find(w.wideText, pos);
    if (at == std::wstring::npos) {
      return {};
    }
    starts.push_back(at);
    pos = at + w.wideText.size();
  }
  return starts;
}

// The link pieces of the characters [from, to) of a text whose pieces hold its whole text;
// false when they do not.
bool cutLinkRuns(const KvPdfText &text, size_t from, size_t to, std::vector<KvPdfLinkRun> *out) {
  size_t offset = 0;
  for (const KvPdfLinkRun &run : text.linkRuns) {
    const size_t end = offset + run.text.size();
    const size_t a = std::max(from, offset), b = std::min(to, end);
    if (a < b) {
      KvPdfLinkRun piece = run;
      piece.text = run.text.substr(a - offset, b - a);
      out->push_back(std::move(piece));
    }
    offset = end;
  }
  return offset == text.wideText.size();
}

// The whole size nearest to a word's, as a line takes its first word's.
int lineFontSize(double size) {
  const double r = std::floor(size + 0.5);
  return std::isfinite(r) && std::fabs(r) < 2147483647.0 ? static_cast<int>(r) : 0;
}

} // namespace

std::vector<std::pair<size_t, KvPdfText>> partTextAtBorders(const KvPdfText &text,
                                                            const std::vector<double> &lefts) {
  std::vector<Unit> units;
  for (size_t i = 0; i < text.words.size(); ++i) {
    appendUnits(text.words[i], i, lefts, &units);
  }
  // The cells in the order the text reaches them, each with its units in the text's order.
  std::vector<size_t> cells;
  for (const Unit &u : units) {
    if (std::find(cells.begin(), cells.end(), u.cell) == cells.end()) {
      cells.push_back(u.cell);
    }
  }
  std::vector<std::pair<size_t, KvPdfText>> pieces;
  if (cells.size() <= 1) {
    pieces.emplace_back(cells.empty() ? cellAt(lefts, text.xMin) : cells.front(), text);
    return pieces;
  }
  const std::vector<size_t> starts = wordStarts(text);
  for (size_t cell : cells) {
    KvPdfText piece = text;
    piece.words.clear();
    piece.linkRuns.clear();
    size_t first = units.size(), last = 0; // of the cell's units
    bool contiguous = true;
    for (size_t i = 0; i < units.size(); ++i) {
      if (units[i].cell != cell) {
        continue;
      }
      contiguous = contiguous && (first == units.size() || last + 1 == i);
      first = std::min(first, i);
      last = i;
      piece.words.push_back(unitWord(text.words[units[i].word], units[i]));
    }
    const KvPdfSubText &lead = piece.words.front();
    piece.xMin = lead.xMin, piece.xMax = lead.xMax, piece.yMin = lead.yMin, piece.yMax = lead.yMax;
    for (const KvPdfSubText &w : piece.words) {
      piece.xMin = std::min(piece.xMin, w.xMin), piece.xMax = std::max(piece.xMax, w.xMax);
      piece.yMin = std::min(piece.yMin, w.yMin), piece.yMax = std::max(piece.yMax, w.yMax);
    }
    piece.fontName = lead.fontName;
    piece.fontSize = lineFontSize(lead.fontSize);
    piece.color = lead.color;
    piece.bold = lead.bold;
    piece.italic = lead.italic;
    // The piece's stretch of the line's text, spaces between its words and directional marks
    // included, where the words are found in it; else its words with a space after each that
    // has one.
    const size_t from = starts.empty() ? 0 : starts[units[first].word] + units[first].from;
    const size_t to = starts.empty() ? 0 : starts[units[last].word] + units[last].to;
    if (contiguous && !starts.empty() && from < to) {
      std::wstring prefix, suffix;
      piece.wideText = balancedStretch(text.wideText, from, to, &prefix, &suffix);
      piece.hasLinks = text.hasLinks && cutLinkRuns(text, from, to, &piece.linkRuns) &&
                       !piece.linkRuns.empty();
      if (piece.hasLinks) {
        piece.linkRuns.front().text.insert(0, prefix);
        piece.linkRuns.back().text += suffix;
      }
    } else {
      piece.wideText.clear();
      for (size_t i = 0; i < piece.words.size(); ++i) {
        if (i > 0 && !piece.words[i - 1].fontBreak) {
          piece.wideText += L' ';
        }
        piece.wideText += piece.words[i].wideText;
      }
      piece.hasLinks = false;
    }
    if (!piece.hasLinks) {
      piece.linkRuns.clear();
    }
    piece.text = wideToUtf8(piece.wideText);
    pieces.emplace_back(cell, std::move(piece));
  }
  return pieces;
}

void releaseGlyphBounds(KvPdf *model, int pageIndex) {
  if (!model || pageIndex < 0 || static_cast<size_t>(pageIndex) >= model->pages.size() ||
      !model->pages[static_cast<size_t>(pageIndex)]) {
    return;
  }
  KvPdfPage *page = model->pages[static_cast<size_t>(pageIndex)];
  for (const std::vector<KvPdfText *> *list : {&page->texts, &page->tableTexts}) {
    for (KvPdfText *t : *list) {
      for (KvPdfSubText &w : t->words) {
        std::vector<float>().swap(w.charBounds);
      }
    }
  }
}
