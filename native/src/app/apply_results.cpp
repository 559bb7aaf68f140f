#include "app/apply_results.h"

#include <string>
#include <type_traits>
#include <utility>

#include "conversation/answer_speech.h"
#include "conversation/answer_stream.h"
#include "conversation/conversation_state.h"
#include "conversation/saved_chat.h"
#include "core/version.h"
#include "jobs/jobs.h"
#include "state/app_state.h"
#include "state/settings_hook.h"

namespace zanli {

void apply_transcription_result(AppState& state, TranscriptionResult result) {
  if (result.ok) {
    // The recognised text goes out exactly as received, even when empty.
    send_prompt(state, std::move(result.text));
  } else {
    append_app_note(state,
                    "[!] Voice Dictation Failed: " + result.text +
                        "\n\nPlease check your microphone or scan Phone QR [SELECT] to type from "
                        "your phone.");
  }
  state.transcribing = false;
  state.scroll_offset = 0;
  state.screen = Screen::Chat;
}

void apply_chat_result(AppState& state, ChatResult result) {
  if (result.stream != 0) {
    const bool shown = state.answer_stream && state.answer_stream->id == result.stream &&
                       state.answer_stream->shown;
    // A stopped stream's result: its entry was finished when it was stopped.
    if (!finish_answer_stream(state, result)) return;
    if (shown) return;
  }
  state.scroll_offset = 0;
  state.thinking = false;
  if (!result.answered()) forget_unanswered_prompt(state, result.prompt);
  if (!result.ok) {
    std::string text = "[!] Request Failed: " + result.text;
    // The key tip helps only when the key is what failed.
    if (result.cause == ErrorCause::KeyProblem) text += std::string(KEY_TIP);
    append_app_note(state, std::move(text));
    return;
  }
  result.text = shorten_answer(std::move(result.text));
  append_answer(state, result.text, result.note);
  // The stop line is the app's, not the model's: only the answer is read aloud.
  if (state.settings.voice_output && (result.note.empty() || !result.text.empty())) {
    stop_speech(*state.speech);
    state.speech_started_at = state.now();
    start_speech_job(state.jobs, std::move(result.text), state.settings.voice_lang, state.speech);
  }
}

void apply_healed_model(AppState& state, HealedModel healed) {
  if (!change_app_settings(
          state, [&healed](AiSettings& settings) { settings.model = std::move(healed.model); })) {
    note_settings_not_saved(state);
  }
}

void apply_update_check_result(AppState& state, UpdateCheckResult result) {
  std::visit(
      [&state](auto&& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, UpdateAvailable>) {
          state.pending_update = r.manifest;
          state.update_state = UpdateState::available(std::move(r.manifest));
        } else if constexpr (std::is_same_v<R, UpdateUpToDate>) {
          state.pending_update.reset();
          state.update_state = UpdateState::up_to_date(std::string(APP_VERSION));
        } else {
          state.update_state = UpdateState::failed(std::move(r.message));
        }
      },
      std::move(result));
}

void apply_install_result(AppState& state, InstallResult result) {
  state.install_running = false;
  if (result.ok) {
    state.pending_update.reset();
    state.update_state = UpdateState::installed("Update installed successfully!");
  } else {
    state.update_state = UpdateState::failed(std::move(result.message));
  }
}

void collect_conversation_results(AppState& state) {
  if (auto r = state.channels.transcription.try_receive()) {
    apply_transcription_result(state, std::move(*r));
  }
  // A repair comes before the answer of the same chat, so the answer is shown with it saved.
  if (auto r = state.channels.healed_model.try_receive()) {
    apply_healed_model(state, std::move(*r));
  }
  // The result is taken before the pieces: a job sends its result after its last piece, so every
  // piece of an answer whose result is here is here too.
  std::optional<ChatResult> chat = state.channels.chat.try_receive();
  while (auto piece = state.channels.answer_pieces.try_receive()) {
    apply_answer_piece(state, std::move(*piece));
  }
  if (chat) apply_chat_result(state, std::move(*chat));
  continue_answer_speech(state);
  if (auto r = state.channels.chat_folder.try_receive()) {
    apply_chat_folder_reply(state, std::move(*r));
  }
}

void collect_update_results(AppState& state) {
  if (auto r = state.channels.update_check.try_receive()) {
    apply_update_check_result(state, std::move(*r));
  }
  if (auto r = state.channels.install.try_receive()) apply_install_result(state, std::move(*r));
}

}  // namespace zanli
