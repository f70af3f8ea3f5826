// Helpers of the Word-output tests: hashing, files, scratch folders and outside programs.
#ifndef QUENDRA_TESTS_WRITERS_RTFTESTSUPPORT_H
#define QUENDRA_TESTS_WRITERS_RTFTESTSUPPORT_H

#include <string>
#include <vector>

#include "pdf/support/ChildProcess.h" // runProgram
#include "platform/FileOps.h"           // fileExists

// SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::string &bytes);

// The whole file, or an empty string when it cannot be read.
std::string readWholeFile(const std::string &path);
bool writeWholeFile(const std::string &path, const std::string &bytes);

// A fresh folder under the temporary directory, removed with everything in it on destruction.
class ScratchDir {
public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  // Names of the entries of the folder, sorted.
  std::vector<std::string> entries() const;

private:
  std::string path_;
};

// Finds a program on PATH; empty when absent.
std::string findProgram(const std::string &name);


#endif
