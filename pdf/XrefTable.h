// The cross-reference table of an opened PDF file: locates indirect objects and loads them,
// and holds the encryption state.
#ifndef QUENDRA_PDF_XREFTABLE_H
#define QUENDRA_PDF_XREFTABLE_H

#include "pdf/PdfObject.h"

class BaseStream;

enum XrefEntryKind { kXrefFree = 0, kXrefInFile = 1, kXrefInObjectStream = 2 };

struct XrefEntry {
  unsigned int offset; // 0xFFFFFFFF: not set
  int generation;
  XrefEntryKind kind;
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
  PdfObject *trailer() { return &trailerDict; }
  int rootNumber() const { return rootNum; }
  int rootGeneration() const { return rootGen; }
  bool encrypted() const { return isEncrypted; }
  int size() const { return entryCount; }
  unsigned int lastStartXref() const { return startXrefOffset; }

  // Loads object (number, generation) into dst and returns it; a null object when it cannot
  // be loaded.
  PdfObject *loadObject(int number, int generation, PdfObject *dst);
  void installDecryptionKey(int permissionFlags, bool ownerPasswordAccepted,
                            const unsigned char *key, int keyLength, int encryptionVersion);
  // The smallest recorded "endstream" line offset at or after streamStart.
  bool findStreamEnd(unsigned int streamStart, unsigned int *streamEnd) const;

  bool mayPrint(bool ignoreOwnerPassword) const;
  bool mayChange(bool ignoreOwnerPassword) const;
  bool mayCopy(bool ignoreOwnerPassword) const;
  bool mayAnnotate(bool ignoreOwnerPassword) const;

  PdfObject *docInfo(PdfObject *dst);
  PdfObject *docInfoRaw(PdfObject *dst);

private:
  bool permits(int bit, bool ignoreOwnerPassword) const;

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
  bool isEncrypted;
  int permissions;
  bool ownerAccepted;
  unsigned char fileKey[16];
  int fileKeyLength;
  int encryptionVersion;
};

#endif
