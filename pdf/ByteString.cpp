/*
 * Implements a heap-allocated byte string whose changes in place return the string itself for
 * chaining. Growing operations share one path: grownLength checks the new length, resize provides
 * the room and sets len, and the caller then writes the new bytes and the terminator. Clearing and
 * erasing lower len but keep the buffer, so bufSize may exceed the rounded size for the length but
 * does not fall below it.
 */
#include "pdf/ByteString.h"

#include <climits>
#include <cstring>

#include "pdf/Memory.h"

// Largest length whose rounded buffer size still fits in an int.
static const int kMaxLength = INT_MAX - 512;

// Buffer size for a length: below 256 the next multiple of 8 above it, from 256 on the next
// multiple of 256 above it.
static int roundedSize(int length) {
  if (length < 256) {
    // The result is strictly greater than the length, which leaves room for the terminator: 7
    // gives 8, 8 gives 16.
    return (length + 8) & ~7;
  }
  return (length + 256) & ~255;
}

// Length after adding n bytes to length; a length that cannot be held is an impossible size.
static int grownLength(int length, int n) {
  // Subtracting from the limit avoids the signed overflow that length + n could cause.
  if (n < 0 || n > kMaxLength - length) {
    memBogusSize();
  }
  return length + n;
}

// A failed allocation throws std::bad_alloc; the string is left as it was.
void ByteString::resize(int newLength) {
  // A null buf marks a string under construction, so there are no old bytes to carry over.
  if (!buf) {
    bufSize = roundedSize(newLength);
    buf = static_cast<char *>(memAlloc(bufSize));
  } else if (roundedSize(newLength) != roundedSize(len)) {
    int newSize = roundedSize(newLength);
    // The old buffer is freed and the members change only once the new one is allocated and
    // filled.
    char *newBuf = static_cast<char *>(memAlloc(newSize));
    if (newLength < len) {
      std::memcpy(newBuf, buf, static_cast<size_t>(newLength));
      newBuf[newLength] = '\0';
    } else {
      std::memcpy(newBuf, buf, static_cast<size_t>(len) + 1);
    }
    memFree(buf);
    buf = newBuf;
    bufSize = newSize;
  }
  // After growth the bytes past the old length are unset, and the caller must write them and the
  // final NUL.
  len = newLength;
}

ByteString::ByteString() : len(0), buf(nullptr), bufSize(0) {
  resize(0);
  buf[0] = '\0';
}

ByteString::ByteString(const char *text) : len(0), buf(nullptr), bufSize(0) {
  size_t n = std::strlen(text);
  // The check is made on the size_t, before the cast to int could change the value.
  if (n > static_cast<size_t>(kMaxLength)) {
    memBogusSize();
  }
  resize(static_cast<int>(n));
  std::memcpy(buf, text, n + 1);
}

ByteString::ByteString(const char *bytes, int n) : len(0), buf(nullptr), bufSize(0) {
  resize(grownLength(0, n));
  // With n of 0 the source is not touched; a negative n has already failed in grownLength.
  if (n > 0) {
    std::memcpy(buf, bytes, static_cast<size_t>(n));
  }
  buf[n] = '\0';
}

// The range is not checked against src: pos and pos + n must lie within it.
ByteString::ByteString(const ByteString *src, int pos, int n) : len(0), buf(nullptr), bufSize(0) {
  resize(grownLength(0, n));
  if (n > 0) {
    std::memcpy(buf, src->buf + pos, static_cast<size_t>(n));
  }
  buf[n] = '\0';
}

ByteString::ByteString(const ByteString &other) : len(0), buf(nullptr), bufSize(0) {
  resize(other.len);
  std::memcpy(buf, other.buf, static_cast<size_t>(other.len) + 1);
}

ByteString::ByteString(const ByteString *first, const ByteString *second)
    : len(0), buf(nullptr), bufSize(0) {
  resize(grownLength(first->len, second->len));
  std::memcpy(buf, first->buf, static_cast<size_t>(first->len));
  // The extra byte brings the second string's NUL along as the terminator of the result.
  std::memcpy(buf + first->len, second->buf, static_cast<size_t>(second->len) + 1);
}

ByteString::~ByteString() {
  memFree(buf);
}

// Writes the digits from the end of scratch backwards, so -42 fills positions 23, 22 and 21 and
// yields 3 bytes. The caller owns the returned string.
ByteString *ByteString::fromInt(int value) {
  char scratch[24];
  int i = 24;
  bool negative = value < 0;
  // Negating in unsigned arithmetic also works for INT_MIN, whose magnitude 2147483648 does not
  // fit in an int.
  unsigned int u =
      negative ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
  if (u == 0) {
    scratch[--i] = '0';
  }
  while (u > 0) {
    scratch[--i] = static_cast<char>('0' + u % 10);
    u /= 10;
  }
  if (negative) {
    scratch[--i] = '-';
  }
  return new ByteString(scratch + i, 24 - i);
}

ByteString *ByteString::clear() {
  len = 0;
  buf[0] = '\0';
  return this;
}

ByteString *ByteString::appendChar(char c) {
  // resize changes len, so the write position is saved first.
  int old = len;
  resize(grownLength(len, 1));
  buf[old] = c;
  buf[old + 1] = '\0';
  return this;
}

ByteString *ByteString::appendString(const ByteString *s) {
  return appendBytes(s->buf, s->len);
}

ByteString *ByteString::appendCString(const char *text) {
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(kMaxLength)) {
    memBogusSize();
  }
  return appendBytes(text, static_cast<int>(n));
}

ByteString *ByteString::appendBytes(const char *bytes, int n) {
  if (n <= 0) {
    return this;
  }
  int old = len;
  // The source may lie inside this string's own buffer, which resize can replace.
  if (bytes >= buf && bytes < buf + bufSize) {
    ByteString copy(bytes, n);
    // The copy has its own buffer, so this recursion goes one level deep.
    return appendBytes(copy.buf, n);
  }
  resize(grownLength(len, n));
  std::memcpy(buf + old, bytes, static_cast<size_t>(n));
  buf[old + n] = '\0';
  return this;
}

ByteString *ByteString::insertChar(int pos, char c) {
  return insertBytes(pos, &c, 1);
}

ByteString *ByteString::insertString(int pos, const ByteString *s) {
  return insertBytes(pos, s->buf, s->len);
}

ByteString *ByteString::insertCString(int pos, const char *text) {
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(kMaxLength)) {
    memBogusSize();
  }
  return insertBytes(pos, text, static_cast<int>(n));
}

// pos must lie in 0 to len; pos equal to len appends.
ByteString *ByteString::insertBytes(int pos, const char *bytes, int n) {
  if (n <= 0) {
    return this;
  }
  // A source inside this string needs a copy even if resize keeps the buffer, because the move
  // below shifts its bytes.
  if (bytes >= buf && bytes < buf + bufSize) {
    ByteString copy(bytes, n);
    return insertBytes(pos, copy.buf, n);
  }
  int old = len;
  resize(grownLength(len, n));
  // Opens the gap and carries the NUL along: inserting 2 bytes at 1 in "abc" moves "bc" and its
  // NUL from 1 to 3.
  std::memmove(buf + pos + n, buf + pos, static_cast<size_t>(old - pos) + 1);
  std::memcpy(buf + pos, bytes, static_cast<size_t>(n));
  return this;
}

ByteString *ByteString::eraseRange(int pos, int n) {
  if (n <= 0) {
    return this;
  }
  // Cuts the range at the end of the string: erasing 10 bytes at 4 of "abcdef" removes 2.
  if (n > len - pos) {
    n = len - pos;
  }
  std::memmove(buf + pos, buf + pos + n, static_cast<size_t>(len - pos - n) + 1);
  len -= n;
  return this;
}

ByteString *ByteString::toUpperCase() {
  for (int i = 0; i < len; ++i) {
    if (buf[i] >= 'a' && buf[i] <= 'z') {
      buf[i] = static_cast<char>(buf[i] - 'a' + 'A');
    }
  }
  return this;
}

ByteString *ByteString::toLowerCase() {
  for (int i = 0; i < len; ++i) {
    if (buf[i] >= 'A' && buf[i] <= 'Z') {
      buf[i] = static_cast<char>(buf[i] - 'A' + 'a');
    }
  }
  return this;
}

// Plain char is signed on some platforms and unsigned on others; the cast fixes the order, so byte
// 0xE9 (-23) sorts before 'A' (65).
static int signedByte(char c) {
  return static_cast<signed char>(c);
}

int ByteString::compare(const ByteString *other) const {
  int n = len < other->len ? len : other->len;
  for (int i = 0; i < n; ++i) {
    int d = signedByte(buf[i]) - signedByte(other->buf[i]);
    if (d != 0) {
      return d;
    }
  }
  // With an equal common part the shorter string sorts first: "ab" against "abc" gives -1.
  return len - other->len;
}

int ByteString::compareN(const ByteString *other, int n) const {
  int i = 0;
  for (; i < len && i < other->len && i < n; ++i) {
    int d = signedByte(buf[i]) - signedByte(other->buf[i]);
    if (d != 0) {
      return d;
    }
  }
  // The first n bytes matched. Stopping earlier means a string ran out, and then the lengths
  // decide.
  if (i == n) {
    return 0;
  }
  return len - other->len;
}

int ByteString::compareCString(const char *text) const {
  int i = 0;
  for (; i < len && text[i] != '\0'; ++i) {
    int d = signedByte(buf[i]) - signedByte(text[i]);
    if (d != 0) {
      return d;
    }
  }
  // Bytes are left over, which also happens when this string holds a NUL where text ends.
  if (i < len) {
    return 1;
  }
  if (text[i] != '\0') {
    return -1;
  }
  return 0;
}

int ByteString::compareCStringN(const char *text, int n) const {
  int i = 0;
  for (; i < len && text[i] != '\0' && i < n; ++i) {
    int d = signedByte(buf[i]) - signedByte(text[i]);
    if (d != 0) {
      return d;
    }
  }
  if (i == n) {
    return 0;
  }
  if (i < len) {
    return 1;
  }
  if (text[i] != '\0') {
    return -1;
  }
  return 0;
}
