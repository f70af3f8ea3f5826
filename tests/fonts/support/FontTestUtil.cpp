/*
 * Supplies font readers with test input: programs pulled out of PDF documents, expected values
 * from a text file, and TrueType and CFF data assembled by hand. The builders return byte strings
 * that nest, with small integer writers feeding table and INDEX builders, which in turn feed whole
 * fonts. Offsets are computed from the sizes of the parts already built, so a part must be
 * complete before it is passed on. Values are mostly written as given, without validation, which
 * lets a test describe malformed fonts too.
 */
#include "fonts/support/FontTestUtil.h"

#include <sstream>

#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

namespace fonttest {

namespace {

// The size is tested before the read, so no byte beyond maxBytes is consumed. The stream is
// rewound first and finished afterwards, whether the limit or the end of data stopped the loop.
std::vector<unsigned char> streamBytes(const PdfObject &obj, size_t maxBytes) {
  std::vector<unsigned char> bytes;
  Stream *str = obj.streamValue();
  str->rewind();
  int c;
  while (bytes.size() < maxBytes && (c = str->readByte()) >= 0) {
    bytes.push_back(static_cast<unsigned char>(c));
  }
  str->finish();
  return bytes;
}

} // namespace

// Walks the cross-reference table by object number, so fonts are found even if no page uses them.
// The loop condition tests doc.ok() again before each entry.
void forEachEmbeddedFont(PdfDocument &doc, size_t maxBytes, const EmbeddedFontVisitor &visit) {
  XrefTable *xref = doc.xref();
  for (int i = 0; doc.ok() && xref && i < xref->size(); ++i) {
    const XrefEntry *e = xref->entry(i);
    if (e->offset == 0xffffffffu) {
      continue;
    }
    PdfObject desc;
    // Objects inside an object stream have generation 0 by definition in PDF, so the entry's own
    // field is not passed for them.
    xref->loadObject(i, e->kind == kXrefInObjectStream ? 0 : e->generation, &desc);
    if (!desc.isDictOfType("FontDescriptor")) {
      continue;
    }
    // A descriptor holding several of these keys gets one visit for each that resolves to a
    // stream.
    for (const char *key : {"FontFile", "FontFile2", "FontFile3"}) {
      PdfObject file;
      if (!desc.dictGetResolved(key, &file)->isStream()) {
        continue;
      }
      std::string subtype;
      if (file.streamDict()) {
        PdfObject dict;
        PdfObject sub;
        // Wraps the stream's dictionary in an object so that the resolving lookup can be used on
        // it.
        dict.shareDict(file.streamDict());
        if (dict.dictGetResolved("Subtype", &sub)->isName()) {
          subtype = sub.nameValue();
        }
      }
      visit(key, subtype, streamBytes(file, maxBytes));
    }
  }
}

std::string fixturePath(const std::string &name) {
  return std::string(QUENDRA_TEST_DATA) + "/fonts/" + name;
}

// A line "kind file 3 7" gives the row {"3", "7"}, and one with nothing after the file name gives
// an empty row. An unreadable expected.txt gives no rows, so callers should check for that.
std::vector<std::vector<std::string>> expectedFor(const std::string &kind,
                                                  const std::string &file) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(readFile(fixturePath("expected.txt")));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> row;
    std::string w;
    while (words >> w) {
      row.push_back(w);
    }
    if (row.size() >= 2 && row[0] == kind && row[1] == file) {
      rows.emplace_back(row.begin() + 2, row.end());
    }
  }
  return rows;
}

// Keeps the low eight bits, so negative values come out in two's complement: -1 gives 0xFF.
Bytes u8(int v) {
  return Bytes(1, static_cast<char>(v & 0xff));
}

Bytes u16(int v) {
  return u8(v >> 8) + u8(v);
}

Bytes u32(uint32_t v) {
  return u16(static_cast<int>(v >> 16)) + u16(static_cast<int>(v & 0xffff));
}

// Table data starts after the 12-byte header and 16 bytes per directory entry. With tables of 5
// and 8 bytes, the first is at 12 + 32 = 44 and the second at 52, since the 5 bytes are padded to
// 8. The directory keeps the unpadded length 5. Checksums and the header's search fields are
// written as zero. Tags need at least four characters; a shorter one would shift the rest of the
// directory.
Bytes buildTrueType(const std::vector<std::pair<std::string, Bytes>> &tables) {
  const int n = static_cast<int>(tables.size());
  Bytes dir = u32(0x00010000) + u16(n) + u16(0) + u16(0) + u16(0);
  Bytes body;
  uint32_t offset = 12 + 16 * n;
  for (const auto &t : tables) {
    Bytes contents = t.second;
    dir +=
        t.first.substr(0, 4) + u32(0) + u32(offset) + u32(static_cast<uint32_t>(contents.size()));
    while (contents.size() % 4) {
      contents += '\0';
    }
    body += contents;
    offset += static_cast<uint32_t>(contents.size());
  }
  return dir + body;
}

Bytes trueTypeWithGlyphs(const Bytes &glyf, const std::vector<uint32_t> &loca, bool longLoca,
                         const std::vector<std::pair<std::string, Bytes>> &extra) {
  // "loca" has one entry more than there are glyphs, the last marking the end of the final glyph,
  // so `loca` must not be empty.
  const int glyphs = static_cast<int>(loca.size()) - 1;
  Bytes head = u32(0x00010000) + u32(0) + u32(0) + u32(0x5f0f3cf5) + u16(0) + u16(1000) +
               Bytes(16, '\0') + u16(static_cast<uint16_t>(-10)) + u16(static_cast<uint16_t>(-20)) +
               u16(500) + u16(700) + u16(0) + u16(8) + u16(2) + u16(longLoca ? 1 : 0) + u16(0);
  // The last field is the number of horizontal metrics; it equals the glyph count, so hmtx below
  // needs a full advance and bearing pair per glyph.
  Bytes hhea = u32(0x00010000) + Bytes(30, '\0') + u16(glyphs);
  Bytes locaTable;
  for (uint32_t v : loca) {
    // Short entries are stored as given, and the format defines them as half the byte offset: a
    // glyph at byte 20 needs the value 10.
    locaTable += longLoca ? u32(v) : u16(static_cast<int>(v));
  }
  Bytes maxp = u32(0x00005000) + u16(glyphs);
  Bytes hmtx;
  for (int i = 0; i < glyphs; ++i) {
    hmtx += u16(500) + u16(0);
  }
  std::vector<std::pair<std::string, Bytes>> tables = {{"head", head},      {"hhea", hhea},
                                                       {"loca", locaTable}, {"maxp", maxp},
                                                       {"glyf", glyf},      {"hmtx", hmtx}};
  // Extra tables are appended, not merged: a repeated tag yields two directory entries.
  tables.insert(tables.end(), extra.begin(), extra.end());
  return buildTrueType(tables);
}

Bytes minimalTrueType(int glyphs, const std::vector<std::pair<std::string, Bytes>> &extra) {
  // Equal neighbouring offsets mean an empty glyph, so glyphs + 1 zeros describe them all.
  return trueTypeWithGlyphs(Bytes(), std::vector<uint32_t>(static_cast<size_t>(glyphs) + 1, 0),
                            false, extra);
}

// Each segment needs all four values. No closing 0xFFFF segment is added, so a caller who wants
// one must pass it.
Bytes cmapFormat4(const std::vector<std::vector<int>> &segments, const std::vector<int> &glyphIds) {
  const int seg = static_cast<int>(segments.size());
  Bytes ends, starts, deltas, ranges, ids;
  for (const auto &s : segments) {
    starts += u16(s[0]);
    ends += u16(s[1]);
    deltas += u16(s[2] & 0xffff);
    ranges += u16(s[3]);
  }
  for (int g : glyphIds) {
    ids += u16(g);
  }
  Bytes body =
      u16(2 * seg) + u16(0) + u16(0) + u16(0) + ends + u16(0) + starts + deltas + ranges + ids;
  // The 6 covers format, length and language, which precede the body: one segment without glyph
  // ids has an 18-byte body and length 24.
  return u16(4) + u16(static_cast<int>(body.size()) + 6) + u16(0) + body;
}

Bytes cmapTable(const std::vector<CmapRecord> &records) {
  const int n = static_cast<int>(records.size());
  Bytes out = u16(0) + u16(n);
  // Offsets count from the start of the cmap table, after 4 header bytes and 8 per record: with
  // two records the first subtable is at 20.
  uint32_t offset = 4 + 8 * n;
  Bytes body;
  for (const auto &r : records) {
    out += u16(r.platform) + u16(r.encoding) + u32(offset);
    offset += static_cast<uint32_t>(r.subtable.size());
    body += r.subtable;
  }
  return out + body;
}

Bytes cffIndex(const std::vector<Bytes> &elements) {
  if (elements.empty()) {
    return u16(0);
  }
  // Offsets in an INDEX start at 1, so this total is also the last and largest offset, which
  // decides the offset size: 254 data bytes fit one-byte offsets, 255 need two.
  size_t total = 1;
  for (const auto &e : elements) {
    total += e.size();
  }
  const int offSize = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
  Bytes out = u16(static_cast<int>(elements.size())) + u8(offSize);
  auto putOffset = [&out, offSize](size_t v) {
    for (int i = offSize - 1; i >= 0; --i) {
      out += u8(static_cast<int>((v >> (8 * i)) & 0xff));
    }
  };
  // Writes one offset more than there are elements, the last marking the end: sizes 3 and 2 give
  // 1, 4, 6.
  size_t offset = 1;
  putOffset(offset);
  for (const auto &e : elements) {
    offset += e.size();
    putOffset(offset);
  }
  for (const auto &e : elements) {
    out += e;
  }
  return out;
}

// Picks the shortest form by range: 0 becomes the byte 139, 1000 becomes 250 124 (892 = 3 * 256 +
// 124), and -108 becomes 251 0. Anything outside -1131 to 1131 takes the prefix 29 and four bytes.
Bytes cffInt(int v, bool wide) {
  if (!wide && v >= -107 && v <= 107) {
    return u8(v + 139);
  }
  if (!wide && v >= 108 && v <= 1131) {
    v -= 108;
    return u8((v >> 8) + 247) + u8(v & 0xff);
  }
  if (!wide && v >= -1131 && v <= -108) {
    v = -v - 108;
    return u8((v >> 8) + 251) + u8(v & 0xff);
  }
  return u8(29) + u32(static_cast<uint32_t>(v));
}

Bytes cffOp(int op) {
  return op > 255 ? u8(12) + u8(op & 0xff) : u8(op);
}

void appendOutput(void *stream, const char *data, int len) {
  static_cast<Bytes *>(stream)->append(data, static_cast<size_t>(len));
}

Bytes type1Decrypt(const Bytes &cipher, uint16_t key) {
  Bytes plain;
  uint16_t r = key;
  for (char ch : cipher) {
    const unsigned c = static_cast<unsigned char>(ch);
    plain += static_cast<char>(c ^ (r >> 8));
    // The key advances with the cipher byte, not the plain one, and wraps at 16 bits. With key
    // 4330 (0x10EA) the first byte is XORed with 0x10.
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
  }
  return plain;
}

Bytes CffBuilder::build() const {
  Bytes header = u8(1) + u8(0) + u8(4) + u8(1);
  std::vector<Bytes> gsubrs(static_cast<size_t>(globalSubrCount));
  Bytes front = header + cffIndex({name});
  Bytes tail = cffIndex(strings) + cffIndex(gsubrs);

  std::vector<Bytes> glyphData(static_cast<size_t>(glyphs), Bytes(1, '\x0e'));
  // Charstrings beyond the glyph count are ignored.
  for (size_t i = 0; i < charStrings.size() && i < glyphData.size(); ++i) {
    glyphData[i] = charStrings[i];
  }
  const Bytes charStringsData = cffIndex(glyphData);

  // Two passes: the Top DICT uses 5-byte offsets, so its size does not depend on them.
  int charStringsOff = 0, charsetOff = 0, encodingOff = 0, fdSelectOff = 0, privateOff = 0,
      fdArrayOff = 0;
  Bytes out;
  // The first pass writes zero offsets and measures positions; the second writes the measured
  // ones. With shortest-form integers, 0 would take one byte and 300 two, moving everything after
  // the Top DICT.
  for (int pass = 0; pass < 2; ++pass) {
    Bytes top;
    if (cidKeyed) {
      // CFF wants this operator first in a CID-keyed Top DICT, so it precedes topDictPrefix.
      top += cffInt(0) + cffInt(0) + cffInt(0) + cffOp(0x0c1e);
    }
    if (synthetic) {
      top += cffInt(0) + cffOp(0x0c14);
    }
    top += topDictPrefix;
    // Custom data wins over the predefined number, and 0 writes no entry because it is the
    // format's default.
    if (!charset.empty()) {
      top += cffInt(charsetOff, true) + cffOp(15);
    } else if (predefinedCharset != 0) {
      top += cffInt(predefinedCharset) + cffOp(15);
    }
    if (!encoding.empty()) {
      top += cffInt(encodingOff, true) + cffOp(16);
    } else if (predefinedEncoding != 0) {
      top += cffInt(predefinedEncoding) + cffOp(16);
    }
    if (writeCharStrings) {
      // Leaving this entry out does not remove the charstrings themselves, which are still laid
      // out below.
      top += cffInt(charStringsOff, true) + cffOp(17);
    }
    if (cidKeyed) {
      if (writeFdArray) {
        top += cffInt(fdArrayOff, true) + cffOp(0x0c24);
      }
      if (!fdSelect.empty()) {
        top += cffInt(fdSelectOff, true) + cffOp(0x0c25);
      }
    } else if (!privateDict.empty()) {
      top +=
          cffInt(static_cast<int>(privateDict.size()), true) + cffInt(privateOff, true) + cffOp(18);
    }
    out = front + cffIndex({top}) + tail;
    charStringsOff = static_cast<int>(out.size());
    out += charStringsData;
    charsetOff = static_cast<int>(out.size());
    out += charset;
    encodingOff = static_cast<int>(out.size());
    out += encoding;
    fdSelectOff = static_cast<int>(out.size());
    out += fdSelect;
    privateOff = static_cast<int>(out.size());
    out += privateDict;
    if (cidKeyed) {
      // Comes after the Private dictionary because each font dictionary embeds privateOff; all of
      // them share that one dictionary.
      fdArrayOff = static_cast<int>(out.size());
      std::vector<Bytes> fds;
      for (int i = 0; i < fdCount; ++i) {
        fds.push_back(cffInt(static_cast<int>(privateDict.size()), true) +
                      cffInt(privateOff, true) + cffOp(18));
      }
      out += cffIndex(fds);
    }
  }
  // The stray byte is added after layout, so the stored offsets count from the CFF header and not
  // from the start of the result.
  return strayByte ? u8(0) + out : out;
}

} // namespace fonttest
