/*
 * Looks up dictionaries and number arrays in PDF objects, resolving references; the number readers
 * work over values set beforehand, which stand wherever an entry is missing or unusable.
 */
#include "gfx/DictEntries.h"

#include <cstring>

#include "base/ErrorReport.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

PdfDict *dictOfObject(PdfObject *obj) {
  if (obj->isDict()) {
    return obj->dictValue();
  }
  return obj->isStream() ? obj->streamValue()->streamDict() : nullptr;
}

bool readNumberArray(PdfDict *dict, const char *key, int n, double *values) {
  PdfObject obj;
  if (!dict->getResolved(key, &obj)->isArray() || obj.arrayCount() != n) {
    return false;
  }
  for (int i = 0; i < n; ++i) {
    PdfObject item;
    if (obj.arrayGetResolved(i, &item)->isNumber()) {
      values[i] = item.numberValue();
    }
  }
  return true;
}

void readMatrixEntry(PdfDict *dict, double *matrix) {
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  // The identity goes in first because readNumberArray skips elements that are not numbers: [2 /A
  // 0 2 5 5] gives 2 0 0 2 5 5.
  std::memcpy(matrix, identity, sizeof(identity));
  readNumberArray(dict, "Matrix", 6, matrix);
}

PdfDict *parameterDict(PdfObject *array, PdfObject *holder, const char *message) {
  if (!array->arrayGetResolved(1, holder)->isDict()) {
    reportError(-1, "%s", message);
    return nullptr;
  }
  return holder->dictValue();
}
