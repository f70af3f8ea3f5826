// The conversion driver on the Excel, PowerPoint and HTML targets: the writer each mode picks,
// an empty selection, a failing writer, a cancel, and two processes writing one package.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/ErrorReport.h"
#include "convert/ExportWord.h"
#include "convert/support/ConversionFixtures.h"
#include "fonts/support/MapTestSupport.h"
#include "model/KvPdf.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/PdfTestFiles.h"
#include "platform/UserDefaults.h"

namespace {

constexpr int kChildSeconds = 300;

// The member names of a zip archive, sorted, as Python's zipfile reads them.
std::vector<std::string> zipMembers(const std::string &archive) {
  std::string text;
  if (runProgram({"/usr/bin/python3", "-c",
                  "import sys, zipfile\n"
                  "print('\\n'.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))",
                  archive},
                 &text, kChildSeconds) != 0) {
    return {};
  }
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) {
      names.push_back(text.substr(start, end - start));
    }
    start = end + 1;
  }
  return names;
}

// Every member of a zip archive with its bytes, one text (to compare two packages).
std::string zipContents(const std::string &archive) {
  std::string text;
  runProgram({"/usr/bin/python3", "-c",
              "import sys, zipfile\n"
              "z = zipfile.ZipFile(sys.argv[1])\n"
              "for n in sorted(z.namelist()):\n"
              "    sys.stdout.write(n + '\\n' + z.read(n).hex() + '\\n')",
              archive},
             &text, kChildSeconds);
  return text;
}

std::size_t countOf(const std::vector<std::string> &names, const std::string &prefix) {
  return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), [&](const auto &n) {
    return n.rfind(prefix, 0) == 0 && n.find('/', prefix.size()) == std::string::npos;
  }));
}

std::string member(const std::string &archive, const std::string &name) {
  std::string text;
  runProgram({"/usr/bin/python3", "-c",
              "import sys, zipfile\n"
              "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())",
              archive, name},
             &text, kChildSeconds);
  return text;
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

// One page with a 2 × 2 table whose cells are stroked rectangles, a word in each.
std::string ruledTablePdf() {
  std::string content = "0.5 w\n";
  const char *words[2][2] = {{"North", "South"}, {"East", "West"}};
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 2; ++col) {
      const int x = 100 + col * 150;
      const int y = 600 - row * 40;
      content += std::to_string(x) + " " + std::to_string(y) + " 150 40 re S\n";
      content += "BT /F1 12 Tf " + std::to_string(x + 10) + " " + std::to_string(y + 14) +
                 " Td (" + words[row][col] + ") Tj ET\n";
    }
  }
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
               "<< /F1 5 0 R >> >> /Contents 4 0 R >>";
  objects[4] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "endstream";
  objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  return buildClassicPdf(objects);
}

// Collects the reports of the library while it is installed.
std::mutex reportsMutex;
std::vector<std::string> reports;
void collect(ReportKind, const char *text) {
  std::lock_guard<std::mutex> lock(reportsMutex);
  reports.push_back(text);
}

// The targets written after the last page, with the output name of each.
const struct {
  int target, mode;
  const char *name;
} kWriterTargets[] = {{kTargetExcel, kExcelSheetPerTable, "doc.xlsx"},
                      {kTargetExcel, kExcelSheetPerPage, "doc.xlsx"},
                      {kTargetPowerPoint, 0, "doc.pptx"},
                      {kTargetHtml, 0, "doc.html"}};

class CancellingDelegate : public Quendra_AppDelegate {
public:
  void UpDateTabView(int) override {
    if (cancelAtFirst) {
      setCancelRequested(true);
    }
  }
  bool cancelAtFirst = false;
};

// Asks for the cancel once the last page is done, while the writer of the target runs.
class CancelInWriterDelegate : public Quendra_AppDelegate {
public:
  void modelComplete(const KvPdf &) override { setCancelRequested(true); }
};

// Counts what the graphics pass and the analysis add to the finished model: pictures, shapes
// and tables.
class ModelCountingDelegate : public Quendra_AppDelegate {
public:
  void modelComplete(const KvPdf &model) override {
    pages = model.pages.size();
    graphics = 0;
    for (const KvPdfPage *page : model.pages) {
      graphics += page->images.size() + page->shapes.size() + page->tables.size();
    }
  }
  std::size_t pages = 0, graphics = 0;
};

class ExportOfficeTest : public testing::Test {
protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
    std::filesystem::create_directories(dir.path + "/data");
    std::filesystem::create_directories(dir.path + "/src");
    std::filesystem::create_directories(out);
    plain = dir.path + "/src/doc.pdf";
    writeTo(plain, threePagePdf());
    setCancelRequested(false);
    reports.clear();
  }
  void TearDown() override {
    setReportSink(nullptr);
    setCancelRequested(false);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("QUENDRA_RESOURCE_DIR");
  }

  static void writeTo(const std::string &path, const std::string &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  // Converts `source` into out/<name>; the status.
  int convert(Quendra_AppDelegate &delegate, const std::string &source, const std::string &name,
              int target, int excelMode = kExcelSheetPerPage, const std::string &range = "") {
    EXP_WORD_PARAM param;
    std::memset(&param, 0, sizeof param);
    EXPECT_TRUE(setRequestPath(param.srcPath, source.c_str()));
    EXPECT_TRUE(setRequestPath(param.dstPath, (out + "/" + name).c_str()));
    param.targetFormat = target;
    param.excelMode = excelMode;
    param.pageRange = range.c_str();
    return delegate.DllExportWord(&param);
  }

  TempDir dir;
  std::string out = dir.path + "/out";
  std::string plain;
};

TEST_F(ExportOfficeTest, ExcelModesPickTheWriter) {
  const std::string ruled = dir.path + "/src/ruled.pdf";
  writeTo(ruled, ruledTablePdf());
  Quendra_AppDelegate delegate;
  // Mode 0: the graphics pass and the analysis find the table; its words fill the sheet.
  ASSERT_EQ(convert(delegate, ruled, "ruled.xlsx", kTargetExcel, kExcelSheetPerTable), kExportOk)
      << delegate.failureReason();
  const std::string book = out + "/ruled.xlsx";
  EXPECT_EQ(delegate.publishedPath(), book);
  EXPECT_EQ(countOf(zipMembers(book), "xl/worksheets/sheet"), 1u);
  const std::string strings = member(book, "xl/sharedStrings.xml");
  for (const char *word : {"North", "South", "East", "West"}) {
    EXPECT_NE(strings.find(word), std::string::npos) << word;
  }
  EXPECT_NE(member(book, "xl/worksheets/sheet1.xml").find("<c "), std::string::npos);
  // A text-only document has no table: one empty sheet in mode 0, a sheet per page otherwise.
  const struct {
    int mode;
    std::size_t sheets;
  } cases[] = {{kExcelSheetPerTable, 1}, {kExcelSheetPerPage, 3}, {7, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string name = "plain" + std::to_string(c.mode) + ".xlsx";
    ASSERT_EQ(convert(delegate, plain, name, kTargetExcel, c.mode), kExportOk)
        << delegate.failureReason();
    EXPECT_EQ(countOf(zipMembers(out + "/" + name), "xl/worksheets/sheet"), c.sheets);
  }
}

// Both layouts find the ruled tables: the sheet of a page lays their cells out cell for cell.
TEST_F(ExportOfficeTest, BothLayoutsRunTheGraphicsPass) {
  const std::string ruled = dir.path + "/src/ruled.pdf";
  writeTo(ruled, ruledTablePdf());
  const struct {
    int mode;
    bool graphics;
  } cases[] = {{kExcelSheetPerTable, true}, {kExcelSheetPerPage, true}, {7, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    ModelCountingDelegate delegate;
    ASSERT_EQ(convert(delegate, ruled, "ruled" + std::to_string(c.mode) + ".xlsx", kTargetExcel,
                      c.mode),
              kExportOk)
        << delegate.failureReason();
    EXPECT_EQ(delegate.pages, 1u);
    EXPECT_EQ(delegate.graphics > 0, c.graphics) << delegate.graphics;
  }
}

TEST_F(ExportOfficeTest, RangeBeyondTheEndStillRunsTheWriters) {
  Quendra_AppDelegate delegate;
  ASSERT_EQ(convert(delegate, plain, "doc.xlsx", kTargetExcel, kExcelSheetPerTable, "4,9,"),
            kExportOk);
  EXPECT_EQ(countOf(zipMembers(out + "/doc.xlsx"), "xl/worksheets/sheet"), 1u);
  EXPECT_EQ(member(out + "/doc.xlsx", "xl/worksheets/sheet1.xml").find("<c "), std::string::npos);
  ASSERT_EQ(convert(delegate, plain, "doc.pptx", kTargetPowerPoint, 0, "4,9,"), kExportOk);
  const std::vector<std::string> parts = zipMembers(out + "/doc.pptx");
  EXPECT_FALSE(parts.empty());
  EXPECT_EQ(countOf(parts, "ppt/slides/slide"), 0u);
  ASSERT_EQ(convert(delegate, plain, "doc.html", kTargetHtml, 0, "4,9,"), kExportOk);
  EXPECT_EQ(delegate.publishedPath(), out + "/doc_html");
  const std::set<std::string> site = treeOf(out + "/doc_html");
  EXPECT_EQ(site.count("index.html"), 1u);
  EXPECT_EQ(site.count("page1.html"), 0u);
  EXPECT_FALSE(std::filesystem::exists(out + "/doc.html"));
}

TEST_F(ExportOfficeTest, FailingWriterGivesStatusMinusFour) {
  // A resource folder with the text encodings but no template bundles.
  const std::string resources = dir.path + "/resources";
  std::filesystem::create_directories(resources);
  std::filesystem::create_directory_symlink(std::string(QUENDRA_SOURCE_DIR) +
                                                "/resources/textencode.bundle",
                                            resources + "/textencode.bundle");
  ::setenv("QUENDRA_RESOURCE_DIR", resources.c_str(), 1);
  setReportSink(collect);
  for (const auto &c : kWriterTargets) {
    SCOPED_TRACE(c.name);
    reports.clear();
    Quendra_AppDelegate delegate;
    EXPECT_EQ(convert(delegate, plain, c.name, c.target, c.mode), kExportWriterFailed);
    EXPECT_FALSE(delegate.failureReason().empty());
    EXPECT_TRUE(delegate.publishedPath().empty());
    // The failure reason says it all: no line naming another format.
    EXPECT_EQ(std::find(reports.begin(), reports.end(), "ERROR - Write RTF file."),
              reports.end());
    EXPECT_EQ(treeOf(out), std::set<std::string>());
  }
}

TEST_F(ExportOfficeTest, CancelLeavesNoOutputAndNoWorkFolder) {
  for (const auto &c : kWriterTargets) {
    SCOPED_TRACE(c.name);
    CancellingDelegate delegate;
    delegate.cancelAtFirst = true;
    EXPECT_EQ(convert(delegate, plain, c.name, c.target, c.mode), kExportOk);
    setCancelRequested(false);
    EXPECT_TRUE(delegate.publishedPath().empty());
    EXPECT_EQ(treeOf(out), std::set<std::string>());
    for (const std::string &path : treeOf(dir.path + "/data")) {
      EXPECT_EQ(path.find("tmpimg"), std::string::npos) << path;
      EXPECT_EQ(path.find("Temp"), std::string::npos) << path;
    }
  }
}

// A cancel during the site's last step (the page backgrounds) ends the run as a cancel: no
// failure, no site, no work folder.
TEST_F(ExportOfficeTest, CancelDuringTheSiteWriterLeavesNothing) {
  CancelInWriterDelegate delegate;
  EXPECT_EQ(convert(delegate, plain, "doc.html", kTargetHtml), kExportOk)
      << delegate.failureReason();
  setCancelRequested(false);
  EXPECT_EQ(delegate.failureReason(), "");
  EXPECT_TRUE(delegate.publishedPath().empty());
  EXPECT_EQ(treeOf(out), std::set<std::string>());
  for (const std::string &path : treeOf(dir.path + "/data")) {
    EXPECT_EQ(path.find("tmpimg"), std::string::npos) << path;
  }
}

TEST_F(ExportOfficeTest, TwoProcessesWriteThePackageAsOneDoes) {
  const std::string pdf = std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/i2_mixed_30_pages.pdf";
  if (!std::filesystem::exists(pdf)) {
    GTEST_SKIP() << "no " << pdf;
  }
  Quendra_AppDelegate delegate;
  ASSERT_EQ(convert(delegate, pdf, "single.pptx", kTargetPowerPoint), kExportOk)
      << delegate.failureReason();
  const std::string single = zipContents(out + "/single.pptx");
  ASSERT_FALSE(single.empty());
  // Both children share the output folder and the support folder.
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = ::fork();
    if (children[i] == 0) {
      Quendra_AppDelegate child;
      ::_exit(convert(child, pdf, "pair.pptx", kTargetPowerPoint) == kExportOk ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(zipContents(out + "/pair.pptx"), single);
  EXPECT_EQ(zipContents(out + "/pair(1).pptx"), single);
}

} // namespace
