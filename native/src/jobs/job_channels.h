#pragma once

#include "input/button_code.h"
#include "jobs/channel.h"
#include "jobs/job_results.h"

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
