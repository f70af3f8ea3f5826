// Word composer and rich-text serialiser on page models made from the input: odd geometry
// (NaN, infinities, huge and negative values), many side-by-side texts, columns of lines, links,
// tables, shapes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "model/KvPdf.h"
#include "writers/RtfWriter.h"
#include "writers/WordComposer.h"

namespace {

// Turns the fuzzer's bytes into choices, one or more bytes each, in the order of the calls. Past
// the end every byte reads as 0, so counts taken with below() become 0 and the building loops end
// however short the input is.
class Input {
public:
  Input(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
  int byte() { return p_ < end_ ? *p_++ : 0; }
  int below(int n) { return n > 0 ? byte() % n : 0; }
  bool flag() { return byte() & 1; }
  // Mostly small coordinates, sometimes a value that breaks arithmetic.
  double coordinate() {
    static const double kOdd[] = {std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  1e300,
                                  -1e300,
                                  14400,
                                  -0.5,
                                  0};
    int kind = byte();
    // Kinds 0 to 7 pick an odd value; the rest give 0 to just under 992 in steps of 1/64. Bytes 26
    // and 32 make 18 * 4 + 0.5 = 72.5. Exhausted input gives kind 0, the NaN.
    if (kind < 8) {
      return kOdd[kind];
    }
    return (kind - 8) * 4 + byte() / 64.0;
  }
  std::wstring word() {
    std::wstring w;
    for (int n = 1 + below(4); n > 0; --n) {
      int c = byte();
      // Bytes below 8 become characters beyond 0xFFFF and 8 to 15 a backslash, which RTF must
      // escape; braces come through as their own codes.
      w += c < 8 ? static_cast<wchar_t>(0x1F600 + c) : c < 16 ? L'\\' : static_cast<wchar_t>(c);
    }
    return w;
  }

private:
  const uint8_t *p_;
  const uint8_t *end_;
};

// Builds one text with up to three words and leaves it to the caller to put in a page. Its colour
// and font names are also added to the model.
KvPdfText *makeText(Input &in, KvPdf &model) {
  auto *t = new KvPdfText;
  t->xMin = in.coordinate();
  // Half the time the right edge is read on its own, so it can lie left of xMin.
  t->xMax = in.flag() ? t->xMin + in.coordinate() : in.coordinate();
  t->yMin = in.coordinate();
  t->yMax = in.flag() ? t->yMin + 12 : in.coordinate();
  t->baseline = t->yMax - 2;
  t->color = in.below(4) * 0x3F3F3F;
  model.addColor(t->color);
  for (int n = in.below(4); n > 0; --n) {
    KvPdfSubText w;
    // The words all share the text's whole box, so they lie exactly on top of each other.
    w.xMin = t->xMin, w.xMax = t->xMax, w.yMin = t->yMin, w.yMax = t->yMax;
    w.wideText = in.word();
    w.fontName = in.flag() ? "Arial" : "Symbol";
    model.addFontName(w.fontName.c_str());
    w.fontSize = in.flag() ? in.coordinate() : 10;
    w.fontBreak = in.flag();
    // From -1 to 2, while a page gets at most two links, so the index can point past them.
    w.linkIndex = in.below(4) - 1;
    w.color = t->color;
    t->words.push_back(w);
  }
  return t;
}

} // namespace

// Builds one to three pages, composes them into an RTF document and runs each serialiser over the
// result. Nothing is compared: a run fails only by crashing or by what a sanitizer catches.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in(data, size);
  KvPdf model;
  for (int pages = 1 + in.below(3); pages > 0; --pages) {
    auto *page = new KvPdfPage;
    page->owner = &model;
    model.pages.push_back(page);
    page->width = in.flag() ? 612 : in.coordinate();
    page->height = in.flag() ? 792 : in.coordinate();
    for (int n = in.below(80); n > 0; --n) {
      page->texts.push_back(makeText(in, model));
    }
    // Sometimes two columns of lines (a section of columns, or a paragraph and its notes).
    if (in.flag()) {
      // The gap can be negative or NaN, so the columns may overlap; the width runs from 0 to 312.
      const double gap = in.coordinate(), width = 8 * in.below(40);
      const bool rightToLeft = in.flag();
      for (int k = in.below(16); k > 0; --k) {
        for (int c = 0; c < 2; ++c) {
          KvPdfText *t = makeText(in, model);
          // Only the text's own box moves into the column; its words keep the boxes from makeText.
          // With k = 3 the left line starts at y 136 and the right one at 136 to 143.
          t->xMin = 72 + c * (width + gap);
          t->xMax = t->xMin + width - in.below(64);
          t->yMin = 100 + 12 * k + (c ? in.below(8) : 0);
          t->yMax = t->yMin + 10;
          t->baseline = t->yMax - 2;
          t->rightToLeft = rightToLeft;
          page->texts.push_back(t);
        }
      }
    }
    for (int n = in.below(3); n > 0; --n) {
      KvPdfLink link;
      link.actionKind = in.flag() ? 3 : 0;
      link.uri = in.flag() ? "https://x.org/\"}{" : "javascript:x";
      page->links.push_back(link);
    }
    for (int n = in.below(3); n > 0; --n) {
      KvPdfPathShape shape;
      shape.paintKind = in.below(10) - 1;
      shape.lineWidth = in.coordinate();
      for (int s = in.below(5); s > 0; --s) {
        KvPdfPathSegment seg;
        seg.x0 = in.coordinate(), seg.y0 = in.coordinate();
        seg.x1 = in.coordinate(), seg.y1 = in.coordinate();
        seg.type = in.below(3) - 1;
        shape.segments.push_back(seg);
      }
      page->shapes.push_back(shape);
    }
    for (int n = in.below(3); n > 0; --n) {
      KvPdfTable table;
      table.x = in.coordinate(), table.y = in.coordinate();
      table.width = in.coordinate(), table.height = in.coordinate();
      for (int c = in.below(8); c > 0; --c) {
        KvPdfTableCell cell;
        // Rows run from -1 to 3 in no order, so they can repeat or skip.
        cell.row = in.below(5) - 1;
        cell.x0 = in.coordinate(), cell.y0 = in.coordinate(), cell.x1 = in.coordinate();
        cell.width = in.coordinate();
        cell.mergeFirst = in.flag();
        cell.mergeContinue = in.flag();
        for (int t = in.below(4); t > 0; --t) {
          // The page's list and the cell hold the same text object, not two copies.
          page->tableTexts.push_back(makeText(in, model));
          cell.texts.push_back(page->tableTexts.back());
        }
        table.cells.push_back(cell);
      }
      page->tables.push_back(table);
    }
  }
  RtfDocument doc;
  composeWordDocument(model, doc);
  size_t total = writeRtfHeader(doc).size();
  for (const auto &p : doc.paragraphs) total += writeParagraph(*p).size();
  for (const auto &s : doc.shapes) total += writeShape(*s).size();
  for (const auto &b : doc.textBoxes) total += writeTextBox(*b).size();
  for (const auto &f : doc.textFrames) total += writeTextFrame(*f).size();
  return total == 0; // never: keeps the serialisers' work observable
}
