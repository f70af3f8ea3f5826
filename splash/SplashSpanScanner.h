// Scan conversion of a sorted edge list with the non-zero or even-odd rule.
#ifndef QUENDRA_SPLASH_SPLASHSPANSCANNER_H
#define QUENDRA_SPLASH_SPLASHSPANSCANNER_H

class SplashEdgeList;

// Pixel columns x0..x1 that one edge touches within one row, with its winding contribution.
struct SplashRowCrossing {
  int x0, x1;
  int count; // +1, -1 or 0
};

// Rows are scanned on demand: a query for another row than the cached one rebuilds the
// crossings, starting from the first edge that could still reach a row at or below the cached
// one, so filling row after row downward never revisits edges that ended above.
class SplashSpanScanner {
public:
  // `edges` is not owned; it must stay alive and sorted by top while the scanner is used.
  SplashSpanScanner(const SplashEdgeList *edges, bool evenOdd);
  ~SplashSpanScanner();
  SplashSpanScanner(const SplashSpanScanner &) = delete;
  SplashSpanScanner &operator=(const SplashSpanScanner &) = delete;

  // Integer bounding box; xMin = yMin = 1, xMax = yMax = 0 without edges.
  int xMin() const { return boxXMin; }
  int yMin() const { return boxYMin; }
  int xMax() const { return boxXMax; }
  int yMax() const { return boxYMax; }

  // The next run of row y, left to right; false when the row has no more.
  bool nextSpan(int y, int *x0, int *x1);
  bool containsPoint(int x, int y);
  // True when every pixel x0..x1 of row y is inside.
  bool containsSpan(int x0, int x1, int y);
  // First and last column the row touches, or xMax + 1 and xMax when it has none.
  void rowBounds(int y, int *xMinOut, int *xMaxOut);

private:
  void scanRow(int y);
  bool inside(int winding) const { return evenOdd ? (winding & 1) != 0 : winding != 0; }
  void addCrossing(int x0, int x1, int count);

  const SplashEdgeList *edgeList;
  bool evenOdd;
  int boxXMin, boxYMin, boxXMax, boxYMax;
  int cachedRow;
  int nextCrossing;
  int winding;
  int firstEdge;
  SplashRowCrossing *crossings;
  int crossingCount;
  int crossingCapacity;
};

#endif
