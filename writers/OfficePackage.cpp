/*
 * Builds an Office package by filling a private work folder, zipping it with an external program
 * and moving the archive to the destination. exportOfficePackage supplies default folders and
 * reports failures, writeOfficePackage turns exceptions into a result, and runExport holds the
 * sequence: template, extra folders, steps, zip, install. Each stage returns false with its reason
 * in *failure, and the first failure ends the run. Steps can rely on the template and the extra
 * folders being in place. The work folder belongs to a WorkFolder object, so leaving runExport by
 * return or by exception removes it.
 */
#include "writers/OfficePackage.h"

#include "base/ErrorReport.h"
#include "platform/FileOps.h"
#include "platform/OutputFiles.h"
#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Relative, because zip is started inside the work folder; runExport puts the work path before it
// to find the archive.
const char *const kArchiveName = "output.zip";
// The exit status of zip when it cannot allocate its buffers (it runs under this process's
// limits).
constexpr int kZipOutOfMemory = 4;

std::string errnoText(int error) {
  return std::strerror(error);
}

// Removes the work folder when the export ends, whichever way.
class WorkFolder {
public:
  WorkFolder() = default;
  // Not copyable: two owners would both release the same folder.
  WorkFolder(const WorkFolder &) = delete;
  WorkFolder &operator=(const WorkFolder &) = delete;
  ~WorkFolder() {
    // Empty until make() succeeds, so a failed make leaves nothing to release.
    if (!tracked_.empty()) {
      releaseScratchPath(tracked_);
    }
  }

  // The "." after the prefix matters: removeStaleOfficeWorkFolders looks for the same prefix and
  // dot.
  bool make(const std::string &parent, const std::string &prefix, std::string *failure) {
    std::optional<std::string> folder =
        makeScratchFolder(parent + "/" + scratchNamePrefix(prefix + "."));
    if (!folder) {
      *failure = "cannot make a work folder in \"" + parent + "\": " + errnoText(errno);
      return false;
    }
    tracked_ = *folder;
    // Callers append "/" and a name themselves, so the path is kept without its slash, while the
    // release needs the tracked spelling with it.
    path_ = folder->substr(0, folder->size() - 1); // without the final "/"
    return true;
  }

  const std::string &path() const { return path_; }

private:
  std::string path_;
  std::string tracked_; // the path as tracked, with its final "/"
};

// Names in the folder, without "." and "..", in byte order; false when it cannot be read.
bool listFolder(const std::string &folder, std::vector<std::string> *names) {
  {
    // Closed however the listing ends.
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), ::closedir);
    // unique_ptr does not call closedir on a null handle, so errno is still that of opendir when
    // the caller builds its message.
    if (!dir) {
      return false;
    }
    while (struct dirent *entry = ::readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        names->push_back(name);
      }
    }
  }
  // readdir gives names in whatever order the file system has them; sorting keeps the order of the
  // archive's entries the same between runs.
  std::sort(names->begin(), names->end());
  return true;
}

bool copyTemplate(const std::string &templateFolder, const std::string &work,
                  std::string *failure) {
  struct stat st;
  // stat follows links, so a link to a template folder is accepted too.
  if (templateFolder.empty() || ::stat(templateFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *failure = "the template \"" + templateFolder + "\" is missing";
    return false;
  }
  std::vector<std::string> names;
  if (!listFolder(templateFolder, &names)) {
    *failure = "cannot read the template \"" + templateFolder + "\": " + errnoText(errno);
    return false;
  }
  // The first entry that fails ends the copy; the partial content goes away with the work folder.
  for (const std::string &name : names) {
    std::error_code ec;
    if (!copyItem(templateFolder + "/" + name, work + "/" + name, &ec)) {
      *failure = "cannot copy \"" + name + "\" of the template: " + ec.message();
      return false;
    }
  }
  return true;
}

bool packFolder(const OfficePackage &package, const std::string &work, std::string *failure) {
  std::vector<std::string> names;
  if (!listFolder(work, &names)) {
    *failure = "cannot read the work folder: " + errnoText(errno);
    return false;
  }
  // Pictures are compressed already: they are stored as they are.
  std::vector<std::string> argv = {package.zipProgram, "-q", "-n", ".png:.jpg:.jpeg", "-r",
                                   kArchiveName};
  for (const std::string &name : names) {
    // Hidden top-level names are left out here. Hidden files deeper down, such as "_rels/.rels",
    // still go in, because -r takes the named folders whole.
    if (name[0] != '.') {
      argv.push_back(name);
    }
  }
  // zip takes default options from ZIP and ZIPOPT; the package must not depend on them.
  const ProcessResult run =
      runProcess(argv, work, package.zipTimeoutSeconds, {"ZIP", "ZIPOPT"});
  switch (run.outcome) {
  case ProcessOutcome::kNotFound:
    *failure = kZipMissingMessage;
    return false;
  case ProcessOutcome::kNotStarted:
    // Lack of memory is raised as bad_alloc instead of a message, so it takes the same way out
    // through writeOfficePackage as an allocation failing in this process.
    if (run.spawnError == ENOMEM) {
      throw std::bad_alloc();
    }
    *failure = "cannot start zip: " + errnoText(run.spawnError);
    return false;
  case ProcessOutcome::kTimedOut:
    *failure = "zip did not finish within " + officeNumber(package.zipTimeoutSeconds) + " s";
    return false;
  case ProcessOutcome::kSignalled:
    *failure = "zip ended by signal " + officeNumber(run.signalNumber);
    return false;
  case ProcessOutcome::kExited:
    break;
  }
  // Tested ahead of the general status check below, which would turn it into an ordinary failure
  // message.
  if (run.exitStatus == kZipOutOfMemory) {
    throw std::bad_alloc();
  }
  if (run.exitStatus != 0) {
    *failure = "zip failed with status " + officeNumber(run.exitStatus);
    const std::string line = run.firstErrorLine();
    if (!line.empty()) {
      *failure += ": " + line;
    }
    return false;
  }
  struct stat st;
  const std::string archive = work + "/" + kArchiveName;
  // An exit status of 0 is not enough: the archive is about to replace the destination, so it must
  // be a regular file with content.
  if (::stat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    *failure = "zip made no archive";
    return false;
  }
  return true;
}

// Copies the file to a fresh temporary file in the destination's folder; its path, or empty.
std::string copyBeside(const std::string &from, const std::string &destination,
                       std::string *failure) {
  const std::size_t slash = destination.rfind('/');
  // "out/a.pptx" gives "out" and a bare "a.pptx" gives ".". The copy has to lie in the
  // destination's own folder so that the final rename stays within one file system.
  const std::string folder = slash == std::string::npos ? "." : destination.substr(0, slash);
  int out = -1;
  // A scratch file of this run, removed with the others when a signal ends the program.
  const std::optional<std::string> made = makeScratchFile(folder, &out);
  if (!made) {
    *failure = "cannot write beside \"" + destination + "\": " + errnoText(errno);
    return std::string();
  }
  const std::string temp = *made;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = in >= 0;
  // errno is saved at each failure, since the close and release calls further down may change it.
  int error = ok ? 0 : errno;
  char block[65536];
  while (ok) {
    const ssize_t n = ::read(in, block, sizeof(block));
    if (n == 0) {
      break;
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      ok = false;
      error = errno;
      break;
    }
    // write may take less than it was given: of 65536 bytes it may accept 40000, and the next
    // round then writes the other 25536 from offset 40000.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, block + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) {
        continue;
      }
      if (w <= 0) {
        ok = false;
        // A write of 0 bytes sets no errno, so a full disk is reported in its place.
        error = w < 0 ? errno : ENOSPC;
        break;
      }
      done += w;
    }
  }
  if (in >= 0) {
    ::close(in);
  }
  // The data is flushed before the rename, so that a crash does not leave the destination's name
  // on a file whose content never reached the disk.
  if (ok && ::fsync(out) != 0) {
    ok = false;
    error = errno;
  }
  // close can report a late write error; it counts unless an earlier error is already held.
  if (::close(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    releaseScratchPath(temp);
    *failure = "cannot copy the package beside \"" + destination + "\": " + errnoText(error);
    return std::string();
  }
  // mkostemp makes the file for its owner only; a package gets the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(temp.c_str(), 0666 & ~mask);
  return temp;
}

// Tries a plain rename first, which replaces the destination in one step. Only when the two paths
// lie on different file systems (EXDEV) does it copy beside the destination and rename that copy.
bool installArchive(const std::string &archive, const std::string &destination,
                    std::string *failure) {
  if (renameScratch(archive, destination)) {
    return true;
  }
  if (errno != EXDEV) {
    *failure = "cannot move the package to \"" + destination + "\": " + errnoText(errno);
    return false;
  }
  const std::string temp = copyBeside(archive, destination, failure);
  if (temp.empty()) {
    return false;
  }
  if (!renameScratch(temp, destination)) {
    *failure = "cannot move the package to \"" + destination + "\": " + errnoText(errno);
    // Released after the message is built, because the message reads errno.
    releaseScratchPath(temp);
    return false;
  }
  // The file now bears the destination's name, so its old path must no longer be cleaned up.
  untrackScratchPath(temp);
  return true;
}

bool runExport(const OfficePackage &package, std::string *failure) {
  if (package.destination.empty()) {
    *failure = "no destination";
    return false;
  }
  // Declared before the ScratchWork object below and so destroyed after it: the filling stretch
  // ends first, then the folder is removed.
  WorkFolder work;
  if (!work.make(package.workParent.empty() ? "." : package.workParent, package.workPrefix,
                 failure)) {
    return false;
  }
  // The folder fills in a stretch the ending process waits for; after each part, a thread
  // of an ending process stops here, before it makes anything more.
  ScratchWork filling;
  if (!copyTemplate(package.templateFolder, work.path(), failure)) {
    return false;
  }
  for (const std::string &folder : package.createFolders) {
    stopIfExiting();
    std::error_code ec;
    if (!createFolder(work.path() + "/" + folder, &ec)) {
      *failure = "cannot make the folder \"" + folder + "\": " + ec.message();
      return false;
    }
  }
  for (const OfficePackageStep &step : package.steps) {
    stopIfExiting();
    if (!step(work.path(), failure)) {
      // A step may fail without giving a reason; the report must not be empty then, as an empty
      // one stands for success.
      if (failure->empty()) {
        *failure = "a part could not be written";
      }
      return false;
    }
  }
  stopIfExiting();
  if (!packFolder(package, work.path(), failure)) {
    return false;
  }
  // Must run while the WorkFolder object lives, since the archive still lies inside that folder.
  return installArchive(work.path() + "/" + kArchiveName, package.destination, failure);
}

} // namespace

bool writeOfficePackage(const OfficePackage &package, std::string *report) {
  std::string failure;
  bool ok = false;
  try {
    ok = runExport(package, &failure);
  } catch (const std::bad_alloc &) {
    throw; // the file's conversion fails with it, after the work folder is removed
  } catch (const std::exception &e) {
    failure = std::string("unexpected error: ") + e.what();
    ok = false;
  }
  // On success the report is cleared, so text from an earlier run does not linger in the caller's
  // string.
  if (report) {
    *report = ok ? std::string() : failure;
  }
  return ok;
}

bool writePart(const std::string &path, const std::string &text, std::string *failure) {
  std::FILE *file = std::fopen(path.c_str(), "wbe");
  if (!file) {
    *failure = "cannot create \"" + path + "\": " + errnoText(errno);
    return false;
  }
  // fwrite may only fill the stream's buffer, so a full disk can show up as late as fclose; both
  // results are checked.
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Saved because fclose may overwrite errno. The message uses this value when fwrite failed and
  // the current errno when only fclose did.
  const int error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    *failure = "cannot write \"" + path + "\": " + errnoText(written ? errno : error);
    return false;
  }
  return true;
}

std::string officeNumber(long long value) {
  // The longest value, the lowest long long, takes 20 characters with its sign, plus the
  // terminator.
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%lld", value);
  return buffer;
}

// Without a support folder there is nothing to clean, and no error is raised.
void removeStaleOfficeWorkFolders() {
  const std::optional<std::string> support = supportDir();
  if (support) {
    for (const char *prefix : {kPptWorkPrefix, kExcelWorkPrefix}) {
      removeStaleScratchOnce(*support, std::string(prefix) + ".");
    }
  }
}

bool exportOfficePackage(OfficePackage package, const OfficeFolders &folders, const char *bundle,
                         const char *what, std::string *report) {
  package.templateFolder = folders.templateFolder;
  package.workParent = folders.workParent;
  if (!folders.zipProgram.empty()) {
    package.zipProgram = folders.zipProgram;
  }
  std::string failure;
  // Without a resource folder the template stays empty, and copyTemplate then reports it as
  // missing.
  if (package.templateFolder.empty()) {
    const std::optional<std::string> resources = resourceDir();
    package.templateFolder = resources ? *resources + "/" + bundle : std::string();
  }
  if (package.workParent.empty()) {
    const std::optional<std::string> support = supportDir(&failure);
    if (support) {
      package.workParent = *support;
    }
  }
  // supportDir leaves its reason in failure, and then the export is not started. Otherwise
  // writeOfficePackage overwrites failure with its own reason, or empties it on success.
  const bool ok = failure.empty() && writeOfficePackage(package, &failure);
  if (!ok) {
    reportError(-1, "Cannot write the %s \"%s\": %s", what, package.destination.c_str(),
                failure.c_str());
  }
  if (report) {
    *report = failure;
  }
  return ok;
}
