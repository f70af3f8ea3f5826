// Paint sources: the colour the rasteriser paints at each pixel.
#ifndef QUENDRA_SPLASH_SPLASHPATTERN_H
#define QUENDRA_SPLASH_SPLASHPATTERN_H

#include "splash/SplashTypes.h"

class SplashDitherScreen;

class SplashPattern {
public:
  SplashPattern() = default;
  SplashPattern(const SplashPattern &) = delete;
  SplashPattern &operator=(const SplashPattern &) = delete;

  // An independent copy owned by the caller.
  virtual SplashPattern *copy() const = 0;
  virtual ~SplashPattern();
  // The colour at device pixel (x, y), 4 bytes in the pixmap's byte order.
  virtual void colorAt(int x, int y, unsigned char *color) const = 0;
  // True when colorAt gives the same colour everywhere.
  virtual bool isStatic() const = 0;
};

class SplashSolidColor : public SplashPattern {
public:
  explicit SplashSolidColor(const unsigned char *colorA);
  SplashPattern *copy() const override;
  void colorAt(int x, int y, unsigned char *colorOut) const override;
  bool isStatic() const override { return true; }

private:
  SplashColor color;
};

// Colour 1 where the screen's test of the gray value gives 1, else colour 0.
class SplashHalftone : public SplashPattern {
public:
  // Takes over the screen.
  SplashHalftone(const unsigned char *color0A, const unsigned char *color1A,
                 SplashDitherScreen *screenA, double valueA);
  ~SplashHalftone() override;
  SplashPattern *copy() const override;
  void colorAt(int x, int y, unsigned char *colorOut) const override;
  bool isStatic() const override;

private:
  SplashColor color0;
  SplashColor color1;
  SplashDitherScreen *screen;
  double value;
};

#endif
