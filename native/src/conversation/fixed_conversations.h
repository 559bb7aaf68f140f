#pragma once

#include <vector>

#include "chat/chat_message.h"

namespace zanli {

// The transcript of the "--demo" option: a question about a classic game and its answer.
std::vector<ChatMessage> demo_conversation();
// The two entries of the "mock_chat" command.
std::vector<ChatMessage> mock_conversation();

}  // namespace zanli
