/*
 * Checks the building blocks of an XLSX workbook by comparing the strings and numbers they return;
 * nothing is written to disk. Cell text is joined, stripped of characters XML cannot hold, escaped
 * and capped, and the shared string part then takes it in that escaped form. Fonts go through a
 * table in a fixed order: register the texts, number the fonts, then look up styles and write the
 * style sheet. The remaining checks cover cell references and the package parts, whose sheet
 * numbers and relationship ids have to agree with one another. The tests share no state, so they
 * can run in any order.
 */
#include "writers/XlsxParts.h"

#include "model/KvPdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "宋体"
const char *const kSongti = "\xE5\xAE\x8B\xE4\xBD\x93";

// Sets just the three fields that make up a font key. The colour is 0x00BBGGRR, so 0x0000FF is red
// and comes out as FFFF0000 in the style sheet.
KvPdfText textIn(const char *font, int size, int color) {
  KvPdfText t;
  t.fontName = font;
  t.fontSize = size;
  t.color = color;
  return t;
}

// The text between the first `open` after `from` and the next `close`.
std::string between(const std::string &s, const std::string &open, const std::string &close,
                    std::size_t from = 0) {
  std::size_t a = s.find(open, from);
  if (a == std::string::npos) {
    // A marker rather than an empty string, so that a failed comparison names the tag that was not
    // found.
    return "<missing " + open + ">";
  }
  a += open.size();
  // If `close` is missing, find gives npos and the length is huge; substr cuts it at the end of
  // the string, so the rest of the text is returned.
  return s.substr(a, s.find(close, a) - a);
}

} // namespace

TEST(XlsxCellTextTest, SpacesKeptEndsTrimmedThenEscaped) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"A B & C", "A B &amp; C"},
      {"Total over three columns", "Total over three columns"},
      {"  two  inner  ", "two  inner"}, // inner runs kept, both ends trimmed
      {" \t\r\nends\n ", "ends"},
      {"   ", ""},
      {"", ""},
      {"a<b>\"c'", "a&lt;b&gt;\"c'"},
      {"x\x01y\xEF\xBF\xBEz", "xyz"},        // U+0001 and U+FFFE dropped
      {"bad\xFF\xC3utf8 \xE4\xB8\xAD", "badutf8 \xE4\xB8\xAD"}, // invalid bytes dropped
      {"tab\tkept", "tab\tkept"},
      // Chinese and Japanese without spaces come through as they are.
      {"\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC", "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC"},
      {"\xE3\x81\x84\xE3\x82\x8D\xE3\x81\xAF", "\xE3\x81\x84\xE3\x82\x8D\xE3\x81\xAF"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(escapeCellText(c.in), c.out) << c.in;
  }
  EXPECT_EQ(cellTextToXml(L"A B & C"), "A B &amp; C");
  // Wide input is filtered like UTF-8 input: U+0001 goes, and so does the high surrogate, because
  // the "<" after it is no low surrogate to complete the pair. The space between them is ordinary
  // text and stays.
  EXPECT_EQ(cellTextToXml(std::wstring(L"a\x0001 b\xD800") + L"<"), "a b&lt;");
}

TEST(XlsxCellTextTest, TextsJoinWithOneSpace) {
  struct Case {
    std::vector<std::string> pieces;
    std::string joined;
  } cases[] = {
      {{"Total over", "three columns"}, "Total over three columns"},
      {{"Regional ", " results "}, "Regional results"},
      {{"", "only", "  "}, "only"},
      {{}, ""},
      // Chinese and Japanese pieces join without a space; Korean separates words.
      {{"\xE4\xB8\xAD\xE6\x96\x87", "\xE6\x96\x87\xE6\x9C\xAC"}, "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC"},
      {{"\xE3\x82\xAB\xE3\x82\xBF", "\xE3\x82\xAB\xE3\x83\x8A"}, "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A"},
      {{"\xEC\x84\x9C\xEC\x9A\xB8", "\xED\x95\x9C\xEA\xB5\xAD"}, "\xEC\x84\x9C\xEC\x9A\xB8 \xED\x95\x9C\xEA\xB5\xAD"},
      {{"\xE4\xB8\xAD", "CJK"}, "\xE4\xB8\xAD CJK"},
  };
  for (const Case &c : cases) {
    std::string joined;
    for (const std::string &piece : c.pieces) {
      // The pieces are added in place, so the separator depends on what `joined` already ends
      // with. "Regional " and " results " meet with one space, not two, and a blank piece adds
      // nothing, not even a trailing space.
      appendCellPiece(joined, piece);
    }
    EXPECT_EQ(joined, c.joined) << (c.pieces.empty() ? std::string() : c.pieces.front());
  }
}

TEST(XlsxCellTextTest, CappedAtTheFormatsLimit) {
  const std::string longText(40000, 'x');
  EXPECT_EQ(escapeCellText(longText).size(), kMaxCellTextUnits);
  // A character outside the basic plane counts two units and is never split.
  const std::string astral = "\xF0\x9F\x98\x80"; // U+1F600
  // One unit is left and the character needs two, so it is dropped whole instead of leaving half
  // of it behind.
  std::string text(kMaxCellTextUnits - 1, 'a');
  EXPECT_EQ(escapeCellText(text + astral), text);
  // With one letter fewer, two units are left: the same character fits exactly and the text comes
  // back unchanged.
  EXPECT_EQ(escapeCellText(text.substr(1) + astral), text.substr(1) + astral);
  // The limit counts characters before escaping.
  EXPECT_EQ(escapeCellText(std::string(kMaxCellTextUnits + 5, '&')).size(),
            kMaxCellTextUnits * 5);
}

TEST(XlsxFontTableTest, OrderStylesAndStyleSheet) {
  XlsxFontTable fonts;
  KvPdfText red12 = textIn("Arial", 12, 0x0000FF);
  KvPdfText black10 = textIn("Arial", 10, 0);
  KvPdfText black12 = textIn("Arial", 12, 0);
  KvPdfText songti = textIn(kSongti, 11, 0);
  // Registered out of order and with red12 twice, so that the numbering below must come from
  // sorting and not from the order of arrival.
  for (const KvPdfText *t : {&red12, &black10, &black12, &songti, &red12}) {
    fonts.registerText(*t);
  }
  fonts.number();
  // Five registrations leave three fonts: the second red12 is a duplicate, and the 11 point black
  // Songti is the workbook's default font, which needs no entry.
  ASSERT_EQ(fonts.fonts().size(), 3u);
  // Size decides first and colour second: 10 black, then 12 black (0), then 12 red (0xFF).
  // Numbering starts at 1 because style 0 is the default.
  EXPECT_EQ(fonts.styleOf(&black10), 1);
  EXPECT_EQ(fonts.styleOf(&black12), 2);
  EXPECT_EQ(fonts.styleOf(&red12), 3);
  EXPECT_EQ(fonts.styleOf(&songti), 0);
  EXPECT_EQ(fonts.styleOf(nullptr), 0);
  // A font that was never registered falls back to the default style, as a null text does; the
  // lookup adds nothing to the table.
  KvPdfText other = textIn("Arial", 14, 0);
  EXPECT_EQ(fonts.styleOf(&other), 0);

  const std::string styles = xlsxStyles(fonts, false);
  // Three registered fonts plus the two defaults that are written first.
  EXPECT_NE(styles.find("<fonts count=\"5\">"), std::string::npos);
  // Fonts 2 to 4 follow the two defaults in set order; black is the theme colour.
  const std::string expectedFonts =
      "<font><sz val=\"10\"/><color theme=\"1\"/><name val=\"Arial\"/><family val=\"2\"/></font>"
      "<font><sz val=\"12\"/><color theme=\"1\"/><name val=\"Arial\"/><family val=\"2\"/></font>"
      "<font><sz val=\"12\"/><color rgb=\"FFFF0000\"/><name val=\"Arial\"/><family val=\"2\"/>"
      "</font></fonts>";
  EXPECT_NE(styles.find(expectedFonts), std::string::npos) << styles;
  // The default font has to come first, as font 0, with the 9 point one right behind it as font 1.
  EXPECT_NE(styles.find("<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"" +
                        std::string(kSongti) +
                        "\"/><family val=\"2\"/><charset val=\"134\"/><scheme val=\"minor\"/>"
                        "</font><font><sz val=\"9\"/>"),
            std::string::npos);
  // Style 0 and one style for each of the three registered fonts.
  EXPECT_NE(styles.find("<cellXfs count=\"4\">"), std::string::npos);
  // Style k uses font k + 1, since the two defaults hold ids 0 and 1: style 1 points to font 2,
  // the 10 point Arial. A change in the number of default fonts would shift every one of these
  // ids.
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NE(styles.find("<xf numFmtId=\"0\" fontId=\"" + std::to_string(k + 1) +
                          "\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\">"
                          "<alignment vertical=\"center\"/></xf>"),
              std::string::npos);
  }
  EXPECT_NE(styles.find("<cellStyle name=\"\xE5\xB8\xB8\xE8\xA7\x84\" xfId=\"0\" "
                        "builtinId=\"0\"/>"),
            std::string::npos);
  EXPECT_NE(styles.find("<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
                        "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>"),
            std::string::npos);

  // The sheet-per-page form writes black as rgb too.
  const std::string pageStyles = xlsxStyles(fonts, true);
  EXPECT_NE(pageStyles.find("<sz val=\"10\"/><color rgb=\"FF000000\"/>"), std::string::npos);
}

TEST(XlsxFontTableTest, LightFontsOnTheUnfilledSheetAreBlack) {
  // Cells have no fill of their own: a font colour of relative luminance above 0.85 would not
  // show on the white sheet and is written as the default black.
  struct Case {
    // The low byte is red, so 0x00FFFF is full red and green without blue: 0.2126 + 0.7152 =
    // 0.928, above the bound. Green alone gives 0.715 and is kept.
    int color; // 0x00BBGGRR
    int written;
  } cases[] = {
      {0xFFFFFF, 0},        // white
      {0xEEEEEE, 0},        // luminance 0.855
      {0x00FFFF, 0},        // yellow, 0.928
      {0xE0E0E0, 0xE0E0E0}, // 0.745
      {0x0000FF, 0x0000FF}, // red
      {0x808080, 0x808080},
      {0x00FF00, 0x00FF00}, // green, 0.715
  };
  for (const Case &c : cases) {
    EXPECT_EQ(fontOfText(textIn("Arial", 9, c.color)).color, c.written) << std::hex << c.color;
  }
  XlsxFontTable fonts;
  KvPdfText whiteHeader = textIn("Helvetica", 9, 0xFFFFFF);
  KvPdfText blackBody = textIn("Helvetica", 9, 0);
  KvPdfText whiteDefault = textIn(kSongti, 11, 0xFFFFFF);
  for (const KvPdfText *t : {&whiteHeader, &blackBody, &whiteDefault}) {
    fonts.registerText(*t);
  }
  fonts.number();
  // The colour is replaced before the key is compared, so the white header and the black body
  // share one entry, and white 11 point Songti turns into the default font and needs none.
  ASSERT_EQ(fonts.fonts().size(), 1u);
  EXPECT_EQ(fonts.styleOf(&whiteHeader), fonts.styleOf(&blackBody));
  EXPECT_EQ(fonts.styleOf(&whiteDefault), 0);
  // This form writes even black as rgb, so a white that slipped through would appear as FFFFFFFF.
  const std::string styles = xlsxStyles(fonts, true);
  EXPECT_EQ(styles.find("FFFFFFFF"), std::string::npos) << styles;
}

TEST(XlsxFontTableTest, KeysCompareSizeThenUnsignedColourThenName) {
  // A key is name, size, colour, though the name is compared last. Size is signed, so -1 comes
  // before 0 even with the later name.
  EXPECT_TRUE(compareFontKeys({"Z", -1, 0}, {"A", 0, 0}));
  EXPECT_TRUE(compareFontKeys({"Z", 9, 5}, {"A", 9, -1})); // -1 is the largest colour
  EXPECT_TRUE(compareFontKeys({"A", 9, 5}, {"B", 9, 5}));
  // Equal keys must not come before each other; sorting and ordered containers rely on this strict
  // order.
  EXPECT_FALSE(compareFontKeys({"A", 9, 5}, {"A", 9, 5}));
  // A font name that needs escaping stays well-formed.
  XlsxFontTable fonts;
  // In an attribute the quote is escaped too, whereas cell text keeps it as it is. The control
  // character is dropped.
  KvPdfText odd = textIn("A&B\"C\x01", 10, 0);
  fonts.registerText(odd);
  fonts.number();
  EXPECT_NE(xlsxStyles(fonts, false).find("<name val=\"A&amp;B&quot;C\"/>"), std::string::npos);
}

TEST(XlsxReferenceTest, ColumnsAndRows) {
  struct Case {
    int column;
    const char *name;
  } columns[] = {{1, "A"},   {26, "Z"},   {27, "AA"}, {52, "AZ"},
                 {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
  // Letters count from 1 to 26 with no zero, so after Z (26) comes AA (26 + 1), and ZZ is 26 * 26
  // + 26 = 702. XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last column of the format.
  for (const Case &c : columns) {
    EXPECT_EQ(columnName(c.column), c.name) << c.column;
  }
  EXPECT_EQ(columnName(0), "");
  // Covers a single letter only: past 26 the result is empty, where columnName goes on to "AA".
  EXPECT_EQ(columnLetter(1), "A");
  EXPECT_EQ(columnLetter(26), "Z");
  EXPECT_EQ(columnLetter(27), "");
  // Column first, then row: 28 is 26 + 2, hence "AB".
  EXPECT_EQ(cellRef(28, 7), "AB7");
  struct RowCase {
    const char *ref;
    int row;
  } rows[] = {{"B12", 12}, {"AB", 0}, {"A1B22", 22}, {" C 3 4", 34}, {"", 0}};
  // A letter discards the digits read before it, so "A1B22" gives 22, while spaces are skipped, so
  // " C 3 4" gives 34. Without digits the row is 0, which no real row has.
  for (const RowCase &c : rows) {
    EXPECT_EQ(rowFromCellRef(c.ref), c.row) << c.ref;
  }
}

TEST(XlsxPartsTest, WorkbookPartsListTheSheets) {
  const std::string types = xlsxContentTypes(2);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(types.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "\n<Override ContentType=\"application/vnd.openxmlformats-"
                        "officedocument.theme+xml\" PartName=\"/xl/theme/theme1.xml\"/>\n",
                        0),
            0u);
  const std::string sheetType = "ContentType=\"application/vnd.openxmlformats-officedocument."
                                "spreadsheetml.worksheet+xml\" PartName=\"/xl/worksheets/sheet";
  // The shared strings entry directly after sheet 2 also shows that no third sheet is listed.
  EXPECT_NE(types.find(sheetType + "2.xml\"/>\n<Override ContentType=\"application/"
                                   "vnd.openxmlformats-officedocument.spreadsheetml."
                                   "sharedStrings+xml\""),
            std::string::npos);
  EXPECT_LT(types.find("Extension=\"rels\""), types.find("/xl/workbook.xml"));
  EXPECT_LT(types.find("/xl/sharedStrings.xml"), types.find("/docProps/core.xml"));

  const std::string workbook = xlsxWorkbook(2);
  EXPECT_NE(workbook.find("<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
                          "<sheet name=\"Sheet2\" sheetId=\"2\" r:id=\"rId2\"/></sheets>"
                          "<calcPr calcId=\"124519\"/></workbook>"),
            std::string::npos);
  EXPECT_NE(workbook.find("<fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" "
                          "rupBuild=\"4505\"/><workbookPr filterPrivacy=\"1\" "
                          "defaultThemeVersion=\"124226\"/>"),
            std::string::npos);
  // No sheets still give an open and a close tag, not a self-closing one.
  EXPECT_NE(xlsxWorkbook(0).find("<sheets></sheets>"), std::string::npos);

  // The sheets take the first ids, matching the r:id values in the workbook, and the other parts
  // follow. The theme is therefore rId1 without sheets, and with two sheets the shared strings are
  // rId5.
  const std::string rels = xlsxWorkbookRels(0);
  EXPECT_NE(rels.find("Id=\"rId1\"\nType=\"http://schemas.openxmlformats.org/officeDocument/"
                      "2006/relationships/theme\" Target=\"theme/theme1.xml\""),
            std::string::npos);
  const std::string rels2 = xlsxWorkbookRels(2);
  EXPECT_NE(rels2.find("Id=\"rId2\"\nType=\"http://schemas.openxmlformats.org/officeDocument/"
                       "2006/relationships/worksheet\" Target=\"worksheets/sheet2.xml\""),
            std::string::npos);
  EXPECT_NE(rels2.find("Id=\"rId5\"\nType=\"http://schemas.openxmlformats.org/officeDocument/"
                       "2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\""),
            std::string::npos);

  const std::string packageRels = xlsxPackageRels();
  // The package relationships are written in descending id order.
  EXPECT_LT(packageRels.find("rId3"), packageRels.find("rId2"));
  EXPECT_LT(packageRels.find("rId2"), packageRels.find("rId1"));
  EXPECT_NE(packageRels.find("Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                             "officeDocument/2006/relationships/officeDocument\" "
                             "Target=\"xl/workbook.xml\""),
            std::string::npos);

  const std::string app = xlsxAppProperties(2);
  EXPECT_EQ(between(app, "<Application>", "<"), "Microsoft Excel");
  // The first such entry is the heading for the group of sheets; the sheet names come in the later
  // vector.
  EXPECT_EQ(between(app, "<vt:lpstr>", "<"), "\xE5\xB7\xA5\xE4\xBD\x9C\xE8\xA1\xA8");
  EXPECT_EQ(between(app, "<vt:i4>", "<"), "2");
  EXPECT_NE(app.find("<vt:vector size=\"2\" baseType=\"lpstr\"><vt:lpstr>Sheet1</vt:lpstr>"
                     "<vt:lpstr>Sheet2</vt:lpstr></vt:vector>"),
            std::string::npos);
  EXPECT_EQ(between(app, "<AppVersion>", "<"), "12.0000");
}

TEST(XlsxPartsTest, SharedStringsHoldTheirCounts) {
  // The total is passed in, while the unique count is the length of the list. The strings must
  // arrive escaped: "&amp;" is written as it stands and not escaped again.
  const std::string sst = xlsxSharedStrings(5, {"a", "AB&amp;C"});
  EXPECT_NE(sst.find("count=\"5\" uniqueCount=\"2\"><si><t>a</t><phoneticPr fontId=\"1\" "
                     "type=\"noConversion\"/></si><si><t>AB&amp;C</t>"),
            std::string::npos);
}
