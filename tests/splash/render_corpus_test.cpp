// The graphics pass over every page of every file of the shared corpus, one child process per
// file and a time limit per page: no crash, hang or sanitizer report, and what page analysis
// reads is sound (every captured number finite, every ruling of kind 1 to 3, paint-order
// numbers 0 to n - 1). The files are split into shards that the test runner runs side by side.
// Skipped when the corpus is absent.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "pdf/ByteString.h"
#include "pdf/GlobalConfig.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/ChildProcess.h"
#include "splash/SplashOutputDev.h"
#include "splash/support/GraphicsPass.h"

namespace {

const std::string kCorpus = QUENDRA_SHARED_DIR "/corpus/";
// Seconds one page may take under the sanitizers.
const int kPageLimit = 30;

struct CorpusFile {
  std::string path;
  std::string password; // empty: none
};

std::vector<std::string> splitTabs(const std::string &line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream s(line);
  while (std::getline(s, field, '\t')) {
    out.push_back(field);
  }
  return out;
}

std::vector<CorpusFile> corpusFiles() {
  std::vector<CorpusFile> files;
  std::string line;
  // file size pages kind features version qpdf_rc password
  std::ifstream manifest(kCorpus + "pdfjs/MANIFEST.tsv");
  std::getline(manifest, line);
  while (std::getline(manifest, line)) {
    std::vector<std::string> f = splitTabs(line);
    if (!f.empty() && !f[0].empty()) {
      files.push_back({kCorpus + "pdfjs/" + f[0], f.size() >= 8 ? f[7] : ""});
    }
  }
  // file kind pages bytes passwords expected_error description; passwords as "user=... owner=..."
  std::ifstream index(kCorpus + "generated/INDEX.tsv");
  std::getline(index, line);
  while (std::getline(index, line)) {
    std::vector<std::string> f = splitTabs(line);
    if (f.empty() || f[0].empty()) {
      continue;
    }
    std::string password;
    if (f.size() >= 5 && f[4].compare(0, 5, "user=") == 0) {
      password = f[4].substr(5, f[4].find(' ') - 5);
    }
    files.push_back({kCorpus + "generated/" + f[0], password});
  }
  return files;
}

struct Outcome {
  int pages = 0;
  int records = 0;
  int rulings = 0;
  int badPage = 0; // first page whose capture is unsound, 0 when none
  char problem[120] = {0};
};

Outcome renderFile(const CorpusFile &file, const std::string &progressPath) {
  Outcome out;
  GlobalConfig config(nullptr);
  globalConfig = &config;
  std::unique_ptr<ByteString> pw(file.password.empty() ? nullptr
                                                       : new ByteString(file.password.c_str()));
  PdfDocument doc(new ByteString(file.path.c_str()), pw.get(), pw.get());
  if (doc.ok()) {
    std::unique_ptr<SplashOutputDev> dev = splashtest::conversionDevice();
    dev->beginDocument(doc.xref());
    for (int n = 1; n <= doc.pageCount(); ++n) {
      std::ofstream(progressPath) << n;
      alarm(kPageLimit);
      splashtest::runGraphicsPass(&doc, dev.get(), n);
      ++out.pages;
      out.records += static_cast<int>(config.pathList.size());
      out.rulings += static_cast<int>(config.rulingList.size());
      const std::string problem = splashtest::captureProblem();
      if (!problem.empty() && out.badPage == 0) {
        out.badPage = n;
        problem.copy(out.problem, sizeof(out.problem) - 1);
      }
    }
  }
  globalConfig = nullptr;
  return out;
}

constexpr int kShards = 8;

class RenderCorpusTest : public testing::TestWithParam<int> {};

TEST_P(RenderCorpusTest, EveryPageRendersAndCapturesSoundly) {
  const std::vector<CorpusFile> files = corpusFiles();
  if (files.empty()) {
    GTEST_SKIP() << "no corpus under " << kCorpus;
  }
  char dirTemplate[] = "/tmp/quendra-render-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string progressPath = dir + "/page";
  int pages = 0, records = 0, rulings = 0;
  for (size_t i = static_cast<size_t>(GetParam()); i < files.size(); i += kShards) {
    const CorpusFile &file = files[i];
    std::remove(progressPath.c_str());
    ChildResult child = runInChild(
        kPageLimit, [&] { return recordBytes(renderFile(file, progressPath)); },
        dir + "/messages.txt");
    std::string page;
    std::ifstream(progressPath) >> page;
    if (child.timedOut) {
      ADD_FAILURE() << file.path << " page " << page << " took more than " << kPageLimit << " s";
      continue;
    }
    Outcome out;
    if (!child.succeeded || !recordFromBytes(child.output, &out)) {
      ADD_FAILURE() << file.path << " page " << page
                    << ": crashed or a sanitizer reported an error (status " << child.status
                    << ")";
      continue;
    }
    EXPECT_EQ(out.badPage, 0) << file.path << " page " << out.badPage << ": " << out.problem;
    pages += out.pages;
    records += out.records;
    rulings += out.rulings;
  }
  std::remove(progressPath.c_str());
  std::remove((dir + "/messages.txt").c_str());
  rmdir(dir.c_str());
  RecordProperty("pages", pages);
  RecordProperty("records", records);
  RecordProperty("rulings", rulings);
}

INSTANTIATE_TEST_SUITE_P(Corpus, RenderCorpusTest, testing::Range(0, kShards));

} // namespace
