// The image target: the files, their names, sizes and stated resolution, the page area shown,
// the pages chosen, the passwords, refused resolutions, text in fonts without a program,
// progress, and failures and cancels that leave nothing behind. Images are read back with Pillow
// and tiffinfo; the generated corpus cases skip without the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/ErrorReport.h"
#include "convert/ExportDriver.h"
#include "convert/ExportWord.h"
#include "convert/ListConversion.h"
#include "convert/support/ConversionFixtures.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/CorpusCases.h"
#include "pdf/support/PdfTestFiles.h"
#include "platform/PageImageWriter.h"
#include "platform/OutputFiles.h"
#include "platform/Process.h"
#include "platform/UserDefaults.h"
#include "platform/support/PlatformTestSupport.h"

namespace {

constexpr int kChildSeconds = 120;

// What Pillow reads from an image file: its format, size and the RGB values of the pixels
// asked for.
struct ImageFacts {
  std::string format;
  int width = 0, height = 0;
  std::vector<std::vector<int>> pixels;
};

ImageFacts readImage(const std::string &path, const std::vector<std::pair<int, int>> &at = {}) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c",
                                   "import sys\n"
                                   "from PIL import Image\n"
                                   "im = Image.open(sys.argv[1])\n"
                                   "print(im.format, im.size[0], im.size[1])\n"
                                   "rgb = im.convert('RGB')\n"
                                   "for i in range(2, len(sys.argv), 2):\n"
                                   "    print(*rgb.getpixel((int(sys.argv[i]), int(sys.argv[i+1]))))\n",
                                   path};
  for (const auto &[x, y] : at) {
    argv.push_back(std::to_string(x));
    argv.push_back(std::to_string(y));
  }
  std::string text;
  ImageFacts facts;
  if (runProgram(argv, &text, kChildSeconds) != 0) {
    ADD_FAILURE() << "Pillow cannot read " << path;
    return facts;
  }
  char format[32] = {};
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%31s %d %d\n%n", format, &facts.width, &facts.height,
                  &consumed) != 3) {
    ADD_FAILURE() << "unexpected output: " << text;
    return facts;
  }
  facts.format = format;
  const char *p = text.c_str() + consumed;
  int r, g, b, n;
  while (std::sscanf(p, "%d %d %d\n%n", &r, &g, &b, &n) == 3) {
    facts.pixels.push_back({r, g, b});
    p += n;
  }
  return facts;
}

std::set<std::string> namesIn(const std::string &folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(folder, ec)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

std::uint32_t bigEndian32(const std::string &s, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
         static_cast<unsigned char>(s[at + 3]);
}

unsigned byteAt(const std::string &s, std::size_t at) {
  return at < s.size() ? static_cast<unsigned char>(s[at]) : 0u;
}

// A one-page document with the media box and content given.
std::string onePagePdf(const std::string &mediaBox, const std::string &content,
                       const std::string &pageExtra = "", const PdfObjects &more = {}) {
  PdfObjects objects = more;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + pageExtra +
               " /Resources << /Font << /F1 5 0 R >> /XObject << /Im 6 0 R >> >> "
               "/Contents 4 0 R >>";
  objects[4] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "endstream";
  objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  return buildClassicPdf(objects);
}

class RecordingDelegate : public Quendra_AppDelegate {
public:
  void UpDateTabView(int percent) override {
    progress.push_back(percent);
    filesAtProgress.push_back(static_cast<int>(namesIn(watched).size()));
    if (cancelAfter > 0 && static_cast<int>(progress.size()) >= cancelAfter) {
      setCancelRequested(true);
    }
  }
  void pageStarted(int position, int) override { started.push_back(position); }
  std::vector<int> progress, started, filesAtProgress;
  std::string watched; // the folder whose entries are counted at each progress
  int cancelAfter = 0;
};

class ExportImageTest : public testing::Test {
protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
    std::filesystem::create_directories(dir.path + "/data");
    std::filesystem::create_directories(out);
    plain = dir.write("src/doc.pdf", threePagePdf());
    setCancelRequested(false);
    setReportSink([](ReportKind, const char *text) { reports.push_back(text); });
    reports.clear();
  }
  void TearDown() override {
    setReportSink(nullptr);
    setCancelRequested(false);
    ::unsetenv("XDG_DATA_HOME");
  }

  // Converts `source` into out/<name> as images; the status.
  int convert(Quendra_AppDelegate &delegate, const std::string &source, const std::string &name,
              int dpi, int type, const std::string &range = "", const char *user = "",
              const char *owner = "") {
    EXP_WORD_PARAM param;
    std::memset(&param, 0, sizeof param);
    EXPECT_TRUE(setRequestPath(param.srcPath, source.c_str()));
    EXPECT_TRUE(setRequestPath(param.dstPath, (out + "/" + name).c_str()));
    setRequestPassword(param.userPassword, user);
    setRequestPassword(param.ownerPassword, owner);
    param.targetFormat = kTargetImage;
    param.pageRange = range.c_str();
    param.exportDpi = dpi;
    param.imageType = type;
    return delegate.DllExportWord(&param);
  }

  static std::string generated(const std::string &name) {
    return corpusDir().empty() ? std::string()
                               : corpusDir() + "/generated/" + name + ".pdf";
  }
  static bool haveCorpusFile(const std::string &path) {
    return !path.empty() && std::filesystem::exists(path);
  }

  static std::vector<std::string> reports;
  TempDir dir;
  std::string out = dir.path + "/out";
  std::string plain;
};

std::vector<std::string> ExportImageTest::reports;

TEST_F(ExportImageTest, ThreePagesInOrderIntoTheImageFolder) {
  RecordingDelegate delegate;
  delegate.watched = out + "/doc_image";
  ASSERT_EQ(convert(delegate, plain, "doc.jpeg", 72, kImageJpeg), kExportOk)
      << delegate.failureReason();
  EXPECT_EQ(delegate.publishedPath(), out + "/doc_image");
  // Only the folder: the output file of step 8 is gone, no temporary is left.
  EXPECT_EQ(namesIn(out), (std::set<std::string>{"doc_image"}));
  EXPECT_EQ(namesIn(out + "/doc_image"),
            (std::set<std::string>{"doc.jpeg", "doc(1).jpeg", "doc(2).jpeg"}));
  // All images are written at the first selected page; each page is started before its image
  // and its progress follows it.
  EXPECT_EQ(delegate.started, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(delegate.progress, (std::vector<int>{30, 60, 90}));
  for (const char *name : {"doc.jpeg", "doc(1).jpeg", "doc(2).jpeg"}) {
    const ImageFacts facts = readImage(out + "/doc_image/" + name);
    EXPECT_EQ(facts.format, "JPEG") << name;
    EXPECT_EQ(facts.width, 612) << name;
    EXPECT_EQ(facts.height, 792) << name;
  }
  // The run's picture folder is gone.
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path + "/data/Quendra", ec) || ec);
  // The same source again gets a folder of its own.
  ASSERT_EQ(convert(delegate, plain, "doc.jpeg", 72, kImageJpeg, "1,"), kExportOk);
  EXPECT_EQ(delegate.publishedPath(), out + "/doc_image(1)");
  EXPECT_EQ(namesIn(out + "/doc_image(1)"), (std::set<std::string>{"doc.jpeg"}));
}

TEST_F(ExportImageTest, RangeSelectsThePagesAndTheTextIsDrawn) {
  Quendra_AppDelegate delegate;
  ASSERT_EQ(convert(delegate, plain, "all.png", 72, kImagePng), kExportOk);
  ASSERT_EQ(convert(delegate, plain, "two.png", 72, kImagePng, "2,"), kExportOk);
  EXPECT_EQ(namesIn(out + "/two_image"), (std::set<std::string>{"two.png"}));
  const std::string two = readFile(out + "/two_image/two.png");
  EXPECT_EQ(two, readFile(out + "/all_image/all(1).png"));
  EXPECT_NE(two, readFile(out + "/all_image/all.png"));
  // Each page's line of 18-point Helvetica, baseline at y = 700, draws dark pixels above it.
  int dark = 0;
  std::vector<std::pair<int, int>> probes;
  for (int x = 72; x < 200; ++x) {
    for (int y = 80; y < 92; y += 2) {
      probes.push_back({x, y});
    }
  }
  for (const auto &rgb : readImage(out + "/two_image/two.png", probes).pixels) {
    dark += rgb[0] < 128 ? 1 : 0;
  }
  EXPECT_GT(dark, 20);
}

TEST_F(ExportImageTest, ResolutionIsStatedInEveryFormat) {
  Quendra_AppDelegate delegate;
  for (const auto &[type, name] : {std::make_pair(kImageJpeg, "j.jpeg"),
                                   std::make_pair(kImagePng, "p.png"),
                                   std::make_pair(kImageTiff, "t.tiff")}) {
    ASSERT_EQ(convert(delegate, plain, name, 144, type, "1,"), kExportOk) << name;
  }
  const ImageFacts jpeg = readImage(out + "/j_image/j.jpeg");
  EXPECT_EQ(jpeg.format, "JPEG");
  EXPECT_EQ(jpeg.width, 1224);
  EXPECT_EQ(jpeg.height, 1584);
  // JFIF: units 1 (per inch), density 144 x 144; the first quantisation table is the
  // standard luminance table at quality 80 (in zigzag order).
  const std::string j = readFile(out + "/j_image/j.jpeg");
  const std::size_t app0 = j.find("JFIF");
  ASSERT_NE(app0, std::string::npos);
  EXPECT_EQ(byteAt(j, app0 + 7), 1u);
  EXPECT_EQ(byteAt(j, app0 + 8) * 256 + byteAt(j, app0 + 9), 144u);
  EXPECT_EQ(byteAt(j, app0 + 10) * 256 + byteAt(j, app0 + 11), 144u);
  const std::size_t dqt = j.find("\xFF\xDB");
  ASSERT_NE(dqt, std::string::npos);
  std::vector<unsigned> table;
  for (int i = 0; i < 8; ++i) {
    table.push_back(byteAt(j, dqt + 5 + i));
  }
  EXPECT_EQ(table, (std::vector<unsigned>{6, 4, 5, 6, 5, 4, 6, 6}));

  const std::string p = readFile(out + "/p_image/p.png");
  ASSERT_EQ(p.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  EXPECT_EQ(bigEndian32(p, 16), 1224u);
  EXPECT_EQ(bigEndian32(p, 20), 1584u);
  const std::size_t phys = p.find("pHYs");
  ASSERT_NE(phys, std::string::npos);
  EXPECT_EQ(bigEndian32(p, phys + 4), 5669u);
  EXPECT_EQ(bigEndian32(p, phys + 8), 5669u);
  EXPECT_EQ(byteAt(p, phys + 12), 1u);
  EXPECT_EQ(dotsPerMetre(144), 5669u);

  std::string info;
  ASSERT_EQ(runProgram({"/usr/bin/tiffinfo", out + "/t_image/t.tiff"}, &info, kChildSeconds), 0);
  EXPECT_NE(info.find("Resolution: 144, 144 pixels/inch"), std::string::npos) << info;
  EXPECT_NE(info.find("Image Width: 1224 Image Length: 1584"), std::string::npos) << info;
}

TEST_F(ExportImageTest, TypeCodeDecidesTheDataAndItsExtension) {
  Quendra_AppDelegate delegate;
  // Code 7 writes PNG data named ".png", whatever the output path's extension; an output path
  // without one (the window's untouched pop-up) gives JPEG files named ".jpeg".
  ASSERT_EQ(convert(delegate, plain, "x.jpeg", 72, 7, "1,"), kExportOk);
  EXPECT_EQ(namesIn(out + "/x_image"), (std::set<std::string>{"x.png"}));
  EXPECT_EQ(readFile(out + "/x_image/x.png").substr(0, 4), "\x89PNG");
  ASSERT_EQ(convert(delegate, plain, "doc", 72, kImageJpeg), kExportOk);
  EXPECT_EQ(namesIn(out + "/doc_image"),
            (std::set<std::string>{"doc.jpeg", "doc(1).jpeg", "doc(2).jpeg"}));
  EXPECT_EQ(readFile(out + "/doc_image/doc.jpeg").substr(0, 3), "\xFF\xD8\xFF");
}

TEST_F(ExportImageTest, MediaBoxOriginRotationAndSizes) {
  Quendra_AppDelegate delegate;
  // A red 72-point square at the top-left of a media box that does not start at 0 0. The
  // rasteriser's spans include the pixel of their closing edge (x = 72), so the first pixel
  // clear of the square is 73.
  const std::string shifted =
      dir.write("src/shifted.pdf", onePagePdf("[100 200 712 992]", "1 0 0 rg 100 920 72 72 re f\n"));
  ASSERT_EQ(convert(delegate, shifted, "shifted.png", 72, kImagePng), kExportOk);
  const ImageFacts facts =
      readImage(out + "/shifted_image/shifted.png", {{0, 0}, {71, 71}, {71, 0}, {73, 73}, {611, 791}});
  EXPECT_EQ(facts.width, 612);
  EXPECT_EQ(facts.height, 792);
  ASSERT_EQ(facts.pixels.size(), 5u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(facts.pixels[i], (std::vector<int>{255, 0, 0})) << i;
  }
  EXPECT_EQ(facts.pixels[3], (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(facts.pixels[4], (std::vector<int>{255, 255, 255}));

  // /Rotate 90 swaps the sides; the square then stands at the top-right. Sizes truncate.
  const std::string turned = dir.write(
      "src/turned.pdf", onePagePdf("[0 0 612 792]", "1 0 0 rg 0 720 72 72 re f\n", " /Rotate 90"));
  ASSERT_EQ(convert(delegate, turned, "turned.png", 72, kImagePng), kExportOk);
  const ImageFacts turnedFacts = readImage(out + "/turned_image/turned.png", {{791, 0}, {0, 0}});
  EXPECT_EQ(turnedFacts.width, 792);
  EXPECT_EQ(turnedFacts.height, 612);
  ASSERT_EQ(turnedFacts.pixels.size(), 2u);
  EXPECT_EQ(turnedFacts.pixels[0], (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(turnedFacts.pixels[1], (std::vector<int>{255, 255, 255}));

  const std::string a4 = dir.write("src/a4.pdf", onePagePdf("[0 0 595.28 841.89]", ""));
  ASSERT_EQ(convert(delegate, a4, "a4.png", 150, kImagePng), kExportOk);
  const ImageFacts a4Facts = readImage(out + "/a4_image/a4.png");
  EXPECT_EQ(a4Facts.width, 1240);
  EXPECT_EQ(a4Facts.height, 1753);

  const std::string j1 = generated("j1_page_geometry");
  if (!haveCorpusFile(j1)) {
    GTEST_SKIP() << "no corpus";
  }
  ASSERT_EQ(convert(delegate, j1, "j1.png", 72, kImagePng), kExportOk);
  // Page 4 shows its crop box [36 48 552 720].
  const int expected[4][2] = {{595, 841}, {792, 612}, {792, 612}, {516, 672}};
  const char *names[4] = {"j1.png", "j1(1).png", "j1(2).png", "j1(3).png"};
  for (int i = 0; i < 4; ++i) {
    const ImageFacts f = readImage(out + "/j1_image/" + names[i]);
    EXPECT_EQ(f.width, expected[i][0]) << names[i];
    EXPECT_EQ(f.height, expected[i][1]) << names[i];
  }
}

TEST_F(ExportImageTest, ExplicitMaskImagesDrawThroughTheirMasks) {
  // A 2 x 1 red image whose mask hides its right half, over the whole page.
  PdfObjects more;
  more[6] = "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
            "/BitsPerComponent 8 /Mask 7 0 R /Length 6 >>\nstream\n" +
            std::string("\xFF\0\0\xFF\0\0", 6) + "\nendstream";
  more[7] = "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask true /Length 1 >>\n"
            "stream\n\x40\nendstream";
  const std::string masked =
      dir.write("src/masked.pdf", onePagePdf("[0 0 100 100]", "q 100 0 0 100 0 0 cm /Im Do Q\n",
                                             "", more));
  Quendra_AppDelegate delegate;
  ASSERT_EQ(convert(delegate, masked, "m.png", 72, kImagePng), kExportOk)
      << delegate.failureReason();
  const ImageFacts facts = readImage(out + "/m_image/m.png", {{25, 50}, {75, 50}});
  ASSERT_EQ(facts.pixels.size(), 2u);
  // Soft-mask blending rounds by a step at most.
  const int red[3] = {255, 0, 0}, white[3] = {255, 255, 255};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(facts.pixels[0][c], red[c], 2) << c;
    EXPECT_NEAR(facts.pixels[1][c], white[c], 2) << c;
  }
}

TEST_F(ExportImageTest, RefusedResolutionsWriteNothing) {
  Quendra_AppDelegate delegate;
  for (int dpi : {0, -5, 1201}) {
    SCOPED_TRACE(dpi);
    EXPECT_EQ(convert(delegate, plain, "sub/doc.png", dpi, kImagePng), kExportWriterFailed);
    EXPECT_NE(delegate.failureReason().find("1 to 1200 dpi"), std::string::npos);
    EXPECT_TRUE(namesIn(out).empty());
  }
  EXPECT_EQ(convert(delegate, plain, "doc.png", 1200, kImagePng, "99,"), kExportOk);
}

// An A4 page at 1200 dpi, the highest resolution the front ends take, is written whole: 9921 x
// 14031 pixels (418 MB as RGB, drawn in bands), a complete JPEG file that djpeg decodes, with
// the square at the page's bottom-left corner in the last rows.
TEST_F(ExportImageTest, AnA4PageAt1200DpiIsWrittenWhole) {
  const std::string a4 =
      dir.write("src/a4.pdf", onePagePdf("[0 0 595.28 841.89]", "0 0 1 rg 0 0 100 100 re f\n"));
  Quendra_AppDelegate delegate;
  ASSERT_EQ(convert(delegate, a4, "a4.jpeg", 1200, kImageJpeg), kExportOk)
      << delegate.failureReason();
  const std::string path = out + "/a4_image/a4.jpeg";
  const std::string jpeg = readFile(path);
  const std::size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  EXPECT_EQ(byteAt(jpeg, sof + 5) * 256 + byteAt(jpeg, sof + 6), 14031u);
  EXPECT_EQ(byteAt(jpeg, sof + 7) * 256 + byteAt(jpeg, sof + 8), 9921u);
  // Decoded at an eighth of the size (1241 x 1754): the 100-point square is 208 pixels a side.
  const std::string small = dir.path + "/a4-small.ppm";
  // Status 0: no warning either (a truncated file gives 2).
  std::string messages;
  ASSERT_EQ(runProgram({"/usr/bin/djpeg", "-scale", "1/8", "-outfile", small, path}, &messages,
                       kChildSeconds),
            0);
  const ImageFacts facts = readImage(small, {{10, 1744}, {200, 1550}, {620, 877}});
  EXPECT_EQ(facts.width, 1241);
  EXPECT_EQ(facts.height, 1754);
  ASSERT_EQ(facts.pixels.size(), 3u);
  const int expected[3][3] = {{0, 0, 255}, {0, 0, 255}, {255, 255, 255}};
  for (int i = 0; i < 3; ++i) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(facts.pixels[i][c], expected[i][c], 8) << i << " " << c;
    }
  }
}

// A page drawn band by band (here bands of a few dozen rows, the last one reaching below the
// page) gives the same image, byte for byte, as the page drawn whole: in each format and each
// rotation, with strokes, curves, text and an image across the bands' edges.
TEST_F(ExportImageTest, BandsJoinIntoThePageDrawnWhole) {
  PdfObjects more;
  more[6] = "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
            "/BitsPerComponent 8 /Length 12 >>\nstream\n" +
            std::string("\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\0", 12) + "\nendstream";
  const std::string content = "0.2 0.4 0.8 rg 20 20 160 260 re f\n"
                              "1 0 0 RG 3 w 0 0 m 200 300 l S\n"
                              "0 0.6 0 rg 30 100 m 30 250 170 250 170 100 c f\n"
                              "q 80 0 0 80 60 60 cm /Im Do Q\n"
                              "0 g BT /F1 36 Tf 10 140 Td (Bands) Tj ET\n";
  for (int rotation : {0, 90, 180, 270}) {
    const std::string name = "r" + std::to_string(rotation);
    const std::string pdf =
        dir.write("src/" + name + ".pdf", onePagePdf("[0 0 200 300]", content,
                                                     " /Rotate " + std::to_string(rotation), more));
    for (const auto &[type, ext] :
         {std::make_pair(kImagePng, ".png"), std::make_pair(kImageJpeg, ".jpeg"),
          std::make_pair(kImageTiff, ".tiff")}) {
      SCOPED_TRACE(name + ext);
      Quendra_AppDelegate whole, banded;
      // 37 rows a band upright, 24 turned (the image is 400 x 600 pixels, or 600 x 400).
      banded.setPageImageBandPixels(401 * 37);
      ASSERT_EQ(convert(whole, pdf, "whole" + std::string(ext), 144, type), kExportOk)
          << whole.failureReason();
      ASSERT_EQ(convert(banded, pdf, "banded" + std::string(ext), 144, type), kExportOk)
          << banded.failureReason();
      const std::string w = readFile(whole.publishedPath() + "/whole" + ext);
      const std::string b = readFile(banded.publishedPath() + "/banded" + ext);
      EXPECT_GT(w.size(), 1000u);
      EXPECT_TRUE(w == b) << "the banded image differs";
      std::filesystem::remove_all(whole.publishedPath());
      std::filesystem::remove_all(banded.publishedPath());
    }
  }
}

// Soft masks, groups and a shading at half opacity drawn band by band join into the page drawn
// whole: each band draws its own part of every group and mask.
TEST_F(ExportImageTest, BandsJoinWithTransparency) {
  const std::string colours = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] "
                              "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] "
                              "/C1 [0 0 1] /N 1 >> >>";
  auto stream = [](const std::string &dict, const std::string &data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
  };
  PdfObjects more;
  more[6] = stream(
      "/Type /XObject /Subtype /Form /BBox [0 0 200 300] /Group << /S /Transparency /I true >> "
      "/Resources << /ExtGState << /L << /SMask << /S /Luminosity /G 7 0 R >> >> "
      "/H << /ca 0.5 >> /M << /BM /Multiply >> >> /XObject << /G 8 0 R >> /Shading << /Sh " +
          colours + " >> >>",
      "0.2 0.4 0.8 rg 0 0 200 300 re f q /L gs 1 0 0 rg 20 20 160 260 re f Q "
      "q /H gs /G Do Q q /H gs 0 0 200 150 re W n /Sh sh Q");
  // The mask: a gray image of four rows, 0 at the bottom to 1 at the top, over the page.
  more[7] = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 300] /Group << /S /Transparency "
                   "/CS /DeviceGray >> /Resources << /XObject << /R 9 0 R >> >>",
                   "q 200 0 0 300 0 0 cm /R Do Q");
  more[9] = stream("/Type /XObject /Subtype /Image /Width 1 /Height 4 /ColorSpace /DeviceGray "
                   "/BitsPerComponent 8",
                   std::string("\xFF\xAA\x55\x00", 4));
  more[8] = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 300] /Group << /S /Transparency "
                   ">> /Resources << /ExtGState << /M << /BM /Multiply >> >> >>",
                   "/M gs 1 1 0 rg 40 40 120 220 re f");
  const std::string pdf =
      dir.write("src/transparent.pdf", onePagePdf("[0 0 200 300]", "q /Im Do Q\n", "", more));
  Quendra_AppDelegate whole, banded;
  banded.setPageImageBandPixels(401 * 37);
  ASSERT_EQ(convert(whole, pdf, "whole.png", 144, kImagePng), kExportOk) << whole.failureReason();
  ASSERT_EQ(convert(banded, pdf, "banded.png", 144, kImagePng), kExportOk)
      << banded.failureReason();
  const std::string w = readFile(whole.publishedPath() + "/whole.png");
  const std::string b = readFile(banded.publishedPath() + "/banded.png");
  EXPECT_GT(w.size(), 1000u);
  EXPECT_TRUE(w == b) << "the banded image differs";
  // The masked square at the point (50, 175), where the mask's image is 0xAA: red that far over
  // the backdrop's 51 (the multiplied yellow keeps red).
  const ImageFacts facts = readImage(whole.publishedPath() + "/whole.png", {{100, 250}});
  ASSERT_EQ(facts.pixels.size(), 1u);
  EXPECT_NEAR(facts.pixels[0][0], 51 + (255 - 51) * 0xAA / 255, 8);
}

// Each image is flushed to disk once, and the folder is published with one rename after all
// of them: the renames and flushes grow with the pages by at most one each per page.
TEST_F(ExportImageTest, RenamesAndFlushesGrowLinearlyWithThePages) {
  std::vector<std::pair<OutputCall, std::string>> calls;
  setOutputCallObserver(
      [&calls](OutputCall call, const std::string &path) { calls.emplace_back(call, path); });
  for (int pages : {10, 40}) {
    SCOPED_TRACE(pages);
    calls.clear();
    const std::string name = "p" + std::to_string(pages);
    const std::string pdf = dir.write(
        "src/" + name + ".pdf", mediaBoxPagesPdf(std::vector<std::string>(pages, "[0 0 20 20]")));
    Quendra_AppDelegate delegate;
    ASSERT_EQ(convert(delegate, pdf, name + ".png", 72, kImagePng), kExportOk)
        << delegate.failureReason();
    EXPECT_EQ(namesIn(out + "/" + name + "_image").size(), static_cast<std::size_t>(pages));
    const auto renames = std::count_if(
        calls.begin(), calls.end(), [](const auto &c) { return c.first == OutputCall::kRename; });
    const auto syncs = std::count_if(calls.begin(), calls.end(),
                                     [](const auto &c) { return c.first == OutputCall::kSync; });
    EXPECT_LE(renames, pages + 1);
    EXPECT_LE(syncs, pages + 3);
    // The folder's rename comes after every flush of what it holds.
    ASSERT_FALSE(calls.empty());
    const auto lastRename = std::find_if(
        calls.rbegin(), calls.rend(), [](const auto &c) { return c.first == OutputCall::kRename; });
    ASSERT_NE(lastRename, calls.rend());
    const std::string folder = lastRename->second;
    EXPECT_EQ(std::count_if(lastRename.base(), calls.end(),
                            [&](const auto &c) { return c.second.rfind(folder, 0) == 0; }),
              0);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [&](const auto &c) {
                              return c.first == OutputCall::kSync &&
                                     c.second.rfind(folder + "/", 0) == 0;
                            }),
              pages);
  }
  setOutputCallObserver(nullptr);
}

// Nothing in the output folder but what is named: no image folder, no temporary.
#define EXPECT_OUTPUT_FOLDER(...) EXPECT_EQ(namesIn(out), (std::set<std::string>{__VA_ARGS__}))

TEST_F(ExportImageTest, APageThatCannotBeWrittenLeavesNothing) {
  Quendra_AppDelegate delegate;
  // Page 2 is under one pixel at 1 dpi: the export ends there and publishes no folder.
  const std::string small = dir.write(
      "src/small.pdf", mediaBoxPagesPdf({"[0 0 612 792]", "[0 0 50 50]", "[0 0 612 792]"}));
  EXPECT_EQ(convert(delegate, small, "small.png", 1, kImagePng), kExportWriterFailed);
  EXPECT_EQ(delegate.failureReason(),
            "page 2 could not be written (the page is smaller than one pixel)");
  EXPECT_EQ(delegate.publishedPath(), "");
  EXPECT_OUTPUT_FOLDER();
  // The same pages at 2 dpi are all written.
  EXPECT_EQ(convert(delegate, small, "small.png", 2, kImagePng), kExportOk);
  EXPECT_EQ(namesIn(out + "/small_image"),
            (std::set<std::string>{"small.png", "small(1).png", "small(2).png"}));
  std::filesystem::remove_all(out + "/small_image");

  // Pages too large are refused before anything large is allocated, with their size and the
  // limit: 14400 points at 1200 dpi is too long a side, 1900 points too many pixels in all.
  const struct {
    const char *box, *report, *reason;
  } tooLarge[] = {
      {"[0 0 14400 14400]", "Error: Page too large to render (240000 x 240000 pixels)",
       "page 1 could not be written (too large to render: 240000 x 240000 pixels, at most 32768 "
       "a side and 536870912 in all)"},
      {"[0 0 1900 1900]", "Error: Page too large to render (31666 x 31666 pixels)",
       "page 1 could not be written (too large to render: 31666 x 31666 pixels, at most 32768 "
       "a side and 536870912 in all)"},
  };
  for (const auto &c : tooLarge) {
    SCOPED_TRACE(c.box);
    reports.clear();
    const std::string huge = dir.write("src/huge.pdf", onePagePdf(c.box, ""));
    EXPECT_EQ(convert(delegate, huge, "huge.png", 1200, kImagePng), kExportWriterFailed);
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [&](const std::string &r) {
      return r == c.report;
    })) << testing::PrintToString(reports);
    EXPECT_EQ(delegate.failureReason(), c.reason);
    EXPECT_OUTPUT_FOLDER();
  }

  // An output folder under a regular file: nothing is written and no temporary stays.
  const std::string blocker = dir.write("out/blocker", "x");
  EXPECT_EQ(convert(delegate, plain, "blocker/doc.png", 72, kImagePng), kExportWriterFailed);
  EXPECT_FALSE(delegate.failureReason().empty());
  EXPECT_OUTPUT_FOLDER("blocker");
}

// A delegate that takes the temporary image folder away after the first image, so that the
// next image cannot be written.
class FolderRemovingDelegate : public Quendra_AppDelegate {
public:
  void UpDateTabView(int) override {
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(watched, ec)) {
      if (e.path().filename().string().rfind(".quendra-", 0) == 0) {
        std::filesystem::remove_all(e.path(), ec);
      }
    }
  }
  std::string watched;
};

TEST_F(ExportImageTest, AWriteFailureAfterTheFirstImageLeavesNothing) {
  FolderRemovingDelegate delegate;
  delegate.watched = out;
  EXPECT_EQ(convert(delegate, plain, "doc.png", 72, kImagePng), kExportWriterFailed);
  EXPECT_EQ(delegate.failureReason().rfind("page 2 could not be written (", 0), 0u)
      << delegate.failureReason();
  EXPECT_EQ(delegate.publishedPath(), "");
  EXPECT_OUTPUT_FOLDER();
}

TEST_F(ExportImageTest, CancelAfterTheFirstImageLeavesNothing) {
  RecordingDelegate delegate;
  delegate.cancelAfter = 1;
  EXPECT_EQ(convert(delegate, plain, "doc.jpeg", 72, kImageJpeg), kExportOk);
  EXPECT_EQ(delegate.progress, (std::vector<int>{30}));
  EXPECT_EQ(delegate.publishedPath(), "");
  EXPECT_EQ(delegate.failureReason(), "");
  EXPECT_OUTPUT_FOLDER();
}

// Pages of different media boxes: one without area is drawn as US Letter with one report,
// an inverted one as its normalised box, the others in their own sizes.
TEST_F(ExportImageTest, AnEmptyMediaBoxIsUsLetter) {
  const std::string boxes = dir.write("src/boxes.pdf", mediaBoxesPdf());
  Quendra_AppDelegate delegate;
  ASSERT_EQ(convert(delegate, boxes, "boxes.png", 72, kImagePng), kExportOk)
      << delegate.failureReason();
  const struct {
    const char *name;
    int width, height;
  } expected[] = {{"boxes.png", 612, 792},
                  {"boxes(1).png", 300, 200},
                  {"boxes(2).png", 300, 400},
                  {"boxes(3).png", 612, 792}};
  for (const auto &e : expected) {
    SCOPED_TRACE(e.name);
    const ImageFacts f = readImage(out + "/boxes_image/" + e.name);
    EXPECT_EQ(f.width, e.width);
    EXPECT_EQ(f.height, e.height);
  }
  // The square at the origin of a US Letter page stands at its bottom-left corner.
  EXPECT_EQ(readImage(out + "/boxes_image/boxes.png", {{5, 786}}).pixels,
            (std::vector<std::vector<int>>{{255, 0, 0}}));
  std::vector<std::string> letter;
  for (const std::string &r : reports) {
    if (r.find("empty media box") != std::string::npos) {
      letter.push_back(r);
    }
  }
  EXPECT_EQ(letter, (std::vector<std::string>{
                        "Error: Page 1 has an empty media box; it is drawn as US Letter",
                        "Error: Page 4 has an empty media box; it is drawn as US Letter"}));
}

// The image shows what a viewer shows (`mutool draw` gives the same sizes): the crop box
// clipped to the media box, scaled by UserUnit, turned by /Rotate. A red 50-point square
// stands at the lower-left corner of the area shown. A crop box without area inside the media
// box shows the media box, with one report.
TEST_F(ExportImageTest, TheCropBoxClippedToTheMediaBoxScaledByUserUnit) {
  const struct {
    const char *name, *boxes, *content;
    int width, height;
    int redX, redY; // a pixel of the square
    bool cropReported = false;
  } cases[] = {
      {"crop", "[0 0 612 792] /CropBox [36 36 576 756]", "1 0 0 rg 36 36 50 50 re f", 540, 720, 5,
       715},
      {"partly", "[0 0 612 792] /CropBox [500 700 800 900]", "1 0 0 rg 500 700 50 50 re f", 112, 92,
       5, 87},
      {"outside", "[0 0 612 792] /CropBox [700 900 800 1000]", "1 0 0 rg 0 0 50 50 re f", 612, 792,
       5, 787, true},
      {"flat", "[0 0 612 792] /CropBox [100 100 100 100]", "1 0 0 rg 0 0 50 50 re f", 612, 792, 5,
       787, true},
      {"letter", "[0 0 0 0] /CropBox [36 36 300 400]", "1 0 0 rg 36 36 50 50 re f", 264, 364, 5,
       359},
      {"unit", "[0 0 300 200] /UserUnit 2", "1 0 0 rg 0 0 50 50 re f", 600, 400, 95, 305},
      {"turned", "[0 0 300 200] /CropBox [0 0 100 200] /UserUnit 1.5 /Rotate 90",
       "1 0 0 rg 0 0 50 50 re f", 300, 150, 5, 5},
  };
  Quendra_AppDelegate delegate;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    const std::string pdf = dir.write(std::string("src/") + c.name + ".pdf",
                                      onePagePdf(c.boxes, std::string(c.content) + "\n"));
    ASSERT_EQ(convert(delegate, pdf, std::string(c.name) + ".png", 72, kImagePng), kExportOk)
        << delegate.failureReason();
    const ImageFacts f = readImage(out + "/" + c.name + "_image/" + c.name + ".png",
                                   {{c.redX, c.redY}, {c.width / 2, c.height / 2}});
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.pixels, (std::vector<std::vector<int>>{{255, 0, 0}, {255, 255, 255}}));
    const std::string cropReport =
        "Error: Page 1 has a crop box with no area inside its media box; the media box is shown";
    EXPECT_EQ(std::count(reports.begin(), reports.end(), cropReport), c.cropReported ? 1 : 0);
  }
}

// A checkerboard painted by a function-based shading whose calculator function hands "mod"
// reals with whole values: the page image shows it as `mutool draw` does, not a black square.
TEST_F(ExportImageTest, CalculatorCheckerboardAsMutoolDrawsIt) {
  const std::string pdf = std::string(QUENDRA_TEST_DATA) + "/pictures/calculator_checkerboard.pdf";
  const std::string theirs = dir.path + "/mutool.png";
  const ProcessResult mutool =
      runProcess({"mutool", "draw", "-q", "-r", "36", "-o", theirs, pdf, "1"}, std::string(), 60);
  if (mutool.outcome == ProcessOutcome::kNotFound) {
    GTEST_SKIP() << "mutool is not installed";
  }
  ASSERT_TRUE(mutool.succeeded()) << mutool.firstErrorLine();
  Quendra_AppDelegate delegate;
  ASSERT_EQ(convert(delegate, pdf, "checker.png", 36, kImagePng), kExportOk)
      << delegate.failureReason();
  const PngPixels ours = readPng(out + "/checker_image/checker.png");
  const PngPixels page = readPng(theirs);
  ASSERT_TRUE(ours.ok && page.ok);
  ASSERT_EQ(ours.width, page.width);
  ASSERT_EQ(ours.height, page.height);
  double squares = 0;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      const PngPixels::Rgba a = ours.at(x, y), b = page.at(x, y);
      squares += (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
    }
  }
  const double mse = squares / (3.0 * page.width * page.height);
  const double psnr = mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
  EXPECT_GE(psnr, 25.0);
  // Of the top row of cells (y 436 to 476 points), the first (x 226 to 266) is white, the
  // second black.
  EXPECT_EQ(ours.at(123, 168).r, 255);
  EXPECT_EQ(ours.at(143, 168).r, 0);
}

// Pages of tiling patterns with cells of 0.5 to 4 points, in many areas and over the page, as
// `mutool draw` shows them: PSNR of the means of 4 x 4 blocks (the rasteriser draws without
// anti-aliasing, so small dots come out fuller than MuPDF's; each floor is a little under what
// the cells drawn one by one reach), and no page left out. The page-sized 0.5-point cell shows
// pink where it was left white, with a report of too many cells.
TEST_F(ExportImageTest, TilingFixturesAsMutoolDrawsThem) {
  const struct {
    const char *name;
    double floorDb;
  } cases[] = {{"many_tiny_cells", 25},   {"page_tiny_cells", 25},   {"cells_transformed", 16},
               {"cells_rotated", 16},     {"cells_steps_apart", 15}, {"cells_uncoloured", 13},
               {"cells_clipped", 19}};
  constexpr int kBlock = 4;
  Quendra_AppDelegate delegate;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = std::string(QUENDRA_TEST_DATA) + "/tiling/" + c.name + ".pdf";
    const std::string theirs = dir.path + "/" + c.name + "-mutool.png";
    const ProcessResult mutool =
        runProcess({"mutool", "draw", "-q", "-r", "72", "-o", theirs, pdf, "1"}, std::string(), 60);
    if (mutool.outcome == ProcessOutcome::kNotFound) {
      GTEST_SKIP() << "mutool is not installed";
    }
    ASSERT_TRUE(mutool.succeeded()) << mutool.firstErrorLine();
    reports.clear();
    ASSERT_EQ(convert(delegate, pdf, std::string(c.name) + ".png", 72, kImagePng), kExportOk)
        << delegate.failureReason();
    EXPECT_TRUE(reports.empty()) << testing::PrintToString(reports);
    const PngPixels ours = readPng(out + "/" + c.name + "_image/" + c.name + ".png");
    const PngPixels page = readPng(theirs);
    ASSERT_TRUE(ours.ok && page.ok);
    ASSERT_EQ(ours.width, page.width);
    ASSERT_EQ(ours.height, page.height);
    double squares = 0;
    long long blocks = 0;
    for (int by = 0; by + kBlock <= page.height; by += kBlock) {
      for (int bx = 0; bx + kBlock <= page.width; bx += kBlock) {
        double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        for (int y = by; y < by + kBlock; ++y) {
          for (int x = bx; x < bx + kBlock; ++x) {
            const PngPixels::Rgba p = ours.at(x, y), q = page.at(x, y);
            a[0] += p.r, a[1] += p.g, a[2] += p.b;
            b[0] += q.r, b[1] += q.g, b[2] += q.b;
          }
        }
        for (int k = 0; k < 3; ++k) {
          const double d = (a[k] - b[k]) / (kBlock * kBlock);
          squares += d * d;
        }
        ++blocks;
      }
    }
    const double mse = squares / (3.0 * blocks);
    const double psnr = mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
    std::printf("%s: %.1f dB\n", c.name, psnr);
    EXPECT_GE(psnr, c.floorDb);
  }
  // The pink of the cell (1 0.75 0.8) in the middle of the square from (292, 382) to (304, 394).
  for (const char *name : {"page_tiny_cells", "many_tiny_cells"}) {
    const PngPixels ours = readPng(out + "/" + name + "_image/" + name + ".png");
    ASSERT_TRUE(ours.ok) << name;
    const PngPixels::Rgba p = ours.at(298, 792 - 388);
    EXPECT_EQ(std::vector<int>({p.r, p.g, p.b}), std::vector<int>({255, 191, 204})) << name;
  }
}

// 10,000 squares of 5 points (100 by 100, 6 points apart from (6, 96)), each its own fill of a
// 1-point cell: of one pattern, and of five in turn (one turned, whose cells are painted from
// its period's tile). MuPDF's page shows ink in every square and none in the columns of the
// gap to the right of each; so must ours: no square is left out, and no fill runs into its
// neighbour's gap with cells beyond it. The dots of the cell come out fuller than MuPDF's,
// and at 72 dpi so do the stripes of the five patterns' page up to the gaps: that page is
// held at 150 dpi.
TEST_F(ExportImageTest, SmallTilingFillsKeepToTheirSquares) {
  const struct {
    const char *name;
    int dpi;
  } cases[] = {{"many_small_fills", 72}, {"many_small_fills", 150}, {"many_small_fills_mixed", 150}};
  Quendra_AppDelegate delegate;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.dpi));
    const std::string pdf = std::string(QUENDRA_TEST_DATA) + "/tiling/" + c.name + ".pdf";
    const std::string stem = std::string(c.name) + "-" + std::to_string(c.dpi);
    const std::string theirs = dir.path + "/" + stem + "-mutool.png";
    const ProcessResult mutool = runProcess(
        {"mutool", "draw", "-q", "-r", std::to_string(c.dpi), "-o", theirs, pdf, "1"},
        std::string(), 60);
    if (mutool.outcome == ProcessOutcome::kNotFound) {
      GTEST_SKIP() << "mutool is not installed";
    }
    ASSERT_TRUE(mutool.succeeded()) << mutool.firstErrorLine();
    ASSERT_EQ(convert(delegate, pdf, stem + ".png", c.dpi, kImagePng), kExportOk)
        << delegate.failureReason();
    const PngPixels ours = readPng(out + "/" + stem + "_image/" + stem + ".png");
    const PngPixels page = readPng(theirs);
    ASSERT_TRUE(ours.ok && page.ok);
    ASSERT_EQ(ours.width, page.width);
    ASSERT_EQ(ours.height, page.height);
    auto ink = [](const PngPixels &p, int x, int y) {
      const PngPixels::Rgba q = p.at(x, y);
      return std::min({q.r, q.g, q.b}) < 250;
    };
    // Whether any pixel of columns x0 .. x1 - 1, rows y0 .. y1 - 1 has ink.
    auto inked = [&](const PngPixels &p, int x0, int x1, int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          if (ink(p, x, y)) {
            return true;
          }
        }
      }
      return false;
    };
    const double s = c.dpi / 72.0;
    int squares = 0, shown = 0, gaps = 0, kept = 0;
    for (int row = 0; row < 100; ++row) {
      for (int column = 0; column < 100; ++column) {
        const double x = 6 + column * 6, y = 96 + row * 6;
        // The pixels inside the square, and the gap's columns.
        const int left = static_cast<int>(x * s) + 1, right = static_cast<int>((x + 5) * s) - 1;
        const int top = static_cast<int>((792 - y - 5) * s) + 1;
        const int bottom = static_cast<int>((792 - y) * s) - 1;
        if (inked(page, left, right, top, bottom)) {
          ++squares;
          shown += inked(ours, left, right, top, bottom) ? 1 : 0;
        }
        const int gap0 = static_cast<int>(std::lround((x + 5) * s));
        const int gap1 = static_cast<int>(std::lround((x + 6) * s));
        for (int g = gap0; g < gap1; ++g) {
          if (!inked(page, g, g + 1, top, bottom)) {
            ++gaps;
            kept += inked(ours, g, g + 1, top, bottom) ? 0 : 1;
          }
        }
      }
    }
    EXPECT_EQ(squares, 10000);
    EXPECT_EQ(shown, squares);
    EXPECT_GT(gaps, 9000);
    EXPECT_EQ(kept, gaps);
  }
}

// Text in fonts that are neither embedded nor configured is drawn: a Type 0 font with
// Identity-H and a ToUnicode CMap, and a TrueType font outside the base 14; each is reported
// once.
TEST_F(ExportImageTest, TextOfFontsWithoutAProgramIsDrawn) {
  const std::string fonts = dir.write("src/fonts.pdf", fontsWithoutProgramPdf());
  Quendra_AppDelegate delegate;
  ASSERT_EQ(convert(delegate, fonts, "fonts.png", 72, kImagePng), kExportOk)
      << delegate.failureReason();
  // Dark pixels in each line's band (baselines 80 and 160 pixels from the top, capitals 40
  // points high), across its three letters.
  for (int baseline : {80, 160}) {
    SCOPED_TRACE(baseline);
    std::vector<std::pair<int, int>> probes;
    for (int x = 20; x < 100; x += 2) {
      for (int y = baseline - 28; y < baseline; y += 2) {
        probes.push_back({x, y});
      }
    }
    int dark = 0;
    for (const auto &rgb : readImage(out + "/fonts_image/fonts.png", probes).pixels) {
      dark += rgb[0] < 128 ? 1 : 0;
    }
    EXPECT_GT(dark, 150);
  }
  for (const char *font : {"Arial,Bold", "MyriadPro-Bold"}) {
    const std::string report = std::string("Error: Font '") + font +
                               "' is neither embedded nor configured; it is drawn with "
                               "Helvetica-Bold";
    EXPECT_EQ(std::count(reports.begin(), reports.end(), report), 1) << report;
  }
}

TEST_F(ExportImageTest, PasswordsOfTheRequestAreUsed) {
  std::string why;
  const std::string locked = dir.path + "/src/locked.pdf";
  if (!encryptPdf(plain, locked, "userpw", "ownerpw", &why)) {
    FAIL() << why;
  }
  Quendra_AppDelegate delegate;
  EXPECT_EQ(convert(delegate, locked, "wrong.png", 72, kImagePng, "", "nope"), kExportNotOpened);
  EXPECT_FALSE(std::filesystem::exists(out + "/wrong_image"));
  ASSERT_EQ(convert(delegate, locked, "user.png", 72, kImagePng, "", "userpw"), kExportOk);
  EXPECT_EQ(namesIn(out + "/user_image").size(), 3u);

  // The corpus: h05 with its user password, h07 without one; h10 (AES) is refused.
  const std::string h05 = generated("h05_rc4_40"), h07 = generated("h07_rc4_128_owner_only"),
                    h10 = generated("h10_aes_128");
  if (!haveCorpusFile(h05) || !haveCorpusFile(h07) || !haveCorpusFile(h10)) {
    GTEST_SKIP() << "no corpus";
  }
  ASSERT_EQ(convert(delegate, h05, "h05.png", 72, kImagePng, "", "userpw"), kExportOk);
  EXPECT_EQ(namesIn(out + "/h05_image").size(), 3u);
  ASSERT_EQ(convert(delegate, h07, "h07.png", 72, kImagePng), kExportOk);
  EXPECT_EQ(namesIn(out + "/h07_image").size(), 3u);
  EXPECT_EQ(convert(delegate, h10, "h10.png", 72, kImagePng), kExportNotOpened);
  EXPECT_FALSE(std::filesystem::exists(out + "/h10_image"));
}

TEST_F(ExportImageTest, GeneratedBaseDocumentAsTheIssueStatesIt) {
  const std::string h00 = generated("h00_base");
  if (!haveCorpusFile(h00)) {
    GTEST_SKIP() << "no corpus";
  }
  Quendra_AppDelegate delegate;
  ASSERT_EQ(convert(delegate, h00, "h00_base.jpeg", 72, kImageJpeg), kExportOk);
  EXPECT_FALSE(std::filesystem::exists(out + "/h00_base.jpeg"));
  EXPECT_EQ(namesIn(out + "/h00_base_image"),
            (std::set<std::string>{"h00_base.jpeg", "h00_base(1).jpeg", "h00_base(2).jpeg"}));
  for (const char *name : {"h00_base.jpeg", "h00_base(1).jpeg", "h00_base(2).jpeg"}) {
    const ImageFacts f = readImage(out + "/h00_base_image/" + name);
    EXPECT_EQ(f.width, 612) << name;
    EXPECT_EQ(f.height, 792) << name;
  }
}

// The list conversion's front end on the test's thread; cancels at the first progress of a
// page when asked to.
class ImageListFrontEnd : public ListFrontEnd {
public:
  void performOnMainThread(const std::function<void()> &change) override {
    queue.perform(change);
  }
  bool chooseFolder(std::string *chosen) override {
    *chosen = folder;
    return true;
  }
  void openPath(const std::string &) override {}
  void setControls(const ListControls &) override {}
  void reloadRow(int row, int column) override {
    if (column == 3 && list) {
      const std::string text = list->m_data[row]["Progress"];
      if (cancelAtFirstPage && text == "30%") {
        setCancelRequested(true);
      }
    }
  }
  void serveRun() {
    while (list->running()) {
      queue.serve(20);
    }
    queue.serve(0);
    list->joinFinishedRun();
  }
  HandOffQueue queue;
  std::string folder;
  ListConversion *list = nullptr;
  bool cancelAtFirstPage = false;
};

TEST_F(ExportImageTest, ListRowsOpenThePublishedFolderOrReadCancel) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    const std::string folder = out + (cancel ? "/cancelled/" : "/done/");
    ExportDriver driver;
    ImageListFrontEnd frontEnd;
    ListConversion list(frontEnd, driver, std::string(QUENDRA_SOURCE_DIR) + "/resources");
    frontEnd.list = &list;
    frontEnd.folder = folder;
    frontEnd.cancelAtFirstPage = cancel;
    list.nFormat = kTargetImage;
    list.imagetype = "JPEG";
    list.addRow(plain);
    list.Conver();
    frontEnd.serveRun();
    setCancelRequested(false);
    if (cancel) {
      EXPECT_EQ(list.m_data[0]["Progress"], "cancel");
      EXPECT_TRUE(namesIn(folder).empty()) << *namesIn(folder).begin();
    } else {
      EXPECT_EQ(list.m_data[0]["Progress"], "doc");
      EXPECT_EQ(list.m_data[0]["pptxpath"], folder + "doc_image");
      EXPECT_EQ(namesIn(folder + "doc_image").size(), 3u);
    }
  }
}

} // namespace
