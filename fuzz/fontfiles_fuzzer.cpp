// Runs the TrueType, Type 1 and CFF readers on one input and reads everything they offer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fonts/FoFiTrueType.h"
#include "fonts/FoFiType1.h"
#include "fonts/FoFiType1C.h"
#include "pdf/Memory.h"

namespace {

// Reads each non-null name up to its terminator. The volatile total keeps the compiler from
// dropping these reads as unused work. A null table is accepted, and so are null entries within
// it.
void touchEncoding(const char *const *enc) {
  if (!enc) {
    return;
  }
  volatile size_t total = 0;
  for (int i = 0; i < 256; ++i) {
    if (enc[i]) {
      total = total + std::strlen(enc[i]);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Inputs over 1 MiB are skipped, which also means the narrowing of size to int below loses
  // nothing.
  if (size > (1u << 20)) {
    return 0;
  }
  // An exact-size copy, so that reading past the end is caught.
  std::vector<unsigned char> bytes(data, data + size);
  const int len = static_cast<int>(size);

  if (std::unique_ptr<FoFiTrueType> tt{FoFiTrueType::fromBuffer(bytes.data(), len)}) {
    for (int i = 0; i < tt->cmapCount(); ++i) {
      tt->cmapPlatformId(i);
      tt->cmapEncodingId(i);
      // The codes include a negative one, both sides of the one-byte limit (0xff and 0x100) and
      // 0xf020, which is 0x20 moved into the private-use range that symbol fonts use.
      for (int code : {-1, 0, 0x20, 0x41, 0x7f, 0xa0, 0xff, 0x100, 0x410, 0xf020, 0xffff}) {
        tt->glyphForCode(i, code);
      }
    }
    tt->glyphForName(".notdef");
    tt->glyphForName("A");
    tt->embeddingRights();
    tt->findTable("OS/2");
  }

  {
    std::unique_ptr<FoFiType1> t1{FoFiType1::fromBuffer(bytes.data(), len)};
    if (const char *name = t1->fontName()) {
      volatile size_t n = std::strlen(name);
      (void)n;
    }
    touchEncoding(t1->builtinEncoding());
  }

  if (std::unique_ptr<FoFiType1C> cff{FoFiType1C::fromBuffer(bytes.data(), len)}) {
    if (const char *name = cff->fontName()) {
      volatile size_t n = std::strlen(name);
      (void)n;
    }
    touchEncoding(cff->builtinEncoding());
    char buf[256];
    for (int g = 0; g < cff->glyphCount(); ++g) {
      int sid;
      bool ok = true;
      // sid has no initial value, so it is used only when charsetEntry reports success.
      if (cff->charsetEntry(g, &sid)) {
        cff->stringForSid(sid, buf, &ok);
      }
      cff->privateDictionary(cff->fdForGlyph(g));
    }
    int count = 0;
    // The caller owns the returned map and must give it back through memFree; count is not needed
    // here.
    memFree(cff->cidToGlyphMap(&count));
  }
  return 0;
}
