// Page images to JPEG, TIFF or PNG files through FreeImage, which is loaded when the first
// image is saved: runs that write no page image never load it.
#ifndef QUENDRA_PLATFORM_FREEIMAGESAVE_H
#define QUENDRA_PLATFORM_FREEIMAGESAVE_H

#include <string>

enum class PageImageFile { kJpeg, kTiff, kPng };

// JPEG quality (FreeImage's save flag).
constexpr int kPageImageJpegQuality = 80;

// Dots per metre stated for a resolution in dots per inch: round(dpi / 0.0254).
unsigned dotsPerMetre(int dpi);

// Writes a 24-bit image, rows top-down, `pitch` bytes apart, each pixel blue, green, red, to
// the file at `path` (created or truncated), stating the resolution. False with *error set
// when FreeImage cannot be loaded, or the image cannot be encoded, or a write fails (the
// reason of the first failed write: "File too large", "No space left on device", ...).
bool saveBgrImage(const unsigned char *bgr, int width, int height, int pitch, PageImageFile kind,
                  int dpi, const std::string &path, std::string *error);

#endif
