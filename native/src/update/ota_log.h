#pragma once

#include <cstdio>
#include <string>

namespace zanli {

// One diagnostic line on standard output, flushed at once so a launcher's log (or a test
// reading the pipe) sees it even if the app is killed right after.
inline void ota_log(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace zanli
