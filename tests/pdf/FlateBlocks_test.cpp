// Flate data read in blocks (FlateStream::readBytes and the image line reader on top of it)
// against zlib's own compressor and the byte-by-byte reads: sizes around the 32 KiB window,
// every kind of block, cut data and row predictors.
#include "pdf/FlateStream.h"

#include "pdf/PdfObject.h"
#include "pdf/RowPredictor.h"
#include "pdf/Stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Text-like data that compresses (matches at every distance), or noise that does not.
std::string sample(size_t size, bool noise) {
  std::string s(size, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = noise ? static_cast<char>(x >> 24) : "abcdefgh ij\n"[(x >> 16) % (i % 7 + 3)];
  }
  return s;
}

std::string compress(const std::string &data, int level, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef *>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// What zlib inflates of (possibly cut) data.
std::string inflateAll(const std::string &data) {
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[4096];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef *>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    if (z.avail_out == sizeof buffer && status == Z_OK) break; // no progress: the data is cut
  }
  inflateEnd(&z);
  return out;
}

// A Flate decoder over its own copy of the data.
struct Flate {
  std::string data;
  PdfObject none;
  std::unique_ptr<FlateStream> stream;
  Flate(std::string d, int predictor = 1, int columns = 1) : data(std::move(d)) {
    none.initNull();
    stream = std::make_unique<FlateStream>(
        new MemStream(&data[0], 0, static_cast<unsigned>(data.size()), &none), predictor, columns,
        1, 8);
    stream->rewind();
  }
};

// Reads everything in blocks of the given sizes, in turn; a 0 stands for one readByte.
std::string readInBlocks(FlateStream &s, const std::vector<int> &sizes) {
  std::string out;
  std::vector<uint8_t> buffer(*std::max_element(sizes.begin(), sizes.end()) + 1);
  for (size_t k = 0;; ++k) {
    const int size = sizes[k % sizes.size()];
    if (size == 0) {
      const int c = s.readByte();
      if (c < 0) break;
      out.push_back(static_cast<char>(c));
      continue;
    }
    const int n = s.readBytes(buffer.data(), size);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, size);
    out.append(buffer.begin(), buffer.begin() + n);
    if (n < size) {
      EXPECT_EQ(s.readByte(), -1);
      EXPECT_EQ(s.readBytes(buffer.data(), size), 0);
      break;
    }
  }
  return out;
}

std::string readByBytes(FlateStream &s) {
  std::string out;
  for (int c; (c = s.readByte()) >= 0;)
    out.push_back(static_cast<char>(c));
  return out;
}

const std::vector<std::vector<int>> kBlockSizes = {{1},     {7},      {4096},
                                                   {32768}, {100000}, {0, 32767, 1, 0, 258}};

TEST(FlateBlocks, MatchZlibAroundTheWindowEdges) {
  struct Case {
    const char *name;
    size_t size;
    bool noise;
    int level, strategy;
  } cases[] = {
      {"empty", 0, false, 6, Z_DEFAULT_STRATEGY},
      {"one byte", 1, false, 6, Z_DEFAULT_STRATEGY},
      {"window - 1, dynamic", 32767, false, 9, Z_DEFAULT_STRATEGY},
      {"window, fixed codes", 32768, false, 6, Z_FIXED},
      {"window + 1, stored", 32769, true, 0, Z_DEFAULT_STRATEGY},
      {"two windows + 300, noise", 65836, true, 6, Z_DEFAULT_STRATEGY},
      {"long matches", 200000, false, 1, Z_RLE},
      {"literals only", 70000, false, 6, Z_HUFFMAN_ONLY},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string original = sample(c.size, c.noise);
    const std::string packed = compress(original, c.level, c.strategy);
    ASSERT_EQ(inflateAll(packed), original);
    for (const std::vector<int> &sizes : kBlockSizes) {
      SCOPED_TRACE(sizes.front());
      Flate f(packed);
      EXPECT_EQ(readInBlocks(*f.stream, sizes), original);
      // A second pass after rewind reads the same.
      f.stream->rewind();
      EXPECT_EQ(readInBlocks(*f.stream, sizes), original);
    }
  }
}

TEST(FlateBlocks, CutDataGivesWhatByteReadsGive) {
  const std::string original = sample(100000, false);
  const std::string packed = compress(original, 6);
  for (size_t cut : {size_t{2}, size_t{3}, packed.size() / 3, packed.size() - 5}) {
    SCOPED_TRACE(cut);
    const std::string cutData = packed.substr(0, cut);
    std::string byBytes;
    {
      Flate f(cutData);
      testing::internal::CaptureStderr();
      byBytes = readByBytes(*f.stream);
      testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(byBytes, original.substr(0, byBytes.size()));
    EXPECT_LE(byBytes.size(), inflateAll(cutData).size());
    for (const std::vector<int> &sizes : kBlockSizes) {
      Flate f(cutData);
      testing::internal::CaptureStderr();
      EXPECT_EQ(readInBlocks(*f.stream, sizes), byBytes);
      testing::internal::GetCapturedStderr();
    }
  }
}

// PNG rows (a type byte, then the row) cycling through the five filters, made from the rows.
std::string pngRows(const std::string &raw, int columns) {
  std::string out;
  std::string prior(static_cast<size_t>(columns), '\0');
  for (size_t r = 0; r * columns < raw.size(); ++r) {
    const std::string row = raw.substr(r * columns, static_cast<size_t>(columns));
    const int type = static_cast<int>(r % 5);
    out.push_back(static_cast<char>(type));
    for (size_t i = 0; i < row.size(); ++i) {
      const int a = i > 0 ? static_cast<uint8_t>(row[i - 1]) : 0;
      const int b = static_cast<uint8_t>(prior[i]);
      const int c = i > 0 ? static_cast<uint8_t>(prior[i - 1]) : 0;
      int predicted = 0;
      if (type == 1) predicted = a;
      if (type == 2) predicted = b;
      if (type == 3) predicted = (a + b) / 2;
      if (type == 4) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out.push_back(static_cast<char>(static_cast<uint8_t>(row[i]) - predicted));
    }
    prior = row;
  }
  return out;
}

TEST(FlateBlocks, PredictorRowsInBlocks) {
  for (int columns : {1, 3, 100, 5000}) {
    SCOPED_TRACE(columns);
    const std::string raw = sample(static_cast<size_t>(columns) * 37, true);
    const std::string packed = compress(pngRows(raw, columns), 6);
    for (const std::vector<int> &sizes : kBlockSizes) {
      Flate f(packed, 12, columns);
      EXPECT_EQ(readInBlocks(*f.stream, sizes), raw);
    }
  }
}

// The image line reader takes whole lines from the decoder; past the end the bytes are 255.
TEST(FlateBlocks, ImageLinesMatchUncompressedLines) {
  struct Case {
    int width, components, bits, lines;
    size_t bytes; // of data, fewer than the lines need for a cut image
  } cases[] = {{1000, 3, 8, 40, 120000}, {9, 1, 1, 30, 60},       {33000, 1, 8, 3, 80000},
               {8, 4, 8, 2, 64},         {70001, 1, 1, 5, 40000}, {5, 1, 4, 4, 10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    const std::string raw = sample(c.bytes, true);
    Flate f(compress(raw, 6));
    std::string copy = raw;
    PdfObject none;
    none.initNull();
    MemStream plain(&copy[0], 0, static_cast<unsigned>(copy.size()), &none);
    plain.rewind();
    ImageSampleReader fromFlate(f.stream.get(), c.width, c.components, c.bits);
    ImageSampleReader fromBytes(&plain, c.width, c.components, c.bits);
    const size_t values = static_cast<size_t>(c.width) * c.components;
    for (int line = 0; line < c.lines; ++line) {
      const uint8_t *a = fromFlate.nextLine();
      const uint8_t *b = fromBytes.nextLine();
      ASSERT_EQ(std::string(a, a + values), std::string(b, b + values)) << "line " << line;
    }
  }
}

// Inline image data is a limited view on the content stream, which reports the Flate kind of the
// stream under it: the reader must read it through the view and stop at its end.
TEST(FlateBlocks, InlineImageViewOnFlateDataStopsAtItsLength) {
  const std::string raw = sample(5000, true);
  Flate f(compress(raw, 6));
  PdfObject none;
  none.initNull();
  struct Case {
    int width, bits, bytesPerLine;
  } cases[] = {{300, 8, 300}, {304, 1, 38}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    f.stream->rewind();
    EmbedStream view(f.stream.get(), &none, true, 1000);
    ASSERT_EQ(view.streamKind(), kStreamFlate);
    ImageSampleReader reader(&view, c.width, 1, c.bits);
    std::string got; // the bytes the lines were made of, packed again
    while (got.size() < 1200) {
      const uint8_t *values = reader.nextLine();
      for (int k = 0; k < c.bytesPerLine; ++k) {
        int byte = values[k];
        if (c.bits == 1) {
          byte = 0;
          for (int b = 0; b < 8; ++b)
            byte = byte << 1 | values[8 * k + b];
        }
        got.push_back(static_cast<char>(byte));
      }
    }
    EXPECT_EQ(got.substr(0, 1000), raw.substr(0, 1000));
    // Past the view's end every byte reads as 255.
    EXPECT_EQ(got.substr(1000), std::string(got.size() - 1000, '\xff'));
  }
}

} // namespace
