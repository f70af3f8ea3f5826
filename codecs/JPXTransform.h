// Inverse transforms of the JPEG 2000 decoder: the one-dimensional 5/3 and 9/7 lifting
// filters (on interleaved samples whose parity is that of their absolute coordinates), the
// two-dimensional reconstruction of one resolution level, and the inverse component
// transforms. Samples are ints; the 9/7 path works on fixed-point values whose fraction
// bits the caller chose, truncating every lifting step to an integer. Nothing here can
// overflow a signed int: sums wrap or are clamped, so damaged coefficients only give other
// samples.
#ifndef QUENDRA_CODECS_JPXTRANSFORM_H
#define QUENDRA_CODECS_JPXTRANSFORM_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace JPXTransform {

// Inverse lifting of n interleaved samples x[0..n-1]; parity is the absolute coordinate of
// x[0] modulo 2 (even positions hold the low-pass samples). x[-1] and x[n] must be writable:
// they hold the symmetric extension while the steps run.
void inverse53(int *x, int n, int parity);
void inverse97(int *x, int n, int parity);

// Scratch space of one tile-component's reconstruction, reused between levels and tiles.
struct Workspace {
  std::vector<int> line;  // one row, interleaved, with one extension sample on each side
  std::vector<int> strip; // a band of columns for the vertical pass
};

// Reconstructs one resolution level of a tile-component in place. `data` (row stride
// `stride`) holds, in its top-left w x h corner, the lower level's samples with the HL band
// to their right, LH below and HH diagonally; x0 and y0 are the level's absolute origin,
// whose parities fix how many low-pass samples each row and column has. Afterwards the
// corner holds the level's samples.
void inverseLevel(int *data, size_t stride, int w, int h, int64_t x0, int64_t y0, bool reversible,
                  Workspace &ws);

// Inverse component transforms over count samples of the first three components.
// Reversible (integer) form and irreversible form (on fixed-point values).
void inverseRct(int *c0, int *c1, int *c2, size_t count);
void inverseIct(int *c0, int *c1, int *c2, size_t count);

} // namespace JPXTransform

#endif
