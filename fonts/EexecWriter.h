// The eexec encryption of Type 1 font programs, written through a font writer's output function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fonts/FoFiBase.h"

class EexecWriter {
public:
  // Key 55665. Hexadecimal mode writes upper-case digit pairs, "\n" after every 64 digits;
  // raw mode writes the encrypted bytes themselves.
  EexecWriter(FoFiOutputFunc func, void *stream, bool hex) : func(func), stream(stream), hex(hex) {}

  void write(const char *text);
  void writeBytes(const void *bytes, size_t len);
  // Hexadecimal mode with digits written since the last line end.
  bool lineOpen() const { return hex && lineDigits > 0; }

private:
  FoFiOutputFunc func;
  void *stream;
  bool hex;
  uint16_t r = 55665;
  int lineDigits = 0;
};
