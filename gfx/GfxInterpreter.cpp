/*
 * Runs PDF content streams: operands collect in an array until an operator arrives, which is found
 * by bisection in a sorted table, checked and passed to its handler. Names of fonts, patterns and
 * other resources are searched from the innermost resource scope outward, and some results are
 * kept by object reference for later use. Runs may nest, so each one sets the parser, save-depth
 * and marked-content fields for itself and puts the caller's values back at its end. The device is
 * told of saves, restores and clips as they happen, so that its state follows the chain of
 * graphics states held here.
 */
#include "gfx/GfxInterpreter.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "base/ErrorReport.h"
#include "fonts/GfxFont.h"
#include "fonts/GfxFontCache.h"
#include "fonts/GlobalConfig.h"
#include "gfx/GfxDrawPath.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxPattern.h"
#include "gfx/GfxShading.h"
#include "gfx/GfxShadingCache.h"
#include "gfx/OutputDev.h"
#include "model/PathCaptureRecord.h"
#include "pdf/PdfLexer.h"
#include "pdf/PdfPage.h"
#include "pdf/PdfParser.h"

namespace {

// Saved graphics states one run may stack up. Each level is a full copy of the state, so an
// endless "q q q ..." would otherwise take all memory; real content stays far below.
const int kMaxSaveDepth = 4096;

// Short names for the operand kinds of the table below.
constexpr OperandCheck kI = kCheckInt;
constexpr OperandCheck kN = kCheckNumber;
constexpr OperandCheck kS = kCheckString;
constexpr OperandCheck kNm = kCheckName;
constexpr OperandCheck kA = kCheckArray;
constexpr OperandCheck kND = kCheckNameOrDict;
constexpr OperandCheck kNN = kCheckNumberOrName;
// Fills the table slots beyond an operator's operands. operandMatches returns false for it, so a
// kX within the operand count would make the operator refuse every call that supplies that
// operand.
constexpr OperandCheck kX = kCheckNone;

// Compares against exactly count names. The lists have no end marker, so callers must pass the
// true length.
bool isNamed(const char *name, const char *const *names, int count) {
  for (int i = 0; i < count; ++i) {
    if (strcmp(name, names[i]) == 0) {
      return true;
    }
  }
  return false;
}

// The operators that build a path, and those that paint one (with "sh").
const char *const kPathConstruction[] = {"l", "m", "re", "c", "v", "y"};
// A change in the length of either list must be followed in lookAhead, which passes 6 and 10 as
// literals. "n" is left out because it ends a path without painting it.
const char *const kPainting[] = {"f", "f*", "F", "s", "S", "b", "b*", "B", "B*", "sh"};

} // namespace

// Sorted by byte-wise comparison of the names: operators are found by bisection.
const GfxInterpreter::Operator GfxInterpreter::operatorTable[] = {
    {"\"", 3, {kN, kN, kS, kX, kX, kX, kX, kX}, &GfxInterpreter::opMoveSetShowText},
    {"'", 1, {kS, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opMoveShowText},
    {"B", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opFillStroke},
    {"B*", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opEOFillStroke},
    {"BDC", 2, {kNm, kND, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opBeginMarkedContent},
    {"BI", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opBeginImage},
    {"BMC", 1, {kNm, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opBeginMarkedContent},
    {"BT", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opBeginText},
    {"BX", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opBeginIgnoreUndef},
    {"CS", 1, {kNm, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetStrokeColorSpace},
    {"DP", 2, {kNm, kND, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opMarkPoint},
    {"Do", 1, {kNm, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opXObject},
    {"EI", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opEndImage},
    {"EMC", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opEndMarkedContent},
    {"ET", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opEndText},
    {"EX", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opEndIgnoreUndef},
    {"F", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opFill},
    {"G", 1, {kN, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetStrokeGray},
    {"ID", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opImageData},
    {"J", 1, {kI, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetLineCap},
    {"K", 4, {kN, kN, kN, kN, kX, kX, kX, kX}, &GfxInterpreter::opSetStrokeCMYKColor},
    {"M", 1, {kN, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetMiterLimit},
    {"MP", 1, {kNm, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opMarkPoint},
    {"Q", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opRestore},
    {"RG", 3, {kN, kN, kN, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetStrokeRGBColor},
    {"S", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opStroke},
    {"SC", -4, {kN, kN, kN, kN, kX, kX, kX, kX}, &GfxInterpreter::opSetStrokeColor},
    {"SCN", -5, {kNN, kNN, kNN, kNN, kNN, kX, kX, kX}, &GfxInterpreter::opSetStrokeColorN},
    {"T*", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opTextNextLine},
    {"TD", 2, {kN, kN, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opTextMoveSet},
    {"TJ", 1, {kA, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opShowSpaceText},
    {"TL", 1, {kN, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetTextLeading},
    {"Tc", 1, {kN, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetCharSpacing},
    {"Td", 2, {kN, kN, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opTextMove},
    {"Tf", 2, {kNm, kN, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetFont},
    {"Tj", 1, {kS, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opShowText},
    {"Tm", 6, {kN, kN, kN, kN, kN, kN, kX, kX}, &GfxInterpreter::opSetTextMatrix},
    {"Tr", 1, {kI, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetTextRender},
    {"Ts", 1, {kN, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetTextRise},
    {"Tw", 1, {kN, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetWordSpacing},
    {"Tz", 1, {kN, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetHorizScaling},
    {"W", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opClip},
    {"W*", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opEOClip},
    {"b", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opCloseFillStroke},
    {"b*", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opCloseEOFillStroke},
    {"c", 6, {kN, kN, kN, kN, kN, kN, kX, kX}, &GfxInterpreter::opCurveTo},
    {"cm", 6, {kN, kN, kN, kN, kN, kN, kX, kX}, &GfxInterpreter::opConcat},
    {"cs", 1, {kNm, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetFillColorSpace},
    {"d", 2, {kA, kN, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetDash},
    {"d0", 2, {kN, kN, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetCharWidth},
    {"d1", 6, {kN, kN, kN, kN, kN, kN, kX, kX}, &GfxInterpreter::opSetCacheDevice},
    {"f", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opFill},
    {"f*", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opEOFill},
    {"g", 1, {kN, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetFillGray},
    {"gs", 1, {kNm, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetExtGState},
    {"h", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opClosePath},
    {"i", 1, {kN, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetFlat},
    {"j", 1, {kI, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetLineJoin},
    {"k", 4, {kN, kN, kN, kN, kX, kX, kX, kX}, &GfxInterpreter::opSetFillCMYKColor},
    {"l", 2, {kN, kN, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opLineTo},
    {"m", 2, {kN, kN, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opMoveTo},
    {"n", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opEndPath},
    {"q", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSave},
    {"re", 4, {kN, kN, kN, kN, kX, kX, kX, kX}, &GfxInterpreter::opRectangle},
    {"rg", 3, {kN, kN, kN, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetFillRGBColor},
    {"ri", 1, {kNm, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetRenderingIntent},
    {"s", 0, {kX, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opCloseStroke},
    {"sc", -4, {kN, kN, kN, kN, kX, kX, kX, kX}, &GfxInterpreter::opSetFillColor},
    {"scn", -5, {kNN, kNN, kNN, kNN, kNN, kX, kX, kX}, &GfxInterpreter::opSetFillColorN},
    {"sh", 1, {kNm, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opShFill},
    {"v", 4, {kN, kN, kN, kN, kX, kX, kX, kX}, &GfxInterpreter::opCurveTo1},
    {"w", 1, {kN, kX, kX, kX, kX, kX, kX, kX}, &GfxInterpreter::opSetLineWidth},
    {"y", 4, {kN, kN, kN, kN, kX, kX, kX, kX}, &GfxInterpreter::opCurveTo2},
};

// Taken from the table itself, so a new operator needs only its row, put at its sorted place.
const int GfxInterpreter::operatorTableSize =
    static_cast<int>(sizeof(operatorTable) / sizeof(operatorTable[0]));

//------------------------------------------------------------------------
// Resource scopes

GfxResourceScope::GfxResourceScope(XrefTable *xref, PdfDict *resourcesDict,
                                   GfxResourceScope *nextA)
    : fonts(nullptr), next(nextA) {
  // A scope without resources still joins the chain. Its null objects fail the isDict tests of the
  // lookups, which then move on to the next scope.
  if (!resourcesDict) {
    xObjects.initNull();
    colorSpaces.initNull();
    patterns.initNull();
    shadings.initNull();
    extGStates.initNull();
    properties.initNull();
    return;
  }
  // The font dictionary is taken unresolved so that its fonts know the reference they came by.
  PdfObject font;
  resourcesDict->getRaw("Font", &font);
  if (font.isRef()) {
    PdfObject target;
    // A font entry that leads to no dictionary leaves fonts null, and lookupFont skips such a
    // scope.
    if (font.resolve(xref, &target)->isDict()) {
      fonts = std::make_shared<GfxFontSet>(xref, &font, target.dictValue());
    }
  } else if (font.isDict()) {
    fonts = std::make_shared<GfxFontSet>(xref, nullptr, font.dictValue());
  }
  // The category dictionaries are resolved once here; a later lookup has only the single entry
  // left to resolve.
  resourcesDict->getResolved("XObject", &xObjects);
  resourcesDict->getResolved("ColorSpace", &colorSpaces);
  resourcesDict->getResolved("Pattern", &patterns);
  resourcesDict->getResolved("Shading", &shadings);
  resourcesDict->getResolved("ExtGState", &extGStates);
  resourcesDict->getResolved("Properties", &properties);
}

// Makes a second scope with the same contents but its own place in the chain. The font set is
// shared through its shared_ptr, so fonts already set up serve both scopes.
GfxResourceScope::GfxResourceScope(const GfxResourceScope &other, GfxResourceScope *nextA)
    : fonts(other.fonts), next(nextA) {
  other.xObjects.copyTo(&xObjects);
  other.colorSpaces.copyTo(&colorSpaces);
  other.patterns.copyTo(&patterns);
  other.shadings.copyTo(&shadings);
  other.extGStates.copyTo(&extGStates);
  other.properties.copyTo(&properties);
}

// The next scope is not freed here; popResourceScope relies on that when it deletes the innermost
// scope and goes on with the one behind it.
GfxResourceScope::~GfxResourceScope() = default;

namespace {

// The first scope whose dictionary in `member` holds `name` with a non-null value, resolved
// (or raw) into out; false, with a null object, when none does.
bool lookupInScopes(GfxResourceScope *scope, PdfObject GfxResourceScope::*member,
                    const char *name, bool raw, PdfObject *out) {
  for (; scope; scope = scope->next) {
    const PdfObject &dict = scope->*member;
    if (dict.isDict()) {
      // A null entry does not hide one of the same name further out. The two modes differ for a
      // reference to a null object: the raw lookup stops at the reference, while the resolved one
      // sees null and goes on.
      if (raw ? !dict.dictGetRaw(name, out)->isNull() : !dict.dictGetResolved(name, out)->isNull()) {
        return true;
      }
    }
  }
  out->initNull();
  return false;
}

} // namespace

// The new scope becomes the innermost and points to the former one. Each push needs its own
// popResourceScope.
void GfxInterpreter::pushResourceScope(PdfDict *resourcesDict) {
  resources = new GfxResourceScope(xref, resourcesDict, resources);
}

// Keeps one scope per form object, keyed by object number and generation, so that a form drawn
// repeatedly does not have its resources read again. On a later call with the same reference
// resourcesDict is not looked at; the contents come from the first call.
void GfxInterpreter::pushFormResourceScope(const PdfObject *formRef, PdfDict *resourcesDict) {
  if (!formRef || !formRef->isRef()) {
    pushResourceScope(resourcesDict);
    return;
  }
  const std::pair<int, int> key(formRef->refNumber(), formRef->refGeneration());
  auto found = formScopes.find(key);
  if (found == formScopes.end()) {
    // A full cache only costs speed: the form gets an ordinary scope, built afresh each time.
    if (static_cast<int>(formScopes.size()) >= kMaxFormScopes) {
      pushResourceScope(resourcesDict);
      return;
    }
    // The kept scope has no next, because it is only a pattern to copy from and never stands in
    // the chain itself.
    found = formScopes
                .emplace(key, std::unique_ptr<GfxResourceScope>(
                                  new GfxResourceScope(xref, resourcesDict, nullptr)))
                .first;
  }
  // The chain gets a copy because popResourceScope deletes what it removes, and because a form met
  // again inside itself needs a second scope with another next.
  resources = new GfxResourceScope(*found->second, resources);
}

// Requires a scope to be present. The next pointer is read before the delete that would take it
// away.
void GfxInterpreter::popResourceScope() {
  GfxResourceScope *next = resources->next;
  delete resources;
  resources = next;
}

// Searches from the innermost scope outward. The caller gets a plain pointer to a font that
// belongs to the scope's font set, so it must not delete it or use it after that set is gone.
GfxFont *GfxInterpreter::lookupFont(const char *name) {
  bool named = false;
  for (GfxResourceScope *scope = resources; scope; scope = scope->next) {
    if (scope->fonts) {
      if (GfxFont *font = scope->fonts->findByTag(name)) {
        return font;
      }
      // Remembers that some scope does list the tag although it gave no font. The search still
      // goes on outward, but the substitute below is then not asked for.
      named = named || scope->fonts->hasTag(name);
    }
  }
  // A tag whose font failed stays unknown.
  if (!named && xref) {
    if (GfxFont *font = GfxFontCache::of(xref)->missingResourceFont(xref, name)) {
      return font;
    }
  }
  reportError(-1, "Unknown font tag '%s'", name);
  return nullptr;
}

bool GfxInterpreter::lookupXObject(const char *name, PdfObject *out) {
  if (lookupInScopes(resources, &GfxResourceScope::xObjects, name, false, out)) {
    return true;
  }
  reportError(-1, "XObject '%s' is unknown", name);
  return false;
}

// Gives the entry as stored, so that a caller can see the reference by which the XObject is known.
bool GfxInterpreter::lookupXObjectRaw(const char *name, PdfObject *out) {
  if (lookupInScopes(resources, &GfxResourceScope::xObjects, name, true, out)) {
    return true;
  }
  reportError(-1, "XObject '%s' is unknown", name);
  return false;
}

// Unlike the lookups that report an unknown name, this one is silent: the caller finds a null
// object in out and decides what that means.
void GfxInterpreter::lookupColorSpace(const char *name, PdfObject *out) {
  lookupInScopes(resources, &GfxResourceScope::colorSpaces, name, false, out);
}

void GfxInterpreter::lookupProperties(const char *name, PdfObject *out) {
  PdfObject entry;
  if (!lookupInScopes(resources, &GfxResourceScope::properties, name, true, &entry) ||
      !entry.isRef()) {
    // Handles both a property list written directly in the dictionary, which has no reference to
    // key it by, and a name that was not found, where entry is null.
    entry.copyTo(out);
    return;
  }
  // Pages name one property list (an optional-content group) in sequence after sequence:
  // each object is read once.
  const std::pair<int, int> key(entry.refNumber(), entry.refGeneration());
  auto found = propertyLists.find(key);
  if (found != propertyLists.end()) {
    found->second.copyTo(out);
    return;
  }
  entry.resolve(xref, out);
  // When the cache is full the result is still returned, only not kept. A target that resolved to
  // null is kept like any other.
  if (static_cast<int>(propertyLists.size()) < kMaxPropertyLists) {
    out->copyTo(&propertyLists[key]);
  }
}

GfxPattern *GfxInterpreter::lookupPattern(const char *name) {
  // The entry is looked up as stored, so that a tiling pattern knows its object.
  for (GfxResourceScope *scope = resources; scope; scope = scope->next) {
    PdfObject raw, obj;
    if (!scope->patterns.isDict() || scope->patterns.dictGetRaw(name, &raw)->isNull()) {
      continue;
    }
    const std::pair<int, int> ref = raw.isRef() ? std::make_pair(raw.refNumber(),
                                                                 raw.refGeneration())
                                                : std::make_pair(-1, 0);
    // Within a cell the pattern may be the one running, whose stream a copy would share.
    const bool keep = raw.isRef() && !(state && state->inTilingCell);
    const auto kept = keep ? tilingPatterns.find(ref) : tilingPatterns.end();
    if (kept != tilingPatterns.end()) {
      // The caller gets its own pattern, since a graphics state deletes its patterns when they are
      // replaced; the kept one stays here.
      return kept->second->clone();
    }
    // A reference whose target is null counts as no entry, and the next scope out is tried.
    if (raw.resolve(xref, &obj)->isNull()) {
      continue;
    }
    GfxPattern *pattern = GfxPattern::fromObject(&obj, GfxShadingCache::of(xref));
    // Only type 1 is a GfxTilingPattern, which makes the cast below valid. The test for null comes
    // first because an object may yield no pattern.
    if (pattern && pattern->patternType == 1 && raw.isRef()) {
      GfxTilingPattern *tiling = static_cast<GfxTilingPattern *>(pattern);
      tiling->objectNumber = ref.first;
      tiling->objectGeneration = ref.second;
      if (keep && tilingPatterns.size() < static_cast<std::size_t>(kMaxTilingPatterns)) {
        // The clone goes into the cache and the original to the caller, so neither depends on how
        // long the other lives.
        tilingPatterns[ref].reset(tiling->clone());
      }
    }
    // The first scope with a non-null entry decides. If no pattern could be made from it, null is
    // returned without a look at outer scopes.
    return pattern;
  }
  reportError(-1, "Unknown pattern '%s'", name);
  return nullptr;
}

std::shared_ptr<GfxShading> GfxInterpreter::sharedShading(const char *name) {
  // The entry is looked up as stored, so that the cache can key it by its reference.
  GfxShadingCache *cache = GfxShadingCache::of(xref);
  for (GfxResourceScope *scope = resources; scope; scope = scope->next) {
    PdfObject raw, value;
    if (!scope->shadings.isDict() || scope->shadings.dictGetRaw(name, &raw)->isNull()) {
      continue;
    }
    // A kept shading is not read again: reading a stream's object alone sets up its filters.
    if (std::shared_ptr<GfxShading> kept = cache->find(raw)) {
      return kept;
    }
    if (!raw.resolve(xref, &value)->isNull()) {
      // The cache receives both forms: the stored entry, by which it can be found again, and the
      // resolved object to build from.
      return cache->shading(raw, &value);
    }
  }
  reportError(-1, "Unknown shading '%s'", name);
  return nullptr;
}

bool GfxInterpreter::lookupExtGState(const char *name, PdfObject *out) {
  if (lookupInScopes(resources, &GfxResourceScope::extGStates, name, false, out)) {
    return true;
  }
  reportError(-1, "ExtGState '%s' is unknown", name);
  return false;
}

//------------------------------------------------------------------------
// Construction and teardown

void GfxInterpreter::initCommon(XrefTable *xrefA, OutputDev *deviceA, PdfDict *resourcesDict,
                                GfxAbortCheck abortCheckA, void *abortCheckDataA) {
  xref = xrefA;
  printCommands = globalConfig && globalConfig->printCommands();
  // The number of exceptions already in flight is noted so that the destructor can recognise a new
  // one. If the interpreter is created during another unwinding the count starts at 1, and an
  // ordinary end still shows 1, not an abandoned page.
  exceptionsAtStart = std::uncaught_exceptions();
  // state and resources must be null before anything can fail, as releaseAbandoned tests both;
  // pushResourceScope also links the new scope to the current value of resources.
  state = nullptr;
  resources = nullptr;
  pushResourceScope(resourcesDict);
  device = deviceA;
  operatorCount = 0;
  fontChanged = false;
  pendingClip = 0;
  ignoreUndefined = 0;
  formDepth = 0;
  nestingLimitHit = false;
  parser = nullptr;
  abortCheck = abortCheckA;
  abortCheckData = abortCheckDataA;
  saveDepth = 0;
  runBaseDepth = 0;
  refusedSaves = 0;
}

GfxInterpreter::GfxInterpreter(XrefTable *xrefA, OutputDev *deviceA, int pageNumber,
                               PdfDict *resourcesDict, double hDpi, double vDpi,
                               const PageRect *box, const PageRect *cropBox, int rotation,
                               GfxAbortCheck abortCheckA, void *abortCheckDataA, int bandTop,
                               int bandRows) {
  subPage = false;
  initCommon(xrefA, deviceA, resourcesDict, abortCheckA, abortCheckDataA);
  // The destructor does not run for an object whose constructor throws, so the state and the
  // scopes are freed here by hand.
  try {
    state = new GfxGraphicsState(hDpi, vDpi, box, rotation, device->isTopDown());
    // The band is applied before the device sees the state, so the page is opened with the band's
    // height and the base matrix includes the shift. With bandRows of 0 the whole page is drawn.
    if (bandRows > 0) {
      state->keepDeviceRows(bandTop, bandRows);
    }
    device->openPage(pageNumber, state);
    device->setBaseMatrix(state->ctm);
    device->syncAllState(state);
    for (int i = 0; i < 6; ++i) {
      baseMatrix[i] = state->ctm[i];
    }
    // The crop box is clipped last, when the device has been opened and given the state its clip
    // applies to.
    if (cropBox) {
      clipToBox(cropBox);
    }
  } catch (...) {
    releaseAbandoned();
    throw;
  }
}

GfxInterpreter::GfxInterpreter(XrefTable *xrefA, OutputDev *deviceA, PdfDict *resourcesDict,
                               const PageRect *box, const PageRect *cropBox,
                               GfxAbortCheck abortCheckA, void *abortCheckDataA) {
  subPage = true;
  initCommon(xrefA, deviceA, resourcesDict, abortCheckA, abortCheckDataA);
  try {
    // At 72 dpi one unit of user space is one device unit, with y upward and no rotation. The
    // device is not told of a new page here, and the destructor in turn does not close one when
    // subPage is set.
    state = new GfxGraphicsState(72, 72, box, 0, false);
    for (int i = 0; i < 6; ++i) {
      baseMatrix[i] = state->ctm[i];
    }
    if (cropBox) {
      clipToBox(cropBox);
    }
  } catch (...) {
    releaseAbandoned();
    throw;
  }
}

// May throw, unlike an ordinary destructor, because closing the page can do real work that runs
// out of memory.
GfxInterpreter::~GfxInterpreter() noexcept(false) {
  if (std::uncaught_exceptions() > exceptionsAtStart) {
    // A failed allocation unwinds through the run: the page is abandoned, and the device, which
    // goes with it, is not told (its page end would do a page's work while memory is short).
    releaseAbandoned();
    return;
  }
  try {
    // Saved states are unwound with the device informed of each, so that it closes the page in the
    // outermost state.
    while (state->hasSaved()) {
      state = state->restoreSaved();
      device->onRestoreState(state);
    }
    if (!subPage) {
      // The page's end, where the text device lays the page out, may run out of memory too.
      device->closePage();
    }
  } catch (...) {
    releaseAbandoned();
    throw;
  }
  // Scopes go only after the page is closed, so their fonts still exist while the device finishes
  // its work.
  while (resources) {
    popResourceScope();
  }
  delete state;
}

// Frees everything without a word to the device. The chain is unwound through restoreSaved because
// a state and its saved one share the path, which is handed back and so deleted once. The state
// may still be null if its constructor threw.
void GfxInterpreter::releaseAbandoned() {
  while (state && state->hasSaved()) {
    state = state->restoreSaved();
  }
  while (resources) {
    popResourceScope();
  }
  delete state;
  state = nullptr;
}

// Expects an empty current path and takes the box in user space. The state's clip box and the
// device's clip are both set from the same path, which is then dropped so that the content starts
// without one.
void GfxInterpreter::clipToBox(const PageRect *box) {
  state->moveTo(box->x1, box->y1);
  state->lineTo(box->x2, box->y1);
  state->lineTo(box->x2, box->y2);
  state->lineTo(box->x1, box->y2);
  state->closePath();
  state->narrowClipToPath();
  device->clipPath(state);
  state->resetPath();
}

//------------------------------------------------------------------------
// Running content

int GfxInterpreter::raisedOperatorCount(int count, long long units, int weight) {
  if (count >= kFlushInterval) {
    return kFlushInterval;
  }
  if (units <= 0 || weight <= 0) {
    return count;
  }
  long long room = kFlushInterval - count;
  // Dividing first keeps units * weight from overflowing for a huge count. With 100 left to the
  // interval and a weight of 30 the limit is 100 / 30 + 1 = 4: 4 units return the interval at
  // once, while 3 go on and add 90.
  if (units >= room / weight + 1) {
    return kFlushInterval;
  }
  long long raised = count + units * weight;
  return raised > kFlushInterval ? kFlushInterval : static_cast<int>(raised);
}

int GfxInterpreter::currentPosition() {
  return parser ? parser->position() : -1;
}

void GfxInterpreter::runContentStream(PdfObject *contents, bool topLevel) {
  // Every element is checked before any content runs, so an array with one element that is no
  // stream draws nothing at all.
  if (contents->isArray()) {
    for (int i = 0; i < contents->arrayCount(); ++i) {
      PdfObject item;
      if (!contents->arrayGetResolved(i, &item)->isStream()) {
        reportError(-1, "Weird page contents");
        return;
      }
    }
  } else if (!contents->isStream()) {
    reportError(-1, "Weird page contents");
    return;
  }

  // A run may start inside an operator of another run, so the fields that describe a run are set
  // aside here and put back at the end.
  PdfParser *outerParser = parser;
  int outerBaseDepth = runBaseDepth;
  int outerRefusedSaves = refusedSaves;
  const int outerMarkedContent = openMarkedContent;
  // Levels up to this depth belong to the caller. For a run started at depth 3, "q q Q" ends at
  // depth 4 and one level is popped afterwards, while a lone "Q" at depth 3 is ignored by
  // opRestore.
  runBaseDepth = saveDepth;
  refusedSaves = 0;
  openMarkedContent = 0;
  {
    // The run's parser, freed however the run ends.
    const std::unique_ptr<PdfParser> run =
        std::make_unique<PdfParser>(xref, std::make_unique<PdfLexer>(xref, contents));
    parser = run.get();
    interpretLoop(topLevel);
  }
  // The inner parser is gone by now; currentPosition would otherwise ask a freed object.
  parser = outerParser;
  // Marked content stays within its run: what the run left open ends here, while the fonts
  // of the run's resources are still there.
  while (openMarkedContent > 0) {
    --openMarkedContent;
    device->endMarkedContent(state);
  }
  openMarkedContent = outerMarkedContent;
  // States the run left saved are restored here, so the caller gets back the state it ran
  // the content in (and never one whose font belonged to a scope popped since).
  while (saveDepth > runBaseDepth) {
    // Each pop lowers saveDepth by one, so the loop ends exactly at the caller's depth and the
    // device hears of each restore.
    popGraphicsState();
  }
  runBaseDepth = outerBaseDepth;
  refusedSaves = outerRefusedSaves;
}

void GfxInterpreter::interpretLoop(bool topLevel) {
  PdfObject args[kMaxOperands];
  int numArgs = 0;
  operatorCount = 0;
  int lastAbortCheck = 0;

  PdfObject obj;
  parser->readObject(&obj);
  for (;;) {
    if (obj.isEof()) {
      if (numArgs > 0) {
        reportError(currentPosition(), "Leftover args in content stream");
        if (printCommands) {
          printf("%d leftovers:", numArgs);
          printOperands(args, numArgs);
        }
        for (int i = 0; i < numArgs; ++i) {
          args[i].release();
        }
      }
      break;
    }

    if (obj.isCmd()) {
      if (printCommands) {
        printf("%s", obj.cmdValue());
        printOperands(args, numArgs);
      }
      // Operands are passed by pointer and stay the loop's. They are released afterwards even when
      // the operator was refused, so that they cannot count towards the next one.
      execute(obj.cmdValue(), args, numArgs);
      // Released only now because execute still reads the name that belongs to this object.
      obj.release();
      for (int i = 0; i < numArgs; ++i) {
        args[i].release();
      }
      numArgs = 0;

      // Text and images raise the count by more than one.
      if (++operatorCount >= kFlushInterval) {
        device->flushOutput();
        operatorCount = 0;
        lastAbortCheck = 0;
      }
      // Asks after more than 10 counted units: starting from 0, at a count of 11 and next at 22 if
      // each operator counts one.
      if (abortCheck && operatorCount - lastAbortCheck > 10) {
        if (abortCheck(abortCheckData)) {
          // Leaves only this loop. runContentStream still closes marked content and restores the
          // saved states, and an enclosing run makes its own check.
          break;
        }
        lastAbortCheck = operatorCount;
      }
    } else if (numArgs < kMaxOperands) {
      args[numArgs++] = std::move(obj);
    } else {
      // Here the latest operands are lost, since the array is full; execute, by contrast, drops
      // the earliest when an operator has more than it takes.
      reportError(currentPosition(), "Too many args in content stream");
      if (printCommands) {
        printf("throwing away arg: ");
        obj.writeTo(stdout);
        printf("\n");
        fflush(stdout);
      }
      obj.release();
    }

    parser->readObject(&obj);
    // Must run between the reading and the execution of an operator, so that capturePaint is
    // already set when the handler starts. For "re f" it is 0 while "re" runs, and becomes 1 once
    // "f" has been read.
    lookAhead(obj);
  }

  // A nested run leaves the flush to the runs around it.
  if (topLevel && operatorCount > 0) {
    device->flushOutput();
  }
}

void GfxInterpreter::printOperands(PdfObject *args, int numArgs) {
  for (int i = 0; i < numArgs; ++i) {
    printf(" ");
    args[i].writeTo(stdout);
  }
  printf("\n");
  fflush(stdout);
}

void GfxInterpreter::lookAhead(const PdfObject &obj) {
  // Operands and the end of the content clear the flag as well. The name before "sh" clears it,
  // and "sh" itself then sets it.
  if (!obj.isCmd()) {
    state->capturePaint = 0;
    return;
  }
  const char *name = obj.cmdValue();
  if (globalConfig && isNamed(name, kPathConstruction, 6)) {
    // The last construction operator decides: "re" followed by "l" leaves the flag at 0. "h" is
    // not in the list and so does not change it.
    globalConfig->lastPathWasRect = strcmp(name, "re") == 0;
  }
  if (isNamed(name, kPainting, 10)) {
    state->capturePaint = 1;
  } else {
    state->capturePaint = 0;
    if (strcmp(name, "n") == 0 && globalConfig) {
      globalConfig->lastPathWasRect = 0;
    }
  }
}

// Bisection by strcmp finds an entry only if the table is in that same order: "T*" before "TD",
// capitals before small letters. An entry out of place may be reported as unknown although it is
// in the table.
const GfxInterpreter::Operator *GfxInterpreter::findOperator(const char *name) {
  int lo = 0;
  int hi = operatorTableSize - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int cmp = strcmp(name, operatorTable[mid].name);
    if (cmp == 0) {
      return &operatorTable[mid];
    }
    if (cmp < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

bool GfxInterpreter::operandMatches(const PdfObject &arg, OperandCheck check) {
  switch (check) {
  case kCheckBool:
    return arg.isBool();
  case kCheckInt:
    return arg.isInt();
  case kCheckNumber:
    return arg.isNumber();
  case kCheckString:
    return arg.isString();
  case kCheckName:
    return arg.isName();
  case kCheckArray:
    return arg.isArray();
  case kCheckNameOrDict:
    return arg.isName() || arg.isDict();
  case kCheckNumberOrName:
    return arg.isNumber() || arg.isName();
  case kCheckNone:
    break;
  }
  return false;
}

void GfxInterpreter::execute(const char *name, PdfObject *args, int numArgs) {
  const Operator *op = findOperator(name);
  if (!op) {
    // Between BX and EX an unknown operator is skipped silently; elsewhere it is skipped with an
    // error.
    if (ignoreUndefined == 0) {
      reportError(currentPosition(), "Unknown operator '%s'", name);
    }
    return;
  }
  PdfObject *used = args;
  int count = numArgs;
  // A count of 0 or more is the exact number of operands; a negative one is an upper limit. "SCN"
  // with -5 takes 0 to 5 operands and is refused with 6.
  if (op->operandCount >= 0) {
    if (numArgs < op->operandCount) {
      reportError(currentPosition(), "Too few (%d) args to '%s' operator", numArgs, name);
      return;
    }
    // Surplus operands: the earliest ones are dropped.
    used = args + (numArgs - op->operandCount);
    count = op->operandCount;
  } else if (numArgs > -op->operandCount) {
    reportError(currentPosition(), "Too many (%d) args to '%s' operator", numArgs, name);
    return;
  }
  // One wrong type refuses the whole operator, so handlers can read their operands without testing
  // the kinds again. The index reported counts from 0 after surplus operands are dropped.
  for (int i = 0; i < count; ++i) {
    if (!operandMatches(used[i], op->checks[i])) {
      reportError(currentPosition(), "Arg #%d to '%s' operator is wrong type (%s)", i, name,
                  used[i].kindName());
      return;
    }
  }
  (this->*op->handler)(used, count);
}

//------------------------------------------------------------------------
// Saving and restoring, BX ... EX

void GfxInterpreter::pushGraphicsState() {
  // The device is told while the old state is still current; the copy then takes its place with
  // the old state saved behind it.
  device->onSaveState(state);
  state = state->saveCopy();
  ++saveDepth;
}

void GfxInterpreter::popGraphicsState() {
  // Asked before the restore, which deletes the current state. With nothing saved the depth stays
  // as it is and restoreSaved returns the same state.
  if (state->hasSaved()) {
    --saveDepth;
  }
  state = state->restoreSaved();
  // The device gets the state now in force, which also carries on the path and current point of
  // the deleted one.
  device->onRestoreState(state);
}

void GfxInterpreter::opSave(PdfObject *, int) {
  if (saveDepth >= kMaxSaveDepth) {
    // The level is refused, and so is its "Q", so that the levels below stay paired.
    reportError(currentPosition(), "Graphics states nested too deeply");
    ++refusedSaves;
    return;
  }
  pushGraphicsState();
}

void GfxInterpreter::opRestore(PdfObject *, int) {
  // Refused levels are the innermost, so the next "Q" operators belong to them. After two refused
  // "q" the first two "Q" only count down, and the third restores a state.
  if (refusedSaves > 0) {
    --refusedSaves;
    return;
  }
  // A "Q" without a "q" of this run would restore a state of the caller: ignored.
  if (saveDepth > runBaseDepth) {
    popGraphicsState();
  }
}

void GfxInterpreter::opBeginIgnoreUndef(PdfObject *, int) {
  // A counter instead of a flag, so that an inner EX does not end an outer BX section.
  ++ignoreUndefined;
}

void GfxInterpreter::opEndIgnoreUndef(PdfObject *, int) {
  // A surplus EX must not take the count below 0, or the next BX would only bring it back to 0 and
  // errors would be reported inside its section.
  if (ignoreUndefined > 0) {
    --ignoreUndefined;
  }
}
