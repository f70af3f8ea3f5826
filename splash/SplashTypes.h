// Result codes, pixel formats, clip answers and line parameters shared by the rasteriser,
// its geometry and its pixmaps.
#ifndef QUENDRA_SPLASH_SPLASHTYPES_H
#define QUENDRA_SPLASH_SPLASHTYPES_H

// Results of the rasteriser's operations.
enum SplashResult {
  kSplashOk = 0,
  kSplashNoCurrentPoint = 1, // a segment was appended without a current point
  kSplashEmptyPath = 2,      // no points, or a stroke whose flattened form has no edges
  kSplashBogusPath = 3,      // a subpath was started right after a one-point subpath
  kSplashNoSavedState = 4,   // restore without a saved state
  kSplashOpenFailed = 5,     // an output file cannot be opened (or written)
  kSplashNoGlyph = 6,        // the font has no glyph image for the character
  kSplashFormatMismatch = 7, // an image's source format does not suit the pixmap
  kSplashSingularMatrix = 8  // an image matrix is singular (or maps out of range)
};

// Pixel layouts; the comments give the bytes of one pixel in memory order.
enum SplashPixelFormat {
  kPixelMono1 = 0,      // one bit, bit 7 of a byte leftmost; a set bit is white
  kPixelMono8 = 1,      // gray
  kPixelAlphaMono8 = 2, // alpha, gray
  kPixelRgb8 = 3,       // red, green, blue
  kPixelBgr8 = 4,       // blue, green, red
  kPixelArgb8 = 5,      // alpha, red, green, blue
  kPixelBgra8 = 6       // blue, green, red, alpha
};

// Colour components of each format, indexed by SplashPixelFormat; the default blend function
// copies that many bytes.
extern const int splashComponentCount[7];

// Bytes of a whole pixel in the image row sources and pixelAt (Mono1 counts as one byte).
extern const int splashPixelBytes[7];

inline bool splashValidFormat(int format) {
  return format >= kPixelMono1 && format <= kPixelBgra8;
}

// Answers of the clip tests.
enum SplashClipTest { kClipAllInside = 0, kClipAllOutside = 1, kClipPartial = 2 };

enum SplashLineCap { kCapButt = 0, kCapRound = 1, kCapProjecting = 2 };

enum SplashLineJoin { kJoinMiter = 0, kJoinRound = 1, kJoinBevel = 2 };

// A colour is 4 bytes in the pixmap's byte order; bytes beyond the format's components are
// carried along.
typedef unsigned char SplashColor[4];

// Blends a source colour over a destination pixel into a result colour for a pixel format.
typedef void (*SplashBlendFunction)(const unsigned char *src, const unsigned char *dest,
                                    unsigned char *result, int format);

#endif
