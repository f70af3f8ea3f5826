#include "writers/HtmlLinks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "model/ColumnBands.h"
#include "writers/WebLink.h"

namespace {

// KvPdfLink::actionKind of a URI link.
constexpr int kUriAction = 3;

// A link edge more than this fraction into a character takes the whole character.
constexpr double kCharacterFraction = 0.15;

bool writtenBefore(const KvPdfText *a, const KvPdfText *b) {
  double ka = std::trunc(a->baseline), kb = std::trunc(b->baseline);
  if (lessOrNan(ka, kb) || lessOrNan(kb, ka)) {
    return lessOrNan(ka, kb);
  }
  return lessOrNan(a->xMin, b->xMin);
}

// A distance in characters as a count: the whole part, one more when the rest is above the
// threshold (when roundUp), never below 0 or above cap.
size_t characters(double v, size_t cap, bool roundUp) {
  if (!(v > 0)) {
    return 0;
  }
  if (v >= static_cast<double>(cap)) {
    return cap;
  }
  double whole = std::trunc(v);
  size_t n = static_cast<size_t>(whole) + (roundUp && v - whole > kCharacterFraction ? 1 : 0);
  return std::min(n, cap);
}

// Appends characters [from, to) of the text as one piece; nothing when the range is empty.
void addPiece(std::vector<KvPdfLinkRun> &pieces, const std::wstring &text, size_t from, size_t to,
              const std::string *url) {
  to = std::min(to, text.size());
  if (from >= to) {
    return;
  }
  KvPdfLinkRun run;
  run.isLink = url != nullptr;
  run.text = text.substr(from, to - from);
  if (url) {
    run.url = *url;
  }
  pieces.push_back(std::move(run));
}

bool takesPart(const KvPdfLink &link) {
  return link.actionKind == kUriAction && isHyperlinkTarget(link.uri) &&
         std::isfinite(link.x0) && std::isfinite(link.x1) && std::isfinite(link.top) &&
         std::isfinite(link.bottom);
}

class LinkStep {
public:
  explicit LinkStep(const std::vector<const KvPdfText *> &ordered)
      : texts(ordered), content(ordered.size()) {}

  void apply(const KvPdfLink &link);
  // The text in progress gets its pieces and the rest of its characters.
  void finishCurrent();

  std::vector<HtmlLinkedContent> take() { return std::move(content); }

private:
  void start(size_t i) {
    const KvPdfText *t = texts[i];
    current = i;
    pieces.clear();
    pos = 0;
    charWidth = (t->xMax - t->xMin) / static_cast<double>(t->wideText.size());
  }
  void linkWhole(size_t i, const std::string &url) {
    std::vector<KvPdfLinkRun> whole;
    addPiece(whole, texts[i]->wideText, 0, texts[i]->wideText.size(), &url);
    content[i] = std::move(whole);
  }

  const std::vector<const KvPdfText *> &texts;
  std::vector<HtmlLinkedContent> content;
  size_t cursor = 0;
  std::optional<size_t> current; // the text in progress
  std::vector<KvPdfLinkRun> pieces;
  size_t pos = 0; // characters of the text in progress already in pieces
  double charWidth = 0;
};

void LinkStep::finishCurrent() {
  if (!current) {
    return;
  }
  const std::wstring &r = texts[*current]->wideText;
  addPiece(pieces, r, pos, r.size(), nullptr);
  content[*current] = std::move(pieces);
  pieces.clear();
  current.reset();
}

void LinkStep::apply(const KvPdfLink &link) {
  const double y = std::trunc(link.x0), ye = std::trunc(link.x1);
  for (size_t i = cursor; i < texts.size(); ++i) {
    const KvPdfText *t = texts[i];
    const std::wstring &r = t->wideText;
    const size_t length = r.size();
    if (length == 0 || !std::isfinite(t->xMin) || !std::isfinite(t->xMax) ||
        !(link.top < t->baseline && t->baseline < link.bottom)) {
      continue;
    }
    const double x = std::trunc(t->xMin), xe = std::trunc(t->xMax);
    const bool endsInside = ye < xe && xe - ye > 2;
    if (y > x) {
      if (y >= xe) {
        continue;
      }
      if (endsInside) {
        // Inner split; here xMax > xMin, as trunc(xMax) > trunc(xMin).
        if (current != i) {
          finishCurrent();
          start(i);
        }
        size_t first = characters((link.x0 - t->xMin) / charWidth, length, true);
        size_t count = characters((link.x1 - link.x0) / charWidth, length, true);
        size_t end = std::min(first + count, length);
        first = std::max(first, pos);
        end = std::max(end, first);
        addPiece(pieces, r, pos, first, nullptr);
        addPiece(pieces, r, first, end, &link.uri);
        pos = end;
        cursor = i;
        return;
      }
      if (current == i) {
        // Reaches the end of the text in progress: its last characters close the split.
        size_t count = characters((t->xMax - link.x0) / charWidth, length, false);
        size_t cut = std::max(length - count, pos);
        addPiece(pieces, r, pos, cut, nullptr);
        addPiece(pieces, r, cut, length, &link.uri);
        content[i] = std::move(pieces);
        pieces.clear();
        current.reset();
      } else if (y - x < 4) {
        linkWhole(i, link.uri);
      } else {
        // Tail split.
        double width = (t->xMax - t->xMin) / static_cast<double>(length);
        size_t count = characters((t->xMax - link.x0) / width, length, true);
        std::vector<KvPdfLinkRun> split;
        addPiece(split, r, 0, length - count, nullptr);
        addPiece(split, r, length - count, length, &link.uri);
        content[i] = std::move(split);
      }
      cursor = i + 1;
      return;
    }
    if (endsInside) {
      // Head split.
      if (current && *current != i) {
        finishCurrent();
      }
      if (current == i || !(t->xMax > t->xMin)) {
        continue;
      }
      start(i);
      size_t count = characters((link.x1 - t->xMin) / charWidth, length, true);
      addPiece(pieces, r, 0, count, &link.uri);
      pos = count;
      cursor = i;
      return;
    }
    linkWhole(i, link.uri);
    cursor = i + 1;
    return;
  }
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
      if (kept.size() == start || before(kept.back(), t)) {
        kept.push_back(t);
      }
    }
  };
  keep(order, writtenBefore);
  if (columns.empty()) {
    return kept;
  }
  // Columns of vertical writing in bands, each where it stands among the other texts.
  const std::vector<const KvPdfText *> others(std::move(kept));
  kept.clear();
  keep(columns, columnReadsBefore);
  return placeColumnBands(others, kept, readingBoxOf);
}

std::vector<HtmlLinkedContent> htmlLinkStep(const std::vector<const KvPdfText *> &texts,
                                            const std::vector<KvPdfLink> &links) {
  LinkStep step(texts);
  for (const KvPdfLink &link : links) {
    if (takesPart(link)) {
      step.apply(link);
    }
  }
  step.finishCurrent();
  return step.take();
}
