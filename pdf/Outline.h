// The document outline (bookmarks): the top-level entries are read when the
// document opens; the children of an entry when it is opened.
#ifndef QUENDRA_PDF_OUTLINE_H
#define QUENDRA_PDF_OUTLINE_H

#include "pdf/PdfObject.h"

class LinkAction;
class PdfDict;
class PtrList;
class XrefTable;

class OutlineTree {
public:
  // `outlines` is the catalog's resolved "Outlines" object.
  OutlineTree(const PdfObject *outlines, XrefTable *xref);
  ~OutlineTree();
  OutlineTree(const OutlineTree &) = delete;
  OutlineTree &operator=(const OutlineTree &) = delete;

  // OutlineEntry pointers, or null when the document has no outline dictionary.
  PtrList *items() const { return entries; }

private:
  PtrList *entries;
};

class OutlineEntry {
public:
  OutlineEntry(PdfDict *dict, XrefTable *xref);
  ~OutlineEntry();
  OutlineEntry(const OutlineEntry &) = delete;
  OutlineEntry &operator=(const OutlineEntry &) = delete;

  // Reads the children from "First" and "Last" the first time.
  void readChildren();

  // The title as Unicode values.
  const unsigned int *titleChars() const { return title; }
  int titleLength() const { return titleLen; }
  // What the entry does; null when it has no usable destination or action.
  LinkAction *action() const { return linkAction; }
  const PdfObject &firstRaw() const { return first; }
  const PdfObject &lastRaw() const { return last; }
  const PdfObject &nextRaw() const { return next; }
  bool isInitiallyOpen() const { return initiallyOpen; }
  PtrList *children() const { return kids; }

  // Reads a list of entries from a first and a last reference; null-safe.
  static PtrList *readItemList(const PdfObject *firstItem, const PdfObject *lastItem,
                               XrefTable *xref);
  // Deletes every entry of a list and the list.
  static void deleteItemList(PtrList *list);

private:
  XrefTable *xref;
  unsigned int *title;
  int titleLen;
  LinkAction *linkAction;
  PdfObject first, last, next;
  bool initiallyOpen;
  PtrList *kids;
};

// Unicode value of a byte in PDFDocEncoding (0 for the undefined bytes).
unsigned int pdfDocEncodingToUnicode(unsigned char c);

#endif
