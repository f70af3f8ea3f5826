// Fixed name tables of the font-program readers (generated into FoFiStandardData.cpp).
#pragma once

// Number of standard strings of a compact font; SIDs from here on index the String INDEX.
constexpr int kCffStandardStringCount = 391;
constexpr int kCffIsoAdobeCharsetSize = 229;
constexpr int kCffExpertCharsetSize = 166;
constexpr int kCffExpertSubsetCharsetSize = 87;
constexpr int kMacStandardGlyphCount = 258;

// SID 0 ".notdef" to SID 390 "Semibold".
extern const char *const cffStandardStrings[kCffStandardStringCount];

// The predefined charsets, as SIDs, glyph 0 first.
extern const unsigned short cffIsoAdobeCharset[kCffIsoAdobeCharsetSize];
extern const unsigned short cffExpertCharset[kCffExpertCharsetSize];
extern const unsigned short cffExpertSubsetCharset[kCffExpertSubsetCharsetSize];

// The standard Macintosh glyph order of the TrueType "post" table (indexes 0 to 257).
extern const char *const macStandardGlyphNames[kMacStandardGlyphCount];
