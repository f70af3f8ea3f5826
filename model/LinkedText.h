// The characters of a page's text lines that its link areas cover, found by where each glyph
// stands on the page: a link takes the characters whose glyph box has its middle inside the
// link's rectangle, whatever the widths of the other characters of the line.
#ifndef QUENDRA_MODEL_LINKEDTEXT_H
#define QUENDRA_MODEL_LINKEDTEXT_H

#include <cstddef>
#include <functional>
#include <vector>

#include "model/KvPdf.h"

// Characters [from, to) of a text's wide text under the link `linkIndex` of the page's links.
struct KvPdfLinkedRange {
  size_t from = 0, to = 0;
  int linkIndex = -1;
};

// Where each word's wide text starts in the text's wide text, words in order; empty when a word
// is not found there after the one before it.
std::vector<size_t> wordPositions(const KvPdfText &text);

// The stretches of the text's wide text that the links `takes` accepts cover, in text order. A
// character goes to the first such link in list order whose rectangle holds the middle of its
// glyph box: along the line, the glyph's bounds (KvPdfSubText::charBounds), else its share of
// its word's box (of the text's box for a text whose words are not known), and across it the
// word's box. The spaces and directional marks between two characters of one link go with it;
// those at the ends of a link's characters do not.
std::vector<KvPdfLinkedRange> linkedRanges(const KvPdfText &text,
                                           const std::vector<KvPdfLink> &links,
                                           const std::function<bool(const KvPdfLink &)> &takes);

// The text's wide text as pieces: a linked piece (with its link's URI) per range, plain pieces
// between them. The pieces join to the wide text; none is empty.
std::vector<KvPdfLinkRun> linkPieces(const KvPdfText &text,
                                     const std::vector<KvPdfLinkedRange> &ranges,
                                     const std::vector<KvPdfLink> &links);

#endif
