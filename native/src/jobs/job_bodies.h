#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "chat/chat_message.h"
#include "chat/chat_result.h"
#include "device/wifi_status.h"
#include "manifest/ota_manifest.h"
#include "settings/ai_settings.h"
#include "update/update_results.h"
#include "voice/speech_control.h"
#include "voice/transcription_result.h"
#include "voice/voice_recorder.h"

namespace zanli {

// What a chat job gets: private copies, taken when the prompt was sent.
struct ChatJobInput {
  AiSettings settings;
  std::vector<ChatMessage> transcript;  // ends with the prompt as its last "user" entry
  std::string prompt;
  Sender<HealedModel> healed_model;  // where a repaired model name goes
  // The answer arrives piece by piece: each piece goes to `pieces` tagged with `stream`. The run
  // loop sets `stop` to end the request (the user stopped the answer).
  std::uint64_t stream = 0;
  Sender<AnswerPiece> pieces;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

// The work each background job does, run on the job's own thread. The run loop only starts jobs
// and applies their results; what a job does is plugged in here, so tests run the loop with
// stand-ins and the real bodies are wired in default_job_bodies().
struct JobBodies {
  std::function<ChatResult(const ChatJobInput&)> chat;
  std::function<TranscriptionResult(const AiSettings&, const std::string& wav_path)> transcribe;
  // Sets and clears speaking_flag itself; sends nothing. `ticket` was taken when the job was
  // started, so a stop that comes before the thread runs still ends it, and parts play in order.
  std::function<void(const std::string& text, const std::string& voice_lang,
                     const std::shared_ptr<SpeechControl>& speech, const SpeechTicket& ticket)>
      speak;
  std::function<UpdateCheckResult()> check_for_update;
  std::function<InstallResult(const OtaManifest&)> install_update;
};

// Short local commands the run loop runs on its own thread (microphone, speaker), plugged in
// the same way so the loop can be tested without the console's audio tools.
struct AudioActions {
  std::function<VoiceRecorder(const std::string& path)> start_recording;
  std::function<void(VoiceRecorder&)> stop_recording;
  std::function<void()> apply_speaker_volume;
  std::function<void(int step)> change_volume;
};

// The firmware's sleep and the state of the console's Wi-Fi, plugged in the same way.
struct SystemActions {
  // Runs the firmware's sleep program, which returns once the console woke up.
  std::function<void(const std::string& program)> suspend;
  std::function<WifiStatus()> wifi_status;
};

// The bodies of this build.
JobBodies default_job_bodies();
AudioActions default_audio_actions();
SystemActions default_system_actions();

}  // namespace zanli
