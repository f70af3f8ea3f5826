// Table detection: the input is a list of rulings (box outlines, bars, filled boxes and other
// kinds, mostly on a coarse grid so that lines meet), texts and straight-line shapes, some with
// NaN, infinite or huge coordinates. After detectTables every text is either still free or
// owned by the page's table list (with the pieces of the texts parted among cells), cells refer
// only to those, no letter is lost or doubled, and the page's lists stay sound.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>

#include "analysis/TableDetect.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"

#include "fuzz/FuzzBytes.h"
#include "fuzz/FuzzScratch.h"

namespace {

// A position: usually a multiple of 10 points from 100 with a small offset, sometimes an
// unusual value.
double coord(FuzzBytes &in) {
  unsigned kind = in.byte();
  double value;
  if (FuzzBytes::unusualCoordinate(kind, &value)) {
    return value;
  }
  return 100 + (kind % 32) * 10 + (static_cast<int>(in.byte()) - 128) / 32.0;
}

// A signed size: thin (bars), small or large.
double extent(FuzzBytes &in) {
  unsigned kind = in.byte();
  double sign = kind & 1 ? -1 : 1;
  switch (kind >> 6) {
  case 0:
    return sign * (in.byte() / 64.0); // under 4 points
  case 1:
    return sign * (in.byte() % 8);
  case 2:
    return sign * 10 * (1 + in.byte() % 16);
  default:
    return kind == 255 ? std::numeric_limits<double>::quiet_NaN() : sign * in.byte() * 1e7;
  }
}

constexpr int kMaxRulings = 400;
constexpr int kMaxTexts = 64;
constexpr int kMaxShapes = 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  globalConfig = fuzzScratchConfig("");
  FuzzBytes in(data, size);
  KvPdf model;
  KvPdfPage *page = new KvPdfPage;
  page->owner = &model;
  model.pages.push_back(page);

  std::vector<RulingRecord> &rulings = globalConfig->rulingList;
  rulings.clear();
  int rulingCount = static_cast<int>(in.byte() % kMaxRulings);
  for (int i = 0; i < rulingCount && in.more(); ++i) {
    RulingRecord r;
    unsigned kind = in.byte();
    r.kind = kind < 80    ? kRulingBar
             : kind < 160 ? kRulingBox
             : kind < 240 ? kRulingFilledBox
                          : static_cast<int>(kind) - 245;
    r.x = coord(in);
    r.y = coord(in);
    r.width = extent(in);
    r.height = extent(in);
    unsigned colour = in.byte();
    r.fillRed = r.borderRed = static_cast<int>(colour);
    r.fillGreen = r.borderGreen = static_cast<int>(colour ^ 0x5A);
    r.fillBlue = r.borderBlue = colour == 7 ? 1000 : 0; // one out of range
    rulings.push_back(r);
  }
  int textCount = static_cast<int>(in.byte() % kMaxTexts);
  for (int i = 0; i < textCount && in.more(); ++i) {
    KvPdfText *t = new KvPdfText;
    t->xMin = coord(in);
    t->yMin = coord(in);
    t->xMax = t->xMin + 20;
    t->yMax = t->yMin + 10;
    t->baseline = t->yMin + 8;
    // Two words with their glyphs, "ab" and "cd", one letter's space apart.
    t->text = "ab cd";
    t->wideText = L"ab cd";
    for (int w = 0; w < 2; ++w) {
      KvPdfSubText word;
      word.wideText = w == 0 ? L"ab" : L"cd";
      word.text = w == 0 ? "ab" : "cd";
      word.xMin = t->xMin + 12 * w;
      word.xMax = word.xMin + 8;
      word.yMin = t->yMin;
      word.yMax = t->yMax;
      word.fontSize = 10;
      for (int c = 0; c < 2; ++c) {
        word.charBounds.push_back(static_cast<float>(word.xMin + 4 * c));
        word.charBounds.push_back(static_cast<float>(word.xMin + 4 * (c + 1)));
      }
      t->words.push_back(word);
    }
    page->texts.push_back(t);
  }
  auto letters = [](const std::vector<KvPdfText *> &list) {
    size_t n = 0;
    for (const KvPdfText *t : list) {
      for (const KvPdfSubText &w : t->words) {
        n += w.wideText.size();
      }
    }
    return n;
  };
  const std::vector<KvPdfText *> originals = page->texts;
  const size_t allLetters = letters(page->texts);
  int shapeCount = static_cast<int>(in.byte() % kMaxShapes);
  for (int i = 0; i < shapeCount && in.more(); ++i) {
    KvPdfPathShape shape;
    int segments = 1 + static_cast<int>(in.byte() % 5);
    for (int s = 0; s < segments; ++s) {
      KvPdfPathSegment seg;
      seg.x0 = coord(in);
      seg.y0 = coord(in);
      seg.x1 = coord(in);
      seg.y1 = coord(in);
      seg.type = kSegmentLine;
      shape.segments.push_back(seg);
    }
    page->shapes.push_back(shape);
  }
  const size_t texts = page->texts.size();
  const size_t shapes = page->shapes.size();

  detectTables(&model, 0);

  std::set<const KvPdfText *> owned(page->tableTexts.begin(), page->tableTexts.end());
  std::set<const KvPdfText *> free(page->texts.begin(), page->texts.end());
  if (page->texts.size() + page->tableTexts.size() < texts ||
      owned.size() != page->tableTexts.size() || page->shapes.size() > shapes ||
      letters(page->texts) + letters(page->tableTexts) != allLetters) {
    abort();
  }
  for (const KvPdfText *t : originals) {
    if (free.count(t) + owned.count(t) != 1) {
      abort(); // a text lost, or both free and in a cell
    }
  }
  for (const KvPdfText *t : page->texts) {
    if (t->inTable || owned.count(t)) {
      abort(); // a placed text left free, or a text both free and in a cell
    }
  }
  for (const KvPdfText *t : page->tableTexts) {
    if (!t->inTable) {
      abort();
    }
  }
  for (const KvPdfTable &t : page->tables) {
    if (!t.valid && !t.cells.empty()) {
      abort();
    }
    for (const KvPdfTableCell &c : t.cells) {
      if (c.rowSpan < 1 || c.columnSpan < 1 || (c.mergeFirst && c.mergeContinue)) {
        abort();
      }
      for (const KvPdfText *text : c.texts) {
        if (!owned.count(text)) {
          abort(); // a cell refers to a text the page does not own as a table text
        }
      }
    }
  }
  rulings.clear();
  return 0;
}
