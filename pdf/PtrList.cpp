/*
 * Keeps untyped pointers in one block, counting the slots it has (size) apart from the entries in
 * use (length). Adding and inserting enlarge the block before they write, and removal closes the
 * gap and then may give slots back. Both can move the block, so an address inside it does not
 * outlast such a call.
 */
#include "pdf/PtrList.h"

#include "pdf/Memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>

PtrList::PtrList() : PtrList(8) {}

PtrList::PtrList(int initialCapacity) {
  size = initialCapacity < 1 ? 1 : initialCapacity;
  items = static_cast<void **>(memAllocArray(size, sizeof(void *)));
  length = 0;
  growthStep = 0;
}

PtrList::~PtrList() {
  memFree(items);
}

void PtrList::grow() {
  int newSize;
  if (growthStep > 0) {
    newSize = size > INT_MAX - growthStep ? -1 : size + growthStep;
  } else {
    newSize = size > INT_MAX / 2 ? -1 : 2 * size;
  }
  // An impossible size fails in the allocator (std::bad_array_new_length).
  items = static_cast<void **>(memReallocArray(items, newSize, sizeof(void *)));
  size = newSize;
}

// Gives back one step, and only if the entries still fit. With doubling, a list of 16 slots drops
// to 8 once its length falls to 8. A size of 1 halves to an amount of 0, so the list keeps at
// least one slot.
void PtrList::shrink() {
  int amount = growthStep > 0 ? growthStep : size / 2;
  if (amount > 0 && size - length >= amount && size - amount > 0) {
    size -= amount;
    items = static_cast<void **>(memReallocArray(items, size, sizeof(void *)));
  }
}

void PtrList::add(void *p) {
  if (length >= size) {
    grow();
  }
  items[length++] = p;
}

void PtrList::addAll(const PtrList *other) {
  // One step may be too small: 8 full slots taking 20 more entries go to 16, then 32.
  while (length + other->length > size) {
    grow();
  }
  for (int i = 0; i < other->length; ++i) {
    items[length++] = other->items[i];
  }
}

void PtrList::insertAt(int i, void *p) {
  if (length >= size) {
    grow();
  }
  if (i < length) {
    std::memmove(items + i + 1, items + i, sizeof(void *) * static_cast<size_t>(length - i));
  }
  items[i] = p;
  ++length;
}

void *PtrList::removeAt(int i) {
  void *p = items[i];
  if (i < length - 1) {
    std::memmove(items + i, items + i + 1, sizeof(void *) * static_cast<size_t>(length - i - 1));
  }
  --length;
  shrink();
  return p;
}

void PtrList::sort(int (*cmp)(const void *a, const void *b)) {
  if (length > 1) {
    std::qsort(items, static_cast<size_t>(length), sizeof(void *), cmp);
  }
}
