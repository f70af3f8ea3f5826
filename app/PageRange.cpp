/*
 * Turns a typed page selection into a sorted, comma-terminated list. A character check runs first,
 * then the text is cut at commas and each piece at its hyphen, and every bound becomes a number.
 * The pages gather in a set, and the caller's string is written only after every piece has passed.
 */
#include "app/PageRange.h"

#include <set>
#include <vector>

namespace {

std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = text.find(separator, start);
    // Empty parts are kept, so "1," yields "1" and "", and the empty one is later refused as a
    // page number.
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) {
      return parts;
    }
    start = end + 1;
  }
}

// A page number of 1 to total written without a leading zero; 0 when it is not one.
int pageNumber(const std::string &text, int total) {
  if (text.empty() || text[0] < '1' || text[0] > '9') {
    return 0;
  }
  long long value = 0;
  for (char c : text) {
    // Relies on the caller having let through digits only. Stopping as soon as the value passes
    // total keeps a long digit string from overflowing.
    value = value * 10 + (c - '0');
    if (value > total) {
      return 0;
    }
  }
  return static_cast<int>(value);
}

} // namespace

bool CheckInputSelectPages(const std::string &text, int total, std::string *range) {
  if (text.empty() || text[0] == '-') {
    return false;
  }
  for (char c : text) {
    if (!(c >= '0' && c <= '9') && c != ',' && c != '-') {
      return false;
    }
  }
  std::set<int> pages;
  for (const std::string &piece : split(text, ',')) {
    const std::vector<std::string> bounds = split(piece, '-');
    std::vector<int> values;
    for (const std::string &bound : bounds) {
      const int value = pageNumber(bound, total);
      if (value == 0) {
        return false;
      }
      values.push_back(value);
    }
    const int first = values[0];
    const int last = values.size() > 1 ? values[1] : first;
    if (last < first) {
      return false;
    }
    for (int page = first; page <= last; ++page) {
      // A failed insert means the page was already named: "1-3,2" is refused at 2.
      if (!pages.insert(page).second) {
        return false;
      }
    }
  }
  std::string canonical;
  for (int page : pages) {
    canonical += std::to_string(page) + ",";
  }
  *range = canonical;
  return true;
}
