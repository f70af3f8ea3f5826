// Placeholder until the table reader is in place: no object can be loaded.
#include "pdf/XrefTable.h"

#include "pdf/Stream.h"

XrefTable::XrefTable(BaseStream *baseStream)
    : base(baseStream), start(baseStream ? baseStream->getStart() : 0), entries(nullptr),
      entryCount(0), rootNum(0), rootGen(0), okFlag(false), errCode(3), startXrefOffset(0),
      streamEnds(nullptr), streamEndCount(0), isEncrypted(false), permissions(0xfffc),
      ownerAccepted(false), fileKey{}, fileKeyLength(0), encryptionVersion(0) {}

XrefTable::~XrefTable() {}

PdfObject *XrefTable::loadObject(int, int, PdfObject *dst) {
  return dst->initNull();
}

void XrefTable::installDecryptionKey(int permissionFlags, bool ownerPasswordAccepted,
                                     const unsigned char *key, int keyLength,
                                     int encryptionVersionA) {
  isEncrypted = true;
  permissions = permissionFlags;
  ownerAccepted = ownerPasswordAccepted;
  fileKeyLength = keyLength > 16 ? 16 : keyLength < 0 ? 0 : keyLength;
  for (int i = 0; i < fileKeyLength; ++i) {
    fileKey[i] = key[i];
  }
  encryptionVersion = encryptionVersionA;
}

bool XrefTable::findStreamEnd(unsigned int, unsigned int *) const {
  return false;
}

bool XrefTable::permits(int bit, bool ignoreOwnerPassword) const {
  if (ownerAccepted && !ignoreOwnerPassword) {
    return true;
  }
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
  return dst->initNull();
}
PdfObject *XrefTable::docInfoRaw(PdfObject *dst) {
  return dst->initNull();
}
