// Size limits shared by the image decoders. Every size a file chooses is checked against
// these (in 64-bit arithmetic) before anything is allocated: the memory helpers end the
// program when an allocation fails, so no header value may reach them unchecked.
#ifndef QUENDRA_CODECS_DECODERLIMITS_H
#define QUENDRA_CODECS_DECODERLIMITS_H

#include <cstdint>

namespace DecoderLimits {

// Pixels of one bilevel bitmap (fax page, JBIG2 page, region, symbol or pattern):
// 2^30 pixels is 128 MiB at one bit per pixel, far beyond any scanned page at 1200 dpi.
constexpr int64_t kDefaultMaxBitmapPixels = int64_t(1) << 30;

// Bytes of sample buffers held for one image (JPEG components and coefficients, JPEG 2000
// tile components): 1 GiB.
constexpr int64_t kDefaultMaxSampleBytes = int64_t(1) << 30;

// Fax Columns: the decoder keeps changing-element positions in 16-bit values.
constexpr int kMaxFaxColumns = 32767;

// Scans of one progressive or multi-scan JPEG image: every scan may walk all blocks of the
// image with a few bytes of data, so their number bounds the work a small file can ask for.
// Encoders write about ten.
constexpr int kMaxJpegScans = 1000;

// Current limits; the fuzz targets lower them so that a hostile header cannot make a run
// slow or large.
int64_t maxBitmapPixels();
int64_t maxSampleBytes();
void setMaxBitmapPixels(int64_t pixels);
void setMaxSampleBytes(int64_t bytes);

// True when a w x h bilevel bitmap is allowed (both positive, product within the limit).
bool bitmapSizeOk(int64_t w, int64_t h);

} // namespace DecoderLimits

#endif
