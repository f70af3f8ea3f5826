// The conversion driver on the Word target: the graphics pass and page analysis per page, the
// writer after the last page, cancel, and the picture folder of each conversion.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "convert/ExportWord.h"
#include "analysis/PageAnalysis.h"
#include "analysis/support/BusyPage.h"
#include "convert/support/ConversionFixtures.h"
#include "pdf/support/PdfTestFiles.h"
#include "platform/UserDefaults.h"
#include "fonts/support/MapTestSupport.h"

namespace {

using Step = PageAnalysisStep;

// Size of the Word document of a model without pages: the header (its style sheet names font 0
// as the East Asian font) and one empty paragraph.
constexpr std::uintmax_t kEmptyDocumentBytes = 1315;

// Records the progress; optionally asks for a cancel at the first page.
class Delegate : public Quendra_AppDelegate {
public:
  void UpDateTabView(int percent) override {
    progress.push_back(percent);
    if (cancelAtFirst) {
      setCancelRequested(true);
    }
  }
  std::vector<int> progress;
  bool cancelAtFirst = false;
};

class ExportWordDocTest : public testing::Test {
protected:
  ExportWordDocTest() {
    const char *old = std::getenv("XDG_DATA_HOME");
    hadData = old != nullptr;
    savedData = old ? old : "";
    ::setenv("XDG_DATA_HOME", (scratch.path + "/data").c_str(), 1);
    setCancelRequested(false);
    previous = setPageAnalysisObserver([this](Step step) { steps.push_back(step); });
  }
  ~ExportWordDocTest() override {
    setPageAnalysisObserver(previous);
    setCancelRequested(false);
    if (hadData) {
      ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  // Converts `pdfBytes` (written to the scratch folder) to out.doc; the driver's status.
  int convert(const std::string &pdfBytes, const std::string &range, Delegate &delegate) {
    const std::string source = scratch.write("in.pdf", pdfBytes);
    EXP_WORD_PARAM param;
    std::memset(&param, 0, sizeof param);
    EXPECT_TRUE(setRequestPath(param.srcPath, source.c_str()));
    EXPECT_TRUE(setRequestPath(param.dstPath, output().c_str()));
    param.pageRange = range.c_str();
    param.targetFormat = kTargetWord;
    steps.clear();
    return delegate.DllExportWord(&param);
  }

  std::string output() const { return scratch.path + "/out/out.doc"; }

  // Entries left in the support folder's picture area.
  std::vector<std::string> pictureFolders() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(scratch.path + "/data/Quendra", ec)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  TempDir scratch;
  bool hadData = false;
  std::string savedData;
  std::vector<Step> steps;
  PageAnalysisObserver previous;
};

TEST_F(ExportWordDocTest, RangeBeyondThePagesWritesTheEmptyDocument) {
  Delegate delegate;
  EXPECT_EQ(convert(threePagePdf(), "9,", delegate), kExportOk);
  EXPECT_TRUE(delegate.progress.empty());
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(std::filesystem::file_size(output()), kEmptyDocumentBytes);
  EXPECT_TRUE(pictureFolders().empty());
}

TEST_F(ExportWordDocTest, CancelLeavesNoDocumentAndNoPictureFolder) {
  Delegate delegate;
  delegate.cancelAtFirst = true;
  EXPECT_EQ(convert(busyPagePdf(3, 2), "", delegate), kExportOk);
  EXPECT_EQ(delegate.progress, std::vector<int>({90}));
  EXPECT_FALSE(steps.empty()); // the page was analysed before the cancel was seen
  EXPECT_FALSE(std::filesystem::exists(output()));
  EXPECT_EQ(delegate.publishedPath(), "");
  EXPECT_TRUE(pictureFolders().empty());
}

// Text paints nothing on the raster device: of the analysis of the text document's pages only
// the links run, and the document holds only the writer's bytes.
TEST_F(ExportWordDocTest, PagesThatPaintNothingOnlyTakeTheirLinks) {
  Delegate delegate;
  EXPECT_EQ(convert(threePagePdf(), "", delegate), kExportOk);
  EXPECT_EQ(steps, (std::vector<Step>{Step::kUriLinks, Step::kClearGraphics, Step::kUriLinks,
                                       Step::kClearGraphics, Step::kUriLinks,
                                       Step::kClearGraphics}));
  EXPECT_EQ(delegate.progress, std::vector<int>({30, 60, 90}));
  const std::string doc = readFile(output());
  EXPECT_EQ(doc.rfind("{\\rtf1\\ansi\\ansicpg936", 0), 0u);
  ASSERT_FALSE(doc.empty());
  EXPECT_EQ(doc.back(), '}');
  // The composer writes one run per word: the words of the three lines in order.
  std::size_t at = 0;
  for (const char *line : kPageLines) {
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      at = doc.find("{" + word + " }", at);
      ASSERT_NE(at, std::string::npos) << word;
    }
  }
  EXPECT_EQ(std::count(doc.begin(), doc.end(), '\0'), 0);
  EXPECT_TRUE(pictureFolders().empty());
}

TEST_F(ExportWordDocTest, BusyPageSkipsPathProcessingOnlyPastBothLimits) {
  struct Case {
    int images;
    Step first;
  } cases[] = {{101, Step::kFillsAndMasks}, {100, Step::kProcessPaths}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.images) + " images");
    Delegate delegate;
    EXPECT_EQ(convert(busyPagePdf(1001, c.images), "", delegate), kExportOk);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), c.first);
    EXPECT_EQ(steps.back(), Step::kClearGraphics);
    EXPECT_GT(std::filesystem::file_size(output()), kEmptyDocumentBytes);
  }
}

// Two conversions at once each have their own picture folder: neither removes the other's
// pictures, so both documents equal the document of a conversion alone.
TEST_F(ExportWordDocTest, ConcurrentConversionsGiveTheSameDocument) {
  const std::string source =
      std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/i2_mixed_30_pages.pdf";
  if (!std::filesystem::exists(source)) {
    GTEST_SKIP() << "no " << source;
  }
  auto convertFile = [&](const std::string &target) {
    EXP_WORD_PARAM param;
    std::memset(&param, 0, sizeof param);
    setRequestPath(param.srcPath, source.c_str());
    setRequestPath(param.dstPath, target.c_str());
    param.pageRange = "";
    param.targetFormat = kTargetWord;
    Quendra_AppDelegate delegate;
    return delegate.DllExportWord(&param);
  };
  std::vector<pid_t> children;
  for (const char *name : {"a.doc", "b.doc"}) {
    const std::string target = scratch.path + "/" + name;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::_exit(convertFile(target) == kExportOk ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(convertFile(scratch.path + "/alone.doc"), kExportOk);
  const std::string alone = readFile(scratch.path + "/alone.doc");
  EXPECT_GT(alone.size(), kEmptyDocumentBytes);
  EXPECT_NE(alone.find("\\pngblip"), std::string::npos) << "no picture in the document";
  EXPECT_TRUE(readFile(scratch.path + "/a.doc") == alone);
  EXPECT_TRUE(readFile(scratch.path + "/b.doc") == alone);
  EXPECT_TRUE(pictureFolders().empty());
}

} // namespace
