// CMap file reader: the input is the CMap file "F" of a fuzzing collection; it may use itself
// or the file "G" (the previous input). The input is also read as a CMap embedded in a font,
// using "G".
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
  ByteString collection("Adobe-Fuzz"), name("F"), embedded("E"), used("G");
  const char *bytes = reinterpret_cast<const char *>(data);
  const int n = static_cast<int>(size);
  CMyMap *maps[2] = {cache.obtain(&collection, &name),
                     CMyMap::parseText(&cache, &collection, &embedded, &used, bytes, n)};
  for (CMyMap *map : maps) {
    if (!map) {
      continue;
    }
    for (int pos = 0; pos < n && pos < 4096;) {
      int taken = 0;
      map->lookupCID(bytes + pos, n - pos, &taken);
      pos += taken > 0 ? taken : 1;
    }
    map->release();
  }
  return 0;
}
