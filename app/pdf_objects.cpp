// quendra-objects FILE.pdf: prints what the PDF syntax layer reads from a file: every object
// found at the start of a line "N G obj", as the parser builds it.
#include "pdf/PdfLexer.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfParser.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Offsets of the lines that begin with "N G obj".
std::vector<unsigned int> findObjectHeaders(BaseStream *file) {
  std::vector<unsigned int> offsets;
  char line[256];
  file->rewind();
  for (;;) {
    // The offset is taken before readLine moves past the line, so it points at the object number.
    int start = file->position();
    if (!file->readLine(line, sizeof line)) {
      break;
    }
    const char *p = line;
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
      continue;
    }
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      ++p;
    }
    if (*p != ' ' && *p != '\t') {
      continue;
    }
    while (*p == ' ' || *p == '\t') {
      ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
      continue;
    }
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      ++p;
    }
    while (*p == ' ' || *p == '\t') {
      ++p;
    }
    // The tests stop at the first mismatch, so a line ending early is not read beyond its
    // terminator. Text after "obj" on the same line does not matter.
    if (p[0] == 'o' && p[1] == 'b' && p[2] == 'j') {
      offsets.push_back(static_cast<unsigned int>(start));
    }
  }
  file->finish();
  return offsets;
}

// Prints the decoded size of a stream and the start of its data when it is text.
void describeStream(Stream *s) {
  std::vector<char> head;
  long total = 0;
  bool text = true;
  s->rewind();
  for (int c; (c = s->readByte()) != -1; ++total) {
    // Only the first 72 bytes are kept for the preview, but the loop runs to the end of the data
    // because the size and the text test cover all of it.
    if (head.size() < 72) {
      head.push_back(static_cast<char>(c));
    }
    // One control byte other than newline, return or tab suppresses the preview. Bytes from 0x80
    // up still pass as text.
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') {
      text = false;
    }
  }
  s->finish();
  std::printf(" stream, %ld bytes decoded", total);
  if (text && total > 0) {
    std::printf(": \"");
    for (char c : head) {
      if (c == '\n') {
        std::fputs("\\n", stdout);
      } else if (c == '\r') {
        std::fputs("\\r", stdout);
      } else {
        std::fputc(c, stdout);
      }
    }
    // A stream of 100 bytes shows 72 and then "...", while one of 72 or fewer closes with the
    // quote alone.
    std::printf(total > static_cast<long>(head.size()) ? "...\"" : "\"");
  }
}

void printObject(BaseStream *file, XrefTable *xref, unsigned int offset) {
  PdfObject dict;
  dict.initNull();
  BaseStream *sub = file->makeSubStream(offset, false, 0, &dict);
  // The lexer takes ownership of the substream and the parser that of the lexer, so all of it is
  // released when this function returns.
  PdfParser parser(xref, std::make_unique<PdfLexer>(xref, std::unique_ptr<Stream>(sub)));
  PdfObject num, gen, keyword, obj;
  parser.readObject(&num);
  parser.readObject(&gen);
  parser.readObject(&keyword);
  // The scan matched only text, so the header is read again as real tokens. An offset that does
  // not parse as two integers and "obj" prints nothing.
  if (!num.isInt() || !gen.isInt() || !keyword.isCmdEqual("obj")) {
    return;
  }
  parser.readObject(&obj, nullptr, 0, num.intValue(), gen.intValue());
  std::printf("%d %d obj @%u: ", num.intValue(), gen.intValue(), offset);
  if (obj.isStream()) {
    PdfObject streamDict;
    // The stream's dictionary is wrapped in an object of its own so that writeTo can print it
    // ahead of the data summary.
    streamDict.shareDict(obj.streamValue()->streamDict());
    streamDict.writeTo(stdout);
    describeStream(obj.streamValue());
  } else {
    obj.writeTo(stdout);
  }
  std::printf("\n");
  // Flushing after each object gets its line out before the next one is parsed.
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s FILE.pdf\n", argv[0]);
    return 2;
  }
  FILE *f = std::fopen(argv[1], "rb");
  if (!f) {
    std::fprintf(stderr, "Couldn't open file '%s'\n", argv[1]);
    return 1;
  }
  PdfObject dict;
  dict.initNull();
  std::unique_ptr<FileStream> file(new FileStream(f, 0, false, 0, &dict));
  std::unique_ptr<XrefTable> xref(new XrefTable(file.get()));
  // Lengths given by reference resolve only through a usable table.
  XrefTable *table = xref->ok() ? xref.get() : nullptr;
  std::printf("%s: %s cross-reference table\n", argv[1], table ? "usable" : "no usable");
  // The scan walks the file by its current position, so it collects all offsets before any object
  // is parsed from the same file.
  std::vector<unsigned int> offsets = findObjectHeaders(file.get());
  for (unsigned int offset : offsets) {
    printObject(file.get(), table, offset);
  }
  // Counts the header lines found, including those printObject passed over without output.
  std::printf("%zu objects\n", offsets.size());
  // Teardown runs against the order of construction: the table was built on the file stream, and
  // the stream on the FILE handle closed last.
  xref.reset();
  file.reset();
  std::fclose(f);
  return 0;
}
