// The reading order of a line whose characters are stored in the order they stand on the page:
// the bidirectional algorithm run backwards, from page order to logical order.
#ifndef QUENDRA_TEXT_READINGORDER_H
#define QUENDRA_TEXT_READINGORDER_H

#include <vector>

#include "fonts/CodeToUnicodeMap.h"

struct ReadingOrder {
  // The paragraph direction the line was read in.
  bool rightToLeft = false;
  // For each position in reading order: the page position of its character.
  std::vector<int> source;
  // For each position in reading order: its character and its embedding level (odd: right to
  // left). Brackets that a right-to-left run shows turned round and the page gives by their
  // shape are turned back, when that pairs the line's brackets at least as well.
  std::vector<Unicode> chars;
  std::vector<unsigned char> levels;
};

// Fills `order` and returns true when the line holds a right-to-left letter, or holds no letter
// on a right-to-left page and reads otherwise than it stands there; otherwise the line reads
// as it stands and `order` is left alone. The paragraph direction is that of the majority of
// the line's letters, the page's on a tie, unless the line would then open with its closing
// punctuation (a full stop standing where the line starts in that direction) and not in the
// other direction. Combining marks stored after their base stay after it. A number's sign
// (+, -, U+2212) reads before its digits and its percent or per-mille sign after them,
// whichever end a right-to-left run put them at.
bool findReadingOrder(const Unicode *chars, int length, bool pageLeftToRight,
                      ReadingOrder *order);

#endif
