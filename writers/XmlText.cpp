/*
 * Filters wide text by code value, converts the result to UTF-8 and escapes markup last, so the
 * escaper sees only characters that passed the filter.
 */
#include "writers/XmlText.h"

#include "base/Utf8Codec.h"

bool isXmlChar(char32_t c) {
  if (c < 0x20) {
    return c == 0x09 || c == 0x0A || c == 0x0D;
  }
  if (c <= 0xD7FF) {
    return true;
  }
  // Only 0xD800 to 0xDFFF, the surrogates, get this far and fail.
  if (c < 0xE000) {
    return false;
  }
  if (c <= 0xFFFD) {
    return true;
  }
  return c >= 0x10000 && c <= 0x10FFFF;
}

std::wstring xmlLegalText(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (isXmlChar(static_cast<char32_t>(c))) {
      out += c;
    }
  }
  return out;
}

std::string xmlLegalUtf8(std::wstring_view text) {
  return wideToUtf8(xmlLegalText(text));
}

// Existing content of out is kept. Bytes of multi-byte UTF-8 sequences are all 0x80 or above, so
// they match no case. Escaping twice corrupts text: "&amp;" would become "&amp;amp;".
void appendXmlEscaped(std::string &out, std::string_view utf8, bool attribute) {
  for (char c : utf8) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += attribute ? "&quot;" : "\"";
      break;
    case '\'':
      out += attribute ? "&apos;" : "'";
      break;
    default:
      out += c;
    }
  }
}

std::string xmlText(std::wstring_view text) {
  std::string out;
  appendXmlEscaped(out, xmlLegalUtf8(text), false);
  return out;
}

std::string xmlAttribute(std::wstring_view text) {
  std::string out;
  appendXmlEscaped(out, xmlLegalUtf8(text), true);
  return out;
}

// Goes through wide text because the filter works on wchar_t; the wide argument selects the other
// overload, so this does not recurse.
std::string xmlAttribute(std::string_view utf8) {
  return xmlAttribute(utf8ToWide(utf8));
}
