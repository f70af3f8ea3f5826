// Records of painted paths captured during the graphics pass of a page.
#ifndef QUENDRA_MODEL_PATHCAPTURERECORD_H
#define QUENDRA_MODEL_PATHCAPTURERECORD_H

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <set>
#include <vector>

#include "model/CaptureClip.h"
#include "model/KvPdfSegmentType.h"

// How a captured path was painted (also held by the graphics state).
enum PaintKind {
  kPaintNone = -1,
  kPaintStroke = 0,                // S
  kPaintCloseStroke = 1,           // s
  kPaintFill = 2,                  // f, F
  kPaintEvenOddFill = 3,           // f*, axial and radial shading decompositions
  kPaintFillStroke = 4,            // B
  kPaintCloseFillStroke = 5,       // b
  kPaintEvenOddFillStroke = 6,     // B*
  kPaintCloseEvenOddFillStroke = 7 // b*
};

// Who filled a capture record.
enum CaptureSource {
  kSourceUnset = -1,
  kSourcePaint = 0,
  kSourceShading = 1,
  kSourceInterpreterSegments = 3 // the interpreter added the segments itself
};

// One straight or cubic piece of a captured path, in points, y downward from the page top.
// `kind` is a KvPdfSegmentType. The colour is the paint source's four bytes; a page may hold
// hundreds of thousands of segments, so they are kept as bytes.
struct PathCaptureSegment {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double p0x = 0, p0y = 0, c1x = 0, c1y = 0, c2x = 0, c2y = 0, p3x = 0, p3y = 0;
  unsigned char colourExtra = 0, red = 0, green = 0, blue = 0;
  signed char kind = kSegmentUnset;
};

// The 1-based numbers of the segments one capture call added, ascending and without repeats,
// kept in one array: a shading's record holds one such set per piece, where a tree would cost
// a node per number. Converts to and compares with std::set<int>.
class SegmentSet {
public:
  using value_type = int;
  using const_iterator = std::vector<int>::const_iterator;
  using iterator = const_iterator;

  SegmentSet() = default;
  SegmentSet(std::initializer_list<int> numbers) {
    for (int n : numbers) {
      insert(n);
    }
  }
  SegmentSet(const std::set<int> &numbers) : items(numbers.begin(), numbers.end()) {}
  // The `count` numbers from `first` on.
  static SegmentSet consecutive(int first, int count) {
    SegmentSet set;
    set.items.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
      set.items.push_back(first + i);
    }
    return set;
  }

  void insert(int n) {
    auto at = std::lower_bound(items.begin(), items.end(), n);
    if (at == items.end() || *at != n) {
      items.insert(at, n);
    }
  }
  std::size_t count(int n) const { return std::binary_search(items.begin(), items.end(), n); }
  std::size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }
  const_iterator begin() const { return items.begin(); }
  const_iterator end() const { return items.end(); }
  operator std::set<int>() const { return std::set<int>(items.begin(), items.end()); }

  friend bool operator==(const SegmentSet &a, const SegmentSet &b) { return a.items == b.items; }
  friend bool operator!=(const SegmentSet &a, const SegmentSet &b) { return !(a == b); }
  friend bool operator==(const SegmentSet &a, const std::set<int> &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const std::set<int> &b, const SegmentSet &a) { return a == b; }

private:
  std::vector<int> items;
};

// One painted path. Copies are deep: both lists are copied with their contents.
struct PathCaptureRecord {
  int paintKind = kPaintNone;
  int closedFlag = 0;
  int colourExtra = 255;
  int red = 255, green = 255, blue = 255;
  double lineWidth = 1.0; // points, as the page shows it
  int source = kSourceUnset;
  int sequence = 0;
  int auxFlag = 0;
  int reserved = 0;
  // The stroke of a painting. The fill and the stroke record of "B", "b", "B*" and "b*" carry
  // the same paint kind; this tells them apart.
  bool stroked = false;
  // Constant opacity of the painting (ca for fills and shadings, CA for strokes), 0 to 1.
  double opacity = 1.0;
  // The painting shows mixed with what lies beneath it, beyond its opacity: painted in a blend
  // mode other than Normal, under a soft mask, or inside a transparency group laid on the page
  // so. Its pictures take their colours from the rendered page.
  bool blended = false;
  // A shading painted piece by piece (function-based, triangle and patch shadings): each
  // segment set is one closed piece, curves included, filled in its own colour.
  bool shadingPieces = false;
  // The clip the painting was made under; null when nothing clipped it.
  CaptureClipRef clip;
  // One set per device capture call: 1-based positions in `segments` of what it added.
  std::vector<SegmentSet> segmentGroups;
  std::vector<PathCaptureSegment> segments;
};

// The record outlines its path: a stroke of any paint kind.
inline bool strokesPath(const PathCaptureRecord &record) {
  return record.stroked || record.paintKind == kPaintStroke ||
         record.paintKind == kPaintCloseStroke;
}

// The record fills by the even-odd rule ("f*", "B*", "b*" and the shading decompositions).
inline bool fillsEvenOdd(const PathCaptureRecord &record) {
  return !strokesPath(record) &&
         (record.paintKind == kPaintEvenOddFill || record.paintKind == kPaintEvenOddFillStroke ||
          record.paintKind == kPaintCloseEvenOddFillStroke);
}

#endif
