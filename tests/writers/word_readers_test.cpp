// AbiWord reads the Word output of generated corpus documents: every page becomes a document
// of its own (AbiWord drops everything after a file's second text-bearing shape), and the words
// it reads are matched against the sidecars' lines.
#include "model/KvPdf.h"
#include "analysis/PageAnalysis.h"
#include "writers/RtfWriter.h"
#include "fonts/GlobalConfig.h"
#include "writers/WordComposer.h"

#include "writers/support/RtfTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const kDocuments[] = {"a1_base14_fonts", "b1_two_columns", "b2_three_columns",
                                  "b3_columns_stream_order", "i1_long_text"};

std::string generatedDir() { return std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/"; }

// One line of a sidecar with the size and weight of its first run.
struct SidecarLine {
  double x = 0, baseline = 0, size = 10;
  bool bold = false, italic = false;
  std::string text;
};

struct SidecarPage {
  double width = 0, height = 0;
  std::vector<SidecarLine> lines;
};

// The sidecar's pages and lines, read by Python's json module (tab-separated, one record a line).
bool readSidecar(const std::string &jsonPath, std::vector<SidecarPage> &pages) {
  static const char kScript[] =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
      "out=[]\n"
      "for p in d['pages']:\n"
      "  out.append('P\\t%r\\t%r'%(float(p['width']),float(p['height'])))\n"
      "  for l in p.get('line_details',[]):\n"
      "    r=(l.get('runs') or [{}])[0]\n"
      "    f=r.get('font','').lower()\n"
      "    t=' '.join(l['text'].split())\n"
      "    out.append('L\\t%r\\t%r\\t%r\\t%d\\t%d\\t%s'%(float(l['x']),float(l['baseline']),"
      "float(r.get('size',10)),'bold' in f,'oblique' in f or 'italic' in f,t))\n"
      "sys.stdout.buffer.write(('\\n'.join(out)+'\\n').encode('utf-8'))\n";
  std::string out;
  if (runProgram({"/usr/bin/python3", "-c", kScript, jsonPath}, &out, 60) != 0) {
    return false;
  }
  std::istringstream in(out);
  std::string record;
  while (std::getline(in, record)) {
    std::vector<std::string> f;
    size_t start = 0;
    for (int i = 0; i < 6; ++i) {
      size_t tab = record.find('\t', start);
      if (tab == std::string::npos) break;
      f.push_back(record.substr(start, tab - start));
      start = tab + 1;
    }
    f.push_back(record.substr(start));
    if (f[0] == "P" && f.size() == 3) {
      pages.push_back({std::stod(f[1]), std::stod(f[2]), {}});
    } else if (f[0] == "L" && f.size() == 7 && !pages.empty()) {
      SidecarLine line;
      line.x = std::stod(f[1]);
      line.baseline = std::stod(f[2]);
      line.size = std::stod(f[3]);
      line.bold = f[4] == "1";
      line.italic = f[5] == "1";
      line.text = f[6];
      pages.back().lines.push_back(line);
    }
  }
  return !pages.empty();
}

std::vector<std::string> splitWords(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    words.push_back(w);
  }
  return words;
}

std::wstring widen(const std::string &utf8) {
  std::wstring out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    wchar_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out += cp;
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// A one-page model made from a sidecar page: each line a text, each word a box whose width is
// estimated at 0.42 of the font size per character (an average Latin glyph).
void buildPageModel(const SidecarPage &sp, KvPdf &model) {
  auto *page = new KvPdfPage;
  page->owner = &model;
  page->width = sp.width;
  page->height = sp.height;
  model.pages.push_back(page);
  model.addFontName("Helvetica");
  for (const SidecarLine &l : sp.lines) {
    std::vector<std::string> words = splitWords(l.text);
    if (words.empty()) continue;
    auto *t = new KvPdfText;
    t->yMin = l.baseline - 0.8 * l.size;
    t->yMax = l.baseline + 0.2 * l.size;
    t->baseline = l.baseline;
    t->fontName = "Helvetica";
    t->fontSize = static_cast<int>(l.size);
    t->bold = l.bold;
    t->italic = l.italic;
    double x = l.x;
    for (const std::string &word : words) {
      KvPdfSubText w;
      w.wideText = widen(word);
      w.xMin = x;
      w.xMax = x + 0.42 * l.size * static_cast<double>(w.wideText.size());
      w.yMin = t->yMin;
      w.yMax = t->yMax;
      w.fontName = "Helvetica";
      w.fontSize = l.size;
      w.bold = l.bold;
      w.italic = l.italic;
      x = w.xMax + 0.25 * l.size;
      t->words.push_back(w);
    }
    t->xMin = l.x;
    t->xMax = t->words.back().xMax;
    page->texts.push_back(t);
  }
  std::stable_sort(page->texts.begin(), page->texts.end(),
                   [](const KvPdfText *a, const KvPdfText *b) { return *a < *b; });
}

struct Score {
  size_t expected = 0, found = 0, inOrder = 0;
};

// Words found (as a multiset) and the longest common subsequence of the two word lists.
Score scoreWords(const std::vector<std::string> &expected, const std::vector<std::string> &got) {
  Score s;
  s.expected = expected.size();
  std::map<std::string, int> counts;
  for (const std::string &w : got) ++counts[w];
  for (const std::string &w : expected) {
    if (counts[w]-- > 0) ++s.found;
  }
  std::vector<size_t> row(got.size() + 1, 0), prev(got.size() + 1, 0);
  for (size_t i = 1; i <= expected.size(); ++i) {
    for (size_t j = 1; j <= got.size(); ++j) {
      row[j] = expected[i - 1] == got[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
    }
    std::swap(row, prev);
  }
  s.inOrder = prev[got.size()];
  return s;
}

// Reads the documents with one AbiWord run (each becomes F.txt beside F.doc) and returns
// their texts; false with a message when AbiWord fails or leaves RTF words in a text.
bool readWithAbiWord(const std::string &abiword, const std::vector<std::string> &docs,
                     std::vector<std::string> &texts, std::string &error) {
  std::vector<std::string> argv = {abiword, "--to=txt"};
  argv.insert(argv.end(), docs.begin(), docs.end());
  int status = runProgram(argv, nullptr, 600);
  if (status != 0) {
    error = "abiword exited with " + std::to_string(status);
    return false;
  }
  for (const std::string &doc : docs) {
    std::string txt = doc.substr(0, doc.size() - 4) + ".txt";
    if (!fileExists(txt)) {
      error = "abiword wrote no text for " + doc;
      return false;
    }
    texts.push_back(readWholeFile(txt));
    std::remove(txt.c_str());
    for (const char *word : {"\\rtf", "\\par", "\\sect", "\\shp"}) {
      if (texts.back().find(word) != std::string::npos) {
        error = std::string("RTF word ") + word + " in AbiWord's text of " + doc;
        return false;
      }
    }
  }
  return true;
}

// Scores each page's AbiWord text against the sidecar's lines, prints the document's recall,
// expects at least 0.99, removes the documents and adds the counts to `total`.
void scoreDocument(const std::string &name, const std::vector<SidecarPage> &pages,
                   const std::vector<std::string> &texts, const std::vector<std::string> &docs,
                   Score &total) {
  Score doc;
  for (size_t p = 0; p < pages.size(); ++p) {
    std::vector<std::string> expected;
    for (const SidecarLine &l : pages[p].lines) {
      for (const std::string &w : splitWords(l.text)) expected.push_back(w);
    }
    Score s = scoreWords(expected, splitWords(texts[p]));
    doc.expected += s.expected, doc.found += s.found, doc.inOrder += s.inOrder;
    std::remove(docs[p].c_str());
  }
  std::printf("%s: %zu pages, recall %.4f, in order %.4f\n", name.c_str(), pages.size(),
              double(doc.found) / double(doc.expected), double(doc.inOrder) / double(doc.expected));
  EXPECT_GE(double(doc.found) / double(doc.expected), 0.99) << name;
  total.expected += doc.expected, total.found += doc.found, total.inOrder += doc.inOrder;
}

} // namespace

// The layout of the generated documents, taken from their sidecars' line positions with
// estimated word widths, goes through the composer and AbiWord without losing words.
TEST(WordReaders, SidecarLayoutsReadByAbiWord) {
  std::string abiword = findProgram("abiword");
  if (abiword.empty()) {
    GTEST_SKIP() << "abiword is not installed (tools/setup.sh installs it)";
  }
  if (!fileExists(generatedDir())) {
    GTEST_SKIP() << "no generated corpus at " << generatedDir();
  }
  ScratchDir dir;
  Score total;
  for (const char *name : kDocuments) {
    std::vector<SidecarPage> pages;
    ASSERT_TRUE(readSidecar(generatedDir() + name + ".json", pages)) << name;
    std::vector<std::string> docs;
    for (size_t p = 0; p < pages.size(); ++p) {
      KvPdf model;
      buildPageModel(pages[p], model);
      model.outputPath = dir.file(std::string(name) + "-" + std::to_string(p + 1) + ".doc");
      ASSERT_EQ(model.writeWordDocument(), 0) << model.outputPath;
      docs.push_back(model.outputPath);
    }
    std::vector<std::string> texts;
    std::string error;
    ASSERT_TRUE(readWithAbiWord(abiword, docs, texts, error)) << name << ": " << error;
    scoreDocument(name, pages, texts, docs, total);
  }
  std::printf("all: recall %.4f, in order %.4f\n", double(total.found) / double(total.expected),
              double(total.inOrder) / double(total.expected));
}

// The same check on the model the conversion's passes make from the PDFs (text pass, graphics
// pass and page analysis, as the driver runs them for the Word target). Each page is written as
// a document of its own.
TEST(WordReaders, TextPassReadByAbiWord) {
  std::string abiword = findProgram("abiword");
  if (abiword.empty()) {
    GTEST_SKIP() << "abiword is not installed (tools/setup.sh installs it)";
  }
  if (!fileExists(generatedDir())) {
    GTEST_SKIP() << "no generated corpus at " << generatedDir();
  }
  GlobalConfig config(
      (std::string(QUENDRA_SOURCE_DIR) + "/resources/textencode.bundle/charset.config").c_str());
  config.assignTextEncoding("UTF-8");
  config.assignErrQuiet(true);
  globalConfig = &config;
  ScratchDir dir;
  Score total;
  for (const char *name : kDocuments) {
    std::vector<SidecarPage> pages;
    ASSERT_TRUE(readSidecar(generatedDir() + name + ".json", pages)) << name;
    KvPdf model;
    std::string message;
    ASSERT_EQ(analyseDocument(generatedDir() + name + ".pdf", "", "", &model, &message),
              DocumentAnalysis::kDone)
        << name << ": " << message;
    ASSERT_EQ(model.pages.size(), pages.size()) << name;
    // One page at a time: the model keeps its fonts and colours, its page list holds one page.
    std::vector<KvPdfPage *> all;
    all.swap(model.pages);
    std::vector<std::string> docs;
    for (size_t p = 0; p < all.size(); ++p) {
      model.pages.assign(1, all[p]);
      model.outputPath = dir.file(std::string(name) + "-" + std::to_string(p + 1) + ".doc");
      EXPECT_EQ(model.writeWordDocument(), 0) << model.outputPath;
      docs.push_back(model.outputPath);
    }
    model.pages.swap(all);
    std::vector<std::string> texts;
    std::string error;
    ASSERT_TRUE(readWithAbiWord(abiword, docs, texts, error)) << name << ": " << error;
    scoreDocument(std::string(name) + " (text pass)", pages, texts, docs, total);
  }
  globalConfig = nullptr;
  std::printf("all (text pass): recall %.4f, in order %.4f\n",
              double(total.found) / double(total.expected),
              double(total.inOrder) / double(total.expected));
}
