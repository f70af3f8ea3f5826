// Opens a document from arbitrary bytes (tried without a password and with one),
// fetches every object with the first bytes of every stream, and reads every page.
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/DecoderLimits.h"
#include "fonts/GlobalConfig.h"
#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/Outline.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfPage.h"
#include "pdf/PtrList.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

namespace {

// Bytes read from each stream: enough to run decryption and the decoders.
const int kStreamBytes = 4096;

// Image decoders work within their size limits and the budgets those give (a JBIG2 stream may
// make four bitmaps of the largest size, each decoded pixel by pixel): a few hundred bytes can
// ask for minutes of such work. As in the decoders' own targets, small limits keep each input
// quick, so that the time spent goes to the document layer.
constexpr int64_t kFuzzMaxPixels = int64_t(1) << 18;
constexpr int64_t kFuzzMaxSampleBytes = int64_t(16) << 20;

void exercise(const std::vector<char> &bytes, const char *password) {
  PdfObject none;
  none.initNull();
  // The document takes over the stream; the buffer stays ours.
  MemStream *stream =
      new MemStream(const_cast<char *>(bytes.data()), 0, (unsigned int)bytes.size(), &none);
  ByteString pw(password ? password : "");
  PdfDocument doc(stream, password ? &pw : nullptr, password ? &pw : nullptr);
  XrefTable *xref = doc.xref();
  for (int i = 0; xref && i < xref->size(); ++i) {
    const XrefEntry *e = xref->entry(i);
    if (e->offset == 0xffffffffu) continue;
    PdfObject obj;
    xref->loadObject(i, e->kind == kXrefInObjectStream ? 0 : e->generation, &obj);
    if (obj.isStream()) {
      Stream *str = obj.streamValue();
      str->rewind();
      for (int k = 0; k < kStreamBytes && str->readByte() >= 0; ++k) {
      }
      str->finish();
    }
  }
  if (!doc.ok()) return;
  DocCatalog *catalog = doc.catalog();
  for (int n = 1; n <= catalog->pageCount(); ++n) {
    PdfPage *page = catalog->page(n);
    PdfObject contents, annots;
    page->contentsResolved(&contents);
    page->annotationsResolved(&annots);
    (void)page->mediaBox();
    catalog->pageNumberOfRef(catalog->pageRef(n).number, catalog->pageRef(n).generation);
  }
  ByteString name("x");
  PdfObject dest;
  catalog->lookupNamedDest(&name, &dest);
  delete catalog->metadataText();
  if (doc.outline() && doc.outline()->items()) {
    PtrList *items = doc.outline()->items();
    for (int i = 0; i < items->count(); ++i)
      ((OutlineEntry *)items->itemAt(i))->readChildren();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static GlobalConfig *config = [] {
    GlobalConfig *c = new GlobalConfig(nullptr);
    c->assignErrQuiet(true);
    globalConfig = c;
    DecoderLimits::setMaxBitmapPixels(kFuzzMaxPixels);
    DecoderLimits::setMaxSampleBytes(kFuzzMaxSampleBytes);
    return c;
  }();
  (void)config;
  std::vector<char> bytes(reinterpret_cast<const char *>(data),
                          reinterpret_cast<const char *>(data) + size);
  exercise(bytes, nullptr);
  exercise(bytes, "user");
  return 0;
}
