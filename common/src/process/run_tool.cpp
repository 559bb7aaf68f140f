/*
 * Starts child programs with posix_spawn and either captures their output (run_tool, run_shell),
 * lets them share our standard streams and waits (run_tool_status), or hands them back as a
 * ChildProcess handle (start_background). All of these go through spawn, which builds argv, wires
 * pipes or inherited streams, closes every other descriptor in the child and applies the file-size
 * cap before returning. run_tool then polls the pipes in one loop, feeding stdin and checking the
 * deadline, cancel flag, stall limit and output cap after each wake-up. It finally reaps the
 * child, with a watchdog on the deadline when the pipes closed early.
 */
#include "process/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/utf8.h"

// The child gets our environment through posix_spawnp.
extern char** environ;

namespace zanli {
namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  // Leaves fd at -1, so a second reset or the destructor after a reset closes nothing.
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Both ends are close-on-exec; the child gets its end only through the dup2 file action, whose
// copy does not keep that flag. On failure errno is left for the caller and neither Fd is changed.
bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.fd = fds[0];
  write_end.fd = fds[1];
  return true;
}

// Captured gives the child pipes for output and error, and a pipe or the null device for input;
// Inherited leaves it our three standard streams.
enum class Streams { Captured, Inherited };

// The parent's ends of the pipes; pid stays -1 unless the spawn succeeds.
struct Spawned {
  pid_t pid = -1;
  Fd stdin_write, stdout_read, stderr_read;
};

// Starts the program; on failure returns the errno. Writing to a pipe whose reader is gone
// must not kill the app, so SIGPIPE is ignored here and reset to default in the child.
int spawn(const std::string& program, const std::vector<std::string>& args,
          const RunOptions& options, Streams streams, bool want_stdin, Spawned& out) {
  // A function-local static is initialised once, even with several threads, so the process-wide
  // ignore is set on the first spawn only.
  static const bool sigpipe_ignored = [] {
    ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)sigpipe_ignored;

  // argv needs non-const char pointers, so the strings are copied into storage and their pointers
  // are taken only once storage is complete; argv[0] is the program name and nullptr ends the
  // list.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back(program);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default in the
  // child.
  short flags = POSIX_SPAWN_SETSIGDEF;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Group 0 makes the child lead a new group whose id is its own pid, which kill_with_its_group
  // relies on.
  if (options.process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, *options.process_group);
  }
  posix_spawnattr_setflags(&attr, flags);

  // The child's ends; their destructors close them in the parent when spawn returns, so reads hit
  // end of file once the child side closes its copies.
  Fd stdin_read, stdout_write, stderr_write;
  int error = 0;
  if (streams == Streams::Captured) {
    if (!make_pipe(out.stdout_read, stdout_write) || !make_pipe(out.stderr_read, stderr_write)) {
      error = errno;
    }
    if (!error && want_stdin && !make_pipe(stdin_read, out.stdin_write)) error = errno;
    if (!error) {
      if (want_stdin) {
        posix_spawn_file_actions_adddup2(&actions, stdin_read.fd, 0);
      } else {
        // With no input to give, the child reads the null device and sees end of file at once
        // instead of waiting.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      }
      posix_spawn_file_actions_adddup2(&actions, stdout_write.fd, 1);
      posix_spawn_file_actions_adddup2(&actions, stderr_write.fd, 2);
    }
  }
  // The child gets standard input, output and error only: no socket, device or temporary file of
  // ours, whether or not whoever opened it asked for close-on-exec.
  if (!error) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!error) {
    // posix_spawnp returns the error number itself rather than setting errno.
    error = ::posix_spawnp(&out.pid, program.c_str(), &actions, &attr, argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (error) {
    // Keeps any caller from waiting on or killing a pid that was never started.
    out.pid = -1;
    return error;
  }
  if (options.max_file_bytes != 0) {
    // Before anything is written: callers hand the program its work through standard input,
    // which is fed only after this returns.
    const auto bytes = static_cast<rlim_t>(options.max_file_bytes);
    const rlimit size{bytes, bytes};
    ::prlimit(out.pid, RLIMIT_FSIZE, &size, nullptr);
    // Core dumps are turned off only when a file-size cap is given.
    const rlimit no_core{0, 0};
    ::prlimit(out.pid, RLIMIT_CORE, &no_core, nullptr);
  }
  // Runs in the parent before any input is fed or output read.
  if (options.on_started) options.on_started(out.pid, options.on_started_context);
  return 0;
}

// A normal exit sets only exit_code and a signal sets only signal_number; any other status changes
// neither.
void record_status(int status, std::optional<int>& exit_code, int& signal_number) {
  if (WIFEXITED(status)) {
    exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    signal_number = WTERMSIG(status);
  }
}

void wait_for(pid_t pid, std::optional<int>& exit_code, int& signal_number) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  record_status(status, exit_code, signal_number);
}

using Clock = std::chrono::steady_clock;

// Milliseconds until the deadline for poll: -1 without one, 0 once it has passed.
int poll_timeout(const std::optional<Clock::time_point>& deadline) {
  // Example: 2.3 ms left rounds up to 3; 90 s left is capped at 60000, so the value fits an int
  // and poll wakes to look again.
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
}

bool deadline_passed(const std::optional<Clock::time_point>& deadline) {
  return deadline && Clock::now() >= *deadline;
}

// The program's process group, or just the program when it shares ours.
void kill_with_its_group(pid_t pid, const RunOptions& options) {
  // A negative pid makes kill reach the whole group: group 0 means the child leads its own, so
  // -pid; a positive group is used as given; unset (-1) kills only the pid.
  const pid_t group = options.process_group.value_or(-1);
  ::kill(group == 0 ? -pid : (group > 0 ? -group : pid), SIGKILL);
}

// Waits for the program to end, but past the deadline kills it (and its group) first: a program
// may close its output and still not end.
void wait_until_deadline(pid_t pid, const RunOptions& options, ToolOutput& output) {
  for (;;) {
    int status = 0;
    // WNOHANG returns 0 while the program still runs.
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      record_status(status, output.exit_code, output.signal);
      return;
    }
    // Any error other than EINTR ends the wait with no status recorded.
    if (ended < 0 && errno != EINTR) return;
    if (deadline_passed(options.deadline)) {
      output.timed_out = true;
      kill_with_its_group(pid, options);
      wait_for(pid, output.exit_code, output.signal);
      return;
    }
    ::poll(nullptr, 0, std::min(poll_timeout(options.deadline), 10));
  }
}

}  // namespace

std::string StartError::text() const {
  char buffer[256];
  // This GNU form returns a pointer that may be the buffer or a static string, so the returned
  // pointer is used, not the buffer.
  const char* description = ::strerror_r(os_error, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(os_error) + ")";
}

std::string ToolOutput::code_text() const {
  return exit_code ? "Some(" + std::to_string(*exit_code) + ")" : "None";
}

std::string ToolOutput::stdout_text() const {
  return to_utf8_lossy(stdout_bytes);
}

RunResult run_tool(const std::string& program, const std::vector<std::string>& args,
                   const RunOptions& given_options) {
  // A copy, so that process_group can be defaulted without changing the caller's options.
  RunOptions options = given_options;
  if (options.deadline) {
    if (deadline_passed(options.deadline)) {
      ToolOutput skipped;
      skipped.timed_out = true;
      return skipped;
    }
    // With a deadline and no group chosen, the child leads a new group, so a timeout also kills
    // whatever it started.
    if (!options.process_group) options.process_group = 0;
  }
  Spawned child;
  const bool want_stdin = !options.stdin_bytes.empty();
  if (int error = spawn(program, args, options, Streams::Captured, want_stdin, child)) {
    return RunResult::failure(StartError{error});
  }
  ToolOutput output;
  std::size_t stdin_written = 0;
  // Non-blocking, so a write larger than the pipe's free space returns a partial count instead of
  // stalling the loop.
  if (want_stdin) ::fcntl(child.stdin_write.fd, F_SETFL, O_NONBLOCK);

  // Read both pipes (and feed stdin) together: a program that fills one pipe while we block
  // on the other would otherwise never finish.
  char buffer[65536];
  std::size_t stdout_seen = 0;
  // Starts at spawn time, so the stall limit counts from the program's start until its first byte.
  Clock::time_point last_byte = Clock::now();
  // The poll wait: up to the deadline, the stall limit or the next look at the cancel flag.
  const auto wait_ms = [&] {
    int wait = poll_timeout(options.deadline);
    const auto shorten = [&wait](long long ms) {
      const int bounded = static_cast<int>(std::clamp<long long>(ms, 0, 60000));
      wait = wait < 0 ? bounded : std::min(wait, bounded);
    };
    if (options.stall_timeout) {
      shorten(std::chrono::ceil<std::chrono::milliseconds>(last_byte + *options.stall_timeout -
                                                           Clock::now())
                  .count());
    }
    if (options.cancel) shorten(CANCEL_CHECK_INTERVAL.count());
    return wait;
  };
  // Sets the flag and kills; the caller then breaks out and the child is reaped below.
  const auto end_early = [&](bool& flag) {
    flag = true;
    kill_with_its_group(child.pid, options);
  };
  // Only the two output pipes keep the loop running; input not yet written when both close is
  // dropped.
  while (child.stdout_read.fd >= 0 || child.stderr_read.fd >= 0) {
    pollfd fds[3];
    nfds_t count = 0;
    // Parallel to fds; a null sink marks the stdin entry.
    Fd* owners[3];
    std::string* sinks[3];
    if (child.stdout_read.fd >= 0) {
      owners[count] = &child.stdout_read;
      sinks[count] = &output.stdout_bytes;
      fds[count++] = {child.stdout_read.fd, POLLIN, 0};
    }
    if (child.stderr_read.fd >= 0) {
      owners[count] = &child.stderr_read;
      sinks[count] = &output.stderr_bytes;
      fds[count++] = {child.stderr_read.fd, POLLIN, 0};
    }
    if (child.stdin_write.fd >= 0) {
      owners[count] = &child.stdin_write;
      sinks[count] = nullptr;
      fds[count++] = {child.stdin_write.fd, POLLOUT, 0};
    }
    const int ready = ::poll(fds, count, wait_ms());
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Checked after every wake-up, ready or timed out, in this order, so at most one of the three
    // flags is set.
    if (deadline_passed(options.deadline)) {
      end_early(output.timed_out);
      break;
    }
    if (options.cancel && options.cancel->load()) {
      end_early(output.cancelled);
      break;
    }
    // Only standard output resets the stall clock; output on standard error does not.
    if (options.stall_timeout && Clock::now() - last_byte >= *options.stall_timeout) {
      end_early(output.stalled);
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (sinks[i] == nullptr) {
        const ssize_t n = ::write(fds[i].fd, options.stdin_bytes.data() + stdin_written,
                                  options.stdin_bytes.size() - stdin_written);
        if (n > 0) stdin_written += static_cast<std::size_t>(n);
        // Input closes when all of it is written, on a hard error such as EPIPE (harmless, since
        // SIGPIPE is ignored), or on POLLERR; closing gives the child end of file.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) ||
            stdin_written == options.stdin_bytes.size() || (fds[i].revents & POLLERR)) {
          owners[i]->reset();
        }
        continue;
      }
      // POLLHUP also lands here: read then returns 0 and the pipe is closed below.
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0 && sinks[i] == &output.stdout_bytes) {
        const auto size = static_cast<std::size_t>(n);
        // Counted even when pieces go to on_stdout, so the cap also limits streamed output.
        stdout_seen += size;
        last_byte = Clock::now();
        if (options.on_stdout) {
          options.on_stdout(std::string_view(buffer, size));
        } else {
          sinks[i]->append(buffer, size);
        }
      } else if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        owners[i]->reset();
      }
    }
    // Checked once per pass, after at most one read per pipe, so stdout_seen can pass the cap by
    // up to one read (65536 bytes) before the kill.
    if (options.max_stdout_bytes != 0 && stdout_seen > options.max_stdout_bytes) {
      output.stdout_over_limit = true;
      ::kill(child.pid, SIGKILL);
      break;
    }
  }
  // A child still waiting for input gets end of file, so waiting for it cannot hang on us.
  child.stdin_write.reset();
  // Killed runs and runs without a deadline can block here; otherwise the deadline still holds,
  // since a program may close its output and keep running.
  if (output.timed_out || output.stalled || output.cancelled || !options.deadline) {
    wait_for(child.pid, output.exit_code, output.signal);
  } else {
    wait_until_deadline(child.pid, options, output);
  }
  return output;
}

Result<ExitStatus, StartError> run_tool_status(const std::string& program,
                                               const std::vector<std::string>& args,
                                               const RunOptions& options) {
  Spawned child;
  // Inherited streams and no pipes: this blocks until the program ends.
  if (int error = spawn(program, args, options, Streams::Inherited, false, child)) {
    return Result<ExitStatus, StartError>::failure(StartError{error});
  }
  ExitStatus status;
  wait_for(child.pid, status.exit_code, status.signal);
  return status;
}

Result<ChildProcess, StartError> start_background(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  const RunOptions& options) {
  Spawned child;
  if (int error = spawn(program, args, options, Streams::Inherited, false, child)) {
    return Result<ChildProcess, StartError>::failure(StartError{error});
  }
  // The handle now owns the pid and kills and reaps it when destroyed.
  return ChildProcess(child.pid);
}

RunResult run_shell(const std::string& script, const RunOptions& options) {
  // sh is looked up on PATH; the whole script is one argument.
  return run_tool("sh", {"-c", script}, options);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) {
  // The moved-from handle holds -1, so its destructor does nothing.
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // Any child this handle already owns is killed and reaped before the other's pid is taken.
    kill_and_reap();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  kill_and_reap();
}

bool ChildProcess::has_exited() {
  // An empty or already reaped handle counts as exited.
  if (pid_ <= 0) return true;
  int status = 0;
  // 0 (still running) and errors both return false.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return true;
  }
  return false;
}

void ChildProcess::kill_and_reap() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace zanli
