#include "CorpusCases.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "pdf/PdfDocument.h"

const char *const kNoPassword = "\x01";

namespace {

const std::string kCorpus = QUENDRA_SHARED_DIR "/corpus/";

// Files other readers open by going further than this reader does.
struct KnownOutcome {
  const char *file;
  int error;
};
const KnownOutcome kKnownOutcomes[] = {
    // Encrypted with a user password the manifest does not give (checked with an
    // independent computation of the revision 3 key).
    {"issue15893_reduced.pdf", kDocEncrypted},
    // The catalog's "Pages" is a page without "Count".
    {"issue21436.pdf", kDocBadCatalog},
    // The table reads without error but its catalog offset is wrong; only an
    // unreadable table is rebuilt.
    {"issue9418.pdf", kDocBadCatalog},
};

std::vector<std::string> splitTabs(const std::string &line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream s(line);
  while (std::getline(s, field, '\t'))
    out.push_back(field);
  if (!line.empty() && line.back() == '\t') out.push_back("");
  return out;
}

int toInt(const std::string &s) {
  return s.empty() ? -1 : atoi(s.c_str());
}

} // namespace

std::string corpusDir() {
  return kCorpus;
}

std::vector<CorpusCase> corpusCases() {
  std::vector<CorpusCase> cases;
  // pdfjs: file size pages kind features version qpdf_rc password
  std::ifstream manifest(kCorpus + "pdfjs/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);
  while (std::getline(manifest, line)) {
    std::vector<std::string> f = splitTabs(line);
    if (f.size() < 8) continue;
    CorpusCase c;
    c.path = kCorpus + "pdfjs/" + f[0];
    c.name = "pdfjs_" + f[0];
    c.owner = c.user = f[7].empty() ? kNoPassword : f[7];
    if (f[5] != "" && f[4].find("enc-aes") != std::string::npos) {
      c.expectedError = kDocEncrypted;
    } else if (f[3] == "valid") {
      c.pages = toInt(f[2]);
      c.expectedError = kDocOk;
    }
    for (const KnownOutcome &k : kKnownOutcomes) {
      if (f[0] == k.file) {
        c.pages = -1;
        c.expectedError = k.error;
      }
    }
    cases.push_back(c);
  }
  // generated: file kind pages bytes passwords expected_error description
  std::ifstream index(kCorpus + "generated/INDEX.tsv");
  std::getline(index, line);
  while (std::getline(index, line)) {
    std::vector<std::string> f = splitTabs(line);
    if (f.size() < 6) continue;
    CorpusCase c;
    c.path = kCorpus + "generated/" + f[0];
    c.name = "generated_" + f[0];
    c.owner = c.user = kNoPassword;
    std::istringstream pw(f[4]);
    std::string item;
    while (pw >> item) {
      if (item.rfind("user=", 0) == 0) c.user = item.substr(5);
      if (item.rfind("owner=", 0) == 0) c.owner = item.substr(6);
    }
    if (f[5] == "unsupported-encryption") {
      c.expectedError = kDocEncrypted;
    } else if (f[5].empty()) {
      c.pages = toInt(f[2]);
      c.expectedError = kDocOk;
    }
    cases.push_back(c);
  }
  return cases;
}

void PrintTo(const CorpusCase &c, std::ostream *os) {
  *os << c.name;
}

std::string corpusCaseName(const testing::TestParamInfo<CorpusCase> &info) {
  std::string s;
  for (char ch : info.param.name)
    s += isalnum((unsigned char)ch) ? ch : '_';
  return s + "_" + std::to_string(info.index);
}

ChildResult corpusCaseInChild(const CorpusCase &c, int seconds,
                              const std::function<std::string(const CorpusCase &)> &work) {
  static std::map<std::string, ChildResult> kept; // by case name
  const auto found = kept.find(c.name);
  if (found != kept.end()) {
    ChildResult result = std::move(found->second);
    kept.erase(found);
    return result;
  }
  // This case, then those of the tests after this one (in the order they run) whose names
  // end in a case's index.
  std::vector<CorpusCase> batch{c};
  const testing::UnitTest *unit = testing::UnitTest::GetInstance();
  const testing::TestInfo *current = unit->current_test_info();
  const testing::TestSuite *suite = unit->current_test_suite();
  if (current && suite) {
    const std::string name = current->name();
    const std::string test = name.substr(0, name.find('/') + 1);
    static const std::vector<CorpusCase> cases = corpusCases(); // read once, not per batch
    bool after = false;
    for (int j = 0; j < suite->total_test_count() && batch.size() < crawlBatch(); ++j) {
      const testing::TestInfo *info = suite->GetTestInfo(j);
      const std::string other = info->name();
      if (other == name) {
        after = true;
        continue;
      }
      const size_t digits = other.find_last_not_of("0123456789");
      if (!after || !info->should_run() || other.rfind(test, 0) != 0 ||
          digits == std::string::npos || digits + 1 == other.size()) {
        continue;
      }
      const size_t index = std::stoul(other.substr(digits + 1));
      if (index < cases.size() &&
          other == test + corpusCaseName(testing::TestParamInfo<CorpusCase>(cases[index], index))) {
        batch.push_back(cases[index]);
      }
    }
  }
  std::vector<ChildResult> results = runEachInChild(
      batch.size(), batch.size(), seconds, [&](size_t i) { return work(batch[i]); },
      [](size_t) { return std::string("/dev/null"); });
  for (size_t i = 1; i < batch.size(); ++i) {
    kept[batch[i].name] = std::move(results[i]);
  }
  return results[0];
}
