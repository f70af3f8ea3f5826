// Link pieces of text lines: a page's URI link areas cut the text lines under them into linked
// and plain pieces where the glyphs they cover begin and end, and the page's texts are left in
// reading order without duplicates.
#ifndef QUENDRA_ANALYSIS_PAGELINKS_H
#define QUENDRA_ANALYSIS_PAGELINKS_H

class KvPdf;

// Replaces the texts of page `pageIndex` by copies ordered by truncated baseline and xMin (of
// texts equal in both only the first stays) and gives link pieces to the texts whose glyphs the
// page's URI links cover (LinkedText.h). Afterwards the pieces of every text with hasLinks hold
// its wide text in order; a word a link covers in part is parted where the link's characters
// begin and end (no space between the parts), and each word under a link has the number of that
// link in the page's links as its linkIndex. An index outside the model's pages changes nothing.
void attachUriLinks(KvPdf *model, int pageIndex);

#endif
