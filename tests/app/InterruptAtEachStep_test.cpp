// Ctrl-C at each step of the end of a file's conversion, from its last page to its shown result,
// in the command line (a build of it that sends itself SIGINT at the step): the result lines say
// what the output folder holds. A Ctrl-C taken before the rename leaves nothing and the file
// reads "cancel"; an output that got its final name is the file's result; the files after it
// are not converted, and the run exits 130.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/support/ProgramTest.h"
#include "convert/support/ConversionFixtures.h"

namespace {

struct StepRun {
  int status = -1;
  std::string out;
  // A line of standard output starts with `text`.
  bool hasLineStarting(const std::string &text) const {
    return ("\n" + out).find("\n" + text) != std::string::npos;
  }
};

class InterruptAtEachStep : public ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    three = dir.write("in/three.pdf", threePagePdf());
    later = dir.write("in/later.pdf", threePagePdf());
  }

  // Converts three.pdf and later.pdf to `target`, the Ctrl-C at `step` of file `file`.
  StepRun convertBoth(const std::string &target, const std::string &step, int file,
                      const std::string &folder) {
    ::setenv("QUENDRA_INTERRUPT_STEP", step.c_str(), 1);
    ::setenv("QUENDRA_INTERRUPT_FILE", std::to_string(file).c_str(), 1);
    StepRun r;
    r.status = runProgram({QUENDRA_STEP_PROGRAM, "--to", target, "-o", folder, three, later},
                          &r.out, kChildSeconds);
    ::unsetenv("QUENDRA_INTERRUPT_STEP");
    ::unsetenv("QUENDRA_INTERRUPT_FILE");
    return r;
  }

  static std::set<std::string> namesIn(const std::string &folder) {
    std::set<std::string> names;
    for (std::string name : entries(folder)) {
      if (!name.empty() && name.back() == '/') {
        name.pop_back();
      }
      names.insert(name);
    }
    return names;
  }

  // The result line of `pdf` names `output` in `folder`.
  static void expectConverted(const StepRun &r, const std::string &pdf, const std::string &folder,
                              const std::string &output) {
    EXPECT_TRUE(r.hasLineStarting(pdf + ": " + output + " (" + folder + "/" + output)) << r.out;
    EXPECT_EQ(r.out.find(pdf + ": cancel"), std::string::npos) << r.out;
  }

  std::string three, later;
};

// The Ctrl-C just after the first file's output got its name, in every target.
TEST_F(InterruptAtEachStep, AnOutputRenamedBeforeTheCtrlCIsTheFilesResult) {
  const struct {
    const char *target;
    const char *output;
  } targets[] = {{"text", "three.txt"},  {"word", "three.doc"},  {"excel", "three.xlsx"},
                 {"ppt", "three.pptx"},  {"html", "three_html"}, {"image", "three_image"}};
  for (const auto &t : targets) {
    SCOPED_TRACE(t.target);
    const std::string folder = out + "/" + t.target;
    const StepRun r = convertBoth(t.target, "published", 1, folder);
    EXPECT_EQ(r.status, 130) << r.out;
    expectConverted(r, "three.pdf", folder, t.output);
    EXPECT_TRUE(r.hasLineStarting("later.pdf: not converted (cancelled)\n")) << r.out;
    EXPECT_EQ(namesIn(folder), std::set<std::string>{t.output});
  }
}

// Each step of the first file, in the text target.
TEST_F(InterruptAtEachStep, EveryStepOfTheFirstFile) {
  const struct {
    const char *step;
    bool saved;
  } steps[] = {{"last-page", false},     {"pages-done", false},    {"writer-done", false},
               {"published", true},      {"run-closed", true},     {"result-pending", true},
               {"result-shown", true}};
  for (const auto &s : steps) {
    SCOPED_TRACE(s.step);
    const std::string folder = out + "/" + s.step;
    const StepRun r = convertBoth("text", s.step, 1, folder);
    EXPECT_EQ(r.status, 130) << r.out;
    if (s.saved) {
      expectConverted(r, "three.pdf", folder, "three.txt");
      EXPECT_EQ(namesIn(folder), std::set<std::string>{"three.txt"});
    } else {
      EXPECT_TRUE(r.hasLineStarting("three.pdf: cancel\n")) << r.out;
      EXPECT_EQ(namesIn(folder), std::set<std::string>{});
    }
    EXPECT_TRUE(r.hasLineStarting("later.pdf: not converted (cancelled)\n")) << r.out;
  }
}

// A Ctrl-C once the last file's output has its name still ends the run with 130.
TEST_F(InterruptAtEachStep, ACtrlCAtTheLastFilesEndExitsWith130) {
  for (const char *step : {"run-closed", "result-shown"}) {
    SCOPED_TRACE(step);
    const std::string folder = out + "/" + step;
    const StepRun r = convertBoth("text", step, 2, folder);
    EXPECT_EQ(r.status, 130) << r.out;
    expectConverted(r, "three.pdf", folder, "three.txt");
    expectConverted(r, "later.pdf", folder, "later.txt");
    EXPECT_EQ(r.out.find("not converted"), std::string::npos) << r.out;
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"later.txt", "three.txt"}));
  }
}

} // namespace
