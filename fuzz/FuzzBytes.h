// Reads a fuzz input one byte at a time, for targets that build records from it.
#ifndef QUENDRA_FUZZ_FUZZBYTES_H
#define QUENDRA_FUZZ_FUZZBYTES_H

#include <cstddef>
#include <cstdint>
#include <limits>

class FuzzBytes {
public:
  FuzzBytes(const uint8_t *d, size_t n) : data(d), size(n) {}
  bool more() const { return pos < size; }
  // The next byte; 0 once the input runs out.
  unsigned byte() { return pos < size ? data[pos++] : 0; }

  // For the kind bytes 250 to 254, a coordinate no page has: NaN, an infinity, a huge value and
  // values just past either end of the int range. False for any other kind.
  static bool unusualCoordinate(unsigned kind, double *value) {
    switch (kind) {
    case 250:
      *value = std::numeric_limits<double>::quiet_NaN();
      return true;
    case 251:
      *value = std::numeric_limits<double>::infinity();
      return true;
    case 252:
      *value = -1e300;
      return true;
    case 253:
      *value = 2147483648.5;
      return true;
    case 254:
      *value = -2147483649.5;
      return true;
    default:
      return false;
    }
  }

  // A coordinate near `base`: mostly quarter points around it in steps of 16, sometimes one of
  // the unusual values above.
  double coordinateNear(double base) {
    unsigned kind = byte();
    double value;
    if (unusualCoordinate(kind, &value)) {
      return value;
    }
    return base + (static_cast<int>(byte()) - 128) / 4.0 + (kind % 8) * 16.0;
  }

private:
  const uint8_t *data;
  size_t size;
  size_t pos = 0;
};

#endif
