// Pixel buffer of the rasteriser, written as a raw Netpbm image or copied as RGB pixels.
#ifndef QUENDRA_SPLASH_SPLASHPIXMAP_H
#define QUENDRA_SPLASH_SPLASHPIXMAP_H

#include "splash/SplashTypes.h"

#include <vector>

// Row 0 is always the top row: pixel (x, y) lies at data() + y * rowSize() plus x times the
// bytes per pixel (kPixelMono1: byte x / 8, bit 7 - x mod 8). A bottom-up pixmap has a negative
// rowSize and data() pointing at the last row of its buffer.
class SplashPixmap {
public:
  // Largest pixmap made: more pixels, or a longer side, gives a 0 x 0 pixmap without a buffer.
  static constexpr long long kMaxPixels = 1LL << 26;
  static constexpr int kMaxSide = 32768;

  // Rows are rounded up to a multiple of rowPad bytes (less than 1 counts as 1). The contents
  // are not initialised, or are zeros when `zeroed` is set (pages never written cost no
  // memory).
  SplashPixmap(int width, int height, int rowPad, SplashPixelFormat format, bool topDown,
               bool zeroed = false);
  ~SplashPixmap();
  SplashPixmap(const SplashPixmap &) = delete;
  SplashPixmap &operator=(const SplashPixmap &) = delete;

  // Writes a raw Netpbm file ("P4", "P5" or "P6"). kSplashOpenFailed when the file cannot be
  // opened or any write or the close fails; a partial regular file is then removed.
  SplashResult saveNetpbm(const char *fileName) const;

  // Copies the pixels as 8-bit RGB, rows top-down without padding (width * 3 bytes each;
  // gray formats repeat the gray, alpha is left out). Empty for a pixmap without a buffer.
  std::vector<unsigned char> rgbPixels() const;

  // Copies the bytes of pixel (x, y) to out (room for 4 bytes); kPixelMono1 gives one byte,
  // 0 or 1. Outside the pixmap nothing is written.
  void pixelAt(int x, int y, unsigned char *out) const;

  int width() const { return widthValue; }
  int height() const { return heightValue; }
  int rowSize() const { return rowSizeValue; }
  SplashPixelFormat format() const { return formatValue; }
  unsigned char *data() const { return dataPtr; }

  // Address of pixel (x, y) in a byte-per-pixel format (x, y inside the pixmap).
  unsigned char *pixelAddress(int x, int y) const {
    return dataPtr + static_cast<long>(y) * rowSizeValue +
           static_cast<long>(x) * splashPixelBytes[formatValue];
  }

private:
  int widthValue;
  int heightValue;
  int rowSizeValue;
  SplashPixelFormat formatValue;
  unsigned char *dataPtr;
  unsigned char *buffer; // lowest address of the allocation
};

#endif
