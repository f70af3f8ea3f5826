// Fax data under parameters chosen by the first six bytes:
//   byte 0: K (0: 0, 1: 4, 2: -1, otherwise the byte as a signed value)
//   byte 1: flags (1 EndOfLine, 2 EncodedByteAlign, 4 EndOfBlock false, 8 BlackIs1)
//   bytes 2-3: Columns, bytes 4-5: Rows (big-endian)
// The rest is the coded data. Each input is read twice, the second time with a peek before
// every read; both reads must agree.
#include "codecs/CCITTFaxStream.h"
#include "codecs/DecoderLimits.h"
#include "fonts/GlobalConfig.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Output read per pass: one bit of input can make a whole row.
constexpr size_t kMaxOutput = 1 << 20;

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
    DecoderLimits::setMaxBitmapPixels(int64_t(1) << 24);
    return config;
  }();
  (void)quiet;
  if (size < 6 || size > (1u << 16)) return 0;
  int k = data[0] == 0 ? 0 : data[0] == 1 ? 4 : data[0] == 2 ? -1 : static_cast<int8_t>(data[0]);
  int flags = data[1];
  int columns = (data[2] << 8) | data[3];
  int rows = (data[4] << 8) | data[5];
  std::vector<char> bytes(data + 6, data + size);
  PdfObject dict;
  dict.initNull();
  Stream *base = new MemStream(bytes.data(), 0, static_cast<unsigned>(bytes.size()), &dict);
  CCITTFaxStream fax(base, k, flags & 1, flags & 2, columns, rows, !(flags & 4), flags & 8);
  std::string first = readPass(&fax, false);
  std::string second = readPass(&fax, true);
  if (first != second) std::abort();
  return 0;
}
