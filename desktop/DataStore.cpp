/*
 * Sets up the store file in the application's support folder and writes it.
 * persistentStoreCoordinator makes the folder when needed and remembers the path;
 * managedObjectContext builds one context on that path and returns it from then on. checkStore
 * runs the same set-up but also reports the first failure. StoreContext::save writes a fixed
 * document to a temporary file and renames it over the store, so a failed write leaves the earlier
 * store in place.
 */
#include "desktop/DataStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "desktop/Hooks.h"
#include "platform/Folders.h"

namespace desktop {

bool StoreContext::save(std::string *error) {
  if (failSave) {
    *error = "The store could not be saved.";
    return false;
  }
  const std::string temporary = storePath + ".tmp";
  auto failed = [&](int number) {
    *error = "The data store " + storePath + " cannot be written: " + std::strerror(number) + ".";
    return false;
  };
  errno = 0;
  std::FILE *file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    return failed(errno);
  }
  static const char kDocument[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<database>\n</database>\n";
  // Cleared so that a value left by an earlier call is not taken for the cause of a failed write.
  errno = 0;
  const bool written = std::fwrite(kDocument, 1, sizeof kDocument - 1, file) ==
                       sizeof kDocument - 1;
  int number = errno;
  const bool closed = std::fclose(file) == 0;
  // Buffered bytes may be written only by fclose, so it can fail after a good fwrite. The earlier
  // error wins when both set one.
  number = number != 0 ? number : errno;
  std::error_code failure;
  if (written && closed) {
    std::filesystem::rename(temporary, storePath, failure);
    number = failure.value();
  }
  if (!written || !closed || failure) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    // EIO stands in when a step failed without leaving an error number, since 0 would describe a
    // success.
    return failed(number != 0 ? number : EIO);
  }
  // Cleared only after the rename, so a failed save still counts as having changes.
  changed = false;
  return true;
}

std::string DataStore::applicationSupportDirectory() {
  return supportBase() + "/" + kBundleName;
}

std::string DataStore::persistentStoreCoordinator(std::string *reason) {
  if (!storePath.empty()) {
    return storePath;
  }
  const std::string folder = applicationSupportDirectory();
  std::error_code failure;
  if (!std::filesystem::is_directory(folder, failure)) {
    std::filesystem::create_directories(folder, failure);
    if (failure) {
      if (reason) {
        *reason = failure.message();
      }
      // storePath is still empty here, so the next call tries again and succeeds once the folder
      // can be made.
      return "";
    }
  }
  storePath = folder + "/storedata";
  return storePath;
}

StoreContext *DataStore::managedObjectContext() {
  if (context) {
    return context.get();
  }
  const std::string path = persistentStoreCoordinator();
  if (path.empty()) {
    return nullptr;
  }
  context = std::make_unique<StoreContext>(path);
  return context.get();
}

bool DataStore::checkStore() {
  std::string reason;
  if (!persistentStoreCoordinator(&reason).empty()) {
    return true;
  }
  if (!failureReported) {
    failureReported = true;
    const std::string folder = applicationSupportDirectory();
    consoleLog("Error creating application support directory at " + folder + " : " + reason);
    if (report) {
      report("The data store cannot be made in " + folder + ": " + reason + ".");
    }
  }
  return false;
}

} // namespace desktop
