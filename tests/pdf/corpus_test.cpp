// Opens every PDF of the shared corpus in a child process with a time limit,
// fetches every object (and the first bytes of every stream), and checks the
// page count against the corpus manifests. Skipped when the corpus is absent.
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kCorpus = QUENDRA_SHARED_DIR "/corpus/";

// Seconds one file may take under the sanitizers.
const int kTimeLimit = 120;

// Decoded bytes read from each stream: enough to run its decryption and
// filters, without decoding every image of the corpus in full.
const int kStreamBytes = 65536;

struct CorpusCase {
  std::string path;
  std::string name;
  int pages = -1;          // -1: no page count listed
  std::string owner, user; // passwords; "\x01" for none
  int expectedError = -1;  // -1: any outcome as long as it ends
};

const char *const kNone = "\x01";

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
    c.owner = c.user = f[7].empty() ? kNone : f[7];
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
    c.owner = c.user = kNone;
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
    // A file without any trailer cannot be rebuilt: the rebuild needs the
    // trailer's "Root" to find the catalog.
    if (f[0] == "h14_no_xref_no_trailer.pdf") {
      c.pages = -1;
      c.expectedError = kDocDamaged;
    }
    cases.push_back(c);
  }
  return cases;
}

struct Result {
  int ok = 0;
  int error = -1;
  int pages = -1;
  int objects = 0;
};

Result openAndFetch(const CorpusCase &c) {
  ByteString *owner = c.owner == kNone ? nullptr : new ByteString(c.owner.c_str());
  ByteString *user = c.user == kNone ? nullptr : new ByteString(c.user.c_str());
  Result r;
  {
    PdfDocument doc(new ByteString(c.path.c_str()), owner, user);
    r.ok = doc.ok();
    r.error = doc.errorCode();
    r.pages = doc.pageCount();
    XrefTable *xref = doc.xref();
    for (int i = 0; xref && i < xref->size(); ++i) {
      const XrefEntry *e = xref->entry(i);
      if (e->offset == 0xffffffffu) continue;
      PdfObject obj;
      xref->loadObject(i, e->kind == kXrefInObjectStream ? 0 : e->generation, &obj);
      if (!obj.isNull()) ++r.objects;
      if (obj.isStream()) {
        Stream *str = obj.streamValue();
        str->rewind();
        for (int k = 0; k < kStreamBytes && str->readByte() >= 0; ++k) {
        }
        str->finish();
      }
    }
  }
  delete owner;
  delete user;
  return r;
}

void PrintTo(const CorpusCase &c, std::ostream *os) {
  *os << c.name;
}

class CorpusTest : public testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusTest, OpensAndFetchesEveryObject) {
  const CorpusCase &c = GetParam();
  // The core's messages about damaged files are expected here.
  ChildResult child = runInChild(kTimeLimit, [&c] { return recordBytes(openAndFetch(c)); });
  ASSERT_FALSE(child.timedOut) << c.path << " took more than " << kTimeLimit << " s";
  ASSERT_TRUE(child.succeeded)
      << c.path << " crashed or a sanitizer reported an error (status " << child.status << ")";
  Result r;
  ASSERT_TRUE(recordFromBytes(child.output, &r));
  if (c.expectedError >= 0) {
    EXPECT_EQ(r.error, c.expectedError) << c.path;
  }
  if (c.pages >= 0 && r.ok) {
    EXPECT_EQ(r.pages, c.pages) << c.path;
  }
}

std::string caseName(const testing::TestParamInfo<CorpusCase> &info) {
  std::string s;
  for (char ch : info.param.name)
    s += isalnum((unsigned char)ch) ? ch : '_';
  return s + "_" + std::to_string(info.index);
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusTest);
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, testing::ValuesIn(corpusCases()), caseName);

TEST(Corpus, Present) {
  if (corpusCases().empty()) GTEST_SKIP() << "no corpus under " << kCorpus;
}

} // namespace
