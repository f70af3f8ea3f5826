#include "pdf/RowPredictor.h"

#include "pdf/Memory.h"
#include "pdf/Stream.h"

#include <cstring>

RowPredictor::RowPredictor(Stream *, int, int, int, int) {}

RowPredictor::~RowPredictor() {}

ImageSampleReader::ImageSampleReader(Stream *sourceA, int width, int componentsA, int)
    : source(sourceA), components(componentsA > 0 ? componentsA : 1), valuesPerLine(0),
      line(nullptr) {
  if (width > 0 && width < 0x7fffffff / components) {
    valuesPerLine = width * components;
    line = static_cast<unsigned char *>(memAlloc(valuesPerLine));
    std::memset(line, 0, static_cast<size_t>(valuesPerLine));
  }
}

ImageSampleReader::~ImageSampleReader() {
  memFree(line);
}

void ImageSampleReader::rewind() {
  source->rewind();
}

unsigned char *ImageSampleReader::nextLine() {
  return line;
}

bool ImageSampleReader::nextPixel(unsigned char *out) {
  std::memset(out, 0, static_cast<size_t>(components));
  return true;
}
