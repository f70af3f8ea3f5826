/*
 * Checks the writer that turns a KvPdf page model into the XML parts of a PowerPoint deck. Tests
 * build a small model in memory and either compare the string a single shape, table or part
 * function returns, or let writePptxSlides write into a scratch folder and read the slides,
 * relationships and media back; one test packs a whole deck with writePptx. Expected positions are
 * mostly literal EMU, 12700 to the point, so 612 points appear as 7772400. The folders that
 * writePptxSlides fills have to exist before the call, which is why tests first drop a "keep" file
 * into them.
 */
#include "writers/PptxWriter.h"

#include "base/ErrorReport.h"
#include "writers/support/OfficeTestSupport.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Declared outside the unnamed namespace on purpose: inside it, this would name a separate
// function with internal linkage, and the calls below would find no definition.
std::string readFile(const std::string &path);

namespace {

// The signature is real and the rest is filler, so these tests hold as long as the writer copies
// pictures by their leading bytes and does not decode them. The length is given by hand, 8
// signature bytes plus 12 of filler, and must follow any change to the literal; too large a count
// would read past its end.
const std::string kPng("\x89PNG\r\n\x1a\n-not-decoded", 20);
const std::string kJpeg("\xFF\xD8\xFF\xE0-not-decoded", 16);

// A plain function, since setErrorQuietCheck is handed its address. Several tests provoke failures
// on purpose, such as a missing picture or a missing template.
bool quietReports() {
  return true;
}

class PptxWriterTest : public ::testing::Test {
protected:
  void SetUp() override { setErrorQuietCheck(quietReports); }
  // The check is process-wide state, so it is cleared after each test and does not carry over into
  // other suites in the same binary.
  void TearDown() override { setErrorQuietCheck(nullptr); }
};

// The start tags of one element name, in order (attributes as written).
std::vector<std::string> startTags(const std::string &xml, const std::string &name) {
  std::vector<std::string> tags;
  const std::string open = "<" + name;
  // Searching resumes one character after the last hit, so nested and neighbouring tags are found
  // in document order.
  for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    // The character after the name tells a whole name from a prefix: looking for "a:tc" also hits
    // "<a:tcPr", where the next character is 'P', and that one is passed over. If the name ends
    // the string, indexing at size() yields a null character, which matches none of the three.
    const char next = xml[at + open.size()];
    if (next == ' ' || next == '>' || next == '/') {
      // The tag runs to the first '>', so an attribute value with a bare '>' would cut it short.
      // With no '>' at all, npos + 1 wraps to 0, the count becomes huge, and substr takes the rest
      // of the string.
      tags.push_back(xml.substr(at, xml.find('>', at) + 1 - at));
    }
  }
  return tags;
}

// Adds a 12 point Arial text whose box is derived from the baseline: 50 wide, from 10 above to 2
// below. With the defaults the box starts at (10, 90) and measures 50 x 12, which the page-fitting
// test later expects as 127000, 1143000, 635000 and 152400 EMU. The page's list stores the raw
// pointer that is also returned, so a test can go on changing the text after adding it.
KvPdfText *addText(KvPdfPage &page, const std::wstring &text, double baseline = 100,
                   double xMin = 10) {
  auto *t = new KvPdfText;
  t->wideText = text;
  t->baseline = baseline;
  t->xMin = xMin;
  t->xMax = xMin + 50;
  t->yMin = baseline - 10;
  t->yMax = baseline + 2;
  t->fontName = "Arial";
  t->fontSize = 12;
  page.texts.push_back(t);
  return t;
}

// The conversion drops the fraction, so floating-point rounding can show in the last digit. On
// paper 0.41 points are 5207 EMU, but multiplying by 9525, then 4, then dividing by 3 lands just
// below that and gives 5206, while 0.29 comes out at exactly 3683. Multiplying by 12700 in one
// step would give 5207 and break the case. Values beyond the int range stop at its limits, and NaN
// becomes 0.
TEST_F(PptxWriterTest, EmuConversionTruncatesAndSaturates) {
  const struct {
    double points;
    int emu;
  } cases[] = {{0.29, 3683},   {0.41, 5206},          {0.5, 6350},     {612, 7772400},
               {-0.29, -3683}, {1e12, INT_MAX},       {-1e12, INT_MIN}, {NAN, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(pptxEmu(c.points), c.emu) << c.points;
  }
  // A packed colour holds red in its lowest byte, while the XML wants red first: 0x00ABCDEF is
  // written as EFCDAB. The byte order matters for every expected colour below that starts from a
  // packed number.
  EXPECT_EQ(colorHex(0x0000FF), "FF0000");
  EXPECT_EQ(colorHex(0x00ABCDEF), "EFCDAB");
  EXPECT_EQ(rgbHex(1, 160, 255), "01A0FF");
}

TEST_F(PptxWriterTest, DeckPartsForThreePagesAndForNone) {
  KvPdf model;
  addPage(model, 612, 792);
  addPage(model, 842, 595);
  // The second page is wider but lower than the first, so taking the largest width and the largest
  // height would give 842 x 792, which differs from the expected 612 x 792.
  addPage(model, 612, 792);
  const std::string presentation = pptxPresentationXml(3, model);
  // The first page's size (612 x 792 points), not the largest width with the largest height.
  EXPECT_NE(presentation.find("<p:sldSz cx=\"7772400\" cy=\"10058400\"/>"), std::string::npos);
  // Slide ids count up from 256, the lowest value the format allows for them, and the relationship
  // ids carry their own "srId" prefix.
  EXPECT_NE(presentation.find("<p:sldIdLst><p:sldId id=\"256\" r:id=\"srId1\"/><p:sldId "
                              "id=\"257\" r:id=\"srId2\"/><p:sldId id=\"258\" r:id=\"srId3\"/>"
                              "</p:sldIdLst>"),
            std::string::npos);
  EXPECT_EQ(countOf(presentation, "<a:lvl"), 9);
  // The left margin grows by 457200 EMU a level from zero, so the ninth level stands at 8 x 457200
  // = 3657600.
  EXPECT_NE(presentation.find("<a:lvl9pPr marL=\"3657600\""), std::string::npos);

  const std::string rels = pptxPresentationRelsXml(3);
  // The opening quote is part of the search: without it "srId2" would match as well, and the check
  // for an unprefixed rId2 would fail.
  EXPECT_EQ(rels.find("\"rId2\""), std::string::npos);
  EXPECT_NE(rels.find("Id=\"srId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                      "2006/relationships/slide\" Target=\"slides/slide3.xml\""),
            std::string::npos);
  const std::string types = pptxContentTypesXml(3);
  EXPECT_NE(types.find("PartName=\"/ppt/slides/slide3.xml\""), std::string::npos);
  EXPECT_EQ(types.find("slide4.xml"), std::string::npos);
  EXPECT_EQ(countOf(types, "/ppt/slideLayouts/slideLayout"), 11);

  // Without pages there is no first page to take a size from, and the slide falls back to 914400
  // EMU, which is 72 points, both ways. The slide list is still written, but empty.
  KvPdf empty;
  const std::string none = pptxPresentationXml(0, empty);
  EXPECT_NE(none.find("<p:sldSz cx=\"914400\" cy=\"914400\"/>"), std::string::npos);
  EXPECT_NE(none.find("<p:sldIdLst></p:sldIdLst>"), std::string::npos);
  KvPdf huge;
  addPage(huge, 1e7, 10);
  // Both limits show in one page: 1e7 points wide is cut to 51206400 EMU, and 10 points high, or
  // 127000 EMU, is raised to 914400.
  EXPECT_NE(pptxPresentationXml(1, huge).find("<p:sldSz cx=\"51206400\" cy=\"914400\"/>"),
            std::string::npos);
}

TEST_F(PptxWriterTest, PicturesAreNumberedOverTheDeck) {
  ScratchDir scratch;
  writeTextFile(scratch.file("a.png"), kPng);
  writeTextFile(scratch.file("b.png"), kPng);
  writeTextFile(scratch.file("c.jpg"), kJpeg);
  // The name ends in .png but the content has no picture signature, so this entry shows that the
  // bytes decide and not the extension.
  writeTextFile(scratch.file("text.png"), "not a picture");
  KvPdf model;
  KvPdfPage *one = addPage(model, 612, 792);
  KvPdfPage *two = addPage(model, 612, 792);
  auto image = [&](KvPdfPage *page, const std::string &path, double width) {
    addImage(*page, path, 72, 100, width, 20);
  };
  image(one, scratch.file("a.png"), 10);
  image(one, scratch.file("zero.png"), 0);      // no size: skipped
  image(one, scratch.file("missing.png"), 10);  // missing: left out
  image(one, scratch.file("text.png"), 10);     // not a picture: left out
  image(one, scratch.file("b.png"), 10);
  image(two, scratch.file("c.jpg"), 10);
  const std::string slides = scratch.file("ppt/slides");
  // The media path ends in a slash and the slides path does not. File names are appended straight
  // to the first, here and in the calls to writePptxSlides.
  const std::string media = scratch.file("ppt/media/");
  writeTextFile(slides + "/_rels/keep", "");
  writeTextFile(media + "keep", "");
  std::string failure;
  ASSERT_TRUE(writePptxSlides(slides, media, model, &failure)) << failure;
  // Left-out pictures use up no number: a, b and c become 1, 2 and 3 although three entries
  // between a and b were dropped. Numbering carries on from the first slide to the second, so
  // media names stay unique in the one folder, and the .jpg source is stored as .jpeg.
  EXPECT_EQ(folderEntries(media), (std::vector<std::string>{"image1.png", "image2.png",
                                                            "image3.jpeg", "keep"}));
  EXPECT_EQ(readFile(media + "image3.jpeg"), kJpeg);
  const std::string rels1 = readFile(slides + "/_rels/slide1.xml.rels");
  const std::string rels2 = readFile(slides + "/_rels/slide2.xml.rels");
  EXPECT_NE(rels1.find("Id=\"imgId1\""), std::string::npos);
  EXPECT_NE(rels1.find("Id=\"imgId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                       "2006/relationships/image\" Target=\"../media/image2.png\""),
            std::string::npos);
  // The count proves that the three dropped pictures leave no relationship behind; one without a
  // media file would point at nothing.
  EXPECT_EQ(countOf(rels1, "imgId"), 2);
  EXPECT_NE(rels2.find("Id=\"imgId3\""), std::string::npos);
  EXPECT_NE(rels2.find("Target=\"../slideLayouts/slideLayout7.xml\""), std::string::npos);
  const std::string slide2 = readFile(slides + "/slide2.xml");
  // Two counters meet here: the shape id restarts on each slide, where 2 is the first id after the
  // root group, while the name uses the deck-wide picture number 3.
  EXPECT_NE(slide2.find("<p:cNvPr id=\"2\" name=\"Image 3\" descr=\"\"/>"), std::string::npos);
  EXPECT_NE(slide2.find("<a:blip r:embed=\"imgId3\"/>"), std::string::npos);
  // The picture at (72, 100) measuring 10 x 20 points, times 12700: 914400, 1270000, 127000 and
  // 254000.
  EXPECT_NE(slide2.find("<a:off x=\"914400\" y=\"1270000\"/><a:ext cx=\"127000\" cy=\"254000\"/>"),
            std::string::npos);
  EXPECT_EQ(countOf(readFile(slides + "/slide1.xml"), "<p:pic>"), 2);

  // Without the relationship folder nothing is written, and the step fails.
  ScratchDir bare;
  writeTextFile(bare.file("ppt/slides/keep"), "");
  // The slides folder exists but has no _rels inside. The next check makes sure that no slide file
  // was left behind by the failed call.
  EXPECT_FALSE(writePptxSlides(bare.file("ppt/slides"), bare.file("ppt/media/"), model, &failure));
  EXPECT_EQ(folderEntries(bare.file("ppt/slides")), std::vector<std::string>{"keep"});
}

TEST_F(PptxWriterTest, WebLinksBecomeRelationshipsAndOthersPlainRuns) {
  ScratchDir scratch;
  KvPdf model;
  KvPdfPage *page = addPage(model, 612, 792);
  // Kind 3 is the one that yields link targets in this test; the kind 0 entry with no address
  // yields none.
  auto link = [&](int kind, const std::string &uri) {
    KvPdfLink l;
    l.actionKind = kind;
    l.uri = uri;
    page->links.push_back(l);
  };
  link(3, "http://x.org/a?b=1&c=2");
  link(0, "");
  link(3, "javascript:alert(1)");
  // A repeat of the first address. It shares that relationship instead of getting its own, so the
  // mailto link that follows becomes link1 and there is no link2.
  link(3, "http://x.org/a?b=1&c=2");
  link(3, "mailto:me@x.org");
  KvPdfText *text = addText(*page, L"see here or there");
  text->hasLinks = true;
  // Runs refer to targets by address and not by position in the page's list. "here" finds link0
  // through its address; "there" has an address that was not accepted, so it keeps its text but
  // gets no hlinkClick.
  text->linkRuns = {{false, L"see ", ""},
                    {true, L"here", "http://x.org/a?b=1&c=2"},
                    {false, L" or ", ""},
                    {true, L"there", "javascript:alert(1)"}};
  std::string failure;
  writeTextFile(scratch.file("slides/_rels/keep"), "");
  // No media folder was made here. The page has no picture, and the call still has to succeed.
  ASSERT_TRUE(writePptxSlides(scratch.file("slides"), scratch.file("media/"), model, &failure));
  const std::string rels = readFile(scratch.file("slides/_rels/slide1.xml.rels"));
  // The address is escaped for the attribute, so '&' appears as "&amp;" in the relationship
  // although the model holds the bare character.
  EXPECT_NE(rels.find("<Relationship Id=\"link0\" Type=\"http://schemas.openxmlformats.org/"
                      "officeDocument/2006/relationships/hyperlink\" "
                      "Target=\"http://x.org/a?b=1&amp;c=2\" TargetMode=\"External\"/>"),
            std::string::npos);
  EXPECT_NE(rels.find("Id=\"link1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/hyperlink\" Target=\"mailto:me@x.org\""),
            std::string::npos);
  EXPECT_EQ(rels.find("link2"), std::string::npos);
  EXPECT_EQ(rels.find("javascript"), std::string::npos);
  const std::string slide = readFile(scratch.file("slides/slide1.xml"));
  EXPECT_EQ(countOf(slide, "<a:r>"), 4);
  EXPECT_EQ(countOf(slide, "<a:hlinkClick r:id=\"link0\"/></a:rPr><a:t>here</a:t>"), 1);
  EXPECT_EQ(countOf(slide, "hlinkClick"), 1);

  KvPdfPage other;
  KvPdfLink percent;
  percent.actionKind = 3;
  percent.uri = "https://x.org/caf\xC3\xA9 \"q\"";
  other.links.push_back(percent);
  // The target list gives the address back byte for byte, with its non-ASCII letters, space and
  // quotes. Runs are matched by address, so a change made at this stage would part them from their
  // target.
  EXPECT_EQ(pptxLinkTargets(other), std::vector<std::string>{percent.uri});
}

TEST_F(PptxWriterTest, RunPropertiesAndSymbolFonts) {
  KvPdfPage page;
  KvPdfText symbol;
  symbol.wideText = L"\x2022 Item";
  symbol.fontName = "Symbol";
  symbol.fontSize = 9;
  KvPdfSubText bullet, word;
  bullet.fontName = "Symbol";
  word.fontName = "Arial";
  word.fontSize = 10.7;
  word.color = 0x0000FF;
  // The first word has the line's Symbol font and the second has its own font, size and colour.
  // The run takes its properties from the second one, so that the readable text is not set in a
  // symbol font.
  symbol.words = {bullet, word};
  const std::string box = makeTextBoxShape(symbol, 1, {}, 2);
  // Sizes are in hundredths of a point. The word's 10.7 loses its fraction and is written as 1000,
  // and its packed colour 0x0000FF comes out as red.
  EXPECT_NE(box.find("sz=\"1000\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
                     "<a:latin typeface=\"Arial\"/>"),
            std::string::npos)
      << box;
  EXPECT_EQ(symbol.fontName, "Symbol"); // the model is not changed

  KvPdfText lone = symbol;
  // With the Arial word gone there is no other font to borrow, and the typeface is written empty
  // instead of naming Symbol. The size of 0 is raised to the smallest one allowed, 100.
  lone.words.resize(1);
  lone.fontSize = 0; // a size below the schema's range
  const std::string loneBox = makeTextBoxShape(lone, 2, {}, 3);
  EXPECT_NE(loneBox.find("sz=\"100\""), std::string::npos);
  EXPECT_NE(loneBox.find("<a:latin typeface=\"\"/>"), std::string::npos);

  KvPdfText styled;
  styled.wideText = L"x";
  styled.fontName = "Times \"New\"";
  styled.fontSize = 12;
  styled.bold = styled.italic = true;
  styled.xMin = 10;
  styled.xMax = 5; // a negative width gives an empty extent
  const std::string styledBox = makeTextBoxShape(styled, 7, {}, 9);
  // The second argument gives the number in the name and the last one the shape id; the two differ
  // here so that a swap would show.
  EXPECT_NE(styledBox.find("<p:cNvPr id=\"9\" name=\"TextBox 7\"/>"), std::string::npos);
  EXPECT_NE(styledBox.find("<a:rPr lang=\"en-US\" altLang=\"zh-CN\" dirty=\"0\" smtClean=\"0\" "
                           "sz=\"1200\" b=\"1\" i=\"1\">"),
            std::string::npos);
  EXPECT_NE(styledBox.find("<a:endParaRPr lang=\"en-US\" altLang=\"zh-CN\" dirty=\"0\" "
                           "smtClean=\"0\" sz=\"1200\" b=\"1\" i=\"1\">"),
            std::string::npos);
  EXPECT_NE(styledBox.find("typeface=\"Times &quot;New&quot;\""), std::string::npos);
  EXPECT_NE(styledBox.find("<a:ext cx=\"0\" cy=\"0\"/>"), std::string::npos);
  const std::vector<KvPdfText *> cell = {&styled};
  EXPECT_NE(makeTableCellText(cell, {}).find("sz=\"1200\" b=\"1\" i=\"1\""), std::string::npos);
  // Far over the upper limit: the size stops at 400000, which is 4000 points.
  styled.fontSize = 1000000;
  EXPECT_NE(makeTextBoxShape(styled, 1, {}, 2).find("sz=\"400000\""), std::string::npos);
}

// A line at an angle: its own box, upright about its middle, turned clockwise in 60000ths of a
// degree; a quarter turn's from the box it covers on the page.
TEST_F(PptxWriterTest, TextBoxesOfLinesAtAnAngleAreTurned) {
  struct Case {
    const char *what;
    double xMin, yMin, xMax, yMax, angle;
    const char *xfrm;
  } cases[] = {
      {"upright", 100, 95, 200, 105, 0,
       "<a:xfrm><a:off x=\"1270000\" y=\"1206500\"/><a:ext cx=\"1270000\" cy=\"127000\"/>"},
      {"30 degrees", 100, 95, 200, 105, 30,
       "<a:xfrm rot=\"19800000\"><a:off x=\"1270000\" y=\"1206500\"/>"
       "<a:ext cx=\"1270000\" cy=\"127000\"/>"},
      {"-60 degrees", 100, 95, 200, 105, -60,
       "<a:xfrm rot=\"3600000\"><a:off x=\"1270000\" y=\"1206500\"/>"
       "<a:ext cx=\"1270000\" cy=\"127000\"/>"},
      // 10 wide and 80 high on the page: 80 long and 10 high upright about (105, 60).
      {"a quarter turn up the page", 100, 20, 110, 100, 90,
       "<a:xfrm rot=\"16200000\"><a:off x=\"825500\" y=\"698500\"/>"
       "<a:ext cx=\"1016000\" cy=\"127000\"/>"},
      {"upside down", 100, 95, 200, 105, 180,
       "<a:xfrm rot=\"10800000\"><a:off x=\"1270000\" y=\"1206500\"/>"
       "<a:ext cx=\"1270000\" cy=\"127000\"/>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    KvPdfText text;
    text.wideText = L"turned";
    text.fontName = "Arial";
    text.fontSize = 10;
    text.xMin = c.xMin;
    text.yMin = c.yMin;
    text.xMax = c.xMax;
    text.yMax = c.yMax;
    text.angle = c.angle;
    const std::string box = makeTextBoxShape(text, 1, {}, 2);
    EXPECT_NE(box.find(c.xfrm), std::string::npos) << box;
  }
}

TEST_F(PptxWriterTest, XmlIllegalCharactersAreDropped) {
  KvPdfText text;
  // The characters are joined as separate casts because an escape in a literal would run on: \x1
  // followed by B reads as the single character 1B. The four to be dropped are a control
  // character, a noncharacter, a lone surrogate and a value past the end of Unicode. The last
  // needs a 32-bit wchar_t, as a 16-bit one would turn it into zero.
  text.wideText = std::wstring(L"A") + wchar_t(1) + L"B" + wchar_t(0xFFFE) + L"C<&" +
                  wchar_t(0xD800) + wchar_t(0x110000);
  const std::string box = makeTextBoxShape(text, 1, {}, 2);
  EXPECT_NE(box.find("<a:t>ABC&lt;&amp;</a:t>"), std::string::npos) << box;
}

TEST_F(PptxWriterTest, LineShapes) {
  KvPdfPathShape shape;
  KvPdfPathSegment a, b;
  a.type = b.type = kSegmentLine;
  a.x1 = 10;
  b.x0 = 10;
  b.x1 = 10;
  b.y1 = 5;
  // The second segment begins where the first ends, at (10, 0), so the expected path has one
  // moveTo followed by two lnTo and no second start.
  shape.segments = {a, b};
  shape.lineWidth = 1.5;
  shape.red = 255;
  shape.green = 0;
  shape.blue = 16;
  const std::string sp = makeFreeformShape(shape, 4);
  EXPECT_NE(sp.find("<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"127000\" cy=\"63500\"/>"),
            std::string::npos);
  EXPECT_NE(sp.find("<a:path w=\"127000\" h=\"63500\"><a:moveTo><a:pt x=\"0\" y=\"0\"/>"
                    "</a:moveTo><a:lnTo><a:pt x=\"127000\" y=\"0\"/></a:lnTo><a:lnTo><a:pt "
                    "x=\"127000\" y=\"63500\"/></a:lnTo></a:path>"),
            std::string::npos);
  // Line widths use a factor of their own, 13229 a point and not 12700: 1.5 x 13229 = 19843.5, cut
  // to 19843.
  EXPECT_NE(sp.find("<a:ln w=\"19843\"><a:solidFill><a:srgbClr val=\"FF0010\"><a:alpha "
                    "val=\"100000\"/>"),
            std::string::npos);
  EXPECT_NE(sp.find("<p:cNvPr id=\"4\" name=\"Freeform 3\"/>"), std::string::npos);

  // Every segment counts for every bound.
  KvPdfPathShape wide;
  KvPdfPathSegment c, d;
  c.type = d.type = kSegmentLine;
  c.x0 = 10;
  c.x1 = 20;
  d.y0 = d.y1 = 5;
  d.x1 = 5;
  // The leftmost point belongs to the second segment and the rightmost to the first, so a bound
  // taken from one segment or one end alone would be wrong. Starting the results at -1 shows that
  // they are set outright: a minimum merged with the old value would stay at -1.
  wide.segments = {c, d};
  double minX = -1, minY = -1, maxX = -1, maxY = -1;
  pathBounds(wide, &minX, &minY, &maxX, &maxY);
  EXPECT_EQ(std::vector<double>({minX, minY, maxX, maxY}), std::vector<double>({0, 0, 20, 5}));
  wide.lineWidth = 1e9;
  // An absurd width is held at 20116800, the largest line width the format accepts.
  EXPECT_NE(makeFreeformShape(wide, 2).find("<a:ln w=\"20116800\">"), std::string::npos);
}

// Rows and columns count from 1. Each column is 50 points wide and edges follow from the column
// number, so a cell in column 3 runs from 100 to 150. One column is therefore 635000 EMU and the
// height of 20 points is 254000. No vertical position is set.
KvPdfTableCell cell(int row, int column, int columnSpan = 1, int rowSpan = 1) {
  KvPdfTableCell c;
  c.row = row;
  c.column = column;
  c.columnSpan = columnSpan;
  c.rowSpan = rowSpan;
  c.x0 = (column - 1) * 50;
  c.x1 = c.x0 + 50 * columnSpan;
  c.width = 50 * columnSpan;
  c.height = 20;
  return c;
}

TEST_F(PptxWriterTest, TableSpansMergesAndGrid) {
  KvPdfTable table;
  table.width = 150;
  table.height = 40;
  KvPdfTableCell first = cell(1, 1, 2, 2);
  first.mergeFirst = true;
  KvPdfTableCell below = cell(2, 1, 2, 1);
  below.mergeContinue = true;
  KvPdfTableCell filled = cell(1, 3);
  filled.hasFill = true;
  filled.fillColor = 0x00FF00;
  table.cells = {first, filled, below, cell(2, 3)};
  // Deliberately at odds with the cells, which reach column 3. Three grid columns are expected, so
  // the grid follows the cells and not this count.
  table.columnCount = 2;
  const std::string frame = makeTableFrame(table, {}, 5);
  EXPECT_EQ(startTags(frame, "a:gridCol"),
            (std::vector<std::string>{"<a:gridCol w=\"635000\"/>", "<a:gridCol w=\"635000\"/>",
                                      "<a:gridCol w=\"635000\"/>"}));
  // Each row needs one a:tc for each grid column, even where a span covers the slot. The 2 x 2
  // cell therefore fills four slots: its origin with both spans, a horizontal continuation on its
  // right, a vertical one below, and the slot at the diagonal with both merge marks. Leaving any
  // of them out would shift the cells that follow in that row.
  EXPECT_EQ(startTags(frame, "a:tc"),
            (std::vector<std::string>{"<a:tc rowSpan=\"2\" gridSpan=\"2\">",
                                      "<a:tc hMerge=\"1\" rowSpan=\"2\">", "<a:tc>",
                                      "<a:tc gridSpan=\"2\" vMerge=\"1\">",
                                      "<a:tc hMerge=\"1\" vMerge=\"1\">", "<a:tc>"}));
  EXPECT_EQ(countOf(frame, "<a:tr h=\"254000\">"), 2);
  EXPECT_NE(frame.find("<a:srgbClr val=\"00FF00\"/></a:solidFill></a:tcPr>"), std::string::npos);
  // Cells the page does not fill let what lies under the table show.
  EXPECT_EQ(countOf(frame, "<a:noFill/></a:tcPr>"), 2);
  EXPECT_EQ(countOf(frame, "ffffff"), 0);
  EXPECT_NE(frame.find("<p:cNvPr id=\"5\" name=\"Table 4\"/>"), std::string::npos);
  EXPECT_NE(frame.find("<a:tableStyleId>{616DA210-FB5B-4158-B5E0-FEB733F419BA}</a:tableStyleId>"),
            std::string::npos);

  // A plain horizontal span, and a row with a gap filled by an empty cell.
  KvPdfTable spans;
  spans.width = 150;
  // Row 2 has cells in columns 1 and 3 and nothing in column 2. A plain empty cell takes the gap,
  // so that both rows come to three.
  spans.cells = {cell(1, 1, 2), cell(1, 3), cell(2, 1), cell(2, 3)};
  const std::string spanFrame = makeTableFrame(spans, {}, 2);
  EXPECT_EQ(startTags(spanFrame, "a:tc"),
            (std::vector<std::string>{"<a:tc gridSpan=\"2\">", "<a:tc hMerge=\"1\">", "<a:tc>",
                                      "<a:tc>", "<a:tc>", "<a:tc>"}));
}

TEST_F(PptxWriterTest, ColumnsWithOnlySpannedCellsGetWidths) {
  // Column 2 holds only spanned cells: its width comes from the cell edges; columns 4 and 5
  // have neither, and share what is left of the table's width.
  KvPdfTable table;
  table.width = 300;
  // Cells in a single column give columns 1 and 3 their 50 points. Column 2 lies between the edges
  // at 50 and 100, which makes 50 more. What remains of the table is 300 - 150 = 150 points, so
  // columns 4 and 5 get 75 each, or 952500 EMU, although the cell over them is 100 wide.
  table.cells = {cell(1, 1), cell(1, 2, 2), cell(1, 4, 2), cell(2, 1, 2), cell(2, 3), cell(2, 4, 2)};
  const std::string frame = makeTableFrame(table, {}, 2);
  EXPECT_EQ(startTags(frame, "a:gridCol"),
            (std::vector<std::string>{"<a:gridCol w=\"635000\"/>", "<a:gridCol w=\"635000\"/>",
                                      "<a:gridCol w=\"635000\"/>", "<a:gridCol w=\"952500\"/>",
                                      "<a:gridCol w=\"952500\"/>"}));
  // Cuts from the last row's start tag to the end, so the tags of the first row are not counted.
  const std::string rowTwo = frame.substr(frame.rfind("<a:tr "));
  EXPECT_EQ(startTags(rowTwo, "a:tc").size(), 5u);
}

TEST_F(PptxWriterTest, CellParagraphsFollowBaselines) {
  KvPdfPage page;
  KvPdfText *c = addText(page, L"C", 105.6, 10);
  KvPdfText *b = addText(page, L"B", 102.5, 30);
  KvPdfText *a = addText(page, L"A", 100.0, 10);
  KvPdfText *twin = addText(page, L"twin", 100.4, 10); // equivalent to A: dropped
  // The texts are handed over out of order and come out sorted by baseline. The twin is 0.4 points
  // from A at the same left edge and is dropped although its words differ, so position decides
  // what counts as a duplicate.
  const std::string paragraphs = makeTableCellText({c, b, a, twin}, {});
  std::string order;
  for (std::size_t at = paragraphs.find("<a:t>"); at != std::string::npos;
       at = paragraphs.find("<a:t>", at + 1)) {
    // The number 5 is the length of "<a:t>"; the text runs from there to the next '<'. The bars
    // keep neighbouring texts apart in the comparison.
    order += paragraphs.substr(at + 5, paragraphs.find('<', at + 5) - at - 5) + "|";
  }
  EXPECT_EQ(order, "A|B|C|");
  // Three texts make two paragraphs, since a small step in the baseline, such as the 2.5 points
  // from A to B, does not end the line.
  EXPECT_EQ(countOf(paragraphs, "<a:p>"), 2);
  EXPECT_EQ(countOf(paragraphs, "<a:endParaRPr"), 2);
  // A cell without text still gets one paragraph, because the format requires at least one in a
  // text body.
  EXPECT_EQ(makeTableCellText({}, {}),
            "<a:p><a:endParaRPr lang=\"en-US\" dirty=\"0\" altLang=\"zh-CN\"/></a:p>");
}

// A right-to-left line is a right-to-left paragraph, in a text box and in a table cell.
TEST_F(PptxWriterTest, RightToLeftParagraphs) {
  KvPdfPage page;
  KvPdfText *rtl = addText(page, L"\x202B\x5D3\x5D5\x5D7\x202C", 100, 10);
  rtl->rightToLeft = true;
  KvPdfText *ltr = addText(page, L"3.50", 130, 10);
  const std::string box = makeTextBoxShape(*rtl, 1, {}, 2);
  EXPECT_NE(box.find("<a:lstStyle/><a:p><a:pPr rtl=\"1\"/><a:r>"), std::string::npos) << box;
  EXPECT_EQ(makeTextBoxShape(*ltr, 1, {}, 2).find("rtl=\"1\""), std::string::npos);
  // The lower line is passed first, yet the result has to begin with the right-to-left one at
  // baseline 100. That shows the mark follows its own line through the sorting.
  const std::string cell = makeTableCellText({ltr, rtl}, {});
  EXPECT_EQ(cell.find("<a:p><a:pPr rtl=\"1\"/><a:r>"), 0u) << cell;
  EXPECT_EQ(countOf(cell, "rtl=\"1\""), 1);
  EXPECT_NE(cell.find("</a:p><a:p><a:r>"), std::string::npos) << cell;
}

TEST_F(PptxWriterTest, ElementIdsAndDrawingOrderPerSlide) {
  ScratchDir scratch;
  writeTextFile(scratch.file("a.png"), kPng);
  KvPdf model;
  // Two pages with the same content, so anything that differs between the slides comes from
  // counters that run over the deck.
  for (int p = 0; p < 2; ++p) {
    KvPdfPage *page = addPage(model, 612, 792);
    addImage(*page, scratch.file("a.png"), 0, 0, 10, 10);
    KvPdfPathShape shape;
    KvPdfPathSegment s;
    s.type = kSegmentLine;
    s.x1 = 5;
    shape.segments.push_back(s);
    page->shapes.push_back(shape);
    KvPdfTable table;
    table.cells.push_back(cell(1, 1));
    page->tables.push_back(table);
    page->tables.push_back(KvPdfTable()); // no cells: no frame
    addText(*page, L"one");
    addText(*page, L"two", 120);
  }
  writeTextFile(scratch.file("slides/_rels/keep"), "");
  writeTextFile(scratch.file("media/keep"), "");
  std::string failure;
  ASSERT_TRUE(writePptxSlides(scratch.file("slides"), scratch.file("media/"), model, &failure)) << failure;
  for (const char *name : {"slide1.xml", "slide2.xml"}) {
    const std::string slide = readFile(scratch.file("slides/") + name);
    // Ids restart at 1 on each slide, with the root group first, and then go up in drawing order:
    // picture, line shape, table, text boxes. The table without cells takes no id, or the first
    // text box would be 6. The picture number alone carries on into the second slide, even though
    // both pages use the same file.
    EXPECT_EQ(startTags(slide, "p:cNvPr"),
              (std::vector<std::string>{
                  "<p:cNvPr id=\"1\" name=\"\"/>", "<p:cNvPr id=\"2\" name=\"Image " +
                  std::string(name[5] == '1' ? "1" : "2") + "\" descr=\"\"/>",
                  "<p:cNvPr id=\"3\" name=\"Freeform 3\"/>", "<p:cNvPr id=\"4\" name=\"Table 4\"/>",
                  "<p:cNvPr id=\"5\" name=\"TextBox 1\"/>", "<p:cNvPr id=\"6\" name=\"TextBox 2\"/>"}))
        << name;
    // The XML declaration with its line break is 56 characters long, and the slide has to start
    // with exactly that.
    EXPECT_EQ(slide.compare(0, 56, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"),
              0);
  }
}

// Pictures, line shapes and tables in the order the page paints them: a table where its first
// ruling is painted, with the pictures of its own fills under it; pictures painted later (a logo
// in a cell) over it. The rendered page of a busy page goes under everything; things whose order
// is not known keep their old place at the end.
TEST_F(PptxWriterTest, SlidesDrawInThePagesPaintOrder) {
  using Item = PptxSlideItem;
  // The path names no real file, which is enough here: these checks compute an order and write
  // nothing.
  auto picture = [](KvPdfPage &page, int sequence, double x, double y, double w, double h) {
    KvPdfImage *image = addImage(page, "p.png", x, y, w, h);
    image->sequence = sequence;
    return image;
  };
  KvPdfPage page;
  picture(page, 1, 0, 0, 612, 792);    // 0: under everything
  picture(page, 3, 100, 100, 100, 50); // 1: the fill of a cell
  picture(page, 6, 110, 110, 40, 30);  // 2: a logo painted over the table
  picture(page, 4, 200, 100, 100, 50); // 3: the fill of another cell
  picture(page, 9, 400, 400, 50, 50);  // 4: painted last
  picture(page, 5, 400, 300, 50, 50);  // 5: a ruling's order, away from the table
  // The index in the list and the paint order differ on purpose: shape 2 has the lowest known
  // order, 2, and shape 1 has -1, meaning unknown, which sends it to the end.
  for (int sequence : {7, -1, 2}) {
    KvPdfPathShape shape;
    shape.sequence = sequence;
    page.shapes.push_back(shape);
  }
  KvPdfTable table;
  table.x = 100;
  table.y = 100;
  table.width = 200;
  table.height = 100;
  table.cells.push_back(cell(1, 1));
  // Orders 3 and 4 belong to pictures inside the table, its fills, so they do not place it. Order
  // 5 is also that of a picture, but one at (400, 300), outside the table, so 5 counts as the
  // first ruling and the table goes there. Picture 5 has the same order and follows the table; the
  // logo at 6 ends up above it.
  table.paintSequences = {3, 4, 5, 8};
  page.tables.push_back(table);
  page.tables.push_back(KvPdfTable()); // no cells: not drawn
  // It has a cell, so it is drawn, but no paint orders, so it comes last. Its index stays 2
  // because the skipped table before it still counts in the page's list.
  KvPdfTable unknown;
  unknown.cells.push_back(cell(1, 1));
  page.tables.push_back(unknown);
  EXPECT_EQ(pptxPaintOrder(page), (std::vector<Item>{{Item::kPicture, 0},
                                                     {Item::kShape, 2},
                                                     {Item::kPicture, 1},
                                                     {Item::kPicture, 3},
                                                     {Item::kTable, 0},
                                                     {Item::kPicture, 5},
                                                     {Item::kPicture, 2},
                                                     {Item::kShape, 0},
                                                     {Item::kPicture, 4},
                                                     {Item::kShape, 1},
                                                     {Item::kTable, 2}}));

  KvPdfPage busy;
  picture(busy, 1, 10, 10, 20, 20);
  // Its order of 5 would put it above the table at 2 and the picture at 1; the wholePage mark
  // overrides that and moves it to the bottom.
  picture(busy, 5, 0, 0, 612, 792)->wholePage = true;
  KvPdfTable early = table;
  early.paintSequences = {2};
  busy.tables.push_back(early);
  EXPECT_EQ(pptxPaintOrder(busy),
            (std::vector<Item>{{Item::kPicture, 1}, {Item::kPicture, 0}, {Item::kTable, 0}}));
}

// The deck takes the first page's size; a page of another size is scaled by one factor to fit
// the slide and centred on it, font sizes and line widths with it.
TEST_F(PptxWriterTest, OtherPagesAreFittedToTheFirstPage) {
  const struct {
    double pageWidth, pageHeight, slideWidth, slideHeight;
    double scale, dx, dy;
  } cases[] = {
      {612, 792, 612, 792, 1, 0, 0},
      {612.00001, 792, 612, 792, 1, 0, 0}, // the same to a whole EMU
      {792, 612, 595.28, 841.89, 595.28 / 792, 0, (841.89 - 612 * 595.28 / 792) / 2},
      {306, 396, 612, 792, 2, 0, 0},
      {100, 396, 612, 792, 2, (612 - 200) / 2.0, 0},
      {0, 792, 612, 792, 1, 0, 0},
      {NAN, 792, 612, 792, 1, 0, 0},
  };
  for (const auto &c : cases) {
    const SlideFit fit = pptxSlideFit(c.pageWidth, c.pageHeight, c.slideWidth, c.slideHeight);
    EXPECT_DOUBLE_EQ(fit.scale, c.scale) << c.pageWidth << " x " << c.pageHeight;
    EXPECT_NEAR(fit.dx, c.dx, 1e-9) << c.pageWidth << " x " << c.pageHeight;
    EXPECT_NEAR(fit.dy, c.dy, 1e-9) << c.pageWidth << " x " << c.pageHeight;
  }

  ScratchDir scratch;
  writeTextFile(scratch.file("a.png"), kPng);
  KvPdf model;
  addPage(model, 612, 792);
  KvPdfPage *wide = addPage(model, 792, 612);
  addImage(*wide, scratch.file("a.png"), 0, 0, 792, 612);
  KvPdfPathShape line;
  KvPdfPathSegment segment;
  segment.type = kSegmentLine;
  segment.x0 = 0;
  segment.y0 = 306;
  segment.x1 = 792;
  segment.y1 = 306;
  line.segments.push_back(segment);
  line.lineWidth = 2;
  wide->shapes.push_back(line);
  addText(*wide, L"wide", 100, 10); // 12 point
  writeTextFile(scratch.file("slides/_rels/keep"), "");
  writeTextFile(scratch.file("media/keep"), "");
  std::string failure;
  ASSERT_TRUE(writePptxSlides(scratch.file("slides"), scratch.file("media/"), model, &failure))
      << failure;
  // The factor is about 0.773, so the 612 point height shrinks to about 473 and dy is about 159.5
  // points.
  const double s = 612.0 / 792, dy = (792 - 612 * s) / 2;
  auto emu = [](double points) {
    // Multiplies and divides in these separate steps and then truncates, because the last digit
    // depends on it, as the case of 0.41 points in the conversion test shows. Folding the
    // constants into 12700 could put the expected strings off by one.
    return std::to_string(static_cast<long long>(points * 9525.0 * 4.0 / 3.0));
  };
  const std::string slide = readFile(scratch.file("slides/slide2.xml"));
  EXPECT_NE(slide.find("<a:off x=\"0\" y=\"" + emu(dy) + "\"/><a:ext cx=\"" + emu(792 * s) +
                       "\" cy=\"" + emu(612 * s) + "\"/>"),
            std::string::npos)
      << slide;
  // The ruling is at half the page's height, so after scaling and shifting it has to lie at half
  // the slide's height, 396 points.
  EXPECT_NE(slide.find("<a:off x=\"0\" y=\"" + emu(dy + 306 * s) + "\"/><a:ext cx=\"" +
                       emu(792 * s) + "\" cy=\"0\"/>"),
            std::string::npos);
  EXPECT_NE(
      slide.find("<a:ln w=\"" + std::to_string(static_cast<long long>(2 * s * 13229)) + "\">"),
      std::string::npos);
  // The text's top is its baseline of 100 less 10, hence 90, and it is scaled before the shift is
  // added.
  EXPECT_NE(slide.find("<a:off x=\"" + emu(10 * s) + "\" y=\"" + emu(dy + 90 * s) + "\"/>"),
            std::string::npos);
  // The size is scaled in hundredths and then cut: 1200 x 0.7727 = 927.27 gives 927, so a scaled
  // size is not rounded to whole points.
  EXPECT_NE(slide.find("sz=\"" + std::to_string(static_cast<long long>(1200 * s)) + "\""),
            std::string::npos);
  // The first page is the slide: nothing of it moves.
  KvPdf same;
  addText(*addPage(same, 612, 792), L"tall", 100, 10);
  ASSERT_TRUE(writePptxSlides(scratch.file("slides"), scratch.file("media/"), same, &failure));
  EXPECT_NE(readFile(scratch.file("slides/slide1.xml"))
                .find("<a:off x=\"127000\" y=\"1143000\"/><a:ext cx=\"635000\" cy=\"152400\"/>"),
            std::string::npos);
}

TEST_F(PptxWriterTest, WritePptxPacksTheTemplateOrLeavesTheDestination) {
  ScratchDir scratch;
  // Needs the build to define QUENDRA_SOURCE_DIR, since the template is read from the source tree
  // and not from the scratch folder.
  const std::string bundle = std::string(QUENDRA_SOURCE_DIR) + "/resources/pptRes.bundle";
  writeTextFile(scratch.file("support/keep"), "");
  PptxFolders folders{bundle, scratch.file("support"), ""};
  KvPdf model;
  addText(*addPage(model, 612, 792), L"hello");
  const std::string destination = scratch.file("deck.pptx");
  std::string report;
  ASSERT_TRUE(writePptx(model, destination, &report, folders)) << report;
  const std::vector<std::string> names = zipEntryNames(destination);
  // Stops the test here if the archive is too short; the next line takes the first two names by
  // iterator and would otherwise run past the end.
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/"}));
  for (const char *part : {"ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels",
                           "ppt/presentation.xml", "ppt/_rels/presentation.xml.rels",
                           "ppt/media/", "docProps/core.xml"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), part), names.end()) << part;
  }
  // Checked after success and again after failure: whatever writePptx puts in the support folder
  // must be gone when it returns, while files that were there before stay.
  EXPECT_EQ(folderEntries(scratch.file("support")), std::vector<std::string>{"keep"});

  // Puts known content at the destination, so that the failing call below can be shown to leave an
  // existing file as it was.
  writeTextFile(destination, "old");
  folders.templateFolder = scratch.file("no.bundle");
  EXPECT_FALSE(writePptx(model, destination, &report, folders));
  EXPECT_NE(report.find("template"), std::string::npos) << report;
  EXPECT_EQ(readFile(destination), "old");
  EXPECT_EQ(folderEntries(scratch.file("support")), std::vector<std::string>{"keep"});
}

} // namespace

namespace {

// Hidden words become runs that are not painted, in text boxes and table cells; a text without
// hidden words keeps its one run.
TEST_F(PptxWriterTest, HiddenWordsAreRunsWithoutFill) {
  KvPdfPage page;
  KvPdfText *text = addText(page, L"shown then hidden");
  // make_pair turns the literals, arrays of different lengths, into plain pointers. The list needs
  // that, because its entries must share one type.
  for (const auto &w : {std::make_pair(L"shown", false), std::make_pair(L"then", true),
                        std::make_pair(L"hidden", true)}) {
    KvPdfSubText word;
    word.wideText = w.first;
    word.invisible = w.second;
    text->words.push_back(word);
  }
  const std::string box = makeTextBoxShape(*text, 1, {}, 2);
  EXPECT_EQ(countOf(box, "<a:r>"), 2);
  // The space between two words belongs to the word before it: "shown " is painted with its space,
  // and the hidden run starts at "then". The two hidden words next to each other share one run.
  EXPECT_NE(box.find("<a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill><a:latin "
                     "typeface=\"Arial\"/></a:rPr><a:t>shown </a:t>"),
            std::string::npos)
      << box;
  EXPECT_NE(box.find("sz=\"1200\"><a:noFill/><a:latin typeface=\"Arial\"/></a:rPr><a:t>then "
                     "hidden</a:t>"),
            std::string::npos)
      << box;
  // The paragraph's end keeps its colour.
  EXPECT_EQ(countOf(box, "<a:noFill/><a:latin"), 1);
  const std::vector<KvPdfText *> cell = {text};
  EXPECT_EQ(countOf(makeTableCellText(cell, {}), "<a:noFill/>"), 1);

  // Once the words agree again, the split goes away and the line is back to a single run.
  text->words[1].invisible = text->words[2].invisible = false;
  EXPECT_EQ(countOf(makeTextBoxShape(*text, 1, {}, 2), "<a:r>"), 1);
}

// A column of vertical writing is a text box of East Asian vertical text (upright glyphs down
// the box); other text boxes name no direction.
TEST_F(PptxWriterTest, VerticalColumnsAreVerticalTextBoxes) {
  KvPdfText column;
  column.wideText = L"\u3042\u3044\u3046";
  column.fontName = "Arial";
  column.fontSize = 16;
  // The box is 16 wide and 48 high, room for three glyphs of 16 points one below the other.
  column.xMin = 242, column.xMax = 258, column.yMin = 30, column.yMax = 78;
  column.verticalWriting = true;
  const std::vector<std::string> bodies = startTags(makeTextBoxShape(column, 1, {}, 2), "a:bodyPr");
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], "<a:bodyPr vert=\"eaVert\" wrap=\"none\" rtlCol=\"0\" lIns=\"0\" rIns=\"0\" "
                       "tIns=\"0\">");
  column.verticalWriting = false;
  EXPECT_EQ(startTags(makeTextBoxShape(column, 1, {}, 2), "a:bodyPr")[0],
            "<a:bodyPr wrap=\"none\" rtlCol=\"0\" lIns=\"0\" rIns=\"0\" tIns=\"0\">");
}

// A line whose words differ in colour is written as runs of those colours (a word's following
// space in its colour); the paragraph's end keeps the line's colour.
TEST_F(PptxWriterTest, WordsKeepTheirColours) {
  KvPdfPage page;
  // The escape ends at the space. That matters here, because the E of "Energy" is a hex digit and
  // would be read as part of it if it followed directly.
  KvPdfText *item = addText(page, L"\x25b6 Energy and mass");
  for (const auto &w : {std::make_pair(L"\x25b6", 0xB23232), std::make_pair(L"Energy", 0),
                        std::make_pair(L"and", 0), std::make_pair(L"mass", 0)}) {
    KvPdfSubText word;
    word.wideText = w.first;
    word.color = w.second;
    item->words.push_back(word);
  }
  // The line has the colour of its first word, while the other words are black. The closing
  // paragraph properties must therefore show 3232B2, the packed 0xB23232 with its bytes reversed,
  // and not the colour of the last run.
  item->color = 0xB23232;
  const std::string box = makeTextBoxShape(*item, 1, {}, 2);
  EXPECT_EQ(countOf(box, "<a:r>"), 2) << box;
  EXPECT_NE(box.find("<a:srgbClr val=\"3232B2\"/></a:solidFill><a:latin typeface=\"Arial\"/>"
                     "</a:rPr><a:t>\xe2\x96\xb6 </a:t>"),
            std::string::npos)
      << box;
  EXPECT_NE(box.find("<a:srgbClr val=\"000000\"/></a:solidFill><a:latin typeface=\"Arial\"/>"
                     "</a:rPr><a:t>Energy and mass</a:t>"),
            std::string::npos);
  EXPECT_NE(box.find("<a:endParaRPr lang=\"en-US\" altLang=\"zh-CN\" dirty=\"0\" smtClean=\"0\" "
                     "sz=\"1200\"><a:solidFill><a:srgbClr val=\"3232B2\"/>"),
            std::string::npos);
  // Table cells too.
  const std::vector<KvPdfText *> cell = {item};
  EXPECT_EQ(countOf(makeTableCellText(cell, {}), "<a:r>"), 2);
  for (KvPdfSubText &word : item->words) {
    word.color = 0xB23232;
  }
  EXPECT_EQ(countOf(makeTextBoxShape(*item, 1, {}, 2), "<a:r>"), 1);
}

// A line whose words differ in weight or slant is written as runs of theirs ("b" and "i" where
// they are set), a bold word's following space bold; the paragraph's end keeps the line's.
TEST_F(PptxWriterTest, WordsKeepTheirWeightAndSlant) {
  KvPdfPage page;
  KvPdfText *line = addText(page, L"with bold and italic words");
  struct Word {
    const wchar_t *text;
    bool bold, italic;
  };
  for (const Word &w : {Word{L"with", false, false}, Word{L"bold", true, false},
                        Word{L"and", false, false}, Word{L"italic", false, true},
                        Word{L"words", false, false}}) {
    KvPdfSubText word;
    word.wideText = w.text;
    word.bold = w.bold;
    word.italic = w.italic;
    line->words.push_back(word);
  }
  const std::string box = makeTextBoxShape(*line, 1, {}, 2);
  // No two neighbouring words share weight and slant, so nothing can be merged and five words give
  // five runs.
  EXPECT_EQ(countOf(box, "<a:r>"), 5) << box;
  const std::string head = "<a:rPr lang=\"en-US\" altLang=\"zh-CN\" dirty=\"0\" smtClean=\"0\" "
                           "sz=\"1200\"";
  const std::string tail = "><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill><a:latin "
                           "typeface=\"Arial\"/></a:rPr><a:t>";
  // The space after "bold" lies within the bold run and the one after "italic" within the italic
  // run; "words" is last and has none.
  for (const auto &run : {std::make_pair("", "with "), std::make_pair(" b=\"1\"", "bold "),
                          std::make_pair("", "and "), std::make_pair(" i=\"1\"", "italic "),
                          std::make_pair("", "words")}) {
    EXPECT_NE(box.find(head + run.first + tail + run.second + "</a:t>"), std::string::npos)
        << run.second << "\n" << box;
  }
  EXPECT_NE(box.find("<a:endParaRPr lang=\"en-US\" altLang=\"zh-CN\" dirty=\"0\" smtClean=\"0\" "
                     "sz=\"1200\"><a:solidFill>"),
            std::string::npos);
  // Table cells too; a line of one weight and slant is one run.
  const std::vector<KvPdfText *> cell = {line};
  EXPECT_EQ(countOf(makeTableCellText(cell, {}), "<a:r>"), 5);
  for (KvPdfSubText &word : line->words) {
    word.bold = word.italic = true;
  }
  // The line's own flags are set along with the words, so that line and words agree and one run
  // carries both attributes.
  line->bold = line->italic = true;
  const std::string uniform = makeTextBoxShape(*line, 1, {}, 2);
  EXPECT_EQ(countOf(uniform, "<a:r>"), 1);
  EXPECT_NE(uniform.find("sz=\"1200\" b=\"1\" i=\"1\">"), std::string::npos) << uniform;
}

// A glyph the text leaves out is a free-form shape over the box of its ink, its outline in EMU
// from the box's corner, filled in the glyph's colour and opacity and not stroked. On the slide
// it lies over the pictures, shapes and tables, under the text boxes, as does the picture of a
// page's many glyphs.
TEST_F(PptxWriterTest, GlyphOutlinesAreFilledShapes) {
  KvPdfGlyphOutline glyph;
  glyph.red = 0x12;
  glyph.green = 0x34;
  glyph.blue = 0x56;
  glyph.steps = {KvPdfGlyphOutline::kMove, KvPdfGlyphOutline::kLine, KvPdfGlyphOutline::kCurve,
                 KvPdfGlyphOutline::kClose};
  // Points are used up in the order of the steps: one for the move, one for the line, three for
  // the curve and none for the close, five in all.
  glyph.points = {30, 40, 36, 40, 36, 52, 30, 52, 30, 40};
  // The curve's y is 40 + 36 t (1 - t): its ink reaches 49, its control points 52.
  const std::string sp = makeGlyphOutlineShape(glyph, 7);
  EXPECT_NE(sp.find("<p:cNvPr id=\"7\" name=\"Freeform 7\"/>"), std::string::npos) << sp;
  // The box follows the ink and not the control points: 49 - 40 = 9 points is 114300 EMU high, and
  // 36 - 30 = 6 points is 76200 wide.
  EXPECT_NE(sp.find("<a:xfrm><a:off x=\"381000\" y=\"508000\"/><a:ext cx=\"76200\" "
                    "cy=\"114300\"/></a:xfrm>"),
            std::string::npos)
      << sp;
  // The control points at 12 points, or 152400 EMU, may lie outside the path's height of 114300.
  // Clamping them to the box would flatten the curve.
  EXPECT_NE(sp.find("<a:path w=\"76200\" h=\"114300\"><a:moveTo><a:pt x=\"0\" y=\"0\"/>"
                    "</a:moveTo><a:lnTo><a:pt x=\"76200\" y=\"0\"/></a:lnTo><a:cubicBezTo>"
                    "<a:pt x=\"76200\" y=\"152400\"/><a:pt x=\"0\" y=\"152400\"/><a:pt x=\"0\" "
                    "y=\"0\"/></a:cubicBezTo><a:close/></a:path>"),
            std::string::npos)
      << sp;
  EXPECT_NE(sp.find("<a:solidFill><a:srgbClr val=\"123456\"/></a:solidFill><a:ln><a:noFill/>"
                    "</a:ln>"),
            std::string::npos);
  // An outline without steps gives an empty string and not an empty shape, so it can be added to a
  // slide without a trace.
  EXPECT_EQ(makeGlyphOutlineShape(KvPdfGlyphOutline(), 7), "");
  // A glyph painted at an opacity keeps it.
  KvPdfGlyphOutline faint = glyph;
  faint.opacity = 0.15;
  // Opacity is written in thousandths of a percent, so 0.15 becomes 15000. The opaque glyph above
  // has no alpha element at all.
  EXPECT_NE(makeGlyphOutlineShape(faint, 7).find("<a:solidFill><a:srgbClr val=\"123456\">"
                                                 "<a:alpha val=\"15000\"/></a:srgbClr>"
                                                 "</a:solidFill>"),
            std::string::npos);

  // The picture of a page's many glyphs lies where their outlines would, in their place.
  ScratchDir scratch;
  writeTextFile(scratch.file("a.png"), kPng);
  writeTextFile(scratch.file("glyphs.png"), kPng);
  KvPdf model;
  KvPdfPage *page = addPage(model, 612, 792);
  addImage(*page, scratch.file("a.png"), 0, 0, 10, 10);
  // The empty outline in the middle must take no id: the two real glyphs are expected as 4 and 5,
  // with the text box right after them at 6.
  page->glyphOutlines = {glyph, KvPdfGlyphOutline(), glyph};
  page->glyphPicture.path = scratch.file("glyphs.png");
  page->glyphPicture.x = 72;
  page->glyphPicture.y = 144;
  page->glyphPicture.width = 36;
  page->glyphPicture.height = 14.4;
  addText(*page, L"one");
  writeTextFile(scratch.file("slides/_rels/keep"), "");
  writeTextFile(scratch.file("media/keep"), "");
  std::string failure;
  ASSERT_TRUE(writePptxSlides(scratch.file("slides"), scratch.file("media/"), model, &failure))
      << failure;
  const std::string slide = readFile(scratch.file("slides/slide1.xml"));
  EXPECT_EQ(startTags(slide, "p:cNvPr"),
            (std::vector<std::string>{"<p:cNvPr id=\"1\" name=\"\"/>",
                                      "<p:cNvPr id=\"2\" name=\"Image 1\" descr=\"\"/>",
                                      "<p:cNvPr id=\"3\" name=\"Image 2\" descr=\"\"/>",
                                      "<p:cNvPr id=\"4\" name=\"Freeform 4\"/>",
                                      "<p:cNvPr id=\"5\" name=\"Freeform 5\"/>",
                                      "<p:cNvPr id=\"6\" name=\"TextBox 1\"/>"}));
  // The picture's box is 72, 144, 36 and 14.4 points, times 12700.
  EXPECT_NE(slide.find("<a:xfrm><a:off x=\"914400\" y=\"1828800\"/><a:ext cx=\"457200\" "
                       "cy=\"182880\"/></a:xfrm>"),
            std::string::npos)
      << slide;
  // The glyph picture shares the numbering of the page's own pictures and comes after them, so it
  // is stored as image2.png.
  EXPECT_NE(readFile(scratch.file("slides/_rels/slide1.xml.rels"))
                .find("Target=\"../media/image2.png\""),
            std::string::npos);
  EXPECT_EQ(readFile(scratch.file("media/image2.png")), kPng);
}

} // namespace
