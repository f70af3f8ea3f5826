// CID character maps: bytes of a string shown with a CID-keyed font -> CIDs.
#ifndef QUENDRA_FONTS_CMYMAP_H
#define QUENDRA_FONTS_CMYMAP_H

#include <string>
#include <utility>
#include <vector>

class ByteString;
class CMapTokenizer;
class CMyMapCache;

typedef unsigned int CID;

// One node per byte value at one level of the code-space tree: either the next level of 256
// nodes (a code continues) or the CID of the code that ends here (0 when none was defined).
struct CodeSpaceNode {
  bool isSubtree;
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

  // CID of the code at the start of `bytes`; `*used` receives the bytes the code took.
  CID lookupCID(const char *bytes, int length, int *used) const;

  bool matches(const ByteString *collection, const ByteString *name) const;
  void retain() { ++refCount; }
  void release();

  const ByteString *collection() const { return collectionName; }
  const ByteString *cmapName() const { return name; }
  int writingMode() const { return wMode; }

private:
  ~CMyMap();
  void readDefinitions(CMyMapCache *cache, CMapTokenizer &tokenizer);
  void addCodeSpace(CodeSpaceNode *nodes, unsigned int low, unsigned int high, int bytes);
  void addCIDs(unsigned int low, unsigned int high, int bytes, CID cid);
  void useCMap(CMyMapCache *cache, const char *name);
  void copyTree(CodeSpaceNode *dest, const CodeSpaceNode *src);
  CodeSpaceNode *newLevel();
  static CodeSpaceNode *allocLevel();
  static void freeTree(CodeSpaceNode *nodes);

  ByteString *collectionName;
  ByteString *name;
  int wMode;
  CodeSpaceNode *root; // null for identity maps
  int refCount;
  int levelCount; // levels of 256 nodes allocated for this map
  bool sizeReported;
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
