#include "fonts/EexecWriter.h"

#include <cstring>

namespace {

// Encrypted text is handed on in pieces of at most this many bytes.
constexpr size_t kEexecPiece = 4096;

} // namespace

void EexecWriter::write(const char *text) {
  writeBytes(text, std::strlen(text));
}

void EexecWriter::writeBytes(const void *bytes, size_t len) {
  static const char digits[] = "0123456789ABCDEF";
  const unsigned char *p = static_cast<const unsigned char *>(bytes);
  // Room for one piece in hexadecimal with its line ends.
  char piece[kEexecPiece * 3];
  size_t n = 0;
  for (size_t i = 0; i < len; ++i) {
    const unsigned x = p[i] ^ (r >> 8);
    r = static_cast<uint16_t>((x + r) * 52845u + 22719u);
    if (hex) {
      piece[n++] = digits[x >> 4];
      piece[n++] = digits[x & 0x0f];
      lineDigits += 2;
      if (lineDigits == 64) {
        piece[n++] = '\n';
        lineDigits = 0;
      }
    } else {
      piece[n++] = static_cast<char>(x);
    }
    if (n + 3 > sizeof piece) {
      func(stream, piece, static_cast<int>(n));
      n = 0;
    }
  }
  if (n > 0) {
    func(stream, piece, static_cast<int>(n));
  }
}
