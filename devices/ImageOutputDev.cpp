#include "devices/ImageOutputDev.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/ErrorReport.h"
#include "codecs/DecoderLimits.h"
#include "gfx/GfxPixelColorMap.h"
#include "pdf/RowPredictor.h"
#include "pdf/Stream.h"

namespace {

// Room after the prefix for "-", the number (at most 10 digits), the extension and the end.
const size_t kNameRoom = 20;

// True (after the report) when an image's data would pass the decoders' sample limit; such an
// image is left out. `bytes` is computed in 64 bits by the caller.
bool tooLarge(int64_t bytes, int width, int height) {
  if (bytes <= DecoderLimits::maxSampleBytes()) {
    return false;
  }
  reportError(-1, "Image too large to write (%d x %d)", width, height);
  return true;
}

// The stream below a JPEG decoder (its JPEG data, any filters before it applied), or null when
// `stream` is no JPEG decoder.
Stream *jpegSource(Stream *stream) {
  if (stream->streamKind() != kStreamDct) {
    return nullptr;
  }
  FilterStream *decoder = dynamic_cast<FilterStream *>(stream);
  return decoder ? decoder->sourceStream() : nullptr;
}

} // namespace

ImageOutputDev::ImageOutputDev(const char *prefix, bool keepJpegDataA)
    : namePrefix(nullptr), pathBuffer(nullptr), keepJpegData(keepJpegDataA ? 1 : 0),
      imageCounter(0), ready(1) {
  size_t length = std::strlen(prefix);
  namePrefix = new char[length + 1];
  std::memcpy(namePrefix, prefix, length + 1);
  pathBuffer = new char[length + kNameRoom];
  pathBuffer[0] = '\0';
}

ImageOutputDev::~ImageOutputDev() {
  delete[] pathBuffer;
  delete[] namePrefix;
}

void ImageOutputDev::nextName(const char *extension) {
  std::snprintf(pathBuffer, std::strlen(namePrefix) + kNameRoom, "%s-%03d.%s", namePrefix,
                imageCounter, extension);
  ++imageCounter;
}

FILE *ImageOutputDev::openFile() {
  FILE *file = std::fopen(pathBuffer, "wb");
  if (!file) {
    reportError(-1, "Couldn't open image file '%s'", pathBuffer);
  }
  return file;
}

void ImageOutputDev::writeJpeg(Stream *source) {
  nextName("jpg");
  FILE *file = openFile();
  if (!file) {
    return;
  }
  source->rewind();
  char buffer[4096];
  size_t held = 0;
  for (int c; (c = source->readByte()) != -1;) {
    buffer[held++] = static_cast<char>(c);
    if (held == sizeof(buffer)) {
      std::fwrite(buffer, 1, held, file);
      held = 0;
    }
  }
  std::fwrite(buffer, 1, held, file);
  source->finish();
  std::fclose(file);
}

void ImageOutputDev::writePbm(Stream *stream, int width, int height, bool inlineImage, int flip) {
  nextName("pbm");
  const int64_t rowBytes = (static_cast<int64_t>(width) + 7) / 8;
  FILE *file = nullptr;
  if (!tooLarge(rowBytes * height, width, height)) {
    file = openFile();
  }
  if (!file) {
    // An inline image's data are consumed all the same, so that the content goes on after them.
    if (inlineImage) {
      OutputDev::paintStencilMask(nullptr, nullptr, stream, width, height, false, true);
    }
    return;
  }
  std::fprintf(file, "P4\n%d %d\n", width, height);
  stream->rewind();
  std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
  for (int y = 0; y < height; ++y) {
    for (unsigned char &byte : row) {
      int c = stream->readByte();
      byte = static_cast<unsigned char>((c < 0 ? 0xFF : c) ^ flip);
    }
    std::fwrite(row.data(), 1, row.size(), file);
  }
  stream->finish();
  std::fclose(file);
}

void ImageOutputDev::paintStencilMask(GfxGraphicsState *, PdfObject *, Stream *stream, int width,
                                      int height, bool, bool inlineImage) {
  Stream *jpeg = keepJpegData && !inlineImage ? jpegSource(stream) : nullptr;
  if (jpeg) {
    writeJpeg(jpeg);
    return;
  }
  writePbm(stream, width, height, inlineImage, 0);
}

void ImageOutputDev::paintImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                                int height, GfxPixelColorMap *colorMap, const int *maskColors,
                                bool inlineImage) {
  const int components = colorMap->componentCount;
  const int bits = colorMap->bitsPerComponent;
  Stream *jpeg = keepJpegData && components == 3 && !inlineImage ? jpegSource(stream) : nullptr;
  if (jpeg) {
    writeJpeg(jpeg);
    return;
  }
  if (components == 1 && bits == 1) {
    // A 0 sample is a black PBM bit.
    writePbm(stream, width, height, inlineImage, 0xFF);
    return;
  }
  nextName("ppm");
  // Both the decoded samples and the file's three bytes per pixel stay within the limit.
  const int64_t pixels = static_cast<int64_t>(width) * height;
  const int64_t sampleBytes = (static_cast<int64_t>(width) * components * bits + 7) / 8 * height;
  FILE *file = nullptr;
  if (!tooLarge(sampleBytes > pixels * 3 ? sampleBytes : pixels * 3, width, height)) {
    file = openFile();
  }
  if (!file) {
    if (inlineImage) {
      OutputDev::paintImage(state, ref, stream, width, height, colorMap, maskColors, true);
    }
    return;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  ImageSampleReader reader(stream, width, components, bits);
  reader.rewind();
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t *samples = reader.nextLine();
    if (!samples) {
      break;
    }
    for (int x = 0; x < width; ++x) {
      GfxRgbValue rgb = colorMap->pixelToRgb(samples + static_cast<size_t>(x) * components);
      const int values[3] = {rgb.red, rgb.green, rgb.blue};
      for (int k = 0; k < 3; ++k) {
        int64_t v = (static_cast<int64_t>(values[k]) * 255 + 0x8000) >> 16;
        row[static_cast<size_t>(x) * 3 + k] = static_cast<unsigned char>(v < 0     ? 0
                                                                         : v > 255 ? 255
                                                                                   : v);
      }
    }
    std::fwrite(row.data(), 1, row.size(), file);
  }
  std::fclose(file);
}
