// Running content strings through the interpreter in tests: a small in-memory file (numbered
// objects behind a cross-reference table) holds the resources, and each run builds a page
// interpreter over a device, runs the content as one top-level stream inside a save and
// restore (as the page display does), and collects what came out.
//
//   InterpreterFixture fx("<< /ExtGState << /G1 << /OP true >> >> >>");
//   RecordingOutputDev dev;
//   ContentRun run = fx.run("/G1 gs 0 0 m 5 5 l S", &dev);
//   // run.calls, run.messages, run.stdoutText, run.records
//
// Capture: with a CaptureConfig alive (a GlobalConfig made current), records pushed to its
// pathList during a run are returned in ContentRun::records; pass captureGraphics = 1 through
// RunOptions for the graphics pass.
#ifndef QUENDRA_TESTS_GFX_SUPPORT_INTERPRETERFIXTURE_H
#define QUENDRA_TESTS_GFX_SUPPORT_INTERPRETERFIXTURE_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "gfx/GfxInterpreter.h"
#include "gfx/support/GfxTestSupport.h"
#include "gfx/support/RecordingOutputDev.h"
#include "model/PathCaptureRecord.h"
#include "pdf/PdfPage.h"

// A GlobalConfig made current for the scope of a test (no configuration file is read beyond
// the user's own ones, which tests do not depend on); the previous one is put back after.
class CaptureConfig {
public:
  CaptureConfig();
  ~CaptureConfig();
  CaptureConfig(const CaptureConfig &) = delete;
  CaptureConfig &operator=(const CaptureConfig &) = delete;

  GlobalConfig *operator->() { return config.get(); }
  GlobalConfig &operator*() { return *config; }

private:
  GlobalConfig *previous;
  std::unique_ptr<GlobalConfig> config;
};

// What one run produced.
struct ContentRun {
  // The device's log during the run (RecordingOutputDev lines). Unless RunOptions::wholeLog is
  // set, the lines of the interpreter's construction and destruction, of the save and restore
  // around the run, and the run's final flushOutput (which ends every top-level run that
  // executed an operator) are left out.
  std::vector<std::string> calls;
  // Reported messages without their "Error (N): " or "Error: " prefix, and the raw text.
  std::vector<std::string> messages;
  std::string stderrText;
  std::string stdoutText;
  // Records appended to globalConfig->pathList during the run (empty without a configuration).
  std::vector<PathCaptureRecord> records;
};

struct RunOptions {
  int captureGraphics = 0;
  // Keep the log of openPage ... syncAllState and of the teardown (restores, closePage).
  bool wholeLog = false;
  // Run without the save and restore around the content.
  bool bare = false;
  double dpi = 72;
  int rotation = 0;
  PageRect box = {0, 0, 612, 792};
  const PageRect *cropBox = nullptr;
  GfxAbortCheck abortCheck = nullptr;
  void *abortCheckData = nullptr;
};

class InterpreterFixture {
public:
  // `resources` is the page's resources dictionary in PDF syntax (empty text: none); it may
  // refer to `objects` (number -> body, numbers from 1; the fixture adds the resources as the
  // next free number).
  explicit InterpreterFixture(const std::string &resources = "",
                              const std::map<int, std::string> &objects = {});
  ~InterpreterFixture();
  InterpreterFixture(const InterpreterFixture &) = delete;
  InterpreterFixture &operator=(const InterpreterFixture &) = delete;

  XrefTable *xref() const;
  // The resources dictionary, or null.
  PdfDict *resources() const;
  // Object (number, 0) through the table.
  PdfObject load(int number) const;

  // A page interpreter on the device with the options' box, resolution and rotation.
  std::unique_ptr<GfxInterpreter> makeInterpreter(OutputDev *device,
                                                  const RunOptions &options = RunOptions());

  // Runs `content` as one stream (or `contents` as given: a stream or an array object). Any
  // device runs; ContentRun::calls holds lines only for a RecordingOutputDev.
  ContentRun run(const std::string &content, OutputDev *device,
                 const RunOptions &options = RunOptions());
  ContentRun runObject(PdfObject *contents, OutputDev *device,
                       const RunOptions &options = RunOptions());

private:
  std::unique_ptr<XrefFixture> file;
  PdfObject resourcesObject;
};

// A content stream object over `content` (no table; the bytes live as long as the process).
PdfObject contentStream(const std::string &content);

// Messages of standard-error text without their "Error (N): " or "Error: " prefixes.
std::vector<std::string> errorMessages(const std::string &stderrText);

#endif
