// Page images written row by row: the pixels of each format read back by Pillow whatever the
// rows' grouping, a name that is taken, images left unfinished, and writes that fail part-way.
#include "platform/PageImageWriter.h"

#include "platform/support/PlatformTestSupport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The tests push RGB buffers made in memory through one writer life cycle: create opens a path,
// writeRows appends the next rows, finish completes the image. Results are judged from outside the
// writer, by comparing file bytes, by having Pillow decode the image in a Python process, or by
// checking whether the file exists. Three of the tests loop over the kKinds table, so each format
// meets the same expectations there, with only the colour tolerance differing. Each test works in
// its own ScratchDir.
constexpr int kSeconds = 120;

const struct Kind {
  PageImageFile kind;
  const char *name;
  const char *format; // as Pillow names it
  int tolerance;      // per channel, for the lossy format
} kKinds[] = {{PageImageFile::kPng, "png", "PNG", 0},
              {PageImageFile::kTiff, "tiff", "TIFF", 0},
              {PageImageFile::kJpeg, "jpeg", "JPEG", 24}};

// A smooth test image: pixel (x, y) = (2x, 3y, x + y) modulo 256, rows padded to `stride`.
std::vector<unsigned char> gradient(int width, int height, int stride) {
  // The cast comes first so that the product is computed in size_t, not int. Padding bytes keep
  // the value 0.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char *p = &rgb[static_cast<std::size_t>(y) * stride + x * 3];
      // In the 97 x 61 image no channel wraps: the largest values are 192, 180 and 156. It
      // therefore has no sharp edges, which lossy JPEG would blur beyond its tolerance.
      p[0] = static_cast<unsigned char>(2 * x);
      p[1] = static_cast<unsigned char>(3 * y);
      p[2] = static_cast<unsigned char>(x + y);
    }
  }
  return rgb;
}

// Pillow's format, size and the RGB values at the points, as one line each.
std::string pillowFacts(const std::string &path, const std::vector<std::pair<int, int>> &at) {
  // With -c, sys.argv[0] is "-c", so the path is argv[1] and the coordinates follow in pairs from
  // argv[2]. The format is printed before convert, whose result is a new image that no longer
  // carries it.
  std::vector<std::string> argv = {
      "/usr/bin/python3", "-c",
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "print(im.format, im.size[0], im.size[1])\n"
      "im = im.convert('RGB')\n"
      "for i in range(2, len(sys.argv), 2):\n"
      "    print(*im.getpixel((int(sys.argv[i]), int(sys.argv[i+1]))))\n",
      path};
  for (const auto &[x, y] : at) {
    argv.push_back(std::to_string(x));
    argv.push_back(std::to_string(y));
  }
  std::string text;
  // "unreadable" satisfies only the first of the caller's three conversions, so the caller's
  // assertion fails and prints it.
  return runProgram(argv, &text, kSeconds) == 0 ? text : "unreadable";
}

TEST(PageImageWriter, RowsInAnyGroupingMakeOneImage) {
  ScratchDir dir;
  // The stride is 97 * 3 + 5 = 296, so a writer that took rows as tightly packed would shift each
  // row after the first.
  const int width = 97, height = 61, stride = width * 3 + 5;
  const std::vector<unsigned char> rgb = gradient(width, height, stride);
  const std::vector<std::pair<int, int>> points = {{0, 0}, {96, 0}, {40, 30}, {0, 60}, {96, 60}};
  for (const Kind &k : kKinds) {
    SCOPED_TRACE(k.name);
    // Whole, and in groups of 1, 7 and the rest.
    const std::string whole = dir / (std::string("whole.") + k.name);
    const std::string grouped = dir / (std::string("grouped.") + k.name);
    std::string error;
    auto one = PageImageWriter::create(whole, k.kind, width, height, 72, &error);
    ASSERT_TRUE(one) << error;
    ASSERT_TRUE(one->writeRows(rgb.data(), height, stride, &error)) << error;
    ASSERT_TRUE(one->finish(&error)) << error;
    auto parts = PageImageWriter::create(grouped, k.kind, width, height, 72, &error);
    ASSERT_TRUE(parts) << error;
    int row = 0;
    // The groups are 1, 7 and 53 rows, 61 in all; row is the index of the first row not yet
    // written.
    for (int count : {1, 7, height - 8}) {
      ASSERT_TRUE(
          parts->writeRows(&rgb[static_cast<std::size_t>(row) * stride], count, stride, &error))
          << error;
      row += count;
    }
    ASSERT_TRUE(parts->finish(&error)) << error;
    // Byte equality is required of JPEG too: the grouping must not influence the encoding.
    EXPECT_EQ(readFile(whole), readFile(grouped));

    const std::string facts = pillowFacts(whole, points);
    int w = 0, h = 0, consumed = 0;
    char format[16] = {};
    // %n stores the characters read so far and is not counted in the result, hence 3. The newline
    // before it skips the line end, so p starts at the first pixel line.
    ASSERT_EQ(std::sscanf(facts.c_str(), "%15s %d %d\n%n", format, &w, &h, &consumed), 3) << facts;
    EXPECT_EQ(std::string(format), k.format);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    const char *p = facts.c_str() + consumed;
    for (const auto &[x, y] : points) {
      int r, g, b, n;
      ASSERT_EQ(std::sscanf(p, "%d %d %d\n%n", &r, &g, &b, &n), 3) << facts;
      p += n;
      const unsigned char *want = &rgb[static_cast<std::size_t>(y) * stride + x * 3];
      EXPECT_NEAR(r, want[0], k.tolerance) << x << "," << y;
      EXPECT_NEAR(g, want[1], k.tolerance) << x << "," << y;
      EXPECT_NEAR(b, want[2], k.tolerance) << x << "," << y;
    }
  }
}

TEST(PageImageWriter, ATakenNameIsLeftAlone) {
  ScratchDir dir;
  const std::string path = dir / "taken.png";
  ASSERT_TRUE(writeFile(path, "mine"));
  std::string error;
  int why = 0;
  EXPECT_FALSE(PageImageWriter::create(path, PageImageFile::kPng, 4, 4, 72, &error, &why));
  EXPECT_EQ(why, EEXIST);
  EXPECT_EQ(error, "File exists");
  EXPECT_EQ(readFile(path), "mine");
}

// Rows beyond the image are refused, and an image without all its rows is no file.
TEST(PageImageWriter, AnUnfinishedImageLeavesNoFile) {
  ScratchDir dir;
  const std::vector<unsigned char> rgb = gradient(8, 4, 24);
  for (const Kind &k : kKinds) {
    SCOPED_TRACE(k.name);
    const std::string path = dir / (std::string("part.") + k.name);
    std::string error;
    {
      // The inner scope destroys the writer before the file is looked for. The path is reused by
      // the next block, so it must be free again by then.
      auto writer = PageImageWriter::create(path, k.kind, 8, 4, 72, &error);
      ASSERT_TRUE(writer) << error;
      ASSERT_TRUE(writer->writeRows(rgb.data(), 2, 24, &error));
      EXPECT_TRUE(entryExists(path));
    }
    EXPECT_FALSE(entryExists(path));
    {
      auto writer = PageImageWriter::create(path, k.kind, 8, 4, 72, &error);
      ASSERT_TRUE(writer) << error;
      ASSERT_TRUE(writer->writeRows(rgb.data(), 3, 24, &error));
      // 3 + 2 rows exceed the height of 4. After this refusal finish must fail as well.
      EXPECT_FALSE(writer->writeRows(rgb.data(), 2, 24, &error));
      EXPECT_FALSE(writer->finish(&error));
    }
    EXPECT_FALSE(entryExists(path));
    {
      auto writer = PageImageWriter::create(path, k.kind, 8, 4, 72, &error);
      ASSERT_TRUE(writer) << error;
      ASSERT_TRUE(writer->writeRows(rgb.data(), 3, 24, &error));
      EXPECT_FALSE(writer->finish(&error));
      EXPECT_EQ(error, "the image is incomplete");
    }
    EXPECT_FALSE(entryExists(path));
  }
}

// A file size limit stops each format part-way (inside the libraries' own writing): the call
// that meets it fails with the system's reason, and no file is left.
TEST(PageImageWriter, AWriteThatFailsNamesItsCause) {
  ScratchDir dir;
  const int width = 300, height = 300;
  // Noise hardly compresses, so its 270000 bytes pass the 16 KiB limit in every format; a smooth
  // image might fit below it.
  std::vector<unsigned char> noise(static_cast<std::size_t>(width) * height * 3);
  unsigned seed = 12345;
  for (unsigned char &byte : noise) {
    // Unsigned overflow wraps by definition, and the fixed seed gives the same bytes on every run.
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(seed >> 16);
  }
  for (const Kind &k : kKinds) {
    SCOPED_TRACE(k.name);
    const std::string path = dir / (std::string("limited.") + k.name);
    // The limit and the ignored signal apply to a whole process, so they are set in a child and do
    // not affect later tests.
    const ChildResult r = runInChild(kSeconds, [&]() -> std::string {
      ::signal(SIGXFSZ, SIG_IGN);
      // SIGXFSZ would by default end the process at the limit; when it is ignored, the write fails
      // with EFBIG, "File too large".
      const rlimit limit = {16 * 1024, 16 * 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::string error;
      auto writer = PageImageWriter::create(path, k.kind, width, height, 72, &error);
      if (!writer) {
        return "create: " + error;
      }
      for (int row = 0; row < height; row += 50) {
        if (!writer->writeRows(&noise[static_cast<std::size_t>(row) * width * 3], 50, width * 3,
                               &error)) {
          return "rows: " + error;
        }
      }
      return writer->finish(&error) ? std::string("written") : "finish: " + error;
    });
    // Encoders may buffer output, so the limit can be met during writeRows or only in finish. A
    // failure in create, or "written", fails the test.
    EXPECT_TRUE(r.output == "rows: File too large" || r.output == "finish: File too large")
        << r.output;
    EXPECT_FALSE(entryExists(path));
  }
}

} // namespace
