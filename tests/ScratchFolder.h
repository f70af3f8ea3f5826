// Scratch folders of the tests: made with mkdtemp, removed with everything in them.
#ifndef QUENDRA_TESTS_SCRATCHFOLDER_H
#define QUENDRA_TESTS_SCRATCHFOLDER_H

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A fresh folder "quendra-<tag>-XXXXXX" in `parent`; empty, with a test failure, when none
// could be made.
inline std::string makeScratchFolder(const std::string &parent, const std::string &tag) {
  std::string pattern = parent + "/quendra-" + tag + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) {
    ADD_FAILURE() << "cannot make a scratch folder in " << parent;
    return std::string();
  }
  return buffer.data();
}

inline void removeScratchFolder(const std::string &dir) {
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

#endif
