// The files of the shared corpus with what their manifests say of them, and a runner that
// works on one file in a child process with a time limit (a crash or hang fails only that
// file's test). The list is empty when the corpus is absent.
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

// How a child process ended.
struct ChildOutcome {
  bool timedOut = false; // killed by its alarm
  bool exitedOk = false; // exit status 0
  int status = 0;
  bool gotResult = false; // the whole result arrived
};

// Runs body(result) in a child process whose standard error goes to /dev/null and whose
// alarm is set to `seconds` (the body may set it again, e.g. per page); the result record
// (plain bytes) is sent back through a pipe.
ChildOutcome runInChildProcess(int seconds, void (*body)(const CorpusCase &, void *),
                               const CorpusCase &c, void *result, size_t resultSize);

#endif
