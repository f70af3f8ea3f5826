// XObjects, images with their masks, inline images, forms with their nesting limit,
// annotation appearances and marked content.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/GfxInterpreter.h"
#include "gfx/support/GfxTestSupport.h"
#include "gfx/support/InterpreterFixture.h"
#include "gfx/support/RecordingOutputDev.h"
#include "pdf/Stream.h"
#include "pdf/support/InlineImagePayloads.h"

namespace {

using Lines = std::vector<std::string>;

// A run's calls without the state notifications (on...Changed, save, restore, syncAllState).
Lines withoutState(const Lines &calls) {
  Lines out;
  for (const std::string &line : calls) {
    bool notification = line.size() > 2 && line.compare(0, 2, "on") == 0 && line[2] >= 'A' &&
                        line[2] <= 'Z';
    if (!notification && line.compare(0, 12, "syncAllState") != 0) {
      out.push_back(line);
    }
  }
  return out;
}

std::string image(const std::string &entries, const std::string &data = "") {
  return streamText("/Type /XObject /Subtype /Image " + entries, data);
}

std::string form(const std::string &entries, const std::string &content) {
  return streamText("/Type /XObject /Subtype /Form " + entries, content);
}

const char *const kResources =
    "<< /ColorSpace << /CS1 /DeviceRGB >> /XObject << /Im1 1 0 R /ImReal 2 0 R /Mask1 3 0 R "
    "/MaskInv 4 0 R /MaskNoInv 5 0 R /Mask8 6 0 R /SMaskImg 7 0 R /KeyImg 9 0 R /KeyBad 10 0 R "
    "/MaskedImg 11 0 R /Zero 13 0 R /CSImg 14 0 R /Fm1 15 0 R /Fm2 16 0 R /Fm3 17 0 R "
    "/FmSelf 18 0 R /FmTwice 19 0 R /FmBadBox 20 0 R /FmType2 21 0 R /Foo 22 0 R /NoSub 23 0 R "
    "/NotStream 24 0 R /PS 25 0 R /Big 26 0 R /Small 27 0 R /SMaskBad 28 0 R /FmShadow 30 0 R "
    "/NoBits 33 0 R /NegHeight 34 0 R >> >>";

std::map<int, std::string> objects() {
  return {
      {1, image("/W 4 /H 2 /ColorSpace /DeviceGray /BitsPerComponent 8", "01234567")},
      {2, image("/Width 4.0 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8")},
      {3, image("/Width 10 /Height 3 /ImageMask true")},
      {4, image("/Width 10 /Height 3 /ImageMask true /Decode [1 0]")},
      {5, image("/Width 10 /Height 3 /ImageMask true /Decode [0 1]")},
      {6, image("/Width 10 /Height 3 /ImageMask true /BitsPerComponent 8")},
      {7, image("/Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 8 0 R")},
      {8, image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8")},
      {9, image("/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 10]")},
      {10, image("/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                 "/Mask [0 10 20 30]")},
      {11, image("/Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask 12 0 R")},
      {12, image("/Width 8 /Height 4 /ImageMask true /Decode [1 0]")},
      {13, image("/Width 0 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8")},
      {14, image("/Width 4 /Height 2 /ColorSpace /CS1 /BitsPerComponent 8")},
      {15, form("/BBox [0 0 100 100] /Matrix [2 0 0 2 10 10]", "0 0 m 10 10 l S")},
      {16, form("/BBox [0 0 50 50]", "/Fm1 Do")},
      {17, form("/BBox [0 0 10 10]", "q 3 w")},
      {18, form("/BBox [0 0 10 10]", "0 0 m 1 1 l S /FmSelf Do")},
      {19, form("/BBox [0 0 10 10]", "/FmTwice Do /FmTwice Do")},
      {20, form("/BBox [0 0 1]", "0 0 m 1 1 l S")},
      {21, form("/FormType 2 /BBox [0 0 10 10]", "0 0 m 1 1 l S")},
      {22, streamText("/Subtype /Foo", "")},
      {23, streamText("/Type /XObject", "")},
      {24, "<< /Subtype /Form >>"},
      {25, streamText("/Subtype /PS", "")},
      {26, image("/Width 2000 /Height 2000 /ColorSpace /DeviceGray /BitsPerComponent 8")},
      {27, image("/Width 10 /Height 10 /ColorSpace /DeviceGray /BitsPerComponent 8")},
      {28, image("/Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 29 0 R")},
      {29, image("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8")},
      {30, form("/BBox [0 0 10 10] /Resources << /XObject << /Im1 27 0 R >> >>", "/Im1 Do")},
      {31, form("/BBox [0 0 50 20]", "0 0 m 50 20 l S")},
      {32, form("/BBox [10 0 10 20]", "0 0 m 1 1 l S")},
      {33, image("/Width 4 /Height 2 /ColorSpace /DeviceGray")},
      {34, image("/Width 4 /Height -2 /ColorSpace /DeviceGray /BitsPerComponent 8")},
  };
}

// A device whose image operations read nothing, as the text device's paintImage does.
class NonConsumingDev : public RecordingOutputDev {
public:
  void paintStencilMask(GfxGraphicsState *, PdfObject *, Stream *, int width, int height, bool,
                        bool inlineImage) override {
    log.push_back("paintStencilMask " + std::to_string(width) + " " + std::to_string(height) +
                  " inline=" + std::to_string(inlineImage));
  }
  void paintImage(GfxGraphicsState *, PdfObject *, Stream *, int width, int height,
                  GfxPixelColorMap *, const int *, bool inlineImage) override {
    log.push_back("paintImage " + std::to_string(width) + " " + std::to_string(height) +
                  " inline=" + std::to_string(inlineImage));
  }
};

class GfxInterpreterImages : public testing::Test {
protected:
  GfxInterpreterImages() : fx(kResources, objects()) {}
  InterpreterFixture fx;
};

} // namespace

TEST_F(GfxInterpreterImages, ImageXObjects) {
  struct Case {
    const char *content;
    Lines calls;
    Lines messages;
  } cases[] = {
      // Abbreviated keys are read when the full ones are absent.
      {"/Im1 Do", {"paintImage 4 2 comps=1 bits=8 key=0 inline=0"}, {}},
      {"/ImReal Do", {}, {"Bad image parameters"}},
      {"/Mask1 Do", {"paintStencilMask 10 3 invert=0 inline=0"}, {}},
      {"/MaskInv Do", {"paintStencilMask 10 3 invert=1 inline=0"}, {}},
      {"/MaskNoInv Do", {"paintStencilMask 10 3 invert=0 inline=0"}, {}},
      {"/Mask8 Do", {}, {"Bad image parameters"}},
      // The device's masked-image operations fall back to the image alone in the base.
      {"/SMaskImg Do",
       {"paintSoftMaskedImage 4 2 mask=2 1", "paintImage 4 2 comps=3 bits=8 key=0 inline=0"},
       {}},
      {"/SMaskBad Do", {}, {"Bad image parameters"}},
      {"/KeyImg Do", {"paintImage 4 2 comps=1 bits=8 key=1 inline=0"}, {}},
      // A colour key needs two entries per colour component.
      {"/KeyBad Do", {}, {"Bad image parameters"}},
      {"/MaskedImg Do",
       {"paintMaskedImage 4 2 mask=8 4 invert=1", "paintImage 4 2 comps=3 bits=8 key=0 inline=0"},
       {}},
      {"/Zero Do", {}, {"Bad image parameters"}},
      {"/NegHeight Do", {}, {"Bad image parameters"}},
      {"/NoBits Do", {}, {"Bad image parameters"}},
      // A colour-space name is looked up in the resources.
      {"/CSImg Do", {"paintImage 4 2 comps=3 bits=8 key=0 inline=0"}, {}},
      {"/Foo Do", {}, {"Unknown XObject subtype 'Foo'"}},
      {"/NoSub Do", {}, {"XObject subtype is missing or wrong type"}},
      {"/NotStream Do", {}, {"XObject 'NotStream' is wrong type"}},
      {"/Nope Do", {}, {"XObject 'Nope' is unknown"}},
      {"/PS Do", {"passPostScript level1=0"}, {}},
      // A form's own resources come first.
      {"/FmShadow Do", {"clipPath M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z clip=0 782 10 792",
                        "paintImage 10 10 comps=1 bits=8 key=0 inline=0"}, {}},
  };
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    ContentRun run = fx.run(c.content, &dev);
    EXPECT_EQ(withoutState(run.calls), c.calls) << c.content;
    EXPECT_EQ(run.messages, c.messages) << c.content;
  }
}

TEST_F(GfxInterpreterImages, DevicesWithoutNonTextSkipImagesButRunForms) {
  RecordingOutputDev dev;
  dev.nonText = false;
  ContentRun run = fx.run("/Im1 Do /FmShadow Do", &dev);
  EXPECT_EQ(withoutState(run.calls),
            (Lines{"clipPath M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z clip=0 782 10 792"}));
  EXPECT_TRUE(run.messages.empty());
}

TEST_F(GfxInterpreterImages, ImagesRaiseTheOperatorCount) {
  // 2000 x 2000 counts 1000 (the most an image counts), 10 x 10 counts 100; each operator one
  // more. The device is flushed when the count reaches 20000.
  struct Case {
    const char *name;
    int images;
    Lines tail; // the log after the last paintImage
  } cases[] = {
      {"/Big Do ", 19, {"flushOutput"}},                // 19019 + 1: final flush only
      {"/Big Do ", 20, {"flushOutput", "flushOutput"}}, // flushed at 20020, then the final one
      {"/Small Do ", 198, {"flushOutput"}},             // 19998 + 1
      {"/Small Do ", 199, {"flushOutput", "flushOutput"}},
  };
  for (const Case &c : cases) {
    std::string content;
    for (int i = 0; i < c.images; ++i) {
      content += c.name;
    }
    content += "0 0 m";
    RecordingOutputDev dev;
    fx.run(content, &dev);
    Lines calls = dev.callsNamed({"paintImage", "flushOutput"});
    ASSERT_GE(calls.size(), static_cast<size_t>(c.images)) << c.name << c.images;
    for (int i = 0; i < c.images; ++i) {
      EXPECT_EQ(calls[static_cast<size_t>(i)].rfind("paintImage", 0), 0u);
    }
    EXPECT_EQ(Lines(calls.begin() + c.images, calls.end()), c.tail) << c.name << c.images;
  }
}

TEST_F(GfxInterpreterImages, InlineImages) {
  struct Case {
    std::string content;
    Lines calls;
    Lines messages;
  } cases[] = {
      // The run stays in step after the data.
      {"BI /W 4 /H 2 /CS /G /BPC 8 ID 01234567 EI 0 0 m 5 5 l S",
       {"paintImage 4 2 comps=1 bits=8 key=0 inline=1", "strokePathCapture kind=0 M 0 0 L 5 5"},
       {}},
      // Data bytes that look like the end are consumed with the image.
      {"BI /W 4 /H 1 /CS /G /BPC 8 ID EIEI EI 0 0 m 5 5 l S",
       {"paintImage 4 1 comps=1 bits=8 key=0 inline=1", "strokePathCapture kind=0 M 0 0 L 5 5"},
       {}},
      {"BI /W 8 /H 1 /IM true /F /AHx ID FF> EI 0 0 m 5 5 l S",
       {"paintStencilMask 8 1 invert=0 inline=1", "strokePathCapture kind=0 M 0 0 L 5 5"},
       {}},
      {"BI /W 8 /H 1 /IM true /D [1 0] ID x EI",
       {"paintStencilMask 8 1 invert=1 inline=1"},
       {}},
      {"BI /W 4 /H 2 /CS /G /BPC 8 /Mask [0 10] ID 01234567 EI",
       {"paintImage 4 2 comps=1 bits=8 key=1 inline=1"},
       {}},
      // Streams as masks are not allowed inline; the data is still skipped.
      {"BI /W 4 /H 2 /CS /G /BPC 8 /SMask 8 0 R ID 01234567 EI 0 0 m 5 5 l S",
       {"strokePathCapture kind=0 M 0 0 L 5 5"},
       {"Bad image parameters"}},
      {"BI /W 4 /H 2 /CS /G /BPC 8 /Mask 12 0 R ID 01234567 EI 0 0 m 5 5 l S",
       {"strokePathCapture kind=0 M 0 0 L 5 5"},
       {"Bad image parameters"}},
      // A resource colour space by name.
      {"BI /W 1 /H 1 /CS /CS1 /BPC 8 ID abc EI",
       {"paintImage 1 1 comps=3 bits=8 key=0 inline=1"},
       {}},
      {"BI 5 /W 4 /H 1 /CS /G /BPC 8 ID abcd EI",
       {"paintImage 4 1 comps=1 bits=8 key=0 inline=1"},
       {"Inline image dictionary key must be a name object"}},
      {"BI /W 4 /H", {}, {"End of file in inline image"}},
      // Data cut short by the end of the content.
      {"BI /W 4 /H 9 /CS /G /BPC 8 ID ab", {"paintImage 4 9 comps=1 bits=8 key=0 inline=1"}, {}},
      {"BI /W 0 /H 1 /CS /G /BPC 8 ID EI 0 0 m 5 5 l S",
       {"strokePathCapture kind=0 M 0 0 L 5 5"},
       {"Bad image parameters"}},
      {"0 0 m EI", {}, {"Internal: got 'EI' operator"}},
  };
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    ContentRun run = fx.run(c.content, &dev);
    EXPECT_EQ(withoutState(run.calls), c.calls) << c.content;
    EXPECT_EQ(run.messages, c.messages) << c.content;
  }
}

TEST_F(GfxInterpreterImages, InlineDataLeftByTheDeviceIsSkippedToTheEnd) {
  NonConsumingDev dev;
  ContentRun run = fx.run("BI /W 4 /H 2 /CS /G /BPC 8 ID 01234567 EI 0 0 m 5 5 l S", &dev);
  EXPECT_EQ(withoutState(run.calls),
            (Lines{"paintImage 4 2 inline=1", "strokePathCapture kind=0 M 0 0 L 5 5"}));
  EXPECT_TRUE(run.messages.empty());
}

// Whatever the decoder read ahead and whether the device read the data or not, the content
// goes on right after each image's own "EI": every filter, 0 to 8 bytes of white space before
// "EI", two images in a row.
TEST_F(GfxInterpreterImages, InlineImagesOfEveryFilterEndAtTheirOwnEnd) {
  for (bool read : {true, false}) {
    SCOPED_TRACE(read ? "read by the device" : "not read by the device");
    std::vector<std::string> lost = inlineImageCasesLost([this, read](const std::string &image) {
      RecordingOutputDev reading;
      NonConsumingDev skipping;
      RecordingOutputDev *dev = read ? &reading : &skipping;
      ContentRun run = fx.run(image + " " + image + " 0 0 m 5 5 l S", dev);
      Lines calls = withoutState(run.calls);
      return calls.size() == 3 && calls[0].compare(0, 5, "paint") == 0 && calls[1] == calls[0] &&
             calls[2] == "strokePathCapture kind=0 M 0 0 L 5 5" && run.messages.empty();
    });
    EXPECT_EQ(lost, Lines{});
  }
}

TEST_F(GfxInterpreterImages, Forms) {
  struct Case {
    const char *content;
    Lines calls;
    Lines messages;
  } cases[] = {
      {"/Fm1 Do",
       {"onSaveState", "onCtmChanged 2 0 0 2 10 10",
        "clipPath M 0 0 L 100 0 L 100 100 L 0 100 L 0 0 Z clip=10 582 210 782",
        "strokePathCapture kind=0 M 0 0 L 10 10", "onRestoreState"},
       {}},
      // Nested: the inner clip lies within the outer one.
      {"/Fm2 Do",
       {"onSaveState", "onCtmChanged 1 0 0 1 0 0",
        "clipPath M 0 0 L 50 0 L 50 50 L 0 50 L 0 0 Z clip=0 742 50 792", "onSaveState",
        "onCtmChanged 2 0 0 2 10 10",
        "clipPath M 0 0 L 100 0 L 100 100 L 0 100 L 0 0 Z clip=10 742 50 782",
        "strokePathCapture kind=0 M 0 0 L 10 10", "onRestoreState", "onRestoreState"},
       {}},
      // A "q" the form leaves open is restored when its content ends.
      {"/Fm3 Do 0 0 m 1 1 l S",
       {"onSaveState", "onCtmChanged 1 0 0 1 0 0",
        "clipPath M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z clip=0 782 10 792", "onSaveState",
        "onLineWidthChanged 3", "onRestoreState", "onRestoreState",
        "strokePathCapture kind=0 M 0 0 L 1 1"},
       {}},
      {"/FmBadBox Do", {}, {"Bad form bounding box"}},
      {"/FmType2 Do",
       {"onSaveState", "onCtmChanged 1 0 0 1 0 0",
        "clipPath M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z clip=0 782 10 792",
        "strokePathCapture kind=0 M 0 0 L 1 1", "onRestoreState"},
       {"Unknown form type"}},
  };
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    ContentRun run = fx.run(c.content, &dev);
    EXPECT_EQ(run.calls, c.calls) << c.content;
    EXPECT_EQ(run.messages, c.messages) << c.content;
  }
}

TEST_F(GfxInterpreterImages, SelfReferencingFormsEndAtTheNestingLimit) {
  {
    // 21 levels run, the 22nd is refused with one report.
    RecordingOutputDev dev;
    ContentRun run = fx.run("/FmSelf Do", &dev);
    EXPECT_EQ(dev.callsNamed({"strokePathCapture"}).size(), 21u);
    EXPECT_EQ(run.messages, (Lines{"Content nested too deeply"}));
  }
  {
    // A form that draws itself twice goes down once; its other calls are refused until the
    // page level is reached again, where the next "Do" starts over.
    RecordingOutputDev dev;
    ContentRun run = fx.run("/FmTwice Do /FmTwice Do 0 0 m 1 1 l S", &dev);
    EXPECT_EQ(dev.callsNamed({"onCtmChanged"}).size(), 42u);
    EXPECT_EQ(run.messages, (Lines{"Content nested too deeply", "Content nested too deeply"}));
    EXPECT_EQ(dev.callsNamed({"strokePathCapture"}),
              (Lines{"strokePathCapture kind=0 M 0 0 L 1 1"}));
  }
}

TEST_F(GfxInterpreterImages, AnnotationAppearances) {
  struct Case {
    int object;
    double box[4];
    Lines calls;
  } cases[] = {
      // A 50 x 20 form into a 100 x 40 box: scaled by 2 and moved to the box corner.
      {31,
       {100, 100, 200, 140},
       {"onSaveState", "onCtmChanged 2 0 0 2 100 100",
        "clipPath M 0 0 L 50 0 L 50 20 L 0 20 L 0 0 Z clip=100 652 200 692",
        "strokePathCapture kind=0 M 0 0 L 50 20", "onRestoreState"}},
      // A form of zero width keeps its horizontal scale.
      {32,
       {100, 100, 200, 140},
       {"onSaveState", "onCtmChanged 1 0 0 2 90 100",
        "clipPath M 10 0 L 10 0 L 10 20 L 10 20 L 10 0 Z clip=100 652 100 692",
        "strokePathCapture kind=0 M 0 0 L 1 1", "onRestoreState"}},
  };
  for (const Case &c : cases) {
    RecordingOutputDev dev;
    std::unique_ptr<GfxInterpreter> interpreter = fx.makeInterpreter(&dev);
    size_t before = dev.log.size();
    PdfObject appearance = fx.load(c.object);
    testing::internal::CaptureStderr();
    interpreter->drawAnnotationAppearance(&appearance, c.box[0], c.box[1], c.box[2], c.box[3]);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Lines(dev.log.begin() + static_cast<long>(before), dev.log.end()), c.calls)
        << c.object;
  }
  // Without a "BBox" array nothing is drawn.
  RecordingOutputDev dev;
  std::unique_ptr<GfxInterpreter> interpreter = fx.makeInterpreter(&dev);
  size_t before = dev.log.size();
  PdfObject appearance = parseObject(streamText("/Subtype /Form", "0 0 m 1 1 l S"));
  Lines messages = capturedMessages(
      [&] { interpreter->drawAnnotationAppearance(&appearance, 0, 0, 10, 10); });
  EXPECT_EQ(messages, (Lines{"Bad form bounding box"}));
  EXPECT_EQ(dev.log.size(), before);
}

TEST_F(GfxInterpreterImages, MarkedContent) {
  CaptureConfig config;
  config->assignPrintCommands(true);
  RecordingOutputDev dev;
  ContentRun run = fx.run("/Tag BMC EMC /Span /P1 BDC EMC /Pt MP /Pt /P2 DP", &dev);
  for (const char *line :
       {"  marked content: Tag \n", "  marked content: Span /P1\n", "  mark point: Pt \n",
        "  mark point: Pt /P2\n"}) {
    EXPECT_NE(run.stdoutText.find(line), std::string::npos) << line << run.stdoutText;
  }
  EXPECT_TRUE(run.calls.empty());
  EXPECT_TRUE(run.messages.empty());
}

// A device that wants marked content is told of each sequence with its tag and property list,
// given inline or named from the "Properties" resources of the page or of the form that runs
// it. An "EMC" ends only a sequence of its own run, and a run ends the sequences it leaves open.
TEST(GfxInterpreterMarkedContent, SequencesAndPropertyLists) {
  const std::string formContent = "/B BMC EMC EMC /Span /P2 BDC";
  InterpreterFixture fx(
      "<< /Properties << /P1 1 0 R /NotDict 2 0 R >> /XObject << /Fm1 3 0 R /Fm2 4 0 R >> >>",
      {{1, "<< /ActualText (named) >>"},
       {2, "5"},
       {3, form("/BBox [0 0 10 10] /Resources << /Properties << /P2 << /ActualText (form) >> "
                ">> >>",
                formContent)},
       {4, form("/BBox [0 0 10 10]", "/Span /P1 BDC")}});
  const struct {
    const char *content;
    Lines calls;
  } cases[] = {
      {"/Tag BMC EMC", {"beginMarkedContent Tag none", "endMarkedContent"}},
      {"/Span << /ActualText (a) /Lang (en) >> BDC EMC",
       {"beginMarkedContent Span ActualText=(a) Lang=(en)", "endMarkedContent"}},
      {"/Span /P1 BDC EMC /ReversedChars /P1 BDC EMC",
       {"beginMarkedContent Span ActualText=(named)", "endMarkedContent",
        "beginMarkedContent ReversedChars ActualText=(named)", "endMarkedContent"}},
      {"/Span /Missing BDC EMC /Span /NotDict BDC EMC",
       {"beginMarkedContent Span none", "endMarkedContent", "beginMarkedContent Span none",
        "endMarkedContent"}},
      // Too many "EMC", and sequences the page leaves open.
      {"EMC /A BMC /B BMC EMC EMC EMC /C BMC /D BMC",
       {"beginMarkedContent A none", "beginMarkedContent B none", "endMarkedContent",
        "endMarkedContent", "beginMarkedContent C none", "beginMarkedContent D none",
        "endMarkedContent", "endMarkedContent"}},
      // The form's "EMC" too many leaves the page's sequence open; its own open one ends with
      // its run, named from its own resources.
      {"/A BMC /Fm1 Do EMC",
       {"beginMarkedContent A none", "beginMarkedContent B none", "endMarkedContent",
        "beginMarkedContent Span ActualText=(form)", "endMarkedContent", "endMarkedContent"}},
      // A form without Properties of its own names the page's.
      {"/Fm2 Do", {"beginMarkedContent Span ActualText=(named)", "endMarkedContent"}},
      {"/Pt MP /Pt /P1 DP /Pt << /A 1 >> DP", {}},
  };
  for (const auto &c : cases) {
    RecordingOutputDev dev;
    dev.markedContent = true;
    ContentRun run = fx.run(c.content, &dev);
    EXPECT_EQ(dev.callsNamed({"beginMarkedContent", "endMarkedContent"}), c.calls) << c.content;
    EXPECT_TRUE(run.messages.empty()) << c.content;
    // A device that does not want them is told nothing.
    RecordingOutputDev plain;
    fx.run(c.content, &plain);
    EXPECT_TRUE(plain.callsNamed({"beginMarkedContent", "endMarkedContent"}).empty());
  }
}
