// The rulings listed on the page, found by their kind, place and sides, so that a ruling
// repeating one already listed is known at once however many the page has.
#ifndef QUENDRA_SPLASH_RULINGINDEX_H
#define QUENDRA_SPLASH_RULINGINDEX_H

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <vector>

#include "model/RulingRecord.h"

class RulingIndex {
public:
  // Whether `list` holds a record of `record`'s kind, x, y, width and height (exactly): a
  // filled box and the outline stroked over it are two rulings, not one twice. The index
  // follows the list: when the list is not the one it indexed (emptied after a page, or grown
  // by others), it is built again.
  bool contains(const std::vector<RulingRecord> &list, const RulingRecord &record) {
    sync(list);
    return keys.count(keyOf(record)) != 0;
  }
  // Appends the record to the list and to the index.
  void append(std::vector<RulingRecord> &list, const RulingRecord &record) {
    sync(list);
    list.push_back(record);
    keys.insert(keyOf(record));
    indexed = list.size();
  }

private:
  typedef std::array<double, 5> Key;
  struct KeyHash {
    std::size_t operator()(const Key &k) const {
      std::size_t h = 0;
      for (double v : k) {
        // 0.0 and -0.0 are equal keys: hash them alike.
        const double d = v == 0 ? 0.0 : v;
        std::size_t bits;
        static_assert(sizeof(bits) == sizeof(d), "a double hashes as one word");
        std::memcpy(&bits, &d, sizeof(bits));
        h = h * 1000003u ^ std::hash<std::size_t>()(bits);
      }
      return h;
    }
  };
  static Key keyOf(const RulingRecord &r) {
    return {static_cast<double>(r.kind), r.x, r.y, r.width, r.height};
  }
  void sync(const std::vector<RulingRecord> &list) {
    if (list.size() == indexed && (list.empty() || keys.count(keyOf(list.back())) != 0)) {
      return;
    }
    keys.clear();
    for (const RulingRecord &r : list) {
      keys.insert(keyOf(r));
    }
    indexed = list.size();
  }

  std::unordered_set<Key, KeyHash> keys;
  std::size_t indexed = 0;
};

#endif
