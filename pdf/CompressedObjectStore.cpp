#include "pdf/CompressedObjectStore.h"

#include "pdf/Memory.h"
#include "pdf/PdfLexer.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfParser.h"
#include "pdf/Stream.h"
#include "pdf/StreamEndFinder.h"
#include "pdf/XrefTable.h"

#include <algorithm>
#include <string>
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

CompressedObjectStore::CompressedObjectStore(XrefTable *xrefA, int objectStreamNumberA)
    : xref(xrefA), streamNumber(objectStreamNumberA), count(0) {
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
  bool headerOk = true;
  EmbedStream *header = newPart(str, true, first);
  {
    PdfParser parser(xref, std::make_unique<PdfLexer>(xref, std::unique_ptr<Stream>(header)));
    for (int i = 0; i < n; ++i) {
      PdfObject numObj, offObj;
      parser.readObject(&numObj);
      parser.readObject(&offObj);
      if (!numObj.isInt() || !offObj.isInt() || numObj.intValue() < 0 || offObj.intValue() < 0 ||
          (i > 0 && offObj.intValue() < offsets[i - 1])) {
        headerOk = false;
        break;
      }
      objectNumbers.push_back(numObj.intValue());
      offsets.push_back(offObj.intValue());
    }
  }
  dropPart(header, headerOk);
  if (!headerOk) {
    objectNumbers.clear();
    offsets.clear();
    str->finish();
    return;
  }
  // The objects: everything after "First".
  auto bytes = std::make_shared<std::string>();
  for (int c; (c = str->readByte()) >= 0;) {
    *bytes += static_cast<char>(c);
  }
  str->finish();
  bytes->shrink_to_fit();
  size = bytes->size();
  data = std::shared_ptr<char>(bytes, bytes->data());
  count = n;
  parsed.resize(static_cast<size_t>(n));
}

CompressedObjectStore::~CompressedObjectStore() = default;

int CompressedObjectStore::indexOfNumber(int number) {
  if (byNumber.empty()) {
    byNumber.reserve(objectNumbers.size());
    for (int i = 0; i < count; ++i) {
      byNumber.emplace_back(objectNumbers[i], i);
    }
    std::sort(byNumber.begin(), byNumber.end());
  }
  auto it = std::lower_bound(byNumber.begin(), byNumber.end(), std::make_pair(number, 0));
  return it != byNumber.end() && it->first == number ? it->second : -1;
}

PdfObject *CompressedObjectStore::getObject(int index, int number, PdfObject *dst) {
  if (index < 0 || index >= count || objectNumbers[index] != number) {
    index = indexOfNumber(number);
    if (index < 0) return dst->initNull();
  }
  PdfObject &object = parsed[index];
  if (object.isNone()) {
    // Object i runs from its offset to the next one's (the last one to the end); an offset
    // beyond the data gives no bytes.
    const size_t from = std::min<size_t>(static_cast<size_t>(offsets[index]), size);
    const size_t to = index + 1 < count
                          ? std::min<size_t>(static_cast<size_t>(offsets[index + 1]), size)
                          : size;
    PdfObject none;
    none.initNull();
    MemStream *part = new MemStream(data, static_cast<unsigned int>(from),
                                    static_cast<unsigned int>(to - from), &none);
    // A stream object here that does not say where its data end ends within its object.
    StreamEndFinder ends(part, static_cast<unsigned int>(from));
    PdfParser parser(xref, std::make_unique<PdfLexer>(xref, std::unique_ptr<Stream>(part)));
    parser.setStreamEndFinder(&ends);
    parser.readObject(&object);
    // An object that cannot be read stays null, and is not read again.
    if (object.isNone()) object.initNull();
  }
  return object.copyTo(dst);
}
