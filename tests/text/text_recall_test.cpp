// Plain-text output of the generated corpus against its ground truth: every page of every
// document is run through the text device on its own, the UTF-16 file is decoded, and each of
// the sidecar's lines is matched, word by word in order, against the best output line. The
// word recall over the whole set is printed and must reach 99 %.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/TargetFormat.h"
#include "text/TextOutputDev.h"
#include "convert/support/ConversionFixtures.h"
#include "pdf/ByteString.h"
#include "fonts/GlobalConfig.h"
#include "pdf/PdfDocument.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/PdfTestFiles.h"

namespace fs = std::filesystem;

namespace {

const int kFileTimeLimit = 120; // seconds per document
const char kPageSeparator = '\x1e';

std::string generatedDir() {
  return std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/";
}

std::vector<std::string> split(const std::string &text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) {
    parts.push_back(part);
  }
  return parts;
}

std::vector<std::string> words(const std::string &line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (in >> w) {
    out.push_back(w);
  }
  return out;
}

// Length of the longest common subsequence of two word lists.
size_t commonWords(const std::vector<std::string> &a, const std::vector<std::string> &b) {
  std::vector<size_t> row(b.size() + 1, 0);
  for (const std::string &x : a) {
    size_t diagonal = 0;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = x == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
      diagonal = above;
    }
  }
  return row[b.size()];
}

struct Document {
  std::string name;
  std::string owner, user;
};

// Documents of the index that open (no expected error), with their passwords.
std::vector<Document> corpusDocuments() {
  std::vector<Document> docs;
  const std::vector<std::string> rows = split(readFile(generatedDir() + "INDEX.tsv"), '\n');
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> f = split(rows[i], '\t');
    if (f.size() < 6 || !f[5].empty()) {
      continue;
    }
    Document d;
    d.name = f[0].substr(0, f[0].size() - 4);
    for (const std::string &pw : split(f[4], ' ')) {
      if (pw.rfind("user=", 0) == 0) {
        d.user = pw.substr(5);
      } else if (pw.rfind("owner=", 0) == 0) {
        d.owner = pw.substr(6);
      }
    }
    docs.push_back(d);
  }
  return docs;
}

// The sidecar's lines per page, read with Python's json module.
bool sidecarLines(const std::string &jsonPath, std::vector<std::vector<std::string>> *pages) {
  static const char kScript[] =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
      "out=['\\n'.join(' '.join(l.split()) for l in p.get('lines',[])) for p in d['pages']]\n"
      "sys.stdout.buffer.write('\\x1e'.join(out).encode('utf-8'))\n";
  std::string out;
  if (runProgram({"/usr/bin/python3", "-c", kScript, jsonPath}, &out, 60) != 0) {
    return false;
  }
  for (const std::string &page : split(out + kPageSeparator, kPageSeparator)) {
    pages->push_back(split(page, '\n'));
  }
  return true;
}

// The shipped text-encoding bundle (with the CJK collections) and a folder for the output.
struct Bundle {
  std::string dir = QUENDRA_SOURCE_DIR "/resources/textencode.bundle";
  TempDir scratch;
};

// The plain text of every page of the document, each after kPageSeparator, each page through a
// text device of its own; nothing when the document does not open.
std::string extractPages(const Bundle &bundle, const Document &d) {
  GlobalConfig config((bundle.dir + "/charset.config").c_str());
  globalConfig = &config;
  config.encodingBundleDir = bundle.dir + "/";
  config.targetFormat = kTargetText;
  config.assignTextEncoding("UTF-8");
  ByteString owner(d.owner.c_str()), user(d.user.c_str());
  PdfDocument doc(new ByteString((generatedDir() + d.name + ".pdf").c_str()),
                  d.owner.empty() ? nullptr : &owner, d.user.empty() ? nullptr : &user);
  std::string result;
  if (doc.ok()) {
    const std::string textPath = bundle.scratch.path + "/" + d.name + ".txt";
    for (int n = 1; n <= doc.pageCount(); ++n) {
      {
        TextOutputDev dev(textPath.c_str(), true, false, false);
        if (!dev.isReady()) {
          break;
        }
        doc.renderPage(&dev, n, 72, 72, 0, false, true, true);
        dev.closeOutput();
      }
      result += kPageSeparator + decodeUtf16Chunks(readFile(textPath));
    }
    std::remove(textPath.c_str());
  }
  globalConfig = nullptr;
  return result;
}

TEST(TextRecall, GeneratedDocuments) {
  std::error_code ec;
  if (!fs::is_directory(generatedDir(), ec)) {
    GTEST_SKIP() << "no generated corpus";
  }
  Bundle bundle;
  ASSERT_FALSE(bundle.dir.empty());
  size_t totalWords = 0, foundWords = 0;
  for (const Document &d : corpusDocuments()) {
    SCOPED_TRACE(d.name);
    std::vector<std::vector<std::string>> truth;
    ASSERT_TRUE(sidecarLines(generatedDir() + d.name + ".json", &truth));
    ChildResult child = runInChild(kFileTimeLimit, [&] { return extractPages(bundle, d); });
    EXPECT_TRUE(child.succeeded) << (child.timedOut ? "took too long" : "failed");
    // A document the document layer cannot open yields no page: its words count as missed.
    const std::vector<std::string> pages =
        child.output.empty() ? std::vector<std::string>()
                             : split(child.output.substr(1) + kPageSeparator, kPageSeparator);
    if (pages.size() != truth.size()) {
      std::printf("recall %s: %zu of %zu pages extracted\n", d.name.c_str(), pages.size(),
                  truth.size());
    }
    size_t docWords = 0, docFound = 0;
    int shown = 0;
    for (size_t p = 0; p < truth.size(); ++p) {
      std::vector<std::vector<std::string>> outLines;
      if (p < pages.size()) {
        for (const std::string &line : split(pages[p], '\n')) {
          outLines.push_back(words(line));
        }
      }
      for (const std::string &line : truth[p]) {
        const std::vector<std::string> want = words(line);
        size_t best = 0;
        size_t bestLine = 0;
        for (size_t k = 0; k < outLines.size(); ++k) {
          const size_t common = commonWords(want, outLines[k]);
          if (common > best) {
            best = common;
            bestLine = k;
          }
        }
        docWords += want.size();
        docFound += best;
        if (best < want.size() && shown++ < 3) {
          std::string got;
          for (const std::string &w : best > 0 ? outLines[bestLine] : std::vector<std::string>()) {
            got += w + " ";
          }
          std::printf("  missed words of \"%s\"; closest output line: \"%s\"\n", line.c_str(),
                      got.c_str());
        }
      }
    }
    totalWords += docWords;
    foundWords += docFound;
    std::printf("recall %-32s %6zu / %6zu words\n", d.name.c_str(), docFound, docWords);
  }
  ASSERT_GT(totalWords, 0u);
  const double recall = static_cast<double>(foundWords) / static_cast<double>(totalWords);
  std::printf("word recall over the generated documents: %.4f (%zu of %zu words)\n", recall,
              foundWords, totalWords);
  EXPECT_GE(recall, 0.99);
}

} // namespace
