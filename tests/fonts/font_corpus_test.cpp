// Builds every font of every file of the shared corpus, in child processes (a few files to one, see
// runEachInChild) with a time limit per file: through the font sets of the pages and for every font
// dictionary of the file. Each font loads or fails with a report, and the fonts that load decode
// every byte. The files are split into shards that the test runner runs side by side. The shipped
// text-encoding bundle serves the CMaps: no file may report a missing CMap or CID-to-Unicode file.
// Skipped when the corpus is absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/FoFiTrueType.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalConfig.h"
#include "fonts/support/FontDocSupport.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/Memory.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfPage.h"
#include "pdf/XrefTable.h"
#include "pdf/support/ChildProcess.h"

namespace {

const std::string kCorpus = QUENDRA_SHARED_DIR "/corpus/";
// Seconds one file may take under the sanitizers.
const int kTimeLimit = 120;

struct CorpusFile {
  std::string path;
  std::string password; // empty: none
  bool generated = false;
};

std::vector<std::string> splitTabs(const std::string &line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream s(line);
  while (std::getline(s, field, '\t')) {
    out.push_back(field);
  }
  return out;
}

std::vector<CorpusFile> corpusFiles() {
  std::vector<CorpusFile> files;
  std::string line;
  // file size pages kind features version qpdf_rc password
  std::ifstream manifest(kCorpus + "pdfjs/MANIFEST.tsv");
  std::getline(manifest, line);
  while (std::getline(manifest, line)) {
    std::vector<std::string> f = splitTabs(line);
    if (f.empty() || f[0].empty()) {
      continue;
    }
    CorpusFile c;
    c.path = kCorpus + "pdfjs/" + f[0];
    c.password = f.size() >= 8 ? f[7] : "";
    files.push_back(c);
  }
  // file kind pages bytes passwords expected_error description
  std::ifstream index(kCorpus + "generated/INDEX.tsv");
  std::getline(index, line);
  while (std::getline(index, line)) {
    std::vector<std::string> f = splitTabs(line);
    if (f.size() < 6 || !f[4].empty() || !f[5].empty()) {
      continue; // encrypted or damaged on purpose: the document tests cover those
    }
    CorpusFile c;
    c.path = kCorpus + "generated/" + f[0];
    c.generated = true;
    files.push_back(c);
  }
  return files;
}

struct Counts {
  int fonts = 0;          // fonts built
  int loaded = 0;         // of them, ok
  int silentFailures = 0; // not ok without a report
};

// Decodes every byte and byte pair, and walks what the text and raster devices read.
void exercise(GfxFont *font, XrefTable *xref) {
  std::string all;
  for (int i = 0; i < 256; ++i) {
    all += static_cast<char>(i);
    all += static_cast<char>(255 - i);
  }
  decodeAll(*font, all);
  if (font->isCidKeyed()) {
    GfxCIDFont *cid = static_cast<GfxCIDFont *>(font);
    CodeToUnicodeMap *map = cid->unicodeMap();
    if (map) {
      map->release();
    }
    (void)cid->collectionName();
    return;
  }
  Gfx8BitFont *simple = static_cast<Gfx8BitFont *>(font);
  if (font->kind() == kFontKindType3) {
    for (int code = 0; code < 256; ++code) {
      PdfObject proc;
      simple->type3GlyphProc(code, &proc);
    }
  }
  if (font->kind() == kFontKindTrueType) {
    int length = 0;
    char *data = font->loadEmbeddedFile(xref, &length);
    if (data) {
      std::unique_ptr<FoFiTrueType> tt(
          FoFiTrueType::fromBuffer(reinterpret_cast<unsigned char *>(data), length));
      if (tt) {
        memFree(simple->makeTrueTypeGlyphMap(tt.get()));
      }
      memFree(data);
    }
  }
}

long reportedBytes() {
  fflush(stderr);
  return ftell(stderr);
}

Counts crawl(const CorpusFile &file) {
  Counts counts;
  std::unique_ptr<ByteString> pw(file.password.empty() ? nullptr
                                                       : new ByteString(file.password.c_str()));
  PdfDocument doc(new ByteString(file.path.c_str()), pw.get(), pw.get());
  XrefTable *xref = doc.xref();
  if (!doc.ok() || !xref) {
    return counts;
  }
  // The fonts of every page, as the interpreter's resource scopes make them.
  for (int n = 1; n <= doc.catalog()->pageCount(); ++n) {
    PdfPage *page = doc.catalog()->page(n);
    PdfDict *resources = page ? page->resourceDict() : nullptr;
    PdfObject raw, fonts;
    if (!resources || !resources->getRaw("Font", &raw)->resolve(xref, &fonts)->isDict()) {
      continue;
    }
    GfxFontSet set(xref, raw.isRef() ? &raw : nullptr, fonts.dictValue());
    for (int i = 0; i < set.count(); ++i) {
      if (set.fontAt(i)) {
        exercise(set.fontAt(i), xref);
      }
    }
  }
  // Every font dictionary of the file, also those of forms, patterns and Type 3 glyphs.
  for (int i = 0; i < xref->size(); ++i) {
    const XrefEntry *e = xref->entry(i);
    if (e->offset == 0xffffffffu || e->kind == kXrefFree) {
      continue;
    }
    PdfObject obj, subtype;
    xref->loadObject(i, e->kind == kXrefInObjectStream ? 0 : e->generation, &obj);
    if (!obj.isDictOfType("Font")) {
      continue;
    }
    obj.dictGetResolved("Subtype", &subtype);
    if (subtype.isNameEqual("CIDFontType0") || subtype.isNameEqual("CIDFontType2")) {
      continue; // descendants are built through their Type 0 font
    }
    long before = reportedBytes();
    std::unique_ptr<GfxFont> font(
        GfxFont::makeFont(xref, "F", GfxFontRef{i, 0}, obj.dictValue()));
    ++counts.fonts;
    if (font->ok()) {
      ++counts.loaded;
      exercise(font.get(), xref);
    } else if (reportedBytes() == before) {
      ++counts.silentFailures;
    }
  }
  return counts;
}

// The shipped text-encoding bundle, with Adobe's CMaps and CID-to-Unicode files.
const std::string kBundle = QUENDRA_SOURCE_DIR "/resources/textencode.bundle/";

// Whether reported messages say that a CMap or a CID-to-Unicode file is missing; the first such
// line goes to *line. Only Adobe's collections have published files: a producer's own
// collection ("Actuate-Identity") has none to ship.
bool reportsMissingMapFile(const std::string &messages, std::string *line) {
  static const char *const kMissing[] = {"' CMap file for", "Couldn't open cidToUnicode file",
                                         "Unknown character collection 'Adobe-"};
  for (const char *needle : kMissing) {
    const size_t at = messages.find(needle);
    if (at != std::string::npos) {
      const size_t start = messages.rfind('\n', at);
      const size_t end = messages.find('\n', at);
      *line = messages.substr(start == std::string::npos ? 0 : start + 1,
                              end == std::string::npos ? std::string::npos : end - start - 1);
      return true;
    }
  }
  return false;
}

// The crawl of one file, in a child process.
std::string crawlInChild(const CorpusFile &file) {
  GlobalConfig config((kBundle + "charset.config").c_str());
  config.encodingBundleDir = kBundle;
  globalConfig = &config;
  const Counts counts = crawl(file);
  globalConfig = nullptr;
  return recordBytes(counts);
}

// Checks one file's child process and the reports it left in messagesPath; adds its counts to
// `total`.
void checkFile(const CorpusFile &file, const ChildResult &child, const std::string &messagesPath,
               Counts *total, std::vector<std::string> *missingMaps) {
  std::string line;
  if (reportsMissingMapFile(readFile(messagesPath), &line)) {
    missingMaps->push_back(file.path + ": " + line);
  }
  if (child.timedOut) {
    ADD_FAILURE() << file.path << " took more than " << kTimeLimit << " s";
    return;
  }
  Counts counts;
  if (!child.succeeded || !recordFromBytes(child.output, &counts)) {
    ADD_FAILURE() << file.path << " crashed or a sanitizer reported an error (status "
                  << child.status << ")";
    return;
  }
  EXPECT_EQ(counts.silentFailures, 0) << file.path;
  if (file.generated) {
    // The generated files hold only well-formed fonts.
    EXPECT_EQ(counts.loaded, counts.fonts) << file.path;
  }
  total->fonts += counts.fonts;
  total->loaded += counts.loaded;
}

constexpr int kShards = 16;

class FontCorpusTest : public testing::TestWithParam<int> {};

TEST_P(FontCorpusTest, EveryFontLoadsOrIsReported) {
  const std::vector<CorpusFile> files = corpusFiles();
  if (files.empty()) {
    GTEST_SKIP() << "no corpus under " << kCorpus;
  }
  TempDir dir;
  Counts total;
  // No file may need a CMap or CID-to-Unicode file that the bundle lacks.
  std::vector<std::string> missingMaps;
  std::vector<size_t> shard;
  for (size_t i = static_cast<size_t>(GetParam()); i < files.size(); i += kShards) {
    shard.push_back(i);
  }
  // Reports go to a file per file, where each failed font must have left one.
  const auto messagesOf = [&dir](size_t i) {
    return dir.path + "/messages" + std::to_string(i) + ".txt";
  };
  const std::vector<ChildResult> results = runEachInChild(
      shard.size(), crawlBatch(), kTimeLimit,
      [&](size_t k) { return crawlInChild(files[shard[k]]); },
      [&](size_t k) { return messagesOf(shard[k]); });
  for (size_t k = 0; k < shard.size(); ++k) {
    checkFile(files[shard[k]], results[k], messagesOf(shard[k]), &total, &missingMaps);
  }
  RecordProperty("fonts", total.fonts);
  RecordProperty("loaded", total.loaded);
  std::string list;
  for (const std::string &m : missingMaps) {
    list += "\n  " + m;
  }
  EXPECT_TRUE(missingMaps.empty()) << missingMaps.size()
                                   << " files report a missing map file:" << list;
}

INSTANTIATE_TEST_SUITE_P(Corpus, FontCorpusTest, testing::Range(0, kShards));

} // namespace
