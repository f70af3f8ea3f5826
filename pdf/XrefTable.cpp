#include "pdf/XrefTable.h"

#include "base/ErrorReport.h"
#include "pdf/CompressedObjectStore.h"
#include "pdf/Memory.h"
#include "pdf/PdfLexer.h"
#include "pdf/PdfParser.h"
#include "pdf/Stream.h"
#include "pdf/StreamEndFinder.h"

#include <algorithm>
#include <cstring>

namespace {

const unsigned int kUnset = 0xffffffffu;

// Object numbers above this are beyond the format's limit (8,388,607) and are
// treated as damage rather than allocated.
const int kMaxObjectNumber = 8388607;

// Nested loads (a stream "Length" in an object stream whose own "Length" is
// indirect, ...) deeper than this are refused.
const int kMaxLoadDepth = 32;

bool isPdfWhite(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

// Parsed object streams kept at once. Objects are often read in turn from a few object
// streams (a page in one, its fonts in another); keeping a few, and no more than a budget of
// their data, spares decoding a stream again for each object without holding every stream of
// a large file.
const size_t kObjectStreamsKept = 8;
const size_t kObjectStreamBytesKept = 32u << 20;

} // namespace

std::unique_ptr<PdfParser> XrefTable::parserAt(XrefTable *xref, unsigned int pos) {
  PdfObject none;
  none.initNull();
  std::unique_ptr<Stream> sub(base->makeSubStream(pos, false, 0, &none));
  if (!sub) return nullptr;
  auto parser = std::make_unique<PdfParser>(xref, std::make_unique<PdfLexer>(xref, std::move(sub)));
  parser->setStreamEndFinder(streamEndFinder.get());
  return parser;
}

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------

XrefTable::XrefTable(BaseStream *baseStream)
    : base(baseStream), start(baseStream->getStart()), entries(nullptr), entryCount(0), rootNum(-1),
      rootGen(-1), okFlag(true), errCode(0), startXrefOffset(0), streamEnds(nullptr),
      streamEndCount(0), streamEndCapacity(0),
      streamEndFinder(std::make_unique<StreamEndFinder>(baseStream, start)), isEncrypted(false),
      permissions(0xfffc), ownerAccepted(false), fileKey{}, fileKeyLength(0), encVersion(0),
      entryLimit(0), fileLength(0) {
  // A failed allocation frees the table read so far.
  try {
    read();
  } catch (...) {
    memFree(entries);
    memFree(streamEnds);
    throw;
  }
}

void XrefTable::read() {
  // Length of the file from the table's start, for the size bounds below.
  base->setPos(0, -1);
  long long fileEnd = base->position();
  fileLength = fileEnd > (long long)start ? fileEnd - start : 0;
  // Every object of a real file takes some bytes of it: a generous multiple of
  // the length (object streams compress) bounds the table, and so every count
  // and number a damaged or hostile file can give, before anything is allocated.
  long long limit = 65536 + fileLength * 16;
  entryLimit = (int)std::min<long long>(limit, kMaxObjectNumber + 1LL);

  unsigned int pos = findStartXref();
  startXrefOffset = pos;

  bool needRebuild = pos == 0;
  if (!needRebuild) {
    bool haveNext = true;
    while (haveNext && okFlag) {
      unsigned int next = 0;
      haveNext = false;
      if (!readSection(pos, &next, &haveNext, false, nullptr)) okFlag = false;
      pos = next;
    }
    needRebuild = !okFlag;
  }
  if (needRebuild && !rebuild()) {
    errCode = 3;
    okFlag = false;
    return;
  }

  PdfObject root;
  if (trailerDict.isDict()) trailerDict.dictGetRaw("Root", &root);
  if (root.isRef()) {
    rootNum = root.refNumber();
    rootGen = root.refGeneration();
  } else if (!rebuild()) {
    errCode = 3;
    okFlag = false;
    return;
  }
  okFlag = true;
  if (trailerDict.isDict()) trailerDict.dictValue()->bindXref(this);
}

XrefTable::~XrefTable() {
  memFree(entries);
  memFree(streamEnds);
}

unsigned int XrefTable::findStartXref() {
  base->setPos(1024, -1);
  unsigned char buf[1025];
  int n = 0;
  while (n < 1024) {
    int c = base->readByte();
    if (c < 0) break;
    buf[n++] = (unsigned char)c;
  }
  for (int i = n - 9; i >= 0; --i) {
    if (memcmp(buf + i, "startxref", 9) != 0) continue;
    int p = i + 9;
    while (p < n && isPdfWhite(buf[p]))
      ++p;
    unsigned long long value = 0;
    for (int digits = 0; digits < 10 && p < n && isDigit(buf[p]); ++digits, ++p) {
      value = value * 10 + (buf[p] - '0');
    }
    // An offset that does not fit the file's 32-bit offsets counts as missing.
    return value > 0xffffffffULL ? 0 : (unsigned int)value;
  }
  return 0;
}

// Grows the table (1024 first, then doubling) so that `needed` entries exist.
bool XrefTable::growTo(long long needed) {
  if (needed <= entryCount) return true;
  if (needed > entryLimit) return false;
  long long newSize = entryCount == 0 ? 1024 : (long long)entryCount * 2;
  while (newSize < needed)
    newSize *= 2;
  if (newSize > entryLimit) newSize = entryLimit;
  entries = (XrefEntry *)memReallocArray(entries, (int)newSize, sizeof(XrefEntry));
  for (int i = entryCount; i < newSize; ++i) {
    entries[i].offset = kUnset;
    entries[i].generation = 0;
    entries[i].kind = kXrefFree;
  }
  entryCount = (int)newSize;
  return true;
}

//------------------------------------------------------------------------
// Sections
//------------------------------------------------------------------------

bool XrefTable::readSection(unsigned int offset, unsigned int *next, bool *haveNext,
                            bool viaXrefStm, std::vector<int> *classicFree) {
  // A chain that comes back to a section already read ends here; what was
  // read so far stands. A section read through "XRefStm" follows nothing, so
  // it is not recorded: the "Prev" chain may still reach it and go on.
  if (!viaXrefStm && !visitedSections.insert(offset).second) {
    *haveNext = false;
    return true;
  }

  std::unique_ptr<PdfParser> parser = parserAt(nullptr, start + offset);
  if (!parser) return false;
  PdfObject obj;
  parser->readObject(&obj);
  bool result = false;
  if (obj.isCmdEqual("xref")) {
    result = readClassicSection(parser.get(), next, haveNext, viaXrefStm);
  } else if (obj.isInt()) {
    PdfObject gen, cmd, streamObj;
    parser->readObject(&gen);
    parser->readObject(&cmd);
    if (gen.isInt() && cmd.isCmdEqual("obj")) {
      parser->readObject(&streamObj);
      if (streamObj.isStream()) {
        result = readStreamSection(&streamObj, next, haveNext, classicFree);
      }
    }
  }
  return result;
}

bool XrefTable::readClassicSection(PdfParser *parser, unsigned int *next, bool *haveNext,
                                   bool viaXrefStm) {
  // Object numbers this section marks free: a cross-reference stream named by
  // its "XRefStm" may still place them in object streams (hybrid files).
  std::vector<int> freedHere;
  PdfObject obj;
  parser->readObject(&obj);
  while (obj.isInt()) {
    int first = obj.intValue();
    PdfObject countObj;
    parser->readObject(&countObj);
    if (!countObj.isInt()) return false;
    int count = countObj.intValue();
    if (first < 0 || count < 0) return false;
    long long end = (long long)first + count;
    if (end > entryLimit) return false;
    if (end > entryCount && !growTo(end)) return false;
    for (int i = first; i < first + count; ++i) {
      PdfObject offObj, genObj, typeObj;
      parser->readObject(&offObj);
      parser->readObject(&genObj);
      parser->readObject(&typeObj);
      if (!offObj.isInt() || !genObj.isInt() || !typeObj.isCmd()) return false;
      XrefEntryKind kind;
      if (typeObj.isCmdEqual("n")) {
        // An object in use outside the file: the table is damaged, and the rebuild finds
        // the objects where they are.
        if (offObj.intValue() < 0 || offObj.intValue() >= fileLength) return false;
        kind = kXrefInFile;
      } else if (typeObj.isCmdEqual("f")) {
        kind = kXrefFree;
      } else {
        return false;
      }
      if (entries[i].offset == kUnset) {
        entries[i].offset = (unsigned int)offObj.intValue();
        entries[i].generation = genObj.intValue();
        entries[i].kind = kind;
        if (kind == kXrefFree) freedHere.push_back(i);
        // A first subsection "1 n" that begins with the entry of object 0.
        if (i == 1 && first == 1 && entries[1].offset == 0 && entries[1].generation == 65535 &&
            kind == kXrefFree) {
          first = 0;
          entries[0] = entries[1];
          entries[1].offset = kUnset;
          entries[1].generation = 0;
          entries[1].kind = kXrefFree;
          freedHere.back() = 0;
          // The subsection now runs from 0; its next line is entry 1.
          i = 0;
        }
      }
    }
    parser->readObject(&obj);
  }
  if (!obj.isCmdEqual("trailer")) return false;
  PdfObject dict;
  parser->readObject(&dict);
  if (!dict.isDict()) return false;

  PdfObject prev;
  dict.dictGetRaw("Prev", &prev);
  if (prev.isInt()) {
    *next = (unsigned int)prev.intValue();
    *haveNext = true;
  } else if (prev.isRef()) {
    *next = (unsigned int)prev.refNumber();
    *haveNext = true;
  } else {
    *haveNext = false;
  }

  if (!trailerDict.isDict()) dict.copyTo(&trailerDict);

  // A section reached through "XRefStm" does not follow another one, so that
  // such links cannot nest without bound.
  PdfObject xrefStm;
  dict.dictGetResolved("XRefStm", &xrefStm);
  if (xrefStm.isInt() && !viaXrefStm) {
    unsigned int ignoredNext;
    bool ignoredHaveNext;
    std::sort(freedHere.begin(), freedHere.end());
    if (!readSection((unsigned int)xrefStm.intValue(), &ignoredNext, &ignoredHaveNext, true,
                     &freedHere)) {
      return false;
    }
  }
  return true;
}

bool XrefTable::readStreamSection(PdfObject *streamObj, unsigned int *next, bool *haveNext,
                                  const std::vector<int> *overridable) {
  PdfDict *dict = streamObj->streamDict();
  PdfObject sizeObj;
  dict->getRaw("Size", &sizeObj);
  if (!sizeObj.isInt() || sizeObj.intValue() < 0) return false;
  int newSize = sizeObj.intValue();
  if (newSize > entryCount) {
    if (newSize > entryLimit) return false;
    entries = (XrefEntry *)memReallocArray(entries, newSize, sizeof(XrefEntry));
    for (int i = entryCount; i < newSize; ++i) {
      entries[i].offset = kUnset;
      entries[i].generation = 0;
      entries[i].kind = kXrefFree;
    }
    entryCount = newSize;
  }

  PdfObject wObj;
  dict->getRaw("W", &wObj);
  if (!wObj.isArray() || wObj.arrayCount() < 3) return false;
  int w[3];
  for (int i = 0; i < 3; ++i) {
    PdfObject item;
    wObj.arrayGetResolved(i, &item);
    if (!item.isInt() || item.intValue() < 0 || item.intValue() > 4) return false;
    w[i] = item.intValue();
  }

  Stream *str = streamObj->streamValue();
  str->rewind();
  auto readField = [str](int width, unsigned int *value) {
    unsigned int v = 0;
    for (int k = 0; k < width; ++k) {
      int c = str->readByte();
      if (c < 0) return false;
      v = (v << 8) | (unsigned int)c;
    }
    *value = v;
    return true;
  };
  auto readSubsection = [&](int first, int count) {
    long long end = (long long)first + count;
    if (end > entryLimit) return false;
    if (end > entryCount && !growTo(end)) return false;
    for (int i = first; i < first + count; ++i) {
      unsigned int type = 1, offset = 0, gen = 0;
      if (w[0] > 0 && !readField(w[0], &type)) return false;
      if (!readField(w[1], &offset) || !readField(w[2], &gen)) return false;
      bool mayFill = entries[i].offset == kUnset ||
                     (overridable && entries[i].kind == kXrefFree &&
                      std::binary_search(overridable->begin(), overridable->end(), i));
      if (!mayFill) continue;
      switch (type) {
      case 0:
        entries[i].offset = offset;
        entries[i].generation = (int)gen;
        entries[i].kind = kXrefFree;
        break;
      case 1:
        entries[i].offset = offset;
        entries[i].generation = (int)gen;
        entries[i].kind = kXrefInFile;
        break;
      case 2:
        entries[i].offset = offset;
        entries[i].generation = (int)gen;
        entries[i].kind = kXrefInObjectStream;
        break;
      default:
        return false;
      }
    }
    return true;
  };

  bool result = true;
  PdfObject index;
  dict->getRaw("Index", &index);
  if (index.isArray()) {
    for (int i = 0; i + 1 < index.arrayCount() && result; i += 2) {
      PdfObject firstObj, countObj;
      index.arrayGetResolved(i, &firstObj);
      index.arrayGetResolved(i + 1, &countObj);
      if (!firstObj.isInt() || !countObj.isInt() || firstObj.intValue() < 0 ||
          countObj.intValue() < 0) {
        result = false;
        break;
      }
      result = readSubsection(firstObj.intValue(), countObj.intValue());
    }
  } else {
    result = readSubsection(0, newSize);
  }
  str->finish();
  if (!result) return false;

  PdfObject prev;
  dict->getRaw("Prev", &prev);
  if (prev.isInt()) {
    *next = (unsigned int)prev.intValue();
    *haveNext = true;
  } else {
    *haveNext = false;
  }
  if (!trailerDict.isDict()) trailerDict.shareDict(dict);
  return true;
}

//------------------------------------------------------------------------
// Rebuild
//------------------------------------------------------------------------

bool XrefTable::rebuild() {
  memFree(entries);
  entries = nullptr;
  entryCount = 0;
  memFree(streamEnds);
  streamEnds = nullptr;
  streamEndCount = streamEndCapacity = 0;
  objectStreams.clear();
  bool haveRoot = false;

  reportError(0, "PDF file is damaged - attempting to reconstruct xref table...");

  // Positions of the lines that begin with "trailer"; their dictionaries are
  // read after the scan.
  std::vector<unsigned int> trailerLines;
  base->rewind();
  char buf[256];
  for (;;) {
    unsigned int pos = (unsigned int)base->position();
    if (!base->readLine(buf, sizeof(buf))) break;
    const unsigned char *p = (const unsigned char *)buf;

    if (!strncmp(buf, "trailer", 7)) {
      trailerLines.push_back(pos);
    } else if (isDigit(p[0])) {
      // "n g obj": the leading number, white space, the generation, white space, "obj".
      long long num = 0;
      int i = 0;
      while (isDigit(p[i])) {
        if (num <= kMaxObjectNumber) num = num * 10 + (p[i] - '0');
        ++i;
      }
      if (num <= 0 || !isPdfWhite(p[i])) continue;
      while (isPdfWhite(p[i]))
        ++i;
      if (!isDigit(p[i])) continue;
      long long gen = 0;
      while (isDigit(p[i])) {
        if (gen <= 0x7fffffff) gen = gen * 10 + (p[i] - '0');
        ++i;
      }
      if (!isPdfWhite(p[i])) continue;
      while (isPdfWhite(p[i]))
        ++i;
      if (strncmp((const char *)p + i, "obj", 3) != 0) continue;
      if (gen > 0x7fffffff) gen = 0x7fffffff;
      if (num >= entryCount) {
        long long newSize = (num + 256) & ~0xffLL;
        if (num > kMaxObjectNumber || newSize > entryLimit) {
          // More than the file can hold: this one line is skipped.
          reportError(-1, "Bad object number");
          continue;
        }
        entries = (XrefEntry *)memReallocArray(entries, (int)newSize, sizeof(XrefEntry));
        for (int k = entryCount; k < newSize; ++k) {
          entries[k].offset = kUnset;
          entries[k].generation = 0;
          entries[k].kind = kXrefFree;
        }
        entryCount = (int)newSize;
      }
      XrefEntry &e = entries[num];
      if (e.kind == kXrefFree || gen >= e.generation) {
        e.offset = pos - start;
        e.generation = (int)gen;
        e.kind = kXrefInFile;
      }
    } else if (!strncmp(buf, "endstream", 9)) {
      if (streamEndCount == streamEndCapacity) {
        streamEndCapacity += 64;
        streamEnds =
            (unsigned int *)memReallocArray(streamEnds, streamEndCapacity, sizeof(unsigned int));
      }
      streamEnds[streamEndCount++] = pos;
    }
  }
  base->finish();

  // The last trailer with a "Root" reference wins. Each is read only up to the
  // next "trailer" line: a damaged dictionary that never closes would
  // otherwise be read to the end of the file once per trailer line.
  for (size_t k = 0; k < trailerLines.size(); ++k) {
    unsigned int from = trailerLines[k] + 7;
    bool limited = k + 1 < trailerLines.size();
    unsigned int length = limited ? trailerLines[k + 1] - from : 0;
    PdfObject none;
    none.initNull();
    BaseStream *sub = base->makeSubStream(from, limited, length, &none);
    if (!sub) continue;
    PdfObject obj;
    {
      PdfParser parser(nullptr, std::make_unique<PdfLexer>(nullptr, std::unique_ptr<Stream>(sub)));
      parser.readObject(&obj);
    }
    if (!obj.isDict()) continue;
    PdfObject root;
    obj.dictGetRaw("Root", &root);
    if (root.isRef()) {
      rootNum = root.refNumber();
      rootGen = root.refGeneration();
      trailerDict.release();
      obj.copyTo(&trailerDict);
      haveRoot = true;
    }
  }

  if (!haveRoot && !findCatalogObject()) {
    reportError(-1, "Couldn't find trailer dictionary");
    return false;
  }
  return true;
}

bool XrefTable::findCatalogObject() {
  std::vector<std::pair<unsigned int, int>> inFile; // (offset, number)
  for (int i = 0; i < entryCount; ++i) {
    if (entries[i].kind == kXrefInFile && entries[i].offset != kUnset) {
      inFile.emplace_back(entries[i].offset, i);
    }
  }
  std::sort(inFile.rbegin(), inFile.rend());
  for (const auto &[offset, number] : inFile) {
    PdfObject obj;
    loadObject(number, entries[number].generation, &obj);
    if (!obj.isDict() || !obj.dictValue()->isOfType("Catalog")) continue;
    rootNum = number;
    rootGen = entries[number].generation;
    trailerDict.release();
    trailerDict.becomeDict(nullptr);
    PdfObject root;
    root.initRef(rootNum, rootGen);
    trailerDict.dictAdd(memDupString("Root"), &root);
    return true;
  }
  return false;
}

bool XrefTable::objectsFound() const {
  for (int i = 0; i < entryCount; ++i) {
    if (entries[i].kind != kXrefFree) return true;
  }
  return false;
}

//------------------------------------------------------------------------
// Loading objects
//------------------------------------------------------------------------

PdfObject *XrefTable::loadObject(int number, int generation, PdfObject *dst) {
  // An object asked for while it is being loaded (a stream whose "Length" is
  // the stream itself, an object stream that contains itself) is null, and
  // so is a chain of nested loads that will not end.
  if ((int)loading.size() >= kMaxLoadDepth ||
      std::find(loading.begin(), loading.end(), number) != loading.end()) {
    return dst->initNull();
  }
  loading.push_back(number);
  struct Loaded {
    std::vector<int> &list;
    ~Loaded() { list.pop_back(); }
  } loaded{loading};
  loadObjectUnguarded(number, generation, dst);
  return dst;
}

PdfObject *XrefTable::loadObjectUnguarded(int number, int generation, PdfObject *dst) {
  if (number < 0 || number >= entryCount) return dst->initNull();
  const XrefEntry e = entries[number];

  if (e.kind == kXrefInFile && e.generation == generation && e.offset != kUnset) {
    std::unique_ptr<PdfParser> parser = parserAt(this, start + e.offset);
    if (!parser) return dst->initNull();
    PdfObject num, gen, cmd;
    parser->readObject(&num);
    parser->readObject(&gen);
    parser->readObject(&cmd);
    if (!num.isInt() || num.intValue() != number || !gen.isInt() || gen.intValue() != generation ||
        !cmd.isCmdEqual("obj")) {
      return dst->initNull();
    }
    if (isEncrypted) {
      parser->readObject(dst, fileKey, fileKeyLength, number, generation);
    } else {
      parser->readObject(dst);
    }
    return dst;
  }

  if (e.kind == kXrefInObjectStream && generation == 0) {
    // Held here: reading the object may load others, which may put this store aside.
    std::shared_ptr<CompressedObjectStore> store = objectStream((int)e.offset);
    return store->getObject(e.generation, number, dst);
  }
  return dst->initNull();
}

std::shared_ptr<CompressedObjectStore> XrefTable::objectStream(int number) {
  for (size_t i = 0; i < objectStreams.size(); ++i) {
    if (objectStreams[i]->objectStreamNumber() == number) {
      std::shared_ptr<CompressedObjectStore> store = objectStreams[i];
      objectStreams.erase(objectStreams.begin() + (long)i);
      objectStreams.insert(objectStreams.begin(), store);
      return store;
    }
  }
  // Built aside first: building loads the object stream, which may in turn load objects of
  // other object streams.
  auto store = std::make_shared<CompressedObjectStore>(this, number);
  objectStreams.insert(objectStreams.begin(), store);
  // The least recently used go beyond the count or the budget; the newest always stays.
  size_t kept = 0, bytes = 0;
  while (kept < objectStreams.size() && kept < kObjectStreamsKept &&
         (kept == 0 || bytes + objectStreams[kept]->dataSize() <= kObjectStreamBytesKept)) {
    bytes += objectStreams[kept]->dataSize();
    ++kept;
  }
  objectStreams.resize(kept);
  return store;
}

//------------------------------------------------------------------------
// Encryption state, stream ends, permissions, info
//------------------------------------------------------------------------

void XrefTable::installDecryptionKey(int permissionFlags, bool ownerPasswordAcceptedA,
                                     const unsigned char *key, int keyLengthA,
                                     int encryptionVersionA) {
  isEncrypted = true;
  permissions = permissionFlags;
  ownerAccepted = ownerPasswordAcceptedA;
  fileKeyLength = keyLengthA > 16 ? 16 : keyLengthA < 0 ? 0 : keyLengthA;
  if (fileKeyLength > 0) memcpy(fileKey, key, fileKeyLength);
  encVersion = encryptionVersionA;
  // Objects parsed before the key was known stay as they were read.
  objectStreams.clear();
}

bool XrefTable::findStreamEnd(unsigned int streamStart, unsigned int *streamEnd) const {
  if (streamEndCount == 0 || streamEnds[streamEndCount - 1] < streamStart) return false;
  int lo = -1, hi = streamEndCount - 1;
  // Invariant: streamEnds[lo] < streamStart <= streamEnds[hi].
  while (hi - lo > 1) {
    int mid = lo + (hi - lo) / 2;
    if (streamEnds[mid] < streamStart) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  *streamEnd = streamEnds[hi];
  return true;
}

bool XrefTable::permits(int bit, bool ignoreOwnerPassword) const {
  if (ownerAccepted && !ignoreOwnerPassword) return true;
  return (permissions & bit) != 0;
}

bool XrefTable::mayPrint(bool ignoreOwnerPassword) const {
  return permits(4, ignoreOwnerPassword);
}
bool XrefTable::mayChange(bool ignoreOwnerPassword) const {
  return permits(8, ignoreOwnerPassword);
}
bool XrefTable::mayCopy(bool ignoreOwnerPassword) const {
  return permits(16, ignoreOwnerPassword);
}
bool XrefTable::mayAnnotate(bool ignoreOwnerPassword) const {
  return permits(32, ignoreOwnerPassword);
}

PdfObject *XrefTable::docInfo(PdfObject *dst) {
  if (!trailerDict.isDict()) return dst->initNull();
  return trailerDict.dictGetResolved("Info", dst);
}

PdfObject *XrefTable::docInfoRaw(PdfObject *dst) {
  if (!trailerDict.isDict()) return dst->initNull();
  return trailerDict.dictGetRaw("Info", dst);
}
