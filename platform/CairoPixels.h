// Pixels of a Cairo image surface as straight (not premultiplied) 8-bit bytes.
#ifndef QUENDRA_PLATFORM_CAIROPIXELS_H
#define QUENDRA_PLATFORM_CAIROPIXELS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// Converts rows of native-endian 0xAARRGGBB words (premultiplied by alpha when `hasAlpha`,
// else alpha ignored and taken as opaque) to packed RGB (channels 3) or RGBA (channels 4).
inline void straightPixels(const unsigned char *data, int stride, int width, int height,
                           bool hasAlpha, int channels, unsigned char *out) {
  for (int y = 0; y < height; ++y) {
    const unsigned char *row = data + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x, out += channels) {
      uint32_t v;
      std::memcpy(&v, row + x * 4, 4);
      const unsigned a = hasAlpha ? v >> 24 : 255;
      const unsigned c[3] = {(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF};
      for (int k = 0; k < 3; ++k) {
        out[k] = static_cast<unsigned char>(a == 0 ? 0 : (c[k] * 255 + a / 2) / a);
      }
      if (channels == 4) {
        out[3] = static_cast<unsigned char>(a);
      }
    }
  }
}

#endif
