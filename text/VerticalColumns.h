// Columns of vertical writing among a page's lines: upright glyphs down the page, each line a
// column. They are numbered and ordered apart from the page's other text, which keeps the
// rotation most of its own characters have.
#ifndef QUENDRA_TEXT_VERTICALCOLUMNS_H
#define QUENDRA_TEXT_VERTICALCOLUMNS_H

#include <vector>

#include "text/LayoutBlock.h"

// The line is a column of vertical writing standing on the page (a page turned by its rotation
// shows such glyphs sideways, as a line of rotation other than 1).
inline bool isUprightColumn(const LayoutLine *line) {
  for (const LayoutWord *w = line->firstWord; w; w = w->next) {
    if (w->verticalWriting && w->rotation == 1) {
      return true;
    }
  }
  return false;
}

inline bool holdsUprightColumn(const LayoutBlock *block) {
  for (const LayoutLine *line = block->lines; line; line = line->next) {
    if (isUprightColumn(line)) {
      return true;
    }
  }
  return false;
}

// The rotation that holds the most characters of the blocks that are no columns of vertical
// writing (the first of equal ones); `fallback` when every block is one.
inline int rotationBesideColumns(const std::vector<LayoutBlock *> &blocks, int fallback) {
  long long chars[4] = {0, 0, 0, 0};
  bool any = false;
  for (const LayoutBlock *b : blocks) {
    if (!holdsUprightColumn(b)) {
      chars[b->rotation & 3] += b->charCount;
      any = true;
    }
  }
  if (!any) {
    return fallback;
  }
  int best = 0;
  for (int r = 1; r < 4; ++r) {
    if (chars[r] > chars[best]) {
      best = r;
    }
  }
  return best;
}

#endif
