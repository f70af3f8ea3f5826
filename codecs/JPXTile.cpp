/*
 * Turns one tile's packets into finished samples in three stages that share the state kept in
 * JPXTile. `build` must succeed first: it works out the geometry, picks the coding and
 * quantisation styles, and allocates the code-blocks, tag trees and coefficient arrays.
 * `readPackets` then parses packet headers in progression order and records where each
 * code-block's bytes lie in the tile's pool; block, tag tree and packet cursor state carries over
 * from one call to the next. `finish` decodes the blocks into the coefficient arrays, runs the
 * inverse wavelet and component transforms in place, and leaves clamped samples in the same
 * arrays.
 */
#include "codecs/JPXTile.h"

#include "codecs/DecoderLimits.h"
#include "codecs/JPXCodeBlock.h"
#include "codecs/JPXTransform.h"

#include <algorithm>
#include <climits>

namespace {

// Rounds towards plus infinity for either sign of `a`; `b` must be positive. Negative values occur
// when a subband offset is taken from a tile edge at 0: ceilDiv(-1, 2) is 0, while ceilDiv(5, 4)
// is 2.
int64_t ceilDiv(int64_t a, int64_t b) {
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Rounds towards minus infinity, which plain C++ division does not do for negative values:
// floorDiv(-3, 4) is -((3 + 3) / 4) = -1. `b` must be positive.
int64_t floorDiv(int64_t a, int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// A zero-bit-plane count at this value or above leaves no bit plane to decode (a band has
// at most 31 magnitude bits), so its tag tree is decoded no further.
constexpr int kMaxZeroPlanes = 64;
// Coding passes a code-block may accumulate; past the last bit plane they are ignored.
constexpr int kMaxPasses = 1 << 20;

// Gives 0 for 1 and below; 6 gives 2 and 164 gives 7.
int floorLog2(int v) {
  int n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

} // namespace

// Packet-header bits: most significant first; after a 0xFF byte the next byte gives only
// its 7 low bits. Reading past the end sets `failed` and gives 0 bits.
struct JPXHeaderBits {
  const uint8_t *start;
  const uint8_t *pos;
  const uint8_t *end;
  uint32_t byte = 0;
  // Bits of `byte` not yet handed out; the next one given is bit number left - 1.
  int left = 0;
  bool lastFF = false;
  bool failed = false;

  JPXHeaderBits(const uint8_t *begin, const uint8_t *endA) : start(begin), pos(begin), end(endA) {}

  int bit() {
    if (left == 0) {
      if (pos >= end) {
        failed = true;
        return 0;
      }
      byte = *pos++;
      // `lastFF` still describes the previous byte here, so it must be read before the next line
      // updates it for this one.
      left = lastFF ? 7 : 8;
      lastFF = byte == 0xFF;
    }
    --left;
    return static_cast<int>((byte >> left) & 1);
  }

  // n bits as a number, held at 2^33 once larger (no length can be that long).
  uint64_t bits(int n) {
    // `n` can reach 262 (a length indicator of 255 plus 7), so the cap is what keeps the shift
    // from overflowing. Once at 2^33 the value stays there, since doubling it only brings it back
    // to the cap.
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
      v = std::min<uint64_t>((v << 1) | static_cast<uint64_t>(bit()), uint64_t(1) << 33);
    return v;
  }

  // The header ends on a byte boundary; a header byte 0xFF is always followed by one more
  // (its stuffed bit), which still belongs to the header.
  void align() {
    left = 0;
    // Without this skip the stuffed byte after a closing 0xFF would be taken for the first byte of
    // the packet's body.
    if (lastFF && pos < end) ++pos;
    lastFF = false;
  }

  // A byte only partly read counts as whole, so the figure marks the start of the body only after
  // `align`.
  size_t consumed() const { return static_cast<size_t>(pos - start); }
};

// JPXTagTree

void JPXTagTree::init(int w, int h) {
  // Each node starts as a lower bound of 0 that is not yet known to be exact. The nodes of all
  // levels share one array, leaves first, in the layout that `decode` rebuilds from the width and
  // height.
  width = w;
  height = h;
  const size_t nodes = static_cast<size_t>(nodeCount(w, h));
  value.assign(nodes, 0);
  known.assign(nodes, 0);
}

// Sums the grids from the leaves up to the single root, halving each side and rounding up. A 5 x 3
// grid gives 15 + 6 + 2 + 1 = 24 nodes.
int64_t JPXTagTree::nodeCount(int64_t w, int64_t h) {
  int64_t total = 0;
  for (;;) {
    total += w * h;
    if (w <= 1 && h <= 1) break;
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  return total;
}

// Walks from the root to leaf (x, y), reading bits only as far as `threshold` demands. A result
// below `threshold` is the leaf's exact value; otherwise it only says that the value is not below
// it. Nodes keep what was learnt, so a later call with a higher threshold goes on from there, and
// neighbouring leaves do not read their shared ancestors again.
int JPXTagTree::decode(JPXHeaderBits &bits, int x, int y, int threshold) {
  // Level offsets and widths, leaves first (a grid below 2^31 nodes has at most 33 levels).
  int offset[34], levelWidth[34];
  int levels = 0;
  for (int lw = width, lh = height, off = 0;; lw = (lw + 1) / 2, lh = (lh + 1) / 2) {
    offset[levels] = off;
    levelWidth[levels] = lw;
    off += lw * lh;
    ++levels;
    if ((lw <= 1 && lh <= 1) || levels == 34) break;
  }
  int low = 0;
  for (int l = levels - 1; l >= 0; --l) {
    // The ancestor of leaf (x, y) at level l covers 2^l leaves each way, hence the shifts.
    const size_t i = static_cast<size_t>(offset[l] + (y >> l) * levelWidth[l] + (x >> l));
    int &v = value[i];
    // A node is never smaller than its parent, so the parent's bound is taken over without reading
    // bits.
    if (v < low) v = low;
    // A 0 bit raises the bound by one and a 1 bit declares it exact: the bits 0, 0, 1 on a fresh
    // root give 2. If a parent stops at the threshold, its descendants on the path start there and
    // read nothing.
    while (!known[i] && v < threshold) {
      if (bits.bit())
        known[i] = 1;
      else
        ++v;
      if (bits.failed) return threshold;
    }
    low = v;
  }
  return low;
}

// JPXPacketOrder

void JPXPacketOrder::init(int progressionA, int layersA,
                          const std::vector<JPXTileComponent> &comps) {
  // Flattens the progression into a list of (resolution, component) slots, leaving the layer to be
  // counted by `advance`. Position plays no part, because `build` turns away a tile with more than
  // one precinct in a resolution before it gets here.
  progression = progressionA;
  layers = layersA;
  slots.clear();
  size_t maxResolutions = 0;
  for (const JPXTileComponent &tc : comps)
    maxResolutions = std::max(maxResolutions, tc.resolutions.size());
  auto add = [&](size_t r, size_t c) {
    const JPXTileComponent &tc = comps[c];
    // A component with fewer levels has no packets at the resolutions it lacks; an empty
    // resolution has no precinct and so no packets.
    if (r < tc.resolutions.size() && tc.resolutions[r].hasPackets())
      slots.push_back({static_cast<int>(r), static_cast<int>(c), 0, 0});
  };
  // These two orders finish one component before the next; the others go through the components
  // within each resolution.
  if (progression == 3 || progression == 4) {
    for (size_t c = 0; c < comps.size(); ++c)
      for (size_t r = 0; r < maxResolutions; ++r)
        add(r, c);
  } else {
    for (size_t r = 0; r < maxResolutions; ++r)
      for (size_t c = 0; c < comps.size(); ++c)
        add(r, c);
  }
  const int n = static_cast<int>(slots.size());
  // Marks the runs of slots with equal resolution, which progression 1 repeats for each layer. Two
  // components with two resolutions each give the slots (0,0) (0,1) (1,0) (1,1) and the groups [0,
  // 2) and [2, 4).
  for (int i = 0; i < n;) {
    int j = i;
    while (j < n && slots[j].resolution == slots[i].resolution)
      ++j;
    for (int k = i; k < j; ++k) {
      slots[k].groupStart = i;
      slots[k].groupEnd = j;
    }
    i = j;
  }
  currentLayer = 0;
  slotIndex = 0;
  finished = slots.empty() || layers <= 0;
}

void JPXPacketOrder::advance() {
  if (finished) return;
  const int n = static_cast<int>(slots.size());
  switch (progression) {
  case 0: // layer, resolution, component
    if (++slotIndex == n) {
      slotIndex = 0;
      if (++currentLayer == layers) finished = true;
    }
    break;
  case 1: { // resolution, layer, component
    // `s` stays bound to the slot just read, so the end of its own group is what the incremented
    // index is compared with.
    const Slot &s = slots[slotIndex];
    // At the end of a group the index jumps back for the next layer. After the last layer it is
    // left alone, as it already points at the first slot of the next group.
    if (++slotIndex == s.groupEnd) {
      if (++currentLayer < layers) {
        slotIndex = s.groupStart;
      } else {
        currentLayer = 0;
        if (slotIndex == n) finished = true;
      }
    }
    break;
  }
  case 2: // resolution, component, layer
  case 3: // component, resolution, layer
  case 4:
    if (++currentLayer == layers) {
      currentLayer = 0;
      if (++slotIndex == n) finished = true;
    }
    break;
  default: // an unknown order advances nothing
    break;
  }
}

namespace JPXTileDecoder {

namespace {

// Lays out one tile-component: resolutions, subbands and code-blocks. Returns the bytes
// its structures take (blocks and tag trees), or -1 when a count is impossible.
int64_t planComponent(JPXTileComponent &tc) {
  const JPXCodingStyle &cs = *tc.coding;
  const int levels = cs.levels;
  const bool empty = tc.width == 0 || tc.height == 0;
  const int64_t blockW = int64_t(1) << cs.blockWidthExp;
  const int64_t blockH = int64_t(1) << cs.blockHeightExp;
  int64_t bytes = 0;
  int64_t blockCount = 0;
  tc.resolutions.assign(static_cast<size_t>(levels) + 1, JPXResolution());
  for (int r = 0; r <= levels; ++r) {
    JPXResolution &res = tc.resolutions[static_cast<size_t>(r)];
    // Resolution r is the component reduced by 2^(levels - r). A width of 17 from column 0 with 2
    // levels gives 5, 9 and 17 columns for r = 0, 1 and 2.
    const int64_t div = int64_t(1) << (levels - r);
    res.x0 = ceilDiv(tc.x0, div);
    res.y0 = ceilDiv(tc.y0, div);
    res.x1 = ceilDiv(tc.x1, div);
    res.y1 = ceilDiv(tc.y1, div);
    // Decomposition level of this resolution's subbands.
    const int nb = r == 0 ? levels : levels - r + 1;
    const int64_t scale = int64_t(1) << nb;
    res.bandCount = r == 0 ? 1 : 3;
    int lowW = 0, lowH = 0;
    // The size of the next lower resolution tells where this one's high-pass bands begin in the
    // shared coefficient array.
    if (r > 0 && !empty) {
      const JPXResolution &low = tc.resolutions[static_cast<size_t>(r) - 1];
      lowW = static_cast<int>(low.x1 - low.x0);
      lowH = static_cast<int>(low.y1 - low.y0);
    }
    for (int b = 0; b < res.bandCount; ++b) {
      JPXBand &band = res.bands[b];
      band.orientation = r == 0 ? kJPXBandLL : b + 1;
      const int64_t xob = (band.orientation == kJPXBandHL || band.orientation == kJPXBandHH);
      const int64_t yob = (band.orientation == kJPXBandLH || band.orientation == kJPXBandHH);
      // High-pass bands are shifted by half a sampling step. In the 17-column example HL at r = 2
      // has scale 2 and half 1, so it ends at ceilDiv(16, 2) = 8, and its 8 columns beside the 9
      // of the lower resolution fill all 17.
      const int64_t half = r == 0 ? 0 : scale / 2;
      band.x0 = ceilDiv(tc.x0 - half * xob, scale);
      band.x1 = ceilDiv(tc.x1 - half * xob, scale);
      band.y0 = ceilDiv(tc.y0 - half * yob, scale);
      band.y1 = ceilDiv(tc.y1 - half * yob, scale);
      // Horizontal high-pass goes to the right of the lower resolution and vertical high-pass
      // below it, so that all bands of a component tile one array without overlapping.
      band.arrayX = xob ? lowW : 0;
      band.arrayY = yob ? lowH : 0;
      // Step 0 belongs to LL, then come three for each resolution: r = 2 with b = 2 gives 3 * 1 +
      // 3 = 6, the last of the 7 steps that 2 levels need.
      band.stepIndex = r == 0 ? 0 : 3 * (r - 1) + band.orientation;
      int64_t across = 0, down = 0;
      if (!empty && band.x1 > band.x0 && band.y1 > band.y0) {
        // The code-block grid is anchored at coordinate 0, not at the band's edge. A band from 60
        // to 130 with 64-wide blocks touches 3 - 0 = 3 columns, although it is only 70 wide.
        across = ceilDiv(band.x1, blockW) - floorDiv(band.x0, blockW);
        down = ceilDiv(band.y1, blockH) - floorDiv(band.y0, blockH);
      }
      band.blocksAcross = static_cast<int>(across);
      band.blocksDown = static_cast<int>(down);
      band.firstBlock = static_cast<int>(blockCount);
      blockCount += across * down;
      // Two trees per band, inclusion and zero bit planes, each node counted as an int and a
      // one-byte flag.
      if (across > 0) bytes += 2 * JPXTagTree::nodeCount(across, down) * int64_t(sizeof(int) + 1);
    }
  }
  bytes += blockCount * int64_t(sizeof(JPXCodeBlock)) +
           int64_t(levels + 1) * int64_t(sizeof(JPXResolution));
  // Block indexes are ints, so a larger count is refused here, before `makeBlocks` allocates
  // anything.
  if (blockCount > INT_MAX / 2) return -1;
  return bytes;
}

// Creates the blocks in the order in which `planComponent` numbered them, which `firstBlock`
// relies on: by resolution, band, row and column. The vector gets its full size at once, so
// pointers into it hold while packets are read.
void makeBlocks(JPXTileComponent &tc) {
  const JPXCodingStyle &cs = *tc.coding;
  const int64_t blockW = int64_t(1) << cs.blockWidthExp;
  const int64_t blockH = int64_t(1) << cs.blockHeightExp;
  size_t total = 0;
  for (const JPXResolution &res : tc.resolutions)
    for (int b = 0; b < res.bandCount; ++b)
      total += static_cast<size_t>(res.bands[b].blocksAcross) *
               static_cast<size_t>(res.bands[b].blocksDown);
  tc.blocks.resize(total);
  for (JPXResolution &res : tc.resolutions)
    for (int b = 0; b < res.bandCount; ++b) {
      JPXBand &band = res.bands[b];
      if (band.blocksAcross == 0 || band.blocksDown == 0) continue;
      band.inclusion.init(band.blocksAcross, band.blocksDown);
      band.zeroPlanes.init(band.blocksAcross, band.blocksDown);
      const int64_t firstCol = floorDiv(band.x0, blockW);
      const int64_t firstRow = floorDiv(band.y0, blockH);
      JPXCodeBlock *cb = &tc.blocks[static_cast<size_t>(band.firstBlock)];
      for (int j = 0; j < band.blocksDown; ++j)
        for (int i = 0; i < band.blocksAcross; ++i, ++cb) {
          // Edge blocks are cut to the band, then stored relative to its corner. For a band from
          // 60 to 130 and 64-wide blocks the columns come out as 0-4, 4-68 and 68-70.
          const int64_t bx0 = std::max(band.x0, (firstCol + i) * blockW);
          const int64_t bx1 = std::min(band.x1, (firstCol + i + 1) * blockW);
          const int64_t by0 = std::max(band.y0, (firstRow + j) * blockH);
          const int64_t by1 = std::min(band.y1, (firstRow + j + 1) * blockH);
          cb->x0 = static_cast<int>(bx0 - band.x0);
          cb->x1 = static_cast<int>(bx1 - band.x0);
          cb->y0 = static_cast<int>(by0 - band.y0);
          cb->y1 = static_cast<int>(by1 - band.y0);
        }
    }
}

// Whether a resolution level with packets spans more than one precinct: the precinct grid
// of 2^x by 2^y is anchored at the origin of the level's coordinates.
bool partitioned(const JPXTileComponent &tc) {
  for (size_t r = 0; r < tc.resolutions.size(); ++r) {
    const JPXResolution &res = tc.resolutions[r];
    if (!res.hasPackets()) continue;
    // The low four bits are the exponent of the precinct width, the high four that of the height.
    // With 0x88 a precinct is 256 x 256, so a level spanning columns 0 to 300 needs two and counts
    // as partitioned.
    const uint8_t size = tc.coding->precincts[r];
    const int64_t w = int64_t(1) << (size & 0x0F), h = int64_t(1) << (size >> 4);
    if (ceilDiv(res.x1, w) - floorDiv(res.x0, w) > 1 ||
        ceilDiv(res.y1, h) - floorDiv(res.y0, h) > 1)
      return true;
  }
  return false;
}

} // namespace

// Plans every component before allocating for any, so that impossible or oversized layouts are
// refused while they have cost little. On failure `built` stays false and the image's running
// total is unchanged.
JPXTileResult build(JPXImage &image, int tileIndex) {
  JPXTile &t = image.tiles[static_cast<size_t>(tileIndex)];
  // A tile already laid out is left as it is, so repeated calls do not wipe blocks that packets
  // have filled.
  if (t.built) return kJPXTileOk;
  // Tiles are numbered row by row. The grid may begin before the image area and end after it, so
  // each tile is clipped to that area.
  const int64_t tx = tileIndex % image.tilesAcross;
  const int64_t ty = tileIndex / image.tilesAcross;
  t.x0 = std::max(image.xTileOffset + tx * image.xTileSize, image.xOffset);
  t.y0 = std::max(image.yTileOffset + ty * image.yTileSize, image.yOffset);
  t.x1 = std::min(image.xTileOffset + (tx + 1) * image.xTileSize, image.xSize);
  t.y1 = std::min(image.yTileOffset + (ty + 1) * image.yTileSize, image.ySize);
  // Layer count, component transform and progression hold for the whole tile, so they come from
  // the tile's or the image's general style and never from a component's own.
  const JPXCodingStyle *tileCoding = t.coding ? t.coding : image.coding;
  t.layers = tileCoding->layers;
  t.mct = tileCoding->mct;

  const size_t count = image.comps.size();
  t.comps.assign(count, JPXTileComponent());
  int64_t bytes = 0;
  for (size_t c = 0; c < count; ++c) {
    JPXTileComponent &tc = t.comps[c];
    const JPXComponentInfo &info = image.comps[c];
    // Tile COC, tile COD, main COC, main COD, in this order of precedence.
    tc.coding = !t.componentCoding.empty() && t.componentCoding[c] ? t.componentCoding[c]
                : t.coding                                         ? t.coding
                : image.componentCoding[c]                         ? image.componentCoding[c]
                                                                   : image.coding;
    tc.quant = !t.componentQuant.empty() && t.componentQuant[c] ? t.componentQuant[c]
               : t.quant                                        ? t.quant
               : image.componentQuant[c]                        ? image.componentQuant[c]
                                                                : image.quant;
    const JPXQuantStyle &q = *tc.quant;
    // Style 1 derives every band from a single step. The others need one per band, 16 for 5
    // levels, and `decodeBand` indexes them without a further check.
    if (q.style != 1 && q.steps.size() < static_cast<size_t>(3 * tc.coding->levels + 1))
      return q.fromQcc ? kJPXTileQccError : kJPXTileQcdError;
    tc.x0 = ceilDiv(t.x0, info.xSep);
    tc.y0 = ceilDiv(t.y0, info.ySep);
    tc.x1 = ceilDiv(t.x1, info.xSep);
    tc.y1 = ceilDiv(t.y1, info.ySep);
    // Either size 0 makes the component empty here; otherwise both are bounded by the
    // sample limit checked with SIZ.
    if (tc.x1 > tc.x0 && tc.y1 > tc.y0) {
      tc.width = static_cast<int>(tc.x1 - tc.x0);
      tc.height = static_cast<int>(tc.y1 - tc.y0);
    }
    const int64_t planned = planComponent(tc);
    if (planned < 0) return kJPXTileStreamError;
    // Has to follow `planComponent`, which fills in the resolutions examined here.
    if (partitioned(tc)) return kJPXTilePrecincts;
    bytes += planned;
    // The limit covers the structures of all tiles built so far plus this one, so many small tiles
    // cannot add up past it.
    if (image.structureBytes + bytes > DecoderLimits::maxSampleBytes()) return kJPXTileStreamError;
  }
  image.structureBytes += bytes;
  for (JPXTileComponent &tc : t.comps) {
    makeBlocks(tc);
    // Zeros stand for the coefficients of blocks that no packet brings; `decodeBand` skips those.
    tc.data.assign(static_cast<size_t>(tc.width) * static_cast<size_t>(tc.height), 0);
  }
  // Needs the planned resolutions, since those without packets get no slot.
  t.packets.init(tileCoding->progression, t.layers, t.comps);
  t.built = true;
  return kJPXTileOk;
}

// Reads packets from pool bytes [begin, end), going on from the packet where the previous call
// stopped. Each packet is a header followed by the bodies of its blocks.
JPXTileResult readPackets(JPXTile &t, size_t begin, size_t end, bool runsToEnd) {
  // What the header says of one block. It is held back because the bodies start only after the
  // whole header, in the same order.
  struct Included {
    JPXCodeBlock *block;
    uint64_t length;
    int passes;
  };
  std::vector<Included> included;
  const uint8_t *base = t.pool.data();
  size_t p = begin;
  // A header takes at least one byte, so each round moves `p` forward and the loop ends at `end`
  // at the latest.
  while (p < end && !t.packets.done()) {
    const int layer = t.packets.layer();
    JPXTileComponent &tc = t.comps[static_cast<size_t>(t.packets.component())];
    JPXResolution &res = tc.resolutions[static_cast<size_t>(t.packets.resolution())];
    JPXHeaderBits bits(base + p, base + end);
    included.clear();
    // A leading 0 bit means an empty packet: no block gains data, yet its byte is consumed and the
    // order still advances.
    if (bits.bit()) {
      for (int b = 0; b < res.bandCount && !bits.failed; ++b) {
        JPXBand &band = res.bands[b];
        JPXCodeBlock *cb =
            band.blocksAcross ? &tc.blocks[static_cast<size_t>(band.firstBlock)] : nullptr;
        for (int j = 0; j < band.blocksDown && !bits.failed; ++j)
          for (int i = 0; i < band.blocksAcross && !bits.failed; ++i, ++cb) {
            bool in;
            // Until a block's first inclusion the tag tree is asked whether its first layer is at
            // most this one, hence the threshold of layer + 1. From then on a single bit per
            // packet says it.
            if (!cb->seen)
              in = band.inclusion.decode(bits, i, j, layer + 1) <= layer;
            else
              in = bits.bit();
            if (!in || bits.failed) continue;
            if (!cb->seen) {
              // Sent once, at first inclusion. The threshold holds the value to 64, so it fits the
              // byte.
              cb->zeroPlanes =
                  static_cast<uint8_t>(band.zeroPlanes.decode(bits, i, j, kMaxZeroPlanes));
              cb->seen = true;
            }
            // Coding passes: 0 -> 1, 10 -> 2, 11xx -> 3-5, 1111 xxxxx -> 6-36,
            // 1111 11111 xxxxxxx -> 37-164.
            int passes = 1;
            if (bits.bit()) {
              passes = 2;
              if (bits.bit()) {
                passes = 3 + static_cast<int>(bits.bits(2));
                if (passes == 6) {
                  passes = 6 + static_cast<int>(bits.bits(5));
                  if (passes == 37) passes = 37 + static_cast<int>(bits.bits(7));
                }
              }
            }
            // Each 1 bit lengthens the block's length field for this packet and the later ones.
            // Past the end `bit` gives 0, which ends the loop.
            while (bits.bit())
              if (cb->lblock < 255) ++cb->lblock;
            // More passes widen the length field: with `lblock` at 3 and 6 passes it has 3 + 2 = 5
            // bits.
            const uint64_t length = bits.bits(cb->lblock + floorLog2(passes));
            included.push_back({cb, length, passes});
          }
      }
    }
    bits.align();
    // Checked before any chunk of this packet is recorded, because lengths read past the end mean
    // nothing.
    if (bits.failed) return kJPXTileStreamError;
    p += bits.consumed();
    for (const Included &in : included) {
      // A code-block's data cannot run past the tile-part.
      const size_t length = static_cast<size_t>(std::min<uint64_t>(in.length, end - p));
      JPXCodeBlock *cb = in.block;
      const int index = static_cast<int>(t.chunks.size());
      // The chunks of all blocks are interleaved in one vector, and each block threads its own
      // through `next`, with -1 at the end. Positions are offsets, so they stay right if the
      // pool's storage moves.
      t.chunks.push_back({p, static_cast<int>(length), -1});
      if (cb->lastChunk >= 0)
        t.chunks[static_cast<size_t>(cb->lastChunk)].next = index;
      else
        cb->firstChunk = index;
      cb->lastChunk = index;
      cb->passes = std::min(cb->passes + in.passes, kMaxPasses);
      p += length;
    }
    t.packets.advance();
  }
  // A tile-part running to the end of the codestream is read until the data runs out.
  if (runsToEnd) return kJPXTileStreamError;
  return kJPXTileOk;
}

namespace {

// Decodes the code-blocks of one subband and writes their dequantised coefficients into
// the tile-component array.
void decodeBand(const JPXImage &image, const JPXTile &t, JPXTileComponent &tc, int r,
                const JPXBand &band, JPXBlockDecoder &decoder, std::vector<uint8_t> &codeWord) {
  const JPXQuantStyle &q = *tc.quant;
  const JPXCodingStyle &cs = *tc.coding;
  const int levels = cs.levels;
  const bool irreversible = cs.transform == 0;
  // The component's index is found from the address of `tc`, which must therefore be an element of
  // t.comps.
  const int precision = image.comps[static_cast<size_t>(&tc - t.comps.data())].precision;
  const size_t si = static_cast<size_t>(band.stepIndex);
  // Magnitude bits of the band, from its exponent.
  int exponent;
  // Style 0 keeps the exponent above 3 low bits, the others above an 11-bit mantissa. Style 1 has
  // only the LL exponent and lowers it with each finer resolution: 10 with 5 levels gives 10 for r
  // = 0 and 1, 9 for r = 2 and 6 for r = 5.
  if (q.style == 0)
    exponent = q.steps[si] >> 3;
  else if (q.style == 1)
    exponent = (q.steps[0] >> 11) - levels + (r == 0 ? levels : levels - r + 1);
  else
    exponent = q.steps[si] >> 11;
  const int magnitudeBits = q.guardBits + exponent - 1;
  const int gain = band.orientation == kJPXBandLL ? 0 : band.orientation == kJPXBandHH ? 2 : 1;
  // The bit position to which magnitudes are aligned. With a step size this is magnitudeBits plus
  // (precision + gain - exponent), in which the exponent cancels out.
  int alignBits = q.style == 0 ? magnitudeBits : q.guardBits - 1 + precision + gain;
  // The irreversible path carries extra fraction bits through its transforms; `finish` shifts them
  // out.
  if (irreversible) alignBits += image.fractionBits;
  double scale = 1.0;
  // The mantissa part of the step, from 1 up to just under 2: a mantissa of 1024 gives 1.5.
  if (q.style != 0) scale = (2048 + ((q.style == 1 ? q.steps[0] : q.steps[si]) & 0x7FF)) / 2048.0;
  const bool clearFraction = q.style == 0 && irreversible && image.fractionBits > 0;
  const int64_t fractionMask = (int64_t(1) << image.fractionBits) - 1;

  const size_t stride = static_cast<size_t>(tc.width);
  const JPXCodeBlock *cb =
      band.blocksAcross ? &tc.blocks[static_cast<size_t>(band.firstBlock)] : nullptr;
  const int64_t blocks = int64_t(band.blocksAcross) * band.blocksDown;
  for (int64_t k = 0; k < blocks; ++k, ++cb) {
    if (cb->firstChunk < 0) continue;
    const int planes = magnitudeBits - cb->zeroPlanes;
    // The first coded bit plane has only a cleanup pass and each later one has three, so 4 planes
    // allow 3 * 4 - 2 = 10 passes.
    const int maxPasses = planes > 0 ? 3 * planes - 2 : 0;
    // Clipped to the array (the band layout always fits; this only guards the writes).
    const int ax = band.arrayX + cb->x0, ay = band.arrayY + cb->y0;
    const int w = std::min(cb->x1 - cb->x0, tc.width - ax);
    const int h = std::min(cb->y1 - cb->y0, tc.height - ay);
    if (maxPasses <= 0 || w <= 0 || h <= 0) continue;
    // The block's contributions, in layer order, are one code word.
    const JPXChunk &first = t.chunks[static_cast<size_t>(cb->firstChunk)];
    const uint8_t *data = t.pool.data() + first.offset;
    int length = first.length;
    // A block with a single chunk is decoded straight from the pool; several chunks have to be
    // joined first, as they need not be adjacent.
    if (first.next >= 0) {
      codeWord.clear();
      for (int c = cb->firstChunk; c >= 0; c = t.chunks[static_cast<size_t>(c)].next) {
        const JPXChunk &chunk = t.chunks[static_cast<size_t>(c)];
        codeWord.insert(codeWord.end(), t.pool.data() + chunk.offset,
                        t.pool.data() + chunk.offset + chunk.length);
      }
      data = codeWord.data();
      length = static_cast<int>(codeWord.size());
    }
    const int blockW = cb->x1 - cb->x0;
    decoder.decode(blockW, cb->y1 - cb->y0, band.orientation, std::min(cb->passes, maxPasses), data,
                   length);
    const uint32_t *coef = decoder.coefficients();
    const uint8_t *nbits = decoder.bitCounts();
    for (int y = 0; y < h; ++y) {
      int *dst = tc.data.data() + static_cast<size_t>(ay + y) * stride + static_cast<size_t>(ax);
      // The decoder lays out its output at the block's full width, so rows step by `blockW` even
      // when `w` was clipped.
      const size_t row = static_cast<size_t>(y) * static_cast<size_t>(blockW);
      for (int x = 0; x < w; ++x) {
        const uint32_t m = coef[row + static_cast<size_t>(x)] & 0x7FFFFFFFu;
        if (!m) continue;
        // The bit planes left undecoded below this coefficient. With alignBits 11, 3 zero planes
        // and 5 decoded bits the shift is 3, and a magnitude of 22 becomes 176 + 4 = 180, the
        // middle of the range 176 to 183 it may stand for.
        const int shift = alignBits - cb->zeroPlanes - nbits[row + static_cast<size_t>(x)];
        int64_t v;
        // The other branch shifts a 32-bit value right, so shifts of 32 or more are replaced by 0,
        // as C++ leaves them undefined.
        if (shift > 0)
          v = (int64_t(m) << shift) + (int64_t(1) << (shift - 1));
        else
          v = shift > -32 ? int64_t(m >> -shift) : 0;
        if (q.style != 0) v = static_cast<int64_t>(static_cast<double>(v) * scale);
        if (clearFraction) v &= ~fractionMask;
        // The sign is applied last, so scaling and masking round the magnitude towards zero for
        // both signs.
        if (coef[row + static_cast<size_t>(x)] & 0x80000000u) v = -v;
        dst[x] = static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
      }
    }
  }
}

} // namespace

// A tile that was never built has no arrays to work on and counts as success.
JPXTileResult finish(JPXImage &image, JPXTile &t) {
  if (!t.built) return kJPXTileOk;
  JPXBlockDecoder decoder;
  std::vector<uint8_t> codeWord;
  JPXTransform::Workspace workspace;
  for (JPXTileComponent &tc : t.comps) {
    if (tc.width == 0 || tc.height == 0) continue;
    const int levels = tc.coding->levels;
    // All bands have to be in place before the first inverse level, which overwrites the array
    // they share.
    for (int r = 0; r <= levels; ++r) {
      const JPXResolution &res = tc.resolutions[static_cast<size_t>(r)];
      for (int b = 0; b < res.bandCount; ++b)
        decodeBand(image, t, tc, r, res.bands[b], decoder, codeWord);
    }
    const bool reversible = tc.coding->transform == 1;
    // Goes from coarse to fine: the output of one level is the low-pass quarter of the next. The
    // origin is passed along with the size because in JPEG 2000 the low-pass samples belong to
    // even coordinates.
    for (int r = 1; r <= levels; ++r) {
      const JPXResolution &res = tc.resolutions[static_cast<size_t>(r)];
      JPXTransform::inverseLevel(
          tc.data.data(), static_cast<size_t>(tc.width), static_cast<int>(res.x1 - res.x0),
          static_cast<int>(res.y1 - res.y0), res.x0, res.y0, reversible, workspace);
    }
  }

  // The component transform mixes the first three components sample by sample, so they must exist
  // and have equal separations. It runs before the level shift below, on values still centred on
  // zero.
  if (t.mct) {
    if (t.comps.size() < 3) return kJPXTileSilentFailure;
    for (int c = 1; c < 3; ++c)
      if (image.comps[static_cast<size_t>(c)].xSep != image.comps[0].xSep ||
          image.comps[static_cast<size_t>(c)].ySep != image.comps[0].ySep)
        return kJPXTileSilentFailure;
    const size_t n = t.comps[0].data.size();
    if (n && t.comps[1].data.size() == n && t.comps[2].data.size() == n) {
      if (t.comps[0].coding->transform == 1)
        JPXTransform::inverseRct(t.comps[0].data.data(), t.comps[1].data.data(),
                                 t.comps[2].data.data(), n);
      else
        JPXTransform::inverseIct(t.comps[0].data.data(), t.comps[1].data.data(),
                                 t.comps[2].data.data(), n);
    }
  }

  for (size_t c = 0; c < t.comps.size(); ++c) {
    JPXTileComponent &tc = t.comps[c];
    const JPXComponentInfo &info = image.comps[c];
    const int shift = tc.coding->transform == 0 ? image.fractionBits : 0;
    // For 8 unsigned bits half is 128, the range 0 to 255 and the shift 128, so -130 becomes -2
    // and is clamped to 0. Signed components keep their values, within -128 to 127.
    const int64_t half = int64_t(1) << (info.precision - 1);
    const int64_t lo = info.isSigned ? -half : 0;
    const int64_t hi = info.isSigned ? half - 1 : 2 * half - 1;
    const int64_t add = info.isSigned ? 0 : half;
    // The sum is made in 64 bits so that a coefficient near the int limit cannot overflow before
    // it is clamped.
    for (int &v : tc.data)
      v = static_cast<int>(std::clamp<int64_t>(int64_t(v >> shift) + add, lo, hi));
  }
  return kJPXTileOk;
}

} // namespace JPXTileDecoder
