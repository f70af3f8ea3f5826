/*
 * Reads CMaps into code-to-CID maps and looks character codes up in them. CMyMapCache::obtain
 * returns a cached map or has it parsed; readDefinitions then passes each block's entries to
 * addCodeSpace and addCIDs. CIDs sit in up to four trees, one per code length, with 256 nodes a
 * level and one level per code byte. lookupCID takes the code length from the code space ranges,
 * then walks the tree of that length. Ranges have to come before the entries they cover, because
 * addCIDs tests against those known so far. Maps are reference counted, and the cache holds a
 * reference of its own.
 */
#include "fonts/CMyMap.h"

#include <algorithm>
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
// CMap, UTF-32 up to U+10FFFF, needs about 4400 of them.
constexpr int kMaxLevels = 16384;

// CIDs one map's entries may set (each a node store): the published CMaps set a few hundred
// thousand; this stops ranges of billions of codes.
constexpr long kMaxAssignedCodes = 1L << 24;

// Code-space ranges one map keeps; the published CMaps have at most a dozen, and every code
// looked up is tested against them.
constexpr size_t kMaxCodeSpaceRanges = 256;

// Code tokens hold 1 to 4 bytes: "<xx>" to "<xxxxxxxx>".
bool isCodeToken(const char *tok, int len) {
  // The length counts both brackets: "<8140>" is 6 long and holds (6 - 2) / 2 = 2 bytes.
  return tok[0] == '<' && len >= 4 && len <= 10 && len % 2 == 0;
}

// The CID that a destination of a bfchar or bfrange entry gives in an encoding CMap: the value
// of a hexadecimal string of up to 8 digits ("<26>", "<0026>") up to 0xFFFF, the largest CID.
// Names, arrays and strings of larger values (the several characters a ToUnicode destination
// may hold) give none.
bool hexCid(const char *tok, int len, CID *cid) {
  uint32_t value;
  // Unlike a code, a destination may have an odd number of digits, so "<5>" passes the length
  // test. The output is left alone on failure.
  if (len < 3 || len > 10 || tok[0] != '<' || tok[len - 1] != '>' ||
      !maptext::scanHexDigits(tok + 1, len - 2, &value) || value > 0xFFFF) {
    return false;
  }
  *cid = value;
  return true;
}

std::string asKey(const ByteString *s) {
  // The length is passed along so that a NUL byte inside the string stays part of the key.
  return std::string(s->chars(), static_cast<size_t>(s->length()));
}

} // namespace

//------------------------------------------------------------------------
// construction

CMyMap::CMyMap(ByteString *collectionA, ByteString *nameA)
    : collectionName(collectionA), name(nameA), wMode(0), identity(false),
      roots{nullptr, nullptr, nullptr, nullptr}, refCount(1), levelCount(0), assignedCodes(0),
      sizeReported(false), bfEntryReported(false) {}

// Makes an identity map: its roots stay null, addCIDs ignores it, and lookupCID computes the CID
// from the code bytes.
CMyMap::CMyMap(ByteString *collectionA, ByteString *nameA, int writingModeA)
    : collectionName(collectionA), name(nameA), wMode(writingModeA), identity(true),
      roots{nullptr, nullptr, nullptr, nullptr}, refCount(1), levelCount(0), assignedCodes(0),
      sizeReported(false), bfEntryReported(false) {}

CMyMap::~CMyMap() {
  // The map owns both strings, which is why parse and parseText hand it fresh copies.
  delete collectionName;
  delete name;
  for (CodeSpaceNode *root : roots) {
    freeTree(root);
  }
}

void CMyMap::release() {
  // The count starts at 1 for whoever created the map, so a map that was not retained goes with
  // the first release.
  if (--refCount == 0) {
    delete this;
  }
}

// Returns null once the map has used up its levels; callers then drop the codes that needed one.
// The report is made once per map, sharing its flag with the limits on ranges and assigned codes.
CodeSpaceNode *CMyMap::newLevel() {
  if (levelCount >= kMaxLevels) {
    if (!sizeReported) {
      reportError(-1, "Code space of CMap '%s' is too large", name->chars());
      sizeReported = true;
    }
    return nullptr;
  }
  ++levelCount;
  return allocLevel();
}

CodeSpaceNode *CMyMap::allocLevel() {
  CodeSpaceNode *nodes = new CodeSpaceNode[256];
  // Tree walks trust isSubtree and isDefined, so each node has to start with both cleared.
  for (int i = 0; i < 256; ++i) {
    nodes[i].isSubtree = false;
    nodes[i].isDefined = false;
    nodes[i].cid = 0;
    nodes[i].subtree = nullptr;
  }
  return nodes;
}

// Accepts null because the root of an unused code length is null. The recursion is at most four
// levels deep, one for each code byte.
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
  // The file is tried first, so an installed CMap with one of the Identity names takes precedence
  // over the built-in mapping below.
  FILE *f = globalConfig ? globalConfig->openCMapFile(collection, name) : nullptr;
  if (!f) {
    if (!name->compareCString("Identity") || !name->compareCString("Identity-H")) {
      return new CMyMap(new ByteString(*collection), new ByteString(*name), 0);
    }
    if (!name->compareCString("Identity-V")) {
      return new CMyMap(new ByteString(*collection), new ByteString(*name), 1);
    }
    reportError(-1, "Couldn't find '%s' CMap file for '%s' collection", name->chars(),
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
    // Taken over before the text is read, so that the text's entries overwrite inherited ones and
    // are tested against the inherited ranges too.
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

  // tok1 and tok2 form a sliding window of two tokens, since an operator follows its operand, as
  // in "/Name usecmap", while a key such as "/WMode" comes before its value.
  if (tokenizer.nextToken(tok1, kTokenSize, &n1)) {
    while (tokenizer.nextToken(tok2, kTokenSize, &n2)) {
      if (!strcmp(tok2, "usecmap")) {
        if (tok1[0] == '/') {
          useCMap(cache, tok1 + 1);
        }
        // Both tokens are used up, so the window restarts with a fresh first token; each branch
        // that handles an operator does the same.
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
          // An end keyword in place of the second token means the entry is incomplete, and the
          // block ends here.
          if (!tokenizer.nextToken(tok2, kTokenSize, &n2) || !strcmp(tok2, "endcodespacerange")) {
            reportError(-1, "Illegal entry in codespacerange block in CMap");
            break;
          }
          uint32_t low, high;
          // Equal token lengths make sure that both ends have the same number of bytes, which
          // selects the tree.
          if (isCodeToken(tok1, n1) && tok2[0] == '<' && n1 == n2 &&
              maptext::scanHexDigits(tok1 + 1, n1 - 2, &low) &&
              maptext::scanHexDigits(tok2 + 1, n2 - 2, &high)) {
            addCodeSpace(low, high, (n1 - 2) / 2);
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
            reportError(-1, "Illegal entry in cidchar block in CMap");
            break;
          }
          uint32_t code;
          if (!isCodeToken(tok1, n1) || tok1[n1 - 1] != '>' ||
              !maptext::scanHexDigits(tok1 + 1, n1 - 2, &code)) {
            reportError(-1, "Illegal entry in cidchar block in CMap");
            // Both tokens of the entry have been read, so the loop goes on with the next entry
            // still in step.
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
            reportError(-1, "Illegal entry in cidrange block in CMap");
            break;
          }
          uint32_t low, high;
          if (isCodeToken(tok1, n1) && tok2[0] == '<' && n1 == n2 &&
              maptext::scanHexDigits(tok1 + 1, n1 - 2, &low) &&
              maptext::scanHexDigits(tok2 + 1, n2 - 2, &high)) {
            // For "<8140> <817e> 633" the two-byte code 0x8140 gets CID 633 and 0x817e, 62 codes
            // later, gets 695.
            addCIDs(low, high, (n1 - 2) / 2, static_cast<CID>(maptext::scanDecimal(tok3)));
          }
        }
        if (!tokenizer.nextToken(tok1, kTokenSize, &n1)) {
          break;
        }
      } else if (!strcmp(tok2, "beginbfchar")) {
        readBfChars(tokenizer);
        if (!tokenizer.nextToken(tok1, kTokenSize, &n1)) {
          break;
        }
      } else if (!strcmp(tok2, "beginbfrange")) {
        readBfRanges(tokenizer);
        if (!tokenizer.nextToken(tok1, kTokenSize, &n1)) {
          break;
        }
      } else {
        // Slides the window by one token; the extra byte copied is the terminating NUL.
        memcpy(tok1, tok2, static_cast<size_t>(n2) + 1);
        n1 = n2;
      }
    }
  }
}

// Encoding CMaps are written with bfchar and bfrange blocks too, as ToUnicode CMaps are; their
// hexadecimal destinations are then CIDs.
void CMyMap::readBfChars(CMapTokenizer &tokenizer) {
  char code[kTokenSize], dest[kTokenSize];
  int codeLength, destLength;
  while (tokenizer.nextToken(code, kTokenSize, &codeLength)) {
    if (!strcmp(code, "endbfchar")) {
      return;
    }
    if (!tokenizer.nextToken(dest, kTokenSize, &destLength) || !strcmp(dest, "endbfchar")) {
      reportBfEntry("bfchar");
      return;
    }
    uint32_t value;
    CID cid;
    if (!isCodeToken(code, codeLength) || code[codeLength - 1] != '>' ||
        !maptext::scanHexDigits(code + 1, codeLength - 2, &value) ||
        !hexCid(dest, destLength, &cid)) {
      reportBfEntry("bfchar");
      continue;
    }
    // The entry "<0041> <0022>" gives the two-byte code 0x41 the CID 0x22, which is 34.
    addCIDs(value, value, (codeLength - 2) / 2, cid);
  }
}

// A hexadecimal destination is the CID of the low code, the codes after it taking the CIDs
// after it; an array gives the CID of each code in turn, up to the high code.
void CMyMap::readBfRanges(CMapTokenizer &tokenizer) {
  char lowTok[kTokenSize], highTok[kTokenSize], dest[kTokenSize];
  int lowLength, highLength, destLength;
  while (tokenizer.nextToken(lowTok, kTokenSize, &lowLength)) {
    if (!strcmp(lowTok, "endbfrange")) {
      return;
    }
    if (!tokenizer.nextToken(highTok, kTokenSize, &highLength) || !strcmp(highTok, "endbfrange") ||
        !tokenizer.nextToken(dest, kTokenSize, &destLength) || !strcmp(dest, "endbfrange")) {
      reportBfEntry("bfrange");
      return;
    }
    // Preset because a failed check below can skip either scan, while the array branch still reads
    // low.
    uint32_t low = 0, high = 0;
    const bool codes = isCodeToken(lowTok, lowLength) && highTok[0] == '<' &&
                       lowLength == highLength &&
                       maptext::scanHexDigits(lowTok + 1, lowLength - 2, &low) &&
                       maptext::scanHexDigits(highTok + 1, highLength - 2, &high);
    const int bytes = (lowLength - 2) / 2;
    if (!strcmp(dest, "[")) {
      // The whole array is read, whatever the codes, so that its elements are not taken for
      // entries; one element per code from the low code on.
      uint64_t code = low;
      // Invalid codes count as a bad entry from the start but are reported once, after the array
      // has been read.
      bool bad = !codes;
      bool closed = false;
      while (tokenizer.nextToken(dest, kTokenSize, &destLength)) {
        if (!strcmp(dest, "]")) {
          closed = true;
          break;
        }
        // The block ended inside the array, so reading on would swallow the definitions that
        // follow it.
        if (!strcmp(dest, "endbfrange")) {
          reportBfEntry("bfrange");
          return;
        }
        CID cid;
        if (!codes) {
          continue;
        }
        // Elements beyond the high code are not stored, but they are still read up to the closing
        // bracket.
        if (code > high || !hexCid(dest, destLength, &cid)) {
          bad = true;
        } else {
          addCIDs(static_cast<uint32_t>(code), static_cast<uint32_t>(code), bytes, cid);
        }
        // Advances past a refused element too, so later ones keep their codes: "<01> <02> [/x
        // <07>]" sets only code 2, to CID 7.
        ++code;
      }
      if (bad || !closed) {
        reportBfEntry("bfrange");
      }
      continue;
    }
    CID cid;
    if (!codes || !hexCid(dest, destLength, &cid)) {
      reportBfEntry("bfrange");
      continue;
    }
    // With "<20> <22> <0041>" the codes 0x20, 0x21 and 0x22 get the CIDs 65, 66 and 67.
    addCIDs(low, high, bytes, cid);
  }
}

void CMyMap::reportBfEntry(const char *block) {
  // One report per map covers both block kinds, however many entries are bad.
  if (!bfEntryReported) {
    reportError(-1, "Illegal entry in %s block in CMap", block);
    bfEntryReported = true;
  }
}

void CMyMap::addCodeSpace(uint32_t low, uint32_t high, int bytes) {
  if (codeSpace.size() >= kMaxCodeSpaceRanges) {
    if (!sizeReported) {
      reportError(-1, "Code space of CMap '%s' is too large", name->chars());
      sizeReported = true;
    }
    return;
  }
  // Order matters: codeLengthAt searches from the back, so a range added later wins over an
  // earlier one.
  codeSpace.push_back({low, high, bytes});
}

bool CMyMap::inCodeSpace(uint32_t code, int bytes) const {
  for (const CodeRange &r : codeSpace) {
    // The byte length is part of a code's identity: <20> and <0020> have the same value but are
    // different codes.
    if (r.bytes == bytes && code >= r.low && code <= r.high) {
      return true;
    }
  }
  return false;
}

// Ranges are compared as numbers, so a range such as UTF-8's <e0a080> <efbfbf> holds every
// code between its ends whatever its middle bytes; the published CMaps, whose ranges bound
// each byte, read the same.
void CMyMap::addCIDs(uint32_t low, uint32_t high, int bytes, CID cid) {
  // The range of bytes also keeps the index into the four roots valid.
  if (identity || bytes < 1 || bytes > 4) {
    return;
  }
  // A map that has no ranges yet takes its entries without this test.
  if (!codeSpace.empty() && !inCodeSpace(low, bytes)) {
    reportError(-1, "Invalid CID (%0*x - %0*x) in CMap", 2 * bytes, low, 2 * bytes, high);
    return;
  }
  // Every code from low to high, in runs that share their leading bytes.
  for (uint64_t code = low; code <= high;) {
    // The range 0x81f0 to 0x8205 makes two runs, 0x81f0 to 0x81ff and 0x8200 to 0x8205, each
    // needing one tree walk. The 64-bit code can step past 0xffffffff, so a range ending there
    // still terminates.
    const uint32_t prefix = static_cast<uint32_t>(code >> 8);
    const uint64_t runEnd = std::min<uint64_t>(high, (uint64_t(prefix) << 8) | 0xff);
    // Checked before the run is stored: a run that would pass the limit is left out whole, while
    // earlier runs stay. Setting the same code again counts again.
    if (assignedCodes + static_cast<long>(runEnd - code + 1) > kMaxAssignedCodes) {
      if (!sizeReported) {
        reportError(-1, "Code space of CMap '%s' is too large", name->chars());
        sizeReported = true;
      }
      return;
    }
    CodeSpaceNode *level = lastLevel(bytes, prefix, true);
    if (!level) {
      return;
    }
    for (; code <= runEnd; ++code) {
      CodeSpaceNode &node = level[code & 0xff];
      node.isDefined = true;
      // The offset is taken from the start of the whole range, not of the run, so CIDs continue
      // across runs.
      node.cid = cid + static_cast<CID>(code - low);
      ++assignedCodes;
    }
  }
}

// Finds the 256 nodes for the last byte of an n-byte code, where prefix is the code without that
// byte. For the three-byte code 0xe0a081 the prefix is 0xe0a0: the root is indexed with 0xe0, the
// next level with 0xa0, and the level returned is the one 0x81 selects from. A one-byte code gets
// the root itself.
CodeSpaceNode *CMyMap::lastLevel(int n, uint32_t prefix, bool create) {
  CodeSpaceNode *&root = roots[n - 1];
  if (!root) {
    if (!create || !(root = newLevel())) {
      return nullptr;
    }
  }
  CodeSpaceNode *level = root;
  for (int i = n - 2; i >= 0; --i) {
    CodeSpaceNode &node = level[(prefix >> (8 * i)) & 0xff];
    if (!node.isSubtree) {
      if (!create || !(node.subtree = newLevel())) {
        return nullptr;
      }
      // Set only after the allocation has succeeded, so a node marked as a subtree has one to
      // follow.
      node.isSubtree = true;
    }
    level = node.subtree;
  }
  return level;
}

// Copies the used map's ranges and codes into this one instead of linking to it, so later entries
// can overwrite them without changing the cached map. If the used map cannot be had, this one
// stays as it is.
void CMyMap::useCMap(CMyMapCache *cache, const char *usedName) {
  ByteString usedNameString(usedName);
  CMyMap *used = cache->obtain(collectionName, &usedNameString);
  if (!used) {
    return;
  }
  // An identity map has no trees to copy, so its mapping is written out as ordinary entries.
  if (used->identity) {
    // Every two-byte code is its own CID.
    addCodeSpace(0, 0xffff, 2);
    addCIDs(0, 0xffff, 2, 0);
  } else {
    for (const CodeRange &r : used->codeSpace) {
      addCodeSpace(r.low, r.high, r.bytes);
    }
    for (int n = 0; n < 4; ++n) {
      if (used->roots[n] && (roots[n] || (roots[n] = newLevel()))) {
        copyTree(roots[n], used->roots[n]);
      }
    }
  }
  // Gives back the reference that obtain handed out; nothing copied above points into the used
  // map.
  used->release();
}

// Merges src into dest: codes defined in src replace those in dest, and the others keep their
// CIDs. Both trees belong to the same code length, so their levels match.
void CMyMap::copyTree(CodeSpaceNode *dest, const CodeSpaceNode *src) {
  for (int i = 0; i < 256; ++i) {
    if (src[i].isSubtree) {
      if (!dest[i].isSubtree) {
        if (!(dest[i].subtree = newLevel())) {
          // Without a new level this branch is left out, but branches that dest already has are
          // still merged.
          continue;
        }
        dest[i].isSubtree = true;
      }
      copyTree(dest[i].subtree, src[i].subtree);
    } else if (src[i].isDefined) {
      dest[i].isDefined = true;
      dest[i].cid = src[i].cid;
    }
  }
}

//------------------------------------------------------------------------
// lookup

unsigned int CMyMap::codeLengths() const {
  // Bit n - 1 stands for codes of n bytes, so this means two bytes; a map with one- and two-byte
  // ranges returns 1 | 2 = 3.
  if (identity) {
    return 1u << 1;
  }
  unsigned int lengths = 0;
  for (const CodeRange &r : codeSpace) {
    lengths |= 1u << (r.bytes - 1);
  }
  // The trees are consulted only when there are no ranges.
  for (int n = 0; n < 4 && codeSpace.empty(); ++n) {
    if (roots[n]) {
      lengths |= 1u << n;
    }
  }
  return lengths ? lengths : 1u << 1;
}

// Returns the length of the code at the start of the bytes, or 0 if no range holds it. Given <00>
// to <80> and then <8140> to <9ffc>, the bytes 81 40 match the two-byte range, while 41 42 fail it
// as 0x4142 and match the first range with 0x41.
int CMyMap::codeLengthAt(const unsigned char *bytes, int length) const {
  for (size_t k = codeSpace.size(); k-- > 0;) {
    const CodeRange &r = codeSpace[k];
    // Too few bytes are left for this range, and reading them would run past the end.
    if (r.bytes > length) {
      continue;
    }
    uint32_t code = 0;
    for (int i = 0; i < r.bytes; ++i) {
      code = (code << 8) | bytes[i];
    }
    if (code >= r.low && code <= r.high) {
      return r.bytes;
    }
  }
  return 0;
}

// Chooses how many bytes to skip for a code outside all ranges; length must be at least 1. With
// ranges <00> to <80> and <8140> to <9ffc>, the bytes 81 20 skip two, because 0x81 can start a
// two-byte code, while ff starts none and skips the shortest length, one.
int CMyMap::undefinedCodeLength(const unsigned char *bytes, int length) const {
  int starting = 0; // shortest range whose codes can start with the first byte
  int shortest = 0;
  for (const CodeRange &r : codeSpace) {
    const int shift = 8 * (r.bytes - 1);
    if ((r.low >> shift) <= bytes[0] && bytes[0] <= (r.high >> shift) &&
        (starting == 0 || r.bytes < starting)) {
      starting = r.bytes;
    }
    if (shortest == 0 || r.bytes < shortest) {
      shortest = r.bytes;
    }
  }
  const int n = starting ? starting : shortest ? shortest : 1;
  return std::min(n, length);
}

// Walks the tree for n-byte codes, with n from 1 to 4 and at least n bytes readable. A missing
// level or an undefined last node gives false and leaves the output alone.
bool CMyMap::cidOf(const unsigned char *bytes, int n, CID *cid) const {
  const CodeSpaceNode *level = roots[n - 1];
  for (int i = 0; level && i < n - 1; ++i) {
    const CodeSpaceNode &node = level[bytes[i]];
    level = node.isSubtree ? node.subtree : nullptr;
  }
  if (!level || level[bytes[n - 1]].isSubtree || !level[bytes[n - 1]].isDefined) {
    return false;
  }
  *cid = level[bytes[n - 1]].cid;
  return true;
}

CID CMyMap::lookupCID(const char *bytes, int length, int *used) const {
  if (identity) {
    *used = 2;
    if (length < 2) {
      return 0;
    }
    // The casts to unsigned char keep bytes from 0x80 up from being sign-extended; the bytes 12 34
    // give CID 0x1234.
    return (static_cast<CID>(static_cast<unsigned char>(bytes[0])) << 8) |
           static_cast<unsigned char>(bytes[1]);
  }
  if (length <= 0) {
    *used = 0;
    return 0;
  }
  // Node indexes need values from 0 to 255, which plain char does not guarantee.
  const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes);
  CID cid = 0;
  if (codeSpace.empty()) {
    // No ranges: the shortest code an entry defined.
    for (int n = 1; n <= 4 && n <= length; ++n) {
      if (cidOf(b, n, &cid)) {
        *used = n;
        return cid;
      }
    }
    *used = 1;
    return 0;
  }
  const int n = codeLengthAt(b, length);
  if (n == 0) {
    *used = undefinedCodeLength(b, length);
    return 0;
  }
  *used = n;
  // A code inside a range but without a CID still uses its full length, so the codes after it stay
  // aligned.
  return cidOf(b, n, &cid) ? cid : 0;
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
      // Drops only the cache's reference; a map still held elsewhere lives on.
      slot->release();
    }
  }
}

// Returns a map the caller must release, or null. The slots are kept in order of last use, so a
// hit in slot 2 moves slots 0 and 1 back by one and goes to the front.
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
  // A map enters the slots only after parsing, so a cycle such as A using B using A has to be
  // caught in this list.
  for (const auto &open : inProgress) {
    if (open == key) {
      reportError(-1, "CMap '%s' uses itself", name->chars());
      return nullptr;
    }
  }
  // Allows the map first asked for plus ten nested ones.
  if (static_cast<int>(inProgress.size()) > kMaxUseCMapDepth) {
    reportError(-1, "Too many nested 'usecmap' in CMap '%s'", name->chars());
    return nullptr;
  }
  // Has to be in the list during the parse, because a "usecmap" in the file comes back into this
  // method.
  inProgress.push_back(key);
  CMyMap *map = CMyMap::parse(this, collection, name);
  inProgress.pop_back();
  // A failure is not cached, so the next request tries the file again.
  if (!map) {
    return nullptr;
  }
  // The slots are looked at only now because nested calls during the parse may have shifted them.
  if (slots[kSlots - 1]) {
    slots[kSlots - 1]->release();
  }
  for (int j = kSlots - 1; j > 0; --j) {
    slots[j] = slots[j - 1];
  }
  slots[0] = map;
  // The reference from parsing now belongs to the cache, and this one is the caller's, so a newly
  // parsed map leaves with a count of 2.
  map->retain();
  return map;
}
