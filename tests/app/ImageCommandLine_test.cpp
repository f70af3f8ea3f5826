// `quendra --to image`: the folder and files of each image type, the default type and
// resolution, a refused resolution or option, a page list and the help text; the page named
// by the progress and a page that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/support/ProgramTest.h"
#include "convert/support/ConversionFixtures.h"
#include "pdf/support/PdfTestFiles.h"

namespace {

// These tests run the program on a small PDF with `--to image` and judge it by its exit status,
// its printed text and the files under `out`. SetUp calls the base class first, because `dir` must
// be ready before the source document is written into it. Image sizes come from the PNG header
// bytes, so no image library is needed.
class ImageCommandLineTest : public ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    source = dir.write("src/doc.pdf", threePagePdf());
  }

  // Width and height from a PNG header.
  static std::pair<unsigned, unsigned> pngSize(const std::string &path) {
    const std::string bytes = readFile(path);
    // Reads four bytes, high byte first. The cast to unsigned char matters: a plain signed char of
    // 0x80 or more would sign-extend and set all the higher bits. Past the end of a short file the
    // loop stops early, so the size is wrong and the comparison fails instead of reading out of
    // bounds.
    auto be32 = [&](std::size_t at) {
      unsigned v = 0;
      for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) {
        v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
      }
      return v;
    };
    // A PNG starts with an 8-byte signature, then the IHDR chunk's length and type, 4 bytes each,
    // so the width is at 16 and the height at 20.
    return {be32(16), be32(20)};
  }

  std::string source;
};

TEST_F(ImageCommandLineTest, PngAt72DpiByDefault) {
  std::string text;
  ASSERT_EQ(run({"--to", "image", "-o", out, source}, &text), 0) << text;
  EXPECT_EQ(entries(out), (std::vector<std::string>{"doc_image/"}));
  // In byte order "(" sorts before ".", so the numbered names come ahead of doc.png.
  EXPECT_EQ(entries(out + "/doc_image"),
            (std::vector<std::string>{"doc(1).png", "doc(2).png", "doc.png"}));
  EXPECT_EQ(pngSize(out + "/doc_image/doc.png"), std::make_pair(612u, 792u));
  EXPECT_NE(text.find(out + "/doc_image"), std::string::npos) << text;
}

TEST_F(ImageCommandLineTest, TypeResolutionAndPages) {
  const struct {
    const char *type;
    const char *name;
    const char *magic;
  } cases[] = {{"jpeg", "doc.jpeg", "\xFF\xD8\xFF"}, {"tiff", "doc.tiff", "II*"},
               {"png", "doc.png", "\x89PNG"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    // A folder for each type keeps the runs apart, so each listing holds just one image.
    const std::string folder = out + "/" + c.type;
    std::string text;
    ASSERT_EQ(run({"--to", "image", "--image-type", c.type, "--dpi", "36", "--pages", "2",
                   "-o", folder, source},
                  &text),
              0)
        << text;
    EXPECT_EQ(entries(folder + "/doc_image"), (std::vector<std::string>{c.name}));
    const std::string magic = c.magic;
    EXPECT_EQ(readFile(folder + "/doc_image/" + c.name).substr(0, magic.size()), magic);
  }
  // Half of 72 dpi halves each side: 612 * 36 / 72 = 306 and 792 * 36 / 72 = 396.
  EXPECT_EQ(pngSize(out + "/png/doc_image/doc.png"), std::make_pair(306u, 396u));
}

TEST_F(ImageCommandLineTest, RefusedOptionsExitWithUsage) {
  // 0 and 1201 lie just outside the accepted range; the last two rows pair a valid value with a
  // target that does not take the option.
  const std::vector<std::vector<std::string>> refused = {
      {"--to", "image", "--dpi", "0"},       {"--to", "image", "--dpi", "1201"},
      {"--to", "image", "--dpi", "-5"},      {"--to", "image", "--dpi", "7x"},
      {"--to", "image", "--image-type", "gif"}, {"--to", "text", "--dpi", "72"},
      {"--to", "word", "--image-type", "png"}};
  // Each row is copied because the output folder and source are appended to it.
  for (std::vector<std::string> args : refused) {
    SCOPED_TRACE(args[1] + " " + args[2] + " " + args[3]);
    args.insert(args.end(), {"-o", out, source});
    EXPECT_EQ(run(args), 2);
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  std::string help;
  ASSERT_EQ(run({"--help"}, &help), 0);
  for (const char *text : {"--to text|word|excel|ppt|html|image", "--image-type TYPE", "--dpi N",
                           "<title>_image", "crop box", "1 to 1200 (72 when not given)"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
}

// The progress line of a pipe names the page being written.
TEST_F(ImageCommandLineTest, ProgressNamesThePageBeingWritten) {
  std::string text;
  ASSERT_EQ(run({"--to", "image", "-o", out, source}, &text), 0) << text;
  // Percentages are rounded down: two pages of three is 66, not 67.
  for (const char *line : {"doc.pdf: 33% (page 1 of 3)\n", "doc.pdf: 66% (page 2 of 3)\n",
                           "doc.pdf: 100% (page 3 of 3)\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
}

// A page too large to render fails the file: its reason on the result line, nothing in the
// output folder, exit 1.
TEST_F(ImageCommandLineTest, APageTooLargeFailsTheFileAndLeavesNothing) {
  // At 150 dpi, 14400 points become 14400 * 150 / 72 = 30000 pixels. That is within the side
  // limit, but 30000 * 30000 = 900000000 exceeds the total. The ordinary first page shows that
  // work done before the failure is not left in the output folder.
  const std::string huge = dir.write(
      "src/huge.pdf", mediaBoxPagesPdf({"[0 0 612 792]", "[0 0 14400 14400]", "[0 0 612 792]"}));
  std::string text;
  EXPECT_EQ(run({"--to", "image", "--dpi", "150", "-o", out, huge}, &text), 1) << text;
  EXPECT_NE(text.find("huge.pdf: error (page 2 could not be written (too large to render: 30000 "
                      "x 30000 pixels, at most 32768 a side and 536870912 in all))\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(entries(out), std::vector<std::string>());
}

} // namespace
