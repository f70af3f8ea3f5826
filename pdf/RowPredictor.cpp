#include "pdf/RowPredictor.h"

#include "pdf/FlateStream.h"
#include "pdf/Memory.h"
#include "pdf/Stream.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The limits keep every size below in int range: at most 32 components of at most 16 bits,
// and a row whose bit count still fits after rounding up to whole bytes.
bool sizesFit(int width, int components, int bits) {
  if (width <= 0 || components <= 0 || bits <= 0 || components > 32 || bits > 16) return false;
  if (width >= INT_MAX / components) return false;
  return width * components < 2147483640 / bits;
}

} // namespace

RowPredictor::RowPredictor(Stream *source, int predictor, int width, int components, int bits)
    : source(source), predictor(predictor), components(components), bits(bits) {
  if (!sizesFit(width, components, bits)) return;
  valuesPerRow = width * components;
  bytesPerPixel = (components * bits + 7) / 8;
  bytesPerRow = (valuesPerRow * bits + 7) / 8 + bytesPerPixel;
  if (bytesPerRow <= 0) return;
  row = static_cast<uint8_t *>(memAlloc(bytesPerRow));
  std::memset(row, 0, static_cast<size_t>(bytesPerRow));
  index = bytesPerRow;
  ok = true;
}

RowPredictor::~RowPredictor() {
  memFree(row);
}

void RowPredictor::reset() {
  if (!ok) return;
  std::memset(row, 0, static_cast<size_t>(bytesPerRow));
  index = bytesPerRow;
}

int RowPredictor::readByte() {
  if (index >= bytesPerRow && !decodeRow()) return -1;
  return row[index++];
}

int RowPredictor::readBytes(uint8_t *buffer, int count) {
  int n = 0;
  while (n < count) {
    if (index >= bytesPerRow && !decodeRow()) break;
    const int take = std::min(count - n, bytesPerRow - index);
    std::memcpy(buffer + n, row + index, static_cast<size_t>(take));
    index += take;
    n += take;
  }
  return n;
}

int RowPredictor::peekByte() {
  if (index >= bytesPerRow && !decodeRow()) return -1;
  return row[index];
}

bool RowPredictor::decodeRow() {
  if (!ok) return false;
  int type = predictor;
  if (predictor >= 10) {
    int t = source->getRawChar();
    if (t < 0) return false;
    type = t + 10;
  }

  // Upper-left neighbours: the previous row's bytes one pixel back, saved before the
  // in-place decoding overwrites them. Zero for the first pixel.
  uint8_t upLeftRing[64] = {0};
  int ring = 0;
  for (int i = bytesPerPixel; i < bytesPerRow; ++i) {
    int c = source->getRawChar();
    if (c < 0) {
      if (i == bytesPerPixel) return false;
      break; // the rest of the row keeps the previous row's bytes
    }
    int left = row[i - bytesPerPixel];
    int up = row[i];
    int upLeft = upLeftRing[ring];
    upLeftRing[ring] = static_cast<uint8_t>(up);
    if (++ring == bytesPerPixel) ring = 0;
    int value;
    switch (type) {
    case 11:
      value = left + c;
      break;
    case 12:
      value = up + c;
      break;
    case 13:
      value = ((left + up) >> 1) + c;
      break;
    case 14: {
      int p = left + up - upLeft;
      int pa = std::abs(p - left);
      int pb = std::abs(p - up);
      int pc = std::abs(p - upLeft);
      int pred = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : upLeft);
      value = pred + c;
      break;
    }
    default:
      value = c;
      break;
    }
    row[i] = static_cast<uint8_t>(value);
  }

  if (predictor == 2) undoTiffPrediction();
  index = bytesPerPixel;
  return true;
}

void RowPredictor::undoTiffPrediction() {
  uint8_t *data = row + bytesPerPixel;
  int dataBytes = bytesPerRow - bytesPerPixel;
  if (bits == 8) {
    for (int i = bytesPerPixel; i < bytesPerRow; ++i)
      row[i] = static_cast<uint8_t>(row[i] + row[i - components]);
    return;
  }
  if (bits == 1) {
    // Every bit of the row is xored with the decoded bit `components` positions to its left.
    int totalBits = dataBytes * 8;
    for (int j = components; j < totalBits; ++j) {
      int k = j - components;
      int prev = (data[k >> 3] >> (7 - (k & 7))) & 1;
      if (prev) data[j >> 3] ^= static_cast<uint8_t>(0x80 >> (j & 7));
    }
    return;
  }

  // Other depths: per-component running sums over the values of the row, read from and
  // packed back into the row most significant bit first.
  unsigned mask = (1u << bits) - 1;
  unsigned sums[32] = {0};
  uint32_t inBuf = 0, outBuf = 0;
  int inBits = 0, outBits = 0;
  int in = 0, out = 0;
  int comp = 0;
  for (int v = 0; v < valuesPerRow; ++v) {
    while (inBits < bits) {
      inBuf = (inBuf << 8) | data[in++];
      inBits += 8;
    }
    unsigned coded = (inBuf >> (inBits - bits)) & mask;
    inBits -= bits;
    sums[comp] = (sums[comp] + coded) & mask;
    outBuf = (outBuf << bits) | sums[comp];
    outBits += bits;
    while (outBits >= 8) {
      data[out++] = static_cast<uint8_t>(outBuf >> (outBits - 8));
      outBits -= 8;
    }
    if (++comp == components) comp = 0;
  }
  if (outBits > 0) {
    // The last partial byte keeps its low bits from the coded data.
    unsigned keep = (1u << (8 - outBits)) - 1;
    data[out] =
        static_cast<uint8_t>(((outBuf << (8 - outBits)) & ~keep & 0xFF) | (data[out] & keep));
  }
}

ImageSampleReader::ImageSampleReader(Stream *source, int width, int components, int bits)
    : source(source), flate(dynamic_cast<FlateStream *>(source)), components(components),
      bits(bits) {
  if (!sizesFit(width, components, bits)) return;
  valuesPerLine = width * components;
  int bufferValues = valuesPerLine;
  if (bits == 1) {
    if (valuesPerLine > INT_MAX - 7) return;
    bufferValues = (valuesPerLine + 7) & ~7;
  }
  line = static_cast<uint8_t *>(memAlloc(bufferValues));
  if (bits == 1) {
    packed = static_cast<uint8_t *>(memAlloc(bufferValues / 8));
  }
  index = valuesPerLine;
  ok = true;
}

ImageSampleReader::~ImageSampleReader() {
  memFree(line);
  memFree(packed);
}

void ImageSampleReader::readSourceBytes(uint8_t *to, int count) {
  // Flate data, the usual image data, is copied out of its window in runs. Only a decoder
  // itself: a stream that reports the Flate kind may be a view on one (inline image data).
  int n = flate ? flate->readBytes(to, count) : 0;
  for (; n < count; ++n) {
    const int c = source->readByte();
    to[n] = static_cast<uint8_t>(c < 0 ? 255 : c);
  }
}

void ImageSampleReader::rewind() {
  source->rewind();
}

uint8_t *ImageSampleReader::nextLine() {
  if (!ok) return nullptr;
  if (bits == 1) {
    // Each byte's eight values, most significant bit first.
    static const auto unpacked = [] {
      std::array<std::array<uint8_t, 8>, 256> t{};
      for (int c = 0; c < 256; ++c)
        for (int b = 0; b < 8; ++b)
          t[c][b] = static_cast<uint8_t>((c >> (7 - b)) & 1);
      return t;
    }();
    const int bytes = (valuesPerLine + 7) / 8;
    readSourceBytes(packed, bytes);
    for (int k = 0; k < bytes; ++k) {
      std::memcpy(line + 8 * k, unpacked[packed[k]].data(), 8);
    }
  } else if (bits == 8) {
    readSourceBytes(line, valuesPerLine);
  } else {
    // 2, 4 and 16 bits (and other widths): values taken from a bit accumulator. A 16-bit
    // value keeps its most significant byte, since the line holds one byte per value.
    uint32_t acc = 0;
    int held = 0;
    uint32_t mask = (1u << bits) - 1;
    for (int i = 0; i < valuesPerLine; ++i) {
      while (held < bits) {
        int c = source->readByte();
        acc = (acc << 8) | static_cast<uint32_t>(c < 0 ? 255 : c);
        held += 8;
      }
      uint32_t value = (acc >> (held - bits)) & mask;
      held -= bits;
      line[i] = static_cast<uint8_t>(bits > 8 ? value >> (bits - 8) : value);
    }
  }
  return line;
}

bool ImageSampleReader::nextPixel(uint8_t *pixel) {
  if (!ok) return true;
  if (index >= valuesPerLine) {
    nextLine();
    index = 0;
  }
  for (int k = 0; k < components; ++k)
    pixel[k] = line[index + k];
  index += components;
  return true;
}

void ImageSampleReader::dropLine() {
  if (!ok) return;
  int64_t n = (static_cast<int64_t>(valuesPerLine) * bits + 7) / 8;
  for (int64_t i = 0; i < n; ++i)
    source->readByte();
}
