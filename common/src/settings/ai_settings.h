#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "names/models.h"

namespace zanli {

// The 386-character instruction sent with every chat request unless the user set another.
extern const std::string_view DEFAULT_SYSTEM_PROMPT;
// A stored prompt containing this phrase is from an old release and gets replaced at start-up.
inline constexpr std::string_view OLD_PROMPT_MARKER = "1 to 2 short sentences";

// Which program reads or writes the file: the app knows thirteen members, the daemon fourteen
// (the same plus "temperature").
enum class SettingsFlavor { App, Daemon };

// settings.json, the user's AI configuration. Member order here is the written order.
struct AiSettings {
  std::string provider = "gemini";
  std::string api_key;
  std::string gemini_key;
  std::string openrouter_key;
  std::string openai_key;
  std::string groq_key;
  std::string model{DEFAULT_GEMINI_MODEL};
  std::string endpoint;  // default_settings() fills GEMINI_COMPAT_BASE_URL
  std::string system_prompt{DEFAULT_SYSTEM_PROMPT};
  float temperature = 0.7f;  // daemon only; the app neither reads nor writes it
  std::string theme = "dark";
  bool voice_output = true;
  std::string voice_lang = "auto";
  // Conversations are kept on the card (native/src/saved_chats); false writes nothing.
  bool save_chats = true;

  bool operator==(const AiSettings&) const = default;
};

AiSettings default_settings();

// Strict reader: one JSON object; wrong types, null strings, duplicate known keys and trailing
// garbage reject the file (the error says why). Unknown members are skipped.
Result<AiSettings> parse_settings(std::string_view text, SettingsFlavor flavor);

// The written form: two-space indent, fixed member order, no final newline.
std::string format_settings(const AiSettings& settings, SettingsFlavor flavor);
// The daemon's API form: every member, compact.
std::string format_settings_compact(const AiSettings& settings);

// A settings record is a few kilobytes; a bigger file is not one.
inline constexpr std::size_t MAX_SETTINGS_FILE_BYTES = 64 * 1024;
// The settings file's content, read only when it is a regular file of at most
// MAX_SETTINGS_FILE_BYTES. Anything else counts as no file, and one line says so (once, until
// the file is readable again).
std::optional<std::string> read_settings_file(const std::string& path);

// The written form of a record, when the start-up read would take it back as the same record:
// within MAX_SETTINGS_FILE_BYTES once escaped, and every value written as it is held (a
// non-finite temperature is not). Nothing otherwise.
std::optional<std::string> loadable_settings_text(const AiSettings& settings,
                                                  SettingsFlavor flavor);

// Replaces the file atomically (temporary file, fsync, rename); a new file is owner-only.
// Returns false when the write failed; the old file is then untouched.
bool save_settings(const std::string& path, const AiSettings& settings, SettingsFlavor flavor);

// The app's start-up load: read, fall back to defaults, migrate, repair and write back.
AiSettings load_settings(const std::string& path);
// The daemon's start-up load: read, fall back, legacy key copy, model repair.
AiSettings load_daemon_settings(const std::string& path);

}  // namespace zanli
