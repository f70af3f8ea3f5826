/*
 * Gives the writer tests their common tools: writing files and scripts, listing what an archive or
 * a folder holds, counting pieces of text and building a small page model. Archive names come
 * straight from the bytes of the ZIP central directory, in the order stored there. The model
 * helpers return a pointer to what they have just appended, so the caller can go on filling it in.
 */
#include "writers/support/OfficeTestSupport.h"

#include "pdf/support/ChildProcess.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

// Defined with the document tests' helpers.
std::string readFile(const std::string &path);

bool writeTextFile(const std::string &path, const std::string &bytes) {
  std::error_code ec;
  // An error here is not reported on its own: if the folder is missing, the open below fails and
  // the result is false.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

std::string writeScript(const std::string &path, const std::string &body) {
  writeTextFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

namespace {

// Reads a little-endian number from its highest byte down, so the bytes 50 4B give 0x4B50. The
// cast to unsigned char stops bytes from 0x80 up from being sign-extended. The caller makes sure
// the bytes lie inside the string.
std::uint32_t le(const std::string &b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  }
  return v;
}

} // namespace

std::vector<std::string> zipEntryNames(const std::string &path, std::vector<int> *methods) {
  const std::string bytes = readFile(path);
  std::vector<std::string> names;
  if (bytes.size() < 22) {
    return names;
  }
  // The end record is the last 22 bytes plus a comment of up to 65535 bytes.
  std::size_t end = std::string::npos;
  const std::size_t lowest = bytes.size() > 22 + 65535 ? bytes.size() - 22 - 65535 : 0;
  // Searches backwards from the last possible place. The decrement sits in the test so that the
  // unsigned index can reach 0 and stop: for 100 bytes it runs from 78 down to 0.
  for (std::size_t at = bytes.size() - 22 + 1; at-- > lowest;) {
    if (le(bytes, at, 4) == 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) {
    return names;
  }
  const std::uint32_t count = le(bytes, end + 10, 2);
  std::size_t at = le(bytes, end + 16, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The fixed part of an entry is 46 bytes; the size is tested first so that the signature is
    // not read past the end.
    if (at + 46 > bytes.size() || le(bytes, at, 4) != 0x02014b50) {
      return {};
    }
    const std::size_t nameLength = le(bytes, at + 28, 2);
    const std::size_t extra = le(bytes, at + 30, 2);
    const std::size_t comment = le(bytes, at + 32, 2);
    if (at + 46 + nameLength > bytes.size()) {
      return {};
    }
    names.push_back(bytes.substr(at + 46, nameLength));
    if (methods) {
      methods->push_back(static_cast<int>(le(bytes, at + 10, 2)));
    }
    at += 46 + nameLength + extra + comment;
  }
  return names;
}

std::vector<std::string> folderEntries(const std::string &path) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (auto it = std::filesystem::directory_iterator(path, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified, so sorting makes the result fit for comparison.
  std::sort(names.begin(), names.end());
  return names;
}

int countOf(const std::string &text, const std::string &piece) {
  int n = 0;
  // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++n;
  }
  return n;
}

KvPdfPage *addPage(KvPdf &model, double width, double height) {
  auto *page = new KvPdfPage;
  page->owner = &model;
  page->width = width;
  page->height = height;
  model.pages.push_back(page);
  return page;
}

KvPdfImage *addImage(KvPdfPage &page, const std::string &path, double x, double y, double width,
                     double height) {
  auto *image = new KvPdfImage;
  image->x = x;
  image->y = y;
  image->width = width;
  image->height = height;
  image->path = path;
  page.images.push_back(image);
  return image;
}
