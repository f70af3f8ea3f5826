#include "fonts/CMyMap.h"

#include <cstring>

#include "base/ErrorReport.h"
#include "fonts/CMapTokenizer.h"
#include "fonts/GlobalConfig.h"
#include "fonts/MapText.h"
#include "pdf/ByteString.h"
#include "pdf/DataFile.h"

namespace {

constexpr int kTokenSize = 256;

// A "usecmap" chain longer than this is cut off.
constexpr int kMaxUseCMapDepth = 10;

// Levels of 256 nodes one map may allocate (16 bytes a node, so 64 MB). The largest published
// code space, UTF-32 up to U+10FFFF, needs 4370 of them.
constexpr int kMaxLevels = 16384;

// Code tokens hold 1 to 4 bytes: "<xx>" to "<xxxxxxxx>".
bool isCodeToken(const char *tok, int len) {
  return tok[0] == '<' && len >= 4 && len <= 10 && len % 2 == 0;
}

std::string asKey(const ByteString *s) {
  return std::string(s->chars(), static_cast<size_t>(s->length()));
}

} // namespace

//------------------------------------------------------------------------
// construction

CMyMap::CMyMap(ByteString *collectionA, ByteString *nameA)
    : collectionName(collectionA), name(nameA), wMode(0), root(nullptr), refCount(1), levelCount(0),
      sizeReported(false) {
  root = newLevel();
}

CMyMap::CMyMap(ByteString *collectionA, ByteString *nameA, int writingModeA)
    : collectionName(collectionA), name(nameA), wMode(writingModeA), root(nullptr), refCount(1),
      levelCount(0), sizeReported(false) {}

CMyMap::~CMyMap() {
  delete collectionName;
  delete name;
  freeTree(root);
}

void CMyMap::release() {
  if (--refCount == 0) {
    delete this;
  }
}

CodeSpaceNode *CMyMap::newLevel() {
  ++levelCount;
  return allocLevel();
}

CodeSpaceNode *CMyMap::allocLevel() {
  CodeSpaceNode *nodes = new CodeSpaceNode[256];
  for (int i = 0; i < 256; ++i) {
    nodes[i].isSubtree = false;
    nodes[i].cid = 0;
    nodes[i].subtree = nullptr;
  }
  return nodes;
}

void CMyMap::freeTree(CodeSpaceNode *nodes) {
  if (!nodes) {
    return;
  }
  for (int i = 0; i < 256; ++i) {
    if (nodes[i].isSubtree) {
      freeTree(nodes[i].subtree);
    }
  }
  delete[] nodes;
}

bool CMyMap::matches(const ByteString *collectionA, const ByteString *nameA) const {
  return collectionName->compare(collectionA) == 0 && name->compare(nameA) == 0;
}

//------------------------------------------------------------------------
// parsing

CMyMap *CMyMap::parse(CMyMapCache *cache, const ByteString *collection, const ByteString *name) {
  FILE *f = globalConfig ? globalConfig->openCMapFile(collection, name) : nullptr;
  if (!f) {
    if (!name->compareCString("Identity") || !name->compareCString("Identity-H")) {
      return new CMyMap(new ByteString(*collection), new ByteString(*name), 0);
    }
    if (!name->compareCString("Identity-V")) {
      return new CMyMap(new ByteString(*collection), new ByteString(*name), 1);
    }
    reportError(-1, "Couldn't find '%s' CMyMap file for '%s' collection", name->chars(),
                collection->chars());
    return nullptr;
  }

  CMyMap *map = new CMyMap(new ByteString(*collection), new ByteString(*name));
  CMapFileSource src{f, kMaxDataFileSize, false};
  CMapTokenizer tokenizer(&CMapFileSource::next, &src);
  map->readDefinitions(cache, tokenizer);
  fclose(f);
  return map;
}

CMyMap *CMyMap::parseText(CMyMapCache *cache, const ByteString *collection,
                          const ByteString *name, const ByteString *usedName, const char *text,
                          int length) {
  CMyMap *map = new CMyMap(new ByteString(*collection), new ByteString(*name));
  if (usedName) {
    map->useCMap(cache, usedName->chars());
  }
  CMapTextSource src{text, text + length};
  CMapTokenizer tokenizer(&CMapTextSource::next, &src);
  map->readDefinitions(cache, tokenizer);
  return map;
}

void CMyMap::readDefinitions(CMyMapCache *cache, CMapTokenizer &tokenizer) {
  char tok1[kTokenSize], tok2[kTokenSize], tok3[kTokenSize];
  int n1, n2, n3;

  if (tokenizer.nextToken(tok1, kTokenSize, &n1)) {
    while (tokenizer.nextToken(tok2, kTokenSize, &n2)) {
      if (!strcmp(tok2, "usecmap")) {
        if (tok1[0] == '/') {
          useCMap(cache, tok1 + 1);
        }
        if (!tokenizer.nextToken(tok1, kTokenSize, &n1)) {
          break;
        }
      } else if (!strcmp(tok1, "/WMode")) {
        wMode = maptext::scanDecimal(tok2);
        if (!tokenizer.nextToken(tok1, kTokenSize, &n1)) {
          break;
        }
      } else if (!strcmp(tok2, "begincodespacerange")) {
        while (tokenizer.nextToken(tok1, kTokenSize, &n1)) {
          if (!strcmp(tok1, "endcodespacerange")) {
            break;
          }
          if (!tokenizer.nextToken(tok2, kTokenSize, &n2) || !strcmp(tok2, "endcodespacerange")) {
            reportError(-1, "Illegal entry in codespacerange block in CMyMap");
            break;
          }
          uint32_t low, high;
          if (isCodeToken(tok1, n1) && tok2[0] == '<' && n1 == n2 &&
              maptext::scanHex(tok1 + 1, n1 - 2, &low) &&
              maptext::scanHex(tok2 + 1, n2 - 2, &high)) {
            addCodeSpace(root, low, high, (n1 - 2) / 2);
          }
        }
        if (!tokenizer.nextToken(tok1, kTokenSize, &n1)) {
          break;
        }
      } else if (!strcmp(tok2, "begincidchar")) {
        while (tokenizer.nextToken(tok1, kTokenSize, &n1)) {
          if (!strcmp(tok1, "endcidchar")) {
            break;
          }
          if (!tokenizer.nextToken(tok2, kTokenSize, &n2) || !strcmp(tok2, "endcidchar")) {
            reportError(-1, "Illegal entry in cidchar block in CMyMap");
            break;
          }
          uint32_t code;
          if (!isCodeToken(tok1, n1) || tok1[n1 - 1] != '>' ||
              !maptext::scanHex(tok1 + 1, n1 - 2, &code)) {
            reportError(-1, "Illegal entry in cidchar block in CMyMap");
            continue;
          }
          addCIDs(code, code, (n1 - 2) / 2, static_cast<CID>(maptext::scanDecimal(tok2)));
        }
        if (!tokenizer.nextToken(tok1, kTokenSize, &n1)) {
          break;
        }
      } else if (!strcmp(tok2, "begincidrange")) {
        while (tokenizer.nextToken(tok1, kTokenSize, &n1)) {
          if (!strcmp(tok1, "endcidrange")) {
            break;
          }
          if (!tokenizer.nextToken(tok2, kTokenSize, &n2) || !strcmp(tok2, "endcidrange") ||
              !tokenizer.nextToken(tok3, kTokenSize, &n3) || !strcmp(tok3, "endcidrange")) {
            reportError(-1, "Illegal entry in cidrange block in CMyMap");
            break;
          }
          uint32_t low, high;
          if (isCodeToken(tok1, n1) && tok2[0] == '<' && n1 == n2 &&
              maptext::scanHex(tok1 + 1, n1 - 2, &low) &&
              maptext::scanHex(tok2 + 1, n2 - 2, &high)) {
            addCIDs(low, high, (n1 - 2) / 2, static_cast<CID>(maptext::scanDecimal(tok3)));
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
}

void CMyMap::addCodeSpace(CodeSpaceNode *nodes, unsigned int low, unsigned int high, int bytes) {
  if (bytes < 2) {
    return; // one-byte codes are leaves of the level they end on
  }
  int shift = 8 * (bytes - 1);
  unsigned int mask = (1u << shift) - 1;
  for (unsigned int i = (low >> shift) & 0xff; i <= ((high >> shift) & 0xff); ++i) {
    if (!nodes[i].isSubtree) {
      if (levelCount >= kMaxLevels) {
        if (!sizeReported) {
          reportError(-1, "Code space of CMyMap '%s' is too large", name->chars());
          sizeReported = true;
        }
        return;
      }
      nodes[i].isSubtree = true;
      nodes[i].cid = 0;
      nodes[i].subtree = newLevel();
    }
    addCodeSpace(nodes[i].subtree, low & mask, high & mask, bytes - 1);
  }
}

void CMyMap::addCIDs(unsigned int low, unsigned int high, int bytes, CID cid) {
  CodeSpaceNode *nodes = root;
  if (!nodes) {
    return;
  }
  for (int i = bytes - 1; i >= 1; --i) {
    unsigned int byte = (low >> (8 * i)) & 0xff;
    if (!nodes[byte].isSubtree) {
      reportError(-1, "Invalid CID (%0*x - %0*x) in CMyMap", 2 * bytes, low, 2 * bytes, high);
      return;
    }
    nodes = nodes[byte].subtree;
  }
  for (unsigned int j = low & 0xff; j <= (high & 0xff); ++j) {
    if (nodes[j].isSubtree) {
      reportError(-1, "Invalid CID (%0*x - %0*x) in CMyMap", 2 * bytes, low, 2 * bytes, high);
    } else {
      nodes[j].cid = cid;
    }
    ++cid;
  }
}

void CMyMap::useCMap(CMyMapCache *cache, const char *usedName) {
  ByteString usedNameString(usedName);
  CMyMap *used = cache->obtain(collectionName, &usedNameString);
  if (!used) {
    return;
  }
  if (used->root) {
    copyTree(root, used->root);
  } else {
    // An identity map: every two-byte code is its own CID.
    CodeSpaceNode *identity = allocLevel();
    for (unsigned int hi = 0; hi < 256; ++hi) {
      identity[hi].isSubtree = true;
      identity[hi].subtree = allocLevel();
      for (unsigned int lo = 0; lo < 256; ++lo) {
        identity[hi].subtree[lo].cid = (hi << 8) | lo;
      }
    }
    copyTree(root, identity);
    freeTree(identity);
  }
  used->release();
}

void CMyMap::copyTree(CodeSpaceNode *dest, const CodeSpaceNode *src) {
  for (int i = 0; i < 256; ++i) {
    if (src[i].isSubtree) {
      if (!dest[i].isSubtree) {
        if (levelCount >= kMaxLevels) {
          if (!sizeReported) {
            reportError(-1, "Code space of CMyMap '%s' is too large", name->chars());
            sizeReported = true;
          }
          continue;
        }
        dest[i].isSubtree = true;
        dest[i].cid = 0;
        dest[i].subtree = newLevel();
      }
      copyTree(dest[i].subtree, src[i].subtree);
    } else if (dest[i].isSubtree) {
      reportError(-1, "Collision in usecmap");
    } else {
      dest[i].cid = src[i].cid;
    }
  }
}

//------------------------------------------------------------------------
// lookup

CID CMyMap::lookupCID(const char *bytes, int length, int *used) const {
  if (!root) {
    *used = 2;
    if (length < 2) {
      return 0;
    }
    return (static_cast<CID>(static_cast<unsigned char>(bytes[0])) << 8) |
           static_cast<unsigned char>(bytes[1]);
  }
  const CodeSpaceNode *nodes = root;
  for (int i = 0; i < length; ++i) {
    const CodeSpaceNode &node = nodes[static_cast<unsigned char>(bytes[i])];
    if (!node.isSubtree) {
      *used = i + 1;
      return node.cid;
    }
    nodes = node.subtree;
  }
  *used = length;
  return 0;
}

//------------------------------------------------------------------------
// cache

CMyMapCache::CMyMapCache() {
  for (CMyMap *&slot : slots) {
    slot = nullptr;
  }
}

CMyMapCache::~CMyMapCache() {
  for (CMyMap *slot : slots) {
    if (slot) {
      slot->release();
    }
  }
}

CMyMap *CMyMapCache::obtain(const ByteString *collection, const ByteString *name) {
  for (int i = 0; i < kSlots; ++i) {
    CMyMap *map = slots[i];
    if (map && map->matches(collection, name)) {
      for (int j = i; j > 0; --j) {
        slots[j] = slots[j - 1];
      }
      slots[0] = map;
      map->retain();
      return map;
    }
  }

  std::pair<std::string, std::string> key(asKey(collection), asKey(name));
  for (const auto &open : inProgress) {
    if (open == key) {
      reportError(-1, "CMyMap '%s' uses itself", name->chars());
      return nullptr;
    }
  }
  if (static_cast<int>(inProgress.size()) > kMaxUseCMapDepth) {
    reportError(-1, "Too many nested 'usecmap' in CMyMap '%s'", name->chars());
    return nullptr;
  }
  inProgress.push_back(key);
  CMyMap *map = CMyMap::parse(this, collection, name);
  inProgress.pop_back();
  if (!map) {
    return nullptr;
  }
  if (slots[kSlots - 1]) {
    slots[kSlots - 1]->release();
  }
  for (int j = kSlots - 1; j > 0; --j) {
    slots[j] = slots[j - 1];
  }
  slots[0] = map;
  map->retain();
  return map;
}
