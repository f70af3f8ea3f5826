// What the PostScript device writes per page: page setup and end, graphics state, colours
// and paths.
#include <cmath>
#include <cstring>

#include "devices/PSOutputDev.h"
#include "fonts/GlobalConfig.h"
#include "fonts/PsText.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxDrawPath.h"
#include "gfx/GfxGraphicsState.h"
#include "pdf/ByteString.h"

namespace {

// Turns interpreter callbacks into PostScript text for one page: the page transform, state
// operators, colours and paths. A method builds its text in a PsText and hands it to emitPiece, or
// sends fixed words through emitText, so the order of calls is the order of operators in the
// output. openPage fits the page box to the paper and keeps the resulting transform in the page
// fields; closePage ends what openPage began for the same outputMode. Colour methods ask
// colourAllowed first, which also updates the state shared with the Type 3 code. Painting and
// clipping go through emitPath, and their operator follows only if it returns true.
bool finiteAll(const double *v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Colour components are fixed-point with 65536 as 1.0, so 32768 gives 0.5.
double component(int fixed) {
  return fixed / 65536.0;
}

} // namespace

//------------------------------------------------------------------------
// page setup and end
//------------------------------------------------------------------------

void PSOutputDev::openPage(int pageNumber, GfxGraphicsState *state) {
  PsText t;
  // These start as the identity transform, which form mode keeps to the end.
  double tx = 0, ty = 0, s = 1;
  int rotation = 0;
  const PageRect &box = state->pageBox;
  switch (outputMode) {
  case kPsModeDocument: {
    t.put("%%Page: ").putInt(pageNumber).put(" ").putInt(pageSequence).put("\n");
    t.put("%%BeginPageSetup\n");
    double b[4] = {box.x1, box.y1, box.x2, box.y2};
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The range is tested before the casts below, because converting a NaN or an oversized double
    // to int is undefined. A box that fails leaves all four corners at 0 and so takes the
    // empty-box branch.
    bool inRange = finiteAll(b, 4);
    for (double v : b)
      inRange = inRange && std::fabs(v) <= kMaxPaperSide;
    if (inRange) {
      // Rounding goes outward so that no part of the box is cut off: 0.5 to 611.2 becomes 0 to
      // 612.
      x1 = static_cast<int>(std::floor(box.x1));
      y1 = static_cast<int>(std::floor(box.y1));
      x2 = static_cast<int>(std::ceil(box.x2));
      y2 = static_cast<int>(std::ceil(box.y2));
    }
    // An empty page box is shown as US Letter, as readers do.
    if (x2 <= x1 || y2 <= y1) {
      x1 = y1 = 0;
      x2 = kLetterWidth;
      y2 = kLetterHeight;
    }
    int width = x2 - x1, height = y2 - y1;
    int imgWidth = imageableUrx - imageableLlx;
    int imgHeight = imageableUry - imageableLly;
    // The page's turn is undone by the opposite one, brought into 0 to 359 even for negative
    // input: 90 gives 270, and -90 gives 450 and then 90.
    rotation = ((360 - state->rotation) % 360 + 360) % 360;
    bool landscape = false;
    // A page too wide for the imageable area is turned a further quarter: 792 by 612 on an area
    // 612 wide goes from rotation 0 to 90.
    if ((rotation == 0 || rotation == 180) && width > height && width > imgWidth) {
      rotation += 90;
      landscape = true;
    } else if ((rotation == 90 || rotation == 270) && height > width && height > imgWidth) {
      // The sideways case is turned back to an upright one: 90 becomes 180 and 270 becomes 0.
      rotation = 270 - rotation;
      landscape = true;
    }
    t.put("%%PageOrientation: ").put(landscape ? "Landscape" : "Portrait").put("\n");
    t.put("pdfStartPage\n");
    if (rotation == 90) {
      t.put("90 rotate\n");
      // After "90 rotate" the y axis points left across the sheet, so the origin has to move to
      // the right edge. The offset must be taken before the swap, which makes imgWidth the extent
      // along the turned x axis.
      ty = -imgWidth;
      std::swap(imgWidth, imgHeight);
    } else if (rotation == 180) {
      t.put("180 rotate\n");
      tx = -imgWidth;
      ty = -imgHeight;
    } else if (rotation == 270) {
      t.put("270 rotate\n");
      // Here x runs down the sheet and the origin moves to the top edge; again the offset needs
      // the height from before the swap.
      tx = -imgHeight;
      std::swap(imgWidth, imgHeight);
    }
    // One side too large is enough to shrink, while expanding needs both sides to be smaller.
    bool shrink =
        globalConfig && globalConfig->psShrinkLarger() && (width > imgWidth || height > imgHeight);
    bool expand =
        globalConfig && globalConfig->psExpandSmaller() && width < imgWidth && height < imgHeight;
    // A page box of zero width or height keeps scale 1.
    if ((shrink || expand) && width > 0 && height > 0) {
      double sx = static_cast<double>(imgWidth) / width;
      double sy = static_cast<double>(imgHeight) / height;
      // The smaller ratio keeps both sides inside: 1000 by 2000 on 600 by 800 gives 0.6 and 0.4,
      // so s is 0.4 and the page covers 400 by 800.
      s = sx < sy ? sx : sy;
    }
    // The translation is written before the scale and is therefore in unscaled units: with s at
    // 0.5 and x1 at 100, the corner is moved back by 50.
    tx -= s * x1;
    ty -= s * y1;
    if (globalConfig && globalConfig->psCenter()) {
      // Half the free space goes on each side. If the page is larger than the area and was not
      // shrunk, the value is negative and the page overhangs equally.
      tx += (imgWidth - s * width) / 2;
      ty += (imgHeight - s * height) / 2;
    }
    if (rotation == 0) {
      tx += imageableLlx;
      ty += imageableLly;
    } else {
      tx += imageableLly;
      ty -= imageableLlx;
    }
    if (tx != 0 || ty != 0) t.putReal(tx).put(" ").putReal(ty).put(" translate\n");
    if (s != 1) {
      putScale(t, s);
    }
    // The clip rectangle comes after translate and scale, so it is given in the page's own
    // coordinates.
    t.putInt(x1).put(" ").putInt(y1).put(" ").putInt(width).put(" ").putInt(height);
    t.put(" re W\n");
    t.put("%%EndPageSetup\n");
    // The ordinal in "%%Page:" advances in document mode only, independently of pageNumber.
    ++pageSequence;
    break;
  }
  case kPsModeEps:
    t.put("pdfStartPage\n");
    rotation = ((360 - state->rotation) % 360 + 360) % 360;
    if (rotation == 90) {
      t.put("90 rotate\n");
      tx = -epsX1;
      ty = -epsY2;
    } else if (rotation == 180) {
      // The sums map the box onto itself under a half turn: with epsX1 at 10 and epsX2 at 110, x =
      // 10 lands on 110.
      t.put("180 rotate\n");
      tx = -(epsX1 + epsX2);
      ty = -(epsY1 + epsY2);
    } else if (rotation == 270) {
      t.put("270 rotate\n");
      tx = -epsX2;
      ty = -epsY1;
    }
    if (tx != 0 || ty != 0) t.putReal(tx).put(" ").putReal(ty).put(" translate\n");
    break;
  case kPsModeForm:
    // The procedure brace and the two "begin"s stay open during the page; closePage writes the
    // matching "end"s and "} def".
    t.put("/PaintProc {\n");
    t.put("begin quendra begin\n");
    t.put("pdfStartPage\n");
    break;
  }
  // The same transform that was written is recorded here, so a change to the output above must
  // also reach these values.
  pageTx = tx;
  pageTy = ty;
  pageXScale = pageYScale = s;
  pageRotation = rotation;
  emitPiece(t);
}

void PSOutputDev::closePage() {
  if (outputMode == kPsModeForm) {
    emitText("pdfEndPage\nend end\n} def\nend end\n");
    return;
  }
  // Under manualControl no "showpage" is written, but the page trailer still is.
  if (!manualControl) emitText("showpage\n");
  emitText("%%PageTrailer\npdfEndPage\n");
}

//------------------------------------------------------------------------
// graphics state
//------------------------------------------------------------------------

// "<value> <op>\n", one line of the state rows.
void PSOutputDev::emitNumberOp(double value, const char *op) {
  PsText t;
  t.putReal(value).put(" ").put(op).put("\n");
  emitPiece(t);
}

void PSOutputDev::emitIntOp(int value, const char *op) {
  PsText t;
  t.putInt(value).put(" ").put(op).put("\n");
  emitPiece(t);
}

void PSOutputDev::onSaveState(GfxGraphicsState *) {
  emitText("q\n");
  // saveDepth follows the "q" and "Q" written by these two callbacks, so they must come in pairs
  // for it to return to its starting value.
  ++saveDepth;
}

void PSOutputDev::onRestoreState(GfxGraphicsState *) {
  emitText("Q\n");
  --saveDepth;
}

void PSOutputDev::onCtmChanged(GfxGraphicsState *, double m11, double m12, double m21, double m22,
                               double m31, double m32) {
  double m[6] = {m11, m12, m21, m22, m31, m32};
  // A matrix with a non-finite entry is left out.
  if (!finiteAll(m, 6)) return;
  PsText t;
  t.put("[");
  for (int i = 0; i < 6; ++i)
    t.putReal(m[i]).put(i < 5 ? " " : "] cm\n");
  emitPiece(t);
}

void PSOutputDev::onDashChanged(GfxGraphicsState *state) {
  PsText t;
  t.put("[");
  for (int i = 0; i < state->dashCount; ++i) {
    if (i > 0) t.put(" ");
    double v = state->dashArray[i];
    // A zero length is written as 1, so [0 3] becomes [1 3]; setdash rejects an array holding
    // nothing but zeros.
    t.putReal(v == 0 ? 1 : v);
  }
  t.put("] ").putReal(state->dashPhase).put(" d\n");
  emitPiece(t);
}

void PSOutputDev::onFlatnessChanged(GfxGraphicsState *state) {
  emitIntOp(state->flatness, "i");
}

void PSOutputDev::onJoinChanged(GfxGraphicsState *state) {
  emitIntOp(state->lineJoin, "j");
}

void PSOutputDev::onCapChanged(GfxGraphicsState *state) {
  emitIntOp(state->lineCap, "J");
}

void PSOutputDev::onMiterChanged(GfxGraphicsState *state) {
  emitNumberOp(state->miterLimit, "M");
}

void PSOutputDev::onLineWidthChanged(GfxGraphicsState *state) {
  emitNumberOp(state->lineWidth, "w");
}

//------------------------------------------------------------------------
// colour
//------------------------------------------------------------------------

void PSOutputDev::onFillSpaceChanged(GfxGraphicsState *state) {
  emitSpaceChange(state->fillSpace, " cs\n");
}

void PSOutputDev::onStrokeSpaceChanged(GfxGraphicsState *state) {
  emitSpaceChange(state->strokeSpace, " CS\n");
}

// A colour change makes a glyph procedure uncacheable (colour operators are errors after
// setcachedevice); inside an uncoloured tiling cell, itself a cached glyph painted in the
// pattern's colour, it is left out.
bool PSOutputDev::colourAllowed() {
  // The flag is cleared whatever the answer, so a caller that then writes nothing, such as
  // emitSpaceChange at a separation level, still counts as a colour change.
  type3Cacheable = 0;
  return uncolouredCellDepth == 0;
}

// Colour spaces are selected at the composite levels 2 and 3 only; Pattern spaces never.
void PSOutputDev::emitSpaceChange(GfxColorSpace *space, const char *op) {
  if (!colourAllowed()) return;
  if (psLevel != kPsLevel2 && psLevel != kPsLevel3) return;
  if (!space || space->kind() == kColorSpacePattern) return;
  PsText t;
  putColorSpace(t, space, true, false);
  t.put(op);
  emitPiece(t);
}

void PSOutputDev::onFillColorChanged(GfxGraphicsState *state) {
  emitColor(state, false);
}

void PSOutputDev::onStrokeColorChanged(GfxGraphicsState *state) {
  emitColor(state, true);
}

// Writes the current colour in the form the level takes: gray at level 1, the space's own
// components at levels 2 and 3, and CMYK otherwise, with Separation colours kept by name at the
// separation levels.
void PSOutputDev::emitColor(GfxGraphicsState *state, bool stroke) {
  GfxColorSpace *space = stroke ? state->strokeSpace : state->fillSpace;
  const GfxColorValue &color = stroke ? state->strokeColor : state->fillColor;
  if (!colourAllowed() || !space) return;
  PsText t;
  switch (psLevel) {
  case kPsLevel1:
    t.putReal(component(space->toGray(color))).put(stroke ? " G\n" : " g\n");
    break;
  case kPsLevel2:
  case kPsLevel3:
    if (space->kind() == kColorSpacePattern) return;
    t.put("[");
    // The components are raw values of the space, so they have meaning only after emitSpaceChange
    // has selected that same space.
    for (int i = 0; i < space->componentCount(); ++i)
      t.put(i ? " " : "").putReal(component(color.c[i]));
    t.put(stroke ? "] SC\n" : "] sc\n");
    break;
  default: {
    if ((psLevel == kPsLevel2Sep || psLevel == kPsLevel3Sep) &&
        space->kind() == kColorSpaceSeparation) {
      auto *sep = static_cast<GfxSeparationColorSpace *>(space);
      GfxColorValue full;
      // Full tint, 1.0, gives the colorant's CMYK equivalent. With an equivalent of 0 1 1 0 and a
      // tint of 32768, the line starts "0 1 1 0 0.5", followed by the name.
      full.c[0] = 65536;
      GfxCmykValue one = sep->toCmyk(full);
      double c = component(one.cyan), m = component(one.magenta);
      double y = component(one.yellow), k = component(one.black);
      t.putReal(c).put(" ").putReal(m).put(" ").putReal(y).put(" ").putReal(k).put(" ");
      t.putReal(component(color.c[0])).put(" ");
      t.putLiteral(sep->colorantName->chars());
      t.put(stroke ? " CK\n" : " ck\n");
      // The colorant is listed by name, and the break skips noteProcessColor, so its CMYK
      // equivalent marks no process colour as used.
      noteCustomColor(sep, c, m, y, k);
      break;
    }
    GfxCmykValue cmyk = space->toCmyk(color);
    double c = component(cmyk.cyan), m = component(cmyk.magenta);
    double y = component(cmyk.yellow), k = component(cmyk.black);
    t.putReal(c).put(" ").putReal(m).put(" ").putReal(y).put(" ").putReal(k);
    t.put(stroke ? " K\n" : " k\n");
    noteProcessColor(c, m, y, k);
    break;
  }
  }
  emitPiece(t);
}

// Collects the inks used as bits that are only ever added here: c = 0.2 with k = 1 adds 1 and 8,
// giving 9.
void PSOutputDev::noteProcessColor(double c, double m, double y, double k) {
  if (c > 0) processColorBits |= 1;
  if (m > 0) processColorBits |= 2;
  if (y > 0) processColorBits |= 4;
  if (k > 0) processColorBits |= 8;
}

// Each colorant is listed once, newest first.
void PSOutputDev::noteCustomColor(GfxSeparationColorSpace *sep, double c, double m, double y,
                                  double k) {
  const ByteString *name = sep->colorantName;
  // Length and bytes are compared, so a name containing a zero byte is matched in full. On a match
  // the values recorded first stay.
  for (PSCustomColor *cc = customColors; cc; cc = cc->next) {
    if (cc->name->length() == name->length() &&
        std::memcmp(cc->name->chars(), name->chars(), static_cast<size_t>(name->length())) == 0)
      return;
  }
  // The entry gets a clone of the name, so it does not lean on the colour space's own string.
  auto *cc = new PSCustomColor(c, m, y, k, name->clone());
  cc->next = customColors;
  customColors = cc;
}

void PSOutputDev::onFillOverprintChanged(GfxGraphicsState *state) {
  // This relies on the order of the level constants: below kPsLevel2 no overprint line is written.
  if (psLevel < kPsLevel2) return;
  emitText(state->fillOverprint ? "true op\n" : "false op\n");
}

void PSOutputDev::onStrokeOverprintChanged(GfxGraphicsState *state) {
  if (psLevel < kPsLevel2) return;
  emitText(state->strokeOverprint ? "true OP\n" : "false OP\n");
}

//------------------------------------------------------------------------
// paths
//------------------------------------------------------------------------

// One subpath of five points back at its start with axis-parallel sides is written as one "re";
// a path with a non-finite coordinate is left out.
bool PSOutputDev::emitPath(GfxGraphicsState *state) {
  GfxDrawPath *path = state->path;
  if (!path) return false;
  // All points are tested before any text is built, so a bad coordinate late in the path cannot
  // leave half a path in the output.
  for (int i = 0; i < path->subpathCount(); ++i) {
    GfxDrawSubpath *sp = path->subpath(i);
    for (int j = 0; j < sp->pointCount(); ++j) {
      if (!std::isfinite(sp->pointX(j)) || !std::isfinite(sp->pointY(j))) return false;
    }
  }
  PsText t;
  if (path->subpathCount() == 1) {
    GfxDrawSubpath *sp = path->subpath(0);
    if (sp->pointCount() == 5) {
      double x[5], y[5];
      bool curve = false;
      for (int j = 0; j < 5; ++j) {
        x[j] = sp->pointX(j);
        y[j] = sp->pointY(j);
        curve = curve || sp->isCurvePoint(j);
      }
      // The comparison is exact, and the closed flag is not consulted.
      bool backToStart = x[4] == x[0] && y[4] == y[0];
      // Either direction round the rectangle counts: (0,0) (10,0) (10,5) (0,5) (0,0) matches here,
      // and the path going up first matches vertFirst.
      bool horizFirst = y[0] == y[1] && x[1] == x[2] && y[2] == y[3] && x[3] == x[0];
      bool vertFirst = x[0] == x[1] && y[1] == y[2] && x[2] == x[3] && y[3] == y[0];
      if (!curve && backToStart && (horizFirst || vertFirst)) {
        // Points 0 and 2 are opposite corners, so sorting them gives a lower-left corner and sizes
        // that are not negative wherever the path began.
        double x1 = std::fmin(x[0], x[2]), x2 = std::fmax(x[0], x[2]);
        double y1 = std::fmin(y[0], y[2]), y2 = std::fmax(y[0], y[2]);
        t.putReal(x1).put(" ").putReal(y1).put(" ").putReal(x2 - x1).put(" ");
        t.putReal(y2 - y1).put(" re\n");
        emitPiece(t);
        return true;
      }
    }
  }
  for (int i = 0; i < path->subpathCount(); ++i) {
    GfxDrawSubpath *sp = path->subpath(i);
    int n = sp->pointCount();
    t.putReal(sp->pointX(0)).put(" ").putReal(sp->pointY(0)).put(" m\n");
    int j = 1;
    while (j < n) {
      // A curve takes two control points and an end point, so j + 2 must exist. With 4 points, j =
      // 1 writes one "c"; with 3, the leftover points become lines.
      if (sp->isCurvePoint(j) && j + 2 < n) {
        for (int k = 0; k < 3; ++k)
          t.putReal(sp->pointX(j + k)).put(" ").putReal(sp->pointY(j + k)).put(" ");
        t.put("c\n");
        j += 3;
      } else {
        t.putReal(sp->pointX(j)).put(" ").putReal(sp->pointY(j)).put(" l\n");
        ++j;
      }
    }
    if (sp->isClosed()) t.put("h\n");
  }
  emitPiece(t);
  // A path without subpaths also returns true, and the caller's operator still follows.
  return true;
}

void PSOutputDev::strokePath(GfxGraphicsState *state) {
  // An uncoloured glyph (d1) strokes with the fill colour.
  if (emitPath(state)) emitText(type3GlyphState == kGlyphBounded ? "Sf\n" : "S\n");
}

void PSOutputDev::fillPath(GfxGraphicsState *state) {
  if (emitPath(state)) emitText("f\n");
}

void PSOutputDev::fillPathEvenOdd(GfxGraphicsState *state) {
  if (emitPath(state)) emitText("f*\n");
}

// The capture variants leave their record untouched and paint exactly as the plain ones do.
void PSOutputDev::strokePathCapture(GfxGraphicsState *state, PathCaptureRecord *) {
  strokePath(state);
}

void PSOutputDev::fillPathCapture(GfxGraphicsState *state, PathCaptureRecord *) {
  fillPath(state);
}

void PSOutputDev::fillPathEvenOddCapture(GfxGraphicsState *state, PathCaptureRecord *) {
  fillPathEvenOdd(state);
}

void PSOutputDev::clipPath(GfxGraphicsState *state) {
  if (emitPath(state)) emitText("W\n");
}

void PSOutputDev::clipPathEvenOdd(GfxGraphicsState *state) {
  if (emitPath(state)) emitText("W*\n");
}
