/*
 * Runs a speech job's programs with each child started as leader of its own process group, records
 * that group in the SpeechControl under the job's generation while it runs, and releases it once
 * the run returns. All three entry points follow the same order: build a GroupRecord, pass its
 * address as the start hook's context, run, then release the recorded slot. The record lives on
 * the caller's stack for the whole run, because the hook writes the slot through that pointer.
 */
#include "voice/speech_process.h"

namespace zanli {

namespace {

struct GroupRecord {
  SpeechControl* control;
  std::uint64_t generation;
  // Stays -1 unless the start hook runs.
  int slot = -1;
};

void record_group(pid_t pid, void* context) {
  auto* record = static_cast<GroupRecord*>(context);
  // The child leads its own group, so its pid is the group id.
  record->slot = record_speech_group(*record->control, record->generation, pid);
}

// The caller's other options are kept, but these three fields are always overwritten, so a caller
// cannot opt out of group tracking.
RunOptions group_options(GroupRecord& record, RunOptions options = {}) {
  options.process_group = 0;
  options.on_started = &record_group;
  options.on_started_context = &record;
  return options;
}

}  // namespace

RunResult run_speech_tool(SpeechControl& control, std::uint64_t generation,
                          const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options) {
  GroupRecord record{&control, generation};
  RunResult result = run_tool(program, args, group_options(record, options));
  // Released only after the run has returned, so the group stays killable for the program's whole
  // life.
  release_speech_group(control, record.slot);
  return result;
}

RunResult run_speech_shell(SpeechControl& control, std::uint64_t generation,
                           const std::string& script) {
  GroupRecord record{&control, generation};
  RunResult result = run_shell(script, group_options(record));
  release_speech_group(control, record.slot);
  return result;
}

Result<ExitStatus, StartError> run_speech_tool_status(SpeechControl& control,
                                                      std::uint64_t generation,
                                                      const std::string& program,
                                                      const std::vector<std::string>& args) {
  GroupRecord record{&control, generation};
  auto result = run_tool_status(program, args, group_options(record));
  release_speech_group(control, record.slot);
  return result;
}

}  // namespace zanli
