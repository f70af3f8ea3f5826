// Combining marks (Hebrew points, Arabic vowel marks, Indic vowel signs, Thai vowel and tone
// marks) in the words of a page. A mark is drawn on a letter, often with no advance of its
// own and, in right-to-left text, sometimes painted before that letter; it belongs to the word
// of the letter and follows it, whatever the order of the content stream.
#ifndef QUENDRA_TEXT_COMBININGMARKS_H
#define QUENDRA_TEXT_COMBININGMARKS_H

#include <vector>

#include "text/LayoutWord.h"

// No combining mark comes before the combining diacritical marks.
constexpr Unicode kFirstMark = 0x300;

// A character of general category Mn, Mc or Me.
bool isCombiningMark(Unicode u);
// A mark written after its letter but drawn before it (the Indic vowel signs placed on the
// left of their consonant).
bool isLeftMark(Unicode u);
// Every one of the n values is a combining mark (and there is at least one).
bool allCombiningMarks(const unsigned int *unicode, int n);

// The box of a glyph's ink on the device, where the outline box of the glyph is known.
struct GlyphInk {
  bool known = false;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// A mark waiting in the open word: its device origin and advance, the number of the word's
// letters painted before it, and the stream position of its glyph. Where the font program
// tells the box of its ink, the mark is placed by that box's middle; else by the middle of its
// advance. `letter` is set for a letter drawn with no advance on the word's letters (a part of
// a ligature drawn apart), which is placed like a mark.
struct DrawnMark {
  Unicode u;
  double x, y, dx, dy;
  int after;
  int streamPos;
  GlyphInk ink = {};
  bool letter = false;
};

// A mark advancing less than this part of the font size is drawn on a letter; one advancing
// further stands beside its letter and is laid out like a letter.
constexpr double kMarkAdvance = 0.05;

// Whether `mark` lies on `word`: its origin near the word's baseline and where it is drawn on
// the word's letters or on the letter that may come next (its extent reaches one font size
// beyond them), or near the marks of a word that has no letter yet.
bool markLiesOn(const LayoutWord &word, const std::vector<DrawnMark> &marks,
                const DrawnMark &mark);
// Whether a letter at (x, y) with advance (dx, dy) is the one the marks of a word without
// letters are drawn on.
bool letterUnderMarks(const LayoutWord &word, const std::vector<DrawnMark> &marks, double x,
                      double y, double dx, double dy);
// How many of the marks at the end of `marks`, painted after the word's last letter and lying
// on none of its letters, lie on the letter at (x, y) with advance (dx, dy) that ends the word:
// they were painted before that letter, which begins the next word. But a mark whose ink lies
// beside the ink of the word's last letter, level with it and at its edge (a holam beside a
// lamed's ascender), and outside the box of `letterInk`, that next letter's ink, stays with the
// last letter; `inks` (by letter), where given, tells the word's letters' ink.
size_t marksOfNextLetter(const LayoutWord &word, const std::vector<DrawnMark> &marks, double x,
                         double y, double dx, double dy,
                         const std::vector<GlyphInk> *inks = nullptr,
                         const GlyphInk &letterInk = GlyphInk{});
// Whether the glyph whose origin is (x, y) is drawn within the word's letters: on its baseline,
// from the word's near edge to short of its far edge.
bool drawnWithinLetters(const LayoutWord &word, double x, double y);
// Along the word's axis, the advance (dx, dy): positive in the word's direction.
double advanceAlong(const LayoutWord &word, double dx, double dy);

// Puts the marks into the word: each after the letter it is drawn on, with no width of its own
// at that letter's far edge; the marks of one letter in canonical order (by combining class,
// stable). A word without letters takes the marks as they were drawn.
// The letter a mark is drawn on: where its ink and that of every letter whose advance lies under it
// are known, the neighbour in the stream it follows (below) when the mark lies beside that letter's
// ink, level with it and at its edge, and within no other letter's ink box (a holam at the top of a
// lamed's ascender, above the letter before); else, where its ink is known, the letter under most
// of it (at least twice as much as under any other) by the letters' advances or, where `inks` (by
// letter) tells the ink of every letter whose advance lies under it, by their own ink, when both
// measures put most of it over that letter; else, where letters share it, its neighbour in the
// stream under it (by their ink where so known; over the gap between the letters' ink, the
// neighbour at whose ink's edge it lies): the letter painted just before the mark, else the one
// painted just after it; but where the letter painted just after is right-to-left, first that one
// (such letters painted along the page come after their marks). Otherwise by the middle of its
// advance: the letter painted just before the mark where its extent holds it; else the letter
// holding it nearest its own middle; else the nearest.
// A letter drawn with no advance follows the letter it is drawn on and its marks in reading
// order: a right-to-left one stands before it in page order, at its near edge.
// `places`, when given, receives the new place of each letter.
void placeMarks(LayoutWord *word, const std::vector<DrawnMark> &marks,
                std::vector<int> *places = nullptr, const std::vector<GlyphInk> *inks = nullptr);

// Text shaped for the page paints a vowel sign written after its consonant but drawn on its
// left (isLeftMark) before the consonant. Moves each such sign of the word painted as a glyph of
// its own (at the places `signs` gives, ascending) that comes just before a consonant after that
// consonant and the nuktas, joined consonants and medials of its cluster; the two parts of a
// vowel drawn on both sides then make the vowel's one character (canonical composition). The
// edges stay where they are, so the cluster keeps its extent. A sign among the values of a glyph
// with other characters is in written order already.
void followLetters(LayoutWord *word, const std::vector<int> &signs);

#endif
