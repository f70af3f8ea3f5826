// The conversion driver behind the list conversion.
#ifndef QUENDRA_CONVERT_EXPORTDRIVER_H
#define QUENDRA_CONVERT_EXPORTDRIVER_H

#include <functional>

#include "convert/ExportWord.h"
#include "convert/ListConversion.h"

class ExportDriver : public ListDriver {
public:
  Result exportFile(const EXP_WORD_PARAM &request,
                    const std::function<void(int)> &progress) override;
  bool isEncrypt(const EXP_WORD_PARAM &request) override;
  int getNumPages(const EXP_WORD_PARAM &request) override;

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
