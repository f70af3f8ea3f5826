/*
 * Checks where a program looks for its resources, its per-user data and its temporary picture
 * folders, and when such a path is refused. The choices depend on environment variables, which the
 * whole process shares, so tests set them through ScopedEnv objects held for the length of a
 * scope. Tests that create folders first point XDG_DATA_HOME at a scratch folder, which keeps the
 * user's real data out of reach. The picture folder tests also redirect TMPDIR, so the path
 * returned shows which of the two places was chosen.
 */
#include "platform/FileOps.h"
#include "platform/Folders.h"

#include "platform/support/PlatformTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Must equal the file name of the built test binary. The support folder tests also use it as the
// last path component and in a length calculation.
const std::string kThisProgram = "platform_Folders_test";

TEST(Folders, ExecutableName) {
  EXPECT_EQ(executableName(), kThisProgram);
}

TEST(Folders, ResourceFolder) {
  const std::string source = QUENDRA_SOURCE_DIR "/resources";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // An empty `expected` is a marker, not a path: the result must then be an installed folder,
  // whose leading part is not fixed here.
  struct Case {
    const char *override;
    std::string program, expected;
  } cases[] = {
      {"/opt/res", self, "/opt/res"},
      {"/opt/res", "/usr/bin/quendra", "/opt/res"},
      {"", self, source},      // an empty override counts as none
      {nullptr, self, source}, // a program of this build tree
      {nullptr, "", ""},       // unknown program: the installed folder
      {nullptr, "/usr/bin/quendra", ""},
  };
  for (const Case &c : cases) {
    std::string got = resourceFolderFor(c.override, c.program);
    if (c.expected.empty()) {
      EXPECT_NE(got, source) << c.program;
      const std::string tail = "/share/quendra";
      // The size check comes first because the subtraction would wrap around for a shorter result
      // and make substr throw.
      EXPECT_TRUE(got.size() > tail.size() && got.substr(got.size() - tail.size()) == tail) << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.program;
    }
  }
}

TEST(Folders, ResourceDirOfTheRunningProgram) {
  {
    ScopedEnv unset(kResourceDirVariable, nullptr);
    EXPECT_EQ(resourceFolder(), QUENDRA_SOURCE_DIR "/resources");
    EXPECT_TRUE(fileExists(*resourceDir() + "/textencode.bundle/charset.config"));
  }
  {
    ScopedEnv set(kResourceDirVariable, "/some/resources");
    EXPECT_EQ(resourceDir(), "/some/resources");
  }
  // Longer than the 255 bytes callers keep: refused.
  std::string longest(255, 'r'), tooLong(256, 'r');
  // A leading slash makes both values absolute without changing their lengths, so 255 against 256
  // bytes is the only difference that matters.
  longest[0] = tooLong[0] = '/';
  {
    ScopedEnv set(kResourceDirVariable, longest.c_str());
    EXPECT_EQ(resourceDir(), longest);
  }
  {
    ScopedEnv set(kResourceDirVariable, tooLong.c_str());
    EXPECT_FALSE(resourceDir());
  }
}

TEST(Folders, SupportBase) {
  ScratchDir home;
  ScopedEnv homeVar("HOME", home.path().c_str());
  struct Case {
    const char *xdg;
    std::string expected;
  } cases[] = {
      {"/data/home", "/data/home"},
      {"/data/home//", "/data/home"},
      {"relative/data", home.path() + "/.local/share"}, // not absolute: ignored
      {"", home.path() + "/.local/share"},
      {nullptr, home.path() + "/.local/share"},
  };
  for (const Case &c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(supportBase(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(Folders, SupportDirIsMadeOnce) {
  ScratchDir data;
  ScopedEnv xdg("XDG_DATA_HOME", data.path().c_str());
  std::optional<std::string> first = supportDir();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, data / kThisProgram);
  EXPECT_TRUE(fs::is_directory(*first));
  writeFile(*first + "/log.txt", "kept");
  // A second call must return the same path and leave the log file in it alone.
  EXPECT_EQ(supportDir(), first);
  EXPECT_EQ(readFile(*first + "/log.txt"), "kept");

  EXPECT_EQ(supportFolder(kBundleName), data / "Quendra");
  EXPECT_TRUE(fs::is_directory(data / "Quendra"));
}

TEST(Folders, SupportDirTooLongIsRefused) {
  ScratchDir data;
  // "<base>/platform_Folders_test" one byte over 255.
  std::string base = data.path() + "/";
  // The program name has 21 bytes, so the base is filled up to 256 - 21 - 1 = 234 bytes; with the
  // joining slash the whole path has 256.
  base += std::string(256 - base.size() - kThisProgram.size() - 1, 'd');
  ScopedEnv xdg("XDG_DATA_HOME", base.c_str());
  EXPECT_FALSE(supportDir());
  // The refusal has to come before anything is created on disk.
  EXPECT_FALSE(entryExists(base));
  // One byte less gives 233 + 1 + 21 = 255, the longest path accepted.
  base.pop_back();
  ScopedEnv fits("XDG_DATA_HOME", base.c_str());
  std::optional<std::string> dir = supportDir();
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->size(), 255u);
  EXPECT_TRUE(fs::is_directory(*dir));
}

// Gives 0 when the entry can't be read, which fails the S_ISDIR check instead of passing by
// chance.
mode_t modeOf(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

bool startsWith(const std::string &s, const std::string &prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

TEST(Folders, PictureFolderIsPrivateAndFresh) {
  ScratchDir data, tmp;
  ScopedEnv xdg("XDG_DATA_HOME", data.path().c_str());
  ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  std::optional<std::string> a = makePictureFolder(), b = makePictureFolder();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  for (const std::string &folder : {*a, *b}) {
    EXPECT_TRUE(startsWith(folder, data / "Quendra/tmpimg.")) << folder;
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(S_ISDIR(modeOf(folder)));
    EXPECT_EQ(modeOf(folder) & 0777, 0700u) << folder;
  }
  // The name is appended directly because the returned folder already ends in a slash.
  writeFile(*a + "GraphicCurveImg_.png", "png");
  EXPECT_TRUE(removeItem(*a));
  EXPECT_FALSE(entryExists(*a));
  EXPECT_TRUE(fs::is_directory(*b));
}

TEST(Folders, PictureFolderAvoidsASupportFolderOthersControl) {
  ScratchDir data, tmp, elsewhere;
  ScopedEnv xdg("XDG_DATA_HOME", data.path().c_str());
  ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  // "Quendra" is a link to a folder somewhere else: nothing is made there.
  fs::create_directory_symlink(elsewhere.path(), data / "Quendra");
  std::optional<std::string> viaLink = makePictureFolder();
  ASSERT_TRUE(viaLink);
  EXPECT_TRUE(startsWith(*viaLink, tmp / "Quendra-tmpimg.")) << *viaLink;
  EXPECT_EQ(modeOf(*viaLink) & 0777, 0700u);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  // "Quendra" writable by others.
  fs::remove(data / "Quendra");
  fs::create_directory(data / "Quendra");
  // Set separately since the umask usually strips this bit when a folder is created.
  fs::permissions(data / "Quendra", fs::perms::others_write, fs::perm_options::add);
  std::optional<std::string> open = makePictureFolder();
  ASSERT_TRUE(open);
  EXPECT_TRUE(startsWith(*open, tmp / "Quendra-tmpimg.")) << *open;
  EXPECT_TRUE(fs::is_empty(data / "Quendra"));
}

} // namespace
