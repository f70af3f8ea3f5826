#include "pdf/PdfPage.h"

#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxInterpreter.h"
#include "gfx/OutputDev.h"
#include "pdf/Annotation.h"
#include "pdf/ErrorReport.h"
#include "pdf/GlobalConfig.h"
#include "pdf/Link.h"
#include "pdf/XrefTable.h"

#include <cstdio>

#include <algorithm>
#include <climits>

namespace {

// Reads a 4-number array into `box` (normalised so that x1 <= x2, y1 <= y2);
// anything else leaves `box` as it was.
bool readBox(PdfDict *dict, const char *key, PageRect *box) {
  PdfObject arr;
  dict->getResolved(key, &arr);
  if (!arr.isArray() || arr.arrayCount() != 4) return false;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    PdfObject item;
    arr.arrayGetResolved(i, &item);
    if (!item.isNumber()) return false;
    v[i] = item.numberValue();
  }
  box->x1 = std::min(v[0], v[2]);
  box->y1 = std::min(v[1], v[3]);
  box->x2 = std::max(v[0], v[2]);
  box->y2 = std::max(v[1], v[3]);
  return true;
}

} // namespace

PageAttributes::PageAttributes(const PageAttributes *parent, PdfDict *node) {
  if (parent) {
    media = parent->media;
    crop = parent->crop;
    hasCrop = parent->hasCrop;
    rotation = parent->rotation;
    parent->resources.copyTo(&resources);
  } else {
    media = {0, 0, 612, 792};
    crop = {0, 0, 0, 0};
    hasCrop = false;
    rotation = 0;
    resources.initNull();
  }

  readBox(node, "MediaBox", &media);
  if (readBox(node, "CropBox", &crop)) hasCrop = true;
  if (!hasCrop) crop = media;

  bleed = trim = art = crop;
  readBox(node, "BleedBox", &bleed);
  readBox(node, "TrimBox", &trim);
  readBox(node, "ArtBox", &art);

  PdfObject rot;
  node->getResolved("Rotate", &rot);
  if (rot.isInt()) rotation = rot.intValue();
  rotation %= 360;
  if (rotation < 0) rotation += 360;

  node->getResolved("LastModified", &lastModified);
  node->getResolved("BoxColorInfo", &boxColorInfo);
  node->getResolved("Group", &group);
  node->getResolved("Metadata", &metadata);
  node->getResolved("PieceInfo", &pieceInfo);
  node->getResolved("SeparationInfo", &separationInfo);

  PdfObject res;
  node->getResolved("Resources", &res);
  if (res.isDict()) res.copyTo(&resources);
}

PdfPage::PdfPage(XrefTable *xrefA, int numberA, PdfDict *pageDict, PageAttributes *attributesA)
    : xref(xrefA), number(numberA), attrs(attributesA), okFlag(true) {
  pageDict->getRaw("Annots", &annotations);
  if (!annotations.isNull() && !annotations.isArray() && !annotations.isRef()) {
    reportError(-1, "Page annotations object (page %d) is wrong type (%s)", number,
                annotations.kindName());
    annotations.initNull();
    contents.initNull();
    okFlag = false;
    return;
  }
  pageDict->getRaw("Contents", &contents);
  if (!contents.isNull() && !contents.isArray() && !contents.isRef()) {
    reportError(-1, "Page contents object (page %d) is wrong type (%s)", number,
                contents.kindName());
    contents.initNull();
    okFlag = false;
  }
}

PdfPage::~PdfPage() {
  delete attrs;
}

PdfObject *PdfPage::annotationsResolved(PdfObject *dst) const {
  return annotations.resolve(xref, dst);
}

PdfObject *PdfPage::contentsResolved(PdfObject *dst) const {
  return contents.resolve(xref, dst);
}

int PdfPage::combinedRotation(int rotation) const {
  long long r = static_cast<long long>(attrs->rotate()) + rotation;
  if (r >= 360) {
    r -= 360;
  } else if (r < 0) {
    r += 360;
  }
  return r < INT_MIN ? INT_MIN : r > INT_MAX ? INT_MAX : static_cast<int>(r);
}

void PdfPage::render(OutputDev *device, double hDpi, double vDpi, int rotation, bool useMediaBox,
                     bool crop, PageLinkList *links, DocCatalog *catalog, GfxAbortCheck abortCheck,
                     void *abortCheckData) {
  renderSlice(device, hDpi, vDpi, rotation, useMediaBox, crop, -1, -1, -1, -1, links, catalog,
              abortCheck, abortCheckData);
}

void PdfPage::renderSlice(OutputDev *device, double hDpi, double vDpi, int rotation,
                          bool useMediaBox, bool crop, int sliceX, int sliceY, int sliceW,
                          int sliceH, PageLinkList *links, DocCatalog *catalog,
                          GfxAbortCheck abortCheck, void *abortCheckData) {
  rotation = combinedRotation(rotation);

  PageRect box;
  if (sliceW >= 0 && sliceH >= 0) {
    const PageRect &base = useMediaBox ? mediaBox() : cropBox();
    const double kx = 72.0 / hDpi, ky = 72.0 / vDpi;
    const double sx = sliceX, sy = sliceY, sw = sliceW, sh = sliceH;
    const bool topDown = device->isTopDown();
    if (rotation == 90) {
      if (topDown) {
        box.x1 = base.x1 + ky * sy;
        box.x2 = base.x1 + ky * (sy + sh);
      } else {
        box.x1 = base.x2 - ky * (sy + sh);
        box.x2 = base.x2 - ky * sy;
      }
      box.y1 = base.y1 + kx * sx;
      box.y2 = base.y1 + kx * (sx + sw);
    } else if (rotation == 180) {
      box.x1 = base.x2 - kx * (sx + sw);
      box.x2 = base.x2 - kx * sx;
      if (topDown) {
        box.y1 = base.y1 + ky * sy;
        box.y2 = base.y1 + ky * (sy + sh);
      } else {
        box.y1 = base.y2 - ky * (sy + sh);
        box.y2 = base.y2 - ky * sy;
      }
    } else if (rotation == 270) {
      if (topDown) {
        box.x1 = base.x2 - ky * (sy + sh);
        box.x2 = base.x2 - ky * sy;
      } else {
        box.x1 = base.x1 + ky * sy;
        box.x2 = base.x1 + ky * (sy + sh);
      }
      box.y1 = base.y2 - kx * (sx + sw);
      box.y2 = base.y2 - kx * sx;
    } else {
      box.x1 = base.x1 + kx * sx;
      box.x2 = base.x1 + kx * (sx + sw);
      if (topDown) {
        box.y1 = base.y2 - ky * (sy + sh);
        box.y2 = base.y2 - ky * sy;
      } else {
        box.y1 = base.y1 + ky * sy;
        box.y2 = base.y1 + ky * (sy + sh);
      }
    }
  } else if (useMediaBox) {
    box = mediaBox();
  } else {
    box = cropBox();
    crop = false;
  }

  if (globalConfig && globalConfig->printCommands()) {
    const PageRect &m = mediaBox();
    const PageRect &c = cropBox();
    printf("***** MediaBox = ll:%g,%g ur:%g,%g\n", m.x1, m.y1, m.x2, m.y2);
    printf("***** CropBox = ll:%g,%g ur:%g,%g\n", c.x1, c.y1, c.x2, c.y2);
    printf("***** Rotate = %d\n", attrs->rotate());
  }

  GfxInterpreter interpreter(xref, device, number, resourceDict(), hDpi, vDpi, &box,
                             crop ? &cropBox() : nullptr, rotation, abortCheck, abortCheckData);

  PdfObject contentsObj;
  if (!contentsResolved(&contentsObj)->isNull()) {
    interpreter.pushGraphicsState();
    interpreter.runContentStream(&contentsObj, true);
    interpreter.popGraphicsState();
  }

  if (links) {
    interpreter.pushGraphicsState();
    for (int i = 0; i < links->count(); ++i) {
      device->paintLinkBorder(links->link(i), catalog);
    }
    interpreter.popGraphicsState();
    device->flushOutput();
  }

  PdfObject annots;
  annotationsResolved(&annots);
  AnnotationList annotationList(xref, catalog, &annots);
  if (annotationList.count() > 0) {
    if (globalConfig && globalConfig->printCommands()) {
      printf("***** Annotations\n");
    }
    for (int i = 0; i < annotationList.count(); ++i) {
      annotationList.annotation(i)->draw(&interpreter);
    }
    device->flushOutput();
  }
}

void PdfPage::baseMatrix(double *m, double hDpi, double vDpi, int rotation, bool topDown) const {
  GfxGraphicsState state(hDpi, vDpi, &mediaBox(), combinedRotation(rotation), topDown);
  for (int i = 0; i < 6; ++i) {
    m[i] = state.ctm[i];
  }
}
