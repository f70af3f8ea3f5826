// The texts of a web page in the order they are written, and the pieces of those texts that the
// page's web links cover.
#ifndef QUENDRA_WRITERS_HTMLLINKS_H
#define QUENDRA_WRITERS_HTMLLINKS_H

#include <optional>
#include <vector>

#include "model/KvPdf.h"

// The page's texts ordered by truncated baseline, then xMin, but a section of columns of running
// text column after column (model/PageColumns.h); of texts equal in both keys only the first in
// the page's list is kept. Texts with a NaN key go last.
std::vector<const KvPdfText *> htmlTextOrder(const KvPdfPage &page);

// Pieces a text is written as; a text without them is written whole.
using HtmlLinkedContent = std::optional<std::vector<KvPdfLinkRun>>;

// The pieces of each text that the page's URI links with a web target (http, https, mailto,
// ftp) cover, by the glyphs under their rectangles (model/LinkedText.h); one entry per text,
// empty for a text no link covers. The pieces of a text join to its wide text; none is empty.
std::vector<HtmlLinkedContent> htmlLinkStep(const std::vector<const KvPdfText *> &texts,
                                            const std::vector<KvPdfLink> &links);

#endif
