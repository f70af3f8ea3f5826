// Serialisers of the rich-text document: the document header and body, paragraphs and runs,
// hyperlinks, and the drawing objects (pictures, text frames, text boxes with tables, shapes).
#ifndef QUENDRA_WRITERS_RTFWRITER_H
#define QUENDRA_WRITERS_RTFWRITER_H

#include "writers/RtfDocument.h"

#include <memory>
#include <string>

// Writes the document to path. The text goes to a temporary file beside path, which replaces
// path only when every byte was written; false when anything failed (nothing is left then).
bool writeRtfDocument(const RtfDocument &document, const std::string &path);

// Writes a document to path while it is being filled, the same bytes writeRtfDocument writes of
// the whole document, through the same temporary file.
class RtfFileWriter {
public:
  explicit RtfFileWriter(const std::string &path);
  ~RtfFileWriter();
  RtfFileWriter(const RtfFileWriter &) = delete;
  RtfFileWriter &operator=(const RtfFileWriter &) = delete;

  // Writes the header on the first call (the document's tables and page setup must be final by
  // then), then the body items added since the last call; those items are freed and the body
  // list emptied. The items still to come must not change the ones written.
  void writeNew(RtfDocument &document);
  // Writes the rest and the closing brace and puts the file in place; false when anything
  // failed, nothing left behind then.
  bool finish(const RtfDocument &document);

private:
  struct State;
  std::unique_ptr<State> state;
};

// Everything before the body: header, font and colour tables, style sheet, page setup.
std::string writeRtfHeader(const RtfDocument &document);

std::string writeParagraph(const RtfParagraph &paragraph);
std::string writeRun(const RtfRun &run);
// Text of a run: braced and escaped, " " as it is, and "\par" for a blank line.
std::string escapeRtfText(const std::wstring &text, bool blankLine = false);
// A hyperlink field; the URL is percent-encoded where RTF or the field syntax would read it.
std::string writeHyperlink(const std::wstring &text, const std::string &url, int colorIndex,
                           bool blankLine = false);

std::string writePicture(const RtfPicture &picture);
std::string writeTextFrame(const RtfTextFrame &frame);
std::string writeTextBox(const RtfTextBox &textBox);
std::string writeTableRow(const RtfTableRow &row);
std::string writeCellDefinition(const RtfTableCell &cell);
std::string writeCellContent(const RtfTableCell &cell);
std::string writeShape(const RtfShape &shape);
std::string buildSegmentInfo(const RtfShape &shape);
// The whole file as lower-case hexadecimal pairs; empty when it cannot be read.
std::string readFileHex(const std::string &path);

#endif
