// Ctrl-C at each step of the end of a file's conversion, from its last page to its shown result,
// in the command line (a build of it that sends itself SIGINT at the step): the result lines say
// what the output folder holds. A Ctrl-C taken before the rename leaves nothing and the file
// reads "cancel"; an output that got its final name is the file's result; the files after it
// are not converted, and the run exits 130. A signal that ends the program (SIGTERM, SIGHUP, a
// second Ctrl-C) at those steps: an output that got its final name is named by its result line
// and by the last line, which says "nothing was left behind" only when nothing was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/ProgramTest.h"
#include "convert/support/ConversionFixtures.h"

namespace {

struct StepRun {
  int status = -1;
  std::string out, err;
  // A line of standard output starts with `text`.
  bool hasLineStarting(const std::string &text) const {
    return ("\n" + out).find("\n" + text) != std::string::npos;
  }
};

// Counts the lines of `text` that start with `start`.
int linesStarting(const std::string &text, const std::string &start) {
  int count = 0;
  for (std::size_t at = 0; (at = ("\n" + text).find("\n" + start, at)) != std::string::npos;
       ++at) {
    ++count;
  }
  return count;
}

class InterruptAtEachStep : public ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    three = dir.write("in/three.pdf", threePagePdf());
    later = dir.write("in/later.pdf", threePagePdf());
  }

  // Converts three.pdf and later.pdf to `target`, the Ctrl-C (or `signal`, a name of the step
  // program) at `step` of file `file`.
  StepRun convertBoth(const std::string &target, const std::string &step, int file,
                      const std::string &folder, const std::string &signal = "int",
                      const std::vector<std::string> &options = {}) {
    const std::string errPath = dir.path + "/stderr.txt";
    ::setenv("QUENDRA_INTERRUPT_STEP", step.c_str(), 1);
    ::setenv("QUENDRA_INTERRUPT_FILE", std::to_string(file).c_str(), 1);
    ::setenv("QUENDRA_INTERRUPT_SIGNAL", signal.c_str(), 1);
    ::setenv("QUENDRA_STEP_STDERR", errPath.c_str(), 1);
    std::vector<std::string> args = {QUENDRA_STEP_PROGRAM, "--to", target, "-o", folder};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {three, later});
    StepRun r;
    r.status = runProgram(args, &r.out, kChildSeconds);
    for (const char *name : {"QUENDRA_INTERRUPT_STEP", "QUENDRA_INTERRUPT_FILE",
                             "QUENDRA_INTERRUPT_SIGNAL", "QUENDRA_STEP_STDERR"}) {
      ::unsetenv(name);
    }
    std::ifstream err(errPath);
    std::ostringstream text;
    text << err.rdbuf();
    r.err = text.str();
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

  // A signal ended the program after `output` of `pdf` got its name in `folder`: one result
  // line names it (`shown` is its path after the folder), and so does the last line.
  static void expectSavedByTheStop(const StepRun &r, const std::string &pdf,
                                   const std::string &folder, const std::string &output,
                                   const std::string &shown) {
    EXPECT_EQ(linesStarting(r.out, pdf + ": " + output + " (" + folder + "/" + shown + ")\n"), 1)
        << r.out;
    EXPECT_NE(r.err.find("\nquendra: stopped after saving " + folder + "/" + output +
                         "; nothing else was left behind\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("nothing was left behind"), std::string::npos) << r.err;
  }

  std::string three, later;
};

// The steps of the end of a file's conversion in order, and whether the output has its final
// name there.
const struct StepCase {
  const char *step;
  bool saved;
} kSteps[] = {{"last-page", false},  {"pages-done", false}, {"writer-done", false},
              {"published", true},   {"run-closed", true},  {"result-pending", true},
              {"result-shown", true}};

// The signals that end the program, with its exit status.
const struct EndingSignal {
  const char *name; // of the step program
  int status;
} kEndingSignals[] = {{"term", 143}, {"hup", 129}, {"int-twice", 130}};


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
  for (const auto &s : kSteps) {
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

// A signal that ends the program just after the first file's output got its name, in every
// target: the result line names the output, once, and so does the last line.
TEST_F(InterruptAtEachStep, AStopAfterTheRenameNamesTheSavedOutput) {
  const struct {
    const char *target;
    const char *output;
    const char *shown; // the path of the result line, after the folder
  } targets[] = {{"text", "three.txt", "three.txt"},    {"word", "three.doc", "three.doc"},
                 {"excel", "three.xlsx", "three.xlsx"}, {"ppt", "three.pptx", "three.pptx"},
                 {"html", "three_html", "three_html/"}, {"image", "three_image", "three_image"}};
  for (const auto &t : targets) {
    for (const EndingSignal &s : kEndingSignals) {
      SCOPED_TRACE(std::string(t.target) + ", " + s.name);
      const std::string folder = out + "/" + t.target + "-" + s.name;
      const StepRun r = convertBoth(t.target, "published", 1, folder, s.name);
      EXPECT_EQ(r.status, s.status) << r.out << r.err;
      expectSavedByTheStop(r, "three.pdf", folder, t.output, t.shown);
      EXPECT_EQ(r.out.find("later.pdf"), std::string::npos) << r.out;
      EXPECT_EQ(namesIn(folder), std::set<std::string>{t.output});
    }
  }
}

// Each step of the first file with each signal that ends the program, in the text target: before
// the rename nothing is left and the last line says so; from the rename on, the output stays
// and is named, by the stop when no result line named it before.
TEST_F(InterruptAtEachStep, EveryStepOfTheFirstFileWithEachEndingSignal) {
  for (const auto &st : kSteps) {
    for (const EndingSignal &s : kEndingSignals) {
      SCOPED_TRACE(std::string(st.step) + ", " + s.name);
      const std::string folder = out + "/" + st.step + "-" + s.name;
      const StepRun r = convertBoth("text", st.step, 1, folder, s.name);
      EXPECT_EQ(r.status, s.status) << r.out << r.err;
      EXPECT_EQ(r.out.find("later.pdf"), std::string::npos) << r.out;
      if (st.saved) {
        expectSavedByTheStop(r, "three.pdf", folder, "three.txt", "three.txt");
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"three.txt"});
      } else {
        EXPECT_EQ(r.out.find("three.pdf: three.txt"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("\nquendra: stopped; nothing was left behind\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("saving"), std::string::npos) << r.err;
        EXPECT_EQ(namesIn(folder), std::set<std::string>{});
      }
    }
  }
}

// A stop at the second file's rename names only that output: the first one has its result line
// already. With --quiet no result line is printed, and the last line still names the output.
TEST_F(InterruptAtEachStep, AStopNamesOnlyTheOutputsNoResultLineNamed) {
  {
    const std::string folder = out + "/second";
    const StepRun r = convertBoth("text", "published", 2, folder, "term");
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_EQ(linesStarting(r.out, "three.pdf: three.txt (" + folder + "/three.txt)\n"), 1)
        << r.out;
    expectSavedByTheStop(r, "later.pdf", folder, "later.txt", "later.txt");
    EXPECT_EQ(r.err.find("three.txt"), std::string::npos) << r.err;
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"later.txt", "three.txt"}));
  }
  {
    const std::string folder = out + "/quiet";
    const StepRun r = convertBoth("word", "published", 1, folder, "hup", {"--quiet"});
    EXPECT_EQ(r.status, 129) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("\nquendra: stopped after saving " + folder +
                         "/three.doc; nothing else was left behind\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"three.doc"});
  }
}

} // namespace
