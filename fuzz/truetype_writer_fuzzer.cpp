// Runs the TrueType converters on one input: the Type 42, CIDFontType 2 and Type 0 writers and
// the file rewriter, with code and CID tables taken from the input, into a capped sink. The
// sfnts array of the Type 42 font is read back with FoFiTrueType and its checksums recomputed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fonts/FoFiTrueType.h"
#include "fuzz/FuzzSink.h"

namespace {

uint32_t checksum(const std::string &s, size_t pos, size_t len) {
  return trueTypeChecksum(reinterpret_cast<const unsigned char *>(s.data()) + pos,
                          static_cast<int64_t>(len));
}

// The font an sfnts array holds: its hex strings joined, odd-length ones without the last byte.
std::string sfntsFont(const std::string &text) {
  const size_t start = text.find("/sfnts [\n");
  if (start == std::string::npos) {
    return std::string();
  }
  const size_t end = text.find("] def\n", start);
  std::string font;
  size_t pos = start;
  while ((pos = text.find('<', pos)) != std::string::npos && pos < end) {
    std::string s;
    int half = -1;
    for (++pos; text[pos] != '>'; ++pos) {
      const char c = text[pos];
      if (c == '\n') {
        continue;
      }
      const int d = c <= '9' ? c - '0' : c - 'A' + 10;
      if (half < 0) {
        half = d;
      } else {
        s += static_cast<char>(half * 16 + d);
        half = -1;
      }
    }
    font += s.size() % 2 ? s.substr(0, s.size() - 1) : s;
  }
  return font;
}

// The sfnts font must parse and carry right checksums.
void checkSfnts(const std::string &font) {
  if (font.empty()) {
    return; // a "head" shorter than 54 bytes: no sfnts
  }
  std::unique_ptr<FoFiTrueType> tt(FoFiTrueType::fromBuffer(
      reinterpret_cast<const unsigned char *>(font.data()), static_cast<int>(font.size())));
  if (!tt) {
    std::abort();
  }
  for (int i = 0; i < tt->tableCount(); ++i) {
    const TrueTypeTable &t = tt->tableArray()[i];
    std::string data = font.substr(static_cast<size_t>(t.offset), static_cast<size_t>(t.length));
    if (t.tag == 0x68656164) { // "head": its checksum leaves out the adjustment
      data.replace(8, 4, std::string(4, '\0'));
    }
    if (checksum(data, 0, data.size()) != t.checksum) {
      std::abort();
    }
  }
  if (checksum(font, 0, font.size()) != 0xB1B0AFBA) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) {
    return 0;
  }
  // An exact-size copy, so that reading past the end is caught.
  std::vector<unsigned char> bytes(data, data + size);
  std::unique_ptr<FoFiTrueType> tt(
      FoFiTrueType::fromBuffer(bytes.data(), static_cast<int>(bytes.size())));
  if (!tt) {
    return 0;
  }
  // Tables from the input: codes from its first bytes, a CID table whose length the last two
  // bytes give (up to 70000 entries, past the 65536 a table is cut to).
  std::vector<uint16_t> codes(256);
  for (size_t i = 0; i < codes.size(); ++i) {
    codes[i] = static_cast<uint16_t>(size > 0 ? data[i % size] * 3 + i : i);
  }
  const size_t cidCount =
      size >= 2 ? (data[size - 2] << 8 | data[size - 1]) + (data[0] & 1) * 4464 : 0;
  std::vector<uint16_t> cids(cidCount + 1);
  for (size_t i = 0; i < cidCount; ++i) {
    cids[i] = static_cast<uint16_t>(data[i % size] << 8 | data[(i * 7 + 1) % size]);
  }
  const std::vector<const char *> names(256, "n(a)/m e");

  FuzzSink t42;
  tt->writeType42Font("F", (size & 1) ? names.data() : nullptr, codes.data(), FuzzSink::write,
                      &t42);
  if (!t42.over) {
    checkSfnts(sfntsFont(t42.data));
  }
  FuzzSink cid2;
  tt->writeCidType2Font("F", (size & 2) ? cids.data() : nullptr, static_cast<int>(cidCount), true,
                        FuzzSink::write, &cid2);
  FuzzSink t0;
  tt->writeType0Font("F", (size & 4) ? cids.data() : nullptr, static_cast<int>(cidCount),
                     (size & 8) != 0, FuzzSink::write, &t0);
  FuzzSink file;
  tt->writeTrueTypeFile(FuzzSink::write, &file, (size & 16) ? "Name" : nullptr,
                        (size & 32) ? codes.data() : nullptr);
  return 0;
}
