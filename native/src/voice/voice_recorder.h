#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "process/run_tool.h"

namespace zanli {

// One dictation: the file the recorder writes, when it started and the recorder program
// (none when no recorder could be started, and after it was stopped).
struct VoiceRecorder {
  std::string path;
  std::chrono::steady_clock::time_point started;
  std::optional<ChildProcess> process;
};

}  // namespace zanli
