/*
 * Sets up, opens and finishes a PostScript stream for a range of pages, leaving the page contents
 * to the drawing methods. Both constructors end in init, which settles level, paper size and page
 * range and then, without manual control, writes header, prolog and setup in that order; the
 * destructor adds the trailer and closes the target. Text is mostly gathered in a PsText and sent
 * through emitBytes, which picks a glyph capture, the callback or the stdio target. Colours and
 * fonts noted along the way are listed by the trailer, because the header promised them as
 * (atend).
 */
#include "devices/PSOutputDev.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/ErrorReport.h"
#include "devices/PSProlog.h"
#include "fonts/GlobalConfig.h"
#include "fonts/PsText.h"
#include "gfx/GfxDrawPath.h"
#include "gfx/GfxGraphicsState.h"
#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/PdfPage.h"

// POSIX leaves it to the program to declare this; the print command is started with our own
// environment.
extern char **environ;

namespace {

const char *const kPsCreatorVersion = "3.01";

// "%0.4f" without the process locale.
void putFixed4(PsText &out, double v) {
  // PostScript has no number syntax for NaN or infinity, so they become 0.
  if (!std::isfinite(v)) v = 0;
  // Rounding the whole scaled value lets a carry reach the integer part: 0.99996 gives 10000 and
  // prints as 1.0000.
  long long n = std::llround(std::fabs(v) * 10000.0);
  char buf[48];
  // The sign is written apart because n holds the magnitude: -0.5 gives n = 5000 and "-0.5000".
  // The n != 0 test keeps -0.00001 from printing as "-0.0000".
  std::snprintf(buf, sizeof buf, "%s%lld.%04lld", v < 0 && n != 0 ? "-" : "", n / 10000, n % 10000);
  out.put(buf);
}

// Guards the casts to int64_t in emitHeader, since converting NaN or infinity to an integer is
// undefined.
bool allFinite(const double *v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

} // namespace

// Uniform scaling: the factor is written twice because the operator takes one for x and one for y,
// so 0.5 gives "0.5000 0.5000 scale".
void PSOutputDev::putScale(PsText &t, double s) {
  putFixed4(t, s);
  t.put(" ");
  putFixed4(t, s);
  t.put(" scale\n");
}

// Takes ownership of nameA. The colour starts unlinked; whoever adds it to a list sets next.
PSCustomColor::PSCustomColor(double cA, double mA, double yA, double kA, ByteString *nameA)
    : c(cA), m(mA), y(yA), k(kA), name(nameA), next(nullptr) {}

// Frees the name but not next, so a list must be walked by its owner, as ~PSOutputDev does.
PSCustomColor::~PSCustomColor() {
  delete name;
}

//------------------------------------------------------------------------
// construction and targets
//------------------------------------------------------------------------

PSOutputDev::PSOutputDev(const char *fileName, XrefTable *xrefA, DocCatalog *catalog, int firstPage,
                         int lastPage, PsOutputMode modeA, int imgLlxA, int imgLlyA, int imgUrxA,
                         int imgUryA, bool manualControlA) {
  PsTargetKind kind;
  void *target = nullptr;
  // The first character decides the target: exactly "-" is standard output, a leading "|" a
  // command, the rest a file path.
  if (std::strcmp(fileName, "-") == 0) {
    kind = kPsTargetStdout;
    target = stdout;
  } else if (fileName[0] == '|') {
    kind = kPsTargetPipe;
    // Kept with its "|" for the exit message in closeTarget.
    pipeCommand = fileName;
    if (!openPipe(fileName + 1)) {
      reportError(-1, "Couldn't run print command '%s'", fileName);
      // With ready at 0 the destructor writes no trailer and closes nothing, and emitBytes drops
      // what is not captured.
      ready = 0;
      return;
    }
    target = outputTarget;
  } else {
    kind = kPsTargetFile;
    FILE *f = std::fopen(fileName, "w");
    if (!f) {
      reportError(-1, "Couldn't open PostScript file '%s'", fileName);
      ready = 0;
      return;
    }
    target = f;
  }
  init(nullptr, target, kind, xrefA, catalog, firstPage, lastPage, modeA, imgLlxA, imgLlyA, imgUrxA,
       imgUryA, manualControlA);
}

// The caller keeps ownership of outputTargetA: closeTarget neither flushes nor closes a callback
// target.
PSOutputDev::PSOutputDev(PSOutputFunc outputFuncA, void *outputTargetA, XrefTable *xrefA,
                         DocCatalog *catalog, int firstPage, int lastPage, PsOutputMode modeA,
                         int imgLlxA, int imgLlyA, int imgUrxA, int imgUryA, bool manualControlA) {
  init(outputFuncA, outputTargetA, kPsTargetCallback, xrefA, catalog, firstPage, lastPage, modeA,
       imgLlxA, imgLlyA, imgUrxA, imgUryA, manualControlA);
}

// The command is split at blanks and tabs and started without a shell; its standard input
// reads our output.
bool PSOutputDev::openPipe(const char *command) {
  std::vector<std::string> words;
  std::string word;
  for (const char *p = command;; ++p) {
    // The terminating null counts as a separator, so the last word is stored before the loop ends.
    // Runs of blanks give no empty words, and quotes have no special meaning: "lpr  -P 'a b'"
    // becomes lpr, -P, 'a and b'.
    if (*p == '\0' || *p == ' ' || *p == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  if (words.empty()) return false;
  // The pointers refer into the strings of words, which must stay unchanged until the spawn call
  // is done.
  std::vector<char *> argv;
  for (std::string &w : words)
    argv.push_back(&w[0]);
  argv.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // If the child kept a copy of the write end, it would never see end of file on its input, and
  // the wait in closeTarget would not return.
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid;
  // Errors come back as the return value, not through errno. The command is looked up along PATH.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With our copy of the read end gone, writing after the child has exited fails with EPIPE
  // instead of filling a pipe nobody reads.
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    return false;
  }
  FILE *f = fdopen(fds[1], "w");
  if (!f) {
    close(fds[1]);
    int status;
    // The child is already running here; closing the write end gives it end of file, and waiting
    // for it avoids leaving a zombie.
    waitpid(pid, &status, 0);
    return false;
  }
  // Held on the heap behind the void pointer savedSigpipe; closeTarget restores and deletes it.
  auto *old = new struct sigaction;
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Done after the spawn because an ignored signal stays ignored across exec, and the command
  // should start with the usual disposition. From here a command that quits early shows up as a
  // failed write rather than ending our process.
  sigaction(SIGPIPE, &ignore, old);
  savedSigpipe = old;
  pipeChild = pid;
  outputTarget = f;
  return true;
}

void PSOutputDev::init(PSOutputFunc outputFuncA, void *outputTargetA, PsTargetKind kind,
                       XrefTable *xrefA, DocCatalog *catalog, int firstPage, int lastPage,
                       PsOutputMode modeA, int imgLlxA, int imgLlyA, int imgUrxA, int imgUryA,
                       bool manualControlA) {
  ready = 1;
  outputFunc = outputFuncA;
  outputTarget = outputTargetA;
  targetKind = kind;
  xrefTable = xrefA;
  outputMode = modeA;
  manualControl = manualControlA;
  // A missing configuration or a level outside the known range falls back to composite level 2.
  psLevel = globalConfig ? globalConfig->psLevel() : kPsLevel2;
  if (psLevel < kPsLevel1 || psLevel > kPsLevel3Sep) psLevel = kPsLevel2;
  paperWidth = globalConfig ? globalConfig->psPaperWidth() : 612;
  paperHeight = globalConfig ? globalConfig->psPaperHeight() : 792;
  // Four zeros, the default arguments, mean that no imageable area was given.
  if (imgLlxA == 0 && imgLlyA == 0 && imgUrxA == 0 && imgUryA == 0) {
    if (globalConfig) {
      globalConfig->psImageableArea(&imageableLlx, &imageableLly, &imageableUrx, &imageableUry);
    } else {
      imageableLlx = imageableLly = 0;
      imageableUrx = paperWidth;
      imageableUry = paperHeight;
    }
  } else {
    imageableLlx = imgLlxA;
    imageableLly = imgLlyA;
    imageableUrx = imgUrxA;
    imageableUry = imgUryA;
  }
  int pageCount = catalog ? catalog->pageCount() : 0;
  // The range is clamped to the document; an empty document keeps a one-page range.
  if (pageCount > 0) {
    // For a ten-page document, 0 to 12 becomes 1 to 10. A first page past the end is left alone
    // and makes firstValid false below.
    if (firstPage < 1) firstPage = 1;
    if (lastPage > pageCount) lastPage = pageCount;
  }
  bool firstValid = firstPage >= 1 && firstPage <= pageCount;
  // A negative paper side asks for the size of the first page. The imageable area is then replaced
  // too, even one passed by the caller.
  if (paperWidth < 0 || paperHeight < 0) {
    if (firstValid) {
      const PageRect &mb = catalog->page(firstPage)->mediaBox();
      // Rounded up so that the page fits: a width of 595.28 gives 596.
      const double w = std::ceil(mb.x2 - mb.x1), h = std::ceil(mb.y2 - mb.y1);
      // An empty (or absurd) media box is shown as US Letter, as readers do.
      const bool usable = w >= 1 && h >= 1 && w <= kMaxPaperSide && h <= kMaxPaperSide;
      paperWidth = usable ? static_cast<int>(w) : kLetterWidth;
      paperHeight = usable ? static_cast<int>(h) : kLetterHeight;
    } else {
      paperWidth = paperHeight = 1;
    }
    imageableLlx = imageableLly = 0;
    imageableUrx = paperWidth;
    imageableUry = paperHeight;
  }
  // A form resource holds a single page.
  if (outputMode == kPsModeForm) lastPage = firstPage;
  // Keeps the page count at 1 or more. For pages 7 to 9 of a five-page document, lastPage was cut
  // to 5 and is now raised to 7.
  if (lastPage < firstPage) lastPage = firstPage;

  saveDepth = 0;
  pageTx = pageTy = 0;
  pageXScale = pageYScale = 1;
  pageRotation = 0;
  epsX1 = epsY1 = epsX2 = epsY2 = 0;
  processColorBits = 0;

  // Under manual control nothing is written here, and the destructor leaves out the trailer to
  // match.
  if (!manualControl) {
    if (firstValid) {
      PdfPage *page = catalog->page(firstPage);
      emitHeader(firstPage, lastPage, page->mediaBox(), page->cropBox(), page->rotate());
    } else {
      // Without a valid first page there is no box to ask for, so a unit square stands in.
      PageRect box = {0, 0, 1, 1};
      emitHeader(firstPage, lastPage, box, box, 0);
    }
    if (outputMode != kPsModeForm) emitText("%%BeginProlog\n");
    emitProlog();
    if (outputMode != kPsModeForm) {
      emitText("%%EndProlog\n");
      emitText("%%BeginSetup\n");
    }
    emitDocumentSetup(catalog, firstPage, lastPage);
    if (outputMode != kPsModeForm) emitText("%%EndSetup\n");
  }
  pageSequence = 1;
}

PSOutputDev::~PSOutputDev() {
  // The trailer must come before closeTarget, and the colour list may be freed only after the
  // trailer has listed it.
  if (ready && !manualControl) {
    emitText("%%Trailer\n");
    emitTrailer();
    if (outputMode != kPsModeForm) emitText("%%EOF\n");
  }
  if (ready) closeTarget();
  while (customColors) {
    PSCustomColor *next = customColors->next;
    delete customColors;
    customColors = next;
  }
  delete type3Capture;
}

void PSOutputDev::closeTarget() {
  if (targetKind == kPsTargetFile || targetKind == kPsTargetPipe) {
    FILE *f = static_cast<FILE *>(outputTarget);
    // fclose flushes the last buffer, so a full disk or broken pipe may only be noticed here. For
    // a command it also delivers end of file, so it has to precede the wait.
    if (f && std::fclose(f) != 0) writeFailed();
    outputTarget = nullptr;
  } else if (targetKind == kPsTargetStdout) {
    if (std::fflush(stdout) != 0) writeFailed();
  }
  if (targetKind == kPsTargetPipe && pipeChild > 0) {
    int status = 0;
    // Tries again when a signal interrupts the wait.
    while (waitpid(pipeChild, &status, 0) < 0 && errno == EINTR) {
    }
    // Uses the shell convention for a child ended by a signal: signal 9 is reported as 137.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (code != 0)
      reportError(-1, "Print command '%s' exited with status %d", pipeCommand.c_str(), code);
    pipeChild = -1;
  }
  // Restored only after fclose, whose final flush could still raise SIGPIPE.
  if (savedSigpipe) {
    auto *old = static_cast<struct sigaction *>(savedSigpipe);
    sigaction(SIGPIPE, old, nullptr);
    delete old;
    savedSigpipe = nullptr;
  }
}

// Once writeError is set, emitBytes drops later output, so one failure gives one message.
void PSOutputDev::writeFailed() {
  if (!writeError) reportError(-1, "Error writing PostScript output");
  writeError = 1;
}

//------------------------------------------------------------------------
// output primitives
//------------------------------------------------------------------------

void PSOutputDev::emitBytes(const char *data, int len) {
  if (len <= 0) return;
  // A capture comes before the target and its ready and error checks, so glyph text is collected
  // even when the target has failed.
  if (type3Capture) {
    type3Capture->appendBytes(data, len);
    return;
  }
  if (!ready || writeError) return;
  if (targetKind == kPsTargetCallback) {
    outputFunc(outputTarget, data, len);
    return;
  }
  FILE *f = static_cast<FILE *>(outputTarget);
  if (std::fwrite(data, 1, static_cast<size_t>(len), f) != static_cast<size_t>(len)) writeFailed();
}

// Stops at the first null byte; data that may contain nulls goes through emitBytes.
void PSOutputDev::emitText(const char *text) {
  emitBytes(text, static_cast<int>(std::strlen(text)));
}

void PSOutputDev::emitByte(char c) {
  emitBytes(&c, 1);
}

void PSOutputDev::emitPiece(const PsText &piece) {
  emitBytes(piece.str().data(), static_cast<int>(piece.str().size()));
}

void PSOutputDev::emitName(const char *name) {
  std::string out;
  appendPsName(&out, name, std::strlen(name));
  emitBytes(out.data(), static_cast<int>(out.size()));
}

// The caller owns the returned string.
ByteString *PSOutputDev::makeSafeName(const ByteString *name) {
  std::string safe = safePsFontName(name->chars());
  return new ByteString(safe.data(), static_cast<int>(safe.size()));
}

//------------------------------------------------------------------------
// document
//------------------------------------------------------------------------

int PSOutputDev::languageLevel() const {
  // Relies on each level's composite and separation variants being neighbours, the even value
  // first: 4 and 5 both give 3.
  return psLevel / 2 + 1;
}

bool PSOutputDev::isSepLevel() const {
  return (psLevel & 1) != 0;
}

void PSOutputDev::emitHeader(int firstPage, int lastPage, const PageRect &mediaBox,
                             const PageRect &cropBox, int pageRotate) {
  PsText t;
  const char *first = outputMode == kPsModeEps    ? "%!PS-Adobe-3.0 EPSF-3.0\n"
                      : outputMode == kPsModeForm ? "%!PS-Adobe-3.0 Resource-Form\n"
                                                  : "%!PS-Adobe-3.0\n";
  t.put(first).put("%%Creator: quendra/pstool ").put(kPsCreatorVersion).put("\n");
  t.put("%%LanguageLevel: ").putInt(languageLevel()).put("\n");
  if (isSepLevel()) {
    // Which inks are used is known only after the pages are written, so emitTrailer supplies the
    // values.
    t.put("%%DocumentProcessColors: (atend)\n");
    t.put("%%DocumentCustomColors: (atend)\n");
  }
  switch (outputMode) {
  case kPsModeDocument:
    t.put("%%DocumentSuppliedResources: (atend)\n");
    t.put("%%DocumentMedia: plain ").putInt(paperWidth).put(" ").putInt(paperHeight);
    t.put(" 0 () ()\n");
    t.put("%%BoundingBox: 0 0 ").putInt(paperWidth).put(" ").putInt(paperHeight).put("\n");
    t.put("%%Pages: ").putInt(lastPage - firstPage + 1).put("\n");
    t.put("%%EndComments\n");
    t.put("%%BeginDefaults\n");
    t.put("%%PageMedia: plain\n");
    t.put("%%EndDefaults\n");
    break;
  case kPsModeEps: {
    // The crop box is stored unrotated; only the local copy used for the comments is turned.
    epsX1 = cropBox.x1;
    epsY1 = cropBox.y1;
    epsX2 = cropBox.x2;
    epsY2 = cropBox.y2;
    double x1, y1, x2, y2;
    if (pageRotate == 0 || pageRotate == 180) {
      x1 = epsX1;
      y1 = epsY1;
      x2 = epsX2;
      y2 = epsY2;
    } else {
      // A quarter turn swaps the sides and moves the box to the origin: a 612 by 792 crop box is
      // announced as 0 0 792 612.
      x1 = 0;
      y1 = 0;
      x2 = epsY2 - epsY1;
      y2 = epsX2 - epsX1;
    }
    double box[4] = {x1, y1, x2, y2};
    if (!allFinite(box, 4)) x1 = y1 = x2 = y2 = 0;
    // Rounded outwards so that no edge is cut: 10.2 to 601.5 becomes 10 to 602. The exact box
    // follows only when rounding changed something.
    t.put("%%BoundingBox: ").putInt(static_cast<int64_t>(std::floor(x1))).put(" ");
    t.putInt(static_cast<int64_t>(std::floor(y1))).put(" ");
    t.putInt(static_cast<int64_t>(std::ceil(x2))).put(" ");
    t.putInt(static_cast<int64_t>(std::ceil(y2))).put("\n");
    if (std::floor(x1) != x1 || std::floor(y1) != y1 || std::floor(x2) != x2 ||
        std::floor(y2) != y2) {
      t.put("%%HiResBoundingBox: ").putReal(x1).put(" ").putReal(y1).put(" ");
      t.putReal(x2).put(" ").putReal(y2).put("\n");
    }
    t.put("%%DocumentSuppliedResources: (atend)\n");
    t.put("%%EndComments\n");
    break;
  }
  case kPsModeForm:
    t.put("%%DocumentSuppliedResources: (atend)\n");
    t.put("%%EndComments\n");
    // The dictionary is left both open and on the operand stack; emitDocumentSetup and emitTrailer
    // rely on that.
    t.put("32 dict dup begin\n");
    t.put("/BBox [").putInt(static_cast<int64_t>(std::floor(mediaBox.x1))).put(" ");
    t.putInt(static_cast<int64_t>(std::floor(mediaBox.y1))).put(" ");
    t.putInt(static_cast<int64_t>(std::ceil(mediaBox.x2))).put(" ");
    t.putInt(static_cast<int64_t>(std::ceil(mediaBox.y2))).put("] def\n");
    t.put("/FormType 1 def\n");
    t.put("/Matrix [1 0 0 1 0 0] def\n");
    break;
  }
  emitPiece(t);
}

void PSOutputDev::emitProlog() {
  PsText t;
  t.put("%%BeginResource: procset quendra ").put(kPsCreatorVersion).put(" 0\n");
  // A line starting with "~" is a selector, not output: it switches the lines after it on or off
  // until the next selector. Lines before the first one are written in every configuration.
  bool on = true;
  for (int i = 0; i < kPsPrologLineCount; ++i) {
    const char *line = kPsPrologLines[i];
    if (line[0] == '~') {
      on = psPrologLineSelected(line + 1, languageLevel(), isSepLevel(),
                                outputMode == kPsModeDocument);
      continue;
    }
    if (on) t.put(line).put("\n");
  }
  t.put("%%EndResource\n");
  if (psLevel == kPsLevel3 || psLevel == kPsLevel3Sep) {
    for (int i = 0; i < kPsCMapLineCount; ++i)
      t.put(kPsCMapLines[i]).put("\n");
  }
  emitPiece(t);
}

void PSOutputDev::emitDocumentSetup(DocCatalog *catalog, int firstPage, int lastPage) {
  // In form mode quendra is looked up first, then end closes the form dictionary, so that it can
  // be reopened above quendra. The dup leaves a copy on the operand stack for the defineresource
  // in the trailer.
  emitText(outputMode == kPsModeForm ? "quendra end begin dup begin\n" : "quendra begin\n");
  scanPages(catalog, firstPage, lastPage);
  if (outputMode == kPsModeDocument && !manualControl) {
    PsText t;
    t.putInt(paperWidth).put(" ").putInt(paperHeight).put(" ");
    t.put(globalConfig && globalConfig->psDuplex() ? "true" : "false").put(" pdfSetup\n");
    emitPiece(t);
  }
}

void PSOutputDev::emitTrailer() {
  PsText t;
  // Takes the form dictionary left on the operand stack and registers it as a resource.
  if (outputMode == kPsModeForm) {
    // Form resources came with level 2; a level-1 interpreter drops the dictionary.
    if (languageLevel() == 1)
      t.put("/defineresource where { pop /Foo exch /Form defineresource pop } { pop } ifelse\n");
    else
      t.put("/Foo exch /Form defineresource pop\n");
    emitPiece(t);
    return;
  }
  // Closes the dictionary opened by "quendra begin" in emitDocumentSetup.
  t.put("end\n");
  t.put("%%DocumentSuppliedResources:\n");
  t.put(suppliedFontComments);
  if (isSepLevel()) {
    t.put("%%DocumentProcessColors:");
    // One bit for each process ink: a value of 9 lists Cyan and Black.
    if (processColorBits & 1) t.put(" Cyan");
    if (processColorBits & 2) t.put(" Magenta");
    if (processColorBits & 4) t.put(" Yellow");
    if (processColorBits & 8) t.put(" Black");
    t.put("\n");
    t.put("%%DocumentCustomColors:");
    for (PSCustomColor *cc = customColors; cc; cc = cc->next) {
      t.put(" ");
      t.putLiteral(cc->name->chars());
    }
    t.put("\n");
    t.put("%%CMYKCustomColor:\n");
    // The same list in the same order, now with the CMYK equivalent before each name.
    for (PSCustomColor *cc = customColors; cc; cc = cc->next) {
      t.put("%%+ ").putReal(cc->c).put(" ").putReal(cc->m).put(" ").putReal(cc->y).put(" ");
      t.putReal(cc->k).put(" ");
      t.putLiteral(cc->name->chars());
      t.put("\n");
    }
  }
  emitPiece(t);
}
