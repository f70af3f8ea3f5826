// Plain records of the page-content model: shapes, links, link pieces, tables and column grids.
// Geometry is in points with y growing downward from the page top; a colour kept in one int is
// 0x00BBGGRR, a colour kept as components uses ints 0 to 255.
#ifndef QUENDRA_MODEL_KVPDFRECORDS_H
#define QUENDRA_MODEL_KVPDFRECORDS_H

#include <string>
#include <vector>

#include "model/KvPdfSegmentType.h"

class KvPdfText;

// Most columns of a column grid (and of a page's column bounds).
constexpr int kKvPdfMaxColumns = 50;

// One segment of a shape: `type` says which coordinate set is used. The fields follow the captured
// path segments, so page analysis copies them field by field.
struct KvPdfPathSegment {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Cubic curve: start, first control point, second control point, end.
  double p0x = 0, p0y = 0, c1x = 0, c1y = 0, c2x = 0, c2y = 0, p3x = 0, p3y = 0;
  int red = 255, green = 255, blue = 255;
  int type = kSegmentUnset;
};

// One stroked path made only of straight segments (a thin filled bar is one line along its
// middle, as wide as the bar is thick).
struct KvPdfPathShape {
  int paintKind = -1; // PaintKind of the captured path; pages hold stroke kinds (0, 1)
  int red = 255, green = 255, blue = 255;
  double lineWidth = 1.0;
  std::vector<KvPdfPathSegment> segments; // drawing order
  int sequence = -1;                      // paint order of the captured path; -1 when not known
};

// A glyph the page fills that its text leaves out (no Unicode value gives it a character): its
// outline, to be filled in its colour by the nonzero rule. Pages may hold thousands, so the
// outline is kept as steps and single-precision points.
struct KvPdfGlyphOutline {
  enum Step : unsigned char {
    kMove,  // a contour starts at the next point
    kLine,  // a line to the next point
    kCurve, // a cubic curve through the next two points (its control points) to the third
    kClose  // the contour closes
  };
  int red = 0, green = 0, blue = 0;
  double opacity = 1; // constant opacity of the fill, 0 to 1
  std::vector<unsigned char> steps; // Step values in drawing order
  std::vector<float> points;        // x, y of the points the steps take, in order
};

// One go-to or URI hyperlink of a page.
struct KvPdfLink {
  // Link area; top and bottom are measured down from the top of the page.
  double x0 = 0, top = 0, x1 = 0, bottom = 0;
  int actionKind = -1; // LinkActionKind: only go-to (0) and URI (3) are stored
  // Explicit go-to destination: left coordinate, y measured down from the top, page number.
  double destX = 0, destY = 0;
  int destPage = 0;
  std::string target; // URI bytes as written, or the name of a named destination
  std::string uri;    // the URI in UTF-8
};

// One piece of a text split at links; a text's pieces hold its whole text in order.
struct KvPdfLinkRun {
  bool isLink = false;
  std::wstring text;
  std::string url; // empty for a plain piece
};

// One cell of a detected table. The cell refers to its texts without owning them.
struct KvPdfTableCell {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // left, top, right, bottom
  int row = 1, column = 1;               // 1-based
  double width = 0, height = 0;
  int columnSpan = 1, rowSpan = 1;
  std::vector<KvPdfText *> texts; // page order
  int fillColor = 0, borderColor = 0;
  bool hasFill = false;
  bool mergeFirst = false;    // first cell of a vertically merged run
  bool mergeContinue = false; // continuation cell of a vertically merged run
};

// A junction or corner point of table detection. Up is toward smaller y.
struct KvPdfGridPoint {
  double x = 0, y = 0;
  bool leftArm = false, rightArm = false, upArm = false, downArm = false;
  bool absorbed = false; // merged into another point
  bool isCorner = false; // a two-arm point still free for a table
};

// One detected ruled table.
struct KvPdfTable {
  std::vector<KvPdfTableCell> cells; // row by row from the top, left to right in a row
  std::vector<KvPdfGridPoint> corners;
  double width = 0, height = 0;
  double x = 0, y = 0; // top-left corner
  int rowCount = 0;
  int columnCount = 0; // most cells in a row
  bool valid = true;
  // Paint order of the rulings lying in its box (its fills, outlines and bars), ascending, each
  // once; empty when none is known.
  std::vector<int> paintSequences;
};

// Column layout of one section of a page; starts zeroed.
struct KvPdfColumnGrid {
  int columnCount = 0;
  double left[kKvPdfMaxColumns] = {};
  double right[kKvPdfMaxColumns] = {};
  double minX = 0; // smallest xMin of the grid's texts
  // The columns read from the right: left and right hold them in reading order, the rightmost
  // first.
  bool rightToLeft = false;
};

#endif
