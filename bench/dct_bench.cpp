// Measures DCTStream against libjpeg-turbo on a 12-megapixel (4000 x 3000) 4:2:0 image coded
// baseline and progressive, and prints the time ratios. Our decoder is read the way the rest
// of the program reads it: one virtual readByte() call per byte. libjpeg-turbo decodes with
// the integer transform and replicated chroma, the work our decoder does; it only writes the
// test data and serves as the reference here. Run it twice: with JSIMD_FORCENONE=1 (the goal
// is measured without SIMD) and without it.
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRA_BENCH=ON
//   cmake --build build/release --target dct_bench
//   JSIMD_FORCENONE=1 build/release/bench/dct_bench && build/release/bench/dct_bench
#include "codecs/DCTStream.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// A photograph-like picture: smooth gradients, hard-edged shapes and sensor noise.
std::vector<unsigned char> picture() {
  std::vector<unsigned char> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  std::mt19937 rng(3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      unsigned char *p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      double fx = x / static_cast<double>(kWidth), fy = y / static_cast<double>(kHeight);
      double shade = 0.5 + 0.5 * std::sin(fx * 9.0 + fy * 4.0);
      bool disc = (x - 2600) * (x - 2600) + (y - 1200) * (y - 1200) < 700 * 700;
      int noise = static_cast<int>(rng() % 9) - 4;
      int r = disc ? 210 : static_cast<int>(60 + 150 * shade * fy);
      int g = disc ? 60 : static_cast<int>(90 + 120 * fx);
      int b = disc ? 40 : static_cast<int>(200 * (1 - shade) + 30);
      if ((x / 40 + y / 40) % 7 == 0 && y > 2200) r = g = b = 240;
      p[0] = static_cast<unsigned char>(std::min(255, std::max(0, r + noise)));
      p[1] = static_cast<unsigned char>(std::min(255, std::max(0, g + noise)));
      p[2] = static_cast<unsigned char>(std::min(255, std::max(0, b + noise)));
    }
  }
  return rgb;
}

std::string compress(const std::vector<unsigned char> &rgb, bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo); // YCbCr with 2 x 2 luminance sampling
  jpeg_set_quality(&cinfo, 85, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<unsigned char *>(rgb.data()) +
                   static_cast<size_t>(cinfo.next_scanline) * kWidth * 3;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<char *>(buffer), size);
  std::free(buffer);
  return out;
}

struct DataSet {
  const char *name;
  std::string coded;
};

std::vector<DataSet> &dataSets() {
  static std::vector<DataSet> sets = [] {
    std::vector<unsigned char> rgb = picture();
    return std::vector<DataSet>{{"baseline", compress(rgb, false)},
                                {"progressive", compress(rgb, true)}};
  }();
  return sets;
}

size_t decodeWithLibjpeg(const std::string &jpeg, std::vector<unsigned char> &out,
                         J_DCT_METHOD method) {
  jpeg_decompress_struct dinfo;
  jpeg_error_mgr jerr;
  dinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&dinfo);
  jpeg_mem_src(&dinfo, reinterpret_cast<const unsigned char *>(jpeg.data()), jpeg.size());
  jpeg_read_header(&dinfo, TRUE);
  dinfo.dct_method = method;
  dinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&dinfo);
  size_t stride = static_cast<size_t>(dinfo.output_width) * dinfo.output_components;
  while (dinfo.output_scanline < dinfo.output_height) {
    JSAMPROW row = out.data() + dinfo.output_scanline * stride;
    jpeg_read_scanlines(&dinfo, &row, 1);
  }
  size_t n = stride * dinfo.output_height;
  jpeg_finish_decompress(&dinfo);
  jpeg_destroy_decompress(&dinfo);
  return n;
}

size_t decodeWithOurs(DataSet &d, std::vector<unsigned char> &out) {
  PdfObject none;
  none.initNull();
  Stream *s =
      new DCTStream(new MemStream(d.coded.data(), 0, static_cast<unsigned>(d.coded.size()), &none));
  s->rewind();
  size_t n = 0;
  int c;
  unsigned char *dst = out.data();
  while (n < out.size() && (c = s->readByte()) >= 0)
    dst[n++] = static_cast<unsigned char>(c);
  delete s;
  return n;
}

void BM_Libjpeg(benchmark::State &state) {
  DataSet &d = dataSets()[static_cast<size_t>(state.range(0))];
  std::vector<unsigned char> out(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state)
    benchmark::DoNotOptimize(decodeWithLibjpeg(d.coded, out, JDCT_ISLOW));
  state.SetLabel(d.name);
}

void BM_DCTStream(benchmark::State &state) {
  DataSet &d = dataSets()[static_cast<size_t>(state.range(0))];
  std::vector<unsigned char> out(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state)
    benchmark::DoNotOptimize(decodeWithOurs(d, out));
  state.SetLabel(d.name);
}

BENCHMARK(BM_Libjpeg)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DCTStream)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv) {
  // Every decode of a progressive image allocates tens of megabytes of coefficients. Kept in
  // the heap between runs, they are not faulted in again by each run (which costs more than
  // the decoding on some virtual machines); this holds for both decoders alike.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  // Both decoders must agree (within the tolerance of the two inverse transforms: the float
  // transform of libjpeg as the reference) before their times mean anything.
  for (DataSet &d : dataSets()) {
    std::vector<unsigned char> a(static_cast<size_t>(kWidth) * kHeight * 3), b(a.size());
    size_t na = decodeWithLibjpeg(d.coded, a, JDCT_FLOAT);
    size_t nb = decodeWithOurs(d, b);
    int maxDiff = 0;
    double sum = 0;
    for (size_t i = 0; i < na && na == nb; ++i) {
      int diff = std::abs(a[i] - b[i]);
      maxDiff = std::max(maxDiff, diff);
      sum += diff * diff;
    }
    double psnr = sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * na / sum);
    if (na != a.size() || nb != na || maxDiff > 4 || psnr < 45) {
      std::fprintf(stderr, "dct_bench: outputs differ on %s (largest difference %d, %.1f dB)\n",
                   d.name, maxDiff, psnr);
      return 1;
    }
    std::printf("%s: %zu coded bytes, largest difference %d, PSNR %.1f dB\n", d.name,
                d.coded.size(), maxDiff, psnr);
  }
  const char *simd = std::getenv("JSIMD_FORCENONE");
  std::printf("libjpeg-turbo SIMD: %s\n", simd && std::strcmp(simd, "1") == 0 ? "off" : "on");
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (size_t i = 0; i < dataSets().size(); ++i) {
    const double ratio = reporter.ratio("BM_DCTStream", "BM_Libjpeg", static_cast<int>(i));
    if (ratio <= 0) continue;
    std::printf("%-11s %dx%d 4:2:0: DCTStream / libjpeg-turbo time = %.2f (SIMD %s)\n",
                dataSets()[i].name, kWidth, kHeight, ratio,
                simd && std::strcmp(simd, "1") == 0 ? "off" : "on");
  }
  benchmark::Shutdown();
  return 0;
}
