// The conversion driver behind the list conversion.
#ifndef QUENDRA_CONVERT_EXPORTDRIVER_H
#define QUENDRA_CONVERT_EXPORTDRIVER_H

#include <functional>
#include <string>

#include "convert/ExportWord.h"
#include "convert/ListConversion.h"

// Why a DllExportWord of the request that was not cancelled left no output, as the user reads
// it: the document's problem when it did not open ("not a PDF ...", "encrypted with AES, ..."),
// else the driver's reason ("output folder not writable (...)", "output path too long", ...);
// empty when the output was published. The command line's result line and the window's rows give this text.
std::string exportFailureCause(Quendra_AppDelegate &delegate, const EXP_WORD_PARAM &request,
                               int status);

// The window's cause for a locked file converted without any password (the command line names
// its password option instead).
constexpr const char *kNeedsPasswordCause = "needs a password";

class ExportDriver : public ListDriver {
public:
  Result exportFile(const EXP_WORD_PARAM &request,
                    const std::function<void(int)> &progress) override;
  bool isEncrypt(const EXP_WORD_PARAM &request) override;
  int getNumPages(const EXP_WORD_PARAM &request) override;
  std::string refusedEncryption(const EXP_WORD_PARAM &request) override;
  // Keeps the document it opens for the export that follows, which then opens the file once.
  int pageCountForExport(const EXP_WORD_PARAM &request) override;
  void exportNotRun() override;

private:
  // Hands the driver's progress to the running export.
  class Delegate : public Quendra_AppDelegate {
  public:
    void UpDateTabView(int percent) override {
      if (progress) {
        progress(percent);
      }
    }
    std::function<void(int)> progress;
  };
  Delegate delegate;
};

#endif
