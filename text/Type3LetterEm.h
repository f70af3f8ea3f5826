// The em that a Type 3 font's glyph procedures draw its letters to, from the boxes they declare.
#ifndef QUENDRA_TEXT_TYPE3LETTEREM_H
#define QUENDRA_TEXT_TYPE3LETTEREM_H

class GfxFont;

// The em of the text a Type 3 font draws, in text-space units along the font matrix's x axis:
// the upper quartile of the heights of the boxes that its letters' and digits' glyph
// procedures declare with d1, over the part of an em that tall letters cover. 0 for other fonts and where no such glyph
// declares a box of some height.
double type3LetterEm(const GfxFont *font);

// Whether the glyph procedure of `code` in a Type 3 font declares with d1 a box of some area, in
// which it draws (the glyphs of TeX's bitmap fonts); false for other fonts and glyphs.
bool type3GlyphDeclaresInk(const GfxFont *font, unsigned int code);

#endif
