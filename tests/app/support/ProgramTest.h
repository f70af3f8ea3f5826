// The program as built, run on the generated documents by the command-line tests (which define
// QUENDRA_PROGRAM): each test has its own scratch folder for the support folder and the outputs.
#ifndef QUENDRA_TESTS_APP_SUPPORT_PROGRAMTEST_H
#define QUENDRA_TESTS_APP_SUPPORT_PROGRAMTEST_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fonts/support/MapTestSupport.h"
#include "pdf/support/ChildProcess.h"

// A document of the generated corpus.
inline std::string generated(const std::string &name) {
  return std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/" + name;
}

// The path of a program found on PATH, or "" when it is not installed.
inline std::string programOnPath(const std::string &name) {
  const char *path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) {
      end = folders.size();
    }
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    std::error_code ec;
    if (end > start && std::filesystem::is_regular_file(candidate, ec)) {
      return candidate;
    }
    start = end + 1;
  }
  return std::string();
}

// Seconds a program run by the tests may take.
constexpr int kChildSeconds = 300;

class ProgramTest : public testing::Test {
protected:

  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
    out = dir.path + "/out";
  }
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

  // Runs the program; its exit status, and its standard output and error in *output.
  int run(std::vector<std::string> args, std::string *output = nullptr) {
    args.insert(args.begin(), QUENDRA_PROGRAM);
    std::string text;
    const int status = runProgram(args, &text, kChildSeconds);
    if (output) {
      *output = text;
    }
    return status;
  }

  // Entries of a folder, sorted; "name/" for a folder.
  static std::vector<std::string> entries(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(folder, ec)) {
      names.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  std::string out;
};

#define SKIP_WITHOUT(path)                                                                         \
  if (!std::filesystem::exists(path)) {                                                            \
    GTEST_SKIP() << "no " << (path);                                                               \
  }

#endif
