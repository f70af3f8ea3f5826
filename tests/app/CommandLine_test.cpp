// The command line: the page list check, the options, and the quendra program run on the
// three-page document (outputs, unique names, password files, exit statuses).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "convert/PageRange.h"
#include "convert/support/ConversionFixtures.h"
#include "fonts/support/MapTestSupport.h"
#include "model/TargetFormat.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/PdfTestFiles.h"

namespace {

// Valid lists come back sorted and written out page by page, with a comma after each. In a chain
// such as "1-3-5" the third number does not widen the range, yet it must fit the page count:
// "1-3-11" is refused for 10 pages.
TEST(PageList, ValidAndInvalidLists) {
  const struct {
    const char *text;
    int total;
    const char *range; // null: invalid
  } cases[] = {
      {"3,1", 10, "1,3,"},
      {"2-4,7", 10, "2,3,4,7,"},
      {"8-10", 10, "8,9,10,"},
      {"1-3-5", 10, "1,2,3,"},
      {"10", 10, "10,"},
      {"1-1", 1, "1,"},
      {"", 10, nullptr},
      {"1,", 10, nullptr},
      {"0", 10, nullptr},
      {"01", 10, nullptr},
      {"1 ,2", 10, nullptr},
      {"5-3", 10, nullptr},
      {"1,1", 10, nullptr},
      {"1-3,2", 10, nullptr},
      {"11", 10, nullptr},
      {"2-", 10, nullptr},
      {"-2", 10, nullptr},
      {"a", 10, nullptr},
      {"1--3", 10, nullptr},
      {",1", 10, nullptr},
      {"1-3-11", 10, nullptr},
      {"99999999999999999999", 10, nullptr},
      {"1", 0, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" of " + std::to_string(c.total));
    // The starting value shows that a refused list leaves the output untouched.
    std::string range = "unchanged";
    EXPECT_EQ(CheckInputSelectPages(c.text, c.total, &range), c.range != nullptr);
    EXPECT_EQ(range, c.range ? c.range : "unchanged");
  }
}

// The form alone is checked before any file is opened; the highest page named decides which
// files the list does not fit.
TEST(PageList, FormWithoutAPageCount) {
  // With no page count to compare against, "99999" passes here, and the chain "1-3-9" names 9 as
  // its highest page although its range ends at 3.
  const struct {
    const char *text;
    int highest; // 0: a list of a wrong form
  } cases[] = {
      {"3,1", 3},     {"2-4,70", 70}, {"1-3-9", 9},   {"99999", 99999}, {"", 0},
      {"1,", 0},      {"0", 0},       {"01", 0},      {"5-3", 0},       {"1,1", 0},
      {"1-3,2", 0},   {"2-", 0},      {"1 ,2", 0},    {"1--3", 0},      {"99999999999999999999", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    // The 0 in the table does two jobs: it marks a list that must be refused with an error text,
    // and it is what highestListedPage has to return for that list.
    EXPECT_EQ(checkPageListSyntax(c.text, &error), c.highest > 0);
    EXPECT_EQ(error.empty(), c.highest > 0) << error;
    EXPECT_EQ(highestListedPage(c.text), c.highest);
  }
}

// The argument lists leave out the program's name. Long options take their value after "=" or as
// the next argument, and "--" ends the options, so "-x.pdf" counts as a file. "-P" is refused
// although "-p" exists.
TEST(CommandLineOptions, Parsing) {
  const struct {
    std::vector<std::string> args;
    bool ok;
    std::string outputDir, pages, user, owner;
    std::vector<std::string> files;
  } cases[] = {
      {{"--to", "text", "--output-dir", "out", "a.pdf"}, true, "out", "", "", "", {"a.pdf"}},
      {{"-t", "text", "-o", "out", "-p", "1,3-5", "a.pdf", "b.pdf"},
       true, "out", "1,3-5", "", "", {"a.pdf", "b.pdf"}},
      {{"--to=text", "--output-dir=o", "--pages=2", "--user-password-file", "u",
        "--owner-password-file=w", "--", "-x.pdf"},
       true, "o", "2", "u", "w", {"-x.pdf"}},
      {{"-o", "out", "a.pdf"}, false, "", "", "", "", {}},                 // no target
      {{"-t", "text", "a.pdf"}, false, "", "", "", "", {}},                // no folder
      {{"-t", "text", "-o", "out"}, false, "", "", "", "", {}},            // no file
      {{"-t", "pdf", "-o", "out", "a.pdf"}, false, "", "", "", "", {}},    // no such target
      {{"-t", "text", "-o"}, false, "", "", "", "", {}},                   // value missing
      {{"-t", "text", "-o", "o", "--password", "x", "a.pdf"}, false, "", "", "", "", {}},
      {{"-t", "text", "-o", "o", "-P", "a.pdf"}, false, "", "", "", "", {}},
  };
  for (const auto &c : cases) {
    std::string joined;
    for (const std::string &a : c.args) {
      joined += a + " ";
    }
    SCOPED_TRACE(joined);
    // A new object for each case keeps one case's options from showing up in the next.
    CommandLineOptions options;
    std::string error;
    EXPECT_EQ(parseCommandLine(c.args, &options, &error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(options.targetFormat, kTargetText);
      EXPECT_EQ(options.outputDir, c.outputDir);
      EXPECT_EQ(options.pages, c.pages);
      EXPECT_EQ(options.userPasswordFile, c.user);
      EXPECT_EQ(options.ownerPasswordFile, c.owner);
      EXPECT_EQ(options.files, c.files);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(CommandLineOptions, PasswordFileFirstLine) {
  TempDir dir;
  // The limit is 1024 characters without the line end: the longest password passes with "\r\n"
  // after it, while one more character fails with or without a newline.
  const std::string longest(1024, 'p');
  const struct {
    std::string content;
    bool ok;
    std::string password;
  } cases[] = {
      {"secret\n", true, "secret"},
      {"secret\r\nmore\n", true, "secret"},
      {"se cret", true, "se cret"},
      {"", true, ""},
      {"\nsecond\n", true, ""},
      {longest + "\r\nnext line", true, longest},
      {longest + "p", false, ""},
      {longest + "p\n", false, ""},
  };
  for (const auto &c : cases) {
    std::string password = "unset", error;
    const bool ok = readPasswordFile(dir.write("pw", c.content), &password, &error);
    EXPECT_EQ(ok, c.ok) << c.content.size();
    // An empty first line is a valid, empty password. The "unset" value tells it apart from a
    // failure, which must not write to the output.
    EXPECT_EQ(password, c.ok ? c.password : "unset");
  }
  std::string password, error;
  EXPECT_FALSE(readPasswordFile(dir.path + "/missing", &password, &error));
  // /dev/zero never ends and holds no newline, so the reader has to give up at its limit or the
  // test would hang. The folder in the next check is a path that exists but cannot be read as a
  // file.
  EXPECT_FALSE(readPasswordFile("/dev/zero", &password, &error));
  EXPECT_FALSE(readPasswordFile(dir.path, &password, &error));
}

// The program run on the fixture, in a scratch folder with the picture folders below it.
class QuendraProgram : public testing::Test {
protected:
  // Points the data folder into the scratch folder, so that a program started with this
  // environment stays out of the user's own. The output folder is only named here, not created,
  // and its space tests that paths are passed on whole.
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
    pdf = dir.write("in/sample.pdf", threePagePdf());
    out = dir.path + "/out dir";
  }
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

  // Puts the program's path in front of the arguments and returns the exit status. The output is
  // replaced at each call, so a search in it sees the last run alone.
  int run(std::vector<std::string> args, std::string *output = nullptr) {
    args.insert(args.begin(), QUENDRA_PROGRAM);
    std::string text;
    const int status = runProgram(args, &text, 120);
    if (output) {
      *output = text;
    }
    return status;
  }

  // The file is decoded from UTF-16 first, so that its lines can be compared with kPageLines.
  std::vector<std::string> lines(const std::string &name) {
    return pageLinesIn(decodeUtf16Chunks(readFile(out + "/" + name)));
  }

  // GoogleTest makes a new fixture object for each test, so every test starts with an empty
  // scratch folder and file names without numbers.
  TempDir dir;
  std::string pdf, out;
};

TEST_F(QuendraProgram, HelpDescribesTheOptions) {
  std::string text;
  EXPECT_EQ(run({"--help"}, &text), 0);
  for (const char *option : {"--to", "--output-dir", "--pages", "--user-password-file",
                             "--owner-password-file", "text"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
  // Wrong usage gives status 2, here a missing output folder and an unknown option. Status 1 is
  // for runs in which a file failed.
  EXPECT_EQ(run({"--to", "text", pdf}), 2);
  EXPECT_EQ(run({"--bogus"}), 2);
}

// The runs share one output folder and their order matters: each successful conversion takes the
// next free name, from sample.txt to sample(2).txt.
TEST_F(QuendraProgram, ConvertsWithUniqueNamesAndPageLists) {
  std::string text;
  EXPECT_EQ(run({"--to", "text", "--output-dir", out, pdf}, &text), 0);
  EXPECT_NE(text.find("sample.pdf: 100% (page 3 of 3)"), std::string::npos) << text;
  EXPECT_NE(text.find("sample.pdf: sample.txt"), std::string::npos) << text;
  EXPECT_EQ(lines("sample.txt"),
            (std::vector<std::string>{kPageLines[0], kPageLines[1], kPageLines[2]}));

  // The same file again, with a page list: the next free name.
  EXPECT_EQ(run({"-t", "text", "-o", out, "-p", "3,2", pdf}, &text), 0);
  EXPECT_NE(text.find("sample(1).txt"), std::string::npos) << text;
  // The list "3,2" gives pages 2 and 3 in the document's order, not in the order typed.
  EXPECT_EQ(lines("sample(1).txt"), (std::vector<std::string>{kPageLines[1], kPageLines[2]}));

  // A list that does not fit the file, and a missing file among good ones: non-zero status.
  EXPECT_EQ(run({"-t", "text", "-o", out, "-p", "4", pdf}, &text), 1);
  EXPECT_NE(text.find("sample.pdf: error (page 4 is beyond its 3 pages)"), std::string::npos)
      << text;
  // The refused run must not use up a name; the next run writes to this one.
  EXPECT_FALSE(readFile(out + "/sample(2).txt").size());
  EXPECT_EQ(run({"-t", "text", "-o", out, dir.path + "/missing.pdf", pdf}, &text), 1);
  EXPECT_NE(text.find("missing.pdf: error (no such file)"), std::string::npos) << text;
  EXPECT_EQ(lines("sample(2).txt").size(), 3u) << "the good file is still converted";
}

// Ctrl-C (SIGINT) after the first progress line: the run ends after the current page with
// "cancel" and status 130, and the files after it are not converted.
TEST_F(QuendraProgram, InterruptCancelsTheRun) {
  const int kFiles = 30;
  std::vector<std::string> args = {QUENDRA_PROGRAM, "-t", "text", "-o", out};
  for (int i = 0; i < kFiles; ++i) {
    args.push_back(pdf);
  }
  // The pointers lead into the strings of args, which must not change until the program is
  // spawned. The null pointer added below ends the list, as posix_spawn requires.
  std::vector<char *> argv;
  for (std::string &a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end. Its standard input is /dev/null, so
  // it cannot wait for the terminal.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string text;
  bool signalled = false;
  char buf[4096];
  // Reads until end of file, which comes only because the parent has closed its own write end;
  // with that still open, read would wait forever after the child's exit.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buf, static_cast<size_t>(n));
    // The signal is sent once, at the first complete line. Reading goes on afterwards, so that the
    // child cannot block on a full pipe before it exits.
    if (!signalled && text.find('\n') != std::string::npos) {
      ::kill(pid, SIGINT);
      signalled = true;
    }
  }
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The program has to catch the signal and exit by itself; a child killed by SIGINT would fail
  // here. Status 130 is 128 plus the signal's number 2.
  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_EQ(WEXITSTATUS(status), 130) << text;
  // The signal lands while the first file runs: that file is cancelled after its current page,
  // or, when that was its last page, converted; the files after it are not converted either way.
  EXPECT_NE(text.find("(cancelled)"), std::string::npos) << text;
  size_t converted = 0;
  // Counts the result lines that name an output file. Moving on by one character keeps the same
  // match from being found again.
  for (size_t at = 0; (at = text.find(".txt (", at)) != std::string::npos; ++at) {
    ++converted;
  }
  EXPECT_LT(converted, static_cast<size_t>(kFiles)) << text;
}

TEST_F(QuendraProgram, PasswordsComeFromFiles) {
  std::string why;
  const std::string locked = dir.path + "/in/locked.pdf";
  if (!encryptPdf(pdf, locked, "user-secret", "owner-secret", &why)) {
    GTEST_SKIP() << why;
  }
  // Two of the password files end with a newline and the owner's does not; both forms have to
  // work.
  const std::string wrong = dir.write("wrong.txt", "nope\n");
  const std::string user = dir.write("user.txt", "user-secret\n");
  const std::string owner = dir.write("owner.txt", "owner-secret");
  std::string text;
  // No password and no terminal to ask on: the file fails and leaves nothing.
  EXPECT_EQ(run({"-t", "text", "-o", out, locked}, &text), 1);
  EXPECT_NE(text.find("locked.pdf: error"), std::string::npos) << text;
  EXPECT_EQ(run({"-t", "text", "-o", out, "--user-password-file", wrong, locked}, &text), 1);
  // A failed run leaves no file behind, so the name locked.txt is still free for the run with the
  // right user password, and the owner's run then gets locked(1).txt.
  EXPECT_FALSE(readFile(out + "/locked.txt").size());
  EXPECT_EQ(text.find("nope"), std::string::npos) << "a password is never shown";

  EXPECT_EQ(run({"-t", "text", "-o", out, "--user-password-file", user, locked}, &text), 0);
  EXPECT_EQ(lines("locked.txt").size(), 3u);
  EXPECT_EQ(run({"-t", "text", "-o", out, "--owner-password-file", owner, locked}, &text), 0);
  EXPECT_EQ(lines("locked(1).txt").size(), 3u);
  EXPECT_EQ(text.find("owner-secret"), std::string::npos) << "a password is never shown";

  // A password file that cannot be read ends the run with the status of wrong usage, not with the
  // 1 of a file that failed.
  EXPECT_EQ(run({"-t", "text", "-o", out, "--owner-password-file", dir.path + "/none", locked}),
            2);
}

} // namespace
