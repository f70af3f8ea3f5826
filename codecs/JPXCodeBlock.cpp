#include "codecs/JPXCodeBlock.h"

#include <algorithm>

namespace {

// Per-coefficient state. Each cell also keeps the significance of its eight neighbours and
// the signs of the four direct ones, updated when a neighbour becomes significant, so the
// contexts are table lookups.
constexpr uint32_t kSig = 1u << 0;
constexpr uint32_t kVisit = 1u << 1;   // coded in this bit plane's significance pass
constexpr uint32_t kRefined = 1u << 2; // refined at least once
constexpr uint32_t kNeg = 1u << 3;
constexpr uint32_t kSigN = 1u << 4;
constexpr uint32_t kSigS = 1u << 5;
constexpr uint32_t kSigW = 1u << 6;
constexpr uint32_t kSigE = 1u << 7;
constexpr uint32_t kSigNW = 1u << 8;
constexpr uint32_t kSigNE = 1u << 9;
constexpr uint32_t kSigSW = 1u << 10;
constexpr uint32_t kSigSE = 1u << 11;
constexpr uint32_t kNegN = 1u << 12;
constexpr uint32_t kNegS = 1u << 13;
constexpr uint32_t kNegW = 1u << 14;
constexpr uint32_t kNegE = 1u << 15;
constexpr uint32_t kNeighbours = 0xFF0u;

constexpr int kRunLengthContext = 17;
constexpr int kUniformContext = 18;

// Zero-coding context of a neighbourhood: h, v and d are the counts of significant
// horizontal (0-2), vertical (0-2) and diagonal (0-4) neighbours.
int zeroContext(int orientation, int h, int v, int d) {
  if (orientation == kJPXBandHH) {
    const int hv = h + v;
    if (d >= 3) return 8;
    if (d == 2) return hv >= 1 ? 7 : 6;
    if (d == 1) return hv >= 2 ? 5 : hv == 1 ? 4 : 3;
    return hv >= 2 ? 2 : hv;
  }
  if (orientation == kJPXBandHL) std::swap(h, v);
  if (h == 2) return 8;
  if (h == 1) return v >= 1 ? 7 : d >= 1 ? 6 : 5;
  if (v == 2) return 4;
  if (v == 1) return 3;
  return d >= 2 ? 2 : d;
}

struct ContextTables {
  // Zero coding per orientation, indexed by the eight neighbour bits (kSigN .. kSigSE).
  uint8_t zero[4][256];
  // Sign coding, indexed by the direct neighbours' significance (bits 0-3: N, S, W, E) and
  // signs (bits 4-7): context in the low 5 bits, the XOR bit in bit 7.
  uint8_t sign[256];

  ContextTables() {
    for (int o = 0; o < 4; ++o)
      for (int i = 0; i < 256; ++i) {
        const uint32_t f = static_cast<uint32_t>(i) << 4;
        const int h = !!(f & kSigW) + !!(f & kSigE);
        const int v = !!(f & kSigN) + !!(f & kSigS);
        const int d = !!(f & kSigNW) + !!(f & kSigNE) + !!(f & kSigSW) + !!(f & kSigSE);
        zero[o][i] = static_cast<uint8_t>(zeroContext(o, h, v, d));
      }
    for (int i = 0; i < 256; ++i) {
      auto contribution = [i](int sigBit, int negBit) {
        if (!(i & (1 << sigBit))) return 0;
        return (i & (1 << negBit)) ? -1 : 1;
      };
      const int v = std::clamp(contribution(0, 4) + contribution(1, 5), -1, 1);
      const int h = std::clamp(contribution(2, 6) + contribution(3, 7), -1, 1);
      // (h, v) -> context: 13 for (1, 1) down to 9 for (0, 0), mirrored with XOR 1 for
      // negative h, or for h 0 and negative v.
      int context, xorBit = 0;
      if (h == 0) {
        context = v == 0 ? 9 : 10;
        xorBit = v < 0;
      } else {
        context = 12 + h * v;
        xorBit = h < 0;
      }
      sign[i] = static_cast<uint8_t>(context | (xorBit << 7));
    }
  }
};

const ContextTables &tables() {
  static const ContextTables t;
  return t;
}

} // namespace

JPXBlockDecoder::JPXBlockDecoder() : contexts(19) {}

JPXBlockDecoder::~JPXBlockDecoder() = default;

void JPXBlockDecoder::decode(int w, int h, int orientation, int passes, const uint8_t *data,
                             int length) {
  width = w;
  height = h;
  stride = w + 2;
  zeroContexts = tables().zero[orientation & 3];
  flags.assign(static_cast<size_t>(stride) * static_cast<size_t>(h + 2), 0);
  mags.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  bits.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  contexts.clear();
  contexts.setState(0, 4, 0);
  contexts.setState(kRunLengthContext, 3, 0);
  contexts.setState(kUniformContext, 46, 0);
  decoder.setBuffer(data, length);
  decoder.start();

  // Passes cycle cleanup, significance, refinement; each cleanup ends a bit plane.
  int plane = 0;
  for (int pass = 0; pass < passes; ++pass) {
    const int kind = pass == 0 ? 2 : (pass - 1) % 3;
    if (kind == 0) {
      ++plane;
      significancePass(plane);
    } else if (kind == 1) {
      refinementPass();
    } else {
      cleanupPass(plane);
    }
    if (decoder.starved()) return;
  }
}

inline void JPXBlockDecoder::becomeSignificant(uint32_t *f, int index, int plane) {
  const uint32_t v = *f;
  const uint8_t sc = tables().sign[((v >> 4) & 0x0F) | ((v >> 8) & 0xF0)];
  const int negative = decoder.nextDecision(sc & 0x1F, &contexts) ^ (sc >> 7);
  mags[static_cast<size_t>(index)] = negative ? 0x80000001u : 1u;
  bits[static_cast<size_t>(index)] = static_cast<uint8_t>(plane + 1);
  *f = v | kSig | (negative ? kNeg : 0);
  uint32_t *north = f - stride;
  uint32_t *south = f + stride;
  north[-1] |= kSigSE;
  north[0] |= kSigS | (negative ? kNegS : 0);
  north[1] |= kSigSW;
  f[-1] |= kSigE | (negative ? kNegE : 0);
  f[1] |= kSigW | (negative ? kNegW : 0);
  south[-1] |= kSigNE;
  south[0] |= kSigN | (negative ? kNegN : 0);
  south[1] |= kSigNW;
}

void JPXBlockDecoder::significancePass(int plane) {
  for (int y0 = 0; y0 < height; y0 += 4) {
    const int rows = std::min(4, height - y0);
    uint32_t *column = flags.data() + static_cast<size_t>(y0 + 1) * stride + 1;
    for (int x = 0; x < width; ++x, ++column) {
      if (rows == 4 &&
          !((column[0] | column[stride] | column[2 * stride] | column[3 * stride]) & kNeighbours))
        continue; // no coefficient of the column has a significant neighbour
      uint32_t *f = column;
      for (int r = 0; r < rows; ++r, f += stride) {
        const uint32_t v = *f;
        if ((v & kSig) || !(v & kNeighbours)) continue;
        if (decoder.nextDecision(zeroContexts[(v >> 4) & 0xFF], &contexts))
          becomeSignificant(f, (y0 + r) * width + x, plane);
        *f |= kVisit;
      }
    }
  }
}

void JPXBlockDecoder::refinementPass() {
  for (int y0 = 0; y0 < height; y0 += 4) {
    const int rows = std::min(4, height - y0);
    uint32_t *column = flags.data() + static_cast<size_t>(y0 + 1) * stride + 1;
    for (int x = 0; x < width; ++x, ++column) {
      if (rows == 4 &&
          !((column[0] | column[stride] | column[2 * stride] | column[3 * stride]) & kSig))
        continue; // nothing significant to refine
      uint32_t *f = column;
      for (int r = 0; r < rows; ++r, f += stride) {
        const uint32_t v = *f;
        if ((v & (kSig | kVisit)) != kSig) continue;
        const int context = (v & kRefined) ? 16 : (v & kNeighbours) ? 15 : 14;
        const uint32_t bit = static_cast<uint32_t>(decoder.nextDecision(context, &contexts));
        const size_t i = static_cast<size_t>((y0 + r) * width + x);
        mags[i] = (mags[i] & 0x80000000u) | ((mags[i] << 1) & 0x7FFFFFFFu) | bit;
        ++bits[i];
        *f = v | kRefined;
      }
    }
  }
}

void JPXBlockDecoder::cleanupPass(int plane) {
  for (int y0 = 0; y0 < height; y0 += 4) {
    const int rows = std::min(4, height - y0);
    uint32_t *column = flags.data() + static_cast<size_t>(y0 + 1) * stride + 1;
    for (int x = 0; x < width; ++x, ++column) {
      uint32_t *f = column;
      int r = 0;
      if (rows == 4 &&
          !((f[0] | f[stride] | f[2 * stride] | f[3 * stride]) & (kSig | kVisit | kNeighbours))) {
        // Run-length mode: one decision for four coefficients with empty neighbourhoods.
        if (!decoder.nextDecision(kRunLengthContext, &contexts)) continue;
        r = decoder.nextDecision(kUniformContext, &contexts) << 1;
        r |= decoder.nextDecision(kUniformContext, &contexts);
        becomeSignificant(f + r * stride, (y0 + r) * width + x, plane);
        ++r;
      }
      for (; r < rows; ++r) {
        uint32_t *g = f + r * stride;
        const uint32_t v = *g;
        if (v & (kSig | kVisit)) continue;
        if (decoder.nextDecision(zeroContexts[(v >> 4) & 0xFF], &contexts))
          becomeSignificant(g, (y0 + r) * width + x, plane);
      }
      for (r = 0; r < rows; ++r)
        f[r * stride] &= ~kVisit;
    }
  }
}
