/*
 * Finds the font name and glyph encoding in the text at the start of a Type 1 font, and can copy
 * the font out with another encoding. Either getter triggers one scan, which walks the buffer line
 * by line and caches both results; the strings it hands out belong to the reader and die with it.
 * Rewriting does not depend on that scan: it searches the buffer itself and passes the pieces to
 * the output callback in file order. Positions are byte offsets into the buffer, with -1 meaning
 * that no line is left.
 */
#include "fonts/FoFiType1.h"

#include <cstring>
#include <string>

#include "fonts/FontEncodings.h"
#include "pdf/Memory.h"

namespace {

// Header lines examined for /FontName and /Encoding.
constexpr int kMaxHeaderLines = 100;
// Lines read after "/Encoding 256 array" before the encoding is given up on.
constexpr int kMaxEncodingLines = 300;
// Bytes of one line that are looked at.
constexpr int kMaxLineBytes = 255;

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The extra byte holds the terminator, so n may be 0 and then gives an empty string, not null.
char *copyBytes(const char *bytes, int n) {
  auto *s = static_cast<char *>(memAlloc(n + 1));
  std::memcpy(s, bytes, static_cast<size_t>(n));
  s[n] = '\0';
  return s;
}

} // namespace

FoFiType1 *FoFiType1::fromBuffer(const unsigned char *fileData, int fileLength) {
  return new FoFiType1(fileData, fileLength, false);
}

FoFiType1 *FoFiType1::fromFile(const char *path) {
  int fileLength = 0;
  unsigned char *fileData = readWholeFile(path, &fileLength);
  if (!fileData) {
    return nullptr;
  }
  return new FoFiType1(fileData, fileLength, true);
}

FoFiType1::FoFiType1(const unsigned char *fileData, int fileLength, bool owns)
    : FoFiBase(fileData, fileLength, owns) {}

FoFiType1::~FoFiType1() {
  memFree(name);
  // Only the table built from "dup" lines is freed. `encoding` may point at the shared
  // standardEncoding instead, so it must not be freed through that pointer.
  if (ownedEncoding) {
    for (int i = 0; i < 256; ++i) {
      memFree(ownedEncoding[i]);
    }
    memFree(ownedEncoding);
  }
}

const char *FoFiType1::fontName() {
  if (!parsed) {
    scanHeader();
  }
  return name;
}

const char *const *FoFiType1::builtinEncoding() {
  if (!parsed) {
    scanHeader();
  }
  return encoding;
}

int FoFiType1::nextLine(int pos) const {
  if (pos < 0) {
    return -1;
  }
  while (pos < length && data[pos] != '\r' && data[pos] != '\n') {
    ++pos;
  }
  // CR is tested before LF so that CR LF counts as one line end: in "a\r\nb", position 0 leads to
  // 3.
  if (pos < length && data[pos] == '\r') {
    ++pos;
  }
  if (pos < length && data[pos] == '\n') {
    ++pos;
  }
  // A line end that closes the buffer starts no new line, so a result other than -1 can be read at
  // once.
  return pos < length ? pos : -1;
}

bool FoFiType1::lineStartsWith(int pos, const char *text) const {
  const size_t n = std::strlen(text);
  // pos must not exceed length, since a negative remainder would become a huge size_t and pass the
  // test.
  return pos >= 0 && static_cast<size_t>(length - pos) >= n &&
         std::memcmp(data + pos, text, n) == 0;
}

int FoFiType1::lineLength(int pos) const {
  int end = pos;
  while (end < length && end - pos < kMaxLineBytes && data[end] != '\r' && data[end] != '\n') {
    ++end;
  }
  return end - pos;
}

void FoFiType1::scanHeader() {
  // Set before the scan, so a header without a name or encoding is not searched again.
  parsed = true;
  int line = length > 0 ? 0 : -1;
  // The limit counts passes, not lines: a whole custom encoding takes one pass.
  for (int i = 0; i < kMaxHeaderLines && line >= 0 && (!name || !encoding); ++i) {
    if (!name && lineStartsWith(line, "/FontName")) {
      const char *buf = reinterpret_cast<const char *>(data + line);
      const int n = lineLength(line);
      // The name is the token after the first '/' that follows the keyword.
      int p = 9;
      while (p < n && buf[p] != '/') {
        ++p;
      }
      if (p < n) {
        ++p;
        while (p < n && isBlank(buf[p])) {
          ++p;
        }
        int q = p;
        while (q < n && !isBlank(buf[q]) && buf[q] != '\0') {
          ++q;
        }
        // An empty name is not stored, which lets a later /FontName line still supply one.
        if (q > p) {
          name = copyBytes(buf + p, q - p);
        }
      }
      line = nextLine(line);
    } else if (!encoding && lineStartsWith(line, "/Encoding StandardEncoding def")) {
      // The same line is looked at again on the next pass.
      encoding = standardEncoding;
    } else if (!encoding && lineStartsWith(line, "/Encoding 256 array")) {
      line = readCustomEncoding(line);
    } else {
      line = nextLine(line);
    }
  }
}

int FoFiType1::readCustomEncoding(int pos) {
  ownedEncoding = static_cast<char **>(memAllocArray(256, sizeof(char *)));
  for (int i = 0; i < 256; ++i) {
    // Null marks a code without a glyph, and the destructor reads all 256 slots.
    ownedEncoding[i] = nullptr;
  }
  encoding = ownedEncoding;

  int line = nextLine(pos);
  for (int j = 0; j < kMaxEncodingLines && line >= 0; ++j) {
    const int following = nextLine(line);
    if (following < 0) {
      break;
    }
    const char *buf = reinterpret_cast<const char *>(data + line);
    const int n = lineLength(line);
    int p = 0;
    while (p < n && isBlank(buf[p])) {
      ++p;
    }
    if (n - p >= 3 && std::memcmp(buf + p, "dup", 3) == 0) {
      p += 3;
      while (p < n && isBlank(buf[p])) {
        ++p;
      }
      // Digits stop counting once the code is past 255, so a long run cannot overflow.
      int code = 0;
      while (p < n && buf[p] >= '0' && buf[p] <= '9') {
        // The value peaks at 2559 (255, then a 9), and anything above 255 is rejected below. For
        // "dup 65 /A put" it goes 6, 65.
        if (code <= 255) {
          code = code * 10 + (buf[p] - '0');
        }
        ++p;
      }
      if (p < n && code <= 255) {
        while (p < n && isBlank(buf[p])) {
          ++p;
        }
        if (p < n && buf[p] == '/') {
          ++p;
          int q = p;
          while (q < n && !isBlank(buf[q]) && buf[q] != '\0') {
            ++q;
          }
          // When a code occurs twice the later name wins, so the earlier copy is released first.
          memFree(ownedEncoding[code]);
          ownedEncoding[code] = copyBytes(buf + p, q - p);
        }
      }
    } else {
      // "readonly def" (any line whose second token is "def") ends the encoding.
      int q = 0;
      // For "readonly def" the second token runs from q = 9 to e = 12, and its length of 3 allows
      // the comparison.
      while (q < n && isBlank(buf[q])) {
        ++q;
      }
      while (q < n && !isBlank(buf[q])) {
        ++q;
      }
      while (q < n && isBlank(buf[q])) {
        ++q;
      }
      int e = q;
      while (e < n && !isBlank(buf[e])) {
        ++e;
      }
      if (e - q == 3 && std::memcmp(buf + q, "def", 3) == 0) {
        break;
      }
    }
    line = following;
  }
  // After a "def" line this is that line itself, which scanHeader then examines as an ordinary
  // header line.
  return line;
}

void FoFiType1::writeWithEncoding(const char *const *newEncoding, FoFiOutputFunc out,
                                  void *stream) {
  int line = length > 0 ? 0 : -1;
  while (line >= 0 && !lineStartsWith(line, "/Encoding")) {
    line = nextLine(line);
  }
  if (line < 0) {
    out(stream, reinterpret_cast<const char *>(data), length);
    return;
  }
  // Everything before the /Encoding line goes out byte for byte.
  out(stream, reinterpret_cast<const char *>(data), line);
  std::string text = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n";
  for (int code = 0; code < 256; ++code) {
    // Codes skipped here keep the /.notdef that the "for" loop in the text above gives to all 256
    // entries.
    if (newEncoding[code]) {
      text += "dup ";
      text += std::to_string(code);
      text += " /";
      text += newEncoding[code];
      text += " put\n";
    }
  }
  text += "readonly def\n";
  out(stream, text.data(), static_cast<int>(text.size()));

  if (lineStartsWith(line, "/Encoding StandardEncoding def")) {
    line = nextLine(line);
  } else {
    line = nextLine(line);
    // The old table is dropped up to and including its "readonly def" line, because the new text
    // brings its own.
    while (line >= 0 && !lineStartsWith(line, "readonly def")) {
      line = nextLine(line);
    }
    if (line < 0) {
      return;
    }
    line = nextLine(line);
  }
  if (line >= 0) {
    // The rest is sent by length, not as a string, so zero bytes in the binary part pass through
    // unchanged.
    out(stream, reinterpret_cast<const char *>(data + line), length - line);
  }
}
