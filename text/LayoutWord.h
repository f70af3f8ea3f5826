// Smallest pieces of the text layout: the font record that words share, the word with its
// per-character edges, and the pool that keeps the words of one rotation bucketed by baseline.
//
// Coordinates are device coordinates of the text pass: points, origin at the top-left corner of
// the page, y downward. A word's rotation tells where its characters advance:
//   0: +x (upright)   1: +y (quarter turn clockwise)   2: -x (upside down)   3: -y
// Along means along the primary axis (x for 0 and 2, y for 1 and 3) in the advance direction;
// the baseline is the coordinate across it (y for 0 and 2, x for 1 and 3).
#ifndef QUENDRA_TEXT_LAYOUTWORD_H
#define QUENDRA_TEXT_LAYOUTWORD_H

#include <cmath>
#include <vector>

#include "fonts/CodeToUnicodeMap.h"
#include "fonts/GfxFont.h"

class ByteString;
class GfxGraphicsState;
struct GfxRgbValue;

// One record per font object used on a page. Two font objects with the same name get two
// records.
class LayoutFontInfo {
public:
  // Keeps the font (may be null) and a copy of its declared name.
  explicit LayoutFontInfo(GfxFont *fontA);
  // The record of the state's current font.
  explicit LayoutFontInfo(const GfxGraphicsState &state);
  ~LayoutFontInfo();
  LayoutFontInfo(const LayoutFontInfo &) = delete;
  LayoutFontInfo &operator=(const LayoutFontInfo &) = delete;

  // `other` is this record's font: the same font dictionary (identity) with the same declared
  // name, whatever its address; a null font only matches a record without one.
  bool isFontOf(const GfxFont *other) const;
  // The same for the state's current font.
  bool isFontOf(const GfxGraphicsState &state) const;
  // Per unit of font size; 0.95 and -0.35 without a font.
  double ascent() const;
  double descent() const;

  GfxFont *font;    // the last font object matched to the record (see LayoutPage::selectFont)
  ByteString *name; // owned copy of the "BaseFont" as written; null without one
  GfxFontRef identity; // of the font when the record was made; -1, -1 without one
  // Of the font's descriptor when the record was made (0 without): flags as written, italic
  // angle, weight.
  int descriptorFlags;
  double italicAngle;
  int weight;
  // Of the font when the record was made: the advance of its space per unit of font size, 0
  // when it has none or it is not known.
  double spaceWidth;
  // Of the font when the record was made: the value its space glyph goes by in place of U+0020
  // (GfxFont::spaceStandIn), 0 for none.
  Unicode spaceStandIn;
  // Of a Type 3 font when the record was made: the em its letters are drawn to, in text-space
  // units (type3LetterEm); 0 for other fonts and where its glyphs tell none.
  double letterEm;
  // Of the font when the record was made: it writes vertically (writing mode 1).
  bool verticalWriting;
  // On this page, the font's glyphs began a word inside words of its own that glyphs drawing
  // nothing and without a value parted (a searchable scan's text layer whose letters each follow
  // such a glyph, their advances carrying every word over the next): such glyphs part none of
  // its words, and its words go into their lines in the order drawn (LayoutWord::overrun).
  bool wordsOverrun = false;
  // Of a Type 3 font: whether the glyph procedure of `code` declares a box of some area
  // (type3GlyphDeclaresInk), read once per code.
  bool type3GlyphInked(unsigned int code);

private:
  // type3GlyphInked by code: -1 not read yet, 0 or 1.
  std::vector<signed char> type3Ink;
};

class LayoutWord {
public:
  // An empty word starting at the device point (x, y): the extent across and the baseline come
  // from the rotation and the font's ascent and descent; the extent along comes with the first
  // character. The colour starts black.
  LayoutWord(int rotationA, double x, double y, int streamPosA, LayoutFontInfo *fontA,
             double fontSizeA);
  // The same from the user-space point (x, y), carried to the device by the state's CTM; the
  // colour is the state's stroke colour for stroke-only text (render mode 1), else its fill
  // colour.
  LayoutWord(const GfxGraphicsState &state, int rotationA, double x, double y, int streamPosA,
             LayoutFontInfo *fontA, double fontSizeA);
  LayoutWord(const LayoutWord &) = delete;
  LayoutWord &operator=(const LayoutWord &) = delete;

  // The colour of the state's stroke for stroke-only text (render mode 1), else of its fill;
  // invisible in render mode 3.
  void takeStateColour(const GfxGraphicsState &state);

  // Adds character u at the device point (x, y) with the advance (dx, dy).
  void appendChar(double x, double y, double dx, double dy, Unicode u);
  // Appends the characters and edges of `other` (left unchanged) and unites the boxes; the
  // word then ends as `other` did, with the run of spaces drawn after it.
  void absorb(const LayoutWord *other);
  // Widens the word (which has characters) along its axis to reach the coordinate `along` (x for
  // rotations 0 and 2, y for 1 and 3): its first character's near edge moves back, or its last
  // character's far edge on, to it. Nothing where the word reaches it already.
  void stretchTo(double along);
  // Distance along this word's axis from its far edge to the near edge of `other`; positive
  // when `other` starts after this word ends.
  double gapTo(const LayoutWord *other) const;
  // The same between the ink of the two words' letters; NaN where the ink of a letter of either
  // is not known.
  double inkGapTo(const LayoutWord *other) const;
  // The spaces of a run drawn as glyphs right after this word's last letter and up to the
  // first of `next` (see spacesAfter); 0 for none.
  int drawnSpacesTo(const LayoutWord *next) const {
    return spacesAfter >= 2 && next->spacesBefore == spacesAfter &&
                   next->streamPos == spaceRunStreamEnd
               ? spacesAfter
               : 0;
  }
  // -1 when this word comes first along its axis, 1 when `other` does, 0 when level.
  int orderAlong(const LayoutWord *other) const;
  // The characters in the configured text encoding (empty without one); the caller owns it.
  ByteString *encodedText() const;

  // Character intake of a page: whether a character whose origin is the device point (x, y)
  // ends this word (which has characters). `overlap` receives whether the character sits on
  // the last one: then it starts a word of its own, and so does the character after it, which
  // the caller says with `lastCharOverlapped`. A glyph that `drawsNothing` sits on no character.
  bool endsBefore(double x, double y, bool lastCharOverlapped, bool *overlap,
                  bool drawsNothing = false) const;
  // Whether a character in the font of `record` ends this word: only a change between records
  // with different name copies does (two records without names do not).
  bool fontChangesTo(const LayoutFontInfo *record) const;

  // Box, baseline, edges and font size finite (checked before a word enters a pool).
  bool isFinite() const;
  // Moves the word by `along` its axis and `across` it (its box, baseline, edges and what is
  // measured along them).
  void translate(double along, double across);

  double xMin, xMax, yMin, yMax;
  double base;
  bool fontBreak; // ended because the next character came in another font
  int rotation;
  std::vector<Unicode> chars;  // `capacity` entries
  std::vector<double> edges;   // `capacity` + 1 entries: near edge of each character, then far
  int charCount;
  int capacity;
  int streamPos;   // position of the first character in the page's character stream
  int streamBytes; // content-stream bytes covered, with a space byte that ended the word
  LayoutFontInfo *font; // not owned
  double fontSize;
  bool spaceFollows; // a space separates the word from the next word of its line
  // With spaceFollows: the spaces the line writes after the word, those of a run drawn between
  // it and the next word (see spacesAfter), else 1.
  int followingSpaces = 1;
  bool spaceEnded;   // a space character of the content stream ended the word
  // A run of two or more space glyphs drawn one after the other right after the word's last
  // letter, with the next word's first letter drawn where the run ends: their number (0 for
  // none), the coordinate along the axis where the run ends, and the stream position after it
  // (that of the next word).
  int spacesAfter = 0;
  double spaceRunEnd = 0;
  int spaceRunStreamEnd = 0;
  // The same run seen from the word drawn after it: its number (0 for none) and the coordinate
  // along the axis where it starts (the far edge of the word before it).
  int spacesBefore = 0;
  double spaceRunStart = 0;
  LayoutWord *next;
  double red, green, blue; // 0 .. 1
  void setColour(const GfxRgbValue &rgb);
  // Not shown on the page: begun in text render mode 3 (neither filled nor stroked), or
  // wholly covered by what the page paints after it (see PaintCoverage).
  bool invisible;
  int paintMark = 0; // covers the page had painted when its last character came
  // Its characters advance at a slant to the axis of its rotation (more than about 6 degrees
  // off, as axis labels set at 45 degrees do).
  bool slanted;
  // Set in a Type 3 font: its glyphs are drawn by their procedures.
  bool type3 = false;
  // Set in a font whose words overrun each other (LayoutFontInfo::wordsOverrun): the word may
  // begin inside the one drawn before it, and follows it on its line as drawn.
  bool overrun = false;
  // The page's frame the word was taken in (LayoutPage::frames): 0 for device space, else that
  // of its angle, where its coordinates are those of the frame and its rotation 0.
  int frame = 0;
  // Set in a font of vertical writing: its glyphs stand upright one under the other, their
  // advance down the column (rotation 1 on an upright page) and the baseline the column's middle.
  bool verticalWriting = false;
  // The ink of its right-to-left letters along its axis (device coordinates, inkLo <= inkHi once
  // one is measured), where the font program tells it; `inkMissing` once a character's is not
  // known (that of any character but a right-to-left letter or a mark is not measured).
  double inkLo = HUGE_VAL, inkHi = -HUGE_VAL;
  bool inkMissing = false;

private:
  void reserve(int newCapacity);
};

// A glyph this many times taller than the words beside it (a brace drawn across lines of text)
// is no word of their line, nor they of its.
constexpr double kTallGlyphRatio = 3;

// Words of the font sizes a and b may stand on one line: neither is kTallGlyphRatio times the
// other or more.
inline bool sizesShareLine(double a, double b) {
  a = std::fabs(a);
  b = std::fabs(b);
  return a < kTallGlyphRatio * b && b < kTallGlyphRatio * a;
}

// Top-left order of words: yMin, then xMin. -1, 0 or 1.
int compareWordsTopLeft(const LayoutWord *a, const LayoutWord *b);

// The words of one rotation in buckets of 4 points of baseline; each bucket is a list in
// ascending order along the axis. The pool owns the words it holds.
class LayoutWordPool {
public:
  LayoutWordPool();
  ~LayoutWordPool();
  LayoutWordPool(const LayoutWordPool &) = delete;
  LayoutWordPool &operator=(const LayoutWordPool &) = delete;

  // Buckets reach at most this far from bucket 0 (a million points of baseline either way),
  // so one far-off word cannot make the bucket array exhaust memory.
  static constexpr int kMaxBucket = 1 << 18;

  // The bucket of a baseline, clamped to the allocated range.
  int bucketOf(double baseline) const;
  // Takes the word; false (and the word stays the caller's) when one of its coordinates is not
  // finite or its bucket lies beyond kMaxBucket.
  bool insert(LayoutWord *word);
  // First word of bucket b (null when empty or outside the range).
  LayoutWord *first(int b) const;
  // Takes `word` out of bucket b, where it follows `prev` (null at the head); the caller then
  // owns it.
  void unlink(int b, LayoutWord *prev, LayoutWord *word);
  bool isEmpty() const;

  int minBucket;
  int maxBucket;
  std::vector<LayoutWord *> buckets; // heads of buckets minBucket .. maxBucket
  LayoutWord *cursor;                // last word inserted
  int cursorBucket;
};

#endif
