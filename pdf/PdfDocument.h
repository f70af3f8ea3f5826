// An opened PDF file: header, cross-reference table, security, catalog with
// its page tree, and outline.
#ifndef QUENDRA_PDF_PDFDOCUMENT_H
#define QUENDRA_PDF_PDFDOCUMENT_H

#include <cstdio>

class BaseStream;
class ByteString;
class DocCatalog;
class OutlineTree;
class XrefTable;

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
  // stay the caller's.
  PdfDocument(ByteString *fileName, const ByteString *ownerPassword, const ByteString *userPassword,
              void *viewerData = nullptr);
  // Reads a document from a base stream, which it takes over.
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

  // True when the first object of the file is a dictionary with a positive "Linearized".
  bool probeLinearized();
  // Copies the file's bytes to a new file.
  bool copyToFile(const ByteString *path);

private:
  bool loadStructure(const ByteString *ownerPassword, const ByteString *userPassword);
  void readHeader();
  bool setupSecurity(const ByteString *ownerPassword, const ByteString *userPassword);

  ByteString *name;
  FILE *file;
  BaseStream *stream;
  void *viewer;
  double version;
  XrefTable *xrefTable;
  DocCatalog *docCatalog;
  OutlineTree *outlineTree;
  bool okFlag;
  DocOpenError errCode;
};

#endif
