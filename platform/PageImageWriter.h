// Page images written row by row as PNG (libpng), JPEG (libjpeg) or TIFF (libtiff) files, so a
// page drawn in bands never needs all its pixels in memory. libjpeg and libtiff are loaded
// when the first image of their kind is written: runs that write none never load them.
//
// The files: PNG, 8-bit RGB, the resolution in a pHYs chunk (dots per metre); baseline JPEG at
// quality 80 (4:2:0, standard tables), the resolution in its JFIF header (dots per inch); TIFF,
// 8-bit RGB, LZW with horizontal differencing in strips of about 8 KB, the resolution in dots
// per inch.
#ifndef QUENDRA_PLATFORM_PAGEIMAGEWRITER_H
#define QUENDRA_PLATFORM_PAGEIMAGEWRITER_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

enum class PageImageFile { kJpeg, kTiff, kPng };

// JPEG quality (libjpeg's scale, 0 to 100).
constexpr int kPageImageJpegQuality = 80;

// Dots per metre stated for a resolution in dots per inch: round(dpi / 0.0254).
unsigned dotsPerMetre(int dpi);

class PageImageWriter {
public:
  // Creates the file at `path` for a width x height image of 8-bit RGB pixels stating `dpi`.
  // Nothing may be at the path yet. Null on failure, with *error the reason ("File exists",
  // "libtiff (libtiff.so.6) cannot be loaded: ...") and *errorNumber the errno of a failed
  // creation (0 for other failures) when given.
  static std::unique_ptr<PageImageWriter> create(const std::string &path, PageImageFile kind,
                                                 int width, int height, int dpi, std::string *error,
                                                 int *errorNumber = nullptr);
  // Removes the file unless finish succeeded.
  virtual ~PageImageWriter();
  PageImageWriter(const PageImageWriter &) = delete;
  PageImageWriter &operator=(const PageImageWriter &) = delete;

  // Appends `rows` rows of width RGB triples, top-down, `stride` bytes apart; rows beyond the
  // image's height are refused. False with *error set when encoding or writing fails; every
  // later call then fails too.
  bool writeRows(const unsigned char *rgb, int rows, std::ptrdiff_t stride, std::string *error);
  // After the last row: ends the image and closes the file. False with *error set when a row
  // is missing or encoding, a write or the close fails (the reason of the first failed write:
  // "File too large", "No space left on device", ...).
  bool finish(std::string *error);

  int width() const { return imageWidth; }
  int height() const { return imageHeight; }

protected:
  // Without a file: create gives it the file once the writer is made.
  PageImageWriter(std::string path, int width, int height);
  // The encoder's header, then its part of writeRows and finish: false when it failed (the
  // reason in `message`, or a write error in `writeError`; `outOfMemory` set when the encoder
  // ran out of memory).
  virtual bool startImage(int dpi) = 0;
  virtual bool encodeRows(const unsigned char *rgb, int rows, std::ptrdiff_t stride) = 0;
  virtual bool endImage() = 0;

  // Writes through the file, keeping the errno of the first failed write.
  std::size_t writeBytes(const void *bytes, std::size_t count);
  // The reason of a failure: the first write error, else the encoder's message.
  std::string failureText(const char *fallback) const;

  std::string filePath;
  std::FILE *file;
  int imageWidth, imageHeight;
  int rowsDone = 0;
  int writeError = 0;  // errno of the first failed write
  std::string message; // the encoder's last error message
  // The encoder ran out of memory: writeRows and finish throw std::bad_alloc (the file is
  // removed with the writer).
  bool outOfMemory = false;
  bool failed = false;
  bool finished = false;

  friend struct PageImageIo;
};

#endif
