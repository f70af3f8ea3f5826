// Simple TrueType fonts without a program named after a Chinese system font in GBK bytes
// ("SongTi", "HeiTi", ... as GB2312 writes them): writers of such files put two-byte GBK codes
// in their strings, so the font is read as a GBK-EUC-H font of Adobe-GB1.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorReport.h"
#include "base/Utf8Codec.h"
#include "fonts/GfxFont.h"
#include "fonts/GfxFontHelpers.h"
#include "fonts/GlobalConfig.h"
#include "pdf/ByteString.h"
#include "pdf/PdfObject.h"

namespace {

// The family names, in GBK bytes.
const char *const kGbkFamilies[] = {
    "\xCB\xCE\xCC\xE5",         // SongTi
    "\xB7\xC2\xCB\xCE",         // FangSong
    "\xB7\xC2\xCB\xCE\xCC\xE5", // FangSongTi
    "\xBA\xDA\xCC\xE5",         // HeiTi
    "\xBF\xAC\xCC\xE5",         // KaiTi
    "\xC1\xA5\xCA\xE9",         // LiShu
};

const char *const kStyles[] = {"", ",Bold", ",Italic", ",BoldItalic"};

// A family name, then optionally "_GB2312", then optionally a style.
bool isGbkFamilyName(const ByteString &name) {
  const std::string s(name.chars(), static_cast<size_t>(name.length()));
  for (const char *family : kGbkFamilies) {
    if (s.compare(0, std::strlen(family), family) != 0) {
      continue;
    }
    std::string rest = s.substr(std::strlen(family));
    if (rest.compare(0, 7, "_GB2312") == 0) {
      rest.erase(0, 7);
    }
    for (const char *style : kStyles) {
      if (rest == style) {
        return true;
      }
    }
  }
  return false;
}

// The font dictionary has a font program ("FontFile", "FontFile2", "FontFile3").
bool hasProgram(PdfDict *fontDict) {
  PdfObject desc, obj;
  if (!fontDict->getResolved("FontDescriptor", &desc)->isDict()) {
    return false;
  }
  for (const char *key : {"FontFile", "FontFile2", "FontFile3"}) {
    if (!desc.dictGetRaw(key, &obj)->isNull()) {
      return true;
    }
  }
  return false;
}

} // namespace

GfxCIDFont *GfxCIDFont::readAsGbk(const char *tag, GfxFontRef identity, ByteString *name,
                                  PdfDict *fontDict) {
  if (!name || !globalConfig || !isGbkFamilyName(*name) || hasProgram(fontDict)) {
    return nullptr;
  }
  // A ToUnicode CMap or a Differences array says how the writer meant its one-byte codes.
  PdfObject obj;
  if (!fontDict->getRaw("ToUnicode", &obj)->isNull() ||
      fontDict->getResolved("Encoding", &obj)->isDict()) {
    return nullptr;
  }
  ByteString collection("Adobe-GB1");
  ByteString cmapName("GBK-EUC-H");
  std::unique_ptr<CodeToUnicodeMap, CodeToUnicodeMapReleaser> unicodeHeld(
      globalConfig->cidToUnicodeMap(&collection));
  if (!unicodeHeld) {
    return nullptr;
  }
  CMyMap *cmap = globalConfig->cidCMap(&collection, &cmapName);
  if (!cmap) {
    return nullptr;
  }
  GfxCIDFont *font;
  try {
    font = new GfxCIDFont(tag, identity, name);
  } catch (...) {
    cmap->release();
    throw;
  }
  CodeToUnicodeMap *unicode = unicodeHeld.release();
  font->cmap = cmap;
  font->cidUnicode = unicode;
  // The font frees its maps when what follows fails; the name stays the caller's.
  std::unique_ptr<GfxCIDFont> held(font);
  struct NameBack {
    GfxCIDFont *font;
    ~NameBack() {
      if (font) {
        font->giveBackName();
      }
    }
  } nameBack{font};
  font->gbkNamed = true;
  font->fontKind = kFontKindCIDType2;
  font->readFontDescriptor(fontDict);
  font->readByteWidths(fontDict);

  // The name as its characters, for the report.
  std::wstring shown;
  const char *p = name->chars();
  int left = name->length();
  while (left > 0) {
    int used = 0;
    Unicode u[kMaxUnicodePerCode];
    const CID cid = cmap->lookupCID(p, left, &used);
    used = used < 1 ? 1 : used > left ? left : used;
    if (unicode->unicodeFor(cid, u, 1) == 1 && u[0] >= 0x20) {
      shown += static_cast<wchar_t>(u[0]);
    } else {
      shown += L'?';
    }
    p += used;
    left -= used;
  }
  reportError(-1, "Font '%s' is named in GBK; its text is read as GBK (Adobe-GB1)",
              wideToUtf8(shown).c_str());

  font->spaceWidthValue = font->byteWidths[0x20]; // the byte 0x20 is GBK's space
  font->okFlag = true;
  nameBack.font = nullptr;
  return held.release();
}

void GfxCIDFont::readByteWidths(PdfDict *fontDict) {
  // Without widths a byte is half an em: a two-byte character one em.
  byteWidths.assign(256, missingWidthValue > 0 ? missingWidthValue * 0.001 : 0.5);
  bool sameWidths = true;
  readCodeWidths(fontDict, 0.001, byteWidths.data(), &sameWidths);

  // The widths by CID, for those who draw CIDs: each CID takes the width of the first code
  // that selects it.
  std::vector<bool> seen(65536, false);
  auto add = [&](const char *bytes, int n) {
    int used = 0;
    const CID cid = cmap->lookupCID(bytes, n, &used);
    if (used != n || cid == 0 || cid >= seen.size() || seen[cid]) {
      return;
    }
    seen[cid] = true;
    double w = 0;
    for (int i = 0; i < n; ++i) {
      w += byteWidths[static_cast<unsigned char>(bytes[i])];
    }
    widthList.push_back({cid, cid, w});
  };
  for (int lead = 0; lead < 256; ++lead) {
    // A lead byte followed by 0 is read as a one-byte code when the CMap has one there.
    const char pair[2] = {static_cast<char>(lead), 0};
    int used = 0;
    cmap->lookupCID(pair, 2, &used);
    if (used == 1) {
      add(pair, 1);
      continue;
    }
    for (int trail = 0; trail < 256; ++trail) {
      const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      add(two, 2);
    }
  }
  std::sort(widthList.begin(), widthList.end(),
            [](const CidWidthRange &a, const CidWidthRange &b) { return a.first < b.first; });
}
