// CMap file reader: the input is the CMap file "F" of a fuzzing collection; it may use itself
// or the file "G" (the previous input).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fonts/CMyMap.h"
#include "pdf/ByteString.h"
#include "pdf/GlobalConfig.h"

namespace {

// A scratch folder, removed when the process ends.
struct ScratchDir {
  std::string path;
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

std::string &fuzzDir() {
  static ScratchDir scratch{[] {
    char templ[] = "/tmp/quendra-cmap-fuzz-XXXXXX";
    const char *d = mkdtemp(templ);
    if (!d) {
      abort();
    }
    return std::string(d);
  }()};
  return scratch.path;
}

GlobalConfig *fuzzConfig() {
  static GlobalConfig *config = [] {
    std::string conf = fuzzDir() + "/fuzz.conf";
    FILE *f = fopen(conf.c_str(), "w");
    if (f) {
      fprintf(f, "cMapDir Adobe-Fuzz %s\nerrQuiet yes\n", fuzzDir().c_str());
      fclose(f);
    }
    return new GlobalConfig(conf.c_str());
  }();
  return config;
}

void writeFile(const std::string &path, const uint8_t *data, size_t size) {
  if (FILE *f = fopen(path.c_str(), "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  globalConfig = fuzzConfig();
  std::string dir = fuzzDir();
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
