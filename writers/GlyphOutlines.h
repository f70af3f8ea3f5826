// The outlines of glyphs a page draws that its text leaves out, as the site and the deck draw
// them: contours of lines and cubic curves, and the box of their ink.
#ifndef QUENDRA_WRITERS_GLYPHOUTLINES_H
#define QUENDRA_WRITERS_GLYPHOUTLINES_H

#include <vector>

#include "model/KvPdfRecords.h"

// One step of drawing an outline: a contour starts at a point, a line or a cubic curve goes on
// to a point (a curve through two control points), or the contour closes.
struct OutlineStep {
  enum Kind { kMove, kLine, kCurve, kClose } kind;
  // The point reached (kMove, kLine) or the two control points and the point reached (kCurve).
  double x[3] = {0, 0, 0}, y[3] = {0, 0, 0};
};

// The outline's steps with their points; they end early where the points run short, and at a
// step of no known kind.
std::vector<OutlineStep> outlineSteps(const KvPdfGlyphOutline &outline);

// The box of what the outline fills (its curves' extremes, not their control points): false
// for an outline without a line or curve, or with a coordinate that is not finite.
struct OutlineBox {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
bool outlineBox(const KvPdfGlyphOutline &outline, OutlineBox *box);

#endif
