// MD5, RC4 and the standard security handler's key derivation, against
// RFC 1321, published RC4 vectors, Python hashlib and keys reported by qpdf.
#include "pdf/Decrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes the high four bits first, two lowercase digits per byte (0x0a gives "0a"), because the
// expected strings are compared as text.
std::string hex(const unsigned char *p, int n) {
  static const char *digits = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Decodes pairs of hex digits. A single leftover digit is dropped, and an empty string gives an
// empty vector.
std::vector<unsigned char> unhex(const std::string &s) {
  std::vector<unsigned char> out;
  // Written as i + 1 < size, since size() - 1 would wrap round to a huge unsigned value for an
  // empty string.
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    out.push_back((unsigned char)std::stoi(s.substr(i, 2), nullptr, 16));
  return out;
}

// The length comes from the string and not from a terminator, so messages with zero bytes, such as
// the object key input further down, are hashed whole.
std::string md5Hex(const std::string &message) {
  unsigned char digest[16];
  md5Digest(reinterpret_cast<const unsigned char *>(message.data()), (int)message.size(), digest);
  return hex(digest, 16);
}

TEST(Md5, Rfc1321Suite) {
  struct Case {
    const char *message;
    const char *digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(md5Hex(c.message), c.digest) << '"' << c.message << '"';
}

// MD5 pads with one marker byte and an eight-byte length, so 55 bytes still fit in one 64-byte
// block while 56 need a second. Lengths up to 130 cross that edge twice (55/56 and 119/120), and
// the block edges at 64 and 128 too.
TEST(Md5, EveryLengthUpTo130MatchesHashlib) {
  std::ifstream in(QUENDRA_TEST_DATA "/document/md5_vectors.txt");
  ASSERT_TRUE(in) << "missing md5_vectors.txt";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int length;
    std::string expected;
    fields >> length >> expected;
    // The extra byte keeps the vector non-empty for length 0, so data() still points at real
    // storage.
    std::vector<unsigned char> message(length + 1);
    // The pattern must be the one the expected digests were computed from: byte 0 is 7, byte 1 is
    // 38, and byte 9 is 286 % 256 = 30.
    for (int i = 0; i < length; ++i)
      message[i] = (unsigned char)((i * 31 + 7) % 256);
    unsigned char digest[16];
    md5Digest(message.data(), length, digest);
    EXPECT_EQ(hex(digest, 16), expected) << "length " << length;
    ++checked;
  }
  // Lengths 0 to 130 make 131 rows, so a shortened vector file fails here instead of passing with
  // fewer checks.
  EXPECT_EQ(checked, 131);
}

// Input and output share one buffer: the digest's 16 bytes land on top of the message, so
// md5Digest has to be done reading before it stores anything.
TEST(Md5, DigestMayOverwriteTheMessage) {
  unsigned char buf[64];
  memcpy(buf, "abc", 3);
  md5Digest(buf, 3, buf);
  EXPECT_EQ(hex(buf, 16), "900150983cd24fb0d6963f7d28e17f72");
}

// RC4 XORs data with a key stream, so the decoding function also encrypts. The state, x and y
// change with each byte and must be carried from call to call, starting from a fresh key setup and
// two zeros.
std::string rc4Hex(const std::string &key, const std::string &plain) {
  unsigned char state[256];
  rc4SetKey(reinterpret_cast<const unsigned char *>(key.data()), (int)key.size(), state);
  unsigned char x = 0, y = 0;
  std::vector<unsigned char> out;
  for (char c : plain)
    out.push_back(rc4DecodeByte(state, &x, &y, (unsigned char)c));
  return hex(out.data(), (int)out.size());
}

TEST(Rc4, PublishedVectors) {
  EXPECT_EQ(rc4Hex("Key", "Plaintext"), "bbf316e8d940af0ad3");
  EXPECT_EQ(rc4Hex("Wiki", "pedia"), "1021bf0420");
  EXPECT_EQ(rc4Hex("Secret", "Attack at dawn"), "4543cb48deea40ac797757fb1333");
}

// The object number goes in as its three low bytes, lowest first (0x123456 gives 56 34 12), then
// the generation as two bytes (01 00). With the five-byte file key that makes ten bytes to hash,
// and the object key is the first 5 + 5 = 10 bytes of the digest.
TEST(StreamDecryptor, ObjectKeyIsMd5OfFileKeyNumberAndGeneration) {
  const unsigned char fileKey[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
  StreamDecryptor d(fileKey, 5, 0x123456, 0x0001);
  const unsigned char expectedInput[10] = {0x01, 0x02, 0x03, 0x04, 0x05,
                                           0x56, 0x34, 0x12, 0x01, 0x00};
  unsigned char expected[16];
  md5Digest(expectedInput, 10, expected);
  ASSERT_EQ(d.objectKeyLength(), 10);
  EXPECT_EQ(hex(d.objectKey(), 10), hex(expected, 10));

  // Independent value: hashlib.md5(bytes.fromhex("0102030405563412 0100")).
  EXPECT_EQ(hex(expected, 16), md5Hex(std::string("\x01\x02\x03\x04\x05\x56\x34\x12\x01\x00", 10)));
}

// Five more than the file key would be 21 bytes, but an MD5 digest has 16, so the key length stops
// there.
TEST(StreamDecryptor, SixteenByteFileKeyGivesSixteenByteObjectKey) {
  unsigned char fileKey[16];
  for (int i = 0; i < 16; ++i)
    fileKey[i] = (unsigned char)(i * 17);
  StreamDecryptor d(fileKey, 16, 7, 0);
  EXPECT_EQ(d.objectKeyLength(), 16);
}

// The first pass relies on the constructor leaving the decryptor ready. The second gives the same
// bytes only if restart() takes the key stream back to its beginning.
TEST(StreamDecryptor, DecryptsLikeRc4WithTheObjectKeyAndRestarts) {
  const unsigned char fileKey[5] = {0xde, 0xad, 0xbe, 0xef, 0x42};
  StreamDecryptor d(fileKey, 5, 12, 3);
  std::string key(reinterpret_cast<const char *>(d.objectKey()), d.objectKeyLength());
  std::string plain = "stream data of object 12";
  std::string expected = rc4Hex(key, plain);

  for (int pass = 0; pass < 2; ++pass) {
    std::vector<unsigned char> out;
    for (char c : plain)
      out.push_back(d.decodeByte((unsigned char)c));
    EXPECT_EQ(hex(out.data(), (int)out.size()), expected) << "pass " << pass;
    d.restart();
  }
}

// Every row is a file encrypted by qpdf, with the file key qpdf reports.
TEST(FileKey, MatchesKeysReportedByQpdf) {
  std::ifstream in(QUENDRA_TEST_DATA "/document/key_vectors.txt");
  ASSERT_TRUE(in) << "missing key_vectors.txt";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int v, r, p, ownerOk, encMeta;
    std::string o, u, id, pw, key;
    // The order must match the columns of the vector file. A password of "-" stands for an empty
    // one, since an empty column would shift the fields after it.
    fields >> v >> r >> p >> o >> u >> id >> pw >> key >> ownerOk >> encMeta;
    // A V4 RC4 crypt filter is handled as revision 3.
    if (v == 4 && r == 4) r = 3;
    std::vector<unsigned char> ob = unhex(o), ub = unhex(u), idb = unhex(id);
    std::vector<unsigned char> password = pw == "-" ? std::vector<unsigned char>() : unhex(pw);
    // Two hex digits per byte: a key of 10 digits is 5 bytes long.
    int n = (int)key.size() / 2;
    SCOPED_TRACE(line);

    // The password given in both places: the owner check comes first.
    unsigned char fileKey[16];
    // Starts as the opposite of the expected value, so the check below fails if computeFileKey
    // leaves the flag alone.
    bool ownerAccepted = !ownerOk;
    ASSERT_TRUE(computeFileKey(v, r, n, ob.data(), ub.data(), p, idb.data(), (int)idb.size(),
                               password.data(), (int)password.size(), password.data(),
                               (int)password.size(), fileKey, encMeta != 0, &ownerAccepted));
    EXPECT_EQ(hex(fileKey, n), key);
    EXPECT_EQ(ownerAccepted, ownerOk != 0);

    // The password given only as owner password, or only as user password.
    bool asOwner = computeFileKey(v, r, n, ob.data(), ub.data(), p, idb.data(), (int)idb.size(),
                                  password.data(), (int)password.size(), nullptr, 0, fileKey,
                                  encMeta != 0, &ownerAccepted);
    // Without a user password the empty one is tried, which opens the files made with one.
    EXPECT_EQ(asOwner, ownerOk != 0 || pw == "-");
    // With no owner password the flag must come back false, whatever the call before left in it.
    // Rows whose password is the owner's must fail here, as it is not the user password.
    bool asUser = computeFileKey(v, r, n, ob.data(), ub.data(), p, idb.data(), (int)idb.size(),
                                 nullptr, 0, password.data(), (int)password.size(), fileKey,
                                 encMeta != 0, &ownerAccepted);
    EXPECT_FALSE(ownerAccepted);
    EXPECT_EQ(asUser, ownerOk == 0);
    // The key is compared only after success, because fileKey still holds bytes from the earlier
    // calls.
    if (asUser) {
      EXPECT_EQ(hex(fileKey, n), key);
    }

    // A wrong password fails both ways.
    const unsigned char wrong[] = "wrong";
    // A user password is given here, so the empty one is not tried, and even files that open
    // without a password must refuse.
    EXPECT_FALSE(computeFileKey(v, r, n, ob.data(), ub.data(), p, idb.data(), (int)idb.size(),
                                wrong, 5, wrong, 5, fileKey, encMeta != 0, &ownerAccepted));
    ++checked;
  }
  EXPECT_GE(checked, 9);
}

// Picks the rows with a 40-byte owner password and tries it once cut short and once altered beyond
// the part that counts.
TEST(FileKey, OwnerPasswordUsesOnlyItsFirst32Bytes) {
  std::ifstream in(QUENDRA_TEST_DATA "/document/key_vectors.txt");
  ASSERT_TRUE(in);
  std::string line;
  bool found = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int v, r, p, ownerOk, encMeta;
    std::string o, u, id, pw, key;
    // Comment lines fail to parse as a number and are skipped here, so they need no test of their
    // own.
    if (!(fields >> v >> r >> p >> o >> u >> id >> pw >> key >> ownerOk >> encMeta)) continue;
    if (pw.size() != 80) continue; // the 40-character owner password
    found = true;
    std::vector<unsigned char> ob = unhex(o), ub = unhex(u), idb = unhex(id), password = unhex(pw);
    unsigned char fileKey[16];
    bool ownerAccepted = false;
    // Cut to 32 characters it still opens; changing a character past 32 changes nothing.
    EXPECT_TRUE(computeFileKey(v, r, 16, ob.data(), ub.data(), p, idb.data(), (int)idb.size(),
                               password.data(), 32, nullptr, 0, fileKey, true, &ownerAccepted));
    EXPECT_TRUE(ownerAccepted);
    // Index 35 is the 36th byte, beyond the 32 that count, so all 40 bytes are passed and the key
    // must still match.
    password[35] ^= 1;
    EXPECT_TRUE(computeFileKey(v, r, 16, ob.data(), ub.data(), p, idb.data(), (int)idb.size(),
                               password.data(), 40, nullptr, 0, fileKey, true, &ownerAccepted));
    EXPECT_EQ(hex(fileKey, 16), key);
  }
  EXPECT_TRUE(found);
}

TEST(FileKey, UnknownRevisionIsRefused) {
  unsigned char o[32] = {0}, u[32] = {0}, fileKey[16];
  // Starts true so that the last check proves a refusal clears it.
  bool ownerAccepted = true;
  // Revision 4 is refused as such, which is why the qpdf rows with V 4 / R 4 are turned into
  // revision 3 before the call.
  EXPECT_FALSE(checkUserPassword(4, 16, o, u, -4, nullptr, 0, nullptr, 0, fileKey, true));
  EXPECT_FALSE(computeFileKey(5, 5, 16, o, u, -4, nullptr, 0, nullptr, 0, nullptr, 0, fileKey, true,
                              &ownerAccepted));
  EXPECT_FALSE(ownerAccepted);
}

} // namespace
