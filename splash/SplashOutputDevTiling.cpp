// Tiling fills of many small cells: one period of the pattern is drawn into a tile, whose
// pixels are repeated over the fill's clip; or, for the many small fills of one pattern, the
// cells of one period are drawn each alone into stamps, laid where each fill's cells lie.
//
// The tile's axes follow the pattern's steps, turned to run right and down on the device where
// they can, and it spans as many steps as come to whole pixels (or nearly): an upright pattern
// gets a tile lying on the device's pixels, and its fill is the same, pixel for pixel, as its
// cells drawn one by one. Otherwise the tile's span is rounded to whole tile pixels, and each
// device pixel takes the tile pixel under its centre, so the pattern keeps its true period.
//
// A tile also shows, in the pixels a fill's clip takes at its edges, the cells just beyond
// the fill that the cells drawn one by one leave out; over a large fill that is a thin edge,
// over a fill of a few cells it would widen every fill by a pixel. Stamps keep to the fill's
// own cells: where the steps run along the device's axes, every so many steps (those that come
// to whole pixels) a cell lies where a cell of the first period lies, moved by whole pixels,
// and is painted from that cell's stamp.
#include "splash/SplashOutputDev.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "gfx/AffineMatrix.h"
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

// Formats a tile is drawn in: a byte per component, no alpha.
bool tileFormat(SplashPixelFormat format) {
  return format == kPixelMono8 || format == kPixelRgb8 || format == kPixelBgr8;
}

// A device coordinate as a pixel index kept well within the int range.
int pixelIndex(double v) {
  const double f = std::floor(v);
  return !(f > -1e6) ? -1000000 : !(f < 1e6) ? 1000000 : static_cast<int>(f);
}

// Steps a cell's place within its pixels may take to come back, for stamps.
constexpr int kMaxStampSteps = 72;

// How many steps of `length` device pixels come back to a cell's place within its pixels: the
// fewest whose length is whole pixels, up to rounding, else as for a tile. Steps of whole or
// half points at the usual resolutions come back within 72 steps.
int stampSteps(double length) {
  for (int k = 1; k <= kMaxStampSteps; ++k) {
    const double span = k * length;
    if (span >= 1 && std::fabs(span - std::round(span)) <= 1e-9 * span) {
      return k;
    }
  }
  return tileSteps(length);
}

// v modulo n (n > 0), in 0 .. n - 1.
int floorMod(int v, int n) {
  const int r = v % n;
  return r < 0 ? r + n : r;
}

// A step on the device that runs along one of its axes.
bool alongAxis(double x, double y) {
  return std::fabs(x) <= 1e-9 * std::fabs(y) || std::fabs(y) <= 1e-9 * std::fabs(x);
}

// The colours and opacities of a tile drawn over black and over white: what a pixel keeps of
// its paper is what it lets through.
void tileFromPasses(const SplashPixmap &overBlackPass, const SplashPixmap &overWhitePass,
                    int components, SplashTile *tile) {
  const std::size_t count = static_cast<std::size_t>(tile->width) * tile->height;
  tile->colors.assign(4 * count, 0);
  tile->alphas.assign(count, 0);
  for (int y = 0; y < tile->height; ++y) {
    for (int x = 0; x < tile->width; ++x) {
      const unsigned char *overBlack = overBlackPass.pixelAddress(x, y);
      const unsigned char *overWhite = overWhitePass.pixelAddress(x, y);
      int through = 0;
      for (int k = 0; k < components; ++k) {
        through = std::max(through, overWhite[k] - overBlack[k]);
      }
      const int alpha = 255 - std::min(255, through);
      const std::size_t i = static_cast<std::size_t>(y) * tile->width + x;
      tile->alphas[i] = static_cast<unsigned char>(alpha);
      for (int k = 0; alpha > 0 && k < components; ++k) {
        tile->colors[4 * i + k] =
            static_cast<unsigned char>(std::min(255, (overBlack[k] * 255 + alpha / 2) / alpha));
      }
    }
  }
}

std::size_t tileBytes(const SplashTile &tile) {
  return tile.colors.size() + tile.alphas.size();
}

// The device pixels of the stamp of cell (a, b): its cell box through m, from the pixel of
// its lowest corner to that of its highest (as a clip to the box takes them). False when they
// are too many or out of range.
struct StampBox {
  int x0 = 0, y0 = 0, width = 0, height = 0;
};
bool stampBox(const double *m, const double *bbox, double xStep, double yStep, int a, int b,
              StampBox *out) {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  for (int k = 0; k < 4; ++k) {
    const double px = bbox[k & 1 ? 2 : 0] + a * xStep, py = bbox[k & 2 ? 3 : 1] + b * yStep;
    const double x = m[0] * px + m[2] * py + m[4], y = m[1] * px + m[3] * py + m[5];
    xMin = k == 0 || x < xMin ? x : xMin;
    xMax = k == 0 || x > xMax ? x : xMax;
    yMin = k == 0 || y < yMin ? y : yMin;
    yMax = k == 0 || y > yMax ? y : yMax;
  }
  if (!(std::fabs(xMin) < 1e6 && std::fabs(xMax) < 1e6 && std::fabs(yMin) < 1e6 &&
        std::fabs(yMax) < 1e6)) {
    return false;
  }
  out->x0 = static_cast<int>(std::floor(xMin));
  out->y0 = static_cast<int>(std::floor(yMin));
  out->width = static_cast<int>(std::floor(xMax)) - out->x0 + 1;
  out->height = static_cast<int>(std::floor(yMax)) - out->y0 + 1;
  return static_cast<long long>(out->width) * out->height <= SplashOutputDev::kMaxStampPixels;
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

std::size_t SplashOutputDev::TileKeyHash::operator()(const TileKey &key) const {
  // FNV-1a over what equal keys hold byte for byte.
  std::size_t h = 1469598103934665603ull;
  auto mix = [&h](const void *data, std::size_t size) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i) {
      h = (h ^ p[i]) * 1099511628211ull;
    }
  };
  mix(&key.number, sizeof(key.number));
  mix(&key.generation, sizeof(key.generation));
  mix(&key.paintType, sizeof(key.paintType));
  mix(key.toDevice, sizeof(key.toDevice));
  mix(key.fill, sizeof(key.fill));
  mix(key.stroke, sizeof(key.stroke));
  return h;
}

std::size_t SplashOutputDev::CellStamps::bytes() const {
  std::size_t bytes = 0;
  for (const std::shared_ptr<SplashTile> &stamp : stamps) {
    bytes += stamp ? tileBytes(*stamp) : 0;
  }
  return bytes;
}

std::size_t SplashOutputDev::KeptTile::bytes() const {
  return (tile ? tileBytes(*tile) : 0) + (stamps ? stamps->bytes() : 0);
}

SplashOutputDev::TileKey SplashOutputDev::tilingKey(GfxGraphicsState *state,
                                                    const GfxTilingPattern *pattern,
                                                    const double *m) {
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
  return key;
}

SplashOutputDev::KeptTile *SplashOutputDev::findKept(const TileKey &key, bool stamps) {
  if (!key.keyed()) {
    return nullptr;
  }
  for (auto kept = keptTiles.rbegin(); kept != keptTiles.rend(); ++kept) {
    if ((stamps ? kept->stamps != nullptr : kept->tile != nullptr) && kept->key == key) {
      return &*kept;
    }
  }
  return nullptr;
}

void SplashOutputDev::keepTile(KeptTile entry) {
  if (!entry.key.keyed()) {
    return;
  }
  // The entry it replaces (stamps that gained some) goes first.
  const bool stamps = entry.stamps != nullptr;
  keptTiles.erase(std::remove_if(keptTiles.begin(), keptTiles.end(),
                                 [&](const KeptTile &kept) {
                                   return (kept.stamps != nullptr) == stamps &&
                                          kept.key == entry.key;
                                 }),
                  keptTiles.end());
  // Kept within the count and the bytes, the oldest dropped first.
  std::size_t bytes = entry.bytes();
  for (const KeptTile &kept : keptTiles) {
    bytes += kept.bytes();
  }
  while (!keptTiles.empty() && (keptTiles.size() >= static_cast<std::size_t>(kMaxKeptTiles) ||
                                bytes > kMaxKeptTileBytes)) {
    bytes -= keptTiles.front().bytes();
    keptTiles.erase(keptTiles.begin());
  }
  if (bytes <= kMaxKeptTileBytes) {
    keptTiles.push_back(std::move(entry));
  }
}

int SplashOutputDev::beginTilingFill(GfxGraphicsState *state, TilingTile *tile) {
  const GfxTilingPattern *pattern = tile ? tile->pattern : nullptr;
  if (!pattern || !state || !tileFormat(pixelFormat) || drawingGlyphSlot() ||
      !(tile->cellCount > 0) || tileFrames.size() >= kMaxTileDepth) {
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
  TileKey key = tilingKey(state, pattern, m);
  // A fill of many cells by itself; or one of a key whose fills, this one and those before it
  // drawn cell by cell since its last tile, come to many.
  const bool many = tile->cellCount > kMinTiledCells;
  if (many) {
    if (const KeptTile *kept = findKept(key, false)) {
      const std::shared_ptr<SplashTile> found = kept->tile;
      paintTile(state, *found);
      return kTilingDrawn;
    }
  }
  double asked = tile->cellCount, before = 0;
  double *spent = nullptr;
  if (key.keyed()) {
    if (tileCellsAsked.size() >= kMaxCountedTileKeys && !tileCellsAsked.count(key)) {
      tileCellsAsked.clear();
    }
    spent = &tileCellsAsked[key];
    before = *spent;
    asked += before;
  }
  const bool shared = before > 0 && asked > kMinTiledCells;
  // Cells drawn one by one are counted against the pattern's tile.
  auto byCells = [&] {
    if (spent) {
      *spent = asked;
    }
    return kTilingCells;
  };
  if (!many && !shared) {
    return byCells();
  }
  // The fills of a key are painted from its cells' stamps where they can be.
  auto stamped = [&] {
    const int answer = beginStampedFill(tile, key);
    if (answer != kTilingCells) {
      *spent = asked;
    }
    return answer;
  };
  if (!many) {
    const int answer = stamped();
    if (answer != kTilingCells) {
      return answer;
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
    return byCells();
  }
  const double pu = fromDevice[0] * cx + fromDevice[2] * cy + fromDevice[4];
  const double pv = fromDevice[1] * cx + fromDevice[3] * cy + fromDevice[5];

  // The tile spanning stepsU steps across and stepsV up, with the cell runs it takes (twice
  // its cells; 0 when it would be too large or take too many).
  struct Plan {
    double runs = 0;
    int width = 0, height = 0;
    double toTile[6] = {1, 0, 0, 1, 0, 0};
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  };
  auto plan = [&](int stepsU, int stepsV) {
    Plan p;
    p.width = std::max(1, static_cast<int>(std::lround(stepsU * lengthU)));
    p.height = std::max(1, static_cast<int>(std::lround(stepsV * lengthV)));
    if (p.width > kMaxTileSide || p.height > kMaxTileSide ||
        static_cast<long long>(p.width) * p.height > kMaxTileSide * 256LL) {
      return p;
    }
    // Pattern space to tile space: the tile's steps across are its width, those up its height.
    const double spanU = stepsU * xStep, spanV = stepsV * yStep;
    const double t[6] = {p.width * sU / spanU,       0, 0, p.height * sV / spanV,
                         -p.width * sU * pu / spanU, -p.height * sV * pv / spanV};
    std::memcpy(p.toTile, t, sizeof(t));
    // The cells whose box reaches the tile or the pixel around it.
    const double uA = pu - sU * spanU / p.width, uB = pu + sU * spanU * (1 + 1.0 / p.width);
    const double vA = pv - sV * spanV / p.height, vB = pv + sV * spanV * (1 + 1.0 / p.height);
    p.x0 = std::floor((std::fmin(uA, uB) - bx1) / xStep);
    p.x1 = std::floor((std::fmax(uA, uB) - bx0) / xStep) + 1;
    p.y0 = std::floor((std::fmin(vA, vB) - by1) / yStep);
    p.y1 = std::floor((std::fmax(vA, vB) - by0) / yStep) + 1;
    const double cells = (p.x1 - p.x0) * (p.y1 - p.y0);
    if (cells >= 1 && cells <= kMaxTileCells && std::fabs(p.x0) < 1e9 && std::fabs(p.y0) < 1e9) {
      p.runs = 2 * cells;
    }
    return p;
  };
  const int stepsU = tileSteps(lengthU), stepsV = tileSteps(lengthV);
  const Plan whole = plan(stepsU, stepsV);
  const Plan single = stepsU == 1 && stepsV == 1 ? whole : plan(1, 1);

  // A fill of many cells: a tile of as many steps as come to whole pixels, else of one step,
  // when that takes fewer cell runs than the fill.
  const Plan *chosen = nullptr;
  if (many) {
    chosen = whole.runs > 0 && whole.runs < tile->cellCount     ? &whole
             : single.runs > 0 && single.runs < tile->cellCount ? &single
                                                                : nullptr;
  }
  // The fills of a key, else: its tile of whole pixels once the cells asked for come to more
  // than it takes (of one step only when that one cannot be made).
  if (!chosen && shared) {
    if (many) {
      const int answer = stamped();
      if (answer != kTilingCells) {
        return answer;
      }
    }
    if (const KeptTile *kept = findKept(key, false)) {
      const std::shared_ptr<SplashTile> found = kept->tile;
      paintTile(state, *found);
      return kTilingDrawn;
    }
    chosen = whole.runs > 0 && whole.runs < asked                       ? &whole
             : whole.runs == 0 && single.runs > 0 && single.runs < asked ? &single
                                                                         : nullptr;
  }
  if (!chosen) {
    return byCells();
  }
  if (spent) {
    *spent = 0;
  }

  TileFrame frame;
  frame.key = std::move(key);
  frame.tile = std::make_shared<SplashTile>();
  frame.tile->width = chosen->width;
  frame.tile->height = chosen->height;
  concatMatrices(fromDevice, chosen->toTile, frame.tile->toTile);
  for (std::unique_ptr<SplashPixmap> &pass : frame.passes) {
    pass.reset(new SplashPixmap(chosen->width, chosen->height, 1, pixelFormat, true));
  }
  if (!frame.passes[0]->data() || !frame.passes[1]->data()) {
    return kTilingCells;
  }
  tileFrames.push_back(std::move(frame));
  std::memcpy(tile->toTile, chosen->toTile, sizeof(chosen->toTile));
  tile->width = chosen->width;
  tile->height = chosen->height;
  tile->x0 = static_cast<int>(chosen->x0);
  tile->x1 = static_cast<int>(chosen->x1);
  tile->y0 = static_cast<int>(chosen->y0);
  tile->y1 = static_cast<int>(chosen->y1);
  tile->passes = 2;
  return kTilingDrawTile;
}

int SplashOutputDev::beginStampedFill(TilingTile *tile, const TileKey &key) {
  const GfxTilingPattern *pattern = tile->pattern;
  const double *m = tile->toDevice;
  const double xStep = std::fabs(pattern->xStep), yStep = std::fabs(pattern->yStep);
  const double ux = xStep * m[0], uy = xStep * m[1], vx = yStep * m[2], vy = yStep * m[3];
  const double columns = static_cast<double>(tile->cellX1) - tile->cellX0;
  const double rows = static_cast<double>(tile->cellY1) - tile->cellY0;
  if (!key.keyed() || !alongAxis(ux, uy) || !alongAxis(vx, vy) || !(columns > 0) ||
      !(rows > 0) || columns * rows != tile->cellCount || columns * rows > kMaxTileCells) {
    return kTilingCells;
  }
  const KeptTile *kept = findKept(key, true);
  std::shared_ptr<CellStamps> stamps = kept ? kept->stamps : std::make_shared<CellStamps>();
  if (!kept) {
    stamps->classesU = stampSteps(std::hypot(ux, uy));
    stamps->classesV = stampSteps(std::hypot(vx, vy));
    stamps->stamps.resize(static_cast<std::size_t>(stamps->classesU) * stamps->classesV);
  }
  // The cells of the first period whose stamps the fill needs and has not got.
  const int classesU = stamps->classesU, classesV = stamps->classesV;
  std::vector<int> missing;
  for (int j = 0; j < std::min<double>(rows, classesV); ++j) {
    for (int i = 0; i < std::min<double>(columns, classesU); ++i) {
      const int a = floorMod(tile->cellX0 + i, classesU), b = floorMod(tile->cellY0 + j, classesV);
      StampBox box;
      if (!stamps->stamps[a + classesU * b]) {
        if (!stampBox(m, pattern->bbox, xStep, yStep, a, b, &box)) {
          return kTilingCells;
        }
        missing.push_back(a + classesU * b);
      }
    }
  }
  if (missing.empty()) {
    paintStamps(*tile, *stamps);
    return kTilingDrawn;
  }
  TileFrame frame;
  frame.key = key;
  frame.stamps = std::move(stamps);
  frame.missing = std::move(missing);
  frame.request = tile;
  tile->passes = 2 * static_cast<int>(frame.missing.size());
  // One cell a pass.
  tile->x0 = tile->y0 = 0;
  tile->x1 = tile->y1 = 1;
  tileFrames.push_back(std::move(frame));
  return kTilingDrawTile;
}

void SplashOutputDev::beginTilePass(GfxGraphicsState *state, int pass) {
  if (tileFrames.empty() || pass < 0 || tileFrames.back().inPass) {
    return;
  }
  TileFrame &frame = tileFrames.back();
  if (frame.stamps) {
    // Pass 2k draws the k-th missing cell over black, pass 2k + 1 over white.
    if (pass >= 2 * static_cast<int>(frame.missing.size())) {
      return;
    }
    TilingTile *request = frame.request;
    const int cell = frame.missing[pass / 2];
    const int a = cell % frame.stamps->classesU, b = cell / frame.stamps->classesU;
    StampBox box;
    const GfxTilingPattern *pattern = request->pattern;
    stampBox(request->toDevice, pattern->bbox, std::fabs(pattern->xStep),
             std::fabs(pattern->yStep), a, b, &box);
    if (pass % 2 == 0) {
      for (std::unique_ptr<SplashPixmap> &p : frame.passes) {
        p.reset();
        p.reset(new SplashPixmap(box.width, box.height, 1, pixelFormat, true));
      }
    }
    // Nothing is drawn into a pixmap that could not be made.
    request->x0 = a;
    request->y0 = b;
    request->x1 = frame.passes[pass % 2]->data() ? a + 1 : a;
    request->y1 = b + 1;
    std::memcpy(request->toTile, request->toDevice, sizeof(request->toTile));
    request->toTile[4] -= box.x0;
    request->toTile[5] -= box.y0;
    request->width = box.width;
    request->height = box.height;
    frame.stampX = box.x0;
    frame.stampY = box.y0;
    frame.stampWidth = box.width;
    frame.stampHeight = box.height;
    if (!frame.passes[pass % 2]->data()) {
      return;
    }
  } else if (pass > 1) {
    return;
  }
  // The pass's raster is made before anything changes, so that a failure leaves the page's.
  SplashPixmap *target = frame.passes[pass % 2].get();
  std::unique_ptr<SplashRaster> passRaster(new SplashRaster(target));
  frame.pass = pass;
  frame.inPass = true;
  // Both passes' pixmaps are held while it draws.
  const long long pixels = 2LL * target->width() * target->height();
  pushOffPage(OffPageKind::kTilePass, target, passRaster.release(), pixels);
  // Over black, then over white: what a pixel keeps of its paper is what it lets through.
  unsigned char paper[4];
  std::memset(paper, pass % 2 == 0 ? 0 : 255, sizeof(paper));
  raster->clearTo(paper);
  // The cells start from the fill's state, its opacity included; its blend mode and soft mask
  // apply when the tile is laid on the page.
  syncAllState(state);
  onFillAlphaChanged(state);
  onStrokeAlphaChanged(state);
}

void SplashOutputDev::endTilePass(GfxGraphicsState *) {
  if (tileFrames.empty() || !tileFrames.back().inPass ||
      !popOffPageThrough(OffPageKind::kTilePass)) {
    return;
  }
  TileFrame &frame = tileFrames.back();
  if (frame.stamps && frame.pass % 2 == 1) {
    // The cell's two passes make its stamp.
    auto stamp = std::make_shared<SplashTile>();
    stamp->width = frame.stampWidth;
    stamp->height = frame.stampHeight;
    stamp->toTile[4] = -frame.stampX;
    stamp->toTile[5] = -frame.stampY;
    tileFromPasses(*frame.passes[0], *frame.passes[1], splashComponentCount[pixelFormat],
                   stamp.get());
    frame.stamps->stamps[frame.missing[frame.pass / 2]] = std::move(stamp);
  }
}

void SplashOutputDev::endTilingFill(GfxGraphicsState *state) {
  if (tileFrames.empty()) {
    return;
  }
  endTilePass(state);
  TileFrame frame = std::move(tileFrames.back());
  tileFrames.pop_back();
  if (!frame.stamps) {
    tileFromPasses(*frame.passes[0], *frame.passes[1], splashComponentCount[pixelFormat],
                   frame.tile.get());
  }
  for (std::unique_ptr<SplashPixmap> &pass : frame.passes) {
    pass.reset();
  }
  if (frame.stamps) {
    keepTile({frame.key, nullptr, frame.stamps});
    paintStamps(*frame.request, *frame.stamps);
    return;
  }
  keepTile({std::move(frame.key), frame.tile, nullptr});
  paintTile(state, *frame.tile);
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

void SplashOutputDev::paintStamps(const TilingTile &tile, const CellStamps &stamps) {
  const GfxTilingPattern *pattern = tile.pattern;
  const double *m = tile.toDevice;
  const double xStep = std::fabs(pattern->xStep), yStep = std::fabs(pattern->yStep);
  const int classesU = stamps.classesU, classesV = stamps.classesV;
  int box[4] = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  // Row by row, as the cells are drawn one by one.
  for (int j = tile.cellY0; j < tile.cellY1; ++j) {
    for (int i = tile.cellX0; i < tile.cellX1; ++i) {
      const int a = floorMod(i, classesU), b = floorMod(j, classesV);
      const SplashTile *stamp = stamps.stamps[a + classesU * b].get();
      if (!stamp || !stamp->usable()) {
        continue;
      }
      // The cell lies where cell (a, b) lies, moved by (nearly) whole pixels.
      const double du = (static_cast<double>(i) - a) * xStep;
      const double dv = (static_cast<double>(j) - b) * yStep;
      const double dx = std::round(m[0] * du + m[2] * dv);
      const double dy = std::round(m[1] * du + m[3] * dv);
      if (!(std::fabs(dx) < 1e6 && std::fabs(dy) < 1e6)) {
        continue;
      }
      int painted[4];
      raster->paintTileAt(static_cast<int>(-stamp->toTile[4] + dx),
                          static_cast<int>(-stamp->toTile[5] + dy), *stamp, painted);
      if (painted[0] <= painted[2]) {
        box[0] = std::min(box[0], painted[0]);
        box[1] = std::min(box[1], painted[1]);
        box[2] = std::max(box[2], painted[2]);
        box[3] = std::max(box[3], painted[3]);
      }
    }
  }
  pagePainted = 1;
  if (box[0] <= box[2] && capturingImages()) {
    raster->captureRegion(box[0], box[1], box[2] + 1, box[3] + 1);
  }
}
