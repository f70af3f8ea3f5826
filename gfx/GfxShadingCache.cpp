/*
 * Finds shadings by object number and generation in a list ordered by last use, and parses one
 * only on a miss. A hit moves to the front, so dropping from the back removes the one unused
 * longest. Entries are shared pointers: a dropped shading lives on while a caller holds it.
 */
#include "gfx/GfxShadingCache.h"

#include "pdf/PdfObject.h"

GfxShadingCache *GfxShadingCache::of(XrefTable *xref) {
  if (!xref->shadingCache()) {
    xref->setShadingCache(std::unique_ptr<XrefAttachment>(new GfxShadingCache));
  }
  return static_cast<GfxShadingCache *>(xref->shadingCache());
}

std::shared_ptr<GfxShading> GfxShadingCache::find(const PdfObject &raw) {
  if (!raw.isRef()) {
    return nullptr;
  }
  const std::pair<int, int> key(raw.refNumber(), raw.refGeneration());
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->key == key) {
      entries.splice(entries.begin(), entries, it);
      return entries.front().shading;
    }
  }
  return nullptr;
}

std::shared_ptr<GfxShading> GfxShadingCache::shading(const PdfObject &raw, PdfObject *resolved) {
  if (!raw.isRef()) {
    return std::shared_ptr<GfxShading>(GfxShading::fromObject(resolved));
  }
  if (std::shared_ptr<GfxShading> kept = find(raw)) {
    return kept;
  }
  const std::pair<int, int> key(raw.refNumber(), raw.refGeneration());
  std::shared_ptr<GfxShading> made(GfxShading::fromObject(resolved));
  if (!made) {
    return nullptr;
  }
  const std::size_t bytes = made->memoryBytes();
  if (bytes > maxBytes) {
    return made;
  }
  // Room is made before inserting. Since `bytes` alone fits within maxBytes, emptying the list is
  // enough in the worst case.
  while (!entries.empty() &&
         (static_cast<int>(entries.size()) >= maxEntries || keptBytes + bytes > maxBytes)) {
    keptBytes -= entries.back().bytes;
    entries.pop_back();
  }
  entries.push_front(Entry{key, made, bytes});
  keptBytes += bytes;
  return made;
}
