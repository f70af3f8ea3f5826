// The inline-image payloads of tests/data/inline_images (one small image per filter an inline
// image may use, made by independent encoders), and content that shows them.
#ifndef QUENDRA_TESTS_PDF_SUPPORT_INLINEIMAGEPAYLOADS_H
#define QUENDRA_TESTS_PDF_SUPPORT_INLINEIMAGEPAYLOADS_H

#include <functional>
#include <string>
#include <vector>

struct InlineImagePayload {
  std::string name;    // the file name without ".bin": the filter ("none": unfiltered)
  std::string entries; // the inline dictionary's entries
  std::string data;    // the encoded data, as the encoder ended it
};

// Every payload of the index, in its order; empty when the folder cannot be read.
std::vector<InlineImagePayload> inlineImagePayloads();

// "BI <entries> ID <data>", `spaces` bytes of white space (a mix of the six kinds), "EI".
std::string inlineImageOperators(const InlineImagePayload &payload, int spaces);

// Asks `keepsTheRest` about the operators of every payload's image with 0 to 8 bytes of white
// space before "EI"; the cases it denies, as "<payload> <spaces>" ({"no payloads"} when the
// folder cannot be read).
std::vector<std::string>
inlineImageCasesLost(const std::function<bool(const std::string &image)> &keepsTheRest);

#endif
