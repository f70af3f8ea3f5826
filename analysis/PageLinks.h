// Link pieces of text lines: a page's URI link areas cut the text lines under them into linked
// and plain pieces, and the page's texts are left in reading order without duplicates.
#ifndef QUENDRA_ANALYSIS_PAGELINKS_H
#define QUENDRA_ANALYSIS_PAGELINKS_H

class KvPdf;

// Replaces the texts of page `pageIndex` by copies ordered by truncated baseline and xMin (of
// texts equal in both only the first stays) and appends link pieces to the texts that the page's
// URI links cross. Afterwards the pieces of every text with hasLinks hold its wide text in order,
// and each word mostly inside a linked piece has the number of that piece's link in the page's
// links as its linkIndex. An index outside the model's pages changes nothing.
void attachUriLinks(KvPdf *model, int pageIndex);

#endif
