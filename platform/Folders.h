// The folders the converter reads from and works in: the resource folder with the bundles,
// the per-user support folders, and the private picture folder of one conversion.
#ifndef QUENDRA_PLATFORM_FOLDERS_H
#define QUENDRA_PLATFORM_FOLDERS_H

#include <optional>
#include <string>

// The application's bundle name: the support folder of the pictures is named after it.
constexpr const char *kBundleName = "Quendra";

// Environment variable that names the resource folder, for tests and unusual installs.
constexpr const char *kResourceDirVariable = "QUENDRA_RESOURCE_DIR";

// The running program's file name without its extension ("quendra"); the bundle name when it
// cannot be told.
std::string executableName();

// The resource folder: $QUENDRA_RESOURCE_DIR when set; the source tree's resources/ for a
// program that lies inside this build tree; the installed share folder otherwise.
std::string resourceFolder();

// The same choice for a given environment value (null when unset) and program path.
std::string resourceFolderFor(const char *override, const std::string &programPath);

// Where the per-user support folders live: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share, else the temporary directory.
std::string supportBase();

// The support folder `name` inside supportBase(), created with its parents when missing.
// No trailing "/".
std::string supportFolder(const std::string &name);

// The stem of picture folder names: "tmpimg.<pid>.XXXXXX".
constexpr const char *kPictureFolderStem = "tmpimg.";

// Makes a fresh picture folder for one conversion, readable by its owner only (0700), with
// mkdtemp: "tmpimg.<pid>.XXXXXX" inside the bundle's support folder, or
// "Quendra-tmpimg.<pid>.XXXXXX" in the temporary directory when that support folder is missing,
// not ours, a symbolic link or writable by others. Folders left in either place by processes
// that no longer run are removed first (removeStalePictureFolders). The folder is tracked as
// scratch (trackScratchPath). The path ends with "/". Nothing when no folder could be made.
// Remove it with removeItem, then untrack it.
std::optional<std::string> makePictureFolder();

// Removes the picture folders of processes that no longer run from both places (once in the
// life of the process, removeStaleScratchOnce); the bundle's support folder only when it is
// private as above.
void removeStalePictureFolders();

#endif
