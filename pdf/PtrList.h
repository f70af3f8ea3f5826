// Growable array of untyped pointers. The list never owns the pointed-to objects.
#ifndef QUENDRA_PDF_PTRLIST_H
#define QUENDRA_PDF_PTRLIST_H

class PtrList {
public:
  // Capacity 8, doubling when full.
  PtrList();
  // The given capacity (at least 1), doubling when full.
  explicit PtrList(int initialCapacity);
  ~PtrList();
  PtrList(const PtrList &) = delete;
  PtrList &operator=(const PtrList &) = delete;

  int count() const { return length; }
  int capacity() const { return size; }
  // The index must be inside 0 .. count - 1.
  void *itemAt(int i) const { return items[i]; }

  // Slots added when the list is full; 0 or less means doubling.
  void setGrowthStep(int step) { growthStep = step; }

  void add(void *p);
  void addAll(const PtrList *other);
  // Inserts at an index from 0 to count.
  void insertAt(int i, void *p);
  // Removes and returns the entry at an index from 0 to count - 1.
  void *removeAt(int i);
  // Sorts with a comparison of two entry addresses.
  void sort(int (*cmp)(const void *a, const void *b));

private:
  void grow();
  void shrink();

  void **items;
  int size;
  int length;
  int growthStep;
};

#endif
