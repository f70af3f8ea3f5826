#include "platform/FileOps.h"

#include "platform/Folders.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void writeToStderr(const std::string &message) {
  std::fprintf(stderr, "Error: %s\n", message.c_str());
}

std::atomic<ErrorPresenter> presenter{nullptr};

void setError(std::error_code *error, std::error_code value) {
  if (error) {
    *error = value;
  }
}

std::error_code lastError() {
  return std::error_code(errno, std::generic_category());
}

// Copies the bytes of one regular file to a new file with its permissions.
bool copyFileBytes(const std::string &from, const std::string &to, mode_t mode,
                   std::error_code *error) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    setError(error, lastError());
    return false;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
  if (out < 0) {
    setError(error, lastError());
    ::close(in);
    return false;
  }
  char buffer[1 << 15];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (n < 0) {
        setError(error, lastError());
        ok = false;
      }
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) {
        continue;
      }
      if (w <= 0) {
        setError(error, w < 0 ? lastError() : std::make_error_code(std::errc::io_error));
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) {
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0 && ok) {
    setError(error, lastError());
    ok = false;
  }
  return ok;
}

// Folders deeper than this below a copied one are not copied, and the copy fails.
const int kMaxCopyDepth = 256;

// Copies a file, a link (as a link) or a folder with everything in it to a path where nothing
// is. Written on POSIX calls rather than std::filesystem::copy, whose error-code form is
// noexcept: an allocation that failed inside it would end the program instead of the file.
bool copyTree(const std::string &from, const std::string &to, int depth, std::error_code *error) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) {
    setError(error, lastError());
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(from.c_str(), &target[0], target.size());
    if (n < 0 || ::symlink(target.substr(0, static_cast<size_t>(n)).c_str(), to.c_str()) != 0) {
      setError(error, lastError());
      return false;
    }
    return true;
  }
  if (S_ISREG(st.st_mode)) {
    return copyFileBytes(from, to, st.st_mode, error);
  }
  if (!S_ISDIR(st.st_mode)) {
    setError(error, std::make_error_code(std::errc::not_supported));
    return false;
  }
  if (depth >= kMaxCopyDepth) {
    setError(error, std::make_error_code(std::errc::too_many_symbolic_link_levels));
    return false;
  }
  if (::mkdir(to.c_str(), st.st_mode & 07777) != 0) {
    setError(error, lastError());
    return false;
  }
  std::vector<std::string> names;
  {
    // Closed however the listing ends.
    const std::unique_ptr<DIR, int (*)(DIR *)> stream(::opendir(from.c_str()), ::closedir);
    if (!stream) {
      setError(error, lastError());
      return false;
    }
    while (struct dirent *entry = ::readdir(stream.get())) {
      const char *name = entry->d_name;
      if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))) {
        names.push_back(name);
      }
    }
  }
  for (const std::string &name : names) {
    if (!copyTree(from + "/" + name, to + "/" + name, depth + 1, error)) {
      return false;
    }
  }
  return true;
}

// Folders deeper than this below the removed one are left, and the removal fails.
const int kMaxRemoveDepth = 256;

// Empties the folder open at `dir` (the descriptor is consumed). Entries are removed relative
// to the open folder, and sub-folders are opened with O_NOFOLLOW, so a link swapped in for a
// folder is removed instead of followed.
bool removeContents(int dir, int depth, std::error_code *error) {
  DIR *stream = ::fdopendir(dir);
  if (!stream) {
    setError(error, lastError());
    ::close(dir);
    return false;
  }
  bool ok = true;
  while (struct dirent *entry = ::readdir(stream)) {
    const char *name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
      continue;
    }
    // An entry that is gone already (removed by another thread meanwhile) counts as removed.
    if (::unlinkat(dir, name, 0) == 0 || errno == ENOENT) {
      continue;
    }
    if (errno != EISDIR && errno != EPERM) {
      setError(error, lastError());
      ok = false;
      continue;
    }
    if (depth >= kMaxRemoveDepth) {
      setError(error, std::make_error_code(std::errc::too_many_symbolic_link_levels));
      ok = false;
      continue;
    }
    int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0 && errno == ENOENT) {
      continue;
    }
    if (sub < 0) {
      setError(error, lastError());
      ok = false;
      continue;
    }
    if (!removeContents(sub, depth + 1, error)) {
      ok = false;
      continue;
    }
    if (::unlinkat(dir, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
      setError(error, lastError());
      ok = false;
    }
  }
  ::closedir(stream);
  return ok;
}

} // namespace

void setErrorPresenter(ErrorPresenter value) {
  presenter.store(value);
}

void presentError(const std::string &message) {
  ErrorPresenter current = presenter.load();
  (current ? current : writeToStderr)(message);
}

bool fileExists(const std::string &path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool createFolder(const std::string &path, std::error_code *error) {
  std::error_code made, found;
  // The overload that throws: the one with an error code is noexcept, so an allocation that
  // fails inside it would end the program.
  try {
    fs::create_directories(path);
  } catch (const fs::filesystem_error &e) {
    made = e.code();
  }
  if (fs::is_directory(path, found)) {
    return true;
  }
  // The reason the folder could not be made, else why what is there is not one.
  setError(error, made    ? made
                  : found ? found
                          : std::make_error_code(std::errc::not_a_directory));
  return false;
}

bool removeItem(const std::string &path, std::error_code *error) {
  // Without its trailing slashes, so that a link to a folder is not resolved by lstat. In a
  // buffer of its own: removals run in destructors, while memory may be short.
  char target[PATH_MAX];
  std::size_t length = path.size();
  while (length > 1 && path[length - 1] == '/') {
    --length;
  }
  if (length >= sizeof target) {
    setError(error, std::make_error_code(std::errc::filename_too_long));
    return false;
  }
  std::memcpy(target, path.data(), length);
  target[length] = '\0';
  // Folders named "." or ".." cannot be removed: their contents are left alone too.
  const char *slash = std::strrchr(target, '/');
  const char *last = slash ? slash + 1 : target;
  if (std::strcmp(target, "/") == 0 || !*last || std::strcmp(last, ".") == 0 ||
      std::strcmp(last, "..") == 0) {
    setError(error, std::make_error_code(std::errc::invalid_argument));
    return false;
  }
  struct stat st;
  if (::lstat(target, &st) != 0) {
    if (errno == ENOENT) {
      return true;
    }
    setError(error, lastError());
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(target) == 0 || errno == ENOENT) {
      return true;
    }
    setError(error, lastError());
    return false;
  }
  int dir = ::open(target, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0 && errno == ENOENT) {
    return true;
  }
  if (dir < 0) {
    // Replaced by a link or a file since the lstat: remove that entry itself.
    if ((errno == ELOOP || errno == ENOTDIR) && ::unlink(target) == 0) {
      return true;
    }
    setError(error, lastError());
    return false;
  }
  if (!removeContents(dir, 0, error)) {
    return false;
  }
  if (::rmdir(target) != 0 && errno != ENOENT) {
    setError(error, lastError());
    return false;
  }
  return true;
}

bool copyItem(const std::string &from, const std::string &to, std::error_code *error) {
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    setError(error, std::make_error_code(std::errc::file_exists));
    return false;
  }
  return copyTree(from, to, 0, error);
}

bool moveItem(const std::string &from, const std::string &to, std::error_code *error) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec))) {
    setError(error, std::make_error_code(std::errc::file_exists));
    return false;
  }
  fs::rename(from, to, ec);
  if (!ec) {
    return true;
  }
  if (ec != std::errc::cross_device_link) {
    setError(error, ec);
    return false;
  }
  if (!copyItem(from, to, error)) {
    removeItem(to);
    return false;
  }
  return removeItem(from, error);
}

bool makeDir(const std::string &path) {
  if (fileExists(path)) {
    std::error_code ec;
    return fs::is_directory(path, ec);
  }
  return createFolder(path);
}

namespace {

// Removes the destination and copies the source there; a failed copy reaches the user.
bool replaceByCopy(const std::string &destination, const std::string &source) {
  removeItem(destination);
  std::error_code ec;
  if (copyItem(source, destination, &ec)) {
    return true;
  }
  presentError("Couldn't copy \"" + source + "\" to \"" + destination + "\": " + ec.message());
  return false;
}

} // namespace

bool cpFiles(const std::string &destination, const std::string &source) {
  makeDir(destination);
  return replaceByCopy(destination, source);
}

bool copyIfExists(const std::string &destination, const std::string &source) {
  if (!fileExists(source)) {
    return true;
  }
  return replaceByCopy(destination, source);
}

std::optional<std::string> resourceDir() {
  std::string folder = resourceFolder();
  if (folder.size() > kMaxFolderPathBytes) {
    return std::nullopt;
  }
  return folder;
}

std::optional<std::string> supportDir() {
  std::string folder = supportBase() + "/" + executableName();
  if (folder.size() > kMaxFolderPathBytes) {
    return std::nullopt;
  }
  makeDir(folder);
  return folder;
}

std::optional<std::string> supportDir(std::string *problem) {
  const std::string folder = supportBase() + "/" + executableName();
  const std::string named = "the per-user support folder \"" + folder + "\"";
  if (folder.size() > kMaxFolderPathBytes) {
    *problem = named + " is longer than " + std::to_string(kMaxFolderPathBytes) + " bytes";
    return std::nullopt;
  }
  std::error_code ec;
  if (!createFolder(folder, &ec)) {
    *problem = named + " cannot be made: " + ec.message();
    return std::nullopt;
  }
  return folder;
}
