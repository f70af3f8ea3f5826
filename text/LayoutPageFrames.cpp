// Text whose baseline runs at an angle other than a quarter turn: the intake takes its glyphs
// in the frame of their angle (LayoutFrame), where they join into words as upright text does,
// and the layout lays the words of nearly one angle out together in one frame, then turns each
// line upright about its middle, so that it takes its place among the page's upright lines.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "gfx/GfxGraphicsState.h"
#include "gfx/TextDirection.h"
#include "text/LayoutGeometry.h"
#include "text/LayoutPage.h"
#include "text/PaintCoverage.h"
#include "text/WordChannels.h"

namespace {

// A baseline within this angle (radians, about 0.06 degrees) of a quarter turn runs along it:
// across a page its ends lie within a point of one line.
constexpr double kQuarterTurnReach = 1e-3;

// Glyphs whose baselines lie within this angle of each other (radians) take one frame.
constexpr double kSameFrame = 5e-4;

// Frames within this angle (radians, half a degree) of the first of a group are laid out
// together, in the frame of the group's most characters: the words of a scan's text layer,
// each set at the slope found for its own line, join into lines and blocks.
constexpr double kFrameGroup = 0.5 * M_PI / 180;

// Moves the word (rotation 0 in frame `from`) into frame `to`: its first character's origin
// stays where it is on the page.
void carryWord(LayoutWord *w, const LayoutFrame &from, const LayoutFrame &to) {
  double x, y, u, v;
  from.toDevice(w->edges[0], w->base, &x, &y);
  to.toFrame(x, y, &u, &v);
  w->translate(u - w->edges[0], v - w->base);
}

// Turns each line of the block, laid out in `frame`, upright about its middle, and makes the
// block's box that of its upright lines.
void standLinesUpright(LayoutBlock *block, const LayoutFrame &frame) {
  bool first = true;
  for (LayoutLine *line = block->lines; line; line = line->next) {
    const double u = (line->xMin + line->xMax) / 2;
    const double v = (line->yMin + line->yMax) / 2;
    double x, y;
    frame.toDevice(u, v, &x, &y);
    line->translate(x - u, y - v);
    line->angle = frame.degrees();
    if (first) {
      block->xMin = line->xMin;
      block->xMax = line->xMax;
      block->yMin = line->yMin;
      block->yMax = line->yMax;
      first = false;
    } else {
      uniteBox(block, *line);
    }
  }
}

} // namespace

int LayoutPage::frameOf(const GfxGraphicsState &state) {
  if (currentFont && currentFont->verticalWriting) {
    return 0;
  }
  double m[4];
  state.textToDeviceMatrix(m);
  double ax, ay;
  advanceDirection(state, m, &ax, &ay);
  if (ax == 0 || ay == 0) {
    return 0;
  }
  const double angle = std::atan2(-ay, ax);
  if (!std::isfinite(angle)) {
    return 0;
  }
  const double quarter = std::round(angle / (M_PI / 2)) * (M_PI / 2);
  if (std::fabs(angle - quarter) <= kQuarterTurnReach) {
    return 0;
  }
  auto near = frameAt.lower_bound(angle - kSameFrame);
  if (near != frameAt.end() && near->first <= angle + kSameFrame) {
    return near->second;
  }
  frames.emplace_back(angle);
  const int index = static_cast<int>(frames.size() - 1);
  frameAt.emplace(angle, index);
  return index;
}

void LayoutPage::placeInFrame(const GfxGraphicsState &state, TakenGlyph *g) {
  const int frame = frameOf(state);
  if (frame != glyphFrame) {
    if (currentWord && nesting == 0 && currentWord->frame != frame) {
      finishWord();
    }
    leftOut.held = false;
    spaceRun.after = nullptr;
    glyphFrame = frame;
  }
  if (frame != 0) {
    const LayoutFrame &f = frames[static_cast<size_t>(frame)];
    f.toFrame(g->x1, g->y1, &g->x1, &g->y1);
    f.toFrame(g->w1, g->h1, &g->w1, &g->h1);
  }
}

void LayoutPage::deviceBox(const LayoutWord *w, double *xMin, double *yMin, double *xMax,
                           double *yMax) const {
  if (w->frame <= 0 || static_cast<size_t>(w->frame) >= frames.size()) {
    *xMin = w->xMin;
    *yMin = w->yMin;
    *xMax = w->xMax;
    *yMax = w->yMax;
    return;
  }
  const LayoutFrame &f = frames[static_cast<size_t>(w->frame)];
  *xMin = *yMin = HUGE_VAL;
  *xMax = *yMax = -HUGE_VAL;
  for (int corner = 0; corner < 4; ++corner) {
    double x, y;
    f.toDevice(corner & 1 ? w->xMax : w->xMin, corner & 2 ? w->yMax : w->yMin, &x, &y);
    *xMin = std::min(*xMin, x);
    *xMax = std::max(*xMax, x);
    *yMin = std::min(*yMin, y);
    *yMax = std::max(*yMax, y);
  }
}

void LayoutPage::forEachStoredWord(const std::function<void(LayoutWord *)> &visit) {
  auto walk = [&visit](LayoutWord *words) {
    for (LayoutWord *w = words; w; w = w->next) {
      visit(w);
    }
  };
  walk(rawWords);
  walk(frameWords);
  for (LayoutWordPool *pool : pools) {
    for (size_t b = 0; pool && b < pool->buckets.size(); ++b) {
      walk(pool->buckets[b]);
    }
  }
}

void LayoutPage::hideCovered(const PaintCoverage &coverage) {
  forEachStoredWord([&](LayoutWord *w) {
    double xMin, yMin, xMax, yMax;
    deviceBox(w, &xMin, &yMin, &xMax, &yMax);
    if (!w->invisible && coverage.covers(xMin, yMin, xMax, yMax, w->paintMark)) {
      w->invisible = true;
    }
  });
}

void LayoutPage::hideTurnedType3() {
  forEachStoredWord([&](LayoutWord *w) {
    if (!w->type3) {
      return;
    }
    bool turned = w->rotation != 0 || w->slanted;
    if (w->frame > 0 && static_cast<size_t>(w->frame) < frames.size()) {
      const LayoutFrame &f = frames[static_cast<size_t>(w->frame)];
      turned = !readsRightwards(f.c, -f.s);
    }
    if (turned) {
      w->invisible = true;
    }
  });
}

void LayoutPage::layoutFrames(const UnicodeOutputMap *map, long long *rotationChars) {
  if (!frameWords) {
    return;
  }
  // The words of each frame, taken off the list, and the characters each frame holds.
  std::vector<std::vector<std::unique_ptr<LayoutWord>>> words(frames.size());
  std::vector<long long> chars(frames.size(), 0);
  while (frameWords) {
    LayoutWord *w = frameWords;
    frameWords = w->next;
    w->next = nullptr;
    std::unique_ptr<LayoutWord> held(w);
    const size_t f = static_cast<size_t>(w->frame);
    if (f > 0 && f < frames.size()) {
      chars[f] += w->charCount;
      words[f].push_back(std::move(held));
    }
  }
  frameLastWord = nullptr;

  // Groups of frames in order of angle, each within kFrameGroup of its first.
  auto at = frameAt.begin();
  while (at != frameAt.end()) {
    const double start = at->first;
    std::vector<int> group;
    int main = at->second;
    for (; at != frameAt.end() && at->first - start <= kFrameGroup; ++at) {
      group.push_back(at->second);
      if (chars[static_cast<size_t>(at->second)] > chars[static_cast<size_t>(main)]) {
        main = at->second;
      }
    }
    const LayoutFrame &frame = frames[static_cast<size_t>(main)];
    std::unique_ptr<LayoutWordPool> pool(new LayoutWordPool());
    for (int f : group) {
      for (std::unique_ptr<LayoutWord> &w : words[static_cast<size_t>(f)]) {
        if (f != main) {
          carryWord(w.get(), frames[static_cast<size_t>(f)], frame);
          w->frame = main;
        }
        if (pool->insert(w.get())) {
          w.release(); // the pool's
        } else {
          w.reset(); // a word the pool refuses cannot be laid out
        }
      }
    }
    findTallGlyphs(pool.get(), 0);
    int scan = pool->minBucket;
    // Gutters are told between upright lines only: the words of a scan's tilted layer, each
    // set at its own slope, leave gaps that line up from line to line.
    const WordChannels channels(nullptr, 0);
    while (LayoutBlock *grown = growBlock(pool.get(), 0, &scan, channels)) {
      std::unique_ptr<LayoutBlock> held(grown);
      held->formLines(map);
      standLinesUpright(grown, frame);
      blocks.push_back(grown);
      held.release(); // the list's, then its flow's
      rotationChars[0] += grown->charCount;
      if (primaryRotation < 0 || rotationChars[0] > rotationChars[primaryRotation]) {
        primaryRotation = 0;
      }
      ++blockCount;
    }
  }
}
