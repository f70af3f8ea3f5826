// The text pass on documents from arbitrary bytes: the first pages are rendered at 72 dpi with
// links onto the text-extraction device, alternately in physical layout, raw order and reading
// order, its UTF-16 text written to the null device; then the last page is queried.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "model/TargetFormat.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "text/TextOutputDev.h"

#include "fuzz/FuzzScratch.h"

namespace {

const int kMaxPages = 4;

FILE *nullFile() {
  static FILE *f = std::fopen("/dev/null", "wb");
  return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  globalConfig = fuzzScratchConfig("textEncoding UTF-8");
  globalConfig->targetFormat = kTargetText;
  if (size > (1u << 23) || !nullFile()) {
    return 0;
  }
  std::vector<char> bytes(data, data + size);
  PdfObject none;
  none.initNull();
  MemStream *stream =
      new MemStream(bytes.data(), 0, static_cast<unsigned int>(bytes.size()), &none);
  PdfDocument doc(stream, nullptr, nullptr);
  if (!doc.ok()) {
    return 0;
  }
  const int mode = size > 0 ? data[size - 1] % 3 : 0;
  Utf16TextFile sink;
  sink.file = nullFile();
  TextOutputDev dev(outputUtf16Text, &sink, mode != 2, mode == 1);
  dev.beginDocument(doc.xref());
  const int pages = doc.pageCount() < kMaxPages ? doc.pageCount() : kMaxPages;
  for (int n = 1; n <= pages; ++n) {
    doc.renderPage(&dev, n, 72, 72, 0, false, true, true);
  }
  const Unicode needle[] = {'e', 'n'};
  double b[4] = {0, 0, 0, 0};
  dev.searchText(needle, 2, true, true, false, false, false, false, &b[0], &b[1], &b[2], &b[3]);
  dev.searchText(needle, 2, false, true, true, false, true, true, &b[0], &b[1], &b[2], &b[3]);
  std::unique_ptr<ByteString> text(dev.textInRect(0, 0, 612, 792));
  dev.charRangeBox(0, 64, &b[0], &b[1], &b[2], &b[3]);
  std::unique_ptr<LayoutWordList> words(dev.collectWords());
  return 0;
}
