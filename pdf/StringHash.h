// Chained hash table keyed by ByteString, with pointer or int values. Equal keys may be held
// more than once; lookups find the entry nearer the head of the chain. Values are never freed
// by the table; keys are deleted by it only when it owns them.
#ifndef QUENDRA_PDF_STRINGHASH_H
#define QUENDRA_PDF_STRINGHASH_H

class ByteString;
struct StringHashEntry;
struct StringHashCursor;

class StringHash {
public:
  explicit StringHash(bool ownsKeys);
  ~StringHash();
  StringHash(const StringHash &) = delete;
  StringHash &operator=(const StringHash &) = delete;

  int entryCount() const { return entries; }
  int bucketCount() const { return buckets; }

  // Adds an entry without looking for an equal key; the key is handed over.
  void insertPtr(ByteString *key, void *value);
  void insertInt(ByteString *key, int value);
  // Replaces the value of an entry with an equal key (deleting the given key), else inserts.
  void replacePtr(ByteString *key, void *value);
  void replaceInt(ByteString *key, int value);

  // Value of the first entry with an equal key; null or 0 when there is none.
  void *findPtr(const ByteString *key) const;
  int findInt(const ByteString *key) const;
  void *findPtrByCString(const char *key) const;
  int findIntByCString(const char *key) const;

  // Removes the first entry with an equal key and returns its value; null or 0 when none.
  void *erasePtr(const ByteString *key);
  int eraseInt(const ByteString *key);
  void *erasePtrByCString(const char *key);
  int eraseIntByCString(const char *key);

  // Iteration: bucket by bucket, within a bucket from the head of the chain. nextPtr/nextInt
  // give false at the end and then delete the cursor and set it to null.
  void startIteration(StringHashCursor **cursor) const;
  // Calls `visit` with each pointer value, in no set order, without allocating anything: for
  // owners that free the values (a destructor runs while memory may be short).
  void forEachPtrValue(void (*visit)(void *value)) const;
  bool nextPtr(StringHashCursor **cursor, ByteString **key, void **value) const;
  bool nextInt(StringHashCursor **cursor, ByteString **key, int *value) const;
  void stopIteration(StringHashCursor **cursor) const;

  // The hash of a key: h = h * 17 + byte over all its bytes, modulo 2^32.
  static unsigned int hashOf(const ByteString *key);
  static unsigned int hashOfCString(const char *key);

private:
  // Links an entry in; the table has grown for it (growIfFull) before.
  void addEntry(ByteString *key, StringHashEntry *entry);
  void growIfFull();
  StringHashEntry *find(const ByteString *key, int *bucket) const;
  StringHashEntry *findCString(const char *key, int *bucket) const;
  StringHashEntry *unlink(StringHashEntry *entry, int bucket);
  bool nextEntry(StringHashCursor **cursor, StringHashEntry **entry) const;

  bool ownsKeys;
  int buckets;
  int entries;
  StringHashEntry **table;
};

#endif
