// The document's shading cache: a shading object named by several "sh" operators and shading
// patterns is read once and shared, draws the same pieces every time, and the cache stays
// within its bounds however many shadings a file names.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxPattern.h"
#include "gfx/GfxShading.h"
#include "gfx/GfxShadingCache.h"
#include "gfx/support/InterpreterFixture.h"
#include "gfx/support/RecordingOutputDev.h"

namespace {

std::string bytes(const std::vector<int> &values) {
  return std::string(values.begin(), values.end());
}

// A type 4 mesh of two gray triangles over (0, 0) - (100, 100), black to `white` (255 splits
// it into many pieces, 0 leaves one piece a triangle).
std::string triangleMesh(int white = 255) {
  const int half = white / 2;
  return streamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8"
                    " /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                    bytes({0, 0, 0, 0, 0, 100, 0, white, 0, 0, 100, half, 0, 100, 0, white, 0,
                           100, 100, 0, 0, 0, 100, half}));
}

// The fill calls of a run with their colours, one list per "sh" that painted (split at each
// save, which every "sh" makes).
std::vector<std::vector<std::string>> piecesPerShading(InterpreterFixture &fx,
                                                       const std::string &content) {
  RecordingOutputDev dev;
  std::vector<std::vector<std::string>> out;
  dev.observe = [&](const std::string &line, GfxGraphicsState *state) {
    if (line.compare(0, 11, "onSaveState") == 0) {
      out.emplace_back();
    } else if (line.compare(0, 8, "fillPath") == 0 && !out.empty()) {
      out.back().push_back(line + " @" + std::to_string(state->fillColor.c[0]));
    }
  };
  fx.run(content, &dev);
  std::vector<std::vector<std::string>> painted;
  for (std::vector<std::string> &p : out) {
    if (!p.empty()) {
      painted.push_back(std::move(p));
    }
  }
  return painted;
}

} // namespace

// Two "sh" of one object and a shading pattern over it: one shading read and kept, the same
// pieces each time.
TEST(GfxShadingCache, SharedShadingIsReadOnceAndDrawsTheSamePieces) {
  InterpreterFixture fx("<< /Shading << /G 1 0 R /H 1 0 R >> /Pattern << /P 2 0 R >> >>",
                        {{1, triangleMesh()}, {2, "<< /PatternType 2 /Shading 1 0 R >>"}});
  const std::vector<std::vector<std::string>> pieces =
      piecesPerShading(fx, "/G sh 0 0 1 rg /H sh 1 0 0 rg /G sh");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_GT(pieces[0].size(), 16u);
  EXPECT_EQ(pieces[1], pieces[0]);
  EXPECT_EQ(pieces[2], pieces[0]);

  GfxShadingCache *cache = GfxShadingCache::of(fx.xref());
  EXPECT_EQ(cache->size(), 1);
  PdfObject ref;
  ref.initRef(1, 0);
  const std::shared_ptr<GfxShading> kept = cache->find(ref);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(cache->bytes(), kept->memoryBytes());

  // The pattern takes the kept shading, and its copies (one per saved state) share it.
  PdfObject pattern = fx.load(2);
  std::unique_ptr<GfxPattern> made(GfxPattern::fromObject(&pattern, cache));
  ASSERT_NE(made, nullptr);
  auto *shadingPattern = static_cast<GfxShadingPattern *>(made.get());
  EXPECT_EQ(shadingPattern->shading, kept);
  std::unique_ptr<GfxPattern> copy(made->clone());
  EXPECT_EQ(static_cast<GfxShadingPattern *>(copy.get())->shading, kept);
  made.reset();
  EXPECT_EQ(cache->size(), 1);
}

// A shading that does not read is not kept: each "sh" reports it again. A shading given
// directly in the resources (no object of its own) is read each time and not kept.
TEST(GfxShadingCache, FailuresAndDirectShadingsAreNotKept) {
  InterpreterFixture fx(
      "<< /Shading << /B 1 0 R /D << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0]"
      " /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >>",
      {{1, streamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8"
                      " /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                      bytes({0, 0, 0, 0}))}});
  RecordingOutputDev dev;
  const ContentRun run = fx.run("/B sh /B sh /D sh /D sh", &dev);
  int reported = 0;
  for (const std::string &m : run.messages) {
    reported += m.find("BitsPerComponent") != std::string::npos;
  }
  EXPECT_EQ(reported, 2);
  EXPECT_EQ(GfxShadingCache::of(fx.xref())->size(), 0);
}

// The cache keeps at most its count of shadings and its bytes, dropping the one used longest
// ago; a shading larger than the byte bound is given out and not kept.
TEST(GfxShadingCache, StaysWithinItsBounds) {
  std::map<int, std::string> objects;
  for (int i = 1; i <= 4; ++i) {
    objects[i] = triangleMesh();
  }
  InterpreterFixture fx("", objects);
  auto shadingOf = [&](GfxShadingCache &cache, int number) {
    PdfObject ref, value;
    ref.initRef(number, 0);
    value = fx.load(number);
    return cache.shading(ref, &value);
  };
  auto kept = [&](GfxShadingCache &cache, int number) {
    PdfObject ref;
    ref.initRef(number, 0);
    return cache.find(ref) != nullptr;
  };

  GfxShadingCache byCount(2);
  const std::shared_ptr<GfxShading> first = shadingOf(byCount, 1);
  ASSERT_NE(first, nullptr);
  shadingOf(byCount, 2);
  EXPECT_EQ(shadingOf(byCount, 1), first); // used again: now the latest
  shadingOf(byCount, 3);
  EXPECT_EQ(byCount.size(), 2);
  EXPECT_TRUE(kept(byCount, 1));
  EXPECT_FALSE(kept(byCount, 2));
  EXPECT_TRUE(kept(byCount, 3));
  // A dropped shading still in use stays whole for its user.
  EXPECT_EQ(first->shadingType, 4);

  const std::size_t one = first->memoryBytes();
  GfxShadingCache byBytes(GfxShadingCache::kMaxEntries, one + one / 2);
  shadingOf(byBytes, 1);
  shadingOf(byBytes, 2);
  EXPECT_EQ(byBytes.size(), 1);
  EXPECT_EQ(byBytes.bytes(), one);
  EXPECT_TRUE(kept(byBytes, 2));

  GfxShadingCache tooSmall(GfxShadingCache::kMaxEntries, one - 1);
  EXPECT_NE(shadingOf(tooSmall, 4), nullptr);
  EXPECT_EQ(tooSmall.size(), 0);
  EXPECT_EQ(tooSmall.bytes(), 0u);
}

// A page naming more shading objects than the cache keeps: the document's cache holds its
// bound and every shading is still drawn.
TEST(GfxShadingCache, ManyShadingObjectsKeepTheDocumentCacheBounded) {
  const int count = GfxShadingCache::kMaxEntries + 20;
  std::map<int, std::string> objects;
  std::string shadings = "<< /Shading <<";
  std::string content;
  for (int i = 1; i <= count; ++i) {
    objects[i] = triangleMesh(0);
    shadings += " /S" + std::to_string(i) + " " + std::to_string(i) + " 0 R";
    content += "/S" + std::to_string(i) + " sh ";
  }
  InterpreterFixture fx(shadings + " >> >>", objects);
  const std::vector<std::vector<std::string>> pieces = piecesPerShading(fx, content);
  ASSERT_EQ(pieces.size(), static_cast<size_t>(count));
  for (const std::vector<std::string> &p : pieces) {
    EXPECT_EQ(p.size(), 2u);
    EXPECT_EQ(p, pieces[0]);
  }
  EXPECT_EQ(GfxShadingCache::of(fx.xref())->size(), GfxShadingCache::kMaxEntries);
}
