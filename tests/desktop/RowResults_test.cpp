// What the window's rows say of their files against what the command line says of them: a page
// range that no longer fits its file when its turn comes, and the problems of a converted file.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "base/WqStringFunctions.h"
#include "desktop/support/WindowTest.h"

namespace fs = std::filesystem;

namespace {

// `pages` pages of 200 x 100 points, each with the line "Page <n>" in Helvetica.
std::string writePagesPdf(const std::string &path, int pages) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int page = 1; page <= pages; ++page) {
    const int pageObject = static_cast<int>(objects.size()) + 1;
    const std::string content = "BT /F1 12 Tf 20 50 Td (Page " + std::to_string(page) + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font "
                      "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> "
                      "/Contents " +
                      std::to_string(pageObject + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
    kids += std::to_string(pageObject) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return writePdf(path, objects);
}

std::string tooltip(MainWindow &window, int row, int column) {
  return window.m_tableView->item(row, column)->toolTip().toStdString();
}

// A file saved again with 2 pages after its range was set on its 23: the row checks the range
// against the file it opens and fails with the command line's cause in every target, writing
// nothing; a range the file still holds converts.
TEST_F(WindowTest, RangesBeyondTheFileAtItsTurnFailTheirRows) {
  MainWindow &w = *window;
  struct Case {
    const char *name;
    const char *typed;
    const char *cause;
  } cases[] = {
      {"beyond.pdf", "20-22", "page 22 is beyond its 2 pages"},
      {"partly.pdf", "2-5", "page 5 is beyond its 2 pages"},
      {"fits.pdf", "1-2", ""},
  };
  std::vector<std::string> files;
  for (const Case &c : cases) {
    files.push_back(writePagesPdf(scratch + "/" + c.name, 23));
  }
  dropFiles(files);
  for (int row = 0; row < 3; ++row) {
    clickCell(row, 2);
    ASSERT_TRUE(w.setSelectRangeWindow->isVisible());
    EXPECT_EQ(w.totalpages->text(), "23");
    QTest::mouseClick(w.radioRanges, Qt::LeftButton);
    // The sheet keeps the last text typed.
    w.rangepages->clear();
    QTest::keyClicks(w.rangepages, cases[row].typed);
    QTest::mouseClick(w.srOk, Qt::LeftButton);
    ASSERT_FALSE(w.setSelectRangeWindow->isVisible()) << cases[row].typed;
  }
  for (const std::string &file : files) {
    writePagesPdf(file, 2);
  }

  struct Target {
    void (MainWindow::*choose)();
    const char *name;
    const char *shown;   // the converted row's "Progress"
    const char *written; // what the output folder then holds
  } targets[] = {
      {&MainWindow::radio_text, "text", "fits.txt", "fits.txt"},
      {&MainWindow::radio_word, "word", "fits.doc", "fits.doc"},
      {&MainWindow::radio_excel, "excel", "fits.xlsx", "fits.xlsx"},
      {&MainWindow::radio_ppt, "ppt", "fits.pptx", "fits.pptx"},
      {&MainWindow::radio_html, "html", "fits", "fits_html"},
      {&MainWindow::radio_image, "image", "fits", "fits_image"},
  };
  for (const Target &t : targets) {
    (w.*t.choose)();
    const std::string out = scratch + "/" + t.name;
    fs::create_directories(out);
    clearLog();
    convertAll(out);
    const std::string log = logText();
    for (int row = 0; row < 2; ++row) {
      EXPECT_EQ(cell(w, row, "Progress"), "error") << t.name << " " << row;
      EXPECT_EQ(tooltip(w, row, 3), cases[row].cause) << t.name << " " << row;
      EXPECT_NE(log.find(files[row] + ": " + cases[row].cause), std::string::npos) << log;
    }
    EXPECT_EQ(cell(w, 2, "Progress"), t.shown) << t.name;
    EXPECT_EQ(namesIn(out), std::vector<std::string>{t.written}) << t.name;
  }
  // The command line's cause for the same files and lists.
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(commandLineCause(files[row], scratch + "/cli",
                               {"--to", "text", "--pages", cases[row].typed}),
              cases[row].cause);
  }
}

// A converted row whose file had problems says so in its tooltips: "converted with N problems",
// then the problems as the command line's --verbose lists them; the application log records
// them with the file. A file without problems says nothing more. A row with a page range opens
// its file once for the check and the conversion, as the command line does: a rebuilt
// cross-reference table is one problem, not two.
TEST_F(WindowTest, ProblemsOfAConvertedFileShowInItsTooltips) {
  MainWindow &w = *window;
  const std::string data = QUENDRA_TEST_DATA;
  // Characters without a Unicode value in four fonts; a cross-reference table to rebuild.
  const std::string unvalued = copyAs(data + "/text/unvalued_spaces.pdf", scratch + "/unvalued.pdf");
  const std::string damaged = copyAs(data + "/document/damaged.pdf", scratch + "/damaged.pdf");
  const std::string plain = copyAs(kSample, scratch + "/plain.pdf");
  const std::string ranged = copyAs(data + "/document/damaged.pdf", scratch + "/ranged.pdf");
  dropFiles({unvalued, damaged, plain, ranged});
  ASSERT_TRUE(w.list().setsr_ok(3, false, "2-3"));
  const std::string out = scratch + "/out";
  fs::create_directories(out);
  clearLog();
  convertAll(out);
  const std::string log = logText();

  struct Case {
    std::string file, output, summary, pages;
  } cases[] = {
      {unvalued, "unvalued.doc", "converted with 4 problems", ""},
      {damaged, "damaged.doc", "converted with 1 problem", ""},
      {plain, "plain.doc", "", ""},
      {ranged, "ranged.doc", "converted with 1 problem", "2-3"},
  };
  for (int row = 0; row < 4; ++row) {
    const Case &c = cases[row];
    const std::string name = GetFileNameFromFullPath(c.file);
    std::vector<std::string> arguments = {"--to", "word", "--verbose", "--output-dir",
                                          scratch + "/cli" + std::to_string(row), c.file};
    if (!c.pages.empty()) {
      arguments.insert(arguments.begin(), {"--pages", c.pages});
    }
    const CommandLineRun run = runCommandLine(arguments, scratch + "/cli.data");
    // The result line's count, and --verbose's list on standard error without the file's name.
    const std::size_t counted = run.out.find(", converted with ");
    const std::string summary =
        counted == std::string::npos
            ? std::string()
            : run.out.substr(counted + 2, run.out.find('\n', counted) - counted - 2);
    EXPECT_EQ(summary, c.summary) << run.out;
    std::string listed;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(name + ": ", 0) == 0) {
        const std::string report = line.substr(name.size() + 2);
        listed += "\n" + report;
        EXPECT_NE(log.find(c.file + ": " + report), std::string::npos) << report << "\n" << log;
      }
    }
    EXPECT_EQ(listed.empty(), c.summary.empty()) << run.err;
    const std::string said = c.summary.empty() ? "" : "\n" + c.summary + listed;
    EXPECT_EQ(cell(w, row, "Progress"), c.output);
    EXPECT_EQ(tooltip(w, row, 3), c.output + said);
    EXPECT_EQ(tooltip(w, row, 1), c.file + said);
    EXPECT_EQ(log.find(c.file + ": converted with") != std::string::npos, !c.summary.empty())
        << log;
  }
}

} // namespace

int main(int argc, char **argv) { return runWindowTests(argc, argv); }
