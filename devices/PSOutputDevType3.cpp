// Type 3 fonts on the PostScript device: every glyph procedure runs through an interpreter
// on this device and its output becomes the glyph's PostScript procedure.
#include <cstring>
#include <memory>
#include <string>

#include "base/ErrorReport.h"
#include "devices/PSOutputDev.h"
#include "fonts/GfxFont.h"
#include "fonts/PsText.h"
#include "gfx/GfxInterpreter.h"
#include "pdf/ByteString.h"
#include "pdf/PdfObject.h"

namespace {

// The dictionary head of a Type 3 font up to its Encoding, with BuildGlyph and BuildChar.
void putType3Head(PsText &t, const double *matrix, const double *box) {
  t.put("8 dict begin\n/FontType 3 def\n/FontMatrix [");
  for (int i = 0; i < 6; ++i)
    t.putReal(matrix[i]).put(i < 5 ? " " : "] def\n");
  t.put("/FontBBox [");
  for (int i = 0; i < 4; ++i)
    t.putReal(box[i]).put(i < 3 ? " " : "] def\n");
  t.put("/Encoding 256 array def\n  0 1 255 { Encoding exch /.notdef put } for\n");
}

const char *const kBuildProcs = "/BuildGlyph {\n"
                                "  exch /CharProcs get exch\n"
                                "  2 copy known not { pop /.notdef } if\n"
                                "  get exec\n"
                                "} bind def\n"
                                "/BuildChar {\n"
                                "  1 index /Encoding get exch get\n"
                                "  1 index /BuildGlyph get exec\n"
                                "} bind def\n";

// Colour operators are errors in a cached glyph (after setcachedevice): once the glyph's own
// "q" has opened its state, the painting procedures take the fill and stroke colours as
// already selected, so that fCol and sCol set none.
const char *const kCachedGlyphColours = "/pdfLastFill true def /pdfLastStroke true def\n";

} // namespace

// Runs `work` with everything it writes dropped (the interpreter's own state set-up and
// restores around glyph runs belong to no glyph).
void PSOutputDev::withOutputDropped(const std::function<void()> &work) {
  ByteString *saved = type3Capture;
  type3Capture = new ByteString();
  work();
  delete type3Capture;
  type3Capture = saved;
}

void PSOutputDev::defineType3Font(Gfx8BitFont *font, const std::string &psName,
                                  PdfDict *parentResources, int depth) {
  PdfDict *resources = font->type3Resources();
  if (resources) {
    const int saved = inGlyphOrPattern;
    inGlyphOrPattern = 1;
    scanResources(resources, depth + 1);
    inGlyphOrPattern = saved;
  } else {
    resources = parentResources;
  }
  beginFontResource(psName);
  PsText t;
  putType3Head(t, font->fontMatrix(), font->fontBBox());
  t.put(kBuildProcs);
  emitPiece(t);
  PdfDict *procs = font->type3GlyphProcs();
  if (procs) {
    t.clear();
    t.put("/CharProcs ").putInt(procs->count()).put(" dict def\nCharProcs begin\n");
    emitPiece(t);
    const double *b = font->fontBBox();
    PageRect box = {b[0], b[1], b[2], b[3]};
    std::unique_ptr<GfxInterpreter> interp;
    withOutputDropped(
        [&]() { interp.reset(new GfxInterpreter(xrefTable, this, resources, &box, nullptr)); });
    const int savedInGlyph = inGlyphOrPattern;
    inGlyphOrPattern = 1;
    type3Cacheable = 0;
    for (int i = 0; i < procs->count(); ++i) {
      t.clear();
      t.put("/").putName(procs->keyAt(i)).put(" {\n");
      emitPiece(t);
      PdfObject proc;
      procs->valueResolvedAt(i, &proc);
      withOutputDropped([&]() { interp->pushGraphicsState(); });
      // The procedure runs one level below the resources that hold its font.
      interp->setNestingDepth(depth + 1);
      runGlyphProcedure(interp.get(), &proc);
      withOutputDropped([&]() { interp->popGraphicsState(); });
      emitText("} def\n");
    }
    inGlyphOrPattern = savedInGlyph;
    withOutputDropped([&]() { interp.reset(); });
    emitText("end\n");
  }
  t.clear();
  t.put("currentdict end\n/").putName(psName.c_str()).put(" exch definefont pop\n");
  t.put("%%EndResource\n");
  emitPiece(t);
}

// The procedure's output is held until it ends, so that its first line can be the glyph's
// metrics: setcachedevice (d1 while the glyph stays cacheable), setcharwidth (d1 otherwise,
// or d0), or "0 0 setcharwidth" for a procedure with neither; "Q" closes the "q" of d0/d1.
void PSOutputDev::runGlyphProcedure(GfxInterpreter *interp, PdfObject *proc) {
  type3Capture = new ByteString();
  type3GlyphState = kGlyphOpen;
  type3Cacheable = 0;
  if (proc->isStream()) runNested(interp, proc);
  ByteString *captured = type3Capture;
  type3Capture = nullptr;
  PsText t;
  size_t colourAt = 0; // where the cached glyph's colour line goes: after its "q"
  if (type3GlyphState == kGlyphBounded) {
    if (type3Cacheable) {
      for (int i = 0; i < 6; ++i)
        t.putReal(type3Metrics[i]).put(" ");
      t.put("setcachedevice\n");
      colourAt = type3BodyStart;
    } else {
      t.putReal(type3Metrics[0]).put(" ").putReal(type3Metrics[1]).put(" setcharwidth\n");
    }
  } else if (type3GlyphState == kGlyphAdvance) {
    t.putReal(type3Metrics[0]).put(" ").putReal(type3Metrics[1]).put(" setcharwidth\n");
  } else {
    t.put("0 0 setcharwidth\n");
  }
  const size_t length = static_cast<size_t>(captured->length());
  if (colourAt > 0 && colourAt <= length) {
    t.putBytes(captured->chars(), colourAt);
    t.put(kCachedGlyphColours);
    t.putBytes(captured->chars() + colourAt, length - colourAt);
  } else {
    t.putBytes(captured->chars(), length);
  }
  if (type3GlyphState != kGlyphOpen) t.put("Q\n");
  delete captured;
  type3GlyphState = kGlyphNone;
  emitPiece(t);
}

void PSOutputDev::setType3Advance(GfxGraphicsState *, double wx, double wy) {
  if (type3GlyphState != kGlyphOpen) return;
  type3GlyphState = kGlyphAdvance;
  type3Metrics[0] = wx;
  type3Metrics[1] = wy;
  emitText("q\n");
}

void PSOutputDev::setType3Bounds(GfxGraphicsState *, double wx, double wy, double llx,
                                 double lly, double urx, double ury) {
  if (type3GlyphState != kGlyphOpen) return;
  type3GlyphState = kGlyphBounded;
  const double m[6] = {wx, wy, llx, lly, urx, ury};
  for (int i = 0; i < 6; ++i)
    type3Metrics[i] = m[i];
  emitText("q\n");
  type3BodyStart = type3Capture ? static_cast<size_t>(type3Capture->length()) : 0;
  type3Cacheable = 1;
}

// One of the device's own runs, at the depth its interpreter was set to. When the
// interpreter reached the nesting limit (and reported it), no further run starts until the
// outermost one ends, so content that paints itself in several places ends quickly.
void PSOutputDev::runNested(GfxInterpreter *interp, PdfObject *contents) {
  // A glyph procedure of a font held by resources at the limit is one level too deep.
  if (!deviceNestingLimitHit && interp->nestingDepth() > GfxInterpreter::kMaxNestingDepth) {
    reportError(-1, "Content nested too deeply");
    deviceNestingLimitHit = 1;
  }
  if (!deviceNestingLimitHit) {
    ++deviceRunDepth;
    interp->runContentStream(contents, false);
    --deviceRunDepth;
    if (interp->nestingLimitReached()) deviceNestingLimitHit = 1;
  }
  if (deviceRunDepth == 0) deviceNestingLimitHit = 0;
}

// A tiling pattern as a one-glyph Type 3 font "quendraTile%d" shown once per cell. Patterns
// inside a cell get the next number; the cell runs at the nesting depth the interpreter gave.
void PSOutputDev::fillTilingPattern(GfxGraphicsState *, PdfObject *contentStream, int paintType,
                                    PdfDict *resources, const double *matrix,
                                    const double *cellBox, int x0, int y0, int x1, int y1,
                                    double xStep, double yStep, int depth) {
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  PsText t;
  putType3Head(t, identity, cellBox);
  t.put("  Encoding 120 /x put\n").put(kBuildProcs);
  t.put("/CharProcs 1 dict def\nCharProcs begin\n/x {\n");
  // An uncoloured cell is a cached glyph painted in the colour of the show: it sets no colour
  // (see emitColor) and paints no image.
  const bool uncoloured = paintType == 2;
  if (uncoloured) {
    t.putReal(xStep).put(" 0");
    for (int i = 0; i < 4; ++i)
      t.put(" ").putReal(cellBox[i]);
    t.put(" setcachedevice\nq\n").put(kCachedGlyphColours);
  } else {
    t.putReal(xStep).put(" 0 setcharwidth\n");
  }
  emitPiece(t);
  PageRect box = {cellBox[0], cellBox[1], cellBox[2], cellBox[3]};
  std::unique_ptr<GfxInterpreter> interp;
  withOutputDropped(
      [&]() { interp.reset(new GfxInterpreter(xrefTable, this, resources, &box, nullptr)); });
  interp->setNestingDepth(depth);
  const int savedInGlyph = inGlyphOrPattern;
  inGlyphOrPattern = 1;
  ++tilingPatternCount;
  if (uncoloured) ++uncolouredCellDepth;
  runNested(interp.get(), contentStream);
  if (uncoloured) --uncolouredCellDepth;
  --tilingPatternCount;
  inGlyphOrPattern = savedInGlyph;
  withOutputDropped([&]() { interp.reset(); });
  t.clear();
  if (uncoloured) t.put("Q\n");
  t.put("} def\nend\ncurrentdict end\n/quendraTile").putInt(tilingPatternCount);
  t.put(" exch definefont pop\n/quendraTile").putInt(tilingPatternCount);
  t.put(" findfont setfont\ngsave [");
  for (int i = 0; i < 6; ++i)
    t.putReal(matrix[i]).put(i < 5 ? " " : "] concat\n");
  t.putInt(y0).put(" 1 ").putInt(static_cast<int64_t>(y1) - 1).put(" { ");
  t.putReal(x0 * xStep).put(" exch ").putReal(yStep).put(" mul m ");
  t.putInt(x0).put(" 1 ").putInt(static_cast<int64_t>(x1) - 1).put(" { pop (x) show } for } for\n");
  t.put("grestore\n");
  emitPiece(t);
}
