// In-memory rich-text document of the Word target: a flat body of paragraphs (containers of
// runs), pictures, drawing shapes, text boxes holding tables and positioned text frames, plus
// the document settings. Lengths are centimetres unless a field says twips or points; fonts and
// colours are 0-based positions in the document's tables.
#ifndef QUENDRA_WRITERS_RTFDOCUMENT_H
#define QUENDRA_WRITERS_RTFDOCUMENT_H

#include <memory>
#include <string>
#include <vector>

// Kinds of body items.
enum RtfItemKind {
  kRtfParagraph = 1,
  kRtfPicture = 2,
  kRtfShape = 3,
  kRtfTextBox = 4,
  kRtfTextFrame = 5,
};

// One body item: the 1-based index of the item in the list of its kind.
struct RtfBodyItem {
  int index = 0;
  int kind = 0; // RtfItemKind
};

// Where a run stands against its line: on the baseline, raised (a superscript) or lowered (a
// subscript).
enum class RtfScript { kBaseline, kRaised, kLowered };

// One piece of text with uniform formatting. Every run is written as a self-contained group
// with its own paragraph words; paragraph boundaries are carried by its flags.
struct RtfRun {
  int fontIndex = 0;
  // Font of the run's Chinese, Japanese or Korean characters (the East Asian font), -1 for
  // none: the run then names it for its double-byte and high characters as well.
  int eastAsianFontIndex = -1;
  int halfPoints = 0; // 0: the default size, 9 pt
  int colorIndex = 0; // 0: no colour word
  bool bold = false;
  bool italic = false;
  bool inTable = false;
  bool paragraphEnd = false; // a paragraph mark follows the run
  bool columnBreak = false;  // a column break precedes the run
  bool newParagraph = false; // the run starts a paragraph with reset properties
  // The run is a blank line: it ends the empty paragraph it opens, whatever its text.
  bool blankLine = false;
  bool rightToLeftParagraph = false; // the paragraph reads right to left
  bool rightToLeft = false;          // the run's characters read right to left
  // Readers shrink a raised or lowered run themselves, to about two thirds of its size.
  RtfScript script = RtfScript::kBaseline;
  double lineSpacing = 0; // cm; negative: exact line height, 0: automatic
  float leftIndent = 0;   // cm
  std::string prefix;     // raw RTF written before everything else (a section break)
  // Raw paragraph words written after the paragraph's reset (a positioned frame); only for a
  // run that starts a paragraph.
  std::string paragraphWords;
  bool hyperlink = false;
  std::string url; // UTF-8
  std::wstring text;

  void setInTable(bool value) { inTable = value; }
};

// Text of a blank-line run, as the composer adds it.
extern const wchar_t *const kRtfBlankLineText;

// A container of runs, with raw RTF written before them.
class RtfParagraph {
public:
  virtual ~RtfParagraph() = default;

  // Appends a run with these fields, every other at its default; returns the run count.
  int addRun(const std::wstring &text, int fontIndex, int halfPoints, bool bold, bool italic,
             int colorIndex, bool inTable, bool hyperlink);
  // Appends a blank-line run ("\par " with the blank-line mark) of the given exact height
  // (a negative lineSpacing, cm); returns the run count.
  int addBlankLine(double lineSpacing, bool inTable);
  // The last run, or null.
  RtfRun *lastRun();
  const RtfRun *lastRun() const;
  // Makes the prefix a break to a new section on a new page with its own size and margins (cm).
  void setSectionBreak(float width, float height, float top, float bottom, float left,
                       float right);

  std::vector<std::unique_ptr<RtfRun>> runs;
  std::string prefix;
};

// A table cell: a paragraph with its merge flags and its geometry in twips.
class RtfTableCell : public RtfParagraph {
public:
  bool mergeFirst = false;    // first cell of a vertically merged run
  bool mergeContinue = false; // merged into the cell above
  int rightEdge = 0;          // twips from the table's left edge
  int width = 0;              // twips
  int widthType = 0;          // RTF width-unit code (3: twips)
};

struct RtfTableRow {
  // Appends an empty cell; rightEdge and width are truncated; returns the cell count.
  int addCell(bool mergeFirst, bool mergeContinue, float rightEdge, int widthType, float width);
  // The last cell, or null.
  RtfTableCell *lastCell();

  std::vector<std::unique_ptr<RtfTableCell>> cells;
};

// A text box that holds one table; its box is in twips, page coordinates.
struct RtfTextBox {
  // Appends an empty row; returns the row count.
  int addRow();
  // The last row, or null.
  RtfTableRow *lastRow();

  std::vector<std::unique_ptr<RtfTableRow>> rows;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// A PNG picture placed on the page (cm from the page's top-left corner).
struct RtfPicture {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::string path;
};

// One segment of a drawing shape: the coordinates of a page-model path segment, in the same
// order and meaning (points, y from the page top).
struct RtfShapeSegment {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // line
  double curveStartX = 0, curveStartY = 0; // cubic curve
  double control1X = 0, control1Y = 0;
  double control2X = 0, control2Y = 0;
  double curveEndX = 0, curveEndY = 0;
  int type = 0; // 0 line, 1 curve
  int red = 0, green = 0, blue = 0;
};

struct RtfShape {
  // No segment is a curve.
  bool isStraight() const;
  // Extremes over the segments' x0/x1 and y0/y1; 0 without segments.
  double minX() const;
  double minY() const;
  double maxX() const;
  double maxY() const;

  std::vector<RtfShapeSegment> segments;
  int paintKind = 0; // 0, 1 stroked; 2 to 7 filled
  double lineWidth = 0; // points
  int red = 0, green = 0, blue = 0;
};

// One positioned word (cm, page coordinates).
struct RtfTextFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::unique_ptr<RtfRun> run;
  std::vector<std::unique_ptr<RtfRun>> more; // the runs after the first, in its paragraph
};

class RtfDocument {
public:
  // Each add operation appends one item and one body item and returns the new count of its
  // kind, which is the new item's 1-based index.
  int addParagraph();
  RtfParagraph *lastParagraph();
  int addPicture(const std::string &path, double x, double y, double width, double height);
  int addShape();
  RtfShape *lastShape();
  int addTextBox(int left, int top, int right, int bottom);
  RtfTextBox *lastTextBox();
  int addTextFrame(double x, double y, double width, double height, std::unique_ptr<RtfRun> run,
                   std::vector<std::unique_ptr<RtfRun>> more = {});

  void setFontList(const std::string &list) { fontList = list; }
  std::string getFontList() const { return fontList; }
  void setColorTable(const std::string &table) { colorTable = table; }
  std::string getColorTable() const { return colorTable; }
  void setPaperWidth(float cm) { paperWidth = cm; }
  void setPaperHeight(float cm) { paperHeight = cm; }
  void setMarginLeft(float cm) { marginLeft = cm; }
  void setMarginTop(float cm) { marginTop = cm; }
  void setMarginRight(float cm) { marginRight = cm; }
  void setMarginBottom(float cm) { marginBottom = cm; }

  std::vector<std::unique_ptr<RtfParagraph>> paragraphs;
  std::vector<std::unique_ptr<RtfPicture>> pictures;
  std::vector<std::unique_ptr<RtfTextBox>> textBoxes;
  std::vector<std::unique_ptr<RtfShape>> shapes;
  std::vector<RtfBodyItem> body; // writing order
  std::vector<std::unique_ptr<RtfTextFrame>> textFrames;
  // Entries, each followed by ";": a font name, after the entry's own control words for a
  // font of a character set ("\\fnil\\fcharset134 SimSun").
  std::string fontList;
  int eastAsianFont = 0;  // the style sheet's East Asian font
  std::string colorTable; // entries in RTF syntax
  float paperWidth = 0;   // 0 or less: not set
  float paperHeight = 0;
  float marginLeft = 0; // 0 or less: not set
  float marginRight = 0;
  float marginTop = 0;
  float marginBottom = 0;
  int gutter = 0; // twips; below 1: not set
  std::string windowCaption;
  int defaultTab = 0; // twips; below 1: not set
  int verticalSections = 0; // 1: vertical section layout

private:
  int appendItem(int count, RtfItemKind kind);
};

// Truncation toward zero that saturates at the int range; NaN gives 0.
int truncateToInt(double value);
// The same for a value rounded to single precision first.
inline int truncateSingleToInt(float value) { return truncateToInt(value); }
// Appends value in decimal, as "%d" writes it.
void appendNumber(std::string &out, int value);

#endif
