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

// One page per media box (the text of its array), each drawing `content` (none when empty).
std::string mediaBoxPagesPdf(const std::vector<std::string> &mediaBoxes,
                             const std::string &content = "");

// Four pages that each paint a red 50-point square at 0 0, with the media boxes [0 0 0 0],
// [0 0 300 200], [400 500 100 100] and [0 0 612 0].
std::string mediaBoxesPdf();

// A 300 x 200 point page with two lines of three capitals 40 points high (baselines 80 and 160
// points from the top) in fonts that are neither embedded nor configured: "ABA" in the Type 0
// font "Arial,Bold" (Identity-H, CIDs 36 and 37, Unicode values from its ToUnicode CMap) and
// in the TrueType font "MyriadPro-Bold" (WinAnsi).
std::string fontsWithoutProgramPdf();

// Encrypts `source` into `target` with qpdf (RC4, 128-bit key). False, with *why, when qpdf is
// missing or fails.
bool encryptPdf(const std::string &source, const std::string &target, const std::string &user,
                const std::string &owner, std::string *why);

// The text of a plain-text file (big-endian UTF-16, byte-order marks dropped), as UTF-8.
std::string decodeUtf16Chunks(const std::string &bytes);

// The page lines of kPageLines found in the text, in the order they appear.
std::vector<std::string> pageLinesIn(const std::string &text);

#endif
