// Loads one input as each kind of font program through the glyph back end and draws codes 0 to
// 255: images at a small size (anti-aliased and one bit per pixel, at quarter-pixel positions)
// and outlines, upright and slanted; for two of the kinds stretched to widths from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "fonts/FontEncodings.h"
#include "pdf/Memory.h"
#include "splash/SplashFont.h"
#include "splash/SplashFontFile.h"
#include "splash/SplashFontManager.h"
#include "splash/SplashVectorPath.h"

namespace {

class FuzzId : public SplashFontFileID {
public:
  bool matches(const SplashFontFileID *other) const override { return other == this; }
};

void drawAll(SplashFontManager *manager, SplashFontFile *file) {
  const double upright[4] = {12, 0, 0, 12};
  const double slanted[4] = {9, 2, -3, 10};
  for (const double *m : {upright, slanted}) {
    SplashFont *font = manager->fontFor(file, m);
    if (!font) {
      return;
    }
    for (int code = 0; code < 256; ++code) {
      SplashGlyphImage glyph;
      if (font->glyphFor(code, code & 3, (code >> 2) & 3, &glyph) && glyph.freeData) {
        memFree(glyph.data);
      }
      delete font->glyphOutline(code);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > (1u << 20)) {
    return 0;
  }
  for (int kind = 0; kind < 4; ++kind) {
    SplashFontManager manager(kind != 1, true);
    char *bytes = static_cast<char *>(memAlloc(static_cast<int>(size)));
    std::memcpy(bytes, data, size);
    const SplashFontSource source = SplashFontSource::memory(bytes, static_cast<int>(size));
    FuzzId *id = new FuzzId();
    SplashFontFile *file = nullptr;
    switch (kind) {
    case 0:
      file = manager.loadType1(id, source, winAnsiEncoding);
      break;
    case 1:
      file = manager.loadCompactType1(id, source, nullptr);
      break;
    case 2:
      file = manager.loadCidType0(id, source);
      break;
    default: {
      unsigned short *map =
          static_cast<unsigned short *>(memAllocArray(256, sizeof(unsigned short)));
      for (int c = 0; c < 256; ++c) {
        map[c] = static_cast<unsigned short>(c * 7 % 300);
      }
      file = manager.loadTrueType(id, source, map, 256);
      break;
    }
    }
    if (!file) {
      delete id;
      continue;
    }
    file->retain(); // kept while the manager's fonts come and go
    if (kind % 2 == 0) {
      // Glyphs stretched to widths taken from the input (0 to 4 ems; 0 keeps the glyph's own).
      std::vector<double> widths(256);
      for (size_t c = 0; c < widths.size(); ++c) {
        widths[c] = data[c % size] / 64.0;
      }
      file->setCodeWidths(widths);
    }
    drawAll(&manager, file);
    file->release();
  }
  return 0;
}
