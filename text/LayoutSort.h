// Stable merge sort for the layout orders. Several of them compare with a tolerance and are not
// strict weak orders, which std::sort requires; this sort only ever asks whether the right item
// goes strictly before the left one, so any comparison result keeps it well defined.
#ifndef QUENDRA_TEXT_LAYOUTSORT_H
#define QUENDRA_TEXT_LAYOUTSORT_H

#include <cstddef>
#include <vector>

// Sorts `items` by `compare(a, b)`, which returns a negative value when a goes before b. Items
// that compare as 0 keep their order.
template <typename T, typename Compare> void layoutMergeSort(std::vector<T> &items, Compare compare) {
  const size_t n = items.size();
  if (n < 2) {
    return;
  }
  std::vector<T> scratch(items);
  std::vector<T> *from = &items;
  std::vector<T> *to = &scratch;
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = lo + width < n ? lo + width : n;
      size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        if (compare((*from)[j], (*from)[i]) < 0) {
          (*to)[k++] = (*from)[j++];
        } else {
          (*to)[k++] = (*from)[i++];
        }
      }
      while (i < mid) {
        (*to)[k++] = (*from)[i++];
      }
      while (j < hi) {
        (*to)[k++] = (*from)[j++];
      }
    }
    std::vector<T> *t = from;
    from = to;
    to = t;
  }
  if (from != &items) {
    items.swap(*from);
  }
}

#endif
