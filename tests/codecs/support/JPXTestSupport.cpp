/*
 * Builds, reads and measures JPEG 2000 data for decoder tests. Fixtures come from a tab-separated
 * manifest, and packed rows are unpacked into sample lists that can be compared. The writers nest:
 * be16 and be32 make the fields, markerSegment and box put lengths around payloads, and codestream
 * or jp2File joins the parts in file order. The readers go the other way: codestreamOf strips the
 * boxes, and firstTilePart builds on the marker walk. Only PacketBits keeps state between calls.
 */
#include "JPXTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::string dataDir() {
  return std::string(QUENDRA_TEST_DATA) + "/jpx/";
}

} // namespace

size_t JpxFixture::rowBytes() const {
  size_t bits = 0;
  for (int d : depths)
    bits += static_cast<size_t>(d);
  // Rounds the whole row up, not each sample: three 12-bit samples are 36 bits, so (36 + 7) / 8
  // gives 5 bytes.
  return (bits * static_cast<size_t>(width) + 7) / 8;
}

std::vector<JpxFixture> loadJpxFixtures() {
  std::vector<JpxFixture> out;
  std::ifstream in(dataDir() + "MANIFEST.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    JpxFixture f;
    std::string w, h, depths;
    // A line with fewer than seven fields is skipped silently, and so is one whose last field is
    // empty.
    if (!std::getline(fields, f.name, '\t') || !std::getline(fields, f.file, '\t') ||
        !std::getline(fields, f.expected, '\t') || !std::getline(fields, f.check, '\t') ||
        !std::getline(fields, w, '\t') || !std::getline(fields, h, '\t') ||
        !std::getline(fields, depths, '\t'))
      continue;
    f.width = std::atoi(w.c_str());
    f.height = std::atoi(h.c_str());
    std::istringstream list(depths);
    std::string d;
    while (std::getline(list, d, ',')) {
      // A leading "s" marks a signed component and is stepped over before the number: "s8,8" gives
      // depths 8 and 8, signed and unsigned.
      const bool s = !d.empty() && d[0] == 's';
      f.isSigned.push_back(s);
      f.depths.push_back(std::atoi(d.c_str() + (s ? 1 : 0)));
    }
    out.push_back(f);
  }
  return out;
}

std::string jpxFixtureFile(const std::string &name) {
  std::ifstream in(dataDir() + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The result points into `all`, so it is valid only while that vector lives and is not resized.
// The first match wins.
const JpxFixture *findJpxFixture(const std::vector<JpxFixture> &all, const std::string &name) {
  for (const JpxFixture &f : all)
    if (f.name == name) return &f;
  return nullptr;
}

std::vector<int> unpackSamples(const std::string &data, int width, int height,
                               const std::vector<int> &depths, const std::vector<bool> &isSigned) {
  std::vector<int> out;
  size_t rowBits = 0;
  for (int d : depths)
    rowBits += static_cast<size_t>(d) * static_cast<size_t>(width);
  const size_t rowBytes = (rowBits + 7) / 8;
  for (int y = 0; y < height; ++y) {
    // Restarting from the row number drops the padding bits of the row before. With one 1-bit
    // component and width 10, a row is 2 bytes and row 1 starts at bit 16.
    size_t bit = static_cast<size_t>(y) * rowBytes * 8;
    for (int x = 0; x < width; ++x)
      for (size_t c = 0; c < depths.size(); ++c) {
        int v = 0;
        for (int k = 0; k < depths[c]; ++k, ++bit) {
          const size_t byte = bit / 8;
          // Bits past the end of the data read as 0, so short data still gives the full number of
          // samples.
          const int b =
              byte < data.size() ? (static_cast<uint8_t>(data[byte]) >> (7 - bit % 8)) & 1 : 0;
          v = (v << 1) | b;
        }
        // Two's complement by hand: at depth 8 the bits 0xFE read as 254, the top bit is set, and
        // 254 - 256 gives -2.
        if (isSigned[c] && (v >> (depths[c] - 1))) v -= 1 << depths[c];
        out.push_back(v);
      }
  }
  return out;
}

SampleComparison compareSamples(const std::vector<int> &expected, const std::vector<int> &actual,
                                int depth) {
  SampleComparison r;
  r.sameSize = expected.size() == actual.size();
  // Different sizes leave the other results at their defaults. Two empty lists also stop here,
  // with sameSize true and psnr 0.
  if (!r.sameSize || expected.empty()) return r;
  double se = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const int d = std::abs(expected[i] - actual[i]);
    r.worst = std::max(r.worst, d);
    r.differing += d != 0;
    se += static_cast<double>(d) * d;
  }
  const double peak = static_cast<double>((1 << depth) - 1);
  // Identical samples would divide by zero, so they get a fixed 99 dB. At depth 8, a difference of
  // 1 in every sample gives 10 * log10(255 * 255), about 48.1 dB.
  r.psnr = se == 0 ? 99.0 : 10.0 * std::log10(peak * peak * expected.size() / se);
  return r;
}

std::string be16(uint32_t v) {
  return std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string be32(uint32_t v) {
  return be16(v >> 16) + be16(v & 0xFFFF);
}

// The length field counts its own two bytes but not the marker's: a 3-byte payload is stored with
// length 5.
std::string markerSegment(int marker, const std::string &payload) {
  return std::string{'\xFF', static_cast<char>(marker)} +
         be16(static_cast<uint32_t>(payload.size() + 2)) + payload;
}

std::string sizSegment(const SizFields &f) {
  std::string p = be16(0) + be32(f.xs) + be32(f.ys) + be32(f.xo) + be32(f.yo) + be32(f.xt) +
                  be32(f.yt) + be32(f.xto) + be32(f.yto) +
                  be16(static_cast<uint32_t>(f.comps.size()));
  for (const SizFields::Comp &c : f.comps)
    p += std::string{static_cast<char>(c.ssiz), static_cast<char>(c.xr), static_cast<char>(c.yr)};
  return markerSegment(0x51, p);
}

std::string codSegment(int levels, int xcb, int ycb, int layers, int mct, int transform,
                       int progression) {
  std::string p{0, static_cast<char>(progression)};
  p += be16(static_cast<uint32_t>(layers));
  p += std::string{static_cast<char>(mct),
                   static_cast<char>(levels),
                   static_cast<char>(xcb),
                   static_cast<char>(ycb),
                   0,
                   static_cast<char>(transform)};
  return markerSegment(0x52, p);
}

// Guard bits fill the top three bits of the first byte, and the low five stay 0 for no
// quantisation. Each exponent sits in the top five bits of its byte, so 8 is stored as 0x40.
std::string qcdSegment(int guardBits, const std::vector<int> &exponents) {
  std::string p{static_cast<char>(guardBits << 5)};
  for (int e : exponents)
    p += static_cast<char>(e << 3);
  return markerSegment(0x5C, p);
}

std::string tilePart(int tile, const std::string &header, const std::string &data, int64_t psot) {
  // 12 is the whole SOT segment (marker 2, length 2, payload 8) and 2 is the SOD marker. With no
  // header segments and 5 data bytes Psot is 19. Zero is not negative, so it is written as given.
  if (psot < 0) psot = static_cast<int64_t>(12 + header.size() + 2 + data.size());
  std::string p = be16(static_cast<uint32_t>(tile)) + be32(static_cast<uint32_t>(psot));
  // Tile-part index 0 of 1: each tile is written as a single part.
  p += std::string{0, 1};
  return markerSegment(0x90, p) + header + "\xFF\x93" + data;
}

std::string codestream(const std::string &mainHeader, const std::string &tileParts) {
  return std::string("\xFF\x4F") + mainHeader + tileParts + "\xFF\xD9";
}

void PacketBits::bit(int b) {
  current = (current << 1) | static_cast<uint32_t>(b & 1);
  if (++count == limit) {
    out.push_back(static_cast<char>(current));
    // After 0xFF the next byte takes only seven bits, which leaves its top bit 0. Nine 1 bits and
    // then finish() give 0xFF 0x40.
    limit = current == 0xFF ? 7 : 8;
    current = 0;
    count = 0;
  }
}

void PacketBits::bits(uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i)
    bit(static_cast<int>((value >> i) & 1));
}

// The padding loop ends because bit() resets count when a byte is full. Bytes already written are
// not cleared, so each packet header needs its own object.
std::string PacketBits::finish() {
  while (count != 0)
    bit(0);
  if (!out.empty() && static_cast<uint8_t>(out.back()) == 0xFF) out.push_back(0);
  return out;
}

// The length includes the 8 bytes of length and type, so `type` must be exactly four characters
// for the box to parse.
std::string box(const std::string &type, const std::string &payload) {
  return be32(static_cast<uint32_t>(payload.size() + 8)) + type + payload;
}

std::string imageHeaderBox(uint32_t height, uint32_t width, int components, int bpc,
                           int compression) {
  return box("ihdr", be32(height) + be32(width) + be16(static_cast<uint32_t>(components)) +
                         std::string{static_cast<char>(bpc), static_cast<char>(compression), 0, 0});
}

std::string colorBox(int precedence, uint32_t enumerated, int method) {
  std::string p{static_cast<char>(method), static_cast<char>(precedence), 0};
  // Any method but 1 ignores `enumerated` and carries plain text where a profile would be.
  return box("colr", p + (method == 1 ? be32(enumerated) : std::string("ICC-profile")));
}

std::string jp2File(const std::string &boxes) {
  return box("jP  ", "\x0D\x0A\x87\x0A") + box("ftyp", "jp2 " + be32(0) + "jp2 ") + boxes;
}

// Steps from segment to segment by their length fields, so marker-like bytes inside a payload are
// not mistaken for markers. The walk ends at SOT, at a byte other than 0xFF, or when fewer than
// four bytes remain. A segment that is cut short is still listed, with the size its length field
// states.
std::vector<MarkerSpan> mainHeaderMarkers(const std::string &cs) {
  std::vector<MarkerSpan> out;
  size_t pos = 2; // after SOC
  while (pos + 4 <= cs.size() && static_cast<uint8_t>(cs[pos]) == 0xFF) {
    const int marker = static_cast<uint8_t>(cs[pos + 1]);
    if (marker == 0x90) break;
    const size_t length = (static_cast<size_t>(static_cast<uint8_t>(cs[pos + 2])) << 8) |
                          static_cast<uint8_t>(cs[pos + 3]);
    out.push_back({marker, pos, length + 2});
    pos += length + 2;
  }
  return out;
}

size_t firstTilePart(const std::string &cs) {
  const std::vector<MarkerSpan> markers = mainHeaderMarkers(cs);
  if (markers.empty()) return std::string::npos;
  const size_t pos = markers.back().offset + markers.back().size;
  // The walk may have ended for another reason than SOT, so the marker is checked again, within
  // bounds.
  return pos + 1 < cs.size() && static_cast<uint8_t>(cs[pos + 1]) == 0x90 ? pos : std::string::npos;
}

size_t findSod(const std::string &cs, size_t from) {
  return cs.find("\xFF\x93", from);
}

std::string codestreamOf(const std::string &file) {
  if (!file.empty() && static_cast<uint8_t>(file[0]) == 0xFF) return file;
  size_t pos = 0;
  while (pos + 8 <= file.size()) {
    const uint32_t length = (static_cast<uint32_t>(static_cast<uint8_t>(file[pos])) << 24) |
                            (static_cast<uint32_t>(static_cast<uint8_t>(file[pos + 1])) << 16) |
                            (static_cast<uint32_t>(static_cast<uint8_t>(file[pos + 2])) << 8) |
                            static_cast<uint8_t>(file[pos + 3]);
    const std::string type = file.substr(pos + 4, 4);
    // jp2h is a box of boxes: only its header is skipped, and its children are then walked like
    // top-level boxes.
    if (type == "jp2h") {
      pos += 8;
      continue;
    }
    // Returns everything up to the end of the file, whatever length the box states.
    if (type == "jp2c") return file.substr(pos + 8);
    // A length under 8 cannot cover the box header, and 0 would keep the loop in place for ever.
    if (length < 8) break;
    pos += length;
  }
  return std::string();
}
