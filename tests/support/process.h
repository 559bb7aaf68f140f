#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace zanli::test {

// A real program started for a test, with its standard output and error going to files so a
// test can wait for a line. Killed (SIGTERM, then SIGKILL) when destroyed.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& extra_env = {},
                 const std::string& working_dir = "");
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }
  std::string output() const;        // standard output so far
  std::string error_output() const;  // standard error so far
  // Waits until standard output contains the text (false on time-out or exit).
  bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout) const;
  // Waits for the program to end; returns its exit status (-1 on time-out, 128+N by signal).
  int wait(std::chrono::milliseconds timeout);
  void signal(int sig) const;
  bool running();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string stdout_path_, stderr_path_;
};

// A free TCP port on 127.0.0.1 (bound and released; fine for tests on one machine).
int free_loopback_port();

// The children of parent whose program name (/proc/PID/comm) is comm.
std::vector<pid_t> child_processes(pid_t parent, const std::string& comm);
// The descriptors of child above 2 that refer to something parent also holds open (a file,
// socket, pipe or device it inherited), as "fd -> target". A program's own descriptors (curl's
// connection) refer to nothing of the parent's.
std::vector<std::string> inherited_descriptors(pid_t child, pid_t parent);
// The descriptors of pid above 2 opened without close-on-exec, as "fd -> target": what a child
// would inherit unless the spawn closes them.
std::vector<std::string> inheritable_descriptors(pid_t pid);

// Writes an executable shell script (a stand-in for a console tool).
void write_script(const std::string& path, const std::string& body);

}  // namespace zanli::test
