/*
 * Decompresses zlib-wrapped Deflate data into a circular window that serves both as match history
 * and as output buffer. rewind() resets the state and lets decoding start only after a valid
 * header. Readers take bytes from a contiguous segment of the window; when it is used up,
 * syncSegment() books what was consumed, fillWindow() decodes more and openSegment() exposes the
 * next run. startBlock() picks the kind of each block, and decodeCodedBlock() or readStoredBlock()
 * then produces its bytes. When a predictor is set, the public reads go through it instead.
 */
#include "pdf/FlateStream.h"

#include "base/ErrorReport.h"
#include "pdf/ByteString.h"
#include "pdf/Memory.h"
#include "pdf/RowPredictor.h"

#include <algorithm>
#include <cstring>

namespace {

// Code lengths come from symbols 0 to 15 of the dynamic header, so arrays indexed by length need
// 16 entries.
constexpr int kMaxCodeLength = 15;
// A match is at most this long, so a fill stops while this much room is left in the window.
constexpr int kMaxMatch = 258;

// Length codes 257-287 (286 and 287 behave like 285) and distance codes 0-29.
constexpr uint16_t kLengthBase[31] = {3,  4,   5,   6,   7,   8,   9,   10,  11, 13, 15,
                                      17, 19,  23,  27,  31,  35,  43,  51,  59, 67, 83,
                                      99, 115, 131, 163, 195, 227, 258, 258, 258};
// Number of extra bits added to the base: code 266 (index 9) has base 13 and one extra bit, so it
// covers lengths 13 and 14.
constexpr uint8_t kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                      3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 0, 0};
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
// Code 4 has base 5 and one extra bit, covering distances 5 and 6. Code 29 reaches 24577 + 8191 =
// 32768, the largest distance.
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Order in which the code-length code lengths are stored in a dynamic block header.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// The low half holds the code length and the high half the symbol: length 7 and value 256 give
// 0x01000007. Length 0 marks a bit pattern that has no code.
constexpr uint32_t makeEntry(int length, int value) {
  return static_cast<uint32_t>(length) | (static_cast<uint32_t>(value) << 16);
}

// Marks a root entry that leads to a subtable: its low 4 bits are the subtable's index width and
// its high half the subtable's offset. A plain entry has a length of at most 15 and so cannot have
// this bit set.
constexpr uint32_t kFlateLink = 0x80;
// Codes up to this length are found with one lookup.
constexpr int kRootBits = 10;
// Root table plus the largest possible set of subtables.
constexpr int kTableStorage = (1 << kRootBits) + (1 << kMaxCodeLength);

// Deflate sends a Huffman code starting with its top bit, while the bit buffer is read from the
// bottom. Tables are therefore indexed by the reversed code: 110 of length 3 is found at 011.
constexpr int reverseBits(int code, int length) {
  int reversed = 0;
  for (int b = 0; b < length; ++b) {
    reversed = (reversed << 1) | (code & 1);
    code >>= 1;
  }
  return reversed;
}

// Fills a table from canonical code lengths (largest length maxLength, at most 15) and returns
// its root size in bits. Codes are assigned by length, then value; over-subscribed lengths
// overwrite earlier entries exactly as in one flat table of 2^maxLength entries, and unused
// bit patterns keep length 0. `table` must hold kTableStorage entries, or 2^maxLength when
// maxLength <= kRootBits.
constexpr int fillCodeTable(uint32_t *table, int maxLength, const int *lengths, int count) {
  int lengthCount[kMaxCodeLength + 1] = {};
  for (int i = 0; i < count; ++i)
    ++lengthCount[lengths[i]];
  int nextCode[kMaxCodeLength + 1] = {};
  int code = 0;
  // Works out the first code of each length. Lengths 2, 1, 3, 3 give first codes 0, 10 and 110 for
  // lengths 1, 2 and 3, and the second code of length 3 becomes 111.
  for (int len = 1; len <= maxLength; ++len) {
    nextCode[len] = code;
    code = (code + lengthCount[len]) << 1;
  }
  // If no symbol has a code, maxLength is 0 and the root is a single entry of length 0, on which
  // decoding fails.
  int rootBits = maxLength < kRootBits ? maxLength : kRootBits;
  int rootSize = 1 << rootBits;
  for (int i = 0; i < rootSize; ++i)
    table[i] = 0;
  int subBits = maxLength - rootBits;
  int subSize = 1 << subBits;
  int nextSub = rootSize;
  for (int len = 1; len <= maxLength; ++len) {
    for (int value = 0; value < count; ++value) {
      if (lengths[value] != len) continue;
      int reversed = reverseBits(nextCode[len]++, len);
      uint32_t entry = makeEntry(len, value);
      if (len <= rootBits) {
        // The bits above a short code belong to whatever follows it, so the entry is repeated for
        // each of their values: in a 9-bit root a 7-bit code fills 4 slots, 128 apart.
        for (int index = reversed; index < rootSize; index += 1 << len)
          table[index] = entry;
        continue;
      }
      // The low rootBits bits of a longer code select the subtable and the remaining ones index
      // into it. With maxLength 12 a subtable has 4 entries, of which an 11-bit code fills two.
      int prefix = reversed & (rootSize - 1);
      uint32_t root = table[prefix];
      if (!(root & kFlateLink)) {
        // The subtable starts as what the flat table held there.
        for (int i = 0; i < subSize; ++i)
          table[nextSub + i] = root;
        table[prefix] =
            kFlateLink | static_cast<uint32_t>(subBits) | (static_cast<uint32_t>(nextSub) << 16);
        root = table[prefix];
        nextSub += subSize;
      }
      uint32_t *sub = table + (root >> 16);
      for (int index = reversed >> rootBits; index < subSize; index += 1 << (len - rootBits))
        sub[index] = entry;
    }
  }
  return rootBits;
}

// Sized for the longest fixed codes, 9 and 5 bits; both are within kRootBits, so there are no
// subtables.
struct FixedTables {
  uint32_t literal[1 << 9] = {};
  uint32_t distance[1 << 5] = {};
};

// All 288 literal symbols take part because the last ones also occupy code space. Only 30 distance
// codes are given lengths, which leaves the two remaining 5-bit patterns with length 0, so that
// decoding fails on them.
constexpr FixedTables makeFixedTables() {
  FixedTables t;
  int lengths[288] = {};
  for (int i = 0; i < 288; ++i)
    lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  fillCodeTable(t.literal, 9, lengths, 288);
  int distLengths[30] = {};
  for (int i = 0; i < 30; ++i)
    distLengths[i] = 5;
  fillCodeTable(t.distance, 5, distLengths, 30);
  return t;
}

constexpr FixedTables kFixedTables = makeFixedTables();

} // namespace

// Predictor kind 1 means no prediction. A predictor that rejects its parameters is dropped, and
// the bytes are then delivered as decompressed.
FlateStream::FlateStream(Stream *source, int predictorKind, int columns, int colors,
                         int bitsPerComponent)
    : FilterStream(source) {
  if (predictorKind != 1) {
    predictor = new RowPredictor(this, predictorKind, columns, colors, bitsPerComponent);
    if (!predictor->isOk()) {
      delete predictor;
      predictor = nullptr;
    }
  }
  std::memset(window, 0, sizeof(window));
  // Equal pointers mean an empty segment, so the first read has to fetch data.
  segmentPos = segmentEnd = window;
}

FlateStream::~FlateStream() {
  memFree(literalStorage);
  memFree(distanceStorage);
  delete predictor;
  delete source;
}

void FlateStream::rewind() {
  readPos = 0;
  available = 0;
  segmentPos = segmentEnd = window;
  bitBuffer = 0;
  bitCount = 0;
  codedBlock = false;
  storedLength = 0;
  blockDone = true;
  // Set before the header is checked: each early return below then leaves a stream that reads as
  // empty.
  endOfData = true;
  // A distance reaching before the first byte gives zeros.
  std::memset(window, 0, sizeof(window));
  if (predictor) predictor->reset();

  source->rewind();
  int cmf = source->readByte();
  int flg = source->readByte();
  if (cmf < 0 || flg < 0) return;
  // The low 4 bits of the first byte name the compression method, and 8 is Deflate.
  if ((cmf & 0x0F) != 8) {
    reportError(position(), "Unknown compression method in flate stream");
    return;
  }
  // The two header bytes, read as one big-endian number, must be a multiple of 31: 0x78 0x9C is
  // 30876 = 31 * 996.
  if ((cmf * 256 + flg) % 31 != 0) {
    reportError(position(), "Bad FCHECK in flate stream");
    return;
  }
  // This flag announces a preset dictionary, which is not supported here.
  if (flg & 0x20) {
    reportError(position(), "FDICT bit set in flate stream");
    return;
  }
  endOfData = false;
}

// Reads through the segment move only segmentPos, so readPos and available lag behind until this
// is called. It must run before either is used. It leaves the segment empty, so calling it twice
// does no harm. The mask takes readPos back to 0 when the segment ended at the window's edge.
void FlateStream::syncSegment() {
  int used = static_cast<int>(segmentPos - (window + readPos));
  readPos = (readPos + used) & kWindowMask;
  available -= used;
  segmentPos = segmentEnd = window + readPos;
}

// A segment cannot wrap: with 300 bytes available and 100 left before the window's edge it holds
// 100, and the other 200 come with the next one. Call it only after syncSegment().
void FlateStream::openSegment() {
  segmentPos = window + readPos;
  int n = kWindowSize - readPos;
  segmentEnd = segmentPos + (available < n ? available : n);
}

// fillWindow() returns true only with bytes available, so the segment opened here has at least
// one.
int FlateStream::readByteSlow() {
  if (predictor) return predictor->readByte();
  syncSegment();
  if (available == 0 && !fillWindow()) return -1;
  openSegment();
  return *segmentPos++;
}

// Copies whole runs, refilling in between. The result is smaller than `count` only when the data
// ends.
int FlateStream::readBytes(uint8_t *buffer, int count) {
  if (predictor) return predictor->readBytes(buffer, count);
  int n = 0;
  while (n < count) {
    if (segmentPos == segmentEnd) {
      syncSegment();
      if (available == 0 && !fillWindow()) break;
      openSegment();
    }
    const int take = std::min(count - n, static_cast<int>(segmentEnd - segmentPos));
    std::memcpy(buffer + n, segmentPos, static_cast<size_t>(take));
    segmentPos += take;
    n += take;
  }
  return n;
}

// Leaves segmentPos where it is, so the next read returns the same byte.
int FlateStream::peekByte() {
  if (predictor) return predictor->peekByte();
  syncSegment();
  if (available == 0 && !fillWindow()) return -1;
  openSegment();
  return *segmentPos;
}

// Takes a decompressed byte without going through the predictor. It works on readPos and available
// directly, so the segment is emptied before and set to the new position afterwards; otherwise the
// next syncSegment() would count wrongly.
int FlateStream::nextWindowByte() {
  syncSegment();
  if (available == 0 && !fillWindow()) return -1;
  int c = window[readPos];
  readPos = (readPos + 1) & kWindowMask;
  --available;
  segmentPos = segmentEnd = window + readPos;
  return c;
}

int FlateStream::getRawChar() {
  return nextWindowByte();
}

// The filter is written with an empty parameter dictionary, which cannot describe a predictor;
// such a stream gives null as well. The source's filters come first in the text because their
// output feeds this one.
ByteString *FlateStream::psFilterText(int psLevel, const char *indent) {
  // Level codes 0-3 are PostScript levels 1 and 2, which have no FlateDecode filter.
  if (psLevel < 4 || predictor) return nullptr;
  ByteString *text = source->psFilterText(psLevel, indent);
  if (!text) return nullptr;
  text->appendCString(indent);
  text->appendCString("<< >> /FlateDecode filter\n");
  return text;
}

bool FlateStream::isBinaryData(bool) {
  return source->isBinaryData(true);
}

// Loops because a block may yield no bytes, such as a stored block of length 0. endOfData is
// looked at only between blocks: it is set as soon as the last block's header is read, while that
// block still has to be decoded.
bool FlateStream::fillWindow() {
  while (available == 0) {
    if (blockDone) {
      if (endOfData || !startBlock()) return false;
    }
    if (codedBlock)
      decodeCodedBlock();
    else
      readStoredBlock();
  }
  return true;
}

// New bytes go in above the bits already held. Requests are for at most 15 bits, so no more than
// 14 + 8 = 22 are held and the 32-bit buffer does not overflow. On failure the bits gathered so
// far stay in place.
bool FlateStream::needBits(int n) {
  while (bitCount < n) {
    int c = source->readByte();
    if (c < 0) return false;
    bitBuffer |= static_cast<uint32_t>(c) << bitCount;
    bitCount += 8;
  }
  return true;
}

int FlateStream::readBits(int n) {
  if (!needBits(n)) return -1;
  int value = static_cast<int>(bitBuffer & ((1u << n) - 1));
  bitBuffer >>= n;
  bitCount -= n;
  return value;
}

// The result of needBits() is ignored on purpose: near the end of the data the last code may be
// shorter than maxLength. Missing bits count as zeros in the lookup, and the length check below
// rejects a code that would need them.
int FlateStream::decodeSymbol(const FlateCodeTable &table) {
  needBits(table.maxLength);
  if (bitCount == 0) return -1;
  uint32_t entry = table.entries[bitBuffer & ((1u << table.rootBits) - 1)];
  if (entry & kFlateLink)
    entry =
        table.entries[(entry >> 16) + ((bitBuffer >> table.rootBits) & ((1u << (entry & 15)) - 1))];
  int length = static_cast<int>(entry & 0xFF);
  if (length == 0 || length > bitCount) return -1;
  bitBuffer >>= length;
  bitCount -= length;
  return static_cast<int>(entry >> 16);
}

// Bit 0 of the header marks the last block and bits 1 and 2 give the type: 5 (binary 101) is a
// last block with dynamic tables. On failure the stream ends here.
bool FlateStream::startBlock() {
  codedBlock = false;
  int header = readBits(3);
  if (header >= 0 && (header & 1)) endOfData = true;
  bool ok = false;
  switch (header >> 1) {
  case 0: {
    // Stored: skip to the byte boundary, then LEN and NLEN, taking whole bytes still held
    // in the bit buffer first.
    bitBuffer >>= bitCount & 7;
    bitCount -= bitCount & 7;
    int bytes[4];
    ok = true;
    for (int &b : bytes) {
      if (bitCount >= 8) {
        b = static_cast<int>(bitBuffer & 0xFF);
        bitBuffer >>= 8;
        bitCount -= 8;
      } else {
        b = source->readByte();
      }
      if (b < 0) ok = false;
    }
    // At most two whole bytes can have been held, and the four reads above used them up, so
    // nothing is lost.
    bitBuffer = 0;
    bitCount = 0;
    if (ok) {
      int len = bytes[0] | (bytes[1] << 8);
      int nlen = bytes[2] | (bytes[3] << 8);
      // NLEN is the complement of LEN, so their sum has all 16 bits set: 5 + 0xFFFA = 0xFFFF. A
      // mismatch is only reported, and LEN is used as read.
      if (((len + nlen) & 0xFFFF) != 0xFFFF)
        reportError(position(), "Bad uncompressed block length in flate stream");
      storedLength = len;
    }
    break;
  }
  case 1:
    literalTable = {kFixedTables.literal, 9, 9};
    distanceTable = {kFixedTables.distance, 5, 5};
    codedBlock = true;
    ok = true;
    break;
  case 2:
    ok = readDynamicTables();
    codedBlock = ok;
    break;
  default: // type 3, or no header at all
    break;
  }
  if (!ok) {
    reportError(position(), "Bad block header in flate stream");
    endOfData = true;
    blockDone = true;
    return false;
  }
  blockDone = false;
  return true;
}

// `storage` must stay alive as long as the table, which only points to it.
void FlateStream::buildTable(FlateCodeTable &table, uint32_t *storage, const int *lengths,
                             int count) {
  int maxLength = 0;
  for (int i = 0; i < count; ++i)
    if (lengths[i] > maxLength) maxLength = lengths[i];
  int rootBits = fillCodeTable(storage, maxLength, lengths, count);
  table = {storage, maxLength, rootBits};
}

// Reads the code-length code, uses it to decode the lengths of the literal and distance codes, and
// then builds both tables. On failure it reports and returns false, and startBlock() ends the
// stream.
bool FlateStream::readDynamicTables() {
  int hlit = readBits(5);
  int hdist = readBits(5);
  int hclen = readBits(4);
  bool ok = hlit >= 0 && hdist >= 0 && hclen >= 0;
  hlit += 257;
  hdist += 1;
  hclen += 4;
  // Only hdist can exceed its limit, as 5 bits plus 1 reach 32. The others top out at 31 + 257 =
  // 288 and 15 + 4 = 19.
  if (ok && hlit <= 288 && hdist <= 30 && hclen <= 19) {
    int clLengths[19] = {};
    for (int i = 0; i < hclen && ok; ++i) {
      int v = readBits(3);
      if (v < 0)
        ok = false;
      else
        clLengths[kCodeLengthOrder[i]] = v;
    }
    // These lengths are 3-bit numbers, so no code is longer than 7 bits and 128 entries suffice.
    uint32_t clStorage[1 << 7];
    FlateCodeTable clTable;
    if (ok) buildTable(clTable, clStorage, clLengths, 19);

    // Literal and distance lengths form one sequence, so a repeat may run from the first set into
    // the second.
    int total = hlit + hdist;
    int i = 0;
    int previous = 0;
    while (ok && i < total) {
      int sym = decodeSymbol(clTable);
      int repeat = 0;
      int value = 0;
      if (sym < 0) {
        ok = false;
      } else if (sym < 16) {
        codeLengths[i++] = sym;
        previous = sym;
        continue;
      } else if (sym == 16) {
        // Symbol 16 repeats the previous length 3 to 6 times, 17 gives 3 to 10 zeros and 18 gives
        // 11 to 138 zeros. `previous` starts at 0 and is reset after a run of zeros, so a 16 there
        // repeats zero.
        repeat = readBits(2);
        value = previous;
        if (repeat >= 0) repeat += 3;
      } else if (sym == 17) {
        repeat = readBits(3);
        if (repeat >= 0) repeat += 3;
        previous = 0;
      } else {
        repeat = readBits(7);
        if (repeat >= 0) repeat += 11;
        previous = 0;
      }
      // Checked before writing, so a repeat cannot run past the announced total.
      if (!ok || repeat < 0 || i + repeat > total) {
        ok = false;
        break;
      }
      for (int k = 0; k < repeat; ++k)
        codeLengths[i++] = value;
    }
    if (ok) {
      // Allocated with the first dynamic block, reused by later ones and freed by the destructor.
      if (!literalStorage) {
        literalStorage = static_cast<uint32_t *>(memAllocArray(kTableStorage, 4));
        distanceStorage = static_cast<uint32_t *>(memAllocArray(kTableStorage, 4));
      }
      buildTable(literalTable, literalStorage, codeLengths, hlit);
      buildTable(distanceTable, distanceStorage, codeLengths + hlit, hdist);
      return true;
    }
  }
  reportError(position(), "Bad dynamic code table in flate stream");
  return false;
}

// Copies at most one window's worth per call. A longer block keeps blockDone false, so
// fillWindow() comes back for the rest once the reader has emptied the window.
void FlateStream::readStoredBlock() {
  int n = storedLength < kWindowSize ? storedLength : kWindowSize;
  int writePos = (readPos + available) & kWindowMask;
  int got = 0;
  while (got < n) {
    int c = source->readByte();
    // A source that ends early also ends the stream, but the bytes already copied are still
    // counted and delivered.
    if (c < 0) {
      blockDone = true;
      endOfData = true;
      break;
    }
    window[writePos] = static_cast<uint8_t>(c);
    writePos = (writePos + 1) & kWindowMask;
    ++got;
  }
  available += got;
  storedLength -= n;
  if (storedLength == 0) blockDone = true;
}

// Copies 3 to 16 bytes with memmove's meaning, without a library call.
static void copyShortMatch(uint8_t *out, const uint8_t *in, int length) {
  // The two 8-byte pieces overlap for lengths below 16: 11 bytes are written as 0 to 7 and 3 to
  // 10. Both are loaded before the first store, so `in` and `out` may overlap.
  if (length >= 8) {
    uint64_t head, tail;
    std::memcpy(&head, in, 8);
    std::memcpy(&tail, in + length - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + length - 8, &tail, 8);
  } else if (length >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, in, 4);
    std::memcpy(&tail, in + length - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + length - 4, &tail, 4);
  } else {
    // Only length 3 gets here, as it is the shortest match.
    uint8_t b0 = in[0], b1 = in[1], b2 = in[2];
    out[0] = b0;
    out[1] = b1;
    out[2] = b2;
  }
}

// The hot loop: the bit buffer and window position live in locals, symbols are decoded
// until the block ends or the window has no room for another match.
void FlateStream::decodeCodedBlock() {
  Stream *const src = source;
  uint8_t *const win = window;
  uint32_t bits = bitBuffer;
  int held = bitCount;
  int avail = available;
  int writePos = (readPos + avail) & kWindowMask;
  const FlateCodeTable lit = literalTable;
  const FlateCodeTable dist = distanceTable;
  const uint32_t litMask = (1u << lit.rootBits) - 1;
  const uint32_t distMask = (1u << dist.rootBits) - 1;
  bool failed = false;

  // Tops the bit buffer up to n bits when the source allows.
  auto topUp = [&](int n) {
    while (held < n) {
      int c = src->readByte();
      if (c < 0) return;
      bits |= static_cast<uint32_t>(c) << held;
      held += 8;
    }
  };
  // Same lookup as decodeSymbol(), on the local copies. Too few bits are again caught by comparing
  // the code length with what is held.
  auto decode = [&](const FlateCodeTable &t, uint32_t mask) -> int {
    topUp(t.maxLength);
    uint32_t entry = t.entries[bits & mask];
    if (entry & kFlateLink)
      entry = t.entries[(entry >> 16) + ((bits >> t.rootBits) & ((1u << (entry & 15)) - 1))];
    int length = static_cast<int>(entry & 0xFF);
    if (length == 0 || length > held) return -1;
    bits >>= length;
    held -= length;
    return static_cast<int>(entry >> 16);
  };
  auto extraBits = [&](int n) -> int {
    topUp(n);
    if (held < n) return -1;
    int value = static_cast<int>(bits & ((1u << n) - 1));
    bits >>= n;
    held -= n;
    return value;
  };

  // With room for the longest match, a single step cannot overwrite bytes the reader has not taken
  // yet. Leaving for lack of room keeps blockDone false, and the next call resumes in mid-block
  // from the state stored below.
  while (avail <= kWindowSize - kMaxMatch) {
    int sym = decode(lit, litMask);
    if (sym < 256) {
      if (sym < 0) {
        failed = true;
        break;
      }
      win[writePos] = static_cast<uint8_t>(sym);
      writePos = (writePos + 1) & kWindowMask;
      ++avail;
      continue;
    }
    if (sym == 256) {
      blockDone = true;
      break;
    }
    // Symbols 257 to 287 become table indexes 0 to 30. Symbol 266 followed by an extra bit of 1
    // gives length 13 + 1 = 14.
    sym -= 257;
    int length = kLengthBase[sym];
    if (kLengthExtra[sym]) {
      int extra = extraBits(kLengthExtra[sym]);
      if (extra < 0) {
        failed = true;
        break;
      }
      length += extra;
    }
    int dsym = decode(dist, distMask);
    if (dsym < 0 || dsym >= 30) {
      failed = true;
      break;
    }
    int distance = kDistanceBase[dsym];
    if (kDistanceExtra[dsym]) {
      int extra = extraBits(kDistanceExtra[dsym]);
      if (extra < 0) {
        failed = true;
        break;
      }
      distance += extra;
    }
    // The mask wraps a negative result: writePos 10 and distance 30 give the position 20 bytes
    // before the window's end.
    int from = (writePos - distance) & kWindowMask;
    // Block copies are possible only if neither range crosses the end of the window.
    if (from + length <= kWindowSize && writePos + length <= kWindowSize) {
      uint8_t *out = win + writePos;
      const uint8_t *in = win + from;
      if (distance >= length && distance < kWindowSize) {
        // The source may lie ahead in the ring and overlap the output, so every copy reads
        // all of its bytes before it writes.
        if (length <= 16)
          copyShortMatch(out, in, length);
        else
          std::memmove(out, in, static_cast<size_t>(length));
      } else if (distance == 1) {
        // Distance 1 repeats the last byte written, which is a plain fill.
        std::memset(out, *in, static_cast<size_t>(length));
      } else {
        // When the distance is smaller than the length, the match reads bytes it has just written,
        // so the copy must go forward byte by byte: after "ab", distance 2 and length 5 give
        // "ababa". A memmove would copy stale bytes instead.
        for (int k = 0; k < length; ++k)
          out[k] = in[k];
      }
      writePos = (writePos + length) & kWindowMask;
    } else {
      // One of the ranges wraps, so both positions are masked after each byte.
      for (int k = 0; k < length; ++k) {
        win[writePos] = win[from];
        writePos = (writePos + 1) & kWindowMask;
        from = (from + 1) & kWindowMask;
      }
    }
    avail += length;
  }

  // Stored back after a failure too, so the bytes decoded before it still reach the reader before
  // endOfData stops the stream.
  bitBuffer = bits;
  bitCount = held;
  available = avail;
  if (failed) {
    reportError(position(), "Unexpected end of file in flate stream");
    blockDone = true;
    endOfData = true;
  }
}
