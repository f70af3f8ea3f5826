// A path flattened into straight edges within a flatness tolerance.
#ifndef QUENDRA_SPLASH_SPLASHEDGELIST_H
#define QUENDRA_SPLASH_SPLASHEDGELIST_H

class SplashVectorPath;

enum SplashEdgeFlag {
  kEdgeFirst = 1,       // first edge of its subpath
  kEdgeLast = 2,        // last edge of its subpath
  kEdgeOpenStart = 4,   // the start point ends an open subpath (gets a cap when stroked)
  kEdgeOpenEnd = 8,     // the end point ends an open subpath
  kEdgeHorizontal = 16, // y0 = y1
  kEdgeVertical = 32,   // x0 = x1 (a zero-length edge has both)
  kEdgeFlipped = 64     // y0 > y1
};

// The mask of the flags a caller passes to SplashEdgeList::addEdge.
constexpr int kEdgeEndFlags = kEdgeFirst | kEdgeLast | kEdgeOpenStart | kEdgeOpenEnd;

struct SplashEdge {
  double x0, y0, x1, y1; // in path order
  double dxdy, dydx;     // 0 for horizontal and vertical edges
  int flags;             // SplashEdgeFlag
};

// Every point of the list is finite and within +-kSplashGuard: a path with a non-finite point
// (or one that becomes non-finite while flattening) gives no edges at all, and edges reaching
// beyond the guard box are clipped to it, pieces left or right of it moved onto its side so that
// every pixel inside keeps its winding.
class SplashEdgeList {
public:
  SplashEdgeList();
  // Flattens `path`; with `closeSubpaths` every open subpath gets an edge back to its start.
  SplashEdgeList(const SplashVectorPath *path, double flatness, bool closeSubpaths);
  SplashEdgeList(const SplashEdgeList &other);
  ~SplashEdgeList();
  SplashEdgeList &operator=(const SplashEdgeList &) = delete;

  // Orders the edges by their upper end point: smaller y first, then smaller x.
  void sortByTop();

  // Appends the edge (x0, y0) -> (x1, y1) with the kEdgeEndFlags bits of `flags`; the
  // orientation flags and slopes are computed.
  void addEdge(double x0, double y0, double x1, double y1, int flags);

  int length() const { return count; }
  const SplashEdge &edgeAt(int i) const { return edges[i]; }
  // Clears some of the kEdgeEndFlags bits of edge i.
  void clearEndFlags(int i, int flags) { edges[i].flags &= ~(flags & kEdgeEndFlags); }
  // Same edges with the same flags in the same order.
  bool sameEdges(const SplashEdgeList &other) const;

private:
  struct Scratch;
  void pushEdge(double x0, double y0, double x1, double y1, int flags);
  void clipToGuard(double x0, double y0, double x1, double y1, int flags);
  void flattenCurve(Scratch *s, double x0, double y0, double x1, double y1, double x2, double y2,
                    double x3, double y3, int startFlags, int endFlags, double flat2);
  void flattenArc(Scratch *s, double px, double py, double cx, double cy, double ex, double ey,
                  int startFlags, int endFlags, double flat2);
  void flattenArcPiece(Scratch *s, double ax, double ay, double bx, double by, double cx, double cy,
                       double r, int quadrant, int startFlags, int endFlags, double flat2);

  SplashEdge *edges;
  int count;
  int capacity;
  bool poisoned; // a non-finite point was seen: the list stays empty
};

#endif
