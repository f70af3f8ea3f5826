/*
 * Turns a document's encryption dictionary into a file key. The handler's constructor checks the
 * dictionary's values and copies the ones it needs, setting ok only once they have all passed. The
 * password check then runs one or more authentications, each handing the stored values and one
 * pair of passwords to computeFileKey, which is also given the key buffer and the owner flag.
 * While ok is false, authentication refuses without computing anything.
 */
#include "pdf/SecurityHandler.h"

#include "base/ErrorReport.h"
#include "pdf/ByteString.h"
#include "pdf/Decrypt.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/XrefTable.h"

#include <cstring>

namespace {

// Authentication attempts made through askCredentials after the given passwords failed.
const int kMaxCredentialRequests = 3;

// Shortest file key the key derivation is defined for (40 bits).
const int kMinKeyLength = 5;

// An absent string becomes a null pointer here and a zero length in lengthOf, so a password that
// was not given needs no special case in authenticate.
const unsigned char *bytesOf(const ByteString *s) {
  return s ? reinterpret_cast<const unsigned char *>(s->chars()) : nullptr;
}

int lengthOf(const ByteString *s) {
  return s ? s->length() : 0;
}

} // namespace

//------------------------------------------------------------------------
// SecurityHandler
//------------------------------------------------------------------------

SecurityHandler *SecurityHandler::create(PdfDocument *doc, PdfObject *encryptDict) {
  PdfObject filter;
  encryptDict->dictGetResolved("Filter", &filter);
  if (!filter.isName()) {
    reportError(-1, "Missing or invalid 'Filter' entry in encryption dictionary");
    return nullptr;
  }
  if (strcmp(filter.nameValue(), "Standard") != 0) {
    reportError(-1, "Couldn't find the '%s' security handler", filter.nameValue());
    return nullptr;
  }
  // A handler is returned even when its constructor rejects the dictionary; that shows only later,
  // when authentication fails.
  return new StandardSecurityHandler(doc, encryptDict);
}

SecurityHandler::~SecurityHandler() {}

bool SecurityHandler::checkPasswords(const char *ownerPassword, const char *userPassword) {
  SecurityCredentials *credentials = nullptr;
  // With neither password given, credentials stay null and the first attempt runs without any
  // password.
  if (ownerPassword || userPassword) credentials = makeCredentials(ownerPassword, userPassword);
  bool accepted = authenticate(credentials);
  if (credentials) freeCredentials(credentials);
  // Runs only after the first attempt has failed, so there are at most four authentications in
  // all. Null from askCredentials ends the loop early. Each set of credentials is freed right
  // after its use.
  for (int attempt = 0; !accepted && attempt < kMaxCredentialRequests; ++attempt) {
    credentials = askCredentials();
    if (!credentials) break;
    accepted = authenticate(credentials);
    freeCredentials(credentials);
  }
  if (!accepted) reportError(-1, "Incorrect password");
  return accepted;
}

//------------------------------------------------------------------------
// StandardSecurityHandler
//------------------------------------------------------------------------

StandardSecurityHandler::StandardSecurityHandler(PdfDocument *docA, PdfObject *encryptDict)
    : SecurityHandler(docA), permissions(0), ownerAccepted(false), fileKey{}, keyLength(0),
      version(0), revision(0), encryptMetadata(true), ownerKey(nullptr), userKey(nullptr),
      fileId(nullptr), ok(false) {
  // These objects are local, so whatever must outlive the constructor is copied out of them below.
  PdfObject vObj, rObj, lengthObj, oObj, uObj, pObj, idObj;
  encryptDict->dictGetResolved("V", &vObj);
  encryptDict->dictGetResolved("R", &rObj);
  encryptDict->dictGetResolved("Length", &lengthObj);
  encryptDict->dictGetResolved("O", &oObj);
  encryptDict->dictGetResolved("U", &uObj);
  encryptDict->dictGetResolved("P", &pObj);
  PdfObject *trailer = doc->xref()->trailer();
  if (trailer->isDict()) trailer->dictGetResolved("ID", &idObj);

  // Both stored keys must be exactly 32 bytes long. Returning here leaves the key pointers null
  // and ok false.
  if (!vObj.isInt() || !rObj.isInt() || !pObj.isInt() || !oObj.isString() ||
      oObj.stringValue()->length() != 32 || !uObj.isString() ||
      uObj.stringValue()->length() != 32) {
    reportError(-1, "Weird encryption info");
    return;
  }
  version = vObj.intValue();
  revision = rObj.intValue();
  if (revision == 2) {
    keyLength = 5;
  } else {
    // This "Length" counts bits, so 128 gives 16 bytes; without one the key is 5 bytes.
    keyLength = lengthObj.isInt() ? lengthObj.intValue() / 8 : 5;
  }

  if (version == 4 && revision == 4) {
    // Crypt filters: one RC4 filter for both strings and streams is revision 3.
    PdfObject cf, stmF, strF;
    encryptDict->dictGetResolved("CF", &cf);
    encryptDict->dictGetResolved("StmF", &stmF);
    encryptDict->dictGetResolved("StrF", &strF);
    // Only a single filter named for both strings and streams is looked up in "CF". In all other
    // cases version and revision stay 4 and are turned down by the check further on.
    if (cf.isDict() && stmF.isName() && strF.isName() &&
        !strcmp(stmF.nameValue(), strF.nameValue())) {
      PdfObject filter;
      cf.dictGetResolved(stmF.nameValue(), &filter);
      if (filter.isDict()) {
        PdfObject cfm;
        filter.dictGetResolved("CFM", &cfm);
        if (cfm.isNameEqual("V2")) {
          version = 2;
          revision = 3;
          PdfObject filterLength;
          filter.dictGetResolved("Length", &filterLength);
          // The filter's own length is taken as bytes, without the division by 8 used above: 16
          // here means the same as 128 there. It replaces the length worked out earlier.
          if (filterLength.isInt()) keyLength = filterLength.intValue();
        }
      }
    }
    PdfObject encMeta;
    encryptDict->dictGetResolved("EncryptMetadata", &encMeta);
    if (encMeta.isBool()) encryptMetadata = encMeta.boolValue();
  }

  permissions = pObj.intValue();
  // These clones belong to the handler and are deleted in its destructor.
  ownerKey = oObj.stringValue()->clone();
  userKey = uObj.stringValue()->clone();

  // The cap comes after both places that can set the length, so it covers the filter's value too.
  if (keyLength > StreamDecryptor::kMaxFileKeyLength) {
    keyLength = StreamDecryptor::kMaxFileKeyLength;
  }
  // A version 4 dictionary gets through only if the filter step above rewrote it to version 2,
  // revision 3.
  if ((version != 1 && version != 2) || (revision != 2 && revision != 3)) {
    reportError(-1, "Unsupported version/revision (%d/%d) of Standard security handler", version,
                revision);
    return;
  }
  // A key shorter than 40 bits (a "Length" below 40) is not one the key
  // derivation can use.
  if (keyLength < kMinKeyLength) {
    reportError(-1, "Weird encryption info");
    return;
  }
  PdfObject first;
  if (idObj.isArray()) idObj.arrayGetResolved(0, &first);
  // A missing or unusable "ID" gives an empty string rather than a failure, so such documents can
  // still be authenticated.
  fileId = first.isString() ? first.stringValue()->clone() : new ByteString();
  ok = true;
}

// Early returns in the constructor leave some of these pointers null, which delete accepts.
StandardSecurityHandler::~StandardSecurityHandler() {
  delete ownerKey;
  delete userKey;
  delete fileId;
}

SecurityCredentials *StandardSecurityHandler::makeCredentials(const char *ownerPassword,
                                                              const char *userPassword) {
  SecurityCredentials *credentials = new SecurityCredentials;
  credentials->ownerPassword = ownerPassword ? new ByteString(ownerPassword) : nullptr;
  credentials->userPassword = userPassword ? new ByteString(userPassword) : nullptr;
  return credentials;
}

// Frees what makeCredentials allocated; either password may be null.
void StandardSecurityHandler::freeCredentials(SecurityCredentials *credentials) {
  delete credentials->ownerPassword;
  delete credentials->userPassword;
  delete credentials;
}

bool StandardSecurityHandler::authenticate(SecurityCredentials *credentials) {
  if (!ok) return false;
  const ByteString *owner = credentials ? credentials->ownerPassword : nullptr;
  const ByteString *user = credentials ? credentials->userPassword : nullptr;
  // Null credentials reach this call as two null passwords of length zero.
  return computeFileKey(version, revision, keyLength, bytesOf(ownerKey), bytesOf(userKey),
                        permissions, bytesOf(fileId), lengthOf(fileId), bytesOf(owner),
                        lengthOf(owner), bytesOf(user), lengthOf(user), fileKey, encryptMetadata,
                        &ownerAccepted);
}
