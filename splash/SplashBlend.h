// The blend functions of the PDF blend modes, in the rasteriser's integer arithmetic: each
// writes the blend of a source colour over a backdrop colour for one pixel format.
#ifndef QUENDRA_SPLASH_SPLASHBLEND_H
#define QUENDRA_SPLASH_SPLASHBLEND_H

#include "splash/SplashTypes.h"

// Separable modes: byte by byte over the format's components (s source, d backdrop).
void blendMultiply(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                   int format);
void blendScreen(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                 int format);
void blendOverlay(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                  int format);
void blendDarken(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                 int format);
void blendLighten(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                  int format);
void blendColorDodge(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                     int format);
void blendColorBurn(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                    int format);
void blendHardLight(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                    int format);
void blendSoftLight(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                    int format);
void blendDifference(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                     int format);
// The same bytes as blendDifference.
void blendExclusion(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                    int format);

// Non-separable modes, through integer HSV: red, green and blue in the RGB and BGR formats;
// every other format (one-bit, gray and the three with alpha) gets the backdrop unchanged.
void blendHue(const unsigned char *src, const unsigned char *dest, unsigned char *result,
              int format);
void blendSaturation(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                     int format);
void blendColor(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                int format);
void blendLuminosity(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                     int format);

// Integer HSV: hue 0 to 359, saturation and value 0 to 255.
void rgbToHsv(int r, int g, int b, int *h, int *s, int *v);
void hsvToRgb(int h, int s, int v, int *r, int *g, int *b);

// The blend function of each blend-mode number in the order of the PDF names (Normal,
// Multiply, ..., Luminosity); Normal has none.
constexpr int kSplashBlendModes = 16;
extern const SplashBlendFunction splashBlendFunctions[kSplashBlendModes];

#endif
