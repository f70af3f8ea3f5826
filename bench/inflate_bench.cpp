// Measures FlateStream against zlib's inflate on the same compressed data and prints the
// time ratio per data set. Our decoder is read the way the rest of the program reads it:
// one virtual readByte() call per byte.
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRA_BENCH=ON
//   cmake --build build/release --target inflate_bench && build/release/bench/inflate_bench
#include "bench/RatioReporter.h"
#include "pdf/FlateStream.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// raw is what both decoders must reproduce in length; compressed is the single zlib stream they
// are both given.
struct DataSet {
  const char *name;
  std::string raw;
  std::string compressed;
};

// Text shaped like page content streams: numbers, operators and short strings.
std::string contentText(size_t size) {
  // The fixed seed gives the same data on every run, so ratios from different runs can be
  // compared.
  std::mt19937 rng(1);
  static const char *ops[] = {"Td", "Tj", "re", "f", "BT", "ET", "cm", "q", "Q", "l", "m", "S"};
  std::string out;
  char line[96];
  while (out.size() < size) {
    // Three lines in ten are strings of 3 to 30 characters, where 5 of the 31 choices are spaces;
    // the rest are two numbers and an operator.
    if (rng() % 10 < 3) {
      std::string word;
      for (unsigned n = 3 + rng() % 28; n > 0; --n)
        word.push_back("abcdefghijklmnopqrstuvwxyz     "[rng() % 31]);
      out += "(" + word + ") Tj\n";
    } else {
      std::snprintf(line, sizeof line, "%u.%02u %u.%02u %s\n", static_cast<unsigned>(rng() % 600),
                    static_cast<unsigned>(rng() % 100), static_cast<unsigned>(rng() % 800),
                    static_cast<unsigned>(rng() % 100), ops[rng() % 12]);
      out += line;
    }
  }
  // The last line usually runs past size, so the text is cut to the exact length, even in the
  // middle of a line.
  out.resize(size);
  return out;
}

// RGB samples of a smooth picture with some noise, like a scanned image.
std::string imageSamples(size_t size) {
  std::mt19937 rng(2);
  std::string out;
  out.reserve(size);
  for (size_t i = 0; out.size() < size; ++i) {
    // i counts pixels in rows of 1200. Each sample is a slow gradient plus noise of 0 to 5, offset
    // by 60 per colour component, and wraps at 256.
    size_t x = i % 1200, y = i / 1200;
    for (int c = 0; c < 3; ++c)
      out.push_back(static_cast<char>((x / 5 + y / 3 + c * 60 + rng() % 6) & 0xFF));
  }
  out.resize(size);
  return out;
}

std::string zlibCompress(const std::string &raw) {
  // compressBound gives the worst-case length, so one compress2 call has enough room. The call
  // then replaces size with the real length, and the resize below trims the unused tail.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef *>(out.data()), &size,
            reinterpret_cast<const Bytef *>(raw.data()), static_cast<uLong>(raw.size()), 6);
  out.resize(size);
  return out;
}

std::vector<DataSet> &dataSets() {
  // Built once, on the first call. main makes that call for its comparison, so generating and
  // compressing the data stays outside the timed loops. The order here is the index the benchmarks
  // receive.
  static std::vector<DataSet> sets = [] {
    std::vector<DataSet> v{{"content", contentText(8 << 20), {}},
                           {"image", imageSamples(8 << 20), {}}};
    for (DataSet &d : v)
      d.compressed = zlibCompress(d.raw);
    return v;
  }();
  return sets;
}

// Inflates everything in one call: Z_FINISH tells zlib that all input is present and that out is
// meant to hold the whole result. Setting up and tearing down the z_stream is part of the measured
// work, as building the streams is for FlateStream. Returns the number of bytes produced.
size_t inflateWithZlib(const std::string &in, std::vector<unsigned char> &out) {
  z_stream z{};
  inflateInit(&z);
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_FINISH);
  size_t n = z.total_out;
  inflateEnd(&z);
  return n;
}

size_t inflateWithFlateStream(std::string &in, std::vector<unsigned char> &out) {
  PdfObject none;
  none.initNull();
  Stream *s = new FlateStream(new MemStream(in.data(), 0, static_cast<unsigned>(in.size()), &none),
                              1, 1, 1, 8);
  s->rewind();
  size_t n = 0;
  int c;
  unsigned char *dst = out.data();
  // A negative value from readByte() marks the end of the data. Only the outer stream is deleted
  // afterwards; the MemStream was handed to it.
  while ((c = s->readByte()) >= 0)
    dst[n++] = static_cast<unsigned char>(c);
  delete s;
  return n;
}

void BM_Zlib(benchmark::State &state) {
  DataSet &d = dataSets()[static_cast<size_t>(state.range(0))];
  std::vector<unsigned char> out(d.raw.size() + 1024);
  for (auto _ : state)
    benchmark::DoNotOptimize(inflateWithZlib(d.compressed, out));
  // Counts decompressed bytes, so the reported rate is output throughput and can be compared
  // between the two decoders.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.raw.size()));
  state.SetLabel(d.name);
}

void BM_FlateStream(benchmark::State &state) {
  DataSet &d = dataSets()[static_cast<size_t>(state.range(0))];
  std::vector<unsigned char> out(d.raw.size() + 1024);
  for (auto _ : state)
    benchmark::DoNotOptimize(inflateWithFlateStream(d.compressed, out));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.raw.size()));
  state.SetLabel(d.name);
}

// The arguments 0 and 1 are indexes into dataSets(). Both registrations use the same range so that
// main can pair the runs by index.
BENCHMARK(BM_Zlib)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FlateStream)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv) {
  // Both decoders must agree before their times mean anything.
  for (DataSet &d : dataSets()) {
    // The 1024 spare bytes let an output that is too long show up as a wrong count instead of
    // being cut at the expected size.
    std::vector<unsigned char> a(d.raw.size() + 1024), b(d.raw.size() + 1024);
    size_t na = inflateWithZlib(d.compressed, a);
    size_t nb = inflateWithFlateStream(d.compressed, b);
    // The length is checked against the raw data, the bytes against each other.
    if (na != d.raw.size() || nb != na || std::memcmp(a.data(), b.data(), na) != 0) {
      std::fprintf(stderr, "inflate_bench: outputs differ on %s\n", d.name);
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (size_t i = 0; i < dataSets().size(); ++i) {
    // Pairs the two runs that had argument i. A value that is not positive yields no line for that
    // data set.
    const double ratio = reporter.ratio("BM_FlateStream", "BM_Zlib", static_cast<int>(i));
    if (ratio <= 0) continue;
    const DataSet &d = dataSets()[i];
    std::printf("%-8s %5.1f MB -> %5.1f MB: FlateStream / zlib time = %.2f\n", d.name,
                static_cast<double>(d.raw.size()) / 1048576.0,
                static_cast<double>(d.compressed.size()) / 1048576.0, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
