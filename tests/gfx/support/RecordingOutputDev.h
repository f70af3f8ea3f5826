// A tracing output device for interpreter tests: every operation the interpreter calls is
// logged as one line, "name" followed by its arguments (or the part of the state it announces),
// and then runs the base behaviour, so the device behaves like one that overrides nothing
// (inline image data is consumed, masked images arrive again as paintImage, syncAllState logs
// itself and then its sixteen notifications). The six questions (isTopDown, wantsCharCalls,
// ...) answer from public fields and are not logged.
//
// Line formats (numbers with %g and zero unsigned, colour components as 16.16 ints):
//   openPage 1 | closePage | flushOutput | setBaseMatrix a b c d e f
//   onSaveState | onRestoreState | syncAllState | onCtmChanged a b c d e f
//   onLineWidthChanged 2 | onDashChanged [3 1] 0.5 | onFlatnessChanged 1 | onJoinChanged 1
//   onCapChanged 2 | onMiterChanged 10 | onBlendChanged 2 | onFillAlphaChanged 0.5
//   onStrokeAlphaChanged 0.5 | onFillOverprintChanged 1 | onStrokeOverprintChanged 0
//   onFillSpaceChanged DeviceRGB | onStrokeSpaceChanged Pattern
//   onFillColorChanged 0 0 65536 | onStrokeColorChanged 32768 pattern   (components up to the
//     last non-zero one, at least one; "pattern" when the side has a pattern)
//   onFontChanged F1 12 (tag or "none", size) | onTextMatrixChanged a b c d e f
//   onCharSpacingChanged 1 | onWordSpacingChanged 1 | onHorizScaleChanged 0.5 | onRiseChanged 2
//   onRenderModeChanged 3 | onTextPosChanged x y (current point) | onTextShiftChanged -500
//   strokePath P | fillPath P | fillPathEvenOdd P                 (P: the path, see below)
//   strokePathCapture kind=0 P | fillPathCapture kind=2 P | fillPathEvenOddCapture kind=3 P
//   strokeOutline P (the path stroked; with `outlinesStrokes` the answer is its box widened
//     by half the line width, else the base's null)
//   clipPath P clip=x0 y0 x1 y1 | clipPathEvenOdd P clip=x0 y0 x1 y1
//   fillTilingPattern type=1 cells=x0 y0 x1 y1 step=xs ys
//   fillFunctionShading | fillAxialShading | fillRadialShading
//   enterShowText | leaveShowText | beginTextRun (bytes) | endTextRun | paintTextRun (bytes)
//   beginPatternGlyphs (answers `keepsPatternGlyphs`) | endPatternGlyphs (with
//     `keepsPatternGlyphs`, answers a box from (x, y) to (x + dx, y + 1) for each glyph since
//     beginPatternGlyphs, or null for none)
//   paintGlyph x y dx dy ox oy code=65 n=1 u=65,66 | enterType3Glyph x y dx dy code=65 u=65
//   leaveType3Glyph | closeTextObject | setType3Advance wx wy | setType3Bounds wx wy a b c d
//   paintStencilMask w h invert=0 inline=1 | paintImage w h comps=3 bits=8 key=0 inline=0
//   paintMaskedImage w h mask=mw mh invert=0 | paintSoftMaskedImage w h mask=mw mh
//   passPostScript level1=0
//   beginMarkedContent Tag T=(x) (the tag, "?" without one, and the property list written
//                          out, "none" without one)
//   endMarkedContent                       (both only while `markedContent` is set)
// A path P is its subpaths: "M x y" for the first point, "L x y" for a line point, "C x1 y1 x2
// y2 x3 y3" for a curve, "Z" after a closed subpath; a pending moveto alone is "m x y"; an
// empty path is "empty".
//
// With `logCaptureFlags` set, every line ends with " [cp=<capturePaint> rect=<lastPathWasRect>]"
// (rect=- without a global configuration).
#ifndef QUENDRA_TESTS_GFX_SUPPORT_RECORDINGOUTPUTDEV_H
#define QUENDRA_TESTS_GFX_SUPPORT_RECORDINGOUTPUTDEV_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/GfxDrawPath.h"
#include "gfx/OutputDev.h"

class RecordingOutputDev : public OutputDev {
public:
  RecordingOutputDev() = default;

  // The logged lines, in call order.
  std::vector<std::string> log;
  // The lines whose call name is one of `names`.
  std::vector<std::string> callsNamed(const std::vector<std::string> &names) const;
  // The lines without the state notifications (the on...Changed, syncAllState, save and
  // restore lines).
  std::vector<std::string> withoutStateCalls() const;

  // Answers of the questions.
  bool topDown = true;
  bool charCalls = true;
  bool type3Procs = false;
  bool nonText = true;
  bool tilingPatterns = false;
  bool shadings = false;
  // Answer of wantsMarkedContent (the base's false by default).
  bool markedContent = false;
  // Smallest piece of a shading worth a split, in device units.
  double pieceSize = 1;
  // Answer of enterType3Glyph.
  bool type3GlyphDrawn = false;
  bool logCaptureFlags = false;
  // Answers of strokeOutline and beginPatternGlyphs (see the line formats).
  bool outlinesStrokes = false;
  bool keepsPatternGlyphs = false;

  // Called after each line is logged, with the line and the state (null for the calls without
  // one).
  std::function<void(const std::string &line, GfxGraphicsState *state)> observe;
  // Called by the three capture operations after logging: a test can fill the record or clear
  // state->capturePaint.
  std::function<void(GfxGraphicsState *state, PathCaptureRecord *record)> onCapture;

  // Text of a path in the notation above.
  static std::string describePath(const GfxDrawPath *path);

  bool isTopDown() override { return topDown; }
  bool wantsCharCalls() override { return charCalls; }
  bool fillsTilingPatterns() override { return tilingPatterns; }
  bool fillsShadings() override { return shadings; }
  bool wantsType3Procs() override { return type3Procs; }
  bool wantsNonText() override { return nonText; }
  double shadingPieceSize() override { return pieceSize; }

  void setBaseMatrix(const double *m) override;
  void openPage(int pageNumber, GfxGraphicsState *state) override;
  void closePage() override;
  void flushOutput() override;
  void paintLinkBorder(PageLink *link, DocCatalog *catalog) override;
  void onSaveState(GfxGraphicsState *state) override;
  void onRestoreState(GfxGraphicsState *state) override;
  void syncAllState(GfxGraphicsState *state) override;
  void onCtmChanged(GfxGraphicsState *state, double m11, double m12, double m21, double m22,
                    double m31, double m32) override;
  void onDashChanged(GfxGraphicsState *state) override;
  void onFlatnessChanged(GfxGraphicsState *state) override;
  void onJoinChanged(GfxGraphicsState *state) override;
  void onCapChanged(GfxGraphicsState *state) override;
  void onMiterChanged(GfxGraphicsState *state) override;
  void onLineWidthChanged(GfxGraphicsState *state) override;
  void onFillSpaceChanged(GfxGraphicsState *state) override;
  void onStrokeSpaceChanged(GfxGraphicsState *state) override;
  void onFillColorChanged(GfxGraphicsState *state) override;
  void onStrokeColorChanged(GfxGraphicsState *state) override;
  void onBlendChanged(GfxGraphicsState *state) override;
  void onFillAlphaChanged(GfxGraphicsState *state) override;
  void onStrokeAlphaChanged(GfxGraphicsState *state) override;
  void onFillOverprintChanged(GfxGraphicsState *state) override;
  void onStrokeOverprintChanged(GfxGraphicsState *state) override;
  void onFontChanged(GfxGraphicsState *state) override;
  void onTextMatrixChanged(GfxGraphicsState *state) override;
  void onCharSpacingChanged(GfxGraphicsState *state) override;
  void onRenderModeChanged(GfxGraphicsState *state) override;
  void onRiseChanged(GfxGraphicsState *state) override;
  void onWordSpacingChanged(GfxGraphicsState *state) override;
  void onHorizScaleChanged(GfxGraphicsState *state) override;
  void onTextPosChanged(GfxGraphicsState *state) override;
  void onTextShiftChanged(GfxGraphicsState *state, double shift) override;
  void strokePath(GfxGraphicsState *state) override;
  void fillPath(GfxGraphicsState *state) override;
  void fillPathEvenOdd(GfxGraphicsState *state) override;
  void strokePathCapture(GfxGraphicsState *state, PathCaptureRecord *record) override;
  void fillPathCapture(GfxGraphicsState *state, PathCaptureRecord *record) override;
  void fillPathEvenOddCapture(GfxGraphicsState *state, PathCaptureRecord *record) override;
  GfxDrawPath *strokeOutline(GfxGraphicsState *state) override;
  void fillTilingPattern(GfxGraphicsState *state, PdfObject *contentStream, int paintType,
                         PdfDict *resources, const double *matrix, const double *cellBox, int x0,
                         int y0, int x1, int y1, double xStep, double yStep, int depth) override;
  void fillFunctionShading(GfxGraphicsState *state, GfxFunctionShading *shading) override;
  void fillAxialShading(GfxGraphicsState *state, GfxAxialShading *shading) override;
  void fillRadialShading(GfxGraphicsState *state, GfxRadialShading *shading) override;
  void clipPath(GfxGraphicsState *state) override;
  void clipPathEvenOdd(GfxGraphicsState *state) override;
  void enterShowText(GfxGraphicsState *state) override;
  void leaveShowText(GfxGraphicsState *state) override;
  void beginTextRun(GfxGraphicsState *state, ByteString *text) override;
  void endTextRun(GfxGraphicsState *state) override;
  void paintGlyph(GfxGraphicsState *state, double x, double y, double dx, double dy,
                  double originX, double originY, unsigned int code, int byteCount,
                  const unsigned int *unicode, int unicodeCount) override;
  void paintTextRun(GfxGraphicsState *state, ByteString *text) override;
  bool beginPatternGlyphs(GfxGraphicsState *state) override;
  GfxDrawPath *endPatternGlyphs(GfxGraphicsState *state) override;
  bool enterType3Glyph(GfxGraphicsState *state, double x, double y, double dx, double dy,
                       unsigned int code, const unsigned int *unicode, int unicodeCount) override;
  void leaveType3Glyph(GfxGraphicsState *state) override;
  void closeTextObject(GfxGraphicsState *state) override;
  bool wantsMarkedContent() override { return markedContent; }
  void beginMarkedContent(GfxGraphicsState *state, const char *tag,
                          PdfDict *properties) override;
  void endMarkedContent(GfxGraphicsState *state) override;
  void paintStencilMask(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                        int height, bool invert, bool inlineImage) override;
  void paintImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width, int height,
                  GfxPixelColorMap *colorMap, const int *maskColors, bool inlineImage) override;
  void paintMaskedImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                        int height, GfxPixelColorMap *colorMap, Stream *maskStream, int maskWidth,
                        int maskHeight, bool maskInvert) override;
  void paintSoftMaskedImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                            int height, GfxPixelColorMap *colorMap, Stream *maskStream,
                            int maskWidth, int maskHeight,
                            GfxPixelColorMap *maskColorMap) override;
  void setType3Advance(GfxGraphicsState *state, double wx, double wy) override;
  void setType3Bounds(GfxGraphicsState *state, double wx, double wy, double llx, double lly,
                      double urx, double ury) override;
  void passPostScript(Stream *psStream, Stream *level1Stream) override;

private:
  // The glyph boxes kept between beginPatternGlyphs and endPatternGlyphs (null otherwise).
  std::unique_ptr<GfxDrawPath> keptGlyphs;

  void record(GfxGraphicsState *state, const std::string &line);
  void capture(const char *name, GfxGraphicsState *state, PathCaptureRecord *record);
};

// Numbers as the log writes them (%g, zero without a sign).
std::string fmtNumber(double v);

#endif
