// The plain-text conversion over every file of the shared corpus, and the Word conversion over
// every pdf.js file, each file in a child process with a time limit: no crash, hang or
// sanitizer report. The Word run's child also writes its model as both workbooks, a
// presentation and a web site, and the packages pass tools/check_ooxml.py. Files of many pages convert their first pages only, so that the crawl stays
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
#include "model/KvPdf.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/CorpusCases.h"
#include "pdf/support/PdfTestFiles.h"
#include "writers/HtmlWriter.h"
#include "writers/PptxWriter.h"
#include "writers/XlsxWriter.h"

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
  int writersRun = 0;    // the other writers run on the Word model
  int writersFailed = 0; // of them, those that returned false
};

// Writes the finished model also as the other targets: the packages "<stem>-table.xlsx",
// "<stem>-page.xlsx" and "<stem>.pptx", and a site that is removed again.
class AllWritersDelegate : public Quendra_AppDelegate {
public:
  explicit AllWritersDelegate(std::string stemA) : stem(std::move(stemA)) {}
  void modelComplete(const KvPdf &model) override {
    const bool results[] = {writeXlsxByTable(model, stem + "-table.xlsx"),
                            writeXlsxByPage(model, stem + "-page.xlsx"),
                            writePptx(model, stem + ".pptx"), writeSite(model)};
    for (bool ok : results) {
      ++writersRun;
      writersFailed += ok ? 0 : 1;
    }
  }
  int writersRun = 0, writersFailed = 0;

private:
  bool writeSite(const KvPdf &model) {
    std::string site;
    const bool ok = writeHtml(model, stem + ".html", &site);
    std::error_code ec;
    if (!site.empty()) {
      std::filesystem::remove_all(site, ec);
    }
    return ok;
  }
  std::string stem;
};

int convert(const CorpusCase &c, const std::string &output, int target, int pages,
            Quendra_AppDelegate &delegate) {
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
  return delegate.DllExportWord(&param);
}

class CorpusConvertTest : public testing::TestWithParam<int> {
protected:
  // tools/check_ooxml.py accepts every workbook and presentation in the folder (one run per
  // kind).
  static void checkPackages(const std::string &folder) {
    std::vector<std::string> books, decks;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(folder, ec)) {
      const std::string path = e.path().string();
      (e.path().extension() == ".xlsx" ? books : decks).push_back(path);
    }
    for (auto &[kind, list] : {std::make_pair("--xlsx", &books), std::make_pair("--pptx", &decks)}) {
      if (list->empty()) {
        continue;
      }
      std::vector<std::string> argv = {"/usr/bin/python3",
                                       std::string(QUENDRA_SOURCE_DIR) + "/tools/check_ooxml.py",
                                       kind};
      argv.insert(argv.end(), list->begin(), list->end());
      std::string text;
      EXPECT_EQ(runProgram(argv, &text, 600), 0) << text.substr(0, 4000);
    }
  }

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
    // The packages of the Word run, checked together after the crawl.
    const std::string packages = dir.path + "/packages/";
    std::filesystem::create_directories(packages);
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
            if (!word) {
              Quendra_AppDelegate delegate;
              return recordBytes(Outcome{convert(c, output, target, pages, delegate)});
            }
            AllWritersDelegate delegate(packages + std::to_string(i));
            const int status = convert(c, output, target, pages, delegate);
            return recordBytes(Outcome{status, delegate.writersRun, delegate.writersFailed});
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
      if (word && outcome.status == kExportOk) {
        EXPECT_EQ(outcome.writersRun, 4) << c.path;
        EXPECT_EQ(outcome.writersFailed, 0) << c.path;
      }
      if (outcome.status == kExportOk) {
        EXPECT_EQ(stderrLines, 0) << c.path << " converted but wrote to standard error:\n"
                                  << stderrText.substr(0, 2000);
      }
    }
    if (word) {
      checkPackages(packages);
    }
    // Every conversion removed its picture folder and the writers their work folders.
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
