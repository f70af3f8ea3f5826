// Helpers of the Office package tests: a scratch folder, small files, and the entry names of a
// ZIP archive read from its central directory.
#ifndef QUENDRA_TESTS_WRITERS_SUPPORT_OFFICETESTSUPPORT_H
#define QUENDRA_TESTS_WRITERS_SUPPORT_OFFICETESTSUPPORT_H

#include <string>
#include <vector>

// A fresh folder under the temporary directory, removed with everything in it at the end.
class OfficeScratch {
public:
  OfficeScratch();
  ~OfficeScratch();
  OfficeScratch(const OfficeScratch &) = delete;
  OfficeScratch &operator=(const OfficeScratch &) = delete;
  const std::string &path() const { return dir; }
  std::string operator/(const std::string &name) const { return dir + "/" + name; }

private:
  std::string dir;
};

// Writes the bytes, creating the folders above the file.
bool writeTextFile(const std::string &path, const std::string &bytes);

// An executable shell script (a stand-in for a program).
std::string writeScript(const std::string &path, const std::string &body);

// Entry names of the archive in central-directory order; empty when it is no ZIP archive.
std::vector<std::string> zipEntryNames(const std::string &path);

// Entries of the folder (not recursive), empty when it cannot be read.
std::vector<std::string> folderEntries(const std::string &path);

#endif
