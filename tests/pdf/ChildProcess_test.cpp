// The crawls' child processes: pieces run a few to a child give each its own output, and a
// piece that crashes, hangs or leaks is told apart from the others of its batch, which keep
// their results. runProgram returns as soon as its program ends, and stops one that runs past
// its limit.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "pdf/support/ChildProcess.h"

namespace {

std::string devNull(size_t) {
  return "/dev/null";
}

TEST(RunEachInChild, EveryPieceGivesItsOwnOutputInOrder) {
  for (size_t batch : {1u, 3u, 8u, 20u}) {
    SCOPED_TRACE(batch);
    const std::vector<ChildResult> results = runEachInChild(
        10, batch, 30, [](size_t i) { return std::string(i, 'x') + std::to_string(i); }, devNull);
    ASSERT_EQ(results.size(), 10u);
    for (size_t i = 0; i < results.size(); ++i) {
      EXPECT_TRUE(results[i].succeeded) << i;
      EXPECT_FALSE(results[i].timedOut) << i;
      EXPECT_EQ(results[i].output, std::string(i, 'x') + std::to_string(i));
    }
  }
  EXPECT_TRUE(runEachInChild(0, 8, 30, [](size_t) { return std::string(); }, devNull).empty());
}

// Pieces run in one process: a piece sees what the pieces before it left (one child, not
// one each).
TEST(RunEachInChild, PiecesOfABatchShareTheirChild) {
  static int runs = 0;
  const std::vector<ChildResult> results = runEachInChild(
      4, 4, 30, [](size_t) { return std::to_string(++runs); }, devNull);
  ASSERT_EQ(results.size(), 4u);
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].output, std::to_string(i + 1));
  }
  EXPECT_EQ(runs, 0); // the parent ran none of them
}

// Piece 2 ends its process with a signal, piece 5 with a failing status, piece 6 waits for a
// signal that only the time limit sends: each is reported as run alone, the others of their
// batches are whole.
TEST(RunEachInChild, AFailingPieceIsToldApartFromItsBatch) {
  const std::vector<ChildResult> results = runEachInChild(
      8, 4, 1,
      [](size_t i) {
        if (i == 2) {
          std::raise(SIGSEGV);
        } else if (i == 5) {
          std::exit(7);
        } else if (i == 6) {
          pause();
        }
        return "piece " + std::to_string(i);
      },
      devNull);
  ASSERT_EQ(results.size(), 8u);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    if (i == 2) {
      EXPECT_FALSE(results[i].succeeded);
      EXPECT_FALSE(results[i].timedOut);
      EXPECT_TRUE(WIFSIGNALED(results[i].status));
    } else if (i == 5) {
      EXPECT_FALSE(results[i].succeeded);
      EXPECT_TRUE(WIFEXITED(results[i].status));
      EXPECT_EQ(WEXITSTATUS(results[i].status), 7);
    } else if (i == 6) {
      EXPECT_FALSE(results[i].succeeded);
      EXPECT_TRUE(results[i].timedOut);
    } else {
      EXPECT_TRUE(results[i].succeeded);
      EXPECT_EQ(results[i].output, "piece " + std::to_string(i));
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
// The leak check at the child's exit fails the batch: the leaking piece fails alone.
TEST(RunEachInChild, ALeakIsToldOfItsPiece) {
  const std::vector<ChildResult> results = runEachInChild(
      3, 3, 30,
      [](size_t i) {
        if (i == 1) {
          // Many blocks, so that no stale copy of a pointer keeps them all reachable.
          for (int n = 0; n < 100; ++n) {
            volatile char *lost = new char[64];
            lost[0] = 1;
          }
        }
        return std::string("done");
      },
      devNull);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0].succeeded);
  EXPECT_FALSE(results[1].succeeded);
  EXPECT_TRUE(results[2].succeeded);
  EXPECT_EQ(results[2].output, "done");
}
#endif

TEST(RunProgram, ReturnsTheStatusAndOutputOfItsProgram) {
  std::string out;
  EXPECT_EQ(runProgram({"/bin/sh", "-c", "echo hello; exit 3"}, &out, 30), 3);
  EXPECT_EQ(out, "hello\n");
  EXPECT_EQ(runProgram({"/nonexistent/program"}, &out, 30), -1);
}

TEST(RunProgram, StopsAProgramPastItsLimit) {
  std::string out;
  // A program that would run for 30 s: only the limit ends it.
  EXPECT_EQ(runProgram({"/bin/sh", "-c", "echo started; exec sleep 30"}, &out, 1), -1);
  EXPECT_EQ(out, "started\n");
}

} // namespace
