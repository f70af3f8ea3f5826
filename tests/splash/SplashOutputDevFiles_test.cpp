// The graphics pass over whole documents: page sizes and pixmap reuse through renderPage, the
// rulings and records of real tables, a rotated page's capture frame, and hostile page boxes
// and matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "gfx/support/GfxTestSupport.h"
#include "gfx/support/InterpreterFixture.h"
#include "model/RulingRecord.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/PdfTestFiles.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPixmap.h"
#include "splash/support/GraphicsPass.h"

using splashtest::captureProblem;
using splashtest::conversionDevice;
using splashtest::runGraphicsPass;

namespace {

// The path ends in a slash, so a bare file name can be appended to it.
const std::string kGenerated = QUENDRA_SHARED_DIR "/corpus/generated/";

// Returns null whenever the document does not open, so a missing file and an unreadable one look
// the same to the caller.
std::unique_ptr<PdfDocument> openGenerated(const std::string &name) {
  auto doc = std::make_unique<PdfDocument>(new ByteString((kGenerated + name).c_str()), nullptr,
                                           nullptr);
  // The conditional makes a new unique_ptr for its result, so doc has to be moved explicitly; a
  // plain "doc" there would ask for a copy and not compile.
  return doc->ok() ? std::move(doc) : nullptr;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would end
// only the helper and the test would run on with a null document. It also declares doc in the
// test's own scope, so use it at most once per name there.
#define OPEN_OR_SKIP(doc, name)                                                                    \
  std::unique_ptr<PdfDocument> doc = openGenerated(name);                                          \
  if (!doc) {                                                                                      \
    GTEST_SKIP() << "no " << kGenerated << name;                                                   \
  }

TEST(GraphicsPassFilesTest, PageGeometry) {
  OPEN_OR_SKIP(doc, "j1_page_geometry.pdf");
  CaptureConfig config;
  std::unique_ptr<SplashOutputDev> dev = conversionDevice();
  // Called once, before the first page. All four pages then go through the same device, which is
  // what lets a pixmap carry over from one page to the next.
  dev->beginDocument(doc->xref());
  struct Size {
    int width, height;
  } sizes[] = {{827, 1169}, {1100, 850}, {1100, 850}, {717, 933}};
  // Fatal, because the loop below asks for pages 1 to 4 by number.
  ASSERT_EQ(doc->pageCount(), 4);
  std::vector<SplashPixmap *> pixmaps;
  for (int n = 1; n <= 4; ++n) {
    runGraphicsPass(doc.get(), dev.get(), n);
    EXPECT_EQ(dev->pixmapWidth(), sizes[n - 1].width) << "page " << n;
    EXPECT_EQ(dev->pixmapHeight(), sizes[n - 1].height) << "page " << n;
    EXPECT_EQ(captureProblem(), "") << "page " << n;
    // Only the addresses are kept, for the comparison after the loop; no earlier pixmap is read
    // through them.
    pixmaps.push_back(dev->currentPixmap());
    // The pass runs at 100 dpi, so a pixel is 72 / 100 = 0.72 points: the 827 pixels of page 1 are
    // about 595 points.
    EXPECT_NEAR(config->deviceToPointScale, 0.72, 1e-12) << "page " << n;

    if (n == 3) {
      // /Rotate 90: the link's underline in points from the top-left of the displayed page.
      bool found = false;
      for (const PathCaptureRecord &r : config->pathList) {
        for (const PathCaptureSegment &s : r.segments) {
          // The ends are compared in order, left to right, so the same line captured from right to
          // left would not match. The tolerance of 0.01 points is about a seventieth of a pixel,
          // so coordinates rounded to whole pixels would fail.
          if (s.kind == kSegmentLine && std::fabs(s.y0 - 127.5) < 0.01 &&
              std::fabs(s.y1 - 127.5) < 0.01 && std::fabs(s.x0 - 122.36) < 0.01 &&
              std::fabs(s.x1 - 194.07) < 0.01) {
            found = true;
          }
        }
      }
      EXPECT_TRUE(found) << "underline (122.36, 127.5)-(194.07, 127.5) not captured";
    }
  }
  // Pages 2 and 3 have one pixel size: the same pixmap.
  EXPECT_EQ(pixmaps[1], pixmaps[2]);
}

TEST(GraphicsPassFilesTest, MergedTableRulings) {
  OPEN_OR_SKIP(doc, "c2_table_merged.pdf");
  CaptureConfig config;
  std::unique_ptr<SplashOutputDev> dev = conversionDevice();
  dev->beginDocument(doc->xref());
  runGraphicsPass(doc.get(), dev.get(), 1);
  EXPECT_EQ(dev->pagePainted, 1);
  const std::vector<RulingRecord> &rulings = config->rulingList;
  // Fatal, since the checks below index the list up to 15. They also rely on its order: the five
  // filled boxes come first, then the eleven bars.
  ASSERT_EQ(rulings.size(), 16u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(rulings[i].kind, kRulingFilledBox) << i;
    // Comparing the three channels as one array makes a failure print the whole colour.
    EXPECT_EQ((std::array<int, 3>{rulings[i].fillRed, rulings[i].fillGreen, rulings[i].fillBlue}),
              (std::array<int, 3>{242, 242, 242}))
        << i;
  }
  for (size_t i = 5; i < 16; ++i) {
    EXPECT_EQ(rulings[i].kind, kRulingBar) << i;
    EXPECT_EQ((std::array<int, 3>{rulings[i].borderRed, rulings[i].borderGreen,
                                  rulings[i].borderBlue}),
              (std::array<int, 3>{0, 0, 0}))
        << i;
  }
  // Content: "72 648.8 120 43.2 re f*" and "71.6 691.6 420.8 .8 re f*".
  EXPECT_NEAR(rulings[0].x, 72, 1e-9);
  // Records measure y downwards from the page's top. The page is 792 points high, so the
  // rectangle's lower edge at 648.8 becomes 792 - 648.8 = 143.2.
  EXPECT_NEAR(rulings[0].y, 143.2, 1e-9);
  EXPECT_NEAR(rulings[0].width, 120, 1e-9);
  // The height keeps the direction of the "re" operator: the box grows upwards in the content,
  // which is negative here, and ends at 143.2 - 43.2 = 100.
  EXPECT_NEAR(rulings[0].height, -43.2, 1e-9);
  EXPECT_NEAR(rulings[5].x, 71.6, 1e-9);
  // Likewise 792 - 691.6 = 100.4, and the bar reaches up to 99.6.
  EXPECT_NEAR(rulings[5].y, 100.4, 1e-9);
  EXPECT_NEAR(rulings[5].width, 420.8, 1e-9);
  EXPECT_NEAR(rulings[5].height, -0.8, 1e-9);

  ASSERT_EQ(config->pathList.size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    const PathCaptureRecord &r = config->pathList[i];
    EXPECT_EQ(r.paintKind, kPaintEvenOddFill) << i;
    EXPECT_EQ(r.segments.size(), 4u) << i;
    // The sequence equals the index because nothing else on this page takes a number in the paint
    // order between the fills.
    EXPECT_EQ(r.sequence, static_cast<int>(i));
  }
}

TEST(GraphicsPassFilesTest, GridTableStrokes) {
  OPEN_OR_SKIP(doc, "c1_table_grid.pdf");
  CaptureConfig config;
  std::unique_ptr<SplashOutputDev> dev = conversionDevice();
  dev->beginDocument(doc->xref());
  runGraphicsPass(doc.get(), dev.get(), 1);
  // Each stroked rule is the thin bar it paints, along the sidecar's edges: columns 72, 192,
  // 312 and 432, rows 100, 119.8, 139.6 and 159.4 (points from the top).
  ASSERT_EQ(config->rulingList.size(), 8u);
  int across = 0, down = 0;
  for (const RulingRecord &r : config->rulingList) {
    EXPECT_EQ(r.kind, kRulingBar);
    // Width and height may be negative, as in the merged table, but the middle is the same
    // whichever edge x and y name. A bar from 191.625 to 192.375 has its middle on column 192.
    const double middleX = r.x + r.width / 2, middleY = r.y + r.height / 2;
    // The longer side tells the direction; magnitudes are compared because the extents are signed.
    if (std::fabs(r.width) > std::fabs(r.height)) {
      ++across;
      // A bar's ends may stray from the grid by up to half a point, which leaves room for half the
      // line width, 0.375.
      EXPECT_NEAR(r.x, 72, 0.5);
      EXPECT_NEAR(r.x + r.width, 432, 0.5);
      EXPECT_TRUE(std::fabs(middleY - 100) < 0.5 || std::fabs(middleY - 119.8) < 0.5 ||
                  std::fabs(middleY - 139.6) < 0.5 || std::fabs(middleY - 159.4) < 0.5)
          << middleY;
    } else {
      ++down;
      EXPECT_NEAR(r.y, 100, 0.5);
      EXPECT_NEAR(r.y + r.height, 159.4, 0.5);
      EXPECT_TRUE(std::fabs(middleX - 72) < 0.5 || std::fabs(middleX - 192) < 0.5 ||
                  std::fabs(middleX - 312) < 0.5 || std::fabs(middleX - 432) < 0.5)
          << middleX;
    }
  }
  EXPECT_EQ(across, 4);
  EXPECT_EQ(down, 4);
  ASSERT_EQ(config->pathList.size(), 8u);
  // The path list keeps each rule as the content strokes it, a single segment with its line width,
  // while the ruling list above holds the painted bar.
  for (const PathCaptureRecord &r : config->pathList) {
    EXPECT_EQ(r.paintKind, kPaintStroke);
    EXPECT_NEAR(r.lineWidth, 0.75, 1e-9);
    EXPECT_EQ(r.segments.size(), 1u);
  }
}

// A one-page file with the given MediaBox and content.
std::string onePage(const std::string &mediaBox, const std::string &content) {
  // Both arguments are spliced in as they are, so the box must bring its own brackets. The page
  // has no resources, so the content can use only operators that need none.
  return buildClassicPdf({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Contents 4 0 R >>"},
      {4, streamText("", content)},
  });
}

TEST(GraphicsPassFilesTest, HostileBoxesAndMatrices) {
  // As a whole number, 400 nines lie far beyond the largest double, about 1.8e308; after "0." they
  // only make a very long fraction just below 1.
  const std::string digits(400, '9');
  // A width of -1 means the pixmap's size is not checked. The others follow from 100 dpi: 200
  // points are 277.8 pixels, rounded up to 278, and 10000000 points are the 1.38889e+07 pixels of
  // the report.
  struct Case {
    const char *what;
    std::string mediaBox, content;
    std::string report; // expected among the messages; empty: none of "Page too large"
    int width, height;
  } cases[] = {
      {"huge box", "[0 0 10000000 10000000]", "10 10 200 100 re S",
       "Page too large to render (1.38889e+07 x 1.38889e+07 pixels)", 1, 1},
      {"exponent box", "[0 0 1e300 1e300]", "10 10 200 100 re S", "", -1, -1},
      {"empty box", "[0 0 0 0]", "10 10 200 100 re S", "", -1, -1},
      {"400 digits", "[0 0 200 200]",
       digits + " 0 0 " + digits + " 0 0 cm 0 0 m 1 1 l S 0 0 10 10 re f", "", 278, 278},
      {"400-digit fraction", "[0 0 200 200]",
       "0." + digits + " 0 0 -" + digits + "." + digits + " 5 5 cm 0 0 m 1 1 l S", "", 278, 278},
  };
  for (const Case &c : cases) {
    // A fresh configuration, document and device for each case, so the counts of paths and rulings
    // below belong to this case alone.
    CaptureConfig config;
    std::unique_ptr<OpenedDocument> opened = openFromBytes(onePage(c.mediaBox, c.content));
    ASSERT_TRUE(opened->doc->ok()) << c.what;
    std::unique_ptr<SplashOutputDev> dev = conversionDevice();
    dev->beginDocument(opened->doc->xref());
    std::vector<std::string> messages =
        capturedMessages([&] { runGraphicsPass(opened->doc.get(), dev.get(), 1); });
    bool reported = false;
    // The search for the bare phrase catches a report with any numbers in it, for the cases that
    // must have none; a case that expects one needs the exact text.
    for (const std::string &m : messages) {
      reported = reported || m.find("Page too large to render") != std::string::npos;
      if (!c.report.empty() && m == c.report) {
        EXPECT_EQ(dev->pixmapWidth(), c.width) << c.what;
        EXPECT_EQ(dev->pixmapHeight(), c.height) << c.what;
      }
    }
    if (c.report.empty()) {
      EXPECT_FALSE(reported) << c.what;
    } else {
      EXPECT_NE(std::find(messages.begin(), messages.end(), c.report), messages.end()) << c.what;
      // Capture in points goes on on the 1 x 1 pixmap.
      ASSERT_EQ(config->pathList.size(), 1u) << c.what;
      EXPECT_EQ(config->rulingList.size(), 1u) << c.what;
    }
    // The exponent and empty boxes skip this: for them it is enough that the pass ends, without
    // the size report and without a capture problem.
    if (c.width > 0) {
      EXPECT_EQ(dev->pixmapWidth(), c.width) << c.what;
      EXPECT_EQ(dev->pixmapHeight(), c.height) << c.what;
    }
    EXPECT_EQ(captureProblem(), "") << c.what;
  }
}

} // namespace

// Annotations with the Hidden flag (2) are never drawn, whatever their other flags (6 adds
// Print); a printable one (4) and one without flags are. Each ink annotation strokes a line of
// its own colour across the page through its appearance.
TEST(GraphicsPassFilesTest, HiddenAnnotationsAreNotDrawn) {
  struct Ink {
    const char *flags;
    const char *colour;
    // With -1 no channel is expected at 255, which makes the colour black.
    int tint; // 0 red, 1 green, 2 blue: the byte at 255 with the others at 0
    bool drawn;
  } inks[] = {{"/F 6", "0 0 1", 2, false},
              {"/F 2", "1 0 0", 0, false},
              {"/F 4", "0 1 0", 1, true},
              {"", "0 0 0", -1, true}};
  // Object 3, the page, is added last, because its /Annots array is put together in the loop
  // below.
  PdfObjects objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                        {4, streamText("", "")}};
  std::string annots;
  for (int i = 0; i < 4; ++i) {
    // The lines lie at y = 10, 30, 50 and 70, far enough apart for strokes 3 points wide not to
    // touch, so no colour can cover another.
    const int y = 10 + 20 * i;
    // Annotation i is object 10 + 2i and its appearance 11 + 2i, so the four pairs fill 10 to 17,
    // clear of objects 1 to 4.
    objects[10 + 2 * i] = "<< /Type /Annot /Subtype /Ink " + std::string(inks[i].flags) +
                          " /Rect [0 0 200 100] /InkList [[10 " + std::to_string(y) + " 190 " +
                          std::to_string(y) + "]] /AP << /N " + std::to_string(11 + 2 * i) +
                          " 0 R >> >>";
    // The form's /BBox equals the annotation's /Rect, so the appearance is placed unscaled. The
    // width of 3 matters for the exact colour match: a line at y = 10 covers 8.5 to 11.5 and so
    // fills two whole pixel rows at 72 dpi.
    objects[11 + 2 * i] = streamText(
        "/Type /XObject /Subtype /Form /BBox [0 0 200 100]",
        std::string(inks[i].colour) + " RG 3 w 10 " + std::to_string(y) + " m 190 " +
            std::to_string(y) + " l S");
    annots += std::to_string(10 + 2 * i) + " 0 R ";
  }
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Annots [" +
               annots + "] >>";
  std::unique_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(objects));
  ASSERT_TRUE(opened && opened->doc && opened->doc->ok());
  CaptureConfig config;
  std::unique_ptr<SplashOutputDev> dev = conversionDevice();
  dev->beginDocument(opened->doc->xref());
  // The page image (72 dpi) and the graphics pass.
  for (bool graphicsPass : {false, true}) {
    SCOPED_TRACE(graphicsPass ? "graphics pass" : "page image");
    if (graphicsPass) {
      runGraphicsPass(opened->doc.get(), dev.get(), 1);
    } else {
      opened->doc->renderPage(dev.get(), 1, 72, 72, 0, false, true, false);
    }
    // Fetched anew for each pass, as the two passes run at different resolutions.
    const SplashPixmap *p = dev->currentPixmap();
    int pixels[4] = {0, 0, 0, 0};
    for (int y = 0; y < p->height(); ++y) {
      for (int x = 0; x < p->width(); ++x) {
        unsigned char c[4];
        p->pixelAt(x, y, c);
        for (int i = 0; i < 4; ++i) {
          bool match = true;
          for (int k = 0; k < 3; ++k) {
            // Blue, tint 2, needs exactly (0, 0, 255). White paper matches no ink, since each ink
            // needs at least two channels at 0, and blended edge pixels are not counted either.
            match = match && c[k] == (k == inks[i].tint ? 255 : 0);
          }
          pixels[i] += match ? 1 : 0;
        }
      }
    }
    for (int i = 0; i < 4; ++i) {
      // Only the presence of the colour is compared, not the number of pixels, which differs with
      // the resolution.
      EXPECT_EQ(pixels[i] > 0, inks[i].drawn) << inks[i].flags << " " << inks[i].colour;
    }
    if (graphicsPass) {
      // The strokes of the two shown annotations.
      EXPECT_EQ(config->pathList.size(), 2u);
    }
  }
}
