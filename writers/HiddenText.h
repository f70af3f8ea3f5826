// How the site and the deck paint a line's words: each in its own colour, weight and slant, and
// words the page does not show (invisible text, or text painted over) kept where they are,
// unpainted, so that find and copy still reach them.
#ifndef QUENDRA_WRITERS_HIDDENTEXT_H
#define QUENDRA_WRITERS_HIDDENTEXT_H

#include <cstddef>
#include <vector>

#include "model/KvPdf.h"

// Whether some, or all, of the text's words are hidden (false for a text without words).
bool hasHiddenWords(const KvPdfText &text);
bool allWordsHidden(const KvPdfText &text);
// Whether a word of the text has a colour other than the text's.
bool hasWordColours(const KvPdfText &text);
// Whether a word of the text is bold or italic where the text is not, or the other way round.
bool hasWordStyles(const KvPdfText &text);

// One piece of a text's content that is wholly shown or wholly hidden, in one colour and style.
struct ShownPiece {
  KvPdfLinkRun run;
  bool hidden = false;
  int color = 0;    // 0x00BBGGRR
  bool bold = false, italic = false;
  size_t from = 0; // the position in the runs of the run it was cut from
};

// The pieces (plain or linked, joining to the text's wide text) cut where hidden words begin
// and end and where the colour, the weight or the slant changes. The characters of a hidden word
// are hidden, and so are those between two hidden words; with every word hidden the whole text
// is. A word's characters are in its colour and style, the characters after it up to the next
// word too, and those before the first word in that word's. A word not found in the text in its
// order leaves its characters shown; they count as characters between the words found.
std::vector<ShownPiece> shownPieces(const KvPdfText &text, const std::vector<KvPdfLinkRun> &runs);

#endif
