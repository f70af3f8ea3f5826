// An opened PDF file: header, cross-reference table, security, catalog with
// its page tree, and outline.
#ifndef QUENDRA_PDF_PDFDOCUMENT_H
#define QUENDRA_PDF_PDFDOCUMENT_H

#include <cstdio>

class BaseStream;
class ByteString;
class DocCatalog;
class OutlineTree;
class OutputDev;
class PageLinkList;
class PdfPage;
class XrefTable;

// Polled while a page renders; true stops it.
typedef bool (*GfxAbortCheck)(void *data);

enum DocOpenError {
  kDocOk = 0,
  kDocOpenFailed = 1, // the file cannot be opened
  kDocBadCatalog = 2, // the catalog or its page tree is unusable
  kDocDamaged = 3,    // the cross-reference table can be neither read nor rebuilt
  kDocEncrypted = 4   // no password accepted, or an unsupported security handler
};

class PdfDocument {
public:
  // Opens a file; takes over `fileName`. The passwords (either may be null)
  // stay the caller's. When it throws (std::bad_alloc), the file name is the caller's again.
  PdfDocument(ByteString *fileName, const ByteString *ownerPassword, const ByteString *userPassword,
              void *viewerData = nullptr);
  // Reads a document from a base stream, which it takes over (the caller's again when it
  // throws).
  PdfDocument(BaseStream *stream, const ByteString *ownerPassword, const ByteString *userPassword,
              void *viewerData = nullptr);
  ~PdfDocument();
  PdfDocument(const PdfDocument &) = delete;
  PdfDocument &operator=(const PdfDocument &) = delete;

  bool ok() const { return okFlag; }
  DocOpenError errorCode() const { return errCode; }
  double pdfVersion() const { return version; }
  const ByteString *fileName() const { return name; }
  XrefTable *xref() const { return xrefTable; }
  DocCatalog *catalog() const { return docCatalog; }
  OutlineTree *outline() const { return outlineTree; }
  BaseStream *baseStream() const { return stream; }
  void *viewerData() const { return viewer; }

  // Pages of an opened document (0 when it did not open).
  int pageCount() const;
  bool isEncrypted() const;

  // Rendering (renderPage, renderPageSlice, renderPages, collectPageLinks and pageFrameMatrix
  // are defined with the interpreter, in gfx/PageRender.cpp).
  // Renders page n (1 .. pageCount()) onto the device. With links, the page's links are read
  // first, their borders drawn, and the go-to and URI links appended as KvPdfLink records to
  // the last page of the device's content model (see collectPageLinks).
  void renderPage(OutputDev *device, int n, double hDpi, double vDpi, int rotation,
                  bool useMediaBox, bool crop, bool doLinks, GfxAbortCheck abortCheck = nullptr,
                  void *abortCheckData = nullptr);
  // A slice (x, y, width, height in device pixels) of page n; links are read and drawn but not
  // collected, and no command text is printed.
  void renderPageSlice(OutputDev *device, int n, double hDpi, double vDpi, int rotation,
                       bool useMediaBox, bool crop, int sliceX, int sliceY, int sliceW, int sliceH,
                       bool doLinks, GfxAbortCheck abortCheck = nullptr,
                       void *abortCheckData = nullptr);
  // Pages first .. last with renderPage.
  void renderPages(OutputDev *device, int first, int last, double hDpi, double vDpi, int rotation,
                   bool useMediaBox, bool crop, bool doLinks);
  // The links of the page last rendered with links (null before); detachLinks hands the list
  // over to the caller.
  PageLinkList *links() const { return pageLinks; }
  PageLinkList *detachLinks();
  // Appends the valid go-to and URI links of page n to the last page of the device's content
  // model. Rectangles and explicit destinations are in points from the top-left corner of the
  // page as rendered (the box and rotation of the last renderPage with links), the frame of the
  // model's texts; a destination named by page object holds that page's number.
  void collectPageLinks(OutputDev *device, int n);

  // True when the first object of the file is a dictionary with a positive "Linearized".
  bool probeLinearized();
  // Copies the file's bytes to a new file.
  bool copyToFile(const ByteString *path);

private:
  void openFile(const ByteString *ownerPassword, const ByteString *userPassword);
  // Frees what the document holds (the destructor, and a constructor that throws).
  void release();
  bool loadStructure(const ByteString *ownerPassword, const ByteString *userPassword);
  void readHeader();
  bool setupSecurity(const ByteString *ownerPassword, const ByteString *userPassword);
  // Replaces the page links by those of the page.
  void loadPageLinks(PdfPage *page);
  // The matrix from default user space to points from the top-left corner of page n as
  // rendered with the last links' box and rotation.
  void pageFrameMatrix(int n, double *m) const;

  ByteString *name;
  FILE *file;
  BaseStream *stream;
  void *viewer;
  double version;
  XrefTable *xrefTable;
  DocCatalog *docCatalog;
  OutlineTree *outlineTree;
  PageLinkList *pageLinks;
  // How the page of the last renderPage with links was rendered.
  bool linksUseMediaBox;
  int linksRotation;
  bool okFlag;
  DocOpenError errCode;
};

#endif
