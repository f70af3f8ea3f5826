// Runs the compact font converters on one input: the Type 1 writer with hexadecimal and raw
// eexec, the CIDFontType 0 and the Type 0 writers, into a capped sink. The eexec part of every
// Type 1 font written decrypts and ends with "mark currentfile closefile".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fonts/FoFiType1C.h"
#include "fuzz/FuzzSink.h"

namespace {

const std::string &trailer() {
  static const std::string t = [] {
    std::string s;
    for (int i = 0; i < 8; ++i) {
      s += std::string(64, '0') + "\n";
    }
    return s + "cleartomark\n";
  }();
  return t;
}

int hexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Checks the Type 1 font that ends at `end` (after its trailer) and starts at or after `from`.
void checkType1(const std::string &text, size_t from, size_t end, bool hex) {
  const std::string marker = "currentfile eexec\n";
  const size_t start = text.find(marker, from);
  if (start == std::string::npos || start > end || end < trailer().size() ||
      text.compare(end - trailer().size(), trailer().size(), trailer()) != 0) {
    std::abort();
  }
  const size_t bodyStart = start + marker.size();
  const size_t bodyEnd = end - trailer().size();
  std::string cipher;
  if (hex) {
    int half = -1;
    for (size_t i = bodyStart; i < bodyEnd; ++i) {
      if (text[i] == '\n') {
        continue;
      }
      const int d = hexDigit(text[i]);
      if (d < 0) {
        std::abort();
      }
      if (half < 0) {
        half = d;
      } else {
        cipher += static_cast<char>(half * 16 + d);
        half = -1;
      }
    }
  } else {
    cipher = text.substr(bodyStart, bodyEnd - bodyStart);
  }
  std::string plain;
  uint16_t r = 55665;
  for (char ch : cipher) {
    const unsigned c = static_cast<unsigned char>(ch);
    plain += static_cast<char>(c ^ (r >> 8));
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
  }
  const std::string tail = "mark currentfile closefile\n";
  if (plain.size() < 4 + tail.size() ||
      plain.compare(plain.size() - tail.size(), tail.size(), tail) != 0) {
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
  std::unique_ptr<FoFiType1C> cff(
      FoFiType1C::fromBuffer(bytes.data(), static_cast<int>(bytes.size())));
  if (!cff) {
    return 0;
  }
  std::vector<const char *> encoding(256, nullptr);
  encoding[65] = "A (b)";
  for (bool hex : {true, false}) {
    FuzzSink t1;
    cff->writeType1Font((size & 1) ? encoding.data() : nullptr, hex, FuzzSink::write, &t1);
    if (!t1.over) {
      checkType1(t1.data, 0, t1.data.size(), hex);
    }
  }
  FuzzSink cid;
  cff->writeCidType0Font("F", FuzzSink::write, &cid);
  FuzzSink t0;
  cff->writeType0Font("F", FuzzSink::write, &t0);
  if (!t0.over) {
    // Each descendant is a Type 1 font ending with the trailer.
    size_t from = 0;
    size_t end;
    while ((end = t0.data.find("cleartomark\n", from)) != std::string::npos) {
      end += 12;
      checkType1(t0.data, from, end, true);
      from = end;
    }
  }
  return 0;
}
