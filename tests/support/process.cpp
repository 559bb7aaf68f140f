/*
 * Helpers that run real programs for tests and inspect processes through /proc. RunningProgram
 * forks a child in its own process group with standard output and error going to temporary files,
 * polls it with waitpid, and kills the group when destroyed. start_listening_program combines it
 * with free_loopback_port and listening_ports, retrying until the child holds its own listening
 * socket. The other functions read /proc fd links, fdinfo, net/tcp, stat and status files to list
 * children, descriptors and context switches, treating an unreadable entry as absent.
 */
#include "support/process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace zanli::test {
namespace {

// An unreadable or missing file yields an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& extra_env,
                               const std::string& working_dir) {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zanli-proc-XXXXXX";
  // mkstemp only reserves a unique name here; the child reopens it with truncation and creates the
  // .err sibling.
  int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  stdout_path_ = pattern;
  stderr_path_ = pattern + ".err";

  // Built before fork, so the child only takes pointers into strings that already exist.
  std::vector<std::string> argv_storage{program};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setpgid(0, 0);
    const int out = ::open(stdout_path_.c_str(), O_WRONLY | O_TRUNC | O_CREAT, 0600);
    const int err = ::open(stderr_path_.c_str(), O_WRONLY | O_TRUNC | O_CREAT, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const auto& [name, value] : extra_env) ::setenv(name.c_str(), value.c_str(), 1);
    // Exit status 126 marks a failed chdir and 127 below a failed exec, both readable through
    // wait().
    if (!working_dir.empty() && ::chdir(working_dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (auto& a : argv_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
}

RunningProgram::~RunningProgram() {
  // The pid alone is signalled too, which still reaches the child if it had not yet run setpgid;
  // SIGKILL follows after 3 s without an exit.
  if (running()) {
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    if (wait(std::chrono::milliseconds(3000)) == -1) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      wait(std::chrono::milliseconds(3000));
    }
  }
  ::unlink(stdout_path_.c_str());
  ::unlink(stderr_path_.c_str());
}

std::string RunningProgram::output() const {
  return slurp(stdout_path_);
}
std::string RunningProgram::error_output() const {
  return slurp(stderr_path_);
}

bool RunningProgram::wait_for_output(const std::string& text,
                                     std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look after the deadline, so text written right at the end still counts.
  return output().find(text) != std::string::npos;
}

bool RunningProgram::running() {
  // Once reaped, the cached status is the answer, as waitpid cannot report the same child twice.
  if (status_ != -1) return false;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    // A child killed by SIGTERM (15) gives 128 + 15 = 143.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  // A waitpid error also counts as not running, with status_ left at -1.
  return r == 0;
}

int RunningProgram::wait(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    // Checked after running(), so a zero time-out still returns the status of a child that has
    // already ended, and -1 otherwise.
    if (std::chrono::steady_clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

// Only the pid is signalled, not its process group.
void RunningProgram::signal(int sig) const {
  ::kill(pid_, sig);
}

int free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

std::set<int> listening_ports(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::set<std::string> sockets;
  std::error_code error;
  for (std::filesystem::directory_iterator it(proc + "/fd", error), end; !error && it != end;
       it.increment(error)) {
    std::error_code link_error;
    const std::string target = std::filesystem::read_symlink(it->path(), link_error).string();
    // "socket:[12345]": the inode number that the tables below name.
    if (!link_error && target.starts_with("socket:[")) {
      // Drops the eight characters of "socket:[" and the closing "]", leaving the inode digits.
      sockets.insert(target.substr(8, target.size() - 9));
    }
  }
  std::set<int> ports;
  for (const char* table : {"/net/tcp", "/net/tcp6"}) {
    std::istringstream lines(slurp(proc + table));
    std::string line;
    std::getline(lines, line);  // the column names
    while (std::getline(lines, line)) {
      // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode;
      const auto colon = local.rfind(':');
      // State 0A is the kernel's listening state; local ends in a hex port, so 1F90 after the last
      // colon gives 8080.
      if (state == "0A" && colon != std::string::npos && sockets.contains(inode)) {
        ports.insert(std::stoi(local.substr(colon + 1), nullptr, 16));
      }
    }
  }
  return ports;
}

std::unique_ptr<RunningProgram> start_listening_program(
    const std::string& program, const std::function<std::vector<std::string>(int)>& args_for,
    const std::map<std::string, std::string>& extra_env, const std::string& working_dir, int& port,
    std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Each attempt picks a fresh port, and port is set even when the program returned is not
    // listening.
    port = free_loopback_port();
    auto started =
        std::make_unique<RunningProgram>(program, args_for(port), extra_env, working_dir);
    while (std::chrono::steady_clock::now() < until) {
      // Its own socket, not merely something answering on the port: another test's daemon may
      // have taken the port first. Until it runs the program, the child holds this process's
      // sockets too.
      if (listening_ports(started->pid()).contains(port) &&
          !listening_ports(::getpid()).contains(port)) {
        return started;
      }
      // A child that has exited ends this attempt before the deadline.
      if (!started->running()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool lost_the_port =
        !started->running() &&
        started->error_output().find("Address already in use") != std::string::npos;
    // Only a lost bind race, while time remains, earns another start; any other outcome returns
    // the program as it is.
    if (!lost_the_port || std::chrono::steady_clock::now() >= until) return started;
  }
}

long long context_switches(pid_t pid) {
  long long total = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::istringstream status(slurp(task.path().string() + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:") ||
          line.starts_with("nonvoluntary_ctxt_switches:")) {
        // stoll skips the whitespace after the colon.
        total += std::stoll(line.substr(line.find(':') + 1));
      }
    }
  }
  return total;
}

void write_script(const std::string& path, const std::string& body) {
  // The temporary stream is flushed and closed at the end of this statement, before chmod runs.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
}

}  // namespace zanli::test

namespace zanli::test {

std::vector<pid_t> child_processes(pid_t parent, const std::string& comm) {
  std::vector<pid_t> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Only entries made of digits are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // /proc/PID/stat: "pid (comm) state ppid ..."; comm may hold spaces, so read after ')'.
    const std::string stat = slurp(it->path().string() + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    // The comm file ends in a newline, hence the one appended to the name.
    if (ppid == parent && slurp(it->path().string() + "/comm") == comm + "\n") {
      found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return found;
}

std::vector<std::string> inheritable_descriptors(pid_t pid) {
  std::vector<std::string> found;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  for (std::filesystem::directory_iterator it(proc + "/fd", error), end; !error && it != end;
       it.increment(error)) {
    const std::string fd = it->path().filename().string();
    // fdinfo's "flags:" is the open flags in octal; O_CLOEXEC is 02000000.
    const std::string info = slurp(proc + "/fdinfo/" + fd);
    const auto at = info.find("flags:");
    // Standard streams are left out, as is any entry without a flags line.
    if (std::stoi(fd) <= 2 || at == std::string::npos) continue;
    const unsigned long flags = std::stoul(info.substr(at + 6), nullptr, 8);
    std::error_code link_error;
    const auto target = std::filesystem::read_symlink(it->path(), link_error);
    // Flags 02100002 carry the close-on-exec bit and are left out; 0100002 is listed.
    if (!(flags & 02000000)) found.push_back(fd + " -> " + target.string());
  }
  return found;
}

std::vector<std::string> inherited_descriptors(pid_t child, pid_t parent) {
  // Every fd of a process with what it refers to ("socket:[123]", a path...).
  const auto targets = [](pid_t pid) {
    std::map<int, std::string> found;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
      std::error_code link_error;
      const auto target = std::filesystem::read_symlink(it->path(), link_error);
      // Entries whose link cannot be read are left out.
      if (!link_error) found[std::stoi(it->path().filename().string())] = target.string();
    }
    return found;
  };
  std::set<std::string> held_by_parent;
  // Matching is by link text alone, whatever fd number the parent holds it under.
  for (const auto& [fd, target] : targets(parent)) held_by_parent.insert(target);
  std::vector<std::string> inherited;
  for (const auto& [fd, target] : targets(child)) {
    if (fd > 2 && held_by_parent.contains(target)) {
      inherited.push_back(std::to_string(fd) + " -> " + target);
    }
  }
  return inherited;
}

}  // namespace zanli::test
