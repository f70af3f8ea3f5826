/*
 * Lets the codec tests set our decoders against independent ones. Fixture cases come from the
 * manifest of a generated folder, and their bytes go through the filter chain under the case's
 * parameters. Corpus objects take the longer way through a whole document. The reference samples
 * come from fixture files, from djpeg's PNM output or from libjpeg called in-process, and the
 * comparison functions then judge both sides byte by byte. The fixture folder and the table behind
 * findCodecCase are function-local statics, so each is made on first use and kept.
 */
#include "CodecTestSupport.h"

#include "pdf/support/ChildProcess.h"

#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <jpeglib.h>
#include <limits>
#include <sstream>
#include <unistd.h>

// The path of a program found on PATH (names with a slash are taken as they are), or "".
static std::string programPath(const std::string &name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char *path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "";
}

bool runProgram(const std::vector<std::string> &args, std::string *out) {
  out->clear();
  if (args.empty()) return false;
  std::vector<std::string> argv = args;
  argv[0] = programPath(args[0]);
  // The three-argument overload starts the child. A name that was not found returns false before
  // that.
  return !argv[0].empty() && runProgram(argv, out, 240) == 0;
}

bool toolAvailable(const std::string &name) {
  return !programPath(name).empty();
}

bool writeFileBytes(const std::string &path, const std::string &data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

bool toolsRequired() {
  const char *ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

const std::string &codecFixtureDir() {
  // The result is kept even when it is empty, so a failed generation is not tried again in this
  // process.
  static const std::string dir =
      scriptFixtureDir("make_codec_fixtures.py", "quendra-codec-fixtures-");
  return dir;
}

std::vector<CodecCase> codecCases() {
  std::vector<CodecCase> cases;
  const std::string &dir = codecFixtureDir();
  if (dir.empty()) return cases;
  std::ifstream in(dir + "/MANIFEST.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    CodecCase c;
    // A line is kept only when all seven reads succeed. getline fails when no text is left, so a
    // line with an empty last field is dropped too.
    if (std::getline(fields, c.name, '\t') && std::getline(fields, c.kind, '\t') &&
        std::getline(fields, c.params, '\t') && std::getline(fields, c.input, '\t') &&
        std::getline(fields, c.expected, '\t') && std::getline(fields, c.check, '\t') &&
        std::getline(fields, c.message, '\t'))
      cases.push_back(c);
  }
  return cases;
}

const CodecCase *findCodecCase(const std::string &name) {
  // The static copy keeps the returned pointers valid between calls; codecCases() itself builds a
  // new vector each time.
  static const std::vector<CodecCase> cases = codecCases();
  for (const CodecCase &c : cases)
    if (c.name == name) return &c;
  return nullptr;
}

DecodeResult decodeCase(const CodecCase &c, const std::string &input) {
  return decodeWithFilters(input, c.kind == "fax" ? "CCITTFaxDecode" : "DCTDecode", c.params);
}

std::string caseInput(const CodecCase &c) {
  std::string data;
  readFileBytes(codecFixtureDir() + "/" + c.input, &data);
  return data;
}

std::string caseExpected(const CodecCase &c) {
  std::string data;
  // "-" stands for a case without an expected file and gives "".
  if (c.expected != "-") readFileBytes(codecFixtureDir() + "/" + c.expected, &data);
  return data;
}

SampleDiff compareSamples(const std::string &a, const std::string &b) {
  SampleDiff d;
  double sum = 0;
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Plain char may be signed: without the casts, 0xFF against 0x01 could count as 2 instead of
    // 254.
    int diff = std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
    d.maxDiff = std::max(d.maxDiff, diff);
    sum += static_cast<double>(diff) * diff;
  }
  double mse = n ? sum / static_cast<double>(n) : 0;
  // A difference of 2 in every sample gives a mean square of 4 and about 42.1 dB, so a 50 dB floor
  // also limits how many samples may differ.
  d.psnr =
      mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mse);
  return d;
}

::testing::AssertionResult samplesClose(const std::string &actual, const std::string &expected,
                                        int maxDiff, double minPsnr) {
  // Checked first because compareSamples looks only at the common length.
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure()
           << "size " << actual.size() << ", expected " << expected.size();
  SampleDiff d = compareSamples(actual, expected);
  if (d.maxDiff > maxDiff || d.psnr < minPsnr)
    return ::testing::AssertionFailure()
           << "largest difference " << d.maxDiff << ", PSNR " << d.psnr << " dB";
  return ::testing::AssertionSuccess();
}

std::string pnmSamples(const std::string &pnm) {
  size_t pos = 0;
  int fields = 0;
  // Four fields make up the header: magic, width, height and maximum value. A comment is skipped
  // without being counted.
  while (fields < 4 && pos < pnm.size()) {
    while (pos < pnm.size() && std::isspace(static_cast<unsigned char>(pnm[pos])))
      ++pos;
    if (pos < pnm.size() && pnm[pos] == '#') {
      while (pos < pnm.size() && pnm[pos] != '\n')
        ++pos;
      continue;
    }
    while (pos < pnm.size() && !std::isspace(static_cast<unsigned char>(pnm[pos])))
      ++pos;
    ++fields;
  }
  // Exactly one whitespace byte ends the header; skipping more could swallow samples such as 0x20.
  // For "P5\n8 8\n255\n" pos stops at 10 and the samples start at 11.
  return pos + 1 <= pnm.size() ? pnm.substr(pos + 1) : std::string();
}

std::string corpusFile(const std::string &relative) {
  std::string path = std::string(QUENDRA_SHARED_DIR) + "/corpus/" + relative;
  return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

DecodeResult decodeDocumentStream(const std::string &path, int num) {
  DecodeResult result;
  result.messages = capturedMessages([&] {
    PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr);
    XrefTable *xref = doc.xref();
    if (!xref) return;
    PdfObject obj;
    xref->loadObject(num, 0, &obj);
    // Any other kind of object leaves the data empty.
    if (obj.isStream()) {
      Stream *str = obj.streamValue();
      str->rewind();
      result.data = readToEnd(str);
      str->finish();
    }
  });
  return result;
}

std::string libjpegCmykSamples(const std::string &jpeg) {
  jpeg_decompress_struct dinfo;
  jpeg_error_mgr jerr;
  dinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&dinfo);
  jpeg_mem_src(&dinfo, reinterpret_cast<const unsigned char *>(jpeg.data()), jpeg.size());
  jpeg_read_header(&dinfo, TRUE);
  // These settings must follow jpeg_read_header, which fills in the defaults, and precede
  // jpeg_start_decompress, which acts on them.
  dinfo.out_color_space = JCS_CMYK;
  dinfo.dct_method = JDCT_FLOAT;
  dinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&dinfo);
  std::string out(static_cast<size_t>(dinfo.output_width) * dinfo.output_height * 4, '\0');
  while (dinfo.output_scanline < dinfo.output_height) {
    // jpeg_read_scanlines advances output_scanline, so the row address is worked out anew each
    // time: at width 10, row 3 starts at byte 120.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&out[0]) +
                   static_cast<size_t>(dinfo.output_scanline) * dinfo.output_width * 4;
    jpeg_read_scanlines(&dinfo, &row, 1);
  }
  jpeg_finish_decompress(&dinfo);
  jpeg_destroy_decompress(&dinfo);
  return out;
}
