// Scratch folder and configuration shared by fuzz targets whose readers open files.
#ifndef QUENDRA_FUZZ_FUZZSCRATCH_H
#define QUENDRA_FUZZ_FUZZSCRATCH_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fonts/GlobalConfig.h"

// A folder made once per process and removed when the process ends.
inline const std::string &fuzzScratchDir() {
  struct ScratchDir {
    std::string path;
    ~ScratchDir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static ScratchDir scratch{[] {
    char templ[] = "/tmp/quendra-fuzz-XXXXXX";
    const char *d = mkdtemp(templ);
    if (!d) {
      abort();
    }
    return std::string(d);
  }()};
  return scratch.path;
}

// The configuration read once from the scratch folder's "fuzz.conf", written with `text`
// followed by "errQuiet yes".
inline GlobalConfig *fuzzScratchConfig(const std::string &text) {
  static GlobalConfig *config = [&text] {
    std::string conf = fuzzScratchDir() + "/fuzz.conf";
    if (FILE *f = fopen(conf.c_str(), "w")) {
      fprintf(f, "%s\nerrQuiet yes\n", text.c_str());
      fclose(f);
    }
    return new GlobalConfig(conf.c_str());
  }();
  return config;
}

#endif
