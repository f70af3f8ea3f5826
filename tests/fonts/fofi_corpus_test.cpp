// Runs the font-program readers on every font embedded in the valid files of the shared corpus, in
// child processes (a few files to one, see runEachInChild) with a time limit per file: each font is
// read or refused, never read out of bounds. Skipped when the corpus is absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/FoFiTrueType.h"
#include "fonts/FoFiType1.h"
#include "fonts/FoFiType1C.h"
#include "fonts/support/FontTestUtil.h"
#include "pdf/ByteString.h"
#include "pdf/Memory.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/ChildProcess.h"

namespace {

const std::string kCorpus = QUENDRA_SHARED_DIR "/corpus/pdfjs/";
// Seconds one file may take under the sanitizers.
const int kTimeLimit = 120;
// Font programs larger than this are not read (none of the corpus comes near it).
const size_t kMaxFontBytes = 16u << 20;

struct Counts {
  int fonts = 0;    // font programs found
  int accepted = 0; // of them, read by their reader
};

std::vector<std::string> validFiles() {
  std::vector<std::string> files;
  std::ifstream manifest(kCorpus + "MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);
  while (std::getline(manifest, line)) {
    std::vector<std::string> f;
    std::string field;
    std::istringstream s(line);
    while (std::getline(s, field, '\t')) {
      f.push_back(field);
    }
    // file size pages kind features version qpdf_rc password
    if (f.size() >= 4 && f[3] == "valid" && (f.size() < 8 || f[7].empty())) {
      files.push_back(f[0]);
    }
  }
  return files;
}

bool readFont(const std::vector<unsigned char> &data, const char *key, const char *subtype) {
  const int len = static_cast<int>(data.size());
  const std::string k = key;
  const std::string sub = subtype ? subtype : "";
  if (k == "FontFile") {
    std::unique_ptr<FoFiType1> t1(FoFiType1::fromBuffer(data.data(), len));
    const char *const *enc = t1->builtinEncoding();
    return t1->fontName() != nullptr || enc != nullptr;
  }
  if (k == "FontFile2" || sub == "OpenType") {
    std::unique_ptr<FoFiTrueType> tt(FoFiTrueType::fromBuffer(data.data(), len));
    if (!tt) {
      return false;
    }
    for (int i = 0; i < tt->cmapCount(); ++i) {
      for (int code = 0; code < 256; ++code) {
        tt->glyphForCode(i, code);
      }
    }
    tt->glyphForName("A");
    return true;
  }
  std::unique_ptr<FoFiType1C> cff(FoFiType1C::fromBuffer(data.data(), len));
  if (!cff) {
    return false;
  }
  char buf[256];
  for (int g = 0; g < cff->glyphCount(); ++g) {
    int sid;
    bool ok = true;
    if (cff->charsetEntry(g, &sid) && !cff->isCidKeyed()) {
      cff->stringForSid(sid, buf, &ok);
    }
  }
  int count = 0;
  memFree(cff->cidToGlyphMap(&count));
  return true;
}

Counts crawl(const std::string &path) {
  Counts counts;
  PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr);
  fonttest::forEachEmbeddedFont(doc, kMaxFontBytes,
                                [&counts](const char *key, const std::string &subtype,
                                          const std::vector<unsigned char> &data) {
                                  ++counts.fonts;
                                  counts.accepted += readFont(
                                      data, key, subtype.empty() ? nullptr : subtype.c_str());
                                });
  return counts;
}

// Adds the result of one file's child process to *total.
void checkResult(const std::string &path, const ChildResult &child, Counts *total) {
  ASSERT_FALSE(child.timedOut) << path << " timed out";
  ASSERT_TRUE(child.succeeded) << path << " crashed or a sanitizer reported an error (status "
                               << child.status << ")";
  Counts c;
  ASSERT_TRUE(recordFromBytes(child.output, &c));
  total->fonts += c.fonts;
  total->accepted += c.accepted;
}

// The files are split into shards that the test runner can run side by side.
constexpr int kShards = 8;

class FoFiCorpus : public testing::TestWithParam<int> {};

TEST_P(FoFiCorpus, EmbeddedFontsReadCleanly) {
  const std::vector<std::string> files = validFiles();
  if (files.empty()) {
    GTEST_SKIP() << "no corpus under " << kCorpus;
  }
  std::vector<std::string> paths;
  for (size_t i = static_cast<size_t>(GetParam()); i < files.size(); i += kShards) {
    paths.push_back(kCorpus + files[i]);
  }
  // The document layer's messages about the files are not what this test checks.
  const std::vector<ChildResult> results = runEachInChild(
      paths.size(), crawlBatch(), kTimeLimit,
      [&paths](size_t i) { return recordBytes(crawl(paths[i])); },
      [](size_t) { return std::string("/dev/null"); });
  Counts total;
  for (size_t i = 0; i < paths.size(); ++i) {
    checkResult(paths[i], results[i], &total);
  }
  RecordProperty("fonts", total.fonts);
  RecordProperty("accepted", total.accepted);
  std::printf("embedded font programs: %d, read: %d\n", total.fonts, total.accepted);
}

INSTANTIATE_TEST_SUITE_P(Shard, FoFiCorpus, testing::Range(0, kShards));

} // namespace
