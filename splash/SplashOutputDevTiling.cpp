// Tiling fills of many small cells: one period of the pattern is drawn into a tile, whose
// pixels are repeated over the fill's clip.
//
// The tile's axes follow the pattern's steps, turned to run right and down on the device where
// they can, and it spans as many steps as come to whole pixels (or nearly): an upright pattern
// gets a tile lying on the device's pixels, and its fill is the same, pixel for pixel, as its
// cells drawn one by one. Otherwise the tile's span is rounded to whole tile pixels, and each
// device pixel takes the tile pixel under its centre, so the pattern keeps its true period.
#include "splash/SplashOutputDev.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxPattern.h"
#include "splash/SplashPattern.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"
#include "splash/SplashTile.h"

namespace {

// Tiles being drawn at once (a tile's cells filled with another pattern of many cells).
constexpr std::size_t kMaxTileDepth = 4;
// Cell runs a tile may take: cell boxes far larger than the steps are drawn cell by cell.
constexpr double kMaxTileCells = 1024;
// Steps a tile may span along each side, and how near to whole pixels they should come.
constexpr int kMaxTileSteps = 16;
constexpr double kWholeEnough = 0.02;

// How many steps of `length` device pixels the tile spans along one side: the fewest whose
// length comes within kWholeEnough of whole pixels, else those coming nearest. The cells then
// keep their places on the device's pixels within the tile, as when drawn one by one.
int tileSteps(double length) {
  int best = 1;
  double bestError = 1;
  for (int k = 1; k <= kMaxTileSteps; ++k) {
    const double span = k * length;
    const double error = std::fabs(span - std::round(span));
    if (span >= 1 && error <= kWholeEnough) {
      return k;
    }
    if (span >= 1 && error < bestError) {
      best = k;
      bestError = error;
    }
  }
  return best;
}

bool invertMatrix(const double *m, double *out) {
  const double det = m[0] * m[3] - m[1] * m[2];
  if (det == 0 || !std::isfinite(det)) {
    return false;
  }
  const double r[6] = {m[3] / det,
                       -m[1] / det,
                       -m[2] / det,
                       m[0] / det,
                       (m[2] * m[5] - m[3] * m[4]) / det,
                       (m[1] * m[4] - m[0] * m[5]) / det};
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(r[i])) {
      return false;
    }
    out[i] = r[i];
  }
  return true;
}

// a, then b (row vectors).
void concatMatrices(const double *a, const double *b, double *out) {
  const double r[6] = {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
                       a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
                       a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
  std::memcpy(out, r, sizeof(r));
}

// Formats a tile is drawn in: a byte per component, no alpha.
bool tileFormat(SplashPixelFormat format) {
  return format == kPixelMono8 || format == kPixelRgb8 || format == kPixelBgr8;
}

// A device coordinate as a pixel index kept well within the int range.
int pixelIndex(double v) {
  const double f = std::floor(v);
  return !(f > -1e6) ? -1000000 : !(f < 1e6) ? 1000000 : static_cast<int>(f);
}

} // namespace

bool SplashOutputDev::TileKey::operator==(const TileKey &o) const {
  return number == o.number && generation == o.generation && paintType == o.paintType &&
         std::memcmp(toDevice, o.toDevice, sizeof(toDevice)) == 0 &&
         std::memcmp(fill, o.fill, sizeof(fill)) == 0 &&
         std::memcmp(stroke, o.stroke, sizeof(stroke)) == 0 && lineWidth == o.lineWidth &&
         miterLimit == o.miterLimit && dashPhase == o.dashPhase && fillOpacity == o.fillOpacity &&
         strokeOpacity == o.strokeOpacity && lineCap == o.lineCap && lineJoin == o.lineJoin &&
         flatness == o.flatness && dash == o.dash;
}

int SplashOutputDev::beginTilingFill(GfxGraphicsState *state, TilingTile *tile) {
  const GfxTilingPattern *pattern = tile ? tile->pattern : nullptr;
  if (!pattern || !state || !tileFormat(pixelFormat) || drawingGlyphSlot() ||
      !(tile->cellCount > kMinTiledCells) || tileFrames.size() >= kMaxTileDepth) {
    return kTilingCells;
  }
  const double *m = tile->toDevice;
  const double xStep = std::fabs(pattern->xStep), yStep = std::fabs(pattern->yStep);
  // One step across and one up, on the device.
  const double ux = xStep * m[0], uy = xStep * m[1], vx = yStep * m[2], vy = yStep * m[3];
  const double area = std::fabs(ux * vy - uy * vx);
  const double lengthU = std::hypot(ux, uy), lengthV = std::hypot(vx, vy);
  // Cells large on the device cost their area drawn one by one as well.
  if (!(area > 0 && area <= kMaxTiledCellArea) || !(lengthU < kMaxTileSide) ||
      !(lengthV < kMaxTileSide)) {
    return kTilingCells;
  }
  double fromDevice[6];
  if (!invertMatrix(m, fromDevice)) {
    return kTilingCells;
  }
  TileKey key;
  key.number = pattern->objectNumber;
  key.generation = pattern->objectGeneration;
  key.paintType = pattern->paintType;
  std::memcpy(key.toDevice, m, sizeof(key.toDevice));
  raster->fillPattern()->colorAt(0, 0, key.fill);
  raster->strokePattern()->colorAt(0, 0, key.stroke);
  key.lineWidth = state->lineWidth;
  key.miterLimit = state->miterLimit;
  key.dashPhase = state->dashPhase;
  key.fillOpacity = state->fillOpacity;
  key.strokeOpacity = state->strokeOpacity;
  key.lineCap = state->lineCap;
  key.lineJoin = state->lineJoin;
  key.flatness = state->flatness;
  key.dash.assign(state->dashArray, state->dashArray + std::max(0, state->dashCount));
  if (key.keyed()) {
    for (auto kept = keptTiles.rbegin(); kept != keptTiles.rend(); ++kept) {
      if (kept->first == key) {
        const std::shared_ptr<SplashTile> found = kept->second;
        paintTile(state, *found);
        return kTilingDrawn;
      }
    }
  }

  const double sU = ux < 0 || (ux == 0 && uy < 0) ? -1 : 1;
  const double sV = vy < 0 || (vy == 0 && vx < 0) ? -1 : 1;
  // The tile's corner: the pixel corner at or before the device point of the cell box's
  // corner, in pattern space (pu, pv).
  const double *b = pattern->bbox;
  const double bx0 = std::fmin(b[0], b[2]), bx1 = std::fmax(b[0], b[2]);
  const double by0 = std::fmin(b[1], b[3]), by1 = std::fmax(b[1], b[3]);
  const double cx = std::floor(m[0] * bx0 + m[2] * by0 + m[4]);
  const double cy = std::floor(m[1] * bx0 + m[3] * by0 + m[5]);
  if (!(std::fabs(cx) < 1e9 && std::fabs(cy) < 1e9)) {
    return kTilingCells;
  }
  const double pu = fromDevice[0] * cx + fromDevice[2] * cy + fromDevice[4];
  const double pv = fromDevice[1] * cx + fromDevice[3] * cy + fromDevice[5];

  // The tile spanning stepsU steps across and stepsV up; false when it would take more cell
  // runs than the fill's own cells, or too many.
  int width = 0, height = 0;
  double toTile[6], x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  auto plan = [&](int stepsU, int stepsV) {
    width = std::max(1, static_cast<int>(std::lround(stepsU * lengthU)));
    height = std::max(1, static_cast<int>(std::lround(stepsV * lengthV)));
    if (width > kMaxTileSide || height > kMaxTileSide ||
        static_cast<long long>(width) * height > kMaxTileSide * 256LL) {
      return false;
    }
    // Pattern space to tile space: the tile's steps across are its width, those up its height.
    const double spanU = stepsU * xStep, spanV = stepsV * yStep;
    const double t[6] = {width * sU / spanU,       0, 0, height * sV / spanV,
                         -width * sU * pu / spanU, -height * sV * pv / spanV};
    std::memcpy(toTile, t, sizeof(t));
    // The cells whose box reaches the tile or the pixel around it.
    const double uA = pu - sU * spanU / width, uB = pu + sU * spanU * (1 + 1.0 / width);
    const double vA = pv - sV * spanV / height, vB = pv + sV * spanV * (1 + 1.0 / height);
    x0 = std::floor((std::fmin(uA, uB) - bx1) / xStep);
    x1 = std::floor((std::fmax(uA, uB) - bx0) / xStep) + 1;
    y0 = std::floor((std::fmin(vA, vB) - by1) / yStep);
    y1 = std::floor((std::fmax(vA, vB) - by0) / yStep) + 1;
    const double cells = (x1 - x0) * (y1 - y0);
    return cells >= 1 && cells <= kMaxTileCells && 2 * cells < tile->cellCount &&
           std::fabs(x0) < 1e9 && std::fabs(y0) < 1e9;
  };

  // A tile of as many steps as come to whole pixels, else of one step.
  if (!plan(tileSteps(lengthU), tileSteps(lengthV)) && !plan(1, 1)) {
    return kTilingCells;
  }

  TileFrame frame;
  frame.key = std::move(key);
  frame.tile = std::make_shared<SplashTile>();
  frame.tile->width = width;
  frame.tile->height = height;
  concatMatrices(fromDevice, toTile, frame.tile->toTile);
  for (SplashPixmap *&pass : frame.passes) {
    pass = new SplashPixmap(width, height, 1, pixelFormat, true);
  }
  if (!frame.passes[0]->data() || !frame.passes[1]->data()) {
    delete frame.passes[0];
    delete frame.passes[1];
    return kTilingCells;
  }
  tileFrames.push_back(std::move(frame));
  std::memcpy(tile->toTile, toTile, sizeof(toTile));
  tile->width = width;
  tile->height = height;
  tile->x0 = static_cast<int>(x0);
  tile->x1 = static_cast<int>(x1);
  tile->y0 = static_cast<int>(y0);
  tile->y1 = static_cast<int>(y1);
  tile->passes = 2;
  return kTilingDrawTile;
}

void SplashOutputDev::beginTilePass(GfxGraphicsState *state, int pass) {
  if (tileFrames.empty() || pass < 0 || pass > 1 || tileFrames.back().savedRaster) {
    return;
  }
  TileFrame &frame = tileFrames.back();
  frame.savedPixmap = pixmap;
  frame.savedRaster = raster;
  pixmap = frame.passes[pass];
  raster = new SplashRaster(pixmap);
  // Over black, then over white: what a pixel keeps of its paper is what it lets through.
  unsigned char paper[4];
  std::memset(paper, pass == 0 ? 0 : 255, sizeof(paper));
  raster->clearTo(paper);
  // The cells start from the fill's state, its opacity included; its blend mode and soft mask
  // apply when the tile is laid on the page.
  syncAllState(state);
  onFillAlphaChanged(state);
  onStrokeAlphaChanged(state);
}

void SplashOutputDev::endTilePass(GfxGraphicsState *) {
  if (tileFrames.empty() || !tileFrames.back().savedRaster) {
    return;
  }
  TileFrame &frame = tileFrames.back();
  delete raster;
  raster = frame.savedRaster;
  pixmap = frame.savedPixmap;
  frame.savedRaster = nullptr;
  frame.savedPixmap = nullptr;
}

void SplashOutputDev::endTilingFill(GfxGraphicsState *state) {
  if (tileFrames.empty()) {
    return;
  }
  endTilePass(state);
  TileFrame frame = std::move(tileFrames.back());
  tileFrames.pop_back();
  SplashTile &tile = *frame.tile;
  const int n = splashComponentCount[pixelFormat];
  const std::size_t count = static_cast<std::size_t>(tile.width) * tile.height;
  tile.colors.assign(4 * count, 0);
  tile.alphas.assign(count, 0);
  for (int y = 0; y < tile.height; ++y) {
    for (int x = 0; x < tile.width; ++x) {
      const unsigned char *overBlack = frame.passes[0]->pixelAddress(x, y);
      const unsigned char *overWhite = frame.passes[1]->pixelAddress(x, y);
      int through = 0;
      for (int k = 0; k < n; ++k) {
        through = std::max(through, overWhite[k] - overBlack[k]);
      }
      const int alpha = 255 - std::min(255, through);
      const std::size_t i = static_cast<std::size_t>(y) * tile.width + x;
      tile.alphas[i] = static_cast<unsigned char>(alpha);
      for (int k = 0; alpha > 0 && k < n; ++k) {
        tile.colors[4 * i + k] =
            static_cast<unsigned char>(std::min(255, (overBlack[k] * 255 + alpha / 2) / alpha));
      }
    }
  }
  delete frame.passes[0];
  delete frame.passes[1];
  if (frame.key.keyed()) {
    // Kept within the count and the bytes, the oldest dropped first.
    auto bytesOf = [](const SplashTile &t) { return t.colors.size() + t.alphas.size(); };
    std::size_t bytes = bytesOf(tile);
    for (const auto &kept : keptTiles) {
      bytes += bytesOf(*kept.second);
    }
    while (!keptTiles.empty() &&
           (keptTiles.size() >= static_cast<std::size_t>(kMaxKeptTiles) ||
            bytes > kMaxKeptTileBytes)) {
      bytes -= bytesOf(*keptTiles.front().second);
      keptTiles.erase(keptTiles.begin());
    }
    if (bytes <= kMaxKeptTileBytes) {
      keptTiles.emplace_back(std::move(frame.key), frame.tile);
    }
  }
  paintTile(state, tile);
}

void SplashOutputDev::paintTile(GfxGraphicsState *state, const SplashTile &tile) {
  int painted[4];
  raster->fillBoxWithTile(pixelIndex(state->clipMinX), pixelIndex(state->clipMinY),
                          pixelIndex(state->clipMaxX), pixelIndex(state->clipMaxY), tile, painted);
  pagePainted = 1;
  if (painted[0] <= painted[2] && capturingImages()) {
    raster->captureRegion(painted[0], painted[1], painted[2] + 1, painted[3] + 1);
  }
}

void SplashOutputDev::dropTileFrames() {
  while (!tileFrames.empty()) {
    endTilePass(nullptr);
    delete tileFrames.back().passes[0];
    delete tileFrames.back().passes[1];
    tileFrames.pop_back();
  }
}
