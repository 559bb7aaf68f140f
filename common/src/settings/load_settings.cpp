#include <atomic>
#include <cstdio>

#include "files/files.h"
#include "names/models.h"
#include "names/provider_name.h"
#include "settings/ai_settings.h"
#include "settings/settings_lock.h"
#include "settings/settle_settings.h"
#include "text/utf8.h"

namespace zanli {
namespace {

// Whether the last read found an unusable file, so that a file read at every change is reported
// once.
std::atomic<bool> unusable_reported{false};

std::optional<AiSettings> read_settings(const std::string& path, SettingsFlavor flavor,
                                        std::string* raw_text) {
  auto text = read_settings_file(path);
  if (!text) return std::nullopt;
  auto parsed = parse_settings(*text, flavor);
  if (!parsed) return std::nullopt;
  if (raw_text) *raw_text = std::move(*text);
  return std::move(parsed).value();
}

}  // namespace

std::optional<std::string> read_settings_file(const std::string& path) {
  std::string text;
  const SmallFile found = read_small_file(path, MAX_SETTINGS_FILE_BYTES, text);
  if (found == SmallFile::Unusable) {
    if (!unusable_reported.exchange(true)) {
      std::fprintf(stderr, "[Settings] %s is not a regular file of at most %zu KiB; ignored\n",
                   path.c_str(), MAX_SETTINGS_FILE_BYTES / 1024);
    }
    return std::nullopt;
  }
  unusable_reported.store(false);
  if (found == SmallFile::Absent) return std::nullopt;
  return text;
}

std::optional<std::string> loadable_settings_text(const AiSettings& settings,
                                                  SettingsFlavor flavor) {
  std::string text = format_settings(settings, flavor);
  if (text.size() > MAX_SETTINGS_FILE_BYTES) return std::nullopt;
  const auto read_back = parse_settings(text, flavor);
  if (!read_back) return std::nullopt;
  // The temperature is written as the shortest text of its float (null when not finite, which
  // the read refuses); reading that text back may round the last bit either way.
  AiSettings expected = settings;
  expected.temperature = read_back->temperature;
  if (!(read_back.value() == expected)) return std::nullopt;
  return text;
}

bool save_settings(const std::string& path, const AiSettings& settings, SettingsFlavor flavor) {
  return write_file_atomically(path, format_settings(settings, flavor), 0600);
}

AiSettings load_settings(const std::string& path) {
  // Held from the read to the repair's write, so a record the daemon saves meanwhile is not lost.
  const SettingsFileLock lock(path);
  std::string raw;
  auto loaded = read_settings(path, SettingsFlavor::App, &raw);
  if (!loaded) return default_settings();  // the checks below change nothing on defaults
  AiSettings s = std::move(*loaded);

  // Each repair writes the whole record as it stands then; only the last write survives, so
  // remember what that would be and write once.
  std::optional<AiSettings> to_write;

  bool migrated = false;
  if (!contains(raw, "voice_output")) {
    s.voice_output = true;
    migrated = true;
  }
  if (contains(s.system_prompt, OLD_PROMPT_MARKER)) {
    s.system_prompt = std::string(DEFAULT_SYSTEM_PROMPT);
    migrated = true;
  }
  if (migrated) to_write = s;

  const std::string legacy = trim_copy(s.api_key);
  if (!legacy.empty()) {
    std::string& target =
        starts_with(legacy, OPENAI_SECRET_KEY_PREFIX) ? s.openai_key : s.gemini_key;
    if (trim(target).empty()) target = legacy;
  }

  if (settle_settings(s, SettleRule::AppStartUp)) to_write = s;

  if (to_write) save_settings(path, *to_write, SettingsFlavor::App);
  return s;
}

AiSettings load_daemon_settings(const std::string& path) {
  const SettingsFileLock lock(path);
  auto loaded = read_settings(path, SettingsFlavor::Daemon, nullptr);
  if (!loaded) return default_settings();
  AiSettings s = std::move(*loaded);

  const std::string legacy = trim_copy(s.api_key);
  if (!legacy.empty()) {
    struct Rule {
      bool matches;
      std::string* target;
    };
    const Rule rules[] = {
        {starts_with(legacy, GOOGLE_API_KEY_PREFIX), &s.gemini_key},
        {starts_with(legacy, OPENROUTER_KEY_PREFIX), &s.openrouter_key},
        {starts_with(legacy, GROQ_KEY_PREFIX), &s.groq_key},
        {starts_with(legacy, OPENAI_PROJECT_KEY_PREFIX) ||
             starts_with(legacy, OPENAI_SECRET_KEY_PREFIX),
         &s.openai_key},
    };
    for (const Rule& rule : rules) {
      if (rule.matches && trim(*rule.target).empty()) {
        *rule.target = legacy;
        break;
      }
    }
  }

  if (settle_settings(s, SettleRule::DaemonStartUp)) save_settings(path, s, SettingsFlavor::Daemon);
  return s;
}

}  // namespace zanli
