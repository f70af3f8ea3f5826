// The PDF graphics state of one content run: CTM, colours and colour spaces, patterns, line
// and text parameters, the current path and point, a device-space clip box, the chain of
// states saved by q, and three fields that decide which painted paths are captured.
//
// The fields are public: the interpreter sets them and the devices read them. The state owns
// its colour spaces, patterns, dash array, path and saved chain; it does not own the font.
#ifndef QUENDRA_GFX_GFXGRAPHICSSTATE_H
#define QUENDRA_GFX_GFXGRAPHICSSTATE_H

#include "gfx/GfxColorSpace.h"
#include "pdf/PdfPage.h"

class GfxDrawPath;
class GfxFont;
class GfxPattern;
class PdfObject;

enum GfxBlendMode {
  kBlendNormal = 0,
  kBlendMultiply = 1,
  kBlendScreen = 2,
  kBlendOverlay = 3,
  kBlendDarken = 4,
  kBlendLighten = 5,
  kBlendColorDodge = 6,
  kBlendColorBurn = 7,
  kBlendHardLight = 8,
  kBlendSoftLight = 9,
  kBlendDifference = 10,
  kBlendExclusion = 11,
  kBlendHue = 12,
  kBlendSaturation = 13,
  kBlendColor = 14,
  kBlendLuminosity = 15
};

class PdfDict;

// How a paint meets what lies beneath it, as the graphics state says: each way in which it
// does not simply cover it.
struct GfxMixing {
  bool opacity = false;  // the paint's opacity is below 1
  bool blend = false;    // a blend mode other than Normal
  bool softMask = false; // a soft mask is in force
  bool group = false;    // within a transparency group laid on the page mixed
  // The state's own paint mixes, whatever group it is in.
  bool own() const { return opacity || blend || softMask; }
  bool any() const { return own() || group; }
};

class GfxGraphicsState {
public:
  // The initial state of a page: the CTM maps the page box, turned by the rotation (0, 90,
  // 180 or 270; anything else counts as 0), to device pixels at the two resolutions, with y
  // downward when topDown is set.
  GfxGraphicsState(double hDpi, double vDpi, const PageRect *pageBoxA, int rotationA, bool topDown);
  // Narrows an initial state to the device rows y = top .. top + rows of its page: device y
  // moves up by top whole pixels (only the matrix's translation changes, so every point lands
  // on the same place within its pixel) and the page is rows high.
  void keepDeviceRows(int top, int rows);
  // Deletes what the state owns, the saved chain included.
  ~GfxGraphicsState();
  GfxGraphicsState &operator=(const GfxGraphicsState &) = delete;

  // A copy of every field with its own colour spaces, patterns and dash array and no saved
  // state. The copy shares the path with this state: only one of them may delete it.
  GfxGraphicsState *clone() const;
  // The clone, saving this state behind it; the clone takes over the path, which comes back
  // with restoreSaved.
  GfxGraphicsState *saveCopy();
  // With a saved state: hands it this state's path, current point and line-start point,
  // deletes this state and returns the saved one. Without one: returns this state.
  GfxGraphicsState *restoreSaved();
  bool hasSaved() const { return savedState != nullptr; }

  // Store or concatenate (new = given x old) the CTM; entries are then kept within +-1e10.
  void replaceCtm(double a, double b, double c, double d, double e, double f);
  void multiplyCtm(double a, double b, double c, double d, double e, double f);

  // User space to device space by the CTM; a vector by its linear part; a text-space point
  // by the text matrix.
  void transform(double x, double y, double *tx, double *ty) const;
  void transformDelta(double x, double y, double *tx, double *ty) const;
  void textTransform(double x, double y, double *tx, double *ty) const;
  // Device space to user space by the inverse of the CTM; false, with nothing set, when the
  // CTM cannot be inverted.
  bool inverseTransform(double x, double y, double *ux, double *uy) const;

  double deviceLineWidth(double w) const;
  double deviceFontSize() const;
  // m11, m12, m21, m22 of text space to device space, scaled by the font size (without
  // horizontal scaling and rise).
  void textToDeviceMatrix(double *m) const;
  // The device clip box mapped into user space and reduced to its bounding box. False, with
  // an empty box at the origin, when the CTM cannot be inverted.
  bool clipBoxInUserSpace(double *xMin, double *yMin, double *xMax, double *yMax) const;
  // Intersects the clip box with the device-space bounding box of the path's points.
  void narrowClipToPath();

  void advanceTextPoint(double tx, double ty);
  void shiftCurrentPoint(double dx, double dy);

  // Path building that also moves the current point (the segment operations and closePath
  // require a current point in the path).
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void closePath();

  // Replacing setters: each deletes or frees the old value and takes over the new one.
  void replaceFillSpace(GfxColorSpace *space);
  void replaceStrokeSpace(GfxColorSpace *space);
  void replaceFillPattern(GfxPattern *pattern);
  void replaceStrokePattern(GfxPattern *pattern);
  // The array comes from the memory helpers (memAllocArray); null with a count of 0.
  void replaceDash(double *array, int count, double phase);
  void replacePath(GfxDrawPath *newPath);
  // A new empty path.
  void resetPath();

  // Whether a fill (or a stroke) painted now mixes with what lies beneath it, and how: every
  // place that draws, captures or judges transparency asks this.
  GfxMixing mixing(bool stroke = false) const;
  // Whether an ExtGState dictionary sets anything through which paints mix: a soft mask, a
  // fill or stroke opacity below 1, or a blend mode other than Normal (as lookupBlendMode
  // reads it).
  static bool extGStateMixes(PdfDict *extGState);
  // Whether any ExtGState of a resource dictionary mixes, as extGStateMixes reads it.
  static bool resourceStatesMix(PdfDict *resources);
  // The same for the ExtGState entry of resources itself (its subdictionary).
  static bool statesMix(PdfDict *states);

  // The blend mode of a name, or of the first known name of an array (Normal when the array
  // names none); false for an unknown name, an array element that is not a name, or any
  // other object, with out untouched.
  static bool lookupBlendMode(PdfObject *obj, GfxBlendMode *out);

  double ctm[6];
  PageRect pageBox;
  double devicePageWidth, devicePageHeight;
  int rotation;
  GfxColorSpace *fillSpace, *strokeSpace;
  GfxColorValue fillColor, strokeColor;
  GfxPattern *fillPattern, *strokePattern;
  GfxBlendMode blendMode;
  bool softMasked; // an ExtGState set a soft mask other than /None
  double fillOpacity, strokeOpacity;
  int fillOverprint, strokeOverprint;
  double lineWidth;
  double *dashArray;
  int dashCount;
  double dashPhase;
  int flatness;
  int lineJoin, lineCap;
  double miterLimit;
  GfxFont *font; // not owned
  double fontSize;
  double textMatrix[6];
  double charSpacing, wordSpacing;
  double horizontalScaling; // 1.0 = 100 %
  double leading, rise;
  int renderMode;
  GfxDrawPath *path;
  double currentX, currentY;
  double lineStartX, lineStartY;
  double clipMinX, clipMinY, clipMaxX, clipMaxY;
  GfxGraphicsState *savedState;
  int capturePaint; // 1 while a painting operator other than n, or sh, runs
  int paintKind;    // the PaintKind of the painting operator being executed
  int inShading;    // 1 while sh or a shading-pattern fill runs
  int inTilingCell; // 1 while the cells of a tiling-pattern fill run
  // 1 within a transparency group laid on the page in a blend mode, under a soft mask or at a
  // fill opacity below 1: what it paints shows mixed with what lies beneath.
  int inBlendedGroup;
  // 1 while a pattern fills the outline of a stroke or of glyphs: the pieces of that outline
  // are no rectangles drawn on the page.
  int outlineFill;

private:
  // The flat copy that clone starts from.
  GfxGraphicsState(const GfxGraphicsState &other) = default;
  void clampCtm();
};

#endif
