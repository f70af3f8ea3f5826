// One page of the page tree with the attributes it inherits: boxes, rotation,
// resources, and its raw contents and annotations.
#ifndef QUENDRA_PDF_PDFPAGE_H
#define QUENDRA_PDF_PDFPAGE_H

#include "pdf/PdfObject.h"

class DocCatalog;
class OutputDev;
class PageLinkList;
class PdfDict;
class XrefTable;

// Polled while a page renders; true stops it.
typedef bool (*GfxAbortCheck)(void *data);

// A rectangle in default user space: lower left (x1, y1), upper right (x2, y2).
struct PageRect {
  double x1, y1, x2, y2;
};

class PageAttributes {
public:
  // Attributes of a page-tree node: the inheritable ones from `parent` (or the
  // defaults when it is null), overridden by the entries of `node`.
  PageAttributes(const PageAttributes *parent, PdfDict *node);
  ~PageAttributes() = default;
  PageAttributes(const PageAttributes &) = delete;
  PageAttributes &operator=(const PageAttributes &) = delete;

  const PageRect &mediaBox() const { return media; }
  const PageRect &cropBox() const { return crop; }
  bool haveCropBox() const { return hasCrop; }
  const PageRect &bleedBox() const { return bleed; }
  const PageRect &trimBox() const { return trim; }
  const PageRect &artBox() const { return art; }
  int rotate() const { return rotation; }
  // The resources dictionary, or null when there is none.
  PdfDict *resourceDict() const { return resources.isDict() ? resources.dictValue() : nullptr; }
  const PdfObject &lastModifiedObject() const { return lastModified; }
  const PdfObject &boxColorInfoObject() const { return boxColorInfo; }
  const PdfObject &groupObject() const { return group; }
  const PdfObject &metadataObject() const { return metadata; }
  const PdfObject &pieceInfoObject() const { return pieceInfo; }
  const PdfObject &separationInfoObject() const { return separationInfo; }

private:
  PageRect media;
  PageRect crop;
  bool hasCrop;
  PageRect bleed, trim, art;
  int rotation;
  PdfObject lastModified, boxColorInfo, group, metadata, pieceInfo, separationInfo;
  PdfObject resources;
};

class PdfPage {
public:
  // Takes over `attributes`.
  PdfPage(XrefTable *xref, int number, PdfDict *pageDict, PageAttributes *attributes);
  ~PdfPage();
  PdfPage(const PdfPage &) = delete;
  PdfPage &operator=(const PdfPage &) = delete;

  bool ok() const { return okFlag; }
  int pageNumber() const { return number; }
  const PageAttributes *attributes() const { return attrs; }

  const PageRect &mediaBox() const { return attrs->mediaBox(); }
  const PageRect &cropBox() const { return attrs->cropBox(); }
  bool haveCropBox() const { return attrs->haveCropBox(); }
  const PageRect &bleedBox() const { return attrs->bleedBox(); }
  const PageRect &trimBox() const { return attrs->trimBox(); }
  const PageRect &artBox() const { return attrs->artBox(); }
  int rotate() const { return attrs->rotate(); }
  PdfDict *resourceDict() const { return attrs->resourceDict(); }
  // The page's "UserUnit": the size of its unit in points (1 without a positive number).
  double userUnit() const { return unit; }
  // The area a viewer shows, in default user space: the crop box clipped to the media box. A
  // media box without area stands for US Letter (0 0 612 792), and *letterSubstituted (when
  // given) tells so; a crop box that leaves no area of the media box is passed over for the
  // media box, and *cropPassedOver (when given) tells so. Every whole page is drawn in it.
  PageRect shownBox(bool *letterSubstituted = nullptr, bool *cropPassedOver = nullptr) const;

  // The raw "Annots" and "Contents" values, and the same resolved through the table.
  const PdfObject &annotationsRaw() const { return annotations; }
  const PdfObject &contentsRaw() const { return contents; }
  PdfObject *annotationsResolved(PdfObject *dst) const;
  PdfObject *contentsResolved(PdfObject *dst) const;

  // Rendering (render, renderSlice and baseMatrix are defined with the interpreter, in
  // gfx/PageRender.cpp).
  // Renders the whole page onto the device at the resolutions, with the rotation added to the
  // page's own: the contents, then (with a link list) the link borders, then the annotation
  // appearances. The page box is the media box with useMediaBox, else the shown box; crop
  // clips to the shown box when the media box is rendered.
  void render(OutputDev *device, double hDpi, double vDpi, int rotation, bool useMediaBox,
              bool crop, PageLinkList *links, DocCatalog *catalog,
              GfxAbortCheck abortCheck = nullptr, void *abortCheckData = nullptr);
  // The same for a slice (x, y, width, height in device pixels, of the media box or the shown
  // box; a negative width or height renders the whole page).
  void renderSlice(OutputDev *device, double hDpi, double vDpi, int rotation, bool useMediaBox,
                   bool crop, int sliceX, int sliceY, int sliceW, int sliceH, PageLinkList *links,
                   DocCatalog *catalog, GfxAbortCheck abortCheck = nullptr,
                   void *abortCheckData = nullptr);
  // The same with `box` as the page box (shownBox(), say) and no separate crop.
  void renderBox(OutputDev *device, double hDpi, double vDpi, int rotation, const PageRect &box,
                 PageLinkList *links, DocCatalog *catalog, GfxAbortCheck abortCheck = nullptr,
                 void *abortCheckData = nullptr);
  // renderBox for the device rows firstRow .. firstRow + rows of the page only (rows counted
  // in device space, from the top on a top-down device): the device gets a page `rows` high
  // that shows those rows of the whole page, so a page can be drawn band by band.
  void renderBoxRows(OutputDev *device, double hDpi, double vDpi, int rotation,
                     const PageRect &box, int firstRow, int rows, PageLinkList *links,
                     DocCatalog *catalog, GfxAbortCheck abortCheck = nullptr,
                     void *abortCheckData = nullptr);
  // The device matrix of the media box at the resolutions, the extra rotation and the
  // direction of y.
  void baseMatrix(double *m, double hDpi, double vDpi, int rotation, bool topDown) const;
  // The page's rotation with `rotation` added, within 0 .. 359.
  int combinedRotation(int rotation) const;

private:
  XrefTable *xref;
  int number;
  PageAttributes *attrs;
  void renderInBox(OutputDev *device, double hDpi, double vDpi, int rotation, const PageRect &box,
                   const PageRect *cropClip, PageLinkList *links, DocCatalog *catalog,
                   GfxAbortCheck abortCheck, void *abortCheckData, int bandTop = 0,
                   int bandRows = 0);

  PdfObject annotations;
  PdfObject contents;
  double unit = 1;
  bool okFlag;
};

#endif
