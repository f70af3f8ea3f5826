#include "platform/FileOps.h"

#include "platform/support/PlatformTestSupport.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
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

// Every entry below `dir` with its kind and contents: "f name=bytes", "d name", "l name->target".
std::set<std::string> treeOf(const std::string &dir) {
  std::set<std::string> tree;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    std::string rel = it->path().lexically_relative(dir).string();
    if (it->is_symlink()) {
      tree.insert("l " + rel + "->" + fs::read_symlink(it->path()).string());
    } else if (it->is_directory()) {
      tree.insert("d " + rel);
    } else {
      tree.insert("f " + rel + "=" + readFile(it->path().string()));
    }
  }
  return tree;
}

// Messages presented to the user during a test.
std::vector<std::string> presented;
void recordPresented(const std::string &message) {
  presented.push_back(message);
}

class FileOps : public ::testing::Test {
protected:
  void SetUp() override {
    presented.clear();
    setErrorPresenter(recordPresented);
  }
  void TearDown() override { setErrorPresenter(nullptr); }

  // A small template folder: two files, a sub-folder and a link.
  std::string makeTemplate(const std::string &name) {
    std::string src = scratch / name;
    fs::create_directories(src + "/ppt/slides");
    writeFile(src + "/[Content_Types].xml", "<types/>");
    writeFile(src + "/ppt/slides/slide1.xml", "<slide/>");
    fs::create_symlink("ppt/slides/slide1.xml", src + "/link.xml");
    return src;
  }

  ScratchDir scratch;
};

TEST_F(FileOps, MakeDirTakesThePathAsItIs) {
  const char *names[] = {"plain",
                         "with space",
                         "quote\"d",
                         "it's",
                         "$(touch pwned)",
                         "`touch x`;y",
                         "semi;colon & amp",
                         "back\\slash",
                         "\xE6\x96\x87\xE4\xBB\xB6"};
  std::set<std::string> expected;
  for (const char *name : names) {
    EXPECT_TRUE(makeDir(scratch / name)) << name;
    struct stat st;
    ASSERT_EQ(::lstat((scratch / name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << name;
    expected.insert(name);
  }
  // Exactly those folders, nothing else (no command ran).
  EXPECT_EQ(entriesOf(scratch.path()), expected);
}

TEST_F(FileOps, MakeDirCreatesMissingParents) {
  std::string deep = scratch / "a b/c \"d\"/e";
  EXPECT_TRUE(makeDir(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_EQ(entriesOf(scratch / "a b"), std::set<std::string>{"c \"d\""});
  // Already there: still true, contents kept.
  writeFile(deep + "/keep", "1");
  EXPECT_TRUE(makeDir(deep));
  EXPECT_EQ(readFile(deep + "/keep"), "1");
  // A file in the way is left alone and the call fails.
  writeFile(scratch / "file", "data");
  EXPECT_FALSE(makeDir(scratch / "file"));
  EXPECT_EQ(readFile(scratch / "file"), "data");
  EXPECT_FALSE(makeDir(scratch / "file/below"));
  EXPECT_FALSE(makeDir(""));
}

// createFolder gives the reason the folder could not be made, or why what is in its place is
// not one.
TEST_F(FileOps, CreateFolderReportsWhy) {
  writeFile(scratch / "file", "data");
  struct Case {
    std::string path;
    std::errc reason;
  };
  std::vector<Case> cases = {
      {scratch / "file", std::errc::not_a_directory},
      {scratch / "file/below", std::errc::not_a_directory},
      {scratch / std::string(300, 'n'), std::errc::filename_too_long},
  };
  // Folders cannot be made in /sys, not even by root.
  if (fs::is_directory("/sys/kernel")) {
    cases.push_back({"/sys/quendra-test-folder", std::errc::operation_not_permitted});
  }
  if (::geteuid() != 0) {
    fs::create_directories(scratch / "closed");
    fs::permissions(scratch / "closed", fs::perms::owner_read | fs::perms::owner_exec);
    cases.push_back({scratch / "closed/sub", std::errc::permission_denied});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path.substr(0, 60));
    std::error_code ec;
    EXPECT_FALSE(createFolder(c.path, &ec));
    EXPECT_TRUE(ec == c.reason) << ec.message();
  }
  std::error_code ec;
  EXPECT_TRUE(createFolder(scratch / "made/below", &ec));
  EXPECT_TRUE(fs::is_directory(scratch / "made/below"));
}

TEST_F(FileOps, CpFilesReplacesTheDestinationByACopy) {
  std::string src = makeTemplate("pptRes.bundle");
  std::string work = scratch / "support/pptTemp";
  // Left over from an earlier run.
  fs::create_directories(work + "/old");
  writeFile(work + "/old/stale.xml", "stale");
  EXPECT_TRUE(cpFiles(work, src));
  EXPECT_EQ(treeOf(work), treeOf(src));
  EXPECT_EQ(treeOf(work), (std::set<std::string>{"f [Content_Types].xml=<types/>", "d ppt",
                                                 "d ppt/slides", "f ppt/slides/slide1.xml=<slide/>",
                                                 "l link.xml->ppt/slides/slide1.xml"}));
  // Missing parents of the destination are made.
  EXPECT_TRUE(cpFiles(scratch / "x/y/z", src));
  EXPECT_EQ(treeOf(scratch / "x/y/z"), treeOf(src));
  // A single file, also over a folder.
  writeFile(scratch / "one.txt", "one");
  EXPECT_TRUE(cpFiles(work, scratch / "one.txt"));
  EXPECT_EQ(readFile(work), "one");
  EXPECT_TRUE(presented.empty());
}

TEST_F(FileOps, FailedCopiesAreShownToTheUser) {
  std::string missing = scratch / "no such bundle";
  EXPECT_FALSE(cpFiles(scratch / "work", missing));
  ASSERT_EQ(presented.size(), 1u);
  EXPECT_NE(presented[0].find(missing), std::string::npos) << presented[0];
  EXPECT_NE(presented[0].find(scratch / "work"), std::string::npos) << presented[0];

  // A destination that cannot be replaced: its folder is a file.
  presented.clear();
  writeFile(scratch / "blocker", "b");
  writeFile(scratch / "src.txt", "s");
  EXPECT_FALSE(copyIfExists(scratch / "blocker/dst.txt", scratch / "src.txt"));
  EXPECT_EQ(presented.size(), 1u);
}

TEST_F(FileOps, DefaultPresenterWritesToStandardError) {
  setErrorPresenter(nullptr);
  testing::internal::CaptureStderr();
  presentError("Couldn't copy \"a\" to \"b\": denied");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Couldn't copy \"a\" to \"b\": denied\n");
}

TEST_F(FileOps, CopyIfExists) {
  // Missing source: nothing happens, nothing is shown.
  writeFile(scratch / "dst.png", "old");
  EXPECT_TRUE(copyIfExists(scratch / "dst.png", scratch / "missing.png"));
  EXPECT_EQ(readFile(scratch / "dst.png"), "old");
  // Existing source replaces the destination, file or folder.
  writeFile(scratch / "src.png", "new");
  EXPECT_TRUE(copyIfExists(scratch / "dst.png", scratch / "src.png"));
  EXPECT_EQ(readFile(scratch / "dst.png"), "new");
  fs::create_directory(scratch / "dstdir");
  writeFile(scratch / "dstdir/x", "x");
  EXPECT_TRUE(copyIfExists(scratch / "dstdir", scratch / "src.png"));
  EXPECT_EQ(readFile(scratch / "dstdir"), "new");
  std::string src = makeTemplate("tpl");
  EXPECT_TRUE(copyIfExists(scratch / "copy", src));
  EXPECT_EQ(treeOf(scratch / "copy"), treeOf(src));
  // The source itself is never touched.
  EXPECT_EQ(readFile(scratch / "src.png"), "new");
  EXPECT_TRUE(presented.empty());
}

TEST_F(FileOps, RemoveItemNeverFollowsLinks) {
  // Outside the removed tree: must survive.
  fs::create_directories(scratch / "outside/sub");
  writeFile(scratch / "outside/keep.txt", "keep");
  writeFile(scratch / "outside/sub/keep2.txt", "keep2");
  writeFile(scratch / "outside.txt", "keep3");

  std::string tree = scratch / "tmpimg.abc";
  fs::create_directories(tree + "/deep/er");
  writeFile(tree + "/a.png", "a");
  writeFile(tree + "/deep/er/b.png", "b");
  fs::create_directory_symlink(scratch / "outside", tree + "/dirlink");
  fs::create_symlink(scratch / "outside.txt", tree + "/deep/filelink");
  fs::create_symlink(scratch / "nowhere", tree + "/dangling");

  std::error_code ec;
  EXPECT_TRUE(removeItem(tree + "/", &ec)) << ec.message();
  EXPECT_FALSE(entryExists(tree));
  EXPECT_EQ(readFile(scratch / "outside/keep.txt"), "keep");
  EXPECT_EQ(readFile(scratch / "outside/sub/keep2.txt"), "keep2");
  EXPECT_EQ(readFile(scratch / "outside.txt"), "keep3");

  // A link to a folder, named with a trailing slash: only the link goes.
  fs::create_directory_symlink(scratch / "outside", scratch / "link");
  EXPECT_TRUE(removeItem(scratch / "link/"));
  EXPECT_FALSE(entryExists(scratch / "link"));
  EXPECT_EQ(readFile(scratch / "outside/keep.txt"), "keep");

  // A single file; nothing there is success.
  EXPECT_TRUE(removeItem(scratch / "outside.txt"));
  EXPECT_FALSE(entryExists(scratch / "outside.txt"));
  EXPECT_TRUE(removeItem(scratch / "not there"));
  // The root, the empty path and dot names are refused, their contents kept.
  fs::create_directories(scratch / "dots/inner");
  writeFile(scratch / "dots/inner/keep", "k");
  const std::string refused[] = {"/",
                                 "//",
                                 "",
                                 scratch / "dots/inner/..",
                                 scratch / "dots/inner/.",
                                 scratch / "dots/inner/./"};
  for (const std::string &path : refused) {
    EXPECT_FALSE(removeItem(path)) << path;
  }
  EXPECT_EQ(readFile(scratch / "dots/inner/keep"), "k");
}

// Two threads removing one folder at once (the conversion's own clean-up and the removal of a
// program a signal ends): entries the other took count as removed, so both succeed and the
// folder is gone, never left empty.
TEST_F(FileOps, RemovalsOfOneFolderAtOnceBothSucceed) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::string tree = scratch / ("tree" + std::to_string(round));
    for (int d = 0; d < 10; ++d) {
      const std::string sub = tree + "/sub" + std::to_string(d);
      fs::create_directories(sub);
      for (int f = 0; f < 100; ++f) {
        writeFile(sub + "/" + std::to_string(f) + ".png", "x");
      }
    }
    for (int f = 0; f < 500; ++f) {
      writeFile(tree + "/" + std::to_string(f) + ".png", "x");
    }
    std::atomic<int> ready{0};
    bool removed[2] = {false, false};
    std::error_code errors[2];
    auto remover = [&](int i) {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      removed[i] = removeItem(tree, &errors[i]);
    };
    std::thread a(remover, 0), b(remover, 1);
    a.join();
    b.join();
    EXPECT_TRUE(removed[0]) << errors[0].message();
    EXPECT_TRUE(removed[1]) << errors[1].message();
    EXPECT_FALSE(entryExists(tree));
  }
}

TEST_F(FileOps, CopyAndMoveNeverOverwrite) {
  writeFile(scratch / "a", "a");
  writeFile(scratch / "b", "b");
  std::error_code ec;
  EXPECT_FALSE(copyItem(scratch / "a", scratch / "b", &ec));
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_FALSE(moveItem(scratch / "a", scratch / "b", &ec));
  EXPECT_EQ(readFile(scratch / "a"), "a");
  EXPECT_EQ(readFile(scratch / "b"), "b");
  EXPECT_TRUE(moveItem(scratch / "a", scratch / "c", &ec));
  EXPECT_FALSE(entryExists(scratch / "a"));
  EXPECT_EQ(readFile(scratch / "c"), "a");
  EXPECT_FALSE(moveItem(scratch / "a", scratch / "d", &ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST_F(FileOps, MoveAcrossFileSystems) {
  // /dev/shm is a memory file system on Linux; skip where it shares the scratch folder's.
  struct stat shm, tmp;
  if (::stat("/dev/shm", &shm) != 0 || ::stat(scratch.path().c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev || ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second file system";
  }
  char pattern[] = "/dev/shm/quendra-move-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::string other = pattern;

  writeFile(other + "/output.zip", "zipped");
  std::error_code ec;
  EXPECT_TRUE(moveItem(other + "/output.zip", scratch / "result.xlsx", &ec)) << ec.message();
  EXPECT_EQ(readFile(scratch / "result.xlsx"), "zipped");
  EXPECT_FALSE(entryExists(other + "/output.zip"));

  std::string src = makeTemplate("tree");
  std::set<std::string> before = treeOf(src);
  EXPECT_TRUE(moveItem(src, other + "/moved", &ec)) << ec.message();
  EXPECT_EQ(treeOf(other + "/moved"), before);
  EXPECT_FALSE(entryExists(src));

  fs::remove_all(other);
}

TEST_F(FileOps, FileExists) {
  writeFile(scratch / "f", "");
  fs::create_directory(scratch / "d");
  fs::create_symlink(scratch / "f", scratch / "good");
  fs::create_symlink(scratch / "gone", scratch / "bad");
  EXPECT_TRUE(fileExists(scratch / "f"));
  EXPECT_TRUE(fileExists(scratch / "d"));
  EXPECT_TRUE(fileExists(scratch / "good"));
  EXPECT_FALSE(fileExists(scratch / "bad"));
  EXPECT_FALSE(fileExists(scratch / "none"));
}

} // namespace
