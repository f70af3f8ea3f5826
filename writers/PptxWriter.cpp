/*
 * Turns a page model into the parts of a presentation, with one slide per page, and hands them to
 * the package export as a single step. writePptx sets up that step, which writes the content
 * types, the presentation part with its relationships, and then the slides. For each page
 * writePptxSlides works out a SlideFit, orders pictures, tables and line shapes by paint order,
 * and appends glyph outlines and text boxes on top. The helpers return XML fragments as strings.
 * Ids tie the parts together: a relationship id written into a slide must also stand in that
 * slide's .rels file, and slide numbers must agree across the parts.
 */
#include "writers/PptxWriter.h"

#include "base/ErrorReport.h"
#include "platform/FileOps.h"
#include "writers/GlyphOutlines.h"
#include "writers/HiddenText.h"
#include "writers/OfficePackage.h"
#include "writers/WebLink.h"
#include "writers/XmlText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace {

// Declared on the root element of the slides and of the presentation part; the fragments built
// below use the a:, r: and p: prefixes without declaring them.
const char *const kNamespaces =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
const char *const kRelationshipsOpen =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
const std::string kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const char *const kTableStyle = "{616DA210-FB5B-4158-B5E0-FEB733F419BA}";
const char *const kPresentationType =
    "application/vnd.openxmlformats-officedocument.presentationml.";

// Schema bounds.
const long long kMinSlideEmu = 914400;
// At 12700 EMU per point the slide range is 72 to 4032 points, or 1 to 56 inches.
const long long kMaxSlideEmu = 51206400;
const long long kMinFontSize = 100;
// Font sizes are in hundredths of a point, so the range is 1 to 4000 points.
const long long kMaxFontSize = 400000;
const long long kMaxLineWidth = 20116800;
// EMU per point of line widths.
const double kLineWidthEmu = 13229;
// EMU per point of everything else.
const double kEmuPerPoint = 12700;

// Truncated toward zero and saturated to int; NaN gives 0.
int saturate(double v) {
  // NaN would fail both comparisons below and reach the cast, whose result is then undefined.
  if (std::isnan(v)) {
    return 0;
  }
  v = std::trunc(v);
  // The limits are tested before the cast, because converting a double outside the range of int is
  // undefined. 3e9, for example, gives INT_MAX.
  if (v >= static_cast<double>(INT_MAX)) {
    return INT_MAX;
  }
  if (v <= static_cast<double>(INT_MIN)) {
    return INT_MIN;
  }
  return static_cast<int>(v);
}

// Expects lo <= hi.
long long clampValue(long long v, long long lo, long long hi) {
  return std::min(std::max(v, lo), hi);
}

std::string num(long long v) {
  return officeNumber(v);
}

// An extent: never negative.
std::string extent(double points) {
  // A box whose edges are swapped gets the extent 0, since the schema allows no negative one.
  return num(std::max(0, pptxEmu(points)));
}

// The box (x, y, width, height) of a page, placed on its slide.
std::string xfrm(const char *element, double x, double y, double width, double height,
                 const SlideFit &fit) {
  // Corners go through fit.x and fit.y, sizes through fit.length, so the page's offset on the
  // slide is applied to positions alone. The element name varies because a table frame needs
  // p:xfrm where pictures and shapes use a:xfrm.
  return std::string("<") + element + "><a:off x=\"" + num(pptxEmu(fit.x(x))) + "\" y=\"" +
         num(pptxEmu(fit.y(y))) + "\"/><a:ext cx=\"" + extent(fit.length(width)) + "\" cy=\"" +
         extent(fit.length(height)) + "\"/></" + element + ">";
}

char hexNibble(int v) {
  // Masking here lets callers pass a value with higher bits still set, as colorHex does with its
  // shifted colour.
  v &= 15;
  return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10);
}

void appendHexByte(std::string &out, int v) {
  out += hexNibble(v >> 4);
  out += hexNibble(v);
}

bool isSymbolFont(const std::string &name) {
  static const char *const fonts[] = {"Webdings", "Wingdings", "Wingdings 2", "Wingdings 3",
                                      "Symbol"};
  for (const char *font : fonts) {
    // The match is exact, including case.
    if (name == font) {
      return true;
    }
  }
  return false;
}

// Hundredths of a point, of a size scaled with its page.
std::string fontSizeValue(long long fontSize, double scale) {
  // An unscaled size stays in integers: 12 gives 1200. At scale 0.5 it becomes 600. A size of 0 is
  // raised to 100 by the clamp, the least value the schema takes.
  const long long size =
      scale == 1.0 ? fontSize * 100 : saturate(static_cast<double>(fontSize) * 100.0 * scale);
  return num(clampValue(size, kMinFontSize, kMaxFontSize));
}

// How a run is painted: hidden (not painted) or in its colour (0x00BBGGRR), weight and slant.
struct RunLook {
  // A hidden run keeps its characters in the slide and only loses its fill.
  bool hidden = false;
  int color = 0;
  bool bold = false, italic = false;
};

// The look of a text as a whole, for runs that need no cutting by word and for the paragraph end
// mark.
RunLook textLook(const KvPdfText &text) {
  return RunLook{false, text.color, text.bold, text.italic};
}

// Attributes and children of a run's properties; `link` is the hyperlink relationship id or
// empty.
std::string runProperties(const char *element, const KvPdfText &text, const std::string &link,
                          double scale, const RunLook &look) {
  // Serves both a:rPr and a:endParaRPr, which share one schema type. That type fixes the order of
  // the children: fill, then latin font, then hyperlink; another order makes the part invalid.
  std::string out = std::string("<") + element +
                    " lang=\"en-US\" altLang=\"zh-CN\" dirty=\"0\" smtClean=\"0\" sz=\"" +
                    fontSizeValue(text.fontSize, scale) + "\"";
  if (look.bold) {
    out += " b=\"1\"";
  }
  if (look.italic) {
    out += " i=\"1\"";
  }
  out += look.hidden ? "><a:noFill/>"
                     : "><a:solidFill><a:srgbClr val=\"" + colorHex(look.color) +
                           "\"/></a:solidFill>";
  out += "<a:latin typeface=\"" +
         xmlAttribute(std::string_view(text.fontName.str())) + "\"/>";
  if (!link.empty()) {
    out += "<a:hlinkClick r:id=\"" + link + "\"/>";
  }
  out += std::string("</") + element + ">";
  return out;
}

std::string run(const KvPdfText &text, const std::wstring &characters, const std::string &link,
                double scale, const RunLook &look) {
  return "<a:r>" + runProperties("a:rPr", text, link, scale, look) + "<a:t>" +
         xmlText(characters) + "</a:t></a:r>";
}

// The relationship id of a link piece's target ("" for none).
std::string linkId(const KvPdfLinkRun &piece, const std::vector<std::string> &links) {
  // The id is the target's position in the page's link list, so the third target is "link2";
  // writePptxSlides numbers the relationships from the same list. A target that pptxLinkTargets
  // left out yields no id, and its run is written as plain text rather than pointing at a
  // relationship that does not exist.
  if (piece.isLink) {
    const auto at = std::find(links.begin(), links.end(), piece.url);
    if (at != links.end()) {
      return "link" + num(at - links.begin());
    }
  }
  return std::string();
}

// The runs of a text: its link pieces, or its whole text in one run; cut further where hidden
// words begin and end and where the words' colour, weight or slant changes.
std::string runsOf(const KvPdfText &text, const std::vector<std::string> &links, double scale) {
  std::string out;
  if (hasHiddenWords(text) || hasWordColours(text) || hasWordStyles(text)) {
    // A text without links is wrapped as one piece that is no link, so shownPieces can cut both
    // sorts of text in the same way.
    const std::vector<KvPdfLinkRun> whole{KvPdfLinkRun{false, text.wideText, std::string()}};
    for (const ShownPiece &piece : shownPieces(text, text.hasLinks ? text.linkRuns : whole)) {
      out += run(text, piece.run.text, linkId(piece.run, links), scale,
                 RunLook{piece.hidden, piece.color, piece.bold, piece.italic});
    }
    return out;
  }
  // With one look for the whole text, the cutting is skipped and the text's own colour, weight and
  // slant are used.
  if (!text.hasLinks) {
    return run(text, text.wideText, std::string(), scale, textLook(text));
  }
  for (const KvPdfLinkRun &piece : text.linkRuns) {
    out += run(text, piece.text, linkId(piece, links), scale, textLook(text));
  }
  return out;
}

// The opening of a paragraph that starts with `text`: a right-to-left line makes a
// right-to-left paragraph.
std::string startParagraph(const KvPdfText &text) {
  return text.rightToLeft ? "<a:p><a:pPr rtl=\"1\"/>" : "<a:p>";
}

// Gives the end mark of the paragraph the size and font of the text, so that it does not fall back
// to the default size. The closing </a:p> is left to the caller.
std::string endParagraph(const KvPdfText &text, double scale) {
  return runProperties("a:endParaRPr", text, std::string(), scale, textLook(text));
}

// A text body must hold at least one paragraph, so a cell without text gets this one.
const char *const kEmptyParagraph =
    "<a:p><a:endParaRPr lang=\"en-US\" dirty=\"0\" altLang=\"zh-CN\"/></a:p>";

std::string cellLines() {
  std::string out;
  // The schema wants the borders in this order (left, right, top, bottom), and ahead of the cell's
  // fill, which contentCell appends after them.
  for (const char *side : {"a:lnL", "a:lnR", "a:lnT", "a:lnB"}) {
    out += std::string("<") + side +
           " w=\"0\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:srgbClr "
           "val=\"000000\"/></a:solidFill><a:prstDash val=\"solid\"/><a:round/><a:headEnd "
           "type=\"none\" w=\"med\" len=\"med\"/><a:tailEnd type=\"none\" w=\"med\" "
           "len=\"med\"/></" +
           side + ">";
  }
  return out;
}

// A cell with content; `spans` holds its span attributes. A cell the page does not fill is
// transparent, so that what the page paints under the table shows through it.
std::string contentCell(const std::string &spans, const std::vector<KvPdfText *> &texts,
                        bool hasFill, int fillColor, const std::vector<std::string> &links,
                        const SlideFit &fit) {
  return "<a:tc" + spans + "><a:txBody><a:bodyPr/><a:lstStyle/>" +
         makeTableCellText(texts, links, fit) + "</a:txBody><a:tcPr anchor=\"ctr\">" + cellLines() +
         (hasFill ? "<a:solidFill><a:srgbClr val=\"" + colorHex(fillColor) + "\"/></a:solidFill>"
                  : std::string("<a:noFill/>")) +
         "</a:tcPr></a:tc>";
}

// A grid position covered by a neighbouring cell.
std::string placeholderCell(const std::string &attributes) {
  // DrawingML expects an a:tc element for each grid column of a row, also where a merged cell
  // covers it, so covered positions are written with merge marks and an empty paragraph.
  return "<a:tc" + attributes + "><a:txBody><a:bodyPr/><a:lstStyle/>" + kEmptyParagraph +
         "</a:txBody><a:tcPr/></a:tc>";
}

// Writes exactly `span` a:tc elements, which makeTableFrame relies on when it moves its position
// along the row; span must be at least 1. A cell of 3 columns that begins a merge of 2 rows gives
// one cell with rowSpan 2 and gridSpan 3, then two hMerge placeholders. In the next row its
// continuation gives one placeholder with gridSpan 3 and vMerge, then two with hMerge and vMerge.
std::string makeTableCell(const KvPdfTableCell &cell, int span,
                          const std::vector<std::string> &links, const SlideFit &fit) {
  const std::string gridSpan = " gridSpan=\"" + num(span) + "\"";
  const std::string rowSpan = " rowSpan=\"" + num(std::max(1, cell.rowSpan)) + "\"";
  std::string out;
  // The start of a vertical merge is tested first, so a cell marked both ways keeps its content.
  if (cell.mergeFirst) {
    out = contentCell(rowSpan + (span >= 2 ? gridSpan : std::string()), cell.texts, cell.hasFill,
                      cell.fillColor, links, fit);
    for (int i = 1; i < span; ++i) {
      out += placeholderCell(" hMerge=\"1\"" + rowSpan);
    }
  } else if (cell.mergeContinue) {
    // The content was written with the merge's first row; here the positions are merely marked as
    // covered.
    if (span < 2) {
      out = placeholderCell(" vMerge=\"1\"");
    } else {
      out = placeholderCell(gridSpan + " vMerge=\"1\"");
      for (int i = 1; i < span; ++i) {
        out += placeholderCell(" hMerge=\"1\" vMerge=\"1\"");
      }
    }
  } else if (span > 1) {
    out = contentCell(gridSpan, cell.texts, cell.hasFill, cell.fillColor, links, fit);
    for (int i = 1; i < span; ++i) {
      out += placeholderCell(" hMerge=\"1\"");
    }
  } else {
    out = contentCell(std::string(), cell.texts, cell.hasFill, cell.fillColor, links, fit);
  }
  return out;
}

// Widths of the grid columns in points: a one-column cell's width, else the distance between
// the edges of the cells that start and end in the column, else an equal share of what is left.
std::vector<double> gridWidths(const KvPdfTable &table, int columns) {
  // -1 marks a width not yet known; 0 counts as known.
  std::vector<double> widths(static_cast<std::size_t>(columns), -1);
  for (int c = 1; c <= columns; ++c) {
    double &width = widths[static_cast<std::size_t>(c - 1)];
    for (const KvPdfTableCell &cell : table.cells) {
      // The first one-column cell in list order decides for its column, even if later rows differ.
      if (cell.column == c && cell.columnSpan == 1) {
        width = cell.width;
        break;
      }
    }
    if (width >= 0) {
      continue;
    }
    // No cell fills this column alone, so its left edge is taken from a cell that starts in it and
    // its right edge from one that ends in it. If a cell over columns 2 and 3 has x0 = 100 and a
    // cell over columns 1 and 2 has x1 = 150, column 2 is 50 wide.
    const KvPdfTableCell *starts = nullptr, *ends = nullptr;
    for (const KvPdfTableCell &cell : table.cells) {
      if (!starts && cell.column == c) {
        starts = &cell;
      }
      // The last column of a cell: one at column 1 with span 2 ends in column 2. A span below 1
      // counts as 1.
      if (!ends && cell.column + std::max(1, cell.columnSpan) - 1 == c) {
        ends = &cell;
      }
    }
    if (starts && ends && ends->x1 > starts->x0) {
      width = ends->x1 - starts->x0;
    }
  }
  double known = 0;
  int unknown = 0;
  for (double w : widths) {
    if (w >= 0) {
      known += w;
    } else {
      ++unknown;
    }
  }
  // A table 300 wide with 180 known and two columns open gives each of them 60. When the known
  // widths already exceed the table, the share is 0 rather than negative, and with no open column
  // the division is skipped.
  const double share = unknown ? std::max(0.0, (table.width - known) / unknown) : 0;
  for (double &w : widths) {
    if (w < 0) {
      w = share;
    }
  }
  return widths;
}

// The target goes in as given, so a caller with special characters must escape it first. External
// targets need TargetMode, or they would be looked up as parts of the package.
std::string relationship(const std::string &id, const std::string &type,
                         const std::string &target, bool external = false) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelType + type + "\" Target=\"" + target +
         "\"" + (external ? " TargetMode=\"External\"" : "") + "/>";
}

// "png" or "jpeg" by the file's first bytes; empty for anything else or a missing file.
std::string pictureType(const std::string &path) {
  // Judged by content, not by the file name, because the result becomes the extension of the copy,
  // and the extension selects its content type.
  std::FILE *file = std::fopen(path.c_str(), "rbe");
  if (!file) {
    return std::string();
  }
  unsigned char head[8] = {};
  const std::size_t n = std::fread(head, 1, sizeof(head), file);
  std::fclose(file);
  static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The byte counts keep a file shorter than its signature from matching.
  if (n == 8 && std::equal(head, head + 8, png)) {
    return "png";
  }
  if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
    // Must be "jpeg" and not "jpg": pptxContentTypesXml declares a default for the former only.
    return "jpeg";
  }
  return std::string();
}

bool isFolder(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `name` is the path inside the package; the message shows it in place of the work folder's
// temporary path.
bool requireFolder(const std::string &path, const char *name, std::string *failure) {
  if (isFolder(path)) {
    return true;
  }
  *failure = std::string("the folder \"") + name + "\" of the package is missing";
  return false;
}

// Leaves p:sld, p:cSld and p:spTree open; writePptxSlides closes them after the last shape. The
// root group takes id 1, so the shapes of a slide start at 2.
std::string slideHead() {
  return std::string(kXmlDeclaration) + "<p:sld " + kNamespaces +
         "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
         "</p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
         "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";
}

} // namespace

// 9525 * 4 / 3 is 12700 EMU per point: 72 points give 914400. The fraction is cut off, and values
// beyond int stay at its limits.
int pptxEmu(double points) {
  return saturate(points * 9525.0 * 4.0 / 3.0);
}

// Red sits in the lowest byte and is written first, so 0x00112233 gives "332211".
std::string colorHex(int color) {
  std::string out;
  appendHexByte(out, color);
  appendHexByte(out, color >> 8);
  appendHexByte(out, color >> 16);
  return out;
}

// Takes the components apart, unlike colorHex; the low eight bits of each one count.
std::string rgbHex(int red, int green, int blue) {
  std::string out;
  appendHexByte(out, red);
  appendHexByte(out, green);
  appendHexByte(out, blue);
  return out;
}

std::string pptxContentTypesXml(int slideCount) {
  // `override` is a keyword only after a member function's declarator, so it can serve as a name
  // here. Parts with a meaning of their own need such an entry, because the default for "xml" says
  // no more than application/xml.
  auto override = [](const std::string &part, const std::string &type) {
    return "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
  };
  std::string out = std::string(kXmlDeclaration) +
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                    "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
                    "<Default Extension=\"rels\" "
                    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  out += override("/docProps/app.xml",
                  "application/vnd.openxmlformats-officedocument.extended-properties+xml");
  out += override("/docProps/core.xml",
                  "application/vnd.openxmlformats-package.core-properties+xml");
  const std::string presentation = kPresentationType;
  // The layouts, master, theme and properties are declared here but written by none of the steps,
  // so the template must hold them under these names, with eleven layouts.
  for (int k = 1; k <= 11; ++k) {
    out += override("/ppt/slideLayouts/slideLayout" + num(k) + ".xml",
                    presentation + "slideLayout+xml");
  }
  out += override("/ppt/slideMasters/slideMaster1.xml", presentation + "slideMaster+xml");
  out += override("/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml");
  out += override("/ppt/presProps.xml", presentation + "presProps+xml");
  out += override("/ppt/tableStyles.xml", presentation + "tableStyles+xml");
  out += override("/ppt/viewProps.xml", presentation + "viewProps+xml");
  out += override("/ppt/presentation.xml", presentation + "presentation.main+xml");
  // Slides are counted from 1, matching the file names in writePptxSlides and the targets in
  // pptxPresentationRelsXml.
  for (int i = 1; i <= slideCount; ++i) {
    out += override("/ppt/slides/slide" + num(i) + ".xml", presentation + "slide+xml");
  }
  out += "</Types>";
  return out;
}

// A presentation has one slide size, taken from the first page; pages of another size are fitted
// into it by pptxSlideFit. Without a first page both sides get the minimum, 72 points.
void pptxSlideSize(const KvPdf &model, double *width, double *height) {
  const KvPdfPage *first = model.pages.empty() ? nullptr : model.pages.front();
  // The slide's EMU are whole and within bounds; the size is the one they give back.
  const long long cx = clampValue(first ? pptxEmu(first->width) : 0, kMinSlideEmu, kMaxSlideEmu);
  // Each side is clamped by itself. A page of 612 by 792 points lies within the bounds and gives
  // 7772400 by 10058400 EMU.
  const long long cy = clampValue(first ? pptxEmu(first->height) : 0, kMinSlideEmu, kMaxSlideEmu);
  *width = static_cast<double>(cx) / kEmuPerPoint;
  *height = static_cast<double>(cy) / kEmuPerPoint;
}

SlideFit pptxSlideFit(double pageWidth, double pageHeight, double slideWidth, double slideHeight) {
  SlideFit fit;
  // Written as a negated "greater than", so that NaN is caught as well. For unusable sizes the
  // default fit is returned, and the division below never sees a zero.
  if (!(pageWidth > 0 && pageHeight > 0 && std::isfinite(pageWidth) && std::isfinite(pageHeight)) ||
      !(slideWidth > 0 && slideHeight > 0)) {
    return fit;
  }
  // A page of the slide's size up to its whole EMU is the slide itself.
  const double tolerance = 1.0 / kEmuPerPoint;
  // Cutting to whole EMU makes the slide slightly smaller than its page: 595.276 points are
  // 7560005.2 EMU and become 7560005. Without the tolerance such a page would get a scale just
  // below 1, and each font size on it would be rounded down.
  if (std::fabs(pageWidth - slideWidth) <= tolerance &&
      std::fabs(pageHeight - slideHeight) <= tolerance) {
    return fit;
  }
  // The smaller ratio lets the whole page fit, and the rest is split evenly on both sides. A page
  // of 792 by 612 on a slide of 612 by 792 gets scale 0.773, dx 0 and dy about 159.5.
  fit.scale = std::min(slideWidth / pageWidth, slideHeight / pageHeight);
  fit.dx = (slideWidth - pageWidth * fit.scale) / 2;
  fit.dy = (slideHeight - pageHeight * fit.scale) / 2;
  return fit;
}

std::string pptxPresentationXml(int slideCount, const KvPdf &model) {
  double width = 0, height = 0;
  pptxSlideSize(model, &width, &height);
  // rId1 is the slide master in pptxPresentationRelsXml. Master ids start at 2147483648 in the
  // schema, above the range for slides.
  std::string out = std::string(kXmlDeclaration) + "<p:presentation " + kNamespaces +
                    " saveSubsetFonts=\"1\"><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" "
                    "r:id=\"rId1\"/></p:sldMasterIdLst>";
  out += "<p:sldIdLst>";
  for (int i = 1; i <= slideCount; ++i) {
    // Slide ids start at 256, the least the schema allows. The "srId" prefix keeps the slides'
    // relationship ids apart from the fixed rId ones, however many slides there are.
    out += "<p:sldId id=\"" + num(255 + i) + "\" r:id=\"srId" + num(i) + "\"/>";
  }
  out += "</p:sldIdLst>";
  out += "<p:sldSz cx=\"" + num(pptxEmu(width)) + "\" cy=\"" + num(pptxEmu(height)) +
         "\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/><p:defaultTextStyle><a:defPPr>"
         "<a:defRPr lang=\"zh-CN\"/></a:defPPr>";
  // Each of the nine list levels is indented 457200 EMU further than the one before: 0 for the
  // first, 914400 for the third.
  for (int level = 1; level <= 9; ++level) {
    const std::string name = "a:lvl" + num(level) + "pPr";
    out += "<" + name + " marL=\"" + num(457200LL * (level - 1)) +
           "\" algn=\"l\" defTabSz=\"914400\" rtl=\"0\" eaLnBrk=\"1\" latinLnBrk=\"0\" "
           "hangingPunct=\"1\"><a:defRPr sz=\"1800\" kern=\"1200\"><a:solidFill><a:schemeClr "
           "val=\"tx1\"/></a:solidFill><a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/>"
           "<a:cs typeface=\"+mn-cs\"/></a:defRPr></" +
           name + ">";
  }
  out += "</p:defaultTextStyle></p:presentation>";
  return out;
}

// Entries are found by id, so their order is free, but rId1 and the srId numbers must agree with
// pptxPresentationXml.
std::string pptxPresentationRelsXml(int slideCount) {
  std::string out = std::string(kXmlDeclaration) + kRelationshipsOpen;
  out += relationship("rId3", "presProps", "presProps.xml");
  out += relationship("rId1", "slideMaster", "slideMasters/slideMaster1.xml");
  out += relationship("rId6", "tableStyles", "tableStyles.xml");
  out += relationship("rId5", "theme", "theme/theme1.xml");
  out += relationship("rId4", "viewProps", "viewProps.xml");
  for (int i = 1; i <= slideCount; ++i) {
    out += relationship("srId" + num(i), "slide", "slides/slide" + num(i) + ".xml");
  }
  out += "</Relationships>";
  return out;
}

bool writePptxContentTypes(const std::string &path, int slideCount, std::string *failure) {
  return writePart(path, pptxContentTypesXml(slideCount), failure);
}

bool writePptxPresentation(const std::string &path, int slideCount, const KvPdf &model,
                           std::string *failure) {
  return writePart(path, pptxPresentationXml(slideCount, model), failure);
}

bool writePptxPresentationRels(const std::string &path, int slideCount, std::string *failure) {
  return writePart(path, pptxPresentationRelsXml(slideCount), failure);
}

std::string makeImageRelationship(const std::string &fileName, int j) {
  // The target is relative to the folder of the slide, hence the step up to ppt/media.
  // makePictureShape embeds the same "imgId" number.
  return relationship("imgId" + num(j), "image", "../media/" + fileName);
}

// j counts pictures over the whole deck and links to the relationship, while id is the shape's
// number on its slide. The stretch fill makes the picture take up its box whatever its pixel size.
std::string makePictureShape(int j, const KvPdfImage &image, int id, const SlideFit &fit) {
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + num(id) + "\" name=\"Image " + num(j) +
         "\" descr=\"\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/>"
         "</p:nvPicPr><p:blipFill><a:blip r:embed=\"imgId" +
         num(j) + "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" +
         xfrm("a:xfrm", image.x, image.y, image.width, image.height, fit) +
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

void pathBounds(const KvPdfPathShape &shape, double *minX, double *minY, double *maxX,
                double *maxY) {
  // The outputs are left untouched here, so the caller has to set them beforehand, as
  // makeFreeformShape does with zeros.
  if (shape.segments.empty()) {
    return;
  }
  *minX = *minY = *maxX = *maxY = 0;
  if (shape.segments.front().type != kSegmentLine) {
    return;
  }
  *minX = *maxX = shape.segments.front().x0;
  *minY = *maxY = shape.segments.front().y0;
  // The bounds were seeded from the first segment; starting from 0 would stretch the box to the
  // page's origin.
  for (const KvPdfPathSegment &s : shape.segments) {
    *minX = std::min({*minX, s.x0, s.x1});
    *maxX = std::max({*maxX, s.x0, s.x1});
    *minY = std::min({*minY, s.y0, s.y1});
    *maxY = std::max({*maxY, s.y0, s.y1});
  }
}

// The path's w and h equal the extents of the shape, so one path unit is one EMU and the points
// are plain distances from the top left corner of the bounds.
std::string makeFreeformShape(const KvPdfPathShape &shape, int id, const SlideFit &fit) {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  pathBounds(shape, &minX, &minY, &maxX, &maxY);
  // With minX at 100 and scale 1, x = 110 becomes 127000.
  auto point = [&](const char *element, double x, double y) {
    return std::string("<") + element + "><a:pt x=\"" + num(pptxEmu(fit.length(x - minX))) +
           "\" y=\"" + num(pptxEmu(fit.length(y - minY))) + "\"/></" + element + ">";
  };
  std::string path;
  bool started = false;
  for (const KvPdfPathSegment &s : shape.segments) {
    if (s.type != kSegmentLine) {
      continue;
    }
    // Only the first line segment sets a start point. Later ones add their end points alone, so
    // the shape is drawn as one connected stroke.
    if (!started) {
      path += point("a:moveTo", s.x0, s.y0);
      started = true;
    }
    path += point("a:lnTo", s.x1, s.y1);
  }
  // A width of 1 point gives 13229, and at scale 0.5 it gives 6614 after truncation. The clamp
  // holds it between 0 and the schema's maximum.
  const long long lineWidth =
      clampValue(saturate(fit.length(shape.lineWidth) * kLineWidthEmu), 0, kMaxLineWidth);
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + num(id) +
         "\" name=\"Freeform 3\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" +
         xfrm("a:xfrm", minX, minY, maxX - minX, maxY - minY, fit) +
         "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l=\"0\" t=\"0\" r=\"0\" "
         "b=\"0\"/><a:pathLst><a:path w=\"" +
         extent(fit.length(maxX - minX)) + "\" h=\"" + extent(fit.length(maxY - minY)) + "\">" +
         path + "</a:path></a:pathLst></a:custGeom><a:ln w=\"" + num(lineWidth) +
         "\"><a:solidFill><a:srgbClr val=\"" + rgbHex(shape.red, shape.green, shape.blue) +
         "\"><a:alpha val=\"100000\"/></a:srgbClr></a:solidFill><a:prstDash val=\"solid\"/>"
         "</a:ln></p:spPr><p:style><a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef>"
         "<a:fillRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:fillRef><a:effectRef "
         "idx=\"0\"><a:schemeClr val=\"accent1\"/></a:effectRef><a:fontRef idx=\"minor\">"
         "<a:schemeClr val=\"tx1\"/></a:fontRef></p:style><p:txBody><a:bodyPr rtlCol=\"0\" "
         "anchor=\"ctr\"/><a:lstStyle/><a:p><a:pPr algn=\"ctr\"/><a:endParaRPr lang=\"zh-CN\" "
         "altLang=\"en-US\"/></a:p></p:txBody></p:sp>";
}

// Draws the outline as a filled path without a border. An outline that has no box gives an empty
// string, and the caller then keeps the id for the next shape.
std::string makeGlyphOutlineShape(const KvPdfGlyphOutline &outline, int id, const SlideFit &fit) {
  OutlineBox box;
  if (!outlineBox(outline, &box)) {
    return std::string();
  }
  // The path's own units are EMU from the box's corner; a box without width or height keeps one.
  const int width = std::max(1, pptxEmu(fit.length(box.xMax - box.xMin)));
  const int height = std::max(1, pptxEmu(fit.length(box.yMax - box.yMin)));
  auto point = [&](double x, double y) {
    return "<a:pt x=\"" + num(pptxEmu(fit.length(x - box.xMin))) + "\" y=\"" +
           num(pptxEmu(fit.length(y - box.yMin))) + "\"/>";
  };
  // An opacity below 1 (in thousandths of a percent).
  const double opacity = std::isfinite(outline.opacity) ? std::clamp(outline.opacity, 0.0, 1.0) : 1;
  // 0.5 becomes 50000. An opacity that rounds to 100000 counts as full and writes no alpha
  // element; `alpha` then just closes the colour element, and otherwise it nests the alpha in it.
  const long alphaValue = std::lround(opacity * 100000);
  const std::string alpha =
      alphaValue < 100000 ? "><a:alpha val=\"" + num(alphaValue) + "\"/></a:srgbClr>" : "/>";
  std::string path;
  for (const OutlineStep &step : outlineSteps(outline)) {
    switch (step.kind) {
    case OutlineStep::kMove:
      path += "<a:moveTo>" + point(step.x[0], step.y[0]) + "</a:moveTo>";
      break;
    case OutlineStep::kLine:
      path += "<a:lnTo>" + point(step.x[0], step.y[0]) + "</a:lnTo>";
      break;
    case OutlineStep::kCurve:
      // The two control points come first and the end point last, as cubicBezTo expects them.
      path += "<a:cubicBezTo>" + point(step.x[0], step.y[0]) + point(step.x[1], step.y[1]) +
              point(step.x[2], step.y[2]) + "</a:cubicBezTo>";
      break;
    case OutlineStep::kClose:
      path += "<a:close/>";
      break;
    }
  }
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + num(id) + "\" name=\"Freeform " + num(id) +
         "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" +
         num(pptxEmu(fit.x(box.xMin))) + "\" y=\"" + num(pptxEmu(fit.y(box.yMin))) +
         "\"/><a:ext cx=\"" + num(width) + "\" cy=\"" + num(height) +
         "\"/></a:xfrm><a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l=\"0\" "
         "t=\"0\" r=\"r\" b=\"b\"/><a:pathLst><a:path w=\"" +
         num(width) + "\" h=\"" + num(height) + "\">" + path +
         "</a:path></a:pathLst></a:custGeom><a:solidFill><a:srgbClr val=\"" +
         rgbHex(outline.red, outline.green, outline.blue) + "\"" + alpha +
         "</a:solidFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp>";
}

// Joins the texts of a cell into paragraphs, one for each line of text as told by the baselines.
// Null entries are skipped.
std::string makeTableCellText(const std::vector<KvPdfText *> &texts,
                              const std::vector<std::string> &links, const SlideFit &fit) {
  std::vector<const KvPdfText *> ordered;
  for (const KvPdfText *text : texts) {
    if (text) {
      ordered.push_back(text);
    }
  }
  if (ordered.empty()) {
    return kEmptyParagraph;
  }
  // Sorting puts equal texts next to each other, which std::unique needs, and being stable it
  // keeps the one that came first in the cell. Two texts are equal when neither orders before the
  // other.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const KvPdfText *a, const KvPdfText *b) { return *a < *b; });
  ordered.erase(std::unique(ordered.begin(), ordered.end(),
                            [](const KvPdfText *a, const KvPdfText *b) {
                              return !(*a < *b) && !(*b < *a);
                            }),
                ordered.end());
  std::string out = startParagraph(*ordered[0]);
  // Holds the last text written, with its symbol font resolved, because the end mark of a
  // paragraph takes its size and font from it.
  KvPdfText previous;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    // A copy, since resolveSymbolFont changes the text and the model is to stay as it is.
    KvPdfText text = *ordered[i];
    resolveSymbolFont(text);
    // Each baseline is compared with the one just before it, not with the first of the paragraph:
    // 100 and 102 share a paragraph, 100 and 104 do not, yet 100, 102 and 104 in a row stay
    // together.
    if (i > 0 && std::fabs(ordered[i]->baseline - ordered[i - 1]->baseline) >= 3.0) {
      out += endParagraph(previous, fit.scale) + "</a:p>" + startParagraph(text);
    }
    out += runsOf(text, links, fit.scale);
    previous = std::move(text);
  }
  out += endParagraph(previous, fit.scale) + "</a:p>";
  return out;
}

// Writes the table row by row from cells that must come in row order, since a row opens when the
// row number grows. Columns count from 1. Positions no cell covers are filled with empty cells, so
// a row adds up to the number of grid columns.
std::string makeTableFrame(const KvPdfTable &table, const std::vector<std::string> &links, int id,
                           const SlideFit &fit) {
  int columns = 0;
  for (const KvPdfTableCell &cell : table.cells) {
    // Added up as long long, so that a huge column or span does not overflow before the cap of
    // 4096 applies. A cell at column 3 with span 2 ends in column 4.
    const long long last = static_cast<long long>(cell.column) + std::max(1, cell.columnSpan) - 1;
    columns = static_cast<int>(std::max<long long>(columns, std::min<long long>(last, 4096)));
  }
  std::string out =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + num(id) +
      "\" name=\"Table 4\"/><p:cNvGraphicFramePr><a:graphicFrameLocks noGrp=\"1\"/>"
      "</p:cNvGraphicFramePr><p:nvPr><p:extLst><p:ext "
      "uri=\"{D42A27DB-BD31-4B8C-83A1-F6EECF244321}\"><p14:modId "
      "xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\" "
      "val=\"3427464776\"/></p:ext></p:extLst></p:nvPr></p:nvGraphicFramePr>" +
      xfrm("p:xfrm", table.x, table.y, table.width, table.height, fit) +
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\">"
      "<a:tbl><a:tblPr><a:tableStyleId>" +
      kTableStyle + "</a:tableStyleId></a:tblPr><a:tblGrid>";
  for (double width : gridWidths(table, columns)) {
    out += "<a:gridCol w=\"" + extent(fit.length(width)) + "\"/>";
  }
  out += "</a:tblGrid>";
  const KvPdfTableCell empty;
  // Writes transparent empty cells from `position` up to but not including `column`, and leaves
  // `position` at `column`. If it is there already, nothing is written.
  auto fillTo = [&](int &position, int column) {
    for (; position < column; ++position) {
      out += contentCell(std::string(), empty.texts, false, 0, links, fit);
    }
  };
  bool open = false;
  int currentRow = 0, position = 1;
  for (const KvPdfTableCell &cell : table.cells) {
    // `open` makes the first cell start a row whatever its number. The first cell of a row also
    // gives the row its height.
    if (!open || cell.row > currentRow) {
      if (open) {
        fillTo(position, columns + 1);
        out += "</a:tr>";
      }
      out += "<a:tr h=\"" + extent(fit.length(cell.height)) + "\">";
      open = true;
      currentRow = cell.row;
      position = 1;
    }
    // A cell over positions already filled in its row is left out: each row covers every grid
    // column exactly once.
    if (cell.column < position || cell.column > columns) {
      continue;
    }
    // In a grid of 4 columns, a cell at column 1 with span 2 leaves the position at 3. A following
    // cell at column 2 has been skipped above; one at column 4 gets an empty cell for column 3 put
    // before it.
    fillTo(position, cell.column);
    // A span is cut at the last column: in a grid of 4, a cell at column 3 with span 5 becomes 2
    // wide.
    const int span = std::min(std::max(1, cell.columnSpan), columns + 1 - cell.column);
    out += makeTableCell(cell, span, links, fit);
    position = cell.column + span;
  }
  // The last row has no successor to close it. A table without cells opened none.
  if (open) {
    fillTo(position, columns + 1);
    out += "</a:tr>";
  }
  out += "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  return out;
}

// Replaces a symbol font by the font, size and colour of the text's second word. With fewer than
// two words just the font name is cleared. Other fonts are left alone, and the characters do not
// change. The text is altered in place, so callers pass a copy.
void resolveSymbolFont(KvPdfText &text) {
  if (!isSymbolFont(text.fontName)) {
    return;
  }
  if (text.words.size() < 2) {
    text.fontName.clear();
    return;
  }
  const KvPdfSubText &second = text.words[1];
  text.fontName = second.fontName;
  text.fontSize = saturate(second.fontSize);
  text.color = second.color;
}

// Places one text as a box without wrapping, so that a viewer with other font widths does not
// break the line anew. The left, right and top insets are 0, as the usual ones would push the text
// away from its place on the page.
std::string makeTextBoxShape(const KvPdfText &original, int k,
                             const std::vector<std::string> &links, int id, const SlideFit &fit) {
  KvPdfText text = original;
  resolveSymbolFont(text);
  // A line at an angle: its upright box turned about its middle (clockwise, in 60000ths of a
  // degree).
  double x0 = text.xMin, y0 = text.yMin, x1 = text.xMax, y1 = text.yMax;
  std::string box = xfrm("a:xfrm", x0, y0, x1 - x0, y1 - y0, fit);
  // An angle that is not finite cannot be written as a rotation, so the unrotated box from above
  // stays.
  if (text.angle != 0 && std::isfinite(text.angle)) {
    text.uprightBox(&x0, &y0, &x1, &y1);
    // An angle of 90 gives 270 degrees, or 16200000, and -30 gives 1800000. The last remainder is
    // for rounding: an angle of 0.000001 would round up to the full turn 21600000 and becomes 0.
    const long long turn = std::llround(std::fmod(360 - text.angle, 360) * 60000) % 21600000;
    box = xfrm("a:xfrm", x0, y0, x1 - x0, y1 - y0, fit);
    // The attribute goes right behind the element name, which xfrm has put at the start of the
    // string.
    box.insert(std::strlen("<a:xfrm"), " rot=\"" + std::to_string(turn) + "\"");
  }
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + num(id) + "\" name=\"TextBox " + num(k) +
         "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>" + box +
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody>"
         "<a:bodyPr" +
         // A column of vertical writing: upright glyphs down the box, lines right to left.
         std::string(text.verticalWriting ? " vert=\"eaVert\"" : "") +
         " wrap=\"none\" rtlCol=\"0\" lIns=\"0\" rIns=\"0\" tIns=\"0\"><a:spAutoFit/>"
         "</a:bodyPr><a:lstStyle/>" +
         startParagraph(text) + runsOf(text, links, fit.scale) + endParagraph(text, fit.scale) +
         "</a:p></p:txBody></p:sp>";
}

// The order of this list fixes the "link" numbers: linkId looks positions up in it and
// writePptxSlides writes the relationships from it. Equal addresses share one entry.
std::vector<std::string> pptxLinkTargets(const KvPdfPage &page) {
  std::vector<std::string> targets;
  for (const KvPdfLink &link : page.links) {
    if (link.actionKind == 3 && isHyperlinkTarget(link.uri) &&
        std::find(targets.begin(), targets.end(), link.uri) == targets.end()) {
      targets.push_back(link.uri);
    }
  }
  return targets;
}

std::vector<PptxSlideItem> pptxPaintOrder(const KvPdfPage &page) {
  // Sort keys: the paint order, then the kind at that paint order, then the list position.
  // Things of unknown order keep their place after everything else: line shapes, then tables.
  constexpr int kTableBlock = 0, kPicture = 1, kShape = 2, kUnknownTable = 3;
  // One unit of the sort. A table carries its own pictures in `items`, so that sorting cannot put
  // anything between them.
  struct Keyed {
    long long sequence;
    int rank;
    std::size_t position;
    std::vector<PptxSlideItem> items;
  };
  std::vector<Keyed> keyed;
  // The largest value sorts after the known orders; among the unknown ones the rank then puts
  // shapes before tables.
  const long long unknown = LLONG_MAX;
  // Marks pictures that already went with a table, so that neither a second table nor the picture
  // loop below places them again.
  std::vector<bool> underlay(page.images.size(), false);
  for (std::size_t t = 0; t < page.tables.size(); ++t) {
    const KvPdfTable &table = page.tables[t];
    if (table.cells.empty()) {
      continue;
    }
    if (table.paintSequences.empty()) {
      keyed.push_back({unknown, kUnknownTable, t, {{PptxSlideItem::kTable, t}}});
      continue;
    }
    // The table stands where the page starts painting it. The pictures made of its own rulings
    // (the fills of its cells and rows) go with it, under it, so that they cover no cell text.
    Keyed block{table.paintSequences.front(), kTableBlock, t, {}};
    for (std::size_t i = 0; i < page.images.size(); ++i) {
      const KvPdfImage *image = page.images[i];
      // A picture belongs to the table when its order is among the table's and its box lies within
      // the table's, give or take 2 points: for a table from 100 to 300, a picture from 98 to 302
      // still counts. binary_search needs paintSequences in ascending order.
      if (!image || underlay[i] ||
          !std::binary_search(table.paintSequences.begin(), table.paintSequences.end(),
                              image->sequence) ||
          !(image->x >= table.x - 2 && image->y >= table.y - 2 &&
            image->x + image->width <= table.x + table.width + 2 &&
            image->y + image->height <= table.y + table.height + 2)) {
        continue;
      }
      underlay[i] = true;
      block.items.push_back({PptxSlideItem::kPicture, i});
    }
    // Added after its pictures, as later items lie on top.
    block.items.push_back({PptxSlideItem::kTable, t});
    keyed.push_back(std::move(block));
  }
  for (std::size_t i = 0; i < page.images.size(); ++i) {
    const KvPdfImage *image = page.images[i];
    if (image && !underlay[i]) {
      // The rendered page of a busy page shows everything: it lies under everything.
      keyed.push_back({image->wholePage ? LLONG_MIN : image->sequence,
                       kPicture,
                       i,
                       {{PptxSlideItem::kPicture, i}}});
    }
  }
  for (std::size_t s = 0; s < page.shapes.size(); ++s) {
    const int sequence = page.shapes[s].sequence;
    // A negative sequence stands for an unknown order.
    keyed.push_back({sequence >= 0 ? sequence : unknown, kShape, s, {{PptxSlideItem::kShape, s}}});
  }
  // If a picture and a shape share sequence 7, the rank puts the picture first and so underneath;
  // two shapes with the same sequence keep their order in the list.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
    if (a.sequence != b.sequence) {
      return a.sequence < b.sequence;
    }
    return a.rank != b.rank ? a.rank < b.rank : a.position < b.position;
  });
  std::vector<PptxSlideItem> order;
  for (const Keyed &k : keyed) {
    order.insert(order.end(), k.items.begin(), k.items.end());
  }
  return order;
}

// Writes a slide and its relationships for each page. mediaFolder must end with "/", since file
// names are appended to it directly, while slidesFolder must not.
bool writePptxSlides(const std::string &slidesFolder, const std::string &mediaFolder,
                     const KvPdf &model, std::string *failure) {
  if (!requireFolder(slidesFolder + "/_rels", "ppt/slides/_rels", failure)) {
    return false;
  }
  double slideWidth = 0, slideHeight = 0;
  pptxSlideSize(model, &slideWidth, &slideHeight);
  // Not reset per page: the slides share one media folder, and a repeated number would overwrite
  // an earlier picture.
  int j = 0; // pictures of the whole deck
  for (std::size_t p = 0; p < model.pages.size(); ++p) {
    const KvPdfPage &page = *model.pages[p];
    const SlideFit fit = pptxSlideFit(page.width, page.height, slideWidth, slideHeight);
    const std::string n = num(static_cast<long long>(p) + 1);
    std::string slide = slideHead();
    std::string rels = std::string(kXmlDeclaration) + kRelationshipsOpen +
                       relationship("rId1", "slideLayout", "../slideLayouts/slideLayout7.xml");
    const std::vector<std::string> links = pptxLinkTargets(page);
    // Ids must be unique within a slide, and slideHead has used 1.
    int id = 2;
    // Copies the picture into the package and places it; false when the copy failed.
    auto addPicture = [&](const KvPdfImage &image) {
      // A picture without area has nothing to show; returning true lets the page go on.
      if (image.width * image.height == 0) {
        return true;
      }
      const std::string type = pictureType(image.path);
      // An unusable picture costs only itself: it is reported and the export continues. j has not
      // been advanced yet, so the numbering keeps no gap.
      if (type.empty()) {
        reportError(-1, "The picture \"%s\" is missing or not PNG or JPEG; it is left out",
                    image.path.c_str());
        return true;
      }
      ++j;
      const std::string name = "image" + num(j) + "." + type;
      std::error_code ec;
      if (!copyItem(image.path, mediaFolder + name, &ec)) {
        *failure = "cannot copy the picture \"" + image.path + "\": " + ec.message();
        return false;
      }
      // The relationship and the shape are added once the copy has succeeded, so the slide refers
      // to no picture that is not in the package.
      rels += makeImageRelationship(name, j);
      slide += makePictureShape(j, image, id++, fit);
      return true;
    };
    // Later elements of the shape tree are drawn over earlier ones, so the order of appending is
    // the stacking order.
    for (const PptxSlideItem &item : pptxPaintOrder(page)) {
      if (item.kind == PptxSlideItem::kShape) {
        slide += makeFreeformShape(page.shapes[item.index], id++, fit);
        continue;
      }
      if (item.kind == PptxSlideItem::kTable) {
        slide += makeTableFrame(page.tables[item.index], links, id++, fit);
        continue;
      }
      const KvPdfImage *image = page.images[item.index];
      if (image && !addPicture(*image)) {
        return false;
      }
    }
    // The glyphs the text leaves out lie with the text, over everything else.
    if (!page.glyphPicture.path.empty() && !addPicture(page.glyphPicture)) {
      return false;
    }
    for (std::size_t l = 0; l < links.size(); ++l) {
      rels += relationship("link" + num(static_cast<long long>(l)), "hyperlink",
                           xmlAttribute(std::string_view(percentEncodeUrl(links[l]))), true);
    }
    rels += "</Relationships>";
    for (const KvPdfGlyphOutline &outline : page.glyphOutlines) {
      const std::string shape = makeGlyphOutlineShape(outline, id, fit);
      if (!shape.empty()) {
        slide += shape;
        ++id;
      }
    }
    // Counts the text boxes for their names alone; the ids run on from the other shapes.
    int k = 1;
    for (const KvPdfText *text : page.texts) {
      if (text) {
        slide += makeTextBoxShape(*text, k++, links, id++, fit);
      }
    }
    slide += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
    if (!writePart(slidesFolder + "/_rels/slide" + n + ".xml.rels", rels, failure) ||
        !writePart(slidesFolder + "/slide" + n + ".xml", slide, failure)) {
      return false;
    }
  }
  return true;
}

// Describes the package and leaves the work to exportOfficePackage. The model is captured by
// reference, which holds because the step runs before this function returns.
bool writePptx(const KvPdf &model, const std::string &destination, std::string *report,
               const PptxFolders &folders) {
  OfficePackage package;
  package.destination = destination;
  package.workPrefix = kPptWorkPrefix;
  // Empty folders of the package, which the template cannot keep.
  package.createFolders = {"ppt/_rels", "ppt/media", "ppt/slides", "ppt/slides/_rels"};
  package.steps.push_back([&model](const std::string &work, std::string *stepFailure) {
    const int slides = static_cast<int>(std::min<std::size_t>(model.pages.size(), INT_MAX));
    // The parts are written from left to right and the first failure ends the chain with its
    // message in *stepFailure. Each folder is checked ahead of the writes into it, so a template
    // that lacks one is named as the cause instead of a file that cannot be created.
    return writePptxContentTypes(work + "/[Content_Types].xml", slides, stepFailure) &&
           requireFolder(work + "/ppt", "ppt", stepFailure) &&
           writePptxPresentation(work + "/ppt/presentation.xml", slides, model, stepFailure) &&
           requireFolder(work + "/ppt/_rels", "ppt/_rels", stepFailure) &&
           writePptxPresentationRels(work + "/ppt/_rels/presentation.xml.rels", slides,
                                     stepFailure) &&
           requireFolder(work + "/ppt/media", "ppt/media", stepFailure) &&
           requireFolder(work + "/ppt/slides", "ppt/slides", stepFailure) &&
           writePptxSlides(work + "/ppt/slides", work + "/ppt/media/", model, stepFailure);
  });
  return exportOfficePackage(std::move(package), folders, "pptRes.bundle", "presentation", report);
}
