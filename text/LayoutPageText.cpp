// The text of a laid-out page: raw, physical-layout and reading-order output through an output
// function, the model texts of physical layout, and the encoding of character runs with their
// directional embedding marks.
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/Utf8Codec.h"
#include "fonts/CharProperties.h"
#include "fonts/GlobalConfig.h"
#include "fonts/UnicodeOutputMap.h"
#include "gfx/SaturatedTrunc.h"
#include "model/KvPdf.h"
#include "pdf/ByteString.h"
#include "text/LayoutGeometry.h"
#include "text/LayoutPage.h"
#include "text/LayoutSort.h"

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
  if (leftToRight) {
    // Runs that start with a right-to-left character and go on while no left-to-right one
    // comes are written reversed inside an embedding.
    int i = 0;
    while (i < length) {
      while (i < length && !isRightToLeftChar(chars[i])) {
        put(chars[i++]);
      }
      if (i < length) {
        int j = i;
        while (j < length && !isLeftToRightChar(chars[j])) {
          ++j;
        }
        put(0x202B);
        for (int k = j - 1; k >= i; --k) {
          put(chars[k]);
        }
        put(0x202C);
        i = j;
      }
    }
  } else {
    // The whole run reversed inside a right-to-left embedding, left-to-right runs kept in
    // their order inside embeddings of their own.
    put(0x202B);
    int i = length;
    while (i > 0) {
      int j = i;
      while (j > 0 && !isLeftToRightChar(chars[j - 1])) {
        --j;
      }
      for (int k = i - 1; k >= j; --k) {
        put(chars[k]);
      }
      i = j;
      if (i > 0) {
        j = i;
        while (j > 0 && !isRightToLeftChar(chars[j - 1])) {
          --j;
        }
        put(0x202A);
        for (int k = j; k < i; ++k) {
          put(chars[k]);
        }
        put(0x202C);
        i = j;
      }
    }
    put(0x202C);
  }
  return length;
}

void LayoutPage::writeText(void *stream, TextOutputFunc output, bool physicalLayout) {
  UnicodeOutputMap *map = globalConfig ? globalConfig->textEncodingMap() : nullptr;
  if (!map) {
    return;
  }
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
  map->release();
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
  const int p = primaryRotation;
  layoutMergeSort(fragments, [p](const LayoutLineFragment &a, const LayoutLineFragment &b) {
    return compareFragmentsTopLeft(a, b, p);
  });

  if (modelPage) {
    for (const LayoutLineFragment &f : fragments) {
      if (KvPdfText *text = makeModelText(f, map)) {
        modelPage->texts.push_back(text);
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
    if (last || next->column < col || std::fabs(next->base - f.base) > 0.5 * fontSize) {
      int n = 1;
      if (!last) {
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
  KvPdfText *text = new KvPdfText();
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

  std::size_t wordCount = 0;
  for (const LayoutWord *w = first; w; w = w->next) {
    ++wordCount;
  }
  text->words.reserve(wordCount);
  for (const LayoutWord *w = first; w; w = w->next) {
    KvPdfSubText word;
    ByteString *wordBytes = w->encodedText();
    setTextForms(*wordBytes, &word.text, &word.wideText);
    delete wordBytes;
    word.fontSize = w->fontSize;
    // Only a font change that the line's spacing left without a space glues two words.
    word.fontBreak = w->fontBreak && w->next && !w->spaceFollows;
    word.invisible = w->invisible;
    word.horizontal = (w->rotation == 0 || w->rotation == 2) && !w->slanted;
    // Upright glyphs down the page; a page turned by its rotation shows them turned.
    text->verticalWriting = text->verticalWriting || (w->verticalWriting && w->rotation == 1);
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
    text->words.push_back(std::move(word));
  }

  if (text->text.empty()) {
    delete text;
    return nullptr;
  }
  return text;
}
