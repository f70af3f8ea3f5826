#include "pdf/CompressedObjectStore.h"

#include "pdf/Memory.h"
#include "pdf/PdfLexer.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfParser.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

#include <vector>

namespace {

// A window of the object stream for one parser. The caller keeps a reference
// of its own so that it can read the window to its end after the parser (which
// releases its reference) is gone.
EmbedStream *newPart(Stream *str, bool limited, int length) {
  PdfObject none;
  none.initNull();
  EmbedStream *part = new EmbedStream(str, &none, limited, length);
  part->incRef();
  return part;
}

void dropPart(EmbedStream *part, bool drain) {
  if (drain) {
    while (part->readByte() >= 0) {
    }
  }
  if (part->decRef() == 0) delete part;
}

} // namespace

CompressedObjectStore::CompressedObjectStore(XrefTable *xref, int objectStreamNumberA)
    : streamNumber(objectStreamNumberA), count(0), objects(nullptr), objectNumbers(nullptr) {
  PdfObject objStr;
  xref->loadObject(streamNumber, 0, &objStr);
  if (!objStr.isStream()) return;
  PdfDict *dict = objStr.streamDict();
  PdfObject nObj, firstObj;
  dict->getResolved("N", &nObj);
  dict->getResolved("First", &firstObj);
  if (!nObj.isInt() || nObj.intValue() <= 0 || !firstObj.isInt() || firstObj.intValue() < 0) {
    return;
  }
  int n = nObj.intValue();
  int first = firstObj.intValue();

  Stream *str = objStr.streamValue();
  str->rewind();

  // Header: n pairs (object number, offset) within the first "First" bytes. Nothing is
  // allocated for "N" itself: the pairs are kept as they are read, so a count that the data
  // do not hold ends at their end.
  std::vector<int> numbers, offsets;
  bool headerOk = true;
  EmbedStream *header = newPart(str, true, first);
  {
    PdfParser parser(xref, new PdfLexer(xref, header));
    for (int i = 0; i < n; ++i) {
      PdfObject numObj, offObj;
      parser.readObject(&numObj);
      parser.readObject(&offObj);
      if (!numObj.isInt() || !offObj.isInt() || numObj.intValue() < 0 || offObj.intValue() < 0 ||
          (i > 0 && offObj.intValue() < offsets[i - 1])) {
        headerOk = false;
        break;
      }
      numbers.push_back(numObj.intValue());
      offsets.push_back(offObj.intValue());
    }
  }
  dropPart(header, headerOk);
  if (!headerOk) {
    str->finish();
    return;
  }
  // From "First" up to the first object.
  for (int skip = offsets[0]; skip > 0; --skip) {
    if (str->readByte() < 0) break;
  }

  objects = new PdfObject[n];
  objectNumbers = (int *)memAllocArray(n, sizeof(int));
  count = n;
  for (int i = 0; i < n; ++i) {
    objectNumbers[i] = numbers[i];
    bool limited = i + 1 < n;
    EmbedStream *part = newPart(str, limited, limited ? offsets[i + 1] - offsets[i] : 0);
    {
      PdfParser parser(xref, new PdfLexer(xref, part));
      parser.readObject(&objects[i]);
    }
    dropPart(part, limited);
  }
  str->finish();
}

CompressedObjectStore::~CompressedObjectStore() {
  delete[] objects;
  memFree(objectNumbers);
}

PdfObject *CompressedObjectStore::getObject(int index, int number, PdfObject *dst) const {
  if (index < 0 || index >= count || objectNumbers[index] != number) return dst->initNull();
  return objects[index].copyTo(dst);
}
