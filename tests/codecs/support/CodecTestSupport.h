// Helpers of the fax and JPEG decoder tests: outside programs run with an argument vector,
// the fixtures of tools/make_codec_fixtures.py, sample comparisons with a tolerance and the
// streams of corpus documents read through the filter chain.
#ifndef QUENDRA_TESTS_CODECS_CODECTESTSUPPORT_H
#define QUENDRA_TESTS_CODECS_CODECTESTSUPPORT_H

#include "pdf/support/DecoderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs a program found on PATH (no shell) and collects its standard output; false when it
// could not be started or did not exit with status 0.
bool runProgram(const std::vector<std::string> &args, std::string *out);

bool toolAvailable(const std::string &name);

bool writeFileBytes(const std::string &path, const std::string &data);

// True under CI=true, where a missing tool fails a test instead of skipping it.
bool toolsRequired();

// Skips the test (or fails it under CI=true) when the tool is missing.
#define REQUIRE_TOOL(name)                                                                         \
  do {                                                                                             \
    if (!toolAvailable(name)) {                                                                    \
      if (toolsRequired()) FAIL() << "missing tool " << (name);                                    \
      GTEST_SKIP() << "missing tool " << (name);                                                   \
    }                                                                                              \
  } while (0)

// One line of the fixture manifest (see tools/make_codec_fixtures.py).
struct CodecCase {
  std::string name, kind, params, input, expected, check, message;
};

// The folder written by tools/make_codec_fixtures.py, made once per test process (removed
// at exit); empty when it could not be made.
const std::string &codecFixtureDir();
std::vector<CodecCase> codecCases();
const CodecCase *findCodecCase(const std::string &name);

// Skips (or fails under CI=true) when the fixtures could not be made.
#define REQUIRE_CODEC_FIXTURES()                                                                   \
  do {                                                                                             \
    if (codecFixtureDir().empty()) {                                                               \
      if (toolsRequired()) FAIL() << "codec fixtures could not be made";                           \
      GTEST_SKIP() << "codec fixtures could not be made";                                          \
    }                                                                                              \
  } while (0)

// Decodes the data of a case (or other bytes under its parameters) through applyFilters.
DecodeResult decodeCase(const CodecCase &c, const std::string &input);
std::string caseInput(const CodecCase &c);
std::string caseExpected(const CodecCase &c);

// Largest sample difference and peak signal-to-noise ratio in dB (infinity when equal).
struct SampleDiff {
  int maxDiff = 0;
  double psnr = 0;
};
SampleDiff compareSamples(const std::string &a, const std::string &b);

// Checks decoded 8-bit samples against an oracle: within maxDiff and at least minPsnr dB.
::testing::AssertionResult samplesClose(const std::string &actual, const std::string &expected,
                                        int maxDiff, double minPsnr);

// The samples of a binary PGM or PPM image.
std::string pnmSamples(const std::string &pnm);

// libjpeg's CMYK samples of a four-component JPEG file, with the float inverse transform
// and replicated chroma (what the -dct float -nosmooth options of djpeg choose).
std::string libjpegCmykSamples(const std::string &jpeg);

// A corpus file under QUENDRA_SHARED_DIR/corpus, or "" when absent.
std::string corpusFile(const std::string &relative);

// Object `num` of a document opened by our reader, read through its filter chain.
DecodeResult decodeDocumentStream(const std::string &path, int num);

#endif
