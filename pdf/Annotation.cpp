#include "pdf/Annotation.h"

#include <charconv>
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

// Size of a text field's font when its appearance string gives none.
const double kDefaultFieldFontSize = 10;

bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

// Appends a number in the two formats appearance content uses: %.2f, or %g when fixed is
// false; locale-free.
void appendNumber(ByteString *s, double v, bool fixed) {
  char buf[64];
  std::to_chars_result r = fixed ? std::to_chars(buf, buf + sizeof(buf), v,
                                                 std::chars_format::fixed, 2)
                                 : std::to_chars(buf, buf + sizeof(buf), v,
                                                 std::chars_format::general, 6);
  s->appendBytes(buf, r.ec == std::errc() ? static_cast<int>(r.ptr - buf) : 0);
}

// Appends one line of a field value as a literal string with its showing operator.
void appendShownLine(ByteString *content, const char *line, int n) {
  content->appendChar('(');
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '(' || c == ')' || c == '\\') {
      content->appendChar('\\');
      content->appendChar(static_cast<char>(c));
    } else if (c < 0x20) {
      char esc[4] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                     static_cast<char>('0' + (c & 7))};
      content->appendBytes(esc, 4);
    } else {
      content->appendChar(static_cast<char>(c));
    }
  }
  content->appendCString(") Tj\n");
}

// The first "DR" dictionary of the field and its "Parent" chain, into out.
bool findFieldResources(PdfDict *field, PdfObject *out) {
  return lookupFieldEntry(field, "DR", out)->isDict() || (out->initNull(), false);
}

} // namespace

PdfObject *lookupFieldEntry(PdfDict *field, const char *key, PdfObject *out) {
  PdfObject current;
  current.shareDict(field);
  std::unordered_set<const PdfDict *> seen;
  // Each fetch of a reference builds a new dictionary: the walk is bounded by its length too.
  while (current.isDict() && seen.insert(current.dictValue()).second &&
         static_cast<int>(seen.size()) <= kMaxFieldDepth) {
    if (!current.dictGetResolved(key, out)->isNull()) {
      return out;
    }
    PdfObject parent;
    current.dictGetResolved("Parent", &parent);
    current = std::move(parent);
  }
  return out->initNull();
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
  PdfObject need;
  const bool needAppearances =
      acroForm && acroForm->getResolved("NeedAppearances", &need)->isBool() && need.boolValue();
  if (!needAppearances) {
    PdfObject stream;
    if (okFlag && appearance.resolve(xref, &stream)->isStream()) {
      return;
    }
    PdfObject value;
    lookupFieldEntry(annotation, "V", &value);
    const bool hasValue = (value.isString() && value.stringValue()->length() > 0) ||
                          (value.isArray() && value.arrayCount() > 0);
    if (!hasValue) {
      return;
    }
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

void FormAnnotation::generateTextFieldAppearance(PdfDict *acroForm, PdfDict *field) {
  PdfObject daObj;
  if (!field->getResolved("DA", &daObj)->isString()) {
    return;
  }
  const ByteString *da = daObj.stringValue();
  ByteString *appearanceString = da->clone();
  double fontSize = kDefaultFieldFontSize;

  // The size is the token before the last "Tf".
  int tf = -1;
  for (int i = da->length() - 2; i >= 0; --i) {
    if (da->charAt(i) == 'T' && da->charAt(i + 1) == 'f') {
      tf = i;
      break;
    }
  }
  if (tf >= 0) {
    int end = tf;
    while (end > 0 && isWhite(da->charAt(end - 1))) {
      --end;
    }
    int start = end;
    while (start > 0 && !isWhite(da->charAt(start - 1))) {
      --start;
    }
    if (start > 0 && start < end) {
      double size = 0;
      std::from_chars_result r =
          std::from_chars(da->chars() + start, da->chars() + end, size, std::chars_format::fixed);
      if (r.ec == std::errc()) {
        fontSize = size;
      }
      if (fontSize == 0) {
        fontSize = 0.67 * (yMax - yMin);
        ByteString *const replacement = new ByteString(da->chars(), start);
        delete appearanceString;
        appearanceString = replacement;
        appendNumber(appearanceString, fontSize, true);
        appearanceString->appendBytes(da->chars() + end, da->length() - end);
      }
    }
  }

  ByteString *content = new ByteString("/Tx BMC\nq BT\n");
  content->appendString(appearanceString);
  content->appendChar('\n');
  delete appearanceString;
  PdfObject value;
  if (field->getResolved("V", &value)->isString()) {
    content->appendCString("1 0 0 1 ");
    appendNumber(content, 2.0, true);
    content->appendChar(' ');
    appendNumber(content, yMax - yMin - fontSize, true);
    content->appendCString(" Tm\n");
    appendNumber(content, fontSize, false);
    content->appendCString(" TL\n");
    const ByteString *v = value.stringValue();
    const char *p = v->chars();
    int n = v->length();
    int lineStart = 0;
    bool first = true;
    for (int i = 0; i <= n; ++i) {
      if (i < n && p[i] != '\r' && p[i] != '\n') {
        continue;
      }
      if (!first) {
        content->appendCString("T*\n");
      }
      first = false;
      appendShownLine(content, p + lineStart, i - lineStart);
      if (i < n && p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') {
        ++i;
      }
      lineStart = i + 1;
      if (i + 1 >= n) {
        break;
      }
    }
  }
  content->appendCString("ET Q\nEMC\n");

  PdfObject resources;
  const bool found = findFieldResources(field, &resources) ||
                     (acroForm && acroForm->getResolved("DR", &resources)->isDict());
  useGeneratedAppearance(content, xMax - xMin, yMax - yMin, found ? &resources : nullptr);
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
