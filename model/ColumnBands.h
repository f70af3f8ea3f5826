// Columns of vertical writing in a page's reading order. Columns whose heights overlap stand
// side by side in one band, read right to left; a band takes its place among the page's other
// text by where it stands: text that starts above the band is read before it, text that starts
// below it after it.
#ifndef QUENDRA_MODEL_COLUMNBANDS_H
#define QUENDRA_MODEL_COLUMNBANDS_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "model/KvPdf.h"

// The box of a text on the page, in points with y growing downward.
struct ReadingBox {
  double xMin, xMax, yMin, yMax;
};

inline ReadingBox readingBoxOf(const KvPdfText *t) {
  return {t->xMin, t->xMax, t->yMin, t->yMax};
}

// a < b, with NaN after every number and equal to NaN: a strict weak order on broken
// coordinates.
inline bool lessOrNan(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    return !std::isnan(a) && std::isnan(b);
  }
  return a < b;
}

// Columns of vertical writing in reading order: right to left, then top down.
inline bool columnReadsBefore(const KvPdfText *a, const KvPdfText *b) {
  if (lessOrNan(a->xMax, b->xMax) || lessOrNan(b->xMax, a->xMax)) {
    return lessOrNan(b->xMax, a->xMax);
  }
  return lessOrNan(a->yMin, b->yMin);
}

// Whether a band whose top-left corner is (left, top) is read before a text of the given box:
// it starts higher, or as high and further left.
inline bool bandReadsBefore(double top, double left, const ReadingBox &text) {
  return top < text.yMin || (top == text.yMin && left < text.xMin);
}

// The reading order of a page from its texts but the columns (`others`, in their reading order)
// and its columns of vertical writing (`columns`, in column reading order): the columns in
// bands, each band placed before the first of the others that it is read before, a band that
// none follows at the end. Columns keep their order within their band. A column whose box is
// not a number is a band of its own, after the others.
template <typename T, typename BoxOf>
std::vector<T> placeColumnBands(const std::vector<T> &others, const std::vector<T> &columns,
                                BoxOf boxOf) {
  if (columns.empty()) {
    return others;
  }
  // Columns from the top down; a column joins the band above it when it starts before that
  // band ends.
  std::vector<size_t> byTop(columns.size());
  for (size_t i = 0; i < byTop.size(); ++i) {
    byTop[i] = i;
  }
  std::stable_sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) {
    return lessOrNan(boxOf(columns[a]).yMin, boxOf(columns[b]).yMin);
  });
  std::vector<size_t> bandOf(columns.size(), 0);
  struct Band {
    double top, left, bottom;
    std::vector<size_t> members; // in the columns' order
  };
  std::vector<Band> bands;
  for (size_t i : byTop) {
    const ReadingBox box = boxOf(columns[i]);
    if (bands.empty() || !(box.yMin < bands.back().bottom)) {
      bands.push_back({box.yMin, box.xMin, box.yMax, {}});
    } else {
      Band &b = bands.back();
      b.left = std::min(b.left, box.xMin);
      b.bottom = std::max(b.bottom, box.yMax);
    }
    bandOf[i] = bands.size() - 1;
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    bands[bandOf[i]].members.push_back(i);
  }

  std::vector<T> order;
  order.reserve(others.size() + columns.size());
  size_t next = 0; // the next band to place
  auto placeBand = [&]() {
    for (size_t i : bands[next].members) {
      order.push_back(columns[i]);
    }
    ++next;
  };
  for (const T &t : others) {
    while (next < bands.size() && bandReadsBefore(bands[next].top, bands[next].left, boxOf(t))) {
      placeBand();
    }
    order.push_back(t);
  }
  while (next < bands.size()) {
    placeBand();
  }
  return order;
}

#endif
