// Page lists as a user types them: a valid list gives the pages of 1 to the page count in
// ascending order, each followed by ",", and every page the text names as a single number. The
// form check without a count agrees: a list of valid form fits exactly the counts from its
// highest page on.
#include "convert/PageRange.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 4096) {
    return 0;
  }
  // The first byte is the page count.
  const int total = data[0];
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  std::string range, error;
  const bool wellFormed = checkPageListSyntax(text, &error);
  const int highest = highestListedPage(text);
  if (wellFormed != error.empty() || wellFormed != (highest > 0)) {
    std::abort();
  }
  const bool fits = CheckInputSelectPages(text, total, &range);
  if (fits != (wellFormed && highest <= total)) {
    std::abort();
  }
  if (!fits) {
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
  // Pieces without "-" are pages of the result.
  for (size_t at = 0; at <= text.size();) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) {
      comma = text.size();
    }
    const std::string piece = text.substr(at, comma - at);
    if (piece.find('-') == std::string::npos && !pages.count(std::atoi(piece.c_str()))) {
      std::abort();
    }
    at = comma + 1;
  }
  return 0;
}
