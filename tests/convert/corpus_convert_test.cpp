// The plain-text conversion over every file of the shared corpus, and the Word conversion over
// every pdf.js file, each file in a child process with a time limit: no crash, hang or
// sanitizer report. Files of many pages convert their first pages only, so that the crawl stays
// quick. A file that converts writes nothing to standard error while the library's reports go
// to a sink (as the command line counts them by default). Prints how many files converted,
// failed with a status, or were refused. Skipped when the corpus is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/ErrorReport.h"
#include "convert/ExportWord.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/CorpusCases.h"
#include "pdf/support/PdfTestFiles.h"

namespace {

// Seconds one file may take under the sanitizers.
const int kFileTimeLimit = 90;
// Pages converted per file: text, and Word (graphics pass and page analysis as well).
const int kPagesPerFile = 8;
const int kWordPagesPerFile = 4;
// The corpus is crawled in this many tests, which ctest runs side by side.
const int kShards = 4;

struct Outcome {
  int status = 0;
};

int convert(const CorpusCase &c, const std::string &output, int target, int pages) {
  EXP_WORD_PARAM param;
  std::memset(&param, 0, sizeof param);
  if (!setRequestPath(param.srcPath, c.path.c_str()) ||
      !setRequestPath(param.dstPath, output.c_str())) {
    return 0;
  }
  setRequestPassword(param.ownerPassword, c.owner == kNoPassword ? "" : c.owner.c_str());
  setRequestPassword(param.userPassword, c.user == kNoPassword ? "" : c.user.c_str());
  std::string range;
  for (int page = 1; page <= pages; ++page) {
    range += std::to_string(page) + ",";
  }
  param.pageRange = range.c_str();
  param.targetFormat = target;
  Quendra_AppDelegate delegate;
  return delegate.DllExportWord(&param);
}

class CorpusConvertTest : public testing::TestWithParam<int> {
protected:
  // Converts this shard's files (the pdf.js files only, for Word) to the target.
  void crawl(int target) {
    const std::vector<CorpusCase> cases = corpusCases();
    if (cases.empty()) {
      GTEST_SKIP() << "no corpus under " << corpusDir();
    }
    const bool word = target == kTargetWord;
    TempDir dir;
    ::setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
    int converted = 0, failed = 0, refused = 0, files = 0;
    for (size_t i = GetParam(); i < cases.size(); i += kShards) {
      const CorpusCase &c = cases[i];
      if (word && c.path.find("/pdfjs/") == std::string::npos) {
        continue;
      }
      const std::string output = dir.path + (word ? "/out.doc" : "/out.txt");
      const int pages = word ? kWordPagesPerFile : kPagesPerFile;
      ++files;
      // The library's reports go to the sink the command line installs by default, which
      // counts them: nothing may reach standard error then, unless the file fails.
      const std::string stderrPath = dir.path + "/stderr.txt";
      ChildResult child = runInChild(
          kFileTimeLimit,
          [&] {
            setReportSink([](ReportKind, const char *) {});
            return recordBytes(Outcome{convert(c, output, target, pages)});
          },
          stderrPath);
      std::remove(output.c_str());
      const std::string stderrText = readFile(stderrPath);
      const long stderrLines = std::count(stderrText.begin(), stderrText.end(), '\n');
      EXPECT_FALSE(child.timedOut) << c.path << ": took more than " << kFileTimeLimit << " s";
      EXPECT_TRUE(child.timedOut || child.succeeded)
          << c.path << " crashed or a sanitizer reported an error (status " << child.status
          << ")";
      Outcome outcome;
      if (!child.succeeded || !recordFromBytes(child.output, &outcome)) {
        continue;
      }
      if (outcome.status == kExportOk) {
        ++converted;
      } else if (outcome.status == kExportNotOpened) {
        ++refused;
      } else {
        ++failed;
      }
      if (c.expectedError == kDocOk) {
        EXPECT_EQ(outcome.status, kExportOk) << c.path;
      }
      if (outcome.status == kExportOk) {
        EXPECT_EQ(stderrLines, 0) << c.path << " converted but wrote to standard error:\n"
                                  << stderrText.substr(0, 2000);
      }
    }
    // Every conversion removed its picture folder.
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path + "/data/Quendra", ec) || ec);
    ::unsetenv("XDG_DATA_HOME");
    std::printf("%s conversion, corpus part %d of %d: %d files, %d converted, %d failed with a "
                "status, %d refused\n",
                word ? "Word" : "text", GetParam() + 1, kShards, files, converted, failed,
                refused);
  }
};

TEST_P(CorpusConvertTest, ConvertsToText) { crawl(kTargetText); }

TEST_P(CorpusConvertTest, ConvertsPdfJsFilesToWord) { crawl(kTargetWord); }

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusConvertTest, testing::Range(0, kShards));

} // namespace
