// A page as office programs write text in a font they do not embed: a Type 0 font over Arial
// (CIDFontType2, Adobe-Identity, no program, "/DW 478.5" and a "/W" array by CID) whose
// encoding is a CMap stream mapping two-byte codes that are Unicode values to the CIDs of
// Arial's glyph order, written with bfchar or bfrange entries, and whose ToUnicode is the name
// Identity-H.
#ifndef QUENDRA_TESTS_FONTS_UNICODECODEDARIAL_H
#define QUENDRA_TESTS_FONTS_UNICODECODEDARIAL_H

#include <string>

#include "pdf/support/PdfTestFiles.h"

namespace unicodecoded {

// How the encoding CMap gives the CIDs: bfchar blocks of at most 40 entries, or one bfrange.
enum class CMapForm { kBfChar, kBfRange };

// Arial's glyph of a printable ASCII character: its CID (glyph number, the character's code
// less 29) and the width the font's "/W" gives it, in thousandths of an em.
struct Glyph {
  unsigned int cid;
  int width;
};
Glyph arialGlyph(char c);

// The width "/W" gives CID 0, the glyph of every code the encoding does not map.
constexpr int kNotdefWidth = 750;

// The page: 300 x 100 points, one line at (20, 40) in 24-point type. Shown at the widths of its
// glyphs "Checkliste Service" ends at about x = 217; at CID 0's width it would end past the
// right edge.
constexpr double kPageWidth = 300, kPageHeight = 100;
constexpr double kLineX = 20, kBaseline = 40, kFontSize = 24;
const char *const kText = "Checkliste Service";

// The font's objects: 10 the Type 0 font, 11 its descendant, 12 the descriptor, 13 the CMap.
PdfObjects fontObjects(CMapForm form);
// The two-byte codes of an ASCII text as a hexadecimal string operand ("<0043...>").
std::string hexCodes(const std::string &text);
// The whole document: page 1 shows `text` with that font (resource name F1).
std::string pagePdf(CMapForm form, const std::string &text = kText);

} // namespace unicodecoded

#endif
