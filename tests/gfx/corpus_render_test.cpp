// Renders every page of every file of the shared corpus, in child processes (a few files to one,
// see corpusCaseInChild) with a time limit per page: once onto the recording device (character
// calls, Type 3 procedures, graphics capture on, links collected) and once onto a device that
// ignores everything (whole strings, no Type 3 procedures, the media box with a crop). Skipped when
// the corpus is absent.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "fonts/GlobalConfig.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/OutputDev.h"
#include "gfx/support/InterpreterFixture.h"
#include "gfx/support/RecordingOutputDev.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/CorpusCases.h"

namespace {

// Seconds one file may take under the sanitizers: a hang detector. A page of thousands of
// shadings needs about a minute there (every "sh" reads its shading and functions again).
const int kPageTimeLimit = 180;

// Answers every question in the cheapest way and keeps every base behaviour.
class IgnoringDev : public OutputDev {
public:
  bool isTopDown() override { return false; }
  bool wantsCharCalls() override { return false; }
  bool wantsType3Procs() override { return false; }
};

// The recording device with one model page per rendered page, as the text device has.
class ModelRecordingDev : public RecordingOutputDev {
public:
  void openPage(int pageNumber, GfxGraphicsState *state) override {
    log.clear();
    RecordingOutputDev::openPage(pageNumber, state);
    contentModel.pages.push_back(new KvPdfPage());
  }
  // A shading is decomposed into hundreds of pieces: logging each one would spend the page's
  // time limit on text, so pieces painted inside a shading are not logged.
  void onFillColorChanged(GfxGraphicsState *state) override {
    if (!state->inShading) {
      RecordingOutputDev::onFillColorChanged(state);
    }
  }
  void fillPath(GfxGraphicsState *state) override {
    if (!state->inShading) {
      RecordingOutputDev::fillPath(state);
    }
  }
  void fillPathCapture(GfxGraphicsState *state, PathCaptureRecord *record) override {
    if (!state->inShading) {
      RecordingOutputDev::fillPathCapture(state, record);
    }
  }
  void fillPathEvenOddCapture(GfxGraphicsState *state, PathCaptureRecord *record) override {
    if (!state->inShading) {
      RecordingOutputDev::fillPathEvenOddCapture(state, record);
    }
  }
};

struct RenderResult {
  int opened = 0;
  int pageCount = 0;
  int pagesRendered = 0;
};

RenderResult renderAll(const CorpusCase &c) {
  RenderResult result;
  RenderResult *r = &result;
  CaptureConfig config;
  ByteString *owner = c.owner == kNoPassword ? nullptr : new ByteString(c.owner.c_str());
  ByteString *user = c.user == kNoPassword ? nullptr : new ByteString(c.user.c_str());
  {
    PdfDocument doc(new ByteString(c.path.c_str()), owner, user);
    r->opened = doc.ok();
    r->pageCount = doc.pageCount();
    ModelRecordingDev recording;
    recording.type3Procs = true;
    recording.captureGraphics = 1;
    IgnoringDev ignoring;
    for (int n = 1; n <= doc.pageCount(); ++n) {
      alarm(kPageTimeLimit);
      doc.renderPage(&recording, n, 72, 72, 0, false, true, true);
      doc.renderPage(&ignoring, n, 100, 100, 0, true, true, false);
      config->pathList.clear();
      config->rulingList.clear();
      config->maskedImageList.clear();
      ++r->pagesRendered;
    }
  }
  delete owner;
  delete user;
  return result;
}

class CorpusRenderTest : public testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusRenderTest, RendersEveryPage) {
  const CorpusCase &c = GetParam();
  // The core's messages about damaged files are expected here.
  ChildResult child = corpusCaseInChild(
      c, kPageTimeLimit, [](const CorpusCase &k) { return recordBytes(renderAll(k)); });
  ASSERT_FALSE(child.timedOut) << c.path << ": a page took more than " << kPageTimeLimit << " s";
  ASSERT_TRUE(child.succeeded)
      << c.path << " crashed or a sanitizer reported an error (status " << child.status << ")";
  RenderResult r;
  ASSERT_TRUE(recordFromBytes(child.output, &r));
  EXPECT_EQ(r.pagesRendered, r.pageCount) << c.path;
  if (c.expectedError == 0) {
    EXPECT_TRUE(r.opened) << c.path;
  }
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusRenderTest);
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRenderTest, testing::ValuesIn(corpusCases()),
                         corpusCaseName);

TEST(CorpusRender, Present) {
  if (corpusCases().empty()) GTEST_SKIP() << "no corpus under " << corpusDir();
}

} // namespace
