#pragma once

#include <memory>

#include "channel/channel.h"
#include "channel/wakeup.h"
#include "chat/chat_result.h"
#include "device/button_code.h"
#include "saved_chats/chat_writer.h"
#include "update/update_results.h"
#include "voice/transcription_result.h"

namespace zanli {

// The run loop's channels, created at start-up and kept for the whole run, so a job's send
// always reaches a live queue. A result sent by a job wakes the loop; buttons come from the
// loop's own thread (input devices, the desktop window) and need no wake-up.
struct JobChannels {
  std::shared_ptr<Wakeup> wakeup = std::make_shared<Wakeup>();
  Channel<ButtonCode> input;
  Channel<TranscriptionResult> transcription{wakeup};
  Channel<ChatResult> chat{wakeup};
  Channel<AnswerPiece> answer_pieces{wakeup};
  Channel<HealedModel> healed_model{wakeup};
  Channel<UpdateCheckResult> update_check{wakeup};
  Channel<InstallResult> install{wakeup};
  Channel<ChatFolderReply> chat_folder{wakeup};

  // A result waits for a later frame (one per channel per frame).
  bool results_pending() const {
    return transcription.has_pending() || chat.has_pending() || answer_pieces.has_pending() ||
           healed_model.has_pending() || update_check.has_pending() || install.has_pending() ||
           chat_folder.has_pending();
  }
};

}  // namespace zanli
