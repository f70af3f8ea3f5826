#include "platform/UserDefaults.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

void onSignal(int) {
  setCancelRequested(true);
}

TEST(UserDefaults, CancelRequest) {
  EXPECT_FALSE(cancelRequested());
  // Set by a signal handler (as Ctrl-C does) ...
  struct sigaction action {
  }, old{};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
  std::raise(SIGUSR1);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_TRUE(cancelRequested());
  setCancelRequested(false);
  EXPECT_FALSE(cancelRequested());
  // ... or by another thread, and read by the converting one.
  std::thread([] { setCancelRequested(true); }).join();
  EXPECT_TRUE(cancelRequested());
  setCancelRequested(false);
}

} // namespace
