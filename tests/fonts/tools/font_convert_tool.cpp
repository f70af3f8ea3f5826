// Writes the PostScript conversions of font programs for check_font_conversions.py:
//
//   font_convert_tool font truetype|cff FONT PREFIX
//       converts one font file; the outputs are PREFIX.<kind>
//   font_convert_tool pdf DIR FILE...
//       converts every TrueType and compact font program embedded in each PDF file, a few
//       files to a child process with a time limit per file (see runEachInChild): DIR/I/fN.ttf
//       or DIR/I/fN.cff holds program N of file I and DIR/I/fN.<kind> its outputs
//
// One line per program goes to standard output: "PREFIX truetype GLYPHS CMAPS" or
// "PREFIX cff GLYPHS CIDKEYED" for a program our reader reads, "PREFIX refused" otherwise;
// "DIR/I timeout" or "DIR/I crash" when file I did not finish (its messages are in
// DIR/I/stderr.txt). The tables handed to the converters follow formulas the checker knows
// (see below).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fonts/FoFiTrueType.h"
#include "fonts/FoFiType1C.h"
#include "fonts/support/FontTestUtil.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/ChildProcess.h"

namespace {

// Font programs larger than this are not converted.
const size_t kMaxFontBytes = 16u << 20;
// Seconds the conversions of one PDF file may take under the sanitizers.
const int kTimeLimit = 120;
// Extra CIDs past the glyph count in the CID-to-glyph tables.
const int kExtraCids = 5;

void writeToFile(void *stream, const char *data, int len) {
  std::fwrite(data, 1, static_cast<size_t>(len), static_cast<FILE *>(stream));
}

class Output {
public:
  Output(const std::string &prefix, const char *kind) {
    f = std::fopen((prefix + "." + kind).c_str(), "wb");
  }
  ~Output() {
    if (f) {
      std::fclose(f);
    }
  }
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;
  FILE *file() const { return f; }

private:
  FILE *f;
};

// Code c maps to glyph c mod n; CID c to glyph (7 c + 3) mod n.
std::vector<uint16_t> codeTable(int glyphs) {
  std::vector<uint16_t> t(256, 0);
  for (int c = 0; c < 256 && glyphs > 0; ++c) {
    t[c] = static_cast<uint16_t>(c % glyphs);
  }
  return t;
}

std::vector<uint16_t> cidTable(int glyphs) {
  std::vector<uint16_t> t(static_cast<size_t>(glyphs) + kExtraCids, 0);
  for (size_t c = 0; c < t.size() && glyphs > 0; ++c) {
    t[c] = static_cast<uint16_t>((7 * c + 3) % static_cast<size_t>(glyphs));
  }
  return t;
}

// Code c is named "g" and c mod 100, except multiples of 5 (none), 65 (".notdef") and 66 (a
// name of delimiters and blanks).
std::vector<std::string> encodingNames() {
  std::vector<std::string> names(256);
  for (int c = 0; c < 256; ++c) {
    if (c % 5 != 0) {
      names[c] = "g" + std::to_string(c % 100);
    }
  }
  names[65] = ".notdef";
  names[66] = "x y(z)/%";
  return names;
}

std::string convertTrueType(const FoFiTrueType &tt, const std::string &prefix) {
  const int n = tt.glyphCount();
  const std::vector<uint16_t> codes = codeTable(n);
  const std::vector<uint16_t> cids = cidTable(n);
  const std::vector<std::string> names = encodingNames();
  std::vector<const char *> encoding(256, nullptr);
  for (int c = 0; c < 256; ++c) {
    encoding[c] = names[c].empty() ? nullptr : names[c].c_str();
  }
  const int cidCount = static_cast<int>(cids.size());
  {
    Output o(prefix, "t42");
    tt.writeType42Font("QTest", nullptr, codes.data(), writeToFile, o.file());
  }
  {
    Output o(prefix, "t42enc");
    tt.writeType42Font("QTest", encoding.data(), codes.data(), writeToFile, o.file());
  }
  {
    Output o(prefix, "cid2");
    tt.writeCidType2Font("QTestCID", cids.data(), cidCount, true, writeToFile, o.file());
  }
  {
    Output o(prefix, "cid2id");
    tt.writeCidType2Font("QTestCID", nullptr, 0, false, writeToFile, o.file());
  }
  {
    Output o(prefix, "t0");
    tt.writeType0Font("QTestT0", cids.data(), cidCount, true, writeToFile, o.file());
  }
  {
    Output o(prefix, "rewritten");
    tt.writeTrueTypeFile(writeToFile, o.file(), "Quendra Test", codes.data());
  }
  {
    Output o(prefix, "same");
    tt.writeTrueTypeFile(writeToFile, o.file(), nullptr, nullptr);
  }
  return prefix + " truetype " + std::to_string(n) + " " + std::to_string(tt.cmapCount()) + "\n";
}

std::string convertCff(const FoFiType1C &cff, const std::string &prefix) {
  if (cff.isCidKeyed()) {
    {
      Output o(prefix, "cid0");
      cff.writeCidType0Font("QTestCID0", writeToFile, o.file());
    }
    {
      Output o(prefix, "t0");
      cff.writeType0Font("QTestT0", writeToFile, o.file());
    }
  } else {
    {
      Output o(prefix, "t1");
      cff.writeType1Font(nullptr, true, writeToFile, o.file());
    }
    // Code c names the glyph of the charset at c mod the glyph count, from 32 to 126.
    std::vector<std::string> names(256);
    std::vector<const char *> encoding(256, nullptr);
    char buf[256];
    for (int c = 32; c < 127 && cff.glyphCount() > 0; ++c) {
      int sid;
      bool ok = true;
      if (cff.charsetEntry(c % cff.glyphCount(), &sid)) {
        names[c] = cff.stringForSid(sid, buf, &ok);
        encoding[c] = ok ? names[c].c_str() : nullptr;
      }
    }
    Output o(prefix, "t1enc");
    cff.writeType1Font(encoding.data(), false, writeToFile, o.file());
  }
  return prefix + " cff " + std::to_string(cff.glyphCount()) + (cff.isCidKeyed() ? " 1\n" : " 0\n");
}

// The tool's line for the program.
std::string convertFont(const std::string &kind, const std::vector<unsigned char> &data,
                        const std::string &prefix) {
  const int len = static_cast<int>(data.size());
  if (kind == "truetype") {
    std::unique_ptr<FoFiTrueType> tt(FoFiTrueType::fromBuffer(data.data(), len));
    if (tt) {
      return convertTrueType(*tt, prefix);
    }
  } else {
    std::unique_ptr<FoFiType1C> cff(FoFiType1C::fromBuffer(data.data(), len));
    if (cff) {
      return convertCff(*cff, prefix);
    }
  }
  return prefix + " refused\n";
}

bool readFile(const char *path, std::vector<unsigned char> *data) {
  FILE *f = std::fopen(path, "rb");
  if (!f) {
    return false;
  }
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && data->size() < kMaxFontBytes) {
    data->insert(data->end(), buf, buf + n);
  }
  std::fclose(f);
  return true;
}

// The kind of an embedded font program, or null when it is neither TrueType nor CFF.
const char *programKind(const std::string &key, const std::string &subtype) {
  if (key == "FontFile2") {
    return "truetype";
  }
  if (key == "FontFile3" && (subtype == "Type1C" || subtype == "CIDFontType0C")) {
    return "cff";
  }
  return nullptr;
}

std::string convertPdf(const char *path, const std::string &dir) {
  PdfDocument doc(new ByteString(path), nullptr, nullptr);
  std::string lines;
  int count = 0;
  fonttest::forEachEmbeddedFont(
      doc, kMaxFontBytes,
      [&](const char *key, const std::string &subtype, const std::vector<unsigned char> &data) {
        const char *kind = programKind(key, subtype);
        if (!kind) {
          return;
        }
        const std::string prefix = dir + "/f" + std::to_string(count++);
        const std::string source = prefix + (std::strcmp(kind, "cff") == 0 ? ".cff" : ".ttf");
        if (FILE *f = std::fopen(source.c_str(), "wb")) {
          if (!data.empty()) {
            std::fwrite(data.data(), 1, data.size(), f);
          }
          std::fclose(f);
        }
        lines += convertFont(kind, data, prefix);
      });
  return lines;
}

int convertPdfs(const std::string &dir, int count, char **files) {
  const auto subOf = [&dir](size_t i) { return dir + "/" + std::to_string(i); };
  for (int i = 0; i < count; ++i) {
    mkdir(subOf(static_cast<size_t>(i)).c_str(), 0755);
  }
  const std::vector<ChildResult> results = runEachInChild(
      static_cast<size_t>(count), crawlBatch(), kTimeLimit,
      [&](size_t i) { return convertPdf(files[i], subOf(i)); },
      [&](size_t i) { return subOf(i) + "/stderr.txt"; });
  for (size_t i = 0; i < results.size(); ++i) {
    const ChildResult &r = results[i];
    std::fputs(r.output.c_str(), stdout);
    if (r.timedOut || !r.succeeded) {
      std::printf("%s %s\n", subOf(i).c_str(), r.timedOut ? "timeout" : "crash");
    }
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "font" && argc == 5) {
    std::vector<unsigned char> data;
    if (!readFile(argv[3], &data)) {
      std::fprintf(stderr, "cannot read %s\n", argv[3]);
      return 2;
    }
    std::fputs(convertFont(argv[2], data, argv[4]).c_str(), stdout);
    return 0;
  }
  if (mode == "pdf" && argc >= 4) {
    return convertPdfs(argv[2], argc - 3, argv + 3);
  }
  std::fprintf(stderr, "usage: font_convert_tool font truetype|cff FONT PREFIX\n"
                       "       font_convert_tool pdf DIR FILE...\n");
  return 2;
}
