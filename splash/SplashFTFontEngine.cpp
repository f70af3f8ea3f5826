#include "splash/SplashFTFontEngine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "fonts/GfxFont.h"
#include "fonts/GlobalConfig.h"
#include "fonts/GlyphNameTable.h"
#include "pdf/ByteString.h"
#include "pdf/DataFile.h"
#include "pdf/Memory.h"
#include "splash/SplashFTFontFile.h"

namespace {

// The bytes of a regular file of at most kMaxFontStreamBytes (memAlloc'd), or null.
char *readFontFile(const char *path, int *length) {
  *length = 0;
  FILE *f = openDataFile(path, kMaxFontStreamBytes);
  if (!f) {
    return nullptr;
  }
  std::vector<char> bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    if (bytes.size() + n > static_cast<size_t>(kMaxFontStreamBytes)) {
      std::fclose(f);
      return nullptr;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  std::fclose(f);
  if (bytes.empty()) {
    return nullptr;
  }
  char *data = static_cast<char *>(memAlloc(static_cast<int>(bytes.size())));
  std::memcpy(data, bytes.data(), bytes.size());
  *length = static_cast<int>(bytes.size());
  return data;
}

// The Unicode value of a glyph name: the configuration's table, the built-in one, or a
// "uniXXXX" name; 0 when unknown.
unsigned int unicodeOfName(const char *name) {
  if (globalConfig) {
    if (const unsigned int u = globalConfig->unicodeForGlyphName(name)) {
      return u;
    }
  }
  if (const unsigned int u = builtinUnicodeForGlyphName(name)) {
    return u;
  }
  if (std::strncmp(name, "uni", 3) == 0 && std::strlen(name) == 7) {
    char *end = nullptr;
    const unsigned long u = std::strtoul(name + 3, &end, 16);
    if (end && *end == '\0') {
      return static_cast<unsigned int>(u);
    }
  }
  return 0;
}

FT_CharMap charmapOf(FT_Face face, FT_Encoding encoding) {
  for (int i = 0; i < face->num_charmaps; ++i) {
    if (face->charmaps[i]->encoding == encoding) {
      return face->charmaps[i];
    }
  }
  return nullptr;
}

unsigned int charIndex(FT_Face face, FT_CharMap charmap, unsigned long code) {
  if (!charmap || FT_Set_Charmap(face, charmap) != 0) {
    return 0;
  }
  return FT_Get_Char_Index(face, code);
}

// Glyph numbers of the 256 codes of a Type 1 or compact Type 1 program: by the encoding's
// glyph names; a code without a name goes through the program's own encoding, and a name the
// program lacks through its Unicode map.
std::vector<unsigned int> glyphsByName(FT_Face face, const char *const *encoding) {
  std::vector<unsigned int> map(256, 0);
  FT_CharMap builtin = charmapOf(face, FT_ENCODING_ADOBE_CUSTOM);
  if (!builtin) {
    builtin = charmapOf(face, FT_ENCODING_ADOBE_STANDARD);
  }
  FT_CharMap unicode = charmapOf(face, FT_ENCODING_UNICODE);
  const bool names = FT_HAS_GLYPH_NAMES(face);
  for (int code = 0; code < 256; ++code) {
    const char *name = encoding ? encoding[code] : nullptr;
    unsigned int glyph = 0;
    if (!name) {
      glyph = charIndex(face, builtin, static_cast<unsigned long>(code));
    } else {
      if (names) {
        glyph = FT_Get_Name_Index(face, name);
      }
      if (glyph == 0 && unicode) {
        if (const unsigned int u = unicodeOfName(name)) {
          glyph = charIndex(face, unicode, u);
        }
      }
    }
    map[static_cast<size_t>(code)] = glyph;
  }
  return map;
}

// Glyph numbers of a stand-in program: by each code's Unicode value in the program's Unicode
// map, else (simple fonts) by the encoding's glyph names.
std::vector<unsigned int> glyphsByUnicode(FT_Face face, const SplashUnicodeLookup &lookup,
                                          const char *const *encoding) {
  std::vector<unsigned int> map;
  if (lookup.simple) {
    map = glyphsByName(face, encoding);
  }
  const std::vector<unsigned int> &unicode = *lookup.unicode;
  if (map.size() < unicode.size()) {
    map.resize(unicode.size(), 0);
  }
  FT_CharMap charmap = charmapOf(face, FT_ENCODING_UNICODE);
  if (!charmap || FT_Set_Charmap(face, charmap) != 0) {
    return map;
  }
  for (size_t code = 0; code < unicode.size(); ++code) {
    if (unicode[code] != 0) {
      if (const unsigned int glyph = FT_Get_Char_Index(face, unicode[code])) {
        map[code] = glyph;
      }
    }
  }
  return map;
}

} // namespace

SplashFTFontEngine *SplashFTFontEngine::make(bool antialias) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    return nullptr;
  }
  return new SplashFTFontEngine(lib, antialias);
}

SplashFTFontEngine::~SplashFTFontEngine() {
  FT_Done_FreeType(lib);
}

SplashFontFile *SplashFTFontEngine::load(SplashFontFileID *id, const SplashFontSource &source,
                                         SplashFontManager::LoadKind kind,
                                         const char *const *encoding, unsigned short *codeToGlyph,
                                         int codeToGlyphLength, const SplashUnicodeLookup *lookup) {
  // The bytes and the table are this function's whatever happens, a failed allocation too.
  std::unique_ptr<char, MemFreeDeleter> data(source.data);
  std::unique_ptr<unsigned short, MemFreeDeleter> table(codeToGlyph);
  std::vector<unsigned int> map;
  if (kind == SplashFontManager::kLoadTrueType && codeToGlyph && codeToGlyphLength > 0) {
    map.assign(codeToGlyph, codeToGlyph + codeToGlyphLength);
  }
  table.reset();

  // Files are read whole, within the size bound of embedded programs; a device, pipe or
  // folder is never opened.
  int length = source.length;
  if (!data && source.fileName) {
    data.reset(readFontFile(source.fileName, &length));
  }
  if (!data || length <= 0) {
    return nullptr;
  }
  FT_Face face = nullptr;
  const FT_Error error =
      FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte *>(data.get()), length, 0, &face);
  if (error == FT_Err_Out_Of_Memory) {
    throw std::bad_alloc();
  }
  if (error != 0) {
    return nullptr;
  }
  struct FaceHold {
    FT_Face face;
    ~FaceHold() {
      if (face) {
        FT_Done_Face(face);
      }
    }
  } faceHold{face};
  if (!FT_IS_SCALABLE(face) || face->num_glyphs <= 0) {
    return nullptr;
  }
  if (kind == SplashFontManager::kLoadType1 || kind == SplashFontManager::kLoadCompactType1) {
    map = glyphsByName(face, encoding);
  } else if (kind == SplashFontManager::kLoadSubstitute && lookup && lookup->unicode) {
    map = glyphsByUnicode(face, *lookup, encoding);
  }
  std::unique_ptr<ByteString> name(source.fileName ? new ByteString(source.fileName) : nullptr);
  SplashFontFile *file = new SplashFTFontFile(
      this, id, name.get(), source.deleteFile && source.fileName, data.get(), face, std::move(map));
  // The file's from here on.
  name.release();
  data.release();
  faceHold.face = nullptr;
  return file;
}
