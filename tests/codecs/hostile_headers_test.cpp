// Headers that ask for more memory than the decoders allow are refused with their message
// before anything of that size is allocated. This program runs with AddressSanitizer's
// largest allocation set just above the sample-buffer limit, so an allocation past the
// limit fails the test.
#include "codecs/DecoderLimits.h"
#include "support/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" const char *__asan_default_options() {
  // 1 GiB limit + 1 MiB
  return "max_allocation_size_mb=1025:allocator_may_return_null=0";
}

namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

TEST(HostileHeaders, LimitsAreTheDocumentedOnes) {
  EXPECT_EQ(DecoderLimits::maxSampleBytes(), int64_t(1) << 30);
  EXPECT_EQ(DecoderLimits::maxBitmapPixels(), int64_t(1) << 30);
  EXPECT_EQ(DecoderLimits::kMaxFaxColumns, 32767);
}

TEST(HostileHeaders, FaxColumnsBeyondTheChangingElementPositions) {
  struct Case {
    const char *params;
    std::vector<std::string> messages;
    size_t bytes;
  };
  const Case cases[] = {
      {"{Columns 1073741824}", {"CCITTFax columns too large (1073741824)"}, 0},
      {"{Columns 2147483647}", {"CCITTFax columns too large (2147483643)"}, 0},
      {"{Columns 32768}", {"CCITTFax columns too large (32768)"}, 0},
      // the largest allowed: one all-white row of 32767 pixels
      {"{Columns 32767 EndOfBlock false Rows 1}", {}, 4096},
  };
  // 000000011111 is 2560, 000000010010 is 1984, 00110100 is 63.
  std::string bitsText;
  for (int i = 0; i < 12; ++i)
    bitsText += "000000011111";
  bitsText += "000000010010"
              "00110100";
  std::string data;
  int n = 0, byte = 0;
  for (char c : bitsText) {
    byte = (byte << 1) | (c - '0');
    if (++n == 8) {
      data.push_back(static_cast<char>(byte));
      n = byte = 0;
    }
  }
  if (n) data.push_back(static_cast<char>(byte << (8 - n)));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.params);
    DecodeResult r = decodeWithFilters(data, "CCITTFaxDecode", c.params);
    EXPECT_EQ(r.messages, c.messages);
    EXPECT_EQ(r.data.size(), c.bytes);
    if (c.bytes) {
      EXPECT_EQ(r.data.substr(0, 4095), std::string(4095, '\xFF'));
      EXPECT_EQ(static_cast<unsigned char>(r.data[4095]), 0xFE);
    }
  }
}

TEST(HostileHeaders, HugeJpegFramesAreRefused) {
  // SOI, a progressive 65535 x 65535 three-component frame, a scan header and a few bytes
  std::string progressive =
      bytes({0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x01, 0x22,
             0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00,
             0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0xFF, 0xD9});
  DecodeResult r = decodeWithFilters(progressive, "DCTDecode");
  EXPECT_EQ(r.messages, std::vector<std::string>{"Bad DCT header"});
  EXPECT_EQ(r.data, "");

  // The same frame in a sequential file with one-component scans needs frame buffers too.
  std::string sequential = progressive;
  sequential[3] = static_cast<char>(0xC0);
  std::string oneComponentScan =
      bytes({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0x34, 0xFF, 0xD9});
  sequential = sequential.substr(0, 21) + oneComponentScan;
  r = decodeWithFilters(sequential, "DCTDecode");
  EXPECT_EQ(r.messages, std::vector<std::string>{"Bad DCT header"});
  EXPECT_EQ(r.data, "");
}

TEST(HostileHeaders, LoweredLimitRefusesSmallerFrames) {
  // A progressive 64 x 64 gray frame needs 16 KiB of frame buffer.
  std::string frame =
      bytes({0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x00, 0x40, 0x00, 0x40, 0x01, 0x01, 0x11,
             0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xD9});
  int64_t saved = DecoderLimits::maxSampleBytes();
  DecoderLimits::setMaxSampleBytes(8192);
  DecodeResult r = decodeWithFilters(frame, "DCTDecode");
  EXPECT_EQ(r.messages, std::vector<std::string>{"Bad DCT header"});
  DecoderLimits::setMaxSampleBytes(saved);
  r = decodeWithFilters(frame, "DCTDecode");
  EXPECT_EQ(r.data.size(), 64u * 64u);
}

TEST(HostileHeaders, ScansOfOneImageAreBounded) {
  // A progressive 8 x 8 gray frame, a DC table whose one code 0 means a difference of 0,
  // and DC scans of one such code each, one more than allowed.
  std::string data = bytes({0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08,
                            0x01, 0x01, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01});
  data += std::string(15, '\0') + bytes({0x00});
  std::string scan = bytes({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00});
  for (int i = 0; i <= DecoderLimits::kMaxJpegScans; ++i)
    data += scan;
  data += bytes({0xFF, 0xD9});
  DecodeResult r = decodeWithFilters(data, "DCTDecode");
  EXPECT_EQ(r.messages, std::vector<std::string>{"Bad DCT scan info block"});
  EXPECT_EQ(r.data.size(), 64u);
  // one scan fewer reads to the end
  r = decodeWithFilters(data.substr(0, data.size() - scan.size() - 2) + bytes({0xFF, 0xD9}),
                        "DCTDecode");
  EXPECT_EQ(r.messages, std::vector<std::string>{});
  EXPECT_EQ(r.data, std::string(64, static_cast<char>(128)));
}

} // namespace
