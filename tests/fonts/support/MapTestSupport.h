// Helpers of the character-map tests: temporary folders, a configuration made current for
// one test, and cidToUnicode files made from the shared CMap resources.
#ifndef QUENDRA_TESTS_FONTS_MAPTESTSUPPORT_H
#define QUENDRA_TESTS_FONTS_MAPTESTSUPPORT_H

#include <map>
#include <string>

class GlobalConfig;

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  // Writes a file (making its folders) and returns its path.
  std::string write(const std::string &name, const std::string &content) const;
  std::string path;
};

// Builds a configuration from `configText` and makes it the current one until destroyed.
class ScopedConfig {
public:
  ScopedConfig(const TempDir &dir, const std::string &configText);
  ~ScopedConfig();
  ScopedConfig(const ScopedConfig &) = delete;
  ScopedConfig &operator=(const ScopedConfig &) = delete;
  GlobalConfig *config;
};

// Folder of the shared copy of Adobe's CMap resources, or "" when it is absent.
std::string cmapResourcesDir();

// One column of a cid2code.txt table: code (hexadecimal text as written, without a 'v' mark)
// -> CID, for codes that appear for exactly one CID.
std::map<unsigned int, unsigned int> cid2codeColumn(const std::string &cid2codePath,
                                                    const std::string &column);

// Writes a cidToUnicode file (line n = Unicode value of CID n - 1, "0" when none) from the
// first Unicode value of each row of a cid2code.txt table: the "Uni*-UCS2" column, or the
// "Uni*-UTF32" column where that has none. Returns the number of lines, 0 on failure.
int writeCidToUnicodeFile(const std::string &cid2codePath, const std::string &outPath);

#endif
