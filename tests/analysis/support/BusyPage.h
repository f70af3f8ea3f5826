// A one-page document that paints many paths and images, for the graphics-pass tests.
#ifndef QUENDRA_TESTS_ANALYSIS_SUPPORT_BUSYPAGE_H
#define QUENDRA_TESTS_ANALYSIS_SUPPORT_BUSYPAGE_H

#include <string>

// A US Letter page with `extraContent` first, then `lines` stroked horizontal lines (72 to 300
// points, 0.5 points wide) and `images` placements of a 2 x 2 RGB image Im1 at 10 x 10 points
// each. The page's resources also hold a Helvetica font F1.
std::string busyPagePdf(int lines, int images, const std::string &extraContent = "");

#endif
