// Words of a scan's OCR layer parted by glyphs that draw nothing and have no value.
#include "text/OcrLayer.h"

#include <cmath>
#include <memory>

#include "text/LayoutGeometry.h"
#include "text/LayoutWord.h"

namespace {

// A letter drawn this near (in parts of the font size) to where the gap before it ends follows
// it.
constexpr double kGapReach = 0.1;

// A glyph drawn after the held words begins inside them where its origin lies this near their
// baseline and this far behind their far end (in parts of the font size).
constexpr double kOverrunBase = 0.2;
constexpr double kOverrunReach = 0.1;

} // namespace

OcrLayer::~OcrLayer() {
  clear();
}

void OcrLayer::clear() {
  for (LayoutWord *w : words) {
    delete w;
  }
  words.clear();
  follower = nullptr;
  waiting = parting = false;
  gap = Gap();
}

void OcrLayer::noteGap(const LayoutWord *word, double endX, double endY, int streamEnd) {
  gap.word = word;
  gap.endX = endX;
  gap.endY = endY;
  gap.streamEnd = streamEnd;
}

bool OcrLayer::followsGap(const LayoutWord *word, double x1, double y1, int streamPos) const {
  if (!word || gap.word != word || gap.streamEnd != streamPos) {
    return false;
  }
  const double reach = kGapReach * std::fabs(word->fontSize);
  return std::fabs(x1 - gap.endX) <= reach && std::fabs(y1 - gap.endY) <= reach;
}

bool OcrLayer::hold(LayoutWord *word, const Store &store) {
  const bool follows = word == follower;
  if (follows) {
    follower = nullptr;
  }
  if (word->charCount > 0 && (parting || follows)) {
    words.push_back(word);
    waiting = !parting;
    return true;
  }
  if (follows && !words.empty()) {
    waiting = true; // the word that would follow them has no letters
  } else if (!words.empty()) {
    release(store); // drawn before this word
  }
  return false;
}

void OcrLayer::settle(double x1, double y1, LayoutWord **spaceRunAfter, const Store &store) {
  waiting = false;
  bool whole = words.size() > 1;
  const LayoutWord *first = whole ? words.front() : nullptr;
  for (size_t i = 1; whole && i < words.size(); ++i) {
    whole = words[i]->rotation == first->rotation && words[i]->font == first->font;
  }
  if (whole) {
    // Along the words' advance, as coordinates that grow with it.
    const int r = first->rotation;
    const bool onX = onXAxis(r);
    const double sign = r == 0 || r == 1 ? 1 : -1;
    auto farEdge = [r](const LayoutWord *w) {
      return r == 0 ? w->xMax : r == 1 ? w->yMax : r == 2 ? -w->xMin : -w->yMin;
    };
    const double size = std::fabs(first->fontSize);
    const double along = sign * (onX ? x1 : y1);
    whole = std::fabs((onX ? y1 : x1) - first->base) <= kOverrunBase * size &&
            along > farEdge(first) && along < farEdge(words.back()) - kOverrunReach * size;
  }
  if (whole && first->font) {
    first->font->wordsOverrun = true;
  }
  storeHeld(whole, spaceRunAfter, store);
}

void OcrLayer::storeHeld(bool whole, LayoutWord **spaceRunAfter, const Store &store) {
  std::vector<std::unique_ptr<LayoutWord>> held;
  held.reserve(words.size());
  for (LayoutWord *w : words) {
    held.emplace_back(w);
  }
  words.clear();
  follower = nullptr;
  waiting = false;
  if (whole && !held.empty()) {
    LayoutWord *first = held.front().get();
    for (size_t i = 1; i < held.size(); ++i) {
      first->absorb(held[i].get());
      if (spaceRunAfter && *spaceRunAfter == held[i].get()) {
        *spaceRunAfter = first;
      }
      held[i].reset();
    }
    first->overrun = true;
    store(held.front().release());
    return;
  }
  for (std::unique_ptr<LayoutWord> &w : held) {
    store(w.release());
  }
}
