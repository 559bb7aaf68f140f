#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/chat_message.h"

#include "jobs/job_bodies.h"
#include "jobs/job_channels.h"
#include "keyboard/keyboard.h"
#include "manifest/ota_manifest.h"
#include "settings/ai_settings.h"
#include "state/answer_records.h"
#include "state/clock.h"
#include "state/frame_key.h"
#include "state/saved_chats_state.h"
#include "state/screen.h"
#include "state/update_state.h"
#include "voice/speech_control.h"
#include "voice/voice_recorder.h"

namespace zanli {

// All application state. Owned by the run loop on the main thread and touched by no other
// thread: jobs get copies and answer through the channels; only `speech` is shared.
// A frame is drawn only when a value here changed (FrameKey, state/frame_key.h): a new value field
// goes into FrameKey as well.
struct AppState {
  // Screens and navigation.
  Screen screen = Screen::Chat;
  std::int32_t scroll_offset = 0;  // transcript scroll in pixels, 0..4000
  unsigned starter_focus = 4;      // empty chat view: 0..2 starter cards, 3..5 dock buttons
  unsigned dock_focus = 1;         // dock buttons while the transcript is not empty
  unsigned preset_index = 0;       // selected row of the Presets screen, 0..5
  Keyboard keyboard;               // cursor and input_text of the on-screen keyboard

  // Conversation and jobs in flight.
  std::vector<ChatMessage> messages;
  bool thinking = false;                      // a chat job is running
  bool transcribing = false;                  // a transcription job is running
  std::optional<AnswerStream> answer_stream;  // the answer the chat job is writing now
  std::uint64_t last_stream_id = 0;
  AnswerSpeech answer_speech;  // the answer being read aloud part by part
  std::optional<VoiceRecorder> recording;
  JobChannels channels;  // before speech, whose changes wake the loop through the same wakeup
  std::shared_ptr<SpeechControl> speech = std::make_shared<SpeechControl>(channels.wakeup);
  Instant speech_started_at{};
  SavedChats saved_chats;  // the conversation's file on the card and the Chats screen

  // Settings and the phone link.
  AiSettings settings;
  std::string settings_path;
  // The settings file's content as the app last read or wrote it; a file that differs was
  // changed by someone else and is adopted (none: the file did not exist).
  std::optional<std::string> settings_file_text;
  std::string last_seen_api_key;
  std::optional<Instant> key_linked_at;
  std::string local_ip = "127.0.0.1";
  // The console's Wi-Fi was last seen off or blocked (checked only where the firmware may leave
  // it so); the chat said so once.
  bool wifi_off = false;

  // Updates.
  UpdateState update_state;
  std::optional<OtaManifest> pending_update;
  bool install_running = false;  // an install job was started and its result has not come yet

  // Run.
  Instant app_started_at{};
  bool running = true;
  // POWER blanked the screen (no firmware sleep program); the next button wakes it.
  bool screen_blanked = false;
  std::string voice_wav_path;
  int width = 1280, height = 720;  // final frame size W × H
  PresentedFrame presented;        // what the screen shows; decides whether a frame is drawn

  JobBodies jobs;
  AudioActions audio;
  SystemActions system;
  AppClock clock;

  Instant now() const { return clock.now(); }
  bool speaking() const { return speech->speaking_flag.load(); }
};

}  // namespace zanli
