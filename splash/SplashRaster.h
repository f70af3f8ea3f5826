// The rasteriser: strokes and fills device-space paths, paints glyph images, XOR-fills, and
// draws stencil masks and images into one pixmap, recording painted image regions for page
// analysis.
#ifndef QUENDRA_SPLASH_SPLASHRASTER_H
#define QUENDRA_SPLASH_SPLASHRASTER_H

#include <memory>
#include <vector>

#include "splash/SplashTypes.h"

class SplashPixmap;
class SplashPattern;
class SplashDitherScreen;
class SplashDrawState;
class SplashClipRegion;
class SplashVectorPath;
class SplashEdgeList;
class SplashFont;
struct SplashGlyphImage;
struct SplashSoftMask;
struct SplashTile;

// Row sources of image drawing: fill `row` with the next row and answer true, or answer false
// once the data has ended (the row is then not used). Stencil rows hold one byte per sample,
// 1 to paint and 0 to leave alone; image rows whole bytes per pixel in the source format.
typedef bool (*SplashStencilRowSource)(void *data, unsigned char *row);
typedef bool (*SplashImageRowSource)(void *data, unsigned char *row);

class SplashRaster {
public:
  // Region pixels one raster records in all; records past it keep an empty pixel list.
  static constexpr long long kRegionPixelBudget = 1LL << 22;
  // Image rows wider than this are refused like a singular matrix.
  static constexpr int kMaxImageWidth = 1 << 24;
  // Points of a stroke's outline (strokeOutlinePath) at most.
  static constexpr int kMaxOutlinePoints = 1 << 20;

  // Draws into `pixmap`, which stays the caller's. Its pixel (0, 0) is the device pixel
  // (originX, originY): device coordinates are used throughout, the clip starts as the pixmap's
  // rectangle there, and nothing outside it is painted.
  explicit SplashRaster(SplashPixmap *pixmap, int originX = 0, int originY = 0);
  ~SplashRaster();
  SplashRaster(const SplashRaster &) = delete;
  SplashRaster &operator=(const SplashRaster &) = delete;

  //----- draw states
  void saveState();
  // kSplashNoSavedState when there is none (the current state stays).
  SplashResult restoreState();

  SplashPattern *strokePattern() const;
  SplashPattern *fillPattern() const;
  SplashDitherScreen *screen() const;
  SplashBlendFunction blendFunction() const;
  double strokeAlpha() const;
  double fillAlpha() const;
  double lineWidth() const;
  int lineCap() const;
  int lineJoin() const;
  double miterLimit() const;
  double flatness() const;
  const double *lineDash() const;
  int lineDashLength() const;
  double lineDashPhase() const;
  SplashClipRegion *clipRegion() const;

  // The use* setters delete the previous object and take over the new one.
  void useStrokePattern(SplashPattern *pattern);
  void useFillPattern(SplashPattern *pattern);
  void useScreen(SplashDitherScreen *screen);
  void setBlendFunction(SplashBlendFunction func);
  void setStrokeAlpha(double alpha);
  void setFillAlpha(double alpha);
  void setLineWidth(double width);
  void setLineCap(int cap);
  void setLineJoin(int join);
  void setMiterLimit(double limit);
  // Stores the larger of the value and 1.0.
  void setFlatness(double flatness);
  // Copies the array.
  void setLineDash(const double *dash, int count, double phase);

  void resetClipRect(double x0, double y0, double x1, double y1);
  void intersectClipRect(double x0, double y0, double x1, double y1);
  // Flattens the path with the current flatness.
  void intersectClipPath(const SplashVectorPath *path, bool evenOdd);

  // A kPixelMono8 pixmap of the target's size and origin whose gray byte scales the opacity of
  // everything painted at a pixel (an image's own mask, within the draw state's soft mask); deletes
  // the previous one and takes over the new one (null for none).
  void useSoftMask(SplashPixmap *mask);
  // Hands the soft mask back to the caller (null when none) and draws without one.
  SplashPixmap *releaseSoftMask();

  // Painted pixels since the last reset (inclusive); empty is width, height, -1, -1 (each moved
  // by the origin).
  void changedRegion(int *xMin, int *yMin, int *xMax, int *yMax) const;
  void resetChangedRegion();
  // Widens the changed region to hold the box (inclusive).
  void includeInChangedRegion(int xMin, int yMin, int xMax, int yMax);

  int originX() const { return xOrigin; }
  int originY() const { return yOrigin; }

  //----- transparency
  // The soft mask of the current draw state (null: none), saved and restored with it.
  void setSoftMaskLayer(std::shared_ptr<const SplashSoftMask> mask);
  const SplashSoftMask *softMaskLayer() const;
  std::shared_ptr<const SplashSoftMask> sharedSoftMaskLayer() const;
  // A raster drawing a transparency group into a pixmap of its own starts from a copy of the
  // other raster's current draw state (paint sources, line parameters, clip), without its soft
  // mask, blend function and opacities.
  void startFromStateOf(const SplashRaster &other);
  // Opacity planes of the pixmap, a byte per pixel in rows of its width (not owned; null for
  // none): `alpha` the opacity of each pixel, which what is painted composes with (without
  // it the pixmap is opaque); `shape` the opacity of what was painted into the pixmap alone,
  // for a group drawn over a copy of what lies beneath it.
  void useAlphaPlanes(unsigned char *alpha, unsigned char *shape);
  // Paints a group drawn on its own onto this raster's pixmap, over the device box x0 .. x1,
  // y0 .. y1 (inclusive) of the group's pixmap `colors`, whose pixel (0, 0) is the device pixel
  // (gx, gy), with its opacity planes (as useAlphaPlanes takes them). Each pixel is painted with
  // its opacity times `opacity`, through the soft mask and the blend function of the current
  // draw state; a group drawn over a copy of what lies beneath it (`shape` set) gives back what
  // it painted alone. The clip plays no part. `painted` receives the box of the pixels painted
  // (x0, y0, x1, y1; x1 < x0 when none was).
  void composeGroup(const SplashPixmap &colors, int gx, int gy, const unsigned char *alpha,
                    const unsigned char *shape, int x0, int y0, int x1, int y1, double opacity,
                    int *painted);

  //----- drawing (paths stay the caller's)
  // Every pixel becomes the colour (4 bytes in the pixmap's order); the clip plays no part.
  void clearTo(const unsigned char *color);
  SplashResult strokeVectorPath(const SplashVectorPath *path);
  // The area strokeVectorPath paints, as closed subpaths of lines to fill with the non-zero
  // rule (the caller's): a piece for each edge with its caps and one for each join, all turned
  // the same way, so that they add up where they overlap. A stroke narrower than `thinnest`
  // (at least a pixel) is outlined that wide. Null when the outline would take more than
  // kMaxOutlinePoints.
  SplashVectorPath *strokeOutlinePath(const SplashVectorPath *path, double thinnest = 1);
  SplashResult fillVectorPath(const SplashVectorPath *path, bool evenOdd);
  SplashResult fillXor(const SplashVectorPath *path, bool evenOdd);
  SplashResult paintChar(double x, double y, int code, SplashFont *font);
  SplashResult paintGlyphImage(double x, double y, const SplashGlyphImage *glyph);

  // Image drawing through the image matrix (6 doubles) from the unit square to device space.
  // With `capture` set, the device box and pixels of an image more than 3 pixels wide and high
  // are appended to the configuration's masked-image list.
  SplashResult fillStencil(SplashStencilRowSource src, void *srcData, int w, int h,
                           const double *mat, bool capture);
  SplashResult blitImage(SplashImageRowSource src, void *srcData, SplashPixelFormat srcFormat,
                         int w, int h, const double *mat, bool capture);

  // Records the device box of an image drawn through the matrix, with the pixels now in it, as
  // the image operations do with `capture` set; nothing for a matrix they refuse.
  void captureImageRegion(const double *mat);
  // Records the part of the device box xMin .. xMax - 1, yMin .. yMax - 1 that lies within the
  // pixmap and the clip (what can show of it), with the pixels now in it, as an image region,
  // when that part is more than 3 pixels wide and high.
  void captureRegion(int xMin, int yMin, int xMax, int yMax);

  // Paints the pixels of the box x0 .. x1, y0 .. y1 (inclusive) that the clip lets through from
  // the tile repeated over device space: each pixel takes the colour and opacity of the tile
  // pixel under its centre, within the soft mask and the blend function (the fill opacity is
  // the tile's business). `painted` receives the box of the pixels painted (x0, y0, x1, y1;
  // x1 < x0 when none was).
  void fillBoxWithTile(int x0, int y0, int x1, int y1, const SplashTile &tile, int *painted);
  // Paints the tile once, its top-left pixel at (x0, y0), in the same way.
  void paintTileAt(int x0, int y0, const SplashTile &tile, int *painted);

  // The device size in columns and rows that an image drawn through the matrix is resampled
  // to; false for a matrix the image operations refuse.
  static bool imageTargetSize(const double *mat, long long *sw, long long *sh);
  // Averages a w x h image (a format without alpha) down to sw x sh (1 <= sw <= w,
  // 1 <= sh <= h) with the box filter blitImage uses, rounded as it rounds: `out` gets sh rows
  // of sw pixels, which blitImage draws through the same matrix as it would draw the source.
  static bool shrinkImage(SplashImageRowSource src, void *srcData, SplashPixelFormat srcFormat,
                          int w, int h, int sw, int sh, std::vector<unsigned char> *out);

  // The default blend: copies the format's component count of bytes from src to result.
  static void blendSource(const unsigned char *src, const unsigned char *dest,
                          unsigned char *result, int format);

  // Prints an edge list in the debug format.
  static void printEdgeList(const SplashEdgeList *edges);

  SplashPixmap *pixmap() const { return target; }

  // When set, the drawing operations print debug lines to standard output.
  int debugMode;

private:
  struct ImageJob;

  // Paints the pixels of the box (within the visible rectangle and the clip) from the tile:
  // rowIndexes(x0, y) gives, for row y, the tile pixel of its pixel x0 (index()), moved on to
  // that of the next pixel by advance().
  template <typename RowIndexes>
  void paintFromTile(int x0, int y0, int x1, int y1, const SplashTile &tile, int *painted,
                     RowIndexes rowIndexes);
  void paintSpan(int x0, int x1, int y, const SplashPattern *pattern, double alpha, bool noClip);
  void paintPixel(int x, int y, const SplashPattern *pattern, double alpha, bool noClip);
  void paintColorPixel(int x, int y, const unsigned char *color, double alpha, bool noClip);
  // One pixel of the blend path with the opacity byte a (0..255), within the draw state's soft
  // mask.
  void blendPixel(int x, int y, const unsigned char *color, int a);
  // The same over a pixmap with opacity planes.
  void composePixel(int x, int y, const unsigned char *color, int a);
  // Whether an opaque source may replace the pixels (no soft mask and no blend function),
  // kept in `plain` as they change.
  void updatePlain();
  // Marks the pixmap's pixel (x, y) opaque in the opacity planes.
  void markOpaque(int x, int y);
  unsigned char *pixelPointer(int x, int y) const;
  void writePixel(int x, int y, const unsigned char *color);
  void xorSpan(int x0, int x1, int y, const SplashPattern *pattern, bool noClip);
  int maskByte(int x, int y) const;
  void mergeRegion(int x0, int x1, int y);
  // The pixels x0 .. x1 of row y were painted (none when x1 < x0): merged into the modified
  // region and into `painted` (x0, y0, x1, y1; empty while x1 < x0), whose rows come in order.
  void notePaintedRow(int x0, int x1, int y, int *painted);
  bool clampSpan(int *x0, int *x1, int y, bool noClip);
  SplashResult fillPathWith(const SplashVectorPath *path, bool evenOdd,
                            const SplashPattern *pattern, double alpha, bool xorMode);
  void buildDashedEdges(const SplashEdgeList *edges, SplashEdgeList *dashed);
  void strokeHairline(const SplashEdgeList *edges);
  void strokeOutline(const SplashEdgeList *edges);
  // Hands each piece of a stroke of half width w along the edges to `piece` (a closed
  // SplashVectorPath, possibly with arcs): an edge's body with its caps, then the join at its
  // start.
  template <typename Piece>
  void forEachOutlinePiece(const SplashEdgeList *edges, double w, Piece piece) const;
  void strokeRun(int x0, int x1, int y, bool noClip);
  // Visible rectangle: the clip rectangle within the pixmap; false when empty.
  bool visibleRect(int *x0, int *y0, int *x1, int *y1) const;
  SplashResult drawImage(ImageJob &job);
  static void printPath(const SplashVectorPath *path);

  SplashPixmap *target;
  // The device box of the pixmap's pixels: xOrigin .. xLimit - 1, yOrigin .. yLimit - 1.
  int xOrigin, yOrigin, xLimit, yLimit;
  SplashDrawState *state;
  SplashPixmap *softMask;
  unsigned char *alphaPlane = nullptr;
  unsigned char *shapePlane = nullptr;
  bool plain = true;
  int modXMin, modYMin, modXMax, modYMax;
  long long capturedPixels;
};

#endif
