// Page rendering: pages, page slices and annotation appearances run through the content
// interpreter, and the links of a rendered page are collected into the device's content model.
// The functions belong to the document layer's classes, which declare them; they are defined
// here, with the interpreter they run.
#include "base/ErrorReport.h"
#include "base/Utf8Codec.h"
#include "fonts/GlobalConfig.h"
#include "gfx/FieldAppearance.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxInterpreter.h"
#include "gfx/OutputDev.h"
#include "pdf/Annotation.h"
#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/Link.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

//------------------------------------------------------------------------
// PdfPage

void PdfPage::render(OutputDev *device, double hDpi, double vDpi, int rotation, bool useMediaBox,
                     bool crop, PageLinkList *links, DocCatalog *catalog, GfxAbortCheck abortCheck,
                     void *abortCheckData) {
  // A negative slice width or height makes renderSlice take the whole page box, so the four -1
  // values mean "no slice".
  renderSlice(device, hDpi, vDpi, rotation, useMediaBox, crop, -1, -1, -1, -1, links, catalog,
              abortCheck, abortCheckData);
}

// Turns a slice given in device pixels into a rectangle in unrotated page space, then renders that
// rectangle as if it were the page box. At 144 dpi with no rotation, sliceX 100 and sliceW 200
// give kx = 0.5 and a box from base.x1 + 50 to base.x1 + 150.
void PdfPage::renderSlice(OutputDev *device, double hDpi, double vDpi, int rotation,
                          bool useMediaBox, bool crop, int sliceX, int sliceY, int sliceW,
                          int sliceH, PageLinkList *links, DocCatalog *catalog,
                          GfxAbortCheck abortCheck, void *abortCheckData) {
  // From here on the value is the combined one; renderInBox expects it that way and does not
  // combine again.
  rotation = combinedRotation(rotation);

  // The crop box as far as it is of use: clipped to the media box, which stands in for one that
  // leaves none of it.
  const PageRect shown = shownBox();
  PageRect box;
  // Both sizes must be non-negative, so a size of 0 still counts as a slice and gives a box
  // without area. Nothing holds the slice inside the base box.
  if (sliceW >= 0 && sliceH >= 0) {
    const PageRect &base = useMediaBox ? mediaBox() : shown;
    // Points per device pixel. At 90 and 270 degrees device x runs along page y, so those branches
    // scale y with kx and x with ky.
    const double kx = 72.0 / hDpi, ky = 72.0 / vDpi;
    const double sx = sliceX, sy = sliceY, sw = sliceW, sh = sliceH;
    const bool topDown = device->isTopDown();
    if (rotation == 90) {
      // At 90 degrees the page's left edge is the top of the device. Rows counted from the top
      // therefore start at base.x1, and rows counted from the bottom start at base.x2 and go down.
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
      // Upside down, device x = 0 lies on the page's right edge, so the slice is measured back
      // from base.x2; the page's bottom edge is now the device's top.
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
      // The mirror of the 90 degree case: the device's top is the page's right edge and its left
      // is the page's top edge, hence the offsets back from x2 and y2.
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
      // Page y grows upward, so a top-down slice is measured from base.y2. On a box 792 high
      // starting at 0, at 72 dpi, sliceY 0 and sliceH 100 give y 692 to 792.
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
    box = shown;
    // The box already is the crop area, so a clip to it would add nothing. The other two branches
    // keep the caller's choice, since their boxes can reach beyond the crop area.
    crop = false;
  }
  renderInBox(device, hDpi, vDpi, rotation, box, crop ? &shown : nullptr, links, catalog,
              abortCheck, abortCheckData);
}

void PdfPage::renderBox(OutputDev *device, double hDpi, double vDpi, int rotation,
                        const PageRect &box, PageLinkList *links, DocCatalog *catalog,
                        GfxAbortCheck abortCheck, void *abortCheckData) {
  renderInBox(device, hDpi, vDpi, combinedRotation(rotation), box, nullptr, links, catalog,
              abortCheck, abortCheckData);
}

void PdfPage::renderBoxRows(OutputDev *device, double hDpi, double vDpi, int rotation,
                            const PageRect &box, int firstRow, int rows, PageLinkList *links,
                            DocCatalog *catalog, GfxAbortCheck abortCheck,
                            void *abortCheckData) {
  // Returns before an interpreter exists, so an empty band draws no content, link borders or
  // annotations.
  if (rows < 1) {
    return;
  }
  renderInBox(device, hDpi, vDpi, combinedRotation(rotation), box, nullptr, links, catalog,
              abortCheck, abortCheckData, firstRow, rows);
}

// Runs the page with the combined rotation, the page box and the crop (or none), on the device
// rows of the band when it has any.
void PdfPage::renderInBox(OutputDev *device, double hDpi, double vDpi, int rotation,
                          const PageRect &box, const PageRect *cropClip, PageLinkList *links,
                          DocCatalog *catalog, GfxAbortCheck abortCheck, void *abortCheckData,
                          int bandTop, int bandRows) {
  if (globalConfig && globalConfig->printCommands()) {
    const PageRect &m = mediaBox();
    const PageRect &c = cropBox();
    printf("***** MediaBox = ll:%g,%g ur:%g,%g\n", m.x1, m.y1, m.x2, m.y2);
    printf("***** CropBox = ll:%g,%g ur:%g,%g\n", c.x1, c.y1, c.x2, c.y2);
    // This is the page's own value from its attributes, not the combined rotation used for
    // rendering.
    printf("***** Rotate = %d\n", attrs->rotate());
  }

  // One interpreter serves content, link borders and annotations, in that order, so later parts
  // paint over earlier ones.
  GfxInterpreter interpreter(xref, device, number, resourceDict(), hDpi, vDpi, &box, cropClip,
                             rotation, abortCheck, abortCheckData, bandTop, bandRows);

  PdfObject contentsObj;
  if (!contentsResolved(&contentsObj)->isNull()) {
    // The saved state keeps what the content stream changes (matrix, clip, colours) from carrying
    // over to the link borders and annotations drawn afterwards.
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
    // Built at the first annotation that needs a field drawn and then shared by the rest, so a
    // page without such fields never creates one.
    std::unique_ptr<FieldAppearanceMaker> fieldMaker;
    for (int i = 0; i < annotationList.count(); ++i) {
      FormAnnotation *annotation = annotationList.annotation(i);
      if (annotation->fieldToDraw()) {
        if (!fieldMaker) {
          fieldMaker.reset(new FieldAppearanceMaker(xref, catalog));
        }
        // Must come before draw, which resolves the annotation's appearance at the moment it is
        // called.
        fieldMaker->make(annotation);
      }
      annotation->draw(&interpreter);
    }
    device->flushOutput();
  }
}

// Builds a temporary graphics state only to copy its CTM. The media box is used whatever box a
// render call chose, so the result does not follow a crop box or a slice.
void PdfPage::baseMatrix(double *m, double hDpi, double vDpi, int rotation, bool topDown) const {
  GfxGraphicsState state(hDpi, vDpi, &mediaBox(), combinedRotation(rotation), topDown);
  for (int i = 0; i < 6; ++i) {
    m[i] = state.ctm[i];
  }
}

//------------------------------------------------------------------------
// FormAnnotation

void FormAnnotation::draw(GfxInterpreter *interpreter) {
  PdfObject stream;
  appearance.resolve(xref, &stream);
  // An appearance that does not resolve to a stream paints nothing.
  if (stream.isStream()) {
    interpreter->drawAnnotationAppearance(&stream, xMin, yMin, xMax, yMax);
  }
}

//------------------------------------------------------------------------
// PdfDocument

void PdfDocument::renderPage(OutputDev *device, int n, double hDpi, double vDpi, int rotation,
                             bool useMediaBox, bool crop, bool doLinks, GfxAbortCheck abortCheck,
                             void *abortCheckData) {
  if (globalConfig && globalConfig->printCommands()) {
    printf("***** page %d *****\n", n);
  }
  if (n < 1 || n > pageCount()) {
    reportError(-1, "Invalid page number %d", n);
    return;
  }
  PdfPage *page = docCatalog->page(n);
  if (doLinks) {
    // The order matters: the links are loaded first, the box choice and rotation are stored for
    // pageFrameMatrix, and collection waits until after rendering because it writes to the last
    // page in the device's model.
    loadPageLinks(page);
    linksUseMediaBox = useMediaBox;
    linksRotation = rotation;
    page->render(device, hDpi, vDpi, rotation, useMediaBox, crop, pageLinks, docCatalog,
                 abortCheck, abortCheckData);
    collectPageLinks(device, n);
  } else {
    page->render(device, hDpi, vDpi, rotation, useMediaBox, crop, nullptr, docCatalog, abortCheck,
                 abortCheckData);
  }
}

void PdfDocument::renderPageSlice(OutputDev *device, int n, double hDpi, double vDpi,
                                  int rotation, bool useMediaBox, bool crop, int sliceX,
                                  int sliceY, int sliceW, int sliceH, bool doLinks,
                                  GfxAbortCheck abortCheck, void *abortCheckData) {
  if (n < 1 || n > pageCount()) {
    reportError(-1, "Invalid page number %d", n);
    return;
  }
  PdfPage *page = docCatalog->page(n);
  // A slice uses the links only for their borders: they are not collected into the content model,
  // and the stored box choice and rotation stay as they were.
  if (doLinks) {
    loadPageLinks(page);
  }
  // The list is passed only on request, since pageLinks may still hold the links of a page loaded
  // earlier.
  page->renderSlice(device, hDpi, vDpi, rotation, useMediaBox, crop, sliceX, sliceY, sliceW,
                    sliceH, doLinks ? pageLinks : nullptr, docCatalog, abortCheck,
                    abortCheckData);
}

void PdfDocument::renderPages(OutputDev *device, int first, int last, double hDpi, double vDpi,
                              int rotation, bool useMediaBox, bool crop, bool doLinks) {
  // Both ends are included. An invalid number is reported by renderPage and the loop goes on with
  // the next page.
  for (int n = first; n <= last; ++n) {
    renderPage(device, n, hDpi, vDpi, rotation, useMediaBox, crop, doLinks);
  }
}

// Maps a page's user space to a top-down frame of one unit per point, whatever resolution the page
// was rendered at. It relies on the box choice and rotation stored by renderPage and does not
// check n, so callers must.
void PdfDocument::pageFrameMatrix(int n, double *m) const {
  PdfPage *page = docCatalog->page(n);
  const PageRect box = linksUseMediaBox ? page->mediaBox() : page->shownBox();
  GfxGraphicsState frame(72, 72, &box, page->combinedRotation(linksRotation), true);
  for (int i = 0; i < 6; ++i) {
    m[i] = frame.ctm[i];
  }
}

void PdfDocument::collectPageLinks(OutputDev *device, int n) {
  std::vector<KvPdfPage *> &modelPages = device->contentModel.pages;
  // A device that keeps no content model has no pages here, and its links are left out.
  if (modelPages.empty() || !pageLinks || n < 1 || n > pageCount()) {
    return;
  }
  // The last model page is taken to be page n, which holds only when called right after that page
  // was rendered.
  KvPdfPage *modelPage = modelPages.back();
  double frame[6];
  pageFrameMatrix(n, frame);
  auto toFrame = [](const double *m, double x, double y, double *fx, double *fy) {
    *fx = m[0] * x + m[2] * y + m[4];
    *fy = m[1] * x + m[3] * y + m[5];
  };

  for (int i = 0; i < pageLinks->count(); ++i) {
    const PageLink *link = pageLinks->link(i);
    const LinkAction *action = link->action;
    KvPdfLink record;
    record.actionKind = action->actionKind();
    // The record is still local at this point, so skipping an invalid action leaves no trace in
    // the model.
    if (!action->isValid()) {
      continue;
    }
    double ax, ay, bx, by;
    toFrame(frame, link->x1, link->y1, &ax, &ay);
    toFrame(frame, link->x2, link->y2, &bx, &by);
    // The frame flips y and a rotation can swap the corners, so the two are sorted again. On an
    // unrotated page 792 high, y 700 and 720 become 92 and 72, giving top 72 and bottom 92.
    record.x0 = ax < bx ? ax : bx;
    record.x1 = ax < bx ? bx : ax;
    record.top = ay < by ? ay : by;
    record.bottom = ay < by ? by : ay;

    if (action->actionKind() == kLinkUri) {
      const ByteString *uri = static_cast<const LinkURI *>(action)->uriText();
      if (uri) {
        // Copies up to the first zero byte, or the full length if there is none. The target keeps
        // these bytes as they are, while uri gets them after a pass through wide characters.
        record.target.assign(uri->chars(), strnlen(uri->chars(), uri->length()));
        record.uri = wideToUtf8(utf8ToWide(record.target));
      }
      modelPage->links.push_back(record);
    } else if (action->actionKind() == kLinkGoTo) {
      const LinkGoTo *goTo = static_cast<const LinkGoTo *>(action);
      if (const LinkTarget *target = goTo->destination()) {
        // A destination names its page either by object reference, which is looked up, or directly
        // by number.
        int destPage = target->pageIsObject
                           ? docCatalog->pageNumberOfRef(target->page, target->pageGeneration)
                           : target->page;
        record.destPage = destPage;
        double destFrame[6];
        // The range test guards pageFrameMatrix. With a page number out of range the coordinates
        // are mapped through the current page's frame, and destPage keeps the number as found.
        if (destPage >= 1 && destPage <= pageCount()) {
          pageFrameMatrix(destPage, destFrame);
        } else {
          for (int k = 0; k < 6; ++k) {
            destFrame[k] = frame[k];
          }
        }
        toFrame(destFrame, target->left, target->top, &record.destX, &record.destY);
      } else if (const ByteString *name = goTo->namedDestination()) {
        // A named destination is stored by name and not resolved here, so the destination page and
        // coordinates are not set. Unlike a URI, the name is copied at full length, zero bytes
        // included.
        record.target.assign(name->chars(), static_cast<size_t>(name->length()));
      }
      // Added even when the action has neither a destination nor a name. Action kinds other than
      // URI and GoTo are not recorded.
      modelPage->links.push_back(record);
    }
  }
}
