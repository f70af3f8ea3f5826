// XObjects, images, inline images, forms, annotation appearances and marked content.
#include "gfx/GfxInterpreter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/ErrorReport.h"
#include "gfx/Function.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxPixelColorMap.h"
#include "gfx/OutputDev.h"
#include "pdf/InlineImageStream.h"
#include "pdf/Memory.h"
#include "pdf/PdfParser.h"
#include "pdf/Stream.h"

namespace {

// Colour-key entries a "Mask" array may give: a pair per colour component.
const int kMaxMaskColors = 2 * kGfxMaxColorComponents;

// An image dictionary entry, resolved; the abbreviation when the full key is absent.
PdfObject *lookupImageEntry(PdfDict *dict, const char *key, const char *abbreviation,
                            PdfObject *out) {
  dict->getResolved(key, out);
  // Null alone brings in the abbreviation: a full key that holds the wrong kind of object hides
  // it, and the caller then judges that object. Handing back `out` lets a caller chain its kind
  // test to the lookup.
  if (out->isNull() && abbreviation) {
    dict->getResolved(abbreviation, out);
  }
  return out;
}

// A positive integer entry; false when absent, of another kind or not positive.
bool readDimension(PdfDict *dict, const char *key, const char *abbreviation, int *value) {
  PdfObject obj;
  // `value` is written on success alone, so after a false answer the caller's variable may still
  // be uninitialised.
  if (!lookupImageEntry(dict, key, abbreviation, &obj)->isInt() || obj.intValue() <= 0) {
    return false;
  }
  *value = obj.intValue();
  return true;
}

// The inversion a stencil mask's "Decode" asks for: absent none, an array whose first element
// is the integer 1 inverted; false for anything else.
bool readMaskInversion(PdfDict *dict, bool *invert) {
  PdfObject decode;
  lookupImageEntry(dict, "Decode", "D", &decode);
  if (decode.isNull()) {
    *invert = false;
    return true;
  }
  if (!decode.isArray()) {
    return false;
  }
  PdfObject first;
  decode.arrayGetResolved(0, &first);
  *invert = first.isInt() && first.intValue() == 1;
  return true;
}

// The stream an inline image's device reads: the top of its decoder chain (owned), counting
// the decoded bytes read, so that the image can be read to its end after the device.
class InlineImageReader : public FilterStream {
public:
  explicit InlineImageReader(Stream *chain) : FilterStream(chain) {}
  // Freeing the top decoder frees the whole chain, the embedded stream at its bottom included, so
  // a pointer to that stream is good only while this reader lives.
  ~InlineImageReader() override { delete source; }

  StreamKind streamKind() override { return source->streamKind(); }
  void rewind() override {
    source->rewind();
    bytesRead = 0;
  }
  int readByte() override {
    int c = source->readByte();
    // The end of the data is not counted, and neither is a peek, so the count is the number of
    // bytes consumed since the last rewind.
    if (c >= 0) {
      ++bytesRead;
    }
    return c;
  }
  int peekByte() override { return source->peekByte(); }
  ByteString *psFilterText(int psLevel, const char *indent) override {
    return source->psFilterText(psLevel, indent);
  }
  bool isBinaryData(bool last = true) override { return source->isBinaryData(last); }
  void imageParams(int *bitsPerComponent, StreamColorMode *colorMode) override {
    source->imageParams(bitsPerComponent, colorMode);
  }

  long long bytesRead = 0;
};

// Prints one marked-content line when commands are printed.
void printMarkedContent(const char *label, PdfObject *args, int numArgs) {
  // The label is itself the printf format and must hold exactly one %s, for the tag's name.
  printf(label, args[0].nameValue());
  if (numArgs == 2) {
    args[1].writeTo(stdout);
  }
  printf("\n");
  fflush(stdout);
}

} // namespace

//------------------------------------------------------------------------
// Nesting

bool GfxInterpreter::enterNestedContent() {
  // After one refusal everything nested is refused until the depth is back at zero. Levels still
  // running finish their own content but open nothing more; otherwise a form that draws itself
  // twice would double its runs at each level, and the error would be reported for each of them.
  if (nestingLimitHit) {
    return false;
  }
  if (formDepth >= kMaxNestingDepth) {
    reportError(currentPosition(), "Content nested too deeply");
    nestingLimitHit = true;
    return false;
  }
  ++formDepth;
  return true;
}

void GfxInterpreter::leaveNestedContent() {
  // Balances one successful enterNestedContent(). A caller that was refused must not come here, or
  // the depth would fall below the levels really open.
  if (--formDepth == 0) {
    nestingLimitHit = false;
  }
}

void GfxInterpreter::setNestingDepth(int depth) {
  // Content started at depth d has kMaxNestingDepth - d levels left. With d above zero, balanced
  // leaves return to d and not to zero, so a limit once hit stays in force until the depth is set
  // again.
  formDepth = depth < 0 ? 0 : depth;
  nestingLimitHit = false;
}

//------------------------------------------------------------------------
// XObjects

void GfxInterpreter::opXObject(PdfObject *args, int) {
  const char *name = args[0].nameValue();
  PdfObject obj;
  if (!lookupXObject(name, &obj)) {
    return;
  }
  if (!obj.isStream()) {
    reportError(currentPosition(), "XObject '%s' is wrong type", name);
    return;
  }
  PdfObject subtype;
  obj.streamDict()->getResolved("Subtype", &subtype);
  if (subtype.isNameEqual("Image")) {
    // Images are dropped for a device that wants text alone, but forms below are run for every
    // device, since their content may show text.
    if (device->wantsNonText()) {
      PdfObject ref;
      // The unresolved entry is fetched as well, because the resolved stream no longer tells which
      // object it came from.
      lookupXObjectRaw(name, &ref);
      paintImageXObject(&ref, obj.streamValue(), obj.streamDict(), false);
    }
  } else if (subtype.isNameEqual("Form")) {
    PdfObject ref;
    lookupXObjectRaw(name, &ref);
    paintFormXObject(&obj, &ref);
  } else if (subtype.isNameEqual("PS")) {
    PdfObject level1;
    obj.streamDict()->getResolved("Level1", &level1);
    device->passPostScript(obj.streamValue(), level1.isStream() ? level1.streamValue() : nullptr);
  } else if (subtype.isName()) {
    reportError(currentPosition(), "Unknown XObject subtype '%s'", subtype.nameValue());
  } else {
    reportError(currentPosition(), "XObject subtype is missing or wrong type");
  }
}

//------------------------------------------------------------------------
// Images

void GfxInterpreter::paintImageXObject(PdfObject *ref, Stream *stream, PdfDict *dict,
                                       bool inlineImage, long long *dataBytes) {
  long long pixels = 0;
  long long size = -1;
  bool painted = paintImage(ref, stream, dict, inlineImage, &pixels, &size);
  // The size goes out before the failure test: an inline image that could not be painted still has
  // data in the content that must be passed over. It stays -1 when paintImage() gave up before it
  // could work it out.
  if (dataBytes) {
    *dataBytes = size;
  }
  if (!painted) {
    reportError(currentPosition(), "Bad image parameters");
    return;
  }
  // A painted image weighs on the operator count by its pixels, capped at 1000: 10 x 20 hands on
  // 200, 500 x 500 hands on 1000.
  operatorCount = raisedOperatorCount(operatorCount, pixels > 1000 ? 1000 : pixels, 1);
}

// Works out the image's parameters, then paints it as a stencil or as a colour image. `pixels` and
// `dataBytes` are set as soon as they are known, so they can hold values even when the answer is
// false.
bool GfxInterpreter::paintImage(PdfObject *ref, Stream *stream, PdfDict *dict, bool inlineImage,
                                long long *pixels, long long *dataBytes) {
  int streamBits = 0;
  StreamColorMode streamMode = kStreamColorNone;
  stream->imageParams(&streamBits, &streamMode);

  int width, height;
  if (!readDimension(dict, "Width", "W", &width) || !readDimension(dict, "Height", "H", &height)) {
    return false;
  }
  PdfObject maskFlag;
  lookupImageEntry(dict, "ImageMask", "IM", &maskFlag);
  if (!maskFlag.isNull() && !maskFlag.isBool()) {
    return false;
  }
  const bool isMask = maskFlag.isBool() && maskFlag.boolValue();
  int bits = streamBits;
  // A depth known to the decoder wins over the dictionary, which is then not read for it. Without
  // either, a mask is taken as 1 bit and a colour image is refused.
  if (bits == 0) {
    PdfObject bitsObj;
    lookupImageEntry(dict, "BitsPerComponent", "BPC", &bitsObj);
    if (bitsObj.isInt()) {
      bits = bitsObj.intValue();
    } else if (isMask && bitsObj.isNull()) {
      bits = 1;
    } else {
      return false;
    }
  }
  *pixels = static_cast<long long>(width) * height;

  if (isMask) {
    bool invert;
    if (bits != 1) {
      return false;
    }
    *dataBytes = imageDataBytes(height, width);
    // The data size is set before this test, so that an inline mask with an unusable "Decode" is
    // still read to its end.
    if (!readMaskInversion(dict, &invert)) {
      return false;
    }
    // The order of the tests matters: beginPatternStencil() is reached only for a pattern fill,
    // and once it answers true it must be matched by endPatternStencil(). When it declines, the
    // mask is painted by the plain call below.
    if (state->fillPattern && state->fillSpace &&
        state->fillSpace->kind() == kColorSpacePattern &&
        device->beginPatternStencil(state, ref, stream, width, height, invert, inlineImage)) {
      // The pattern over the image's unit square, seen through the mask.
      const double square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      patternFillQuad(square);
      device->endPatternStencil(state);
    } else {
      device->paintStencilMask(state, ref, stream, width, height, invert, inlineImage);
    }
    return true;
  }

  // The row size needs the component count, which the map alone knows. When no map can be made the
  // size stays -1, and opBeginImage() then reads no data through the decoders.
  const std::unique_ptr<GfxPixelColorMap> colorMap(makeImageColorMap(dict, bits, streamMode));
  if (!colorMap) {
    return false;
  }
  // At most 32 components of 16 bits: the bits of a row stay far inside 64 bits.
  *dataBytes = imageDataBytes(
      height, static_cast<long long>(width) * colorMap->componentCount * colorMap->bitsPerComponent);
  return paintColorImage(ref, stream, dict, inlineImage, width, height, colorMap.get());
}

// Builds the map from sample values to colours for an image or its soft mask. The caller owns the
// result; null means that the colour space or the map could not be made.
GfxPixelColorMap *GfxInterpreter::makeImageColorMap(PdfDict *dict, int bits,
                                                    int streamColorMode) {
  PdfObject spaceObj;
  lookupImageEntry(dict, "ColorSpace", "CS", &spaceObj);
  if (spaceObj.isName()) {
    PdfObject entry;
    // A name may stand for a colour space in the resources. When nothing is found there, the name
    // itself goes on to fromObject().
    lookupColorSpace(spaceObj.nameValue(), &entry);
    if (!entry.isNull()) {
      spaceObj = std::move(entry);
    }
  }
  GfxColorSpace *space = nullptr;
  if (spaceObj.isNull()) {
    // Without a "ColorSpace" entry the decoder's own colour mode decides; when it has none to
    // tell, the image is refused.
    switch (streamColorMode) {
    case kStreamColorGray:
      space = new GfxDeviceGrayColorSpace();
      break;
    case kStreamColorRgb:
      space = new GfxDeviceRGBColorSpace();
      break;
    case kStreamColorCmyk:
      space = new GfxDeviceCMYKColorSpace();
      break;
    default:
      return nullptr;
    }
  } else {
    space = GfxColorSpace::fromObject(&spaceObj);
  }
  if (!space) {
    return nullptr;
  }
  std::unique_ptr<GfxColorSpace> held(space);
  PdfObject decode;
  lookupImageEntry(dict, "Decode", "D", &decode);
  // The map takes the space once it is allocated (and frees it when its constructor throws).
  std::unique_ptr<GfxPixelColorMap> colorMap(new GfxPixelColorMap(bits, &decode, held.release()));
  if (!colorMap->isOk()) {
    return nullptr;
  }
  return colorMap.release();
}

// Picks one of four ways to paint: soft mask, colour key, stencil mask or no mask. The first that
// applies wins, so an image with a usable "SMask" never has its "Mask" looked at.
bool GfxInterpreter::paintColorImage(PdfObject *ref, Stream *stream, PdfDict *dict,
                                     bool inlineImage, int width, int height,
                                     GfxPixelColorMap *colorMap) {
  PdfObject smask;
  dict->getResolved("SMask", &smask);
  // An "SMask" that is no stream is passed over, not refused, and "Mask" is tried next.
  if (smask.isStream()) {
    if (inlineImage) {
      return false;
    }
    PdfDict *maskDict = smask.streamDict();
    int maskWidth, maskHeight;
    if (!readDimension(maskDict, "Width", "W", &maskWidth) ||
        !readDimension(maskDict, "Height", "H", &maskHeight)) {
      return false;
    }
    int maskBits = 0;
    StreamColorMode maskMode = kStreamColorNone;
    smask.streamValue()->imageParams(&maskBits, &maskMode);
    if (maskBits == 0) {
      PdfObject bitsObj;
      if (!lookupImageEntry(maskDict, "BitsPerComponent", "BPC", &bitsObj)->isInt()) {
        return false;
      }
      maskBits = bitsObj.intValue();
    }
    GfxPixelColorMap *maskMap = makeImageColorMap(maskDict, maskBits, maskMode);
    if (!maskMap) {
      return false;
    }
    if (maskMap->colorSpace->kind() != kColorSpaceDeviceGray) {
      delete maskMap;
      return false;
    }
    // The mask's map is lent to the device for this one call and freed right after it.
    device->paintSoftMaskedImage(state, ref, stream, width, height, colorMap,
                                 smask.streamValue(), maskWidth, maskHeight, maskMap);
    delete maskMap;
    return true;
  }

  PdfObject mask;
  dict->getResolved("Mask", &mask);
  if (mask.isArray()) {
    // A colour key: a minimum and a maximum per colour component.
    int count = mask.arrayCount();
    // An RGB image needs exactly 6 entries, a gray one 2. The second test keeps the loop below
    // inside the fixed array.
    if (count != 2 * colorMap->componentCount || count > kMaxMaskColors) {
      return false;
    }
    int maskColors[kMaxMaskColors];
    for (int i = 0; i < count; ++i) {
      PdfObject item;
      if (!mask.arrayGetResolved(i, &item)->isInt()) {
        return false;
      }
      maskColors[i] = item.intValue();
    }
    device->paintImage(state, ref, stream, width, height, colorMap, maskColors, inlineImage);
    return true;
  }
  if (mask.isStream()) {
    if (inlineImage) {
      return false;
    }
    PdfDict *maskDict = mask.streamDict();
    int maskWidth, maskHeight;
    if (!readDimension(maskDict, "Width", "W", &maskWidth) ||
        !readDimension(maskDict, "Height", "H", &maskHeight)) {
      return false;
    }
    PdfObject maskFlag;
    bool invert;
    // `invert` is set by the last of these tests, so it holds a value only when all of them
    // passed.
    if (!lookupImageEntry(maskDict, "ImageMask", "IM", &maskFlag)->isBool() ||
        !maskFlag.boolValue() || !readMaskInversion(maskDict, &invert)) {
      return false;
    }
    device->paintMaskedImage(state, ref, stream, width, height, colorMap, mask.streamValue(),
                             maskWidth, maskHeight, invert);
    return true;
  }
  device->paintImage(state, ref, stream, width, height, colorMap, nullptr, inlineImage);
  return true;
}

//------------------------------------------------------------------------
// Inline images

void GfxInterpreter::opBeginImage(PdfObject *, int) {
  PdfObject dict;
  InlineImageStream *embedded = nullptr;
  Stream *chain = readInlineImage(&dict, &embedded);
  if (!chain) {
    return;
  }
  // The decoders own their sources, the embedded stream included; the reader owns the chain.
  InlineImageReader reader(chain);
  long long dataBytes = -1;
  paintImageXObject(nullptr, &reader, dict.dictValue(), true, &dataBytes);
  // Whatever the device read, the image is decoded up to the size its dictionary gives (a
  // decoder may not tell the end of its data from what follows), so that every device leaves
  // the content at the same place: right after the data the decoders used.
  if (dataBytes > 0) {
    // When nothing has rewound the data yet, for instance because the parameters were bad,
    // decoding has to be started here. Otherwise the loop goes on from where the device stopped:
    // of a 16 x 2 mask's 4 bytes, with 3 already read, it takes one.
    if (!embedded->wasRewound()) {
      reader.rewind();
    }
    while (reader.bytesRead < dataBytes && reader.readByte() >= 0) {
    }
  }
  // Done for failed images too, and before `reader` goes out of scope, which frees both `embedded`
  // and `chain`.
  embedded->skipToEnd(chain);
}

// Reads the key and value pairs up to "ID" and returns the top of the decoder chain over the data
// that follows. The caller owns the chain, while `embedded` points to a part of it. On null,
// `dict` has been released and `embedded` is untouched.
Stream *GfxInterpreter::readInlineImage(PdfObject *dict, InlineImageStream **embedded) {
  dict->becomeDict(xref);
  PdfObject obj;
  parser->readObject(&obj);
  while (!obj.isCmdEqual("ID") && !obj.isEof()) {
    // Only the bad object is dropped, and the next one is tried as a key: in "5 /W 10 ID" the 5 is
    // reported and W is still read.
    if (!obj.isName()) {
      reportError(currentPosition(), "Inline image dictionary key must be a name object");
      parser->readObject(&obj);
      continue;
    }
    // The name is copied because `obj` is reused for the next key. The dictionary takes the copy
    // when the pair is added; if the value is unusable, the holder frees it.
    std::unique_ptr<char, MemFreeDeleter> key(memDupString(obj.nameValue()));
    PdfObject value;
    parser->readObject(&value);
    // The value is moved into `obj` so that the test after the loop can tell the two cases apart:
    // end of file abandons the image, an error merely ends the dictionary with the pairs read so
    // far.
    if (value.isEof() || value.isError()) {
      obj = std::move(value);
      break;
    }
    dict->dictAdd(key.release(), &value);
    parser->readObject(&obj);
  }
  if (obj.isEof()) {
    reportError(currentPosition(), "End of file in inline image");
    dict->release();
    return nullptr;
  }
  // After "ID" (or an unusable value) the data starts at the content's current position.
  Stream *source = parser->currentStream();
  if (!source) {
    dict->release();
    return nullptr;
  }
  PdfObject streamDict;
  dict->copyTo(&streamDict);
  std::unique_ptr<InlineImageStream> data(
      new InlineImageStream(parser->lexerForInlineData(), source, &streamDict));
  Stream *chain = data->applyFilters(dict);
  *embedded = data.release(); // the chain's
  return chain;
}

void GfxInterpreter::opImageData(PdfObject *, int) {
  // The "ID" of an inline image is consumed by readInlineImage(), so this one stands outside any
  // image.
  reportError(currentPosition(), "Internal: got 'ID' operator");
}

void GfxInterpreter::opEndImage(PdfObject *, int) {
  reportError(currentPosition(), "Internal: got 'EI' operator");
}

//------------------------------------------------------------------------
// Forms and annotation appearances

void GfxInterpreter::paintFormXObject(PdfObject *form, const PdfObject *formRef) {
  if (!enterNestedContent()) {
    return;
  }
  PdfDict *dict = form->streamDict();
  PdfObject formType;
  dict->getResolved("FormType", &formType);
  // An odd type is reported, but the form is painted all the same.
  if (!formType.isNull() && !(formType.isInt() && formType.intValue() == 1)) {
    reportError(currentPosition(), "Unknown form type");
  }
  double box[4];
  if (!readFormBox(dict, box)) {
    reportError(currentPosition(), "Bad form bounding box");
    // The level was entered above, so this early way out has to leave it as well.
    leaveNestedContent();
    return;
  }
  double matrix[6];
  readFormMatrix(dict, matrix);
  PdfObject resourcesObj;
  dict->getResolved("Resources", &resourcesObj);
  PdfDict *resourcesDict = resourcesObj.isDict() ? resourcesObj.dictValue() : nullptr;
  // A transparency group is composed on its own and then laid on the page in the blend mode,
  // soft mask and opacity in force: nothing it paints shows as painted alone, whatever opacity
  // and blend mode its content then sets (the content's states inherit the mark).
  const int outerBlended = state->inBlendedGroup;
  if (state->mixing().own() && isTransparencyGroup(dict)) {
    state->inBlendedGroup = 1;
  }
  bool isolated = false;
  // openGroups lists the groups being composed, so a form met again within its own group is run as
  // plain content below. A group without a reference cannot be recognised and is not listed.
  if (composesGroup(dict, resourcesDict, &isolated) && !groupOpen(formRef)) {
    const bool named = formRef && formRef->isRef();
    if (named) {
      openGroups.emplace_back(formRef->refNumber(), formRef->refGeneration());
    }
    const bool drawn =
        runFormLevel(form, resourcesDict, matrix, box, formRef, kGroupPainted, isolated);
    if (named) {
      openGroups.pop_back();
    }
    // By now runFormLevel() has popped the form's state, so the finished group is laid down with
    // the opacity, blend mode and clip of the content that drew the form.
    if (drawn) {
      device->paintTransparencyGroup(state);
    }
  } else {
    runFormLevel(form, resourcesDict, matrix, box, formRef);
  }
  // The mark was set on the outer state before runFormLevel() pushed its own, so popping does not
  // undo it and it has to be put back by hand.
  state->inBlendedGroup = outerBlended;
  leaveNestedContent();
}

bool GfxInterpreter::readFormBox(PdfDict *dict, double *box) {
  PdfObject bbox;
  dict->getResolved("BBox", &bbox);
  if (!bbox.isArray() || bbox.arrayCount() != 4) {
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    PdfObject item;
    if (!bbox.arrayGetResolved(i, &item)->isNumber()) {
      return false;
    }
    // Corners stay in the order given: as a clip rectangle, [100 50 0 0] covers the same area as
    // [0 0 100 50].
    box[i] = item.numberValue();
  }
  return true;
}

void GfxInterpreter::readFormMatrix(PdfDict *dict, double *matrix) {
  static const double kIdentity[6] = {1, 0, 0, 1, 0, 0};
  PdfObject obj;
  dict->getResolved("Matrix", &obj);
  bool ok = obj.isArray() && obj.arrayCount() == 6;
  for (int i = 0; ok && i < 6; ++i) {
    PdfObject item;
    ok = obj.arrayGetResolved(i, &item)->isNumber();
    matrix[i] = ok ? item.numberValue() : 0;
  }
  // One bad element discards the whole matrix, so a form is never placed by a half-read one.
  if (!ok) {
    for (int i = 0; i < 6; ++i) {
      matrix[i] = kIdentity[i];
    }
  }
}

// Runs a stream as a form without a transparency group, for callers that bring their own matrix,
// such as annotation appearances and tiling cells.
void GfxInterpreter::runForm(PdfObject *stream, PdfDict *resourcesDict, const double *matrix,
                             const double *box) {
  if (!enterNestedContent()) {
    return;
  }
  runFormLevel(stream, resourcesDict, matrix, box);
  leaveNestedContent();
}

// Runs a form's content in its own resource scope and graphics state, optionally as a transparency
// group. The caller has already entered the nesting level. True means a group was composed, and
// painting it is left to the caller.
bool GfxInterpreter::runFormLevel(PdfObject *stream, PdfDict *resourcesDict, const double *matrix,
                                  const double *box, const PdfObject *formRef, int groupUse,
                                  bool isolated, const GfxRgbValue *backdrop) {
  pushFormResourceScope(formRef, resourcesDict);
  pushGraphicsState();
  state->resetPath();
  PdfParser *outerParser = parser;

  state->multiplyCtm(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
  device->onCtmChanged(state, matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
  // Patterns are placed through baseMatrix, so inside the form it must be the form's own space. It
  // is copied after the form matrix has gone into the CTM: with a CTM scaling by 2 and a form
  // moved by 10, x lands at 2x + 20.
  double outerBase[6];
  for (int i = 0; i < 6; ++i) {
    outerBase[i] = baseMatrix[i];
    baseMatrix[i] = state->ctm[i];
  }

  // The box is in form space, so it is clipped to after the matrix is applied, and before the
  // group starts so that the group is confined too. The path is then emptied, or the box would
  // join the form's first path.
  state->moveTo(box[0], box[1]);
  state->lineTo(box[2], box[1]);
  state->lineTo(box[2], box[3]);
  state->lineTo(box[0], box[3]);
  state->closePath();
  state->narrowClipToPath();
  device->clipPath(state);
  state->resetPath();

  const bool grouped =
      groupUse >= 0 && device->beginTransparencyGroup(state, isolated, groupUse, backdrop);
  // The outer opacity is applied when the finished group is painted. Left in force inside as well,
  // an opacity of 0.5 would count twice and give 0.25.
  if (grouped) {
    resetGroupTransparency();
  }
  // A soft mask's group is never page content: one the device cannot compose is not drawn.
  if (grouped || groupUse != kGroupSoftMask) {
    runContentStream(stream, false);
  }
  if (grouped) {
    device->endTransparencyGroup(state);
  }

  for (int i = 0; i < 6; ++i) {
    baseMatrix[i] = outerBase[i];
  }
  parser = outerParser;
  popGraphicsState();
  popResourceScope();
  return grouped;
}

// Scales and moves the appearance so that its form box, seen through the form matrix, fills the
// annotation's box, then runs it as a form.
void GfxInterpreter::drawAnnotationAppearance(PdfObject *appearance, double xMin, double yMin,
                                              double xMax, double yMax) {
  if (!appearance->isStream()) {
    return;
  }
  PdfDict *dict = appearance->streamDict();
  PdfObject bbox;
  dict->getResolved("BBox", &bbox);
  double b[4] = {0, 0, 0, 0};
  if (!bbox.isArray()) {
    reportError(currentPosition(), "Bad form bounding box");
    return;
  }
  // More lenient than readFormBox(): an element that is not a number counts as 0.
  for (int i = 0; i < 4; ++i) {
    PdfObject item;
    bbox.arrayGetResolved(i, &item);
    b[i] = item.isNumber() ? item.numberValue() : 0;
  }
  double m[6];
  readFormMatrix(dict, m);

  // The form box in user space, through the form matrix.
  double fx0 = b[0] * m[0] + b[1] * m[2] + m[4];
  double fy0 = b[0] * m[1] + b[1] * m[3] + m[5];
  double fx1 = b[2] * m[0] + b[3] * m[2] + m[4];
  double fy1 = b[2] * m[1] + b[3] * m[3] + m[5];

  // The annotation box: default user space through the base matrix to the device, and back
  // through the inverse of the current CTM.
  const double *c = state->ctm;
  double det = c[0] * c[3] - c[1] * c[2];
  double inv[6] = {0, 0, 0, 0, 0, 0};
  // With a CTM that cannot be inverted the inverse stays all zeros. Both annotation corners then
  // land on 0, and a form box with any size is scaled to nothing.
  if (det != 0) {
    det = 1 / det;
    inv[0] = c[3] * det;
    inv[1] = -c[1] * det;
    inv[2] = -c[2] * det;
    inv[3] = c[0] * det;
    inv[4] = (c[2] * c[5] - c[3] * c[4]) * det;
    inv[5] = (c[1] * c[4] - c[0] * c[5]) * det;
  }
  auto toUser = [&](double x, double y, double *ux, double *uy) {
    double dx = baseMatrix[0] * x + baseMatrix[2] * y + baseMatrix[4];
    double dy = baseMatrix[1] * x + baseMatrix[3] * y + baseMatrix[5];
    *ux = inv[0] * dx + inv[2] * dy + inv[4];
    *uy = inv[1] * dx + inv[3] * dy + inv[5];
  };
  double ax0, ay0, ax1, ay1;
  toUser(xMin, yMin, &ax0, &ay0);
  toUser(xMax, yMax, &ax1, &ay1);

  auto order = [](double *lo, double *hi) {
    if (*lo > *hi) {
      double t = *lo;
      *lo = *hi;
      *hi = t;
    }
  };
  // Sorted corners keep the scales from turning negative, which would mirror the appearance, and
  // make fx0 and ax0 the low corners that the move below relies on.
  order(&fx0, &fx1);
  order(&fy0, &fy1);
  order(&ax0, &ax1);
  order(&ay0, &ay1);

  double formWidth = fx1 - fx0, formHeight = fy1 - fy0;
  // A form box without width or height cannot be stretched that way: it is moved but keeps its
  // scale.
  double sx = formWidth == 0 ? 1 : (ax1 - ax0) / formWidth;
  double sy = formHeight == 0 ? 1 : (ay1 - ay0) / formHeight;
  // Elements 0, 2 and 4 make up x, the others y. For a form box of 0 to 50 under the identity and
  // an annotation from 100 to 200, sx is 2 and m[4] becomes 100, so 50 lands on 200.
  m[0] *= sx;
  m[2] *= sx;
  m[4] = (m[4] - fx0) * sx + ax0;
  m[1] *= sy;
  m[3] *= sy;
  m[5] = (m[5] - fy0) * sy + ay0;

  PdfObject resourcesObj;
  dict->getResolved("Resources", &resourcesObj);
  // The box goes in unscaled, since runFormLevel() applies the matrix before it clips to the box.
  runForm(appearance, resourcesObj.isDict() ? resourcesObj.dictValue() : nullptr, m, b);
}

//------------------------------------------------------------------------
// Marked content

void GfxInterpreter::opBeginMarkedContent(PdfObject *args, int numArgs) {
  if (printCommands) {
    printMarkedContent("  marked content: %s ", args, numArgs);
  }
  // Leaving before the count is raised keeps the pair in step: the matching "EMC" finds nothing
  // open and does not call the device either.
  if (!device->wantsMarkedContent()) {
    return;
  }
  // The property list of "BDC": given inline, or named from the "Properties" resources.
  PdfObject named;
  PdfDict *properties = nullptr;
  if (numArgs == 2 && args[1].isDict()) {
    properties = args[1].dictValue();
  } else if (numArgs == 2 && args[1].isName()) {
    lookupProperties(args[1].nameValue(), &named);
    properties = named.isDict() ? named.dictValue() : nullptr;
  }
  ++openMarkedContent;
  // The properties belong to the operand or to `named`, so they are good for the length of this
  // call. A tag that is no name is passed as null.
  device->beginMarkedContent(
      state, numArgs >= 1 && args[0].isName() ? args[0].nameValue() : nullptr, properties);
}

void GfxInterpreter::opEndMarkedContent(PdfObject *, int) {
  // An "EMC" without its "BMC" or "BDC" in this run ends nothing.
  if (openMarkedContent > 0) {
    --openMarkedContent;
    device->endMarkedContent(state);
  }
}

void GfxInterpreter::opMarkPoint(PdfObject *args, int numArgs) {
  if (printCommands) {
    printMarkedContent("  mark point: %s ", args, numArgs);
  }
}
