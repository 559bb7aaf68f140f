#pragma once

// What decides whether a frame is drawn and presented. A frame drawn from the same key as the
// frame on the screen would paint the same pixels, so the loop may leave the screen as it is.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chat/chat_message.h"
#include "manifest/ota_manifest.h"
#include "settings/ai_settings.h"
#include "state/answer_records.h"
#include "state/clock.h"
#include "state/saved_chats_state.h"
#include "state/screen.h"
#include "state/update_state.h"

namespace zanli {

struct AppState;

// A copy of every value of AppState, not only of those the screens draw today: a field that a
// panel starts to draw later is then covered already. Left out are the handles (channels, job
// bodies, audio actions, the clock) and what never changes after start-up (paths, frame size).
// It is compared with the state in place and updated field by field, so a frame that changes
// nothing copies nothing.
struct FrameKey {
  Screen screen = Screen::Chat;
  std::int32_t scroll_offset = 0;
  unsigned starter_focus = 0;
  unsigned dock_focus = 0;
  unsigned preset_index = 0;
  std::size_t key_row = 0, key_col = 0;
  std::string input_text;
  std::vector<ChatMessage> messages;
  ChatsScreenView chats;
  std::optional<std::string> chat_file;
  bool thinking = false;
  bool transcribing = false;
  std::optional<AnswerStream> answer_stream;
  std::uint64_t last_stream_id = 0;
  AnswerSpeech answer_speech;
  bool recording = false;
  bool recorder_running = false;
  Instant recording_started{};
  bool speaking = false;
  Instant speech_started_at{};
  AiSettings settings;
  std::optional<std::string> settings_file_text;
  std::string last_seen_api_key;
  std::optional<Instant> key_linked_at;
  std::string local_ip;
  UpdateState update_state;
  std::optional<OtaManifest> pending_update;
  bool install_running = false;
  Instant app_started_at{};
  bool running = true;
  bool screen_blanked = false;
  bool wifi_off = false;
};

// True while the frame shows a picture that moves with the clock (the dictation pulse and level
// bars, the speaking bars): such a frame differs from the last one although no state changed.
// Keep in step with ScreenRenderer::draw, which is where the clock is read.
bool frame_reads_clock(const AppState& state);

// The frame on the screen: the key it was drawn from and when it was presented.
struct PresentedFrame {
  bool shown = false;  // false before the first frame
  FrameKey key;
  Instant at{};
  Instant whole_at{};  // when a whole frame was last presented
};

// One frame of the run loop's pacing.
inline constexpr std::chrono::nanoseconds FRAME_TIME = std::chrono::milliseconds(16);
// The firmware draws its own overlays (the volume message) into the same screen memory; a frame
// presented at least this often paints over them.
inline constexpr std::chrono::nanoseconds MAX_PRESENT_GAP = std::chrono::seconds(1);

// Why this frame is drawn, besides a changed key; gathered by the run loop during the frame.
struct FrameReasons {
  bool button_applied = false;       // a button may change what no key field holds
  bool surface_wants_frame = false;  // the surface held a presented frame back (preview throttle)
};

// How much of the frame is drawn: nothing (the screen already shows it), the whole frame, or
// only the clock-driven picture over the last frame (the state is the one that frame was drawn
// from, so everything else would come out the same).
enum class FrameDraw { None, Whole, ClockOnly };

// The one place that decides whether and how the frame is drawn and presented (see run_frame).
// The first frame and the once-a-second present are drawn whole.
FrameDraw frame_to_draw(const PresentedFrame& last, const AppState& state, FrameReasons reasons,
                        Instant now);

// Records the frame about to be drawn and presented.
void remember_presented_frame(PresentedFrame& last, const AppState& state, Instant now,
                              FrameDraw kind);

}  // namespace zanli
