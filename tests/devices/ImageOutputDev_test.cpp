// The image extraction device: file names and numbering, the PBM, PPM and JPEG contents of
// masks and images, short data, failed opens, oversized images, inline images, and pages whose
// text, paths and shadings leave no files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/ImageOutputDev.h"
#include "gfx/support/GfxTestSupport.h"
#include "gfx/support/InterpreterFixture.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/DecoderTestSupport.h"
#include "pdf/support/InlineImagePayloads.h"
#include "pdf/support/PdfTestFiles.h"

namespace {

namespace fs = std::filesystem;

std::string image(const std::string &entries, const std::string &data) {
  return streamText("/Type /XObject /Subtype /Image " + entries, data);
}

// The resources naming object n as /Im<n>, and the content that paints them in order.
std::string imageResources(const std::map<int, std::string> &objects) {
  std::string names;
  for (const auto &entry : objects) {
    names += " /Im" + std::to_string(entry.first) + " " + std::to_string(entry.first) + " 0 R";
  }
  return "<< /XObject <<" + names + " >> >>";
}

std::string paintAll(const std::map<int, std::string> &objects) {
  std::string content;
  for (const auto &entry : objects) {
    content += "q 10 0 0 10 0 0 cm /Im" + std::to_string(entry.first) + " Do Q\n";
  }
  return content;
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out += static_cast<char>(v);
  return out;
}

// A JPEG made by cjpeg from a PPM (or, with gray, PGM) of the given samples; empty when cjpeg
// cannot run.
std::string makeJpeg(const std::string &folder, int width, int height, bool gray,
                     const std::string &samples) {
  const std::string source = folder + (gray ? "/source.pgm" : "/source.ppm");
  std::ofstream(source, std::ios::binary)
      << (gray ? "P5\n" : "P6\n") << width << " " << height << "\n255\n"
      << samples;
  std::string jpeg;
  if (runProgram({"/usr/bin/cjpeg", "-quality", "90", source}, &jpeg, 30) != 0) jpeg.clear();
  fs::remove(source);
  return jpeg;
}

class ImageOutputDevTest : public testing::Test {
protected:
  void SetUp() override {
    folder = processTempDir("quendra-imageout-") + "/" +
             testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
    prefix = folder + "/p";
  }

  // Paints the objects in order onto a new device; the messages of the run.
  std::vector<std::string> paint(const std::map<int, std::string> &objects, bool keepJpeg,
                                 const std::string &extra = "") {
    InterpreterFixture fx(imageResources(objects), objects);
    ImageOutputDev dev(prefix.c_str(), keepJpeg);
    EXPECT_TRUE(dev.isReady());
    return fx.run(paintAll(objects) + extra, &dev).messages;
  }

  // The names of the files written, in order.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string file(const std::string &name) const { return readFile(folder + "/" + name); }

  std::string folder, prefix;
};

// A mask, an RGB image and a 1-bit image, 9 pixels wide (two bytes per PBM row): the mask's
// bytes are copied as they are (its Decode does not matter), the 1-bit image's are inverted
// (a 0 sample is a black bit whatever the colour space and Decode), and the RGB samples go
// through the colour map.
TEST_F(ImageOutputDevTest, MaskImageAndBitmapBecomePbmPpmPbm) {
  const std::string maskData = bytes({0x81, 0x80, 0x3C, 0x00});
  const std::string bitData = bytes({0xF0, 0x7F, 0x0F, 0x80});
  std::map<int, std::string> objects = {
      {1, image("/Width 9 /Height 2 /ImageMask true /Decode [1 0]", maskData)},
      {2, image("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                bytes({255, 0, 10, 1, 2, 128}))},
      {3, image("/Width 9 /Height 2 /BitsPerComponent 1 "
                "/ColorSpace /DeviceGray /Decode [1 0]",
                bitData)}};
  EXPECT_EQ(paint(objects, true), std::vector<std::string>{});
  ASSERT_EQ(files(), (std::vector<std::string>{"p-000.pbm", "p-001.ppm", "p-002.pbm"}));
  EXPECT_EQ(file("p-000.pbm"), "P4\n9 2\n" + maskData);
  EXPECT_EQ(file("p-001.ppm"), "P6\n2 1\n255\n" + bytes({255, 0, 10, 1, 2, 128}));
  EXPECT_EQ(file("p-002.pbm"), "P4\n9 2\n" + bytes({0x0F, 0x80, 0xF0, 0x7F}));
}

// Other images are converted to RGB by their colour maps: Decode, Indexed lookups and 4-bit
// samples.
TEST_F(ImageOutputDevTest, PpmSamplesGoThroughTheColourMap) {
  struct Case {
    std::string entries, data, rgb;
  } cases[] = {
      {"/ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]", bytes({0, 200}),
       bytes({255, 255, 255, 55, 55, 55})},
      {"/ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] /BitsPerComponent 8", bytes({1, 0}),
       bytes({0, 255, 0, 255, 0, 0})},
      {"/ColorSpace /DeviceGray /BitsPerComponent 4", bytes({0xF0}),
       bytes({255, 255, 255, 0, 0, 0})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entries);
    fs::remove_all(folder);
    fs::create_directories(folder);
    EXPECT_EQ(paint({{1, image("/Width 2 /Height 1 " + c.entries, c.data)}}, false),
              std::vector<std::string>{});
    EXPECT_EQ(file("p-000.ppm"), "P6\n2 1\n255\n" + c.rgb);
  }
}

// Rows that the data do not fill are padded: 0xFF in a mask, 0x00 in a 1-bit image (the end
// of data inverted), always the full height.
TEST_F(ImageOutputDevTest, ShortDataArePadded) {
  std::map<int, std::string> objects = {
      {1, image("/Width 16 /Height 2 /ImageMask true", bytes({0x12, 0x34, 0x56}))},
      {2, image("/Width 16 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1", bytes({0x12}))}};
  paint(objects, false);
  EXPECT_EQ(file("p-000.pbm"), "P4\n16 2\n" + bytes({0x12, 0x34, 0x56, 0xFF}));
  EXPECT_EQ(file("p-001.pbm"), "P4\n16 2\n" + bytes({0xED, 0x00, 0x00, 0x00}));
}

// JPEG data are kept only with the flag, for three-component images and masks that are not
// inline; the bytes are those below the decoder (here behind a hex filter). Gray JPEG images,
// inline ones and every JPEG without the flag are decoded.
TEST_F(ImageOutputDevTest, JpegDataKeptOnlyWhereAsked) {
  std::string rgbSamples, graySamples;
  for (int i = 0; i < 8; ++i) {
    rgbSamples += bytes({i * 30, 255 - i * 30, 128});
    graySamples += static_cast<char>(i * 30);
  }
  const std::string rgb = makeJpeg(folder, 4, 2, false, rgbSamples);
  const std::string gray = makeJpeg(folder, 4, 2, true, graySamples);
  if (rgb.empty() || gray.empty()) GTEST_SKIP() << "cjpeg unavailable";
  std::string hex;
  for (unsigned char c : rgb) {
    const char digits[] = "0123456789ABCDEF";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  hex += '>';
  std::map<int, std::string> objects = {
      {1, image("/Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                "/Filter /DCTDecode",
                rgb)},
      {2, image("/Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                "/Filter [/ASCIIHexDecode /DCTDecode]",
                hex)},
      {3, image("/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                "/Filter /DCTDecode",
                gray)},
      {4, image("/Width 4 /Height 2 /ImageMask true /Filter /DCTDecode", gray)}};
  const std::string inlineJpeg =
      "q 10 0 0 10 0 0 cm BI /W 4 /H 2 /CS /RGB /BPC 8 /F /DCT ID " + rgb + "\nEI Q";
  paint(objects, true, inlineJpeg);
  EXPECT_EQ(files(), (std::vector<std::string>{"p-000.jpg", "p-001.jpg", "p-002.ppm", "p-003.jpg",
                                               "p-004.ppm"}));
  EXPECT_EQ(file("p-000.jpg"), rgb);
  EXPECT_EQ(file("p-001.jpg"), rgb);
  EXPECT_EQ(file("p-003.jpg"), gray);
  EXPECT_EQ(file("p-002.ppm").size(), std::string("P6\n4 2\n255\n").size() + 24);
  EXPECT_EQ(file("p-004.ppm").size(), std::string("P6\n4 2\n255\n").size() + 24);

  fs::remove_all(folder);
  fs::create_directories(folder);
  objects.erase(4);
  paint(objects, false);
  EXPECT_EQ(files(), (std::vector<std::string>{"p-000.ppm", "p-001.ppm", "p-002.ppm"}));
  EXPECT_EQ(file("p-000.ppm"), file("p-001.ppm"));
}

// A file that cannot be opened is reported and still uses up its number; an inline image's
// data are passed over all the same, so the content goes on behind them.
TEST_F(ImageOutputDevTest, FailedOpenUsesUpItsNumber) {
  fs::create_directories(prefix + "-000.pbm");
  std::map<int, std::string> objects = {
      {1, image("/Width 8 /Height 1 /ImageMask true", bytes({0x55}))}};
  const std::vector<std::string> messages =
      paint(objects, false, "BI /W 8 /H 1 /IM true ID " + bytes({0x41}) + " EI /Im1 Do");
  EXPECT_EQ(messages,
            std::vector<std::string>{"Couldn't open image file '" + prefix + "-000.pbm'"});
  EXPECT_EQ(files(), (std::vector<std::string>{"p-000.pbm", "p-001.pbm", "p-002.pbm"}));
  EXPECT_TRUE(fs::is_directory(prefix + "-000.pbm"));
  EXPECT_EQ(file("p-001.pbm"), "P4\n8 1\n" + bytes({0x41}));
  EXPECT_EQ(file("p-002.pbm"), "P4\n8 1\n" + bytes({0x55}));
}

// Images whose data would pass the decoders' 1 GiB limit are reported and left out; the
// number is used up. (An inline one's data are passed over up to the end of the content.)
TEST_F(ImageOutputDevTest, OversizedImagesAreLeftOut) {
  std::map<int, std::string> objects = {
      {1, image("/Width 100000 /Height 100000 /ColorSpace /DeviceGray /BitsPerComponent 8",
                std::string(10, 'x'))},
      {2, image("/Width 100000 /Height 100000 /ImageMask true", std::string(10, 'x'))},
      {3, image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x")}};
  const std::vector<std::string> messages =
      paint(objects, false, "BI /W 100000 /H 100000 /CS /G /BPC 1 ID xxxxx EI");
  EXPECT_EQ(messages, std::vector<std::string>(3, "Image too large to write (100000 x 100000)"));
  EXPECT_EQ(files(), std::vector<std::string>{"p-002.ppm"});
}

// Text, paths, shadings, clips and a Type 3 glyph that paints an image leave no file; an image
// with a soft mask is written alone, and the numbers run on across pages.
TEST_F(ImageOutputDevTest, OnlyImagesMakeFilesAcrossPages) {
  const std::string gray = image("/Width 1 /Height 1 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8",
                                 "A");
  PdfObjects objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 5 0 R "
          "/Contents 6 0 R >>"},
      {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 5 0 R "
          "/Contents 7 0 R >>"},
      {5, "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /T3 9 0 R >> "
          "/XObject << /Im1 8 0 R /Im2 11 0 R >> "
          "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
          "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> "
          ">>"},
      {6, streamText("", "BT /F1 12 Tf 10 10 Td (text) Tj /T3 12 Tf (a) Tj ET "
                         "0 0 m 50 50 l S 10 10 20 20 re f 0 0 50 50 re W n /Sh0 sh")},
      {7, streamText("", "q 10 0 0 10 0 0 cm /Im1 Do /Im2 Do Q")},
      {8, gray},
      {9, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
          "/CharProcs << /a 10 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
          "/LastChar 97 /Widths [1] /Resources << /XObject << /Im 8 0 R >> >> >>"},
      {10, streamText("", "1 0 0 0 1 1 d1 /Im Do")},
      {11,
       image("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 12 0 R", "RGB")},
      {12, gray}};
  std::unique_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(objects));
  ASSERT_TRUE(opened->doc->ok());
  ImageOutputDev dev(prefix.c_str(), false);
  // The interpreter prints the name of each shading fill.
  testing::internal::CaptureStdout();
  opened->doc->renderPage(&dev, 1, 72, 72, 0, true, false, false);
  EXPECT_EQ(files(), std::vector<std::string>{});
  opened->doc->renderPage(&dev, 2, 72, 72, 0, true, false, false);
  opened->doc->renderPage(&dev, 2, 72, 72, 0, true, false, false);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(files(),
            (std::vector<std::string>{"p-000.ppm", "p-001.ppm", "p-002.ppm", "p-003.ppm"}));
  EXPECT_EQ(file("p-000.ppm"), "P6\n1 1\n255\nAAA");
  EXPECT_EQ(file("p-001.ppm"), "P6\n1 1\n255\nRGB");
  EXPECT_EQ(dev.imageCounter, 4);
}

// Three inline images in a row make three files, whatever filter they use and however much
// white space stands before their "EI" (their decoders may read beyond their data).
TEST_F(ImageOutputDevTest, EveryInlineImageOfARunIsWritten) {
  std::vector<std::string> lost = inlineImageCasesLost([this](const std::string &image) {
    InterpreterFixture fx;
    ImageOutputDev dev(prefix.c_str(), false);
    ContentRun run = fx.run(image + "\n" + image + " " + image, &dev);
    return dev.imageCounter == 3 && run.messages.empty();
  });
  EXPECT_EQ(lost, std::vector<std::string>{});
}

} // namespace
