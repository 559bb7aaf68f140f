#include "app/event_wait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "input/input_reader.h"

namespace zanli {

namespace {

// A rename into place, a close after writing, a delete, a new name. Not a write: a file is read
// once its writer is done with it, never half written. A new name is a hard link to a finished
// file or a file just opened to be written (see created_with_content).
constexpr std::uint32_t FILE_EVENTS =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE;
// The folder itself moved away; its deletion ends the watch with IN_IGNORED.
constexpr std::uint32_t FOLDER_EVENTS = IN_MOVE_SELF;

std::pair<std::string, std::string> split_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

void mark(Wake& wake, bool settings) {
  (settings ? wake.settings_file : wake.command_file) = true;
}

// A name created with content already behind it: a hard link to a written file. A file created
// empty is being written, and its close after writing wakes the loop instead.
bool created_with_content(const std::string& folder, const char* name) {
  struct stat info {};
  return ::lstat((folder + "/" + name).c_str(), &info) == 0 && info.st_size > 0;
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

EventWait::EventWait(EventSources sources) : sources_(std::move(sources)) {
  if (!sources_.open_inotify) {
    sources_.open_inotify = [] { return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); };
  }
  if (!sources_.add_watch) sources_.add_watch = ::inotify_add_watch;
  if (!sources_.wakeup || sources_.wakeup->fd() < 0) {
    say("[Native] No event descriptor for job results; looking for them every 16 ms.");
  }
  watch_folders();
}

EventWait::~EventWait() {
  if (inotify_ >= 0) ::close(inotify_);
}

void EventWait::watch_folders() {
  for (const auto& [path, file] : {std::pair{sources_.settings_path, File::Settings},
                                   std::pair{sources_.command_path, File::Command}}) {
    // Named variables, not a structured binding: the lambda below captures the folder.
    const std::pair<std::string, std::string> split = split_path(path);
    const std::string& folder = split.first;
    const std::string& name = split.second;
    auto same = std::find_if(folders_.begin(), folders_.end(),
                             [&](const Folder& f) { return f.path == folder; });
    if (same != folders_.end()) {
      same->entries.push_back({name, file});
    } else {
      folders_.push_back({folder, -1, {{name, file}}});
    }
  }
  inotify_ = sources_.open_inotify();
  if (inotify_ < 0) {
    const std::string why = std::strerror(errno);
    for (Folder& folder : folders_) stop_watching(folder, why);
    return;
  }
  for (Folder& folder : folders_) {
    folder.watch = sources_.add_watch(inotify_, folder.path.c_str(), FILE_EVENTS | FOLDER_EVENTS);
    if (folder.watch < 0) {
      stop_watching(folder, std::strerror(errno));
      continue;
    }
    // Two paths of one folder (a link) share a watch; their files then go together.
    for (Folder& other : folders_) {
      if (&other == &folder || other.watch != folder.watch) continue;
      other.entries.insert(other.entries.end(), folder.entries.begin(), folder.entries.end());
      folder.entries.clear();
      folder.watch = -1;
      break;
    }
  }
}

void EventWait::stop_watching(Folder& folder, const std::string& why) {
  if (folder.watch >= 0 && inotify_ >= 0) ::inotify_rm_watch(inotify_, folder.watch);
  folder.watch = -1;
  say("[Native] Cannot watch " + folder.path + " (" + why + "); looking at it every 16 ms.");
}

bool EventWait::polling() const {
  if (!sources_.wakeup || sources_.wakeup->fd() < 0) return true;
  return std::any_of(folders_.begin(), folders_.end(),
                     [](const Folder& f) { return f.watch < 0 && !f.entries.empty(); });
}

Wake EventWait::read_file_events() {
  Wake wake{false, false, false};
  // An empty name stands for every file of the folder.
  const auto mark_files = [&wake](const Folder& folder, std::string_view name) {
    for (const Entry& entry : folder.entries) {
      if (name.empty() || name == entry.name) mark(wake, entry.file == File::Settings);
    }
  };
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) return Wake::everything();
      auto folder = std::find_if(folders_.begin(), folders_.end(),
                                 [&](const Folder& f) { return f.watch == event->wd; });
      if (folder == folders_.end()) continue;
      if (event->mask & (IN_IGNORED | IN_MOVE_SELF)) {
        // The folder went away (deleted, moved, unmounted): its files may have changed too.
        mark_files(*folder, {});
        if (event->mask & IN_IGNORED) folder->watch = -1;
        stop_watching(*folder, "the folder went away");
        continue;
      }
      if (event->len == 0) continue;
      const std::string_view name = event->name;
      const bool watched = std::any_of(folder->entries.begin(), folder->entries.end(),
                                       [&](const Entry& entry) { return entry.name == name; });
      if (!watched) continue;
      // Other programs create files in the shared temporary folder all the time: only a name
      // of ours is looked at.
      const bool only_created = (event->mask & FILE_EVENTS) == IN_CREATE;
      if (only_created && !created_with_content(folder->path, event->name)) continue;
      mark_files(*folder, name);
    }
  }
  return wake;
}

Wake EventWait::wait(std::optional<std::chrono::nanoseconds> timeout) {
  const bool by_time = polling();
  if (by_time && (!timeout || *timeout > POLL_FALLBACK_TIME)) timeout = POLL_FALLBACK_TIME;
  last_timeout_ = timeout;

  std::vector<pollfd> entries;
  const int wakeup_fd = sources_.wakeup ? sources_.wakeup->fd() : -1;
  if (wakeup_fd >= 0) entries.push_back({wakeup_fd, POLLIN, 0});
  if (inotify_ >= 0) entries.push_back({inotify_, POLLIN, 0});
  const std::size_t first_device = entries.size();
  std::vector<std::size_t> device_of;
  if (sources_.input != nullptr) {
    const std::vector<int>& fds = sources_.input->descriptors();
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i] < 0) continue;
      entries.push_back({fds[i], POLLIN, 0});
      device_of.push_back(i);
    }
  }

  timespec limit{};
  if (timeout) {
    const auto ns = std::max(timeout->count(), std::int64_t{0});
    limit.tv_sec = static_cast<std::time_t>(ns / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  }
  const int ready = ::ppoll(entries.data(), entries.size(), timeout ? &limit : nullptr, nullptr);

  Wake wake{false, false, ready == 0};
  if (ready > 0) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].revents == 0) continue;
      if (entries[i].fd == wakeup_fd) {
        sources_.wakeup->drain();
      } else if (entries[i].fd == inotify_) {
        const Wake files = read_file_events();
        wake.settings_file = wake.settings_file || files.settings_file;
        wake.command_file = wake.command_file || files.command_file;
      } else {
        sources_.input->read_device(device_of[i - first_device]);
      }
    }
  }
  // A source that is not watched is looked at on every wake, as every frame did before.
  for (const Folder& folder : folders_) {
    if (folder.watch >= 0) continue;
    for (const Entry& entry : folder.entries) mark(wake, entry.file == File::Settings);
  }
  return wake;
}

}  // namespace zanli
