// The texts of a web page in the order they are written, and the link step that cuts the texts
// under a page's web links into linked and plain pieces.
#ifndef QUENDRA_WRITERS_HTMLLINKS_H
#define QUENDRA_WRITERS_HTMLLINKS_H

#include <optional>
#include <vector>

#include "model/KvPdf.h"

// The page's texts ordered by truncated baseline, then xMin; of texts equal in both only the
// first in the page's list is kept. Texts with a NaN key go last.
std::vector<const KvPdfText *> htmlTextOrder(const KvPdfPage &page);

// Pieces a text is written as; a text without them is written whole.
using HtmlLinkedContent = std::optional<std::vector<KvPdfLinkRun>>;

// Runs the page's URI links with a web target (http, https, mailto, ftp), in list order, over
// the ordered texts. Gives one entry per text; the pieces of a text always join to its wide
// text, and no piece is empty.
std::vector<HtmlLinkedContent> htmlLinkStep(const std::vector<const KvPdfText *> &texts,
                                            const std::vector<KvPdfLink> &links);

#endif
