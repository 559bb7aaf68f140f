#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "process/run_tool.h"
#include "support/process.h"

namespace zanli::test {

inline constexpr const char* XVFB_PATH = "/usr/bin/Xvfb";

// Without Xvfb the window tests skip, unless every suite must run (scripts/test sets
// ZANLI_REQUIRE_ALL_SUITES): a machine that lacks it must not pass by running none of them.
inline bool all_suites_required() {
  return std::getenv("ZANLI_REQUIRE_ALL_SUITES") != nullptr;
}

// Xvfb on a display number of its own choosing, so tests and desktops never collide. Stopped
// when destroyed.
class VirtualDisplay {
 public:
  VirtualDisplay();
  // ":N", or empty when Xvfb did not start.
  const std::string& name() const { return name_; }
  // A tool run against this display only.
  ToolOutput run(const std::string& program, std::vector<std::string> args) const;

 private:
  std::unique_ptr<RunningProgram> server_;
  std::string name_;
};

}  // namespace zanli::test
