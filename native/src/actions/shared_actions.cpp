/*
 * Button actions shared by several screens, each acting directly on AppState. Dictation runs in
 * steps: a start opens the recording and the microphone screen, confirm stops it and starts
 * transcription, and cancel returns to Chat without one. The two settings toggles go through
 * change_app_settings and add a note instead when saving fails.
 */
#include "actions/shared_actions.h"

#include "actions/app_jobs.h"
#include "conversation/conversation_state.h"
#include "net/local_ip.h"
#include "provider/provider.h"
#include "state/app_state.h"
#include "state/settings_hook.h"

namespace zanli {

void start_dictation(AppState& state) {
  stop_speech(*state.speech);
  start_dictation_keeping_speech(state);
}

void start_dictation_keeping_speech(AppState& state) {
  // The previous recorder is replaced, not stopped.
  state.recording = state.audio.start_recording(state.voice_wav_path);
  // Clears a stale flag so that a confirm on the new recording is not refused.
  state.transcribing = false;
  state.screen = Screen::VoiceDictation;
}

void confirm_dictation(AppState& state) {
  // A second confirm while a transcription runs would otherwise start another job.
  if (state.transcribing) return;
  if (state.recording) state.audio.stop_recording(*state.recording);
  start_transcription_job(state);
  state.transcribing = true;
}

void cancel_dictation(AppState& state) {
  if (state.recording) state.audio.stop_recording(*state.recording);
  // Unlike confirm, the recorder handle is dropped here as well.
  state.recording.reset();
  state.transcribing = false;
  state.screen = Screen::Chat;
}

void reload_and_return(AppState& state) {
  state.settings = load_settings(state.settings_path);
  state.screen = Screen::Chat;
}

void open_update_screen(AppState& state) {
  state.screen = Screen::Update;
  // While an install runs the screen keeps showing it rather than offering the same build again.
  if (state.pending_update && !state.install_running) {
    state.update_state = UpdateState::available(*state.pending_update);
    return;
  }
  // Only from Idle is a check started; a checking, failed or up-to-date state is shown as it is.
  if (state.update_state.kind == UpdateState::Kind::Idle) {
    state.update_state = UpdateState::checking();
    start_update_check_job(state, CheckDelay::None);
  }
}

void enter_qr_login(AppState& state) {
  state.local_ip = discover_local_ip();
  state.screen = Screen::QrLogin;
}

void switch_provider_and_save(AppState& state) {
  std::optional<std::string> notice;
  if (!change_app_settings(state, [&notice](AiSettings& settings) {
        ProviderSwitch result = switch_provider(settings);
        settings = std::move(result.settings);
        notice = std::move(result.notice);
      })) {
    note_settings_not_saved(state);
    return;
  }
  if (notice) {
    append_app_note(state, std::move(*notice));
    // The scroll offset is reset, as elsewhere after a note is appended.
    state.scroll_offset = 0;
  }
}

void toggle_voice_output(AppState& state) {
  bool was_on = false;
  if (!change_app_settings(state, [&was_on](AiSettings& settings) {
        was_on = settings.voice_output;
        settings.voice_output = !was_on;
      })) {
    note_settings_not_saved(state);
    return;
  }
  // Speech is stopped only after the save succeeded, and only when voice was on before.
  if (was_on) stop_speech(*state.speech);
}

}  // namespace zanli
