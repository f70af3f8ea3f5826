#include "analysis/PageLinks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/ColumnBands.h"
#include "model/KvPdf.h"

namespace {

// The action kind of a URI link in KvPdfLink::actionKind.
constexpr int kUriLinkKind = 3;

// A link edge inside a character counts that character from a fraction above this on.
constexpr double kPositionThreshold = 0.15;

// True when v truncates to a value of the int range: positions are whole points.
bool truncatesToInt(double v) {
  return std::isfinite(v) && v > -2147483649.0 && v < 2147483648.0;
}

// Orders two keys; NaN goes after every number and equals NaN, which keeps the order strict
// weak for texts with broken coordinates.
int compareKeys(double a, double b) {
  bool aNan = std::isnan(a), bNan = std::isnan(b);
  if (aNan || bNan) {
    return aNan == bNan ? 0 : (aNan ? 1 : -1);
  }
  return a < b ? -1 : (b < a ? 1 : 0);
}

// KvPdfText::operator< (truncated baseline, then xMin) made total for NaN.
bool readsBefore(const KvPdfText *a, const KvPdfText *b) {
  int c = compareKeys(std::trunc(a->baseline), std::trunc(b->baseline));
  if (c != 0) {
    return c < 0;
  }
  return compareKeys(a->xMin, b->xMin) < 0;
}

// The character position of a distance of v characters: the whole part, plus one when the
// fraction is above the threshold. Negative values give 0; the result is capped at `cap`.
size_t charPosition(double v, size_t cap) {
  if (!(v > 0)) {
    return 0;
  }
  if (v >= static_cast<double>(cap)) {
    return cap;
  }
  double whole = std::floor(v);
  size_t pos = static_cast<size_t>(whole) + (v - whole > kPositionThreshold ? 1 : 0);
  return std::min(pos, cap);
}

// The characters [from, to) of the text, cut to its length, as one piece; nothing when empty.
// Returns the piece's character range as appended (empty when none was).
std::pair<size_t, size_t> appendPiece(KvPdfText *text, size_t from, size_t to, bool isLink,
                                      const std::string &url) {
  size_t length = text->wideText.size();
  to = std::min(to, length);
  if (from >= to) {
    return {0, 0};
  }
  KvPdfLinkRun run;
  run.isLink = isLink;
  run.text = text->wideText.substr(from, to - from);
  if (isLink) {
    run.url = url;
  }
  text->linkRuns.push_back(std::move(run));
  return {from, to};
}

// The characters [from, to) of a text that one link covers.
struct LinkedRange {
  KvPdfText *text;
  size_t from, to;
  int linkIndex;
};

// Gives every word of the text the link of the range (one of this text's) that covers more than
// half of its characters. A word is looked for in the text's wide text after the previous word;
// one that is not found there (a right-to-left run, written reversed) keeps its index.
void markWords(KvPdfText *text, const std::vector<LinkedRange> &ranges) {
  size_t pos = 0;
  for (KvPdfSubText &w : text->words) {
    if (w.wideText.empty()) {
      continue;
    }
    size_t at = text->wideText.find(w.wideText, pos);
    if (at == std::wstring::npos) {
      continue;
    }
    const size_t end = at + w.wideText.size();
    pos = end;
    for (const LinkedRange &r : ranges) {
      size_t covered = std::min(end, r.to) > std::max(at, r.from)
                           ? std::min(end, r.to) - std::max(at, r.from)
                           : 0;
      if (covered * 2 > w.wideText.size()) {
        w.linkIndex = r.linkIndex;
        break;
      }
    }
  }
}

// A text a link may cut: it has characters, a positive width and whole-point coordinates.
bool usableText(const KvPdfText *t) {
  return !t->wideText.empty() && truncatesToInt(t->xMin) && truncatesToInt(t->xMax) &&
         truncatesToInt(t->baseline) && t->xMax > t->xMin;
}

bool usableLink(const KvPdfLink &link) {
  return link.actionKind == kUriLinkKind && truncatesToInt(link.x0) && truncatesToInt(link.x1) &&
         truncatesToInt(link.top) && truncatesToInt(link.bottom);
}

// The walk over the links of one page.
class LinkWalk {
public:
  explicit LinkWalk(std::vector<KvPdfText *> &texts) : work(texts) {}

  // Applies one URI link, the page's link number linkIndex; false when a piece boundary fell
  // beyond its text and the walk stops.
  bool apply(const KvPdfLink &link, int linkIndex);
  // Gives the rest of the current text, when its split has pieces, as one plain piece.
  void closeSplit();

  // The character ranges of the linked pieces appended so far.
  const std::vector<LinkedRange> &linkedRanges() const { return linked; }

private:
  // Makes text i the current one and measures its character width.
  void startText(size_t i);
  // Appends a linked piece of the current link to text t.
  void appendLinked(KvPdfText *t, size_t from, size_t to);

  std::vector<KvPdfText *> &work;
  size_t scanStart = 0;
  size_t current = 0;
  size_t consumed = 0; // characters of the current text already in pieces
  int pieces = 0;      // links that cut the current text since its split started
  double charWidth = 0;
  const KvPdfLink *link_ = nullptr; // the link being applied
  int linkIndex_ = -1;
  std::vector<LinkedRange> linked;
};

void LinkWalk::appendLinked(KvPdfText *t, size_t from, size_t to) {
  std::pair<size_t, size_t> r = appendPiece(t, from, to, true, link_->uri);
  if (r.first < r.second) {
    linked.push_back({t, r.first, r.second, linkIndex_});
  }
}

void LinkWalk::startText(size_t i) {
  current = i;
  const KvPdfText *t = work[i];
  charWidth = (t->xMax - t->xMin) / static_cast<double>(t->wideText.size());
}

void LinkWalk::closeSplit() {
  if (pieces > 0) {
    KvPdfText *t = work[current];
    appendPiece(t, consumed, t->wideText.size(), false, std::string());
  }
  pieces = 0;
}

bool LinkWalk::apply(const KvPdfLink &link, int linkIndex) {
  link_ = &link;
  linkIndex_ = linkIndex;
  const double left = link.x0, right = link.x1;
  const double x0 = std::trunc(left), x1 = std::trunc(right);
  for (size_t i = scanStart; i < work.size(); ++i) {
    KvPdfText *t = work[i];
    if (!usableText(t) || !(link.top < t->baseline && t->baseline < link.bottom)) {
      continue;
    }
    const double a = std::trunc(t->xMin), b = std::trunc(t->xMax);
    const size_t length = t->wideText.size();
    // Positions may run one past the text; a later piece starting there stops the walk.
    const size_t cap = length + 1;
    const bool splitOpen = i == current && pieces > 0;
    const bool reachesEnd = x1 >= b - 2;
    if (x0 <= a) {
      // Starts at or before the text. A text whose split is open takes no such link.
      if (splitOpen) {
        continue;
      }
      if (reachesEnd) {
        appendLinked(t, 0, length);
        t->hasLinks = true;
        scanStart = i + 1;
        return true;
      }
      closeSplit();
      startText(i);
      size_t k = charPosition((right - t->xMin) / charWidth, cap);
      appendLinked(t, 0, k);
      t->hasLinks = true;
      consumed = k;
      ++pieces;
      scanStart = i;
      return true;
    }
    if (x0 >= b) {
      continue; // starts after the text
    }
    // Starts inside the text.
    if (!reachesEnd) {
      if (splitOpen) {
        if (consumed > length) {
          return false;
        }
        size_t s = charPosition((left - t->xMin) / charWidth, cap);
        size_t n = charPosition((right - left) / charWidth, cap);
        size_t from = std::max(s, consumed);
        appendPiece(t, consumed, from, false, std::string());
        appendLinked(t, from, s + n);
        consumed = std::max(consumed, s + n);
        return true;
      }
      closeSplit();
      startText(i);
      size_t s = charPosition((left - t->xMin) / charWidth, cap);
      size_t n = charPosition((right - left) / charWidth, cap);
      if (s > length) {
        return false;
      }
      appendPiece(t, 0, s, false, std::string());
      t->hasLinks = true;
      appendLinked(t, s, s + n);
      consumed = s + n;
      ++pieces;
      scanStart = i;
      return true;
    }
    if (splitOpen) {
      // Finishes the split: the last n characters, counted from the text's right edge.
      if (consumed > length) {
        return false;
      }
      double count = std::trunc((t->xMax - left) / charWidth);
      size_t n = count > 0 ? static_cast<size_t>(std::min(count, static_cast<double>(length))) : 0;
      size_t cut = std::max(length - n, consumed);
      appendPiece(t, consumed, cut, false, std::string());
      appendLinked(t, cut, length);
      pieces = 0;
      scanStart = i + 1;
      return true;
    }
    t->hasLinks = true;
    if (x0 - a < 4) {
      appendLinked(t, 0, length);
    } else {
      double width = (t->xMax - t->xMin) / static_cast<double>(length);
      size_t k = std::min(charPosition((t->xMax - left) / width, cap), length);
      appendPiece(t, 0, length - k, false, std::string());
      appendLinked(t, length - k, length);
    }
    scanStart = i + 1;
    return true;
  }
  return true;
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
    LinkWalk walk(work);
    for (size_t i = 0; i < page->links.size(); ++i) {
      const KvPdfLink &link = page->links[i];
      if (!usableLink(link)) {
        continue;
      }
      if (!walk.apply(link, static_cast<int>(i))) {
        break;
      }
    }
    walk.closeSplit();
    // The words under the linked pieces take their link's number.
    std::map<KvPdfText *, std::vector<LinkedRange>> byText;
    for (const LinkedRange &r : walk.linkedRanges()) {
      byText[r.text].push_back(r);
    }
    for (const auto &entry : byText) {
      markWords(entry.first, entry.second);
    }
  }

  for (KvPdfText *t : page->texts) {
    delete t;
  }
  page->texts = std::move(work);
  copies.kept = true;
}
