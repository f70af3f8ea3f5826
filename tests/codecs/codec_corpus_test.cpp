// Fax and JPEG images of the shared corpus, read through our document reader and its filter
// chain, against MuPDF's decoding (fax) and djpeg or libjpeg (the JPEG data of these
// objects, which have no other filter, extracted by qpdf).
// Skipped when the corpus is absent.
#include "support/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace {

struct CorpusImage {
  const char *file; // under the corpus folder
  int object;
  int columns;    // fax: pixels per row; 0 for JPEG
  int components; // JPEG: samples per pixel
};

void PrintTo(const CorpusImage &c, std::ostream *os) {
  *os << c.file << " " << c.object;
}

// The messages of the decoders (the document reader may have its own).
std::vector<std::string> decoderMessages(const DecodeResult &r) {
  std::vector<std::string> out;
  for (const std::string &m : r.messages)
    if (m.find("CCITT") != std::string::npos || m.find("DCT") != std::string::npos ||
        m.find("Huffman") != std::string::npos)
      out.push_back(m);
  return out;
}

class CorpusFax : public testing::TestWithParam<CorpusImage> {};

TEST_P(CorpusFax, MatchesMuPdf) {
  const CorpusImage &c = GetParam();
  std::string path = corpusFile(c.file);
  if (path.empty()) GTEST_SKIP() << "corpus absent";
  REQUIRE_TOOL("mutool");
  std::string expected;
  ASSERT_TRUE(runProgram({"mutool", "show", "-b", path, std::to_string(c.object)}, &expected));
  DecodeResult r = decodeDocumentStream(path, c.object);
  EXPECT_EQ(decoderMessages(r), std::vector<std::string>{});
  ASSERT_EQ(r.data.size(), expected.size());
  // MuPDF sets the bits after the last column; ours are 0 (1 with BlackIs1), so they are
  // left out of the comparison.
  size_t rowBytes = static_cast<size_t>(c.columns + 7) / 8;
  unsigned char lastMask = static_cast<unsigned char>(0xFF << ((8 - c.columns % 8) % 8));
  size_t differing = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    unsigned char mask = i % rowBytes == rowBytes - 1 ? lastMask : 0xFF;
    if ((r.data[i] ^ expected[i]) & mask) ++differing;
  }
  EXPECT_EQ(differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(Images, CorpusFax,
                         testing::Values(CorpusImage{"pdfjs/ccitt_EndOfBlock_false.pdf", 6, 81, 1},
                                         CorpusImage{"pdfjs/ccitt_EndOfBlock_false.pdf", 7, 81, 1},
                                         CorpusImage{"pdfjs/ccitt_EndOfBlock_false.pdf", 8, 81, 1},
                                         CorpusImage{"pdfjs/images_1bit_grayscale.pdf", 9, 134, 1},
                                         CorpusImage{"pdfjs/images_1bit_grayscale.pdf", 10, 134, 1},
                                         CorpusImage{"pdfjs/issue1985.pdf", 14, 861, 1},
                                         CorpusImage{"pdfjs/issue5747.pdf", 9, 2480, 1},
                                         CorpusImage{"generated/e3_ccitt_g4.pdf", 8, 1200, 1}));

class CorpusJpeg : public testing::TestWithParam<CorpusImage> {};

TEST_P(CorpusJpeg, MatchesLibjpeg) {
  const CorpusImage &c = GetParam();
  std::string path = corpusFile(c.file);
  if (path.empty()) GTEST_SKIP() << "corpus absent";
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("djpeg");
  std::string jpeg;
  ASSERT_TRUE(runProgram(
      {"qpdf", "--show-object=" + std::to_string(c.object), "--raw-stream-data", path}, &jpeg));
  // Our reader looks for the first marker; libjpeg wants the data to start with it.
  size_t soi = jpeg.find("\xFF\xD8");
  ASSERT_NE(soi, std::string::npos);
  jpeg.erase(0, soi);
  std::string expected;
  if (c.components == 4) {
    expected = libjpegCmykSamples(jpeg);
  } else {
    // Named after the process too: shards of this program run side by side, and two files
    // may hold their JPEG in objects of one number.
    std::string file = testing::TempDir() + "corpus-" + std::to_string(getpid()) + "-" +
                       std::to_string(c.object) + ".jpg";
    ASSERT_TRUE(writeFileBytes(file, jpeg));
    std::string pnm;
    ASSERT_TRUE(runProgram({"djpeg", "-dct", "float", "-nosmooth", "-pnm", file}, &pnm));
    std::remove(file.c_str());
    expected = pnmSamples(pnm);
  }
  DecodeResult r = decodeDocumentStream(path, c.object);
  EXPECT_EQ(decoderMessages(r), std::vector<std::string>{});
  if (c.components == 1)
    EXPECT_TRUE(samplesClose(r.data, expected, 2, 50));
  else
    EXPECT_TRUE(samplesClose(r.data, expected, 4, 45));
}

INSTANTIATE_TEST_SUITE_P(Images, CorpusJpeg,
                         testing::Values(CorpusImage{"pdfjs/cmykjpeg.pdf", 37, 0, 4},
                                         CorpusImage{"generated/e1_jpeg.pdf", 4, 0, 3},
                                         CorpusImage{"generated/e1_jpeg.pdf", 5, 0, 1},
                                         CorpusImage{"generated/e1_jpeg.pdf", 6, 0, 4},
                                         CorpusImage{"pdfjs/issue269_2.pdf", 74, 0, 3},
                                         CorpusImage{"pdfjs/issue269_2.pdf", 84, 0, 3},
                                         CorpusImage{"pdfjs/pdkids.pdf", 7, 0, 3},
                                         CorpusImage{"pdfjs/pdkids.pdf", 29, 0, 3},
                                         CorpusImage{"pdfjs/pdkids.pdf", 107, 0, 3},
                                         CorpusImage{"pdfjs/issue6621.pdf", 5, 0, 3},
                                         CorpusImage{"pdfjs/issue13325_reduced.pdf", 34, 0, 3},
                                         CorpusImage{"pdfjs/large_jpeg_downscale.pdf", 4, 0, 3}));

} // namespace
