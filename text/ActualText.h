// Replacement text of marked content. A marked-content span whose property list has
// "ActualText" gives the text targets that text in place of the glyphs it shows: the glyphs are
// drawn as they stand (page images and pictures are not concerned), but their Unicode values
// are not taken. An empty text replaces nothing: producers wrap real letters in empty spans far
// more often than they mean a glyph to be silent.
//
// A text of combining marks alone over glyphs that each advance no further than a mark does is
// one drawn mark: it goes to the page with no advance, where the glyphs' ink is (where the outline
// boxes tell it), so that it joins the letter it is drawn on as the glyphs' own values would.
//
// How the text enters the layout: when the span ends, its characters share the glyphs' extent
// along the line (from the first glyph's baseline, in the first glyph's font and colour) as the
// values of one glyph spanning it do, one part each. They go in the order of the page along the
// line (right-to-left runs turned round, each combining mark after its letter, so that the
// reading order reads them back as written). White space separates words, as a space glyph
// does, and is written as a space; it takes at least a tenth of the font size, so that the
// line keeps it, where the extent allows, else the text stays one word holding its spaces. So
// the text joins the words it touches on the page and reads in its place in the line, in
// whatever font its glyphs come from (a change of font alone ends no word there); a span of one
// glyph and one letter reads as that glyph would. Control characters (other than the white
// space ones), format characters (soft hyphens, zero-width spaces, directional formatting) and
// U+FFFD are left out; a span left with nothing to read parts no word. A span that shows no
// glyph on the page adds nothing.
//
// In a "ReversedChars" sequence (text whose strings hold its characters in reverse order, as
// right-to-left text drawn from the left), producers' spans do not keep to their glyphs: a word's
// text stands over all of its glyphs but one, whose own span is empty, or leaves out the letter
// of a glyph it holds. There a span gives its text only in place of its glyphs without Unicode
// values; its glyphs with values read as they are, each letter once, in its word. A span there
// with nothing to read (a soft hyphen, a zero-width space) still keeps its glyphs silent.
#ifndef QUENDRA_TEXT_ACTUALTEXT_H
#define QUENDRA_TEXT_ACTUALTEXT_H

#include <vector>

#include "fonts/CodeToUnicodeMap.h"

class GfxGraphicsState;
class LayoutFontInfo;
class LayoutPage;
class PdfDict;

// The "ActualText" of a property list (null: none) decoded as a PDF text string into `text`;
// false when the list has no text string there, or an empty one.
bool actualTextOf(PdfDict *properties, std::vector<Unicode> *text);

// The characters of `text` (in reading order) in the order they stand on the page along their
// line: the control characters other than white space, the format characters and U+FFFD left
// out, right-to-left runs turned round by the bidirectional algorithm with the direction of the
// text's first strong character, brackets shown turned, each combining mark kept after its
// letter.
std::vector<Unicode> actualTextPageOrder(const std::vector<Unicode> &text);

// The span being collected: its text, and the extent of the glyphs it shows.
class ActualTextSpan {
public:
  ActualTextSpan() = default;
  ~ActualTextSpan();
  ActualTextSpan(const ActualTextSpan &) = delete;
  ActualTextSpan &operator=(const ActualTextSpan &) = delete;

  // A span is open: its glyphs are collected instead of taken.
  bool isOpen() const { return level > 0; }
  // A span is open, or ended without having given its text yet.
  bool isHeld() const { return level > 0 || ended; }
  // The marked-content level the span began at.
  int openLevel() const { return level; }

  // Opens the span at marked-content level `levelA` (1 or more) with its text; `inReversed`:
  // it opens in a "ReversedChars" sequence, where, unless its text has nothing to read, its
  // glyphs with Unicode values are taken as they are (they are not given to addGlyph).
  void open(int levelA, std::vector<Unicode> textA, bool inReversed = false);
  // The open span's glyphs with Unicode values read as they are.
  bool takesValuedGlyphs() const { return reversed; }
  // One glyph of the span, as the device receives it (origin and advance in user space), in
  // the page's current font; `paintMarkA` is the count of covers painted so far. A glyph whose
  // origin lies off the page only adds its bytes.
  void addGlyph(const GfxGraphicsState &state, const LayoutPage &page, double x, double y,
                double dx, double dy, unsigned int code, int byteCount, int paintMarkA);
  // Ends the open span ("EMC"). Its text waits for the glyph that follows: combining marks
  // painted right after the span over its glyphs (as cairo paints a mark outside the cluster
  // of its letter) join its text, after its last character.
  void end();
  // A glyph painted after the span ended: true, when it is such a mark, with its values added
  // to the text. The page's outline boxes tell where its ink lies; without them, its origin.
  bool takeMark(const GfxGraphicsState &state, const LayoutPage &page, double x, double y,
                double dx, double dy, unsigned int code, int byteCount, const Unicode *unicode,
                int unicodeCount, int paintMarkA);
  // Gives the text of a span (open or ended) to the page and forgets the span: with glyphs on
  // the page, the text goes to the page as described above. The page's current font is left
  // as it was. The word the text ends in, when one is open, gets the paint mark of the span's
  // last glyph.
  void give(LayoutPage *page);
  // Forgets the span without giving its text.
  void clear();

private:
  // The extent along the line of the ink of the glyph `code` of the state's font whose origin is
  // the device point (x1, y1), from the page's outline boxes; false where they do not tell it.
  bool inkAlong(const GfxGraphicsState &glyphState, const LayoutPage &page, double x1, double y1,
                unsigned int code, double *ink) const;

  int level = 0;
  bool ended = false;
  bool reversed = false;
  std::vector<Unicode> text;
  // Of the first glyph on the page: a copy of its state (without font and path, its text
  // matrix carrying a Type 3 font's matrix), its font record and size, its device origin and
  // the unit vector of its advance on the page.
  GfxGraphicsState *state = nullptr;
  LayoutFontInfo *font = nullptr;
  double fontSize = 0;
  double originX = 0, originY = 0;
  double alongX = 1, alongY = 0;
  // The glyphs' extent along that vector, from the first origin, and that of their ink where
  // the page's outline boxes tell it for every glyph (inkLo > inkHi where they do not).
  double lo = 0, hi = 0;
  double inkLo = 1, inkHi = 0;
  bool inkKnown = true;
  double widest = 0; // the largest advance of a glyph along the line
  int bytes = 0;
  int paintMark = 0;
};

#endif
