#include "platform/FreeImageSave.h"

#include <dlfcn.h>

#include <FreeImage.h>

#include <cmath>
#include <mutex>

namespace {

// The functions used, resolved from the shared library.
struct FreeImageApi {
  decltype(&FreeImage_ConvertFromRawBits) convertFromRawBits = nullptr;
  decltype(&FreeImage_SetDotsPerMeterX) setDotsPerMeterX = nullptr;
  decltype(&FreeImage_SetDotsPerMeterY) setDotsPerMeterY = nullptr;
  decltype(&FreeImage_Save) save = nullptr;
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

template <typename F> bool resolve(void *library, const char *name, F *function) {
  *function = reinterpret_cast<F>(::dlsym(library, name));
  return *function != nullptr;
}

const FreeImageApi &freeImage() {
  static FreeImageApi api;
  static std::once_flag once;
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
        !resolve(library, "FreeImage_Save", &api.save) ||
        !resolve(library, "FreeImage_Unload", &api.unload) ||
        !resolve(library, "FreeImage_SetOutputMessage", &api.setOutputMessage)) {
      api.loadError = std::string("FreeImage (") + kLibraryName + ") lacks a needed function";
      api.convertFromRawBits = nullptr;
      return;
    }
    api.setOutputMessage(keepMessage);
  });
  return api;
}

} // namespace

unsigned dotsPerMetre(int dpi) {
  return static_cast<unsigned>(std::lround(dpi / 0.0254));
}

bool saveBgrImage(const unsigned char *bgr, int width, int height, int pitch, PageImageFile kind,
                  int dpi, const std::string &path, std::string *error) {
  const FreeImageApi &api = freeImage();
  if (!api.convertFromRawBits) {
    *error = api.loadError;
    return false;
  }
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
  const bool saved = api.save(format, bitmap, path.c_str(), flags) != FALSE;
  api.unload(bitmap);
  if (!saved) {
    *error = lastMessage.empty() ? "the image could not be encoded or written" : lastMessage;
  }
  return saved;
}
