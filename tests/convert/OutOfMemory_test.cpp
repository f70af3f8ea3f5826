// A failed allocation in a file's conversion, wherever it happens: the file fails with "out of
// memory", nothing is left in the output folder or the work folders, nothing leaks, and the
// next conversion gives what it gives without the failure. The allocations of the conversion
// thread are counted (operator new of this program, the memory helpers and the byte strings),
// and the n-th is made to fail, for n spread over a whole conversion of each target.
//
// This program replaces the global operator new and delete, so it holds these tests alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "convert/ExportWord.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/Memory.h"
#include "pdf/support/PdfTestFiles.h"
#include "platform/UserDefaults.h"

namespace {

// The allocation counter of the thread that arms it: the n-th allocation after arming fails
// (0: none fails, the allocations are only counted).
thread_local bool tArmed = false;
thread_local long long tCount = 0;
thread_local long long tFailAt = 0;

bool allocationFails() {
  if (!tArmed) {
    return false;
  }
  return ++tCount == tFailAt;
}

bool hookFails(std::size_t) {
  return allocationFails();
}

void *allocate(std::size_t size) {
  if (allocationFails()) {
    throw std::bad_alloc();
  }
  void *p = std::malloc(size ? size : 1);
  if (!p) {
    throw std::bad_alloc();
  }
  return p;
}

// Not counted: a caller of the nothrow form (std::stable_sort's buffer) does without the
// memory when it fails, which is no failure of the file.
void *allocateNoThrow(std::size_t size) noexcept {
  return std::malloc(size ? size : 1);
}

// Counts (and fails) the allocations of the calling thread while it lives.
class Armed {
public:
  explicit Armed(long long failAt) {
    tCount = 0;
    tFailAt = failAt;
    tArmed = true;
    setMemFailureHook(hookFails);
  }
  ~Armed() {
    tArmed = false;
    setMemFailureHook(nullptr);
  }
  Armed(const Armed &) = delete;
  Armed &operator=(const Armed &) = delete;
  long long count() const { return tCount; }
};

// The leaks found since the last check: 0 without LeakSanitizer.
int leaksNow() {
#if defined(__SANITIZE_ADDRESS__)
  return __lsan_do_recoverable_leak_check();
#else
  return 0;
#endif
}

// Every path below a folder, relative to it.
std::set<std::string> treeOf(const std::string &folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    names.insert(std::filesystem::relative(it->path(), folder, ec).string());
  }
  return names;
}

// The work folders under the support folder: everything but the log.
std::set<std::string> workEntries(const std::string &data) {
  std::set<std::string> names;
  for (const std::string &name : treeOf(data)) {
    if (name.find("/log") == std::string::npos && name.find('/') != std::string::npos) {
      names.insert(name);
    }
  }
  return names;
}

struct Target {
  const char *label;
  int format, excelMode, imageType;
  const char *output; // the output name asked for
};

const Target kTargets[] = {
    {"text", kTargetText, 0, 0, "mixed.txt"},
    {"word", kTargetWord, 0, 0, "mixed.doc"},
    {"excel tables", kTargetExcel, kExcelSheetPerTable, 0, "mixed.xlsx"},
    {"excel pages", kTargetExcel, kExcelSheetPerPage, 0, "mixed.xlsx"},
    {"ppt", kTargetPowerPoint, 0, 0, "mixed.pptx"},
    {"html", kTargetHtml, 0, 0, "mixed.html"},
    {"png", kTargetImage, 0, kImagePng, "mixed.png"},
    {"jpeg", kTargetImage, 0, kImageJpeg, "mixed.jpeg"},
    {"tiff", kTargetImage, 0, kImageTiff, "mixed.tiff"},
};

// The allocations to fail in a conversion of `total` allocations: the first ones one by one,
// then `spread` more at even steps. QUENDRA_OOM_SPREAD sets the spread (a large value tries
// nearly every allocation, for a search by hand); QUENDRA_OOM_AT tries that one allocation
// alone, and QUENDRA_OOM_TARGET one target alone (its label).
std::vector<long long> failurePoints(long long total, long long spread = 10) {
  if (const char *at = std::getenv("QUENDRA_OOM_AT")) {
    std::fprintf(stderr, "%lld allocations\n", total);
    return {std::atoll(at)};
  }
  if (const char *text = std::getenv("QUENDRA_OOM_SPREAD")) {
    spread = std::max(1LL, std::atoll(text));
  }
  std::vector<long long> points;
  for (long long n = 1; n <= std::min(total, 3LL); ++n) {
    points.push_back(n);
  }
  for (long long i = 1; i <= spread; ++i) {
    const long long n = 3 + (total - 3) * i / (spread + 1);
    if (n > points.back() && n <= total) {
      points.push_back(n);
    }
  }
  return points;
}

class OutOfMemoryTest : public testing::Test {
protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(out);
    setCancelRequested(false);
  }
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

  // Converts the source to the target into out/, failing the failAt-th allocation (0: none);
  // the status, with the allocations counted in *count.
  int convert(Quendra_AppDelegate &delegate, const std::string &source, const Target &target,
              long long failAt, long long *count = nullptr) {
    EXP_WORD_PARAM param;
    std::memset(&param, 0, sizeof param);
    EXPECT_TRUE(setRequestPath(param.srcPath, source.c_str()));
    EXPECT_TRUE(setRequestPath(param.dstPath, (out + "/" + target.output).c_str()));
    param.targetFormat = target.format;
    param.excelMode = target.excelMode;
    param.imageType = target.imageType;
    param.exportDpi = 36;
    param.pageRange = "";
    int status;
    {
      Armed armed(failAt);
      status = delegate.DllExportWord(&param);
      if (count) {
        *count = armed.count();
      }
    }
    return status;
  }

  // Removes what a conversion published in out/.
  void clearOutputs() {
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(out, ec)) {
      std::filesystem::remove_all(e.path(), ec);
    }
  }

  // Converts the source to the target failing each allocation of failurePoints in turn.
  void failEachPoint(const std::string &source, const Target &target, long long spread = 10) {
    Quendra_AppDelegate delegate;
    // The first run loads what a process loads once (libraries, tables); the second is counted.
    ASSERT_EQ(convert(delegate, source, target, 0), kExportOk);
    clearOutputs();
    long long total = 0;
    ASSERT_EQ(convert(delegate, source, target, 0, &total), kExportOk);
    clearOutputs();
    ASSERT_EQ(convert(delegate, twoPages, target, 0), kExportOk);
    const std::set<std::string> nextConverted = treeOf(out);
    ASSERT_FALSE(nextConverted.empty());
    clearOutputs();
    leaksNow();
    for (long long n : failurePoints(total, spread)) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
      // No failure is worked around or taken for success: the file fails, with nothing left.
      EXPECT_EQ(convert(delegate, source, target, n), kExportOutOfMemory);
      EXPECT_EQ(delegate.failureReason(), kOutOfMemoryCause);
      EXPECT_EQ(delegate.publishedPath(), "");
      EXPECT_EQ(treeOf(out), std::set<std::string>()) << "the output folder is not empty";
      EXPECT_EQ(workEntries(data), std::set<std::string>()) << "a work folder is left";
      EXPECT_EQ(leaksNow(), 0) << "the failed conversion leaked";
      // The same delegate converts the next file of a list whole.
      ASSERT_EQ(convert(delegate, twoPages, target, 0), kExportOk);
      EXPECT_EQ(treeOf(out), nextConverted);
      clearOutputs();
    }
  }

  TempDir dir;
  std::string data = dir.path + "/data";
  std::string out = dir.path + "/out";
  const std::string mixed = std::string(QUENDRA_TEST_DATA) + "/memory/mixed.pdf";
  const std::string twoPages = std::string(QUENDRA_TEST_DATA) + "/memory/twopages.pdf";
};

TEST_F(OutOfMemoryTest, EveryTargetFailsTheFileAndLeavesNothing) {
  const char *only = std::getenv("QUENDRA_OOM_TARGET");
  for (const Target &target : kTargets) {
    if (only && target.label != std::string(only)) {
      continue;
    }
    SCOPED_TRACE(target.label);
    failEachPoint(mixed, target);
  }
}

// Small fills sharing tiling patterns (upright, turned, and filling their cells with another),
// whose tiles and stamps are drawn into pixmaps of their own: a failure while one is drawn
// fails the file as any other, the page's raster and pixmap put back and nothing leaked.
TEST_F(OutOfMemoryTest, TilingFillsFailTheFileAndLeaveNothing) {
  const std::string tiling = std::string(QUENDRA_TEST_DATA) + "/tiling/shared_small_fills.pdf";
  for (const Target &target : kTargets) {
    if (target.label == std::string("png") || target.label == std::string("word")) {
      SCOPED_TRACE(target.label);
      failEachPoint(tiling, target, 20);
    }
  }
}

} // namespace

// Every allocation of the program goes through the counter.
void *operator new(std::size_t size) {
  return allocate(size);
}
void *operator new[](std::size_t size) {
  return allocate(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return allocateNoThrow(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return allocateNoThrow(size);
}
void operator delete(void *p) noexcept {
  std::free(p);
}
void operator delete[](void *p) noexcept {
  std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
  std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept {
  std::free(p);
}
