// The document catalog: the page tree read into PdfPage objects, and the
// catalog entries other parts of the program use.
#ifndef QUENDRA_PDF_DOCCATALOG_H
#define QUENDRA_PDF_DOCCATALOG_H

#include "pdf/PdfObject.h"

#include <string>
#include <unordered_set>

class ByteString;
class LinkTarget;
class PageAttributes;
class PdfDict;
class PdfPage;
class XrefTable;

struct PageRef {
  int number;
  int generation;
};

class DocCatalog {
public:
  explicit DocCatalog(XrefTable *xref);
  ~DocCatalog();
  DocCatalog(const DocCatalog &) = delete;
  DocCatalog &operator=(const DocCatalog &) = delete;

  bool ok() const { return okFlag; }
  // Whether the root named a dictionary (a catalog that is not ok has an unusable page tree).
  bool catalogFound() const { return catalogDictFound; }
  int pageCount() const { return numPages; }
  // Page n, 1 to pageCount().
  PdfPage *page(int n) const { return pages[n - 1]; }
  // The reference of page n's object; (-1, -1) when the page was given directly.
  PageRef pageRef(int n) const { return pageRefs[n - 1]; }
  // The number of the first page whose object has this reference; 0 when none.
  int pageNumberOfRef(int number, int generation) const;

  // The value of a named destination ("Dests", then the "Dests" name tree of
  // "Names"), or null when the name is not found.
  PdfObject *lookupNamedDest(const ByteString *name, PdfObject *dst) const;
  // The explicit destination a name stands for (a new target for the caller), or null when
  // the name is unknown or its value unusable ("Bad named destination value").
  LinkTarget *resolveNamedDest(const ByteString *name) const;
  // The bytes of the "Metadata" stream, or null when it is not a stream.
  ByteString *metadataText() const;

  const ByteString *baseUri() const { return baseUriText; }
  const PdfObject &outlines() const { return outlinesObj; }
  const PdfObject &acroForm() const { return acroFormObj; }
  const PdfObject &structTreeRoot() const { return structTreeRootObj; }
  // Records a report about the document's form fields; false when it was made before (every
  // rendering of a page draws its fields again).
  bool noteFieldReport(const std::string &text) { return fieldReports.insert(text).second; }

private:
  // The constructor's reading of the catalog and page tree.
  void read();
  // Frees the pages and what else the catalog holds (the destructor, and a constructor that
  // throws).
  void release();
  int walkPageTree(PdfDict *node, const PageAttributes *inherited, int pagesSoFar, int depth);
  PdfObject *searchNameTree(PdfObject *node, const ByteString *name, PdfObject *dst,
                            int depth) const;

  XrefTable *xref;
  PdfPage **pages;
  PageRef *pageRefs;
  int numPages;
  int pagesCapacity;
  PdfObject dests;
  PdfObject nameTree;
  ByteString *baseUriText;
  PdfObject metadata;
  PdfObject structTreeRootObj;
  PdfObject outlinesObj;
  PdfObject acroFormObj;
  bool okFlag;
  bool catalogDictFound = false;

  // Object numbers of the intermediate nodes walked so far, to stop a tree
  // that contains one of its own nodes.
  std::unordered_set<int> walkedNodes;
  std::unordered_set<std::string> fieldReports;
};

#endif
