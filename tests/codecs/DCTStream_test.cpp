// JPEG decoding: hand-made headers with their messages, four-component images written and
// read back by libjpeg (the oracle), and damaged scan data.
#include "codecs/DCTStream.h"
#include "pdf/ByteString.h"
#include "support/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace {

// Each int is narrowed to one char, so 0xFF is stored as the byte FF whether or not char is
// signed. Zero bytes are kept, which a plain string literal converted to std::string would cut off
// at the first one.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

const std::string kSoi = bytes({0xFF, 0xD8});
// A one-component 8 x 8 baseline frame.
const std::string kFrame =
    bytes({0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00});

// The length field 8 counts itself (2), the component count (1), one component with its table
// selector (2) and the three parameter bytes (3). Component 1 is the one kFrame declares. The last
// byte packs two 4-bit values, so 0xE0 means 14 in the high half and 0 in the low half.
std::string scanHeader(int ss, int se, int ahal) {
  return bytes({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, ss, se, ahal});
}

// Each input has to be turned down with no sample data and with exactly the message listed, so
// both a missing and an additional message fail the case.
TEST(DCTStream, RefusesBadHeaders) {
  struct Case {
    const char *name;
    std::string data;
    // An empty text stands for no message at all, as with an EOI before any scan; the comparison
    // below turns it into an empty list.
    std::string message;
  };
  // The sixteen counts are the numbers of codes of length 1 to 16: 2 of length 15 and 255 of
  // length 16 make 257, one more than a table of byte symbols can hold. The segment length 0x13 is
  // 2 + 1 + 16, so no symbol bytes follow the counts.
  std::string counts257 = bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 255});
  const std::vector<Case> cases = {
      {"SOI alone", kSoi, "Bad DCT header"},
      {"nothing at all", "", "Bad DCT header"},
      {"EOI before a scan", kSoi + bytes({0xFF, 0xD9}), ""},
      {"restart marker outside a scan", kSoi + bytes({0xFF, 0xD0}), "Unknown DCT marker <d0>"},
      // Frames this decoder does not read say so in words.
      {"hierarchical frame", kSoi + bytes({0xFF, 0xC5, 0, 11}),
       "Hierarchical JPEG image is not supported; the image is left out"},
      {"hierarchical progression (DHP)", kSoi + bytes({0xFF, 0xDE, 0, 11}),
       "Hierarchical JPEG image is not supported; the image is left out"},
      {"lossless frame", kSoi + bytes({0xFF, 0xC3, 0, 11}),
       "Lossless JPEG image is not supported; the image is left out"},
      {"arithmetic coding, extended sequential (SOF9)", kSoi + bytes({0xFF, 0xC9, 0, 11}),
       "JPEG image with arithmetic coding is not supported; the image is left out"},
      {"arithmetic coding, progressive (SOF10)", kSoi + bytes({0xFF, 0xCA, 0, 11}),
       "JPEG image with arithmetic coding is not supported; the image is left out"},
      {"arithmetic coding, lossless (SOF11)", kSoi + bytes({0xFF, 0xCB, 0, 11}),
       "JPEG image with arithmetic coding is not supported; the image is left out"},
      {"arithmetic conditioning table (DAC)", kSoi + bytes({0xFF, 0xCC, 0, 6, 0, 0x10}),
       "JPEG image with arithmetic coding is not supported; the image is left out"},
      {"arithmetic coding, differential (SOF13)", kSoi + bytes({0xFF, 0xCD, 0, 11}),
       "JPEG image with arithmetic coding is not supported; the image is left out"},
      {"more than 256 Huffman symbols", kSoi + bytes({0xFF, 0xC4, 0x00, 0x13, 0x00}) + counts257,
       "Bad DCT Huffman table"},
      {"Huffman table index 4",
       kSoi + bytes({0xFF, 0xC4, 0x00, 0x13, 0x04}) + std::string(16, '\0'),
       "Bad DCT Huffman table"},
      {"quantization precision 2", kSoi + bytes({0xFF, 0xDB, 0x00, 0x43, 0x20}),
       "Bad DCT quantization table"},
      {"restart interval length", kSoi + bytes({0xFF, 0xDD, 0x00, 0x05, 0x00, 0x01, 0x00}),
       "Bad DCT restart interval"},
      {"short Adobe marker", kSoi + bytes({0xFF, 0xEE, 0x00, 0x06, 'A', 'd', 'o', 'b'}),
       "Bad DCT Adobe APP14 marker"},
      {"APP0 cut short", kSoi + bytes({0xFF, 0xE0, 0x00, 0x10, 'J', 'F'}), "Bad DCT APP0 marker"},
      {"five components",
       kSoi + bytes({0xFF, 0xC0, 0x00, 0x1A, 0x08, 0x00, 0x08, 0x00, 0x08, 0x05}),
       "Bad number of components in DCT stream"},
      {"12-bit precision",
       kSoi + bytes({0xFF, 0xC0, 0x00, 0x0B, 0x0C, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00}),
       "JPEG image with 12-bit samples is not supported; the image is left out"},
      {"3-bit precision",
       kSoi + bytes({0xFF, 0xC0, 0x00, 0x0B, 0x03, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00}),
       "Bad DCT precision 3"},
      {"sampling factor 0",
       kSoi + bytes({0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x01, 0x00}),
       "Bad DCT header"},
      {"sampling factor 5",
       kSoi + bytes({0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x51, 0x00}),
       "Bad DCT header"},
      {"zero width",
       kSoi + bytes({0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x00, 0x01, 0x01, 0x11, 0x00}),
       "Bad DCT header"},
      {"scan before frame", kSoi + scanHeader(0, 63, 0), "Bad DCT header"},
      {"last coefficient 64", kSoi + kFrame + scanHeader(0, 64, 0), "Bad DCT scan info block"},
      {"first coefficient 64", kSoi + kFrame + scanHeader(64, 63, 0), "Bad DCT scan info block"},
      {"successive approximation 14", kSoi + kFrame + scanHeader(0, 63, 0xE0),
       "Bad DCT scan info block"},
      {"scan header length",
       kSoi + kFrame + bytes({0xFF, 0xDA, 0x00, 0x09, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00}),
       "Bad DCT scan info block"},
      {"unknown component in scan",
       kSoi + kFrame + bytes({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x07, 0x00, 0x00, 0x3F, 0x00}),
       "Bad DCT component ID in scan info block"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DecodeResult r = decodeWithFilters(c.data, "DCTDecode");
    EXPECT_EQ(r.data, "");
    EXPECT_EQ(r.messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }
}

TEST(DCTStream, PostScriptFilterText) {
  char byte = 0;
  PdfObject dict;
  dict.initNull();
  // The source stream has length 0: the filter text is asked for without any JPEG header having
  // been read.
  DCTStream dct(new MemStream(&byte, 0, 0, &dict));
  EXPECT_EQ(dct.psFilterText(0, "  "), nullptr);
  EXPECT_EQ(dct.psFilterText(1, "  "), nullptr);
  for (int level = 2; level <= 5; ++level) {
    ByteString *text = dct.psFilterText(level, "  ");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->chars(), static_cast<size_t>(text->length())),
              "  << >> /DCTDecode filter\n");
    // The returned string belongs to the caller, so each pass of the loop frees its own.
    delete text;
  }
}

// ---------------------------------------------------------------------------------------------
// Damaged scan data

// Offset of the n-th (0-based) occurrence of the two bytes in data, or npos.
size_t findPair(const std::string &data, int a, int b, int n) {
  // The count n goes down only on a match, because && reaches n-- only when both bytes agree. With
  // n = 1 the first match compares 1 with 0 and goes on, the second compares 0 with 0 and returns.
  // Writing the bound as i + 1 < size also keeps empty input from wrapping below zero.
  for (size_t i = 0; i + 1 < data.size(); ++i)
    if (static_cast<unsigned char>(data[i]) == a && static_cast<unsigned char>(data[i + 1]) == b &&
        n-- == 0)
      return i;
  return std::string::npos;
}

TEST(DCTStream, DamagedScanDataKeepsTheRowsBefore) {
  REQUIRE_CODEC_FIXTURES();
  const CodecCase *restart = findCodecCase("jpeg_restart_blocks");
  ASSERT_NE(restart, nullptr);
  std::string input = caseInput(*restart);
  // The undamaged decode is the reference: whatever a damaged copy delivers must be a prefix of
  // it.
  std::string full = decodeCase(*restart, input).data;
  size_t sos = findPair(input, 0xFF, 0xDA, 0);
  ASSERT_NE(sos, std::string::npos);

  struct Damage {
    const char *name;
    std::string data;
    std::vector<std::string> messages;
  };
  std::vector<Damage> damages;
  // The tenth restart marker (D0 ... D7, D0, D1) made D5: out of sequence.
  std::string reordered = input;
  size_t tenth = findPair(reordered, 0xFF, 0xD1, 1);
  ASSERT_NE(tenth, std::string::npos);
  // D5 is still a valid restart marker, only with the wrong number, so this exercises the sequence
  // check and not the detection of markers.
  reordered[tenth + 1] = static_cast<char>(0xD5);
  damages.push_back(
      {"restart markers out of order", reordered, {"Bad DCT data: incorrect restart marker"}});
  // A marker inside the entropy-coded data of an interval.
  std::string marker = input;
  size_t at = findPair(marker, 0xFF, 0xD3, 1) - 20;
  // Inside entropy-coded data an FF byte must be followed by a stuffed 00 unless it starts a
  // marker; 55 is neither that 00 nor a restart marker.
  marker.insert(at, bytes({0xFF, 0x55}));
  damages.push_back({"marker inside the data", marker, {"Bad DCT data: missing 00 after ff"}});
  // The end-of-image marker replaced: every row still arrives.
  std::string trailer = input;
  // Only the second byte of the closing FF D9 changes, so the scan data before it stays intact and
  // the full size is expected below.
  trailer[trailer.size() - 1] = static_cast<char>(0xFE);
  damages.push_back({"trailer", trailer, {"Bad DCT trailer"}});

  for (const Damage &d : damages) {
    SCOPED_TRACE(d.name);
    DecodeResult r = decodeCase(*restart, d.data);
    EXPECT_EQ(r.messages, d.messages);
    if (d.messages[0] == "Bad DCT trailer") {
      EXPECT_EQ(r.data.size(), full.size());
    } else {
      // Damage in mid-scan must cost some rows but not all of them, hence both bounds.
      EXPECT_GT(r.data.size(), 0u);
      EXPECT_LT(r.data.size(), full.size());
    }
    EXPECT_TRUE(full.compare(0, r.data.size(), r.data) == 0);
  }
}

TEST(DCTStream, CutProgressiveImageIsDecodedFromTheScansRead) {
  REQUIRE_CODEC_FIXTURES();
  const CodecCase *c = findCodecCase("jpeg_progressive");
  ASSERT_NE(c, nullptr);
  std::string input = caseInput(*c);
  std::string full = decodeCase(*c, input).data;
  // cut inside the fourth scan
  size_t fourth = findPair(input, 0xFF, 0xDA, 3);
  ASSERT_NE(fourth, std::string::npos);
  // Forty bytes from the marker reach past the scan header, which takes at most 2 + 14 = 16 bytes
  // for four components, so the cut falls in the coded data.
  DecodeResult r = decodeCase(*c, input.substr(0, fourth + 40));
  EXPECT_EQ(r.messages, std::vector<std::string>{"Bad DCT header"});
  // Progressive scans each add precision or coefficients across the image, so losing the later
  // ones costs detail and not rows: the size must still be the full one.
  ASSERT_EQ(r.data.size(), full.size());
  // a coarse picture of the same image
  SampleDiff d = compareSamples(r.data, full);
  EXPECT_GT(d.psnr, 15.0);
  // Guards the test itself: if the output equalled the full decode, the cut would have removed
  // nothing that matters.
  EXPECT_NE(r.data, full);
}

// ---------------------------------------------------------------------------------------------
// Four components, written and read back by libjpeg

std::string cmykPicture(int width, int height) {
  std::string out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Scales x to the full range 0 to 255: at width 45, x = 22 gives 127 and x = 44 gives 255.
      // Width and height must be at least 2, or the division is by zero.
      out.push_back(static_cast<char>(x * 255 / (width - 1)));
      out.push_back(static_cast<char>(y * 255 / (height - 1)));
      out.push_back(static_cast<char>((x * y) & 255));
      // The & binds last, so the product is what wraps: x = 44, y = 30 gives 104 * 3 = 312, stored
      // as 56.
      out.push_back(static_cast<char>((x + 2 * y) * 3 & 255));
    }
  return out;
}

std::string libjpegCompress(const std::string &pixels, int width, int height,
                            J_COLOR_SPACE stored) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it. The standard one ends the process on a fatal error, so no failure path is needed
  // here.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 libjpeg allocates the output itself and enlarges it as needed;
  // the caller must release it with free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  // Has to follow jpeg_set_defaults, which picks a stored colour space from in_color_space and
  // would overwrite this choice. For CMYK and YCCK it also turns on the Adobe marker that the test
  // looks for.
  jpeg_set_colorspace(&cinfo, stored);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Rows are packed without padding: at width 45 a row takes 180 bytes, so row 2 starts at byte
    // 360. The const_cast is needed because JSAMPROW is not const; compression only reads the row.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char *>(pixels.data())) +
                   static_cast<size_t>(cinfo.next_scanline) * width * 4;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Finishing flushes the last data and sets the final buffer and size, so both may be read only
  // after it.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<char *>(buffer), size);
  free(buffer);
  return out;
}

TEST(DCTStream, FourComponentImagesMatchLibjpeg) {
  // Neither side is a multiple of 8 (45 = 5 * 8 + 5, 31 = 3 * 8 + 7), so the partly used blocks at
  // the right and bottom edges are covered too.
  const int width = 45, height = 31;
  std::string pixels = cmykPicture(width, height);
  struct Case {
    J_COLOR_SPACE stored;
    int adobeTransform;
  };
  for (Case c : {Case{JCS_CMYK, 0}, Case{JCS_YCCK, 2}}) {
    SCOPED_TRACE(c.adobeTransform);
    std::string jpeg = libjpegCompress(pixels, width, height, c.stored);
    size_t app14 = jpeg.find("Adobe");
    ASSERT_NE(app14, std::string::npos);
    // The transform byte follows the name "Adobe" (5 bytes), the version (2) and two flag words (2
    // + 2), which puts it at offset 11. Checking it proves that libjpeg stored the colour space
    // this case is meant to test.
    ASSERT_EQ(static_cast<unsigned char>(jpeg[app14 + 11]), c.adobeTransform);
    DecodeResult r = decodeWithFilters(jpeg, "DCTDecode");
    EXPECT_EQ(r.messages, std::vector<std::string>{});
    // The reference is libjpeg's reading of the same file, not the original pixels, so the loss
    // from compression does not count against the decoder.
    EXPECT_TRUE(samplesClose(r.data, libjpegCmykSamples(jpeg), 4, 45));
  }
}

} // namespace
