#include "platform/OutputFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <thread>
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

// Timed, so that the removal for exit never waits for a thread stuck while holding it.
std::timed_mutex &scratchMutex() {
  static std::timed_mutex m;
  return m;
}

std::multiset<std::string> &scratchPaths() {
  static std::multiset<std::string> paths;
  return paths;
}

// Set once, under the scratch lock, when the removal for exit begins.
std::atomic<bool> exiting{false};
// Threads inside ScratchWork stretches, and the depth of the calling thread's stretches.
std::atomic<int> scratchWorkers{0};
thread_local int workDepth = 0;

// Parks the calling thread until the process ends, out of any stretch it was in.
[[noreturn]] void stopForExit() {
  if (workDepth > 0) {
    workDepth = 0;
    scratchWorkers.fetch_sub(1);
  }
  for (;;) {
    std::this_thread::sleep_for(std::chrono::hours(1));
  }
}

// The scratch lock for a change of the list or an entry; the thread stops instead once the
// removal for exit has begun.
class ScratchLock {
public:
  ScratchLock() : lock(scratchMutex()) {
    if (exiting.load()) {
      lock.unlock();
      stopForExit();
    }
  }

private:
  std::unique_lock<std::timed_mutex> lock;
};

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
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

std::function<void(const std::string &)> &publishListener() {
  static std::function<void(const std::string &)> listener;
  return listener;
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
    // Closed however the listing ends.
    const std::unique_ptr<DIR, int (*)(DIR *)> closer(dir, ::closedir);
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

void setPublishListener(std::function<void(const std::string &)> listener) {
  publishListener() = std::move(listener);
}

void trackScratchPath(const std::string &path) {
  ScratchLock lock;
  scratchPaths().insert(path);
}

void untrackScratchPath(const std::string &path) {
  ScratchLock lock;
  auto it = scratchPaths().find(path);
  if (it != scratchPaths().end()) {
    scratchPaths().erase(it);
  }
}

bool scratchPathTracked(const std::string &path) {
  ScratchLock lock;
  return scratchPaths().count(path) > 0;
}

bool releaseScratchPath(const std::string &path) {
  // A removal for exit that begins meanwhile waits for this one instead of racing it.
  ScratchWork work;
  const bool removed = removeItem(path);
  untrackScratchPath(path);
  return removed;
}

bool remakeScratchFolder(const std::string &path) {
  ScratchLock lock;
  if (scratchPaths().count(path) == 0) {
    return false;
  }
  return makeDir(path) && ::chmod(path.c_str(), 0700) == 0;
}

ScratchWork::ScratchWork() {
  if (workDepth++ == 0) {
    scratchWorkers.fetch_add(1);
    // After the count: a removal that sets the flag later sees this stretch and waits for it.
    if (exiting.load()) {
      stopForExit();
    }
  }
}

ScratchWork::~ScratchWork() {
  if (workDepth > 0 && --workDepth == 0) {
    scratchWorkers.fetch_sub(1);
  }
}

void stopIfExiting() {
  if (exiting.load()) {
    stopForExit();
  }
}

ScratchExit removeScratchPathsForExit(std::chrono::milliseconds waitForWork,
                                      std::chrono::milliseconds retryFor) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point workDeadline = Clock::now() + waitForWork;
  ScratchExit result;
  std::set<std::string> paths;
  {
    std::unique_lock<std::timed_mutex> lock(scratchMutex(), std::defer_lock);
    const bool locked = lock.try_lock_until(workDeadline);
    exiting.store(true);
    if (!locked) {
      result.listed = false;
      return result;
    }
    paths.insert(scratchPaths().begin(), scratchPaths().end());
  }
  // The list no longer changes. Work under way ends or stops at its next step.
  while (scratchWorkers.load() > 0 && Clock::now() < workDeadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A stretch still running may make entries while its folder is emptied: the removal is
  // repeated until everything stays gone.
  const Clock::time_point removalDeadline = Clock::now() + retryFor;
  for (;;) {
    result.left.clear();
    for (const std::string &path : paths) {
      removeItem(path);
      const std::string entry = withoutTrailingSlash(path);
      struct stat st;
      if (::lstat(entry.c_str(), &st) == 0 || errno != ENOENT) {
        result.left.push_back(entry);
      }
    }
    if (result.left.empty() || Clock::now() >= removalDeadline) {
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::optional<std::string> makeScratchFolder(const std::string &prefix) {
  std::string pattern = prefix + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  ScratchLock lock;
  if (!::mkdtemp(buffer.data())) {
    return std::nullopt;
  }
  // A folder whose name cannot be kept (no memory) goes again.
  try {
    std::optional<std::string> folder(std::string(buffer.data()) + "/");
    scratchPaths().insert(*folder);
    return folder;
  } catch (...) {
    ::rmdir(buffer.data());
    throw;
  }
}

std::optional<std::string> makeScratchFile(const std::string &folder, int *fd) {
  std::string pattern = folder + "/" + scratchNamePrefix(kOutputStem) + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  ScratchLock lock;
  *fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (*fd < 0) {
    return std::nullopt;
  }
  try {
    std::optional<std::string> file(buffer.data());
    scratchPaths().insert(*file);
    return file;
  } catch (...) {
    ::close(*fd);
    *fd = -1;
    ::unlink(buffer.data());
    throw;
  }
}

bool renameScratch(const std::string &from, const std::string &to) {
  int error = 0;
  {
    ScratchLock lock;
    if (::rename(from.c_str(), to.c_str()) != 0) {
      error = errno;
    }
  }
  errno = error;
  return error == 0;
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
  std::unique_ptr<DIR, int (*)(DIR *)> closer(dir, ::closedir);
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
  closer.reset();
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
  ScratchLock lock;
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
  // What was just made goes again when the output's record cannot be made.
  std::unique_ptr<PendingOutput> output;
  try {
    output.reset(new PendingOutput(wantedPath, buffer.data(), kind));
    scratchPaths().insert(buffer.data());
  } catch (...) {
    if (output) {
      output->done = true;
    }
    if (kind == Kind::kFile) {
      ::unlink(buffer.data());
    } else {
      ::rmdir(buffer.data());
    }
    throw;
  }
  return output;
}

PendingOutput::~PendingOutput() {
  discard();
}

void PendingOutput::discard() {
  if (!done) {
    done = true;
    releaseScratchPath(tempPath);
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
    // What the success needs is made before the rename: nothing after it may fail for want of
    // memory, or a published output would pass for a failure.
    std::optional<std::string> published(candidate);
    const std::string folder = folderOf(candidate);
    bool renamed;
    int renameError;
    {
      // Nothing is published once the removal for exit has begun.
      ScratchLock lock;
      renamed = renameNoReplace(tempPath, candidate, kind == Kind::kFolder);
      renameError = errno;
      if (renamed && publishListener()) {
        try {
          publishListener()(candidate);
        } catch (const std::bad_alloc &) {
          // The listener goes without this name; the output stands.
        }
      }
    }
    errno = renameError;
    if (renamed) {
      finished();
      // The new name reaches the disk with its folder.
      syncEntry(folder, true, nullptr);
      return published;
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
  if (!renameScratch(tempPath, wanted)) {
    setError(error, lastError());
    return false;
  }
  finished();
  return true;
}
