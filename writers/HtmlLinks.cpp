/*
 * Puts a page's texts into the order they are written in and cuts them into linked and plain
 * pieces. htmlTextOrder sorts horizontal and vertical texts separately, drops those that share a
 * place, applies the column reading order to the horizontal ones and then sets the vertical
 * columns among them. htmlLinkStep takes such a list and answers by position, so its result fits
 * only the list it was given.
 */
#include "writers/HtmlLinks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "model/ColumnBands.h"
#include "model/LinkedText.h"
#include "model/PageColumns.h"
#include "writers/WebLink.h"

namespace {

// KvPdfLink::actionKind of a URI link.
constexpr int kUriAction = 3;

bool writtenBefore(const KvPdfText *a, const KvPdfText *b) {
  double ka = std::trunc(a->baseline), kb = std::trunc(b->baseline);
  if (lessOrNan(ka, kb) || lessOrNan(kb, ka)) {
    return lessOrNan(ka, kb);
  }
  return lessOrNan(a->xMin, b->xMin);
}

bool takesPart(const KvPdfLink &link) {
  return link.actionKind == kUriAction && isHyperlinkTarget(link.uri) &&
         std::isfinite(link.x0) && std::isfinite(link.x1) && std::isfinite(link.top) &&
         std::isfinite(link.bottom);
}

} // namespace

std::vector<const KvPdfText *> htmlTextOrder(const KvPdfPage &page) {
  std::vector<const KvPdfText *> order, columns;
  order.reserve(page.texts.size());
  for (const KvPdfText *t : page.texts) {
    if (t) {
      (t->verticalWriting ? columns : order).push_back(t);
    }
  }
  std::vector<const KvPdfText *> kept;
  kept.reserve(order.size() + columns.size());
  // Texts that share a place are written once.
  auto keep = [&kept](std::vector<const KvPdfText *> &texts, bool (*before)(const KvPdfText *,
                                                                           const KvPdfText *)) {
    std::stable_sort(texts.begin(), texts.end(), before);
    const size_t start = kept.size();
    for (const KvPdfText *t : texts) {
      // In the sorted list a text that does not come after the last kept one shares its place. The
      // stable sort has put the earliest in the page's list first, so that one stays.
      if (kept.size() == start || before(kept.back(), t)) {
        kept.push_back(t);
      }
    }
  };
  keep(order, writtenBefore);
  // Sections of columns read a column to its end, then the next.
  const PageColumnLayout layout = findPageColumns(kept);
  if (!layout.sections.empty()) {
    // The reading order holds indices into kept, so the new list is built beside it and replaces
    // it afterwards.
    std::vector<const KvPdfText *> read;
    read.reserve(kept.size());
    for (size_t i : columnReadingOrder(kept, layout)) {
      read.push_back(kept[i]);
    }
    kept = std::move(read);
  }
  if (columns.empty()) {
    return kept;
  }
  // Columns of vertical writing in bands, each where it stands among the other texts.
  const std::vector<const KvPdfText *> others(std::move(kept));
  kept.clear();
  keep(columns, columnReadsBefore);
  return placeColumnBands(others, kept, readingBoxOf);
}

// Dereferences each text, so the list must hold no null; htmlTextOrder leaves them out. An entry
// without ranges stays an empty optional, which tells the caller to write the text whole.
std::vector<HtmlLinkedContent> htmlLinkStep(const std::vector<const KvPdfText *> &texts,
                                            const std::vector<KvPdfLink> &links) {
  std::vector<HtmlLinkedContent> content(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::vector<KvPdfLinkedRange> ranges = linkedRanges(*texts[i], links, takesPart);
    if (!ranges.empty()) {
      content[i] = linkPieces(*texts[i], ranges, links);
    }
  }
  return content;
}
