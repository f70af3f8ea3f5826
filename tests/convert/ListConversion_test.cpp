// The list conversion on a stand-in driver and a recording front end whose main thread serves
// the hand-offs from a queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ScratchFolder.h"
#include "base/ErrorReport.h"
#include "base/Utf8Codec.h"
#include "base/WqStringFunctions.h"
#include "convert/ConversionReports.h"
#include "convert/ListConversion.h"
#include "convert/support/RecordingFrontEnd.h"
#include "platform/UserDefaults.h"

namespace {

std::string narrow(const wchar_t *wide) { return wideToUtf8(std::wstring(wide)); }

// Stand-in driver: a source "<title>.pdf" has the pages its file names in its first line
// ("pages 3"); a file whose first line is "locked" opens only with user password "userpw", one
// whose first line is "sealed" with no password at all; one whose first line is "throw"
// throws std::runtime_error, one whose first line is "no memory" std::bad_alloc after its first
// page. Progress 90 * page / pages after each page; the cancel request is read after every
// page; the output is written when the run ends normally. A failure's reason is "stand-in: "
// and the first line, or "stand-in: not written". A written output of a first line ending in
// " noted" carries the note "stand-in note". A first line ending in " problems" reports the
// error "stand-in damage" at every page and the note "stand-in remark" once.
class StandInDriver : public ListDriver {
public:
  std::function<void(int row, int page)> onPage; // called before each page's progress
  int rowsStarted = 0;

  static std::string firstLine(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
  }

  bool isEncrypt(const EXP_WORD_PARAM &request) override {
    const std::string line = firstLine(narrow(request.srcPath));
    return line == "sealed" || (line == "locked" && std::string(request.userPassword) != "userpw");
  }
  std::string refusedEncryption(const EXP_WORD_PARAM &request) override {
    return firstLine(narrow(request.srcPath)) == "sealed" ? "stand-in: sealed" : "";
  }
  int getNumPages(const EXP_WORD_PARAM &request) override {
    const std::string line = firstLine(narrow(request.srcPath));
    if (line.rfind("pages ", 0) == 0) {
      return std::stoi(line.substr(6));
    }
    return line == "locked" ? 2 : -1;
  }
  Result exportFile(const EXP_WORD_PARAM &request,
                    const std::function<void(int)> &progress) override {
    const int row = rowsStarted++;
    Result result;
    const std::string source = narrow(request.srcPath);
    if (firstLine(source) == "throw") {
      throw std::runtime_error("stand-in failure");
    }
    if (firstLine(source) == "no memory") {
      progress(45);
      throw std::bad_alloc();
    }
    result.reason = "stand-in: " + firstLine(source);
    const std::string line = firstLine(source);
    const bool reports = line.size() > 9 && line.compare(line.size() - 9, 9, " problems") == 0;
    if (reports) {
      reportNote("stand-in remark");
    }
    if (isEncrypt(request)) {
      return result;
    }
    const int pages = getNumPages(request);
    if (pages <= 0) {
      return result;
    }
    result.reason.clear();
    for (int page = 1; page <= pages; ++page) {
      if (onPage) {
        onPage(row, page);
      }
      if (reports) {
        reportError(-1, "stand-in damage");
      }
      progress(90 * page / pages);
      if (cancelRequested()) {
        result.status = kExportOk;
        return result;
      }
    }
    const std::string output = narrow(request.dstPath);
    std::ofstream out(output);
    out << "converted";
    out.close();
    result.status = out ? kExportOk : kExportDeviceNotReady;
    if (result.status == kExportOk) {
      result.published = output;
      const std::string line = firstLine(source);
      if (line.size() > 6 && line.compare(line.size() - 6, 6, " noted") == 0) {
        result.note = "stand-in note";
      }
    } else {
      result.reason = "stand-in: not written";
    }
    return result;
  }
};

class ListConversionTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = makeScratchFolder(::testing::TempDir(), "listconv");
    frontEnd.list = &list;
    frontEnd.folder = dir + "/out/deeper";
  }
  void TearDown() override { removeScratchFolder(dir); }

  std::string source(const std::string &name, const std::string &firstLine) {
    std::filesystem::create_directories(GetDirFromFullPath(dir + "/" + name));
    const std::string path = dir + "/" + name;
    std::ofstream(path) << firstLine << "\n";
    return path;
  }
  void run() {
    list.Conver();
    frontEnd.serveRun();
  }
  std::string out(const std::string &name) { return dir + "/out/deeper/" + name; }

  std::string dir;
  StandInDriver driver;
  RecordingFrontEnd frontEnd;
  ListConversion list{frontEnd, driver, "/res"};
};

using Texts = std::vector<std::string>;

TEST(ListConversionTables, ExtensionByTargetAndImageType) {
  struct Case {
    int target;
    std::optional<std::string> imagetype;
    const char *extension;
    int imageType;
  } cases[] = {
      {0, std::nullopt, ".txt", 0},      {1, std::nullopt, ".doc", 0},
      {2, std::nullopt, ".xlsx", 0},     {3, std::nullopt, ".pptx", 0},
      {4, std::nullopt, ".html", 0},     {5, std::string("JPEG"), ".jpeg", kImageJpeg},
      {5, std::string("PNG"), ".png", kImagePng}, {5, std::string("TIFF"), ".tiff", kImageTiff},
      {5, std::nullopt, "", kImageJpeg}, {9, std::nullopt, "", 0},
      {-1, std::nullopt, "", 0},
  };
  for (const Case &c : cases) {
    int imageType = -7;
    EXPECT_EQ(outputExtension(c.target, c.imagetype, &imageType), c.extension) << c.target;
    EXPECT_EQ(imageType, c.imageType) << c.target;
  }
}

// A wake ends the serving thread's wait whether it comes before the wait or during it; a fault
// here leaves the test waiting ten minutes.
TEST(HandOffQueueWake, EndsTheWaitAtOnce) {
  constexpr int kTenMinutes = 600000;
  HandOffQueue queue;
  queue.wake();
  EXPECT_EQ(queue.serve(kTenMinutes), 0);
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.wake();
  });
  EXPECT_EQ(queue.serve(kTenMinutes), 0);
  waker.join();
}

TEST(ListConversionTables, TextFieldIntegerValue) {
  const std::pair<const char *, int> cases[] = {
      {"72", 72}, {"150dpi", 150}, {"abc", 0}, {"", 0}, {" 96", 96}, {"-5", -5},
      {"99999999999999999999", INT_MAX}};
  for (const auto &c : cases) {
    EXPECT_EQ(textFieldIntValue(c.first), c.second) << c.first;
  }
}

TEST(ListConversionTables, PageListsForTenPages) {
  const std::pair<const char *, const char *> valid[] = {
      {"3,1", "1,3,"}, {"2-4,7", "2,3,4,7,"}, {"8-10", "8,9,10,"}, {"1-3-5", "1,2,3,"}};
  for (const auto &c : valid) {
    std::string range;
    EXPECT_TRUE(ListConversion::CheckInputSelectPages(c.first, 10, &range)) << c.first;
    EXPECT_EQ(range, c.second) << c.first;
  }
  for (const char *text : {"", "1,", "0", "01", "1 ,2", "5-3", "1,1", "1-3,2", "11", "2-", "-2",
                           "a", "99999999999999999999"}) {
    std::string range;
    EXPECT_FALSE(ListConversion::CheckInputSelectPages(text, 10, &range)) << text;
  }
}

TEST(ListConversionTables, NewRecordAndUpDateView) {
  PDFRecords record;
  EXPECT_EQ(record.strFileName(), "PDF File");
  EXPECT_EQ(record.strPercent(), "");
}

TEST_F(ListConversionTest, DefaultsAndViewUpdate) {
  EXPECT_EQ(list.nFormat, 1);
  EXPECT_EQ(list.nExcelFormat, 1);
  EXPECT_EQ(list.tfdpi, "72");
  EXPECT_FALSE(list.imagetype.has_value());
  list.addRow(source("a.pdf", "pages 1"));
  list.UpDateView(42);
  EXPECT_EQ(list.record.strPercent(), "42%");
  EXPECT_EQ(list.m_data[0]["Progress"], "42%");
}

TEST_F(ListConversionTest, EmptyListOrCancelledFolderStartsNoRun) {
  list.Conver();
  EXPECT_FALSE(list.running());
  EXPECT_TRUE(frontEnd.controls.empty());
  list.addRow(source("a.pdf", "pages 1"));
  frontEnd.folder.clear();
  list.Conver();
  list.select_dir();
  EXPECT_FALSE(list.running());
  EXPECT_TRUE(frontEnd.controls.empty());
  // Choosing the folder only sets it.
  frontEnd.folder = dir + "/chosen";
  list.select_dir();
  EXPECT_EQ(list.strSavePath, dir + "/chosen/");
  EXPECT_FALSE(list.running());
  EXPECT_TRUE(frontEnd.controls.empty());
  EXPECT_EQ(list.m_data[0]["Progress"], "");
}

TEST_F(ListConversionTest, RowsShowProgressThenTheirOutputs) {
  list.nFormat = kTargetText;
  list.addRow(source("h00_base.pdf", "pages 3"));
  list.addRow(source("c1_table_grid.pdf", "pages 1"));
  list.addRow(source("i2_mixed_30_pages.pdf", "pages 30"));
  ASSERT_TRUE(list.setsr_ok(2, false, "2"));
  EXPECT_EQ(list.m_data[2]["range"], "2,");
  run();
  EXPECT_EQ(frontEnd.offMain, 0);
  // The end of the run is announced once, after running() turned false.
  EXPECT_EQ(frontEnd.runsEnded, 1);
  EXPECT_EQ(frontEnd.endedWhileRunning, 0);
  ASSERT_EQ(frontEnd.texts.size(), 3u);
  EXPECT_EQ(frontEnd.texts[0], (Texts{"", "0%", "30%", "60%", "90%", "h00_base.txt"}));
  EXPECT_EQ(frontEnd.texts[1], (Texts{"", "0%", "90%", "c1_table_grid.txt"}));
  EXPECT_EQ(frontEnd.texts[2].front(), "");
  EXPECT_EQ(frontEnd.texts[2].back(), "i2_mixed_30_pages.txt");
  EXPECT_EQ(list.m_data[0]["pptxpath"], out("h00_base.txt"));
  EXPECT_TRUE(wq_detail::entryExists(out("c1_table_grid.txt")));
  // Controls: on during the run, restored after.
  ASSERT_EQ(frontEnd.controls.size(), 2u);
  EXPECT_TRUE(frontEnd.controls[0].cancel);
  EXPECT_FALSE(frontEnd.controls[0].convert || frontEnd.controls[0].add ||
               frontEnd.controls[0].clear || frontEnd.controls[0].remove ||
               frontEnd.controls[0].browse || frontEnd.controls[0].open);
  EXPECT_FALSE(frontEnd.controls[1].cancel);
  EXPECT_TRUE(frontEnd.controls[1].convert && frontEnd.controls[1].add &&
              frontEnd.controls[1].clear && frontEnd.controls[1].remove &&
              frontEnd.controls[1].browse && frontEnd.controls[1].open);
  list.openProgress(0);
  EXPECT_EQ(frontEnd.opened, (std::vector<std::string>{out("h00_base.txt")}));
}

// A front end without an event loop: the run takes place on the calling thread and every
// change runs at once. Rows added unopened are never probed: a locked one counts as unlocked
// until its conversion fails.
TEST_F(ListConversionTest, RunOnTheCallingThreadWithRowsAddedUnopened) {
  class DirectFrontEnd : public RecordingFrontEnd {
  public:
    void performOnMainThread(const std::function<void()> &change) override { change(); }
  };
  DirectFrontEnd direct;
  direct.folder = frontEnd.folder;
  ListConversion here(direct, driver, "/res");
  direct.list = &here;
  here.nFormat = kTargetText;
  here.addRowUnopened(source("one.pdf", "pages 2"));
  here.addRowUnopened(source("locked.pdf", "locked"));
  EXPECT_EQ(here.m_data[1]["encrypt"], "0");
  EXPECT_EQ(here.m_data[1]["p"], "/res/normal.ico");
  std::vector<std::thread::id> pageThreads;
  driver.onPage = [&pageThreads](int, int) { pageThreads.push_back(std::this_thread::get_id()); };
  here.convertOnThisThread();
  EXPECT_FALSE(here.running());
  EXPECT_EQ(pageThreads, std::vector<std::thread::id>(2, std::this_thread::get_id()));
  EXPECT_EQ(direct.offMain, 0);
  ASSERT_EQ(direct.texts.size(), 2u);
  EXPECT_EQ(direct.texts[0], (Texts{"", "0%", "45%", "90%", "one.txt"}));
  EXPECT_EQ(direct.texts[1], (Texts{"", "0%", "error"}));
  ASSERT_EQ(direct.controls.size(), 2u);
  EXPECT_TRUE(direct.controls[0].cancel);
  EXPECT_FALSE(direct.controls[1].cancel);
}

TEST_F(ListConversionTest, SameTitlesGetUniqueNamesAcrossRuns) {
  list.addRow(source("one/h00_base.pdf", "pages 1"));
  list.addRow(source("two/h00_base.pdf", "pages 1"));
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "h00_base.doc");
  EXPECT_EQ(list.m_data[1]["Progress"], "h00_base(1).doc");
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "h00_base(2).doc");
  EXPECT_EQ(list.m_data[1]["Progress"], "h00_base(3).doc");
}

TEST_F(ListConversionTest, CancelEndsTheRowAndTheList) {
  list.addRow(source("a.pdf", "pages 2"));
  list.addRow(source("i1_long_text.pdf", "pages 5"));
  list.addRow(source("c.pdf", "pages 2"));
  driver.onPage = [this](int row, int page) {
    if (row == 1 && page == 1) {
      frontEnd.performOnMainThread([this] { list.CancelThread(); });
    }
  };
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "a.doc");
  EXPECT_EQ(list.m_data[1]["Progress"], "cancel");
  EXPECT_EQ(list.m_data[2]["Progress"], "");
  EXPECT_FALSE(wq_detail::entryExists(out("i1_long_text.doc")));
  EXPECT_FALSE(wq_detail::entryExists(out("c.doc")));
  EXPECT_FALSE(cancelRequested());
  EXPECT_FALSE(list.bConverting);
  EXPECT_TRUE(frontEnd.controls.back().convert);
  EXPECT_FALSE(frontEnd.controls.back().cancel);
}

TEST_F(ListConversionTest, LockedRowsShowErrorUntilUnlocked) {
  list.addRow(source("h05_rc4_40.pdf", "locked"));
  list.addRow(source("h07.pdf", "pages 1"));
  EXPECT_EQ(list.m_data[0]["encrypt"], "1");
  EXPECT_EQ(list.m_data[0]["p"], "/res/lock.ico");
  EXPECT_EQ(list.m_data[1]["encrypt"], "0");
  EXPECT_EQ(list.m_data[1]["p"], "/res/normal.ico");
  EXPECT_EQ(list.m_data[1]["set"], "/res/set.ico");
  EXPECT_FALSE(list.setsr_ok(0, true, "")); // no ranges for a locked row
  run();
  EXPECT_EQ(frontEnd.texts[0], (Texts{"", "error"}));
  EXPECT_EQ(list.m_data[0].count("pptxpath"), 0u);
  EXPECT_FALSE(wq_detail::entryExists(out("h05_rc4_40.doc")));

  EXPECT_EQ(list.m_data[0]["Progress"], "error");
  EXPECT_FALSE(list.setpw_ok(0, "", "wrong"));
  EXPECT_EQ(list.m_data[0]["encrypt"], "1");
  EXPECT_EQ(list.m_data[0]["Progress"], "error");
  EXPECT_TRUE(list.setpw_ok(0, "", "userpw"));
  EXPECT_EQ(list.m_data[0]["encrypt"], "2");
  // The last run's failure no longer holds once the row is unlocked.
  EXPECT_EQ(list.m_data[0]["Progress"], "");
  EXPECT_EQ(list.m_data[0]["cause"], "");
  EXPECT_EQ(frontEnd.texts[0].back(), "");
  EXPECT_EQ(list.m_data[0]["p"], "/res/unlock.ico");
  EXPECT_EQ(list.m_data[0]["user"], "userpw");
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "h05_rc4_40.doc");
  EXPECT_TRUE(wq_detail::entryExists(out("h05_rc4_40.doc")));
}

TEST_F(ListConversionTest, FailedRowsShowErrorWithoutLink) {
  list.addRow(source("bad.pdf", "not a pdf"));
  list.addRow(dir + "/" + std::string(600, 'x') + ".pdf"); // beyond the path limit
  run();
  const char *const causes[] = {"stand-in: not a pdf", kPathTooLongCause};
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(list.m_data[row]["Progress"], "error") << row;
    EXPECT_EQ(list.m_data[row]["cause"], causes[row]) << row;
    EXPECT_EQ(list.m_data[row].count("pptxpath"), 0u) << row;
  }
  // An output folder under a regular file.
  std::ofstream(dir + "/file") << "x";
  frontEnd.folder = dir + "/file/sub";
  list.m_data.resize(1);
  list.m_data[0]["Name"] = source("good.pdf", "pages 1");
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "error");
  EXPECT_EQ(list.m_data[0]["cause"], "stand-in: not written");
  EXPECT_EQ(list.m_data[0].count("pptxpath"), 0u);
  // A new run forgets the causes; a row that converts has none.
  frontEnd.folder = dir + "/out/deeper";
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "good.doc");
  EXPECT_EQ(list.m_data[0]["cause"], "");
}

// A click on a row's result opens what its current result names, and nothing once the result is
// cleared: by a format change, by the start of a run, or by a failure in the next run.
TEST_F(ListConversionTest, AResultOpensOnlyWhileItIsShown) {
  list.addRow(source("good.pdf", "pages 1"), true);
  list.addRow(source("kept.pdf", "pages 1"));
  run();
  list.openProgress(0);
  EXPECT_EQ(frontEnd.opened, (std::vector<std::string>{out("good.doc")}));
  frontEnd.opened.clear();

  list.clear_percent();
  list.openProgress(0);
  list.openProgress(1);
  EXPECT_EQ(frontEnd.opened, std::vector<std::string>{});

  run();
  frontEnd.opened.clear();
  // The next run fails (its output folder lies under a file) after a percentage was shown.
  std::ofstream(dir + "/file") << "x";
  frontEnd.folder = dir + "/file/sub";
  std::vector<std::string> openedMidRun;
  frontEnd.onText = [&](int row, const std::string &text) {
    if (row == 1 && text == "0%") {
      list.openProgress(0);
      list.openProgress(1);
      openedMidRun = frontEnd.opened;
    }
  };
  run();
  EXPECT_EQ(openedMidRun, std::vector<std::string>{});
  EXPECT_EQ(list.m_data[0]["Progress"], "error");
  list.openProgress(0);
  list.openProgress(1);
  EXPECT_EQ(frontEnd.opened, std::vector<std::string>{});
}

// A converted row keeps its output's note for the window and the result line; a run, a format
// change or a failure forgets it.
TEST_F(ListConversionTest, ConvertedRowsKeepTheirNote) {
  EXPECT_EQ(convertedNote(""), "");
  EXPECT_EQ(convertedNote("no ruled table found (an empty sheet)"),
            "converted, no ruled table found (an empty sheet)");
  list.addRow(source("noted.pdf", "pages 1 noted"));
  list.addRow(source("plain.pdf", "pages 1"));
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "noted.doc");
  EXPECT_EQ(list.m_data[0]["note"], "stand-in note");
  EXPECT_EQ(list.m_data[1]["Progress"], "plain.doc");
  EXPECT_EQ(list.m_data[1]["note"], "");
  list.clear_percent();
  EXPECT_EQ(list.m_data[0]["note"], "");
  run();
  EXPECT_EQ(list.m_data[0]["note"], "stand-in note");
  // The same row fails: no note.
  std::ofstream(dir + "/file") << "x";
  frontEnd.folder = dir + "/file/sub";
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "error");
  EXPECT_EQ(list.m_data[0]["note"], "");
}

// A row's page range is checked against its file when the row's turn comes, as the command line
// checks its list: the file may have lost pages since the range was set. A page it no longer has
// fails the row with the command line's cause before any export; a range that still fits
// converts.
TEST_F(ListConversionTest, RangesAreCheckedAgainstTheFileAtItsTurn) {
  struct Case {
    const char *name;
    const char *typed; // the range set while the file had 23 pages ("" the whole document)
    const char *atRun; // the file's first line when the run starts
    const char *progress;
    const char *cause;
  } cases[] = {
      {"beyond.pdf", "20-22", "pages 2", "error", "page 22 is beyond its 2 pages"},
      {"partly.pdf", "2-5", "pages 2", "error", "page 5 is beyond its 2 pages"},
      {"single.pdf", "3", "pages 1", "error", "page 3 is beyond its 1 page"},
      {"fits.pdf", "1-2", "pages 2", "fits.doc", ""},
      {"whole.pdf", "", "pages 2", "whole.doc", ""},
      // A file that no longer opens: its export says why.
      {"gone.pdf", "20-22", "not a pdf", "error", "stand-in: not a pdf"},
  };
  for (const Case &c : cases) {
    list.addRow(source(c.name, "pages 23"));
    const int row = static_cast<int>(list.m_data.size()) - 1;
    ASSERT_TRUE(list.setsr_ok(row, *c.typed == '\0', c.typed)) << c.name;
  }
  for (const Case &c : cases) {
    source(c.name, c.atRun);
  }
  run();
  // Exports ran for the last three rows alone.
  EXPECT_EQ(driver.rowsStarted, 3);
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case &c = cases[row];
    EXPECT_EQ(list.m_data[row]["Progress"], c.progress) << c.name;
    EXPECT_EQ(list.m_data[row]["cause"], c.cause) << c.name;
    const std::string output = out(GetTitleFromFullPath(c.name) + ".doc");
    EXPECT_EQ(wq_detail::entryExists(output), *c.cause == '\0') << c.name;
  }
}

// A converted row whose file had problems keeps their count, and their lines as --verbose lists
// them (errors first, repeats counted); a file without any, and a failed one, keep none.
TEST_F(ListConversionTest, ConvertedRowsKeepTheirFilesProblems) {
  struct Case {
    const char *name;
    const char *firstLine;
    const char *progress;
    const char *problems;
    const char *reports;
  } cases[] = {
      {"damaged.pdf", "pages 2 problems", "damaged.doc", "3",
       "Error: stand-in damage (2 times)\nstand-in remark"},
      {"clean.pdf", "pages 2", "clean.doc", "", ""},
      {"failed.pdf", "pages 0 problems", "error", "", ""},
  };
  for (const Case &c : cases) {
    list.addRow(source(c.name, c.firstLine));
  }
  run();
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case &c = cases[row];
    EXPECT_EQ(list.m_data[row]["Progress"], c.progress) << c.name;
    EXPECT_EQ(list.m_data[row]["problems"], c.problems) << c.name;
    EXPECT_EQ(list.m_data[row]["reports"], c.reports) << c.name;
  }
  EXPECT_EQ(convertedProblems(list.m_data[0]),
            "converted with 3 problems\nError: stand-in damage (2 times)\nstand-in remark");
  EXPECT_EQ(convertedProblems(list.m_data[1]), "");
  // A format change or a new run forgets them.
  list.clear_percent();
  EXPECT_EQ(list.m_data[0]["problems"], "");
  EXPECT_EQ(list.m_data[0]["reports"], "");
  source("damaged.pdf", "pages 1");
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "damaged(1).doc");
  EXPECT_EQ(list.m_data[0]["problems"], "");
}

TEST(ListConversionTables, ProblemsAsTheRowsGiveThem) {
  EXPECT_EQ(problemCountText(1), "converted with 1 problem");
  EXPECT_EQ(problemCountText(4), "converted with 4 problems");
  EXPECT_EQ(reportLine("Error: x", 1), "Error: x");
  EXPECT_EQ(reportLine("Error: x", 3), "Error: x (3 times)");
  struct Case {
    const char *problems, *note, *reports, *text;
  } rows[] = {
      {"", "", "", ""},
      {"", "no ruled table found (an empty sheet)", "",
       "converted, no ruled table found (an empty sheet)"},
      {"1", "", "Error: x", "converted with 1 problem\nError: x"},
      {"2", "no ruled table found (an empty sheet)", "a\nb",
       "converted with 2 problems, no ruled table found (an empty sheet)\na\nb"},
  };
  for (const Case &c : rows) {
    PdfRow row{{"problems", c.problems}, {"note", c.note}, {"reports", c.reports}};
    EXPECT_EQ(convertedProblems(row), c.text) << c.text;
  }
  // Long lists keep their first lines, and long lines their start, cut before a character.
  std::vector<std::string> lines;
  for (int i = 1; i <= 12; ++i) {
    lines.push_back("line " + std::to_string(i));
  }
  EXPECT_EQ(shortenedReportLines(lines, 2, 100), "line 1\nline 2\n... and 10 more");
  EXPECT_EQ(shortenedReportLines({"abc"}, 2, 100), "abc");
  EXPECT_EQ(shortenedReportLines({}, 2, 100), "");
  // "\xC3\xA9" is one character of two bytes: a cut inside it goes before it.
  EXPECT_EQ(shortenedReportLines({"abcdef", "ab\xC3\xA9z"}, 5, 3), "abc...\nab...");
}

// A file no password opens fails from the start: "error" with its reason, no password or page
// range taken; a new run or a format change keeps that.
TEST_F(ListConversionTest, RefusedFilesFailFromTheStart) {
  list.addRow(source("aes.pdf", "sealed"));
  list.addRow(source("b.pdf", "pages 1"));
  EXPECT_EQ(list.m_data[0]["encrypt"], "3");
  EXPECT_EQ(list.m_data[0]["p"], "/res/refused.ico");
  EXPECT_EQ(list.m_data[0]["Progress"], "error");
  EXPECT_EQ(list.m_data[0]["cause"], "stand-in: sealed");
  EXPECT_EQ(list.m_data[1]["cause"], "");
  EXPECT_FALSE(list.setpw_ok(0, "", "userpw"));
  EXPECT_FALSE(list.setsr_ok(0, true, ""));
  EXPECT_EQ(list.rangePageCount(0), -1);
  list.clear_percent();
  EXPECT_EQ(list.m_data[0]["Progress"], "error");
  EXPECT_EQ(list.m_data[0]["cause"], "stand-in: sealed");
  run();
  // (The recording starts every row at "" when the table is reloaded.)
  EXPECT_EQ(frontEnd.texts[0], (Texts{"", "error"}));
  EXPECT_EQ(list.m_data[0]["encrypt"], "3");
  EXPECT_EQ(list.m_data[0]["cause"], "stand-in: sealed");
  EXPECT_EQ(list.m_data[0].count("pptxpath"), 0u);
  EXPECT_EQ(list.m_data[1]["Progress"], "b.doc");
}

// A row ends under the target it started with, whatever the setting says by then.
TEST_F(ListConversionTest, ARowKeepsTheTargetItStartedWith) {
  list.nFormat = kTargetImage;
  list.imagetype = "PNG";
  list.addRow(source("pic.pdf", "pages 2"));
  driver.onPage = [this](int, int page) {
    if (page == 1) {
      frontEnd.performOnMainThread([this] { list.nFormat = kTargetWord; });
    }
  };
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "pic");
  EXPECT_EQ(list.m_data[0]["pptxpath"], out("pic_image"));
}

TEST_F(ListConversionTest, ThrowingDriverEndsTheRunCleanly) {
  list.addRow(source("a.pdf", "pages 1"));
  list.addRow(source("b.pdf", "throw"));
  list.addRow(source("c.pdf", "pages 1"));
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "a.doc");
  // The row it ended in does not pass for converted.
  EXPECT_EQ(list.m_data[1]["Progress"], "error");
  EXPECT_EQ(list.m_data[1]["cause"], "stand-in failure");
  EXPECT_EQ(list.m_data[2]["Progress"], "");
  EXPECT_FALSE(list.bConverting);
  EXPECT_FALSE(cancelRequested());
  EXPECT_TRUE(frontEnd.controls.back().convert);
  EXPECT_FALSE(frontEnd.controls.back().cancel);
}

// A conversion that runs out of memory fails its row alone, which says so; the rows after it
// convert.
TEST_F(ListConversionTest, OutOfMemoryFailsItsRowAndTheListGoesOn) {
  list.addRow(source("a.pdf", "pages 1"));
  list.addRow(source("b.pdf", "no memory"));
  list.addRow(source("c.pdf", "pages 2"));
  run();
  EXPECT_EQ(frontEnd.texts[1], (Texts{"", "0%", "45%", "error"}));
  EXPECT_EQ(list.m_data[1]["cause"], kOutOfMemoryCause);
  EXPECT_EQ(list.m_data[1].count("pptxpath"), 0u);
  EXPECT_FALSE(std::filesystem::exists(out("b.doc")));
  for (int row : {0, 2}) {
    EXPECT_EQ(list.m_data[row]["Progress"], row == 0 ? "a.doc" : "c.doc") << row;
    EXPECT_EQ(list.m_data[row]["cause"], "") << row;
  }
  EXPECT_TRUE(std::filesystem::exists(out("c.doc")));
  EXPECT_FALSE(list.bConverting);
  EXPECT_TRUE(frontEnd.controls.back().convert);
}

TEST_F(ListConversionTest, ImageRowsLinkTheirImageFolder) {
  list.nFormat = kTargetImage;
  list.addRow(source("pic.pdf", "pages 1"));
  run();
  EXPECT_EQ(list.m_data[0]["Progress"], "pic");
  EXPECT_EQ(list.m_data[0]["pptxpath"], out("pic_image"));
}

// Many small rows cancelled at a random page, for the thread sanitizer.
TEST_F(ListConversionTest, ManyRowsCancelledAtRandomPages) {
  std::mt19937 random(44);
  for (int round = 0; round < 3; ++round) {
    list.m_data.clear();
    for (int i = 0; i < 20; ++i) {
      list.addRow(source("r" + std::to_string(i) + ".pdf", "pages 3"));
    }
    const int cancelRow = static_cast<int>(random() % 20), cancelPage = 1 + random() % 3;
    driver.rowsStarted = 0;
    driver.onPage = [&](int row, int page) {
      if (row == cancelRow && page == cancelPage) {
        list.CancelThread(); // from the conversion thread: both flags are atomics
      }
    };
    run();
    EXPECT_EQ(list.m_data[cancelRow]["Progress"], "cancel");
    for (int i = cancelRow + 1; i < 20; ++i) {
      EXPECT_EQ(list.m_data[i]["Progress"], "") << i;
    }
    EXPECT_FALSE(cancelRequested());
  }
}

} // namespace
