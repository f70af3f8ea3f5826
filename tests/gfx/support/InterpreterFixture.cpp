/*
 * Runs content strings through a page interpreter and gathers the device's lines, the captured
 * output, the messages and the path records of that run. The fixture first builds a file with the
 * page's resources, each run then builds an interpreter over it, and the results are cut out of
 * the growing log and record list by positions noted on the way. CaptureConfig swaps the global
 * configuration; one has to be current before a run for records to be gathered.
 */
#include "gfx/support/InterpreterFixture.h"

#include <cstdio>

#include "pdf/XrefTable.h"

CaptureConfig::CaptureConfig() : previous(globalConfig), config(new GlobalConfig(nullptr)) {
  globalConfig = config.get();
}

CaptureConfig::~CaptureConfig() {
  config.reset();
  globalConfig = previous;
}

InterpreterFixture::InterpreterFixture(const std::string &resources,
                                       const std::map<int, std::string> &objects) {
  std::map<int, std::string> all = objects;
  // The resources take the number after the highest one in use: with objects 1 to 5 they become 6,
  // with an empty map 1.
  int resourcesNumber = all.empty() ? 1 : all.rbegin()->first + 1;
  if (!resources.empty()) {
    all[resourcesNumber] = resources;
  }
  file = std::make_unique<XrefFixture>(all);
  if (resources.empty()) {
    resourcesObject.initNull();
  } else {
    resourcesObject = file->load(resourcesNumber);
  }
}

InterpreterFixture::~InterpreterFixture() {
  // This runs before the members are destroyed, so the object is let go while its file still
  // exists.
  resourcesObject.release();
}

XrefTable *InterpreterFixture::xref() const {
  return file->xref();
}

PdfDict *InterpreterFixture::resources() const {
  return resourcesObject.isDict() ? resourcesObject.dictValue() : nullptr;
}

PdfObject InterpreterFixture::load(int number) const {
  return file->load(number);
}

std::unique_ptr<GfxInterpreter> InterpreterFixture::makeInterpreter(OutputDev *device,
                                                                    const RunOptions &options) {
  return std::make_unique<GfxInterpreter>(xref(), device, 1, resources(), options.dpi,
                                          options.dpi, &options.box, options.cropBox,
                                          options.rotation, options.abortCheck,
                                          options.abortCheckData);
}

ContentRun InterpreterFixture::run(const std::string &content, OutputDev *device,
                                   const RunOptions &options) {
  PdfObject stream = contentStream(content);
  return runObject(&stream, device, options);
}

ContentRun InterpreterFixture::runObject(PdfObject *contents, OutputDev *device,
                                         const RunOptions &options) {
  ContentRun out;
  size_t recordsBefore = globalConfig ? globalConfig->pathList.size() : 0;
  device->captureGraphics = options.captureGraphics;
  RecordingOutputDev *recorder = dynamic_cast<RecordingOutputDev *>(device);
  // Another kind of device gets this empty log, which makes the positions 0 and the list of calls
  // empty.
  std::vector<std::string> noLog;
  const std::vector<std::string> &log = recorder ? recorder->log : noLog;
  size_t first = log.size();
  size_t runStart, runEnd;

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    // The inner block destroys the interpreter before the captures end, so what its teardown
    // prints and logs is still caught.
    std::unique_ptr<GfxInterpreter> gfx = makeInterpreter(device, options);
    if (!options.bare) {
      gfx->pushGraphicsState();
    }
    runStart = log.size();
    gfx->runContentStream(contents, true);
    runEnd = log.size();
    if (!options.bare) {
      gfx->popGraphicsState();
    }
  }
  fflush(stdout);
  out.stderrText = testing::internal::GetCapturedStderr();
  out.stdoutText = testing::internal::GetCapturedStdout();

  if (options.wholeLog) {
    runStart = first;
    runEnd = log.size();
  } else if (runEnd > runStart && log[runEnd - 1].compare(0, 11, "flushOutput") == 0) {
    // The flush is dropped only as the last line of the run; earlier ones stay.
    --runEnd;
  }
  out.calls.assign(log.begin() + static_cast<long>(runStart),
                   log.begin() + static_cast<long>(runEnd));
  out.messages = errorMessages(out.stderrText);
  if (globalConfig) {
    out.records.assign(globalConfig->pathList.begin() + static_cast<long>(recordsBefore),
                       globalConfig->pathList.end());
  }
  return out;
}

PdfObject contentStream(const std::string &content) {
  return parseObject(streamText("", content));
}

std::vector<std::string> errorMessages(const std::string &stderrText) {
  std::vector<std::string> out;
  for (std::string line : splitMessages(stderrText)) {
    // A position prefix still present is cut after its "): ", so "Error (12): Bad" becomes "Bad";
    // without that mark the line stays whole.
    if (line.compare(0, 7, "Error (") == 0) {
      size_t end = line.find("): ");
      if (end != std::string::npos) {
        line = line.substr(end + 3);
      }
    }
    out.push_back(line);
  }
  return out;
}
