// The PostScript device: document structure, prolog, page setup, state, colours and paths.
// No PostScript interpreter runs the output; it is read back with a tokenizer and its
// executable names are checked against the prolog and the operators of the language level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devices/PSOutputDev.h"
#include "devices/support/PrologEvaluator.h"
#include "devices/support/PsChecks.h"
#include "devices/support/PsEvaluator.h"
#include "devices/support/PsTokenizer.h"
#include "gfx/Function.h"
#include "gfx/support/InterpreterFixture.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/XrefTable.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/InlineImagePayloads.h"
#include "pdf/support/PdfTestFiles.h"
#include "splash/SplashFTFontFile.h"
#include "splash/SplashFont.h"
#include "splash/SplashFontManager.h"
#include "splash/SplashOutputDev.h"

namespace {

void appendTo(void *target, const char *data, int len) {
  static_cast<std::string *>(target)->append(data, static_cast<size_t>(len));
}

// A document of `pages` pages with the given media boxes and one content stream each.
std::unique_ptr<OpenedDocument> makeDocument(const std::vector<std::string> &boxes,
                                             const std::vector<std::string> &contents,
                                             const std::string &resources = "<< >>") {
  PdfObjects objects;
  std::string kids;
  int next = 3;
  for (size_t i = 0; i < boxes.size(); ++i) {
    int page = next++, content = next++;
    kids += std::to_string(page) + " 0 R ";
    const std::string &data = i < contents.size() ? contents[i] : std::string();
    objects[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [" + boxes[i] + "] /Resources " +
                    resources + " /Contents " + std::to_string(content) + " 0 R >>";
    objects[content] =
        "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  }
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(boxes.size()) + " >>";
  auto opened = openFromBytes(buildClassicPdf(objects));
  EXPECT_TRUE(opened && opened->doc && opened->doc->ok());
  return opened;
}

struct Output {
  std::string text;
  std::string stderrText;
};

// Writes pages first..last of the document through the callback target.
Output writeDocument(PdfDocument *doc, int first, int last, PsOutputMode mode, int level,
                     bool crop = false, bool asciiHex = false) {
  CaptureConfig config;
  config->assignPsLevel(level);
  config->assignPsAsciiHex(asciiHex);
  Output out;
  testing::internal::CaptureStderr();
  {
    PSOutputDev dev(appendTo, &out.text, doc->xref(), doc->catalog(), first, last, mode);
    EXPECT_TRUE(dev.isReady());
    int end = mode == kPsModeForm ? first : last;
    for (int p = first; p <= end; ++p)
      doc->renderPage(&dev, p, 72, 72, 0, !crop, crop, false);
  }
  out.stderrText = testing::internal::GetCapturedStderr();
  return out;
}

std::string streamObject(const std::string &dict, const std::string &data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// Page 1 of the document the objects make.
Output writeObjects(const PdfObjects &objects, int level, PsOutputMode mode = kPsModeDocument,
                    bool asciiHex = false) {
  auto opened = openFromBytes(buildClassicPdf(objects));
  EXPECT_TRUE(opened && opened->doc && opened->doc->ok());
  if (!opened || !opened->doc) return Output();
  return writeDocument(opened->doc.get(), 1, 1, mode, level, false, asciiHex);
}

std::string between(const std::string &text, const std::string &from, const std::string &to) {
  size_t a = text.find(from);
  if (a == std::string::npos) return "";
  size_t b = text.find(to, a);
  if (b == std::string::npos) return "";
  return text.substr(a, b + to.size() - a);
}

// The part of the output a page wrote: from "%%Page:" (or "pdfStartPage") to "pdfEndPage".
std::string pageBody(const std::string &text) {
  size_t a = text.find("pdfStartPage\n", text.find("%%EndSetup"));
  size_t b = text.rfind("pdfEndPage");
  if (a == std::string::npos || b == std::string::npos || b < a) return "";
  return text.substr(a, b - a);
}

// Objects 1 to 4 of a one-page letter document: catalog, page tree, the page with the given
// resources, and its content stream.
PdfObjects onePage(const std::string &resources, const std::string &content) {
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources +
               " /Contents 4 0 R >>";
  objects[4] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  return objects;
}

// An embedded Type 1 font in objects n (font), n + 1 (descriptor) and n + 2 (program): the
// clear text, then a five-byte binary section.
void addType1Font(PdfObjects &objects, int n, const std::string &baseFont,
                  const std::string &fontName, const std::string &clear, bool withLength2) {
  const std::string binary("\x80\x01\xff\x10\x20", 5);
  objects[n] = "<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont + " /FontDescriptor " +
               std::to_string(n + 1) + " 0 R >>";
  objects[n + 1] = "<< /Type /FontDescriptor /FontName /" + fontName +
                   " /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 700 "
                   "/Descent -200 /CapHeight 700 /StemV 80 /FontFile " +
                   std::to_string(n + 2) + " 0 R >>";
  std::string data = clear + binary;
  objects[n + 2] = "<< /Length " + std::to_string(data.size()) + " /Length1 " +
                   std::to_string(clear.size()) + (withLength2 ? " /Length2 5" : "") +
                   " /Length3 0 >>\nstream\n" + data + "\nendstream";
}

const char *const kLetterBox = "0 0 612 792";

} // namespace

TEST(PSOutputDevDocument, DefaultHeaderSetupAndTrailer) {
  auto opened = makeDocument({kLetterBox}, {"0 0 m 10 10 l S"});
  Output out = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, kPsLevel2);
  EXPECT_EQ(between(out.text, "%!PS-Adobe-3.0", "%%EndDefaults\n"),
            "%!PS-Adobe-3.0\n"
            "%%Creator: quendra/pstool 3.01\n"
            "%%LanguageLevel: 2\n"
            "%%DocumentSuppliedResources: (atend)\n"
            "%%DocumentMedia: plain 612 792 0 () ()\n"
            "%%BoundingBox: 0 0 612 792\n"
            "%%Pages: 1\n"
            "%%EndComments\n"
            "%%BeginDefaults\n"
            "%%PageMedia: plain\n"
            "%%EndDefaults\n");
  EXPECT_EQ(out.text.find("%!PS-Adobe-3.0"), 0u);
  EXPECT_NE(out.text.find("%%BeginProlog\n%%BeginResource: procset quendra 3.01 0\n"
                          "/quendra 75 dict def quendra begin\n"),
            std::string::npos);
  EXPECT_NE(out.text.find("%%EndResource\n%%EndProlog\n%%BeginSetup\nquendra begin\n"
                          "612 792 false pdfSetup\n%%EndSetup\n"),
            std::string::npos);
  EXPECT_EQ(out.text.find("Identity-H"), std::string::npos);
  const std::string tail = "showpage\n%%PageTrailer\npdfEndPage\n%%Trailer\nend\n"
                           "%%DocumentSuppliedResources:\n%%EOF\n";
  ASSERT_GE(out.text.size(), tail.size());
  EXPECT_EQ(out.text.substr(out.text.size() - tail.size()), tail);
  EXPECT_EQ(out.stderrText, "");
}

TEST(PSOutputDevDocument, LevelThreeAddsIdentityCMaps) {
  auto opened = makeDocument({kLetterBox}, {""});
  for (int level : {kPsLevel3, kPsLevel3Sep}) {
    Output out = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, level);
    EXPECT_NE(out.text.find("%%LanguageLevel: 3\n"), std::string::npos);
    EXPECT_NE(out.text.find("/CMapName /Identity-H def"), std::string::npos);
    EXPECT_NE(out.text.find("/CMapName /Identity-V def\n  /CIDMapName /Identity-V def\n"
                            "  /CMapType 1 def\n  /WMode 1 def"),
              std::string::npos);
  }
}

TEST(PSOutputDevDocument, EpsBoundingBoxFromCropBox) {
  auto opened = makeDocument({"0 0 612 792.5"}, {""});
  Output out = writeDocument(opened->doc.get(), 1, 1, kPsModeEps, kPsLevel2, true);
  EXPECT_EQ(out.text.find("%!PS-Adobe-3.0 EPSF-3.0\n"), 0u);
  EXPECT_NE(out.text.find("%%BoundingBox: 0 0 612 793\n%%HiResBoundingBox: 0 0 612 792.5\n"
                          "%%DocumentSuppliedResources: (atend)\n%%EndComments\n"),
            std::string::npos);
  EXPECT_EQ(out.text.find("%%Page:"), std::string::npos);
  EXPECT_EQ(out.text.find("pdfSetup"), std::string::npos);
}

TEST(PSOutputDevDocument, FormModeWritesFirstPageOnly) {
  std::vector<std::string> boxes(8, kLetterBox);
  std::vector<std::string> contents;
  for (int i = 1; i <= 8; ++i)
    contents.push_back("0 0 m " + std::to_string(i * 100 + 7) + " 1 l S");
  auto opened = makeDocument(boxes, contents);
  Output out = writeDocument(opened->doc.get(), 3, 7, kPsModeForm, kPsLevel2);
  EXPECT_EQ(out.text.find("%!PS-Adobe-3.0 Resource-Form\n"), 0u);
  EXPECT_NE(out.text.find("32 dict dup begin\n/BBox [0 0 612 792] def\n/FormType 1 def\n"
                          "/Matrix [1 0 0 1 0 0] def\n"),
            std::string::npos);
  EXPECT_NE(out.text.find("307 1 l"), std::string::npos);
  for (const char *absent : {"407 1 l", "%%BeginProlog", "%%EndProlog", "%%BeginSetup",
                             "%%EndSetup", "pdfSetup", "%%EOF", "%%Page:"})
    EXPECT_EQ(out.text.find(absent), std::string::npos) << absent;
  EXPECT_NE(out.text.find("quendra end begin dup begin\n"), std::string::npos);
  EXPECT_NE(out.text.find("/PaintProc {\nbegin quendra begin\npdfStartPage\n"), std::string::npos);
  const std::string tail = "pdfEndPage\nend end\n} def\nend end\n%%Trailer\n"
                           "/Foo exch /Form defineresource pop\n";
  ASSERT_GE(out.text.size(), tail.size());
  EXPECT_EQ(out.text.substr(out.text.size() - tail.size()), tail);
}

// Every output at the six levels in the three modes reads as PostScript, and every executable
// name is an operator of its level or defined by the output.
TEST(PSOutputDevDocument, OutputTokenizesAndUsesOnlyKnownNames) {
  const std::string content = "q 1 0 0 1 5 5 cm 0.5 g 0 1 0 RG 2 w [0 3] 0 d 1 j 1 J 4 M "
                              "10 10 100 50 re f 0 0 m 10 20 30 40 50 60 c h S "
                              "0 0 m 5 5 l W n 0.1 0.2 0.3 0.4 k 1 0 0 0 K 5 5 m 6 6 l B* Q";
  auto opened = makeDocument({kLetterBox, "0 0 842 595"}, {content, content});
  for (int level = kPsLevel1; level <= kPsLevel3Sep; ++level) {
    for (PsOutputMode mode : {kPsModeDocument, kPsModeEps, kPsModeForm}) {
      Output out =
          writeDocument(opened->doc.get(), 1, mode == kPsModeDocument ? 2 : 1, mode, level);
      SCOPED_TRACE("level " + std::to_string(level) + " mode " + std::to_string(mode));
      PsTokenizeResult r = tokenizePostScript(out.text);
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(joinNames(undefinedNames(r.tokens, level / 2 + 1)), "");
      EXPECT_EQ(out.text.find("nan"), std::string::npos);
      EXPECT_EQ(out.text.find("inf"), std::string::npos);
    }
  }
}

// Level-1 dictionaries do not grow: the prolog defines at most the 75 names its dictionary
// was made for, and a page state holds at most pdfDictSize (15) names.
TEST(PSOutputDevDocument, LevelOnePrologFitsItsDictionaries) {
  auto opened = makeDocument({kLetterBox}, {""});
  for (int level : {kPsLevel1, kPsLevel1Sep}) {
    Output out = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, level);
    std::string prolog = between(out.text, "%%BeginResource: procset", "%%EndResource");
    std::set<std::string> topLevel;
    std::istringstream lines(prolog);
    std::string line;
    while (std::getline(lines, line))
      if (line.size() > 1 && line[0] == '/')
        topLevel.insert(line.substr(1, line.find_first_of(" {[") - 1));
    EXPECT_LE(topLevel.size(), 75u) << level;
    std::string start = between(prolog, "/pdfStartPage {", "} def");
    size_t defs = 0;
    for (size_t p = start.find(" def"); p != std::string::npos; p = start.find(" def", p + 1))
      ++defs;
    EXPECT_LE(defs + 1, 15u);
  }
}

TEST(PSOutputDevPages, PortraitAndLandscapeSetup) {
  auto opened = makeDocument({kLetterBox, "0 0 842 595"}, {"", ""});
  Output out = writeDocument(opened->doc.get(), 1, 2, kPsModeDocument, kPsLevel2);
  EXPECT_NE(out.text.find("%%Page: 1 1\n%%BeginPageSetup\n%%PageOrientation: Portrait\n"
                          "pdfStartPage\n0 0 612 792 re W\n%%EndPageSetup\n"),
            std::string::npos);
  // 842 x 595 on 612 x 792 paper: turned, then shrunk by 792 / 842.
  EXPECT_NE(out.text.find("%%Page: 2 2\n%%BeginPageSetup\n%%PageOrientation: Landscape\n"
                          "pdfStartPage\n90 rotate\n"),
            std::string::npos);
  EXPECT_NE(out.text.find("0.9406 0.9406 scale\n0 0 842 595 re W\n"), std::string::npos);
  EXPECT_NE(out.text.find("%%Pages: 2\n"), std::string::npos);
}

// A page with an empty box ([0 0 0 0]) prints on US Letter, as readers show it: paper size
// "match" (the first page's box) sets up 612 x 792 rather than 0 x 0, and the page's clip is
// the letter page.
TEST(PSOutputDevPages, EmptyPageBoxPrintsOnLetter) {
  auto opened = makeDocument({"0 0 0 0"}, {"0 0 m 10 10 l S"});
  for (bool match : {true, false}) {
    SCOPED_TRACE(match);
    CaptureConfig config;
    if (match) {
      config->assignPsPaperWidth(-1);
      config->assignPsPaperHeight(-1);
    }
    std::string text;
    {
      PSOutputDev dev(appendTo, &text, opened->doc->xref(), opened->doc->catalog(), 1, 1,
                      kPsModeDocument);
      opened->doc->renderPage(&dev, 1, 72, 72, 0, true, false, false);
    }
    EXPECT_NE(text.find("%%DocumentMedia: plain 612 792 0 () ()\n%%BoundingBox: 0 0 612 792\n"),
              std::string::npos);
    EXPECT_NE(text.find("612 792 false pdfSetup\n"), std::string::npos);
    EXPECT_NE(text.find("%%PageOrientation: Portrait\npdfStartPage\n0 0 612 792 re W\n"),
              std::string::npos)
        << pageBody(text);
  }
}

TEST(PSOutputDevPages, PathsAndState) {
  struct Case {
    const char *content;
    const char *expected;
  } cases[] = {
      {"10 20 m 110 20 l 110 70 l 10 70 l h f", "10 20 100 50 re\nf\n"},
      {"10 20 m 10 70 l 110 70 l 110 20 l 10 20 l S", "10 20 100 50 re\nS\n"},
      {"10 20 m 110 20 l 110 70 l 10 70 l S", "10 20 m\n110 20 l\n110 70 l\n10 70 l\nS\n"},
      {"0 0 m 1 2 3 4 5 6 c h f*", "0 0 m\n1 2 3 4 5 6 c\n0 0 l\nh\nf*\n"},
      {"[0 3] 0 d", "[1 3] 0 d\n"},
      {"[2 0.5] 1.5 d", "[2 0.5] 1.5 d\n"},
      {"2.5 w 1 j 2 J 7 M", "2.5 w\n1 j\n2 J\n7 M\n"},
      {"0 0 5 5 re W n", "0 0 5 5 re\nW\n"},
      {"2 0 0 2 10 20 cm", "[2 0 0 2 10 20] cm\n"},
  };
  for (const Case &c : cases) {
    auto opened = makeDocument({kLetterBox}, {c.content});
    Output out = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, kPsLevel2);
    EXPECT_NE(pageBody(out.text).find(c.expected), std::string::npos) << c.content << "\n---\n"
                                                                      << pageBody(out.text);
  }
}

TEST(PSOutputDevPages, ColourByLevel) {
  auto opened = makeDocument({kLetterBox}, {"0.25 g 1 0 0 rg 0 1 0 0 K"});
  Output l1 = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, kPsLevel1);
  EXPECT_NE(pageBody(l1.text).find("0.25 g\n"), std::string::npos) << pageBody(l1.text);
  EXPECT_EQ(pageBody(l1.text).find(" sc\n"), std::string::npos);

  Output l2 = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, kPsLevel2);
  EXPECT_NE(pageBody(l2.text).find("[0.25] sc\n"), std::string::npos) << pageBody(l2.text);
  EXPECT_NE(pageBody(l2.text).find("/DeviceRGB {} cs\n[1 0 0] sc\n"), std::string::npos);
  EXPECT_NE(pageBody(l2.text).find("/DeviceCMYK {} CS\n[0 1 0 0] SC\n"), std::string::npos);

  // Separation levels write CMYK and list only the process inks used, in order.
  Output sep = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, kPsLevel2Sep);
  EXPECT_NE(pageBody(sep.text).find("0 1 0 0 K\n"), std::string::npos) << pageBody(sep.text);
  EXPECT_NE(sep.text.find("%%DocumentProcessColors: (atend)\n%%DocumentCustomColors: (atend)\n"),
            std::string::npos);
  EXPECT_NE(sep.text.find("%%DocumentProcessColors: Magenta Yellow Black\n"), std::string::npos)
      << sep.text.substr(sep.text.find("%%Trailer"));
}

TEST(PSOutputDevPages, SeparationColourIsACustomColour) {
  auto opened = makeDocument(
      {kLetterBox}, {"/CS0 cs 0.5 scn /CS1 CS 1 SCN"},
      "<< /ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK "
      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.5 0.25 0.75 0.125] /N 1 >>] "
      "/CS1 [/Separation /Sp#29ot#0A /DeviceCMYK "
      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>] >> >>");
  Output out = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, kPsLevel2Sep);
  std::string body = pageBody(out.text);
  EXPECT_NE(body.find("0.5 0.25 0.75 0.125 0.5 (Spot) ck\n"), std::string::npos) << body;
  EXPECT_NE(body.find("1 0 0 0 1 (Sp\\)ot\\012) CK\n"), std::string::npos) << body;
  std::string trailer = out.text.substr(out.text.find("%%Trailer"));
  EXPECT_NE(trailer.find("%%DocumentCustomColors: (Sp\\)ot\\012) (Spot)\n"
                         "%%CMYKCustomColor:\n%%+ 1 0 0 0 (Sp\\)ot\\012)\n"
                         "%%+ 0.5 0.25 0.75 0.125 (Spot)\n"),
            std::string::npos)
      << trailer;
  EXPECT_EQ(tokenizePostScript(out.text).error, "");
}

TEST(PSOutputDevText, SimpleFontRun) {
  const std::string resources =
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  auto opened = makeDocument({kLetterBox}, {"BT /F1 10 Tf 72 700 Td (Hi) Tj ET"}, resources);
  Output out = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, kPsLevel2);
  std::string body = pageBody(out.text);
  // Helvetica: H 722, i 222.
  EXPECT_NE(body.find("(Hi) 9.44 Tj\n"), std::string::npos) << body;
  EXPECT_NE(body.find(" 10 Tf\n"), std::string::npos);
  EXPECT_NE(body.find("72 700 Td\n"), std::string::npos);

  CaptureConfig config;
  config->assignPsUnkeyedFlag(true);
  std::string text;
  {
    PSOutputDev dev(appendTo, &text, opened->doc->xref(), opened->doc->catalog(), 1, 1,
                    kPsModeDocument);
    opened->doc->renderPage(&dev, 1, 72, 72, 0, true, false, false);
  }
  EXPECT_EQ(text.find(" Tj\n"), std::string::npos);
}

TEST(PSOutputDevText, FontDefinitions) {
  // A serif italic font named outside the standard 14: Times-Italic, scaled by the width of
  // its "m" (0.5) over Times-Italic's (0.722). The standard name is used as it is.
  const std::string resources = "<< /Font << /F1 5 0 R /F2 6 0 R >> >>";
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources +
               " /Contents 4 0 R >>";
  std::string content = "BT /F1 12 Tf (m) Tj /F2 12 Tf (x) Tj ET";
  objects[4] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Odd#20Serif /FirstChar 108 "
               "/LastChar 109 /Widths [300 500] /FontDescriptor 7 0 R "
               "/Encoding /WinAnsiEncoding >>";
  objects[6] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >>";
  objects[7] = "<< /Type /FontDescriptor /FontName /Odd#20Serif /Flags 98 "
               "/FontBBox [0 0 1000 1000] /ItalicAngle -10 /Ascent 700 /Descent -200 "
               "/CapHeight 700 /StemV 80 >>";
  auto opened = openFromBytes(buildClassicPdf(objects));
  ASSERT_TRUE(opened && opened->doc && opened->doc->ok());
  Output out = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, kPsLevel2);
  std::string setup = between(out.text, "%%BeginSetup", "%%EndSetup");
  EXPECT_NE(setup.find("/F5_0 /Times-Italic 0.692521 1\n[ /.notdef"), std::string::npos) << setup;
  EXPECT_NE(setup.find("/F6_0 /Courier-Bold 1 1\n"), std::string::npos);
  // Code 32 of WinAnsi is "space"; 8 names a line, 32 lines.
  std::string table = between(setup, "/F5_0", "pdfMakeFont");
  EXPECT_NE(table.find("  /space /exclam"), std::string::npos);
  size_t lines = 0;
  for (char c : table)
    lines += c == '\n';
  EXPECT_EQ(lines, 33u);
  EXPECT_EQ(out.stderrText, "");
  EXPECT_EQ(tokenizePostScript(out.text).error, "");
}

// An embedded Type 1 program: clear text copied, a binary section written in hexadecimal, the
// zeros and cleartomark; a stream without Length2 is reported and left out.
TEST(PSOutputDevText, EmbeddedTypeOneFont) {
  const std::string clear = "%!PS-AdobeFont-1.0: 1Foo\n/FontName /1Foo def\ncurrentfile eexec\n";
  const std::string binary("\x80\x01\xff\x10\x20", 5);
  for (bool withLength2 : {true, false}) {
    PdfObjects objects = onePage("<< /Font << /F1 5 0 R >> >>", "");
    addType1Font(objects, 5, "ABCDEF+1Foo", "1Foo", clear, withLength2);
    auto opened = openFromBytes(buildClassicPdf(objects));
    ASSERT_TRUE(opened && opened->doc && opened->doc->ok());
    Output out = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, kPsLevel2);
    if (withLength2) {
      std::string zeros;
      for (int i = 0; i < 8; ++i)
        zeros += std::string(64, '0') + "\n";
      EXPECT_NE(out.text.find("%%BeginResource: font f1Foo\n" + clear + "8001ff1020\n" + zeros +
                              "cleartomark\n%%EndResource\n/F5_0 /f1Foo 1 1\n"),
                std::string::npos)
          << between(out.text, "%%BeginSetup", "%%EndSetup");
      EXPECT_NE(out.text.find("%%DocumentSuppliedResources:\n%%+ font f1Foo\n"), std::string::npos);
      EXPECT_EQ(out.stderrText, "");
    } else {
      EXPECT_EQ(out.stderrText,
                "Error: Missing length fields in embedded font stream dictionary\n");
      EXPECT_EQ(out.text.find("%%BeginResource: font"), std::string::npos);
    }
  }
}

// A program stored as PFB segments (pdf.js's bug860632): the segment headers are left out and
// their lengths used, so the output is that of the plain program.
TEST(PSOutputDevText, EmbeddedTypeOneFontInPfbSegments) {
  const std::string clear = "%!PS-AdobeFont-1.0: 1Foo\n/FontName /1Foo def\ncurrentfile eexec\n";
  const std::string binary("\x80\x01\xff\x10\x20", 5);
  auto header = [](int type, size_t length) {
    std::string h("\x80", 1);
    h += static_cast<char>(type);
    for (int i = 0; i < 4; ++i)
      h += static_cast<char>((length >> (8 * i)) & 0xff);
    return h;
  };
  std::string plainText;
  for (bool pfb : {false, true}) {
    PdfObjects objects = onePage("<< /Font << /F1 5 0 R >> >>", "");
    addType1Font(objects, 5, "1Foo", "1Foo", clear, true);
    if (pfb) {
      const std::string data = header(1, clear.size()) + clear + header(2, binary.size()) +
                               binary + std::string("\x80\x03", 2);
      objects[7] = "<< /Length " + std::to_string(data.size()) + " /Length1 " +
                   std::to_string(clear.size()) + " /Length2 5 /Length3 0 >>\nstream\n" + data +
                   "\nendstream";
    }
    Output out = writeDocument(openFromBytes(buildClassicPdf(objects))->doc.get(), 1, 1,
                               kPsModeDocument, kPsLevel2);
    const std::string font = between(out.text, "%%BeginResource: font", "%%EndResource");
    EXPECT_NE(font.find(clear + "8001ff1020\n"), std::string::npos) << font;
    if (pfb)
      EXPECT_EQ(font, plainText);
    else
      plainText = font;
  }
}

// A Type 1 program whose Length1 misses the end of its clear text by a few bytes either way
// (or points between the line ends after "eexec") is cut after "eexec" and the white space
// after it: the output is that of the exact lengths. A hexadecimal binary part behind blank
// lines is passed on as hexadecimal.
TEST(PSOutputDevText, EmbeddedTypeOneFontEndsClearTextAtEexec) {
  const std::string clear = "%!PS-AdobeFont-1.0: Foo\n/FontName /Foo def\ncurrentfile eexec\r\n";
  const std::string binary("\x80\x01\xff\x10\x20\x0a\x0d\x41", 8);
  struct Case {
    const char *name;
    int length1Delta; // Length1 minus the clear text's length
    int length2Delta; // Length2 minus the binary part's length
  } cases[] = {
      {"exact", 0, 0},
      {"four bytes short", -4, 0},
      {"four bytes long", 4, 0},
      {"four bytes long, Length2 four short", 4, -4},
      {"four bytes short, Length2 four long", -4, 4},
      {"between CR and LF", -1, 1},
  };
  std::string exact;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PdfObjects objects = onePage("<< /Font << /F1 5 0 R >> >>", "");
    addType1Font(objects, 5, "Foo", "Foo", clear, true);
    const std::string data = clear + binary;
    objects[7] = "<< /Length " + std::to_string(data.size()) + " /Length1 " +
                 std::to_string(static_cast<int>(clear.size()) + c.length1Delta) + " /Length2 " +
                 std::to_string(static_cast<int>(binary.size()) + c.length2Delta) +
                 " /Length3 0 >>\nstream\n" + data + "\nendstream";
    Output out = writeObjects(objects, kPsLevel2);
    const std::string font = between(out.text, "%%BeginResource: font Foo", "%%EndResource");
    EXPECT_EQ(out.stderrText, "");
    if (exact.empty()) {
      exact = font;
      EXPECT_NE(font.find(clear + "8001ff1020"), std::string::npos) << font;
    } else {
      EXPECT_EQ(font, exact);
    }
  }

  const std::string hexClear = "%!PS-AdobeFont-1.0: Foo\n/FontName /Foo def\ncurrentfile eexec";
  const std::string hexPart = "\n\n\nd9d66f633b846a989b9974b0179fc6cc\n";
  PdfObjects objects = onePage("<< /Font << /F1 5 0 R >> >>", "");
  addType1Font(objects, 5, "Foo", "Foo", hexClear, true);
  const std::string data = hexClear + hexPart;
  objects[7] = "<< /Length " + std::to_string(data.size()) + " /Length1 " +
               std::to_string(hexClear.size()) + " /Length2 " + std::to_string(hexPart.size()) +
               " /Length3 0 >>\nstream\n" + data + "\nendstream";
  Output out = writeObjects(objects, kPsLevel2);
  EXPECT_NE(out.text.find(hexClear + "\n\n\nd9d66f633b846a989b9974b0179fc6cc\n00000000"),
            std::string::npos)
      << between(out.text, "%%BeginResource: font Foo", "%%EndResource");
}

namespace {

// The names of the encoding vector that follows the font resource's name, as pdfMakeFont takes
// it: the bracketed names after the first "[" past the name.
std::vector<std::string> encodingVector(const std::vector<PsToken> &tokens,
                                        const std::string &font) {
  std::vector<std::string> vector;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != kPsTokLiteralName || tokens[i].text != font) {
      continue;
    }
    size_t j = i + 1;
    while (j < tokens.size() && tokens[j].text != "[")
      ++j;
    for (++j; j < tokens.size() && tokens[j].text != "]"; ++j)
      vector.push_back(tokens[j].text);
  }
  return vector;
}

} // namespace

// A symbolic TrueType font without an encoding of its own (the subsets office programs embed)
// is written as Type 42 with glyphs named by code, "c41" for code 0x41: its encoding vector
// names the same glyphs, so the codes shown reach their outlines. A font with an encoding uses
// the glyph names of the encoding in both.
TEST(PSOutputDevText, TrueTypeEncodingNamesGlyphsOfTheFont) {
  const std::string ttf = readFile(std::string(QUENDRA_TEST_DATA) + "/fonts/cmap-formats.ttf");
  ASSERT_FALSE(ttf.empty());
  struct Case {
    const char *name;
    const char *flags;
    const char *encoding; // font dictionary entry, or ""
  } cases[] = {
      {"symbolic, no encoding", "4", ""},
      {"non-symbolic with WinAnsiEncoding", "32", " /Encoding /WinAnsiEncoding"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PdfObjects objects =
        onePage("<< /Font << /F1 5 0 R >> >>", "BT /F1 12 Tf 10 10 Td (AQZa) Tj ET");
    objects[5] = std::string("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Sym") +
                 c.encoding + " /FontDescriptor 6 0 R >>";
    objects[6] = std::string("<< /Type /FontDescriptor /FontName /ABCDEF+Sym /Flags ") + c.flags +
                 " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                 "/CapHeight 700 /StemV 80 /FontFile2 7 0 R >>";
    objects[7] = "<< /Length " + std::to_string(ttf.size()) + " /Length1 " +
                 std::to_string(ttf.size()) + " >>\nstream\n" + ttf + "\nendstream";
    Output out = writeObjects(objects, kPsLevel2);
    PsTokenizeResult r = tokenizePostScript(out.text);
    ASSERT_EQ(r.error, "");
    // The glyph names of the Type 42 font's CharStrings, and the vector of pdfMakeFont.
    std::set<std::string> glyphs;
    const std::vector<std::string> vector = encodingVector(r.tokens, "F5_0");
    for (size_t i = 0; i < r.tokens.size(); ++i) {
      const PsToken &t = r.tokens[i];
      if (t.kind == kPsTokLiteralName && t.text == "CharStrings") {
        for (size_t j = i + 1; j + 2 < r.tokens.size() && r.tokens[j].text != "end"; ++j)
          if (r.tokens[j].kind == kPsTokLiteralName && r.tokens[j + 2].text == "def")
            glyphs.insert(r.tokens[j].text);
      }
    }
    ASSERT_EQ(vector.size(), 256u);
    EXPECT_GT(glyphs.size(), 4u);
    for (unsigned char code : std::string("AQZa"))
      EXPECT_TRUE(glyphs.count(vector[code])) << "code " << int(code) << ": " << vector[code];
  }
}

// A TrueType font without a "cmap" table, whose glyphs the raster device finds by the names
// of its "post" table, is written as Type 42 with CharStrings that name, for every code, the
// glyph the raster device draws for it: the codes of "Quendra" reach the glyphs fontTools puts
// under those names. Symbolic without an encoding (glyphs named by code) and with WinAnsi.
TEST(PSOutputDevText, TrueTypeWithoutCmapNamesTheGlyphsTheRasterDeviceDraws) {
  const std::string ttf = readFile(std::string(QUENDRA_TEST_DATA) + "/fonts/no-cmap.ttf");
  ASSERT_FALSE(ttf.empty());
  // Glyphs 8 Q, 15 u, 12 e, 13 n, 11 d, 14 r, 10 a of the subset (fontTools).
  const std::string shown = "Quendra";
  const std::vector<unsigned int> glyphs = {8, 15, 12, 13, 11, 14, 10};
  struct Case {
    const char *flags;
    const char *encoding; // font dictionary entry, or ""
  } cases[] = {{"4", ""}, {"32", " /Encoding /WinAnsiEncoding"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    PdfObjects objects =
        onePage("<< /Font << /F1 5 0 R >> >>", "BT /F1 12 Tf 10 10 Td (" + shown + ") Tj ET");
    objects[5] = std::string("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+NoCmap") +
                 c.encoding + " /FontDescriptor 6 0 R >>";
    objects[6] = std::string("<< /Type /FontDescriptor /FontName /ABCDEF+NoCmap /Flags ") +
                 c.flags +
                 " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                 "/CapHeight 700 /StemV 80 /FontFile2 7 0 R >>";
    objects[7] = "<< /Length " + std::to_string(ttf.size()) + " /Length1 " +
                 std::to_string(ttf.size()) + " >>\nstream\n" + ttf + "\nendstream";

    // The raster device's glyph for each code, as its font file maps it.
    std::vector<unsigned int> drawn(256, 0);
    {
      CaptureConfig config;
      std::unique_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(objects));
      ASSERT_TRUE(opened && opened->doc && opened->doc->ok());
      const unsigned char white[4] = {255, 255, 255, 0};
      SplashOutputDev raster(kPixelRgb8, 1, false, white, true, true);
      raster.setTextRendering(true);
      raster.beginDocument(opened->doc->xref());
      testing::internal::CaptureStderr();
      opened->doc->renderPage(&raster, 1, 72, 72, 0, false, true, false);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      const SplashFont *font = raster.fontManagerInUse()->fontInSlot(0);
      ASSERT_NE(font, nullptr);
      const auto *file = dynamic_cast<const SplashFTFontFile *>(font->fontFile());
      ASSERT_NE(file, nullptr);
      for (int code = 0; code < 256; ++code)
        drawn[static_cast<size_t>(code)] = file->glyphIndex(code);
    }
    for (size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(drawn[static_cast<unsigned char>(shown[i])], glyphs[i]) << shown[i];

    Output out = writeObjects(objects, kPsLevel2);
    PsTokenizeResult r = tokenizePostScript(out.text);
    ASSERT_EQ(r.error, "");
    std::map<std::string, int> charStrings;
    const std::vector<std::string> vector = encodingVector(r.tokens, "F5_0");
    for (size_t i = 0; i < r.tokens.size(); ++i) {
      const PsToken &t = r.tokens[i];
      if (t.kind == kPsTokLiteralName && t.text == "CharStrings") {
        for (size_t j = i + 1; j + 2 < r.tokens.size() && r.tokens[j].text != "end"; ++j)
          if (r.tokens[j].kind == kPsTokLiteralName && r.tokens[j + 1].kind == kPsTokNumber &&
              r.tokens[j + 2].text == "def")
            charStrings[r.tokens[j].text] = std::stoi(r.tokens[j + 1].text);
      }
    }
    ASSERT_EQ(vector.size(), 256u);
    for (int code = 0; code < 256; ++code) {
      const auto it = charStrings.find(vector[static_cast<size_t>(code)]);
      const unsigned int written =
          it == charStrings.end() ? 0 : static_cast<unsigned int>(it->second);
      EXPECT_EQ(written, drawn[static_cast<size_t>(code)])
          << "code " << code << ": " << vector[static_cast<size_t>(code)];
    }
  }
}

namespace {

PsValue fontValue(int fontType, bool cidFont = false) {
  PsValue font;
  font.kind = PsValue::kDict;
  font.entries = std::make_shared<std::map<std::string, PsValue>>();
  (*font.entries)["FontType"] = PsEvaluator::numberValue(fontType, true);
  if (cidFont) (*font.entries)["CIDFontType"] = PsEvaluator::numberValue(2, true);
  return font;
}

} // namespace

// Outlines of text (the stroke and clip modes) are drawn code by code through cshow2, run here
// on the procedure set of each level: without "cshow" (level 1 interpreters) the string is
// walked in codes of two bytes for a composite font and of one byte otherwise; with it (as a
// printer runs it) each code arrives in the font that draws it: one byte for a base font of a
// composite font, two for a CIDFont, whose outlines come from the root font. Word spacing goes
// with the one-byte space of simple fonts only.
TEST(PSOutputDevText, OutlineTextWalksTheCodesOfItsFont) {
  struct Case {
    const char *name;
    bool cshow;
    int rootType;   // FontType of the current font
    int baseType;   // with cshow: the font each code is drawn from (-1: the root)
    bool baseIsCid; // the base font is a CIDFont
    std::string text;
    std::string expected; // the log: "<FontType>:<bytes as hex>" per charpath, "m" per rmoveto
  } cases[] = {
      {"simple font", false, 1, -1, false, "A B", "1:41 m 1:20 m W 1:42 m"},
      {"composite font", false, 0, -1, false, std::string("\x00\x41\x00\x20\x01\x42", 6),
       "0:0041 m 0:0020 m 0:0142 m"},
      {"simple font with cshow", true, 1, -1, false, "A B", "1:41 m 1:20 m W 1:42 m"},
      {"composite font with cshow", true, 0, 42, false, std::string("\x00\x41\x00\x20\x01\x42", 6),
       "42:41 m 42:20 m 42:42 m"},
      {"CIDFont with cshow", true, 0, 42, true, std::string("\x00\x41\x01\x42", 4),
       "0:0041 m 0:0142 m"},
  };
  PdfObjects objects = onePage("<< >>", "");
  for (int level : {kPsLevel1, kPsLevel2, kPsLevel3}) {
    const std::string output = writeObjects(objects, level).text;
    for (const Case &c : cases) {
      SCOPED_TRACE(std::to_string(level) + " " + c.name);
      PrologEvaluator printer;
      ASSERT_TRUE(printer.load(output)) << printer.ev.error;
      PsEvaluator &ev = printer.ev;
      const PsValue root = fontValue(c.rootType);
      PsValue current = root;
      std::string log;
      auto put = [&](const std::string &item) { log += (log.empty() ? "" : " ") + item; };
      ev.hooks["currentfont"] = [&](PsEvaluator &e) {
        e.stack.push_back(current);
        return true;
      };
      ev.hooks["setfont"] = [&](PsEvaluator &e) { return e.pop(&current); };
      ev.hooks["rootfont"] = [&](PsEvaluator &e) {
        e.stack.push_back(root);
        return true;
      };
      ev.hooks["stringwidth"] = [](PsEvaluator &e) {
        PsValue str;
        if (!e.pop(&str) || str.kind != PsValue::kString) return false;
        e.stack.push_back(PsEvaluator::numberValue(10.0 * str.bytes->size(), false));
        e.stack.push_back(PsEvaluator::numberValue(0, true));
        return true;
      };
      ev.hooks["charpath"] = [&](PsEvaluator &e) {
        PsValue flag, str;
        if (!e.pop(&flag) || !e.pop(&str) || str.kind != PsValue::kString) return false;
        char hex[3];
        std::string item =
            std::to_string(static_cast<int>((*current.entries)["FontType"].number)) + ":";
        for (unsigned char b : *str.bytes) {
          std::snprintf(hex, sizeof hex, "%02X", b);
          item += hex;
        }
        put(item);
        return true;
      };
      ev.hooks["rmoveto"] = [&](PsEvaluator &e) {
        PsValue dx, dy;
        if (!e.pop(&dy) || !e.pop(&dx)) return false;
        put(dx.number == 5 ? "W" : "m");
        return true;
      };
      if (c.cshow) {
        // A composite font's codes are two bytes; each is passed in the font it selects.
        ev.hooks["cshow"] = [&](PsEvaluator &e) {
          PsValue str, proc;
          if (!e.pop(&str) || !e.pop(&proc)) return false;
          const size_t step = c.rootType == 0 ? 2 : 1;
          for (size_t i = 0; i + step <= str.bytes->size(); i += step) {
            const auto *b = reinterpret_cast<const unsigned char *>(str.bytes->data() + i);
            const int code = step == 2 ? (c.baseIsCid ? b[0] << 8 | b[1] : b[1]) : b[0];
            if (c.baseType >= 0) current = fontValue(c.baseType, c.baseIsCid);
            e.stack.push_back(PsEvaluator::numberValue(code, true));
            e.stack.push_back(PsEvaluator::numberValue(10, true));
            e.stack.push_back(PsEvaluator::numberValue(0, true));
            if (!e.call(proc)) return false;
            current = root;
          }
          return true;
        };
      }
      // Word spacing 5 at code 32, character spacing 1.
      ev.stack.assign({PsEvaluator::numberValue(5, true), PsEvaluator::numberValue(0, true),
                       PsEvaluator::numberValue(32, true), PsEvaluator::numberValue(1, true),
                       PsEvaluator::numberValue(0, true), PsEvaluator::stringValue(c.text)});
      ASSERT_TRUE(printer.run("awcp")) << ev.error;
      EXPECT_TRUE(ev.stack.empty());
      EXPECT_EQ(log, c.expected);
    }
  }
}

// Text filled with a pattern or a shading is painted through its outlines: from the string's
// start point, in a saved state, the string clips (a clip of its own, apart from the text
// object's), the pattern is painted inside, and back at the start point the string is shown
// again for the rest of its render mode (advance only, stroke, clip).
TEST(PSOutputDevText, PatternFilledTextClipsToItsOutlines) {
  const std::string resources =
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
      "/Pattern << /P 5 0 R /S << /PatternType 2 /Shading << /ShadingType 2 "
      "/ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] "
      "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >> >>";
  struct Case {
    const char *name;
    const char *content;
    const char *paint; // what paints the pattern
    std::string after; // the lines after the pattern
  } cases[] = {
      {"tiling, fill", "/Pattern cs /P scn BT /F1 24 Tf 10 10 Td (Hi) Tj ET", "(x) show",
       "Q moveto\n3 Tr\n(Hi) 22.656 Tj\n0 Tr\n"},
      {"shading, fill and stroke", "/Pattern cs /S scn BT /F1 24 Tf 2 Tr 10 10 Td (Hi) Tj ET",
       "axialSH", "Q moveto\n1 Tr\n(Hi) 22.656 Tj\n2 Tr\n"},
      {"tiling, fill and clip", "/Pattern cs /P scn BT /F1 24 Tf 4 Tr 10 10 Td (Hi) Tj ET",
       "(x) show", "Q moveto\n7 Tr\n(Hi) 22.656 Tj\n4 Tr\nTclip\n"},
  };
  for (const Case &c : cases) {
    PdfObjects objects = onePage(resources, c.content);
    objects[5] = streamObject("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] "
                              "/XStep 4 /YStep 4 /Resources << >>",
                              "1 0 0 rg 0 0 2 2 re f");
    for (int level : {kPsLevel1, kPsLevel2, kPsLevel3}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(level));
      if (level == kPsLevel1 && std::string(c.paint) == "axialSH") continue;
      Output out = writeObjects(objects, level);
      const std::string body = pageBody(out.text);
      const size_t clip =
          body.find("currentpoint q\n/pdfTextClipPath [] def\n7 Tr\n(Hi) 22.656 Tj\nTclip\n");
      const size_t paint = body.find(c.paint, clip == std::string::npos ? 0 : clip);
      const size_t after = body.find(c.after, paint == std::string::npos ? 0 : paint);
      EXPECT_NE(clip, std::string::npos) << body;
      EXPECT_NE(paint, std::string::npos) << body;
      EXPECT_NE(after, std::string::npos) << body;
      PsTokenizeResult r = tokenizePostScript(out.text);
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(joinNames(undefinedNames(r.tokens, level / 2 + 1)), "");
    }
  }
}

// The document structure read by Debian's psutils: psselect takes page 2 out unchanged and
// extractres writes one file per supplied font.
TEST(PSOutputDevStructure, PsutilsReadTheComments) {
  if (access("/usr/bin/psselect", X_OK) != 0 || access("/usr/bin/extractres", X_OK) != 0)
    GTEST_SKIP() << "psutils not installed";
  const std::string clear = "%!PS-AdobeFont-1.0: Foo\n/FontName /Foo def\ncurrentfile eexec\n";
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>";
  for (int p = 0; p < 3; ++p) {
    objects[3 + p] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                     "<< /Font << /F1 20 0 R /F2 23 0 R >> >> /Contents " +
                     std::to_string(10 + p) + " 0 R >>";
    std::string content = "BT /F1 12 Tf 72 700 Td (page " + std::to_string(p + 1) +
                          ") Tj /F2 10 Tf (x) Tj ET " + std::to_string(p * 10) + " 0 m 5 5 l S";
    objects[10 + p] =
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  }
  addType1Font(objects, 20, "Foo", "Foo", clear, true);
  objects[23] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  auto opened = openFromBytes(buildClassicPdf(objects));
  ASSERT_TRUE(opened && opened->doc && opened->doc->ok());
  Output out = writeDocument(opened->doc.get(), 1, 3, kPsModeDocument, kPsLevel2);

  char dirTemplate[] = "/tmp/psutilsXXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string in = dir + "/in.ps", selected = dir + "/page2.ps";
  {
    FILE *f = std::fopen(in.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fwrite(out.text.data(), 1, out.text.size(), f);
    std::fclose(f);
  }
  std::string ignored;
  ASSERT_EQ(runProgram({"/usr/bin/psselect", "-q", "-p2", in, selected}, &ignored, 60), 0);
  // A page's body: after its "%%Page:" line up to its "%%PageTrailer".
  auto body = [](const std::string &text, const std::string &pageLine) {
    size_t a = text.find(pageLine);
    if (a == std::string::npos) return std::string("(no page)");
    a = text.find('\n', a) + 1;
    size_t b = text.find("%%PageTrailer", a);
    return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
  };
  const std::string page2 = body(out.text, "%%Page: 2 2\n");
  EXPECT_NE(page2.find("(page 2)"), std::string::npos);
  EXPECT_EQ(body(readFile(selected), "%%Page: 2 1\n"), page2);

  // extractres works in its current folder; it runs there through a small wrapper-free call.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(2);
    FILE *devnull = std::freopen("/dev/null", "w", stdout);
    (void)devnull;
    execl("/usr/bin/extractres", "extractres", "-m", in.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // One supplied font, Foo (Helvetica is resident).
  EXPECT_NE(out.text.find("%%DocumentSuppliedResources:\n%%+ font Foo\n%%EOF"), std::string::npos);
  std::string font = readFile(dir + "/Foo.pfa");
  EXPECT_EQ(font.find("%%BeginResource: font Foo\n" + clear), 0u) << font.substr(0, 80);
  EXPECT_NE(font.find("cleartomark"), std::string::npos);
  // The procedure set comes out as a file of its own beside the font.
  EXPECT_NE(readFile(dir + "/quendra3.010.ps").find("/quendra 75 dict def"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(PSOutputDevTargets, FileStdoutAndFailures) {
  CaptureConfig config;
  auto opened = makeDocument({kLetterBox}, {""});
  PdfDocument *doc = opened->doc.get();
  char dirTemplate[] = "/tmp/psdevXXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  std::string dir = dirTemplate;

  std::string path = dir + "/out.ps";
  {
    PSOutputDev dev(path.c_str(), doc->xref(), doc->catalog(), 1, 1, kPsModeDocument);
    ASSERT_TRUE(dev.isReady());
    doc->renderPage(&dev, 1, 72, 72, 0, true, false, false);
  }
  std::string written = readFile(path);
  EXPECT_EQ(written.find("%!PS-Adobe-3.0\n"), 0u);
  EXPECT_EQ(written.substr(written.size() - 6), "%%EOF\n");

  std::string missing = dir + "/no/such/folder/out.ps";
  testing::internal::CaptureStderr();
  {
    PSOutputDev dev(missing.c_str(), doc->xref(), doc->catalog(), 1, 1, kPsModeDocument);
    EXPECT_FALSE(dev.isReady());
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Couldn't open PostScript file '" + missing + "'\n");

  // The print command runs without a shell: ";" is no separator and nothing is created.
  std::string marker = dir + "/X";
  std::string cmd = "|cat; touch " + marker;
  testing::internal::CaptureStderr();
  { PSOutputDev dev(cmd.c_str(), doc->xref(), doc->catalog(), 1, 1, kPsModeDocument); }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
  EXPECT_EQ(err, "Error: Couldn't run print command '" + cmd + "'\n");

  testing::internal::CaptureStderr();
  {
    PSOutputDev dev("|false", doc->xref(), doc->catalog(), 1, 1, kPsModeDocument);
    EXPECT_TRUE(dev.isReady());
  }
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Print command '|false' exited with status 1"), std::string::npos) << err;
  // The broken pipe is reported once, whatever more was written.
  size_t first = err.find("Error writing PostScript output");
  if (first != std::string::npos) {
    EXPECT_EQ(err.find("Error writing PostScript output", first + 1), std::string::npos);
  }

  std::remove(path.c_str());
  rmdir(dir.c_str());
}

TEST(PSOutputDevNames, EscapedNamesAndLiterals) {
  CaptureConfig config;
  std::string out;
  PSOutputDev dev(appendTo, &out, nullptr, nullptr, 1, 1, kPsModeDocument, 0, 0, 0, 0, true);
  out.clear();
  dev.emitName("A B");
  out += "|";
  dev.emitName("Sp)ot\n");
  out += "|";
  dev.emitStringLiteral("()\\\007", 4);
  out += "|";
  dev.emitStringLiteral("Sp)ot\n", 6);
  EXPECT_EQ(out, "A#20B|Sp#29ot#0a|(\\(\\)\\\\\\007)|(Sp\\)ot\\012)");
  ByteString name("1Foo");
  ByteString *safe = PSOutputDev::makeSafeName(&name);
  EXPECT_STREQ(safe->chars(), "f1Foo");
  delete safe;
}

// Colour spaces of every kind at level 2: the text of each, and every page still reads as
// PostScript with known names only.
TEST(PSOutputDevColour, ColourSpaceKinds) {
  struct Case {
    const char *space;
    const char *colour;
    const char *expected;
  };
  const Case cases[] = {
      {"[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]", "0.5",
       "[/CIEBasedA <<\n /DecodeA {2.2 exp} bind\n /MatrixA [0.9505 1 1.089]\n"
       " /WhitePoint [0.9505 1 1.089]\n /BlackPoint [0 0 0]\n>>] {} cs\n"},
      {"[/CalRGB << /WhitePoint [1 1 1] /Gamma [1.8 2 2.2] /Matrix [1 0 0 0 1 0 0 0 1] >>]",
       "0 0.5 1",
       "[/CIEBasedABC <<\n /DecodeABC [{1.8 exp} bind {2 exp} bind {2.2 exp} bind]\n"
       " /MatrixABC [1 0 0 0 1 0 0 0 1]\n /WhitePoint [1 1 1]\n /BlackPoint [0 0 0]\n"
       ">>] {} cs\n"},
      {"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-50 60 -70 80] >>]", "50 0 0",
       " /RangeABC [0 100 -50 60 -70 80]\n"},
      {"[/ICCBased 9 0 R]", "0 0.5 1", "\n/DeviceRGB {} cs\n"},
      {"[/Indexed /DeviceRGB 1 <ff000000ff00>]", "1",
       "[/Indexed /DeviceRGB 1 <\n  ff000000ff00\n>] {} cs\n"},
      {"[/Indexed [/DeviceN [/A] /DeviceGray "
       "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] 1 <00ff>]",
       "0", "[/Indexed /DeviceGray 1 <\n  ff00\n>] {} cs\n"},
      {"[/DeviceN [/A /B] /DeviceGray 8 0 R]", "0.2 0.4", "\n/DeviceGray { add 2 div }\n cs\n"},
      {"[/Separation /All /DeviceGray /Identity]", "0.3",
       "[/Separation /All /DeviceGray\n{}\n] {} cs\n"},
  };
  for (const Case &c : cases) {
    PdfObjects objects = onePage(std::string("<< /ColorSpace << /C ") + c.space + " >> >>",
                                 std::string("/C cs ") + c.colour + " scn 0 0 5 5 re f");
    objects[8] = "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] /Length 13 >>\nstream\n"
                 "{ add 2 div }\nendstream";
    objects[9] = "<< /N 3 /Length 0 >>\nstream\n\nendstream";
    auto opened = openFromBytes(buildClassicPdf(objects));
    ASSERT_TRUE(opened && opened->doc && opened->doc->ok());
    for (int level : {kPsLevel2, kPsLevel3}) {
      Output out = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, level);
      std::string body = pageBody(out.text);
      EXPECT_NE(body.find(c.expected), std::string::npos) << c.space << "\n" << body;
      PsTokenizeResult tokens = tokenizePostScript(out.text);
      EXPECT_EQ(tokens.error, "") << c.space;
      EXPECT_EQ(joinNames(undefinedNames(tokens.tokens, level == kPsLevel2 ? 2 : 3)), "") << c.space;
    }
  }
}

// Each function kind written as a procedure and run by a small evaluator agrees with the
// function's own evaluation on a grid of inputs.
TEST(PSOutputDevColour, FunctionsAgreeWithEvaluation) {
  std::string sampled1("\x00\xff\x80\x0a\x14\x1e\xc8\x64\x32\xff\x00\xff", 12);
  std::string sampled2;
  for (int i = 0; i < 18; ++i)
    sampled2 += static_cast<char>((i * 37 + 11) % 256);
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  std::string spaces, content;
  const int first = 20;
  objects[first] = "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [4] "
                   "/BitsPerSample 8 /Length 12 >>\nstream\n" +
                   sampled1 + "\nendstream";
  objects[first + 1] = "<< /FunctionType 0 /Domain [0 1 -1 1] /Range [0 1 0 1 0 1] /Size [3 2] "
                       "/BitsPerSample 8 /Encode [0 2 1 0] /Decode [0 1 1 0 0 0.5] "
                       "/Length 18 >>\nstream\n" +
                       sampled2 + "\nendstream";
  objects[first + 2] = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0.2 1] /C1 [1 0.5 0] /N 2.5 "
                       "/Range [0 1 0 1 0 0.9] >>";
  objects[first + 3] =
      "<< /FunctionType 3 /Domain [0 1] /Bounds [0.4] /Encode [0 1 1 0] /Functions ["
      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0.25] /N 1 >> "
      "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0.5 0] /N 2 >>] >>";
  const std::string calc = "{ dup 0.5 gt { 1 exch sub 2 mul } { 2 mul } ifelse "
                           "dup 360 mul sin abs exch dup dup mul 3 1 roll 1 exch sub "
                           "1.2.3 pop 7 2 idiv 3 eq { } { 0.5 mul } ifelse }";
  objects[first + 4] = "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] /Length " +
                       std::to_string(calc.size()) + " >>\nstream\n" + calc + "\nendstream";
  const int kinds = 5;
  for (int i = 0; i < kinds; ++i) {
    std::string ref = std::to_string(first + i) + " 0 R";
    spaces += "/C" + std::to_string(i) +
              (i == 1 ? " [/DeviceN [/A /B] /DeviceRGB " + ref + "]"
                      : " [/Separation /S" + std::to_string(i) + " /DeviceRGB " + ref + "]");
    content += "/C" + std::to_string(i) + (i == 1 ? " cs 0.1 0.2 scn " : " cs 0.5 scn ");
  }
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
               "<< /ColorSpace << " +
               spaces + " >> >> /Contents 4 0 R >>";
  objects[4] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  auto opened = openFromBytes(buildClassicPdf(objects));
  ASSERT_TRUE(opened && opened->doc && opened->doc->ok());
  Output out = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, kPsLevel3);
  std::string body = pageBody(out.text);
  EXPECT_EQ(body.find("1.2.3"), std::string::npos);
  EXPECT_EQ(out.stderrText, "");

  for (int i = 0; i < kinds; ++i) {
    // The procedure's text: after the alternate space, up to the transform of cs.
    std::string text;
    if (i == 1) {
      text = between(body, "\n/DeviceRGB /quendraSamples", " cs\n");
      if (!text.empty()) text = text.substr(11, text.size() - 11 - 4); // "\n/DeviceRGB ", " cs\n"
    } else {
      std::string head = "[/Separation /S" + std::to_string(i) + " /DeviceRGB\n";
      text = between(body, head, "] {} cs\n");
      if (!text.empty()) text = text.substr(head.size(), text.size() - head.size() - 8);
    }
    ASSERT_FALSE(text.empty()) << i << "\n" << body;
    PsEvaluator ev;
    ASSERT_TRUE(ev.run(text)) << i << ": " << ev.error << "\n" << text;
    ASSERT_EQ(ev.stack.size(), 1u) << i;
    PsValue proc = ev.stack.back();

    PdfObject obj;
    opened->doc->xref()->loadObject(first + i, 0, &obj);
    std::unique_ptr<Function> func(Function::fromObject(&obj));
    ASSERT_TRUE(func && func->isValid()) << i;
    const int m = func->inputCount, n = func->resultCount();
    const int steps = 12;
    for (int g = 0; g <= (m == 1 ? steps : (steps + 1) * (steps + 1) - 1); ++g) {
      double in[32] = {}, expected[32] = {};
      for (int k = 0; k < m; ++k) {
        int step = k == 0 ? g % (steps + 1) : g / (steps + 1);
        in[k] = func->domain[k][0] + (func->domain[k][1] - func->domain[k][0]) * step / steps;
      }
      func->evaluate(in, expected);
      ev.stack.clear();
      for (int k = 0; k < m; ++k)
        ev.stack.push_back(PsEvaluator::numberValue(in[k], false));
      ASSERT_TRUE(ev.call(proc)) << i << ": " << ev.error;
      ASSERT_EQ(ev.stack.size(), static_cast<size_t>(n)) << i;
      for (int k = 0; k < n; ++k)
        EXPECT_NEAR(ev.stack[static_cast<size_t>(k)].number, expected[k], 1e-4)
            << "function " << i << " output " << k << " at " << in[0] << " " << in[1];
    }
  }
}

// Calculator programs apply mod, idiv, bitshift, and, or, xor and not to reals, which PDF
// readers take by their integer part and PostScript refuses ("typecheck in mod"): the written
// procedure runs under the evaluator's strict rules and gives the values of the integer parts,
// and the logical operators still take booleans.
TEST(PSOutputDevColour, CalculatorIntegerOperatorsTakeReals) {
  const std::string calc = "{ dup 4 mul 1.5 add not neg 0.0625 mul "
                           "exch dup 10 mul 3 mod 2 xor 1 or 0.125 mul "
                           "exch dup 10.0 mul 4 idiv 0.125 mul "
                           "exch dup 8 mul 6.0 and 1.0 bitshift "
                           "exch dup 0.2 gt exch 0.9 lt and "
                           "{ 0.03125 } { 0.015625 } ifelse mul 4 -1 roll add }";
  PdfObjects objects =
      onePage("<< /ColorSpace << /C [/Separation /S /DeviceRGB 5 0 R] >> >>", "/C cs 0.5 scn");
  objects[5] = streamObject("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", calc);
  for (int level : {kPsLevel2, kPsLevel3}) {
    Output out = writeObjects(objects, level);
    const std::string head = "[/Separation /S /DeviceRGB\n";
    std::string text = between(pageBody(out.text), head, "] {} cs\n");
    ASSERT_FALSE(text.empty()) << pageBody(out.text);
    text = text.substr(head.size(), text.size() - head.size() - 8);
    PsEvaluator ev;
    ASSERT_TRUE(ev.run(text)) << ev.error;
    const PsValue proc = ev.stack.back();
    for (int step = 0; step <= 20; ++step) {
      const double x = step / 20.0;
      const long i10 = static_cast<long>(x * 10), i8 = static_cast<long>(x * 8);
      const long i4 = static_cast<long>(x * 4 + 1.5);
      const double flag = x > 0.2 && x < 0.9 ? 0.03125 : 0.015625;
      const double expected[3] = {static_cast<double>(((i10 % 3) ^ 2) | 1) * 0.125,
                                  static_cast<double>(i10 / 4) * 0.125,
                                  static_cast<double>((i8 & 6) << 1) * flag + (i4 + 1) * 0.0625};
      ev.stack.assign(1, PsEvaluator::numberValue(x, false));
      ASSERT_TRUE(ev.call(proc)) << "at " << x << ": " << ev.error << "\n" << text;
      ASSERT_EQ(ev.stack.size(), 3u);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(ev.stack[static_cast<size_t>(k)].number, expected[k], 1e-9)
            << "output " << k << " at " << x;
    }
  }
}

// In form mode the setup writes each image's data as an array of strings: base 85 at level 2,
// hexadecimal at level 1, a new string once one passes 225 characters.
TEST(PSOutputDevImages, FormSetupWritesImageData) {
  struct Case {
    int level;
    std::string data;
    std::string expected;
  };
  std::string ramp;
  for (int i = 0; i < 200; ++i)
    ramp += static_cast<char>(i);
  std::string hex;
  for (unsigned char c : ramp) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  const Case cases[] = {
      // Base 85 of 00 ff 80 00 00 00 00 07 (Python's base64.a85encode).
      {kPsLevel2, std::string("\x00\xff\x80\x00\x00\x00\x00\x07", 8),
       "1 array dup /ImData_5_0 exch def\ndup 0 <~!<7QL!!!!(~> put\npop\n"},
      {kPsLevel1, ramp,
       "2 array dup /ImData_5_0 exch def\ndup 0 <" + hex.substr(0, 226) + "> put\ndup 1 <" +
           hex.substr(226) + "> put\npop\n"},
  };
  for (const Case &c : cases) {
    PdfObjects objects = onePage("<< /XObject << /Im 5 0 R >> >>", "");
    objects[5] = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(c.data.size()) +
                 " /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " +
                 std::to_string(c.data.size()) + " >>\nstream\n" + c.data + "\nendstream";
    auto opened = openFromBytes(buildClassicPdf(objects));
    ASSERT_TRUE(opened && opened->doc && opened->doc->ok());
    Output form = writeDocument(opened->doc.get(), 1, 1, kPsModeForm, c.level);
    // Hexadecimal digits in either case.
    auto lower = [](std::string text) {
      for (char &ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return text;
    };
    EXPECT_NE(lower(form.text).find(lower(c.expected)), std::string::npos) << form.text;
    EXPECT_EQ(tokenizePostScript(form.text).error, "");
    // Documents take image data from the page, not from the setup.
    Output doc = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, c.level);
    EXPECT_EQ(doc.text.find("ImData_"), std::string::npos);
  }
}

//----------------------------------------------------------------------
// Images

namespace {

// Decoders of the three encodings the device writes (written from the filter definitions,
// independent of the product's encoders).
std::string decodeAscii85(const std::string &in) {
  std::string out;
  uint32_t group = 0;
  int count = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '~') break;
    if (c == 'z' && count == 0) {
      out.append(4, '\0');
      continue;
    }
    if (c < '!' || c > 'u') continue;
    group = group * 85 + static_cast<uint32_t>(c - '!');
    if (++count == 5) {
      for (int k = 3; k >= 0; --k)
        out += static_cast<char>((group >> (8 * k)) & 0xff);
      group = 0;
      count = 0;
    }
  }
  if (count > 1) {
    for (int k = count; k < 5; ++k)
      group = group * 85 + 84;
    for (int k = 0; k < count - 1; ++k)
      out += static_cast<char>((group >> (8 * (3 - k))) & 0xff);
  }
  return out;
}

std::string decodeHex(const std::string &in) {
  std::string out, digits;
  for (char c : in) {
    if (c == '>') break;
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  if (digits.size() % 2) digits += '0';
  for (size_t i = 0; i < digits.size(); i += 2)
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

std::string decodeRunLength(const std::string &in) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    int len = static_cast<unsigned char>(in[i++]);
    if (len == 128) break;
    if (len < 128) {
      out += in.substr(i, static_cast<size_t>(len) + 1);
      i += static_cast<size_t>(len) + 1;
    } else if (i < in.size()) {
      out.append(static_cast<size_t>(257 - len), in[i++]);
    }
  }
  return out;
}

struct WrittenImage {
  std::string filters; // the filter lines of the dictionary
  std::string data;    // after the ASCII and run-length filters the output names
};

// Every level-2 image of the output that reads the current file, with its data decoded.
std::vector<WrittenImage> writtenImages(const std::string &text) {
  std::vector<WrittenImage> images;
  PsTokenizeResult r = tokenizePostScript(text);
  EXPECT_EQ(r.error, "");
  size_t at = 0, dataIndex = 0;
  const std::string source = "  /DataSource currentfile\n";
  while ((at = text.find(source, at)) != std::string::npos) {
    at += source.size();
    size_t end = text.find(">>\n", at);
    WrittenImage img;
    img.filters = text.substr(at, end - at);
    // Level-1 sections (hexadecimal after pdfIm1, pdfIm1Sep, pdfImM1) are not read here.
    while (dataIndex < r.imageData.size() && r.imageOperators[dataIndex].find('1') !=
                                                 std::string::npos)
      ++dataIndex;
    if (dataIndex >= r.imageData.size()) break;
    std::string data = r.imageData[dataIndex++];
    if (img.filters.find("/ASCII85Decode filter") != std::string::npos)
      data = decodeAscii85(data);
    else if (img.filters.find("/ASCIIHexDecode filter\n    /RunLength") != std::string::npos ||
             img.filters.rfind("    /ASCIIHexDecode filter\n", 0) == 0)
      data = decodeHex(data);
    if (img.filters.find("/RunLengthDecode filter") != std::string::npos)
      data = decodeRunLength(data);
    img.data = data;
    images.push_back(img);
  }
  return images;
}

std::string imageObject(const std::string &dict, const std::string &data) {
  return "<< /Type /XObject /Subtype /Image " + dict + " /Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

} // namespace

// The colour key hides pixel (1, 0) of a 4 x 2 RGB image: the clip covers the rest.
TEST(PSOutputDevImages, ColourKeyClipRectangles) {
  std::string data(24, '\x10');
  data[3] = '\x80'; // pixel (1, 0): 80 10 10
  PdfObjects objects =
      onePage("<< /XObject << /Im 5 0 R >> >>", "q 40 0 0 20 10 10 cm /Im Do Q");
  objects[5] = imageObject("/Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                           "/Mask [120 130 0 255 0 255]",
                           data);
  Output out = writeObjects(objects, kPsLevel2);
  const std::string clip = "[\n0 1 1 1\n2 1 2 1\n0 0 4 1\n] 4 2 pdfImClip\n";
  size_t at = out.text.find(clip);
  ASSERT_NE(at, std::string::npos) << pageBody(out.text);
  EXPECT_NE(out.text.find("pdfImClipEnd\n", at), std::string::npos);
  EXPECT_NE(out.text.find("/DeviceRGB setcolorspace\n", at), std::string::npos);
  std::vector<WrittenImage> images = writtenImages(out.text);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].data, data);
}

// Each level-2 route: the decoded samples through ASCII and run-length, or the stored bytes
// behind the stream's own filters; the data decode to exactly what the image needs.
TEST(PSOutputDevImages, LevelTwoDataRoutes) {
  const std::string samples("\x00\x0a\x14\x1e\x28\x32\x3c\x46\x50\x5a\x64\x6e\x78\x82\x8c", 15);
  const std::string flate(
      "\x78\x9c\x63\xe0\x12\x91\xd3\x30\xb2\x71\x0b\x88\x4a\xc9\xab\x68\xea\x01\x00\x15\xef"
      "\x04\x1b",
      23);
  std::string hexText;
  for (unsigned char c : samples) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", c);
    hexText += b;
  }
  hexText += ">";
  const std::string gray = "/Width 5 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8";
  struct Case {
    const char *name;
    int level;
    bool asciiHex;
    std::string xobject;  // image dictionary entries and data, or empty for the inline image
    std::string filters;  // expected filter lines
    std::string expected; // data after the filters of the dictionary
  };
  const std::string a85rl = "    /ASCII85Decode filter\n    /RunLengthDecode filter\n";
  const Case cases[] = {
      {"flate at level 2 is decoded", kPsLevel2, false,
       imageObject(gray + " /Filter /FlateDecode", flate), a85rl, samples},
      {"flate at level 3 is passed", kPsLevel3, false,
       imageObject(gray + " /Filter /FlateDecode", flate),
       "    /ASCII85Decode filter\n    << >> /FlateDecode filter\n", flate},
      {"text filter data are passed without ASCII encoding", kPsLevel2, false,
       imageObject(gray + " /Filter /ASCIIHexDecode", hexText),
       "    /ASCIIHexDecode filter\n", samples},
      {"inline image, hexadecimal", kPsLevel3, true, "",
       "    /ASCIIHexDecode filter\n    /RunLengthDecode filter\n", samples},
      {"inline image, base 85", kPsLevel2, false, "", a85rl, samples},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PdfObjects objects;
    if (c.xobject.empty()) {
      objects = onePage("<< >>", "q 50 0 0 30 0 0 cm BI /W 5 /H 3 /CS /G /BPC 8 ID\n" +
                                     samples + "\nEI Q");
    } else {
      objects = onePage("<< /XObject << /Im 5 0 R >> >>", "q 50 0 0 30 0 0 cm /Im Do Q");
      objects[5] = c.xobject;
    }
    Output out = writeObjects(objects, c.level, kPsModeDocument, c.asciiHex);
    std::vector<WrittenImage> images = writtenImages(out.text);
    ASSERT_EQ(images.size(), 1u) << pageBody(out.text);
    EXPECT_EQ(images[0].filters, c.filters);
    EXPECT_EQ(images[0].data, c.expected);
    EXPECT_NE(out.text.find("/Decode [0 1]\n"), std::string::npos);
    EXPECT_NE(out.text.find(">>\npdfIm\n"), std::string::npos);
    PsTokenizeResult r = tokenizePostScript(out.text);
    EXPECT_EQ(joinNames(undefinedNames(r.tokens, c.level / 2 + 1)), "");
  }
}

// Two inline images in a row are both written, and the path after them too, whatever filter
// they use and however much white space stands before their "EI".
TEST(PSOutputDevImages, InlineImagesOfEveryFilterEndAtTheirOwnEnd) {
  std::vector<std::string> lost = inlineImageCasesLost([](const std::string &image) {
    const std::string body = pageBody(
        writeObjects(onePage("<< >>", "q 50 0 0 30 0 0 cm " + image + " " + image +
                                          " Q 7 8 m 9 10 l S"),
                     kPsLevel2)
            .text);
    size_t images = 0;
    for (size_t at = 0; (at = body.find("/DataSource currentfile", at)) != std::string::npos;
         ++at) {
      ++images;
    }
    return images == 2 && body.find("9 10 l") != std::string::npos;
  });
  EXPECT_EQ(lost, std::vector<std::string>{});
}

// DeviceN samples become alternate-space bytes through the tint transform; masks are written
// as 1-bit data with their Decode.
TEST(PSOutputDevImages, DeviceNRecodedAndMasks) {
  PdfObjects objects = onePage(
      "<< /XObject << /Im 5 0 R /Mk 6 0 R >> >>",
      "q 30 0 0 10 0 0 cm /Im Do Q q 1 0 0 1 0 0 rg 10 0 0 3 5 5 cm /Mk Do Q");
  // Two inks averaged into gray: (a + b) / 2.
  objects[5] = imageObject("/Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace [/DeviceN [/A "
                           "/B] /DeviceGray 7 0 R]",
                           std::string("\x00\xff\xff\xff\x00\x00", 6));
  objects[6] = imageObject("/Width 10 /Height 3 /ImageMask true /Decode [1 0]",
                           std::string("\xf0\x40\x0f\x80\xaa\xc0", 6));
  objects[7] = "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] /Length 13 >>\nstream\n"
               "{ add 2 div }\nendstream";
  Output out = writeObjects(objects, kPsLevel2);
  std::vector<WrittenImage> images = writtenImages(out.text);
  ASSERT_EQ(images.size(), 2u) << pageBody(out.text);
  EXPECT_EQ(images[0].data, std::string("\x80\xff\x00", 3));
  EXPECT_EQ(images[1].data, std::string("\xf0\x40\x0f\x80\xaa\xc0", 6));
  EXPECT_NE(out.text.find("/BitsPerComponent 8\n  /Decode [0 1]\n"), std::string::npos);
  EXPECT_NE(out.text.find("/BitsPerComponent 1\n  /Decode [1 0]\n"), std::string::npos);
  EXPECT_NE(out.text.find(">>\npdfImM\n"), std::string::npos);
}

// Level 1: gray rows of 32 bytes, hexadecimal mask rows, and four CMYK planes per row at
// level 1 Sep.
TEST(PSOutputDevImages, LevelOneWriters) {
  std::string ramp;
  for (int i = 0; i < 40; ++i)
    ramp += static_cast<char>(i * 6);
  PdfObjects objects = onePage("<< /XObject << /Im 5 0 R /Mk 6 0 R /Ck 7 0 R >> >>",
                               "q 40 0 0 1 0 0 cm /Im Do Q q 10 0 0 2 0 0 cm /Mk Do Q "
                               "q 2 0 0 1 0 0 cm /Ck Do Q");
  objects[5] = imageObject("/Width 40 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                           ramp);
  objects[6] = imageObject("/Width 10 /Height 2 /ImageMask true", "\xa5\x80\x3c\x40");
  objects[7] = imageObject("/Width 2 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
                           std::string("\xff\x00\x80\x10\x00\x40\x00\x20", 8));
  std::string rampHex;
  for (int i = 0; i < 40; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", i * 6);
    rampHex += b;
    if (i == 31) rampHex += "\n";
  }
  Output one = writeObjects(objects, kPsLevel1);
  EXPECT_NE(one.text.find("40 1 8 [40 0 0 -1 0 1] pdfIm1\n" + rampHex + "\n"),
            std::string::npos)
      << pageBody(one.text);
  EXPECT_NE(one.text.find("10 2 false [10 0 0 -2 0 2] pdfImM1\na5803c40\n"), std::string::npos);
  PsTokenizeResult r = tokenizePostScript(one.text);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(joinNames(undefinedNames(r.tokens, 1)), "");

  Output sep = writeObjects(objects, kPsLevel1Sep);
  // Planes c c m m y y k k of the two CMYK pixels.
  EXPECT_NE(sep.text.find("2 1 8 [2 0 0 -1 0 1] pdfIm1Sep\nff00004080001020\n"),
            std::string::npos);
  r = tokenizePostScript(sep.text);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(joinNames(undefinedNames(r.tokens, 1)), "");
}

// At level 1 an image in a tiling cell or a form runs after the current file has moved on:
// its gray (or, at level 1 Sep, interleaved CMYK) data go with the procedure as an array of
// strings, for an image XObject and an inline image alike; pdfIm1 would read the file.
TEST(PSOutputDevImages, LevelOneImagesInCellsAndFormsCarryTheirData) {
  const std::string images = "q 2 0 0 1 0 0 cm /Im Do Q "
                             "q 2 0 0 1 0 2 cm BI /W 2 /H 1 /CS /G /BPC 8 ID\n\x40\x80\nEI Q";
  PdfObjects tiled = onePage("<< /Pattern << /P 5 0 R >> >>", "/Pattern cs /P scn 0 0 9 9 re f");
  tiled[5] = streamObject("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 "
                          "/YStep 4 /Resources << /XObject << /Im 6 0 R >> >>",
                          images);
  tiled[6] = imageObject("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                         std::string("\x00\xff", 2));
  PdfObjects form = onePage("<< /XObject << /Im 6 0 R >> >>", images);
  form[6] = tiled[6];
  struct Case {
    const char *name;
    const PdfObjects *objects;
    int level;
    PsOutputMode mode;
    std::string expected;
  } cases[] = {
      {"cell", &tiled, kPsLevel1, kPsModeDocument, "[<00ff>]\n0\n2 1 8 [2 0 0 -1 0 1] pdfIm1a\n"},
      {"cell, inline", &tiled, kPsLevel1, kPsModeDocument,
       "[<4080>]\n0\n2 1 8 [2 0 0 -1 0 1] pdfIm1a\n"},
      {"cell, separations", &tiled, kPsLevel1Sep, kPsModeDocument,
       "[<000000ff00000000>]\n0\n2 1 8 [2 0 0 -1 0 1] pdfIm1Sepa\n"},
      {"form", &form, kPsLevel1, kPsModeForm, "[<00ff>]\n0\n2 1 8 [2 0 0 -1 0 1] pdfIm1a\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Output out = writeObjects(*c.objects, c.level, c.mode);
    const std::string body = pageBody(out.text).empty() ? out.text : pageBody(out.text);
    EXPECT_NE(body.find(c.expected), std::string::npos) << body;
    EXPECT_EQ(body.find("pdfIm1\n"), std::string::npos);
    EXPECT_EQ(body.find("pdfIm1Sep\n"), std::string::npos);
    PsTokenizeResult r = tokenizePostScript(out.text);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(joinNames(undefinedNames(r.tokens, 1)), "");
  }
}

// PostScript has no soft masks: an image is composited over white by its mask (drawn bare, an
// image whose transparent part is black prints as a black box), and at levels 2 and 3 the
// pixels the mask leaves fully transparent are clipped away, with the mask's own size.
TEST(PSOutputDevImages, SoftMaskedImagesAreCompositedOverWhite) {
  const std::string rgb("\x00\x00\x00\x00\x00\x00\xff\x00\x00\x00\x00\xff", 12);
  struct Case {
    const char *name;
    std::string mask; // an 8-bit gray mask, one row
    std::string expected;
    std::string clip;
  } cases[] = {
      {"same size", std::string("\x00\x80\xff\x40", 4),
       std::string("\xff\xff\xff\x7f\x7f\x7f\xff\x00\x00\xbf\xbf\xff", 12),
       "[\n1 0 3 1\n] 4 1 pdfImClip\n"},
      {"half width", std::string("\x00\xff", 2),
       std::string("\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x00\xff", 12),
       "[\n1 0 1 1\n] 2 1 pdfImClip\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PdfObjects objects = onePage("<< /XObject << /Im 5 0 R >> >>", "q 40 0 0 10 0 0 cm /Im Do Q");
    objects[5] = imageObject("/Width 4 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                             "/SMask 6 0 R",
                             rgb);
    objects[6] = imageObject("/Width " + std::to_string(c.mask.size()) +
                                 " /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                             c.mask);
    Output out = writeObjects(objects, kPsLevel2);
    std::vector<WrittenImage> written = writtenImages(out.text);
    ASSERT_EQ(written.size(), 1u) << pageBody(out.text);
    EXPECT_EQ(written[0].data, c.expected);
    const size_t clip = out.text.find(c.clip);
    EXPECT_NE(clip, std::string::npos) << pageBody(out.text);
    EXPECT_NE(out.text.find("pdfImClipEnd\n", clip), std::string::npos);

    Output one = writeObjects(objects, kPsLevel1);
    EXPECT_NE(one.text.find("4 1 8 [4 0 0 -1 0 1] pdfIm1\nff"), std::string::npos)
        << pageBody(one.text);
  }
}

// An image whose data would pass the decoders' limit is reported and left out.
TEST(PSOutputDevImages, TooLargeImageIsLeftOut) {
  PdfObjects objects = onePage("<< /XObject << /Im 5 0 R >> >>", "/Im Do");
  objects[5] = imageObject("/Width 100000 /Height 100000 /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8",
                           "0123456789");
  for (int level : {kPsLevel1, kPsLevel1Sep, kPsLevel2}) {
    Output out = writeObjects(objects, level);
    EXPECT_NE(out.stderrText.find("Image too large to write (100000 x 100000)"),
              std::string::npos);
    EXPECT_EQ(pageBody(out.text).find("pdfIm"), std::string::npos);
  }
}

// The generated JPEG and stencil-mask files: the JPEG's stored bytes pass unchanged at level 2
// and become gray rows at level 1; three masks, the inline one through ASCII and run length.
TEST(PSOutputDevImages, CorpusJpegAndMasks) {
  const std::string dir = std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/";
  const std::string jpeg = dir + "e1_jpeg.pdf";
  const std::string jpegBytes = readFile(jpeg), maskBytes =
                                    readFile(dir + "e5_stencil_mask.pdf");
  if (jpegBytes.empty() || maskBytes.empty()) GTEST_SKIP() << "corpus not found";
  auto opened = openFromBytes(jpegBytes);
  ASSERT_TRUE(opened && opened->doc && opened->doc->ok());
  Output two = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, kPsLevel2);
  std::vector<WrittenImage> images = writtenImages(two.text);
  bool passed = false;
  for (const WrittenImage &img : images) {
    if (img.filters != "    /ASCII85Decode filter\n    << >> /DCTDecode filter\n") continue;
    // The raw bytes of some image object of the file equal the data.
    for (int num = 1; num < 64 && !passed; ++num) {
      std::string raw;
      if (runProgram({"/usr/bin/qpdf", "--show-object=" + std::to_string(num),
                      "--raw-stream-data", jpeg},
                     &raw, 60) == 0 &&
          raw == img.data)
        passed = true;
    }
  }
  EXPECT_TRUE(passed) << pageBody(two.text).substr(0, 2000);
  Output one = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, kPsLevel1);
  EXPECT_NE(one.text.find(" pdfIm1\n"), std::string::npos);
  EXPECT_EQ(tokenizePostScript(one.text).error, "");

  auto maskDoc = openFromBytes(maskBytes);
  ASSERT_TRUE(maskDoc && maskDoc->doc && maskDoc->doc->ok());
  Output out = writeDocument(maskDoc->doc.get(), 1, 1, kPsModeDocument, kPsLevel2);
  size_t count = 0;
  for (size_t p = out.text.find(">>\npdfImM\n"); p != std::string::npos;
       p = out.text.find(">>\npdfImM\n", p + 1))
    ++count;
  EXPECT_EQ(count, 3u);
  bool runLength = false;
  for (const WrittenImage &img : writtenImages(out.text))
    if (img.filters.find("/RunLengthDecode filter") != std::string::npos) runLength = true;
  EXPECT_TRUE(runLength);
}

//----------------------------------------------------------------------
// Type 3 fonts

namespace {

// A page showing "abcde" in a Type 3 font (object 5) whose glyph procedures are objects 10..;
// each procedure is one case of the metrics rules.
PdfObjects type3Page(const std::vector<std::string> &procs) {
  std::string names = "/Differences [97", charProcs;
  for (size_t i = 0; i < procs.size(); ++i) {
    std::string g(1, static_cast<char>('a' + i));
    names += " /" + g;
    charProcs += " /" + g + " " + std::to_string(10 + i) + " 0 R";
  }
  PdfObjects objects = onePage("<< /Font << /T 5 0 R >> >>",
                               "1 0 d0 BT /T 12 Tf 10 10 Td (abcde) Tj ET");
  objects[5] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 "
               "0.001 0 0] /CharProcs << " +
               charProcs + " >> /Encoding << /Type /Encoding " + names +
               "] >> /FirstChar 97 /LastChar 101 /Widths [1000 1000 500 0 1000] >>";
  for (size_t i = 0; i < procs.size(); ++i)
    objects[static_cast<int>(10 + i)] = "<< /Length " + std::to_string(procs[i].size()) +
                                        " >>\nstream\n" + procs[i] + "\nendstream";
  return objects;
}

} // namespace

// Each procedure starts with its metrics and balances q and Q: d1 caches unless a colour is
// set, d0 sets the width, a procedure with neither gets "0 0 setcharwidth", only the first
// d0/d1 counts, and d0 outside a glyph writes nothing.
TEST(PSOutputDevType3, GlyphProceduresAndMetrics) {
  PdfObjects objects = type3Page({
      "1000 0 0 0 750 750 d1 0 0 750 750 re f",
      "1000 0 0 0 750 750 d1 1 0 0 rg 0 0 m 5 5 l S",
      "500 0 d0 0 0 m 5 5 l S",
      "0 0 10 10 re f",
      "1000 0 0 0 750 750 d1 2000 0 0 0 10 10 d1 Q Q 0 0 1 1 re f",
  });
  for (int level : {kPsLevel1, kPsLevel2, kPsLevel3Sep}) {
    SCOPED_TRACE(level);
    Output out = writeObjects(objects, level);
    const std::string font = between(out.text, "%%BeginResource: font T3_5_0", "%%EndResource");
    ASSERT_NE(font, "") << out.text.substr(0, 3000);
    EXPECT_NE(font.find("/FontMatrix [0.001 0 0 0.001 0 0] def\n/FontBBox [0 0 750 750] def\n"),
              std::string::npos);
    EXPECT_NE(font.find("/CharProcs 5 dict def\nCharProcs begin\n"), std::string::npos);
    EXPECT_NE(font.find("/a {\n1000 0 0 0 750 750 setcachedevice\nq\n"
                        "/pdfLastFill true def /pdfLastStroke true def\n0 0 750 750 re\nf\nQ\n"
                        "} def\n"),
              std::string::npos)
        << font;
    EXPECT_NE(font.find("/b {\n1000 0 setcharwidth\nq\n"), std::string::npos);
    EXPECT_NE(between(font, "/b {", "} def").find("Sf\nQ\n"), std::string::npos);
    EXPECT_NE(font.find("/c {\n500 0 setcharwidth\nq\n"), std::string::npos);
    EXPECT_NE(between(font, "/c {", "} def").find("\nS\nQ\n"), std::string::npos);
    EXPECT_NE(font.find("/d {\n0 0 setcharwidth\n0 0 10 10 re\nf\n} def\n"), std::string::npos);
    EXPECT_NE(font.find("/e {\n1000 0 0 0 750 750 setcachedevice\nq\n"), std::string::npos);
    EXPECT_EQ(font.find("2000"), std::string::npos);
    // q and Q balance in every procedure.
    for (const char *g : {"/a {", "/b {", "/c {", "/d {", "/e {"}) {
      std::string body = between(font, g, "} def");
      size_t q = 0, Q = 0;
      for (size_t p = 0; p + 1 < body.size(); ++p) {
        if ((p == 0 || body[p - 1] == '\n') && body[p + 1] == '\n') {
          if (body[p] == 'q') ++q;
          if (body[p] == 'Q') ++Q;
        }
      }
      EXPECT_EQ(q, Q) << g;
    }
    EXPECT_NE(out.text.find("/F5_0 /T3_5_0 1 1\n"), std::string::npos);
    EXPECT_EQ(pageBody(out.text).find("setcharwidth"), std::string::npos);
    PsTokenizeResult r = tokenizePostScript(out.text);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(joinNames(undefinedNames(r.tokens, level / 2 + 1)), "");
  }
}

namespace {

// The state lines a page writes before its content: from "%%EndPageSetup" up to `until`.
std::string pageSetUp(const std::string &text, const std::string &until) {
  const std::string body = pageBody(text);
  size_t a = body.find("%%EndPageSetup\n");
  if (a == std::string::npos) return "";
  a += 15;
  return body.substr(a, body.find(until, a) - a);
}

// The procedure of a glyph (or a tile's "/x") after its metrics line, up to its "} def".
std::string afterMetrics(const std::string &text, const std::string &head) {
  const std::string proc = between(text, head, "} def\n");
  size_t a = proc.find("setcachedevice\n");
  if (a == std::string::npos) return "";
  a += 15;
  return proc.substr(a, proc.size() - 6 - a);
}

} // namespace

// A glyph that caches (d1) and the cell of an uncoloured tiling pattern are cached glyphs to a
// printer, where a colour operator is an error that ends the job ("undefined in
// setcolorspace"), also in the stringwidth of Tj, with the stroke colour set last as every
// page set-up leaves it. Run after the page set-up with colour operators refused, their
// procedures paint without one; glyphs that set a colour take setcharwidth and keep it; the
// uncoloured cell leaves out the colours and the image of its content.
TEST(PSOutputDevType3, CachedGlyphsSetNoColour) {
  PdfObjects glyphs = type3Page({
      "1000 0 0 0 750 750 d1 0 0 750 750 re f",
      "1000 0 0 0 750 750 d1 0 0 m 5 5 l S 1 1 m 9 9 l 9 1 l B q 0 0 1 1 re f Q",
      "1000 0 0 0 750 750 d1 0.5 g 0 0 5 5 re f",
      "500 0 d0 1 0 0 rg 0 0 5 5 re f",
  });
  PdfObjects tiles = onePage("<< /ColorSpace << /PC [/Pattern /DeviceRGB] >> "
                             "/Pattern << /P 5 0 R >> >>",
                             "/PC cs 0 0 1 /P scn 0 0 100 100 re f");
  tiles[5] = streamObject("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 4 "
                          "/YStep 4 /Resources << /XObject << /Im 6 0 R >> >>",
                          "1 0 0 rg 0 0 2 2 re f 0 1 0 RG 0 0 m 4 4 l S "
                          "q 4 0 0 4 0 0 cm /Im Do Q");
  tiles[6] = imageObject("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x");
  for (int level : {kPsLevel1, kPsLevel2, kPsLevel3Sep}) {
    SCOPED_TRACE(level);
    Output out = writeObjects(glyphs, level);
    for (const char *cached : {"/a {\n", "/b {\n"}) {
      SCOPED_TRACE(cached);
      const std::string proc = afterMetrics(out.text, cached);
      ASSERT_NE(proc, "") << between(out.text, cached, "} def\n");
      EXPECT_EQ(proc.find("q\n/pdfLastFill true def /pdfLastStroke true def\n"), 0u) << proc;
      PrologEvaluator printer;
      ASSERT_TRUE(printer.load(out.text)) << printer.ev.error;
      ASSERT_TRUE(printer.run("pdfStartPage\n" + pageSetUp(out.text, "[1 0 0 1 0 0] Tm")))
          << printer.ev.error;
      printer.cachedGlyph = true;
      EXPECT_TRUE(printer.run(proc)) << printer.ev.error << "\n" << proc;
    }
    const std::string font = between(out.text, "%%BeginResource: font T3_5_0", "%%EndResource");
    EXPECT_NE(font.find("/c {\n1000 0 setcharwidth\nq\n"), std::string::npos) << font;
    EXPECT_NE(font.find("/d {\n500 0 setcharwidth\nq\n"), std::string::npos);
    PrologEvaluator printer;
    ASSERT_TRUE(printer.load(out.text)) << printer.ev.error;
    ASSERT_TRUE(printer.run("pdfStartPage\n" + pageSetUp(out.text, "[1 0 0 1 0 0] Tm")));
    const int setUp = printer.colourOperators;
    const std::string dHead = "/d {\n500 0 setcharwidth\n";
    const std::string d = between(font, dHead, "} def\n");
    ASSERT_GT(d.size(), dHead.size() + 6);
    EXPECT_TRUE(printer.run(d.substr(dHead.size(), d.size() - dHead.size() - 6)))
        << printer.ev.error << "\n"
        << d;
    EXPECT_GT(printer.colourOperators, setUp);

    out = writeObjects(tiles, level);
    const std::string cell = afterMetrics(out.text, "/x {\n");
    ASSERT_NE(cell, "") << pageBody(out.text);
    EXPECT_EQ(cell.find("q\n/pdfLastFill true def /pdfLastStroke true def\n"), 0u) << cell;
    EXPECT_EQ(cell.find("pdfIm"), std::string::npos) << cell;
    ASSERT_TRUE(printer.load(out.text)) << printer.ev.error;
    ASSERT_TRUE(printer.run("pdfStartPage\n" + pageSetUp(out.text, "8 dict begin")))
        << printer.ev.error;
    printer.cachedGlyph = true;
    EXPECT_TRUE(printer.run(cell)) << printer.ev.error << "\n" << cell;
    PsTokenizeResult r = tokenizePostScript(out.text);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(joinNames(undefinedNames(r.tokens, level / 2 + 1)), "");
  }
}

// The generated Type 3 file: two fonts, one procedure per CharProcs entry.
TEST(PSOutputDevType3, CorpusTypeThreeFonts) {
  const std::string bytes =
      readFile(std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/g3_type3_fonts.pdf");
  if (bytes.empty()) GTEST_SKIP() << "corpus not found";
  auto opened = openFromBytes(bytes);
  ASSERT_TRUE(opened && opened->doc && opened->doc->ok());
  Output out = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, kPsLevel2);
  size_t fonts = 0;
  for (size_t at = out.text.find("%%BeginResource: font T3_"); at != std::string::npos;
       at = out.text.find("%%BeginResource: font T3_", at + 1)) {
    ++fonts;
    std::string font = out.text.substr(at, out.text.find("%%EndResource", at) - at);
    size_t p = font.find("\n/CharProcs ");
    ASSERT_NE(p, std::string::npos);
    int declared = std::atoi(font.c_str() + p + 12);
    std::string procs = between(font, "CharProcs begin\n", "\nend\n");
    int written = 0;
    for (size_t q = procs.find("} def\n"); q != std::string::npos; q = procs.find("} def\n", q + 1))
      ++written;
    EXPECT_GT(declared, 0);
    EXPECT_EQ(written, declared);
  }
  EXPECT_EQ(fonts, 2u);
  PsTokenizeResult r = tokenizePostScript(out.text);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(joinNames(undefinedNames(r.tokens, 2)), "");
}

//----------------------------------------------------------------------
// Tiling patterns

// A pattern painted inside another's cell is the next tile font; a pattern whose cell paints
// itself stops at the nesting limit with one report.
TEST(PSOutputDevPatterns, NestedAndSelfPaintingTiles) {
  PdfObjects objects = onePage("<< /Pattern << /P 5 0 R /S 7 0 R >> >>",
                               "/Pattern cs /P scn 0 0 100 100 re f /S scn 0 0 30 30 re f");
  const std::string outer = "/Pattern cs /Q scn 0 0 10 10 re f";
  objects[5] = "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 "
               "/YStep 20 /Resources << /Pattern << /Q 6 0 R >> >> /Length " +
               std::to_string(outer.size()) + " >>\nstream\n" + outer + "\nendstream";
  const std::string inner = "0 0 2 2 re f";
  objects[6] = "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 4 "
               "/YStep 4 /Resources << >> /Length " +
               std::to_string(inner.size()) + " >>\nstream\n" + inner + "\nendstream";
  const std::string self = "/Pattern cs /S scn 0 0 10 10 re f";
  objects[7] = "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
               "/YStep 10 /Resources 8 0 R /Length " +
               std::to_string(self.size()) + " >>\nstream\n" + self + "\nendstream";
  objects[8] = "<< /Pattern << /S 7 0 R >> >>";
  for (int level : {kPsLevel1, kPsLevel2}) {
    SCOPED_TRACE(level);
    Output out = writeObjects(objects, level);
    std::string body = pageBody(out.text);
    size_t inner1 = body.find("/quendraTile1 exch definefont pop\n/quendraTile1 findfont setfont\n");
    size_t outer0 = body.find("/quendraTile0 exch definefont pop\n/quendraTile0 findfont setfont\n");
    ASSERT_NE(inner1, std::string::npos) << body.substr(0, 3000);
    ASSERT_NE(outer0, std::string::npos);
    EXPECT_LT(inner1, outer0);
    EXPECT_NE(body.find("/x {\n20 0 setcharwidth\n"), std::string::npos);
    EXPECT_NE(body.find("/x {\n4 0 0 0 4 4 setcachedevice\n"), std::string::npos);
    EXPECT_NE(body.find("  Encoding 120 /x put\n"), std::string::npos);
    EXPECT_NE(body.find("{ pop (x) show } for } for\ngrestore\n"), std::string::npos);
    size_t reports = 0;
    for (size_t p = out.stderrText.find("nested too deeply"); p != std::string::npos;
         p = out.stderrText.find("nested too deeply", p + 1))
      ++reports;
    EXPECT_EQ(reports, 1u) << out.stderrText;
    PsTokenizeResult r = tokenizePostScript(out.text);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(joinNames(undefinedNames(r.tokens, level / 2 + 1)), "");
  }
}

namespace {

// Forms first .. first + count - 1, each painting the next; the last one's content and
// resources are given.
void addFormChain(PdfObjects &objects, int first, int count, const std::string &lastContent,
                  const std::string &lastResources) {
  for (int k = 0; k < count; ++k) {
    const bool last = k == count - 1;
    objects[first + k] = streamObject(
        "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources " +
            (last ? lastResources
                  : "<< /XObject << /X " + std::to_string(first + k + 1) + " 0 R >> >>"),
        last ? lastContent : "/X Do");
  }
}

} // namespace

// The device's own runs (a tiling cell, a glyph procedure) start at the nesting depth of the
// content that caused them: a marker 21 levels deep is written, one level deeper it is left
// out with one report; content that paints itself inside a glyph or a cell ends with one
// report.
TEST(PSOutputDevPatterns, OwnRunsStartAtTheirCallersDepth) {
  struct Case {
    const char *kind;   // "tile": a pattern's cell; "glyph": a Type 3 glyph procedure
    int outerForms;     // forms of the page around the pattern fill or the text
    int innerForms;     // forms inside the cell or the procedure around the end
    const char *ending; // "marker", "selfForm" or "selfPattern"
    bool marker;
    int reports;
  } cases[] = {
      {"tile", 0, 20, "marker", true, 0},     {"tile", 0, 21, "marker", false, 1},
      {"tile", 12, 8, "marker", true, 0},     {"tile", 12, 9, "marker", false, 1},
      {"glyph", 0, 20, "marker", true, 0},    {"glyph", 12, 8, "marker", true, 0},
      {"glyph", 12, 9, "marker", false, 1},   {"glyph", 21, 0, "marker", false, 1},
      {"glyph", 3, 1, "selfForm", false, 1},  {"glyph", 0, 0, "selfPattern", false, 1},
      {"tile", 3, 1, "selfForm", false, 1},
  };
  const std::string marker = "0 0 7 7 re f";
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.outerForms) + " " +
                 std::to_string(c.innerForms) + " " + c.ending);
    const bool tile = std::string(c.kind) == "tile";
    // What the cell or procedure finally does, and the resources it needs.
    std::string endContent = marker, endResources = "<< >>";
    PdfObjects objects;
    if (std::string(c.ending) == "selfForm") {
      endContent = "/Y Do";
      endResources = "<< /XObject << /Y 300 0 R >> >>";
      objects[300] = streamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                  "/Resources << /XObject << /Y 300 0 R >> >>",
                                  "/Y Do");
    } else if (std::string(c.ending) == "selfPattern") {
      endContent = "/Pattern cs /S scn 0 0 10 10 re f";
      endResources = "<< /Pattern << /S 301 0 R >> >>";
      objects[301] = streamObject("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                  "/XStep 10 /YStep 10 /Resources << /Pattern << /S 301 0 R >> >>",
                                  "/Pattern cs /S scn 0 0 10 10 re f");
    }
    // The cell or procedure: the inner chain (forms 200..) or the end itself.
    std::string ownContent = endContent, ownResources = endResources;
    if (c.innerForms > 0) {
      addFormChain(objects, 200, c.innerForms, endContent, endResources);
      ownContent = "/X Do";
      ownResources = "<< /XObject << /X 200 0 R >> >>";
    }
    std::string action, actionResources;
    if (tile) {
      objects[50] = streamObject("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50] "
                                 "/XStep 50 /YStep 50 /Resources " +
                                     ownResources,
                                 ownContent);
      action = "/Pattern cs /P scn 0 0 50 50 re f";
      actionResources = "<< /Pattern << /P 50 0 R >> >>";
    } else {
      objects[60] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 "
                    "0 0.001 0 0] /CharProcs << /a 61 0 R >> /Encoding << /Type /Encoding "
                    "/Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] "
                    "/Resources " +
                    ownResources + " >>";
      objects[61] = streamObject("", "1000 0 d0 " + ownContent);
      action = "BT /T 12 Tf 10 10 Td (a) Tj ET";
      actionResources = "<< /Font << /T 60 0 R >> >>";
    }
    PdfObjects page = c.outerForms > 0 ? onePage("<< /XObject << /X 100 0 R >> >>", "/X Do")
                                       : onePage(actionResources, action);
    objects.insert(page.begin(), page.end());
    if (c.outerForms > 0) addFormChain(objects, 100, c.outerForms, action, actionResources);
    Output out = writeObjects(objects, kPsLevel2);
    EXPECT_EQ(out.text.find("0 0 7 7 re\nf\n") != std::string::npos, c.marker);
    size_t reports = 0;
    for (size_t p = out.stderrText.find("nested too deeply"); p != std::string::npos;
         p = out.stderrText.find("nested too deeply", p + 1))
      ++reports;
    EXPECT_EQ(reports, static_cast<size_t>(c.reports)) << out.stderrText;
    PsTokenizeResult r = tokenizePostScript(out.text);
    EXPECT_EQ(r.error, "");
  }
}

// Forms that each name every form before them (as in pdf.js's bug1669099) make 2^40 paths
// through the resources; the setup scans each form's resources once and finds the font of the
// first form.
TEST(PSOutputDevFonts, SharedFormsScannedOnce) {
  PdfObjects objects = onePage("<< /XObject << /X 139 0 R >> >>", "/X Do");
  for (int k = 0; k < 40; ++k) {
    std::string names;
    for (int j = 0; j < k; ++j)
      names += " /F" + std::to_string(j) + " " + std::to_string(100 + j) + " 0 R";
    const std::string resources =
        k == 0 ? "<< /Font << /T 5 0 R >> >>" : "<< /XObject <<" + names + " >> >>";
    objects[100 + k] = streamObject(
        "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources " + resources, "");
  }
  objects[5] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
               "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
               "/LastChar 97 /Widths [1] >>";
  objects[6] = streamObject("", "1 0 d0");
  Output out = writeObjects(objects, kPsLevel2);
  EXPECT_NE(out.text.find("%%BeginResource: font T3_5_0\n"), std::string::npos);
  EXPECT_EQ(tokenizePostScript(out.text).error, "");
}

//----------------------------------------------------------------------
// Shadings and PostScript XObjects

// Axial and radial parameters from the axis, the clip box and the Extend flags; degenerate
// axes and circles write nothing; level 1 leaves shadings to the interpreter's fills.
TEST(PSOutputDevShadings, ParametersAndDegenerateCases) {
  const std::string gray = "/ColorSpace /DeviceGray /Function << /FunctionType 2 /Domain [0 1] "
                           "/C0 [0] /C1 [1] /N 1 >>";
  PdfObjects objects =
      onePage("<< /Shading << /A 5 0 R /R 6 0 R /Z 7 0 R /E 8 0 R /F 9 0 R >> >>",
              "q /A sh Q q /R sh Q q /Z sh Q q /E sh Q q /F sh Q");
  objects[5] = "<< /ShadingType 2 " + gray + " /Coords [0 0 100 0] /Extend [false true] >>";
  objects[6] = "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 50 10 50 50 40] "
               "/Function [<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
               "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> "
               "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >>] >>";
  objects[7] = "<< /ShadingType 2 " + gray + " /Coords [5 5 5 5] >>";
  objects[8] = "<< /ShadingType 3 " + gray + " /Coords [0 0 10 50 0 10] /Extend [true false] >>";
  objects[9] = "<< /ShadingType 1 " + gray + " /Domain [0 1 0 1] /Matrix [100 0 0 100 0 0] "
               "/Function << /FunctionType 2 /Domain [0 1 0 1] /C0 [0] /C1 [1] /N 1 >> >>";
  Output out = writeObjects(objects, kPsLevel2);
  std::string body = pageBody(out.text);
  EXPECT_NE(body.find("/t0 0 def\n/t1 1 def\n/dt 1 def\n/x0 0 def\n/y0 0 def\n/dx 100 def\n"
                      "/x1 100 def\n/y1 0 def\n/dy 0 def\n/xMin 0 def\n/yMin 0 def\n"
                      "/xMax 612 def\n/yMax 792 def\n/n 1 def\n/func "),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("\n0 6.12 0 axialSH\n"), std::string::npos);
  // Three functions, one per RGB component, each on a copy of t.
  std::string radial = between(body, "/x0 50 def\n/x1 50 def", "radialSH\n");
  EXPECT_NE(radial.find("/r0 10 def\n/r1 40 def\n/dr 30 def\n"), std::string::npos) << radial;
  EXPECT_NE(radial.find("/func {\ndup\n"), std::string::npos);
  EXPECT_NE(radial.find("exec\nexch\n"), std::string::npos);
  EXPECT_NE(radial.find("} def\n0 1 0 radialSH\n"), std::string::npos);
  size_t axials = 0, radials = 0;
  for (size_t p = body.find("axialSH\n"); p != std::string::npos; p = body.find("axialSH\n", p + 1))
    ++axials;
  for (size_t p = body.find("radialSH\n"); p != std::string::npos; p = body.find("radialSH\n", p + 1))
    ++radials;
  EXPECT_EQ(axials, 1u);  // the zero-length axis writes nothing
  EXPECT_EQ(radials, 1u); // equal radii with Extend at the start write nothing
  EXPECT_NE(body.find("/mat [100 0 0 100 0 0] def\n/n 1 def\n"), std::string::npos);
  EXPECT_NE(body.find("0 0 1 1 0 funcSH\n"), std::string::npos);
  PsTokenizeResult r = tokenizePostScript(out.text);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(joinNames(undefinedNames(r.tokens, 2)), "");

  for (int level : {kPsLevel1, kPsLevel2Sep}) {
    Output other = writeObjects(objects, level);
    EXPECT_EQ(pageBody(other.text).find("SH\n"), std::string::npos);
    EXPECT_NE(pageBody(other.text).find("f\n"), std::string::npos);
  }
}

// The generated vector file: axial and radial shadings at level 2.
TEST(PSOutputDevShadings, CorpusVectorFile) {
  const std::string bytes =
      readFile(std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/f1_vector.pdf");
  if (bytes.empty()) GTEST_SKIP() << "corpus not found";
  auto opened = openFromBytes(bytes);
  ASSERT_TRUE(opened && opened->doc && opened->doc->ok());
  Output out = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, kPsLevel2);
  EXPECT_NE(out.text.find(" axialSH\n"), std::string::npos);
  EXPECT_NE(out.text.find(" radialSH\n"), std::string::npos);
  EXPECT_EQ(tokenizePostScript(out.text).error, "");
  Output one = writeDocument(opened->doc.get(), 1, 1, kPsModeDocument, kPsLevel1);
  EXPECT_EQ(one.text.find("SH\n"), std::string::npos);
}

// A PostScript XObject is copied unchanged; levels 1 and 1 Sep take its Level1 stream.
TEST(PSOutputDevPassThrough, PostScriptXObjects) {
  PdfObjects objects = onePage("<< /XObject << /P 5 0 R >> >>", "/P Do");
  const std::string main = "1 2 moveto % main\n", one = "3 4 moveto % level 1\n";
  objects[5] = "<< /Type /XObject /Subtype /PS /Level1 6 0 R /Length " +
               std::to_string(main.size()) + " >>\nstream\n" + main + "\nendstream";
  objects[6] = "<< /Length " + std::to_string(one.size()) + " >>\nstream\n" + one + "\nendstream";
  for (int level = kPsLevel1; level <= kPsLevel3Sep; ++level) {
    Output out = writeObjects(objects, level);
    EXPECT_NE(pageBody(out.text).find(level <= kPsLevel1Sep ? one : main), std::string::npos)
        << level;
    EXPECT_EQ(pageBody(out.text).find(level <= kPsLevel1Sep ? main : one), std::string::npos);
  }
}

// Inside a glyph procedure masks and images read arrays of strings: hexadecimal strings and
// pdfImM1a at level 1, the array data source at level 2; a Separation image at a separation
// level goes through pdfImSep with the colorant's CMYK.
TEST(PSOutputDevImages, ArraysInGlyphsAndSeparationImages) {
  PdfObjects objects = type3Page({"1000 0 0 0 8 2 d1 8 0 0 2 0 0 cm BI /W 8 /H 2 /IM true ID\n"
                                  "\xa5\x3c\nEI"});
  for (int level : {kPsLevel1, kPsLevel2}) {
    Output out = writeObjects(objects, level);
    std::string glyph = between(out.text, "/a {", "} def\n");
    if (level == kPsLevel1)
      EXPECT_NE(glyph.find("[<a53c>]\n0\n8 2 false [8 0 0 -2 0 2] pdfImM1a\n"),
                std::string::npos)
          << glyph;
    else
      EXPECT_NE(glyph.find("  /DataSource { 2 copy get exch 1 add exch }\n>>\nimagemask\n"
                           "pop pop\n"),
                std::string::npos)
          << glyph;
    PsTokenizeResult r = tokenizePostScript(out.text);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(joinNames(undefinedNames(r.tokens, level / 2 + 1)), "");
  }

  PdfObjects sep = onePage("<< /XObject << /Im 5 0 R >> >>", "q 2 0 0 1 0 0 cm /Im Do Q");
  sep[5] = imageObject("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Separation /Spot "
                       "/DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                       "/C1 [0 1 0.5 0] /N 1 >>]",
                       std::string("\x00\xff", 2));
  for (int level : {kPsLevel2Sep, kPsLevel3Sep}) {
    Output out = writeObjects(sep, level);
    EXPECT_NE(out.text.find("  /Decode [0 255]\n"), std::string::npos);
    EXPECT_NE(out.text.find(">>\n0 1 0.5 0 (Spot) pdfImSep\n"), std::string::npos)
        << pageBody(out.text);
    std::vector<WrittenImage> images = writtenImages(out.text);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].data, std::string("\x00\xff", 2));
    PsTokenizeResult r = tokenizePostScript(out.text);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(joinNames(undefinedNames(r.tokens, level / 2 + 1)), "");
  }
}
