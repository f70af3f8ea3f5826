// The conversion driver on the plain-text target: page ranges, passwords, cancel, the probes
// and the refusals, on a three-page document whose page lines are known.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "convert/ExportWord.h"
#include "convert/support/ConversionFixtures.h"
#include "fonts/GlobalConfig.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/support/PdfTestFiles.h"
#include "platform/UserDefaults.h"

namespace {

// The outputs and temporaries in a folder: its entries but the source and the data folder.
std::set<std::string> entriesOf(const std::string &folder) {
  // Because `ec` is passed, a folder that cannot be opened gives an empty set instead of an
  // exception. The search stays at the top level, so a created subfolder counts as one name.
  std::set<std::string> names;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    // Both names are fixed by SetUp(), which writes doc.pdf and points XDG_DATA_HOME at data. A
    // rename there has to be repeated here, or the checks for an empty set would count them as
    // leftovers.
    if (name != "doc.pdf" && name != "data") {
      names.insert(name);
    }
  }
  return names;
}

bool exists(const std::string &path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link counts as present even when its target is
  // missing.
  return ::lstat(path.c_str(), &st) == 0;
}

// Records the progress the driver sends; optionally asks for a cancel at the first one.
class RecordingDelegate : public Quendra_AppDelegate {
public:
  // Runs inside the driver's export call, so a cancel asked for here already stands when the
  // driver goes on after the page.
  void UpDateTabView(int percent) override {
    progress.push_back(percent);
    if (cancelAtFirst) {
      setCancelRequested(true);
    }
  }
  std::vector<int> progress;
  bool cancelAtFirst = false;
};

// Keeps the parameter block together with the string its pageRange points into. A copied Request
// would still point into the original's string, so requests are handed around by pointer.
struct Request {
  // Zeroing leaves the fields a test does not set at zero or null, and the character arrays as
  // terminated empty strings.
  Request() { std::memset(&param, 0, sizeof param); }
  EXP_WORD_PARAM param;
  std::string range;
};

// Gives each test its own scratch folder with a three-page doc.pdf, clears the process-wide cancel
// flag before and after it, and puts XDG_DATA_HOME back.
class ExportWordTest : public testing::Test {
protected:
  void SetUp() override {
    // Picture folders of the runs go below the scratch folder.
    savedData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    // savedData is empty both for an unset variable and for one set to "". This flag tells them
    // apart, so TearDown() knows whether to set the variable again or remove it.
    hadData = std::getenv("XDG_DATA_HOME") != nullptr;
    ::setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
    plain = dir.write("doc.pdf", threePagePdf());
    setCancelRequested(false);
  }
  void TearDown() override {
    setCancelRequested(false);
    if (hadData) {
      ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  // A text request from `source` to `output` (relative to the scratch folder when not absolute).
  std::unique_ptr<Request> request(const std::string &source, const std::string &output,
                                   const std::string &range = "", const char *user = "",
                                   const char *owner = "") {
    auto r = std::make_unique<Request>();
    EXPECT_TRUE(setRequestPath(r->param.srcPath, source.c_str()));
    // A relative output goes below the scratch folder: "out.txt" becomes dir.path + "/out.txt". An
    // absolute or empty one is passed on unchanged.
    const std::string out = output.empty() || output[0] == '/' ? output : dir.path + "/" + output;
    EXPECT_TRUE(setRequestPath(r->param.dstPath, out.c_str()));
    setRequestPassword(r->param.userPassword, user);
    setRequestPassword(r->param.ownerPassword, owner);
    r->range = range;
    // The pointer stays good while r->range is neither changed nor moved. Returning the unique_ptr
    // moves the pointer alone, so the string keeps its address.
    r->param.pageRange = r->range.c_str();
    r->param.targetFormat = kTargetText;
    return r;
  }

  // Writes an encrypted copy of the plain document and returns its path, or "" when encryption
  // fails, which callers turn into a skip. The copy lies in the scratch folder, where entriesOf()
  // would list it.
  std::string encrypted(const std::string &user, const std::string &owner) {
    std::string why;
    const std::string path = dir.path + "/locked-" + user + ".pdf";
    if (!encryptPdf(plain, path, user, owner, &why)) {
      return "";
    }
    return path;
  }

  std::vector<std::string> outputLines(const std::string &name) {
    // The text output is UTF-16, so it is decoded before the known page lines are picked out of
    // it. That leaves the comparison independent of anything else in the file.
    return pageLinesIn(decodeUtf16Chunks(readFile(dir.path + "/" + name)));
  }

  TempDir dir;
  std::string plain;
  std::string savedData;
  bool hadData = false;
};

// Progress is 90 * n / 3 after the nth converted page, with the document's page count as divisor,
// not the selection's. "1,3," therefore ends at 60 and "2," at 30.
TEST_F(ExportWordTest, PageRangesSelectThePages) {
  const struct {
    const char *range;
    std::vector<std::string> lines;
    std::vector<int> progress;
  } cases[] = {
      {"", {kPageLines[0], kPageLines[1], kPageLines[2]}, {30, 60, 90}},
      {"2,", {kPageLines[1]}, {30}},
      {"1,3,", {kPageLines[0], kPageLines[2]}, {30, 60}},
      // Only pages beyond the count: nothing converted, no progress, an empty file.
      {"4,9,", {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("range \"") + c.range + "\"");
    RecordingDelegate delegate;
    auto r = request(plain, "out.txt", c.range);
    EXPECT_EQ(delegate.DllExportWord(&r->param), kExportOk);
    EXPECT_EQ(outputLines("out.txt"), c.lines);
    EXPECT_EQ(delegate.progress, c.progress);
    EXPECT_EQ(delegate.publishedPath(), dir.path + "/out.txt");
    // The next case starts without out.txt, so the lines and the published path it checks come
    // from its own run.
    std::remove((dir.path + "/out.txt").c_str());
  }
}

TEST_F(ExportWordTest, CancelAfterTheFirstPageStopsTheFile) {
  RecordingDelegate delegate;
  delegate.cancelAtFirst = true;
  auto r = request(plain, "out.txt");
  // A cancelled run still returns kExportOk. What sets it apart from a finished one is the empty
  // published path.
  EXPECT_EQ(delegate.DllExportWord(&r->param), kExportOk);
  EXPECT_EQ(delegate.progress, std::vector<int>{30});
  // Nothing is left under the output name, nor a temporary beside it.
  EXPECT_EQ(delegate.publishedPath(), "");
  EXPECT_EQ(entriesOf(dir.path), std::set<std::string>());
}

TEST_F(ExportWordTest, PasswordsOfAnEncryptedFile) {
  const std::string locked = encrypted("userpw", "ownerpw");
  if (locked.empty()) {
    GTEST_SKIP() << "no encrypted fixture (qpdf)";
  }
  // One right password is enough, whichever of the two it is. With neither given, or a wrong one
  // alone, the file stays closed.
  const struct {
    const char *user;
    const char *owner;
    bool opens;
  } cases[] = {
      {"", "", false},
      {"wrong", "", false},
      {"", "wrong", false},
      {"userpw", "", true},
      {"", "ownerpw", true},
      {"userpw", "ownerpw", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("user \"") + c.user + "\" owner \"" + c.owner + "\"");
    // Each case gets its own output name, such as "out-userpw-.txt" or "out--ownerpw.txt", so the
    // check for a missing output cannot trip over a file from another case.
    const std::string name = std::string("out-") + c.user + "-" + c.owner + ".txt";
    Quendra_AppDelegate delegate;
    auto r = request(locked, name, "", c.user, c.owner);
    // IsEncrypt tells whether the file is still locked under the passwords in the request, not
    // whether it is encrypted at all: with "userpw" it is false for this same file.
    EXPECT_EQ(delegate.IsEncrypt(&r->param), !c.opens);
    EXPECT_EQ(delegate.getNumPages(&r->param), c.opens ? 3 : -1);
    EXPECT_EQ(delegate.DllExportWord(&r->param), c.opens ? kExportOk : kExportNotOpened);
    if (c.opens) {
      EXPECT_EQ(outputLines(name),
                (std::vector<std::string>{kPageLines[0], kPageLines[1], kPageLines[2]}));
    } else {
      EXPECT_FALSE(exists(dir.path + "/" + name)) << "a locked file leaves no output";
    }
  }
}

TEST_F(ExportWordTest, OwnerPasswordOnlyOpensWithoutPasswords) {
  // An empty user password lets a reader open the document without being asked, so an encrypted
  // file of this kind counts as not locked.
  const std::string locked = encrypted("", "ownerpw");
  if (locked.empty()) {
    GTEST_SKIP() << "no encrypted fixture (qpdf)";
  }
  Quendra_AppDelegate delegate;
  auto r = request(locked, "out.txt");
  EXPECT_FALSE(delegate.IsEncrypt(&r->param));
  EXPECT_EQ(delegate.getNumPages(&r->param), 3);
  EXPECT_EQ(delegate.DllExportWord(&r->param), kExportOk);
  EXPECT_EQ(outputLines("out.txt").size(), 3u);
}

TEST_F(ExportWordTest, ProbesOfFilesThatDoNotOpen) {
  Quendra_AppDelegate delegate;
  const std::string damaged = dir.write("damaged.pdf", "%PDF-1.4\nnothing else\n");
  for (const std::string &source : {dir.path + "/missing.pdf", damaged}) {
    SCOPED_TRACE(source);
    auto r = request(source, "out.txt");
    // False here does not mean that the file opens. A missing or damaged file is told from a
    // readable one by the page count of -1.
    EXPECT_FALSE(delegate.IsEncrypt(&r->param));
    EXPECT_EQ(delegate.getNumPages(&r->param), -1);
    EXPECT_EQ(delegate.DllExportWord(&r->param), kExportNotOpened);
    EXPECT_FALSE(exists(dir.path + "/out.txt"));
  }
}

TEST_F(ExportWordTest, IsInRangeComparesEachPiece) {
  // Pieces are compared as whole numbers, so "12," does not select page 1, and an empty piece is
  // not read as page 0. The last piece needs no comma. An empty range selects nothing here,
  // although an export with it converts all pages.
  const struct {
    const char *range;
    int page;
    bool selected;
  } cases[] = {
      {"1,3,4,", 3, true},  {"1,3,4,", 2, false}, {"1,3,4,", 4, true},
      {"12,", 1, false},    {"12,", 12, true},    {"2,", 2, true},
      {"", 1, false},       {",", 0, false},      {"5", 5, true},
  };
  Quendra_AppDelegate delegate;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.range) + " page " + std::to_string(c.page));
    auto r = request(plain, "out.txt", c.range);
    EXPECT_EQ(delegate.isInRange(&r->param, c.page), c.selected);
  }
  // While a conversion's configuration exists, a selected page is recorded there.
  GlobalConfig config(nullptr);
  GlobalConfig *saved = globalConfig;
  // The global points at a local object, so it has to be restored before the test returns. The
  // checks in between are EXPECTs, which do not leave the function on failure.
  globalConfig = &config;
  auto r = request(plain, "out.txt", "2,7,");
  EXPECT_TRUE(delegate.isInRange(&r->param, 7));
  EXPECT_FALSE(delegate.isInRange(&r->param, 3));
  // Page 2 is in the range too but was not asked about, so it is not recorded: the set grows by
  // queries that succeed, not by parsing the range.
  EXPECT_EQ(config.selectedPages, (std::set<int>{7}));
  globalConfig = saved;
}

TEST_F(ExportWordTest, OutputFoldersAndRefusedPaths) {
  Quendra_AppDelegate delegate;
  // Missing folders above the output are created, spaces and quotes included.
  auto nested = request(plain, "new dir/it's \"here\"/out.txt");
  EXPECT_EQ(delegate.DllExportWord(&nested->param), kExportOk);
  EXPECT_TRUE(exists(dir.path + "/new dir/it's \"here\"/out.txt"));

  // A folder at the output path keeps its name: the output takes the next free one.
  const std::string folder = dir.path + "/taken";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  auto taken = request(plain, folder);
  EXPECT_EQ(delegate.DllExportWord(&taken->param), kExportOk);
  EXPECT_EQ(delegate.publishedPath(), folder + "(1)");

  // An output folder that cannot be written to: the device is not ready, with the reason.
  if (::geteuid() != 0) {
    const std::string closed = dir.path + "/closed";
    // Mode 0500 allows listing and entering but not creating files. Root ignores these bits, which
    // is why the block is left out for it.
    ASSERT_EQ(::mkdir(closed.c_str(), 0500), 0);
    auto refused = request(plain, closed + "/out.txt");
    EXPECT_EQ(delegate.DllExportWord(&refused->param), kExportDeviceNotReady);
    EXPECT_EQ(delegate.failureReason(), "output folder not writable (Permission denied)");
  }

  // A folder part of 256 bytes or more is refused, not cut.
  const std::string longFolder = dir.path + "/" + std::string(256, 'f') + "/";
  // The 256 letters alone reach the limit, however short the scratch path is. request() still
  // accepts the path, so the refusal comes from the export.
  auto tooLong = request(plain, longFolder + "out.txt");
  EXPECT_EQ(delegate.DllExportWord(&tooLong->param), kExportNotOpened);
  EXPECT_FALSE(exists(longFolder));

  // A path field without its NUL is refused.
  auto unterminated = request(plain, "out2.txt");
  // Overwrites the whole array, the terminating NUL included, so no end of string is left within
  // the field.
  for (wchar_t &c : unterminated->param.dstPath) {
    c = L'a';
  }
  EXPECT_EQ(delegate.DllExportWord(&unterminated->param), kExportNotOpened);
}

// A write that fails part-way (a file size limit, with SIGXFSZ ignored) fails the file with
// its reason and leaves nothing.
TEST_F(ExportWordTest, FailedTextWriteIsAFailure) {
  auto r = request(plain, "out.txt");
  // The size limit and the ignored signal apply to a whole process and the lowered hard limit
  // cannot be raised again without privilege, so they are confined to a child.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 40 bytes, less than the three pages need. With SIGXFSZ ignored,
    // the write beyond it fails with EFBIG instead of killing the child.
    const rlimit limit = {40, 40};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Quendra_AppDelegate delegate;
    // A failed EXPECT in the child would not reach the parent, so the result travels as the exit
    // code. Leaving through _exit also skips teardown and destructors, which would otherwise act
    // on the folder the parent still checks.
    const bool failed = delegate.DllExportWord(&r->param) == kExportWriterFailed &&
                        delegate.failureReason() ==
                            "the output could not be written (File too large)";
    ::_exit(failed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child ended by a signal fails the test as well, not just one that exits with 1.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(entriesOf(dir.path), std::set<std::string>());
}

TEST_F(ExportWordTest, UnknownTargetCountsPagesWithoutPasses) {
  RecordingDelegate delegate;
  auto r = request(plain, "out.bin");
  // No conversion belongs to this value, yet the run succeeds and reports each page. The output
  // just holds no page lines.
  r->param.targetFormat = 9;
  EXPECT_EQ(delegate.DllExportWord(&r->param), kExportOk);
  EXPECT_EQ(delegate.progress, (std::vector<int>{30, 60, 90}));
  EXPECT_TRUE(outputLines("out.bin").empty());
}

TEST(ExportWordRequest, PathsAndPasswords) {
  EXP_WORD_PARAM param;
  std::memset(&param, 0, sizeof param);
  // The two bytes C3 A9 are one character in UTF-8, so each pair becomes the single wide character
  // U+00E9.
  EXPECT_TRUE(setRequestPath(param.srcPath, "/tmp/\xc3\xa9t\xc3\xa9.pdf"));
  EXPECT_EQ(std::wstring(param.srcPath), L"/tmp/\u00e9t\u00e9.pdf");
  EXPECT_FALSE(setRequestPath(param.srcPath, "/tmp/\xff.pdf")); // not UTF-8
  // 1024 characters are refused and 1023 accepted, the difference being the room for the
  // terminating NUL.
  EXPECT_FALSE(setRequestPath(param.srcPath, std::string(1024, 'a').c_str()));
  EXPECT_TRUE(setRequestPath(param.srcPath, std::string(1023, 'a').c_str()));
  // An overlong password is cut to 32 characters without any report, unlike an overlong path,
  // which is refused.
  setRequestPassword(param.userPassword, std::string(40, 'p').c_str());
  EXPECT_EQ(std::string(param.userPassword), std::string(32, 'p'));
}

} // namespace
