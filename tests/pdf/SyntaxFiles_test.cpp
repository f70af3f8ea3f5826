// The syntax layer over whole files: the hand-written sample and, when present, the shared
// corpus (every object found at a line "N G obj" is parsed and its stream read).
#include "fonts/GlobalConfig.h"
#include "pdf/PdfLexer.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfParser.h"
#include "pdf/Stream.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct OpenFile {
  explicit OpenFile(const std::string &path) : f(std::fopen(path.c_str(), "rb")) {
    if (f) {
      PdfObject d;
      d.initNull();
      stream = std::make_unique<FileStream>(f, 0, false, 0, &d);
    }
  }
  ~OpenFile() {
    stream.reset();
    if (f) {
      std::fclose(f);
    }
  }
  FILE *f;
  std::unique_ptr<FileStream> stream;
};

// Offsets of lines that start with "N G obj".
std::vector<unsigned> objectHeaders(BaseStream *file) {
  std::vector<unsigned> offsets;
  char line[256];
  file->rewind();
  for (;;) {
    int start = file->position();
    if (!file->readLine(line, sizeof line)) {
      break;
    }
    unsigned num, gen;
    char keyword[4] = {0};
    if (line[0] >= '0' && line[0] <= '9' &&
        std::sscanf(line, "%u %u %3s", &num, &gen, keyword) == 3 &&
        std::strcmp(keyword, "obj") == 0) {
      offsets.push_back(static_cast<unsigned>(start));
    }
  }
  file->finish();
  return offsets;
}

// Parses "N G obj <object>" at an offset; returns the object number or -1.
int parseAt(BaseStream *file, unsigned offset, PdfObject *obj) {
  PdfObject d;
  d.initNull();
  PdfParser parser(
      nullptr, std::make_unique<PdfLexer>(
                   nullptr, std::unique_ptr<Stream>(file->makeSubStream(offset, false, 0, &d))));
  PdfObject num, gen, keyword;
  parser.readObject(&num);
  parser.readObject(&gen);
  parser.readObject(&keyword);
  if (!num.isInt() || !gen.isInt() || !keyword.isCmdEqual("obj")) {
    return -1;
  }
  parser.readObject(obj);
  return num.intValue();
}

std::string decoded(Stream *s, size_t limit) {
  std::string out;
  s->rewind();
  for (int c; out.size() < limit && (c = s->readByte()) != -1;) {
    out.push_back(static_cast<char>(c));
  }
  s->finish();
  return out;
}

} // namespace

TEST(SyntaxFiles, SampleObjects) {
  OpenFile file(QUENDRA_TEST_DATA "/sample.pdf");
  ASSERT_NE(file.f, nullptr);
  std::vector<unsigned> offsets = objectHeaders(file.stream.get());
  ASSERT_EQ(offsets.size(), 9u);
  PdfObject obj;
  ASSERT_EQ(parseAt(file.stream.get(), offsets[0], &obj), 1);
  EXPECT_TRUE(obj.isDictOfType("Catalog"));
  // The first page's content: Flate data read from the file through a sub-stream.
  ASSERT_EQ(parseAt(file.stream.get(), offsets[3], &obj), 4);
  ASSERT_TRUE(obj.isStream());
  EXPECT_EQ(decoded(obj.streamValue(), 1 << 20),
            "BT\n/F1 14 Tf\n72 720 Td\n18 TL\n(Quendra sample document) Tj T*\n"
            "(A text PDF written by hand for the converter.) Tj T*\n"
            "(Second line \\(with parentheses\\) and a backslash \\\\.) Tj T*\nET\n"
            "0.5 w 72 700 m 300 700 l S\n");
  // The second page's content gives its length by reference, which needs a table.
  testing::internal::CaptureStderr();
  ASSERT_EQ(parseAt(file.stream.get(), offsets[6], &obj), 7);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Bad 'Length' attribute in stream"),
            std::string::npos);
  EXPECT_TRUE(obj.isError());
  // The file position survives every reading pass in between.
  EXPECT_EQ(std::ftell(file.f), 0);
}

TEST(SyntaxFiles, SharedCorpusParsesWithoutFaults) {
  std::string dir = QUENDRA_SHARED_DIR "/corpus/pdfjs";
  DIR *d = opendir(dir.c_str());
  if (!d) {
    GTEST_SKIP() << "no shared corpus at " << dir;
  }
  std::vector<std::string> files;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0) {
      files.push_back(dir + "/" + name);
    }
  }
  closedir(d);
  GlobalConfig quiet(nullptr);
  quiet.assignErrQuiet(true);
  globalConfig = &quiet;
  long objects = 0, streams = 0;
  for (const std::string &path : files) {
    OpenFile file(path);
    if (!file.f) {
      continue;
    }
    for (unsigned offset : objectHeaders(file.stream.get())) {
      PdfObject obj;
      if (parseAt(file.stream.get(), offset, &obj) >= 0) {
        ++objects;
        if (obj.isStream()) {
          ++streams;
          decoded(obj.streamValue(), 1 << 18);
        }
      }
    }
  }
  globalConfig = nullptr;
  EXPECT_GT(objects, 0);
  EXPECT_GT(streams, 0);
  std::printf("%zu files, %ld objects, %ld streams\n", files.size(), objects, streams);
}
