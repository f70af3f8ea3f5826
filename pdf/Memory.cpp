/*
 * Wraps malloc, realloc and free behind int sizes and reports failure by exception, so a null
 * result means that no bytes were requested. Real requests end in allocate, which first asks the
 * installed hook, if there is one, whether to simulate a failure. The array functions check the
 * product before multiplying.
 */
#include "pdf/Memory.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<MemFailureHook> failureHook{nullptr};

void *allocate(void *block, int size) {
  const std::size_t bytes = static_cast<std::size_t>(size);
  if (memFailureInjected(bytes)) {
    throw std::bad_alloc();
  }
  void *p = block ? std::realloc(block, bytes) : std::malloc(bytes);
  if (!p) {
    // realloc leaves the block as it was: its owner still holds and frees it.
    throw std::bad_alloc();
  }
  return p;
}

void checkArraySize(int count, int itemSize) {
  // Keeps count * itemSize within int: for 8-byte items, INT_MAX / 8 is 268435455, and counts from
  // there on are refused.
  if (itemSize <= 0 || count < 0 || count >= INT_MAX / itemSize) {
    memBogusSize();
  }
}

} // namespace

bool memFailureInjected(std::size_t size) {
  const MemFailureHook hook = failureHook.load(std::memory_order_relaxed);
  return hook && hook(size);
}

MemFailureHook setMemFailureHook(MemFailureHook hook) {
  return failureHook.exchange(hook);
}

void memBogusSize() {
  std::fputs("Bogus memory allocation size\n", stderr);
  throw std::bad_array_new_length();
}

void *memAlloc(int size) {
  if (size <= 0) {
    return nullptr;
  }
  return allocate(nullptr, size);
}

void *memRealloc(void *block, int size) {
  if (size <= 0) {
    std::free(block);
    return nullptr;
  }
  return allocate(block, size);
}

void *memAllocArray(int count, int itemSize) {
  if (count == 0) {
    return nullptr;
  }
  checkArraySize(count, itemSize);
  return memAlloc(count * itemSize);
}

void *memReallocArray(void *block, int count, int itemSize) {
  if (count == 0) {
    std::free(block);
    return nullptr;
  }
  checkArraySize(count, itemSize);
  return memRealloc(block, count * itemSize);
}

void memFree(void *block) {
  std::free(block);
}

char *memDupString(const char *text) {
  // The terminator makes n at least 1, so memAlloc does not take its null path for an empty text.
  size_t n = std::strlen(text) + 1;
  if (n > static_cast<size_t>(INT_MAX)) {
    memBogusSize();
  }
  char *copy = static_cast<char *>(memAlloc(static_cast<int>(n)));
  std::memcpy(copy, text, n);
  return copy;
}
