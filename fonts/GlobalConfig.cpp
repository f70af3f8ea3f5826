/*
 * Holds the program-wide settings: built-in defaults first, then what a configuration file
 * changes, then what callers assign. The constructor runs setUp, which fills the tables and reads
 * one configuration file line by line through parseLine, following its includes. Afterwards the
 * lookups answer from those tables, open the files they name and keep loaded maps in caches.
 * Reports made while the file is read go through configError, because globalConfig need not point
 * to the object yet. The object owns its strings, entries and lists, and release frees them for
 * both the destructor and a failed constructor.
 */
#include "fonts/GlobalConfig.h"

#include <climits>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "base/ErrorReport.h"
#include "fonts/BuiltinWidthTable.h"
#include "fonts/CMyMap.h"
#include "fonts/CodeToUnicodeMap.h"
#include "fonts/FontEncodings.h"
#include "fonts/GlyphNameTable.h"
#include "fonts/MapText.h"
#include "fonts/UnicodeOutputMap.h"
#include "pdf/ByteString.h"
#include "pdf/DataFile.h"
#include "pdf/FileHelpers.h"
#include "pdf/PtrList.h"
#include "pdf/StringHash.h"

// The configuration in use. Nothing here sets it to an object; release clears it when it points to
// the object being freed.
GlobalConfig *globalConfig = nullptr;

namespace {

// "include" files nested deeper than this are not read (this also ends include cycles).
constexpr int kMaxIncludeDepth = 10;

// Named codes of the Mac Roman encoding: the size the table of their names is made for.
constexpr int kMacRomanNames = 223;

// Configuration lines are read with this buffer: a longer physical line comes in pieces.
constexpr int kConfigLineSize = 511;

const char *const kSystemConfigFile = "/usr/local/etc/quendrarc";
const char *const kUserConfigFile = ".quendrarc";
const char *const kSettingsFolder = ".quendra";

// Null is accepted because release may run after a setUp that stopped before this list was made.
void deleteStringList(PtrList *list) {
  if (!list) {
    return;
  }
  for (int i = 0; i < list->count(); ++i) {
    delete static_cast<ByteString *>(list->itemAt(i));
  }
  delete list;
}

// Deletes the ByteString values of a table, then the table (which frees keys it owns).
void deleteStringTable(StringHash *table) {
  if (!table) {
    return;
  }
  table->forEachPtrValue([](void *value) { delete static_cast<ByteString *>(value); });
  delete table;
}

// The keys of these tables are the entries' own names, so deleting the entries frees the keys too.
// The tables are made with StringHash(false) and must not free them again.
void deleteDisplayFontTable(StringHash *table) {
  if (!table) {
    return;
  }
  table->forEachPtrValue([](void *value) { delete static_cast<DisplayFontEntry *>(value); });
  delete table;
}

// Splits a configuration line into tokens: white space separates them; a token that starts
// with a double or single quote runs to the same quote (or the end of the line) and keeps its
// white space; the quotes are not part of it.
std::vector<std::string> splitConfigLine(const char *line) {
  std::vector<std::string> tokens;
  const char *p = line;
  while (true) {
    while (*p && maptext::isSpace(*p)) {
      ++p;
    }
    if (!*p) {
      break;
    }
    // Quotes count at the start of a token alone: a"b c" gives the two tokens a"b and c", while "a
    // b"c gives a b and c. An empty pair of quotes gives an empty token.
    if (*p == '"' || *p == '\'') {
      char quote = *p++;
      const char *start = p;
      while (*p && *p != quote) {
        ++p;
      }
      tokens.emplace_back(start, static_cast<size_t>(p - start));
      if (*p) {
        ++p;
      }
    } else {
      const char *start = p;
      while (*p && !maptext::isSpace(*p)) {
        ++p;
      }
      tokens.emplace_back(start, static_cast<size_t>(p - start));
      if (*p) {
        ++p;
      }
    }
  }
  return tokens;
}

ByteString *newString(const std::string &s) {
  return new ByteString(s.data(), static_cast<int>(s.size()));
}

// Appends a new string of `s` to a list of strings it owns.
void addOwnedString(PtrList *list, const std::string &s) {
  // The unique_ptr frees the string if the list cannot grow; it lets go once the list holds the
  // pointer.
  std::unique_ptr<ByteString> text(newString(s));
  list->add(text.get());
  text.release(); // the list's
}

// A relative folder named in a configuration file is taken relative to that file's folder, so
// that a configuration shipped with its data files works from any working folder.
std::string relativeToConfigFile(const std::string &dir, const ByteString *configFile) {
  if (dir.empty() || dir[0] == '/') {
    return dir;
  }
  std::string config(configFile->chars(), static_cast<size_t>(configFile->length()));
  size_t slash = config.rfind('/');
  // A configuration named without a folder lies in the working folder, so the relative path is
  // already right. With /etc/quendrarc the folder maps becomes /etc/maps.
  if (slash == std::string::npos) {
    return dir;
  }
  return config.substr(0, slash + 1) + dir;
}

// The Type 1 files of the base-14 fonts, as installed by the usual URW packages.
struct BaseFontFile {
  const char *name;
  const char *t1File;
};
const BaseFontFile kBaseFontFiles[] = {
    {"Courier", "n022003l.pfb"},
    {"Courier-Bold", "n022004l.pfb"},
    {"Courier-BoldOblique", "n022024l.pfb"},
    {"Courier-Oblique", "n022023l.pfb"},
    {"Helvetica", "n019003l.pfb"},
    {"Helvetica-Bold", "n019004l.pfb"},
    {"Helvetica-BoldOblique", "n019024l.pfb"},
    {"Helvetica-Oblique", "n019023l.pfb"},
    {"Symbol", "s050000l.pfb"},
    {"Times-Bold", "n021004l.pfb"},
    {"Times-BoldItalic", "n021024l.pfb"},
    {"Times-Italic", "n021023l.pfb"},
    {"Times-Roman", "n021003l.pfb"},
    {"ZapfDingbats", "d050000l.pfb"},
};
// Searched in this order by findBaseFontFiles, after the folder its caller gives; the first folder
// with the file wins.
const char *const kBaseFontDirs[] = {
    "/usr/share/ghostscript/fonts",   "/usr/local/share/ghostscript/fonts",
    "/usr/share/fonts/default/Type1", "/usr/share/fonts/default/ghostscript",
    "/usr/share/fonts/type1/gsfonts",
};

// The handle is closed at once, since just the success of opening matters.
bool fileOpens(const char *path) {
  FILE *f = openDataFile(path, LONG_MAX);
  if (!f) {
    return false;
  }
  fclose(f);
  return true;
}

// Reports are quiet while the current configuration says so.
bool currentConfigQuiet() {
  return globalConfig && globalConfig->errQuiet();
}

} // namespace

//------------------------------------------------------------------------
// Unicode output encoders

int encodeUtf8(unsigned int u, char *out, int size) {
  // Each branch checks the room left before it writes, so a character that does not fit returns 0
  // and leaves the buffer untouched. Otherwise the result is the number of bytes written.
  if (u < 0x80) {
    if (size < 1) {
      return 0;
    }
    out[0] = static_cast<char>(u);
    return 1;
  }
  // The first byte takes the bits above the low six: 0xe9 becomes 0xc3 0xa9.
  if (u < 0x800) {
    if (size < 2) {
      return 0;
    }
    out[0] = static_cast<char>(0xc0 + (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3f));
    return 2;
  }
  // 0x20ac becomes 0xe2 0x82 0xac: its top four bits are 2, the middle six 0x02 and the low six
  // 0x2c.
  if (u <= 0xffff) {
    if (size < 3) {
      return 0;
    }
    out[0] = static_cast<char>(0xe0 + (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
    out[2] = static_cast<char>(0x80 | (u & 0x3f));
    return 3;
  }
  // 0x1f600 becomes 0xf0 0x9f 0x98 0x80. Values above 0x10ffff are outside Unicode and fall
  // through to 0.
  if (u <= 0x10ffff) {
    if (size < 4) {
      return 0;
    }
    out[0] = static_cast<char>(0xf0 + (u >> 18));
    out[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3f));
    out[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
    out[3] = static_cast<char>(0x80 | (u & 0x3f));
    return 4;
  }
  return 0;
}

int encodeUcs2(unsigned int u, char *out, int size) {
  // Characters above 0xffff would need a surrogate pair, which UCS-2 does not have, so they give
  // 0. The high byte goes first: 0x20ac becomes 0x20 0xac.
  if (u > 0xffff || size < 2) {
    return 0;
  }
  out[0] = static_cast<char>((u >> 8) & 0xff);
  out[1] = static_cast<char>(u & 0xff);
  return 2;
}

//------------------------------------------------------------------------
// entries

DisplayFontEntry::DisplayFontEntry(ByteString *nameA, int kindA)
    : name(nameA), kind(kindA), fileName(nullptr) {}

// The entry owns both strings. Its name is also its key in a display font table, so an entry must
// be taken out of a table that lives on before it is deleted.
DisplayFontEntry::~DisplayFontEntry() {
  delete name;
  delete fileName;
}

PsFontEntry::PsFontEntry(ByteString *pdfFontNameA, int wModeA, ByteString *psFontNameA,
                         ByteString *encodingA)
    : pdfFontName(pdfFontNameA), wMode(wModeA), psFontName(psFontNameA), encoding(encodingA) {}

// The encoding is null for entries made by psFont, which deleting allows.
PsFontEntry::~PsFontEntry() {
  delete pdfFontName;
  delete psFontName;
  delete encoding;
}

//------------------------------------------------------------------------
// construction

GlobalConfig::GlobalConfig(const char *configFile)
    : lastPathWasRect(0), paintSequence(0), deviceToPointScale(0.72), targetFormat(-1) {
  // A failed allocation frees what is made so far.
  try {
    // The destructor does not run for an object whose constructor throws, so release is called by
    // hand below. It copes with members that setUp did not reach and that are still null.
    setUp(configFile);
  } catch (...) {
    release();
    throw;
  }
}

// The order matters: tables, defaults and caches come first because the lines of the configuration
// file add to them or replace them. The file is read last, so its settings win over the defaults.
void GlobalConfig::setUp(const char *configFile) {
  setErrorQuietCheck(currentConfigQuiet);
  BuiltinWidthTable::buildAll();
  // From the top down, so that a name standing at two codes keeps the lower one.
  macRomanCodes = new GlyphNameTable(kMacRomanNames);
  for (int code = 255; code >= 0; --code) {
    // Codes without a character have a null name and are left out.
    if (macRomanEncoding[code]) {
      macRomanCodes->insertStatic(macRomanEncoding[code], code);
    }
  }

  // The path is put together in place: the home folder first, then the settings folder's name. It
  // is not tested for existence here.
  settingsDirPath = userHomeDirectory();
  joinPathComponent(settingsDirPath, kSettingsFolder);

  glyphUnicodes = new GlyphNameTable(kBuiltinGlyphUnicodeCount);
  // The argument tells whether the table owns its keys. The tables of file names and folders do;
  // where it is false the key is a string inside the stored entry or map, which frees it.
  cidToUnicodeFiles = new StringHash(true);
  unicodeToUnicodeFiles = new StringHash(true);
  residentOutputMaps = new StringHash(false);
  unicodeMapFiles = new StringHash(true);
  cMapDirLists = new StringHash(true);
  toUnicodeDirList = new PtrList();
  displayFontTable = new StringHash(false);
  displayCidFontTable = new StringHash(false);
  displayNamedCidFontTable = new StringHash(false);

  psFileName = nullptr;
  // In points of 1/72 inch: 612 by 792 is 8.5 by 11 inches, the same as "letter" in
  // parsePsPaperSize.
  psPaperWidthValue = 612;
  psPaperHeightValue = 792;
  // The whole sheet counts as imageable until psPaperSize, psImageableArea or one of the assign
  // methods changes it.
  psImageableLlx = psImageableLly = 0;
  psImageableUrx = psPaperWidthValue;
  psImageableUry = psPaperHeightValue;
  psCropFlag = 1;
  psExpandSmallerFlag = 0;
  psShrinkLargerFlag = 1;
  psCenterFlag = 1;
  psDuplexFlag = 0;
  psUnkeyed = 0;
  psLevelValue = kPsLevel2;
  psFontTable = new StringHash(false);
  psNamedFont16List = new PtrList();
  psFont16List = new PtrList();
  psEmbedType1Flag = psEmbedTrueTypeFlag = psEmbedCidPostScriptFlag = psEmbedCidTrueTypeFlag = 1;
  psOpiFlag = 0;
  psAsciiHexFlag = 0;
  // Defaults of string settings are allocated, not literals, because replaceString and the assign
  // methods delete the old value.
  textEncoding = new ByteString("Latin1");
  textEolValue = kLineEndUnix;
  textPageBreaksFlag = 1;
  textKeepTinyCharsFlag = 0;
  fontDirList = new PtrList();
  initialZoomValue = new ByteString("125");
  continuousViewFlag = 0;
  enableT1libFlag = enableFreeTypeFlag = antialiasFlag = 1;
  urlCommand = movieCommand = nullptr;
  mapNumericCharNamesFlag = 1;
  printCommandsFlag = 0;
  errQuietFlag = 0;

  collectionMapCache = new CodeToUnicodeMapCache(4);
  remapFileCache = new CodeToUnicodeMapCache(4);
  outputMapCache = new UnicodeOutputMapCache();
  cidCMapCache = new CMyMapCache();

  // The built-in list ends at a null name. It is loaded before the configuration file, whose
  // nameToUnicode lines insert into the same table.
  for (const BuiltinGlyphUnicode *g = builtinGlyphUnicodes; g->name; ++g) {
    glyphUnicodes->insertStatic(g->name, static_cast<int>(g->unicode));
  }

  // Each map is in the table (which its release empties) before the next is made.
  const struct {
    const char *name;
    const UnicodeRange *ranges;
    int count;
  } rangeMaps[] = {
      {"Latin1", latin1OutputRanges, latin1OutputRangesCount},
      {"ASCII7", ascii7OutputRanges, ascii7OutputRangesCount},
      {"Symbol", symbolOutputRanges, symbolOutputRangesCount},
      {"ZapfDingbats", zapfDingbatsOutputRanges, zapfDingbatsOutputRangesCount},
  };
  for (const auto &m : rangeMaps) {
    // The lambda runs before this call returns, so it can safely hold the loop's m by reference.
    addResidentOutputMap(m.name, [&](ByteString *name) {
      return new UnicodeOutputMap(name, false, m.ranges, m.count);
    });
  }
  addResidentOutputMap(
      "UTF-8", [](ByteString *name) { return new UnicodeOutputMap(name, true, &encodeUtf8); });
  addResidentOutputMap(
      "UCS-2", [](ByteString *name) { return new UnicodeOutputMap(name, true, &encodeUcs2); });

  // The configuration file: the given one, else the user's, else the system-wide one.
  std::unique_ptr<ByteString> name;
  // Each later place is tried when the one before gave no open file. A given file that does not
  // open is therefore passed over without a report, and the user's file is tried next. With no
  // file at all the defaults stand.
  FILE *f = nullptr;
  if (configFile && *configFile) {
    name.reset(new ByteString(configFile));
    f = openDataFile(configFile);
  }
  if (!f) {
    name.reset(userHomeDirectory());
    joinPathComponent(name.get(), kUserConfigFile);
    f = openDataFile(name->chars());
  }
  if (!f) {
    name.reset(new ByteString(kSystemConfigFile));
    f = openDataFile(name->chars());
  }
  if (f) {
    // Closes the file even when a failed allocation throws out of the parsing.
    std::unique_ptr<FILE, int (*)(FILE *)> closer(f, fclose);
    readConfigFile(name.get(), f);
  }

  lastPathWasRect = 0;
  paintSequence = 0;
}

template <typename Make> void GlobalConfig::addResidentOutputMap(const char *encoding, Make make) {
  // Ownership moves in two steps. Until make returns, the unique_ptr frees the name; from then on
  // the map owns it, and a failed insertion is undone by releasing the map.
  std::unique_ptr<ByteString> name(new ByteString(encoding));
  UnicodeOutputMap *map = make(name.get()); // takes the name once made
  name.release();
  try {
    // The table does not own its keys: each key is the map's own name.
    residentOutputMaps->insertPtr(const_cast<ByteString *>(map->encodingName()), map);
  } catch (...) {
    map->release();
    throw;
  }
}

GlobalConfig::~GlobalConfig() {
  release();
}

void GlobalConfig::release() {
  // Cleared before anything is freed, so that currentConfigQuiet, which the error reports call,
  // does not look into a half-freed object.
  if (globalConfig == this) {
    globalConfig = nullptr;
  }
  BuiltinWidthTable::releaseAll();

  delete macRomanCodes;
  delete glyphUnicodes;
  delete settingsDirPath;
  deleteStringTable(cidToUnicodeFiles);
  deleteStringTable(unicodeToUnicodeFiles);
  // The maps are counted by reference. This gives up the table's own reference; a caller of
  // residentUnicodeMap holds another.
  if (residentOutputMaps) {
    residentOutputMaps->forEachPtrValue(
        [](void *value) { static_cast<UnicodeOutputMap *>(value)->release(); });
    delete residentOutputMaps;
  }
  deleteStringTable(unicodeMapFiles);

  // The values are lists of folder names, so the strings, their list and then the table are freed.
  if (cMapDirLists) {
    cMapDirLists->forEachPtrValue(
        [](void *value) { deleteStringList(static_cast<PtrList *>(value)); });
    delete cMapDirLists;
  }
  deleteStringList(toUnicodeDirList);

  deleteDisplayFontTable(displayFontTable);
  deleteDisplayFontTable(displayCidFontTable);
  deleteDisplayFontTable(displayNamedCidFontTable);

  delete psFileName;
  if (psFontTable) {
    psFontTable->forEachPtrValue([](void *value) { delete static_cast<PsFontEntry *>(value); });
    delete psFontTable;
  }
  // The entries in these two lists are not in psFontTable, so nothing is deleted twice. The null
  // test covers a setUp that ended early.
  for (PtrList *list : {psNamedFont16List, psFont16List}) {
    for (int i = 0; list && i < list->count(); ++i) {
      delete static_cast<PsFontEntry *>(list->itemAt(i));
    }
    delete list;
  }

  delete textEncoding;
  deleteStringList(fontDirList);
  delete initialZoomValue;
  delete urlCommand;
  delete movieCommand;

  delete collectionMapCache;
  delete remapFileCache;
  delete outputMapCache;
  delete cidCMapCache;
}

//------------------------------------------------------------------------
// configuration file

void GlobalConfig::configError(const char *format, ...) {
  // The object is not yet the current configuration while it reads its file, so its own
  // errQuiet setting is tested here.
  if (errQuietFlag) {
    return;
  }
  // A longer message, say with a very long path, is cut to 1023 characters by vsnprintf.
  char buf[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  // Passed as an argument, not as the format, since a name from the file may contain a percent
  // sign.
  reportError(-1, "%s", buf);
}

void GlobalConfig::readConfigFile(const ByteString *fileName, FILE *f) {
  readConfigFileAt(fileName, f, 0);
}

void GlobalConfig::readConfigFileAt(const ByteString *fileName, FILE *f, int depth) {
  char buf[kConfigLineSize];
  int lineNo = 0;
  long bytesRead = 0;
  // The size is tested before each read, so reading stops at the first line after the limit is
  // passed; the lines before it have taken effect.
  while (bytesRead <= kMaxDataFileSize && readTextLine(buf, sizeof(buf), f)) {
    // A physical line longer than the buffer is counted once per piece, which shifts the numbers
    // reported after it.
    ++lineNo;
    size_t len = strlen(buf);
    // The extra 1 makes the count grow even for a line that strlen sees as empty, so the limit is
    // reached in any case.
    bytesRead += static_cast<long>(len) + 1;
    // The line end is not part of the line (an unterminated quote stops before it).
    while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) {
      buf[--len] = '\0';
    }
    parseLine(buf, fileName, lineNo, depth);
  }
}

// Carries out one line. A bad or unknown command is reported and skipped, and the caller goes on
// with the next line, so one mistake does not lose the rest of the file.
void GlobalConfig::parseLine(const char *line, const ByteString *fileName, int lineNo, int depth) {
  std::vector<std::string> tokens = splitConfigLine(line);
  // A line that starts with an empty pair of quotes has an empty first token; its [0] is the
  // terminating null, and the line ends up as an unknown command.
  if (tokens.empty() || tokens[0][0] == '#') {
    return;
  }
  const std::string &cmd = tokens[0];
  const char *file = fileName->chars();
  // The count includes the command word, so n != 3 below means "not exactly two arguments".
  size_t n = tokens.size();

  if (cmd == "include") {
    if (n != 2) {
      configError("Bad 'include' config file command (%s:%d)", file, lineNo);
      return;
    }
    // The top file has depth 0, so files can be open down to depth 10, and an include met there is
    // refused.
    if (depth >= kMaxIncludeDepth) {
      configError("Config files included too deeply: '%s' (%s:%d)", tokens[1].c_str(), file,
                  lineNo);
      return;
    }
    FILE *inc = openDataFile(tokens[1].c_str());
    if (!inc) {
      configError("Couldn't find included config file: '%s' (%s:%d)", tokens[1].c_str(), file,
                  lineNo);
      return;
    }
    // Besides serving in messages, this name is the base for relative folders in the included
    // file: they are taken from its folder, not from that of the including file.
    ByteString incName(tokens[1].c_str());
    readConfigFileAt(&incName, inc, depth + 1);
    fclose(inc);
  } else if (cmd == "nameToUnicode") {
    readNameToUnicode(tokens, fileName, lineNo);
  } else if (cmd == "cidToUnicode") {
    replaceFileEntry(cidToUnicodeFiles, tokens, "cidToUnicode", fileName, lineNo);
  } else if (cmd == "unicodeToUnicode") {
    replaceFileEntry(unicodeToUnicodeFiles, tokens, "unicodeToUnicode", fileName, lineNo);
  } else if (cmd == "unicodeMap") {
    replaceFileEntry(unicodeMapFiles, tokens, "unicodeMap", fileName, lineNo);
  } else if (cmd == "cMapDir") {
    if (n != 3) {
      configError("Bad 'cMapDir' config file command (%s:%d)", file, lineNo);
      return;
    }
    // Several cMapDir lines for one collection add to the same list, and openInDirs searches the
    // folders in the order of the lines.
    ByteString collection(tokens[1].data(), static_cast<int>(tokens[1].size()));
    PtrList *list = static_cast<PtrList *>(cMapDirLists->findPtr(&collection));
    if (!list) {
      // Key and list stay with their unique_ptrs until the insertion has succeeded, so an
      // exception in between frees both.
      std::unique_ptr<PtrList> fresh(new PtrList());
      std::unique_ptr<ByteString> key(newString(tokens[1]));
      cMapDirLists->insertPtr(key.get(), fresh.get());
      key.release(); // the table's
      list = fresh.release();
    }
    addOwnedString(list, relativeToConfigFile(tokens[2], fileName));
  } else if (cmd == "toUnicodeDir") {
    if (n != 2) {
      configError("Bad 'toUnicodeDir' config file command (%s:%d)", file, lineNo);
      return;
    }
    addOwnedString(toUnicodeDirList, relativeToConfigFile(tokens[1], fileName));
  } else if (cmd == "displayFontT1") {
    addDisplayFont(displayFontTable, kDisplayFontT1, tokens, fileName, lineNo);
  } else if (cmd == "displayFontTT") {
    addDisplayFont(displayFontTable, kDisplayFontTT, tokens, fileName, lineNo);
  } else if (cmd == "displayNamedCIDFontT1") {
    addDisplayFont(displayNamedCidFontTable, kDisplayFontT1, tokens, fileName, lineNo);
  } else if (cmd == "displayNamedCIDFontTT") {
    addDisplayFont(displayNamedCidFontTable, kDisplayFontTT, tokens, fileName, lineNo);
  } else if (cmd == "displayCIDFontT1") {
    addDisplayFont(displayCidFontTable, kDisplayFontT1, tokens, fileName, lineNo);
  } else if (cmd == "displayCIDFontTT") {
    addDisplayFont(displayCidFontTable, kDisplayFontTT, tokens, fileName, lineNo);
  } else if (cmd == "psFile") {
    replaceString(&psFileName, tokens, "psFile", fileName, lineNo);
  } else if (cmd == "psFont") {
    if (n != 3) {
      configError("Bad 'psFont' config file command (%s:%d)", file, lineNo);
      return;
    }
    std::unique_ptr<ByteString> pdfName(newString(tokens[1])), psName(newString(tokens[2]));
    // The names are released after the entry exists. If its allocation throws, they are still
    // freed by their own pointers.
    std::unique_ptr<PsFontEntry> entry(new PsFontEntry(pdfName.get(), 0, psName.get(), nullptr));
    pdfName.release(); // the entry's
    psName.release();
    // Not owned by the table: the key is the entry's own name.
    psFontTable->insertPtr(entry->pdfFontName, entry.get());
    entry.release();
  } else if (cmd == "psNamedFont16" || cmd == "psFont16") {
    const char *word = cmd.c_str();
    if (n != 5) {
      configError("Bad '%s' config file command (%s:%d)", word, file, lineNo);
      return;
    }
    int wMode;
    // psFont16For compares this number with the writing mode it is asked for, so any other letter
    // is refused instead of being given a default.
    if (tokens[2] == "H") {
      wMode = 0;
    } else if (tokens[2] == "V") {
      wMode = 1;
    } else {
      configError("Bad '%s' config file command (%s:%d)", word, file, lineNo);
      return;
    }
    // For psFont16 the first name is a character collection, although it lands in pdfFontName; for
    // psNamedFont16 it is a font name. psFont16For compares each list accordingly.
    std::unique_ptr<ByteString> pdfName(newString(tokens[1])), psName(newString(tokens[3])),
        encoding(newString(tokens[4]));
    std::unique_ptr<PsFontEntry> entry(
        new PsFontEntry(pdfName.get(), wMode, psName.get(), encoding.get()));
    pdfName.release(); // the entry's
    psName.release();
    encoding.release();
    (cmd == "psFont16" ? psFont16List : psNamedFont16List)->add(entry.get());
    entry.release();
  } else if (cmd == "psPaperSize") {
    parsePsPaperSize(tokens, fileName, lineNo);
  } else if (cmd == "psImageableArea") {
    // Has to follow psPaperSize in the file, because that command sets the area back to the whole
    // sheet.
    if (n != 5) {
      configError("Bad 'psImageableArea' config file command (%s:%d)", file, lineNo);
      return;
    }
    psImageableLlx = maptext::scanDecimal(tokens[1].c_str());
    psImageableLly = maptext::scanDecimal(tokens[2].c_str());
    psImageableUrx = maptext::scanDecimal(tokens[3].c_str());
    psImageableUry = maptext::scanDecimal(tokens[4].c_str());
  } else if (cmd == "psCrop") {
    parseYesNo(&psCropFlag, tokens, "psCrop", fileName, lineNo);
  } else if (cmd == "psExpandSmaller") {
    parseYesNo(&psExpandSmallerFlag, tokens, "psExpandSmaller", fileName, lineNo);
  } else if (cmd == "psShrinkLarger") {
    parseYesNo(&psShrinkLargerFlag, tokens, "psShrinkLarger", fileName, lineNo);
  } else if (cmd == "psCenter") {
    parseYesNo(&psCenterFlag, tokens, "psCenter", fileName, lineNo);
  } else if (cmd == "psDuplex") {
    parseYesNo(&psDuplexFlag, tokens, "psDuplex", fileName, lineNo);
  } else if (cmd == "psLevel") {
    parsePsLevel(tokens, fileName, lineNo);
  } else if (cmd == "psEmbedType1Fonts") {
    parseYesNo(&psEmbedType1Flag, tokens, "psEmbedType1", fileName, lineNo);
  } else if (cmd == "psEmbedTrueTypeFonts") {
    parseYesNo(&psEmbedTrueTypeFlag, tokens, "psEmbedTrueType", fileName, lineNo);
  } else if (cmd == "psEmbedCIDPostScriptFonts") {
    parseYesNo(&psEmbedCidPostScriptFlag, tokens, "psEmbedCIDPostScript", fileName, lineNo);
  } else if (cmd == "psEmbedCIDTrueTypeFonts") {
    parseYesNo(&psEmbedCidTrueTypeFlag, tokens, "psEmbedCIDTrueType", fileName, lineNo);
  } else if (cmd == "psOPI") {
    parseYesNo(&psOpiFlag, tokens, "psOPI", fileName, lineNo);
  } else if (cmd == "psASCIIHex") {
    parseYesNo(&psAsciiHexFlag, tokens, "psASCIIHex", fileName, lineNo);
  } else if (cmd == "textEncoding") {
    replaceString(&textEncoding, tokens, "textEncoding", fileName, lineNo);
  } else if (cmd == "textEOL") {
    // A wrong word leaves the current line end in force and is reported like a wrong number of
    // arguments.
    if (n != 2 || !assignTextEol(tokens[1].c_str())) {
      configError("Bad 'textEOL' config file command (%s:%d)", file, lineNo);
    }
  } else if (cmd == "textPageBreaks") {
    parseYesNo(&textPageBreaksFlag, tokens, "textPageBreaks", fileName, lineNo);
  } else if (cmd == "textKeepTinyChars") {
    parseYesNo(&textKeepTinyCharsFlag, tokens, "textKeepTinyChars", fileName, lineNo);
  } else if (cmd == "fontDir") {
    if (n != 2) {
      configError("Bad 'fontDir' config file command (%s:%d)", file, lineNo);
      return;
    }
    // The folder is stored as written, without relativeToConfigFile.
    addOwnedString(fontDirList, tokens[1]);
  } else if (cmd == "initialZoom") {
    replaceString(&initialZoomValue, tokens, "initialZoom", fileName, lineNo);
  } else if (cmd == "continuousView") {
    parseYesNo(&continuousViewFlag, tokens, "continuousView", fileName, lineNo);
  } else if (cmd == "enableT1lib") {
    parseYesNo(&enableT1libFlag, tokens, "enableT1lib", fileName, lineNo);
  } else if (cmd == "enableFreeType") {
    parseYesNo(&enableFreeTypeFlag, tokens, "enableFreeType", fileName, lineNo);
  } else if (cmd == "antialias") {
    parseYesNo(&antialiasFlag, tokens, "antialias", fileName, lineNo);
  } else if (cmd == "urlCommand") {
    replaceString(&urlCommand, tokens, "urlCommand", fileName, lineNo);
  } else if (cmd == "movieCommand") {
    replaceString(&movieCommand, tokens, "movieCommand", fileName, lineNo);
  } else if (cmd == "mapNumericCharNames") {
    parseYesNo(&mapNumericCharNamesFlag, tokens, "mapNumericCharNames", fileName, lineNo);
  } else if (cmd == "printCommands") {
    parseYesNo(&printCommandsFlag, tokens, "printCommands", fileName, lineNo);
  } else if (cmd == "errQuiet") {
    // Takes effect at once: complaints about earlier lines have been reported already, those about
    // later lines are held back by configError.
    parseYesNo(&errQuietFlag, tokens, "errQuiet", fileName, lineNo);
  } else {
    configError("Unknown config file command '%s' (%s:%d)", cmd.c_str(), file, lineNo);
    // Commands of older configuration files get a hint on top of the general report, and they are
    // ignored all the same.
    if (cmd == "displayFontX" || cmd == "displayNamedCIDFontX" || cmd == "displayCIDFontX") {
      configError("-- X fonts are no longer supported");
    } else if (cmd == "t1libControl" || cmd == "freetypeControl") {
      configError("-- The t1libControl and freetypeControl options have been replaced");
      configError("   by the enableT1lib, enableFreeType, and antialias options");
    } else if (cmd == "fontpath" || cmd == "fontmap") {
      configError("-- the config file format has changed since version 0.9x");
    }
  }
}

// Each line gives a code in hexadecimal and then a glyph name: "20ac Euro" maps Euro to 0x20ac.
// Further fields are ignored.
void GlobalConfig::readNameToUnicode(const std::vector<std::string> &tokens,
                                     const ByteString *fileName, int lineNo) {
  if (tokens.size() != 2) {
    configError("Bad 'nameToUnicode' config file command (%s:%d)", fileName->chars(), lineNo);
    return;
  }
  const char *mapName = tokens[1].c_str();
  FILE *f = openDataFile(mapName);
  if (!f) {
    configError("Couldn't open 'nameToUnicode' file '%s'", mapName);
    return;
  }
  char buf[256];
  int line = 0;
  long bytesRead = 0;
  while (bytesRead <= kMaxDataFileSize && readTextLine(buf, sizeof(buf), f)) {
    ++line;
    // Has to come before strtok_r, which writes nulls into the buffer and would make strlen stop
    // at the first field.
    bytesRead += static_cast<long>(strlen(buf)) + 1;
    char *save = nullptr;
    const char *delims = " \t\r\n";
    char *tok1 = strtok_r(buf, delims, &save);
    char *tok2 = tok1 ? strtok_r(nullptr, delims, &save) : nullptr;
    // True for a blank line as well, which has no first field either. The line is reported and the
    // rest of the file is still read.
    if (!tok2) {
      configError("Bad line in 'nameToUnicode' file (%s:%d)", mapName, line);
      continue;
    }
    // A first field without hexadecimal digits maps the name to 0, i.e. to nothing.
    uint32_t u = 0;
    maptext::scanHex(tok1, -1, &u);
    glyphUnicodes->insert(tok2, static_cast<int>(u));
  }
  fclose(f);
}

void GlobalConfig::replaceFileEntry(StringHash *table, const std::vector<std::string> &tokens,
                                    const char *word, const ByteString *fileName, int lineNo) {
  if (tokens.size() != 3) {
    configError("Bad '%s' config file command (%s:%d)", word, fileName->chars(), lineNo);
    return;
  }
  ByteString key(tokens[1].data(), static_cast<int>(tokens[1].size()));
  // Both strings are made before the old entry is erased, so a failed allocation leaves the table
  // as it was. The key on the stack serves just to find the old entry.
  std::unique_ptr<ByteString> newKey(newString(tokens[1])), value(newString(tokens[2]));
  // erasePtr hands back the old value, or null when the name is new, which delete accepts. The
  // last line for a name therefore wins.
  delete static_cast<ByteString *>(table->erasePtr(&key));
  table->insertPtr(newKey.get(), value.get());
  newKey.release(); // the table's, and the value its entry's
  value.release();
}

void GlobalConfig::addDisplayFont(StringHash *table, int kind,
                                  const std::vector<std::string> &tokens,
                                  const ByteString *fileName, int lineNo) {
  if (tokens.size() != 3) {
    configError("Bad 'display*Font*' config file command (%s:%d)", fileName->chars(), lineNo);
    return;
  }
  std::unique_ptr<ByteString> name(newString(tokens[1]));
  std::unique_ptr<DisplayFontEntry> entry(new DisplayFontEntry(name.get(), kind));
  name.release(); // the entry's
  entry->fileName = newString(tokens[2]);
  // The old entry must leave the table before it is deleted, as its name is the table's key. Type
  // 1 and TrueType lines of one kind share a table, so a displayFontTT line also replaces an
  // earlier displayFontT1 line for the same name.
  delete static_cast<DisplayFontEntry *>(table->erasePtr(entry->name));
  table->insertPtr(entry->name, entry.get());
  entry.release();
}

void GlobalConfig::parsePsPaperSize(const std::vector<std::string> &tokens,
                                    const ByteString *fileName, int lineNo) {
  if (tokens.size() == 2) {
    const std::string &size = tokens[1];
    if (size == "match") {
      // -1 marks a size that is not fixed. The area set below then becomes 0 0 -1 -1, so readers
      // must test for the mark before they calculate with either.
      psPaperWidthValue = psPaperHeightValue = -1;
    } else if (size == "letter") {
      psPaperWidthValue = 612;
      psPaperHeightValue = 792;
    } else if (size == "legal") {
      psPaperWidthValue = 612;
      psPaperHeightValue = 1008;
    } else if (size == "A4") {
      // 210 by 297 mm in points, rounded: 210 / 25.4 * 72 is about 595.3.
      psPaperWidthValue = 595;
      psPaperHeightValue = 842;
    } else if (size == "A3") {
      psPaperWidthValue = 842;
      psPaperHeightValue = 1190;
    } else {
      configError("Bad 'psPaperSize' config file command (%s:%d)", fileName->chars(), lineNo);
      return;
    }
  } else if (tokens.size() == 3) {
    // Two numbers are a size in points, width first.
    psPaperWidthValue = maptext::scanDecimal(tokens[1].c_str());
    psPaperHeightValue = maptext::scanDecimal(tokens[2].c_str());
  } else {
    configError("Bad 'psPaperSize' config file command (%s:%d)", fileName->chars(), lineNo);
    return;
  }
  // Reached with an accepted size alone; the error paths above return and leave both size and area
  // alone.
  psImageableLlx = psImageableLly = 0;
  psImageableUrx = psPaperWidthValue;
  psImageableUry = psPaperHeightValue;
}

void GlobalConfig::parsePsLevel(const std::vector<std::string> &tokens, const ByteString *fileName,
                                int lineNo) {
  // The position in this list is the stored value, so the order must agree with the level
  // constants such as kPsLevel2.
  static const char *const levels[] = {"level1",    "level1sep", "level2",
                                       "level2sep", "level3",    "level3Sep"};
  if (tokens.size() == 2) {
    for (int i = 0; i < 6; ++i) {
      if (tokens[1] == levels[i]) {
        psLevelValue = i;
        return;
      }
    }
  }
  configError("Bad 'psLevel' config file command (%s:%d)", fileName->chars(), lineNo);
}

void GlobalConfig::parseYesNo(int *flag, const std::vector<std::string> &tokens, const char *word,
                              const ByteString *fileName, int lineNo) {
  // The match is exact and in lower case. Anything else, a missing word included, leaves the flag
  // at its earlier value.
  if (tokens.size() == 2 && tokens[1] == "yes") {
    *flag = 1;
  } else if (tokens.size() == 2 && tokens[1] == "no") {
    *flag = 0;
  } else {
    configError("Bad '%s' config file command (%s:%d)", word, fileName->chars(), lineNo);
  }
}

void GlobalConfig::replaceString(ByteString **value, const std::vector<std::string> &tokens,
                                 const char *word, const ByteString *fileName, int lineNo) {
  if (tokens.size() != 2) {
    configError("Bad '%s' config file command (%s:%d)", word, fileName->chars(), lineNo);
    return;
  }
  // Allocated before the old value is deleted, so the setting never points to freed memory if the
  // allocation fails.
  ByteString *replacement = newString(tokens[1]);
  delete *value;
  *value = replacement;
}

//------------------------------------------------------------------------
// lookups

int GlobalConfig::macRomanCode(const char *glyphName) const {
  return macRomanCodes->find(glyphName);
}

// Names added by nameToUnicode files are found here as well as the built-in ones.
unsigned int GlobalConfig::unicodeForGlyphName(const char *glyphName) const {
  return static_cast<unsigned int>(glyphUnicodes->find(glyphName));
}

UnicodeOutputMap *GlobalConfig::residentUnicodeMap(const ByteString *encodingName) {
  UnicodeOutputMap *map =
      static_cast<UnicodeOutputMap *>(residentOutputMaps->findPtr(encodingName));
  if (map) {
    // The caller gets a reference of its own and must release it; the table keeps the one it was
    // made with.
    map->retain();
  }
  return map;
}

UnicodeOutputMap *GlobalConfig::unicodeOutputMap(const ByteString *encodingName) {
  // A built-in encoding is found first, so a unicodeMap line for "UTF-8" or "Latin1" does not
  // replace it here.
  UnicodeOutputMap *map = residentUnicodeMap(encodingName);
  if (map) {
    return map;
  }
  return outputMapCache->obtain(encodingName);
}

UnicodeOutputMap *GlobalConfig::textEncodingMap() {
  return unicodeOutputMap(textEncoding);
}

// Null both when no unicodeMap line names the encoding and when its file does not open. The caller
// closes the file.
FILE *GlobalConfig::openUnicodeMapFile(const ByteString *encodingName) {
  ByteString *file = static_cast<ByteString *>(unicodeMapFiles->findPtr(encodingName));
  return file ? openDataFile(file->chars()) : nullptr;
}

FILE *GlobalConfig::openInDirs(PtrList *dirs, const ByteString *name) {
  // The name comes from the document: it is only ever used as one file-name component.
  if (!dirs || !name || !isSafeFileName(name->chars(), static_cast<size_t>(name->length()))) {
    return nullptr;
  }
  for (int i = 0; i < dirs->count(); ++i) {
    // A copy, because joinPathComponent appends to its argument and the stored folder must stay as
    // it is.
    ByteString path(*static_cast<ByteString *>(dirs->itemAt(i)));
    joinPathComponent(&path, name->chars());
    FILE *f = openDataFile(path.chars());
    if (f) {
      return f;
    }
  }
  return nullptr;
}

FILE *GlobalConfig::openCMapFile(const ByteString *collection, const ByteString *cmapName) {
  // A collection without a cMapDir line gives a null list, which openInDirs answers with null.
  return openInDirs(static_cast<PtrList *>(cMapDirLists->findPtr(collection)), cmapName);
}

FILE *GlobalConfig::openToUnicodeFile(const ByteString *cmapName) {
  return openInDirs(toUnicodeDirList, cmapName);
}

CodeToUnicodeMap *GlobalConfig::cidToUnicodeMap(const ByteString *collection) {
  CodeToUnicodeMap *map = collectionMapCache->find(collection);
  if (map) {
    return map;
  }
  ByteString *file = static_cast<ByteString *>(cidToUnicodeFiles->findPtr(collection));
  if (!file) {
    return nullptr;
  }
  map = CodeToUnicodeMap::loadCollectionFile(file, collection);
  // A file that did not load is not remembered, so the next call tries it again.
  if (map) {
    collectionMapCache->insert(map);
  }
  return map;
}

CodeToUnicodeMap *GlobalConfig::unicodeToUnicodeMap(const ByteString *fontName) {
  ByteString *file = nullptr;
  StringHashCursor *cursor;
  ByteString *key;
  void *value;
  unicodeToUnicodeFiles->startIteration(&cursor);
  // A key matches anywhere in the font name: "Foo" is found in "ABCDEF+FooBold". When several keys
  // match, the one met first in the table's own order wins, not the one that stands first in the
  // configuration file.
  while (unicodeToUnicodeFiles->nextPtr(&cursor, &key, &value)) {
    if (key->length() <= fontName->length() &&
        std::string(fontName->chars(), static_cast<size_t>(fontName->length()))
                .find(std::string(key->chars(), static_cast<size_t>(key->length()))) !=
            std::string::npos) {
      file = static_cast<ByteString *>(value);
      // The loop is left before the table is exhausted, so the cursor has to be ended by hand.
      unicodeToUnicodeFiles->stopIteration(&cursor);
      break;
    }
  }
  if (!file) {
    return nullptr;
  }
  // The cache is asked by file name, not by font name, so that fonts matched to the same file
  // share one map.
  CodeToUnicodeMap *map = remapFileCache->find(file);
  if (map) {
    return map;
  }
  map = CodeToUnicodeMap::loadUnicodeRemapFile(file);
  if (map) {
    remapFileCache->insert(map);
  }
  return map;
}

CMyMap *GlobalConfig::cidCMap(const ByteString *collection, const ByteString *cmapName) {
  return cidCMapCache->obtain(collection, cmapName);
}

CMyMap *GlobalConfig::cidCMapFromText(const ByteString *collection, const ByteString *cmapName,
                                      const ByteString *usedName, const char *text, int length) {
  return CMyMap::parseText(cidCMapCache, collection, cmapName, usedName, text, length);
}

ByteString *GlobalConfig::locateFontFile(const ByteString *fontName, const char **extensions) {
  // The name must be a single file-name component, the same condition that openInDirs sets, so the
  // path cannot leave the font folders.
  if (!fontName || !extensions ||
      !isSafeFileName(fontName->chars(), static_cast<size_t>(fontName->length()))) {
    return nullptr;
  }
  for (int i = 0; i < fontDirList->count(); ++i) {
    const ByteString *dir = static_cast<ByteString *>(fontDirList->itemAt(i));
    // The list of extensions ends with a null. They are all tried in one folder before the next
    // folder, so an earlier folder counts for more than an earlier extension.
    for (const char **ext = extensions; *ext; ++ext) {
      ByteString *path = new ByteString(*dir);
      joinPathComponent(path, fontName->chars());
      path->appendCString(*ext);
      FILE *f = openDataFile(path->chars(), LONG_MAX);
      if (f) {
        fclose(f);
        // The path now belongs to the caller; those that did not open are deleted here.
        return path;
      }
      delete path;
    }
  }
  return nullptr;
}

// The entry stays the table's. putDisplayFont deletes it when it replaces the name, so the pointer
// must not be kept across such a call.
DisplayFontEntry *GlobalConfig::displayFontFor(const ByteString *fontName) {
  return static_cast<DisplayFontEntry *>(displayFontTable->findPtr(fontName));
}

DisplayFontEntry *GlobalConfig::displayCidFontFor(const ByteString *fontName,
                                                  const ByteString *collection) {
  // A line for this very font counts before one for its whole character collection, which is the
  // fallback.
  if (fontName) {
    DisplayFontEntry *entry =
        static_cast<DisplayFontEntry *>(displayNamedCidFontTable->findPtr(fontName));
    if (entry) {
      return entry;
    }
  }
  return static_cast<DisplayFontEntry *>(displayCidFontTable->findPtr(collection));
}

PsFontEntry *GlobalConfig::psFontFor(const ByteString *pdfFontName) {
  return static_cast<PsFontEntry *>(psFontTable->findPtr(pdfFontName));
}

PsFontEntry *GlobalConfig::psFont16For(const ByteString *fontName, const ByteString *collection,
                                       int wMode) {
  if (fontName) {
    for (int i = 0; i < psNamedFont16List->count(); ++i) {
      PsFontEntry *entry = static_cast<PsFontEntry *>(psNamedFont16List->itemAt(i));
      // Name and writing mode must both agree, so a horizontal entry is not used for vertical
      // text. The entry added first wins; an entry for the collection is looked for when no named
      // one fits.
      if (entry->wMode == wMode && entry->pdfFontName->compare(fontName) == 0) {
        return entry;
      }
    }
  }
  for (int i = 0; i < psFont16List->count(); ++i) {
    PsFontEntry *entry = static_cast<PsFontEntry *>(psFont16List->itemAt(i));
    if (entry->wMode == wMode && entry->pdfFontName->compare(collection) == 0) {
      return entry;
    }
  }
  return nullptr;
}

// Takes over the entry. It must not be one already in the table, since the entry found under its
// name is deleted before the insertion.
void GlobalConfig::putDisplayFont(DisplayFontEntry *entry) {
  delete static_cast<DisplayFontEntry *>(displayFontTable->erasePtr(entry->name));
  displayFontTable->insertPtr(entry->name, entry);
}

void GlobalConfig::findBaseFontFiles(const char *dir) {
  for (const BaseFontFile &font : kBaseFontFiles) {
    // A font already set by the configuration file, or by an earlier call, is kept and not
    // searched for.
    if (displayFontTable->findPtrByCString(font.name)) {
      continue;
    }
    ByteString *found = nullptr;
    // The caller's folder, when there is one, goes before the system folders. Whichever path opens
    // is kept in found and becomes the entry's file name; the others are deleted.
    if (dir) {
      ByteString *path = new ByteString(dir);
      joinPathComponent(path, font.t1File);
      if (fileOpens(path->chars())) {
        found = path;
      } else {
        delete path;
      }
    }
    for (const char *sysDir : kBaseFontDirs) {
      if (found) {
        break;
      }
      ByteString *path = new ByteString(sysDir);
      joinPathComponent(path, font.t1File);
      if (fileOpens(path->chars())) {
        found = path;
      } else {
        delete path;
      }
    }
    if (!found) {
      // A missing file is reported and the search goes on with the next font, so one gap does not
      // cost the others.
      reportError(-1, "No display font for '%s'", font.name);
      continue;
    }
    DisplayFontEntry *entry = new DisplayFontEntry(new ByteString(font.name), kDisplayFontT1);
    entry->fileName = found;
    putDisplayFont(entry);
  }
}

//------------------------------------------------------------------------
// settings

static ByteString *copyOrNull(const ByteString *s) {
  // The getters hand out copies, so the caller owns the result and a later assign does not change
  // or free it.
  return s ? new ByteString(*s) : nullptr;
}

ByteString *GlobalConfig::psFile() const {
  return copyOrNull(psFileName);
}

void GlobalConfig::assignPsFile(const char *file) {
  // Copied before the old string is deleted, so file may even point into the present setting.
  ByteString *const replacement = new ByteString(file);
  delete psFileName;
  psFileName = replacement;
}

// Resets the horizontal limits alone; the vertical ones change with the height. Any narrower area
// has to be assigned after both.
void GlobalConfig::assignPsPaperWidth(int width) {
  psPaperWidthValue = width;
  psImageableLlx = 0;
  psImageableUrx = width;
}

void GlobalConfig::assignPsPaperHeight(int height) {
  psPaperHeightValue = height;
  psImageableLly = 0;
  psImageableUry = height;
}

void GlobalConfig::psImageableArea(int *llx, int *lly, int *urx, int *ury) const {
  *llx = psImageableLlx;
  *lly = psImageableLly;
  *urx = psImageableUrx;
  *ury = psImageableUry;
}

// The values are not compared with the paper size.
void GlobalConfig::assignPsImageableArea(int llx, int lly, int urx, int ury) {
  psImageableLlx = llx;
  psImageableLly = lly;
  psImageableUrx = urx;
  psImageableUry = ury;
}

ByteString *GlobalConfig::textEncodingName() const {
  return copyOrNull(textEncoding);
}

// The name is not checked here; an unknown encoding shows when textEncodingMap looks it up.
void GlobalConfig::assignTextEncoding(const char *encodingName) {
  ByteString *const replacement = new ByteString(encodingName);
  delete textEncoding;
  textEncoding = replacement;
}

// Also serves the textEOL command. False means that the word is unknown and the setting unchanged.
bool GlobalConfig::assignTextEol(const char *eol) {
  if (!strcmp(eol, "unix")) {
    textEolValue = kLineEndUnix;
  } else if (!strcmp(eol, "dos")) {
    textEolValue = kLineEndDos;
  } else if (!strcmp(eol, "mac")) {
    textEolValue = kLineEndMac;
  } else {
    return false;
  }
  return true;
}

ByteString *GlobalConfig::initialZoom() const {
  return copyOrNull(initialZoomValue);
}

void GlobalConfig::assignInitialZoom(const char *zoom) {
  ByteString *const replacement = new ByteString(zoom);
  delete initialZoomValue;
  initialZoomValue = replacement;
}

// Accepts the same two words as parseYesNo, but tells the caller of a wrong one through its result
// instead of reporting it.
static bool setYesNo(int *flag, const char *yesNo) {
  if (!strcmp(yesNo, "yes")) {
    *flag = 1;
  } else if (!strcmp(yesNo, "no")) {
    *flag = 0;
  } else {
    return false;
  }
  return true;
}

bool GlobalConfig::assignEnableT1lib(const char *yesNo) {
  return setYesNo(&enableT1libFlag, yesNo);
}

bool GlobalConfig::assignEnableFreeType(const char *yesNo) {
  return setYesNo(&enableFreeTypeFlag, yesNo);
}

bool GlobalConfig::assignAntialias(const char *yesNo) {
  return setYesNo(&antialiasFlag, yesNo);
}

ByteString *GlobalConfig::settingsDir() const {
  return copyOrNull(settingsDirPath);
}

// Changes the stored path alone; no folder is made or moved.
void GlobalConfig::assignSettingsDir(const char *dir) {
  ByteString *const replacement = new ByteString(dir);
  delete settingsDirPath;
  settingsDirPath = replacement;
}
