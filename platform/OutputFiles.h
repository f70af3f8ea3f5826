// Outputs that appear whole or not at all, and the scratch files and folders of a run.
//
// An output is written under a temporary name in its destination folder, flushed to disk, and
// only then given its final name with a rename that never replaces anything: the wanted name,
// else "title(1).ext", "title(2).ext", ... (a folder: "name(1)", "name(2)", ...). Two processes
// writing into one folder thus never share a name, and a cancelled or failed output leaves no
// file under a final name.
//
// Temporary outputs and work folders carry the process id in their names
// (".quendra-<pid>.XXXXXX", "tmpimg.<pid>.XXXXXX"), so a later run can remove those of a
// process that was killed. While they exist they are tracked, so that the thread that handles a
// terminating signal can remove them before the process ends.
//
// Once that removal has begun, a thread that asks to make, track, drop, rename or remove a
// scratch entry, or to begin scratch work, is stopped for good (the call never returns): nothing
// is made or published again beside or inside what the removal takes.
#ifndef QUENDRA_PLATFORM_OUTPUTFILES_H
#define QUENDRA_PLATFORM_OUTPUTFILES_H

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

//----- scratch paths of the running process

// Adds or drops a file or folder that must not outlive the process. Thread-safe.
void trackScratchPath(const std::string &path);
void untrackScratchPath(const std::string &path);

// True while the path is tracked.
bool scratchPathTracked(const std::string &path);

// Removes the tracked path with everything in it and drops it; false when something is left.
bool releaseScratchPath(const std::string &path);

// Makes the tracked folder again (owner only) when it is missing, in one step that the removal
// for exit cannot come between. False when the path is not tracked or no folder can be made.
bool remakeScratchFolder(const std::string &path);

// A stretch of work that makes entries inside tracked folders (page images, pictures, the files
// of a site or a package): the removal for exit waits for the stretches under way, up to its
// bound. Stretches may nest; entering one once the removal has begun stops the thread.
class ScratchWork {
public:
  ScratchWork();
  ~ScratchWork();
  ScratchWork(const ScratchWork &) = delete;
  ScratchWork &operator=(const ScratchWork &) = delete;
};

// Stops the calling thread for good once the removal for exit has begun; else returns at once.
void stopIfExiting();

// What the removal for exit left.
struct ScratchExit {
  bool listed = true;            // false: the list stayed locked, nothing was removed
  std::vector<std::string> left; // tracked paths still there, without a trailing "/"
};

// For the thread that handles a terminating signal (not a signal handler); the process ends
// next. Stops every later change of the scratch list, waits up to `waitForWork` for the
// ScratchWork stretches under way, then removes every tracked path, again while entries come
// back, for up to `retryFor`, and reports what is still there.
ScratchExit removeScratchPathsForExit(std::chrono::milliseconds waitForWork,
                                      std::chrono::milliseconds retryFor);

// Makes a fresh folder "<prefix>XXXXXX" (mkdtemp, owner only) and tracks it, in one step that
// a removal for exit cannot come between. The path ends with "/"; nothing on failure.
std::optional<std::string> makeScratchFolder(const std::string &prefix);

// Makes a fresh empty file ".quendra-<pid>.XXXXXX" (owner only) in `folder` and tracks it, in
// one step that a removal for exit cannot come between; *fd is open on it for writing. Nothing
// on failure, with errno set.
std::optional<std::string> makeScratchFile(const std::string &folder, int *fd);

// Renames `from` onto `to` (replacing it), in one step that a removal for exit cannot come
// between. False with errno set when the rename fails.
bool renameScratch(const std::string &from, const std::string &to);

// "<stem><pid>." for this process: the start of the names of its scratch entries.
std::string scratchNamePrefix(const std::string &stem);

// Removes the entries of `folder` named "<stem><pid>.<anything>" whose process no longer exists
// (kill gives ESRCH) and that belong to this user, files and folders alike; links are never
// followed. The number of entries removed.
int removeStaleScratch(const std::string &folder, const std::string &stem);

// removeStaleScratch for a folder and stem once in the life of the process; later calls remove
// nothing (0).
int removeStaleScratchOnce(const std::string &folder, const std::string &stem);

//----- outputs

// What publishing asks of the file system: a rename that claims a name (tried or done), and a
// flush of a file or folder to disk.
enum class OutputCall { kRename, kSync };

// Sees every such call with its path (the rename's source), for tests that count them; none
// by default. Not to be changed while outputs are published.
void setOutputCallObserver(std::function<void(OutputCall, const std::string &)> observer);

// Told the path claimed each time an output gets its final name, in the step that claims it:
// a removal for exit comes wholly before the rename or after the listener returned. The
// listener must not touch the scratch list. None by default; not to be changed while outputs
// are published.
void setPublishListener(std::function<void(const std::string &)> listener);

class PendingOutput {
public:
  enum class Kind { kFile, kFolder };

  // A new empty temporary file (or folder) in the folder of `wantedPath`, with the permissions
  // a new file gets there, tracked as scratch. Stale temporaries of killed runs in that folder
  // are removed first (removeStaleScratchOnce). Null with *error set on failure.
  static std::unique_ptr<PendingOutput> create(const std::string &wantedPath, Kind kind,
                                               std::error_code *error = nullptr);
  // Removes the temporary unless it was published or replaced onto its destination.
  ~PendingOutput();
  PendingOutput(const PendingOutput &) = delete;
  PendingOutput &operator=(const PendingOutput &) = delete;

  // The temporary path that the writers fill.
  const std::string &path() const { return tempPath; }
  const std::string &wantedPath() const { return wanted; }

  // Flushes the temporary to disk and claims the first free name of the wanted path and its
  // "(n)" forms. The path claimed, or nothing with *error set (the temporary stays until the
  // object ends).
  std::optional<std::string> publish(std::error_code *error = nullptr);

  // Flushes the temporary to disk and renames it onto the wanted path, replacing what is there.
  bool replace(std::error_code *error = nullptr);

  // Removes the temporary now.
  void discard();

private:
  PendingOutput(std::string wantedA, std::string tempA, Kind kindA);
  bool flushToDisk(std::error_code *error) const;
  void finished();

  std::string wanted;
  std::string tempPath;
  Kind kind;
  bool done = false;
};

#endif
