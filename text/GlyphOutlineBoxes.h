// Outline boxes of glyphs, read from the font programs a document embeds (the box a TrueType
// program's glyph entry gives, else the outline through FreeType): where a glyph's ink lies
// around its origin, which its advance does not tell (a mark drawn with no advance over the
// letter before or after it).
#ifndef QUENDRA_TEXT_GLYPHOUTLINEBOXES_H
#define QUENDRA_TEXT_GLYPHOUTLINEBOXES_H

#include <map>
#include <memory>
#include <utility>

class GfxFont;
class XrefTable;
struct FT_LibraryRec_;

class GlyphOutlineBoxes {
public:
  // Programs kept for this many fonts and bytes at most; more forget the ones read before.
  static constexpr size_t kMaxPrograms = 64;
  static constexpr size_t kMaxKeptBytes = 64 << 20;

  GlyphOutlineBoxes();
  ~GlyphOutlineBoxes();
  GlyphOutlineBoxes(const GlyphOutlineBoxes &) = delete;
  GlyphOutlineBoxes &operator=(const GlyphOutlineBoxes &) = delete;

  // The document whose embedded programs are read (null: none); forgets the programs read.
  void setDocument(XrefTable *xrefA);

  // The outline box of the glyph that `code` (a CID for CID-keyed fonts) selects in `font`, in
  // text space for a font size of 1: x min, y min, x max, y max. False where it is not known:
  // no embedded program (or one FreeType refuses), a Type 3 font, a code without a glyph, or a
  // glyph without an outline.
  bool box(GfxFont *font, unsigned int code, double out[4]);
  // The font's embedded program is read: box() tells where its glyphs draw, or that they draw
  // nothing. False for a font without one, a Type 3 font, or a program FreeType refuses.
  bool hasProgram(GfxFont *font);

private:
  struct Box;
  struct Program;
  // The box of the glyph `code` of `font`, found once; null without the font's program.
  const Box *boxOf(GfxFont *font, unsigned int code);
  // The program of the font, read on first use; null where it cannot be read.
  Program *programOf(GfxFont *font);
  std::unique_ptr<Program> readProgram(GfxFont *font);
  // Keeps the "loca" table of a program with TrueType outlines.
  static void readLoca(Program *program);
  // The box the "glyf" entry of the glyph gives (font units); false where it gives none (no
  // entry, one outside the table, a box of no extent or turned inside out).
  static bool entryBox(Program *program, unsigned int glyph, int box[4]);

  XrefTable *xref = nullptr;
  FT_LibraryRec_ *library = nullptr; // FreeType's, made on first use
  // By the font dictionary's object; null where the program could not be read.
  std::map<std::pair<int, int>, std::unique_ptr<Program>> programs;
  size_t keptBytes = 0; // of the programs kept
};

#endif
