// What a page paints over its text: the opaque pictures and fills of the text pass, each as
// far as its clip lets it paint, in paint order. A word that lies wholly under one painted
// after its last character does not show on the page.
//
// Everything is in device space of the text pass (points, y downward). The test errs toward
// "not covered": only convex straight-edged areas count, and a clip that is not such an area
// (a curve, several subpaths, text) lets nothing painted under it cover.
#ifndef QUENDRA_TEXT_PAINTCOVERAGE_H
#define QUENDRA_TEXT_PAINTCOVERAGE_H

#include <memory>
#include <vector>

class GfxDrawPath;
class GfxGraphicsState;
class GfxColorSpace;

class PaintCoverage {
public:
  PaintCoverage();

  // A new page: no covers, no clip.
  void reset();
  // The clip follows the graphics state's saves and restores.
  void save();
  void restore();
  // Intersects the clip with the state's current path.
  void clipToPath(const GfxGraphicsState &state, bool evenOdd);
  // A clip of unknown shape (text outlines): nothing painted under it covers.
  void clipToUnknown();

  // A fill of the state's current path; it covers when it paints opaquely for certain: an
  // opaque colour at full opacity in Normal blending, without a soft mask, and outside any
  // transparency group laid on the page otherwise.
  void addFill(const GfxGraphicsState &state, bool evenOdd);
  // An image without mask or colour key in the unit square of the state's CTM.
  void addImage(const GfxGraphicsState &state, const GfxColorSpace *space);

  // Covers recorded so far: the paint mark of what is painted now.
  int count() const { return static_cast<int>(painted.size()); }
  // Whether the box lies wholly under a cover numbered `from` or later. A page of very many
  // covers keeps only the first hundred thousand and stops testing after some millions of
  // tries: the boxes left then count as not covered.
  bool covers(double xMin, double yMin, double xMax, double yMax, int from) const;

  // A convex polygon, its corners in order (either turn); an axis-aligned rectangle keeps only
  // its box.
  struct Polygon {
    std::vector<double> xs, ys;
    double orientation = 0; // sign of the turns: 1 or -1
    bool axisRect = false;  // an axis-aligned rectangle: its bounding box says it all
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool contains(double x, double y) const;
  };

  // Device points of a polygon being tested.
  struct PointBuffer {
    std::vector<double> x, y;
    void clear() {
      x.clear();
      y.clear();
    }
    // Adds a point unless it repeats the last one; false for a point that is not finite.
    bool add(double px, double py);
  };

private:
  struct Clip {
    bool unknown = false;
    double xMin, yMin, xMax, yMax; // the rectangles clipped to so far
    std::shared_ptr<const std::vector<Polygon>> polygons; // other convex clips
  };
  struct Cover {
    Polygon area;
    double xMin, yMin, xMax, yMax; // area's box within the clip's rectangle
    std::shared_ptr<const std::vector<Polygon>> clipPolygons;
  };

  bool opaqueState(const GfxGraphicsState &state) const;
  void addCover(Polygon &&area);
  void buildIndex() const;

  std::vector<Clip> clips; // the current clip last
  PointBuffer points;      // kept from path to path
  std::vector<Cover> painted;

  // Covers by the cells of a grid over their boxes; covers too large for it are tried for
  // every box. Made on the first query after covers were added.
  mutable bool indexed = false;
  mutable double gridX0 = 0, gridY0 = 0, cellW = 1, cellH = 1;
  mutable std::vector<int> cellStart; // cell k's covers: cellItems[cellStart[k] .. [k + 1])
  mutable std::vector<int> cellItems;
  mutable std::vector<int> large;
  mutable long long tests = 0; // box tests made on the page
};

#endif
