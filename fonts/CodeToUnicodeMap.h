// Maps from a character code or CID to up to eight Unicode values.
#ifndef QUENDRA_FONTS_CODETOUNICODEMAP_H
#define QUENDRA_FONTS_CODETOUNICODEMAP_H

#include <cstdint>
#include <unordered_map>
#include <vector>

class ByteString;
class CMapTokenizer;

typedef unsigned int Unicode;
typedef unsigned int CharCode;

// Largest number of Unicode values one code maps to, throughout the font layer.
constexpr int kMaxUnicodePerCode = 8;

// Stands in for a value that is no character (a lone UTF-16 surrogate).
constexpr Unicode kReplacementChar = 0xFFFD;

inline bool isSurrogate(Unicode u) { return u >= 0xD800 && u <= 0xDFFF; }

// Reads UTF-16 units as characters: a high surrogate followed by a low one is one character
// beyond U+FFFF, a lone surrogate becomes U+FFFD. Writes at most `outSize` characters and
// returns their number.
int joinSurrogates(const Unicode *units, int unitCount, Unicode *out, int outSize);

struct MultiUnicodeEntry {
  CharCode code;
  Unicode values[kMaxUnicodePerCode];
  int count; // 1 to 8
};

class CodeToUnicodeMap {
public:
  // 256 codes, all unmapped. Takes over `tag` (may be null).
  explicit CodeToUnicodeMap(ByteString *tag);
  // Takes over (or, with `copy`, copies) `values` of `length` entries, and takes over `list`
  // (`listLength` used entries of `listCapacity`). Arrays taken over must come from the
  // memory helpers.
  CodeToUnicodeMap(ByteString *tag, Unicode *values, int length, bool copy, MultiUnicodeEntry *list,
                   int listLength, int listCapacity);

  CodeToUnicodeMap(const CodeToUnicodeMap &) = delete;
  CodeToUnicodeMap &operator=(const CodeToUnicodeMap &) = delete;

  // New map with a null tag over 256 codes.
  static CodeToUnicodeMap *fromCodeArray(const Unicode *values);
  // New map (null tag) over the 65536 two-byte codes in which each code is its own Unicode
  // value (UCS-2); code 0 has none and a surrogate code stands for U+FFFD.
  static CodeToUnicodeMap *ucs2Identity();
  // New map (null tag, 256 codes) filled from a ToUnicode CMap with codes of `codeBits` bits
  // (8, 16, 24 or 32).
  static CodeToUnicodeMap *fromToUnicodeCMap(const ByteString *text, int codeBits);
  // Parses a ToUnicode CMap into this map; entries it sets replace earlier single values.
  void mergeToUnicodeCMap(const ByteString *text, int codeBits);
  // The same for codes of the lengths in `codeLengths`: bit n - 1 set for codes of n bytes (1
  // to 4). A source code longer than those stands for the code of its value (a map declaring
  // two-byte codes for a one-byte font), and is an illegal entry where no code has that value;
  // a source code of another length is one too.
  static CodeToUnicodeMap *fromToUnicodeCMapOfLengths(const ByteString *text,
                                                      unsigned int codeLengths);
  void mergeToUnicodeCMapOfLengths(const ByteString *text, unsigned int codeLengths);
  // CID-to-Unicode file of a character collection, looked up in the encoding bundle folder.
  static CodeToUnicodeMap *loadCollectionFile(const ByteString *fileName,
                                              const ByteString *collection);
  // Unicode-to-Unicode remapping file, opened under its name as written.
  static CodeToUnicodeMap *loadUnicodeRemapFile(const ByteString *fileName);

  // Writes at most `capacity` values for `code` into `out`; returns how many.
  int unicodeFor(CharCode code, Unicode *out, int capacity) const;
  // Sets `count` (1 to 8) values for a code the map holds (below its length, or a wide code
  // it was given).
  void setMapping(CharCode code, const Unicode *values, int count);
  // Maps `code` to the hexadecimal `digits` (`digitCount` of them) plus `offset` on the last
  // value (see the ToUnicode reader). False (reported) when the map cannot hold the code.
  bool addHexMapping(CharCode code, const char *digits, int digitCount, int offset);
  // Whether any code has a value.
  bool mapsAnyCode() const;
  // Puts replace(v) in place of every value v of every code.
  void replaceValues(Unicode (*replace)(Unicode));

  void retain() { ++refCount; }
  void release();
  bool hasTag(const ByteString *tagA) const;

  const ByteString *tag() const { return tagString; }
  // The codes below this are held in arrays; wide codes (of three and four bytes) come on top.
  int length() const {
    return ucs2 ? static_cast<int>(kUcs2Codes) : static_cast<int>(singles.size());
  }

private:
  struct ParseState;

  // The single value and first multi-value index of a code held in arrays or among the wide
  // codes.
  struct WideSlot {
    Unicode single = 0;
    int32_t multi = -1;
  };

  ~CodeToUnicodeMap();
  static constexpr CharCode kUcs2Codes = 0x10000;
  // The value of a code in a map made by ucs2Identity.
  static Unicode ucs2Value(CharCode code);
  // Stores the computed values of a ucs2Identity map, which then changes like any other.
  void storeUcs2Values();
  void parseCMap(CMapTokenizer &tokenizer, unsigned int codeLengths, ParseState &state);
  void useToUnicodeCMap(const char *name, int nameLength, unsigned int codeLengths,
                        ParseState &state);
  bool growTo(CharCode code);
  // The slots of a code, made (arrays grown, a wide code added) when `create` is set; false
  // when the map does not hold the code or cannot take it.
  bool slotsOf(CharCode code, bool create, Unicode **single, int32_t **multi);
  void addMultiValue(Unicode *single, int32_t *multi, CharCode code, const Unicode *values,
                     int count);

  ByteString *tagString;
  std::vector<Unicode> singles; // 0 = no single value
  std::vector<MultiUnicodeEntry> multis;
  // Index into `multis` of the first entry of each code, or -1; parallel to `singles`.
  std::vector<int32_t> firstMulti;
  // Codes too large for the arrays.
  std::unordered_map<CharCode, WideSlot> wide;
  bool wideFullReported = false;
  // Made by ucs2Identity, its values not stored: each code below kUcs2Codes is its own.
  bool ucs2 = false;
  int refCount;
};

// Most-recently-used cache of file-loaded maps, keyed by tag.
// Releases a map held by a std::unique_ptr.
struct CodeToUnicodeMapReleaser {
  void operator()(CodeToUnicodeMap *map) const { map->release(); }
};

class CodeToUnicodeMapCache {
public:
  explicit CodeToUnicodeMapCache(int size);
  ~CodeToUnicodeMapCache();
  CodeToUnicodeMapCache(const CodeToUnicodeMapCache &) = delete;
  CodeToUnicodeMapCache &operator=(const CodeToUnicodeMapCache &) = delete;

  // The map with that tag, with one more reference for the caller; null when absent.
  CodeToUnicodeMap *find(const ByteString *tag);
  // Adds a map in front; the cache takes one reference; the least recently used falls out.
  void insert(CodeToUnicodeMap *map);

private:
  std::vector<CodeToUnicodeMap *> slots;
};

#endif
