/*
 * Allocates a pixel buffer, settles how its rows lie in memory and turns them into plain RGB or
 * Netpbm rows. The constructor fixes size, stride and direction once; the readers then find row y
 * at dataPtr + y * rowSizeValue, so top-down and bottom-up buffers share the same code. A refused
 * size leaves a 0 x 0 pixmap without a buffer, which the readers treat as empty and not as an
 * error. The buffer belongs to the pixmap and is released with it.
 */
#include "splash/SplashPixmap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <vector>

#include "pdf/Memory.h"

// Both tables are indexed by SplashPixelFormat and must follow its order. The 1 given for
// kPixelMono1 is the size of a colour value; its pixels are packed eight to a byte, so it cannot
// serve for addressing.
const int splashComponentCount[7] = {1, 1, 2, 3, 3, 4, 4};
const int splashPixelBytes[7] = {1, 1, 2, 3, 3, 4, 4};

// An unknown format falls back to kPixelMono8. The sizes start at 0 and are set after the limits
// have been passed, so each early return leaves a consistent empty pixmap.
SplashPixmap::SplashPixmap(int width, int height, int rowPad, SplashPixelFormat format,
                           bool topDown, bool zeroed)
    : widthValue(0), heightValue(0), rowSizeValue(0),
      formatValue(splashValidFormat(format) ? format : kPixelMono8), dataPtr(nullptr),
      buffer(nullptr) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
      static_cast<long long>(width) * height > kMaxPixels) {
    return;
  }
  long long rowBytes = formatValue == kPixelMono1
                           ? (static_cast<long long>(width) + 7) / 8
                           : static_cast<long long>(width) * splashPixelBytes[formatValue];
  const long long pad = rowPad < 1 ? 1 : rowPad;
  // Rounds up to a multiple of pad: 10 pixels of kPixelRgb8 take 30 bytes, and with a pad of 4
  // this gives 33, less 33 % 4 = 1, so 32.
  rowBytes += pad - 1;
  rowBytes -= rowBytes % pad;
  // The largest pixmap is 2^28 bytes before padding; an absurd pad is refused like a size.
  const long long total = rowBytes * height;
  // The row is tested on its own because a height of 0 makes the total 0 while the row size must
  // still fit an int.
  if (rowBytes > (1LL << 30) || total > (1LL << 29)) {
    return;
  }
  widthValue = width;
  heightValue = height;
  rowSizeValue = static_cast<int>(rowBytes);
  if (zeroed) {
    buffer =
        total > 0
            ? static_cast<unsigned char *>(memFailureInjected(static_cast<std::size_t>(total))
                                               ? nullptr
                                               : std::calloc(static_cast<std::size_t>(total), 1))
            : nullptr;
    // A failed allocation throws, unlike a refused size, which quietly gives an empty pixmap. A
    // total of 0 is no failure and keeps the null buffer.
    if (total > 0 && !buffer) {
      throw std::bad_alloc();
    }
  } else {
    buffer = static_cast<unsigned char *>(memAlloc(static_cast<int>(total)));
  }
  dataPtr = buffer;
  if (!topDown && buffer) {
    // With 3 rows of 8 bytes dataPtr is buffer + 16 and the row size -8, so row 2 is found at
    // buffer + 0.
    dataPtr = buffer + (static_cast<long long>(height) - 1) * rowBytes;
    rowSizeValue = -rowSizeValue;
  } else if (!topDown) {
    rowSizeValue = -rowSizeValue;
  }
}

SplashPixmap::~SplashPixmap() {
  memFree(buffer);
}

void SplashPixmap::pixelAt(int x, int y, unsigned char *out) const {
  if (y < 0 || y >= heightValue || x < 0 || x >= widthValue) {
    return;
  }
  const unsigned char *row = dataPtr + static_cast<long>(y) * rowSizeValue;
  if (formatValue == kPixelMono1) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
    out[0] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    return;
  }
  std::memcpy(out, row + static_cast<long>(x) * splashPixelBytes[formatValue],
              splashPixelBytes[formatValue]);
}

std::vector<unsigned char> SplashPixmap::rgbPixels() const {
  std::vector<unsigned char> rgb;
  if (!dataPtr || widthValue < 1 || heightValue < 1) {
    return rgb;
  }
  const size_t lineBytes = static_cast<size_t>(widthValue) * 3;
  rgb.resize(lineBytes * static_cast<size_t>(heightValue));
  for (int y = 0; y < heightValue; ++y) {
    const unsigned char *row = dataPtr + static_cast<long>(y) * rowSizeValue;
    unsigned char *out = rgb.data() + lineBytes * static_cast<size_t>(y);
    switch (formatValue) {
    case kPixelRgb8:
      std::memcpy(out, row, lineBytes);
      break;
    case kPixelMono1:
    case kPixelMono8:
    case kPixelAlphaMono8:
      for (int x = 0; x < widthValue; ++x) {
        // A set bit becomes white (255). In kPixelAlphaMono8 the alpha comes first, so the gray is
        // the second byte of the pair.
        const unsigned char gray = formatValue == kPixelMono1
                                       ? (((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0)
                                   : formatValue == kPixelMono8 ? row[x]
                                                                : row[2 * x + 1];
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = gray;
      }
      break;
    default: {
      // Offsets of red, green and blue in a pixel.
      const int bytes = splashPixelBytes[formatValue];
      // kPixelArgb8 starts with alpha, which puts the colours at 1, 2 and 3. kPixelBgr8 and
      // kPixelBgra8 both have blue at 0 and red at 2.
      const int r = formatValue == kPixelBgr8 || formatValue == kPixelBgra8 ? 2
                    : formatValue == kPixelArgb8                          ? 1
                                                                          : 0;
      const int g = formatValue == kPixelArgb8 ? 2 : 1;
      const int b = formatValue == kPixelArgb8 ? 3 : formatValue == kPixelBgr8 || formatValue == kPixelBgra8 ? 0 : 2;
      for (int x = 0; x < widthValue; ++x) {
        out[3 * x] = row[bytes * x + r];
        out[3 * x + 1] = row[bytes * x + g];
        out[3 * x + 2] = row[bytes * x + b];
      }
      break;
    }
    }
  }
  return rgb;
}

SplashResult SplashPixmap::saveNetpbm(const char *fileName) const {
  FILE *f = std::fopen(fileName, "wb");
  if (!f) {
    return kSplashOpenFailed;
  }
  bool ok = true;
  switch (formatValue) {
  case kPixelMono1:
    ok = std::fprintf(f, "P4\n%d %d\n", widthValue, heightValue) > 0;
    break;
  case kPixelMono8:
  case kPixelAlphaMono8:
    ok = std::fprintf(f, "P5\n%d %d\n255\n", widthValue, heightValue) > 0;
    break;
  default:
    ok = std::fprintf(f, "P6\n%d %d\n255\n", widthValue, heightValue) > 0;
    break;
  }
  const int outBytes = formatValue == kPixelMono1        ? (widthValue + 7) / 8
                       : formatValue == kPixelMono8      ? widthValue
                       : formatValue == kPixelAlphaMono8 ? widthValue
                                                         : widthValue * 3;
  std::vector<unsigned char> line(static_cast<size_t>(outBytes));
  // Rows stored top-down without padding go out as they lie, in one write.
  const bool whole =
      (formatValue == kPixelMono8 || formatValue == kPixelRgb8) && rowSizeValue == outBytes;
  // A bottom-up pixmap has a negative row size, so it fails the test for a single write and goes
  // through the row loop.
  if (ok && whole) {
    const size_t total = static_cast<size_t>(outBytes) * static_cast<size_t>(heightValue);
    ok = total == 0 || std::fwrite(dataPtr, 1, total, f) == total;
  }
  for (int y = 0; ok && !whole && y < heightValue; ++y) {
    const unsigned char *row = dataPtr + static_cast<long>(y) * rowSizeValue;
    unsigned char *out = line.data();
    switch (formatValue) {
    case kPixelMono1:
      for (int i = 0; i < outBytes; ++i) {
        // In a P4 file a 1 is black, while a set bit here is white, so the bits are inverted.
        out[i] = static_cast<unsigned char>(~row[i]);
      }
      break;
    case kPixelMono8:
    case kPixelRgb8:
      std::memcpy(out, row, static_cast<size_t>(outBytes));
      break;
    case kPixelAlphaMono8:
      for (int x = 0; x < widthValue; ++x) {
        out[x] = row[2 * x + 1];
      }
      break;
    case kPixelBgr8:
      for (int x = 0; x < widthValue; ++x) {
        out[3 * x] = row[3 * x + 2];
        out[3 * x + 1] = row[3 * x + 1];
        out[3 * x + 2] = row[3 * x];
      }
      break;
    case kPixelArgb8:
      for (int x = 0; x < widthValue; ++x) {
        out[3 * x] = row[4 * x + 1];
        out[3 * x + 1] = row[4 * x + 2];
        out[3 * x + 2] = row[4 * x + 3];
      }
      break;
    case kPixelBgra8:
      for (int x = 0; x < widthValue; ++x) {
        out[3 * x] = row[4 * x + 2];
        out[3 * x + 1] = row[4 * x + 1];
        out[3 * x + 2] = row[4 * x];
      }
      break;
    }
    ok = std::fwrite(out, 1, static_cast<size_t>(outBytes), f) == static_cast<size_t>(outBytes);
  }
  // Only a regular file is removed after a failure (never a device such as /dev/full).
  struct stat st;
  // Asked before the close, because the descriptor is gone afterwards. If fstat fails the file is
  // left in place.
  const bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  // Buffered bytes may reach the file just now, so a full disk can show up first in the result of
  // the close.
  if (std::fclose(f) != 0) {
    ok = false;
  }
  if (!ok) {
    if (regular) {
      std::remove(fileName);
    }
    return kSplashOpenFailed;
  }
  return kSplashOk;
}
