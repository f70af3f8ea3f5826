// Output formats of a conversion: the contract between the file list, the conversion driver,
// the text device and the writers.
#ifndef QUENDRA_MODEL_TARGETFORMAT_H
#define QUENDRA_MODEL_TARGETFORMAT_H

enum TargetFormat {
  kTargetText = 0,       // ".txt", written by the text device during the text passes
  kTargetWord = 1,       // ".doc" (rich text)
  kTargetExcel = 2,      // ".xlsx"
  kTargetPowerPoint = 3, // ".pptx"
  kTargetHtml = 4,       // a folder of HTML pages
  kTargetImage = 5       // one image per page
};

#endif
