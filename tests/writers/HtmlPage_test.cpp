// Page files of the web-site target: text blocks, links, escaping, pictures, tables and cells.
#include "writers/HtmlPage.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

namespace {

constexpr int kUri = 3;

size_t count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

KvPdfText *addText(KvPdfPage &page, const std::wstring &text, double xMin, double yMin,
                   double xMax, double yMax, double baseline) {
  KvPdfText *t = new KvPdfText;
  t->wideText = text;
  t->xMin = xMin;
  t->yMin = yMin;
  t->xMax = xMax;
  t->yMax = yMax;
  t->baseline = baseline;
  t->fontName = "Arial";
  t->fontSize = 12;
  page.texts.push_back(t);
  return t;
}

// Gives the text's words their boxes: the share of the text's box their characters take.
void placeWords(KvPdfText *t) {
  const double step = (t->xMax - t->xMin) / static_cast<double>(t->wideText.size());
  size_t at = 0;
  for (KvPdfSubText &w : t->words) {
    at = t->wideText.find(w.wideText, at);
    w.xMin = t->xMin + step * static_cast<double>(at);
    at += w.wideText.size();
    w.xMax = t->xMin + step * static_cast<double>(at);
    w.yMin = t->yMin;
    w.yMax = t->yMax;
  }
}

KvPdfLink webLink(double x0, double top, double x1, double bottom, const std::string &uri) {
  KvPdfLink link;
  link.x0 = x0;
  link.top = top;
  link.x1 = x1;
  link.bottom = bottom;
  link.actionKind = kUri;
  link.uri = uri;
  return link;
}

TEST(HtmlPage, NumbersAreThoseOfTheCLocale) {
  const double values[] = {0, 816, 133.666666, -0.004, 2.005, 1e20, 12};
  for (double v : values) {
    for (int decimals : {2, 6}) {
      char expected[64];
      std::snprintf(expected, sizeof expected, decimals == 2 ? "%.2f" : "%f", v);
      EXPECT_EQ(htmlNumber(v, decimals), expected) << v;
    }
  }
}

TEST(HtmlPage, EscapesTextAndLinks) {
  EXPECT_EQ(makeHtmlLink("http://x.org/a\"b&c", L"a<b & c"),
            "<a href=\"http://x.org/a%22b&amp;c\">a&lt;b &amp; c</a>");
  KvPdfPage page;
  addText(page, std::wstring(L"a<b & c") + wchar_t(1) + L"\u00e9", 10, 10, 60, 22, 20);
  std::string html = htmlPageMarkup(page, 1, {});
  EXPECT_NE(html.find(">a&lt;b &amp; c\xc3\xa9</div>"), std::string::npos) << html;
}

TEST(HtmlPage, TextBlocksInOrderWithLinkPieces) {
  KvPdfPage page;
  page.links.push_back(webLink(120, 290, 165, 305, "https://example.org/two"));
  KvPdfLink script = webLink(100, 310, 190, 330, "javascript:alert(1)");
  page.links.push_back(script);
  KvPdfText *line = addText(page, L"one two three four", 100, 290, 190, 302, 300);
  line->color = 0x0000FF; // red
  addText(page, L"second", 100, 310, 130, 322, 320);
  addText(page, L"duplicate", 100, 311, 150, 323, 320.5); // same key as "second"
  addText(page, L"first", 50, 100, 80, 112, 110);
  std::string html = htmlPageMarkup(page, 2, {});
  EXPECT_NE(html.find("<body background=\"images/bg2.png\" "
                      "style=\"background-repeat:no-repeat\">\n"),
            std::string::npos);
  const std::string blocks =
      "\n<div style=\"left:50.000000pt;top:100.000000pt;FONT-SIZE:12.000000pt;"
      "font-family:'Arial',sans-serif\" data-w=\"30.00\">first</div>\n"
      "\n<div style=\"left:100.000000pt;top:290.000000pt;FONT-SIZE:12.000000pt; "
      "COLOR:RGB(255,0,0);font-family:'Arial',sans-serif\" data-w=\"90.00\">one <a "
      "href=\"https://example.org/two\">two three</a> four</div>\n"
      "\n<div style=\"left:100.000000pt;top:310.000000pt;FONT-SIZE:12.000000pt;"
      "font-family:'Arial',sans-serif\" data-w=\"30.00\">second</div>\n";
  EXPECT_NE(html.find(blocks), std::string::npos) << html;
  EXPECT_EQ(html.find("duplicate"), std::string::npos);
  EXPECT_EQ(html.find("javascript:"), std::string::npos);
  EXPECT_EQ(html.find("alert(1)"), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 31), "<br/><br/><br/></body>\n</html>\n");
}

// A line holding runs of spaces (a listing's columns) keeps them; a line of single spaces
// keeps its style.
TEST(HtmlPage, RunsOfSpacesAreKept) {
  KvPdfPage page;
  addText(page, L"| name   | count |", 10, 10, 100, 22, 20);
  addText(page, L"one two", 10, 30, 100, 42, 40);
  const std::string html = htmlPageMarkup(page, 1, {});
  EXPECT_NE(html.find("font-family:'Arial',sans-serif;white-space:pre\" data-w=\"90.00\">| name   "
                      "| count |</div>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("font-family:'Arial',sans-serif\" data-w=\"90.00\">one two</div>"),
            std::string::npos)
      << html;
}

TEST(HtmlPage, SymbolFonts) {
  KvPdfPage page;
  KvPdfText *dings = addText(page, L"ab cd", 10, 10, 60, 30, 25);
  dings->fontName = "Wingdings";
  dings->color = 0x00FF00;
  KvPdfSubText word;
  word.wideText = L"ab";
  word.fontName = "Wingdings";
  word.xMin = 10;
  word.yMin = 12;
  word.xMax = 30;
  word.yMax = 30;
  dings->words.push_back(word);
  word.wideText = L"cd";
  word.xMin = 40;
  word.xMax = 55;
  word.fontName = "Symbol";
  dings->words.push_back(word);
  // Each word in its own colour.
  dings->words[0].color = 0x00FF00;
  dings->words[1].color = 0x0000FF;
  KvPdfText *symbol = addText(page, L"x y", 10, 50, 60, 62, 60);
  symbol->fontName = "Symbol";
  symbol->words = {word, word};
  symbol->words[1].fontName = "Times";
  symbol->words[1].yMin = 50;
  symbol->words[1].yMax = 61.5;
  KvPdfText *lone = addText(page, L"z", 10, 80, 20, 92, 90);
  lone->fontName = "Symbol";
  std::string html = htmlPageMarkup(page, 1, {});
  EXPECT_EQ(count(html, "<div"), 4u) << html;
  EXPECT_NE(html.find("<div style=\"left:10.000000pt;top:12.000000pt;FONT-SIZE:18.000000pt; "
                      "COLOR:RGB(0,255,0);font-family:'Wingdings',sans-serif\" "
                      "data-w=\"20.00\">ab</div>"),
            std::string::npos);
  EXPECT_NE(html.find("<div style=\"left:40.000000pt;top:12.000000pt;FONT-SIZE:18.000000pt; "
                      "COLOR:RGB(255,0,0);font-family:\" data-w=\"15.00\">cd</div>"),
            std::string::npos);
  EXPECT_NE(html.find("FONT-SIZE:11.500000pt;font-family:'Times',serif\" "
                      "data-w=\"50.00\">x y</div>"),
            std::string::npos);
  EXPECT_NE(html.find("FONT-SIZE:12.000000pt;font-family:\" data-w=\"10.00\">z</div>"),
            std::string::npos);
}

// A browser without the PDF's font takes the next family of the list: the generic one of the
// font's kind. Bold and italic come from the text; the line carries its width in points for the
// page's script, which scales each line to it.
TEST(HtmlPage, FontFamiliesWithGenericFallbackAndStyle) {
  struct Case {
    const char *font;
    bool bold, italic;
    const char *style;
  } cases[] = {
      {"Times New Roman", false, false, "font-family:'Times New Roman',serif\""},
      {"Times New Roman", true, false, "font-family:'Times New Roman',serif;font-weight:bold\""},
      {"Helvetica", false, true, "font-family:'Helvetica',sans-serif;font-style:italic\""},
      {"Arial", true, true,
       "font-family:'Arial',sans-serif;font-weight:bold;font-style:italic\""},
      {"Courier", false, false, "font-family:'Courier',monospace\""},
      {"SimSun", false, false, "font-family:'SimSun',serif\""},
      {"Georgia", false, false, "font-family:'Georgia',serif\""},
      {"Calibri", false, false, "font-family:'Calibri',sans-serif\""},
      {"Liberation Sans", false, false, "font-family:'Liberation Sans',sans-serif\""},
      {"Lucida Console", false, false, "font-family:'Lucida Console',monospace\""},
      // Quotes and backslashes of a name stay inside the CSS string; the attribute stays whole.
      {"O'Neil\\Sans\"", false, false,
       "font-family:'O\\&apos;Neil\\\\Sans&quot;',sans-serif\""},
  };
  for (const Case &c : cases) {
    KvPdfPage page;
    KvPdfText *t = addText(page, L"line", 10, 20, 110.5, 32, 30);
    t->fontName = c.font;
    t->bold = c.bold;
    t->italic = c.italic;
    const std::string html = htmlPageMarkup(page, 1, {});
    EXPECT_NE(html.find(std::string(c.style) + " data-w=\"100.50\">line</div>"),
              std::string::npos)
        << c.font << "\n" << html;
  }
  KvPdfPage page;
  addText(page, L"line", 10, 20, 110.5, 32, 30);
  const std::string html = htmlPageMarkup(page, 1, {});
  // The body's family is a list of names, not one quoted string.
  EXPECT_NE(html.find("body{font-family:'Lucida Grande',Verdana,Lucida,Arial,Helvetica,"
                      "sans-serif}"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("div[data-w]{white-space:nowrap;transform-origin:left}"),
            std::string::npos);
  EXPECT_NE(html.find("scaleX("), std::string::npos);
  // A line without a width to keep (empty or reversed box) carries none.
  KvPdfPage odd;
  addText(odd, L"dot", 10, 20, 10, 32, 30);
  EXPECT_EQ(htmlPageMarkup(odd, 1, {}).find("data-w="), std::string::npos);
}

TEST(HtmlPage, PicturesInPixelsAndMissingOnesLeftOut) {
  KvPdfPage page;
  for (int i = 0; i < 2; ++i) {
    KvPdfImage *image = new KvPdfImage;
    image->x = 30;
    image->y = 60.5;
    image->width = 75;
    image->height = 0.01;
    page.images.push_back(image);
  }
  std::string html = htmlPageMarkup(page, 1, {"Pic_1.png", ""});
  EXPECT_NE(html.find("<div style=\"left:40.00px;top:80.67px\">\n<img alt='img' "
                      "src='images/Pic_1.png' width=\"100.00px\" height=\"0.01px\"/>\n</div>"),
            std::string::npos)
      << html;
  EXPECT_EQ(count(html, "<img"), 1u);
}

// A cell at (100, 200) holding the given texts.
std::string cellOf(const std::vector<KvPdfText *> &texts, const std::vector<KvPdfLink> &links = {}) {
  KvPdfTableCell cell;
  cell.x0 = 100;
  cell.y0 = 200;
  cell.texts = texts;
  return htmlCellContent(cell, links);
}

TEST(HtmlPage, CellPrefixesAndLinks) {
  KvPdfPage owner; // owns the texts
  KvPdfText *low = addText(owner, L"low", 100, 220, 130, 230, 228);
  EXPECT_EQ(cellOf({low}), "<br/><br/><span style=\"font-size:16.00px;\">low</span>");
  KvPdfText *flat = addText(owner, L"flat", 100, 220, 130, 220, 228);
  EXPECT_EQ(cellOf({flat}), "<span style=\"font-size:16.00px;\">flat</span>");
  // The size the text is drawn at, not its box's height (the font's ascent to descent).
  KvPdfText *tall = addText(owner, L"Unit price", 100, 200, 160, 215, 212);
  tall->fontSize = 11;
  EXPECT_EQ(cellOf({tall}), "<span style=\"font-size:14.67px;\">Unit price</span>");
  KvPdfText *above = addText(owner, L"above", 100, 150, 130, 160, 158);
  EXPECT_EQ(cellOf({above}), "<span style=\"font-size:16.00px;\">above</span>");
  KvPdfText *far = addText(owner, L"far", 100, 1e9, 130, 1e9 + 1, 1e9);
  EXPECT_EQ(count(cellOf({far}), "<br/>"), 1000u);
  EXPECT_EQ(cellOf({}), "&nbsp;&nbsp;");

  // Indent: (27 - 6) / 5 gives 4 spaces; the next text on the same baseline is 12 pt right of
  // it (2 spaces); a text one line lower gets one break and its own indent.
  KvPdfText *a = addText(owner, L"a", 127, 200, 137, 210, 208);
  a->color = 0x102030;
  KvPdfText *b = addText(owner, L"b<", 149, 200, 159, 210, 208);
  KvPdfText *c = addText(owner, L"c", 100, 212, 110, 222, 220);
  std::vector<KvPdfLink> links = {webLink(140, 200, 170, 212, "ftp://files.example/b"),
                                  webLink(140, 200, 170, 212, "https://second.example/"),
                                  webLink(90, 200, 120, 230, "file:///etc/passwd")};
  EXPECT_EQ(cellOf({a, b, a, c}, links),
            "&nbsp;&nbsp;&nbsp;&nbsp;<span style=\"font-size:16.00px; color:RGB(48,32,16);\">a"
            "</span>&nbsp;&nbsp;<span style=\"font-size:16.00px;\"><a "
            "href=\"ftp://files.example/b\">b&lt;</a></span><br/><span "
            "style=\"font-size:16.00px;\">c</span>");
}

TEST(HtmlPage, TablesWithSpansAndContinuedCells) {
  KvPdfPage page;
  KvPdfTable table;
  table.x = 75;
  table.y = 150;
  table.width = 150;
  table.height = 30;
  auto cell = [](int row, int column) {
    KvPdfTableCell c;
    c.row = row;
    c.column = column;
    return c;
  };
  KvPdfTableCell first = cell(1, 1);
  first.rowSpan = 2;
  first.mergeFirst = true;
  KvPdfTableCell wide = cell(1, 2);
  wide.columnSpan = 3;
  wide.hasFill = true;
  wide.fillColor = 0x0000FF;
  wide.borderColor = 0x00FF00;
  KvPdfTableCell continued = cell(2, 1);
  continued.mergeContinue = true;
  // A cell's lines are set at its first text's size, each as tall as that text's box.
  KvPdfTableCell priced = cell(2, 2);
  priced.hasFill = true;
  priced.x0 = 110;
  priced.y0 = 160;
  priced.texts = {addText(page, L"Unit price", 110, 160, 150, 175, 172)};
  priced.texts[0]->fontSize = 11;
  table.cells = {first, wide, continued, priced};
  page.tables.push_back(table);
  std::string html = htmlPageMarkup(page, 1, {});
  EXPECT_NE(html.find("<table style=\"left:100.00px;top:200.00px\" width='200.00' "
                      "height='40.00' border='1'>\n<tr><td  rowspan=\"2\" "
                      "style=\"font-size:0;\">&nbsp;&nbsp;</td>"
                      "<td  colspan=\"3\" style=\"font-size:0;background-color:RGB(255,0,0); "
                      "border-color:RGB(0,255,0) \">&nbsp;&nbsp;</td></tr>\n"
                      "<tr><td  style=\"font-size:14.67px;line-height:20.00px;"
                      "background-color:RGB(0,0,0); border-color:RGB(0,0,0) \"><span "
                      "style=\"font-size:14.67px;\">Unit price</span></td></tr>\n</table>"),
            std::string::npos)
      << html;
  EXPECT_EQ(count(html, "<td"), 3u);
  EXPECT_NE(html.find("td{padding:0}"), std::string::npos);
}

} // namespace

namespace {

// Hidden words stay in the page's text where they are, unpainted: a block's words, link
// pieces, symbol-font words and table cells.
TEST(HtmlPage, HiddenWordsAreWrittenUnpainted) {
  auto words = [](KvPdfText *t, std::initializer_list<std::pair<const wchar_t *, bool>> list) {
    for (const auto &w : list) {
      KvPdfSubText word;
      word.wideText = w.first;
      word.invisible = w.second;
      t->words.push_back(word);
    }
    placeWords(t);
  };
  const std::string hidden = "<span style=\"color:transparent\">";
  KvPdfPage page;
  KvPdfText *scan = addText(page, L"all of it", 10, 10, 60, 22, 20);
  words(scan, {{L"all", true}, {L"of", true}, {L"it", true}});
  KvPdfText *half = addText(page, L"shown then hidden", 10, 30, 90, 42, 40);
  words(half, {{L"shown", false}, {L"then", true}, {L"hidden", true}});
  KvPdfText *shown = addText(page, L"plain", 10, 50, 60, 62, 60);
  words(shown, {{L"plain", false}});
  page.links.push_back(webLink(10, 70, 36, 85, "https://example.org/"));
  KvPdfText *linked = addText(page, L"link here", 10, 70, 70, 82, 80);
  words(linked, {{L"link", true}, {L"here", false}});
  KvPdfText *symbol = addText(page, L"\x2022 dot", 10, 90, 60, 102, 100);
  symbol->fontName = "Wingdings";
  words(symbol, {{L"\x2022", true}, {L"dot", false}});
  const std::string html = htmlPageMarkup(page, 1, {});
  EXPECT_NE(html.find(">" + hidden + "all of it</span></div>"), std::string::npos) << html;
  EXPECT_NE(html.find(">shown " + hidden + "then hidden</span></div>"), std::string::npos);
  EXPECT_NE(html.find(">plain</div>"), std::string::npos);
  EXPECT_NE(html.find("<a style=\"color:transparent\" href=\"https://example.org/\">link</a> here"),
            std::string::npos);
  EXPECT_NE(html.find(">" + hidden + "\xe2\x80\xa2</span></div>"), std::string::npos);
  EXPECT_NE(html.find(">dot</div>"), std::string::npos);
  EXPECT_EQ(count(html, "color:transparent"), 4u);

  KvPdfText inCell = *scan;
  KvPdfText otherCell = *half;
  EXPECT_NE(cellOf({&inCell}).find(hidden + "all of it</span>"), std::string::npos);
  EXPECT_EQ(cellOf({&otherCell}).find("transparent"), std::string::npos);
}

// The glyphs the text leaves out: one picture of their outlines over the page, in points at the
// page's pixel size, after the pictures and before the text; none on a page without them.
TEST(HtmlPage, GlyphOutlinesAreDrawnOverThePictures) {
  KvPdfPage page;
  page.width = 300;
  page.height = 150;
  KvPdfImage *image = new KvPdfImage;
  image->width = image->height = 10;
  page.images.push_back(image);
  addText(page, L"after", 10, 10, 60, 22, 20);
  EXPECT_EQ(htmlPageMarkup(page, 1, {"a.png"}).find("<svg"), std::string::npos);
  KvPdfGlyphOutline glyph;
  glyph.red = 0x12;
  glyph.green = 0xAB;
  glyph.blue = 0;
  glyph.steps = {KvPdfGlyphOutline::kMove, KvPdfGlyphOutline::kLine, KvPdfGlyphOutline::kCurve,
                 KvPdfGlyphOutline::kClose};
  glyph.points = {30, 40.5, 36.25, 40.5, 36, 52, 30, 52, 30, 40.5};
  page.glyphOutlines = {glyph};
  const std::string html = htmlPageMarkup(page, 1, {"a.png"});
  const std::string svg =
      "<div style=\"left:0px;top:0px;pointer-events:none\">\n<svg "
      "xmlns=\"http://www.w3.org/2000/svg\" width=\"400.00\" height=\"200.00\" "
      "viewBox=\"0 0 300.00 150.00\" preserveAspectRatio=\"none\" "
      "style=\"display:block;overflow:visible\">\n<path fill=\"#12AB00\" "
      "d=\"M30.00 40.50L36.25 40.50C36.00 52.00 30.00 52.00 30.00 40.50Z\"/>\n</svg>\n</div>";
  const size_t at = html.find(svg);
  ASSERT_NE(at, std::string::npos) << html;
  EXPECT_LT(html.find("images/a.png"), at);
  EXPECT_GT(html.find(">after</div>"), at);

  // At an opacity; and the picture of a page's many glyphs, in their place, before them.
  page.glyphOutlines[0].opacity = 0.15;
  page.glyphPicture.x = 72;
  page.glyphPicture.y = 144;
  page.glyphPicture.width = 36;
  page.glyphPicture.height = 14.4;
  const std::string faint = htmlPageMarkup(page, 1, {"a.png"}, {}, "g.png");
  EXPECT_NE(faint.find("<path fill=\"#12AB00\" fill-opacity=\"0.15\" d=\"M30.00"),
            std::string::npos)
      << faint;
  const size_t picture = faint.find("<div style=\"left:96.00px;top:192.00px\">\n<img alt='img' "
                                    "src='images/g.png' width=\"48.00px\" height=\"19.20px\"/>");
  ASSERT_NE(picture, std::string::npos) << faint;
  EXPECT_LT(faint.find("images/a.png"), picture);
  EXPECT_LT(picture, faint.find("<svg"));
}

// A line whose words differ in colour: the block takes the line's colour (its first word's),
// and the words of other colours are spans of theirs; a line of one colour has no span.
TEST(HtmlPage, WordsKeepTheirColours) {
  auto words = [](KvPdfText *t, std::initializer_list<std::pair<const wchar_t *, int>> list) {
    for (const auto &w : list) {
      KvPdfSubText word;
      word.wideText = w.first;
      word.color = w.second;
      t->words.push_back(word);
    }
    t->color = t->words.front().color;
    placeWords(t);
  };
  KvPdfPage page;
  KvPdfText *item = addText(page, L"\x25b6 Energy and mass", 10, 10, 90, 22, 20);
  words(item, {{L"\x25b6", 0xB23232}, {L"Energy", 0}, {L"and", 0}, {L"mass", 0}});
  KvPdfText *plain = addText(page, L"one colour", 10, 30, 90, 42, 40);
  words(plain, {{L"one", 0xFF}, {L"colour", 0xFF}});
  page.links.push_back(webLink(10, 50, 40, 65, "https://example.org/"));
  KvPdfText *linked = addText(page, L"link red", 10, 50, 70, 62, 60);
  words(linked, {{L"link", 0}, {L"red", 0xFF}});
  const std::string html = htmlPageMarkup(page, 1, {});
  EXPECT_NE(html.find("COLOR:RGB(50,50,178);font-family:'Arial',sans-serif\" data-w=\"80.00\">"
                      "\xe2\x96\xb6 <span style=\"color:RGB(0,0,0)\">Energy and mass</span></div>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("COLOR:RGB(255,0,0);font-family:'Arial',sans-serif\" data-w=\"80.00\">"
                      "one colour</div>"),
            std::string::npos);
  EXPECT_NE(html.find("<a href=\"https://example.org/\">link</a> "
                      "<span style=\"color:RGB(255,0,0)\">red</span></div>"),
            std::string::npos);
  EXPECT_EQ(count(html, "<span"), 2u);
  // A link's words in several colours stay one anchor.
  KvPdfPage other;
  other.links.push_back(webLink(40, 10, 120, 25, "https://example.org/docs"));
  KvPdfText *see = addText(other, L"see the page", 10, 10, 130, 22, 20);
  words(see, {{L"see", 0}, {L"the", 0xFF0000}, {L"page", 0xFF0000}});
  const std::string seen = htmlPageMarkup(other, 1, {});
  EXPECT_EQ(count(seen, "<a "), 1u) << seen;

  // In a table cell the text's span takes its colour, its other words spans of theirs.
  KvPdfText inCell = *item;
  const std::string cell = cellOf({&inCell});
  EXPECT_NE(cell.find("color:RGB(50,50,178);\">\xe2\x96\xb6 <span style=\"color:RGB(0,0,0)\">"
                      "Energy and mass</span></span>"),
            std::string::npos)
      << cell;
}

// A line whose words differ in weight or slant: the block takes the line's (its first word's),
// and the words of another weight or slant are spans of theirs, with their colour where it
// differs too; a linked word's anchor carries its weight. In a table cell, whose span sets no
// weight or slant, a bold or italic word is a span of its own.
TEST(HtmlPage, WordsKeepTheirWeightAndSlant) {
  struct Word {
    const wchar_t *text;
    bool bold, italic;
    int color;
  };
  auto words = [](KvPdfText *t, std::initializer_list<Word> list) {
    for (const Word &w : list) {
      KvPdfSubText word;
      word.wideText = w.text;
      word.bold = w.bold;
      word.italic = w.italic;
      word.color = w.color;
      t->words.push_back(word);
    }
    t->bold = t->words.front().bold;
    t->italic = t->words.front().italic;
  };
  KvPdfPage page;
  KvPdfText *line = addText(page, L"with bold and italic red", 10, 10, 90, 22, 20);
  words(line, {{L"with", false, false, 0}, {L"bold", true, false, 0}, {L"and", false, false, 0},
               {L"italic", false, true, 0}, {L"red", true, false, 0xFF}});
  KvPdfText *title = addText(page, L"Title aside", 10, 30, 90, 42, 40);
  words(title, {{L"Title", true, false, 0}, {L"aside", false, false, 0}});
  page.links.push_back(webLink(40, 50, 70, 65, "https://example.org/"));
  KvPdfText *linked = addText(page, L"see link", 10, 50, 70, 62, 60);
  words(linked, {{L"see", false, false, 0}, {L"link", true, false, 0}});
  // Links take the words whose boxes their rectangles hold.
  const double wordX[2][2] = {{10, 34}, {40, 70}};
  for (size_t i = 0; i < 2; ++i) {
    KvPdfSubText &w = linked->words[i];
    w.xMin = wordX[i][0], w.xMax = wordX[i][1], w.yMin = 50, w.yMax = 62;
  }
  const std::string html = htmlPageMarkup(page, 1, {});
  EXPECT_NE(html.find("font-family:'Arial',sans-serif\" data-w=\"80.00\">with "
                      "<span style=\"font-weight:bold\">bold </span>and "
                      "<span style=\"font-style:italic\">italic </span>"
                      "<span style=\"color:RGB(255,0,0);font-weight:bold\">red</span></div>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("font-family:'Arial',sans-serif;font-weight:bold\" data-w=\"80.00\">Title "
                      "<span style=\"font-weight:normal\">aside</span></div>"),
            std::string::npos);
  EXPECT_NE(html.find(">see <a style=\"font-weight:bold\" href=\"https://example.org/\">link</a>"
                      "</div>"),
            std::string::npos)
      << html;

  KvPdfText inCell = *line;
  const std::string cell = cellOf({&inCell});
  EXPECT_EQ(cell, "<span style=\"font-size:16.00px;\">with <span style=\"font-weight:bold\">"
                  "bold </span>and <span style=\"font-style:italic\">italic </span>"
                  "<span style=\"color:RGB(255,0,0);font-weight:bold\">red</span></span>");
  KvPdfText bold = *title;
  EXPECT_EQ(cellOf({&bold}), "<span style=\"font-size:16.00px;\"><span "
                             "style=\"font-weight:bold\">Title </span>aside</span>");
}

// Columns of vertical writing: blocks flowing down in vertical-rl, a line as thick as the font
// size, not scaled to a width; written right to left, after the text above them and before the
// text below them.
TEST(HtmlPage, VerticalColumnsFlowDownRightToLeft) {
  KvPdfPage page;
  KvPdfText *left = addText(page, L"\u65E5\u672C\u8A9E", 218, 30, 234, 78, 226);
  KvPdfText *right = addText(page, L"\u3042\u3044\u3046", 242, 30, 258, 78, 250);
  addText(page, L"caption", 50, 300, 100, 312, 310);
  addText(page, L"heading", 50, 8, 100, 20, 18);
  left->verticalWriting = right->verticalWriting = true;
  left->fontSize = right->fontSize = 16;
  const std::string html = htmlPageMarkup(page, 1, {});
  const std::string column =
      "\n<div style=\"left:242.000000pt;top:30.000000pt;FONT-SIZE:16.000000pt;"
      "font-family:'Arial',sans-serif;writing-mode:vertical-rl;line-height:1\">"
      "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86</div>\n";
  EXPECT_NE(html.find(column), std::string::npos) << html;
  const size_t heading = html.find(">heading<");
  const size_t caption = html.find(">caption<");
  const size_t first = html.find("\xE3\x81\x82");
  const size_t second = html.find("\xE6\x97\xA5");
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(caption, std::string::npos);
  EXPECT_LT(heading, first);
  EXPECT_LT(first, second);
  EXPECT_LT(second, caption);
  EXPECT_EQ(count(html, "writing-mode"), 2u);
  EXPECT_EQ(count(html, "data-w=\""), 2u); // the caption's and the heading's
}

// Lines at an angle: the block stands at the top-left corner of the line's own box as the page
// turns it, turned about that corner by the line's angle (CSS turns clockwise), with the line's
// length to be scaled to; the quarter turns too, from the box they cover on the page.
TEST(HtmlPage, LinesAtAnAngleAreTurned) {
  struct Case {
    const char *what;
    double xMin, yMin, xMax, yMax; // the model's box
    double angle;
    const char *block;
  } cases[] = {
      // 30 degrees: an upright box 100 x 10 about (150, 100); its top-left corner turned to
      // (150 - 50 cos 30 - 5 sin 30, 100 + 50 sin 30 - 5 cos 30).
      {"30 degrees", 100, 95, 200, 105, 30,
       "left:104.198730pt;top:120.669873pt;FONT-SIZE:12.000000pt;"
       "font-family:'Arial',sans-serif;transform-origin:0 0;transform:rotate(-30.00deg)\" "
       "data-w=\"100.00\" data-r=\"-30.00\">"},
      // A label up the page: 10 wide and 80 high on the page, 80 long upright; its top-left
      // corner at the bottom-left of the page's box.
      {"a quarter turn up the page", 100, 20, 110, 100, 90,
       "left:100.000000pt;top:100.000000pt;FONT-SIZE:12.000000pt;"
       "font-family:'Arial',sans-serif;transform-origin:0 0;transform:rotate(-90.00deg)\" "
       "data-w=\"80.00\" data-r=\"-90.00\">"},
      {"a quarter turn down the page", 100, 20, 110, 100, -90,
       "left:110.000000pt;top:20.000000pt;FONT-SIZE:12.000000pt;"
       "font-family:'Arial',sans-serif;transform-origin:0 0;transform:rotate(90.00deg)\" "
       "data-w=\"80.00\" data-r=\"90.00\">"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    KvPdfPage page;
    addText(page, L"turned", c.xMin, c.yMin, c.xMax, c.yMax, c.yMax)->angle = c.angle;
    const std::string html = htmlPageMarkup(page, 1, {});
    EXPECT_NE(html.find(std::string("<div style=\"") + c.block + "turned</div>"), std::string::npos)
        << html;
  }
  // The page's script turns them again after scaling them to their length.
  KvPdfPage page;
  addText(page, L"turned", 100, 95, 200, 105, 105)->angle = 30;
  EXPECT_NE(htmlPageMarkup(page, 1, {}).find("\"rotate(\" + turn + \"deg) \" + scale"),
            std::string::npos);
}

} // namespace
