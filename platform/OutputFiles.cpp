#include "platform/OutputFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include "base/WqStringFunctions.h"
#include "platform/FileOps.h"

namespace {

// The stem of temporary outputs.
constexpr const char *kOutputStem = ".quendra-";
// Highest "(n)" tried for one output.
constexpr int kMaxNameNumber = 100000;
// Folders deeper than this inside a folder output are not flushed.
constexpr int kMaxFlushDepth = 64;

std::mutex &scratchMutex() {
  static std::mutex m;
  return m;
}

std::multiset<std::string> &scratchPaths() {
  static std::multiset<std::string> paths;
  return paths;
}

// The folders and stems removeStaleScratchOnce has swept, under their own lock.
std::mutex &sweptMutex() {
  static std::mutex m;
  return m;
}

std::set<std::pair<std::string, std::string>> &sweptFolders() {
  static std::set<std::pair<std::string, std::string>> folders;
  return folders;
}

std::function<void(OutputCall, const std::string &)> &callObserver() {
  static std::function<void(OutputCall, const std::string &)> observer;
  return observer;
}

void observe(OutputCall call, const std::string &path) {
  if (callObserver()) {
    callObserver()(call, path);
  }
}

std::error_code lastError() {
  return std::error_code(errno, std::generic_category());
}

void setError(std::error_code *error, std::error_code value) {
  if (error) {
    *error = value;
  }
}

// The process's file-creation mask, read without changing it.
mode_t creationMask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "Umask:") == 0) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
  }
  return 022;
}

// The pid in "<stem><pid>.<rest>", or 0 when the name does not have that form.
pid_t pidOfScratchName(const std::string &name, const std::string &stem) {
  if (name.compare(0, stem.size(), stem) != 0) {
    return 0;
  }
  std::size_t i = stem.size();
  long long pid = 0;
  const std::size_t digits = i;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    pid = pid * 10 + (name[i] - '0');
    if (pid > INT_MAX) {
      return 0;
    }
  }
  if (i == digits || i >= name.size() || name[i] != '.' || pid <= 0) {
    return 0;
  }
  return static_cast<pid_t>(pid);
}

// fsync of the entry at the path (a file or a folder), never through a link.
bool syncEntry(const std::string &path, bool folder, std::error_code *error) {
  observe(OutputCall::kSync, path);
  const int fd = ::open(path.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) {
    setError(error, lastError());
    return false;
  }
  const bool ok = ::fsync(fd) == 0;
  if (!ok) {
    setError(error, lastError());
  }
  ::close(fd);
  return ok;
}

// fsync of every file and folder inside `folder`, then of the folder itself.
bool syncTree(const std::string &folder, int depth, std::error_code *error) {
  if (depth > kMaxFlushDepth) {
    return true;
  }
  std::vector<std::pair<std::string, bool>> entries;
  if (DIR *dir = ::opendir(folder.c_str())) {
    while (struct dirent *entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      struct stat st;
      const std::string path = folder + "/" + name;
      if (::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        entries.emplace_back(path, S_ISDIR(st.st_mode));
      }
    }
    ::closedir(dir);
  }
  for (const auto &[path, isFolder] : entries) {
    if (!(isFolder ? syncTree(path, depth + 1, error) : syncEntry(path, false, error))) {
      return false;
    }
  }
  return syncEntry(folder, true, error);
}

// Renames `from` to `to` unless something is at `to`: false with errno EEXIST then.
bool renameNoReplace(const std::string &from, const std::string &to, bool folder) {
  observe(OutputCall::kRename, from);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return false;
  }
  // File systems without the flag: a hard link claims a file's name; a folder's name is
  // claimed by an empty folder, which a rename may then replace.
  if (!folder) {
    if (::link(from.c_str(), to.c_str()) != 0) {
      return false;
    }
    ::unlink(from.c_str());
    return true;
  }
  if (::mkdir(to.c_str(), 0700) != 0) {
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int saved = errno;
    ::rmdir(to.c_str());
    errno = saved;
    return false;
  }
  return true;
}

std::string folderOf(const std::string &path) {
  const std::string folder = GetDirFromFullPath(path);
  return folder.empty() ? "./" : folder;
}

} // namespace

void setOutputCallObserver(std::function<void(OutputCall, const std::string &)> observer) {
  callObserver() = std::move(observer);
}

void trackScratchPath(const std::string &path) {
  std::lock_guard<std::mutex> lock(scratchMutex());
  scratchPaths().insert(path);
}

void untrackScratchPath(const std::string &path) {
  std::lock_guard<std::mutex> lock(scratchMutex());
  auto it = scratchPaths().find(path);
  if (it != scratchPaths().end()) {
    scratchPaths().erase(it);
  }
}

bool scratchPathTracked(const std::string &path) {
  std::lock_guard<std::mutex> lock(scratchMutex());
  return scratchPaths().count(path) > 0;
}

void removeScratchPathsForExit() {
  scratchMutex().lock(); // never unlocked: the process ends next
  for (const std::string &path : scratchPaths()) {
    removeItem(path);
  }
  scratchPaths().clear();
}

std::optional<std::string> makeScratchFolder(const std::string &prefix) {
  std::string pattern = prefix + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  std::lock_guard<std::mutex> lock(scratchMutex());
  if (!::mkdtemp(buffer.data())) {
    return std::nullopt;
  }
  const std::string folder = std::string(buffer.data()) + "/";
  scratchPaths().insert(folder);
  return folder;
}

std::string scratchNamePrefix(const std::string &stem) {
  return stem + std::to_string(::getpid()) + ".";
}

int removeStaleScratch(const std::string &folder, const std::string &stem) {
  std::vector<std::string> stale;
  DIR *dir = ::opendir(folder.c_str());
  if (!dir) {
    return 0;
  }
  const uid_t me = ::geteuid();
  while (struct dirent *entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const pid_t pid = pidOfScratchName(name, stem);
    if (pid == 0 || pid == ::getpid()) {
      continue;
    }
    if (::kill(pid, 0) == 0 || errno != ESRCH) {
      continue; // still running, or not ours to ask about
    }
    struct stat st;
    const std::string path = folder + "/" + name;
    if (::lstat(path.c_str(), &st) == 0 && st.st_uid == me &&
        (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
      stale.push_back(path);
    }
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string &path : stale) {
    removed += removeItem(path) ? 1 : 0;
  }
  return removed;
}

int removeStaleScratchOnce(const std::string &folder, const std::string &stem) {
  {
    std::lock_guard<std::mutex> lock(sweptMutex());
    if (!sweptFolders().emplace(folder, stem).second) {
      return 0;
    }
  }
  return removeStaleScratch(folder, stem);
}

PendingOutput::PendingOutput(std::string wantedA, std::string tempA, Kind kindA)
    : wanted(std::move(wantedA)), tempPath(std::move(tempA)), kind(kindA) {}

std::unique_ptr<PendingOutput> PendingOutput::create(const std::string &wantedPath, Kind kind,
                                                     std::error_code *error) {
  const std::string folder = folderOf(wantedPath);
  removeStaleScratchOnce(folder, kOutputStem);
  // The temporary is made and tracked in one step that a removal for exit cannot come between.
  std::lock_guard<std::mutex> lock(scratchMutex());
  std::string pattern = folder + scratchNamePrefix(kOutputStem) + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const mode_t mask = creationMask();
  if (kind == Kind::kFile) {
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
      setError(error, lastError());
      return nullptr;
    }
    // mkostemp makes the file private; the output gets what a new file gets here.
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
  } else {
    if (!::mkdtemp(buffer.data())) {
      setError(error, lastError());
      return nullptr;
    }
    ::chmod(buffer.data(), 0777 & ~mask);
  }
  scratchPaths().insert(buffer.data());
  return std::unique_ptr<PendingOutput>(new PendingOutput(wantedPath, buffer.data(), kind));
}

PendingOutput::~PendingOutput() {
  discard();
}

void PendingOutput::discard() {
  if (!done) {
    removeItem(tempPath);
    finished();
  }
}

void PendingOutput::finished() {
  done = true;
  untrackScratchPath(tempPath);
}

bool PendingOutput::flushToDisk(std::error_code *error) const {
  return kind == Kind::kFile ? syncEntry(tempPath, false, error)
                             : syncTree(tempPath, 0, error);
}

std::optional<std::string> PendingOutput::publish(std::error_code *error) {
  if (done) {
    setError(error, std::make_error_code(std::errc::invalid_argument));
    return std::nullopt;
  }
  if (!flushToDisk(error)) {
    return std::nullopt;
  }
  const std::string dir = GetDirFromFullPath(wanted);
  const std::string title = GetTitleFromFullPath(wanted);
  const std::string ext = GetExtFromFullPath(wanted);
  for (int n = 0; n <= kMaxNameNumber; ++n) {
    const std::string suffix = n == 0 ? "" : "(" + std::to_string(n) + ")";
    const std::string candidate =
        kind == Kind::kFile ? dir + title + suffix + ext : wanted + suffix;
    if (candidate.size() > kMaxUniquePathBytes) {
      setError(error, std::make_error_code(std::errc::filename_too_long));
      return std::nullopt;
    }
    if (renameNoReplace(tempPath, candidate, kind == Kind::kFolder)) {
      finished();
      // The new name reaches the disk with its folder.
      syncEntry(folderOf(candidate), true, nullptr);
      return candidate;
    }
    if (errno != EEXIST && errno != ENOTEMPTY) {
      setError(error, lastError());
      return std::nullopt;
    }
  }
  setError(error, std::make_error_code(std::errc::file_exists));
  return std::nullopt;
}

bool PendingOutput::replace(std::error_code *error) {
  if (done || !flushToDisk(error)) {
    return false;
  }
  observe(OutputCall::kRename, tempPath);
  if (::rename(tempPath.c_str(), wanted.c_str()) != 0) {
    setError(error, lastError());
    return false;
  }
  finished();
  return true;
}
