// Content streams run through a page interpreter, with capture on, onto a device that keeps
// the base behaviour. The input is the content; when it holds a line "%%content", the bytes
// before it are the page's resources dictionary (its references resolve through the whole
// input read as a file) and the bytes after it the content. Otherwise a fixed dictionary with
// colour spaces, patterns, shadings and extended graphics states serves.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "gfx/GfxInterpreter.h"
#include "gfx/OutputDev.h"
#include "pdf/PdfLexer.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfPage.h"
#include "pdf/PdfParser.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

#include "fuzz/FuzzObjects.h"

namespace {

class BaseDevice : public OutputDev {
public:
  bool isTopDown() override { return true; }
  bool wantsCharCalls() override { return true; }
  bool wantsType3Procs() override { return true; }
  // So that the interpreter looks up the property lists of marked content and keeps its
  // sequences (the base operations then do nothing with them).
  bool wantsMarkedContent() override { return true; }
};

const char kSeparator[] = "%%content\n";

const char kDefaultResources[] =
    "<< /ExtGState << /G0 << /OP true /BM /Multiply /ca 0.5 /CA 0.25 >>"
    "   /G1 << /BM [/Nope /Screen] /op false >> /G2 7 >>"
    " /ColorSpace << /CS0 [/Pattern /DeviceRGB] /CS1 [/Indexed /DeviceRGB 1 <000000FFFFFF>]"
    "   /CS2 /DeviceCMYK >>"
    " /Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB"
    "   /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1]"
    "   /N 1 >> >> >> >>"
    " /Shading << /S0 << /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 0 0 0 1]"
    "   /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >> >>\n";

MemStream *memStream(char *data, size_t size) {
  PdfObject dict;
  dict.initNull();
  return new MemStream(data, 0, static_cast<unsigned>(size), &dict);
}

// The first object of the bytes, references resolving through xref.
void readResources(XrefTable *xref, char *data, size_t size, PdfObject *out) {
  PdfParser parser(
      xref, std::make_unique<PdfLexer>(xref, std::unique_ptr<Stream>(memStream(data, size))));
  parser.readObject(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzQuietConfig();
  if (size > (1u << 16)) {
    return 0;
  }
  std::vector<char> bytes(data, data + size);
  std::vector<char> defaults(kDefaultResources, kDefaultResources + sizeof(kDefaultResources) - 1);
  size_t contentStart = 0;
  char *resourceBytes = defaults.data();
  size_t resourceSize = defaults.size();
  auto found = std::search(bytes.begin(), bytes.end(), kSeparator,
                           kSeparator + sizeof(kSeparator) - 1);
  if (found != bytes.end()) {
    resourceBytes = bytes.data();
    resourceSize = static_cast<size_t>(found - bytes.begin());
    contentStart = resourceSize + sizeof(kSeparator) - 1;
  }

  MemStream *fileStream = memStream(bytes.data(), bytes.size());
  {
    XrefTable xref(fileStream);
    PdfObject resources;
    readResources(&xref, resourceBytes, resourceSize, &resources);
    PdfObject content;
    content.becomeStream(memStream(bytes.data() + contentStart, bytes.size() - contentStart));

    BaseDevice device;
    device.captureGraphics = 1;
    const PageRect box = {0, 0, 612, 792};
    const PageRect crop = {10, 10, 600, 780};
    {
      GfxInterpreter gfx(&xref, &device, 1, resources.isDict() ? resources.dictValue() : nullptr,
                         100, 100, &box, &crop, 90, nullptr, nullptr);
      gfx.pushGraphicsState();
      gfx.runContentStream(&content, true);
      gfx.popGraphicsState();
    }
  }
  delete fileStream;
  globalConfig->pathList.clear();
  globalConfig->paintSequence = 0;
  return 0;
}
