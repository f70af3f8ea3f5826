/*
 * Derives file keys from passwords and decrypts data with them, using the MD5 and RC4 routines
 * defined first. computeFileKey tries the owner password by recovering a user password from the
 * owner entry, then falls back to the given user password; both routes end in checkUserPassword,
 * which builds the key and tests it against the user entry. A StreamDecryptor mixes a file key
 * with an object and generation number into an RC4 key of its own. RC4 state changes with each
 * byte, so data must be decoded in order from a fresh state.
 */
#include "pdf/Decrypt.h"

#include <cstdint>
#include <cstring>

// Serves twice: it fills short passwords up to 32 bytes, and it is the known text that the user
// entry is checked against.
const unsigned char kPasswordPadding[32] = {
    0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e, 0x56, 0xff, 0xfa, 0x01, 0x08,
    0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68, 0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a};

//------------------------------------------------------------------------
// MD5
//------------------------------------------------------------------------

namespace {

// n must be 1 to 31, since a shift by 32 is undefined; the shifts in the table below run from 4 to
// 23.
inline uint32_t rotateLeft(uint32_t v, int n) {
  return (v << n) | (v >> (32 - n));
}

const uint32_t kMd5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

const int kMd5Shift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                           5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                           4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                           6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Folds one 64-byte block into h, which carries the hash from block to block.
void md5Block(uint32_t h[4], const unsigned char *block) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) {
    // Words are assembled byte by byte in little-endian order, so host byte order and alignment do
    // not matter.
    w[i] = uint32_t(block[4 * i]) | (uint32_t(block[4 * i + 1]) << 8) |
           (uint32_t(block[4 * i + 2]) << 16) | (uint32_t(block[4 * i + 3]) << 24);
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each group of 16 steps uses its own mixing function and visits all 16 words in a different
    // order; the second starts with words 1, 6, 11, 0.
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    uint32_t t = d;
    d = c;
    c = b;
    b = b + rotateLeft(a + f + kMd5Sine[i] + w[g], kMd5Shift[i]);
    a = t;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
}

} // namespace

// Writes 16 bytes to digest. They are stored after the whole message has been consumed, so digest
// may be the same buffer as message, which the repeated hashing below relies on.
void md5Digest(const unsigned char *message, int length, unsigned char *digest) {
  uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  if (length < 0) length = 0;
  int full = length / 64;
  for (int i = 0; i < full; ++i)
    md5Block(h, message + 64 * i);

  // Final one or two blocks: the rest, 0x80, zeros, and the bit length.
  unsigned char tail[128];
  int rest = length - 64 * full;
  if (rest > 0) memcpy(tail, message + 64 * full, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the 8 length bytes need 9 bytes: a rest of 55 exactly fills one block, while
  // 56 needs a second.
  int tailLength = rest < 56 ? 64 : 128;
  memset(tail + rest + 1, 0, tailLength - rest - 1);
  // Widening before the multiplication keeps the bit count from overflowing an int.
  uint64_t bits = uint64_t(length) * 8;
  for (int i = 0; i < 8; ++i)
    tail[tailLength - 8 + i] = (unsigned char)(bits >> (8 * i));
  md5Block(h, tail);
  if (tailLength == 128) md5Block(h, tail + 64);

  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j)
      digest[4 * i + j] = (unsigned char)(h[i] >> (8 * j));
  }
}

//------------------------------------------------------------------------
// RC4
//------------------------------------------------------------------------

void rc4SetKey(const unsigned char *key, int keyLength, unsigned char *state) {
  static const unsigned char zero = 0;
  // An empty key would make i % keyLength divide by zero, so a one-byte key takes its place.
  if (keyLength < 1) {
    key = &zero;
    keyLength = 1;
  }
  for (int i = 0; i < 256; ++i)
    state[i] = (unsigned char)i;
  // An unsigned char wraps at 256, which keeps j a valid index into the 256-byte state.
  unsigned char j = 0;
  for (int i = 0; i < 256; ++i) {
    j = (unsigned char)(j + state[i] + key[i % keyLength]);
    unsigned char t = state[i];
    state[i] = state[j];
    state[j] = t;
  }
}

// Advances x, y and state by one step and XORs c with the resulting key byte. Because it is an
// XOR, the same call both encrypts and decrypts.
unsigned char rc4DecodeByte(unsigned char *state, unsigned char *x, unsigned char *y,
                            unsigned char c) {
  unsigned char x1 = *x = (unsigned char)(*x + 1);
  unsigned char y1 = *y = (unsigned char)(*y + state[x1]);
  unsigned char tx = state[x1];
  unsigned char ty = state[y1];
  state[x1] = ty;
  state[y1] = tx;
  // tx + ty can reach 510 as an int; the cast brings it back into the table.
  return c ^ state[(unsigned char)(tx + ty)];
}

//------------------------------------------------------------------------
// StreamDecryptor
//------------------------------------------------------------------------

StreamDecryptor::StreamDecryptor(const unsigned char *fileKey, int fileKeyLength, int objNum,
                                 int objGen) {
  if (fileKeyLength < 0) fileKeyLength = 0;
  // buf below has room for this many key bytes plus the five object bytes.
  if (fileKeyLength > kMaxFileKeyLength) fileKeyLength = kMaxFileKeyLength;
  unsigned char buf[kMaxFileKeyLength + 5];
  if (fileKeyLength > 0) memcpy(buf, fileKey, fileKeyLength);
  // The low three bytes of the object number and the low two of the generation follow the key,
  // lowest first: object 300, generation 0 adds 2c 01 00 00 00.
  buf[fileKeyLength] = (unsigned char)(objNum & 0xff);
  buf[fileKeyLength + 1] = (unsigned char)((objNum >> 8) & 0xff);
  buf[fileKeyLength + 2] = (unsigned char)((objNum >> 16) & 0xff);
  buf[fileKeyLength + 3] = (unsigned char)(objGen & 0xff);
  buf[fileKeyLength + 4] = (unsigned char)((objGen >> 8) & 0xff);
  unsigned char digest[16];
  md5Digest(buf, fileKeyLength + 5, digest);
  // The object key is five bytes longer than the file key, up to the 16 bytes of the digest: 5
  // gives 10, 16 stays 16.
  keyLength = fileKeyLength + 5 < 16 ? fileKeyLength + 5 : 16;
  memset(key, 0, sizeof(key));
  memcpy(key, digest, keyLength);
  restart();
}

// Rebuilds the state from the kept key, because decoding permutes it; needed before the same data
// are decoded again from their start.
void StreamDecryptor::restart() {
  rc4SetKey(key, keyLength, state);
  x = y = 0;
}

unsigned char StreamDecryptor::decodeByte(unsigned char c) {
  return rc4DecodeByte(state, &x, &y, c);
}

//------------------------------------------------------------------------
// File key derivation and password checks
//------------------------------------------------------------------------

namespace {

const int kMaxFileIdLength = 1 << 28;

// The upper bound matches the size of the round key array in rc4Decrypt20.
int clampKeyLength(int n) {
  if (n < 1) return 1;
  if (n > StreamDecryptor::kMaxFileKeyLength) return StreamDecryptor::kMaxFileKeyLength;
  return n;
}

// Produces exactly 32 bytes: a 3-byte password is followed by the first 29 padding bytes, a longer
// one is cut at 32, and a null one becomes pure padding.
void padPassword(const unsigned char *password, int length, unsigned char *out) {
  if (!password || length < 0) length = 0;
  if (length > 32) length = 32;
  if (length > 0) memcpy(out, password, length);
  memcpy(out + length, kPasswordPadding, 32 - length);
}

// RC4 over `data` with `key`, repeated 20 times with the key bytes XOR-ed with
// 19 down to 0 (the revision 3 scheme).
void rc4Decrypt20(const unsigned char *key, int keyLength, unsigned char *data, int length) {
  unsigned char round[StreamDecryptor::kMaxFileKeyLength];
  unsigned char state[256];
  for (int i = 19; i >= 0; --i) {
    for (int j = 0; j < keyLength; ++j)
      round[j] = (unsigned char)(key[j] ^ i);
    // Each round starts from a fresh state with its own key; in the last round, i is 0 and the key
    // is used unchanged.
    rc4SetKey(round, keyLength, state);
    unsigned char x = 0, y = 0;
    for (int k = 0; k < length; ++k)
      data[k] = rc4DecodeByte(state, &x, &y, data[k]);
  }
}

void rc4Decrypt(const unsigned char *key, int keyLength, unsigned char *data, int length) {
  unsigned char state[256];
  rc4SetKey(key, keyLength, state);
  unsigned char x = 0, y = 0;
  for (int k = 0; k < length; ++k)
    data[k] = rc4DecodeByte(state, &x, &y, data[k]);
}

// Feeds several byte ranges to MD5 by concatenating them in one buffer.
class Md5Input {
public:
  explicit Md5Input(int capacity) : data(new unsigned char[capacity > 0 ? capacity : 1]) {}
  ~Md5Input() { delete[] data; }
  Md5Input(const Md5Input &) = delete;
  Md5Input &operator=(const Md5Input &) = delete;
  // Does not check the capacity, so the constructor must be given at least the sum of all lengths
  // added.
  void add(const unsigned char *bytes, int n) {
    if (n > 0) memcpy(data + length, bytes, n);
    length += n;
  }
  void digest(unsigned char *out) const { md5Digest(data, length, out); }

private:
  unsigned char *data;
  int length = 0;
};

} // namespace

// Derives the key into fileKey, then reports whether it fits userKey. fileKey must hold 16 bytes
// whatever keyLength says, and it is overwritten even when the result is false. ownerKey and
// userKey must each hold 32 bytes.
bool checkUserPassword(int revision, int keyLength, const unsigned char *ownerKey,
                       const unsigned char *userKey, int permissions, const unsigned char *fileId,
                       int fileIdLength, const unsigned char *userPassword, int userPasswordLength,
                       unsigned char *fileKey, bool encryptMetadata) {
  int n = clampKeyLength(keyLength);
  if (!fileId || fileIdLength < 0) fileIdLength = 0;
  // A real file ID has 16 bytes; the bound only keeps the sums below from overflowing.
  if (fileIdLength > kMaxFileIdLength) fileIdLength = kMaxFileIdLength;

  unsigned char padded[32];
  padPassword(userPassword, userPasswordLength, padded);

  Md5Input input(32 + 32 + 4 + fileIdLength + 4);
  input.add(padded, 32);
  input.add(ownerKey, 32);
  // The permissions enter as four bytes, lowest first: -4 gives fc ff ff ff.
  unsigned char p[4] = {
      (unsigned char)(permissions & 0xff), (unsigned char)((permissions >> 8) & 0xff),
      (unsigned char)((permissions >> 16) & 0xff), (unsigned char)((permissions >> 24) & 0xff)};
  input.add(p, 4);
  input.add(fileId, fileIdLength);
  if (!encryptMetadata) {
    static const unsigned char ff[4] = {0xff, 0xff, 0xff, 0xff};
    input.add(ff, 4);
  }
  input.digest(fileKey);
  // Each of the 50 passes hashes just the first n bytes of the previous digest but writes all 16.
  if (revision == 3) {
    for (int i = 0; i < 50; ++i)
      md5Digest(fileKey, n, fileKey);
  }

  unsigned char test[32];
  if (revision == 2) {
    memcpy(test, userKey, 32);
    rc4Decrypt(fileKey, n, test, 32);
    // Under revision 2 the right key turns the user entry back into the padding string.
    return memcmp(test, kPasswordPadding, 32) == 0;
  }
  if (revision == 3) {
    memcpy(test, userKey, 32);
    rc4Decrypt20(fileKey, n, test, 32);
    Md5Input expected(32 + fileIdLength);
    expected.add(kPasswordPadding, 32);
    expected.add(fileId, fileIdLength);
    unsigned char hash[16];
    expected.digest(hash);
    // Under revision 3 the entry holds a hash of the padding and file ID, so 16 of its 32 bytes
    // are compared and the rest ignored.
    return memcmp(test, hash, 16) == 0;
  }
  // Other revisions are rejected, although fileKey has been written.
  return false;
}

bool computeFileKey(int /*version*/, int revision, int keyLength, const unsigned char *ownerKey,
                    const unsigned char *userKey, int permissions, const unsigned char *fileId,
                    int fileIdLength, const unsigned char *ownerPassword, int ownerPasswordLength,
                    const unsigned char *userPassword, int userPasswordLength,
                    unsigned char *fileKey, bool encryptMetadata, bool *ownerAccepted) {
  int n = clampKeyLength(keyLength);
  *ownerAccepted = false;
  // A null owner password skips this step; an empty one is still tried, as pure padding.
  if (ownerPassword) {
    unsigned char padded[32];
    padPassword(ownerPassword, ownerPasswordLength, padded);
    unsigned char hash[16];
    md5Digest(padded, 32, hash);
    // Here the whole 16-byte hash is fed back, not just n bytes as in checkUserPassword.
    if (revision == 3) {
      for (int i = 0; i < 50; ++i)
        md5Digest(hash, 16, hash);
    }
    // With the right owner password this becomes the padded user password; at 32 bytes,
    // padPassword passes it on unchanged.
    unsigned char candidate[32];
    memcpy(candidate, ownerKey, 32);
    if (revision == 2) {
      rc4Decrypt(hash, n, candidate, 32);
    } else {
      rc4Decrypt20(hash, n, candidate, 32);
    }
    if (checkUserPassword(revision, keyLength, ownerKey, userKey, permissions, fileId, fileIdLength,
                          candidate, 32, fileKey, encryptMetadata)) {
      *ownerAccepted = true;
      return true;
    }
  }
  // Also reached after a failed owner attempt; the key left by that attempt is overwritten, and
  // ownerAccepted stays false.
  return checkUserPassword(revision, keyLength, ownerKey, userKey, permissions, fileId,
                           fileIdLength, userPassword, userPasswordLength, fileKey,
                           encryptMetadata);
}
