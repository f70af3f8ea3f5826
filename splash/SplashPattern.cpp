/*
 * Supplies the colour of a pixel, either one fixed colour or a choice between two made by a dither
 * screen at that position.
 */
#include "splash/SplashPattern.h"

#include <cstring>

#include "splash/SplashDitherScreen.h"

SplashPattern::~SplashPattern() = default;

SplashSolidColor::SplashSolidColor(const unsigned char *colorA) {
  std::memcpy(color, colorA, 4);
}

SplashPattern *SplashSolidColor::copy() const {
  return new SplashSolidColor(color);
}

// Four bytes are written whatever the pixel format, so colorOut needs room for all four.
void SplashSolidColor::colorAt(int, int, unsigned char *colorOut) const {
  std::memcpy(colorOut, color, 4);
}

// Takes ownership of screenA, which the destructor deletes.
SplashHalftone::SplashHalftone(const unsigned char *color0A, const unsigned char *color1A,
                               SplashDitherScreen *screenA, double valueA)
    : screen(screenA), value(valueA) {
  std::memcpy(color0, color0A, 4);
  std::memcpy(color1, color1A, 4);
}

SplashHalftone::~SplashHalftone() {
  delete screen;
}

// The screen is cloned because each halftone deletes its own; sharing it would free it twice.
SplashPattern *SplashHalftone::copy() const {
  return new SplashHalftone(color0, color1, new SplashDitherScreen(*screen), value);
}

void SplashHalftone::colorAt(int x, int y, unsigned char *colorOut) const {
  std::memcpy(colorOut, screen->test(x, y, value) ? color1 : color0, 4);
}

bool SplashHalftone::isStatic() const {
  return screen->isStatic(value);
}
