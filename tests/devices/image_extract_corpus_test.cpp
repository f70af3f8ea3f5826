// Every page of every file of the shared corpus onto the image extraction device (JPEG data kept)
// and onto the PostScript device, in child processes (runEachInChild: a few files to one) with a
// time limit per file that parses the file once for both: no crash, hang or sanitizer report. The
// PostScript outputs are written into memory and checked there (tokenizer, names of the level,
// structuring comments): the files of kEveryLevelFiles at the six levels as a document, an EPS file
// and a form, the other generated documents as documents at levels 1, 2 and 3 Sep, the other pdf.js
// files as documents at the levels named by QUENDRA_PS_CRAWL_LEVELS (digits 0 to 5; default level
// 2, "" none). QUENDRA_FULL_CRAWL=1 writes every generated document at every level and mode, the
// pdf.js files at levels 1, 2 and 3 Sep, and also the files left out below for their cost.
// QUENDRA_CRAWL_ONLY limits the crawl to paths holding its text. The files written for image
// objects of the generated image documents (e1 to e5) and of the pdf.js files are compared with
// what MuPDF's extractor writes for the same objects (see compare_extracted.py): counts per class
// are printed, mismatches listed (those not known and explained below fail), and the non-zero mean
// differences of other colour spaces printed. The files are split into shards that the test runner
// runs side by side. Skipped when the corpus is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "devices/ImageOutputDev.h"
#include "devices/PSOutputDev.h"
#include "devices/support/PsChecks.h"
#include "fonts/GlobalConfig.h"
#include "gfx/GfxPixelColorMap.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/Stream.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/CorpusCases.h"
#include "pdf/support/PdfTestFiles.h"

namespace {

namespace fs = std::filesystem;

// Seconds (wall clock) one file may take under the sanitizers: a hang detector on a shared
// machine, not a speed check.
const int kFileLimit = 300;

// How a written file is compared with MuPDF's (the classes of compare_extracted.py).
const char *imageClass(Stream *stream, GfxPixelColorMap *map, bool jpegKept) {
  if (jpegKept) return "jpeg";
  if (map->componentCount == 1 && map->bitsPerComponent == 1) return "bits";
  GfxColorSpaceKind kind = map->colorSpace->kind();
  if (kind == kColorSpaceIndexed && map->baseSpace) kind = map->baseSpace->kind();
  const bool grayOrRgb = kind == kColorSpaceDeviceGray || kind == kColorSpaceDeviceRGB;
  const StreamKind streamKind = stream->streamKind();
  if (streamKind == kStreamDct || streamKind == kStreamJpx) return grayOrRgb ? "near" : "other";
  return grayOrRgb && map->bitsPerComponent <= 8 ? "exact" : "other";
}

// Records, for every file it writes, the file name, the image's object number and its class;
// inline images (no object) are written but not listed.
class ListingImageOutputDev : public ImageOutputDev {
public:
  ListingImageOutputDev(const std::string &prefix, std::ostream *listA)
      : ImageOutputDev(prefix.c_str(), true), list(listA) {}

  void paintStencilMask(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                        int height, bool invert, bool inlineImage) override {
    const bool jpeg = !inlineImage && stream->streamKind() == kStreamDct;
    note(ref, jpeg ? "jpeg" : "mask");
    ImageOutputDev::paintStencilMask(state, ref, stream, width, height, invert, inlineImage);
  }

  void paintImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width, int height,
                  GfxPixelColorMap *map, const int *maskColors, bool inlineImage) override {
    const bool jpeg =
        !inlineImage && stream->streamKind() == kStreamDct && map->componentCount == 3;
    note(ref, imageClass(stream, map, jpeg));
    ImageOutputDev::paintImage(state, ref, stream, width, height, map, maskColors, inlineImage);
  }

private:
  void note(PdfObject *ref, const char *kind) {
    if (ref && ref->isRef()) {
      const char *ext = std::string(kind) == "jpeg"   ? "jpg"
                        : std::string(kind) == "bits" ? "pbm"
                        : std::string(kind) == "mask" ? "pbm"
                                                      : "ppm";
      char name[32];
      std::snprintf(name, sizeof(name), "p-%03d.%s", imageCounter, ext);
      *list << name << " " << ref->refNumber() << " " << kind << "\n";
    }
  }

  std::ostream *list;
};

bool fullCrawl() {
  const char *full = std::getenv("QUENDRA_FULL_CRAWL");
  return full && std::string(full) == "1";
}

// Files written at every level and mode: text, tables, links, fonts of every kind (embedded
// Type 1C, CID-keyed CFF, TrueType, Type 3), images, vectors and page geometry; in the full
// crawl every generated document.
const char *const kEveryLevelFiles[] = {
    "generated/a1_base14_fonts.pdf", "generated/a2_text_operators.pdf",
    "generated/b1_two_columns.pdf",  "generated/c1_table_grid.pdf",
    "generated/d1_links.pdf",        "generated/g1_truetype_embedded.pdf",
    "generated/g2_cjk_cid.pdf",      "generated/j1_page_geometry.pdf",
    "generated/e1_jpeg.pdf",         "generated/e2_flate_images.pdf",
    "generated/e3_ccitt_g4.pdf",     "generated/e5_stencil_mask.pdf",
    "generated/f1_vector.pdf",       "generated/g3_type3_fonts.pdf",
    "pdfjs/ArabicCIDTrueType.pdf",   "pdfjs/cid_cff.pdf",
    "pdfjs/complex_ttf_font.pdf",    "pdfjs/issue_cff_unsigned_bbox.pdf",
    "pdfjs/text_clip_cff_cid.pdf"};

bool generated(const CorpusCase &file) {
  return file.path.find("/generated/") != std::string::npos;
}

bool everyLevel(const CorpusCase &file) {
  if (fullCrawl() && generated(file)) return true;
  for (const char *f : kEveryLevelFiles) {
    const std::string tail = std::string("/") + f;
    if (file.path.size() >= tail.size() &&
        file.path.compare(file.path.size() - tail.size(), tail.size(), tail) == 0)
      return true;
  }
  return false;
}

// The levels the other files are written at: digits of kPsLevel1 ... kPsLevel3Sep; the other
// generated documents always at levels 1, 2 and 3 Sep.
std::vector<int> crawlLevels(const CorpusCase &file) {
  if (fullCrawl() || generated(file)) return {kPsLevel1, kPsLevel2, kPsLevel3Sep};
  std::vector<int> levels;
  const char *chosen = std::getenv("QUENDRA_PS_CRAWL_LEVELS");
  for (const char *c = chosen ? chosen : "2"; *c; ++c)
    if (*c >= '0' && *c <= '5') levels.push_back(*c - '0');
  return levels;
}

struct PsRun {
  int level;
  PsOutputMode mode;
};

// pdf.js files whose level-2 run alone takes over 10 s of CPU under the sanitizers: only in
// the full crawl.
const char *const kCostlyFiles[] = {"bug1721218_reduced.pdf", "bug1703683_page2_reduced.pdf"};

std::vector<PsRun> runsFor(const CorpusCase &file) {
  std::vector<PsRun> runs;
  const char *crawl = std::getenv("QUENDRA_PS_CRAWL");
  if (crawl && std::string(crawl) == "0") return runs;
  const std::string name = fs::path(file.path).filename().string();
  if (!fullCrawl())
    for (const char *f : kCostlyFiles)
      if (name == f && file.path.find("/pdfjs/") != std::string::npos) return runs;
  if (everyLevel(file)) {
    for (int level = kPsLevel1; level <= kPsLevel3Sep; ++level)
      for (PsOutputMode mode : {kPsModeDocument, kPsModeEps, kPsModeForm})
        runs.push_back({level, mode});
  } else {
    for (int level : crawlLevels(file))
      runs.push_back({level, kPsModeDocument});
  }
  return runs;
}

void appendTo(void *target, const char *data, int len) {
  static_cast<std::string *>(target)->append(data, static_cast<size_t>(len));
}

// CPU seconds of this process so far.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The PostScript runs of a file: the faults of every run, one line each; empty when all pass.
std::string writePostScript(PdfDocument *doc, GlobalConfig *config,
                            const std::vector<PsRun> &runs) {
  std::string faults;
  for (const PsRun &run : runs) {
    config->assignPsLevel(run.level);
    const int last = run.mode == kPsModeDocument ? doc->pageCount() : 1;
    std::string text;
    {
      PSOutputDev dev(appendTo, &text, doc->xref(), doc->catalog(), 1, last, run.mode);
      if (!dev.isReady()) {
        faults += "level " + std::to_string(run.level) + ": device not ready\n";
        continue;
      }
      for (int p = 1; p <= last; ++p)
        doc->renderPage(&dev, p, 72, 72, 0, true, false, false);
    }
    const std::string found = checkOutput(text, run.level, run.mode, last);
    if (!found.empty())
      faults += "level " + std::to_string(run.level) + " mode " +
                std::to_string(static_cast<int>(run.mode)) + ": " + found;
  }
  return faults;
}

struct Outcome {
  int pages = 0;
  int files = 0;
  int psRuns = 0;
  double psSeconds = 0; // CPU seconds of the PostScript runs
};

std::unique_ptr<ByteString> password(const std::string &text) {
  return std::unique_ptr<ByteString>(text == kNoPassword ? nullptr : new ByteString(text.c_str()));
}

// The child's result: the outcome's bytes, then the PostScript faults.
std::string extractFile(const CorpusCase &file, const std::string &folder) {
  Outcome out;
  std::string faults;
  // The interpreter names each shading fill on standard output.
  if (!std::freopen("/dev/null", "w", stdout)) return recordBytes(out);
  GlobalConfig config(nullptr);
  globalConfig = &config;
  std::unique_ptr<ByteString> owner = password(file.owner), user = password(file.user);
  PdfDocument doc(new ByteString(file.path.c_str()), owner.get(), user.get());
  if (doc.ok()) {
    std::ofstream list(folder + "/list.txt");
    ListingImageOutputDev dev(folder + "/p", &list);
    for (int n = 1; n <= doc.pageCount(); ++n) {
      doc.renderPage(&dev, n, 72, 72, 0, true, false, false);
      ++out.pages;
    }
    out.files = dev.imageCounter;
    const std::vector<PsRun> runs = runsFor(file);
    if (doc.pageCount() > 0 && !runs.empty()) {
      const double start = cpuSeconds();
      faults = writePostScript(&doc, &config, runs);
      out.psRuns = static_cast<int>(runs.size());
      out.psSeconds = cpuSeconds() - start;
    }
  }
  globalConfig = nullptr;
  return recordBytes(out) + faults;
}

// Compared with MuPDF: the generated image documents and the pdf.js files.
bool compared(const CorpusCase &file) {
  if (file.path.find("/pdfjs/") != std::string::npos) return true;
  const std::string name = fs::path(file.path).filename().string();
  return file.path.find("/generated/") != std::string::npos && name.size() > 2 && name[0] == 'e' &&
         name[1] >= '1' && name[1] <= '5' && name[2] == '_';
}

// Differences explained elsewhere than in this device: file name and object number.
const struct {
  const char *file;
  int object;
} kKnownMismatches[] = {
    // jbig2dec (inside MuPDF) gets the refinement coding of these streams wrong; our decoder
    // gives the one picture all of them code (see the JBIG2 corpus test of the decoders).
    {"pdfjs_bitmap-composite-or-xor-replace-refine.pdf", 5},
    {"pdfjs_bitmap-refine-template1-tpgron.pdf", 5},
    {"pdfjs_bitmap-refine-template1.pdf", 5},
    {"pdfjs_bitmap-symbol-symhuffrefine-textrefine.pdf", 5},
    {"pdfjs_bitmap-symbol-symhuffrefineone.pdf", 5},
    {"pdfjs_bitmap-symbol-symhuffrefineseveral.pdf", 5},
    {"pdfjs_bitmap-symbol-texthuffrefinecustom.pdf", 5},
    {"pdfjs_bitmap-symbol-texthuffrefinecustomsize.pdf", 5},
    {"pdfjs_bitmap-trailing-7fff-stripped-harder-refine.pdf", 5},
    {"pdfjs_issue20439.pdf", 5},
    // The JPEG data are kept as they are, while MuPDF applies the inverting Decode array.
    {"pdfjs_issue7406.pdf", 4},
    // A 1-bit gray image becomes PBM bits from its samples, while MuPDF applies the inverting
    // Decode array.
    {"pdfjs_images_1bit_grayscale.pdf", 11},
    // A damaged cross-reference table: MuPDF finds no object 1, we find the image.
    {"pdfjs_issue7229.pdf", 1},
    // "Length 0" before a filter chain: the repaired lengths differ.
    {"pdfjs_multiple-filters-length-zero.pdf", 6},
    // PIL and MuPDF decode this large JPEG differently in a few places (mean difference 0.44).
    {"pdfjs_issue13931.pdf", 10},
    // The dictionary names DeviceGray for JPEG 2000 data with RGB and alpha channels: MuPDF
    // writes the data's colours, we the gray of the dictionary's colour space.
    {"pdfjs_issue19326.pdf", 8},
    // JPEG 2000 streams our decoder only survives (precincts with SOP and EPH markers; the
    // RESET code-block style): see the decoders' JPEG 2000 corpus test.
    {"pdfjs_issue5549.pdf", 11},
    {"pdfjs_jp2k-resetprob.pdf", 6},
};

bool knownMismatch(const std::string &file, int object) {
  for (const auto &known : kKnownMismatches) {
    if (file == known.file && object == known.object) return true;
  }
  return false;
}

bool oraclesAvailable() {
  std::string out;
  return runProgram({"/usr/bin/mutool", "-v"}, &out, 10) != -1 &&
         runProgram({"/usr/bin/python3", "-c", "import PIL"}, &out, 30) == 0;
}

constexpr int kShards = 8;

class ImageExtractCorpusTest : public testing::TestWithParam<int> {};

TEST_P(ImageExtractCorpusTest, EveryPageExtractsAndMatchesMuPdf) {
  const std::vector<CorpusCase> files = corpusCases();
  if (files.empty()) {
    GTEST_SKIP() << "no corpus under " << corpusDir();
  }
  const bool compare = oraclesAvailable();
  char dirTemplate[] = "/tmp/quendra-imageextract-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  std::map<std::string, int> counts, mismatches;
  int pages = 0, written = 0, psRuns = 0;
  double psSeconds = 0;
  const char *only = std::getenv("QUENDRA_CRAWL_ONLY");
  std::vector<size_t> shard;
  for (size_t i = static_cast<size_t>(GetParam()); i < files.size(); i += kShards) {
    if (!only || files[i].path.find(only) != std::string::npos) shard.push_back(i);
  }
  const auto folderOf = [&dir](size_t i) { return dir + "/" + std::to_string(i); };
  // A batch of files is extracted at a time, then compared and its folders removed.
  const size_t batchSize = crawlBatch();
  std::vector<ChildResult> batch;
  for (size_t k = 0; k < shard.size(); ++k) {
    if (k % batchSize == 0) {
      const size_t first = k, count = std::min(batchSize, shard.size() - k);
      for (size_t j = 0; j < count; ++j)
        fs::create_directories(folderOf(shard[first + j]));
      batch = runEachInChild(
          count, batchSize, kFileLimit,
          [&](size_t j) {
            return extractFile(files[shard[first + j]], folderOf(shard[first + j]));
          },
          [&](size_t j) { return folderOf(shard[first + j]) + ".messages.txt"; });
    }
    const CorpusCase &file = files[shard[k]];
    const std::string folder = folderOf(shard[k]);
    const ChildResult &child = batch[k % batchSize];
    Outcome out;
    if (child.timedOut) {
      ADD_FAILURE() << file.path << " took more than " << kFileLimit << " s";
    } else if (!child.succeeded || child.output.size() < sizeof(Outcome) ||
               !recordFromBytes(child.output.substr(0, sizeof(Outcome)), &out)) {
      const std::string messages = readFile(folder + ".messages.txt");
      ADD_FAILURE() << file.path << ": crashed or a sanitizer reported an error (status "
                    << child.status << ")\n"
                    << messages.substr(0, 3000);
    } else {
      pages += out.pages;
      written += out.files;
      psRuns += out.psRuns;
      psSeconds += out.psSeconds;
      EXPECT_EQ(child.output.substr(sizeof(Outcome)), "") << file.path << " (PostScript)";
      // A document that does not open leaves no list; one without image objects an empty one.
      std::error_code ec;
      const bool listed =
          fs::exists(folder + "/list.txt", ec) && fs::file_size(folder + "/list.txt", ec) > 0;
      if (compare && compared(file) && listed) {
        std::string report;
        const int status =
            runProgram({"/usr/bin/python3",
                        std::string(QUENDRA_SOURCE_DIR) + "/tests/devices/compare_extracted.py",
                        file.path, folder, folder + "/list.txt"},
                       &report, kFileLimit);
        if (status == 2) {
          // MuPDF could not open or extract the file (damaged or encrypted beyond it).
          std::cout << "not extracted by mutool: " << file.name << ": " << report;
          ++counts["(mutool failed)"];
          report.clear();
        } else {
          EXPECT_EQ(status, 0) << file.path << ": " << report;
        }
        std::istringstream lines(report);
        std::string kind, verdict, name, rest;
        int object = 0;
        while (lines >> kind >> verdict >> name >> object && std::getline(lines, rest)) {
          ++counts[kind];
          if (verdict != "ok") {
            ++mismatches[kind];
            std::cout << "mismatch (" << kind << ") " << file.name << " object " << object << ":"
                      << rest << "\n";
            EXPECT_TRUE(knownMismatch(file.name, object)) << file.name << " " << name << " (object "
                                                          << object << ", " << kind << "):" << rest;
          } else if (kind == "other" && rest.find("mean difference 0.00") == std::string::npos) {
            std::cout << "other " << file.name << " object " << object << ":" << rest << "\n";
          }
        }
      }
    }
    fs::remove_all(folder);
    fs::remove(folder + ".messages.txt");
  }
  fs::remove_all(dir);
  for (const auto &entry : counts) {
    std::cout << entry.first << ": " << entry.second << " compared, " << mismatches[entry.first]
              << " mismatched\n";
  }
  std::cout << "PostScript: " << psRuns << " outputs checked, " << psSeconds << " CPU seconds\n";
  RecordProperty("pages", pages);
  RecordProperty("files", written);
  RecordProperty("psRuns", psRuns);
}

INSTANTIATE_TEST_SUITE_P(Corpus, ImageExtractCorpusTest, testing::Range(0, kShards));

} // namespace
