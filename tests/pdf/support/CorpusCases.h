// The files of the shared corpus with what their manifests say of them. The list is empty when
// the corpus is absent.
#ifndef QUENDRA_TESTS_PDF_SUPPORT_CORPUSCASES_H
#define QUENDRA_TESTS_PDF_SUPPORT_CORPUSCASES_H

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct CorpusCase {
  std::string path;
  std::string name;
  int pages = -1;          // -1: no page count listed
  std::string owner, user; // passwords; kNoPassword for none
  int expectedError = -1;  // -1: any outcome as long as it ends
};

extern const char *const kNoPassword;

// The corpus folder (with a trailing slash).
std::string corpusDir();
std::vector<CorpusCase> corpusCases();
void PrintTo(const CorpusCase &c, std::ostream *os);
// A test name made of the case's name.
std::string corpusCaseName(const testing::TestParamInfo<CorpusCase> &info);

#endif
