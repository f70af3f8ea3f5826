#include "platform/PngImage.h"

#include "platform/CairoLibrary.h"
#include "platform/CairoPixels.h"
#include "platform/OutOfMemory.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <png.h>
#include <sys/stat.h>
#include <utility>

bool writePngPixels(const std::string &path, int width, int height, bool alpha,
                    const unsigned char *pixels, std::size_t stride) {
  if (width < 1 || height < 1 || !pixels) {
    return false;
  }
  // Only a file made here is removed after a failure.
  struct stat st;
  const bool existed = ::lstat(path.c_str(), &st) == 0;
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) {
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  bool written = png_image_write_to_stdio(&image, file, 0, pixels, static_cast<png_int_32>(stride),
                                          nullptr) != 0;
  const bool outOfMemory = !written && messageTellsOutOfMemory(image.message);
  png_image_free(&image);
  written = std::fflush(file) == 0 && !std::ferror(file) && written;
  written = std::fclose(file) == 0 && written;
  if (!written && !existed) {
    std::remove(path.c_str());
  }
  if (outOfMemory) {
    throw std::bad_alloc();
  }
  return written;
}

void throwIfPngReadOutOfMemory(int status, const std::string &path) {
  if (status != CAIRO_STATUS_NO_MEMORY) {
    return;
  }
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  unsigned char head[8] = {};
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) {
    return;
  }
  const std::size_t n = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (n == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0) {
    throwIfCairoOutOfMemory(CAIRO_STATUS_NO_MEMORY);
  }
}

PngImage::PngImage(int width, int height, std::vector<unsigned char> pixels) {
  if (width > 0 && height > 0 &&
      pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
    w = width;
    h = height;
    rgb = std::move(pixels);
  }
}

PngImage::PngImage(const std::string &path) {
  cairo_surface_t *surface = cairoLibrary().cairo_image_surface_create_from_png(path.c_str());
  const cairo_format_t format = cairoLibrary().cairo_image_surface_get_format(surface);
  const cairo_status_t status = cairoLibrary().cairo_surface_status(surface);
  if (status != CAIRO_STATUS_SUCCESS ||
      (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) {
    cairoLibrary().cairo_surface_destroy(surface);
    throwIfPngReadOutOfMemory(status, path);
    return;
  }
  const int width = cairoLibrary().cairo_image_surface_get_width(surface);
  const int height = cairoLibrary().cairo_image_surface_get_height(surface);
  const int stride = cairoLibrary().cairo_image_surface_get_stride(surface);
  const unsigned char *data = cairoLibrary().cairo_image_surface_get_data(surface);
  if (width > 0 && height > 0 && data) {
    try {
      rgb.resize(static_cast<size_t>(width) * height * 3);
    } catch (...) {
      cairoLibrary().cairo_surface_destroy(surface);
      throw;
    }
    straightPixels(data, stride, width, height, format == CAIRO_FORMAT_ARGB32, 3, rgb.data());
    w = width;
    h = height;
  }
  cairoLibrary().cairo_surface_destroy(surface);
}

PngImage PngImage::crop(double x, double y, double width, double height) const {
  PngImage piece;
  if (!ok() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) ||
      !std::isfinite(height)) {
    return piece;
  }
  // A negative width or height extends to the left or upward.
  if (width < 0) {
    x += width;
    width = -width;
  }
  if (height < 0) {
    y += height;
    height = -height;
  }
  // Outward to whole pixels, clipped to the image (in double, so no value overflows an int).
  const double left = std::fmax(std::floor(x), 0.0);
  const double top = std::fmax(std::floor(y), 0.0);
  const double right = std::fmin(std::ceil(x + width), static_cast<double>(w));
  const double bottom = std::fmin(std::ceil(y + height), static_cast<double>(h));
  if (!(right > left) || !(bottom > top)) {
    return piece;
  }
  const int x0 = static_cast<int>(left), y0 = static_cast<int>(top);
  piece.w = static_cast<int>(right) - x0;
  piece.h = static_cast<int>(bottom) - y0;
  piece.rgb.resize(static_cast<size_t>(piece.w) * piece.h * 3);
  for (int row = 0; row < piece.h; ++row) {
    std::memcpy(&piece.rgb[static_cast<size_t>(row) * piece.w * 3], pixel(x0, y0 + row),
                static_cast<size_t>(piece.w) * 3);
  }
  return piece;
}

bool PngImage::writePng(const std::string &path) const {
  return ok() && writePngPixels(path, w, h, false, rgb.data(), static_cast<size_t>(w) * 3);
}
