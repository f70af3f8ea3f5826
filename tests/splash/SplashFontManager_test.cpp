// The font-manager framework with a counting test back end: font files, fonts, the glyph cache
// and the most-recently-used font slots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "pdf/ByteString.h"
#include "pdf/Memory.h"
#include "splash/SplashFont.h"
#include "splash/SplashFontFile.h"
#include "splash/SplashFontManager.h"
#include "splash/SplashVectorPath.h"
#include "splash/support/SplashTestSupport.h"

using splashtest::scratchPath;

namespace {

struct Counters {
  int renders = 0;
  int fontsDeleted = 0;
  int filesDeleted = 0;
};

class TestId : public SplashFontFileID {
public:
  explicit TestId(int keyA) : key(keyA) {}
  bool matches(const SplashFontFileID *other) const override {
    return static_cast<const TestId *>(other)->key == key;
  }
  int key;
};

class TestFont : public SplashFont {
public:
  TestFont(SplashFontFile *file, const double *mat, bool aa, Counters *c, int box)
      : SplashFont(file, mat, aa), counters(c) {
    xMin = yMin = 0;
    xMax = yMax = box;
    initGlyphCache();
  }
  ~TestFont() override { counters->fontsDeleted++; }
  // Code 999 has no glyph; code 500 renders larger than the cell; code 32 renders an empty
  // image (a space); others are 5 x 4 images whose bytes are the code.
  bool renderGlyph(int code, int xFrac, int, SplashGlyphImage *g) override {
    counters->renders++;
    if (code == 999) {
      return false;
    }
    g->x = xFrac;
    g->y = 1;
    g->aa = antialiased();
    if (code == 32) {
      g->w = g->h = 0;
      g->data = nullptr;
      g->freeData = false;
      return true;
    }
    g->w = code == 500 ? glyphWidth() + 1 : 5;
    g->h = 4;
    const int bytes = g->aa ? g->w * g->h : ((g->w + 7) / 8) * g->h;
    g->data = static_cast<unsigned char *>(memAlloc(bytes));
    std::memset(g->data, code & 0xff, static_cast<size_t>(bytes));
    g->freeData = true;
    return true;
  }
  SplashVectorPath *glyphOutline(int) override { return nullptr; }
  Counters *counters;
};

class TestFile : public SplashFontFile {
public:
  TestFile(int key, const char *name, bool deleteFile, Counters *c, int boxA = 20, bool aaA = true)
      : SplashFontFile(new TestId(key), new ByteString(name), deleteFile), counters(c), box(boxA),
        aa(aaA) {}
  ~TestFile() override { counters->filesDeleted++; }
  SplashFont *makeFont(const double *mat) override {
    return new TestFont(this, mat, aa, counters, box);
  }
  Counters *counters;
  int box;
  bool aa;
};

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string makeFile(const std::string &name) {
  const std::string path = scratchPath(name);
  std::ofstream(path) << "font";
  return path;
}

const double kIdentity[4] = {1, 0, 0, 1};

// Cells of the glyph box plus 3 pixels each way; as many sets of 8 (a power of two, at most 256)
// as keep the cells within 256 KB.
TEST(SplashFontTest, CacheGeometry) {
  struct Case {
    int box;
    bool aa;
    int width, size, sets;
  } cases[] = {
      {20, true, 23, 529, 32},  {20, false, 23, 69, 256},      {13, true, 16, 256, 128},
      {14, true, 17, 289, 64},  {19, true, 22, 484, 64},       {29, true, 32, 1024, 32},
      {30, true, 33, 1089, 16}, {200, false, 203, 26 * 203, 4}, {200, true, 203, 203 * 203, 1},
  };
  Counters counters;
  for (const Case &c : cases) {
    auto *file = new TestFile(1, "unused", false, &counters, c.box, c.aa);
    {
      TestFont font(file, kIdentity, c.aa, &counters, c.box);
      EXPECT_EQ(font.glyphWidth(), c.width);
      EXPECT_EQ(font.glyphHeight(), c.width);
      EXPECT_EQ(font.glyphSize(), c.size) << c.box << (c.aa ? " aa" : "");
      EXPECT_EQ(font.cacheSets(), c.sets) << c.box << (c.aa ? " aa" : "");
      EXPECT_EQ(font.cacheAssociativity(), 8);
      for (int i = 0; i < c.sets * 8; ++i) {
        EXPECT_EQ(font.cacheTags()[i].mru, static_cast<unsigned>(i % 8));
      }
      EXPECT_EQ(file->references(), 1);
    }
    // The font's release took the count from 1 to 0: the file object is gone.
  }
  EXPECT_EQ(counters.filesDeleted, static_cast<int>(sizeof cases / sizeof cases[0]));
}

std::vector<unsigned> agesOfSet(const SplashFont &font, int set) {
  std::vector<unsigned> ages;
  for (int j = 0; j < 8; ++j) {
    const SplashGlyphCacheTag &t = font.cacheTags()[set * 8 + j];
    ages.push_back((t.mru & 0x7fffffffu) | ((t.mru & 0x80000000u) ? 100 : 0));
  }
  return ages;
}

TEST(SplashFontTest, GlyphLookupsHitsAndAges) {
  Counters counters;
  // Cells of 203 x 203 bytes: one set, which every code shares; glyphs over 50 pixels high
  // have no sub-pixel positions.
  auto *file = new TestFile(1, "unused", false, &counters, 200, true);
  file->retain();
  std::unique_ptr<SplashFont> font(file->makeFont(kIdentity));
  ASSERT_EQ(font->cacheSets(), 1);
  // Each step: the code looked up, whether it renders, and the ages of the set afterwards
  // (valid ways shown as 100 + age).
  struct Step {
    int code;
    bool renders;
    std::vector<unsigned> ages;
  } steps[] = {
      {0, true, {1, 2, 3, 4, 5, 6, 7, 100}},
      {8, true, {2, 3, 4, 5, 6, 7, 100, 101}},
      {0, false, {2, 3, 4, 5, 6, 7, 101, 100}},
      {16, true, {3, 4, 5, 6, 7, 100, 102, 101}},
      {8, false, {3, 4, 5, 6, 7, 101, 100, 102}},
      {24, true, {4, 5, 6, 7, 100, 102, 101, 103}},
  };
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    const Step &s = steps[i];
    const int before = counters.renders;
    SplashGlyphImage g;
    ASSERT_TRUE(font->glyphFor(s.code, 2, 3, &g)) << i;
    EXPECT_EQ(counters.renders - before, s.renders ? 1 : 0) << "step " << i;
    EXPECT_FALSE(g.freeData);
    EXPECT_TRUE(g.aa);
    EXPECT_EQ(g.w, 5);
    EXPECT_EQ(g.h, 4);
    EXPECT_EQ(g.x, 0); // the fractions were dropped
    EXPECT_EQ(g.data[0], s.code & 0xff);
    EXPECT_EQ(agesOfSet(*font, 0), s.ages) << "step " << i;
  }
  // Eight more codes push code 0 out: it renders again.
  for (int k = 4; k < 12; ++k) {
    SplashGlyphImage g;
    font->glyphFor(8 * k, 0, 0, &g);
  }
  const int before = counters.renders;
  SplashGlyphImage g;
  font->glyphFor(0, 0, 0, &g);
  EXPECT_EQ(counters.renders, before + 1);
  font.reset();
  EXPECT_EQ(counters.filesDeleted, 0);
  file->release();
  EXPECT_EQ(counters.filesDeleted, 1);
}

// The text of a page comes back from the cache: a character at all sixteen quarter-pixel
// positions, and a space (an empty image), are each rendered once, however often they are drawn.
TEST(SplashFontTest, ACharacterAtEveryPositionAndASpaceStayCached) {
  Counters counters;
  auto *file = new TestFile(1, "unused", false, &counters, 10, true);
  std::unique_ptr<SplashFont> font(file->makeFont(kIdentity));
  for (int pass = 0; pass < 3; ++pass) {
    for (int xFrac = 0; xFrac < 4; ++xFrac) {
      for (int yFrac = 0; yFrac < 4; ++yFrac) {
        SplashGlyphImage g;
        ASSERT_TRUE(font->glyphFor(65, xFrac, yFrac, &g));
        EXPECT_EQ(g.x, xFrac);
        EXPECT_EQ(g.data[0], 65);
        ASSERT_TRUE(font->glyphFor(32, xFrac, yFrac, &g));
        EXPECT_EQ(g.w, 0);
        EXPECT_EQ(g.h, 0);
        EXPECT_FALSE(g.freeData);
      }
    }
    EXPECT_EQ(counters.renders, 32) << "pass " << pass;
  }
}

TEST(SplashFontTest, SubPixelPositionsUncachedImagesAndMissingGlyphs) {
  Counters counters;
  auto *file = new TestFile(1, "unused", false, &counters, 20, true);
  {
    std::unique_ptr<SplashFont> font(file->makeFont(kIdentity));
    SplashGlyphImage g;
    ASSERT_TRUE(font->glyphFor(65, 1, 2, &g));
    EXPECT_EQ(g.x, 1); // anti-aliased small glyphs keep their fractions
    ASSERT_TRUE(font->glyphFor(65, 3, 2, &g));
    EXPECT_EQ(counters.renders, 2);
    ASSERT_TRUE(font->glyphFor(65, 1, 2, &g));
    EXPECT_EQ(counters.renders, 2);
    EXPECT_TRUE(g.aa);

    // Wider than the cell: returned as rendered, never cached.
    for (int i = 0; i < 2; ++i) {
      SplashGlyphImage big;
      ASSERT_TRUE(font->glyphFor(500, 0, 0, &big));
      EXPECT_TRUE(big.freeData);
      EXPECT_EQ(big.w, font->glyphWidth() + 1);
      memFree(big.data);
    }
    EXPECT_EQ(counters.renders, 4);

    SplashGlyphImage none;
    EXPECT_FALSE(font->glyphFor(999, 0, 0, &none));
    EXPECT_FALSE(font->glyphFor(999, 0, 0, &none));
    EXPECT_EQ(counters.renders, 6);
  }
  // Glyphs taller than 50 pixels drop the fractions even when anti-aliased.
  auto *tall = new TestFile(2, "unused", false, &counters, 60, true);
  std::unique_ptr<SplashFont> font(tall->makeFont(kIdentity));
  SplashGlyphImage g;
  ASSERT_TRUE(font->glyphFor(7, 3, 3, &g));
  EXPECT_EQ(g.x, 0);
}

TEST(SplashFontManagerTest, MostRecentlyUsedSlots) {
  Counters counters;
  SplashFontManager manager;
  auto *file = new TestFile(7, "unused", false, &counters);
  file->retain(); // the test's own reference
  std::vector<SplashFont *> made;
  for (int i = 0; i < 16; ++i) {
    const double mat[4] = {static_cast<double>(i + 1), 0, 0, 1};
    made.push_back(manager.fontFor(file, mat));
    EXPECT_EQ(manager.fontInSlot(0), made.back());
  }
  // Asking again for the fourth font moves it to the front without making one.
  const double mat3[4] = {4, 0, 0, 1};
  EXPECT_EQ(manager.fontFor(file, mat3), made[3]);
  EXPECT_EQ(manager.fontInSlot(0), made[3]);
  EXPECT_EQ(manager.fontInSlot(1), made[15]);
  EXPECT_EQ(manager.fontInSlot(4), made[12]);
  EXPECT_EQ(manager.fontInSlot(15), made[0]);
  EXPECT_EQ(manager.fontFor(file, mat3), made[3]);
  EXPECT_EQ(counters.fontsDeleted, 0);
  // A seventeenth font evicts the least recently used one (the first made) and deletes it.
  const double mat17[4] = {17, 0, 0, 1};
  SplashFont *f17 = manager.fontFor(file, mat17);
  EXPECT_EQ(counters.fontsDeleted, 1);
  EXPECT_EQ(manager.fontInSlot(0), f17);
  EXPECT_EQ(manager.fontInSlot(15), made[1]);
  EXPECT_EQ(file->references(), 17);

  TestId same(7), other(8);
  EXPECT_EQ(manager.findFontFile(&same), file);
  EXPECT_EQ(manager.findFontFile(&other), nullptr);
  file->release();
  EXPECT_EQ(counters.filesDeleted, 0); // the fonts still hold it
}

TEST(SplashFontManagerTest, LastReleaseDeletesTheFileAndItsTemporaryFile) {
  Counters counters;
  const std::string temp = makeFile("temp.pfa"), kept = makeFile("kept.pfa");
  {
    SplashFontManager manager;
    auto *a = new TestFile(1, temp.c_str(), true, &counters);
    auto *b = new TestFile(2, kept.c_str(), false, &counters);
    manager.fontFor(a, kIdentity);
    manager.fontFor(b, kIdentity);
    EXPECT_TRUE(exists(temp));
  }
  EXPECT_EQ(counters.fontsDeleted, 2);
  EXPECT_EQ(counters.filesDeleted, 2);
  EXPECT_FALSE(exists(temp));
  EXPECT_TRUE(exists(kept));
}

TEST(SplashFontManagerTest, LoadsWithoutABackEnd) {
  SplashFontManager manager;
  struct Case {
    const char *name;
    int kind;
    bool deleteFile;
  } cases[] = {{"t1", 0, true},  {"t1keep", 0, false},  {"cff", 1, true}, {"cffkeep", 1, false},
               {"cid", 2, true}, {"cidkeep", 2, false}, {"tt", 3, true},  {"ttkeep", 3, false}};
  for (const Case &c : cases) {
    const std::string path = makeFile(c.name);
    TestId id(1);
    SplashFontFile *f = nullptr;
    switch (c.kind) {
    case 0:
      f = manager.loadType1File(&id, path.c_str(), c.deleteFile);
      break;
    case 1:
      f = manager.loadCompactType1File(&id, path.c_str(), c.deleteFile);
      break;
    case 2:
      f = manager.loadCidType0File(&id, path.c_str(), c.deleteFile);
      break;
    default: {
      // The table is taken over and freed (a leak would fail the sanitizer run).
      auto *table = static_cast<unsigned short *>(memAllocArray(256, sizeof(unsigned short)));
      f = manager.loadTrueTypeFile(&id, path.c_str(), c.deleteFile, table, 256);
      break;
    }
    }
    EXPECT_EQ(f, nullptr) << c.name;
    EXPECT_EQ(exists(path), !c.deleteFile) << c.name;
    EXPECT_EQ(manager.findFontFile(&id), nullptr);
  }
  TestId id(1);
  EXPECT_EQ(manager.loadTrueTypeFile(&id, scratchPath("missing").c_str(), true, nullptr, 0),
            nullptr);
}

} // namespace
