// The request helpers of ExportWord.h, apart from the driver so that the list conversion can
// fill requests without it.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/Utf8Codec.h"
#include "convert/ExportWord.h"

bool setRequestPath(wchar_t (&field)[kRequestPathChars], const char *utf8Path) {
  // Emptied before anything can fail, so a false return leaves an empty path and not the previous
  // one.
  field[0] = L'\0';
  if (!utf8Path) {
    return false;
  }
  const std::size_t length = std::strlen(utf8Path);
  std::size_t consumed = 0;
  std::wstring wide = utf8ToWide(std::string_view(utf8Path, length), &consumed);
  // The path must have been consumed to its last byte, and its length must stay below the capacity
  // because the terminator needs a place too.
  if (consumed != length || wide.size() >= kRequestPathChars) {
    return false;
  }
  std::copy(wide.begin(), wide.end(), field);
  field[wide.size()] = L'\0';
  return true;
}

void setRequestPassword(char (&field)[kRequestPasswordBytes], const char *password) {
  // strncpy adds no terminator when the password reaches the limit; the zero left in the last byte
  // ends it. A null password leaves the field empty.
  std::memset(field, 0, sizeof field);
  if (password) {
    std::strncpy(field, password, kRequestPasswordBytes - 1);
  }
}

std::optional<std::string> requestPath(const wchar_t (&field)[kRequestPathChars]) {
  std::size_t length = 0;
  // The bound comes first in the test, so a field without a terminator stops at the capacity and
  // gives nullopt.
  while (length < kRequestPathChars && field[length] != L'\0') {
    ++length;
  }
  if (length == kRequestPathChars) {
    return std::nullopt;
  }
  std::size_t converted = 0;
  std::string path = wideToUtf8(std::wstring_view(field, length), &converted);
  if (converted != length) {
    return std::nullopt;
  }
  return path;
}
