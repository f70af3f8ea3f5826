// The process-wide configuration of one conversion: settings read from a configuration file,
// the glyph-name and Unicode output tables, lookups of character-map and font files, the
// caches of loaded maps, and the capture state shared by the graphics pass and page analysis.
#ifndef QUENDRA_FONTS_GLOBALCONFIG_H
#define QUENDRA_FONTS_GLOBALCONFIG_H

#include <cstddef>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "model/GlyphPixels.h"
#include "model/ImageRegionRecord.h"
#include "model/KvPdfRecords.h"
#include "model/PathCaptureRecord.h"
#include "model/RulingRecord.h"

class ByteString;
class PtrList;
class StringHash;
class GlyphNameTable;
class UnicodeOutputMap;
class UnicodeOutputMapCache;
class CodeToUnicodeMap;
class CodeToUnicodeMapCache;
class CMyMap;
class CMyMapCache;

// Line ends of the plain-text output.
enum TextLineEnd { kLineEndUnix = 0, kLineEndDos = 1, kLineEndMac = 2 };

// PostScript output levels ("level1" ... "level3Sep").
enum PsLevel {
  kPsLevel1 = 0,
  kPsLevel1Sep = 1,
  kPsLevel2 = 2,
  kPsLevel2Sep = 3,
  kPsLevel3 = 4,
  kPsLevel3Sep = 5
};

enum DisplayFontKind { kDisplayFontT1 = 0, kDisplayFontTT = 1 };

// A font file configured for drawing a font. Owns both strings.
struct DisplayFontEntry {
  DisplayFontEntry(ByteString *nameA, int kindA); // takes over nameA
  ~DisplayFontEntry();
  DisplayFontEntry(const DisplayFontEntry &) = delete;
  DisplayFontEntry &operator=(const DisplayFontEntry &) = delete;

  ByteString *name;     // also its key in the tables
  int kind;             // DisplayFontKind
  ByteString *fileName; // null until set
};

// A PostScript font configured for a PDF font or a character collection. Owns its strings.
struct PsFontEntry {
  PsFontEntry(ByteString *pdfFontNameA, int wModeA, ByteString *psFontNameA,
              ByteString *encodingA); // takes over the strings
  ~PsFontEntry();
  PsFontEntry(const PsFontEntry &) = delete;
  PsFontEntry &operator=(const PsFontEntry &) = delete;

  ByteString *pdfFontName; // PDF font name or collection
  int wMode;               // 0 horizontal, 1 vertical
  ByteString *psFontName;
  ByteString *encoding; // null for "psFont" entries
};

// Unicode output encoders of the "UTF-8" and "UCS-2" maps: write the bytes of `u` into `out`
// (room for `size` bytes) and return how many; 0 when `u` has no code or does not fit.
int encodeUtf8(unsigned int u, char *out, int size);
int encodeUcs2(unsigned int u, char *out, int size);

class GlobalConfig {
public:
  // Reads the configuration file at `configFile` (may be null or empty); when that does not
  // open, ".quendrarc" in the home folder, then "/usr/local/etc/quendrarc". Never fails.
  explicit GlobalConfig(const char *configFile);
  // Clears globalConfig when it points at this object.
  ~GlobalConfig();
  GlobalConfig(const GlobalConfig &) = delete;
  GlobalConfig &operator=(const GlobalConfig &) = delete;

  // Reads configuration commands from an open file; `fileName` is used in messages.
  void readConfigFile(const ByteString *fileName, FILE *f);

  //----- lookups
  int macRomanCode(const char *glyphName) const;
  unsigned int unicodeForGlyphName(const char *glyphName) const;
  // Maps below carry one reference for the caller, who releases it.
  UnicodeOutputMap *residentUnicodeMap(const ByteString *encodingName);
  UnicodeOutputMap *unicodeOutputMap(const ByteString *encodingName);
  UnicodeOutputMap *textEncodingMap();
  // FILE handles are closed by the caller.
  FILE *openUnicodeMapFile(const ByteString *encodingName);
  FILE *openCMapFile(const ByteString *collection, const ByteString *cmapName);
  FILE *openToUnicodeFile(const ByteString *cmapName);
  CodeToUnicodeMap *cidToUnicodeMap(const ByteString *collection);
  CodeToUnicodeMap *unicodeToUnicodeMap(const ByteString *fontName);
  CMyMap *cidCMap(const ByteString *collection, const ByteString *cmapName);
  // A CMap given as text (a font's embedded Encoding stream); "usecmap" and `usedName` (may
  // be null) name CMaps of `collection`, which the definitions of the text override.
  CMyMap *cidCMapFromText(const ByteString *collection, const ByteString *cmapName,
                          const ByteString *usedName, const char *text, int length);
  // First font folder / extension pair whose file opens; the caller owns the path. `extensions`
  // ends with a null entry.
  ByteString *locateFontFile(const ByteString *fontName, const char **extensions);
  // Entries stay owned by the configuration.
  DisplayFontEntry *displayFontFor(const ByteString *fontName);
  DisplayFontEntry *displayCidFontFor(const ByteString *fontName, const ByteString *collection);
  PsFontEntry *psFontFor(const ByteString *pdfFontName);
  PsFontEntry *psFont16For(const ByteString *fontName, const ByteString *collection, int wMode);

  // Replaces a display font of the same name (takes over the entry).
  void putDisplayFont(DisplayFontEntry *entry);
  // Adds the Type 1 files of the base-14 fonts found in `dir` or the usual system folders.
  void findBaseFontFiles(const char *dir);

  //----- single settings (string getters return a copy the caller owns)
  ByteString *psFile() const;
  void assignPsFile(const char *file);
  int psPaperWidth() const { return psPaperWidthValue; }
  int psPaperHeight() const { return psPaperHeightValue; }
  void assignPsPaperWidth(int width);
  void assignPsPaperHeight(int height);
  void psImageableArea(int *llx, int *lly, int *urx, int *ury) const;
  void assignPsImageableArea(int llx, int lly, int urx, int ury);
  bool psCrop() const { return psCropFlag != 0; }
  void assignPsCrop(bool on) { psCropFlag = on; }
  bool psExpandSmaller() const { return psExpandSmallerFlag != 0; }
  void assignPsExpandSmaller(bool on) { psExpandSmallerFlag = on; }
  bool psShrinkLarger() const { return psShrinkLargerFlag != 0; }
  void assignPsShrinkLarger(bool on) { psShrinkLargerFlag = on; }
  bool psCenter() const { return psCenterFlag != 0; }
  void assignPsCenter(bool on) { psCenterFlag = on; }
  bool psDuplex() const { return psDuplexFlag != 0; }
  void assignPsDuplex(bool on) { psDuplexFlag = on; }
  bool psUnkeyedFlag() const { return psUnkeyed != 0; }
  void assignPsUnkeyedFlag(bool on) { psUnkeyed = on; }
  int psLevel() const { return psLevelValue; }
  void assignPsLevel(int level) { psLevelValue = level; }
  bool psEmbedType1() const { return psEmbedType1Flag != 0; }
  void assignPsEmbedType1(bool on) { psEmbedType1Flag = on; }
  bool psEmbedTrueType() const { return psEmbedTrueTypeFlag != 0; }
  void assignPsEmbedTrueType(bool on) { psEmbedTrueTypeFlag = on; }
  bool psEmbedCidPostScript() const { return psEmbedCidPostScriptFlag != 0; }
  void assignPsEmbedCidPostScript(bool on) { psEmbedCidPostScriptFlag = on; }
  bool psEmbedCidTrueType() const { return psEmbedCidTrueTypeFlag != 0; }
  void assignPsEmbedCidTrueType(bool on) { psEmbedCidTrueTypeFlag = on; }
  bool psOpi() const { return psOpiFlag != 0; }
  void assignPsOpi(bool on) { psOpiFlag = on; }
  bool psAsciiHex() const { return psAsciiHexFlag != 0; }
  void assignPsAsciiHex(bool on) { psAsciiHexFlag = on; }

  ByteString *textEncodingName() const;
  void assignTextEncoding(const char *encodingName);
  int textEol() const { return textEolValue; }
  // "unix", "dos" or "mac"; false (nothing changed) for any other text.
  bool assignTextEol(const char *eol);
  bool textPageBreaks() const { return textPageBreaksFlag != 0; }
  void assignTextPageBreaks(bool on) { textPageBreaksFlag = on; }
  bool textKeepTinyChars() const { return textKeepTinyCharsFlag != 0; }
  void assignTextKeepTinyChars(bool on) { textKeepTinyCharsFlag = on; }

  ByteString *initialZoom() const;
  void assignInitialZoom(const char *zoom);
  bool continuousView() const { return continuousViewFlag != 0; }
  void assignContinuousView(bool on) { continuousViewFlag = on; }

  // The next three take "yes" or "no" and return false, unchanged, for any other text.
  bool enableT1lib() const { return enableT1libFlag != 0; }
  bool assignEnableT1lib(const char *yesNo);
  bool enableFreeType() const { return enableFreeTypeFlag != 0; }
  bool assignEnableFreeType(const char *yesNo);
  bool antialias() const { return antialiasFlag != 0; }
  bool assignAntialias(const char *yesNo);

  bool mapNumericCharNames() const { return mapNumericCharNamesFlag != 0; }
  void assignMapNumericCharNames(bool on) { mapNumericCharNamesFlag = on; }
  bool printCommands() const { return printCommandsFlag != 0; }
  void assignPrintCommands(bool on) { printCommandsFlag = on; }
  bool errQuiet() const { return errQuietFlag != 0; }
  void assignErrQuiet(bool quiet) { errQuietFlag = quiet ? 1 : 0; }

  ByteString *settingsDir() const;
  void assignSettingsDir(const char *dir);

  //----- capture state of the current conversion (accessed directly)
  // Every path painted during the graphics pass of the current page, in paint order.
  std::vector<PathCaptureRecord> pathList;
  // Rectangle paths recorded as box outlines, thin bars or filled boxes.
  std::vector<RulingRecord> rulingList;
  // Every image and stencil-mask region painted during the graphics pass.
  std::vector<ImageRegionRecord> maskedImageList;
  // The glyphs filled without a Unicode value during the graphics pass of the current page:
  // what the text leaves out of a page that shows it. Their outlines, in paint order, in
  // points, while there are at most kFewGlyphOutlines of them of at most kMaxGlyphOutlineSteps
  // steps in all: beyond either, the list is emptied and glyphOutlinesCut set. And all of them
  // drawn into glyphPixels, at the pass's resolution.
  static constexpr std::size_t kFewGlyphOutlines = 64;
  static constexpr long long kMaxGlyphOutlineSteps = 100000;
  std::vector<KvPdfGlyphOutline> glyphOutlineList;
  long long glyphOutlineSteps = 0;
  bool glyphOutlinesCut = false;
  GlyphPixels glyphPixels;
  // Steps of the outlines the model keeps as outlines, all pages together: beyond
  // kMaxKeptGlyphOutlineSteps page analysis shows a page's glyphs as a picture instead.
  static constexpr long long kMaxKeptGlyphOutlineSteps = 4000000;
  long long keptGlyphOutlineSteps = 0;
  // 1 when the path-construction operator coming next is the rectangle operator.
  int lastPathWasRect;
  // Paint-order counter of the current page, shared by paths and image regions.
  int paintSequence;
  // Points per device pixel of the current raster pass (0.72 at 100 dpi).
  double deviceToPointScale;
  // 1-based numbers of the pages the conversion selected.
  std::set<int> selectedPages;
  // TargetFormat of the current conversion; -1 until set.
  int targetFormat;
  // Folder of the text-encoding resources, ending in "/"; cidToUnicode file names are
  // relative to it.
  std::string encodingBundleDir;

private:
  void setUp(const char *configFile);
  // Frees what the object holds (the destructor, and a constructor that throws).
  void release();
  // Makes a resident output map named `encoding` with `make` (given the name it takes over)
  // and puts it in the table.
  template <typename Make> void addResidentOutputMap(const char *encoding, Make make);
  void readConfigFileAt(const ByteString *fileName, FILE *f, int depth);
  void parseLine(const char *line, const ByteString *fileName, int lineNo, int depth);
  void configError(const char *format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  void readNameToUnicode(const std::vector<std::string> &tokens, const ByteString *fileName,
                         int lineNo);
  void replaceFileEntry(StringHash *table, const std::vector<std::string> &tokens, const char *word,
                        const ByteString *fileName, int lineNo);
  void addDisplayFont(StringHash *table, int kind, const std::vector<std::string> &tokens,
                      const ByteString *fileName, int lineNo);
  void parsePsPaperSize(const std::vector<std::string> &tokens, const ByteString *fileName,
                        int lineNo);
  void parsePsLevel(const std::vector<std::string> &tokens, const ByteString *fileName, int lineNo);
  void parseYesNo(int *flag, const std::vector<std::string> &tokens, const char *word,
                  const ByteString *fileName, int lineNo);
  void replaceString(ByteString **value, const std::vector<std::string> &tokens, const char *word,
                     const ByteString *fileName, int lineNo);
  FILE *openInDirs(PtrList *dirs, const ByteString *name);

  GlyphNameTable *macRomanCodes = nullptr;
  ByteString *settingsDirPath = nullptr;
  GlyphNameTable *glyphUnicodes = nullptr;
  StringHash *cidToUnicodeFiles = nullptr;
  StringHash *unicodeToUnicodeFiles = nullptr;
  StringHash *residentOutputMaps = nullptr;
  StringHash *unicodeMapFiles = nullptr;
  StringHash *cMapDirLists = nullptr;
  PtrList *toUnicodeDirList = nullptr;
  StringHash *displayFontTable = nullptr;
  StringHash *displayCidFontTable = nullptr;
  StringHash *displayNamedCidFontTable = nullptr;
  ByteString *psFileName = nullptr;
  int psPaperWidthValue, psPaperHeightValue;
  int psImageableLlx, psImageableLly, psImageableUrx, psImageableUry;
  int psCropFlag, psExpandSmallerFlag, psShrinkLargerFlag, psCenterFlag, psDuplexFlag;
  int psUnkeyed;
  int psLevelValue;
  StringHash *psFontTable = nullptr;
  PtrList *psNamedFont16List = nullptr;
  PtrList *psFont16List = nullptr;
  int psEmbedType1Flag, psEmbedTrueTypeFlag, psEmbedCidPostScriptFlag, psEmbedCidTrueTypeFlag;
  int psOpiFlag, psAsciiHexFlag;
  ByteString *textEncoding = nullptr;
  int textEolValue;
  int textPageBreaksFlag, textKeepTinyCharsFlag;
  PtrList *fontDirList = nullptr;
  ByteString *initialZoomValue = nullptr;
  int continuousViewFlag;
  int enableT1libFlag, enableFreeTypeFlag, antialiasFlag;
  ByteString *urlCommand = nullptr, *movieCommand = nullptr;
  int mapNumericCharNamesFlag, printCommandsFlag, errQuietFlag;
  CodeToUnicodeMapCache *collectionMapCache = nullptr;
  CodeToUnicodeMapCache *remapFileCache = nullptr;
  UnicodeOutputMapCache *outputMapCache = nullptr;
  CMyMapCache *cidCMapCache = nullptr;
};

// The current configuration; null while no conversion runs.
extern GlobalConfig *globalConfig;

#endif
