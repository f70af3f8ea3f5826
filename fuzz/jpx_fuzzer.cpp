// Arbitrary bytes as a JPXDecode stream: the image parameters are asked first, then the
// stream is read twice (a rewind must give the same bytes), once with peeks before reads.
#include "codecs/DecoderLimits.h"
#include "codecs/JPXStream.h"
#include "fonts/GlobalConfig.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Output read per pass: enough to reach every tile of a small image.
constexpr size_t kMaxOutput = 1 << 18;

std::string readPass(Stream *s, bool peeking) {
  std::string out;
  s->rewind();
  while (out.size() < kMaxOutput) {
    const int p = peeking ? s->peekByte() : 0;
    const int c = s->readByte();
    if (peeking && p != c) std::abort();
    if (c < 0) break;
    out.push_back(static_cast<char>(c));
  }
  s->finish();
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static GlobalConfig *quiet = [] {
    GlobalConfig *config = new GlobalConfig(nullptr);
    config->assignErrQuiet(true);
    globalConfig = config;
    // Small images only, so that a header cannot make one run slow.
    DecoderLimits::setMaxSampleBytes(int64_t(1) << 22);
    return config;
  }();
  (void)quiet;
  if (size > (1u << 16)) return 0;
  std::vector<char> bytes(data, data + size);
  PdfObject none;
  none.initNull();
  JPXStream stream(new MemStream(bytes.data(), 0, static_cast<unsigned>(bytes.size()), &none));
  int bits = 0;
  StreamColorMode mode = kStreamColorNone;
  stream.imageParams(&bits, &mode);
  if (bits < 0 || bits > 128 || mode < kStreamColorNone || mode > kStreamColorCmyk) std::abort();
  const std::string first = readPass(&stream, false);
  const std::string second = readPass(&stream, true);
  if (first != second) std::abort();
  return 0;
}
