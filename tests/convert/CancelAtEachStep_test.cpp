// Cancel pressed at each step of the end of a file's conversion, from its last page to its shown
// result, in every target, through the list conversion on the real driver: the row says what
// the output folder holds. A cancel seen before the rename leaves nothing and the row "cancel";
// an output that got its final name is the row's result, linked, and the cancel stops the rows
// after it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include "ScratchFolder.h"
#include "convert/ExportDriver.h"
#include "convert/ExportSteps.h"
#include "convert/ListConversion.h"
#include "convert/support/ConversionFixtures.h"
#include "convert/support/RecordingFrontEnd.h"
#include "fonts/support/MapTestSupport.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

// The list whose Cancel the hook presses, once, at the step wanted.
ListConversion *cancelledList = nullptr;
RecordingFrontEnd *cancelFrontEnd = nullptr;
std::atomic<int> cancelStep{-1};

void pressCancelAtStep(ExportStep step) {
  if (static_cast<int>(step) == cancelStep.load()) {
    cancelStep = -1;
    // As the window's Cancel: on the main thread, while the conversion thread waits.
    cancelFrontEnd->performOnMainThread([] { cancelledList->CancelThread(); });
  }
}

struct Target {
  const char *name;
  int format;
  const char *shown; // the row's result
  const char *entry; // what the output folder holds
  const char *link;  // what the row's result opens, in the output folder
};

const Target kTargets[] = {
    {"text", kTargetText, "three.txt", "three.txt", "three.txt"},
    {"word", kTargetWord, "three.doc", "three.doc", "three.doc"},
    {"excel", kTargetExcel, "three.xlsx", "three.xlsx", "three.xlsx"},
    {"ppt", kTargetPowerPoint, "three.pptx", "three.pptx", "three.pptx"},
    {"html", kTargetHtml, "three", "three_html", "three_html/"},
    {"image", kTargetImage, "three", "three_image", "three_image"},
};

// Test names and messages show the target's name.
void PrintTo(const Target &target, std::ostream *os) { *os << target.name; }

struct Step {
  ExportStep step;
  const char *name;
  bool saved; // the output has its final name when the cancel comes
};

const Step kSteps[] = {
    {ExportStep::kLastPageDone, "last page done", false},
    {ExportStep::kPagesDone, "pages done", false},
    {ExportStep::kWriterDone, "writer done", false},
    {ExportStep::kPublished, "renamed", true},
    {ExportStep::kRunClosed, "run closed", true},
    {ExportStep::kResultPending, "result pending", true},
    {ExportStep::kResultShown, "result shown", true},
};

std::set<std::string> entriesOf(const std::string &folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(folder, ec)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

class CancelAtEachStep : public ::testing::TestWithParam<Target> {
protected:
  void SetUp() override {
    previousData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    hadData = std::getenv("XDG_DATA_HOME") != nullptr;
    ::setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
    three = dir.write("in/three.pdf", threePagePdf());
    later = dir.write("in/later.pdf", threePagePdf());
    previousHook = setExportStepHook(pressCancelAtStep);
  }
  void TearDown() override {
    setExportStepHook(previousHook);
    cancelStep = -1;
    setCancelRequested(false);
    if (hadData) {
      ::setenv("XDG_DATA_HOME", previousData.c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  TempDir dir;
  std::string three, later, previousData;
  bool hadData = false;
  ExportStepHook previousHook = nullptr;
};

TEST_P(CancelAtEachStep, TheRowSaysWhatTheFolderHolds) {
  const Target &target = GetParam();
  for (const Step &step : kSteps) {
    SCOPED_TRACE(std::string(target.name) + ", cancel at " + step.name);
    const std::string out = dir.path + "/out-" + target.name + "-" +
                            std::to_string(static_cast<int>(step.step));
    ExportDriver driver;
    RecordingFrontEnd frontEnd;
    ListConversion list(frontEnd, driver, "/res");
    frontEnd.list = &list;
    frontEnd.folder = out;
    list.nFormat = target.format;
    list.imagetype = "PNG";
    list.addRow(three);
    list.addRow(later);
    cancelledList = &list;
    cancelFrontEnd = &frontEnd;
    cancelStep = static_cast<int>(step.step);
    list.Conver();
    frontEnd.serveRun();
    EXPECT_EQ(cancelStep, -1) << "the step was not reached";

    PdfRow &row = list.m_data[0];
    if (step.saved) {
      EXPECT_EQ(row["Progress"], target.shown);
      EXPECT_EQ(row["pptxpath"], out + "/" + target.link);
      EXPECT_EQ(entriesOf(out), std::set<std::string>{target.entry});
    } else {
      EXPECT_EQ(row["Progress"], "cancel");
      EXPECT_EQ(row["pptxpath"], "");
      EXPECT_EQ(entriesOf(out), std::set<std::string>{});
    }
    // The cancel stops the rows after it.
    EXPECT_EQ(list.m_data[1]["Progress"], "");
    EXPECT_FALSE(cancelRequested());
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, CancelAtEachStep, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
