/*
 * Builds words and pages for layout tests and reads laid-out text back as code-point strings.
 * Words are made singly at a given rotation, or by a feeder that splits a run of positioned
 * characters. The feeder holds one open word, a list of finished ones and a running stream
 * position; taking the words closes the open one first. A scoped configuration is published
 * through the global pointer while it lives.
 */
#include "text/support/LayoutFixtures.h"

#include "fonts/UnicodeOutputMap.h"
#include "model/KvPdf.h"

LayoutWord *makeWord(int rotation, double x, double y, const std::u32string &text,
                     double advance, double fontSize, LayoutFontInfo *font, int streamPos) {
  LayoutWord *w = new LayoutWord(rotation, x, y, streamPos, font, fontSize);
  for (size_t i = 0; i < text.size(); ++i) {
    double d = advance * static_cast<double>(i);
    // Offset and advance share the rotation's sign: with advance 6, the third character of a
    // rotation 2 word sits at x - 12 and advances by -6.
    switch (rotation) {
    case 0:
      w->appendChar(x + d, y, advance, 0, text[i]);
      break;
    case 1:
      w->appendChar(x, y + d, 0, advance, text[i]);
      break;
    case 2:
      w->appendChar(x - d, y, -advance, 0, text[i]);
      break;
    default:
      w->appendChar(x, y - d, 0, -advance, text[i]);
      break;
    }
  }
  w->streamBytes = static_cast<int>(text.size());
  return w;
}

std::u32string lineText(const LayoutLine *line) {
  std::u32string s;
  for (int i = 0; i < line->charCount; ++i) {
    s.push_back(static_cast<char32_t>(line->chars[i]));
  }
  return s;
}

std::u32string wordText(const LayoutWord *w) {
  std::u32string s;
  for (int i = 0; i < w->charCount; ++i) {
    s.push_back(static_cast<char32_t>(w->chars[i]));
  }
  return s;
}

std::unique_ptr<LayoutPage> pageOfModel(KvPdf *model) {
  KvPdfPage *modelPage = new KvPdfPage();
  modelPage->owner = model;
  model->pages.push_back(modelPage);
  std::unique_ptr<LayoutPage> page(new LayoutPage(false));
  page->modelPage = modelPage;
  return page;
}

std::vector<std::u32string> pageLines(const LayoutPage &page) {
  std::vector<std::u32string> lines;
  for (const LayoutBlock *b : page.blocks) {
    for (const LayoutLine *l = b->lines; l; l = l->next) {
      lines.push_back(lineText(l));
    }
  }
  return lines;
}

std::vector<std::u32string> lineWords(const LayoutLine *line) {
  std::vector<std::u32string> words;
  for (const LayoutWord *w = line->firstWord; w; w = w->next) {
    std::u32string s;
    for (int i = 0; i < w->charCount; ++i) {
      s.push_back(static_cast<char32_t>(w->chars[i]));
    }
    words.push_back(s);
  }
  return words;
}

ScopedTextEncoding::ScopedTextEncoding(const char *textEncoding) : config("/nonexistent/quendra.conf") {
  config.assignTextEncoding(textEncoding);
  globalConfig = &config;
}

ScopedTextEncoding::~ScopedTextEncoding() {
  // The pointer is cleared, not put back to an earlier value, so these scopes must not nest.
  globalConfig = nullptr;
}

UnicodeOutputMap *ScopedTextEncoding::textMap() {
  return config.textEncodingMap();
}

CharFeeder::~CharFeeder() {
  delete word;
  for (LayoutWord *w : done) {
    delete w;
  }
}

void CharFeeder::finish() {
  if (word) {
    done.push_back(word);
    word = nullptr;
  }
}

void CharFeeder::feed(double x, double y, double advance, LayoutFontInfo *font, double fontSize,
                      char32_t u) {
  if (u == U' ') {
    if (word) {
      word->streamBytes += 1;
    }
    streamPos += 1;
    finish();
    return;
  }
  if (word && word->fontChangesTo(font)) {
    // A font change uses up one stream position, as a space does: after a single character at
    // position 0, its word has 2 bytes and the next word starts at 2.
    word->streamBytes += 1;
    streamPos += 1;
    word->fontBreak = true;
    finish();
  }
  if (word && word->charCount > 0) {
    bool overlap = false;
    if (word->endsBefore(x, y, lastOverlapped, &overlap)) {
      finish();
    }
    // Kept even when the word has just ended, because the next endsBefore call takes it as input.
    lastOverlapped = overlap;
  } else {
    lastOverlapped = false;
  }
  if (!word) {
    word = new LayoutWord(0, x, y, streamPos, font, fontSize);
  }
  word->appendChar(x, y, advance, 0, u);
  word->streamBytes += 1;
  streamPos += 1;
}

std::vector<LayoutWord *> CharFeeder::take() {
  finish();
  std::vector<LayoutWord *> words;
  // Swapping empties done, so the destructor no longer deletes these words and the caller must.
  words.swap(done);
  return words;
}
