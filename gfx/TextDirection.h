// Which way a line of text reads on the page.
#ifndef QUENDRA_GFX_TEXTDIRECTION_H
#define QUENDRA_GFX_TEXTDIRECTION_H

#include <cmath>

// Text whose advance leaves the axis it reads along by more than this tangent (about 6
// degrees) is slanted.
constexpr double kTextSlantRatio = 0.1;

// Text advancing along (x, y) on the page (device space, y growing downward) reads along the
// page's x axis rightwards and is not slanted: the lines the targets write as lines of text.
inline bool readsRightwards(double x, double y) {
  return x > 0 && std::fabs(y) <= kTextSlantRatio * x;
}

#endif
