// Measures CCITTFaxStream against libtiff's TIFFReadEncodedStrip on a 2480 x 3508 page (A4
// at 300 dpi) coded as G4 and as G3 two-dimensional, and prints the time ratios. Our
// decoder is read the way the rest of the program reads it: one virtual readByte() call per
// byte. libtiff only writes the test data and serves as the reference here.
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRA_BENCH=ON
//   cmake --build build/release --target fax_bench && build/release/bench/fax_bench
#include "codecs/CCITTFaxStream.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kRowBytes = kWidth / 8;

// A page of text: lines of glyph-sized black boxes, a few rules and a picture block; 1 is
// black (min-is-white).
std::vector<unsigned char> textPage() {
  std::vector<unsigned char> page(static_cast<size_t>(kRowBytes) * kHeight, 0);
  auto fill = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1 && y < kHeight; ++y)
      for (int x = x0; x < x1 && x < kWidth; ++x)
        page[static_cast<size_t>(y) * kRowBytes + x / 8] |=
            static_cast<unsigned char>(0x80 >> (x % 8));
  };
  std::mt19937 rng(7);
  for (int line = 300; line < kHeight - 300; line += 50) {
    if (line > 1500 && line < 2000) continue;
    int x = 250;
    while (x < kWidth - 250) {
      int word = 3 + static_cast<int>(rng() % 8);
      for (int g = 0; g < word && x < kWidth - 250; ++g) {
        int w = 8 + static_cast<int>(rng() % 14);
        int top = line + static_cast<int>(rng() % 4) * 3;
        fill(x, top, x + 3, line + 30); // stem
        fill(x, top, x + w, top + 3);   // bar
        fill(x + w - 3, line + 12, x + w, line + 30);
        x += w + 4;
      }
      x += 18;
    }
  }
  fill(250, 1550, kWidth - 250, 1556);
  for (int y = 1600; y < 1950; y += 2) // a halftone block
    for (int x = 800; x < 1700; x += 3 + (y / 2) % 3)
      fill(x, y, x + 1, y + 1);
  return page;
}

struct DataSet {
  const char *name;
  int k; // the fax K parameter
  bool endOfLine;
  std::string coded;
  std::string tiffPath;
};

// Writes the page as a one-strip TIFF with the given compression; returns the raw strip.
std::string writeTiff(const std::string &path, const std::vector<unsigned char> &page,
                      uint16_t compression, uint32_t g3options) {
  TIFF *tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, g3options);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
  for (int y = 0; y < kHeight; ++y)
    TIFFWriteScanline(
        tif, const_cast<unsigned char *>(page.data()) + static_cast<size_t>(y) * kRowBytes, y, 0);
  TIFFClose(tif);
  tif = TIFFOpen(path.c_str(), "r");
  tmsize_t size = TIFFRawStripSize(tif, 0);
  std::string raw(static_cast<size_t>(size), '\0');
  TIFFReadRawStrip(tif, 0, raw.data(), size);
  TIFFClose(tif);
  return raw;
}

std::vector<DataSet> &dataSets() {
  static std::vector<DataSet> sets = [] {
    std::vector<unsigned char> page = textPage();
    std::string dir = "/tmp/quendra-fax-bench-" + std::to_string(getpid());
    std::vector<DataSet> v{{"G4", -1, false, {}, dir + "-g4.tif"},
                           {"G3-2D", 4, true, {}, dir + "-g3.tif"}};
    v[0].coded = writeTiff(v[0].tiffPath, page, COMPRESSION_CCITTFAX4, 0);
    v[1].coded = writeTiff(v[1].tiffPath, page, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING);
    return v;
  }();
  return sets;
}

size_t decodeWithLibtiff(TIFF *tif, std::vector<unsigned char> &out) {
  return static_cast<size_t>(
      TIFFReadEncodedStrip(tif, 0, out.data(), static_cast<tmsize_t>(out.size())));
}

// With BlackIs1 our bytes are the TIFF's min-is-white samples.
size_t decodeWithOurs(DataSet &d, std::vector<unsigned char> &out) {
  PdfObject none;
  none.initNull();
  Stream *s = new CCITTFaxStream(
      new MemStream(d.coded.data(), 0, static_cast<unsigned>(d.coded.size()), &none), d.k,
      d.endOfLine, false, kWidth, kHeight, true, true);
  s->rewind();
  size_t n = 0;
  int c;
  unsigned char *dst = out.data();
  while (n < out.size() && (c = s->readByte()) >= 0)
    dst[n++] = static_cast<unsigned char>(c);
  delete s;
  return n;
}

void BM_Libtiff(benchmark::State &state) {
  DataSet &d = dataSets()[static_cast<size_t>(state.range(0))];
  std::vector<unsigned char> out(static_cast<size_t>(kRowBytes) * kHeight);
  TIFF *tif = TIFFOpen(d.tiffPath.c_str(), "r");
  for (auto _ : state)
    benchmark::DoNotOptimize(decodeWithLibtiff(tif, out));
  TIFFClose(tif);
  state.SetLabel(d.name);
}

void BM_CCITTFaxStream(benchmark::State &state) {
  DataSet &d = dataSets()[static_cast<size_t>(state.range(0))];
  std::vector<unsigned char> out(static_cast<size_t>(kRowBytes) * kHeight);
  for (auto _ : state)
    benchmark::DoNotOptimize(decodeWithOurs(d, out));
  state.SetLabel(d.name);
}

BENCHMARK(BM_Libtiff)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CCITTFaxStream)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv) {
  int status = 0;
  // Both decoders must agree before their times mean anything.
  for (DataSet &d : dataSets()) {
    std::vector<unsigned char> a(static_cast<size_t>(kRowBytes) * kHeight);
    std::vector<unsigned char> b(a.size());
    TIFF *tif = TIFFOpen(d.tiffPath.c_str(), "r");
    size_t na = decodeWithLibtiff(tif, a);
    TIFFClose(tif);
    size_t nb = decodeWithOurs(d, b);
    if (na != a.size() || nb != na || std::memcmp(a.data(), b.data(), na) != 0) {
      std::fprintf(stderr, "fax_bench: outputs differ on %s\n", d.name);
      status = 1;
    }
  }
  if (status == 0) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (size_t i = 0; i < dataSets().size(); ++i) {
      const double ratio =
          reporter.ratio("BM_CCITTFaxStream", "BM_Libtiff", static_cast<int>(i));
      if (ratio <= 0) continue;
      const DataSet &d = dataSets()[i];
      std::printf("%-6s %dx%d, %zu coded bytes: CCITTFaxStream / libtiff time = %.2f\n", d.name,
                  kWidth, kHeight, d.coded.size(), ratio);
    }
    benchmark::Shutdown();
  }
  for (DataSet &d : dataSets())
    std::remove(d.tiffPath.c_str());
  return status;
}
