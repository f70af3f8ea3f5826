// XObjects, images, inline images, forms, annotation appearances and marked content.
//
// UNFINISHED: every function in this file is a stub. The operator handlers take their checked
// operands (the dispatch releases them) and paint nothing and report nothing; "BI" only skips
// the inline image (its dictionary up to "ID" and its data up to "EI") so that the run stays in
// step with the content.
#include "gfx/GfxInterpreter.h"

#include "pdf/PdfParser.h"
#include "pdf/Stream.h"

void GfxInterpreter::opXObject(PdfObject *, int) {} // "Do" (stub)

// "BI" (stub): skips the image without painting it.
void GfxInterpreter::opBeginImage(PdfObject *, int) {
  PdfObject obj;
  while (!parser->readObject(&obj)->isEof()) {
    if (obj.isCmdEqual("ID")) {
      Stream *stream = parser->currentStream();
      if (!stream) {
        return;
      }
      int c1 = stream->readByte();
      int c2 = stream->readByte();
      while (!(c1 == 'E' && c2 == 'I') && c2 != -1) {
        c1 = c2;
        c2 = stream->readByte();
      }
      return;
    }
  }
}

void GfxInterpreter::opImageData(PdfObject *, int) {}          // "ID" (stub)
void GfxInterpreter::opEndImage(PdfObject *, int) {}           // "EI" (stub)
void GfxInterpreter::opBeginMarkedContent(PdfObject *, int) {} // "BMC", "BDC" (stub)
void GfxInterpreter::opEndMarkedContent(PdfObject *, int) {}   // "EMC" (stub)
void GfxInterpreter::opMarkPoint(PdfObject *, int) {}          // "MP", "DP" (stub)

// Paints an image XObject or inline image (stub).
void GfxInterpreter::paintImageXObject(PdfObject *, Stream *, bool) {}

// Runs a form XObject within the nesting limit (stub).
void GfxInterpreter::paintFormXObject(PdfObject *) {}

// Runs form content with its resources, matrix and clip box (stub).
void GfxInterpreter::runForm(PdfObject *, PdfDict *, const double *, const double *) {}

// Draws an annotation appearance scaled into its box (stub).
void GfxInterpreter::drawAnnotationAppearance(PdfObject *, double, double, double, double) {}

// Reads an inline image's dictionary and returns the stream over its data (stub).
Stream *GfxInterpreter::readInlineImage() {
  return nullptr;
}
