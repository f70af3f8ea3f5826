// The content interpreter: runs PDF content streams (pages, forms, tiling-pattern cells, Type 3
// glyph procedures, annotation appearances) operator by operator against an output device.
//
// While it reads, it looks one object ahead and sets the two capture flags that decide which
// painted paths become capture records (GfxGraphicsState::capturePaint) and which rectangles
// become rulings (GlobalConfig::lastPathWasRect). Without a global configuration the run works
// the same with capture off.
//
// The operator handlers live in one source file per group: GfxInterpreter.cpp (loop, dispatch,
// q/Q, BX/EX, resource scopes), GfxInterpreterPath.cpp (path construction, painting, clipping),
// GfxInterpreterState.cpp (colours and graphics state), GfxInterpreterText.cpp (text),
// GfxInterpreterImages.cpp (XObjects, images, forms, marked content) and
// GfxInterpreterShading.cpp (shadings and pattern fills).
#ifndef QUENDRA_GFX_GFXINTERPRETER_H
#define QUENDRA_GFX_GFXINTERPRETER_H

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/PathCaptureRecord.h"
#include "pdf/PdfObject.h"

class ByteString;
class GfxAxialShading;
class GfxDrawPath;
class Gfx8BitFont;
class GfxFont;
class GfxFontSet;
class GfxFunctionShading;
class GfxGouraudTriangleShading;
class GfxGraphicsState;
struct GfxRgbValue;
class GfxPatchMeshShading;
class GfxPixelColorMap;
class GfxPattern;
class GfxRadialShading;
class GfxShading;
class ColorTurnMap;
class GfxShadingPattern;
class GfxTilingPattern;
class InlineImageStream;
struct GfxColorValue;
struct MeshPatch;
class OutputDev;
class PdfDict;
class PdfParser;
class Stream;
class XrefTable;
struct PageRect;
struct PathCaptureRecord;
struct TilingTile;

// One level of resource lookup, built from one resources dictionary (which may be null).
class GfxResourceScope {
public:
  GfxResourceScope(XrefTable *xref, PdfDict *resources, GfxResourceScope *nextA);
  // The same resources as `other` (font set shared, objects copied) in front of nextA.
  GfxResourceScope(const GfxResourceScope &other, GfxResourceScope *nextA);
  // Releases the font set and the six objects (not the enclosing scope).
  ~GfxResourceScope();
  GfxResourceScope(const GfxResourceScope &) = delete;
  GfxResourceScope &operator=(const GfxResourceScope &) = delete;

  // Shared with the copies of the scope; null without a usable "Font" entry.
  std::shared_ptr<GfxFontSet> fonts;
  // Resolved, or null objects.
  PdfObject xObjects, colorSpaces, patterns, shadings, extGStates, properties;
  GfxResourceScope *next;                                          // the enclosing scope
};

// Operand kinds of the operator table.
enum OperandCheck {
  kCheckBool = 0,
  kCheckInt = 1,
  kCheckNumber = 2, // integer or real
  kCheckString = 3,
  kCheckName = 4,
  kCheckArray = 5,
  kCheckNameOrDict = 6,
  kCheckNumberOrName = 7,
  kCheckNone = 8 // beyond a row's operand count; matches nothing
};

// Polled during a run; true stops it.
typedef bool (*GfxAbortCheck)(void *data);

class GfxInterpreter {
public:
  // Operands held for one operator.
  static const int kMaxOperands = 8;
  // Operators between two device flushes.
  static const int kFlushInterval = 20000;
  // count raised by units x weight (text counts 10 per byte shown), held at kFlushInterval so
  // that the next operator brings the flush. Checked before multiplying, so no string or image
  // size can overflow it; negative units and weights count nothing.
  static int raisedOperatorCount(int count, long long units, int weight);

  // A page: opens it on the device (openPage, setBaseMatrix, syncAllState) with a state for
  // the resolutions, page box and rotation, and clips to the crop box when one is given. With
  // bandRows of 1 or more only the device rows bandTop .. bandTop + bandRows of the page are
  // drawn (GfxGraphicsState::keepDeviceRows).
  GfxInterpreter(XrefTable *xrefA, OutputDev *deviceA, int pageNumber, PdfDict *resourcesDict,
                 double hDpi, double vDpi, const PageRect *box, const PageRect *cropBox,
                 int rotation, GfxAbortCheck abortCheckA, void *abortCheckDataA, int bandTop = 0,
                 int bandRows = 0);
  // A form or pattern cell run on its own: a 72 dpi state with y upward, no page start or end.
  GfxInterpreter(XrefTable *xrefA, OutputDev *deviceA, PdfDict *resourcesDict, const PageRect *box,
                 const PageRect *cropBox, GfxAbortCheck abortCheckA = nullptr,
                 void *abortCheckDataA = nullptr);
  // Restores every saved state (telling the device), closes the page (not for a form), pops
  // every resource scope and deletes the state. The page's end may throw std::bad_alloc; while
  // an exception unwinds through it, it only frees (the device is not told).
  ~GfxInterpreter() noexcept(false);
  GfxInterpreter(const GfxInterpreter &) = delete;
  GfxInterpreter &operator=(const GfxInterpreter &) = delete;

  // Runs a stream, or an array whose elements are all streams, as one content run. The saved
  // states stay balanced: a "Q" that would restore a state saved before the run began is
  // ignored, and states the run leaves saved are restored when it ends.
  void runContentStream(PdfObject *contents, bool topLevel);

  // Save ("q") and restore ("Q"), also used around forms, glyph procedures, pattern cells and
  // shadings. Restoring without a saved state keeps the state and still tells the device.
  void pushGraphicsState();
  void popGraphicsState();

  void pushResourceScope(PdfDict *resourcesDict);
  // The scope of a form XObject given by reference (formRef, may be null or not a reference):
  // built on the form's first run on the page and copied for its later runs.
  void pushFormResourceScope(const PdfObject *formRef, PdfDict *resourcesDict);
  void popResourceScope();

  // Lookups walk the scopes from the innermost outward. Misses are reported at position -1
  // ("Unknown font tag '%s'", "XObject '%s' is unknown", "Unknown pattern '%s'", "Unknown
  // shading '%s'", "ExtGState '%s' is unknown"); a colour space that is not found gives a null
  // object silently. A font tag no scope names that names a standard font is that font
  // (GfxFontCache::missingResourceFont). Patterns and shadings are new objects for the caller
  // (null when the entry does not parse).
  GfxFont *lookupFont(const char *name);
  bool lookupXObject(const char *name, PdfObject *out);
  bool lookupXObjectRaw(const char *name, PdfObject *out);
  void lookupColorSpace(const char *name, PdfObject *out);
  // A marked-content property list of the "Properties" resources, resolved; a null object,
  // silently, when none is named so.
  void lookupProperties(const char *name, PdfObject *out);
  GfxPattern *lookupPattern(const char *name);
  // A shading resource, shared through the document's shading cache; null (reported) when
  // there is none.
  std::shared_ptr<GfxShading> sharedShading(const char *name);
  bool lookupExtGState(const char *name, PdfObject *out);

  // Byte position of the content parser's current stream; -1 outside a run.
  int currentPosition();

  // Draws an annotation appearance stream into the box (xMin, yMin, xMax, yMax) of default
  // user space, after the page contents.
  void drawAnnotationAppearance(PdfObject *appearance, double xMin, double yMin, double xMax,
                                double yMax);

  // Runs form content (a form XObject, a tiling-pattern cell, an annotation appearance) as one
  // nested level: its resources scope in front of the current ones, the matrix (6 values)
  // concatenated to the CTM, the clip narrowed to the box (4 values: x0 y0 x1 y1 in form
  // space), the state saved and restored around it, the base matrix set to the CTM the run
  // starts with. Beyond the nesting limit the content is skipped (see enterNestedContent).
  void runForm(PdfObject *stream, PdfDict *resourcesDict, const double *matrix, const double *box);

  // One counter bounds every kind of nested content: forms, tiling-pattern cells, Type 3 glyph
  // procedures and annotation appearances. enterNestedContent is false beyond
  // kMaxNestingDepth levels, with one report; after that report every nested run is refused
  // until the run returns to the outermost level, so content that draws itself in several
  // places ends quickly. Each true answer is paired with one leaveNestedContent.
  static const int kMaxNestingDepth = 21;
  bool enterNestedContent();
  void leaveNestedContent();
  // A device's own interpreter (a glyph procedure, a tiling cell) starts each run at the depth
  // of the run that caused it, so the limit counts the whole chain. Set before a run; it clears
  // the limit state, which then lasts to the end of the run (the device reads it).
  void setNestingDepth(int depth);
  int nestingDepth() const { return formDepth; }
  bool nestingLimitReached() const { return nestingLimitHit; }

  // The current graphics state (replaced by every save and restore).
  GfxGraphicsState *graphicsState() const { return state; }

private:
  typedef void (GfxInterpreter::*OperatorHandler)(PdfObject *args, int numArgs);
  // A row of the operator table: the name, the operand count (n >= 0: exactly n; -n: at most
  // n), the kind of each operand, and the handler.
  struct Operator {
    char name[4];
    int operandCount;
    OperandCheck checks[kMaxOperands];
    OperatorHandler handler;
  };
  static const Operator operatorTable[];
  static const int operatorTableSize;

  //----- core (GfxInterpreter.cpp)
  // Frees the states and resource scopes without telling the device (an abandoned run).
  void releaseAbandoned();
  void initCommon(XrefTable *xrefA, OutputDev *deviceA, PdfDict *resourcesDict,
                  GfxAbortCheck abortCheckA, void *abortCheckDataA);
  void clipToBox(const PageRect *box);
  void interpretLoop(bool topLevel);
  // Sets the capture flags for the object just read, before it is processed.
  void lookAhead(const PdfObject &obj);
  void execute(const char *name, PdfObject *args, int numArgs);
  static const Operator *findOperator(const char *name);
  static bool operandMatches(const PdfObject &arg, OperandCheck check);
  void printOperands(PdfObject *args, int numArgs);
  void opSave(PdfObject *args, int numArgs);
  void opRestore(PdfObject *args, int numArgs);
  void opBeginIgnoreUndef(PdfObject *args, int numArgs);
  void opEndIgnoreUndef(PdfObject *args, int numArgs);

  //----- paths (GfxInterpreterPath.cpp)
  void opMoveTo(PdfObject *args, int numArgs);
  void opLineTo(PdfObject *args, int numArgs);
  void opCurveTo(PdfObject *args, int numArgs);
  void opCurveTo1(PdfObject *args, int numArgs);
  void opCurveTo2(PdfObject *args, int numArgs);
  void opRectangle(PdfObject *args, int numArgs);
  void opClosePath(PdfObject *args, int numArgs);
  void opEndPath(PdfObject *args, int numArgs);
  void opStroke(PdfObject *args, int numArgs);
  void opCloseStroke(PdfObject *args, int numArgs);
  void opFill(PdfObject *args, int numArgs);
  void opEOFill(PdfObject *args, int numArgs);
  void opFillStroke(PdfObject *args, int numArgs);
  void opEOFillStroke(PdfObject *args, int numArgs);
  void opCloseFillStroke(PdfObject *args, int numArgs);
  void opCloseEOFillStroke(PdfObject *args, int numArgs);
  void opClip(PdfObject *args, int numArgs);
  void opEOClip(PdfObject *args, int numArgs);
  // Paints the current path: closes it first when asked, fills it (fillRule 0 none, 1
  // non-zero, 2 even-odd), strokes it, and ends it.
  void paintPath(int paintKind, bool closeFirst, int fillRule, bool stroke);
  // Moves the record to the end of the capture list when both capture flags are set (the
  // caller has no further use for it).
  void pushCaptureRecord(PathCaptureRecord *record);
  // Applies a pending clip and starts an empty path.
  void finishPath();

  //----- colours and graphics state (GfxInterpreterState.cpp)
  void opSetFillGray(PdfObject *args, int numArgs);
  void opSetStrokeGray(PdfObject *args, int numArgs);
  void opSetFillRGBColor(PdfObject *args, int numArgs);
  void opSetStrokeRGBColor(PdfObject *args, int numArgs);
  void opSetFillCMYKColor(PdfObject *args, int numArgs);
  void opSetStrokeCMYKColor(PdfObject *args, int numArgs);
  void opSetFillColorSpace(PdfObject *args, int numArgs);
  void opSetStrokeColorSpace(PdfObject *args, int numArgs);
  void opSetFillColor(PdfObject *args, int numArgs);
  void opSetStrokeColor(PdfObject *args, int numArgs);
  void opSetFillColorN(PdfObject *args, int numArgs);
  void opSetStrokeColorN(PdfObject *args, int numArgs);
  void opSetLineWidth(PdfObject *args, int numArgs);
  void opSetLineCap(PdfObject *args, int numArgs);
  void opSetLineJoin(PdfObject *args, int numArgs);
  void opSetMiterLimit(PdfObject *args, int numArgs);
  void opSetDash(PdfObject *args, int numArgs);
  // The dash pattern of a "d" or of an extended graphics state's D.
  void setDash(PdfObject *array, double phase);
  void opSetFlat(PdfObject *args, int numArgs);
  void opSetRenderingIntent(PdfObject *args, int numArgs);
  void opConcat(PdfObject *args, int numArgs);
  void opSetExtGState(PdfObject *args, int numArgs);
  // The line parameters and the font of an extended graphics state (LW, LC, LJ, ML, D, Font),
  // applied as "w", "J", "j", "M", "d" and "Tf" apply them; a font first built here is named
  // after the extended graphics state.
  void applyExtGStateLineAndFont(const char *name, PdfObject *gs);
  // The device-space colour operators (g, rg, k and their stroke forms).
  void setDeviceColor(bool stroke, int components, PdfObject *args);
  void setColorSpace(bool stroke, PdfObject *args);
  void setColorComponents(bool stroke, PdfObject *args, int numArgs);
  void setColorOrPattern(bool stroke, PdfObject *args, int numArgs);

  //----- text (GfxInterpreterText.cpp)
  void opBeginText(PdfObject *args, int numArgs);
  void opEndText(PdfObject *args, int numArgs);
  void opSetCharSpacing(PdfObject *args, int numArgs);
  void opSetWordSpacing(PdfObject *args, int numArgs);
  void opSetHorizScaling(PdfObject *args, int numArgs);
  void opSetTextLeading(PdfObject *args, int numArgs);
  void opSetFont(PdfObject *args, int numArgs);
  void opSetTextRender(PdfObject *args, int numArgs);
  void opSetTextRise(PdfObject *args, int numArgs);
  void opTextMove(PdfObject *args, int numArgs);
  void opTextMoveSet(PdfObject *args, int numArgs);
  void opSetTextMatrix(PdfObject *args, int numArgs);
  void opTextNextLine(PdfObject *args, int numArgs);
  void opShowText(PdfObject *args, int numArgs);
  void opMoveShowText(PdfObject *args, int numArgs);
  void opMoveSetShowText(PdfObject *args, int numArgs);
  void opShowSpaceText(PdfObject *args, int numArgs);
  void opSetCharWidth(PdfObject *args, int numArgs);
  void opSetCacheDevice(PdfObject *args, int numArgs);
  // Tells the device of a font or text-matrix change before the next string.
  void announceFontChange();
  void showText(ByteString *text);
  // The three routes of showText: Type 3 glyph procedures, one paintGlyph per character, one
  // paintTextRun.
  void showType3Text(Gfx8BitFont *font, ByteString *text);
  void runType3Glyph(Gfx8BitFont *font, int code);
  // The graphics states a glyph procedure of the font can name (the font's own resources, or
  // without them the resources in force where its text is shown) set a soft mask, an opacity
  // below 1 or a blend mode other than Normal: its glyphs may paint mixed with what lies
  // beneath.
  bool type3GlyphsMix(Gfx8BitFont *font);
  void showTextByChar(GfxFont *font, ByteString *text);
  // The render mode paints a side of the text (fill or stroke) with a pattern.
  bool patternPaintsText() const;
  void showTextRun(GfxFont *font, ByteString *text);

  //----- XObjects, images, forms, marked content (GfxInterpreterImages.cpp)
  void opXObject(PdfObject *args, int numArgs);
  void opBeginImage(PdfObject *args, int numArgs);
  void opImageData(PdfObject *args, int numArgs);
  void opEndImage(PdfObject *args, int numArgs);
  void opBeginMarkedContent(PdfObject *args, int numArgs);
  void opEndMarkedContent(PdfObject *args, int numArgs);
  void opMarkPoint(PdfObject *args, int numArgs);
  // `dict` is the image dictionary (an inline image's own: its data stream reports the
  // content stream's).
  // *dataBytes (when given) receives the size of the decoded image data the dictionary
  // describes, or -1 when its entries do not tell it.
  void paintImageXObject(PdfObject *ref, Stream *stream, PdfDict *dict, bool inlineImage,
                         long long *dataBytes = nullptr);
  bool paintImage(PdfObject *ref, Stream *stream, PdfDict *dict, bool inlineImage,
                  long long *pixels, long long *dataBytes);
  GfxPixelColorMap *makeImageColorMap(PdfDict *dict, int bits, int streamColorMode);
  bool paintColorImage(PdfObject *ref, Stream *stream, PdfDict *dict, bool inlineImage, int width,
                       int height, GfxPixelColorMap *colorMap);
  // formRef: the reference the form was found by, or null.
  void paintFormXObject(PdfObject *form, const PdfObject *formRef);
  // "BBox": an array of four numbers; "Matrix": six numbers, else the identity.
  static bool readFormBox(PdfDict *dict, double *box);
  static void readFormMatrix(PdfDict *dict, double *matrix);
  // With a TransparencyGroupUse, the content is drawn as such a group when the device
  // composes it (the answer): between beginTransparencyGroup and endTransparencyGroup, inside
  // the saved state, which starts at full opacity in Normal blending without a soft mask
  // (a soft mask's group not isolated from its backdrop colour).
  bool runFormLevel(PdfObject *stream, PdfDict *resourcesDict, const double *matrix,
                    const double *box, const PdfObject *formRef = nullptr, int groupUse = -1,
                    bool isolated = false, const GfxRgbValue *backdrop = nullptr);
  // Whether a form of this dictionary is drawn as a transparency group of its own: its "Group"
  // is one, the device composes groups, and drawing its content straight where it stands
  // would show otherwise (an opacity below 1, a blend mode or a soft mask is in force, or an
  // isolated group sets blend modes of its own). `isolated` receives its "I".
  bool composesGroup(PdfDict *formDict, PdfDict *resourcesDict, bool *isolated);
  // The opacities, blend mode and soft mask a group starts with.
  void resetGroupTransparency();
  // An ExtGState's "SMask" dictionary: its group drawn and made the soft mask, or no soft mask
  // (reported) when it cannot be, or when its group is being drawn already (it would draw
  // itself).
  void applySoftMask(PdfObject *mask);
  // What a soft mask set now is kept by (OutputDev::reuseSoftMask); empty when it is not kept.
  std::string softMaskKey(const PdfObject &groupRef, bool alpha, bool isolated,
                          const GfxRgbValue &backdrop, const unsigned char *transfer,
                          const double *matrix);
  // The objects of the groups and soft-mask groups being composed, innermost last: one met
  // again inside itself is drawn as a plain form (a group) or masks nothing (a soft mask).
  std::vector<std::pair<int, int>> openGroups;
  bool groupOpen(const PdfObject *ref) const;
  // A shading ("sh" or a shading pattern's fill) painted whole and then as a group at the
  // opacity, blend mode and soft mask in force, where its overlapping pieces would otherwise
  // each take them: true when the device began such a group, which is ended before the state
  // that holds the shading's clip is restored, and painted after.
  bool beginShadingGroup();
  // The form dictionary has a /Group of subtype Transparency.
  static bool isTransparencyGroup(PdfDict *formDict);
  // The inline image's dictionary (into dict) and the decoded stream over its data (null at
  // the end of the content); *embedded receives the undecoded data stream.
  Stream *readInlineImage(PdfObject *dict, InlineImageStream **embedded);

  //----- shadings and pattern fills (GfxInterpreterShading.cpp)
  void opShFill(PdfObject *args, int numArgs);
  void patternFillPath(bool evenOdd);
  // Paints the fill pattern over the quadrilateral of four user-space points, keeping the
  // current path and point.
  void patternFillQuad(const double (*corners)[2]);
  // A stroke with the stroke pattern: the area of the current path's stroke, as the device
  // outlines it, filled with that pattern. False, with nothing painted, when the state has no
  // stroke pattern or the device does not outline strokes.
  bool patternStrokePath();
  // Fills `area` (taken over) with the fill pattern, or with the stroke pattern in the stroke's
  // colour and opacity when `strokePaint` is set, keeping the current path and point.
  void patternFillArea(GfxDrawPath *area, bool strokePaint);
  // Paints a string's pattern sides as the render mode asks once the device kept its glyphs:
  // a pattern fill through the device's mask of the glyphs, or over their outlines (taken
  // over; null: none) when it has none, and the stroke of the outlines with its pattern or
  // colour; the current path and point are kept.
  void paintPatternGlyphs(GfxDrawPath *glyphs);
  void paintTilingPattern(GfxTilingPattern *pattern, bool evenOdd);
  void paintShadingPattern(GfxShadingPattern *pattern, bool evenOdd);
  void doFunctionShFill(GfxFunctionShading *shading);
  void doAxialShFill(GfxAxialShading *shading);
  void doRadialShFill(GfxRadialShading *shading);
  void doGouraudTriangleShFill(GfxGouraudTriangleShading *shading);
  void doPatchMeshShShFill(GfxPatchMeshShading *shading);
  // Runs the decomposition of the shading's type; an unknown type paints nothing.
  void runShading(GfxShading *shading);
  // Pattern space to device space, and to the current user space; false when the CTM cannot
  // be inverted.
  bool patternMatrices(const double *patternMatrix, double *toDevice, double *toUser);
  // The cells of a tiling pattern over the clip box, within the cell budget.
  void paintTilingCells(GfxTilingPattern *pattern, const double *toDevice, const double *toUser,
                        const double *fromDevice);
  // Takes `cells` from the tiling budget; false, reported once, when fewer are left.
  bool takeTilingCells(double cells);
  // Draws the cells of the device's tile (beginTilingFill answered kTilingDrawTile) pass by
  // pass, within the tiling budget.
  void drawTilingTile(GfxTilingPattern *pattern, const TilingTile &tile);
  // Inside a tiling fill, every piece a shading decomposition works on takes one from the cell
  // budget, so that cells painting a shading each cannot multiply its pieces by the number of
  // cells. False when the budget is spent: the decomposition stops.
  bool takeShadingPiece();
  // Whether the device box (xMin, yMin, xMax, yMax) of a piece reaches the window: a piece
  // that does not is left out, with all its parts.
  bool meetsWindow(const double *box) const;
  // The turns of a function-based shading's colour over the part of its domain the window
  // shows; null when it has none there.
  std::unique_ptr<ColorTurnMap> functionTurnMap(GfxFunctionShading *shading);
  void subdivideFunctionShading(GfxFunctionShading *shading, double xa, double ya, double xb,
                                double yb, const GfxColorValue *corners, int depth,
                                const ColorTurnMap *turns);
  void fillFunctionPiece(const GfxColorValue &color, const double *box, const double *matrix);
  void subdivideTriangle(GfxGouraudTriangleShading *shading, const double *x, const double *y,
                         const GfxColorValue *color, int depth);
  void subdividePatch(GfxPatchMeshShading *shading, const MeshPatch &patch, int depth);
  // Runs a decomposition that paints piece by piece (function-based, triangle and patch
  // shadings). While the device captures, the pieces go into one record of their own, pushed
  // at the end when it holds a piece; otherwise each is filled plainly.
  template <typename Paint> void paintShadingPieces(Paint paint);
  // Fills the current path as one piece of the shading being painted.
  void fillShadingPiece();
  // Whether the next piece of a shading may be captured: false once the page holds
  // kMaxCapturedPieces (reported once), and whenever the device does not capture.
  bool capturePiece();
  // Pushes the record of a shading's pieces, stripes or rings.
  void pushShadingRecord(PathCaptureRecord *record);

  // Tiling cells one fill may paint, the tiling fills nested in its cells and the shading
  // pieces they paint included. A letter-size page tiled with cells of 2.5 points holds about
  // 78000; a tiny step in a damaged file would otherwise mean billions of cell runs.
  static const int kMaxTilingCells = 100000;
  // Shading pieces (stripes, rings and the pieces of the other decompositions) one page may
  // capture. Every piece is kept in the page's capture until its pictures are drawn, about
  // 400 to 500 bytes each, so this holds a page's capture near 120 MB. Pieces no finer than the
  // pictures' pixels cover a letter page about once with 250000; 1600 small triangle meshes
  // take 205000.
  static const long kMaxCapturedPieces = 250000;

  XrefTable *xref;
  OutputDev *device; // not owned
  bool subPage;      // a form or pattern interpreter: no page start or end
  int exceptionsAtStart; // exceptions in flight when it was made: more at its end is unwinding
  bool printCommands;
  GfxResourceScope *resources; // innermost scope; the chain is owned
  int operatorCount;           // operators since the last device flush
  GfxGraphicsState *state;     // owned, with its saved chain
  bool fontChanged;            // the device has not been told of a font or matrix change
  int pendingClip;             // 0 none, 1 non-zero rule, 2 even-odd rule
  int ignoreUndefined;         // depth of BX ... EX
  double baseMatrix[6];        // the CTM when the page or form run began
  int formDepth; // levels of nested content (forms, pattern cells, glyph procedures, appearances)
  bool nestingLimitHit; // the limit was reached; nested runs are refused until depth 0
  PdfParser *parser; // of the run in progress; null outside a run
  GfxAbortCheck abortCheck;
  void *abortCheckData;
  // Levels in the saved-state chain, and the level the current run began at (a "Q" never
  // restores below it).
  int saveDepth;
  int runBaseDepth;
  // "q" operators of the current run refused beyond the nesting limit, whose "Q" is skipped.
  int refusedSaves;
  // Marked-content sequences the current run has begun on a device that wants them and not
  // yet ended: an "EMC" ends one of them only, and the run ends those it leaves open.
  int openMarkedContent = 0;
  // Cells (and shading pieces) the outermost tiling fill in progress may still paint (-1:
  // none in progress), and whether it has reported reaching the limit.
  int tilingCellsLeft = -1;
  bool tilingLimitReported = false;
  // Strings shown so far: whether a tiling cell showed text.
  long textShown = 0;
  // The record the pieces of the shading being painted go into; null when none is captured.
  PathCaptureRecord *shadingPieces = nullptr;
  // The lists the pieces grow in, kept with their room across the shadings of a page, up to
  // kMaxKeptPieceSegments segments.
  std::vector<PathCaptureSegment> pieceSegments;
  std::vector<SegmentSet> pieceGroups;
  static constexpr std::size_t kMaxKeptPieceSegments = 1 << 14;
  long shadingPieceCount = 0;
  // The device's smallest piece worth a split, read when a decomposition starts.
  double pieceSize = 1;
  // The part of the device a decomposition paints for, read when it starts: the clip box
  // widened by a margin (xMin, yMin, xMax, yMax); pieces that do not reach it are left out.
  // Empty when the clip is.
  double window[4] = {0, 0, 0, 0};
  bool windowEmpty = false;
  // Type 3 glyph procedures in progress: a device may draw a glyph into a cache of its own,
  // which the clip box does not describe, so their shadings are decomposed whole.
  int type3Glyphs = 0;
  // Shading pieces captured on the page so far, and whether the limit was reported.
  long capturedPieces = 0;
  bool pieceLimitReported = false;
  // Resource scopes of the forms run so far (next = null), by form object; at most
  // kMaxFormScopes, later forms build theirs on every run.
  static const int kMaxFormScopes = 1024;
  std::map<std::pair<int, int>, std::unique_ptr<GfxResourceScope>> formScopes;
  // Marked-content property lists named from the resources, resolved, by object; at most
  // kMaxPropertyLists, later ones are read on every use.
  static const int kMaxPropertyLists = 1024;
  std::map<std::pair<int, int>, PdfObject> propertyLists;
  // Tiling patterns named from the resources outside tiling cells, as read, by object: a
  // pattern selected again for each of many fills is a copy of the one read, not its stream
  // object set up again (copies share the stream, so a cell, which may run within its own
  // pattern, reads its patterns anew); at most kMaxTilingPatterns, later ones are read on every
  // use.
  static const int kMaxTilingPatterns = 1024;
  std::map<std::pair<int, int>, std::unique_ptr<GfxPattern>> tilingPatterns;
  // Fonts set by an extended graphics state, by their object, held while the run may use them.
  std::map<std::pair<int, int>, std::shared_ptr<GfxFont>> extGStateFonts;
};

#endif
