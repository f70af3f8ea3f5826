// Text layout state of one page: the words taken from painted characters, and after layout its
// blocks and reading-order flows. The laid-out page writes its text, fills the model page, and
// answers the viewer's queries (search, text in a rectangle, box of a character range).
#ifndef QUENDRA_TEXT_LAYOUTPAGE_H
#define QUENDRA_TEXT_LAYOUTPAGE_H

#include <cmath>
#include <map>
#include <functional>
#include <memory>
#include <vector>

#include "text/CombiningMarks.h"
#include "text/LayoutBlock.h"
#include "text/LayoutFrame.h"
#include "text/OcrLayer.h"
#include "text/SpaceGlyphs.h"

class ByteString;
class GfxGraphicsState;
class GfxPattern;
class GlyphOutlineBoxes;
class KvPdfPage;
class KvPdfSubText;
class KvPdfText;
class PaintCoverage;
struct ReadingOrder;
class UnicodeOutputMap;
class WordChannels;

// A Unicode value a font maps a code to that stands for no character: U+FFFD, or a control
// character (C0, DEL or C1; CR and LF too: the writers make their own line ends; not tab), as
// the numbers of glyph names that no list holds give ("a27" in a TeX font of the T1 encoding).
inline bool noCharacterValue(Unicode u) {
  return (u < 0x20 && u != 0x09) || (u >= 0x7F && u <= 0x9F) || u == kReplacementChar;
}

// Receives one piece of text: (stream, bytes, byte count).
typedef void (*TextOutputFunc)(void *stream, const char *text, int length);

class LayoutPage {
public:
  // Tiny characters (advance under 3 points on both axes) laid out per page, unless the
  // configuration keeps them all.
  static constexpr int kMaxTinyChars = 50000;

  // An empty page; one pool per rotation unless words stay in stream order.
  explicit LayoutPage(bool rawOrderA);
  ~LayoutPage();
  LayoutPage(const LayoutPage &) = delete;
  LayoutPage &operator=(const LayoutPage &) = delete;

  // Deletes every word, pool, flow, block and font record and returns to the empty state of
  // construction; lastCharOverlapped and the remembered search hit stay.
  void reset();
  // Reset, then the page size of the state (0 and 0 without one).
  void beginPage(const GfxGraphicsState *state);

  //----- character intake
  // On every font change: the record of the state's font (made once per font object) and
  // the font size in device space, corrected from the glyph widths for Type 3 fonts.
  void selectFont(const GfxGraphicsState &state);
  // One painted character: origin (x, y) and advance (dx, dy) in user space, the character
  // code with its byte count (code 0 for text given in place of glyphs, whose ink is not
  // measured), and its Unicode values; control characters among them (all but tab) and U+FFFD
  // stand for no character and are passed over, and the Latin ligatures U+FB00 to U+FB06 give
  // their letters. True when the character stands on the page but is left out for having no
  // Unicode value.
  bool takeChar(const GfxGraphicsState &state, double x, double y, double dx, double dy,
                unsigned int code, int byteCount, const unsigned int *unicode, int unicodeCount);
  // Inside a nested word: one level less. Otherwise stores the open word and clears it.
  void finishWord();
  // The CTM on which the patterns of the string being shown lie, or null after the string. A
  // word opened while one is placed whose painting side (the stroke in render mode 1, else the
  // fill) is a pattern takes a colour of it: a shading pattern's where the word's middle is,
  // once it is finished; an uncoloured tiling pattern's the colour given with it.
  void placeTextPatterns(const double *patternBase);
  // In the current font: the advance (dx, dy) in user space of the glyph `code` without
  // character and word spacing, in device space.
  void advanceWithoutSpacing(const GfxGraphicsState &state, unsigned int code, double dx, double dy,
                             double *w1, double *h1) const;
  // In the current font: the direction the glyphs advance in on the device, of any length,
  // given the state's text-to-device matrix `m`: text space's x axis (a Type 3 font's glyph x
  // axis through its font matrix), down its y axis in vertical writing.
  void advanceDirection(const GfxGraphicsState &state, const double m[4], double *ax,
                        double *ay) const;
  // The device corners of the outline box of the glyph `code` of the state's font drawn at the
  // device origin (x1, y1); false where the outline boxes do not tell it.
  bool inkCorners(const GfxGraphicsState &state, unsigned int code, double x1, double y1,
                  double px[4], double py[4]) const;
  // Finishes the open word.
  void endPage();
  // Marks the stored words that lie wholly under a cover painted after their last character
  // invisible.
  void hideCovered(const PaintCoverage &coverage);
  // Marks the stored words drawn in a Type 3 font that do not read rightwards along the page
  // (turned, slanted or at an angle) invisible: the deck and the site show such glyphs as the
  // page's picture draws them, their words unpainted over them.
  void hideTurnedType3();

  //----- layout and output
  // Lays the stored words out into blocks with lines, columns and reading-order flows.
  void buildLayout();
  // Hands the page's text to `output` piece by piece; with physical layout also makes the
  // model texts of modelPage (when set). Nothing happens without a text encoding map.
  void writeText(void *stream, TextOutputFunc output, bool physicalLayout);
  // Appends the encoding of `length` characters stored in page order to `out`. When the map
  // writes Unicode, a line holding right-to-left characters goes in reading order, its runs
  // wrapped in directional embedding marks (ReadingOrder.h). Returns the character cells:
  // the characters with a Unicode map, the bytes written with another, 0 without a map.
  int encodeRun(const Unicode *chars, int length, const UnicodeOutputMap *map,
                ByteString *out) const;

  //----- queries of a laid-out page
  // Finds `s` (length characters). The search starts at the remembered hit (startAtLast,
  // when one is remembered), at the top (startAtTop) or at (*xMin, *yMin), and stops at the
  // remembered hit (stopAtLast), the bottom (stopAtBottom) or at (*xMax, *yMax). On a hit the
  // four coordinates receive its box and the hit is remembered. Never a hit in raw order.
  bool searchText(const Unicode *s, int length, bool startAtTop, bool stopAtBottom,
                  bool startAtLast, bool stopAtLast, bool caseSensitive, bool backward,
                  double *xMin, double *yMin, double *xMax, double *yMax);
  // The text inside the rectangle in the configured encoding, with spaces and line ends of
  // the configured kind; the caller owns it. Empty in raw order or without an encoding map.
  ByteString *textInRect(double xMin, double yMin, double xMax, double yMax) const;
  // The box of the characters whose content-stream bytes lie in [pos, pos + length); false
  // when no character does (always in raw order).
  bool charRangeBox(int pos, int length, double *xMin, double *yMin, double *xMax,
                    double *yMax) const;
  // Columns of query fragments relative to each other: with one rotation from their
  // positions along the lines, else lowered by the smallest one.
  void placeFragments(std::vector<LayoutLineFragment> &fragments, bool singleRotation) const;

  // Whether a glyph kTallGlyphRatio times the size fs or more stands between the extent of
  // words that ends at `from` along rotation r and the word that begins at `to` (each within a
  // line's reach of it; coordinates as extentAlong gives them), across the baseline `base`: it
  // stands apart (sizesShareLine), and the words on either side of it are neighbours on their
  // line. Asked of the pool being laid out.
  bool tallGlyphBetween(int r, double from, double to, double base, double fs) const;

  KvPdfPage *modelPage;
  // Model words get their glyphs' bounds (KvPdfSubText::charBounds), which the parting of
  // table rows at cell borders reads.
  bool glyphBoundsKept = true;
  double pageWidth, pageHeight;
  bool rawOrder;
  LayoutWord *currentWord;
  int streamPos;
  LayoutFontInfo *currentFont;
  double currentFontSize;
  int nesting;
  int tinyCount;
  bool lastCharOverlapped;
  LayoutWordPool *pools[4]; // by rotation; null in raw order
  LayoutFlow *flows;        // owns the blocks
  std::vector<LayoutBlock *> blocks; // every block, top-left order after layout; not owned
  int blockCount;
  int primaryRotation; // -1 before layout
  bool leftToRight;
  LayoutWord *rawWords, *rawLastWord; // raw order: the words in stream order (owned)
  // The frames of the page's text at angles other than a quarter turn, by index; 0 is device
  // space. `frameAt` gives a frame's index by its angle.
  std::vector<LayoutFrame> frames{LayoutFrame()};
  std::map<double, int> frameAt;
  // Words taken in a frame other than 0, in stream order, until layout (owned).
  LayoutWord *frameWords = nullptr, *frameLastWord = nullptr;
  std::vector<LayoutFontInfo *> fonts; // owned
  // Combining marks drawn on the open word with no advance of their own, placed after their
  // letters when the word is finished.
  std::vector<DrawnMark> currentMarks;
  // The open word's vowel signs drawn on the left of their letters, each a glyph of its own:
  // their places among its letters, which follow them in the word when it is finished.
  std::vector<int> leftSigns;
  // The last kRecentGlyphs glyphs other than marks painted in scripts that take marks (beyond
  // U+02FF) or while marks wait for their letter, in a ring: device origin, code and font
  // record (none where the glyph has several values or no font). The open word's letters find
  // their glyphs here by their origins once it holds a mark whose ink is known.
  static constexpr unsigned int kRecentGlyphs = 64;
  struct RecentGlyph {
    double x, y;
    unsigned int code;
    LayoutFontInfo *font;
  };
  RecentGlyph recentGlyphs[kRecentGlyphs] = {};
  unsigned int recentCount = 0; // glyphs kept so far (modulo 2^32)
  // Once the open word holds a mark whose ink is known: the ink of its letters, which tells
  // which of them the mark is drawn over; empty before.
  std::vector<GlyphInk> letterInks;
  bool inkedMarks = false;
  // Outline boxes of the document's glyphs (the text device's), which tell where a mark is
  // drawn; null: marks are placed by their origin and advance.
  GlyphOutlineBoxes *outlineBoxes = nullptr;
  // The characters taken stand for a span's replacement text (ActualText); the open word holds
  // such text. A change of font alone ends no word that holds it, so that the text joins the
  // words it touches as the page shows them, whatever font its glyphs come from.
  bool takingReplacement = false;
  bool wordHoldsReplacement = false;
  // The base CTM of the string being shown with a pattern (placeTextPatterns), and the shading
  // pattern painting the open word with the base it lies on.
  bool patternsPlaced = false;
  double placedBase[6] = {1, 0, 0, 1, 0, 0};
  std::unique_ptr<GfxPattern> wordPattern;
  double wordPatternBase[6] = {1, 0, 0, 1, 0, 0};
  // Keeps the pattern of the open word's painting side, or colours the word at once.
  void takeWordPattern(const GfxGraphicsState &state);
  // Glyphs without a Unicode value (left out) that no word has taken yet: a run of them drawn
  // one beside the other, with the device box of their origins and advance ends, the stream
  // position of the first and their bytes. The word of the next letter drawn beside them takes
  // their place and bytes, so that they part no word.
  struct LeftOutRun {
    bool held = false;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int streamPos = 0;
    int bytes = 0;
  };
  LeftOutRun leftOut;
  // The glyph without a Unicode value taken last on the open word, drawn on or right after its
  // letters (an accent of a bitmap font that no value names): the word's box and far edge before
  // the glyph widened them, the glyph's extent along the axis, and the stream position after it.
  // A letter drawn under it next goes on the word in its place.
  struct LeftOutTail {
    const LayoutWord *word = nullptr; // null for none
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0, farEdge = 0;
    double lo = 0, hi = 0;
    int streamEnd = 0;
  };
  LeftOutTail leftOutTail;
  // Where the open word's first letter begins after a run of left-out glyphs that it took: the
  // coordinate along its axis its near edge moves back to when the word is finished; NaN for
  // none.
  double leadingLeftOut = NAN;
  // The space glyphs drawn on the page.
  SpaceGlyphs spaceGlyphs;
  // Space glyphs drawn one after the other right after the letters of a word (`after`, in a
  // pool or the raw list; null for none), with the device point where the glyph after them
  // is expected (their last origin advanced by its whole advance) and the stream position
  // after them. Any other glyph ends the run, which only the glyph at that stream position
  // follows: a letter drawn where it is expected begins the word the run parts from `after`
  // (see LayoutWord::spacesAfter).
  struct SpaceRun {
    LayoutWord *after = nullptr;
    int count = 0;
    double nextX = 0, nextY = 0;
    int streamEnd = 0;
  };
  SpaceRun spaceRun;
  double lastFoundX, lastFoundY;
  bool haveLastFound;

private:
  // Words of a scan's OCR layer held until the glyph after them tells how they join.
  OcrLayer ocrLayer;
  // The frame of the glyph being taken: the open word's, and that of the coordinates the
  // intake works in.
  int glyphFrame = 0;

  void makeEmpty();
  // Frees every word, block, flow and font record (reset, the destructor, a constructor that
  // throws); allocates nothing.
  void release();
  void openWord(const GfxGraphicsState &state, double x, double y);
  // Whether the glyph `code` of the state's font, without a Unicode value, drawn at the device
  // origin (x1, y1), is known to draw ink; `ink` gets its device box where the font program
  // tells it (else it stays unknown). False where it draws nothing (no outline, text neither
  // filled nor stroked) or where that is not known (code 0, no font, a CID font without a
  // program, a simple one whose glyph name stands for no character or for white space).
  bool leftOutInk(const GfxGraphicsState &state, unsigned int code, double x1, double y1,
                  GlyphInk *ink) const;
  // A glyph without a Unicode value that draws ink (`ink`, where known), at the device origin
  // (x1, y1) with the advance (w1, h1): drawn on or just after the open word's letters, with
  // its ink there too, its advance (and ink) joins them; drawn apart from them, it ends that
  // word and waits in the left-out run for the letter drawn beside it. False, with nothing
  // done, where it is drawn on or after the word's letters but its known ink lies away from
  // them: it is a gap.
  bool takeLeftOut(const GlyphInk &ink, double x1, double y1, double w1, double h1,
                   int byteCount);
  // Widens the open word's ink, not missing yet, by that of the glyph `code` just taken at the
  // device origin (x1, y1) for the character u, where u is a right-to-left letter; the ink of
  // any other character but a mark is not measured.
  void measureInk(const GfxGraphicsState &state, unsigned int code, Unicode u, double x1,
                  double y1);
  // Widens the word's ink along its axis by `ink`; where that is not known, the word's is not.
  static void widenInk(LayoutWord *w, const GlyphInk &ink);
  // Where the left-out run lies beside the extent from a to b along the axis of `rotation`, on
  // the baseline `base` (font size `size`): -1 before it (by coordinate), 1 after it, 0 not
  // beside it or none held.
  int leftOutBeside(int rotation, double base, double size, double a, double b) const;
  // The open word, whose letters from `first` on were just taken, takes the left-out run where
  // its first letter is drawn beside it; the run is let go either way.
  void attachLeftOut(int first);
  // Hands a finished word to the OCR layer, which may hold it, or stores it.
  void storeWord(LayoutWord *word);
  // Puts a finished word into its pool (the raw list in raw order).
  void insertWord(LayoutWord *word);
  // insertWord, for the OCR layer.
  OcrLayer::Store storeInPool();
  // takeChar of values that are the page's text as they are.
  bool takeText(const GfxGraphicsState &state, double x, double y, double dx, double dy,
                unsigned int code, int byteCount, const unsigned int *unicode, int unicodeCount);
  // A glyph on its way into a word: its origin and advance in user space (x, y, dx, dy), its
  // device origin (x1, y1) and advance without spacing (w1, h1), its code with its byte count,
  // and its text.
  struct TakenGlyph {
    double x, y, dx, dy;
    double x1, y1, w1, h1;
    unsigned int code;
    int byteCount;
    const unsigned int *unicode;
    int unicodeCount;
  };
  // The frame of the glyph the state shows next (0 where it advances along a quarter turn, or
  // in vertical writing), made when it is the first at its angle.
  int frameOf(const GfxGraphicsState &state);
  // Carries the glyph's origin and advance into its frame; a word or a run of glyphs left out
  // or of spaces in another frame ends there.
  void placeInFrame(const GfxGraphicsState &state, TakenGlyph *g);
  // The device box of a word, in whatever frame.
  void deviceBox(const LayoutWord *w, double *xMin, double *yMin, double *xMax, double *yMax) const;
  // A space glyph: it ends the open word, which takes its byte, and may go on a run of spaces.
  void takeSpaceGlyph(const GfxGraphicsState &state, const TakenGlyph &g);
  // How a combining mark joins the open word.
  enum class MarkIntake { Taken, AsLetter, Unchanged };
  // A glyph of combining marks joins the word of the letter it is drawn on (Taken), or stands
  // beside its letter as one (AsLetter), `leftSign` set for a vowel sign drawn on the left of
  // it; a letter drawn while marks wait is kept among the recent glyphs and may take them.
  MarkIntake takeMarkGlyph(const GfxGraphicsState &state, const TakenGlyph &g, bool *leftSign);
  // A change of font ends the open word before the glyph, unless the two make an accented
  // letter; true when the glyph was taken so.
  bool endWordAtFontChange(const GfxGraphicsState &state, const TakenGlyph &g);
  // Ends the open word where the glyph does not continue it (LayoutWord::endsBefore); true when
  // the glyph joined it as an accent or its letter. `continuesLayer` is set where the word ended
  // at a gap of the OCR layer that the glyph follows.
  bool endWordBeforeGlyph(const GfxGraphicsState &state, const TakenGlyph &g,
                          bool *continuesLayer);
  // Appends the glyph's letters to the open word, opened where there is none.
  void appendGlyph(const GfxGraphicsState &state, TakenGlyph g, bool continuesLayer,
                   bool leftSign);
  // takeChar of any other values: they become the page's text first (see glyphText).
  bool takeCharText(const GfxGraphicsState &state, double x, double y, double dx, double dy,
                    unsigned int code, int byteCount, const unsigned int *unicode,
                    int unicodeCount);
  // The space glyph at the device origin (x1, y1) with the whole advance (dx, dy) in user
  // space, taken: it begins a run of spaces after the open word, or continues the run before
  // it; otherwise there is no run.
  void extendSpaceRun(const GfxGraphicsState &state, double x1, double y1, double dx, double dy,
                      int byteCount);
  // The open word, just begun with a letter at the device origin (x1, y1), ends the run of
  // spaces: where it follows the run in the stream and begins where the run ends, the run ties
  // it to the word before.
  void tieSpaceRun(double x1, double y1);
  // Along the axis (x where `onX`), the middle of the ink of the glyph `code` drawn at the device
  // origin (x1, y1), else of its advance (w1, h1).
  double glyphMiddle(const GfxGraphicsState &state, unsigned int code, double x1, double y1,
                     double w1, double h1, bool onX) const;
  // The glyph `code` of the single value u at the device origin (x1, y1) with the advance (w1,
  // h1), which would end the open word: where it is a letter painted under the spacing accent
  // that ends the word (or under a glyph of no known character), or a spacing accent painted
  // over or under the word's last letter, the two make one character in the word (the glyph
  // of no known character stays before the letter). True when it was taken.
  bool joinAccent(const GfxGraphicsState &state, double x, double y, double x1, double y1,
                  double w1, double h1, unsigned int code, Unicode u, int byteCount);
  bool takeAccentOverLetter(const GfxGraphicsState &state, unsigned int code, Unicode u,
                            double x1, double y1, double w1, double h1, int byteCount);
  bool takeLetterUnderAccent(const GfxGraphicsState &state, double x, double y, double x1,
                             double y1, double w1, double h1, Unicode u, int byteCount);
  // The letter u at the device origin (x1, y1) with the advance (w1, h1), drawn right after the
  // glyph left out last on the open word (leftOutTail) and under it: the word takes it after its
  // letters, as it stood before that glyph widened it. True when it was taken.
  bool takeLetterUnderLeftOut(double x1, double y1, double w1, double h1, Unicode u,
                              int byteCount);
  void addStreamBytes(LayoutWord *word, int n);
  // A glyph of combining marks: joins the open word, or a word opened for the letter drawn next.
  MarkIntake takeMark(const GfxGraphicsState &state, double x, double y, double x1, double y1,
                      double w1, double h1, unsigned int code, const unsigned int *unicode,
                      int unicodeCount, int byteCount);
  // The device box of the ink of the glyph `code` of the state's font drawn at the device
  // origin (x1, y1); false where its outline is not known.
  bool glyphInk(const GfxGraphicsState &state, unsigned int code, double x1, double y1,
                GlyphInk *ink) const;
  // Keeps the glyph `code` of the state's font drawn at the device origin (x1, y1) with
  // `count` values among the recent glyphs.
  void recordGlyph(const GfxGraphicsState &state, unsigned int code, int count, double x1,
                   double y1);
  // Measures the ink of the open word's letters not measured yet: those whose glyphs are among
  // the recent ones (drawn from the letter's near edge, on the word's baseline), painted in the
  // state's font.
  void measureLetters(const GfxGraphicsState &state);
  // A letter drawn with no advance (withoutAdvance) within the letters of the open word, which
  // has letters (the second letter of a ligature some producers draw as two glyphs), joins the
  // word after the letter it is drawn on, as a mark does. True when it was taken.
  bool takeLetterWithoutAdvance(double x1, double y1, double w1, double h1,
                                const unsigned int *unicode, int unicodeCount, int byteCount);
  // Finishes the open word before the character `code` at (x, y) that does not join it; a
  // letter takes along the marks painted just before it.
  void finishWordBeforeLetter(const GfxGraphicsState &state, double x, double y, double x1,
                              double y1, double w1, double h1, unsigned int code, bool letter);
  void takeLetterUnderMarks(const GfxGraphicsState &state, double x, double y, double x1,
                            double y1, double w1, double h1);

  // Calls `visit` with every stored word: raw, in frames and in the pools.
  void forEachStoredWord(const std::function<void(LayoutWord *)> &visit);

  // Layout steps.
  // The glyphs of a pool that may stand tall beside its other words (kTallGlyphRatio times its
  // smallest size or more), as extents along rotation r growing in its direction (negated for
  // rotations 2 and 3), in order of their near ends.
  struct TallGlyph {
    double nearEnd, farEnd;    // along
    double acrossLo, acrossHi; // the baseline's coordinate
    double size;
    // It stands beside words of two lines or more on one side; `smallest` is the least size of
    // the words beside it.
    bool acrossLines = false;
    double smallest = HUGE_VAL;
  };
  std::vector<TallGlyph> tallGlyphs;
  int tallRotation = 0;
  void findTallGlyphs(const LayoutWordPool *pool, int r);
  // `channels` holds the pool's words as they were before the first block of its rotation grew.
  LayoutBlock *growBlock(LayoutWordPool *pool, int rotation, int *scan,
                         const WordChannels &channels);
  // Takes into the block, whose first word has the font size fs, the words of the pool with
  // their baselines within half of fs of [*minBase, *maxBase] that stand beside a word of the
  // block on its baseline in another size (small capitals, a smaller word), and list marks
  // beside their items in another font; widens the range by their baselines; true when it took
  // one.
  bool takeBaselineNeighbours(LayoutWordPool *pool, LayoutBlock *block, double fs,
                              double *minBase, double *maxBase);
  // Lays out the words of each group of frames at nearly one angle in the group's frame, and
  // turns each line upright about its middle; the blocks join the page's as upright ones, and
  // their characters count for rotation 0 in `rotationChars`.
  void layoutFrames(const UnicodeOutputMap *map, long long *rotationChars);
  void countDirection();
  void assignBlockColumns();
  void buildFlows();

  // Output modes.
  void writeRaw(void *stream, TextOutputFunc output, const UnicodeOutputMap *map,
                const ByteString &space, const ByteString &eol);
  void writePhysical(void *stream, TextOutputFunc output, const UnicodeOutputMap *map,
                     const ByteString &space);
  void writeReadingOrder(void *stream, TextOutputFunc output, const UnicodeOutputMap *map,
                         const ByteString &space);
  KvPdfText *makeModelText(const LayoutLineFragment &fragment, const UnicodeOutputMap *map);
  // A model word with the font, colour and box of a layout word; no text.
  KvPdfSubText modelWord(const LayoutWord *w);
  // The words of a line that reads in `order` (from its character `start` on): one per
  // piece of a layout word that reads in one run, in reading order.
  void appendReadingOrderWords(const LayoutLine *line, int start, const ReadingOrder &order,
                               const UnicodeOutputMap *map, KvPdfText *text);
};

#endif
