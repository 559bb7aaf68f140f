#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/run_loop.h"
#include "files/files.h"
#include "state/app_state.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace zanli::test {

// A clock that moves only when the test (or a frame's sleep) moves it.
struct FakeTime {
  Instant now = std::chrono::steady_clock::now();
  std::vector<std::chrono::nanoseconds> sleeps;

  void advance(std::chrono::nanoseconds d) { now += d; }
};

// Stand-in job bodies: each records what it was given; chat and transcription answers wait for
// the test to open the gate, so the test decides in which frame a result arrives. The record is
// shared with the job threads, which may outlive the test.
class StandInJobs {
 public:
  JobBodies bodies() {
    JobBodies b;
    b.chat = [s = shared_](const ChatJobInput& input) {
      std::unique_lock lock(s->mutex);
      s->chats.push_back(input);
      s->changed.wait(lock, [&s] { return s->open; });
      return ChatResult::answer("answer to " + input.prompt);
    };
    b.transcribe = [s = shared_](const AiSettings&, const std::string& wav_path) {
      std::unique_lock lock(s->mutex);
      s->transcriptions.push_back(wav_path);
      s->changed.wait(lock, [&s] { return s->open; });
      return TranscriptionResult::recognised("dictated words");
    };
    b.speak = [s = shared_](const std::string& text, const std::string& lang,
                            const std::shared_ptr<SpeechControl>& speech, const SpeechTicket&) {
      if (s->on_speak) s->on_speak(text, *speech);
      std::lock_guard lock(s->mutex);
      s->spoken.push_back(text + "|" + lang);
    };
    b.check_for_update = []() -> UpdateCheckResult { return UpdateUpToDate{}; };
    b.install_update = [](const OtaManifest&) { return InstallResult::installed(); };
    return b;
  }

  void open_gate() {
    std::lock_guard lock(shared_->mutex);
    shared_->open = true;
    shared_->changed.notify_all();
  }
  std::vector<ChatJobInput> chats() { return copy(shared_->chats); }
  std::vector<std::string> transcriptions() { return copy(shared_->transcriptions); }
  std::vector<std::string> spoken() { return copy(shared_->spoken); }
  // Runs on the speech job's thread; set before the job starts.
  void on_speak(std::function<void(const std::string&, SpeechControl&)> f) {
    shared_->on_speak = std::move(f);
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::vector<ChatJobInput> chats;
    std::vector<std::string> transcriptions;
    std::vector<std::string> spoken;
    std::function<void(const std::string&, SpeechControl&)> on_speak;
  };
  template <class T>
  T copy(const T& v) {
    std::lock_guard lock(shared_->mutex);
    return v;
  }
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// The real run loop's state with stand-in bodies, a fake clock, temporary folders and hooks
// that log the frame's screen steps.
class LoopTest : public ::testing::Test {
 protected:
  LoopTest() {
    state.jobs = jobs.bodies();
    state.clock.now = [this] { return time.now; };
    state.clock.sleep = [this](std::chrono::nanoseconds d) {
      time.sleeps.push_back(d);
      time.advance(d);
    };
    state.audio.start_recording = [this](const std::string& path) {
      recordings_started.push_back(path);
      return VoiceRecorder{path, time.now, std::nullopt};
    };
    state.audio.stop_recording = [this](VoiceRecorder& recorder) {
      ++recordings_stopped;
      if (recorder.process) recorder.process->kill_and_reap();
      recorder.process.reset();
    };
    state.audio.apply_speaker_volume = [] {};
    state.audio.change_volume = [](int) {};
    state.settings_path = env.app().file("settings.json");
    state.voice_wav_path = env.tmp().file("zanli_voice.wav");
    state.app_started_at = time.now;
    state.speech_started_at = time.now;

    hooks.apply_button = [this](AppState& s, ButtonCode code) {
      log.push_back("button " + std::to_string(static_cast<int>(code)) + " on screen " +
                    std::to_string(static_cast<int>(s.screen)));
      if (on_button) on_button(s, code);
    };
    hooks.draw = [this](const AppState&) { log.push_back("draw"); };
    hooks.present = [this] { log.push_back("present"); };
  }
  ~LoopTest() override { jobs.open_gate(); }

  // One turn of the loop: the frame, then the wait for the next one (without an event hook, the
  // rest of 16 ms on the fake clock).
  void frame() {
    const Instant start = state.now();
    run_frame(state, hooks);
    wait_for_next_frame(state, hooks, start);
  }
  void press(ButtonCode code) { state.channels.input.sender().send(code); }
  std::string command_path() const { return env.tmp().file("zanli_ai_cmd"); }
  void write_command(const std::string& text) const { env.tmp().write("zanli_ai_cmd", text); }

  IsolatedEnvironment env;
  FakeTime time;
  StandInJobs jobs;
  AppState state;
  FrameHooks hooks;
  std::vector<std::string> log;
  std::function<void(AppState&, ButtonCode)> on_button;
  std::vector<std::string> recordings_started;
  int recordings_stopped = 0;
};

}  // namespace zanli::test
