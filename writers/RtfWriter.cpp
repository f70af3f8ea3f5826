/*
 * Turns the document model into RTF text and streams it to a file. One function for each kind of
 * item builds a string, and the body list decides which is called and in what order. RtfFileWriter
 * puts the header before the first item, so fonts, colours and page settings must be complete
 * before the first write. writeNew can be called repeatedly to write and free what has been added
 * so far; finish writes the rest, closes the outermost group and moves the file into place. Text
 * inside shapes takes a different escaping from page text, chosen by the shapeText flag handed
 * down through the run functions. Output errors are remembered by the sink and reported by finish.
 */
#include "writers/RtfWriter.h"
#include "writers/WebLink.h"

#include "platform/OutputFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// The style sheet, in three pieces around the East Asian font number of its two styles.
const char kStyleSheetNormal[] =
    "{\\stylesheet{\\qj \\li0\\ri0\\nowidctlpar\\aspalpha\\aspnum\\faauto\\adjustright\\rin0"
    "\\lin0\\itap0 \\fs21\\lang1033\\langfe2052\\kerning2\\loch\\f0\\hich\\af0\\dbch\\af";
// The pieces before and after a font number fit together without a separator: the first ends in
// \af, and the next starts with a backslash, which ends the number.
const char kStyleSheetTable[] =
    "\\cgrid\\langnp1033\\langfenp2052 \\snext0 Normal;}{\\*\\cs10 \\additive \\ssemihidden "
    "Default Paragraph Font;}{\\*\\ts11\\tsrowd\\trftsWidthB3\\trpaddl108\\trpaddr108"
    "\\trpaddfl3\\trpaddft3\\trpaddfb3\\trpaddfr3\\tscellwidthfts0\\tsvertalt\\tsbrdrt\\tsbrdrl"
    "\\tsbrdrb\\tsbrdrr\\tsbrdrdgl\\tsbrdrdgr\\tsbrdrh\\tsbrdrv \\ql \\li0\\ri0\\widctlpar"
    "\\aspalpha\\aspnum\\faauto\\adjustright\\rin0\\lin0\\itap0 \\fs20\\lang1024\\langfe1024"
    "\\loch\\f0\\hich\\af0\\dbch\\af";
const char kStyleSheetEnd[] =
    "\\cgrid\\langnp1024\\langfenp1024 \\snext11 \\ssemihidden "
    "Normal Table;}}{\\*\\latentstyles\\lsdstimax156\\lsdlockeddef0}{\\*\\rsidtbl \\rsid1253251"
    "\\rsid4549699\\rsid7946024\\rsid9982639\\rsid13385291}";

// The closing space ends the last control word and is not shown as text.
const char kCompatibilityWords[] =
    "\\pgbrdrhead\\pgbrdrfoot\\pgbrdrsnap\\splytwnine\\ftnlytwnine\\htmautsp\\useltbaln"
    "\\alntblind\\lytcalctblwd\\lyttblrtgr\\lnbrkrule\\nobrkwrptbl\\snaptogridincell"
    "\\allowfieldendsel\\wrppunct\\asianbrkrule\\rsidroot10699452\\newtblstyruls\\nogrowautofit ";

// Placement words shared by pictures and text frames.
const char kPagePlacement[] = "\\shpfhdr0\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz0\\shpbxpage\\shpbypage";

// Leaves the \shptxt group open for the runs; writeTextFrame closes it.
const char kFrameProperties[] =
    "{\\sp{\\sn fFlipH}{\\sv 0}}{\\sp{\\sn fFlipV}{\\sv 0}}{\\sp{\\sn fFilled}{\\sv 0}}"
    "{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn dxTextLeft}{\\sv 0}}{\\sp{\\sn dyTextTop}{\\sv 0}}"
    "{\\sp{\\sn dxTextRight}{\\sv 0}}{\\sp{\\sn dyTextBottom}{\\sv 0}}{\\sp{\\sn posrelh}{\\sv 1}}"
    "{\\sp{\\sn posrelv}{\\sv 1}}{\\sp{\\sn fBehindDocument}{\\sv 1}}{\\shptxt";

int saturatingAdd(int a, int b) {
  // The sum is formed in a wider type because int overflow is undefined. INT_MAX plus 100 stays
  // INT_MAX.
  long long sum = static_cast<long long>(a) + b;
  if (sum > INT_MAX) return INT_MAX;
  if (sum < INT_MIN) return INT_MIN;
  return static_cast<int>(sum);
}

// 8-bit components as one int: R + G * 256 + B * 65536.
int colorValue(int red, int green, int blue) {
  // Computed in double so that oversized components saturate instead of overflowing. Red 255,
  // green 128, blue 0 gives 255 + 32768 = 33023.
  return truncateToInt(red + green * 256.0 + blue * 65536.0);
}

// "{\sp{\sn name}{\sv value}}", with a line feed when asked.
void appendProperty(std::string &out, const char *name, int value, bool lineFeed = true) {
  out += "{\\sp{\\sn ";
  out += name;
  out += "}{\\sv ";
  appendNumber(out, value);
  out += "}}";
  if (lineFeed) {
    out += '\n';
  }
}

void appendWord(std::string &out, const char *word, int value) {
  // No delimiter follows the number. The caller must go on with a backslash, a brace, a space or a
  // line feed, or a following digit would be read as part of the value.
  out += word;
  appendNumber(out, value);
}

// The control words of a run's font, size, bold and italic: its own, or those associated with
// its right-to-left text.
const char *const kFontWords[4] = {"\\f", "\\fs", "\\b", "\\i"};
// Same order as kFontWords, because appendFontWords picks the words by position: font, size, bold,
// italic.
const char *const kAssociatedFontWords[4] = {"\\af", "\\afs", "\\ab", "\\ai"};

void appendFontWords(std::string &out, const RtfRun &run, const char *const words[4]) {
  appendWord(out, words[0], run.fontIndex);
  // Sizes are in half-points: 18 is 9 pt, and 10.5 pt is stored as 21.
  appendWord(out, words[1], run.halfPoints == 0 ? 18 : run.halfPoints);
  if (run.bold) {
    out += words[2];
  }
  if (run.italic) {
    out += words[3];
  }
}

// The shape box "\shpleft L\shptop T\shpright R\shpbottom B" after "{\shp{\*\shpinst".
void appendShapeBox(std::string &out, int left, int top, int right, int bottom) {
  // Opens two groups, \shp and \shpinst, and leaves them open. Each caller ends with the braces
  // for these two plus those for the groups it opened itself.
  out += "{\\shp{\\*\\shpinst";
  appendWord(out, "\\shpleft", left);
  appendWord(out, "\\shptop", top);
  appendWord(out, "\\shpright", right);
  appendWord(out, "\\shpbottom", bottom);
}

// A box given in cm from the page's top-left corner, in twips.
void appendCentimetreBox(std::string &out, double x, double y, double width, double height) {
  // Position and size are truncated separately and then added, so the size does not vary with the
  // position. For x = 1.5 and width = 1.5 the right edge is 850 + 850 = 1700, not 1701.
  int left = truncateToInt(x * 567);
  int top = truncateToInt(y * 567);
  appendShapeBox(out, left, top, saturatingAdd(left, truncateToInt(width * 567)),
                 saturatingAdd(top, truncateToInt(height * 567)));
}

// "\uN" of one UTF-16 code unit: N is a signed 16-bit number, so units from 0x8000 on are
// written less 65536.
void appendUnicodeWord(std::string &out, uint32_t unit) {
  // The unit 0xFFFD is 65533 and is written as -3.
  const int value = static_cast<int>(unit);
  appendWord(out, "\\u", unit > 0x7FFF ? value - 0x10000 : value);
}

// One character of run text, escaped: a character beyond ASCII (every character, with `all`)
// as \uN, one for each of its UTF-16 code units, each followed by the "?" that readers without
// Unicode show (\uc1, in effect unless said otherwise), or by nothing (`fallback` clear, where
// \uc0 is in effect).
void appendEscapedChar(std::string &out, wchar_t c, bool fallback = true, bool all = false) {
  // Going through an unsigned type turns a negative wchar_t into a huge value, which the range
  // check below replaces with U+FFFD.
  uint32_t cp = static_cast<uint32_t>(c);
  if (cp > 127 || all) {
    const char *const after = fallback ? " ?" : " ";
    if (cp > 0x10FFFF) {
      cp = 0xFFFD;
    }
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      appendUnicodeWord(out, 0xD800 + (cp >> 10));
      out += after;
      cp = 0xDC00 + (cp & 0x3FF);
    }
    appendUnicodeWord(out, cp);
    out += after;
    return;
  }
  // These three are RTF syntax and would open or close groups or start a control word if written
  // bare.
  if (c == L'{' || c == L'}' || c == L'\\') {
    out += '\\';
  }
  out += static_cast<char>(cp);
}

// The characters of a text, escaped. In a shape's text (`shapeText`: a text frame, a text box's
// table) AbiWord reads a \uN only where no other character came before it in its group but
// another \uN: there a text with a character beyond ASCII sets \uc0 and gives every character
// as \uN, without fallbacks.
void appendEscapedText(std::string &out, const std::wstring &text, bool shapeText) {
  const bool unicode = shapeText && std::any_of(text.begin(), text.end(), [](wchar_t c) {
                         return static_cast<uint32_t>(c) > 127;
                       });
  if (unicode) {
    out += "\\uc0 ";
  }
  for (wchar_t c : text) {
    appendEscapedChar(out, c, !unicode, unicode);
  }
}

// The blank-line and single-blank texts, or null for any other text.
const char *specialText(const std::wstring &text, bool blankLine) {
  // The mark takes precedence over the text. An empty text without the mark gives null and ends up
  // as an empty group.
  if (blankLine) {
    return "\\par";
  }
  if (text == L" ") {
    return " ";
  }
  return nullptr;
}

// Buffered output to a file descriptor; remembers the first failure.
class FileSink {
public:
  // The descriptor is borrowed: the sink does not close it. Nor does it flush on destruction, so
  // flush() must be called after the last write.
  explicit FileSink(int fd) : fd_(fd) {}
  void write(const std::string &s) {
    buffer_ += s;
    // Strings are buffered whole, so one long string, such as a picture's hex data, can take the
    // buffer well past the limit before it is flushed.
    if (buffer_.size() >= kFlushSize) {
      flush();
    }
  }
  bool flush() {
    const char *p = buffer_.data();
    size_t left = buffer_.size();
    // write() may accept only part of the data, so the loop continues from where it stopped; a
    // call interrupted by a signal is repeated. After a real error the loop no longer runs.
    while (ok_ && left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        ok_ = false;
      } else {
        p += n;
        left -= static_cast<size_t>(n);
      }
    }
    // Cleared after a failure too, so the buffer does not keep growing while later items are still
    // being handed in.
    buffer_.clear();
    return ok_;
  }

private:
  static constexpr size_t kFlushSize = 1 << 16;
  int fd_;
  bool ok_ = true;
  std::string buffer_;
};

// Calls f with the document's list of items of the given kind; nothing for an unknown kind.
template <typename Document, typename F> void withItemList(Document &document, int kind, F &&f) {
  // Document is a template parameter so that the same switch serves the const document when
  // writing and the mutable one when freeing items.
  switch (kind) {
  case kRtfParagraph:
    f(document.paragraphs);
    break;
  case kRtfPicture:
    f(document.pictures);
    break;
  case kRtfShape:
    f(document.shapes);
    break;
  case kRtfTextBox:
    f(document.textBoxes);
    break;
  case kRtfTextFrame:
    f(document.textFrames);
    break;
  default:
    break;
  }
}

std::string writeItem(const RtfParagraph &p) {
  // The writeItem overloads let the generic lambda in writeBodyItem choose the right writer from
  // the type of the list entry.
  return writeParagraph(p);
}
std::string writeItem(const RtfPicture &p) {
  return writePicture(p);
}
std::string writeItem(const RtfShape &s) {
  return writeShape(s);
}
std::string writeItem(const RtfTextBox &b) {
  return writeTextBox(b);
}
std::string writeItem(const RtfTextFrame &f) {
  return writeTextFrame(f);
}

// The item's entry in its list (null when the index is out of range or the item was freed).
template <typename List> auto itemAt(List &list, int index) -> decltype(list.front().get()) {
  // Index 1 is slot 0. The lower bound is tested before the cast, because a negative index would
  // turn into a huge size_t.
  return index >= 1 && static_cast<size_t>(index) <= list.size()
             ? list[static_cast<size_t>(index) - 1].get()
             : nullptr;
}

std::string writeBodyItem(const RtfDocument &document, const RtfBodyItem &item) {
  std::string out;
  withItemList(document, item.kind, [&](const auto &list) {
    // A freed or unknown item gives an empty string, and the body goes on with the next one.
    if (const auto *entry = itemAt(list, item.index)) {
      out = writeItem(*entry);
    }
  });
  return out;
}

} // namespace

namespace {

std::string escapedText(const std::wstring &text, bool blankLine, bool shapeText) {
  if (const char *special = specialText(text, blankLine)) {
    return special;
  }
  // The brace also ends the control word before it: after \fs18, a text starting with "5" would
  // otherwise be read as \fs185.
  std::string out = "{";
  appendEscapedText(out, text, shapeText);
  out += '}';
  return out;
}

std::string hyperlinkText(const std::wstring &text, const std::string &url, int colorIndex,
                          bool blankLine, bool shapeText) {
  // A blank line or a single blank is written without a field, and so without the link and its
  // colour.
  if (const char *special = specialText(text, blankLine)) {
    return special;
  }
  // \fldinst holds the link target and \fldrslt the text that is shown. The colour word is written
  // even for index 0, and the space after it is its delimiter, not part of the text.
  std::string out = "{\\field {\\*\\fldinst {HYPERLINK \"";
  out += percentEncodeUrl(url);
  out += "\" }}{\\fldrslt {\\cf";
  appendNumber(out, colorIndex);
  out += ' ';
  appendEscapedText(out, text, shapeText);
  out += "}}}";
  return out;
}

std::string runText(const RtfRun &run, bool shapeText) {
  // The prefix may hold a section break, so it comes before everything else, the column break
  // included.
  std::string out = run.prefix;
  if (run.columnBreak) {
    out += "\\column";
  }
  // The reset has to precede the paragraph words, since \pard would wipe them out. A run that
  // continues a paragraph resets only its character formatting, and its paragraphWords are
  // ignored.
  out += run.newParagraph ? "\\pard\\plain" : "\\plain";
  if (run.newParagraph) {
    out += run.paragraphWords;
  }
  if (run.inTable) {
    out += "\\intbl";
  }
  if (run.rightToLeftParagraph) {
    out += "\\rtlpar";
  }
  float indent = run.leftIndent * 567.0f;
  // Indents of up to 20 twips, and negative ones, are left out: 0.03 cm is about 17 twips and
  // gives nothing, while 0.1 cm gives \li56.
  if (indent > 20.0f) {
    appendWord(out, "\\li", truncateSingleToInt(indent));
  }
  // The sign is kept, because a negative \sl means an exact line height: -0.5 cm becomes \sl-283.
  // Zero leaves the height automatic.
  appendWord(out, "\\sl", truncateSingleToInt(static_cast<float>(run.lineSpacing * 567)));
  // The brace opens the run's own group, so that font, size and colour end with the run while the
  // paragraph words before it stay outside.
  out += "\\slmult0 \\ql{";
  if (run.rightToLeft) {
    // Right-to-left text takes the associated font, size and styles.
    out += "\\rtlch";
    appendFontWords(out, run, kAssociatedFontWords);
  }
  // Font 0 is a valid choice, hence the test against zero and not for non-zero. \loch comes last
  // so that the \f written next applies to the remaining characters, as in
  // "\hich\af3\dbch\af3\loch\f0".
  if (run.eastAsianFontIndex >= 0) {
    appendWord(out, "\\hich\\af", run.eastAsianFontIndex);
    appendWord(out, "\\dbch\\af", run.eastAsianFontIndex);
    out += "\\loch";
  }
  appendFontWords(out, run, kFontWords);
  if (run.script == RtfScript::kRaised) {
    out += "\\super";
  } else if (run.script == RtfScript::kLowered) {
    out += "\\sub";
  }
  // A link's colour is written inside its field by hyperlinkText, so \cf is added here for other
  // runs only.
  if (run.hyperlink) {
    out += hyperlinkText(run.text, run.url, run.colorIndex, run.blankLine, shapeText);
  } else {
    if (run.colorIndex != 0) {
      appendWord(out, "\\cf", run.colorIndex);
    }
    out += escapedText(run.text, run.blankLine, shapeText);
  }
  out += '}';
  // A blank line already carries its own \par, so setting paragraphEnd on it adds a second
  // paragraph mark.
  if (run.paragraphEnd) {
    out += "\\par";
  }
  // Ends a trailing \par as its delimiter; readers do not show bare line feeds.
  out += '\n';
  return out;
}

std::string paragraphText(const RtfParagraph &paragraph, bool shapeText) {
  std::string out = paragraph.prefix;
  for (const auto &run : paragraph.runs) {
    out += runText(*run, shapeText);
  }
  return out;
}

} // namespace

std::string escapeRtfText(const std::wstring &text, bool blankLine) {
  // The public functions for text, links, runs and paragraphs fix shapeText to false, the page
  // form with "?" fallbacks. Text boxes and frames call the internal versions with true.
  return escapedText(text, blankLine, false);
}

std::string writeHyperlink(const std::wstring &text, const std::string &url, int colorIndex,
                           bool blankLine) {
  return hyperlinkText(text, url, colorIndex, blankLine, false);
}

std::string writeRun(const RtfRun &run) {
  return runText(run, false);
}

std::string writeParagraph(const RtfParagraph &paragraph) {
  return paragraphText(paragraph, false);
}

std::string readFileHex(const std::string &path) {
  if (path.empty()) {
    return std::string();
  }
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) {
    return std::string();
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  unsigned char buf[65536];
  size_t n;
  // fread returns 0 both at the end of the file and on an error, so ferror has to tell them apart,
  // and it must be asked before fclose.
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      // Two digits a byte, high half first: 0x8A becomes "8a".
      out += kHex[buf[i] >> 4];
      out += kHex[buf[i] & 15];
    }
  }
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  // A file that fails part way gives an empty string, the same as a missing or empty one, so the
  // caller has one case to test and does not embed a truncated picture.
  return failed ? std::string() : out;
}

std::string writePicture(const RtfPicture &picture) {
  // Read before any output is built, so that a picture without data leaves no half-open shape
  // behind.
  std::string hex = readFileHex(picture.path);
  if (hex.empty()) {
    // No data: an empty blip makes readers drop what follows.
    return std::string();
  }
  std::string out;
  appendCentimetreBox(out, picture.x, picture.y, picture.width, picture.height);
  out += kPagePlacement;
  out += "\n{\\sp{\\sn fBehindDocument}{\\sv 1}}{\\sp{\\sn shapeType}{\\sv 75}}"
         "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip \n";
  out += hex;
  // The five braces close \pict, \sv, \sp, \shpinst and \shp.
  out += "\n}}}}}\n";
  return out;
}

std::string writeTextFrame(const RtfTextFrame &frame) {
  // Without a first run the whole frame is dropped, including the runs in more.
  if (!frame.run) {
    return std::string();
  }
  std::string out;
  appendCentimetreBox(out, frame.x, frame.y, frame.width, frame.height);
  out += kPagePlacement;
  out += '\n';
  out += kFrameProperties;
  out += runText(*frame.run, true);
  for (const std::unique_ptr<RtfRun> &run : frame.more) {
    out += runText(*run, true);
  }
  out += "}}}\n";
  return out;
}

std::string writeCellDefinition(const RtfTableCell &cell) {
  std::string out;
  // In a cell merged over three rows, the top one carries \clvmgf and the two below it \clvmrg.
  if (cell.mergeFirst) {
    out += "\\clvmgf";
  }
  if (cell.mergeContinue) {
    out += "\\clvmrg";
  }
  out += "\\clvertalt ";
  for (const char *border : {"\\clbrdrl", "\\clbrdrt", "\\clbrdrr", "\\clbrdrb"}) {
    out += border;
    out += "\\brdrs\\brdrw15 ";
  }
  out += "\\cltxlrtb";
  appendWord(out, "\\clftsWidth", cell.widthType);
  appendWord(out, "\\clwWidth", cell.width);
  // \cellx ends the definition of a cell, so the merge, border and width words have to come before
  // it.
  appendWord(out, "\\cellx", cell.rightEdge);
  out += " \n";
  return out;
}

namespace {

std::string rowText(const RtfTableRow &row, bool shapeText) {
  // RTF wants the definitions of all cells before the first content, hence the two loops. They
  // must run over the same cells in the same order, because content is matched to definitions by
  // position. An empty cell still gets its \cell.
  std::string out = "\\pard\\plain \n\\trowd\\irow0\\irowband0";
  for (const auto &cell : row.cells) {
    out += writeCellDefinition(*cell);
  }
  for (const auto &cell : row.cells) {
    out += paragraphText(*cell, shapeText) + "\\cell\n";
  }
  out += "\\row";
  return out;
}

} // namespace

std::string writeCellContent(const RtfTableCell &cell) {
  return writeParagraph(cell) + "\\cell\n";
}

std::string writeTableRow(const RtfTableRow &row) {
  return rowText(row, false);
}

std::string writeTextBox(const RtfTextBox &textBox) {
  std::string out = "\n";
  // The written box reaches 100 twips further right and 300 further down than the stored one: a
  // right edge of 5000 becomes 5100.
  appendShapeBox(out, textBox.left, textBox.top, saturatingAdd(textBox.right, 100),
                 saturatingAdd(textBox.bottom, 300));
  out += "\n\\shpfhdr0\\shpbxpage\\shpbypage\n\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz3\n";
  appendProperty(out, "shapeType", 1);
  appendProperty(out, "lTxid", 31832);
  for (const char *name :
       {"fFilled", "fLine", "dxTextLeft", "dyTextTop", "dxTextRight", "dyTextBottom"}) {
    appendProperty(out, name, 0);
  }
  appendProperty(out, "fBehindDocument", 1);
  out += "{\\shptxt\\pard\\li5\\sl240\\slmult1\\sb34\\f0\\fs21\\b0\\expnd0\\expndtw1"
         "\\charscalex100";
  for (const auto &row : textBox.rows) {
    out += rowText(*row, true);
  }
  out += "}}}\n";
  return out;
}

std::string buildSegmentInfo(const RtfShape &shape) {
  size_t n = shape.segments.size();
  if (n == 0) {
    return std::string();
  }
  const RtfShapeSegment &first = shape.segments.front();
  const RtfShapeSegment &last = shape.segments.back();
  // The path counts as closed when its last end lies within 0.01 pt of its first start in both
  // directions. Gaps between the segments in the middle are not looked at.
  bool closed = std::fabs(first.x0 - last.x1) < 0.01 && std::fabs(first.y0 - last.y1) < 0.01;
  long long count = static_cast<long long>(n) + 1;
  std::string out = "{\\sp{\\sn pSegmentInfo}{\\sv 2;";
  // The count must equal the number of entries that follow: two at the start, two for each segment
  // and one or two at the end. A closed triangle has 2 * 4 + 2 = 10 entries, an open path of three
  // segments 9.
  out += std::to_string(2 * count + (closed ? 2 : 1));
  out += ";16384;45824;";
  for (size_t i = 0; i < n; ++i) {
    out += "1;45824;";
  }
  out += closed ? "24577;32768}}\n" : "32768}}\n";
  return out;
}

namespace {

void appendVertices(std::string &out, const RtfShape &shape, double minX, double minY) {
  if (shape.segments.empty()) {
    return;
  }
  auto point = [&](double x, double y) {
    out += ";(";
    appendNumber(out, truncateToInt((x - minX) * 20));
    out += ',';
    appendNumber(out, truncateToInt((y - minY) * 20));
    out += ')';
  };
  // The vertices are the start of the first segment and the end of each one, so segments are taken
  // to join end to end. Coordinates are twips from the shape's top-left corner: (10,10) to (20,10)
  // to (20,15) gives "3;(0,0);(200,0);(200,100)".
  out += "{\\sp{\\sn pVerticies}{\\sv 8;";
  out += std::to_string(shape.segments.size() + 1);
  const RtfShapeSegment &first = shape.segments.front();
  point(first.x0, first.y0);
  for (const RtfShapeSegment &s : shape.segments) {
    point(s.x1, s.y1);
  }
  out += "}}\n";
}

std::string writeLineShape(const RtfShape &shape) {
  // Needs at least one segment; writeShape calls this with exactly one.
  const RtfShapeSegment &s = shape.segments.front();
  std::string out;
  appendShapeBox(out, truncateToInt(s.x0 * 20), truncateToInt(s.y0 * 20),
                 truncateToInt(s.x1 * 20), truncateToInt(s.y1 * 20));
  out += "\\shpfhdr0\\shpbxpage\\shpbypage\n\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz2\\shplid15300\n";
  appendProperty(out, "shapeType", 20);
  appendProperty(out, "fFlipH", 0);
  appendProperty(out, "fFlipV", 0);
  appendProperty(out, "shapePath", 4);
  appendProperty(out, "fFillOK", 0);
  appendProperty(out, "fLayoutInCell", 1);
  // Line widths are in EMU, 12700 to a point: 0.5 pt gives 6350.
  appendProperty(out, "lineWidth", truncateToInt(shape.lineWidth * 12700));
  appendProperty(out, "lineColor", colorValue(s.red, s.green, s.blue));
  appendProperty(out, "lineDashing", 0);
  appendProperty(out, "posrelh", 1);
  appendProperty(out, "posrelv", 1);
  appendProperty(out, "fArrowheadsOK", 1);
  appendProperty(out, "fBehindDocument", 1);
  out += "}}\n";
  return out;
}

std::string writeFreeform(const RtfShape &shape, bool filled) {
  double minX = shape.minX(), minY = shape.minY(), maxX = shape.maxX(), maxY = shape.maxY();
  std::string out;
  appendShapeBox(out, truncateToInt(minX * 20), truncateToInt(minY * 20),
                 truncateToInt(maxX * 20), truncateToInt(maxY * 20));
  out += "\\shpfhdr0\\shpbxpage\\shpbypage\n\\shpwr3\\shpwrk0\\shpfblwtxt1";
  out += filled ? "\\shpz3\n" : "\\shpz4\n";
  appendProperty(out, "shapeType", 0);
  appendProperty(out, "fFlipH", 0);
  appendProperty(out, "fFlipV", 0);
  // These give the extent of the coordinate space of the vertices. They must keep the origin and
  // the factor 20 used in appendVertices, or the path would be scaled within its box.
  appendProperty(out, "geoRight", truncateToInt((maxX - minX) * 20));
  appendProperty(out, "geoBottom", truncateToInt((maxY - minY) * 20));
  appendProperty(out, "posrelh", 1);
  appendProperty(out, "posrelv", 1);
  appendProperty(out, "shapePath", 4);
  appendVertices(out, shape, minX, minY);
  out += buildSegmentInfo(shape);
  int lineWidth = truncateToInt(shape.lineWidth * 12700);
  appendProperty(out, "fFillOK", 1);
  appendProperty(out, "fFilled", 1);
  if (filled) {
    appendProperty(out, "fillColor", colorValue(shape.red, shape.green, shape.blue));
    appendProperty(out, "lineWidth", lineWidth);
    // A filled shape is drawn without an outline, although its line width is written.
    appendProperty(out, "fLine", 0);
  } else {
    // Without segments the line takes the shape's own colour.
    const RtfShapeSegment *last = shape.segments.empty() ? nullptr : &shape.segments.back();
    appendProperty(out, "fillColor", 0);
    // fFilled is set for outlines as well, so zero opacity is what lets the content underneath
    // show through.
    appendProperty(out, "fillOpacity", 0);
    appendProperty(out, "lineWidth", lineWidth);
    appendProperty(out, "lineColor", last ? colorValue(last->red, last->green, last->blue)
                                          : colorValue(shape.red, shape.green, shape.blue));
  }
  appendProperty(out, "lineDashing", 0);
  appendProperty(out, "fArrowheadsOK", 1);
  appendProperty(out, "fLayoutInCell", 1);
  appendProperty(out, "fBehindDocument", 1);
  out += "}}\n";
  return out;
}

} // namespace

std::string writeShape(const RtfShape &shape) {
  // One segment of any type but 0 drops the whole shape, since the writers below use only the line
  // coordinates.
  for (const RtfShapeSegment &s : shape.segments) {
    if (s.type != 0) {
      return std::string();
    }
  }
  if (shape.paintKind < 0 || shape.paintKind > 7) {
    return std::string();
  }
  if (shape.paintKind >= 2) {
    return writeFreeform(shape, true);
  }
  // Only a stroked shape with a single segment becomes a line. A filled one has already gone to
  // the freeform writer, and a stroked shape with no segment or several becomes an outline.
  if (shape.segments.size() == 1) {
    return writeLineShape(shape);
  }
  return writeFreeform(shape, false);
}

std::string writeRtfHeader(const RtfDocument &document) {
  // The opening brace of the document stays open here and is closed by RtfFileWriter::finish.
  std::string out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl";
  int fontNumber = 0;
  size_t start = 0;
  const std::string &fonts = document.fontList;
  while (start <= fonts.size()) {
    size_t end = fonts.find(';', start);
    if (end == std::string::npos) {
      end = fonts.size();
    }
    // Empty entries are skipped without using up a number: "A;;B;" gives "{\f0 A;}{\f1 B;}". A
    // last entry without its ";" is still written.
    if (end > start) {
      appendWord(out, "{\\f", fontNumber++);
      if (fonts[start] != '\\') {
        out += ' '; // an entry of a character set starts with its control words
      }
      out.append(fonts, start, end - start);
      out += ";}";
    }
    start = end + 1;
  }
  out += "}{\\colortbl";
  out += document.colorTable;
  out += '}';
  out += kStyleSheetNormal;
  appendNumber(out, document.eastAsianFont);
  out += kStyleSheetTable;
  appendNumber(out, document.eastAsianFont);
  out += kStyleSheetEnd;
  out += "{\\*\\generator Msftedit 5.41.21.2500;}";

  // The defaults are A4 in twips. When only one dimension is set, the other still takes its A4
  // value.
  if (document.paperWidth <= 0 && document.paperHeight <= 0) {
    out += "\\paperw11906\\paperh16838";
  } else {
    appendWord(out, "\\paperw",
               document.paperWidth > 0 ? truncateSingleToInt(document.paperWidth * 567.0f)
                                       : 11906);
    appendWord(out, "\\paperh",
               document.paperHeight > 0 ? truncateSingleToInt(document.paperHeight * 567.0f)
                                        : 16838);
  }
  const struct {
    const char *word;
    float cm;
  } margins[] = {{"\\margl", document.marginLeft},
                 {"\\margr", document.marginRight},
                 {"\\margt", document.marginTop},
                 {"\\margb", document.marginBottom}};
  for (const auto &m : margins) {
    // Margins use a slightly larger factor than the paper size and the section breaks: 2.5 cm
    // gives 1419 here but 1417 in setSectionBreak.
    appendWord(out, m.word, m.cm > 0 ? truncateToInt(m.cm * 567.8233438485804) : 0);
  }
  appendWord(out, "\\gutter", document.gutter < 1 ? 0 : document.gutter);
  if (!document.windowCaption.empty()) {
    out += "{\\windowcaption";
    out += document.windowCaption;
    out += '}';
  }
  appendWord(out, "\\deftab", document.defaultTab < 1 ? 420 : document.defaultTab);
  out += "\\ftnbj\\aenddoc\\hyphcaps0\\formshade";
  out += document.verticalSections == 1 ? "\\vertsect" : "\\horzsect";
  out += "\\viewkind1\\viewscale100";
  out += kCompatibilityWords;
  return out;
}

struct RtfFileWriter::State {
  std::unique_ptr<PendingOutput> pending;
  int fd = -1;
  // Set exactly while the file is open for writing, so the other methods test it to learn whether
  // output is possible.
  std::unique_ptr<FileSink> sink;
  bool headerWritten = false;

  void write(const RtfDocument &document) {
    // Keeps the header to one copy over several writeNew calls. As finish also comes through here,
    // a document with no body still gets its header.
    if (!headerWritten) {
      sink->write(writeRtfHeader(document));
      headerWritten = true;
    }
    for (const RtfBodyItem &item : document.body) {
      sink->write(writeBodyItem(document, item));
    }
  }
};

RtfFileWriter::RtfFileWriter(const std::string &path) : state(std::make_unique<State>()) {
  // The constructor reports no failure. An empty path, a missing pending file or a failed open
  // leaves the sink null, and finish then returns false.
  if (path.empty()) {
    return;
  }
  // Written beside the destination and renamed onto it when complete.
  state->pending = PendingOutput::create(path, PendingOutput::Kind::kFile);
  if (!state->pending) {
    return;
  }
  // Without O_CREAT the file must already exist, created by PendingOutput. O_NOFOLLOW makes the
  // open fail if the path's last part is a symbolic link.
  state->fd = ::open(state->pending->path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (state->fd >= 0) {
    state->sink = std::make_unique<FileSink>(state->fd);
  }
}

RtfFileWriter::~RtfFileWriter() {
  // Still open only if finish did not get to close it; in that case replace() has not been called.
  if (state->fd >= 0) {
    ::close(state->fd);
  }
}

void RtfFileWriter::writeNew(RtfDocument &document) {
  if (state->sink) {
    state->write(document);
  }
  // Items are freed even when there is no sink, so memory use does not depend on whether the file
  // could be opened. Pointers obtained earlier from the "last" accessors are invalid from here on.
  for (const RtfBodyItem &item : document.body) {
    withItemList(document, item.kind, [&item](auto &list) {
      if (itemAt(list, item.index)) {
        // The slot is emptied, not erased, so the indexes stay valid: after three freed paragraphs
        // the next one is number 4.
        list[static_cast<size_t>(item.index) - 1].reset();
      }
    });
  }
  // Swapping with an empty vector also releases the storage, which clear() would keep.
  std::vector<RtfBodyItem>().swap(document.body);
}

bool RtfFileWriter::finish(const RtfDocument &document) {
  // Also the result of a second call, because the first one resets the sink.
  if (!state->sink) {
    return false;
  }
  state->write(document);
  state->sink->write("}");
  bool ok = state->sink->flush();
  // close() stands first so that it runs even after a failed flush. It can report a late write
  // error itself, so its result counts too.
  ok = ::close(state->fd) == 0 && ok;
  // Keeps the destructor from closing the same number again, which might by then belong to another
  // file.
  state->fd = -1;
  state->sink.reset();
  // The destination is replaced only after every write and the close have succeeded.
  return ok && state->pending->replace();
}

bool writeRtfDocument(const RtfDocument &document, const std::string &path) {
  // Writes the whole document in one go and frees none of its items.
  RtfFileWriter writer(path);
  return writer.finish(document);
}
