// Helpers shared by the decoder tests: building filter dictionaries from a small text
// notation, decoding through Stream::applyFilters, and the fixtures made by
// tools/make_decoder_fixtures.py.
#ifndef QUENDRA_TESTS_PDF_DECODERTESTSUPPORT_H
#define QUENDRA_TESTS_PDF_DECODERTESTSUPPORT_H

#include "pdf/PdfObject.h"

#include <string>
#include <vector>

class Stream;

// Parses names (FlateDecode), integers, null, booleans (true/false), arrays ([a b]) and
// dictionaries ({Key value ...}) into dst. False on a syntax error.
bool parseObjectText(const std::string &text, PdfObject *dst);

// What a decoder chain delivered, and the messages it reported (without their "Error (N): "
// prefix), in order.
struct DecodeResult {
  std::string data;
  std::vector<std::string> messages;
};

// Decodes `encoded` from a memory stream whose dictionary has the given "Filter" and
// "DecodeParms" (parseObjectText notation; "-" leaves the entry out).
DecodeResult decodeWithFilters(const std::string &encoded, const std::string &filter,
                               const std::string &params = "-");

// Reads a stream from its current position to the end.
std::string readToEnd(Stream *s);

// Runs `body` with standard error captured and returns the reported messages.
template <typename F> std::vector<std::string> capturedMessages(F body);
std::vector<std::string> splitMessages(const std::string &stderrText);

// The folder <temporary directory>/<prefix><process id>, made now and removed with its contents
// when the test process ends.
std::string processTempDir(const std::string &prefix);

// A processTempDir folder filled by the fixture script tools/<script> (run by python3 with the
// folder as its argument); empty when the script failed or wrote no MANIFEST.tsv.
std::string scriptFixtureDir(const std::string &script, const std::string &prefix);

// The folder written by tools/make_decoder_fixtures.py, made once per test process; empty
// when python3 or the script is unavailable.
const std::string &decoderFixtureDir();

bool readFileBytes(const std::string &path, std::string *out);

#include <gtest/gtest.h>

template <typename F> std::vector<std::string> capturedMessages(F body) {
  testing::internal::CaptureStderr();
  body();
  return splitMessages(testing::internal::GetCapturedStderr());
}

#endif
