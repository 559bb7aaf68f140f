// Reading a program's output as it comes: the per-piece callback, the byte cap over streamed
// bytes, the stall limit and the cancel flag.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "process/run_tool.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// With on_stdout set, each piece goes to the callback as it arrives and none is kept, so
// stdout_bytes stays empty. The sleep between the two printf calls makes them arrive as two
// pieces.
TEST(StreamedOutput, PiecesGoToTheCallbackAsTheyAreWritten) {
  std::vector<std::string> pieces;
  RunOptions options;
  options.on_stdout = [&](std::string_view piece) { pieces.emplace_back(piece); };
  const RunResult run = run_shell("printf first; sleep 0.3; printf second", options);
  ASSERT_TRUE(run.ok());
  EXPECT_TRUE(run->success());
  EXPECT_EQ(pieces, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(run->stdout_bytes, "") << "pieces go to the callback only";
}

TEST(StreamedOutput, FirstPieceComesBeforeTheEnd) {
  Clock::time_point first{}, end{};
  RunOptions options;
  // first is set only on the first call. The gap of at least 300ms to the end shows "a" reached
  // the callback before the 0.5 s sleep was over.
  options.on_stdout = [&](std::string_view) {
    if (first == Clock::time_point{}) first = Clock::now();
  };
  const RunResult run = run_shell("printf a; sleep 0.5; printf b", options);
  end = Clock::now();
  ASSERT_TRUE(run.ok());
  EXPECT_GE(end - first, 300ms);
}

// The cap counts bytes handed to the callback. 5000000 bytes against a cap of 100000 sets
// stdout_over_limit, fails the run and stops it before all of them were seen.
TEST(StreamedOutput, CapCountsStreamedBytes) {
  std::size_t seen = 0;
  RunOptions options;
  options.max_stdout_bytes = 100000;
  options.on_stdout = [&](std::string_view piece) { seen += piece.size(); };
  const RunResult run = run_shell("head -c 5000000 /dev/zero", options);
  ASSERT_TRUE(run.ok());
  EXPECT_TRUE(run->stdout_over_limit);
  EXPECT_FALSE(run->success());
  EXPECT_LT(seen, 5000000u);
}

TEST(StreamedOutput, StallAndCancelEndTheProgram) {
  {
    RunOptions options;
    options.on_stdout = [](std::string_view) {};
    // The stall clock restarts with each piece. Silence begins after "b" at about 0.2 s, so the
    // stall ends the run near 0.5 s, hence the 450ms floor.
    options.stall_timeout = 300ms;
    const auto start = Clock::now();
    // Output keeps the stall away for a while, then the program falls silent.
    options.process_group = 0;  // the shell's sleep goes with it
    const RunResult run = run_shell("printf a; sleep 0.2; printf b; sleep 30", options);
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(run->stalled);
    EXPECT_FALSE(run->success());
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_GE(Clock::now() - start, 450ms);
  }
  {
    std::atomic<bool> cancel{false};
    RunOptions options;
    options.cancel = &cancel;
    // Another thread sets the flag after 200ms while run_tool waits. The run must come back marked
    // cancelled long before sleep 30 would end.
    std::thread stopper([&] {
      std::this_thread::sleep_for(200ms);
      cancel = true;
    });
    const auto start = Clock::now();
    const RunResult run = run_tool("sleep", {"30"}, options);
    stopper.join();
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(run->cancelled);
    EXPECT_FALSE(run->success());
    EXPECT_LT(Clock::now() - start, 5s);
  }
}

}  // namespace
}  // namespace zanli::test
