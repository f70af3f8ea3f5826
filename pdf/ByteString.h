// Length-counted byte string. The bytes may include NUL; a NUL always follows the last byte.
#ifndef QUENDRA_PDF_BYTESTRING_H
#define QUENDRA_PDF_BYTESTRING_H

class ByteString {
public:
  // Empty string.
  ByteString();
  // Copy of a NUL-terminated text.
  explicit ByteString(const char *text);
  // Copy of n bytes of a buffer (NUL bytes allowed).
  ByteString(const char *bytes, int n);
  // Copy of n bytes of another string, starting at pos.
  ByteString(const ByteString *src, int pos, int n);
  ByteString(const ByteString &other);
  // Concatenation of two strings.
  ByteString(const ByteString *first, const ByteString *second);
  ~ByteString();

  ByteString &operator=(const ByteString &) = delete;

  // Decimal text of an int, with a leading '-' for negative values.
  static ByteString *fromInt(int value);
  // A new copy of this string.
  ByteString *clone() const { return new ByteString(*this); }

  int length() const { return len; }
  const char *chars() const { return buf; }
  char *chars() { return buf; }
  char charAt(int i) const { return buf[i]; }
  void setCharAt(int i, char c) { buf[i] = c; }
  // Bytes held by the current buffer (at least the rounded size for the length).
  int bufferSize() const { return bufSize; }

  // The modifying operations return the string itself.
  ByteString *clear();
  ByteString *appendChar(char c);
  ByteString *appendString(const ByteString *s);
  ByteString *appendCString(const char *text);
  ByteString *appendBytes(const char *bytes, int n);
  ByteString *insertChar(int pos, char c);
  ByteString *insertString(int pos, const ByteString *s);
  ByteString *insertCString(int pos, const char *text);
  ByteString *insertBytes(int pos, const char *bytes, int n);
  ByteString *eraseRange(int pos, int n);
  ByteString *toUpperCase();
  ByteString *toLowerCase();

  // Orders by bytes taken as signed 8-bit values; negative, 0 or positive.
  int compare(const ByteString *other) const;
  int compareN(const ByteString *other, int n) const;
  int compareCString(const char *text) const;
  int compareCStringN(const char *text, int n) const;

  bool operator==(const ByteString &other) const { return compare(&other) == 0; }
  bool operator!=(const ByteString &other) const { return compare(&other) != 0; }
  bool operator<(const ByteString &other) const { return compare(&other) < 0; }

private:
  // Sets the length to newLength, replacing the buffer when the rounded size changes.
  void resize(int newLength);

  int len;
  char *buf;
  int bufSize;
};

#endif
