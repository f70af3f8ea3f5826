// The space glyphs a page draws. Between right-to-left letters, whose glyphs may come in any
// order and with gaps of their own, a space glyph drawn in a gap tells a word space.
#ifndef QUENDRA_TEXT_SPACEGLYPHS_H
#define QUENDRA_TEXT_SPACEGLYPHS_H

#include <cstddef>
#include <vector>

class LayoutWord;

class SpaceGlyphs {
public:
  // A space glyph with its device origin (x, y) and advance (dx, dy).
  void add(double x, double y, double dx, double dy) { glyphs.push_back({x, y, dx, dy}); }
  void clear();
  // Whether the middle of a space glyph lies between the far edge of w and the near edge of v
  // along w's axis (give or take a tenth of w's font size), its origin on w's baseline.
  bool between(const LayoutWord &w, const LayoutWord &v) const;

private:
  struct Glyph {
    double x, y, dx, dy;
  };
  // A glyph placed for the lookups along one axis: the band of 4 points its origin lies in
  // across the axis, its middle along the axis, its origin across it.
  struct Placed {
    long long band;
    double middle;
    double across;
  };
  std::vector<Glyph> glyphs;
  // The glyphs with finite coordinates by band, then middle, for text along x (byY) and along y
  // (byX), made when first asked for, and the count of glyphs they were made from.
  mutable std::vector<Placed> byY, byX;
  mutable size_t byYFrom = 0, byXFrom = 0;
};

#endif
