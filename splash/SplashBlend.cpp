/*
 * Blends one source pixel over one backdrop pixel, with the function picked from a table indexed
 * by blend mode. The separable modes run a small integer formula over the components through one
 * template. The other four turn both pixels into integer HSV, mix hue, saturation and value from
 * the two, and convert back. No state is kept between calls, and an invalid format writes nothing.
 */
#include "splash/SplashBlend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Zero for an invalid format keeps the count table from being indexed out of range and turns the
// callers' loop or copy into a no-op.
int componentsOf(int format) {
  return splashValidFormat(format) ? splashComponentCount[format] : 0;
}

// Applies a byte formula to every component of the format.
template <typename F>
void separable(const unsigned char *src, const unsigned char *dest, unsigned char *result,
               int format, F formula) {
  const int n = componentsOf(format);
  for (int i = 0; i < n; ++i) {
    // The formulas take int, so products and sums cannot wrap before the cast; each must itself
    // end within 0 to 255.
    result[i] = static_cast<unsigned char>(formula(src[i], dest[i]));
  }
}

// Red, green and blue positions of a format's bytes; false for the formats the non-separable
// modes leave at the backdrop.
bool rgbOffsets(int format, int *r, int *g, int *b) {
  if (format == kPixelRgb8) {
    *r = 0, *g = 1, *b = 2;
    return true;
  }
  if (format == kPixelBgr8) {
    *r = 2, *g = 1, *b = 0;
    return true;
  }
  return false;
}

enum HsvTake { kTakeSource, kTakeBackdrop };

// Builds the result's HSV from the source's or the backdrop's hue, saturation and value.
void nonSeparable(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                  int format, HsvTake hue, HsvTake saturation, HsvTake value) {
  int ri, gi, bi;
  if (!rgbOffsets(format, &ri, &gi, &bi)) {
    std::memcpy(result, dest, static_cast<size_t>(componentsOf(format)));
    return;
  }
  int sh, ss, sv, dh, ds, dv;
  rgbToHsv(src[ri], src[gi], src[bi], &sh, &ss, &sv);
  // Both pixels are converted before the first result byte is written.
  rgbToHsv(dest[ri], dest[gi], dest[bi], &dh, &ds, &dv);
  int r, g, b;
  hsvToRgb(hue == kTakeSource ? sh : dh, saturation == kTakeSource ? ss : ds,
           value == kTakeSource ? sv : dv, &r, &g, &b);
  result[ri] = static_cast<unsigned char>(r);
  result[gi] = static_cast<unsigned char>(g);
  result[bi] = static_cast<unsigned char>(b);
}

} // namespace

void blendMultiply(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                   int format) {
  // The shift divides by 256 and rounds down: 200 and 100 give 20000 >> 8 = 78.
  separable(src, dest, result, format, [](int s, int d) { return (s * d) >> 8; });
}

void blendScreen(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                 int format) {
  // Stays within a byte without a clamp: 200 and 100 give 300 - 78 = 222.
  separable(src, dest, result, format, [](int s, int d) { return s + d - (s * d) / 255; });
}

void blendOverlay(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                  int format) {
  // The backdrop, not the source, chooses between the formulas of blendScreen and blendMultiply.
  separable(src, dest, result, format,
            [](int s, int d) { return d >= 128 ? s + d - (s * d) / 255 : (s * d) >> 8; });
}

void blendDarken(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                 int format) {
  separable(src, dest, result, format, [](int s, int d) { return std::min(s, d); });
}

void blendLighten(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                  int format) {
  separable(src, dest, result, format, [](int s, int d) { return std::max(s, d); });
}

void blendColorDodge(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                     int format) {
  // Without the clamp, 200 + 100 = 300 would wrap to 44 in the cast.
  separable(src, dest, result, format, [](int s, int d) { return std::min(255, s + d); });
}

void blendColorBurn(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                    int format) {
  separable(src, dest, result, format, [](int s, int d) { return std::max(0, s + d - 255); });
}

void blendHardLight(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                    int format) {
  // Here the source chooses. Over a backdrop of 100, source 128 gives 255 - (155 * 255 >> 8) = 101
  // and source 127 gives 12700 >> 7 = 99, so the halves nearly meet.
  separable(src, dest, result, format, [](int s, int d) {
    return s >= 128 ? 255 - (((255 - d) * (511 - 2 * s)) >> 8) : (s * d) >> 7;
  });
}

void blendSoftLight(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                    int format) {
  separable(src, dest, result, format, [](int s, int d) {
    const int v = s + d - 128;
    // One clamp per half is enough: a source of 128 or more never lowers the backdrop, and a
    // smaller one never raises it.
    return s >= 128 ? std::min(v, 255) : std::max(v, 0);
  });
}

void blendDifference(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                     int format) {
  separable(src, dest, result, format, [](int s, int d) { return std::abs(d - s); });
}

void blendExclusion(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                    int format) {
  blendDifference(src, dest, result, format);
}

void blendHue(const unsigned char *src, const unsigned char *dest, unsigned char *result,
              int format) {
  nonSeparable(src, dest, result, format, kTakeSource, kTakeBackdrop, kTakeBackdrop);
}

void blendSaturation(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                     int format) {
  // A gray source has saturation 0, so the result is gray at the backdrop's value.
  nonSeparable(src, dest, result, format, kTakeBackdrop, kTakeSource, kTakeBackdrop);
}

void blendColor(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                int format) {
  nonSeparable(src, dest, result, format, kTakeSource, kTakeSource, kTakeBackdrop);
}

void blendLuminosity(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                     int format) {
  // The mirror of blendColor: in RGB and BGR, swapping source and backdrop there gives the same
  // bytes.
  nonSeparable(src, dest, result, format, kTakeBackdrop, kTakeBackdrop, kTakeSource);
}

void rgbToHsv(int r, int g, int b, int *h, int *s, int *v) {
  int sector, maxV, midV, minV;
  // The order of the channels picks a 60-degree sector. Ties are settled by the strict and loose
  // comparisons, and equal channels land in the first branch.
  if (r >= g && g >= b) {
    sector = 0, maxV = r, midV = g, minV = b;
  } else if (g > r && r >= b) {
    sector = 1, maxV = g, midV = r, minV = b;
  } else if (g >= b && b > r) {
    sector = 2, maxV = g, midV = b, minV = r;
  } else if (b > g && g > r) {
    sector = 3, maxV = b, midV = g, minV = r;
  } else if (b >= r && r >= g && g < b) {
    sector = 4, maxV = b, midV = r, minV = g;
  } else {
    sector = 5, maxV = r, midV = b, minV = g; // r > b > g
  }
  *v = maxV;
  // Gray, black included, has no hue; returning here also keeps range and maxV from being zero
  // divisors below.
  if (maxV == minV) {
    *h = 0;
    *s = 0;
    return;
  }
  // The middle channel rises through even sectors and falls through odd ones. For 200, 100, 50 the
  // range is 150, so hue is 60 * 50 / 150 = 20 and saturation 255 * 150 / 200 = 191.
  const int range = maxV - minV;
  *h = 60 * sector + (sector % 2 == 0 ? 60 * (midV - minV) / range : 60 * (maxV - midV) / range);
  *s = 255 * range / maxV;
}

void hsvToRgb(int h, int s, int v, int *r, int *g, int *b) {
  // Returns gray exactly; the shifts below would turn 200 into 199 in two channels.
  if (s == 0) {
    *r = *g = *b = v;
    return;
  }
  const int i = (h / 60) % 6;
  const int f = h % 60;
  // p is the lowest channel, q falls and t rises across the sector. Hue 20, saturation 191, value
  // 200 give p = 64 * 200 >> 8 = 50 and t = 200 * 128 >> 8 = 100, which restores 200, 100, 50.
  const int p = ((255 - s) * v) >> 8;
  const int q = (v * (255 - s * f / 60)) >> 8;
  const int t = (v * (255 - s * (60 - f) / 60)) >> 8;
  switch (i) {
  case 0:
    *r = v, *g = t, *b = p;
    break;
  case 1:
    *r = q, *g = v, *b = p;
    break;
  case 2:
    *r = p, *g = v, *b = t;
    break;
  case 3:
    *r = p, *g = q, *b = v;
    break;
  case 4:
    *r = t, *g = p, *b = v;
    break;
  default:
    *r = v, *g = p, *b = q;
    break;
  }
}

// Position is the mode number, so reordering entries changes which blend runs; callers must test
// for the null entry before calling.
const SplashBlendFunction splashBlendFunctions[kSplashBlendModes] = {
    nullptr,         &blendMultiply,   &blendScreen,     &blendOverlay,
    &blendDarken,    &blendLighten,    &blendColorDodge, &blendColorBurn,
    &blendHardLight, &blendSoftLight,  &blendDifference, &blendExclusion,
    &blendHue,       &blendSaturation, &blendColor,      &blendLuminosity};
