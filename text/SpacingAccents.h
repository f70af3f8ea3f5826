// Spacing accents drawn over or under a letter. Some producers set an accented letter as two
// glyphs: the accent (a character of its own, such as U+00B4 ACUTE ACCENT) and the letter, one
// drawn over the other (TeX's \accent in fonts without accented letters paints the accent, moves
// back and paints the letter; others paint the letter first). Read as written they make
// "caf´e"; the letter with the accent is what the page shows.
#ifndef QUENDRA_TEXT_SPACINGACCENTS_H
#define QUENDRA_TEXT_SPACINGACCENTS_H

#include "fonts/CodeToUnicodeMap.h"

// The combining mark of the spacing accent u (U+0301 for U+00B4), 0 when u is none.
Unicode combiningAccent(Unicode u);

// The letter `letter` with the spacing accent `accent` over or under it: the precomposed
// character where Unicode has one (a dotless i or j under an accent above takes its dot-less
// place: "ı" and "¨" make "ï"), else the letter followed by the accent's combining mark.
// Writes one or two characters to `out` and returns their count; 0 when `accent` is no spacing
// accent or `letter` no letter.
int composeAccent(Unicode letter, Unicode accent, Unicode out[2]);

#endif
