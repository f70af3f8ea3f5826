// The web pages' link step: random texts (some empty, without width or with NaN and huge
// coordinates) and links (overlapping, backwards, of other kinds and schemes). The pieces of
// every text must join to its wide text, with no empty piece and a URL on linked pieces only.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "writers/HtmlLinks.h"

#include "fuzz/FuzzBytes.h"

namespace {

constexpr int kMaxTexts = 48;
constexpr int kMaxLinks = 48;
constexpr unsigned kMaxChars = 40;

const char *const kUris[] = {"https://example.org/", "mailto:a@b.c", "javascript:x()", "FTP://f/"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes in(data, size);
  KvPdfPage page;
  int textCount = static_cast<int>(in.byte() % kMaxTexts);
  int linkCount = static_cast<int>(in.byte() % kMaxLinks);
  for (int i = 0; i < textCount && in.more(); ++i) {
    KvPdfText *t = new KvPdfText;
    unsigned length = in.byte() % kMaxChars;
    for (unsigned c = 0; c < length; ++c) {
      t->wideText.push_back(static_cast<wchar_t>('A' + c % 26));
    }
    t->xMin = in.coordinateNear(100);
    t->xMax = in.byte() < 32 ? t->xMin : in.coordinateNear(180);
    t->baseline = in.coordinateNear(300);
    page.texts.push_back(t);
  }
  for (int i = 0; i < linkCount && in.more(); ++i) {
    KvPdfLink link;
    link.x0 = in.coordinateNear(100);
    link.x1 = in.coordinateNear(160);
    link.top = in.coordinateNear(290);
    link.bottom = in.coordinateNear(310);
    unsigned kind = in.byte();
    link.actionKind = kind < 220 ? 3 : 0;
    link.uri = kUris[kind % 4];
    page.links.push_back(link);
  }

  std::vector<const KvPdfText *> order = htmlTextOrder(page);
  std::vector<HtmlLinkedContent> content = htmlLinkStep(order, page.links);
  if (content.size() != order.size()) {
    abort();
  }
  for (size_t i = 0; i < order.size(); ++i) {
    if (!content[i]) {
      continue;
    }
    std::wstring joined;
    for (const KvPdfLinkRun &run : *content[i]) {
      if (run.text.empty() || run.isLink == run.url.empty()) {
        abort(); // an empty piece, or a URL on the wrong kind of piece
      }
      if (run.isLink && run.url == "javascript:x()") {
        abort(); // only web links take part
      }
      joined += run.text;
    }
    if (joined != order[i]->wideText) {
      abort(); // text lost or repeated
    }
  }
  return 0;
}
