/*
 * Keeps one process-wide atomic flag that threads can set, clear or poll without taking a lock.
 */
#include "platform/UserDefaults.h"

#include <atomic>

namespace {

std::atomic<bool> cancelThread{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from signal handlers");

} // namespace

bool cancelRequested() {
  return cancelThread.load();
}

void setCancelRequested(bool value) {
  cancelThread.store(value);
}
