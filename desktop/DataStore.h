// The application's data store: "<data>/Quendra/storedata", a small XML document. It holds no
// data the program reads; the stack is built on first use and saved on request and at quit.
#ifndef QUENDRA_DESKTOP_DATASTORE_H
#define QUENDRA_DESKTOP_DATASTORE_H

#include <memory>
#include <string>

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
  // The folder of the store: the support base + "/" + the bundle name.
  static std::string applicationSupportDirectory();
  // The path of the store file, once the folder exists; empty when the folder cannot be made
  // (the console log says why).
  std::string persistentStoreCoordinator();
  // The context, built on first use; null when the store cannot be set up (an error of the
  // domain "YOUR_ERROR_DOMAIN", code 9999, is presented).
  StoreContext *managedObjectContext();
  // The context when it has been built.
  StoreContext *existingContext() { return context.get(); }

private:
  std::unique_ptr<StoreContext> context;
  std::string storePath;
};

} // namespace desktop

#endif
