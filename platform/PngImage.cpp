/*
 * Writes PNG files through libpng and reads them through cairo into tightly packed RGB.
 * writePngPixels takes a whole image in memory, while writePngRows asks a callback for one row at
 * a time and can write a palette image. Both record whether the path existed before opening it,
 * and throw for lack of memory only after the file is closed and libpng's state is freed. A
 * PngImage gets its size and pixels together, so a failed load or an empty crop leaves it without
 * an image.
 */
#include "platform/PngImage.h"

#include "platform/CairoLibrary.h"
#include "platform/CairoPixels.h"
#include "platform/OutOfMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <png.h>
#include <zlib.h>
#include <sys/stat.h>
#include <utility>

bool writePngPixels(const std::string &path, int width, int height, bool alpha,
                    const unsigned char *pixels, std::size_t stride) {
  if (width < 1 || height < 1 || !pixels) {
    return false;
  }
  // Only a file made here is removed after a failure.
  struct stat st;
  // lstat does not follow links, so a symbolic link counts as existing even when its target does
  // not.
  const bool existed = ::lstat(path.c_str(), &st) == 0;
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) {
    return false;
  }
  png_image image;
  // libpng's simplified interface needs a zeroed struct with the version set before anything else
  // uses it.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  bool written = png_image_write_to_stdio(&image, file, 0, pixels, static_cast<png_int_32>(stride),
                                          nullptr) != 0;
  const bool outOfMemory = !written && messageTellsOutOfMemory(image.message);
  png_image_free(&image);
  // `written` stands last, so the flush and the close run even after a failed write, and an error
  // in either turns success into failure.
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

namespace {

// libpng's errors end the write through the jump buffer; nothing may throw through them.
struct RowWriteState {
  bool outOfMemory = false;
};

// Notes whether memory ran out, then jumps to the setjmp in writeRows, because libpng does not
// allow this handler to return. The exception is thrown later, by writePngRows.
void onRowWriteError(png_structp png, png_const_charp text) {
  auto *state = static_cast<RowWriteState *>(png_get_error_ptr(png));
  if (state && messageTellsOutOfMemory(text)) {
    state->outOfMemory = true;
  }
  png_longjmp(png, 1);
}

void onRowWriteWarning(png_structp, png_const_charp) {}

// Writes the rows through libpng's full interface; false when libpng failed.
bool writeRows(png_structp png, png_infop info, std::FILE *file, int width, int height,
               const std::vector<unsigned char> &palette,
               const std::function<void(int, unsigned char *)> &fillRow,
               std::vector<unsigned char> &row) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_init_io(png, file);
  // Sooner rather than smaller: runs of one pixel, as glyphs on a clear ground leave them.
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  // The palette holds four bytes an entry: red, green, blue, alpha. An empty one selects the RGBA
  // branch below.
  const int entries = static_cast<int>(palette.size() / 4);
  if (entries > 0) {
    // The smallest PNG depth that can number all entries: 2 entries take 1 bit, 3 take 2 bits, 5
    // take 4 bits and 17 take 8.
    const int depth = entries <= 2 ? 1 : entries <= 4 ? 2 : entries <= 16 ? 4 : 8;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    png_byte alphas[256];
    for (int i = 0; i < entries; ++i) {
      colours[i].red = palette[4 * i];
      colours[i].green = palette[4 * i + 1];
      colours[i].blue = palette[4 * i + 2];
      alphas[i] = palette[4 * i + 3];
    }
    png_set_PLTE(png, info, colours, entries);
    // PNG keeps a palette's alpha in a chunk of its own, which has to be set, like the colours,
    // before png_write_info.
    png_set_tRNS(png, info, alphas, entries, nullptr);
    png_write_info(png, info);
    // Rows of fewer bits are packed here, the first pixel in the high bits: libpng's packing
    // goes bit by bit.
    const int perByte = 8 / depth;
    // The size may exceed the need but never falls short: 10 pixels at 2 bits get (10 + 7) / 4 = 4
    // bytes, of which 3 are used.
    std::vector<unsigned char> packed(depth < 8 ? (static_cast<std::size_t>(width) + 7) / perByte
                                                : 0);
    for (int y = 0; y < height; ++y) {
      unsigned char *const pixels = row.data();
      // For a palette image the callback stores one index a byte. Each must be below the number of
      // entries, since a larger one could spill into its neighbours' bits when packed.
      fillRow(y, pixels);
      if (depth == 8) {
        png_write_row(png, pixels);
        continue;
      }
      // Clears the pixels past the width that the last byte may take in. At width 10 and 2 bits,
      // that byte covers pixels 8 to 11, and 10 and 11 must be 0. The 8 spare bytes of the row
      // leave room.
      std::fill(pixels + width, pixels + width + perByte, 0);
      unsigned char *const out = packed.data();
      const int bytes = (width + perByte - 1) / perByte;
      if (depth == 4) {
        for (int i = 0; i < bytes; ++i) {
          // Indices 3 and 10 become 3 * 16 + 10 = 58.
          out[i] = static_cast<unsigned char>(pixels[2 * i] << 4 | pixels[2 * i + 1]);
        }
      } else {
        for (int i = 0; i < bytes; ++i) {
          unsigned int value = 0;
          for (int k = 0; k < perByte; ++k) {
            // At 2 bits the indices 1, 2, 3, 0 build up as 1, 6, 27, 108.
            value = value << depth | pixels[i * perByte + k];
          }
          out[i] = static_cast<unsigned char>(value);
        }
      }
      png_write_row(png, out);
    }
  } else {
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      fillRow(y, row.data());
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, info);
  return true;
}

} // namespace

bool writePngRows(const std::string &path, int width, int height,
                  const std::vector<unsigned char> &palette,
                  const std::function<void(int y, unsigned char *row)> &fillRow) {
  // The limits keep the row size far from overflow and the palette within PNG's 256 entries. The
  // row is allocated before the file is opened, so running out of memory there leaves the path
  // untouched.
  if (width < 1 || height < 1 || width > 1 << 24 || height > 1 << 24 || palette.size() % 4 ||
      palette.size() > 4 * 256 || !fillRow) {
    return false;
  }
  // Room for a row, and for the last byte of a packed one.
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * (palette.empty() ? 4 : 1) + 8);
  // Only a file made here is removed after a failure.
  struct stat st;
  const bool existed = ::lstat(path.c_str(), &st) == 0;
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) {
    return false;
  }
  RowWriteState state;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onRowWriteError, onRowWriteWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool written = png && info && writeRows(png, info, file, width, height, palette, fillRow, row);
  // A struct that could not be created is counted as lack of memory, since the error handler may
  // not have seen a message for it.
  state.outOfMemory = state.outOfMemory || !png || !info;
  if (png) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
  }
  written = std::fflush(file) == 0 && !std::ferror(file) && written;
  written = std::fclose(file) == 0 && written;
  if (!written && !existed) {
    std::remove(path.c_str());
  }
  if (state.outOfMemory) {
    throw std::bad_alloc();
  }
  return written;
}

// Does not take cairo's no-memory status alone as proof: the file must also open and begin with
// all eight signature bytes. Otherwise it returns, and the caller treats the image as unreadable.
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

// Takes the pixels only when their number fits the size exactly, so 2 x 2 needs 12 bytes.
// Otherwise nothing is set. The product is in size_t, so it does not overflow an int.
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
  // cairo returns an error surface rather than null when loading fails, so it can be queried
  // before the status is checked and must still be destroyed.
  const cairo_format_t format = cairoLibrary().cairo_image_surface_get_format(surface);
  const cairo_status_t status = cairoLibrary().cairo_surface_status(surface);
  if (status != CAIRO_STATUS_SUCCESS ||
      (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) {
    // Destroyed before the memory check, which may throw.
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
    // Set only once the pixels are converted, so a failed allocation never leaves a size without
    // its data.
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
    // x = 10 with width -4 becomes x = 6 with width 4.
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
  // A crop from x = 1.2 of width 2.5 ends at 3.7, so it covers columns 1 to 3: left is 1 and right
  // is 4, exclusive.
  const double right = std::fmin(std::ceil(x + width), static_cast<double>(w));
  const double bottom = std::fmin(std::ceil(y + height), static_cast<double>(h));
  // An area of no size on a pixel edge, or one wholly outside the image, ends here and gives an
  // empty image.
  if (!(right > left) || !(bottom > top)) {
    return piece;
  }
  // The edges now lie within the image, so the conversion to int is exact.
  const int x0 = static_cast<int>(left), y0 = static_cast<int>(top);
  piece.w = static_cast<int>(right) - x0;
  piece.h = static_cast<int>(bottom) - y0;
  piece.rgb.resize(static_cast<size_t>(piece.w) * piece.h * 3);
  for (int row = 0; row < piece.h; ++row) {
    // The piece is packed without padding: at a width of 3, row 2 starts at byte 18.
    std::memcpy(&piece.rgb[static_cast<size_t>(row) * piece.w * 3], pixel(x0, y0 + row),
                static_cast<size_t>(piece.w) * 3);
  }
  return piece;
}

bool PngImage::writePng(const std::string &path) const {
  return ok() && writePngPixels(path, w, h, false, rgb.data(), static_cast<size_t>(w) * 3);
}
