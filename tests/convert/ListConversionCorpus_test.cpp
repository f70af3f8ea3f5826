// The list conversion on the real driver (ExportDriver) with the generated documents, into an
// output folder that does not exist yet. Skipped without the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "base/WqStringFunctions.h"
#include "convert/ExportDriver.h"
#include "convert/ListConversion.h"
#include "convert/support/RecordingFrontEnd.h"
#include "platform/UserDefaults.h"

namespace {

using Texts = std::vector<std::string>;

// Ends in a slash because the tests append bare file names to it.
const std::string kCorpus = std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/";

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
  // The name is kept as a pointer, so it must outlive the object, as a string literal does. The
  // old value is copied before setenv, which may invalidate what getenv returned.
  ScopedVariable(const char *name, const std::string &value) : name(name) {
    const char *old = std::getenv(name);
    had = old != nullptr;
    previous = old ? old : "";
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (had) {
      ::setenv(name, previous.c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

private:
  const char *name;
  bool had = false;
  std::string previous;
};

std::string readFile(const std::string &path) {
  // A file that cannot be opened reads as "", so a missing log shows up as a failed search rather
  // than an exception.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ListConversionCorpusTest : public ::testing::Test {
protected:
  void SetUp() override {
    // One document stands for the whole corpus: if it is there, the others are taken to be there
    // too.
    if (!std::filesystem::exists(kCorpus + "h00_base.pdf")) {
      GTEST_SKIP() << "no corpus at " << kCorpus;
    }
    std::filesystem::create_directories(dir + "/data");
    frontEnd.list = &list;
    // Neither "out" nor "new" is created here, so the run has to make both levels itself.
    frontEnd.folder = dir + "/out/new";
  }
  void TearDown() override { setCancelRequested(false); }

  void run() {
    // Conver() starts the run, and serveRun() carries out on this thread the changes the
    // conversion hands over. Rows and texts can be checked once it has returned.
    list.Conver();
    frontEnd.serveRun();
  }
  std::string out(const std::string &name) const { return dir + "/out/new/" + name; }
  bool exists(const std::string &path) const { return std::filesystem::exists(path); }
  // The files of the output folder, sorted.
  std::vector<std::string> outputs() const {
    // A folder that was not created gives an empty list, which is what the failing runs compare
    // with. Subfolders are listed too, and sorting removes the arbitrary directory order.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir + "/out/new", ec)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The order of these members matters: `data` is built from `dir`, and `list` takes references to
  // `frontEnd` and `driver`, so it comes last. The front end's pointer back to the list is
  // therefore set in SetUp().
  std::string dir = makeScratchFolder(::testing::TempDir(), "listcorpus");
  // The picture folders and the application log go to the scratch folder.
  ScopedVariable data{"XDG_DATA_HOME", dir + "/data"};
  ExportDriver driver;
  RecordingFrontEnd frontEnd;
  ListConversion list{frontEnd, driver, "/res"};

public:
  // Runs after a skipped SetUp() as well. The members are still alive in the body, so `dir` can be
  // used.
  ~ListConversionCorpusTest() override { removeScratchFolder(dir); }
};

TEST_F(ListConversionCorpusTest, TextRowsShowTheDriversProgressAndTheLogFramesTheRun) {
  list.nFormat = kTargetText;
  list.addRow(kCorpus + "h00_base.pdf");
  list.addRow(kCorpus + "c1_table_grid.pdf");
  list.addRow(kCorpus + "i2_mixed_30_pages.pdf");
  // Page 2 alone of 30 gives a single step of 90 * 1 / 30 = 3, hence the "3%" with nothing between
  // it and the file name.
  ASSERT_TRUE(list.setsr_ok(2, false, "2"));
  run();
  EXPECT_EQ(frontEnd.offMain, 0);
  ASSERT_EQ(frontEnd.texts.size(), 3u);
  EXPECT_EQ(frontEnd.texts[0], (Texts{"", "0%", "30%", "60%", "90%", "h00_base.txt"}));
  EXPECT_EQ(frontEnd.texts[1], (Texts{"", "0%", "90%", "c1_table_grid.txt"}));
  EXPECT_EQ(frontEnd.texts[2], (Texts{"", "0%", "3%", "i2_mixed_30_pages.txt"}));
  EXPECT_EQ(list.m_data[0]["pptxpath"], out("h00_base.txt"));
  EXPECT_EQ(outputs(), (Texts{"c1_table_grid.txt", "h00_base.txt", "i2_mixed_30_pages.txt"}));

  // The application log (named after this program) frames the run.
  const std::string name = program_invocation_short_name;
  const std::string log = readFile(dir + "/data/" + name + "/log/" + name + ".log");
  const std::size_t begin = log.find("INFO - begin convert pdf file\n");
  ASSERT_NE(begin, std::string::npos) << log;
  // Searching from `begin` also proves the order: the finishing line has to follow the starting
  // one.
  EXPECT_NE(log.find("INFO - convert pdf finished\n", begin), std::string::npos) << log;
  EXPECT_EQ(log.find("convert pdf error"), std::string::npos) << log;
}

TEST_F(ListConversionCorpusTest, SameTitlesFromTwoFoldersGetUniqueNamesAcrossRuns) {
  for (const char *folder : {"/one", "/two"}) {
    std::filesystem::create_directories(dir + folder);
    std::filesystem::copy_file(kCorpus + "h00_base.pdf", dir + folder + "/h00_base.pdf");
    list.addRow(dir + folder + "/h00_base.pdf");
  }
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "h00_base.doc");
  EXPECT_EQ(list.m_data[1]["Progress"], "h00_base(1).doc");
  // The files of the first run are still there, so the numbering goes on at (2) instead of
  // replacing them.
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "h00_base(2).doc");
  EXPECT_EQ(list.m_data[1]["Progress"], "h00_base(3).doc");
  // "(" sorts before ".", which puts the numbered names ahead of the plain one.
  EXPECT_EQ(outputs(), (Texts{"h00_base(1).doc", "h00_base(2).doc", "h00_base(3).doc",
                              "h00_base.doc"}));
}

TEST_F(ListConversionCorpusTest, CancelAtTheSecondRowsFirstPercent) {
  list.addRow(kCorpus + "h00_base.pdf");
  list.addRow(kCorpus + "i1_long_text.pdf");
  list.addRow(kCorpus + "c1_table_grid.pdf");
  frontEnd.onText = [this](int row, const std::string &text) {
    // Row 1 first ends in "%" at "0%", so the cancel comes before any of its pages is reported.
    // Row 0 has finished by then and keeps its output.
    if (row == 1 && !text.empty() && text.back() == '%') {
      list.CancelThread();
    }
  };
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "h00_base.doc");
  EXPECT_EQ(list.m_data[1]["Progress"], "cancel");
  EXPECT_EQ(list.m_data[2]["Progress"], "");
  EXPECT_EQ(list.m_data[1].count("pptxpath"), 0u);
  EXPECT_EQ(outputs(), (Texts{"h00_base.doc"}));
  // The run clears the request itself when it ends. Left standing, it would cancel the next run
  // too.
  EXPECT_FALSE(cancelRequested());
  EXPECT_FALSE(list.bConverting);
  ASSERT_FALSE(frontEnd.controls.empty());
  EXPECT_TRUE(frontEnd.controls.back().convert);
  EXPECT_FALSE(frontEnd.controls.back().cancel);
}

TEST_F(ListConversionCorpusTest, LockedRowIsAnErrorUntilItsPasswordOpensIt) {
  list.nFormat = kTargetText;
  list.addRow(kCorpus + "h05_rc4_40.pdf");
  list.addRow(kCorpus + "h07_rc4_128_owner_only.pdf");
  // "1" marks a file that needs a password. The owner-only file opens without one and gets "0",
  // and a row unlocked by setpw_ok() gets "2".
  EXPECT_EQ(list.m_data[0]["encrypt"], "1");
  EXPECT_EQ(list.m_data[0]["p"], "/res/lock.ico");
  EXPECT_EQ(list.m_data[1]["encrypt"], "0");
  // Drops the owner-only row, which would convert and leave an output beside the locked one.
  list.m_data.resize(1);
  run();
  // There is no "0%" before the error: a locked row fails before its conversion reports anything.
  EXPECT_EQ(frontEnd.texts[0], (Texts{"", "error"}));
  EXPECT_EQ(list.m_data[0].count("pptxpath"), 0u);
  EXPECT_EQ(outputs(), Texts{});

  EXPECT_FALSE(list.setpw_ok(0, "", "wrong"));
  EXPECT_EQ(list.m_data[0]["encrypt"], "1");
  ASSERT_TRUE(list.setpw_ok(0, "", "userpw"));
  EXPECT_EQ(list.m_data[0]["encrypt"], "2");
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "h05_rc4_40.txt");
  EXPECT_TRUE(exists(out("h05_rc4_40.txt")));
}

TEST_F(ListConversionCorpusTest, FailedRowsShowErrorWithoutLink) {
  // The temporary stream is closed at the end of the statement, so the text is on disk before
  // addRow() looks at the file.
  std::ofstream(dir + "/bad.pdf") << "This is a text file, not a PDF.\n";
  list.addRow(dir + "/bad.pdf");
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "error");
  EXPECT_EQ(list.m_data[0].count("pptxpath"), 0u);
  EXPECT_EQ(outputs(), Texts{});
  // An output folder under a regular file.
  std::ofstream(dir + "/file") << "x";
  frontEnd.folder = dir + "/file/sub";
  // The row now names a good document, which leaves the output folder as the cause of the error:
  // no folder can be made below a regular file.
  list.m_data[0]["Name"] = kCorpus + "h00_base.pdf";
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "error");
  EXPECT_EQ(list.m_data[0].count("pptxpath"), 0u);
}

TEST_F(ListConversionCorpusTest, HtmlRowLinksItsSiteFolder) {
  list.nFormat = kTargetHtml;
  list.addRow(kCorpus + "h00_base.pdf");
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "h00_base");
  // The row shows the bare title, while its link is the site folder, "h00_base" plus "_html/".
  EXPECT_EQ(list.m_data[0]["pptxpath"], out("h00_base_html/"));
  EXPECT_TRUE(exists(out("h00_base_html/index.html")));
  EXPECT_EQ(outputs(), (Texts{"h00_base_html"}));
}

} // namespace
