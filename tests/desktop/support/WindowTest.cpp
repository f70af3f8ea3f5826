/*
 * Lets window tests wait on Qt's event loop, inspect the log, compare results with the
 * command-line program and produce small PDF files. runWindowTests creates the data folder and
 * stores it in gDataHome before any test starts; logText and clearLog search that folder.
 * Command-line runs happen in a child process given a data folder by the caller, so their output
 * comes back as text. Both PDF writers go through writePdf, which works out the byte offsets
 * itself.
 */
#include "desktop/support/WindowTest.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>

namespace fs = std::filesystem;

std::string gDataHome;

bool corpusHas(const std::vector<std::string> &names) {
  for (const std::string &name : names) {
    if (!fs::exists(kCorpus + name)) {
      return false;
    }
  }
  return true;
}

// The condition is tested before any event is processed, so one that already holds returns at
// once. It is also tested ahead of `hung`, so a condition met just as the limit expires still
// counts as success.
bool waitFor(const std::function<bool()> &done) {
  bool hung = false;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [&hung] { hung = true; });
  limit.start(kHangMilliseconds);
  while (!done()) {
    if (hung) {
      return false;
    }
    // This blocks until an event arrives. The limit timer's own expiry is such an event, so the
    // loop wakes to see `hung` even when nothing else happens.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void wakeMainThread() {
  // The queued call does nothing itself: posting it to the application object is what makes a
  // blocked processEvents return.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

std::string logText() {
  std::string all;
  std::error_code ignored;
  // With an error code instead of exceptions, a folder that does not exist gives the end iterator
  // at once and the result is empty.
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
      // Opening with trunc empties the file, and the temporary stream closes it again; the file
      // itself stays.
      std::ofstream(it->path(), std::ios::trunc);
    }
  }
}

void touch(const std::string &path) { std::ofstream(path) << "%PDF-1.4\n"; }

std::string readBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string copyAs(const std::string &from, const std::string &to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  return to;
}

std::vector<std::string> namesIn(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto &entry : fs::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order; sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

CommandLineRun runCommandLine(const std::vector<std::string> &arguments,
                              const std::string &dataFolder) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_DATA_HOME", QString::fromStdString(dataFolder));
  program.setProcessEnvironment(environment);
  QStringList list;
  for (const std::string &argument : arguments) {
    list << QString::fromStdString(argument);
  }
  program.start(QUENDRA_PROGRAM, list);
  CommandLineRun run;
  // A program that fails to start also returns false here and gets the same text.
  if (!program.waitForFinished(kHangMilliseconds)) {
    program.kill();
    program.waitForFinished();
    run.out = "<the command line did not end>";
    return run;
  }
  run.out = program.readAllStandardOutput().toStdString();
  run.err = program.readAllStandardError().toStdString();
  return run;
}

std::string commandLineCause(const std::string &file, const std::string &folder,
                             const std::vector<std::string> &options) {
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(), {"--output-dir", folder, file});
  // Its log goes elsewhere than the window's.
  const std::string out = runCommandLine(arguments, folder + ".data").out;
  // The marker is 9 characters long. For "partly.pdf: error (page 5 is beyond its 2 pages)",
  // `open` is 10 and `close` 47, so 28 characters are taken from position 19. Searching for the
  // last ")" keeps parentheses inside a cause.
  const std::size_t open = out.find(": error (");
  const std::size_t close = out.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return "<no error in: " + out + ">";
  }
  return out.substr(open + 9, close - open - 9);
}

std::vector<std::string> closeMessageBoxes() {
  std::vector<std::string> texts;
  for (QWidget *top : QApplication::topLevelWidgets()) {
    auto *box = qobject_cast<QMessageBox *>(top);
    if (box && box->isVisible()) {
      texts.push_back(box->text().toStdString());
      box->reject();
    }
  }
  return texts;
}

std::string writePdf(const std::string &path, const std::vector<std::string> &objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at the object's number; the first is 9,
    // the length of the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char entry[32];
    // Each entry must be exactly 20 bytes, including the space before the newline, because readers
    // find entries by multiplication.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  // Binary mode keeps newlines untranslated, which would otherwise shift the recorded offsets.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << pdf;
  return path;
}

std::string writeA4Pdf(const std::string &path) {
  const std::string content = "0 0 1 rg 72 72 200 100 re f\n";
  return writePdf(
      path, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Contents 4 0 R >>",
             "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                 "endstream"});
}

unsigned long bigEndian32(const std::string &bytes, std::size_t at) {
  unsigned long value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Without the unsigned cast, a byte of 0x80 or more could sign-extend and overwrite the higher
    // bits. Bytes 00 00 02 58 give 600; at() throws if fewer than four remain.
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  }
  return value;
}

// The caller owns the returned object.
QMimeData *fileDrop(const std::vector<std::string> &paths) {
  auto *data = new QMimeData;
  QList<QUrl> urls;
  for (const std::string &path : paths) {
    urls << QUrl::fromLocalFile(QString::fromStdString(path));
  }
  data->setUrls(urls);
  return data;
}

std::string cell(MainWindow &window, int row, const char *key) {
  const PdfRow &entry = window.list().m_data.at(row);
  auto found = entry.find(key);
  // The marker tells a missing key from an empty value.
  return found == entry.end() ? std::string("<none>") : found->second;
}

bool endsWith(const std::string &text, const std::string &tail) {
  // The size test comes first because the unsigned subtraction would wrap for a longer tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(),
                                                    tail) == 0;
}

namespace {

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

} // namespace

int runWindowTests(int argc, char **argv) {
  // The final 0 keeps a platform already set in the environment, while XDG_DATA_HOME below is
  // always replaced. Both are set before QApplication is constructed, which reads the platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string home = makeScratchFolder(fs::temp_directory_path().string(), "desktop-data");
  gDataHome = home;
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  int status = 0;
  {
    // The inner scope destroys the application before its data folder is removed.
    QApplication application(argc, argv);
    gStandardHandler = qInstallMessageHandler(quietOffscreen);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  removeScratchFolder(home);
  return status;
}
