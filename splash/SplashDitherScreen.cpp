/*
 * Builds a square matrix of thresholds and compares gray values with it to choose 0 or 1 for each
 * pixel. The constructor ranks the cells of the left half by distance from their dot centre and
 * copies each threshold into the right half, half the size further down or up. test then only
 * looks up a cell, with the matrix repeating over the plane.
 */
#include "splash/SplashDitherScreen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pdf/Memory.h"

SplashDitherScreen::SplashDitherScreen(int requestedSize) {
  int half = requestedSize / 2;
  if (half < 1) {
    half = 1;
  }
  sizeValue = 2 * half;
  const int size = sizeValue;
  matrix = static_cast<double *>(memAllocArray(size * size, sizeof(double)));
  for (int i = 0; i < size * size; ++i) {
    matrix[i] = -1;
  }
  // Squared distances of each cell of the left half from the dot centre it belongs to.
  double *dist;
  try {
    dist = static_cast<double *>(memAllocArray(size * half, sizeof(double)));
  } catch (...) {
    memFree(matrix);
    throw;
  }
  // Dots are centred on the matrix corners and on its middle. With half 5, cell (1,1) belongs to
  // the corner, at squared distance 1.5 * 1.5 * 2 = 4.5.
  for (int y = 0; y < half; ++y) {
    for (int x = 0; x < half; ++x) {
      double u, v;
      if (x + y < half - 1) {
        u = x + 0.5;
        v = y + 0.5;
      } else {
        u = x + 0.5 - half;
        v = y + 0.5 - half;
      }
      dist[y * half + x] = u * u + v * v;
    }
  }
  for (int y = 0; y < half; ++y) {
    for (int x = 0; x < half; ++x) {
      double u, v;
      if (x < y) {
        u = x + 0.5;
        v = y + 0.5 - half;
      } else {
        u = x + 0.5 - half;
        v = y + 0.5;
      }
      dist[(half + y) * half + x] = u * u + v * v;
    }
  }
  minValue = 1;
  maxValue = 0;
  const int cells = size * half;
  for (int i = 1; i <= cells; ++i) {
    int bestX = 0, bestY = 0;
    // Both offsets are smaller than half, so every squared distance is below 2 * half * half =
    // cells, and an unranked cell is always found.
    double bestDist = cells;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < half; ++x) {
        if (matrix[y * size + x] < 0 && dist[y * half + x] < bestDist) {
          bestDist = dist[y * half + x];
          bestX = x;
          bestY = y;
        }
      }
    }
    // Cells near a centre are ranked first and get the highest thresholds, so they are the first
    // to turn 0 as the value falls. For size 10 there are 50 ranks, from about 0.974 down to
    // 0.0054; all are positive, so -1 can mark unranked cells.
    const double t = std::pow(1.0 - static_cast<double>(i) / (cells + 1), 1.33);
    if (t < minValue) {
      minValue = t;
    }
    if (t > maxValue) {
      maxValue = t;
    }
    matrix[bestY * size + bestX] = t;
    if (bestY < half) {
      matrix[(bestY + half) * size + bestX + half] = t;
    } else {
      matrix[(bestY - half) * size + bestX + half] = t;
    }
  }
  memFree(dist);
}

SplashDitherScreen::SplashDitherScreen(const SplashDitherScreen &other)
    : sizeValue(other.sizeValue), minValue(other.minValue), maxValue(other.maxValue) {
  matrix = static_cast<double *>(memAllocArray(sizeValue * sizeValue, sizeof(double)));
  std::memcpy(matrix, other.matrix, sizeof(double) * sizeValue * sizeValue);
}

SplashDitherScreen::~SplashDitherScreen() {
  memFree(matrix);
}

int SplashDitherScreen::test(int x, int y, double value) const {
  if (value < minValue) {
    return 0;
  }
  if (value >= maxValue) {
    return 1;
  }
  const int xx = std::abs(x % sizeValue);
  const int yy = std::abs(y % sizeValue);
  return value >= matrix[yy * sizeValue + xx] ? 1 : 0;
}

bool SplashDitherScreen::isStatic(double value) const {
  return value < minValue || value >= maxValue;
}
