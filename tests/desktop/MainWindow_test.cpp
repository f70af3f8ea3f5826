// The desktop window driven offscreen: start-up, the format choices, adding and dropping files,
// the sheets, a conversion with progress and Cancel, quitting. Corpus cases skip without it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "ScratchFolder.h"
#include "convert/ExportDriver.h"
#include "desktop/Hooks.h"
#include "desktop/MainWindow.h"

namespace fs = std::filesystem;
using desktop::MainWindow;

namespace {

std::string gDataHome;

const std::string kCorpus = std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/";

bool corpusHas(const std::vector<std::string> &names) {
  for (const std::string &name : names) {
    if (!fs::exists(kCorpus + name)) {
      return false;
    }
  }
  return true;
}

// Runs the event loop until `done` holds or `milliseconds` pass.
bool waitUntil(const std::function<bool()> &done, int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Everything the application log holds.
std::string logText() {
  std::string all;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(gDataHome, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->path().extension() == ".log") {
      std::ifstream in(it->path());
      std::stringstream text;
      text << in.rdbuf();
      all += text.str();
    }
  }
  return all;
}

void clearLog() {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(gDataHome, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->path().extension() == ".log") {
      std::ofstream(it->path(), std::ios::trunc);
    }
  }
}

void touch(const std::string &path) { std::ofstream(path) << "%PDF-1.4\n"; }

QMimeData *fileDrop(const std::vector<std::string> &paths) {
  auto *data = new QMimeData;
  QList<QUrl> urls;
  for (const std::string &path : paths) {
    urls << QUrl::fromLocalFile(QString::fromStdString(path));
  }
  data->setUrls(urls);
  return data;
}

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

std::string cell(MainWindow &window, int row, const char *key) {
  const PdfRow &entry = window.list().m_data.at(row);
  auto found = entry.find(key);
  return found == entry.end() ? std::string("<none>") : found->second;
}

bool endsWith(const std::string &text, const std::string &tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(),
                                                    tail) == 0;
}

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    scratch = makeScratchFolder(fs::temp_directory_path().string(), "desktop");
    previousOpener = desktop::setOpener([this](const QUrl &url) { opened.push_back(url); });
    previousSink =
        desktop::setConsoleSink([this](const std::string &line) { console.push_back(line); });
    previousQuitter = desktop::setQuitter([this] { ++quits; });
    clearLog();
    window = std::make_unique<MainWindow>(driver);
    window->show();
  }
  void TearDown() override {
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

  // Converts the list into `folder` through the "Save" dialog.
  void startConversion(const std::string &folder) {
    bool sawSave = false;
    whenShown<QFileDialog>(window.get(), "saveDialog", [&](QFileDialog *dialog) {
      sawSave = dialog->labelText(QFileDialog::Accept) == "Save" &&
                dialog->fileMode() == QFileDialog::Directory &&
                dialog->testOption(QFileDialog::ShowDirsOnly) &&
                dialog->windowModality() == Qt::WindowModal;
      dialog->setDirectory(QString::fromStdString(folder));
      dialog->selectFile(QString::fromStdString(folder));
      QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    window->convert->trigger();
    EXPECT_TRUE(sawSave);
  }

  ExportDriver driver;
  std::unique_ptr<MainWindow> window;
  std::string scratch;
  std::vector<QUrl> opened;
  std::vector<std::string> console;
  int quits = 0;
  std::function<void(const QUrl &)> previousOpener;
  std::function<void(const std::string &)> previousSink;
  std::function<void()> previousQuitter;
};

TEST_F(WindowTest, StartUpSetsUpTheWindowTableAndControls) {
  MainWindow &w = *window;
  EXPECT_EQ(w.size(), QSize(772, 450));
  ASSERT_EQ(w.m_tableView->columnCount(), 4);
  const char *const identifiers[] = {"p", "Name", "set", "Progress"};
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(w.m_tableView->horizontalHeaderItem(column)->data(Qt::UserRole).toString(),
              identifiers[column]);
  }
  EXPECT_EQ(w.m_tableView->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_TRUE(w.m_tableView->acceptDrops());
  EXPECT_TRUE(w.m_tableView->dragEnabled());
  for (QAction *off : {w.convert, w.removebtn, w.clearbtn, w.btncancel}) {
    EXPECT_FALSE(off->isEnabled()) << off->text().toStdString();
  }
  for (QAction *on : {w.addfile, w.browse, w.open}) {
    EXPECT_TRUE(on->isEnabled()) << on->text().toStdString();
  }
  EXPECT_TRUE(w.matrixword->isChecked());
  for (QRadioButton *off : {w.matrixppt, w.matrixexcel, w.matrixtxt, w.matrixhtml,
                            w.matriximage}) {
    EXPECT_FALSE(off->isChecked());
    EXPECT_FALSE(off->autoExclusive());
  }
  EXPECT_FALSE(w.matrixexceloption->isVisible());
  EXPECT_FALSE(w.imgview->isVisible());
  EXPECT_EQ(w.tfdpi->text(), "72");
  ASSERT_EQ(w.pubformat->count(), 3);
  EXPECT_EQ(w.pubformat->itemText(0), "JPEG");
  EXPECT_EQ(w.pubformat->itemText(1), "PNG");
  EXPECT_EQ(w.pubformat->itemText(2), "TIFF");
  EXPECT_EQ(w.list().nFormat, kTargetWord);
  EXPECT_FALSE(w.firstMenu->actions().at(1)->isVisible());

  w.applicationDidFinishLaunching();
  EXPECT_TRUE(w.firstMenu->actions().at(1)->isVisible());
  EXPECT_TRUE(w.firstMenu->actions().at(2)->isVisible());
  EXPECT_TRUE(w.lastMenu->actions().at(1)->isVisible());
  EXPECT_FALSE(w.iconimageview->pixmap().isNull()) << "velquen.icns did not load";
  EXPECT_NE(logText().find("app load finished"), std::string::npos);
  w.hideItem();
  EXPECT_FALSE(w.lastMenu->actions().at(1)->isVisible());
}

TEST_F(WindowTest, FormatRadiosChooseTheTargetAndMoveTheLowerControls) {
  MainWindow &w = *window;
  QWidget *const lower[] = {w.matrixtxt, w.matrixhtml, w.matriximage, w.imgview};
  std::vector<int> start;
  for (QWidget *widget : lower) {
    start.push_back(widget->y());
  }
  auto expectMoved = [&](int by, const char *when) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(lower[i]->y(), start[i] + by) << when << " control " << i;
    }
  };
  QTest::mouseClick(w.matrixexcel, Qt::LeftButton);
  EXPECT_EQ(w.list().nFormat, kTargetExcel);
  EXPECT_TRUE(w.matrixexceloption->isVisible());
  EXPECT_FALSE(w.matrixword->isChecked());
  expectMoved(42, "excel");
  w.radio_excel();
  expectMoved(42, "excel twice");
  w.radio_word();
  expectMoved(0, "word");
  EXPECT_FALSE(w.matrixexceloption->isVisible());

  struct Case {
    QRadioButton *radio;
    int format;
    bool imageOptions;
  } cases[] = {{w.matrixppt, kTargetPowerPoint, false}, {w.matrixtxt, kTargetText, false},
               {w.matrixhtml, kTargetHtml, false},      {w.matriximage, kTargetImage, true},
               {w.matrixword, kTargetWord, false}};
  for (const Case &c : cases) {
    QTest::mouseClick(c.radio, Qt::LeftButton);
    EXPECT_EQ(w.list().nFormat, c.format);
    EXPECT_EQ(w.imgview->isVisible(), c.imageOptions) << c.format;
    for (QRadioButton *other : {w.matrixword, w.matrixppt, w.matrixexcel, w.matrixtxt,
                                w.matrixhtml, w.matriximage}) {
      EXPECT_EQ(other->isChecked(), other == c.radio);
    }
    expectMoved(0, "other format");
  }

  // The console lines of the Excel option and the image type.
  w.radio_excel();
  QTest::mouseClick(w.excelPerTable, Qt::LeftButton);
  EXPECT_EQ(w.list().nExcelFormat, 0);
  QTest::mouseClick(w.excelPerPage, Qt::LeftButton);
  EXPECT_EQ(w.list().nExcelFormat, 1);
  w.pubformat->setCurrentIndex(1);
  w.pubChange();
  EXPECT_EQ(w.list().imagetype.value_or(""), "PNG");
  EXPECT_EQ(console, (std::vector<std::string>{"0", "1", "pubChange"}));
  w.tfdpi->setText("150");
  EXPECT_EQ(w.list().tfdpi, "150");
}

TEST_F(WindowTest, DropsAddPdfFilesOnly) {
  MainWindow &w = *window;
  const std::string pdf = scratch + "/A.PDF", notes = scratch + "/notes.txt";
  touch(pdf);
  touch(notes);

  // Only text on an empty list: nothing added, the buttons stay off, an error is logged.
  dropFiles({notes});
  EXPECT_TRUE(w.list().m_data.empty());
  EXPECT_FALSE(w.convert->isEnabled());
  EXPECT_FALSE(w.removebtn->isEnabled());
  EXPECT_FALSE(w.clearbtn->isEnabled());
  EXPECT_NE(logText().find("add files error"), std::string::npos);
  clearLog();

  // A real drag onto the table: drops go to the widget the drag entered.
  std::unique_ptr<QMimeData> data(fileDrop({pdf, notes}));
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(w.m_tableView->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.m_tableView->viewport(), &drop);
  ASSERT_EQ(w.list().m_data.size(), 1u);
  EXPECT_EQ(cell(w, 0, "Name"), pdf);
  EXPECT_EQ(cell(w, 0, "pptxpath"), "");
  EXPECT_EQ(cell(w, 0, "encrypt"), "0");
  EXPECT_TRUE(endsWith(cell(w, 0, "p"), "/normal.ico"));
  EXPECT_TRUE(endsWith(cell(w, 0, "set"), "/set.ico"));
  EXPECT_EQ(w.m_tableView->rowCount(), 1);
  EXPECT_EQ(w.m_tableView->item(0, 1)->text().toStdString(), pdf);
  EXPECT_FALSE(w.m_tableView->item(0, 0)->icon().isNull());
  EXPECT_TRUE(w.convert->isEnabled() && w.removebtn->isEnabled() && w.clearbtn->isEnabled());
  const std::string log = logText();
  const std::size_t begin = log.find("add files begin from drop");
  ASSERT_NE(begin, std::string::npos);
  EXPECT_NE(log.find("add files success", begin), std::string::npos);

  // The list's own rows dragged back add nothing.
  w.m_tableView->selectRow(0);
  std::unique_ptr<QMimeData> own(
      w.m_tableView->model()->mimeData(w.m_tableView->selectionModel()->selectedIndexes()));
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->hasFormat(desktop::kRowsMimeType));
  w.tableAcceptDrop(own.get());
  EXPECT_EQ(w.list().m_data.size(), 1u);

  // "Progress" of a row never converted opens nothing; removing the last row turns the
  // buttons off.
  clickCell(0, 3);
  EXPECT_TRUE(opened.empty());
  clickCell(0, 1);
  w.removeEntry();
  EXPECT_TRUE(w.list().m_data.empty());
  EXPECT_EQ(w.m_tableView->rowCount(), 0);
  EXPECT_FALSE(w.convert->isEnabled() || w.removebtn->isEnabled() || w.clearbtn->isEnabled());

  dropFiles({pdf, pdf});
  EXPECT_EQ(w.list().m_data.size(), 2u);
  w.clear_record();
  EXPECT_TRUE(w.list().m_data.empty());
  EXPECT_FALSE(w.convert->isEnabled() || w.removebtn->isEnabled() || w.clearbtn->isEnabled());
}

TEST_F(WindowTest, AddDialogAllowsTheSevenSpellingsOnly) {
  MainWindow &w = *window;
  for (const char *name : {"x.pdf", "X.PDF", "x.PdF"}) {
    touch(scratch + "/" + name);
  }
  w.addEntry();
  auto *dialog = w.findChild<QFileDialog *>("addDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  dialog->setDirectory(QString::fromStdString(scratch));
  auto *view = dialog->findChild<QListView *>("listView");
  ASSERT_NE(view, nullptr);
  auto listed = [view] {
    QStringList names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
      names << view->model()->index(row, 0, root).data().toString();
    }
    names.sort();
    return names;
  };
  waitUntil([&] { return listed().size() >= 2; }, 10000);
  // Give the folder model time to list anything more.
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(listed(), (QStringList{"X.PDF", "x.pdf"}));

  // A name typed by hand with another spelling is not added.
  emit dialog->filesSelected({QString::fromStdString(scratch + "/x.pdf"),
                              QString::fromStdString(scratch + "/X.PDF"),
                              QString::fromStdString(scratch + "/x.PdF")});
  dialog->close();
  ASSERT_EQ(w.list().m_data.size(), 2u);
  EXPECT_EQ(cell(w, 0, "Name"), scratch + "/x.pdf");
  EXPECT_EQ(cell(w, 1, "Name"), scratch + "/X.PDF");
  EXPECT_EQ(cell(w, 0, "pptxpath"), "<none>");
  EXPECT_TRUE(w.convert->isEnabled());
  const std::string log = logText();
  const std::size_t begin = log.find("begin add pdf file");
  ASSERT_NE(begin, std::string::npos);
  EXPECT_NE(log.find("add files success", begin), std::string::npos);
}

TEST_F(WindowTest, PasswordSheetUnlocksALockedRow) {
  if (!corpusHas({"h05_rc4_40.pdf", "h07_rc4_128_owner_only.pdf"})) {
    GTEST_SKIP() << "corpus not found";
  }
  MainWindow &w = *window;
  dropFiles({kCorpus + "h05_rc4_40.pdf", kCorpus + "h07_rc4_128_owner_only.pdf"});
  ASSERT_EQ(w.list().m_data.size(), 2u);
  EXPECT_TRUE(endsWith(cell(w, 0, "p"), "/lock.ico"));
  EXPECT_EQ(cell(w, 0, "encrypt"), "1");
  EXPECT_TRUE(endsWith(cell(w, 1, "p"), "/normal.ico"));
  EXPECT_EQ(cell(w, 1, "encrypt"), "0");

  clickCell(0, 2);
  EXPECT_FALSE(w.setSelectRangeWindow->isVisible());
  clickCell(0, 0);
  ASSERT_TRUE(w.setPasswrodWindow->isVisible());
  EXPECT_EQ(w.setPasswrodWindow->windowModality(), Qt::WindowModal);
  EXPECT_EQ(w.pwowner->echoMode(), QLineEdit::Password);
  EXPECT_EQ(w.pwuser->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(opened.empty());

  QTest::keyClicks(w.pwowner, "bad");
  QTest::keyClicks(w.pwuser, "bad");
  QTest::mouseClick(w.pwOk, Qt::LeftButton);
  EXPECT_TRUE(w.setPasswrodWindow->isVisible());
  EXPECT_TRUE(w.pwowner->text().isEmpty());
  EXPECT_TRUE(w.pwuser->text().isEmpty());
  EXPECT_EQ(cell(w, 0, "encrypt"), "1");

  QTest::keyClicks(w.pwuser, "userpw");
  QTest::mouseClick(w.pwOk, Qt::LeftButton);
  EXPECT_FALSE(w.setPasswrodWindow->isVisible());
  EXPECT_TRUE(endsWith(cell(w, 0, "p"), "/unlock.ico"));
  EXPECT_EQ(cell(w, 0, "encrypt"), "2");
  EXPECT_EQ(cell(w, 0, "user"), "userpw");
  EXPECT_EQ(cell(w, 0, "ower"), "");

  // "p" of an unlocked row opens the PDF.
  clickCell(1, 0);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(kCorpus +
                                                                  "h07_rc4_128_owner_only.pdf")));
}

TEST_F(WindowTest, RangeSheetKeepsItsTextBetweenOpenings) {
  if (!corpusHas({"h00_base.pdf"})) {
    GTEST_SKIP() << "corpus not found";
  }
  MainWindow &w = *window;
  dropFiles({kCorpus + "h00_base.pdf"});
  clickCell(0, 2);
  ASSERT_TRUE(w.setSelectRangeWindow->isVisible());
  EXPECT_EQ(w.setSelectRangeWindow->windowModality(), Qt::WindowModal);
  EXPECT_EQ(w.pdfname->text(), "h00_base.pdf");
  EXPECT_EQ(w.totalpages->text(), "3");
  EXPECT_TRUE(w.rangepages->isReadOnly());

  QTest::mouseClick(w.radioRanges, Qt::LeftButton);
  EXPECT_FALSE(w.rangepages->isReadOnly());
  QTest::keyClicks(w.rangepages, "2-3");
  QTest::mouseClick(w.srOk, Qt::LeftButton);
  EXPECT_FALSE(w.setSelectRangeWindow->isVisible());
  EXPECT_EQ(cell(w, 0, "range"), "2,3,");

  clickCell(0, 2);
  ASSERT_TRUE(w.setSelectRangeWindow->isVisible());
  EXPECT_EQ(w.rangepages->text(), "2-3");
  EXPECT_FALSE(w.rangepages->isReadOnly());
  w.rangepages->setText("3-1");
  QTest::mouseClick(w.srOk, Qt::LeftButton);
  EXPECT_TRUE(w.setSelectRangeWindow->isVisible());
  EXPECT_TRUE(w.rangepages->text().isEmpty());
  EXPECT_EQ(cell(w, 0, "range"), "2,3,");

  QTest::mouseClick(w.radioWhole, Qt::LeftButton);
  EXPECT_TRUE(w.rangepages->isReadOnly());
  QTest::mouseClick(w.srOk, Qt::LeftButton);
  EXPECT_FALSE(w.setSelectRangeWindow->isVisible());
  EXPECT_EQ(cell(w, 0, "range"), "");

  clickCell(0, 2);
  QTest::mouseClick(w.srCancel, Qt::LeftButton);
  EXPECT_FALSE(w.setSelectRangeWindow->isVisible());
}

TEST_F(WindowTest, ConversionShowsProgressAndCancels) {
  const std::vector<std::string> names = {"h00_base.pdf", "i1_long_text.pdf",
                                          "c1_table_grid.pdf"};
  if (!corpusHas(names)) {
    GTEST_SKIP() << "corpus not found";
  }
  MainWindow &w = *window;
  dropFiles({kCorpus + names[0], kCorpus + names[1], kCorpus + names[2]});
  const std::string out = scratch + "/out";
  fs::create_directories(out);

  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);

  startConversion(out);
  ASSERT_TRUE(w.list().running());
  std::vector<std::string> seen;
  bool cancelled = false, checkedRun = false;
  const bool ended = waitUntil(
      [&] {
        if (w.list().m_data.size() != 3) {
          return true;
        }
        const std::string second = cell(w, 1, "Progress");
        if (!second.empty() && second.back() == '%' &&
            (seen.empty() || seen.back() != second)) {
          seen.push_back(second);
        }
        if (!checkedRun && w.btncancel->isEnabled()) {
          checkedRun = true;
          for (QAction *off : {w.convert, w.addfile, w.removebtn, w.clearbtn, w.browse,
                               w.open}) {
            EXPECT_FALSE(off->isEnabled()) << off->text().toStdString();
          }
          // A drop and a "set" click during the run change nothing.
          std::unique_ptr<QMimeData> data(fileDrop({kCorpus + names[0]}));
          EXPECT_FALSE(w.tableAcceptDrop(data.get()));
          EXPECT_EQ(w.list().m_data.size(), 3u);
          w.shouldTrackCell(0, 2);
          EXPECT_FALSE(w.setSelectRangeWindow->isVisible());
        }
        if (!cancelled && !seen.empty()) {
          cancelled = true;
          w.btncancel->trigger();
        }
        return !w.list().running();
      },
      240000);
  timer.stop();
  ASSERT_TRUE(ended) << "the conversion did not end";
  EXPECT_TRUE(checkedRun);
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(seen.empty());
  EXPECT_GT(ticks, 5) << "the main thread was blocked";

  EXPECT_EQ(cell(w, 0, "Progress"), "h00_base.doc");
  EXPECT_EQ(cell(w, 1, "Progress"), "cancel");
  EXPECT_EQ(cell(w, 1, "pptxpath"), "");
  EXPECT_EQ(cell(w, 2, "Progress"), "");
  EXPECT_EQ(w.m_tableView->item(1, 3)->text(), "cancel");
  EXPECT_TRUE(fs::exists(out + "/h00_base.doc"));
  EXPECT_FALSE(fs::exists(out + "/i1_long_text.doc"));
  waitUntil([&] { return w.convert->isEnabled(); }, 5000);
  EXPECT_FALSE(w.btncancel->isEnabled());
  for (QAction *on : {w.convert, w.addfile, w.removebtn, w.clearbtn, w.browse, w.open}) {
    EXPECT_TRUE(on->isEnabled()) << on->text().toStdString();
  }

  // "Progress" of the converted row opens its output.
  clickCell(0, 3);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(out + "/h00_base.doc")));

  // Closing during a run cancels it and quits once the thread has ended.
  startConversion(out);
  ASSERT_TRUE(w.list().running());
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(waitUntil([&] { return quits == 1; }, 120000));
  EXPECT_FALSE(w.list().running());
}

TEST_F(WindowTest, QuittingAndTheAuxiliaryCommands) {
  MainWindow &w = *window;
  // Without a store context, quitting quits.
  EXPECT_TRUE(w.applicationShouldTerminate());
  EXPECT_TRUE(w.close());
  EXPECT_EQ(quits, 1);
  w.show();

  desktop::StoreContext *context = w.store().managedObjectContext();
  ASSERT_NE(context, nullptr);
  EXPECT_NE(context->undoManager(), nullptr);
  EXPECT_TRUE(w.applicationShouldTerminate()); // no changes

  auto answerAlert = [&](const char *button, std::vector<std::string> *texts) {
    whenShown<QMessageBox>(&w, "quitAlert", [button, texts](QMessageBox *alert) {
      texts->push_back(alert->text().toStdString());
      texts->push_back(alert->informativeText().toStdString());
      for (QAbstractButton *b : alert->buttons()) {
        texts->push_back(b->text().toStdString());
      }
      for (QAbstractButton *b : alert->buttons()) {
        if (b->text() == button) {
          b->click();
        }
      }
    });
  };
  context->markChanged();
  context->failSave = true;
  std::vector<std::string> texts;
  answerAlert("Cancel", &texts);
  EXPECT_FALSE(w.close());
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Could not save changes while quitting.  Quit anyway?",
                       "Quitting now will lose any changes you have made since the last "
                       "successful save",
                       "Quit anyway", "Cancel"}));
  texts.clear();
  answerAlert("Quit anyway", &texts);
  EXPECT_TRUE(w.applicationShouldTerminate());

  // A save that works writes the store.
  context->failSave = false;
  EXPECT_TRUE(w.applicationShouldTerminate());
  const std::string store = gDataHome + "/Quendra/storedata";
  std::ifstream in(store);
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_NE(written.str().find("<database>"), std::string::npos) << store;
  EXPECT_FALSE(fs::exists(store + ".tmp"));

  w.goFeedback();
  w.goOnlinehelp();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl(desktop::kFeedbackUrl));
  EXPECT_EQ(opened[1], QUrl(desktop::kOnlineHelpUrl));
  w.openAboutPanel();
  auto *about = w.findChild<QMessageBox *>("aboutPanel");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->text(), "Quendra");
  EXPECT_EQ(about->informativeText(), desktop::kRightsNotice);
  about->close();

  // The output folder is made and opened; the log folder opens once it exists.
  w.list().strSavePath = scratch + "/made/here/";
  w.open_dir();
  EXPECT_TRUE(fs::is_directory(scratch + "/made/here"));
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[2], QUrl::fromLocalFile(QString::fromStdString(scratch + "/made/here/")));
  w.applicationDidFinishLaunching(); // writes the log
  w.showLogInfo();
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_TRUE(endsWith(opened[3].toLocalFile().toStdString(), "/log"));
}

} // namespace

// The offscreen platform warns that it cannot pass size hints to a window system; the other
// messages pass.
QtMessageHandler gStandardHandler = nullptr;

void quietOffscreen(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (message.contains("does not support propagateSizeHints")) {
    return;
  }
  if (gStandardHandler) {
    gStandardHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(message));
  }
}

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string home = makeScratchFolder(fs::temp_directory_path().string(), "desktop-data");
  gDataHome = home;
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  int status = 0;
  {
    QApplication application(argc, argv);
    gStandardHandler = qInstallMessageHandler(quietOffscreen);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  removeScratchFolder(home);
  return status;
}
