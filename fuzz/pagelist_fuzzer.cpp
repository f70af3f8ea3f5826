// Page lists as a user types them: a valid list gives ascending pages of 1 to the page count,
// each followed by ",", and the driver's range test selects exactly those pages.
#include "KvPdf/ExportWord.h"
#include "app/PageRange.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 4096) {
    return 0;
  }
  // The first byte is the page count.
  const int total = data[0];
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  std::string range;
  if (!CheckInputSelectPages(text, total, &range)) {
    return 0;
  }
  if (range.empty() || range.back() != ',') {
    std::abort();
  }
  std::set<int> pages;
  int last = 0;
  for (size_t at = 0; at < range.size();) {
    const size_t comma = range.find(',', at);
    const int page = std::atoi(range.substr(at, comma - at).c_str());
    if (page <= last || page > total) {
      std::abort();
    }
    pages.insert(page);
    last = page;
    at = comma + 1;
  }
  EXP_WORD_PARAM param;
  std::memset(&param, 0, sizeof param);
  param.pageRange = range.c_str();
  Quendra_AppDelegate delegate;
  for (int page = 0; page <= total + 1; ++page) {
    if (delegate.isInRange(&param, page) != (pages.count(page) == 1)) {
      std::abort();
    }
  }
  return 0;
}
