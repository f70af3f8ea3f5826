// The FreeType glyph back end: font programs of every kind loaded from files and memory, glyph
// images against FreeType's own glyph boxes, quarter-pixel positions, outlines against
// FreeType's rasterisation, glyphs found by encoding names and by Unicode values, glyphs
// stretched to given widths, the cache and image limits, and programs that do not load.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fonts/FontEncodings.h"
#include "pdf/Memory.h"
#include "pdf/support/PdfTestFiles.h"
#include "splash/SplashFont.h"
#include "splash/SplashFontFile.h"
#include "splash/SplashFontManager.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"
#include "splash/SplashVectorPath.h"
#include "splash/support/FreeTypeOracle.h"
#include "splash/support/SplashTestSupport.h"

using splashtest::expectInkBox;
using splashtest::FreeTypeOracle;
using splashtest::scratchPath;

namespace {

const std::string kFixtures = std::string(QUENDRA_TEST_DATA) + "/fonts/";
const char *const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char *const kNimbusSans = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

class Key : public SplashFontFileID {
public:
  explicit Key(int k) : key(k) {}
  bool matches(const SplashFontFileID *other) const override {
    const Key *o = dynamic_cast<const Key *>(other);
    return o && o->key == key;
  }
  int key;
};

char *memCopy(const std::string &bytes) {
  char *data = static_cast<char *>(memAlloc(static_cast<int>(bytes.size())));
  std::memcpy(data, bytes.data(), bytes.size());
  return data;
}

bool fileExists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The ink box of a glyph image relative to the glyph origin: x0, y0, x1, y1 of the inked
// pixels (inclusive); empty (x1 < x0) when nothing is inked.
std::vector<int> inkBox(const SplashGlyphImage &g) {
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  const int rowBytes = g.aa ? g.w : (g.w + 7) / 8;
  for (int r = 0; r < g.h; ++r) {
    for (int c = 0; c < g.w; ++c) {
      const unsigned char *row = g.data + r * rowBytes;
      const bool ink = g.aa ? row[c] != 0 : (row[c >> 3] & (0x80 >> (c & 7))) != 0;
      if (ink) {
        x0 = std::min(x0, c - g.x), x1 = std::max(x1, c - g.x);
        y0 = std::min(y0, r - g.y), y1 = std::max(y1, r - g.y);
      }
    }
  }
  return {x0, y0, x1, y1};
}

struct Glyph {
  SplashGlyphImage image;
  bool ok = false;
  ~Glyph() {
    if (ok && image.freeData) {
      memFree(image.data);
    }
  }
};

void render(SplashFont *font, int code, int xFrac, Glyph *g) {
  g->ok = font->renderGlyph(code, xFrac, 0, &g->image);
}

// The 256-entry glyph map of the codes' Unicode values (Latin-1) in a TrueType program.
unsigned short *latinMap(FreeTypeOracle &ft) {
  unsigned short *map = static_cast<unsigned short *>(memAllocArray(256, sizeof(unsigned short)));
  for (int c = 0; c < 256; ++c) {
    map[c] = static_cast<unsigned short>(ft.unicodeGlyph(static_cast<unsigned long>(c)));
  }
  return map;
}

TEST(SplashFTFontTest, GlyphImagesHaveFreeTypesGlyphBox) {
  const std::string path = kFixtures + "dejavu-subset.ttf";
  FreeTypeOracle ft(path);
  ASSERT_NE(ft.face(), nullptr);
  const unsigned int glyphA = ft.unicodeGlyph('A');
  ASSERT_NE(glyphA, 0u);
  struct Case {
    bool aa;
    double m[4];
  } cases[] = {
      {true, {40, 0, 0, 40}},   {false, {40, 0, 0, 40}}, {true, {9, 0, 0, 9}},
      {true, {30, 10, -8, 36}}, {true, {-25, 0, 0, 25}}, {false, {12, 0, 4, 12}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "aa " << c.aa << " matrix " << c.m[0] << " " << c.m[1] << " "
                                    << c.m[2] << " " << c.m[3]);
    SplashFontManager manager(c.aa, true);
    SplashFontFile *file =
        manager.loadTrueTypeFile(new Key(1), path.c_str(), false, latinMap(ft), 256);
    ASSERT_NE(file, nullptr);
    SplashFont *font = manager.fontFor(file, c.m);
    ASSERT_NE(font, nullptr);
    Glyph g;
    render(font, 'A', 0, &g);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.image.aa, c.aa);
    expectInkBox(inkBox(g.image), ft.deviceBox(glyphA, c.m));
    // The font's glyph box holds the glyph.
    int x0, y0, x1, y1;
    font->glyphBox(&x0, &y0, &x1, &y1);
    const std::vector<int> ink = inkBox(g.image);
    EXPECT_LE(x0, ink[0]);
    EXPECT_LE(y0, ink[1]);
    EXPECT_GE(x1, ink[2]);
    EXPECT_GE(y1, ink[3]);
  }
}

// The DejaVu subset loaded into an anti-aliasing manager, codes mapped by Latin-1.
class DejaVuSubsetTest : public testing::Test {
protected:
  void SetUp() override {
    file = manager.loadTrueTypeFile(new Key(1), path.c_str(), false, latinMap(ft), 256);
    ASSERT_NE(file, nullptr);
  }
  const std::string path = kFixtures + "dejavu-subset.ttf";
  FreeTypeOracle ft{path};
  SplashFontManager manager{true, true};
  SplashFontFile *file = nullptr;
};

TEST_F(DejaVuSubsetTest, QuarterPixelPositions) {
  const double m[4] = {12, 0, 0, 12};
  SplashFont *font = manager.fontFor(file, m);
  Glyph g0, g2;
  render(font, 'A', 0, &g0);
  render(font, 'A', 2, &g2);
  ASSERT_TRUE(g0.ok && g2.ok);
  const size_t bytes0 = static_cast<size_t>(g0.image.w * g0.image.h);
  const bool same = g0.image.x == g2.image.x && g0.image.w == g2.image.w &&
                    g0.image.h == g2.image.h &&
                    std::memcmp(g0.image.data, g2.image.data, bytes0) == 0;
  EXPECT_FALSE(same) << "half a pixel to the right must change the image";
  // Coverage moves right: the ink's mean column grows by about half a pixel.
  auto meanColumn = [](const SplashGlyphImage &g) {
    double sum = 0, weight = 0;
    for (int r = 0; r < g.h; ++r) {
      for (int c = 0; c < g.w; ++c) {
        sum += (c - g.x) * g.data[r * g.w + c];
        weight += g.data[r * g.w + c];
      }
    }
    return sum / weight;
  };
  EXPECT_NEAR(meanColumn(g2.image) - meanColumn(g0.image), 0.5, 0.15);
}

TEST(SplashFTFontTest, OutlinesAreClosedCubicSubpathsThatFillLikeFreeType) {
  FreeTypeOracle ft(kDejaVu);
  ASSERT_NE(ft.face(), nullptr) << "fonts-dejavu-core is installed by tools/setup.sh";
  SplashFontManager manager(true, true);
  SplashFontFile *file = manager.loadTrueTypeFile(new Key(1), kDejaVu, false, latinMap(ft), 256);
  ASSERT_NE(file, nullptr);
  const int pixels = 200;
  const double m[4] = {pixels, 0, 0, pixels};
  SplashFont *font = manager.fontFor(file, m);
  std::unique_ptr<SplashVectorPath> outline(font->glyphOutline('O'));
  ASSERT_NE(outline, nullptr);

  // Two subpaths, each closed and made of cubics (the program's quadratics raised).
  int subpaths = 0, curvePoints = 0;
  for (int i = 0; i < outline->length(); ++i) {
    const unsigned char f = outline->flagsAt(i);
    if (f & kPointFirst) {
      ++subpaths;
      EXPECT_TRUE(f & kPointClosed) << "point " << i;
    }
    if (f & kPointLast) {
      EXPECT_TRUE(f & kPointClosed) << "point " << i;
    }
    curvePoints += (f & kPointCurve) ? 1 : 0;
  }
  EXPECT_EQ(subpaths, 2);
  EXPECT_GT(curvePoints, 8);
  EXPECT_EQ(curvePoints % 2, 0) << "two control points per cubic";

  // Filled by our rasteriser at the origin (20, 200), the outline covers what FreeType renders.
  const int w = 200, h = 240, ox = 20, oy = 200;
  splashtest::Canvas canvas(w, h, kPixelMono8, 0);
  canvas.setFill(255, 255, 255);
  outline->translate(ox, oy);
  canvas.raster->fillVectorPath(outline.get(), false);
  const std::vector<int> expected = ft.render(ft.unicodeGlyph('O'), pixels, w, h, ox, oy);
  auto theirs = [&](int x, int y) {
    return x < 0 || y < 0 || x >= w || y >= h ? 0 : expected[static_cast<size_t>(y * w + x)];
  };
  // Our fill inks every pixel the shape touches: each inked pixel lies within a pixel of
  // FreeType's ink, and every pixel FreeType covers fully is inked.
  int inked = 0, stray = 0, missed = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool ours = canvas.byte(x, y, 0) > 127;
      inked += ours ? 1 : 0;
      if (ours) {
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            near = near || theirs(x + dx, y + dy) > 0;
          }
        }
        stray += near ? 0 : 1;
      }
      missed += !ours && theirs(x, y) > 200 ? 1 : 0;
    }
  }
  EXPECT_GT(inked, 5000);
  EXPECT_EQ(stray, 0);
  EXPECT_EQ(missed, 0);
}

TEST(SplashFTFontTest, Type1GlyphsAreFoundByEncodingNames) {
  FreeTypeOracle ft(kNimbusSans);
  ASSERT_NE(ft.face(), nullptr) << "fonts-urw-base35 is installed by tools/setup.sh";
  const double m[4] = {50, 0, 0, 50};
  // WinAnsi's code 0xE9 is "eacute"; the program's own encoding (Standard) has "Oslash" there.
  for (const char *const *encoding : {static_cast<const char *const *>(winAnsiEncoding),
                                      static_cast<const char *const *>(nullptr)}) {
    SCOPED_TRACE(encoding ? "WinAnsi names" : "the program's encoding");
    SplashFontManager manager(true, true);
    SplashFontFile *file = manager.loadType1File(new Key(1), kNimbusSans, false, encoding);
    ASSERT_NE(file, nullptr);
    SplashFont *font = manager.fontFor(file, m);
    Glyph a, e;
    render(font, 65, 0, &a);
    render(font, 0xE9, 0, &e);
    ASSERT_TRUE(a.ok && e.ok);
    expectInkBox(inkBox(a.image), ft.deviceBox(ft.namedGlyph("A"), m));
    expectInkBox(inkBox(e.image), ft.deviceBox(ft.namedGlyph(encoding ? "eacute" : "Oslash"), m));
  }
}

// A program standing in for a font finds each code's glyph by its Unicode value, and for a
// simple font by the encoding's name where the code has none; glyphs are stretched or narrowed
// to the widths given, within 0.2 to 5 times their own, and keep their own without one.
TEST(SplashFTFontTest, SubstitutesFindGlyphsByUnicodeAndTakeTheGivenWidths) {
  FreeTypeOracle ft(kNimbusSans);
  ASSERT_NE(ft.face(), nullptr);
  const unsigned int glyphA = ft.namedGlyph("A"), glyphO = ft.namedGlyph("O");
  const double m[4] = {50, 0, 0, 50};
  for (bool simple : {true, false}) {
    SCOPED_TRACE(simple ? "simple" : "CID");
    std::vector<unsigned int> unicode(300, 0);
    unicode[65] = 'O';     // named "A": the Unicode value wins
    unicode[290] = 'A';    // beyond the 256 codes of a simple font
    unicode[291] = 0x4E2D; // not in the program
    SplashFontManager manager(true, true);
    SplashFontFile *file =
        manager.loadSubstitute(new Key(1), kNimbusSans, unicode, simple, winAnsiEncoding);
    ASSERT_NE(file, nullptr);
    SplashFont *font = manager.fontFor(file, m);
    Glyph byUnicode, byName, far, absent;
    render(font, 65, 0, &byUnicode);
    render(font, 79, 0, &byName);
    render(font, 290, 0, &far);
    render(font, 291, 0, &absent);
    ASSERT_TRUE(byUnicode.ok && byName.ok && far.ok && absent.ok);
    expectInkBox(inkBox(byUnicode.image), ft.deviceBox(glyphO, m));
    expectInkBox(inkBox(far.image), ft.deviceBox(glyphA, m));
    if (simple) {
      expectInkBox(inkBox(byName.image), ft.deviceBox(glyphO, m));
    } else {
      EXPECT_EQ(byName.image.w * byName.image.h, 0) << "no Unicode value, no glyph";
    }
    EXPECT_EQ(absent.image.w * absent.image.h, 0) << ".notdef draws nothing";
  }

  // Widths: "A" twice its own, at half, far beyond the limits; none given; a missing glyph.
  const double ownA = ft.advance(glyphA);
  const struct {
    double width, across;
  } cases[] = {{2 * ownA, 2}, {ownA / 2, 0.5}, {100, 5}, {0.001, 0.2}, {0, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.width);
    SplashFontManager manager(true, true);
    SplashFontFile *file = manager.loadSubstitute(
        new Key(1), kNimbusSans, std::vector<unsigned int>(300, 'A'), false, nullptr);
    ASSERT_NE(file, nullptr);
    std::vector<double> widths(300, c.width);
    widths[299] = 0;
    file->setCodeWidths(widths);
    SplashFont *font = manager.fontFor(file, m);
    Glyph g, own;
    render(font, 65, 0, &g);
    render(font, 299, 0, &own);
    ASSERT_TRUE(g.ok && own.ok);
    const double stretched[4] = {50 * c.across, 0, 0, 50};
    expectInkBox(inkBox(g.image), ft.deviceBox(glyphA, stretched));
    expectInkBox(inkBox(own.image), ft.deviceBox(glyphA, m));
    std::unique_ptr<SplashVectorPath> outline(font->glyphOutline(65));
    ASSERT_NE(outline, nullptr);
    double x0 = 1e300, x1 = -1e300;
    for (int i = 0; i < outline->length(); ++i) {
      x0 = std::min(x0, outline->pointAt(i).x);
      x1 = std::max(x1, outline->pointAt(i).x);
    }
    const std::vector<double> box = ft.deviceBox(glyphA, stretched);
    EXPECT_NEAR(x0, box[0], 0.01);
    EXPECT_NEAR(x1, box[2], 0.01);
  }
}

// Every kind of program loads, from its file and from memory, and draws its glyph: by name
// ("A", "O"), by CID (70 is "A" in the CID-keyed program) or by glyph number ("A" in both TrueType
// programs, face 0 of the collection).
TEST(SplashFTFontTest, ProgramsOfEveryKindLoad) {
  const char *names[256] = {};
  names[65] = "A";
  names[79] = "O";
  struct Case {
    const char *file;
    SplashFontManager::LoadKind kind;
    int code;
  } cases[] = {
      {"quendra-test.pfa", SplashFontManager::kLoadType1, 79},
      {"quendra-test.pfb", SplashFontManager::kLoadType1, 65},
      {"nimbus-subset.cff", SplashFontManager::kLoadCompactType1, 65},
      {"nimbus-subset.otf", SplashFontManager::kLoadCompactType1, 79},
      {"nimbus-cid.cff", SplashFontManager::kLoadCidType0, 70},
      {"dejavu-subset.ttf", SplashFontManager::kLoadTrueType, 7},
      {"two-fonts.ttc", SplashFontManager::kLoadTrueType, 7},
  };
  for (const Case &c : cases) {
    for (bool memory : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (memory ? " from memory" : " from its file"));
      const std::string path = kFixtures + c.file;
      SplashFontManager manager(true, true);
      const SplashFontSource source =
          memory ? SplashFontSource::memory(memCopy(readFile(path)),
                                            static_cast<int>(readFile(path).size()))
                 : SplashFontSource::file(path.c_str(), false);
      SplashFontFile *file = nullptr;
      switch (c.kind) {
      case SplashFontManager::kLoadType1:
        file = manager.loadType1(new Key(1), source, names);
        break;
      case SplashFontManager::kLoadCompactType1:
        file = manager.loadCompactType1(new Key(1), source, names);
        break;
      case SplashFontManager::kLoadCidType0:
        file = manager.loadCidType0(new Key(1), source);
        break;
      case SplashFontManager::kLoadTrueType:
        file = manager.loadTrueType(new Key(1), source, nullptr, 0);
        break;
      case SplashFontManager::kLoadSubstitute: // from a file only; a test of its own
        break;
      }
      ASSERT_NE(file, nullptr);
      const double m[4] = {30, 0, 0, 30};
      SplashFont *font = manager.fontFor(file, m);
      Glyph g;
      render(font, c.code, 0, &g);
      ASSERT_TRUE(g.ok);
      const std::vector<int> ink = inkBox(g.image);
      ASSERT_LE(ink[0], ink[2]) << "no ink";
      EXPECT_GT(ink[2] - ink[0], 5);
      EXPECT_GT(ink[3] - ink[1], 5);
      std::unique_ptr<SplashVectorPath> outline(font->glyphOutline(c.code));
      ASSERT_NE(outline, nullptr);
      EXPECT_GT(outline->length(), 3);
    }
  }
}

TEST(SplashFTFontTest, TheTestType1ProgramHasItsGlyphs) {
  // The fixture as fontTools reads it: "A" spans x 50..650, y 0..650; "O" 50..710, 10..670.
  SplashFontManager manager(true, true);
  SplashFontFile *file =
      manager.loadType1File(new Key(1), (kFixtures + "quendra-test.pfa").c_str(), false, nullptr);
  ASSERT_NE(file, nullptr);
  const double m[4] = {100, 0, 0, 100};
  SplashFont *font = manager.fontFor(file, m);
  Glyph a, o;
  render(font, 65, 0, &a);
  render(font, 79, 0, &o);
  ASSERT_TRUE(a.ok && o.ok);
  expectInkBox(inkBox(a.image), {5, -65, 65, 0});
  expectInkBox(inkBox(o.image), {5, -67, 71, -1});
  // The ring's hole: no ink at its centre (38, -34).
  const int cx = 38 + o.image.x, cy = -34 + o.image.y;
  EXPECT_EQ(o.image.data[cy * o.image.w + cx], 0);
}

TEST(SplashFTFontTest, GarbageAndMissingProgramsDoNotLoad) {
  const std::string garbage =
      "%!PS-AdobeFont-1.0 and then nothing a font needs " + std::string(300, '\x7f');
  const std::string garbagePath = scratchPath("garbage.pfb");
  std::ofstream(garbagePath, std::ios::binary) << garbage;
  SplashFontManager manager(true, true);
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    Key *id = new Key(kind);
    const SplashFontSource memory =
        SplashFontSource::memory(memCopy(garbage), static_cast<int>(garbage.size()));
    SplashFontFile *file = nullptr;
    switch (kind) {
    case 0:
      file = manager.loadType1(id, memory, winAnsiEncoding);
      break;
    case 1:
      file = manager.loadCompactType1(id, memory, nullptr);
      break;
    case 2:
      file = manager.loadCidType0(id, memory);
      break;
    default:
      file = manager.loadTrueType(
          id, memory, static_cast<unsigned short *>(memAllocArray(256, sizeof(unsigned short))),
          256);
      break;
    }
    EXPECT_EQ(file, nullptr);
    delete id; // stays with the caller
  }
  // A temporary file that does not load is removed; a missing one is just not loaded.
  Key id(9);
  EXPECT_EQ(manager.loadCidType0File(&id, garbagePath.c_str(), true), nullptr);
  EXPECT_FALSE(fileExists(garbagePath));
  EXPECT_EQ(manager.loadType1File(&id, "/nonexistent/quendra/font.pfb", false), nullptr);
  EXPECT_EQ(manager.loadType1File(&id, "/", false), nullptr);
}

TEST(SplashFTFontTest, TemporaryProgramIsRemovedWithItsFontFile) {
  const std::string path = scratchPath("temporary.ttf");
  std::ofstream(path, std::ios::binary) << readFile(kFixtures + "dejavu-subset.ttf");
  {
    SplashFontManager manager(true, true);
    SplashFontFile *file = manager.loadTrueTypeFile(new Key(1), path.c_str(), true, nullptr, 0);
    ASSERT_NE(file, nullptr);
    const double m[4] = {10, 0, 0, 10};
    ASSERT_NE(manager.fontFor(file, m), nullptr);
  }
  EXPECT_FALSE(fileExists(path));
}

TEST_F(DejaVuSubsetTest, LargeGlyphsAreNotCachedAndHugeOnesFillFromOutlines) {
  // The subset's box is 0.78 x 0.98 em: at 40 pixels the cell is far below 1 MiB; at 1400
  // pixels it is over (1101 x 1370 bytes) and gets no cache, but glyphs still render.
  const double small[4] = {40, 0, 0, 40}, large[4] = {1400, 0, 0, 1400};
  SplashFont *font = manager.fontFor(file, small);
  EXPECT_GT(font->cacheSets(), 0);
  EXPECT_FALSE(font->fillsFromOutline());
  font = manager.fontFor(file, large);
  EXPECT_EQ(font->cacheSets(), 0);
  EXPECT_EQ(font->glyphSize(), 0);
  EXPECT_FALSE(font->fillsFromOutline());
  SplashGlyphImage g;
  ASSERT_TRUE(font->glyphFor('A', 0, 0, &g));
  EXPECT_TRUE(g.freeData) << "handed over uncached";
  EXPECT_GT(g.h, 1000);
  memFree(g.data);

  // Over 2^24 pixels in the box (4700 x 5860 at 6000 pixels): no image, the outline is
  // filled instead.
  const double huge[4] = {6000, 0, 0, 6000}, absurd[4] = {1e9, 0, 0, 1e9};
  for (const double *m : {huge, absurd}) {
    font = manager.fontFor(file, m);
    EXPECT_TRUE(font->fillsFromOutline());
    EXPECT_FALSE(font->glyphFor('A', 0, 0, &g));
    std::unique_ptr<SplashVectorPath> outline(font->glyphOutline('A'));
    ASSERT_NE(outline, nullptr);
    double top = 0;
    for (int i = 0; i < outline->length(); ++i) {
      top = std::min(top, outline->pointAt(i).y);
    }
    const std::vector<double> box = ft.deviceBox(ft.unicodeGlyph('A'), m);
    EXPECT_NEAR(top, box[1], std::fabs(box[1]) * 1e-4);
  }

  // Painted through the rasteriser, a huge glyph is its outline filled: here the foot of the
  // left leg, with the glyph box's left end of the baseline at the canvas's centre.
  font = manager.fontFor(file, huge);
  const std::vector<double> box = ft.deviceBox(ft.unicodeGlyph('A'), huge);
  const double ox = 50 - box[0], oy = 50;
  splashtest::Canvas painted(100, 100), filled(100, 100);
  painted.setFill(0, 0, 0);
  filled.setFill(0, 0, 0);
  EXPECT_EQ(painted.raster->paintChar(ox, oy, 'A', font), kSplashOk);
  std::unique_ptr<SplashVectorPath> outline(font->glyphOutline('A'));
  outline->translate(ox, oy);
  filled.raster->fillVectorPath(outline.get(), false);
  int ink = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      ASSERT_EQ(painted.rgb(x, y), filled.rgb(x, y)) << x << ", " << y;
      ink += painted.rgb(x, y)[0] == 0 ? 1 : 0;
    }
  }
  EXPECT_GT(ink, 500);
  EXPECT_EQ(painted.rgb(40, 40)[0], 255) << "left of the glyph";
  // Far off the canvas nothing is rendered or filled.
  EXPECT_EQ(painted.raster->paintChar(1e8, 1e8, 'A', font), kSplashOk);
}

} // namespace
