// tools/gen_font_data.py reproduces the committed tables byte for byte.
#include <gtest/gtest.h>

#include "pdf/support/ChildProcess.h"
#include "pdf/support/PdfTestFiles.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

} // namespace

// Each output is unlinked once compared, because rmdir can remove the directory only when it is
// empty.
TEST(FontDataGenerator, ReproducesCommittedSources) {
  const std::string python = "/usr/bin/python3";
  // The checks stop at the first failure, so Python is started only after the interpreter and data
  // files are found; a module that cannot be imported gives a nonzero exit and skips the test.
  if (!exists(python) || !exists("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm") ||
      !exists("/usr/share/unicode/UnicodeData.txt") ||
      !exists("/usr/share/unicode/CaseFolding.txt") ||
      runProgram({python, "-c", "import fontTools.agl, reportlab.pdfbase._fontdata"}, nullptr,
                 60) != 0) {
    GTEST_SKIP() << "the generator's Debian packages are not installed";
  }
  // Must be a writable array: mkdtemp replaces the X's in place.
  char dir[] = "/tmp/quendra-fontdata-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  std::string source = QUENDRA_SOURCE_DIR;
  ASSERT_EQ(runProgram({python, source + "/tools/gen_font_data.py", "--out", dir}, nullptr, 240),
            0);

  for (const char *name :
       {"BuiltinFontData.cpp", "ResidentOutputMapData.cpp", "CharPropertyData.cpp"}) {
    std::string generated = std::string(dir) + "/" + name;
    std::string committed = source + "/fonts/" + name;
    std::string a = readFile(generated);
    // readFile gives an empty string for an unreadable file, so without this check two unreadable
    // files would count as equal.
    EXPECT_FALSE(a.empty()) << name;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full.
    EXPECT_TRUE(a == readFile(committed)) << name << " differs from the generator's output";
    ::unlink(generated.c_str());
  }
  ::rmdir(dir);
}
