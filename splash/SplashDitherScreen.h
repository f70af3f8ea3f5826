// Threshold matrix of a clustered dot at 45 degrees, for dithering gray levels to one bit.
#ifndef QUENDRA_SPLASH_SPLASHDITHERSCREEN_H
#define QUENDRA_SPLASH_SPLASHDITHERSCREEN_H

class SplashDitherScreen {
public:
  // The matrix is 2 * max(1, requestedSize / 2) cells square; sizes are small (the draw state
  // uses 10).
  explicit SplashDitherScreen(int requestedSize);
  SplashDitherScreen(const SplashDitherScreen &other);
  ~SplashDitherScreen();
  SplashDitherScreen &operator=(const SplashDitherScreen &) = delete;

  // 1 when value reaches the threshold of the cell of (x, y); negative positions mirror.
  int test(int x, int y, double value) const;
  // True when test gives the same answer at every position.
  bool isStatic(double value) const;

  int size() const { return sizeValue; }
  double minThreshold() const { return minValue; }
  double maxThreshold() const { return maxValue; }
  double threshold(int x, int y) const { return matrix[y * sizeValue + x]; }

private:
  double *matrix; // size x size, row-major
  int sizeValue;
  double minValue;
  double maxValue;
};

#endif
