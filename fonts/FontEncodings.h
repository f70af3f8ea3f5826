// The standard 8-bit encodings: 256 glyph names each, null where a code has no glyph.
#ifndef QUENDRA_FONTS_FONTENCODINGS_H
#define QUENDRA_FONTS_FONTENCODINGS_H

extern const char *const macRomanEncoding[256];
extern const char *const macExpertEncoding[256];
extern const char *const winAnsiEncoding[256];
extern const char *const standardEncoding[256];
extern const char *const expertEncoding[256];
extern const char *const symbolEncoding[256];
extern const char *const zapfDingbatsEncoding[256];

#endif
