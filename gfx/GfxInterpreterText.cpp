// Text operators and glyph output: the text state, and shown strings turned into device calls
// (Type 3 glyph procedures, one paintGlyph per character, or one paintTextRun per string).
#include "gfx/GfxInterpreter.h"

#include <cmath>
#include <cstdio>

#include "base/ErrorReport.h"
#include "fonts/GfxFont.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/OutputDev.h"
#include "pdf/ByteString.h"
#include "pdf/PdfParser.h"

namespace {

// Unicode values one character may carry.
const int kMaxCharUnicode = 8;

// Moves the text point to (tx, ty) of the current line: the line start takes the text-space
// point, the current point its image under the text matrix.
void moveTextPoint(GfxGraphicsState *state, double tx, double ty) {
  // The line start stays in text space and the current point does not. With a text matrix of 2 0 0
  // 2 100 100, moving to (10, 5) stores (10, 5) as line start and (120, 110) as current point.
  state->lineStartX = tx;
  state->lineStartY = ty;
  state->textTransform(tx, ty, &state->currentX, &state->currentY);
}

// The text-space delta of (dx, dy): the linear part of the text matrix.
void textDelta(const GfxGraphicsState *state, double dx, double dy, double *tx, double *ty) {
  *tx = state->textMatrix[0] * dx + state->textMatrix[2] * dy;
  *ty = state->textMatrix[1] * dx + state->textMatrix[3] * dy;
}

// One decoded character of a shown string.
struct DecodedChar {
  // The show loops step by this value, so it must be at least 1 for them to end and no more than
  // the bytes left.
  int byteCount; // bytes taken, 1 .. the bytes left
  CharCode code;
  Unicode unicode[kMaxCharUnicode];
  int unicodeCount;
  double dx, dy;           // advance for a font size of 1
  double originX, originY; // vertical-writing origin displacement
  bool isSpace;            // a one-byte code 32: receives word spacing
};

// Decodes the character at p (len > 0 bytes left).
void decodeChar(const GfxFont *font, const char *p, int len, DecodedChar *c) {
  // Cleared before the call, so a value that the font's decoder does not write reads as 0 and not
  // as leftover memory.
  c->unicodeCount = 0;
  c->dx = c->dy = c->originX = c->originY = 0;
  c->code = 0;
  int n = font->decodeNextChar(p, len, &c->code, c->unicode, kMaxCharUnicode, &c->unicodeCount,
                               &c->dx, &c->dy, &c->originX, &c->originY);
  // A count of 0 would keep the caller's loop on the same byte for ever, and one above len would
  // carry it past the end of the string. A two-byte code with one byte left thus counts as one
  // byte.
  if (n < 1) {
    n = 1;
  } else if (n > len) {
    n = len;
  }
  // Callers pass this count to the device along with the array, so it must not exceed the eight
  // slots there are.
  if (c->unicodeCount < 0) {
    c->unicodeCount = 0;
  } else if (c->unicodeCount > kMaxCharUnicode) {
    c->unicodeCount = kMaxCharUnicode;
  }
  c->byteCount = n;
  // Tested on the corrected count: a two-byte code that merely begins with byte 32 gets no word
  // spacing.
  c->isSpace = n == 1 && p[0] == ' ';
}

} // namespace

// Sets the identity matrix and puts line start and current point at the origin, so nothing of an
// earlier text object's position carries over.
void GfxInterpreter::opBeginText(PdfObject *, int) {
  for (int i = 0; i < 6; ++i) {
    state->textMatrix[i] = (i == 0 || i == 3) ? 1 : 0;
  }
  moveTextPoint(state, 0, 0);
  device->onTextMatrixChanged(state);
  device->onTextPosChanged(state);
  // The glyphs' final shape depends on the text matrix, so the font is announced again before the
  // next string.
  fontChanged = true;
}

void GfxInterpreter::opEndText(PdfObject *, int) {
  device->closeTextObject(state);
}

void GfxInterpreter::opSetCharSpacing(PdfObject *args, int) {
  state->charSpacing = args[0].numberValue();
  device->onCharSpacingChanged(state);
}

void GfxInterpreter::opSetWordSpacing(PdfObject *args, int) {
  state->wordSpacing = args[0].numberValue();
  device->onWordSpacingChanged(state);
  fontChanged = true;
}

void GfxInterpreter::opSetHorizScaling(PdfObject *args, int) {
  // The operand is a percentage: 150 is stored as 1.5, and the advances are multiplied by it.
  state->horizontalScaling = args[0].numberValue() * 0.01;
  device->onHorizScaleChanged(state);
  fontChanged = true;
}

void GfxInterpreter::opSetTextLeading(PdfObject *args, int) {
  // The device is not told, since leading only matters to the moves to a next line, which report
  // the resulting position.
  state->leading = args[0].numberValue();
}

void GfxInterpreter::opSetFont(PdfObject *args, int) {
  // A name that yields no font leaves the previous font and size in force.
  GfxFont *font = lookupFont(args[0].nameValue());
  if (!font) {
    return;
  }
  if (printCommands) {
    printf("  font: tag=%s name='%s' %g\n", args[0].nameValue(),
           font->name() ? font->name()->chars() : "???", args[1].numberValue());
    fflush(stdout);
  }
  state->font = font;
  state->fontSize = args[1].numberValue();
  fontChanged = true;
}

void GfxInterpreter::opSetTextRender(PdfObject *args, int) {
  state->renderMode = args[0].intValue();
  device->onRenderModeChanged(state);
}

void GfxInterpreter::opSetTextRise(PdfObject *args, int) {
  state->rise = args[0].numberValue();
  device->onRiseChanged(state);
}

void GfxInterpreter::opTextMove(PdfObject *args, int) {
  // The offset counts from the start of the line, not from the current point, which shown text has
  // already moved along.
  moveTextPoint(state, state->lineStartX + args[0].numberValue(),
                state->lineStartY + args[1].numberValue());
  device->onTextPosChanged(state);
}

void GfxInterpreter::opTextMoveSet(PdfObject *args, int) {
  // The sign is turned because leading counts downwards: "0 -14 TD" stores 14, and a later
  // opTextNextLine moves down by 14 again.
  state->leading = -args[1].numberValue();
  opTextMove(args, 2);
}

void GfxInterpreter::opSetTextMatrix(PdfObject *args, int) {
  // The operands replace the matrix and are not multiplied into it. The move to (0, 0) must
  // follow, as it uses the new matrix: the current point becomes its last two elements.
  for (int i = 0; i < 6; ++i) {
    state->textMatrix[i] = args[i].numberValue();
  }
  moveTextPoint(state, 0, 0);
  device->onTextMatrixChanged(state);
  device->onTextPosChanged(state);
  fontChanged = true;
}

void GfxInterpreter::opTextNextLine(PdfObject *, int) {
  moveTextPoint(state, state->lineStartX, state->lineStartY - state->leading);
  device->onTextPosChanged(state);
}

// Operators that affect the font only set the flag, so several changes in a row cost the device
// one call. Each show operator calls this before it shows anything.
void GfxInterpreter::announceFontChange() {
  if (fontChanged) {
    device->onFontChanged(state);
    fontChanged = false;
  }
}

void GfxInterpreter::opShowText(PdfObject *args, int) {
  if (!state->font) {
    // An empty string shows nothing with or without a font (form producers write "<> Tj" in
    // the appearances of empty fields, some under a font they never define).
    if (args[0].stringValue()->length() > 0) {
      reportError(currentPosition(), "No font in show");
    }
    return;
  }
  announceFontChange();
  device->enterShowText(state);
  showText(args[0].stringValue());
  device->leaveShowText(state);
}

void GfxInterpreter::opMoveShowText(PdfObject *args, int) {
  if (!state->font) {
    reportError(currentPosition(), "No font in move/show");
    return;
  }
  // The font is announced before the move, so the device has it when enterShowText opens the
  // string.
  announceFontChange();
  moveTextPoint(state, state->lineStartX, state->lineStartY - state->leading);
  device->onTextPosChanged(state);
  device->enterShowText(state);
  showText(args[0].stringValue());
  device->leaveShowText(state);
}

void GfxInterpreter::opMoveSetShowText(PdfObject *args, int) {
  if (!state->font) {
    reportError(currentPosition(), "No font in move/set/show");
    return;
  }
  announceFontChange();
  // The operands come as word spacing, character spacing, string. Both spacings are stored before
  // showText, which adds them to the advances, and they stay in force for later strings.
  state->wordSpacing = args[0].numberValue();
  state->charSpacing = args[1].numberValue();
  moveTextPoint(state, state->lineStartX, state->lineStartY - state->leading);
  device->onWordSpacingChanged(state);
  device->onCharSpacingChanged(state);
  device->onTextPosChanged(state);
  device->enterShowText(state);
  showText(args[2].stringValue());
  device->leaveShowText(state);
}

void GfxInterpreter::opShowSpaceText(PdfObject *args, int) {
  if (!state->font) {
    reportError(currentPosition(), "No font in show/space");
    return;
  }
  announceFontChange();
  device->enterShowText(state);
  bool vertical = state->font->writingMode() == 1;
  PdfObject &array = args[0];
  for (int i = 0; i < array.arrayCount(); ++i) {
    PdfObject element;
    array.arrayGetResolved(i, &element);
    if (element.isNumber()) {
      double v = element.numberValue();
      // Adjustments are thousandths of the font size and count against the writing direction: 250
      // at size 12 gives -3, which moves the next glyph back by 3 text units.
      double shift = -v * 0.001 * std::fabs(state->fontSize);
      double tx, ty;
      if (vertical) {
        textDelta(state, 0, shift, &tx, &ty);
      } else {
        // Horizontal scaling applies to the adjustment as to the glyph advances.
        textDelta(state, shift * state->horizontalScaling, 0, &tx, &ty);
      }
      state->shiftCurrentPoint(tx, ty);
      // The device gets the number as written in the array; the shift worked out from it is
      // already in the state's current point.
      device->onTextShiftChanged(state, v);
    } else if (element.isString()) {
      showText(element.stringValue());
    } else {
      // A bad element is passed over, and the rest of the array is still shown.
      reportError(currentPosition(), "Element of show/space array must be number or string");
    }
  }
  device->leaveShowText(state);
}

void GfxInterpreter::opSetCharWidth(PdfObject *args, int) {
  device->setType3Advance(state, args[0].numberValue(), args[1].numberValue());
}

void GfxInterpreter::opSetCacheDevice(PdfObject *args, int) {
  // The operands are the glyph's advance (x, y), then the lower left and upper right corners of
  // its box.
  device->setType3Bounds(state, args[0].numberValue(), args[1].numberValue(),
                         args[2].numberValue(), args[3].numberValue(), args[4].numberValue(),
                         args[5].numberValue());
}

// Shows one string by one of three ways, chosen by the font and by what the device asks for. Each
// of them moves the current point by the string's advance, so strings shown in turn follow on from
// each other. Callers have made sure that state->font is set.
void GfxInterpreter::showText(ByteString *text) {
  GfxFont *font = state->font;
  const bool charCalls = device->wantsCharCalls();
  if (charCalls) {
    device->beginTextRun(state, text);
  }
  // The CID test also guards the cast below, as only fonts that are not CID-keyed are treated as
  // Gfx8BitFont.
  if (font->kind() == kFontKindType3 && !font->isCidKeyed() && device->wantsType3Procs()) {
    showType3Text(static_cast<Gfx8BitFont *>(font), text);
  } else if (charCalls) {
    // A string painted with a pattern: its glyphs' outlines, kept by the device, are filled
    // and stroked once the string is shown.
    const bool patternText = patternPaintsText();
    if (patternText) {
      device->placeTextPatterns(state, baseMatrix);
    }
    // When the device declines to collect the glyphs, the string is painted in the ordinary way
    // and endPatternGlyphs must not be called.
    const bool patterned = patternText && device->beginPatternGlyphs(state);
    showTextByChar(font, text);
    if (patterned) {
      paintPatternGlyphs(device->endPatternGlyphs(state));
    }
  } else {
    showTextRun(font, text);
  }
  if (charCalls) {
    device->endTextRun(state);
  }
  ++textShown;
  // Long strings bring the next device flush sooner.
  operatorCount = raisedOperatorCount(operatorCount, text->length(), 10);
}

// Modes 0 to 3 are fill, stroke, both and neither, and 4 to 7 are the same with clipping added, so
// 3 and 7 match neither test. Space and pattern are both checked because setColorSpace can select
// a Pattern space while no pattern is set.
bool GfxInterpreter::patternPaintsText() const {
  const int mode = state->renderMode;
  const bool fill = mode == 0 || mode == 2 || mode == 4 || mode == 6;
  const bool stroke = mode == 1 || mode == 2 || mode == 5 || mode == 6;
  return (fill && state->fillPattern && state->fillSpace &&
          state->fillSpace->kind() == kColorSpacePattern) ||
         (stroke && state->strokePattern && state->strokeSpace &&
          state->strokeSpace->kind() == kColorSpacePattern);
}

void GfxInterpreter::showType3Text(Gfx8BitFont *font, ByteString *text) {
  // The glyph matrix: font matrix x text matrix x CTM (2 x 2 parts, row vectors), scaled by
  // the font size, its first column also by the horizontal scaling.
  const double *c = state->ctm;
  const double *t = state->textMatrix;
  const double *f = font->fontMatrix();
  // n is the text matrix times the CTM and g the font matrix times n. With a font matrix of 0.001,
  // identity matrices otherwise and size 12, g[0] is 0.012, so a glyph 1000 units wide covers 12.
  double n[4] = {t[0] * c[0] + t[1] * c[2], t[0] * c[1] + t[1] * c[3],
                 t[2] * c[0] + t[3] * c[2], t[2] * c[1] + t[3] * c[3]};
  double g[4] = {f[0] * n[0] + f[1] * n[2], f[0] * n[1] + f[1] * n[3],
                 f[2] * n[0] + f[3] * n[2], f[2] * n[1] + f[3] * n[3]};
  for (double &v : g) {
    v *= state->fontSize;
  }
  g[0] *= state->horizontalScaling;
  g[2] *= state->horizontalScaling;

  double riseX, riseY;
  textDelta(state, 0, state->rise, &riseX, &riseY);
  // The pen is kept in local variables because the state is pushed, changed and popped around each
  // glyph. The rise is added only where a glyph is placed, so it never builds up in the pen.
  double cx = state->currentX, cy = state->currentY;
  const double lineX = state->lineStartX, lineY = state->lineStartY;
  // Running glyph procedures must not disturb the reading of the content that shows this text, so
  // its parser is put back after the loop.
  PdfParser *outerParser = parser;

  // Invisible text (render mode 3, or 7, which only clips: a procedure's shapes are no
  // outline) runs no procedure; its characters reach the device as other fonts' do.
  const bool invisible = state->renderMode == 3 || state->renderMode == 7;
  const char *p = text->chars();
  int len = text->length();
  while (len > 0) {
    DecodedChar ch;
    decodeChar(font, p, len, &ch);
    // Character and word spacing are not multiplied by the font size, but the horizontal scaling
    // below applies to them as well as to the glyph's width.
    double dx = ch.dx * state->fontSize + state->charSpacing;
    if (ch.isSpace) {
      dx += state->wordSpacing;
    }
    dx *= state->horizontalScaling;
    double dy = ch.dy * state->fontSize;
    double tdx, tdy;
    textDelta(state, dx, dy, &tdx, &tdy);

    if (invisible) {
      device->paintGlyph(state, cx + riseX, cy + riseY, tdx, tdy, 0, 0, ch.code, ch.byteCount,
                         ch.unicode, ch.unicodeCount);
    } else {
      double x, y;
      state->transform(cx + riseX, cy + riseY, &x, &y);
      // The glyph's own CTM, with its origin in device space as translation, and whatever the
      // procedure sets are undone by popGraphicsState. The pop must be reached whether or not the
      // procedure runs.
      pushGraphicsState();
      state->replaceCtm(g[0], g[1], g[2], g[3], x, y);
      // A true result means that the device needs no procedure for this glyph, and then
      // leaveType3Glyph is not called either.
      if (!device->enterType3Glyph(state, cx + riseX, cy + riseY, tdx, tdy, ch.code, ch.unicode,
                                   ch.unicodeCount)) {
        // The device has to know before the procedure paints whether its graphics states may mix
        // with what lies beneath.
        if (type3GlyphsMix(font)) {
          device->markType3GlyphMixing(state);
        }
        runType3Glyph(font, static_cast<int>(ch.code));
        device->leaveType3Glyph(state);
      }
      popGraphicsState();
    }

    cx += tdx;
    cy += tdy;
    // Done after the pop, so that it changes the state that goes on. The line start is written
    // back because showing text must not alter where the next line move counts from.
    state->moveTo(cx, cy);
    state->lineStartX = lineX;
    state->lineStartY = lineY;
    p += ch.byteCount;
    len -= ch.byteCount;
  }
  parser = outerParser;
}

// Runs the content stream that draws one glyph. On a missing procedure or at the nesting limit it
// returns without painting, and showType3Text still closes the glyph and advances.
void GfxInterpreter::runType3Glyph(Gfx8BitFont *font, int code) {
  PdfObject proc;
  font->type3GlyphProc(code, &proc);
  if (!proc.isStream()) {
    reportError(currentPosition(), "Missing or bad Type3 CharProc entry");
    return;
  }
  // A glyph that shows its own font again ends at the nesting limit.
  if (!enterNestedContent()) {
    return;
  }
  PdfDict *glyphResources = font->type3Resources();
  // A font without resources pushes no scope, so its procedures find names in the scopes already
  // open. The pop below must depend on the same test.
  if (glyphResources) {
    pushResourceScope(glyphResources);
  }
  // Above 0 while a glyph procedure runs; a counter and not a flag, since a procedure may itself
  // show Type 3 text.
  ++type3Glyphs;
  runContentStream(&proc, false);
  --type3Glyphs;
  if (glyphResources) {
    popResourceScope();
  }
  leaveNestedContent();
}

// Paints glyph by glyph, moving the state's current point after each, so the device finds the
// glyph's start there when it is called.
void GfxInterpreter::showTextByChar(GfxFont *font, ByteString *text) {
  const bool vertical = font->writingMode() == 1;
  double riseX, riseY;
  textDelta(state, 0, state->rise, &riseX, &riseY);
  const char *p = text->chars();
  int len = text->length();
  while (len > 0) {
    DecodedChar ch;
    decodeChar(font, p, len, &ch);
    double dx, dy;
    if (vertical) {
      dx = ch.dx * state->fontSize;
      // In vertical writing the spacings lengthen the step along y, and horizontal scaling is not
      // applied.
      dy = ch.dy * state->fontSize + state->charSpacing;
      if (ch.isSpace) {
        dy += state->wordSpacing;
      }
    } else {
      // A space 0.5 wide at size 12, with character spacing 1, word spacing 2 and scaling 0.5,
      // advances by (6 + 1 + 2) * 0.5 = 4.5.
      dx = ch.dx * state->fontSize + state->charSpacing;
      if (ch.isSpace) {
        dx += state->wordSpacing;
      }
      dx *= state->horizontalScaling;
      dy = ch.dy * state->fontSize;
    }
    double tdx, tdy, tOriginX, tOriginY;
    textDelta(state, dx, dy, &tdx, &tdy);
    textDelta(state, ch.originX * state->fontSize, ch.originY * state->fontSize, &tOriginX,
              &tOriginY);
    device->paintGlyph(state, state->currentX + riseX, state->currentY + riseY, tdx, tdy,
                       tOriginX, tOriginY, ch.code, ch.byteCount, ch.unicode, ch.unicodeCount);
    state->shiftCurrentPoint(tdx, tdy);
    p += ch.byteCount;
    len -= ch.byteCount;
  }
}

// Decodes the string only to add up its advance, then has the device paint it in a single call.
// The sums are for a font size of 1 and are scaled after the loop.
void GfxInterpreter::showTextRun(GfxFont *font, ByteString *text) {
  double dx = 0, dy = 0;
  int chars = 0, spaces = 0;
  const char *p = text->chars();
  int len = text->length();
  while (len > 0) {
    DecodedChar ch;
    decodeChar(font, p, len, &ch);
    dx += ch.dx;
    dy += ch.dy;
    ++chars;
    if (ch.isSpace) {
      ++spaces;
    }
    p += ch.byteCount;
    len -= ch.byteCount;
  }
  if (font->writingMode() == 1) {
    dx *= state->fontSize;
    dy = dy * state->fontSize + chars * state->charSpacing + spaces * state->wordSpacing;
  } else {
    // The spacings are added once per character and per space. Three characters totalling 1.25,
    // one of them a space, at size 10 with spacings 1 and 2 give 12.5 + 3 + 2 = 17.5 before the
    // scaling.
    dx = dx * state->fontSize + chars * state->charSpacing + spaces * state->wordSpacing;
    dx *= state->horizontalScaling;
    dy *= state->fontSize;
  }
  // Dropping the clipping bit maps modes 4 to 7 onto 0 to 3, so 4 and 6 fill just as 0 and 2 do.
  const int mode = state->renderMode & 3;
  const bool patternFill = (mode == 0 || mode == 2) && state->fillPattern && state->fillSpace &&
                           state->fillSpace->kind() == kColorSpacePattern;
  if (patternFill && device->beginPatternText(state, text)) {
    // The run's box in text space, with a margin of the font's box (at least one em) around
    // the advance and the rise: the device has clipped to the outlines inside it.
    const double *b = font->fontBBox();
    double em = 1;
    // Takes the largest extent of the font's box as margin, passing over values that are not
    // finite and stopping at 10, so a wild box cannot blow up the area to fill.
    for (int i = 0; i < 4; ++i) {
      if (std::isfinite(b[i]) && std::fabs(b[i]) > em) {
        em = std::fmin(std::fabs(b[i]), 10);
      }
    }
    const double mx = em * std::fabs(state->fontSize * state->horizontalScaling);
    const double my = em * std::fabs(state->fontSize);
    // The advance can be negative, hence the minimum and maximum with 0. An advance of 17.5 with a
    // margin of 10 gives a box from -10 to 27.5.
    const double x0 = std::fmin(0, dx) - mx, x1 = std::fmax(0, dx) + mx;
    const double y0 = std::fmin(0, dy) + state->rise - my, y1 = std::fmax(0, dy) + state->rise + my;
    const double box[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    double corners[4][2];
    for (int i = 0; i < 4; ++i) {
      // textDelta leaves out the matrix's translation; the current point, added next, already
      // contains it.
      textDelta(state, box[i][0], box[i][1], &corners[i][0], &corners[i][1]);
      corners[i][0] += state->currentX;
      corners[i][1] += state->currentY;
    }
    // The fill has to come between beginPatternText and endPatternText, while the clip to the
    // glyph outlines is in force.
    patternFillQuad(corners);
    device->endPatternText(state, text);
  } else {
    device->paintTextRun(state, text);
  }
  double tdx, tdy;
  // The current point moves only after painting, because the device and the corners above use it
  // as the start of the run.
  textDelta(state, dx, dy, &tdx, &tdy);
  state->shiftCurrentPoint(tdx, tdy);
}
