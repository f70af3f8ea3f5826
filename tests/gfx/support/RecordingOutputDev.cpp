/*
 * Writes device calls as lines of text into one log, in the order they arrive, for tests to
 * compare with expected strings. The overrides build a line from their arguments and the graphics
 * state and pass it to a common recorder, which stores it and then shows it to an optional
 * observer. Some of them go on to the base class afterwards; a few return results chosen by
 * switches on the device. The filters pick lines by their first word, so a line has to start with
 * the call's name, followed by a space or by nothing.
 */
#include "gfx/support/RecordingOutputDev.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "fonts/GfxFont.h"
#include "fonts/GlobalConfig.h"
#include "gfx/GfxDrawPath.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxPixelColorMap.h"
#include "pdf/ByteString.h"
#include "pdf/PdfObject.h"

// Six significant digits hide rounding noise, so 0.1 + 0.2 reads "0.3", but also real differences
// past the sixth digit: 1234567 reads "1.23457e+06". Negative zero compares equal to 0 and is
// replaced by the plain one.
std::string fmtNumber(double v) {
  char buf[64];
  snprintf(buf, sizeof(buf), "%g", v == 0 ? 0.0 : v); // no "-0"
  return buf;
}

namespace {

// Spaces stand only between the numbers, so a count of 0 gives an empty text.
std::string numbers(const double *v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += (i ? " " : "") + fmtNumber(v[i]);
  }
  return out;
}

// Drops the zeros after the last nonzero component but keeps at least the first one: 0 0 0 gives "
// 0", and 0 32768 0 gives " 0 32768". Lines for colours with different component counts can
// therefore look alike; the colour space is logged by its own call. The text brings its leading
// space with it, so callers add none.
std::string colorText(const GfxColorValue &color, const GfxPattern *pattern) {
  int last = 0;
  for (int i = 0; i < kGfxMaxColorComponents; ++i) {
    if (color.c[i] != 0) {
      last = i;
    }
  }
  std::string out;
  for (int i = 0; i <= last; ++i) {
    out += " " + std::to_string(color.c[i]);
  }
  return out + (pattern ? " pattern" : "");
}

std::string spaceText(const GfxColorSpace *space) {
  return space ? GfxColorSpace::kindName(space->kind()) : "none";
}

// The explicit length keeps zero bytes, which two-byte character codes may contain. A null string
// and an empty one both read "()".
std::string bytesText(const ByteString *s) {
  return "(" + (s ? std::string(s->chars(), static_cast<size_t>(s->length())) : "") + ")";
}

// A line without arguments has no space; find then returns npos and substr gives the whole line.
std::string callName(const std::string &line) {
  return line.substr(0, line.find(' '));
}

} // namespace

// Writes the subpaths in order as M, L, C and Z items, in the coordinates the path holds. A null
// path reads "none", and one with neither points, closed subpaths nor a pending move reads
// "empty", so a test can tell the two apart.
std::string RecordingOutputDev::describePath(const GfxDrawPath *path) {
  if (!path) {
    return "none";
  }
  std::string out;
  for (int s = 0; s < path->subpathCount(); ++s) {
    const GfxDrawSubpath *sub = path->subpath(s);
    for (int i = 0; i < sub->pointCount(); ++i) {
      std::string sep = out.empty() ? "" : " ";
      if (i == 0) {
        out += sep + "M " + fmtNumber(sub->pointX(i)) + " " + fmtNumber(sub->pointY(i));
      } else if (sub->isCurvePoint(i) && i + 2 < sub->pointCount()) {
        // Point i starts a group of three: two control points and the end point. With four points
        // and a curve at 1, the item takes points 1 to 3, and the skip below plus the loop's own
        // step lead to 4, the end. A curve point with fewer than two points after it falls to the
        // line branch, which keeps the reads inside the subpath.
        out += sep + "C";
        for (int k = i; k < i + 3; ++k) {
          out += " " + fmtNumber(sub->pointX(k)) + " " + fmtNumber(sub->pointY(k));
        }
        i += 2;
      } else {
        out += sep + "L " + fmtNumber(sub->pointX(i)) + " " + fmtNumber(sub->pointY(i));
      }
    }
    if (sub->isClosed()) {
      out += " Z";
    }
  }
  // A pending start point gets a small "m" to set it apart from the "M" of a stored subpath: a
  // path with nothing but a move to 3 4 reads "m 3 4", not "empty".
  if (path->isJustMoved()) {
    out += std::string(out.empty() ? "" : " ") + "m " + fmtNumber(path->pendingX()) + " " +
           fmtNumber(path->pendingY());
  }
  return out.empty() ? "empty" : out;
}

// The result follows the order of the log, not that of the names. Whole names are compared, so
// "clipPath" does not bring in "clipPathEvenOdd", and the break keeps a name listed twice from
// doubling a line.
std::vector<std::string>
RecordingOutputDev::callsNamed(const std::vector<std::string> &names) const {
  std::vector<std::string> out;
  for (const std::string &line : log) {
    for (const std::string &name : names) {
      if (callName(line) == name) {
        out.push_back(line);
        break;
      }
    }
  }
  return out;
}

std::vector<std::string> RecordingOutputDev::withoutStateCalls() const {
  std::vector<std::string> out;
  for (const std::string &line : log) {
    std::string name = callName(line);
    // A state call begins with "on" and ends with "Changed": in "onCtmChanged", 12 characters
    // long, the ending starts at 5. The length test comes first because size() - 7 would wrap
    // around for a shorter name. Save, restore and sync do not fit the pattern and are listed by
    // name.
    bool stateCall = (name.compare(0, 2, "on") == 0 && name.size() > 7 &&
                      name.compare(name.size() - 7, 7, "Changed") == 0) ||
                     name == "syncAllState" || name == "onSaveState" || name == "onRestoreState";
    if (!stateCall) {
      out.push_back(line);
    }
  }
  return out;
}

// Stores the line before calling the observer, which thus finds it at the end of the log. Calls
// that have no graphics state pass null, so an observer has to check for it. With the flags on,
// both the log and the observer get the longer text, where "-" stands for a missing state or
// configuration.
void RecordingOutputDev::record(GfxGraphicsState *state, const std::string &line) {
  std::string text = line;
  if (logCaptureFlags) {
    text += " [cp=" + (state ? std::to_string(state->capturePaint) : std::string("-")) +
            " rect=" + (globalConfig ? std::to_string(globalConfig->lastPathWasRect) : "-") + "]";
  }
  log.push_back(text);
  if (observe) {
    observe(text, state);
  }
}

// The line is written before the hook runs, so it shows the path as it was even if the hook
// changes the state. Unlike the recorder, this needs a state that is not null. The capture record
// itself goes only to the hook and leaves no trace in the line.
void RecordingOutputDev::capture(const char *name, GfxGraphicsState *state,
                                 PathCaptureRecord *rec) {
  record(state, std::string(name) + " kind=" + std::to_string(state->paintKind) + " " +
                    describePath(state->path));
  if (onCapture) {
    onCapture(state, rec);
  }
}

// Logged first, so that anything the base class logs in turn comes after it. The six numbers are
// in PDF order: with "1 0 0 -1 0 792" a point at y = 792 lands at 0, the top of a top-down page.
void RecordingOutputDev::setBaseMatrix(const double *m) {
  record(nullptr, "setBaseMatrix " + numbers(m, 6));
  OutputDev::setBaseMatrix(m);
}

void RecordingOutputDev::openPage(int pageNumber, GfxGraphicsState *state) {
  record(state, "openPage " + std::to_string(pageNumber));
}

void RecordingOutputDev::closePage() {
  record(nullptr, "closePage");
}

void RecordingOutputDev::flushOutput() {
  record(nullptr, "flushOutput");
}

// The line does not say which link was meant; a test can only count borders, as five equal lines
// for five links.
void RecordingOutputDev::paintLinkBorder(PageLink *, DocCatalog *) {
  record(nullptr, "paintLinkBorder");
}

void RecordingOutputDev::onSaveState(GfxGraphicsState *state) {
  record(state, "onSaveState");
}

void RecordingOutputDev::onRestoreState(GfxGraphicsState *state) {
  record(state, "onRestoreState");
}

// Any state callbacks the base class makes follow this line in the log.
void RecordingOutputDev::syncAllState(GfxGraphicsState *state) {
  record(state, "syncAllState");
  OutputDev::syncAllState(state);
}

// The six numbers are the arguments of the call, not a matrix read from the state.
void RecordingOutputDev::onCtmChanged(GfxGraphicsState *state, double m11, double m12, double m21,
                                      double m22, double m31, double m32) {
  const double m[6] = {m11, m12, m21, m22, m31, m32};
  record(state, "onCtmChanged " + numbers(m, 6));
}

// An empty dash array with phase 0 reads "onDashChanged [] 0"; a pattern of 3 on, 2 off with phase
// 1 reads "onDashChanged [3 2] 1".
void RecordingOutputDev::onDashChanged(GfxGraphicsState *state) {
  record(state, "onDashChanged [" + numbers(state->dashArray, state->dashCount) + "] " +
                    fmtNumber(state->dashPhase));
}

void RecordingOutputDev::onFlatnessChanged(GfxGraphicsState *state) {
  record(state, "onFlatnessChanged " + std::to_string(state->flatness));
}

void RecordingOutputDev::onJoinChanged(GfxGraphicsState *state) {
  record(state, "onJoinChanged " + std::to_string(state->lineJoin));
}

void RecordingOutputDev::onCapChanged(GfxGraphicsState *state) {
  record(state, "onCapChanged " + std::to_string(state->lineCap));
}

void RecordingOutputDev::onMiterChanged(GfxGraphicsState *state) {
  record(state, "onMiterChanged " + fmtNumber(state->miterLimit));
}

void RecordingOutputDev::onLineWidthChanged(GfxGraphicsState *state) {
  record(state, "onLineWidthChanged " + fmtNumber(state->lineWidth));
}

void RecordingOutputDev::onFillSpaceChanged(GfxGraphicsState *state) {
  record(state, "onFillSpaceChanged " + spaceText(state->fillSpace));
}

void RecordingOutputDev::onStrokeSpaceChanged(GfxGraphicsState *state) {
  record(state, "onStrokeSpaceChanged " + spaceText(state->strokeSpace));
}

// No space after the name here, since the colour text starts with one.
void RecordingOutputDev::onFillColorChanged(GfxGraphicsState *state) {
  record(state, "onFillColorChanged" + colorText(state->fillColor, state->fillPattern));
}

void RecordingOutputDev::onStrokeColorChanged(GfxGraphicsState *state) {
  record(state, "onStrokeColorChanged" + colorText(state->strokeColor, state->strokePattern));
}

void RecordingOutputDev::onBlendChanged(GfxGraphicsState *state) {
  record(state, "onBlendChanged " + std::to_string(state->blendMode));
}

void RecordingOutputDev::onFillAlphaChanged(GfxGraphicsState *state) {
  record(state, "onFillAlphaChanged " + fmtNumber(state->fillOpacity));
}

void RecordingOutputDev::onStrokeAlphaChanged(GfxGraphicsState *state) {
  record(state, "onStrokeAlphaChanged " + fmtNumber(state->strokeOpacity));
}

void RecordingOutputDev::onFillOverprintChanged(GfxGraphicsState *state) {
  record(state, "onFillOverprintChanged " + std::to_string(state->fillOverprint));
}

void RecordingOutputDev::onStrokeOverprintChanged(GfxGraphicsState *state) {
  record(state, "onStrokeOverprintChanged " + std::to_string(state->strokeOverprint));
}

// A missing font and a font without a tag both read "none"; the size is logged either way.
void RecordingOutputDev::onFontChanged(GfxGraphicsState *state) {
  std::string tag = "none";
  if (state->font && state->font->tag()) {
    tag = std::string(state->font->tag()->chars(),
                      static_cast<size_t>(state->font->tag()->length()));
  }
  record(state, "onFontChanged " + tag + " " + fmtNumber(state->fontSize));
}

void RecordingOutputDev::onTextMatrixChanged(GfxGraphicsState *state) {
  record(state, "onTextMatrixChanged " + numbers(state->textMatrix, 6));
}

void RecordingOutputDev::onCharSpacingChanged(GfxGraphicsState *state) {
  record(state, "onCharSpacingChanged " + fmtNumber(state->charSpacing));
}

void RecordingOutputDev::onRenderModeChanged(GfxGraphicsState *state) {
  record(state, "onRenderModeChanged " + std::to_string(state->renderMode));
}

void RecordingOutputDev::onRiseChanged(GfxGraphicsState *state) {
  record(state, "onRiseChanged " + fmtNumber(state->rise));
}

void RecordingOutputDev::onWordSpacingChanged(GfxGraphicsState *state) {
  record(state, "onWordSpacingChanged " + fmtNumber(state->wordSpacing));
}

void RecordingOutputDev::onHorizScaleChanged(GfxGraphicsState *state) {
  record(state, "onHorizScaleChanged " + fmtNumber(state->horizontalScaling));
}

void RecordingOutputDev::onTextPosChanged(GfxGraphicsState *state) {
  record(state,
         "onTextPosChanged " + fmtNumber(state->currentX) + " " + fmtNumber(state->currentY));
}

void RecordingOutputDev::onTextShiftChanged(GfxGraphicsState *state, double shift) {
  record(state, "onTextShiftChanged " + fmtNumber(shift));
}

void RecordingOutputDev::strokePath(GfxGraphicsState *state) {
  record(state, "strokePath " + describePath(state->path));
}

void RecordingOutputDev::fillPath(GfxGraphicsState *state) {
  record(state, "fillPath " + describePath(state->path));
}

void RecordingOutputDev::fillPathEvenOdd(GfxGraphicsState *state) {
  record(state, "fillPathEvenOdd " + describePath(state->path));
}

// The capture variants differ from the plain paint calls in the log by name and by "kind=", so a
// test can see which route a paint took. Only they reach the capture hook.
void RecordingOutputDev::strokePathCapture(GfxGraphicsState *state, PathCaptureRecord *rec) {
  capture("strokePathCapture", state, rec);
}

void RecordingOutputDev::fillPathCapture(GfxGraphicsState *state, PathCaptureRecord *rec) {
  capture("fillPathCapture", state, rec);
}

void RecordingOutputDev::fillPathEvenOddCapture(GfxGraphicsState *state, PathCaptureRecord *rec) {
  capture("fillPathEvenOddCapture", state, rec);
}

// With the switch on, stands in for a real stroker: the result is the bounding box of the path's
// points, widened by half the line width on each side. A line from 10 20 to 50 20 of width 4 gives
// the box from 8 18 to 52 22. The path must not be null then, although logging it would allow
// that. The caller gets a new object, to which this device keeps no pointer.
GfxDrawPath *RecordingOutputDev::strokeOutline(GfxGraphicsState *state) {
  record(state, "strokeOutline " + describePath(state->path));
  if (!outlinesStrokes) {
    return OutputDev::strokeOutline(state);
  }
  const GfxDrawPath *path = state->path;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The first point sets all four limits; starting from the zeros instead would always pull the
  // origin into the box.
  bool any = false;
  for (int s = 0; s < path->subpathCount(); ++s) {
    const GfxDrawSubpath *sub = path->subpath(s);
    // Control points count like any others, so the box of a curve can be larger than the curve
    // itself.
    for (int i = 0; i < sub->pointCount(); ++i) {
      const double x = sub->pointX(i), y = sub->pointY(i);
      x0 = any ? std::min(x0, x) : x;
      y0 = any ? std::min(y0, y) : y;
      x1 = any ? std::max(x1, x) : x;
      y1 = any ? std::max(y1, y) : y;
      any = true;
    }
  }
  // The width is taken as the state holds it, without scaling by the current matrix.
  const double w = state->lineWidth / 2;
  GfxDrawPath *outline = new GfxDrawPath();
  // A path without points gives an empty outline rather than a small box around the origin.
  if (any) {
    outline->beginSubpath(x0 - w, y0 - w);
    outline->addLine(x1 + w, y0 - w);
    outline->addLine(x1 + w, y1 + w);
    outline->addLine(x0 - w, y1 + w);
    outline->closeSubpath();
  }
  return outline;
}

// Nothing is painted and the pattern's content is not run here; the line only sums up the request.
// A colored pattern over cells 0 to 3 by 0 to 2 with steps of 10 reads "type=1 cells=0 0 3 2
// step=10 10". The unnamed arguments are not logged, so a test cannot check them this way.
void RecordingOutputDev::fillTilingPattern(GfxGraphicsState *state, PdfObject *, int paintType,
                                           PdfDict *, const double *, const double *, int x0,
                                           int y0, int x1, int y1, double xStep, double yStep,
                                           int) {
  record(state, "fillTilingPattern type=" + std::to_string(paintType) +
                    " cells=" + std::to_string(x0) + " " + std::to_string(y0) + " " +
                    std::to_string(x1) + " " + std::to_string(y1) + " step=" + fmtNumber(xStep) +
                    " " + fmtNumber(yStep));
}

// The three shading calls log no geometry or colours, only which kind was asked for.
void RecordingOutputDev::fillFunctionShading(GfxGraphicsState *state, GfxFunctionShading *) {
  record(state, "fillFunctionShading");
}

void RecordingOutputDev::fillAxialShading(GfxGraphicsState *state, GfxAxialShading *) {
  record(state, "fillAxialShading");
}

void RecordingOutputDev::fillRadialShading(GfxGraphicsState *state, GfxRadialShading *) {
  record(state, "fillRadialShading");
}

// The state already holds the narrowed clip when this is called. The path is in user space and the
// box in device space: on a 792-high page with y turned down, a path from y = 100 to 700 goes with
// a clip from 92 to 692.
void RecordingOutputDev::clipPath(GfxGraphicsState *state) {
  const double clip[4] = {state->clipMinX, state->clipMinY, state->clipMaxX, state->clipMaxY};
  record(state, "clipPath " + describePath(state->path) + " clip=" + numbers(clip, 4));
}

void RecordingOutputDev::clipPathEvenOdd(GfxGraphicsState *state) {
  const double clip[4] = {state->clipMinX, state->clipMinY, state->clipMaxX, state->clipMaxY};
  record(state, "clipPathEvenOdd " + describePath(state->path) + " clip=" + numbers(clip, 4));
}

void RecordingOutputDev::enterShowText(GfxGraphicsState *state) {
  record(state, "enterShowText");
}

void RecordingOutputDev::leaveShowText(GfxGraphicsState *state) {
  record(state, "leaveShowText");
}

void RecordingOutputDev::beginTextRun(GfxGraphicsState *state, ByteString *text) {
  record(state, "beginTextRun " + bytesText(text));
}

void RecordingOutputDev::endTextRun(GfxGraphicsState *state) {
  record(state, "endTextRun");
}

// The answer is the switch itself. When it is on, a fresh path starts collecting glyph boxes and
// replaces one left from before; when it is off, no path is made here.
bool RecordingOutputDev::beginPatternGlyphs(GfxGraphicsState *state) {
  record(state, "beginPatternGlyphs");
  if (keepsPatternGlyphs) {
    keptGlyphs.reset(new GfxDrawPath());
  }
  return keepsPatternGlyphs;
}

GfxDrawPath *RecordingOutputDev::endPatternGlyphs(GfxGraphicsState *state) {
  record(state, "endPatternGlyphs");
  // Moving the path out leaves the member null, so glyphs painted later are no longer collected.
  // The caller takes ownership of a path that has subpaths; an empty one is freed here and null
  // returned, as when nothing was being collected.
  std::unique_ptr<GfxDrawPath> kept = std::move(keptGlyphs);
  return kept && kept->hasSubpaths() ? kept.release() : nullptr;
}

void RecordingOutputDev::paintGlyph(GfxGraphicsState *state, double x, double y, double dx,
                                    double dy, double originX, double originY, unsigned int code,
                                    int byteCount, const unsigned int *unicode,
                                    int unicodeCount) {
  // Each glyph is kept as a box as wide as its advance and one unit high, in place of its real
  // outline: x = 10, y = 20, dx = 6 gives 10 20 to 16 21. The vertical advance plays no part in
  // it.
  if (keptGlyphs) {
    keptGlyphs->beginSubpath(x, y);
    keptGlyphs->addLine(x + dx, y);
    keptGlyphs->addLine(x + dx, y + 1);
    keptGlyphs->addLine(x, y + 1);
    keptGlyphs->closeSubpath();
  }
  const double v[6] = {x, y, dx, dy, originX, originY};
  std::string u;
  // The values are written in decimal with commas between them: a one-byte code 65 mapped to "A"
  // ends in "code=65 n=1 u=65". Without a mapping the line ends in "u=".
  for (int i = 0; i < unicodeCount; ++i) {
    u += (i ? "," : "") + std::to_string(unicode[i]);
  }
  record(state, "paintGlyph " + numbers(v, 6) + " code=" + std::to_string(code) +
                    " n=" + std::to_string(byteCount) + " u=" + u);
}

void RecordingOutputDev::paintTextRun(GfxGraphicsState *state, ByteString *text) {
  record(state, "paintTextRun " + bytesText(text));
}

bool RecordingOutputDev::enterType3Glyph(GfxGraphicsState *state, double x, double y, double dx,
                                         double dy, unsigned int code, const unsigned int *unicode,
                                         int unicodeCount) {
  const double v[4] = {x, y, dx, dy};
  std::string u;
  for (int i = 0; i < unicodeCount; ++i) {
    u += (i ? "," : "") + std::to_string(unicode[i]);
  }
  record(state, "enterType3Glyph " + numbers(v, 4) + " code=" + std::to_string(code) + " u=" + u);
  // The test picks the answer through the switch; it does not depend on the glyph.
  return type3GlyphDrawn;
}

void RecordingOutputDev::leaveType3Glyph(GfxGraphicsState *state) {
  record(state, "leaveType3Glyph");
}

void RecordingOutputDev::closeTextObject(GfxGraphicsState *state) {
  record(state, "closeTextObject");
}

namespace {

// An object as PDF syntax writes it.
std::string describeObject(const PdfObject &object) {
  char *buffer = nullptr;
  size_t size = 0;
  // The object can write itself to a FILE, so a stream in memory collects the text.
  FILE *f = open_memstream(&buffer, &size);
  if (!f) {
    return "?";
  }
  object.writeTo(f);
  // The buffer and its size are sure to be up to date only after a flush or close, so the text is
  // copied after this. The buffer comes from malloc and is the caller's to free.
  std::fclose(f);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

} // namespace

// Lists the properties as "key=value" in the order of the dictionary. A missing dictionary reads
// "none", while an empty one leaves nothing after the tag but the space.
void RecordingOutputDev::beginMarkedContent(GfxGraphicsState *state, const char *tag,
                                            PdfDict *properties) {
  std::string text = "none";
  if (properties) {
    text.clear();
    for (int i = 0; i < properties->count(); ++i) {
      PdfObject value;
      properties->valueRawAt(i, &value);
      text += std::string(i ? " " : "") + properties->keyAt(i) + "=" + describeObject(value);
    }
  }
  record(state, std::string("beginMarkedContent ") + (tag ? tag : "?") + " " + text);
}

void RecordingOutputDev::endMarkedContent(GfxGraphicsState *state) {
  record(state, "endMarkedContent");
}

// Flags are written as 1 or 0. The image calls are logged first and then passed on with unchanged
// arguments, so the base class still does its own handling of the streams.
void RecordingOutputDev::paintStencilMask(GfxGraphicsState *state, PdfObject *ref, Stream *stream,
                                          int width, int height, bool invert, bool inlineImage) {
  record(state, "paintStencilMask " + std::to_string(width) + " " + std::to_string(height) +
                    " invert=" + std::to_string(invert) + " inline=" + std::to_string(inlineImage));
  OutputDev::paintStencilMask(state, ref, stream, width, height, invert, inlineImage);
}

// The colour map is read for the line and must not be null. "key=1" only says that mask colours
// were given, not which ones.
void RecordingOutputDev::paintImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream,
                                    int width, int height, GfxPixelColorMap *colorMap,
                                    const int *maskColors, bool inlineImage) {
  record(state, "paintImage " + std::to_string(width) + " " + std::to_string(height) +
                    " comps=" + std::to_string(colorMap->componentCount) +
                    " bits=" + std::to_string(colorMap->bitsPerComponent) +
                    " key=" + std::to_string(maskColors != nullptr) +
                    " inline=" + std::to_string(inlineImage));
  OutputDev::paintImage(state, ref, stream, width, height, colorMap, maskColors, inlineImage);
}

// The mask has a size of its own, which need not match the image, so both are logged: an 8 by 8
// image with a 16 by 16 mask reads "8 8 mask=16 16". The colour map is passed on but not
// described.
void RecordingOutputDev::paintMaskedImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream,
                                          int width, int height, GfxPixelColorMap *colorMap,
                                          Stream *maskStream, int maskWidth, int maskHeight,
                                          bool maskInvert) {
  record(state, "paintMaskedImage " + std::to_string(width) + " " + std::to_string(height) +
                    " mask=" + std::to_string(maskWidth) + " " + std::to_string(maskHeight) +
                    " invert=" + std::to_string(maskInvert));
  OutputDev::paintMaskedImage(state, ref, stream, width, height, colorMap, maskStream, maskWidth,
                              maskHeight, maskInvert);
}

// Neither of the two colour maps shows in the line, only the two sizes.
void RecordingOutputDev::paintSoftMaskedImage(GfxGraphicsState *state, PdfObject *ref,
                                              Stream *stream, int width, int height,
                                              GfxPixelColorMap *colorMap, Stream *maskStream,
                                              int maskWidth, int maskHeight,
                                              GfxPixelColorMap *maskColorMap) {
  record(state, "paintSoftMaskedImage " + std::to_string(width) + " " + std::to_string(height) +
                    " mask=" + std::to_string(maskWidth) + " " + std::to_string(maskHeight));
  OutputDev::paintSoftMaskedImage(state, ref, stream, width, height, colorMap, maskStream,
                                  maskWidth, maskHeight, maskColorMap);
}

void RecordingOutputDev::setType3Advance(GfxGraphicsState *state, double wx, double wy) {
  record(state, "setType3Advance " + fmtNumber(wx) + " " + fmtNumber(wy));
}

// The numbers keep the operand order of the d1 operator: the advance first, then the lower left
// and upper right corners of the box.
void RecordingOutputDev::setType3Bounds(GfxGraphicsState *state, double wx, double wy, double llx,
                                        double lly, double urx, double ury) {
  const double v[6] = {wx, wy, llx, lly, urx, ury};
  record(state, "setType3Bounds " + numbers(v, 6));
}

// Neither stream is read; the line tells only whether a level 1 variant came with the call.
void RecordingOutputDev::passPostScript(Stream *, Stream *level1Stream) {
  record(nullptr, "passPostScript level1=" + std::to_string(level1Stream != nullptr));
}
