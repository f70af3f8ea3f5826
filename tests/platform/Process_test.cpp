#include "platform/Process.h"

#include "platform/support/PlatformTestSupport.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A shell script used as a stand-in program: the tests need a program that does exactly what
// they say, and /bin/sh runs it (the code under test starts it without a shell).
std::string makeScript(const ScratchDir &dir, const std::string &name, const std::string &body) {
  const std::string path = dir / name;
  writeFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(Process, ArgumentsReachTheProgramUnchangedInItsWorkingDirectory) {
  ScratchDir dir;
  const std::string work = dir / "work \"dir\" $(x)";
  ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
  const std::string script =
      makeScript(dir, "args.sh", "pwd > args.txt\nfor a in \"$@\"; do echo \"[$a]\" >> args.txt; done\n");
  const ProcessResult run =
      runProcess({script, "a b", "$(touch pwned)", "it's;`x`", ""}, work, 30);
  ASSERT_TRUE(run.succeeded()) << static_cast<int>(run.outcome) << " " << run.errorOutput;
  EXPECT_EQ(readFile(work + "/args.txt"),
            work + "\n[a b]\n[$(touch pwned)]\n[it's;`x`]\n[]\n");
  EXPECT_FALSE(entryExists(work + "/pwned"));
  // The parent's working directory is not changed.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
  EXPECT_NE(std::string(cwd), work);
}

TEST(Process, OutcomesAndCapturedErrorOutput) {
  ScratchDir dir;
  const std::string failing =
      makeScript(dir, "fail.sh", "echo >&2\necho '  zip error: Nothing to do!' >&2\necho two >&2\nexit 12\n");
  ProcessResult run = runProcess({failing}, "", 30);
  EXPECT_EQ(run.outcome, ProcessOutcome::kExited);
  EXPECT_EQ(run.exitStatus, 12);
  EXPECT_FALSE(run.succeeded());
  EXPECT_EQ(run.firstErrorLine(), "  zip error: Nothing to do!");

  run = runProcess({"quendra-no-such-program-xyz"}, "", 30);
  EXPECT_EQ(run.outcome, ProcessOutcome::kNotFound);

  run = runProcess({dir / "missing.sh"}, "", 30);
  EXPECT_EQ(run.outcome, ProcessOutcome::kNotFound);

  const std::string hanging = makeScript(dir, "hang.sh", "exec sleep 30\n");
  run = runProcess({hanging}, "", 1);
  EXPECT_EQ(run.outcome, ProcessOutcome::kTimedOut);

  const std::string killed = makeScript(dir, "kill.sh", "kill -9 $$\n");
  run = runProcess({killed}, "", 30);
  EXPECT_EQ(run.outcome, ProcessOutcome::kSignalled);
  EXPECT_EQ(run.signalNumber, 9);

  // A missing working directory: the program does not run.
  run = runProcess({failing}, dir / "no-such-folder", 30);
  EXPECT_FALSE(run.succeeded());
  EXPECT_NE(run.outcome, ProcessOutcome::kExited);
}

TEST(Process, NamedVariablesAreLeftOutOfTheChildsEnvironment) {
  ScratchDir dir;
  ScopedEnv drop("QUENDRA_DROPPED", "1");
  ScopedEnv keep("QUENDRA_KEPT", "2");
  const std::string script = makeScript(
      dir, "env.sh", "echo \"${QUENDRA_DROPPED-unset} ${QUENDRA_KEPT-unset}\" > env.txt\n");
  ASSERT_TRUE(runProcess({script}, dir.path(), 30, {"QUENDRA_DROPPED"}).succeeded());
  EXPECT_EQ(readFile(dir / "env.txt"), "unset 2\n");
}

TEST(Process, LongErrorOutputIsCappedAndDoesNotBlockTheChild) {
  ScratchDir dir;
  // 512 KiB on standard error: more than a pipe holds.
  const std::string noisy =
      makeScript(dir, "noisy.sh", "head -c 524288 /dev/zero | tr '\\0' x >&2\nexit 0\n");
  const ProcessResult run = runProcess({noisy}, "", 30);
  EXPECT_TRUE(run.succeeded());
  EXPECT_EQ(run.errorOutput.size(), kMaxCapturedBytes);
}

// The ending of the process kills the program being run and starts no other. In a child
// process: the refusal lasts for the life of the process.
TEST(Process, StoppingForExitKillsTheRunningProgramAndStartsNoMore) {
  ScratchDir dir;
  const std::string fifo = dir / "started";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sleeper =
      makeScript(dir, "sleeper.sh", "echo started > '" + fifo + "'\nexec sleep 60\n");
  const ChildResult r = runInChild(50, [&]() -> std::string {
    ProcessResult first;
    std::thread running([&] { first = runProcess({sleeper}, "", 50); });
    // The program has started once it writes to the pipe.
    std::string line;
    std::getline(std::ifstream(fifo), line);
    stopProcessesForExit(std::chrono::seconds(5));
    running.join();
    const ProcessResult later = runProcess({sleeper}, "", 50);
    return line + " " + std::to_string(static_cast<int>(first.outcome)) + " " +
           std::to_string(first.signalNumber) + " " +
           std::to_string(static_cast<int>(later.outcome)) + " " +
           std::to_string(later.spawnError);
  });
  EXPECT_TRUE(r.succeeded);
  EXPECT_EQ(r.output, "started " + std::to_string(static_cast<int>(ProcessOutcome::kSignalled)) +
                          " " + std::to_string(SIGKILL) + " " +
                          std::to_string(static_cast<int>(ProcessOutcome::kNotStarted)) + " " +
                          std::to_string(ECANCELED));
}

} // namespace
