// Hostile JPEG 2000 input: headers whose sizes, counts or exponents are out of bounds end
// with their message and no data, without a large allocation (this program runs with ASan's
// max_allocation_size_mb just above the 1 GiB sample limit); packet lengths and zero-bit-plane
// counts past all reason are bounded; every fixture cut short or corrupted ends cleanly.
#include "codecs/DecoderLimits.h"
#include "codecs/JPXStream.h"
#include "codecs/support/JPXTestSupport.h"
#include "pdf/PdfObject.h"
#include "pdf/support/DecoderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

extern "C" const char *__asan_default_options() {
  return "max_allocation_size_mb=1100";
}

namespace {

const char *const kNaked = "Naked JPEG 2000 codestream, missing JP2/JPX wrapper";

// Decodes at most `cap` bytes: a damaged separation can make the output many times larger
// than the samples (readers stop at the image dictionary's size).
DecodeResult decodeJpx(const std::string &bytes, size_t cap = size_t(1) << 22) {
  DecodeResult r;
  std::string buffer = bytes;
  r.messages = capturedMessages([&] {
    PdfObject none;
    none.initNull();
    JPXStream s(new MemStream(buffer.data(), 0, static_cast<unsigned>(buffer.size()), &none));
    s.rewind();
    for (int c; r.data.size() < cap && (c = s.readByte()) >= 0;)
      r.data.push_back(static_cast<char>(c));
  });
  return r;
}

// Messages that are reports only; every other one is a failure.
bool isFailure(const std::string &message) {
  static const char *const kReports[] = {
      "Naked JPEG 2000 codestream, missing JP2/JPX wrapper",
      "JPX stream is missing the image header box",
      "JPX stream has no supported color spec",
      kNoteRgn,
  };
  if (message.empty() || message.rfind("Unknown marker segment", 0) == 0) return false;
  return std::none_of(std::begin(kReports), std::end(kReports),
                      [&](const char *r) { return message == r; });
}

SizFields gray(uint32_t w, uint32_t h) {
  SizFields f;
  f.xs = f.xt = w;
  f.ys = f.yt = h;
  return f;
}

// SIZ, a 5/3 COD of `levels`, a QCD with one exponent per band, and one tile-part.
std::string simpleCodestream(const SizFields &siz, int levels, const std::string &data,
                             const std::string &cod = "", const std::string &qcd = "") {
  std::vector<int> exponents(static_cast<size_t>(3 * levels + 1), 9);
  return codestream(sizSegment(siz) + (cod.empty() ? codSegment(levels) : cod) +
                        (qcd.empty() ? qcdSegment(2, exponents) : qcd),
                    tilePart(0, "", data));
}

struct HostileCase {
  const char *name;
  std::string bytes;
  std::vector<std::string> messages; // after the naked-codestream report
};

std::vector<HostileCase> hostileHeaders() {
  std::vector<HostileCase> cases;
  const std::string empty(1, '\0');
  const char *siz = "Error in JPX SIZ marker segment";
  {
    SizFields f = gray(60000, 60000);
    f.comps = {{7, 1, 1}, {7, 1, 1}, {7, 1, 1}};
    cases.push_back({"60000 x 60000 x 3", simpleCodestream(f, 0, empty), {siz}});
  }
  {
    SizFields f = gray(30000, 30000);
    f.xt = f.yt = 1;
    cases.push_back({"1 x 1 tiles over 30000 x 30000",
                     simpleCodestream(f, 0, empty),
                     {"Bad tile count in JPX SIZ marker segment"}});
  }
  {
    SizFields f = gray(70000, 1);
    f.xt = 1;
    cases.push_back({"70000 tiles",
                     simpleCodestream(f, 0, empty),
                     {"Bad tile count in JPX SIZ marker segment"}});
  }
  {
    SizFields f = gray(8, 8);
    f.comps = {{7, 0, 1}};
    cases.push_back({"XRsiz 0", simpleCodestream(f, 0, empty), {siz}});
    f.comps = {{7, 1, 0}};
    cases.push_back({"YRsiz 0", simpleCodestream(f, 0, empty), {siz}});
    f.comps = {{16, 1, 1}};
    cases.push_back({"17-bit samples", simpleCodestream(f, 0, empty), {siz}});
    f.comps.clear();
    cases.push_back({"no components", simpleCodestream(f, 0, empty), {siz}});
    f.comps.assign(16385, {7, 1, 1});
    cases.push_back({"16385 components", simpleCodestream(f, 0, empty), {siz}});
  }
  {
    SizFields f = gray(8, 8);
    f.xt = 0;
    cases.push_back({"tile width 0", simpleCodestream(f, 0, empty), {siz}});
    f = gray(8, 8);
    f.xo = 8;
    cases.push_back({"empty image", simpleCodestream(f, 0, empty), {siz}});
    f = gray(8, 8);
    f.xo = 2;
    f.xto = 3;
    cases.push_back({"tiles starting after the image", simpleCodestream(f, 0, empty), {siz}});
  }
  {
    // Many tiles times many components, even with few samples each.
    SizFields f = gray(4096, 16);
    f.xt = 1;
    f.yt = 16;
    f.comps.assign(4096, {7, 255, 255});
    cases.push_back({"4096 tiles of 4096 components", simpleCodestream(f, 0, empty), {siz}});
  }
  const char *cod = "Error in JPX COD marker segment";
  cases.push_back({"40 levels", simpleCodestream(gray(8, 8), 0, empty, codSegment(40)), {cod}});
  cases.push_back({"code-block exponent 15",
                   simpleCodestream(gray(8, 8), 0, empty, codSegment(0, 13, 0)),
                   {cod}});
  cases.push_back({"code-block exponents summing to 14",
                   simpleCodestream(gray(8, 8), 0, empty, codSegment(0, 6, 6)),
                   {cod}});
  cases.push_back({"3 steps for 16 bands",
                   simpleCodestream(gray(64, 64), 5, empty, "", qcdSegment(2, {9, 9, 9})),
                   {"Error in JPX QCD marker segment"}});
  cases.push_back({"32 magnitude bits",
                   simpleCodestream(gray(8, 8), 0, empty, "", qcdSegment(7, {26})),
                   {"Error in JPX QCD marker segment"}});
  return cases;
}

TEST(JPXHostile, HeadersOutOfBoundsAreRefused) {
  ASSERT_EQ(DecoderLimits::maxSampleBytes(), DecoderLimits::kDefaultMaxSampleBytes);
  for (const HostileCase &c : hostileHeaders()) {
    SCOPED_TRACE(c.name);
    DecodeResult r = decodeJpx(c.bytes);
    std::vector<std::string> expected = c.messages;
    expected.insert(expected.begin(), kNaked);
    EXPECT_EQ(r.messages, expected);
    EXPECT_TRUE(r.data.empty());
  }
}

// One code-block's packet header: included, no zero bit planes, one pass, then Lblock
// increments and the length bits.
std::string packetWithLength(int increments, uint64_t length) {
  PacketBits bits;
  bits.bit(1); // not empty
  bits.bit(1); // inclusion: value 0
  bits.bit(1); // zero bit planes: value 0
  bits.bit(0); // one coding pass
  for (int i = 0; i < increments; ++i)
    bits.bit(1);
  bits.bit(0);
  const int n = 3 + increments;
  for (int i = n - 1; i >= 0; --i)
    bits.bit(i < 64 ? static_cast<int>((length >> i) & 1) : 1);
  return bits.finish();
}

TEST(JPXHostile, BoundedPacketsAndTileParts) {
  struct Case {
    const char *name;
    std::string bytes;
    std::vector<std::string> messages; // after the naked-codestream report
    size_t dataSize;
  };
  const std::string body = "\x12\x34\x56\x78";
  std::vector<Case> cases = {
      {"a code-block length of 2^31 - 1",
       simpleCodestream(gray(8, 8), 0, packetWithLength(28, 0x7FFFFFFF) + body),
       {},
       64},
      {"a code-block length of 43 bits",
       simpleCodestream(gray(8, 8), 0, packetWithLength(40, 0) + body),
       {},
       64},
      {"zero bit planes past every band",
       [] {
         PacketBits bits;
         bits.bit(1);
         bits.bit(1);
         for (int i = 0; i < 200; ++i)
           bits.bit(0); // the zero-bit-plane count keeps growing
         bits.bit(1);
         bits.bit(0);
         bits.bit(0);
         bits.bits(1, 3);
         return simpleCodestream(gray(8, 8), 0, bits.finish() + "\x55");
       }(),
       {},
       64},
      {"a packet header running out",
       simpleCodestream(gray(8, 8), 0, std::string(1, '\xFF')),
       {"Error in JPX stream"},
       0},
  };
  {
    // Psot far past the data: the tile-part swallows the rest, EOC is missing.
    std::string cs = simpleCodestream(gray(8, 8), 0, std::string(1, '\0'));
    const size_t sot = firstTilePart(cs);
    cs.replace(sot + 6, 4, be32(0xFFFFFF00u));
    cases.push_back({"an oversized Psot", cs, {"Missing EOC marker in JPX codestream"}, 0});
  }
  {
    // 16384 components, each empty at this size, and 65535 layers: no packets to read.
    SizFields f = gray(2, 1);
    f.xo = 1;
    f.comps.assign(16384, {7, 2, 1});
    cases.push_back({"empty components with 65535 layers",
                     simpleCodestream(f, 0, std::string(64, '\0'), codSegment(0, 4, 4, 65535)),
                     {},
                     16384});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DecodeResult r = decodeJpx(c.bytes);
    std::vector<std::string> expected = c.messages;
    expected.insert(expected.begin(), kNaked);
    EXPECT_EQ(r.messages, expected);
    EXPECT_EQ(r.data.size(), c.dataSize);
  }
}

// Cuts and corruptions of every fixture, with a small sample limit to keep damaged sizes
// quick.
class JPXDamage : public testing::TestWithParam<std::string> {
protected:
  void SetUp() override { DecoderLimits::setMaxSampleBytes(int64_t(1) << 22); }
  void TearDown() override {
    DecoderLimits::setMaxSampleBytes(DecoderLimits::kDefaultMaxSampleBytes);
  }
};

std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  for (const JpxFixture &f : loadJpxFixtures())
    names.push_back(f.name);
  return names;
}

TEST_P(JPXDamage, CutsAndCorruptionsEndCleanly) {
  const std::vector<JpxFixture> all = loadJpxFixtures();
  const JpxFixture *f = findJpxFixture(all, GetParam());
  ASSERT_NE(f, nullptr);
  const std::string original = jpxFixtureFile(f->file);
  ASSERT_GT(original.size(), 16u);
  // A file cut anywhere lacks its end marker: no data at all.
  for (int i = 0; i < 16; ++i) {
    const size_t cut = original.size() * static_cast<size_t>(i) / 16;
    SCOPED_TRACE(testing::Message() << "cut at " << cut);
    EXPECT_TRUE(decodeJpx(original.substr(0, cut)).data.empty());
  }
  std::mt19937 rng(static_cast<uint32_t>(std::hash<std::string>()(f->name)));
  for (int i = 0; i < 200; ++i) {
    std::string damaged = original;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < edits; ++k) {
      const size_t at = rng() % damaged.size();
      damaged[at] = static_cast<char>(rng() % 3 == 0 ? damaged[at] ^ (1 << (rng() % 8)) : rng());
    }
    SCOPED_TRACE(testing::Message() << "corruption " << i);
    DecodeResult r = decodeJpx(damaged);
    // A failure leaves no data at all.
    if (std::any_of(r.messages.begin(), r.messages.end(), isFailure)) {
      EXPECT_TRUE(r.data.empty()) << r.data.size();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JPXDamage, testing::ValuesIn(fixtureNames()),
                         [](const testing::TestParamInfo<std::string> &info) {
                           return info.param;
                         });

} // namespace
