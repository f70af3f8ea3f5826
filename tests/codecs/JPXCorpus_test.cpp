// JPEG 2000 images of the shared corpus, read through the document's streams (the filters
// that Stream::applyFilters built), against opj_decompress run on the same raw stream data.
// Skipped when the corpus or opj_decompress is missing.
#include "codecs/support/JPXTestSupport.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"
#include "pdf/support/DecoderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// For every file in the table, the parameterised test opens the document, walks its
// cross-reference table and hands each JPX stream to checkStream. That reads the raw bytes and the
// decoded bytes, has opj_decompress write one PGX file per component, and packs those planes into
// the decoder's byte layout, so that "exact" can compare bytes and "lossy" can unpack both sides
// again. A false from oracle or checkStream means only that the reference could not be had, and it
// turns into a skip; mismatches are reported through EXPECT. A separate test at the end needs the
// corpus but not the tool.
const std::string kCorpus = QUENDRA_SHARED_DIR "/corpus/";

struct CorpusFile {
  const char *path;
  int streams;       // JPX image streams in the file
  const char *check; // exact, lossy or refused
};

const CorpusFile kFiles[] = {
    {"pdfjs/S2.pdf", 13, "lossy"},              // 9/7 with ICT and 5/3, 256 x 256 tiles, layers
    {"pdfjs/bug_jpx.pdf", 1, "lossy"},          // bare, no decomposition, two tiles
    {"pdfjs/red_stamp.pdf", 1, "lossy"},        // bare RGB
    {"pdfjs/issue19326.pdf", 2, "lossy"},       // 16-bit, two components; and a 1 x 1 image
    {"generated/e4_jpx.pdf", 1, "exact"},       // opj_compress -r 20
    {"pdfjs/issue5549.pdf", 1, "refused"},      // precincts, SOP and EPH markers
    {"pdfjs/jp2k-resetprob.pdf", 1, "refused"}, // code-block style RESET
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CorpusFile; without it a failing parameter is printed as raw bytes.
void PrintTo(const CorpusFile &f, std::ostream *os) {
  *os << f.path;
}

// One component as opj_decompress writes it (PGX).
struct Plane {
  int width = 0, height = 0, depth = 0;
  bool isSigned = false;
  std::vector<int> values;
};

// Parses one header line such as "PG ML + 8 256 256", then width times height samples. A missing
// file reads as empty, has no newline and gives false, which is how oracle finds the end of the
// components.
bool readPgx(const std::string &path, Plane *p) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t nl = data.find('\n');
  if (nl == std::string::npos) return false;
  char order[3] = {}, sign = '+';
  const std::string header = data.substr(0, nl);
  if (std::sscanf(header.c_str(), "PG %2s %c %d %d %d", order, &sign, &p->depth, &p->width,
                  &p->height) != 5)
    return false;
  p->isSigned = sign == '-';
  const bool big = std::string(order) == "ML";
  // Samples take one byte up to depth 8 and two above it, so depths over 16 are not covered.
  const int size = p->depth <= 8 ? 1 : 2;
  for (int i = 0; i < p->width * p->height; ++i) {
    int v = 0;
    for (int k = 0; k < size; ++k) {
      // Bytes are taken most significant first whatever the file's order: for a 16-bit
      // little-endian sample, k = 0 reads the second byte and k = 1 the first.
      const size_t at = nl + 1 + static_cast<size_t>(i * size + (big ? k : size - 1 - k));
      if (at >= data.size()) return false;
      v = (v << 8) | static_cast<uint8_t>(data[at]);
    }
    // Sign extension from the stored size: the byte 0xFF has its top bit set and becomes 255 - 256
    // = -1.
    if (p->isSigned && (v >> (size * 8 - 1))) v -= 1 << (size * 8);
    p->values.push_back(v);
  }
  return true;
}

// Runs opj_decompress on the raw stream data; false when it cannot run.
bool oracle(const std::string &raw, const std::string &dir, std::vector<Plane> *planes) {
  // A bare codestream begins with the byte 0xFF of its SOC marker, a JP2 file with a box length;
  // the extension tells opj_decompress which one it gets.
  const std::string input = dir + (static_cast<uint8_t>(raw[0]) == 0xFF ? "/in.j2k" : "/in.jp2");
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before the child process opens it.
  std::ofstream(input, std::ios::binary)
      .write(raw.data(), static_cast<std::streamsize>(raw.size()));
  const std::string output = dir + "/out.pgx";
  // The directory is shared by all streams of a document. After a three-component image, a
  // one-component one would otherwise pick up the old out_1 and out_2 as its own planes.
  for (int c = 0; std::remove((dir + "/out_" + std::to_string(c) + ".pgx").c_str()) == 0; ++c) {
  }
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execlp("opj_decompress", "opj_decompress", "-i", input.c_str(), "-o", output.c_str(),
           static_cast<char *>(nullptr));
    // Reached only when exec fails. _exit leaves the test program's exit handlers and copied
    // output buffers alone, and the parent takes 127, like any other non-zero status, as no
    // oracle.
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return false;
  planes->clear();
  for (int c = 0;; ++c) {
    Plane p;
    if (!readPgx(dir + "/out_" + std::to_string(c) + ".pgx", &p)) break;
    planes->push_back(p);
  }
  return !planes->empty();
}

// The decoder's layout of full-size planes: all components of a pixel in turn, rows padded.
std::string packPlanes(const std::vector<Plane> &planes) {
  std::string out;
  const Plane &first = planes.front();
  for (int y = 0; y < first.height; ++y) {
    uint64_t acc = 0;
    int bits = 0;
    for (int x = 0; x < first.width; ++x)
      for (const Plane &p : planes) {
        // The mask keeps a negative sample to its own depth, -1 at depth 8 being 0xFF; its sign
        // bits would otherwise overwrite samples still waiting in acc.
        acc = (acc << p.depth) |
              (static_cast<uint32_t>(p.values[static_cast<size_t>(y * p.width + x)]) &
               ((1u << p.depth) - 1));
        // Whole bytes leave from the top and fewer than 8 bits stay behind. With 12-bit samples
        // the first gives one byte and leaves 4 bits, the second makes that 16 and gives two.
        for (bits += p.depth; bits >= 8; bits -= 8)
          out.push_back(static_cast<char>(acc >> (bits - 8)));
      }
    // The last bits of a row move to the high end of a byte with zeros below, so the next row
    // starts on a byte boundary.
    if (bits) out.push_back(static_cast<char>(acc << (8 - bits)));
  }
  return out;
}

// The decoder's bytes carry no layout of their own, so both sides are unpacked with the size,
// depths and signs of the oracle's planes.
SampleComparison compare(const std::vector<Plane> &planes, const std::string &expected,
                         const std::string &data) {
  std::vector<int> depths;
  std::vector<bool> signs;
  for (const Plane &p : planes) {
    depths.push_back(p.depth);
    signs.push_back(p.isSigned);
  }
  const int w = planes[0].width, h = planes[0].height;
  return compareSamples(unpackSamples(expected, w, h, depths, signs),
                        unpackSamples(data, w, h, depths, signs), depths[0]);
}

// Accepts the filter as a plain name or as an array of one. A longer chain is passed over even if
// JPXDecode is in it.
bool isJpxStream(PdfObject &obj) {
  PdfObject filter;
  obj.streamDict()->getResolved("Filter", &filter);
  if (filter.isName()) return filter.isNameEqual("JPXDecode");
  if (!filter.isArray() || filter.arrayCount() != 1) return false;
  PdfObject first;
  filter.arrayGetResolved(0, &first);
  return first.isNameEqual("JPXDecode");
}

// Calls fn(object number, object) for every JPX image stream of an opened document.
template <typename F> void forEachJpxStream(PdfDocument &doc, F fn) {
  XrefTable *xref = doc.xref();
  for (int i = 0; i < xref->size(); ++i) {
    const XrefEntry *e = xref->entry(i);
    if (e->offset == 0xffffffffu) continue;
    PdfObject obj;
    // Objects held in an object stream have generation 0 by the PDF standard, so the entry's own
    // field is not used for them.
    xref->loadObject(i, e->kind == kXrefInObjectStream ? 0 : e->generation, &obj);
    if (obj.isStream() && isJpxStream(obj)) fn(i, obj);
  }
}

std::string readAll(Stream *s) {
  s->rewind();
  std::string out = readToEnd(s);
  s->finish();
  return out;
}

// One stream against the oracle's samples; false when opj_decompress cannot run.
bool checkStream(const CorpusFile &file, int number, PdfObject &obj, const std::string &dir) {
  SCOPED_TRACE(testing::Message() << file.path << " object " << number);
  Stream *decoder = obj.streamValue();
  // The raw bytes come from the stream underneath the decoder, so this read is completed before
  // the decoder is rewound.
  const std::string raw = readAll(decoder->baseStream());
  std::string data;
  bool refused = false;
  capturedMessages([&] {
    decoder->rewind();
    data = readToEnd(decoder);
    refused = decoder->refusedImage();
    decoder->finish();
  });
  std::vector<Plane> planes;
  // This comes before the checks, so files expected to be refused also need a working
  // opj_decompress.
  if (!oracle(raw, dir, &planes)) return false;
  const std::string expected = packPlanes(planes);
  const std::string check = file.check;
  if (check == "refused") {
    // Coded in a way the decoder does not follow: no data, and the image marked as refused.
    EXPECT_TRUE(data.empty()) << data.size();
    EXPECT_TRUE(refused);
    return true;
  }
  EXPECT_FALSE(refused);
  EXPECT_EQ(data.size(), expected.size());
  // Samples are compared only between buffers of equal length; the mismatch has already been
  // recorded above.
  if (data.size() != expected.size()) return true;
  // Any check string other than "refused" and "exact" ends in the lossy branch.
  if (check == "exact") {
    EXPECT_TRUE(data == expected);
  } else {
    const SampleComparison c = compare(planes, expected, data);
    EXPECT_LE(c.worst, kLossyWorst);
    EXPECT_GE(c.psnr, kLossyPsnr);
  }
  return true;
}

class JPXCorpus : public testing::TestWithParam<CorpusFile> {};

TEST_P(JPXCorpus, StreamsDecodeAsTheOracleDoes) {
  const CorpusFile &file = GetParam();
  const std::string path = kCorpus + file.path;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is missing";
  namespace fs = std::filesystem;
  // Process id and file stem keep tests running in parallel out of each other's directories.
  const fs::path dir =
      fs::temp_directory_path() / ("quendra-jpx-corpus-" + std::to_string(::getpid()) + "-" +
                                   fs::path(file.path).stem().string());
  fs::create_directories(dir);
  int streams = 0;
  bool haveOracle = true;
  {
    PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr);
    ASSERT_TRUE(doc.ok());
    forEachJpxStream(doc, [&](int number, PdfObject &obj) {
      ++streams;
      // checkStream stands on the left of && so that it still runs for later streams after one has
      // returned false, and that false sticks.
      haveOracle = checkStream(file, number, obj, dir.string()) && haveOracle;
    });
  }
  std::error_code ec;
  // With an error code, a failed clean-up does not throw and so cannot fail the test.
  fs::remove_all(dir, ec);
  if (!haveOracle) GTEST_SKIP() << "opj_decompress could not run";
  EXPECT_EQ(streams, file.streams);
}

INSTANTIATE_TEST_SUITE_P(Files, JPXCorpus, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<CorpusFile> &info) {
                           std::string name =
                               std::filesystem::path(info.param.path).stem().string();
                           // GoogleTest allows only letters, digits and underscores here, so
                           // "jp2k-resetprob" becomes "jp2k_resetprob". Two files with the same
                           // resulting name would clash.
                           for (char &ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The image of issue5549.pdf has neither a colour space nor a depth in its dictionary: the
// stream gives them.
TEST(JPXCorpusParams, ImageParametersWithoutDictionaryEntries) {
  const std::string path = kCorpus + "pdfjs/issue5549.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is missing";
  PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr);
  ASSERT_TRUE(doc.ok());
  int found = 0;
  forEachJpxStream(doc, [&](int, PdfObject &obj) {
    PdfObject cs, bpc;
    obj.streamDict()->getResolved("ColorSpace", &cs);
    obj.streamDict()->getResolved("BitsPerComponent", &bpc);
    EXPECT_TRUE(cs.isNull());
    EXPECT_TRUE(bpc.isNull());
    // Both start at values the checks below reject, so a call that sets nothing fails. The stream
    // is asked without being decoded here.
    int bits = 0;
    StreamColorMode mode = kStreamColorNone;
    obj.streamValue()->imageParams(&bits, &mode);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(mode, kStreamColorRgb);
    ++found;
  });
  // Guards against a pass in which the callback, and with it every check, never ran.
  EXPECT_EQ(found, 1);
}

} // namespace
