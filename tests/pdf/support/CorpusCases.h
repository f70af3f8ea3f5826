// The files of the shared corpus with what their manifests say of them. The list is empty when
// the corpus is absent.
#ifndef QUENDRA_TESTS_PDF_SUPPORT_CORPUSCASES_H
#define QUENDRA_TESTS_PDF_SUPPORT_CORPUSCASES_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/support/ChildProcess.h"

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

// Runs work(c) in a child process with a time limit for a test of a case (a test named with
// corpusCaseName), as runEachInChild runs its pieces: with the cases of the next tests of the
// same test that this process runs (the filter and the shard), a batch at a time; the results
// of the others are kept until their tests ask for them.
ChildResult corpusCaseInChild(const CorpusCase &c, int seconds,
                              const std::function<std::string(const CorpusCase &)> &work);

#endif
