// Path-string helpers on multibyte (UTF-8) paths: the parts of a path and the unique names
// every output of the converter goes through.
//
//   /a/b/report.final.pdf   folder part "/a/b/", last component "report.final.pdf",
//                           title "report.final", extension ".pdf"
//
// A "." in a folder name never counts: only the last component has a title and extension.
#ifndef QUENDRA_BASE_WQSTRINGFUNCTIONS_H
#define QUENDRA_BASE_WQSTRINGFUNCTIONS_H

#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <sys/stat.h>

// Longest path the unique-name helpers hand out, in bytes. A longer path is refused, never
// shortened.
constexpr std::size_t kMaxUniquePathBytes = 1023;

namespace wq_detail {

inline std::size_t lastSlash(const std::string &path) {
  return path.rfind('/');
}

// Position of the last "." of the last component, or npos.
inline std::size_t extensionStart(const std::string &path) {
  std::size_t slash = lastSlash(path);
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return std::string::npos;
  }
  return dot;
}

// Something is at the path: a file, a folder, or a symbolic link (also a dangling one, so a
// name is never reused by writing through a link).
inline bool entryExists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// First name of `make(n)` for n = first, first + 1, ... that does not exist; `path` itself
// when it does not exist. *lastNumber receives the n used.
template <typename Make>
std::optional<std::string> firstFreeName(const std::string &path, int first, int *lastNumber,
                                         Make make) {
  if (path.size() > kMaxUniquePathBytes) {
    return std::nullopt;
  }
  if (!entryExists(path)) {
    return path;
  }
  for (int n = first < 1 ? 1 : first;; ++n) {
    std::string candidate = make(n);
    if (candidate.size() > kMaxUniquePathBytes) {
      return std::nullopt;
    }
    if (!entryExists(candidate)) {
      if (lastNumber) {
        *lastNumber = n;
      }
      return candidate;
    }
    if (n == INT_MAX) {
      return std::nullopt;
    }
  }
}

} // namespace wq_detail

// The text after the last "/", or the whole path when it has none.
inline std::string GetFileNameFromFullPath(const std::string &path) {
  std::size_t slash = wq_detail::lastSlash(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text up to and including the last "/", or "" when there is none.
inline std::string GetDirFromFullPath(const std::string &path) {
  std::size_t slash = wq_detail::lastSlash(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The last component before its last "."; the whole last component when it has no ".".
inline std::string GetTitleFromFullPath(const std::string &path) {
  std::size_t slash = wq_detail::lastSlash(path);
  std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = wq_detail::extensionStart(path);
  return path.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
}

// The last component from its last "." to the end, "." included; "" when it has no ".".
inline std::string GetExtFromFullPath(const std::string &path) {
  std::size_t dot = wq_detail::extensionStart(path);
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

// A file path nothing exists at yet: the path itself, else folder part + title + "(n)" +
// extension for the first free n = 1, 2, ... (so "a(1).pdf" is followed by "a(2).pdf", not
// "a(1)(1).pdf"). Nothing when the path or the name found is longer than kMaxUniquePathBytes.
// With lastNumber, the numbers start after *lastNumber and *lastNumber receives the number
// used, so repeated searches for one name do not test the taken names again.
inline std::optional<std::string> RenameFileNameIfExist(const std::string &path,
                                                        int *lastNumber = nullptr) {
  std::string dir = GetDirFromFullPath(path);
  std::string title = GetTitleFromFullPath(path);
  std::string ext = GetExtFromFullPath(path);
  int first = lastNumber && *lastNumber < INT_MAX ? *lastNumber + 1 : 1;
  return wq_detail::firstFreeName(path, first, lastNumber, [&](int n) {
    return dir + title + "(" + std::to_string(n) + ")" + ext;
  });
}

// A folder path nothing exists at yet: the path itself, else the path followed by "(n)" for
// the first free n = 1, 2, ... Same limit and lastNumber as RenameFileNameIfExist.
inline std::optional<std::string> RenamePathIfExist(const std::string &path,
                                                    int *lastNumber = nullptr) {
  int first = lastNumber && *lastNumber < INT_MAX ? *lastNumber + 1 : 1;
  return wq_detail::firstFreeName(path, first, lastNumber,
                                  [&](int n) { return path + "(" + std::to_string(n) + ")"; });
}

#endif
