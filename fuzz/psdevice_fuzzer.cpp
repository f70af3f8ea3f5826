// The PostScript device on documents from arbitrary bytes: the first pages are written at the
// level and in the mode the last byte picks (document, EPS or form), the output discarded.
#include <cstdint>
#include <vector>

#include "devices/PSOutputDev.h"
#include "fonts/GlobalConfig.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

#include "fuzz/FuzzScratch.h"

namespace {

const int kMaxPages = 3;

void discard(void *, const char *, int) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  globalConfig = fuzzScratchConfig("");
  if (size > (1u << 23)) {
    return 0;
  }
  const int pick = size > 0 ? data[size - 1] : 0;
  globalConfig->assignPsLevel(pick % 6);
  std::vector<char> bytes(data, data + size);
  PdfObject none;
  none.initNull();
  MemStream *stream =
      new MemStream(bytes.data(), 0, static_cast<unsigned int>(bytes.size()), &none);
  PdfDocument doc(stream, nullptr, nullptr);
  if (!doc.ok() || doc.pageCount() < 1) {
    return 0;
  }
  const auto mode = static_cast<PsOutputMode>((pick / 6) % 3);
  const int last = doc.pageCount() < kMaxPages ? doc.pageCount() : kMaxPages;
  PSOutputDev dev(discard, nullptr, doc.xref(), doc.catalog(), 1, last, mode);
  const int end = mode == kPsModeDocument ? last : 1;
  for (int n = 1; n <= end; ++n) {
    doc.renderPage(&dev, n, 72, 72, 0, mode != kPsModeEps, mode == kPsModeEps, false);
  }
  return 0;
}
