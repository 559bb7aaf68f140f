#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "settings/ai_settings.h"

namespace zanli::runner {

// Identity of the settings file as last read or written by the daemon; a different identity
// means someone else (the app) has replaced or rewritten it since.
struct SettingsFileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;

  bool operator==(const SettingsFileStamp&) const = default;
};

SettingsFileStamp stamp_of(const std::string& path);

// The daemon's shared state; every member is read and written under `lock`.
struct DaemonState {
  std::mutex lock;
  AiSettings settings;
  std::string settings_path;
  std::chrono::steady_clock::time_point started_at;
  SettingsFileStamp file_stamp;
};

// With the lock held: adopts the file's content when it changed since the daemon last read or
// wrote it, so a save from the phone does not undo what the app changed meanwhile (a provider
// switch, a repaired model). A file that does not parse leaves the memory as it is.
void adopt_settings_file_changes(DaemonState& state);

// With the lock held: writes the record to the settings file and, once it is there, keeps it
// in memory. False when the write failed; memory then holds the previous record.
bool store_settings(DaemonState& state, const AiSettings& settings);

// What the request handlers get besides the state: start-up values and the address finder.
struct DaemonContext {
  DaemonState& state;
  std::string www_dir;
  std::uint16_t port = 4549;
  // Called for each status answer: the console often gets its address after the daemon starts.
  std::function<std::string()> find_local_ip;
  // When the last prompt from the phone went to the app. Prompts are answered on the handling
  // thread only, so this needs no lock.
  std::optional<std::chrono::steady_clock::time_point> last_prompt_at;
};

}  // namespace zanli::runner
