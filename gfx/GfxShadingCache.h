// The shadings of one document, kept by the object reference of their dictionaries or streams:
// every "sh" and shading pattern that names the same shading object shares one parsed
// shading (its functions and mesh read once) instead of reading it again.
//
// The cache is bounded: it keeps at most kMaxEntries shadings and kMaxBytes of them (by
// default), dropping the one used longest ago first; a larger shading is used and not kept.
// A shading that fails to parse is not kept, so it is reported each time it is painted.
#ifndef QUENDRA_GFX_GFXSHADINGCACHE_H
#define QUENDRA_GFX_GFXSHADINGCACHE_H

#include <cstddef>
#include <list>
#include <memory>
#include <utility>

#include "gfx/GfxShading.h"
#include "pdf/XrefTable.h"

class GfxShadingCache : public XrefAttachment {
public:
  static constexpr int kMaxEntries = 64;
  static constexpr std::size_t kMaxBytes = std::size_t(32) << 20;

  explicit GfxShadingCache(int maxEntriesA = kMaxEntries, std::size_t maxBytesA = kMaxBytes)
      : maxEntries(maxEntriesA), maxBytes(maxBytesA) {}

  // The cache of the document whose table is `xref`, made on first use.
  static GfxShadingCache *of(XrefTable *xref);

  // The shading of an entry stored as `raw` whose value is `resolved`: the value of a
  // reference is parsed once and then shared, anything else is parsed anew. Null (reported)
  // when it is no shading.
  std::shared_ptr<GfxShading> shading(const PdfObject &raw, PdfObject *resolved);
  // The kept shading of the entry stored as `raw`, or null when there is none.
  std::shared_ptr<GfxShading> find(const PdfObject &raw);

  // Shadings kept and their bytes (for tests).
  int size() const { return static_cast<int>(entries.size()); }
  std::size_t bytes() const { return keptBytes; }

private:
  struct Entry {
    std::pair<int, int> key; // object number and generation
    std::shared_ptr<GfxShading> shading;
    std::size_t bytes;
  };
  int maxEntries;
  std::size_t maxBytes;
  std::list<Entry> entries; // the most recently used first
  std::size_t keptBytes = 0;
};

#endif
