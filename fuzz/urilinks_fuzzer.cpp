// Link pieces: the input is a list of text lines (characters, left and right edge, baseline)
// and a list of links (edges, top, bottom, action kind), some with empty texts, zero widths,
// overlaps, NaN or huge coordinates; some texts have words with glyph bounds. After
// attachUriLinks the pieces of every text with hasLinks must hold its wide text exactly, the
// words (parted where links begin and end) its characters, and the texts must be in strictly
// ascending reading order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "analysis/PageLinks.h"
#include "model/KvPdf.h"

#include "fuzz/FuzzBytes.h"

namespace {

constexpr int kMaxTexts = 64;
constexpr int kMaxLinks = 64;
constexpr unsigned kMaxChars = 40;

// Strictly before in the reading order, for finite keys.
bool strictlyBefore(const KvPdfText *a, const KvPdfText *b) {
  double ba = std::trunc(a->baseline), bb = std::trunc(b->baseline);
  return ba < bb || (ba == bb && a->xMin < b->xMin);
}

bool finiteKey(const KvPdfText *t) {
  return std::isfinite(t->baseline) && std::isfinite(t->xMin);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes in(data, size);
  KvPdf model;
  KvPdfPage *page = new KvPdfPage;
  page->owner = &model;
  model.pages.push_back(page);
  int textCount = static_cast<int>(in.byte() % kMaxTexts);
  int linkCount = static_cast<int>(in.byte() % kMaxLinks);
  for (int i = 0; i < textCount && in.more(); ++i) {
    KvPdfText *t = new KvPdfText;
    unsigned length = in.byte() % kMaxChars;
    for (unsigned c = 0; c < length; ++c) {
      t->wideText.push_back(static_cast<wchar_t>('A' + c % 26));
    }
    t->xMin = in.coordinateNear(100);
    t->xMax = in.byte() < 32 ? t->xMin : in.coordinateNear(180);
    t->baseline = in.coordinateNear(300);
    t->yMin = t->baseline - 8;
    t->yMax = t->baseline + 2;
    // Words of five characters each, a space between them, with their glyphs' bounds.
    if (in.byte() < 128) {
      const double step = (t->xMax - t->xMin) / std::max<double>(1, length);
      for (unsigned start = 0; start < length; start += 6) {
        KvPdfSubText w;
        const unsigned end = std::min(length, start + 5);
        for (unsigned c = start; c < end; ++c) {
          w.wideText.push_back(t->wideText[c]);
          w.charBounds.push_back(static_cast<float>(t->xMin + step * c));
          w.charBounds.push_back(static_cast<float>(t->xMin + step * (c + 1)));
        }
        w.xMin = t->xMin + step * start;
        w.xMax = t->xMin + step * end;
        w.yMin = t->yMin;
        w.yMax = t->yMax;
        if (end < length) {
          t->wideText[end] = L' ';
        }
        t->words.push_back(w);
      }
    }
    page->texts.push_back(t);
  }
  for (int i = 0; i < linkCount && in.more(); ++i) {
    KvPdfLink link;
    link.x0 = in.coordinateNear(100);
    link.x1 = in.coordinateNear(160);
    link.top = in.coordinateNear(290);
    link.bottom = in.coordinateNear(310);
    unsigned kind = in.byte();
    link.actionKind = kind < 200 ? 3 : (kind < 240 ? 0 : static_cast<int>(kind));
    link.uri = "https://example.org/" + std::to_string(i);
    page->links.push_back(link);
  }

  attachUriLinks(&model, 0);

  const KvPdfText *previous = nullptr;
  for (const KvPdfText *t : page->texts) {
    std::wstring joined;
    for (const KvPdfLinkRun &run : t->linkRuns) {
      if (run.text.empty() || run.isLink == run.url.empty()) {
        abort(); // an empty piece, or a url on the wrong kind of piece
      }
      joined += run.text;
    }
    if (t->hasLinks ? joined != t->wideText : !t->linkRuns.empty()) {
      abort(); // text lost or doubled
    }
    std::wstring letters, wordLetters;
    for (wchar_t c : t->wideText) {
      if (c != L' ') {
        letters.push_back(c);
      }
    }
    for (const KvPdfSubText &w : t->words) {
      if (w.wideText.empty() || (w.linkIndex >= 0 && w.linkIndex >= static_cast<int>(page->links.size()))) {
        abort(); // an empty part, or a link that is not the page's
      }
      wordLetters += w.wideText;
    }
    if (!t->words.empty() && wordLetters != letters) {
      abort(); // a word's characters lost or doubled
    }
    if (previous && finiteKey(previous) && finiteKey(t) && !strictlyBefore(previous, t)) {
      abort(); // out of order or a duplicate key
    }
    previous = t;
  }
  return 0;
}
