#pragma once

#include <memory>
#include <string>
#include <vector>

#include "process/run_tool.h"
#include "support/process.h"

namespace zanli::test {

inline constexpr const char* XVFB_PATH = "/usr/bin/Xvfb";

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
