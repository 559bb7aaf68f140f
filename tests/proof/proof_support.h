#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "files/files.h"
#include "support/input_record.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace zanli::test {

using namespace std::chrono_literals;

// A whole-number knob from the environment, so the long runs are the same tests with bigger
// numbers (see docs/performance.md for the commands).
inline long env_number(const char* name, long fallback) {
  const char* value = std::getenv(name);
  if (!value || !*value) return fallback;
  return std::strtol(value, nullptr, 10);
}

// The app's folders for a process run in simulator mode: an empty regular file as the frame
// buffer (so the app draws into memory) and a FIFO as its one input device.
struct SimulatedConsole {
  TempDir tmp, app, sysroot, work;

  SimulatedConsole() {
    sysroot.write("dev/fb0", "");
    ::mkdir(sysroot.file("dev/input").c_str(), 0755);
    ::mkfifo(input_device().c_str(), 0600);
  }
  std::string input_device() const { return sysroot.file("dev/input/event0"); }
  std::string settings_path() const { return app.file("settings.json"); }

  // Every service the app may call points at `service_root` (a closed port by default).
  std::map<std::string, std::string> env(const std::string& service_root = "http://127.0.0.1:1",
                                         std::map<std::string, std::string> extra = {}) const {
    extra["ZANLI_TMP_DIR"] = tmp.path();
    extra["ZANLI_APP_DIR"] = app.path();
    extra["ZANLI_SYSROOT"] = sysroot.path();
    extra["ZANLI_GEMINI_API_ROOT"] = service_root;
    extra["ZANLI_OPENAI_BASE_URL"] = service_root + "/v1";
    extra["ZANLI_TTS_ENDPOINT"] = service_root + "/translate_tts";
    extra["ZANLI_UPDATE_SERVER"] = service_root;
    extra["ZANLI_LOCAL_MANIFEST_URL"] = service_root + "/ota/zanli-ai.json";
    return extra;
  }
};

// Kernel key codes of the console's buttons, as the input device reports them.
struct KeyCodes {
  static constexpr std::uint16_t L1 = 310;
};

// The write end of the app's input FIFO, opened once the app has opened the read end.
class InputWriter {
 public:
  explicit InputWriter(const std::string& fifo)
      : fd_(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~InputWriter() {
    if (fd_ >= 0) ::close(fd_);
  }
  InputWriter(const InputWriter&) = delete;
  InputWriter& operator=(const InputWriter&) = delete;
  bool is_open() const { return fd_ >= 0; }
  // Whole records only (a FIFO write this small is atomic); false when the FIFO is full or the
  // app is gone. SIGPIPE must be ignored by the caller.
  bool send(const std::string& record) const {
    return ::write(fd_, record.data(), record.size()) == static_cast<ssize_t>(record.size());
  }

 private:
  int fd_;
};

}  // namespace zanli::test
