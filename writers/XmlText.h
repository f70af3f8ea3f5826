// Text for XML parts: characters XML 1.0 cannot hold are dropped, markup characters escaped.
//
// Every writer of XML parts takes its text through these functions, so one U+0001 in a PDF's
// text never makes a reader refuse the whole document.
#ifndef QUENDRA_WRITERS_XMLTEXT_H
#define QUENDRA_WRITERS_XMLTEXT_H

#include <string>
#include <string_view>

// True for the characters of XML 1.0's Char production: tab, line feed, carriage return,
// U+0020 to U+D7FF, U+E000 to U+FFFD and U+10000 to U+10FFFF.
bool isXmlChar(char32_t c);

// The text without the characters XML cannot hold (controls, surrogates, U+FFFE, U+FFFF and
// anything above U+10FFFF).
std::wstring xmlLegalText(std::wstring_view text);

// UTF-8 of the text's XML-legal characters.
std::string xmlLegalUtf8(std::wstring_view text);

// Appends UTF-8 text with &, <, > escaped; in an attribute value " and ' as well.
void appendXmlEscaped(std::string &out, std::string_view utf8, bool attribute);

// The XML-legal characters of the text as escaped UTF-8 (element content or attribute value).
std::string xmlText(std::wstring_view text);
std::string xmlAttribute(std::wstring_view text);
std::string xmlAttribute(std::string_view utf8);

#endif
