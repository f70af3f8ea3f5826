// The desktop program: the main window over the file list and its conversion.
#include <QApplication>

#include "convert/ExportDriver.h"
#include "desktop/MainWindow.h"
#include "platform/Folders.h"

int main(int argc, char **argv) {
  // The per-user support folder (the log lives in it).
  supportFolder(executableName());
  QApplication application(argc, argv);
  application.setApplicationName(kBundleName);
  ExportDriver driver;
  desktop::MainWindow window(driver);
  window.show();
  window.applicationDidFinishLaunching();
  return application.exec();
}
