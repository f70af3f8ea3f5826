// Blocks of lines, reading-order flows of blocks, and the word list of a laid-out page.
#ifndef QUENDRA_TEXT_LAYOUTBLOCK_H
#define QUENDRA_TEXT_LAYOUTBLOCK_H

#include <cstddef>
#include <vector>

#include "text/LayoutLine.h"

class LayoutPage;

// A group of lines that belong together. Owns its pool and its lines.
class LayoutBlock {
public:
  // An empty block: box 0, -1, 0, -1; sides 0 and the page width.
  LayoutBlock(LayoutPage *pageA, int rotationA);
  ~LayoutBlock();
  LayoutBlock(const LayoutBlock &) = delete;
  LayoutBlock &operator=(const LayoutBlock &) = delete;

  // Puts the word into the pool and unites the boxes; false (the word stays the caller's) when
  // the pool refuses it.
  bool addWord(LayoutWord *word);
  // Removes duplicated words, builds the lines from the pool, joins their words and gives every
  // character its column inside the block. `map` (may be null) counts the character cells.
  void formLines(const UnicodeOutputMap *map);
  // Narrows sideMin and sideMax to the nearest edges of `other` beside this block.
  void narrowSides(const LayoutBlock *other);
  // -1 when this block comes first along its axis, 1 when `other` does, 0 when level.
  int orderAlong(const LayoutBlock *other) const;
  // Distance across from this block to `other`; positive when `other` lies beyond this block
  // in reading direction.
  double gapAcross(const LayoutBlock *other) const;
  // This block lies within the sides of `other` and after it across.
  bool liesUnder(const LayoutBlock *other) const;

  LayoutPage *page;
  int rotation;
  double xMin, xMax, yMin, yMax;
  double sideMin, sideMax; // free space along the page's primary axis
  LayoutWordPool *pool;
  LayoutLine *lines; // top to bottom
  LayoutLine *currentLine;
  int lineCount, charCount;
  int column;      // first character-cell column on the page
  int columnCount; // character-cell columns the block spans
  LayoutBlock *next;
  LayoutBlock *stackNext;
  // A flow holds the block (and deletes it); until then the page's block list does.
  bool inFlow = false;

private:
  void removeDuplicates();
  void buildLines(const UnicodeOutputMap *map);
  // Whether v, in another size than the line being built (its first word's size fs) and off
  // its baseline, where words of v's size stand on that baseline too, stands beside a word of
  // its own size on its own baseline among the words left: it stays on that line (not a
  // raised word of the line, as a superscript is).
  bool keepsOwnLine(const LayoutLine *line, const LayoutWord *v, double fs) const;
  // Whether v comes after the line's last word beyond a tall glyph that stands apart between
  // them on the line's baseline (LayoutPage::tallGlyphBetween).
  bool afterTallGlyph(const LayoutWord *last, const LayoutWord *v, double base, double fs) const;
  void insertLine(LayoutLine *line);
  void assignColumns();
};

// Orders of blocks in the page's primary rotation (second key on exact equality).
int compareBlocksLeftTop(const LayoutBlock *a, const LayoutBlock *b, int primaryRotation);
int compareBlocksTopLeft(const LayoutBlock *a, const LayoutBlock *b, int primaryRotation);

// A column of blocks in reading order. Owns its blocks, linked through their `next`.
class LayoutFlow {
public:
  // A flow of one block: its box and sides.
  LayoutFlow(LayoutPage *pageA, LayoutBlock *block);
  ~LayoutFlow();
  LayoutFlow(const LayoutFlow &) = delete;
  LayoutFlow &operator=(const LayoutFlow &) = delete;

  void append(LayoutBlock *block);
  // The block fits between the flow's sides and its first word is no larger than that of the
  // last block.
  bool accepts(const LayoutBlock *block) const;

  LayoutPage *page;
  double xMin, xMax, yMin, yMax;
  double sideMin, sideMax;
  LayoutBlock *firstBlock, *lastBlock;
  LayoutFlow *next;
};

// The words of a laid-out page, for the viewer: stream order on a raw-order page; with physical
// layout sorted top-left; otherwise in flow, block, line and word order. Owns no word.
class LayoutWordList {
public:
  LayoutWordList(const LayoutPage *page, bool physicalLayout);

  int count() const { return static_cast<int>(words.size()); }
  // Null outside 0 .. count - 1.
  LayoutWord *at(int i) const {
    return i >= 0 && i < count() ? words[static_cast<size_t>(i)] : nullptr;
  }

private:
  std::vector<LayoutWord *> words;
};

#endif
