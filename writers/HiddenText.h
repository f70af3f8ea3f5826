// Words a page does not show (invisible text, or text painted over): the site and the deck keep
// them where they are, unpainted, so that find and copy still reach them.
#ifndef QUENDRA_WRITERS_HIDDENTEXT_H
#define QUENDRA_WRITERS_HIDDENTEXT_H

#include <vector>

#include "model/KvPdf.h"

// Whether some, or all, of the text's words are hidden (false for a text without words).
bool hasHiddenWords(const KvPdfText &text);
bool allWordsHidden(const KvPdfText &text);

// One piece of a text's content that is either wholly shown or wholly hidden.
struct ShownPiece {
  KvPdfLinkRun run;
  bool hidden = false;
};

// The pieces (plain or linked, joining to the text's wide text) cut where hidden words begin
// and end. The characters of a hidden word are hidden, and so are those between two hidden
// words; with every word hidden the whole text is. A word not found in the text in its order
// leaves its characters shown.
std::vector<ShownPiece> shownPieces(const KvPdfText &text, const std::vector<KvPdfLinkRun> &runs);

#endif
