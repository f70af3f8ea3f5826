/*
 * Parses the table directory, character maps and "post" names of a TrueType font and answers
 * lookups on them. The factories construct an object, whose constructor runs parse, and delete it
 * again when parsedOk is still false, so callers get only fonts that passed the checks. Those
 * checks establish that the required tables exist and that "loca" is long enough, which later code
 * relies on. Lookups read the font bytes again on each call, so the buffer has to stay in place as
 * long as the object.
 */
#include "fonts/FoFiTrueType.h"

#include <cstddef>
#include <utility>

#include "fonts/FoFiStandardData.h"
#include "pdf/ByteString.h"
#include "pdf/StringHash.h"

namespace {

constexpr uint32_t kCollectionTag = 0x74746366; // "ttcf"

uint32_t tagValue(const char *tag) {
  // Shorter tags are padded with blanks, as the tags of the format are.
  uint32_t v = 0;
  bool ended = false;
  for (int i = 0; i < 4; ++i) {
    // The flag stops reading at the terminator, so a short tag is never read past its end: "cvt"
    // gives 0x63767420.
    if (!ended && tag[i] == '\0') {
      ended = true;
    }
    v = (v << 8) | (ended ? 0x20u : static_cast<unsigned char>(tag[i]));
  }
  return v;
}

} // namespace

FoFiTrueType *FoFiTrueType::fromBuffer(const unsigned char *fileData, int fileLength) {
  auto *ff = new FoFiTrueType(fileData, fileLength, false);
  if (!ff->parsedOk) {
    delete ff;
    return nullptr;
  }
  return ff;
}

FoFiTrueType *FoFiTrueType::fromFile(const char *path) {
  int fileLength = 0;
  unsigned char *fileData = readWholeFile(path, &fileLength);
  if (!fileData) {
    return nullptr;
  }
  auto *ff = new FoFiTrueType(fileData, fileLength, true);
  if (!ff->parsedOk) {
    delete ff;
    return nullptr;
  }
  return ff;
}

FoFiTrueType::FoFiTrueType(const unsigned char *fileData, int fileLength, bool owns)
    : FoFiBase(fileData, fileLength, owns) {
  parse();
}

FoFiTrueType::~FoFiTrueType() {
  delete nameToGlyph;
}

// Each early return leaves parsedOk false, which makes the factories give null. Tables are located
// first because the later steps find their positions through findTable.
void FoFiTrueType::parse() {
  parsedOk = false;
  bool ok = true;

  // A collection is read through its first font.
  int64_t dir = 0;
  if (getU32(0, &ok) == kCollectionTag) {
    // In a collection the header's tag, version and font count take 12 bytes, and the offset of
    // the first font's directory follows them.
    dir = getU32(12, &ok);
  }
  directoryPos = dir;
  int count = getU16(dir + 4, &ok);
  // The directory is a 12-byte header and 16 bytes per table. Testing the whole extent here means
  // a false count is refused before the vector is sized by it.
  if (!ok || !checkRegion(dir + 12, 16 * static_cast<int64_t>(count))) {
    return;
  }
  tables.resize(count);
  for (int i = 0; i < count; ++i) {
    int64_t pos = dir + 12 + 16 * static_cast<int64_t>(i);
    TrueTypeTable &t = tables[i];
    t.tag = getU32(pos, &ok);
    t.checksum = getU32(pos + 4, &ok);
    uint32_t offset = getU32(pos + 8, &ok);
    uint32_t len = getU32(pos + 12, &ok);
    // Offsets and lengths are unsigned 32-bit: checked in 64 bits against the data.
    if (!ok || !checkRegion(offset, len)) {
      tables.clear();
      return;
    }
    // Both values fit an int, because checkRegion has just bounded them by the data length, itself
    // an int.
    t.offset = static_cast<int>(offset);
    t.sourceOffset = t.offset;
    t.length = static_cast<int>(len);
  }

  // Code here and in the PostScript writers indexes tables with the result of findTable for
  // several of these tags without testing for -1, so a font lacking one must not get through.
  for (const char *tag : {"head", "hhea", "loca", "maxp", "glyf", "hmtx"}) {
    if (findTable(tag) < 0) {
      return;
    }
  }

  int cmapIdx = findTable("cmap");
  // A font without "cmap" is accepted; cmaps stays empty and code lookups give 0.
  if (cmapIdx >= 0) {
    int64_t pos = tables[cmapIdx].offset;
    int n = getU16(pos + 2, &ok);
    if (!ok) {
      return;
    }
    cmaps.resize(n);
    for (int i = 0; i < n && ok; ++i) {
      int64_t rec = pos + 4 + 8 * static_cast<int64_t>(i);
      TrueTypeCmap &c = cmaps[i];
      c.platform = getU16(rec, &ok);
      c.encoding = getU16(rec + 2, &ok);
      // Subtable offsets count from the start of "cmap", not of the file. The sum is made in 64
      // bits, so a large offset fails the next read instead of wrapping.
      int64_t sub = pos + getU32(rec + 4, &ok);
      c.format = getU16(sub, &ok);
      c.length = getU16(sub + 2, &ok);
      // The reads above succeeded, so the subtable start lies inside the data.
      c.offset = ok ? static_cast<int>(sub) : 0;
    }
    if (!ok) {
      cmaps.clear();
      return;
    }
  }

  int64_t maxp = tables[findTable("maxp")].offset;
  int64_t head = tables[findTable("head")].offset;
  glyphs = getU16(maxp + 4, &ok);
  for (int i = 0; i < 4; ++i) {
    bbox[i] = getS16(head + 36 + 2 * i, &ok);
  }
  locaFmt = getS16(head + 50, &ok);
  if (!ok) {
    return;
  }

  // The loca table must hold an entry for every glyph plus one, each inside the data.
  const TrueTypeTable &loca = tables[findTable("loca")];
  int entrySize = locaFmt ? 4 : 2;
  // Ten glyphs need 11 entries: 22 bytes in the short format, 44 in the long one.
  if (loca.length < (static_cast<int64_t>(glyphs) + 1) * entrySize) {
    return;
  }
  for (int i = 0; i <= glyphs; ++i) {
    int64_t pos = loca.offset + static_cast<int64_t>(i) * entrySize;
    int64_t v = locaFmt ? static_cast<int64_t>(getU32(pos, &ok)) : getU16(pos, &ok);
    if (!ok || v > length) {
      return;
    }
  }

  // Set before the names are read, so a damaged "post" table costs the font its names but does not
  // reject it.
  parsedOk = true;
  readPostTable();
}

void FoFiTrueType::readPostTable() {
  int postIdx = findTable("post");
  if (postIdx < 0) {
    return;
  }
  bool ok = true;
  const int64_t pos = tables[postIdx].offset;
  const uint32_t version = getU32(pos, &ok);
  if (!ok) {
    return;
  }
  // Names are gathered in locals and stored in the members only after the table was read through.
  // On failure glyphForName keeps giving 0 and nameOfGlyph null, rather than answering from half a
  // table.
  auto *names = new StringHash(true);
  std::vector<std::string> byGlyph(static_cast<size_t>(glyphs));
  auto enter = [names, &byGlyph](const char *bytes, int len, int glyph) {
    // A later glyph of the same name wins.
    names->replaceInt(new ByteString(bytes, len), glyph);
    // Version 1 enters all 258 standard names even for a font with fewer glyphs, so the index has
    // to be tested against the vector here.
    if (glyph >= 0 && static_cast<size_t>(glyph) < byGlyph.size()) {
      byGlyph[static_cast<size_t>(glyph)].assign(bytes, static_cast<size_t>(len));
    }
  };
  auto enterStandard = [&enter](int index, int glyph) {
    const char *name = macStandardGlyphNames[index];
    int len = 0;
    while (name[len]) {
      ++len;
    }
    enter(name, len, glyph);
  };

  if (version == 0x00010000) {
    for (int i = 0; i < kMacStandardGlyphCount; ++i) {
      enterStandard(i, i);
    }
  } else if (version == 0x00020000) {
    const int stored = getU16(pos + 32, &ok);
    const int n = stored < glyphs ? stored : glyphs;
    // Pascal strings follow the index array. Their start positions are collected once, so a
    // name found out of order costs no walk over the strings before it.
    std::vector<int64_t> stringPos;
    // The strings start after all stored indexes, even when only the first n are used: with 300
    // stored they begin at pos + 634.
    int64_t nextString = pos + 34 + 2 * static_cast<int64_t>(stored);
    for (int i = 0; i < n && ok; ++i) {
      int index = getU16(pos + 34 + 2 * static_cast<int64_t>(i), &ok);
      if (!ok) {
        break;
      }
      if (index < kMacStandardGlyphCount) {
        enterStandard(index, i);
        continue;
      }
      size_t k = static_cast<size_t>(index - kMacStandardGlyphCount);
      // Index 258 means string 0, 259 string 1, and so on. The list of starts grows only as far as
      // the highest string asked for so far; a false index runs the walk to the end of the data,
      // where getU8 clears ok.
      while (ok && stringPos.size() <= k) {
        int len = getU8(nextString, &ok);
        stringPos.push_back(nextString);
        nextString += 1 + len;
      }
      if (!ok) {
        break;
      }
      int64_t sp = stringPos[k];
      int len = getU8(sp, &ok);
      if (!ok || !checkRegion(sp + 1, len)) {
        ok = false;
        break;
      }
      enter(reinterpret_cast<const char *>(data + sp + 1), len, i);
    }
  } else if (version == 0x00028000) {
    for (int i = 0; i < glyphs && ok; ++i) {
      // This version stores a signed distance from the glyph's own index: glyph 5 with -2 takes
      // standard name 3.
      int index = i + getS8(pos + 34 + i, &ok);
      if (ok && index >= 0 && index < kMacStandardGlyphCount) {
        enterStandard(index, i);
      }
    }
  } else {
    // Other versions carry no names that are read here.
    delete names;
    return;
  }

  if (!ok) {
    delete names;
    return;
  }
  nameToGlyph = names;
  glyphNames = std::move(byGlyph);
}

int FoFiTrueType::cmapPlatformId(int i) const {
  return i >= 0 && i < cmapCount() ? cmaps[i].platform : 0;
}

int FoFiTrueType::cmapEncodingId(int i) const {
  return i >= 0 && i < cmapCount() ? cmaps[i].encoding : 0;
}

int FoFiTrueType::findCmap(int platform, int encoding) const {
  for (int i = 0; i < cmapCount(); ++i) {
    if (cmaps[i].platform == platform && cmaps[i].encoding == encoding) {
      return i;
    }
  }
  return -1;
}

int FoFiTrueType::glyphForCode(int i, int code) const {
  if (i < 0 || i >= cmapCount()) {
    return 0;
  }
  bool ok = true;
  const int64_t s = cmaps[i].offset;
  const int64_t c = code;
  int glyph = 0;
  switch (cmaps[i].format) {
  case 0:
    // The header takes 6 bytes, so a subtable length of 262 admits codes 0 to 255.
    if (c < 0 || c >= cmaps[i].length - 6) {
      return 0;
    }
    glyph = getU8(s + 6 + c, &ok);
    break;
  case 4: {
    const int seg = getU16(s + 6, &ok) / 2;
    if (!ok || seg == 0) {
      return 0;
    }
    // The end codes are in ascending order; the last one bounds the map.
    if (getU16(s + 14 + 2 * static_cast<int64_t>(seg - 1), &ok) < c) {
      return 0;
    }
    // Segment a always ends below the code (or is -1) and segment b ends at or above it, so b
    // finishes as the first segment that can hold the code. With end codes 0x7F, 0xFF, 0xFFFF and
    // code 0x80, a moves to 0, b to 1, and the search stops at 1.
    int a = -1;
    int b = seg - 1;
    while (b - a > 1 && ok) {
      int m = (a + b) / 2;
      if (getU16(s + 14 + 2 * static_cast<int64_t>(m), &ok) < c) {
        a = m;
      } else {
        b = m;
      }
    }
    // Four parallel arrays follow the 14-byte header, with 2 unused bytes after the end codes. For
    // two segments they start at 14, 20, 24 and 28.
    const int64_t start = getU16(s + 16 + 2 * static_cast<int64_t>(seg) + 2 * b, &ok);
    const int delta = getU16(s + 16 + 4 * static_cast<int64_t>(seg) + 2 * b, &ok);
    const int64_t rangePos = s + 16 + 6 * static_cast<int64_t>(seg) + 2 * b;
    const int rangeOffset = getU16(rangePos, &ok);
    // The code lies in a gap between two segments.
    if (start > c) {
      return 0;
    }
    if (rangeOffset == 0) {
      // The delta works modulo 65536, so large values act as negative ones: code 0x41 with delta
      // 0xFFE3 gives glyph 0x24.
      glyph = static_cast<int>((c + delta) & 0xffff);
    } else {
      // A range offset is counted from the position of its own word. A stored 0 means no glyph and
      // must not have the delta added, or it would turn into a real index.
      glyph = getU16(rangePos + rangeOffset + 2 * (c - start), &ok);
      if (glyph != 0) {
        glyph = (glyph + delta) & 0xffff;
      }
    }
    break;
  }
  case 6: {
    const int64_t first = getU16(s + 6, &ok);
    const int64_t count = getU16(s + 8, &ok);
    if (!ok || c < first || c >= first + count) {
      return 0;
    }
    glyph = getU16(s + 10 + 2 * (c - first), &ok);
    break;
  }
  default:
    return 0;
  }
  return ok ? glyph : 0;
}

int FoFiTrueType::glyphForName(const char *glyphName) const {
  return nameToGlyph ? nameToGlyph->findIntByCString(glyphName) : 0;
}

const char *FoFiTrueType::nameOfGlyph(int glyph) const {
  if (glyph < 0 || static_cast<size_t>(glyph) >= glyphNames.size() ||
      glyphNames[static_cast<size_t>(glyph)].empty()) {
    return nullptr;
  }
  return glyphNames[static_cast<size_t>(glyph)].c_str();
}

void FoFiTrueType::forEachCodeGlyph(int i, const std::function<void(int, int)> &visit) const {
  if (i < 0 || i >= cmapCount()) {
    return;
  }
  bool ok = true;
  const int64_t s = cmaps[i].offset;
  switch (cmaps[i].format) {
  case 0:
    for (int code = 0; code < 256 && code < cmaps[i].length - 6; ++code) {
      const int glyph = getU8(s + 6 + code, &ok);
      if (!ok) {
        return;
      }
      if (glyph) {
        visit(code, glyph);
      }
    }
    break;
  case 4: {
    // Segments in ascending order of their end codes; codes are 16-bit, so a damaged table
    // still gives at most 65536 codes.
    const int seg = getU16(s + 6, &ok) / 2;
    // Overlapping segments must not visit a code twice: after a segment 10 to 20, one from 15 to
    // 30 continues at 21. This also keeps the codes ascending and bounds the total work.
    int next = 0; // the lowest code not visited yet
    for (int k = 0; k < seg && ok && next <= 0xffff; ++k) {
      const int end = getU16(s + 14 + 2 * static_cast<int64_t>(k), &ok);
      const int start = getU16(s + 16 + 2 * static_cast<int64_t>(seg) + 2 * k, &ok);
      const int delta = getU16(s + 16 + 4 * static_cast<int64_t>(seg) + 2 * k, &ok);
      const int64_t rangePos = s + 16 + 6 * static_cast<int64_t>(seg) + 2 * k;
      const int rangeOffset = getU16(rangePos, &ok);
      for (int code = start < next ? next : start; ok && code <= end; ++code) {
        int glyph;
        if (rangeOffset == 0) {
          glyph = (code + delta) & 0xffff;
        } else {
          glyph = getU16(rangePos + rangeOffset + 2 * static_cast<int64_t>(code - start), &ok);
          if (glyph != 0) {
            glyph = (glyph + delta) & 0xffff;
          }
        }
        if (ok && glyph) {
          visit(code, glyph);
        }
        next = code + 1;
      }
    }
    break;
  }
  case 6: {
    const int first = getU16(s + 6, &ok);
    const int count = getU16(s + 8, &ok);
    for (int k = 0; ok && k < count; ++k) {
      const int glyph = getU16(s + 10 + 2 * static_cast<int64_t>(k), &ok);
      if (ok && glyph) {
        visit(first + k, glyph);
      }
    }
    break;
  }
  default:
    break;
  }
}

// The bits are tested from the most permissive down, so when several are set the widest right
// wins: 0x000C gives 2. With none of the three set the font is installable, and a missing or short
// table gives 4.
int FoFiTrueType::embeddingRights() const {
  int idx = findTable("OS/2");
  if (idx < 0) {
    return 4;
  }
  bool ok = true;
  int fsType = getU16(static_cast<int64_t>(tables[idx].offset) + 8, &ok);
  if (!ok) {
    return 4;
  }
  if (fsType & 0x0008) {
    return 2;
  }
  if (fsType & 0x0004) {
    return 1;
  }
  if (fsType & 0x0002) {
    return 0;
  }
  return 3;
}

int FoFiTrueType::findTable(const char *tag) const {
  const uint32_t v = tagValue(tag);
  // With duplicate tags the first directory entry is the one found.
  for (size_t i = 0; i < tables.size(); ++i) {
    if (tables[i].tag == v) {
      return static_cast<int>(i);
    }
  }
  return -1;
}
