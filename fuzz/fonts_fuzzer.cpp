// Fonts from arbitrary documents: every dictionary of the file is built as a font and used as
// a resource "Font" dictionary, and each font that loads decodes every byte and byte pair. The
// configuration knows a CMap, a collection file, a remapping file and a font folder.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "fonts/FoFiTrueType.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalConfig.h"
#include "pdf/ByteString.h"
#include "pdf/Memory.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

#include "fuzz/FuzzScratch.h"

namespace {

// Objects looked at per input, so that a file of many objects stays quick.
const int kMaxObjects = 200;

// Writes the text by its length, without a terminator. A file that cannot be opened is silently
// left out.
void writeFile(const std::string &path, const std::string &text) {
  if (FILE *f = fopen(path.c_str(), "wb")) {
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
}

// The static initialiser runs once per process, so the files are written on the first input and
// later inputs share one configuration. Folders come first, since the files go into them.
GlobalConfig *fuzzConfig() {
  static GlobalConfig *config = [] {
    const std::string dir = fuzzScratchDir();
    std::string cmapDir = dir + "/cmap";
    std::string fontDir = dir + "/fonts";
    mkdir(cmapDir.c_str(), 0700);
    mkdir(fontDir.c_str(), 0700);
    // Codes are one byte (00 to 7f) or two (8140 to 9ffc). The first range gives 8140 CID 1 and so
    // 817e CID 63; the second gives 20 CID 100 and 7e CID 194. A code such as 9000 is valid but
    // has no CID.
    writeFile(cmapDir + "/Fuzz-H", "2 begincodespacerange <00> <7f> <8140> <9ffc> "
                                   "endcodespacerange\n1 begincidrange <8140> <817e> 1 "
                                   "endcidrange\n1 begincidrange <20> <7e> 100 endcidrange\n");
    // Builds on Fuzz-H through usecmap and switches to vertical writing.
    writeFile(cmapDir + "/Fuzz-V", "/Fuzz-H usecmap /WMode 1 def\n");
    writeFile(dir + "/Fuzz.cid", "0\n41\n42\n43\n3042\n");
    writeFile(dir + "/remap.txt", "0041 0061\n0042 0062 0063\n");
    // Code 65 is "A" in ASCII but is named B here, so this font's own encoding can be told from a
    // standard one.
    writeFile(fontDir + "/External.pfa", "%!PS-AdobeFont-1.0: External\n/FontName /External def\n"
                                         "/Encoding 256 array\ndup 65 /B put\nreadonly def\n");
    GlobalConfig *c = fuzzScratchConfig("cMapDir Adobe-Identity " + cmapDir + "\ncMapDir Adobe-Japan1 " +
                                        cmapDir + "\ncidToUnicode Adobe-Japan1 Fuzz.cid\n" +
                                        "unicodeToUnicode Remap " + dir + "/remap.txt\n" +
                                        "fontDir " + fontDir);
    // Fuzz.cid is named in the configuration without a folder, unlike the other paths; this field
    // holds its folder, with the closing slash.
    c->encodingBundleDir = dir + "/";
    return c;
  }();
  return config;
}

void exercise(GfxFont *font, XrefTable *xref) {
  // 512 bytes in which each byte value occurs twice, once as i and once as i ^ 0x81: 0x00 is
  // followed by 0x81, and 0x41 by 0xc0.
  static const std::string sample = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) {
      s += static_cast<char>(i);
      s += static_cast<char>(i ^ 0x81);
    }
    return s;
  }();
  const char *p = sample.data();
  int remaining = static_cast<int>(sample.size());
  while (remaining > 0) {
    CharCode code;
    Unicode u[kMaxUnicodePerCode];
    int count;
    double dx, dy, ox, oy;
    int used = font->decodeNextChar(p, remaining, &code, u, kMaxUnicodePerCode, &count, &dx, &dy,
                                    &ox, &oy);
    // Keeps the step between 1 and remaining: a result of 0 still moves on, so the loop ends, and
    // a result of 2 with one byte left becomes 1, so p stays within the sample.
    used = used < 1 ? 1 : used > remaining ? remaining : used;
    p += used;
    remaining -= used;
  }
  if (font->isCidKeyed()) {
    GfxCIDFont *cid = static_cast<GfxCIDFont *>(font);
    if (CodeToUnicodeMap *map = cid->unicodeMap()) {
      // The getter hands over a reference, which must be dropped here or the map leaks.
      map->release();
    }
    if (CodeToUnicodeMap *map = cid->unicodeMapByCid()) {
      map->release();
    }
    return;
  }
  // This cast holds only because CID-keyed fonts have returned above.
  Gfx8BitFont *simple = static_cast<Gfx8BitFont *>(font);
  for (int code = 0; code < 256; ++code) {
    PdfObject proc;
    simple->type3GlyphProc(code, &proc);
  }
  int length = 0;
  char *data = font->loadEmbeddedFile(xref, &length);
  if (data) {
    // The embedded data is tried as TrueType whatever kind of font the dictionary declares; the
    // glyph map is built only if it parses.
    std::unique_ptr<FoFiTrueType> tt(
        FoFiTrueType::fromBuffer(reinterpret_cast<unsigned char *>(data), length));
    if (tt) {
      memFree(simple->makeTrueTypeGlyphMap(tt.get()));
    }
    memFree(data);
  }
  memFree(font->loadExternalFile(&length));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  globalConfig = fuzzConfig();
  // Declared before doc, so the buffer outlives the document and the stream reading from it.
  std::vector<char> bytes(reinterpret_cast<const char *>(data),
                          reinterpret_cast<const char *>(data) + size);
  PdfObject none;
  none.initNull();
  MemStream *stream =
      new MemStream(bytes.data(), 0, static_cast<unsigned int>(bytes.size()), &none);
  PdfDocument doc(stream, nullptr, nullptr);
  XrefTable *xref = doc.xref();
  // doc.ok() is not asked: even a file that fails to open as a document has its objects tried,
  // provided there is a cross-reference table.
  for (int i = 0, seen = 0; xref && i < xref->size() && seen < kMaxObjects; ++i) {
    const XrefEntry *e = xref->entry(i);
    if (e->offset == 0xffffffffu) {
      continue;
    }
    // Counted after the skip above, so passed-over entries do not use up the limit, while objects
    // that turn out not to be dictionaries do.
    ++seen;
    // Declared ahead of font and set, which are given its dictionary, so it is destroyed after
    // them.
    PdfObject obj;
    // Objects inside object streams have generation 0 by the PDF format, so the entry's own field
    // is not passed for them.
    xref->loadObject(i, e->kind == kXrefInObjectStream ? 0 : e->generation, &obj);
    if (!obj.isDict()) {
      continue;
    }
    std::unique_ptr<GfxFont> font(
        GfxFont::makeFont(xref, "F", GfxFontRef{i, 0}, obj.dictValue()));
    if (font->ok()) {
      exercise(font.get(), xref);
    }
    PdfObject ref;
    ref.initRef(i, 0);
    GfxFontSet set(xref, &ref, obj.dictValue());
    set.findByTag("F1");
  }
  return 0;
}
