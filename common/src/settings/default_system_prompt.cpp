/*
 * Defines the default chat instruction as one string literal, split over lines and joined by the
 * compiler.
 */
#include "settings/ai_settings.h"

namespace zanli {

// A string_view over a literal, so it stays valid for the program's whole run.
const std::string_view DEFAULT_SYSTEM_PROMPT =
    "You are a helpful, intelligent voice assistant running on a TrimUI handheld gaming "
    "console. Give clear, detailed, and complete answers that thoroughly address the user's "
    "questions while remaining natural and conversational when read aloud. Avoid markdown "
    "formatting, asterisks, or code blocks unless explicitly requested. Answer in the same "
    "language as the user (Vietnamese or English).";

}  // namespace zanli
