// One object stream of a document: the object numbers and offsets of its header, and its
// data, from which each object is parsed when it is first asked for (so that the memory
// kept follows the data, however many objects the stream holds).
#ifndef QUENDRA_PDF_COMPRESSEDOBJECTSTORE_H
#define QUENDRA_PDF_COMPRESSEDOBJECTSTORE_H

#include "pdf/PdfObject.h"

#include <string>
#include <vector>

class XrefTable;

class CompressedObjectStore {
public:
  // Loads object stream `objectStreamNumber` through the table and reads its header and
  // data; a damaged header leaves the store empty.
  CompressedObjectStore(XrefTable *xref, int objectStreamNumber);
  ~CompressedObjectStore();
  CompressedObjectStore(const CompressedObjectStore &) = delete;
  CompressedObjectStore &operator=(const CompressedObjectStore &) = delete;

  int objectStreamNumber() const { return streamNumber; }
  int objectCount() const { return count; }

  // A copy of object `index` when its recorded number is `number`; otherwise null.
  PdfObject *getObject(int index, int number, PdfObject *dst);

private:
  XrefTable *xref;
  int streamNumber;
  int count;
  std::vector<int> objectNumbers;
  // Where each object starts in `data` (the stream's bytes after "First").
  std::vector<int> offsets;
  std::string data;
  // Objects parsed so far (kPdfNone until then).
  std::vector<PdfObject> parsed;
};

#endif
