/*
 * Supplies the default behaviour of an output device: nearly all drawing and state handlers do
 * nothing, and most questions about abilities are answered with no, so a device overrides just
 * what it supports. The real work here is small. setBaseMatrix stores a matrix together with its
 * inverse, which the two coordinate conversions then use; syncAllState replays the graphics state
 * through the change handlers; and the image defaults read past the data of inline images. That
 * data lies inside the content stream, so leaving it unread would make the pixel bytes look like
 * operators.
 */
#include "gfx/OutputDev.h"

#include <climits>

#include "gfx/GfxPixelColorMap.h"
#include "gfx/SaturatedTrunc.h"
#include "pdf/Stream.h"

namespace {

// Reads and drops the bytes of an inline image's data. The count comes from the image's
// dictionary: it is computed in 64 bits by the callers and the reading stops at the end of
// the data, so a huge size neither overflows nor spins.
void skipInlineData(Stream *stream, long long count) {
  stream->rewind();
  for (long long i = 0; i < count; ++i) {
    if (stream->readByte() == -1) {
      break;
    }
  }
  stream->finish();
}

} // namespace

// Each row is padded to a whole byte: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes, and 3 rows
// take 6. `rows` must be above 0 because it is used as a divisor; the callers check the height
// first.
long long imageDataBytes(long long rows, long long bitsPerRow) {
  long long perRow = (bitsPerRow + 7) / 8;
  // The limit is tested by division, before multiplying, because a signed product that overflows
  // is undefined. A size too large to express becomes LLONG_MAX, and the skipping then ends with
  // the data.
  return perRow > LLONG_MAX / rows ? LLONG_MAX : rows * perRow;
}

// Both matrices start as zeros, so the conversions give 0 for any ordinary point until
// setBaseMatrix has been called.
OutputDev::OutputDev() : baseMatrix(), baseMatrixInverse(), contentModel(), captureGraphics(0) {}

OutputDev::~OutputDev() = default;

bool OutputDev::fillsTilingPatterns() {
  return false;
}

// A device that answers true has to override the matching shading fills below, since their
// defaults draw nothing.
bool OutputDev::fillsShadings() {
  return false;
}

bool OutputDev::wantsNonText() {
  return true;
}

double OutputDev::shadingPieceSize() {
  return 1;
}

// Keeps the matrix and its inverse in step, so baseMatrix should not be changed on its own. The
// matrix must be invertible. For {2, 0, 0, 2, 10, 20} the inverse is {0.5, 0, 0, 0.5, -5, -10},
// which takes device point (10, 20) back to (0, 0).
void OutputDev::setBaseMatrix(const double *m) {
  for (int i = 0; i < 6; ++i) {
    baseMatrix[i] = m[i];
  }
  // This holds the reciprocal of the determinant, so the entries below multiply by it.
  double det = 1 / (m[0] * m[3] - m[1] * m[2]);
  baseMatrixInverse[0] = m[3] * det;
  baseMatrixInverse[1] = -m[1] * det;
  baseMatrixInverse[2] = -m[2] * det;
  baseMatrixInverse[3] = m[0] * det;
  baseMatrixInverse[4] = (m[2] * m[5] - m[3] * m[4]) * det;
  baseMatrixInverse[5] = (m[1] * m[4] - m[0] * m[5]) * det;
}

void OutputDev::openPage(int, GfxGraphicsState *) {}

void OutputDev::closePage() {}

void OutputDev::flushOutput() {}

void OutputDev::deviceToUser(double dx, double dy, double *ux, double *uy) {
  const double *i = baseMatrixInverse;
  *ux = i[0] * dx + i[2] * dy + i[4];
  *uy = i[1] * dx + i[3] * dy + i[5];
}

// Adding 0.5 before truncating rounds values from 0 up to the nearest integer: 7.4 becomes 7.9 and
// then 7, while 7.6 becomes 8.1 and then 8. deviceToUser does not round, so a round trip can lose
// a fraction.
void OutputDev::userToDevice(double ux, double uy, int *dx, int *dy) {
  const double *m = baseMatrix;
  *dx = saturatedTrunc(m[0] * ux + m[2] * uy + m[4] + 0.5);
  *dy = saturatedTrunc(m[1] * ux + m[3] * uy + m[5] + 0.5);
}

void OutputDev::paintLinkBorder(PageLink *, DocCatalog *) {}

void OutputDev::onSaveState(GfxGraphicsState *) {}

void OutputDev::onRestoreState(GfxGraphicsState *) {}

// Each colour space is announced before its colour, so a device that remembers the space has the
// right one when the colour arrives. The handlers for the CTM and for text placement, such as
// onTextMatrixChanged, are not called from here. A new state handler takes part only when it is
// added to this list.
void OutputDev::syncAllState(GfxGraphicsState *state) {
  onDashChanged(state);
  onFlatnessChanged(state);
  onJoinChanged(state);
  onCapChanged(state);
  onMiterChanged(state);
  onLineWidthChanged(state);
  onFillSpaceChanged(state);
  onFillColorChanged(state);
  onStrokeSpaceChanged(state);
  onStrokeColorChanged(state);
  onBlendChanged(state);
  onFillAlphaChanged(state);
  onStrokeAlphaChanged(state);
  onFillOverprintChanged(state);
  onStrokeOverprintChanged(state);
  onFontChanged(state);
}

void OutputDev::onCtmChanged(GfxGraphicsState *, double, double, double, double, double, double) {
}

void OutputDev::onDashChanged(GfxGraphicsState *) {}
void OutputDev::onFlatnessChanged(GfxGraphicsState *) {}
void OutputDev::onJoinChanged(GfxGraphicsState *) {}
void OutputDev::onCapChanged(GfxGraphicsState *) {}
void OutputDev::onMiterChanged(GfxGraphicsState *) {}
void OutputDev::onLineWidthChanged(GfxGraphicsState *) {}
void OutputDev::onFillSpaceChanged(GfxGraphicsState *) {}
void OutputDev::onStrokeSpaceChanged(GfxGraphicsState *) {}
void OutputDev::onFillColorChanged(GfxGraphicsState *) {}
void OutputDev::onStrokeColorChanged(GfxGraphicsState *) {}
void OutputDev::onBlendChanged(GfxGraphicsState *) {}
void OutputDev::onFillAlphaChanged(GfxGraphicsState *) {}
void OutputDev::onStrokeAlphaChanged(GfxGraphicsState *) {}
void OutputDev::onFillOverprintChanged(GfxGraphicsState *) {}
void OutputDev::onStrokeOverprintChanged(GfxGraphicsState *) {}
void OutputDev::onFontChanged(GfxGraphicsState *) {}
void OutputDev::onTextMatrixChanged(GfxGraphicsState *) {}
void OutputDev::onCharSpacingChanged(GfxGraphicsState *) {}
void OutputDev::onRenderModeChanged(GfxGraphicsState *) {}
void OutputDev::onRiseChanged(GfxGraphicsState *) {}
void OutputDev::onWordSpacingChanged(GfxGraphicsState *) {}
void OutputDev::onHorizScaleChanged(GfxGraphicsState *) {}
void OutputDev::onTextPosChanged(GfxGraphicsState *) {}
void OutputDev::onTextShiftChanged(GfxGraphicsState *, double) {}

void OutputDev::strokePath(GfxGraphicsState *) {}
void OutputDev::fillPath(GfxGraphicsState *) {}
void OutputDev::fillPathEvenOdd(GfxGraphicsState *) {}
void OutputDev::strokePathCapture(GfxGraphicsState *, PathCaptureRecord *) {}
void OutputDev::fillPathCapture(GfxGraphicsState *, PathCaptureRecord *) {}
void OutputDev::fillPathEvenOddCapture(GfxGraphicsState *, PathCaptureRecord *) {}

GfxDrawPath *OutputDev::strokeOutline(GfxGraphicsState *) {
  return nullptr;
}

void OutputDev::fillTilingPattern(GfxGraphicsState *, PdfObject *, int, PdfDict *, const double *,
                                  const double *, int, int, int, int, double, double, int) {}

bool OutputDev::wantsEveryTilingCell() {
  return true;
}

// The tile is left unwritten, so a caller must not read it after this default answer.
int OutputDev::beginTilingFill(GfxGraphicsState *, TilingTile *) {
  return kTilingCells;
}

void OutputDev::beginTilePass(GfxGraphicsState *, int) {}
void OutputDev::endTilePass(GfxGraphicsState *) {}
void OutputDev::endTilingFill(GfxGraphicsState *) {}

void OutputDev::fillFunctionShading(GfxGraphicsState *, GfxFunctionShading *) {}
void OutputDev::fillAxialShading(GfxGraphicsState *, GfxAxialShading *) {}
void OutputDev::fillRadialShading(GfxGraphicsState *, GfxRadialShading *) {}
void OutputDev::clipPath(GfxGraphicsState *) {}
void OutputDev::clipPathEvenOdd(GfxGraphicsState *) {}

void OutputDev::enterShowText(GfxGraphicsState *) {}
void OutputDev::leaveShowText(GfxGraphicsState *) {}
void OutputDev::beginTextRun(GfxGraphicsState *, ByteString *) {}
void OutputDev::endTextRun(GfxGraphicsState *) {}

void OutputDev::paintGlyph(GfxGraphicsState *, double, double, double, double, double, double,
                           unsigned int, int, const unsigned int *, int) {}

void OutputDev::paintTextRun(GfxGraphicsState *, ByteString *) {}

// Nothing is begun on a false answer, which is why the matching endPatternText has nothing to
// undo. The other begin and end pairs with a false default work the same way.
bool OutputDev::beginPatternText(GfxGraphicsState *, ByteString *) {
  return false;
}

void OutputDev::endPatternText(GfxGraphicsState *, ByteString *) {}

bool OutputDev::beginPatternGlyphs(GfxGraphicsState *) {
  return false;
}

GfxDrawPath *OutputDev::endPatternGlyphs(GfxGraphicsState *) {
  return nullptr;
}

void OutputDev::placeTextPatterns(GfxGraphicsState *, const double *) {}

// The array of numbers is not filled in when the answer is false.
bool OutputDev::beginPatternGlyphFill(GfxGraphicsState *, double *) {
  return false;
}

void OutputDev::endPatternGlyphFill(GfxGraphicsState *) {}

bool OutputDev::enterType3Glyph(GfxGraphicsState *, double, double, double, double, unsigned int,
                                const unsigned int *, int) {
  return false;
}

void OutputDev::leaveType3Glyph(GfxGraphicsState *) {}
void OutputDev::closeTextObject(GfxGraphicsState *) {}

bool OutputDev::wantsTransparency() {
  return false;
}

// No group is opened, so the default end and paint handlers have nothing to close or draw.
bool OutputDev::beginTransparencyGroup(GfxGraphicsState *, bool, int, const GfxRgbValue *) {
  return false;
}

void OutputDev::endTransparencyGroup(GfxGraphicsState *) {}

void OutputDev::paintTransparencyGroup(GfxGraphicsState *) {}

void OutputDev::setSoftMask(GfxGraphicsState *, bool, const GfxRgbValue &, const unsigned char *) {}

void OutputDev::clearSoftMask(GfxGraphicsState *) {}

void OutputDev::hideUnderSoftMask(GfxGraphicsState *) {}

// Answering false fits the empty keepSoftMask: nothing was stored under the key. A device that
// overrides one needs the other as well.
bool OutputDev::reuseSoftMask(GfxGraphicsState *, const std::string &) {
  return false;
}

void OutputDev::keepSoftMask(GfxGraphicsState *, const std::string &) {}

bool OutputDev::wantsMarkedContent() {
  return false;
}

void OutputDev::beginMarkedContent(GfxGraphicsState *, const char *, PdfDict *) {}

void OutputDev::endMarkedContent(GfxGraphicsState *) {}

void OutputDev::paintStencilMask(GfxGraphicsState *, PdfObject *, Stream *stream, int width,
                                 int height, bool, bool inlineImage) {
  // A stencil mask has one bit per pixel, so the width is also the number of bits in a row. Other
  // images have streams of their own and need no skipping. The size test also keeps a height of 0
  // from reaching the division in imageDataBytes.
  if (inlineImage && width > 0 && height > 0) {
    skipInlineData(stream, imageDataBytes(height, width));
  }
}

// The stream is not read before answering false, so its data is still there for paintStencilMask.
bool OutputDev::beginPatternStencil(GfxGraphicsState *, PdfObject *, Stream *, int, int, bool,
                                    bool) {
  return false;
}

void OutputDev::endPatternStencil(GfxGraphicsState *) {}

// The colour map is read only for an inline image, where it gives the size of a pixel. Three
// components of 8 bits make 24 bits, so a row 100 pixels wide has 2400 bits, or 300 bytes.
void OutputDev::paintImage(GfxGraphicsState *, PdfObject *, Stream *stream, int width, int height,
                           GfxPixelColorMap *colorMap, const int *, bool inlineImage) {
  if (inlineImage && width > 0 && height > 0) {
    // At most 32 components of 16 bits: the bits of a row stay far inside 64 bits.
    long long bitsPerPixel =
        static_cast<long long>(colorMap->componentCount) * colorMap->bitsPerComponent;
    skipInlineData(stream, imageDataBytes(height, width * bitsPerPixel));
  }
}

// Falls back to the plain image and drops the mask, so a device that overrides only paintImage
// still shows the picture, unmasked. Passing false for inlineImage means that the default
// paintImage reads nothing from the stream.
void OutputDev::paintMaskedImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream,
                                 int width, int height, GfxPixelColorMap *colorMap, Stream *, int,
                                 int, bool) {
  paintImage(state, ref, stream, width, height, colorMap, nullptr, false);
}

// The same fallback: the soft mask and its colour map are ignored, and the image is painted as if
// opaque.
void OutputDev::paintSoftMaskedImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream,
                                     int width, int height, GfxPixelColorMap *colorMap, Stream *,
                                     int, int, GfxPixelColorMap *) {
  paintImage(state, ref, stream, width, height, colorMap, nullptr, false);
}

void OutputDev::setType3Advance(GfxGraphicsState *, double, double) {}

void OutputDev::setType3Bounds(GfxGraphicsState *, double, double, double, double, double,
                               double) {}

void OutputDev::markType3GlyphMixing(GfxGraphicsState *) {}

// Neither stream is read, so the PostScript is dropped unless a device overrides this.
void OutputDev::passPostScript(Stream *, Stream *) {}
