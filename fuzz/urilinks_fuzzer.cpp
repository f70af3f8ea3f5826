// Link pieces: the input is a list of text lines (characters, left and right edge, baseline)
// and a list of links (edges, top, bottom, action kind), some with empty texts, zero widths,
// overlaps, NaN or huge coordinates. After attachUriLinks the pieces of every text with hasLinks
// must hold its wide text exactly, and the texts must be in strictly ascending reading order.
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
    if (previous && finiteKey(previous) && finiteKey(t) && !strictlyBefore(previous, t)) {
      abort(); // out of order or a duplicate key
    }
    previous = t;
  }
  return 0;
}
