// The cross-reference table of an opened PDF file: reads the chain of classic
// tables and cross-reference streams (or rebuilds the table by scanning the
// file), loads indirect objects on demand and holds the encryption state.
#ifndef QUENDRA_PDF_XREFTABLE_H
#define QUENDRA_PDF_XREFTABLE_H

#include "pdf/PdfObject.h"

#include <memory>
#include <unordered_set>
#include <vector>

class BaseStream;
class CompressedObjectStore;
class PdfParser;
class StreamEndFinder;

enum XrefEntryKind { kXrefFree = 0, kXrefInFile = 1, kXrefInObjectStream = 2 };

struct XrefEntry {
  // Byte offset relative to the table's start, or for kXrefInObjectStream the
  // number of the object stream; 0xFFFFFFFF while the entry is not set.
  unsigned int offset;
  // Generation, or for kXrefInObjectStream the index inside the object stream.
  int generation;
  XrefEntryKind kind;
};

// Data a higher layer keeps for the life of one document; the table deletes it with itself.
class XrefAttachment {
public:
  virtual ~XrefAttachment() = default;
};

class XrefTable {
public:
  // Reads the table from the document's base stream; the caller then tests ok().
  explicit XrefTable(BaseStream *baseStream);
  ~XrefTable();
  XrefTable(const XrefTable &) = delete;
  XrefTable &operator=(const XrefTable &) = delete;

  bool ok() const { return okFlag; }
  int errorCode() const { return errCode; }
  // Whether the file holds any object (a table read or rebuilt with an entry in use); a table
  // that failed without one found no objects at all.
  bool objectsFound() const;
  PdfObject *trailer() { return &trailerDict; }
  int rootNumber() const { return rootNum; }
  int rootGeneration() const { return rootGen; }
  bool encrypted() const { return isEncrypted; }
  int size() const { return entryCount; }
  unsigned int lastStartXref() const { return startXrefOffset; }
  // Entry of an object number (for tests and diagnostics); null outside the table.
  const XrefEntry *entry(int number) const {
    return number >= 0 && number < entryCount ? &entries[number] : nullptr;
  }

  // Loads object (number, generation) into dst and returns it; a null object
  // when it cannot be loaded (also while the same object is being loaded).
  PdfObject *loadObject(int number, int generation, PdfObject *dst);
  void installDecryptionKey(int permissionFlags, bool ownerPasswordAccepted,
                            const unsigned char *key, int keyLength, int encryptionVersion);
  // The smallest recorded "endstream" line offset at or after streamStart.
  bool findStreamEnd(unsigned int streamStart, unsigned int *streamEnd) const;

  bool mayPrint(bool ignoreOwnerPassword = false) const;
  bool mayChange(bool ignoreOwnerPassword = false) const;
  bool mayCopy(bool ignoreOwnerPassword = false) const;
  bool mayAnnotate(bool ignoreOwnerPassword = false) const;

  PdfObject *docInfo(PdfObject *dst);
  PdfObject *docInfoRaw(PdfObject *dst);

  int permissionFlags() const { return permissions; }
  bool ownerPasswordAccepted() const { return ownerAccepted; }
  int encryptionVersion() const { return encVersion; }
  int keyLength() const { return fileKeyLength; }

  // The document's font cache, kept by the fonts layer (null until it makes one).
  XrefAttachment *fontCache() const { return fontCacheSlot.get(); }
  void setFontCache(std::unique_ptr<XrefAttachment> cache) { fontCacheSlot = std::move(cache); }
  // The document's shading cache, kept by the graphics layer (null until it makes one).
  XrefAttachment *shadingCache() const { return shadingCacheSlot.get(); }
  void setShadingCache(std::unique_ptr<XrefAttachment> cache) {
    shadingCacheSlot = std::move(cache);
  }

private:
  unsigned int findStartXref();
  bool readSection(unsigned int offset, unsigned int *next, bool *haveNext, bool viaXrefStm,
                   std::vector<int> *classicFree);
  bool readClassicSection(PdfParser *parser, unsigned int *next, bool *haveNext, bool viaXrefStm);
  bool readStreamSection(PdfObject *streamObj, unsigned int *next, bool *haveNext,
                         const std::vector<int> *overridable);
  bool growTo(long long needed);
  bool rebuild();
  // After a rebuild that found no trailer naming the root: the last object of the file whose
  // dictionary is of type Catalog becomes the root, under a trailer of its own.
  bool findCatalogObject();
  bool permits(int bit, bool ignoreOwnerPassword) const;
  PdfObject *loadObjectUnguarded(int number, int generation, PdfObject *dst);
  // The parsed object stream `number`, kept among the most recently used ones.
  std::shared_ptr<CompressedObjectStore> objectStream(int number);
  // The constructor's reading of the table.
  void read();
  // A parser over the file from an absolute offset, bound to `xref` (this table or null).
  std::unique_ptr<PdfParser> parserAt(XrefTable *xref, unsigned int pos);

  BaseStream *base;
  unsigned int start;
  XrefEntry *entries;
  int entryCount;
  int rootNum, rootGen;
  bool okFlag;
  int errCode;
  PdfObject trailerDict;
  unsigned int startXrefOffset;
  unsigned int *streamEnds;
  int streamEndCount;
  int streamEndCapacity;
  // Parsed object streams, most recently used first (see kObjectStreamsKept).
  std::vector<std::shared_ptr<CompressedObjectStore>> objectStreams;
  // Where the file's streams end when their lengths do not tell.
  std::unique_ptr<StreamEndFinder> streamEndFinder;
  bool isEncrypted;
  int permissions;
  bool ownerAccepted;
  unsigned char fileKey[16];
  int fileKeyLength;
  int encVersion;

  // Largest table the file can plausibly need (see maxEntries in the reader).
  int entryLimit;
  // Bytes of the file from the table's start: no object in use lies beyond them.
  long long fileLength;
  // Sections already read, to end a Prev/XRefStm chain that loops.
  std::unordered_set<unsigned int> visitedSections;
  // Objects being loaded right now (innermost last), to refuse re-entry.
  std::vector<int> loading;
  std::unique_ptr<XrefAttachment> fontCacheSlot;
  std::unique_ptr<XrefAttachment> shadingCacheSlot;
};

#endif
