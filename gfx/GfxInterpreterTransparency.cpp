// Transparency: groups of forms and shadings, soft masks of graphics states, and the Type 3
// fonts whose glyphs paint through them.
#include "gfx/GfxInterpreter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>

#include "base/ErrorReport.h"
#include "fonts/GfxFont.h"
#include "gfx/Function.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/OutputDev.h"
#include "pdf/PdfObject.h"

bool GfxInterpreter::isTransparencyGroup(PdfDict *formDict) {
  PdfObject group, kind;
  formDict->getResolved("Group", &group);
  return group.isDict() && group.dictValue()->getResolved("S", &kind)->isNameEqual("Transparency");
}

namespace {

// An ExtGState's blend mode other than Normal.
bool blends(PdfObject *extGState) {
  PdfObject mode;
  if (!extGState->isDict() || extGState->dictGetResolved("BM", &mode)->isNull()) {
    return false;
  }
  GfxBlendMode value = kBlendNormal;
  return GfxGraphicsState::lookupBlendMode(&mode, &value) && value != kBlendNormal;
}

} // namespace

bool GfxInterpreter::groupOpen(const PdfObject *ref) const {
  if (!ref || !ref->isRef()) {
    return false;
  }
  const std::pair<int, int> key(ref->refNumber(), ref->refGeneration());
  return std::find(openGroups.begin(), openGroups.end(), key) != openGroups.end();
}

bool GfxInterpreter::composesGroup(PdfDict *formDict, PdfDict *resourcesDict, bool *isolated) {
  *isolated = false;
  if (!device->wantsTransparency()) {
    return false;
  }
  PdfObject group, kind;
  formDict->getResolved("Group", &group);
  if (!group.isDict() || !group.dictGetResolved("S", &kind)->isNameEqual("Transparency")) {
    return false;
  }
  PdfObject flag;
  *isolated = group.dictGetResolved("I", &flag)->isBool() && flag.boolValue();
  if (state->mixing().own()) {
    return true;
  }
  if (!*isolated || !resourcesDict) {
    return false;
  }
  // Drawn straight onto the page, the blend modes of an isolated group's own content would
  // blend with what lies beneath it.
  PdfObject states;
  resourcesDict->getResolved("ExtGState", &states);
  if (!states.isDict()) {
    return false;
  }
  PdfDict *entries = states.dictValue();
  for (int i = 0; i < entries->count(); ++i) {
    PdfObject entry;
    entries->valueResolvedAt(i, &entry);
    if (blends(&entry)) {
      return true;
    }
  }
  return false;
}

void GfxInterpreter::resetGroupTransparency() {
  state->fillOpacity = state->strokeOpacity = 1;
  state->blendMode = kBlendNormal;
  state->softMasked = false;
  device->onFillAlphaChanged(state);
  device->onStrokeAlphaChanged(state);
  device->onBlendChanged(state);
}

bool GfxInterpreter::beginShadingGroup() {
  if (!device->wantsTransparency() || !state->mixing().own()) {
    return false;
  }
  // The state keeps its opacity: what the shading's pieces capture carries it.
  return device->beginTransparencyGroup(state, true, kGroupShading, nullptr);
}

void GfxInterpreter::applySoftMask(PdfObject *mask) {
  PdfObject kind, group, groupRef;
  mask->dictGetResolved("S", &kind);
  const bool alpha = kind.isNameEqual("Alpha");
  mask->dictGetResolved("G", &group);
  mask->dictGetRaw("G", &groupRef);
  if (groupOpen(&groupRef)) {
    reportError(currentPosition(), "Soft mask drawn inside its own group: nothing is masked");
    state->softMasked = false;
    device->clearSoftMask(state);
    return;
  }
  PdfDict *groupDict = group.isStream() ? group.streamDict() : nullptr;
  PdfObject subtype;
  double box[4];
  if (!groupDict || !groupDict->getResolved("Subtype", &subtype)->isNameEqual("Form") ||
      !readFormBox(groupDict, box)) {
    reportError(currentPosition(), "Soft mask without a form group: nothing is masked");
    state->softMasked = false;
    device->clearSoftMask(state);
    return;
  }
  if (!alpha && !kind.isNameEqual("Luminosity")) {
    reportError(currentPosition(), "Unknown soft mask type: taken as luminosity");
  }
  // The backdrop in the group's colour space (black when not given), as RGB.
  PdfObject groupAttrs, spaceObj, backdropObj;
  groupDict->getResolved("Group", &groupAttrs);
  if (groupAttrs.isDict()) {
    groupAttrs.dictGetResolved("CS", &spaceObj);
  }
  mask->dictGetResolved("BC", &backdropObj);
  GfxRgbValue backdrop = {0, 0, 0};
  if (!alpha && backdropObj.isArray() && backdropObj.arrayCount() > 0) {
    // The group's space, else one of as many components (gray for another count); the
    // components beyond the space's are left out.
    std::unique_ptr<GfxColorSpace> space;
    if (!spaceObj.isNull()) {
      space.reset(GfxColorSpace::fromObject(&spaceObj));
    }
    const int n = backdropObj.arrayCount();
    if (!space || space->kind() == kColorSpacePattern) {
      space.reset(n == 4   ? static_cast<GfxColorSpace *>(new GfxDeviceCMYKColorSpace())
                  : n == 3 ? static_cast<GfxColorSpace *>(new GfxDeviceRGBColorSpace())
                           : static_cast<GfxColorSpace *>(new GfxDeviceGrayColorSpace()));
    }
    GfxColorValue value = {};
    for (int i = 0; i < n && i < space->componentCount() && i < kGfxMaxColorComponents; ++i) {
      PdfObject item;
      if (backdropObj.arrayGetResolved(i, &item)->isNumber()) {
        value.c[i] = gfxFixedFromDouble(item.numberValue());
      }
    }
    backdrop = space->toRgb(value);
  }
  // The transfer function as a table of the mask's byte values.
  unsigned char table[256];
  bool transfer = false;
  PdfObject transferObj;
  mask->dictGetResolved("TR", &transferObj);
  if (!transferObj.isNull() && !transferObj.isNameEqual("Identity")) {
    std::unique_ptr<Function> function(Function::fromObject(&transferObj));
    if (function && function->isValid() && function->inputCount == 1) {
      transfer = true;
      for (int v = 0; v < 256; ++v) {
        double in = v / 255.0, out[kFunctionMaxOutputs] = {0};
        function->evaluate(&in, out);
        const double t = std::isfinite(out[0]) ? out[0] : 0;
        table[v] = static_cast<unsigned char>(t <= 0 ? 0 : t >= 1 ? 255 : t * 255 + 0.5);
      }
    } else {
      reportError(currentPosition(), "Bad soft mask transfer function: it is left out");
    }
  }
  double matrix[6];
  readFormMatrix(groupDict, matrix);
  PdfObject flag;
  const bool isolated =
      !groupAttrs.isDict() || !groupAttrs.dictGetResolved("I", &flag)->isBool() || flag.boolValue();
  const std::string key =
      softMaskKey(groupRef, alpha, isolated, backdrop, transfer ? table : nullptr, matrix);
  if (!key.empty() && device->reuseSoftMask(state, key)) {
    state->softMasked = true;
    return;
  }
  if (!enterNestedContent()) {
    // Its group is too deep to run: what it masks is left out, as when it cannot be composed.
    state->softMasked = true;
    device->hideUnderSoftMask(state);
    return;
  }
  PdfObject resourcesObj;
  groupDict->getResolved("Resources", &resourcesObj);
  // Drawn over the backdrop colour from the start only when the group says it is not
  // isolated; in Normal blending either way gives the same mask.
  const bool named = groupRef.isRef();
  if (named) {
    openGroups.emplace_back(groupRef.refNumber(), groupRef.refGeneration());
  }
  const bool drawn =
      runFormLevel(&group, resourcesObj.isDict() ? resourcesObj.dictValue() : nullptr, matrix, box,
                   nullptr, kGroupSoftMask, isolated, &backdrop);
  if (named) {
    openGroups.pop_back();
  }
  leaveNestedContent();
  if (drawn) {
    device->setSoftMask(state, alpha, backdrop, transfer ? table : nullptr);
    state->softMasked = true;
    if (!key.empty()) {
      device->keepSoftMask(state, key);
    }
  } else {
    // Masked content must not show where the mask would have hidden it: all of it is left out.
    reportError(currentPosition(),
                "Soft mask group could not be composed: what it masks is left out");
    device->hideUnderSoftMask(state);
    state->softMasked = true;
  }
}

std::string GfxInterpreter::softMaskKey(const PdfObject &groupRef, bool alpha, bool isolated,
                                        const GfxRgbValue &backdrop,
                                        const unsigned char *transfer, const double *matrix) {
  // What the group's drawing depends on: the group, its place on the device, how its pixels
  // become the mask, and the colours, line width and font its content inherits.
  if (!groupRef.isRef() ||
      (state->fillSpace && state->fillSpace->kind() == kColorSpacePattern) ||
      (state->strokeSpace && state->strokeSpace->kind() == kColorSpacePattern)) {
    return std::string();
  }
  std::string key;
  auto add = [&key](const void *p, std::size_t n) {
    key.append(static_cast<const char *>(p), n);
  };
  const int ref[2] = {groupRef.refNumber(), groupRef.refGeneration()};
  add(ref, sizeof ref);
  const char flags[2] = {alpha ? 'a' : 'l', isolated ? 'i' : 'n'};
  add(flags, sizeof flags);
  add(&backdrop, sizeof backdrop);
  add(transfer ? transfer : reinterpret_cast<const unsigned char *>("-"), transfer ? 256 : 1);
  add(state->ctm, sizeof state->ctm);
  add(matrix, 6 * sizeof(double));
  const GfxRgbValue fill = state->fillSpace ? state->fillSpace->toRgb(state->fillColor)
                                            : GfxRgbValue{0, 0, 0};
  const GfxRgbValue stroke = state->strokeSpace ? state->strokeSpace->toRgb(state->strokeColor)
                                                : GfxRgbValue{0, 0, 0};
  add(&fill, sizeof fill);
  add(&stroke, sizeof stroke);
  add(&state->lineWidth, sizeof state->lineWidth);
  const void *font = state->font;
  add(&font, sizeof font);
  add(&state->fontSize, sizeof state->fontSize);
  return key;
}

bool GfxInterpreter::type3GlyphsMix(Gfx8BitFont *font) {
  if (PdfDict *own = font->type3Resources()) {
    return GfxGraphicsState::resourceStatesMix(own);
  }
  // Without resources of its own a procedure names those of the content showing its text.
  for (const GfxResourceScope *scope = resources; scope; scope = scope->next) {
    if (scope->extGStates.isDict() &&
        GfxGraphicsState::statesMix(scope->extGStates.dictValue())) {
      return true;
    }
  }
  return false;
}
