/*
 * Turns settings text into an AiSettings record and refuses anything that is not one flat JSON
 * object whose known members have the right types. parse_settings checks the bytes are valid
 * UTF-8, then runs the nlohmann parser with a callback. The callback tracks top-level keys through
 * is_known, remembers a repeated known key and discards unknown members as their values finish.
 * Only after the whole document parses are values copied over default_settings, so members missing
 * from the text keep their defaults. The flavor decides whether temperature is a known member:
 * under the App flavor it is unknown and is dropped like any other.
 */
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <set>

#include "config/overrides.h"
#include "settings/ai_settings.h"
#include "text/utf8.h"

namespace zanli {
namespace {

using nlohmann::json;

// Must name the same keys that string_member resolves. A key listed here but missing there is kept
// by the callback and then silently ignored. A key resolved there but not listed here is discarded
// before it is ever stored.
constexpr std::array<std::string_view, 11> kStringKeys = {
    "provider", "api_key",  "gemini_key",    "openrouter_key", "openai_key", "groq_key",
    "model",    "endpoint", "system_prompt", "theme",          "voice_lang"};

std::string* string_member(AiSettings& s, std::string_view key) {
  if (key == "provider") return &s.provider;
  if (key == "api_key") return &s.api_key;
  if (key == "gemini_key") return &s.gemini_key;
  if (key == "openrouter_key") return &s.openrouter_key;
  if (key == "openai_key") return &s.openai_key;
  if (key == "groq_key") return &s.groq_key;
  if (key == "model") return &s.model;
  if (key == "endpoint") return &s.endpoint;
  if (key == "system_prompt") return &s.system_prompt;
  if (key == "theme") return &s.theme;
  if (key == "voice_lang") return &s.voice_lang;
  return nullptr;
}

bool is_known(std::string_view key, SettingsFlavor flavor) {
  for (auto k : kStringKeys) {
    if (k == key) return true;
  }
  return key == "voice_output" || key == "save_chats" ||
         (flavor == SettingsFlavor::Daemon && key == "temperature");
}

}  // namespace

AiSettings default_settings() {
  AiSettings s;
  s.endpoint = gemini_compat_base_url();
  return s;
}

Result<AiSettings> parse_settings(std::string_view text, SettingsFlavor flavor) {
  using R = Result<AiSettings>;
  if (!is_valid_utf8(text)) return R::failure("not valid UTF-8");
  // The JSON reader would skip a byte order mark; the file format does not allow one.
  if (starts_with(text, "\xEF\xBB\xBF")) return R::failure("byte order mark before the object");

  std::set<std::string, std::less<>> seen;
  std::string duplicate;
  std::string current_key;
  // Unknown members are skipped with their values: drop them while parsing so deep or large
  // values never pile up in memory.
  const json::parser_callback_t callback = [&](int depth, json::parse_event_t event, json& parsed) {
    // Depth 1 holds the outer object's own members. current_key stays set while that member's
    // value, however deeply nested, is parsed, so later events know which member they belong to.
    if (depth == 1 && event == json::parse_event_t::key) {
      current_key = parsed.get<std::string>();
      // Only known keys are tracked, so a repeated unknown key passes. A repeat is reported after
      // parsing instead of aborting the parse here.
      if (is_known(current_key, flavor) && !seen.insert(current_key).second) {
        duplicate = current_key;
      }
      return true;
    }
    // The depth >= 1 guard keeps the root itself. With an empty current_key, a top-level scalar
    // such as 5 survives here and is refused below as not an object, rather than vanishing.
    if (depth >= 1 && !is_known(current_key, flavor) &&
        (event == json::parse_event_t::value || event == json::parse_event_t::object_end ||
         event == json::parse_event_t::array_end)) {
      return depth > 1;  // keep nested parts until the whole unknown value ends, then drop it
    }
    return true;
  };
  // With allow_exceptions set to false, a syntax error yields a discarded value instead of
  // throwing.
  const json document = json::parse(text.begin(), text.end(), callback, false);
  if (document.is_discarded()) return R::failure("not a JSON document");
  if (!document.is_object()) return R::failure("not a JSON object");
  // Tested only after the syntax and object checks, so text that is both malformed and repeats a
  // key reports the syntax fault.
  if (!duplicate.empty()) return R::failure("duplicate member \"" + duplicate + "\"");

  AiSettings settings = default_settings();
  for (const auto& [key, value] : document.items()) {
    if (std::string* field = string_member(settings, key)) {
      if (!value.is_string()) return R::failure("\"" + key + "\" must be a string");
      *field = value.get<std::string>();
    } else if (key == "voice_output") {
      if (!value.is_boolean()) return R::failure("\"voice_output\" must be true or false");
      settings.voice_output = value.get<bool>();
    } else if (key == "save_chats") {
      if (!value.is_boolean()) return R::failure("\"save_chats\" must be true or false");
      settings.save_chats = value.get<bool>();
    } else if (key == "temperature" && flavor == SettingsFlavor::Daemon) {
      // A number too large for the record (1e999, 1e39) has no written form to come back from.
      const double temperature = value.is_number() ? value.get<double>() : 0.0;
      // Example: 1e39 is finite as a double but above the float maximum of about 3.4e38. The cast
      // below would turn it into infinity, so it is refused here.
      if (!value.is_number() || !std::isfinite(temperature) ||
          std::fabs(temperature) > std::numeric_limits<float>::max()) {
        return R::failure("\"temperature\" must be a finite number");
      }
      settings.temperature = static_cast<float>(temperature);
    }
  }
  return settings;
}

}  // namespace zanli
