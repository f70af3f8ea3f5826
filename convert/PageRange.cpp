/*
 * Turns typed page lists such as "1,3-5" into checked spans and canonical ranges. parseList does
 * the shared work for typed lists: it splits the text at commas and hyphens, converts the parts
 * with pageNumber and refuses spans that overlap. Its callers differ in what they take from it:
 * the error text, the highest page, or the spans sorted and written out page by page. No state is
 * kept between calls, so the functions can be used in any order.
 */
#include "convert/PageRange.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace {

using PageSpan = std::pair<int, int>;

// Empty parts are kept: "1,,3" gives "1", "" and "3", and an empty text gives one empty part. The
// result is therefore never empty, which lets parseList read bounds[0] without a test.
std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) {
      return parts;
    }
    start = end + 1;
  }
}

// A page number written with digits and no leading zero; 0 when it is not one (or too big).
int pageNumber(const std::string &text) {
  if (text.empty() || text[0] < '1' || text[0] > '9') {
    return 0;
  }
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return 0;
    }
    value = value * 10 + (c - '0');
    // Testing after each digit stops the loop long before a long long could overflow, however many
    // digits follow.
    if (value > INT_MAX) {
      return 0;
    }
  }
  return static_cast<int>(value);
}

// The spans of the list, or false with *error set.
// *highestNamed (when given) is raised to the highest page the list names, after a success.
bool parseList(const std::string &text, std::vector<PageSpan> *spans, std::string *error,
               int *highestNamed = nullptr) {
  std::string why;
  int extraHighest = 0;
  if (text.empty()) {
    why = "it is empty";
  }
  // An empty text skips the loop, because split would return one empty piece and its reason would
  // replace the one just set.
  for (const std::string &piece : why.empty() ? split(text, ',') : std::vector<std::string>()) {
    const std::vector<std::string> bounds = split(piece, '-');
    if (piece.empty()) {
      why = "an empty piece";
      break;
    }
    // Parts after the second must be pages too, but add none.
    int highest = 0;
    // The first part that is not a page turns highest to -1, and it stays there, so a later valid
    // part cannot hide the bad one: "3-x-9" goes 3, -1, -1.
    for (const std::string &bound : bounds) {
      const int value = pageNumber(bound);
      highest = value == 0 ? -1 : highest < 0 ? -1 : std::max(highest, value);
    }
    const int first = pageNumber(bounds[0]);
    const int last = bounds.size() > 1 ? pageNumber(bounds[1]) : first;
    if (highest <= 0) {
      why = "\"" + piece + "\" is not a page or a range";
      break;
    }
    // Parts past the second count here although they add no span: "1-2-9" gives the span 1 to 2
    // but a highest page of 9, which CheckInputSelectPages compares with total.
    extraHighest = std::max(extraHighest, highest);
    if (last < first) {
      why = "\"" + piece + "\" runs backwards";
      break;
    }
    spans->emplace_back(first, last);
  }
  if (why.empty()) {
    std::vector<PageSpan> sorted = *spans;
    std::sort(sorted.begin(), sorted.end());
    // Once sorted by first page, comparing neighbours is enough: "4,1-5" becomes (1,5), (4,4), and
    // 4 <= 5 reports page 4.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
      if (sorted[i].first <= sorted[i - 1].second) {
        why = "page " + std::to_string(sorted[i].first) + " is named twice";
        break;
      }
    }
  }
  // On failure spans may already hold the pieces accepted before the bad one, so callers use it
  // only after true.
  if (!why.empty()) {
    if (error) {
      *error = why;
    }
    return false;
  }
  if (highestNamed) {
    *highestNamed = std::max(*highestNamed, extraHighest);
  }
  return true;
}

} // namespace

bool checkPageListSyntax(const std::string &text, std::string *error) {
  std::vector<PageSpan> spans;
  return parseList(text, &spans, error);
}

int highestListedPage(const std::string &text) {
  std::vector<PageSpan> spans;
  int highest = 0;
  if (parseList(text, &spans, nullptr, &highest)) {
    for (const PageSpan &span : spans) {
      highest = std::max(highest, span.second);
    }
  }
  return highest;
}

bool CheckInputSelectPages(const std::string &text, int total, std::string *range) {
  std::vector<PageSpan> spans;
  int highest = 0;
  if (!parseList(text, &spans, nullptr, &highest) || highest > total) {
    return false;
  }
  for (const PageSpan &span : spans) {
    if (span.second > total) {
      return false;
    }
  }
  // Sorting whole spans puts the single pages in ascending order too, since parseList has refused
  // overlaps.
  std::sort(spans.begin(), spans.end());
  std::string canonical;
  for (const PageSpan &span : spans) {
    for (int page = span.first; page <= span.second; ++page) {
      canonical += std::to_string(page) + ",";
    }
  }
  *range = canonical;
  return true;
}

int highestRangePage(const std::string &range) {
  int highest = 0;
  // The closing comma of a canonical range yields a last empty piece; pageNumber makes it 0, which
  // the maximum ignores.
  for (const std::string &piece : split(range, ',')) {
    highest = std::max(highest, pageNumber(piece));
  }
  return highest;
}

std::string pageBeyondCause(int page, int pageCount) {
  return "page " + std::to_string(page) + " is beyond its " + std::to_string(pageCount) +
         (pageCount == 1 ? " page" : " pages");
}
