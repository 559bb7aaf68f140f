#include <chrono>
#include <utility>

#include "chat/auto_heal.h"
#include "jobs/job_bodies.h"
#include "update/update_check.h"
#include "update/update_install.h"

namespace zanli {

// Each body below is replaced by its module's real one as that module lands; until then the
// job answers with a plain failure so the app stays usable.
JobBodies default_job_bodies() {
  JobBodies bodies;
  bodies.chat = [](const ChatJobInput& input) {
    return chat_with_auto_heal(input.settings, input.transcript, input.prompt, input.settings_path);
  };
  bodies.transcribe = [](const AiSettings&, const std::string&) {
    return TranscriptionResult::failure("Transcription is not available in this build.");
  };
  bodies.speak = [](const std::string&, const std::string&, const std::shared_ptr<SpeechControl>&) {
  };
  bodies.check_for_update = check_for_update;
  bodies.install_update = install_update;
  return bodies;
}

AudioActions default_audio_actions() {
  AudioActions audio;
  audio.start_recording = [](const std::string& path) {
    return VoiceRecorder{path, std::chrono::steady_clock::now(), std::nullopt};
  };
  audio.stop_recording = [](VoiceRecorder& recorder) {
    if (recorder.process) recorder.process->kill_and_reap();
    recorder.process.reset();
  };
  audio.apply_speaker_volume = [] {};
  audio.change_volume = [](int) {};
  return audio;
}

}  // namespace zanli
