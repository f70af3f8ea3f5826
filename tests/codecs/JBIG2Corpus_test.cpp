// The JBIG2 streams of the shared corpus (object 5 of each file) against jbig2dec. All of
// them code the same 399 x 400 picture; jbig2dec decodes 19 of them to it, and our decoder,
// reading each stream through the document and Stream::applyFilters, must give that picture
// for every one. Then cuts and seeded corruptions of every stream run under the sanitizers.
// Skipped when the corpus, qpdf or jbig2dec is missing.
#include "codecs/DecoderLimits.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"
#include "support/Jbig2TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

const std::string kCorpus = QUENDRA_SHARED_DIR "/corpus/pdfjs/";

// Files that jbig2dec 0.19 decodes without complaint; the others use intermediate regions,
// Huffman refinement or aggregates, a text region longer than its data, or a halftone or
// refinement that jbig2dec gets wrong.
const char *const kJbig2decClean[] = {
    "bitmap-halftone-skip-dummy.pdf",
    "bitmap-halftone-skip-grid-template1.pdf",
    "bitmap-halftone-skip-grid-template3.pdf",
    "bitmap-halftone-template1.pdf",
    "bitmap-halftone-template3.pdf",
    "bitmap-randomaccess.pdf",
    "bitmap-refine-page.pdf",
    "bitmap-stripe-single-no-end-of-stripe.pdf",
    "bitmap-symbol-big-segmentid.pdf",
    "bitmap-symbol-symhuff-texthuff.pdf",
    "bitmap-symbol-symhuff-texthuffB10B13.pdf",
    "bitmap-symbol-textbottomlefttranspose.pdf",
    "bitmap-template1-customat.pdf",
    "bitmap-template2-customat-tpgdon.pdf",
    "bitmap-template3-customat.pdf",
    "bitmap-template3-tpgdon.pdf",
    "bitmap-template3.pdf",
    "issue17871_bottom_right.pdf",
    "issue17871_top_right.pdf",
};

std::vector<std::string> corpusFiles() {
  std::vector<std::string> files;
  DIR *dir = opendir(kCorpus.c_str());
  if (!dir) return files;
  while (dirent *e = readdir(dir)) {
    std::string name = e->d_name;
    if ((name.rfind("bitmap-", 0) == 0 || name.rfind("issue17871_", 0) == 0 ||
         name == "issue20439.pdf") &&
        name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0)
      files.push_back(name);
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

bool toolsPresent() {
  return !findProgram("qpdf").empty() && !findProgram("jbig2dec").empty();
}

// The undecoded bytes of an object's stream, from qpdf.
std::string rawStream(const std::string &file, int object) {
  std::string out;
  if (!runProgram({findProgram("qpdf"), "--show-object=" + std::to_string(object),
                   "--raw-stream-data", kCorpus + file},
                  &out))
    return std::string();
  return out;
}

// jbig2dec's page of embedded data, as the stream delivers it (1 white).
bool jbig2decPicture(const std::string &data, Picture *picture) {
  std::string in = jbig2ScratchDir() + "/oracle.jb2", out = jbig2ScratchDir() + "/oracle.pbm";
  if (!writeFileBytes(in, data)) return false;
  if (!runQuietly({findProgram("jbig2dec"), "-e", "-t", "pbm", "-o", out, in})) return false;
  std::string pbm;
  return readFileBytes(out, &pbm) && readPbmInverted(pbm, picture);
}

// What our decoder delivers for object `object` of a corpus file.
std::string decodeObject(const std::string &file, int object, std::vector<std::string> *msgs) {
  std::string data;
  std::vector<std::string> m = capturedMessages([&] {
    PdfDocument doc(new ByteString((kCorpus + file).c_str()), nullptr, nullptr);
    if (!doc.ok()) return;
    PdfObject obj;
    doc.xref()->loadObject(object, 0, &obj);
    if (obj.isStream()) {
      Stream *s = obj.streamValue();
      s->rewind();
      for (int c; (c = s->readByte()) >= 0;)
        data.push_back(static_cast<char>(c));
      s->finish();
    }
    obj.release();
  });
  if (msgs) *msgs = m;
  return data;
}

TEST(JBIG2Corpus, EveryStreamGivesJbig2decsPicture) {
  std::vector<std::string> files = corpusFiles();
  if (files.empty() || !toolsPresent()) GTEST_SKIP() << "corpus, qpdf or jbig2dec missing";
  ASSERT_EQ(files.size(), 30u);

  Picture reference;
  for (const char *clean : kJbig2decClean) {
    SCOPED_TRACE(clean);
    Picture p;
    ASSERT_TRUE(jbig2decPicture(rawStream(clean, 5), &p));
    ASSERT_EQ(p.width, 399);
    ASSERT_EQ(p.height, 400);
    if (reference.rows.empty())
      reference = p;
    else
      ASSERT_EQ(maskPadding(p.rows, 399, 400), maskPadding(reference.rows, 399, 400));
  }
  std::string expected = maskPadding(reference.rows, 399, 400);
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    std::string ours = decodeObject(file, 5, nullptr);
    ASSERT_EQ(ours.size(), expected.size());
    EXPECT_TRUE(maskPadding(ours, 399, 400) == expected);
  }
}

TEST(JBIG2Corpus, GiantPagesGiveNoData) {
  // bomb_giant.pdf: three content streams, each announcing a 100000 x 100000 page.
  if (corpusFiles().empty()) GTEST_SKIP() << "corpus missing";
  for (int object : {6, 7, 8}) {
    SCOPED_TRACE(object);
    EXPECT_TRUE(decodeObject("bomb_giant.pdf", object, nullptr).empty());
  }
}

TEST(JBIG2Corpus, CutsAndCorruptionsRunClean) {
  std::vector<std::string> files = corpusFiles();
  if (files.empty() || findProgram("qpdf").empty()) GTEST_SKIP() << "corpus or qpdf missing";
  // Small limits keep damaged sizes quick; nothing here needs large bitmaps.
  DecoderLimits::setMaxBitmapPixels(int64_t(1) << 20);
  uint32_t seed = 0x2545F491;
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    std::string data = rawStream(file, 5);
    ASSERT_FALSE(data.empty());
    decodeCutsAndCorruptions(data, std::string(), &seed);
  }
  DecoderLimits::setMaxBitmapPixels(DecoderLimits::kDefaultMaxBitmapPixels);
}

} // namespace
