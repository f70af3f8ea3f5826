/*
 * Takes the events of a page's content stream (glyphs, fills, images, clips, marked content) and
 * turns them into a laid-out text page, written as UTF-16 to a file or through the caller's
 * function. Between openPage and closePage, glyphs go to the layout page directly or through the
 * ActualText holder, while fills, images and clips feed the coverage record. Each word keeps the
 * number of covers painted before its last glyph, so that closePage can tell what was painted over
 * it later. After the last page, closeOutput must run to learn whether the text was written. When
 * the output file can't be opened there is no layout page, which is why so many methods test for
 * one.
 */
#include "text/TextOutputDev.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "base/ErrorReport.h"
#include "base/Utf8Codec.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalConfig.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxPixelColorMap.h"
#include "gfx/SaturatedTrunc.h"
#include "model/TargetFormat.h"
#include "pdf/ByteString.h"
#include "text/LayoutGeometry.h"

namespace {

// High byte first, to agree with the FE FF byte-order mark written at the start of the file.
void appendUnit(std::string *out, unsigned int unit) {
  out->push_back(static_cast<char>(unit >> 8));
  out->push_back(static_cast<char>(unit & 0xFF));
}

} // namespace

// Appends to `out` without clearing it. Malformed UTF-8 gives -1, but the units decoded before the
// bad sequence stay in `out`; null or empty text gives 0 and adds nothing.
int utf8ToUtf16Chunk(const char *text, int length, std::string *out) {
  if (!text || length <= 0) {
    return 0;
  }
  const std::string_view bytes(text, static_cast<size_t>(length));
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t code;
    const size_t used = utf8_detail::decodeOne(bytes, i, &code);
    if (used == 0) {
      return -1;
    }
    // Code points above the basic plane need a surrogate pair. U+1F600 less 0x10000 is 0xF600: its
    // upper bits, 0x3D, give D83D and its low ten bits, 0x200, give DE00.
    if (code >= 0x10000) {
      const unsigned int v = static_cast<unsigned int>(code) - 0x10000;
      appendUnit(out, 0xD800 | (v >> 10));
      appendUnit(out, 0xDC00 | (v & 0x3FF));
    } else {
      appendUnit(out, static_cast<unsigned int>(code));
    }
    i += used;
  }
  return 0;
}

// The output function for files this class opens itself; `stream` must be a Utf16TextFile. It
// writes for the plain-text target alone, and of malformed text it writes the part before the bad
// sequence.
void outputUtf16Text(void *stream, const char *text, int length) {
  if (!stream || !globalConfig || globalConfig->targetFormat != kTargetText) {
    return;
  }
  Utf16TextFile *out = static_cast<Utf16TextFile *>(stream);
  std::string chunk;
  utf8ToUtf16Chunk(text, length, &chunk);
  if (chunk.empty() || !out->file) {
    return;
  }
  // The byte-order mark goes out with the first chunk that holds text, so `started` also tells
  // closeOutput whether the file still lacks one.
  if (!out->started) {
    chunk.insert(0, "\xFE\xFF", 2);
    out->started = true;
  }
  std::fwrite(chunk.data(), 1, chunk.size(), out->file);
}

//------------------------------------------------------------------------ TextOutputDev

TextOutputDev::TextOutputDev(const char *fileName, bool physicalLayoutA, bool rawOrderA,
                             bool append)
    : pageWidth(0), pageHeight(0), outputFunc(nullptr), outputStream(nullptr), needClose(false),
      layoutPage(nullptr), physicalLayout(physicalLayoutA), rawOrder(rawOrderA), ok(true),
      textFile(nullptr), writeError(false) {
  if (fileName) {
    if (std::strcmp(fileName, "-") == 0) {
      textFile = stdout;
    } else {
      textFile = std::fopen(fileName, append ? "ab" : "wb");
      if (!textFile) {
        reportError(-1, "Couldn't open text file '%s'", fileName);
        ok = false;
        // Leaves layoutPage null and ok false; the null page turns the later page and glyph calls
        // into no-ops.
        return;
      }
      needClose = true;
    }
    // Text added to a file that holds something already goes on without a byte-order mark.
    textSink.file = textFile;
    // The seek comes first because the position of a file just opened for appending need not be
    // its end until something is written.
    textSink.started = append && std::fseek(textFile, 0, SEEK_END) == 0 && std::ftell(textFile) > 0;
    outputStream = &textSink;
    outputFunc = outputUtf16Text;
    contentModel.textFilePath = fileName;
  }
  layoutPage = new LayoutPage(rawOrder);
}

TextOutputDev::TextOutputDev(TextOutputFunc func, void *stream, bool physicalLayoutA,
                             bool rawOrderA)
    : pageWidth(0), pageHeight(0), outputFunc(func), outputStream(stream), needClose(false),
      layoutPage(new LayoutPage(rawOrderA)), physicalLayout(physicalLayoutA), rawOrder(rawOrderA),
      ok(true), textFile(nullptr), writeError(false) {}

// needClose is true only for a file opened here and not yet closed by closeOutput, so stdout stays
// open and no file is closed twice.
TextOutputDev::~TextOutputDev() {
  if (needClose && textFile) {
    std::fclose(textFile);
  }
  delete layoutPage;
}

void TextOutputDev::openPage(int, GfxGraphicsState *state) {
  if (!layoutPage) {
    return;
  }
  KvPdfPage *page = nullptr;
  if (modelKept) {
    // Held by the unique_ptr until the model's list has taken it, so that a failed push_back
    // doesn't leak the page.
    std::unique_ptr<KvPdfPage> fresh(new KvPdfPage());
    fresh->owner = &contentModel;
    contentModel.pages.push_back(fresh.get());
    page = fresh.release(); // the model's
  }
  layoutPage->modelPage = page;
  layoutPage->beginPage(state);
  layoutPage->outlineBoxes = &outlineBoxes;
  coverage.reset();
  markedLevel = reversedLevel = 0;
  actualText.clear();
}

void TextOutputDev::closePage() {
  if (!layoutPage) {
    return;
  }
  markedLevel = reversedLevel = 0;
  // Replacement text may still be waiting for a mark after its span ended. It has to reach the
  // page before endPage, as the next openPage clears whatever is held.
  actualText.give(layoutPage);
  layoutPage->endPage();
  // Needs the whole page painted: only now are the covers that came after each word known.
  if (coverage.count() > 0 && layoutPage->modelPage) {
    layoutPage->hideCovered(coverage);
  }
  if (layoutPage->modelPage && globalConfig &&
      (globalConfig->targetFormat == kTargetPowerPoint ||
       globalConfig->targetFormat == kTargetHtml)) {
    layoutPage->hideTurnedType3();
  }
  layoutPage->buildLayout();
  if (outputStream) {
    layoutPage->writeText(outputStream, outputFunc, physicalLayout);
    checkWriteError();
  }
  pageWidth = saturatedTrunc(layoutPage->pageWidth);
  pageHeight = saturatedTrunc(layoutPage->pageHeight);
}

void TextOutputDev::onSaveState(GfxGraphicsState *) {
  coverage.save();
}

void TextOutputDev::onRestoreState(GfxGraphicsState *state) {
  coverage.restore();
  if (layoutPage && state && layoutPage->currentFont) {
    // A restore can bring back an earlier font, so the page's current font is compared with the
    // state's and selected anew only when it differs.
    if (!layoutPage->currentFont->isFontOf(*state)) {
      layoutPage->selectFont(*state);
    } else {
      // The same font, perhaps another object of it: keep the live one.
      layoutPage->currentFont->font = state->font;
    }
  }
}

void TextOutputDev::onFontChanged(GfxGraphicsState *state) {
  if (layoutPage && state) {
    layoutPage->selectFont(*state);
  }
}

void TextOutputDev::beginTextRun(GfxGraphicsState *, ByteString *) {}

void TextOutputDev::endTextRun(GfxGraphicsState *) {
  if (layoutPage) {
    layoutPage->placeTextPatterns(nullptr);
  }
}

void TextOutputDev::placeTextPatterns(GfxGraphicsState *, const double *patternBase) {
  if (layoutPage) {
    layoutPage->placeTextPatterns(patternBase);
  }
}

namespace {

// Whether a glyph's values give it a character: none is U+FFFD (a character the producer did not
// know), and not all are control characters (but tab), which stand for none.
bool hasValue(const unsigned int *unicode, int count) {
  bool character = false;
  for (int i = 0; unicode && i < count; ++i) {
    if (unicode[i] == kReplacementChar) {
      return false;
    }
    character = character || !noCharacterValue(unicode[i]);
  }
  return character;
}

} // namespace

void TextOutputDev::paintGlyph(GfxGraphicsState *state, double x, double y, double dx, double dy,
                               double, double, unsigned int code, int byteCount,
                               const unsigned int *unicode, int unicodeCount) {
  if (layoutPage && state) {
    if (actualText.isHeld()) {
      paintGlyphAside(state, x, y, dx, dy, code, byteCount, unicode, unicodeCount);
    } else {
      takeGlyph(*state, x, y, dx, dy, code, byteCount, unicode, unicodeCount);
    }
    // Render modes 4 to 7 add the glyphs to the clip.
    if (state->renderMode & 4) {
      // Done after the glyph is taken. From here on, what is painted under this clip can't hide
      // words, until a restore brings back an earlier clip.
      coverage.clipToUnknown();
    }
  }
}

// Handles glyphs while replacement text is held. Inside the open span a glyph with a value of its
// own is taken as ordinary text if the holder allows it; otherwise it only adds its place to the
// replacement text. Once the span has ended, the text is kept back for as long as takeMark accepts
// the glyphs that follow; the first one it refuses sends the text to the page, ahead of that
// glyph.
void TextOutputDev::paintGlyphAside(GfxGraphicsState *state, double x, double y, double dx,
                                    double dy, unsigned int code, int byteCount,
                                    const unsigned int *unicode, int unicodeCount) {
  if (actualText.isOpen()) {
    if (actualText.takesValuedGlyphs() && hasValue(unicode, unicodeCount)) {
      takeGlyph(*state, x, y, dx, dy, code, byteCount, unicode, unicodeCount);
    } else {
      actualText.addGlyph(*state, *layoutPage, x, y, dx, dy, code, byteCount, coverage.count());
    }
    return;
  }
  if (actualText.isHeld()) {
    if (actualText.takeMark(*state, *layoutPage, x, y, dx, dy, code, byteCount, unicode,
                            unicodeCount, coverage.count())) {
      return;
    }
    actualText.give(layoutPage);
  }
  takeGlyph(*state, x, y, dx, dy, code, byteCount, unicode, unicodeCount);
}

void TextOutputDev::takeGlyph(const GfxGraphicsState &state, double x, double y, double dx,
                              double dy, unsigned int code, int byteCount,
                              const unsigned int *unicode, int unicodeCount) {
  if (layoutPage->takeChar(state, x, y, dx, dy, code, byteCount, unicode, unicodeCount) &&
      state.font) {
    countCharWithoutUnicode(*state.font);
  }
  // Overwritten with each glyph, so the word ends with the mark of its last one. With three covers
  // painted so far the mark is 3: covers 0 to 2 lie beneath the word, and only cover 3 or later
  // can hide it.
  if (layoutPage->currentWord) {
    layoutPage->currentWord->paintMark = coverage.count();
  }
}

void TextOutputDev::beginMarkedContent(GfxGraphicsState *, const char *tag,
                                       PdfDict *properties) {
  // Text whose span has ended must go to the page before new marked content starts, or a following
  // span could open while the holder still has it.
  if (actualText.isHeld() && !actualText.isOpen()) {
    actualText.give(layoutPage);
  }
  markedLevel = layoutAddCount(markedLevel, 1);
  // Remembers the level of the outermost ReversedChars; nested ones change nothing, and the flag
  // holds until that level closes.
  if (reversedLevel == 0 && tag && std::strcmp(tag, "ReversedChars") == 0) {
    reversedLevel = markedLevel;
  }
  std::vector<Unicode> text;
  // Replacement text inside an open span is ignored: the outer text already stands for everything
  // within it.
  if (layoutPage && !actualText.isOpen() && actualTextOf(properties, &text)) {
    actualText.open(markedLevel, std::move(text), reversedLevel > 0);
  }
}

void TextOutputDev::endMarkedContent(GfxGraphicsState *) {
  // Compared before markedLevel is lowered. For a span opened at level 2, closing level 3 leaves
  // it open (2 >= 3 fails), and the next close ends it (2 >= 2).
  if (actualText.isOpen() && actualText.openLevel() >= markedLevel) {
    actualText.end();
  }
  if (reversedLevel >= markedLevel) {
    reversedLevel = 0;
  }
  // A surplus end operator leaves the level at 0 rather than making it negative.
  if (markedLevel > 0) {
    --markedLevel;
  }
}

void TextOutputDev::fillPathCapture(GfxGraphicsState *state, PathCaptureRecord *) {
  // Covers are used only to hide words of a model page, so none are gathered without a model.
  // Clips are followed either way.
  if (state && modelKept) {
    coverage.addFill(*state, false);
  }
}

void TextOutputDev::fillPathEvenOddCapture(GfxGraphicsState *state, PathCaptureRecord *) {
  if (state && modelKept) {
    coverage.addFill(*state, true);
  }
}

void TextOutputDev::clipPath(GfxGraphicsState *state) {
  if (state) {
    coverage.clipToPath(*state, false);
  }
}

void TextOutputDev::clipPathEvenOdd(GfxGraphicsState *state) {
  if (state) {
    coverage.clipToPath(*state, true);
  }
}

void TextOutputDev::paintImage(GfxGraphicsState *state, PdfObject *, Stream *, int width,
                               int height, GfxPixelColorMap *colorMap, const int *maskColors,
                               bool) {
  // An image with colour-key masking may let the text show through, so it doesn't count as a
  // cover.
  if (state && modelKept && colorMap && !maskColors && width > 0 && height > 0) {
    coverage.addImage(*state, colorMap->colorSpace);
  }
}

// Images with a mask or soft mask may leave text visible, so they add no cover, in keeping with
// coverage erring toward "not covered".
void TextOutputDev::paintMaskedImage(GfxGraphicsState *, PdfObject *, Stream *, int, int,
                                     GfxPixelColorMap *, Stream *, int, int, bool) {}

void TextOutputDev::paintSoftMaskedImage(GfxGraphicsState *, PdfObject *, Stream *, int, int,
                                         GfxPixelColorMap *, Stream *, int, int,
                                         GfxPixelColorMap *) {}

void TextOutputDev::setOutputPath(const char *path) {
  contentModel.outputPath = path ? path : "";
}

void TextOutputDev::setReservedValue(int value) {
  contentModel.reservedValue = value;
}

void TextOutputDev::setReservedText(const char *text) {
  contentModel.reservedText = text ? text : "";
}

// Reports the failure once, however many pages run into it; writeError stays set and decides what
// closeOutput returns.
void TextOutputDev::reportWriteError() {
  if (!writeError) {
    writeError = true;
    reportError(-1, "Couldn't write text file '%s'", contentModel.textFilePath.c_str());
  }
}

void TextOutputDev::checkWriteError() {
  if (textFile && std::ferror(textFile)) {
    reportWriteError();
  }
}

// Returns false if any write failed, now or on an earlier page. Calling it again is harmless:
// textFile is null by then and the same result comes back. With a caller's output function there
// is no file, and nothing is done.
bool TextOutputDev::closeOutput() {
  if (textFile) {
    // A plain-text file without any text is the byte-order mark alone.
    if (!textSink.started && outputStream == &textSink && globalConfig &&
        globalConfig->targetFormat == kTargetText) {
      std::fwrite("\xFE\xFF", 1, 2, textFile);
      textSink.started = true;
    }
    // Flushed and tested before fclose, after which the stream may no longer be touched. Buffered
    // text may fail to reach the disk only here or in fclose, so both results count.
    bool failed = std::fflush(textFile) != 0 || std::ferror(textFile);
    if (needClose && std::fclose(textFile) != 0) {
      failed = true;
    }
    if (failed) {
      reportWriteError();
    }
    textFile = nullptr;
    needClose = false;
    // A page closed after this is still laid out but no longer written to the closed file.
    outputStream = nullptr;
  }
  return !writeError;
}

// Keeps one tally per font, told apart by object number, generation and name, for
// reportCharsWithoutUnicode. The font's tag stands in for a missing name, and the count stops at
// INT_MAX instead of overflowing.
void TextOutputDev::countCharWithoutUnicode(const GfxFont &font) {
  // A CID font without any Unicode value was reported when it was read.
  if (font.isCidKeyed() && static_cast<const GfxCIDFont &>(font).lacksUnicode()) {
    return;
  }
  const GfxFontRef id = font.identity();
  const ByteString *label = font.name() ? font.name() : font.tag();
  const std::string name = label ? std::string(label->chars(), label->length()) : std::string();
  for (UnmappedChars &entry : unmapped) {
    if (entry.number == id.number && entry.generation == id.generation && entry.name == name) {
      entry.count += entry.count < INT_MAX ? 1 : 0;
      return;
    }
  }
  unmapped.push_back({id.number, id.generation, name, 1});
}

void TextOutputDev::reportCharsWithoutUnicode() {
  for (const UnmappedChars &entry : unmapped) {
    if (entry.count == 1) {
      reportError(-1, "No Unicode value for 1 character of font '%s': it is left out",
                  entry.name.c_str());
    } else {
      reportError(-1, "No Unicode value for %d characters of font '%s': they are left out",
                  entry.count, entry.name.c_str());
    }
  }
  // Emptied so that a later call reports only characters counted since.
  unmapped.clear();
}

//------------------------------------------------------------------------ queries

bool TextOutputDev::searchText(const Unicode *s, int length, bool startAtTop, bool stopAtBottom,
                               bool startAtLast, bool stopAtLast, bool caseSensitive,
                               bool backward, double *xMin, double *yMin, double *xMax,
                               double *yMax) {
  return layoutPage && layoutPage->searchText(s, length, startAtTop, stopAtBottom, startAtLast,
                                              stopAtLast, caseSensitive, backward, xMin, yMin,
                                              xMax, yMax);
}

ByteString *TextOutputDev::textInRect(double xMin, double yMin, double xMax, double yMax) const {
  return layoutPage ? layoutPage->textInRect(xMin, yMin, xMax, yMax) : new ByteString();
}

bool TextOutputDev::charRangeBox(int pos, int length, double *xMin, double *yMin, double *xMax,
                                 double *yMax) const {
  return layoutPage && layoutPage->charRangeBox(pos, length, xMin, yMin, xMax, yMax);
}

// The caller owns the list; null when there is no layout page.
LayoutWordList *TextOutputDev::collectWords() const {
  return layoutPage ? new LayoutWordList(layoutPage, physicalLayout) : nullptr;
}

// Hands the current page to the caller, who must delete it, and goes on with an empty one.
// Replacement text still held is dropped, not given to either page.
LayoutPage *TextOutputDev::detachLayoutPage() {
  LayoutPage *page = layoutPage;
  if (page) {
    actualText.clear();
    markedLevel = 0;
    page->outlineBoxes = nullptr; // the device's, which the page may outlive
    layoutPage = new LayoutPage(rawOrder);
  }
  return page;
}

void TextOutputDev::beginDocument(XrefTable *xref) {
  outlineBoxes.setDocument(xref);
}
