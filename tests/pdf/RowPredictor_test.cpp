/*
 * Checks two stages that work on decoded bytes: undoing PNG and TIFF row prediction, and unpacking
 * image samples of 1 to 16 bits into one byte each. The prediction tests wrap hand-written rows
 * with storedZlib and send them through the Flate filter with predictor parameters, so what comes
 * out is the predictor's work alone. The sample tests read straight from a memory stream held by
 * Bytes.
 */
#include "pdf/RowPredictor.h"

#include "pdf/Stream.h"
#include "support/DecoderTestSupport.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// A zlib stream holding `raw` in one stored block.
std::string storedZlib(const std::string &raw) {
  // A stored block carries its length as two bytes, low byte first, followed by the complement of
  // that length: 6 bytes of data give 06 00 F9 FF. The length has 16 bits, so raw may hold at most
  // 65535 bytes. No checksum is appended after the data.
  unsigned n = static_cast<unsigned>(raw.size());
  std::string out("\x78\x01\x01", 3);
  out.push_back(static_cast<char>(n & 0xFF));
  out.push_back(static_cast<char>(n >> 8));
  out.push_back(static_cast<char>(~n & 0xFF));
  out.push_back(static_cast<char>((~n >> 8) & 0xFF));
  return out + raw;
}

TEST(RowPredictor, PngRowsAtTheStartOfAnImage) {
  // Up on the first row sees zeros; Paeth on the first pixel uses 0 for left and upper-left.
  std::string rows = "\x02\x05\x06"s  // Up: 5 6
                     "\x04\x01\x01"s  // Paeth: up 5 -> 6, then left/up/upLeft 6/6/5 -> 7
                     "\x07\x09\x09"s; // type 7: unchanged
  DecodeResult r = decodeWithFilters(storedZlib(rows), "FlateDecode", "{Predictor 15 Columns 2}");
  EXPECT_EQ(r.data, "\x05\x06\x06\x07\x09\x09"s);
}

TEST(RowPredictor, RefusedParametersPassTheDataThrough) {
  std::string raw = "\x01\x02\x03\x04"s;
  // A refused predictor must not strip the first byte as a row tag either: all four bytes come
  // out. In the last set, 2147483647 columns times 2 colors overflows an int.
  for (const char *params :
       {"{Predictor 12 Columns 0}", "{Predictor 12 Colors 33}",
        "{Predictor 12 BitsPerComponent 32}", "{Predictor 2 Columns 2147483647 Colors 2}"}) {
    SCOPED_TRACE(params);
    DecodeResult r = decodeWithFilters(storedZlib(raw), "FlateDecode", params);
    EXPECT_EQ(r.data, raw);
  }
}

TEST(RowPredictor, RowCutShortIsDeliveredWhole) {
  // Second row stops after one byte: the rest keeps the first row's bytes, then the end.
  std::string rows = "\x00\x0a\x0b\x0c"s
                     "\x01\x01"s;
  // The second row has tag 1, which adds the left neighbour. Its one byte becomes 1 + 0 = 1; the
  // 0b and 0c left from the row above are delivered as they are, without that addition.
  DecodeResult r = decodeWithFilters(storedZlib(rows), "FlateDecode", "{Predictor 10 Columns 3}");
  EXPECT_EQ(r.data, "\x0a\x0b\x0c\x01\x0b\x0c"s);
}

TEST(RowPredictor, TiffEightBitRgbAddsThreeToTheLeft) {
  // TIFF rows have no tag byte, and sums wrap at 256. The first component runs 10, 01 + 10 = 11,
  // ff + 11 = 10 in hexadecimal.
  std::string row = "\x10\x20\x30\x01\x02\x03\xff\x00\x01"s;
  DecodeResult r =
      decodeWithFilters(storedZlib(row), "FlateDecode", "{Predictor 2 Columns 3 Colors 3}");
  EXPECT_EQ(r.data, "\x10\x20\x30\x11\x22\x33\x10\x22\x34"s);
}

// A stream over fixed bytes for the sample reader.
struct Bytes {
  std::string data;
  Stream *stream;
  // The stream is built over the member's buffer, so data has to live as long as the stream. The
  // destructor body deletes the stream before data goes away.
  explicit Bytes(std::string d) : data(std::move(d)) {
    PdfObject none;
    none.initNull();
    stream = new MemStream(data.data(), 0, static_cast<unsigned>(data.size()), &none);
    stream->rewind();
  }
  ~Bytes() { delete stream; }
};

TEST(ImageSampleReader, TenOneBitPixels) {
  Bytes b("\xa5\xc0\x12"s);
  // Ten bits round up to two bytes, and both are unpacked whole, so the line holds 16 samples
  // although the image is 10 wide.
  ImageSampleReader reader(b.stream, 10, 1, 1);
  ASSERT_TRUE(reader.isOk());
  unsigned char *line = reader.nextLine();
  const unsigned char expected[16] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::string(line, line + 16), std::string(expected, expected + 16));
  EXPECT_EQ(b.stream->readByte(), 0x12); // two bytes were read
}

TEST(ImageSampleReader, DepthsAndTheEndOfData) {
  struct Case {
    int width, components, bits;
    std::string input;
    std::vector<int> values;
  } cases[] = {
      {4, 1, 2, "\x1b"s, {0, 1, 2, 3}},
      {3, 1, 4, "\xab\xc0"s, {0xa, 0xb, 0xc}},
      {2, 2, 8, "\x01\x02\x03"s, {1, 2, 3, 255}},    // the missing byte reads as 255
      {2, 1, 16, "\x12\x34\xab\xcd"s, {0x12, 0xab}}, // the high byte of each sample
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    Bytes b(c.input);
    ImageSampleReader reader(b.stream, c.width, c.components, c.bits);
    unsigned char *line = reader.nextLine();
    std::vector<int> got(line, line + c.values.size());
    EXPECT_EQ(got, c.values);
  }
}

TEST(ImageSampleReader, NextPixelReadsLineByLine) {
  Bytes b("\x01\x02\x03\x04\x05\x06"s);
  // With a width of 1, each pixel uses up its line and the next call has to fetch a new one.
  ImageSampleReader reader(b.stream, 1, 3, 8);
  unsigned char pixel[3];
  EXPECT_TRUE(reader.nextPixel(pixel));
  EXPECT_EQ(std::vector<int>(pixel, pixel + 3), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(reader.nextPixel(pixel));
  EXPECT_EQ(std::vector<int>(pixel, pixel + 3), (std::vector<int>{4, 5, 6}));
  EXPECT_TRUE(reader.nextPixel(pixel)); // after the end: still true, values 255
  EXPECT_EQ(std::vector<int>(pixel, pixel + 3), (std::vector<int>{255, 255, 255}));
}

TEST(ImageSampleReader, SizesThatOverflowMakeItNotOk) {
  Bytes b("abc");
  // The second case fits as a product, 715827882 * 3 = 2147483646, but leaves no room to add 7
  // when rounding bits up to bytes. The third overflows only once 2000000000 samples are
  // multiplied by 16 bits.
  for (auto dims : {std::vector<int>{INT_MAX / 2, 3, 8}, std::vector<int>{INT_MAX / 3, 3, 1},
                    std::vector<int>{100000, 20000, 16}, std::vector<int>{0, 1, 8},
                    std::vector<int>{10, 1, 0}}) {
    ImageSampleReader reader(b.stream, dims[0], dims[1], dims[2]);
    EXPECT_FALSE(reader.isOk());
    EXPECT_EQ(reader.nextLine(), nullptr);
  }
  EXPECT_EQ(b.stream->readByte(), 'a'); // nothing was read
}

} // namespace
