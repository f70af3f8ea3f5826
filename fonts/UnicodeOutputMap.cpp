/*
 * Encodes Unicode values as output bytes using a resident range array, tables read from a text
 * file, or a function. parseFile opens the file and readFromFile turns its lines into ranges or
 * explicit entries; encode searches the ranges first and the entries after them. Maps are
 * reference counted, starting at one for their creator, and delete themselves when release reaches
 * zero. The cache holds one reference for each map in its slots, ordered by most recent use, and
 * gives callers another that they must release.
 */
#include "fonts/UnicodeOutputMap.h"

#include <cstring>

#include "base/ErrorReport.h"
#include "fonts/GlobalConfig.h"
#include "pdf/ByteString.h"
#include "pdf/FileHelpers.h"
#include "pdf/Memory.h"

namespace {

constexpr int kLineSize = 256;
constexpr int kInitialRanges = 8;
constexpr int kExplicitGrowth = 16;
constexpr int kMaxExplicitBytes = static_cast<int>(sizeof(ExplicitOutputEntry::bytes));

int hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// A hexadecimal number as scanf's "%x" reads it (optional sign and "0x"); 0 when there are no
// digits. Wraps modulo 2^32.
unsigned int scanHex(const char *s) {
  bool negative = false;
  if (*s == '+' || *s == '-') {
    negative = *s == '-';
    ++s;
  }
  // The prefix is skipped only when a digit follows it; otherwise the leading 0 is the whole
  // number. The tests run left to right, so s[2] is not read when the string ends sooner.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hexDigit(s[2]) >= 0) {
    s += 2;
  }
  unsigned int value = 0;
  for (int d; (d = hexDigit(*s)) >= 0; ++s) {
    value = value * 16 + static_cast<unsigned int>(d);
  }
  return negative ? 0u - value : value;
}

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Splits line in place into at most maxTokens tokens; returns how many were found (at most
// maxTokens, or maxTokens + 1 when more follow).
int splitTokens(char *line, char **tokens, int maxTokens) {
  int n = 0;
  char *p = line;
  while (true) {
    while (*p && isSeparator(*p)) {
      ++p;
    }
    if (!*p) {
      return n;
    }
    // Tested only once another token has been found, so trailing separators do not count as extra
    // text.
    if (n == maxTokens) {
      return n + 1;
    }
    tokens[n++] = p;
    while (*p && !isSeparator(*p)) {
      ++p;
    }
    if (*p) {
      *p++ = '\0';
    }
  }
}

} // namespace

// Takes ownership of encodingName, which the destructor deletes, but only borrows the range array:
// ownedRanges stays null, so the array is not freed and must outlive the map.
UnicodeOutputMap::UnicodeOutputMap(ByteString *encodingName, bool unicodeOutput,
                                   const UnicodeRange *rangesA, int rangeCountA)
    : name(encodingName), mapKind(kUnicodeMapResident), unicodeOutputFlag(unicodeOutput ? 1 : 0),
      ranges(rangesA), ownedRanges(nullptr), encoder(nullptr), rangeCountValue(rangeCountA),
      rangeCapacity(0), explicitEntries(nullptr), explicitCountValue(0), explicitCapacity(0),
      refCount(1) {}

UnicodeOutputMap::UnicodeOutputMap(ByteString *encodingName, bool unicodeOutput,
                                   UnicodeEncodeFunc encoderA)
    : name(encodingName), mapKind(kUnicodeMapFunction), unicodeOutputFlag(unicodeOutput ? 1 : 0),
      ranges(nullptr), ownedRanges(nullptr), encoder(encoderA), rangeCountValue(0),
      rangeCapacity(0), explicitEntries(nullptr), explicitCountValue(0), explicitCapacity(0),
      refCount(1) {}

UnicodeOutputMap::UnicodeOutputMap(ByteString *encodingName)
    : name(encodingName), mapKind(kUnicodeMapFromFile), unicodeOutputFlag(0), ranges(nullptr),
      ownedRanges(nullptr), encoder(nullptr), rangeCountValue(0), rangeCapacity(0),
      explicitEntries(nullptr), explicitCountValue(0), explicitCapacity(0), refCount(1) {}

UnicodeOutputMap::~UnicodeOutputMap() {
  delete name;
  memFree(ownedRanges);
  memFree(explicitEntries);
}

int UnicodeOutputMap::release() {
  // The count is copied to a local because the object is gone once it has deleted itself.
  int count = --refCount;
  if (count == 0) {
    delete this;
  }
  return count;
}

bool UnicodeOutputMap::matches(const ByteString *encodingName) const {
  return name->compare(encodingName) == 0;
}

UnicodeOutputMap *UnicodeOutputMap::parseFile(const ByteString *encodingName) {
  FILE *f = globalConfig ? globalConfig->openUnicodeMapFile(encodingName) : nullptr;
  if (!f) {
    reportError(-1, "Couldn't find unicodeMap file for the '%s' encoding", encodingName->chars());
    return nullptr;
  }
  UnicodeOutputMap *map = readFromFile(encodingName, f);
  std::fclose(f);
  return map;
}

UnicodeOutputMap *UnicodeOutputMap::readFromFile(const ByteString *encodingName, FILE *f) {
  UnicodeOutputMap *map = new UnicodeOutputMap(encodingName->clone());
  // The capacity must start above zero, since addRange grows by doubling it.
  map->rangeCapacity = kInitialRanges;
  map->ownedRanges = static_cast<UnicodeRange *>(
      memAllocArray(map->rangeCapacity, static_cast<int>(sizeof(UnicodeRange))));
  // encode reads through ranges while addRange writes through ownedRanges, so both must point to
  // the same array.
  map->ranges = map->ownedRanges;

  char line[kLineSize];
  int lineNumber = 1;
  for (; readTextLine(line, kLineSize, f); ++lineNumber) {
    char *tokens[3];
    int n = splitTokens(line, tokens, 3);
    if (n < 2) {
      reportError(-1, "Bad line (%d) in unicodeMap file for the '%s' encoding", lineNumber,
                  encodingName->chars());
      continue;
    }
    // Two tokens are a single value and its code; three are the start, end and first code of a
    // range. Text after a third token is ignored.
    const char *codeToken = n >= 3 ? tokens[2] : tokens[1];
    // The byte count comes from the length of the text, not from the value, so leading zeros
    // matter: "0041" gives two bytes, 00 and 41.
    int byteCount = static_cast<int>(std::strlen(codeToken) / 2);
    // Up to four bytes fit the unsigned int code of a range, and a single value becomes a range
    // with equal ends. Longer codes need an explicit entry, which holds one value only.
    if (byteCount <= 4) {
      unsigned int start = scanHex(tokens[0]);
      unsigned int end = n >= 3 ? scanHex(tokens[1]) : start;
      map->addRange(start, end, scanHex(codeToken), byteCount);
    } else if (n == 2 && byteCount <= kMaxExplicitBytes) {
      map->addExplicit(scanHex(tokens[0]), codeToken, byteCount);
    } else {
      // A range with a code of more than 4 bytes, or a code longer than an entry holds.
      reportError(-1, "Bad line (%d) in unicodeMap file for the '%s' encoding", lineNumber,
                  encodingName->chars());
    }
  }
  return map;
}

void UnicodeOutputMap::addRange(unsigned int start, unsigned int end, unsigned int code,
                                int byteCount) {
  if (rangeCountValue == rangeCapacity) {
    rangeCapacity *= 2;
    ownedRanges = static_cast<UnicodeRange *>(
        memReallocArray(ownedRanges, rangeCapacity, static_cast<int>(sizeof(UnicodeRange))));
    // The reallocation can move the array, so the reading pointer has to follow.
    ranges = ownedRanges;
  }
  UnicodeRange &r = ownedRanges[rangeCountValue++];
  r.start = start;
  r.end = end;
  r.code = code;
  r.byteCount = byteCount;
}

void UnicodeOutputMap::addExplicit(unsigned int u, const char *hexBytes, int byteCount) {
  if (explicitCountValue == explicitCapacity) {
    explicitCapacity += kExplicitGrowth;
    explicitEntries = static_cast<ExplicitOutputEntry *>(memReallocArray(
        explicitEntries, explicitCapacity, static_cast<int>(sizeof(ExplicitOutputEntry))));
  }
  // byteCount must not exceed the size of the entry's bytes array; readFromFile checks this before
  // calling.
  ExplicitOutputEntry &e = explicitEntries[explicitCountValue++];
  std::memset(&e, 0, sizeof(e));
  e.unicode = u;
  e.byteCount = byteCount;
  for (int i = 0; i < byteCount; ++i) {
    // Two digits per byte, as "%2x" reads them: a non-digit ends the byte early.
    const char *p = hexBytes + 2 * i;
    unsigned int value = 0;
    for (int k = 0; k < 2 && hexDigit(p[k]) >= 0; ++k) {
      value = value * 16 + static_cast<unsigned int>(hexDigit(p[k]));
    }
    e.bytes[i] = static_cast<char>(value);
  }
}

int UnicodeOutputMap::encode(unsigned int u, char *out, int size) const {
  if (size > 0) {
    // At most the first eight bytes are cleared, so a caller finds zeros there when a table lookup
    // fails.
    std::memset(out, 0, static_cast<size_t>(size < 8 ? size : 8));
  }
  if (mapKind == kUnicodeMapFunction) {
    return encoder(u, out, size);
  }
  // The search relies on ranges in ascending order of start. Ranges from a file are kept in the
  // order of its lines, so the file must list them that way. This test also guarantees that range
  // 0 starts at or below u.
  if (rangeCountValue > 0 && u >= ranges[0].start) {
    int lo = 0;
    int hi = rangeCountValue;
    // Throughout the loop range lo starts at or below u, and hi is the count or a range starting
    // above u. It ends with lo as the last range that can contain u.
    while (hi - lo > 1) {
      int mid = (lo + hi) / 2;
      if (u < ranges[mid].start) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    const UnicodeRange &r = ranges[lo];
    if (u <= r.end) {
      int n = r.byteCount;
      // A buffer that is too small gives 0, the same result as a value with no encoding.
      if (size < n) {
        return 0;
      }
      // Codes run in step with the values: with start 0x20 and code 0x8140, u = 0x23 gives 0x8143.
      // The loop stores it from the last byte backwards, so the output is 81 43.
      unsigned int code = r.code + (u - r.start);
      for (int i = n - 1; i >= 0; --i) {
        out[i] = static_cast<char>(code & 0xFF);
        code >>= 8;
      }
      return n;
    }
  }
  // Reached also when u falls in a gap between ranges. The scan is linear, so entries need no
  // order, and the first of two entries for the same value wins.
  for (int i = 0; i < explicitCountValue; ++i) {
    const ExplicitOutputEntry &e = explicitEntries[i];
    if (e.unicode == u) {
      if (size < e.byteCount) {
        return 0;
      }
      std::memcpy(out, e.bytes, static_cast<size_t>(e.byteCount));
      return e.byteCount;
    }
  }
  return 0;
}

//------------------------------------------------------------------------------------------

UnicodeOutputMapCache::UnicodeOutputMapCache() {
  for (UnicodeOutputMap *&slot : slots) {
    slot = nullptr;
  }
}

UnicodeOutputMapCache::~UnicodeOutputMapCache() {
  for (UnicodeOutputMap *slot : slots) {
    if (slot) {
      // This gives up only the cache's reference; a map that a caller still holds lives on.
      slot->release();
    }
  }
}

UnicodeOutputMap *UnicodeOutputMapCache::obtain(const ByteString *encodingName) {
  if (slots[0] && slots[0]->matches(encodingName)) {
    slots[0]->retain();
    return slots[0];
  }
  for (int i = 1; i < kSlots; ++i) {
    if (slots[i] && slots[i]->matches(encodingName)) {
      UnicodeOutputMap *map = slots[i];
      // Shifts the maps before the hit back by one and puts the hit in front: A B C with a hit on
      // C becomes C A B. No map leaves the cache, so only the caller's reference is added.
      for (int j = i; j > 0; --j) {
        slots[j] = slots[j - 1];
      }
      slots[0] = map;
      map->retain();
      return map;
    }
  }
  UnicodeOutputMap *map = UnicodeOutputMap::parseFile(encodingName);
  // A failed load leaves the slots untouched and is not remembered, so the next request for the
  // name tries the file again.
  if (!map) {
    return nullptr;
  }
  if (slots[kSlots - 1]) {
    // The least recently used map must be released before the shift below overwrites its slot.
    slots[kSlots - 1]->release();
  }
  for (int j = kSlots - 1; j > 0; --j) {
    slots[j] = slots[j - 1];
  }
  slots[0] = map;
  // The reference from construction now belongs to the cache, and this second one is the caller's.
  map->retain();
  return map;
}
