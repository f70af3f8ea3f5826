/*
 * Turns PDF syntax held in strings into objects, either one at a time through a parser of its own
 * or as numbered objects in a small file with a cross-reference table. The text builders only
 * return strings, to be nested in each other or passed to either route. In both routes a memory
 * stream reads from a string, so that string has to stay in place and unchanged while the stream
 * is in use.
 */
#include "gfx/support/GfxTestSupport.h"

#include <cstdio>
#include <deque>

#include "pdf/PdfLexer.h"
#include "pdf/PdfParser.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

namespace {

// Texts whose streams may still be read; kept for the whole process.
std::deque<std::string> &keptTexts() {
  // A deque leaves its elements in place on push_back; in a growing vector the strings would move,
  // and short ones may carry their characters with them, away from earlier streams.
  static std::deque<std::string> texts;
  return texts;
}

MemStream *memStreamOver(std::string &bytes) {
  PdfObject dict;
  dict.initNull();
  return new MemStream(bytes.data(), 0, static_cast<unsigned>(bytes.size()), &dict);
}

} // namespace

PdfObject parseObject(const std::string &text) {
  keptTexts().push_back(text + "\n");
  PdfParser parser(nullptr,
                   std::make_unique<PdfLexer>(
                       nullptr, std::unique_ptr<Stream>(memStreamOver(keptTexts().back()))));
  PdfObject obj;
  parser.readObject(&obj);
  return obj;
}

std::string streamText(const std::string &entries, const std::string &data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

std::string rampFunction(const std::string &c0, const std::string &c1) {
  return "<< /FunctionType 2 /Domain [0 1] /C0 [" + c0 + "] /C1 [" + c1 + "] /N 1 >>";
}

std::string stitchingFunction(int n, const std::function<std::string(int)> &piece) {
  std::string functions, bounds, encode;
  for (int i = 0; i < n; ++i) {
    functions += piece(i) + " ";
    encode += "0 1 ";
    // Only inner limits are bounds, so four pieces give three: 0.25, 0.5 and 0.75.
    if (i + 1 < n) {
      bounds += std::to_string((i + 1) / static_cast<double>(n)) + " ";
    }
  }
  return "<< /FunctionType 3 /Domain [0 1] /Functions [" + functions + "] /Bounds [" + bounds +
         "] /Encode [" + encode + "] >>";
}

XrefFixture::XrefFixture(const std::map<int, std::string> &objects) {
  bytes = "%PDF-1.4\n";
  std::map<int, size_t> offsets;
  int maxNum = 0;
  for (const auto &o : objects) {
    offsets[o.first] = bytes.size();
    bytes += std::to_string(o.first) + " 0 obj\n" + o.second + "\nendobj\n";
    maxNum = o.first > maxNum ? o.first : maxNum;
  }
  size_t xrefPos = bytes.size();
  bytes += "xref\n0 " + std::to_string(maxNum + 1) + "\n0000000000 65535 f \n";
  // A number absent from the map still needs its line, as a free entry: objects 1 and 3 give four
  // entries, with 0 and 2 free.
  for (int i = 1; i <= maxNum; ++i) {
    char line[32];
    auto it = offsets.find(i);
    snprintf(line, sizeof(line), "%010zu %05d %c \n", it == offsets.end() ? 0 : it->second,
             it == offsets.end() ? 65535 : 0, it == offsets.end() ? 'f' : 'n');
    bytes += line;
  }
  bytes += "trailer\n<< /Size " + std::to_string(maxNum + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xrefPos) + "\n%%EOF\n";
  stream = memStreamOver(bytes);
  table = std::make_unique<XrefTable>(stream);
}

// The table was built over the stream, so it goes first.
XrefFixture::~XrefFixture() {
  table.reset();
  delete stream;
}

PdfObject XrefFixture::load(int number) {
  PdfObject obj;
  table->loadObject(number, 0, &obj);
  return obj;
}
