// Encoders from Unicode to the bytes of an output encoding, and their cache.
#ifndef QUENDRA_FONTS_UNICODEOUTPUTMAP_H
#define QUENDRA_FONTS_UNICODEOUTPUTMAP_H

#include <cstdio>
#include <memory>

class ByteString;

enum UnicodeOutputMapKind {
  kUnicodeMapFromFile = 0, // read from a "unicodeMap" file
  kUnicodeMapResident = 1, // built-in range table
  kUnicodeMapFunction = 2  // encoder function
};

// Values start..end (inclusive) map to code + (u - start), written as the byteCount low-order
// bytes, most significant first.
struct UnicodeRange {
  unsigned int start;
  unsigned int end;
  unsigned int code;
  int byteCount; // 1 to 4
};

// One value with an output of 5 to 16 bytes.
struct ExplicitOutputEntry {
  unsigned int unicode;
  char bytes[16];
  int byteCount;
};

// Writes the bytes of u into out (room for size bytes); returns how many, 0 when none.
typedef int (*UnicodeEncodeFunc)(unsigned int u, char *out, int size);

// Reference-counted; starts with one reference and is destroyed by the release that drops
// the count to 0.
class UnicodeOutputMap {
public:
  // Resident range map; takes over the name, borrows the ranges.
  UnicodeOutputMap(ByteString *encodingName, bool unicodeOutput, const UnicodeRange *ranges,
                   int rangeCount);
  // Function map; takes over the name.
  UnicodeOutputMap(ByteString *encodingName, bool unicodeOutput, UnicodeEncodeFunc encoder);
  // Empty file map; takes over the name.
  explicit UnicodeOutputMap(ByteString *encodingName);
  UnicodeOutputMap(const UnicodeOutputMap &) = delete;
  UnicodeOutputMap &operator=(const UnicodeOutputMap &) = delete;

  // Loads the "unicodeMap" file configured for the encoding; null (with a report) when there
  // is none.
  static UnicodeOutputMap *parseFile(const ByteString *encodingName);
  // Reads a map in the "unicodeMap" file format from an open file; bad lines are reported and
  // skipped. The caller closes the file.
  static UnicodeOutputMap *readFromFile(const ByteString *encodingName, FILE *f);

  // Writes the bytes of u into out and returns their number; 0 when u has no code or its code
  // does not fit in size bytes. The first min(size, 8) bytes of out are cleared first.
  int encode(unsigned int u, char *out, int size) const;

  // True when the map's encoding name equals `encodingName`.
  bool matches(const ByteString *encodingName) const;

  const ByteString *encodingName() const { return name; }
  UnicodeOutputMapKind kind() const { return mapKind; }
  // Set when the output is itself a Unicode encoding ("UTF-8", "UCS-2").
  bool isUnicodeOutput() const { return unicodeOutputFlag != 0; }
  int rangeCount() const { return rangeCountValue; }
  const UnicodeRange *rangeAt(int i) const { return &ranges[i]; }
  int explicitCount() const { return explicitCountValue; }
  const ExplicitOutputEntry *explicitAt(int i) const { return &explicitEntries[i]; }

  void retain() { ++refCount; }
  // The new reference count; the map is deleted when it reaches 0.
  int release();

private:
  ~UnicodeOutputMap();

  void addRange(unsigned int start, unsigned int end, unsigned int code, int byteCount);
  void addExplicit(unsigned int u, const char *hexBytes, int byteCount);

  ByteString *name;
  UnicodeOutputMapKind mapKind;
  int unicodeOutputFlag;
  const UnicodeRange *ranges; // borrowed by resident maps; ownedRanges for file maps
  UnicodeRange *ownedRanges;
  UnicodeEncodeFunc encoder;
  int rangeCountValue;
  int rangeCapacity;
  ExplicitOutputEntry *explicitEntries; // owned
  int explicitCountValue;
  int explicitCapacity;
  int refCount;
};

// Four most-recently-used file maps, most recent first.
class UnicodeOutputMapCache {
public:
  UnicodeOutputMapCache();
  ~UnicodeOutputMapCache(); // releases the maps it holds
  UnicodeOutputMapCache(const UnicodeOutputMapCache &) = delete;
  UnicodeOutputMapCache &operator=(const UnicodeOutputMapCache &) = delete;

  // The map of that encoding with one more reference for the caller, loading it with
  // UnicodeOutputMap::parseFile on a miss; null when it cannot be loaded.
  UnicodeOutputMap *obtain(const ByteString *encodingName);

  static constexpr int kSlots = 4;

private:
  UnicodeOutputMap *slots[kSlots];
};

// Range tables of the resident "Latin1", "ASCII7", "Symbol" and "ZapfDingbats" maps.
// Releases a map held by a std::unique_ptr (UnicodeOutputMapHold).
struct UnicodeOutputMapReleaser {
  void operator()(UnicodeOutputMap *map) const { map->release(); }
};
using UnicodeOutputMapHold = std::unique_ptr<UnicodeOutputMap, UnicodeOutputMapReleaser>;

extern const UnicodeRange latin1OutputRanges[];
extern const int latin1OutputRangesCount;
extern const UnicodeRange ascii7OutputRanges[];
extern const int ascii7OutputRangesCount;
extern const UnicodeRange symbolOutputRanges[];
extern const int symbolOutputRangesCount;
extern const UnicodeRange zapfDingbatsOutputRanges[];
extern const int zapfDingbatsOutputRangesCount;

#endif
