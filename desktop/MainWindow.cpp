/*
 * Builds the main window and connects its widgets to the conversion object, which holds the file
 * rows and the settings. User actions change conversion first; reloadTable and fillRow then copy
 * its rows into the table. While running() holds, the handlers that add or remove rows or choose a
 * format return early. The finishWatch timer joins a run after it has ended and completes a quit
 * that closeEvent put off. Work from another thread enters through performOnMainThread, which
 * needs this thread to keep serving events.
 */
#include "desktop/MainWindow.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/Hooks.h"
#include "log/MyLog.h"
#include "platform/Folders.h"

namespace desktop {

namespace {

// How far the controls below the Excel choice move when its options show.
constexpr int kExcelOptionsHeight = 42;

// The format panel's width, the room around the application icon in its lower right corner,
// and the icon's side.
constexpr int kFormatPanelWidth = 220;
constexpr int kIconMargin = 12;
constexpr int kIconSide = 56;

// The file list's columns: the icons, the name (the user may widen it), the progress or
// result (it takes the room left), and the least room each of the last two keeps.
constexpr int kIconColumnWidth = 28;
constexpr int kNameColumnWidth = 260;
constexpr int kMinProgressWidth = 100;

QString text(const std::string &value) { return QString::fromStdString(value); }

std::string utf8(const QString &value) { return value.toUtf8().toStdString(); }

// A missing key reads as an empty string, so callers can compare with "1" or "error" without first
// testing whether the key exists.
std::string rowValue(const PdfRow &row, const char *key) {
  auto found = row.find(key);
  return found == row.end() ? std::string() : found->second;
}

// The format panel: a frame that reports its resizes (the icon keeps to its corner).
class FormatPanel : public QFrame {
public:
  explicit FormatPanel(QWidget *parent) : QFrame(parent) {}
  std::function<void()> onResize;

protected:
  void resizeEvent(QResizeEvent *event) override {
    QFrame::resizeEvent(event);
    if (onResize) {
      onResize();
    }
  }
};

// The dpi field's check: whole numbers from kMinWindowDpi to kMaxWindowDpi, read locale-free.
// A number left out of range becomes the nearest one taken; any other text the last value
// the field took.
class DpiValidator : public QIntValidator {
public:
  DpiValidator(QObject *parent, std::function<QString()> lastTaken)
      : QIntValidator(kMinWindowDpi, kMaxWindowDpi, parent), lastTaken(std::move(lastTaken)) {
    setLocale(QLocale::c());
  }
  // Qt calls this when editing ends on text that is not acceptable, and settleDpi calls it
  // directly. toInt also refuses a number too big for an int, so such a text falls back to the
  // last value taken and not to top().
  void fixup(QString &input) const override {
    bool number = false;
    const int value = input.trimmed().toInt(&number);
    input = number ? QString::number(std::clamp(value, bottom(), top())) : lastTaken();
  }

private:
  std::function<QString()> lastTaken;
};

} // namespace

//----- FileTable

FileTable::FileTable(QWidget *parent) : QTableWidget(parent) {}

QStringList FileTable::mimeTypes() const { return {kRowsMimeType, "text/uri-list"}; }

// Qt passes one item per selected cell, so a selected row arrives several times. Rows are listed
// once, in ascending order, one per line: cells of rows 2 and 0 give "0\n2\n". The caller owns the
// returned object.
QMimeData *FileTable::mimeData(const QList<QTableWidgetItem *> &items) const {
  QList<int> rows;
  for (const QTableWidgetItem *item : items) {
    if (!rows.contains(item->row())) {
      rows.append(item->row());
    }
  }
  std::sort(rows.begin(), rows.end());
  QByteArray encoded;
  for (int row : rows) {
    encoded += QByteArray::number(row) + "\n";
  }
  auto *data = new QMimeData;
  data->setData(kRowsMimeType, encoded);
  return data;
}

Qt::DropActions FileTable::supportedDropActions() const {
  return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

namespace {

// Takes a drag or drop as a copy, or refuses it: the cursor shows the refusal and the drag source
// receives no action. The list only reads what is dropped, so it never answers a move (Shift
// proposes one): the source would remove what it dragged, a file manager the file, the list its
// own dragged cells.
void answer(QDropEvent *event, bool taken) {
  // Copy is preferred and link comes second. A source that offers neither gets IgnoreAction, which
  // refuses the event below even when taken is true.
  const Qt::DropAction action = (event->possibleActions() & Qt::CopyAction) ? Qt::CopyAction
                                : (event->possibleActions() & Qt::LinkAction) ? Qt::LinkAction
                                                                              : Qt::IgnoreAction;
  if (taken && action != Qt::IgnoreAction) {
    event->setDropAction(action);
    event->accept();
  } else {
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
  }
}

} // namespace

// The base class is not called, so the format of the dragged data plays no part here. With
// refusesDrops unset, nothing but the offered actions can refuse the drag.
void FileTable::dragEnterEvent(QDragEnterEvent *event) {
  answer(event, !(refusesDrops && refusesDrops()));
}

void FileTable::dragMoveEvent(QDragMoveEvent *event) {
  answer(event, !(refusesDrops && refusesDrops()));
}

// The conditions run from left to right: onDrop, which adds the files, is reached only when drops
// are not refused and a handler is set. Its result decides what the drag source is told.
void FileTable::dropEvent(QDropEvent *event) {
  answer(event, !(refusesDrops && refusesDrops()) && onDrop && onDrop(event->mimeData()));
}

//----- MainWindow

MainWindow::MainWindow(ListDriver &driver, QWidget *parent)
    : QMainWindow(parent), conversion(*this, driver, resourceFolder()),
      dataStore([this](const std::string &message) {
        // Shown once, as the window opens or on Save, without a loop of its own.
        auto *box = new QMessageBox(QMessageBox::Warning, "Quendra", text(message),
                                    QMessageBox::Ok, this);
        box->setObjectName("storeFailure");
        // The message holds a path and a system text; as plain text, characters such as "<" in
        // them are shown and not read as markup.
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::WindowModal);
        // open() returns at once and no pointer to the box is kept, so the box has to free itself
        // when it is closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
      }),
      resources(resourceFolder()) {
  // The temporary folder stands in when the platform names no documents folder. The path is stored
  // with a closing "/".
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  conversion.strSavePath = utf8(documents.isEmpty() ? QDir::tempPath() : documents) + "/";
  setWindowTitle("Quendra");

  auto *central = new QWidget(this);
  auto *layout = new QHBoxLayout(central);
  m_tableView = new FileTable(central);
  m_tableView->setObjectName("m_tableView");
  m_tableView->setColumnCount(4);
  m_tableView->setHorizontalHeaderLabels({"", "Name", "", "Progress"});
  // Three of these identifiers differ from the visible headers, two of which are empty. They equal
  // the row keys that fillRow reads, so a column and its key must be changed together.
  const char *const identifiers[] = {"p", "Name", "set", "Progress"};
  for (int column = 0; column < 4; ++column) {
    m_tableView->horizontalHeaderItem(column)->setData(Qt::UserRole, identifiers[column]);
  }
  // Long names and results are elided in the middle on one line; their tooltips hold them
  // whole.
  QHeaderView *header = m_tableView->horizontalHeader();
  // Lowered before the widths are set, because a header does not make a section narrower than its
  // minimum.
  header->setMinimumSectionSize(kIconColumnWidth);
  header->setSectionResizeMode(0, QHeaderView::Fixed);
  header->setSectionResizeMode(1, QHeaderView::Interactive);
  header->setSectionResizeMode(2, QHeaderView::Fixed);
  header->setSectionResizeMode(3, QHeaderView::Stretch);
  m_tableView->setColumnWidth(0, kIconColumnWidth);
  m_tableView->setColumnWidth(1, kNameColumnWidth);
  m_tableView->setColumnWidth(2, kIconColumnWidth);
  m_tableView->setWordWrap(false);
  m_tableView->setTextElideMode(Qt::ElideMiddle);
  m_tableView->verticalHeader()->hide();
  m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Without the frame this is 2 * 28 + 260 + 100 = 416 pixels, so the progress column keeps its
  // 100 at the starting name width.
  m_tableView->setMinimumWidth(2 * kIconColumnWidth + kNameColumnWidth + kMinProgressWidth +
                               2 * m_tableView->frameWidth());
  m_tableView->onDrop = [this](const QMimeData *data) { return tableAcceptDrop(data); };
  // Asked on each drag event, so the cursor shows the refusal during a run before anything is
  // dropped.
  m_tableView->refusesDrops = [this] { return running(); };
  connect(m_tableView, &QTableWidget::cellClicked, this,
          [this](int row, int column) { shouldTrackCell(row, column); });
  layout->addWidget(m_tableView, 1);

  auto *panel = new FormatPanel(central);
  panel->setObjectName("formatPanel");
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFixedWidth(kFormatPanelWidth);
  // Set before buildFormatArea has made the icon that placeIcon moves. This works because Qt holds
  // back resize events of a widget that is not yet shown, and by then the icon exists.
  panel->onResize = [this] { placeIcon(); };
  formatPanel = panel;
  buildFormatArea(panel);
  layout->addWidget(panel);
  setCentralWidget(central);

  buildToolbar();
  buildMenus();
  buildSheets();

  finishWatch = new QTimer(this);
  finishWatch->setInterval(20);
  connect(finishWatch, &QTimer::timeout, this, [this] {
    // Polled every 20 ms once Conver or closeEvent has started the timer. Joining waits until
    // running() is false, because a run that is still going may need this thread's event loop to
    // end.
    if (!running()) {
      finishWatch->stop();
      conversion.joinFinishedRun();
      if (quitWhenFinished) {
        quitWhenFinished = false;
        hide();
        quitApplication();
      }
    }
  });

  // Comes last because it reads positions and sets states of widgets made by all the build
  // functions above.
  awakeFromNib();
}

MainWindow::~MainWindow() {
  // The conversion thread hands its changes to this thread: serve them until it ends.
  if (running()) {
    conversion.CancelThread();
    // A conversion thread blocked in performOnMainThread continues only when this thread processes
    // its event. Joining without this loop could leave both threads waiting for each other.
    while (running()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(2);
    }
  }
  // Called without a current run as well, since one may have ended between two ticks of
  // finishWatch and not have been joined yet.
  conversion.joinFinishedRun();
}

// Either indication counts as a run, so the guards built on this hold until both are clear.
bool MainWindow::running() const { return conversion.running() || conversion.bConverting; }

void MainWindow::buildToolbar() {
  QToolBar *bar = addToolBar("Files");
  bar->setObjectName("toolbar");
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // The File menu holds the same actions under their longer names (text); the toolbar shows
  // the short ones (icon text). Disabling one disables both.
  auto action = [this, bar](const char *menuText, const char *barText, auto slot) {
    QAction *made = bar->addAction(barText, this, slot);
    made->setText(menuText);
    // Without an icon text of its own, the action would give the toolbar one derived from the
    // longer menu text.
    made->setIconText(barText);
    return made;
  };
  addfile = action("Add Files\u2026", "Add", [this] { addEntry(); });
  removebtn = action("Remove", "Remove", [this] { removeEntry(); });
  clearbtn = action("Clear", "Clear", [this] { clear_record(); });
  bar->addSeparator();
  convert = action("Convert", "Convert", [this] { Conver(); });
  btncancel = action("Cancel", "Cancel", [this] { CancelThread(); });
  bar->addSeparator();
  browse = action("Choose Output Folder\u2026", "Browse\u2026", [this] { select_dir(); });
  open = action("Open Output Folder", "Open", [this] { open_dir(); });
}

void MainWindow::buildMenus() {
  firstMenu = menuBar()->addMenu("Quendra");
  firstMenu->addAction("About Quendra", this, [this] { openAboutPanel(); });
  // showItem and hideItem reach this entry as index 1 of its menu, and Show Log as index 1 of the
  // last menu. An entry inserted before either one would make them hide the wrong item.
  firstMenu->addAction("Quendra Help", this, [this] { goOnlinehelp(); });
  firstMenu->addSeparator();
  firstMenu->addAction("Save", QKeySequence::Save, this, [this] { saveAction(); });
  // Quitting goes through close(), so closeEvent can first cancel a run or ask about changes that
  // cannot be saved.
  firstMenu->addAction("Quit", QKeySequence::Quit, this, [this] { close(); });
  fileMenu = menuBar()->addMenu("File");
  fileMenu->addAction(addfile);
  fileMenu->addAction(removebtn);
  fileMenu->addAction(clearbtn);
  fileMenu->addSeparator();
  fileMenu->addAction(browse);
  fileMenu->addAction(open);
  fileMenu->addAction("Preview PDF", this, [this] { preview_pdf(); });
  lastMenu = menuBar()->addMenu("Help");
  lastMenu->addAction("Quendra Help", this, [this] { goOnlinehelp(); });
  lastMenu->addAction("Show Log", this, [this] { showLogInfo(); });
  // Quendra Help in the first menu and Show Log stay hidden until applicationDidFinishLaunching
  // shows them.
  hideItem();
}

void MainWindow::buildFormatArea(QWidget *area) {
  // The controls keep the places the Excel layout moves them between; the panel grows with
  // the window and the icon keeps to its lower right corner.
  tfconvertoption = new QLabel("Output format", area);
  tfconvertoption->move(10, 8);
  auto radio = [area](const char *label, const char *name, int y) {
    auto *button = new QRadioButton(label, area);
    button->setObjectName(name);
    // Each choice is its own group: the window deselects the others.
    button->setAutoExclusive(false);
    button->move(10, y);
    // No layout manages these buttons, so they must take their size here; the panel's minimum
    // height below reads it.
    button->adjustSize();
    return button;
  };
  // These heights are those of the Excel layout, which leaves a gap from 120 to 164 for its
  // options. awakeFromNib lifts the controls below the gap, so Text starts at 176 - 42 = 134.
  matrixword = radio("Word (.doc)", "matrixword", 36);
  matrixppt = radio("PowerPoint (.pptx)", "matrixppt", 64);
  matrixexcel = radio("Excel (.xlsx)", "matrixexcel", 92);
  matrixtxt = radio("Text (.txt)", "matrixtxt", 176);
  matrixhtml = radio("HTML", "matrixhtml", 204);
  matriximage = radio("Image", "matriximage", 232);
  // clicked comes only from the user. The setChecked calls in chooseFormat would emit toggled and
  // so run these handlers again.
  connect(matrixword, &QRadioButton::clicked, this, [this] { radio_word(); });
  connect(matrixppt, &QRadioButton::clicked, this, [this] { radio_ppt(); });
  connect(matrixexcel, &QRadioButton::clicked, this, [this] { radio_excel(); });
  connect(matrixtxt, &QRadioButton::clicked, this, [this] { radio_text(); });
  connect(matrixhtml, &QRadioButton::clicked, this, [this] { radio_html(); });
  connect(matriximage, &QRadioButton::clicked, this, [this] { radio_image(); });

  matrixexceloption = new QWidget(area);
  matrixexceloption->setObjectName("matrixexceloption");
  matrixexceloption->setGeometry(26, 120, 190, 44);
  // Unlike the format choices, these two keep Qt's automatic exclusion among buttons of one
  // parent, so checking one clears the other.
  excelPerTable = new QRadioButton("One sheet per table", matrixexceloption);
  excelPerTable->move(0, 0);
  excelPerPage = new QRadioButton("One sheet per page", matrixexceloption);
  excelPerPage->move(0, 22);
  excelPerPage->setChecked(true);
  connect(excelPerTable, &QRadioButton::clicked, this, [this] { radio_exceloption(); });
  connect(excelPerPage, &QRadioButton::clicked, this, [this] { radio_exceloption(); });

  imgview = new QWidget(area);
  imgview->setObjectName("imgview");
  imgview->setGeometry(26, 260, 190, 64);
  auto *typeLabel = new QLabel("Type", imgview);
  typeLabel->move(0, 6);
  pubformat = new QComboBox(imgview);
  pubformat->addItems({"JPEG", "PNG", "TIFF"});
  pubformat->setGeometry(60, 0, 100, 26);
  // activated reports a choice by the user only; filling the list above does not emit it.
  connect(pubformat, QOverload<int>::of(&QComboBox::activated), this, [this] { pubChange(); });
  auto *dpiLabel = new QLabel("dpi", imgview);
  dpiLabel->move(0, 38);
  tfdpi = new QLineEdit(imgview);
  tfdpi->setObjectName("tfdpi");
  tfdpi->setGeometry(60, 32, 60, 26);
  tfdpi->setValidator(new DpiValidator(tfdpi, [this] { return text(conversion.tfdpi); }));
  tfdpi->setToolTip(QString("Resolution of the page images: %1 to %2 dots per inch")
                        .arg(kMinWindowDpi)
                        .arg(kMaxWindowDpi));
  // The run reads the last resolution the field took.
  connect(tfdpi, &QLineEdit::textChanged, this, [this](const QString &value) {
    // Text that is incomplete or out of range leaves conversion.tfdpi as it was. textChanged also
    // follows setText, so the values set by awakeFromNib and settleDpi are stored through this
    // handler too.
    if (tfdpi->hasAcceptableInput()) {
      conversion.tfdpi = utf8(value);
    }
  });
  connect(tfdpi, &QLineEdit::textEdited, this, [this] {
    // Editing text asks the window for its undo manager, which builds the store's stack.
    if (StoreContext *context = dataStore.managedObjectContext()) {
      context->undoManager();
    }
  });

  iconimageview = new QLabel(area);
  iconimageview->setObjectName("iconimageview");
  iconimageview->resize(kIconSide, kIconSide);
  iconimageview->setScaledContents(true);

  // Room for the lowest control of either layout (the image options, or the image choice
  // under the Excel options), then the icon.
  const int imageOptionsBottom = imgview->y() - kExcelOptionsHeight + imgview->height();
  const int excelBottom = matriximage->y() + matriximage->height();
  // The image options end at 260 - 42 + 64 = 282. If the image choice were 20 pixels high, the
  // Excel layout would end at 232 + 20 = 252, so the larger 282 would count and the least height
  // would be 282 + 24 + 56 = 362.
  area->setMinimumHeight(std::max(imageOptionsBottom, excelBottom) + 2 * kIconMargin +
                         kIconSide);
}

void MainWindow::placeIcon() {
  // With the panel 220 wide, x is 220 - 12 - 56 = 152; y follows the panel's height in the same
  // way.
  iconimageview->move(formatPanel->width() - kIconMargin - kIconSide,
                      formatPanel->height() - kIconMargin - kIconSide);
}

void MainWindow::buildSheets() {
  // Both sheets are built once and reopened, so what was typed or chosen stays in them until a
  // handler clears it. shouldTrackCell empties the password fields before it calls SetPassword.
  setPasswrodWindow = new QDialog(this);
  setPasswrodWindow->setObjectName("setPasswrodWindow");
  setPasswrodWindow->setWindowTitle("Password");
  setPasswrodWindow->setWindowModality(Qt::WindowModal);
  {
    auto *layout = new QVBoxLayout(setPasswrodWindow);
    // Widgets made without a parent in these blocks receive the dialog as parent through its
    // layout, and are freed with it.
    layout->addWidget(new QLabel("This PDF file is protected by a password."));
    auto *form = new QFormLayout;
    pwname = new QLabel;
    pwname->setObjectName("pwname");
    pwname->setTextFormat(Qt::PlainText);
    form->addRow("File:", pwname);
    pwowner = new QLineEdit;
    pwowner->setEchoMode(QLineEdit::Password);
    pwuser = new QLineEdit;
    pwuser->setEchoMode(QLineEdit::Password);
    form->addRow("Owner password:", pwowner);
    form->addRow("User password:", pwuser);
    layout->addLayout(form);
    pwmessage = new QLabel("wrong password");
    pwmessage->setObjectName("pwmessage");
    pwmessage->hide();
    layout->addWidget(pwmessage);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    pwCancel = new QPushButton("Cancel");
    pwOk = new QPushButton("OK");
    pwOk->setDefault(true);
    buttons->addWidget(pwCancel);
    buttons->addWidget(pwOk);
    layout->addLayout(buttons);
    connect(pwOk, &QPushButton::clicked, this, [this] { setpw_ok(); });
    connect(pwCancel, &QPushButton::clicked, this, [this] { setpw_cancel(); });
  }

  setSelectRangeWindow = new QDialog(this);
  setSelectRangeWindow->setObjectName("setSelectRangeWindow");
  setSelectRangeWindow->setWindowTitle("Page range");
  setSelectRangeWindow->setWindowModality(Qt::WindowModal);
  {
    auto *layout = new QVBoxLayout(setSelectRangeWindow);
    auto *form = new QFormLayout;
    pdfname = new QLabel;
    totalpages = new QLabel;
    form->addRow("File:", pdfname);
    form->addRow("Pages:", totalpages);
    layout->addLayout(form);
    radioWhole = new QRadioButton("Whole document");
    radioRanges = new QRadioButton("Pages:");
    auto *group = new QButtonGroup(setSelectRangeWindow);
    group->addButton(radioWhole);
    group->addButton(radioRanges);
    radioWhole->setChecked(true);
    rangepages = new QLineEdit;
    rangepages->setPlaceholderText("e.g. 1,3,5-8");
    // setChecked above ran before the toggled signals are connected, so no handler has locked the
    // field yet; it is done by hand to match "Whole document".
    rangepages->setReadOnly(true);
    layout->addWidget(radioWhole);
    auto *pages = new QHBoxLayout;
    pages->addWidget(radioRanges);
    pages->addWidget(rangepages);
    layout->addLayout(pages);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    srCancel = new QPushButton("Cancel");
    srOk = new QPushButton("OK");
    srOk->setDefault(true);
    buttons->addWidget(srCancel);
    buttons->addWidget(srOk);
    layout->addLayout(buttons);
    connect(radioWhole, &QRadioButton::toggled, this, [this] { radio_whole(); });
    connect(radioRanges, &QRadioButton::toggled, this, [this] { radio_range(); });
    connect(srOk, &QPushButton::clicked, this, [this] { setsr_ok(); });
    connect(srCancel, &QPushButton::clicked, this, [this] { setsr_cancel(); });
  }
}

void MainWindow::awakeFromNib() {
  m_tableView->setAcceptDrops(true);
  m_tableView->setDragEnabled(true);
  m_tableView->setDragDropMode(QAbstractItemView::DragDrop);
  m_tableView->setDefaultDropAction(Qt::CopyAction);
  m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The list starts empty, so there is nothing to convert, remove or clear.
  setListButtons(false);
  btncancel->setEnabled(false);
  matrixword->setChecked(true);
  for (QRadioButton *other : {matrixppt, matrixexcel, matrixtxt, matrixhtml, matriximage}) {
    other->setChecked(false);
  }
  matrixexceloption->hide();
  // The positions must be saved before the loop below lifts the widgets. They are the Excel places
  // that chooseFormat restores and that leaveExcelLayout counts back from.
  txtpt = matrixtxt->pos();
  htmlpt = matrixhtml->pos();
  imagept = matriximage->pos();
  imageviewpt = imgview->pos();
  for (QWidget *lower : {static_cast<QWidget *>(matrixtxt), static_cast<QWidget *>(matrixhtml),
                         static_cast<QWidget *>(matriximage), imgview}) {
    lower->move(lower->pos() - QPoint(0, kExcelOptionsHeight));
  }
  imgview->hide();
  // This also runs the textChanged handler, which passes the value to conversion when it lies
  // within the validator's limits.
  tfdpi->setText("72");
  // The smallest window shows every control: the layouts set its minimum size, and the
  // toolbar keeps all its buttons.
  if (auto *bar = findChild<QToolBar *>("toolbar")) {
    centralWidget()->setMinimumWidth(
        std::max(centralWidget()->minimumSizeHint().width(), bar->sizeHint().width()));
  }
  resize(772, 450);
  if (QScreen *screen = QApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    // The whole frame is centred, title bar included, within the part of the screen that panels
    // and docks leave free.
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  tfconvertoption->show();
}

void MainWindow::applicationDidFinishLaunching() {
  showItem();
  iconimageview->setPixmap(QPixmap(text(resources + "/velquen.icns")));
  saveMyLog("app load finished");
  // A store that cannot be made is reported now, not at the first keystroke into a field,
  // where the message would take the keys meant for it.
  dataStore.checkStore();
}

void MainWindow::showItem() {
  firstMenu->actions().at(1)->setVisible(true);
  lastMenu->actions().at(1)->setVisible(true);
}

void MainWindow::hideItem() {
  firstMenu->actions().at(1)->setVisible(false);
  lastMenu->actions().at(1)->setVisible(false);
}

//----- the list

void MainWindow::setListButtons(bool enabled) {
  convert->setEnabled(enabled);
  removebtn->setEnabled(enabled);
  clearbtn->setEnabled(enabled);
}

void MainWindow::addEntry() {
  saveMyLog("begin add pdf file");
  auto *dialog = new QFileDialog(this, "Add PDF Files");
  dialog->setObjectName("addDialog");
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  // The folder model matches name filters without regard to case: x.PdF is listed, as a drop
  // takes it.
  dialog->setNameFilter("PDF files (*.pdf)");
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // open() does not wait, so the chosen files arrive later by this signal; addChosenFiles
  // therefore tests running() at that moment.
  connect(dialog, &QFileDialog::filesSelected, this,
          [this](const QStringList &files) { addChosenFiles(files); });
  dialog->open();
}

void MainWindow::addChosenFiles(const QStringList &files) {
  if (running()) {
    return;
  }
  for (const QString &file : files) {
    // Tested here as well, since a name typed into the dialog need not match its filter.
    if (QFileInfo(file).suffix().toLower() == "pdf") {
      conversion.addRow(utf8(file));
    }
  }
  reloadTable();
  setListButtons(!conversion.m_data.empty());
  saveMyLog(conversion.m_data.empty() ? "add files error" : "add files success");
}

bool MainWindow::tableAcceptDrop(const QMimeData *data) {
  if (running()) {
    return false;
  }
  saveMyLog("add files begin from drop");
  // Rows of this list dragged back carry no file names.
  const bool fileNames = data->hasUrls();
  if (fileNames) {
    for (const QUrl &url : data->urls()) {
      // Only a file URL has a local path, so web addresses and the like are passed over while the
      // rest of the drop still counts.
      if (!url.isLocalFile()) {
        continue;
      }
      const QString path = url.toLocalFile();
      if (QFileInfo(path).suffix().toLower() == "pdf") {
        conversion.addRow(utf8(path), true);
      }
    }
    reloadTable();
  }
  setListButtons(!conversion.m_data.empty());
  if (fileNames) {
    saveMyLog(conversion.m_data.empty() ? "add files error" : "add files success");
  }
  // True even when nothing was added, so outside a run the drop is taken as far as the source
  // offers a copy or a link.
  return true;
}

void MainWindow::removeEntry() {
  if (running()) {
    return;
  }
  QItemSelectionModel *selection = m_tableView->selectionModel();
  std::vector<int> rows;
  for (const QModelIndex &index : selection->selectedRows()) {
    // The table is brought in line with m_data only by reloadTable, so an index is checked against
    // the data before it is used to erase.
    if (index.row() < static_cast<int>(conversion.m_data.size())) {
      rows.push_back(index.row());
    }
  }
  if (rows.empty()) {
    return;
  }
  // Every selected row goes, from the last; nothing is selected afterwards.
  std::sort(rows.rbegin(), rows.rend());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  selection->clear();
  // Going from the highest row down keeps the remaining indexes valid: with rows 1 and 4, erasing
  // 1 first would turn row 4 into row 3.
  for (int row : rows) {
    conversion.m_data.erase(conversion.m_data.begin() + row);
  }
  reloadTable();
  selection->clear();
  setListButtons(!conversion.m_data.empty());
}

void MainWindow::clear_record() {
  if (running()) {
    return;
  }
  conversion.m_data.clear();
  reloadTable();
  setListButtons(false);
}

void MainWindow::preview_pdf() {
  const int row = m_tableView->currentRow();
  // The current row can outlast its selection, for example after a click with Ctrl held, so being
  // current is not enough to be previewed.
  if (row < 0 || row >= static_cast<int>(conversion.m_data.size()) ||
      !m_tableView->selectionModel()->isRowSelected(row, QModelIndex())) {
    return;
  }
  openPath(rowValue(conversion.m_data[row], "Name"));
}

void MainWindow::open_dir() {
  std::error_code ignored;
  // The folder may not exist before the first run. A failure is ignored and the path is handed to
  // the opener all the same.
  std::filesystem::create_directories(conversion.strSavePath, ignored);
  openPath(conversion.strSavePath);
}

void MainWindow::showLogInfo() {
  const std::string folder = supportBase() + "/" + executableName() + "/log";
  std::error_code failure;
  if (std::filesystem::is_directory(folder, failure)) {
    openPath(folder);
    return;
  }
  // is_directory can return false without an error, as it does when the path is an ordinary file;
  // the text then says that it is not a directory.
  const std::string reason =
      (failure ? failure : std::make_error_code(std::errc::not_a_directory)).message();
  auto *box = new QMessageBox(QMessageBox::Warning, "Show Log",
                              text("The log folder " + folder + " cannot be opened: " + reason +
                                   "."),
                              QMessageBox::Ok, this);
  box->setObjectName("logFolderUnavailable");
  box->setTextFormat(Qt::PlainText);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

// The column decides what a click does. Column 0 asks for the passwords of a row whose "encrypt"
// is "1" and opens the file of any other row; column 2 opens the page range sheet; column 3 passes
// the row to conversion. The name column does nothing.
void MainWindow::shouldTrackCell(int row, int column) {
  if (row < 0 || row >= static_cast<int>(conversion.m_data.size())) {
    return;
  }
  const PdfRow &entry = conversion.m_data[row];
  const std::string encrypt = rowValue(entry, "encrypt");
  if (column == 0) {
    if (encrypt == "1") {
      if (running()) {
        return;
      }
      strCurName = rowValue(entry, "Name");
      // setpw_ok uses curRow when the sheet is confirmed. The sheet is modal to the window, so the
      // user cannot remove or add rows through it in the meantime.
      curRow = row;
      str_pwower.clear();
      str_pwuser.clear();
      pwowner->clear();
      pwuser->clear();
      pwname->setText(QFileInfo(text(strCurName)).fileName());
      pwname->setToolTip(text(strCurName));
      pwmessage->hide();
      SetPassword();
    } else {
      openPath(rowValue(entry, "Name"));
    }
  } else if (column == 2) {
    if (running() || encrypt == "1") {
      return;
    }
    const int total = conversion.rangePageCount(row);
    // Without a positive page count there is nothing to choose from, so no sheet opens.
    if (total <= 0) {
      return;
    }
    str_pdfname = rowValue(entry, "Name");
    curRow = row;
    nTotalPages = total;
    str_totalpages = std::to_string(total);
    pdfname->setText(QFileInfo(text(str_pdfname)).fileName());
    totalpages->setText(text(str_totalpages));
    // The sheet keeps the choice made for the previous row, so the field's lock is derived from it
    // again.
    rangepages->setReadOnly(radioWhole->isChecked());
    SetSelectRange();
  } else if (column == 3) {
    conversion.openProgress(row);
  }
}

//----- format choice

void MainWindow::leaveExcelLayout() {
  if (!excelLayout) {
    return;
  }
  excelLayout = false;
  matrixexceloption->hide();
  const QPoint up(0, kExcelOptionsHeight);
  // Counted from the saved points and not from the current positions, so switching formats back
  // and forth cannot make the controls drift.
  matrixtxt->move(txtpt - up);
  matrixhtml->move(htmlpt - up);
  matriximage->move(imagept - up);
  imgview->move(imageviewpt - up);
}

void MainWindow::setSettingsEnabled(bool enabled) {
  for (QWidget *setting : std::initializer_list<QWidget *>{matrixword, matrixppt, matrixexcel,
                                                           matrixtxt, matrixhtml, matriximage,
                                                           matrixexceloption, imgview}) {
    // Disabling a container also disables what is in it, so the Excel choices, the image type and
    // the dpi field need no entries of their own.
    setting->setEnabled(enabled);
  }
}

void MainWindow::chooseFormat(int format, QRadioButton *chosen) {
  // A run keeps the settings it started with.
  if (running()) {
    return;
  }
  conversion.nFormat = format;
  for (QRadioButton *button :
       {matrixword, matrixppt, matrixexcel, matrixtxt, matrixhtml, matriximage}) {
    // With automatic exclusion off, clicking the checked button unchecks it. Setting all six from
    // the chosen one restores its mark and clears the previous choice.
    button->setChecked(button == chosen);
  }
  if (format == kTargetExcel) {
    excelLayout = true;
    matrixtxt->move(txtpt);
    matrixhtml->move(htmlpt);
    matriximage->move(imagept);
    imgview->move(imageviewpt);
    imgview->hide();
    matrixexceloption->show();
  } else {
    // Runs before the image options are shown, so they appear at their raised place when the user
    // comes from Excel.
    leaveExcelLayout();
    imgview->setVisible(format == kTargetImage);
  }
  conversion.clear_percent();
}

void MainWindow::radio_word() { chooseFormat(kTargetWord, matrixword); }
void MainWindow::radio_ppt() { chooseFormat(kTargetPowerPoint, matrixppt); }
void MainWindow::radio_text() { chooseFormat(kTargetText, matrixtxt); }
void MainWindow::radio_html() { chooseFormat(kTargetHtml, matrixhtml); }
void MainWindow::radio_image() { chooseFormat(kTargetImage, matriximage); }
void MainWindow::radio_excel() { chooseFormat(kTargetExcel, matrixexcel); }

void MainWindow::radio_exceloption() {
  if (running()) {
    return;
  }
  // Both option buttons lead here, so the value is read from one of them: 1 for a sheet per page,
  // 0 for a sheet per table.
  conversion.nExcelFormat = excelPerPage->isChecked() ? 1 : 0;
  consoleLog(std::to_string(conversion.nExcelFormat));
}

void MainWindow::pubChange() {
  if (running()) {
    return;
  }
  conversion.imagetype = utf8(pubformat->currentText());
  consoleLog("pubChange");
}

//----- sheets

void MainWindow::SetPassword() { setPasswrodWindow->open(); }

void MainWindow::setpw_ok() {
  str_pwower = utf8(pwowner->text());
  str_pwuser = utf8(pwuser->text());
  // On false the sheet stays open with "wrong password" showing, ready for another try. The line
  // edits are emptied in both cases, so no typed password waits in them for the next opening.
  if (!conversion.setpw_ok(curRow, str_pwower, str_pwuser)) {
    str_pwower.clear();
    str_pwuser.clear();
    pwowner->clear();
    pwuser->clear();
    pwmessage->show();
    return;
  }
  pwowner->clear();
  pwuser->clear();
  setPasswrodWindow->accept();
}

void MainWindow::setpw_cancel() { setPasswrodWindow->reject(); }

void MainWindow::SetSelectRange() { setSelectRangeWindow->open(); }

// A switch toggles both buttons, so both handlers run. Each one reads its own button, and since
// exactly one is checked they agree: the field can be edited only while "Pages:" is chosen.
void MainWindow::radio_whole() { rangepages->setReadOnly(radioWhole->isChecked()); }

void MainWindow::radio_range() { rangepages->setReadOnly(!radioRanges->isChecked()); }

void MainWindow::setsr_ok() {
  if (radioWhole->isChecked()) {
    conversion.setsr_ok(curRow, true, "");
    setSelectRangeWindow->accept();
    return;
  }
  str_rangepages = utf8(rangepages->text());
  // A refused list empties the field and leaves the sheet open; the row stays chosen in curRow, so
  // another list can be typed at once.
  if (!conversion.setsr_ok(curRow, false, str_rangepages)) {
    str_rangepages.clear();
    rangepages->clear();
    return;
  }
  setSelectRangeWindow->accept();
}

void MainWindow::setsr_cancel() {
  str_rangepages.clear();
  setSelectRangeWindow->reject();
}

//----- conversion

void MainWindow::settleDpi() {
  // Clicking a toolbar button does not take the focus from the field, so Qt may not have corrected
  // its text when Conver is called. setText then stores the corrected value through the
  // textChanged handler.
  if (!tfdpi->hasAcceptableInput()) {
    QString value = tfdpi->text();
    tfdpi->validator()->fixup(value);
    tfdpi->setText(value);
  }
}

void MainWindow::Conver() {
  settleDpi();
  conversion.Conver();
  // conversion.Conver may return without a run under way, in which case there is nothing to watch.
  if (running()) {
    finishWatch->start();
  }
}

void MainWindow::select_dir() { conversion.select_dir(); }

void MainWindow::CancelThread() { conversion.CancelThread(); }

void MainWindow::performOnMainThread(const std::function<void()> &change) {
  // A blocking queued call made from the window's own thread would wait for itself forever, so the
  // change runs directly there.
  if (QThread::currentThread() == thread()) {
    change();
    return;
  }
  // The caller waits until the window's event loop has run the change. That is why capturing it by
  // reference is enough, and why the window has to keep serving events for as long as a run lasts.
  QMetaObject::invokeMethod(this, [&change] { change(); }, Qt::BlockingQueuedConnection);
}

bool MainWindow::chooseFolder(std::string *folder) {
  QFileDialog dialog(this, "Choose the output folder");
  dialog.setObjectName("saveDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setLabelText(QFileDialog::Accept, "Save");
  dialog.setDirectory(text(conversion.strSavePath));
  dialog.setWindowModality(Qt::WindowModal);
  // exec waits in a loop of its own, unlike the open() used for the other sheets, because the
  // caller needs the answer as the return value. After a cancel, *folder is unchanged.
  if (dialog.exec() != QDialog::Accepted) {
    return false;
  }
  const QStringList chosen = dialog.selectedFiles();
  // When nothing is selected, the folder the dialog is showing is taken.
  const QString path = chosen.isEmpty() ? dialog.directory().absolutePath() : chosen.first();
  if (path.isEmpty()) {
    return false;
  }
  *folder = utf8(path);
  return true;
}

void MainWindow::openPath(const std::string &path) {
  // fromLocalFile escapes characters such as "#" and "%", which would otherwise be read as parts
  // of a URL.
  openUrl(QUrl::fromLocalFile(text(path)));
}

// controls.cancel also serves as the sign of a run: the format settings are enabled exactly when
// Cancel is not.
void MainWindow::setControls(const ListControls &controls) {
  btncancel->setEnabled(controls.cancel);
  convert->setEnabled(controls.convert);
  addfile->setEnabled(controls.add);
  clearbtn->setEnabled(controls.clear);
  removebtn->setEnabled(controls.remove);
  browse->setEnabled(controls.browse);
  open->setEnabled(controls.open);
  // The settings a run reads stay as they were while it lasts.
  setSettingsEnabled(!controls.cancel);
}

void MainWindow::fillRow(int row) {
  const PdfRow &entry = conversion.m_data[row];
  // Gives the cell's item, making it on first use; the table owns it from setItem on. Later calls
  // reuse it, so a refresh keeps the selection.
  auto cell = [this, row](int column) {
    QTableWidgetItem *item = m_tableView->item(row, column);
    if (!item) {
      item = new QTableWidgetItem;
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
      m_tableView->setItem(row, column, item);
    }
    return item;
  };
  const std::string status = rowValue(entry, "p");
  QTableWidgetItem *icon = cell(0);
  // The icon's path is kept beside it in UserRole and compared, so the icon is made anew only when
  // the path differs and not at each progress update.
  if (icon->data(Qt::UserRole).toString() != text(status)) {
    icon->setIcon(QIcon(text(status)));
    icon->setData(Qt::UserRole, text(status));
  }
  const QString name = text(rowValue(entry, "Name"));
  const QString progress = text(rowValue(entry, "Progress"));
  // A failed row shows a short "error"; its cause is the row's tooltip. What a converted row
  // says of its output ("converted with 4 problems" and their list, "converted, no ruled table
  // found ...") follows its output's name in the tooltip.
  const QString cause = progress == "error" ? text(rowValue(entry, "cause")) : QString();
  // A cause rules out a note, so the tooltips below have three cases. A failed row shows its name,
  // a line break and the cause on column 1, and the cause alone on the other columns.
  const QString note = cause.isEmpty() ? text(convertedProblems(entry)) : QString();
  cell(1)->setText(name);
  cell(1)->setToolTip(!cause.isEmpty()  ? name + "\n" + cause
                      : !note.isEmpty() ? name + "\n" + note
                                        : name);
  const std::string settings = rowValue(entry, "set");
  QTableWidgetItem *set = cell(2);
  if (set->data(Qt::UserRole).toString() != text(settings)) {
    set->setIcon(QIcon(text(settings)));
    set->setData(Qt::UserRole, text(settings));
  }
  cell(3)->setText(progress);
  cell(3)->setToolTip(!cause.isEmpty()  ? cause
                      : !note.isEmpty() ? progress + "\n" + note
                                        : progress);
  icon->setToolTip(cause);
  set->setToolTip(cause);
}

void MainWindow::reloadRow(int row, int /*column*/) {
  // A row number may be out of date by the time it is reported, so it is checked against both the
  // table and the data; rows outside either are ignored.
  if (row >= 0 && row < m_tableView->rowCount() &&
      row < static_cast<int>(conversion.m_data.size())) {
    fillRow(row);
  }
}

void MainWindow::reloadTable() {
  const int rows = static_cast<int>(conversion.m_data.size());
  // Shrinking deletes the items of the rows cut off and growing adds rows without items, which
  // fillRow then supplies.
  m_tableView->setRowCount(rows);
  for (int row = 0; row < rows; ++row) {
    fillRow(row);
  }
}

//----- application

void MainWindow::openAboutPanel() {
  auto *about = new QMessageBox(QMessageBox::NoIcon, "About Quendra", "Quendra",
                                QMessageBox::Ok, this);
  about->setObjectName("aboutPanel");
  about->setIconPixmap(QPixmap(text(resources + "/velquen.icns")).scaled(64, 64));
  about->setInformativeText(kRightsNotice);
  about->setAttribute(Qt::WA_DeleteOnClose);
  about->open();
}

std::string MainWindow::helpFile() const {
  // Installed into the resource folder; a program of the build tree reads the source tree's,
  // beside its resource folder.
  for (const std::string &candidate : {resources + "/README.md", resources + "/../README.md"}) {
    std::error_code failure;
    if (std::filesystem::is_regular_file(candidate, failure)) {
      // Removes the ".." by text alone: "/app/res/../README.md" becomes "/app/README.md".
      return std::filesystem::path(candidate).lexically_normal().string();
    }
  }
  return std::string();
}

void MainWindow::goOnlinehelp() {
  // An open modal sheet or message box is closed first, so it does not go on blocking the window
  // behind the help.
  if (QWidget *modal = QApplication::activeModalWidget()) {
    modal->close();
  }
  const std::string readme = helpFile();
  if (!readme.empty()) {
    openPath(readme);
    return;
  }
  auto *missing = new QMessageBox(QMessageBox::Warning, "Quendra Help",
                                  "The help file README.md is missing from " + text(resources) +
                                      ".",
                                  QMessageBox::Ok, this);
  missing->setObjectName("helpMissing");
  missing->setAttribute(Qt::WA_DeleteOnClose);
  missing->open();
}

void MainWindow::saveAction() {
  // Asked before the context is built, because checkStore is the call that tells the user of a
  // failure; managedObjectContext just returns null.
  if (!dataStore.checkStore()) {
    return;
  }
  StoreContext *context = dataStore.managedObjectContext();
  if (!context) {
    return;
  }
  // A refused commit is only logged here and the save goes on, whereas applicationShouldTerminate
  // treats it as a reason not to quit.
  if (!context->commitEditing()) {
    consoleLog("Quendra:saveAction: unable to commit editing before saving");
  }
  std::string error;
  if (!context->save(&error)) {
    QMessageBox::warning(this, "Quendra", text(error));
  }
}

bool MainWindow::applicationShouldTerminate() {
  // existingContext builds nothing, so quitting a session that never used the store makes no
  // folder and writes no file.
  StoreContext *context = dataStore.existingContext();
  if (!context) {
    return true;
  }
  if (!context->commitEditing()) {
    consoleLog("Quendra:applicationShouldTerminate: unable to commit editing to terminate");
    return false;
  }
  if (!context->hasChanges()) {
    return true;
  }
  std::string error;
  if (context->save(&error)) {
    return true;
  }
  QMessageBox alert(this);
  alert.setObjectName("quitAlert");
  alert.setText("Could not save changes while quitting.  Quit anyway?");
  alert.setInformativeText(
      "Quitting now will lose any changes you have made since the last successful save");
  QPushButton *quit = alert.addButton("Quit anyway", QMessageBox::AcceptRole);
  alert.addButton(QMessageBox::Cancel);
  alert.exec();
  // Leaving the box in another way, Escape included, counts as Cancel and keeps the application
  // open.
  return alert.clickedButton() == quit;
}

void MainWindow::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  // A window manager keeps the window at least at its minimum size; without one (a bare X
  // server) a resize from outside can go below it, and the window grows back.
  if (isVisible() && !minimumSize().isEmpty() &&
      (event->size().width() < minimumWidth() || event->size().height() < minimumHeight())) {
    // Put off until this event has been handled, so that the window is not resized from inside its
    // own resize event. With this as context, the call is dropped if the window is gone by then.
    QTimer::singleShot(0, this, [this] { resize(size().expandedTo(minimumSize())); });
  }
}

void MainWindow::closeEvent(QCloseEvent *event) {
  if (running()) {
    // Cancel, keep serving the conversion thread's hand-offs, then quit once it has ended.
    conversion.CancelThread();
    // The close is refused for now; the finishWatch handler sees this flag once the run has ended,
    // hides the window and quits.
    quitWhenFinished = true;
    finishWatch->start();
    event->ignore();
    return;
  }
  if (!applicationShouldTerminate()) {
    event->ignore();
    return;
  }
  event->accept();
  // Ends the main loop explicitly through the hook, without relying on this being the last open
  // window.
  quitApplication();
}

} // namespace desktop
