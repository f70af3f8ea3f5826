// Reading fuzz input as a stream of small values: bytes, 16-bit numbers, and numbers that are
// sometimes not finite or far off.
#ifndef QUENDRA_FUZZ_FUZZREADER_H
#define QUENDRA_FUZZ_FUZZREADER_H

#include <cstddef>
#include <cstdint>
#include <limits>

class FuzzReader {
public:
  FuzzReader(const uint8_t *d, size_t n) : data(d), size(n) {}
  bool more() const { return pos < size; }
  // 0 once the input is used up.
  unsigned byte() { return pos < size ? data[pos++] : 0; }
  int i16() {
    unsigned hi = byte();
    return static_cast<int16_t>((hi << 8) | byte());
  }
  // Usually a 16-bit number divided by `divisor`; the kind bytes 250 to 254 give NaN, an
  // infinity of either sign, 1e12 and `farOff`.
  double number(double divisor, double farOff) {
    switch (byte()) {
    case 250:
      return std::numeric_limits<double>::quiet_NaN();
    case 251:
      return std::numeric_limits<double>::infinity();
    case 252:
      return -std::numeric_limits<double>::infinity();
    case 253:
      return 1e12;
    case 254:
      return farOff;
    default:
      return i16() / divisor;
    }
  }

private:
  const uint8_t *data;
  size_t size;
  size_t pos = 0;
};

#endif
