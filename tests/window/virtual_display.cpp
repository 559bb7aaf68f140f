/*
 * Starts Xvfb with -displayfd 1 so it chooses a free display and prints its number. The
 * constructor waits up to 30 seconds for that line and makes ":N" from it, leaving the name empty
 * otherwise. run sets DISPLAY through env for that one child only.
 */
#include "window/virtual_display.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zanli::test {

VirtualDisplay::VirtualDisplay() {
  server_ = std::make_unique<RunningProgram>(
      XVFB_PATH, std::vector<std::string>{"-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                                          "1600x1200x24"});
  // Xvfb writes the display number it took, then a line feed.
  if (server_->wait_for_output("\n", std::chrono::seconds(30))) {
    const std::string out = server_->output();
    name_ = ":" + out.substr(0, out.find('\n'));
  }
}

ToolOutput VirtualDisplay::run(const std::string& program, std::vector<std::string> args) const {
  args.insert(args.begin(), {"DISPLAY=" + name_, program});
  RunResult result = run_tool("env", args);
  EXPECT_TRUE(result.ok()) << program;
  // A failed run is recorded as a non-fatal expectation, and an empty ToolOutput is returned.
  return result.ok() ? *result : ToolOutput{};
}

}  // namespace zanli::test
