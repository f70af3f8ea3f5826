/*
 * Serves composite fonts, in which a CMap splits the text into codes of varying length and turns
 * each into a CID. Widths, vertical metrics and glyphs go by CID, while a ToUnicode map goes by
 * the character code itself, so two kinds of Unicode map exist and only one of them is in use. The
 * build step loads the CMap first, then the glyph map and metrics, then the Unicode map, and last
 * the space width, which needs all but the glyph map. Decoding then combines the CMap lookup with
 * binary searches in the sorted metric lists.
 */
#include "fonts/GfxFont.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/ErrorReport.h"
#include "fonts/FoFiTrueType.h"
#include "fonts/FoFiType1C.h"
#include "fonts/GfxFontHelpers.h"
#include "fonts/GlobalConfig.h"
#include "fonts/GlyphUnicodes.h"
#include "pdf/ByteString.h"
#include "pdf/Memory.h"
#include "pdf/PdfObject.h"

namespace {

// The CID the CMap gives `code` read as a code of n bytes; false when the CMap has no codes of
// that length (`lengths`: its codeLengths()), `code` does not fit it, or the CMap reads another
// length for it.
bool cidOfCode(const CMyMap *cmap, unsigned int lengths, int code, int n, CID *cid) {
  // Bit n - 1 of lengths stands for codes of n bytes. Code 300 fails for n = 1 because it needs
  // more than eight bits. For n = 4 the size test is skipped, as a shift by 32 would be undefined
  // and an int fits anyway.
  if (!(lengths & (1u << (n - 1))) || (n < 4 && code >= (1 << (8 * n)))) {
    return false;
  }
  char bytes[4];
  for (int i = 0; i < n; ++i) {
    // The highest byte goes first: code 0x41 read as two bytes is 00 41.
    bytes[i] = static_cast<char>((code >> (8 * (n - 1 - i))) & 0xff);
  }
  int used = 0;
  *cid = cmap->lookupCID(bytes, n, &used);
  // The CMap may take fewer bytes than offered, in which case the CID belongs to a different code.
  return used == n;
}

// Index of the last range whose first CID is at or before `cid`, or -1; `ranges` is sorted by
// first CID.
template <class Range> int findRange(const std::vector<Range> &ranges, CID cid) {
  if (ranges.empty() || cid < ranges[0].first) {
    return -1;
  }
  size_t lo = 0;
  size_t hi = ranges.size();
  // Keeps ranges[lo].first at or before cid, with hi either the end or a range that starts after
  // it.
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (cid < ranges[mid].first) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  // Only the range found is tested. With ranges 10 to 20 and 30 to 30, CID 25 lands on the first,
  // lies past its end and gives -1, so callers use their default.
  return cid <= ranges[lo].last ? static_cast<int>(lo) : -1;
}

template <class Range> void sortByFirst(std::vector<Range> *ranges) {
  // The stable sort keeps entries with the same first CID in array order, and findRange lands on
  // the last of them, so the later entry wins.
  std::stable_sort(ranges->begin(), ranges->end(),
                   [](const Range &a, const Range &b) { return a.first < b.first; });
}

} // namespace

//------------------------------------------------------------------------
// construction

GfxCIDFont::GfxCIDFont(XrefTable *xref, const char *tagA, GfxFontRef identity, ByteString *nameA,
                       PdfDict *fontDict)
    : GfxCIDFont(tagA, identity, nameA) {
  try {
    okFlag = build(xref, fontDict);
  } catch (...) {
    giveBackName(); // the destructors free the rest
    throw;
  }
}

// The public constructor delegates here. Once this one has finished, the object counts as
// constructed, so a later throw runs the destructor, which needs these pointers to be null or
// valid. The metrics are those used when "DW" and "DW2" are absent.
GfxCIDFont::GfxCIDFont(const char *tagA, GfxFontRef identity, ByteString *nameA)
    : GfxFont(tagA, identity, nameA, kFontKindUnknown), cmap(nullptr), toUnicode(nullptr),
      cidUnicode(nullptr), defaultWidthValue(1.0), defaultAdvanceY(-1.0), defaultOriginY(0.88) {}

GfxCIDFont::~GfxCIDFont() {
  if (cmap) {
    cmap->release();
  }
  if (toUnicode) {
    toUnicode->release();
  }
  if (cidUnicode) {
    cidUnicode->release();
  }
}

// Returns false when a required entry is missing or unusable, which becomes okFlag. What was
// loaded up to that point stays in the members and is freed by the destructor.
bool GfxCIDFont::build(XrefTable *xref, PdfDict *fontDict) {
  PdfObject descendants;
  if (!fontDict->getResolved("DescendantFonts", &descendants)->isArray()) {
    reportError(-1, "Missing DescendantFonts entry in Type 0 font");
    return false;
  }
  PdfObject descendant;
  // Only the first descendant is used; it supplies the descriptor, the widths and the glyph map,
  // while the encoding and ToUnicode come from the outer dictionary.
  if (!descendants.arrayGetResolved(0, &descendant)->isDict()) {
    reportError(-1, "Bad descendant font in Type 0 font");
    return false;
  }
  PdfDict *desc = descendant.dictValue();

  PdfObject obj;
  desc->getResolved("Subtype", &obj);
  if (obj.isNull()) {
    reportError(-1, "Missing Subtype entry in Type 0 descendant font");
    return false;
  }
  if (obj.isNameEqual("CIDFontType0")) {
    fontKind = kFontKindCIDType0;
  } else if (obj.isNameEqual("CIDFontType2")) {
    fontKind = kFontKindCIDType2;
  } else {
    reportError(-1, "Unknown Type 0 descendant font type '%s'",
                obj.isName() ? obj.nameValue() : "???");
    return false;
  }

  readFontDescriptor(desc);
  findExternalFontFile();

  PdfObject systemInfo;
  if (!desc->getResolved("CIDSystemInfo", &systemInfo)->isDict()) {
    reportError(-1, "Missing CIDSystemInfo dictionary in Type 0 descendant font");
    return false;
  }
  PdfObject registry, ordering;
  systemInfo.dictGetResolved("Registry", &registry);
  systemInfo.dictGetResolved("Ordering", &ordering);
  if (!registry.isString() || !ordering.isString()) {
    reportError(-1, "Invalid CIDSystemInfo dictionary in Type 0 descendant font");
    return false;
  }
  // Registry and ordering are joined into one key, for instance "Adobe" and "Japan1" into
  // "Adobe-Japan1". It selects both the CMap and the collection's Unicode file.
  ByteString collection(*registry.stringValue());
  collection.appendChar('-')->appendString(ordering.stringValue());

  PdfObject encoding;
  fontDict->getResolved("Encoding", &encoding);
  // The encoding is either a named CMap or an embedded stream. Each way out of this choice without
  // a CMap returns false, so the steps below can use cmap without testing it.
  if (encoding.isName()) {
    ByteString cmapName(encoding.nameValue());
    cmap = globalConfig ? globalConfig->cidCMap(&collection, &cmapName) : nullptr;
    if (!cmap) {
      reportError(-1, "Unknown CMap '%s' for character collection '%s'", cmapName.chars(),
                  collection.chars());
      return false;
    }
  } else if (encoding.isStream()) {
    if (!readEmbeddedCMap(encoding, collection)) {
      return false;
    }
  } else {
    reportError(-1, "Missing or invalid Encoding entry in Type 0 font");
    return false;
  }

  // Has to come before the Unicode maps, because readProgramUnicode uses this table to turn glyph
  // values into CID values.
  if (fontKind == kFontKindCIDType2) {
    readCidToGidMap(desc);
  }

  // A real default width is taken as it is, as the widths of "W" are.
  if (desc->getResolved("DW", &obj)->isNumber()) {
    defaultWidthValue = obj.numberValue() * 0.001;
  }
  readWidths(desc);

  // The first number is the vertical origin and the second the advance: [900 -800] gives 0.9 and
  // -0.8. An element that is not a number leaves its own default in place.
  if (desc->getResolved("DW2", &obj)->isArray() && obj.arrayCount() == 2) {
    PdfObject item;
    if (obj.arrayGetResolved(0, &item)->isNumber()) {
      defaultOriginY = item.numberValue() * 0.001;
    }
    if (obj.arrayGetResolved(1, &item)->isNumber()) {
      defaultAdvanceY = item.numberValue() * 0.001;
    }
  }
  readVerticalMetrics(desc);

  readUnicodeMaps(xref, fontDict, collection);
  // Runs last, since it needs the CMap, the final Unicode map and the sorted width list.
  spaceWidthValue = findSpaceWidth();
  return true;
}

void GfxCIDFont::readUnicodeMaps(XrefTable *xref, PdfDict *fontDict,
                                 const ByteString &collection) {
  // A ToUnicode CMap maps the font's character codes, of the lengths its CMap gives. One that
  // maps nothing counts as none. Given as the name of an identity CMap it means that each
  // two-byte code is its own Unicode value.
  PdfObject named;
  fontDict->getResolved("ToUnicode", &named);
  if (named.isNameEqual("Identity-H") || named.isNameEqual("Identity-V")) {
    toUnicode = CodeToUnicodeMap::ucs2Identity();
  } else {
    toUnicode = readToUnicodeCMap(fontDict, cmap->codeLengths(), nullptr);
  }
  // Dropping an empty map here lets the fallbacks below run, which look only at whether toUnicode
  // is null.
  if (toUnicode && !toUnicode->mapsAnyCode()) {
    toUnicode->release();
    toUnicode = nullptr;
  }
  toUnicodeGiven = toUnicode != nullptr;
  readSymbolPrivateUse(toUnicode);
  // Without one, CIDs take the values of the collection's file, else those the embedded
  // program gives its glyphs.
  bool unknownCollection = false;
  if (!toUnicode) {
    // These two collections are not looked up in a collection file and go straight to the embedded
    // program. For the others, a failed lookup is remembered only to choose the error message at
    // the end.
    if (collection.compareCString("Adobe-Identity") != 0 &&
        collection.compareCString("Adobe-UCS") != 0) {
      cidUnicode = globalConfig ? globalConfig->cidToUnicodeMap(&collection) : nullptr;
      unknownCollection = !cidUnicode;
    }
    if (!cidUnicode) {
      cidUnicode = readProgramUnicode(xref);
    }
  }

  // Unicode-to-Unicode remapping configured for the font name. The map may be shared through
  // the collection cache, so later fonts of the collection see the remapped values too.
  if (fontName && globalConfig) {
    if (CodeToUnicodeMap *remap = globalConfig->unicodeToUnicodeMap(fontName)) {
      if (CodeToUnicodeMap *target = toUnicode ? toUnicode : cidUnicode) {
        Unicode values[kMaxUnicodePerCode];
        Unicode mapped[kMaxUnicodePerCode];
        // Values are changed in place, code by code. Only the first value of a code is looked up,
        // and a code the remapping does not know keeps what it had.
        for (int code = 0; code < target->length(); ++code) {
          if (target->unicodeFor(static_cast<CharCode>(code), values, kMaxUnicodePerCode) > 0) {
            int n = remap->unicodeFor(values[0], mapped, kMaxUnicodePerCode);
            if (n > 0) {
              target->setMapping(static_cast<CharCode>(code), mapped, n);
            }
          }
        }
        remap->release();
      } else {
        // With no map to alter, the remapping itself serves as the map by CID. Its reference is
        // taken over by the member, so it is not released here.
        cidUnicode = remap;
      }
    }
  }

  // Any toUnicode still held maps at least one code, so only the map by CID needs the extra test.
  if (!toUnicode && !(cidUnicode && cidUnicode->mapsAnyCode())) {
    noUnicode = true;
    if (unknownCollection) {
      reportError(-1, "Unknown character collection '%s'", collection.chars());
    } else {
      reportError(-1, "No Unicode mapping for font '%s': its text is left out",
                  fontName ? fontName->chars() : tagString->chars());
    }
  }
}

// Derives a map by CID from the embedded program, or returns null when there is no program or it
// gives no values. A non-null result belongs to the caller.
CodeToUnicodeMap *GfxCIDFont::readProgramUnicode(XrefTable *xref) {
  if (fontKind != kFontKindCIDType2 && fontKind != kFontKindCIDType0 &&
      fontKind != kFontKindCIDType0C) {
    return nullptr;
  }
  int length = 0;
  char *data = loadEmbeddedFile(xref, &length);
  if (!data) {
    return nullptr;
  }
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(data);
  // Indexed by glyph, not by CID. It stays empty when the program cannot be parsed, which leads to
  // the null result below.
  std::vector<Unicode> byGlyph;
  if (fontKind == kFontKindCIDType2) {
    if (FoFiTrueType *file = FoFiTrueType::fromBuffer(bytes, length)) {
      byGlyph = trueTypeGlyphUnicodes(*file);
      delete file;
    }
  } else if (FoFiType1C *file = FoFiType1C::fromBuffer(bytes, length)) {
    // A name-keyed program in a CID font: CIDs are glyph indexes.
    byGlyph = compactGlyphUnicodes(*file);
    delete file;
  }
  memFree(data);

  std::vector<Unicode> byCid;
  // An empty table means that CIDs are glyph indexes. Otherwise each CID takes its glyph's value:
  // if cidToGid[5] is 12 and glyph 12 stands for 0x41, then CID 5 gets 0x41.
  if (cidToGid.empty()) {
    byCid = std::move(byGlyph);
  } else {
    byCid.assign(cidToGid.size(), 0);
    for (size_t cid = 0; cid < cidToGid.size(); ++cid) {
      // The table may name glyphs the program does not have; those CIDs keep 0.
      if (cidToGid[cid] < byGlyph.size()) {
        byCid[cid] = byGlyph[cidToGid[cid]];
      }
    }
  }
  // The test also holds for an empty list, so a program without any values gives no map rather
  // than an empty one.
  if (std::all_of(byCid.begin(), byCid.end(), [](Unicode u) { return u == 0; })) {
    return nullptr;
  }
  return new CodeToUnicodeMap(nullptr, byCid.data(), static_cast<int>(byCid.size()), true,
                              nullptr, 0, 0);
}

double GfxCIDFont::findSpaceWidth() {
  // In vertical writing the advance runs along y, so no horizontal space width is given.
  if (writingMode() != 0) {
    return 0;
  }
  Unicode u[2];
  bool found = false;
  CID cid = 0;
  // The space may go by a stand-in value when no code stands for U+0020.
  bool hasSpace = false;
  Unicode standIn = 0;
  auto note = [&](int count) {
    if (count == 1) {
      hasSpace = hasSpace || u[0] == 0x20;
      if (standIn == 0 && (u[0] == 0x09 || u[0] == 0xA0)) {
        standIn = u[0];
      }
    }
  };
  if (toUnicode) {
    // The first code that stands for a space alone, and its CID.
    const unsigned int lengths = cmap->codeLengths();
    // The table is indexed by character code, but widths go by CID, so the code still has to pass
    // through the CMap. If no length yields a CID, the search goes on with the next code for a
    // space.
    for (int code = 0; code < toUnicode->length() && !found; ++code) {
      const int count = toUnicode->unicodeFor(static_cast<CharCode>(code), u, 2);
      note(count);
      if (count != 1 || u[0] != 0x20) {
        continue;
      }
      // Code 3 is tried as 03, then as 00 03 and so on, limited to the lengths the CMap has. The
      // shortest that the CMap accepts wins.
      for (int n = 1; n <= 4 && !found; ++n) {
        found = cidOfCode(cmap, lengths, code, n, &cid);
      }
    }
  } else if (cidUnicode) {
    // This map is already indexed by CID, so the position found is the CID itself.
    for (int c = 0; c < cidUnicode->length() && !found; ++c) {
      const int count = cidUnicode->unicodeFor(static_cast<CharCode>(c), u, 2);
      note(count);
      found = count == 1 && u[0] == 0x20;
      cid = static_cast<CID>(c);
    }
  }
  spaceStandInValue = hasSpace ? 0 : standIn;
  if (!found) {
    return 0;
  }
  // A space missing from the width list has the default width, exactly as decodeNextChar would
  // report it.
  const int r = findRange(widthList, cid);
  return r >= 0 ? widthList[static_cast<size_t>(r)].width : defaultWidthValue;
}

// Loads the CMap from a stream in the font. Returns false when the stream is too large or cannot
// be read as a CMap, and the build then fails.
bool GfxCIDFont::readEmbeddedCMap(const PdfObject &stream, const ByteString &collection) {
  char *data = nullptr;
  int length = 0;
  if (!readFontStream(stream, kMaxFontStreamBytes, &data, &length)) {
    reportError(-1, "CMap stream is larger than %d bytes", kMaxFontStreamBytes);
    return false;
  }
  PdfObject obj;
  ByteString name(stream.streamDict()->getResolved("CMapName", &obj)->isName() ? obj.nameValue()
                                                                               : "");
  ByteString *usedName = nullptr;
  // A CMap may build on another one given by name. One given as a stream is reported and ignored,
  // and loading goes on without the base.
  if (stream.streamDict()->getResolved("UseCMap", &obj)->isName()) {
    usedName = new ByteString(obj.nameValue());
  } else if (!obj.isNull()) {
    reportError(-1, "Embedded CMap '%s' uses a CMap stream; only named CMaps are read",
                name.chars());
  }
  // The stream data may be null even after a successful read, so a valid pointer is passed in its
  // place.
  cmap = globalConfig ? globalConfig->cidCMapFromText(&collection, &name, usedName,
                                                     data ? data : "", length)
                      : nullptr;
  delete usedName;
  memFree(data);
  if (!cmap) {
    reportError(-1, "Unreadable CMap stream in Type 0 font");
    return false;
  }
  return true;
}

void GfxCIDFont::readCidToGidMap(PdfDict *descendant) {
  PdfObject obj;
  descendant->getResolved("CIDToGIDMap", &obj);
  // Leaving cidToGid empty means that CIDs are used as glyph indexes. The error returns below have
  // the same effect.
  if (obj.isNull() || obj.isNameEqual("Identity")) {
    return;
  }
  if (!obj.isStream()) {
    reportError(-1, "Invalid CIDToGIDMap entry in CID font");
    return;
  }
  char *data = nullptr;
  int length = 0;
  if (!readFontStream(obj, kMaxFontStreamBytes, &data, &length)) {
    reportError(-1, "CIDToGIDMap stream is larger than %d bytes", kMaxFontStreamBytes);
    return;
  }
  // Each entry is two bytes, high byte first: 01 2C is glyph 300. A single byte left at the end is
  // ignored, by the rounding here and by the loop condition.
  cidToGid.resize(static_cast<size_t>(length / 2));
  for (int i = 0; i + 1 < length; i += 2) {
    cidToGid[static_cast<size_t>(i / 2)] =
        static_cast<uint16_t>((static_cast<unsigned char>(data[i]) << 8) |
                              static_cast<unsigned char>(data[i + 1]));
  }
  memFree(data);
}

// Reads two forms that may be mixed. [10 12 500 20 [600 700]] gives CIDs 10 to 12 a width of 0.5,
// CID 20 a width of 0.6 and CID 21 a width of 0.7.
void GfxCIDFont::readWidths(PdfDict *descendant) {
  static const char *const kBadWidths = "Bad widths array in Type 0 font";
  PdfObject w;
  if (!descendant->getResolved("W", &w)->isArray()) {
    return;
  }
  const int count = w.arrayCount();
  PdfObject first, second, value;
  int i = 0;
  while (i + 1 < count) {
    w.arrayGetResolved(i, &first);
    w.arrayGetResolved(i + 1, &second);
    if (!first.isInt()) {
      reportError(-1, "%s", kBadWidths);
      // Moves on by a single element after a bad entry, so reading can pick up again at the next
      // integer.
      i += 1;
    } else if (second.isInt() && i + 2 < count) {
      if (w.arrayGetResolved(i + 2, &value)->isNumber()) {
        widthList.push_back({static_cast<CID>(first.intValue()),
                             static_cast<CID>(second.intValue()), value.numberValue() * 0.001});
      } else {
        reportError(-1, "%s", kBadWidths);
      }
      // All three elements are skipped even if the width was bad, which keeps the reading aligned
      // with the next entry.
      i += 3;
    } else if (second.isArray()) {
      CID cid = static_cast<CID>(first.intValue());
      for (int k = 0; k < second.arrayCount(); ++k) {
        if (second.arrayGetResolved(k, &value)->isNumber()) {
          widthList.push_back({cid, cid, value.numberValue() * 0.001});
          ++cid;
        } else {
          reportError(-1, "%s", kBadWidths);
        }
      }
      i += 2;
    } else {
      reportError(-1, "%s", kBadWidths);
      i += 1;
    }
  }
  // Entries may come in any order in the array, but findRange works only on a list sorted by first
  // CID.
  sortByFirst(&widthList);
}

// Works like readWidths, with three numbers instead of one: advance, then origin x and y. [5 7
// -900 400 850] gives CIDs 5 to 7 an advance of -0.9 and the origin 0.4, 0.85.
void GfxCIDFont::readVerticalMetrics(PdfDict *descendant) {
  static const char *const kBadWidths = "Bad widths (W2) array in Type 0 font";
  PdfObject w2;
  if (!descendant->getResolved("W2", &w2)->isArray()) {
    return;
  }
  const int count = w2.arrayCount();
  PdfObject first, second, values[3];
  // Reads elements start .. start + 2 of an array into values[]; false unless all are numbers.
  auto readTriple = [&values](const PdfObject &array, int start) {
    bool numbers = true;
    for (int k = 0; k < 3; ++k) {
      // The element is read before the earlier result is considered, so all three slots are
      // refreshed even after one fails.
      numbers = array.arrayGetResolved(start + k, &values[k])->isNumber() && numbers;
    }
    return numbers;
  };
  // Takes its numbers from the last readTriple, so it may be called only after that returned true.
  auto rangeOf = [&values](CID low, CID high) {
    return CidVerticalRange{low, high, values[0].numberValue() * 0.001,
                            values[1].numberValue() * 0.001, values[2].numberValue() * 0.001};
  };
  int i = 0;
  while (i + 1 < count) {
    w2.arrayGetResolved(i, &first);
    w2.arrayGetResolved(i + 1, &second);
    if (!first.isInt()) {
      reportError(-1, "%s", kBadWidths);
      i += 1;
    } else if (second.isInt() && i + 4 < count) {
      if (readTriple(w2, i + 2)) {
        verticalList.push_back(rangeOf(static_cast<CID>(first.intValue()),
                                       static_cast<CID>(second.intValue())));
      } else {
        reportError(-1, "%s", kBadWidths);
      }
      i += 5;
    } else if (second.isArray()) {
      CID cid = static_cast<CID>(first.intValue());
      // Each group of three describes one CID, counted up from the first: a list of six numbers
      // after 20 covers CIDs 20 and 21.
      for (int k = 0; k < second.arrayCount(); k += 3) {
        if (readTriple(second, k)) {
          verticalList.push_back(rangeOf(cid, cid));
          ++cid;
        } else {
          reportError(-1, "%s", kBadWidths);
        }
      }
      i += 2;
    } else {
      reportError(-1, "%s", kBadWidths);
      i += 1;
    }
  }
  sortByFirst(&verticalList);
}

//------------------------------------------------------------------------
// decoding

int GfxCIDFont::writingMode() const {
  // Reduces the CMap's value to 0 or 1, and counts a font without a CMap as horizontal.
  return cmap && cmap->writingMode() == 1 ? 1 : 0;
}

int GfxCIDFont::decodeNextChar(const char *bytes, int length, CharCode *code, Unicode *unicode,
                               int unicodeCapacity, int *unicodeCount, double *dx, double *dy,
                               double *originX, double *originY) const {
  *dx = *dy = *originX = *originY = 0;
  // A font whose build failed may have no CMap. It consumes one byte and yields nothing.
  if (!cmap) {
    *code = 0;
    *unicodeCount = 0;
    return 1;
  }
  int used = 0;
  // The code handed back is the CID, not the bytes of the text; the character code is formed below
  // only for the ToUnicode lookup.
  const CID cid = cmap->lookupCID(bytes, length, &used);
  *code = cid;
  if (toUnicode) {
    // By the character code: its bytes as one big-endian number.
    CharCode charCode = 0;
    // The CMap can report more bytes than the input holds. The character code then stays 0 and
    // nothing beyond the input is read. Normally the bytes 12 34 make 0x1234.
    if (used <= length) {
      for (int i = 0; i < used && i < 4; ++i) {
        charCode = (charCode << 8) | static_cast<unsigned char>(bytes[i]);
      }
    }
    *unicodeCount = toUnicode->unicodeFor(charCode, unicode, unicodeCapacity);
  } else {
    *unicodeCount = cidUnicode ? cidUnicode->unicodeFor(cid, unicode, unicodeCapacity) : 0;
  }
  // When present, these widths take the place of the width list and the vertical metrics. The
  // advance is the sum over the bytes of the code, within the input.
  if (!byteWidths.empty()) {
    for (int i = 0; i < used && i < length; ++i) {
      *dx += byteWidths[static_cast<unsigned char>(bytes[i])];
    }
  } else if (writingMode() == 0) {
    int r = findRange(widthList, cid);
    *dx = r >= 0 ? widthList[static_cast<size_t>(r)].width : defaultWidthValue;
  } else {
    // Vertical writing leaves dx at 0 and moves along y. Without an entry the origin lies at half
    // the default width, not half the width of this CID, so 0.5 for a default of 1.0.
    int r = findRange(verticalList, cid);
    if (r >= 0) {
      const CidVerticalRange &v = verticalList[static_cast<size_t>(r)];
      *dy = v.advance;
      *originX = v.originX;
      *originY = v.originY;
    } else {
      *dy = defaultAdvanceY;
      *originX = defaultWidthValue / 2;
      *originY = defaultOriginY;
    }
  }
  return used;
}

CodeToUnicodeMap *GfxCIDFont::unicodeMap() const {
  // The index of the result depends on the font: character codes when there is a ToUnicode map,
  // CIDs otherwise. The caller must release a non-null result.
  CodeToUnicodeMap *map = toUnicode ? toUnicode : cidUnicode;
  if (map) {
    map->retain();
  }
  return map;
}

// Gives a map indexed by CID whichever kind the font holds. The result is either a shared map with
// an added reference or a new one, so the caller releases it in both cases.
CodeToUnicodeMap *GfxCIDFont::unicodeMapByCid() const {
  if (!toUnicode) {
    if (cidUnicode) {
      cidUnicode->retain();
    }
    return cidUnicode;
  }
  // The first code with a value that selects each CID.
  constexpr CID kCids = 0x10000;
  // Holds -1 for a CID that no code has selected yet. The lowest code is kept when several select
  // the same CID, because codes are visited in rising order.
  std::vector<int> firstCode(kCids, -1);
  CID last = 0;
  const unsigned int lengths = cmap->codeLengths();
  Unicode u[kMaxUnicodePerCode];
  for (int code = 0; code < toUnicode->length(); ++code) {
    if (toUnicode->unicodeFor(static_cast<CharCode>(code), u, 1) == 0) {
      continue;
    }
    // The code at each length its CMap has codes of.
    for (int n = 1; n <= 4; ++n) {
      CID cid = 0;
      // One number can be a valid code at several lengths, 41 and 00 41 for instance, and each may
      // select its own CID, so no length ends the search.
      if (!cidOfCode(cmap, lengths, code, n, &cid)) {
        continue;
      }
      // CID 0 is also what a code the CMap does not define selects.
      if (cid > 0 && cid < kCids && firstCode[cid] < 0) {
        firstCode[cid] = code;
        last = std::max(last, cid);
      }
    }
  }
  // Sized to the highest CID found and filled with zeros, so CIDs between the mapped ones have no
  // value. If nothing was found, the map has the single entry for CID 0.
  std::vector<Unicode> none(last + 1, 0);
  CodeToUnicodeMap *map = new CodeToUnicodeMap(nullptr, none.data(), static_cast<int>(none.size()),
                                               true, nullptr, 0, 0);
  for (CID cid = 1; cid <= last; ++cid) {
    if (firstCode[cid] >= 0) {
      // The earlier loop asked for one value just to test the code; here the full sequence is
      // read, so a ligature keeps all its characters.
      const int count =
          toUnicode->unicodeFor(static_cast<CharCode>(firstCode[cid]), u, kMaxUnicodePerCode);
      map->setMapping(cid, u, count);
    }
  }
  return map;
}

// The string belongs to the CMap and must not be freed by the caller; it is null when the font has
// no CMap.
const ByteString *GfxCIDFont::collectionName() const {
  return cmap ? cmap->collection() : nullptr;
}
