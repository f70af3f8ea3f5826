/*
 * Checks how a GlobalConfig is built from configuration text and what it answers afterwards. Most
 * tests write small files into a temporary folder, construct the object on one of them while
 * standard error is captured if messages matter, and then query settings, files and maps. A table
 * of cases covers command parsing and its messages; separate tests cover search order, folder
 * lookup, caches and encoders. Two pieces of process-wide state are involved: the globalConfig
 * pointer, which some readers consult and which must be set before such a lookup, and HOME, which
 * is put back after construction.
 */
#include "fonts/GlobalConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "base/ErrorReport.h"
#include "fonts/CodeToUnicodeMap.h"
#include "fonts/UnicodeOutputMap.h"
#include "pdf/ByteString.h"

namespace {

namespace fs = std::filesystem;

// Owns one scratch folder for the length of a test and deletes it with its contents at scope end.
// Pass it by reference, since a copy would delete the same folder when it is destroyed.
class TempDir {
public:
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "quendra-config-XXXXXX").string();
    // mkdtemp replaces the X characters inside templ itself, so templ holds the real name after
    // success. On failure path is left empty, which tests can check for.
    path = mkdtemp(templ.data()) ? templ : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing, which matters
    // because an exception leaving a destructor would end the whole test run.
    fs::remove_all(path, ec);
  }
  // Returns the full path, ready to be placed in a configuration text. The name may contain
  // subfolders, as in "cmap dir/Adobe-GB1/X"; they are created first because ofstream does not
  // create folders.
  std::string write(const std::string &name, const std::string &content) const {
    std::string p = path + "/" + name;
    fs::create_directories(fs::path(p).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before its path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string path;
};

// Resumes the search behind the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty: it would match at every position and,
// with a non-empty replacement, the loop would not end.
std::string replaceAll(std::string s, const std::string &from, const std::string &to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) {
    s.replace(pos, from.size(), to);
  }
  return s;
}

// Takes ownership of the string and deletes it, so pass only results the caller has to free, not a
// ByteString on the stack. Null becomes "<null>", which keeps it distinct from an empty string.
std::string str(ByteString *s) {
  std::string r = s ? std::string(s->chars(), static_cast<size_t>(s->length())) : "<null>";
  delete s;
  return r;
}

// One configuration text with the exact standard error it must produce; an empty messages field
// demands silence. The check is optional, and nullptr means that the messages alone are compared.
struct ConfigCase {
  const char *name;
  const char *config;   // "$D" stands for the temporary folder
  const char *messages; // standard error after construction ("$D" and "$F" = config file)
  std::function<void(GlobalConfig &, const TempDir &)> check;
};

class GlobalConfigFileTest : public ::testing::TestWithParam<ConfigCase> {};

// Each case gets a new folder holding the same helper files, so table entries can refer to them
// through "$D" without creating anything.
TEST_P(GlobalConfigFileTest, ReadsCommandsAndReportsBadLines) {
  const ConfigCase &c = GetParam();
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  // Files some cases refer to.
  dir.write("inc.conf", "textEncoding UTF-8\nbogus\n");
  // This file includes itself, so reading it ends only through the limit on include depth.
  dir.write("loop.conf", "include " + dir.path + "/loop.conf\n");
  dir.write("cmap dir/Adobe-GB1/X", "x");
  dir.write("names.txt", "0041 A\nbad\n20ac euro\nzz nohex\n");
  std::string file = dir.write("main.conf", replaceAll(c.config, "$D", dir.path));

  // Commands are read inside the constructor, so the capture encloses just that call. Messages
  // caused later by a check do not enter the comparison.
  testing::internal::CaptureStderr();
  GlobalConfig config(file.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  std::string expected = replaceAll(replaceAll(c.messages, "$F", file), "$D", dir.path);
  // The whole text is compared, so an additional, missing or reordered message fails the case, as
  // does a wrong line number.
  EXPECT_EQ(err, expected);
  if (c.check) {
    c.check(config, dir);
  }
}

// Names in messages can differ from the keyword in the file: psEmbedType1Fonts is reported as
// 'psEmbedType1' and displayFontT1 as 'display*Font*'. Line numbers count comments and blank
// lines, and within an included file they refer to that file.
const ConfigCase kConfigCases[] = {
    {"Include", "include $D/inc.conf\ntextEOL dos\n",
     "Error: Unknown config file command 'bogus' ($D/inc.conf:2)\n",
     [](GlobalConfig &c, const TempDir &) {
       // The encoding comes from the included file and the line ending from the line after the
       // include, so reading goes on in the outer file even though the included one had a bad
       // command.
       EXPECT_EQ(str(c.textEncodingName()), "UTF-8");
       EXPECT_EQ(c.textEol(), kLineEndDos);
     }},
    {"IncludeMissing", "include $D/none.conf\ninclude\n",
     "Error: Couldn't find included config file: '$D/none.conf' ($F:1)\n"
     "Error: Bad 'include' config file command ($F:2)\n",
     nullptr},
    {"IncludeCycleEnds", "include $D/loop.conf\n",
     "Error: Config files included too deeply: '$D/loop.conf' ($D/loop.conf:1)\n", nullptr},
    {"QuotedDirectoryKeepsSpace",
     "cMapDir Adobe-GB1 \"$D/cmap dir/Adobe-GB1\"\ncMapDir Adobe-CNS1 '$D/cmap dir/x\n", "",
     [](GlobalConfig &c, const TempDir &) {
       ByteString gb("Adobe-GB1"), cns("Adobe-CNS1"), x("X");
       // Without the quotes the folder name would break at its space. The second command lacks its
       // closing quote and still gives no message, but its folder holds no X, hence the null
       // below.
       FILE *f = c.openCMapFile(&gb, &x);
       EXPECT_NE(f, nullptr);
       if (f) {
         fclose(f);
       }
       EXPECT_EQ(c.openCMapFile(&cns, &x), nullptr);
     }},
    {"UnknownAndOldKeywords",
     "foo 1\nfontpath /x\nt1libControl low\ndisplayCIDFontX a b\n# comment\n\n",
     "Error: Unknown config file command 'foo' ($F:1)\n"
     "Error: Unknown config file command 'fontpath' ($F:2)\n"
     "Error: -- the config file format has changed since version 0.9x\n"
     "Error: Unknown config file command 't1libControl' ($F:3)\n"
     "Error: -- The t1libControl and freetypeControl options have been replaced\n"
     "Error:    by the enableT1lib, enableFreeType, and antialias options\n"
     "Error: Unknown config file command 'displayCIDFontX' ($F:4)\n"
     "Error: -- X fonts are no longer supported\n",
     nullptr},
    {"BadTextEolKeepsValue", "textEOL mac\ntextEOL crlf\ntextEOL\n",
     "Error: Bad 'textEOL' config file command ($F:2)\n"
     "Error: Bad 'textEOL' config file command ($F:3)\n",
     [](GlobalConfig &c, const TempDir &) { EXPECT_EQ(c.textEol(), kLineEndMac); }},
    {"ErrQuietSilencesTheRest", "foo\nerrQuiet yes\nbar\ntextEOL bad\n",
     "Error: Unknown config file command 'foo' ($F:1)\n",
     [](GlobalConfig &c, const TempDir &) {
       EXPECT_TRUE(c.errQuiet());
       // reportError receives no configuration, so the quiet setting is put within its reach
       // through the process pointer.
       globalConfig = &c;
       testing::internal::CaptureStderr();
       reportError(-1, "later message");
       EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
       globalConfig = nullptr;
     }},
    {"YesNoAndCountMessages",
     "antialias maybe\nantialias no\npsEmbedType1Fonts x\ndisplayFontT1 a\ncidToUnicode a\n"
     "psNamedFont16 a X b c\npsLevel level4\npsLevel level3Sep\nprintCommands yes no\n",
     "Error: Bad 'antialias' config file command ($F:1)\n"
     "Error: Bad 'psEmbedType1' config file command ($F:3)\n"
     "Error: Bad 'display*Font*' config file command ($F:4)\n"
     "Error: Bad 'cidToUnicode' config file command ($F:5)\n"
     "Error: Bad 'psNamedFont16' config file command ($F:6)\n"
     "Error: Bad 'psLevel' config file command ($F:7)\n"
     "Error: Bad 'printCommands' config file command ($F:9)\n",
     [](GlobalConfig &c, const TempDir &) {
       // A rejected value leaves the setting alone and reading continues: "maybe" is refused, then
       // "no" takes effect. In the same way level4 is refused before level3Sep is accepted, and
       // printCommands with two words stays off.
       EXPECT_FALSE(c.antialias());
       EXPECT_TRUE(c.psEmbedType1());
       EXPECT_EQ(c.psLevel(), kPsLevel3Sep);
       EXPECT_FALSE(c.printCommands());
     }},
    {"PaperSize", "psPaperSize 500 700\npsPaperSize B5\n",
     "Error: Bad 'psPaperSize' config file command ($F:2)\n",
     [](GlobalConfig &c, const TempDir &) {
       int llx, lly, urx, ury;
       // One psPaperSize command sets both the paper size and the imageable area, which starts at
       // 0,0. The refused B5 on the second line changes neither.
       c.psImageableArea(&llx, &lly, &urx, &ury);
       EXPECT_EQ(llx, 0);
       EXPECT_EQ(lly, 0);
       EXPECT_EQ(urx, 500);
       EXPECT_EQ(ury, 700);
       EXPECT_EQ(c.psPaperWidth(), 500);
       EXPECT_EQ(c.psPaperHeight(), 700);
     }},
    {"NameToUnicode", "nameToUnicode $D/names.txt\nnameToUnicode $D/absent.txt\n",
     "Error: Bad line in 'nameToUnicode' file ($D/names.txt:2)\n"
     "Error: Couldn't open 'nameToUnicode' file '$D/absent.txt'\n",
     [](GlobalConfig &c, const TempDir &) {
       EXPECT_EQ(c.unicodeForGlyphName("euro"), 0x20acu);
       EXPECT_EQ(c.unicodeForGlyphName("A"), 0x41u);
       // Zero is the answer for a name without a mapping, so the line with the unreadable code
       // added nothing.
       EXPECT_EQ(c.unicodeForGlyphName("nohex"), 0u);
     }},
};

// Supplies the suffix of each test name. GoogleTest requires these to be unique and free of spaces
// and punctuation, which restricts the name field of the table.
std::string caseName(const testing::TestParamInfo<ConfigCase> &info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GlobalConfigFileTest, testing::ValuesIn(kConfigCases), caseName);

TEST(GlobalConfigTest, LineOfSixHundredBytesIsReadAsTwoCommands) {
  TempDir dir;
  // 510 bytes, then 89 more and the line feed: the second piece is a command of its own.
  std::string line = "textEncoding " + std::string(497, 'A') + std::string(89, 'B') + "\n";
  // 13 bytes of "textEncoding " plus 497, 89 and the line feed make 600. The split point depends
  // on this sum, so the test stops if the text is changed carelessly.
  ASSERT_EQ(line.size(), 600u);
  std::string file = dir.write("c.conf", line + "textEOL bad\n");
  testing::internal::CaptureStderr();
  GlobalConfig config(file.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Error: Unknown config file command '" + std::string(89, 'B') + "' (" + file +
                     ":2)\nError: Bad 'textEOL' config file command (" + file + ":3)\n");
  EXPECT_EQ(str(config.textEncodingName()), std::string(497, 'A'));
}

TEST(GlobalConfigTest, DefaultsWithoutAnyFile) {
  TempDir home;
  std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
  // An empty home folder keeps the user's own configuration file from changing the defaults under
  // test.
  setenv("HOME", home.path.c_str(), 1);
  struct stat st;
  // A system-wide file would also override defaults and cannot be redirected through HOME, so its
  // presence is recorded here. The skip comes after HOME is restored, so leaving early does not
  // affect later tests.
  bool systemFile = stat("/usr/local/etc/quendrarc", &st) == 0;
  GlobalConfig config(nullptr);
  setenv("HOME", oldHome.c_str(), 1);
  if (systemFile) {
    GTEST_SKIP() << "a system-wide configuration file is installed";
  }
  EXPECT_EQ(str(config.textEncodingName()), "Latin1");
  EXPECT_EQ(config.textEol(), kLineEndUnix);
  EXPECT_TRUE(config.textPageBreaks());
  EXPECT_FALSE(config.textKeepTinyChars());
  EXPECT_EQ(str(config.initialZoom()), "125");
  EXPECT_TRUE(config.antialias());
  EXPECT_TRUE(config.mapNumericCharNames());
  EXPECT_FALSE(config.printCommands());
  EXPECT_FALSE(config.errQuiet());
  EXPECT_EQ(config.psPaperWidth(), 612);
  EXPECT_EQ(config.psPaperHeight(), 792);
  EXPECT_EQ(config.psLevel(), kPsLevel2);
  EXPECT_TRUE(config.psCrop());
  EXPECT_FALSE(config.psExpandSmaller());
  EXPECT_FALSE(config.psUnkeyedFlag());
  EXPECT_EQ(str(config.psFile()), "<null>");
  // HOME already has its old value here, so this also shows that the settings folder is fixed
  // during construction.
  EXPECT_EQ(str(config.settingsDir()), home.path + "/.quendra");
  // Capture state.
  EXPECT_TRUE(config.pathList.empty());
  EXPECT_TRUE(config.rulingList.empty());
  EXPECT_TRUE(config.maskedImageList.empty());
  EXPECT_TRUE(config.selectedPages.empty());
  EXPECT_EQ(config.targetFormat, -1);
  EXPECT_EQ(config.paintSequence, 0);
  EXPECT_EQ(config.lastPathWasRect, 0);
  EXPECT_TRUE(config.encodingBundleDir.empty());
}

// The given file wins over the one in HOME. A path that cannot be found and an empty path both
// fall back to .quendrarc, whose different encoding shows which file was read.
TEST(GlobalConfigTest, SearchOrderGivenFileThenHomeFile) {
  TempDir home;
  home.write(".quendrarc", "textEncoding UCS-2\n");
  std::string given = home.write("given.conf", "textEncoding ASCII7\n");
  std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", home.path.c_str(), 1);
  {
    GlobalConfig config(given.c_str());
    EXPECT_EQ(str(config.textEncodingName()), "ASCII7");
  }
  {
    GlobalConfig config((home.path + "/missing.conf").c_str());
    EXPECT_EQ(str(config.textEncodingName()), "UCS-2");
  }
  {
    GlobalConfig config("");
    EXPECT_EQ(str(config.textEncodingName()), "UCS-2");
  }
  setenv("HOME", oldHome.c_str(), 1);
}

// Reads the real file from the source tree, so a command in it that the parser complains about
// fails here.
TEST(GlobalConfigTest, ShippedConfigurationReadsCleanly) {
  std::string file =
      std::string(QUENDRA_SOURCE_DIR) + "/resources/textencode.bundle/charset.config";
  testing::internal::CaptureStderr();
  GlobalConfig config(file.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(str(config.textEncodingName()), "UTF-8");
  EXPECT_EQ(config.textEol(), kLineEndUnix);
}

TEST(GlobalConfigTest, DestructorClearsTheProcessPointer) {
  // Allocated on the heap so that the test decides when the destructor runs and can look at the
  // pointer afterwards.
  GlobalConfig *config = new GlobalConfig("/nonexistent/quendra.conf");
  globalConfig = config;
  delete config;
  EXPECT_EQ(globalConfig, nullptr);
}

TEST(GlobalConfigTest, CMapFolderOrderAndUnsafeNames) {
  TempDir dir;
  dir.write("first/Both", "first");
  dir.write("second/Both", "second");
  dir.write("second/Only", "x");
  dir.write("first/sub/keep", "x");
  dir.write("secret", "x");
  fs::create_directories(dir.path + "/first/Folder");
  // Opening a pipe for reading blocks until a writer appears, so a lookup that opened this entry
  // like an ordinary file would hang the test.
  ASSERT_EQ(mkfifo((dir.path + "/first/Pipe").c_str(), 0600), 0);
  std::string file = dir.write("c.conf", "cMapDir Adobe-Japan1 " + dir.path + "/first\n" +
                                             "cMapDir Adobe-Japan1 " + dir.path + "/second\n" +
                                             "toUnicodeDir " + dir.path + "/first\n");
  GlobalConfig config(file.c_str());
  ByteString collection("Adobe-Japan1");

  // Closes the file it is given and turns null into an empty string, so the contents tell which
  // folder answered: Both exists in the two folders, and "first" means the folder listed first
  // won.
  auto read = [](FILE *f) {
    std::string s;
    if (f) {
      char buf[16];
      size_t n = fread(buf, 1, sizeof(buf), f);
      s.assign(buf, n);
      fclose(f);
    }
    return s;
  };
  ByteString both("Both"), only("Only");
  EXPECT_EQ(read(config.openCMapFile(&collection, &both)), "first");
  EXPECT_EQ(read(config.openCMapFile(&collection, &only)), "x");
  ByteString other("Adobe-GB1");
  EXPECT_EQ(config.openCMapFile(&other, &both), nullptr);

  // Names from a document are single file-name components: these are never opened, although
  // a file is there for some of them; a folder or a pipe is not a map file.
  const std::string unsafe[] = {"../secret", "sub/keep", "..", ".", "", std::string("Both\0x", 6),
                                "Folder",    "Pipe"};
  for (const std::string &name : unsafe) {
    ByteString n(name.data(), static_cast<int>(name.size()));
    EXPECT_EQ(config.openCMapFile(&collection, &n), nullptr) << name;
    EXPECT_EQ(config.openToUnicodeFile(&n), nullptr) << name;
  }
  const char *exts[] = {"", nullptr};
  ByteString traversal("../secret");
  EXPECT_EQ(config.locateFontFile(&traversal, exts), nullptr);
}

// The paths in the file are resolved against bundle, the folder of charset.config, not the working
// directory: cmap/Adobe-GB1 becomes bundle/cmap/Adobe-GB1.
TEST(GlobalConfigTest, RelativeMapFoldersAreTakenFromTheConfigFileFolder) {
  TempDir dir;
  dir.write("bundle/cmap/Adobe-GB1/GB-H", "gb");
  dir.write("bundle/tounicode/T", "t");
  std::string file = dir.write("bundle/charset.config",
                               "cMapDir Adobe-GB1 cmap/Adobe-GB1\ntoUnicodeDir tounicode\n");
  GlobalConfig config(file.c_str());
  ByteString collection("Adobe-GB1"), name("GB-H"), t("T");
  FILE *f = config.openCMapFile(&collection, &name);
  EXPECT_NE(f, nullptr);
  if (f) {
    fclose(f);
  }
  f = config.openToUnicodeFile(&t);
  EXPECT_NE(f, nullptr);
  if (f) {
    fclose(f);
  }
}

TEST(GlobalConfigTest, LocateFontFileTriesFoldersThenExtensions) {
  TempDir dir;
  dir.write("a/Font.ttf", "x");
  dir.write("b/Font.pfb", "x");
  std::string file =
      dir.write("c.conf", "fontDir " + dir.path + "/a\nfontDir " + dir.path + "/b\n");
  GlobalConfig config(file.c_str());
  ByteString font("Font");
  // The list ends at nullptr, while "" is a real entry meaning the bare name. Folder a has only
  // Font.ttf, which matches none of these, so the search moves on to b and finds Font.pfb.
  const char *t1[] = {".pfa", ".pfb", ".ps", "", nullptr};
  EXPECT_EQ(str(config.locateFontFile(&font, t1)), dir.path + "/b/Font.pfb");
  const char *tt[] = {".ttf", nullptr};
  EXPECT_EQ(str(config.locateFontFile(&font, tt)), dir.path + "/a/Font.ttf");
  // With no extension to try, nothing is found, although both folders contain a file for this
  // font.
  const char *none[] = {nullptr};
  EXPECT_EQ(config.locateFontFile(&font, none), nullptr);
}

TEST(GlobalConfigTest, CollectionMapUsesTheBundleFolderOfAnyLength) {
  TempDir dir;
  // A bundle folder far longer than 256 bytes.
  std::string bundle = dir.path;
  // Twelve components of 31 bytes, slash included, add 372 bytes to the temporary path. Each one
  // stays short because file systems limit the length of a single name.
  for (int i = 0; i < 12; ++i) {
    bundle += "/" + std::string(30, static_cast<char>('a' + i));
  }
  bundle += "/";
  fs::create_directories(bundle);
  std::ofstream(bundle + "test.cidToUnicode") << "41\n42\n";
  std::string file = dir.write("c.conf", "cidToUnicode Adobe-Test test.cidToUnicode\n");
  GlobalConfig config(file.c_str());
  // Set after construction, so the relative name from the cidToUnicode command must be joined to
  // this folder when the map is requested.
  config.encodingBundleDir = bundle;
  globalConfig = &config; // the collection reader takes the folder from the current one
  ByteString collection("Adobe-Test");
  CodeToUnicodeMap *map = config.cidToUnicodeMap(&collection);
  ASSERT_NE(map, nullptr);
  Unicode u[8];
  // The line position is the code, counted from zero: the first line gives 0 the value 0x41 and
  // the second gives 1 the value 0x42.
  ASSERT_EQ(map->unicodeFor(1, u, 8), 1);
  EXPECT_EQ(u[0], 0x42u);
  // The second request is served by the cache.
  CodeToUnicodeMap *again = config.cidToUnicodeMap(&collection);
  EXPECT_EQ(again, map);
  // Both requests returned the same object, yet each handed out a reference of its own, so it is
  // released twice.
  again->release();
  map->release();
  ByteString unknown("Adobe-None");
  EXPECT_EQ(config.cidToUnicodeMap(&unknown), nullptr);
  globalConfig = nullptr;
}

TEST(GlobalConfigTest, UnicodeToUnicodeMatchesFragmentsOfTheFontName) {
  TempDir dir;
  std::string remap = dir.write("remap.txt", "41 61\n");
  std::string file = dir.write("c.conf", "unicodeToUnicode Mincho " + remap + "\n");
  GlobalConfig config(file.c_str());
  // The configured word "Mincho" matches in the middle of this name, so subset prefixes and style
  // suffixes do not matter. Gothic contains no configured word and gets null.
  ByteString font("ABCDEF+MS-Mincho-Bold"), other("Gothic");
  CodeToUnicodeMap *map = config.unicodeToUnicodeMap(&font);
  ASSERT_NE(map, nullptr);
  Unicode u[8];
  ASSERT_EQ(map->unicodeFor(0x41, u, 8), 1);
  EXPECT_EQ(u[0], 0x61u);
  map->release();
  EXPECT_EQ(config.unicodeToUnicodeMap(&other), nullptr);
}

TEST(GlobalConfigTest, EncodeUtf8AndUcs2) {
  // size is the room offered to the encoder, and an empty bytes field means that it must return 0.
  // In the UTF-8 table 0x800 needs three bytes, so with room for two nothing is written, not even
  // a part.
  struct Row {
    unsigned int u;
    int size;
    std::string bytes;
  };
  // Expected bytes as Python's str.encode("utf-8") gives them.
  const Row utf8[] = {
      {0x41, 8, "\x41"},
      {0x7f, 8, "\x7f"},
      {0x80, 8, "\xc2\x80"},
      {0x7ff, 8, "\xdf\xbf"},
      {0x800, 8, "\xe0\xa0\x80"},
      {0x20ac, 8, "\xe2\x82\xac"},
      {0xffff, 8, "\xef\xbf\xbf"},
      {0x10000, 8, "\xf0\x90\x80\x80"},
      {0x10ffff, 8, "\xf4\x8f\xbf\xbf"},
      {0x110000, 8, ""},
      {0x800, 2, ""},
      {0x41, 0, ""},
  };
  for (const Row &r : utf8) {
    char out[8] = {0};
    int n = encodeUtf8(r.u, out, r.size);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), r.bytes) << std::hex << r.u;
  }
  // The high byte comes first, so 0xe9 becomes 00 e9. That string needs an explicit length because
  // it starts with a zero byte. 0x10000 does not fit in two bytes and yields nothing, not a
  // surrogate pair.
  const Row ucs2[] = {{0xe9, 8, std::string("\x00\xe9", 2)},
                      {0x20ac, 2, "\x20\xac"},
                      {0x10000, 8, ""},
                      {0x41, 1, ""}};
  for (const Row &r : ucs2) {
    char out[8] = {0};
    int n = encodeUcs2(r.u, out, r.size);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), r.bytes) << std::hex << r.u;
  }
}

// Builds the result from the returned count, so zero bytes inside the output survive and a
// character the map cannot express becomes an empty string.
std::string encode(UnicodeOutputMap *map, unsigned int u) {
  char out[8];
  int n = map->encode(u, out, sizeof(out));
  return std::string(out, static_cast<size_t>(n));
}

TEST(GlobalConfigTest, GlyphTablesAndResidentOutputMaps) {
  TempDir dir;
  std::string names = dir.write("names.txt", "0041 Delta\n");
  std::string file = dir.write("c.conf", "nameToUnicode " + names + "\n");
  GlobalConfig config(file.c_str());
  EXPECT_EQ(config.macRomanCode("space"), 0x20);
  EXPECT_EQ(config.macRomanCode("apple"), 0xf0);
  // Zero means that the name is unknown. The same holds for unicodeForGlyphName below, where "["
  // fails because the lookup takes glyph names such as bracketleft, not characters.
  EXPECT_EQ(config.macRomanCode("nosuchglyph"), 0);
  EXPECT_EQ(config.unicodeForGlyphName("bracketleft"), 0x5bu);
  EXPECT_EQ(config.unicodeForGlyphName("["), 0u);
  EXPECT_EQ(config.unicodeForGlyphName("Omega"), 0x2126u);
  EXPECT_EQ(config.unicodeForGlyphName("Delta"), 0x41u); // replaced by the file

  // The default text encoding is the resident Latin1 map.
  UnicodeOutputMap *map = config.textEncodingMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->kind(), kUnicodeMapResident);
  EXPECT_EQ(encode(map, 0xe9), "\xe9");
  // One character may produce several bytes: the OE ligature is missing from Latin1 and is written
  // as two letters.
  EXPECT_EQ(encode(map, 0x152), "OE");
  map->release();

  // The encoding can change after construction; the next textEncodingMap call returns the map for
  // the new name. The earlier map was a separate reference and has already been released.
  config.assignTextEncoding("UTF-8");
  map = config.textEncodingMap();
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->isUnicodeOutput());
  EXPECT_EQ(encode(map, 0x20ac), "\xe2\x82\xac");
  EXPECT_EQ(encode(map, 0x110000), "");
  map->release();

  for (const char *name : {"Latin1", "ASCII7", "Symbol", "ZapfDingbats", "UTF-8", "UCS-2"}) {
    ByteString n(name);
    map = config.residentUnicodeMap(&n);
    ASSERT_NE(map, nullptr) << name;
    EXPECT_TRUE(map->matches(&n));
    map->release();
  }
  ByteString ucs2("UCS-2");
  // The general lookup also serves resident names, so callers need not know whether an encoding is
  // built in or comes from a file.
  map = config.unicodeOutputMap(&ucs2);
  EXPECT_EQ(encode(map, 0xe9), std::string("\x00\xe9", 2));
  EXPECT_EQ(encode(map, 0x10000), "");
  map->release();
}

TEST(GlobalConfigTest, UnicodeMapFilesComeThroughTheCache) {
  TempDir dir;
  // A line gives the first code, the last code and the output for the first. For 'b', 0x62 lies 1
  // above 0x61, so the output is 0x41 + 1 = 0x42, which is 'B'.
  std::string mapFile = dir.write("upper.map", "61 7a 41\n");
  std::string file = dir.write("c.conf", "unicodeMap Upper " + mapFile + "\n");
  GlobalConfig config(file.c_str());
  globalConfig = &config; // the output-map reader finds its file through the current one
  ByteString upper("Upper"), none("None");
  UnicodeOutputMap *map = config.unicodeOutputMap(&upper);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->kind(), kUnicodeMapFromFile);
  EXPECT_EQ(encode(map, 'b'), "B");
  UnicodeOutputMap *again = config.unicodeOutputMap(&upper);
  EXPECT_EQ(again, map);
  again->release();
  map->release();
  testing::internal::CaptureStderr();
  EXPECT_EQ(config.unicodeOutputMap(&none), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Couldn't find unicodeMap file for the 'None' encoding\n");
  globalConfig = nullptr;
}

// Words must match exactly, including case. A setter returns false for another word and keeps the
// previous value, as "DOS" and "Yes" show.
TEST(GlobalConfigTest, SettersTakeOnlyTheirWords) {
  GlobalConfig config("/nonexistent/quendra.conf");
  EXPECT_TRUE(config.assignTextEol("dos"));
  EXPECT_FALSE(config.assignTextEol("DOS"));
  EXPECT_EQ(config.textEol(), kLineEndDos);
  EXPECT_FALSE(config.assignAntialias("Yes"));
  EXPECT_TRUE(config.antialias());
  EXPECT_TRUE(config.assignAntialias("no"));
  EXPECT_FALSE(config.antialias());
  config.assignPsPaperWidth(300);
  int llx, lly, urx, ury;
  config.psImageableArea(&llx, &lly, &urx, &ury);
  // Changing the paper width also moves the right edge of the imageable area, while the height
  // remains at 792.
  EXPECT_EQ(urx, 300);
  EXPECT_EQ(ury, 792);
}

} // namespace
