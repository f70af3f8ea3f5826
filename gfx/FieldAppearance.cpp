#include "gfx/FieldAppearance.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>

#include "base/ErrorReport.h"
#include "fonts/GfxFont.h"
#include "fonts/GfxFontCache.h"
#include "pdf/Annotation.h"
#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/Memory.h"
#include "pdf/PdfObject.h"
#include "pdf/TextString.h"

namespace {

using Glyph = FieldAppearanceMaker::Glyph;
using FontCodes = FieldAppearanceMaker::FontCodes;
using Line = std::vector<Glyph>;
using Text = std::vector<unsigned int>;

// Field flags ("Ff").
const int kMultilineFlag = 1 << 12;
const int kPasswordFlag = 1 << 13;
const int kComboFlag = 1 << 17;

// Space kept between the box and the text, in points.
const double kPadding = 2;
// A single line's size when "DA" gives 0, as a share of the box height (then made smaller
// until the line fits the width).
const double kAutoSizeShare = 0.67;
// A multi-line field's size when "DA" gives 0 (then made smaller until its lines fit).
const double kAutoMultilineSize = 12;
const double kMinAutoSize = 4;
const double kAutoSizeStep = 0.5;
// Distance of the lines of a multi-line field, in font sizes.
const double kLineSpacing = 1.15;
// Glyph heights used when a font gives none that make sense; the capitals of Latin fonts
// stand about this high (Helvetica's 0.718), which a font without its own figure is given.
const double kDefaultAscent = 0.8;
const double kDefaultDescent = -0.2;
const double kDefaultCapHeight = 0.72;
// Codes tried for two-byte fonts.
const unsigned int kTwoByteCodes = 0x10000;

// ---- Content text

// Locale-free number for content, at most 3 decimals, and a space.
void appendNumber(std::string *s, double v) {
  char buf[64];
  if (!(v > -1e9 && v < 1e9)) {
    v = 0;
  }
  const std::to_chars_result r =
      std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 3);
  std::string text(buf, r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : 0);
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') {
      text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
      text.pop_back();
    }
  }
  if (text.empty() || text == "-0") {
    text = "0";
  }
  *s += text;
  *s += ' ';
}

const char kHexDigits[] = "0123456789ABCDEF";

// A name token: delimiters, white space and bytes outside printable ASCII escaped.
void appendName(std::string *s, const std::string &name) {
  *s += '/';
  for (unsigned char c : name) {
    if (c <= ' ' || c >= 0x7F || std::strchr("()<>[]{}/%#", c)) {
      *s += '#';
      *s += kHexDigits[c >> 4];
      *s += kHexDigits[c & 15];
    } else {
      *s += static_cast<char>(c);
    }
  }
  *s += ' ';
}

std::string hexOf(const Line &line) {
  std::string s = "<";
  for (const Glyph &g : line) {
    for (unsigned char c : g.bytes) {
      s += kHexDigits[c >> 4];
      s += kHexDigits[c & 15];
    }
  }
  return s + ">";
}

// A name token of content ("/Helv", "/A#20B") as its name.
std::string decodeNameToken(const std::string &token) {
  std::string name;
  for (size_t i = 1; i < token.size(); ++i) {
    if (token[i] == '#' && i + 2 < token.size() &&
        std::isxdigit(static_cast<unsigned char>(token[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(token[i + 2]))) {
      name += static_cast<char>(std::stoi(token.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      name += token[i];
    }
  }
  return name;
}

// Colour operator of an "MK" colour array (0 to 4 numbers); empty for none.
std::string colourOperator(const PdfObject &array, bool stroke) {
  if (!array.isArray()) {
    return {};
  }
  const int n = array.arrayCount();
  const char *op = n == 1 ? (stroke ? "G" : "g")
                   : n == 3 ? (stroke ? "RG" : "rg")
                   : n == 4 ? (stroke ? "K" : "k")
                            : nullptr;
  if (!op) {
    return {};
  }
  std::string s;
  for (int i = 0; i < n; ++i) {
    PdfObject item;
    array.arrayGetResolved(i, &item);
    appendNumber(&s, item.isNumber() ? std::min(1.0, std::max(0.0, item.numberValue())) : 0);
  }
  return s + op + '\n';
}

// ---- The field

Text textOf(const ByteString &s) {
  Text text;
  decodeTextString(s, &text);
  return text;
}

void appendUtf8(std::string *s, unsigned int u) {
  if (u < 0x80) {
    *s += static_cast<char>(u);
  } else if (u < 0x800) {
    *s += static_cast<char>(0xC0 | (u >> 6));
    *s += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    *s += static_cast<char>(0xE0 | (u >> 12));
    *s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    *s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    *s += static_cast<char>(0xF0 | (u >> 18));
    *s += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    *s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    *s += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// The field's full name: the "T" of it and its parents, joined by dots.
std::string fullName(PdfDict *field) {
  std::string name;
  walkFieldChain(field, [&](const PdfObject &level) {
    PdfObject t;
    if (level.dictGetResolved("T", &t)->isString()) {
      std::string part;
      for (unsigned int u : textOf(*t.stringValue())) {
        appendUtf8(&part, u);
      }
      name = name.empty() ? part : part + "." + name;
    }
    return true;
  });
  return name;
}

// The default appearance string read: its operators but the font's, the font's resource name
// and its size (0: chosen to fit).
struct DefaultAppearance {
  std::string otherOperators;
  std::string fontTag;
  double size = 0;
};

std::vector<std::string> tokensOf(const ByteString *da) {
  std::vector<std::string> tokens;
  std::string token;
  for (int i = 0; da && i <= da->length(); ++i) {
    const char c = i < da->length() ? da->charAt(i) : ' ';
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0') {
      if (!token.empty()) {
        tokens.push_back(token);
        token.clear();
      }
    } else {
      token += c;
    }
  }
  return tokens;
}

DefaultAppearance readDefaultAppearance(const ByteString *da) {
  DefaultAppearance result;
  const std::vector<std::string> tokens = tokensOf(da);
  int tf = -1;
  for (int i = static_cast<int>(tokens.size()) - 1; i >= 2; --i) {
    if (tokens[i] == "Tf" && tokens[i - 2].size() > 1 && tokens[i - 2][0] == '/') {
      tf = i;
      break;
    }
  }
  if (tf >= 0) {
    result.fontTag = decodeNameToken(tokens[tf - 2]);
    double size = 0;
    const std::string &sizeToken = tokens[tf - 1];
    const std::from_chars_result r = std::from_chars(
        sizeToken.data(), sizeToken.data() + sizeToken.size(), size, std::chars_format::fixed);
    result.size = r.ec == std::errc() && size > 0 && size < 1000 ? size : 0;
  }
  for (int i = 0; i < static_cast<int>(tokens.size()); ++i) {
    // Font operators of their own are replaced by the one written here.
    if ((tf >= 0 && i >= tf - 2 && i <= tf) || tokens[i] == "Tf") {
      continue;
    }
    result.otherOperators += tokens[i] + ' ';
  }
  if (result.fontTag.empty()) {
    result.fontTag = "Helv";
  }
  return result;
}

// What an appearance is drawn from: the field's entries (its own or its parents'), the form's
// defaults where it has none, and the widget's colours and border.
struct FieldEntries {
  std::string name;
  bool choice = false;
  bool listBox = false;
  bool multiline = false;
  bool password = false;
  int quadding = 0;
  PdfObject value;
  PdfObject options;
  PdfObject resources;
  DefaultAppearance da;
  PdfObject background;
  PdfObject borderColour;
  double borderWidth = 1;
  bool underline = false;
};

// The field's own or inherited entry `key` when it is of the kind `usable` tests, else the
// form's.
bool inheritedEntry(PdfDict *field, PdfDict *acroForm, const char *key,
                    bool (PdfObject::*usable)() const, PdfObject *out) {
  if (!(lookupFieldEntry(field, key, out)->*usable)() && acroForm) {
    acroForm->getResolved(key, out);
  }
  return (out->*usable)();
}

void readWidget(PdfDict *widget, FieldEntries *entries) {
  PdfObject bs, border, width, style, mk;
  if (widget->getResolved("BS", &bs)->isDict()) {
    if (bs.dictGetResolved("W", &width)->isNumber()) {
      entries->borderWidth = width.numberValue();
    }
    entries->underline = bs.dictGetResolved("S", &style)->isNameEqual("U");
  } else if (widget->getResolved("Border", &border)->isArray() && border.arrayCount() >= 3 &&
             border.arrayGetResolved(2, &width)->isNumber()) {
    entries->borderWidth = width.numberValue();
  }
  if (widget->getResolved("MK", &mk)->isDict()) {
    mk.dictGetResolved("BG", &entries->background);
    mk.dictGetResolved("BC", &entries->borderColour);
  }
}

void readField(PdfDict *field, PdfDict *acroForm, FieldEntries *entries) {
  PdfObject type, flags, da, quadding;
  lookupFieldEntry(field, "FT", &type);
  const int ff = lookupFieldEntry(field, "Ff", &flags)->isInt() ? flags.intValue() : 0;
  entries->name = fullName(field);
  entries->choice = type.isNameEqual("Ch");
  entries->listBox = entries->choice && !(ff & kComboFlag);
  entries->multiline = !entries->choice && (ff & kMultilineFlag);
  entries->password = !entries->choice && (ff & kPasswordFlag);
  lookupFieldEntry(field, "V", &entries->value);
  lookupFieldEntry(field, "Opt", &entries->options);
  entries->da = readDefaultAppearance(
      inheritedEntry(field, acroForm, "DA", &PdfObject::isString, &da) ? da.stringValue() : nullptr);
  entries->quadding =
      inheritedEntry(field, acroForm, "Q", &PdfObject::isInt, &quadding) ? quadding.intValue() : 0;
  if (!inheritedEntry(field, acroForm, "DR", &PdfObject::isDict, &entries->resources)) {
    entries->resources.initNull();
  }
  readWidget(field, entries);
}

// The text of a choice: the shown text of the "Opt" entry whose export value it is.
Text choiceText(const ByteString &value, const PdfObject &options) {
  for (int i = 0; options.isArray() && i < options.arrayCount(); ++i) {
    PdfObject option, exported, shown;
    if (options.arrayGetResolved(i, &option)->isArray() && option.arrayCount() >= 2 &&
        option.arrayGetResolved(0, &exported)->isString() &&
        option.arrayGetResolved(1, &shown)->isString() &&
        exported.stringValue()->length() == value.length() &&
        std::memcmp(exported.stringValue()->chars(), value.chars(),
                    static_cast<size_t>(value.length())) == 0) {
      return textOf(*shown.stringValue());
    }
  }
  return textOf(value);
}

// A text field's value as paragraphs: line ends part a multi-line field's paragraphs and are
// spaces in a single line, tabs are spaces.
std::vector<Text> textParagraphs(const Text &text, bool multiline) {
  std::vector<Text> paragraphs;
  Text paragraph;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned int u = text[i];
    if (u != '\r' && u != '\n') {
      paragraph.push_back(u == '\t' ? ' ' : u);
      continue;
    }
    if (u == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
    }
    if (multiline) {
      paragraphs.push_back(paragraph);
      paragraph.clear();
    } else {
      paragraph.push_back(' ');
    }
  }
  paragraphs.push_back(paragraph);
  return paragraphs;
}

// What the field shows: the value's paragraphs, a choice's shown texts (every selected one in
// a list box), a password as asterisks.
std::vector<Text> shownText(const FieldEntries &entries) {
  std::vector<Text> paragraphs;
  if (entries.value.isString()) {
    const ByteString &value = *entries.value.stringValue();
    paragraphs = textParagraphs(entries.choice ? choiceText(value, entries.options) : textOf(value),
                                entries.multiline);
  } else if (entries.value.isArray() && entries.choice) {
    for (int i = 0; i < entries.value.arrayCount(); ++i) {
      PdfObject item;
      if (entries.value.arrayGetResolved(i, &item)->isString()) {
        paragraphs.push_back(choiceText(*item.stringValue(), entries.options));
      }
      if (!entries.listBox) {
        break;
      }
    }
  }
  if (entries.password) {
    for (Text &paragraph : paragraphs) {
      std::fill(paragraph.begin(), paragraph.end(), '*');
    }
  }
  return paragraphs;
}

// ---- Fonts

// The standard font a resource name of a form stands for: the names forms give them ("Helv"),
// the base-14 names and the names that stand for them; Helvetica for any other.
const char *standardFontFor(const std::string &tag) {
  static const char *const kAbbreviations[][2] = {
      {"Helv", "Helvetica"},         {"HeBo", "Helvetica-Bold"},
      {"HeOb", "Helvetica-Oblique"}, {"HeBO", "Helvetica-BoldOblique"},
      {"TiRo", "Times-Roman"},       {"TiBo", "Times-Bold"},
      {"TiIt", "Times-Italic"},      {"TiBI", "Times-BoldItalic"},
      {"Cour", "Courier"},           {"CoBo", "Courier-Bold"},
      {"CoOb", "Courier-Oblique"},   {"CoBO", "Courier-BoldOblique"},
      {"Symb", "Symbol"},            {"ZaDb", "ZapfDingbats"}};
  for (const auto &entry : kAbbreviations) {
    if (tag == entry[0]) {
      return entry[1];
    }
  }
  const char *base = base14FontName(tag.c_str());
  return base ? base : "Helvetica";
}

// The capitals' height a font's descriptor gives ("CapHeight"; a composite font's from its
// descendant), per unit of font size; 0 when none.
double descriptorCapHeight(const PdfObject &fontDict) {
  PdfObject font, descendants, descriptor, capHeight;
  fontDict.copyTo(&font);
  if (font.isDict() && font.dictGetResolved("DescendantFonts", &descendants)->isArray() &&
      descendants.arrayCount() > 0) {
    descendants.arrayGetResolved(0, &font);
  }
  if (font.isDict() && font.dictGetResolved("FontDescriptor", &descriptor)->isDict() &&
      descriptor.dictGetResolved("CapHeight", &capHeight)->isNumber()) {
    return capHeight.numberValue() * 0.001;
  }
  return 0;
}

// The heights lines are placed by: the font's ascent and descent, its capitals' height from
// its descriptor, else its ascent (the base-14 fonts' ascents are their capitals' heights or
// near them) but no more than most Latin capitals.
void setHeights(FontCodes *codes, double capHeight) {
  double ascent = codes->font->ascent(), descent = codes->font->descent();
  if (!(ascent > 0.2 && ascent < 1.5) || !(descent < 0 && descent > -1)) {
    ascent = kDefaultAscent;
    descent = kDefaultDescent;
  }
  codes->ascent = ascent;
  codes->descent = descent;
  codes->capHeight =
      capHeight > 0.2 && capHeight <= ascent ? capHeight : std::min(ascent, kDefaultCapHeight);
}

// The font's codes of every character it gives one Unicode value: one-byte codes, and the
// two-byte codes of a composite font.
void collectCodes(FontCodes *codes) {
  GfxFont *font = codes->font.get();
  auto add = [&](const char *bytes, int n) {
    CharCode code;
    Unicode unicode[8];
    int count = 0;
    double dx = 0, dy = 0, ox = 0, oy = 0;
    const int used = font->decodeNextChar(bytes, n, &code, unicode, 8, &count, &dx, &dy, &ox, &oy);
    if (used == n && count == 1 && !codes->byUnicode.count(unicode[0])) {
      codes->byUnicode[unicode[0]] = {std::string(bytes, static_cast<size_t>(n)), dx};
    }
  };
  for (unsigned int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    add(&byte, 1);
  }
  if (font->isCidKeyed()) {
    for (unsigned int c = 0; c < kTwoByteCodes; ++c) {
      const char bytes[2] = {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
      add(bytes, 2);
    }
  }
}

// The paragraphs in the font's codes; characters it lacks are left out and counted.
std::vector<Line> encode(const std::vector<Text> &paragraphs, const FontCodes &codes,
                         int *missing, int *total) {
  const auto space = codes.byUnicode.find(' ');
  std::vector<Line> encoded;
  for (const Text &paragraph : paragraphs) {
    Line line;
    for (unsigned int u : paragraph) {
      ++*total;
      // A no-break space is a space where the font has one.
      const auto found =
          codes.byUnicode.find(u == 0xA0 && space != codes.byUnicode.end() ? ' ' : u);
      if (found == codes.byUnicode.end()) {
        ++*missing;
      } else {
        line.push_back(found->second);
      }
    }
    encoded.push_back(line);
  }
  return encoded;
}

// ---- Layout

double widthOf(const Line &line) {
  double w = 0;
  for (const Glyph &g : line) {
    w += g.advance;
  }
  return w;
}

bool isSpace(const Glyph &g, const Glyph &space) {
  return !space.bytes.empty() && g.bytes == space.bytes;
}

// Breaks a paragraph into lines no wider than `width` (in units of the font size) at spaces,
// a word wider than a line at any character.
void wrap(const Line &paragraph, double width, const Glyph &space, std::vector<Line> *lines) {
  Line line;
  size_t i = 0;
  while (i < paragraph.size()) {
    // The next word with the spaces before it.
    size_t end = i;
    while (end < paragraph.size() && isSpace(paragraph[end], space)) {
      ++end;
    }
    while (end < paragraph.size() && !isSpace(paragraph[end], space)) {
      ++end;
    }
    Line word(paragraph.begin() + static_cast<long>(i), paragraph.begin() + static_cast<long>(end));
    if (!line.empty() && widthOf(line) + widthOf(word) > width) {
      lines->push_back(line);
      line.clear();
      while (!word.empty() && isSpace(word.front(), space)) {
        word.erase(word.begin());
      }
    }
    for (const Glyph &g : word) {
      if (!line.empty() && widthOf(line) + g.advance > width && !isSpace(g, space)) {
        lines->push_back(line);
        line.clear();
      }
      line.push_back(g);
    }
    i = end;
  }
  lines->push_back(line);
}

// The lines at a size, and that size.
struct TextLayout {
  double size = 0;
  std::vector<Line> lines;
};

// The lines of the paragraphs at `size`: a multi-line field's wrapped to the box.
TextLayout linesAt(const std::vector<Line> &paragraphs, double size, bool multiline,
                   double innerWidth, const Glyph &space) {
  TextLayout layout;
  layout.size = size;
  for (const Line &paragraph : paragraphs) {
    if (multiline) {
      wrap(paragraph, innerWidth / size, space, &layout.lines);
    } else {
      layout.lines.push_back(paragraph);
    }
  }
  return layout;
}

// The size "DA" gives, or, for 0, one that fits: a single line 0.67 of the box high, smaller
// where it is too wide; stacked lines from 12 points down until they fit the height.
TextLayout layOut(const std::vector<Line> &paragraphs, const FieldEntries &entries,
                  const FontCodes &codes, double width, double height) {
  const auto found = codes.byUnicode.find(' ');
  const Glyph space = found != codes.byUnicode.end() ? found->second : Glyph{"", 0};
  const double innerWidth = std::max(0.0, width - 2 * kPadding);
  const double innerHeight = std::max(0.0, height - 2 * kPadding);
  if (entries.da.size > 0) {
    return linesAt(paragraphs, entries.da.size, entries.multiline, innerWidth, space);
  }
  if (entries.multiline || entries.listBox) {
    TextLayout layout = linesAt(paragraphs, kAutoMultilineSize, entries.multiline, innerWidth, space);
    auto tall = [&](const TextLayout &l) {
      return (static_cast<double>(l.lines.size()) - 1) * kLineSpacing * l.size +
                 (codes.ascent - codes.descent) * l.size >
             innerHeight;
    };
    while (layout.size > kMinAutoSize && tall(layout)) {
      layout = linesAt(paragraphs, std::max(kMinAutoSize, layout.size - kAutoSizeStep),
                       entries.multiline, innerWidth, space);
    }
    return layout;
  }
  TextLayout layout = linesAt(paragraphs, std::max(kMinAutoSize, kAutoSizeShare * height), false,
                              innerWidth, space);
  double widest = 0;
  for (const Line &line : layout.lines) {
    widest = std::max(widest, widthOf(line));
  }
  if (widest * layout.size > innerWidth && widest > 0) {
    layout.size = std::max(kMinAutoSize, innerWidth / widest);
  }
  return layout;
}

// ---- Content

// The widget's background and border (an underline for the style "U").
std::string boxContent(const FieldEntries &entries, double w, double h) {
  std::string content;
  const std::string fill = colourOperator(entries.background, false);
  if (!fill.empty()) {
    content += fill + "0 0 ";
    appendNumber(&content, w);
    appendNumber(&content, h);
    content += "re f\n";
  }
  const double borderWidth = std::max(0.0, std::min(entries.borderWidth, std::min(w, h) / 2));
  const std::string stroke = colourOperator(entries.borderColour, true);
  if (stroke.empty() || borderWidth <= 0) {
    return content;
  }
  content += stroke;
  appendNumber(&content, borderWidth);
  content += "w\n";
  const double half = borderWidth / 2;
  if (entries.underline) {
    content += "0 ";
    appendNumber(&content, half);
    content += "m ";
    appendNumber(&content, w);
    appendNumber(&content, half);
    content += "l S\n";
  } else {
    appendNumber(&content, half);
    appendNumber(&content, half);
    appendNumber(&content, w - borderWidth);
    appendNumber(&content, h - borderWidth);
    content += "re S\n";
  }
  return content;
}

// The lines' text object: a single line with its capitals centred in the box, stacked lines
// from the top down while they stand in it; each line placed by the field's quadding. Sets
// *drawn to the lines placed.
std::string textContent(const TextLayout &layout, const FieldEntries &entries,
                        const FontCodes &codes, double w, double h, size_t *drawn) {
  const double size = layout.size;
  std::string content = "BT\n" + entries.da.otherOperators + "\n";
  appendName(&content, entries.da.fontTag);
  appendNumber(&content, size);
  content += "Tf\n";
  const bool stacked = entries.multiline || entries.listBox;
  *drawn = 0;
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    const double baseline = stacked ? h - kPadding - codes.ascent * size -
                                          static_cast<double>(i) * kLineSpacing * size
                                    : (h - codes.capHeight * size) / 2;
    if (stacked && baseline + codes.descent * size < -0.5 * size) {
      break;
    }
    ++*drawn;
    const Line &line = layout.lines[i];
    if (line.empty()) {
      continue;
    }
    const double lineWidth = widthOf(line) * size;
    const double x = entries.quadding == 1   ? (w - lineWidth) / 2
                     : entries.quadding == 2 ? w - kPadding - lineWidth
                                             : kPadding;
    content += "1 0 0 1 ";
    appendNumber(&content, x);
    appendNumber(&content, baseline);
    content += "Tm " + hexOf(line) + " Tj\n";
  }
  return content + "ET\n";
}

} // namespace

FieldAppearanceMaker::FieldAppearanceMaker(XrefTable *xrefA, DocCatalog *catalogA)
    : xref(xrefA), catalog(catalogA) {}

FieldAppearanceMaker::~FieldAppearanceMaker() = default;

void FieldAppearanceMaker::report(const std::string &text) {
  if (!catalog || catalog->noteFieldReport(text)) {
    reportError(-1, "%s", text.c_str());
  }
}

FontCodes *FieldAppearanceMaker::fontFor(PdfDict *fontDict, const std::string &tag) {
  std::string key;
  PdfObject raw;
  const char *standard = nullptr;
  if (fontDict) {
    fontDict->getRaw(tag.c_str(), &raw);
    if (raw.isRef()) {
      key = "object " + std::to_string(raw.refNumber()) + " " + std::to_string(raw.refGeneration());
    } else if (raw.isDict()) {
      key = "resource " + tag;
    } else {
      return nullptr;
    }
  } else {
    standard = standardFontFor(tag);
    key = std::string("standard ") + standard;
  }
  auto found = fonts.find(key);
  if (found != fonts.end()) {
    return found->second.get();
  }
  std::unique_ptr<FontCodes> codes(new FontCodes);
  PdfObject dict;
  if (raw.isRef() && xref) {
    codes->font = GfxFontCache::of(xref)->font(xref, tag.c_str(), raw.refNumber(), raw.refGeneration());
    raw.resolve(xref, &dict);
  } else if (standard) {
    standardFontDict(standard, &dict);
    codes->font = xref ? GfxFontCache::of(xref)->standardFontOf(dict.dictValue())
                       : GfxFontCache::build(xref, standard, {-1, -1}, dict);
  } else {
    raw.copyTo(&dict);
    // An identity no font object of a file has.
    codes->font = GfxFontCache::build(xref, tag.c_str(), {-1, -1}, dict);
  }
  if (codes->font) {
    setHeights(codes.get(), descriptorCapHeight(dict));
    collectCodes(codes.get());
  }
  FontCodes *result = codes->font ? codes.get() : nullptr;
  fonts[key] = std::move(codes);
  return result;
}

void FieldAppearanceMaker::standardFontDict(const char *base, PdfObject *dict) {
  const GfxFontCache::StandardFont *standard =
      xref ? GfxFontCache::of(xref)->standardFont(xref, base) : nullptr;
  if (standard) {
    standard->dict.copyTo(dict);
  } else {
    GfxFontCache::makeStandardFontDict(xref, base, dict);
  }
}

void FieldAppearanceMaker::make(FormAnnotation *annotation) {
  PdfDict *field = annotation->fieldToDraw();
  if (!field) {
    return;
  }
  PdfObject acroForm;
  if (catalog) {
    catalog->acroForm().copyTo(&acroForm);
  }
  make(annotation, field, acroForm.isDict() ? acroForm.dictValue() : nullptr);
}

void FieldAppearanceMaker::make(FormAnnotation *annotation, PdfDict *field, PdfDict *acroForm) {
  const double w = annotation->xMax - annotation->xMin;
  const double h = annotation->yMax - annotation->yMin;
  if (!(w > 0 && h > 0)) {
    return;
  }
  FieldEntries entries;
  readField(field, acroForm, &entries);

  // The font "DA" names in the resources, else the standard font its name stands for, in
  // resources of the appearance's own.
  PdfObject fontDict;
  if (entries.resources.isDict()) {
    entries.resources.dictGetResolved("Font", &fontDict);
  }
  FontCodes *codes = fontDict.isDict() ? fontFor(fontDict.dictValue(), entries.da.fontTag) : nullptr;
  const bool ownResources = !codes;
  if (!codes && !(codes = fontFor(nullptr, entries.da.fontTag))) {
    return;
  }

  int missing = 0, total = 0;
  const std::vector<Line> paragraphs = encode(shownText(entries), *codes, &missing, &total);
  if (missing > 0) {
    reportMissing(entries.name, *codes, missing, total);
  }

  const TextLayout layout = layOut(paragraphs, entries, *codes, w, h);
  size_t drawn = 0;
  std::string content = "/Tx BMC\nq\n" + boxContent(entries, w, h) + "1 1 ";
  appendNumber(&content, std::max(0.0, w - 2));
  appendNumber(&content, std::max(0.0, h - 2));
  content += "re W n\n" + textContent(layout, entries, *codes, w, h, &drawn) + "Q\nEMC\n";
  if (std::any_of(layout.lines.begin() + static_cast<long>(drawn), layout.lines.end(),
                  [](const Line &line) { return !line.empty(); })) {
    report("Form field '" + entries.name + "' shows " + std::to_string(drawn) + " of its " +
           std::to_string(layout.lines.size()) +
           " lines: the rest do not fit its box and are left out");
  }

  PdfObject own;
  if (ownResources) {
    PdfObject font, entry;
    font.becomeDict(xref);
    standardFontDict(standardFontFor(entries.da.fontTag), &entry);
    font.dictAdd(memDupString(entries.da.fontTag.c_str()), &entry);
    own.becomeDict(xref);
    own.dictAdd(memDupString("Font"), &font);
  }
  annotation->useGeneratedAppearance(new ByteString(content.data(), static_cast<int>(content.size())),
                                     w, h, ownResources ? &own : &entries.resources);
}

void FieldAppearanceMaker::reportMissing(const std::string &field, const FontCodes &codes,
                                         int missing, int total) {
  const ByteString *name = codes.font->name() ? codes.font->name() : codes.font->tag();
  const std::string font = name ? name->chars() : "";
  if (missing == total) {
    report("Form field '" + field + "' cannot be drawn: font '" + font +
           "' has none of the characters of its value");
  } else {
    const bool one = missing == 1;
    report(std::to_string(missing) + (one ? " character" : " characters") + " of form field '" +
           field + "' " + (one ? "is" : "are") + " not in font '" + font + "': " +
           (one ? "it is" : "they are") + " left out");
  }
}

void FormAnnotation::generateTextFieldAppearance(PdfDict *acroForm, PdfDict *field) {
  FieldAppearanceMaker(xref, nullptr).make(this, field, acroForm);
}
