/*
 * Builds the XML parts of an XLSX workbook and writes them into a folder that must already hold
 * part of the package. Fonts and cell texts are first collected in two tables, then numbered, and
 * then looked up for the indexes that the worksheets carry; the styles and shared-strings parts
 * list the entries in that same order, so nothing may be added after numbering. Sheet numbers from
 * 1 tie together file names, relationship ids and content types, so the builders that take a sheet
 * count must all get the same one. writeXlsxBook takes that count from the finished book and stops
 * at the first part that fails.
 */
#include "writers/XlsxParts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "base/Utf8Codec.h"
#include "model/KvPdf.h"
#include "writers/OfficePackage.h"
#include "writers/XmlText.h"

namespace {

const char *const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char *const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char *const kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char *const kContentTypeNs = "http://schemas.openxmlformats.org/package/2006/content-types";
// Ends in a slash because the kind of the relationship, such as "worksheet" or "styles", is
// appended to it.
const char *const kOfficeRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const char *const kTypePrefix = "application/vnd.openxmlformats-officedocument.";

// "宋体" and "常规" in UTF-8.
const char *const kDefaultFontName = "\xE5\xAE\x8B\xE4\xBD\x93";
const char *const kNormalStyleName = "\xE5\xB8\xB8\xE8\xA7\x84";
// "工作表".
const char *const kWorksheetsHeading = "\xE5\xB7\xA5\xE4\xBD\x9C\xE8\xA1\xA8";

const char kHexDigits[] = "0123456789ABCDEF";

// High digit first. The masks keep both indexes within the digit table, so just the low eight bits
// of the value count: 200 gives "C8".
void appendHexByte(std::string &out, int value) {
  out += kHexDigits[(value >> 4) & 0xF];
  out += kHexDigits[value & 0xF];
}

// "FF" and the red, green and blue digits of a 0x00BBGGRR colour.
std::string argbOf(int color) {
  // The leading "FF" is full opacity. Red sits in the lowest byte of the colour but comes first in
  // the text, so 0x00FF8000 becomes "FF0080FF".
  std::string out = "FF";
  appendHexByte(out, color & 0xFF);
  appendHexByte(out, (color >> 8) & 0xFF);
  appendHexByte(out, (color >> 16) & 0xFF);
  return out;
}

std::string num(long value) {
  return officeNumber(value);
}

// The declaration and the part's root element opened with its namespace, up to the closing
// quote of the namespace.
std::string openPart(const char *element, const char *ns) {
  // The start tag stays open so that a caller can add attributes of its own; the caller must also
  // write the closing bracket.
  std::string out = kXlsxDeclaration;
  out += "<";
  out += element;
  out += " xmlns=\"";
  out += ns;
  out += "\"";
  return out;
}

// An override gives the type of one part, named by its absolute path in the package; it takes
// precedence over the default for the part's extension.
void appendOverride(std::string &out, const std::string &type, const std::string &part) {
  out += "<Override ContentType=\"" + type + "\" PartName=\"" + part + "\"/>\n";
}

void appendDefault(std::string &out, const std::string &type, const std::string &extension) {
  out += "<Default ContentType=\"" + type + "\" Extension=\"" + extension + "\"/>\n";
}

} // namespace

// ---- Cell text ----

std::string recodeThroughLocale(std::string_view utf8) {
  // Copies the bytes of each character XML allows and drops the rest, so the result is valid UTF-8
  // and never longer than the input, which the reservation covers.
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t code;
    std::size_t len = utf8_detail::decodeOne(utf8, i, &code);
    // A length of 0 means no character could be decoded here. Moving on by a single byte keeps the
    // loop advancing and lets the next byte start a character.
    if (len == 0) {
      ++i;
      continue;
    }
    if (isXmlChar(code)) {
      out.append(utf8.substr(i, len));
    }
    i += len;
  }
  return out;
}

namespace {

// Comparing single bytes works on UTF-8, since the bytes of a multi-byte character are all 0x80 or
// above. The ideographic space U+3000 is not in the set and stays in the text.
bool isCellSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result points into the caller's text and lives no longer than that text does.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isCellSpace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isCellSpace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Han ideographs, kana and the punctuation and full-width forms of Chinese and Japanese text:
// scripts whose words are not separated by spaces. Hangul is separated by spaces.
bool isWrittenWithoutSpaces(char32_t c) {
  // The last full-width range stops at FF9F because half-width Hangul letters follow it; the
  // Hangul syllables are in none of the ranges either.
  return (c >= 0x2E80 && c <= 0x2FDF) ||   // radicals
         (c >= 0x3000 && c <= 0x30FF) ||   // CJK punctuation, hiragana, katakana
         (c >= 0x31F0 && c <= 0x31FF) ||   // katakana extensions
         (c >= 0x3400 && c <= 0x4DBF) ||   // extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||   // unified ideographs
         (c >= 0xF900 && c <= 0xFAFF) ||   // compatibility ideographs
         (c >= 0xFF00 && c <= 0xFF9F) ||   // full-width forms and half-width katakana
         (c >= 0x20000 && c <= 0x3FFFF);   // supplementary ideographs
}

// The first and the last character of valid UTF-8 text; 0 for none.
char32_t firstChar(std::string_view text) {
  // The 0 returned for empty text lies in none of the ranges of isWrittenWithoutSpaces, so it
  // counts as a character of a spaced script.
  char32_t code = 0;
  return !text.empty() && utf8_detail::decodeOne(text, 0, &code) ? code : 0;
}

char32_t lastChar(std::string_view text) {
  std::size_t at = text.size();
  // Steps back over continuation bytes until the lead byte is at - 1. For "a" followed by a
  // three-byte character, at goes from 4 to 2 and decoding starts at byte 1.
  while (at > 0 && utf8_detail::isContinuation(static_cast<unsigned char>(text[at - 1]))) {
    --at;
  }
  char32_t code = 0;
  return at > 0 && utf8_detail::decodeOne(text, at - 1, &code) ? code : 0;
}

} // namespace

std::string cellText(std::string_view utf8) {
  // Filtering comes before trimming, because dropping an illegal character at either end can
  // uncover white space. The copy is made while the filtered temporary that the view points into
  // still exists.
  return std::string(trimmed(recodeThroughLocale(utf8)));
}

// Joins pieces with one space unless the characters on both sides of the joint belong to scripts
// written without spaces: "Total" and "5" give "Total 5", two Chinese pieces join directly, and a
// Chinese piece next to a Latin one gets the space. The piece must not point into the cell, whose
// storage may move when it grows.
void appendCellPiece(std::string &cell, std::string_view piece) {
  piece = trimmed(piece);
  if (piece.empty()) {
    return;
  }
  if (!cell.empty() &&
      !(isWrittenWithoutSpaces(lastChar(cell)) && isWrittenWithoutSpaces(firstChar(piece)))) {
    cell += ' ';
  }
  cell.append(piece);
}

std::vector<const KvPdfText *> inReadingOrder(std::vector<const KvPdfText *> texts) {
  auto placed = [](const KvPdfText *t) {
    return t && std::isfinite(t->baseline) && std::isfinite(t->xMin);
  };
  // Null pointers and texts with a non-finite position go to the end in their given order. The
  // sorts below read through the pointers, and a NaN would break the ordering they rely on. Nulls
  // remain in the result, so a caller that dereferences it must not pass any in.
  const auto end = std::stable_partition(texts.begin(), texts.end(), placed);
  std::stable_sort(texts.begin(), end, [](const KvPdfText *a, const KvPdfText *b) {
    return a->baseline < b->baseline;
  });
  for (auto line = texts.begin(); line != end;) {
    // A line reaches half a font size below the baseline of its first text, or half the box height
    // when there is no font size. With baseline 100 and size 12 the reach is 106: a text at 103
    // joins the line, one at 106 begins the next. The reach stays tied to the first text, so a run
    // of slightly sinking texts cannot stretch the line.
    const double size = (*line)->fontSize > 0 ? (*line)->fontSize : (*line)->yMax - (*line)->yMin;
    const double reach = (*line)->baseline + 0.5 * (std::isfinite(size) ? size : 0.0);
    // The first text belongs to its line without a test, so the loop moves on even when the size
    // is 0.
    auto next = line + 1;
    while (next != end && (*next)->baseline < reach) {
      ++next;
    }
    // Within a line the left edge alone decides, so small differences of baseline no longer affect
    // the order.
    std::stable_sort(line, next,
                     [](const KvPdfText *a, const KvPdfText *b) { return a->xMin < b->xMin; });
    line = next;
  }
  return texts;
}

std::string escapeCellText(std::string_view utf8) {
  // The cut is made on the plain text, before escaping: an entity such as the one for "&" can then
  // not be split, and it counts as the one character it stands for.
  std::string plain = cellText(utf8);
  // Cut at a character boundary once the text holds kMaxCellTextUnits UTF-16 units.
  std::size_t units = 0;
  std::size_t end = 0;
  while (end < plain.size()) {
    unsigned char lead = static_cast<unsigned char>(plain[end]);
    // The lead byte alone gives the length, which holds because cellText returns valid UTF-8.
    std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A four-byte character lies above U+FFFF and takes a surrogate pair in UTF-16. With one unit
    // left, such a character is left out whole.
    std::size_t charUnits = len == 4 ? 2 : 1;
    if (units + charUnits > kMaxCellTextUnits) {
      break;
    }
    units += charUnits;
    end += len;
  }
  std::string out;
  appendXmlEscaped(out, std::string_view(plain).substr(0, end), false);
  return out;
}

std::string cellTextToXml(std::wstring_view text) {
  return escapeCellText(xmlLegalUtf8(text));
}

// ---- Fonts ----

bool compareFontKeys(const XlsxFontEntry &a, const XlsxFontEntry &b) {
  // Orders by size, then colour, then name. Comparing colours as unsigned puts a value with the
  // top bit set after the others instead of before them.
  if (a.size != b.size) {
    return a.size < b.size;
  }
  if (a.color != b.color) {
    return static_cast<unsigned>(a.color) < static_cast<unsigned>(b.color);
  }
  return a.name < b.name;
}

bool isDefaultFont(const XlsxFontEntry &font) {
  // Must describe the same font as the first one xlsxStyles writes, since texts in this font are
  // not registered and get style 0.
  return font.size == 11 && font.color == 0 && font.name == kDefaultFontName;
}

// The sRGB luminance, from 0 for black to 1 for white: each component is made linear before
// weighting, and green weighs most, pure green giving 0.7152. The mask inside the lambda lets the
// callers shift without masking.
double relativeLuminance(int color) {
  auto linear = [](int component) {
    const double v = (component & 0xFF) / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color) + 0.7152 * linear(color >> 8) + 0.0722 * linear(color >> 16);
}

XlsxFontEntry fontOfText(const KvPdfText &text) {
  // Colours lighter than the limit become black, because the cells have no fill and pale text
  // would hardly show on a white sheet. Registering and looking up both go through this function,
  // so their keys agree.
  const int color = relativeLuminance(text.color) > kXlsxLightColor ? 0 : text.color;
  return XlsxFontEntry{text.fontName, text.fontSize, color};
}

void XlsxFontTable::registerText(const KvPdfText &text) {
  XlsxFontEntry font = fontOfText(text);
  if (!isDefaultFont(font)) {
    // The 0 is a placeholder until number() runs.
    fonts_.emplace(std::move(font), 0);
  }
}

// Counts from 1 because 0 is the default cell style. It must run after the last registerText and
// before the first styleOf: a font still holding its placeholder would silently be given the
// default style.
void XlsxFontTable::number() {
  int n = 0;
  for (auto &entry : fonts_) {
    entry.second = ++n;
  }
}

int XlsxFontTable::styleOf(const KvPdfText *text) const {
  if (!text) {
    return 0;
  }
  auto it = fonts_.find(fontOfText(*text));
  // The default font is never registered, so it ends up here as not found and gets style 0, as a
  // null text does.
  return it == fonts_.end() ? 0 : it->second;
}

// ---- Shared strings ----

void XlsxStringTable::number() {
  // Counts from 0, unlike the fonts, because a cell refers to a shared string by its zero-based
  // position in the list.
  int n = 0;
  for (auto &entry : strings_) {
    entry.second = n++;
  }
}

int XlsxStringTable::indexOf(const std::string &text) const {
  auto it = strings_.find(text);
  // The sheet writer puts this number into the cell as it is, so ask just for texts that were
  // added before numbering.
  return it == strings_.end() ? -1 : it->second;
}

// ---- Cell references ----

std::string columnName(int column) {
  // Base 26 with digits 1 to 26 and no zero, hence the column - 1 in both steps. Column 28 gives
  // "B" with 1 left over, then "A" in front: "AB". Column 26 gives "Z", and 0 or less gives an
  // empty name.
  std::string letters;
  while (column > 0) {
    int digit = (column - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + digit));
    column = (column - 1) / 26;
  }
  return letters;
}

std::string columnLetter(int n) {
  // Covers single letters only: 27 gives an empty string, where columnName gives "AA".
  if (n < 1 || n > 26) {
    return std::string();
  }
  return std::string(1, static_cast<char>('A' + n - 1));
}

std::string cellRef(int column, int row) {
  return columnName(column) + num(row);
}

// The last run of digits wins: "A12" gives 12 and "A1:C7" gives 7. White space is skipped without
// ending a run, and a reference without digits gives 0.
int rowFromCellRef(std::string_view ref) {
  long value = 0;
  bool inDigits = false;
  for (char c : ref) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      continue;
    }
    if (c >= '0' && c <= '9') {
      if (!inDigits) {
        value = 0;
        inDigits = true;
      }
      // Further digits are ignored once the value has nine, which keeps it at 999999999 at most
      // and within an int.
      if (value < 100000000) {
        value = value * 10 + (c - '0');
      }
    } else {
      inDigits = false;
    }
  }
  return static_cast<int>(value);
}

// ---- Package parts ----

const char *const kXlsxDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

const char *const kXlsxWorksheetOpen =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";

// Follows the merged ranges, or the sheet data when there are none; the schema fixes this order of
// elements. Font 1 is the second font of xlsxStyles, the 9-point one.
const char *const kXlsxWorksheetEnd =
    "<phoneticPr fontId=\"1\" type=\"noConversion\"/>"
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
    "footer=\"0.3\"/>"
    "<pageSetup paperSize=\"9\" orientation=\"portrait\" horizontalDpi=\"200\" "
    "verticalDpi=\"200\"/></worksheet>";

// Declares the theme and core-properties parts too, although writeXlsxBook does not write them;
// the folder has to supply them. The sheet paths must match those of xlsxWorksheetName.
std::string xlsxContentTypes(int sheets) {
  const std::string prefix = kTypePrefix;
  std::string out = kXlsxDeclaration;
  out += "\n<Types xmlns=\"";
  out += kContentTypeNs;
  out += "\">\n";
  appendOverride(out, prefix + "theme+xml", "/xl/theme/theme1.xml");
  appendOverride(out, prefix + "spreadsheetml.styles+xml", "/xl/styles.xml");
  appendDefault(out, "application/vnd.openxmlformats-package.relationships+xml", "rels");
  appendDefault(out, "application/xml", "xml");
  appendOverride(out, prefix + "spreadsheetml.sheet.main+xml", "/xl/workbook.xml");
  appendOverride(out, prefix + "extended-properties+xml", "/docProps/app.xml");
  for (int i = 1; i <= sheets; ++i) {
    appendOverride(out, prefix + "spreadsheetml.worksheet+xml",
                   "/xl/worksheets/sheet" + num(i) + ".xml");
  }
  appendOverride(out, prefix + "spreadsheetml.sharedStrings+xml", "/xl/sharedStrings.xml");
  appendOverride(out, "application/vnd.openxmlformats-package.core-properties+xml",
                 "/docProps/core.xml");
  out += "</Types>";
  return out;
}

std::string xlsxWorkbook(int sheets) {
  std::string out = openPart("workbook", kMainNs);
  out += " xmlns:r=\"";
  out += kRelNs;
  out += "\"><fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
         "<workbookPr filterPrivacy=\"1\" defaultThemeVersion=\"124226\"/>"
         "<bookViews><workbookView xWindow=\"0\" yWindow=\"90\" windowWidth=\"19200\" "
         "windowHeight=\"11640\"/></bookViews><sheets>";
  for (int i = 1; i <= sheets; ++i) {
    // The id must be the one xlsxWorkbookRels gives the same sheet, which is why the sheets come
    // first there.
    out += "<sheet name=\"Sheet" + num(i) + "\" sheetId=\"" + num(i) + "\" r:id=\"rId" + num(i) +
           "\"/>";
  }
  out += "</sheets><calcPr calcId=\"124519\"/></workbook>";
  return out;
}

std::string xlsxWorkbookRels(int sheets) {
  const std::string typePrefix = kOfficeRelType;
  std::string out = openPart("Relationships", kPackageRelNs);
  out += ">";
  // Targets are relative to the xl folder, where the workbook part lies.
  auto relationship = [&](int id, const char *type, const std::string &target) {
    out += "<Relationship Id=\"rId" + num(id) + "\"\nType=\"" + typePrefix + type +
           "\" Target=\"" + target + "\"/>";
  };
  for (int i = 1; i <= sheets; ++i) {
    relationship(i, "worksheet", "worksheets/sheet" + num(i) + ".xml");
  }
  // The remaining ids follow those of the sheets: with three sheets the theme is rId4, the styles
  // rId5 and the shared strings rId6.
  relationship(sheets + 1, "theme", "theme/theme1.xml");
  relationship(sheets + 2, "styles", "styles.xml");
  relationship(sheets + 3, "sharedStrings", "sharedStrings.xml");
  out += "</Relationships>";
  return out;
}

// The entry point of the package: a reader finds the workbook through the officeDocument
// relationship. Targets here are relative to the package root.
std::string xlsxPackageRels() {
  std::string out = openPart("Relationships", kPackageRelNs);
  out += "><Relationship Id=\"rId3\" Type=\"";
  out += kOfficeRelType;
  out += "extended-properties\" Target=\"docProps/app.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
         "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
         "<Relationship Id=\"rId1\" Type=\"";
  out += kOfficeRelType;
  out += "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
  return out;
}

std::string xlsxAppProperties(int sheets) {
  std::string out = kXlsxDeclaration;
  out += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "extended-properties\" xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/"
         "2006/docPropsVTypes\"><Application>Microsoft Excel</Application>"
         "<DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
         "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>";
  out += kWorksheetsHeading;
  // The sheet count appears as the number beside the heading and as the size of the title list,
  // and must equal the number of titles written below. The titles repeat the sheet names of
  // xlsxWorkbook.
  out += "</vt:lpstr></vt:variant><vt:variant><vt:i4>" + num(sheets) +
         "</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"" +
         num(sheets) + "\" baseType=\"lpstr\">";
  for (int i = 1; i <= sheets; ++i) {
    out += "<vt:lpstr>Sheet" + num(i) + "</vt:lpstr>";
  }
  out += "</vt:vector></TitlesOfParts><LinksUpToDate>false</LinksUpToDate>"
         "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>"
         "<AppVersion>12.0000</AppVersion></Properties>";
  return out;
}

// Writes two fixed fonts and then the registered ones, and one default cell format followed by one
// for each registered font. The formats are in the order number() counted, so the value styleOf
// returns is the position of the format.
std::string xlsxStyles(const XlsxFontTable &fonts, bool blackAsRgb) {
  const long count = static_cast<long>(fonts.fonts().size());
  std::string out = openPart("styleSheet", kMainNs);
  out += "><fonts count=\"" + num(count + 2) + "\">";
  out += "<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"";
  out += kDefaultFontName;
  out += "\"/><family val=\"2\"/><charset val=\"134\"/><scheme val=\"minor\"/></font>"
         "<font><sz val=\"9\"/><name val=\"";
  out += kDefaultFontName;
  out += "\"/><family val=\"2\"/><charset val=\"134\"/><scheme val=\"minor\"/></font>";
  for (const auto &entry : fonts.fonts()) {
    const XlsxFontEntry &font = entry.first;
    // Clamped just when written: the table keeps the size as it was registered, so sizes beyond
    // the limits still have entries and numbers of their own.
    out += "<font><sz val=\"" + num(std::clamp(font.size, kXlsxMinFontSize, kXlsxMaxFontSize)) + "\"/>";
    // Black is written as "FF000000" when blackAsRgb is set, and otherwise as the theme's text
    // colour; other colours are written by value in both cases.
    if (font.color != 0 || blackAsRgb) {
      out += "<color rgb=\"" + argbOf(font.color) + "\"/>";
    } else {
      out += "<color theme=\"1\"/>";
    }
    out += "<name val=\"";
    // The name comes from the document, so it is filtered and escaped before it goes into the
    // attribute.
    appendXmlEscaped(out, recodeThroughLocale(font.name), true);
    out += "\"/><family val=\"2\"/></font>";
  }
  out += "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
         "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
         "borderId=\"0\"><alignment vertical=\"center\"/></xf></cellStyleXfs>";
  out += "<cellXfs count=\"" + num(count + 1) + "\">";
  out += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\">"
         "<alignment vertical=\"center\"/></xf>";
  for (long k = 1; k <= count; ++k) {
    // Two fixed fonts precede the registered ones, so format 1 uses font 2, format 2 uses font 3
    // and so on.
    out += "<xf numFmtId=\"0\" fontId=\"" + num(k + 1) +
           "\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\">"
           "<alignment vertical=\"center\"/></xf>";
  }
  out += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"";
  out += kNormalStyleName;
  out += "\" xfId=\"0\" builtinId=\"0\"/></cellStyles><dxfs count=\"0\"/>"
         "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
         "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
  return out;
}

// The texts must already be escaped, as they are inserted unchanged, and must come in the order of
// their numbers. The count is of the cells that refer to strings: two cells with the same text
// give a count of 2 and a unique count of 1.
std::string xlsxSharedStrings(long count, const std::vector<std::string> &escapedTexts) {
  std::string out = openPart("sst", kMainNs);
  out += " count=\"" + num(count) + "\" uniqueCount=\"" +
         num(static_cast<long>(escapedTexts.size())) + "\">";
  for (const std::string &text : escapedTexts) {
    out += "<si><t>" + text + "</t><phoneticPr fontId=\"1\" type=\"noConversion\"/></si>";
  }
  out += "</sst>";
  return out;
}

bool writeXlsxPart(const std::string &folder, const std::string &name, const std::string &text,
                   std::string *failure) {
  // The whole part is filtered once more here, markup included, so bytes that are not valid UTF-8
  // do not reach the file.
  return writePart(folder + "/" + name, recodeThroughLocale(text), failure);
}

std::string xlsxWorksheetName(int n) {
  return std::string(kXlsxWorksheetsFolder) + "/sheet" + num(n) + ".xml";
}

// Leaves the worksheet element open. The caller adds the columns, the sheet data and the merged
// ranges in that order, then kXlsxWorksheetEnd, which closes it.
std::string xlsxSheetStart(const std::string &dimension) {
  std::string out = kXlsxDeclaration;
  out += kXlsxWorksheetOpen;
  out += "<dimension ref=\"" + dimension + "\"/>";
  out += "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
         "<sheetFormatPr defaultRowHeight=\"13.5\"/>";
  return out;
}

std::string xlsxMergeCells(const std::vector<std::string> &ranges) {
  // The schema requires at least one range inside the element, so without ranges the element is
  // left out altogether.
  if (ranges.empty()) {
    return std::string();
  }
  std::string out = "<mergeCells count=\"" + num(static_cast<long>(ranges.size())) + "\">";
  for (const std::string &range : ranges) {
    out += "<mergeCell ref=\"" + range + "\"/>";
  }
  out += "</mergeCells>";
  return out;
}

namespace {

bool isFolder(const std::string &path) {
  // With an error code the check does not throw for a path that is missing or cannot be read; it
  // returns false.
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// Makes the folder when its parent is there; an existing folder is fine.
void makeSubfolder(const std::string &folder, const char *name) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::path(folder) / name;
  // Creates one level and no parents, so a missing "xl" is not made up for here and shows later
  // when need("xl") fails. An error of the creation itself is ignored; the later folder checks and
  // writes report it.
  if (isFolder(path.parent_path().string())) {
    std::filesystem::create_directory(path, error);
  }
}

} // namespace

// Writes the parts in a fixed order and returns false at the first failure, leaving the parts
// written so far in the folder. The failure pointer must not be null, since a missing folder is
// reported through it.
bool writeXlsxBook(const std::string &folder, const XlsxBook &book, std::string *failure) {
  const int sheets = static_cast<int>(book.worksheets.size());
  makeSubfolder(folder, "_rels");
  makeSubfolder(folder, "xl/_rels");
  makeSubfolder(folder, kXlsxWorksheetsFolder);
  auto put = [&](const std::string &name, const std::string &text) {
    return writeXlsxPart(folder, name, text, failure);
  };
  auto need = [&](const std::string &name) {
    if (isFolder(folder + "/" + name)) {
      return true;
    }
    *failure = "the workbook template has no folder \"" + name + "\"";
    return false;
  };
  // The chain stops at its first false, so each folder check guards what comes after it. The theme
  // folder is checked because the workbook relationships point into it, though nothing is written
  // there.
  if (!put(kXlsxContentTypesName, xlsxContentTypes(sheets)) ||
      !put(kXlsxAppName, xlsxAppProperties(sheets)) || !need("xl") ||
      !put(kXlsxWorkbookName, xlsxWorkbook(sheets)) ||
      (book.stylesBeforeSheets && !put(kXlsxStylesName, book.styles)) ||
      !put(kXlsxWorkbookRelsName, xlsxWorkbookRels(sheets)) || !need("xl/theme") ||
      !need(kXlsxWorksheetsFolder)) {
    return false;
  }
  for (int n = 1; n <= sheets; ++n) {
    if (!put(xlsxWorksheetName(n), book.worksheets[static_cast<std::size_t>(n - 1)])) {
      return false;
    }
  }
  // The flag is tested here the opposite way from above, so the styles are written exactly once,
  // either before the worksheets or after the shared strings.
  return put(kXlsxSharedStringsName, book.sharedStrings) &&
         (book.stylesBeforeSheets || put(kXlsxStylesName, book.styles)) && need("_rels") &&
         put(kXlsxPackageRelsName, xlsxPackageRels());
}
