/*
 * Turns the bytes of a PDF text string into Unicode code points. The opening bytes choose the
 * decoder: a byte-order mark leads to the UTF-16 or UTF-8 one, and without a mark each byte is
 * mapped by itself. Malformed input is replaced, not refused, so decoding reports no failure.
 */
#include "pdf/TextString.h"

#include <cstddef>
#include <string_view>

#include "base/Utf8Codec.h"
#include "pdf/ByteString.h"
#include "pdf/Outline.h"

namespace {

constexpr unsigned int kReplacement = 0xFFFD;
constexpr unsigned int kEscape = 0x1B;

void decodeUtf16(const unsigned char *p, std::size_t n, std::vector<unsigned int> *out) {
  const std::size_t units = n / 2;
  auto unit = [p](std::size_t i) {
    return static_cast<unsigned int>(p[2 * i]) << 8 | p[2 * i + 1];
  };
  std::size_t i = 0;
  while (i < units) {
    const unsigned int u = unit(i);
    if (u == kEscape) {
      // A language escape runs to the next escape; without one this escape alone is dropped
      // (and no later escape can close it either).
      std::size_t end = i + 1;
      while (end < units && unit(end) != kEscape) {
        ++end;
      }
      i = end < units ? end + 1 : i + 1;
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
        unit(i + 1) <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      out->push_back(0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      i += 2;
      continue;
    }
    // Only an unpaired surrogate gets here as one. A single unit is consumed, so the one after it
    // is still decoded.
    out->push_back(u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
    ++i;
  }
  if (n % 2 != 0) {
    out->push_back(kReplacement);
  }
}

void decodeUtf8(const char *p, std::size_t n, std::vector<unsigned int> *out) {
  const std::string_view bytes(p, n);
  std::size_t i = 0;
  while (i < n) {
    char32_t code;
    const std::size_t used = utf8_detail::decodeOne(bytes, i, &code);
    if (used == 0) {
      // Moving on by one byte lets decoding pick up again at the next valid sequence.
      out->push_back(kReplacement);
      ++i;
    } else {
      out->push_back(static_cast<unsigned int>(code));
      i += used;
    }
  }
}

} // namespace

void decodeTextString(const ByteString &s, std::vector<unsigned int> *out) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s.chars());
  const std::size_t n = s.length() > 0 ? static_cast<std::size_t>(s.length()) : 0;
  if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
    decodeUtf16(p + 2, n - 2, out);
    return;
  }
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    decodeUtf8(s.chars() + 3, n - 3, out);
    return;
  }
  // Without a mark each byte gives exactly one character.
  out->reserve(out->size() + n);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    // Tab, line feed and carriage return are PDFDocEncoding's too.
    if (c == 0x09 || c == 0x0A || c == 0x0D) {
      out->push_back(c);
      continue;
    }
    const unsigned int u = pdfDocEncodingToUnicode(c);
    // A mapping of 0 is taken to mean that the byte is undefined.
    out->push_back(u != 0 ? u : kReplacement);
  }
}
