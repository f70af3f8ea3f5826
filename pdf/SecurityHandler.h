// Security handlers: turn a document's encryption dictionary and the user's
// passwords into the file key. Only the standard password handler exists.
#ifndef QUENDRA_PDF_SECURITYHANDLER_H
#define QUENDRA_PDF_SECURITYHANDLER_H

class ByteString;
class PdfDocument;
class PdfObject;

// The passwords of one authentication attempt (owned; either may be null).
struct SecurityCredentials {
  ByteString *ownerPassword;
  ByteString *userPassword;
};

class SecurityHandler {
public:
  // A handler for the encryption dictionary, or null (with a message) when its
  // "Filter" is missing or names an unknown handler.
  static SecurityHandler *create(PdfDocument *doc, PdfObject *encryptDict);

  explicit SecurityHandler(PdfDocument *docA) : doc(docA) {}
  virtual ~SecurityHandler();
  SecurityHandler(const SecurityHandler &) = delete;
  SecurityHandler &operator=(const SecurityHandler &) = delete;

  // Tries the given passwords (either may be null), then asks for more; false
  // (with "Incorrect password") when none is accepted.
  bool checkPasswords(const char *ownerPassword, const char *userPassword);

  virtual SecurityCredentials *makeCredentials(const char *ownerPassword,
                                               const char *userPassword) = 0;
  virtual SecurityCredentials *askCredentials() = 0;
  virtual void freeCredentials(SecurityCredentials *credentials) = 0;
  virtual bool authenticate(SecurityCredentials *credentials) = 0;
  virtual int permissionBits() = 0;
  virtual bool ownerPasswordAccepted() = 0;
  virtual const unsigned char *fileKeyBytes() = 0;
  virtual int fileKeyLength() = 0;
  virtual int encryptionVersion() = 0;

protected:
  PdfDocument *doc;
};

class StandardSecurityHandler : public SecurityHandler {
public:
  StandardSecurityHandler(PdfDocument *doc, PdfObject *encryptDict);
  ~StandardSecurityHandler() override;

  SecurityCredentials *makeCredentials(const char *ownerPassword,
                                       const char *userPassword) override;
  // Nobody is asked: the converter never prompts.
  SecurityCredentials *askCredentials() override { return nullptr; }
  void freeCredentials(SecurityCredentials *credentials) override;
  bool authenticate(SecurityCredentials *credentials) override;
  int permissionBits() override { return permissions; }
  bool ownerPasswordAccepted() override { return ownerAccepted; }
  const unsigned char *fileKeyBytes() override { return fileKey; }
  int fileKeyLength() override { return keyLength; }
  int encryptionVersion() override { return version; }

  bool isOk() const { return ok; }
  int encryptionRevision() const { return revision; }
  bool metadataEncrypted() const { return encryptMetadata; }

private:
  int permissions;
  bool ownerAccepted;
  unsigned char fileKey[16];
  int keyLength;
  int version;
  int revision;
  bool encryptMetadata;
  ByteString *ownerKey;
  ByteString *userKey;
  ByteString *fileId;
  bool ok;
};

#endif
