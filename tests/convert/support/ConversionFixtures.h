// Documents and readers for the conversion tests: a three-page text PDF, its encrypted copies
// made by qpdf, and the plain-text output decoded.
#ifndef QUENDRA_TESTS_CONVERT_SUPPORT_CONVERSIONFIXTURES_H
#define QUENDRA_TESTS_CONVERT_SUPPORT_CONVERSIONFIXTURES_H

#include <string>
#include <vector>

// The line each page of threePagePdf shows (Helvetica, one line per page).
extern const char *const kPageLines[3];

// A three-page PDF, one line of text per page.
std::string threePagePdf();

// Encrypts `source` into `target` with qpdf (RC4, 128-bit key). False, with *why, when qpdf is
// missing or fails.
bool encryptPdf(const std::string &source, const std::string &target, const std::string &user,
                const std::string &owner, std::string *why);

// The text of a plain-text file (big-endian UTF-16, byte-order marks dropped), as UTF-8.
std::string decodeUtf16Chunks(const std::string &bytes);

// The page lines of kPageLines found in the text, in the order they appear.
std::vector<std::string> pageLinesIn(const std::string &text);

#endif
