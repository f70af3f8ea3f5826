/*
 * Turns short text descriptions into filter dictionaries, runs encoded bytes through the resulting
 * stream chain and collects both the decoded data and the error messages. decodeWithFilters ties
 * the helpers together: parseObjectText builds the entries, readToEnd drains the chain, and
 * splitMessages cleans what was captured from standard error. decoderFixtureDir stands apart and
 * runs a Python script on first use, keeping its folder for the life of the process.
 */
#include "DecoderTestSupport.h"

#include "pdf/Memory.h"
#include "pdf/Stream.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// Recursive descent over s with one shared position, which moves only forward. The text is held by
// reference and must outlive the parser.
struct TextParser {
  const std::string &s;
  size_t pos = 0;

  void skipSpace() {
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos])))
      ++pos;
  }
  // Brackets and braces end a token without being consumed, so "3]" gives "3" and leaves "]" for
  // object() to close its array. At a bracket or at the end of the text the token is empty, which
  // callers treat as a syntax error.
  std::string token() {
    skipSpace();
    size_t start = pos;
    while (pos < s.size() && !std::isspace(static_cast<unsigned char>(s[pos])) && s[pos] != '[' &&
           s[pos] != ']' && s[pos] != '{' && s[pos] != '}')
      ++pos;
    return s.substr(start, pos - start);
  }
  // On failure dst may already hold part of an array or dictionary, so callers must go by the
  // result.
  bool object(PdfObject *dst) {
    skipSpace();
    if (pos >= s.size()) return false;
    if (s[pos] == '[') {
      ++pos;
      dst->becomeArray(nullptr);
      for (;;) {
        skipSpace();
        if (pos >= s.size()) return false;
        if (s[pos] == ']') {
          ++pos;
          return true;
        }
        PdfObject item;
        if (!object(&item)) return false;
        dst->arrayAdd(&item);
      }
    }
    if (s[pos] == '{') {
      ++pos;
      dst->becomeDict(nullptr);
      for (;;) {
        skipSpace();
        if (pos >= s.size()) return false;
        if (s[pos] == '}') {
          ++pos;
          return true;
        }
        std::string key = token();
        PdfObject value;
        if (key.empty() || !object(&value)) return false;
        dst->dictAdd(memDupString(key.c_str()), &value);
      }
    }
    std::string t = token();
    if (t.empty()) return false;
    if (t == "null") {
      dst->initNull();
    } else if (t == "true" || t == "false") {
      dst->initBool(t == "true");
    } else if (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-') {
      dst->initInt(std::atoi(t.c_str()));
    } else {
      dst->initName(memDupString(t.c_str()));
    }
    return true;
  }
};

} // namespace

bool parseObjectText(const std::string &text, PdfObject *dst) {
  TextParser p{text};
  if (!p.object(dst)) return false;
  // Trailing white space is allowed but a second value is not: "1 2" stops at position 2 of 3 and
  // fails.
  p.skipSpace();
  return p.pos == text.size();
}

std::string readToEnd(Stream *s) {
  std::string out;
  // Kept as int so that the negative end mark is tested before the cast to char, which may turn
  // bytes from 0x80 up negative.
  int c;
  while ((c = s->readByte()) >= 0)
    out.push_back(static_cast<char>(c));
  return out;
}

std::vector<std::string> splitMessages(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.compare(0, 7, "Error: ") == 0) {
      line = line.substr(7);
    } else if (line.compare(0, 6, "Error ") == 0) {
      // For "Error (12): bad" the colon is at 10, so the text from 12 on, "bad", remains. Lines
      // without a known prefix stay whole.
      size_t colon = line.find(": ");
      if (colon != std::string::npos) line = line.substr(colon + 2);
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

DecodeResult decodeWithFilters(const std::string &encoded, const std::string &filter,
                               const std::string &params) {
  DecodeResult result;
  PdfObject dict;
  dict.becomeDict(nullptr);
  if (filter != "-") {
    PdfObject f;
    // A failed expectation marks the test but does not stop it; decoding goes on with whatever was
    // parsed.
    EXPECT_TRUE(parseObjectText(filter, &f)) << filter;
    dict.dictAdd(memDupString("Filter"), &f);
  }
  if (params != "-") {
    PdfObject p;
    EXPECT_TRUE(parseObjectText(params, &p)) << params;
    dict.dictAdd(memDupString("DecodeParms"), &p);
  }
  // Declared outside the lambda so that the bytes outlast the stream built on them.
  std::string buffer = encoded;
  PdfObject streamDict;
  dict.copyTo(&streamDict);
  result.messages = capturedMessages([&] {
    Stream *base =
        new MemStream(buffer.data(), 0, static_cast<unsigned>(buffer.size()), &streamDict);
    Stream *top = base->applyFilters(&dict);
    top->rewind();
    result.data = readToEnd(top);
    // Deleting inside the capture also collects messages printed during teardown.
    delete top;
  });
  return result;
}

bool readFileBytes(const std::string &path, std::string *out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

const std::string &decoderFixtureDir() {
  // The lambda runs on the first call only. A failure is kept as well, so later calls return the
  // empty string without starting the script again.
  static const std::string dir = [] {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder =
        fs::temp_directory_path(ec) / ("quendra-decoder-fixtures-" + std::to_string(::getpid()));
    std::string script = std::string(QUENDRA_SOURCE_DIR) + "/tools/make_decoder_fixtures.py";
    std::string command = "python3 '" + script + "' '" + folder.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0 || !fs::exists(folder / "MANIFEST.tsv", ec))
      return std::string();
    // Removed when the test process ends.
    static struct Cleanup {
      fs::path path;
      ~Cleanup() {
        std::error_code e;
        fs::remove_all(path, e);
      }
    } cleanup{folder};
    return folder.string();
  }();
  return dir;
}
