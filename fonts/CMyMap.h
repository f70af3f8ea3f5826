// CID character maps: bytes of a string shown with a CID-keyed font -> CIDs.
#ifndef QUENDRA_FONTS_CMYMAP_H
#define QUENDRA_FONTS_CMYMAP_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ByteString;
class CMapTokenizer;
class CMyMapCache;

typedef unsigned int CID;

// One node per byte value at one level of a code tree: either the next level of 256 nodes (a
// code continues) or the CID of the code that ends here (isDefined clear and CID 0 when no
// entry gave one).
struct CodeSpaceNode {
  bool isSubtree;
  bool isDefined;
  CID cid;
  CodeSpaceNode *subtree;
};

class CMyMap {
public:
  // Reads the CMap `name` of `collection` from the configured CMap folders; "Identity",
  // "Identity-H" and "Identity-V" need no file. Null (reported) when it cannot be found.
  static CMyMap *parse(CMyMapCache *cache, const ByteString *collection, const ByteString *name);
  // Reads a CMap held in memory (the stream of a font's Encoding), named `name`. The map
  // `usedName` (may be null) and those its "usecmap" names are CMaps of `collection`; its
  // own definitions override theirs.
  static CMyMap *parseText(CMyMapCache *cache, const ByteString *collection,
                           const ByteString *name, const ByteString *usedName, const char *text,
                           int length);

  // An empty map with writing mode 0. Takes over both strings.
  CMyMap(ByteString *collection, ByteString *name);
  // An identity map (no tree): two-byte codes are their own CIDs. Takes over both strings.
  CMyMap(ByteString *collection, ByteString *name, int writingMode);

  CMyMap(const CMyMap &) = delete;
  CMyMap &operator=(const CMyMap &) = delete;

  // CID of the code at the start of `bytes`; `*used` receives the bytes the code took: the
  // length of the code-space range the code falls in (the last one defined when several of
  // different lengths hold it). A code in no range is undefined (CID 0) and takes the length
  // of the shortest range its first byte can start, else of the shortest range, cut to the
  // bytes given. A map without code-space ranges takes its codes from its entries.
  CID lookupCID(const char *bytes, int length, int *used) const;
  // The lengths of the codes of the map: bit n - 1 set for codes of n bytes (1 to 4).
  unsigned int codeLengths() const;

  bool matches(const ByteString *collection, const ByteString *name) const;
  void retain() { ++refCount; }
  void release();

  const ByteString *collection() const { return collectionName; }
  const ByteString *cmapName() const { return name; }
  int writingMode() const { return wMode; }

private:
  ~CMyMap();
  // A code-space range: the codes of `bytes` bytes from low to high (as big-endian numbers).
  struct CodeRange {
    uint32_t low;
    uint32_t high;
    int bytes;
  };

  void readDefinitions(CMyMapCache *cache, CMapTokenizer &tokenizer);
  // The entries of a "beginbfchar" or "beginbfrange" block, read as codes and their CIDs.
  void readBfChars(CMapTokenizer &tokenizer);
  void readBfRanges(CMapTokenizer &tokenizer);
  // Reports the first entry of a bfchar or bfrange block that gives no CID; later ones are
  // skipped silently.
  void reportBfEntry(const char *block);
  void addCodeSpace(uint32_t low, uint32_t high, int bytes);
  void addCIDs(uint32_t low, uint32_t high, int bytes, CID cid);
  bool inCodeSpace(uint32_t code, int bytes) const;
  // Length of the code at the start of `bytes` by the code-space ranges, or 0 when it is in none.
  int codeLengthAt(const unsigned char *bytes, int length) const;
  // Length an undefined code takes (see lookupCID).
  int undefinedCodeLength(const unsigned char *bytes, int length) const;
  // CID of the code of n bytes at the start of `bytes`; false when no entry defined it.
  bool cidOf(const unsigned char *bytes, int n, CID *cid) const;
  // The level holding the last byte of the n-byte codes that start with `prefix` (the n - 1
  // leading bytes), made when `create` is set; null when it is missing or cannot be made.
  CodeSpaceNode *lastLevel(int n, uint32_t prefix, bool create);
  void useCMap(CMyMapCache *cache, const char *name);
  void copyTree(CodeSpaceNode *dest, const CodeSpaceNode *src);
  // A new level of 256 undefined nodes counted against the map's size limit; null (reported
  // once) beyond it.
  CodeSpaceNode *newLevel();
  static CodeSpaceNode *allocLevel();
  static void freeTree(CodeSpaceNode *nodes);

  ByteString *collectionName;
  ByteString *name;
  int wMode;
  bool identity; // two-byte codes are their own CIDs; no ranges and no trees
  std::vector<CodeRange> codeSpace; // in the order defined
  CodeSpaceNode *roots[4];          // the codes of 1 to 4 bytes; null while none is defined
  int refCount;
  int levelCount;     // levels of 256 nodes allocated for this map
  long assignedCodes; // CIDs set by the entries, against kMaxAssignedCodes
  bool sizeReported;
  bool bfEntryReported;
};

// Most-recently-used cache of CID character maps (four slots).
class CMyMapCache {
public:
  CMyMapCache();
  ~CMyMapCache();
  CMyMapCache(const CMyMapCache &) = delete;
  CMyMapCache &operator=(const CMyMapCache &) = delete;

  // The map, with one more reference for the caller; parsed on a miss; null when it cannot be
  // loaded (the slots then stay as they were).
  CMyMap *obtain(const ByteString *collection, const ByteString *name);

private:
  static constexpr int kSlots = 4;
  CMyMap *slots[kSlots];
  // Maps being parsed, outermost first, so that a "usecmap" chain cannot loop.
  std::vector<std::pair<std::string, std::string>> inProgress;
};

#endif
