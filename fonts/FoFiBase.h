// Bytes of a font program with bounds-checked big-endian readers; base of the font-program
// readers (FoFiTrueType, FoFiType1, FoFiType1C).
#pragma once

#include <cstdint>

// Output callback of the font writers: (stream, bytes, length).
using FoFiOutputFunc = void (*)(void *stream, const char *data, int len);

class FoFiBase {
public:
  FoFiBase(const FoFiBase &) = delete;
  FoFiBase &operator=(const FoFiBase &) = delete;
  virtual ~FoFiBase();

  // Reads a whole file into a new buffer (free it with memFree). Null when the file cannot be
  // opened, is larger than the readers can address, or reads short.
  static unsigned char *readWholeFile(const char *path, int *length);

  // Each reader returns 0 and clears *ok when the bytes are not all inside the data; a
  // successful read leaves *ok as it was, so one flag collects the result of many reads.
  int getS8(int64_t pos, bool *ok) const;
  int getU8(int64_t pos, bool *ok) const;
  int getS16(int64_t pos, bool *ok) const;
  int getU16(int64_t pos, bool *ok) const;
  int getS32(int64_t pos, bool *ok) const;
  uint32_t getU32(int64_t pos, bool *ok) const;
  // Unsigned value of `size` bytes (1 to 4), most significant first.
  uint32_t getUVar(int64_t pos, int size, bool *ok) const;

  // True when pos and size are not negative and the region [pos, pos + size) is inside the data.
  bool checkRegion(int64_t pos, int64_t size) const;

  const unsigned char *fileData() const { return data; }
  int fileLength() const { return length; }

protected:
  // Takes over `fileData` (a memAlloc buffer) when `ownsData` is set; otherwise the caller
  // keeps it alive for the reader's lifetime.
  FoFiBase(const unsigned char *fileData, int fileLength, bool ownsData);

  unsigned char *ownedBuffer;
  const unsigned char *data;
  int length;
  bool ownsData;
};
