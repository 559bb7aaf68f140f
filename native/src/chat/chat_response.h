#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "provider/service_reply.h"

namespace zanli {

// OpenAI's answer: choices[0].message.content when it is a string.
std::optional<std::string> openai_answer_content(const nlohmann::json& document);

// The first 140 characters of a response, for "Unexpected response: ..." texts.
std::string response_excerpt(std::string_view text);

}  // namespace zanli
