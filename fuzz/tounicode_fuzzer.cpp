// ToUnicode CMap reader. The first byte picks the code lengths; the rest is the CMap text, which
// is also the ToUnicode file "Self" so that "/Self usecmap" reads it again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fonts/CodeToUnicodeMap.h"
#include "fonts/GlobalConfig.h"
#include "pdf/ByteString.h"

#include "fuzz/FuzzScratch.h"

namespace {

GlobalConfig *fuzzConfig() { return fuzzScratchConfig("toUnicodeDir " + fuzzScratchDir()); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) {
    return 0;
  }
  globalConfig = fuzzConfig();
  // Code lengths: bit 0 of the first byte picks one- or two-byte codes, bits 1 to 4 add codes
  // of one to four bytes.
  const unsigned int lengths = (data[0] & 1 ? 0x2u : 0x1u) | ((data[0] >> 1) & 0x0fu);
  const char *text = reinterpret_cast<const char *>(data + 1);
  int length = static_cast<int>(size - 1);
  std::string self = fuzzScratchDir() + "/Self";
  if (FILE *f = fopen(self.c_str(), "wb")) {
    fwrite(text, 1, static_cast<size_t>(length), f);
    fclose(f);
  }
  ByteString cmap(text, length);
  CodeToUnicodeMap *map = CodeToUnicodeMap::fromToUnicodeCMapOfLengths(&cmap, lengths);
  Unicode u[8];
  for (CharCode code = 0; code < 300; ++code) {
    map->unicodeFor(code, u, 8);
  }
  map->mergeToUnicodeCMapOfLengths(&cmap, lengths);
  map->unicodeFor(0xffff, u, 8);
  map->unicodeFor(0xe282ac, u, 8);
  map->release();
  return 0;
}
