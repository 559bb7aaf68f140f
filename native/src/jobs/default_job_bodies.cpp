#include <chrono>
#include <utility>

#include "chat/auto_heal.h"
#include "device/wifi_status.h"
#include "jobs/job_bodies.h"
#include "process/run_tool.h"
#include "update/update_check.h"
#include "update/update_install.h"
#include "voice/speak.h"
#include "voice/transcription.h"
#include "voice/volume.h"

namespace zanli {

// The real work behind each job: chat with the model-repair fallback, transcription, speech,
// and the update check and install. Tests plug their own stand-ins into JobBodies instead.
JobBodies default_job_bodies() {
  JobBodies bodies;
  bodies.chat = [](const ChatJobInput& input) {
    ChatOptions options;
    options.on_text = [&input](std::string_view text) {
      input.pieces.send(AnswerPiece{input.stream, std::string(text)});
    };
    options.cancel = input.stop.get();
    return chat_with_auto_heal(
        input.settings, input.transcript, input.prompt,
        [&input](const std::string& model) { input.healed_model.send(HealedModel{model}); },
        options);
  };
  bodies.transcribe = transcribe_recording;
  bodies.speak = [](const std::string& text, const std::string& voice_lang,
                    const std::shared_ptr<SpeechControl>& speech,
                    const SpeechTicket& ticket) { speak_text(text, voice_lang, *speech, ticket); };
  bodies.check_for_update = [] { return check_for_update(); };
  bodies.install_update = [](const OtaManifest& manifest) { return install_update(manifest); };
  return bodies;
}

SystemActions default_system_actions() {
  SystemActions system;
  system.suspend = [](const std::string& program) {
    // Waited for without a deadline: it returns when the console wakes, however long it slept.
    run_tool(program, {});
  };
  system.wifi_status = [] { return wifi_status(); };
  return system;
}

AudioActions default_audio_actions() {
  AudioActions audio;
  audio.start_recording = start_recording;
  audio.stop_recording = stop_recording;
  audio.apply_speaker_volume = apply_speaker_volume;
  audio.change_volume = change_volume;
  return audio;
}

}  // namespace zanli
