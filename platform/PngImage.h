// RGB images and PNG files: loading a PNG, cutting a rectangle out of an image, writing PNG
// files with libpng.
#ifndef QUENDRA_PLATFORM_PNGIMAGE_H
#define QUENDRA_PLATFORM_PNGIMAGE_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Writes 8-bit RGB or RGBA pixels (not premultiplied; rows top-down, `stride` bytes apart)
// as a PNG file. True when the whole file was written; a file this call made is removed again
// when writing fails.
bool writePngPixels(const std::string &path, int width, int height, bool alpha,
                    const unsigned char *pixels, std::size_t stride);

// Writes a PNG file of `width` x `height` pixels whose rows, top to bottom, `fillRow` fills:
// with indices into `palette` (RGBA entries, not premultiplied, 1 to 256 of them; written in
// as few bits as they need), or, for an empty palette, with RGBA pixels (not premultiplied).
// Sooner rather than smaller; as writePngPixels otherwise.
bool writePngRows(const std::string &path, int width, int height,
                  const std::vector<unsigned char> &palette,
                  const std::function<void(int y, unsigned char *row)> &fillRow);

// Cairo's reading of a PNG file ended with `status`: throws std::bad_alloc when that tells of
// memory Cairo could not allocate. Cairo gives CAIRO_STATUS_NO_MEMORY for a file that is no PNG
// too: only a file that begins with the PNG signature counts.
void throwIfPngReadOutOfMemory(int status, const std::string &path);

// An RGB image, in memory or read from a PNG file (the alpha of a PNG with transparency is
// left out).
class PngImage {
public:
  PngImage() = default;
  // Takes `pixels`: width * height RGB triples, rows top-down. Not ok unless the sizes agree.
  PngImage(int width, int height, std::vector<unsigned char> pixels);
  // Reads the file; ok() is false when it is not a readable PNG.
  explicit PngImage(const std::string &path);

  bool ok() const { return w > 0 && h > 0; }
  int width() const { return w; }
  int height() const { return h; }
  // Red, green and blue of the pixel in column x, row y (row 0 at the top).
  const unsigned char *pixel(int x, int y) const { return &rgb[(size_t(y) * w + x) * 3]; }
  // All the pixels, rows of width * 3 bytes.
  const unsigned char *data() const { return rgb.data(); }

  // The pixels of the rectangle (x, y, width, height), in pixels from the top-left corner:
  // made integral outward (left and top rounded down, right and bottom up), then clipped to
  // the image. Not ok when nothing is left.
  PngImage crop(double x, double y, double width, double height) const;

  // Writes the image as an RGB PNG; as writePngPixels.
  bool writePng(const std::string &path) const;

private:
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
};

#endif
