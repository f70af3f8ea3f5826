// The words of one rotation of a page by their baselines, to tell a gutter from a wide space:
// a gap between two words of a line is a gutter when it runs on down the page, other lines near
// it having words on both of its sides and none across it (the gap between two columns), not
// when it opens in one line only.
#ifndef QUENDRA_TEXT_WORDCHANNELS_H
#define QUENDRA_TEXT_WORDCHANNELS_H

#include <vector>

class LayoutWordPool;

class WordChannels {
public:
  // The words of the pool, which holds the words of the given rotation; none without a pool.
  WordChannels(const LayoutWordPool *pool, int rotation);

  // Whether the gap from `lo` to `hi` along the rotation's axis on the line of baseline `base`
  // (whose words have the font size `size`) is a gutter: it is at least `width` wide, and among
  // the lines within a few line spaces above and below it, before the nearest line with a word
  // across it on either side, two have words on both of its sides.
  bool isGutter(double base, double lo, double hi, double size, double width) const;

private:
  struct Box {
    double base, lo, hi; // baseline; extent along the axis
  };
  std::vector<Box> boxes; // by baseline
};

#endif
