/*
 * Judges a link target by the text before its first colon alone, and escapes URIs byte by byte.
 */
#include "writers/WebLink.h"

#include <algorithm>

namespace {

bool needsPercent(unsigned char c) {
  // '%' passes unchanged, so a URI already holding %20 is not encoded twice.
  return c < 0x21 || c > 0x7E || c == '"' || c == '\\' || c == '{' || c == '}';
}

} // namespace

bool isHyperlinkTarget(const std::string &uri) {
  size_t colon = uri.find(':');
  if (colon == std::string::npos) {
    return false;
  }
  std::string scheme = uri.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "ftp";
}

std::string percentEncodeUrl(const std::string &uri) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(uri.size());
  for (char ch : uri) {
    // Where char is signed, 0xE9 would be negative and index kHex below its start; unsigned, it
    // gives %E9.
    unsigned char c = static_cast<unsigned char>(ch);
    if (needsPercent(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}
