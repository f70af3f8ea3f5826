/*
 * Encodes an image row by row into a newly created file, calling libpng directly and libjpeg and
 * libtiff through tables of pointers resolved at run time. create makes the file, picks a subclass
 * and has it write the header; writeRows hands each band to encodeRows, and finish calls endImage
 * and closes the file. The encoders' output returns through callbacks to writeBytes, so one stream
 * and one writeError serve them all. Errors in libpng and libjpeg leave by longjmp, while
 * libtiff's come back as return values. A failure is sticky, and the destructor removes a file
 * that finish did not complete.
 */
#include "platform/PageImageWriter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

// The libraries' headers: libjpeg's needs <cstdio> first.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "platform/OutOfMemory.h"

namespace {

// The libjpeg and libtiff functions used, as X(name).
#define QUENDRA_JPEG_FUNCTIONS(X)                                                                  \
  X(jpeg_std_error)                                                                                \
  X(jpeg_CreateCompress)                                                                           \
  X(jpeg_set_defaults)                                                                             \
  X(jpeg_set_quality)                                                                              \
  X(jpeg_start_compress)                                                                           \
  X(jpeg_write_scanlines)                                                                          \
  X(jpeg_finish_compress)                                                                          \
  X(jpeg_destroy_compress)

#define QUENDRA_TIFF_FUNCTIONS(X)                                                                  \
  X(TIFFOpenOptionsAlloc)                                                                          \
  X(TIFFOpenOptionsFree)                                                                           \
  X(TIFFOpenOptionsSetErrorHandlerExtR)                                                            \
  X(TIFFOpenOptionsSetWarningHandlerExtR)                                                          \
  X(TIFFClientOpenExt)                                                                             \
  X(TIFFSetField)                                                                                  \
  X(TIFFDefaultStripSize)                                                                          \
  X(TIFFWriteScanline)                                                                             \
  X(TIFFFlush)                                                                                     \
  X(TIFFClose)

// Each pointer takes its type from the library header's own declaration, so a call through the
// table is type-checked like a direct one. The pointers stay null when the library cannot be
// opened, which is why create reads loadError before it builds a writer.
struct JpegLibrary {
#define QUENDRA_MEMBER(name) decltype(&::name) name = nullptr;
  QUENDRA_JPEG_FUNCTIONS(QUENDRA_MEMBER)
#undef QUENDRA_MEMBER
  std::string loadError; // empty once loaded
};

struct TiffLibrary {
#define QUENDRA_MEMBER(name) decltype(&::name) name = nullptr;
  QUENDRA_TIFF_FUNCTIONS(QUENDRA_MEMBER)
#undef QUENDRA_MEMBER
  std::string loadError;
};

template <typename F> bool resolve(void *library, const char *name, F *function) {
  *function = reinterpret_cast<F>(::dlsym(library, name));
  return *function != nullptr;
}

// Opens the shared library; the reason in *error when it cannot. Never closed: the libraries
// keep state for the life of the process.
void *openLibrary(const char *label, const char *soname, std::string *error) {
  // dlopen need not set errno, so a value left by an earlier call is cleared before errno helps to
  // judge the failure.
  errno = 0;
  void *library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // Reading dlerror clears it, so the text is fetched once and kept for both the memory test and
    // the message.
    const char *why = ::dlerror();
    // No memory to map it: the image fails as out of memory, and the next one tries again.
    if (dlopenRanOutOfMemory(errno, why)) {
      throw std::bad_alloc();
    }
    *error = std::string(label) + " (" + soname + ") cannot be loaded" +
             (why ? std::string(": ") + why : std::string());
  }
  return library;
}

// The library's functions: opened and resolved by `resolveAll` (false when one is missing) on
// the first call. A load that throws (no memory to map the library) is tried again on the next
// call: under a lock rather than std::call_once, which not every C++ library retries.
template <typename Api, typename ResolveAll>
const Api &loadOnce(const char *label, const char *soname, ResolveAll resolveAll) {
  // These statics exist once per template instantiation, so each library has its own table, lock
  // and flag.
  static Api api;
  static std::mutex lock;
  static bool loaded = false;
  std::lock_guard<std::mutex> guard(lock);
  if (!loaded) {
    if (void *library = openLibrary(label, soname, &api.loadError)) {
      if (!resolveAll(library, api)) {
        api.loadError = std::string(label) + " (" + soname + ") lacks a needed function";
      }
    }
    // Reached after an ordinary failure too: loadError is then final and later calls return it
    // without another dlopen. An exception skips this line, which is what makes the next call try
    // again.
    loaded = true;
  }
  // The reference may be used after the lock is released, because nothing here writes to api once
  // loaded is true.
  return api;
}

const JpegLibrary &jpegLibrary() {
  return loadOnce<JpegLibrary>("libjpeg", "libjpeg.so.62", [](void *library, JpegLibrary &api) {
    bool all = true;
// resolve stands before "&& all", so the remaining names are still looked up after one is missing.
#define QUENDRA_RESOLVE(name) all = resolve(library, #name, &api.name) && all;
    QUENDRA_JPEG_FUNCTIONS(QUENDRA_RESOLVE)
#undef QUENDRA_RESOLVE
    return all;
  });
}

const TiffLibrary &tiffLibrary() {
  return loadOnce<TiffLibrary>("libtiff", "libtiff.so.6", [](void *library, TiffLibrary &api) {
    bool all = true;
#define QUENDRA_RESOLVE(name) all = resolve(library, #name, &api.name) && all;
    QUENDRA_TIFF_FUNCTIONS(QUENDRA_RESOLVE)
#undef QUENDRA_RESOLVE
    return all;
  });
}

} // namespace

// The encoders reach the writer's file and failure state through this.
struct PageImageIo {
  static std::size_t write(PageImageWriter *writer, const void *bytes, std::size_t count) {
    return writer->writeBytes(bytes, count);
  }
  // From the libraries' error callbacks: nothing may throw through them.
  static void setMessage(PageImageWriter *writer, const char *text) {
    if (messageTellsOutOfMemory(text)) {
      writer->outOfMemory = true;
    }
    try {
      // A later message replaces an earlier one. If copying the text runs out of memory, the flag
      // alone carries the reason.
      writer->message = text ? text : "";
    } catch (const std::bad_alloc &) {
      writer->outOfMemory = true;
    }
  }
  static void setOutOfMemory(PageImageWriter *writer) { writer->outOfMemory = true; }
  static std::FILE *file(PageImageWriter *writer) { return writer->file; }
};

namespace {

//----- PNG

class PngWriter final : public PageImageWriter {
public:
  PngWriter(std::string path, int width, int height)
      : PageImageWriter(std::move(path), width, height) {}
  ~PngWriter() override {
    if (png) {
      png_destroy_write_struct(&png, info ? &info : nullptr);
    }
  }

  // The header: false when libpng fails.
  bool startImage(int dpi) override {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
    // Neither failure has a libpng message, so it is reported as lack of memory. A png without its
    // info struct is still freed by the destructor.
    if (!png || !(info = png_create_info_struct(png))) {
      outOfMemory = true;
      return false;
    }
    // A jump target is valid only while the function that called setjmp is running, so startImage,
    // encodeRows and endImage each set their own.
    if (setjmp(png_jmpbuf(png))) {
      return false;
    }
    png_set_write_fn(png, this, onWrite, onFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(imageWidth),
                 static_cast<png_uint_32>(imageHeight), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const png_uint_32 dpm = dotsPerMetre(dpi);
    png_set_pHYs(png, info, dpm, dpm, PNG_RESOLUTION_METER);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_PAETH);
    // Writes out what has been set on info so far, so the size and the resolution have to be set
    // before it.
    png_write_info(png, info);
    return true;
  }

protected:
  bool encodeRows(const unsigned char *rgb, int rows, std::ptrdiff_t stride) override {
    if (setjmp(png_jmpbuf(png))) {
      return false;
    }
    for (int i = 0; i < rows; ++i) {
      // The offset is computed in ptrdiff_t, so a large band does not overflow an int. An error
      // jumps from here to the setjmp above.
      png_write_row(png, rgb + i * stride);
    }
    return true;
  }

  bool endImage() override {
    if (setjmp(png_jmpbuf(png))) {
      return false;
    }
    png_write_end(png, info);
    return true;
  }

private:
  // libpng requires that an error handler does not return: the text is stored first, then control
  // jumps back into the method that is running.
  static void onError(png_structp png, png_const_charp text) {
    PageImageIo::setMessage(static_cast<PngWriter *>(png_get_error_ptr(png)), text);
    png_longjmp(png, 1);
  }
  static void onWarning(png_structp, png_const_charp) {}
  static void onWrite(png_structp png, png_bytep data, png_size_t length) {
    // A short write becomes a libpng error, so onError ends the encoding. The user still sees the
    // system's reason, because failureText prefers writeError to this text.
    if (PageImageIo::write(static_cast<PngWriter *>(png_get_io_ptr(png)), data, length) != length) {
      png_error(png, "write failed");
    }
  }
  // Given on purpose though empty: libpng's default flush would take the I/O pointer for a FILE,
  // and here it is the writer. finish does the real flush.
  static void onFlush(png_structp) {}

  png_structp png = nullptr;
  png_infop info = nullptr;
};

//----- JPEG

class JpegWriter final : public PageImageWriter {
public:
  JpegWriter(std::string path, int width, int height)
      : PageImageWriter(std::move(path), width, height), api(jpegLibrary()) {}
  ~JpegWriter() override {
    // Still false when startImage never ran or failed inside jpeg_CreateCompress.
    if (created) {
      api.jpeg_destroy_compress(&info);
    }
  }

  bool startImage(int dpi) override {
    // jpeg_std_error fills in the whole manager, so our handlers go in after it. They must be in
    // place before jpeg_CreateCompress, which can already report an error.
    info.err = api.jpeg_std_error(&failure.manager);
    failure.manager.error_exit = onError;
    failure.manager.output_message = onMessage;
    failure.owner = this;
    if (setjmp(failure.jump)) {
      return false;
    }
    api.jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof info);
    created = true;
    sink.manager.init_destination = onInit;
    sink.manager.empty_output_buffer = onBufferFull;
    sink.manager.term_destination = onTerminate;
    sink.owner = this;
    // Attached only now because jpeg_CreateCompress clears the struct, keeping little more than
    // the error manager.
    info.dest = &sink.manager;
    info.image_width = static_cast<JDIMENSION>(imageWidth);
    info.image_height = static_cast<JDIMENSION>(imageHeight);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space and overwrite the quality tables and the density, so
    // the input format is set before this call and the other two after it.
    api.jpeg_set_defaults(&info);
    api.jpeg_set_quality(&info, kPageImageJpegQuality, TRUE);
    info.density_unit = 1; // dots per inch
    // The field has 16 bits: 70000 is stated as 65535 instead of wrapping to 4464, and 0 becomes
    // 1.
    info.X_density = static_cast<UINT16>(std::clamp(dpi, 1, 65535));
    info.Y_density = info.X_density;
    api.jpeg_start_compress(&info, TRUE);
    return true;
  }

protected:
  bool encodeRows(const unsigned char *rgb, int rows, std::ptrdiff_t stride) override {
    if (setjmp(failure.jump)) {
      return false;
    }
    constexpr int kBatch = 32;
    JSAMPROW batch[kBatch];
    // 70 rows are offered as 32, 32 and 6. done advances by the number libjpeg accepted, not by
    // the number offered.
    for (int done = 0; done < rows;) {
      const int count = std::min(kBatch, rows - done);
      for (int i = 0; i < count; ++i) {
        batch[i] = const_cast<JSAMPROW>(rgb + (done + i) * stride);
      }
      done += static_cast<int>(api.jpeg_write_scanlines(&info, batch, count));
    }
    return true;
  }

  bool endImage() override {
    if (setjmp(failure.jump)) {
      return false;
    }
    api.jpeg_finish_compress(&info);
    return true;
  }

private:
  struct Failure {
    jpeg_error_mgr manager; // first: libjpeg hands this back as cinfo->err
    std::jmp_buf jump;
    JpegWriter *owner;
  };
  struct Sink {
    jpeg_destination_mgr manager; // first: libjpeg hands this back as cinfo->dest
    JpegWriter *owner;
    JOCTET buffer[1 << 16];
  };

  static void onError(j_common_ptr info) {
    Failure *f = reinterpret_cast<Failure *>(info->err);
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    PageImageIo::setMessage(f->owner, text);
    // Checked by code as well as by the text in setMessage, so the case is caught whatever the
    // wording.
    if (info->err->msg_code == JERR_OUT_OF_MEMORY) {
      PageImageIo::setOutOfMemory(f->owner);
    }
    // error_exit must not return to libjpeg, which would carry on with a broken state.
    std::longjmp(f->jump, 1);
  }
  static void onMessage(j_common_ptr) {}
  // Makes the whole buffer available again. It serves both the start of the image and each full
  // buffer, since libjpeg expects both fields reset before it writes on.
  static void onInit(j_compress_ptr info) {
    Sink *s = reinterpret_cast<Sink *>(info->dest);
    s->manager.next_output_byte = s->buffer;
    s->manager.free_in_buffer = sizeof s->buffer;
  }
  static boolean onBufferFull(j_compress_ptr info) {
    Sink *s = reinterpret_cast<Sink *>(info->dest);
    // The whole buffer, whatever free_in_buffer says.
    if (PageImageIo::write(s->owner, s->buffer, sizeof s->buffer) != sizeof s->buffer) {
      // No message is stored here: writeBytes has kept the errno, and failureText looks at that
      // first.
      Failure *f = reinterpret_cast<Failure *>(info->err);
      std::longjmp(f->jump, 1);
    }
    onInit(info);
    return TRUE;
  }
  static void onTerminate(j_compress_ptr info) {
    Sink *s = reinterpret_cast<Sink *>(info->dest);
    // With 1536 of the 65536 bytes free, 64000 are written. If nothing is pending, writeBytes
    // returns 0 for a count of 0, which passes as success.
    const std::size_t used = sizeof s->buffer - s->manager.free_in_buffer;
    if (PageImageIo::write(s->owner, s->buffer, used) != used) {
      Failure *f = reinterpret_cast<Failure *>(info->err);
      std::longjmp(f->jump, 1);
    }
  }

  const JpegLibrary &api;
  jpeg_compress_struct info{};
  Failure failure{};
  Sink sink{};
  bool created = false;
};

//----- TIFF

class TiffWriter final : public PageImageWriter {
public:
  // scratch holds exactly one row. The width is widened before the multiplication, and create has
  // already refused widths below 1.
  TiffWriter(std::string path, int width, int height)
      : PageImageWriter(std::move(path), width, height), api(tiffLibrary()),
        scratch(static_cast<std::size_t>(width) * 3) {}
  ~TiffWriter() override {
    // This runs before the base destructor, so the stream is still open for whatever TIFFClose
    // writes.
    if (tiff) {
      api.TIFFClose(tiff);
    }
  }

  bool startImage(int dpi) override {
    TIFFOpenOptions *options = api.TIFFOpenOptionsAlloc();
    if (!options) {
      outOfMemory = true;
      return false;
    }
    // The handlers are tied to this one TIFF with the writer as their argument, so messages from
    // several writers do not mix and the process-wide handlers stay untouched.
    api.TIFFOpenOptionsSetErrorHandlerExtR(options, onMessage, this);
    api.TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, this);
    tiff = api.TIFFClientOpenExt(filePath.c_str(), "w", this, onRead, onWrite, onSeek, onClose,
                                 onSize, onMap, onUnmap, options);
    api.TIFFOpenOptionsFree(options);
    if (!tiff) {
      return false;
    }
    const auto w = static_cast<uint32_t>(imageWidth), h = static_cast<uint32_t>(imageHeight);
    // TIFFSetField is variadic, so each argument must have the type libtiff reads for that tag,
    // such as 32 bits for the sizes and double for the resolutions. The compression precedes the
    // predictor because the LZW codec is what makes that tag known.
    bool ok = api.TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0u) &&
              api.TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w) &&
              api.TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h) &&
              api.TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
              api.TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) &&
              api.TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) &&
              api.TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              api.TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              api.TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
              api.TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              api.TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              api.TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
              api.TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              api.TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<double>(dpi)) &&
              api.TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<double>(dpi));
    // The default strip size follows from the bytes in a row, so the width, sample and layout tags
    // come first. At 1000 pixels a row takes 3000 bytes, and a strip of about 8 KB holds 2 rows.
    ok = ok && api.TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                                api.TIFFDefaultStripSize(tiff, static_cast<uint32_t>(-1)));
    return ok;
  }

protected:
  bool encodeRows(const unsigned char *rgb, int rows, std::ptrdiff_t stride) override {
    for (int i = 0; i < rows; ++i) {
      // The predictor works in place: the row goes through a copy.
      std::memcpy(scratch.data(), rgb + i * stride, scratch.size());
      // writeRows moves rowsDone only after encodeRows returns, so it stays the number of the
      // band's first row: with 100 rows done, i = 2 is row 102.
      if (api.TIFFWriteScanline(tiff, scratch.data(), static_cast<uint32_t>(rowsDone + i), 0) !=
          1) {
        return false;
      }
    }
    return true;
  }

  bool endImage() override {
    // TIFFClose returns no status, so the flush supplies one and writeError catches a write that
    // fails during the close. Clearing the handle keeps the destructor from closing it twice.
    const bool ok = api.TIFFFlush(tiff) == 1;
    api.TIFFClose(tiff);
    tiff = nullptr;
    return ok && writeError == 0;
  }

private:
  // The handle is the `this` passed to TIFFClientOpenExt as a void pointer, so it has to be cast
  // back to the same class.
  static TiffWriter *self(thandle_t handle) { return static_cast<TiffWriter *>(handle); }
  static int onMessage(TIFF *, void *writer, const char *, const char *format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    PageImageIo::setMessage(static_cast<TiffWriter *>(writer), text);
    // Nonzero marks the message as handled, so libtiff does not pass it on to the global handler.
    return 1;
  }
  static int onWarning(TIFF *, void *, const char *, const char *, va_list) { return 1; }
  static tmsize_t onRead(thandle_t handle, void *bytes, tmsize_t count) {
    return static_cast<tmsize_t>(
        std::fread(bytes, 1, static_cast<std::size_t>(count), PageImageIo::file(self(handle))));
  }
  static tmsize_t onWrite(thandle_t handle, void *bytes, tmsize_t count) {
    return static_cast<tmsize_t>(
        PageImageIo::write(self(handle), bytes, static_cast<std::size_t>(count)));
  }
  static toff_t onSeek(thandle_t handle, toff_t offset, int whence) {
    std::FILE *file = PageImageIo::file(self(handle));
    // Seeks through stdio rather than the descriptor, so the stream's buffer and position stay in
    // step with the writes.
    if (::fseeko(file, static_cast<off_t>(offset), whence) != 0) {
      return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(::ftello(file));
  }
  static int onClose(thandle_t) { return 0; } // the writer closes the file
  static toff_t onSize(thandle_t handle) {
    std::FILE *file = PageImageIo::file(self(handle));
    struct stat st;
    // fstat sees only what has reached the descriptor, so buffered bytes are pushed out before the
    // size is read.
    std::fflush(file);
    return ::fstat(::fileno(file), &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
  }
  // 0 means the file cannot be mapped, so libtiff falls back to onRead.
  static int onMap(thandle_t, void **, toff_t *) { return 0; }
  static void onUnmap(thandle_t, void *, toff_t) {}

  const TiffLibrary &api;
  TIFF *tiff = nullptr;
  std::vector<unsigned char> scratch;
};

} // namespace

unsigned dotsPerMetre(int dpi) {
  // 300 dpi gives 11811.02, stated as 11811; 72 dpi gives 2834.65, stated as 2835.
  return static_cast<unsigned>(std::lround(dpi / 0.0254));
}

PageImageWriter::PageImageWriter(std::string path, int width, int height)
    : filePath(std::move(path)), file(nullptr), imageWidth(width), imageHeight(height) {}

PageImageWriter::~PageImageWriter() {
  if (file) {
    std::fclose(file);
  }
  if (!finished) {
    ::unlink(filePath.c_str());
  }
}

std::unique_ptr<PageImageWriter> PageImageWriter::create(const std::string &path,
                                                         PageImageFile kind, int width, int height,
                                                         int dpi, std::string *error,
                                                         int *errorNumber) {
  if (errorNumber) {
    *errorNumber = 0;
  }
  if (width < 1 || height < 1) {
    *error = "no image to save";
    return nullptr;
  }
  // The arguments and the library are checked before the open, so these failures leave no file
  // behind.
  if (kind == PageImageFile::kJpeg && !jpegLibrary().loadError.empty()) {
    *error = jpegLibrary().loadError;
    return nullptr;
  }
  if (kind == PageImageFile::kTiff && !tiffLibrary().loadError.empty()) {
    *error = tiffLibrary().loadError;
    return nullptr;
  }
  // O_EXCL makes the existence test and the creation one step, and refuses a symbolic link as
  // well. O_RDWR matches "w+b", since the TIFF callbacks can read as well as write.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  std::FILE *file = fd < 0 ? nullptr : ::fdopen(fd, "w+b");
  if (!file) {
    // Saved at once, because close and unlink may change errno.
    const int saved = errno;
    if (fd >= 0) {
      ::close(fd);
      ::unlink(path.c_str());
    }
    *error = std::strerror(saved);
    if (errorNumber) {
      *errorNumber = saved;
    }
    return nullptr;
  }
  // The writer takes the file once it is made: until then a failed allocation closes and
  // removes the file here.
  std::unique_ptr<PageImageWriter> writer;
  try {
    if (kind == PageImageFile::kJpeg) {
      writer.reset(new JpegWriter(path, width, height));
    } else if (kind == PageImageFile::kTiff) {
      writer.reset(new TiffWriter(path, width, height));
    } else {
      writer.reset(new PngWriter(path, width, height));
    }
  } catch (...) {
    std::fclose(file);
    ::unlink(path.c_str());
    throw;
  }
  // From here the writer's destructor closes and removes the file, so the failure paths below need
  // no cleanup of their own.
  writer->file = file;
  if (!writer->startImage(dpi)) {
    if (writer->outOfMemory) {
      throw std::bad_alloc(); // the file goes with the writer
    }
    *error = writer->failureText("the image could not be started");
    return nullptr;
  }
  return writer;
}

std::size_t PageImageWriter::writeBytes(const void *bytes, std::size_t count) {
  if (count == 0) {
    return 0;
  }
  // A stdio failure may leave errno unset, so it is cleared first and EIO stands in for 0. Later
  // failures do not replace the first error.
  errno = 0;
  const std::size_t written = std::fwrite(bytes, 1, count, file);
  if (written < count && writeError == 0) {
    writeError = errno != 0 ? errno : EIO;
  }
  return written;
}

std::string PageImageWriter::failureText(const char *fallback) const {
  if (writeError != 0) {
    return std::strerror(writeError);
  }
  return message.empty() ? fallback : message;
}

bool PageImageWriter::writeRows(const unsigned char *rgb, int rows, std::ptrdiff_t stride,
                                std::string *error) {
  // Compared with the rows still missing, so no sum can overflow. With 90 of 100 rows done, 10 are
  // accepted and 11 refused; 0 rows is allowed. A refusal also marks the writer as failed.
  if (failed || finished || rows < 0 || rows > imageHeight - rowsDone) {
    failed = true;
    *error = failureText("the image rows do not fit");
    return false;
  }
  // writeError is tested too, since a failed write need not show in the encoder's own result.
  if (!encodeRows(rgb, rows, stride) || writeError != 0) {
    failed = true;
    if (outOfMemory) {
      throw std::bad_alloc();
    }
    *error = failureText("the image could not be encoded or written");
    return false;
  }
  rowsDone += rows;
  return true;
}

bool PageImageWriter::finish(std::string *error) {
  // A second call after a success is refused here as well, but finished stays true and the
  // complete file is kept.
  if (failed || finished || rowsDone != imageHeight) {
    failed = true;
    *error = failureText("the image is incomplete");
    return false;
  }
  bool ok = endImage() && writeError == 0;
  errno = 0;
  // stdio may hold bytes back until now, so a full disk can first show in the flush or the close.
  // Both run even when endImage failed.
  if (std::fflush(file) != 0 && writeError == 0) {
    writeError = errno != 0 ? errno : EIO;
  }
  if (std::fclose(file) != 0 && writeError == 0) {
    writeError = errno != 0 ? errno : EIO;
  }
  // fclose gives up the stream even when it fails, so the destructor must not close it again.
  file = nullptr;
  if (!ok || writeError != 0) {
    failed = true;
    if (outOfMemory) {
      throw std::bad_alloc();
    }
    *error = failureText("the image could not be encoded or written");
    return false;
  }
  // Set last: until then the destructor removes the file.
  finished = true;
  return true;
}
