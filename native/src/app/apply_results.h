#pragma once

#include <string_view>

#include "chat/chat_result.h"
#include "update/update_results.h"
#include "voice/transcription_result.h"

namespace zanli {

struct AppState;

// Under a failure caused by the key (missing, refused, its project lacking the API).
inline constexpr std::string_view KEY_TIP =
    "\n\nTip: Scan the Phone QR [SELECT] to configure your Google Gemini or ChatGPT API key.";

// How each job's message changes the app's state; applied whatever screen is shown.
void apply_transcription_result(AppState& state, TranscriptionResult result);
void apply_chat_result(AppState& state, ChatResult result);
void apply_healed_model(AppState& state, HealedModel healed);
void apply_update_check_result(AppState& state, UpdateCheckResult result);
void apply_install_result(AppState& state, InstallResult result);

// The frame's result step: at most one message of each channel, transcription, a healed model,
// then chat.
void collect_conversation_results(AppState& state);
// The same for the update channels, update check then install.
void collect_update_results(AppState& state);

}  // namespace zanli
