// The desktop window's test fixture: the window over a gated driver, offscreen, with its opener,
// console and quitting recorded, and the helpers its tests share (waits on the event loop, the
// application log, files, the command line's causes). runWindowTests is each test program's
// main.
#ifndef QUENDRA_TESTS_DESKTOP_SUPPORT_WINDOWTEST_H
#define QUENDRA_TESTS_DESKTOP_SUPPORT_WINDOWTEST_H

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "ScratchFolder.h"
#include "convert/ExportDriver.h"
#include "desktop/Hooks.h"
#include "desktop/MainWindow.h"

using desktop::MainWindow;

// The data folder of the test program (XDG_DATA_HOME), which holds the application log.
extern std::string gDataHome;

inline const std::string kCorpus = std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/";

// Two text pages of 612 x 792 points; RC4 and AES encrypted files (user password "user").
inline const std::string kSample = std::string(QUENDRA_TEST_DATA) + "/sample.pdf";
inline const std::string kRc4 = std::string(QUENDRA_TEST_DATA) + "/document/rc4_r3_128.pdf";
inline const std::string kAes = std::string(QUENDRA_TEST_DATA) + "/document/aes_128.pdf";

bool corpusHas(const std::vector<std::string> &names);

// The longest any wait here lasts: far beyond a run on a loaded machine, so a wait that reaches
// it is a hang (ctest's own limit usually ends the test first).
constexpr int kHangMilliseconds = 10 * 60 * 1000;

// Runs the event loop until `done` holds, testing it after every event; between events the loop
// sleeps. Whatever changes what `done` reads reaches this thread as an event: a hand-off of the
// conversion thread, a notice posted by it or by the driver, a timer, a signal of a model.
// False after kHangMilliseconds.
bool waitFor(const std::function<bool()> &done);

// Wakes the main thread's loop from another thread, so that waitFor tests its condition again.
void wakeMainThread();

// Everything the application log holds.
std::string logText();

void clearLog();

void touch(const std::string &path);

std::string readBytes(const std::string &path);

// Copies a fixture under a new name.
std::string copyAs(const std::string &from, const std::string &to);

std::vector<std::string> namesIn(const std::string &folder);

// What the command line printed: its result lines and its standard error.
struct CommandLineRun {
  std::string out, err;
};

// Runs the command line with its log in `dataFolder` (XDG_DATA_HOME).
CommandLineRun runCommandLine(const std::vector<std::string> &arguments,
                              const std::string &dataFolder);

// The cause the command line gives for a file it cannot convert (to Word unless `options` name
// the target and more) into `folder`: the text of its result line "<name>: error (<cause>)".
std::string commandLineCause(const std::string &file, const std::string &folder,
                             const std::vector<std::string> &options = {"--to", "word"});

// Makes XDG_DATA_HOME `folder` until the end of the scope, then the test program's again.
class DataHome {
public:
  explicit DataHome(const std::string &folder) { setenv("XDG_DATA_HOME", folder.c_str(), 1); }
  ~DataHome() { setenv("XDG_DATA_HOME", gDataHome.c_str(), 1); }
  DataHome(const DataHome &) = delete;
  DataHome &operator=(const DataHome &) = delete;
};

// Closes every message box shown; the text of each, in the order of the top-level windows.
std::vector<std::string> closeMessageBoxes();

// A PDF of these objects (numbered from 1, the first the catalog) with its cross-reference
// table, written at `path`, which is returned.
std::string writePdf(const std::string &path, const std::vector<std::string> &objects);

// A one-page A4 document, 595.276 x 841.89 points, with a filled rectangle.
std::string writeA4Pdf(const std::string &path);

// The big-endian 32-bit number at `at`.
unsigned long bigEndian32(const std::string &bytes, std::size_t at);

QMimeData *fileDrop(const std::vector<std::string> &paths);

// Calls `handle` with the first child widget of type T named `name` once it exists (while a
// modal loop runs).
template <typename T>
void whenShown(QWidget *parent, const char *name, std::function<void(T *)> handle) {
  QTimer::singleShot(10, parent, [parent, name, handle] {
    T *widget = parent->findChild<T *>(name);
    if (widget && widget->isVisible()) {
      handle(widget);
    } else {
      whenShown<T>(parent, name, handle);
    }
  });
}

std::string cell(MainWindow &window, int row, const char *key);

bool endsWith(const std::string &text, const std::string &tail);

// The converter behind a gate: the export with index `holdExport` (0 the first of the window's
// life) waits on the conversion thread until release(), as it starts or, with
// `holdAtProgress`, once it has shown its first progress above 0 %; `beforeExport` runs just
// before each export.
class GatedDriver : public ExportDriver {
public:
  Result exportFile(const EXP_WORD_PARAM &request,
                    const std::function<void(int)> &progress) override {
    const int index = exports++;
    const bool gated = index == holdExport;
    if (gated && !holdAtProgress) {
      hold();
    }
    bool held = false;
    const std::function<void(int)> shown = [&](int percent) {
      progress(percent);
      if (gated && holdAtProgress && !held && percent > 0) {
        held = true;
        hold();
      }
    };
    if (beforeExport) {
      beforeExport(request);
    }
    return ExportDriver::exportFile(request, shown);
  }

  // True while an export waits at the gate.
  bool isWaiting() {
    std::lock_guard<std::mutex> guard(lock);
    return waiting;
  }
  // Opens the gate for good.
  void release() {
    std::lock_guard<std::mutex> guard(lock);
    released = true;
    gate.notify_all();
  }

  std::atomic<int> exports{0}, holdExport{-1};
  std::atomic<bool> holdAtProgress{false};
  std::function<void(const EXP_WORD_PARAM &)> beforeExport;

private:
  void hold() {
    std::unique_lock<std::mutex> guard(lock);
    waiting = true;
    wakeMainThread();
    gate.wait(guard, [this] { return released; });
    waiting = false;
  }

  std::mutex lock;
  std::condition_variable gate;
  bool waiting = false, released = false;
};

// The window with the end of each run counted. The conversion thread's last step, once nothing
// of the run is left to happen (the rows and controls are shown, the log is written), posts a
// notice to the main thread.
class ObservedWindow : public MainWindow {
public:
  using MainWindow::MainWindow;
  void runEnded() override {
    MainWindow::runEnded();
    QMetaObject::invokeMethod(this, [this] { ++runsEnded; }, Qt::QueuedConnection);
  }
  int runsEnded = 0;
};

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    scratch = makeScratchFolder(std::filesystem::temp_directory_path().string(), "desktop");
    previousOpener = desktop::setOpener([this](const QUrl &url) { opened.push_back(url); });
    previousSink =
        desktop::setConsoleSink([this](const std::string &line) { console.push_back(line); });
    previousQuitter = desktop::setQuitter([this] { ++quits; });
    clearLog();
    window = std::make_unique<ObservedWindow>(driver);
    window->show();
  }
  void TearDown() override {
    // A run still going ends before the window: its thread calls back into it.
    driver.release();
    window->CancelThread();
    waitFor([&] { return !window->list().running(); });
    window->list().joinFinishedRun();
    window.reset();
    desktop::setOpener(previousOpener);
    desktop::setConsoleSink(previousSink);
    desktop::setQuitter(previousQuitter);
    removeScratchFolder(scratch);
  }

  // A click on a cell of the table.
  void clickCell(int row, int column) {
    QAbstractItemView *view = window->m_tableView;
    const QRect rect = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  }

  void dropFiles(const std::vector<std::string> &paths) {
    std::unique_ptr<QMimeData> data(fileDrop(paths));
    window->tableAcceptDrop(data.get());
  }

  // Chooses `folder` in the "Save" dialog once it shows: its path typed into the name field, as
  // a user may (what the dialog takes from a selection depends on whether that field has the
  // focus by then).
  void chooseInSaveDialog(const std::string &folder,
                          std::shared_ptr<bool> checked = std::shared_ptr<bool>()) {
    whenShown<QFileDialog>(window.get(), "saveDialog", [folder, checked](QFileDialog *dialog) {
      if (checked) {
        *checked = dialog->labelText(QFileDialog::Accept) == "Save" &&
                   dialog->fileMode() == QFileDialog::Directory &&
                   dialog->testOption(QFileDialog::ShowDirsOnly) &&
                   dialog->windowModality() == Qt::WindowModal;
      }
      // The dialog as a user has it: active, its name field with the focus.
      dialog->activateWindow();
      waitFor([dialog] { return dialog->isActiveWindow(); });
      auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
      if (name) {
        name->setFocus();
        name->setText(QString::fromStdString(folder));
      }
      QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
  }

  // Converts the list into `folder` through the "Save" dialog; the run has started on return.
  void startConversion(const std::string &folder) {
    auto sawSave = std::make_shared<bool>(false);
    chooseInSaveDialog(folder, sawSave);
    window->convert->trigger();
    EXPECT_TRUE(*sawSave);
    EXPECT_EQ(window->list().strSavePath, folder + "/");
    EXPECT_TRUE(window->list().running()) << "no run started";
  }

  // Runs the list into `folder` and waits for the end of that run.
  void convertAll(const std::string &folder) {
    const int ended = window->runsEnded;
    startConversion(folder);
    EXPECT_TRUE(waitForRunEnd(ended)) << "the conversion did not end";
  }

  // Waits until a run has ended after `ended` runs.
  bool waitForRunEnd(int ended) {
    return waitFor([&] { return window->runsEnded > ended; });
  }

  // The local paths opened so far.
  std::vector<std::string> openedPaths() const {
    std::vector<std::string> paths;
    for (const QUrl &url : opened) {
      paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
  }

  // The menu of the menu bar with this title.
  QMenu *menu(const QString &title) {
    for (QAction *action : window->menuBar()->actions()) {
      if (action->menu() && action->text() == title) {
        return action->menu();
      }
    }
    return nullptr;
  }

  GatedDriver driver;
  std::unique_ptr<ObservedWindow> window;
  std::string scratch;
  std::vector<QUrl> opened;
  std::vector<std::string> console;
  int quits = 0;
  std::function<void(const QUrl &)> previousOpener;
  std::function<void(const std::string &)> previousSink;
  std::function<void()> previousQuitter;
};

// The main of a window test program: the offscreen platform, a data folder of its own, the
// application, then the tests.
int runWindowTests(int argc, char **argv);

#endif
