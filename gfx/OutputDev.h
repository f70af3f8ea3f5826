// The abstract output device that the content interpreter drives: page start and end, state
// changes, path painting (with the capture records of the graphics pass), clipping, text,
// images and Type 3 glyphs. Every device carries the page-content model by value and the
// switch that turns graphics capture on.
//
// The virtual operations keep a fixed order; devices override what they need and keep the
// base behaviour of the rest. An operation whose comment states no base behaviour does nothing
// in the base.
#ifndef QUENDRA_GFX_OUTPUTDEV_H
#define QUENDRA_GFX_OUTPUTDEV_H

#include <string>

#include "model/KvPdf.h"

class ByteString;
class DocCatalog;
class GfxAxialShading;
class GfxDrawPath;
class GfxFunctionShading;
class GfxGraphicsState;
class GfxPixelColorMap;
class GfxRadialShading;
class GfxTilingPattern;
class PageLink;
class PdfDict;
class PdfObject;
class Stream;
struct GfxRgbValue;
struct PathCaptureRecord;

// A tiling fill that a device may draw from one period of its pattern (beginTilingFill).
struct TilingTile {
  // From the interpreter: the pattern, pattern space to device space, the number of cells the
  // fill covers over its clip box and, when that is within the int range, those cells (columns
  // cellX0 .. cellX1 - 1 and rows cellY0 .. cellY1 - 1, numbered as below; else all 0).
  const GfxTilingPattern *pattern = nullptr;
  double toDevice[6] = {1, 0, 0, 1, 0, 0};
  double cellCount = 0;
  int cellX0 = 0, cellY0 = 0, cellX1 = 0, cellY1 = 0;
  // From a device that has the tile's cells drawn: pattern space to tile space, the tile's size
  // (its clip box runs from 0 to width and height), the cells whose content reaches it (columns
  // x0 .. x1 - 1 and rows y0 .. y1 - 1, numbered as the fill numbers its cells: cell (i, j)
  // lies i steps across and j up from the pattern's origin) and how often they are drawn. The
  // device may change the matrix, the size and the cells in each beginTilePass, for that pass.
  double toTile[6] = {1, 0, 0, 1, 0, 0};
  double width = 0, height = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int passes = 0;
};

// Answers of OutputDev::beginTilingFill.
enum TilingFillAnswer {
  kTilingCells = 0,   // the interpreter paints the cells one by one
  kTilingDrawn = 1,   // the device has painted the fill
  kTilingDrawTile = 2 // the interpreter draws the tile's cells, then calls endTilingFill
};

// What a transparency group is drawn for (OutputDev::beginTransparencyGroup).
enum TransparencyGroupUse {
  kGroupPainted = 0,  // a form's group, painted with the opacity, blend mode and soft mask in force
  kGroupSoftMask = 1, // the group of a soft mask, which it becomes
  kGroupShading = 2   // a shading drawn whole before it is painted as a form's group is
};

// Bytes of `rows` rows of `bitsPerRow` bits each, every row padded to a whole byte (both
// positive); saturated, since a read of image data stops at its end anyway.
long long imageDataBytes(long long rows, long long bitsPerRow);

class OutputDev {
public:
  // Destroys the content model.
  virtual ~OutputDev();
  OutputDev(const OutputDev &) = delete;
  OutputDev &operator=(const OutputDev &) = delete;

  //----- what the device wants
  // Device y grows downward (the page top at y = 0).
  virtual bool isTopDown() = 0;
  // One paintGlyph per character instead of one paintTextRun per string.
  virtual bool wantsCharCalls() = 0;
  // Base false.
  virtual bool fillsTilingPatterns();
  // The device fills function, axial and radial shadings itself. Base false.
  virtual bool fillsShadings();
  // Type 3 glyph procedures are run against this device.
  virtual bool wantsType3Procs() = 0;
  // Image XObjects and pattern fills are processed. Base true.
  virtual bool wantsNonText();
  // The smallest piece of a shading worth a split, in device units: a decomposition cuts a
  // piece no further once it is smaller than this (the finest detail the device shows). Base 1,
  // one device pixel.
  virtual double shadingPieceSize();

  //----- page and coordinates
  // Stores the page's default transformation and its inverse (a singular matrix is not
  // guarded: its inverse holds infinities).
  virtual void setBaseMatrix(const double *m);
  virtual void openPage(int pageNumber, GfxGraphicsState *state);
  virtual void closePage();
  virtual void flushOutput();
  // Device to user space through the inverse base matrix.
  virtual void deviceToUser(double dx, double dy, double *ux, double *uy);
  // User to device space through the base matrix, each coordinate + 0.5 truncated toward
  // zero (saturated to the int range).
  virtual void userToDevice(double ux, double uy, int *dx, int *dy);
  virtual void paintLinkBorder(PageLink *link, DocCatalog *catalog);

  //----- state changes
  // Before the state is saved, and after it was restored.
  virtual void onSaveState(GfxGraphicsState *state);
  virtual void onRestoreState(GfxGraphicsState *state);
  // Every notification below from the dash to the font, in a fixed order (not the CTM and not
  // the text parameters).
  virtual void syncAllState(GfxGraphicsState *state);
  // The matrix just concatenated to the CTM.
  virtual void onCtmChanged(GfxGraphicsState *state, double m11, double m12, double m21,
                            double m22, double m31, double m32);
  virtual void onDashChanged(GfxGraphicsState *state);
  virtual void onFlatnessChanged(GfxGraphicsState *state);
  virtual void onJoinChanged(GfxGraphicsState *state);
  virtual void onCapChanged(GfxGraphicsState *state);
  virtual void onMiterChanged(GfxGraphicsState *state);
  virtual void onLineWidthChanged(GfxGraphicsState *state);
  virtual void onFillSpaceChanged(GfxGraphicsState *state);
  virtual void onStrokeSpaceChanged(GfxGraphicsState *state);
  virtual void onFillColorChanged(GfxGraphicsState *state);
  virtual void onStrokeColorChanged(GfxGraphicsState *state);
  virtual void onBlendChanged(GfxGraphicsState *state);
  virtual void onFillAlphaChanged(GfxGraphicsState *state);
  virtual void onStrokeAlphaChanged(GfxGraphicsState *state);
  virtual void onFillOverprintChanged(GfxGraphicsState *state);
  virtual void onStrokeOverprintChanged(GfxGraphicsState *state);
  virtual void onFontChanged(GfxGraphicsState *state);
  virtual void onTextMatrixChanged(GfxGraphicsState *state);
  virtual void onCharSpacingChanged(GfxGraphicsState *state);
  virtual void onRenderModeChanged(GfxGraphicsState *state);
  virtual void onRiseChanged(GfxGraphicsState *state);
  virtual void onWordSpacingChanged(GfxGraphicsState *state);
  virtual void onHorizScaleChanged(GfxGraphicsState *state);
  virtual void onTextPosChanged(GfxGraphicsState *state);
  // The number of a "TJ" array element.
  virtual void onTextShiftChanged(GfxGraphicsState *state, double shift);

  //----- paths
  virtual void strokePath(GfxGraphicsState *state);
  virtual void fillPath(GfxGraphicsState *state);
  virtual void fillPathEvenOdd(GfxGraphicsState *state);
  // Paint the current path and fill the caller's capture record (stroke, non-zero fill,
  // even-odd fill). The base leaves the record as it was constructed.
  virtual void strokePathCapture(GfxGraphicsState *state, PathCaptureRecord *record);
  virtual void fillPathCapture(GfxGraphicsState *state, PathCaptureRecord *record);
  virtual void fillPathEvenOddCapture(GfxGraphicsState *state, PathCaptureRecord *record);
  // A stroke painted with a pattern: the area the stroke of the current path would paint, in
  // user space, as a path to fill with the non-zero rule (the caller's; empty when the stroke
  // paints nothing), which the interpreter fills with the pattern. Base: null, and the stroke
  // is painted as others are (strokePathCapture).
  virtual GfxDrawPath *strokeOutline(GfxGraphicsState *state);
  // Asked for only when fillsTilingPatterns(): matrix (6) maps pattern space to device space,
  // cellBox (4) is the pattern's cell, cells x0..x1-1 and y0..y1-1 are painted; depth is the
  // content nesting depth of the cell (for the device's own interpreter).
  virtual void fillTilingPattern(GfxGraphicsState *state, PdfObject *contentStream, int paintType,
                                 PdfDict *resources, const double *matrix, const double *cellBox,
                                 int x0, int y0, int x1, int y1, double xStep, double yStep,
                                 int depth);
  // Whether each cell of a tiling fill must be painted. A device that answers false is given
  // the first cell of each fill, and the others only when that one showed text: every cell
  // paints the same, and of a cell such a device keeps only its text. Base true.
  virtual bool wantsEveryTilingCell();
  // A tiling fill of a device that does not fill tiling patterns itself, once its clip to the
  // filled path is made: the device may draw the fill from one period of the pattern, whose
  // pixels it repeats over the clip, so that the fill costs what its area does rather than
  // what its number of cells does. A TilingFillAnswer; for kTilingDrawTile the device has set
  // the tile's part of `tile`, and the interpreter draws the tile's cells tile->passes times,
  // each time between beginTilePass (pass 0, 1, ...) and endTilePass, in a saved state whose
  // clip box is the tile's, reading the tile's part again after each beginTilePass (`tile`
  // stays the device's to change until endTilingFill); endTilingFill then paints the fill.
  // Base: kTilingCells.
  virtual int beginTilingFill(GfxGraphicsState *state, TilingTile *tile);
  virtual void beginTilePass(GfxGraphicsState *state, int pass);
  virtual void endTilePass(GfxGraphicsState *state);
  virtual void endTilingFill(GfxGraphicsState *state);
  // Asked for only when fillsShadings().
  virtual void fillFunctionShading(GfxGraphicsState *state, GfxFunctionShading *shading);
  virtual void fillAxialShading(GfxGraphicsState *state, GfxAxialShading *shading);
  virtual void fillRadialShading(GfxGraphicsState *state, GfxRadialShading *shading);
  // Intersect the clip with the current path (non-zero or even-odd rule).
  virtual void clipPath(GfxGraphicsState *state);
  virtual void clipPathEvenOdd(GfxGraphicsState *state);

  //----- text
  // Around each text-showing operator.
  virtual void enterShowText(GfxGraphicsState *state);
  virtual void leaveShowText(GfxGraphicsState *state);
  // Around each shown string (devices that want character calls).
  virtual void beginTextRun(GfxGraphicsState *state, ByteString *text);
  virtual void endTextRun(GfxGraphicsState *state);
  // One character: origin (x, y) and advance (dx, dy) in user space, the vertical-writing
  // origin displacement, the code with its byte count, and its Unicode values.
  virtual void paintGlyph(GfxGraphicsState *state, double x, double y, double dx, double dy,
                          double originX, double originY, unsigned int code, int byteCount,
                          const unsigned int *unicode, int unicodeCount);
  // A whole string (devices that do not want character calls).
  virtual void paintTextRun(GfxGraphicsState *state, ByteString *text);
  // A whole string filled with a pattern (render modes that fill, a Pattern fill space): a
  // device that answers true has clipped to the string's glyph outlines in a saved state; the
  // interpreter then paints the pattern over the string's box and calls endPatternText, which
  // ends the saved state and does what the render mode asks besides filling. Base: false (the
  // string goes to paintTextRun).
  virtual bool beginPatternText(GfxGraphicsState *state, ByteString *text);
  virtual void endPatternText(GfxGraphicsState *state, ByteString *text);
  // A string shown character by character whose fill or stroke is a pattern (a Pattern space
  // on the side its render mode paints): a device that answers true keeps, in place of
  // painting them, the outlines of the glyphs that paintGlyph receives until endPatternGlyphs
  // (a clipping mode still clips to them), and paints a fill in a plain colour itself as it
  // paints any glyph; the interpreter then fills with the pattern and strokes those outlines
  // as the render mode asks, each side with its pattern or colour. Base: false.
  virtual bool beginPatternGlyphs(GfxGraphicsState *state);
  // The kept outlines in user space, a path to fill with the non-zero rule (the caller's), or
  // null when no glyph gave one.
  virtual GfxDrawPath *endPatternGlyphs(GfxGraphicsState *state);
  // Before such a string's characters (a pattern on the side its render mode paints, shown
  // character by character): `patternBase` is the CTM the content stream being run began with,
  // on which the patterns' matrices place them. Base: nothing.
  virtual void placeTextPatterns(GfxGraphicsState *state, const double *patternBase);
  // After endPatternGlyphs, for a string filled with a pattern: a device that also painted
  // the glyphs' coverage into a mask of its own, as it paints glyphs in a plain colour, answers
  // true with the device box of that coverage (x0, y0, x1, y1) and paints only through the
  // mask until endPatternGlyphFill; the interpreter paints the pattern over the box. Base:
  // false (the interpreter fills the kept outlines with the pattern).
  virtual bool beginPatternGlyphFill(GfxGraphicsState *state, double *box);
  virtual void endPatternGlyphFill(GfxGraphicsState *state);
  // True when the device drew the Type 3 glyph itself and its procedure must not run. Base
  // false.
  virtual bool enterType3Glyph(GfxGraphicsState *state, double x, double y, double dx, double dy,
                               unsigned int code, const unsigned int *unicode, int unicodeCount);
  virtual void leaveType3Glyph(GfxGraphicsState *state);
  // "ET".
  virtual void closeTextObject(GfxGraphicsState *state);

  //----- marked content
  // The device is told of marked-content sequences. Base false.
  virtual bool wantsMarkedContent();
  // A sequence begins ("BMC", "BDC") with its tag (null where the operand is no name) and its
  // property list, given inline or named from the "Properties" resources (null for "BMC" and
  // for a list that is not found or no dictionary). Sequences end in the content run they began
  // in, inner ones first: an "EMC" too many ends nothing, and a run ends those it leaves open.
  virtual void beginMarkedContent(GfxGraphicsState *state, const char *tag,
                                  PdfDict *properties);
  virtual void endMarkedContent(GfxGraphicsState *state);

  //----- images
  // The base consumes an inline image's data (height rows of (width + 7) / 8 bytes); it reads
  // nothing of an image XObject.
  virtual void paintStencilMask(GfxGraphicsState *state, PdfObject *ref, Stream *stream,
                                int width, int height, bool invert, bool inlineImage);
  // A stencil mask painted with the fill pattern (a Pattern fill space): a device that answers
  // true has read the mask and paints only through its set samples until endPatternStencil;
  // the interpreter fills the image's unit square with the pattern in between. Base: false
  // (the mask goes to paintStencilMask).
  virtual bool beginPatternStencil(GfxGraphicsState *state, PdfObject *ref, Stream *stream,
                                   int width, int height, bool invert, bool inlineImage);
  virtual void endPatternStencil(GfxGraphicsState *state);
  // The base consumes an inline image's data (height rows of (width * components * bits + 7)
  // / 8 bytes of the colour map); it reads nothing of an image XObject.
  virtual void paintImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                          int height, GfxPixelColorMap *colorMap, const int *maskColors,
                          bool inlineImage);
  // The base paints the image without its mask (paintImage, no colour key, not inline).
  virtual void paintMaskedImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream,
                                int width, int height, GfxPixelColorMap *colorMap,
                                Stream *maskStream, int maskWidth, int maskHeight,
                                bool maskInvert);
  virtual void paintSoftMaskedImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream,
                                    int width, int height, GfxPixelColorMap *colorMap,
                                    Stream *maskStream, int maskWidth, int maskHeight,
                                    GfxPixelColorMap *maskColorMap);

  //----- transparency
  // Transparency groups are composed on their own and soft masks applied. Base false: a
  // group's content is painted straight where it stands and a soft mask is left out.
  virtual bool wantsTransparency();
  // A transparency group (TransparencyGroupUse) is about to be drawn, within the state's clip
  // box: a device that answers true draws what follows into the group's own pixels, starting
  // transparent (isolated) or from what lies beneath, until endTransparencyGroup; the caller
  // has saved the state and set its opacities to 1, its blend mode to Normal and its soft mask
  // to none. A soft mask's group that is not isolated starts from its backdrop colour (given,
  // black when null), not from the page. Base false.
  virtual bool beginTransparencyGroup(GfxGraphicsState *state, bool isolated, int use,
                                      const GfxRgbValue *backdrop);
  // Drawing goes back where it was when the group began; the caller then restores the state
  // it saved and either paints the group or makes it the soft mask.
  virtual void endTransparencyGroup(GfxGraphicsState *state);
  // The group ended last is painted with the state's fill opacity, blend mode and soft mask.
  virtual void paintTransparencyGroup(GfxGraphicsState *state);
  // The group ended last becomes the state's soft mask: its luminosity over the backdrop
  // colour, or its opacity when `alpha` is set, each value v (0 to 255) taken through the
  // transfer table (256 entries; null keeps v). Outside the group's box the mask is what the
  // backdrop alone gives.
  virtual void setSoftMask(GfxGraphicsState *state, bool alpha, const GfxRgbValue &backdrop,
                           const unsigned char *transfer);
  // "/SMask /None", or a soft mask that cannot be made: nothing is masked.
  virtual void clearSoftMask(GfxGraphicsState *state);
  // A soft mask whose group the device could not compose: everything under it is hidden, so
  // that nothing the mask would have hidden shows. Base: nothing.
  virtual void hideUnderSoftMask(GfxGraphicsState *state);
  // A soft mask whose group is drawn alike each time it is set (the same group through the
  // same matrix, backdrop, transfer and inherited colours: `key`) is kept once made
  // (keepSoftMask, right after setSoftMask) and installed again by reuseSoftMask, which
  // answers whether it did, while what the device draws into and its clip are the same.
  virtual bool reuseSoftMask(GfxGraphicsState *state, const std::string &key);
  virtual void keepSoftMask(GfxGraphicsState *state, const std::string &key);

  //----- Type 3 glyphs and PostScript
  // "d0" and "d1".
  virtual void setType3Advance(GfxGraphicsState *state, double wx, double wy);
  virtual void setType3Bounds(GfxGraphicsState *state, double wx, double wy, double llx,
                              double lly, double urx, double ury);
  // Before the procedure of a glyph not drawn from a cache runs: its font's graphics states
  // set soft masks, opacities or blend modes, which what it paints must be drawn through (on
  // the page, not into a cache of coverage).
  virtual void markType3GlyphMixing(GfxGraphicsState *state);
  // A PostScript XObject and its "Level1" stream (or null).
  virtual void passPostScript(Stream *psStream, Stream *level1Stream);

  double baseMatrix[6];
  double baseMatrixInverse[6];
  // The page-content model; only the text device fills it.
  KvPdf contentModel;
  // Set by the owner before the graphics pass: painted paths are pushed to the capture list
  // only while it is non-zero.
  int captureGraphics;

protected:
  // The base part of every device: the model is built first, then captureGraphics is 0. The
  // base matrices hold zeros until setBaseMatrix.
  OutputDev();
};

#endif
