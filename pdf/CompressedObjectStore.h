// One object stream of a document, parsed whole: the objects it holds and
// their object numbers, in stream order.
#ifndef QUENDRA_PDF_COMPRESSEDOBJECTSTORE_H
#define QUENDRA_PDF_COMPRESSEDOBJECTSTORE_H

class PdfObject;
class XrefTable;

class CompressedObjectStore {
public:
  // Loads object stream `objectStreamNumber` through the table and parses all
  // of its objects; a damaged stream leaves the store empty.
  CompressedObjectStore(XrefTable *xref, int objectStreamNumber);
  ~CompressedObjectStore();
  CompressedObjectStore(const CompressedObjectStore &) = delete;
  CompressedObjectStore &operator=(const CompressedObjectStore &) = delete;

  int objectStreamNumber() const { return streamNumber; }
  int objectCount() const { return count; }

  // A copy of object `index` when its recorded number is `number`; otherwise null.
  PdfObject *getObject(int index, int number, PdfObject *dst) const;

private:
  int streamNumber;
  int count;
  PdfObject *objects;
  int *objectNumbers;
};

#endif
