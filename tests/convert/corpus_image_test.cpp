// The image target over every pdf.js file of the shared corpus, as `quendra --to image --dpi 72
// --image-type png` runs it, each file in a child process with a time limit: no crash, hang or
// sanitizer report, and nothing left but the image folder. Files of many pages give their first
// pages only, so that the crawl stays quick. Prints how many files converted, failed with a
// status (pages that could not be written), or were refused. Skipped when the corpus is absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/ErrorReport.h"
#include "convert/ExportWord.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/CorpusCases.h"

namespace {

// Seconds one file may take under the sanitizers.
const int kFileTimeLimit = 150;
const int kPagesPerFile = 2;
const int kShards = 4;

class CorpusImageTest : public testing::TestWithParam<int> {};

TEST_P(CorpusImageTest, PdfJsFilesToPageImages) {
  const std::vector<CorpusCase> cases = corpusCases();
  if (cases.empty()) {
    GTEST_SKIP() << "no corpus under " << corpusDir();
  }
  TempDir dir;
  ::setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
  int converted = 0, failed = 0, refused = 0, files = 0;
  std::string range;
  for (int page = 1; page <= kPagesPerFile; ++page) {
    range += std::to_string(page) + ",";
  }
  for (size_t i = GetParam(); i < cases.size(); i += kShards) {
    const CorpusCase &c = cases[i];
    if (c.path.find("/pdfjs/") == std::string::npos) {
      continue;
    }
    ++files;
    const std::string out = dir.path + "/out";
    ChildResult child = runInChild(kFileTimeLimit, [&] {
      setReportSink([](ReportKind, const char *) {});
      EXP_WORD_PARAM param;
      std::memset(&param, 0, sizeof param);
      if (!setRequestPath(param.srcPath, c.path.c_str()) ||
          !setRequestPath(param.dstPath, (out + "/page.png").c_str())) {
        return std::to_string(0);
      }
      setRequestPassword(param.ownerPassword, c.owner == kNoPassword ? "" : c.owner.c_str());
      setRequestPassword(param.userPassword, c.user == kNoPassword ? "" : c.user.c_str());
      param.pageRange = range.c_str();
      param.targetFormat = kTargetImage;
      param.exportDpi = 72;
      param.imageType = kImagePng;
      Quendra_AppDelegate delegate;
      return std::to_string(delegate.DllExportWord(&param));
    });
    EXPECT_FALSE(child.timedOut) << c.path << ": took more than " << kFileTimeLimit << " s";
    EXPECT_TRUE(child.timedOut || child.succeeded)
        << c.path << " crashed or a sanitizer reported an error (status " << child.status << ")";
    if (child.succeeded) {
      const int status = std::atoi(child.output.c_str());
      converted += status == kExportOk ? 1 : 0;
      refused += status == kExportNotOpened ? 1 : 0;
      failed += status != kExportOk && status != kExportNotOpened ? 1 : 0;
      // Only the image folder (when the file opened): no output file, no temporary.
      std::error_code ec;
      for (const auto &e : std::filesystem::directory_iterator(out, ec)) {
        EXPECT_EQ(e.path().filename(), "page_image") << c.path;
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
  }
  ::unsetenv("XDG_DATA_HOME");
  std::printf("page images, pdf.js part %d of %d: %d files, %d converted, %d failed with a "
              "status, %d refused\n",
              GetParam() + 1, kShards, files, converted, failed, refused);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusImageTest, testing::Range(0, kShards));

} // namespace
