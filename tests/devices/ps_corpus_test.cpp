// Every page of the shared corpus onto the PostScript device, one child process per file with a
// time limit, the outputs written into memory and checked there (tokenizer, names of the
// level, structuring comments): no crash, hang, sanitizer report or check failure. The files
// are split into shards that the test runner runs side by side. Skipped when the corpus is
// absent. The image extraction device's crawl over the same files is
// image_extract_corpus_test.cpp.
//
// The generated documents and a few pdf.js files with embedded fonts of every kind are written
// at the six levels as a document, an EPS file and a form; the other pdf.js files as documents
// at the levels named by QUENDRA_PS_CRAWL_LEVELS (default: level 2), or at levels 1, 2 and 3
// Sep with QUENDRA_FULL_CRAWL=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "devices/PSOutputDev.h"
#include "devices/support/PsChecks.h"
#include "fonts/GlobalConfig.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/CorpusCases.h"
#include "pdf/support/PdfTestFiles.h"

namespace {

namespace fs = std::filesystem;

// Seconds (wall clock) one file may take under the sanitizers: a hang detector on a shared
// machine, not a speed check.
const int kFileLimit = 300;

// pdf.js files written at every level and mode beside the generated ones: embedded Type 1C,
// CID-keyed CFF and TrueType fonts.
const char *const kEveryLevelFiles[] = {"ArabicCIDTrueType.pdf", "cid_cff.pdf",
                                        "complex_ttf_font.pdf", "issue_cff_unsigned_bbox.pdf",
                                        "text_clip_cff_cid.pdf"};

bool everyLevel(const CorpusCase &file) {
  if (file.path.find("/generated/") != std::string::npos) return true;
  const std::string name = fs::path(file.path).filename().string();
  for (const char *f : kEveryLevelFiles)
    if (name == f) return true;
  return false;
}

bool fullCrawl() {
  const char *full = std::getenv("QUENDRA_FULL_CRAWL");
  return full && std::string(full) == "1";
}

// The levels the other files are written at: digits of kPsLevel1 ... kPsLevel3Sep.
std::vector<int> crawlLevels() {
  if (fullCrawl()) return {kPsLevel1, kPsLevel2, kPsLevel3Sep};
  std::vector<int> levels;
  const char *chosen = std::getenv("QUENDRA_PS_CRAWL_LEVELS");
  for (const char *c = chosen ? chosen : "2"; *c; ++c)
    if (*c >= '0' && *c <= '5') levels.push_back(*c - '0');
  return levels;
}

struct PsRun {
  int level;
  PsOutputMode mode;
};

std::vector<PsRun> runsFor(const CorpusCase &file) {
  std::vector<PsRun> runs;
  if (everyLevel(file)) {
    for (int level = kPsLevel1; level <= kPsLevel3Sep; ++level)
      for (PsOutputMode mode : {kPsModeDocument, kPsModeEps, kPsModeForm})
        runs.push_back({level, mode});
  } else {
    for (int level : crawlLevels())
      runs.push_back({level, kPsModeDocument});
  }
  return runs;
}

void appendTo(void *target, const char *data, int len) {
  static_cast<std::string *>(target)->append(data, static_cast<size_t>(len));
}

// CPU seconds of the waited-for children so far.
double childCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::unique_ptr<ByteString> password(const std::string &text) {
  return std::unique_ptr<ByteString>(text == kNoPassword ? nullptr : new ByteString(text.c_str()));
}

// The faults of every run of one file, one line each; empty when all pass.
std::string writeFile(const CorpusCase &file, const std::vector<PsRun> &runs) {
  // The interpreter names each shading fill on standard output.
  if (!std::freopen("/dev/null", "w", stdout)) return "no /dev/null\n";
  GlobalConfig config(nullptr);
  globalConfig = &config;
  std::unique_ptr<ByteString> owner = password(file.owner), user = password(file.user);
  PdfDocument doc(new ByteString(file.path.c_str()), owner.get(), user.get());
  std::string faults;
  if (doc.ok() && doc.pageCount() > 0) {
    for (const PsRun &run : runs) {
      config.assignPsLevel(run.level);
      const int last = run.mode == kPsModeDocument ? doc.pageCount() : 1;
      std::string text;
      {
        PSOutputDev dev(appendTo, &text, doc.xref(), doc.catalog(), 1, last, run.mode);
        if (!dev.isReady()) {
          faults += "level " + std::to_string(run.level) + ": device not ready\n";
          continue;
        }
        for (int p = 1; p <= last; ++p)
          doc.renderPage(&dev, p, 72, 72, 0, true, false, false);
      }
      const std::string found = checkOutput(text, run.level, run.mode, last);
      if (!found.empty())
        faults += "level " + std::to_string(run.level) + " mode " +
                  std::to_string(static_cast<int>(run.mode)) + ": " + found;
    }
  }
  globalConfig = nullptr;
  return faults;
}

constexpr int kShards = 6;

class PSOutputDevCorpusTest : public testing::TestWithParam<int> {};

TEST_P(PSOutputDevCorpusTest, EveryPageWritesCheckedPostScript) {
  const std::vector<CorpusCase> files = corpusCases();
  if (files.empty()) {
    GTEST_SKIP() << "no corpus under " << corpusDir();
  }
  char messagesTemplate[] = "/tmp/quendra-pscorpus-XXXXXX";
  const int fd = mkstemp(messagesTemplate);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string messages = messagesTemplate;
  // QUENDRA_PS_CRAWL_ONLY: only the files whose path holds this text (for a run by hand).
  const char *only = std::getenv("QUENDRA_PS_CRAWL_ONLY");
  // QUENDRA_PS_CRAWL_TIMES=1: the CPU seconds of each file's child.
  const bool times = std::getenv("QUENDRA_PS_CRAWL_TIMES") != nullptr;
  int written = 0;
  for (size_t i = static_cast<size_t>(GetParam()); i < files.size(); i += kShards) {
    const CorpusCase &file = files[i];
    if (only && file.path.find(only) == std::string::npos) continue;
    const std::vector<PsRun> runs = runsFor(file);
    if (runs.empty()) continue;
    const double cpuBefore = childCpuSeconds();
    ChildResult child = runInChild(kFileLimit, [&] { return writeFile(file, runs); }, messages);
    if (times) std::cout << "cpu " << childCpuSeconds() - cpuBefore << " " << file.path << "\n";
    if (child.timedOut) {
      ADD_FAILURE() << file.path << " took more than " << kFileLimit << " s";
    } else if (!child.succeeded) {
      const std::string text = readFile(messages);
      ADD_FAILURE() << file.path << ": crashed or a sanitizer reported an error (status "
                    << child.status << ")\n"
                    << text.substr(0, 3000);
    } else {
      EXPECT_EQ(child.output, "") << file.path;
      ++written;
    }
  }
  fs::remove(messages);
  RecordProperty("files", written);
}

INSTANTIATE_TEST_SUITE_P(Corpus, PSOutputDevCorpusTest, testing::Range(0, kShards));

} // namespace
