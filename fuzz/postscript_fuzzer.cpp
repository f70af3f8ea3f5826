// The PostScript device on one fixed page whose content stream is the input after its first
// byte: the page's resources hold an image with a colour key, a Type 3 font, an axial and a
// radial shading and a tiling pattern; the first byte picks the level. The output must
// tokenize (strings closed, brackets matched) and hold no "nan" or "inf" number.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/PSOutputDev.h"
#include "fonts/GlobalConfig.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

#include "devices/support/PsTokenizer.h"
#include "fuzz/FuzzScratch.h"

namespace {

// Output past this size is counted but not kept (a content stream can paint a lot).
constexpr size_t kKeptOutput = 8u << 20;

struct Output {
  std::string text;
  // Set once output has been dropped. The text is then only a prefix, and checkOutput() leaves it
  // unjudged.
  bool cut = false;
};

// The device's write callback; stream is the Output that was passed next to it to the device's
// constructor.
void keep(void *stream, const char *data, int length) {
  Output *out = static_cast<Output *>(stream);
  if (out->cut || length < 0) {
    return;
  }
  // A chunk that would pass the limit is dropped whole. Because cut then stays set, a later,
  // smaller chunk cannot be appended behind the gap.
  if (out->text.size() + static_cast<size_t>(length) > kKeptOutput) {
    out->cut = true;
    return;
  }
  out->text.append(data, static_cast<size_t>(length));
}

bool isNonFinite(const std::string &name) {
  std::string n = name;
  if (!n.empty() && (n[0] == '-' || n[0] == '+')) {
    n.erase(0, 1);
  }
  for (char &c : n) {
    // Setting bit 0x20 lowers ASCII capitals ('N', 0x4E, becomes 'n', 0x6E), so "NaN" and "INF"
    // match as well.
    c = static_cast<char>(c | 0x20);
  }
  // The last test matches by prefix, for the spelling of a NaN with a payload in brackets. A
  // shorter name simply compares unequal.
  return n == "nan" || n == "inf" || n == "infinity" || n.compare(0, 4, "nan(") == 0;
}

void checkOutput(const Output &out) {
  // A cut can leave a string or bracket open, which would look like an error of the device.
  if (out.cut) {
    return;
  }
  const PsTokenizeResult result = tokenizePostScript(out.text);
  if (!result.error.empty()) {
    std::fprintf(stderr, "output does not tokenize: %s\n", result.error.c_str());
    std::abort();
  }
  for (const PsToken &token : result.tokens) {
    // Only executable names count: the same letters inside a string are legitimate text.
    if (token.kind == kPsTokExecName && isNonFinite(token.text)) {
      std::fprintf(stderr, "non-finite number in the output at %zu\n", token.offset);
      std::abort();
    }
  }
}

// The length is taken from the data itself, so zero bytes are counted too. The newline before
// endstream lies outside it.
std::string streamObject(const std::string &dict, const std::string &data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A classic file of objects 1..n with its cross-reference table.
std::string buildFile(const std::vector<std::string> &objects) {
  std::string file = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at the object's number. Numbers follow
    // vector order: element 0 becomes object 1.
    offsets.push_back(file.size());
    file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = file.size();
  // The count is one more than the objects because entry 0, the head of the free list, comes
  // first.
  file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[24];
    // A table entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, n, a space
    // and the newline. With the terminator it fits in line.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    file += line;
  }
  file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
          " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  globalConfig = fuzzScratchConfig("");
  // At least one byte is needed for the level; the content after it may be empty.
  if (size < 1 || size > (1u << 16)) {
    return 0;
  }
  globalConfig->assignPsLevel(data[0] % 6);
  const std::string content(reinterpret_cast<const char *>(data) + 1, size - 1);
  const std::string glyph = "1000 0 0 0 750 750 d1 0 0 750 750 re f";
  // The tile can paint /Im because the pattern names object 5, the page's own resources.
  const std::string cell = "0 0 5 5 re f /Im Do";
  // The order is fixed by the references inside the strings: 4 is the content, 5 the resources, 6
  // the image, 7 the font, 8 its glyph, 9 and 10 the shadings, 11 the pattern. Inserting an
  // element shifts all later numbers.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R /Contents 4 0 R "
      ">>",
      streamObject("", content),
      "<< /XObject << /Im 6 0 R >> /Font << /T3 7 0 R >> /Shading << /Ax 9 0 R /Ra 10 0 R >> "
      "/Pattern << /P 11 0 R >> >>",
      streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                   "/BitsPerComponent 8 /Mask [0 10 0 10 0 10]",
                   std::string("\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff", 12)),
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 "
      "0] /CharProcs << /a 8 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
      "/LastChar 97 /Widths [1000] >>",
      streamObject("", glyph),
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 50] /Extend [true true] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
      "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 5 60 60 40] /Extend [true true] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >> >>",
      streamObject("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                   "/YStep 10 /Resources 5 0 R",
                   cell),
  };
  std::string file = buildFile(objects);
  // Declared before doc, and so destroyed after it, since the document reads from this buffer.
  std::vector<char> bytes(file.begin(), file.end());
  PdfObject none;
  none.initNull();
  MemStream *stream =
      new MemStream(bytes.data(), 0, static_cast<unsigned int>(bytes.size()), &none);
  PdfDocument doc(stream, nullptr, nullptr);
  if (!doc.ok() || doc.pageCount() < 1) {
    return 0;
  }
  Output out;
  {
    // The inner block destroys the device before the check, so anything written while it closes is
    // part of the text.
    PSOutputDev dev(keep, &out, doc.xref(), doc.catalog(), 1, 1, kPsModeDocument);
    doc.renderPage(&dev, 1, 72, 72, 0, true, false, false);
  }
  checkOutput(out);
  return 0;
}
