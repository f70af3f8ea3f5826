#include "writers/HtmlPage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "base/Utf8Codec.h"
#include "writers/GlyphOutlines.h"
#include "writers/HiddenText.h"
#include "writers/HtmlLinks.h"
#include "writers/WebLink.h"
#include "writers/XmlText.h"

namespace {

// KvPdfLink::actionKind of a URI link.
constexpr int kUriAction = 3;

// Most line breaks or spaces one prefix of a cell text writes.
constexpr double kMaxRepeat = 1000;

// Pictures, tables and cell font sizes are in CSS pixels: 96 per inch.
double px(double points) {
  return points * 4.0 / 3.0;
}

// How many times `part` occurs in `text`.
size_t countOf(const std::string &text, const char *part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// Appends `unit` trunc(count) times: nothing for a negative or non-finite count, at most
// kMaxRepeat times.
void appendRepeated(std::string &out, const char *unit, double count) {
  if (!std::isfinite(count) || count < 1) {
    return;
  }
  long n = static_cast<long>(std::min(count, kMaxRepeat));
  for (long i = 0; i < n; ++i) {
    out += unit;
  }
}

void appendInt(std::string &out, int value) {
  char buf[16];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

// "RGB(r,g,b)" of a 0x00BBGGRR colour.
void appendRgb(std::string &out, int color) {
  out += "RGB(";
  appendInt(out, color & 0xFF);
  out += ',';
  appendInt(out, (color >> 8) & 0xFF);
  out += ',';
  appendInt(out, (color >> 16) & 0xFF);
  out += ')';
}

bool isBlack(int color) {
  return (color & 0xFFFFFF) == 0;
}

bool isWebLink(const KvPdfLink &link) {
  return link.actionKind == kUriAction && isHyperlinkTarget(link.uri);
}

const char kPageHead[] =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
    "<head>\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n"
    "<style type=\"text/css\">\n"
    "div ,table{position:absolute;}\n"
    "body{font-family:'Lucida Grande',Verdana,Lucida,Arial,Helvetica,sans-serif}\n"
    "div[data-w]{white-space:nowrap;transform-origin:left}\n"
    "a:link {text-decoration: none;}\n"
    "a:visited {text-decoration: none; color: #c30;}\n"
    "a:hover {text-decoration: underline; color: #f60;}\n"
    "a:active {text-decoration: none; color: #F90;}\n"
    "table,td{border-collapse:collapse;border-color:#000000}\n"
    "td{padding:0}\n"
    "</style>\n"
    "</head>\n";

// Scales each text line to its width on the page (data-w, in points), so that a browser
// without the PDF's font, which draws the line in another, keeps it off its neighbours. Runs
// as the page is parsed, before it is first shown.
const char kLineScaling[] =
    "<script type=\"text/javascript\">\n"
    "(function () {\n"
    "  var lines = document.querySelectorAll(\"div[data-w]\"), scales = [];\n"
    "  var range = document.createRange();\n"
    "  for (var t = 0; t < lines.length; t++) {\n"
    "    if (lines[t].hasAttribute(\"data-r\")) {\n"
    "      lines[t].style.transform = \"none\";\n"
    "    }\n"
    "  }\n"
    "  for (var i = 0; i < lines.length; i++) {\n"
    "    range.selectNodeContents(lines[i]);\n"
    "    var drawn = range.getBoundingClientRect().width;\n"
    "    var wanted = parseFloat(lines[i].getAttribute(\"data-w\")) * 4 / 3;\n"
    "    scales.push(drawn > 0 && wanted > 0 ? wanted / drawn : 1);\n"
    "  }\n"
    "  for (var j = 0; j < lines.length; j++) {\n"
    "    var turn = lines[j].getAttribute(\"data-r\");\n"
    "    var scale = Math.abs(scales[j] - 1) > 0.001 ? \"scaleX(\" + scales[j] + \")\" : \"\";\n"
    "    if (turn !== null) {\n"
    "      lines[j].style.transform = \"rotate(\" + turn + \"deg) \" + scale;\n"
    "    } else if (scale) {\n"
    "      lines[j].style.transform = scale;\n"
    "    }\n"
    "  }\n"
    "})();\n"
    "</script>\n";

// Names that mark a font with serifs, and a font of fixed pitch; any other is sans-serif.
const char *const kSerifKeys[] = {"times",  "roman",   "georgia", "garamond", "palatino",
                                  "bookman", "cambria", "century", "minion",   "baskerville",
                                  "didot",  "bodoni",  "caslon",  "antiqua",  "mincho",
                                  "song",   "ming",    "batang",  "myeongjo", "simsun",
                                  "serif"};
const char *const kMonospaceKeys[] = {"courier", "mono", "consol", "fixed", "typewriter",
                                      "lucida console"};

bool nameHas(const std::string &lower, const char *key) {
  return lower.find(key) != std::string::npos;
}

// The CSS string of a family name: quoted, its quote and backslash escaped for CSS, then its
// markup characters for the attribute it stands in.
std::string cssFamilyString(const std::string &name) {
  std::string css;
  for (char c : xmlLegalUtf8(utf8ToWide(name))) {
    if (c == '\\' || c == '\'') {
      css += '\\';
    }
    if (c != '\t' && c != '\n' && c != '\r') { // a CSS string holds no line break
      css += c;
    }
  }
  std::string out = "'";
  appendXmlEscaped(out, css, true);
  out += '\'';
  return out;
}

// What a text block is drawn in: the PDF's family (its generic family follows it in the block),
// the weight and the slant.
struct BlockFont {
  std::string name;
  bool bold = false, italic = false;
};

// Opens a text block at (x, y) points with the font size in points; a width in points above 0
// is the line's width on the page, which the page's script scales it to. A column of vertical
// writing flows down from (x, y), a line as thick as its font size, and is not scaled. A line
// that holds runs of spaces (a listing's columns) keeps them (`keepSpaces`). A line at an angle
// (`angle` degrees counter-clockwise, not 0) is turned by it about (x, y), its top-left corner
// (data-r, the turn clockwise as CSS gives it, for the script).
void openBlock(std::string &out, double x, double y, double size, int color, const BlockFont &font,
               double width, bool vertical = false, bool keepSpaces = false, double angle = 0) {
  out += "\n<div style=\"left:";
  out += htmlNumber(x, 6);
  out += "pt;top:";
  out += htmlNumber(y, 6);
  out += "pt;FONT-SIZE:";
  out += htmlNumber(size, 6);
  out += "pt;";
  if (!isBlack(color)) {
    out += " COLOR:";
    appendRgb(out, color);
    out += ';';
  }
  out += "font-family:";
  if (!font.name.empty()) {
    out += cssFamilyString(font.name);
    out += ',';
    out += genericFontFamily(font.name);
  }
  if (font.bold) {
    out += ";font-weight:bold";
  }
  if (font.italic) {
    out += ";font-style:italic";
  }
  if (vertical) {
    out += ";writing-mode:vertical-rl;line-height:1";
  }
  if (keepSpaces) {
    out += ";white-space:pre";
  }
  const bool turned = !vertical && angle != 0 && std::isfinite(angle);
  if (turned) {
    out += ";transform-origin:0 0;transform:rotate(";
    out += htmlNumber(-angle, 2);
    out += "deg)";
  }
  out += '"';
  if (!vertical && std::isfinite(width) && width > 0) {
    out += " data-w=\"";
    out += htmlNumber(width, 2);
    out += '"';
  }
  if (turned) {
    out += " data-r=\"";
    out += htmlNumber(-angle, 2);
    out += '"';
  }
  out += '>';
}

// One positioned picture, its box in pixels.
void appendPicture(std::string &out, const std::string &name, double x, double y, double width,
                   double height) {
  out += "<div style=\"left:";
  out += htmlNumber(x, 2);
  out += "px;top:";
  out += htmlNumber(y, 2);
  out += "px\">\n<img alt='img' src='images/";
  out += xmlAttribute(std::string_view(name));
  out += "' width=\"";
  out += htmlNumber(width, 2);
  out += "px\" height=\"";
  out += htmlNumber(height, 2);
  out += "px\"/>\n</div>";
}

// The pictures in paint order, each overlay of lines after the pictures painted before them.
void appendPictures(std::string &out, const KvPdfPage &page, const std::vector<std::string> &names,
                    const std::vector<HtmlOverlay> &overlays) {
  auto overlaysAfter = [&](size_t pictures) {
    for (const HtmlOverlay &overlay : overlays) {
      if (overlay.afterPicture == pictures && !overlay.name.empty()) {
        appendPicture(out, overlay.name, static_cast<double>(overlay.x),
                      static_cast<double>(overlay.y), static_cast<double>(overlay.width),
                      static_cast<double>(overlay.height));
      }
    }
  };
  for (size_t i = 0; i < page.images.size(); ++i) {
    overlaysAfter(i);
    const KvPdfImage *image = page.images[i];
    if (i < names.size() && image && !names[i].empty()) {
      appendPicture(out, names[i], px(image->x), px(image->y), px(image->width), px(image->height));
    }
  }
  overlaysAfter(page.images.size());
}

// The glyphs the text leaves out, drawn as the page draws them: their picture, else one picture
// of their outlines over the whole page, in points, filled in their colours and opacities,
// which lets clicks through to what lies under it.
void appendGlyphOutlines(std::string &out, const KvPdfPage &page, const std::string &pictureName) {
  const KvPdfImage &picture = page.glyphPicture;
  if (!pictureName.empty()) {
    appendPicture(out, pictureName, px(picture.x), px(picture.y), px(picture.width),
                  px(picture.height));
  }
  std::string paths;
  for (const KvPdfGlyphOutline &outline : page.glyphOutlines) {
    std::string d;
    for (const OutlineStep &step : outlineSteps(outline)) {
      const int points = step.kind == OutlineStep::kCurve ? 3 : step.kind == OutlineStep::kClose ? 0 : 1;
      d += step.kind == OutlineStep::kMove   ? "M"
           : step.kind == OutlineStep::kLine ? "L"
           : step.kind == OutlineStep::kCurve ? "C"
                                              : "Z";
      for (int i = 0; i < points; ++i) {
        d += htmlNumber(step.x[i], 2);
        d += ' ';
        d += htmlNumber(step.y[i], 2);
        d += i + 1 < points ? " " : "";
      }
    }
    if (d.empty()) {
      continue;
    }
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", outline.red & 0xFF,
                  outline.green & 0xFF, outline.blue & 0xFF);
    paths += "<path fill=\"";
    paths += colour;
    if (outline.opacity < 1) {
      paths += "\" fill-opacity=\"";
      paths += htmlNumber(std::max(0.0, outline.opacity), 2);
    }
    paths += "\" d=\"";
    paths += d;
    paths += "\"/>\n";
  }
  if (paths.empty() || !(page.width > 0) || !(page.height > 0)) {
    return;
  }
  out += "<div style=\"left:0px;top:0px;pointer-events:none\">\n<svg "
         "xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  out += htmlNumber(px(page.width), 2);
  out += "\" height=\"";
  out += htmlNumber(px(page.height), 2);
  out += "\" viewBox=\"0 0 ";
  out += htmlNumber(page.width, 2);
  out += ' ';
  out += htmlNumber(page.height, 2);
  out += "\" preserveAspectRatio=\"none\" style=\"display:block;overflow:visible\">\n";
  out += paths;
  out += "</svg>\n</div>";
}

// Characters the page does not show: in their place, in the page's text, but not painted.
const char *const kHiddenStyle = "color:transparent";

// The look of the element a piece is written in: its colour, weight and slant.
struct BlockLook {
  int color = 0;
  bool bold = false, italic = false;
};

// The weight and slant of a piece where they differ from its block's, as CSS declarations
// parted by ";".
std::string styleDeclarations(const ShownPiece &piece, const BlockLook &block) {
  std::string css;
  if (piece.bold != block.bold) {
    css += piece.bold ? "font-weight:bold" : "font-weight:normal";
  }
  if (piece.italic != block.italic) {
    css += css.empty() ? "" : ";";
    css += piece.italic ? "font-style:italic" : "font-style:normal";
  }
  return css;
}

// Joins CSS declarations with ";".
std::string joinStyles(const std::string &a, const std::string &b) {
  return a.empty() ? b : b.empty() ? a : a + ";" + b;
}

void appendSpan(std::string &out, const std::string &css, const std::string &markup) {
  if (css.empty()) {
    out += markup;
    return;
  }
  out += "<span style=\"";
  out += css;
  out += "\">";
  out += markup;
  out += "</span>";
}

void appendHidden(std::string &out, const std::string &markup) {
  appendSpan(out, kHiddenStyle, markup);
}

// An anchor takes its own colour: a hidden one carries the style itself, and so does one whose
// weight or slant differs from its block's (`css`).
std::string anchor(const std::string &url, const std::wstring &text, bool hidden,
                   const std::string &css = std::string()) {
  std::string out = makeHtmlLink(url, text);
  const std::string style = joinStyles(hidden ? kHiddenStyle : "", css);
  if (!style.empty()) {
    out.insert(2, " style=\"" + style + "\"");
  }
  return out;
}

// A shown piece in its colour, weight and slant where they differ from its block's.
void appendShown(std::string &out, const ShownPiece &piece, const BlockLook &block) {
  std::string colour;
  if ((piece.color & 0xFFFFFF) != (block.color & 0xFFFFFF)) {
    colour = "color:";
    appendRgb(colour, piece.color);
  }
  appendSpan(out, joinStyles(colour, styleDeclarations(piece, block)), xmlText(piece.run.text));
}

// The text in an element of the given look: its words in colours, weights and slants of their
// own in spans.
std::string styledText(const KvPdfText &text, const BlockLook &block) {
  if (!hasWordColours(text) && !hasWordStyles(text) && text.bold == block.bold &&
      text.italic == block.italic) {
    return xmlText(text.wideText);
  }
  std::string out;
  for (const ShownPiece &piece : shownPieces(text, {{false, text.wideText, std::string()}})) {
    appendShown(out, piece, block);
  }
  return out;
}

// The text's content in a block of the text's colour, weight and slant: link pieces, hidden
// words and words in colours, weights and slants of their own in spans.
void appendContent(std::string &out, const KvPdfText &text, const HtmlLinkedContent &content) {
  if (!hasHiddenWords(text) && !hasWordColours(text) && !hasWordStyles(text)) {
    if (!content) {
      out += xmlText(text.wideText);
      return;
    }
    for (const KvPdfLinkRun &run : *content) {
      out += run.isLink ? makeHtmlLink(run.url, run.text) : xmlText(run.text);
    }
    return;
  }
  const BlockLook block{text.color, text.bold, text.italic};
  const std::vector<KvPdfLinkRun> whole{KvPdfLinkRun{false, text.wideText, std::string()}};
  std::vector<ShownPiece> pieces = shownPieces(text, content ? *content : whole);
  // An anchor takes the link's colour whatever its words': the pieces of one link that differ
  // only in colour are one anchor.
  for (size_t i = 1; i < pieces.size();) {
    ShownPiece &before = pieces[i - 1];
    if (pieces[i].run.isLink && before.run.isLink && pieces[i].from == before.from &&
        pieces[i].hidden == before.hidden && pieces[i].bold == before.bold &&
        pieces[i].italic == before.italic) {
      before.run.text += pieces[i].run.text;
      pieces.erase(pieces.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  for (const ShownPiece &piece : pieces) {
    const std::string style = styleDeclarations(piece, block);
    if (piece.run.isLink) {
      out += anchor(piece.run.url, piece.run.text, piece.hidden, style);
    } else if (piece.hidden) {
      appendSpan(out, joinStyles(kHiddenStyle, style), xmlText(piece.run.text));
    } else {
      appendShown(out, piece, block);
    }
  }
}

void appendTexts(std::string &out, const KvPdfPage &page) {
  std::vector<const KvPdfText *> order = htmlTextOrder(page);
  std::vector<HtmlLinkedContent> linked;
  if (!page.links.empty()) {
    linked = htmlLinkStep(order, page.links);
  }
  for (size_t i = 0; i < order.size(); ++i) {
    const KvPdfText &t = *order[i];
    if (isSymbolFont(t)) {
      for (const KvPdfSubText &word : t.words) {
        const BlockFont font{word.fontName == "Symbol" ? std::string() : word.fontName.str(),
                             word.bold, word.italic};
        openBlock(out, word.xMin, word.yMin, word.yMax - word.yMin, word.color, font,
                  word.xMax - word.xMin);
        if (word.invisible) {
          appendHidden(out, xmlText(word.wideText));
        } else {
          out += xmlText(word.wideText);
        }
        out += "</div>\n";
      }
      continue;
    }
    double size = t.fontSize;
    std::string fontName = t.fontName;
    if (fontName == "Symbol") {
      if (t.words.size() < 2) {
        fontName.clear();
      } else {
        for (const KvPdfSubText &word : t.words) {
          if (word.fontName != "Symbol") {
            fontName = word.fontName;
            size = word.yMax - word.yMin;
            break;
          }
        }
      }
    }
    double x = t.xMin, y = t.yMin, width = t.xMax - t.xMin;
    if (t.angle != 0 && std::isfinite(t.angle) && !t.verticalWriting) {
      // The upright box's top-left corner where the turn about its middle carries it.
      double x0, y0, x1, y1;
      t.uprightBox(&x0, &y0, &x1, &y1);
      const double turn = t.angle * M_PI / 180;
      const double c = std::cos(turn), s = std::sin(turn);
      const double halfWidth = (x1 - x0) / 2, halfHeight = (y1 - y0) / 2;
      x = (x0 + x1) / 2 - halfWidth * c - halfHeight * s;
      y = (y0 + y1) / 2 + halfWidth * s - halfHeight * c;
      width = x1 - x0;
    }
    openBlock(out, x, y, size, t.color, BlockFont{fontName, t.bold, t.italic}, width,
              t.verticalWriting, t.wideText.find(L"  ") != std::wstring::npos, t.angle);
    appendContent(out, t, i < linked.size() ? linked[i] : HtmlLinkedContent());
    out += "</div>\n";
  }
}

// The lines of a cell as the page sets them: the size of its first text, each of its `lines`
// lines as tall as that text's box, at most the cell's `height` (over all the rows it spans)
// shared among them, so that a row is no taller than the page's (the body's larger font would set the height of every
// line). An empty cell takes no height of its own.
void appendCellLines(std::string &out, const KvPdfTableCell &cell, double height, int lines) {
  const KvPdfText *first = nullptr;
  for (const KvPdfText *t : cell.texts) {
    if (t) {
      first = t;
      break;
    }
  }
  if (!first) {
    out += "font-size:0;";
    return;
  }
  double lineHeight = std::max(first->yMax - first->yMin, 0.0);
  // The collapsed border takes a pixel of the row.
  const double room = (px(height) - 1) / std::max(lines, 1);
  if (room > 0 && room < px(lineHeight)) {
    lineHeight = room * 3 / 4;
  }
  out += "font-size:";
  out += htmlNumber(px(first->fontSize), 2);
  out += "px;line-height:";
  out += htmlNumber(px(lineHeight), 2);
  out += "px;";
}

// Rows of one table at most: row numbers come from the grid's keys.
constexpr int kMaxHtmlRows = 1000000;

// The height of the cell at `index` of the table over all the rows it spans: a cell over
// several rows is stored as a first piece and its continuations below it.
double spannedHeight(const KvPdfTable &table, size_t index) {
  const KvPdfTableCell &cell = table.cells[index];
  double bottom = cell.y1;
  if (cell.mergeFirst) {
    for (size_t i = index + 1; i < table.cells.size(); ++i) {
      const KvPdfTableCell &piece = table.cells[i];
      if (piece.row >= cell.row + cell.rowSpan) {
        break; // cells come row by row
      }
      if (piece.mergeContinue && piece.column == cell.column && piece.x0 == cell.x0 &&
          piece.row > cell.row && piece.row < cell.row + cell.rowSpan) {
        bottom = std::max(bottom, piece.y1);
      }
    }
  }
  return bottom - cell.y0;
}

void appendTables(std::string &out, const KvPdfPage &page) {
  for (const KvPdfTable &table : page.tables) {
    // A ruled box that is no table has no cells.
    if (table.cells.empty()) {
      continue;
    }
    out += "<table style=\"left:";
    out += htmlNumber(px(table.x), 2);
    out += "px;top:";
    out += htmlNumber(px(table.y), 2);
    out += "px\" width='";
    out += htmlNumber(px(table.width), 2);
    out += "' height='";
    out += htmlNumber(px(table.height), 2);
    out += "' border='1'>\n<tr>";
    int row = 1;
    for (size_t index = 0; index < table.cells.size(); ++index) {
      const KvPdfTableCell &cell = table.cells[index];
      if (cell.mergeContinue) {
        continue;
      }
      // A row that only the cells spanning into it cover still takes its place.
      for (; row < cell.row && row < kMaxHtmlRows; ++row) {
        out += "</tr>\n<tr>";
      }
      out += "<td ";
      if (cell.columnSpan > 1) {
        out += " colspan=\"";
        appendInt(out, cell.columnSpan);
        out += '"';
      }
      if (cell.rowSpan > 1) {
        out += " rowspan=\"";
        appendInt(out, cell.rowSpan);
        out += '"';
      }
      const std::string content = htmlCellContent(cell, page.links);
      out += " style=\"";
      const size_t breaks = std::min<size_t>(countOf(content, "<br/>"), 1000000);
      appendCellLines(out, cell, spannedHeight(table, index), static_cast<int>(breaks) + 1);
      if (cell.hasFill) {
        out += "background-color:";
        appendRgb(out, cell.fillColor);
        out += "; border-color:";
        appendRgb(out, cell.borderColor);
        out += ' ';
      }
      out += '"';
      out += '>';
      out += content;
      out += "</td>";
    }
    out += "</tr>\n</table>";
  }
}

} // namespace

std::string htmlNumber(double value, int decimals) {
  // Room for the digits of the largest double in fixed notation.
  char buf[400];
  std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

const char *genericFontFamily(const std::string &fontName) {
  std::string lower = fontName;
  for (char &c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const char *key : kMonospaceKeys) {
    if (nameHas(lower, key)) {
      return "monospace";
    }
  }
  if (!nameHas(lower, "sans")) {
    for (const char *key : kSerifKeys) {
      if (nameHas(lower, key)) {
        return "serif";
      }
    }
  }
  return "sans-serif";
}

bool isSymbolFont(const KvPdfText &text) {
  return text.fontName == "Webdings" || text.fontName == "Wingdings" ||
         text.fontName == "Wingdings 2" || text.fontName == "Wingdings 3";
}

std::string makeHtmlLink(const std::string &url, const std::wstring &text) {
  std::string out = "<a href=\"";
  out += xmlAttribute(std::string_view(percentEncodeUrl(url)));
  out += "\">";
  out += xmlText(text);
  out += "</a>";
  return out;
}

std::string htmlCellContent(const KvPdfTableCell &cell, const std::vector<KvPdfLink> &links) {
  if (cell.texts.empty()) {
    return "&nbsp;&nbsp;";
  }
  std::string out;
  std::set<const KvPdfText *> seen;
  const KvPdfText *previous = nullptr;
  for (const KvPdfText *t : cell.texts) {
    if (!t || !seen.insert(t).second) {
      continue;
    }
    std::string prefix;
    if (!previous || t->baseline > previous->baseline) {
      if (!previous) {
        appendRepeated(prefix, "<br/>", std::trunc((t->yMin - cell.y0) / (t->yMax - t->yMin)));
      } else {
        appendRepeated(prefix, "<br/>",
                       std::trunc((t->yMin - previous->yMax) /
                                  (previous->yMax - previous->yMin)) + 1);
      }
      double indent = t->xMin - cell.x0;
      if (indent > 6) {
        appendRepeated(prefix, "&nbsp;", std::trunc((indent - 6) / 5));
      }
    } else {
      appendRepeated(prefix, "&nbsp;", std::trunc((t->xMin - previous->xMax) / 5));
    }
    out += prefix;
    // The size the page draws the text at, as a text block has it (its box is taller: the
    // font's ascent to descent).
    out += "<span style=\"font-size:";
    out += htmlNumber(px(t->fontSize), 2);
    if (isBlack(t->color)) {
      out += "px;\">";
    } else {
      out += "px; color:";
      appendRgb(out, t->color);
      out += ";\">";
    }
    // Anchors do not nest: the first link around the text takes it.
    const KvPdfLink *around = nullptr;
    double centre = (t->xMin + t->xMax) * 0.5;
    for (const KvPdfLink &link : links) {
      if (isWebLink(link) && link.top < t->baseline && t->baseline < link.bottom &&
          link.x0 < centre && centre < link.x1) {
        around = &link;
        break;
      }
    }
    const bool hidden = allWordsHidden(*t);
    const std::string content =
        around ? anchor(around->uri, t->wideText, hidden) : styledText(*t, BlockLook{t->color});
    if (hidden) {
      appendHidden(out, content);
    } else {
      out += content;
    }
    out += "</span>";
    previous = t;
  }
  return out;
}

std::string htmlPageMarkup(const KvPdfPage &page, int number,
                           const std::vector<std::string> &pictureNames,
                           const std::vector<HtmlOverlay> &overlays,
                           const std::string &glyphPictureName) {
  std::string out = kPageHead;
  out += "<body background=\"images/bg";
  appendInt(out, number);
  out += ".png\" style=\"background-repeat:no-repeat\">\n";
  appendPictures(out, page, pictureNames, overlays);
  appendGlyphOutlines(out, page, glyphPictureName);
  appendTexts(out, page);
  appendTables(out, page);
  out += kLineScaling;
  out += "<br/><br/><br/></body>\n</html>\n";
  return out;
}
