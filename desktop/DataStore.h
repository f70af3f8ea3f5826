// The application's data store: "<data>/Quendra/storedata", a small XML document. It holds no
// data the program reads; the stack is built on first use and saved on request and at quit.
#ifndef QUENDRA_DESKTOP_DATASTORE_H
#define QUENDRA_DESKTOP_DATASTORE_H

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QUndoStack>

namespace desktop {

// The context of the store: its pending changes and their undo history.
class StoreContext {
public:
  explicit StoreContext(std::string storePath) : storePath(std::move(storePath)) {}
  QUndoStack *undoManager() { return &undo; }
  bool hasChanges() const { return changed; }
  void markChanged() { changed = true; }
  // Commits pending edits; false when they cannot be committed.
  bool commitEditing() const { return !refuseCommit; }
  // Writes the store by temporary file and rename; false with `error` set when that fails.
  bool save(std::string *error);

  // Test hooks: a commit that fails, a save that fails.
  bool refuseCommit = false;
  bool failSave = false;

private:
  std::string storePath;
  QUndoStack undo;
  bool changed = false;
};

class DataStore {
public:
  // `report` shows the user why the store cannot be made; it is called once in the store's life,
  // from checkStore.
  explicit DataStore(std::function<void(const std::string &)> report = {})
      : report(std::move(report)) {}

  // The folder of the store: the support base + "/" + the bundle name.
  static std::string applicationSupportDirectory();
  // The path of the store file, once the folder exists; empty when the folder cannot be made,
  // with `reason` set to the system's reason.
  std::string persistentStoreCoordinator(std::string *reason = nullptr);
  // The context, built on first use; null when the store cannot be set up. It never reports:
  // the window asks for it at every keystroke of a text field, and a message opened there would
  // take the keys meant for the field.
  StoreContext *managedObjectContext();
  // Whether the store can be set up (its folder is made when missing). The first failure is
  // written to the console log and reported, naming the folder and the system's reason; later
  // ones pass quietly. The window asks when it opens and when Save is chosen.
  bool checkStore();
  // The context when it has been built.
  StoreContext *existingContext() { return context.get(); }

private:
  std::function<void(const std::string &)> report;
  std::unique_ptr<StoreContext> context;
  std::string storePath;
  bool failureReported = false;
};

} // namespace desktop

#endif
