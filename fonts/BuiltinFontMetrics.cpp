/*
 * Finds a base font's metrics record by a linear search over the static table; the caller gets a
 * pointer into that shared table, or null for an unknown name.
 */
#include "fonts/BuiltinFontMetrics.h"

#include <cstring>

#include "pdf/ByteString.h"

BuiltinFontMetrics *findBuiltinFont(const char *name) {
  for (int i = 0; i < kBuiltinFontCount; ++i) {
    if (std::strcmp(builtinFontMetrics[i].name, name) == 0) {
      return &builtinFontMetrics[i];
    }
  }
  return nullptr;
}

BuiltinFontMetrics *findBuiltinFont(const ByteString *name) {
  for (int i = 0; i < kBuiltinFontCount; ++i) {
    if (name->compareCString(builtinFontMetrics[i].name) == 0) {
      return &builtinFontMetrics[i];
    }
  }
  return nullptr;
}
