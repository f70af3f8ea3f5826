// The text of a laid-out page: raw, physical-layout and reading-order output through an output
// function, the model texts of physical layout, and the encoding of character runs with their
// directional embedding marks.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/Utf8Codec.h"
#include "fonts/CharProperties.h"
#include "fonts/GlobalConfig.h"
#include "fonts/UnicodeOutputMap.h"
#include "gfx/SaturatedTrunc.h"
#include "model/ColumnBands.h"
#include "model/KvPdf.h"
#include "pdf/ByteString.h"
#include "text/LayoutGeometry.h"
#include "text/LayoutPage.h"
#include "text/LayoutSort.h"
#include "text/ReadingOrder.h"
#include "text/VerticalColumns.h"

namespace {

// Keys are tried in this order; a key matches when the lower-cased font name contains it.
struct FontNameRule {
  const char *key;
  const char *name;
};

const FontNameRule kFontNameRules[] = {
    {"times", "Times New Roman"}, {"arial", "Arial"},         {"tahoma", "Tahoma"},
    {"verdana", "Verdana"},       {"impact", "Impact"},       {"courier", "Courier"},
    {"helvetica", "Helvetica"},   {"calibri", "Calibri"},     {"simsun", "SimSun"},
    {"symbol", "Symbol"},         {"wingdings", "Wingdings"},
};

const char *const kDefaultFontName = "Times New Roman";

struct FontStyle {
  const char *name;
  bool bold;
  bool italic;
};

// Descriptor flag bits the style marks read.
constexpr int kFixedPitchFlag = 0x1;
constexpr int kItalicFlag = 0x40;
constexpr int kForceBoldFlag = 0x40000;
// From this descriptor weight on a font is bold.
constexpr int kBoldWeight = 600;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The name marks an italic: "italic" or "oblique" in any case, or the short form "Ital" that
// starts a part of the name ("MediItal", "Reg-ital"), but not the "ital" inside "Digital".
bool italicName(const std::string &name, const std::string &lower) {
  if (lower.find("italic") != std::string::npos || lower.find("oblique") != std::string::npos) {
    return true;
  }
  for (size_t at = lower.find("ital"); at != std::string::npos; at = lower.find("ital", at + 1)) {
    if (at == 0 || name[at] == 'I' || !isLetter(name[at - 1])) {
      return true;
    }
  }
  return false;
}

// The normalised name and the bold and italic marks of a font record: from its declared name,
// and from its descriptor (italic flag or a slanted italic angle; force-bold flag or a heavy
// weight). A fixed-pitch font whose name matches no rule is taken as Courier.
FontStyle fontStyleOf(const LayoutFontInfo *font) {
  const std::string name =
      font && font->name
          ? std::string(font->name->chars(), static_cast<size_t>(font->name->length()))
          : std::string(kDefaultFontName);
  std::string lower = name;
  for (char &c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  const int flags = font ? font->descriptorFlags : 0;
  FontStyle style{kDefaultFontName,
                  lower.find("bold") != std::string::npos || (flags & kForceBoldFlag) != 0 ||
                      (font && font->weight >= kBoldWeight),
                  italicName(name, lower) || (flags & kItalicFlag) != 0 ||
                      (font && font->italicAngle != 0)};
  bool matched = false;
  for (const FontNameRule &rule : kFontNameRules) {
    if (lower.find(rule.key) != std::string::npos) {
      style.name = rule.name;
      matched = true;
      break;
    }
  }
  if (!matched && (flags & kFixedPitchFlag) != 0) {
    style.name = "Courier";
  }
  return style;
}

// 0x00BBGGRR of a word's colour.
int colorOf(const LayoutWord *w) {
  const int r = saturatedTrunc(w->red * 255.0) & 0xFF;
  const int g = saturatedTrunc(w->green * 255.0) & 0xFF;
  const int b = saturatedTrunc(w->blue * 255.0) & 0xFF;
  return r | g << 8 | b << 16;
}

// Decodes UTF-8 bytes into wide characters (up to the first bad sequence) and encodes those
// back, so both forms hold the same characters.
void setTextForms(const ByteString &bytes, std::string *text, std::wstring *wideText) {
  *wideText = utf8ToWide(std::string_view(bytes.chars(), static_cast<size_t>(bytes.length())));
  *text = wideToUtf8(*wideText);
}

void appendEncoded(const UnicodeOutputMap *map, Unicode u, ByteString *out) {
  char buf[8];
  out->appendBytes(buf, map->encode(u, buf, sizeof(buf)));
}

// Keeps a word's glyph bounds only when they give each character of its wide text its two.
void checkBounds(KvPdfSubText *word) {
  if (word->charBounds.size() != 2 * word->wideText.size()) {
    std::vector<float>().swap(word->charBounds);
  }
}

// Appends a glyph's bounds [lo, hi] along x from two of its edges.
void putBounds(std::vector<float> *out, double a, double b) {
  out->push_back(static_cast<float>(std::min(a, b)));
  out->push_back(static_cast<float>(std::max(a, b)));
}

// A layout word's characters through the map; for a horizontal word of several characters in
// a Unicode encoding also the model word's glyph bounds, character by character: a character
// the map writes gives one character of the wide text (checkBounds drops bounds where that
// does not hold). The bounds of a word of one glyph are its box.
void encodeModelWord(const LayoutWord *w, const UnicodeOutputMap *map, bool keep,
                     KvPdfSubText *word, ByteString *bytes) {
  const size_t count = static_cast<size_t>(std::max(w->charCount, 0));
  const bool bounds = word->horizontal && count > 1 && map->isUnicodeOutput() && keep;
  if (bounds) {
    word->charBounds.reserve(2 * count);
  }
  char buf[8];
  for (size_t i = 0; i < count; ++i) {
    const int n = map->encode(w->chars[i], buf, sizeof(buf));
    bytes->appendBytes(buf, n);
    if (bounds && n > 0) {
      putBounds(&word->charBounds, w->edges[i], w->edges[i + 1]);
    }
  }
}

// The angle a line's baseline runs at on the page (KvPdfText::angle); a line of vertical
// writing has its own way of standing (KvPdfText::verticalWriting) and none.
double lineAngle(const LayoutLine *line, bool verticalWriting) {
  if (line->angle != 0 || verticalWriting) {
    return verticalWriting ? 0 : line->angle;
  }
  switch (line->rotation) {
  case 1:
    return -90; // down the page
  case 2:
    return 180;
  case 3:
    return 90;
  default:
    return 0;
  }
}

// Hands one piece to the output function.
void emit(TextOutputFunc output, void *stream, const ByteString &piece) {
  if (output) {
    output(stream, piece.chars(), piece.length());
  }
}

void emitCrLf(TextOutputFunc output, void *stream) {
  if (output) {
    output(stream, "\r\n", 2);
  }
}

} // namespace

int LayoutPage::encodeRun(const Unicode *chars, int length, const UnicodeOutputMap *map,
                          ByteString *out) const {
  if (!map || length <= 0) {
    return 0;
  }
  char buf[8];
  auto put = [&](Unicode u) {
    int n = map->encode(u, buf, sizeof(buf));
    out->appendBytes(buf, n);
    return n;
  };
  if (!map->isUnicodeOutput()) {
    int bytes = 0;
    for (int i = 0; i < length; ++i) {
      bytes += put(chars[i]);
    }
    return bytes;
  }
  ReadingOrder order;
  if (!findReadingOrder(chars, length, leftToRight, &order)) {
    for (int i = 0; i < length; ++i) {
      put(chars[i]);
    }
    return length;
  }
  // The line in reading order. A right-to-left line is one embedding, with its left-to-right
  // words in embeddings of their own; a left-to-right line embeds its right-to-left runs.
  const std::vector<unsigned char> &levels = order.levels;
  const unsigned char inner = order.rightToLeft ? 2 : 1;
  if (order.rightToLeft) {
    put(0x202B);
  }
  int i = 0;
  while (i < length) {
    if (levels[static_cast<size_t>(i)] < inner) {
      put(order.chars[static_cast<size_t>(i++)]);
      continue;
    }
    int j = i;
    bool strong = !order.rightToLeft;
    for (; j < length && levels[static_cast<size_t>(j)] >= inner; ++j) {
      strong = strong || isLeftToRightChar(order.chars[static_cast<size_t>(j)]);
    }
    // Numbers read the same in a right-to-left line without an embedding of their own.
    if (strong) {
      put(order.rightToLeft ? 0x202A : 0x202B);
    }
    for (; i < j; ++i) {
      put(order.chars[static_cast<size_t>(i)]);
    }
    if (strong) {
      put(0x202C);
    }
  }
  if (order.rightToLeft) {
    put(0x202C);
  }
  return length;
}

void LayoutPage::writeText(void *stream, TextOutputFunc output, bool physicalLayout) {
  UnicodeOutputMap *map = globalConfig ? globalConfig->textEncodingMap() : nullptr;
  if (!map) {
    return;
  }
  const UnicodeOutputMapHold mapHold(map);
  ByteString space;
  appendEncoded(map, 0x20, &space);
  ByteString eol;
  switch (globalConfig->textEol()) {
  case kLineEndDos:
    appendEncoded(map, 0x0D, &eol);
    appendEncoded(map, 0x0A, &eol);
    break;
  case kLineEndMac:
    appendEncoded(map, 0x0D, &eol);
    break;
  default:
    appendEncoded(map, 0x0A, &eol);
    break;
  }
  if (rawOrder) {
    writeRaw(stream, output, map, space, eol);
  } else if (physicalLayout) {
    writePhysical(stream, output, map, space);
  } else {
    writeReadingOrder(stream, output, map, space);
  }
}

void LayoutPage::writeRaw(void *stream, TextOutputFunc output, const UnicodeOutputMap *map,
                          const ByteString &space, const ByteString &eol) {
  for (const LayoutWord *w = rawWords; w; w = w->next) {
    ByteString s;
    encodeRun(w->chars.data(), w->charCount, map, &s);
    emit(output, stream, s);
    const LayoutWord *next = w->next;
    if (next && std::fabs(next->base - w->base) < 0.5 * w->fontSize) {
      if (next->xMin > w->xMax + 0.15 * w->fontSize) {
        emit(output, stream, space);
      }
    } else {
      emit(output, stream, eol);
    }
  }
}

void LayoutPage::writePhysical(void *stream, TextOutputFunc output, const UnicodeOutputMap *map,
                               const ByteString &space) {
  std::vector<LayoutLineFragment> fragments;
  fragments.reserve(256);
  for (LayoutBlock *block : blocks) {
    for (LayoutLine *line = block->lines; line; line = line->next) {
      LayoutLineFragment f;
      f.init(line, 0, line->charCount);
      f.place(true);
      fragments.push_back(f);
    }
  }
  // Lines of the page's columns of vertical writing: in bands of columns that each take their
  // place among the other lines by where they stand.
  std::vector<char> isColumn(fragments.size());
  bool anyColumn = false;
  for (size_t i = 0; i < fragments.size(); ++i) {
    isColumn[i] = isUprightColumn(fragments[i].line);
    anyColumn = anyColumn || isColumn[i];
  }
  if (!anyColumn) {
    const int p = primaryRotation;
    layoutMergeSort(fragments, [p](const LayoutLineFragment &a, const LayoutLineFragment &b) {
      return compareFragmentsTopLeft(a, b, p);
    });
  } else {
    std::vector<LayoutLineFragment> columns, others;
    for (size_t i = 0; i < fragments.size(); ++i) {
      (isColumn[i] ? columns : others).push_back(fragments[i]);
    }
    const int q = rotationBesideColumns(blocks, primaryRotation);
    layoutMergeSort(others, [q](const LayoutLineFragment &a, const LayoutLineFragment &b) {
      return compareFragmentsTopLeft(a, b, q);
    });
    layoutMergeSort(columns, [](const LayoutLineFragment &a, const LayoutLineFragment &b) {
      return compareFragmentsTopLeft(a, b, 1);
    });
    fragments = placeColumnBands(others, columns, [](const LayoutLineFragment &f) {
      return ReadingBox{f.xMin, f.xMax, f.yMin, f.yMax};
    });
    for (size_t i = 0; i < fragments.size(); ++i) {
      isColumn[i] = isUprightColumn(fragments[i].line);
    }
  }

  if (modelPage) {
    for (const LayoutLineFragment &f : fragments) {
      if (std::unique_ptr<KvPdfText> text{makeModelText(f, map)}) {
        modelPage->texts.push_back(text.get());
        text.release(); // the page's
      }
    }
    modelPage->width = pageWidth;
    modelPage->height = pageHeight;
  }

  int col = 0;
  for (size_t i = 0; i < fragments.size(); ++i) {
    const LayoutLineFragment &f = fragments[i];
    for (; col < f.column; ++col) {
      emit(output, stream, space);
    }
    ByteString s;
    col = layoutAddCount(col,
                         encodeRun(&f.line->chars[static_cast<size_t>(f.start)], f.length, map, &s));
    emit(output, stream, s);

    const bool last = i + 1 == fragments.size();
    const double fontSize = f.line->firstWord ? f.line->firstWord->fontSize : 0;
    const LayoutLineFragment *next = last ? nullptr : &fragments[i + 1];
    // Between a column and a line across the page the baselines run on different axes: one
    // line end.
    const bool acrossKinds = !last && isColumn[i] != isColumn[i + 1];
    if (last || acrossKinds || next->column < col ||
        std::fabs(next->base - f.base) > 0.5 * fontSize) {
      int n = 1;
      if (!last && !acrossKinds) {
        n = saturatedTrunc((next->base - f.base) / fontSize);
        n = n < 1 ? 1 : n > 5 ? 5 : n;
      }
      for (int k = 0; k < n; ++k) {
        emitCrLf(output, stream);
      }
      col = 0;
    }
  }
}

void LayoutPage::writeReadingOrder(void *stream, TextOutputFunc output,
                                   const UnicodeOutputMap *map, const ByteString &space) {
  for (const LayoutFlow *flow = flows; flow; flow = flow->next) {
    for (const LayoutBlock *block = flow->firstBlock; block; block = block->next) {
      for (const LayoutLine *line = block->lines; line; line = line->next) {
        int n = line->charCount;
        if (line->hyphenated && (line->next || block->next)) {
          --n; // the hyphen joins the word to the next line
        }
        ByteString s;
        encodeRun(line->chars.data(), n, map, &s);
        emit(output, stream, s);
        if (line->hyphenated) {
          continue;
        }
        if (line->next) {
          emit(output, stream, space);
        } else if (block->next) {
          const LayoutWord *mine = block->lines->firstWord;
          const LayoutWord *theirs = block->next->lines ? block->next->lines->firstWord : nullptr;
          if (mine && theirs && theirs->fontSize == mine->fontSize) {
            emit(output, stream, space);
          } else {
            emitCrLf(output, stream);
          }
        }
      }
    }
    emitCrLf(output, stream);
    emitCrLf(output, stream);
  }
}

KvPdfText *LayoutPage::makeModelText(const LayoutLineFragment &fragment,
                                     const UnicodeOutputMap *map) {
  KvPdf *owner = modelPage->owner;
  const LayoutLine *line = fragment.line;
  const LayoutWord *first = line->firstWord;
  std::unique_ptr<KvPdfText> text(new KvPdfText());
  text->xMin = fragment.xMin;
  text->xMax = fragment.xMax;
  text->yMin = fragment.yMin;
  text->yMax = fragment.yMax;

  const FontStyle style = fontStyleOf(first ? first->font : nullptr);
  text->fontName = owner ? owner->sharedFontName(style.name) : KvPdfSharedName(style.name);
  text->bold = style.bold;
  text->italic = style.italic;
  // The nearest whole size: 9.96 points are 10, not 9.
  text->fontSize = first ? saturatedTrunc(std::floor(first->fontSize + 0.5)) : 0;
  text->column = fragment.column;
  text->color = first ? colorOf(first) : 0;
  if (owner) {
    owner->addFontName(style.name);
    owner->addColor(text->color);
  }

  ByteString encoded;
  encodeRun(&line->chars[static_cast<size_t>(fragment.start)], fragment.length, map, &encoded);
  setTextForms(encoded, &text->text, &text->wideText);
  text->baseline = fragment.base;

  // Upright glyphs down the page; a page turned by its rotation shows them turned.
  bool verticalWriting = false;
  for (const LayoutWord *w = first; w; w = w->next) {
    text->verticalWriting = text->verticalWriting || (w->verticalWriting && w->rotation == 1);
    verticalWriting = verticalWriting || w->verticalWriting;
  }
  text->angle = lineAngle(line, verticalWriting);
  ReadingOrder order;
  if (map->isUnicodeOutput() &&
      findReadingOrder(&line->chars[static_cast<size_t>(fragment.start)], fragment.length,
                       leftToRight, &order)) {
    text->rightToLeft = order.rightToLeft;
    appendReadingOrderWords(line, fragment.start, order, map, text.get());
  } else {
    std::size_t wordCount = 0;
    for (const LayoutWord *w = first; w; w = w->next) {
      ++wordCount;
    }
    text->words.reserve(wordCount);
    for (const LayoutWord *w = first; w; w = w->next) {
      KvPdfSubText word = modelWord(w);
      ByteString wordBytes;
      encodeModelWord(w, map, glyphBoundsKept, &word, &wordBytes);
      setTextForms(wordBytes, &word.text, &word.wideText);
      checkBounds(&word);
      // Only a font change that the line's spacing left without a space glues two words.
      word.fontBreak = w->fontBreak && w->next && !w->spaceFollows;
      word.spacesAfter = w->spaceFollows ? w->followingSpaces : 1;
      text->words.push_back(std::move(word));
    }
  }

  if (text->text.empty()) {
    return nullptr;
  }
  return text.release();
}

KvPdfSubText LayoutPage::modelWord(const LayoutWord *w) {
  KvPdf *owner = modelPage ? modelPage->owner : nullptr;
  KvPdfSubText word;
  word.fontSize = w->fontSize;
  word.baseline = w->base;
  word.invisible = w->invisible;
  word.horizontal = (w->rotation == 0 || w->rotation == 2) && !w->slanted;
  const FontStyle wordStyle = fontStyleOf(w->font);
  word.fontName = owner ? owner->sharedFontName(wordStyle.name) : KvPdfSharedName(wordStyle.name);
  word.bold = wordStyle.bold;
  word.italic = wordStyle.italic;
  word.color = colorOf(w);
  if (owner) {
    owner->addFontName(wordStyle.name);
    owner->addColor(word.color);
  }
  word.xMin = w->xMin;
  word.xMax = w->xMax;
  word.yMin = w->yMin;
  word.yMax = w->yMax;
  return word;
}

void LayoutPage::appendReadingOrderWords(const LayoutLine *line, int start,
                                         const ReadingOrder &order, const UnicodeOutputMap *map,
                                         KvPdfText *text) {
  // The word and the position in it of every character of the line; -1 for the spaces
  // between words.
  const size_t lineLength = static_cast<size_t>(line->charCount);
  std::vector<const LayoutWord *> wordAt(lineLength, nullptr);
  std::vector<int> indexAt(lineLength, -1);
  size_t k = 0;
  for (const LayoutWord *w = line->firstWord; w && k < lineLength; w = w->next) {
    for (int i = 0; i < w->charCount && k < lineLength; ++i, ++k) {
      wordAt[k] = w;
      indexAt[k] = i;
    }
    if (w->spaceFollows) {
      k += static_cast<size_t>(w->followingSpaces);
    }
  }
  // A word of the model is a piece of a layout word whose characters follow one another in
  // reading order at one level, so a word split by the reading order gives one piece per part.
  const size_t n = order.source.size();
  size_t i = 0;
  while (i < n) {
    const size_t at = static_cast<size_t>(start + order.source[i]);
    const LayoutWord *w = at < lineLength ? wordAt[at] : nullptr;
    if (!w) {
      ++i;
      continue;
    }
    size_t j = i;
    double nearEdge = w->edges[static_cast<size_t>(indexAt[at])];
    double farEdge = nearEdge;
    std::vector<Unicode> chars;
    std::vector<size_t> charIndex; // of each of `chars` in the layout word
    for (; j < n; ++j) {
      const size_t pos = static_cast<size_t>(start + order.source[j]);
      if (pos >= lineLength || wordAt[pos] != w || order.levels[j] != order.levels[i]) {
        break;
      }
      const size_t c = static_cast<size_t>(indexAt[pos]);
      for (double edge : {w->edges[c], w->edges[c + 1]}) {
        nearEdge = std::min(nearEdge, edge);
        farEdge = std::max(farEdge, edge);
      }
      chars.push_back(order.chars[j]);
      charIndex.push_back(c);
    }
    KvPdfSubText word = modelWord(w);
    // A part of a word spans the edges of its characters; a whole word keeps its box.
    if (chars.size() < static_cast<size_t>(w->charCount)) {
      if (w->rotation == 0 || w->rotation == 2) {
        word.xMin = nearEdge;
        word.xMax = farEdge;
      } else {
        word.yMin = nearEdge;
        word.yMax = farEdge;
      }
    }
    ByteString bytes;
    const bool bounds = word.horizontal && chars.size() > 1 && glyphBoundsKept;
    if (bounds) {
      word.charBounds.reserve(2 * chars.size());
    }
    for (size_t c = 0; c < chars.size(); ++c) {
      const int before = bytes.length();
      appendEncoded(map, chars[c], &bytes);
      if (bounds && bytes.length() > before) {
        putBounds(&word.charBounds, w->edges[charIndex[c]], w->edges[charIndex[c] + 1]);
      }
    }
    setTextForms(bytes, &word.text, &word.wideText);
    checkBounds(&word);
    word.rightToLeft = (order.levels[i] & 1) != 0;
    // No space follows in reading order: the next word is written straight after this one.
    const size_t next = j < n ? static_cast<size_t>(start + order.source[j]) : lineLength;
    word.fontBreak = next < lineLength && wordAt[next] != nullptr;
    text->words.push_back(std::move(word));
    i = j;
  }
}
