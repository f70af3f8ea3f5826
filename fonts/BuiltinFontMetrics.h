// Static metrics of the 14 standard base fonts and the fallback choice by descriptor flags.
#ifndef QUENDRA_FONTS_BUILTINFONTMETRICS_H
#define QUENDRA_FONTS_BUILTINFONTMETRICS_H

class BuiltinWidthTable;
class ByteString;

// One glyph width of a base font; `next` chains the entries of a hash bucket.
struct BuiltinWidthEntry {
  const char *name;
  unsigned short width; // 1/1000 em
  BuiltinWidthEntry *next;
};

// One base font. All values in 1/1000 em.
struct BuiltinFontMetrics {
  const char *name;
  const char *const *encoding; // 256 glyph names, null where a code has none
  short ascent;
  short descent;
  short bbox[4];                 // x min, y min, x max, y max
  BuiltinWidthTable *widthTable; // null until BuiltinWidthTable::buildAll has run
};

// The width entries of one base font.
struct BuiltinFontWidths {
  BuiltinWidthEntry *entries;
  int count;
};

constexpr int kBuiltinFontCount = 14;

// "Courier" ... "ZapfDingbats", in the fixed index order the fallback list relies on.
extern BuiltinFontMetrics builtinFontMetrics[kBuiltinFontCount];
// builtinFontWidths[i] holds the width entries of builtinFontMetrics[i].
extern const BuiltinFontWidths builtinFontWidths[kBuiltinFontCount];

// Index into builtinFontMetrics by base + bold + italic: base 0 for fixed pitch, 8 for serif,
// else 4; bold adds 2, italic adds 1.
extern const int fallbackFontsByFlags[12];

// The base font whose name equals `name` exactly, or null.
BuiltinFontMetrics *findBuiltinFont(const char *name);
BuiltinFontMetrics *findBuiltinFont(const ByteString *name);

#endif
