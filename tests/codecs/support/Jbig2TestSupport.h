// Helpers of the JBIG2 tests: a most-significant-first bit writer, decoding JBIG2 data
// through Stream::applyFilters, outside tools (jbig2dec, qpdf) as oracles, and 1-bit
// pictures.
#ifndef QUENDRA_TESTS_CODECS_JBIG2TESTSUPPORT_H
#define QUENDRA_TESTS_CODECS_JBIG2TESTSUPPORT_H

#include "CodecTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

class MsbBitWriter {
public:
  // The low n bits of value (n up to 32), most significant first.
  void bits(uint64_t value, int n);
  // A text of '0' and '1' characters.
  void bitText(const char *text);
  // Pads the last byte with zeros.
  void align() { used = 8; }
  const std::string &bytes() const { return out; }

private:
  std::string out;
  int used = 8;
};

struct Jbig2Result {
  std::string data; // what the stream delivered (0 is black)
  std::vector<std::string> messages;
};

// Decodes page data (with optional globals, "" for none) as a "JBIG2Decode" stream, read
// through Stream::applyFilters; rewinds `passes` times and keeps the last pass.
Jbig2Result decodeJbig2(const std::string &page, const std::string &globals = std::string(),
                        int passes = 1);

// Decodes the data cut at 16 points and with 200 seeded corruptions (1 to 4 bytes replaced,
// bit-flipped or set to 0xFF each), so that the sanitizers can watch; the globals stay whole.
void decodeCutsAndCorruptions(const std::string &page, const std::string &globals, uint32_t *seed);

// Runs a program found on PATH (no shell), dropping its output; true on exit status 0.
bool runQuietly(const std::vector<std::string> &args);
// The program's name when it is installed (runProgram finds it), else "".
std::string findProgram(const std::string &name);

// A 1-bit picture as the JBIG2 stream delivers it: rows of (width + 7) / 8 bytes, 1 white.
struct Picture {
  int width = 0;
  int height = 0;
  std::string rows;
};

// Reads a binary PBM (P4), inverting it so that 1 is white like the stream's output.
bool readPbmInverted(const std::string &pbm, Picture *picture);
// Clears the meaningless bits after the last pixel of every row.
std::string maskPadding(const std::string &rows, int width, int height);

// A fresh folder under the temporary directory, removed when the test process ends.
std::string jbig2ScratchDir();

#endif
