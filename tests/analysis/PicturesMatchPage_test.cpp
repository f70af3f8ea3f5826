// The pictures made of a page's paths and images against the page as MuPDF renders it: each
// picture, laid over white, must match the rendering cropped to its box.
#include "analysis/GraphicsPass.h"

#include "analysis/PagePictures.h"
#include "fonts/GlobalConfig.h"
#include "fonts/support/MapTestSupport.h"
#include "model/KvPdf.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/PdfTestFiles.h"
#include "platform/Process.h"
#include "platform/support/PlatformTestSupport.h"

#include <algorithm>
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

// Red, green and blue of the page over the box (x0, y0)-(x1, y1) in points: the mean of the
// oversampled rendering's pixels whose top-left corner lies in the box (at least one).
std::array<double, 3> pageArea(const PngPixels &page, double x0, double y0, double x1,
                               double y1) {
  const int left = static_cast<int>(std::floor(x0 * kOversample));
  const int top = static_cast<int>(std::floor(y0 * kOversample));
  const int right = std::max(left + 1, static_cast<int>(std::floor(x1 * kOversample)));
  const int bottom = std::max(top + 1, static_cast<int>(std::floor(y1 * kOversample)));
  std::array<double, 3> sum{0, 0, 0};
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const PngPixels::Rgba q = page.at(x, y);
      sum[0] += q.r;
      sum[1] += q.g;
      sum[2] += q.b;
    }
  }
  for (double &v : sum) {
    v /= static_cast<double>(right - left) * (bottom - top);
  }
  return sum;
}

// Peak signal-to-noise ratio of a picture laid over white against the same box of the page
// rendering, over red, green and blue; the picture spans `width` by `height` points from
// (left, top). Infinity when they are equal; NaN when the box is not inside the rendering.
double psnrAgainstPage(const PngPixels &picture, const PngPixels &page, double left, double top,
                       double width, double height) {
  if (!(left >= 0 && top >= 0 && width > 0 && height > 0) ||
      (left + width) * kOversample > page.width + 1 ||
      (top + height) * kOversample > page.height + 1) {
    return std::nan("");
  }
  const double sx = width / picture.width, sy = height / picture.height; // points per pixel
  double squares = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const PngPixels::Rgba p = picture.at(x, y); // premultiplied: over white adds 255 - a
      const int over[3] = {p.r + 255 - p.a, p.g + 255 - p.a, p.b + 255 - p.a};
      const std::array<double, 3> want =
          pageArea(page, left + x * sx, top + y * sy, left + (x + 1) * sx, top + (y + 1) * sy);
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

  // Runs the graphics pass of page 1 of the file for Word on a page of the given size in
  // points; the page with its pictures, or null when the file does not open.
  const KvPdfPage *picturesOf(const std::string &pdfPath, int width, int height) {
    opened = openFromBytes(readFile(pdfPath));
    EXPECT_TRUE(opened && opened->doc && opened->doc->ok()) << pdfPath;
    if (!opened || !opened->doc || !opened->doc->ok()) {
      return nullptr;
    }
    auto *modelPage = new KvPdfPage;
    modelPage->owner = &model;
    modelPage->width = width;
    modelPage->height = height;
    model.pages.push_back(modelPage);
    GraphicsPass pass(opened->doc.get());
    pass.runPage(1, config, model, static_cast<int>(model.pages.size()) - 1, kWordTarget,
                 &pictures);
    return modelPage;
  }

  // Converts page 1 of the file for Word and compares each of its pictures with MuPDF's
  // rendering of the page; the number of pictures compared, or -1 when the test cannot run.
  int comparePictures(const std::string &pdfPath, double minPsnr = kMinPsnr) {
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
    const KvPdfPage *modelPage =
        page.ok ? picturesOf(pdfPath, page.width / kOversample, page.height / kOversample)
                : nullptr;
    if (!modelPage) {
      return 0;
    }

    int compared = 0;
    for (const KvPdfImage *image : modelPage->images) {
      const PngPixels picture = readPng(image->path);
      EXPECT_TRUE(picture.ok) << image->path;
      if (!picture.ok) {
        continue;
      }
      // Pictures of paths have a pixel per point, those cut from images the pass's pixels.
      const bool pointPixels = picture.width == static_cast<int>(std::lround(image->width)) &&
                               picture.height == static_cast<int>(std::lround(image->height));
      const double psnr =
          pointPixels ? psnrAgainstPage(picture, page, static_cast<int>(image->x),
                                        static_cast<int>(image->y), picture.width, picture.height)
                      : psnrAgainstPage(picture, page, image->x, image->y, image->width,
                                        image->height);
      std::printf("%s: picture at %g,%g (%gx%g): PSNR %.1f dB\n",
                  pdfPath.substr(pdfPath.rfind('/') + 1).c_str(), image->x, image->y,
                  image->width, image->height, psnr);
      EXPECT_GE(psnr, minPsnr) << pdfPath << ": picture at " << image->x << "," << image->y;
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

// One file per fault, with the number of pictures its page makes (-1: at least one).
TEST_F(PicturesMatchPageTest, FixturesMatchTheRenderedPage) {
  const struct {
    const char *file;
    int pictures;
    double minPsnr;
  } cases[] = {
      {"even_odd_filled_as_nonzero.pdf", 2, kMinPsnr}, // a straight star, a ring of two circles
      {"fill_and_stroke_loses_outline.pdf", 2, kMinPsnr}, // "B" and "b*": a group picture each
      {"radial_shading_one_colour.pdf", 1, kMinPsnr},
      {"constant_alpha_ignored.pdf", 2, kMinPsnr},
      // Two images with /Mask image masks, one of another size. MuPDF draws a mask scaled up
      // from 4 x 4 samples half a point wider than its box, so the black and white edges of
      // its cells differ by a pixel; a mask painted the wrong way round stays below 10 dB.
      {"explicit_mask_lost.pdf", 2, 20.0},
      // A radial shading under a square clip; a tiling pattern of rings and strokes filling a
      // turned square: nothing of either may show outside its clip.
      {"clipped_shading_spreads.pdf", 1, kMinPsnr},
      {"tiling_pattern_spills.pdf", -1, kMinPsnr},
      // A function-based shading, a triangle mesh, a Coons and a tensor patch.
      {"function_and_patch_shadings_missing.pdf", 4, kMinPsnr},
      // A checkerboard from a calculator function that hands reals to "mod". MuPDF samples the
      // function on a grid and blends between the samples, so its cells' edges are ramps a few
      // points wide: the sharp picture reaches 14 dB, a black square 3 dB.
      {"calculator_checkerboard.pdf", 1, 10.0},
      // Shadings painted piece by piece after a rectangle: a page of rainbow bands of a
      // free-form mesh filling "re" as a pattern; under a bar filled with "re f", a square of a
      // lattice mesh and a function-based shading turned by a quarter turn.
      {"mesh_rainbow_seams.pdf", 1, kMinPsnr},
      {"mesh_lattice_seams.pdf", 3, kMinPsnr},
  };
  for (const auto &c : cases) {
    const int compared =
        comparePictures(std::string(QUENDRA_TEST_DATA) + "/pictures/" + c.file, c.minPsnr);
    if (compared < 0) {
      GTEST_SKIP() << "mutool is not installed";
    }
    if (c.pictures < 0) {
      EXPECT_GT(compared, 0) << c.file;
    } else {
      EXPECT_EQ(compared, c.pictures) << c.file;
    }
  }
}

// Tiling fills of small cells through a circle and through a star are cut from the rendered
// page, a picture each of the fill's box (the other fill's corner included). The cells' dots
// come out fuller than MuPDF's, which anti-aliases them: the floor.
TEST_F(PicturesMatchPageTest, TilingFillsThroughClipsMatchTheRenderedPage) {
  const int compared =
      comparePictures(std::string(QUENDRA_TEST_DATA) + "/tiling/cells_clipped.pdf", 11.5);
  if (compared < 0) {
    GTEST_SKIP() << "mutool is not installed";
  }
  EXPECT_EQ(compared, 2);
}

// The pink 0.5-point cell in 1,600 squares of 12 points (a page of more than 100 regions: one
// picture of the whole page) and over the whole page (one picture of the page): the pictures
// show every square pink, the page white between them.
TEST_F(PicturesMatchPageTest, TinyTilingCellsShowInThePictures) {
  struct Case {
    const char *file;
    bool squares;
  } cases[] = {{"many_tiny_cells.pdf", true}, {"page_tiny_cells.pdf", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const KvPdfPage *page =
        picturesOf(std::string(QUENDRA_TEST_DATA) + "/tiling/" + c.file, 612, 792);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->images.size(), 1u);
    const KvPdfImage *image = page->images[0];
    EXPECT_EQ(std::vector<double>({image->x, image->y, image->width, image->height}),
              std::vector<double>({0, 0, 612, 792}));
    const PngPixels picture = readPng(image->path);
    ASSERT_TRUE(picture.ok);
    // Picture pixels per point.
    const double sx = picture.width / 612.0, sy = picture.height / 792.0;
    int pink = 0, white = 0, other = 0;
    // The middle of each square of the grid (columns and rows 14 points apart from (26, 116),
    // in page space), and the middle of the gap after it.
    for (int row = 0; row < 40; ++row) {
      for (int column = 0; column < 40; ++column) {
        for (const double gap : {0.0, 7.0}) {
          const double x = 26 + column * 14 + 6 + gap, y = 116 + row * 14 + 6 + gap;
          const PngPixels::Rgba p = picture.at(static_cast<int>(x * sx),
                                               static_cast<int>((792 - y) * sy));
          const bool isPink = p.r == 255 && p.g == 191 && p.b == 204;
          const bool isWhite = p.r == 255 && p.g == 255 && p.b == 255;
          const bool wanted = gap == 0 || !c.squares ? isPink : isWhite;
          pink += isPink ? 1 : 0;
          white += isWhite ? 1 : 0;
          other += wanted ? 0 : 1;
        }
      }
    }
    EXPECT_EQ(other, 0) << pink << " pink, " << white << " white";
  }
}

// 10,000 squares of 5 points (100 by 100, 6 points apart from (6, 96)), each its own fill of a
// 1-point cell, of one pattern or of five in turn: more than 100 regions, so one picture of the
// whole page (the fills drawn cell by cell before a pattern's count passed may give pictures of
// their own), which shows ink inside every square.
TEST_F(PicturesMatchPageTest, SmallTilingFillsShowInThePictures) {
  for (const char *file : {"many_small_fills.pdf", "many_small_fills_mixed.pdf"}) {
    SCOPED_TRACE(file);
    const KvPdfPage *page =
        picturesOf(std::string(QUENDRA_TEST_DATA) + "/tiling/" + file, 612, 792);
    ASSERT_NE(page, nullptr);
    std::vector<const KvPdfImage *> wholePage;
    for (const KvPdfImage *image : page->images) {
      if (image->x == 0 && image->y == 0 && image->width == 612 && image->height == 792) {
        wholePage.push_back(image);
      }
    }
    ASSERT_EQ(wholePage.size(), 1u);
    const PngPixels picture = readPng(wholePage[0]->path);
    ASSERT_TRUE(picture.ok);
    const double sx = picture.width / 612.0, sy = picture.height / 792.0;
    int inked = 0;
    for (int row = 0; row < 100; ++row) {
      for (int column = 0; column < 100; ++column) {
        // The picture's pixels inside the square.
        const double x = 6 + column * 6, y = 792 - (96 + row * 6 + 5);
        bool ink = false;
        for (int py = static_cast<int>(y * sy) + 1; py < static_cast<int>((y + 5) * sy); ++py) {
          for (int px = static_cast<int>(x * sx) + 1; px < static_cast<int>((x + 5) * sx); ++px) {
            const PngPixels::Rgba p = picture.at(px, py);
            ink = ink || std::min({p.r, p.g, p.b}) < 250;
          }
        }
        inked += ink ? 1 : 0;
      }
    }
    EXPECT_EQ(inked, 10000);
  }
}

// A grid of 20 x 14-point cells a point apart, each filled with an angled gradient: one picture
// of the touching cells, every cell's gradient whole in it (drawn only in part, wedges of them
// left 43 % of each cell white).
TEST_F(PicturesMatchPageTest, SmallGradientCellsAreWhole) {
  const int compared =
      comparePictures(std::string(QUENDRA_TEST_DATA) + "/blend_gradient/gradient_cells.pdf");
  if (compared < 0) {
    GTEST_SKIP() << "mutool is not installed";
  }
  EXPECT_EQ(compared, 1);
}

// Text shown only as a clip: the blue fill over the word shows its letters alone, and the red
// fill of the page under a clip of spaces, which have no outlines, shows nothing.
TEST_F(PicturesMatchPageTest, TextClipsClipThePictures) {
  const int compared =
      comparePictures(std::string(QUENDRA_TEST_DATA) + "/pictures/text_clip_ignored.pdf");
  if (compared < 0) {
    GTEST_SKIP() << "mutool is not installed";
  }
  EXPECT_EQ(compared, 1);
}

// Shadings painted piece by piece after a rectangle, whose pieces fill their pictures' boxes
// (on whole points), and a filled bar: the page shows them solid, so no pixel of their pictures
// may let the page through.
TEST_F(PicturesMatchPageTest, ShadingPiecesLeaveNoSeam) {
  for (const char *file : {"mesh_rainbow_seams.pdf", "mesh_lattice_seams.pdf"}) {
    const KvPdfPage *page =
        picturesOf(std::string(QUENDRA_TEST_DATA) + "/pictures/" + file, 612, 792);
    ASSERT_NE(page, nullptr) << file;
    EXPECT_FALSE(page->images.empty()) << file;
    for (const KvPdfImage *image : page->images) {
      const PngPixels picture = readPng(image->path);
      ASSERT_TRUE(picture.ok) << image->path;
      long long seams = 0;
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
          seams += picture.at(x, y).a < 255 ? 1 : 0;
        }
      }
      EXPECT_EQ(seams, 0) << file << ": picture at " << image->x << "," << image->y << " of "
                          << picture.width << "x" << picture.height;
    }
  }
}

// One page-sized shading painted into a grid of 40 x 40 squares of 12 points (14 apart, from
// (26, 116) up): as a pattern filling each square, and by a form of a 12-point box painting it
// with "sh" in each square. The pictures together show every square, as the page does: nine
// points around each square's centre lie on a picture's painted pixels.
TEST_F(PicturesMatchPageTest, OneShadingInManySquaresShowsEverySquare) {
  for (const char *file : {"pattern_function.pdf", "form_radial.pdf"}) {
    SCOPED_TRACE(file);
    const KvPdfPage *page =
        picturesOf(std::string(QUENDRA_TEST_DATA) + "/shadings/" + file, 612, 792);
    ASSERT_NE(page, nullptr);
    // Painted points of the page, a cell per point (y from the page's top).
    std::vector<char> painted(612 * 792, 0);
    for (const KvPdfImage *image : page->images) {
      const PngPixels picture = readPng(image->path);
      ASSERT_TRUE(picture.ok) << image->path;
      const double sx = image->width / picture.width, sy = image->height / picture.height;
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
          const int px = static_cast<int>(image->x + (x + 0.5) * sx);
          const int py = static_cast<int>(image->y + (y + 0.5) * sy);
          if (picture.at(x, y).a > 0 && px >= 0 && px < 612 && py >= 0 && py < 792) {
            painted[static_cast<std::size_t>(py) * 612 + px] = 1;
          }
        }
      }
    }
    int shown = 0;
    for (int row = 0; row < 40; ++row) {
      for (int column = 0; column < 40; ++column) {
        const int cx = 26 + 14 * column + 6, cy = 792 - (116 + 14 * row + 6);
        bool all = true;
        for (int dx : {-4, 0, 4}) {
          for (int dy : {-4, 0, 4}) {
            all = all && painted[static_cast<std::size_t>(cy + dy) * 612 + cx + dx];
          }
        }
        shown += all ? 1 : 0;
      }
    }
    EXPECT_EQ(shown, 1600);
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
