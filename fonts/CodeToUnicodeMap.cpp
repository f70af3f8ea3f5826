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

// Codes are at most 16 bits in CID fonts; this leaves room for the whole Unicode range (remap
// files) and keeps a hostile code width from asking for gigabytes.
constexpr uint32_t kMaxMapLength = 0x110000;

// CIDs are 16-bit, so a cidToUnicode file has at most this many lines of use.
constexpr int kMaxCollectionCids = 0x10000;

// A "usecmap" chain longer than this is cut off.
constexpr int kMaxUseCMapDepth = 10;

// Codes one ToUnicode parse (with its usecmap files) may assign through ranges; a complete
// 16-bit map needs 65536, so this only stops documents built to stall the reader.
constexpr long kMaxRangeAssignments = 1L << 24;

constexpr int kTokenSize = 256;

bool isCodeToken(const char *tok, int len, int digits) {
  return len == digits + 2 && tok[0] == '<' && tok[len - 1] == '>';
}

bool isHexToken(const char *tok, int len) {
  return len >= 2 && tok[0] == '<' && tok[len - 1] == '>';
}

} // namespace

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
  if (!copy) {
    memFree(values);
  }
  for (int i = 0; i < listLength; ++i) {
    const MultiUnicodeEntry &e = list[i];
    if (e.code < singles.size() && e.count >= 1 && e.count <= kMaxUnicodePerCode) {
      addMultiValue(e.code, e.values, e.count);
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

//------------------------------------------------------------------------
// lookups and updates

int CodeToUnicodeMap::firstMultiFor(CharCode code) const {
  return code < firstMulti.size() ? firstMulti[code] : -1;
}

int CodeToUnicodeMap::unicodeFor(CharCode code, Unicode *out, int capacity) const {
  if (code >= singles.size() || capacity < 1) {
    return 0;
  }
  if (singles[code]) {
    out[0] = singles[code];
    return 1;
  }
  int idx = firstMultiFor(code);
  if (idx < 0) {
    return 0;
  }
  const MultiUnicodeEntry &e = multis[static_cast<size_t>(idx)];
  int n = e.count < capacity ? e.count : capacity;
  for (int i = 0; i < n; ++i) {
    out[i] = e.values[i];
  }
  return n;
}

// Appends a multi-value entry for the code and clears its single value. Only the first entry
// of a code is ever found, so a further one is not stored.
void CodeToUnicodeMap::addMultiValue(CharCode code, const Unicode *values, int count) {
  singles[code] = 0;
  if (firstMulti[code] >= 0) {
    return;
  }
  MultiUnicodeEntry e;
  memset(&e, 0, sizeof(e));
  e.code = code;
  e.count = count;
  for (int i = 0; i < count; ++i) {
    e.values[i] = values[i];
  }
  firstMulti[code] = static_cast<int32_t>(multis.size());
  multis.push_back(e);
}

void CodeToUnicodeMap::setMapping(CharCode code, const Unicode *values, int count) {
  if (code >= singles.size() || count < 1) {
    return;
  }
  if (count > kMaxUnicodePerCode) {
    count = kMaxUnicodePerCode;
  }
  if (count == 1) {
    singles[code] = values[0];
    return;
  }
  int idx = firstMultiFor(code);
  if (idx < 0) {
    addMultiValue(code, values, count);
    return;
  }
  singles[code] = 0;
  MultiUnicodeEntry &e = multis[static_cast<size_t>(idx)];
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
  size_t newLength = (static_cast<size_t>(code) + 256) & ~static_cast<size_t>(255);
  singles.resize(newLength, 0);
  firstMulti.resize(newLength, -1);
  return true;
}

void CodeToUnicodeMap::addHexMapping(CharCode code, const char *digits, int digitCount,
                                     int offset) {
  if (!growTo(code)) {
    reportError(-1, "Illegal entry in ToUnicode CMap");
    return;
  }
  // The destination is UTF-16: four hex digits per unit (fewer for a short single value).
  const int unitCount = digitCount <= 4 ? 1 : digitCount / 4;
  Unicode units[2 * kMaxUnicodePerCode];
  int count = 0;
  for (int k = 0; k < unitCount && k < 2 * kMaxUnicodePerCode; ++k) {
    uint32_t value;
    if (!maptext::scanHex(digits + 4 * k, unitCount == 1 ? digitCount : 4, &value)) {
      reportError(-1, "Illegal entry in ToUnicode CMap");
      if (unitCount == 1) {
        return;
      }
      value = 0;
    }
    units[count++] = value;
  }
  Unicode values[kMaxUnicodePerCode];
  count = joinSurrogates(units, count, values, kMaxUnicodePerCode);
  if (count == 0) {
    return;
  }
  values[count - 1] += static_cast<uint32_t>(offset);
  if (isSurrogate(values[count - 1])) {
    values[count - 1] = kReplacementChar; // a range stepped into the surrogate block
  }
  if (count == 1) {
    singles[code] = values[0];
    return;
  }
  addMultiValue(code, values, count);
}

int joinSurrogates(const Unicode *units, int unitCount, Unicode *out, int outSize) {
  int n = 0;
  for (int i = 0; i < unitCount && n < outSize; ++i) {
    Unicode u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < unitCount && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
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
  CodeToUnicodeMap *map = new CodeToUnicodeMap(nullptr);
  map->mergeToUnicodeCMap(text, codeBits);
  return map;
}

void CodeToUnicodeMap::mergeToUnicodeCMap(const ByteString *text, int codeBits) {
  if (!text) {
    return;
  }
  CMapTextSource src{text->chars(), text->chars() + text->length()};
  CMapTokenizer tokenizer(&CMapTextSource::next, &src);
  ParseState state;
  parseCMap(tokenizer, codeBits, state);
}

void CodeToUnicodeMap::useToUnicodeCMap(const char *name, int nameLength, int codeBits,
                                        ParseState &state) {
  ByteString cmapName(name, nameLength);
  std::string key(name, static_cast<size_t>(nameLength));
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
  parseCMap(tokenizer, codeBits, state);
  --state.depth;
  state.chain.pop_back();
  fclose(f);
}

void CodeToUnicodeMap::parseCMap(CMapTokenizer &tokenizer, int codeBits, ParseState &state) {
  char tok1[kTokenSize], tok2[kTokenSize], tok3[kTokenSize], tok4[kTokenSize];
  int n1, n2, n3, n4;
  const int digits = codeBits / 4;

  if (!tokenizer.nextToken(tok1, kTokenSize, &n1)) {
    return;
  }
  while (tokenizer.nextToken(tok2, kTokenSize, &n2)) {
    if (!strcmp(tok2, "usecmap")) {
      if (tok1[0] == '/') {
        useToUnicodeCMap(tok1 + 1, n1 - 1, codeBits, state);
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
        if (!isCodeToken(tok1, n1, digits) || !isHexToken(tok2, n2) ||
            !maptext::scanHex(tok1 + 1, n1 - 2, &code)) {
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
        if (!isCodeToken(tok1, n1, digits) || !isCodeToken(tok2, n2, digits) ||
            !maptext::scanHex(tok1 + 1, n1 - 2, &low) ||
            !maptext::scanHex(tok2 + 1, n2 - 2, &high)) {
          reportError(-1, "Illegal entry in bfrange block in ToUnicode CMap");
          continue;
        }
        if (!strcmp(tok3, "[")) {
          uint64_t i = 0;
          while (tokenizer.nextToken(tok4, kTokenSize, &n4) && low + i <= high &&
                 strcmp(tok4, "]")) {
            if (isHexToken(tok4, n4)) {
              addHexMapping(static_cast<CharCode>(low + i), tok4 + 1, n4 - 2, 0);
            } else {
              reportError(-1, "Illegal entry in bfrange block in ToUnicode CMap");
            }
            ++i;
          }
        } else if (isHexToken(tok3, n3)) {
          if (high < low) {
            continue;
          }
          uint64_t count = uint64_t(high) - low + 1;
          if (count > static_cast<uint64_t>(state.rangeBudget)) {
            if (!state.budgetReported) {
              reportError(-1, "Too many entries in ToUnicode CMap; the rest is ignored");
              state.budgetReported = true;
            }
            state.rangeBudget = 0;
            continue;
          }
          state.rangeBudget -= static_cast<long>(count);
          for (uint64_t i = 0; i < count; ++i) {
            CharCode code = static_cast<CharCode>(low + i);
            if (code >= kMaxMapLength) {
              reportError(-1, "Illegal entry in ToUnicode CMap");
              break;
            }
            addHexMapping(code, tok3 + 1, n3 - 2, static_cast<int>(i));
          }
        } else {
          reportError(-1, "Illegal entry in bfrange block in ToUnicode CMap");
        }
      }
      if (!tokenizer.nextToken(tok1, kTokenSize, &n1)) {
        break;
      }
    } else {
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
      while (size <= code) {
        size *= 2;
      }
      map->singles.resize(size, 0);
      map->firstMulti.resize(size, -1);
    }
    if (n == 1) {
      map->singles[code] = values[0];
    } else {
      map->addMultiValue(code, values, n);
    }
    if (code >= length) {
      length = code + 1;
    }
  }
  fclose(f);
  map->singles.resize(length);
  map->firstMulti.resize(length);
  return map;
}

//------------------------------------------------------------------------
// cache

CodeToUnicodeMapCache::CodeToUnicodeMapCache(int size)
    : slots(static_cast<size_t>(size > 0 ? size : 1), nullptr) {}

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
  if (slots.back()) {
    slots.back()->release();
  }
  for (size_t j = slots.size() - 1; j > 0; --j) {
    slots[j] = slots[j - 1];
  }
  slots[0] = map;
  map->retain();
}
