#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "process/run_tool.h"
#include "voice/speech_control.h"

namespace zanli {

// How a speech job runs its programs: each in a new process group recorded in the
// SpeechControl for the time it runs, so stop_speech kills it (and anything it started, such as
// the parts of a shell pipeline) and nothing else. A program started after the job went stale
// is killed at once and ends by SIGKILL, like one that stop_speech killed. `options` may bound
// the program (its output, the files it writes); its process group settings are the job's.
RunResult run_speech_tool(SpeechControl& control, std::uint64_t generation,
                          const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options = {});
RunResult run_speech_shell(SpeechControl& control, std::uint64_t generation,
                           const std::string& script);
// Same, with the standard streams inherited.
Result<ExitStatus, StartError> run_speech_tool_status(SpeechControl& control,
                                                      std::uint64_t generation,
                                                      const std::string& program,
                                                      const std::vector<std::string>& args);

}  // namespace zanli
