#include "model/LinkedText.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <string>

namespace {

// A glyph's box on the page.
struct GlyphBox {
  double x0, x1, y0, y1;
};

// Whether the link's rectangle holds the middle of the box (edges included). A rectangle or a
// box with a coordinate that is not a number holds nothing.
bool holdsMiddle(const KvPdfLink &link, const GlyphBox &box) {
  const double x = (box.x0 + box.x1) * 0.5, y = (box.y0 + box.y1) * 0.5;
  const double left = std::min(link.x0, link.x1), right = std::max(link.x0, link.x1);
  const double top = std::min(link.top, link.bottom), bottom = std::max(link.top, link.bottom);
  return x >= left && x <= right && y >= top && y <= bottom;
}

// The box of character i of a word of n characters: its glyph's bounds, else an even share of
// the word's box (from the right for a word read right to left), across the word's box.
GlyphBox glyphOf(const KvPdfSubText &w, size_t i, size_t n) {
  if (w.charBounds.size() == 2 * n) {
    return {w.charBounds[2 * i], w.charBounds[2 * i + 1], w.yMin, w.yMax};
  }
  if (!w.horizontal || n <= 1) {
    return {w.xMin, w.xMax, w.yMin, w.yMax};
  }
  const double step = (w.xMax - w.xMin) / static_cast<double>(n);
  const size_t k = w.rightToLeft ? n - 1 - i : i;
  return {w.xMin + step * static_cast<double>(k), w.xMin + step * static_cast<double>(k + 1),
          w.yMin, w.yMax};
}

// Directional embeddings, overrides and isolates, and the marks that end them.
bool isDirectionalMark(wchar_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
         c == 0x200F;
}

bool isGap(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) || isDirectionalMark(c); }

} // namespace

std::vector<size_t> wordPositions(const KvPdfText &text) {
  std::vector<size_t> starts;
  starts.reserve(text.words.size());
  size_t pos = 0;
  for (const KvPdfSubText &w : text.words) {
    const size_t at = text.wideText.find(w.wideText, pos);
    if (at == std::wstring::npos || w.wideText.empty()) {
      return {};
    }
    starts.push_back(at);
    pos = at + w.wideText.size();
  }
  return starts;
}

std::vector<KvPdfLinkedRange> linkedRanges(const KvPdfText &text,
                                           const std::vector<KvPdfLink> &links,
                                           const std::function<bool(const KvPdfLink &)> &takes) {
  std::vector<int> usable;
  for (size_t i = 0; i < links.size(); ++i) {
    if (takes(links[i])) {
      usable.push_back(static_cast<int>(i));
    }
  }
  const size_t length = text.wideText.size();
  if (usable.empty() || length == 0) {
    return {};
  }
  auto linkOf = [&](const GlyphBox &box) {
    for (int k : usable) {
      if (holdsMiddle(links[static_cast<size_t>(k)], box)) {
        return k;
      }
    }
    return -1;
  };

  // The link of every character of the text (-1: none), and whether it is a glyph of a word
  // rather than a space or mark between words.
  std::vector<int> owner(length, -1);
  std::vector<char> glyph(length, 0);
  const std::vector<size_t> starts = wordPositions(text);
  if (!starts.empty()) {
    for (size_t j = 0; j < text.words.size(); ++j) {
      const KvPdfSubText &w = text.words[j];
      const size_t n = w.wideText.size();
      for (size_t i = 0; i < n; ++i) {
        owner[starts[j] + i] = linkOf(glyphOf(w, i, n));
        glyph[starts[j] + i] = 1;
      }
    }
  } else {
    // Without its words the text's characters share its box evenly.
    KvPdfSubText whole;
    whole.xMin = text.xMin, whole.xMax = text.xMax;
    whole.yMin = text.yMin, whole.yMax = text.yMax;
    whole.rightToLeft = text.rightToLeft;
    for (size_t i = 0; i < length; ++i) {
      if (!isGap(text.wideText[i])) {
        owner[i] = linkOf(glyphOf(whole, i, length));
        glyph[i] = 1;
      }
    }
  }

  // What stands between two glyphs of one link is linked with them.
  size_t i = 0;
  while (i < length) {
    if (glyph[i]) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < length && !glyph[end]) {
      ++end;
    }
    if (i > 0 && end < length && owner[i - 1] >= 0 && owner[i - 1] == owner[end]) {
      std::fill(owner.begin() + static_cast<std::ptrdiff_t>(i),
                owner.begin() + static_cast<std::ptrdiff_t>(end), owner[end]);
    }
    i = end;
  }

  std::vector<KvPdfLinkedRange> ranges;
  for (size_t k = 0; k < length; ++k) {
    if (owner[k] < 0) {
      continue;
    }
    if (!ranges.empty() && ranges.back().to == k && ranges.back().linkIndex == owner[k]) {
      ranges.back().to = k + 1;
    } else {
      ranges.push_back({k, k + 1, owner[k]});
    }
  }
  return ranges;
}

std::vector<KvPdfLinkRun> linkPieces(const KvPdfText &text,
                                     const std::vector<KvPdfLinkedRange> &ranges,
                                     const std::vector<KvPdfLink> &links) {
  std::vector<KvPdfLinkRun> pieces;
  const std::wstring &all = text.wideText;
  auto plain = [&](size_t from, size_t to) {
    if (from < to) {
      pieces.push_back({false, all.substr(from, to - from), std::string()});
    }
  };
  size_t at = 0;
  for (const KvPdfLinkedRange &r : ranges) {
    const size_t from = std::max(r.from, at), to = std::min(r.to, all.size());
    if (from >= to || r.linkIndex < 0 || static_cast<size_t>(r.linkIndex) >= links.size()) {
      continue;
    }
    plain(at, from);
    pieces.push_back({true, all.substr(from, to - from), links[static_cast<size_t>(r.linkIndex)].uri});
    at = to;
  }
  plain(at, all.size());
  return pieces;
}
