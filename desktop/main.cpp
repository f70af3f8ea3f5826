// The desktop program: the main window over the file list and its conversion.
#include <QApplication>

#include <cstdio>
#include <new>

#include "convert/ExportDriver.h"
#include "desktop/MainWindow.h"
#include "platform/Folders.h"

int main(int argc, char **argv) {
  try {
    // The per-user support folder (the log lives in it).
    supportFolder(executableName());
    QApplication application(argc, argv);
    application.setApplicationName(kBundleName);
    ExportDriver driver;
    desktop::MainWindow window(driver);
    window.show();
    window.applicationDidFinishLaunching();
    return application.exec();
  } catch (const std::bad_alloc &) {
    // Out of memory outside a file's conversion (each of those fails its row alone).
    std::fputs("Out of memory\n", stderr);
    return 1;
  }
}
