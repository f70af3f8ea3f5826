// Measures JPXStream against OpenJPEG (opj_decode, one thread) on the same codestreams and
// prints the time ratio per image: a 2048 x 2048 RGB picture coded lossless (5/3, component
// transform) and with the 9/7 transform in five layers. OpenJPEG also writes the codestreams
// and, before any timing, the two decoders must agree (identical samples for the lossless
// one, within the lossy tolerance for the other). Our decoder is read the way the rest of the
// program reads it: one virtual readByte() call per byte.
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRA_BENCH=ON
//   cmake --build build/release --target jpx_bench && build/release/bench/jpx_bench
#include "bench/RatioReporter.h"
#include "codecs/JPXStream.h"
#include "fonts/GlobalConfig.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 2048;

struct Coded {
  const char *name;
  bool lossless;
  std::string codestream;
};

// Memory streams for OpenJPEG.
struct Buffer {
  std::string *data;
  size_t pos = 0;
};

OPJ_SIZE_T readBuffer(void *dst, OPJ_SIZE_T n, void *user) {
  Buffer *b = static_cast<Buffer *>(user);
  if (b->pos >= b->data->size()) return static_cast<OPJ_SIZE_T>(-1);
  n = std::min<OPJ_SIZE_T>(n, b->data->size() - b->pos);
  std::memcpy(dst, b->data->data() + b->pos, n);
  b->pos += n;
  return n;
}

OPJ_SIZE_T writeBuffer(void *src, OPJ_SIZE_T n, void *user) {
  Buffer *b = static_cast<Buffer *>(user);
  if (b->data->size() < b->pos + n) b->data->resize(b->pos + n);
  std::memcpy(&(*b->data)[b->pos], src, n);
  b->pos += n;
  return n;
}

OPJ_OFF_T skipBuffer(OPJ_OFF_T n, void *user) {
  Buffer *b = static_cast<Buffer *>(user);
  b->pos += static_cast<size_t>(n);
  return n;
}

OPJ_BOOL seekBuffer(OPJ_OFF_T n, void *user) {
  static_cast<Buffer *>(user)->pos = static_cast<size_t>(n);
  return OPJ_TRUE;
}

opj_stream_t *openStream(Buffer *b, bool input) {
  opj_stream_t *s = opj_stream_create(1 << 16, input ? OPJ_TRUE : OPJ_FALSE);
  opj_stream_set_user_data(s, b, nullptr);
  if (input) {
    opj_stream_set_user_data_length(s, b->data->size());
    opj_stream_set_read_function(s, readBuffer);
  } else {
    opj_stream_set_write_function(s, writeBuffer);
  }
  opj_stream_set_skip_function(s, skipBuffer);
  opj_stream_set_seek_function(s, seekBuffer);
  return s;
}

// A picture with smooth shading, edges and sensor-like noise.
opj_image_t *makePicture() {
  opj_image_cmptparm_t params[3];
  std::memset(params, 0, sizeof params);
  for (opj_image_cmptparm_t &p : params) {
    p.dx = p.dy = 1;
    p.w = p.h = kSize;
    p.prec = 8;
  }
  opj_image_t *image = opj_image_create(3, params, OPJ_CLRSPC_SRGB);
  image->x1 = image->y1 = kSize;
  std::mt19937 rng(3);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const double r = std::hypot(x - 900.0, y - 1100.0);
      for (int c = 0; c < 3; ++c) {
        double v = 128 + 90 * std::sin(x / (37.0 + 11 * c)) * std::cos(y / (53.0 - 7 * c)) +
                   (r < 600 ? 40 : -30) + static_cast<int>(rng() % 13) - 6;
        if (((x / 256) + (y / 256)) % 5 == 0) v = 255 - v;
        image->comps[c].data[static_cast<size_t>(y) * kSize + x] =
            static_cast<int>(std::min(255.0, std::max(0.0, v)));
      }
    }
  return image;
}

// The encoder may take over the picture's sample buffers: each encoding gets a new picture.
std::string encode(bool lossless) {
  opj_image_t *image = makePicture();
  opj_cparameters_t p;
  opj_set_default_encoder_parameters(&p);
  p.tcp_mct = 1;
  p.cp_disto_alloc = 1;
  if (lossless) {
    p.tcp_numlayers = 1;
    p.tcp_rates[0] = 0;
  } else {
    p.irreversible = 1;
    p.tcp_numlayers = 5;
    const float rates[5] = {80, 40, 20, 10, 5};
    std::copy(rates, rates + 5, p.tcp_rates);
  }
  std::string out;
  Buffer b{&out};
  opj_codec_t *codec = opj_create_compress(OPJ_CODEC_J2K);
  opj_setup_encoder(codec, &p, image);
  opj_stream_t *s = openStream(&b, false);
  const bool ok =
      opj_start_compress(codec, image, s) && opj_encode(codec, s) && opj_end_compress(codec, s);
  opj_stream_destroy(s);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!ok) out.clear();
  return out;
}

std::vector<Coded> &codedImages() {
  static std::vector<Coded> images{{"5/3 lossless", true, encode(true)},
                                   {"9/7 5 layers", false, encode(false)}};
  return images;
}

// OpenJPEG: the samples as it leaves them, one int per sample and component.
opj_image_t *decodeWithOpenJpeg(std::string &codestream) {
  Buffer b{&codestream};
  opj_dparameters_t p;
  opj_set_default_decoder_parameters(&p);
  opj_codec_t *codec = opj_create_decompress(OPJ_CODEC_J2K);
  opj_setup_decoder(codec, &p);
  opj_codec_set_threads(codec, 1);
  opj_stream_t *s = openStream(&b, true);
  opj_image_t *image = nullptr;
  bool ok = opj_read_header(s, codec, &image) && opj_decode(codec, s, image) &&
            opj_end_decompress(codec, s);
  opj_stream_destroy(s);
  opj_destroy_codec(codec);
  if (!ok && image) {
    opj_image_destroy(image);
    image = nullptr;
  }
  return image;
}

// Ours: the packed bytes, read one at a time.
size_t decodeWithJpxStream(std::string &codestream, std::vector<unsigned char> &out) {
  PdfObject none;
  none.initNull();
  JPXStream s(new MemStream(codestream.data(), 0, static_cast<unsigned>(codestream.size()), &none));
  s.rewind();
  size_t n = 0;
  int c;
  while (n < out.size() && (c = s.readByte()) >= 0)
    out[n++] = static_cast<unsigned char>(c);
  return n;
}

// Both decoders' samples side by side: exact for lossless data, otherwise within 4 per
// sample and at least 45 dB.
bool agree(Coded &coded) {
  opj_image_t *ref = decodeWithOpenJpeg(coded.codestream);
  std::vector<unsigned char> ours(static_cast<size_t>(kSize) * kSize * 3 + 16);
  const size_t n = decodeWithJpxStream(coded.codestream, ours);
  bool ok = ref && ref->numcomps == 3 && n == static_cast<size_t>(kSize) * kSize * 3;
  int worst = 0;
  double se = 0;
  for (size_t i = 0; ok && i < n; ++i) {
    const int d = std::abs(ours[i] - ref->comps[i % 3].data[i / 3]);
    worst = std::max(worst, d);
    se += static_cast<double>(d) * d;
  }
  const double psnr = se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / se);
  std::printf("%-13s %8.2f MB coded: worst difference %d, PSNR %.1f dB\n", coded.name,
              static_cast<double>(coded.codestream.size()) / 1048576.0, worst, psnr);
  if (ref) opj_image_destroy(ref);
  return ok && (coded.lossless ? worst == 0 : worst <= 4 && psnr >= 45);
}

void BM_OpenJpeg(benchmark::State &state) {
  Coded &c = codedImages()[static_cast<size_t>(state.range(0))];
  for (auto _ : state) {
    opj_image_t *image = decodeWithOpenJpeg(c.codestream);
    benchmark::DoNotOptimize(image);
    opj_image_destroy(image);
  }
  state.SetLabel(c.name);
}

void BM_JPXStream(benchmark::State &state) {
  Coded &c = codedImages()[static_cast<size_t>(state.range(0))];
  std::vector<unsigned char> out(static_cast<size_t>(kSize) * kSize * 3 + 16);
  for (auto _ : state)
    benchmark::DoNotOptimize(decodeWithJpxStream(c.codestream, out));
  state.SetLabel(c.name);
}

BENCHMARK(BM_OpenJpeg)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_JPXStream)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();

} // namespace

int main(int argc, char **argv) {
  GlobalConfig *config = new GlobalConfig(nullptr);
  config->assignErrQuiet(true); // the bare codestreams are reported as such
  globalConfig = config;
  for (Coded &c : codedImages()) {
    if (c.codestream.empty() || !agree(c)) {
      std::fprintf(stderr, "jpx_bench: the decoders do not agree on %s\n", c.name);
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  // CPU time of the whole process: OpenJPEG decodes on a worker thread of its own even when
  // limited to one.
  for (size_t i = 0; i < codedImages().size(); ++i) {
    const double ratio = reporter.ratio("BM_JPXStream", "BM_OpenJpeg", static_cast<int>(i));
    if (ratio > 0)
      std::printf("%-13s %dx%d RGB: JPXStream / OpenJPEG time = %.2f\n", codedImages()[i].name,
                  kSize, kSize, ratio);
  }
  benchmark::Shutdown();
  delete config;
  globalConfig = nullptr;
  return 0;
}
