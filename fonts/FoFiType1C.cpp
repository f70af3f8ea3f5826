/*
 * Turns the bytes of a compact font into the indexes, dictionaries and per-glyph tables that its
 * accessors and the PostScript writers use. A factory function builds the object and runs
 * readTables once, which follows the header through four INDEX structures lying end to end and
 * then jumps to the offsets found in the top dictionary. Dictionaries are decoded through one
 * shared operand stack: numbers pile up until an operator arrives, which takes them from the
 * bottom. Failures collect in parsedOk or a caller's flag, which must be tested before the values
 * are used. The glyph count comes from the CharStrings INDEX, so the FD select, charset and
 * encoding can only follow it, and the encoding also needs the charset.
 */
#include "fonts/FoFiType1C.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "fonts/FoFiStandardData.h"
#include "fonts/FontEncodings.h"
#include "pdf/ByteString.h"
#include "pdf/Memory.h"

namespace {

// SyntheticBase, operator 12 20. A top dictionary that begins with it describes a synthetic font,
// for which no built-in encoding is loaded.
constexpr int kOpSyntheticBase = 0x0c14;
// Must equal the length of ops in the class, because readOperand bounds its writes by it. An
// operator takes a slot too, which leaves room for 48 operands before it.
constexpr int kOperandStackSize = 49;
// Bytes of private dictionaries read per byte of font data (see loadPrivateDict).
constexpr int64_t kPrivateDictBudgetFactor = 4;
// Characters of a real operand's text that are kept.
constexpr int kMaxRealChars = 64;

// File-controlled numbers are clamped into the int range before they become ints.
int clampToInt(double v) {
  // NaN fails both comparisons below and would reach the cast, whose result is undefined for it.
  if (std::isnan(v)) {
    return 0;
  }
  // The bounds are tested before the cast because converting an out-of-range double is undefined;
  // an overflowing real operand arrives here as HUGE_VAL.
  if (v >= static_cast<double>(INT_MAX)) {
    return INT_MAX;
  }
  if (v <= static_cast<double>(INT_MIN)) {
    return INT_MIN;
  }
  return static_cast<int>(v);
}

// Overload for positions and sums worked out in 64 bits: 3000000000 becomes 2147483647 and does
// not wrap to a negative offset.
int clampToInt(int64_t v) {
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// The copy comes from memAlloc because the encoding's entries are released with memFree; the
// caller owns it.
char *copyName(const char *text) {
  size_t n = std::strlen(text);
  auto *s = static_cast<char *>(memAlloc(static_cast<int>(n) + 1));
  std::memcpy(s, text, n + 1);
  return s;
}

} // namespace

// A font that fails to parse is deleted here, so the destructor also has to cope with a
// half-filled object; the null defaults of its pointers make that possible.
FoFiType1C *FoFiType1C::fromBuffer(const unsigned char *fileData, int fileLength) {
  auto *ff = new FoFiType1C(fileData, fileLength, false);
  if (!ff->readTables()) {
    delete ff;
    return nullptr;
  }
  return ff;
}

// The bytes are handed to the reader with the owns flag set, so neither exit after that point
// frees them here.
FoFiType1C *FoFiType1C::fromFile(const char *path) {
  int fileLength = 0;
  unsigned char *fileData = readWholeFile(path, &fileLength);
  if (!fileData) {
    return nullptr;
  }
  auto *ff = new FoFiType1C(fileData, fileLength, true);
  if (!ff->readTables()) {
    delete ff;
    return nullptr;
  }
  return ff;
}

FoFiType1C::FoFiType1C(const unsigned char *fileData, int fileLength, bool owns)
    : FoFiBase(fileData, fileLength, owns) {}

// The pointer encoding may refer to a shared predefined table, so only ownedEncoding is released.
// Its slots hold either null or a copyName result.
FoFiType1C::~FoFiType1C() {
  delete name;
  if (ownedEncoding) {
    for (int i = 0; i < 256; ++i) {
      memFree(ownedEncoding[i]);
    }
    memFree(ownedEncoding);
  }
}

const char *FoFiType1C::fontName() const {
  return name ? name->chars() : nullptr;
}

bool FoFiType1C::readTables() {
  parsedOk = true;
  // The constant part gives small fonts some slack. A font of 10000 bytes may have 44096 bytes of
  // private dictionaries read.
  privateDictBudget = kPrivateDictBudgetFactor * static_cast<int64_t>(length) + 4096;
  // A stray byte before the header is skipped.
  if (length > 0 && data[0] != 1) {
    // Moving the base keeps the font's own offsets right, since they count from the header.
    ++data;
    --length;
  }

  // Header byte 2 is the header's size and so the place of the Name INDEX. Each following INDEX
  // starts where the one before it ends, so the four must be read in this order.
  readIndex(getU8(2, &parsedOk), &nameIdx, &parsedOk);
  readIndex(nameIdx.endPos, &topDictIdx, &parsedOk);
  readIndex(topDictIdx.endPos, &stringIdx, &parsedOk);
  readIndex(stringIdx.endPos, &gsubrIdx, &parsedOk);
  if (!parsedOk) {
    return false;
  }
  // Subroutine numbers are stored minus a bias that depends on the count. With 1000 global
  // subroutines the bias is 107, so the operand -107 calls number 0.
  gsubrBias = gsubrIdx.count < 1240 ? 107 : gsubrIdx.count < 33900 ? 1131 : 32768;

  // Only the first font of a font set is read.
  CffIndexEntry entry;
  // An empty Name INDEX has no entry 0, so such a font is refused.
  readIndexEntry(nameIdx, 0, &entry, &parsedOk);
  if (!parsedOk) {
    return false;
  }
  name = new ByteString(reinterpret_cast<const char *>(data + entry.pos), entry.len);

  loadTopDict();

  // The test looks at the first operator of the top dictionary, so it means nothing before
  // loadTopDict has run.
  if (isCidKeyed()) {
    if (topDict.fdArrayOffset == 0) {
      // Without an FDArray the font gets one private dictionary holding only defaults.
      nFds = 1;
      privateDicts.resize(1);
    } else {
      CffIndex fdIdx;
      readIndex(topDict.fdArrayOffset, &fdIdx, &parsedOk);
      if (!parsedOk) {
        return false;
      }
      nFds = fdIdx.count;
      // At least one dictionary, so that every glyph has one to use.
      privateDicts.resize(nFds > 0 ? nFds : 1);
      for (int i = 0; i < nFds; ++i) {
        readIndexEntry(fdIdx, i, &entry, &parsedOk);
        if (!parsedOk) {
          return false;
        }
        loadFontDict(entry.pos, entry.len, &privateDicts[i]);
        if (!parsedOk) {
          return false;
        }
      }
    }
  } else {
    // nFds stays 0 for a font that is not CID-keyed, though privateDicts[0] exists and is used.
    privateDicts.resize(1);
    loadPrivateDict(topDict.privateOffset, topDict.privateSize, &privateDicts[0]);
  }
  if (!parsedOk) {
    return false;
  }

  // Zero is the default left when the dictionary names no CharStrings; a font without glyph
  // programs is refused.
  if (topDict.charStringsOffset <= 0) {
    return false;
  }
  readIndex(topDict.charStringsOffset, &charStringsIdx, &parsedOk);
  if (!parsedOk) {
    return false;
  }
  // This count sizes fdSelect and an owned charset and bounds the encoding loops, so the loaders
  // below depend on it.
  nGlyphs = charStringsIdx.count;

  if (isCidKeyed()) {
    loadFdSelect();
    if (!parsedOk) {
      return false;
    }
  }
  if (!loadCharset()) {
    return false;
  }
  // CID-keyed and synthetic fonts leave encoding null, which builtinEncoding passes on.
  if (!isCidKeyed() && topDict.firstOperator != kOpSyntheticBase) {
    loadEncoding();
    if (!parsedOk) {
      return false;
    }
  }
  return parsedOk;
}

// An INDEX is a two-byte count, a one-byte offset size, count + 1 offsets and then the data. The
// fields are filled even on failure, so *idx may be used only while *ok holds.
void FoFiType1C::readIndex(int64_t pos, CffIndex *idx, bool *ok) const {
  idx->pos = clampToInt(pos);
  idx->count = getU16(pos, ok);
  // An empty INDEX is the count alone, without an offset size. Its endPos is still set, because
  // the next INDEX is found through it.
  if (idx->count == 0) {
    idx->offSize = 0;
    idx->startPos = idx->endPos = clampToInt(pos + 2);
    return;
  }
  idx->offSize = getU8(pos + 2, ok);
  if (idx->offSize < 1 || idx->offSize > 4) {
    *ok = false;
  }
  // Offsets count from 1, so startPos is the byte before the data. At pos 4 with count 2 and
  // offSize 1 the offsets fill bytes 7 to 9 and startPos is 9, so offset 1 leads to byte 10.
  const int64_t start = pos + 3 + static_cast<int64_t>(idx->count + 1) * idx->offSize - 1;
  if (start < 0 || start >= length) {
    *ok = false;
  }
  const int64_t last =
      getUVar(pos + 3 + static_cast<int64_t>(idx->count) * idx->offSize, idx->offSize, ok);
  // The last offset points one past the data, so an end equal to length is still valid.
  const int64_t end = start + last;
  if (end < start || end > length) {
    *ok = false;
  }
  idx->startPos = clampToInt(start);
  idx->endPos = clampToInt(end);
}

// An entry runs from its own offset to the next one. Failure gives position and length 0 and
// clears *ok; success never sets *ok, so one flag can gather several calls.
void FoFiType1C::readIndexEntry(const CffIndex &idx, int i, CffIndexEntry *entry, bool *ok) const {
  entry->pos = 0;
  entry->len = 0;
  if (i < 0 || i >= idx.count) {
    *ok = false;
    return;
  }
  // A flag of its own, so that a failure already recorded in *ok does not reject a good entry.
  bool readOk = true;
  const int64_t offPos = idx.pos + 3 + static_cast<int64_t>(i) * idx.offSize;
  const int64_t start = idx.startPos + static_cast<int64_t>(getUVar(offPos, idx.offSize, &readOk));
  const int64_t end =
      idx.startPos + static_cast<int64_t>(getUVar(offPos + idx.offSize, idx.offSize, &readOk));
  // Callers copy len bytes from the entry without another check, so both ends must lie inside the
  // INDEX. Two equal offsets pass and give an entry of length 0.
  if (!readOk || start < idx.startPos || start > idx.endPos || end <= idx.startPos ||
      end > idx.endPos || start > end) {
    *ok = false;
    return;
  }
  entry->pos = static_cast<int>(start);
  entry->len = static_cast<int>(end - start);
}

// Operators go on the stack as well: the dictionary loops look at the top entry after each call
// and pop it when it is not a number.
int64_t FoFiType1C::readOperand(int64_t pos, bool charstring, bool *ok) {
  CffOperand op;
  pos = parseOperand(pos, charstring, ok, &op);
  if (nOps < kOperandStackSize) {
    ops[nOps++] = op;
  }
  return pos;
}

// The first byte decides the form, and charstring changes three of them: 29 and 30 are numbers in
// a dictionary but operators in a charstring, and 255 is a number only in a charstring. A position
// is returned even after a failed read, so callers test *ok first.
int64_t FoFiType1C::parseOperand(int64_t pos, bool charstring, bool *ok, CffOperand *out) const {
  CffOperand op;
  const int b0 = getU8(pos, ok);
  if (b0 == 28) {
    op.num = getS16(pos + 1, ok);
    pos += 3;
  } else if (b0 == 29 && !charstring) {
    op.num = getS32(pos + 1, ok);
    pos += 5;
  } else if (b0 == 30 && !charstring) {
    // One byte more than the kept text, for the terminator that strstr needs.
    char buf[kMaxRealChars + 1];
    int n = 0;
    auto put = [&buf, &n](char c) {
      if (n < kMaxRealChars) {
        buf[n++] = c;
      }
    };
    ++pos;
    bool done = false;
    while (!done) {
      bool byteOk = true;
      // Leaving the loop on a failed read is what stops a real that has no end nibble.
      const int b = getU8(pos++, &byteOk);
      if (!byteOk) {
        *ok = false;
        break;
      }
      // The high nibble comes first. Bytes 3a 14 ff spell 3.14: the first f ends the number and
      // the break skips the one after it.
      for (int nibble : {b >> 4, b & 0x0f}) {
        if (nibble <= 9) {
          put(static_cast<char>('0' + nibble));
        } else if (nibble == 0x0a) {
          put('.');
        } else if (nibble == 0x0b) {
          put('e');
        } else if (nibble == 0x0c) {
          put('e');
          put('-');
        } else if (nibble == 0x0d) {
          // A reserved nibble becomes a space, at which from_chars stops, so the digits before it
          // still count.
          put(' ');
        } else if (nibble == 0x0e) {
          put('-');
        } else {
          done = true;
          break;
        }
      }
    }
    buf[n] = '\0';
    double v = 0;
    // Locale-independent conversion; text that is not a number reads as 0.
    auto res = std::from_chars(buf, buf + n, v, std::chars_format::general);
    // This error covers both too large and too small and leaves v unchanged, so the text decides:
    // 1e-999 gives 0 and -1e999 gives -HUGE_VAL.
    if (res.ec == std::errc::result_out_of_range) {
      const bool negativeExponent = std::strstr(buf, "e-") != nullptr;
      v = negativeExponent ? 0.0 : (buf[0] == '-' ? -HUGE_VAL : HUGE_VAL);
    } else if (res.ec != std::errc()) {
      v = 0;
    }
    op.num = v;
    op.isReal = true;
  } else if (b0 >= 32 && b0 <= 246) {
    // One byte covers -107 to 107; byte 139 is 0.
    op.num = b0 - 139;
    ++pos;
  } else if (b0 >= 247 && b0 <= 250) {
    // Two bytes continue from there: 247 0 is 108 and 250 255 is 3 * 256 + 255 + 108 = 1131.
    op.num = (b0 - 247) * 256 + getU8(pos + 1, ok) + 108;
    pos += 2;
  } else if (b0 >= 251 && b0 <= 254) {
    // The mirror range: 251 0 is -108 and 254 255 is -1131.
    op.num = -(b0 - 251) * 256 - getU8(pos + 1, ok) - 108;
    pos += 2;
  } else if (b0 == 255 && charstring) {
    // A 16.16 fixed-point number: 0x00018000 is 98304 / 65536 = 1.5. The real flag keeps the
    // fraction alive when the charstring is translated.
    op.num = getS32(pos + 1, ok) / 65536.0;
    op.isReal = true;
    pos += 5;
  } else if (b0 == 12) {
    op.isNum = false;
    // The second byte joins the escape, so 12 7 becomes 0x0c07 and cannot be mixed up with the
    // one-byte operator 7.
    op.op = 0x0c00 + getU8(pos + 1, ok);
    pos += 2;
  } else {
    // Reserved bytes also count as one-byte operators, so the reading loops step over them.
    op.isNum = false;
    op.op = b0;
    ++pos;
  }
  *out = op;
  return pos;
}

// Reading a missing operand as 0 lets the operator handlers index without checking how many
// numbers came.
double FoFiType1C::operandValue(int i) const {
  return i < nOps && ops[i].isNum ? ops[i].num : 0.0;
}

int FoFiType1C::operandInt(int i) const {
  return clampToInt(operandValue(i));
}

// Each operand is the distance from the value before it: -15 15 650 10 becomes -15 0 650 660. The
// sum has 64 bits so that adding large ints cannot overflow before the clamp, and maxLen must be
// the array's size.
int FoFiType1C::readDeltaInts(int *arr, int maxLen) const {
  const int n = nOps < maxLen ? nOps : maxLen;
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) {
    sum += operandInt(i);
    arr[i] = clampToInt(sum);
  }
  return n;
}

// The same running sum for stem widths, which may have fractions: 50 4.5 gives 50 and 54.5.
int FoFiType1C::readDeltaReals(double *arr, int maxLen) const {
  const int n = nOps < maxLen ? nOps : maxLen;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    sum += operandValue(i);
    arr[i] = sum;
  }
  return n;
}

// Operators that do not occur keep the defaults of CffTopDict, and a repeated one overwrites the
// earlier value.
void FoFiType1C::loadTopDict() {
  topDict = CffTopDict();
  CffIndexEntry entry;
  readIndexEntry(topDictIdx, 0, &entry, &parsedOk);
  if (!parsedOk) {
    return;
  }
  CffTopDict &d = topDict;
  int64_t pos = entry.pos;
  const int64_t end = pos + entry.len;
  nOps = 0;
  while (pos < end) {
    pos = readOperand(pos, false, &parsedOk);
    if (!parsedOk) {
      break;
    }
    if (ops[nOps - 1].isNum) {
      continue;
    }
    // Popping the operator leaves just its operands, in slots 0 to nOps - 1.
    const int op = ops[--nOps].op;
    // Kept because the kind of font shows in the operator that comes first: isCidKeyed and the
    // synthetic font test read it.
    if (d.firstOperator < 0) {
      d.firstOperator = op;
    }
    switch (op) {
    case 0:
      d.versionSid = operandInt(0);
      break;
    case 1:
      d.noticeSid = operandInt(0);
      break;
    case 0x0c00:
      d.copyrightSid = operandInt(0);
      break;
    case 2:
      d.fullNameSid = operandInt(0);
      break;
    case 3:
      d.familyNameSid = operandInt(0);
      break;
    case 4:
      d.weightSid = operandInt(0);
      break;
    case 0x0c01:
      d.isFixedPitch = operandInt(0);
      break;
    case 0x0c02:
      d.italicAngle = operandValue(0);
      break;
    case 0x0c03:
      d.underlinePosition = operandValue(0);
      break;
    case 0x0c04:
      d.underlineThickness = operandValue(0);
      break;
    case 0x0c05:
      d.paintType = operandInt(0);
      break;
    case 0x0c06:
      d.charstringType = operandInt(0);
      break;
    case 0x0c07:
      for (int i = 0; i < 6; ++i) {
        d.fontMatrix[i] = operandValue(i);
      }
      // Lets the writers tell a matrix the font states from the default one, which decides where
      // they apply scaling.
      d.hasFontMatrix = true;
      break;
    case 13:
      d.uniqueId = operandInt(0);
      break;
    case 5:
      for (int i = 0; i < 4; ++i) {
        d.fontBBox[i] = operandValue(i);
      }
      break;
    case 0x0c08:
      d.strokeWidth = operandValue(0);
      break;
    case 15:
      d.charsetOffset = operandInt(0);
      break;
    case 16:
      d.encodingOffset = operandInt(0);
      break;
    case 17:
      d.charStringsOffset = operandInt(0);
      break;
    case 18:
      // The Private operator gives the size first and the offset second.
      d.privateSize = operandInt(0);
      d.privateOffset = operandInt(1);
      break;
    case 0x0c1e:
      d.registrySid = operandInt(0);
      d.orderingSid = operandInt(1);
      d.supplement = operandInt(2);
      break;
    case 0x0c24:
      d.fdArrayOffset = operandInt(0);
      break;
    case 0x0c25:
      d.fdSelectOffset = operandInt(0);
      break;
    default:
      break;
    }
    // Clearing after unknown operators too keeps their operands away from the next operator.
    nOps = 0;
  }
}

void FoFiType1C::loadFontDict(int64_t pos, int64_t len, CffPrivateDict *pDict) {
  double fontMatrix[6] = {0, 0, 0, 0, 0, 0};
  bool hasFontMatrix = false;
  int privSize = 0;
  int privOffset = 0;
  const int64_t end = pos + len;
  nOps = 0;
  while (pos < end) {
    pos = readOperand(pos, false, &parsedOk);
    if (!parsedOk) {
      return;
    }
    if (ops[nOps - 1].isNum) {
      continue;
    }
    const int op = ops[--nOps].op;
    if (op == 18) {
      // A missing operand would read as 0 and pass for an absent private dictionary, so it is an
      // error here.
      if (nOps < 2) {
        parsedOk = false;
        return;
      }
      privSize = operandInt(0);
      privOffset = operandInt(1);
      break;
    }
    if (op == 0x0c07) {
      for (int i = 0; i < 6; ++i) {
        fontMatrix[i] = operandValue(i);
      }
      hasFontMatrix = true;
    }
    nOps = 0;
  }
  // loadPrivateDict begins by resetting *pDict, so the matrix is gathered in a local and stored
  // only after this call.
  loadPrivateDict(privOffset, privSize, pDict);
  if (hasFontMatrix) {
    std::memcpy(pDict->fontMatrix, fontMatrix, sizeof(fontMatrix));
    pDict->hasFontMatrix = true;
  }
}

void FoFiType1C::loadPrivateDict(int64_t offset, int64_t size, CffPrivateDict *pDict) {
  *pDict = CffPrivateDict();
  // Without a private dictionary the defaults just assigned stand.
  if (offset == 0 || size == 0) {
    return;
  }
  // Font dictionaries may share one private dictionary, or point into one at different
  // places; the bytes read for all of them together are bounded so that such a font cannot
  // take time out of proportion to its size.
  privateDictBudget -= size < 0 ? 0 : size;
  if (privateDictBudget < 0) {
    parsedOk = false;
    return;
  }
  CffPrivateDict &d = *pDict;
  int64_t pos = offset;
  // A negative size puts end before pos, so the loop does not run and the defaults stay.
  const int64_t end = offset + size;
  nOps = 0;
  while (pos < end) {
    pos = readOperand(pos, false, &parsedOk);
    if (!parsedOk) {
      break;
    }
    if (ops[nOps - 1].isNum) {
      continue;
    }
    const int op = ops[--nOps].op;
    switch (op) {
    case 6:
      // The limits 14 and 10 in these four cases are the lengths of the arrays in CffPrivateDict.
      d.blueValuesCount = readDeltaInts(d.blueValues, 14);
      break;
    case 7:
      d.otherBluesCount = readDeltaInts(d.otherBlues, 10);
      break;
    case 8:
      d.familyBluesCount = readDeltaInts(d.familyBlues, 14);
      break;
    case 9:
      d.familyOtherBluesCount = readDeltaInts(d.familyOtherBlues, 10);
      break;
    case 0x0c09:
      d.blueScale = operandValue(0);
      break;
    case 0x0c0a:
      d.blueShift = operandInt(0);
      break;
    case 0x0c0b:
      d.blueFuzz = operandInt(0);
      break;
    case 10:
      d.stdHW = operandValue(0);
      d.hasStdHW = true;
      break;
    case 11:
      d.stdVW = operandValue(0);
      d.hasStdVW = true;
      break;
    case 0x0c0c:
      d.stemSnapHCount = readDeltaReals(d.stemSnapH, 12);
      break;
    case 0x0c0d:
      d.stemSnapVCount = readDeltaReals(d.stemSnapV, 12);
      break;
    case 0x0c0e:
      d.forceBold = operandValue(0) != 0;
      d.hasForceBold = true;
      break;
    case 0x0c0f:
      d.forceBoldThreshold = operandValue(0);
      break;
    case 0x0c11:
      d.languageGroup = operandInt(0);
      break;
    case 0x0c12:
      d.expansionFactor = operandValue(0);
      break;
    case 0x0c13:
      d.initialRandomSeed = operandInt(0);
      break;
    case 19:
      // The operand counts from the start of the private dictionary: 120 in a dictionary at 2000
      // gives 2120. Zero in subrsOffset is left to mean no local subroutines.
      d.subrsOffset = clampToInt(offset + operandInt(0));
      break;
    case 20:
      d.defaultWidthX = operandValue(0);
      // The flag is needed when the width is written as a Type 1 number, which has another form
      // for reals.
      d.defaultWidthXIsReal = nOps > 0 && ops[0].isReal;
      break;
    case 21:
      d.nominalWidthX = operandValue(0);
      d.nominalWidthXIsReal = nOps > 0 && ops[0].isReal;
      break;
    default:
      break;
    }
    nOps = 0;
  }
}

void FoFiType1C::loadFdSelect() {
  // Zeros are the answer when there is no FD select or its format is unknown: each glyph then uses
  // dictionary 0.
  fdSelect.assign(static_cast<size_t>(nGlyphs), 0);
  if (topDict.fdSelectOffset == 0) {
    return;
  }
  int64_t pos = topDict.fdSelectOffset;
  const int format = getU8(pos++, &parsedOk);
  if (!parsedOk) {
    return;
  }
  if (format == 0) {
    if (!checkRegion(pos, nGlyphs)) {
      parsedOk = false;
      return;
    }
    // memcpy must not be given the null pointer that an empty vector may return.
    if (nGlyphs > 0) {
      std::memcpy(fdSelect.data(), data + pos, static_cast<size_t>(nGlyphs));
    }
  } else if (format == 3) {
    // Format 3 stores ranges by first glyph, and the next range's first glyph ends the current
    // one. Starting at 0 with FD 1, then 10 with FD 0, then 25 gives glyphs 0 to 9 FD 1 and glyphs
    // 10 to 24 FD 0.
    const int nRanges = getU16(pos, &parsedOk);
    int gid0 = getU16(pos + 2, &parsedOk);
    pos += 4;
    for (int i = 0; i < nRanges && parsedOk; ++i) {
      const int fd = getU8(pos, &parsedOk);
      const int gid1 = getU16(pos + 1, &parsedOk);
      pos += 3;
      if (!parsedOk) {
        return;
      }
      // Range ends may not go backwards or past nGlyphs; the second test is what keeps the loop
      // below inside fdSelect.
      if (gid1 < gid0 || gid1 > nGlyphs) {
        parsedOk = false;
        return;
      }
      for (int j = gid0; j < gid1; ++j) {
        fdSelect[j] = static_cast<uint8_t>(fd);
      }
      gid0 = gid1;
    }
  }
  // An FD index without a font dictionary falls back to the first one.
  for (uint8_t &fd : fdSelect) {
    if (fd >= nFds) {
      fd = 0;
    }
  }
}

// Offsets 0 to 2 name predefined charsets; any other value is a position in the font.
bool FoFiType1C::loadCharset() {
  switch (topDict.charsetOffset) {
  case 0:
    charset = cffIsoAdobeCharset;
    charsetLength = kCffIsoAdobeCharsetSize;
    break;
  case 1:
    charset = cffExpertCharset;
    charsetLength = kCffExpertCharsetSize;
    break;
  case 2:
    charset = cffExpertSubsetCharset;
    charsetLength = kCffExpertSubsetCharsetSize;
    break;
  default: {
    // Glyph 0 is not stored in the font's charset, so its slot keeps 0 and the loops below start
    // at glyph 1.
    ownedCharset.assign(static_cast<size_t>(nGlyphs), 0);
    bool ok = true;
    int64_t pos = topDict.charsetOffset;
    const int format = getU8(pos++, &ok);
    if (format == 0) {
      for (int i = 1; i < nGlyphs && ok; ++i) {
        ownedCharset[i] = static_cast<uint16_t>(getU16(pos, &ok));
        pos += 2;
      }
    } else if (format == 1 || format == 2) {
      // A range is a first value and the number of values after it: 34 with nLeft 2 gives 34, 35
      // and 36 to the next three glyphs. Format 2 differs only in having a two-byte nLeft.
      int i = 1;
      while (i < nGlyphs && ok) {
        const int first = getU16(pos, &ok);
        pos += 2;
        int nLeft;
        if (format == 1) {
          nLeft = getU8(pos++, &ok);
        } else {
          nLeft = getU16(pos, &ok);
          pos += 2;
        }
        if (!ok) {
          break;
        }
        // A range running past the last glyph is cut there.
        for (int j = 0; j <= nLeft && i < nGlyphs; ++j) {
          ownedCharset[i++] = static_cast<uint16_t>(first + j);
        }
      }
    }
    if (!ok) {
      ownedCharset.clear();
      charset = nullptr;
      charsetLength = 0;
      return false;
    }
    charset = ownedCharset.data();
    charsetLength = nGlyphs;
    return true;
  }
  }
  // A predefined charset covers only its own length; later glyphs have no SID.
  if (charsetLength > nGlyphs) {
    charsetLength = nGlyphs;
  }
  return true;
}

bool FoFiType1C::charsetEntry(int glyph, int *value) const {
  if (!charset || glyph < 0 || glyph >= charsetLength) {
    *value = 0;
    return false;
  }
  *value = charset[glyph];
  return true;
}

int FoFiType1C::fdForGlyph(int glyph) const {
  // fdSelect is empty unless the font is CID-keyed, so other fonts get 0 for each glyph.
  if (glyph < 0 || static_cast<size_t>(glyph) >= fdSelect.size()) {
    return 0;
  }
  return fdSelect[glyph];
}

// Codes are joined to names through the glyph's charset value and stringForSid, so the charset
// must be loaded before.
void FoFiType1C::loadEncoding() {
  if (topDict.encodingOffset == 0) {
    encoding = standardEncoding;
    return;
  }
  if (topDict.encodingOffset == 1) {
    encoding = expertEncoding;
    return;
  }
  ownedEncoding = static_cast<char **>(memAllocArray(256, sizeof(char *)));
  // The slots are cleared before anything is read, because assign and the destructor pass their
  // contents to memFree.
  for (int i = 0; i < 256; ++i) {
    ownedEncoding[i] = nullptr;
  }
  encoding = ownedEncoding;

  char buf[256];
  // Names the glyph at a code; a later assignment of the same code wins.
  auto assign = [this](int code, const char *text) {
    // Releases the name of an earlier assignment, which would leak when a code occurs twice.
    memFree(ownedEncoding[code]);
    ownedEncoding[code] = copyName(text);
  };
  auto assignGlyph = [this, &buf, &assign](int code, int glyph) {
    int sid;
    // A glyph without a charset value is passed over, while an unreadable name below clears
    // parsedOk and so refuses the font.
    if (!charsetEntry(glyph, &sid)) {
      return;
    }
    const char *text = stringForSid(sid, buf, &parsedOk);
    if (parsedOk) {
      assign(code, text);
    }
  };

  int64_t pos = topDict.encodingOffset;
  const int format = getU8(pos++, &parsedOk);
  if (!parsedOk) {
    return;
  }
  // The low seven bits are the format and the top bit announces a supplement: 0x81 is format 1
  // with one.
  if ((format & 0x7f) == 0) {
    const int nCodes = getU8(pos++, &parsedOk);
    // Codes past the last glyph are not assigned; the supplement follows all of them.
    for (int glyph = 1; glyph <= nCodes && glyph < nGlyphs && parsedOk; ++glyph) {
      // Glyph 0 is not encoded, so the first code byte belongs to glyph 1.
      const int code = getU8(pos + glyph - 1, &parsedOk);
      if (parsedOk) {
        assignGlyph(code, glyph);
      }
    }
    pos += nCodes;
  } else if ((format & 0x7f) == 1) {
    // A range gives consecutive codes to consecutive glyphs: first code 65 with nLeft 2 covers 65,
    // 66 and 67.
    const int nRanges = getU8(pos++, &parsedOk);
    int glyph = 1;
    for (int i = 0; i < nRanges && parsedOk; ++i) {
      int code = getU8(pos++, &parsedOk);
      const int nLeft = getU8(pos++, &parsedOk);
      for (int j = 0; j <= nLeft && glyph < nGlyphs && parsedOk; ++j, ++code, ++glyph) {
        // A code past 255 has no slot, but its glyph is still used up, which keeps later ranges in
        // step.
        if (code <= 255) {
          assignGlyph(code, glyph);
        }
      }
    }
  }
  if (!parsedOk) {
    return;
  }
  if (format & 0x80) {
    // The supplement gives extra codes by SID, not by glyph. It runs last, so it replaces names
    // set above.
    const int nSups = getU8(pos++, &parsedOk);
    for (int i = 0; i < nSups && parsedOk; ++i) {
      const int code = getU8(pos++, &parsedOk);
      const int sid = getU16(pos, &parsedOk);
      pos += 2;
      if (!parsedOk) {
        return;
      }
      const char *text = stringForSid(sid, buf, &parsedOk);
      if (parsedOk) {
        assign(code, text);
      }
    }
  }
}

// SIDs count through the standard strings first and then the font's String INDEX. Text is cut at
// 255 bytes so that it fits buf with its terminator.
const char *FoFiType1C::stringForSid(int sid, char *buf, bool *ok) const {
  buf[0] = '\0';
  if (sid < 0) {
    *ok = false;
    return buf;
  }
  if (sid < kCffStandardStringCount) {
    std::strncpy(buf, cffStandardStrings[sid], 255);
    buf[255] = '\0';
    return buf;
  }
  bool entryOk = true;
  CffIndexEntry entry;
  readIndexEntry(stringIdx, sid - kCffStandardStringCount, &entry, &entryOk);
  if (!entryOk) {
    *ok = false;
    return buf;
  }
  const int n = entry.len < 255 ? entry.len : 255;
  std::memcpy(buf, data + entry.pos, static_cast<size_t>(n));
  buf[n] = '\0';
  return buf;
}

// One pass finds the highest CID and a second fills the map. CIDs without a glyph stay 0, and the
// later of two glyphs with the same CID wins.
uint16_t *FoFiType1C::cidToGlyphMap(int *count) const {
  *count = 0;
  if (!isCidKeyed()) {
    return nullptr;
  }
  int n = 0;
  for (int i = 0; i < nGlyphs; ++i) {
    int cid;
    if (charsetEntry(i, &cid) && cid > n) {
      n = cid;
    }
  }
  // CIDs start at 0, so the length is the highest plus one: CIDs 0, 5 and 9 need 10 entries.
  ++n;
  auto *map = static_cast<uint16_t *>(memAllocArray(n, sizeof(uint16_t)));
  std::memset(map, 0, static_cast<size_t>(n) * sizeof(uint16_t));
  for (int i = 0; i < nGlyphs; ++i) {
    int cid;
    if (charsetEntry(i, &cid)) {
      map[cid] = static_cast<uint16_t>(i);
    }
  }
  *count = n;
  return map;
}
