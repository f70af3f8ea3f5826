// Tier-1 decoding of one JPEG 2000 code-block: the significance propagation, magnitude
// refinement and cleanup passes over its bit planes, with the 19 adaptive contexts of the
// MQ decoder. A block's contributions from successive layers continue one code word, so
// they are decoded as one: a layer's passes may need bytes that arrive with the next layer,
// and the decoder may read a little past a contribution before its passes end.
#ifndef QUENDRA_CODECS_JPXCODEBLOCK_H
#define QUENDRA_CODECS_JPXCODEBLOCK_H

#include "codecs/ArithDecoder.h"

#include <cstdint>
#include <vector>

// Subband orientations.
enum JPXOrientation { kJPXBandLL = 0, kJPXBandHL = 1, kJPXBandLH = 2, kJPXBandHH = 3 };

class JPXBlockDecoder {
public:
  JPXBlockDecoder();
  ~JPXBlockDecoder();
  JPXBlockDecoder(const JPXBlockDecoder &) = delete;
  JPXBlockDecoder &operator=(const JPXBlockDecoder &) = delete;

  // Decodes `passes` coding passes of a width x height block (each at least 1, area at most
  // 4096) of the given orientation from its code word. Decoding stops early once the
  // decoder has run far past the end of the data.
  void decode(int width, int height, int orientation, int passes, const uint8_t *data, int length);

  // Results, row-major: magnitude in bits 0-30 with the sign (1 negative) in bit 31, and the
  // number of bit planes decoded for the coefficient (0 while it is insignificant).
  const uint32_t *coefficients() const { return mags.data(); }
  const uint8_t *bitCounts() const { return bits.data(); }

private:
  void significancePass(int plane);
  void refinementPass();
  void cleanupPass(int plane);
  void becomeSignificant(uint32_t *flag, int index, int plane);

  int width = 0;
  int height = 0;
  int stride = 0;
  const uint8_t *zeroContexts = nullptr;
  std::vector<uint32_t> flags; // (width + 2) x (height + 2), one border cell around
  std::vector<uint32_t> mags;
  std::vector<uint8_t> bits;
  ArithDecoder decoder;
  ArithContextTable contexts;
};

#endif
