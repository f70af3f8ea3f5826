// Where the colour of a shading turns back: the inputs at which some colour component of its
// functions stops rising and falls, or stops falling and rises (across a jump as well).
//
// Between two turns every component runs one way, so colours close at the two ends of a piece
// are close all across it: a decomposition that judges a piece by the colours at its ends must
// not let a piece hold a turn. Stitching bounds and the knots of sampled functions are probed
// where they lie; other functions (calculators) are sampled at a pitch the caller gives, the
// size of what the device shows, so that a turn finer than that may go unseen.
#ifndef QUENDRA_GFX_SHADINGTURNS_H
#define QUENDRA_GFX_SHADINGTURNS_H

#include <vector>

class Function;

// A component that moves back by no more than this (in its own units) has not turned: two
// steps of 8-bit samples, so that the rounding of a sampled ramp makes no turns.
constexpr double kTurnTolerance = 1.0 / 128;

// Functions of one input (axial and radial shadings). The turns strictly inside (a, b), in
// increasing order. At a turn made by a jump the turn is the bound itself: the colours on its
// two sides are those just below and just above it. `components` outputs are watched (function
// i writes from output i on, as the shading's colours are made); `pitch` is the step between
// samples of a function that cannot be probed where it lies (at most kMaxTurnProbes of them).
std::vector<double> colorTurns(Function *const *functions, int count, int components, double a,
                               double b, double pitch);

// Functions of two inputs (function-based shadings), sampled on a grid over a box of their
// domain: a turn along a row or a column of the grid marks its grid point.
class ColorTurnMap {
public:
  // The grid of nx by ny points (each at least 2) over the box (x0, y0, x1, y1).
  ColorTurnMap(Function *const *functions, int count, int components, const double *box, int nx,
               int ny);

  // Whether a turn may lie within the box (xa, ya, xb, yb): a marked grid point within a grid
  // step of it (a turn lies within a step of its point).
  bool turnsWithin(double xa, double ya, double xb, double yb) const;
  bool empty() const { return marks == 0; }

private:
  double x0, y0, dx, dy;
  int nx, ny;
  long marks = 0;
  // Marked points of the rows and columns below and left of each point: (nx + 1) x (ny + 1).
  std::vector<int> sums;
};

// Most samples taken of the functions of one input for one shading.
constexpr int kMaxTurnProbes = 1 << 14;

#endif
