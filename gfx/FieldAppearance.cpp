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
// Distance of the lines of a multi-line field, in font sizes.
const double kLineSpacing = 1.15;
// Glyph heights used when a font gives none that make sense.
const double kDefaultAscent = 0.8;
const double kDefaultDescent = -0.2;
// Parent fields followed at most when a field's full name is made.
const int kMaxNameDepth = 64;
// Codes tried for two-byte fonts.
const unsigned int kTwoByteCodes = 0x10000;

// Locale-free number for content, at most 3 decimals.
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

std::vector<unsigned int> textOf(const ByteString &s) {
  std::vector<unsigned int> text;
  decodeTextString(s, &text);
  return text;
}

// The field's full name: the "T" of it and its parents, joined by dots.
std::string fullName(PdfDict *field) {
  std::vector<std::string> parts;
  PdfObject current;
  current.shareDict(field);
  for (int depth = 0; current.isDict() && depth < kMaxNameDepth; ++depth) {
    PdfObject t;
    if (current.dictGetResolved("T", &t)->isString()) {
      std::string part;
      for (unsigned int u : textOf(*t.stringValue())) {
        appendUtf8(&part, u);
      }
      parts.push_back(part);
    }
    PdfObject parent;
    current.dictGetResolved("Parent", &parent);
    current = std::move(parent);
  }
  std::string name;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    name += (name.empty() ? "" : ".") + *it;
  }
  return name;
}

// A name token of content ("/Helv", "/A#20B") as its name.
std::string decodeNameToken(const std::string &token) {
  std::string name;
  for (size_t i = 1; i < token.size(); ++i) {
    if (token[i] == '#' && i + 2 < token.size() && std::isxdigit(static_cast<unsigned char>(token[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(token[i + 2]))) {
      name += static_cast<char>(std::stoi(token.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      name += token[i];
    }
  }
  return name;
}

// The default appearance string read: its operators but the font's, the font's resource name
// token and its size (0: chosen to fit).
struct DefaultAppearance {
  std::string otherOperators;
  std::string fontToken;
  double size = 0;
};

DefaultAppearance readDefaultAppearance(const ByteString *da) {
  DefaultAppearance result;
  std::vector<std::string> tokens;
  if (da) {
    std::string token;
    for (int i = 0; i <= da->length(); ++i) {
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
  }
  int tf = -1;
  for (int i = static_cast<int>(tokens.size()) - 1; i >= 2; --i) {
    if (tokens[i] == "Tf" && tokens[i - 2].size() > 1 && tokens[i - 2][0] == '/') {
      tf = i;
      break;
    }
  }
  if (tf >= 0) {
    result.fontToken = tokens[tf - 2];
    double size = 0;
    const std::string &sizeToken = tokens[tf - 1];
    const std::from_chars_result r = std::from_chars(
        sizeToken.data(), sizeToken.data() + sizeToken.size(), size, std::chars_format::fixed);
    result.size = r.ec == std::errc() && size > 0 && size < 1000 ? size : 0;
  }
  for (int i = 0; i < static_cast<int>(tokens.size()); ++i) {
    if (tf >= 0 && i >= tf - 2 && i <= tf) {
      continue;
    }
    // Font operators of their own are replaced by the one written here.
    if (tokens[i] == "Tf") {
      continue;
    }
    result.otherOperators += tokens[i] + ' ';
  }
  return result;
}

// The standard font a resource name of a form stands for.
const char *standardFontFor(const std::string &tag) {
  static const char *const kAbbreviations[][2] = {
      {"Helv", "Helvetica"},          {"HeBo", "Helvetica-Bold"},
      {"HeOb", "Helvetica-Oblique"},  {"HeBO", "Helvetica-BoldOblique"},
      {"TiRo", "Times-Roman"},        {"TiBo", "Times-Bold"},
      {"TiIt", "Times-Italic"},       {"TiBI", "Times-BoldItalic"},
      {"Cour", "Courier"},            {"CoBo", "Courier-Bold"},
      {"CoOb", "Courier-Oblique"},    {"CoBO", "Courier-BoldOblique"},
      {"Symb", "Symbol"},             {"ZaDb", "ZapfDingbats"}};
  for (const auto &entry : kAbbreviations) {
    if (tag == entry[0] || tag == entry[1]) {
      return entry[1];
    }
  }
  return "Helvetica";
}

// A font dictionary of the standard font, in WinAnsiEncoding but for the symbol fonts.
void makeStandardFontDict(XrefTable *xref, const char *standard, PdfObject *dict) {
  dict->becomeDict(xref);
  PdfObject item;
  item.initName(memDupString("Font"));
  dict->dictAdd(memDupString("Type"), &item);
  item.initName(memDupString("Type1"));
  dict->dictAdd(memDupString("Subtype"), &item);
  item.initName(memDupString(standard));
  dict->dictAdd(memDupString("BaseFont"), &item);
  if (std::strcmp(standard, "Symbol") != 0 && std::strcmp(standard, "ZapfDingbats") != 0) {
    item.initName(memDupString("WinAnsiEncoding"));
    dict->dictAdd(memDupString("Encoding"), &item);
  }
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

// The text of a choice: the shown text of the "Opt" entry whose export value it is.
std::vector<unsigned int> choiceText(const ByteString &value, const PdfObject &options) {
  if (options.isArray()) {
    for (int i = 0; i < options.arrayCount(); ++i) {
      PdfObject option;
      options.arrayGetResolved(i, &option);
      if (!option.isArray() || option.arrayCount() < 2) {
        continue;
      }
      PdfObject exported, shown;
      if (option.arrayGetResolved(0, &exported)->isString() &&
          option.arrayGetResolved(1, &shown)->isString() &&
          exported.stringValue()->length() == value.length() &&
          std::memcmp(exported.stringValue()->chars(), value.chars(),
                      static_cast<size_t>(value.length())) == 0) {
        return textOf(*shown.stringValue());
      }
    }
  }
  return textOf(value);
}

using Line = std::vector<FieldAppearanceMaker::Glyph>;

double widthOf(const Line &line) {
  double w = 0;
  for (const FieldAppearanceMaker::Glyph &g : line) {
    w += g.advance;
  }
  return w;
}

bool isSpace(const FieldAppearanceMaker::Glyph &g, const FieldAppearanceMaker::Glyph &space) {
  return !space.bytes.empty() && g.bytes == space.bytes;
}

// Breaks a paragraph into lines no wider than `width` (in units of the font size) at spaces,
// a word wider than a line at any character.
void wrap(const Line &paragraph, double width, const FieldAppearanceMaker::Glyph &space,
          std::vector<Line> *lines) {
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
    for (const FieldAppearanceMaker::Glyph &g : word) {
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

std::string hexOf(const Line &line) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s = "<";
  for (const FieldAppearanceMaker::Glyph &g : line) {
    for (unsigned char c : g.bytes) {
      s += kHex[c >> 4];
      s += kHex[c & 15];
    }
  }
  return s + ">";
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

FieldAppearanceMaker::FontCodes *FieldAppearanceMaker::fontFor(PdfDict *fontDict,
                                                                const std::string &tag) {
  std::string key;
  PdfObject raw;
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
    key = std::string("standard ") + standardFontFor(tag);
  }
  auto found = fonts.find(key);
  if (found != fonts.end()) {
    return found->second.get();
  }
  std::unique_ptr<FontCodes> codes(new FontCodes);
  if (raw.isRef() && xref) {
    codes->font = GfxFontCache::of(xref)->font(xref, tag.c_str(), raw.refNumber(), raw.refGeneration());
  } else {
    PdfObject dict;
    if (raw.isDict()) {
      raw.copyTo(&dict);
    } else {
      makeStandardFontDict(xref, standardFontFor(tag), &dict);
    }
    // Identities no font object of a file has.
    codes->font = GfxFontCache::build(xref, tag.c_str(), {-1, -1}, dict);
  }
  GfxFont *font = codes->font.get();
  if (font) {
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
  FontCodes *result = codes->font ? codes.get() : nullptr;
  fonts[key] = std::move(codes);
  return result;
}

void FieldAppearanceMaker::make(FormAnnotation *annotation) {
  PdfDict *field = annotation->fieldToDraw();
  if (!field) {
    return;
  }
  const double w = annotation->xMax - annotation->xMin;
  const double h = annotation->yMax - annotation->yMin;
  if (!(w > 0 && h > 0)) {
    return;
  }
  PdfObject acroForm;
  if (catalog) {
    catalog->acroForm().copyTo(&acroForm);
  }
  PdfObject type, flagsObj, value, options, daObj, quadding, resources;
  lookupFieldEntry(field, "FT", &type);
  const int flags = lookupFieldEntry(field, "Ff", &flagsObj)->isInt() ? flagsObj.intValue() : 0;
  lookupFieldEntry(field, "V", &value);
  lookupFieldEntry(field, "Opt", &options);
  if (!lookupFieldEntry(field, "DA", &daObj)->isString() && acroForm.isDict()) {
    acroForm.dictGetResolved("DA", &daObj);
  }
  if (!lookupFieldEntry(field, "Q", &quadding)->isInt() && acroForm.isDict()) {
    acroForm.dictGetResolved("Q", &quadding);
  }
  if (!lookupFieldEntry(field, "DR", &resources)->isDict() && acroForm.isDict()) {
    acroForm.dictGetResolved("DR", &resources);
  }
  const bool choice = type.isNameEqual("Ch");
  const bool listBox = choice && !(flags & kComboFlag);
  const bool multiline = !choice && (flags & kMultilineFlag);

  // The value as paragraphs of characters.
  std::vector<std::vector<unsigned int>> paragraphs;
  if (value.isString()) {
    std::vector<unsigned int> text =
        choice ? choiceText(*value.stringValue(), options) : textOf(*value.stringValue());
    std::vector<unsigned int> paragraph;
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned int u = text[i];
      if (u == '\r' || u == '\n') {
        if (u == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
          ++i;
        }
        if (multiline) {
          paragraphs.push_back(paragraph);
          paragraph.clear();
        } else {
          paragraph.push_back(' ');
        }
      } else {
        paragraph.push_back(u == '\t' ? ' ' : u);
      }
    }
    paragraphs.push_back(paragraph);
  } else if (value.isArray() && choice) {
    for (int i = 0; i < value.arrayCount(); ++i) {
      PdfObject item;
      if (value.arrayGetResolved(i, &item)->isString()) {
        paragraphs.push_back(choiceText(*item.stringValue(), options));
      }
      if (!listBox) {
        break;
      }
    }
  }
  if (flags & kPasswordFlag && !choice) {
    for (std::vector<unsigned int> &paragraph : paragraphs) {
      std::fill(paragraph.begin(), paragraph.end(), '*');
    }
  }

  // The font: the one "DA" names in the resources, else the standard font its name stands for.
  const DefaultAppearance da = readDefaultAppearance(daObj.isString() ? daObj.stringValue() : nullptr);
  std::string tag = da.fontToken.empty() ? "Helv" : decodeNameToken(da.fontToken);
  PdfObject fontDict;
  if (resources.isDict()) {
    resources.dictGetResolved("Font", &fontDict);
  }
  FontCodes *codes = fontDict.isDict() ? fontFor(fontDict.dictValue(), tag) : nullptr;
  bool ownResources = false;
  if (!codes) {
    codes = fontFor(nullptr, tag);
    ownResources = true;
  }
  if (!codes) {
    return;
  }
  const std::string name = fullName(field);
  const ByteString *fontName = codes->font->name() ? codes->font->name() : codes->font->tag();
  const std::string fontLabel = fontName ? fontName->chars() : tag;

  // The characters as codes of the font.
  const auto spaceFound = codes->byUnicode.find(' ');
  const Glyph space = spaceFound != codes->byUnicode.end() ? spaceFound->second : Glyph{"", 0};
  std::vector<Line> encoded;
  int missing = 0, total = 0;
  for (const std::vector<unsigned int> &paragraph : paragraphs) {
    Line line;
    for (unsigned int u : paragraph) {
      ++total;
      const auto found = codes->byUnicode.find(u == 0xA0 && space.bytes.size() ? ' ' : u);
      if (found == codes->byUnicode.end()) {
        ++missing;
        continue;
      }
      line.push_back(found->second);
    }
    encoded.push_back(line);
  }
  if (missing > 0) {
    if (missing == total) {
      report("Form field '" + name + "' cannot be drawn: font '" + fontLabel +
             "' has none of the characters of its value");
    } else {
      report(std::to_string(missing) + (missing == 1 ? " character" : " characters") +
             " of form field '" + name + "' " + (missing == 1 ? "is" : "are") + " not in font '" +
             fontLabel + "': " + (missing == 1 ? "it is" : "they are") + " left out");
    }
  }

  double ascent = codes->font->ascent(), descent = codes->font->descent();
  if (!(ascent > 0.2 && ascent < 1.5) || !(descent < 0 && descent > -1)) {
    ascent = kDefaultAscent;
    descent = kDefaultDescent;
  }
  const double innerWidth = std::max(0.0, w - 2 * kPadding);
  const double innerHeight = std::max(0.0, h - 2 * kPadding);

  // Size and lines.
  double size = da.size;
  std::vector<Line> lines;
  auto layOut = [&](double s) {
    lines.clear();
    for (const Line &paragraph : encoded) {
      if (multiline && s > 0) {
        wrap(paragraph, innerWidth / s, space, &lines);
      } else {
        lines.push_back(paragraph);
      }
    }
  };
  if (size > 0) {
    layOut(size);
  } else if (multiline || listBox) {
    size = kAutoMultilineSize;
    layOut(size);
    while (size > kMinAutoSize &&
           (lines.size() - 1) * kLineSpacing * size + (ascent - descent) * size > innerHeight) {
      size = std::max(kMinAutoSize, size - 0.5);
      layOut(size);
    }
  } else {
    size = std::max(kMinAutoSize, kAutoSizeShare * h);
    layOut(size);
    double widest = 0;
    for (const Line &line : lines) {
      widest = std::max(widest, widthOf(line));
    }
    if (widest * size > innerWidth && widest > 0) {
      size = std::max(kMinAutoSize, innerWidth / widest);
    }
  }

  // The content: background, border, then the lines clipped to the box.
  std::string content = "/Tx BMC\nq\n";
  PdfObject mk, bs, border;
  PdfObject background, borderColour;
  double borderWidth = 1;
  if (field->getResolved("BS", &bs)->isDict()) {
    PdfObject width;
    if (bs.dictGetResolved("W", &width)->isNumber()) {
      borderWidth = width.numberValue();
    }
  } else if (field->getResolved("Border", &border)->isArray() && border.arrayCount() >= 3) {
    PdfObject width;
    if (border.arrayGetResolved(2, &width)->isNumber()) {
      borderWidth = width.numberValue();
    }
  }
  borderWidth = std::max(0.0, std::min(borderWidth, std::min(w, h) / 2));
  if (field->getResolved("MK", &mk)->isDict()) {
    mk.dictGetResolved("BG", &background);
    mk.dictGetResolved("BC", &borderColour);
  }
  const std::string fill = colourOperator(background, false);
  if (!fill.empty()) {
    content += fill;
    content += "0 0 ";
    appendNumber(&content, w);
    appendNumber(&content, h);
    content += "re f\n";
  }
  const std::string stroke = colourOperator(borderColour, true);
  if (!stroke.empty() && borderWidth > 0) {
    PdfObject style;
    const bool underline = bs.isDict() && bs.dictGetResolved("S", &style)->isNameEqual("U");
    content += stroke;
    appendNumber(&content, borderWidth);
    content += "w\n";
    const double half = borderWidth / 2;
    if (underline) {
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
  }
  content += "1 1 ";
  appendNumber(&content, std::max(0.0, w - 2));
  appendNumber(&content, std::max(0.0, h - 2));
  content += "re W n\nBT\n" + da.otherOperators + "\n/";
  for (unsigned char c : tag) {
    // Written as a name token: delimiters, white space and bytes outside printable ASCII escaped.
    if (c <= ' ' || c >= 0x7F || std::strchr("()<>[]{}/%#", c)) {
      static const char kHex[] = "0123456789ABCDEF";
      content += '#';
      content += kHex[c >> 4];
      content += kHex[c & 15];
    } else {
      content += static_cast<char>(c);
    }
  }
  content += ' ';
  appendNumber(&content, size);
  content += "Tf\n";
  const int quad = quadding.isInt() ? quadding.intValue() : 0;
  const bool stacked = multiline || listBox;
  int drawn = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const double baseline = stacked ? h - kPadding - ascent * size - i * kLineSpacing * size
                                    : (h - (ascent - descent) * size) / 2 - descent * size;
    if (stacked && baseline + descent * size < -0.5 * size) {
      break;
    }
    ++drawn;
    if (lines[i].empty()) {
      continue;
    }
    const double lineWidth = widthOf(lines[i]) * size;
    const double x = quad == 1   ? (w - lineWidth) / 2
                     : quad == 2 ? w - kPadding - lineWidth
                                 : kPadding;
    content += "1 0 0 1 ";
    appendNumber(&content, x);
    appendNumber(&content, baseline);
    content += "Tm " + hexOf(lines[i]) + " Tj\n";
  }
  content += "ET\nQ\nEMC\n";
  int linesWithText = 0;
  for (size_t i = static_cast<size_t>(drawn); i < lines.size(); ++i) {
    linesWithText += lines[i].empty() ? 0 : 1;
  }
  if (linesWithText > 0) {
    report("Form field '" + name + "' shows " + std::to_string(drawn) + " of its " +
           std::to_string(lines.size()) + " lines: the rest do not fit its box and are left out");
  }

  PdfObject own;
  if (ownResources) {
    PdfObject font;
    font.becomeDict(xref);
    PdfObject entry;
    makeStandardFontDict(xref, standardFontFor(tag), &entry);
    font.dictAdd(memDupString(tag.c_str()), &entry);
    own.becomeDict(xref);
    own.dictAdd(memDupString("Font"), &font);
  }
  annotation->useGeneratedAppearance(new ByteString(content.data(), static_cast<int>(content.size())),
                                     w, h, ownResources ? &own : &resources);
}
