// Helpers of the JPEG 2000 decoder tests: the fixtures of tools/make_jpx_fixtures.py, sample
// comparison with the lossy tolerance, small codestreams and JP2 boxes written by hand, and
// edits of a codestream's markers.
#ifndef QUENDRA_TESTS_CODECS_JPXTESTSUPPORT_H
#define QUENDRA_TESTS_CODECS_JPXTESTSUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

// One line of tests/data/jpx/MANIFEST.tsv.
struct JpxFixture {
  std::string name, file, expected, check; // check: exact, lossy, refused or nocrash
  int width = 0, height = 0;
  std::vector<int> depths;    // per component
  std::vector<bool> isSigned; // per component
  bool bare() const { return file.size() > 4 && file.compare(file.size() - 4, 4, ".j2k") == 0; }
  // Bytes of one output row.
  size_t rowBytes() const;
};

std::vector<JpxFixture> loadJpxFixtures();
// Bytes of a fixture file of tests/data/jpx ("" when missing).
std::string jpxFixtureFile(const std::string &name);
const JpxFixture *findJpxFixture(const std::vector<JpxFixture> &all, const std::string &name);

// Samples of packed rows (all components of a pixel in turn, rows padded to a byte).
std::vector<int> unpackSamples(const std::string &data, int width, int height,
                               const std::vector<int> &depths, const std::vector<bool> &isSigned);

struct SampleComparison {
  bool sameSize = false;
  int worst = 0;   // largest difference of one sample
  double psnr = 0; // over all samples, against the first component's peak
  size_t differing = 0;
};
SampleComparison compareSamples(const std::vector<int> &expected, const std::vector<int> &actual,
                                int depth);

// The note of a region of interest, which the decoder skips.
inline constexpr const char *kNoteRgn =
    "JPEG 2000 image uses a region of interest (RGN marker), which is not "
    "supported; it may be drawn wrongly";

// The report of an image coded with features the decoder does not follow ("precinct
// partitions", "SOP markers and EPH markers", ...), which it leaves out.
inline std::string jpxRefusal(const std::string &features) {
  return "JPEG 2000 image with " + features + " is not supported; the image is left out";
}
inline const std::string kPocFeature = "progression order changes (POC marker)";
inline const std::string kPackedFeature = "packed packet headers (PPM or PPT marker)";

// The lossy tolerance: every sample within 4, PSNR at least 45 dB.
constexpr int kLossyWorst = 4;
constexpr double kLossyPsnr = 45.0;

// Codestream writing.
std::string be16(uint32_t v);
std::string be32(uint32_t v);
// A marker segment: 0xFF, marker, length, payload.
std::string markerSegment(int marker, const std::string &payload);

struct SizFields {
  uint32_t xs = 8, ys = 8, xo = 0, yo = 0, xt = 8, yt = 8, xto = 0, yto = 0;
  struct Comp {
    uint8_t ssiz, xr, yr;
  };
  std::vector<Comp> comps{{7, 1, 1}};
};
std::string sizSegment(const SizFields &f);
// COD with Scod 0: progression, layers, component transform, levels, code-block exponent
// bytes (stored values: size exponent - 2), transform.
std::string codSegment(int levels, int xcb = 4, int ycb = 4, int layers = 1, int mct = 0,
                       int transform = 1, int progression = 0);
// QCD of no quantisation: guard bits and one exponent byte per band.
std::string qcdSegment(int guardBits, const std::vector<int> &exponents);
// SOT, the tile-part's header segments, SOD and its data; Psot counts them all unless
// given.
std::string tilePart(int tile, const std::string &header, const std::string &data,
                     int64_t psot = -1);
// SOC, main header segments, tile-parts, EOC.
std::string codestream(const std::string &mainHeader, const std::string &tileParts);

// Packet-header bits: most significant first, a 0 bit stuffed after every 0xFF byte.
class PacketBits {
public:
  void bit(int b);
  void bits(uint32_t value, int count);
  // Pads to a byte (and adds the byte that must follow a final 0xFF).
  std::string finish();

private:
  std::string out;
  uint32_t current = 0;
  int count = 0;
  int limit = 8;
};

// JP2 boxes.
std::string box(const std::string &type, const std::string &payload);
std::string imageHeaderBox(uint32_t height, uint32_t width, int components, int bpc,
                           int compression = 7);
std::string colorBox(int precedence, uint32_t enumerated, int method = 1);
// Signature and file-type boxes, then the given boxes.
std::string jp2File(const std::string &boxes);

// Markers of a codestream's main header, in order, up to the first SOT.
struct MarkerSpan {
  int marker;
  size_t offset; // of the 0xFF
  size_t size;   // marker and segment
};
std::vector<MarkerSpan> mainHeaderMarkers(const std::string &cs);
// Offset of the first SOT, or npos.
size_t firstTilePart(const std::string &cs);
// Offset of the first SOD after `from`, or npos.
size_t findSod(const std::string &cs, size_t from);
// The codestream of a JP2 file (after its jp2c box header), or the data itself.
std::string codestreamOf(const std::string &file);

#endif
