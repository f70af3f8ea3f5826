// Lines of the text layout and the line fragments that physical-layout output is made of.
#ifndef QUENDRA_TEXT_LAYOUTLINE_H
#define QUENDRA_TEXT_LAYOUTLINE_H

#include <vector>

#include "text/LayoutWord.h"

class LayoutBlock;
class UnicodeOutputMap;

// One line of a block; owns its words.
class LayoutLine {
public:
  // An empty line: box 0, -1, 0, -1.
  LayoutLine(LayoutBlock *blockA, int rotationA, double baseA);
  ~LayoutLine();
  LayoutLine(const LayoutLine &) = delete;
  LayoutLine &operator=(const LayoutLine &) = delete;

  // Links the word after the last one and unites the boxes.
  void append(LayoutWord *word);
  // Distance along this line's axis from its end to the start of `other`.
  double gapTo(const LayoutLine *other) const;
  // Decides where spaces go, merges words that follow each other in the content stream, and
  // fills chars, edges and columns. `map` (may be null) counts the character cells.
  void joinWords(const UnicodeOutputMap *map);
  // Moves the line and its words by `along` its axis and `across` it.
  void translate(double along, double across);

  LayoutBlock *block;
  int rotation;
  double xMin, xMax, yMin, yMax;
  double base;
  LayoutWord *firstWord, *lastWord;
  // With the spaces after every word marked spaceFollows (its followingSpaces).
  std::vector<Unicode> chars;
  std::vector<double> edges;  // charCount + 1 entries
  std::vector<int> columns;   // charCount + 1 entries: the character cell of each character
  int charCount;
  int encodedLength; // character cells of the line
  bool hyphenated;   // the last character is U+002D
  // A line laid out in the frame of an angle (LayoutFrame): that angle in degrees, and its
  // coordinates those of the line turned upright about its middle on the page; 0 for others.
  double angle = 0;
  LayoutLine *next;
};

// Orders of lines, each -1, 0 or 1, by the rotation of a.
// Across: baseline (reversed for rotations 1 and 2).
int compareLinesAcross(const LayoutLine *a, const LayoutLine *b);
// Along: near edge in reading direction.
int compareLinesAlong(const LayoutLine *a, const LayoutLine *b);
// Across, then along.
int compareLinesTopLeft(const LayoutLine *a, const LayoutLine *b);
// Along, then across.
int compareLinesLeftTop(const LayoutLine *a, const LayoutLine *b);

// A character range of a line, placed on the page. Owns nothing.
struct LayoutLineFragment {
  // Sets the range and the column of its first character.
  void init(LayoutLine *lineA, int startA, int lengthA);
  // Fills the box and baseline: straight from the line's edges when every fragment shares one
  // rotation (or the line and page are both upright), else carried into the page's primary
  // orientation through the block's box.
  void place(bool singleRotation);

  LayoutLine *line = nullptr;
  int start = 0, length = 0;
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  double base = 0;
  int column = 0;
};

// Top-left order in the page's primary rotation; the second key decides when the first
// differs by less than 0.01 (not a strict weak order: sort with layoutMergeSort).
int compareFragmentsTopLeft(const LayoutLineFragment &a, const LayoutLineFragment &b,
                            int primaryRotation);
// Top-left and left-top orders in the rotation of a's line; second key on exact equality.
int compareFragmentsTopLeftOwn(const LayoutLineFragment &a, const LayoutLineFragment &b);
int compareFragmentsLeftTop(const LayoutLineFragment &a, const LayoutLineFragment &b);

#endif
