// The graphics pass over every page of every file of the shared corpus, in child processes (a few
// files to one, see runEachInChild) with a time limit per page, images and Type 3 glyphs drawn: no
// crash, hang or sanitizer report, and what page analysis reads is sound (every captured number
// finite, every ruling of kind 1 to 3, image regions of width x height pixels or none, paint-order
// numbers of paths and image regions together 0 to n - 1). The files are split into shards that the
// test runner runs side by side. Skipped when the corpus is absent.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "fonts/GlobalConfig.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/CorpusCases.h"
#include "splash/SplashOutputDev.h"
#include "splash/support/GraphicsPass.h"

namespace {

// Seconds (wall clock) one page may take under the sanitizers, as in the document render test:
// a hang detector on a shared machine, not a speed check. Shading-heavy pages need about a
// minute there.
const int kPageLimit = 120;

struct Outcome {
  int pages = 0;
  int records = 0;
  int rulings = 0;
  int badPage = 0; // first page whose capture is unsound, 0 when none
  char problem[120] = {0};
};

std::unique_ptr<ByteString> password(const std::string &text) {
  return std::unique_ptr<ByteString>(text == kNoPassword ? nullptr : new ByteString(text.c_str()));
}

Outcome renderFile(const CorpusCase &file, const std::string &progressPath) {
  Outcome out;
  GlobalConfig config(nullptr);
  globalConfig = &config;
  std::unique_ptr<ByteString> owner = password(file.owner), user = password(file.user);
  PdfDocument doc(new ByteString(file.path.c_str()), owner.get(), user.get());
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

constexpr int kShards = 16;

class RenderCorpusTest : public testing::TestWithParam<int> {};

TEST_P(RenderCorpusTest, EveryPageRendersAndCapturesSoundly) {
  const std::vector<CorpusCase> files = corpusCases();
  if (files.empty()) {
    GTEST_SKIP() << "no corpus under " << corpusDir();
  }
  char dirTemplate[] = "/tmp/quendra-render-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  // Each file's child notes the page it is on in a file of its own.
  const auto progressOf = [&dir](size_t i) { return dir + "/page" + std::to_string(i); };
  int pages = 0, records = 0, rulings = 0;
  std::vector<size_t> shard;
  for (size_t i = static_cast<size_t>(GetParam()); i < files.size(); i += kShards) {
    shard.push_back(i);
  }
  const std::vector<ChildResult> results = runEachInChild(
      shard.size(), crawlBatch(), kPageLimit,
      [&](size_t k) { return recordBytes(renderFile(files[shard[k]], progressOf(shard[k]))); },
      [&dir](size_t) { return dir + "/messages.txt"; });
  for (size_t k = 0; k < shard.size(); ++k) {
    const CorpusCase &file = files[shard[k]];
    const ChildResult &child = results[k];
    const std::string progressPath = progressOf(shard[k]);
    std::string page;
    std::ifstream(progressPath) >> page;
    std::remove(progressPath.c_str());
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
  std::remove((dir + "/messages.txt").c_str());
  rmdir(dir.c_str());
  RecordProperty("pages", pages);
  RecordProperty("records", records);
  RecordProperty("rulings", rulings);
}

INSTANTIATE_TEST_SUITE_P(Corpus, RenderCorpusTest, testing::Range(0, kShards));

} // namespace
