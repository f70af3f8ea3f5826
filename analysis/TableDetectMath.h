// Small helpers shared by the two halves of table detection (TableGrid.cpp, TableCells.cpp).
#ifndef QUENDRA_ANALYSIS_TABLEDETECTMATH_H
#define QUENDRA_ANALYSIS_TABLEDETECTMATH_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"

namespace tabledetect {

inline double tr(double v) {
  return std::trunc(v);
}

// "a within n of b": the truncated difference is at most n in absolute value.
inline bool within(double a, double b, double n) {
  return std::fabs(std::trunc(a - b)) <= n;
}

inline bool inIntRange(double v) {
  return std::isfinite(v) && v > -2147483649.0 && v < 2147483648.0;
}

// The truncated value as an int, saturated at the int range; NaN gives 0.
inline int toInt(double v) {
  if (!(v == v)) {
    return 0;
  }
  double t = std::trunc(v);
  if (t <= -2147483648.0) {
    return INT32_MIN;
  }
  if (t >= 2147483647.0) {
    return INT32_MAX;
  }
  return static_cast<int>(t);
}

// The captured rulings of the page being analysed; null without a configuration.
inline std::vector<RulingRecord> *pageRulings() {
  return globalConfig ? &globalConfig->rulingList : nullptr;
}

inline KvPdfPage *pageAt(KvPdf *model, int pageIndex) {
  if (!model || pageIndex < 0 || static_cast<size_t>(pageIndex) >= model->pages.size()) {
    return nullptr;
  }
  return model->pages[pageIndex];
}

inline int armCount(const KvPdfGridPoint &p) {
  return int(p.leftArm) + int(p.rightArm) + int(p.upArm) + int(p.downArm);
}

} // namespace tabledetect

#endif
