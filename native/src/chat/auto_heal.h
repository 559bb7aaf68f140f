#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chat_message.h"
#include "chat/chat_options.h"
#include "chat/chat_result.h"
#include "core/result.h"
#include "settings/ai_settings.h"

namespace zanli {

// The chat job's body: chat_completion, and when it fails because the asked model does not exist
// (any more), one repair and one retry: the service's model listing picks a replacement, which
// is handed to on_healed (the run loop saves it into the settings current then), so the next
// requests ask it. When the listing fails or offers nothing new the first failure is returned.
using HealedModelSink = std::function<void(const std::string& model)>;
ChatResult chat_with_auto_heal(const AiSettings& settings,
                               const std::vector<ChatMessage>& conversation,
                               const std::string& prompt, const HealedModelSink& on_healed,
                               const ChatOptions& options = {});

// The model names the provider's service offers (OpenAI "data" ids or Gemini "models" names).
Result<std::vector<std::string>> list_models(const AiSettings& settings,
                                             const CurlLimits& limits = MODEL_LIST_LIMITS);

}  // namespace zanli
