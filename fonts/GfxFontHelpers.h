// Small readers shared by the font classes.
#ifndef QUENDRA_FONTS_GFXFONTHELPERS_H
#define QUENDRA_FONTS_GFXFONTHELPERS_H

class PdfDict;
class PdfObject;

// Reads a stream object from its start to its end into a new buffer (free with memFree; null
// when the stream is empty). False, with nothing returned, when it holds more than `maxBytes`.
bool readFontStream(const PdfObject &stream, int maxBytes, char **data, int *length);

// Reads up to `count` leading elements of an array object into `out`, each number times
// `scale`; elements that are not numbers leave their slot alone.
void readNumberArray(const PdfObject &array, double *out, int count, double scale);

// Reads the "Widths" of a simple font's codes "FirstChar" (else 0) to "LastChar" (else 255),
// each number times `scale`, into widths[256]; codes the array does not give keep their value.
// False, with nothing read, without a "Widths" array. *sameWidths tells whether every width
// read equals the first code's.
bool readCodeWidths(PdfDict *fontDict, double scale, double *widths, bool *sameWidths);

#endif
