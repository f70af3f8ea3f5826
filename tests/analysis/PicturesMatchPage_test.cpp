// The pictures made of a page's paths against the page as MuPDF renders it: each picture, laid
// over white, must match the rendering cropped to its box (one pixel per point).
#include "analysis/GraphicsPass.h"

#include "analysis/PagePictures.h"
#include "fonts/GlobalConfig.h"
#include "fonts/support/MapTestSupport.h"
#include "model/KvPdf.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/PdfTestFiles.h"
#include "platform/Process.h"
#include "platform/support/PlatformTestSupport.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kMinPsnr = 25.0;
constexpr int kWordTarget = 1;

// MuPDF renders the page at this many pixels per point; each block of kOversample x
// kOversample pixels is averaged into one, so that the rounding of its edges to whole pixels
// stays below a pixel of the picture.
constexpr int kOversample = 4;

// Red, green and blue of pixel (x, y) at one pixel per point, from the oversampled rendering.
std::array<double, 3> pagePixel(const PngPixels &page, int x, int y) {
  std::array<double, 3> sum{0, 0, 0};
  for (int dy = 0; dy < kOversample; ++dy) {
    for (int dx = 0; dx < kOversample; ++dx) {
      const PngPixels::Rgba q = page.at(x * kOversample + dx, y * kOversample + dy);
      sum[0] += q.r;
      sum[1] += q.g;
      sum[2] += q.b;
    }
  }
  for (double &v : sum) {
    v /= kOversample * kOversample;
  }
  return sum;
}

// Peak signal-to-noise ratio of a picture laid over white against the same box of the page
// rendering, over red, green and blue. Infinity when they are equal; NaN when the box is not
// inside the rendering.
double psnrAgainstPage(const PngPixels &picture, const PngPixels &page, int left, int top) {
  if (left < 0 || top < 0 || (left + picture.width) * kOversample > page.width ||
      (top + picture.height) * kOversample > page.height) {
    return std::nan("");
  }
  double squares = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const PngPixels::Rgba p = picture.at(x, y); // premultiplied: over white adds 255 - a
      const int over[3] = {p.r + 255 - p.a, p.g + 255 - p.a, p.b + 255 - p.a};
      const std::array<double, 3> want = pagePixel(page, left + x, top + y);
      for (int c = 0; c < 3; ++c) {
        const double d = over[c] - want[c];
        squares += d * d;
      }
    }
  }
  const double mse = squares / (3.0 * picture.width * picture.height);
  return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

class PicturesMatchPageTest : public ::testing::Test {
protected:
  PicturesMatchPageTest()
      : config((std::string(QUENDRA_SOURCE_DIR) + "/resources/textencode.bundle/charset.config")
                   .c_str()),
        pictures(scratch.path) {
    config.assignTextEncoding("UTF-8");
    config.assignErrQuiet(true);
    globalConfig = &config;
  }
  ~PicturesMatchPageTest() override { globalConfig = nullptr; }

  // Converts page 1 of the file for Word and compares each of its pictures with MuPDF's
  // rendering of the page; the number of pictures compared, or -1 when the test cannot run.
  int comparePictures(const std::string &pdfPath) {
    const std::string rendered = scratch.path + "/page.png";
    const ProcessResult mutool = runProcess(
        {"mutool", "draw", "-q", "-r", std::to_string(72 * kOversample), "-o", rendered, pdfPath,
         "1"}, std::string(), 60);
    if (mutool.outcome == ProcessOutcome::kNotFound) {
      return -1;
    }
    EXPECT_TRUE(mutool.succeeded()) << pdfPath << ": " << mutool.firstErrorLine();
    const PngPixels page = readPng(rendered);
    EXPECT_TRUE(page.ok) << pdfPath;

    opened = openFromBytes(readFile(pdfPath));
    EXPECT_TRUE(opened && opened->doc && opened->doc->ok()) << pdfPath;
    if (!page.ok || !opened || !opened->doc || !opened->doc->ok()) {
      return 0;
    }
    auto *modelPage = new KvPdfPage;
    modelPage->owner = &model;
    modelPage->width = page.width / kOversample;
    modelPage->height = page.height / kOversample;
    model.pages.push_back(modelPage);
    GraphicsPass pass(opened->doc.get());
    pass.runPage(1, config, model, static_cast<int>(model.pages.size()) - 1, kWordTarget,
                 &pictures);

    int compared = 0;
    for (const KvPdfImage *image : modelPage->images) {
      const PngPixels picture = readPng(image->path);
      EXPECT_TRUE(picture.ok) << image->path;
      if (!picture.ok) {
        continue;
      }
      const double psnr = psnrAgainstPage(picture, page, static_cast<int>(image->x),
                                          static_cast<int>(image->y));
      std::printf("%s: picture at %g,%g (%gx%g): PSNR %.1f dB\n",
                  pdfPath.substr(pdfPath.rfind('/') + 1).c_str(), image->x, image->y,
                  image->width, image->height, psnr);
      EXPECT_GE(psnr, kMinPsnr) << pdfPath << ": picture at " << image->x << "," << image->y;
      ++compared;
    }
    return compared;
  }

  TempDir scratch;
  GlobalConfig config;
  PictureContext pictures;
  KvPdf model;
  std::unique_ptr<OpenedDocument> opened;
};

// One file per fault, with the number of pictures its page makes.
TEST_F(PicturesMatchPageTest, FixturesMatchTheRenderedPage) {
  const struct {
    const char *file;
    int pictures;
  } cases[] = {
      {"even_odd_filled_as_nonzero.pdf", 2},   // a straight star, a ring of two curved circles
      {"fill_and_stroke_loses_outline.pdf", 2}, // "B" and "b*": one group picture each
      {"radial_shading_one_colour.pdf", 1},
      {"constant_alpha_ignored.pdf", 2},
  };
  for (const auto &c : cases) {
    const int compared =
        comparePictures(std::string(QUENDRA_TEST_DATA) + "/pictures/" + c.file);
    if (compared < 0) {
      GTEST_SKIP() << "mutool is not installed";
    }
    EXPECT_EQ(compared, c.pictures) << c.file;
  }
}

TEST_F(PicturesMatchPageTest, VectorDrawingsOfTheCorpus) {
  const std::string path = std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/f1_vector.pdf";
  if (!entryExists(path)) {
    GTEST_SKIP() << "no corpus";
  }
  const int compared = comparePictures(path);
  if (compared < 0) {
    GTEST_SKIP() << "mutool is not installed";
  }
  EXPECT_GT(compared, 0);
}

} // namespace
