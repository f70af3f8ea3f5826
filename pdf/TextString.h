// PDF text strings (marked-content replacement text and the like): UTF-16BE opened by its
// byte-order mark FE FF, UTF-8 opened by its mark EF BB BF (PDF 2.0), or PDFDocEncoding.
#ifndef QUENDRA_PDF_TEXTSTRING_H
#define QUENDRA_PDF_TEXTSTRING_H

#include <vector>

class ByteString;

// Appends the characters of the text string to `out`, without its byte-order mark. UTF-16
// surrogates are joined into one character; a surrogate without its partner, a trailing odd
// byte, an invalid UTF-8 sequence and a byte PDFDocEncoding leaves undefined give U+FFFD. A
// language escape of UTF-16 text (U+001B, the language code, U+001B) is left out.
void decodeTextString(const ByteString &s, std::vector<unsigned int> *out);

#endif
