#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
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

// A free TCP port on 127.0.0.1, bound and released: another process may take it before the
// caller does. Good for an address where nothing listens; a daemon is started with
// start_listening_program instead.
int free_loopback_port();

// The TCP ports on which pid itself listens: its socket descriptors found among the kernel's
// listening sockets. Another program listening on the same port is not counted.
std::set<int> listening_ports(pid_t pid);

// Starts a program that listens on the port given in its arguments (args_for(port)) and waits
// until it does. A picked port may be taken by someone else before the program binds it; the
// program then fails with "Address already in use", and it is started again on another port.
// Returns the program with `port` set, listening; or, when it ended for another reason or never
// listened within the time-out, as it is then (listening_ports(pid) does not hold the port).
std::unique_ptr<RunningProgram> start_listening_program(
    const std::string& program, const std::function<std::vector<std::string>(int)>& args_for,
    const std::map<std::string, std::string>& extra_env, const std::string& working_dir, int& port,
    std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The children of parent whose program name (/proc/PID/comm) is comm.
std::vector<pid_t> child_processes(pid_t parent, const std::string& comm);
// The descriptors of child above 2 that refer to something parent also holds open (a file,
// socket, pipe or device it inherited), as "fd -> target". A program's own descriptors (curl's
// connection) refer to nothing of the parent's.
std::vector<std::string> inherited_descriptors(pid_t child, pid_t parent);
// The descriptors of pid above 2 opened without close-on-exec, as "fd -> target": what a child
// would inherit unless the spawn closes them.
std::vector<std::string> inheritable_descriptors(pid_t pid);

// How often the threads of pid have been switched out so far (voluntary and involuntary context
// switches from /proc): each wake-up of a sleeping thread ends in one. A thread that ended drops
// out of the sum.
long long context_switches(pid_t pid);

// Writes an executable shell script (a stand-in for a console tool).
void write_script(const std::string& path, const std::string& body);

}  // namespace zanli::test
