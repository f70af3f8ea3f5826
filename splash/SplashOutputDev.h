// The raster output device: renders pages into a pixmap through the rasteriser and, in the
// graphics pass of a conversion (captureGraphics set), captures every painted path in points
// with its segments and colours, and records rectangle paths as rulings for table detection.
//
// Captured coordinates are device pixels times the capture scale s, the length of the first
// column of the inverse base matrix (0.72 at 100 dpi in every rotation): points from the
// top-left corner of the displayed page, y downward.
#ifndef QUENDRA_SPLASH_SPLASHOUTPUTDEV_H
#define QUENDRA_SPLASH_SPLASHOUTPUTDEV_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fonts/GfxFont.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/OutputDev.h"
#include "model/CaptureClip.h"
#include "pdf/Memory.h"
#include "splash/RulingIndex.h"
#include "splash/SplashTypes.h"
#include "splash/SplashVectorPath.h"

class GfxDrawPath;
class GfxFont;
class SplashFont;
class SplashFontFile;
class SplashOutFontFileID;
class SplashFontManager;
struct SplashFontSource;
class SplashPattern;
class SplashPixmap;
class SplashRaster;
struct SplashSoftMask;
struct SplashTile;
class XrefTable;
struct Type3GlyphCache;
struct Type3GlyphFrame;

class SplashOutputDev : public OutputDev {
public:
  static constexpr int kType3CacheSlots = 8;
  // Dash lengths forwarded to the rasteriser.
  static constexpr int kMaxDashLengths = 20;

  // A 1 x 1 pixmap in the format, cleared to the paper colour (4 bytes in the format's order,
  // copied). reverseVideo inverts every colour.
  SplashOutputDev(SplashPixelFormat format, int rowPad, bool reverseVideo,
                  const unsigned char *paperColor, bool topDown, bool allowAntialias);
  ~SplashOutputDev() override;

  // Binds the device to a document (or none): a new font manager, which anti-aliases when it is
  // allowed, the configuration's "antialias" is on (on without a configuration) and the format
  // is not one bit per pixel, and which loads fonts through the glyph back end when text
  // rendering is on; the Type 3 caches are dropped.
  void beginDocument(XrefTable *xrefA);

  // Text rendering: fonts load (embedded programs included) and their glyphs are drawn. Off
  // by default, as the conversion's graphics pass wants it (page analysis must not cut text
  // into pictures): no font loads and only Type 3 glyphs draw. Takes effect at the next
  // beginDocument.
  void setTextRendering(bool on) { textRendering = on; }
  bool rendersText() const { return textRendering; }

  // Text clips without text, for the graphics pass: no glyph is drawn, and fonts load (their
  // programs included) only for glyphs shown in a clipping mode, whose outlines make the text
  // clip as with text rendering. Off by default; text rendering, when on, takes precedence.
  // Takes effect at the next beginDocument.
  void setTextClipsOnly(bool on) { textClipsOnly = on; }
  bool clipsTextOnly() const { return textClipsOnly && !textRendering; }

  // The clip in force as captured paths record it, in points: every clip of the page made
  // while captureGraphics is set (paths, text and the interpreter's boxes), saved and restored
  // with the state. Null while nothing clips.
  const CaptureClipRef &captureClip() const { return currentCaptureClip; }

  // Page images: every stencil mask and image is drawn, explicit-mask images through their
  // masks, without captureGraphics (which stays 0, so nothing is captured). Off by default:
  // the graphics pass draws images only while it captures and leaves explicit-mask images out.
  void setDrawAllImages(bool on) { drawAllImages = on; }
  bool drawsAllImages() const { return drawAllImages; }

  //----- OutputDev
  bool isTopDown() override { return true; }
  bool wantsCharCalls() override { return true; }
  // Marked content is followed for its replacement text ("ActualText"), which the text takes
  // in place of the glyphs of its span.
  bool wantsMarkedContent() override { return true; }
  void beginMarkedContent(GfxGraphicsState *state, const char *tag,
                          PdfDict *properties) override;
  void endMarkedContent(GfxGraphicsState *state) override;
  bool wantsType3Procs() override { return true; }
  // A pixel; while capturing, the larger of a pixel and a point (the pixel of the pictures
  // drawn from the capture).
  double shadingPieceSize() override;

  // The page size in pixels (the state's device size plus 0.5, truncated; 1 x 1 without a
  // state). A size that is not finite, over 32768 a side or over 2^26 pixels is reported and
  // drawn into 1 x 1 (capture in points goes on); below 1 pixel counts as 1. The pixmap is kept
  // while the size stays; the new raster starts with black paint sources and the line defaults,
  // and the pixmap is cleared to the paper colour.
  void openPage(int pageNumber, GfxGraphicsState *state) override;
  void closePage() override;
  // Strokes the link's border style, if it has one (links read from files have none).
  void paintLinkBorder(PageLink *link, DocCatalog *catalog) override;

  void onSaveState(GfxGraphicsState *state) override;
  void onRestoreState(GfxGraphicsState *state) override;
  void syncAllState(GfxGraphicsState *state) override;
  void onCtmChanged(GfxGraphicsState *state, double m11, double m12, double m21, double m22,
                    double m31, double m32) override;
  // At most 20 lengths, each in device space raised to at least 1.0; the phase in device space.
  void onDashChanged(GfxGraphicsState *state) override;
  void onFlatnessChanged(GfxGraphicsState *state) override;
  void onJoinChanged(GfxGraphicsState *state) override;
  void onCapChanged(GfxGraphicsState *state) override;
  void onMiterChanged(GfxGraphicsState *state) override;
  void onLineWidthChanged(GfxGraphicsState *state) override;
  void onFillColorChanged(GfxGraphicsState *state) override;
  void onStrokeColorChanged(GfxGraphicsState *state) override;
  void onBlendChanged(GfxGraphicsState *state) override;
  void onFillAlphaChanged(GfxGraphicsState *state) override;
  void onStrokeAlphaChanged(GfxGraphicsState *state) override;

  // The painting slots set pagePainted, also when the rasteriser refuses the path.
  void strokePath(GfxGraphicsState *state) override;
  void fillPath(GfxGraphicsState *state) override;
  void fillPathEvenOdd(GfxGraphicsState *state) override;
  void strokePathCapture(GfxGraphicsState *state, PathCaptureRecord *record) override;
  void fillPathCapture(GfxGraphicsState *state, PathCaptureRecord *record) override;
  void fillPathEvenOddCapture(GfxGraphicsState *state, PathCaptureRecord *record) override;
  // The outline the rasteriser strokes (SplashRaster::strokeOutlinePath; while capturing at
  // least a point wide, the pixel of the pictures) brought back to user space; the path is
  // converted as a stroke's is, so that it lists the rulings a stroke would and sets
  // pagePainted. Null for an outline too long to be filled.
  GfxDrawPath *strokeOutline(GfxGraphicsState *state) override;
  void clipPath(GfxGraphicsState *state) override;
  void clipPathEvenOdd(GfxGraphicsState *state) override;

  //----- tiling fills of many small cells
  // A fill of more than kMinTiledCells cells, each under kMaxTiledCellArea pixels, is drawn
  // from one period of its pattern: the cells that reach the period's tile are drawn into it
  // twice, over black and over white, which gives each tile pixel its colour and opacity; the
  // tile is then repeated over the clip. Fills of fewer cells are counted by their pattern's
  // key (the pattern's object, its matrix on the device, its colours and the line state); once
  // the fills of one key come to more than kMinTiledCells cells, each later fill is painted
  // from pictures of its cells: stamps of the cells of one period, each drawn alone in the
  // same two passes, laid where the fill's cells lie, so that the fill shows what its cells
  // drawn one by one show. A pattern whose steps do not run along the device's axes is painted
  // from its period's tile instead, once the cells asked for come to more than the tile takes.
  // Tiles and stamps are kept for the page by the key (kMaxKeptTiles, at most
  // kMaxKeptTileBytes of them, the oldest dropped first), so that one pattern filling many
  // areas is drawn once. While they are drawn nothing is captured; in
  // the graphics pass the fill's box on the page is recorded as an image region, as an image's
  // is, and its picture is cut from the rendered page.
  static constexpr double kMinTiledCells = 64;
  static constexpr double kMaxTiledCellArea = 1024;
  static constexpr int kMaxTileSide = 4096;
  static constexpr int kMaxKeptTiles = 16;
  static constexpr std::size_t kMaxKeptTileBytes = std::size_t{1} << 24;
  // Keys whose cells are counted on a page; past it the counts start again.
  static constexpr std::size_t kMaxCountedTileKeys = 4096;
  // Pixels of one cell's stamp.
  static constexpr int kMaxStampPixels = 4096;
  int beginTilingFill(GfxGraphicsState *state, TilingTile *tile) override;
  void beginTilePass(GfxGraphicsState *state, int pass) override;
  void endTilePass(GfxGraphicsState *state) override;
  void endTilingFill(GfxGraphicsState *state) override;

  //----- text (fonts load only with text rendering on, or through a test's file loader)
  // Looks the current font up again: loadCurrentFont.
  void onFontChanged(GfxGraphicsState *state) override;
  // One character in the state's render mode: fill, stroke, neither, and for the clipping modes
  // its outline joins the text clip (a glyph without an outline adds nothing to it). While
  // graphics are captured for the deck or the site, a glyph filled in a plain colour that the
  // text leaves out (no Unicode value gives it a character, and no replacement text stands in
  // its place) lists its outline in globalConfig->glyphOutlineList with the fill's colour and
  // opacity, also where text is not drawn (its font is loaded for it).
  void paintGlyph(GfxGraphicsState *state, double x, double y, double dx, double dy,
                  double originX, double originY, unsigned int code, int byteCount,
                  const unsigned int *unicode, int unicodeCount) override;
  // When the text object showed a glyph in a clipping mode: clips to the union of its glyphs'
  // outlines, to nothing when none gave one. The clip is left as it is when no glyph was shown
  // in a clipping mode, and when one of them has an outline the device does not know: a Type 3
  // glyph, or any glyph while fonts are not loaded (text rendering off).
  void closeTextObject(GfxGraphicsState *state) override;
  // With text rendering on: the glyphs of a string painted with a pattern are kept as outlines
  // for the interpreter to fill and stroke.
  bool beginPatternGlyphs(GfxGraphicsState *state) override;
  GfxDrawPath *endPatternGlyphs(GfxGraphicsState *state) override;
  // A string filled with a pattern paints its glyphs' coverage into a mask, anti-aliased as
  // glyphs in a plain colour are; the pattern is painted over the box the coverage reaches
  // into a copy of its pixels, which is then laid on the page through the mask, with the
  // fill's opacity, blend mode and soft mask and within the clip.
  bool beginPatternGlyphFill(GfxGraphicsState *state, double *box) override;
  void endPatternGlyphFill(GfxGraphicsState *state) override;
  // Type 3 glyphs: a cached glyph is drawn at once (true); otherwise a frame is pushed and the
  // procedure runs, into a cache slot once its d1 box fits the cache's glyph box. While a
  // procedure draws into a slot everything paints coverage and nothing is captured. A glyph in
  // a clipping mode that paints (4 to 6) is painted as in the others and leaves the text
  // object's clip unknown. In modes 3 and 7 no procedure runs: the characters come through
  // paintGlyph, which paints nothing and leaves the clip as it is. While graphics are captured
  // for the deck or the site, a glyph drawn on the page that the text shows (it gives a
  // character, or stands in a span with replacement text) is not drawn (true).
  bool enterType3Glyph(GfxGraphicsState *state, double x, double y, double dx, double dy,
                       unsigned int code, const unsigned int *unicode, int unicodeCount) override;
  void leaveType3Glyph(GfxGraphicsState *state) override;
  void setType3Advance(GfxGraphicsState *state, double wx, double wy) override;
  void setType3Bounds(GfxGraphicsState *state, double wx, double wy, double llx, double lly,
                      double urx, double ury) override;
  // The glyph is drawn on the page as its procedure paints it, through the transparency in
  // force, and not cached.
  void markType3GlyphMixing(GfxGraphicsState *state) override;

  //----- images (stencil masks and images only while captureGraphics or drawAllImages is set)
  void paintStencilMask(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                        int height, bool invert, bool inlineImage) override;
  void paintImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width, int height,
                  GfxPixelColorMap *colorMap, const int *maskColors, bool inlineImage) override;
  // A stencil mask painted with a pattern, drawn when paintStencilMask would be: the mask's
  // coverage becomes the raster's soft mask (within any it has) while the interpreter paints
  // the pattern; nothing the pattern paints is captured, and at the end the mask's box is
  // recorded as an image region, as a stencil mask's is.
  bool beginPatternStencil(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                           int height, bool invert, bool inlineImage) override;
  void endPatternStencil(GfxGraphicsState *state) override;
  // The image through its mask (paints where the mask's decoded sample is 0), recorded as an
  // image region in the graphics pass, while captureGraphics or drawAllImages is set; otherwise
  // reads nothing but the streams' start and draws nothing. Sets pagePainted.
  void paintMaskedImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                        int height, GfxPixelColorMap *colorMap, Stream *maskStream,
                        int maskWidth, int maskHeight, bool maskInvert) override;
  void paintSoftMaskedImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                            int height, GfxPixelColorMap *colorMap, Stream *maskStream,
                            int maskWidth, int maskHeight,
                            GfxPixelColorMap *maskColorMap) override;

  //----- transparency
  // Groups and soft masks are composed for the pixel formats of a byte per component without
  // alpha (gray, RGB, BGR).
  bool wantsTransparency() override;
  // The group's pixels cover the clip rectangle within the pixmap being drawn (the band of a
  // page image), and no more. Refused (drawn straight) inside a Type 3 glyph's cache slot,
  // nested more than kMaxGroupDepth deep, or beyond the page's budget of group pixels.
  bool beginTransparencyGroup(GfxGraphicsState *state, bool isolated, int use,
                              const GfxRgbValue *backdrop) override;
  void endTransparencyGroup(GfxGraphicsState *state) override;
  void paintTransparencyGroup(GfxGraphicsState *state) override;
  void setSoftMask(GfxGraphicsState *state, bool alpha, const GfxRgbValue &backdrop,
                   const unsigned char *transfer) override;
  void clearSoftMask(GfxGraphicsState *state) override;
  // A mask of 0 everywhere: what paints under it is neither drawn nor captured.
  void hideUnderSoftMask(GfxGraphicsState *state) override;
  // Kept for the page, at most kMaxKeptMasks and kMaxKeptMaskBytes of them (the oldest
  // dropped first), each with the clip and the pixmap it was made for.
  bool reuseSoftMask(GfxGraphicsState *state, const std::string &key) override;
  void keepSoftMask(GfxGraphicsState *state, const std::string &key) override;
  static constexpr std::size_t kMaxKeptMasks = 8;
  static constexpr std::size_t kMaxKeptMaskBytes = std::size_t{1} << 26;
  // More than content nests (forms, patterns and glyphs, with a soft mask's or a shading's
  // group inside the deepest): the limit of hostile nesting that never ends.
  static constexpr std::size_t kMaxGroupDepth = 32;
  // Pixels of the groups open at once: kLiveGroupPages times the page's pixmap (the band of a
  // page image), as many page-sized groups as content nests (a group per layer or per object
  // with opacity), but no more than kMaxLiveGroupPixels, and at least kMinLiveGroupPixels;
  // and of all the groups of a page.
  static constexpr long long kLiveGroupPages = 24;
  static constexpr long long kMinLiveGroupPixels = 1LL << 22;
  static constexpr long long kMaxLiveGroupPixels = 1LL << 26;
  static constexpr long long kGroupPixelBudget = 1LL << 32;
  // The pixels groups, tile passes and pattern-filled strings may hold at once on this page.
  long long liveGroupPixelLimit() const {
    return liveGroupPixelCap > 0
               ? liveGroupPixelCap
               : std::max(kMinLiveGroupPixels,
                          std::min(kLiveGroupPages * pagePixels, kMaxLiveGroupPixels));
  }
  // Sets that limit to `pixels` whatever the page (tests; 0 restores it).
  void limitLiveGroupPixels(long long pixels) { liveGroupPixelCap = pixels; }

  //----- fonts
  // Resolves the state's font to a font of the font manager (currentFont, null when none):
  // a loaded file of the same font, else its embedded program (with text rendering on), its
  // external file, a configured display font or the display font of its base-14 substitute.
  void loadCurrentFont(GfxGraphicsState *state);
  // No caller in the conversion: one of the twelve base-14 substitutes by name, from a
  // configured display font, at the 2 x 2 matrix; null when there is none.
  SplashFont *loadBase14Font(const char *name, const double *matrix);
  SplashFont *currentFontInUse() const { return currentFont; }
  int type3CachesInUse() const { return type3CacheCount; }
  const Type3GlyphCache *type3Cache(int i) const { return type3Caches[i]; }

  //----- path conversion
  // The state's path in device space (owned by the caller). On the way it stores the capture
  // scale in the configuration and, while capturing (captureGraphics and the state's
  // capturePaint set), fills the record with the path's segments in points, its colour, line
  // width in points, paint kind and source, and lists rectangle paths as rulings, and so the
  // thin bars a solid stroke paints along the axes with its straight segments. A path with a
  // coordinate that is not finite gives null and captures nothing (capturePaint is cleared).
  SplashVectorPath *buildCapturedPath(GfxGraphicsState *state, GfxDrawPath *path,
                                      PathCaptureRecord *record);
  // The same conversion into a scratch record: only the scale and the rulings remain, and
  // capturePaint is left alone. Null for a path with a coordinate that is not finite.
  SplashVectorPath *buildDevicePath(GfxGraphicsState *state, GfxDrawPath *path);

  //----- colours
  // A solid paint source of gray and RGB (16.16 values, 0 to 65536) in the device's format
  // (a halftone for one bit per pixel), inverted with reverse video; null for an unknown format.
  SplashPattern *makeSolidPattern(int gray, const GfxRgbValue &rgb) const;
  // No caller in the conversion: the fill colour from RGB bytes.
  void useFillRgb(unsigned char red, unsigned char green, unsigned char blue);
  // No caller in the conversion: the colour later pages are cleared to.
  void changePaperColor(const unsigned char *paperColor);
  // No caller in the conversion: inverts the colours of what is drawn from the next colour
  // change on (the paper keeps its colour).
  void setReverseVideo(bool on) { invertColors = on; }
  bool reverseVideo() const { return invertColors; }

  //----- the page left behind and the viewer's operations
  // The pixmap of the current (or last) page; page analysis reads it after the pass.
  SplashPixmap *currentPixmap() const { return pixmap; }
  SplashRaster *currentRaster() const { return raster; }
  SplashFontManager *fontManagerInUse() const { return fontManager; }
  int pixmapWidth() const;
  int pixmapHeight() const;
  // Hands the pixmap to the caller and installs a new 1 x 1 one; the raster still draws into
  // the old one, so nothing may be drawn before the next openPage.
  SplashPixmap *detachPixmap();
  void changedRegion(int *xMin, int *yMin, int *xMax, int *yMax) const;
  void resetChangedRegion();

  // Set by every stroke and fill (and image) of the page; the driver resets it per page.
  int pagePainted;

private:
  enum PathOperation { kStroke, kFillNonZero, kFillEvenOdd, kClipNonZero, kClipEvenOdd };

  // The walk behind both conversions; `ownRecord` is set for the caller's record, whose
  // capturing may clear capturePaint.
  SplashVectorPath *convertPath(GfxGraphicsState *state, GfxDrawPath *path,
                                PathCaptureRecord *record, bool ownRecord);
  // Hands a converted path (null: nothing) to the rasteriser and deletes it.
  void rasterize(SplashVectorPath *devicePath, PathOperation operation);
  void installColor(GfxGraphicsState *state, bool stroke);
  // Forgets the text object's clip.
  void dropTextClip();
  // A device path brought back to user space through the inverse of the state's CTM (the
  // caller's): lines and curves, an arc's end point taken as a line. Empty when the CTM cannot
  // be inverted.
  static GfxDrawPath *userSpacePath(const SplashVectorPath *path, const GfxGraphicsState *state);
  // While capturing, a device path (null: none) the clip is narrowed to becomes the captured
  // clip.
  void recordCaptureClip(const SplashVectorPath *devicePath, bool evenOdd);
  void freeType3Caches();
  // The font file of a font not loaded yet: its embedded program (text rendering only), its
  // external file or a display font. An embedded program that cannot be loaded gives way to
  // what a font without one is drawn with. Takes over the identity; null, reported, when no
  // file loads.
  SplashFontFile *loadFontFile(GfxFont *font, SplashOutFontFileID *id);
  SplashFontFile *loadFontFileOrThrow(GfxFont *font, SplashOutFontFileID *id);
  // The same without the embedded program; `drawnWith` (may be null) receives the name of the
  // font that stands in: the base-14 substitute, or the display font's file.
  SplashFontFile *loadWithoutProgram(GfxFont *font, SplashOutFontFileID *id,
                                     std::string *drawnWith);
  // The font file of a font drawn with the program `fileName` in place of its own, its codes
  // going to glyphs through their Unicode values and its glyphs stretched to its widths; a
  // substitute is reported once per font when `reportSubstitute` is set. Takes over the
  // identity; null, reported, when the file does not load or a CID font has no Unicode values.
  SplashFontFile *loadStandIn(GfxFont *font, SplashOutFontFileID *id, const char *fileName,
                              bool reportSubstitute);
  // Loads a font program by the font's kind (or the display font's, kDisplayFontT1 or
  // kDisplayFontTT; -1 for the font's own program or external file), with the glyph map the
  // kind needs; a display font's glyphs are stretched to the font's widths. A file that loads
  // takes over the identity; null, unreported, leaves it with the caller.
  SplashFontFile *loadProgram(GfxFont *font, SplashOutFontFileID *id, GfxFontKind kind,
                              SplashFontSource source, int displayKind);
  // A new cache at the front for the state's font and CTM, or null when the glyph box is
  // unusable or every cache is in use by a glyph being drawn.
  Type3GlyphCache *makeType3Cache(GfxGraphicsState *state);
  // Pops the top frame, putting the page's pixmap and raster back when it drew into a slot.
  void popType3Frame(GfxGraphicsState *state);
  // A Type 3 procedure draws into a cache slot.
  bool drawingGlyphSlot() const { return slotFrames > 0; }
  // Nothing is captured: a glyph draws into a slot, a pattern paints a stencil mask, the tile
  // of a tiling fill is drawn, or a transparency group that is captured whole (as the region
  // it paints) or not at all (a soft mask's) is drawn.
  bool captureHeld() const {
    return slotFrames > 0 || !patternStencils.empty() || !tileFrames.empty() ||
           groupsHoldingCapture > 0;
  }
  // Drawing goes into a glyph's slot or a tile, not onto the page.
  bool drawingOffPage() const { return slotFrames > 0 || !tileFrames.empty(); }
  // Paints a tiling fill from its tile over the state's clip box, and records its box.
  void paintTile(GfxGraphicsState *state, const SplashTile &tile);
  // Leaves every off-page target and Type 3 glyph still drawn, innermost first, putting back
  // the pixmap and raster drawn into before.
  void unwindOffPageDrawing();
  // What draws off the page in place of the pixmap and raster before it.
  enum class OffPageKind { kGroup, kTilePass, kGlyphFill };
  // Makes target and targetRaster (taken over) the ones drawn into, holding `pixels` of the
  // page's live budget of off-page pixels.
  void pushOffPage(OffPageKind kind, SplashPixmap *target, SplashRaster *targetRaster,
                   long long pixels);
  // Pops the top target: frees its raster, puts back the pixmap and raster it replaced (when
  // its raster is the one drawing) and gives back its pixels; a group's frame goes with it.
  void popOffPage();
  // Pops the targets down to the innermost of the kind, and it; false, popping nothing, when
  // none is open.
  bool popOffPageThrough(OffPageKind kind);
  // Records the box a paint under a soft mask changed as an image region (the soft mask's
  // result is cut from the page), when images are captured.
  void captureMaskedPaint(const int *before);
  // Narrows a device box (x0, y0, x1, y1, inclusive) to the box of the soft mask in force when
  // the mask lets nothing through outside it.
  void trimToSoftMask(int *box) const;
  struct TileKey;
  struct CellStamps;
  struct KeptTile;
  // The key of the fill about to be drawn with the pattern through m.
  TileKey tilingKey(GfxGraphicsState *state, const GfxTilingPattern *pattern, const double *m);
  // The kept entry of the key, or null.
  KeptTile *findKept(const TileKey &key, bool stamps);
  // Keeps a new entry, dropping the oldest to stay within the count and the bytes.
  void keepTile(KeptTile entry);
  // A fill of a key whose fills asked for many cells, painted from its cells' stamps: paints
  // it when every stamp it needs is kept (kTilingDrawn), or asks for the missing ones
  // (kTilingDrawTile); kTilingCells when its cells cannot be stamped.
  int beginStampedFill(TilingTile *tile, const TileKey &key);
  // Paints the fill's cells from their stamps, and records its box.
  void paintStamps(const TilingTile &tile, const CellStamps &stamps);
  // Image regions are recorded: captureGraphics is set and capture is not held.
  bool capturingImages() const;
  // Installs an image's soft mask, limited by the one the raster has (a pattern-painted
  // stencil's), which it gives back; endImageMask keeps the image's mask for the next image
  // and puts the outer one back.
  SplashPixmap *beginImageMask(SplashPixmap *mask);
  void endImageMask(SplashPixmap *outer);
  SplashPixelFormat imageSourceFormat(bool colorKey) const;
  // An explicit-mask image drawn through its mask; with capture, its region is recorded.
  void drawMaskedImage(GfxGraphicsState *state, Stream *stream, int width, int height,
                       GfxPixelColorMap *colorMap, Stream *maskStream, int maskWidth,
                       int maskHeight, bool maskInvert, bool capture);
  // A page-size kPixelMono8 pixmap cleared to 0 for the soft mask of an image drawn through
  // the image matrix; the box the matrix can reach becomes the one to clear next time.
  SplashPixmap *cleanSoftMask(const double *mat);
  // Draws an image object (`role` 0 for an image, 1 for its soft mask) into r from its rows
  // averaged down to the drawn size, done once per page, object and size. False, with nothing
  // read, when the image is not an object, has alpha or is not drawn much smaller than it is.
  bool blitShrunkImage(SplashRaster *r, PdfObject *ref, int role, Stream *stream, int width,
                       int height, GfxPixelColorMap *colorMap, SplashPixelFormat format,
                       const double *mat, bool capture);

  SplashPixelFormat pixelFormat;
  int rowPad;
  bool topDown;
  bool antialiasAllowed;
  bool invertColors;
  SplashColor clearColor;
  XrefTable *xref; // not owned
  SplashPixmap *pixmap;
  SplashRaster *raster;
  SplashFontManager *fontManager;
  bool textRendering = false;
  bool textClipsOnly = false;
  bool drawAllImages = false;
  // Fonts (object number, generation) whose file did not load, with text rendering on.
  std::set<std::pair<int, int>> failedFonts;
  // Fonts drawn with a substitute, each reported once in the document.
  std::set<std::pair<int, int>> substitutedFonts;
  Type3GlyphCache *type3Caches[kType3CacheSlots]; // most recently used first
  int type3CacheCount;
  Type3GlyphFrame *type3Stack;
  int slotFrames; // frames drawing into a cache slot
  // Stencil masks being painted with a pattern, innermost last: the image matrix and the soft
  // mask the raster had before.
  struct PatternStencil {
    double mat[6];
    SplashPixmap *outerMask;
  };
  std::vector<PatternStencil> patternStencils;
  // What a tile is kept by.
  struct TileKey {
    int number = -1, generation = 0, paintType = 0;
    double toDevice[6] = {0, 0, 0, 0, 0, 0};
    unsigned char fill[4] = {0, 0, 0, 0}, stroke[4] = {0, 0, 0, 0};
    double lineWidth = 0, miterLimit = 0, dashPhase = 0, fillOpacity = 1, strokeOpacity = 1;
    int lineCap = 0, lineJoin = 0, flatness = 0;
    std::vector<double> dash;
    bool operator==(const TileKey &o) const;
    // A pattern found without its object is not kept.
    bool keyed() const { return number >= 0; }
  };
  struct TileKeyHash {
    std::size_t operator()(const TileKey &key) const;
  };
  // The cells of one period of a pattern whose steps run along the device's axes and come to
  // whole pixels (or nearly) every `classesU` steps across and `classesV` up: cell (i, j) is
  // cell (i mod classesU, j mod classesV) moved by whole pixels. Each of those has its stamp
  // (null until drawn), whose tile maps device space to the stamp's pixels where that cell
  // lies.
  struct CellStamps {
    int classesU = 1, classesV = 1;
    std::vector<std::shared_ptr<SplashTile>> stamps;
    std::size_t bytes() const;
  };
  // A kept tile or set of stamps.
  struct KeptTile {
    TileKey key;
    std::shared_ptr<SplashTile> tile;
    std::shared_ptr<CellStamps> stamps;
    std::size_t bytes() const;
  };
  // Tiling fills whose tile or stamps are being drawn, innermost last: the tile, or the stamps
  // with the classes still to draw (two passes each) and the interpreter's request, which each
  // pass turns to its cell; the pixmaps of the current two passes, and the pixmap and raster
  // drawn into before.
  struct TileFrame {
    TileKey key;
    std::shared_ptr<SplashTile> tile;
    std::shared_ptr<CellStamps> stamps;
    std::vector<int> missing;
    TilingTile *request = nullptr;
    // The pass being drawn, and the stamp's device pixels: its corner and size.
    int pass = 0, stampX = 0, stampY = 0, stampWidth = 0, stampHeight = 0;
    std::unique_ptr<SplashPixmap> passes[2];
    bool inPass = false; // a pass is drawn (an off-page target)
  };
  std::vector<TileFrame> tileFrames;
  // Tiles and stamps of the page, the most recently made last.
  std::vector<KeptTile> keptTiles;
  // By key, the cells of the page's fills drawn cell by cell since its last tile.
  std::unordered_map<TileKey, double, TileKeyHash> tileCellsAsked;
  // Transparency groups being drawn, innermost last: the group's pixels (its pixmap, whose
  // pixel (0, 0) is the device pixel (x0, y0), and its opacity planes), and the
  // raster drawing into it while it is open (its off-page target's); `painted` the box its
  // raster changed, once it ended.
  struct GroupFrame {
    int use = 0;
    bool isolated = true;
    bool holdsCapture = false;
    bool empty = false; // nothing of it can show (a soft mask made of its backdrop alone)
    int x0 = 0, y0 = 0;
    long long pixels = 0;
    std::unique_ptr<SplashPixmap> colors;
    std::unique_ptr<unsigned char, MemFreeDeleter> alpha, shape;
    SplashRaster *raster = nullptr; // not owned; null once ended
    int painted[4] = {0, 0, -1, -1};
  };
  std::vector<GroupFrame> groupFrames;
  // Off-page targets being drawn, of every kind, innermost last: the raster drawing into the
  // target (owned), the pixmap and raster it replaced, and its share of the live budget.
  struct OffPageFrame {
    OffPageKind kind = OffPageKind::kGroup;
    SplashRaster *raster = nullptr;
    SplashPixmap *savedPixmap = nullptr;
    SplashRaster *savedRaster = nullptr;
    long long pixels = 0;
  };
  std::vector<OffPageFrame> offPageFrames;
  // The group ended last, until it is painted or made a soft mask.
  std::unique_ptr<GroupFrame> endedGroup;
  int groupsHoldingCapture = 0;
  long long groupPixelsLive = 0, groupPixelsSpent = 0, pagePixels = 0;
  long long liveGroupPixelCap = 0; // limitLiveGroupPixels
  bool groupDepthReported = false, groupBudgetReported = false;
  // Soft masks kept for reuse, the most recently made last: the interpreter's key, and what
  // the mask was drawn for (the clip's rectangle and paths, the pixmap's place and size, and
  // whether images were captured).
  struct KeptMask {
    std::string key;
    int clip[4] = {0, 0, -1, -1};
    std::shared_ptr<const void> clipPaths;
    int target[4] = {0, 0, 0, 0};
    bool capture = false;
    std::shared_ptr<const SplashSoftMask> mask;
    bool drawnFor(const KeptMask &other) const;
  };
  std::vector<KeptMask> keptMasks;
  // The key with what the current raster draws into and clips to.
  KeptMask maskPlace(const std::string &key) const;
  // The soft mask of the last soft-masked image, kept for the next one: zero outside the box
  // maskDirty (x0, y0, x1, y1 inclusive; empty when x1 < x0), its pixel (0, 0) the device pixel
  // (softMaskOrigin[0], softMaskOrigin[1]).
  SplashPixmap *softMaskPixmap;
  int maskDirty[4];
  int softMaskOrigin[2] = {0, 0};
  // Images averaged down to their drawn size on this page: (object number, generation, role,
  // width, height, drawn width, drawn height, format) -> rows.
  std::map<std::array<long long, 8>, std::vector<unsigned char>> shrunkImages;
  size_t shrunkBytes = 0;
  SplashFont *currentFont; // the font manager's
  int fontDirty;
  // The outlines of the glyphs the open text object showed in a clipping mode; null while it
  // showed none.
  SplashVectorPath *textClip;
  // One of those glyphs has an outline the device does not know: the text object leaves the clip.
  bool textClipUnknown = false;
  // The outlines of a string's glyphs kept for its pattern (beginPatternGlyphs); null while no
  // string is kept.
  SplashVectorPath *patternGlyphs = nullptr;
  // The coverage of the glyphs of a string filled with a pattern: a kPixelMono8 pixmap of the
  // size of the one drawn into, kept between strings, with the raster that paints it (its
  // changed region is what is to be cleared next); set once a glyph of the string painted.
  SplashPixmap *glyphMask = nullptr;
  SplashRaster *glyphMaskRaster = nullptr;
  bool glyphMaskStarted = false;
  // Paints the glyph's coverage into the glyph mask, made or cleared for the first glyph of a
  // string.
  void paintGlyphCoverage(double x, double y, int code, bool firstOfString);
  // Appends the outline (device space) of a glyph filled without a Unicode value to the
  // glyph outlines of the capture, in points, in the fill colour and opacity; nothing for an
  // outline without a segment, with a coordinate that is not finite, or that the clip hides.
  // The page's kFewGlyphOutlines + 1st glyph, or one past kMaxGlyphOutlineSteps, empties the
  // list and marks it cut: the page then shows such glyphs as their picture.
  void listGlyphOutline(const SplashVectorPath &outline);
  // Draws a glyph filled without a Unicode value at device (x, y) of the current font into
  // globalConfig->glyphPixels (made at the page's size for the page's first), in the fill
  // colour and opacity, within the clip: over what it holds there, as the page would be
  // painted. A glyph too large for the font to render is filled from its outline.
  void drawGlyphPixels(double x, double y, int code);
  // Pixels of the page opened last.
  int pagePixelWidth = 0, pagePixelHeight = 0;
  // Graphics are captured for the deck or the site, which write the page's text where the page
  // shows it: the pass draws no glyph that the text shows, and lists the outlines of those the
  // text leaves out.
  bool capturesForPlacedText() const;
  // Open marked-content sequences, and the level of the outermost one with replacement text
  // (0: none).
  int markedLevel = 0;
  int replacedLevel = 0;
  // The pattern of such a string is painted into a copy of the pixels of the coverage's box
  // (glyphBackdrop, of the size and format of the pixmap drawn into, kept between strings), an
  // off-page target whose box counts in the live budget of groups.
  static constexpr long long kMaxGlyphFillPixels = 1LL << 24;
  SplashPixmap *glyphBackdrop = nullptr;
  struct GlyphFill {
    bool open = false;
    int box[4] = {0, 0, -1, -1}; // x0, y0, x1, y1 inclusive
  };
  GlyphFill glyphFill;
  // The captured clip, and that of each saved state.
  CaptureClipRef currentCaptureClip;
  std::vector<CaptureClipRef> savedCaptureClips;
  // Device points of the path being converted, kept between conversions.
  std::vector<SplashPathPoint> devicePoints;
  // The page's rulings by place and sides, for the search for repeated ones.
  RulingIndex rulingIndex;
};

#endif
