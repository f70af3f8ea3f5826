// Office Open XML packages (".pptx", ".xlsx") made from a template bundle.
//
// writeOfficePackage runs one export:
//   1. makes a private work folder with mkdtemp: `workParent`/`workPrefix`.<pid>.XXXXXX, mode
//      0700, tracked as scratch of the process (removed by a terminating signal's clean-up, and
//      by a later run once the process no longer runs: removeStaleOfficeWorkFolders);
//   2. copies every entry of `templateFolder` into it, then creates `createFolders` (relative
//      paths of folders the package needs even when empty: git cannot keep empty folders);
//   3. calls each step of `steps` in order with the work folder (no trailing "/"); a step writes
//      parts and returns false, with a message in *failure, to end the export;
//   4. packs the top-level names of the work folder that do not start with "." (in byte order)
//      with `zip -q -n .png:.jpg:.jpeg -r output.zip NAMES...` (pictures, compressed already,
//      are stored as they are), started in the work folder without a shell;
//   5. renames the archive over `destination` (across file systems: copies it to a temporary file
//      beside the destination first, tracked as scratch like the work folder, then renames that).
// The work folder is removed on every way out, without following links. On any failure the
// result is false, *report holds the reason, and the destination is untouched: only a complete
// archive replaces it. Exports may run on several threads at once.
//
// Part helpers for the steps: writePart writes a part in one piece, officeNumber formats an
// integer without the locale.
#ifndef QUENDRA_WRITERS_OFFICEPACKAGE_H
#define QUENDRA_WRITERS_OFFICEPACKAGE_H

#include <functional>
#include <string>
#include <vector>

using OfficePackageStep = std::function<bool(const std::string &workFolder, std::string *failure)>;

struct OfficePackage {
  std::string templateFolder;               // the template bundle, copied whole
  std::string workParent;                   // where the work folder is made
  std::string workPrefix;                   // kPptWorkPrefix, kExcelWorkPrefix
  std::vector<std::string> createFolders;   // relative to the work folder, parents first
  std::vector<OfficePackageStep> steps;     // write the parts
  std::string destination;                  // the package file
  std::string zipProgram = "zip";           // a name looked up on PATH, or a path
  int zipTimeoutSeconds = 300;
};

// The work folder prefixes of the presentation and workbook writers.
constexpr const char *kPptWorkPrefix = "pptTemp";
constexpr const char *kExcelWorkPrefix = "excelTemp";

// Removes the work folders that processes no longer running left in the per-user support
// folder (once in the life of the process).
void removeStaleOfficeWorkFolders();

// Runs the export; true when the destination holds the new package.
bool writeOfficePackage(const OfficePackage &package, std::string *report);

// Folders of an export; an empty one takes its default (the template bundle under the resource
// folder, the per-user support folder, "zip" on PATH). A support folder that cannot be had
// fails the export with its path and the reason (supportDir).
struct OfficeFolders {
  std::string templateFolder;
  std::string workParent;
  std::string zipProgram;
};

// Fills the package's folders from `folders` (`bundle` names the template under the resource
// folder) and runs it. A failure is reported as "Cannot write the <what> "<destination>": ...".
// *report (when given) receives the reason, empty on success.
bool exportOfficePackage(OfficePackage package, const OfficeFolders &folders, const char *bundle,
                         const char *what, std::string *report);

// Message when the zip program cannot be found.
constexpr const char *kZipMissingMessage = "zip not found; install the zip package";

// The declaration every part begins with, followed by a line break.
constexpr const char *kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Creates or truncates the file and writes the text; false with a message in *failure when the
// file cannot be written whole.
bool writePart(const std::string &path, const std::string &text, std::string *failure);

// Decimal text of an integer, independent of the locale.
std::string officeNumber(long long value);

#endif
