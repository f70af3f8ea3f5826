#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fonts/FoFiTrueType.h"
#include "fonts/support/FontTestUtil.h"

using namespace fonttest;

namespace {

Parsed<FoFiTrueType> parse(const Bytes &bytes) {
  return parseWith<FoFiTrueType>(bytes);
}

Bytes format4(const std::vector<std::vector<int>> &segments,
              const std::vector<int> &glyphIds = {}) {
  return cmapFormat4(segments, glyphIds);
}

// A cmap table with one subtable per entry (platform 3, encoding 1).
Bytes cmapTable(const std::vector<Bytes> &subtables) {
  std::vector<CmapRecord> records;
  for (const Bytes &s : subtables) {
    records.push_back({3, 1, s});
  }
  return fonttest::cmapTable(records);
}

} // namespace

TEST(FoFiTrueType, FixturesMatchFontTools) {
  for (const char *file : {"dejavu-subset.ttf", "cmap-formats.ttf", "two-fonts.ttc"}) {
    SCOPED_TRACE(file);
    std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::fromFile(fixturePath(file).c_str()));
    ASSERT_TRUE(ff);
    const auto rows = expectedFor("ttf", file);
    ASSERT_FALSE(rows.empty());
    int cmaps = 0, codes = 0, names = 0;
    for (const auto &row : rows) {
      const std::string &what = row[0];
      if (what == "glyphs") {
        EXPECT_EQ(ff->glyphCount(), std::stoi(row[1]));
      } else if (what == "bbox") {
        for (int i = 0; i < 4; ++i) {
          EXPECT_EQ(ff->boundingBox()[i], std::stoi(row[1 + i]));
        }
      } else if (what == "loca") {
        EXPECT_EQ(ff->locaFormat(), std::stoi(row[1]));
      } else if (what == "rights") {
        EXPECT_EQ(ff->embeddingRights(), std::stoi(row[1]));
      } else if (what == "cmap") {
        const int i = std::stoi(row[1]);
        EXPECT_EQ(ff->cmapPlatformId(i), std::stoi(row[2]));
        EXPECT_EQ(ff->cmapEncodingId(i), std::stoi(row[3]));
        ++cmaps;
      } else if (what == "code") {
        EXPECT_EQ(ff->glyphForCode(std::stoi(row[1]), std::stoi(row[2])), std::stoi(row[3]))
            << "cmap " << row[1] << " code " << row[2];
        ++codes;
      } else if (what == "name") {
        EXPECT_EQ(ff->glyphForName(row[1].c_str()), std::stoi(row[2])) << row[1];
        ++names;
      }
    }
    EXPECT_EQ(ff->cmapCount(), cmaps);
    EXPECT_GE(codes, 8);
    EXPECT_GT(names, 20);
  }
}

TEST(FoFiTrueType, FromBufferAndFromFileAgree) {
  const Bytes bytes = readFile(fixturePath("dejavu-subset.ttf"));
  ASSERT_FALSE(bytes.empty());
  auto ff = parse(bytes);
  ASSERT_TRUE(ff);
  EXPECT_EQ(ff->glyphForCode(1, 'A'), 7);
  EXPECT_EQ(ff->glyphForName("uni0410"), 21);
  EXPECT_EQ(ff->findTable("glyf") >= 0, true);
  EXPECT_EQ(ff->findTable("CFF "), -1);
  EXPECT_EQ(ff->findCmap(3, 1), 1);
  EXPECT_EQ(ff->findCmap(3, 10), -1);
  EXPECT_EQ(FoFiTrueType::fromFile(fixturePath("no-such-file.ttf").c_str()), nullptr);
}

TEST(FoFiTrueType, BaseReadersCheckBounds) {
  const Bytes bytes = minimalTrueType(2);
  auto ff = parse(bytes);
  ASSERT_TRUE(ff);
  const int len = static_cast<int>(bytes.size());
  bool ok = true;
  EXPECT_EQ(ff->getU16(len - 2, &ok), 0); // padding of the last table
  EXPECT_TRUE(ok);
  EXPECT_EQ(ff->getU16(len - 1, &ok), 0);
  EXPECT_FALSE(ok);
  ok = true;
  EXPECT_EQ(ff->getU8(-1, &ok), 0);
  EXPECT_FALSE(ok);
  // A failed read is not undone by a later good one.
  EXPECT_EQ(ff->getU32(0, &ok), 0x00010000u);
  EXPECT_FALSE(ok);
  ok = true;
  EXPECT_EQ(ff->getS16(12 + 16 * 6 + 36, &ok), -10); // head x min
  EXPECT_EQ(ff->getUVar(0, 3, &ok), 0x000100u);
  EXPECT_EQ(ff->getUVar(len - 2, 3, &ok), 0u);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ff->checkRegion(0, len));
  EXPECT_FALSE(ff->checkRegion(1, len));
  EXPECT_FALSE(ff->checkRegion(-1, 1));
  EXPECT_FALSE(ff->checkRegion(0, -1));
  EXPECT_FALSE(ff->checkRegion(INT64_MAX, 2));
  EXPECT_EQ(ff->boundingBox()[0], -10);
  EXPECT_EQ(ff->boundingBox()[3], 700);
  EXPECT_EQ(ff->glyphCount(), 2);
  EXPECT_EQ(ff->cmapCount(), 0);
  EXPECT_EQ(ff->glyphForCode(0, 65), 0);
  EXPECT_EQ(ff->glyphForName("A"), 0);
  EXPECT_EQ(ff->embeddingRights(), 4);
}

TEST(FoFiTrueType, DamagedFontsGiveNull) {
  const Bytes good = minimalTrueType(2);
  ASSERT_TRUE(parse(good));
  // Without glyf (a font with CFF outlines).
  {
    Bytes head = good;
    auto ff = parse(good);
    const int glyf = ff->findTable("glyf");
    ASSERT_GE(glyf, 0);
    head.replace(12 + 16 * glyf, 4, "CFF ");
    EXPECT_FALSE(parse(head));
  }
  // A table whose offset + length passes the end, or whose 32-bit offset is "negative".
  for (uint32_t offset : {0xfffffff0u, 0x80000000u, static_cast<uint32_t>(good.size())}) {
    Bytes bad = good;
    bad.replace(12 + 8, 4, u32(offset)); // first entry's offset
    EXPECT_FALSE(parse(bad)) << offset;
  }
  {
    Bytes bad = good;
    bad.replace(12 + 12, 4, u32(0xffffffffu)); // first entry's length
    EXPECT_FALSE(parse(bad));
  }
  // A loca table too short for glyph count + 1 entries.
  {
    auto ff = parse(good);
    const int maxp = ff->tableArray()[ff->findTable("maxp")].offset;
    Bytes bad = good;
    bad.replace(maxp + 4, 2, u16(3));
    EXPECT_FALSE(parse(bad));
  }
  // A loca entry beyond the file; entries are compared as stored (not doubled).
  {
    auto ff = parse(good);
    const int loca = ff->tableArray()[ff->findTable("loca")].offset;
    Bytes bad = good;
    bad.replace(loca + 2, 2, u16(static_cast<int>(good.size()) + 1));
    EXPECT_FALSE(parse(bad));
    Bytes fine = good;
    fine.replace(loca + 2, 2, u16(static_cast<int>(good.size()) / 2 + 1));
    EXPECT_TRUE(parse(fine));
  }
  // A cmap record pointing outside the file.
  {
    Bytes cmap = u16(0) + u16(1) + u16(3) + u16(1) + u32(0x7ffffff0);
    EXPECT_FALSE(parse(minimalTrueType(2, {{"cmap", cmap}})));
  }
  EXPECT_FALSE(parse(Bytes()));
  EXPECT_FALSE(parse(Bytes("ttcf", 4)));
}

TEST(FoFiTrueType, CollectionReadsFirstFont) {
  const Bytes first = minimalTrueType(3);
  const Bytes second = minimalTrueType(9);
  // ttcf header with two font offsets.
  Bytes ttc = Bytes("ttcf", 4) + u32(0x00010000) + u32(2) + u32(20) + u32(0);
  // Table offsets inside a collection count from the start of the file.
  auto relocate = [](Bytes font, uint32_t base) {
    const int n = (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
    for (int i = 0; i < n; ++i) {
      const size_t p = 12 + 16 * i + 8;
      uint32_t off = 0;
      for (int k = 0; k < 4; ++k) {
        off = (off << 8) | static_cast<unsigned char>(font[p + k]);
      }
      font.replace(p, 4, u32(off + base));
    }
    return font;
  };
  ttc += relocate(first, 20);
  const uint32_t secondAt = static_cast<uint32_t>(ttc.size());
  ttc.replace(16, 4, u32(secondAt));
  ttc += relocate(second, secondAt);
  auto ff = parse(ttc);
  ASSERT_TRUE(ff);
  EXPECT_EQ(ff->glyphCount(), 3);
}

TEST(FoFiTrueType, GlyphForCodeFormat4) {
  // A segment 0x20-0x7E with delta -29 and the final 0xFFFF segment.
  {
    auto ff = parse(minimalTrueType(
        100, {{"cmap", cmapTable({format4({{0x20, 0x7e, -29, 0}, {0xffff, 0xffff, 1, 0}})})}}));
    ASSERT_TRUE(ff);
    EXPECT_EQ(ff->glyphForCode(0, 0x41), 36);
    EXPECT_EQ(ff->glyphForCode(0, 0x20), 3);
    EXPECT_EQ(ff->glyphForCode(0, 0x1f), 0);
    EXPECT_EQ(ff->glyphForCode(0, 0x7f), 0);
    EXPECT_EQ(ff->glyphForCode(0, 0x10000), 0);
    EXPECT_EQ(ff->glyphForCode(1, 0x41), 0); // no such subtable
    EXPECT_EQ(ff->glyphForCode(-1, 0x41), 0);
  }
  // Glyph ids through the range offset, and codes in the last segment of a map without the
  // 0xFFFF segment.
  {
    // Two segments: range offsets count from each one's own position. The first points at
    // glyph id array entry 0: offset = 2 * (segments - 0) = 4; the second has a delta.
    auto sub = format4({{0x41, 0x43, 5, 4}, {0x61, 0x62, 100, 0}}, {10, 0, 12});
    auto ff = parse(minimalTrueType(200, {{"cmap", cmapTable({sub})}}));
    ASSERT_TRUE(ff);
    EXPECT_EQ(ff->glyphForCode(0, 0x41), 15); // 10 + delta 5
    EXPECT_EQ(ff->glyphForCode(0, 0x42), 0);  // glyph 0 stays 0
    EXPECT_EQ(ff->glyphForCode(0, 0x43), 17);
    EXPECT_EQ(ff->glyphForCode(0, 0x61), 0x61 + 100);
    EXPECT_EQ(ff->glyphForCode(0, 0x62), 0x62 + 100);
    EXPECT_EQ(ff->glyphForCode(0, 0x63), 0);
    EXPECT_EQ(ff->glyphForCode(0, 0x50), 0);
  }
  // A range offset pointing past the data gives 0.
  {
    auto sub = format4({{0x41, 0x43, 0, 0x7ff0}});
    auto ff = parse(minimalTrueType(2, {{"cmap", cmapTable({sub})}}));
    ASSERT_TRUE(ff);
    EXPECT_EQ(ff->glyphForCode(0, 0x41), 0);
  }
}

TEST(FoFiTrueType, GlyphForCodeFormats0And6) {
  Bytes fmt0 = u16(0) + u16(6 + 10) + u16(0);
  for (int i = 0; i < 10; ++i) {
    fmt0 += u8(100 + i);
  }
  Bytes fmt6 = u16(6) + u16(16) + u16(0) + u16(0x30) + u16(3) + u16(7) + u16(8) + u16(9);
  auto ff =
      parse(minimalTrueType(2, {{"cmap", cmapTable({fmt0, fmt6, u16(2) + u16(6) + u16(0)})}}));
  ASSERT_TRUE(ff);
  struct Case {
    int cmap, code, glyph;
  } cases[] = {{0, 0, 100},  {0, 9, 109},  {0, 10, 0}, {0, -1, 0},   {1, 0x2f, 0}, {1, 0x30, 7},
               {1, 0x32, 9}, {1, 0x33, 0}, {1, -5, 0}, {2, 0x30, 0}, {3, 0x30, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(ff->glyphForCode(c.cmap, c.code), c.glyph) << c.cmap << " " << c.code;
  }
}

TEST(FoFiTrueType, PostTableNames) {
  // Version 2.0: glyphs 5 and 9 share the name "dup"; the later glyph wins. Index 258 + k picks
  // the k-th Pascal string, reached out of order too.
  {
    const int glyphs = 10;
    std::vector<int> ids = {0, 3, 259, 258, 36, 260, 1, 2, 68, 260};
    Bytes post = u32(0x00020000) + Bytes(28, '\0') + u16(glyphs);
    for (int id : ids) {
      post += u16(id);
    }
    post += u8(5) + "alpha" + u8(4) + "beta" + u8(3) + "dup";
    auto ff = parse(minimalTrueType(glyphs, {{"post", post}}));
    ASSERT_TRUE(ff);
    EXPECT_EQ(ff->glyphForName(".notdef"), 0);
    EXPECT_EQ(ff->glyphForName("space"), 1);
    EXPECT_EQ(ff->glyphForName("beta"), 2);
    EXPECT_EQ(ff->glyphForName("alpha"), 3);
    EXPECT_EQ(ff->glyphForName("A"), 4);
    EXPECT_EQ(ff->glyphForName("dup"), 9);
    EXPECT_EQ(ff->glyphForName("a"), 8);
    EXPECT_EQ(ff->glyphForName("gamma"), 0);
  }
  // A string running past the end of the file discards the whole table.
  {
    Bytes post = u32(0x00020000) + Bytes(28, '\0') + u16(2) + u16(3) + u16(258) + u8(200) + "x";
    auto ff = parse(minimalTrueType(2, {{"post", post}}));
    ASSERT_TRUE(ff);
    EXPECT_EQ(ff->glyphForName("space"), 0);
  }
  // Version 1.0: the standard Macintosh order.
  {
    auto ff = parse(minimalTrueType(2, {{"post", u32(0x00010000) + Bytes(28, '\0')}}));
    ASSERT_TRUE(ff);
    EXPECT_EQ(ff->glyphForName("A"), 36);
    EXPECT_EQ(ff->glyphForName("dcroat"), 257);
  }
  // Version 2.5: signed offsets into the standard order.
  {
    Bytes post =
        u32(0x00028000) + Bytes(28, '\0') + u16(3) + u8(0) + u8(35) + u8(static_cast<uint8_t>(-2));
    auto ff = parse(minimalTrueType(3, {{"post", post}}));
    ASSERT_TRUE(ff);
    EXPECT_EQ(ff->glyphForName(".notdef"), 2); // 2 + (-2): the later glyph wins
    EXPECT_EQ(ff->glyphForName("A"), 1);
  }
  // Version 3.0 has no names.
  {
    auto ff = parse(minimalTrueType(2, {{"post", u32(0x00030000) + Bytes(28, '\0')}}));
    ASSERT_TRUE(ff);
    EXPECT_EQ(ff->glyphForName(".notdef"), 0);
  }
}

TEST(FoFiTrueType, EmbeddingRights) {
  struct Case {
    int fsType, rights;
  } cases[] = {{0, 3}, {0x2, 0}, {0x4, 1}, {0x8, 2}, {0xc, 2}, {0x6, 1}, {0x100, 3}};
  for (const Case &c : cases) {
    Bytes os2 = u16(3) + Bytes(6, '\0') + u16(c.fsType);
    auto ff = parse(minimalTrueType(2, {{"OS/2", os2}}));
    ASSERT_TRUE(ff);
    EXPECT_EQ(ff->embeddingRights(), c.rights) << c.fsType;
  }
  auto ff = parse(minimalTrueType(2, {{"OS/2", u16(3)}}));
  ASSERT_TRUE(ff);
  EXPECT_EQ(ff->embeddingRights(), 4); // the type field cannot be read
}
