/*
 * Derives Unicode values for glyphs from their names and, for TrueType programs, from a cmap
 * first. The two whole-font functions return vectors indexed by glyph, where 0 marks a glyph
 * without a value, and both map names through unicodeOfGlyphName. That function yields one
 * character, while unicodesOfGlyphNameParts can write several for a name made of components.
 * Hexadecimal names must pass hexRun and isCharacter, so bad digits, zero, surrogates and values
 * above 0x10FFFF are dropped.
 */
#include "fonts/GlyphUnicodes.h"

#include <cstring>
#include <string>

#include "fonts/FoFiTrueType.h"
#include "fonts/FoFiType1C.h"
#include "fonts/GlobalConfig.h"

namespace {

bool isPrivateUse(Unicode u) {
  return (u >= 0xE000 && u <= 0xF8FF) || u >= 0xF0000;
}

// The value of `digits` hexadecimal digits at s, or -1.
long hexRun(const char *s, size_t digits) {
  long v = 0;
  // A NUL is no digit, so a string shorter than the run ends the scan with -1 at its terminator.
  // Callers ask for at most six digits, which a long holds.
  for (size_t i = 0; i < digits; ++i) {
    const char c = s[i];
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                         : -1;
    if (d < 0) {
      return -1;
    }
    v = v * 16 + d;
  }
  return v;
}

bool isCharacter(long v) {
  return v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
}

} // namespace

Unicode unicodeOfGlyphName(const char *name) {
  if (!name || !*name) {
    return 0;
  }
  if (globalConfig) {
    // The full name is tried first, suffix included, so a table entry for a suffixed name wins
    // over its base.
    if (Unicode u = globalConfig->unicodeForGlyphName(name)) {
      return u;
    }
  }
  const std::string base(name, std::strcspn(name, "."));
  if (base.size() >= 7 && base.compare(0, 3, "uni") == 0) {
    // "uniXXXX": the first character of a sequence of four-digit groups.
    const long v = hexRun(base.c_str() + 3, 4);
    return isCharacter(v) ? static_cast<Unicode>(v) : 0;
  }
  if (base.size() >= 5 && base.size() <= 7 && base[0] == 'u') {
    const long v = hexRun(base.c_str() + 1, base.size() - 1);
    return isCharacter(v) ? static_cast<Unicode>(v) : 0;
  }
  if (base != name && globalConfig) {
    return globalConfig->unicodeForGlyphName(base.c_str());
  }
  return 0;
}

int unicodesOfGlyphNameParts(const char *name, Unicode *out, int capacity) {
  if (!name) {
    return 0;
  }
  const std::string base(name, std::strcspn(name, "."));
  int count = 0;
  size_t start = 0;
  // After the last component start is one past the size, which ends the loop. For "f_i" start goes
  // 0, 2, 4 against a size of 3. A trailing underscore gives start equal to the size and an empty
  // part, which is skipped.
  while (start <= base.size() && count < capacity) {
    size_t end = base.find('_', start);
    if (end == std::string::npos) {
      end = base.size();
    }
    const std::string part = base.substr(start, end - start);
    start = end + 1;
    if (part.empty()) {
      continue;
    }
    if (const Unicode u = globalConfig ? globalConfig->unicodeForGlyphName(part.c_str()) : 0) {
      out[count++] = u;
      continue;
    }
    const size_t digits = part.size() - 1;
    // "uni00660069" has 11 characters, so 8 digits remain and form the groups 0x0066 and 0x0069.
    if (part.size() >= 7 && (part.size() - 3) % 4 == 0 && part.compare(0, 3, "uni") == 0) {
      // Every group must stand for a character, or the component maps to nothing.
      std::vector<Unicode> groups;
      for (size_t i = 3; i < part.size(); i += 4) {
        const long v = hexRun(part.c_str() + i, 4);
        if (!isCharacter(v)) {
          groups.clear();
          break;
        }
        groups.push_back(static_cast<Unicode>(v));
      }
      for (size_t i = 0; i < groups.size() && count < capacity; ++i) {
        out[count++] = groups[i];
      }
    } else if (part[0] == 'u' && digits >= 4 && digits <= 6) {
      const long v = hexRun(part.c_str() + 1, digits);
      if (isCharacter(v)) {
        out[count++] = static_cast<Unicode>(v);
      }
    }
  }
  return count;
}

std::vector<Unicode> trueTypeGlyphUnicodes(const FoFiTrueType &file) {
  const int glyphs = file.glyphCount();
  std::vector<Unicode> values(static_cast<size_t>(glyphs > 0 ? glyphs : 0), 0);
  int unicodeCmap = file.findCmap(3, 1);
  for (int i = 0; unicodeCmap < 0 && i < file.cmapCount(); ++i) {
    if (file.cmapPlatformId(i) == 0) {
      unicodeCmap = i;
    }
  }
  file.forEachCodeGlyph(unicodeCmap, [&values](int code, int glyph) {
    if (glyph >= static_cast<int>(values.size()) || !isCharacter(code)) {
      return;
    }
    Unicode &v = values[static_cast<size_t>(glyph)];
    // The first code delivered for a glyph stays, unless it is private-use and a later one is not:
    // 0xE001 gives way to 0x41, and a following 0x42 changes nothing.
    if (v == 0 || (isPrivateUse(v) && !isPrivateUse(static_cast<Unicode>(code)))) {
      v = static_cast<Unicode>(code);
    }
  });
  for (size_t glyph = 0; glyph < values.size(); ++glyph) {
    if (values[glyph] == 0 || isPrivateUse(values[glyph])) {
      // A private-use value from the cmap is replaced only when the name yields something;
      // otherwise it stays.
      if (Unicode u = unicodeOfGlyphName(file.nameOfGlyph(static_cast<int>(glyph)))) {
        values[glyph] = u;
      }
    }
  }
  return values;
}

std::vector<Unicode> compactGlyphUnicodes(const FoFiType1C &file) {
  std::vector<Unicode> values;
  // The charset of a CID-keyed font holds CIDs instead of string identifiers, so it offers no
  // glyph names to map.
  if (file.isCidKeyed() || file.glyphCount() <= 0) {
    return values;
  }
  values.assign(static_cast<size_t>(file.glyphCount()), 0);
  char buf[256];
  for (int glyph = 0; glyph < file.glyphCount(); ++glyph) {
    int sid = 0;
    bool ok = true;
    if (file.charsetEntry(glyph, &sid)) {
      const char *name = file.stringForSid(sid, buf, &ok);
      // An unresolved string or ".notdef" leaves the glyph at the 0 assigned above.
      if (ok && std::strcmp(name, ".notdef") != 0) {
        values[static_cast<size_t>(glyph)] = unicodeOfGlyphName(name);
      }
    }
  }
  return values;
}
