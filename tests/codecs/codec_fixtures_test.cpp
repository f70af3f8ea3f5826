// Fax and JPEG data made by independent encoders (libtiff, PIL, cjpeg, jpegtran) decode to
// what the independent decoders (libtiff through PIL, djpeg) make of them; cut and corrupted
// copies deliver what came before the damage and never upset the sanitizers.
#include "codecs/DecoderLimits.h"
#include "fonts/GlobalConfig.h"
#include "pdf/Memory.h"
#include "pdf/Stream.h"
#include "support/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The checks of the manifest: exact, within the tolerances of the inverse transform, the
// same as another case, or a refusal with one message.
void checkCase(const CodecCase &c) {
  DecodeResult r = decodeCase(c, caseInput(c));
  std::vector<std::string> noMessages;
  if (c.check == "exact") {
    EXPECT_EQ(r.messages, noMessages);
    std::string expected = caseExpected(c);
    ASSERT_EQ(r.data.size(), expected.size());
    EXPECT_TRUE(r.data == expected);
  } else if (c.check == "gray") {
    EXPECT_EQ(r.messages, noMessages);
    EXPECT_TRUE(samplesClose(r.data, caseExpected(c), 2, 50));
  } else if (c.check == "color") {
    EXPECT_EQ(r.messages, noMessages);
    EXPECT_TRUE(samplesClose(r.data, caseExpected(c), 4, 45));
  } else if (c.check.compare(0, 5, "same:") == 0) {
    const CodecCase *other = findCodecCase(c.check.substr(5));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(r.messages, noMessages);
    DecodeResult reference = decodeCase(*other, caseInput(*other));
    ASSERT_FALSE(reference.data.empty());
    EXPECT_TRUE(r.data == reference.data);
  } else if (c.check == "fail") {
    EXPECT_EQ(r.data.size(), 0u);
    EXPECT_EQ(r.messages, std::vector<std::string>{c.message});
  } else {
    ADD_FAILURE() << "unknown check " << c.check;
  }
}

TEST(CodecFixtures, DecodeLikeTheIndependentDecoders) {
  REQUIRE_CODEC_FIXTURES();
  std::vector<CodecCase> cases = codecCases();
  ASSERT_FALSE(cases.empty());
  for (const CodecCase &c : cases) {
    SCOPED_TRACE(c.name);
    checkCase(c);
  }
}

TEST(CodecFixtures, ConstantImageGivesEqualSamples) {
  REQUIRE_CODEC_FIXTURES();
  const CodecCase *c = findCodecCase("jpeg_flat8");
  ASSERT_NE(c, nullptr);
  DecodeResult r = decodeCase(*c, caseInput(*c));
  EXPECT_EQ(r.data, std::string(64, static_cast<char>(147)));
}

// Cases whose data are decoded row by row: their cut copies keep the rows before the cut.
bool decodedRowByRow(const CodecCase &c) {
  if (c.kind == "fax") return c.name.find("_inverted") == std::string::npos;
  return c.check != "fail" && c.check.compare(0, 5, "same:") != 0 &&
         c.name.find("progressive") == std::string::npos &&
         c.name.find("component_scans") == std::string::npos;
}

TEST(CodecFixtures, CutDataKeepsTheRowsBeforeTheCut) {
  REQUIRE_CODEC_FIXTURES();
  int checked = 0;
  for (const CodecCase &c : codecCases()) {
    if (!decodedRowByRow(c)) continue;
    SCOPED_TRACE(c.name);
    std::string input = caseInput(c);
    std::string full = decodeCase(c, input).data;
    ASSERT_FALSE(full.empty());
    size_t previous = 0;
    for (int i = 1; i <= 16; ++i) {
      size_t cut = input.size() * static_cast<size_t>(i) / 17;
      SCOPED_TRACE(cut);
      std::string part = decodeCase(c, input.substr(0, cut)).data;
      ASSERT_LE(part.size(), full.size());
      if (c.kind == "fax") {
        // The row the cut falls into may be completed with the zero bits after the end.
        size_t row = static_cast<size_t>(
            (std::stoi(c.params.substr(c.params.find("Columns ") + 8)) + 7) / 8);
        ASSERT_EQ(part.size() % row, 0u);
        size_t whole = part.size() >= row ? part.size() - row : 0;
        EXPECT_TRUE(part.compare(0, whole, full, 0, whole) == 0);
      } else {
        EXPECT_TRUE(full.compare(0, part.size(), part) == 0);
      }
      EXPECT_GE(part.size() + 1, previous / 2); // later cuts do not lose most of the image
      previous = part.size();
    }
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

// Decodes 200 seeded corruptions of a fixture, each twice (the second time with peeks).
void corruptAndDecode(const CodecCase &c, size_t index) {
  SCOPED_TRACE(c.name);
  std::string input = caseInput(c);
  std::mt19937 rng(static_cast<unsigned>(index) * 7919u + 1u);
  const size_t cap = 8u << 20;
  for (int round = 0; round < 200 && !input.empty(); ++round) {
    std::string data = input;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !data.empty(); ++e) {
      size_t pos = rng() % data.size();
      switch (rng() % 5) {
      case 0:
        data[pos] = static_cast<char>(data[pos] ^ (1 << (rng() % 8)));
        break;
      case 1:
        data[pos] = static_cast<char>(rng());
        break;
      case 2:
        data.insert(pos, 1 + rng() % 8, static_cast<char>(rng()));
        break;
      case 3:
        data.erase(pos, 1 + rng() % 16);
        break;
      default: // a marker-like pair or a run of zeros
        data.insert(pos, rng() % 2 ? std::string("\xFF", 1) + static_cast<char>(rng())
                                   : std::string(1 + rng() % 4, '\0'));
        break;
      }
    }
    std::string filter = c.kind == "fax" ? "CCITTFaxDecode" : "DCTDecode";
    // Two passes with peeks in between must agree.
    std::string first, second;
    {
      PdfObject streamDict;
      streamDict.becomeDict(nullptr);
      PdfObject f;
      ASSERT_TRUE(parseObjectText(filter, &f));
      streamDict.dictAdd(memDupString("Filter"), &f);
      if (c.params != "-") {
        PdfObject p;
        ASSERT_TRUE(parseObjectText(c.params, &p));
        streamDict.dictAdd(memDupString("DecodeParms"), &p);
      }
      PdfObject copy;
      streamDict.copyTo(&copy);
      Stream *top = (new MemStream(data.data(), 0, static_cast<unsigned>(data.size()), &copy))
                        ->applyFilters(&streamDict);
      top->rewind();
      int ch;
      while (first.size() < cap && (ch = top->readByte()) >= 0)
        first.push_back(static_cast<char>(ch));
      top->rewind();
      while (second.size() < first.size()) {
        int p = top->peekByte();
        ch = top->readByte();
        ASSERT_EQ(p, ch);
        if (ch < 0) break;
        second.push_back(static_cast<char>(ch));
      }
      delete top;
    }
    ASSERT_TRUE(first == second) << "round " << round;
  }
}

// 200 seeded corruptions of each fixture: flipped, overwritten, inserted and removed bytes;
// the fixtures are spread over a few tests that run in parallel.
constexpr size_t kCorruptionGroups = 16;

class CorruptedFixture : public testing::TestWithParam<int> {};

TEST_P(CorruptedFixture, NeverUpsetsTheDecoder) {
  REQUIRE_CODEC_FIXTURES();
  std::vector<CodecCase> cases = codecCases();
  // Each input once (the inverted fax cases share their data).
  std::vector<CodecCase> inputs;
  for (const CodecCase &c : cases) {
    bool seen = false;
    for (const CodecCase &d : inputs)
      seen = seen || d.input == c.input;
    if (!seen) inputs.push_back(c);
  }
  GlobalConfig *saved = globalConfig;
  GlobalConfig quiet(nullptr);
  quiet.assignErrQuiet(true);
  globalConfig = &quiet;
  int64_t savedLimit = DecoderLimits::maxSampleBytes();
  DecoderLimits::setMaxSampleBytes(int64_t(64) << 20);
  // Fixture i goes to test i modulo kCorruptionGroups.
  for (size_t index = static_cast<size_t>(GetParam()); index < inputs.size();
       index += kCorruptionGroups)
    corruptAndDecode(inputs[index], index);
  DecoderLimits::setMaxSampleBytes(savedLimit);
  globalConfig = saved;
}

INSTANTIATE_TEST_SUITE_P(Fixture, CorruptedFixture,
                         testing::Range(0, static_cast<int>(kCorruptionGroups)));

} // namespace
