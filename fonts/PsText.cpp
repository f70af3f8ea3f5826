/*
 * Builds PostScript text in a string buffer: escaped names, literal strings and numbers. The put
 * methods append and then, directly or through putBytes, call the virtual grew, which does nothing
 * in PsText but lets PsTextSink hand a large buffer to its output function. Text below the
 * threshold waits for a flush, which the sink's destructor also performs.
 */
#include "fonts/PsText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Bytes held back before they go to the output function.
constexpr size_t kSinkChunk = 64 * 1024;

const char kLowerHex[] = "0123456789abcdef";
const char kUpperHex[] = "0123456789ABCDEF";

bool needsNameEscape(unsigned char c) {
  // "#" is not in the set, which is why a name that is already escaped passes through unchanged.
  return c <= 0x20 || c >= 0x7f || std::strchr("%()/<>[]{}", c) != nullptr;
}

} // namespace

void appendPsName(std::string *out, const char *bytes, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c != 0 && !needsNameEscape(c)) {
      out->push_back(static_cast<char>(c));
    } else {
      out->push_back('#');
      out->push_back(kLowerHex[c >> 4]);
      out->push_back(kLowerHex[c & 0x0f]);
    }
  }
}

std::string escapePsName(const char *text) {
  std::string s;
  appendPsName(&s, text, std::strlen(text));
  return s;
}

std::string safePsFontName(const char *text) {
  std::string s;
  if (text[0] >= '0' && text[0] <= '9') {
    s.push_back('f');
  }
  appendPsName(&s, text, std::strlen(text));
  return s;
}

void appendPsLiteral(std::string *out, const char *bytes, size_t len) {
  out->push_back('(');
  for (size_t i = 0; i < len; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '(' || c == ')' || c == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7f) {
      out->push_back('\\');
      // Writing all three digits keeps a digit that follows in the text from being read as part of
      // the escape. Byte 0xE9 becomes \351.
      out->push_back(static_cast<char>('0' + (c >> 6)));
      out->push_back(static_cast<char>('0' + ((c >> 3) & 7)));
      out->push_back(static_cast<char>('0' + (c & 7)));
    } else {
      out->push_back(static_cast<char>(c));
    }
  }
  out->push_back(')');
}

PsText &PsText::put(const char *text) {
  return putBytes(text, std::strlen(text));
}

PsText &PsText::putBytes(const void *bytes, size_t len) {
  buf.append(static_cast<const char *>(bytes), len);
  grew();
  return *this;
}

PsText &PsText::putChar(char c) {
  buf.push_back(c);
  grew();
  return *this;
}

PsText &PsText::putInt(int64_t v) {
  // The longest 64-bit value takes 20 characters with its sign. to_chars writes no terminator, so
  // the length comes from the returned pointer.
  char tmp[24];
  const std::to_chars_result r = std::to_chars(tmp, tmp + sizeof tmp, v);
  return putBytes(tmp, static_cast<size_t>(r.ptr - tmp));
}

PsText &PsText::putReal(double v) {
  if (!std::isfinite(v)) {
    v = 0;
  }
  // The same text as printf's "%g" in the C locale.
  char tmp[64];
  // Six significant digits are kept: 0.1234567 becomes 0.123457 and 1234567 becomes 1.23457e+06.
  const std::to_chars_result r =
      std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::general, 6);
  return putBytes(tmp, static_cast<size_t>(r.ptr - tmp));
}

PsText &PsText::putHex2(unsigned v, bool upper) {
  const char *digits = upper ? kUpperHex : kLowerHex;
  const char tmp[2] = {digits[(v >> 4) & 0x0f], digits[v & 0x0f]};
  return putBytes(tmp, 2);
}

PsText &PsText::putName(const char *text) {
  appendPsName(&buf, text, std::strlen(text));
  grew();
  return *this;
}

PsText &PsText::putLiteral(const char *text) {
  appendPsLiteral(&buf, text, std::strlen(text));
  grew();
  return *this;
}

PsText &PsText::putBlockName(const std::string &name, int first) {
  // putHex2 keeps only the low eight bits, so block names are distinct for CIDs below 65536. CID
  // 512 starts the block with suffix "_02".
  return put(name).putChar('_').putHex2(static_cast<unsigned>(first >> 8));
}

void putType0Parent(PsText &out, const std::string &name, int cids, const std::string &matrixLine) {
  out.put("16 dict begin\n");
  out.put("/FontName /").put(name).put(" def\n");
  out.put("/FontType 0 def\n");
  out.put(matrixLine);
  out.put("/FMapType 2 def\n");
  out.put("/Encoding [\n");
  // Both loops must cover the same blocks, because each Encoding entry is an index into
  // FDepVector. With 600 CIDs the entries are 0, 1 and 2.
  for (int first = 0; first < cids; first += 256) {
    out.putInt(first >> 8).putChar('\n');
  }
  out.put("] def\n");
  out.put("/FDepVector [\n");
  for (int first = 0; first < cids; first += 256) {
    // findfont runs when the text is interpreted, so the descendants must be defined before this
    // parent. The name is written unescaped and has to be a valid name body already.
    out.putChar('/').putBlockName(name, first).put(" findfont\n");
  }
  out.put("] def\n");
  // FontName is looked up while the dictionary is still open; "end" then closes it, and "pop"
  // discards the font that definefont leaves on the stack.
  out.put("FontName currentdict end definefont pop\n");
}

void PsTextSink::flush() {
  size_t done = 0;
  // One large append can leave far more than a chunk here, so the buffer goes out in pieces:
  // 150000 bytes become 65536, 65536 and 18928.
  while (done < buf.size()) {
    const size_t n = buf.size() - done < kSinkChunk ? buf.size() - done : kSinkChunk;
    func(stream, buf.data() + done, static_cast<int>(n));
    done += n;
  }
  buf.clear();
}

void PsTextSink::grew() {
  if (buf.size() >= kSinkChunk) {
    flush();
  }
}

void PsTextSink::append(void *sink, const char *data, int len) {
  static_cast<PsTextSink *>(sink)->putBytes(data, static_cast<size_t>(len));
}
