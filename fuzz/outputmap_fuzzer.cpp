// Reads arbitrary bytes as a "unicodeMap" file and encodes values through the result.
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "fonts/UnicodeOutputMap.h"
#include "pdf/ByteString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *f = std::tmpfile();
  if (!f) {
    return 0;
  }
  std::fwrite(data, 1, size, f);
  // Writing leaves the position at the end; without the rewind the reader would find no data.
  std::rewind(f);
  ByteString name("Fuzz");
  UnicodeOutputMap *map = UnicodeOutputMap::readFromFile(&name, f);
  std::fclose(f);

  char out[16];
  // Includes the last code point of the basic plane, the last of Unicode, and a value far beyond
  // it.
  const unsigned int probes[] = {0x0, 0x20, 0x41, 0xA0, 0x2022, 0xFFFF, 0x10FFFF, 0xFFFFFFFF};
  for (unsigned int u : probes) {
    // Sizes run from no room at all to the whole of out, and must not exceed its 16 bytes.
    for (int bufferSize : {0, 1, 4, 8, 16}) {
      map->encode(u, out, bufferSize);
    }
  }
  // Values from the map itself reach entries that the fixed probes may miss.
  for (int i = 0; i < map->rangeCount(); ++i) {
    const UnicodeRange *r = map->rangeAt(i);
    map->encode(r->start, out, 16);
    map->encode(r->end, out, 16);
  }
  for (int i = 0; i < map->explicitCount(); ++i) {
    map->encode(map->explicitAt(i)->unicode, out, 16);
  }
  map->release();
  return 0;
}
