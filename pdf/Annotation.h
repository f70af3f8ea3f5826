// Annotations drawn through their appearance streams after a page's contents (form fields and
// any other annotation with a normal appearance; hidden ones, flag 2, never).
#ifndef QUENDRA_PDF_ANNOTATION_H
#define QUENDRA_PDF_ANNOTATION_H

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
  // Draws the appearance into the annotation rectangle; anything but a stream draws nothing.
  // Defined with the interpreter, in gfx/PageRender.cpp.
  void draw(GfxInterpreter *interpreter);
  // Builds an appearance for a text field from its "DA" and "V" entries (not used when the
  // annotation is read).
  void generateTextFieldAppearance(PdfDict *acroForm, PdfDict *field);

  // The chosen appearance: a reference, or the generated stream.
  const PdfObject &appearanceObject() const { return appearance; }
  const ByteString *generatedContentBytes() const { return generatedContent; }
  double xMin, yMin, xMax, yMax;

private:
  XrefTable *xref;
  PdfObject appearance;
  ByteString *generatedContent;
  bool okFlag;
};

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
