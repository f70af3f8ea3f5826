// JPEG data through the DCT decoder. Each input is read twice, the second time with a peek
// before every read; both reads must agree. The sample-buffer limit is lowered so that a
// header cannot make one run large or slow.
#include "codecs/DCTStream.h"
#include "codecs/DecoderLimits.h"
#include "fonts/GlobalConfig.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Output read per pass.
constexpr size_t kMaxOutput = 1 << 21;

std::string readPass(Stream *s, bool peeking) {
  std::string out;
  s->rewind();
  while (out.size() < kMaxOutput) {
    int c;
    if (peeking) {
      int p = s->peekByte();
      if (s->peekByte() != p) std::abort();
      c = s->readByte();
      if (c != p) std::abort();
    } else {
      c = s->readByte();
    }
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
    DecoderLimits::setMaxSampleBytes(int64_t(16) << 20);
    return config;
  }();
  (void)quiet;
  if (size > (1u << 16)) return 0;
  std::vector<char> bytes(data, data + size);
  PdfObject dict;
  dict.initNull();
  Stream *base = new MemStream(bytes.data(), 0, static_cast<unsigned>(bytes.size()), &dict);
  DCTStream dct(base);
  std::string first = readPass(&dct, false);
  std::string second = readPass(&dct, true);
  if (first != second) std::abort();
  return 0;
}
