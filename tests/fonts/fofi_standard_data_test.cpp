/*
 * Checks the constant CFF and Macintosh glyph-name tables in two ways. Spot checks compare chosen
 * entries with known values, which catches a shifted or reordered table. The second test runs the
 * Python generator into a temporary file and requires its output to equal the committed source
 * byte for byte, so a change to either one needs the other updated too. It is skipped where
 * python3 cannot import fontTools.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "fonts/FoFiStandardData.h"
#include "fonts/support/FontTestUtil.h"
#include "pdf/support/ChildProcess.h"

using namespace fonttest;

TEST(FoFiStandardData, KnownEntries) {
  EXPECT_STREQ(cffStandardStrings[0], ".notdef");
  EXPECT_STREQ(cffStandardStrings[1], "space");
  EXPECT_STREQ(cffStandardStrings[228], "zcaron");
  EXPECT_STREQ(cffStandardStrings[229], "exclamsmall");
  EXPECT_STREQ(cffStandardStrings[379], "001.000");
  EXPECT_STREQ(cffStandardStrings[390], "Semibold");
  // ISOAdobe is SIDs 0 to 228 in order.
  for (int i = 0; i < kCffIsoAdobeCharsetSize; ++i) {
    EXPECT_EQ(cffIsoAdobeCharset[i], i);
  }
  EXPECT_EQ(cffExpertCharset[2], 229);
  EXPECT_EQ(cffExpertCharset[165], 378);
  EXPECT_EQ(cffExpertSubsetCharset[2], 231);
  EXPECT_EQ(cffExpertSubsetCharset[86], 346);
  EXPECT_STREQ(macStandardGlyphNames[0], ".notdef");
  EXPECT_STREQ(macStandardGlyphNames[3], "space");
  EXPECT_STREQ(macStandardGlyphNames[36], "A");
  EXPECT_STREQ(macStandardGlyphNames[257], "dcroat");
}

TEST(FoFiStandardData, GeneratorReproducesTheCommittedFile) {
  const std::string python = "/usr/bin/python3";
  if (runProgram({python, "-c", "import fontTools"}, nullptr, 60) != 0) {
    GTEST_SKIP() << "python3 with fontTools is not installed";
  }
  const std::string source = QUENDRA_SOURCE_DIR;
  // The process id keeps test processes running side by side from writing to the same file.
  const std::string out =
      testing::TempDir() + "FoFiStandardData." + std::to_string(::getpid()) + ".cpp";
  ASSERT_EQ(runProgram({python, source + "/tools/gen_cff_data.py", "--output", out}, nullptr, 240),
            0);
  const Bytes generated = readFile(out);
  std::remove(out.c_str());
  const Bytes committed = readFile(source + "/fonts/FoFiStandardData.cpp");
  // Two empty buffers would compare equal and pass.
  ASSERT_FALSE(committed.empty());
  // Compared as a bool so that a mismatch does not print both files in full.
  EXPECT_TRUE(generated == committed)
      << "fonts/FoFiStandardData.cpp differs from the generator's output";
}
