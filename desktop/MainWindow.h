// The main window of the desktop program and the application delegate behind it: the file list
// in a table, the toolbar and menus, the format choices with their options, the password and
// page-range sheets, and the conversion of the list (ListConversion) with each row's progress
// or, for a failed row, "error" with its cause as the row's tooltip (for a converted row, its
// file's problems).
#ifndef QUENDRA_DESKTOP_MAINWINDOW_H
#define QUENDRA_DESKTOP_MAINWINDOW_H

#include <functional>
#include <string>

#include <QMainWindow>
#include <QTableWidget>
#include <QPoint>
#include <QStringList>

#include "convert/ListConversion.h"
#include "desktop/DataStore.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPushButton;
class QRadioButton;
class QTimer;

namespace desktop {

// MIME type of rows dragged out of the file list: their indices, one per line.
constexpr const char *kRowsMimeType = "application/x-quendra-rows";

// Resolutions the image options take, in dots per inch: those of the command line.
constexpr int kMinWindowDpi = kMinExportDpi;
constexpr int kMaxWindowDpi = kMaxExportDpi;

// The file list's table: takes dropped files and offers its rows as a drag source.
class FileTable : public QTableWidget {
public:
  explicit FileTable(QWidget *parent);
  // Handles a drop; false refuses it.
  std::function<bool(const QMimeData *)> onDrop;
  // True while drops are refused: a drag over the table is not accepted (the platform shows
  // its "refused" cursor) and the drag source learns that nothing was dropped.
  std::function<bool()> refusesDrops;

protected:
  QStringList mimeTypes() const override;
  QMimeData *mimeData(const QList<QTableWidgetItem *> &items) const override;
  Qt::DropActions supportedDropActions() const override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
};

class MainWindow : public QMainWindow, public ListFrontEnd {
public:
  explicit MainWindow(ListDriver &driver, QWidget *parent = nullptr);
  ~MainWindow() override;

  //----- start-up
  // After the window is shown: the menu items, the icon, the log's first record, and the data
  // store's problem when it cannot be made.
  void applicationDidFinishLaunching();
  void showItem();
  void hideItem();

  //----- the list
  void addEntry();
  // The add dialog's OK: one row per chosen file.
  void addChosenFiles(const QStringList &files);
  // A drop on the table; false when it is refused (during a run).
  bool tableAcceptDrop(const QMimeData *data);
  void removeEntry();
  void clear_record();
  void preview_pdf();
  void open_dir();
  // Opens the log folder; when it is not there, a message names it and says why.
  void showLogInfo();
  // A click on a cell.
  void shouldTrackCell(int row, int column);

  //----- format choice
  void radio_word();
  void radio_ppt();
  void radio_text();
  void radio_html();
  void radio_image();
  void radio_excel();
  void radio_exceloption();
  void pubChange();

  //----- sheets
  void SetPassword();
  void setpw_ok();
  void setpw_cancel();
  void SetSelectRange();
  void radio_whole();
  void radio_range();
  void setsr_ok();
  void setsr_cancel();

  //----- conversion
  void Conver();
  void select_dir();
  void CancelThread();

  //----- application
  void openAboutPanel();
  // Opens the program's README (installed in the resource folder) as a local file.
  void goOnlinehelp();
  void saveAction();
  // True when the application may quit now.
  bool applicationShouldTerminate();
  DataStore &store() { return dataStore; }

  ListConversion &list() { return conversion; }

  //----- ListFrontEnd
  void performOnMainThread(const std::function<void()> &change) override;
  bool chooseFolder(std::string *folder) override;
  void openPath(const std::string &path) override;
  void setControls(const ListControls &controls) override;
  void reloadRow(int row, int column) override;
  void reloadTable() override;

  //----- controls
  FileTable *m_tableView = nullptr;
  QAction *addfile = nullptr, *removebtn = nullptr, *clearbtn = nullptr, *convert = nullptr,
          *btncancel = nullptr, *browse = nullptr, *open = nullptr;
  QLabel *tfconvertoption = nullptr, *iconimageview = nullptr;
  QRadioButton *matrixword = nullptr, *matrixppt = nullptr, *matrixexcel = nullptr,
               *matrixtxt = nullptr, *matrixhtml = nullptr, *matriximage = nullptr;
  QWidget *matrixexceloption = nullptr;
  QRadioButton *excelPerTable = nullptr, *excelPerPage = nullptr;
  QWidget *imgview = nullptr;
  QComboBox *pubformat = nullptr;
  QLineEdit *tfdpi = nullptr;
  QMenu *firstMenu = nullptr, *fileMenu = nullptr, *lastMenu = nullptr;

  QDialog *setPasswrodWindow = nullptr;
  QLineEdit *pwowner = nullptr, *pwuser = nullptr;
  // The name of the file the sheet asks for; "wrong password" after a refused one.
  QLabel *pwname = nullptr, *pwmessage = nullptr;
  QPushButton *pwOk = nullptr, *pwCancel = nullptr;
  QDialog *setSelectRangeWindow = nullptr;
  QLabel *pdfname = nullptr, *totalpages = nullptr;
  QLineEdit *rangepages = nullptr;
  QRadioButton *radioWhole = nullptr, *radioRanges = nullptr;
  QPushButton *srOk = nullptr, *srCancel = nullptr;

  //----- sheet state
  std::string strCurName, str_pwower, str_pwuser;
  std::string str_pdfname, str_totalpages, str_rangepages;
  int curRow = 0;
  int nTotalPages = 0;
  // The remembered origins of the lower format controls.
  QPoint txtpt, htmlpt, imagept, imageviewpt;

protected:
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void awakeFromNib();
  void buildMenus();
  void buildToolbar();
  void buildFormatArea(QWidget *area);
  void buildSheets();
  void chooseFormat(int format, QRadioButton *chosen);
  void leaveExcelLayout();
  void setListButtons(bool enabled);
  // The format choices and their options, on or off (off during a run).
  void setSettingsEnabled(bool enabled);
  // Gives the dpi field a resolution it takes when it holds an unfinished one.
  void settleDpi();
  void placeIcon();
  void fillRow(int row);
  bool running() const;
  // The README the help opens; empty when it cannot be found.
  std::string helpFile() const;

  QWidget *formatPanel = nullptr;
  ListConversion conversion;
  DataStore dataStore;
  std::string resources;
  bool excelLayout = false;
  // Closing was asked for during a run: quit once the conversion thread has ended.
  bool quitWhenFinished = false;
  QTimer *finishWatch = nullptr;
};

} // namespace desktop

#endif
