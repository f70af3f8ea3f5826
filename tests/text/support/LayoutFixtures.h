// Builders of synthetic words and lines for the text-layout tests.
#ifndef QUENDRA_TESTS_TEXT_LAYOUTFIXTURES_H
#define QUENDRA_TESTS_TEXT_LAYOUTFIXTURES_H

#include <memory>
#include <string>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "text/LayoutBlock.h"
#include "text/LayoutPage.h"

class KvPdf;
class UnicodeOutputMap;

// A word of `text` (one code point per byte, or the code points given) starting at the device
// point (x, y) with `advance` points per character in the rotation's direction.
LayoutWord *makeWord(int rotation, double x, double y, const std::u32string &text,
                     double advance, double fontSize = 10, LayoutFontInfo *font = nullptr,
                     int streamPos = 0);

// The line's characters as a string of code points.
std::u32string lineText(const LayoutLine *line);
// The characters of each word of a line.
std::vector<std::u32string> lineWords(const LayoutLine *line);
// The word's characters as a string of code points.
std::u32string wordText(const LayoutWord *w);
// Every line of every block of a laid-out page, in block order.
std::vector<std::u32string> pageLines(const LayoutPage &page);
// A layout page that fills a new page of the model.
std::unique_ptr<LayoutPage> pageOfModel(KvPdf *model);

// A configuration without a file, made the process-wide one while it lives, with the given
// text encoding.
class ScopedTextEncoding {
public:
  explicit ScopedTextEncoding(const char *textEncoding);
  ~ScopedTextEncoding();
  ScopedTextEncoding(const ScopedTextEncoding &) = delete;
  ScopedTextEncoding &operator=(const ScopedTextEncoding &) = delete;

  // The text-encoding map with a reference the caller releases.
  UnicodeOutputMap *textMap();

private:
  GlobalConfig config;
};

// Feeds upright characters into words the way a page's character intake does: a space ends the
// word, a change between font records with different names ends it with fontBreak, and
// LayoutWord::endsBefore decides the rest. Finished words are kept in order.
class CharFeeder {
public:
  CharFeeder() = default;
  ~CharFeeder();
  CharFeeder(const CharFeeder &) = delete;
  CharFeeder &operator=(const CharFeeder &) = delete;

  void feed(double x, double y, double advance, LayoutFontInfo *font, double fontSize,
            char32_t u);
  void finish();
  // Hands the finished words to the caller.
  std::vector<LayoutWord *> take();

private:
  LayoutWord *word = nullptr;
  bool lastOverlapped = false;
  int streamPos = 0;
  std::vector<LayoutWord *> done;
};

#endif
