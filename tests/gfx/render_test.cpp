// Rendering pages of a document: contents, link borders and annotation appearances reach the
// device, and a rendering with links appends the page's go-to and URI links to the model page
// the device opened, in the frame of the rendered page box.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/GfxGraphicsState.h"
#include "gfx/support/GfxTestSupport.h"
#include "gfx/support/RecordingOutputDev.h"
#include "pdf/DocCatalog.h"
#include "pdf/Link.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "pdf/support/PdfTestFiles.h"

namespace {

using Lines = std::vector<std::string>;

// A recording device that opens one model page per rendered page, as the text device does.
class ModelDevice : public RecordingOutputDev {
public:
  void openPage(int pageNumber, GfxGraphicsState *state) override {
    RecordingOutputDev::openPage(pageNumber, state);
    contentModel.pages.push_back(new KvPdfPage());
  }
};

std::string contentObject(const std::string &content) {
  return streamText("", content);
}

// Five pages; the links sit on pages 3 to 5.
//   page 3: media box only; a URI, an explicit go-to to page 2 by reference, a launch, a named
//           go-to, and a widget with two appearance states;
//   page 4: a crop box inside the media box; a relative URI, UTF-8 URIs, a go-to by index;
//   page 5: rotated by 90 degrees.
PdfObjects linkDocument() {
  return {
      {1, "<< /Type /Catalog /Pages 2 0 R /URI << /Base (http://example.org/docs/) >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 "
          "/MediaBox [0 0 612 792] >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>"},
      {4, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Annots [20 0 R] >>"},
      {5, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Annots [20 0 R 21 0 R 22 0 R 23 0 R "
          "24 0 R 30 0 R] >>"},
      {6, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /CropBox [50 100 550 700] "
          "/Annots [25 0 R 26 0 R 27 0 R 28 0 R] >>"},
      {7, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Rotate 90 /Annots [29 0 R 31 0 R] >>"},
      {8, contentObject("0 0 m 9 9 l S")},
      {20, "<< /Type /Annot /Subtype /Link /Rect [100 700 200 720] "
           "/A << /S /URI /URI (http://a.example/x) >> >>"},
      {21, "<< /Type /Annot /Subtype /Link /Rect [350 520 300 500] /Dest [4 0 R /XYZ 72 600 null] "
           ">>"},
      {22, "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /A << /S /Launch /F (prog) >> >>"},
      {23, "<< /Type /Annot /Subtype /Link /Rect [10 10 20 20] /Dest (Intro) >>"},
      {24, "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /AS /On "
           "/AP << /N << /On 40 0 R /Off 41 0 R >> >> >>"},
      {25, "<< /Type /Annot /Subtype /Link /Rect [60 600 160 650] "
           "/A << /S /URI /URI (page4.html) >> >>"},
      {26, "<< /Type /Annot /Subtype /Link /Rect [60 500 160 550] "
           "/A << /S /URI /URI (http://zh.example/\xe4\xb8\xad\xe6\x96\x87) >> >>"},
      {27, "<< /Type /Annot /Subtype /Link /Rect [60 400 160 450] "
           "/A << /S /URI /URI (http://b.example/ok\xffz) >> >>"},
      {28, "<< /Type /Annot /Subtype /Link /Rect [60 300 160 350] /A << /S /GoTo /D [2 /Fit] >> >>"},
      {29, "<< /Type /Annot /Subtype /Link /Rect [100 200 150 220] "
           "/A << /S /URI /URI (http://rotated.example/) >> >>"},
      {30, "<< /Type /Annot /Subtype /Link /Rect [1 1 2 2] /A << /S /Named /N /NextPage >> >>"},
      {31, "<< /Type /Annot /Subtype /Link /Rect [1 1 2 2] /A << /S /URI /URI 5 >> >>"},
      {40, streamText("/Subtype /Form /BBox [0 0 10 10]", "0 0 m 1 1 l S")},
      {41, streamText("/Subtype /Form /BBox [0 0 10 10]", "0 0 m 2 2 l S")},
  };
}

struct ExpectedLink {
  double x0, top, x1, bottom;
  int kind;
  double destX, destY;
  int destPage;
  std::string target, uri;
};

void expectLinks(const std::vector<KvPdfLink> &actual, const std::vector<ExpectedLink> &expected,
                 int page) {
  ASSERT_EQ(actual.size(), expected.size()) << "page " << page;
  for (size_t i = 0; i < actual.size(); ++i) {
    const KvPdfLink &a = actual[i];
    const ExpectedLink &e = expected[i];
    SCOPED_TRACE("page " + std::to_string(page) + " link " + std::to_string(i));
    EXPECT_NEAR(a.x0, e.x0, 1e-9);
    EXPECT_NEAR(a.top, e.top, 1e-9);
    EXPECT_NEAR(a.x1, e.x1, 1e-9);
    EXPECT_NEAR(a.bottom, e.bottom, 1e-9);
    EXPECT_EQ(a.actionKind, e.kind);
    EXPECT_NEAR(a.destX, e.destX, 1e-9);
    EXPECT_NEAR(a.destY, e.destY, 1e-9);
    EXPECT_EQ(a.destPage, e.destPage);
    EXPECT_EQ(a.target, e.target);
    EXPECT_EQ(a.uri, e.uri);
  }
}

} // namespace

TEST(RenderPage, LinksOfPagesThreeToFiveLandInTheirModelPages) {
  std::unique_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(linkDocument()));
  ASSERT_TRUE(opened->doc->ok());
  ModelDevice dev;
  testing::internal::CaptureStderr();
  for (int n = 3; n <= 5; ++n) {
    opened->doc->renderPage(&dev, n, 72, 72, 0, false, true, true);
  }
  std::string stderrText = testing::internal::GetCapturedStderr();
  EXPECT_EQ(splitMessages(stderrText), (Lines{"Illegal URI-type link"}));
  ASSERT_EQ(dev.contentModel.pages.size(), 3u);

  // Page 3: y measured down from the top of the 792-high page; the launch and named actions
  // are not recorded; the go-to names page 2 by reference.
  expectLinks(dev.contentModel.pages[0]->links,
              {{100, 72, 200, 92, kLinkUri, 0, 0, 0, "http://a.example/x", "http://a.example/x"},
               {300, 272, 350, 292, kLinkGoTo, 72, 192, 2, "", ""},
               {10, 772, 20, 782, kLinkGoTo, 0, 0, 0, "Intro", ""}},
              3);
  // Page 4: from the top-left corner of the crop box (50, 700); the relative URI joined to the
  // base; UTF-8 kept whole, and cut at the first invalid byte in `uri`.
  expectLinks(dev.contentModel.pages[1]->links,
              {{10, 50, 110, 100, kLinkUri, 0, 0, 0, "http://example.org/docs/page4.html",
                "http://example.org/docs/page4.html"},
               {10, 150, 110, 200, kLinkUri, 0, 0, 0, "http://zh.example/\xe4\xb8\xad\xe6\x96\x87",
                "http://zh.example/\xe4\xb8\xad\xe6\x96\x87"},
               {10, 250, 110, 300, kLinkUri, 0, 0, 0, "http://b.example/ok\xffz",
                "http://b.example/ok"},
               // Page 3 (index 2) at its top-left corner: (0, 0) of user space is 792 down.
               {10, 350, 110, 400, kLinkGoTo, 0, 792, 3, "", ""}},
              4);
  // Page 5, turned a quarter clockwise: user x runs down the shown page, user y across it.
  expectLinks(dev.contentModel.pages[2]->links,
              {{200, 100, 220, 150, kLinkUri, 0, 0, 0, "http://rotated.example/",
                "http://rotated.example/"}},
              5);
  // The document keeps the links of the last page rendered with them.
  ASSERT_NE(opened->doc->links(), nullptr);
  EXPECT_EQ(opened->doc->links()->count(), 1);
}

TEST(RenderPage, DeviceCallsOfAPage) {
  std::unique_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(linkDocument()));
  ASSERT_TRUE(opened->doc->ok());
  {
    // With links: the contents, one border per link between a save and a restore, a flush,
    // then the widget's "On" appearance, a flush, and the end of the page.
    ModelDevice dev;
    testing::internal::CaptureStderr();
    opened->doc->renderPage(&dev, 3, 72, 72, 0, false, true, true);
    testing::internal::GetCapturedStderr();
    Lines calls = dev.callsNamed({"openPage", "strokePathCapture", "paintLinkBorder",
                                  "flushOutput", "onSaveState", "onRestoreState", "closePage"});
    EXPECT_EQ(calls, (Lines{"openPage 3", "onSaveState", "strokePathCapture kind=0 M 0 0 L 9 9",
                            "flushOutput", "onRestoreState", "onSaveState", "paintLinkBorder",
                            "paintLinkBorder", "paintLinkBorder", "paintLinkBorder",
                            "paintLinkBorder", "onRestoreState", "flushOutput", "onSaveState",
                            "strokePathCapture kind=0 M 0 0 L 1 1", "onRestoreState",
                            "flushOutput", "closePage"}));
  }
  {
    // Without links: no borders and no records.
    ModelDevice dev;
    opened->doc->renderPage(&dev, 3, 72, 72, 0, false, true, false);
    EXPECT_TRUE(dev.callsNamed({"paintLinkBorder"}).empty());
    ASSERT_EQ(dev.contentModel.pages.size(), 1u);
    EXPECT_TRUE(dev.contentModel.pages[0]->links.empty());
  }
  {
    // A device without model pages gets no records; a page number out of range is reported.
    RecordingOutputDev dev;
    Lines messages = capturedMessages([&] {
      opened->doc->renderPage(&dev, 3, 72, 72, 0, false, true, true);
      opened->doc->renderPage(&dev, 6, 72, 72, 0, false, true, true);
      opened->doc->renderPage(&dev, 0, 72, 72, 0, false, true, true);
    });
    EXPECT_EQ(messages, (Lines{"Invalid page number 6", "Invalid page number 0"}));
    EXPECT_TRUE(dev.contentModel.pages.empty());
  }
}

TEST(RenderPage, PageBoxAndRotation) {
  std::unique_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(linkDocument()));
  ASSERT_TRUE(opened->doc->ok());
  struct Case {
    int page;
    int rotation;
    bool useMediaBox, crop;
    Lines calls; // setBaseMatrix and clipPath
  } cases[] = {
      // The crop box is the page box; no separate clip.
      {4, 0, false, true, {"setBaseMatrix 1 0 0 -1 -50 700"}},
      // The media box with a clip to the crop box.
      {4, 0, true, true,
       {"setBaseMatrix 1 0 0 -1 0 792",
        "clipPath M 50 100 L 550 100 L 550 700 L 50 700 L 50 100 Z clip=50 92 550 692"}},
      {4, 0, true, false, {"setBaseMatrix 1 0 0 -1 0 792"}},
      // The page's 90 degrees and 270 more make a full turn.
      {5, 270, false, true, {"setBaseMatrix 1 0 0 -1 0 792"}},
      {5, 0, false, true, {"setBaseMatrix 0 1 1 0 0 0"}},
  };
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    opened->doc->renderPage(&dev, c.page, 72, 72, c.rotation, c.useMediaBox, c.crop, false);
    EXPECT_EQ(dev.callsNamed({"setBaseMatrix", "clipPath"}), c.calls) << c.page << " " << c.rotation;
  }
  // The base matrix of a page at 144 dpi, y up.
  double m[6];
  opened->doc->catalog()->page(3)->baseMatrix(m, 144, 144, 0, false);
  EXPECT_EQ(std::vector<double>(m, m + 6), (std::vector<double>{2, 0, 0, 2, 0, 0}));
}

TEST(RenderPage, Slices) {
  std::unique_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(linkDocument()));
  ASSERT_TRUE(opened->doc->ok());
  // The slice (10, 20, 100, 50) of a top-down device at 144 dpi (half a point per pixel) of
  // the crop box (50 100 550 700): x from 55 to 105, y from 665 to 690.
  ModelDevice dev;
  opened->doc->renderPageSlice(&dev, 4, 144, 144, 0, false, true, 10, 20, 100, 50, true);
  Lines calls = dev.callsNamed({"openPage", "setBaseMatrix", "clipPath"});
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], "setBaseMatrix 2 0 0 -2 -110 1380");
  // Slices collect no links.
  ASSERT_EQ(dev.contentModel.pages.size(), 1u);
  EXPECT_TRUE(dev.contentModel.pages[0]->links.empty());
  ASSERT_NE(opened->doc->links(), nullptr);
  std::unique_ptr<PageLinkList> detached(opened->doc->detachLinks());
  EXPECT_EQ(detached->count(), 4);
  EXPECT_EQ(opened->doc->links(), nullptr);
}
