/*
 * Encodes a 24-bit pixel buffer as a PNG, JPEG or TIFF file with functions looked up in a shared
 * library at run time. The library is loaded once per process, and the outcome, good or bad,
 * serves every later save. A save copies the pixels into a bitmap, states the resolution and lets
 * the library write through callbacks on a stdio stream. The callbacks note the first write error
 * beside the stream, and that error takes precedence over the library's own result and message.
 */
#include "platform/FreeImageSave.h"

#include <dlfcn.h>

#include <FreeImage.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The functions used, resolved from the shared library.
struct FreeImageApi {
  decltype(&FreeImage_ConvertFromRawBits) convertFromRawBits = nullptr;
  decltype(&FreeImage_SetDotsPerMeterX) setDotsPerMeterX = nullptr;
  decltype(&FreeImage_SetDotsPerMeterY) setDotsPerMeterY = nullptr;
  decltype(&FreeImage_SaveToHandle) saveToHandle = nullptr;
  decltype(&FreeImage_Unload) unload = nullptr;
  decltype(&FreeImage_SetOutputMessage) setOutputMessage = nullptr;
  std::string loadError; // empty once loaded
};

constexpr const char *kLibraryName = "libfreeimage.so.3";

// FreeImage's last message on this thread, for the report of a failed save.
thread_local std::string lastMessage;

void keepMessage(FREE_IMAGE_FORMAT, const char *message) {
  lastMessage = message ? message : "";
}

// F is deduced from the field, whose type comes from the FreeImage header through decltype, so the
// cast follows the declared signature.
template <typename F> bool resolve(void *library, const char *name, F *function) {
  *function = reinterpret_cast<F>(::dlsym(library, name));
  return *function != nullptr;
}

const FreeImageApi &freeImage() {
  static FreeImageApi api;
  static std::once_flag once;
  // Concurrent first callers wait here until loading is over. A failed load counts as done too: it
  // is not tried again, and loadError keeps the reason.
  std::call_once(once, [] {
    // Never unloaded: FreeImage keeps its plug-in table for the life of the process.
    void *library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char *why = ::dlerror();
      api.loadError = std::string("FreeImage (") + kLibraryName + ") cannot be loaded" +
                      (why ? std::string(": ") + why : std::string());
      return;
    }
    if (!resolve(library, "FreeImage_ConvertFromRawBits", &api.convertFromRawBits) ||
        !resolve(library, "FreeImage_SetDotsPerMeterX", &api.setDotsPerMeterX) ||
        !resolve(library, "FreeImage_SetDotsPerMeterY", &api.setDotsPerMeterY) ||
        !resolve(library, "FreeImage_SaveToHandle", &api.saveToHandle) ||
        !resolve(library, "FreeImage_Unload", &api.unload) ||
        !resolve(library, "FreeImage_SetOutputMessage", &api.setOutputMessage)) {
      api.loadError = std::string("FreeImage (") + kLibraryName + ") lacks a needed function";
      // saveBgrImage tests this pointer alone to tell whether the library is usable, so it is
      // cleared even when a later lookup was the one that failed.
      api.convertFromRawBits = nullptr;
      return;
    }
    api.setOutputMessage(keepMessage);
  });
  return api;
}

// The file FreeImage writes through, with the first write error it met: FreeImage's own file
// functions do not tell it (a full disk or a file size limit would pass for a saved image).
struct ImageFile {
  std::FILE *file;
  int error; // errno of the first failed write, 0 while none failed
};

unsigned DLL_CALLCONV readBytes(void *buffer, unsigned size, unsigned count, fi_handle handle) {
  return static_cast<unsigned>(
      std::fread(buffer, size, count, static_cast<ImageFile *>(handle)->file));
}

unsigned DLL_CALLCONV writeBytes(void *buffer, unsigned size, unsigned count, fi_handle handle) {
  ImageFile *f = static_cast<ImageFile *>(handle);
  // Cleared so that a short write which sets no errno is reported as EIO, not as some older error.
  errno = 0;
  const size_t written = std::fwrite(buffer, size, count, f->file);
  if (written < count && f->error == 0) {
    f->error = errno != 0 ? errno : EIO;
  }
  return static_cast<unsigned>(written);
}

int DLL_CALLCONV seekTo(fi_handle handle, long offset, int origin) {
  return std::fseek(static_cast<ImageFile *>(handle)->file, offset, origin);
}

long DLL_CALLCONV tellAt(fi_handle handle) {
  return std::ftell(static_cast<ImageFile *>(handle)->file);
}

} // namespace

unsigned dotsPerMetre(int dpi) {
  // For example, 96 dpi gives 3779.53, rounded to 3780; 300 dpi gives 11811.02, rounded to 11811.
  return static_cast<unsigned>(std::lround(dpi / 0.0254));
}

bool saveBgrImage(const unsigned char *bgr, int width, int height, int pitch, PageImageFile kind,
                  int dpi, const std::string &path, std::string *error) {
  const FreeImageApi &api = freeImage();
  if (!api.convertFromRawBits) {
    *error = api.loadError;
    return false;
  }
  // Otherwise a message from an earlier save on this thread could be given as the reason for this
  // one.
  lastMessage.clear();
  // FreeImage copies the rows; it reads them only.
  FIBITMAP *bitmap = api.convertFromRawBits(const_cast<BYTE *>(bgr), width, height, pitch, 24,
                                            FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                            FI_RGBA_BLUE_MASK, TRUE);
  if (!bitmap) {
    *error = "no memory for the image";
    return false;
  }
  const unsigned dpm = dotsPerMetre(dpi);
  api.setDotsPerMeterX(bitmap, dpm);
  api.setDotsPerMeterY(bitmap, dpm);
  FREE_IMAGE_FORMAT format = FIF_PNG;
  int flags = PNG_DEFAULT;
  if (kind == PageImageFile::kJpeg) {
    format = FIF_JPEG;
    flags = kPageImageJpegQuality;
  } else if (kind == PageImageFile::kTiff) {
    format = FIF_TIFF;
    flags = TIFF_DEFAULT;
  }
  // The "+" opens the stream for reading as well, which readBytes needs.
  ImageFile file = {std::fopen(path.c_str(), "w+b"), 0};
  if (!file.file) {
    *error = std::strerror(errno);
    api.unload(bitmap);
    return false;
  }
  FreeImageIO io = {readBytes, writeBytes, seekTo, tellAt};
  bool saved = api.saveToHandle(format, bitmap, &io, &file, flags) != FALSE;
  // Released before the result is looked at, so the returns below need not do it.
  api.unload(bitmap);
  errno = 0;
  // Bytes still in the stdio buffer are written only now, so a full disk may first show here,
  // after the library has reported success.
  if (std::fflush(file.file) != 0 && file.error == 0) {
    file.error = errno != 0 ? errno : EIO;
  }
  if (std::fclose(file.file) != 0 && file.error == 0) {
    file.error = errno != 0 ? errno : EIO;
  }
  if (file.error != 0) {
    *error = std::strerror(file.error);
    return false;
  }
  if (!saved) {
    *error = lastMessage.empty() ? "the image could not be encoded or written" : lastMessage;
  }
  return saved;
}
