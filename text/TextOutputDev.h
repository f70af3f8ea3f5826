// The text-extraction device of the text pass: painted characters go to a layout page; each
// page adds one page to the content model, which is filled when the page closes; for the
// plain-text target the page's text is written to a file as UTF-16.
#ifndef QUENDRA_TEXT_TEXTOUTPUTDEV_H
#define QUENDRA_TEXT_TEXTOUTPUTDEV_H

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/OutputDev.h"
#include "text/ActualText.h"
#include "text/GlyphOutlineBoxes.h"
#include "text/LayoutPage.h"
#include "text/PaintCoverage.h"

// A plain-text file being written: the byte-order mark FE FF opens it once, before its first
// character.
struct Utf16TextFile {
  FILE *file = nullptr;
  bool started = false; // the file holds something already (the mark, or what it was given)
};

// The device's output function: for the plain-text target only, writes the UTF-8 piece to
// the stream (a Utf16TextFile) as big-endian UTF-16 (code points above U+FFFF as surrogate
// pairs), up to the first invalid sequence, after the byte-order mark when the file is still
// empty. A piece without a valid character writes nothing.
void outputUtf16Text(void *stream, const char *text, int length);

// Appends to `out` the big-endian UTF-16 units of the UTF-8 bytes, without a byte-order mark.
// 0, or -1 when the bytes hold an invalid or incomplete sequence (`out` then holds the units
// of what came before it).
int utf8ToUtf16Chunk(const char *text, int length, std::string *out);

class TextOutputDev : public OutputDev {
public:
  // A device writing to the file `fileName` ("-": the standard output), truncated or, with
  // `append`, added to; without a file name no text is written and the model pages stay
  // empty. When the file cannot be opened the device reports it and is not ready: then only
  // isReady and destruction may be used.
  TextOutputDev(const char *fileName, bool physicalLayoutA, bool rawOrderA, bool append);
  // A device handing its text to `func` with `stream`; the stream stays the caller's.
  TextOutputDev(TextOutputFunc func, void *stream, bool physicalLayoutA, bool rawOrderA);
  // Closes a file the device opened.
  ~TextOutputDev() override;

  bool isReady() const { return ok; }

  bool isTopDown() override { return true; }
  bool wantsCharCalls() override { return true; }
  bool wantsType3Procs() override { return false; }
  bool wantsNonText() override { return true; }
  // A shading covers no text (what it paints may let the page show through), so its pieces
  // need no detail: a shading is cut no further than its decomposition must.
  double shadingPieceSize() override { return 1e30; }
  // Of a tiling pattern's cells only their text counts (what they paint may let the page show
  // through, so it covers no text): the cells after the first are run only when it showed text.
  bool wantsEveryTilingCell() override { return false; }
  // Appends a model page, which the layout page fills when the page closes.
  void openPage(int pageNumber, GfxGraphicsState *state) override;
  // Lays the page out and writes its text (with an output stream); the page size is kept.
  void closePage() override;
  // A restored state may hold another font than the last one selected (after a form with
  // fonts of its own, whose font objects are gone): that font is selected again.
  void onRestoreState(GfxGraphicsState *state) override;
  void onFontChanged(GfxGraphicsState *state) override;
  void beginTextRun(GfxGraphicsState *state, ByteString *text) override;
  void endTextRun(GfxGraphicsState *state) override;
  void placeTextPatterns(GfxGraphicsState *state, const double *patternBase) override;
  // A glyph whose only Unicode values are U+FFFD or control characters has none. Inside a
  // span with replacement text, the glyph gives its place to the span's text instead of its
  // Unicode values.
  void paintGlyph(GfxGraphicsState *state, double x, double y, double dx, double dy,
                  double originX, double originY, unsigned int code, int byteCount,
                  const unsigned int *unicode, int unicodeCount) override;
  // Marked content with "ActualText" (ActualText.h): the outermost such span of a run gives
  // its text in place of its glyphs; one opened in a "ReversedChars" sequence only in place of
  // its glyphs without Unicode values.
  bool wantsMarkedContent() override { return true; }
  void beginMarkedContent(GfxGraphicsState *state, const char *tag,
                          PdfDict *properties) override;
  void endMarkedContent(GfxGraphicsState *state) override;
  // Opaque fills and images, and the clips they are painted in, are kept while the model is:
  // a word of the model wholly under one painted after it is marked invisible when the page
  // closes.
  void onSaveState(GfxGraphicsState *state) override;
  void fillPathCapture(GfxGraphicsState *state, PathCaptureRecord *record) override;
  void fillPathEvenOddCapture(GfxGraphicsState *state, PathCaptureRecord *record) override;
  void clipPath(GfxGraphicsState *state) override;
  void clipPathEvenOdd(GfxGraphicsState *state) override;
  // An image without colour key is kept as a cover; its data is not read (inline image data
  // is left to the interpreter).
  void paintImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                  int height, GfxPixelColorMap *colorMap, const int *maskColors,
                  bool inlineImage) override;
  // Masked images let the page show through: neither is a cover.
  void paintMaskedImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                        int height, GfxPixelColorMap *colorMap, Stream *maskStream,
                        int maskWidth, int maskHeight, bool maskInvert) override;
  void paintSoftMaskedImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                            int height, GfxPixelColorMap *colorMap, Stream *maskStream,
                            int maskWidth, int maskHeight,
                            GfxPixelColorMap *maskColorMap) override;

  // Whether each page appends a model page (on at the start). A target that reads only the
  // text file turns it off, so that no page's model is built or kept.
  void setModelKept(bool on) { modelKept = on; }
  // Whether model words get their glyphs' bounds (on at the start); a target that finds no
  // tables turns it off.
  void setGlyphBoundsKept(bool on) {
    if (layoutPage) {
      layoutPage->glyphBoundsKept = on;
    }
  }

  // The document whose pages follow: its embedded font programs tell where marks are drawn
  // (GlyphOutlineBoxes). Without one, marks are placed by their origins.
  void beginDocument(XrefTable *xref);

  // Path of the output document, for the writers.
  void setOutputPath(const char *path);
  void setReservedValue(int value);
  void setReservedText(const char *text);

  // Flushes the text file and closes it when the device opened it; call after the last page.
  // A plain-text file that got no text gets the byte-order mark alone.
  // False when a write or the close failed (reported once), so that a truncated text file is
  // not taken for a finished one. No text is written afterwards.
  bool closeOutput();
  // A write to the text file has failed so far.
  bool outputFailed() const { return writeError; }

  // Reports, once for each font, how many of its characters on the pages so far were left out
  // for having no Unicode value, and starts counting again.
  void reportCharsWithoutUnicode();

  //----- queries of the current page (see LayoutPage)
  bool searchText(const Unicode *s, int length, bool startAtTop, bool stopAtBottom,
                  bool startAtLast, bool stopAtLast, bool caseSensitive, bool backward,
                  double *xMin, double *yMin, double *xMax, double *yMax);
  ByteString *textInRect(double xMin, double yMin, double xMax, double yMax) const;
  bool charRangeBox(int pos, int length, double *xMin, double *yMin, double *xMax,
                    double *yMax) const;
  // The words of the current page; the caller owns the list (not the words).
  LayoutWordList *collectWords() const;
  // Hands the current layout page to the caller and starts a new empty one.
  LayoutPage *detachLayoutPage();

  int pageWidth, pageHeight; // of the last closed page
  TextOutputFunc outputFunc;
  void *outputStream; // null: no text is written
  bool needClose;
  LayoutPage *layoutPage;
  bool physicalLayout;
  bool rawOrder;
  bool ok;

private:
  // Reports the first write error on the text file.
  void checkWriteError();
  void reportWriteError();
  // A glyph while a span with replacement text is held. Out of line: it keeps its frame off
  // the path of every other glyph.
  __attribute__((noinline)) void paintGlyphAside(GfxGraphicsState *state, double x, double y,
                                                 double dx, double dy, unsigned int code,
                                                 int byteCount, const unsigned int *unicode,
                                                 int unicodeCount);
  // Gives the glyph to the layout page with these Unicode values, counting it when it has none,
  // and marks the word it joins with the covers painted so far.
  void takeGlyph(const GfxGraphicsState &state, double x, double y, double dx, double dy,
                 unsigned int code, int byteCount, const unsigned int *unicode, int unicodeCount);
  // Counts a character of the font left out for having no Unicode value, in a font of any
  // kind; but not one of a CID font that gives no Unicode value at all, reported as a whole
  // when it was read.
  void countCharWithoutUnicode(const GfxFont &font);

  // A font, and how many of its characters had no Unicode value.
  struct UnmappedChars {
    int number, generation; // of the font dictionary
    std::string name;       // as reported: its name, else its resource tag
    int count;
  };

  FILE *textFile; // the file behind outputStream when the device opened it or took stdout
  Utf16TextFile textSink; // outputStream of a device writing a file
  bool writeError;
  bool modelKept = true;
  PaintCoverage coverage; // of the current page
  GlyphOutlineBoxes outlineBoxes; // of the document's fonts, for the pages' marks
  std::vector<UnmappedChars> unmapped; // in the order the fonts were met
  int markedLevel = 0;                 // marked-content sequences open on the page
  int reversedLevel = 0; // the level a "ReversedChars" sequence opened at, 0 outside one
  ActualTextSpan actualText;           // the span whose glyphs give their place to its text
};

#endif
