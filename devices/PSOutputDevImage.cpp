// Images and masks on the PostScript device: the level-1 gray and mask writers, the
// separation writer, and the level-2 writer with its clip walks, dictionaries and data routes.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorReport.h"
#include "codecs/DecoderLimits.h"
#include "devices/PSOutputDev.h"
#include "fonts/GlobalConfig.h"
#include "fonts/PsText.h"
#include "gfx/Function.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxPixelColorMap.h"
#include "pdf/ByteString.h"
#include "pdf/PdfObject.h"
#include "pdf/RowPredictor.h"
#include "pdf/Stream.h"
#include "pdf/StreamEncoders.h"

namespace {

// Bytes of an image's data: rows of (width * components * bits + 7) / 8 bytes.
int64_t dataBytes(int width, int height, int components, int bits) {
  // The cast comes first so the products are formed in 64 bits. Rows are padded to whole bytes: a
  // 1-bit mask 10 wide and 3 high takes (10 + 7) / 8 = 2 bytes a row, 6 in all.
  return static_cast<int64_t>(height) *
         ((static_cast<int64_t>(width) * components * bits + 7) / 8);
}

// True (after the report) when the data would pass the decoders' sample limit.
bool tooLarge(int64_t bytes, int width, int height) {
  // An empty or negative size also counts as too large, but without a report; callers rely on both
  // dimensions being positive once this returns false.
  if (width > 0 && height > 0 && bytes <= DecoderLimits::maxSampleBytes()) return false;
  if (width > 0 && height > 0)
    reportError(-1, "Image too large to write (%d x %d)", width, height);
  return true;
}

// Without a global configuration the answer is false, which selects ASCII85.
bool useAsciiHex() { return globalConfig && globalConfig->psAsciiHex(); }

// Hexadecimal bytes with a newline after every 32 and at the end of a partial line.
class HexLines {
public:
  explicit HexLines(PSOutputDev *devA) : dev(devA) {}
  void put(unsigned v) {
    text.putHex2(v & 0xff);
    if (++count == 32) {
      text.put("\n");
      count = 0;
    }
    // The text goes out in pieces of about 4 KB so a large image is not held in memory. The line
    // count is kept across a flush, so line breaks do not depend on the piece size.
    if (text.str().size() >= 4096) flush();
  }
  // Must be called after the last byte: there is no destructor to write what is still buffered.
  void end() {
    if (count > 0) text.put("\n");
    count = 0;
    flush();
  }

private:
  void flush() {
    dev->emitPiece(text);
    text.clear();
  }
  PSOutputDev *dev;
  PsText text;
  int count = 0;
};

// Bytes as the array of hexadecimal strings the data arrays use (see emitDataArray): "[<", a
// new string once one holds more than 240 digits, ">]" and the start index.
class HexArray {
public:
  // The opening goes only into the buffer, so an object that gets no bytes and no end() writes
  // nothing to the output.
  explicit HexArray(PSOutputDev *devA) : dev(devA) { text.put("[<"); }
  void put(unsigned v) {
    // The test runs before the byte is added: after 120 bytes the count is 240 and one more still
    // fits, so a full string holds 121 bytes, or 242 digits.
    if (digits > 240) {
      text.put(">\n<");
      digits = 0;
    }
    text.putHex2(v & 0xff);
    digits += 2;
    if (text.str().size() >= 4096) {
      dev->emitPiece(text);
      text.clear();
    }
  }
  // Closes the array and writes the rest of the buffer. The 0 stays above the array as the index
  // of the first string to read.
  void end() {
    text.put(">]\n0\n");
    dev->emitPiece(text);
    text.clear();
  }

private:
  PSOutputDev *dev;
  PsText text;
  size_t digits = 0;
};

} // namespace

//----------------------------------------------------------------------
// DeviceNRecoder

DeviceNRecoder::DeviceNRecoder(Stream *source, int widthA, int heightA,
                               GfxPixelColorMap *colorMapA)
    : StreamEncoder(source), width(widthA), height(heightA), colorMap(colorMapA) {
  // The cast is unchecked: the colour map must belong to a DeviceN space. Output pixels are in the
  // alternate space, so its component count sets the number of bytes per pixel.
  auto *space = static_cast<GfxDeviceNColorSpace *>(colorMap->colorSpace);
  tintTransform = space->tintTransform;
  valuesPerPixel = space->alternate->componentCount();
  // Keeps fillBuffer within the fixed buffer.
  if (valuesPerPixel > kBufferSize) valuesPerPixel = kBufferSize;
}

DeviceNRecoder::~DeviceNRecoder() { delete reader; }

// Has to run before the first read, since it makes the sample reader. Setting bufferIndex to
// kBufferSize, which is at least valuesPerPixel, marks the buffer as empty, so the next read
// decodes the first pixel.
void DeviceNRecoder::rewind() {
  delete reader;
  reader = new ImageSampleReader(source, width, colorMap->componentCount,
                                 colorMap->bitsPerComponent);
  reader->rewind();
  pixelIndex = 0;
  bufferIndex = kBufferSize;
}

// Converts one pixel: samples become tints through the Decode mapping, the tint transform turns
// them into alternate-space values, and each is stored as one byte. Returns false before a rewind
// and after width * height pixels.
bool DeviceNRecoder::fillBuffer() {
  if (!reader || pixelIndex >= static_cast<int64_t>(width) * height) return false;
  uint8_t pixel[kGfxMaxColorComponents];
  reader->nextPixel(pixel);
  GfxColorValue color = colorMap->pixelToColorValue(pixel);
  double in[kGfxMaxColorComponents], out[kGfxMaxColorComponents] = {};
  for (int i = 0; i < colorMap->componentCount; ++i)
    in[i] = color.c[i] / 65536.0;
  // With no transform the outputs keep their initial zeros.
  if (tintTransform) tintTransform->evaluate(in, out);
  for (int i = 0; i < valuesPerPixel; ++i) {
    // Outputs outside 0..1 are clamped so each value stays one byte.
    double v = out[i] * 255 + 0.5;
    // The test v != v catches NaN, which becomes 0. An output of 0.5 gives 0.5 * 255 + 0.5 = 128.
    buffer[i] = v <= 0 || v != v ? 0 : v >= 255 ? 255 : static_cast<int>(v);
  }
  bufferIndex = 0;
  ++pixelIndex;
  return true;
}

int DeviceNRecoder::readByte() {
  if (bufferIndex >= valuesPerPixel && !fillBuffer()) return EOF;
  return buffer[bufferIndex++];
}

// Leaves bufferIndex in place, so the next readByte returns the same byte.
int DeviceNRecoder::peekByte() {
  if (bufferIndex >= valuesPerPixel && !fillBuffer()) return EOF;
  return buffer[bufferIndex];
}

//----------------------------------------------------------------------
// The device's image operations

void PSOutputDev::paintStencilMask(GfxGraphicsState *state, PdfObject *ref, Stream *stream,
                                   int width, int height, bool invert, bool inlineImage) {
  const int64_t len = dataBytes(width, height, 1, 1);
  // The base class takes over masks that are empty or too large, and none of the writers below
  // runs.
  if (tooLarge(len, width, height)) {
    OutputDev::paintStencilMask(state, ref, stream, width, height, invert, inlineImage);
    return;
  }
  // The comparison covers both level-1 modes. A mask has no colours to separate, so they share one
  // writer.
  if (psLevel <= kPsLevel1Sep)
    emitImageLevel1(ref, nullptr, invert, inlineImage, stream, width, height, len);
  else
    emitImageLevel2(ref, nullptr, invert, inlineImage, stream, width, height, len, nullptr,
                    nullptr, 0, 0, false);
}

void PSOutputDev::paintImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                             int height, GfxPixelColorMap *colorMap, const int *maskColors,
                             bool inlineImage) {
  // PostScript forbids the image operator in a glyph set up with setcachedevice, while imagemask
  // is allowed there. That is why paintStencilMask leaves this flag alone.
  type3Cacheable = 0;
  const int64_t len =
      dataBytes(width, height, colorMap->componentCount, colorMap->bitsPerComponent);
  // An uncoloured tiling cell paints in the pattern's colour: images have none to take.
  if (uncolouredCellDepth > 0 || tooLarge(len, width, height)) {
    OutputDev::paintImage(state, ref, stream, width, height, colorMap, maskColors, inlineImage);
    return;
  }
  // Only the level-2 writer receives maskColors; the level-1 writers paint the full rectangle. The
  // separation writer takes no ref because it converts every pixel itself and cannot reuse stored
  // data.
  if (psLevel == kPsLevel1)
    emitImageLevel1(ref, colorMap, false, inlineImage, stream, width, height, len);
  else if (psLevel == kPsLevel1Sep)
    emitImageLevel1Sep(colorMap, stream, width, height);
  else
    emitImageLevel2(ref, colorMap, false, inlineImage, stream, width, height, len, maskColors,
                    nullptr, 0, 0, false);
}

void PSOutputDev::paintMaskedImage(GfxGraphicsState *, PdfObject *ref, Stream *stream,
                                   int width, int height, GfxPixelColorMap *colorMap,
                                   Stream *maskStream, int maskWidth, int maskHeight,
                                   bool maskInvert) {
  type3Cacheable = 0;
  const int64_t len =
      dataBytes(width, height, colorMap->componentCount, colorMap->bitsPerComponent);
  // The mask is measured as 1 bit per pixel and must also have positive dimensions. Unlike
  // paintImage, this returns without calling the base class.
  if (uncolouredCellDepth > 0 || tooLarge(len, width, height) ||
      tooLarge(dataBytes(maskWidth, maskHeight, 1, 1), maskWidth, maskHeight))
    return;
  // The mask streams go only to the level-2 writer, which turns them into a clip; at level 1 the
  // image is painted unmasked.
  if (psLevel == kPsLevel1)
    emitImageLevel1(ref, colorMap, false, false, stream, width, height, len);
  else if (psLevel == kPsLevel1Sep)
    emitImageLevel1Sep(colorMap, stream, width, height);
  else
    emitImageLevel2(ref, colorMap, false, false, stream, width, height, len, nullptr,
                    maskStream, maskWidth, maskHeight, maskInvert);
}

// PostScript has no transparency: the image is composited over white by its soft mask, and
// at levels 2 and 3 the pixels the mask leaves fully transparent are clipped away, so that
// what lies below shows there. (Drawn without its mask, a shadow or an image with transparent
// surroundings would paint an opaque rectangle, often black.)
void PSOutputDev::paintSoftMaskedImage(GfxGraphicsState *, PdfObject *, Stream *stream, int width,
                                       int height, GfxPixelColorMap *colorMap, Stream *maskStream,
                                       int maskWidth, int maskHeight,
                                       GfxPixelColorMap *maskColorMap) {
  type3Cacheable = 0;
  // This is the size of the composited result, three bytes a pixel, and not of the source data.
  const int64_t len = dataBytes(width, height, 3, 8);
  if (uncolouredCellDepth > 0 || tooLarge(len, width, height) ||
      tooLarge(dataBytes(maskWidth, maskHeight, 1, 8), maskWidth, maskHeight))
    return;
  // The whole mask is decoded first because its size may differ from the image's, so the image
  // loop needs to reach any mask row and column.
  std::vector<uint8_t> alpha(static_cast<size_t>(maskWidth) * maskHeight);
  {
    ImageSampleReader reader(maskStream, maskWidth, maskColorMap->componentCount,
                             maskColorMap->bitsPerComponent);
    reader.rewind();
    uint8_t pixel[kGfxMaxColorComponents];
    for (uint8_t &a : alpha) {
      reader.nextPixel(pixel);
      // Going through the mask's colour map applies its Decode array, so 255 means opaque whatever
      // the sample depth.
      a = gfxFixedToByte(maskColorMap->pixelToGray(pixel));
    }
    maskStream->finish();
  }
  std::vector<char> rgb(static_cast<size_t>(len));
  {
    ImageSampleReader reader(stream, width, colorMap->componentCount, colorMap->bitsPerComponent);
    reader.rewind();
    uint8_t pixel[kGfxMaxColorComponents];
    size_t out = 0;
    for (int y = 0; y < height; ++y) {
      // Nearest mask row by integer scaling: with an image 100 high and a mask 50 high, row 99
      // maps to 99 * 50 / 100 = 49. As y is below height, the result stays below maskHeight.
      // Columns work the same way.
      const size_t maskRow = static_cast<size_t>(static_cast<int64_t>(y) * maskHeight / height);
      for (int x = 0; x < width; ++x) {
        reader.nextPixel(pixel);
        const size_t maskColumn = static_cast<size_t>(static_cast<int64_t>(x) * maskWidth / width);
        const unsigned a = alpha[maskRow * static_cast<size_t>(maskWidth) + maskColumn];
        const GfxRgbValue c = colorMap->pixelToRgb(pixel);
        // Blends with white, rounding to nearest: a value of 100 at alpha 128 gives (12800 + 32385
        // + 127) / 255 = 177. Alpha 255 keeps the colour and alpha 0 gives plain white.
        for (int v : {c.red, c.green, c.blue})
          rgb[out++] = static_cast<char>((gfxFixedToByte(v) * a + 255 * (255 - a) + 127) / 255);
      }
    }
    stream->finish();
  }
  // The fully transparent mask pixels as a 1-bit mask (1 hides), for the clip.
  std::vector<char> hidden;
  // The level-1 writers take no mask, so the bits are built only for level 2 and up.
  if (psLevel >= kPsLevel2) {
    const size_t rowBytes = (static_cast<size_t>(maskWidth) + 7) / 8;
    hidden.assign(rowBytes * maskHeight, 0);
    bool any = false;
    for (int y = 0; y < maskHeight; ++y)
      for (int x = 0; x < maskWidth; ++x)
        if (alpha[static_cast<size_t>(y) * maskWidth + x] == 0) {
          // The leftmost pixel is the high bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1 of the row.
          hidden[y * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
          any = true;
        }
    // An empty vector selects the call without a clip further down, which saves a clip path that
    // would cover the whole image. Alpha 1 or more counts as visible.
    if (!any) hidden.clear();
  }
  PdfObject noDecode, noDict, noMaskDict;
  noDecode.initNull();
  noDict.initNull();
  noMaskDict.initNull();
  MemStream rgbStream(rgb.data(), 0, static_cast<unsigned int>(rgb.size()), &noDict);
  GfxPixelColorMap rgbMap(8, &noDecode, new GfxDeviceRGBColorSpace());
  // These calls pass a null ref, so emitImageDataName cannot put the stored data of the original
  // image in place of the composited pixels.
  if (psLevel == kPsLevel1) {
    emitImageLevel1(nullptr, &rgbMap, false, false, &rgbStream, width, height, len);
  } else if (psLevel == kPsLevel1Sep) {
    emitImageLevel1Sep(&rgbMap, &rgbStream, width, height);
  } else if (hidden.empty()) {
    emitImageLevel2(nullptr, &rgbMap, false, false, &rgbStream, width, height, len, nullptr,
                    nullptr, 0, 0, false);
  } else {
    MemStream hiddenStream(hidden.data(), 0, static_cast<unsigned int>(hidden.size()), &noMaskDict);
    // maskInvert is false, so set bits are the masked ones, matching how hidden was filled.
    emitImageLevel2(nullptr, &rgbMap, false, false, &rgbStream, width, height, len, nullptr,
                    &hiddenStream, maskWidth, maskHeight, false);
  }
}

void PSOutputDev::passPostScript(Stream *psStream, Stream *level1Stream) {
  // The level-1 stream is used only in the level-1 modes and only when there is one; otherwise
  // psStream is copied. With neither, nothing is written.
  Stream *str = psLevel <= kPsLevel1Sep && level1Stream ? level1Stream : psStream;
  if (str) copyStream(str);
}

// Every byte of the stream, between a rewind and a finish.
void PSOutputDev::copyStream(Stream *str) {
  str->rewind();
  char chunk[4096];
  int n = 0;
  // The byte is kept in an int so that 0xFF stays distinct from EOF.
  for (int c; (c = str->readByte()) != EOF;) {
    chunk[n++] = static_cast<char>(c);
    if (n == static_cast<int>(sizeof chunk)) {
      emitBytes(chunk, n);
      n = 0;
    }
  }
  if (n > 0) emitBytes(chunk, n);
  str->finish();
}

//----------------------------------------------------------------------
// Writers

// An array of strings from the encoded data: "[<" or "[<~", a new string after a group once
// more than 240 characters are in the current one, "]" and the start index.
void PSOutputDev::emitDataArray(Stream *stream, int64_t len, bool hex) {
  // The encoder takes an int length, so larger values are capped.
  FixedLengthEncoder *fixed = new FixedLengthEncoder(stream, len > INT32_MAX ? INT32_MAX
                                                                              : int(len));
  // Held by their own types: deleting through the base let the compiler guess (and warn about)
  // an unrelated encoder's destructor.
  std::unique_ptr<ASCIIHexEncoder> hexEnc;
  std::unique_ptr<ASCII85Encoder> a85Enc;
  StreamEncoder *enc;
  if (hex) {
    hexEnc.reset(new ASCIIHexEncoder(fixed));
    enc = hexEnc.get();
  } else {
    a85Enc.reset(new ASCII85Encoder(fixed));
    enc = a85Enc.get();
  }
  std::vector<std::string> strings = encodedStrings(enc, hex, 240);
  PsText t;
  t.put(hex ? "[<" : "[<~");
  for (size_t i = 0; i < strings.size(); ++i) {
    if (i) t.put(hex ? ">\n<" : "~>\n<~");
    t.put(strings[i]);
  }
  // The 0 is the index of the first string, which the reading procedure advances.
  // emitImageDataName leaves the same 0 after its name, so callers can use either one.
  t.put(hex ? ">]\n0\n" : "~>]\n0\n");
  emitPiece(t);
}

// True when the setup wrote the image's data as "ImData_%d_%d" (form mode or scanned glyph
// and pattern resources); the name is then written.
bool PSOutputDev::emitImageDataName(PdfObject *ref) {
  // A null or direct object has no number to look up; false tells the caller to write the data
  // itself.
  if (!ref || !ref->isRef()) return false;
  for (const GfxFontRef &r : imageDataIds)
    if (r.number == ref->refNumber() && r.generation == ref->refGeneration()) {
      PsText t;
      t.put("ImData_").putInt(r.number).put("_").putInt(r.generation).put(" 0\n");
      emitPiece(t);
      return true;
    }
  return false;
}

void PSOutputDev::emitImageLevel1(PdfObject *ref, GfxPixelColorMap *colorMap, bool invert,
                                  bool inlineImage, Stream *stream, int width, int height,
                                  int64_t len) {
  PsText t;
  // The matrix maps the unit square to samples with the first row at the top: for 20 by 10 it is
  // [20 0 0 -10 0 10].
  auto matrix = [&]() {
    t.put(" [").putInt(width).put(" 0 0 ").putInt(-height).put(" 0 ").putInt(height).put("]");
  };
  // In a glyph, a pattern cell or a form the procedure runs later, away from the data in the
  // current file: the data go with it as an array of strings.
  const bool arrayRoute = inGlyphOrPattern || outputMode == kPsModeForm;
  // The data come first and the operands and operator follow. Hexadecimal is fixed here because
  // ASCII85 strings need level 2.
  if (!colorMap && arrayRoute) {
    if (inlineImage || !emitImageDataName(ref)) emitDataArray(stream, len, true);
    t.putInt(width).put(" ").putInt(height).put(invert ? " true" : " false");
    matrix();
    t.put(" pdfImM1a\n");
    emitPiece(t);
    return;
  }
  // Each pixel is converted to an 8-bit gray, so stored raw data would not fit and
  // emitImageDataName is not tried.
  if (colorMap && arrayRoute) {
    ImageSampleReader reader(stream, width, colorMap->componentCount, colorMap->bitsPerComponent);
    reader.rewind();
    uint8_t pixel[kGfxMaxColorComponents];
    HexArray array(this);
    for (int64_t i = 0, n = static_cast<int64_t>(width) * height; i < n; ++i) {
      reader.nextPixel(pixel);
      array.put(gfxFixedToByte(colorMap->pixelToGray(pixel)));
    }
    array.end();
    stream->finish();
    t.putInt(width).put(" ").putInt(height).put(" 8");
    matrix();
    t.put(" pdfIm1a\n");
    emitPiece(t);
    return;
  }
  HexLines hex(this);
  // Here the operator goes out before the data, the reverse of the array route, because the data
  // follow it in the current file. The header must therefore be emitted before the first
  // hexadecimal line.
  if (colorMap) {
    t.putInt(width).put(" ").putInt(height).put(" 8");
    matrix();
    t.put(" pdfIm1\n");
    emitPiece(t);
    ImageSampleReader reader(stream, width, colorMap->componentCount,
                             colorMap->bitsPerComponent);
    reader.rewind();
    uint8_t pixel[kGfxMaxColorComponents];
    for (int64_t i = 0, n = static_cast<int64_t>(width) * height; i < n; ++i) {
      reader.nextPixel(pixel);
      hex.put(gfxFixedToByte(colorMap->pixelToGray(pixel)));
    }
    hex.end();
    stream->finish();
    return;
  }
  t.putInt(width).put(" ").putInt(height).put(invert ? " true" : " false");
  matrix();
  t.put(" pdfImM1\n");
  emitPiece(t);
  stream->rewind();
  // Missing bytes paint nothing.
  const int pad = invert ? 0x00 : 0xff;
  // The loop runs on len rather than on the end of the stream, so the amount of data matches the
  // announced width and height even if the stream is short.
  for (int64_t i = 0; i < len; ++i) {
    int c = stream->readByte();
    hex.put(c == EOF ? pad : c);
  }
  hex.end();
  stream->finish();
}

void PSOutputDev::emitImageLevel1Sep(GfxPixelColorMap *colorMap, Stream *stream, int width,
                                     int height) {
  // In a glyph, a pattern cell or a form: one array of interleaved CMYK strings (see
  // emitImageLevel1).
  const bool arrayRoute = inGlyphOrPattern || outputMode == kPsModeForm;
  PsText t;
  t.putInt(width).put(" ").putInt(height).put(" 8 [").putInt(width).put(" 0 0 ");
  t.putInt(-height).put(" 0 ").putInt(height).put(arrayRoute ? "] pdfIm1Sepa\n" : "] pdfIm1Sep\n");
  // The file route needs the header ahead of the data; the array route holds it back until the
  // array is complete.
  if (!arrayRoute) emitPiece(t);
  ImageSampleReader reader(stream, width, colorMap->componentCount, colorMap->bitsPerComponent);
  reader.rewind();
  // One row, all cyan first, then magenta, yellow and black. In a row 3 wide, pixel 1 goes to
  // positions 1, 4, 7 and 10.
  std::vector<uint8_t> planes(static_cast<size_t>(width) * 4);
  uint8_t pixel[kGfxMaxColorComponents];
  HexLines hex(this);
  // Both writers exist but only one gets bytes and end(), so the other leaves no output.
  HexArray array(this);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      reader.nextPixel(pixel);
      GfxCmykValue cmyk = colorMap->pixelToCmyk(pixel);
      const uint8_t c = gfxFixedToByte(cmyk.cyan), m = gfxFixedToByte(cmyk.magenta),
                    yl = gfxFixedToByte(cmyk.yellow), k = gfxFixedToByte(cmyk.black);
      planes[x] = c;
      planes[width + x] = m;
      planes[2 * width + x] = yl;
      planes[3 * width + x] = k;
      noteProcessColor(c, m, yl, k);
      // The array holds the four inks pixel by pixel, while the file route writes them as planes
      // after each row.
      if (arrayRoute)
        for (uint8_t v : {c, m, yl, k})
          array.put(v);
    }
    if (!arrayRoute)
      for (uint8_t v : planes)
        hex.put(v);
  }
  stream->finish();
  if (arrayRoute) {
    array.end();
    emitPiece(t);
  } else {
    hex.end();
  }
}

// "[" rectangles of the unmasked runs "] w h pdfImClip": rows from the top, a whole-rows
// rectangle before each masked pixel when rows are pending, the run before it, the row's
// tail, and the pending rows at the end. `masked` fills one row's flags.
void PSOutputDev::emitClipWalk(int width, int height,
                               const std::function<void(std::vector<char> &)> &masked) {
  // Rectangles are x, y, width, height with y counted from the bottom; y0 is the first row not yet
  // covered. For a 4 by 3 image with only row 1, column 2 masked, the output is "0 2 4 1" for row
  // 0, "0 1 2 1" and "3 1 1 1" around the pixel, and "0 0 4 1" for the last row.
  PsText t;
  t.put("[\n");
  std::vector<char> row(static_cast<size_t>(width));
  int y0 = 0;
  for (int y = 0; y < height; ++y) {
    // Called once per row from the top down; the callers depend on this because they read their
    // samples in sequence.
    masked(row);
    int x0 = 0;
    for (int x = 0; x < width; ++x) {
      if (!row[x]) continue;
      // Setting y0 to y + 1 below makes this fire at most once in a row, at its first masked
      // pixel.
      if (y0 < y) t.put("0 ").putInt(height - y).put(" ").putInt(width).put(" ").putInt(y - y0).put("\n");
      if (x0 < x)
        t.putInt(x0).put(" ").putInt(height - y - 1).put(" ").putInt(x - x0).put(" 1\n");
      x0 = x + 1;
      y0 = y + 1;
    }
    // x0 is still 0 when the row has no masked pixel; the row then stays pending and joins a later
    // whole-rows rectangle. x0 equals width when the last pixel is masked, which leaves no tail.
    if (0 < x0 && x0 < width)
      t.putInt(x0).put(" ").putInt(height - y - 1).put(" ").putInt(width - x0).put(" 1\n");
    if (t.str().size() >= 4096) {
      emitPiece(t);
      t.clear();
    }
  }
  // With nothing masked, y0 is still 0 and this one rectangle covers the whole image.
  if (y0 < height) t.put("0 0 ").putInt(width).put(" ").putInt(height - y0).put("\n");
  t.put("] ").putInt(width).put(" ").putInt(height).put(" pdfImClip\n");
  emitPiece(t);
}

void PSOutputDev::emitImageLevel2(PdfObject *ref, GfxPixelColorMap *colorMap, bool invert,
                                  bool inlineImage, Stream *stream, int width, int height,
                                  int64_t len, const int *maskColors, Stream *maskStream,
                                  int maskWidth, int maskHeight, bool maskInvert) {
  // A stencil mask has no colour map; -1 stands for that and keeps both flags below false.
  const int kind = colorMap ? colorMap->colorSpace->kind() : -1;
  const bool deviceN = kind == kColorSpaceDeviceN;
  const bool sepImage = kind == kColorSpaceSeparation && isSepLevel();
  bool clipped = false;

  // 1. Clip for masking.
  if (colorMap && maskColors && !inlineImage) {
    // This walk reads the whole image stream, and the data are read again from the start later on.
    const int n = colorMap->componentCount;
    ImageSampleReader reader(stream, width, n, colorMap->bitsPerComponent);
    reader.rewind();
    uint8_t pixel[kGfxMaxColorComponents];
    emitClipWalk(width, height, [&](std::vector<char> &row) {
      for (int x = 0; x < width; ++x) {
        reader.nextPixel(pixel);
        // A pixel is masked only if every component lies within its range, ends included, tested
        // on raw samples before Decode. With a range of 250 to 255, a sample of 252 is masked and
        // 249 is painted.
        bool out = true;
        for (int i = 0; i < n && out; ++i)
          if (pixel[i] < maskColors[2 * i] || pixel[i] > maskColors[2 * i + 1]) out = false;
        row[x] = out;
      }
    });
    stream->finish();
    clipped = true;
  } else if (colorMap && maskStream && maskWidth > 0 && maskHeight > 0) {
    ImageSampleReader reader(maskStream, maskWidth, 1, 1);
    reader.rewind();
    const uint8_t outValue = maskInvert ? 0 : 1;
    emitClipWalk(maskWidth, maskHeight, [&](std::vector<char> &row) {
      // A line that cannot be read counts as unmasked, so its pixels are painted.
      uint8_t *line = reader.nextLine();
      for (int x = 0; x < maskWidth; ++x)
        row[x] = line && line[x] == outValue;
    });
    maskStream->finish();
    clipped = true;
  }

  // 2. Colour space.
  PsText t;
  // A stencil mask sets no space and paints in the current colour.
  if (colorMap) {
    putColorSpace(t, colorMap->colorSpace, false, true);
    t.put(" setcolorspace\n");
  }

  // 3. Array route.
  const bool arrayRoute = outputMode == kPsModeForm || inGlyphOrPattern;
  // The pending text must go out first: the array is written directly and would otherwise land
  // ahead of the colour space.
  if (arrayRoute) {
    emitPiece(t);
    t.clear();
    if (inlineImage || !emitImageDataName(ref)) emitDataArray(stream, len, useAsciiHex());
  }

  // 4. The dictionary.
  t.put("<<\n  /ImageType 1\n  /Width ").putInt(width).put("\n  /Height ").putInt(height);
  t.put("\n  /ImageMatrix [").putInt(width).put(" 0 0 ").putInt(-height).put(" 0 ");
  t.putInt(height).put("]\n");
  if (colorMap) {
    const int bits = colorMap->bitsPerComponent;
    // The currentfile route recodes DeviceN samples to one byte per alternate component, hence 8
    // bits and a "0 1" pair for each.
    t.put("  /BitsPerComponent ").putInt(deviceN ? 8 : bits).put("\n  /Decode [");
    if (sepImage) {
      // Separation images get Decode in sample units: at 8 bits, 0..1 becomes "0 255", and an
      // inverted 1..0 becomes "255 0".
      const double maxValue = static_cast<double>((1 << bits) - 1);
      t.putReal(colorMap->decodeMin[0] * maxValue).put(" ");
      t.putReal((colorMap->decodeMin[0] + colorMap->decodeSpan[0]) * maxValue);
    } else if (deviceN) {
      auto *devN = static_cast<GfxDeviceNColorSpace *>(colorMap->colorSpace);
      for (int i = 0; i < devN->alternate->componentCount(); ++i)
        t.put(i ? " 0 1" : "0 1");
    } else {
      for (int i = 0; i < colorMap->componentCount; ++i) {
        if (i) t.put(" ");
        t.putReal(colorMap->decodeMin[i]).put(" ");
        t.putReal(colorMap->decodeMin[i] + colorMap->decodeSpan[i]);
      }
    }
    t.put("]\n");
  } else {
    t.put("  /BitsPerComponent 1\n  /Decode [").put(invert ? "1 0" : "0 1").put("]\n");
  }

  // 5. Array route: the image reads the strings.
  if (arrayRoute) {
    // The array and index lie on the stack. Each call leaves the string at the index on top, with
    // the index raised by one below it; the two pops after the operator remove the array and
    // index.
    t.put("  /DataSource { 2 copy get exch 1 add exch }\n>>\n");
    t.put(colorMap ? "image\n" : "imagemask\n").put("pop pop\n");
    emitPiece(t);
    if (clipped) emitText("pdfImClipEnd\n");
    return;
  }

  // 6. Filters and the data chain.
  t.put("  /DataSource currentfile\n");
  // A filter text means the stored data can be passed on still compressed, with PostScript
  // decoding them. Null means they are decoded here and encoded again, as is done for all inline
  // and DeviceN images.
  ByteString *filters =
      inlineImage || deviceN ? nullptr : stream->psFilterText(psLevel, "    ");
  const bool hex = useAsciiHex();
  Stream *chain = nullptr;
  Stream *source = nullptr;
  bool ascii = true;
  if (!filters) {
    t.put(hex ? "    /ASCIIHexDecode filter\n" : "    /ASCII85Decode filter\n");
    t.put("    /RunLengthDecode filter\n");
    // The encoders wrap in the reverse order of the filters above: run length inside, ASCII
    // outermost. DeviceN recoding comes before run length, since it needs the plain samples.
    chain = stream;
    if (inlineImage)
      chain = new FixedLengthEncoder(chain, len > INT32_MAX ? INT32_MAX : int(len));
    if (deviceN) chain = new DeviceNRecoder(chain, width, height, colorMap);
    chain = new RunLengthEncoder(chain);
    source = stream;
  } else {
    // Reads below the decoding filters, so the compressed bytes are copied as they are. If they
    // are not binary, no ASCII layer is added.
    source = stream->baseStream();
    ascii = stream->isBinaryData();
    if (ascii) t.put(hex ? "    /ASCIIHexDecode filter\n" : "    /ASCII85Decode filter\n");
    t.put(filters->chars());
    delete filters;
    chain = source;
  }
  if (ascii) {
    if (hex)
      chain = new ASCIIHexEncoder(chain);
    else
      chain = new ASCII85Encoder(chain);
  }
  t.put(">>\n");

  // 7. The operator and the data.
  if (sepImage) {
    auto *sep = static_cast<GfxSeparationColorSpace *>(colorMap->colorSpace);
    // Full tint is 65536 in fixed point. Its CMYK equivalent goes to pdfImSep as four fractions of
    // 1, ahead of the colorant's name.
    GfxColorValue full = {};
    full.c[0] = 65536;
    GfxCmykValue cmyk = sep->toCmyk(full);
    t.putReal(cmyk.cyan / 65536.0).put(" ").putReal(cmyk.magenta / 65536.0).put(" ");
    t.putReal(cmyk.yellow / 65536.0).put(" ").putReal(cmyk.black / 65536.0).put(" ");
    t.putLiteral(sep->colorantName->chars()).put(" pdfImSep\n");
  } else {
    t.put(colorMap ? "pdfIm\n" : "pdfImM\n");
  }
  // The dictionary and operator must be written before copyStream, which sends the data straight
  // to the output.
  emitPiece(t);
  copyStream(chain);
  // chain equals source when stored data needed no ASCII layer; the stream was not created here
  // and must not be deleted.
  if (chain != source) delete chain;
  emitText("\n%-EOD-\n");

  // 8. End of the clip.
  if (clipped) emitText("pdfImClipEnd\n");
}
