// Helpers of the font-program reader tests: fixture loading, expected values and small
// builders for hand-made TrueType and CFF data.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pdf/support/PdfTestFiles.h"

class PdfDocument;

namespace fonttest {

using Bytes = std::string;

// Whole file, or an empty string when it cannot be read.
using ::readFile;
std::string fixturePath(const std::string &name);

// The lines of tests/data/fonts/expected.txt that start with "<kind> <file> ", split at blanks
// with the kind and file removed.
std::vector<std::vector<std::string>> expectedFor(const std::string &kind, const std::string &file);

// A reader over its own exact-size copy of the bytes (so that any read past the end is caught by
// the address sanitizer); the bytes live as long as the reader.
template <class Reader> struct Parsed {
  std::unique_ptr<std::vector<unsigned char>> bytes;
  std::unique_ptr<Reader> reader;
  Reader *operator->() const { return reader.get(); }
  Reader *get() const { return reader.get(); }
  explicit operator bool() const { return reader != nullptr; }
};

template <class Reader> Parsed<Reader> parseWith(const Bytes &data) {
  Parsed<Reader> p;
  p.bytes = std::make_unique<std::vector<unsigned char>>(data.begin(), data.end());
  p.reader.reset(Reader::fromBuffer(p.bytes->data(), static_cast<int>(p.bytes->size())));
  return p;
}

// An output function of the font writers appending to the std::string given as its stream.
void appendOutput(void *stream, const char *data, int len);
// What a font writer sends to its output function.
template <class Write> Bytes written(Write write) {
  Bytes out;
  write(appendOutput, &out);
  return out;
}
// Type 1 decryption (eexec key 55665, charstring key 4330), the lead bytes kept.
Bytes type1Decrypt(const Bytes &cipher, uint16_t key);

// Visits every font program embedded in a document: the FontDescriptor key holding it
// ("FontFile", "FontFile2" or "FontFile3"), the stream's Subtype ("" without one) and its
// bytes, at most maxBytes of them.
using EmbeddedFontVisitor = std::function<void(const char *key, const std::string &subtype,
                                               const std::vector<unsigned char> &data)>;
void forEachEmbeddedFont(PdfDocument &doc, size_t maxBytes, const EmbeddedFontVisitor &visit);

// Big-endian integers.
Bytes u8(int v);
Bytes u16(int v);
Bytes u32(uint32_t v);

// A TrueType file from tables given in directory order (tag, contents); each table is padded
// to 4 bytes.
Bytes buildTrueType(const std::vector<std::pair<std::string, Bytes>> &tables);
// The six required tables of a TrueType font whose "glyf" holds `glyf` and whose "loca" holds
// `loca` (32-bit entries when longLoca, else the 16-bit stored values), followed by `extra`.
Bytes trueTypeWithGlyphs(const Bytes &glyf, const std::vector<uint32_t> &loca, bool longLoca,
                         const std::vector<std::pair<std::string, Bytes>> &extra = {});
// The six required tables of a TrueType font with `glyphs` empty glyphs (short loca format),
// followed by `extra` tables.
Bytes minimalTrueType(int glyphs, const std::vector<std::pair<std::string, Bytes>> &extra = {});

// A format 4 cmap subtable from segments {start, end, delta, rangeOffset}, followed by
// `glyphIds`.
Bytes cmapFormat4(const std::vector<std::vector<int>> &segments,
                  const std::vector<int> &glyphIds = {});
// One subtable of a cmap table with its platform and encoding.
struct CmapRecord {
  int platform;
  int encoding;
  Bytes subtable;
};
// A cmap table holding the subtables in order.
Bytes cmapTable(const std::vector<CmapRecord> &records);

// A CFF INDEX of the given elements with the smallest offset size.
Bytes cffIndex(const std::vector<Bytes> &elements);
// A CFF dictionary integer operand (5-byte form when `wide`, which keeps sizes fixed).
Bytes cffInt(int v, bool wide = false);
// A dictionary operator: one byte, or 12 followed by the second byte when above 255.
Bytes cffOp(int op);

// Parts of a hand-made CFF font; `build` lays it out and fills in the offsets.
struct CffBuilder {
  std::string name = "TestFont";
  std::vector<Bytes> strings;
  int globalSubrCount = 0;
  int glyphs = 3;
  // Charstrings of the glyphs; a glyph without one is "endchar".
  std::vector<Bytes> charStrings;
  // Top DICT entries written before the offsets (operands and operator).
  Bytes topDictPrefix;
  bool cidKeyed = false;
  bool synthetic = false;
  bool writeCharStrings = true;
  // Charset, encoding and FD select data; empty = use the predefined value below.
  Bytes charset;
  int predefinedCharset = 0;
  Bytes encoding;
  int predefinedEncoding = 0;
  Bytes fdSelect;
  // Font dictionaries of a CID-keyed font (each gets a Private dictionary from `privateDict`).
  int fdCount = 1;
  bool writeFdArray = true;
  Bytes privateDict;
  bool strayByte = false;

  Bytes build() const;
};

} // namespace fonttest
