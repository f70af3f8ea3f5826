// Stencil masks and images: mapping through the image matrix, box-filter averaging, and the
// capture of painted image regions for page analysis.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "splash/SplashClipRegion.h"
#include "splash/SplashDitherScreen.h"
#include "splash/SplashDrawState.h"
#include "splash/SplashMath.h"
#include "splash/SplashPattern.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"

// Draws stencils and images by resampling their rows to the size they take in device space.
// fillStencil and blitImage pack their arguments into an ImageJob for drawImage, which derives
// scale, shear and box from the matrix, sums source pixels over boxes and paints the averages
// pixel by pixel. Source rows arrive strictly in order and cannot be revisited, so rows that
// nobody sees are still read to keep the position right. shrinkImage repeats the same partition
// and rounding without painting. captureRegion runs after painting and copies finished pixels into
// the global configuration's list, within a budget shared by the raster's captures.
struct SplashRaster::ImageJob {
  bool stencil;
  SplashStencilRowSource stencilSource;
  SplashImageRowSource imageSource;
  void *sourceData;
  SplashPixelFormat srcFormat; // the stencil counts as kPixelMono8
  int w, h;
  const double *mat;
  bool capture;
};

// Columns skipped before the visible part of a row up to which the row offset is accumulated
// column by column rather than multiplied.
static constexpr long long kSequentialSkip = 1024;

// The device box of an image must stay strictly within +-kSplashIntLimit.
static bool inBoxRange(double v) {
  // A NaN fails both comparisons and is refused together with values that are too large, so
  // callers need no separate test before casting.
  return v > -kSplashIntLimit && v < kSplashIntLimit;
}

namespace {

// Where an image lands: a quarter turn when |m1| > |m0|, then scale and shear; the first
// device column and row and the resampled size.
struct ImageGeometry {
  // When set, image columns run along device y and image rows along device x; users of the
  // geometry must swap the two offsets and subtract the column offset from ty.
  bool rotated;
  double xScale, yScale, xShear, yShear;
  double txD, tyD;
  long long tx, ty, sw, sh;
};

// Splits the matrix so that a column offset u = xScale * x + xShear * yScale * y is found first
// and the row offset is then yScale * y + yShear * u. Dividing by the larger of |m0| and |m1|
// keeps yShear within -1 to 1. Callers test the determinant beforehand, which rules out both being
// zero.
bool imageGeometry(const double *mat, ImageGeometry *g) {
  bool &rotated = g->rotated;
  double &xScale = g->xScale, &yScale = g->yScale, &xShear = g->xShear, &yShear = g->yShear;
  rotated = std::fabs(mat[1]) > std::fabs(mat[0]);
  if (!rotated) {
    xScale = mat[0];
    yScale = mat[3] - mat[1] * mat[2] / mat[0];
    xShear = mat[2] / yScale;
    yShear = mat[1] / mat[0];
  } else {
    xScale = -mat[1];
    yScale = mat[2] - mat[0] * mat[3] / mat[1];
    xShear = -mat[3] / yScale;
    yShear = -mat[0] / mat[1];
  }
  // Products of large finite entries can overflow, and a NaN determinant passes the callers' "less
  // than" test, so the results are checked again here.
  if (!std::isfinite(xScale) || !std::isfinite(yScale) || !std::isfinite(xShear) ||
      !std::isfinite(yShear)) {
    return false;
  }
  auto nearest = [](double v) { return std::floor(v + 0.5); };
  double txD, tx2D, tyD, ty2D;
  // The first and last pixel are rounded separately, with 0.01 of outward slack so that an edge a
  // hair off a half still rounds outwards. A mirrored image covers the same pixels from the other
  // end: scale 10 at 5 gives 5 to 14, and scale -10 at 15 gives 14 down to 5, both with sw = 10.
  if (xScale >= 0) {
    txD = nearest(mat[4] - 0.01);
    tx2D = nearest(mat[4] + xScale + 0.01) - 1;
  } else {
    txD = nearest(mat[4] + 0.01) - 1;
    tx2D = nearest(mat[4] + xScale - 0.01);
  }
  if (yScale >= 0) {
    tyD = nearest(mat[5] - 0.01);
    ty2D = nearest(mat[5] + yScale + 0.01) - 1;
  } else {
    tyD = nearest(mat[5] + 0.01) - 1;
    ty2D = nearest(mat[5] + yScale - 0.01);
  }
  if (!inBoxRange(txD) || !inBoxRange(tx2D) || !inBoxRange(tyD) || !inBoxRange(ty2D)) {
    return false;
  }
  g->txD = txD;
  g->tyD = tyD;
  g->tx = static_cast<long long>(txD);
  g->ty = static_cast<long long>(tyD);
  // The + 1 counts both end pixels and keeps sw and sh at 1 or more, which the later divisions by
  // them rely on.
  g->sw = std::llabs(static_cast<long long>(tx2D) - g->tx) + 1;
  g->sh = std::llabs(static_cast<long long>(ty2D) - g->ty) + 1;
  return true;
}

// The device box of the image's corners (xMin, yMin, xMax, yMax, inclusive pixels); false when
// a corner lies out of range.
bool imageBox(const ImageGeometry &g, int *box) {
  auto nearest = [](double v) { return std::floor(v + 0.5); };
  const int xSign = g.xScale < 0 ? -1 : 1;
  const int ySign = g.yScale < 0 ? -1 : 1;
  // Corner offsets, checked in double before they become integers.
  const double urX = xSign * static_cast<double>(g.sw - 1);
  const double urY = std::trunc(g.yShear * urX);
  const double llX = nearest(g.xShear * ySign * static_cast<double>(g.sh - 1));
  const double llY = ySign * static_cast<double>(g.sh - 1) + std::trunc(g.yShear * llX);
  const double lrX = urX + llX;
  const double lrY = ySign * static_cast<double>(g.sh - 1) + std::trunc(g.yShear * lrX);
  const double offX[4] = {0, urX, llX, lrX}, offY[4] = {0, urY, llY, lrY};
  double boxD[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int i = 0; i < 4; ++i) {
    // With sw = 10, sh = 5, no shear and positive scales, a start at (5, 20) gives the box 5 to 14
    // by 20 to 24; rotated, it gives 5 to 9 by 11 to 20, because columns then run towards smaller
    // y.
    const double cx = g.rotated ? g.txD + offY[i] : g.txD + offX[i];
    const double cy = g.rotated ? g.tyD - offX[i] : g.tyD + offY[i];
    if (!inBoxRange(cx) || !inBoxRange(cy)) {
      return false;
    }
    boxD[0] = std::min(boxD[0], cx);
    boxD[1] = std::min(boxD[1], cy);
    boxD[2] = std::max(boxD[2], cx);
    boxD[3] = std::max(boxD[3], cy);
  }
  for (int i = 0; i < 4; ++i) {
    box[i] = static_cast<int>(boxD[i]);
  }
  return true;
}

} // namespace

// The target's format is not checked as in blitImage, since the samples only decide opacity and
// the colour comes from the fill pattern.
SplashResult SplashRaster::fillStencil(SplashStencilRowSource src, void *srcData, int w, int h,
                                       const double *mat, bool capture) {
  if (debugMode) {
    std::printf("fillImageMask: w=%d h=%d mat=[%.2f %.2f %.2f %.2f %.2f %.2f]\n", w, h, mat[0],
                mat[1], mat[2], mat[3], mat[4], mat[5]);
  }
  ImageJob job{true, src, nullptr, srcData, kPixelMono8, w, h, mat, capture};
  return drawImage(job);
}

SplashResult SplashRaster::blitImage(SplashImageRowSource src, void *srcData,
                                     SplashPixelFormat srcFormat, int w, int h, const double *mat,
                                     bool capture) {
  if (debugMode) {
    std::printf("drawImage: srcMode=%d w=%d h=%d mat=[%.2f %.2f %.2f %.2f %.2f %.2f]\n",
                static_cast<int>(srcFormat), w, h, mat[0], mat[1], mat[2], mat[3], mat[4], mat[5]);
  }
  bool accepted;
  // Channels are later copied in source order without conversion, so a colour source must have the
  // target's byte order; mixing RGB and BGR would swap red and blue. Only a one-bit target takes a
  // deeper format, because gray can be dithered down to it.
  switch (target->format()) {
  case kPixelMono1:
    accepted =
        srcFormat == kPixelMono1 || srcFormat == kPixelMono8 || srcFormat == kPixelAlphaMono8;
    break;
  case kPixelMono8:
    accepted = srcFormat == kPixelMono8 || srcFormat == kPixelAlphaMono8;
    break;
  case kPixelRgb8:
    accepted = srcFormat == kPixelRgb8 || srcFormat == kPixelArgb8;
    break;
  case kPixelBgr8:
    accepted = srcFormat == kPixelBgr8 || srcFormat == kPixelBgra8;
    break;
  default:
    accepted = false;
    break;
  }
  if (!accepted) {
    return kSplashFormatMismatch;
  }
  ImageJob job{false, nullptr, src, srcData, srcFormat, w, h, mat, capture};
  return drawImage(job);
}

namespace {

// Channels summed per source pixel, and where gray, alpha and the three colours sit.
struct SourceLayout {
  int channels;
  int alpha; // -1 without alpha
  int gray;
  int color[3];
};

// The offsets are byte positions within one source pixel and also index the channel sums. The
// default covers the one-byte formats, stencils included.
SourceLayout layoutOf(SplashPixelFormat f) {
  switch (f) {
  case kPixelAlphaMono8:
    return {2, 0, 1, {1, 1, 1}};
  case kPixelRgb8:
  case kPixelBgr8:
    return {3, -1, 0, {0, 1, 2}};
  case kPixelArgb8:
    return {4, 0, 1, {1, 2, 3}};
  case kPixelBgra8:
    return {4, 3, 0, {0, 1, 2}};
  default:
    return {1, -1, 0, {0, 0, 0}};
  }
}

} // namespace

// On failure the outputs are left untouched.
bool SplashRaster::imageTargetSize(const double *mat, long long *sw, long long *sh) {
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(mat[i])) {
      return false;
    }
  }
  ImageGeometry g;
  if (std::fabs(mat[0] * mat[3] - mat[1] * mat[2]) < 0.000001 || !imageGeometry(mat, &g)) {
    return false;
  }
  *sw = g.sw;
  *sh = g.sh;
  return true;
}

bool SplashRaster::shrinkImage(SplashImageRowSource src, void *srcData,
                               SplashPixelFormat srcFormat, int w, int h, int sw, int sh,
                               std::vector<unsigned char> *out) {
  const SourceLayout lay = layoutOf(srcFormat);
  const int bpp = splashPixelBytes[srcFormat];
  // The loops below sum one channel per byte, so the layout must have as many channels as the
  // pixel has bytes. Requiring sw <= w and sh <= h makes xp and yp at least 1, so no box is empty.
  // A refusal comes before any row is read and leaves `out` as it was.
  if (lay.alpha >= 0 || lay.channels != bpp || sw < 1 || sh < 1 || sw > w || sh > h ||
      w > kMaxImageWidth) {
    return false;
  }
  // The partition of drawImage: destination column x takes xp or xp + 1 source columns as the
  // remainder accumulates, and likewise for rows.
  const long long xp = w / sw, xq = w % sw, yp = h / sh, yq = h % sh;
  std::vector<int> colStart(static_cast<size_t>(sw)), colWidth(static_cast<size_t>(sw));
  {
    long long xSrc = 0, colAcc = 0;
    for (int x = 0; x < sw; ++x) {
      long long xStep = xp;
      // Spreads the remainder evenly: w = 10 and sw = 4 give xp = 2 and xq = 2, hence widths 2, 3,
      // 2, 3 and starts 0, 2, 5, 7. The widths add up to w.
      colAcc += xq;
      if (colAcc >= sw) {
        colAcc -= sw;
        ++xStep;
      }
      colStart[x] = static_cast<int>(std::min<long long>(xSrc, w - 1));
      colWidth[x] = static_cast<int>(std::min<long long>(xStep, w - colStart[x]));
      xSrc += xStep;
    }
  }
  const size_t rowBytes = static_cast<size_t>(w) * bpp;
  // Rows past the end of the data repeat the last one delivered (zeros before the first).
  std::vector<unsigned char> row(rowBytes, 0), readRow(rowBytes, 0);
  std::vector<uint64_t> sums(static_cast<size_t>(sw) * bpp), acc(sums.size());
  bool ended = false, sumsValid = false;
  out->assign(static_cast<size_t>(sw) * sh * bpp, 0);
  long long rowAcc = 0;
  for (int y = 0; y < sh; ++y) {
    long long n = yp;
    rowAcc += yq;
    if (rowAcc >= sh) {
      rowAcc -= sh;
      ++n;
    }
    std::fill(acc.begin(), acc.end(), 0);
    for (long long i = 0; i < n; ++i) {
      if (!ended) {
        // Reading into a second buffer keeps the last good row intact even if a failing source has
        // already written part of its buffer.
        if (src(srcData, readRow.data())) {
          row.swap(readRow);
        } else {
          ended = true;
        }
      }
      // While data arrives, the sums are rebuilt for the new row. After the end the row no longer
      // changes, so they are built at most once more, namely when no row was ever delivered and
      // the zero row has to stand in.
      if (!ended || !sumsValid) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int c = 0; c < sw && bpp == 1; ++c) {
          const unsigned char *p = row.data() + colStart[c];
          uint64_t sum = 0;
          for (int k = 0; k < colWidth[c]; ++k) {
            sum += p[k];
          }
          sums[c] = sum;
        }
        for (int c = 0; c < sw && bpp > 1; ++c) {
          const unsigned char *p = row.data() + static_cast<size_t>(colStart[c]) * bpp;
          uint64_t *a = sums.data() + static_cast<size_t>(c) * bpp;
          for (int k = 0; k < colWidth[c]; ++k, p += bpp) {
            for (int ch = 0; ch < bpp; ++ch) {
              a[ch] += p[ch];
            }
          }
        }
        sumsValid = true;
      }
      if (ended) {
        // The last row stands for the rest of this box.
        for (size_t j = 0; j < acc.size(); ++j) {
          // With n = 3 and the data ending at i = 1, the row already added counts once and is
          // added twice more, so the divisor n still fits.
          acc[j] += sums[j] * static_cast<uint64_t>(n - i);
        }
        break;
      }
      for (size_t j = 0; j < acc.size(); ++j) {
        acc[j] += sums[j];
      }
    }
    unsigned char *o = out->data() + static_cast<size_t>(y) * sw * bpp;
    for (int c = 0; c < sw; ++c) {
      // Multiplying by the reciprocal and then truncating must stay the same as in drawImage; a
      // direct division could round differently and change a byte. A sum of 201 over 2 pixels
      // gives 100.
      const double k = 1.0 / static_cast<double>(static_cast<uint64_t>(n) * colWidth[c]);
      for (int ch = 0; ch < bpp; ++ch) {
        o[c * bpp + ch] =
            static_cast<unsigned char>(static_cast<double>(acc[static_cast<size_t>(c) * bpp + ch]) * k);
      }
    }
  }
  return true;
}

// Walks the destination rows and columns of the resampled image. It shrinks by averaging boxes and
// enlarges by repeating source pixels, and restricts the walk to what can be seen without changing
// which source pixels a destination pixel gets. Refusals happen before the source is touched.
SplashResult SplashRaster::drawImage(ImageJob &job) {
  const int w = job.w, h = job.h;
  const double *mat = job.mat;
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(mat[i])) {
      return kSplashSingularMatrix;
    }
  }
  if (w <= 0 || h <= 0 || w > kMaxImageWidth ||
      std::fabs(mat[0] * mat[3] - mat[1] * mat[2]) < 0.000001) {
    return kSplashSingularMatrix;
  }

  ImageGeometry g;
  int box[4];
  if (!imageGeometry(mat, &g) || !imageBox(g, box)) {
    return kSplashSingularMatrix;
  }
  const bool rotated = g.rotated;
  const double xScale = g.xScale, yScale = g.yScale, xShear = g.xShear, yShear = g.yShear;
  const long long tx = g.tx, ty = g.ty, sw = g.sw, sh = g.sh;
  auto nearest = [](double v) { return std::floor(v + 0.5); };
  const int xSign = xScale < 0 ? -1 : 1;
  const int ySign = yScale < 0 ? -1 : 1;
  const double yShear1 = xSign * yShear;
  const int xMin = box[0], yMin = box[1], xMax = box[2], yMax = box[3];

  SplashClipRegion *clip = state->clip;
  const SplashClipTest boxTest = clip->classifyRect(xMin, yMin, xMax, yMax);
  // An image wholly outside the clip returns with its source unread and nothing captured. A
  // stencil goes on, so that its rows are still taken from the source.
  if (!job.stencil && boxTest == kClipAllOutside) {
    return kSplashOk;
  }

  // The quotients are 0 when the image is enlarged in that direction; yp > 0 is what selects
  // averaging over rows further down.
  const long long yp = h / sh, yq = h % sh, xp = w / sw, xq = w % sw;
  const SourceLayout lay = layoutOf(job.srcFormat);
  const int bpp = job.stencil ? 1 : splashPixelBytes[job.srcFormat];
  const size_t rowBytes = static_cast<size_t>(w) * bpp;
  // The last row delivered (zeros before the first) and the one being read.
  std::vector<unsigned char> lastRow(rowBytes, 0), readRow(rowBytes, 0);
  bool ended = false;
  long long lastRowVersion = 0;
  long long readsDone = 0; // rows the algorithm has taken, delivered or repeated
  // Once the source has answered false it is not called again. The version changes only when a new
  // row arrives, which is how addLastRow knows whether its sums still hold.
  auto readOne = [&]() {
    if (ended) {
      return false;
    }
    const bool ok = job.stencil ? job.stencilSource(job.sourceData, readRow.data())
                                : job.imageSource(job.sourceData, readRow.data());
    if (!ok) {
      ended = true;
      return false;
    }
    lastRow.swap(readRow);
    ++lastRowVersion;
    return true;
  };
  // Counts the rows even after the data has ended, so readsDone stays the position in the full
  // walk and the differences taken from it remain right.
  auto consume = [&](long long n) {
    for (long long i = 0; i < n && !ended; ++i) {
      readOne();
    }
    readsDone += n;
  };

  // Destination rows that can reach the visible rectangle: with x1 and yy the column and row
  // offsets of a pixel, y = ySign * (yy - c - yShear * x1), so the extremes lie at the
  // corners of the visible box in (x1, yy).
  int vx0, vy0, vx1, vy1;
  const bool anyVisible = visibleRect(&vx0, &vy0, &vx1, &vy1);
  double uLo, uHi, vLo, vHi;
  // u is a pixel's column offset and v its row offset; rotated, u is ty - devY, which swaps the
  // two y bounds. The slack of 1 in v is needed because truncation maps everything between -1 and
  // 1 to row 0.
  if (!rotated) {
    uLo = vx0 - static_cast<double>(tx);
    uHi = vx1 - static_cast<double>(tx);
    vLo = vy0 - static_cast<double>(ty) - 1;
    vHi = vy1 - static_cast<double>(ty) + 1;
  } else {
    uLo = static_cast<double>(ty) - vy1;
    uHi = static_cast<double>(ty) - vy0;
    vLo = vx0 - static_cast<double>(tx) - 1;
    vHi = vx1 - static_cast<double>(tx) + 1;
  }
  // For a falling row this delays the first step down. At row offset 5 and shear -0.1 per column,
  // columns 0 to 9 run from 5.999 to 5.099 and stay on row 5; without it, column 1 at 4.9 would
  // already drop to row 4.
  const double yyExtra = yShear1 < 0 ? 0.999 : 0;
  // An empty range to start with: if nothing is visible, the loop stops at once and the final
  // consume takes the rows.
  long long yStart = sh, yEnd = -1;
  if (anyVisible) {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (double u : {uLo, uHi}) {
      for (double v : {vLo, vHi}) {
        const double yv = ySign * (v - yyExtra - yShear * u);
        lo = std::min(lo, yv);
        hi = std::max(hi, yv);
      }
    }
    // The margin of 2 rows only costs time, as pixels off the pixmap are dropped one by one when
    // painting.
    const double first = std::max(0.0, std::floor(lo) - 2);
    const double last = std::min(static_cast<double>(sh - 1), std::ceil(hi) + 2);
    if (first <= last) {
      yStart = static_cast<long long>(first);
      yEnd = static_cast<long long>(last);
    }
  }

  // How many of the first i steps were one longer than the quotient, which is the accumulator's
  // carries in closed form.
  auto stepsBefore = [](long long i, long long q, long long s) { return (i * q) / s; };
  long long rowAcc = 0;
  long long prevYStep = 1; // the first row of an enlarged image reads one row
  std::vector<long long> colStart, colWidth;
  std::vector<uint64_t> acc, sums;
  long long sumsVersion = -1, sumsXa = 0, sumsXb = -1;
  unsigned char pix[4];
  for (long long y = 0; y < sh; ++y) {
    if (y < yStart) {
      // Jump to the first row that can be seen: consume the rows the skipped ones take.
      if (yStart > yEnd) {
        break;
      }
      // For h = 3, sh = 7 and yStart = 3 this is 1 + (2 * 3) / 7 = 1 row read. The accumulator
      // becomes 9 % 7 = 2 and prevYStep 9 / 7 - 6 / 7 = 1, just as if rows 0 to 2 had been walked,
      // so row 3 reads the next source row.
      const long long reads =
          yp > 0 ? yStart * yp + stepsBefore(yStart, yq, sh) : 1 + stepsBefore(yStart - 1, yq, sh);
      consume(reads - readsDone);
      rowAcc = (yStart * yq) % sh;
      prevYStep = yp + stepsBefore(yStart, yq, sh) - stepsBefore(yStart - 1, yq, sh);
      y = yStart;
    }
    if (y > yEnd) {
      break;
    }
    long long yStep = yp;
    rowAcc += yq;
    if (rowAcc >= sh) {
      rowAcc -= sh;
      ++yStep;
    }
    // When enlarging, a carry takes effect on the following row, as it does for columns. With h =
    // 3 and sh = 7 the reads are 1, 0, 0, 1, 0, 1, 0, so the source rows show as 0, 0, 0, 1, 1, 2,
    // 2.
    const long long n = yp > 0 ? yStep : prevYStep;
    prevYStep = yStep;
    const long long nBox = std::max(yStep, 1LL);
    const long long k1 = static_cast<long long>(nearest(xShear * ySign * static_cast<double>(y)));

    // Row clip test for a row that lies on one device row.
    SplashClipTest rowTest = boxTest;
    // Rotated rows run along a device column, and sheared ones may cross several device rows;
    // neither fits a single span test, so they keep the verdict of the whole box.
    if (!rotated && boxTest != kClipAllInside &&
        std::trunc(yShear * k1) == std::trunc(yShear * (xSign * (sw - 1) + k1))) {
      const long long a = xSign > 0 ? tx + k1 : tx + k1 - (sw - 1);
      const long long b = xSign > 0 ? tx + k1 + sw - 1 : tx + k1;
      const double rowY = static_cast<double>(ty + ySign * y) + std::trunc(yShear * k1);
      auto clampInt = [](double v) {
        return static_cast<int>(
            std::max<double>(-kSplashIntLimit, std::min<double>(kSplashIntLimit, v)));
      };
      rowTest = clip->classifySpan(clampInt(static_cast<double>(a)),
                                   clampInt(static_cast<double>(b)), clampInt(rowY));
    }

    // Destination columns of this row that can land in the visible rectangle.
    long long xa = 0, xb = -1;
    const double base = ySign * static_cast<double>(y) + yShear * static_cast<double>(k1) + yyExtra;
    if (anyVisible && rowTest != kClipAllOutside) {
      double lo = 0, hi = static_cast<double>(sw - 1);
      // Inverts x1 = k1 + xSign * c to get the column c at either visible edge; the order flips
      // for a mirrored image, hence the min and max.
      const double x1a = xSign * (uLo - static_cast<double>(k1));
      const double x1b = xSign * (uHi - static_cast<double>(k1));
      lo = std::max(lo, std::min(x1a, x1b));
      hi = std::min(hi, std::max(x1a, x1b));
      // Solves the row offset for the column, which needs a slope other than zero. Without one the
      // whole row has a single offset, and it is either kept or emptied as a whole.
      if (yShear1 != 0) {
        const double ya = (vLo - base) / yShear1, yb = (vHi - base) / yShear1;
        lo = std::max(lo, std::floor(std::min(ya, yb)) - 1);
        hi = std::min(hi, std::ceil(std::max(ya, yb)) + 1);
      } else if (base < vLo || base > vHi) {
        hi = lo - 1;
      }
      if (lo <= hi) {
        xa = static_cast<long long>(lo);
        xb = static_cast<long long>(hi);
      }
    }
    if (xa > xb) {
      // A hidden row still takes its share of the source, otherwise the rows after it would show
      // data from too early in the image.
      consume(n);
      continue;
    }

    // Source columns of each visible destination column.
    const long long cols = xb - xa + 1;
    colStart.resize(static_cast<size_t>(cols));
    colWidth.resize(static_cast<size_t>(cols));
    {
      // Starts the column walk at xa with the state the full walk would have there: for w = 10, sw
      // = 4 and xa = 2 this gives 2 * 2 + 4 / 4 = 5 and an accumulator of 0.
      long long xSrc = xa * xp + stepsBefore(xa, xq, sw);
      long long colAcc = (xa * xq) % sw;
      for (long long x = xa; x <= xb; ++x) {
        long long xStep = xp;
        colAcc += xq;
        if (colAcc >= sw) {
          colAcc -= sw;
          ++xStep;
        }
        // An enlarged column still samples one source pixel, while xSrc moves on only by xStep: w
        // = 3 and sw = 7 give the starts 0, 0, 0, 1, 1, 2, 2.
        const long long m = std::max(xStep, 1LL);
        colStart[x - xa] = std::min<long long>(xSrc, w - 1);
        colWidth[x - xa] = std::min<long long>(m, w - colStart[x - xa]);
        xSrc += xStep;
      }
    }
    const int channels = lay.channels;
    acc.assign(static_cast<size_t>(cols * channels), 0);
    // Column sums of the last row over this row's visible columns; kept while neither the row
    // nor the columns change, so repeated rows after the data has ended cost O(columns).
    auto addLastRow = [&](uint64_t times) {
      if (sumsVersion != lastRowVersion || sumsXa != xa || sumsXb != xb) {
        sums.assign(static_cast<size_t>(cols * channels), 0);
        for (long long c = 0; c < cols; ++c) {
          const unsigned char *p = lastRow.data() + colStart[c] * bpp;
          uint64_t *a = sums.data() + c * channels;
          for (long long k = 0; k < colWidth[c]; ++k, p += bpp) {
            for (int ch = 0; ch < channels; ++ch) {
              a[ch] += p[ch];
            }
          }
        }
        sumsVersion = lastRowVersion;
        sumsXa = xa;
        sumsXb = xb;
      }
      for (size_t i = 0; i < sums.size(); ++i) {
        acc[i] += sums[i] * times;
      }
    };
    if (yp > 0) {
      for (long long i = 0; i < n; ++i) {
        if (!readOne()) {
          addLastRow(static_cast<uint64_t>(n - i));
          break;
        }
        addLastRow(1);
      }
      readsDone += n;
    } else {
      // Here n is 0 or 1. If the read fails, lastRow is unchanged and is shown again; either way
      // one row is added, matching nBox = 1.
      if (n > 0) {
        readOne();
        readsDone += n;
      }
      addLastRow(1);
    }

    // Paint the visible columns.
    const bool noClip = rowTest == kClipAllInside;
    const double alphaFill = state->fillAlpha;
    const SplashPixelFormat pf = target->format();
    // yy advances by yShear1 per column; skipped columns are added one by one as the full
    // walk would, so that clipping never moves a pixel, unless they are very many.
    double yy = base;
    if (xa <= kSequentialSkip) {
      for (long long i = 0; i < xa; ++i) {
        yy += yShear1;
      }
    } else {
      yy += static_cast<double>(xa) * yShear1;
    }
    long long x1 = k1 + xSign * xa;
    for (long long c = 0; c < cols; ++c, yy += yShear1, x1 += xSign) {
      // The cast truncates towards zero, which the slack in v and yyExtra allow for.
      const long long devX = rotated ? tx + static_cast<long long>(yy) : tx + x1;
      const long long devY = rotated ? ty - x1 : ty + static_cast<long long>(yy);
      // Needed even when noClip is set, because the row and column ranges were widened beyond the
      // exact bounds.
      if (devX < xOrigin || devY < yOrigin || devX >= xLimit || devY >= yLimit) {
        continue;
      }
      const int px = static_cast<int>(devX), py = static_cast<int>(devY);
      const uint64_t *a = acc.data() + c * channels;
      const uint64_t boxArea = static_cast<uint64_t>(nBox) * static_cast<uint64_t>(colWidth[c]);
      if (job.stencil) {
        if (a[0] == 0) {
          continue;
        }
        // Partial cover becomes partial opacity: 2 painted samples in a box of 6 give a third of
        // the fill opacity. Full cover takes the fill opacity unchanged, with no rounding.
        const double alpha =
            a[0] == boxArea ? alphaFill
                            : alphaFill * static_cast<double>(a[0]) / static_cast<double>(boxArea);
        paintPixel(px, py, state->fillPattern, alpha, noClip);
        continue;
      }
      const double k = 1.0 / static_cast<double>(boxArea);
      double alpha = alphaFill;
      if (lay.alpha >= 0) {
        const double srcAlpha = static_cast<double>(a[lay.alpha]) * k / 256;
        if (srcAlpha == 0) {
          continue;
        }
        alpha = srcAlpha * alphaFill;
      }
      pix[0] = pix[1] = pix[2] = pix[3] = 0;
      // The screen receives the average gray scaled below 1 (255 gives 255 / 256) together with
      // the device position. A source that is already one-bit bypasses it.
      if (pf == kPixelMono1 && job.srcFormat != kPixelMono1) {
        pix[0] = static_cast<unsigned char>(
            state->screen->test(px, py, static_cast<double>(a[lay.gray]) * k / 256));
      } else if (pf == kPixelMono1 || pf == kPixelMono8) {
        pix[0] = static_cast<unsigned char>(static_cast<double>(a[lay.gray]) * k);
      } else {
        for (int i = 0; i < 3; ++i) {
          pix[i] = static_cast<unsigned char>(static_cast<double>(a[lay.color[i]]) * k);
        }
      }
      paintColorPixel(px, py, pix, alpha, noClip);
    }
  }
  // Takes the rows below the visible part too, so that a source read in sequence ends up behind
  // the image, unless its data ended earlier.
  consume(h - readsDone);

  // Must follow the painting, as the record holds the pixels as they are at this moment.
  if (job.capture) {
    captureRegion(xMin, yMin, xMax, yMax);
  }
  return kSplashOk;
}

void SplashRaster::captureImageRegion(const double *mat) {
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(mat[i])) {
      return;
    }
  }
  ImageGeometry g;
  int box[4];
  // The determinant is tested first because imageGeometry divides by matrix entries and by yScale.
  if (std::fabs(mat[0] * mat[3] - mat[1] * mat[2]) < 0.000001 || !imageGeometry(mat, &g) ||
      !imageBox(g, box)) {
    return;
  }
  captureRegion(box[0], box[1], box[2], box[3]);
}

void SplashRaster::captureRegion(int xMin, int yMin, int xMax, int yMax) {
  if (!globalConfig) {
    return;
  }
  // Only what can show: an image drawn past the page's edge or cut by a clip is the part left.
  int clipX0, clipY0, clipX1, clipY1;
  if (!state->clip->bounds(&clipX0, &clipY0, &clipX1, &clipY1)) {
    return;
  }
  xMin = std::max({xMin, xOrigin, clipX0});
  yMin = std::max({yMin, yOrigin, clipY0});
  xMax = std::min(xMax, xLimit);
  yMax = std::min(yMax, yLimit);
  // xMax is exclusive here while clipX1 is the last column inside the clip, hence the + 1: a clip
  // ending at column 99 turns an end of 200 into 100.
  if (clipX1 < xMax) {
    xMax = clipX1 + 1;
  }
  if (clipY1 < yMax) {
    yMax = clipY1 + 1;
  }
  // A box that misses the visible part comes out negative here and is dropped by the size test.
  const long long width = static_cast<long long>(xMax) - xMin;
  const long long height = static_cast<long long>(yMax) - yMin;
  if (width <= 3 || height <= 3) {
    return;
  }
  ImageRegionRecord record;
  record.kind = 1;
  record.width = static_cast<int>(width);
  record.height = static_cast<int>(height);
  record.x0 = xMin;
  record.y0 = yMin;
  record.sequence = globalConfig->paintSequence;
  const long long count = width * height;
  // The budget is 4194304 pixels. After a 2000 x 2000 image 194304 remain, so a 500 x 500 image is
  // recorded without pixels, while a later 400 x 400 one still gets them. Testing against the
  // remainder keeps capturedPixels from exceeding the budget.
  if (count <= kRegionPixelBudget - capturedPixels) {
    capturedPixels += count;
    record.pixels.resize(static_cast<size_t>(count));
    RegionPixel *out = record.pixels.data();
    // A pixel outside the pixmap repeats the bytes of the one before.
    unsigned char buf[4] = {0, 0, 0, 0};
    const SplashPixelFormat format = target->format();
    // Limits the copy to the 4 bytes that buf holds.
    const size_t bytes = static_cast<size_t>(std::min(4, splashPixelBytes[format]));
    const long long w = target->width(), h = target->height();
    const long long left = static_cast<long long>(xMin) - xOrigin;
    for (int dy = 0; dy < height; ++dy) {
      const long long y = static_cast<long long>(yMin) + dy - yOrigin;
      const bool rowInside = y >= 0 && y < h;
      // Pixels are stored row by row with offsets from (x0, y0), so (dx, dy) sits at index dy *
      // width + dx.
      for (int dx = 0; dx < width; ++dx, ++out) {
        const long long x = left + dx;
        if (rowInside && x >= 0 && x < w) {
          if (format == kPixelMono1) {
            target->pixelAt(static_cast<int>(x), static_cast<int>(y), buf);
          } else {
            std::memcpy(buf, target->pixelAddress(static_cast<int>(x), static_cast<int>(y)), bytes);
          }
        }
        *out = RegionPixel{dx, dy, buf[0], buf[1], buf[2], buf[3]};
      }
    }
  }
  // The record is added even when its pixel list is empty; only then does the sequence advance, so
  // that the next record gets a higher number.
  globalConfig->maskedImageList.push_back(std::move(record));
  ++globalConfig->paintSequence;
}
