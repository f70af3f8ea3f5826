// Data made by independent encoders (Python's zlib, base64 and binascii, and the LZW,
// run-length and predictor encoders of tools/make_decoder_fixtures.py) decode byte for byte.
#include "support/DecoderTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Runs encoded files through the decoding filters and compares the result with the expected bytes.
// A manifest names the filter, parameters and file pair of each case; a second test cuts one Flate
// file short and expects a correct beginning.
struct FixtureCase {
  std::string name, filter, params, input, expected;
};

std::vector<FixtureCase> loadManifest(const std::string &dir) {
  std::vector<FixtureCase> cases;
  std::ifstream in(dir + "/MANIFEST.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    FixtureCase c;
    // A line with fewer than five fields is dropped. A missing manifest gives an empty list, which
    // the minimum count in the test catches.
    if (std::getline(fields, c.name, '\t') && std::getline(fields, c.filter, '\t') &&
        std::getline(fields, c.params, '\t') && std::getline(fields, c.input, '\t') &&
        std::getline(fields, c.expected, '\t'))
      cases.push_back(c);
  }
  return cases;
}

TEST(DecoderFixtures, IndependentEncodingsDecodeByteForByte) {
  const std::string &dir = decoderFixtureDir();
  if (dir.empty()) GTEST_SKIP() << "python3 could not make the fixtures";
  std::vector<FixtureCase> cases = loadManifest(dir);
  ASSERT_GE(cases.size(), 30u);
  for (const FixtureCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string input, expected;
    ASSERT_TRUE(readFileBytes(dir + "/" + c.input, &input));
    ASSERT_TRUE(readFileBytes(dir + "/" + c.expected, &expected));
    DecodeResult r = decodeWithFilters(input, c.filter, c.params);
    // The text after << is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(r.messages.empty()) << r.messages.front();
    // Equal sizes are required first because mismatch below gets no end for the expected data.
    ASSERT_EQ(r.data.size(), expected.size());
    EXPECT_TRUE(r.data == expected)
        << "first difference at "
        << std::mismatch(r.data.begin(), r.data.end(), expected.begin()).first - r.data.begin();
  }
}

TEST(DecoderFixtures, CutFlateDataKeepsWhatCameBefore) {
  const std::string &dir = decoderFixtureDir();
  if (dir.empty()) GTEST_SKIP() << "python3 could not make the fixtures";
  std::string input, expected;
  ASSERT_TRUE(readFileBytes(dir + "/flate_dynamic.in", &input));
  ASSERT_TRUE(readFileBytes(dir + "/flate_dynamic.out", &expected));
  for (size_t cut : {input.size() / 3, input.size() / 2, input.size() - 10}) {
    SCOPED_TRACE(cut);
    DecodeResult r = decodeWithFilters(input.substr(0, cut), "FlateDecode");
    // Exactly one message is allowed, however early the cut.
    ASSERT_EQ(r.messages, std::vector<std::string>{"Unexpected end of file in flate stream"});
    EXPECT_GT(r.data.size(), 0u);
    EXPECT_LT(r.data.size(), expected.size());
    // What was decoded must be a true prefix of the full output.
    EXPECT_EQ(r.data, expected.substr(0, r.data.size()));
  }
}

} // namespace
