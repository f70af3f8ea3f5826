/*
 * Turns a compressed byte sequence into binary decisions and assembles these into bytes, signed
 * integers and symbol numbers. A setStream or setBuffer call only selects the input; start() must
 * follow, as it loads the registers from which each decision is taken. Decisions shrink the
 * interval a, and when renormalizing has used up the ct bits, byteIn() feeds c from the look-ahead
 * pair b and b1. The budget in remaining is shared by slowInputByte(), restart() and cleanup().
 */
#include "codecs/ArithDecoder.h"

#include "pdf/Memory.h"
#include "pdf/Stream.h"

#include <climits>
#include <cstring>

// Probability estimation table: Qe (shifted into the upper half, like the interval register),
// next state after an MPS, next state after an LPS, and whether an LPS switches the MPS.
const uint32_t ArithDecoder::kQe[47] = {
    0x56010000, 0x34010000, 0x18010000, 0x0AC10000, 0x05210000, 0x02210000, 0x56010000, 0x54010000,
    0x48010000, 0x38010000, 0x30010000, 0x24010000, 0x1C010000, 0x16010000, 0x56010000, 0x54010000,
    0x51010000, 0x48010000, 0x38010000, 0x34010000, 0x30010000, 0x28010000, 0x24010000, 0x22010000,
    0x1C010000, 0x18010000, 0x16010000, 0x14010000, 0x12010000, 0x11010000, 0x0AC10000, 0x09C10000,
    0x08A10000, 0x05210000, 0x04410000, 0x02A10000, 0x02210000, 0x01410000, 0x01110000, 0x00850000,
    0x00490000, 0x00250000, 0x00150000, 0x00090000, 0x00050000, 0x00010000, 0x56010000};

const uint8_t ArithDecoder::kNmps[47] = {
    1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12, 13, 29, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
    25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};

const uint8_t ArithDecoder::kNlps[47] = {
    1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18, 20, 21, 14, 14, 15, 16, 17, 18, 19, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};

// Set for states 0, 6 and 14. In 6 and 14 an LPS keeps the state, so the flipped MPS is the whole
// adaptation.
const uint8_t ArithDecoder::kSwitch[47] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// ArithContextTable

ArithContextTable::ArithContextTable(int countA) : count(countA > 0 ? countA : 1) {
  states = static_cast<uint8_t *>(memAllocArray(count, 1));
  clear();
}

ArithContextTable::~ArithContextTable() {
  memFree(states);
}

void ArithContextTable::clear() {
  std::memset(states, 0, static_cast<size_t>(count));
}

ArithContextTable *ArithContextTable::clone() const {
  ArithContextTable *copy = new ArithContextTable(count);
  std::memcpy(copy->states, states, static_cast<size_t>(count));
  return copy;
}

void ArithContextTable::assign(const ArithContextTable &other) {
  if (other.count == count) std::memcpy(states, other.states, static_cast<size_t>(count));
}

void ArithContextTable::setState(int context, int stateIndex, int mpsA) {
  // nextDecision() indexes the 47-entry tables with the stored state unchecked, so a state above
  // 46 must not get in.
  if (context < 0 || context >= count || stateIndex < 0 || stateIndex > 46) return;
  states[context] = static_cast<uint8_t>((stateIndex << 1) | (mpsA & 1));
}

// ArithDecoder

ArithDecoder::ArithDecoder() = default;

void ArithDecoder::setStream(Stream *sourceA) {
  source = sourceA;
  limited = false;
  remaining = 0;
  bufStart = pos = end = nullptr;
}

void ArithDecoder::setStream(Stream *sourceA, int byteCount) {
  source = sourceA;
  limited = true;
  remaining = byteCount;
  // With pos equal to end, nextInputByte() goes to slowInputByte() for each byte, which is where
  // the budget is counted.
  bufStart = pos = end = nullptr;
}

void ArithDecoder::setBuffer(const uint8_t *data, int length) {
  source = nullptr;
  limited = false;
  remaining = 0;
  // The bytes are not copied, so data must outlive the decoding.
  bufStart = pos = data;
  end = data + (length > 0 ? length : 0);
}

int ArithDecoder::slowInputByte() {
  // The count runs on below zero, and restart() reads from it how many look-ahead bytes were
  // fillers.
  if (limited && --remaining < 0) return 0xFF;
  if (!source) return 0xFF;
  return source->readByte() & 0xFF;
}

void ArithDecoder::start() {
  fillers = 0;
  b = static_cast<uint32_t>(nextInputByte());
  b1 = static_cast<uint32_t>(nextInputByte());
  // c holds the complement of the code bits, so that c < a selects the MPS part. Bytes 0x84 0xC7
  // give 0x7B0000, then 0x7B3800 after byteIn() and 0x3D9C0000 after the shift, with ct at 1.
  c = (b ^ 0xFF) << 16;
  byteIn();
  c <<= 7;
  ct -= 7;
  a = 0x80000000u;
}

void ArithDecoder::restart(int byteCount) {
  int spent = remaining;
  remaining = byteCount;
  limited = true;
  // Here only b1 is a filler, so the new segment's first byte replaces it. At zero or above, both
  // look-ahead bytes are real data and stay.
  if (spent == -1) {
    b1 = static_cast<uint32_t>(nextInputByte());
  } else if (spent < -1) {
    b = static_cast<uint32_t>(nextInputByte());
    b1 = static_cast<uint32_t>(nextInputByte());
  }
}

void ArithDecoder::byteIn() {
  if (b == 0xFF) {
    if (b1 > 0x8F) {
      // A marker: it stays unread and the decoder goes on with 1-bits.
      ++fillers;
      // c needs no change, since 1-bits are zeros in its complement.
      ct = 8;
    } else {
      b = b1;
      b1 = static_cast<uint32_t>(nextInputByte());
      // After 0xFF a byte brings only 7 new bits, hence the shift by 9. Its top bit is a carry:
      // for 0x80 the sum is -0x200, which borrows from the higher bits of c.
      c = c + 0xFE00 - (b << 9);
      ct = 7;
    }
  } else {
    b = b1;
    b1 = static_cast<uint32_t>(nextInputByte());
    c = c + 0xFF00 - (b << 8);
    ct = 8;
  }
}

int ArithDecoder::nextByte(int context, ArithContextTable *table) {
  int byte = 0;
  for (int i = 0; i < 8; ++i)
    byte = (byte << 1) | nextDecision(context, table);
  return byte;
}

int ArithDecoder::decodeIntegerBit(ArithContextTable *table) {
  int bit = nextDecision(prev, table);
  // The leading 1 marks how many bits came before. From 256 on, only the last eight bits are kept
  // under a fixed 0x100, so the context stays below 512: 0x155 and bit 1 give 0x1AB.
  if (prev < 256)
    prev = (prev << 1) | bit;
  else
    prev = (((prev << 1) | bit) & 0x1FF) | 0x100;
  return bit;
}

bool ArithDecoder::decodeInteger(int *value, ArithContextTable *table) {
  prev = 1;
  int sign = decodeIntegerBit(table);
  int bits;
  int64_t offset;
  // Each further 1 selects a wider range that begins where the last one ended: 0..3, 4..19, 20..83
  // and so on. Sign 0, prefix 10 and bits 0101 give 5 + 4 = 9.
  if (!decodeIntegerBit(table)) {
    bits = 2;
    offset = 0;
  } else if (!decodeIntegerBit(table)) {
    bits = 4;
    offset = 4;
  } else if (!decodeIntegerBit(table)) {
    bits = 6;
    offset = 20;
  } else if (!decodeIntegerBit(table)) {
    bits = 8;
    offset = 84;
  } else if (!decodeIntegerBit(table)) {
    bits = 12;
    offset = 340;
  } else {
    bits = 32;
    offset = 4436;
  }
  uint32_t v = 0;
  for (int i = 0; i < bits; ++i)
    v = (v << 1) | static_cast<uint32_t>(decodeIntegerBit(table));
  int64_t result = static_cast<int64_t>(v) + offset;
  if (sign) {
    // Minus zero is the out-of-band signal; *value is left untouched.
    if (result == 0) return false;
    result = -result;
  }
  // Only a damaged 32-bit value goes beyond int; it is kept at the int range.
  if (result > INT_MAX) result = INT_MAX;
  if (result < -INT_MAX) result = -INT_MAX;
  *value = static_cast<int>(result);
  return true;
}

unsigned int ArithDecoder::decodeSymbolId(int codeLength, ArithContextTable *table) {
  // The leading 1 gives every bit prefix its own context. With codeLength 3, bits 1, 0, 1 take id
  // through 3, 6 and 13, and 13 - 8 = 5.
  uint64_t id = 1;
  for (int i = 0; i < codeLength; ++i)
    id = (id << 1) | static_cast<uint64_t>(nextDecision(static_cast<int>(id), table));
  return static_cast<unsigned int>(id - (uint64_t(1) << codeLength));
}

void ArithDecoder::cleanup() {
  if (!limited) return;
  while (remaining > 0) {
    --remaining;
    if (source) source->readByte();
  }
}
