// What the two workbook writers share: cell text, the font table of the style sheet, the
// shared-string table, cell references, and the package parts that do not depend on the sheet
// layout. Part builders return the whole part as UTF-8 text; writeXlsxPart puts it into a file.
#ifndef QUENDRA_WRITERS_XLSXPARTS_H
#define QUENDRA_WRITERS_XLSXPARTS_H

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class KvPdfText;

// ---- Cell text ----

// Longest cell text a workbook holds, in UTF-16 units.
constexpr std::size_t kMaxCellTextUnits = 32767;

// The text with invalid UTF-8 and the characters XML cannot hold dropped; valid text comes back
// unchanged. Every part passes through it before it is written.
std::string recodeThroughLocale(std::string_view utf8);

// Cell text as written: cellText cut to kMaxCellTextUnits, with &, < and > escaped. Quotes
// stay.
std::string escapeCellText(std::string_view utf8);

// escapeCellText of the wide text.
std::string cellTextToXml(std::wstring_view text);

// The XML-legal characters of the text as the model gives them, without the white space
// (space, tab, line feed, carriage return) at its two ends; uncut and unescaped.
std::string cellText(std::string_view utf8);

// Appends one text of a cell to the cell's text: without the white space at its ends, and
// after one space unless the cell or the piece is empty, or both sides of the join are of a
// script written without spaces (Chinese and Japanese characters and their punctuation).
void appendCellPiece(std::string &cell, std::string_view piece);

// The texts of one cell in reading order, as the text target reads them: line by line from
// the top, left to right within a line. A text whose baseline lies less than half the font size
// of a line's first text below that text's baseline stands on that line; texts without a finite
// baseline or left edge follow in their given order.
std::vector<const KvPdfText *> inReadingOrder(std::vector<const KvPdfText *> texts);

// Ranges of the format: font sizes and row heights in points, column widths in characters.
constexpr int kXlsxMinFontSize = 1;
constexpr int kXlsxMaxFontSize = 409;
constexpr long kXlsxMaxRowHeight = 409;
constexpr long kXlsxMaxColumnWidth = 255;

// ---- Fonts ----

// One font of a style sheet; the colour is 0x00BBGGRR.
struct XlsxFontEntry {
  std::string name;
  int size = 0;
  int color = 0;
};

// Size (signed), then colour (unsigned), then name in byte order.
bool compareFontKeys(const XlsxFontEntry &a, const XlsxFontEntry &b);

struct XlsxFontLess {
  bool operator()(const XlsxFontEntry &a, const XlsxFontEntry &b) const {
    return compareFontKeys(a, b);
  }
};

// The default font, "宋体" 11 black: font 0 and cell format 0 of every style sheet.
bool isDefaultFont(const XlsxFontEntry &font);

// Relative luminance (0 black to 1 white) above which a font colour does not show on the
// white sheet.
constexpr double kXlsxLightColor = 0.85;
// Relative luminance of a 0x00BBGGRR colour, its sRGB components linearised.
double relativeLuminance(int color);

// The text's font. The cells of a workbook have no fill of their own, so a colour lighter
// than kXlsxLightColor (white text of a dark table header) is written as the default black.
XlsxFontEntry fontOfText(const KvPdfText &text);

// The distinct fonts of an export in compareFontKeys order. Cell style k (from 1) is the k-th
// font; the style sheet writes it as font k + 1, after the two defaults.
class XlsxFontTable {
public:
  // Adds the text's font unless it is the default font.
  void registerText(const KvPdfText &text);
  // Numbers the fonts in order; call once after the last registration.
  void number();
  // Cell style of a cell whose first text is `text`: the font's number, 0 for the default
  // font, a font never registered, or no text.
  int styleOf(const KvPdfText *text) const;
  // Fonts in order, each with its number (0 before number()).
  const std::map<XlsxFontEntry, int, XlsxFontLess> &fonts() const { return fonts_; }

private:
  std::map<XlsxFontEntry, int, XlsxFontLess> fonts_;
};

// ---- Shared strings ----

// The distinct strings of an export in ascending byte order; a string's index is its 0-based
// position, fixed by number() after the last add.
class XlsxStringTable {
public:
  void add(const std::string &text) { strings_.emplace(text, 0); }
  void number();
  // Index of a string added before number(); -1 for any other.
  int indexOf(const std::string &text) const;
  std::size_t size() const { return strings_.size(); }
  const std::map<std::string, int> &strings() const { return strings_; }

private:
  std::map<std::string, int> strings_;
};

// ---- Cell references ----

// Column letters of a 1-based column number, bijective base 26: 1 "A", 26 "Z", 27 "AA".
// Empty for numbers below 1.
std::string columnName(int column);
// "A" to "Z" for 1 to 26, empty otherwise.
std::string columnLetter(int n);
// Column letters and row number, as "AB12".
std::string cellRef(int column, int row);
// The number of the last run of digits of a reference (white space skipped), 0 without digits.
int rowFromCellRef(std::string_view ref);

// ---- Package parts ----

// The parts' names inside the package.
constexpr const char *kXlsxContentTypesName = "[Content_Types].xml";
constexpr const char *kXlsxWorkbookName = "xl/workbook.xml";
constexpr const char *kXlsxWorkbookRelsName = "xl/_rels/workbook.xml.rels";
constexpr const char *kXlsxPackageRelsName = "_rels/.rels";
constexpr const char *kXlsxAppName = "docProps/app.xml";
constexpr const char *kXlsxStylesName = "xl/styles.xml";
constexpr const char *kXlsxSharedStringsName = "xl/sharedStrings.xml";
// Folder of the worksheets "sheet1.xml", "sheet2.xml", ...
constexpr const char *kXlsxWorksheetsFolder = "xl/worksheets";

// The XML declaration every part starts with.
extern const char *const kXlsxDeclaration;
// The worksheet's opening tag, with the relationships namespace under the prefix r.
extern const char *const kXlsxWorksheetOpen;
// What follows the sheet data (and merges) of every worksheet, closing tag included.
extern const char *const kXlsxWorksheetEnd;

std::string xlsxContentTypes(int sheets);
std::string xlsxWorkbook(int sheets);
std::string xlsxWorkbookRels(int sheets);
std::string xlsxPackageRels();
std::string xlsxAppProperties(int sheets);
// The style sheet of the fonts, sizes kept within kXlsxMinFontSize to kXlsxMaxFontSize. blackAsRgb: black fonts get rgb "FF000000" instead of the
// theme colour (the sheet-per-page form).
std::string xlsxStyles(const XlsxFontTable &fonts, bool blackAsRgb);
// The shared-string part: `count` references, the written (escaped) texts in index order.
std::string xlsxSharedStrings(long count, const std::vector<std::string> &escapedTexts);

// The declaration, the worksheet's opening tag, `dimension` with the reference, `sheetViews`
// (tab selected) and `sheetFormatPr`: the start of every worksheet.
std::string xlsxSheetStart(const std::string &dimension);
// `mergeCells` holding the ranges; empty without ranges.
std::string xlsxMergeCells(const std::vector<std::string> &ranges);

// Every part of a workbook, ready to be written.
struct XlsxBook {
  std::vector<std::string> worksheets; // sheet 1, 2, ...
  std::string styles;
  std::string sharedStrings;
  bool stylesBeforeSheets = true; // false: the style sheet follows the sheets
};

// Writes the book's parts into a work folder that holds a copy of the template: makes "_rels",
// and "xl/_rels" and "xl/worksheets" when "xl" is there, then writes the parts in order, testing
// "xl", "xl/theme", "xl/worksheets" and "_rels" where they are first needed. False, with
// *failure saying why, at the first missing folder or part that cannot be written.
bool writeXlsxBook(const std::string &folder, const XlsxBook &book, std::string *failure);

// Writes the part, after recodeThroughLocale, to folder + "/" + name, replacing the file.
// False, with *failure saying why, when it cannot be written whole.
bool writeXlsxPart(const std::string &folder, const std::string &name, const std::string &text,
                   std::string *failure);

// The worksheet file name of sheet n inside the package: "xl/worksheets/sheet<n>.xml".
std::string xlsxWorksheetName(int n);

#endif
