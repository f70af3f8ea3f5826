// Every file of the shared corpus in the viewer core, in child processes (a few files to one, see
// runEachInChild) with a time limit per file: opened, its first three pages shown in continuous
// mode, a word searched and a box selected, dragged and read. No crash, hang, sanitizer report or
// paint outside the window; the open answers what the manifests expect; page 1 at 50 dpi agrees
// (PSNR of 40 dB or more) with the raster device's render as the page-image export sets it up
// (pages the core renders in up to kCompareLimit seconds). The files are split into shards that the
// test runner runs side by side. Skipped when the corpus is absent.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "pdf/ByteString.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/CorpusCases.h"
#include "viewer/support/ViewerFixtures.h"

namespace {

// Seconds (wall clock) one file may take under the sanitizers: a hang detector on a shared
// machine, not a speed check.
const int kFileLimit = 120;
// Seconds the core may take for page 1 for that page to be rendered a second time, as the
// page-image export renders it, and compared: the few pages slower than this would double the
// time of a crawl that is already slowest there.
const double kCompareLimit = 2;

struct Outcome {
  int error = -1;
  int faults = 0;
  int busyDepth = 0;
  int unpainted = 0; // window pixels no paint reached
  // Page 1 at 50 dpi as the tiles hold it against the page-image export's device settings.
  double psnr = 0;
  long long compared = 0;
};

Outcome viewFile(const CorpusCase &file) {
  ScopedUtf8Config config;
  Outcome out;
  // A small window at 50 dpi: what is shown matters less than the paths taken.
  RecordingCore core(320, 240);
  core.setContinuous(true);
  const char *owner = file.owner == kNoPassword ? nullptr : file.owner.c_str();
  const char *user = file.user == kNoPassword ? nullptr : file.user.c_str();
  out.error = core.openPath(file.path, owner, user);
  if (out.error == 0) {
    const auto start = std::chrono::steady_clock::now();
    core.showPage(1, kZoomFor50Dpi, 0, true, true);
    const std::chrono::duration<double> shown = std::chrono::steady_clock::now() - start;
    if (shown.count() <= kCompareLimit) {
      out.psnr = tilesPsnr(core, 1, renderPageImage(core.document, 1, core.dpi, 0), &out.compared);
    }
    core.pageForward(1, true);
    core.pageForward(1, true);
    core.searchBytes("the", false, false, false, false);
    core.searchBytes("the", false, true, false, false);
    core.setSelectionBox(core.topPage, 10, 10, 300, 200);
    core.dragSelection(core.topPage, 400, 350);
    int page;
    double x0, y0, x1, y1;
    if (core.selectionInUserSpace(&page, &x0, &y0, &x1, &y1)) {
      delete core.textInArea(page, x0, y0, x1, y1);
    }
    core.linkActionAt(core.topPage, x0, y0);
    // The window is painted everywhere.
    for (size_t i = 0; i < core.window.pixels.size(); i += 3) {
      const unsigned char *p = &core.window.pixels[i];
      out.unpainted += p[0] == 0xfe && p[1] == 0x01 && p[2] == 0xfe;
    }
  }
  core.closeDocument();
  out.faults = core.faults;
  out.busyDepth = core.busyDepth;
  return out;
}

constexpr int kShards = 16;

class ViewerCorpusTest : public testing::TestWithParam<int> {};

TEST_P(ViewerCorpusTest, EveryFileIsViewedSafely) {
  const std::vector<CorpusCase> files = corpusCases();
  if (files.empty()) {
    GTEST_SKIP() << "no corpus under " << corpusDir();
  }
  int viewed = 0, compared = 0;
  std::vector<size_t> shard;
  for (size_t i = static_cast<size_t>(GetParam()); i < files.size(); i += kShards) {
    shard.push_back(i);
  }
  const std::vector<ChildResult> results = runEachInChild(
      shard.size(), crawlBatch(), kFileLimit,
      [&](size_t k) { return recordBytes(viewFile(files[shard[k]])); },
      [](size_t) { return std::string("/dev/null"); });
  for (size_t k = 0; k < shard.size(); ++k) {
    const CorpusCase &file = files[shard[k]];
    const ChildResult &child = results[k];
    if (child.timedOut) {
      ADD_FAILURE() << file.path << " took more than " << kFileLimit << " s";
      continue;
    }
    Outcome out;
    if (!child.succeeded || !recordFromBytes(child.output, &out)) {
      ADD_FAILURE() << file.path << ": crashed or a sanitizer reported an error (status "
                    << child.status << ")";
      continue;
    }
    if (file.expectedError >= 0) {
      EXPECT_EQ(out.error, file.expectedError) << file.path;
    }
    EXPECT_EQ(out.faults, 0) << file.path;
    EXPECT_EQ(out.busyDepth, 0) << file.path;
    EXPECT_EQ(out.unpainted, 0) << file.path;
    // The viewer shows what the page-image export draws (text and images included).
    if (out.compared > 0) {
      EXPECT_GE(out.psnr, 40) << file.path;
    }
    viewed += out.error == 0;
    compared += out.compared > 0;
  }
  RecordProperty("viewed", viewed);
  RecordProperty("compared", compared);
}

INSTANTIATE_TEST_SUITE_P(Corpus, ViewerCorpusTest, testing::Range(0, kShards));

} // namespace
