// A scripted viewing session (both modes, zooms from 10 % to 800 % and the fits, rotation, a
// scroll through every page, jumps between the ends, searches, selections and open/close
// cycles) that checks after every call that exactly the pages around the window are cached
// and that the tiles stay within the band the cache keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fonts/support/MapTestSupport.h"
#include "pdf/PdfDocument.h"
#include "viewer/support/ViewerFixtures.h"

namespace {

const int kWidth = 500, kHeight = 400;

class Session {
public:
  explicit Session(const std::string &pathA) : path(pathA), core(kWidth, kHeight) {}

  // Runs one call and checks the cache after it.
  void step(const std::string &what, const std::function<void()> &call) {
    SCOPED_TRACE(what);
    call();
    check();
  }

  void check() {
    ASSERT_EQ(core.faults, 0);
    ASSERT_EQ(core.busyDepth, 0);
    if (!core.document || core.topPage < 1) {
      EXPECT_TRUE(core.cachedPages().empty());
      return;
    }
    // The pages from the one above the upper keep band to the one below the lower band.
    const int n = core.document->pageCount();
    int pg0 = core.topPage, pg1 = core.topPage;
    if (core.continuousMode) {
      const long long half = kHeight / 2, y = core.scrollY;
      pg0 = n;
      for (int i = 2; i <= n; ++i) {
        if (core.pageTops[i - 1] > y - half) {
          pg0 = i - 1;
          break;
        }
      }
      pg1 = n;
      for (int i = core.topPage + 1; i <= n; ++i) {
        if (core.pageTops[i - 1] > y + kHeight + half) {
          pg1 = i - 1;
          break;
        }
      }
    }
    std::vector<int> expected;
    for (int p = pg0; p <= pg1; ++p) {
      expected.push_back(p);
    }
    ASSERT_EQ(core.cachedPages(), expected);
    const long long lw = std::max(1500, 2 * kWidth), lh = std::max(1500, 2 * kHeight);
    ASSERT_LE(core.tilePixels(), (2LL * kWidth + 2 * lw) * (2LL * kHeight + 2 * lh));
  }

  void run() {
    step("open", [&] { ASSERT_EQ(core.openPath(path), 0); });
    const int n = core.document->pageCount();
    for (bool continuous : {false, true}) {
      SCOPED_TRACE(continuous ? "continuous" : "single page");
      step("mode", [&] { core.setContinuous(continuous); });
      step("first page", [&] { core.showPage(1, 100, 0, true, true); });
      for (double zoom : {10.0, 25.0, 50.0, 100.0, 200.0, 400.0, 800.0, PDFCore::kZoomFitPage,
                          PDFCore::kZoomFitWidth}) {
        step("zoom " + std::to_string(zoom), [&] { core.showPage(2, zoom, 0, false, false); });
        step("scroll", [&] {
          core.scrollDownBy(30);
          core.scrollRightBy(20);
        });
      }
      step("rotation 90", [&] { core.showPage(3, 100, 90, true, false); });
      step("scroll rotated", [&] { core.scrollDownBy(50); });
      step("upright", [&] { core.showPage(1, 100, 0, true, false); });
      // Through every page.
      for (int guard = 0; guard < 4 * n && core.topPage < n; ++guard) {
        if (continuous) {
          step("scroll down", [&] { core.scrollDownBy(kHeight / 16); });
        } else {
          step("screen down", [&] { core.screenDown(); });
        }
      }
      EXPECT_EQ(core.topPage, n);
      step("to the first", [&] { core.showPage(1, 100, 0, true, true); });
      step("to the last", [&] { core.showPage(n, 100, 0, true, true); });
      step("back to the first", [&] { ASSERT_TRUE(core.historyBack()); });
      step("search", [&] { core.searchBytes("Review", true, false, false, false); });
      for (int i = 0; i < 3; ++i) {
        step("search next", [&] { core.searchBytes("Review", true, true, false, false); });
      }
      step("search backward", [&] { core.searchBytes("Review", true, true, true, false); });
      step("select", [&] { core.setSelectionBox(core.topPage, 20, 30, 300, 250); });
      step("drag", [&] { core.dragSelection(core.topPage, 600, 900); });
      step("drag back", [&] { core.dragSelection(core.topPage, 5, 5); });
      step("screen up", [&] { core.screenUp(); });
    }
    for (int i = 0; i < 20; ++i) {
      step("close", [&] { core.closeDocument(); });
      EXPECT_TRUE(core.cachedPages().empty());
      step("reopen", [&] { ASSERT_EQ(core.openPath(path), 0); });
      step("show", [&] { core.showPage(1 + i * 5 % n, 100, 0, true, false); });
    }
  }

  std::string path;
  RecordingCore core;
};

TEST(PDFCoreSessionTest, CacheStaysAroundTheWindow) {
  const std::string corpus = generatedCorpusDir();
  if (corpus.empty()) {
    GTEST_SKIP() << "no generated corpus";
  }
  ScopedUtf8Config config;
  Session session(corpus + "i1_long_text.pdf");
  session.run();
}

TEST(PDFCoreSessionTest, CacheStaysAroundTheWindowOnAFixture) {
  // The same script on twelve small pages of shapes, so that it runs without the corpus.
  std::vector<FixturePage> pages(12);
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i].width = 300;
    pages[i].height = 420;
    pages[i].content = shapesContent(300, 420, static_cast<int>(i)) +
                       textContent({"Review of the shapes"}, 30, 300);
  }
  TempDir dir;
  ScopedUtf8Config config;
  Session session(dir.write("twelve.pdf", buildFixturePdf(pages)));
  session.run();
}

} // namespace
