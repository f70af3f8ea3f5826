// The process locale of a conversion. Text conversions do not depend on it (they use the
// UTF-8 codec of base/Utf8Codec.h); the C library's own character handling does.
#ifndef QUENDRA_PLATFORM_LOCALE_H
#define QUENDRA_PLATFORM_LOCALE_H

// Sets all categories to "zh_CN.UTF-8", or to "C.UTF-8" when that locale is not installed.
// Returns the name set, or null when neither exists (the locale is then unchanged).
const char *setConversionLocale();

#endif
