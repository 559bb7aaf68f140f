#pragma once

#include "channel/channel.h"
#include "chat/chat_result.h"
#include "device/button_code.h"
#include "update/update_results.h"
#include "voice/transcription_result.h"

namespace zanli {

// The run loop's channels, created at start-up and kept for the whole run, so a job's send
// always reaches a live queue.
struct JobChannels {
  Channel<ButtonCode> input;
  Channel<TranscriptionResult> transcription;
  Channel<ChatResult> chat;
  Channel<HealedModel> healed_model;
  Channel<UpdateCheckResult> update_check;
  Channel<InstallResult> install;
};

}  // namespace zanli
