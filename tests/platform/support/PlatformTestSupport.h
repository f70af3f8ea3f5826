// Helpers of the platform tests: a scratch folder, environment variables set for one test,
// small file utilities, PNG files read back with Cairo's own reader, and running a program.
#ifndef QUENDRA_TESTS_PLATFORM_SUPPORT_PLATFORMTESTSUPPORT_H
#define QUENDRA_TESTS_PLATFORM_SUPPORT_PLATFORMTESTSUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/support/ChildProcess.h" // runProgram

// A fresh folder under the temporary directory, removed with everything in it at the end.
class ScratchDir {
public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::string &path() const { return dir; }
  std::string operator/(const std::string &name) const { return dir + "/" + name; }

private:
  std::string dir;
};

// Sets (or, with null, unsets) an environment variable until the end of the scope.
class ScopedEnv {
public:
  ScopedEnv(const char *name, const char *value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
  std::string name, old;
  bool hadValue;
};

bool writeFile(const std::string &path, const std::string &bytes);
// The whole contents of a file ("" when it cannot be read); defined with the document tests'
// helpers, like runProgram.
std::string readFile(const std::string &path);
// Something is at the path (links not followed).
bool entryExists(const std::string &path);

// A PNG file as Cairo reads it. Pixel values are premultiplied by alpha, so they equal the
// file's values for opaque and fully transparent pixels.
struct PngPixels {
  bool ok = false;
  bool hasAlpha = false; // the file has an alpha channel
  int width = 0, height = 0;
  std::vector<uint32_t> argb; // 0xAARRGGBB, rows top-down

  struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  };
  Rgba at(int x, int y) const;
};
PngPixels readPng(const std::string &path);

#endif
