#include "pdf/Annotation.h"

#include <cstring>
#include <unordered_set>

#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/Memory.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

namespace {

// Annotations added to a list at a time.
const int kAnnotationListGrowth = 16;

// The "Hidden" bit of an annotation's flags.
const int kHiddenFlag = 2;

// Parent fields followed at most when a field entry is looked up.
const int kMaxFieldDepth = 256;

} // namespace

void walkFieldChain(PdfDict *field, const std::function<bool(const PdfObject &)> &visit) {
  PdfObject current;
  current.shareDict(field);
  std::unordered_set<const PdfDict *> seen;
  // Each fetch of a reference builds a new dictionary: the walk is bounded by its length too.
  while (current.isDict() && seen.insert(current.dictValue()).second &&
         static_cast<int>(seen.size()) <= kMaxFieldDepth) {
    if (!visit(current)) {
      return;
    }
    PdfObject parent;
    current.dictGetResolved("Parent", &parent);
    current = std::move(parent);
  }
}

PdfObject *lookupFieldEntry(PdfDict *field, const char *key, PdfObject *out) {
  out->initNull();
  walkFieldChain(field, [&](const PdfObject &level) {
    return level.dictGetResolved(key, out)->isNull();
  });
  return out;
}

FormAnnotation::FormAnnotation(XrefTable *xrefA, PdfDict *acroForm, PdfDict *annotation)
    : xMin(0), yMin(0), xMax(1), yMax(1), xref(xrefA), generatedContent(nullptr), okFlag(false) {
  appearance.initNull();
  PdfObject rect;
  if (annotation->getResolved("Rect", &rect)->isArray() && rect.arrayCount() == 4) {
    double v[4];
    for (int i = 0; i < 4; ++i) {
      PdfObject item;
      rect.arrayGetResolved(i, &item);
      // An element that is not a number counts as 0.
      v[i] = item.isNumber() ? item.numberValue() : 0;
    }
    xMin = v[0] < v[2] ? v[0] : v[2];
    xMax = v[0] < v[2] ? v[2] : v[0];
    yMin = v[1] < v[3] ? v[1] : v[3];
    yMax = v[1] < v[3] ? v[3] : v[1];
  }

  // A hidden annotation is never drawn, whatever its other flags.
  PdfObject flags;
  if (annotation->getResolved("F", &flags)->isInt() && (flags.intValue() & kHiddenFlag)) {
    return;
  }
  chooseAppearance(annotation);
  okFlag = !appearance.isNull();

  // Text and choice fields whose appearance would not show their value get one drawn.
  PdfObject subtype, type;
  if (!annotation->getResolved("Subtype", &subtype)->isNameEqual("Widget") ||
      !(lookupFieldEntry(annotation, "FT", &type)->isNameEqual("Tx") ||
        type.isNameEqual("Ch"))) {
    return;
  }
  PdfObject stream, value, need;
  const bool ownAppearance = okFlag && appearance.resolve(xref, &stream)->isStream();
  lookupFieldEntry(annotation, "V", &value);
  const bool hasValue = (value.isString() && value.stringValue()->length() > 0) ||
                        (value.isArray() && value.arrayCount() > 0);
  const bool needAppearances =
      acroForm && acroForm->getResolved("NeedAppearances", &need)->isBool() && need.boolValue();
  // A field without a value keeps what its own appearance draws (a box, a frame, the options
  // of a list); without one, the form's wish for new appearances draws its background and
  // border.
  if (ownAppearance ? !(hasValue && needAppearances) : !(hasValue || needAppearances)) {
    return;
  }
  drawField.shareDict(annotation);
  okFlag = true;
}

void FormAnnotation::chooseAppearance(PdfDict *annotation) {
  PdfObject ap;
  if (!annotation->getResolved("AP", &ap)->isDict()) {
    return;
  }
  PdfObject state;
  annotation->getResolved("AS", &state);
  if (state.isName()) {
    PdfObject normal;
    if (!ap.dictGetResolved("N", &normal)->isDict()) {
      return;
    }
    PdfObject chosen;
    if (normal.dictGetRaw(state.nameValue(), &chosen)->isRef() ||
        normal.dictGetRaw("Off", &chosen)->isRef()) {
      appearance = std::move(chosen);
    }
  } else {
    PdfObject normal;
    if (ap.dictGetRaw("N", &normal)->isRef()) {
      appearance = std::move(normal);
    }
  }
}

FormAnnotation::~FormAnnotation() {
  appearance.release();
  delete generatedContent;
}

void FormAnnotation::useGeneratedAppearance(ByteString *content, double width, double height,
                                            PdfObject *resources) {
  PdfObject dict;
  dict.becomeDict(xref);
  PdfObject item;
  item.initName(memDupString("Form"));
  dict.dictAdd(memDupString("Subtype"), &item);
  item.becomeArray(xref);
  const double box[4] = {0, 0, width, height};
  for (double b : box) {
    PdfObject number;
    number.initReal(b);
    item.arrayAdd(&number);
  }
  dict.dictAdd(memDupString("BBox"), &item);
  if (resources) {
    dict.dictAdd(memDupString("Resources"), resources);
  }
  PdfObject length;
  length.initInt(content->length());
  dict.dictAdd(memDupString("Length"), &length);
  delete generatedContent;
  generatedContent = content;
  Stream *stream = new MemStream(generatedContent->chars(), 0,
                                 static_cast<unsigned int>(generatedContent->length()), &dict);
  appearance.becomeStream(stream);
  okFlag = true;
}

AnnotationList::AnnotationList(XrefTable *xref, DocCatalog *catalog, const PdfObject *annots)
    : annotations(nullptr), annotationCount(0), capacity(0) {
  if (!annots->isArray()) {
    return;
  }
  PdfObject acroForm;
  if (catalog) {
    catalog->acroForm().copyTo(&acroForm);
  }
  PdfDict *acroFormDict = acroForm.isDict() ? acroForm.dictValue() : nullptr;
  for (int i = 0; i < annots->arrayCount(); ++i) {
    PdfObject item;
    if (!annots->arrayGetResolved(i, &item)->isDict()) {
      continue;
    }
    FormAnnotation *annotation = new FormAnnotation(xref, acroFormDict, item.dictValue());
    if (!annotation->ok()) {
      delete annotation;
      continue;
    }
    if (annotationCount == capacity) {
      capacity += kAnnotationListGrowth;
      annotations = static_cast<FormAnnotation **>(
          memReallocArray(annotations, capacity, sizeof(FormAnnotation *)));
    }
    annotations[annotationCount++] = annotation;
  }
}

AnnotationList::~AnnotationList() {
  for (int i = 0; i < annotationCount; ++i) {
    delete annotations[i];
  }
  memFree(annotations);
}
