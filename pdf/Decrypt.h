// MD5, RC4 and the key handling of the standard password security of PDF
// (RC4, revisions 2 and 3, file keys of 40 to 128 bits).
#ifndef QUENDRA_PDF_DECRYPT_H
#define QUENDRA_PDF_DECRYPT_H

// MD5 (RFC 1321) of `length` bytes. `digest` receives 16 bytes and may be the
// message buffer itself.
void md5Digest(const unsigned char *message, int length, unsigned char *digest);

// RC4 key schedule: fills the 256-byte permutation `state` from the key.
// A key length below 1 is treated as a single zero byte.
void rc4SetKey(const unsigned char *key, int keyLength, unsigned char *state);

// One RC4 step: advances x and y, returns `c` XOR the key stream byte.
unsigned char rc4DecodeByte(unsigned char *state, unsigned char *x, unsigned char *y,
                            unsigned char c);

// Per-object RC4 decryptor: derives the object key from the file key, the
// object number and the generation, then decrypts bytes one at a time.
class StreamDecryptor {
public:
  // Longest file key accepted; longer keys are cut to this length.
  static const int kMaxFileKeyLength = 16;

  StreamDecryptor(const unsigned char *fileKey, int fileKeyLength, int objNum, int objGen);

  // Starts the key stream again so that the same data can be decrypted once more.
  void restart();

  // Decrypts one byte (0 to 255).
  unsigned char decodeByte(unsigned char c);

  int objectKeyLength() const { return keyLength; }
  const unsigned char *objectKey() const { return key; }

private:
  int keyLength;                            // min(file key length + 5, 16)
  unsigned char key[kMaxFileKeyLength + 5]; // the object key (first keyLength bytes)
  unsigned char state[256];                 // RC4 permutation
  unsigned char x, y;                       // RC4 indices
};

// The 32-byte password padding string of the standard security handler.
extern const unsigned char kPasswordPadding[32];

// Checks a user password (null = empty) for revision 2 or 3 and leaves the file
// key candidate (16 bytes; the first keyLength are used) in `fileKey` whatever
// the result. `ownerKey` and `userKey` are the 32-byte O and U strings.
bool checkUserPassword(int revision, int keyLength, const unsigned char *ownerKey,
                       const unsigned char *userKey, int permissions, const unsigned char *fileId,
                       int fileIdLength, const unsigned char *userPassword, int userPasswordLength,
                       unsigned char *fileKey, bool encryptMetadata);

// Derives the file key: tries the owner password first (when given), then the
// user password (null = empty). `ownerAccepted` tells which one succeeded.
bool computeFileKey(int version, int revision, int keyLength, const unsigned char *ownerKey,
                    const unsigned char *userKey, int permissions, const unsigned char *fileId,
                    int fileIdLength, const unsigned char *ownerPassword, int ownerPasswordLength,
                    const unsigned char *userPassword, int userPasswordLength,
                    unsigned char *fileKey, bool encryptMetadata, bool *ownerAccepted);

#endif
