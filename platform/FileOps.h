// File operations of the converter: existence, folders with their parents, removal that never
// follows symbolic links, copies of files and trees, moves across file systems, and the
// helpers the driver and the writers call (makeDir, cpFiles, copyIfExists, resourceDir,
// supportDir). Nothing goes through a command interpreter.
#ifndef QUENDRA_PLATFORM_FILEOPS_H
#define QUENDRA_PLATFORM_FILEOPS_H

#include <cstddef>
#include <optional>
#include <string>
#include <system_error>

// Errors the user must see (a failed copy or move of a file the conversion needs) go to the
// presenter. The default writes "Error: <message>" and a newline to standard error; null
// restores it. Safe to call from any thread.
using ErrorPresenter = void (*)(const std::string &message);
void setErrorPresenter(ErrorPresenter presenter);
void presentError(const std::string &message);

// True when a file or folder is at the path (a symbolic link counts by what it points to).
bool fileExists(const std::string &path);

// Creates the folder and every missing folder above it, with the default permissions.
// True when a folder is at the path afterwards.
bool createFolder(const std::string &path, std::error_code *error = nullptr);

// Removes the file or the folder with everything in it. Symbolic links are removed, never
// followed, also when they are swapped in while the removal runs. True when nothing is at
// the path afterwards. "/", "" and paths ending in "." or ".." are refused.
bool removeItem(const std::string &path, std::error_code *error = nullptr);

// Copies a file or a whole folder; symbolic links are copied as links. Fails when something
// is already at the destination.
bool copyItem(const std::string &from, const std::string &to, std::error_code *error = nullptr);

// Moves a file or folder; across file systems it copies and then removes the source. Fails
// when something is already at the destination; a failed copy leaves the source and no
// destination.
bool moveItem(const std::string &from, const std::string &to, std::error_code *error = nullptr);

// When nothing is at the path, creates the folder with the missing folders above it. True
// when a folder is there afterwards.
bool makeDir(const std::string &path);

// Replaces whatever is at `destination` by a copy of `source` (a file or a folder), creating
// the folders above the destination first. A failed copy is presented to the user and gives
// false.
bool cpFiles(const std::string &destination, const std::string &source);

// When `source` exists, replaces whatever is at `destination` by a copy of it; a failed copy
// is presented as in cpFiles and gives false. A missing source changes nothing (true).
bool copyIfExists(const std::string &destination, const std::string &source);

// Longest folder path resourceDir and supportDir hand out, in bytes; a longer one is refused,
// never shortened.
constexpr std::size_t kMaxFolderPathBytes = 255;

// The folder that holds the bundles ("textencode.bundle", ...), without a trailing "/".
std::optional<std::string> resourceDir();

// The per-user work folder named after the executable (without a trailing "/"), created when
// missing.
std::optional<std::string> supportDir();

// The same folder for a caller that needs it: nothing when it is too long or no folder is there
// afterwards, with *problem naming the folder and the reason ("the per-user support folder
// "/x/quendra" cannot be made: Not a directory").
std::optional<std::string> supportDir(std::string *problem);

#endif
