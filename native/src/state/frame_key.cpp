#include "state/frame_key.h"

#include "state/app_state.h"

namespace zanli {

namespace {

// The one list of what a key holds: `pair` gets each key member with the state's value, and the
// answer is true when every call answered true.
template <class Key, class Pair>
bool pair_fields(Key& key, const AppState& state, Pair pair) {
  const std::optional<VoiceRecorder>& recording = state.recording;
  return pair(key.screen, state.screen) && pair(key.scroll_offset, state.scroll_offset) &&
         pair(key.starter_focus, state.starter_focus) && pair(key.dock_focus, state.dock_focus) &&
         pair(key.preset_index, state.preset_index) && pair(key.key_row, state.keyboard.key_row) &&
         pair(key.key_col, state.keyboard.key_col) &&
         pair(key.input_text, state.keyboard.input_text) && pair(key.messages, state.messages) &&
         pair(key.chats, state.saved_chats.view) && pair(key.thinking, state.thinking) &&
         pair(key.transcribing, state.transcribing) &&
         pair(key.answer_stream, state.answer_stream) &&
         pair(key.last_stream_id, state.last_stream_id) &&
         pair(key.answer_speech, state.answer_speech) &&
         pair(key.recording, recording.has_value()) &&
         pair(key.recorder_running, recording && recording->process.has_value()) &&
         pair(key.recording_started, recording ? recording->started : Instant{}) &&
         // Set and cleared by speech jobs on their own threads.
         pair(key.speaking, state.speaking()) &&
         pair(key.speech_started_at, state.speech_started_at) &&
         pair(key.settings, state.settings) &&
         pair(key.settings_file_text, state.settings_file_text) &&
         pair(key.last_seen_api_key, state.last_seen_api_key) &&
         pair(key.key_linked_at, state.key_linked_at) && pair(key.local_ip, state.local_ip) &&
         pair(key.update_state, state.update_state) &&
         pair(key.pending_update, state.pending_update) &&
         pair(key.install_running, state.install_running) &&
         pair(key.app_started_at, state.app_started_at) && pair(key.running, state.running) &&
         pair(key.screen_blanked, state.screen_blanked) && pair(key.wifi_off, state.wifi_off);
}

template <class T>
bool same_value(const T& held, const T& value) {
  return held == value;
}

// The newest entries are the ones that change (an answer growing in the last one): looked at
// first, so a changed transcript is found at once however long it is.
bool same_value(const std::vector<ChatMessage>& held, const std::vector<ChatMessage>& value) {
  if (held.size() != value.size()) return false;
  for (std::size_t i = value.size(); i-- > 0;) {
    if (!(held[i] == value[i])) return false;
  }
  return true;
}

template <class T>
void take_value(T& held, const T& value) {
  if (!(held == value)) held = value;
}

// Only the entries that changed are copied: a growing answer costs its own bytes, not the
// transcript's.
void take_value(std::vector<ChatMessage>& held, const std::vector<ChatMessage>& value) {
  held.resize(value.size());
  for (std::size_t i = value.size(); i-- > 0;) {
    if (!(held[i] == value[i])) held[i] = value[i];
  }
}

bool key_matches(const FrameKey& key, const AppState& state) {
  return pair_fields(key, state,
                     [](const auto& held, const auto& value) { return same_value(held, value); });
}

void update_key(FrameKey& key, const AppState& state) {
  pair_fields(key, state, [](auto& held, const auto& value) {
    take_value(held, value);  // a long transcript is compared, not copied again
    return true;
  });
}

}  // namespace

bool frame_reads_clock(const AppState& state) {
  if (state.screen_blanked) return false;
  switch (state.screen) {
    case Screen::VoiceDictation:
      return true;  // pulse and level bars (the pulse moves while transcribing too)
    case Screen::Chat:
      return state.speaking();  // the speaking indicator's bars
    default:
      return false;  // the other panels cover the chat view and draw no clock
  }
}

FrameDraw frame_to_draw(const PresentedFrame& last, const AppState& state, FrameReasons reasons,
                        Instant now) {
  if (!last.shown) return FrameDraw::Whole;
  if (reasons.button_applied || reasons.surface_wants_frame) return FrameDraw::Whole;
  // Presented in the last frame before the gap would grow beyond MAX_PRESENT_GAP.
  if (now - last.whole_at + FRAME_TIME > MAX_PRESENT_GAP) return FrameDraw::Whole;
  if (!key_matches(last.key, state)) return FrameDraw::Whole;
  return frame_reads_clock(state) ? FrameDraw::ClockOnly : FrameDraw::None;
}

void remember_presented_frame(PresentedFrame& last, const AppState& state, Instant now,
                              FrameDraw kind) {
  update_key(last.key, state);
  last.shown = true;
  last.at = now;
  if (kind == FrameDraw::Whole) last.whole_at = now;
}

}  // namespace zanli
