#include "analysis/PageLinks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Utf8Codec.h"
#include "model/ColumnBands.h"
#include "model/KvPdf.h"
#include "model/LinkedText.h"

namespace {

// The action kind of a URI link in KvPdfLink::actionKind.
constexpr int kUriLinkKind = 3;

// KvPdfText::operator< (truncated baseline, then xMin) made total for NaN.
bool readsBefore(const KvPdfText *a, const KvPdfText *b) {
  const double ka = std::trunc(a->baseline), kb = std::trunc(b->baseline);
  if (lessOrNan(ka, kb) || lessOrNan(kb, ka)) {
    return lessOrNan(ka, kb);
  }
  return lessOrNan(a->xMin, b->xMin);
}

bool usableLink(const KvPdfLink &link) {
  return link.actionKind == kUriLinkKind && std::isfinite(link.x0) && std::isfinite(link.x1) &&
         std::isfinite(link.top) && std::isfinite(link.bottom);
}

// Characters [from, to) of a word, all under one link or none.
struct WordPart {
  size_t from, to;
  int linkIndex;
};

// The part of the word holding characters [from, to), with the bounds of their glyphs (an even
// share of the word's box where its glyphs' bounds are not known).
KvPdfSubText wordPart(const KvPdfSubText &w, const WordPart &part) {
  KvPdfSubText out = w;
  const size_t n = w.wideText.size();
  out.linkIndex = part.linkIndex;
  if (part.from == 0 && part.to == n) {
    return out;
  }
  out.wideText = w.wideText.substr(part.from, part.to - part.from);
  out.text = wideToUtf8(out.wideText);
  if (w.charBounds.size() == 2 * n) {
    out.charBounds.assign(w.charBounds.begin() + static_cast<std::ptrdiff_t>(2 * part.from),
                          w.charBounds.begin() + static_cast<std::ptrdiff_t>(2 * part.to));
    const auto [lo, hi] = std::minmax_element(out.charBounds.begin(), out.charBounds.end());
    out.xMin = *lo;
    out.xMax = *hi;
  } else {
    const double step = (w.xMax - w.xMin) / static_cast<double>(n);
    const size_t first = w.rightToLeft ? n - part.to : part.from;
    out.xMin = w.xMin + step * static_cast<double>(first);
    out.xMax = out.xMin + step * static_cast<double>(part.to - part.from);
  }
  // The parts of a word follow one another without a space; the last keeps what followed it.
  if (part.to != n) {
    out.fontBreak = true;
  }
  return out;
}

// Gives each word the link that covers its characters: a word that a link covers in part is
// parted where the link's characters begin and end.
void markWords(KvPdfText *text, const std::vector<KvPdfLinkedRange> &ranges) {
  const std::vector<size_t> starts = wordPositions(*text);
  if (starts.empty()) {
    return;
  }
  std::vector<int> owner(text->wideText.size(), -1);
  for (const KvPdfLinkedRange &r : ranges) {
    for (size_t k = r.from; k < r.to && k < owner.size(); ++k) {
      owner[k] = r.linkIndex;
    }
  }
  std::vector<KvPdfSubText> words;
  words.reserve(text->words.size());
  for (size_t j = 0; j < text->words.size(); ++j) {
    const KvPdfSubText &w = text->words[j];
    std::vector<WordPart> parts;
    for (size_t i = 0; i < w.wideText.size(); ++i) {
      const int link = owner[starts[j] + i];
      if (parts.empty() || parts.back().linkIndex != link) {
        parts.push_back({i, i + 1, link});
      } else {
        parts.back().to = i + 1;
      }
    }
    for (const WordPart &part : parts) {
      words.push_back(wordPart(w, part));
    }
  }
  text->words = std::move(words);
}

} // namespace

void attachUriLinks(KvPdf *model, int pageIndex) {
  if (!model || pageIndex < 0 || static_cast<size_t>(pageIndex) >= model->pages.size() ||
      !model->pages[pageIndex]) {
    return;
  }
  KvPdfPage *page = model->pages[pageIndex];

  // Reading order; of texts equal in truncated baseline and xMin the first in the page wins.
  // Columns of vertical writing read right to left in bands that stand among the other texts;
  // of columns equal in right edge and top the first wins.
  std::vector<KvPdfText *> order, columns;
  order.reserve(page->texts.size());
  for (KvPdfText *t : page->texts) {
    if (t) {
      (t->verticalWriting ? columns : order).push_back(t);
    }
  }
  std::vector<KvPdfText *> work;
  // Every copy made, freed when a failed allocation ends the splitting.
  std::vector<KvPdfText *> made;
  struct Copies {
    std::vector<KvPdfText *> &texts;
    bool kept = false;
    ~Copies() {
      if (!kept) {
        for (KvPdfText *t : texts) {
          delete t;
        }
      }
    }
  } copies{made};
  made.reserve(order.size() + columns.size());
  work.reserve(order.size() + columns.size());
  auto keep = [&work, &made](std::vector<KvPdfText *> &texts,
                             bool (*before)(const KvPdfText *, const KvPdfText *)) {
    std::stable_sort(texts.begin(), texts.end(), before);
    const size_t start = work.size();
    for (KvPdfText *t : texts) {
      if (work.size() == start || before(work.back(), t)) {
        std::unique_ptr<KvPdfText> copy(new KvPdfText(*t));
        made.push_back(copy.get());
        copy.release();
        work.push_back(made.back());
      }
    }
  };
  keep(order, readsBefore);
  if (!columns.empty()) {
    const std::vector<KvPdfText *> others(work.begin(), work.end());
    work.clear();
    keep(columns, columnReadsBefore);
    const std::vector<KvPdfText *> kept(work.begin(), work.end());
    work = placeColumnBands(others, kept, readingBoxOf);
  }

  if (!page->links.empty()) {
    for (KvPdfText *t : work) {
      const std::vector<KvPdfLinkedRange> ranges = linkedRanges(*t, page->links, usableLink);
      if (ranges.empty()) {
        continue;
      }
      t->hasLinks = true;
      t->linkRuns = linkPieces(*t, ranges, page->links);
      markWords(t, ranges);
    }
  }

  for (KvPdfText *t : page->texts) {
    delete t;
  }
  page->texts = std::move(work);
  copies.kept = true;
}
