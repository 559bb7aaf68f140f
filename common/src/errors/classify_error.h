#pragma once

#include <string>
#include <string_view>

namespace zanli {

inline constexpr std::string_view GOOGLE_AI_STUDIO_HOST = "aistudio.google.com";
inline constexpr std::string_view OPENAI_PLATFORM_HOST = "platform.openai.com";

// Turns a service's technical failure text into one of the friendly messages, or returns it
// unchanged when nothing is recognised.
std::string classify_error(std::string_view provider, std::string_view raw_error);

}  // namespace zanli
