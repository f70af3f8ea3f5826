/*
 * Checks how a path is split into folder, title and extension, and how a free name is found when
 * the wanted one is taken. The splitting cases are plain strings and touch no disk. The renaming
 * cases need real entries, so a fixture makes a scratch folder for each test, fills it with files,
 * folders or a link, and compares the returned path with the expected one. The renaming functions
 * only return a name and create nothing, so a test has to create each result itself before asking
 * for the next.
 */
#include "base/WqStringFunctions.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The extension starts at the last dot of the file name and keeps that dot; dots in folder names
// don't count, so "/x.y/readme" has none. A name whose only dot comes first is all extension:
// ".hidden" has an empty title.
TEST(PathStrings, PartsOfAPath) {
  struct Case {
    const char *path, *fileName, *dir, *title, *ext;
  } cases[] = {
      {"/a/b/report.final.pdf", "report.final.pdf", "/a/b/", "report.final", ".pdf"},
      {"/x.y/readme", "readme", "/x.y/", "readme", ""},
      {"name.pdf", "name.pdf", "", "name", ".pdf"},
      {"/out/a", "a", "/out/", "a", ""},
      {"", "", "", "", ""},
      {"/", "", "/", "", ""},
      {"/out/", "", "/out/", "", ""},
      {"/a/.hidden", ".hidden", "/a/", "", ".hidden"},
      {"archive.tar.gz", "archive.tar.gz", "", "archive.tar", ".gz"},
      {"a.", "a.", "", "a", "."},
      {"dir/sub dir/my \"q\" file.txt", "my \"q\" file.txt", "dir/sub dir/", "my \"q\" file",
       ".txt"},
      {"/\xE6\x96\x87\xE4\xBB\xB6/\xE6\x8A\xA5\xE5\x91\x8A.pdf", "\xE6\x8A\xA5\xE5\x91\x8A.pdf",
       "/\xE6\x96\x87\xE4\xBB\xB6/", "\xE6\x8A\xA5\xE5\x91\x8A", ".pdf"},
      {"//double//slash.x", "slash.x", "//double//", "slash", ".x"},
      {"a.b/c.d/e", "e", "a.b/c.d/", "e", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GetFileNameFromFullPath(c.path), c.fileName);
    EXPECT_EQ(GetDirFromFullPath(c.path), c.dir);
    EXPECT_EQ(GetTitleFromFullPath(c.path), c.title);
    EXPECT_EQ(GetExtFromFullPath(c.path), c.ext);
    // The parts put together give the path back.
    EXPECT_EQ(GetDirFromFullPath(c.path) + GetTitleFromFullPath(c.path) +
                  GetExtFromFullPath(c.path),
              c.path);
  }
}

class UniqueNames : public ::testing::Test {
protected:
  void SetUp() override {
    // A writable array, since mkdtemp replaces the X's in place with the name of the folder it
    // made.
    char pattern[] = "/tmp/quendra-names-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = cur = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Starts a case in a fresh sub-folder and makes its existing entries ("name/" a folder).
  void startCase(int i, const std::vector<const char *> &existing) {
    // A numbered sub-folder per case keeps the entries of one case from taking names in the next.
    cur = dir + "/" + std::to_string(i);
    std::filesystem::create_directory(cur);
    for (std::string name : existing) {
      // Entries are made in list order, so a folder must come before what lies in it, as "x.y/"
      // before "x.y/readme". An empty name is not allowed, as back() needs a character.
      if (name.back() == '/') {
        mkdir(name.substr(0, name.size() - 1));
      } else {
        touch(name);
      }
    }
  }
  std::string at(const std::string &name) const { return cur + "/" + name; }
  void touch(const std::string &name) const { std::ofstream(at(name)) << "x"; }
  void mkdir(const std::string &name) const { std::filesystem::create_directory(at(name)); }

  std::string dir, cur;
};

TEST_F(UniqueNames, FileAndFolderNames) {
  using Rename = std::optional<std::string> (*)(const std::string &, int *);
  const Rename file = RenameFileNameIfExist, folder = RenamePathIfExist;
  struct Case {
    Rename rename;
    std::vector<const char *> existing; // "name/" is a folder
    const char *given, *expected;
  } cases[] = {
      {file, {}, "a.doc", "a.doc"},
      {file, {"a.doc"}, "a.doc", "a(1).doc"},
      {file, {"a.doc", "a(1).doc"}, "a.doc", "a(2).doc"},
      {file, {"a.doc", "a(1).doc", "a(2).doc", "a(3).doc"}, "a.doc", "a(4).doc"},
      // Every candidate is built from the given name.
      {file, {"a(1).doc"}, "a(1).doc", "a(1)(1).doc"},
      {file, {"a(1).doc"}, "a.doc", "a.doc"},
      {file, {"a"}, "a", "a(1)"},
      {file, {"r.final.pdf"}, "r.final.pdf", "r.final(1).pdf"},
      // A folder of the same name is taken too.
      {file, {"d.txt/"}, "d.txt", "d(1).txt"},
      {file, {"x.y/", "x.y/readme"}, "x.y/readme", "x.y/readme(1)"},
      {file, {"with space.txt"}, "with space.txt", "with space(1).txt"},
      {folder, {}, "a_html", "a_html"},
      {folder, {"a_html/"}, "a_html", "a_html(1)"},
      {folder, {"a_html/", "a_html(1)/"}, "a_html", "a_html(2)"},
      // The suffix goes at the very end, after any ".".
      {folder, {"b.pdf_image/"}, "b.pdf_image", "b.pdf_image(1)"},
      {folder, {"c.d"}, "c.d", "c.d(1)"},
      // A file of the candidate's name is taken as well.
      {folder, {"e/", "e(1)"}, "e", "e(2)"},
  };
  int i = 0;
  for (const Case &c : cases) {
    startCase(i++, c.existing);
    // A call through a function pointer has no default arguments, so the null counter is passed
    // explicitly.
    std::optional<std::string> result = c.rename(at(c.given), nullptr);
    ASSERT_TRUE(result) << c.given;
    EXPECT_EQ(*result, at(c.expected)) << c.given;
  }
}

TEST_F(UniqueNames, DanglingLinkIsTaken) {
  // The link's target doesn't exist, so a check that follows links would report the name as free.
  ASSERT_EQ(::symlink((dir + "/nowhere/target").c_str(), at("out.png").c_str()), 0);
  EXPECT_EQ(RenameFileNameIfExist(at("out.png")), at("out(1).png"));
  EXPECT_EQ(RenamePathIfExist(at("out.png")), at("out.png(1)"));
}

TEST_F(UniqueNames, ResumesAfterTheLastNumber) {
  touch("p.png");
  // The counter goes in as the last number used and comes out as the number chosen, so 0 starts
  // the search at (1).
  int last = 0;
  EXPECT_EQ(RenameFileNameIfExist(at("p.png"), &last), at("p(1).png"));
  EXPECT_EQ(last, 1);
  touch("p(1).png");
  EXPECT_EQ(RenameFileNameIfExist(at("p.png"), &last), at("p(2).png"));
  EXPECT_EQ(last, 2);
  touch("p(2).png");
  // A freed lower number is not searched again when resuming, but is without.
  std::filesystem::remove(at("p(1).png"));
  // The counter holds 2, so the search starts at (3) although (1) is free again; the call below
  // without a counter finds (1).
  EXPECT_EQ(RenameFileNameIfExist(at("p.png"), &last), at("p(3).png"));
  EXPECT_EQ(last, 3);
  EXPECT_EQ(RenameFileNameIfExist(at("p.png")), at("p(1).png"));
  // A free name leaves the number alone.
  int other = 7;
  EXPECT_EQ(RenameFileNameIfExist(at("q.png"), &other), at("q.png"));
  EXPECT_EQ(other, 7);
  touch("f");
  int folderLast = 4;
  // Numbers 1 to 4 are never tried, though none of them is taken: the search starts at 4 + 1.
  EXPECT_EQ(RenamePathIfExist(at("f"), &folderLast), at("f(5)"));
  EXPECT_EQ(folderLast, 5);
}

// A path of exactly `length` bytes naming `name` in the scratch folder, padded with "./".
std::string paddedPath(const std::string &dir, const std::string &name, size_t length) {
  std::string path = dir + "/";
  // "./" and repeated slashes don't change which file a path names, so the length grows while the
  // target stays the same. The length must be at least that of the folder, a slash and the name,
  // or the subtraction below wraps around.
  while (path.size() + name.size() + 2 <= length) {
    path += "./";
  }
  // The loop leaves zero or one byte to fill, and an extra slash fills the odd one.
  path += std::string(length - path.size() - name.size(), '/');
  return path + name;
}

TEST_F(UniqueNames, TooLongIsRefused) {
  touch("a.doc");
  // Free names: up to 1023 bytes come back unchanged, 1024 are refused.
  std::string free1023 = paddedPath(dir, "z.doc", 1023);
  ASSERT_EQ(free1023.size(), 1023u);
  EXPECT_EQ(RenameFileNameIfExist(free1023), free1023);
  EXPECT_EQ(RenamePathIfExist(free1023), free1023);
  EXPECT_FALSE(RenameFileNameIfExist(paddedPath(dir, "z.doc", 1024)));
  EXPECT_FALSE(RenamePathIfExist(paddedPath(dir, "z.doc", 1024)));
  // Taken names: the candidate "(1)" adds three bytes.
  std::string taken1020 = paddedPath(dir, "a.doc", 1020);
  std::optional<std::string> fits = RenameFileNameIfExist(taken1020);
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->size(), 1023u);
  // The last 8 bytes are exactly "a(1).doc", so the suffix went before the extension and the
  // padding was kept.
  EXPECT_EQ(fits->substr(fits->size() - 8), "a(1).doc");
  // 1021 + 3 = 1024 bytes, one past the longest accepted result, although the given path itself
  // would fit.
  EXPECT_FALSE(RenameFileNameIfExist(paddedPath(dir, "a.doc", 1021)));
  EXPECT_TRUE(RenamePathIfExist(paddedPath(dir, "a.doc", 1020)));
  EXPECT_FALSE(RenamePathIfExist(paddedPath(dir, "a.doc", 1021)));
}

} // namespace
