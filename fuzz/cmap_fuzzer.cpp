// CMap file reader: the input is the CMap file "F" of a fuzzing collection; it may use itself
// or the file "G" (the previous input).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fonts/CMyMap.h"
#include "fonts/GlobalConfig.h"
#include "pdf/ByteString.h"

#include "fuzz/FuzzScratch.h"

namespace {

GlobalConfig *fuzzConfig() { return fuzzScratchConfig("cMapDir Adobe-Fuzz " + fuzzScratchDir()); }

void writeFile(const std::string &path, const uint8_t *data, size_t size) {
  if (FILE *f = fopen(path.c_str(), "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  globalConfig = fuzzConfig();
  std::string dir = fuzzScratchDir();
  rename((dir + "/F").c_str(), (dir + "/G").c_str());
  writeFile(dir + "/F", data, size);

  CMyMapCache cache;
  ByteString collection("Adobe-Fuzz"), name("F");
  CMyMap *map = cache.obtain(&collection, &name);
  if (map) {
    const char *bytes = reinterpret_cast<const char *>(data);
    int n = static_cast<int>(size);
    for (int pos = 0; pos < n && pos < 4096;) {
      int used = 0;
      map->lookupCID(bytes + pos, n - pos, &used);
      pos += used > 0 ? used : 1;
    }
    map->release();
  }
  return 0;
}
