// The desktop window driven offscreen: start-up, the format choices, adding and dropping files,
// the sheets, a conversion with progress and Cancel, the controls during a run, the causes of
// failed rows, the layout, help and quitting. Corpus cases skip without it.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "ScratchFolder.h"
#include "base/WqStringFunctions.h"
#include "convert/ExportDriver.h"
#include "convert/ExportSteps.h"
#include "desktop/Hooks.h"
#include "desktop/MainWindow.h"
#include "desktop/support/WindowTest.h"
#include "platform/Folders.h"

namespace fs = std::filesystem;

namespace {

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

// The add dialog lists and takes ".pdf" in any of its eight case spellings, as drops do, a name
// typed by hand included; other files are neither listed nor added.
TEST_F(WindowTest, AddDialogTakesPdfInAnyCase) {
  MainWindow &w = *window;
  const QStringList pdfs = {"Upper.PdF", "a.PDF", "b.PDf", "c.Pdf", "d.pDF",
                            "e.pDf",     "f.pdF", "g.pdf"};
  for (const QString &name : pdfs) {
    touch(scratch + "/" + name.toStdString());
  }
  for (const char *other : {"notes.txt", "pdf.txt", "pdf"}) {
    touch(scratch + "/" + other);
  }
  w.addEntry();
  auto *dialog = w.findChild<QFileDialog *>("addDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  auto *model = dialog->findChild<QFileSystemModel *>();
  ASSERT_NE(model, nullptr);
  // The folder model lists a folder on a thread of its own and says when it is done.
  const QString folder = QFileInfo(QString::fromStdString(scratch)).canonicalFilePath();
  bool loaded = false;
  QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog, [&](const QString &path) {
    loaded = loaded || QFileInfo(path).canonicalFilePath() == folder;
  });
  dialog->setDirectory(folder);
  ASSERT_TRUE(waitFor([&] { return loaded; }));
  auto *view = dialog->findChild<QListView *>("listView");
  ASSERT_NE(view, nullptr);
  std::vector<std::string> names, expected;
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(root); ++row) {
    names.push_back(view->model()->index(row, 0, root).data().toString().toStdString());
  }
  for (const QString &name : pdfs) {
    expected.push_back(name.toStdString());
  }
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);

  // Names typed by hand: the PDF is added, the text file is not.
  auto *typed = dialog->findChild<QLineEdit *>("fileNameEdit");
  ASSERT_NE(typed, nullptr);
  typed->clear();
  QTest::keyClicks(typed, "\"Upper.PdF\" \"notes.txt\"");
  QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
  ASSERT_EQ(w.list().m_data.size(), 1u);
  EXPECT_EQ(cell(w, 0, "Name"), scratch + "/Upper.PdF");
  EXPECT_EQ(cell(w, 0, "pptxpath"), "<none>");
  EXPECT_TRUE(w.convert->isEnabled());
  const std::string log = logText();
  const std::size_t begin = log.find("begin add pdf file");
  ASSERT_NE(begin, std::string::npos);
  EXPECT_NE(log.find("add files success", begin), std::string::npos);
  EXPECT_EQ(log.find("add files error", begin), std::string::npos);

  // Every spelling chosen in the list (the first dialog may still await its deletion).
  w.addEntry();
  dialog = nullptr;
  for (QFileDialog *shown : w.findChildren<QFileDialog *>("addDialog")) {
    dialog = shown->isVisible() ? shown : dialog;
  }
  ASSERT_NE(dialog, nullptr);
  QStringList chosen;
  for (const QString &name : pdfs) {
    chosen << QString::fromStdString(scratch) + "/" + name;
  }
  emit dialog->filesSelected(chosen);
  dialog->close();
  EXPECT_EQ(w.list().m_data.size(), 1u + pdfs.size());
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

  // The second file is held once it has shown a percentage above 0.
  driver.holdExport = 1;
  driver.holdAtProgress = true;
  const int ended = window->runsEnded;
  startConversion(out);
  ASSERT_TRUE(waitFor([&] { return driver.isWaiting(); }));
  const std::string partWay = cell(w, 1, "Progress");
  EXPECT_TRUE(partWay.size() > 1 && partWay.back() == '%' && partWay != "0%") << partWay;
  EXPECT_EQ(w.m_tableView->item(1, 3)->text().toStdString(), partWay);
  EXPECT_EQ(cell(w, 0, "Progress"), "h00_base.doc");
  EXPECT_EQ(cell(w, 2, "Progress"), "");

  // The main thread serves events while the conversion thread works.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);
  EXPECT_TRUE(waitFor([&] { return ticks >= 5; })) << "the main thread was blocked";
  timer.stop();

  EXPECT_TRUE(w.btncancel->isEnabled());
  for (QAction *off : {w.convert, w.addfile, w.removebtn, w.clearbtn, w.browse, w.open}) {
    EXPECT_FALSE(off->isEnabled()) << off->text().toStdString();
  }
  // A drop and a "set" click during the run change nothing.
  std::unique_ptr<QMimeData> data(fileDrop({kCorpus + names[0]}));
  EXPECT_FALSE(w.tableAcceptDrop(data.get()));
  EXPECT_EQ(w.list().m_data.size(), 3u);
  w.shouldTrackCell(0, 2);
  EXPECT_FALSE(w.setSelectRangeWindow->isVisible());

  w.btncancel->trigger();
  driver.release();
  ASSERT_TRUE(waitForRunEnd(ended)) << "the conversion did not end";

  EXPECT_EQ(cell(w, 0, "Progress"), "h00_base.doc");
  EXPECT_EQ(cell(w, 1, "Progress"), "cancel");
  EXPECT_EQ(cell(w, 1, "pptxpath"), "");
  EXPECT_EQ(cell(w, 2, "Progress"), "");
  EXPECT_EQ(w.m_tableView->item(1, 3)->text(), "cancel");
  EXPECT_TRUE(fs::exists(out + "/h00_base.doc"));
  EXPECT_FALSE(fs::exists(out + "/i1_long_text.doc"));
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
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(waitFor([&] { return quits == 1; }));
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

  w.goOnlinehelp();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].isLocalFile());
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
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], QUrl::fromLocalFile(QString::fromStdString(scratch + "/made/here/")));
  w.applicationDidFinishLaunching(); // writes the log
  w.showLogInfo();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_TRUE(endsWith(opened[2].toLocalFile().toStdString(), "/log"));
}


// Every setting of the list is off during a run, in the toolbar, the File menu and the format
// area; a format clicked or a file dropped mid-run changes nothing, and the drop is refused.
TEST_F(WindowTest, SettingsAreOffDuringARun) {
  MainWindow &w = *window;
  const std::string a = copyAs(kSample, scratch + "/a.pdf");
  const std::string b = copyAs(kSample, scratch + "/b.pdf");
  dropFiles({a, b});
  QTest::mouseClick(w.matriximage, Qt::LeftButton);
  ASSERT_EQ(w.list().nFormat, kTargetImage);
  const std::string out = scratch + "/out";
  fs::create_directories(out);
  QMenu *files = menu("File");
  ASSERT_NE(files, nullptr);

  // A drag that entered the table before the run and drops during it.
  std::unique_ptr<QMimeData> early(fileDrop({a}));
  QDragEnterEvent earlyEnter(QPoint(20, 20), Qt::CopyAction, early.get(), Qt::LeftButton,
                             Qt::NoModifier);
  QApplication::sendEvent(w.m_tableView->viewport(), &earlyEnter);
  EXPECT_TRUE(earlyEnter.isAccepted());

  driver.holdExport = 1;
  const int ended = window->runsEnded;
  startConversion(out);
  ASSERT_TRUE(waitFor([&] { return driver.isWaiting(); }));
  ASSERT_EQ(cell(w, 0, "Progress"), "a");
  const std::string firstLink = cell(w, 0, "pptxpath");

  // The File menu offers the same commands as the toolbar, off alike.
  for (QAction *action : {w.addfile, w.removebtn, w.clearbtn, w.browse}) {
    EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    EXPECT_TRUE(files->actions().contains(action)) << action->text().toStdString();
  }
  for (QAction *action : files->actions()) {
    const QString name = action->text();
    if (name.startsWith("Add") || name == "Remove" || name == "Clear" ||
        name.contains("Folder…") || name.contains("Folder...")) {
      EXPECT_FALSE(action->isEnabled()) << name.toStdString();
    }
  }
  for (QWidget *off : std::initializer_list<QWidget *>{
           w.matrixword, w.matrixppt, w.matrixexcel, w.matrixtxt, w.matrixhtml, w.matriximage,
           w.excelPerTable, w.excelPerPage, w.pubformat, w.tfdpi}) {
    EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
  }

  // A format clicked mid-run: the finished row keeps its result, the running one its format.
  QTest::mouseClick(w.matrixppt, Qt::LeftButton);
  w.radio_ppt();
  EXPECT_EQ(w.list().nFormat, kTargetImage);
  EXPECT_EQ(cell(w, 0, "Progress"), "a");
  EXPECT_TRUE(w.matriximage->isChecked());
  EXPECT_FALSE(w.matrixppt->isChecked());

  // A drag over the table is refused (the platform shows its refused cursor) and the drag
  // source is told that no action takes place.
  QDropEvent lateDrop(QPointF(20, 20), Qt::CopyAction, early.get(), Qt::LeftButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w.m_tableView->viewport(), &lateDrop);
  EXPECT_FALSE(lateDrop.isAccepted());
  EXPECT_EQ(lateDrop.dropAction(), Qt::IgnoreAction);
  std::unique_ptr<QMimeData> data(fileDrop({a}));
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(w.m_tableView->viewport(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::IgnoreAction);
  QDragMoveEvent move(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w.m_tableView->viewport(), &move);
  EXPECT_FALSE(move.isAccepted());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.m_tableView->viewport(), &drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_EQ(w.list().m_data.size(), 2u);

  driver.release();
  ASSERT_TRUE(waitForRunEnd(ended));
  EXPECT_EQ(cell(w, 0, "Progress"), "a");
  EXPECT_EQ(cell(w, 0, "pptxpath"), firstLink);
  EXPECT_EQ(cell(w, 1, "Progress"), "b");
  EXPECT_TRUE(fs::is_directory(cell(w, 1, "pptxpath"))) << cell(w, 1, "pptxpath");
  for (QAction *action : {w.addfile, w.removebtn, w.clearbtn, w.browse}) {
    EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
  }
  for (QWidget *on : std::initializer_list<QWidget *>{w.matrixword, w.matrixppt, w.matriximage,
                                                      w.pubformat, w.tfdpi}) {
    EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
  }
}

// Each image type names its files with its extension, the pop-up left as it opened (JPEG)
// included.
TEST_F(WindowTest, ImageFilesCarryTheExtensionOfTheirType) {
  MainWindow &w = *window;
  dropFiles({copyAs(kSample, scratch + "/report.pdf")});
  QTest::mouseClick(w.matriximage, Qt::LeftButton);
  struct Case {
    int item; // -1: the pop-up never touched
    const char *extension;
    std::string magic;
  } cases[] = {{-1, ".jpeg", "\xFF\xD8\xFF"},
               {0, ".jpeg", "\xFF\xD8\xFF"},
               {1, ".png", "\x89PNG"},
               {2, ".tiff", "II*"}};
  for (const Case &c : cases) {
    if (c.item >= 0) {
      w.pubformat->setCurrentIndex(c.item);
      w.pubChange();
    }
    const std::string out = scratch + "/out" + std::to_string(c.item + 1);
    fs::create_directories(out);
    convertAll(out);
    ASSERT_EQ(namesIn(out), std::vector<std::string>{"report_image"}) << c.extension;
    // In name order: "(" sorts before ".".
    const std::vector<std::string> expected = {std::string("report(1)") + c.extension,
                                               std::string("report") + c.extension};
    EXPECT_EQ(namesIn(out + "/report_image"), expected);
    for (const std::string &name : expected) {
      const std::string bytes = readBytes(out + "/report_image/" + name);
      EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic) << name;
    }
    EXPECT_EQ(cell(w, 0, "Progress"), "report");
    EXPECT_EQ(cell(w, 0, "pptxpath"), out + "/report_image");
  }
}

// A failed row shows "error" and keeps the command line's cause as its tooltip and in the log.
TEST_F(WindowTest, FailedRowsKeepTheirCause) {
  MainWindow &w = *window;
  const std::string notPdf = scratch + "/notes.pdf";
  std::ofstream(notPdf) << "Only a few words of plain text.\n";
  const std::string aes = copyAs(kAes, scratch + "/sealed.pdf");
  const std::string good = copyAs(kSample, scratch + "/good.pdf");
  dropFiles({notPdf, aes, good});
  const std::string out = scratch + "/out";
  fs::create_directories(out);
  convertAll(out);

  const std::string notPdfCause = commandLineCause(notPdf, scratch + "/cli");
  const std::string aesCause = commandLineCause(aes, scratch + "/cli");
  EXPECT_EQ(aesCause, "encrypted with AES, which this converter does not read");
  struct Case {
    int row;
    std::string cause;
  } failed[] = {{0, notPdfCause}, {1, aesCause}};
  const std::string log = logText();
  for (const Case &c : failed) {
    EXPECT_EQ(cell(w, c.row, "Progress"), "error") << c.row;
    EXPECT_EQ(w.m_tableView->item(c.row, 3)->text().toStdString(), "error");
    EXPECT_EQ(w.m_tableView->item(c.row, 3)->toolTip().toStdString(), c.cause) << c.row;
    EXPECT_EQ(w.m_tableView->item(c.row, 0)->toolTip().toStdString(), c.cause) << c.row;
    EXPECT_NE(log.find(c.cause), std::string::npos) << c.cause << "\n" << log;
  }
  EXPECT_EQ(cell(w, 2, "Progress"), "good.doc");
  EXPECT_EQ(w.m_tableView->item(2, 3)->toolTip().toStdString(), "good.doc");

  // The output folder is taken by a file when the row starts: the driver's cause for such a
  // folder (the command line refuses one before any file, with the same system reason).
  const std::string blocked = scratch + "/blocked";
  fs::create_directories(blocked);
  const std::string folderCause = "output folder not writable (Not a directory)";
  driver.beforeExport = [blocked](const EXP_WORD_PARAM &) {
    std::error_code ignored;
    fs::remove_all(blocked, ignored);
    std::ofstream(blocked) << "in the way\n";
  };
  w.clear_record();
  dropFiles({good});
  convertAll(blocked);
  EXPECT_EQ(cell(w, 0, "Progress"), "error");
  EXPECT_EQ(w.m_tableView->item(0, 3)->toolTip().toStdString(), folderCause);
  EXPECT_NE(logText().find(folderCause), std::string::npos);
}

// One sheet per table from a file without a ruled table: the row's tooltips say so, as the
// command line's result line does; a file with a table, or one sheet per page, says nothing.
TEST_F(WindowTest, TableModeWithoutATableSaysSoInTheTooltip) {
  MainWindow &w = *window;
  const std::string plain = copyAs(kSample, scratch + "/plain.pdf");
  const std::string ruled = copyAs(std::string(QUENDRA_TEST_DATA) + "/decks/pictures_in_table.pdf",
                                   scratch + "/ruled.pdf");
  dropFiles({plain, ruled});
  w.radio_excel();
  QTest::mouseClick(w.excelPerTable, Qt::LeftButton);
  const std::string out = scratch + "/out";
  fs::create_directories(out);
  convertAll(out);
  const std::string note = "converted, no ruled table found (an empty sheet)";
  EXPECT_EQ(cell(w, 0, "Progress"), "plain.xlsx");
  EXPECT_EQ(w.m_tableView->item(0, 3)->text().toStdString(), "plain.xlsx");
  EXPECT_EQ(w.m_tableView->item(0, 3)->toolTip().toStdString(), "plain.xlsx\n" + note);
  EXPECT_EQ(w.m_tableView->item(0, 1)->toolTip().toStdString(), plain + "\n" + note);
  EXPECT_EQ(cell(w, 1, "Progress"), "ruled.xlsx");
  EXPECT_EQ(w.m_tableView->item(1, 3)->toolTip().toStdString(), "ruled.xlsx");
  EXPECT_EQ(w.m_tableView->item(1, 1)->toolTip().toStdString(), ruled);

  QTest::mouseClick(w.excelPerPage, Qt::LeftButton);
  convertAll(out);
  EXPECT_EQ(cell(w, 0, "Progress"), "plain(1).xlsx");
  EXPECT_EQ(w.m_tableView->item(0, 3)->toolTip().toStdString(), "plain(1).xlsx");
}

// An AES-encrypted file can never be unlocked here: its row says why at once and offers no
// password sheet; an RC4-locked row still does.
TEST_F(WindowTest, AesRowShowsItsReasonAndNoPasswordSheet) {
  MainWindow &w = *window;
  dropFiles({kAes, kRc4});
  ASSERT_EQ(w.list().m_data.size(), 2u);
  const std::string reason = "encrypted with AES, which this converter does not read";
  EXPECT_FALSE(endsWith(cell(w, 0, "p"), "/lock.ico")) << cell(w, 0, "p");
  EXPECT_TRUE(fs::exists(cell(w, 0, "p"))) << cell(w, 0, "p");
  EXPECT_EQ(cell(w, 0, "Progress"), "error");
  EXPECT_EQ(w.m_tableView->item(0, 3)->toolTip().toStdString(), reason);
  EXPECT_NE(logText().find(reason), std::string::npos);
  clickCell(0, 0);
  EXPECT_FALSE(w.setPasswrodWindow->isVisible());
  clickCell(0, 2);
  EXPECT_FALSE(w.setSelectRangeWindow->isVisible());

  EXPECT_TRUE(endsWith(cell(w, 1, "p"), "/lock.ico"));
  clickCell(1, 0);
  ASSERT_TRUE(w.setPasswrodWindow->isVisible());
  QTest::keyClicks(w.pwuser, "user");
  QTest::mouseClick(w.pwOk, Qt::LeftButton);
  EXPECT_FALSE(w.setPasswrodWindow->isVisible());
  EXPECT_EQ(cell(w, 1, "encrypt"), "2");

  // A format change keeps the reason; so does a run.
  w.radio_text();
  EXPECT_EQ(cell(w, 0, "Progress"), "error");
  EXPECT_EQ(w.m_tableView->item(0, 3)->toolTip().toStdString(), reason);
  const std::string out = scratch + "/out";
  fs::create_directories(out);
  convertAll(out);
  EXPECT_EQ(cell(w, 0, "Progress"), "error");
  EXPECT_EQ(w.m_tableView->item(0, 3)->toolTip().toStdString(), reason);
  EXPECT_EQ(cell(w, 1, "Progress"), "rc4_r3_128.txt");
}

// A locked row converted without a password says that it needs one, also after the sheet
// refused a wrong password (the row keeps none).
TEST_F(WindowTest, LockedRowsConvertedWithoutAPasswordSayTheyNeedOne) {
  MainWindow &w = *window;
  const std::string untouched = copyAs(kRc4, scratch + "/untouched.pdf");
  const std::string refused = copyAs(kRc4, scratch + "/refused.pdf");
  dropFiles({untouched, refused});
  ASSERT_EQ(w.list().m_data.size(), 2u);
  clickCell(1, 0);
  ASSERT_TRUE(w.setPasswrodWindow->isVisible());
  QTest::keyClicks(w.pwuser, "nope");
  QTest::mouseClick(w.pwOk, Qt::LeftButton);
  EXPECT_TRUE(w.setPasswrodWindow->isVisible());
  QTest::mouseClick(w.pwCancel, Qt::LeftButton);
  const std::string out = scratch + "/out";
  fs::create_directories(out);
  convertAll(out);
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(cell(w, row, "Progress"), "error") << row;
    EXPECT_EQ(w.m_tableView->item(row, 3)->toolTip().toStdString(), "needs a password") << row;
  }
}

// A result cell opens what its row's current result names: after a format switch, which clears
// the results, and during a later run (the running row's percentage, a row not reached yet) it
// opens nothing, not the output of the earlier run.
// The window whose Cancel the step hook presses, once, at the step wanted.
MainWindow *gCancelledWindow = nullptr;
std::atomic<int> gCancelStep{-1};

void pressCancelAtStep(ExportStep step) {
  if (static_cast<int>(step) != gCancelStep.load()) {
    return;
  }
  gCancelStep = -1;
  // On the main thread, as a click, while the conversion thread waits.
  QMetaObject::invokeMethod(
      gCancelledWindow, [] { gCancelledWindow->btncancel->trigger(); },
      Qt::BlockingQueuedConnection);
}

// Cancel pressed just before the first row's output is renamed, and just after: the row says
// what the folder holds ("cancel" and nothing, or the output's name, which opens it), and the
// second row is not converted.
TEST_F(WindowTest, CancelAfterTheRenameKeepsTheRowsResult) {
  MainWindow &w = *window;
  dropFiles({copyAs(kSample, scratch + "/one.pdf"), copyAs(kSample, scratch + "/two.pdf")});
  gCancelledWindow = window.get();
  struct HookGuard {
    ExportStepHook previous = setExportStepHook(pressCancelAtStep);
    ~HookGuard() {
      setExportStepHook(previous);
      gCancelStep = -1;
    }
  } guard;
  const struct {
    ExportStep step;
    const char *name;
    bool saved;
  } cases[] = {{ExportStep::kWriterDone, "before", false}, {ExportStep::kPublished, "after", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = scratch + "/" + c.name;
    fs::create_directories(out);
    gCancelStep = static_cast<int>(c.step);
    convertAll(out);
    EXPECT_EQ(gCancelStep, -1) << "the step was not reached";
    opened.clear();
    clickCell(0, 3);
    if (c.saved) {
      EXPECT_EQ(w.m_tableView->item(0, 3)->text().toStdString(), "one.doc");
      EXPECT_EQ(namesIn(out), std::vector<std::string>{"one.doc"});
      EXPECT_EQ(openedPaths(), std::vector<std::string>{out + "/one.doc"});
    } else {
      EXPECT_EQ(w.m_tableView->item(0, 3)->text().toStdString(), "cancel");
      EXPECT_EQ(namesIn(out), std::vector<std::string>{});
      EXPECT_EQ(openedPaths(), std::vector<std::string>{});
    }
    EXPECT_EQ(w.m_tableView->item(1, 3)->text().toStdString(), "");
    EXPECT_TRUE(w.convert->isEnabled());
  }
}

TEST_F(WindowTest, AResultCellOpensOnlyTheCurrentResult) {
  MainWindow &w = *window;
  dropFiles({copyAs(kSample, scratch + "/one.pdf"), copyAs(kSample, scratch + "/two.pdf")});
  const std::string a = scratch + "/A", b = scratch + "/B";
  fs::create_directories(a);
  fs::create_directories(b);
  convertAll(a);
  ASSERT_EQ(cell(w, 1, "Progress"), "two.doc");
  clickCell(1, 3);
  EXPECT_EQ(openedPaths(), std::vector<std::string>{a + "/two.doc"});
  opened.clear();

  QTest::mouseClick(w.matriximage, Qt::LeftButton);
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(w.m_tableView->item(row, 3)->text(), "") << row;
    clickCell(row, 3);
  }
  EXPECT_EQ(openedPaths(), std::vector<std::string>{}) << "after the format switch";

  // The run into B, held as its first row starts.
  driver.holdExport = driver.exports.load();
  const int ended = window->runsEnded;
  startConversion(b);
  ASSERT_TRUE(waitFor([&] { return driver.isWaiting(); }));
  EXPECT_EQ(w.m_tableView->item(0, 3)->text(), "0%");
  EXPECT_EQ(w.m_tableView->item(1, 3)->text(), "");
  clickCell(0, 3);
  clickCell(1, 3);
  EXPECT_EQ(openedPaths(), std::vector<std::string>{}) << "during the run";
  driver.release();
  ASSERT_TRUE(waitForRunEnd(ended));
  clickCell(1, 3);
  EXPECT_EQ(openedPaths(), std::vector<std::string>{b + "/two_image"});
}

// When the data store cannot be made (its folder is a file), the window says so once, naming the
// folder and the system's reason; typing in the dpi field opens no box per keystroke, and no text
// of the box is a placeholder.
TEST_F(WindowTest, AStoreThatCannotBeMadeIsReportedOnce) {
  MainWindow &w = *window;
  const std::string folder = gDataHome + "/Quendra";
  fs::remove_all(folder);
  std::ofstream(folder) << "in the way\n";
  std::vector<std::string> boxes;
  auto collect = [&] {
    for (QWidget *top : QApplication::topLevelWidgets()) {
      auto *box = qobject_cast<QMessageBox *>(top);
      if (box && box->isVisible()) {
        boxes.push_back((box->text() + "\n" + box->informativeText() + "\n" +
                         box->detailedText())
                            .toStdString());
        box->reject();
      }
    }
  };
  // Boxes run in a loop of their own are answered from there.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, collect);
  closer.start(5);
  QTest::mouseClick(w.matriximage, Qt::LeftButton);
  w.tfdpi->clear();
  QTest::keyClicks(w.tfdpi, "150");
  w.tfdpi->clear();
  QTest::keyClicks(w.tfdpi, "300");
  w.saveAction();
  // A box opened without a loop of its own shows up at the next turn of this one.
  QCoreApplication::processEvents();
  collect();
  closer.stop();
  fs::remove(folder);

  EXPECT_EQ(w.tfdpi->text(), "300");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(folder), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("Not a directory"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[0].find("YOUR_"), std::string::npos) << boxes[0];
  int reports = 0;
  for (const std::string &line : console) {
    reports += line.find(folder) != std::string::npos;
  }
  EXPECT_EQ(reports, 1);
}

// With the data store's folder unusable (its "Quendra" is a plain file), the window says so
// once, as it opens; the keys typed afterwards reach the dpi field, and the page images come
// out at the resolution typed. The keys go where a user's go: to the window with the focus.
TEST_F(WindowTest, AnUnusableStoreIsReportedAtOpenAndTypedDigitsReachTheField) {
  const std::string data = scratch + "/data";
  fs::create_directories(data);
  const std::string folder = data + "/Quendra";
  std::ofstream(folder) << "in the way\n";
  DataHome home(data);
  // The window as the program opens it.
  window.reset();
  window = std::make_unique<ObservedWindow>(driver);
  window->show();
  window->applicationDidFinishLaunching();
  MainWindow &w = *window;
  const std::vector<std::string> atOpen = closeMessageBoxes();

  dropFiles({writeA4Pdf(scratch + "/a4.pdf")});
  QTest::mouseClick(w.matriximage, Qt::LeftButton);
  w.pubformat->setCurrentIndex(1);
  w.pubChange();
  w.activateWindow();
  ASSERT_TRUE(waitFor([&] { return w.isActiveWindow(); }));
  w.tfdpi->setFocus();
  w.tfdpi->selectAll();
  QTest::keyClicks(static_cast<QWidget *>(nullptr), "300");
  const std::vector<std::string> whileTyping = closeMessageBoxes();
  EXPECT_EQ(w.tfdpi->text().toStdString(), "300");
  EXPECT_EQ(whileTyping, std::vector<std::string>{});

  const std::string out = scratch + "/out";
  fs::create_directories(out);
  convertAll(out);
  EXPECT_EQ(cell(w, 0, "Progress"), "a4");
  const std::string png = readBytes(out + "/a4_image/a4.png");
  ASSERT_GT(png.size(), 24u);
  // Each side of the page times 300 / 72, truncated: 2480 x 3507 pixels.
  EXPECT_EQ(bigEndian32(png, 16), static_cast<unsigned long>(595.276 * 300 / 72));
  EXPECT_EQ(bigEndian32(png, 20), static_cast<unsigned long>(841.89 * 300 / 72));

  // Saving says nothing more: the problem is shown once in the store's life.
  w.saveAction();
  EXPECT_EQ(closeMessageBoxes(), std::vector<std::string>{});
  ASSERT_EQ(atOpen.size(), 1u);
  EXPECT_NE(atOpen[0].find(folder), std::string::npos) << atOpen[0];
  EXPECT_NE(atOpen[0].find("Not a directory"), std::string::npos) << atOpen[0];
  int reports = 0;
  for (const std::string &line : console) {
    reports += line.find(folder) != std::string::npos;
  }
  EXPECT_EQ(reports, 1);
}

// Help > Show Log opens the log folder, or says which folder it cannot open and why.
TEST_F(WindowTest, ShowLogSaysWhyItCannotOpenTheLogFolder) {
  MainWindow &w = *window;
  const std::string program = executableName();
  struct Case {
    const char *name;
    std::string inTheWay; // a plain file put there, or nothing
    const char *reason;
  } cases[] = {
      {"support folder a file", program, "Not a directory"},
      {"log a file", program + "/log", "Not a directory"},
      {"nothing logged yet", "", "No such file or directory"},
  };
  QMenu *help = menu("Help");
  ASSERT_NE(help, nullptr);
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = scratch + "/data" + std::to_string(index++);
    fs::create_directories(data);
    if (!c.inTheWay.empty()) {
      fs::create_directories(fs::path(data + "/" + c.inTheWay).parent_path());
      std::ofstream(data + "/" + c.inTheWay) << "in the way\n";
    }
    DataHome home(data);
    help->actions().at(1)->trigger();
    EXPECT_EQ(openedPaths(), std::vector<std::string>{});
    const std::vector<std::string> boxes = closeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string folder = data + "/" + program + "/log";
    EXPECT_NE(boxes[0].find(folder), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(c.reason), std::string::npos) << boxes[0];
  }
  // A log folder that is there opens.
  w.applicationDidFinishLaunching();
  help->actions().at(1)->trigger();
  EXPECT_EQ(openedPaths(), std::vector<std::string>{gDataHome + "/" + program + "/log"});
  EXPECT_EQ(closeMessageBoxes(), std::vector<std::string>{});
}

// A drag onto the list never answers "move": the list's own rows dragged onto it (Shift makes a
// move) would be cleared by their source, and a file dragged in from a file manager removed
// there. Nothing shown changes.
TEST_F(WindowTest, DragsOntoTheListMoveNothing) {
  MainWindow &w = *window;
  const std::string kept = copyAs(kSample, scratch + "/kept.pdf");
  const std::string added = copyAs(kSample, scratch + "/added.pdf");
  dropFiles({kept});
  clickCell(0, 1);
  std::unique_ptr<QMimeData> own(
      w.m_tableView->model()->mimeData(w.m_tableView->selectionModel()->selectedIndexes()));
  ASSERT_TRUE(own);
  std::unique_ptr<QMimeData> file(fileDrop({added}));
  const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  struct Case {
    const char *what;
    QMimeData *data;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {{"own rows, Shift", own.get(), Qt::ShiftModifier},
               {"own rows", own.get(), Qt::NoModifier},
               {"a file, Shift", file.get(), Qt::ShiftModifier}};
  for (const Case &c : cases) {
    QWidget *target = w.m_tableView->viewport();
    QDragEnterEvent enter(QPoint(20, 20), offered, c.data, Qt::LeftButton, c.modifiers);
    QApplication::sendEvent(target, &enter);
    EXPECT_NE(enter.dropAction(), Qt::MoveAction) << c.what;
    QDragMoveEvent move(QPoint(20, 20), offered, c.data, Qt::LeftButton, c.modifiers);
    QApplication::sendEvent(target, &move);
    EXPECT_NE(move.dropAction(), Qt::MoveAction) << c.what;
    QDropEvent drop(QPointF(20, 20), offered, c.data, Qt::LeftButton, c.modifiers);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted()) << c.what;
    EXPECT_NE(drop.dropAction(), Qt::MoveAction) << c.what;
  }
  ASSERT_EQ(w.list().m_data.size(), 2u);
  EXPECT_EQ(w.m_tableView->item(0, 1)->text().toStdString(), kept);
  EXPECT_EQ(w.m_tableView->item(1, 1)->text().toStdString(), added);
  EXPECT_TRUE(fs::exists(added));
}

// The password sheet names the file it asks for and says "wrong password" when a password does
// not open it; a right one clears the row's "needs a password" from the last run.
TEST_F(WindowTest, PasswordSheetNamesTheFileAndSaysWhenAPasswordIsWrong) {
  MainWindow &w = *window;
  dropFiles({copyAs(kRc4, scratch + "/locked-report.pdf")});
  const std::string out = scratch + "/out";
  fs::create_directories(out);
  convertAll(out);
  ASSERT_EQ(w.m_tableView->item(0, 3)->text(), "error");
  ASSERT_EQ(w.m_tableView->item(0, 3)->toolTip(), "needs a password");
  dropFiles({copyAs(kRc4, scratch + "/second.pdf")});

  // The texts the sheet shows.
  auto shown = [&] {
    std::string texts;
    for (QLabel *label : w.setPasswrodWindow->findChildren<QLabel *>()) {
      if (label->isVisible()) {
        texts += label->text().toStdString() + "\n";
      }
    }
    return texts;
  };
  clickCell(0, 0);
  ASSERT_TRUE(w.setPasswrodWindow->isVisible());
  EXPECT_NE(shown().find("locked-report.pdf"), std::string::npos) << shown();
  EXPECT_EQ(shown().find("wrong password"), std::string::npos) << shown();
  QTest::keyClicks(w.pwuser, "nope");
  QTest::mouseClick(w.pwOk, Qt::LeftButton);
  ASSERT_TRUE(w.setPasswrodWindow->isVisible());
  EXPECT_NE(shown().find("wrong password"), std::string::npos) << shown();
  EXPECT_TRUE(w.pwuser->text().isEmpty());
  QTest::keyClicks(w.pwuser, "user");
  QTest::mouseClick(w.pwOk, Qt::LeftButton);
  EXPECT_FALSE(w.setPasswrodWindow->isVisible());
  EXPECT_EQ(cell(w, 0, "encrypt"), "2");
  for (int column : {0, 1, 3}) {
    EXPECT_EQ(w.m_tableView->item(0, column)->toolTip().contains("needs a password"), false)
        << column;
  }
  EXPECT_EQ(w.m_tableView->item(0, 3)->text(), "");

  // The next file's sheet names that file and starts without the earlier message.
  clickCell(1, 0);
  ASSERT_TRUE(w.setPasswrodWindow->isVisible());
  EXPECT_NE(shown().find("second.pdf"), std::string::npos) << shown();
  EXPECT_EQ(shown().find("locked-report.pdf"), std::string::npos) << shown();
  EXPECT_EQ(shown().find("wrong password"), std::string::npos) << shown();
  QTest::mouseClick(w.pwCancel, Qt::LeftButton);
}

// Remove takes every selected row and leaves nothing selected.
TEST_F(WindowTest, RemoveTakesEverySelectedRow) {
  MainWindow &w = *window;
  std::vector<std::string> paths;
  for (const char *name : {"r0.pdf", "r1.pdf", "r2.pdf", "r3.pdf", "r4.pdf"}) {
    paths.push_back(scratch + "/" + name);
    touch(paths.back());
  }
  dropFiles(paths);
  clickCell(0, 1);
  QAbstractItemView *view = w.m_tableView;
  for (int row : {2, 3}) {
    const QRect rect = view->visualRect(view->model()->index(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
  }
  ASSERT_EQ(view->selectionModel()->selectedRows().size(), 3);
  w.removebtn->trigger();
  ASSERT_EQ(w.list().m_data.size(), 2u);
  EXPECT_EQ(cell(w, 0, "Name"), paths[1]);
  EXPECT_EQ(cell(w, 1, "Name"), paths[4]);
  EXPECT_EQ(w.m_tableView->rowCount(), 2);
  EXPECT_TRUE(view->selectionModel()->selectedRows().isEmpty());
  EXPECT_TRUE(view->selectionModel()->selectedIndexes().isEmpty());
  // Remove with nothing selected removes nothing.
  w.removebtn->trigger();
  EXPECT_EQ(w.list().m_data.size(), 2u);
}

// Browse only sets the output folder; Convert starts, in that folder.
TEST_F(WindowTest, BrowseOnlySetsTheOutputFolder) {
  MainWindow &w = *window;
  const std::string chosen = scratch + "/chosen";
  fs::create_directories(chosen);
  auto choose = [&] {
    chooseInSaveDialog(chosen);
    w.browse->trigger();
  };
  choose(); // an empty list
  EXPECT_EQ(w.list().strSavePath, chosen + "/");
  EXPECT_FALSE(w.list().running());

  dropFiles({copyAs(kSample, scratch + "/doc.pdf")});
  choose();
  EXPECT_FALSE(w.list().running());
  EXPECT_TRUE(w.convert->isEnabled());
  EXPECT_TRUE(namesIn(chosen).empty());
  EXPECT_EQ(cell(w, 0, "Progress"), "");

  // Convert asks again, starting in the chosen folder; Save there takes it.
  std::string shownFolder;
  whenShown<QFileDialog>(&w, "saveDialog", [&](QFileDialog *dialog) {
    shownFolder = dialog->directory().absolutePath().toStdString();
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
  });
  const int ended = window->runsEnded;
  w.convert->trigger();
  ASSERT_TRUE(w.list().running());
  ASSERT_TRUE(waitForRunEnd(ended));
  EXPECT_EQ(shownFolder, chosen);
  EXPECT_EQ(namesIn(chosen), std::vector<std::string>{"doc.doc"});
}

// The dpi field takes the command line's range, 1 to 1200, and says so; what it holds when a
// run starts is a resolution the run can use.
TEST_F(WindowTest, DpiFieldTakesTheCommandLineRange) {
  MainWindow &w = *window;
  const QString tip = w.tfdpi->toolTip();
  EXPECT_TRUE(tip.contains("1 to 1200")) << tip.toStdString();
  EXPECT_NE(w.tfdpi->validator(), nullptr);
  struct Case {
    const char *typed;
    bool taken; // the field holds the typed value as an acceptable one
  } cases[] = {{"abc", false}, {"0", false},  {"1", true},    {"100000", false},
               {"1201", false}, {"36", true}, {"1200", true}, {"300", true}};
  for (const Case &c : cases) {
    w.tfdpi->clear();
    QTest::keyClicks(w.tfdpi, c.typed);
    const bool held = w.tfdpi->text() == c.typed && w.tfdpi->hasAcceptableInput();
    EXPECT_EQ(held, c.taken) << c.typed << " -> " << w.tfdpi->text().toStdString();
  }

  // "0" left in the field: the run uses the lowest resolution, 1 dpi, and the row converts.
  dropFiles({copyAs(kSample, scratch + "/low.pdf")});
  QTest::mouseClick(w.matriximage, Qt::LeftButton);
  w.tfdpi->clear();
  QTest::keyClicks(w.tfdpi, "0");
  const std::string out = scratch + "/out";
  fs::create_directories(out);
  convertAll(out);
  EXPECT_EQ(cell(w, 0, "Progress"), "low");
  EXPECT_EQ(w.tfdpi->text(), "1");
  const std::string png = readBytes(out + "/low_image/low.jpeg");
  ASSERT_GT(png.size(), 4u);
  // The JPEG's frame header: 8 x 11 pixels for a 612 x 792 point page at 1 dpi.
  const std::size_t sof = png.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  auto word = [&](std::size_t at) {
    return static_cast<unsigned char>(png[at]) * 256 + static_cast<unsigned char>(png[at + 1]);
  };
  EXPECT_EQ(word(sof + 5), 11);
  EXPECT_EQ(word(sof + 7), 8);
}

// At its minimum size the window shows every control; the list, its result column and the
// format panel take what a larger window adds; long names are elided in the middle and shown
// whole as tooltips.
TEST_F(WindowTest, LayoutShowsEveryControlAndGrows) {
  MainWindow &w = *window;
  const std::string longName =
      scratch + "/a-rather-long-file-name-that-needs-more-room-than-the-column-has.pdf";
  dropFiles({copyAs(kSample, longName)});
  const QSize minimum = w.minimumSize();
  ASSERT_GT(minimum.width(), 0);
  ASSERT_GT(minimum.height(), 0);
  EXPECT_LE(minimum.width(), 772);
  EXPECT_LE(minimum.height(), 450);

  auto inside = [&](QWidget *widget, const char *when) {
    if (!widget->isVisibleTo(&w)) {
      return;
    }
    const QRect shown(widget->mapTo(&w, QPoint(0, 0)), widget->size());
    const QRect area(w.centralWidget()->mapTo(&w, QPoint(0, 0)), w.centralWidget()->size());
    EXPECT_TRUE(area.contains(shown)) << when << ": " << widget->objectName().toStdString();
  };
  w.resize(minimum);
  for (void (MainWindow::*layout)() : {&MainWindow::radio_excel, &MainWindow::radio_image}) {
    (w.*layout)();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.size(), minimum);
    for (QWidget *control : std::initializer_list<QWidget *>{
             w.tfconvertoption, w.matrixword, w.matrixppt, w.matrixexcel, w.matrixtxt,
             w.matrixhtml, w.matriximage, w.matrixexceloption, w.imgview, w.pubformat, w.tfdpi,
             w.iconimageview, w.m_tableView}) {
      inside(control, "minimum size");
    }
    QToolBar *bar = w.findChild<QToolBar *>("toolbar");
    ASSERT_NE(bar, nullptr);
    for (QAction *action : bar->actions()) {
      if (!action->isSeparator()) {
        QWidget *button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible()) << action->text().toStdString();
      }
    }
  }
  // Every column keeps room for its contents at the minimum width.
  QHeaderView *header = w.m_tableView->horizontalHeader();
  EXPECT_LE(header->length(), w.m_tableView->viewport()->width() + 1);

  const int nameWidth = w.m_tableView->columnWidth(1);
  const int progressWidth = w.m_tableView->columnWidth(3);
  const QSize table = w.m_tableView->size();
  QWidget *panel = w.matrixword->parentWidget();
  const int panelHeight = panel->height();
  w.resize(minimum + QSize(300, 200));
  QCoreApplication::processEvents();
  EXPECT_GT(w.m_tableView->width(), table.width());
  EXPECT_GT(w.m_tableView->height(), table.height());
  EXPECT_GT(panel->height(), panelHeight);
  EXPECT_GT(w.m_tableView->columnWidth(3), progressWidth);
  EXPECT_EQ(w.m_tableView->columnWidth(1), nameWidth);
  inside(w.iconimageview, "grown");

  EXPECT_EQ(w.m_tableView->textElideMode(), Qt::ElideMiddle);
  EXPECT_FALSE(w.m_tableView->wordWrap());
  EXPECT_EQ(w.m_tableView->item(0, 1)->toolTip().toStdString(), longName);
  const std::string out = scratch + "/out";
  fs::create_directories(out);
  w.radio_word();
  convertAll(out);
  const std::string result = GetFileNameFromFullPath(cell(w, 0, "pptxpath"));
  EXPECT_EQ(cell(w, 0, "Progress"), result);
  EXPECT_EQ(w.m_tableView->item(0, 3)->toolTip().toStdString(), result);
}

// Help opens the program's own README as a local file; there is no Feedback command.
TEST_F(WindowTest, HelpOpensTheReadmeAndFeedbackIsGone) {
  MainWindow &w = *window;
  w.applicationDidFinishLaunching();
  for (QAction *top : w.menuBar()->actions()) {
    for (QAction *item : top->menu()->actions()) {
      EXPECT_FALSE(item->text().contains("Feedback")) << item->text().toStdString();
    }
  }
  w.goOnlinehelp();
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_TRUE(opened[0].isLocalFile()) << opened[0].toString().toStdString();
  const std::string readme = opened[0].toLocalFile().toStdString();
  EXPECT_EQ(GetFileNameFromFullPath(readme), "README.md");
  EXPECT_EQ(readBytes(readme).rfind("# Quendra\n", 0), 0u) << readme;
  // The Help menu's entry does the same.
  QMenu *help = menu("Help");
  ASSERT_NE(help, nullptr);
  help->actions().at(0)->trigger();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], opened[0]);

  // Installed, the README lies in the resource folder; without one, Help says it is missing.
  const std::string installed = scratch + "/share/quendra";
  fs::create_directories(installed);
  copyAs(std::string(QUENDRA_SOURCE_DIR) + "/README.md", installed + "/README.md");
  const std::string bare = scratch + "/bare/quendra";
  fs::create_directories(bare);
  for (const std::string &folder : {installed, bare}) {
    setenv(kResourceDirVariable, folder.c_str(), 1);
    MainWindow other(driver);
    unsetenv(kResourceDirVariable);
    other.goOnlinehelp();
    auto *missing = other.findChild<QMessageBox *>("helpMissing");
    if (folder == installed) {
      ASSERT_EQ(opened.size(), 3u);
      EXPECT_EQ(opened[2], QUrl::fromLocalFile(QString::fromStdString(installed + "/README.md")));
      EXPECT_EQ(missing, nullptr);
    } else {
      EXPECT_EQ(opened.size(), 3u);
      ASSERT_NE(missing, nullptr);
      EXPECT_TRUE(missing->text().contains("README.md"));
    }
  }
}

} // namespace

int main(int argc, char **argv) { return runWindowTests(argc, argv); }
