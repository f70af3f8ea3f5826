// Outputs published whole under a claimed name, side by side with other processes, and the
// scratch entries of killed processes removed by a later run.
#include "platform/OutputFiles.h"

#include "platform/support/PlatformTestSupport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::set<std::string> entriesOf(const std::string &dir) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Publishes a file holding `bytes` for `wanted`; the path claimed, or "" on failure.
std::string publishBytes(const std::string &wanted, const std::string &bytes) {
  auto pending = PendingOutput::create(wanted, PendingOutput::Kind::kFile);
  if (!pending || !writeFile(pending->path(), bytes)) {
    return "";
  }
  return pending->publish().value_or("");
}

// A process id that no longer runs: a child that has ended and been reaped.
pid_t endedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST(PendingOutput, PublishesUnderTheFirstFreeName) {
  ScratchDir dir;
  const std::string wanted = dir / "report.txt";
  ASSERT_TRUE(writeFile(dir / "report(1).txt", "taken"));
  EXPECT_EQ(publishBytes(wanted, "one"), wanted);
  EXPECT_EQ(publishBytes(wanted, "two"), dir / "report(2).txt");
  // A dangling link holds its name too: nothing is written through it.
  fs::create_symlink(dir / "elsewhere", dir / "report(3).txt");
  EXPECT_EQ(publishBytes(wanted, "three"), dir / "report(4).txt");
  EXPECT_EQ(readFile(wanted), "one");
  EXPECT_EQ(readFile(dir / "report(1).txt"), "taken");
  EXPECT_EQ(readFile(dir / "report(2).txt"), "two");
  EXPECT_FALSE(entryExists(dir / "elsewhere"));
  // No temporary is left, and the outputs get the permissions of a new file.
  EXPECT_EQ(entriesOf(dir.path()),
            (std::set<std::string>{"report.txt", "report(1).txt", "report(2).txt",
                                   "report(3).txt", "report(4).txt"}));
  struct stat st;
  ASSERT_EQ(::stat(wanted.c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(PendingOutput, UnpublishedOutputsLeaveNothing) {
  ScratchDir dir;
  {
    auto pending = PendingOutput::create(dir / "a.doc", PendingOutput::Kind::kFile);
    ASSERT_TRUE(pending);
    EXPECT_TRUE(scratchPathTracked(pending->path()));
    ASSERT_TRUE(writeFile(pending->path(), "partial"));
  }
  auto folder = PendingOutput::create(dir / "site_html", PendingOutput::Kind::kFolder);
  ASSERT_TRUE(folder);
  ASSERT_TRUE(writeFile(folder->path() + "/index.html", "x"));
  folder->discard();
  EXPECT_TRUE(entriesOf(dir.path()).empty());

  // A folder output: the folder name itself, then "(n)" at its end.
  ASSERT_TRUE(fs::create_directory(dir / "site_html"));
  folder = PendingOutput::create(dir / "site_html", PendingOutput::Kind::kFolder);
  ASSERT_TRUE(writeFile(folder->path() + "/index.html", "page"));
  EXPECT_EQ(folder->publish().value_or(""), dir / "site_html(1)");
  EXPECT_EQ(readFile(dir / "site_html(1)/index.html"), "page");

  // An output folder that cannot be written to: no output object, the reason given.
  if (::geteuid() != 0) {
    ASSERT_TRUE(fs::create_directory(dir / "locked"));
    ::chmod((dir / "locked").c_str(), 0500);
    std::error_code ec;
    EXPECT_FALSE(PendingOutput::create(dir / "locked/a.txt", PendingOutput::Kind::kFile, &ec));
    EXPECT_EQ(ec, std::errc::permission_denied);
  }
}

// Processes that publish into one folder at once never share a name, and every output holds
// the bytes of exactly one of them.
TEST(PendingOutput, ProcessesClaimDistinctNames) {
  ScratchDir dir;
  const int kProcesses = 8;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string bytes(64 * 1024, static_cast<char>('a' + i));
      ::_exit(publishBytes(dir / "report.txt", bytes).empty() ? 1 : 0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<char> owners;
  const std::set<std::string> names = entriesOf(dir.path());
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kProcesses));
  for (const std::string &name : names) {
    const std::string bytes = readFile(dir / name);
    ASSERT_EQ(bytes.size(), 64u * 1024) << name;
    EXPECT_EQ(bytes, std::string(bytes.size(), bytes[0])) << name << " mixes two outputs";
    owners.insert(bytes[0]);
  }
  EXPECT_EQ(owners.size(), static_cast<std::size_t>(kProcesses));
}

TEST(ScratchEntries, OnlyThoseOfEndedProcessesOfOursAreRemoved) {
  ScratchDir dir;
  const std::string dead = std::to_string(endedProcess());
  const std::string alive = std::to_string(::getppid());
  ASSERT_TRUE(fs::create_directory(dir / ("tmpimg." + dead + ".abc")));
  ASSERT_TRUE(writeFile(dir / ("tmpimg." + dead + ".abc/page.png"), "png"));
  ASSERT_TRUE(writeFile(dir / ("tmpimg." + dead + ".file"), "x"));
  ASSERT_TRUE(fs::create_directory(dir / ("tmpimg." + alive + ".abc")));
  ASSERT_TRUE(fs::create_directory(dir / "keep"));
  // A link of a dead process's name is not followed into the folder it names.
  fs::create_directory_symlink(dir / "keep", dir / ("tmpimg." + dead + ".link"));
  ASSERT_TRUE(writeFile(dir / "keep/file", "kept"));
  for (const char *name : {"tmpimg.abc", "tmpimg..x", "tmpimg.12x.y", "other.1.x"}) {
    ASSERT_TRUE(writeFile(dir / name, "not a scratch name"));
  }
  std::set<std::string> kept = {"tmpimg." + alive + ".abc", "keep", "tmpimg." + dead + ".link",
                                 "tmpimg.abc", "tmpimg..x", "tmpimg.12x.y", "other.1.x"};
  // Another user's folder stays (only the superuser can make one here).
  if (::geteuid() == 0) {
    const std::string foreign = "tmpimg." + dead + ".other";
    ASSERT_TRUE(fs::create_directory(dir / foreign));
    ASSERT_EQ(::chown((dir / foreign).c_str(), 65534, 65534), 0);
    kept.insert(foreign);
  }
  EXPECT_EQ(removeStaleScratch(dir.path(), "tmpimg."), 2);
  EXPECT_EQ(entriesOf(dir.path()), kept);
  EXPECT_EQ(readFile(dir / "keep/file"), "kept");
  EXPECT_EQ(scratchNamePrefix("tmpimg."), "tmpimg." + std::to_string(::getpid()) + ".");
}

TEST(ScratchEntries, TemporaryOutputsOfKilledRunsGoWithTheNextOutput) {
  ScratchDir dir;
  const std::string stale = dir / (".quendra-" + std::to_string(endedProcess()) + ".Ab12Cd");
  ASSERT_TRUE(writeFile(stale, "half an output"));
  EXPECT_FALSE(publishBytes(dir / "out.txt", "whole").empty());
  EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"out.txt"});
}

//----- the removal for exit (each in a child process: it is the end of the process)

// A writer making files in two tracked folders: the removal waits for its stretch of work and
// then takes everything; the writer's next stretch never begins.
TEST(ScratchExit, WaitsForTheWorkUnderWayAndLeavesNothing) {
  ScratchDir dir;
  const ChildResult r = runInChild(60, [&]() -> std::string {
    // (The child keeps no PendingOutput: its end would stop the child's own thread.)
    const std::optional<std::string> pictures = makeScratchFolder(dir / "tmpimg.");
    const std::optional<std::string> site = makeScratchFolder(dir / ".quendra-");
    if (!pictures || !site) {
      return "no scratch";
    }
    std::promise<void> writing;
    std::atomic<bool> ended{false}, beyond{false};
    std::thread([&] {
      {
        ScratchWork work;
        for (int i = 0; i < 2000; ++i) {
          writeFile(*pictures + std::to_string(i) + ".png", "png");
          writeFile(*site + "page" + std::to_string(i) + ".html", "html");
          if (i == 0) {
            writing.set_value();
          }
        }
        ended = true;
      }
      ScratchWork next;
      beyond = true;
      writeFile(*pictures + "late.png", "png");
    }).detach();
    writing.get_future().wait();
    const ScratchExit removal =
        removeScratchPathsForExit(std::chrono::seconds(30), std::chrono::seconds(1));
    std::string out = removal.listed ? "listed" : "not listed";
    for (const std::string &path : removal.left) {
      out += " left " + path;
    }
    return out + (ended ? "" : " before the work ended") + (beyond ? " beyond" : "");
  });
  EXPECT_TRUE(r.succeeded);
  EXPECT_EQ(r.output, "listed");
  EXPECT_TRUE(entriesOf(dir.path()).empty());
}

// A writer that does not end its stretch is waited for only up to the bound; what it makes in
// the folder meanwhile is removed again until the folder stays gone.
TEST(ScratchExit, AStuckWriterIsWaitedForOnlyBriefly) {
  ScratchDir dir;
  const ChildResult r = runInChild(60, [&]() -> std::string {
    const std::optional<std::string> pictures = makeScratchFolder(dir / "tmpimg.");
    if (!pictures) {
      return "no scratch";
    }
    std::promise<void> writing, release;
    std::shared_future<void> released = release.get_future().share();
    // Leaving a stretch never stops a thread: the writer can be joined.
    std::thread writer([&] {
      ScratchWork work;
      for (int i = 0; writeFile(*pictures + std::to_string(i) + ".png", "png"); ++i) {
        if (i == 0) {
          writing.set_value();
        }
      }
      released.wait();
    });
    writing.get_future().wait();
    const ScratchExit removal =
        removeScratchPathsForExit(std::chrono::milliseconds(50), std::chrono::seconds(5));
    release.set_value();
    writer.join();
    std::string out = removal.listed ? "listed" : "not listed";
    for (const std::string &path : removal.left) {
      out += " left " + path;
    }
    return out;
  });
  EXPECT_TRUE(r.succeeded);
  EXPECT_EQ(r.output, "listed");
  EXPECT_TRUE(entriesOf(dir.path()).empty());
}

// A tracked folder that cannot be removed is named, and the rest is removed all the same. The
// child works as an unprivileged user, for whom a folder without write permission keeps its
// files.
TEST(ScratchExit, NamesWhatCannotBeRemoved) {
  ScratchDir dir;
  const ChildResult r = runInChild(60, [&]() -> std::string {
    if (::geteuid() == 0 && (::chown(dir.path().c_str(), 65534, 65534) != 0 ||
                             ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      return "no unprivileged user";
    }
    const std::optional<std::string> kept = makeScratchFolder(dir / "tmpimg.");
    const std::optional<std::string> removed = makeScratchFolder(dir / "pptTemp.");
    if (!kept || !removed) {
      return "no scratch";
    }
    const std::string locked = *kept + "locked";
    if (::mkdir(locked.c_str(), 0700) != 0 || !writeFile(locked + "/page.png", "png") ||
        !writeFile(*removed + "slide.xml", "xml") || ::chmod(locked.c_str(), 0500) != 0) {
      return "no fixture";
    }
    const ScratchExit removal =
        removeScratchPathsForExit(std::chrono::seconds(1), std::chrono::milliseconds(50));
    std::string out = removal.listed ? "listed" : "not listed";
    for (const std::string &path : removal.left) {
      out += " left " + path;
    }
    out += entryExists(*removed) ? " pptTemp stays" : "";
    ::chmod(locked.c_str(), 0700);
    return out + "|" + kept->substr(0, kept->size() - 1);
  });
  if (r.output == "no unprivileged user") {
    GTEST_SKIP() << r.output;
  }
  EXPECT_TRUE(r.succeeded);
  const std::string keptFolder = r.output.substr(r.output.find('|') + 1);
  EXPECT_EQ(r.output, "listed left " + keptFolder + "|" + keptFolder);
}

} // namespace
