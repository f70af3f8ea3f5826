// The document setup's resource scan and the definition of the fonts the pages use.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/ErrorReport.h"
#include "devices/PSOutputDev.h"
#include "fonts/FoFiTrueType.h"
#include "fonts/FoFiType1C.h"
#include "fonts/GfxFont.h"
#include "fonts/GfxFontHelpers.h"
#include "fonts/GlobalConfig.h"
#include "fonts/PsText.h"
#include "fonts/UnicodeOutputMap.h"
#include "gfx/GfxInterpreter.h"
#include "pdf/Annotation.h"
#include "pdf/ByteString.h"
#include "pdf/DataFile.h"
#include "pdf/DocCatalog.h"
#include "pdf/Memory.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfPage.h"
#include "pdf/Stream.h"
#include "pdf/StreamEncoders.h"
#include "pdf/XrefTable.h"

namespace {

// Fonts with exactly these names are used by name and without scaling in defineFont when no
// earlier choice applies.
const char *const kStandardFontNames[14] = {
    "Courier",          "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",        "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Symbol",           "Times-Roman",    "Times-Bold",        "Times-Italic",
    "Times-BoldItalic", "ZapfDingbats"};

// mWidth is the width of the glyph "m" as a fraction of the font size; defineFont divides the
// document font's own "m" width by it to get the horizontal scale.
struct SubstituteFont {
  const char *name;
  double mWidth;
};

// By fixed pitch (8), serif (4), bold (2) and italic (1).
const SubstituteFont kSubstituteFonts[12] = {
    {"Helvetica", 0.833},      {"Helvetica-Oblique", 0.833},
    {"Helvetica-Bold", 0.889}, {"Helvetica-BoldOblique", 0.889},
    {"Times-Roman", 0.788},    {"Times-Italic", 0.722},
    {"Times-Bold", 0.833},     {"Times-BoldItalic", 0.778},
    {"Courier", 0.6},          {"Courier-Oblique", 0.6},
    {"Courier-Bold", 0.6},     {"Courier-BoldOblique", 0.6}};

// A Type 1 program's clear-text and binary parts. Programs stored as PFB segments (0x80, the
// segment type, a 32-bit little-endian length) lose their segment headers first, and their
// segment lengths stand for Length1 and Length2. The clear text ends after the "eexec" token
// and the white space after it (the binary part never begins with white space): Length1 of
// some files ends a few bytes before or after that. The binary part runs for Length2 bytes,
// or to where Length1 + Length2 put its end when that is later; a few bytes of the zeros that
// follow the program do no harm after it has closed its file. Without "eexec", Length1 holds.
void splitType1Program(std::string *program, int length1, int length2, size_t *clearLength,
                       size_t *binaryBytes) {
  std::string &data = *program;
  // Starts from the highest byte, at + 3: the bytes 00 02 00 00 give 512. The caller must make
  // sure that four bytes exist there.
  auto segmentLength = [&](size_t at) {
    uint32_t n = 0;
    for (int k = 3; k >= 0; --k)
      n = (n << 8) | static_cast<unsigned char>(data[at + static_cast<size_t>(k)]);
    return static_cast<size_t>(n);
  };
  // Only data that starts with a clear-text segment is taken as PFB; anything else keeps its bytes
  // and the given lengths.
  if (data.size() >= 6 && static_cast<unsigned char>(data[0]) == 0x80 && data[1] == 1) {
    std::string clear, binary;
    size_t pos = 0;
    while (pos + 6 <= data.size() && static_cast<unsigned char>(data[pos]) == 0x80) {
      const int type = data[pos + 1];
      // A length that runs past the data is cut to what is left, so a shortened program still
      // yields its parts.
      const size_t length = std::min(segmentLength(pos + 2), data.size() - pos - 6);
      // Clear text after the binary part is the trailer of zeros. It ends the loop and is dropped,
      // because embedType1Font writes its own.
      if (type == 1 && binary.empty())
        clear.append(data, pos + 6, length);
      else if (type == 2)
        binary.append(data, pos + 6, length);
      else
        break;
      pos += 6 + length;
    }
    length1 = static_cast<int>(std::min<size_t>(clear.size(), INT_MAX));
    length2 = static_cast<int>(std::min<size_t>(binary.size(), INT_MAX));
    // The caller's string is replaced, so the lengths returned apply to the data without headers.
    data = clear + binary;
  }
  const size_t l1 = length1 > 0 ? static_cast<size_t>(length1) : 0;
  const size_t l2 = length2 > 0 ? static_cast<size_t>(length2) : 0;
  size_t clearEnd = std::min(l1, data.size());
  size_t binaryLength = l2;
  for (size_t at = data.find("eexec"); at != std::string::npos; at = data.find("eexec", at + 1)) {
    // White space or an edge of the data must stand on both sides, so "eexec" inside a longer word
    // is passed over and the search goes on.
    const bool startsToken = at == 0 || std::isspace(static_cast<unsigned char>(data[at - 1]));
    const size_t after = at + 5;
    if (!startsToken ||
        (after < data.size() && !std::isspace(static_cast<unsigned char>(data[after]))))
      continue;
    clearEnd = after;
    // The zero byte is tested first because strchr also finds the string's terminator, which would
    // make a zero byte count as white space.
    while (clearEnd < data.size() && data[clearEnd] != '\0' &&
           std::strchr(" \t\r\n", data[clearEnd]))
      ++clearEnd;
    // With lengths 1000 and 500 and the binary part starting at 998, 502 bytes are taken to reach
    // the stated end at 1500; starting at 1003 it keeps the full 500.
    if (l1 + l2 > clearEnd) binaryLength = std::max(l2, l1 + l2 - clearEnd);
    break;
  }
  // The first four bytes tell hexadecimal from binary, whatever Length2 says.
  *clearLength = clearEnd;
  *binaryBytes = std::min(std::max<size_t>(binaryLength, 4), data.size() - clearEnd);
}

} // namespace

// A font is known by its object number and generation, not by its name, so two fonts with one name
// are each defined.
bool PSOutputDev::fontDefined(GfxFontRef id) const {
  for (const GfxFontRef &d : definedFontIds)
    if (d.number == id.number && d.generation == id.generation) return true;
  return false;
}

// Pages of the range: their resources and the resources of their annotation appearances.
void PSOutputDev::scanPages(DocCatalog *catalog, int firstPage, int lastPage) {
  if (!catalog) return;
  for (int p = firstPage; p <= lastPage; ++p) {
    // Page numbers start at 1; those outside the document are skipped rather than reported.
    if (p < 1 || p > catalog->pageCount()) continue;
    PdfPage *page = catalog->page(p);
    if (page->resourceDict()) scanResources(page->resourceDict(), 0);
    PdfObject annots;
    page->annotationsResolved(&annots);
    AnnotationList list(xrefTable, catalog, &annots);
    for (int i = 0; i < list.count(); ++i) {
      const PdfObject &chosen = list.annotation(i)->appearanceObject();
      PdfObject appearance;
      // The chosen appearance may be a reference or the object itself; both end up in one local
      // object.
      if (chosen.isRef() && xrefTable)
        xrefTable->loadObject(chosen.refNumber(), chosen.refGeneration(), &appearance);
      else
        chosen.copyTo(&appearance);
      if (appearance.isStream()) {
        PdfObject res;
        appearance.streamDict()->getResolved("Resources", &res);
        // An appearance is itself a form, so its resources count as one level below the page.
        if (res.isDict()) scanResources(res.dictValue(), 1);
      }
    }
  }
}

// Fonts of the dictionary, then the resources of its forms and patterns; the depth is that of
// the interpreter's form nesting and the reference stack catches cycles.
void PSOutputDev::scanResources(PdfDict *resources, int depth) {
  if (depth > GfxInterpreter::kMaxNestingDepth) return;
  PdfObject fontRaw;
  // The raw entry is kept beside the resolved one because the font set is also given the reference
  // when the dictionary is an indirect object.
  resources->getRaw("Font", &fontRaw);
  PdfObject fontDict;
  if (fontRaw.isRef())
    resources->getResolved("Font", &fontDict);
  else
    resources->getRaw("Font", &fontDict);
  if (fontDict.isDict()) {
    GfxFontSet set(xrefTable, fontRaw.isRef() ? &fontRaw : nullptr, fontDict.dictValue());
    for (int i = 0; i < set.count(); ++i) {
      GfxFont *font = set.fontAt(i);
      // Entries that could not be read as fonts are skipped. The resources and depth go along for
      // Type 3 fonts.
      if (font && font->ok()) defineFont(font, resources, depth);
    }
  }
  // Images in a form, a glyph or a pattern cell take their data from arrays of the setup.
  if (outputMode == kPsModeForm || inGlyphOrPattern) {
    PdfObject group;
    resources->getResolved("XObject", &group);
    if (group.isDict()) {
      PdfDict *dict = group.dictValue();
      for (int i = 0; i < dict->count(); ++i) {
        PdfObject value;
        dict->valueResolvedAt(i, &value);
        if (!value.isStream() || !value.streamDict()) continue;
        PdfObject subtype;
        value.streamDict()->getResolved("Subtype", &subtype);
        if (!subtype.isName() || std::strcmp(subtype.nameValue(), "Image") != 0) continue;
        PdfObject raw;
        // The array is named after the image's object number, so an image written directly in the
        // dictionary has no name to use and is reported.
        dict->valueRawAt(i, &raw);
        if (raw.isRef())
          emitImageData(raw.refNumber(), raw.refGeneration(), value.streamValue());
        else
          reportError(-1, "Image in resource dict is not an indirect reference");
      }
    }
  }
  for (const char *key : {"XObject", "Pattern"}) {
    PdfObject group;
    resources->getResolved(key, &group);
    if (!group.isDict()) continue;
    PdfDict *dict = group.dictValue();
    // The flag holds for everything reached through a pattern, at any depth below it, and is put
    // back afterwards so that later siblings are not treated as pattern content.
    const int savedInPattern = inGlyphOrPattern;
    if (std::strcmp(key, "Pattern") == 0) inGlyphOrPattern = 1;
    for (int i = 0; i < dict->count(); ++i) {
      PdfObject raw;
      dict->valueRawAt(i, &raw);
      bool onStack = false;
      if (raw.isRef()) {
        // A reference that is already being scanned further up would lead back into itself.
        for (const GfxFontRef &r : xobjectStack)
          if (r.number == raw.refNumber() && r.generation == raw.refGeneration()) onStack = true;
        if (onStack) continue;
        // The flag is part of the key because the same form can need its images written inside a
        // pattern but not on a page; one scan does not stand for the other.
        const auto key = std::make_tuple(raw.refNumber(), raw.refGeneration(), inGlyphOrPattern);
        auto scanned = scannedXObjects.find(key);
        // An earlier scan at the same or a smaller depth reached at least as far before the
        // nesting limit. A form first met at depth 5 is scanned again at depth 2, but then not at
        // depth 3.
        if (scanned != scannedXObjects.end() && scanned->second <= depth) continue;
        scannedXObjects[key] = depth;
        xobjectStack.push_back({raw.refNumber(), raw.refGeneration()});
      }
      PdfObject value;
      dict->valueResolvedAt(i, &value);
      // Forms and tiling patterns are streams, while a shading pattern can be a plain dictionary.
      PdfDict *sub = value.isStream() ? value.streamDict()
                     : value.isDict() ? value.dictValue()
                                      : nullptr;
      if (sub) {
        PdfObject res;
        sub->getResolved("Resources", &res);
        if (res.isDict()) scanResources(res.dictValue(), depth + 1);
      }
      // Matches the push above; the skipped cases continue before anything is pushed.
      if (raw.isRef()) xobjectStack.pop_back();
    }
    inGlyphOrPattern = savedInPattern;
  }
}

// The decoded data of an image as an array of strings, "ImData_%d_%d": hexadecimal at level 1
// or when asked for, else base 85; a new string begins once one holds more than 225
// characters.
void PSOutputDev::emitImageData(int number, int generation, Stream *str) {
  // Base 85 strings need a level 2 interpreter, so the lower levels always get hexadecimal.
  const bool hex = psLevel <= kPsLevel1Sep || (globalConfig && globalConfig->psAsciiHex());
  std::unique_ptr<StreamEncoder> enc;
  if (hex)
    enc.reset(new ASCIIHexEncoder(str));
  else
    enc.reset(new ASCII85Encoder(str));
  std::vector<std::string> strings = encodedStrings(enc.get(), hex, 225);
  PsText t;
  // dup leaves the array on the stack after it is named; each line below stores one string in it,
  // and the last pop removes it.
  t.putInt(static_cast<int64_t>(strings.size())).put(" array dup /ImData_").putInt(number);
  t.put("_").putInt(generation).put(" exch def\n");
  for (size_t i = 0; i < strings.size(); ++i) {
    t.put("dup ").putInt(static_cast<int64_t>(i)).put(hex ? " <" : " <~").put(strings[i]);
    t.put(hex ? "> put\n" : "~> put\n");
  }
  t.put("pop\n");
  emitPiece(t);
  // Records that this image's array has been written.
  imageDataIds.push_back({number, generation});
}

// The encoder's output without line ends, up to its end marker, as strings: groups of one
// character ("z"), or one and up to 1 (hex) or 4 (base 85) more; a new string begins after a
// group once one holds more than `limit` characters.
std::vector<std::string> PSOutputDev::encodedStrings(Stream *enc, bool hex, size_t limit) {
  // The two encoders end their data with "~>" or ">"; the first character of that marker is enough
  // to stop.
  const char endMark = hex ? '>' : '~';
  enc->rewind();
  std::vector<std::string> strings(1);
  for (;;) {
    int c;
    // Line ends are skipped before each character, since the encoder may break a line in the
    // middle of a group.
    do {
      c = enc->readByte();
    } while (c == '\n' || c == '\r');
    if (c == EOF || c == endMark) break;
    std::string &cur = strings.back();
    cur += static_cast<char>(c);
    // "z" stands alone for four zero bytes in base 85 and does not occur in hexadecimal.
    if (c != 'z') {
      for (int k = 0; k < (hex ? 1 : 4); ++k) {
        do {
          c = enc->readByte();
        } while (c == '\n' || c == '\r');
        if (c == EOF || c == endMark) break;
        cur += static_cast<char>(c);
      }
      // The inner break leaves only the group's loop; this one ends the reading when the data
      // stops inside a group, and the characters already taken are kept.
      if (c == EOF || c == endMark) break;
    }
    // Groups are never split, so each string decodes on its own. At a limit of 225, hexadecimal
    // strings end at 226 characters and base 85 ones at 230 at most. Data that ends just after a
    // full string leaves an empty one last.
    if (cur.size() > limit) strings.emplace_back();
  }
  enc->finish();
  return strings;
}

// The safe form of the embedded font's name; "FontFile%d_%d" of its stream without one.
std::string PSOutputDev::embeddedFontName(GfxFont *font) {
  // The stream's number and generation keep the fallback names of different programs apart.
  const ByteString *embedded = font->embeddedFontName();
  if (embedded && embedded->length() > 0) return safePsFontName(embedded->chars());
  GfxFontRef ref = font->embeddedFileRef();
  return "FontFile" + std::to_string(ref.number) + "_" + std::to_string(ref.generation);
}

// Opens the resource and adds the font to the list of supplied fonts kept for the document
// comments. The closing %%EndResource is left to the method that embeds the font.
void PSOutputDev::beginFontResource(const std::string &psName) {
  PsText t;
  t.put("%%BeginResource: font ").putName(psName.c_str()).put("\n");
  emitPiece(t);
  suppliedFontComments += "%%+ font ";
  appendPsName(&suppliedFontComments, psName.data(), psName.size());
  suppliedFontComments += "\n";
}

// The clear-text part is copied; the encrypted part is copied when it is already hexadecimal,
// else written in hexadecimal; then the 512 zeros and cleartomark.
void PSOutputDev::embedType1Font(GfxFontRef fileRef, const std::string &psName) {
  for (const GfxFontRef &r : embeddedFontFileIds)
    if (r.number == fileRef.number && r.generation == fileRef.generation) return;
  // Recorded before the stream is read, so a program that fails is reported once and not tried
  // again for another font that shares it.
  embeddedFontFileIds.push_back(fileRef);
  PdfObject obj;
  if (xrefTable) xrefTable->loadObject(fileRef.number, fileRef.generation, &obj);
  if (!obj.isStream()) {
    reportError(-1, "Embedded font file object is not a stream");
    return;
  }
  PdfDict *dict = obj.streamDict();
  if (!dict) {
    reportError(-1, "Embedded font stream is missing its dictionary");
    return;
  }
  PdfObject l1, l2, l3;
  dict->getResolved("Length1", &l1);
  dict->getResolved("Length2", &l2);
  dict->getResolved("Length3", &l3);
  // All three lengths must be integers, although only the first two are used; the trailer that
  // Length3 describes is written here in fixed form.
  if (!l1.isInt() || !l2.isInt() || !l3.isInt()) {
    reportError(-1, "Missing length fields in embedded font stream dictionary");
    return;
  }
  char *raw = nullptr;
  int rawLength = 0;
  if (!readFontStream(obj, kMaxFontStreamBytes, &raw, &rawLength)) {
    reportError(-1, "Embedded font file is larger than %d bytes", kMaxFontStreamBytes);
    return;
  }
  std::string program(raw ? raw : "", static_cast<size_t>(rawLength));
  memFree(raw);
  size_t clearLength = 0, binaryLength = 0;
  splitType1Program(&program, l1.intValue(), l2.intValue(), &clearLength, &binaryLength);

  // The resource is opened only after the stream has been read and split, so the failures above
  // leave nothing in the output.
  beginFontResource(psName);
  emitBytes(program.data(), static_cast<int>(clearLength));
  if (binaryLength < 4) {
    reportError(-1, "Unexpected end of file in embedded font stream");
    return;
  }
  const auto *binary = reinterpret_cast<const unsigned char *>(program.data()) + clearLength;
  // The Type 1 format tells the two forms apart by the first four bytes of the encrypted part: if
  // all are hexadecimal digits it is text, otherwise binary.
  bool hex = true;
  for (int i = 0; i < 4; ++i)
    hex = hex && std::isxdigit(binary[i]);
  if (hex) {
    emitBytes(reinterpret_cast<const char *>(binary), static_cast<int>(binaryLength));
  } else {
    static const char kDigits[] = "0123456789abcdef";
    std::string buf;
    // Room for two digits per byte and a line end after every 32 bytes, which makes lines of 64
    // digits.
    buf.reserve(binaryLength * 2 + binaryLength / 32 + 1);
    for (size_t i = 0; i < binaryLength; ++i) {
      if (i > 0 && i % 32 == 0) buf += '\n';
      buf += kDigits[binary[i] >> 4];
      buf += kDigits[binary[i] & 15];
    }
    if (binaryLength % 32 != 0) buf += '\n';
    emitBytes(buf.data(), static_cast<int>(buf.size()));
  }
  // Eight lines of 64 zeros make the 512 that follow the encrypted part, whose program ends by
  // closing its file; cleartomark then clears the stack down to the mark left there.
  for (int i = 0; i < 8; ++i)
    emitText("0000000000000000000000000000000000000000000000000000000000000000\n");
  emitText("cleartomark\n%%EndResource\n");
}

// An external Type 1 file is copied as it is, once per file.
void PSOutputDev::embedExternalType1Font(const ByteString *path, const std::string &psName) {
  for (const std::string &p : externalFontFiles)
    if (p == path->chars()) return;
  // Recorded before the file is opened, so a path that cannot be opened is reported once only.
  externalFontFiles.push_back(path->chars());
  // Only regular files are read, so a device or pipe cannot block.
  FILE *f = openDataFile(path->chars(), LONG_MAX);
  if (!f) {
    reportError(-1, "Couldn't open external font file");
    return;
  }
  beginFontResource(psName);
  // The file passes through a small buffer, so its size does not matter for memory; unlike an
  // embedded program it is neither split nor converted.
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    emitBytes(buf, static_cast<int>(n));
  std::fclose(f);
  emitText("%%EndResource\n");
}

namespace {

// The converters take a plain function and an untyped pointer; the pointer must be the
// PSOutputDev, which is what embedConvertedFont passes.
void writeToDevice(void *device, const char *data, int len) {
  static_cast<PSOutputDev *>(device)->emitBytes(data, len);
}

} // namespace

// Embedded programs (or an external TrueType file) the font converters turn into PostScript.
// A TrueType program met a second time (another encoding) is written again under the name
// with "_%d".
void PSOutputDev::embedConvertedFont(GfxFont *font, std::string &psName, EmbedKind kind,
                                     bool external) {
  // psName belongs to the caller and may be changed here, by a suffix or by the program's own
  // name, so the caller must read it after this call.
  bool trueType = kind == kEmbedTrueType || kind == kEmbedCidTrueType;
  bool seen = false;
  if (external) {
    // External files are recognised by path and embedded ones by object reference, in the same
    // lists that the Type 1 methods use.
    const ByteString *path = font->externalFontFile();
    for (const std::string &p : externalFontFiles)
      if (p == path->chars()) seen = true;
    if (!seen) externalFontFiles.push_back(path->chars());
  } else {
    GfxFontRef fileRef = font->embeddedFileRef();
    for (const GfxFontRef &r : embeddedFontFileIds)
      if (r.number == fileRef.number && r.generation == fileRef.generation) seen = true;
    if (!seen) embeddedFontFileIds.push_back(fileRef);
  }
  if (seen) {
    // Other kinds need only one copy. A TrueType font carries its encoding and glyph map in the
    // written definition, so another font on the same program needs its own, such as Abc_5 when
    // the counter is at 5.
    if (!trueType) return;
    psName += "_" + std::to_string(trueTypeSuffixCounter++);
  }
  int length = 0;
  char *data =
      external ? font->loadExternalFile(&length) : font->loadEmbeddedFile(xrefTable, &length);
  if (!data) return;
  const auto *bytes = reinterpret_cast<const unsigned char *>(data);
  // Decides for CID-keyed fonts alone: level 3 gets a CIDFont, lower levels a composite Type 0
  // font. Simple fonts are converted the same way at every level.
  bool level3 = psLevel >= kPsLevel3;
  if (kind == kEmbedType1C || kind == kEmbedCidType0C) {
    FoFiType1C *cff = FoFiType1C::fromBuffer(bytes, length);
    // The converted Type 1 font keeps the program's own name: the definition must use it.
    if (cff && kind == kEmbedType1C && cff->fontName() && *cff->fontName())
      psName = escapePsName(cff->fontName());
    // Must come after the name may have changed, since the resource comments carry the final name.
    beginFontResource(psName);
    if (cff) {
      if (kind == kEmbedType1C)
        cff->writeType1Font(nullptr, true, writeToDevice, this);
      else if (level3)
        cff->writeCidType0Font(psName.c_str(), writeToDevice, this);
      else
        cff->writeType0Font(psName.c_str(), writeToDevice, this);
      delete cff;
    }
  } else {
    beginFontResource(psName);
    FoFiTrueType *tt = FoFiTrueType::fromBuffer(bytes, length);
    if (tt) {
      if (kind == kEmbedTrueType) {
        auto *simple = static_cast<Gfx8BitFont *>(font);
        // The glyph map is allocated for this call and freed once the font is written. Without an
        // encoding no glyph names are passed, and defineFont then uses code names in its vector.
        uint16_t *codeToGlyph = simple->makeTrueTypeGlyphMap(tt);
        tt->writeType42Font(psName.c_str(), simple->hasEncoding() ? simple->glyphNames() : nullptr,
                            codeToGlyph, writeToDevice, this);
        memFree(codeToGlyph);
      } else {
        auto *cidFont = static_cast<GfxCIDFont *>(font);
        if (level3)
          tt->writeCidType2Font(psName.c_str(), cidFont->cidToGlyphMap(),
                                cidFont->cidToGlyphMapLength(), true, writeToDevice, this);
        else
          tt->writeType0Font(psName.c_str(), cidFont->cidToGlyphMap(),
                             cidFont->cidToGlyphMapLength(), true, writeToDevice, this);
      }
      delete tt;
    }
  }
  // The font data is released only after the parser object built from it has been deleted.
  memFree(data);
  emitText("%%EndResource\n");
}

void PSOutputDev::defineFont(GfxFont *font, PdfDict *parentResources, int depth) {
  GfxFontRef id = font->identity();
  // A font that several pages or forms use gets one definition. It is recorded before the work
  // starts, so a nested scan that meets the same font returns here instead of defining it again.
  if (fontDefined(id)) return;
  definedFontIds.push_back(id);

  std::string psName;
  double xs = 1, ys = 1;
  // A TrueType font written as Type 42 without an encoding of its own names its glyphs by
  // code ("c%02x"); the encoding vector must use the same names.
  bool codeNames = false;
  const ByteString *name = font->name();
  // The order of the tests below is the order of preference: a font configured for this name wins
  // even when the document embeds one, and substitution comes last.
  PsFontEntry *resident = name && globalConfig ? globalConfig->psFontFor(name) : nullptr;
  GfxFontRef fileRef = font->embeddedFileRef();
  if (resident) {
    psName = resident->psFontName->chars();
  } else if (font->kind() == kFontKindType3) {
    // The name is built from the identity, so it is unique without relying on the font's own name.
    psName = "T3_" + std::to_string(id.number) + "_" + std::to_string(id.generation);
    defineType3Font(static_cast<Gfx8BitFont *>(font), psName, parentResources, depth);
  } else if (globalConfig && globalConfig->psEmbedType1() && font->kind() == kFontKindType1 &&
             fileRef.number >= 0) {
    psName = embeddedFontName(font);
    embedType1Font(fileRef, psName);
  } else if (globalConfig && globalConfig->psEmbedType1() && font->kind() == kFontKindType1C &&
             fileRef.number >= 0) {
    psName = embeddedFontName(font);
    embedConvertedFont(font, psName, kEmbedType1C);
  } else if (globalConfig && globalConfig->psEmbedType1() && font->kind() == kFontKindType1 &&
             font->externalFontFile()) {
    // The font's own name, escaped only.
    psName = escapePsName(name ? name->chars() : "");
    embedExternalType1Font(font->externalFontFile(), psName);
  } else if (globalConfig && globalConfig->psEmbedTrueType() && font->kind() == kFontKindTrueType &&
             fileRef.number >= 0) {
    psName = embeddedFontName(font);
    embedConvertedFont(font, psName, kEmbedTrueType);
    // Must match the choice in embedConvertedFont, which passes no glyph names under the same
    // condition.
    codeNames = !static_cast<Gfx8BitFont *>(font)->hasEncoding();
  } else if (globalConfig && globalConfig->psEmbedTrueType() && font->kind() == kFontKindTrueType &&
             font->externalFontFile()) {
    psName = safePsFontName(name ? name->chars() : "");
    embedConvertedFont(font, psName, kEmbedTrueType, true);
    codeNames = !static_cast<Gfx8BitFont *>(font)->hasEncoding();
  } else if (globalConfig && globalConfig->psEmbedCidPostScript() &&
             font->kind() == kFontKindCIDType0C && fileRef.number >= 0) {
    psName = embeddedFontName(font);
    embedConvertedFont(font, psName, kEmbedCidType0C);
  } else if (globalConfig && globalConfig->psEmbedCidTrueType() &&
             font->kind() == kFontKindCIDType2 && fileRef.number >= 0) {
    psName = embeddedFontName(font);
    embedConvertedFont(font, psName, kEmbedCidTrueType);
  } else if (!font->isCidKeyed()) {
    auto *simple = static_cast<Gfx8BitFont *>(font);
    bool standard = false;
    if (name) {
      for (const char *std14 : kStandardFontNames)
        if (std::strcmp(name->chars(), std14) == 0) standard = true;
    }
    if (standard) {
      psName = name->chars();
    } else {
      int flags = font->flags();
      // Fixed pitch wins over serif; the style is then added. Serif, bold and italic give 4+2+1 =
      // 7, Times-BoldItalic.
      int index = (flags & kFontFlagFixedPitch) ? 8 : (flags & kFontFlagSerif) ? 4 : 0;
      if (flags & kFontFlagForceBold) index += 2;
      if (flags & kFontFlagItalic) index += 1;
      psName = kSubstituteFonts[index].name;
      // The width of "m" stands for the width of the whole font; the first code that maps to it is
      // used.
      double mWidth = 0;
      for (int code = 0; code < 256; ++code) {
        const char *g = simple->glyphName(code);
        if (g && std::strcmp(g, "m") == 0) {
          mWidth = simple->width(code);
          break;
        }
      }
      // An "m" of 0.5 set in Helvetica gives 0.5/0.833, about 0.6, and the substitute is narrowed
      // to fit. Only the width is scaled; ys stays 1.
      xs = mWidth / kSubstituteFonts[index].mWidth;
      // Without an "m" the ratio is 0 and the font keeps its natural width. Written as a negated
      // test, it also catches a value that is not a number.
      if (!(xs >= 0.1)) xs = 1;
    }
  } else {
    // CID-keyed fonts that were not embedded need a configured font for their name, character
    // collection and writing mode.
    auto *cidFont = static_cast<GfxCIDFont *>(font);
    const ByteString *collection = cidFont->collectionName();
    PsFontEntry *entry = name && collection && globalConfig
                             ? globalConfig->psFont16For(name, collection, font->writingMode())
                             : nullptr;
    if (!entry) {
      reportError(-1, "Couldn't find a font to substitute for '%s' ('%s' character collection)",
                  name ? name->chars() : "(unnamed)",
                  collection ? collection->chars() : "(unknown)");
      // Returns before the definition is written, yet the font is already recorded, so the message
      // appears once per font.
      return;
    }
    psName = entry->psFontName->chars();
    UnicodeOutputMap *map =
        entry->encoding ? globalConfig->unicodeOutputMap(entry->encoding) : nullptr;
    if (map) {
      // The map is fetched only to learn that it exists, so the reference is given back at once;
      // the encoding's name is what is kept with the font.
      map->release();
      font16Encodings.push_back({id, entry->encoding->chars()});
    } else
      reportError(-1, "Couldn't find Unicode map for 16-bit font encoding '%s'",
                  entry->encoding ? entry->encoding->chars() : "");
  }

  PsText t;
  // Pages refer to the font as F with its number and generation, such as /F12_0; the PostScript
  // name follows, then the operands that depend on the kind of font.
  t.put("/F").putInt(id.number).put("_").putInt(id.generation).put(" /").putName(psName.c_str());
  if (font->isCidKeyed()) {
    // A composite font takes its writing mode in place of the scales and the encoding vector.
    t.put(" ").putInt(font->writingMode());
    t.put(psLevel >= kPsLevel3 ? " pdfMakeFont16L3\n" : " pdfMakeFont16\n");
    emitPiece(t);
    return;
  }
  t.put(" ").putReal(xs).put(" ").putReal(ys).put("\n");
  auto *simple = static_cast<Gfx8BitFont *>(font);
  // 32 lines of 8 names cover the codes 0 to 255 in order, as the vector is indexed by code.
  for (int line = 0; line < 32; ++line) {
    t.put(line == 0 ? "[ " : "  ");
    for (int j = 0; j < 8; ++j) {
      int code = line * 8 + j;
      // Room for "c", two hexadecimal digits and the terminator; the highest code gives "cff".
      char codeName[4];
      const char *g = simple->glyphName(code);
      if (codeNames) {
        std::snprintf(codeName, sizeof codeName, "c%02x", code);
        g = codeName;
      } else if (code == 32 && g && std::strcmp(g, ".notdef") == 0) {
        // Only code 32 is treated this way; .notdef at other codes stays, and a code without a
        // name is written as .notdef.
        g = "space";
      }
      t.put("/").putName(g ? g : ".notdef");
      if (g && !*g) t.put(" ");
      if (j < 7) t.put(" ");
    }
    t.put(line == 31 ? "]\n" : "\n");
  }
  t.put("pdfMakeFont\n");
  emitPiece(t);
}
