#pragma once

namespace zanli {

struct AppState;

// Actions several screens' buttons share.

// Stops speech, starts a recording and shows the microphone panel.
void start_dictation(AppState& state);
// The same without stopping speech (the keyboard's MIC key, the "voice" command).
void start_dictation_keeping_speech(AppState& state);
// Stops the recording and starts its transcription; nothing while one is already running.
void confirm_dictation(AppState& state);
// Stops the recording and returns to the chat without transcribing.
void cancel_dictation(AppState& state);
// Reloads the settings file (with the start-up repairs) and returns to the chat.
void reload_and_return(AppState& state);
// Start on Chat: shows a pending update, or starts a check when nothing was checked yet.
void open_update_screen(AppState& state);
// Shows the pairing panel. The address is looked up again on every entry: a handheld often
// joins Wi-Fi after the app started, and the code would otherwise keep showing 127.0.0.1.
void enter_qr_login(AppState& state);
// L1/R1: toggles between the two provider profiles and saves the settings.
void switch_provider_and_save(AppState& state);
// R2: toggles voice output (stopping speech when it was on) and saves the settings.
void toggle_voice_output(AppState& state);

}  // namespace zanli
