/*
 * Works out where the program finds its resources and keeps its per-user data, and makes the
 * folders that hold pictures. The environment is asked first, then the path of the running
 * executable or the password database, and the temporary directory comes last. Apart from the
 * paths compiled in, nothing is cached, so a changed variable takes effect at the next call.
 * makePictureFolder ties the parts together: it makes the support folder, clears stale picture
 * folders, then creates a new one.
 */
#include "platform/Folders.h"

#include "base/WqStringFunctions.h"
#include "platform/FileOps.h"
#include "platform/OutputFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string programPath() {
  char buffer[PATH_MAX];
  // readlink adds no terminating null, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) {
    return std::string();
  }
  return std::string(buffer, static_cast<size_t>(n));
}

// The real form of a path, or the path itself when it cannot be resolved.
std::string realPath(const std::string &path) {
  // The overload that throws (a failed allocation inside the noexcept one ends the program).
  try {
    return std::filesystem::canonical(path).string();
  } catch (const std::filesystem::filesystem_error &) {
    return path;
  }
}

bool isInside(const std::string &path, const std::string &folder) {
  // The character after the prefix must be a slash: "/a/build/bin" is inside "/a/build", but
  // "/a/build2/bin" and "/a/build" itself are not.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

std::string homeFolder() {
  const char *home = std::getenv("HOME");
  if (home && home[0] == '/') {
    return home;
  }
  if (struct passwd *pw = ::getpwuid(::getuid())) {
    if (pw->pw_dir && pw->pw_dir[0] == '/') {
      return pw->pw_dir;
    }
  }
  return std::string();
}

// "/" becomes "": a name is appended after a "/".
std::string withoutTrailingSlash(std::string path) {
  while (!path.empty() && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

std::string temporaryFolder() {
  std::string tmp;
  // temp_directory_path throws when the directory it finds is unusable; tmp then stays empty and
  // "/tmp" is returned.
  try {
    tmp = std::filesystem::temp_directory_path().string();
  } catch (const std::filesystem::filesystem_error &) {
  }
  return tmp.empty() ? "/tmp" : withoutTrailingSlash(tmp);
}

// A folder of ours that nobody else can change: not a link, owned by us, not writable by
// group or others.
bool isPrivateFolder(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::string executableName() {
  std::string name = GetTitleFromFullPath(programPath());
  if (name.empty()) {
    name = GetTitleFromFullPath(program_invocation_short_name);
  }
  return name.empty() ? std::string(kBundleName) : name;
}

std::string resourceFolderFor(const char *override, const std::string &program) {
  if (override && override[0] != '\0') {
    return override;
  }
  // Both paths are resolved first, since a symbolic link in either would defeat the plain text
  // comparison in isInside.
  if (!program.empty() && isInside(realPath(program), realPath(QUENDRA_BUILD_TREE))) {
    return QUENDRA_SOURCE_RESOURCES;
  }
  return QUENDRA_INSTALLED_RESOURCES;
}

std::string resourceFolder() {
  return resourceFolderFor(std::getenv(kResourceDirVariable), programPath());
}

std::string supportBase() {
  const char *data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') {
    return withoutTrailingSlash(data);
  }
  std::string home = homeFolder();
  if (!home.empty()) {
    // With a home of "/" the slash is stripped first, giving "/.local/share" and not
    // "//.local/share".
    return withoutTrailingSlash(home) + "/.local/share";
  }
  return temporaryFolder();
}

std::string supportFolder(const std::string &name) {
  std::string folder = supportBase() + "/" + name;
  // The result is not checked here, so the returned path may name no folder; makePictureFolder
  // finds out through isPrivateFolder.
  makeDir(folder);
  return folder;
}

namespace {

// The stem of picture folders in the temporary directory.
std::string temporaryPictureStem() {
  return std::string(kBundleName) + "-" + kPictureFolderStem;
}

} // namespace

void removeStalePictureFolders() {
  const std::string bundle = supportBase() + "/" + kBundleName;
  if (isPrivateFolder(bundle)) {
    removeStaleScratchOnce(bundle, kPictureFolderStem);
  }
  removeStaleScratchOnce(temporaryFolder(), temporaryPictureStem());
}

std::optional<std::string> makePictureFolder() {
  std::string bundle = supportFolder(kBundleName);
  removeStalePictureFolders();
  std::optional<std::string> folder;
  if (isPrivateFolder(bundle)) {
    folder = makeScratchFolder(bundle + "/" + scratchNamePrefix(kPictureFolderStem));
  }
  // Reached when the support folder is not private or the scratch folder could not be made in it;
  // the longer stem marks the folder as ours among other programs' entries.
  if (!folder) {
    folder = makeScratchFolder(temporaryFolder() + "/" + scratchNamePrefix(temporaryPictureStem()));
  }
  return folder;
}
