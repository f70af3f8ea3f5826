/*
 * Builds the in-memory document that the writer later turns into RTF text. An add operation
 * creates an item, appends it to the list that owns it and returns the list's new size, which
 * serves as a 1-based index. The caller then fills the new item in through the matching "last"
 * accessor. Adding to the document itself also records a body entry, and the order of those
 * entries is the order of output. The number helpers here are shared with the writer, so both cut
 * lengths to integers in the same way.
 */
#include "writers/RtfDocument.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

// The writer puts out \par for a run marked blankLine without reading this text. Without the mark
// the backslash would be escaped and the text would show up literally.
const wchar_t *const kRtfBlankLineText = L"\\par ";

int truncateToInt(double value) {
  // NaN compares false with both limits, so it must be caught first. The cast below is undefined
  // for NaN and for values outside the int range.
  if (std::isnan(value)) {
    return 0;
  }
  if (value >= static_cast<double>(INT_MAX)) {
    return INT_MAX;
  }
  if (value <= static_cast<double>(INT_MIN)) {
    return INT_MIN;
  }
  return static_cast<int>(value);
}

void appendNumber(std::string &out, int value) {
  // The longest 32-bit value, -2147483648, takes 11 characters, so the conversion cannot run out
  // of room and its error code needs no check. No terminator is written; r.ptr marks the end.
  char buf[16];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

int RtfParagraph::addRun(const std::wstring &text, int fontIndex, int halfPoints, bool bold,
                         bool italic, int colorIndex, bool inTable, bool hyperlink) {
  auto run = std::make_unique<RtfRun>();
  run->text = text;
  run->fontIndex = fontIndex;
  run->halfPoints = halfPoints;
  run->bold = bold;
  run->italic = italic;
  run->colorIndex = colorIndex;
  run->inTable = inTable;
  run->hyperlink = hyperlink;
  runs.push_back(std::move(run));
  return static_cast<int>(runs.size());
}

int RtfParagraph::addBlankLine(double lineSpacing, bool inTable) {
  int n = addRun(kRtfBlankLineText, 0, 0, false, false, 0, inTable, false);
  // Font 0 and size 0 leave the run at the writer's default size. The two fields set below have no
  // parameter in addRun, so they go onto the run it has just appended.
  runs.back()->blankLine = true;
  runs.back()->lineSpacing = lineSpacing;
  return n;
}

RtfRun *RtfParagraph::lastRun() { return runs.empty() ? nullptr : runs.back().get(); }

const RtfRun *RtfParagraph::lastRun() const { return runs.empty() ? nullptr : runs.back().get(); }

void RtfParagraph::setSectionBreak(float width, float height, float top, float bottom, float left,
                                   float right) {
  // \sect ends the section before it and \sectd resets the section properties, so the sizes have
  // to follow both. There are 567 twips to a centimetre: a width of 21 cm gives \pgwsxn11907.
  std::string s = "\\sect\\sbkpage\\sectd\\pard\\plain\\pgwsxn";
  appendNumber(s, truncateSingleToInt(width * 567.0f));
  s += "\\pghsxn";
  appendNumber(s, truncateSingleToInt(height * 567.0f));
  s += "\\margl";
  appendNumber(s, truncateSingleToInt(left * 567.0f));
  s += "\\margr";
  appendNumber(s, truncateSingleToInt(right * 567.0f));
  s += "\\margt";
  appendNumber(s, truncateSingleToInt(top * 567.0f));
  s += "\\margb";
  appendNumber(s, truncateSingleToInt(bottom * 567.0f));
  // A second call replaces the earlier break, and any other prefix, instead of adding to it.
  prefix = std::move(s);
}

int RtfTableRow::addCell(bool mergeFirst, bool mergeContinue, float rightEdge, int widthType,
                         float width) {
  auto cell = std::make_unique<RtfTableCell>();
  cell->mergeFirst = mergeFirst;
  cell->mergeContinue = mergeContinue;
  cell->rightEdge = truncateSingleToInt(rightEdge);
  cell->widthType = widthType;
  cell->width = truncateSingleToInt(width);
  cells.push_back(std::move(cell));
  return static_cast<int>(cells.size());
}

RtfTableCell *RtfTableRow::lastCell() { return cells.empty() ? nullptr : cells.back().get(); }

int RtfTextBox::addRow() {
  rows.push_back(std::make_unique<RtfTableRow>());
  return static_cast<int>(rows.size());
}

RtfTableRow *RtfTextBox::lastRow() { return rows.empty() ? nullptr : rows.back().get(); }

// True for a shape without segments. A type other than 0 or 1 also passes here, while writeShape
// accepts type 0 alone.
bool RtfShape::isStraight() const {
  return std::all_of(segments.begin(), segments.end(),
                     [](const RtfShapeSegment &s) { return s.type != 1; });
}

namespace {

// Smallest (sign 1) or largest (sign -1) of the two coordinates a and b over the segments.
double extreme(const std::vector<RtfShapeSegment> &segments, double RtfShapeSegment::*a,
               double RtfShapeSegment::*b, int sign) {
  // front() below needs at least one segment.
  if (segments.empty()) {
    return 0;
  }
  double v = segments.front().*a;
  for (const RtfShapeSegment &s : segments) {
    for (double c : {s.*a, s.*b}) {
      // A sign of -1 turns the comparison round: with v = 5 and c = 7, -7 < -5 holds and v becomes
      // 7.
      if (sign * c < sign * v) {
        v = c;
      }
    }
  }
  return v;
}

} // namespace

double RtfShape::minX() const { return extreme(segments, &RtfShapeSegment::x0, &RtfShapeSegment::x1, 1); }
double RtfShape::minY() const { return extreme(segments, &RtfShapeSegment::y0, &RtfShapeSegment::y1, 1); }
double RtfShape::maxX() const { return extreme(segments, &RtfShapeSegment::x0, &RtfShapeSegment::x1, -1); }
double RtfShape::maxY() const { return extreme(segments, &RtfShapeSegment::y0, &RtfShapeSegment::y1, -1); }

int RtfDocument::appendItem(int count, RtfItemKind kind) {
  // The item must already be in its list, because count is the size after the append. Paragraph,
  // picture, paragraph gives the entries (1, paragraph), (1, picture), (2, paragraph).
  body.push_back(RtfBodyItem{count, kind});
  return count;
}

int RtfDocument::addParagraph() {
  paragraphs.push_back(std::make_unique<RtfParagraph>());
  return appendItem(static_cast<int>(paragraphs.size()), kRtfParagraph);
}

RtfParagraph *RtfDocument::lastParagraph() {
  // Also null once the writer has freed the last paragraph, since its emptied slot stays in the
  // list.
  return paragraphs.empty() ? nullptr : paragraphs.back().get();
}

int RtfDocument::addPicture(const std::string &path, double x, double y, double width,
                            double height) {
  auto picture = std::make_unique<RtfPicture>();
  picture->path = path;
  picture->x = x;
  picture->y = y;
  picture->width = width;
  picture->height = height;
  pictures.push_back(std::move(picture));
  return appendItem(static_cast<int>(pictures.size()), kRtfPicture);
}

int RtfDocument::addShape() {
  shapes.push_back(std::make_unique<RtfShape>());
  return appendItem(static_cast<int>(shapes.size()), kRtfShape);
}

RtfShape *RtfDocument::lastShape() { return shapes.empty() ? nullptr : shapes.back().get(); }

int RtfDocument::addTextBox(int left, int top, int right, int bottom) {
  auto box = std::make_unique<RtfTextBox>();
  box->left = left;
  box->top = top;
  box->right = right;
  box->bottom = bottom;
  textBoxes.push_back(std::move(box));
  return appendItem(static_cast<int>(textBoxes.size()), kRtfTextBox);
}

RtfTextBox *RtfDocument::lastTextBox() {
  return textBoxes.empty() ? nullptr : textBoxes.back().get();
}

int RtfDocument::addTextFrame(double x, double y, double width, double height,
                              std::unique_ptr<RtfRun> run,
                              std::vector<std::unique_ptr<RtfRun>> more) {
  auto frame = std::make_unique<RtfTextFrame>();
  frame->x = x;
  frame->y = y;
  frame->width = width;
  frame->height = height;
  // The frame takes ownership of its runs. A null first run still gets a body entry, for which the
  // writer puts out nothing.
  frame->run = std::move(run);
  frame->more = std::move(more);
  textFrames.push_back(std::move(frame));
  return appendItem(static_cast<int>(textFrames.size()), kRtfTextFrame);
}
