/*
 * Runs writeOfficePackage() on a small template and checks the archive it leaves, the report it
 * fills and the folders around it. The fixture builds the template and an empty work parent in a
 * scratch folder; package() turns them into a complete OfficePackage, which a test alters before
 * the call. Steps receive the work folder's path and add parts there, and zipEntryNames() then
 * reads the finished archive back. One test goes through exportOfficePackage() instead, to reach
 * the per-user support folder. Tests that change an environment variable put the old value back
 * before an assertion can leave the test.
 */
#include "writers/OfficePackage.h"

#include "platform/Folders.h"
#include "writers/support/OfficeTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

// Declared outside the unnamed namespace on purpose: inside it the name would get internal linkage
// and mean a different function.
std::string readFile(const std::string &path);

namespace {

// The template has five files, one of them hidden at the top level. The work parent starts empty,
// so a test can show that a work folder was removed by finding no entries in it.
class OfficePackageTest : public ::testing::Test {
protected:
  void SetUp() override {
    templateFolder = scratch.file("template.bundle");
    writeTextFile(templateFolder + "/[Content_Types].xml", "<Types/>");
    writeTextFile(templateFolder + "/_rels/.rels", "<Relationships/>");
    writeTextFile(templateFolder + "/docProps/app.xml", "<Properties/>");
    writeTextFile(templateFolder + "/ppt/presentation.xml", "<presentation/>");
    writeTextFile(templateFolder + "/.hidden", "not packed");
    workParent = scratch.file("support");
    ::mkdir(workParent.c_str(), 0700);
  }

  // Reads workParent when called, so a test that wants another work parent has to set it first.
  // Steps that a test appends come after the one that writes slide1.xml. That step needs
  // "ppt/slides", which the template lacks and createFolders supplies, because writePart() does
  // not make missing folders.
  OfficePackage package(const std::string &destination) const {
    OfficePackage p;
    p.templateFolder = templateFolder;
    p.workParent = workParent;
    p.workPrefix = "pptTemp";
    p.createFolders = {"ppt/media", "ppt/slides"};
    p.steps.push_back([](const std::string &work, std::string *failure) {
      return writePart(work + "/ppt/slides/slide1.xml", "<sld/>", failure);
    });
    p.destination = destination;
    return p;
  }

  ScratchDir scratch;
  std::string templateFolder, workParent;
};

TEST_F(OfficePackageTest, PacksTheTemplateAndTheWrittenPartsInNameOrder) {
  const std::string destination = scratch.file("out.pptx");
  // Starts with text in it to show that a successful run empties the report and doesn't just leave
  // it alone.
  std::string report = "stale";
  ASSERT_TRUE(writeOfficePackage(package(destination), &report)) << report;
  EXPECT_EQ(report, "");
  // Top-level names in byte order, each folder followed by what it holds (in the order zip
  // finds it); ".hidden" is left out, "_rels/.rels" kept.
  std::vector<std::string> names = zipEntryNames(destination);
  // Six entries up to and including "ppt/", then four below it. The check has to stop the test on
  // a mismatch, as the iterators at begin() + 6 below rely on it.
  ASSERT_EQ(names.size(), 10u);
  const std::vector<std::string> head = {"[Content_Types].xml", "_rels/", "_rels/.rels",
                                         "docProps/", "docProps/app.xml", "ppt/"};
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6), head);
  // Only the part below "ppt/" is sorted; sorting the whole list would hide a wrong order of the
  // top-level names.
  std::sort(names.begin() + 6, names.end());
  const std::vector<std::string> ppt = {"ppt/media/", "ppt/presentation.xml", "ppt/slides/",
                                        "ppt/slides/slide1.xml"};
  EXPECT_EQ(std::vector<std::string>(names.begin() + 6, names.end()), ppt);
  EXPECT_TRUE(folderEntries(workParent).empty());
}

// Pictures, compressed already, are stored as they are; the parts are deflated.
TEST_F(OfficePackageTest, PicturesAreStoredAsTheyAre) {
  OfficePackage p = package(scratch.file("pictures.pptx"));
  p.steps.push_back([](const std::string &work, std::string *failure) {
    // The same 4000 equal bytes go into all three parts. They would deflate very well, so a stored
    // entry can't come from zip finding the data incompressible: the difference must follow from
    // the file name.
    const std::string repeated(4000, 'x');
    return writePart(work + "/ppt/media/image1.png", repeated, failure) &&
           writePart(work + "/ppt/media/image2.jpeg", repeated, failure) &&
           writePart(work + "/ppt/slides/slide2.xml", repeated, failure);
  });
  std::string report;
  ASSERT_TRUE(writeOfficePackage(p, &report)) << report;
  std::vector<int> methods;
  const std::vector<std::string> names = zipEntryNames(p.destination, &methods);
  ASSERT_EQ(names.size(), methods.size());
  // Gives -1 for a name that isn't in the archive, which matches neither 0 (stored) nor 8
  // (deflated), so a missing entry fails the check as well.
  auto methodOf = [&](const std::string &name) {
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : methods[static_cast<size_t>(at - names.begin())];
  };
  EXPECT_EQ(methodOf("ppt/media/image1.png"), 0);
  EXPECT_EQ(methodOf("ppt/media/image2.jpeg"), 0);
  EXPECT_EQ(methodOf("ppt/slides/slide2.xml"), 8);
}

// Options from zip's environment variables would change the package (here: store nothing).
TEST_F(OfficePackageTest, ZipOptionsFromTheEnvironmentAreIgnored) {
  const char *old = std::getenv("ZIPOPT");
  // A copy, because setenv() may invalidate the pointer that getenv() returned.
  const std::string saved = old ? old : "";
  ::setenv("ZIPOPT", "-x *", 1);
  const std::string destination = scratch.file("env.pptx");
  std::string report;
  // The result is kept and asserted only after ZIPOPT is restored: a failing ASSERT returns at
  // once and would leave the option set for later tests.
  const bool ok = writeOfficePackage(package(destination), &report);
  if (old) {
    ::setenv("ZIPOPT", saved.c_str(), 1);
  } else {
    ::unsetenv("ZIPOPT");
  }
  ASSERT_TRUE(ok) << report;
  EXPECT_EQ(zipEntryNames(destination).size(), 10u);
}

TEST_F(OfficePackageTest, ReplacesAnOldDestinationAtAPathWithSpaceAndQuotes) {
  // Set before package() is called, which copies it. The quotes, spaces and "$(x)" here and in the
  // destination would be changed or split if a shell read the paths unquoted.
  workParent = scratch.file("my \"support\" it's");
  ::mkdir(workParent.c_str(), 0700);
  const std::string destination = scratch.file("old \"deck\" $(x).pptx");
  writeTextFile(destination, "old contents");
  std::string report;
  ASSERT_TRUE(writeOfficePackage(package(destination), &report)) << report;
  EXPECT_EQ(zipEntryNames(destination).front(), "[Content_Types].xml");
  EXPECT_TRUE(folderEntries(workParent).empty());
}

// Every failure gives false, a reason, the old destination as it was and no work folder.
TEST_F(OfficePackageTest, FailuresLeaveTheDestinationAndNoWorkFolder) {
  const std::string destination = scratch.file("keep.pptx");
  // Each case changes one thing in an otherwise working package. Only the start of the report is
  // compared, so text that varies, such as a path, may follow.
  struct Case {
    const char *name;
    std::function<void(OfficePackage &)> change;
    std::string reportStart;
  };
  const std::string stub =
      writeScript(scratch.file("zip-stub"), "echo 'zip warning: name not matched: x' >&2\n"
                                        "echo 'zip error: Nothing to do!' >&2\nexit 12\n");
  // Exits with 0 but writes nothing, so a good exit status alone must not count as success.
  const std::string silent = writeScript(scratch.file("zip-silent"), "exit 0\n");
  const std::vector<Case> cases = {
      {"zip exits 12", [&](OfficePackage &p) { p.zipProgram = stub; },
       "zip failed with status 12: zip warning: name not matched: x"},
      {"zip not found", [](OfficePackage &p) { p.zipProgram = "quendra-no-zip-here"; },
       kZipMissingMessage},
      {"zip makes no archive", [&](OfficePackage &p) { p.zipProgram = silent; },
       "zip made no archive"},
      {"no template", [&](OfficePackage &p) { p.templateFolder = scratch.file("none.bundle"); },
       "the template"},
      {"a step fails",
       [](OfficePackage &p) {
         p.steps.push_back([](const std::string &, std::string *failure) {
           *failure = "step failed";
           return false;
         });
       },
       "step failed"},
      {"a step throws",
       [](OfficePackage &p) {
         // The return type is spelled out because a body that only throws would be deduced as
         // void, which doesn't fit a step that returns bool.
         p.steps.push_back([](const std::string &, std::string *) -> bool {
           throw std::runtime_error("boom");
         });
       },
       "unexpected error: boom"},
      {"a part cannot be written",
       [](OfficePackage &p) {
         p.steps.push_back([](const std::string &work, std::string *failure) {
           return writePart(work + "/no/such/folder/part.xml", "<x/>", failure);
         });
       },
       "cannot create"},
      {"destination folder missing",
       [&](OfficePackage &p) { p.destination = scratch.file("missing/out.pptx"); },
       "cannot move the package"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so that damage done by one case can't show up in the next.
    writeTextFile(destination, "old contents");
    OfficePackage p = package(destination);
    c.change(p);
    std::string report;
    EXPECT_FALSE(writeOfficePackage(p, &report));
    EXPECT_EQ(report.compare(0, c.reportStart.size(), c.reportStart), 0) << report;
    EXPECT_EQ(readFile(destination), "old contents");
    EXPECT_TRUE(folderEntries(workParent).empty());
  }
}

// Both exports share one work parent. Each archive must hold its own tagged slide and not the
// other's, which would fail if they used the same work folder.
TEST_F(OfficePackageTest, TwoThreadsEachGetTheirOwnPackage) {
  std::atomic<int> inStep{0};
  auto run = [&](const std::string &tag, bool *ok, std::string *report) {
    OfficePackage p = package(scratch.file(tag + ".pptx"));
    p.steps.push_back([&inStep, tag](const std::string &work, std::string *failure) {
      // Both exports are in their part-writing step at the same time.
      ++inStep;
      // The deadline keeps the test from hanging: if one export fails before its step, the other
      // stops waiting after 10 seconds and the assertions below report the failure.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (inStep < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return writePart(work + "/ppt/slides/" + tag + ".xml", "<sld/>", failure);
    });
    *ok = writeOfficePackage(p, report);
  };
  bool okA = false, okB = false;
  std::string reportA, reportB;
  std::thread a(run, "A", &okA, &reportA);
  std::thread b(run, "B", &okB, &reportB);
  // Both threads are joined before the first ASSERT, since returning with a joinable thread would
  // end the whole program, and they write to locals of this test.
  a.join();
  b.join();
  ASSERT_TRUE(okA) << reportA;
  ASSERT_TRUE(okB) << reportB;
  const std::vector<std::string> namesA = zipEntryNames(scratch.file("A.pptx"));
  const std::vector<std::string> namesB = zipEntryNames(scratch.file("B.pptx"));
  EXPECT_NE(std::find(namesA.begin(), namesA.end(), "ppt/slides/slide1.xml"), namesA.end());
  EXPECT_NE(std::find(namesA.begin(), namesA.end(), "ppt/slides/A.xml"), namesA.end());
  EXPECT_EQ(std::find(namesA.begin(), namesA.end(), "ppt/slides/B.xml"), namesA.end());
  EXPECT_NE(std::find(namesB.begin(), namesB.end(), "ppt/slides/B.xml"), namesB.end());
  EXPECT_EQ(std::find(namesB.begin(), namesB.end(), "ppt/slides/A.xml"), namesB.end());
  EXPECT_TRUE(folderEntries(workParent).empty());
}

TEST_F(OfficePackageTest, WorkFolderIsPrivate) {
  std::string seen;
  OfficePackage p = package(scratch.file("private.pptx"));
  // Stays 0 if the step doesn't run or stat() fails, so the comparison with 0700 then fails. The
  // mode is taken inside the step because the work folder is gone once the call returns.
  mode_t mode = 0;
  p.steps.push_back([&](const std::string &work, std::string *) {
    seen = work;
    struct stat st;
    if (::stat(work.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
    }
    return true;
  });
  std::string report;
  ASSERT_TRUE(writeOfficePackage(p, &report)) << report;
  // The 9 is the length of "/pptTemp.": the work folder is named by workPrefix, a dot and an
  // ending that isn't checked.
  EXPECT_EQ(seen.compare(0, workParent.size() + 9, workParent + "/pptTemp."), 0) << seen;
  EXPECT_EQ(mode, 0700u);
}

// Across file systems the archive is copied beside the destination and renamed there.
TEST_F(OfficePackageTest, DestinationOnAnotherFileSystem) {
  struct stat work, shm;
  // The test means something only if the two folders are on different devices, where rename()
  // can't move a file from one to the other.
  if (::stat(workParent.c_str(), &work) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      work.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system";
  }
  // An array and not a pointer to a literal, because mkdtemp() writes the chosen name over the
  // X's.
  char pattern[] = "/dev/shm/quendra-office-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string destination = folder + "/deck.pptx";
  writeTextFile(destination, "old contents");
  std::string report;
  // Checked with EXPECT, so that a failure still reaches the unlink() and rmdir() below; the
  // scratch folder doesn't cover this path.
  const bool ok = writeOfficePackage(package(destination), &report);
  EXPECT_TRUE(ok) << report;
  EXPECT_EQ(zipEntryNames(destination).front(), "[Content_Types].xml");
  // The destination must be the only entry, so the copy made beside it has been renamed and not
  // left behind.
  EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"deck.pptx"});
  ::unlink(destination.c_str());
  ::rmdir(folder.c_str());
}

// Without a work folder of its own an export works in the per-user support folder; when that
// folder cannot be had, the report names it and says why, and the destination is untouched.
TEST_F(OfficePackageTest, AnUnusableSupportFolderIsNamedWithItsReason) {
  const char *saved = std::getenv("XDG_DATA_HOME");
  const std::string savedData = saved ? saved : "";
  const std::string data = scratch.file("data");
  const std::string program = executableName();
  writeTextFile(data + "/" + program, "a file where the folder goes");
  const std::string plain = scratch.file("plain");
  writeTextFile(plain, "a file where the data folder goes");
  // "<base>/<program>" one byte over the 255 a support folder may have.
  std::string base = scratch.file("");
  // With a 40-byte base and a 12-byte program name this adds 256 - 40 - 12 - 1 = 203 bytes; 243,
  // the slash and 12 make 256. Base and program name together must stay below 256 bytes, or the
  // unsigned subtraction wraps.
  base += std::string(256 - base.size() - program.size() - 1, 'd');
  struct Case {
    std::string dataHome, report;
  } cases[] = {
      {data, "the per-user support folder \"" + data + "/" + program +
                 "\" cannot be made: Not a directory"},
      {plain, "the per-user support folder \"" + plain + "/" + program +
                  "\" cannot be made: Not a directory"},
      {base, "the per-user support folder \"" + base + "/" + program +
                 "\" is longer than 255 bytes"},
  };
  const std::string destination = scratch.file("kept.xlsx");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dataHome);
    ::setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
    writeTextFile(destination, "old contents");
    // Only the template folder is set. The package still carries the fixture's workParent, yet the
    // expected reports name the support folder, so the place to work is decided by this object.
    OfficeFolders folders;
    folders.templateFolder = templateFolder;
    std::string report;
    EXPECT_FALSE(exportOfficePackage(package(destination), folders, "excelRes.bundle",
                                     "workbook", &report));
    EXPECT_EQ(report, c.report);
    EXPECT_EQ(readFile(destination), "old contents");
  }
  if (saved) {
    ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

} // namespace
