#include "codecs/DecoderLimits.h"

namespace DecoderLimits {

namespace {
int64_t bitmapPixelLimit = kDefaultMaxBitmapPixels;
int64_t sampleByteLimit = kDefaultMaxSampleBytes;
} // namespace

int64_t maxBitmapPixels() {
  return bitmapPixelLimit;
}

int64_t maxSampleBytes() {
  return sampleByteLimit;
}

void setMaxBitmapPixels(int64_t pixels) {
  bitmapPixelLimit = pixels > 0 ? pixels : 1;
}

void setMaxSampleBytes(int64_t bytes) {
  sampleByteLimit = bytes > 0 ? bytes : 1;
}

bool bitmapSizeOk(int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) {
    return false;
  }
  // w * h without overflow: both are at most 2^31 here in practice, but check anyway.
  if (w > bitmapPixelLimit || h > bitmapPixelLimit) {
    return false;
  }
  return w <= bitmapPixelLimit / h;
}

} // namespace DecoderLimits
