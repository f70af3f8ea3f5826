// JBIG2 data through the "JBIG2Decode" filter. The leading byte splits the input: 0 means
// no globals, 1 to 254 give the length of the globals stream that follows it, 255 takes the
// length from the next two bytes (big-endian); the rest is the page stream. The stream is
// read twice: every rewind must give the same page.
#include "codecs/DecoderLimits.h"
#include "fonts/GlobalConfig.h"
#include "pdf/Memory.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A small pixel limit keeps hostile sizes quick; the page output read per pass is capped.
constexpr int64_t kFuzzMaxPixels = int64_t(1) << 18;
constexpr size_t kMaxOutput = 1 << 18;

std::string readPass(Stream *s) {
  std::string out;
  s->rewind();
  while (out.size() < kMaxOutput) {
    int p = s->peekByte();
    int c = s->readByte();
    if (p != c) std::abort();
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
    DecoderLimits::setMaxBitmapPixels(kFuzzMaxPixels);
    return config;
  }();
  (void)quiet;
  if (size < 1 || size > (1u << 16)) return 0;
  size_t pos = 1;
  size_t globalsLength = data[0];
  if (globalsLength == 255) {
    if (size < 3) return 0;
    globalsLength = (size_t(data[1]) << 8) | data[2];
    pos = 3;
  }
  if (globalsLength > size - pos) globalsLength = size - pos;
  std::vector<char> globals(data + pos, data + pos + globalsLength);
  std::vector<char> page(data + pos + globalsLength, data + size);

  PdfObject dict;
  dict.becomeDict(nullptr);
  PdfObject filter;
  filter.initName(memDupString("JBIG2Decode"));
  dict.dictAdd(memDupString("Filter"), &filter);
  if (globalsLength > 0) {
    PdfObject none, gobj, parms;
    none.initNull();
    gobj.becomeStream(
        new MemStream(globals.data(), 0, static_cast<unsigned>(globals.size()), &none));
    parms.becomeDict(nullptr);
    parms.dictAdd(memDupString("JBIG2Globals"), &gobj);
    dict.dictAdd(memDupString("DecodeParms"), &parms);
  }
  PdfObject streamDict;
  dict.copyTo(&streamDict);
  Stream *base = new MemStream(page.data(), 0, static_cast<unsigned>(page.size()), &streamDict);
  Stream *top = base->applyFilters(&dict);
  std::string first = readPass(top);
  std::string second = readPass(top);
  if (first != second) std::abort();
  delete top;
  dict.release();
  return 0;
}
