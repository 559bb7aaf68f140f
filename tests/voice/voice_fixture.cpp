#include "voice_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "support/process.h"

namespace zanli::test {

namespace {
const std::string& saved_path() {
  // Initialised once on first use; when PATH is unset it falls back to /usr/bin:/bin.
  static const std::string path = [] {
    const char* value = std::getenv("PATH");
    return std::string(value ? value : "/usr/bin:/bin");
  }();
  return path;
}

void run_or_fail(const std::string& command) {
  // ASSERT in a void helper returns only from this helper, and the failure message names the
  // command.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}
}  // namespace

std::string original_path() {
  return saved_path();
}

ToolStandIns::ToolStandIns(IsolatedEnvironment& env, const std::string& path_tail)
    : log_path_(dir_.file("calls.log")) {
  saved_path();
  env.set("PATH", path_tail.empty() ? dir() : dir() + ":" + path_tail);
}

void ToolStandIns::add(const std::string& name, const std::string& then) {
  add_at(dir_.file(name), name, then);
}

void ToolStandIns::add_at(const std::string& path, const std::string& name,
                          const std::string& then) {
  // The script logs the name, then "|arg" for each argument and a newline, before running `then`;
  // `tinymix -D 0 set 3 20` logs tinymix|-D|0|set|3|20. The name and log path sit inside single
  // quotes.
  write_script(path, "{ printf '%s' '" + name +
                         "'; for a in \"$@\"; do printf '|%s' \"$a\"; done; "
                         "echo; } >> '" +
                         log_path_ + "'\n" + then);
}

std::vector<std::string> ToolStandIns::log() const {
  std::vector<std::string> lines;
  std::istringstream in(read_all(log_path_));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const AudioFixtures& audio_fixtures() {
  // The TempDir lives in a static for the rest of the run, so the files outlast every test; only
  // the first call builds them.
  static std::unique_ptr<TempDir> dir;
  static AudioFixtures fixtures;
  if (!dir) {
    dir = std::make_unique<TempDir>();
    fixtures.short_wav = dir->file("short.wav");
    fixtures.short_mp3 = dir->file("short.mp3");
    fixtures.long_mp3 = dir->file("long.mp3");
    const std::string speech16k = dir->file("speech.wav");
    run_or_fail("espeak-ng -w '" + speech16k + "' 'hello world'");
    // The espeak-ng output is converted to 16 kHz mono 16-bit PCM for short.wav.
    run_or_fail("/usr/bin/ffmpeg -loglevel error -y -i '" + speech16k +
                "' -ar 16000 -ac 1 -c:a pcm_s16le '" + fixtures.short_wav + "'");
    run_or_fail("/usr/bin/ffmpeg -loglevel error -y -i '" + speech16k + "' -c:a libmp3lame '" +
                fixtures.short_mp3 + "'");
    const std::string long_wav = dir->file("long.wav");
    run_or_fail("espeak-ng -w '" + long_wav +
                "' 'This is a much longer answer that keeps talking for several seconds, so that "
                "there is time to interrupt it while it plays on the speaker.'");
    run_or_fail("/usr/bin/ffmpeg -loglevel error -y -i '" + long_wav + "' -c:a libmp3lame '" +
                fixtures.long_mp3 + "'");
  }
  return fixtures;
}

std::string read_all(const std::string& path) {
  // Binary mode returns the bytes unchanged.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

ScriptedResponse respond(int status, std::string body, std::string content_type) {
  ScriptedResponse response;
  response.status = status;
  response.body = std::move(body);
  response.content_type = std::move(content_type);
  return response;
}

}  // namespace zanli::test
