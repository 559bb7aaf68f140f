#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "process/run_tool.h"

namespace zanli {

// A dictation ends on its own after this long (the run loop wakes for it).
inline constexpr std::chrono::seconds MAX_RECORDING_TIME{10};

// VOICE_WAV_PATH: where the recorder writes the dictation, "zanli_voice.wav" in the app's
// private voice folder; empty when that folder cannot be made.
std::string voice_wav_path();

// One dictation: the file the recorder writes and the recorder program while it runs.
struct VoiceRecorder {
  std::string path;
  std::chrono::steady_clock::time_point started;
  std::optional<ChildProcess> process;  // none when no recorder could be started, or stopped
};

// Deletes the old recording, sets up the microphone mixer and starts the first recorder
// program that can be started (16 kHz mono 16-bit WAV, running until stopped).
VoiceRecorder start_recording(const std::string& path);
// Kills the recorder and reaps it; nothing to do without a process.
void stop_recording(VoiceRecorder& recorder);
// True once a running recorder has run strictly longer than MAX_RECORDING_TIME.
bool recording_time_exceeded(const VoiceRecorder& recorder,
                             std::chrono::steady_clock::time_point now);

}  // namespace zanli
