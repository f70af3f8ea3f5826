// Glyph-name-to-width hash table over the static width entries of one base font.
#ifndef QUENDRA_FONTS_BUILTINWIDTHTABLE_H
#define QUENDRA_FONTS_BUILTINWIDTHTABLE_H

struct BuiltinWidthEntry;

class BuiltinWidthTable {
public:
  // One bucket per entry; the entries are chained in array order, each at the head of its
  // bucket. The entries stay owned by the caller and their chain links are rewritten.
  BuiltinWidthTable(BuiltinWidthEntry *entries, int count);
  ~BuiltinWidthTable();
  BuiltinWidthTable(const BuiltinWidthTable &) = delete;
  BuiltinWidthTable &operator=(const BuiltinWidthTable &) = delete;

  // True with the glyph's width when the font has it; `out` is left alone otherwise.
  bool width(const char *glyphName, unsigned short *out) const;

  // Builds the table of every base font into its metrics record (replacing an older one).
  static void buildAll();
  // Deletes the tables of all base fonts.
  static void releaseAll();

private:
  BuiltinWidthEntry **buckets;
  int bucketCount;
};

#endif
