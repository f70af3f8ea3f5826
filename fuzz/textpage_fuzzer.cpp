// Text layout page: the input drives the character intake (text matrices of every rotation,
// font sizes, spacing, character origins and advances that are tiny, huge, negative or not
// finite, several Unicode values per glyph, combining marks, spaces, stream byte counts), then
// the page is laid out, written in its output mode with the model filled, and queried (search,
// text in a rectangle, character range boxes). The model texts must hold the same characters in
// both forms.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Utf8Codec.h"
#include "fonts/GlobalConfig.h"
#include "gfx/GfxGraphicsState.h"
#include "model/KvPdf.h"
#include "pdf/ByteString.h"
#include "text/LayoutPage.h"

#include "fuzz/FuzzReader.h"
#include "fuzz/FuzzScratch.h"

namespace {

// Usually a small number, sometimes NaN, an infinity or a huge value.
double number(FuzzReader &in) {
  return in.number(16.0, -1e300);
}

constexpr int kMaxSteps = 4000;

void ignore(void *, const char *, int) {}

Unicode character(FuzzReader &in) {
  unsigned b = in.byte();
  if (b >= 0xF0) {
    return 0x5D0 + (b & 0xF); // Hebrew letters: right-to-left runs
  }
  if (b >= 0xE8) {
    return 0x4E00 + b;
  }
  if (b >= 0xE0) {
    return 0x5B0 + (b & 7); // Hebrew points: combining marks
  }
  return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  globalConfig = fuzzScratchConfig("textEncoding UTF-8");
  FuzzReader in(data, size);
  const unsigned mode = in.byte();
  const bool rawOrder = (mode & 1) != 0;
  const bool physical = (mode & 2) != 0;
  globalConfig->assignTextEol((mode & 4) ? "dos" : "unix");
  globalConfig->assignTextKeepTinyChars((mode & 8) != 0);

  PageRect box{0, 0, 612, 792};
  GfxGraphicsState state(72, 72, &box, static_cast<int>((mode >> 4) & 3) * 90, true);
  KvPdf model;
  KvPdfPage *modelPage = new KvPdfPage();
  modelPage->owner = &model;
  model.pages.push_back(modelPage);
  LayoutPage page(rawOrder);
  page.beginPage(&state);
  page.modelPage = modelPage;

  static const double kMatrices[][4] = {{1, 0, 0, 1},  {0, 1, -1, 0}, {-1, 0, 0, -1},
                                        {0, -1, 1, 0}, {1, 0.3, 0, 1}, {0, 0, 0, 0}};
  for (int step = 0; step < kMaxSteps && in.more(); ++step) {
    unsigned op = in.byte();
    if (op < 16) {
      const double *m = kMatrices[op % 6];
      for (int i = 0; i < 4; ++i) {
        state.textMatrix[i] = m[i];
      }
      state.fontSize = number(in);
      state.charSpacing = (op & 8) ? number(in) : 0;
      state.horizontalScaling = 1;
      page.selectFont(state);
      continue;
    }
    double x = in.byte() * 2.5;
    double y = in.byte() * 3.2;
    double dx = number(in);
    double dy = (op & 1) ? number(in) : 0;
    if (op >= 248) {
      x = number(in);
      y = number(in);
    }
    int count = static_cast<int>(op % 3);
    Unicode u[3] = {character(in), character(in), character(in)};
    if (op % 7 == 0) {
      u[0] = 32;
      count = 1;
    }
    page.takeChar(state, x, y, dx, dy, op % 7 == 0 ? 32 : u[0], static_cast<int>(op % 4),
                  u, count);
  }
  page.endPage();
  page.buildLayout();
  page.writeText(nullptr, ignore, physical);
  for (const KvPdfText *t : modelPage->texts) {
    if (wideToUtf8(t->wideText) != t->text) {
      abort();
    }
  }

  // Queries with what is left of the input.
  std::vector<Unicode> needle;
  for (int i = 0; i < 4; ++i) {
    needle.push_back(character(in));
  }
  double b[4] = {number(in), number(in), number(in), number(in)};
  for (int i = 0; i < 6; ++i) {
    const unsigned flags = in.byte();
    page.searchText(needle.data(), 1 + static_cast<int>(flags % 4), flags & 1, flags & 2,
                    flags & 4, flags & 8, flags & 16, flags & 32, &b[0], &b[1], &b[2], &b[3]);
  }
  ByteString *text = page.textInRect(number(in), number(in), number(in) + 300,
                                     number(in) + 400);
  delete text;
  page.charRangeBox(in.i16(), in.i16(), &b[0], &b[1], &b[2], &b[3]);
  return 0;
}
