#include "text/GlyphOutlineBoxes.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "fonts/FoFiTrueType.h"
#include "fonts/GfxFont.h"
#include "pdf/Memory.h"

namespace {

FT_CharMap charmapOf(FT_Face face, FT_Encoding encoding) {
  for (int i = 0; i < face->num_charmaps; ++i) {
    if (face->charmaps[i]->encoding == encoding) {
      return face->charmaps[i];
    }
  }
  return nullptr;
}

// The glyphs of the 256 codes of a Type 1 or compact program, as the raster device finds them:
// by the encoding's glyph names, a code without a name through the program's own encoding.
std::vector<unsigned int> glyphsByName(FT_Face face, const char *const *names) {
  std::vector<unsigned int> glyphs(256, 0);
  FT_CharMap builtin = charmapOf(face, FT_ENCODING_ADOBE_CUSTOM);
  if (!builtin) {
    builtin = charmapOf(face, FT_ENCODING_ADOBE_STANDARD);
  }
  for (int code = 0; code < 256; ++code) {
    const char *name = names ? names[code] : nullptr;
    if (name) {
      if (FT_HAS_GLYPH_NAMES(face)) {
        glyphs[static_cast<size_t>(code)] = FT_Get_Name_Index(face, name);
      }
    } else if (builtin && FT_Set_Charmap(face, builtin) == 0) {
      glyphs[static_cast<size_t>(code)] = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
    }
  }
  return glyphs;
}

} // namespace

// A glyph's box in text space for a font size of 1; `known` false where it has none.
struct GlyphOutlineBoxes::Box {
  bool known;
  std::array<double, 4> box;
};

struct GlyphOutlineBoxes::Program {
  FT_Face face = nullptr;
  char *data = nullptr; // the program's bytes, which the face reads
  size_t length = 0;
  // Glyph of each code; empty where the code is the glyph's number.
  std::vector<unsigned int> glyphs;
  // Of a program with TrueType outlines: its "loca" table (entries of 4 bytes where `longLoca`,
  // else of 2) and the length of its "glyf" table, whose entries give the glyphs' boxes.
  std::vector<unsigned char> loca;
  bool longLoca = false;
  FT_ULong glyfLength = 0;
  std::unordered_map<unsigned int, Box> boxes; // by code, as they are asked for

  Program() = default;
  Program(const Program &) = delete;
  Program &operator=(const Program &) = delete;
  ~Program() {
    if (face) {
      FT_Done_Face(face);
    }
    memFree(data);
  }
};

GlyphOutlineBoxes::GlyphOutlineBoxes() = default;

GlyphOutlineBoxes::~GlyphOutlineBoxes() {
  programs.clear();
  if (library) {
    FT_Done_FreeType(library);
  }
}

void GlyphOutlineBoxes::setDocument(XrefTable *xrefA) {
  programs.clear();
  keptBytes = 0;
  xref = xrefA;
}

GlyphOutlineBoxes::Program *GlyphOutlineBoxes::programOf(GfxFont *font) {
  const GfxFontRef identity = font->identity();
  if (identity.number < 0) {
    return nullptr; // a font dictionary given directly: nothing to keep it by
  }
  const std::pair<int, int> key(identity.number, identity.generation);
  auto found = programs.find(key);
  if (found != programs.end()) {
    return found->second.get();
  }
  std::unique_ptr<Program> program = readProgram(font);
  const size_t bytes = program ? program->length + program->loca.size() : 0;
  if (programs.size() >= kMaxPrograms || keptBytes + bytes > kMaxKeptBytes) {
    programs.clear();
    keptBytes = 0;
  }
  keptBytes += bytes;
  std::unique_ptr<Program> &slot = programs[key];
  slot = std::move(program);
  return slot.get();
}

std::unique_ptr<GlyphOutlineBoxes::Program> GlyphOutlineBoxes::readProgram(GfxFont *font) {
  GfxFontKind kind = font->kind();
  if (!xref || kind == kFontKindType3 || kind == kFontKindUnknown ||
      font->embeddedFileRef().number < 0) {
    return nullptr;
  }
  if (!library && FT_Init_FreeType(&library) != 0) {
    library = nullptr;
    return nullptr;
  }
  auto program = std::make_unique<Program>();
  int length = 0;
  program->data = font->loadEmbeddedFile(xref, &length);
  if (!program->data || length <= 0 ||
      FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte *>(program->data), length, 0,
                         &program->face) != 0) {
    program->face = nullptr;
    return nullptr;
  }
  program->length = static_cast<size_t>(length);
  FT_Face face = program->face;
  if (!FT_IS_SCALABLE(face) || face->num_glyphs <= 0 || face->units_per_EM == 0) {
    return nullptr;
  }
  readLoca(program.get());
  if (font->isCidKeyed()) {
    // A CID-keyed font finds its glyphs by CID, whatever kind its program's subtype names (real
    // files mark compact CID programs "Type1C"): a TrueType program through the CID-to-glyph
    // map, a compact one through FreeType, which finds the glyph of a CID.
    const GfxCIDFont *cidFont = static_cast<const GfxCIDFont *>(font);
    if (kind == kFontKindTrueType || kind == kFontKindCIDType2) {
      if (const uint16_t *map = cidFont->cidToGlyphMap()) {
        program->glyphs.assign(map, map + cidFont->cidToGlyphMapLength());
      }
    }
    return program;
  }
  // An OpenType program with compact outlines under a simple font finds its glyphs by name.
  if (length >= 4 && std::memcmp(program->data, "OTTO", 4) == 0) {
    kind = kFontKindType1C;
  }
  switch (kind) {
  case kFontKindType1:
  case kFontKindType1C:
    program->glyphs = glyphsByName(face, static_cast<Gfx8BitFont *>(font)->glyphNames());
    break;
  case kFontKindTrueType: {
    std::unique_ptr<FoFiTrueType> file(
        FoFiTrueType::fromBuffer(reinterpret_cast<const unsigned char *>(program->data), length));
    if (!file) {
      return nullptr;
    }
    uint16_t *map = static_cast<Gfx8BitFont *>(font)->makeTrueTypeGlyphMap(file.get());
    program->glyphs.assign(map, map + 256);
    memFree(map);
    break;
  }
  default: // a compact CID program under a simple font: the code is the glyph's number
    break;
  }
  return program;
}

void GlyphOutlineBoxes::readLoca(Program *program) {
  FT_Face face = program->face;
  const TT_Header *head =
      FT_IS_SFNT(face) ? static_cast<const TT_Header *>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD))
                       : nullptr;
  FT_ULong locaLength = 0;
  if (!head || FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &program->glyfLength) != 0 ||
      FT_Load_Sfnt_Table(face, TTAG_loca, 0, nullptr, &locaLength) != 0 || locaLength == 0) {
    return;
  }
  program->loca.resize(locaLength);
  if (FT_Load_Sfnt_Table(face, TTAG_loca, 0, program->loca.data(), &locaLength) != 0) {
    program->loca.clear();
    return;
  }
  program->longLoca = head->Index_To_Loc_Format != 0;
}

bool GlyphOutlineBoxes::entryBox(Program *program, unsigned int glyph, int box[4]) {
  const size_t size = program->longLoca ? 4 : 2;
  if (program->loca.empty() || glyph >= static_cast<FT_ULong>(program->face->num_glyphs) ||
      (static_cast<size_t>(glyph) + 2) * size > program->loca.size()) {
    return false;
  }
  const unsigned char *entry = program->loca.data() + glyph * size;
  auto offset = [&](size_t at) -> FT_ULong {
    const unsigned char *p = entry + at * size;
    return program->longLoca
               ? static_cast<FT_ULong>(p[0]) << 24 | static_cast<FT_ULong>(p[1]) << 16 |
                     static_cast<FT_ULong>(p[2]) << 8 | p[3]
               : 2 * (static_cast<FT_ULong>(p[0]) << 8 | p[1]);
  };
  const FT_ULong start = offset(0), end = offset(1);
  // An entry holds its number of contours and its box at least.
  FT_Byte bytes[10];
  FT_ULong length = sizeof bytes;
  if (end < start || end - start < length || end > program->glyfLength ||
      FT_Load_Sfnt_Table(program->face, TTAG_glyf, static_cast<FT_Long>(start), bytes, &length) !=
          0) {
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    box[i] = static_cast<int16_t>(bytes[2 + 2 * i] << 8 | bytes[3 + 2 * i]);
  }
  // A box of no extent, or one whose minimum passes its maximum, is not the outline's.
  return box[0] <= box[2] && box[1] <= box[3] && (box[0] < box[2] || box[1] < box[3]);
}

bool GlyphOutlineBoxes::box(GfxFont *font, unsigned int code, double out[4]) {
  const Box *found = boxOf(font, code);
  if (!found || !found->known) {
    return false;
  }
  std::copy(found->box.begin(), found->box.end(), out);
  return true;
}

bool GlyphOutlineBoxes::hasProgram(GfxFont *font) {
  return font && programOf(font);
}

const GlyphOutlineBoxes::Box *GlyphOutlineBoxes::boxOf(GfxFont *font, unsigned int code) {
  Program *program = font ? programOf(font) : nullptr;
  if (!program) {
    return nullptr;
  }
  auto found = program->boxes.find(code);
  if (found == program->boxes.end()) {
    Box box{false, {0, 0, 0, 0}};
    unsigned int glyph = code;
    if (!program->glyphs.empty()) {
      glyph = code < program->glyphs.size() ? program->glyphs[code] : 0;
    }
    FT_Face face = program->face;
    FT_BBox bbox;
    int entry[4];
    if (glyph != 0 && entryBox(program, glyph, entry)) {
      // The box the glyph's entry gives, which spares loading its outline.
      const double em = face->units_per_EM;
      box = {true, {entry[0] / em, entry[1] / em, entry[2] / em, entry[3] / em}};
    } else if (glyph != 0 && glyph < static_cast<unsigned int>(face->num_glyphs) &&
               FT_Load_Glyph(face, glyph,
                             FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP |
                                 FT_LOAD_IGNORE_TRANSFORM) == 0 &&
               face->glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
               face->glyph->outline.n_points > 0 &&
               FT_Outline_Get_BBox(&face->glyph->outline, &bbox) == 0) {
      const double em = face->units_per_EM;
      box = {true, {bbox.xMin / em, bbox.yMin / em, bbox.xMax / em, bbox.yMax / em}};
    }
    found = program->boxes.emplace(code, box).first;
  }
  return &found->second;
}
