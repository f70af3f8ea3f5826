// UTF-8 to wide characters and back, independent of the process locale.
//
// UTF-8 is taken strictly: shortest forms only, no surrogates (U+D800 to U+DFFF), nothing
// above U+10FFFF. Both directions end at the first NUL and at the first invalid or incomplete
// sequence, and give what came before it.
#ifndef QUENDRA_BASE_UTF8CODEC_H
#define QUENDRA_BASE_UTF8CODEC_H

#include <cstddef>
#include <string>
#include <string_view>

static_assert(sizeof(wchar_t) == 4, "wide characters hold one code point each");

namespace utf8_detail {

inline bool isContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Length of the valid sequence at text[i], 0 when it is invalid or incomplete; *code receives
// its value.
inline std::size_t decodeOne(std::string_view text, std::size_t i, char32_t *code) {
  const unsigned char c0 = static_cast<unsigned char>(text[i]);
  if (c0 < 0x80) {
    *code = c0;
    return 1;
  }
  std::size_t len;
  char32_t value;
  // Bounds of the second byte narrow the lead bytes E0, ED, F0 and F4 to shortest forms,
  // no surrogates and nothing above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    len = 2;
    value = c0 & 0x1F;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    len = 3;
    value = c0 & 0x0F;
    if (c0 == 0xE0) {
      lo = 0xA0;
    } else if (c0 == 0xED) {
      hi = 0x9F;
    }
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    len = 4;
    value = c0 & 0x07;
    if (c0 == 0xF0) {
      lo = 0x90;
    } else if (c0 == 0xF4) {
      hi = 0x8F;
    }
  } else {
    return 0;
  }
  if (text.size() - i < len) {
    return 0;
  }
  const unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
  if (c1 < lo || c1 > hi) {
    return 0;
  }
  value = (value << 6) | (c1 & 0x3F);
  for (std::size_t k = 2; k < len; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[i + k]);
    if (!isContinuation(c)) {
      return 0;
    }
    value = (value << 6) | (c & 0x3F);
  }
  *code = value;
  return len;
}

} // namespace utf8_detail

// Decodes UTF-8 into wide characters, up to the first NUL byte or the first invalid or
// incomplete sequence. *consumed (when given) receives the number of bytes decoded.
inline std::wstring utf8ToWide(std::string_view text, std::size_t *consumed = nullptr) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\0') {
    char32_t code;
    std::size_t len = utf8_detail::decodeOne(text, i, &code);
    if (len == 0) {
      break;
    }
    out.push_back(static_cast<wchar_t>(code));
    i += len;
  }
  if (consumed) {
    *consumed = i;
  }
  return out;
}

// Encodes wide characters as UTF-8, up to the first NUL or the first value that is not a
// Unicode scalar value (negative, a surrogate or above U+10FFFF). *consumed (when given)
// receives the number of characters encoded.
inline std::string wideToUtf8(std::wstring_view text, std::size_t *consumed = nullptr) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const long code = static_cast<long>(text[i]);
    if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      break;
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  if (consumed) {
    *consumed = i;
  }
  return out;
}

#endif
