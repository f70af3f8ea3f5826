/*
 * Builds and queries tables from character codes to Unicode values, filled from an array, a
 * ToUnicode CMap or a line-based text file. A lookup takes a nonzero entry of `singles` first,
 * then the entry of `multis` that `firstMulti` names; codes too large for the arrays keep the same
 * pair in `wide`. CMap text goes through the tokenizer to parseCMap, which checks the codes and
 * hands them with their hex destinations to addHexMapping; "usecmap" runs the same parser on
 * another file. Maps are reference counted, and the cache holds one reference per filled slot.
 */
#include "fonts/CodeToUnicodeMap.h"

#include <cstring>
#include <string>

#include "base/ErrorReport.h"
#include "fonts/CMapTokenizer.h"
#include "fonts/GlobalConfig.h"
#include "fonts/MapText.h"
#include "pdf/ByteString.h"
#include "pdf/DataFile.h"
#include "pdf/FileHelpers.h"
#include "pdf/Memory.h"

namespace {

// Codes below this are kept in arrays: all codes of one and two bytes and the whole Unicode
// range (remap files), without letting a hostile code ask for gigabytes.
constexpr uint32_t kMaxMapLength = 0x110000;

// Codes at or above kMaxMapLength (three- and four-byte codes, such as UTF-8's) one map keeps;
// a font shows a few thousand characters at most.
constexpr size_t kMaxWideCodes = 1 << 18;

// CIDs are 16-bit, so a cidToUnicode file has at most this many lines of use.
constexpr int kMaxCollectionCids = 0x10000;

// A "usecmap" chain longer than this is cut off.
constexpr int kMaxUseCMapDepth = 10;

// Codes one ToUnicode parse (with its usecmap files) may assign through ranges; a complete
// 16-bit map needs 65536, so this only stops documents built to stall the reader.
constexpr long kMaxRangeAssignments = 1L << 24;

constexpr int kTokenSize = 256;

// The largest code of the longest of the lengths (bit n - 1 for n bytes); 0 for none.
uint32_t largestCode(unsigned int lengths) {
  for (int n = 4; n >= 1; --n) {
    if (lengths & (1u << (n - 1))) {
      // Four bytes are a case of their own because shifting a 32-bit value by 32 bits is
      // undefined. Lengths of one and two bytes together give 0xFFFF.
      return n == 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1;
    }
  }
  return 0;
}

// Reads a source code of 1 to 4 bytes, "<xx>" to "<xxxxxxxx>", into *code and its byte count
// into *bytes: a code of one of the lengths (bit n - 1 for n bytes), or a wider one, which
// stands for the code of its value (a map that declares two-byte codes for a one-byte font).
bool readCodeToken(const char *tok, int len, unsigned int lengths, uint32_t *code, int *bytes) {
  if (len < 4 || len > 10 || len % 2 != 0 || tok[0] != '<' || tok[len - 1] != '>') {
    return false;
  }
  const int n = (len - 2) / 2;
  // With two-byte codes only (lengths 2), <41> fails because its bit is clear and a higher one
  // remains after the shift; <00000041> passes since nothing remains, and fitsLengths judges its
  // value later.
  if ((lengths & (1u << (n - 1))) == 0 && (lengths >> (n - 1)) != 0) {
    return false; // narrower than the longest codes, and not of a length the font has
  }
  if (!maptext::scanHexDigits(tok + 1, len - 2, code)) {
    return false;
  }
  *bytes = n;
  return true;
}

// A code read by readCodeToken that a code of the lengths can be: of one of them, or wider
// with a value the longest holds.
bool fitsLengths(uint32_t code, int bytes, unsigned int lengths) {
  return (lengths & (1u << (bytes - 1))) != 0 || code <= largestCode(lengths);
}

// The code length of a code width of 8, 16, 24 or 32 bits; none for any other width.
unsigned int codeLengthOfBits(int codeBits) {
  return codeBits >= 8 && codeBits <= 32 && codeBits % 8 == 0 ? 1u << (codeBits / 8 - 1) : 0;
}

bool isHexToken(const char *tok, int len) {
  return len >= 2 && tok[0] == '<' && tok[len - 1] == '>';
}

} // namespace

// Shared by one merge and the "usecmap" files it pulls in, so that depth, loop check and range
// budget count over the whole chain instead of starting again with each file.
struct CodeToUnicodeMap::ParseState {
  int depth = 0;
  std::vector<std::string> chain; // ToUnicode files being read, outermost first
  long rangeBudget = kMaxRangeAssignments;
  bool budgetReported = false;
};

//------------------------------------------------------------------------
// construction

CodeToUnicodeMap::CodeToUnicodeMap(ByteString *tagA)
    : tagString(tagA), singles(256, 0), firstMulti(256, -1), refCount(1) {}

CodeToUnicodeMap::CodeToUnicodeMap(ByteString *tagA, Unicode *values, int lengthA, bool copy,
                                   MultiUnicodeEntry *list, int listLength, int listCapacity)
    : tagString(tagA), refCount(1) {
  (void)listCapacity;
  if (lengthA < 0) {
    lengthA = 0;
  }
  singles.assign(values, values + lengthA);
  firstMulti.assign(static_cast<size_t>(lengthA), -1);
  // The values are already copied into `singles` here, so an array taken over can go; `list` is
  // freed below whatever `copy` says.
  if (!copy) {
    memFree(values);
  }
  for (int i = 0; i < listLength; ++i) {
    const MultiUnicodeEntry &e = list[i];
    // Entries for codes outside the table, or with a count outside 1 to 8, are dropped: they would
    // index past `singles` or past the values of an entry. Of two entries for one code the first
    // wins.
    if (e.code < singles.size() && e.count >= 1 && e.count <= kMaxUnicodePerCode) {
      addMultiValue(&singles[e.code], &firstMulti[e.code], e.code, e.values, e.count);
    }
  }
  memFree(list);
}

CodeToUnicodeMap::~CodeToUnicodeMap() {
  delete tagString;
}

void CodeToUnicodeMap::release() {
  if (--refCount == 0) {
    delete this;
  }
}

// A map without a tag matches nothing, not even a null argument, so the cache cannot find such a
// map.
bool CodeToUnicodeMap::hasTag(const ByteString *tagA) const {
  return tagString && tagA && tagString->compare(tagA) == 0;
}

CodeToUnicodeMap *CodeToUnicodeMap::fromCodeArray(const Unicode *values) {
  CodeToUnicodeMap *map = new CodeToUnicodeMap(nullptr);
  for (int i = 0; i < 256; ++i) {
    map->singles[i] = values[i];
  }
  return map;
}

CodeToUnicodeMap *CodeToUnicodeMap::ucs2Identity() {
  // Its values are computed until a change needs them stored.
  CodeToUnicodeMap *map = new CodeToUnicodeMap(nullptr);
  // With empty arrays and `ucs2` set, unicodeFor answers through ucs2Value and length() gives
  // 65536, so a map that is only read needs no storage for its values.
  map->singles.clear();
  map->firstMulti.clear();
  map->ucs2 = true;
  return map;
}

Unicode CodeToUnicodeMap::ucs2Value(CharCode code) {
  return code >= kUcs2Codes ? 0 : isSurrogate(code) ? kReplacementChar : code;
}

void CodeToUnicodeMap::storeUcs2Values() {
  ucs2 = false;
  singles.resize(kUcs2Codes);
  firstMulti.assign(kUcs2Codes, -1);
  for (CharCode code = 0; code < kUcs2Codes; ++code) {
    singles[code] = ucs2Value(code);
  }
}

//------------------------------------------------------------------------
// lookups and updates

bool CodeToUnicodeMap::slotsOf(CharCode code, bool create, Unicode **single, int32_t **multi) {
  // Callers write through the returned pointers, so computed values must first exist in the
  // arrays. The pointers hold only until `singles` or `firstMulti` is resized; addMultiValue can
  // use them because it extends `multis` alone.
  if (ucs2) {
    storeUcs2Values();
  }
  if (code < singles.size() || (create && code < kMaxMapLength && growTo(code))) {
    *single = &singles[code];
    *multi = &firstMulti[code];
    return true;
  }
  // Codes under the limit belong to the arrays alone; one put in `wide` would be hidden as soon as
  // the arrays grew past it.
  if (code < kMaxMapLength) {
    return false;
  }
  auto it = wide.find(code);
  if (it == wide.end()) {
    if (!create || wide.size() >= kMaxWideCodes) {
      return false;
    }
    it = wide.emplace(code, WideSlot()).first;
  }
  *single = &it->second.single;
  *multi = &it->second.multi;
  return true;
}

int CodeToUnicodeMap::unicodeFor(CharCode code, Unicode *out, int capacity) const {
  if (capacity < 1) {
    return 0;
  }
  if (ucs2) {
    out[0] = ucs2Value(code);
    return out[0] ? 1 : 0;
  }
  Unicode single = 0;
  int32_t multi = -1;
  if (code < singles.size()) {
    single = singles[code];
    multi = firstMulti[code];
  } else if (!wide.empty()) {
    auto it = wide.find(code);
    if (it == wide.end()) {
      return 0;
    }
    single = it->second.single;
    multi = it->second.multi;
  } else {
    return 0;
  }
  // A nonzero single value wins over a multi-value entry, which is how setMapping and
  // addHexMapping override an entry without removing it from `multis`.
  if (single) {
    out[0] = single;
    return 1;
  }
  if (multi < 0) {
    return 0;
  }
  const MultiUnicodeEntry &e = multis[static_cast<size_t>(multi)];
  int n = e.count < capacity ? e.count : capacity;
  for (int i = 0; i < n; ++i) {
    out[i] = e.values[i];
  }
  return n;
}

bool CodeToUnicodeMap::mapsAnyCode() const {
  if (ucs2) {
    return true;
  }
  for (Unicode u : singles) {
    if (u) {
      return true;
    }
  }
  if (!multis.empty()) {
    return true;
  }
  for (const auto &entry : wide) {
    if (entry.second.single) {
      return true;
    }
  }
  return false;
}

void CodeToUnicodeMap::replaceValues(Unicode (*replace)(Unicode)) {
  if (ucs2) {
    storeUcs2Values();
  }
  for (Unicode &u : singles) {
    // 0 means no value; handing it to `replace` could give an unmapped code a value.
    if (u) {
      u = replace(u);
    }
  }
  for (MultiUnicodeEntry &entry : multis) {
    for (int i = 0; i < entry.count; ++i) {
      entry.values[i] = replace(entry.values[i]);
    }
  }
  for (auto &entry : wide) {
    if (entry.second.single) {
      entry.second.single = replace(entry.second.single);
    }
  }
}

// Appends a multi-value entry for the code and clears its single value. Only the first entry
// of a code is ever found, so a further one is not stored.
void CodeToUnicodeMap::addMultiValue(Unicode *single, int32_t *multi, CharCode code,
                                     const Unicode *values, int count) {
  *single = 0;
  if (*multi >= 0) {
    return;
  }
  MultiUnicodeEntry e;
  memset(&e, 0, sizeof(e));
  e.code = code;
  e.count = count;
  for (int i = 0; i < count; ++i) {
    e.values[i] = values[i];
  }
  *multi = static_cast<int32_t>(multis.size());
  multis.push_back(e);
}

void CodeToUnicodeMap::setMapping(CharCode code, const Unicode *values, int count) {
  Unicode *single;
  int32_t *multi;
  if (count < 1 || !slotsOf(code, false, &single, &multi)) {
    return;
  }
  if (count > kMaxUnicodePerCode) {
    count = kMaxUnicodePerCode;
  }
  if (count == 1) {
    *single = values[0];
    return;
  }
  if (*multi < 0) {
    addMultiValue(single, multi, code, values, count);
    return;
  }
  *single = 0;
  MultiUnicodeEntry &e = multis[static_cast<size_t>(*multi)];
  // Unlike addMultiValue, this overwrites the entry the code already has, so a later call takes
  // effect and `multis` does not grow.
  e.count = count;
  for (int i = 0; i < count; ++i) {
    e.values[i] = values[i];
  }
}

bool CodeToUnicodeMap::growTo(CharCode code) {
  if (code < singles.size()) {
    return true;
  }
  if (code >= kMaxMapLength) {
    return false;
  }
  // Rounds up to the next multiple of 256 above `code`, so a run of rising codes resizes once per
  // 256: 0x1234 gives 0x1300, and the highest code allowed, 0x10FFFF, gives exactly 0x110000.
  size_t newLength = (static_cast<size_t>(code) + 256) & ~static_cast<size_t>(255);
  singles.resize(newLength, 0);
  firstMulti.resize(newLength, -1);
  return true;
}

bool CodeToUnicodeMap::addHexMapping(CharCode code, const char *digits, int digitCount,
                                     int offset) {
  // A destination with anything but hexadecimal digits cannot be read: the code keeps what it
  // had, and a glyph left without a value is counted where the page is read.
  uint32_t whole;
  if (!maptext::scanHexDigits(digits, digitCount, &whole)) {
    reportError(-1, "Illegal entry in ToUnicode CMap");
    return true;
  }
  Unicode *single;
  int32_t *multi;
  if (!slotsOf(code, true, &single, &multi)) {
    if (code < kMaxMapLength) {
      reportError(-1, "Illegal entry in ToUnicode CMap");
    } else if (!wideFullReported) {
      reportError(-1, "Too many entries in ToUnicode CMap; the rest is ignored");
      wideFullReported = true;
    }
    return false;
  }
  // The destination is UTF-16: four hex digits per unit (fewer for a short single value).
  Unicode units[2 * kMaxUnicodePerCode];
  int count = 0;
  if (digitCount <= 4) {
    units[count++] = whole;
  } else {
    // `whole` serves only destinations of up to four digits; here <00660069> gives the units 0x66
    // and 0x69. Up to 16 units are read, enough for eight characters that are all surrogate pairs,
    // and one to three digits left over at the end are dropped.
    for (int k = 0; k < digitCount / 4 && k < 2 * kMaxUnicodePerCode; ++k) {
      maptext::scanHexDigits(digits + 4 * k, 4, &units[count++]);
    }
  }
  Unicode values[kMaxUnicodePerCode];
  count = joinSurrogates(units, count, values, kMaxUnicodePerCode);
  if (count == 0) {
    return true;
  }
  // Added after the surrogates are joined, so that a range steps through characters and not
  // through low surrogates: <D83DDE00> is U+1F600, and offset 1 makes it U+1F601.
  values[count - 1] += static_cast<uint32_t>(offset);
  if (isSurrogate(values[count - 1])) {
    values[count - 1] = kReplacementChar; // a range stepped into the surrogate block
  }
  if (count == 1) {
    *single = values[0];
    return true;
  }
  addMultiValue(single, multi, code, values, count);
  return true;
}

int joinSurrogates(const Unicode *units, int unitCount, Unicode *out, int outSize) {
  int n = 0;
  for (int i = 0; i < unitCount && n < outSize; ++i) {
    Unicode u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < unitCount && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // For D83D DE00, 0x3D << 10 is 0xF400 and DE00 - DC00 is 0x200; with 0x10000 the sum is
      // 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (isSurrogate(u)) {
      u = kReplacementChar;
    }
    out[n++] = u;
  }
  return n;
}

//------------------------------------------------------------------------
// ToUnicode CMaps

CodeToUnicodeMap *CodeToUnicodeMap::fromToUnicodeCMap(const ByteString *text, int codeBits) {
  return fromToUnicodeCMapOfLengths(text, codeLengthOfBits(codeBits));
}

void CodeToUnicodeMap::mergeToUnicodeCMap(const ByteString *text, int codeBits) {
  mergeToUnicodeCMapOfLengths(text, codeLengthOfBits(codeBits));
}

CodeToUnicodeMap *CodeToUnicodeMap::fromToUnicodeCMapOfLengths(const ByteString *text,
                                                               unsigned int codeLengths) {
  CodeToUnicodeMap *map = new CodeToUnicodeMap(nullptr);
  map->mergeToUnicodeCMapOfLengths(text, codeLengths);
  return map;
}

void CodeToUnicodeMap::mergeToUnicodeCMapOfLengths(const ByteString *text,
                                                   unsigned int codeLengths) {
  if (!text) {
    return;
  }
  CMapTextSource src{text->chars(), text->chars() + text->length()};
  CMapTokenizer tokenizer(&CMapTextSource::next, &src);
  ParseState state;
  parseCMap(tokenizer, codeLengths, state);
}

void CodeToUnicodeMap::useToUnicodeCMap(const char *name, int nameLength,
                                        unsigned int codeLengths, ParseState &state) {
  ByteString cmapName(name, nameLength);
  std::string key(name, static_cast<size_t>(nameLength));
  // `chain` holds only the files still being read, so a file may be used twice in turn but not
  // from within itself: when A uses B and B uses A, the second A is refused.
  for (const std::string &open : state.chain) {
    if (open == key) {
      reportError(-1, "ToUnicode CMap '%s' uses itself", cmapName.chars());
      return;
    }
  }
  if (state.depth >= kMaxUseCMapDepth) {
    reportError(-1, "Too many nested 'usecmap' in ToUnicode CMap '%s'", cmapName.chars());
    return;
  }
  FILE *f = globalConfig ? globalConfig->openToUnicodeFile(&cmapName) : nullptr;
  if (!f) {
    reportError(-1, "Couldn't find ToUnicode CMap file for '%s'", cmapName.chars());
    return;
  }
  CMapFileSource src{f, kMaxDataFileSize, false};
  CMapTokenizer tokenizer(&CMapFileSource::next, &src);
  state.chain.push_back(key);
  ++state.depth;
  // The file fills this same map before the outer text is read further, so single values the outer
  // text sets later replace those from the file. Depth and chain are undone afterwards, which lets
  // a later "usecmap" name the file again.
  parseCMap(tokenizer, codeLengths, state);
  --state.depth;
  state.chain.pop_back();
  fclose(f);
}

void CodeToUnicodeMap::parseCMap(CMapTokenizer &tokenizer, unsigned int codeLengths,
                                 ParseState &state) {
  char tok1[kTokenSize], tok2[kTokenSize], tok3[kTokenSize], tok4[kTokenSize];
  int n1, n2, n3, n4;

  // Keeps a window of two tokens, because an operator follows its operand, as in "/Name usecmap":
  // `tok1` is the previous token and `tok2` the one tested. After an operator or block is handled,
  // `tok1` is read anew, since the old pair is used up. Running out of tokens ends the parse and
  // keeps the entries made so far.
  if (!tokenizer.nextToken(tok1, kTokenSize, &n1)) {
    return;
  }
  while (tokenizer.nextToken(tok2, kTokenSize, &n2)) {
    if (!strcmp(tok2, "usecmap")) {
      if (tok1[0] == '/') {
        useToUnicodeCMap(tok1 + 1, n1 - 1, codeLengths, state);
      }
      if (!tokenizer.nextToken(tok1, kTokenSize, &n1)) {
        break;
      }
    } else if (!strcmp(tok2, "beginbfchar")) {
      while (tokenizer.nextToken(tok1, kTokenSize, &n1)) {
        if (!strcmp(tok1, "endbfchar")) {
          break;
        }
        if (!tokenizer.nextToken(tok2, kTokenSize, &n2) || !strcmp(tok2, "endbfchar")) {
          reportError(-1, "Illegal entry in bfchar block in ToUnicode CMap");
          break;
        }
        uint32_t code;
        int bytes;
        // `code` and `bytes` are set only when readCodeToken succeeds, so fitsLengths must come
        // after it. A rejected pair has been read in full, and the loop goes on with the next one.
        if (!readCodeToken(tok1, n1, codeLengths, &code, &bytes) || !isHexToken(tok2, n2) ||
            !fitsLengths(code, bytes, codeLengths)) {
          reportError(-1, "Illegal entry in bfchar block in ToUnicode CMap");
          continue;
        }
        addHexMapping(code, tok2 + 1, n2 - 2, 0);
      }
      if (!tokenizer.nextToken(tok1, kTokenSize, &n1)) {
        break;
      }
    } else if (!strcmp(tok2, "beginbfrange")) {
      while (tokenizer.nextToken(tok1, kTokenSize, &n1)) {
        if (!strcmp(tok1, "endbfrange")) {
          break;
        }
        if (!tokenizer.nextToken(tok2, kTokenSize, &n2) || !strcmp(tok2, "endbfrange") ||
            !tokenizer.nextToken(tok3, kTokenSize, &n3) || !strcmp(tok3, "endbfrange")) {
          reportError(-1, "Illegal entry in bfrange block in ToUnicode CMap");
          break;
        }
        uint32_t low, high;
        int bytes, highBytes;
        // Equal token lengths mean that both ends have the same byte count, which is why `bytes`
        // also serves for `high` below.
        if (!readCodeToken(tok1, n1, codeLengths, &low, &bytes) || n2 != n1 ||
            !readCodeToken(tok2, n2, codeLengths, &high, &highBytes) ||
            !fitsLengths(low, bytes, codeLengths)) {
          reportError(-1, "Illegal entry in bfrange block in ToUnicode CMap");
          continue;
        }
        // Wider codes than the font's: the range ends at its largest code, and the values of
        // the codes beyond it are passed over.
        const bool cut = !fitsLengths(high, bytes, codeLengths);
        // For one-byte codes, <0000> <FFFF> is cut to 0x00 to 0xFF. A cut range is not empty: its
        // byte count is not one of the font's, so `low` passed fitsLengths by its value and is at
        // most the new `high`.
        if (cut) {
          high = largestCode(codeLengths);
        }
        if (!strcmp(tok3, "[")) {
          // `i` has 64 bits so that low + i cannot wrap when `high` is 0xFFFFFFFF. The loop reads
          // a token before it tests the bound, so after a full array the last read takes the "]".
          uint64_t i = 0;
          while (tokenizer.nextToken(tok4, kTokenSize, &n4) && low + i <= high &&
                 strcmp(tok4, "]")) {
            if (isHexToken(tok4, n4)) {
              addHexMapping(static_cast<CharCode>(low + i), tok4 + 1, n4 - 2, 0);
            } else {
              reportError(-1, "Illegal entry in bfrange block in ToUnicode CMap");
            }
            // A bad element still uses up its code, which keeps the later elements on their own
            // codes.
            ++i;
          }
          // With <00FE> <0101> and four values for one-byte codes, the first two go to 0xFE and
          // 0xFF; the third was already read when the loop above stopped, and this one skips on to
          // the "]".
          while (cut && low + i > high && strcmp(tok4, "]") &&
                 tokenizer.nextToken(tok4, kTokenSize, &n4)) {
          }
        } else if (isHexToken(tok3, n3)) {
          uint32_t first;
          // A reversed range is empty; without this test the unsigned difference below would wrap
          // to a huge count.
          if (high < low) {
            continue;
          }
          if (!maptext::scanHexDigits(tok3 + 1, n3 - 2, &first)) {
            reportError(-1, "Illegal entry in ToUnicode CMap"); // once for the whole range
            continue;
          }
          uint64_t count = uint64_t(high) - low + 1;
          if (count > static_cast<uint64_t>(state.rangeBudget)) {
            if (!state.budgetReported) {
              reportError(-1, "Too many entries in ToUnicode CMap; the rest is ignored");
              state.budgetReported = true;
            }
            // A range over the budget is skipped whole, and a budget of 0 refuses later ranges
            // too, since each has at least one code. Entries of bfchar blocks and arrays are not
            // charged.
            state.rangeBudget = 0;
            continue;
          }
          state.rangeBudget -= static_cast<long>(count);
          // For <20> <7E> <0020> this maps 95 codes, from offset 0 (U+0020) to offset 94 (U+007E).
          for (uint64_t i = 0; i < count; ++i) {
            if (!addHexMapping(static_cast<CharCode>(low + i), tok3 + 1, n3 - 2,
                               static_cast<int>(i))) {
              break;
            }
          }
        } else {
          reportError(-1, "Illegal entry in bfrange block in ToUnicode CMap");
        }
      }
      if (!tokenizer.nextToken(tok1, kTokenSize, &n1)) {
        break;
      }
    } else {
      // No operator, so the window moves on by one token. The extra byte copied is the terminating
      // NUL that strcmp relies on.
      memcpy(tok1, tok2, static_cast<size_t>(n2) + 1);
      n1 = n2;
    }
  }
}

//------------------------------------------------------------------------
// files named by the configuration

CodeToUnicodeMap *CodeToUnicodeMap::loadCollectionFile(const ByteString *fileName,
                                                       const ByteString *collection) {
  std::string path = globalConfig ? globalConfig->encodingBundleDir : std::string();
  path.append(fileName->chars(), static_cast<size_t>(fileName->length()));
  FILE *f = openDataFile(path.c_str());
  if (!f) {
    reportError(-1, "Couldn't open cidToUnicode file '%s'", fileName->chars());
    return nullptr;
  }
  std::vector<Unicode> values;
  values.reserve(32768);
  char buf[64];
  int line = 0;
  while (readTextLine(buf, sizeof(buf), f)) {
    ++line;
    if (line > kMaxCollectionCids) {
      reportError(-1, "cidToUnicode file '%s' has more than %d lines; the rest is ignored",
                  fileName->chars(), kMaxCollectionCids);
      break;
    }
    uint32_t u;
    if (!maptext::scanHex(buf, -1, &u)) {
      reportError(-1, "Bad line (%d) in cidToUnicode file '%s'", line, fileName->chars());
      u = 0;
    }
    values.push_back(u);
  }
  fclose(f);

  CodeToUnicodeMap *map = new CodeToUnicodeMap(new ByteString(*collection));
  map->singles.assign(values.begin(), values.end());
  map->firstMulti.assign(values.size(), -1);
  return map;
}

CodeToUnicodeMap *CodeToUnicodeMap::loadUnicodeRemapFile(const ByteString *fileName) {
  FILE *f = openDataFile(fileName->chars());
  if (!f) {
    reportError(-1, "Couldn't open unicodeToUnicode file '%s'", fileName->chars());
    return nullptr;
  }
  CodeToUnicodeMap *map = new CodeToUnicodeMap(new ByteString(*fileName));
  map->singles.assign(4096, 0);
  map->firstMulti.assign(4096, -1);
  uint32_t length = 0;
  char buf[256];
  int line = 0;
  long bytesRead = 0;
  while (bytesRead <= kMaxDataFileSize && readTextLine(buf, sizeof(buf), f)) {
    ++line;
    bytesRead += static_cast<long>(strlen(buf)) + 1;
    char *save = nullptr;
    const char *delims = " \t\r\n";
    char *tok = strtok_r(buf, delims, &save);
    uint32_t code;
    if (!tok || !maptext::scanHex(tok, -1, &code)) {
      reportError(-1, "Bad line (%d) in unicodeToUnicode file '%s'", line, fileName->chars());
      continue;
    }
    if (code > 0x10FFFF) {
      // Source codes are Unicode values.
      reportError(-1, "Bad line (%d) in unicodeToUnicode file '%s'", line, fileName->chars());
      continue;
    }
    Unicode values[kMaxUnicodePerCode];
    int n = 0;
    while (n < kMaxUnicodePerCode && (tok = strtok_r(nullptr, delims, &save))) {
      uint32_t u;
      if (!maptext::scanHex(tok, -1, &u)) {
        reportError(-1, "Bad line (%d) in unicodeToUnicode file '%s'", line, fileName->chars());
        break;
      }
      values[n++] = u;
    }
    if (n == 0) {
      reportError(-1, "Bad line (%d) in unicodeToUnicode file '%s'", line, fileName->chars());
      continue;
    }
    if (code >= map->singles.size()) {
      size_t size = map->singles.size();
      // Doubling from 4096 reaches 131072 for code 0x1F600 (128512) in five steps, so resizes stay
      // few.
      while (size <= code) {
        size *= 2;
      }
      map->singles.resize(size, 0);
      map->firstMulti.resize(size, -1);
    }
    if (n == 1) {
      map->singles[code] = values[0];
    } else {
      map->addMultiValue(&map->singles[code], &map->firstMulti[code], code, values, n);
    }
    if (code >= length) {
      length = code + 1;
    }
  }
  fclose(f);
  // Trims the spare room left by doubling, so that length() is one more than the highest code
  // given, or 0 when no line was good.
  map->singles.resize(length);
  map->firstMulti.resize(length);
  return map;
}

//------------------------------------------------------------------------
// cache

CodeToUnicodeMapCache::CodeToUnicodeMapCache(int size)
    : slots(static_cast<size_t>(size > 0 ? size : 1), nullptr) {}

// Drops only the cache's own references; a map still held elsewhere lives on.
CodeToUnicodeMapCache::~CodeToUnicodeMapCache() {
  for (CodeToUnicodeMap *map : slots) {
    if (map) {
      map->release();
    }
  }
}

CodeToUnicodeMap *CodeToUnicodeMapCache::find(const ByteString *tag) {
  for (size_t i = 0; i < slots.size(); ++i) {
    CodeToUnicodeMap *map = slots[i];
    if (map && map->hasTag(tag)) {
      // Moves the hit to the front: with A, B, C in the slots, finding C leaves C, A, B. Only the
      // slots before the hit shift, so nothing falls out and the cache's own reference carries
      // over.
      for (size_t j = i; j > 0; --j) {
        slots[j] = slots[j - 1];
      }
      slots[0] = map;
      map->retain();
      return map;
    }
  }
  return nullptr;
}

void CodeToUnicodeMapCache::insert(CodeToUnicodeMap *map) {
  // The shift below overwrites the last slot, so its reference has to be dropped first. The caller
  // keeps its own reference to `map` and releases it separately.
  if (slots.back()) {
    slots.back()->release();
  }
  for (size_t j = slots.size() - 1; j > 0; --j) {
    slots[j] = slots[j - 1];
  }
  slots[0] = map;
  map->retain();
}
