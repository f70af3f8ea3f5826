// Opens every PDF of the shared corpus in child processes (a few files to one, see
// corpusCaseInChild) with a time limit per file, fetches every object (and the first bytes of every
// stream), and checks the page count against the corpus manifests. Skipped when the corpus is
// absent.
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"
#include "support/ChildProcess.h"
#include "support/CorpusCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Seconds one file may take under the sanitizers.
const int kTimeLimit = 120;

// Decoded bytes read from each stream: enough to run its decryption and
// filters, without decoding every image of the corpus in full.
const int kStreamBytes = 65536;

struct Result {
  int ok = 0;
  int error = -1;
  int pages = -1;
  int objects = 0;
};

Result openAndFetch(const CorpusCase &c) {
  ByteString *owner = c.owner == kNoPassword ? nullptr : new ByteString(c.owner.c_str());
  ByteString *user = c.user == kNoPassword ? nullptr : new ByteString(c.user.c_str());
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


class CorpusTest : public testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusTest, OpensAndFetchesEveryObject) {
  const CorpusCase &c = GetParam();
  // The core's messages about damaged files are expected here.
  ChildResult child = corpusCaseInChild(
      c, kTimeLimit, [](const CorpusCase &k) { return recordBytes(openAndFetch(k)); });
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


GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusTest);
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, testing::ValuesIn(corpusCases()), corpusCaseName);

TEST(Corpus, Present) {
  if (corpusCases().empty()) GTEST_SKIP() << "no corpus under " << corpusDir();
}

} // namespace
