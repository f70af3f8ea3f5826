#include "desktop/DataStore.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <QMessageBox>

#include "desktop/Hooks.h"
#include "platform/Folders.h"

namespace desktop {

bool StoreContext::save(std::string *error) {
  if (failSave) {
    *error = "The store could not be saved.";
    return false;
  }
  const std::string temporary = storePath + ".tmp";
  std::FILE *file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    *error = "The store could not be written.";
    return false;
  }
  static const char kDocument[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<database>\n</database>\n";
  const bool written = std::fwrite(kDocument, 1, sizeof kDocument - 1, file) ==
                       sizeof kDocument - 1;
  const bool closed = std::fclose(file) == 0;
  std::error_code failure;
  if (written && closed) {
    std::filesystem::rename(temporary, storePath, failure);
  }
  if (!written || !closed || failure) {
    std::filesystem::remove(temporary, failure);
    *error = "The store could not be written.";
    return false;
  }
  changed = false;
  return true;
}

std::string DataStore::applicationSupportDirectory() {
  return supportBase() + "/" + kBundleName;
}

std::string DataStore::persistentStoreCoordinator() {
  if (!storePath.empty()) {
    return storePath;
  }
  const std::string folder = applicationSupportDirectory();
  std::error_code failure;
  if (!std::filesystem::is_directory(folder, failure)) {
    std::filesystem::create_directories(folder, failure);
    if (failure) {
      consoleLog("Error creating application support directory at " + folder + " : " +
                 failure.message());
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
    QMessageBox box(QMessageBox::Critical, "Quendra", "Failed to initialize the store",
                    QMessageBox::Ok);
    box.setInformativeText("There was an error building up the data file.");
    box.setDetailedText("YOUR_ERROR_DOMAIN 9999");
    box.exec();
    return nullptr;
  }
  context = std::make_unique<StoreContext>(path);
  return context.get();
}

} // namespace desktop
