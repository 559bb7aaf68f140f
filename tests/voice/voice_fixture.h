#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/fake_http_server.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace zanli::test {

// Stand-ins for the console's tools: scripts in a folder put first on PATH (or alone on it),
// each appending its name and arguments to a log, one line per run, arguments separated by |.
class ToolStandIns {
 public:
  // path_tail: what follows the stand-in folder on PATH ("" for the stand-ins alone).
  ToolStandIns(IsolatedEnvironment& env, const std::string& path_tail);
  const std::string& dir() const { return dir_.path(); }
  // A logging stand-in; `then` runs after the log line (shell, "$@" available).
  void add(const std::string& name, const std::string& then = "");
  // The script at an absolute path (e.g. firmware tools below the sysroot).
  void add_at(const std::string& path, const std::string& name, const std::string& then = "");
  std::vector<std::string> log() const;

 private:
  TempDir dir_;
  std::string log_path_;
};

std::string original_path();

// Real audio made once per test run with espeak-ng and ffmpeg.
struct AudioFixtures {
  std::string short_wav;  // 16 kHz mono speech, about a second
  std::string short_mp3;  // MP3 of a short phrase
  std::string long_mp3;   // MP3 of a few seconds of speech
};
const AudioFixtures& audio_fixtures();

std::string read_all(const std::string& path);
ScriptedResponse respond(int status, std::string body,
                         std::string content_type = "application/json");

}  // namespace zanli::test
