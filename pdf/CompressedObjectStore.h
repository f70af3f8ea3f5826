// One object stream of a document: the object numbers and offsets of its header, and its
// data, from which each object is parsed when it is first asked for (so that the memory
// kept follows the data, however many objects the stream holds).
#ifndef QUENDRA_PDF_COMPRESSEDOBJECTSTORE_H
#define QUENDRA_PDF_COMPRESSEDOBJECTSTORE_H

#include "pdf/PdfObject.h"

#include <cstddef>
#include <memory>
#include <utility>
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
  // Bytes of the stream's data held.
  size_t dataSize() const { return size; }

  // A copy of object `number`, which the table records at `index`. When that index holds
  // another number (a producer that stored it in too few bytes), the object is looked up by its
  // number in the stream's header; a number the stream does not hold gives null.
  PdfObject *getObject(int index, int number, PdfObject *dst);

private:
  int indexOfNumber(int number);

  XrefTable *xref;
  int streamNumber;
  int count;
  std::vector<int> objectNumbers;
  // Where each object starts in `data` (the stream's bytes after "First").
  std::vector<int> offsets;
  // The data are shared with the streams read out of them, which may outlive the store.
  std::shared_ptr<char> data;
  size_t size = 0;
  // Objects parsed so far (kPdfNone until then).
  std::vector<PdfObject> parsed;
  // (number, index) of every object, sorted; made when an index first misses.
  std::vector<std::pair<int, int>> byNumber;
};

#endif
