#include "app/frame_key.h"

#include <utility>

#include "app/app_state.h"
#include "app/run_loop.h"

namespace zanli {

FrameKey frame_key(const AppState& state) {
  FrameKey key;
  key.screen = state.screen;
  key.scroll_offset = state.scroll_offset;
  key.starter_focus = state.starter_focus;
  key.dock_focus = state.dock_focus;
  key.preset_index = state.preset_index;
  key.key_row = state.keyboard.key_row;
  key.key_col = state.keyboard.key_col;
  key.input_text = state.keyboard.input_text;
  key.thinking = state.thinking;
  key.transcribing = state.transcribing;
  if (state.recording) {
    key.recording = true;
    key.recorder_running = state.recording->process.has_value();
    key.recording_started = state.recording->started;
  }
  // Set and cleared by speech jobs on their own threads: read here each frame like the rest.
  key.speaking = state.speaking();
  key.speech_started_at = state.speech_started_at;
  key.settings = state.settings;
  key.settings_file_text = state.settings_file_text;
  key.last_seen_api_key = state.last_seen_api_key;
  key.key_linked_at = state.key_linked_at;
  key.local_ip = state.local_ip;
  key.update_state = state.update_state;
  key.pending_update = state.pending_update;
  key.install_running = state.install_running;
  key.app_started_at = state.app_started_at;
  key.running = state.running;
  return key;
}

bool frame_reads_clock(const AppState& state) {
  switch (state.screen) {
    case Screen::VoiceDictation:
      return true;  // pulse and level bars (the pulse moves while transcribing too)
    case Screen::Chat:
      return state.speaking();  // the speaking indicator's bars
    default:
      return false;  // the other panels cover the chat view and draw no clock
  }
}

bool frame_must_be_drawn(const PresentedFrame& last, const FrameKey& key, const AppState& state,
                         FrameReasons reasons, Instant now) {
  if (!last.key) return true;
  if (reasons.button_applied || reasons.surface_wants_frame) return true;
  if (frame_reads_clock(state)) return true;
  // Presented in the last frame before the gap would grow beyond MAX_PRESENT_GAP.
  if (now - last.at + FRAME_TIME > MAX_PRESENT_GAP) return true;
  return key != *last.key || state.messages != last.messages;
}

void remember_presented_frame(PresentedFrame& last, FrameKey key, const AppState& state,
                              Instant now) {
  last.key = std::move(key);
  if (last.messages != state.messages) last.messages = state.messages;
  last.at = now;
}

}  // namespace zanli
