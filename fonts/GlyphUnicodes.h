// Unicode values of the glyphs of an embedded font program, for CID fonts whose document gives
// none: the glyph names of a name-keyed compact font, the Unicode cmap or the "post" names of a
// TrueType program.
#ifndef QUENDRA_FONTS_GLYPHUNICODES_H
#define QUENDRA_FONTS_GLYPHUNICODES_H

#include <vector>

#include "fonts/CodeToUnicodeMap.h"

class FoFiTrueType;
class FoFiType1C;

// The character a glyph name stands for: the glyph-name table, else a "uniXXXX" or "uXXXX" to
// "uXXXXXX" name (a suffix after a period is ignored); 0 for none.
Unicode unicodeOfGlyphName(const char *name);

// The characters a glyph name stands for by the naming rules fonts follow: the name up to its
// first period, split at underscores into components, each mapped through the glyph-name table,
// else as "uni" and one or more groups of four hexadecimal digits, else as "u" and four to six
// hexadecimal digits; a component that maps to nothing adds nothing ("f_f_i" gives "ffi",
// "one.os" "1", "uni0066_uni0069" "fi"). Writes at most `capacity` values and returns their
// count, 0 when nothing maps.
int unicodesOfGlyphNameParts(const char *name, Unicode *out, int capacity);

// One value per glyph index (0 where there is none): the lowest code of the program's (3, 1)
// or Unicode-platform cmap that maps to the glyph, one outside the private-use area first;
// else the character of the glyph's "post" name.
std::vector<Unicode> trueTypeGlyphUnicodes(const FoFiTrueType &file);

// One value per glyph index of a name-keyed compact font, from its charset's glyph names;
// empty for a CID-keyed font.
std::vector<Unicode> compactGlyphUnicodes(const FoFiType1C &file);

#endif
