#pragma once

// The one place where the run loop waits between frames: a single poll() over everything that
// can change what the next frame shows. Input devices (read here, their buttons queued on the
// input channel), the folders of the settings file and the command file (inotify), and the
// wakeup that jobs and speech signal; plus a timeout for what the clock drives. A source that
// cannot be watched is looked at every 16 ms instead, as before, with one line saying so.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/wakeup.h"

namespace zanli {

class InputReader;

// What a wait found; the frame after it reads only the files that may have changed.
struct Wake {
  bool settings_file = true;
  bool command_file = true;
  bool timed_out = false;  // nothing happened before the timeout

  static Wake everything() { return {}; }
};

struct EventSources {
  std::string settings_path;
  std::string command_path;
  InputReader* input = nullptr;          // may be null (simulator, desktop)
  std::shared_ptr<const Wakeup> wakeup;  // may be null
  // How inotify is opened and a folder watched (tests refuse them).
  std::function<int()> open_inotify;
  std::function<int(int, const char*, std::uint32_t)> add_watch;
};

// The longest a source that cannot be watched goes without a look.
inline constexpr std::chrono::milliseconds POLL_FALLBACK_TIME{16};

class EventWait {
 public:
  explicit EventWait(EventSources sources);
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Blocks until an event or until the timeout has passed (none: no clock-driven work), at most
  // POLL_FALLBACK_TIME while a source is looked at by time. A signal ends the wait early.
  Wake wait(std::optional<std::chrono::nanoseconds> timeout);

  // The timeout the last wait used (none: it waited for events only).
  std::optional<std::chrono::nanoseconds> last_timeout() const { return last_timeout_; }
  // True while some source is looked at every POLL_FALLBACK_TIME instead of watched.
  bool polling() const;

 private:
  enum class File { Settings, Command };
  struct Entry {
    std::string name;
    File file;
  };
  struct Folder {
    std::string path;
    int watch = -1;              // -1: not watched, its files are read on every wake
    std::vector<Entry> entries;  // the files of interest in it
  };

  void watch_folders();
  void stop_watching(Folder& folder, const std::string& why);
  Wake read_file_events();

  EventSources sources_;
  int inotify_ = -1;
  std::vector<Folder> folders_;
  std::optional<std::chrono::nanoseconds> last_timeout_;
};

}  // namespace zanli
