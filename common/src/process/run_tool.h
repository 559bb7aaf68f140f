#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zanli {

// A program that could not be started at all (missing, not executable, out of processes).
struct StartError {
  int os_error = 0;
  // "No such file or directory (os error 2)"
  std::string text() const;
};

// How a finished program ended and what it wrote.
struct ToolOutput {
  std::string stdout_bytes;
  std::string stderr_bytes;
  std::optional<int> exit_code;  // empty when ended by a signal
  int signal = 0;
  // Standard output grew past RunOptions::max_stdout_bytes: the program was killed and what it
  // wrote is incomplete.
  bool stdout_over_limit = false;
  // RunOptions::deadline passed: the program was killed (or never started).
  bool timed_out = false;
  // RunOptions::stall_timeout passed without a byte on standard output: the program was killed.
  bool stalled = false;
  // RunOptions::cancel was set: the program was killed.
  bool cancelled = false;

  bool success() const {
    return exit_code == 0 && !stdout_over_limit && !timed_out && !stalled && !cancelled;
  }
  // "Some(28)" for an exit code, "None" for an end by signal.
  std::string code_text() const;
  // Standard output as text, invalid UTF-8 replaced by U+FFFD.
  std::string stdout_text() const;
};

struct RunOptions {
  // Bytes written to the program's standard input (empty: the null device).
  std::string stdin_bytes;
  // Put the child into this process group (0: a new group led by the child). Unset: inherit.
  std::optional<pid_t> process_group;
  // Called with the child's pid once it runs (e.g. to record a process group).
  void (*on_started)(pid_t pid, void* context) = nullptr;
  void* on_started_context = nullptr;
  // When not 0: more standard output than this kills the program (run_tool only), so that an
  // endless answer from a server cannot fill the memory.
  std::size_t max_stdout_bytes = 0;
  // When not 0: the most bytes the program may write to any one file (RLIMIT_FSIZE, and no core
  // file), set as soon as it runs. Past it the kernel stops the program with SIGXFSZ.
  std::uint64_t max_file_bytes = 0;
  // When set (run_tool only): at this moment the program and whatever it started are killed
  // (SIGKILL to its process group) and the run ends with what it wrote so far. Unless
  // process_group says otherwise the program leads a new group, so a shell's children go too.
  // A deadline already past starts nothing and ends as timed out.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // When set (run_tool only): standard output goes to this callback piece by piece as it is read
  // and is not kept in ToolOutput::stdout_bytes. max_stdout_bytes still counts every byte.
  std::function<void(std::string_view piece)> on_stdout;
  // When set (run_tool only): this long without a byte on standard output kills the program as
  // stalled, counted from its start. Like cancel, it kills the program's process group when
  // process_group gives it one, else the program alone.
  std::optional<std::chrono::milliseconds> stall_timeout;
  // When set (run_tool only): another thread sets it to true to kill the program; it is looked
  // at least every CANCEL_CHECK_INTERVAL.
  const std::atomic<bool>* cancel = nullptr;
};

inline constexpr std::chrono::milliseconds CANCEL_CHECK_INTERVAL{50};

using RunResult = Result<ToolOutput, StartError>;

// Runs the program with exactly these arguments (PATH look-up when the name has no slash),
// reading both pipes while it runs, and waits for it.
RunResult run_tool(const std::string& program, const std::vector<std::string>& args,
                   const RunOptions& options = {});

// Same start rules, standard streams inherited; only the exit status comes back.
struct ExitStatus {
  std::optional<int> exit_code;
  int signal = 0;
  bool success() const { return exit_code == 0; }
};
Result<ExitStatus, StartError> run_tool_status(const std::string& program,
                                               const std::vector<std::string>& args,
                                               const RunOptions& options = {});

// A program left running in the background; the owner stops it (kill_and_reap) when done.
// Destroying a still-running handle kills and reaps the child so no zombie is left behind.
class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }
  // True once the child has ended on its own (reaps it).
  bool has_exited();
  // SIGKILL and wait.
  void kill_and_reap();

 private:
  pid_t pid_ = -1;
};

Result<ChildProcess, StartError> start_background(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  const RunOptions& options = {});

// sh -c script
RunResult run_shell(const std::string& script, const RunOptions& options = {});

}  // namespace zanli
