// The Word composer: lays each page of the content model out into column grids and emits the
// rich-text document (blank lines of exact height, indents, newspaper-column sections, frames
// for free texts, text boxes for tables, pictures and line shapes).
#ifndef QUENDRA_WRITERS_WORDCOMPOSER_H
#define QUENDRA_WRITERS_WORDCOMPOSER_H

#include "model/KvPdf.h"
#include "writers/RtfDocument.h"

#include <functional>
#include <string>

// Font table text: every font name in set order, each followed by ";".
std::string buildFontList(const KvPdf &model);
// Colour table text: one entry per model colour in set order, then pure blue.
std::string buildColorTable(const KvPdf &model);

// Takes the words painted invisibly (a scan's recognised text) out of the page's texts and table
// texts: readers show hidden text, so the Word document leaves them out. A line of only such
// words is deleted; a line with some keeps the box of its other words.
void dropInvisibleWords(KvPdfPage &page);

// Column analysis of one page: bands, column grids, free texts, the texts re-ordered grid by
// grid and column by column, column breaks, each grid's minX and the top of each grid.
void analyseColumnGrids(KvPdfPage &page);

// Analyses every page and fills the document from the model, page by page; pageAdded runs after
// each page is in the document. A page's analysis reads that page only, and the next pages need
// nothing of it but the box of its last placed text.
void composeWordDocument(KvPdf &model, RtfDocument &document,
                         const std::function<void(KvPdfPage &)> &pageAdded = nullptr);

// Frees what the Word document never reads of a page's texts, once the page's analysis is
// done: the text forms and link pieces of its lines and the UTF-8 text of its words.
void releaseUnwrittenText(KvPdfPage &page);

// Frees what the document took from a composed page: the words, text forms and link pieces of
// its texts (the text objects stay), its grids and its shapes.
void releaseComposedPage(KvPdfPage &page);

#endif
