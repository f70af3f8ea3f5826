// Number scanning shared by the character-map readers. These never fail on odd input and
// never overflow: hexadecimal values saturate at 0xFFFFFFFF, decimal ones at the int range.
#ifndef QUENDRA_FONTS_MAPTEXT_H
#define QUENDRA_FONTS_MAPTEXT_H

#include <climits>
#include <cstdint>

namespace maptext {

inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Reads a hexadecimal number from at most `n` bytes of `s` (n < 0: up to the first NUL):
// leading white space and a "0x" prefix are allowed, trailing text is ignored. Returns false
// when no digit follows.
inline bool scanHex(const char *s, int n, uint32_t *value) {
  int i = 0;
  auto at = [&](int k) -> char { return (n < 0 || k < n) ? s[k] : '\0'; };
  while (at(i) != '\0' && isSpace(at(i))) {
    ++i;
  }
  if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X') && hexDigitValue(at(i + 2)) >= 0) {
    i += 2;
  }
  uint64_t v = 0;
  bool any = false;
  int d;
  while (at(i) != '\0' && (d = hexDigitValue(at(i))) >= 0) {
    v = v * 16 + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFu) {
      v = 0xFFFFFFFFu + uint64_t(1); // keep saturated
    }
    any = true;
    ++i;
  }
  if (!any) {
    return false;
  }
  *value = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
  return true;
}

// Reads the `n` bytes of `s` as hexadecimal digits (the inside of a "<...>" string of a CMap):
// false when there is none or one is no digit. The value saturates like scanHex's.
inline bool scanHexDigits(const char *s, int n, uint32_t *value) {
  if (n < 1) {
    return false;
  }
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) {
    const int d = hexDigitValue(s[i]);
    if (d < 0) {
      return false;
    }
    v = v * 16 + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFu) {
      v = 0xFFFFFFFFu + uint64_t(1);
    }
  }
  *value = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
  return true;
}

// Decimal value in the manner of atoi (leading white space, optional sign, digits; 0 when
// there are none), clamped to the int range.
inline int scanDecimal(const char *s) {
  int i = 0;
  while (s[i] != '\0' && isSpace(s[i])) {
    ++i;
  }
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') {
    neg = s[i] == '-';
    ++i;
  }
  int64_t v = 0;
  while (s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    if (v > int64_t(INT_MAX) + 1) {
      v = int64_t(INT_MAX) + 1;
    }
    ++i;
  }
  if (neg) {
    v = -v;
  }
  if (v > INT_MAX) {
    v = INT_MAX;
  }
  return static_cast<int>(v);
}

} // namespace maptext

#endif
