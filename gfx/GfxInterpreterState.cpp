// Colour and graphics-state operators: colour spaces and colours for both sides, line
// parameters, the CTM and extended graphics states. The device is told after each change.
#include <algorithm>
#include <cstdio>

#include "base/ErrorReport.h"
#include "fonts/GfxFontCache.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxInterpreter.h"
#include "gfx/GfxPattern.h"
#include "gfx/OutputDev.h"
#include "gfx/SaturatedTrunc.h"
#include "pdf/Memory.h"

namespace {

// The lengths of a dash array (elements that are no number count as 0); null when empty.
double *dashLengths(PdfObject *array, int *count) {
  *count = array->arrayCount();
  // A negative count is set to 0 too, so a null array and a count of 0 go together when setDash
  // passes them on.
  if (*count <= 0) {
    *count = 0;
    return nullptr;
  }
  // The array is not freed here: setDash hands it straight to the graphics state through
  // replaceDash.
  double *dash = static_cast<double *>(memAllocArray(*count, sizeof(double)));
  for (int i = 0; i < *count; ++i) {
    PdfObject item;
    array->arrayGetResolved(i, &item);
    dash[i] = item.isNumber() ? item.numberValue() : 0;
  }
  return dash;
}

// Components set by an operator: the numeric operands from the first, the rest 0.
GfxColorValue componentsOf(PdfObject *args, int count) {
  // Every component starts at 0, so an operand that is no number, such as the name at the end of a
  // pattern colour, leaves its slot at 0.
  GfxColorValue color = {};
  for (int i = 0; i < count; ++i) {
    if (args[i].isNumber()) {
      color.c[i] = gfxFixedFromDouble(args[i].numberValue());
    }
  }
  return color;
}

} // namespace

//------------------------------------------------------------------------
// Colours

void GfxInterpreter::setDeviceColor(bool stroke, int components, PdfObject *args) {
  // Serves the six device-colour operators, which pass 1, 3 or 4 components; the last branch takes
  // whatever is neither 1 nor 3 as CMYK. For "1 0 0 rg" the fill space becomes RGB and the colour
  // the fixed-point forms of 1, 0 and 0.
  GfxColorSpace *space;
  if (components == 1) {
    space = new GfxDeviceGrayColorSpace();
  } else if (components == 3) {
    space = new GfxDeviceRGBColorSpace();
  } else {
    space = new GfxDeviceCMYKColorSpace();
  }
  GfxColorValue color = componentsOf(args, components);
  if (stroke) {
    // A pattern left in the state would go on painting in place of the plain colour, so it is
    // dropped first. The new space is handed to the state and not deleted here.
    state->replaceStrokePattern(nullptr);
    state->replaceStrokeSpace(space);
    state->strokeColor = color;
    // The device hears of the change only once both space and colour are stored, so it cannot read
    // the new space together with the old colour.
    device->onStrokeSpaceChanged(state);
    device->onStrokeColorChanged(state);
  } else {
    state->replaceFillPattern(nullptr);
    state->replaceFillSpace(space);
    state->fillColor = color;
    device->onFillSpaceChanged(state);
    device->onFillColorChanged(state);
  }
}

void GfxInterpreter::opSetFillGray(PdfObject *args, int) {
  setDeviceColor(false, 1, args);
}

void GfxInterpreter::opSetStrokeGray(PdfObject *args, int) {
  setDeviceColor(true, 1, args);
}

void GfxInterpreter::opSetFillRGBColor(PdfObject *args, int) {
  setDeviceColor(false, 3, args);
}

void GfxInterpreter::opSetStrokeRGBColor(PdfObject *args, int) {
  setDeviceColor(true, 3, args);
}

void GfxInterpreter::opSetFillCMYKColor(PdfObject *args, int) {
  setDeviceColor(false, 4, args);
}

void GfxInterpreter::opSetStrokeCMYKColor(PdfObject *args, int) {
  setDeviceColor(true, 4, args);
}

// Drops the side's pattern, changes the space, then zeroes the colour. When no space can be built
// the error is reported and the earlier space stays, but pattern and colour are reset all the
// same.
void GfxInterpreter::setColorSpace(bool stroke, PdfObject *args) {
  if (stroke) {
    state->replaceStrokePattern(nullptr);
  } else {
    state->replaceFillPattern(nullptr);
  }
  // A resource entry of that name, else the name itself (a device space or "Pattern").
  PdfObject entry;
  lookupColorSpace(args[0].nameValue(), &entry);
  GfxColorSpace *space = GfxColorSpace::fromObject(entry.isNull() ? &args[0] : &entry);
  if (space) {
    if (stroke) {
      state->replaceStrokeSpace(space);
      device->onStrokeSpaceChanged(state);
    } else {
      state->replaceFillSpace(space);
      device->onFillSpaceChanged(state);
    }
  } else {
    reportError(currentPosition(), stroke ? "Bad color space (stroke)" : "Bad color space (fill)");
  }
  // The old components were chosen for the earlier space and would mean another colour in the new
  // one, so they are not carried over.
  GfxColorValue zero = {};
  if (stroke) {
    state->strokeColor = zero;
    device->onStrokeColorChanged(state);
  } else {
    state->fillColor = zero;
    device->onFillColorChanged(state);
  }
}

void GfxInterpreter::opSetFillColorSpace(PdfObject *args, int) {
  setColorSpace(false, args);
}

void GfxInterpreter::opSetStrokeColorSpace(PdfObject *args, int) {
  setColorSpace(true, args);
}

// Changes the colour within the current space. The side's pattern is dropped, so that what is
// painted next takes the plain colour.
void GfxInterpreter::setColorComponents(bool stroke, PdfObject *args, int numArgs) {
  GfxColorValue color = componentsOf(args, numArgs);
  if (stroke) {
    state->replaceStrokePattern(nullptr);
    state->strokeColor = color;
    device->onStrokeColorChanged(state);
  } else {
    state->replaceFillPattern(nullptr);
    state->fillColor = color;
    device->onFillColorChanged(state);
  }
}

void GfxInterpreter::opSetFillColor(PdfObject *args, int numArgs) {
  setColorComponents(false, args, numArgs);
}

void GfxInterpreter::opSetStrokeColor(PdfObject *args, int numArgs) {
  setColorComponents(true, args, numArgs);
}

void GfxInterpreter::setColorOrPattern(bool stroke, PdfObject *args, int numArgs) {
  // At most four components are taken, whatever the space's component count.
  int components = std::min(numArgs, 4);
  // The current space decides how the operands are read: without a space, or in one that is not
  // Pattern, they are plain components and setColorComponents does the rest.
  GfxColorSpace *space = stroke ? state->strokeSpace : state->fillSpace;
  if (!space || space->kind() != kColorSpacePattern) {
    setColorComponents(stroke, args, components);
    return;
  }

  // A Pattern space: the components (of an uncoloured pattern) and the pattern's name.
  if (numArgs >= 2) {
    // A lone operand can only be the name, and then the stored colour stays. With "0.2 0.4 0.6 /P1
    // scn" there are four operands, so componentsOf also meets the name and leaves c[3] at 0.
    GfxColorValue color = componentsOf(args, components);
    if (stroke) {
      state->strokeColor = color;
      device->onStrokeColorChanged(state);
    } else {
      state->fillColor = color;
      device->onFillColorChanged(state);
    }
  }
  if (numArgs > 0 && args[numArgs - 1].isName()) {
    // A name that lookupPattern cannot resolve leaves the earlier pattern in place. The device is
    // not called for a new pattern; text painting, for one, reads it from the state.
    if (GfxPattern *pattern = lookupPattern(args[numArgs - 1].nameValue())) {
      if (stroke) {
        state->replaceStrokePattern(pattern);
      } else {
        state->replaceFillPattern(pattern);
      }
    }
  }
}

void GfxInterpreter::opSetFillColorN(PdfObject *args, int numArgs) {
  setColorOrPattern(false, args, numArgs);
}

void GfxInterpreter::opSetStrokeColorN(PdfObject *args, int numArgs) {
  setColorOrPattern(true, args, numArgs);
}

//------------------------------------------------------------------------
// Line parameters and the CTM

void GfxInterpreter::opSetLineWidth(PdfObject *args, int) {
  // applyExtGStateLineAndFont also calls this and the next three handlers with a single object, so
  // they may read args[0] and nothing after it.
  state->lineWidth = args[0].numberValue();
  device->onLineWidthChanged(state);
}

void GfxInterpreter::opSetLineCap(PdfObject *args, int) {
  state->lineCap = args[0].intValue();
  device->onCapChanged(state);
}

void GfxInterpreter::opSetLineJoin(PdfObject *args, int) {
  state->lineJoin = args[0].intValue();
  device->onJoinChanged(state);
}

void GfxInterpreter::opSetMiterLimit(PdfObject *args, int) {
  state->miterLimit = args[0].numberValue();
  device->onMiterChanged(state);
}

void GfxInterpreter::opSetDash(PdfObject *args, int) {
  setDash(&args[0], args[1].numberValue());
}

// Used by the dash operator and by the D entry of an extended graphics state. For "[3 2] 1 d" the
// state receives the lengths 3 and 2, a count of 2 and a phase of 1.
void GfxInterpreter::setDash(PdfObject *array, double phase) {
  int count;
  double *dash = dashLengths(array, &count);
  state->replaceDash(dash, count, phase);
  device->onDashChanged(state);
}

void GfxInterpreter::opSetFlat(PdfObject *args, int) {
  state->flatness = saturatedTrunc(args[0].numberValue());
  device->onFlatnessChanged(state);
}

void GfxInterpreter::opSetRenderingIntent(PdfObject *, int) {}

void GfxInterpreter::opConcat(PdfObject *args, int) {
  double m[6];
  for (int i = 0; i < 6; ++i) {
    m[i] = args[i].numberValue();
  }
  state->multiplyCtm(m[0], m[1], m[2], m[3], m[4], m[5]);
  // Glyphs are drawn through the CTM, so the next show operator must announce the font again; see
  // announceFontChange.
  fontChanged = true;
  // The device receives the operand matrix itself, while the state it is given already holds the
  // combined CTM.
  device->onCtmChanged(state, m[0], m[1], m[2], m[3], m[4], m[5]);
}

//------------------------------------------------------------------------
// Extended graphics state

void GfxInterpreter::opSetExtGState(PdfObject *args, int) {
  // Each entry is applied on its own: a missing one reads as null and leaves its parameter
  // unchanged, and a bad one does not stop those after it.
  const char *name = args[0].nameValue();
  PdfObject gs;
  if (!lookupExtGState(name, &gs)) {
    return;
  }
  if (!gs.isDict()) {
    reportError(currentPosition(), "ExtGState '%s' is wrong type", name);
    return;
  }

  PdfObject obj;
  if (!gs.dictGetResolved("BM", &obj)->isNull()) {
    GfxBlendMode mode;
    if (GfxGraphicsState::lookupBlendMode(&obj, &mode)) {
      state->blendMode = mode;
      device->onBlendChanged(state);
    } else {
      reportError(currentPosition(), "Invalid blend mode in ExtGState");
    }
  }
  if (!gs.dictGetResolved("SMask", &obj)->isNull()) {
    // Only a mask dictionary on a device that composes transparency is drawn. In the other cases
    // the device's mask is cleared, and softMasked ends up false for the name None alone.
    if (obj.isDict() && device->wantsTransparency()) {
      applySoftMask(&obj);
    } else {
      state->softMasked = !obj.isNameEqual("None");
      device->clearSoftMask(state);
    }
  }
  if (gs.dictGetResolved("ca", &obj)->isNumber()) {
    state->fillOpacity = obj.numberValue();
    device->onFillAlphaChanged(state);
  }
  if (gs.dictGetResolved("CA", &obj)->isNumber()) {
    state->strokeOpacity = obj.numberValue();
    device->onStrokeAlphaChanged(state);
  }
  // Kept in a variable because obj is overwritten by the OP lookup, and the fill side must still
  // be known to have had its own entry.
  bool haveFillOverprint = gs.dictGetResolved("op", &obj)->isBool();
  if (haveFillOverprint) {
    state->fillOverprint = obj.boolValue();
    device->onFillOverprintChanged(state);
  }
  if (gs.dictGetResolved("OP", &obj)->isBool()) {
    state->strokeOverprint = obj.boolValue();
    device->onStrokeOverprintChanged(state);
    // Without its own entry, the fill side follows the stroke side.
    if (!haveFillOverprint) {
      state->fillOverprint = obj.boolValue();
      device->onFillOverprintChanged(state);
    }
  }
  applyExtGStateLineAndFont(name, &gs);
}

void GfxInterpreter::applyExtGStateLineAndFont(const char *name, PdfObject *gs) {
  PdfObject obj;
  // The type tests stand in for operand checking: the handlers convert args[0] without looking at
  // its type.
  if (gs->dictGetResolved("LW", &obj)->isNumber()) {
    opSetLineWidth(&obj, 1);
  }
  if (gs->dictGetResolved("LC", &obj)->isInt()) {
    opSetLineCap(&obj, 1);
  }
  if (gs->dictGetResolved("LJ", &obj)->isInt()) {
    opSetLineJoin(&obj, 1);
  }
  if (gs->dictGetResolved("ML", &obj)->isNumber()) {
    opSetMiterLimit(&obj, 1);
  }
  // [dash array, phase]
  if (!gs->dictGetResolved("D", &obj)->isNull()) {
    PdfObject lengths, phase;
    // For any other shape lengths and phase stay null, so the test below fails and the dash in
    // force is kept.
    if (obj.isArray() && obj.arrayCount() == 2) {
      obj.arrayGetResolved(0, &lengths);
      obj.arrayGetResolved(1, &phase);
    }
    if (lengths.isArray() && phase.isNumber()) {
      setDash(&lengths, phase.numberValue());
    } else {
      reportError(currentPosition(), "Bad dash pattern in ExtGState");
    }
  }
  // [font dictionary reference, size]
  if (!gs->dictGetResolved("Font", &obj)->isNull()) {
    PdfObject ref, size;
    if (obj.isArray() && obj.arrayCount() == 2) {
      // Read unresolved, because the object and generation numbers of the reference are the key of
      // extGStateFonts. A font dictionary written directly in the array has no such key and is
      // reported as bad.
      obj.arrayGetRaw(0, &ref);
      obj.arrayGetResolved(1, &size);
    }
    GfxFont *font = nullptr;
    if (ref.isRef() && size.isNumber() && xref) {
      const std::pair<int, int> key(ref.refNumber(), ref.refGeneration());
      auto found = extGStateFonts.find(key);
      if (found == extGStateFonts.end()) {
        // The result is stored whatever it is, so a font that failed to load is not loaded again,
        // only reported again.
        found = extGStateFonts
                    .emplace(key, GfxFontCache::of(xref)->font(xref, name, key.first, key.second))
                    .first;
      }
      font = found->second.get();
    }
    if (font) {
      // The state takes a plain pointer, while the map entry holds the font; entries must
      // therefore stay as long as a state may use them.
      state->font = font;
      state->fontSize = size.numberValue();
      fontChanged = true;
    } else {
      reportError(currentPosition(), "Bad font in ExtGState");
    }
  }
}
