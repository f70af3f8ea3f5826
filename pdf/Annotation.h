// Annotations drawn through their appearance streams after a page's contents (form fields and
// any other annotation with a normal appearance; hidden ones, flag 2, never). A text or choice
// field's widget whose appearance would not show its value (none usable while the field has a
// value, or any when the form's "NeedAppearances" is true and the field has a value) is kept
// to have one drawn from its field (gfx/FieldAppearance.h); a field without a value keeps its
// own appearance, and one without either has its background and border drawn under
// "NeedAppearances".
#ifndef QUENDRA_PDF_ANNOTATION_H
#define QUENDRA_PDF_ANNOTATION_H

#include <functional>

#include "pdf/PdfObject.h"

class ByteString;
class DocCatalog;
class GfxInterpreter;
class PdfDict;
class XrefTable;

class FormAnnotation {
public:
  // `acroForm` is the catalog's interactive form dictionary, or null.
  FormAnnotation(XrefTable *xref, PdfDict *acroForm, PdfDict *annotation);
  ~FormAnnotation();
  FormAnnotation(const FormAnnotation &) = delete;
  FormAnnotation &operator=(const FormAnnotation &) = delete;

  bool ok() const { return okFlag; }
  // A text or choice field's widget whose appearance is to be drawn from its field: its
  // dictionary, or null.
  PdfDict *fieldToDraw() const { return drawField.isDict() ? drawField.dictValue() : nullptr; }
  // Draws the appearance into the annotation rectangle; anything but a stream draws nothing.
  // Defined with the interpreter, in gfx/PageRender.cpp.
  void draw(GfxInterpreter *interpreter);
  // Builds an appearance for the text or choice field `field` (its entries or its parents')
  // in this annotation's rectangle, `acroForm` (may be null) giving the form's defaults; not
  // used when the annotation is read. Defined with the field appearances, in
  // gfx/FieldAppearance.cpp.
  void generateTextFieldAppearance(PdfDict *acroForm, PdfDict *field);
  // Makes the appearance a form over `content` (taken over) with the box 0 0 `width`
  // `height` and, when given, `resources`.
  void useGeneratedAppearance(ByteString *content, double width, double height,
                              PdfObject *resources);

  // The chosen appearance: a reference, or the generated stream.
  const PdfObject &appearanceObject() const { return appearance; }
  const ByteString *generatedContentBytes() const { return generatedContent; }
  double xMin, yMin, xMax, yMax;

private:
  // The normal appearance "AP" and "AS" choose, into `appearance` (null when none).
  void chooseAppearance(PdfDict *annotation);

  XrefTable *xref;
  PdfObject appearance;
  ByteString *generatedContent;
  PdfObject drawField;
  bool okFlag;
};

// Calls `visit` with a widget or field dictionary and then each of its "Parent" fields, nearest
// first, while it returns true; a chain that loops stops.
void walkFieldChain(PdfDict *field, const std::function<bool(const PdfObject &)> &visit);

// The field entry `key` of a widget or field dictionary, or of the nearest of its "Parent"
// fields that has it (a chain that loops stops), into `out`; null when none has it.
PdfObject *lookupFieldEntry(PdfDict *field, const char *key, PdfObject *out);

class AnnotationList {
public:
  // `annots` is the page's resolved "Annots" object; the catalog gives the "AcroForm".
  AnnotationList(XrefTable *xref, DocCatalog *catalog, const PdfObject *annots);
  ~AnnotationList();
  AnnotationList(const AnnotationList &) = delete;
  AnnotationList &operator=(const AnnotationList &) = delete;

  int count() const { return annotationCount; }
  FormAnnotation *annotation(int i) const { return annotations[i]; }

private:
  FormAnnotation **annotations;
  int annotationCount;
  int capacity;
};

#endif
