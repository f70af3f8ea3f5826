// Measures JBIG2Stream against jbig2dec's library on the same data and prints the time ratio
// per data set: a 2480 x 3508 text page as one MMR region (coded by libtiff's G4 encoder),
// the same page as one arithmetic template-0 region with typical prediction (coded by the
// small MQ encoder below), and the JBIG2 streams of the shared corpus in a loop. Our decoder
// is read the way the rest of the program reads it: rewind, then one readByte() per byte.
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRA_BENCH=ON
//   cmake --build build/release --target jbig2_bench && build/release/bench/jbig2_bench
#include "codecs/JBIG2Stream.h"
#include "pdf/ByteString.h"
#include "fonts/GlobalConfig.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"
#include "RatioReporter.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <random>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <jbig2.h>
}

namespace {

constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 3508;

// A packed bitmap with the leftmost pixel in the top bit of each byte, the layout libtiff is given
// in mmrData.
struct Page {
  int width = 0;
  int height = 0;
  int rowBytes = 0;
  std::vector<uint8_t> bits; // 1 black

  // Pixels outside the page read as white, which lets arithData form contexts at the edges without
  // special cases. For x = 10 the bit is in byte 1, shifted down by 5.
  int pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return (bits[size_t(y) * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
};

// Lines of glyph-like blobs on a white page, like a scanned letter at 300 dpi.
Page textPage() {
  Page p;
  p.width = kPageWidth;
  p.height = kPageHeight;
  p.rowBytes = (kPageWidth + 7) / 8;
  p.bits.assign(size_t(p.rowBytes) * p.height, 0);
  std::mt19937 rng(7);
  // 80 glyphs of 24 x 32 made of a few strokes each.
  std::vector<std::vector<uint8_t>> glyphs(80, std::vector<uint8_t>(24 * 32, 0));
  // Each glyph is three bars, 4 pixels thick and 6 to 25 long. A bar may start as far right as 17
  // or as low as 25, so the bounds test clips what would leave the 24 x 32 cell.
  for (auto &g : glyphs) {
    for (int stroke = 0; stroke < 3; ++stroke) {
      int x0 = int(rng() % 18), y0 = int(rng() % 26), len = 6 + int(rng() % 20);
      bool vertical = rng() & 1;
      for (int k = 0; k < len; ++k)
        for (int t = 0; t < 4; ++t) {
          int x = vertical ? x0 + t : x0 + k, y = vertical ? y0 + k : y0 + t;
          if (x < 24 && y < 32) g[size_t(y) * 24 + x] = 1;
        }
    }
  }
  // Lines are 58 rows apart and glyphs 32 rows high, which leaves 26 blank rows between lines.
  // Typical prediction codes nearly all of those with a single decision per row.
  for (int line = 200; line + 40 < kPageHeight - 200; line += 58) {
    int x = 200;
    while (x < kPageWidth - 240) {
      int word = 2 + int(rng() % 9);
      for (int c = 0; c < word; ++c, x += 26) {
        const auto &g = glyphs[rng() % glyphs.size()];
        for (int y = 0; y < 32; ++y)
          for (int gx = 0; gx < 24; ++gx)
            if (g[size_t(y) * 24 + gx])
              p.bits[size_t(line + y) * p.rowBytes + ((x + gx) >> 3)] |=
                  uint8_t(0x80 >> ((x + gx) & 7));
      }
      x += 30;
    }
  }
  return p;
}

// G4 (MMR) data of the page from libtiff.
std::string mmrData(const Page &p) {
  char path[] = "/tmp/jbig2-bench-XXXXXX";
  // mkstemp creates the file under a unique name. Only the name is needed, since libtiff opens the
  // path itself, so the descriptor is closed at once.
  int fd = mkstemp(path);
  if (fd < 0) return std::string();
  close(fd);
  std::string out;
  if (TIFF *t = TIFFOpen(path, "w")) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // A single strip as high as the page makes raw strip 0 the complete G4 data, with no restart
    // of the coding in between.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.height);
    for (int y = 0; y < p.height; ++y)
      TIFFWriteScanline(t, const_cast<uint8_t *>(&p.bits[size_t(y) * p.rowBytes]), uint32_t(y));
    TIFFClose(t);
  }
  if (TIFF *t = TIFFOpen(path, "r")) {
    tmsize_t size = TIFFRawStripSize(t, 0);
    out.resize(size_t(size));
    // Reads the strip without decoding it; these coded bytes are what pageStream embeds.
    TIFFReadRawStrip(t, 0, out.data(), size);
    TIFFClose(t);
  }
  unlink(path);
  return out;
}

// The MQ encoder of T.88 Annex E, with the generic-region template 0 contexts of the decoder
// (rows y-2, y-1, y and the four AT pixels at their nominal places) and typical prediction.
class MqEncoder {
public:
  // Codes one decision in context cx, whose state byte holds the table index above the more
  // probable symbol (MPS) in bit 0. Normally the MPS takes the upper part, a - qe, and the other
  // symbol the lower part, qe. When a - qe is smaller than qe the two swap. For a first 0 in a new
  // context, 0x8000 - 0x5601 = 0x29FF is below 0x5601, so a becomes 0x5601 with c unchanged, and
  // one shift makes it 0xAC02.
  void encode(int bit, int cx) {
    uint8_t &e = states[size_t(cx)];
    int i = e >> 1, mps = e & 1;
    uint32_t qe = kQe[i];
    a -= qe;
    if (bit == mps) {
      if ((a & 0x8000) == 0) {
        if (a < qe)
          a = qe;
        else
          c += qe;
        e = uint8_t(kNmps[i] << 1 | mps);
        renorm();
      } else {
        // While a stays at 0x8000 or above there is no renormalisation, and the context keeps its
        // state.
        c += qe;
      }
    } else {
      if (a < qe)
        c += qe;
      else
        a = qe;
      // After a less probable symbol, states marked in kSwitch also flip which symbol counts as
      // the more probable one.
      e = uint8_t(kNlps[i] << 1 | (kSwitch[i] ? 1 - mps : mps));
      renorm();
    }
  }
  // Picks a value inside the final interval with as many low bits set as possible, then flushes it
  // with two byteOut calls. With c = 0 and a = 0x8000, 0xFFFF lies beyond the interval, so 0x7FFF
  // is used. The data ends with the marker 0xFF 0xAC; a final 0xFF already written serves as its
  // first byte. The first element of out is only a placeholder and is left off.
  std::string finish() {
    uint32_t temp = c + a;
    c |= 0xFFFF;
    if (c >= temp) c -= 0x8000;
    c <<= ct;
    byteOut();
    c <<= ct;
    byteOut();
    if (out.back() != 0xFF) out.push_back(0xFF);
    out.push_back(0xAC);
    return std::string(out.begin() + 1, out.end());
  }
  std::vector<uint8_t> states = std::vector<uint8_t>(65536, 0);

private:
  // Doubles a and c until a is at least 0x8000 again. Callers come here only with a below that, so
  // shifting before testing is right. ct counts the shifts left until a byte is ready.
  void renorm() {
    do {
      a <<= 1;
      c <<= 1;
      if (--ct == 0) byteOut();
    } while ((a & 0x8000) == 0);
  }
  // Bit 27 of c (0x8000000) is a carry into the byte already written. After an 0xFF only seven new
  // bits follow, with the carry in the top bit of the new byte, so a carry never has to travel
  // through an 0xFF. If adding the carry turns the previous byte into 0xFF, the same seven-bit
  // rule applies to the next one, and the carry is cleared first so that it is not counted twice.
  void byteOut() {
    if (out.back() == 0xFF) {
      out.push_back(uint8_t(c >> 20));
      c &= 0xFFFFF;
      ct = 7;
    } else if (c < 0x8000000) {
      out.push_back(uint8_t(c >> 19));
      c &= 0x7FFFF;
      ct = 8;
    } else {
      ++out.back();
      if (out.back() == 0xFF) {
        c &= 0x7FFFFFF;
        out.push_back(uint8_t(c >> 20));
        c &= 0xFFFFF;
        ct = 7;
      } else {
        out.push_back(uint8_t(c >> 19));
        c &= 0x7FFFF;
        ct = 8;
      }
    }
  }
  // Four parallel tables indexed by state: the size of the less probable part, the next state
  // after each kind of symbol, and whether the MPS flips. Decoders step through the same states,
  // so a changed entry puts them out of step with this encoder.
  static constexpr uint16_t kQe[47] = {
      0x5601, 0x3401, 0x1801, 0x0AC1, 0x0521, 0x0221, 0x5601, 0x5401, 0x4801, 0x3801,
      0x3001, 0x2401, 0x1C01, 0x1601, 0x5601, 0x5401, 0x5101, 0x4801, 0x3801, 0x3401,
      0x3001, 0x2801, 0x2401, 0x2201, 0x1C01, 0x1801, 0x1601, 0x1401, 0x1201, 0x1101,
      0x0AC1, 0x09C1, 0x08A1, 0x0521, 0x0441, 0x02A1, 0x0221, 0x0141, 0x0111, 0x0085,
      0x0049, 0x0025, 0x0015, 0x0009, 0x0005, 0x0001, 0x5601};
  static constexpr uint8_t kNmps[47] = {1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12,
                                        13, 29, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                        25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
                                        37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};
  static constexpr uint8_t kNlps[47] = {1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18,
                                        20, 21, 14, 14, 15, 16, 17, 18, 19, 19, 20, 21,
                                        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                        34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};
  static constexpr uint8_t kSwitch[47] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The first byte is due after 12 shifts. The placeholder in out gives byteOut a previous byte to
  // look at. It never receives a carry, because c stays below 0x8000 << 12 = 0x8000000 up to that
  // point.
  uint32_t a = 0x8000, c = 0;
  int ct = 12;
  std::vector<uint8_t> out = {0};
};

// Codes the page row by row. Each row starts with one decision telling whether typical prediction
// toggles; a row equal to the one above needs nothing more, and other rows code every pixel. One
// encoder serves the whole page, so its context states carry over between rows.
std::string arithData(const Page &p) {
  MqEncoder enc;
  int ltp = 0;
  for (int y = 0; y < p.height; ++y) {
    bool same = y > 0 && std::memcmp(&p.bits[size_t(y) * p.rowBytes],
                                     &p.bits[size_t(y - 1) * p.rowBytes], size_t(p.rowBytes)) == 0;
    // The first row has no row above and is compared with an all-white one.
    if (y == 0)
      same = std::all_of(p.bits.begin(), p.bits.begin() + p.rowBytes,
                         [](uint8_t b) { return b == 0; });
    // The coded bit is the change in ltp, not its value. A blank row 0 codes 1, further blank rows
    // code 0, and the first row that differs codes 1 again. 0x3953 is the standard's
    // typical-prediction context rearranged to the bit order used for cx below, so the two must
    // change together. Its state is shared with the pixels that have the same context value.
    enc.encode(int(same) ^ ltp, 0x3953);
    ltp = int(same);
    if (same) continue;
    for (int x = 0; x < p.width; ++x) {
      auto P = [&](int dx, int dy) { return p.pixel(x + dx, y + dy); };
      // Packs 16 already coded neighbours into the context: bits 15 to 4 are the fixed template
      // pixels, bits 3 to 0 the four AT pixels. The order may differ from the decoder's, because
      // only which pixels share a state affects the coded data.
      int cx = P(-1, -2) << 15 | P(0, -2) << 14 | P(1, -2) << 13 | P(-2, -1) << 12 |
               P(-1, -1) << 11 | P(0, -1) << 10 | P(1, -1) << 9 | P(2, -1) << 8 | P(-4, 0) << 7 |
               P(-3, 0) << 6 | P(-2, 0) << 5 | P(-1, 0) << 4 | P(3, -1) << 3 | P(-3, -1) << 2 |
               P(2, -2) << 1 | P(-2, -2);
      enc.encode(P(0, 0), cx);
    }
  }
  return enc.finish();
}

// Appends v with the most significant byte first, as JBIG2 stores its numbers: 2480 becomes 00 00
// 09 B0.
void put32(std::string &s, uint32_t v) {
  for (int i = 3; i >= 0; --i)
    s.push_back(char((v >> (8 * i)) & 0xFF));
}

// Page information and one immediate lossless generic region holding the coded data.
std::string pageStream(const Page &p, const std::string &coded, bool mmr) {
  // Each segment begins with its number, three bytes for flags, references and page, and its data
  // length. Here the length is 19: four 32-bit fields and three more bytes. The page width
  // therefore starts at byte 4 + 3 + 4 = 11, where main reads it. There is no file header and no
  // end-of-page segment, which decodeJbig2dec allows for.
  std::string s;
  put32(s, 0);
  s += std::string("\x30\x00\x01", 3);
  put32(s, 19);
  put32(s, uint32_t(p.width));
  put32(s, uint32_t(p.height));
  put32(s, 0);
  put32(s, 0);
  s += std::string("\x00\x00\x00", 3);
  // The region is assembled separately because its length, coded data included, has to be written
  // before it.
  std::string region;
  put32(region, uint32_t(p.width));
  put32(region, uint32_t(p.height));
  put32(region, 0);
  put32(region, 0);
  region.push_back(0);
  if (mmr) {
    region.push_back(1);
  } else {
    region.push_back(0x08); // template 0, typical prediction
    // The AT pixels as signed x, y pairs: 3,-1, then -3,-1, then 2,-2, then -2,-2. They have to
    // match the offsets arithData uses for context bits 3 to 0. MMR data has no such field.
    region += std::string("\x03\xff\xfd\xff\x02\xfe\xfe\xfe", 8);
  }
  region += coded;
  put32(s, 1);
  s += std::string("\x27\x00\x01", 3);
  put32(s, uint32_t(region.size()));
  return s + region;
}

// One timed iteration decodes all streams of a set, so a set of many small files still gives a
// single ratio.
struct DataSet {
  std::string name;
  std::vector<std::string> streams;
};

// Raw data of object 5 of the corpus files that jbig2dec decodes without complaint.
std::vector<std::string> corpusStreams() {
  static const char *const files[] = {"bitmap-halftone-skip-dummy.pdf",
                                      "bitmap-halftone-skip-grid-template1.pdf",
                                      "bitmap-halftone-skip-grid-template3.pdf",
                                      "bitmap-halftone-template1.pdf",
                                      "bitmap-halftone-template3.pdf",
                                      "bitmap-randomaccess.pdf",
                                      "bitmap-refine-page.pdf",
                                      "bitmap-stripe-single-no-end-of-stripe.pdf",
                                      "bitmap-symbol-big-segmentid.pdf",
                                      "bitmap-symbol-symhuff-texthuff.pdf",
                                      "bitmap-symbol-symhuff-texthuffB10B13.pdf",
                                      "bitmap-symbol-textbottomlefttranspose.pdf",
                                      "bitmap-template1-customat.pdf",
                                      "bitmap-template2-customat-tpgdon.pdf",
                                      "bitmap-template3-customat.pdf",
                                      "bitmap-template3-tpgdon.pdf",
                                      "bitmap-template3.pdf",
                                      "issue17871_bottom_right.pdf",
                                      "issue17871_top_right.pdf"};
  std::vector<std::string> out;
  for (const char *f : files) {
    std::string path = std::string(QUENDRA_SHARED_CORPUS) + f;
    PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr);
    // A file that does not open is left out, so the result may be shorter than the list, or empty.
    if (!doc.ok()) continue;
    PdfObject obj;
    doc.xref()->loadObject(5, 0, &obj);
    if (obj.isStream()) {
      // Reading the base stream gives the bytes still JBIG2-coded, which is the input both
      // decoders need.
      Stream *base = obj.streamValue()->baseStream();
      std::string raw;
      base->rewind();
      for (int c; (c = base->readByte()) >= 0;)
        raw.push_back(char(c));
      base->finish();
      out.push_back(raw);
    }
    obj.release();
  }
  return out;
}

std::vector<DataSet> &dataSets() {
  // Built once, on the first call. main triggers it before any timing, after it has set
  // globalConfig, since corpusStreams opens documents. The order of the sets is the index the
  // benchmarks use.
  static std::vector<DataSet> sets = [] {
    Page page = textPage();
    std::vector<DataSet> v;
    v.push_back({"mmr page", {pageStream(page, mmrData(page), true)}});
    v.push_back({"arith page", {pageStream(page, arithData(page), false)}});
    std::vector<std::string> corpus = corpusStreams();
    if (!corpus.empty()) v.push_back({"corpus", corpus});
    return v;
  }();
  return sets;
}

// Returns a reference to a static buffer that the next call overwrites; a caller that needs the
// result longer must copy it, as main does. The stream is given a null globals object, so the data
// has to be complete in itself.
const std::string &decodeOurs(std::string &data) {
  PdfObject none, globals;
  none.initNull();
  globals.initNull();
  JBIG2Stream s(new MemStream(data.data(), 0, unsigned(data.size()), &none), &globals);
  s.rewind();
  // One output buffer for every call, as for jbig2dec below.
  static std::string out;
  out.clear();
  for (int c; (c = s.readByte()) >= 0;)
    out.push_back(char(c));
  return out;
}

// Given to jbig2dec as its error callback so that its messages are dropped instead of printed.
void quietErrors(void *, const char *, Jbig2Severity, uint32_t) {}

// jbig2dec's page, inverted like ours (1 white).
const std::string &decodeJbig2dec(const std::string &data) {
  // The embedded option tells jbig2dec to expect bare segments without a file header.
  Jbig2Ctx *ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, quietErrors, nullptr);
  jbig2_data_in(ctx, reinterpret_cast<const unsigned char *>(data.data()), data.size());
  // Finishes the page explicitly; without an end-of-page segment jbig2_page_out would otherwise
  // have no completed page to return.
  jbig2_complete_page(ctx);
  static std::string out;
  out.clear();
  if (Jbig2Image *img = jbig2_page_out(ctx)) {
    out.resize(size_t(img->stride) * img->height);
    // Inverts whole bytes, padding bits at the row ends included, which is one reason main masks
    // the rows before comparing. The image belongs to the context and is released before the
    // context is freed.
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = char(~img->data[i]);
    jbig2_release_page(ctx, img);
  }
  jbig2_ctx_free(ctx);
  return out;
}

// Clears the unused low bits in the last byte of each row so that padding cannot cause a mismatch.
// For a width of 13, rows take 2 bytes and 0xFF00 >> 5 = 0x07F8, whose low byte 0xF8 keeps the 5
// real pixels. Widths divisible by 8, and 0, leave the data unchanged.
std::string maskRows(const std::string &rows, int width) {
  std::string out = rows;
  int rb = (width + 7) / 8;
  if (width % 8 == 0) return out;
  for (size_t i = size_t(rb) - 1; i < out.size(); i += size_t(rb))
    out[i] = char(out[i] & (0xFF00 >> (width % 8)));
  return out;
}

void BM_Jbig2dec(benchmark::State &state) {
  DataSet &d = dataSets()[size_t(state.range(0))];
  for (auto _ : state)
    for (const std::string &s : d.streams)
      benchmark::DoNotOptimize(decodeJbig2dec(s));
  state.SetLabel(d.name);
}

void BM_JBIG2Stream(benchmark::State &state) {
  DataSet &d = dataSets()[size_t(state.range(0))];
  for (auto _ : state)
    for (std::string &s : d.streams)
      benchmark::DoNotOptimize(decodeOurs(s));
  state.SetLabel(d.name);
}

BENCHMARK(BM_Jbig2dec)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_JBIG2Stream)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv) {
  // Installed before the first dataSets() call, because building the corpus set opens PDF
  // documents.
  GlobalConfig *config = new GlobalConfig(nullptr);
  config->assignErrQuiet(true);
  globalConfig = config;
  // Both decoders must agree before their times mean anything.
  for (DataSet &d : dataSets()) {
    for (std::string &s : d.streams) {
      // Both results are copied here, so later decodes into the static buffers cannot change them.
      std::string ours = decodeOurs(s), ref = decodeJbig2dec(s);
      int width = 0;
      // Takes the page width from bytes 11 to 14, the place pageStream puts it when the page
      // information segment comes first. It is used only for masking.
      if (s.size() > 19)
        width = (uint8_t(s[11]) << 24) | (uint8_t(s[12]) << 16) | (uint8_t(s[13]) << 8) |
                uint8_t(s[14]);
      // An empty result counts as a failure even if both decoders return nothing.
      if (ours.empty() || ours.size() != ref.size() ||
          maskRows(ours, width) != maskRows(ref, width)) {
        std::fprintf(stderr, "jbig2_bench: outputs differ on %s\n", d.name.c_str());
        return 1;
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (size_t i = 0; i < dataSets().size(); ++i) {
    const double ratio = reporter.ratio("BM_JBIG2Stream", "BM_Jbig2dec", static_cast<int>(i));
    if (ratio <= 0) continue;
    const DataSet &d = dataSets()[i];
    // Sums the coded sizes of the streams in the set, the input of one timed iteration.
    size_t bytes = 0;
    for (const std::string &s : d.streams)
      bytes += s.size();
    std::printf("%-10s %3zu stream(s), %7zu bytes: JBIG2Stream / jbig2dec time = %.2f\n",
                d.name.c_str(), d.streams.size(), bytes, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
