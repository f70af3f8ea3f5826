/*
 * Checks the text that the writer makes from a document, mostly against complete expected strings,
 * so that a changed blank, newline or word order fails. The helpers below rebuild the fixed header
 * and make small runs, segments and shapes. The tests go from the header through runs and their
 * escaping up to pictures, frames, tables and shapes, then to whole documents on disk, where the
 * expected text is put together from the same item writers. The last test covers failed writes,
 * which must leave the folder and the old file as they were.
 */
#include "writers/RtfWriter.h"

#include "writers/support/RtfTestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The fixed header of a document with no fonts, no colours, A4 paper and no margins, up to the
// body; typed from the header's literals. Both styles name the East Asian font (0 by default).
std::string styleSheet(int eastAsianFont = 0) {
  const std::string af = std::to_string(eastAsianFont);
  return R"({\stylesheet{\qj \li0\ri0\nowidctlpar\aspalpha\aspnum\faauto\adjustright\rin0\lin0\itap0 )"
         R"(\fs21\lang1033\langfe2052\kerning2\loch\f0\hich\af0\dbch\af)" + af +
         R"(\cgrid\langnp1033\langfenp2052 )"
         R"(\snext0 Normal;}{\*\cs10 \additive \ssemihidden Default Paragraph Font;}{\*\ts11\tsrowd)"
         R"(\trftsWidthB3\trpaddl108\trpaddr108\trpaddfl3\trpaddft3\trpaddfb3\trpaddfr3\tscellwidthfts0)"
         R"(\tsvertalt\tsbrdrt\tsbrdrl\tsbrdrb\tsbrdrr\tsbrdrdgl\tsbrdrdgr\tsbrdrh\tsbrdrv \ql \li0\ri0)"
         R"(\widctlpar\aspalpha\aspnum\faauto\adjustright\rin0\lin0\itap0 \fs20\lang1024\langfe1024\loch)"
         R"(\f0\hich\af0\dbch\af)" + af +
         R"(\cgrid\langnp1024\langfenp1024 \snext11 \ssemihidden Normal Table;}})"
         R"({\*\latentstyles\lsdstimax156\lsdlockeddef0}{\*\rsidtbl \rsid1253251\rsid4549699\rsid7946024)"
         R"(\rsid9982639\rsid13385291})";
}
const std::string kStyleSheet = styleSheet();

// Ends in a blank that belongs to the text: it closes the last control word, so that whatever
// follows the header is not read as part of it.
const std::string kCompatibility =
    R"(\pgbrdrhead\pgbrdrfoot\pgbrdrsnap\splytwnine\ftnlytwnine\htmautsp\useltbaln\alntblind)"
    R"(\lytcalctblwd\lyttblrtgr\lnbrkrule\nobrkwrptbl\snaptogridincell\allowfieldendsel\wrppunct)"
    R"(\asianbrkrule\rsidroot10699452\newtblstyruls\nogrowautofit )";

// Puts the header together in its fixed order: fonts, colours, styles, generator, page settings,
// compatibility words. The outer group is left open, since the closing brace comes only after the
// body.
std::string header(const std::string &fonts, const std::string &colors,
                   const std::string &pageSetup, int eastAsianFont = 0) {
  return R"({\rtf1\ansi\ansicpg936\deff0\deflang1033\deflangfe2052{\fonttbl)" + fonts +
         R"(}{\colortbl)" + colors + "}" + styleSheet(eastAsianFont) +
         R"({\*\generator Msftedit 5.41.21.2500;})" + pageSetup + kCompatibility;
}

// What the page settings look like when the document holds zeros: A4 in twips and a tab of 420
// take the place of the unset values, while unset margins are written as 0.
const std::string kA4NoMargins = R"(\paperw11906\paperh16838\margl0\margr0\margt0\margb0\gutter0)"
                                 R"(\deftab420\ftnbj\aenddoc\hyphcaps0\formshade\horzsect)"
                                 R"(\viewkind1\viewscale100)";

RtfRun makeRun(const std::wstring &text) {
  RtfRun run;
  run.text = text;
  return run;
}

std::string property(const std::string &name, const std::string &value) {
  return "{\\sp{\\sn " + name + "}{\\sv " + value + "}}\n";
}

RtfShapeSegment lineSegment(double x0, double y0, double x1, double y1, int r, int g, int b) {
  RtfShapeSegment s;
  s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
  s.red = r, s.green = g, s.blue = b;
  return s;
}

// A polyline through the points, stroked.
RtfShape polyline(const std::vector<std::pair<double, double>> &points, int paintKind) {
  RtfShape shape;
  shape.paintKind = paintKind;
  shape.lineWidth = 1;
  // Starts at 1 because each segment joins a point with the one before it: four points give three
  // segments, and fewer than two give none.
  for (size_t i = 1; i < points.size(); ++i) {
    shape.segments.push_back(lineSegment(points[i - 1].first, points[i - 1].second,
                                         points[i].first, points[i].second, 0, 0, 255));
  }
  return shape;
}

} // namespace

TEST(RtfWriter, EmptyDocumentHeader) {
  RtfDocument doc;
  std::string text = writeRtfHeader(doc) + "}";
  // Size and digest fix the bytes independently of the helpers above; the comparison with header()
  // then shows where a difference lies.
  EXPECT_EQ(text.size(), 1230u);
  EXPECT_EQ(sha256Hex(text), "966a52a887ee59c3679591d7328a6f603a3ffc61f714f53524d71def0f4e0686");
  EXPECT_EQ(text, header("", "", kA4NoMargins) + "}");
  // The two literals: 748 characters and 232 plus one blank; no line breaks anywhere.
  EXPECT_EQ(kStyleSheet.size(), 748u);
  EXPECT_EQ(kCompatibility.size(), 233u);
  EXPECT_EQ(text.find('\n'), std::string::npos);

  ScratchDir dir;
  ASSERT_TRUE(writeRtfDocument(doc, dir.file("empty.doc")));
  EXPECT_EQ(readWholeFile(dir.file("empty.doc")), text);
}

TEST(RtfWriter, HeaderSettings) {
  // Each row changes one setting or a small group, and the rest must keep its default text. 612
  // points go through centimetres: 612 / 28.346 * 567 is about 12241.7, written as 12241. Zero or
  // negative paper sizes fall back to A4, and the margin of -3 becomes 0.
  struct Case {
    const char *name;
    void (*setUp)(RtfDocument &);
    std::string fonts, colors, pageSetup;
  } cases[] = {
      {"width alone", [](RtfDocument &d) { d.setPaperWidth(static_cast<float>(612 / 28.346)); },
       "", "",
       R"(\paperw12241\paperh16838\margl0\margr0\margt0\margb0\gutter0\deftab420\ftnbj\aenddoc)"
       R"(\hyphcaps0\formshade\horzsect\viewkind1\viewscale100)"},
      {"height alone", [](RtfDocument &d) { d.setPaperHeight(10); }, "", "",
       R"(\paperw11906\paperh5670\margl0\margr0\margt0\margb0\gutter0\deftab420\ftnbj\aenddoc)"
       R"(\hyphcaps0\formshade\horzsect\viewkind1\viewscale100)"},
      {"letter",
       [](RtfDocument &d) {
         d.setPaperWidth(static_cast<float>(612 / 28.346));
         d.setPaperHeight(static_cast<float>(792 / 28.346));
       },
       "", "",
       R"(\paperw12241\paperh15842\margl0\margr0\margt0\margb0\gutter0\deftab420\ftnbj\aenddoc)"
       R"(\hyphcaps0\formshade\horzsect\viewkind1\viewscale100)"},
      {"negative paper is not set",
       [](RtfDocument &d) {
         d.setPaperWidth(-1);
         d.setPaperHeight(0);
       },
       "", "", kA4NoMargins},
      {"margins",
       [](RtfDocument &d) {
         d.setMarginLeft(2);
         d.setMarginRight(1);
         d.setMarginTop(-3);
         d.setMarginBottom(0.5f);
       },
       "", "",
       R"(\paperw11906\paperh16838\margl1135\margr567\margt0\margb283\gutter0\deftab420\ftnbj)"
       R"(\aenddoc\hyphcaps0\formshade\horzsect\viewkind1\viewscale100)"},
      {"document words",
       [](RtfDocument &d) {
         d.gutter = 5;
         d.defaultTab = 360;
         d.windowCaption = "Cap";
         d.verticalSections = 1;
       },
       "", "",
       R"(\paperw11906\paperh16838\margl0\margr0\margt0\margb0\gutter5{\windowcaptionCap})"
       R"(\deftab360\ftnbj\aenddoc\hyphcaps0\formshade\vertsect\viewkind1\viewscale100)"},
      {"fonts and colours",
       [](RtfDocument &d) {
         // The empty name between the two semicolons is skipped and takes no number, so Symbol
         // becomes \f1, not \f2.
         d.setFontList("Arial;;Symbol;");
         d.setColorTable(R"(\red0\green0\blue0;\red0\green0\blue255;)");
       },
       R"({\f0 Arial;}{\f1 Symbol;})", R"(\red0\green0\blue0;\red0\green0\blue255;)",
       kA4NoMargins},
      {"last font without separator", [](RtfDocument &d) { d.setFontList(";Times New Roman"); },
       R"({\f0 Times New Roman;})", "", kA4NoMargins},
      {"a font of a character set and the East Asian font",
       [](RtfDocument &d) {
         // A name that begins with a backslash brings its own control words and follows \f1
         // directly, without the blank that the other names get.
         d.setFontList("Arial;\\fnil\\fcharset134 SimSun;");
         d.eastAsianFont = 1;
       },
       R"({\f0 Arial;}{\f1\fnil\fcharset134 SimSun;})", "", kA4NoMargins},
  };
  for (const Case &c : cases) {
    RtfDocument doc;
    c.setUp(doc);
    // Writing must leave the document as it is: the header needs the list as single names, and a
    // second write has to find it whole.
    std::string before = doc.getFontList();
    EXPECT_EQ(writeRtfHeader(doc), header(c.fonts, c.colors, c.pageSetup, doc.eastAsianFont))
        << c.name;
    EXPECT_EQ(doc.getFontList(), before) << c.name;
  }
}

// The order within a run matters. The prefix and \column come first, and \plain, which resets
// character formatting, must precede the font words. Paragraph words such as \intbl, \rtlpar, \li
// and \sl follow, then a group with font, size, styles and text, and last \par if the run ends its
// paragraph.
TEST(RtfWriter, Runs) {
  struct Case {
    const char *name;
    RtfRun run;
    const char *expected;
  };
  // push_back copies the run, so a block below may go on changing r for its next case; fields set
  // earlier carry over until r is assigned anew.
  std::vector<Case> cases;
  // A run that sets nothing gets font 0 and 18 half-points, that is 9 points: a size of 0 means
  // "not set", and colour 0 writes no \cf here.
  cases.push_back({"default", makeRun(L"a"), "\\plain\\sl0\\slmult0 \\ql{\\f0\\fs18{a}}\n"});
  {
    RtfRun r = makeRun(L"\\par ");
    r.blankLine = true;
    // Ten points as negative centimetres: -10 / 28.346 * 567 is about -200.03, cut to -200. In RTF
    // a negative \sl with \slmult0 means exact spacing rather than a minimum.
    r.lineSpacing = -10 / 28.346;
    cases.push_back({"blank line", r, "\\plain\\sl-200\\slmult0 \\ql{\\f0\\fs18\\par}\n"});
  }
  {
    RtfRun r = makeRun(L"Heading ");
    // newParagraph brings \pard, which resets the paragraph formatting left by earlier runs;
    // without the flag that formatting stays in force.
    r.newParagraph = true;
    r.leftIndent = 1;
    r.lineSpacing = -14 / 28.346;
    r.fontIndex = 2;
    r.halfPoints = 24;
    r.bold = true;
    r.colorIndex = 3;
    cases.push_back({"heading", r,
                     "\\pard\\plain\\li567\\sl-280\\slmult0 \\ql{\\f2\\fs24\\b\\cf3{Heading }}\n"});
  }
  {
    RtfRun r = makeRun(L"x");
    r.prefix = "\\sect\\sectd\\sbknone ";
    r.columnBreak = true;
    r.inTable = true;
    r.italic = true;
    r.halfPoints = 20;
    r.fontIndex = 1;
    r.paragraphEnd = true;
    cases.push_back({"every flag", r,
                     "\\sect\\sectd\\sbknone \\column\\plain\\intbl\\sl0\\slmult0 "
                     "\\ql{\\f1\\fs20\\i{x}}\\par\n"});
  }
  {
    RtfRun r = makeRun(L"a");
    r.leftIndent = 0.03f; // 17 twips: not written
    cases.push_back({"small indent", r, "\\plain\\sl0\\slmult0 \\ql{\\f0\\fs18{a}}\n"});
    r.leftIndent = 0.04f; // 22.68 twips
    cases.push_back({"indent", r, "\\plain\\li22\\sl0\\slmult0 \\ql{\\f0\\fs18{a}}\n"});
    r.leftIndent = -2;
    cases.push_back({"negative indent", r, "\\plain\\sl0\\slmult0 \\ql{\\f0\\fs18{a}}\n"});
  }
  {
    RtfRun r = makeRun(L" ");
    cases.push_back({"single blank", r, "\\plain\\sl0\\slmult0 \\ql{\\f0\\fs18 }\n"});
    r.text = L"\\par "; // a document word, not a blank line
    cases.push_back({"word \\par", r, "\\plain\\sl0\\slmult0 \\ql{\\f0\\fs18{\\\\par }}\n"});
  }
  {
    RtfRun r = makeRun(L"here ");
    // The colour moves into the field's result, as \cf5 inside \fldrslt, instead of standing among
    // the run's font words.
    r.hyperlink = true;
    r.url = "https://example.com/a?b=1&c=2";
    r.colorIndex = 5;
    cases.push_back({"hyperlink", r,
                     "\\plain\\sl0\\slmult0 \\ql{\\f0\\fs18{\\field {\\*\\fldinst {HYPERLINK "
                     "\"https://example.com/a?b=1&c=2\" }}{\\fldrslt {\\cf5 here }}}}\n"});
  }
  {
    RtfRun r = makeRun(L"\x4E2D\x6587 ");
    r.fontIndex = 3;
    // Once this is set, the run names a font for each of \hich, \dbch and \loch instead of a lone
    // \f. The characters are 0x4E2D = 20013 and 0x6587 = 25991.
    r.eastAsianFontIndex = 3;
    r.halfPoints = 26;
    cases.push_back({"East Asian font", r,
                     "\\plain\\sl0\\slmult0 \\ql{\\hich\\af3\\dbch\\af3\\loch\\f3\\fs26"
                     "{\\u20013 ?\\u25991 ? }}\n"});
  }
  {
    // A right-to-left word of a right-to-left paragraph names its direction and its
    // associated font, size and styles.
    RtfRun r = makeRun(L"\x5D3\x5D5\x5D7 ");
    r.newParagraph = true;
    // The two flags are independent: this one gives \rtlpar for the paragraph, the next one \rtlch
    // with the associated words \af, \afs and \ab ahead of the plain \f, \fs and \b.
    r.rightToLeftParagraph = true;
    r.rightToLeft = true;
    r.fontIndex = 2;
    r.halfPoints = 28;
    r.bold = true;
    cases.push_back({"right to left", r,
                     "\\pard\\plain\\rtlpar\\sl0\\slmult0 \\ql{\\rtlch\\af2\\afs28\\ab\\f2\\fs28\\b"
                     "{\\u1491 ?\\u1493 ?\\u1495 ? }}\n"});
    r = makeRun(L"Acme ");
    r.rightToLeftParagraph = true;
    r.italic = true;
    cases.push_back({"left-to-right word of a right-to-left paragraph", r,
                     "\\plain\\rtlpar\\sl0\\slmult0 \\ql{\\f0\\fs18\\i{Acme }}\n"});
    r.rightToLeftParagraph = false;
    r.rightToLeft = true;
    cases.push_back({"right-to-left word of a left-to-right paragraph", r,
                     "\\plain\\sl0\\slmult0 \\ql{\\rtlch\\af0\\afs18\\ai\\f0\\fs18\\i{Acme }}\n"});
  }
  {
    // A raised or lowered run names its place after its font words, the hyperlink's too.
    RtfRun r = makeRun(L"2");
    r.halfPoints = 22;
    r.script = RtfScript::kRaised;
    cases.push_back({"raised", r, "\\plain\\sl0\\slmult0 \\ql{\\f0\\fs22\\super{2}}\n"});
    r.script = RtfScript::kLowered;
    r.colorIndex = 2;
    r.bold = true;
    cases.push_back({"lowered", r, "\\plain\\sl0\\slmult0 \\ql{\\f0\\fs22\\b\\sub\\cf2{2}}\n"});
    // Bold and colour 2 are still set from the case above: \b and \sub stay outside the field,
    // while \cf2 moves into its result.
    r.hyperlink = true;
    r.url = "https://example.com/";
    cases.push_back({"lowered hyperlink", r,
                     "\\plain\\sl0\\slmult0 \\ql{\\f0\\fs22\\b\\sub{\\field {\\*\\fldinst "
                     "{HYPERLINK \"https://example.com/\" }}{\\fldrslt {\\cf2 2}}}}\n"});
  }
  for (const Case &c : cases) {
    EXPECT_EQ(writeRun(c.run), c.expected) << c.name;
  }
}

TEST(RtfWriter, Escaping) {
  struct Case {
    // Holding 0x1F600 in one element needs a 32-bit wchar_t. Worked through: 0x1F600 - 0x10000 =
    // 0xF600, whose upper ten bits are 61 and lower ten 512, so the surrogates are 55296 + 61 =
    // 55357 and 56320 + 512 = 56832, written as -10179 and -8704.
    std::wstring text;
    bool blankLine;
    // Values past 0x10FFFF, among them -1 cast to wchar_t, are no characters and come out as
    // U+FFFD: 65533 - 65536 = -3.
    const char *expected;
  } cases[] = {
      {L"\\{}", false, "{\\\\\\{\\}}"},
      {L"\u00e9", false, "{\\u233 ?}"},
      {L"caf\u00e9!", false, "{caf\\u233 ?!}"},
      // \uN takes a signed 16-bit number: code units from 0x8000 on are written less 65536,
      // a character beyond U+FFFF as its two surrogates.
      {L"\u7fff", false, "{\\u32767 ?}"},
      {L"\u8000", false, "{\\u-32768 ?}"},
      {L"\uac00", false, "{\\u-21504 ?}"},
      {L"\uffff", false, "{\\u-1 ?}"},
      {std::wstring(1, static_cast<wchar_t>(0x1D400)), false, "{\\u-10187 ?\\u-9216 ?}"},
      {std::wstring(1, static_cast<wchar_t>(0x1F600)), false, "{\\u-10179 ?\\u-8704 ?}"},
      {std::wstring(1, static_cast<wchar_t>(0x10000)), false, "{\\u-10240 ?\\u-9216 ?}"},
      {std::wstring(1, static_cast<wchar_t>(0x10FFFF)), false, "{\\u-9217 ?\\u-8193 ?}"},
      {std::wstring(1, static_cast<wchar_t>(0x110000)), false, "{\\u-3 ?}"},
      {std::wstring(1, static_cast<wchar_t>(-1)), false, "{\\u-3 ?}"},
      {L"\x7f~", false, "{\x7f~}"},
      {L"", false, "{}"},
      {L" ", false, " "},
      {L"  ", false, "{  }"},
      {L"\\par ", true, "\\par"},
      {L"\\par ", false, "{\\\\par }"},
      {L"anything", true, "\\par"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(escapeRtfText(c.text, c.blankLine), c.expected);
  }
}

TEST(RtfWriter, Hyperlinks) {
  struct Case {
    std::wstring text;
    // Quotes, braces, backslashes and blanks are percent-encoded, since a quote would end the
    // address and a brace would upset the nesting of the field's groups. An existing % stays, so
    // %41 is not encoded a second time.
    std::string url;
    // Written even when it is 0, unlike in an ordinary run, which leaves out \cf0.
    int color;
    // A lone blank or a blank line makes no field at all; both come out just as escapeRtfText
    // gives them.
    bool blankLine;
    const char *expected;
  } cases[] = {
      {L"here ", "https://example.com/a?b=1&c=2", 5, false,
       "{\\field {\\*\\fldinst {HYPERLINK \"https://example.com/a?b=1&c=2\" }}"
       "{\\fldrslt {\\cf5 here }}}"},
      {L"x", "http://x.org/\"}}}{\\b INJECTED}{", 0, false,
       "{\\field {\\*\\fldinst {HYPERLINK "
       "\"http://x.org/%22%7D%7D%7D%7B%5Cb%20INJECTED%7D%7B\" }}{\\fldrslt {\\cf0 x}}}"},
      // Bytes outside 0x21..0x7E; "%" and the other printable bytes stay.
      {L"\u00e9{", "http://h/\xc3\xa9\t\x7f%41~!", 2, false,
       "{\\field {\\*\\fldinst {HYPERLINK \"http://h/%C3%A9%09%7F%41~!\" }}"
       "{\\fldrslt {\\cf2 \\u233 ?\\{}}}"},
      {L" ", "http://x/", 1, false, " "},
      {L"\\par ", "http://x/", 1, true, "\\par"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(writeHyperlink(c.text, c.url, c.color, c.blankLine), c.expected) << c.url;
  }
}

TEST(RtfWriter, Paragraphs) {
  RtfParagraph p;
  // An empty paragraph adds no text of its own, not even \par; what a paragraph writes is its
  // prefix followed by its runs.
  EXPECT_EQ(writeParagraph(p), "");
  p.setSectionBreak(1, 2, 0, 0, 0, 0);
  const std::string prefix =
      "\\sect\\sbkpage\\sectd\\pard\\plain\\pgwsxn567\\pghsxn1134\\margl0\\margr0\\margt0\\margb0";
  EXPECT_EQ(writeParagraph(p), prefix);
  p.addRun(L"a", 0, 0, false, false, 0, false, false);
  p.addBlankLine(-10 / 28.346, false);
  EXPECT_EQ(writeParagraph(p), prefix + "\\plain\\sl0\\slmult0 \\ql{\\f0\\fs18{a}}\n"
                                        "\\plain\\sl-200\\slmult0 \\ql{\\f0\\fs18\\par}\n");
}

TEST(RtfWriter, Pictures) {
  ScratchDir dir;
  ASSERT_TRUE(writeWholeFile(dir.file("p.png"), "\x89PNG"));
  ASSERT_TRUE(writeWholeFile(dir.file("empty.png"), ""));
  // The explicit length keeps the leading zero byte, which would otherwise end the literal; 0x0a
  // shows that a newline byte is read like any other.
  ASSERT_TRUE(writeWholeFile(dir.file("bytes"), std::string("\x00\xff\x0a\x10", 4)));
  EXPECT_EQ(readFileHex(dir.file("bytes")), "00ff0a10");
  EXPECT_EQ(readFileHex(dir.file("p.png")), "89504e47");
  // Failure and an empty file look the same to the caller, an empty string, and writePicture
  // leaves the picture out in either case.
  EXPECT_EQ(readFileHex(dir.file("missing.png")), "");
  EXPECT_EQ(readFileHex(""), "");
  EXPECT_EQ(readFileHex(dir.path()), ""); // a folder cannot be read

  RtfPicture picture;
  // Centimetres again, with the far corner taken from the sum: right (1 + 3) * 567 = 2268, bottom
  // (2 + 4) * 567 = 3402.
  picture.x = 1, picture.y = 2, picture.width = 3, picture.height = 4;
  picture.path = dir.file("p.png");
  EXPECT_EQ(writePicture(picture),
            "{\\shp{\\*\\shpinst\\shpleft567\\shptop1134\\shpright2268\\shpbottom3402\\shpfhdr0"
            "\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz0\\shpbxpage\\shpbypage\n"
            "{\\sp{\\sn fBehindDocument}{\\sv 1}}{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}"
            "{\\sv {\\pict\\pngblip \n89504e47\n}}}}}\n");
  // Missing, empty and unreadable pictures write nothing.
  for (std::string path : {dir.file("missing.png"), dir.file("empty.png"), dir.path(),
                           std::string()}) {
    picture.path = path;
    EXPECT_EQ(writePicture(picture), "") << path;
  }
}

TEST(RtfWriter, TextFrame) {
  RtfTextFrame frame;
  frame.x = 1, frame.y = 2, frame.width = 3, frame.height = 4;
  // The document accepts a frame with a null run, so the writer has to cope with one and leaves
  // out the whole shape.
  EXPECT_EQ(writeTextFrame(frame), "");
  frame.run = std::make_unique<RtfRun>(makeRun(L"w"));
  frame.run->colorIndex = 2;
  EXPECT_EQ(writeTextFrame(frame),
            "{\\shp{\\*\\shpinst\\shpleft567\\shptop1134\\shpright2268\\shpbottom3402\\shpfhdr0"
            "\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz0\\shpbxpage\\shpbypage\n"
            "{\\sp{\\sn fFlipH}{\\sv 0}}{\\sp{\\sn fFlipV}{\\sv 0}}{\\sp{\\sn fFilled}{\\sv 0}}"
            "{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn dxTextLeft}{\\sv 0}}{\\sp{\\sn dyTextTop}{\\sv 0}}"
            "{\\sp{\\sn dxTextRight}{\\sv 0}}{\\sp{\\sn dyTextBottom}{\\sv 0}}"
            "{\\sp{\\sn posrelh}{\\sv 1}}{\\sp{\\sn posrelv}{\\sv 1}}"
            "{\\sp{\\sn fBehindDocument}{\\sv 1}}{\\shptxt"
            "\\plain\\sl0\\slmult0 \\ql{\\f0\\fs18\\cf2{w}}\n}}}\n");
  // A text with characters beyond ASCII in a shape's text: every character as \uN under \uc0,
  // without fallbacks (AbiWord reads no \uN after another character there); a run of the body
  // keeps ASCII as it is and the fallbacks.
  frame.run->text = L"\u00e9t\u00e9 \u05E9" + std::wstring(1, static_cast<wchar_t>(0x1F600));
  EXPECT_NE(writeTextFrame(frame).find(
                "{\\uc0 \\u233 \\u116 \\u233 \\u32 \\u1513 \\u-10179 \\u-8704 }}\n}}}\n"),
            std::string::npos)
      << writeTextFrame(frame);
  EXPECT_NE(writeRun(*frame.run).find("{\\u233 ?t\\u233 ? \\u1513 ?\\u-10179 ?\\u-8704 ?}"),
            std::string::npos)
      << writeRun(*frame.run);
}

TEST(RtfWriter, TextBoxWithTable) {
  RtfTextBox box;
  // Box and cell sizes are twips already and are not scaled. The box is only enlarged when
  // written, by 100 on the right and 300 at the bottom: 5000 becomes 5100 and 3000 becomes 3300.
  box.left = 1000, box.top = 2000, box.right = 5000, box.bottom = 3000;
  box.addRow();
  RtfTableRow *row = box.lastRow();
  // The first flag gives \clvmgf, the start of a vertically merged stretch, the second \clvmrg,
  // its continuation.
  row->addCell(true, false, 2000, 3, 2000);
  row->lastCell()->addRun(L"A", 0, 0, false, false, 0, true, false);
  row->addCell(false, true, 4000.5f, 3, 1999.9f);

  const std::string border = "\\brdrs\\brdrw15 ";
  const std::string borders = "\\clbrdrl" + border + "\\clbrdrt" + border + "\\clbrdrr" +
                              border + "\\clbrdrb" + border;
  // The cell definitions all come before the contents, as RTF readers need the row's layout first.
  // Contents match definitions by position, so a cell without runs must still write its \cell.
  const std::string rowText = "\\pard\\plain \n\\trowd\\irow0\\irowband0"
                              "\\clvmgf\\clvertalt " +
                              borders +
                              "\\cltxlrtb\\clftsWidth3\\clwWidth2000\\cellx2000 \n"
                              "\\clvmrg\\clvertalt " +
                              borders +
                              "\\cltxlrtb\\clftsWidth3\\clwWidth1999\\cellx4000 \n"
                              "\\plain\\intbl\\sl0\\slmult0 \\ql{\\f0\\fs18{A}}\n\\cell\n"
                              "\\cell\n"
                              "\\row";
  EXPECT_EQ(writeTableRow(*row), rowText);
  EXPECT_EQ(writeCellContent(*row->cells[1]), "\\cell\n");

  const std::string start =
      "\n{\\shp{\\*\\shpinst\\shpleft1000\\shptop2000\\shpright5100\\shpbottom3300\n"
      "\\shpfhdr0\\shpbxpage\\shpbypage\n\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz3\n" +
      property("shapeType", "1") + property("lTxid", "31832") + property("fFilled", "0") +
      property("fLine", "0") + property("dxTextLeft", "0") + property("dyTextTop", "0") +
      property("dxTextRight", "0") + property("dyTextBottom", "0") +
      property("fBehindDocument", "1") +
      "{\\shptxt\\pard\\li5\\sl240\\slmult1\\sb34\\f0\\fs21\\b0\\expnd0\\expndtw1\\charscalex100";
  EXPECT_EQ(writeTextBox(box), start + rowText + "}}}\n");
  // A cell's text with characters beyond ASCII: all \uN in the box, as in the body elsewhere.
  row->cells[1]->addRun(L"\u00e9t\u00e9", 0, 0, false, false, 0, true, false);
  EXPECT_NE(writeTextBox(box).find("{\\f0\\fs18{\\uc0 \\u233 \\u116 \\u233 }}\n\\cell\n\\row}}}\n"),
            std::string::npos)
      << writeTextBox(box);
  EXPECT_NE(writeTableRow(*row).find("{\\f0\\fs18{\\u233 ?t\\u233 ?}}\n\\cell\n\\row"),
            std::string::npos)
      << writeTableRow(*row);
  // Back to an empty second cell, because the check after the next addRow uses rowText again.
  row->cells[1]->runs.clear();

  box.addRow();
  // Both rows are numbered \irow0; a row without cells is only its start and \row.
  EXPECT_EQ(writeTextBox(box), start + rowText + "\\pard\\plain \n\\trowd\\irow0\\irowband0\\row" +
                                   "}}}\n");
  // The enlargement saturates instead of overflowing.
  RtfTextBox huge;
  // 2147483600 + 100 and + 300 both pass the top of int, 2147483647, where they must stop.
  huge.right = 2147483600, huge.bottom = 2147483600;
  EXPECT_NE(writeTextBox(huge).find("\\shpright2147483647\\shpbottom2147483647\n"),
            std::string::npos);
}

TEST(RtfWriter, LineShapes) {
  struct Case {
    // Points times 20 give twips, cut towards zero: 0.07 gives 1.4 and then 1, -0.07 gives -1, and
    // 1e12 stops at the int limit.
    RtfShapeSegment segment;
    double width;
    int paintKind;
    const char *box;
    // In EMU, 12700 to the point: 0.5 gives 6350, and 0.0001 gives 1.27, written as 1.
    const char *lineWidth;
    // Red + green * 256 + blue * 65536, so 0, 128, 1 gives 32768 + 65536 = 98304.
    const char *lineColor;
  } cases[] = {
      {lineSegment(10, 20, 110, 20, 255, 0, 0), 0.5, 0,
       "\\shpleft200\\shptop400\\shpright2200\\shpbottom400", "6350", "255"},
      // The end left of and below the start stays where it is.
      {lineSegment(110, 20, 10, 30, 0, 128, 1), 2, 1,
       "\\shpleft2200\\shptop400\\shpright200\\shpbottom600", "25400", "98304"},
      {lineSegment(0.07, 0.07, -0.07, 1e12, 255, 255, 255), 0.0001, 0,
       "\\shpleft1\\shptop1\\shpright-1\\shpbottom2147483647", "1", "16777215"},
  };
  for (const Case &c : cases) {
    RtfShape shape;
    shape.paintKind = c.paintKind;
    shape.lineWidth = c.width;
    shape.segments.push_back(c.segment);
    std::string expected =
        std::string("{\\shp{\\*\\shpinst") + c.box +
        "\\shpfhdr0\\shpbxpage\\shpbypage\n\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz2\\shplid15300\n" +
        property("shapeType", "20") + property("fFlipH", "0") + property("fFlipV", "0") +
        property("shapePath", "4") + property("fFillOK", "0") + property("fLayoutInCell", "1") +
        property("lineWidth", c.lineWidth) + property("lineColor", c.lineColor) +
        property("lineDashing", "0") + property("posrelh", "1") + property("posrelv", "1") +
        property("fArrowheadsOK", "1") + property("fBehindDocument", "1") + "}}\n";
    EXPECT_EQ(writeShape(shape), expected) << c.box;
  }
}

TEST(RtfWriter, FreeformShapes) {
  // The second number counts the entries after it: nine for three open segments, ten once a closed
  // shape adds the entry 24577.
  const std::string open3 = "{\\sp{\\sn pSegmentInfo}{\\sv "
                            "2;9;16384;45824;1;45824;1;45824;1;45824;32768}}\n";
  // Points are relative to the top left corner of the box, in twips: (110, 70) with the corner
  // (10, 10) gives (2000, 1200). The number before them is their count.
  const std::string vertices3 = "{\\sp{\\sn pVerticies}{\\sv 8;4;(0,0);(2000,0);(2000,1200);"
                                "(0,1200)}}\n";
  // Expected text of a stroked freeform. It carries a fill with an opacity of 0, so only the line
  // shows; the line width is fixed at one point, 12700.
  auto stroked = [](const std::string &box, const std::string &geo, const std::string &vertices,
                    const std::string &info, const std::string &color) {
    return "{\\shp{\\*\\shpinst" + box +
           "\\shpfhdr0\\shpbxpage\\shpbypage\n\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz4\n" +
           property("shapeType", "0") + property("fFlipH", "0") + property("fFlipV", "0") + geo +
           property("posrelh", "1") + property("posrelv", "1") + property("shapePath", "4") +
           vertices + info + property("fFillOK", "1") + property("fFilled", "1") +
           property("fillColor", "0") + property("fillOpacity", "0") +
           property("lineWidth", "12700") + property("lineColor", color) +
           property("lineDashing", "0") + property("fArrowheadsOK", "1") +
           property("fLayoutInCell", "1") + property("fBehindDocument", "1") + "}}\n";
  };
  const std::string box3 = "\\shpleft200\\shptop200\\shpright2200\\shpbottom1400";
  const std::string geo3 = property("geoRight", "2000") + property("geoBottom", "1200");

  RtfShape open = polyline({{10, 10}, {110, 10}, {110, 70}, {10, 70}}, 0);
  EXPECT_EQ(buildSegmentInfo(open), open3);
  EXPECT_EQ(writeShape(open), stroked(box3, geo3, vertices3, open3, "16711680"));

  // Closed within 0.01 point in x and y; the line takes the last segment's colour.
  RtfShape closed = polyline({{10, 10}, {110, 10}, {110, 70}, {10.005, 10.005}}, 1);
  // Differs from the blue of the other segments, so a colour taken from the first one would show
  // up as 16711680 instead of 7.
  closed.segments.back().red = 7;
  closed.segments.back().blue = 0;
  const std::string closedInfo = "{\\sp{\\sn pSegmentInfo}{\\sv "
                                 "2;10;16384;45824;1;45824;1;45824;1;45824;24577;32768}}\n";
  EXPECT_EQ(buildSegmentInfo(closed), closedInfo);
  EXPECT_EQ(writeShape(closed),
            stroked(box3, geo3,
                    "{\\sp{\\sn pVerticies}{\\sv 8;4;(0,0);(2000,0);(2000,1200);(0,0)}}\n",
                    closedInfo, "7"));
  // An offset of 0.02 point is past the tolerance, so the closing entry is absent and the
  // information equals that of the open shape.
  RtfShape nearlyClosed = polyline({{10, 10}, {110, 10}, {110, 70}, {10.02, 10}}, 1);
  EXPECT_EQ(buildSegmentInfo(nearlyClosed), open3);

  // A later segment contributes only its end point.
  RtfShape jump = polyline({{0, 0}, {10, 0}}, 0);
  // Starts at (50, 50), away from the previous end. That start is left out of the vertices, yet it
  // still widens the box to 50 * 20 = 1000 twips both ways.
  jump.segments.push_back(lineSegment(50, 50, 20, 5, 0, 0, 255));
  std::string jumped = writeShape(jump);
  EXPECT_NE(jumped.find("{\\sv 8;3;(0,0);(200,0);(400,100)}}\n"), std::string::npos) << jumped;
  EXPECT_NE(jumped.find("\\shpleft0\\shptop0\\shpright1000\\shpbottom1000"), std::string::npos);

  // Filled: the shape's own colour fills it, no line.
  RtfShape filled = polyline({{10, 10}, {110, 10}, {110, 70}, {10, 70}}, 2);
  // The fill is 1 + 2 * 256 + 3 * 65536 = 197121; the segments' blue plays no part.
  filled.red = 1, filled.green = 2, filled.blue = 3;
  filled.lineWidth = 0.5;
  EXPECT_EQ(writeShape(filled),
            "{\\shp{\\*\\shpinst" + box3 +
                "\\shpfhdr0\\shpbxpage\\shpbypage\n\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz3\n" +
                property("shapeType", "0") + property("fFlipH", "0") + property("fFlipV", "0") +
                geo3 + property("posrelh", "1") + property("posrelv", "1") +
                property("shapePath", "4") + vertices3 + open3 + property("fFillOK", "1") +
                property("fFilled", "1") + property("fillColor", "197121") +
                property("lineWidth", "6350") + property("fLine", "0") +
                property("lineDashing", "0") + property("fArrowheadsOK", "1") +
                property("fLayoutInCell", "1") + property("fBehindDocument", "1") + "}}\n");
  // A filled shape of one segment is a freeform too.
  RtfShape filledOne = polyline({{0, 0}, {10, 10}}, 7);
  // A single stroked segment gets \shpz2, so \shpz3 shows that the fill decides before the segment
  // count does.
  EXPECT_NE(writeShape(filledOne).find("\\shpz3\n"), std::string::npos);

  // Without segments: no vertices and no segment information.
  RtfShape empty;
  // The paint kind is left at its default, which gives a stroke. With no last segment to ask, the
  // line colour comes from the shape itself, here red 255.
  empty.lineWidth = 1;
  empty.red = 255;
  EXPECT_EQ(buildSegmentInfo(empty), "");
  EXPECT_EQ(writeShape(empty),
            stroked("\\shpleft0\\shptop0\\shpright0\\shpbottom0",
                    property("geoRight", "0") + property("geoBottom", "0"), "", "", "255"));
}

// One segment that is not straight drops the entire shape, not just that segment: the first
// segment of curve is straight and still writes nothing. The paint kinds 8 and -1 are dropped
// likewise.
TEST(RtfWriter, ShapesThatWriteNothing) {
  RtfShape curve = polyline({{0, 0}, {10, 0}, {10, 10}}, 0);
  curve.segments[1].type = 1;
  RtfShape unset = polyline({{0, 0}, {10, 0}}, 0);
  unset.segments[0].type = -1;
  RtfShape kind8 = polyline({{0, 0}, {10, 0}}, 8);
  RtfShape kindMinus = polyline({{0, 0}, {10, 0}}, -1);
  for (const RtfShape *s : {&curve, &unset, &kind8, &kindMinus}) {
    EXPECT_EQ(writeShape(*s), "");
  }
}

TEST(RtfWriter, DocumentBodyInOrder) {
  ScratchDir dir;
  ASSERT_TRUE(writeWholeFile(dir.file("p.png"), "\x01\x02"));
  RtfDocument doc;
  doc.addParagraph();
  doc.lastParagraph()->addRun(L"one", 0, 0, false, false, 0, false, false);
  doc.addPicture(dir.file("p.png"), 0, 0, 1, 1);
  doc.addPicture(dir.file("missing.png"), 0, 0, 1, 1);
  doc.addShape();
  doc.lastShape()->paintKind = 0;
  doc.lastShape()->segments.push_back(lineSegment(0, 0, 1, 1, 0, 0, 0));
  doc.addParagraph();
  doc.lastParagraph()->addRun(L"two", 0, 0, false, false, 0, false, false);
  doc.addTextBox(0, 0, 100, 100);
  doc.addTextFrame(0, 0, 1, 1, std::make_unique<RtfRun>(makeRun(L"f")));
  // Items that name nothing write nothing.
  doc.body.push_back({9, kRtfParagraph});
  // Indexes count from 1, so 0 is as much out of range as the 9 above with two paragraphs; 6 is no
  // known kind.
  doc.body.push_back({0, kRtfPicture});
  doc.body.push_back({1, 6});

  std::string expected = writeRtfHeader(doc) + writeParagraph(*doc.paragraphs[0]) +
                         writePicture(*doc.pictures[0]) + writeShape(*doc.shapes[0]) +
                         writeParagraph(*doc.paragraphs[1]) + writeTextBox(*doc.textBoxes[0]) +
                         writeTextFrame(*doc.textFrames[0]) + "}";
  ASSERT_TRUE(writeRtfDocument(doc, dir.file("out.doc")));
  std::string text = readWholeFile(dir.file("out.doc"));
  EXPECT_EQ(text, expected);
  // Each marker occurs in one kind of item only: \shplid15300 in line shapes, lTxid in text boxes.
  size_t one = text.find("{one}"), pict = text.find("\\pngblip \n0102\n"),
         line = text.find("\\shplid15300"), two = text.find("{two}"),
         box = text.find("lTxid"), frame = text.find("{f}");
  // A marker that is not found gives npos, the largest size_t, which the chain catches for all but
  // the last; frame therefore needs its own check.
  EXPECT_TRUE(one < pict && pict < line && line < two && two < box && box < frame &&
              frame != std::string::npos);
  // Searching from pict + 3 starts past the first pngblip, which begins at pict + 1.
  EXPECT_EQ(text.find("pngblip", pict + 3), std::string::npos); // the missing picture
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.doc", "p.png"}));
}

TEST(RtfWriter, FailedWritesLeaveNoDocument) {
  ScratchDir dir;
  RtfDocument doc;
  // Missing folder: nothing is created.
  EXPECT_FALSE(writeRtfDocument(doc, dir.file("no/such/folder.doc")));
  EXPECT_FALSE(writeRtfDocument(doc, ""));
  // A folder in the way is kept, and the temporary file is gone.
  ASSERT_EQ(::mkdir(dir.file("taken").c_str(), 0755), 0);
  EXPECT_FALSE(writeRtfDocument(doc, dir.file("taken")));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken"});
  ::rmdir(dir.file("taken").c_str());

  // A write that fails part way (file size limit) leaves the old document untouched.
  const std::string target = dir.file("old.doc");
  ASSERT_TRUE(writeWholeFile(target, "old"));
  // The size limit holds for a whole process and, once the hard limit is lowered, cannot be raised
  // again without privilege, so the failing write runs in a child.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default SIGXFSZ ends the process when the limit is passed; ignored, the write returns an
    // error that the writer must notice and report.
    std::signal(SIGXFSZ, SIG_IGN);
    // 1000 bytes are fewer than the 1230 of even an empty document, so the write cannot succeed.
    struct rlimit limit = {1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    RtfDocument big;
    big.addParagraph();
    big.lastParagraph()->addRun(std::wstring(100000, L'x'), 0, 0, false, false, 0, false, false);
    // _exit ends the child at once, without the destructors and exit handlers that belong to the
    // parent. Success of the write is the wrong outcome here and gives 1.
    _exit(writeRtfDocument(big, target) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // After a death by signal WEXITSTATUS would have no meaning, so a normal exit is required first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as success";
  EXPECT_EQ(readWholeFile(target), "old");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.doc"});

  // A successful write replaces it.
  ASSERT_TRUE(writeRtfDocument(doc, target));
  EXPECT_EQ(readWholeFile(target).size(), 1230u);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.doc"});
}
