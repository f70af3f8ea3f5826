// Drives the real window through its main states on an X screen and saves a picture of the
// whole screen for each: tools/screenshots.sh runs it under xvfb-run.
//
//     desktop_screenshots OUTPUT_FOLDER CORPUS_FOLDER
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include "convert/ExportDriver.h"
#include "desktop/Hooks.h"
#include "desktop/MainWindow.h"

namespace {

QString gOutput;
bool gFailed = false;

void settle(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void shoot(const char *name) {
  settle(300);
  QScreen *screen = QApplication::primaryScreen();
  const QPixmap picture = screen->grabWindow(0);
  const QString path = gOutput + "/" + name + ".png";
  if (picture.isNull() || !picture.save(path, "PNG")) {
    std::fprintf(stderr, "screenshots: cannot save %s\n", qPrintable(path));
    gFailed = true;
  }
}

void drop(desktop::MainWindow &window, const QStringList &paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString &path : paths) {
    urls << QUrl::fromLocalFile(path);
  }
  data.setUrls(urls);
  window.tableAcceptDrop(&data);
}

} // namespace

int main(int argc, char **argv) {
  QApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: desktop_screenshots OUTPUT_FOLDER CORPUS_FOLDER\n");
    return 2;
  }
  gOutput = argv[1];
  const QString corpus = QString(argv[2]) + "/";
  desktop::setOpener([](const QUrl &) {});
  ExportDriver driver;
  desktop::MainWindow window(driver);
  window.show();
  window.applicationDidFinishLaunching();
  shoot("01-empty-window");

  // The fifth row's file is damaged (it converts with a problem); the last row is encrypted
  // with AES: it fails as soon as it is added.
  drop(window, {corpus + "h05_rc4_40.pdf", corpus + "h05_rc4_40.pdf",
                corpus + "h07_rc4_128_owner_only.pdf", corpus + "h00_base.pdf",
                corpus + "h13_junk_prefix_broken_xref.pdf", corpus + "i1_long_text.pdf",
                corpus + "c1_table_grid.pdf", corpus + "h10_aes_128.pdf"});
  window.shouldTrackCell(1, 0);
  window.pwuser->setText("userpw");
  window.setpw_ok();
  shoot("02-lock-states");

  window.radio_excel();
  shoot("03-excel-layout");
  window.radio_image();
  window.pubformat->setCurrentIndex(1);
  window.pubChange();
  shoot("04-image-options");
  window.radio_word();

  window.shouldTrackCell(0, 0);
  QTest::keyClicks(window.pwuser, "secret");
  shoot("05-password-sheet");
  window.setpw_cancel();

  window.shouldTrackCell(3, 2);
  window.radioRanges->setChecked(true);
  window.rangepages->setText("2-3");
  shoot("06-range-sheet");
  window.setsr_cancel();

  // Convert into a scratch folder; picture the run once a row shows a percentage.
  const QString folder = gOutput + "/.converted";
  QDir().mkpath(folder);
  // The folder's path typed into the name field: what the dialog takes from a selection
  // depends on whether that field has the focus by then.
  QTimer::singleShot(50, &window, [&] {
    if (auto *dialog = window.findChild<QFileDialog *>("saveDialog")) {
      if (auto *name = dialog->findChild<QLineEdit *>("fileNameEdit")) {
        name->setText(folder);
      }
      QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    }
  });
  window.Conver();
  bool shotRun = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  while (window.list().running() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto &rows = window.list().m_data;
    const std::string progress = rows.size() > 5 ? rows[5].at("Progress") : "";
    if (!shotRun && !progress.empty() && progress.back() == '%') {
      shotRun = true;
      shoot("07-running-conversion");
      // The File menu during the run: its list commands are off, like the toolbar's and the
      // format choices.
      QMenuBar *bar = window.menuBar();
      window.fileMenu->popup(
          bar->mapToGlobal(bar->actionGeometry(window.fileMenu->menuAction()).bottomLeft()));
      shoot("10-controls-during-run");
      window.fileMenu->close();
      window.CancelThread();
    }
  }
  if (!shotRun) {
    std::fprintf(stderr, "screenshots: no percentage seen\n");
    gFailed = true;
  }
  shoot("08-finished-with-cancel");

  // The failed AES row with its cause as tooltip, and the damaged file's row with its problem.
  QAbstractItemView *table = window.m_tableView;
  const auto showTooltip = [table](int row) {
    const QModelIndex index = table->model()->index(row, 3);
    const QRect cell = table->visualRect(index);
    QToolTip::showText(table->viewport()->mapToGlobal(cell.center()),
                       index.data(Qt::ToolTipRole).toString(), table->viewport());
  };
  showTooltip(7);
  shoot("09-failed-row-tooltip");
  QToolTip::hideText();
  if (window.list().m_data[4].at("problems").empty()) {
    std::fprintf(stderr, "screenshots: the damaged file's row shows no problem\n");
    gFailed = true;
  }
  showTooltip(4);
  shoot("11-problems-tooltip");
  QToolTip::hideText();
  QDir(folder).removeRecursively();
  return gFailed ? 1 : 0;
}
