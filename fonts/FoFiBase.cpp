/*
 * Loads a font program into memory and reads big-endian numbers from it at given positions. The
 * unsigned readers test the position with checkRegion before they touch a byte, and the signed
 * ones call them and convert the result, so the bounds rule lives in one place. Positions are
 * 64-bit, which lets callers add offsets taken from the font without wrapping before the test.
 */
#include "fonts/FoFiBase.h"

#include <climits>
#include <cstdio>

#include "pdf/Memory.h"

FoFiBase::FoFiBase(const unsigned char *fileData, int fileLength, bool owns)
    : ownedBuffer(owns ? const_cast<unsigned char *>(fileData) : nullptr), data(fileData),
      length(fileLength < 0 ? 0 : fileLength), ownsData(owns) {}

FoFiBase::~FoFiBase() {
  if (ownsData) {
    memFree(ownedBuffer);
  }
}

unsigned char *FoFiBase::readWholeFile(const char *path, int *lengthOut) {
  *lengthOut = 0;
  FILE *f = std::fopen(path, "rb");
  if (!f) {
    return nullptr;
  }
  long size = -1;
  // If the seek fails, size keeps its -1 and the test below turns that into a null result.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    size = std::ftell(f);
  }
  // Offsets inside a font program are ints, so larger files cannot be read safely.
  if (size < 0 || size >= INT_MAX || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  // One spare byte so that an empty file still gives a buffer.
  auto *buf = static_cast<unsigned char *>(memAlloc(static_cast<int>(size) + 1));
  if (std::fread(buf, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
    memFree(buf);
    std::fclose(f);
    return nullptr;
  }
  std::fclose(f);
  *lengthOut = static_cast<int>(size);
  return buf;
}

bool FoFiBase::checkRegion(int64_t pos, int64_t size) const {
  // Comparing size with what is left after pos avoids the sum pos + size, which could overflow.
  // With length 100 and pos 96, size 4 passes and 5 fails; size 0 passes even at pos 100.
  return pos >= 0 && size >= 0 && pos <= length && size <= length - pos;
}

int FoFiBase::getS8(int64_t pos, bool *ok) const {
  int x = getU8(pos, ok);
  // 0xFF becomes -1 and 0x7F stays 127. A failed read gives 0, which passes through unchanged.
  return x >= 0x80 ? x - 0x100 : x;
}

int FoFiBase::getU8(int64_t pos, bool *ok) const {
  if (!checkRegion(pos, 1)) {
    *ok = false;
    return 0;
  }
  return data[pos];
}

int FoFiBase::getS16(int64_t pos, bool *ok) const {
  int x = getU16(pos, ok);
  return x >= 0x8000 ? x - 0x10000 : x;
}

int FoFiBase::getU16(int64_t pos, bool *ok) const {
  if (!checkRegion(pos, 2)) {
    *ok = false;
    return 0;
  }
  return (data[pos] << 8) | data[pos + 1];
}

int FoFiBase::getS32(int64_t pos, bool *ok) const {
  uint32_t x = getU32(pos, ok);
  // Two's complement without relying on implementation-defined narrowing.
  return x >= 0x80000000u ? static_cast<int>(static_cast<int64_t>(x) - 0x100000000LL)
                          : static_cast<int>(x);
}

uint32_t FoFiBase::getU32(int64_t pos, bool *ok) const {
  if (!checkRegion(pos, 4)) {
    *ok = false;
    return 0;
  }
  return (static_cast<uint32_t>(data[pos]) << 24) | (static_cast<uint32_t>(data[pos + 1]) << 16) |
         (static_cast<uint32_t>(data[pos + 2]) << 8) | data[pos + 3];
}

uint32_t FoFiBase::getUVar(int64_t pos, int size, bool *ok) const {
  if (size < 1 || size > 4 || !checkRegion(pos, size)) {
    *ok = false;
    return 0;
  }
  uint32_t x = 0;
  for (int i = 0; i < size; ++i) {
    x = (x << 8) | data[pos + i];
  }
  return x;
}
