// TrueType fonts rewritten as PostScript Type 42, CIDFontType 2 and Type 0 fonts, or as a
// repaired TrueType file.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fonts/FoFiTrueType.h"
#include "fonts/PsText.h"

namespace {

// The whole font sums to this, the "head" checksum adjustment making up the difference.
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;
// Bytes of "head" a Type 42 font keeps: the fixed fields up to the glyph data format.
constexpr int64_t kHeadSize = 54;
// Byte positions of fields inside "head".
constexpr int64_t kHeadAdjustmentPos = 8;
constexpr int64_t kHeadUnitsPerEmPos = 18;
constexpr int64_t kHeadLocaFormatPos = 50;
// CIDs are 16-bit: longer CID-to-glyph tables are cut here.
constexpr int kMaxCids = 65536;
// A CIDMap string holds at most this many entries of 2 bytes (PostScript strings stay
// below 65535 bytes).
constexpr int kCidMapStringEntries = 32752;
// Below this many entries the map fits one string: 32767 entries of 2 bytes make 65534 bytes.
constexpr int kCidMapInlineLimit = 32768;
constexpr int kIdentityBlock = 32767;
// Hexadecimal strings: bytes per line, and the line after which a string is closed.
constexpr int64_t kHexLineBytes = 32;
// This is 2047 full lines, so a string is closed only at a line end.
constexpr int64_t kHexStringBytes = 65504;
// A font name longer than this is cut in a new "name" table (16-bit string lengths).
constexpr size_t kMaxNameBytes = 32000;

int64_t round4(int64_t v) {
  // 5 becomes 8, while 8 stays 8.
  return (v + 3) & ~static_cast<int64_t>(3);
}

void putU16(std::string *s, unsigned v) {
  s->push_back(static_cast<char>((v >> 8) & 0xff));
  s->push_back(static_cast<char>(v & 0xff));
}

void putU32(std::string *s, uint32_t v) {
  putU16(s, v >> 16);
  putU16(s, v & 0xffff);
}

// Overwrites four bytes in place; the string must already reach pos + 4.
void setU32(std::string *s, size_t pos, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    (*s)[pos + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
  }
}

// Reads exactly four characters, so shorter tags have to be passed with their blanks, as in "cvt
// ".
uint32_t tagValue(const char *tag) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(tag[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(tag[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(tag[2])) << 8) |
         static_cast<unsigned char>(tag[3]);
}

uint32_t checksumOf(const std::string &s) {
  return trueTypeChecksum(reinterpret_cast<const unsigned char *>(s.data()),
                          static_cast<int64_t>(s.size()));
}

// Writes bytes (or zeros when bytes is null) as hexadecimal strings.
void hexString(PsText &out, const unsigned char *bytes, int64_t count) {
  char line[2 * kHexLineBytes];
  static const char digits[] = "0123456789ABCDEF";
  out.putChar('<');
  for (int64_t i = 0; i < count; i += kHexLineBytes) {
    size_t n = 0;
    for (int64_t j = 0; j < kHexLineBytes && i + j < count; ++j) {
      const unsigned b = bytes ? bytes[i + j] : 0;
      line[n++] = digits[b >> 4];
      line[n++] = digits[b & 0x0f];
    }
    out.putBytes(line, n);
    // The line starting at byte 65472 ends at 65504, where the string is closed and the next one
    // opened. When the data ends there too, the new string holds just the padding and the final
    // zero.
    if (i % kHexStringBytes == kHexStringBytes - kHexLineBytes) {
      out.put(">\n<");
    } else if (i + kHexLineBytes < count) {
      out.putChar('\n');
    }
  }
  // A count of 10 gets 2 padding bytes, a count of 12 none.
  for (int64_t pad = (4 - count % 4) % 4; pad > 0; --pad) {
    out.put("00");
  }
  // One zero byte more than the data, as Type 42 strings carry.
  out.put("00>\n");
}

// A count of zero or less writes nothing, so callers can pass the difference between a rounded and
// a plain length directly.
void putZeros(PsText &out, int64_t count) {
  static const char zeros[256] = {};
  for (; count > 0; count -= static_cast<int64_t>(sizeof zeros)) {
    out.putBytes(zeros, static_cast<size_t>(std::min<int64_t>(count, sizeof zeros)));
  }
}

void hexString(PsText &out, const std::string &s) {
  hexString(out, reinterpret_cast<const unsigned char *>(s.data()), static_cast<int64_t>(s.size()));
}

// The glyphs laid out again in glyph order, each glyph's length taken from the offset-sorted
// "loca" entries and padded to 4 bytes.
struct GlyphLayout {
  int64_t glyfPos = 0;
  std::vector<int64_t> offset;    // source offsets in "glyf", glyph count + 1 entries
  std::vector<int64_t> length;    // source lengths
  std::vector<int64_t> newOffset; // offsets in the new "glyf"
  bool longFormat = false;
  // The new "loca" contents, matching newOffset in the format chosen by longFormat.
  std::string loca;

  // layOutGlyphs leaves at least one entry in newOffset, even for a font without glyphs, so back()
  // is valid on its result.
  int64_t glyfLength() const { return newOffset.back(); }
};

// A glyph's length is the distance to the next higher offset, not to the next index, so a "loca"
// out of order still gives usable lengths. For offsets 0, 100, 40, 160 the three glyphs get
// lengths 40, 60, 60 and new offsets 0, 40, 100, with 160 as the end.
GlyphLayout layOutGlyphs(const FoFiTrueType &ff) {
  GlyphLayout g;
  const TrueTypeTable *tables = ff.tableArray();
  const int n = ff.glyphCount();
  g.glyfPos = tables[ff.findTable("glyf")].offset;
  const int64_t locaPos = tables[ff.findTable("loca")].offset;
  // The flag is not looked at afterwards, because parse accepts a font only when every entry could
  // be read.
  bool ok = true;
  g.offset.resize(static_cast<size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    g.offset[i] = ff.locaFormat()
                      ? static_cast<int64_t>(ff.getU32(locaPos + 4 * int64_t{i}, &ok))
                      : 2 * static_cast<int64_t>(ff.getU16(locaPos + 2 * int64_t{i}, &ok));
  }
  std::vector<int> order(static_cast<size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    order[i] = i;
  }
  // Ties are broken by index, so of glyphs sharing an offset only the last gets the bytes. Offsets
  // 0, 0, 40 give lengths 0 and 40, which keeps an empty glyph empty.
  std::sort(order.begin(), order.end(), [&g](int a, int b) {
    return g.offset[a] != g.offset[b] ? g.offset[a] < g.offset[b] : a < b;
  });
  g.length.assign(static_cast<size_t>(n) + 1, 0);
  for (int k = 0; k < n; ++k) {
    g.length[order[k]] = g.offset[order[k + 1]] - g.offset[order[k]];
  }
  g.newOffset.assign(static_cast<size_t>(n) + 1, 0);
  for (int i = 0; i < n; ++i) {
    // Rounding to 4 also makes each new offset even, so halving it for the short format loses
    // nothing.
    g.newOffset[i + 1] = g.newOffset[i] + round4(g.length[i]);
  }
  // Short offsets count 2-byte units up to 0xffff; a longer "glyf" needs long offsets.
  g.longFormat = ff.locaFormat() != 0 || g.glyfLength() / 2 > 0xffff;
  for (int i = 0; i <= n; ++i) {
    if (g.longFormat) {
      putU32(&g.loca, static_cast<uint32_t>(g.newOffset[i]));
    } else {
      putU16(&g.loca, static_cast<unsigned>(g.newOffset[i] / 2));
    }
  }
  return g;
}

// Start of glyph i in the font data, or null when it is not wholly inside the data.
const unsigned char *glyphBytes(const FoFiTrueType &ff, const GlyphLayout &g, int i) {
  // The offset and length come from "loca" and need not fit the data once the position of "glyf"
  // is added. Callers replace a null result by zeros of the same length, so the offsets of the
  // following glyphs still hold.
  const int64_t pos = g.glyfPos + g.offset[i];
  return ff.checkRegion(pos, g.length[i]) ? ff.fileData() + pos : nullptr;
}

// One table of a font being written.
struct OutTable {
  uint32_t tag = 0;
  int64_t length = 0;
  uint32_t checksum = 0;
  int64_t srcPos = -1; // font bytes to copy; -1 for built contents or zeros
  std::string built;
  // When contents are written, isGlyf is considered first, then useBuilt, then srcPos; with none
  // of them set, the table is length zero bytes.
  bool useBuilt = false;
  bool isGlyf = false;
  // Filled in by putDirectory, from the start of the new font.
  int64_t offset = 0;
};

// A table of the font copied as it is (zeros when its bytes are not inside the data).
OutTable copiedTable(const FoFiTrueType &ff, const TrueTypeTable &t) {
  OutTable o;
  o.tag = t.tag;
  o.length = t.length;
  // When the region fails the test, the checksum stays 0, which is the right sum for the zeros
  // that get written.
  if (ff.checkRegion(t.offset, t.length)) {
    o.srcPos = t.offset;
    o.checksum = trueTypeChecksum(ff.fileData() + t.offset, t.length);
  }
  return o;
}

OutTable builtTable(const char *tag, std::string contents) {
  OutTable o;
  o.tag = tagValue(tag);
  o.length = static_cast<int64_t>(contents.size());
  // The length and checksum must be taken before the contents are moved away.
  o.checksum = checksumOf(contents);
  o.built = std::move(contents);
  o.useBuilt = true;
  return o;
}

// Search range, entry selector and range shift of a directory of n tables.
void putDirectory(std::string *dir, std::vector<OutTable> &tables) {
  const int n = static_cast<int>(tables.size());
  // Finds the largest t with 2 to the power t not above n. Nine tables give t = 3, search range
  // 128 and range shift 144 - 128 = 16.
  int t = 0;
  while ((2 << t) <= n) {
    ++t;
  }
  const int searchRange = 16 << t;
  putU32(dir, 0x00010000);
  putU16(dir, static_cast<unsigned>(n));
  putU16(dir, static_cast<unsigned>(searchRange));
  putU16(dir, static_cast<unsigned>(t));
  putU16(dir, static_cast<unsigned>(16 * n - searchRange));
  // Tables follow the directory directly, each starting on a multiple of 4; nine tables begin at
  // 156. The directory lists unpadded lengths, so whoever writes the contents must keep this table
  // order and add the same padding.
  int64_t pos = 12 + 16 * static_cast<int64_t>(n);
  for (OutTable &o : tables) {
    o.offset = pos;
    pos += round4(o.length);
    putU32(dir, o.tag);
    putU32(dir, o.checksum);
    putU32(dir, static_cast<uint32_t>(o.offset));
    putU32(dir, static_cast<uint32_t>(o.length));
  }
}

// The checksum adjustment that makes the whole font sum to the magic number.
uint32_t checksumAdjustment(const std::string &dir, const std::vector<OutTable> &tables) {
  // Relies on "head" having been summed with a zero adjustment field. The arithmetic wraps modulo
  // 2 to the 32nd, as the checksum is defined, so storing the difference brings the whole font to
  // the magic number.
  uint32_t sum = checksumOf(dir);
  for (const OutTable &o : tables) {
    sum += o.checksum;
  }
  return kChecksumMagic - sum;
}

// The first 54 bytes of "head" with a zero checksum adjustment (long offsets marked when the
// layout needs them); empty when the table is shorter.
std::string headForLayout(const FoFiTrueType &ff, const GlyphLayout &g, int64_t size) {
  const TrueTypeTable &t = ff.tableArray()[ff.findTable("head")];
  // An empty result makes sfnts give up before it has written anything.
  if (t.length < size || !ff.checkRegion(t.offset, size)) {
    return std::string();
  }
  std::string head(reinterpret_cast<const char *>(ff.fileData() + t.offset),
                   static_cast<size_t>(size));
  setU32(&head, kHeadAdjustmentPos, 0);
  // A font that already used long offsets has its format field set. Only one moved from short to
  // long by the new layout needs the change, or the field would contradict the rebuilt "loca".
  if (g.longFormat && !ff.locaFormat() && size >= kHeadLocaFormatPos + 2) {
    head[kHeadLocaFormatPos] = 0;
    head[kHeadLocaFormatPos + 1] = 1;
  }
  return head;
}

std::string madeUpVhea(int unitsPerEm) {
  std::string s(36, '\0');
  setU32(&s, 0, 0x00010000);
  s[10] = static_cast<char>((unitsPerEm >> 8) & 0xff); // advance height maximum
  s[11] = static_cast<char>(unitsPerEm & 0xff);
  s[21] = 1; // caret slope run
  s[35] = 1; // one long vertical metric
  return s;
}

std::string madeUpVmtx(int glyphs, int unitsPerEm) {
  std::string s(4 * static_cast<size_t>(glyphs), '\0');
  // Glyph 0 gets one em as its advance height. Since madeUpVhea announces a single long metric,
  // that advance holds for the remaining glyphs as well; the bearings stay 0.
  if (glyphs > 0) {
    s[0] = static_cast<char>((unitsPerEm >> 8) & 0xff);
    s[1] = static_cast<char>(unitsPerEm & 0xff);
  }
  return s;
}

void writeTableData(PsText &out, const FoFiTrueType &ff, const GlyphLayout &g, const OutTable &o) {
  if (o.isGlyf) {
    // Each glyph goes out as strings of its own. hexString pads them to a multiple of 4 just as
    // layOutGlyphs rounded the lengths, so the glyphs land on the offsets in the new "loca". Empty
    // glyphs are skipped, because even an empty string would carry its extra zero byte.
    for (int i = 0; i < ff.glyphCount(); ++i) {
      if (g.length[i] > 0) {
        hexString(out, glyphBytes(ff, g, i), g.length[i]);
      }
    }
  } else if (o.useBuilt) {
    hexString(out, o.built);
  } else {
    hexString(out, o.srcPos >= 0 ? ff.fileData() + o.srcPos : nullptr, o.length);
  }
}

// The order of steps matters: the tables are collected with their checksums, then the directory is
// built from them, and only then can the adjustment be worked out and patched into "head". Output
// starts last, when nothing changes any more.
void sfnts(const FoFiTrueType &ff, PsText &out, const std::string &arrayName, bool vertical) {
  GlyphLayout g = layOutGlyphs(ff);
  std::string head = headForLayout(ff, g, kHeadSize);
  if (head.empty()) {
    return;
  }
  bool ok = true;
  const int64_t headPos = ff.tableArray()[ff.findTable("head")].offset;
  const int unitsPerEm = ff.getU16(headPos + kHeadUnitsPerEmPos, &ok);

  // The tags are in ascending order, which the directory of a TrueType font requires; a new tag
  // has to be inserted in its place.
  static const char *const kTags[] = {"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx",
                                      "loca", "maxp", "prep", "vhea", "vmtx"};
  // The first nine tags are listed even when the font lacks the table. "vhea" and "vmtx" after
  // them appear when the font has them or when vertical metrics were asked for.
  constexpr int kRequired = 9;
  std::vector<OutTable> tables;
  size_t headIndex = 0;
  for (int k = 0; k < 11; ++k) {
    const char *tag = kTags[k];
    const int idx = ff.findTable(tag);
    OutTable o;
    if (std::strcmp(tag, "glyf") == 0) {
      o.tag = tagValue(tag);
      o.isGlyf = true;
      o.length = g.glyfLength();
      // Adding up the glyph checksums gives the checksum of the whole table because each glyph
      // fills whole 4-byte words. Glyphs outside the data are written as zeros and add nothing.
      for (int i = 0; i < ff.glyphCount(); ++i) {
        if (const unsigned char *p = glyphBytes(ff, g, i)) {
          o.checksum += trueTypeChecksum(p, g.length[i]);
        }
      }
    } else if (std::strcmp(tag, "head") == 0) {
      headIndex = tables.size();
      o = builtTable(tag, head);
    } else if (std::strcmp(tag, "loca") == 0) {
      o = builtTable(tag, g.loca);
    } else if (idx >= 0) {
      o = copiedTable(ff, ff.tableArray()[idx]);
    } else if (vertical && std::strcmp(tag, "vhea") == 0) {
      o = builtTable(tag, madeUpVhea(unitsPerEm));
    } else if (vertical && std::strcmp(tag, "vmtx") == 0) {
      o = builtTable(tag, madeUpVmtx(ff.glyphCount(), unitsPerEm));
    } else if (k < kRequired) {
      o.tag = tagValue(tag); // listed with length 0
    } else {
      continue;
    }
    tables.push_back(std::move(o));
  }

  std::string dir;
  putDirectory(&dir, tables);
  // Only the contents are patched. The directory keeps the checksum taken with a zero adjustment,
  // which is how the format defines the one for "head".
  setU32(&tables[headIndex].built, kHeadAdjustmentPos, checksumAdjustment(dir, tables));

  out.putChar('/').put(arrayName).put(" [\n");
  hexString(out, dir);
  for (const OutTable &o : tables) {
    if (o.length > 0) {
      writeTableData(out, ff, g, o);
    }
  }
  out.put("] def\n");
}

void versionComment(const FoFiTrueType &ff, PsText &out) {
  bool ok = true;
  const uint32_t version = ff.getU32(ff.directoryPosition(), &ok);
  // The version is a 16.16 fixed-point number: 0x00010000 gives 1.
  out.put("%!PS-TrueTypeFont-").putReal(version / 65536.0).putChar('\n');
}

void fontBBox(const FoFiTrueType &ff, PsText &out) {
  const int *b = ff.boundingBox();
  out.put("/FontBBox [").putInt(b[0]).putChar(' ').putInt(b[1]).putChar(' ').putInt(b[2]);
  out.putChar(' ').putInt(b[3]).put("] def\n");
}

// The encoding and the CharStrings dictionary both take their names from here, so they agree: code
// 65 is c41 in either.
void codeName(PsText &out, int code) {
  out.putChar('c').putHex2(static_cast<unsigned>(code));
}

int cutCidCount(int n) {
  return n < 0 ? 0 : n > kMaxCids ? kMaxCids : n;
}

// "  " and up to 16 CIDMap entries a line.
void cidMapLines(PsText &out, const uint16_t *map, int first, int count) {
  for (int i = 0; i < count; i += 16) {
    out.put("  ");
    for (int j = i; j < i + 16 && j < count; ++j) {
      // The glyph index is written high byte first, matching the two-byte entries announced by
      // GDBytes.
      const unsigned g = map[first + j];
      out.putHex2(g >> 8).putHex2(g & 0xff);
    }
    out.putChar('\n');
  }
}

void cidMap(const FoFiTrueType &ff, PsText &out, const uint16_t *map, int n) {
  // A given map is written out in full. Without one the CIDs equal the glyph indexes, and a short
  // PostScript loop fills the strings when the font is loaded, which keeps the output small.
  if (map) {
    out.put("/CIDCount ").putInt(n).put(" def\n");
    if (n < kCidMapInlineLimit) {
      out.put("/CIDMap <\n");
      cidMapLines(out, map, 0, n);
      out.put("> def\n");
    } else {
      out.put("/CIDMap [");
      // The largest map, 65536 entries, is split into strings of 32752, 32752 and 32 entries.
      for (int i = 0; i < n; i += kCidMapStringEntries) {
        out.put("<\n");
        cidMapLines(out, map, i, std::min(kCidMapStringEntries, n - i));
        out.put("  >");
      }
      out.put("\n] def\n");
    }
    return;
  }
  n = ff.glyphCount();
  out.put("/CIDCount ").putInt(n).put(" def\n");
  if (n < kCidMapInlineLimit) {
    out.put("/CIDMap ").putInt(2 * int64_t{n}).put(" string\n");
    // For each i the loop stores the high byte of i at 2i and the low byte at 2i + 1, leaving the
    // string on the stack for def. For i = 300, byte 600 becomes 1 and byte 601 becomes 44.
    out.put("  0 1 ").putInt(n - 1).put(" {\n");
    out.put("    2 copy dup 2 mul exch -8 bitshift put\n");
    out.put("    1 index exch dup 2 mul 1 add exch 255 and put\n");
    out.put("  } for\n");
    out.put("def\n");
    return;
  }
  out.put("/CIDMap [\n");
  // The loop index restarts at 0 in each string, so the block start k is added before the value is
  // split into bytes. In the second block k is 32767, and index 1 stores 32768 as 0x80, 0x00.
  for (int k = 0; k < n; k += kIdentityBlock) {
    const int size = std::min(kIdentityBlock, n - k);
    out.put("  ").putInt(2 * int64_t{size}).put(" string 0 1 ").putInt(size - 1).put(" {\n");
    out.put("    2 copy dup 2 mul exch ").putInt(k).put(" add -8 bitshift put\n");
    out.put("    1 index exch dup 2 mul 1 add exch ").putInt(k).put(" add 255 and put\n");
    out.put("  } for\n");
  }
  out.put("] def\n");
}

// Tables of a repaired TrueType file.
std::string defaultCmap() {
  std::string s;
  putU16(&s, 0); // version
  putU16(&s, 1); // subtables
  putU16(&s, 1); // platform
  putU16(&s, 0); // encoding
  // The subtable starts after the 4-byte header and the single 8-byte record.
  putU32(&s, 12);
  // The one segment spans codes 0 to 0xFFFF with delta 0, so a code maps to the glyph of the same
  // number. The length 24 is the 12 words written here.
  for (unsigned v : {4u, 24u, 0u, 2u, 2u, 0u, 0u, // format 4 header, one segment
                     0xffffu, 0u, 0u, 0u, 0u}) {  // end, pad, start, delta, range offset
    putU16(&s, v);
  }
  return s;
}

std::string codeCmap(const uint16_t *codeToGlyph) {
  std::string s;
  putU16(&s, 0);
  putU16(&s, 1);
  putU16(&s, 3);
  putU16(&s, 1);
  putU32(&s, 12);
  // The first segment covers codes 0 to 255. Its range offset of 4 leads from its own word past
  // the second one to the glyph array, so code 65 reads entry 65. The closing segment maps 0xFFFF
  // with delta 1, which wraps to glyph 0. The length 544 is 32 bytes of words and 512 of glyphs.
  for (unsigned v : {4u, 544u, 0u, 4u, 4u, 1u, 0u, // format 4 header, two segments
                     0x00ffu, 0xffffu, 0u,         // end codes, pad
                     0x0000u, 0xffffu,             // start codes
                     0u, 1u,                       // deltas
                     4u, 0u}) {                    // range offsets
    putU16(&s, v);
  }
  for (int i = 0; i < 256; ++i) {
    putU16(&s, codeToGlyph[i]);
  }
  return s;
}

std::string nameTable(const char *name) {
  // The cut keeps the doubled length, at most 64000, inside the 16-bit length and offset fields.
  const size_t len = std::min(std::strlen(name), kMaxNameBytes);
  static const char kRegular[] = "Regular";
  const unsigned nameBytes = static_cast<unsigned>(2 * len);
  std::string s;
  putU16(&s, 0);      // format
  putU16(&s, 4);      // records
  // Storage follows the 6-byte header and four records of 12 bytes.
  putU16(&s, 6 + 48); // string storage
  for (unsigned id = 1; id <= 4; ++id) {
    putU16(&s, 3);
    putU16(&s, 1);
    putU16(&s, 0x409);
    putU16(&s, id);
    // IDs 1, 3 and 4 share the font name; ID 2 is "Regular" after it.
    putU16(&s, id == 2 ? 2 * 7 : nameBytes);
    // For the name "Abc" the records of IDs 1, 3 and 4 give length 6 at offset 0, and that of ID 2
    // gives length 14 at offset 6.
    putU16(&s, id == 2 ? nameBytes : 0);
  }
  for (size_t i = 0; i < len; ++i) {
    // Widens each byte to a 16-bit character. Going through unsigned char keeps bytes above 0x7F
    // from being sign-extended.
    putU16(&s, static_cast<unsigned char>(name[i]));
  }
  for (int i = 0; i < 7; ++i) {
    putU16(&s, static_cast<unsigned char>(kRegular[i]));
  }
  return s;
}

std::string emptyNameTable() {
  std::string s;
  putU16(&s, 0);
  putU16(&s, 0);
  putU16(&s, 6);
  return s;
}

std::string defaultPost() {
  std::string s(32, '\0');
  // Version 1 holds just the 32-byte header and stands for the standard Macintosh glyph names.
  setU32(&s, 0, 0x00010000);
  return s;
}

bool locaSorted(const GlyphLayout &g) {
  for (size_t i = 0; i + 1 < g.offset.size(); ++i) {
    // Equal neighbours are in order: they mark an empty glyph.
    if (g.offset[i] > g.offset[i + 1]) {
      return false;
    }
  }
  return true;
}

// Length of "cmap" that covers every subtable, kept inside the data.
int64_t cmapCoverLength(const FoFiTrueType &ff, const TrueTypeTable &cmap, const int *subOffsets,
                        const int *subLengths, int count) {
  int64_t len = cmap.length;
  for (int i = 0; i < count; ++i) {
    // For a table at 1000 with length 50 and a subtable at 1040 with length 100, the result is
    // 140.
    len = std::max(len, static_cast<int64_t>(subOffsets[i]) - cmap.offset + subLengths[i]);
  }
  return std::min(len, static_cast<int64_t>(ff.fileLength()) - cmap.offset);
}

} // namespace

uint32_t trueTypeChecksum(const unsigned char *bytes, int64_t count) {
  uint32_t sum = 0;
  int64_t i = 0;
  // The sum wraps modulo 2 to the 32nd. Completing the last word with zeros gives the same sum as
  // the padded table, so callers need not pad before calling.
  for (; i + 4 <= count; i += 4) {
    sum += (static_cast<uint32_t>(bytes[i]) << 24) | (static_cast<uint32_t>(bytes[i + 1]) << 16) |
           (static_cast<uint32_t>(bytes[i + 2]) << 8) | bytes[i + 3];
  }
  uint32_t last = 0;
  for (int shift = 24; i < count; ++i, shift -= 8) {
    last |= static_cast<uint32_t>(bytes[i]) << shift;
  }
  return sum + last;
}

void writeHexString(const unsigned char *bytes, int64_t count, FoFiOutputFunc func, void *stream) {
  PsTextSink out(func, stream);
  hexString(out, bytes, count);
}

void FoFiTrueType::writeSfnts(FoFiOutputFunc func, void *stream, const char *arrayName,
                              bool verticalMetrics) const {
  PsTextSink out(func, stream);
  sfnts(*this, out, escapePsName(arrayName ? arrayName : "sfnts"), verticalMetrics);
}

void FoFiTrueType::writeType42Font(const char *psName, const char *const *encoding,
                                   const uint16_t *codeToGlyph, FoFiOutputFunc func,
                                   void *stream) const {
  PsTextSink out(func, stream);
  versionComment(*this, out);
  out.put("10 dict begin\n");
  out.put("/FontName /").putName(psName).put(" def\n");
  out.put("/FontType 42 def\n");
  out.put("/FontMatrix [1 0 0 1 0 0] def\n");
  fontBBox(*this, out);
  out.put("/PaintType 0 def\n");

  out.put("/Encoding 256 array\n");
  // All 256 codes get a name, though the dictionary below may not define each of them.
  for (int i = 0; i < 256; ++i) {
    out.put("dup ").putInt(i).put(" /");
    if (encoding) {
      out.putName(encoding[i] ? encoding[i] : ".notdef");
    } else {
      codeName(out, i);
    }
    out.put(" put\n");
  }
  out.put("readonly def\n");

  out.put("/CharStrings 256 dict dup begin\n");
  out.put("/.notdef 0 def\n");
  // The code-to-glyph table holds the glyphs a program without a cmap finds by name too.
  if (codeToGlyph) {
    // From the top down, so that the lowest code of a name defines it last.
    for (int i = 255; i >= 0; --i) {
      const char *name = encoding ? encoding[i] : nullptr;
      // The .notdef entry is already defined as glyph 0 above and must not be redefined by a code
      // that merely lacks a glyph name.
      if (encoding && (!name || std::strcmp(name, ".notdef") == 0)) {
        continue;
      }
      const int glyph = codeToGlyph[i];
      // Glyph 0 and indexes beyond the font are left out of the dictionary.
      if (glyph > 0 && glyph < glyphCount()) {
        out.putChar('/');
        if (name) {
          out.putName(name);
        } else {
          codeName(out, i);
        }
        out.putChar(' ').putInt(glyph).put(" def\n");
      }
    }
  }
  out.put("end readonly def\n");
  sfnts(*this, out, "sfnts", false);
  out.put("FontName currentdict end definefont pop\n");
}

void FoFiTrueType::writeCidType2Font(const char *psName, const uint16_t *cidToGlyph, int cidCount,
                                     bool verticalMetrics, FoFiOutputFunc func,
                                     void *stream) const {
  PsTextSink out(func, stream);
  versionComment(*this, out);
  out.put("20 dict begin\n");
  out.put("/CIDFontName /").putName(psName).put(" def\n");
  out.put("/CIDFontType 2 def\n");
  out.put("/FontType 42 def\n");
  out.put("/CIDSystemInfo 3 dict dup begin\n");
  out.put("  /Registry (Adobe) def\n");
  out.put("  /Ordering (Identity) def\n");
  out.put("  /Supplement 0 def\n");
  out.put("  end def\n");
  out.put("/GDBytes 2 def\n");
  cidMap(*this, out, cidToGlyph, cutCidCount(cidCount));
  out.put("/FontMatrix [1 0 0 1 0 0] def\n");
  fontBBox(*this, out);
  out.put("/PaintType 0 def\n");
  out.put("/Encoding [] readonly def\n");
  // A lone .notdef is enough here, since glyphs are selected through the CIDMap and not by name.
  out.put("/CharStrings 1 dict dup begin\n");
  out.put("  /.notdef 0 def\n");
  out.put("  end readonly def\n");
  sfnts(*this, out, "sfnts", verticalMetrics);
  out.put("CIDFontName currentdict end /CIDFont defineresource pop\n");
}

void FoFiTrueType::writeType0Font(const char *psName, const uint16_t *cidToGlyph, int cidCount,
                                  bool verticalMetrics, FoFiOutputFunc func, void *stream) const {
  PsTextSink out(func, stream);
  const std::string name = escapePsName(psName);
  const int n = cidToGlyph ? cutCidCount(cidCount) : glyphCount();
  // The glyph data is written once under a name of its own, and each of the block fonts below
  // refers to it instead of repeating it. It has to come first so that the name is defined when
  // they use it.
  sfnts(*this, out, name + "_sfnts", verticalMetrics);

  // Each Type 42 font covers 256 CIDs: CID 600 is code 88 of the block starting at 512. With 600
  // CIDs there are three fonts, the last with 88 codes.
  for (int c = 0; c < n; c += 256) {
    out.put("10 dict begin\n");
    out.put("/FontName /").putBlockName(name, c).put(" def\n");
    out.put("/FontType 42 def\n");
    out.put("/FontMatrix [1 0 0 1 0 0] def\n");
    fontBBox(*this, out);
    out.put("/PaintType 0 def\n");
    out.put("/sfnts ").put(name).put("_sfnts def\n");
    out.put("/Encoding 256 array\n");
    for (int i = 0; i < 256 && c + i < n; ++i) {
      out.put("dup ").putInt(i).put(" /");
      codeName(out, i);
      out.put(" put\n");
    }
    out.put("readonly def\n");
    out.put("/CharStrings 257 dict dup begin\n");
    out.put("/.notdef 0 def\n");
    for (int i = 0; i < 256 && c + i < n; ++i) {
      out.putChar('/');
      codeName(out, i);
      out.putChar(' ').putInt(cidToGlyph ? cidToGlyph[c + i] : c + i).put(" def\n");
    }
    out.put("end readonly def\n");
    out.put("FontName currentdict end definefont pop\n");
  }

  putType0Parent(out, name, n, "/FontMatrix [1 0 0 1 0 0] def\n");
}

// First decides whether anything needs changing and, if not, passes the bytes through. Otherwise
// it collects the kept, repaired and added tables, sorts them, builds the directory, patches
// "head" and writes everything in directory order.
void FoFiTrueType::writeTrueTypeFile(FoFiOutputFunc func, void *stream, const char *name,
                                     const uint16_t *codeToGlyph) const {
  const int cmapIdx = findTable("cmap");
  const int nameIdx = findTable("name");
  const int postIdx = findTable("post");
  GlyphLayout g = layOutGlyphs(*this);
  const bool sorted = locaSorted(g);

  std::vector<int> subOffsets;
  std::vector<int> subLengths;
  for (const TrueTypeCmap &c : cmaps) {
    subOffsets.push_back(c.offset);
    subLengths.push_back(c.length);
  }
  int64_t cmapLength = 0;
  bool cmapShort = false;
  if (cmapIdx >= 0) {
    const TrueTypeTable &t = tables[cmapIdx];
    for (size_t i = 0; i < cmaps.size(); ++i) {
      // Set when a subtable runs past the end its "cmap" table declares; the table is then written
      // with the longer length that covers it.
      cmapShort |= static_cast<int64_t>(subOffsets[i]) - t.offset + subLengths[i] > t.length;
    }
    cmapLength = cmapCoverLength(*this, t, subOffsets.data(), subLengths.data(), cmapCount());
  }
  bool emptyTable = false;
  for (const TrueTypeTable &t : tables) {
    emptyTable |= t.length == 0;
  }

  PsTextSink out(func, stream);
  if (cmapIdx >= 0 && nameIdx >= 0 && postIdx >= 0 && sorted && !cmapShort && !emptyTable &&
      !name && !codeToGlyph) {
    out.putBytes(data, static_cast<size_t>(length));
    return;
  }

  std::vector<OutTable> outTables;
  bool haveCmap = false;
  bool haveName = false;
  bool havePost = false;
  for (const TrueTypeTable &t : tables) {
    // An empty table is dropped before its have-flag is set, so an empty "cmap", "name" or "post"
    // gets replaced by a default one below.
    if (t.length == 0) {
      continue;
    }
    OutTable o;
    if (t.tag == tagValue("cmap")) {
      haveCmap = true;
      if (codeToGlyph) {
        continue; // replaced below
      }
      o = copiedTable(*this, t);
      if (cmapShort) {
        o.length = cmapLength;
        // The stored checksum belongs to the shorter table, so the extended one is summed again.
        o.checksum = o.srcPos >= 0 ? trueTypeChecksum(data + t.offset, cmapLength) : 0;
      } else {
        o.checksum = t.checksum;
      }
    } else if (t.tag == tagValue("name") && name) {
      continue;
    } else if (t.tag == tagValue("head")) {
      // Copied whole; its checksum leaves out the stored adjustment.
      o = copiedTable(*this, t);
      // "head" is held as built contents, even when copied, because the adjustment must be written
      // into it once the directory exists.
      o.useBuilt = true;
      o.built = o.srcPos >= 0 ? std::string(reinterpret_cast<const char *>(data + t.offset),
                                            static_cast<size_t>(t.length))
                              : std::string(static_cast<size_t>(t.length), '\0');
      if (o.built.size() >= kHeadAdjustmentPos + 4) {
        setU32(&o.built, kHeadAdjustmentPos, 0);
      }
      // The format field changes only together with "loca". When the glyphs were in order the
      // original "loca" is copied, and marking it long would make it unreadable.
      if (!sorted && g.longFormat && !locaFmt && o.built.size() >= kHeadLocaFormatPos + 2) {
        o.built[kHeadLocaFormatPos] = 0;
        o.built[kHeadLocaFormatPos + 1] = 1;
      }
      o.checksum = checksumOf(o.built);
    } else if (!sorted && t.tag == tagValue("loca")) {
      // "loca" and "glyf" are rebuilt under the same condition, since the new offsets fit only the
      // glyphs laid out anew.
      o = builtTable("loca", g.loca);
    } else if (!sorted && t.tag == tagValue("glyf")) {
      o.tag = t.tag;
      o.isGlyf = true;
      o.length = g.glyfLength();
      for (int i = 0; i < glyphs; ++i) {
        if (const unsigned char *p = glyphBytes(*this, g, i)) {
          o.checksum += trueTypeChecksum(p, g.length[i]);
        }
      }
    } else {
      o = copiedTable(*this, t);
      o.checksum = t.checksum;
    }
    haveName |= t.tag == tagValue("name");
    havePost |= t.tag == tagValue("post");
    outTables.push_back(std::move(o));
  }
  if (codeToGlyph) {
    outTables.push_back(builtTable("cmap", codeCmap(codeToGlyph)));
  } else if (!haveCmap) {
    outTables.push_back(builtTable("cmap", defaultCmap()));
  }
  if (name) {
    outTables.push_back(builtTable("name", nameTable(name)));
  } else if (!haveName) {
    outTables.push_back(builtTable("name", emptyNameTable()));
  }
  if (!havePost) {
    outTables.push_back(builtTable("post", defaultPost()));
  }
  // The directory must be in tag order, and the added tables were put at the end. Tags are
  // big-endian numbers, so comparing them as integers sorts them by character; tables with equal
  // tags keep their order.
  std::stable_sort(outTables.begin(), outTables.end(),
                   [](const OutTable &a, const OutTable &b) { return a.tag < b.tag; });

  std::string dir;
  putDirectory(&dir, outTables);
  // Taken while the adjustment field in "head" is still zero, as the checksums in the directory
  // assume.
  const uint32_t adjustment = checksumAdjustment(dir, outTables);
  for (OutTable &o : outTables) {
    if (o.tag == tagValue("head") && o.built.size() >= kHeadAdjustmentPos + 4) {
      setU32(&o.built, kHeadAdjustmentPos, adjustment);
    }
  }

  out.put(dir);
  for (const OutTable &o : outTables) {
    if (o.isGlyf) {
      for (int i = 0; i < glyphs; ++i) {
        if (const unsigned char *p = glyphBytes(*this, g, i)) {
          out.putBytes(p, static_cast<size_t>(g.length[i]));
        } else {
          // Zeros stand in for a glyph outside the data, so the later glyphs stay at the offsets
          // given in "loca".
          putZeros(out, g.length[i]);
        }
        putZeros(out, round4(g.length[i]) - g.length[i]);
      }
      continue;
    }
    if (o.useBuilt) {
      out.put(o.built);
    } else if (o.srcPos >= 0) {
      out.putBytes(data + o.srcPos, static_cast<size_t>(o.length));
    } else {
      putZeros(out, o.length);
    }
    // The padding matches the rounding in putDirectory; without it the next table would start
    // before its listed offset.
    putZeros(out, round4(o.length) - o.length);
  }
}
