/*
 * Keeps entries in linked chains, one per bucket, and grows the bucket array as entries are added.
 * Lookups, replacements and removals go through find or findCString, which hash the key and also
 * hand back its bucket, which unlink needs. The two hash functions must agree byte for byte, since
 * an entry stored under a ByteString can be looked up by C string. An entry does not record
 * whether it holds a pointer or an int, so it must be read as the kind that was stored.
 */
#include "pdf/StringHash.h"

#include "pdf/ByteString.h"
#include "pdf/Memory.h"

#include <climits>

struct StringHashEntry {
  ByteString *key;
  union {
    void *p;
    int i;
  } value;
  StringHashEntry *next;
};

// The entry last given out and its bucket. It points into the table, so erasing that entry or
// growing the table between steps upsets the iteration.
struct StringHashCursor {
  int bucket;
  StringHashEntry *entry;
};

StringHash::StringHash(bool ownsKeysA) : ownsKeys(ownsKeysA), buckets(7), entries(0) {
  table = static_cast<StringHashEntry **>(memAllocArray(buckets, sizeof(StringHashEntry *)));
  for (int b = 0; b < buckets; ++b) {
    table[b] = nullptr;
  }
}

StringHash::~StringHash() {
  for (int b = 0; b < buckets; ++b) {
    StringHashEntry *e = table[b];
    while (e) {
      StringHashEntry *next = e->next;
      if (ownsKeys) {
        delete e->key;
      }
      delete e;
      e = next;
    }
  }
  memFree(table);
}

unsigned int StringHash::hashOf(const ByteString *key) {
  unsigned int h = 0;
  const char *p = key->chars();
  for (int i = 0; i < key->length(); ++i) {
    // For "ab" this gives 97 * 17 + 98 = 1747, bucket 4 of 7. The cast keeps bytes from 0x80 up
    // from counting as negative where char is signed.
    h = h * 17 + static_cast<unsigned char>(p[i]);
  }
  return h;
}

unsigned int StringHash::hashOfCString(const char *key) {
  unsigned int h = 0;
  for (const char *p = key; *p; ++p) {
    h = h * 17 + static_cast<unsigned char>(*p);
  }
  return h;
}

// Grows once there are as many entries as buckets, from 7 to 15 to 31, so chains hold at most one
// entry on average.
void StringHash::growIfFull() {
  if (entries < buckets) {
    return;
  }
  int oldBuckets = buckets;
  StringHashEntry **oldTable = table;
  // An impossible bucket count fails in the allocator (std::bad_array_new_length).
  int newBuckets = buckets > (INT_MAX - 1) / 2 ? -1 : 2 * buckets + 1;
  // A throw here comes before `table` or `buckets` changes, so the old table stays whole.
  table = static_cast<StringHashEntry **>(memAllocArray(newBuckets, sizeof(StringHashEntry *)));
  buckets = newBuckets;
  for (int b = 0; b < buckets; ++b) {
    table[b] = nullptr;
  }
  for (int b = 0; b < oldBuckets; ++b) {
    StringHashEntry *e = oldTable[b];
    while (e) {
      StringHashEntry *next = e->next;
      // The bucket depends on the bucket count: "ab" moves from 4 of 7 to 7 of 15. Entries are
      // relinked, not copied, so nothing can fail halfway.
      unsigned int h = hashOf(e->key) % static_cast<unsigned int>(buckets);
      e->next = table[h];
      table[h] = e;
      e = next;
    }
  }
  memFree(oldTable);
}

void StringHash::addEntry(ByteString *key, StringHashEntry *entry) {
  unsigned int h = hashOf(key) % static_cast<unsigned int>(buckets);
  entry->key = key;
  entry->next = table[h];
  table[h] = entry;
  ++entries;
}

// The table grows before the entry is made: a failed allocation leaves it as it was, the key
// the caller's.
void StringHash::insertPtr(ByteString *key, void *value) {
  growIfFull();
  StringHashEntry *e = new StringHashEntry;
  e->value.p = value;
  addEntry(key, e);
}

void StringHash::insertInt(ByteString *key, int value) {
  growIfFull();
  StringHashEntry *e = new StringHashEntry;
  e->value.i = value;
  addEntry(key, e);
}

// On a match the stored key stays and the given one is deleted, even when the table does not own
// its keys. The caller must not use it afterwards, nor pass the very object the table holds.
void StringHash::replacePtr(ByteString *key, void *value) {
  int bucket;
  if (StringHashEntry *e = find(key, &bucket)) {
    e->value.p = value;
    delete key;
  } else {
    insertPtr(key, value);
  }
}

void StringHash::replaceInt(ByteString *key, int value) {
  int bucket;
  if (StringHashEntry *e = find(key, &bucket)) {
    e->value.i = value;
    delete key;
  } else {
    insertInt(key, value);
  }
}

StringHashEntry *StringHash::find(const ByteString *key, int *bucket) const {
  *bucket = static_cast<int>(hashOf(key) % static_cast<unsigned int>(buckets));
  for (StringHashEntry *e = table[*bucket]; e; e = e->next) {
    if (e->key->compare(key) == 0) {
      return e;
    }
  }
  return nullptr;
}

StringHashEntry *StringHash::findCString(const char *key, int *bucket) const {
  *bucket = static_cast<int>(hashOfCString(key) % static_cast<unsigned int>(buckets));
  for (StringHashEntry *e = table[*bucket]; e; e = e->next) {
    if (e->key->compareCString(key) == 0) {
      return e;
    }
  }
  return nullptr;
}

void *StringHash::findPtr(const ByteString *key) const {
  int bucket;
  StringHashEntry *e = find(key, &bucket);
  return e ? e->value.p : nullptr;
}

// A result of 0 means either no entry or a stored 0.
int StringHash::findInt(const ByteString *key) const {
  int bucket;
  StringHashEntry *e = find(key, &bucket);
  return e ? e->value.i : 0;
}

void *StringHash::findPtrByCString(const char *key) const {
  int bucket;
  StringHashEntry *e = findCString(key, &bucket);
  return e ? e->value.p : nullptr;
}

int StringHash::findIntByCString(const char *key) const {
  int bucket;
  StringHashEntry *e = findCString(key, &bucket);
  return e ? e->value.i : 0;
}

// Takes the entry out of its chain and leaves the caller to read its value and delete it. The
// entry must be in that bucket's chain, or the walk runs off its end. Following the links
// themselves lets the head be removed like the others.
StringHashEntry *StringHash::unlink(StringHashEntry *entry, int bucket) {
  StringHashEntry **link = &table[bucket];
  while (*link != entry) {
    link = &(*link)->next;
  }
  *link = entry->next;
  --entries;
  if (ownsKeys) {
    delete entry->key;
  }
  return entry;
}

void *StringHash::erasePtr(const ByteString *key) {
  int bucket;
  StringHashEntry *e = find(key, &bucket);
  if (!e) {
    return nullptr;
  }
  void *value = unlink(e, bucket)->value.p;
  delete e;
  return value;
}

int StringHash::eraseInt(const ByteString *key) {
  int bucket;
  StringHashEntry *e = find(key, &bucket);
  if (!e) {
    return 0;
  }
  int value = unlink(e, bucket)->value.i;
  delete e;
  return value;
}

void *StringHash::erasePtrByCString(const char *key) {
  int bucket;
  StringHashEntry *e = findCString(key, &bucket);
  if (!e) {
    return nullptr;
  }
  void *value = unlink(e, bucket)->value.p;
  delete e;
  return value;
}

int StringHash::eraseIntByCString(const char *key) {
  int bucket;
  StringHashEntry *e = findCString(key, &bucket);
  if (!e) {
    return 0;
  }
  int value = unlink(e, bucket)->value.i;
  delete e;
  return value;
}

void StringHash::forEachPtrValue(void (*visit)(void *value)) const {
  for (int b = 0; b < buckets; ++b) {
    for (StringHashEntry *e = table[b]; e; e = e->next) {
      visit(e->value.p);
    }
  }
}

// The bucket starts at -1 because nextEntry advances before it looks, which makes bucket 0 the
// first one visited.
void StringHash::startIteration(StringHashCursor **cursor) const {
  *cursor = new StringHashCursor;
  (*cursor)->bucket = -1;
  (*cursor)->entry = nullptr;
}

bool StringHash::nextEntry(StringHashCursor **cursor, StringHashEntry **entry) const {
  StringHashCursor *c = *cursor;
  if (!c) {
    return false;
  }
  if (c->entry) {
    c->entry = c->entry->next;
  }
  // Passes over empty buckets. Past the last one the cursor is freed and set to null, so a further
  // call gives false again.
  while (!c->entry) {
    if (++c->bucket >= buckets) {
      delete c;
      *cursor = nullptr;
      return false;
    }
    c->entry = table[c->bucket];
  }
  *entry = c->entry;
  return true;
}

bool StringHash::nextPtr(StringHashCursor **cursor, ByteString **key, void **value) const {
  StringHashEntry *e;
  if (!nextEntry(cursor, &e)) {
    return false;
  }
  *key = e->key;
  *value = e->value.p;
  return true;
}

bool StringHash::nextInt(StringHashCursor **cursor, ByteString **key, int *value) const {
  StringHashEntry *e;
  if (!nextEntry(cursor, &e)) {
    return false;
  }
  *key = e->key;
  *value = e->value.i;
  return true;
}

// Needed when an iteration is left early; after one that ran to its end the cursor is null and the
// delete does nothing.
void StringHash::stopIteration(StringHashCursor **cursor) const {
  delete *cursor;
  *cursor = nullptr;
}
