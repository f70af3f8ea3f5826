// The Word composer: lays each page of the content model out into column grids and emits the
// rich-text document (blank lines of exact height, indents, newspaper-column sections, frames
// for free texts, text boxes for tables, pictures and line shapes).
#ifndef QUENDRA_WRITERS_WORDCOMPOSER_H
#define QUENDRA_WRITERS_WORDCOMPOSER_H

#include "model/KvPdf.h"
#include "writers/RtfDocument.h"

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

// Analyses every page and fills the document from the model. With releaseComposed, each page's
// texts are emptied (words, text forms, link pieces) and its grids and shapes freed once the
// page is in the document; the text objects themselves stay.
void composeWordDocument(KvPdf &model, RtfDocument &document, bool releaseComposed = false);

// Frees what the Word document never reads of a page's texts, once the page's analysis is
// done: the text forms and link pieces of its lines and the UTF-8 text of its words.
void releaseUnwrittenText(KvPdfPage &page);

// Frees what the document took from the page (see composeWordDocument).
void releaseComposedPage(KvPdfPage &page);

#endif
